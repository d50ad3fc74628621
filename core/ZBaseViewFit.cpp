// Fitting the camera to the scene, a segment or one item, and drawing an item's bounding volume for
// inspection.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZSelectionSet.h"
#include "core/detail/ZBoxFit.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "foundation/detail/ZCNumber.h"
#include "foundation/detail/ZOpenSegment.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

using OpenKey = zv_detail::ZOpenKey;

ZPoint normalized(const ZPoint& p) {
  const float l = static_cast<float>(zv_detail::Distance(p, ZPoint(0, 0, 0)));
  return l > 0 ? p / l : p;
}

// The key's type, or "" for a key that names nothing (asked quietly first: keys come from hosts).
std::string typeOf(long key) {
  char text[64] = "";
  ZC_Show_Key_Status(key, text);
  if (std::strcmp(text, "invalid") == 0) return "";
  ZC_Show_Key_Type(key, text);
  return text;
}

bool framable(const std::string& type) {
  return type == "segment" || type == "reference" || type == "shell" || type == "mesh";
}

// The key's bounding information into text; a reference without its own is looked through to its
// geometry (once, or while the text stays empty with walk), which must be of a framable type and,
// with walk, the reference's only item. False when the walk must end without a result.
bool boundingInfo(long& key, char (&text)[4096], bool walk) {
  text[0] = '\0';
  ZC_Show_Bounding_Info_By_Key(key, text);
  text[sizeof text - 1] = '\0';
  for (int depth = 0; text[0] == '\0' && typeOf(key) == "reference" && depth < (walk ? 64 : 1); ++depth) {
    if (walk) {
      int count = 0;
      ZC_Show_Reference_Keys_Count(key, &count);
      if (count != 1) return false;
    }
    const long target = ZC_Show_Reference_Geometry(key);
    if (!framable(typeOf(target))) return false;
    key = target;
    ZC_Show_Bounding_Info_By_Key(key, text);
    text[sizeof text - 1] = '\0';
  }
  return true;
}

long ownerOf(long key) {
  ZC_KEY owner = -1;
  if (!typeOf(key).empty()) ZC_Show_Owner_Original_Key(key, &owner);
  return owner;
}

std::string pathOf(long key) {
  char path[4096] = "";
  ZC_Show_Segment(key, path);
  path[sizeof path - 1] = '\0';
  return path;
}

// Sets the open scene's camera to see the box from the old camera's side, field the box's diagonal
// (at least `least`); false, with the cause reported, when a float cannot hold that camera.
bool aimAt(const ZPoint& min, const ZPoint& max, const ZCamera& old, double least, const char* what,
           const char* routine) {
  zv_detail::ZBoxView fit;
  std::string why;
  if (!zv_detail::ViewOfBox(min, max, old.position, old.target, least, what, fit, why)) {
    zv_detail::ReportUnfittable(why, routine);
    return false;
  }
  ZC_Set_Camera(&fit.position.x, &fit.centre.x, &old.up_vector.x, fit.size, fit.size, old.projection);
  return true;
}

// An item's box converted from its own coordinates to the world along the path from start up to
// the view; left as it is when there is no path.
void worldBox(ZBaseView* view, long start, ZPoint& min, ZPoint& max) {
  std::vector<long> path(4096);
  const int count = ZUtility::CalculateKeyPath(start, view, path.data(), static_cast<int>(path.size()));
  if (count <= 0) return;
  ZPoint a = min, b = max;
  if (!ZC_Compute_Coordinates_By_Path(count, path.data(), "object", &min.x, "world", &a.x)) return;
  ZC_Compute_Coordinates_By_Path(count, path.data(), "object", &max.x, "world", &b.x);
  min = a;
  max = b;
}

}  // namespace

void ZBaseView::ZoomToExtents() {
  PrepareForCameraChange();
  if (m_bSmoothTransition) {
    ZCamera before, after;
    GetCamera(&before);
    FitWorld(nullptr);
    GetCamera(&after);
    OpenKey scene(m_SceneKey);
    ZUtility::SmoothTransition(before, after, this);
  } else {
    FitWorld(nullptr);
    Update();
  }
  CameraPositionChanged(true, m_bSmoothTransition);
}

void ZBaseView::FitWorldExact(ZPoint* centreOut) {
  FitWorld(nullptr);
  OpenKey scene(m_SceneKey);
  // The window's aspect; a window without two pixels either way has none.
  const ZPoint corner(1, -1, 0);
  ZPoint pixels;
  if (!ZC_Compute_Coordinates(".", "local window", &corner.x, "local pixels", &pixels.x)) return;
  if (!(pixels.x > 0) || !(pixels.y > 0) || !std::isfinite(pixels.x) || !std::isfinite(pixels.y)) return;
  const float aspect = pixels.y / pixels.x;

  float left = 0, right = 0, bottom = 0, top = 0;
  ZC_Compute_Screen_Extent_By_Key(m_SceneKey, "", &left, &right, &bottom, &top);
  const ZPoint middle((left + right) / 2, (bottom + top) / 2, 0);
  ZPoint centre;
  ZC_Compute_Coordinates(".", "local window", &middle.x, "viewpoint", &centre.x);
  centre.z = 0;

  ZPoint position, eye;
  ZC_KEY key = m_SceneKey;
  ZC_PShow_Net_Camera_Position(1, &key, &position.x);
  ZC_Compute_Coordinates(".", "world", &position.x, "viewpoint", &eye.x);
  ZC_Dolly_Camera(-(eye.x - centre.x), -(eye.y - centre.y), 0);

  const ZPoint a(left, top, 0), b(right, bottom, 0);
  ZPoint va, vb;
  ZC_Compute_Coordinates(".", "local window", &a.x, "viewpoint", &va.x);
  ZC_Compute_Coordinates(".", "local window", &b.x, "viewpoint", &vb.x);
  float w = std::fabs(va.x - vb.x), h = std::fabs(va.y - vb.y);
  if (w < m_ZoomLimit) w = m_ZoomLimit;
  if (h < m_ZoomLimit) h = m_ZoomLimit;
  const float extent = h / w;
  if (aspect > extent)
    ZC_Set_Camera_Field(w, w * aspect);
  else
    ZC_Set_Camera_Field(h / aspect, h);
  if (centreOut) *centreOut = centre;
}

void ZBaseView::FitSegment(long key) {
  if (typeOf(key) != "segment") return;
  ZPoint min(-1, -1, -1), max(1, 1, 1);
  {
    OpenKey segment(key);
    ZPoint lo, hi;
    if (ZC_Compute_Circumcuboid(".", &lo.x, &hi.x)) {
      ZC_Compute_Coordinates(".", "object", &lo.x, "world", &min.x);
      ZC_Compute_Coordinates(".", "object", &hi.x, "world", &max.x);
    }
  }
  ZUtility::Order(&min, &max);
  // Away from the world origin on each side; in double, since a tenth more may pass a float.
  const double wider = 1.1f, narrower = 0.9f;
  const double x0 = min.x * (min.x < 0 ? wider : narrower), y0 = min.y * (min.y < 0 ? wider : narrower);
  const double x1 = max.x * (max.x >= 0 ? wider : narrower), y1 = max.y * (max.y >= 0 ? wider : narrower);
  if (x0 == x1 || y0 == y1) return;
  if (!zv_detail::FitsFloat(x0) || !zv_detail::FitsFloat(x1) || !zv_detail::FitsFloat(y0) ||
      !zv_detail::FitsFloat(y1)) {
    zv_detail::ReportUnfittable(
        Z_FORMAT_TEXT("the segment's box, a tenth wider, reaches past what a float holds (%g)",
                      double(FLT_MAX))
            .text(),
        "ZBaseView::FitSegment");
    return;
  }
  OpenKey scene(m_SceneKey);
  ZC_Set_Camera_By_Volume("p", static_cast<float>(x0), static_cast<float>(x1), static_cast<float>(y0),
                          static_cast<float>(y1));
}

void ZBaseView::FitItemByPath(long key, int count, long* path) {
  PrepareForCameraChange();
  if (key == -1 || !framable(typeOf(key))) return;
  long item = key;
  char text[4096];
  if (!boundingInfo(item, text, false) || text[0] == '\0') return;
  const std::string info = text;
  ZPoint min, max;
  if (info.find("sphere") != std::string::npos) {
    ZPoint centre;
    float radius = 0;
    ZC_Show_Bounding_Sphere_By_Key(item, &centre.x, &radius);
    min = centre - ZPoint(radius, radius, radius);
    max = centre + ZPoint(radius, radius, radius);
  } else if (info.find("cuboid") != std::string::npos) {
    ZC_Show_Bounding_Cuboid_By_Key(item, &min.x, &max.x);
  }
  // Along the caller's path, or from the item alone when there is none.
  ZC_KEY own = key;
  const int n = count > 0 && path ? count : 1;
  const ZC_KEY* keys = count > 0 && path ? path : &own;
  ZPoint worldMin = min, worldMax = max;
  if (ZC_Compute_Coordinates_By_Path(n, keys, "object", &min.x, "world", &worldMin.x))
    ZC_Compute_Coordinates_By_Path(n, keys, "object", &max.x, "world", &worldMax.x);
  else
    worldMax = max;

  {
    OpenKey scene(m_SceneKey);
    ZCamera old;
    GetCamera(&old);
    if (!aimAt(worldMin, worldMax, old, 0.001f, "item", "ZBaseView::FitItemByPath")) return;
    if (m_bSmoothTransition) easeCameraFrom(old);
  }
  CameraPositionChanged(true, m_bSmoothTransition);
}

void ZBaseView::VisualizeBounding(bool on, long key, int count, long* path) {
  if (m_OverwriteKey == -1) return;
  {
    OpenKey overwrite(m_OverwriteKey);
    ZC_Open_Segment("bounding");
    ZC_Flush_Contents(".", "everything");
    ZC_Close_Segment();
  }
  if (!on || key == -1) {
    Update();
    return;
  }
  if (!framable(typeOf(key))) return;
  long item = key;
  char text[4096];
  if (!boundingInfo(item, text, true)) return;
  if (text[0] == '\0') {
    Update();
    return;
  }
  const std::string info = text;

  float matrix[16];
  ZC_KEY own = key;
  if (count > 0 && path)
    ZC_PShow_Net_Modelling_Matrix(count, path, matrix);
  else
    ZC_PShow_Net_Modelling_Matrix(1, &own, matrix);
  float density = 0;
  const size_t at = info.find("density");
  if (at != std::string::npos && info.size() >= at + 8)
    density = static_cast<float>(zv_detail::c_atof(info.c_str() + at + 8));
  if (!std::isfinite(density)) density = 0;

  OpenKey overwrite(m_OverwriteKey);
  ZC_Open_Segment("bounding");
  if (info.find("sphere") != std::string::npos) {
    ZPoint centre;
    float radius = 0;
    ZC_Show_Bounding_Sphere_By_Key(item, &centre.x, &radius);
    ZC_Set_Modelling_Matrix(matrix);
    ZC_Set_Visibility("off, faces=on");
    ZC_Set_Color("transmission=grey");
    ZC_Set_Selectability("off");
    ZC_Set_Color_By_Value("faces", "HSV", density * 240, 0.5f, 0.5f);
    ZC_Set_Rendering_Options("general displacement=-16");
    ZC_Set_Heuristics("culling = (no hard extent, no maximum extent)");
    ZC_Insert_Sphere(&centre.x, radius, nullptr, nullptr);
  } else if (info.find("cuboid") != std::string::npos) {
    ZPoint mn, mx;
    ZC_Show_Bounding_Cuboid_By_Key(item, &mn.x, &mx.x);
    const float points[] = {mn.x, mn.y, mn.z, mn.x, mn.y, mx.z, mx.x, mn.y, mx.z, mx.x, mn.y, mn.z,
                            mn.x, mx.y, mn.z, mn.x, mx.y, mx.z, mx.x, mx.y, mx.z, mx.x, mx.y, mn.z};
    const int faces[] = {4, 0, 1, 2, 3, 4, 1, 5, 6, 2, 4, 2, 6, 7, 3, 4, 3, 7, 4, 0, 4, 0, 4, 5, 1, 4, 7, 6, 5, 4};
    ZC_Set_Modelling_Matrix(matrix);
    ZC_Set_Edge_Weight(1);
    ZC_Set_Visibility("off, faces=on, edges=on");
    ZC_Set_Color("faces=transmission=grey, vertices=edges=transmission=black");
    ZC_Set_Selectability("off");
    ZC_Set_Color_By_Value("faces,edges,vertices", "HSV", density * 240, 0.5f, 0.5f);
    ZC_Set_Rendering_Options("general displacement=-16");
    ZC_Set_Heuristics("culling = (no hard extent, no maximum extent)");
    ZC_Insert_Shell(8, points, 30, faces);
    ZC_Open_Segment("");
    ZC_Set_Visibility("off,vertices");
    ZC_Set_Marker_Symbol("(*)");
    ZC_Set_Variable_Marker_Size("3 pixels");
    ZC_Insert_Shell(8, points, 30, faces);
    ZC_Set_Rendering_Options("depth range=(0.0,0.05)");
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  Update();
}

// Images are drawn in pixels at their anchor, which the camera only places: an image read as a model
// is fitted by a scale on this view's include of the model, so that the model keeps the image as read.
void ZBaseView::fitImage(int width, int height) {
  if (m_FittedImageKey == -1) return;
  const long includer = GetShadowMapSegmentKey();
  if (includer == -1) return;
  if (typeOf(m_FittedImageKey) != "image") {
    // The image went with its model: the next one is shown as it comes.
    m_FittedImageKey = -1;
    OpenKey open(includer);
    if (ZC_Show_Existence("rendering options = image scale")) ZC_UnSet_One_Rendering_Option("image scale");
    return;
  }
  int w = 0, h = 0;
  ZC_Show_Image_Size(m_FittedImageKey, nullptr, nullptr, nullptr, nullptr, &w, &h);
  if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
  const double scale = std::min(static_cast<double>(width) / w, static_cast<double>(height) / h);
  OpenKey open(includer);
  ZC_Set_Rendering_Options(Z_FORMAT_TEXT("image scale = %.6g", scale).text());
}

void ZBaseView::RemoveTransforms() {
  OpenKey scene(m_SceneKey);
  if (ZC_Show_Existence("modelling matrix") > 0) ZC_UnSet_Modelling_Matrix();
}

// ---- fitting and focusing on the selection ----

void ZBaseView::FitSelection(long key, bool useShellNormal) {
  PrepareForCameraChange();
  std::vector<long> items;
  if (key == -1) {
    if (!m_pSelection || m_pSelection->GetSize() == 0) return;
    for (int i = 0; i < m_pSelection->GetSize(); ++i) items.push_back(m_pSelection->GetAt(i));
  } else {
    items.push_back(key);
  }
  ZPoint normal(0, 0, 0), totalMin, totalMax;
  bool any = false;
  for (long item : items) {
    const std::string type = typeOf(item);
    if (type.empty()) continue;
    ZPoint min, max;
    long start = item;
    bool boxed = false;
    if (type == "segment") {
      boxed = ZC_Filter_Circumcuboid_By_Key(item, "", &min.x, &max.x);
    } else {
      if (type == "shell" && useShellNormal) ZUtility::ComputeShellNormal(item, normal);
      start = ownerOf(item);
      if (start == -1) continue;
      // The geometry alone, in a segment of its own for a moment.
      const std::string home = pathOf(start);
      long temporary = -1;
      {
        OpenKey owner(start);
        temporary = ZC_Open_Segment("");
        ZC_Move_By_Key(item, ".");
        boxed = ZC_Filter_Circumcuboid_By_Key(temporary, "", &min.x, &max.x);
        ZC_Close_Segment();
        ZC_Move_By_Key(item, home.c_str());
      }
      ZC_Delete_By_Key(temporary);
    }
    if (!boxed) continue;
    worldBox(this, start, min, max);
    if (!any) {
      totalMin = min;
      totalMax = max;
      any = true;
      continue;
    }
    totalMin = ZPoint(std::fmin(totalMin.x, min.x), std::fmin(totalMin.y, min.y), std::fmin(totalMin.z, min.z));
    totalMax = ZPoint(std::fmax(totalMax.x, max.x), std::fmax(totalMax.y, max.y), std::fmax(totalMax.z, max.z));
  }
  if (!any) return;
  const ZPoint lo(std::fmin(totalMin.x, totalMax.x), std::fmin(totalMin.y, totalMax.y),
                  std::fmin(totalMin.z, totalMax.z));
  const ZPoint hi(std::fmax(totalMin.x, totalMax.x), std::fmax(totalMin.y, totalMax.y),
                  std::fmax(totalMin.z, totalMax.z));
  {
    OpenKey scene(m_SceneKey);
    ZCamera old;
    GetCamera(&old);
    if (!aimAt(lo, hi, old, 0, "selection", "ZBaseView::FitSelection")) return;
    ZCamera fitted;
    GetCamera(&fitted);
    if (normal.x != 0 || normal.y != 0 || normal.z != 0) {
      const float distance = static_cast<float>(zv_detail::Distance(fitted.position, fitted.target));
      const ZPoint onNormal = fitted.target + normalized(normal) * distance;
      // The up vector turns as the line of sight turned, from the old view to the new one; both
      // change at once, since the old up may lie along the new line of sight.
      float rotation[16];
      ZUtility::ComputeVectorToVectorRotationMatrix(rotation, old.position - old.target, onNormal - fitted.target);
      ZPoint up;
      ZC_Compute_Transformed_Points(1, &old.up_vector.x, rotation, &up.x);
      ZC_Set_Camera(&onNormal.x, &fitted.target.x, &up.x, fitted.field_width, fitted.field_height, fitted.projection);
    }
    if (m_bSmoothTransition) easeCameraFrom(old);
  }
  CameraPositionChanged(true, m_bSmoothTransition);
}

void ZBaseView::FocusOnSelection(bool on) {
  if (!on) {
    OpenKey view(m_ViewKey);
    ZC_Set_Driver_Options("depth of field = off");
    m_bFocusOnSelection = false;
    return;
  }
  if (!m_pSelection || m_pSelection->GetSize() == 0) return;
  ZPoint min, max;
  if (!m_pSelection->GetSelectionBounding(min, max)) return;
  const ZPoint centre = (min + max) * 0.5f;
  ZCamera camera;
  GetCamera(&camera);
  const double d = zv_detail::Distance(camera.position, centre), r = zv_detail::Distance(max, centre);
  {
    OpenKey view(m_ViewKey);
    ZC_Set_Driver_Options(
        Z_FORMAT_TEXT("depth of field = (on, strength = 0.5, near = %lf, far = %lf)", d - r, d + r).text());
  }
  m_bFocusOnSelection = true;
  Update();
}
