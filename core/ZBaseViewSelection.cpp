// The view's selection operations: highlighting under the cursor, handles on a double click,
// fitting and focusing on the selection, and the selection messages to the peer.
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseOperator.h"
#include "core/ZBaseView.h"
#include "core/ZEventListener.h"
#include "core/ZSelectionSet.h"
#include "core/detail/ZSelectionKeys.h"
#include "utility/ZShellObject.h"
#include "utility/ZUtility.h"
#include "operators/ZUtilityGeomHandle.h"
#include "zelvar/zc.h"

using namespace zselection;

// ---- highlighting under the cursor ----

void ZBaseView::SetDynamicHighlighting(bool on) {
  m_bDynamicHighlighting = on;
  // The highlight is dropped without a redraw, which is left to the caller.
  if (!on && m_pHighlightSelection) m_pHighlightSelection->DeSelectAll();
}

void ZBaseView::DoDynamicHighlighting(ZPoint position) {
  ZSelectionSet* set = m_pHighlightSelection;
  // Suppressing either updates or timer ticks also stops highlighting, since a change of highlight
  // has to be drawn at once.
  if (!m_bDynamicHighlighting || !set || m_SuppressUpdate > 0 || m_SuppressUpdateTick > 0) return;
  if (m_pModel && !m_pModel->GetFileLoadComplete()) return;
  int found = 0;
  {
    OpenKey open(m_ViewKey);
    found = ZC_Compute_Selection(".", "./scene/overwrite", "v, selection level = entity", position.x, position.y);
  }
  if (found <= 0) {
    // Nothing under the cursor: only a highlight that goes away needs a new picture.
    if (set->GetSize() == 0) return;
    set->DeSelectAll();
    ForceUpdate();
    return;
  }
  ZC_KEY key = -1;
  int vertex = -1, other = -1, face = -1;
  ZC_Show_Selection_Element(&key, &vertex, &other, &face);
  // From here on the key is the original one, which the set stores and compares.
  ZC_Show_Selection_Original_Key(&key);
  int count = 0;
  ZC_Show_Selection_Keys_Count(&count);
  std::vector<ZC_KEY> keys(static_cast<size_t>(count > 0 ? count : 0));
  if (count > 0) ZC_Show_Selection_Original_Keys(&count, keys.data());
  std::vector<long> includes;
  // The walk runs backwards, so the include keys are handed to the set in the reverse of the order
  // the selection reports them.
  for (size_t i = keys.size(); i-- > 0;)
    if (KeyType(keys[i]).find("include") != std::string::npos) includes.push_back(keys[i]);
  const int n = static_cast<int>(includes.size());

  if (KeyType(key) == "shell" && face != -1 && set->GetAllowRegionSelection()) {
    int lowest = 0, highest = 0;
    ZC_Show_Region_Range(key, &lowest, &highest);
    // A range of 0 to 0 means the shell has no regions to pick, and the whole entity is
    // highlighted below. A range of 0 to 3, or of 1 to 1, goes on to the region under the face.
    if (!(lowest == highest && lowest <= 0)) {
      int region = 0;
      ZC_Open_Geometry(key);
      ZC_Open_Face(face);
      ZC_Show_Region(&region);
      ZC_Close_Face();
      ZC_Close_Geometry();
      // Moving the cursor within the same region changes nothing, so it costs no redraw. The
      // entity case below ends early in the same way.
      if (set->IsRegionSelected(key, n, includes.data(), region)) return;
      set->DeSelectAll();
      set->SelectRegion(ZShellObject(key), n, includes.data(), region, false);
      ForceUpdate();
      return;
    }
  }
  if (set->IsSelected(key, n, includes.data())) return;
  set->DeSelectAll();
  set->Select(key, n, includes.data(), false);
  ForceUpdate();
}

void ZBaseView::UpdateHighlighting() {
  if (m_pSelection && m_pSelection->GetSize()) m_pSelection->UpdateHighlighting();
  if (m_pHighlightSelection && m_pHighlightSelection->GetSize()) m_pHighlightSelection->UpdateHighlighting();
}

void ZBaseView::SetHighlightMode(ZSelectionHighlightMode mode) {
  m_HighlightMode = mode;
  if (m_pHighlightSelection) m_pHighlightSelection->SetHighlightMode(mode);
}

void ZBaseView::SetReferenceSelection(bool on) {
  for (ZSelectionSet* set : {m_pSelection, m_pHighlightSelection}) {
    if (!set) continue;
    set->SetReferenceSelection(on);
    // Both sets are emptied, so no selection made under the former setting remains in them.
    set->DeSelectAll();
  }
}

// ---- handles on a double click ----

int ZBaseView::OnLButtonDblClk(ZEventInfo& e) {
  if (!m_bDisplayHandlesOnDblClk || !m_pOperator || m_pOperator->OperatorStarted() || !m_pSelection) return 0;
  // The operator sees the event first, and the handles are considered only when it answers 1.
  if (m_pOperator->OnLButtonDblClk(e) != 1) return 0;
  // Highlighting is switched off and the selection emptied before the pick, and both stay so even
  // when nothing is hit.
  SetDynamicHighlighting(false);
  m_pSelection->DeSelectAll();
  const ZPoint p = e.GetMouseWindowPos();
  long key = ZUtility::SelectUnderCursor(this, p.x, p.y, false, false);
  if (key == -1) return 0;
  ZUtility::UnwindIncludes(key);
  const long segment = ZUtility::GrabSegment(key);
  if (segment != -1) {
    auto* handles = static_cast<ZObjectManipulationListener*>(
        GetEventManager()->GetEventListenerManager(ZObjectManipulationListenerType));
    bool cuttingBox = false;
    {
      OpenKey open(segment);
      cuttingBox = ZUtility::SegmentExists("cpbox");
      if (cuttingBox) ZUtilityGeomHandle::ClearAllHandles(nullptr);  // handles already shown: take them away
    }
    // A segment holding a cutting box passes -1 in place of its key, after the handles were
    // cleared above.
    if (handles) handles->SetupHandlesEvent(this, cuttingBox ? -1 : segment, false);
  }
  Update();
  // Only a double click that hit something returns 999; each earlier exit returns 0.
  return 999;
}

// ---- messages ----

void ZBaseView::EmitDeleteSelectionListMessage() {
  if (m_EmitMessage) m_EmitMessage("Z_DELETE_SELECTION_LIST", 0, m_EmitMessageData);
}
