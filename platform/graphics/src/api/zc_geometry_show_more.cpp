// Reading back circles, ellipses, NURBS, cylinders, spheres, cutting planes, lights and the ink state
// of polylines: what the stream writer needs to write them again exactly as inserted.
#include "zelvar/zc_geometry.h"

#include "api/call_guard.h"
#include "geom/store.h"
#include "math/vec.h"
#include "system/text_out.h"

#include <algorithm>
#include <cstring>

using namespace zelvar;
using geom::report;

namespace {

// The item of the key when it is of one of the kinds, else null (reported for a live key of another
// kind; a dead key is reported by find).
template <class T>
T* itemOf(ZC_KEY key, std::initializer_list<Kind> kinds, const char* routine) {
  // The cast to T below is unchecked, so each kind in the list must be one whose items really are
  // of type T.
  Item* i = geom::find(key, routine);
  if (!i) return nullptr;
  for (Kind k : kinds)
    if (i->kind == k) return static_cast<T*>(i);
  report(specific::kWrongKind, "key is of another kind", routine);
  return nullptr;
}

// A null source means zeros, not nothing. Callers pass null after a failed lookup, so the caller's
// buffers still end up with defined values.
void put(float* out, const float* v, std::size_t n) {
  if (!out) return;
  if (v)
    std::copy_n(v, n, out);
  else
    std::fill_n(out, n, 0.f);
}

// Copies the whole vector with no limit, so the caller's buffer must already be large enough; the
// matching size or count call gives the figures.
void put(float* out, const std::vector<float>& v) {
  if (out) std::copy(v.begin(), v.end(), out);
}

void put(int* out, int v) {
  if (out) *out = v;
}

void put(float* out, float v) {
  if (out) *out = v;
}

// Unlike the numeric helpers this passes the routine name on, as writeText takes it.
void text(char* out, const std::string& v, const char* routine) {
  if (out) writeText(out, v, routine);
}

// Points are stored as flat x, y, z floats: 12 floats are 4 points.
int count3(const std::vector<float>& v) { return static_cast<int>(v.size() / 3); }

// The four circular kinds share one item type with nine floats in points, three for each of the
// three points. The kind argument keeps an arc key from being accepted by the circle call and so
// on.
void showCircular(ZC_KEY key, Kind kind, float* a, float* b, float* c, const char* routine) {
  CircleItem* item = itemOf<CircleItem>(key, {kind}, routine);
  const float* p = item ? item->d.points : nullptr;
  put(a, p, 3);
  // The offset is taken only from a non-null pointer; a failed lookup passes null on, and put
  // turns it into zeros.
  put(b, p ? p + 3 : nullptr, 3);
  put(c, p ? p + 6 : nullptr, 3);
}

// Serves both the full ellipse and the arc; the ellipse call passes null for start and end, which
// put ignores.
void showEllipse(ZC_KEY key, Kind kind, float* center, float* major, float* minor, float* start, float* end,
                 const char* routine) {
  EllipseItem* e = itemOf<EllipseItem>(key, {kind}, routine);
  put(center, e ? e->d.center : nullptr, 3);
  put(major, e ? e->d.major : nullptr, 3);
  put(minor, e ? e->d.minor : nullptr, 3);
  put(start, e ? e->d.start : 0.f);
  put(end, e ? e->d.end : 0.f);
}

void showLightPoint(ZC_KEY key, Kind kind, float* x, float* y, float* z, const char* routine) {
  LightItem* l = itemOf<LightItem>(key, {kind}, routine);
  // A distant light is shown by its direction, the other kind by its position, through the same
  // three outputs.
  const float* v = !l ? nullptr : kind == Kind::DistantLight ? l->d.direction : l->d.position;
  // The local copy starts at zero, so a failed lookup and a found light go through the same three
  // writes.
  float p[3] = {0, 0, 0};
  if (v) std::copy_n(v, 3, p);
  put(x, p[0]);
  put(y, p[1]);
  put(z, p[2]);
}

}  // namespace

extern "C" {

// ---- circles and ellipses ----------------------------------------------------------------------

void ZC_Show_Circle(ZC_KEY key, float* p1, float* p2, float* p3) ZC_GUARDED {
  showCircular(key, Kind::Circle, p1, p2, p3, "ZC_Show_Circle");
} ZC_FAILS()
void ZC_Show_Circular_Arc(ZC_KEY key, float* s, float* m, float* e) ZC_GUARDED {
  showCircular(key, Kind::CircularArc, s, m, e, "ZC_Show_Circular_Arc");
} ZC_FAILS()
void ZC_Show_Circular_Chord(ZC_KEY key, float* s, float* m, float* e) ZC_GUARDED {
  showCircular(key, Kind::CircularChord, s, m, e, "ZC_Show_Circular_Chord");
} ZC_FAILS()
void ZC_Show_Circular_Wedge(ZC_KEY key, float* s, float* m, float* e) ZC_GUARDED {
  showCircular(key, Kind::CircularWedge, s, m, e, "ZC_Show_Circular_Wedge");
} ZC_FAILS()

bool ZC_Show_Circle_By_Radius(ZC_KEY key, float* center, float* radius, float* normal) ZC_GUARDED {
  // Returns true only if the circle is stored by radius. False covers both a failed lookup, with
  // all outputs zero, and a circle stored by points, with values worked out below.
  CircleItem* item = itemOf<CircleItem>(key, {Kind::Circle}, "ZC_Show_Circle_By_Radius");
  if (!item) {
    put(center, nullptr, 3);
    put(radius, 0.f);
    put(normal, nullptr, 3);
    return false;
  }
  const CircleData& d = item->d;
  if (d.byRadius) {
    put(center, d.center, 3);
    put(radius, d.radius);
    put(normal, d.normal, 3);
    return true;
  }
  // The cross product of two sides gives the plane's normal; its length is zero when the three
  // points lie on one line or coincide.
  Vec3 a = Vec3::from(d.points), b = Vec3::from(d.points + 3), e = Vec3::from(d.points + 6);
  Vec3 n = cross(b - a, e - a);
  Vec3 c = Vec3::from(d.center);
  // A stored centre takes precedence. The test on n also keeps the division below from being by
  // zero; for points in a line c stays at d.center.
  if (!d.hasCenter && dot(n, n) > 0) {  // circumcentre of the three points
    // For points (0,0,0), (2,0,0), (0,2,0): n is (0,0,4) and dot(n,n) is 16. The two products are
    // (0,32,0) and (32,0,0), and their sum times 1/32 gives the centre (1,1,0).
    Vec3 ab = b - a, ae = e - a;
    c = a + (cross(n, ab) * dot(ae, ae) + cross(ae, n) * dot(ab, ab)) * (1 / (2 * dot(n, n)));
  }
  if (center) c.to(center);
  // Measured from the first point to whichever centre was chosen above; in the example it is the
  // square root of 2.
  put(radius, static_cast<float>(length(a - c)));
  // The direction follows the order of the points by the right-hand rule: (0,0,1) in the example,
  // and (0,0,-1) if the last two were swapped.
  if (normal) normalize(n).to(normal);
  return false;
} ZC_FAILS(false)

bool ZC_Show_Circular_Center(ZC_KEY key, float* x, float* y, float* z) ZC_GUARDED {
  const char* routine = "ZC_Show_Circular_Center";
  CircleItem* item =
      itemOf<CircleItem>(key, {Kind::Circle, Kind::CircularArc, Kind::CircularChord, Kind::CircularWedge}, routine);
  // Only a stored centre counts. Nothing is derived from the three points here, so a circle
  // without one returns false and zeros, although ZC_Show_Circle_By_Radius may still compute a
  // centre for it.
  bool has = item && item->d.hasCenter;
  put(x, has ? item->d.center[0] : 0.f);
  put(y, has ? item->d.center[1] : 0.f);
  put(z, has ? item->d.center[2] : 0.f);
  return has;
} ZC_FAILS(false)

void ZC_Show_Ellipse(ZC_KEY key, float* center, float* major, float* minor) ZC_GUARDED {
  showEllipse(key, Kind::Ellipse, center, major, minor, nullptr, nullptr, "ZC_Show_Ellipse");
} ZC_FAILS()

void ZC_Show_Elliptical_Arc(ZC_KEY key, float* center, float* major, float* minor, float* start,
                            float* end) ZC_GUARDED {
  showEllipse(key, Kind::EllipticalArc, center, major, minor, start, end, "ZC_Show_Elliptical_Arc");
} ZC_FAILS()

// ---- NURBS -------------------------------------------------------------------------------------

void ZC_Show_NURBS_Curve_Size(ZC_KEY key, int* degree, int* count, int* weights, int* knots) ZC_GUARDED {
  // Gives the sizes to allocate before ZC_Show_NURBS_Curve: three floats for each control point,
  // then one float for each weight and knot. The weight count is the stored length, so it can be
  // 0.
  NurbsCurveItem* c = itemOf<NurbsCurveItem>(key, {Kind::NurbsCurve}, "ZC_Show_NURBS_Curve_Size");
  put(degree, c ? c->d.degree : 0);
  put(count, c ? count3(c->d.control) : 0);
  put(weights, c ? static_cast<int>(c->d.weights.size()) : 0);
  put(knots, c ? static_cast<int>(c->d.knots.size()) : 0);
} ZC_FAILS()

void ZC_Show_NURBS_Curve(ZC_KEY key, int* degree, int* count, float* ctrl, float* weights, float* knots,
                         float* start, float* end) ZC_GUARDED {
  NurbsCurveItem* c = itemOf<NurbsCurveItem>(key, {Kind::NurbsCurve}, "ZC_Show_NURBS_Curve");
  put(degree, c ? c->d.degree : 0);
  put(count, c ? count3(c->d.control) : 0);
  put(start, c ? c->d.start : 0.f);
  put(end, c ? c->d.end : 0.f);
  // The scalars above are zeroed on a failed lookup, but the arrays are left untouched, since
  // their length is known only from the item.
  if (!c) return;
  put(ctrl, c->d.control);
  put(weights, c->d.weights);
  put(knots, c->d.knots);
} ZC_FAILS()

void ZC_Show_NURBS_Surface_Size(ZC_KEY key, int* ud, int* vd, int* uc, int* vc, int* weights, int* uknots,
                                int* vknots) ZC_GUARDED {
  NurbsSurfaceItem* s = itemOf<NurbsSurfaceItem>(key, {Kind::NurbsSurface}, "ZC_Show_NURBS_Surface_Size");
  // The two control counts come from their own fields, not from the length of the control array,
  // which alone could not tell a 2 by 6 grid from a 3 by 4 one.
  put(ud, s ? s->d.uDegree : 0);
  put(vd, s ? s->d.vDegree : 0);
  put(uc, s ? s->d.uCount : 0);
  put(vc, s ? s->d.vCount : 0);
  put(weights, s ? static_cast<int>(s->d.weights.size()) : 0);
  put(uknots, s ? static_cast<int>(s->d.uKnots.size()) : 0);
  put(vknots, s ? static_cast<int>(s->d.vKnots.size()) : 0);
} ZC_FAILS()

void ZC_Show_NURBS_Surface(ZC_KEY key, int* ud, int* vd, int* uc, int* vc, float* points, float* weights,
                           float* uknots, float* vknots) ZC_GUARDED {
  NurbsSurfaceItem* s = itemOf<NurbsSurfaceItem>(key, {Kind::NurbsSurface}, "ZC_Show_NURBS_Surface");
  put(ud, s ? s->d.uDegree : 0);
  put(vd, s ? s->d.vDegree : 0);
  put(uc, s ? s->d.uCount : 0);
  put(vc, s ? s->d.vCount : 0);
  // As with the curve, the counts are written first and the arrays only for a live surface; each
  // array is copied at its full stored length.
  if (!s) return;
  put(points, s->d.control);
  put(weights, s->d.weights);
  put(uknots, s->d.uKnots);
  put(vknots, s->d.vKnots);
} ZC_FAILS()

// ---- cylinders and spheres ---------------------------------------------------------------------

void ZC_Show_Cylinder(ZC_KEY key, float* end1, float* end2, float* radius, char* caps) ZC_GUARDED {
  const char* routine = "ZC_Show_Cylinder";
  CylinderItem* c = itemOf<CylinderItem>(key, {Kind::Cylinder}, routine);
  // A plain cylinder has exactly two end points, six floats, and one radius. Item data of another
  // shape is shown like a failed lookup: zeros and empty caps.
  const bool ok = c && c->d.points.size() == 6 && c->d.radii.size() == 1;
  put(end1, ok ? c->d.points.data() : nullptr, 3);
  put(end2, ok ? c->d.points.data() + 3 : nullptr, 3);
  put(radius, ok ? c->d.radii[0] : 0.f);
  text(caps, ok ? c->d.caps : std::string(), routine);
} ZC_FAILS()

void ZC_Show_PolyCylinder_Count(ZC_KEY key, int* points, int* radii) ZC_GUARDED {
  CylinderItem* c = itemOf<CylinderItem>(key, {Kind::PolyCylinder}, "ZC_Show_PolyCylinder_Count");
  put(points, c ? count3(c->d.points) : 0);
  // Radii are counted separately from the points, so a caller must size the two buffers by their
  // own counts.
  put(radii, c ? static_cast<int>(c->d.radii.size()) : 0);
} ZC_FAILS()

void ZC_Show_PolyCylinder(ZC_KEY key, int* count, float* points, int* rcount, float* radii,
                          char* caps) ZC_GUARDED {
  const char* routine = "ZC_Show_PolyCylinder";
  CylinderItem* c = itemOf<CylinderItem>(key, {Kind::PolyCylinder}, routine);
  put(count, c ? count3(c->d.points) : 0);
  put(rcount, c ? static_cast<int>(c->d.radii.size()) : 0);
  // Written before the null check so that caps holds an empty text after a failed lookup, while
  // the two arrays stay untouched.
  text(caps, c ? c->d.caps : std::string(), routine);
  if (!c) return;
  put(points, c->d.points);
  put(radii, c->d.radii);
} ZC_FAILS()

void ZC_Show_Sphere(ZC_KEY key, float* center, float* radius, float* axis, float* ortho) ZC_GUARDED {
  SphereItem* s = itemOf<SphereItem>(key, {Kind::Sphere}, "ZC_Show_Sphere");
  // Centre, axis and ortho are three floats each, and all of them are zeroed when the key is not a
  // sphere.
  put(center, s ? s->d.center : nullptr, 3);
  put(radius, s ? s->d.radius : 0.f);
  put(axis, s ? s->d.axis : nullptr, 3);
  put(ortho, s ? s->d.ortho : nullptr, 3);
} ZC_FAILS()

// ---- cutting planes and lights -----------------------------------------------------------------

void ZC_Show_Cutting_Plane(ZC_KEY key, float* a, float* b, float* c, float* d) ZC_GUARDED {
  CuttingItem* item = itemOf<CuttingItem>(key, {Kind::CuttingPlane}, "ZC_Show_Cutting_Plane");
  // Only a single plane of four coefficients is shown; any other length gives four zeros.
  const bool ok = item && item->d.planes.size() == 4;
  float* out[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i) put(out[i], ok ? item->d.planes[static_cast<std::size_t>(i)] : 0.f);
} ZC_FAILS()

void ZC_Show_Cutting_Section_Count(ZC_KEY key, int* count) ZC_GUARDED {
  // The null planes argument makes the call below count only, and also selects this routine's name
  // for its reports.
  ZC_Show_Cutting_Section(key, count, nullptr);
} ZC_FAILS()

void ZC_Show_Cutting_Section(ZC_KEY key, int* count, float* planes) ZC_GUARDED {
  CuttingItem* item = itemOf<CuttingItem>(key, {Kind::CuttingSection},
                                          planes ? "ZC_Show_Cutting_Section" : "ZC_Show_Cutting_Section_Count");
  // Each plane takes four floats, so 8 floats are 2 planes, and the caller's buffer needs 4 *
  // count floats.
  put(count, item ? static_cast<int>(item->d.planes.size() / 4) : 0);
  if (item) put(planes, item->d.planes);
} ZC_FAILS()

void ZC_Show_Distant_Light(ZC_KEY key, float* x, float* y, float* z) ZC_GUARDED {
  showLightPoint(key, Kind::DistantLight, x, y, z, "ZC_Show_Distant_Light");
} ZC_FAILS()

void ZC_Show_Local_Light(ZC_KEY key, float* x, float* y, float* z) ZC_GUARDED {
  showLightPoint(key, Kind::LocalLight, x, y, z, "ZC_Show_Local_Light");
} ZC_FAILS()

void ZC_Show_Spot_Light(ZC_KEY key, float* position, float* target, char* options) ZC_GUARDED {
  const char* routine = "ZC_Show_Spot_Light";
  LightItem* l = itemOf<LightItem>(key, {Kind::SpotLight}, routine);
  put(position, l ? l->d.position : nullptr, 3);
  put(target, l ? l->d.target : nullptr, 3);
  // The options are stored as one text and come back through writeText; a failed lookup gives an
  // empty one.
  text(options, l ? l->d.options : std::string(), routine);
} ZC_FAILS()

void ZC_Show_Area_Light_Count(ZC_KEY key, int* count) ZC_GUARDED {
  LightItem* l = itemOf<LightItem>(key, {Kind::AreaLight}, "ZC_Show_Area_Light_Count");
  // Number of points, not floats; the points buffer of ZC_Show_Area_Light needs three times as
  // many floats.
  put(count, l ? count3(l->d.points) : 0);
} ZC_FAILS()

void ZC_Show_Area_Light(ZC_KEY key, int* count, float* points, char* options) ZC_GUARDED {
  const char* routine = "ZC_Show_Area_Light";
  LightItem* l = itemOf<LightItem>(key, {Kind::AreaLight}, routine);
  put(count, l ? count3(l->d.points) : 0);
  text(options, l ? l->d.options : std::string(), routine);
  // Count and options already hold defaults after a failed lookup; the points buffer is then left
  // as it was.
  if (l) put(points, l->d.points);
} ZC_FAILS()

bool ZC_Show_Polyline_Ink(ZC_KEY key, int* hidden) ZC_GUARDED {
  PointsItem* p = itemOf<PointsItem>(key, {Kind::Polyline}, "ZC_Show_Polyline_Ink");
  put(hidden, p ? p->d.hiddenTail : 0);
  // True only if the polyline carries the ink flag and is also the current ink according to the
  // store, so false does not mean that it was never inked. The null test comes first because the
  // rest dereferences p.
  return p && p->d.ink && geom::isCurrentInk(*p);
} ZC_FAILS(false)

}  // extern "C"
