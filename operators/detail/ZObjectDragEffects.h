#pragma once
// What every object drag (translate, rotate, handle moves) switches off or on around itself so
// that the moved segments redraw quickly: shadows and cut geometry unless the view allows them
// interactively, and the "quick moves = spriting" heuristic on each moved segment.
#include "core/ZBaseView.h"
#include "core/ZSelectionSet.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace zoperators {

// At the press: saves the shadow mode and cut-geometry visibility the view may not keep during a
// drag and switches them off.
inline void SuspendDragEffects(ZBaseView* view, int& savedShadowMode, int& savedCutVisibility) {
  if (!view->GetAllowInteractiveShadows()) {
    savedShadowMode = view->GetShadowMode();
    if (savedShadowMode != 1) view->SetShadowMode(1, true);
  }
  if (!view->GetAllowInteractiveCutGeometry()) {
    savedCutVisibility = view->GetCutGeometryVisibility();
    if (savedCutVisibility != 0) view->SetCutGeometryVisibility(0);
  }
}

// At the release, first half: the cut geometry comes back.
inline void RestoreDragCutGeometry(ZBaseView* view, int savedCutVisibility) {
  if (!view->GetAllowInteractiveCutGeometry() && savedCutVisibility != 0)
    view->SetCutGeometryVisibility(savedCutVisibility);
}

// At the release, second half: the shadows come back; true when they were restored (derived
// geometry then wants regenerating).
inline bool RestoreDragShadows(ZBaseView* view, int savedShadowMode) {
  if (view->GetAllowInteractiveShadows() || savedShadowMode == 1) return false;
  view->SetShadowMode(savedShadowMode, true);
  return true;
}

inline void RegenerateDerivedGeometry(ZBaseView* view) {
  ZC_Control_Update_By_Key(view->GetViewKey(), "set derived geometry regeneration");
}

// Whether the moved segments should sprite: the view asks for it (or the set highlights by its
// own quick-moves overlay) and the highlight mode does not draw into the segments themselves.
inline bool DragWantsSpriting(ZBaseView* view) {
  ZSelectionSet* set = view->GetSelection();
  const int highlight = set ? set->GetHighlightMode() : 0;
  return (view->GetSpritingMode() || highlight == 1) && highlight != 2 && highlight != 3;
}

// On the open segment.
inline void SetDragSpriting() { ZC_Set_Heuristics("quick moves = spriting"); }

// Takes "quick moves" off a segment again, when it is still there.
inline void RemoveQuickMoves(long segment) {
  if (!ZUtility::IsSegmentKey(segment)) return;
  ZC_Open_Segment_By_Key(segment);
  if (ZUtility::ShowOneHeuristic("quick moves")) ZC_UnSet_One_Heuristic("quick moves");
  ZC_Close_Segment();
}

}  // namespace zoperators
