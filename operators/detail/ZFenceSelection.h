#pragma once
// The selection the fence operators make at the end of an entered fence: with the fence's points
// (window coordinates) as a polygon or, with at least two points, as a polyline.
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZSelectionSet.h"
#include "foundation/ZPoint.h"
#include "operators/detail/ZSelectionHit.h"
#include "utility/detail/ZEntityLevel.h"
#include "zelvar/zc.h"

namespace zoperators {

// Applies the modifier rule, selects what the fence encloses (polygon) or crosses, raises signal 3
// and updates the view.
inline void SelectByFence(ZBaseView* view, const ZPoint* points, int count, bool polygon, unsigned flags) {
  ZSelectionSet* set = view->GetSelection();
  if (set) {
    if (!(flags & (0x2 | 0x4))) {
      set->DeSelectAll();
      view->EmitDeSelectAllMessage();
    }
    const char* overwrite = "./scene/overwrite";
    int found = 0;
    ZC_Open_Segment_By_Key(view->GetViewKey());
    ZC_QSet_Heuristics(overwrite, "no related selection limit, no selection sorting");
    ZC_QSet_Driver_Options(overwrite, "selection proximity = 0.0");
    {
      zutility::EntityLevel level(view);
      const float* xyz = points ? &points[0].x : nullptr;
      if (polygon && count > 0)
        found = ZC_Compute_Selection_By_Polygon(".", overwrite, "v", count, xyz);
      else if (!polygon && count >= 2)
        found = ZC_Compute_Selection_By_Polylin(".", overwrite, "v", count, xyz);
    }
    ZC_QUnSet_Driver_Options(overwrite);
    ZC_QUnSet_Heuristics(overwrite);
    ZC_Close_Segment();
    if (found > 0) {
      const bool subentities = set->GetSelectionLevel() == 3;
      do {
        SelectionHit hit = ReadSelectionHit(false, true);
        if (hit.key == -1) continue;
        const int n = static_cast<int>(hit.includes.size());
        if (subentities) {
          long key = -1;
          int elements = 0;
          ZC_Show_Selection_Elements_Coun(&key, &elements);
          if (elements <= 0) continue;
          std::vector<int> v1(static_cast<size_t>(elements)), v2(v1.size()), faces(v1.size());
          ZC_Show_Selection_Elements(&key, &elements, v1.data(), v2.data(), faces.data());
          if (elements > static_cast<int>(faces.size())) elements = static_cast<int>(faces.size());
          if (elements > 0)
            set->SelectSubentity(hit.key, n, hit.includes.data(), elements, faces.data(), v1.data(), v2.data(), true);
        } else if (!set->IsSelected(hit.key, n, hit.includes.data())) {
          set->Select(hit.key, n, hit.includes.data(), true);
        }
      } while (ZC_Find_Related_Selection());
    }
  }
  view->Notify(3, nullptr);
  view->SetGeometryChanged();
  view->Update();
}

}  // namespace zoperators
