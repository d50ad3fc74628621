#pragma once
// The double-click restore of the object operators: segments go back (eased) to the placement of
// the oldest matrix undo item that holds them, recorded as one undo step of its own.
#include <cstring>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZUndoManager.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace zoperators {

// keys are distinct segments with a matrix of their own, current their matrices (16 floats each).
// Returns how many were found in the history.
inline int RestoreOldestPlacement(ZBaseView* view, const std::vector<long>& keys, const std::vector<float>& current) {
  ZUndoManager* undo = view->GetUndoManager();
  std::vector<long> found;
  std::vector<float> before, target;
  for (size_t k = 0; k < keys.size(); ++k) {
    undo->BeginUndoItemIteration();
    while (ZUndoItem* item = undo->GetNextUndoItem()) {
      if (std::strcmp(item->GetName(), "ZUndoItemMatrix") != 0) continue;
      auto* matrices = static_cast<ZUndoItemMatrix*>(item);
      const long* held = matrices->GetKey();
      int at = 0;
      while (at < matrices->GetCount() && held[at] != keys[k]) ++at;
      if (at == matrices->GetCount()) continue;
      found.push_back(keys[k]);
      before.insert(before.end(), current.begin() + 16 * k, current.begin() + 16 * (k + 1));
      target.insert(target.end(), matrices->GetMatrix() + 16 * at, matrices->GetMatrix() + 16 * (at + 1));
      break;
    }
    undo->EndUndoItemIteration();
  }
  if (found.empty()) return 0;
  const int n = static_cast<int>(found.size());
  undo->AddUndoItem(new ZUndoItemMatrix(view, n, found.data(), before.data()));
  ZUtility::MultiSmoothTransitions(view, n, found.data(), target.data(), nullptr);
  return n;
}

}  // namespace zoperators
