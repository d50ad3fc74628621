/*
 * Selects what a dragged rectangle catches. The press lets the base class start the rectangle and
 * then styles it; the release searches the area, or the cursor point when no rectangle is ready,
 * and walks the related hits. The selection level decides what is taken from a hit: shell regions
 * at 2, subentities at 3, otherwise the whole item. The constant frame rate object is kept from
 * increasing detail between press and release.
 */
#include "operators/ZOpSelectArea.h"

#include <set>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "core/ZSelectionSet.h"
#include "core/ZVHashPShowCache.h"
#include "operators/detail/ZSelectionHit.h"
#include "rendering/ZConstantFrameRate.h"
#include "utility/ZShellObject.h"
#include "utility/ZUtility.h"
#include "utility/detail/ZEntityLevel.h"
#include "zelvar/zc.h"

namespace {

constexpr unsigned kControl = 0x2, kShift = 0x4;

bool hiddenLineMode(int mode) { return mode == 4 || mode == 5 || mode == 6 || mode == 20 || mode == 21; }

void holdDetail(ZBaseView* view, bool on) {
  if (ZConstantFrameRate* cfr = view->GetConstantFrameRateObject()) cfr->SetDisableIncreaseTemp(on);
}

// The three vectors run in parallel: index i in each describes the same hit element.
struct Elements {
  std::vector<int> vertex1, vertex2, faces;
};

// The selection elements of the current hit.
Elements readElements() {
  Elements out;
  long key = -1;
  int count = 0;
  ZC_Show_Selection_Elements_Coun(&key, &count);
  if (count <= 0) return out;
  out.vertex1.resize(static_cast<size_t>(count));
  out.vertex2.resize(static_cast<size_t>(count));
  out.faces.resize(static_cast<size_t>(count));
  int got = count;
  ZC_Show_Selection_Elements(&key, &got, out.vertex1.data(), out.vertex2.data(), out.faces.data());
  // The second call may deliver fewer elements than were announced. With count 5 and got 3, the
  // last two zeroes are cut off, as they would pass for hits on face 0; a negative got leaves
  // nothing.
  if (got < count) {
    const size_t n = static_cast<size_t>(got < 0 ? 0 : got);
    out.vertex1.resize(n);
    out.vertex2.resize(n);
    out.faces.resize(n);
  }
  return out;
}

// The regions of shell's faces that were hit; empty for a shell without regions.
std::set<int> hitRegions(long shell, const std::vector<int>& faces) {
  // A set names each region once: faces 4 and 5 in region 2 and face 9 in region 1 give {1, 2}.
  std::set<int> regions;
  int lowest = 0, highest = 0;
  ZC_Show_Region_Range(shell, &lowest, &highest);
  if (lowest == 0 && highest == 0) return regions;
  ZC_Open_Geometry(shell);
  for (int face : faces) {
    if (face < 0) continue;
    int region = 0;
    ZC_Open_Face(face);
    ZC_Show_Region(&region);
    ZC_Close_Face();
    regions.insert(region);
  }
  ZC_Close_Geometry();
  return regions;
}

}  // namespace

ZOpSelectArea::ZOpSelectArea(ZBaseView* view, int repeat, int capture)
    : ZOpConstructRectangle(view, repeat, capture, false) {}

ZBaseOperator* ZOpSelectArea::Clone() { return new ZOpSelectArea(m_pView, 0, 1); }

int ZOpSelectArea::OnLButtonDown(ZEventInfo& e) {
  const int result = ZOpConstructRectangle::OnLButtonDown(e);
  if (!m_pView) return result;
  ZC_Open_Segment_By_Key(m_pView->GetWindowspaceKey());
  // The fill is turned on only outside the hidden line modes, and only if the transparent box is
  // wanted and the quick moves method is not 1. In the remaining case nothing is restyled.
  if (hiddenLineMode(m_pView->GetRenderMode())) {
    ZC_Set_Color("geometry = blue");
  } else if (m_pView->GetTransparentSelectionBoxMode() && m_pView->GetQuickMovesMethod() != 1) {
    ZC_Set_Visibility("faces=on");
    ZC_Set_Color("faces = transmission = light grey");
    ZC_Set_Color("geometry = blue");
  }
  ZC_Close_Segment();
  holdDetail(m_pView, true);
  return result;
}

int ZOpSelectArea::OnLButtonUp(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return 1;
  ZOpConstructRectangle::OnLButtonUp(e);
  ZBaseView* view = m_pView;
  ZSelectionSet* set = view->GetSelection();
  if (!set) {
    // This early return has to lift the hold set by the press as well.
    holdDetail(view, false);
    return 3;
  }
  const unsigned flags = e.GetFlags();
  if (!(flags & (kControl | kShift))) {
    set->DeSelectAll();
    view->EmitDeSelectAllMessage();
  }
  const char* overwrite = "./scene/overwrite";
  const char* start = set->GetSubwindowPenetration() ? "" : overwrite;
  int found = 0;
  ZC_Open_Segment_By_Key(view->GetViewKey());
  {
    zutility::EntityLevel level(view);
    if (m_bRectangleReady) {
      ZC_QSet_Heuristics(overwrite, "no related selection limit, no selection sorting, no internal selection limit");
      ZPoint low = m_RectangleFirst, high = m_RectangleSecond;
      // The area search takes a minimum and a maximum per axis, while the user may drag either
      // way. From (0.5, 0.2) to (-0.1, 0.6) the corners become (-0.1, 0.2) and (0.5, 0.6).
      ZUtility::Order(&low, &high);
      found = ZC_Compute_Selection_By_Area(".", start, "v", low.x, high.x, low.y, high.y);
    } else {
      ZC_QSet_Heuristics(overwrite, "related selection limit = 0, selection sorting, no internal selection limit");
      found = ZC_Compute_Selection(".", start, "v", e.GetMouseWindowPos().x, e.GetMouseWindowPos().y);
    }
    ZC_QUnSet_Heuristics(overwrite);
  }
  ZC_Close_Segment();

  if (found > 0) {
    set->SetPShowCache(new ZVHashPShowCache());
    // Off during the loop, so that a large area leads to one Notify after it instead of one per
    // selected item.
    set->SetSelectWillNotify(false);
    const int level = set->GetSelectionLevel();
    do {
      zoperators::SelectionHit hit = zoperators::ReadSelectionHit(true);
      if (hit.key == -1) continue;
      const int count = static_cast<int>(hit.includes.size());
      const long* includes = hit.includes.data();
      bool handled = false;
      if (level == 2) {
        int pathCount = 0;
        ZC_Show_Selection_Keys_Count(&pathCount);
        std::vector<ZC_KEY> path(static_cast<size_t>(pathCount > 0 ? pathCount : 0));
        if (pathCount > 0) ZC_Show_Selection_Original_Keys(&pathCount, path.data());
        // pathCount is passed by pointer and may change in the call, so the loop is bounded by the
        // vector's size too.
        for (int i = 0; i < pathCount && i < static_cast<int>(path.size()); ++i) {
          if (zoperators::KeyType(path[i]) != "shell") continue;
          const Elements elements = readElements();
          if (elements.faces.empty()) continue;
          const std::set<int> regions = hitRegions(path[i], elements.faces);
          if (regions.empty()) continue;
          for (int region : regions)
            if (!set->IsRegionSelected(path[i], count, includes, region))
              set->SelectRegion(ZShellObject(path[i]), count, includes, region, true);
          // Only a shell with hit regions counts as handled; any other hit falls through and is
          // selected as a whole.
          handled = true;
        }
      }
      if (handled) continue;
      if (level == 3) {
        Elements el = readElements();
        const int n = static_cast<int>(el.faces.size());
        if (n == 0) continue;
        if (flags & kShift)
          set->DeSelectSubentity(hit.key, count, includes, n, el.faces.data(), el.vertex1.data(), el.vertex2.data(),
                                 true);
        else
          set->SelectSubentity(hit.key, count, includes, n, el.faces.data(), el.vertex1.data(), el.vertex2.data(),
                               true);
      } else if (!set->IsSelected(hit.key, count, includes)) {
        // Control and Shift only keep the old selection here: an item already selected stays
        // selected, whereas a Control click in ZOpSelectAperture removes it.
        set->Select(hit.key, count, includes, true);
      }
    } while (ZC_Find_Related_Selection());
    set->SetSelectWillNotify(true);
    view->Notify(3, set);
    set->FlushPShowCache();
  }
  if (view->GetFocusOnSelection()) view->FocusOnSelection(true);
  // Sent without hits too, since the selection may have been emptied above.
  view->Notify(3, nullptr);
  view->Update();
  holdDetail(view, false);
  return 3;
}
