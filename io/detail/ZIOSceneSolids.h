#pragma once
// Solids of the scene-file readers, centred on the origin along y as those formats define them.
#include "utility/ZUtilityGeometryCreation.h"
#include "zelvar/zc.h"

namespace zv_detail {

struct SceneSolid {
  enum Kind { kNone, kBox, kSphere, kCone, kCylinder };
  Kind kind = kNone;
  // Box: width, height, depth; sphere: radius; cone (bottom radius) and cylinder: radius, height.
  float size[3] = {0, 0, 0};
};

// The solid in the open segment: a closed box, sphere, cone (apex up) or cylinder. Textured, it
// carries the texture parameters the formats define for it; otherwise none (the sphere keeps the
// parameters it always has).
inline void InsertSceneSolid(const SceneSolid& solid, bool textured) {
  const float* size = solid.size;
  const ZPoint x(1, 0, 0), y(0, 1, 0), base(0, -size[1] / 2, 0);
  switch (solid.kind) {
    case SceneSolid::kBox: {
      const ZPoint max(size[0] / 2, size[1] / 2, size[2] / 2), min(-max.x, -max.y, -max.z);
      ZUtilityGeometryCreation::CreateCuboid(&max, &min, textured);
      break;
    }
    case SceneSolid::kSphere:
      ZUtilityGeometryCreation::CreateSphere(ZPoint(0, 0, 0), size[0], 20, x, y, textured);
      break;
    case SceneSolid::kCone:
      ZUtilityGeometryCreation::CreateCone(base, size[0], size[1], 20, x, y, textured);
      break;
    case SceneSolid::kCylinder:
      // The graphics system's own cylinder takes no texture parameters: a textured one is a shell.
      if (textured) {
        ZUtilityGeometryCreation::CreateCylinder(base, size[0], size[1], 20, x, y, true);
      } else {
        const float top[3] = {0, size[1] / 2, 0}, bottom[3] = {0, -size[1] / 2, 0};
        ZC_Insert_Cylinder(top, bottom, size[0], "both");
      }
      break;
    case SceneSolid::kNone:
      break;
  }
}

// About the triangles InsertSceneSolid makes of a solid, for what a read may show.
inline unsigned SceneSolidTriangles(const SceneSolid& solid) {
  return solid.kind == SceneSolid::kNone ? 0 : solid.kind == SceneSolid::kBox ? 12 : 800;
}

}  // namespace zv_detail
