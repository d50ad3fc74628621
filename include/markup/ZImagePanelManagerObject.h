#pragma once
// ZImagePanelManagerObject: the scene object "imagepanel" that keeps a view's image panels by name
// and owns them.
#include <vector>

#include "../core/ZObjectManager.h"
#include "../foundation/ZExport.h"

class ZImagePanel;

class Z_API ZImagePanelManagerObject : public ZObject {
 public:
  ZImagePanelManagerObject() {}
  // Deletes every panel.
  ~ZImagePanelManagerObject() override;
  ZImagePanelManagerObject(const ZImagePanelManagerObject&) = delete;
  ZImagePanelManagerObject& operator=(const ZImagePanelManagerObject&) = delete;

  const char* GetName() override { return "imagepanel"; }

  void AddImagePanel(ZImagePanel* panel);
  // The first panel of exactly that name, null when none.
  ZImagePanel* GetImagePanelByName(const char* name);
  // With deleteIt: removes and deletes every panel of the name; true when there was one. Without:
  // removes the first, hands it over through out (when given) and returns true, or false.
  bool DeleteImagePanel(const char* name, bool deleteIt, ZImagePanel** out);
  // Removes the panel, deleting it when asked; whether it was kept here.
  bool DeleteImagePanel(ZImagePanel* panel, bool deleteIt);

 private:
  std::vector<ZImagePanel*> m_Panels;
};
