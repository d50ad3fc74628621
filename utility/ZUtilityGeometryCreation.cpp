#include "utility/ZUtilityGeometryCreation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "foundation/detail/ZOpenSegment.h"
#include "utility/detail/ZGeometryCreationMath.h"
#include "zelvar/zc.h"

namespace {

std::string pathOf(long key) {
  char path[4096] = "";
  ZC_Show_Segment(key, path);
  return path;
}

std::string lastComponent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* const kRightHanded = "polygon handedness=right";

// Largest point and face-list sizes the graphics system takes (int counts).
constexpr long long kMaxCount = 0x7fffffff;

// Vectors sized for a solid; false (nothing to build) when the sizes do not fit or cannot be had.
bool allocate(std::vector<ZPoint>& points, long long pointCount, std::vector<int>& faces, long long faceCount) {
  if (pointCount > kMaxCount || faceCount > kMaxCount) return false;
  try {
    points.resize(static_cast<size_t>(pointCount));
    faces.resize(static_cast<size_t>(faceCount));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Points and faces of a sphere about the origin: m rings of n points, the lowest first.
void spherePoints(ZPoint* points, int* faces, float radius, int n, int m) {
  for (int j = 0; j < m; ++j) {
    const float theta = (float(j) + 0.5f) * 3.1415925f / float(m);
    const float c = float(std::cos(double(theta))), s = float(std::sin(double(theta)));
    ZUtilityGeometryCreation::GeneratePointsOnCircle(points + size_t(j) * size_t(n), ZPoint(0, -radius * c, 0),
                                                     radius * s, 1, n, false);
  }
  int* f = faces;
  for (int j = 0; j + 1 < m; ++j)
    for (int k = 0; k < n; ++k) {
      const int k1 = (k + 1) % n;
      *f++ = 4;
      *f++ = j * n + k;
      *f++ = j * n + k1;
      *f++ = (j + 1) * n + k1;
      *f++ = (j + 1) * n + k;
    }
  *f++ = n;
  for (int k = n - 1; k >= 0; --k) *f++ = k;
  *f++ = n;
  for (int k = 0; k < n; ++k) *f++ = (m - 1) * n + k;
}

long long sphereFaceLength(long long n, long long m) { return n * (5 * (m - 1) + 2) + 2; }

// Opens a child by name (an unnamed one for an oriented solid) for the scope of the guard.
struct OrientedSegment {
  explicit OrientedSegment(const char* name = "") { ZC_Open_Segment(name); }
  ~OrientedSegment() { ZC_Close_Segment(); }
  OrientedSegment(const OrientedSegment&) = delete;
  OrientedSegment& operator=(const OrientedSegment&) = delete;
  static void place(const ZPoint& position, const ZPoint& axis, const ZPoint& reference) {
    ZPoint third;
    ZC_Compute_Cross_Product(&axis.x, &reference.x, &third.x);
    ZUtilityGeometryCreation::SetupModellingMatrix(axis, reference, third, position);
  }
};

// A solid built about the origin, with its texture parameters (two per point) when it has them.
struct Solid {
  std::vector<ZPoint> points;
  std::vector<int> faces;
  std::vector<float> parameters;
};

// Sizes a solid; false when the sizes do not fit or cannot be had.
bool allocate(Solid& solid, long long pointCount, long long faceCount, bool parameters) {
  if (!allocate(solid.points, pointCount, solid.faces, faceCount)) return false;
  try {
    if (parameters) solid.parameters.resize(size_t(2 * pointCount));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The solid in a new unnamed child placed by (axis, reference, axis x reference, position).
long insertOriented(const Solid& solid, const ZPoint& position, const ZPoint& axis, const ZPoint& reference) {
  OrientedSegment open;
  ZC_Set_Heuristics(kRightHanded);
  const int count = int(solid.points.size());
  const long key = ZC_Insert_Shell(count, &solid.points[0].x, int(solid.faces.size()), solid.faces.data());
  if (key != -1 && !solid.parameters.empty())
    ZC_MSet_Vertex_Parameters(key, 0, count, 2, solid.parameters.data());
  OrientedSegment::place(position, axis, reference);
  return key;
}

// ---- textured solids: one layout of texture parameters for every solid ----

// Images are stored top row first while t runs up the image: t is turned here, for every solid.
void putParameter(float* out, float s, float t) {
  out[0] = s;
  out[1] = 1 - t;
}

// A ring of a textured solid of revolution about +y: its height, radius and t.
struct WrapRing {
  float y, radius, t;
};
// How a textured solid of revolution is closed at its first or last ring: not, by a flat disc, or by
// a fan of triangles to a pole at height y on the axis.
struct WrapEnd {
  enum Kind { kOpen, kDisc, kPole } kind;
  float y;
};

long long wrapEndPoints(const WrapEnd& end, long long n) {
  return end.kind == WrapEnd::kOpen ? 0 : n;
}
long long wrapEndFaces(const WrapEnd& end, long long n) {
  return end.kind == WrapEnd::kDisc ? n + 1 : end.kind == WrapEnd::kPole ? 4 * n : 0;
}

// A textured solid of revolution: each ring has sides + 1 points from the back (-z) seam counter-
// clockwise seen from above, the last on the first, so that s runs 0 to 1 without wrapping inside a
// face. Faces wind as the untextured solids do (reversed turns them all).
bool wrapSolid(const WrapRing* rings, int count, int sides, const WrapEnd& first, const WrapEnd& last,
               bool reversed, Solid& out) {
  const long long n = sides, row = n + 1;
  if (!allocate(out, count * row + wrapEndPoints(first, n) + wrapEndPoints(last, n),
                (count - 1) * n * 5 + wrapEndFaces(first, n) + wrapEndFaces(last, n), true))
    return false;
  const int sn = sides, sr = sides + 1;
  const float step = 6.283185f / float(sn);
  ZPoint* p = out.points.data();
  float* t = out.parameters.data();
  // Ring points at angle 3/2 pi (-z) going clockwise in the x-z plane, which is counter-clockwise
  // seen from above.
  auto ring = [&](const WrapRing& r, int points) {
    ZPoint* start = p;
    for (int i = 0; i < points; ++i, ++p)
      if (i < sn)
        ZUtilityGeometryCreation::GeneratePointOnCircle(*p, ZPoint(0, r.y, 0), r.radius, 1,
                                                        4.712389f - float(i) * step, false);
      else
        *p = *start;  // the seam's second point where the first is, exactly
    return start;
  };
  for (int j = 0; j < count; ++j) {
    ring(rings[j], sr);
    for (int i = 0; i < sr; ++i, t += 2) putParameter(t, float(i) / float(sn), rings[j].t);
  }
  int* f = out.faces.data();
  for (int j = 0; j + 1 < count; ++j)
    for (int i = 0; i < sn; ++i) {
      const int a = j * sr + i, b = a + 1, c = b + sr, d = a + sr;
      const int quad[4] = {b, a, d, c}, turned[4] = {a, b, c, d};
      *f++ = 4;
      f = std::copy(reversed ? turned : quad, (reversed ? turned : quad) + 4, f);
    }
  // The first end follows the ring order, the last goes against it, as the untextured caps do.
  const bool firstBelow = rings[0].y <= rings[count - 1].y;
  auto close = [&](const WrapEnd& end, const WrapRing& r, int base, bool ascending, bool below) {
    if (reversed) ascending = !ascending;
    if (end.kind == WrapEnd::kDisc) {
      const int disc = int(ring(r, sn) - out.points.data());
      for (int i = 0; i < sn; ++i, t += 2) {
        const ZPoint& q = out.points[size_t(disc + i)];
        const float x = r.radius != 0 ? q.x / (2 * r.radius) : 0,
                    z = r.radius != 0 ? q.z / (2 * r.radius) : 0;
        putParameter(t, 0.5f + x, below ? 0.5f + z : 0.5f - z);
      }
      *f++ = sn;
      for (int i = 0; i < sn; ++i) *f++ = disc + (ascending ? i : sn - 1 - i);
    } else if (end.kind == WrapEnd::kPole) {
      const int pole = int(p - out.points.data());
      for (int i = 0; i < sn; ++i, ++p, t += 2) {
        *p = ZPoint(0, end.y, 0);
        putParameter(t, (float(i) + 0.5f) / float(sn), below ? 0.f : 1.f);
        *f++ = 3;
        *f++ = pole + i;
        *f++ = base + (ascending ? i : i + 1);
        *f++ = base + (ascending ? i + 1 : i);
      }
    }
  };
  close(first, rings[0], 0, true, firstBelow);
  close(last, rings[count - 1], (count - 1) * sr, false, !firstBelow);
  return true;
}

// The whole image on each face of the cuboid of GenerateCuboidPoints(p, q), upright seen from outside.
void cuboidParameters(const ZPoint& p, const ZPoint& q, const ZPoint* points, float* out) {
  const ZPoint lo(std::min(p.x, q.x), std::min(p.y, q.y), std::min(p.z, q.z));
  const ZPoint hi(std::max(p.x, q.x), std::max(p.y, q.y), std::max(p.z, q.z));
  static constexpr int kAxis[6] = {2, 2, 0, 0, 1, 1};
  for (int face = 0; face < 6; ++face) {
    const int a = kAxis[face];
    // Faces 0, 2, 4 lie at q, faces 1, 3, 5 at p; which way a face looks tells its image's right and up.
    const float at = (&(face % 2 ? p : q).x)[a], other = (&(face % 2 ? q : p).x)[a];
    const bool positive = at > other || (at == other && face % 2);
    // The axes of the image's right (s) and up (t) and whether they run toward the larger corner.
    int right = 0, up = 1;
    bool rightUp = true, upUp = true;
    if (a == 2) rightUp = positive;              // front: +x; back: -x
    if (a == 0) right = 2, rightUp = !positive;  // right side: -z; left side: +z
    if (a == 1) up = 2, upUp = !positive;        // top: up toward -z; bottom: toward +z
    for (int c = 0; c < 4; ++c) {
      const float* v = &points[face * 4 + c].x;
      putParameter(out + (face * 4 + c) * 2, v[right] == (&(rightUp ? hi : lo).x)[right] ? 1.f : 0.f,
                   v[up] == (&(upUp ? hi : lo).x)[up] ? 1.f : 0.f);
    }
  }
}

bool orientedArgumentsOk(const ZPoint& position, const ZPoint& axis, const ZPoint& reference,
                         std::initializer_list<float> sizes) {
  for (float v : sizes)
    if (!std::isfinite(v)) return false;
  return zv_detail::IsFinitePoint(position) && zv_detail::IsFinitePoint(axis) && zv_detail::IsFinitePoint(reference);
}

}  // namespace

bool ZUtilityGeometryCreation::GeneratePointOnCircle(ZPoint& out, const ZPoint& centre, float radius, int plane,
                                                     float angle, bool convert) {
  if (plane < 0 || plane > 2) return false;
  const float u = radius * float(std::cos(double(angle))), v = radius * float(std::sin(double(angle)));
  ZPoint p = plane == 0 ? ZPoint(centre.x + u, centre.y + v, centre.z)
                        : (plane == 1 ? ZPoint(centre.x + u, centre.y, centre.z + v)
                                      : ZPoint(centre.x, centre.y + u, centre.z + v));
  if (convert) {
    ZPoint world = p;
    if (ZC_Compute_Coordinates(".", "viewpoint", &p.x, "world", &world.x)) p = world;
  }
  out = p;
  return true;
}

bool ZUtilityGeometryCreation::GeneratePointsOnCircle(ZPoint* out, const ZPoint& centre, float radius, int plane,
                                                      int count, bool convert) {
  if (count <= 0 || !out) return false;
  const float step = 6.283185f / float(count);
  bool ok = false;
  for (int i = 0; i < count; ++i) ok = GeneratePointOnCircle(out[i], centre, radius, plane, float(i) * step, convert);
  return ok;
}

bool ZUtilityGeometryCreation::GeneratePointsOnCircularArc(ZPoint* out, const ZPoint& centre, float radius,
                                                           int plane, int count, bool convert, float start,
                                                           float end) {
  if (count <= 0 || !out || !std::isfinite(start) || !std::isfinite(end)) return false;
  // Whole turns at once: adding one turn at a time never ends for a huge start.
  const double turn = 6.2831854820251465;
  double last = end;
  if (!(last > double(start))) last += (std::floor((double(start) - last) / turn) + 1) * turn;
  const float step = count > 1 ? float((last - double(start)) / double(count - 1)) : 0.f;
  bool ok = true;
  float angle = start;
  for (int i = 0; i < count; ++i, angle += step)
    ok = GeneratePointOnCircle(out[i], centre, radius, plane, angle, convert) && ok;
  return ok;
}

long ZUtilityGeometryCreation::CreateWireframeCircleWithEllipse(ZPoint& p1, ZPoint& p2, ZPoint& p3) {
  if (!zv_detail::IsFinitePoint(p1) || !zv_detail::IsFinitePoint(p2) || !zv_detail::IsFinitePoint(p3)) return -1;
  const double ux = double(p2.x) - p1.x, uy = double(p2.y) - p1.y, uz = double(p2.z) - p1.z;
  const double vx = double(p3.x) - p1.x, vy = double(p3.y) - p1.y, vz = double(p3.z) - p1.z;
  const double a = ux * ux + uy * uy + uz * uz, b = vx * vx + vy * vy + vz * vz;
  const double d = 2 * (ux * vx + uy * vy + uz * vz);
  const double denominator = 2 * a * 2 * b - d * d;  // 4 |u x v|^2: zero for collinear points
  if (!(denominator > 1e-12 * 4 * a * b) || !std::isfinite(denominator)) return -1;
  const double e = 1 / denominator;
  const double alpha = b * (-d * e) + a * (2 * b * e), beta = b * (2 * a * e) + a * (-d * e);
  const double cx = p1.x + alpha * ux + beta * vx, cy = p1.y + alpha * uy + beta * vy,
               cz = p1.z + alpha * uz + beta * vz;
  const double rx = p1.x - cx, ry = p1.y - cy, rz = p1.z - cz;
  const double R = std::sqrt(rx * rx + ry * ry + rz * rz);
  const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  const double wx = ny * rz - nz * ry, wy = nz * rx - nx * rz, wz = nx * ry - ny * rx;
  const double w = std::sqrt(wx * wx + wy * wy + wz * wz);
  if (!(w > 0) || !std::isfinite(w)) return -1;
  const float centre[3] = {float(cx), float(cy), float(cz)};
  const float minor[3] = {float(cx + R / w * wx), float(cy + R / w * wy), float(cz + R / w * wz)};
  return ZC_Insert_Elliptical_Arc(centre, &p1.x, minor, 0, 1);
}

void ZUtilityGeometryCreation::SetupModellingMatrix(ZPoint a, ZPoint b, ZPoint c, ZPoint translation) {
  const float m[16] = {a.x, a.y, a.z, 0, b.x, b.y, b.z, 0, c.x, c.y, c.z, 0,
                       translation.x, translation.y, translation.z, 1};
  ZC_Set_Modelling_Matrix(m);
}

long ZUtilityGeometryCreation::CreateSphere(const char* segment, ZPoint centre, float radius, int sides) {
  if (!segment || sides < 2 || !std::isfinite(radius) || !zv_detail::IsFinitePoint(centre)) return -1;
  const long long n = sides, m = n / 2;
  std::vector<ZPoint> points;
  std::vector<int> faces;
  const bool built = n * m <= kMaxCount && allocate(points, n * m, faces, sphereFaceLength(n, m));
  if (built) {
    spherePoints(points.data(), faces.data(), radius, int(n), int(m));
    for (ZPoint& p : points) p += centre;
  }
  OrientedSegment open(segment);
  if (!built) return -1;
  ZC_Set_Heuristics(kRightHanded);
  return ZC_Insert_Shell(int(points.size()), &points[0].x, int(faces.size()), faces.data());
}

long ZUtilityGeometryCreation::CreateSphere(ZPoint centre, float radius, int sides, ZPoint axis,
                                            ZPoint reference, bool textured) {
  if (sides < 2 || !orientedArgumentsOk(centre, axis, reference, {radius})) return -1;
  const long long n = sides, m = n / 2;
  Solid solid;
  if (textured) {
    // The rings' points (and the poles') must fit before anything is made for them.
    if (m * (n + 1) + 2 * n > kMaxCount) return -1;
    std::vector<WrapRing> rings;
    try {
      rings.resize(size_t(m));
    } catch (const std::bad_alloc&) {
      return -1;
    }
    for (long long j = 0; j < m; ++j) {
      const float theta = (float(j) + 0.5f) * 3.1415925f / float(m);
      rings[size_t(j)] = {-radius * float(std::cos(double(theta))), radius * float(std::sin(double(theta))),
                          (float(j) + 0.5f) / float(m)};
    }
    if (!wrapSolid(rings.data(), int(m), int(n), {WrapEnd::kPole, -radius}, {WrapEnd::kPole, radius}, false,
                   solid))
      return -1;
    return insertOriented(solid, centre, axis, reference);
  }
  if (n * m > kMaxCount || !allocate(solid, n * m, sphereFaceLength(n, m), true)) return -1;
  spherePoints(solid.points.data(), solid.faces.data(), radius, int(n), int(m));
  for (long long j = 0; j < m; ++j)
    for (long long k = 0; k < n; ++k) {
      solid.parameters[size_t(2 * (j * n + k))] = float(j) / float(m);
      solid.parameters[size_t(2 * (j * n + k) + 1)] = float(k) / float(n);
    }
  return insertOriented(solid, centre, axis, reference);
}

long ZUtilityGeometryCreation::CreateCone(ZPoint position, float radius, float height, int sides, ZPoint axis,
                                          ZPoint reference, bool textured) {
  if (!orientedArgumentsOk(position, axis, reference, {radius, height})) return -1;
  const long long n = std::max(sides, 4), m = std::max(2LL, n / 4);
  const int sn = int(n), sm = int(m);
  // Ring j at the height fraction 1 - 1/2^j, the last on the apex.
  auto fraction = [sm](int j) { return j + 1 == sm ? 1.f : 1.f - float(std::ldexp(1.0, -j)); };
  Solid solid;
  if (textured) {
    if (m * (n + 1) + n > kMaxCount) return -1;
    std::vector<WrapRing> rings;
    try {
      rings.resize(size_t(m));
    } catch (const std::bad_alloc&) {
      return -1;
    }
    for (int j = 0; j < sm; ++j)
      rings[size_t(j)] = {fraction(j) * height, radius - fraction(j) * radius, fraction(j)};
    if (!wrapSolid(rings.data(), sm, sn, {WrapEnd::kDisc, 0}, {WrapEnd::kOpen, 0}, height < 0, solid))
      return -1;
    return insertOriented(solid, position, axis, reference);
  }
  if (!allocate(solid, n * (m + 1), n * (5 * (m - 1) + 1) + 1, false)) return -1;
  std::vector<ZPoint>& points = solid.points;
  for (int j = 0; j < sm; ++j)
    GeneratePointsOnCircle(&points[size_t(j) * size_t(n)], ZPoint(0, fraction(j) * height, 0),
                           radius - fraction(j) * radius, 1, sn, false);
  GeneratePointsOnCircle(&points[size_t(m) * size_t(n)], ZPoint(0, 0, 0), radius, 1, sn, false);
  int* f = solid.faces.data();
  for (int j = 0; j + 1 < sm; ++j)
    for (int k = 0; k < sn; ++k) {
      const int k1 = (k + 1) % sn;
      const int a = j * sn + k, b = j * sn + k1, c = (j + 1) * sn + k1, d = (j + 1) * sn + k;
      const int quad[4] = {c, d, a, b}, reversed[4] = {b, a, d, c};
      *f++ = 4;
      f = std::copy(height >= 0 ? quad : reversed, (height >= 0 ? quad : reversed) + 4, f);
    }
  *f++ = sn;
  for (int k = 0; k < sn; ++k) *f++ = sm * sn + (height >= 0 ? sn - 1 - k : k);
  return insertOriented(solid, position, axis, reference);
}

long ZUtilityGeometryCreation::CreateCylinder(ZPoint position, float radius, float height, int sides,
                                              ZPoint axis, ZPoint reference, bool textured) {
  if (sides < 1 || !orientedArgumentsOk(position, axis, reference, {radius, height})) return -1;
  const long long n = sides;
  Solid solid;
  if (textured) {
    const WrapRing rings[2] = {{0, radius, 0}, {height, radius, 1}};
    if (!wrapSolid(rings, 2, sides, {WrapEnd::kDisc, 0}, {WrapEnd::kDisc, 0}, height < 0, solid)) return -1;
    return insertOriented(solid, position, axis, reference);
  }
  if (!allocate(solid, 4 * n, 7 * n + 2, false)) return -1;
  std::vector<ZPoint>& points = solid.points;
  const int sn = sides;
  GeneratePointsOnCircle(&points[0], ZPoint(0, 0, 0), radius, 1, sn, false);
  GeneratePointsOnCircle(&points[size_t(n)], ZPoint(0, height, 0), radius, 1, sn, false);
  std::copy_n(points.begin(), size_t(2 * n), points.begin() + 2 * n);
  int* f = solid.faces.data();
  for (int k = 0; k < sn; ++k) {
    const int k1 = (k + 1) % sn;
    const int up[5] = {4, sn + k1, sn + k, k, k1}, down[5] = {4, k1, k, sn + k, sn + k1};
    f = std::copy(height >= 0 ? up : down, (height >= 0 ? up : down) + 5, f);
  }
  *f++ = sn;
  for (int k = 0; k < sn; ++k) *f++ = height >= 0 ? 3 * sn - 1 - k : 2 * sn + k;
  *f++ = sn;
  for (int k = 0; k < sn; ++k) *f++ = height >= 0 ? 3 * sn + k : 4 * sn - 1 - k;
  return insertOriented(solid, position, axis, reference);
}

namespace {

// Each face's corners in turn; written straight to out, as a table copied in afterwards stalled on
// loads of what its own stores had just written. Made in place: out may be raw storage.
[[gnu::always_inline]] inline void CuboidPoints(const ZPoint P, const ZPoint Q, ZPoint* out) {
  const auto put = [&out](float x, float y, float z) { ::new (static_cast<void*>(out++)) ZPoint(x, y, z); };
  put(Q.x, Q.y, Q.z), put(Q.x, P.y, Q.z), put(P.x, P.y, Q.z), put(P.x, Q.y, Q.z);  // z = Q.z
  put(Q.x, P.y, P.z), put(Q.x, Q.y, P.z), put(P.x, Q.y, P.z), put(P.x, P.y, P.z);  // z = P.z
  put(Q.x, Q.y, P.z), put(Q.x, P.y, P.z), put(Q.x, P.y, Q.z), put(Q.x, Q.y, Q.z);  // x = Q.x
  put(P.x, Q.y, Q.z), put(P.x, P.y, Q.z), put(P.x, P.y, P.z), put(P.x, Q.y, P.z);  // x = P.x
  put(Q.x, Q.y, Q.z), put(P.x, Q.y, Q.z), put(P.x, Q.y, P.z), put(Q.x, Q.y, P.z);  // y = Q.y
  put(Q.x, P.y, Q.z), put(Q.x, P.y, P.z), put(P.x, P.y, P.z), put(P.x, P.y, Q.z);  // y = P.y
}

}  // namespace

[[gnu::hot]] void ZUtilityGeometryCreation::GenerateCuboidPoints(const ZPoint* p, const ZPoint* q,
                                                                 ZPoint* out) {
  CuboidPoints(*p, *q, out);
}

[[gnu::hot]] long ZUtilityGeometryCreation::CreateCuboid(const ZPoint* first, const ZPoint* second,
                                                         bool textured) {
  if (!first || !second || !zv_detail::IsFinitePoint(*first) || !zv_detail::IsFinitePoint(*second)) return -1;
  // Raw storage: every point is written below, so none is zeroed first. Made here rather than through
  // GenerateCuboidPoints, an exported call that would go through the procedure linkage table.
  alignas(ZPoint) unsigned char storage[24 * sizeof(ZPoint)];
  ZPoint* points = reinterpret_cast<ZPoint*>(storage);
  CuboidPoints(*first, *second, points);
  // Face i is corners 4i to 4i + 3.
  static constexpr int kFaces[30] = {4, 0,  1,  2,  3,  4, 4,  5,  6,  7,  4, 8,  9,  10, 11,
                                     4, 12, 13, 14, 15, 4, 16, 17, 18, 19, 4, 20, 21, 22, 23};
  ZC_Set_Heuristics(kRightHanded);
  const long key = ZC_Insert_Shell(24, &points[0].x, 30, kFaces);
  if (textured && key != -1) {
    float parameters[48];
    cuboidParameters(*first, *second, points, parameters);
    ZC_MSet_Vertex_Parameters(key, 0, 24, 2, parameters);
  }
  return key;
}

void ZUtilityGeometryCreation::SetCuttingPlaneVisibilityForAll(long key, const char* visibility) {
  if (key == -1 || !visibility) return;
  // Collect first: opening segments inside a running search would disturb it.
  std::vector<long> planes;
  {
    zv_detail::ZOpenKey open(key);
    char type[64];
    ZC_KEY k = -1;
    ZC_Begin_Contents_Search("...", "segments");
    while (ZC_Find_Contents(type, &k))
      if (k != key && lastComponent(pathOf(k)) == "cp") planes.push_back(k);
    ZC_End_Contents_Search();
  }

  for (long plane : planes) {
    long owner = -1;
    ZC_Show_Owner_By_Key(plane, &owner);
    const std::string ownerPath = owner == -1 ? std::string() : pathOf(owner);
    const bool section = ownerPath.find("twosection") != std::string::npos ||
                         ownerPath.find("threesection") != std::string::npos;
    zv_detail::ZOpenKey open(plane);
    if (section) ZC_Open_Segment("temp");
    ZC_Set_Visibility(visibility);
    if (section) ZC_Close_Segment();
  }
}
