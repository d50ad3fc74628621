#pragma once
// Scenes of the benchmarks of shared parts, on a model and view of a host (ChildCase.h): the unit cube,
// the camera as stored, and the chain of twice-included segments.
#include <functional>
#include <string>

#include "../tests/support/SharedChain.h"
#include "ChildCase.h"
#include "core/ZBaseView.h"
#include "foundation/ZPoint.h"

namespace zv_bench {

// A unit cube from the origin, its six faces as quads (the tests' own).
inline void InsertCube() { zvtest::InsertUnitCube(); }

// One cube in "/include library/cube" for uses to include: its key.
inline long SharedCube() {
  const long cube = ZC_Open_Segment("/include library/cube");
  InsertCube();
  ZC_Close_Segment();
  return cube;
}

// The camera on the scene segment as stored, without the update the view's SetCamera makes.
inline void LookAt(ZBaseView* view, ZPoint target, float field) {
  ZPoint position(target.x + field, target.y + field * 0.7f, target.z + field * 1.5f), up(0, 1, 0);
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZC_Set_Camera(&position.x, &target.x, &up.x, field, field, "orthographic");
  ZC_Close_Segment();
}

// Segments L0..L(depth-1), each including the next twice, the last holding one cube after what
// `last` inserts there; the model includes L0, and the camera looks at the cube.
inline void BuildChain(Host& host, int depth, const std::function<void()>& last = {}) {
  long below = 0;  // keys are negative: level depth - 1 holds the cube
  for (int level = depth - 1; level >= 0; --level) {
    const long segment = ZC_Open_Segment(("/include library/chain/L" + std::to_string(level)).c_str());
    if (level == depth - 1) {
      if (last) last();
      InsertCube();
    } else {
      ZC_Include_Segment_By_Key(below);
      ZC_Include_Segment_By_Key(below);
    }
    ZC_Close_Segment();
    below = segment;
  }
  ZC_Open_Segment_By_Key(host.model->GetModelKey());
  ZC_Include_Segment_By_Key(below);
  ZC_Close_Segment();
  LookAt(host.view.get(), ZPoint(0.5f, 0.5f, 0.5f), 2.5f);
}

}  // namespace zv_bench
