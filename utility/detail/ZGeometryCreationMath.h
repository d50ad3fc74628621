#pragma once
// Small point helpers the geometry builders share.
#include <cmath>

#include "foundation/ZPoint.h"

namespace zv_detail {

inline bool IsFinitePoint(const ZPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Row-vector transform: the graphics system's matrices carry the translation in the last row.
inline ZPoint TransformPoint(const float* m, const ZPoint& p) {
  return ZPoint(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
}

}  // namespace zv_detail
