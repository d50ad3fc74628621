#pragma once
// Vector helpers of the walk operator; the up axis is 0 (y), 1 (x) or 2 (z).
#include <cmath>

#include "foundation/ZPoint.h"

namespace zv_walk {

inline float Length(const ZPoint& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

inline float& Component(ZPoint& p, int axis) { return axis == 1 ? p.x : axis == 2 ? p.z : p.y; }
inline float Component(const ZPoint& p, int axis) { return axis == 1 ? p.x : axis == 2 ? p.z : p.y; }

inline ZPoint AxisVector(int axis) {
  ZPoint v(0, 0, 0);
  Component(v, axis) = 1;
  return v;
}

// p with its up-axis component removed.
inline ZPoint Flattened(ZPoint p, int axis) {
  Component(p, axis) = 0;
  return p;
}

inline bool Finite(const ZPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The unit level direction of a view direction. Looking straight down (or up), the level direction is
// the one the top (or bottom) of the picture faces, so that a walk from a plan view sets off the way
// the plan is turned; failing that, any level axis.
inline ZPoint LevelDirection(const ZPoint& view, const ZPoint& up, int axis) {
  ZPoint level = Flattened(view, axis);
  float length = Length(level);
  if (!(length > 1e-6f * Length(view))) {
    level = Flattened(up, axis) * (Component(view, axis) > 0 ? -1.0f : 1.0f);
    length = Length(level);
    if (!(length > 0) || !Finite(level)) return AxisVector(axis == 2 ? 0 : 2);
  }
  return level / length;
}

}  // namespace zv_walk
