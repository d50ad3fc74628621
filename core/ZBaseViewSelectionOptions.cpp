// How picking behaves in the view: the selection heuristics of its driver segment and the
// shell-selection bracket.
#include <cstdlib>
#include <cstring>

#include "core/ZBaseView.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "foundation/detail/ZOpenSegment.h"
#include "zelvar/zc.h"

namespace {

// The net heuristic of the driver segment, empty when none.
void netHeuristic(long key, const char* name, char* out) {
  // The buffer is emptied before the query, so callers may hand in an uninitialised array.
  out[0] = '\0';
  ZC_KEY k = key;
  ZC_PShow_One_Net_Heuristic(1, &k, name, out);
}

void setHeuristics(long key, const char* text) {
  zv_detail::ZOpenKey driver(key);
  ZC_Set_Heuristics(text);
}

}  // namespace

void ZBaseView::SetVisibilitySelectionMode(bool on) {
  setHeuristics(m_ViewKey, on ? "visual selection = on" : "visual selection = off");
}

bool ZBaseView::GetVisibilitySelectionMode() {
  char value[4096];
  netHeuristic(m_ViewKey, "visual selection", value);
  // An empty value contains no "on", so a heuristic that was never set reads as false.
  return std::strstr(value, "on") != nullptr;
}

void ZBaseView::SetRelatedSelectionLimit(int limit) {
  // Here -1 stands for no limit, and GetRelatedSelectionLimit gives the same number back for it.
  if (limit == -1) {
    setHeuristics(m_ViewKey, "no related selection limit");
    return;
  }
  Z_FORMAT_TEXT text("related selection limit = %d", limit);
  setHeuristics(m_ViewKey, text.text());
}

int ZBaseView::GetRelatedSelectionLimit() {
  char value[4096];
  netHeuristic(m_ViewKey, "related selection limit", value);
  // The words are tested before the conversion, because atoi would turn "off" into 0, a limit
  // instead of the absence of one.
  if (std::strstr(value, "off") || std::strstr(value, "no")) return -1;
  return std::atoi(value);
}

void ZBaseView::SetDetailSelection(bool on) {
  setHeuristics(m_ViewKey, on ? "detail selection = on" : "detail selection = off");
}

bool ZBaseView::GetDetailSelectionMode() {
  char value[4096];
  netHeuristic(m_ViewKey, "detail selection", value);
  return std::strstr(value, "on") != nullptr;
}

void ZBaseView::BeginShellSelection() {
  // The flag keeps a second call from opening another bracket inside the first.
  if (m_bShellSelectionActive) return;
  ZC_Begin_Shell_Selection();
  m_bShellSelectionActive = true;
}
