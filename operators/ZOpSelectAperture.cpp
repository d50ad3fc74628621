/*
 * Selects what lies under the cursor on a left press. The press searches the markup segment first
 * and turns to the scene only when that finds nothing; HandleSelection then walks the hits of that
 * search and updates the selection set. Without Control or Shift the old selection is dropped
 * before the search, so a click into empty space deselects everything.
 */
#include "operators/ZOpSelectAperture.h"

#include <cstring>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "core/ZSelectionSet.h"
#include "markup/ZMarkupManager.h"
#include "operators/detail/ZSelectionHit.h"
#include "rendering/ZConstantFrameRate.h"
#include "utility/ZShellObject.h"
#include "utility/detail/ZEntityLevel.h"
#include "zelvar/zc.h"

namespace {

constexpr unsigned kControl = 0x2, kShift = 0x4;

// Runs one point selection with the open segment's own heuristics kept, whatever the search sets.
void flushGeometry(long segment) {
  if (segment == -1) return;
  ZC_Open_Segment_By_Key(segment);
  ZC_Flush_Contents(".", "geometry");
  ZC_Close_Segment();
}

int computeKeepingHeuristics(const char* display, const char* start, float x, float y, const char* extra) {
  // had records whether the open segment carries heuristics of its own. If so, their text is set
  // again after the search; if not, those that came from extra are removed, so that the segment
  // has none again.
  char saved[4096] = "";
  const bool had = ZC_Show_Existence("heuristics") > 0;
  if (had) ZC_Show_Heuristics(saved);
  if (extra) ZC_Set_Heuristics(extra);
  const int found = ZC_Compute_Selection(display, start, "v", x, y);
  if (had)
    ZC_Set_Heuristics(saved);
  else if (extra)
    ZC_UnSet_Heuristics();
  return found;
}

}  // namespace

ZOpSelectAperture::ZOpSelectAperture(ZBaseView* view, int repeat, int capture)
    : ZBaseOperator(view, repeat, capture) {}

ZOpSelectAperture::~ZOpSelectAperture() {
  if (m_pView) flushGeometry(m_pView->GetConstructionKey());
}

ZBaseOperator* ZOpSelectAperture::Clone() { return new ZOpSelectAperture(m_pView, 0, 1); }

int ZOpSelectAperture::OnLButtonDown(ZEventInfo& e) {
  ZBaseView* view = m_pView;
  ZSelectionSet* set = view ? view->GetSelection() : nullptr;
  if (!set) return 3;
  flushGeometry(view->GetConstructionKey());
  const float x = e.GetMouseWindowPos().x, y = e.GetMouseWindowPos().y;
  bool emptied = false;
  if (!(e.GetFlags() & (kControl | kShift))) {
    set->DeSelectAll();
    view->EmitDeSelectAllMessage();
    emptied = true;
  }
  const char* overwrite = "./scene/overwrite";
  ZC_Open_Segment_By_Key(view->GetViewKey());
  // Set on the overwrite subsegment for the two searches only, and taken off below whether or not
  // something was hit.
  ZC_QSet_Heuristics(overwrite, "selection sorting, internal selection limit = 0");
  ZC_Close_Segment();

  int found = 0;
  const bool penetrate = set->GetSubwindowPenetration();
  if (ZMarkupManager* markup = view->GetMarkupManager()) {
    if (markup->GetMarkupKey() != -1) {
      ZC_Open_Segment_By_Key(markup->GetMarkupKey());
      {
        // The inner block ends the life of the EntityLevel before the segment is closed.
        zutility::EntityLevel level(view);
        found = computeKeepingHeuristics(view->GetDriverPath(), penetrate ? "" : ".", x, y, nullptr);
      }
      ZC_Close_Segment();
    }
  }
  if (found <= 0) {
    ZC_Open_Segment_By_Key(view->GetViewKey());
    {
      zutility::EntityLevel level(view);
      found = computeKeepingHeuristics(".", penetrate ? "" : overwrite, x, y, "related selection limit = 0");
    }
    ZC_Close_Segment();
  }
  ZC_Open_Segment_By_Key(view->GetViewKey());
  ZC_QUnSet_Heuristics(overwrite);
  ZC_Close_Segment();

  // HandleSelection gets no hit passed in: it reads the result of the last search, so no other
  // selection may be computed in between.
  if (found > 0) HandleSelection(e);

  ZConstantFrameRate* cfr = view->GetConstantFrameRateObject();
  if (cfr) cfr->SetDisableIncreaseTemp(true);
  // A click that hit nothing still needs a redraw if it emptied the selection.
  if (emptied || found > 0) view->Update();
  if (cfr) cfr->SetDisableIncreaseTemp(false);
  if (view->GetFocusOnSelection()) view->FocusOnSelection(true);
  return 3;
}

void ZOpSelectAperture::HandleSelection(ZEventInfo& e) {
  ZSelectionSet* set = m_pView->GetSelection();
  const bool control = (e.GetFlags() & kControl) != 0, shift = (e.GetFlags() & kShift) != 0;
  do {
    long element = -1;
    int vertex1 = -1, vertex2 = -1, face = -1;
    ZC_Show_Selection_Element(&element, &vertex1, &vertex2, &face);
    zoperators::SelectionHit hit = zoperators::ReadSelectionHit(false);
    // In a do-while, continue jumps to the condition, so a skipped hit still advances to the next
    // related one.
    if (hit.key == -1 || hit.emptyPath) continue;
    long original = -1;
    ZC_Show_Selection_Original_Key(&original);
    char status[64] = "";
    ZC_Show_Key_Status(hit.key, status);
    if (std::strcmp(status, "invalid") == 0) hit.key = original;
    const int count = static_cast<int>(hit.includes.size());
    const long* includes = hit.includes.data();

    const std::string type = zoperators::KeyType(original);
    const bool plain = type == "line" || type == "polyline" || type == "circular arc" ||
                       type == "elliptical arc" || type == "marker";
    int region = 0;
    bool regionHit = false;
    if (!plain && type == "shell" && face != -1 && set->GetAllowRegionSelection()) {
      int lowest = 0, highest = 0;
      ZC_Show_Region_Range(original, &lowest, &highest);
      // A range of 0 to 0 means a shell without regions, which is then selected as a whole.
      if (!(lowest == 0 && highest == 0)) {
        regionHit = true;
        ZC_Open_Geometry(original);
        ZC_Open_Face(face);
        ZC_Show_Region(&region);
        ZC_Close_Face();
        ZC_Close_Geometry();
      }
    }
    // At level 3 the element read above is passed on as arrays of length one. Shift takes it out,
    // any other press adds it, and the region and whole-item handling below is skipped.
    if (!plain && set->GetSelectionLevel() == 3) {
      if (shift)
        set->DeSelectSubentity(hit.key, count, includes, 1, &face, &vertex1, &vertex2, true);
      else
        set->SelectSubentity(hit.key, count, includes, 1, &face, &vertex1, &vertex2, true);
      continue;
    }
    const bool selected = regionHit ? set->IsRegionSelected(hit.key, count, includes, region)
                                    : set->IsSelected(hit.key, count, includes);
    // An unselected item is selected whatever the modifiers. One already selected is removed with
    // Control and left alone otherwise, so Control toggles while Shift only adds.
    if (!selected) {
      if (regionHit)
        set->SelectRegion(ZShellObject(hit.key), count, includes, region, true);
      else
        set->Select(hit.key, count, includes, true);
    } else if (control) {
      if (regionHit)
        set->DeSelectRegion(ZShellObject(hit.key), count, includes, region, true);
      else
        set->DeSelect(hit.key, count, includes, true);
    }
  } while (ZC_Find_Related_Selection());
  m_pView->Notify(3, nullptr);
}
