#pragma once
// ZImUtility: general draw-time callbacks of the library.
#include "foundation/ZExport.h"
#include "zelvar/zic.h"

struct zic_rendition_s;
struct ZIC_Geometry_s;

class Z_API ZImUtility {
 public:
  static void RegisterCallbacks();
  // Draws nothing: attached at "draw 3d geometry" to hide a segment's geometry.
  static void suppress_3d_geometry(const zic_rendition_s* r, const ZIC_Geometry_s* g);
  // "draw window": the view's top colour fading into its bottom colour over the lower percentage of
  // the window (ZBaseView::GetWindowColor), plain bottom colour below the split. The view is found
  // through the driver segment's 'vptr' index; without a live view the window is drawn as usual.
  static void draw_gradiated_window_background(const zic_rendition_s* r, const zic_int_rectangle* extent);
};
