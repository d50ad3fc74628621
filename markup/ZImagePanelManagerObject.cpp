/*
 * Keeps the list of image panels it owns, finds them by name, and either deletes them or hands
 * them back to the caller.
 */
#include "markup/ZImagePanelManagerObject.h"

#include <algorithm>
#include <cstring>

#include "markup/ZImagePanel.h"

ZImagePanelManagerObject::~ZImagePanelManagerObject() {
  std::vector<ZImagePanel*> panels;
  // The list is emptied first, so it holds no deleted panel while the destructors run.
  panels.swap(m_Panels);
  for (ZImagePanel* panel : panels) delete panel;
}

void ZImagePanelManagerObject::AddImagePanel(ZImagePanel* panel) {
  if (panel) m_Panels.push_back(panel);
}

ZImagePanel* ZImagePanelManagerObject::GetImagePanelByName(const char* name) {
  if (!name) return nullptr;
  for (ZImagePanel* panel : m_Panels)
    if (std::strcmp(panel->GetPanelName(), name) == 0) return panel;
  return nullptr;
}

// Without deleteIt only the first panel of that name is removed, and ownership passes to the
// caller through out. With it every match is deleted and out is left untouched.
bool ZImagePanelManagerObject::DeleteImagePanel(const char* name, bool deleteIt, ZImagePanel** out) {
  if (!name) return false;
  if (!deleteIt) {
    ZImagePanel* panel = GetImagePanelByName(name);
    if (!panel) return false;
    m_Panels.erase(std::find(m_Panels.begin(), m_Panels.end(), panel));
    if (out) *out = panel;
    return true;
  }
  // Names are all compared before the first deletion, so the name may even belong to a doomed
  // panel.
  std::vector<ZImagePanel*> doomed;
  for (auto it = m_Panels.begin(); it != m_Panels.end();) {
    if (std::strcmp((*it)->GetPanelName(), name) == 0) {
      doomed.push_back(*it);
      it = m_Panels.erase(it);
    } else {
      ++it;
    }
  }
  for (ZImagePanel* panel : doomed) delete panel;
  return !doomed.empty();
}

bool ZImagePanelManagerObject::DeleteImagePanel(ZImagePanel* panel, bool deleteIt) {
  auto it = std::find(m_Panels.begin(), m_Panels.end(), panel);
  if (it == m_Panels.end()) return false;
  m_Panels.erase(it);
  if (deleteIt) delete panel;
  return true;
}
