// Cutting planes and the two- and three-plane sections below the view's cutting-plane segment.
#include <cmath>
#include <string>
#include <vector>

#include "core/ZBaseView.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/ZUtilityGeomHandle.h"
#include "utility/ZUtility.h"
#include "utility/ZUtilityGeometryCreation.h"
#include "utility/detail/ZFindKeys.h"
#include "zelvar/zc.h"

using zv_detail::ZOpenKey;

namespace {

// Places cutting planes below the view's cutting-planes segment and groups them into sections and
// slices. Each plane is a named segment whose "cp" child holds a square in y = 0, so moving a
// plane means changing matrices, not geometry. Section planes are built first, then AdjustSection
// reads their net matrices, trims each square against its partners and inserts the combined cut in
// the section's coordinates. A slice instead relies on a cutting plane inserted with each square.
bool hiddenLineMode(ZBaseView* view) {
  const int mode = view->GetRenderMode();
  return mode == 4 || mode == 6 || mode == 20;
}

std::string pathOf(long key) {
  char path[4096] = "";
  ZC_Show_Segment(key, path);
  path[sizeof path - 1] = '\0';
  return path;
}

long ownerOf(long key) {
  ZC_KEY owner = -1;
  ZC_Show_Owner_By_Key(key, &owner);
  return owner;
}

ZPoint transformed(const ZPoint& p, const float* m) {
  ZPoint out;
  ZC_Compute_Transformed_Points(1, &p.x, m, &out.x);
  return out;
}

void netMatrix(long key, float* m) {
  ZOpenKey open(key);
  // With no keys passed, the matrix is that of the open segment, which is why the segment is
  // opened first.
  ZC_PShow_Net_Modelling_Matrix(0, nullptr, m);
}

// The plane y = 0 of a plane's "cp" segment in the coordinates that inverse leads to.
void localPlane(long cp, const float* inverse, float* out) {
  // Coefficients a, b, c, d of ax + by + cz + d = 0, here y = 0.
  const float plane[4] = {0, 1, 0, 0};
  float net[16], world[4];
  netMatrix(cp, net);
  // Two steps: from the "cp" segment to world coordinates, then from there into the caller's.
  ZC_Compute_Transformed_Plane(plane, net, world);
  ZC_Compute_Transformed_Plane(world, inverse, out);
}

// Re-trims plane i's polygon against the planes of its partners.
void trimPlane(long cp, const std::vector<long>& partners) {
  float net[16], inverse[16];
  netMatrix(cp, net);
  // Without an inverse the partners can't be brought into this plane's coordinates, so the polygon
  // stays as it is.
  if (!ZC_Compute_Matrix_Inverse(net, inverse)) return;
  long polygon = -1;
  {
    ZOpenKey open(cp);
    polygon = ZUtility::FindOneObject("polygon", true);
  }
  if (polygon == -1) return;
  int count = 0;
  ZC_Show_Polygon_Count(polygon, &count);
  if (count <= 0) return;
  std::vector<ZPoint> points(static_cast<size_t>(count));
  ZC_Show_Polygon(polygon, &count, &points[0].x);
  for (long partner : partners) {
    float plane[4];
    localPlane(partner, inverse, plane);
    // Each clip may add a corner.
    std::vector<ZPoint> clipped(points.size() + 1);
    bool whole = false;
    const int n = ZUtility::ClipPolygonAgainstPlane(static_cast<int>(points.size()), points.data(), plane,
                                                    clipped.data(), &whole);
    // A result of zero or less empties the list, which ends the clipping.
    clipped.resize(static_cast<size_t>(n > 0 ? n : 0));
    points.swap(clipped);
    if (points.empty()) break;
  }
  ZOpenKey open(cp);
  // The full square is hidden but kept, and the trimmed copy goes into "temp". Later calls can
  // thus clip from the whole square again, and a plane moved back regains its area.
  ZC_Set_Visibility("faces = off");
  ZC_Open_Segment("temp");
  ZC_Flush_Contents(".", "geometry");
  // Visibility is set only when "temp" has none of its own, so a setting made later survives the
  // next trim.
  if (!ZC_Show_Existence("visibility")) ZC_Set_Visibility("faces = on");
  // Fewer than three corners enclose no area, so "temp" is then left empty.
  if (points.size() >= 3) ZC_Insert_Polygon(static_cast<int>(points.size()), &points[0].x);
  ZC_Close_Segment();
}

// The plane segment's "cp" child, -1 when it has none.
long cpOf(long plane) {
  ZOpenKey open(plane);
  // The existence test comes first because creating the segment would add a missing "cp"; for an
  // existing one the call just yields its key.
  return ZUtility::SegmentExists("cp") ? ZC_Create_Segment("cp") : -1;
}

long createSectionPlane(ZBaseView* view, const char* name, const ZPoint& turn) {
  if (turn.x != 0 || turn.y != 0 || turn.z != 0) {
    ZOpenKey planes(view->GetCuttingPlanesKey());
    ZC_Open_Segment(name);
    // The turn goes on the outer segment before the plane is made. CreateCuttingPlane then inverts
    // a net matrix that includes it and still lands on the centre; turning afterwards would swing
    // the plane away.
    ZC_Rotate_Object(turn.x, turn.y, turn.z);
    ZC_Close_Segment();
  }
  // No cutting plane is inserted here, since AdjustSection supplies one combined cut for all
  // planes.
  return ZUtilityGeometryCreation::CreateCuttingPlane(view, name, false);
}

// Builds the planes of a section with a manipulator each at its offset (in half sizes of its box).
void createSection(ZBaseView* view, const char* section, int count) {
  static const char* const kNames[3] = {"plane1", "plane2", "plane3"};
  // Quarter turns about x and z take the normal of y = 0 onto the z and x axes, so the three
  // planes are mutually perpendicular.
  static const ZPoint kTurns[3] = {ZPoint(0, 0, 0), ZPoint(90, 0, 0), ZPoint(0, 0, 90)};
  // Manipulator offsets in halves of the plane's half size.
  static const ZPoint kTwo[2] = {ZPoint(0, 0, 1), ZPoint(0, 0, -1)};
  static const ZPoint kThree[3] = {ZPoint(-1, 0, 1), ZPoint(-1, 0, -1), ZPoint(1, 0, 1)};
  long last = -1;
  for (int i = 0; i < count; ++i) {
    const std::string name = std::string(section) + "/" + kNames[i];
    const long key = createSectionPlane(view, name.c_str(), kTurns[i]);
    ZPoint mn, mx, size, centre;
    ZUtility::CalculateBoundingInfo(key, mn, mx, size, centre);
    const ZPoint& k = count == 2 ? kTwo[i] : kThree[i];
    // With centre.x = 4, size.x = 10 and k.x = -1, the manipulator sits at x = 4 - 5 = -1.
    ZPoint at(centre.x + k.x * size.x / 2, centre.y, centre.z + k.z * size.z / 2);
    ZUtilityGeomHandle::SetupCuttingPlaneManipulator(key, view, &at, false);
    last = key;
  }
  long sectionKey = -1;
  {
    ZOpenKey planes(view->GetCuttingPlanesKey());
    sectionKey = ZC_Create_Segment(section);
  }
  ZUtilityGeomHandle::SetupManipulator(sectionKey, view, nullptr, false, false, false, false, true, true);
  // Has to follow the loop, because AdjustSection gives up if a plane is missing. Any plane's key
  // would serve, as it climbs to the owner.
  ZUtilityGeometryCreation::AdjustSection(view, last);
  ZUtilityGeometryCreation::AdjustCuttingPlaneRendering(view);
}

}  // namespace

long ZUtilityGeometryCreation::CreateCuttingPlane(ZBaseView* view, const char* name, bool insertPlane) {
  if (!view || view->GetCuttingPlanesKey() == -1) return -1;
  const bool hidden = insertPlane && hiddenLineMode(view);
  ZPoint mn, mx;
  if (view->GetModel()) {
    ZOpenKey model(view->GetModelKey());
    view->SmartFilterCircumcuboid(".", "", &mn, &mx);
  }
  const ZPoint d = mx - mn;
  // Half the box diagonal, so that the square spans the model at any turn: a box of 2 x 3 x 6 has
  // diagonal 7, giving h = 3.5 and a side of 7.
  const float h = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / 2;
  const ZPoint centre = (mn + mx) * 0.5f;

  long key = -1;
  {
    ZOpenKey planes(view->GetCuttingPlanesKey());
    key = ZC_Open_Segment(name ? name : "cp");
    ZC_Open_Segment("cp");
    const bool placed = ZC_Show_Existence("modelling matrix") > 0;
    ZC_Set_Selectability("everything = off");
    // Clears the old square, so calling again with the same name doesn't stack polygons.
    ZC_Flush_Contents(".", "geometry");
    if (!placed) {
      // A new plane goes to the model's centre; a moved one stays where it was put.
      float net[16], inverse[16];
      ZC_PShow_Net_Modelling_Matrix(0, nullptr, net);
      // The inverse expresses the centre in the segment's own coordinates, cancelling any turn set
      // above it; without an inverse the centre is used unchanged.
      const ZPoint at = ZC_Compute_Matrix_Inverse(net, inverse) ? transformed(centre, inverse) : centre;
      ZC_Translate_Object(at.x, at.y, at.z);
    }
    ZC_Set_Color("edges = white");
    ZC_Set_Color("faces = (diffuse = light grey, transmission = light grey)");
    ZC_Set_Heuristics("no polygon handedness");
    if (!view->GetCuttingPlanesVisibility()) {
      ZC_Set_Visibility("faces = off, edges = off");
    } else if (hidden) {
      ZC_Set_Visibility("cutting planes = off, faces = off, edges = on");
    } else {
      ZC_Set_Visibility("cutting planes = off, faces = on, edges = off");
      ZC_Set_Rendering_Options("face displacement=20");
    }
    const float square[12] = {-h, 0, -h, -h, 0, h, h, 0, h, h, 0, -h};
    ZC_Insert_Polygon(4, square);
    ZC_Open_Segment("");
    ZC_Set_Visibility("cutting planes = on");
    // The same plane y = 0 as the square, so the cut and its picture move together.
    if (insertPlane) ZC_Insert_Cutting_Plane(0, 1, 0, 0);
    ZC_Close_Segment();
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  view->SetCuttingPlanesExist(true);
  view->SetGeometryChanged();
  return key;
}

void ZUtilityGeometryCreation::AdjustCuttingPlaneRendering(ZBaseView* view) {
  if (!view || view->GetCuttingPlanesKey() == -1) return;
  // Hidden-line modes show the planes as outlines, the others as faces.
  const char* text = hiddenLineMode(view) ? "edges = on, faces = off" : "edges = off, faces = on";
  ZUtilityGeomHandle::SetVisibilityForAll(view->GetCuttingPlanesKey(), text);
  SetCuttingPlaneVisibilityForAll(view->GetCuttingPlanesKey(), text);
}

void ZUtilityGeometryCreation::AdjustSection(ZBaseView*, long key) {
  if (key == -1 || !ZUtility::IsSegmentKey(key)) return;
  const long owner = ownerOf(key);
  const long section = owner == -1 ? -1 : ZC_Show_Original_Key(owner);
  if (section == -1) return;
  const std::string path = pathOf(section);
  // The section's path decides the number of planes; a path with neither name gives 0 and ends the
  // call.
  const int count = path.find("twosection") != std::string::npos     ? 2
                    : path.find("threesection") != std::string::npos ? 3
                                                                     : 0;
  if (!count) return;

  long planes[3] = {-1, -1, -1};
  std::vector<long> children;
  {
    ZOpenKey open(section);
    children = zutility::FindKeys(".", "segments");
  }
  for (long child : children) {
    const std::string name = pathOf(child);
    // Only the last path component is compared, so "twosection/plane2" is matched as "plane2" and
    // parent names can't interfere.
    const std::string last = name.substr(name.rfind('/') + 1);
    for (int i = 0; i < count; ++i)
      if (planes[i] == -1 && last.find("plane" + std::to_string(i + 1)) != std::string::npos) planes[i] = child;
  }
  long cps[3] = {-1, -1, -1};
  for (int i = 0; i < count; ++i) {
    // All planes are checked before any is trimmed, so an incomplete section is left unchanged.
    if (planes[i] == -1 || (cps[i] = cpOf(planes[i])) == -1) return;
  }

  // Partners: plane 1 is trimmed by planes 2 and 3, plane 2 by 1 and 3, plane 3 by 1 and 2.
  static const int kPartners[3][2] = {{1, 2}, {0, 2}, {0, 1}};
  for (int i = 0; i < count; ++i) {
    std::vector<long> partners;
    // With two planes only the first column is read, giving partners 1 and 0, so the empty third
    // slot is not used.
    for (int j = 0; j < count - 1; ++j) partners.push_back(cps[kPartners[i][j]]);
    trimPlane(cps[i], partners);
  }

  float net[16], inverse[16];
  netMatrix(section, net);
  if (!ZC_Compute_Matrix_Inverse(net, inverse)) return;
  float cuts[12];
  // Plane i fills cuts[4i] to cuts[4i + 3], in section coordinates because the cut is inserted
  // below that segment.
  for (int i = 0; i < count; ++i) localPlane(cps[i], inverse, &cuts[i * 4]);
  ZOpenKey open(section);
  ZC_Open_Segment("sections");
  // Drops the previous cut, so each adjustment replaces it.
  ZC_Flush_Contents(".", "everything");
  ZC_Insert_Cutting_Section(count, cuts);
  ZC_Close_Segment();
}

void ZUtilityGeometryCreation::CreateTwoSidedSection(ZBaseView* view) {
  if (!view || view->GetCuttingPlanesKey() == -1) return;
  // AdjustSection looks for this name in the path, so the two strings must stay in step.
  createSection(view, "twosection", 2);
}

void ZUtilityGeometryCreation::CreateThreeSidedSection(ZBaseView* view) {
  if (!view || view->GetCuttingPlanesKey() == -1) return;
  createSection(view, "threesection", 3);
}

void ZUtilityGeometryCreation::CreateSlice(ZBaseView* view, float fraction) {
  if (!view || view->GetCuttingPlanesKey() == -1) return;
  ZPoint smin, smax;
  view->GetSceneExtents(smin, smax);
  const float height = smax.y - smin.y;
  ZPoint mn, mx, size, c1, c2;
  // Passing true inserts a real cutting plane with the square, unlike the section planes.
  const long k1 = CreateCuttingPlane(view, "slice/plane1", true);
  ZUtility::CalculateBoundingInfo(k1, mn, mx, size, c1);
  ZPoint at(c1.x, c1.y, mx.z);
  ZUtilityGeomHandle::SetupCuttingPlaneManipulator(k1, view, &at, true);
  const long k2 = CreateCuttingPlane(view, "slice/plane2", true);
  ZUtility::CalculateBoundingInfo(k2, mn, mx, size, c2);
  at = ZPoint(c2.x, c2.y, mn.z);
  ZUtilityGeomHandle::SetupCuttingPlaneManipulator(k2, view, &at, true);
  {
    // The first plane faces the other way, so that the slab between the two stays.
    float turn[16];
    // Half a turn about x takes the normal (0, 1, 0) to (0, -1, 0); turning about c2 instead of
    // the origin keeps that point fixed.
    ZC_Compute_Offcenter_Rotation(180, 0, 0, c2.x, c2.y, c2.z, turn);
    ZOpenKey plane(k1);
    ZC_Set_Modelling_Matrix(turn);
  }
  {
    ZOpenKey plane(k2);
    // The shift is a share of the scene's height: 0.25 of a height of 8 moves the second plane by
    // 2.
    ZC_Translate_Object(0, height * fraction, 0);
  }
  long slice = -1;
  {
    ZOpenKey planes(view->GetCuttingPlanesKey());
    slice = ZC_Create_Segment("slice");
  }
  ZUtilityGeomHandle::SetupManipulator(slice, view, nullptr, false, false, false, true, true, true);
  AdjustSection(view, k2);
  AdjustCuttingPlaneRendering(view);
}
