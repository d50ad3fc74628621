// C wrappers of the geometry family: markers, lines, polylines, polygons, ink, curves, surfaces,
// solids, grids, cutting planes and lights.
#include "zelvar/zc_geometry.h"

#include "api/call_guard.h"
#include "geom/face_list.h"
#include "geom/store.h"
#include "options/option_parser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using namespace zelvar;
using geom::report;

namespace {

// Checks n floats and reports the first failure itself, so a caller that gets false just returns.
// The null test comes first because the loop reads v. NaN and both infinities are refused. Callers
// must pass the exact number of floats, since n is the only bound on the read.
bool finite(const float* v, int n, const char* routine) {
  if (!v) {
    report(specific::kBadArgument, "missing values", routine);
    return false;
  }
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) {
      report(specific::kBadArgument, "value is not a finite number", routine);
      return false;
    }
  return true;
}

// Holds the point arrays to a caller's own minimum before validatePoints looks at them. Every
// minimum passed in this code is 0 or more, so a negative count stops here and never reaches the
// size arithmetic of the callers. The reason text comes from validatePoints through why and is
// reported under the caller's routine name.
bool pointList(int count, const float* pts, int minimum, const char* routine) {
  std::string why;
  if (count < minimum) {
    report(specific::kBadArgument, "too few points", routine);
    return false;
  }
  if (!validatePoints(count, pts, why)) {
    report(specific::kBadArgument, why, routine);
    return false;
  }
  return true;
}

// Copies the points into a new item and hands ownership to the store, so the caller's array is
// free to change afterwards. Nothing is validated here; each caller has to run finite or pointList
// first. A null path means geom::insert, while any non-null path, even an empty one, goes through
// geom::insertAt.
Key insertPoints(Kind kind, const float* pts, int count, const char* routine, const char* path = nullptr) {
  auto p = std::make_unique<PointsItem>(kind);
  // With a count of 0 the pointer is not touched and the item keeps an empty list. The cast makes
  // the product a size_t, so 3 * count is not computed in int.
  if (count > 0) p->d.points.assign(pts, pts + 3 * size_t(count));
  return path ? geom::insertAt(path, std::move(p), routine) : geom::insert(std::move(p), routine);
}

// Markers, lines, polylines and polygons share PointsItem, so a successful asPoints is not enough:
// the kind must match as well. Without that test a polygon key would be accepted by the polyline
// calls.
PointsItem* pointsOf(ZC_KEY key, Kind kind, const char* routine) {
  Item* i = geom::find(key, routine);
  PointsItem* p = asPoints(i);
  // A null i means the lookup itself failed, and that case is left to geom::find, which was given
  // the routine name. Only an item that exists but does not fit is reported as the wrong kind.
  if (i && (!p || p->kind != kind)) {
    report(specific::kWrongKind, "key is of another kind", routine);
    return nullptr;
  }
  return p;
}

// Serves both the count queries and the full reads. There is no capacity argument, so the caller's
// buffer must hold 3 * count floats, which is why the count can be asked for alone with a null
// pts. When the lookup fails, count becomes 0 and pts is left as it was.
void showPoints(ZC_KEY key, Kind kind, int* count, float* pts, const char* routine) {
  PointsItem* p = pointsOf(key, kind, routine);
  if (count) *count = p ? static_cast<int>(p->d.points.size() / 3) : 0;
  if (p && pts) std::copy(p->d.points.begin(), p->d.points.end(), pts);
}

// Shared by circle, arc, chord and wedge, which differ only in the kind stored. The three points
// go into one array of nine floats in argument order, at offsets 0, 3 and 6, exactly as given.
Key insertCircle(Kind kind, const float* a, const float* b, const float* c, const char* routine) {
  if (!finite(a, 3, routine) || !finite(b, 3, routine) || !finite(c, 3, routine)) return kNoKey;
  auto item = std::make_unique<CircleItem>(kind);
  std::copy_n(a, 3, item->d.points);
  std::copy_n(b, 3, item->d.points + 3);
  std::copy_n(c, 3, item->d.points + 6);
  return geom::insert(std::move(item), routine);
}

// caps text of cylinders and polycylinders, lower case; false (reported) for any other word.
bool capsText(const char* caps, std::string& out, const char* routine) {
  // A null pointer selects both. Other text is trimmed and lowered before the comparison, so "
  // First " is accepted as first. Because out is written before the test, it holds the refused
  // word when the result is false and must not be used then.
  out = caps ? ToLower(Trim(caps)) : "both";
  if (out == "both" || out == "first" || out == "second" || out == "none") return true;
  report(specific::kBadOptionText, "caps must be both, first, second or none", routine);
  return false;
}

// Null knots count as valid because the knot vector is optional; the callers then leave the item's
// list empty. Equal neighbours are allowed, so 0, 0, 1, 1 passes, while 0, 1, 0.5 is refused at
// its third value.
bool knotVector(const float* knots, int n, const char* routine) {
  if (!knots) return true;
  // Has to run before the order test: a comparison with NaN is false, so a NaN knot would pass the
  // loop below unnoticed.
  if (!finite(knots, n, routine)) return false;
  for (int i = 1; i < n; ++i)
    if (knots[i] < knots[i - 1]) {
      report(specific::kBadArgument, "knots must not decrease", routine);
      return false;
    }
  return true;
}

Key insertCutting(Kind kind, int count, const float* planes, const char* routine) {
  // The shift binds tighter than the comparison, so the upper limit is 65536 planes. That keeps 4
  // * count, at most 262144, well inside int for the calls below. The comma expression reports
  // first and then yields kNoKey as the result.
  if (count < 1 || count > 1 << 16) return report(specific::kBadArgument, "a section needs a plane", routine), kNoKey;
  if (!finite(planes, 4 * count, routine)) return kNoKey;
  // Each plane takes four floats, and only the first three form the normal. The values 0, 0, 0, 5
  // are refused, while 0, 0, 1, 0 is accepted because the fourth may be zero. One bad plane
  // rejects the whole section before any item is created.
  for (int i = 0; i < count; ++i)
    if (planes[4 * i] == 0 && planes[4 * i + 1] == 0 && planes[4 * i + 2] == 0)
      return report(specific::kBadArgument, "a plane needs a normal", routine), kNoKey;
  auto item = std::make_unique<CuttingItem>(kind);
  item->d.planes.assign(planes, planes + 4 * size_t(count));
  return geom::insert(std::move(item), routine);
}

}  // namespace

extern "C" {

// ---- markers, lines, polylines, polygons -----------------------------------------------------------

ZC_KEY ZC_Insert_Marker(float x, float y, float z) ZC_GUARDED {
  float p[3] = {x, y, z};
  if (!finite(p, 3, "ZC_Insert_Marker")) return -1;
  return insertPoints(Kind::Marker, p, 1, "ZC_Insert_Marker");
} ZC_FAILS(-1)

void ZC_Show_Marker(ZC_KEY key, float* x, float* y, float* z) ZC_GUARDED {
  PointsItem* p = pointsOf(key, Kind::Marker, "ZC_Show_Marker");
  // One pointer decides all three outputs: either they come from the stored point, or they are all
  // 0 because the lookup failed or the list is too short. Each output pointer may be null on its
  // own.
  const float* v = p && p->d.points.size() >= 3 ? p->d.points.data() : nullptr;
  if (x) *x = v ? v[0] : 0.f;
  if (y) *y = v ? v[1] : 0.f;
  if (z) *z = v ? v[2] : 0.f;
} ZC_FAILS()

ZC_KEY ZC_Insert_Line(float x1, float y1, float z1, float x2, float y2, float z2) ZC_GUARDED {
  float p[6] = {x1, y1, z1, x2, y2, z2};
  if (!finite(p, 6, "ZC_Insert_Line")) return -1;
  return insertPoints(Kind::Line, p, 2, "ZC_Insert_Line");
} ZC_FAILS(-1)

void ZC_Show_Line(ZC_KEY key, float* x1, float* y1, float* z1, float* x2, float* y2, float* z2) ZC_GUARDED {
  PointsItem* p = pointsOf(key, Kind::Line, "ZC_Show_Line");
  float* out[6] = {x1, y1, z1, x2, y2, z2};
  // The size test asks for exactly two points before indexing, and on any failure every requested
  // output gets 0 instead of keeping its old value.
  for (int i = 0; i < 6; ++i)
    if (out[i]) *out[i] = p && p->d.points.size() == 6 ? p->d.points[i] : 0.f;
} ZC_FAILS()

void ZC_Edit_Line(ZC_KEY key, float x1, float y1, float z1, float x2, float y2, float z2) ZC_GUARDED {
  float v[6] = {x1, y1, z1, x2, y2, z2};
  PointsItem* p = pointsOf(key, Kind::Line, "ZC_Edit_Line");
  // Both tests come before the assignment, so a bad key or a bad coordinate leaves the line
  // unchanged. geom::touched is called only after the new points are in place.
  if (!p || !finite(v, 6, "ZC_Edit_Line")) return;
  p->d.points.assign(v, v + 6);
  geom::touched(*p);
} ZC_FAILS()

ZC_KEY ZC_Insert_Polyline(int count, const float* pts) ZC_GUARDED {
  // The minimum of 0 lets an empty polyline be inserted, and ZC_Show_Polyline then gives a count
  // of 0. Polygons follow the same rule.
  if (!pointList(count, pts, 0, "ZC_Insert_Polyline")) return -1;
  return insertPoints(Kind::Polyline, pts, count, "ZC_Insert_Polyline");
} ZC_FAILS(-1)

ZC_KEY ZC_QInsert_Polyline(const char* segment, int count, const float* pts) ZC_GUARDED {
  if (!pointList(count, pts, 0, "ZC_QInsert_Polyline")) return -1;
  // A null segment is turned into an empty string because insertPoints reads a null path as a
  // request for the plain insert. This way the call goes through geom::insertAt whatever the
  // caller passes.
  return insertPoints(Kind::Polyline, pts, count, "ZC_QInsert_Polyline", segment ? segment : "");
} ZC_FAILS(-1)

void ZC_Show_Polyline_Count(ZC_KEY key, int* count) ZC_GUARDED {
  showPoints(key, Kind::Polyline, count, nullptr, "ZC_Show_Polyline_Count");
} ZC_FAILS()
void ZC_Show_Polyline(ZC_KEY key, int* count, float* pts) ZC_GUARDED {
  showPoints(key, Kind::Polyline, count, pts, "ZC_Show_Polyline");
} ZC_FAILS()

ZC_KEY ZC_Insert_Polygon(int count, const float* pts) ZC_GUARDED {
  if (!pointList(count, pts, 0, "ZC_Insert_Polygon")) return -1;
  return insertPoints(Kind::Polygon, pts, count, "ZC_Insert_Polygon");
} ZC_FAILS(-1)

void ZC_Show_Polygon_Count(ZC_KEY key, int* count) ZC_GUARDED {
  showPoints(key, Kind::Polygon, count, nullptr, "ZC_Show_Polygon_Count");
} ZC_FAILS()
void ZC_Show_Polygon(ZC_KEY key, int* count, float* pts) ZC_GUARDED {
  showPoints(key, Kind::Polygon, count, pts, "ZC_Show_Polygon");
} ZC_FAILS()

ZC_KEY ZC_Insert_Ink(float x, float y, float z) ZC_GUARDED {
  float p[3] = {x, y, z};
  // The array exists only for this check; the coordinates themselves go to geom::insertInk, which,
  // unlike the other point kinds, bypasses insertPoints.
  if (!finite(p, 3, "ZC_Insert_Ink")) return -1;
  return geom::insertInk(x, y, z, "ZC_Insert_Ink");
} ZC_FAILS(-1)
void ZC_Restart_Ink(void) ZC_GUARDED { geom::restartInk(); } ZC_FAILS()
void ZC_Rollback_Ink(int count) ZC_GUARDED { geom::rollbackInk(count, "ZC_Rollback_Ink"); } ZC_FAILS()

// ---- circles and ellipses ----------------------------------------------------------------------

ZC_KEY ZC_Insert_Circle(const float* a, const float* b, const float* c) ZC_GUARDED {
  return insertCircle(Kind::Circle, a, b, c, "ZC_Insert_Circle");
} ZC_FAILS(-1)
ZC_KEY ZC_Insert_Circular_Arc(const float* a, const float* b, const float* c) ZC_GUARDED {
  return insertCircle(Kind::CircularArc, a, b, c, "ZC_Insert_Circular_Arc");
} ZC_FAILS(-1)
ZC_KEY ZC_Insert_Circular_Chord(const float* a, const float* b, const float* c) ZC_GUARDED {
  return insertCircle(Kind::CircularChord, a, b, c, "ZC_Insert_Circular_Chord");
} ZC_FAILS(-1)
ZC_KEY ZC_Insert_Circular_Wedge(const float* a, const float* b, const float* c) ZC_GUARDED {
  return insertCircle(Kind::CircularWedge, a, b, c, "ZC_Insert_Circular_Wedge");
} ZC_FAILS(-1)

ZC_KEY ZC_Insert_Circle_By_Radius(const float* center, float radius, const float* normal) ZC_GUARDED {
  const char* routine = "ZC_Insert_Circle_By_Radius";
  if (!finite(center, 3, routine) || !finite(normal, 3, routine) || !finite(&radius, 1, routine)) return -1;
  // Works in double so that squaring very large or very small float components neither overflows
  // to infinity nor vanishes to zero in the length.
  double n[3] = {normal[0], normal[1], normal[2]};
  double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Refuses a negative radius as well as zero. The length must be positive before the division
  // that makes n a unit vector.
  if (!(l > 0) || !(radius > 0)) return report(specific::kBadArgument, "zero normal or radius", routine), -1;
  for (double& v : n) v /= l;
  // Picks a helper axis that is not close to parallel with n: x normally, y once n leans more than
  // 0.9 along x. The cross product n × a would otherwise approach zero length, and dividing by ul
  // would give useless or non-finite values.
  double a[3] = {1, 0, 0};
  if (std::fabs(n[0]) > 0.9) a[0] = 0, a[1] = 1;
  double u[3] = {n[1] * a[2] - n[2] * a[1], n[2] * a[0] - n[0] * a[2], n[0] * a[1] - n[1] * a[0]};
  double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  for (double& v : u) v /= ul;
  // Since n and u are perpendicular unit vectors, w needs no normalising. For the normal 0, 0, 1
  // this gives u = 0, 1, 0 and w = -1, 0, 0.
  double w[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
  float p[9];
  // Angles of 0, 120 and 240 degrees spread the three points evenly, running counterclockwise when
  // seen from the tip of the normal. With the centre at the origin, radius 2 and normal 0, 0, 1
  // they are about (0, 2, 0), (-1.73, -1, 0) and (1.73, -1, 0).
  const double angles[3] = {0, 2.0943951023931953, 4.1887902047863905};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i)
      p[3 * k + i] = static_cast<float>(center[i] + radius * (std::cos(angles[k]) * u[i] + std::sin(angles[k]) * w[i]));
  auto item = std::make_unique<CircleItem>(Kind::Circle);
  std::copy_n(p, 9, item->d.points);
  // The item carries both descriptions: the three derived points, and the centre, radius and
  // normal as passed in. The normal is stored with its original length, not the unit vector used
  // above.
  item->d.hasCenter = true;
  std::copy_n(center, 3, item->d.center);
  item->d.byRadius = true;
  item->d.radius = radius;
  std::copy_n(normal, 3, item->d.normal);
  return geom::insert(std::move(item), routine);
} ZC_FAILS(-1)

void ZC_Set_Circular_Center_By_Key(ZC_KEY key, float x, float y, float z) ZC_GUARDED {
  const char* routine = "ZC_Set_Circular_Center_By_Key";
  Item* i = geom::find(key, routine);
  CircleItem* c = asCircle(i);
  float p[3] = {x, y, z};
  // asCircle covers the whole family, so arcs, chords and wedges are accepted too. The wrong-kind
  // report is made only when the key led to an item.
  if (!c) {
    if (i) report(specific::kWrongKind, "key is not a circle, arc, chord or wedge", routine);
    return;
  }
  if (!finite(p, 3, routine)) return;
  // Only the centre and the two flags change; the three stored points stay as they were. The
  // finite check above comes first so that a bad coordinate leaves the item untouched.
  c->d.hasCenter = true;
  std::copy_n(p, 3, c->d.center);
  c->d.byRadius = false;  // the given radius and normal no longer describe it
  geom::touched(*c);
} ZC_FAILS()

ZC_KEY ZC_Insert_Ellipse(const float* center, const float* major, const float* minor) ZC_GUARDED {
  const char* routine = "ZC_Insert_Ellipse";
  if (!finite(center, 3, routine) || !finite(major, 3, routine) || !finite(minor, 3, routine)) return -1;
  auto e = std::make_unique<EllipseItem>(Kind::Ellipse);
  // The two axes are stored as full vectors with their lengths, without normalising. start and end
  // are not set here, so a plain ellipse keeps the defaults of its item.
  std::copy_n(center, 3, e->d.center);
  std::copy_n(major, 3, e->d.major);
  std::copy_n(minor, 3, e->d.minor);
  return geom::insert(std::move(e), routine);
} ZC_FAILS(-1)

ZC_KEY ZC_Insert_Elliptical_Arc(const float* center, const float* major, const float* minor, float start,
                                float end) ZC_GUARDED {
  const char* routine = "ZC_Insert_Elliptical_Arc";
  float se[2] = {start, end};
  if (!finite(center, 3, routine) || !finite(major, 3, routine) || !finite(minor, 3, routine) ||
      !finite(se, 2, routine))
    return -1;
  auto e = std::make_unique<EllipseItem>(Kind::EllipticalArc);
  std::copy_n(center, 3, e->d.center);
  std::copy_n(major, 3, e->d.major);
  std::copy_n(minor, 3, e->d.minor);
  // The limits are kept exactly as passed, neither clamped nor put in order, unlike the start and
  // end of a NURBS curve.
  e->d.start = start;
  e->d.end = end;
  return geom::insert(std::move(e), routine);
} ZC_FAILS(-1)

// ---- NURBS -----------------------------------------------------------------------------------------

ZC_KEY ZC_Insert_NURBS_Curve(int degree, int count, const float* ctrl, const float* weights, const float* knots,
                             float start, float end) ZC_GUARDED {
  const char* routine = "ZC_Insert_NURBS_Curve";
  float se[2] = {start, end};
  // A curve of degree 3 needs at least 4 control points, so a count of 3 is refused. Testing this
  // first also guarantees a positive count for the array checks that follow.
  if (degree < 1 || degree > 31 || count <= degree)
    return report(specific::kBadArgument, "a curve needs more control points than its degree", routine), -1;
  // The order matters, as the checks stop at the first failure: the count is validated with the
  // control points before it sizes the weights and knots. The knot array must hold count + degree
  // + 1 values, which is 8 for 4 points of degree 3.
  if (!pointList(count, ctrl, 2, routine) || (weights && !finite(weights, count, routine)) ||
      !knotVector(knots, count + degree + 1, routine) || !finite(se, 2, routine))
    return -1;
  auto c = std::make_unique<NurbsCurveItem>(Kind::NurbsCurve);
  c->d.degree = degree;
  c->d.control.assign(ctrl, ctrl + 3 * size_t(count));
  // Weights and knots are optional, and a null pointer leaves the matching list empty, so readers
  // of the item must treat an empty list as not given.
  if (weights) c->d.weights.assign(weights, weights + count);
  if (knots) c->d.knots.assign(knots, knots + count + degree + 1);
  // Values outside the range 0 to 1 are pulled in without a report: -0.5 becomes 0 and 2 becomes
  // 1. NaN would pass through clamp, so the earlier finite check is needed. A start greater than
  // the end is not swapped.
  c->d.start = std::clamp(start, 0.f, 1.f);
  c->d.end = std::clamp(end, 0.f, 1.f);
  return geom::insert(std::move(c), routine);
} ZC_FAILS(-1)

ZC_KEY ZC_Insert_NURBS_Surface(int ud, int vd, int uc, int vc, const float* pts, const float* weights,
                               const float* uk, const float* vk) ZC_GUARDED {
  const char* routine = "ZC_Insert_NURBS_Surface";
  if (ud < 1 || vd < 1 || ud > 31 || vd > 31 || uc <= ud || vc <= vd || long(uc) * vc > 1 << 24)
    return report(specific::kBadArgument, "a surface needs more control points than its degrees", routine), -1;
  int n = uc * vc;
  // Each direction has its own knot length. A net of 4 by 6 points with degrees 3 and 2 takes 24
  // points, 24 optional weights, 8 u knots and 9 v knots. The minimum of 4 points already follows
  // from the degree test, since degrees of 1 need at least 2 by 2.
  if (!pointList(n, pts, 4, routine) || (weights && !finite(weights, n, routine)) ||
      !knotVector(uk, uc + ud + 1, routine) || !knotVector(vk, vc + vd + 1, routine))
    return -1;
  auto s = std::make_unique<NurbsSurfaceItem>(Kind::NurbsSurface);
  s->d.uDegree = ud;
  s->d.vDegree = vd;
  s->d.uCount = uc;
  s->d.vCount = vc;
  s->d.control.assign(pts, pts + 3 * size_t(n));
  if (weights) s->d.weights.assign(weights, weights + n);
  // The two knot vectors are independent, so one may be given and the other left empty.
  if (uk) s->d.uKnots.assign(uk, uk + uc + ud + 1);
  if (vk) s->d.vKnots.assign(vk, vk + vc + vd + 1);
  return geom::insert(std::move(s), routine);
} ZC_FAILS(-1)

// ---- solids and grids ------------------------------------------------------------------------------

ZC_KEY ZC_Insert_Cylinder(const float* end1, const float* end2, float radius, const char* caps) ZC_GUARDED {
  const char* routine = "ZC_Insert_Cylinder";
  if (!finite(end1, 3, routine) || !finite(end2, 3, routine) || !finite(&radius, 1, routine)) return -1;
  std::string c;
  if (!capsText(caps, c, routine)) return -1;
  auto item = std::make_unique<CylinderItem>(Kind::Cylinder);
  // A cylinder is stored in the same form as a polycylinder: end1 and end2 become a list of two
  // points, and the single radius a list of one.
  item->d.points.assign(end1, end1 + 3);
  item->d.points.insert(item->d.points.end(), end2, end2 + 3);
  item->d.radii = {radius};
  item->d.caps = c;
  return geom::insert(std::move(item), routine);
} ZC_FAILS(-1)

ZC_KEY ZC_Insert_PolyCylinder(int count, const float* pts, int rcount, const float* radii,
                              const char* caps) ZC_GUARDED {
  const char* routine = "ZC_Insert_PolyCylinder";
  if (!pointList(count, pts, 2, routine)) return -1;
  if (rcount < 1 || rcount > count || !finite(radii, rcount, routine))
    return report(specific::kBadArgument, "between one radius and one per point", routine), -1;
  std::string c;
  if (!capsText(caps, c, routine)) return -1;
  auto item = std::make_unique<CylinderItem>(Kind::PolyCylinder);
  item->d.points.assign(pts, pts + 3 * size_t(count));
  // The radii are stored at the length given, without padding to one per point. With 5 points and
  // 2 radii the item holds 2, so code reading them must not index radii by point number without
  // checking the size.
  item->d.radii.assign(radii, radii + rcount);
  item->d.caps = c;
  return geom::insert(std::move(item), routine);
} ZC_FAILS(-1)

ZC_KEY ZC_Insert_Sphere(const float* center, float radius, const float* axis, const float* ortho) ZC_GUARDED {
  const char* routine = "ZC_Insert_Sphere";
  if (!finite(center, 3, routine) || !finite(&radius, 1, routine) || !finite(axis, 3, routine) ||
      !finite(ortho, 3, routine))
    return -1;
  auto s = std::make_unique<SphereItem>(Kind::Sphere);
  std::copy_n(center, 3, s->d.center);
  s->d.radius = radius;
  // Both direction vectors are required, as finite refuses null, and they are stored without
  // normalising or making them perpendicular.
  std::copy_n(axis, 3, s->d.axis);
  std::copy_n(ortho, 3, s->d.ortho);
  return geom::insert(std::move(s), routine);
} ZC_FAILS(-1)

ZC_KEY ZC_Insert_Grid(const char* type, const float* origin, const float* ref1, const float* ref2, int c1,
                      int c2) ZC_GUARDED {
  const char* routine = "ZC_Insert_Grid";
  if (!finite(origin, 3, routine) || !finite(ref1, 3, routine) || !finite(ref2, 3, routine)) return -1;
  // The cleaned text is what gets compared and stored, so " Quadrilateral " is accepted and
  // ZC_Show_Grid later returns it in lower case. A null type fails the comparison below and is
  // reported as unsupported.
  std::string t = type ? ToLower(Trim(type)) : "";
  if (t != "quadrilateral") return report(specific::kUnsupported, "only quadrilateral grids", routine), -1;
  if (c1 < 0 || c2 < 0) return report(specific::kBadArgument, "bad grid counts", routine), -1;
  // Every cell becomes two triangles wherever the grid is drawn, picked or bounded, and a count of 0
  // draws one cell: 512 × 512 cells is more than a construction grid needs.
  constexpr long kMaxGridCells = 1L << 18;
  // Raising each count to at least 1 matches the rule that 0 draws one cell: 0 by 300000 counts as
  // 300000 cells and is refused, where a plain product would give 0. The limit itself is allowed,
  // so 512 by 512 passes and 513 by 512, at 262656, does not.
  if (long(std::max(c1, 1)) * std::max(c2, 1) > kMaxGridCells)
    return report(specific::kBadArgument,
                  "a grid of " + std::to_string(c1) + " x " + std::to_string(c2) +
                      " cells is beyond the limit of " + std::to_string(kMaxGridCells) + " cells",
                  routine),
           -1;
  auto g = std::make_unique<GridItem>(Kind::Grid);
  g->d.type = t;
  std::copy_n(origin, 3, g->d.origin);
  std::copy_n(ref1, 3, g->d.ref1);
  std::copy_n(ref2, 3, g->d.ref2);
  g->d.count1 = c1;
  g->d.count2 = c2;
  return geom::insert(std::move(g), routine);
} ZC_FAILS(-1)

void ZC_Show_Grid(ZC_KEY key, char* type, float* origin, float* ref1, float* ref2, int* c1,
                  int* c2) ZC_GUARDED {
  const char* routine = "ZC_Show_Grid";
  Item* i = geom::find(key, routine);
  GridItem* g = asGrid(i);
  if (i && !g) report(specific::kWrongKind, "key is not a grid", routine);
  // The call has no length argument, so the caller's buffer must have room for the stored word. A
  // grid made by ZC_Insert_Grid holds quadrilateral, which takes 14 characters with the
  // terminator.
  if (type) std::strcpy(type, g ? g->d.type.c_str() : "");
  // Stands in for the three vectors when there is no grid, so every requested output is still
  // written, with zeros.
  static const float zero[3] = {0, 0, 0};
  if (origin) std::copy_n(g ? g->d.origin : zero, 3, origin);
  if (ref1) std::copy_n(g ? g->d.ref1 : zero, 3, ref1);
  if (ref2) std::copy_n(g ? g->d.ref2 : zero, 3, ref2);
  if (c1) *c1 = g ? g->d.count1 : 0;
  if (c2) *c2 = g ? g->d.count2 : 0;
} ZC_FAILS()

// ---- cutting planes and lights ---------------------------------------------------------------------

ZC_KEY ZC_Insert_Cutting_Plane(float a, float b, float c, float d) ZC_GUARDED {
  float p[4] = {a, b, c, d};
  // A single plane is a section of one: insertCutting does the finite and normal checks, and only
  // the kind differs.
  return insertCutting(Kind::CuttingPlane, 1, p, "ZC_Insert_Cutting_Plane");
} ZC_FAILS(-1)

ZC_KEY ZC_Insert_Cutting_Section(int count, const float* planes) ZC_GUARDED {
  return insertCutting(Kind::CuttingSection, count, planes, "ZC_Insert_Cutting_Section");
} ZC_FAILS(-1)

ZC_KEY ZC_Insert_Distant_Light(float x, float y, float z) ZC_GUARDED {
  const char* routine = "ZC_Insert_Distant_Light";
  float d[3] = {x, y, z};
  if (!finite(d, 3, routine)) return -1;
  auto l = std::make_unique<LightItem>(Kind::DistantLight);
  // The direction is stored with the length it came with; no normalising happens here.
  std::copy_n(d, 3, l->d.direction);
  return geom::insert(std::move(l), routine);
} ZC_FAILS(-1)

ZC_KEY ZC_Insert_Local_Light(float x, float y, float z) ZC_GUARDED {
  const char* routine = "ZC_Insert_Local_Light";
  float p[3] = {x, y, z};
  if (!finite(p, 3, routine)) return -1;
  auto l = std::make_unique<LightItem>(Kind::LocalLight);
  std::copy_n(p, 3, l->d.position);
  return geom::insert(std::move(l), routine);
} ZC_FAILS(-1)

ZC_KEY ZC_Insert_Spot_Light(const float* position, const float* target, const char* options) ZC_GUARDED {
  const char* routine = "ZC_Insert_Spot_Light";
  if (!finite(position, 3, routine) || !finite(target, 3, routine)) return -1;
  OptionList parsed;
  OptionError err;
  // Parsing serves only to reject malformed text before a light exists. The parsed list is dropped
  // and the original string is stored, so whoever uses the options has to parse them again. Null
  // options skip the parser.
  if (options && !ParseOptionList(options, parsed, &err)) return report(specific::kBadOptionText, err.message, routine), -1;
  auto l = std::make_unique<LightItem>(Kind::SpotLight);
  std::copy_n(position, 3, l->d.position);
  std::copy_n(target, 3, l->d.target);
  l->d.options = options ? options : "";
  return geom::insert(std::move(l), routine);
} ZC_FAILS(-1)

ZC_KEY ZC_Insert_Area_Light(int count, const float* points, const char* options) ZC_GUARDED {
  const char* routine = "ZC_Insert_Area_Light";
  // An area light needs at least 3 points, which also guarantees that the first one exists when it
  // is copied into position.
  if (!pointList(count, points, 3, routine)) return -1;
  OptionList parsed;
  OptionError err;
  if (options && !ParseOptionList(options, parsed, &err)) return report(specific::kBadOptionText, err.message, routine), -1;
  auto l = std::make_unique<LightItem>(Kind::AreaLight);
  l->d.points.assign(points, points + 3 * size_t(count));
  // The first corner doubles as the light's position, so the field is filled for this kind as
  // well; it is not the centre of the area.
  std::copy_n(points, 3, l->d.position);
  l->d.options = options ? options : "";
  return geom::insert(std::move(l), routine);
} ZC_FAILS(-1)

}  // extern "C"
