#pragma once
// Solids of the scene-file readers, centred on the origin along y as those formats define them.
#include "utility/ZUtilityGeometryCreation.h"
#include "zelvar/zc.h"

namespace zv_detail {

// A cone (apex up, base closed) or a closed cylinder of the given radius and height in the open segment.
inline void InsertCentredConeOrCylinder(bool cone, float radius, float height) {
  if (cone) {
    ZUtilityGeometryCreation::CreateCone(ZPoint(0, -height / 2, 0), radius, height, 20, ZPoint(1, 0, 0),
                                         ZPoint(0, 1, 0));
  } else {
    const float top[3] = {0, height / 2, 0}, bottom[3] = {0, -height / 2, 0};
    ZC_Insert_Cylinder(top, bottom, radius, "both");
  }
}

}  // namespace zv_detail
