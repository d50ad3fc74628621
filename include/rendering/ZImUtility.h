#pragma once
// ZImUtility: general draw-time callbacks of the library.
#include "../foundation/ZExport.h"

struct zic_rendition_s;
struct ZIC_Geometry_s;

class Z_API ZImUtility {
 public:
  static void RegisterCallbacks();
  // Draws nothing: attached at "draw 3d geometry" to hide a segment's geometry.
  static void suppress_3d_geometry(const zic_rendition_s* r, const ZIC_Geometry_s* g);
};
