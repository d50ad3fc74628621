#pragma once
// ZImUtility: the library's general draw-time callbacks. RegisterCallbacks names them once at start-up;
// segments attach them by name through ZImManager. None of them trusts what a scene carries: a view
// is named by a handle checked against the live views, numbers that are not finite draw as if absent.
#include "../foundation/ZExport.h"
#include "zelvar/zic.h"

class Z_API ZImUtility {
 public:
  static void RegisterCallbacks();

  // "draw segment": the segment clipped to its user options "left", "bottom", "right", "top" (object
  // units). Segments drawn meanwhile keep that clip and set none of their own.
  static void set_clip_rectangle(const zic_rendition_s* r, const ZIC_Segment_Info_s* info);
  // Draws nothing: attached at "draw 3d geometry" to hide a segment's geometry.
  static void suppress_3d_geometry(const zic_rendition_s* r, const ZIC_Geometry_s* g);
  // "draw 3d polyline": drawn only while lines (visibility bit 0x2000) are visible.
  static void draw_annotation_lines(const zic_rendition_s* r, const ZIC_Geometry_s* g);
  // "draw dc reshaded triangle": the triangle behind everything else.
  static void draw_segment_in_background(const zic_rendition_s* r, const zic_dc_point* points,
                                         const zic_rgba* colors, const zic_plane* planes, const float* params,
                                         int width, int flags);
  // "draw window": a vertical gradient from the view's "window contrast" colour to its "windows" colour
  // over the top percentage of the window; the plain window when the segment names no live view.
  static void draw_gradiated_window_background(const zic_rendition_s* r, const zic_int_rectangle* extent);
  // Device polylines with a weight scaled by the device's resolution.
  static void draw_device_independent_line_weights(const zic_rendition_s* r, int count,
                                                   const zic_dc_point* points);
  // "draw text": the text at the front of the depth range (its stored position changes).
  static void drawTextInfront(const zic_rendition_s* r, const ZIC_Text_Info_s* info);
  // Device polylines at the front of the depth range (a moved copy of the points is drawn).
  static void draw_dc_polyline_infront(const zic_rendition_s* r, int count, const zic_dc_point* points);
  // Draws nothing: stores the polyline in world units under "/include library/cachedHiddenLines".
  static void visible_hlr_polyline(const zic_rendition_s* r, int count, const zic_dc_point* points);

 private:
  ZImUtility() {}
  ZImUtility& operator=(const ZImUtility&) { return *this; }

  static bool s_bInClipRectangle;
};
