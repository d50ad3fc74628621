#pragma once
// One pick at a window position of a view, at entity level: the view's selection level is set to 0 for
// the call and restored. The graphics system's results stay current for the caller to read.
#include "core/ZBaseView.h"
#include "core/ZSelectionSet.h"
#include "foundation/ZPoint.h"
#include "foundation/detail/ZOpenSegment.h"
#include "zelvar/zc.h"

namespace zoperators {

// start: the start segment below the view segment ("" for the whole view). The hit element, or -1.
inline long PickEntity(ZBaseView* view, const ZPoint& window, const char* start) {
  zv_detail::ZOpenKey viewSegment(view->GetViewKey());
  ZSelectionSet* selection = view->GetSelection();
  const ZSelectLevel level = selection ? selection->GetSelectionLevel() : 0;
  if (selection) selection->SetSelectionLevel(0);
  ZC_KEY hit = -1;
  if (ZC_Compute_Selection(".", start, "v", window.x, window.y) > 0) {
    int o1, o2, o3;
    ZC_Show_Selection_Element(&hit, &o1, &o2, &o3);
  }
  if (selection) selection->SetSelectionLevel(level);
  return hit;
}

}  // namespace zoperators
