// General draw-time callbacks: gradient window, clip rectangle, suppression, front and back depths,
// resolution-scaled line weights and the capture of hidden-line results.
#include "rendering/ZImUtility.h"

#include "markup/ZUtilityAnnotation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "foundation/ZPoint.h"
#include "foundation/detail/ZCNumber.h"
#include "rendering/ZImManager.h"
#include "zelvar/zc.h"

// True while set_clip_rectangle draws its segment. Segments drawn below it that reach the callback
// again are drawn as they come, inside the clipping already set, instead of starting a rectangle
// of their own.
bool ZImUtility::s_bInClipRectangle = false;

namespace {

// Analytic hidden-surface removal has its own depth scale; our z-buffer's front is 0.
float frontDepth(const zic_rendition_s* r) {
  return ZIC_Using_Analytic_HSRA(r) ? -100000.0f : 0.0f;
}

// Pixels per unit of the device's size, so a weight reads the same on every resolution.
float resolutionFactor(const zic_rendition_s* r) {
  const float size = ZIC_Show_Device_Max_Size_X(r);
  const float f = static_cast<float>(ZIC_Show_Device_Max_Pixels_X(r)) / size;
  // A device size of zero makes the quotient infinite or not a number; the factor then becomes 0,
  // and scaledWeight gives 0 as well.
  return std::isfinite(f) ? f : 0.0f;
}

float scaledWeight(const zic_rendition_s* r) {
  // Weight 3 at 50 pixels per unit gives 3 * 50 / 40 = 3.75, which is cut to 3. Results below 1
  // become 0, and the cap of 256 is applied before the conversion to int.
  const float w = ZIC_Show_Line_Weight(r) * resolutionFactor(r) / 40.0f;
  return std::isfinite(w) && w > 0 ? static_cast<float>(static_cast<int>(std::min(w, 256.0f))) : 0.0f;
}

unsigned char channel(float c) {
  // Clamped before the conversion, because a float outside the range of the target type has no
  // defined result. Fractions are cut: 0.5 gives 127.5 and so 127.
  const float v = c * 255.0f;
  return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<unsigned char>(static_cast<int>(v));
}

// A user option of the segment as a finite number; false when absent or not one.
bool finiteOption(long key, const char* name, float& out) {
  char text[4096] = "";
  if (!ZIC_Show_One_User_Option_By_Key(key, name, text)) return false;
  char* end = nullptr;
  const double v = zv_detail::c_strtod(text, &end);
  // Fails when no number could be read at the start; text after a number is not looked at. The
  // bound of 1e30 keeps the value well inside what a float can hold.
  if (end == text || !std::isfinite(v) || std::fabs(v) > 1e30) return false;
  out = static_cast<float>(v);
  return true;
}

// Limits the value to what an int can hold before converting. A value that is not a number comes
// out of the min and max as -1e9, so the conversion stays defined.
int toPixel(float v) {
  return static_cast<int>(std::max(-1e9f, std::min(v, 1e9f)));
}

}  // namespace

void ZImUtility::RegisterCallbacks() {
  ZImManager* m = ZImManager::GetCurrentZImManager();
  m->RegisterOneCallback("ZImUtility_set_clip_rectangle", reinterpret_cast<void*>(&set_clip_rectangle),
                         "draw segment");
  m->RegisterOneCallback("ZImUtility_suppress_3d_geometry", reinterpret_cast<void*>(&suppress_3d_geometry),
                         "draw 3d geometry");
  m->RegisterOneCallback("ZImUtility_draw_annotation_lines", reinterpret_cast<void*>(&draw_annotation_lines),
                         "draw 3d polyline");
  m->RegisterOneCallback("ZImUtility_draw_segment_in_background",
                         reinterpret_cast<void*>(&draw_segment_in_background), "draw dc reshaded triangle");
  m->RegisterOneCallback("ZImUtility_draw_gradiated_window_background",
                         reinterpret_cast<void*>(&draw_gradiated_window_background), "draw window");
  m->RegisterOneCallback("ZImUtility_device_independent_polyline_weights",
                         reinterpret_cast<void*>(&draw_device_independent_line_weights), "draw dc polyline");
  m->RegisterOneCallback("ZImUtility_draw_text_infront", reinterpret_cast<void*>(&drawTextInfront),
                         "draw text");
  m->RegisterOneCallback("ZImUtility_visible_hlr_polyline", reinterpret_cast<void*>(&visible_hlr_polyline),
                         "draw dc polyline");
  ZUtilityAnnotation::RegisterCallbacks();
  m->RegisterOneCallback("ZImUtility_draw_dc_polyline_infront",
                         reinterpret_cast<void*>(&draw_dc_polyline_infront), "draw dc polyline");
  // A second name for the same function, so segments may ask for the clip rectangle under either
  // one.
  m->RegisterOneCallback("SetClipRectangle", reinterpret_cast<void*>(&set_clip_rectangle), "draw segment");
}

// Draws the segment clipped to the rectangle in its user options "left", "bottom", "right" and
// "top". The corners go from world to object space through the inverse modelling matrix, then to
// device space through the rendition's transform. The clipping is set on a new rendition, so the
// given one is unchanged for whatever is drawn after this segment.
void ZImUtility::set_clip_rectangle(const zic_rendition_s* r, const ZIC_Segment_Info_s* info) {
  if (s_bInClipRectangle) {
    ZIC_Draw_Segment(r, info);
    return;
  }
  const long key = ZIC_Show_Segment_Key(info);
  float left = 0, bottom = 0, right = 0, top = 0;
  // A rectangle that is not all numbers clips nothing.
  if (!finiteOption(key, "left", left) || !finiteOption(key, "bottom", bottom) ||
      !finiteOption(key, "right", right) || !finiteOption(key, "top", top)) {
    ZIC_Draw_Segment(r, info);
    return;
  }
  zic_rendition_s* nr = ZIC_New_Rendition(r);
  // The corners are world units: taken back through the drawing position's modelling matrix
  // before its object-to-device transform.
  float transform[16], modelling[16], inverse[16];
  ZIC_Show_Transform_Matrix(nr, transform);
  int depth = 0;
  // The first call, without an array, yields the number of keys; the second fills the path. With a
  // depth of 0 the path consists of the segment's own key.
  ZIC_Show_Segment_Path(nr, &depth, nullptr);
  std::vector<ZC_KEY> path(static_cast<size_t>(std::max(depth, 1)), key);
  if (depth > 0) ZIC_Show_Segment_Path(nr, &depth, path.data());
  ZC_PShow_Net_Modelling_Matrix(static_cast<int>(path.size()), path.data(), modelling);
  const float corners[6] = {left, bottom, 0, right, top, 0};
  float object[6], device[6];
  // A modelling matrix without an inverse leaves the corners as they are, taken directly as object
  // coordinates.
  if (ZIC_Compute_Matrix_Inverse(modelling, inverse))
    ZIC_Compute_Transformed_Points(2, corners, inverse, object);
  else
    std::copy(corners, corners + 6, object);
  ZIC_Compute_Transformed_Points(2, object, transform, device);
  // The transform may mirror or turn the rectangle, so the smaller and larger device values are
  // sorted out again here for each axis.
  ZIC_Set_Clipping(nr, toPixel(std::min(device[0], device[3])), toPixel(std::max(device[0], device[3])),
                   toPixel(std::min(device[1], device[4])), toPixel(std::max(device[1], device[4])));
  s_bInClipRectangle = true;
  ZIC_Draw_Segment(nr, info);
  s_bInClipRectangle = false;
  ZIC_Free_Rendition(nr);
}

// The empty body is the whole effect: where this callback is set, nothing draws the 3d geometry.
void ZImUtility::suppress_3d_geometry(const zic_rendition_s*, const ZIC_Geometry_s*) {}

void ZImUtility::draw_annotation_lines(const zic_rendition_s* r, const ZIC_Geometry_s* g) {
  if (ZIC_Show_Visibility(r) & 0x2000) ZIC_Draw_3D_Polyline(r, g);
}

// Draws one triangle at a depth 24 short of the current largest z, so that other geometry lies in
// front of it. Three points are read from the array and moved in a copy; colors, planes and
// parameters are passed on unchanged.
void ZImUtility::draw_segment_in_background(const zic_rendition_s* r, const zic_dc_point* points,
                                            const zic_rgba* colors, const zic_plane* planes,
                                            const float* params, int width, int flags) {
  if (!points) return;
  const float back = static_cast<float>(ZIC_Show_Current_Z_Max(r) - 24);
  zic_rendition_s* nr = ZIC_New_Rendition(r);
  ZIC_Set_Face_Displacement(nr, 0);
  zic_dc_point moved[3] = {points[0], points[1], points[2]};
  for (zic_dc_point& p : moved) p.z = back;
  ZIC_Draw_DC_Reshaded_Triangle(nr, moved, colors, planes, params, width, flags);
  ZIC_Free_Rendition(nr);
}

// Pattern 17 draws nothing, and any other nonzero pattern gets the ordinary window. Pattern 0 gets
// the gradient if the rendition's user index leads to a view, otherwise the ordinary window too.
void ZImUtility::draw_gradiated_window_background(const zic_rendition_s* r, const zic_int_rectangle* extent) {
  if (!extent) return;
  const int pattern = ZIC_Show_Window_Pattern(r);
  if (pattern == 17) return;
  if (pattern != 0) {
    ZIC_Draw_Window(r, extent);
    return;
  }
  // The driver names its view by a handle; a scene may carry any number there.
  long handle = 0;
  ZBaseView* view =
      ZIC_Show_User_Index(r, ZBaseView::ViewIndexTag, &handle) ? ZBaseView::FromHandle(handle) : nullptr;
  if (!view) {
    ZIC_Draw_Window(r, extent);
    return;
  }
  ZPoint top, bottom;
  int percentage = 0;
  // The view is asked for its colors between these two calls; both are needed, so an early return
  // must not be put between them.
  ZIC_Unsafe_Threading(r, true);
  view->GetWindowColor(top, bottom, percentage);
  ZIC_Unsafe_Threading(r, false);

  const float L = static_cast<float>(extent->left), R = static_cast<float>(extent->right);
  const float B = static_cast<float>(extent->bottom), T = static_cast<float>(extent->top);
  const float H = T - B;
  // The height where the gradient ends and the plain bottom color begins. For bottom 0, top 100
  // and 50 percent it is 0 + 100 - 50 - 1 = 49; at 100 percent it is -1, the lower edge itself,
  // and the plain part has no height.
  const float split = B + H - H * static_cast<float>(percentage) / 100.0f - 1.0f;

  zic_rendition_s* nr = ZIC_New_Rendition(r);
  ZIC_Set_Face_Displacement(nr, 0);
  const zic_rgba A = ZIC_Pack_RGBAS32(channel(top.x), channel(top.y), channel(top.z), 255);
  const zic_rgba C = ZIC_Pack_RGBAS32(channel(bottom.x), channel(bottom.y), channel(bottom.z), 255);
  // The corners lie one pixel outside the extent on each side, so the border pixels are covered
  // too. Two triangles blend from the bottom color at the split to the top color, and two fill the
  // rest evenly.
  const zic_dc_point sl{L - 1, split, 0}, sr{R + 1, split, 0};
  const zic_dc_point tl{L - 1, T + 1, 0}, tr{R + 1, T + 1, 0};
  const zic_dc_point bl{L - 1, B - 1, 0}, br{R + 1, B - 1, 0};
  const zic_dc_point t1[3] = {sl, sr, tl}, t2[3] = {sr, tl, tr}, t3[3] = {sl, sr, bl}, t4[3] = {sr, bl, br};
  const zic_rgba c1[3] = {C, C, A}, c2[3] = {C, A, A}, c3[3] = {C, C, C};
  ZIC_Draw_DC_Gouraud_Triangle(nr, t1, c1);
  ZIC_Draw_DC_Gouraud_Triangle(nr, t2, c2);
  ZIC_Draw_DC_Gouraud_Triangle(nr, t3, c3);
  ZIC_Draw_DC_Gouraud_Triangle(nr, t4, c3);
  ZIC_Free_Rendition(nr);
}

void ZImUtility::draw_device_independent_line_weights(const zic_rendition_s* r, int count,
                                                      const zic_dc_point* points) {
  zic_rendition_s* nr = ZIC_New_Rendition(r);
  // The weight is computed from the given rendition and set on the copy, so repeated drawing does
  // not scale it twice.
  ZIC_Set_Line_Weight(nr, scaledWeight(r));
  ZIC_Draw_DC_Polyline(nr, count, points);
  ZIC_Free_Rendition(nr);
}

void ZImUtility::drawTextInfront(const zic_rendition_s* r, const ZIC_Text_Info_s* info) {
  if (!info) return;
  float x = 0, y = 0, z = 0;
  ZIC_Show_Text_Position(info, &x, &y, &z);
  // The position is the text's own copy, kept for this drawing.
  ZIC_Set_Text_Position(const_cast<ZIC_Text_Info_s*>(info), x, y, frontDepth(r));
  ZIC_Draw_Text(r, info);
}

void ZImUtility::draw_dc_polyline_infront(const zic_rendition_s* r, int count, const zic_dc_point* given) {
  // The upper limit of 16777216 points is checked before the vector is allocated from count.
  if (!given || count <= 0 || count > (1 << 24)) return;
  // The graphics system's points are its own: the moved copy is drawn.
  std::vector<zic_dc_point> points(given, given + count);
  const float front = frontDepth(r);
  for (int i = 0; i < count; ++i) points[i].z = front;
  zic_rendition_s* nr = ZIC_New_Rendition(r);
  ZIC_Set_Face_Displacement(nr, 0);
  ZIC_Set_Line_Weight(nr, scaledWeight(r));
  ZIC_Draw_DC_Polyline(nr, count, points.data());
  ZIC_Free_Rendition(nr);
}

// Draws nothing: the polyline is turned into world coordinates and added to the include segment
// cachedHiddenLines, so each call adds one more polyline there.
void ZImUtility::visible_hlr_polyline(const zic_rendition_s* r, int count, const zic_dc_point* given) {
  if (!given || count <= 0 || count > (1 << 24)) return;
  std::vector<zic_dc_point> points(given, given + count);
  std::vector<float> world(static_cast<size_t>(count) * 3, 0.0f);
  const int height = ZIC_Show_Device_Pixels_Y(r);
  const char* base = ZDB::GetInstanceBase() ? ZDB::GetInstanceBase() : "";
  for (int i = 0; i < count; ++i) {
    points[i].z = 0;
    // Flips y, since the points and the "local pixels" system count it from opposite ends: with a
    // height of 600, y 100 becomes 500.
    points[i].y = static_cast<float>(height) - points[i].y;
    char path[4200];
    // Each point is converted inside a short-lived segment below the instance's image driver. The
    // unique number keeps its name from meeting an existing segment, and it is deleted again right
    // after use.
    std::snprintf(path, sizeof path, "/driver/image/%s+%d", base, ZDB::GetUniqueID());
    ZC_Open_Segment(path);
    const float in[3] = {points[i].x, points[i].y, points[i].z};
    ZC_Compute_Coordinates(".", "local pixels", in, "world", &world[static_cast<size_t>(i) * 3]);
    ZC_Close_Segment();
    ZC_Delete_Segment(path);
  }
  ZC_Open_Segment("/include library/cachedHiddenLines");
  ZC_Insert_Polyline(count, world.data());
  ZC_Close_Segment();
}
