#pragma once
// What the camera operators share: a scope guard for an open segment and the end of a camera drag.
#include "core/ZBaseOperator.h"
#include "core/ZBaseView.h"
#include "zelvar/zc.h"

namespace zv_operators {

class OpenKey {
 public:
  explicit OpenKey(long key) { ZC_Open_Segment_By_Key(key); }
  ~OpenKey() { ZC_Close_Segment(); }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
};

// The release of a pan or zoom: 1 without a press, else the peer hears of the camera and the
// interaction ends (3).
inline int EndCameraDrag(ZBaseOperator& op) {
  if (!op.OperatorStarted()) return 1;
  op.SetOperatorStarted(false);
  if (op.GetView()) op.GetView()->CameraPositionChanged(true, true);
  return 3;
}

}  // namespace zv_operators
