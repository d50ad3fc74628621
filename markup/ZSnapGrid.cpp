/*
 * Draws a quadrilateral grid in a view's scene and moves points onto its nearest grid
 * intersection. Create makes one segment under the scene key and stores the segment and geometry
 * keys, and until both exist the snapping calls leave early. Snapping reads the grid back from the
 * scene in world coordinates, follows a ray from the camera eye through the point to the grid
 * plane, and then rounds in the grid's own axes. The grid's position and on-top state are kept in
 * the scene, not in members.
 */
#include "markup/ZSnapGrid.h"

#include <cmath>
#include <cstring>

#include "core/ZBaseView.h"
#include "foundation/detail/ZOpenSegment.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

float dot(const ZPoint& a, const ZPoint& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(const ZPoint& a) { return std::sqrt(dot(a, a)); }
ZPoint scaled(const ZPoint& a, float s) { return ZPoint(a.x * s, a.y * s, a.z * s); }
ZPoint cross(const ZPoint& a, const ZPoint& b) {
  return ZPoint(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// Halves round up: with a step of 1, 2.5 gives 3 and -2.5 gives -2. The step must not be zero,
// which snap_to_grid rules out before calling.
float roundToStep(float x, float step) { return std::floor(x / step + 0.5f) * step; }

}  // namespace

ZSnapGrid::ZSnapGrid(ZBaseView* view) : m_pView(view), m_GridSegment(-1), m_GridGeometry(-1) {}

ZSnapGrid::~ZSnapGrid() {
  // A copy may have deleted the shared segment already.
  if (m_GridSegment != -1 && ZUtility::IsSegmentKey(m_GridSegment)) ZC_Delete_By_Key(m_GridSegment);
}

bool ZSnapGrid::Create(ZPoint origin, ZPoint reference1, ZPoint reference2, int count1, int count2) {
  {
    zv_detail::ZOpenKey scene(m_pView->GetSceneKey());
    m_GridSegment = ZC_Open_Segment("grid geometry");
    ZC_Close_Segment();
  }
  zv_detail::ZOpenKey grid(m_GridSegment);
  insert_grid_geometry(origin, reference1, reference2, count1, count2);
  set_default_grid_attributes();
  return true;
}

bool ZSnapGrid::insert_grid_geometry(ZPoint origin, ZPoint reference1, ZPoint reference2, int count1,
                                     int count2) {
  // Clearing the old geometry first means a second call replaces the grid, and m_GridGeometry then
  // names the new one.
  ZC_Flush_Contents(".", "geometry");
  m_GridGeometry = ZC_Insert_Grid("quadrilateral", &origin.x, &reference1.x, &reference2.x, count1, count2);
  return true;
}

bool ZSnapGrid::set_default_grid_attributes() {
  ZC_Set_Visibility("faces = off, edges = on, lines = off, markers = off");
  ZC_Set_Color("edges = white");
  return true;
}

void ZSnapGrid::SetOnTop(bool onTop) {
  if (m_GridSegment == -1) return;
  zv_detail::ZOpenKey grid(m_GridSegment);
  // A depth range of (0, 0) puts the grid in front of the rest of the scene. Turning it off checks
  // that the option is set first, so doing so twice changes nothing.
  if (onTop)
    ZC_Set_Rendering_Options("depth range = (0, 0)");
  else if (ZC_Show_Existence("rendering options=(depth range)"))
    ZC_UnSet_One_Rendering_Option("depth range");
}

bool ZSnapGrid::GetOnTop() {
  if (m_GridSegment == -1) return false;
  zv_detail::ZOpenKey grid(m_GridSegment);
  return ZC_Show_Existence("rendering options=(depth range)") != 0;
}

// Reads the stored points and applies the segment's net modelling matrix, so the results are in
// world space even if the grid has been moved. The line counts are read but not returned, so
// snapping is not limited to the drawn extent.
bool ZSnapGrid::get_grid_parameters(ZPlane& plane, ZPoint& origin, ZPoint& reference1, ZPoint& reference2) {
  char type[64] = "";
  int count1 = 0, count2 = 0;
  ZC_Show_Grid(m_GridGeometry, type, &origin.x, &reference1.x, &reference2.x, &count1, &count2);
  float matrix[16];
  const ZC_KEY path[2] = {m_GridSegment, -1};
  ZC_PShow_Net_Modelling_Matrix(1, path, matrix);
  ZPoint points[3] = {origin, reference1, reference2};
  ZC_Compute_Transformed_Points(3, &points[0].x, matrix, &points[0].x);
  origin = points[0];
  reference1 = points[1];
  reference2 = points[2];
  float p[4];
  ZC_Compute_Polygon_Plane(3, &points[0].x, "right", p);
  plane = ZPlane(p[0], p[1], p[2], p[3]);
  return true;
}

bool ZSnapGrid::GetSnappedWorldPos(ZPoint& point) {
  if (m_GridSegment == -1 || m_GridGeometry == -1) return false;
  ZPlane plane(0, 1, 0, 0);
  ZPoint origin, reference1, reference2;
  get_grid_parameters(plane, origin, reference1, reference2);

  ZPoint eye;
  {
    zv_detail::ZOpenKey scene(m_pView->GetSceneKey());
    char projection[128] = "";
    const ZC_KEY path[2] = {m_pView->GetSceneKey(), -1};
    ZC_PShow_Net_Camera_Projection(1, path, projection);
    // Only a projection name starting with 'p' uses the real camera position. For the others the
    // ray must run parallel to the view direction, so the eye depends on the point.
    if (projection[0] != 'p') {
      // Orthographic: the eye sits on the view plane straight behind the point.
      ZC_Compute_Coordinates(".", "world", &point.x, "viewpoint", &eye.x);
      eye.z = 0;
      ZC_Compute_Coordinates(".", "viewpoint", &eye.x, "world", &eye.x);
    } else {
      ZC_PShow_Net_Camera_Position(1, path, &eye.x);
    }
  }

  const ZPoint n(plane.a(), plane.b(), plane.c());
  const float d = plane.d();
  ZPoint dir = point - eye;
  const float dirLength = length(dir);
  if (dirLength > 0) dir = scaled(dir, 1 / dirLength);
  const float denominator = dot(n, dir);
  const float numerator = dot(n, eye) + d;
  bool hit = false;
  // Solving n.(eye + t * dir) + d = 0 gives t = -numerator / denominator. For the plane y = 0, eye
  // (0, 10, 0) and dir (0.6, -0.8, 0), t is 12.5 and the hit is (7.5, 0, 0). A zero denominator
  // means a ray parallel to the plane, or a point equal to the eye; a zero numerator means the eye
  // is on the plane.
  if (denominator != 0 && numerator != 0) {
    const ZPoint at = eye + scaled(dir, -numerator / denominator);
    ZPoint viewpoint;
    zv_detail::ZOpenKey scene(m_pView->GetSceneKey());
    ZC_Compute_Coordinates(".", "world", &at.x, "viewpoint", &viewpoint.x);
    // t may be negative, so a crossing behind the camera is possible and is turned down here.
    if (viewpoint.z >= 0) {
      point = at;
      hit = true;
    }
  }
  if (!hit) {
    const float nLength = length(n);
    if (nLength > 0) {
      const ZPoint unit = scaled(n, 1 / nLength);
      // Without a usable hit, the point drops along the unit normal onto the plane instead.
      point = point - scaled(n, dot(unit, point) + d);
    }
  }
  snap_to_grid(point, origin, reference1, reference2);
  return true;
}

// The point is converted back even when snapping returns false, so the caller gets viewpoint
// coordinates either way.
bool ZSnapGrid::GetSnappedViewpointPos(ZPoint& point) {
  {
    zv_detail::ZOpenKey scene(m_pView->GetSceneKey());
    ZC_Compute_Coordinates(".", "viewpoint", &point.x, "world", &point.x);
  }
  const bool result = GetSnappedWorldPos(point);
  zv_detail::ZOpenKey scene(m_pView->GetSceneKey());
  ZC_Compute_Coordinates(".", "world", &point.x, "viewpoint", &point.x);
  return result;
}

bool ZSnapGrid::snap_to_grid(ZPoint& point, const ZPoint& origin, const ZPoint& reference1, ZPoint reference2) {
  ZPoint u = reference1 - origin, v = reference2 - origin;
  const float lu = length(u), lv = length(v);
  if (lu == 0 || lv == 0) {
    // A zero-length direction spans nothing: snap along the other one only, if there is one.
    const ZPoint& along = lu == 0 ? v : u;
    const float step = lu == 0 ? lv : lu;
    // All three grid points coincide, so there is no direction to snap along and the point stays
    // as it is.
    if (step == 0) return true;
    const ZPoint unit = scaled(along, 1 / step);
    const float x = dot(point - origin, unit);
    point = point + scaled(unit, roundToStep(x, step) - x);
    return true;
  }
  u = scaled(u, 1 / lu);
  v = scaled(v, 1 / lv);
  const ZPoint w = cross(u, v);
  const float frame[16] = {u.x, u.y, u.z, 0, v.x, v.y, v.z, 0, w.x, w.y, w.z, 0, origin.x, origin.y, origin.z, 1};
  float toGrid[16];
  // For perpendicular unit axes the determinant is 1, so the adjoint equals the inverse and maps
  // world points to distances along u and v from the origin.
  ZC_Compute_Matrix_Adjoint(frame, toGrid);
  ZPoint local;
  ZC_Compute_Transformed_Points(1, &point.x, toGrid, &local.x);
  // The distance from the origin to each reference point is one step: with lu = 2, a local x of
  // 5.1 becomes 6. Leaving out local z puts the result in the grid plane.
  point = origin + scaled(u, roundToStep(local.x, lu)) + scaled(v, roundToStep(local.y, lv));
  return true;
}
