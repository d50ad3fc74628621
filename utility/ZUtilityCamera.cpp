/*
 * Does vector, matrix and camera arithmetic for views and keeps no state between calls. Matrices
 * are 16 floats stored by rows for row vectors, with the translation in elements 12 to 14.
 * NetCamera fills a ZCamera from a segment key, Camera_To_Transform turns a camera into matrices,
 * and LocalPixelsToWorld inverts those to get back from pixels. CalculateBoundingInfo,
 * ConvertLocalPixelsToLocalWindow and ReadjustTarget open the segments they need, whereas
 * RotateToVector acts on whatever segment the caller has open.
 */
#include "utility/ZUtility.h"

#include "core/ZBaseView.h"
#include "foundation/detail/ZOpenSegment.h"
#include "utility/detail/ZEntityLevel.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "zelvar/zc.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

const float ZUtility::PI = 3.1415925f;
const float ZUtility::EH_Epsilon = 0.01f;

namespace {

const double kRadToDeg = 57.295776;

using OpenKey = zv_detail::ZOpenKey;

using zutility::EntityLevel;

float Length(const ZPoint& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }
float Dot(const ZPoint& a, const ZPoint& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
ZPoint Cross(const ZPoint& a, const ZPoint& b) {
  return ZPoint(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// A zero vector comes back unchanged instead of being divided by zero, so callers can't count on a
// unit result.
ZPoint Normalized(const ZPoint& p) {
  float l = Length(p);
  return l > 0 ? p / l : p;
}

void Identity(float* m) {
  // The multiples of 5 (0, 5, 10 and 15) are the diagonal of a 4 by 4 matrix.
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// acos in degrees of n / d with the guards of the segment rotation.
float GuardedAcosDegrees(float n, float d) {
  // A zero divisor is replaced, so 0 / 0 turns into 0 and gives 90 degrees. The cap below 1 makes
  // n equal to d come out as about 0.26 degrees, and rounding past -1 gives 180 instead of NaN.
  if (d == 0) d = 1e-7f;
  float c = n / d;
  if (c >= 1) c = 0.99999f;
  if (c < -1) return 180.0f;
  return static_cast<float>(std::acos(c) * kRadToDeg);
}

void NetCamera(long key, ZCamera& cam) {
  char projection[4096] = "";
  ZC_KEY k = key;
  // The call gets the address of each x and fills three floats from there, so ZPoint must keep x,
  // y and z adjacent and in that order.
  ZC_PShow_Net_Camera(1, &k, &cam.position.x, &cam.target.x, &cam.up_vector.x, &cam.field_width,
                      &cam.field_height, projection);
  // The text is read into a large local buffer first, then cut to the size of the camera's own
  // field and terminated.
  std::snprintf(cam.projection, sizeof cam.projection, "%s", projection);
  cam.valid = true;
}

}  // namespace

// The graphics system's clock: one time source, which hosts and tests can drive, serves timers,
// transitions and clicks alike.
float ZUtility::GetTime() {
  float t = 0;
  ZC_Show_Time(&t);
  return t;
}

// Swaps each component on its own, leaving a as the minimum corner and b as the maximum: (3, 1, 5)
// and (2, 4, 0) become (2, 1, 0) and (3, 4, 5).
void ZUtility::Order(ZPoint* a, ZPoint* b) {
  float* pa[3] = {&a->x, &a->y, &a->z};
  float* pb[3] = {&b->x, &b->y, &b->z};
  for (int i = 0; i < 3; ++i)
    if (*pa[i] > *pb[i]) std::swap(*pa[i], *pb[i]);
}

void ZUtility::ClampPointToWindow(ZPoint* p) {
  auto clamp = [](float& v) { v = v < -1 ? -1 : (v > 1 ? 1 : v); };
  clamp(p->x);
  clamp(p->y);
  clamp(p->z);
}

bool ZUtility::PointsEqual(const ZPoint* a, const ZPoint* b) { return a->Equal(b, 1e-5f); }

// Compares exactly, so a matrix that is off by mere rounding doesn't count as identity.
bool ZUtility::IsIdentityMatrix(const float* m) {
  for (int i = 0; i < 16; ++i)
    if (m[i] != ((i % 5 == 0) ? 1.0f : 0.0f)) return false;
  return true;
}

// The length must not be zero; unlike Normalized, this divides without a test.
void ZUtility::NormalizeDoublePrecisionVector(double* v) {
  double l = ComputeDoublePrecisionVectorLength(v);
  v[0] /= l;
  v[1] /= l;
  v[2] /= l;
}

double ZUtility::ComputeDoublePrecisionVectorLength(const double* v) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

double ZUtility::ComputeDoublePrecisionDotProduct(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void ZUtility::ComputeDoublePrecisionCrossProduct(const double* a, const double* b, double* out) {
  // The result is built in r first, so out may be the same array as a or b.
  double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  out[0] = r[0];
  out[1] = r[1];
  out[2] = r[2];
}

float ZUtility::ComputeAngleBetweenVector(ZPoint a, ZPoint b) {
  a = Normalized(a);
  b = Normalized(b);
  // atan2 on the sine and cosine gives 0 to 180 degrees and needs no clamp against rounding, as
  // acos would. For the x and y axes it gets (1, 0) and returns 90; a zero vector gives 0.
  return static_cast<float>(std::atan2(Length(Cross(a, b)), Dot(a, b)) * kRadToDeg);
}

void ZUtility::InterpolateNormalAlongEdge(const ZPoint& p1, const ZPoint& u1, const ZPoint& p2, const ZPoint& u2,
                                          const ZPoint& p, ZPoint& out) {
  float edge = Length(p2 - p1);
  // The fraction comes from an unsigned distance, so p is expected between p1 and p2. An edge of
  // no length takes u1.
  float t = edge > 0 ? Length(p - p1) / edge : 0.0f;
  out = Normalized(u1 + (u2 - u1) * t);
}

bool ZUtility::IntersectionLinePlane(const ZPoint* p1, const ZPoint* p2, const ZPlane* plane, ZPoint* out) {
  double den = double(plane->a()) * (p1->x - p2->x) + double(plane->b()) * (p1->y - p2->y) +
               double(plane->c()) * (p1->z - p2->z);
  // A line parallel to the plane has no single intersection; out is left untouched.
  if (std::fabs(den) < 1e-12) return false;
  // The fraction s is 0 at p1 and 1 at p2 and isn't limited to that range, so the whole line is
  // tested, not the segment. With the plane z = 0 and heights 3 and 1, s is 3 / 2 and z becomes 3
  // - 2 * 1.5 = 0.
  double s = plane->ClassifyPoint(*p1) / den;
  *out = *p1 + (*p2 - *p1) * static_cast<float>(s);
  return true;
}

int ZUtility::ConstrainToVector(const float* matrix, ZPoint direction, float* out) {
  if (out != matrix) std::memcpy(out, matrix, 16 * sizeof(float));
  ZPoint u = Normalized(direction);
  ZPoint t(matrix[12], matrix[13], matrix[14]);
  // Keeps just the part of the translation that lies along the direction: (3, 4, 0) against (2, 0,
  // 0) becomes (3, 0, 0). The rotation and scale elements stay as they were.
  ZPoint p = u * Dot(u, t);
  out[12] = p.x;
  out[13] = p.y;
  out[14] = p.z;
  return 0;
}

// Keeps the part of the polygon where the plane equation is positive or zero and returns its
// vertex count. A convex polygon can grow by one vertex, so out needs count + 1 places, and it
// must not overlap v because cut points are written ahead of vertices still to be read.
int ZUtility::ClipPolygonAgainstPlane(int count, const ZPoint* v, const float* plane, ZPoint* out, bool* whole) {
  if (whole) *whole = false;
  if (count <= 0) return 0;
  auto value = [plane](const ZPoint& p) {
    return double(plane[0]) * p.x + double(plane[1]) * p.y + double(plane[2]) * p.z + plane[3];
  };
  auto side = [&](const ZPoint& p) {
    double d = value(p);
    // Points within 1e-9 count as lying on the plane. They are kept as they are and never start a
    // cut, which would only duplicate them.
    return d > 1e-9 ? 1 : (d < -1e-9 ? -1 : 0);
  };
  int inside = 0, outside = 0;
  for (int i = 0; i < count; ++i) {
    int s = side(v[i]);
    inside += s > 0;
    outside += s < 0;
  }
  // With nothing outside the polygon is copied as it stands, even if it lies wholly in the plane,
  // and whole reports that no cut was made.
  if (outside == 0) {
    for (int i = 0; i < count; ++i) out[i] = v[i];
    if (whole) *whole = true;
    return count;
  }
  // Some vertices are outside and the others at most touch the plane, so no area remains.
  if (inside == 0) return 0;
  // p outside, q inside.
  auto cut = [&](const ZPoint& p, const ZPoint& q) {
    ZPoint d = p - q;
    double den = double(plane[0]) * d.x + double(plane[1]) * d.y + double(plane[2]) * d.z;
    // With values -1 at p and 3 at q, den is -4 and the cut lies 0.25 of the way from p to q. As
    // the outside point always comes first, a shared edge gives the same point whichever way it is
    // walked.
    return p - d * static_cast<float>(value(p) / den);
  };
  int n = 0;
  // Starting from the last vertex makes the closing edge part of the loop.
  int prevSide = side(v[count - 1]);
  const ZPoint* prev = &v[count - 1];
  for (int i = 0; i < count; ++i) {
    int s = side(v[i]);
    if (s >= 0) {
      if (s > 0 && prevSide < 0) out[n++] = cut(*prev, v[i]);
      out[n++] = v[i];
    } else if (prevSide > 0) {
      out[n++] = cut(v[i], *prev);
    }
    prev = &v[i];
    prevSide = s;
  }
  return n;
}

bool ZUtility::IsPointInsideAllEdges(const float* point, const float* points, int count, const int* indices,
                                     const float* normal, float tolerance) {
  if (count < 3) return false;
  auto at = [&](int i) {
    // The index wraps, so i + 1 and i + 2 stay valid at the end of the loop.
    const float* p = points + 3 * indices[i % count];
    return ZPoint(p[0], p[1], p[2]);
  };
  ZPoint face(normal[0], normal[1], normal[2]);
  ZPoint pt(point[0], point[1], point[2]);
  bool decided = false, innerPositive = true;
  for (int i = 0; i < count; ++i) {
    ZPoint a = at(i), b = at(i + 1);
    ZPoint dir = b - a;
    float dl = Length(dir);
    // Repeated vertices give an edge without direction, which is skipped to avoid dividing by
    // zero.
    if (dl == 0) continue;
    ZPoint n = Cross(dir / dl, face);
    float nl = Length(n);
    if (nl == 0) continue;
    n /= nl;
    float d = -Dot(n, b);
    if (!decided) {
      // The sign of the inner side is taken once, from the vertex after the first usable edge, and
      // reused for the others. This lets either winding work, but relies on a convex face.
      innerPositive = Dot(n, at(i + 2)) + d > 0;
      decided = true;
    }
    float s = Dot(n, pt) + d;
    bool outer = innerPositive ? s < 0 : s > 0;
    if (outer) return std::fabs(s) < tolerance;
  }
  // If every edge was degenerate there was nothing to test against, and the answer is false.
  return decided;
}

void ZUtility::CalculateBoundingInfo(long key, ZPoint& min, ZPoint& max, ZPoint& halfSize, ZPoint& centre) {
  {
    OpenKey open(key);
    ZC_Compute_Circumcuboid(".", &min.x, &max.x);
  }
  ZPoint zero;
  // A box with both corners at the origin becomes a cube 0.2 wide, so halfSize isn't zero there.
  if (min.Equal(zero, 1e-30f) && max.Equal(zero, 1e-30f)) {
    min.Set(-0.1f, -0.1f, -0.1f);
    max.Set(0.1f, 0.1f, 0.1f);
  }
  centre = (min + max) * 0.5f;
  halfSize = max - centre;
}

// Builds the axes from the line of sight, z pointing from target to position. up should be
// perpendicular to that line, since x isn't normalized again. Position (0, 0, 5), target at the
// origin and up (0, 1, 0) give the identity rotation.
void ZUtility::GetMatrixFromCamera(ZPoint position, ZPoint target, ZPoint up, ZPoint translation, float* out) {
  ZPoint z = Normalized(position - target);
  up = Normalized(up);
  ZPoint x = Cross(up, z);
  ZPoint y = Cross(z, x);
  const ZPoint rows[4] = {x, y, z, translation};
  for (int r = 0; r < 4; ++r) {
    out[r * 4 + 0] = rows[r].x;
    out[r * 4 + 1] = rows[r].y;
    out[r * 4 + 2] = rows[r].z;
    out[r * 4 + 3] = r == 3 ? 1.0f : 0.0f;
  }
}

void ZUtility::GetCameraFromMatrix(const float* m, ZPoint*, ZPoint* target, ZPoint* up, ZPoint* translation) {
  target->Set(m[0], m[1], m[2]);
  up->Set(m[4], m[5], m[6]);
  translation->Set(m[12], m[13], m[14]);
}

void ZUtility::QuaternionToMatrix(const float* q, float* m) {
  float x = q[0], y = q[1], z = q[2], w = q[3];
  // Dividing by the squared length lets q be of any length except zero. A quarter turn about z,
  // (0, 0, 0.7071, 0.7071), gives s = 2 and a first row of (0, 1, 0), so x turns into y.
  float s = 2.0f / (x * x + y * y + z * z + w * w);
  const float r[16] = {1 - s * (y * y + z * z), s * (x * y + z * w), s * (x * z - y * w), 0,
                       s * (x * y - z * w), 1 - s * (x * x + z * z), s * (y * z + x * w), 0,
                       s * (x * z + y * w), s * (y * z - x * w), 1 - s * (x * x + y * y), 0,
                       0, 0, 0, 1};
  std::memcpy(m, r, sizeof r);
}

void ZUtility::MatrixToQuaternion(const float* m, float* q) {
  auto M = [m](int i, int j) { return m[i * 4 + j]; };
  float t = M(0, 0) + M(1, 1) + M(2, 2);
  // A positive trace keeps r above 1, so dividing by it is stable. The identity has t = 3, r = 2
  // and q[3] = 1.
  if (t > 0) {
    float r = std::sqrt(t + 1);
    float f = 0.5f / r;
    q[3] = r / 2;
    q[0] = (M(1, 2) - M(2, 1)) * f;
    q[1] = (M(2, 0) - M(0, 2)) * f;
    q[2] = (M(0, 1) - M(1, 0)) * f;
    return;
  }
  // Otherwise w may be near zero, so the largest diagonal element is solved first. A half turn
  // about x has the diagonal (1, -1, -1), which gives i = 0, r = 2 and q[0] = 1.
  int i = M(1, 1) > M(0, 0) ? 1 : 0;
  if (M(2, 2) > M(i, i)) i = 2;
  int j = (i + 1) % 3, k = (j + 1) % 3;
  float r = std::sqrt(M(i, i) - M(j, j) - M(k, k) + 1);
  float f = 0.5f / r;
  q[i] = r / 2;
  q[3] = (M(j, k) - M(k, j)) * f;
  q[j] = (M(i, j) + M(j, i)) * f;
  q[k] = (M(i, k) + M(k, i)) * f;
}

void ZUtility::TransitionQuaternion(const float* q1, const float* q2, float t, float* out) {
  double c = double(q1[0]) * q2[0] + double(q1[1]) * q2[1] + double(q1[2]) * q2[2] + double(q1[3]) * q2[3];
  double s1, s2;
  // The two tests keep sin(w) away from zero: nearly equal inputs are blended linearly, and nearly
  // opposite ones take the branch at the end.
  if (1 + c > 0.00001) {
    if (1 - c > 0.00001) {
      double w = c < -1 ? M_PI : (c > 1 ? 0 : std::acos(c));
      s1 = std::sin((1 - t) * w) / std::sin(w);
      s2 = std::sin(t * w) / std::sin(w);
    } else {
      s1 = 1 - t;
      s2 = t;
    }
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(s1 * q1[i] + s2 * q2[i]);
    return;
  }
  const float p[3] = {-q1[1], q1[0], -q1[3]};
  s1 = std::sin((1 - t) * M_PI / 2);
  s2 = std::sin(t * M_PI / 2);
  float w = q1[2];
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(s1 * q1[i] + s2 * p[i]);
  out[3] = w;
}

void ZUtility::ComputeVectorToVectorRotationMatrix(float* out, ZPoint from, ZPoint to) {
  from = Normalized(from);
  to = Normalized(to);
  ZPoint axis = Cross(from, to);
  float c = Dot(from, to);
  float s = Length(axis);
  if (s > -0.00001f && s < 0.00001f) {
    // Parallel vectors need no turn. A zero vector also lands here, as its dot product is 0.
    if (c >= 0) return Identity(out);
    // Opposite vectors have no cross product, so an axis perpendicular to from is made by swapping
    // two components and negating one. For from = (1, 0, 0) it is (0, -1, 0).
    if (std::fabs(from.x) > 0.00001f)
      axis.Set(from.y, -from.x, 0);
    else if (std::fabs(from.y) > 0.00001f)
      axis.Set(-from.y, from.x, 0);
    else if (std::fabs(from.z) > 0.00001f)
      axis.Set(-from.z, 0, from.x);
    else
      return Identity(out);
  }
  // s and c are still those of the original pair, so the opposite case gives 180 degrees even
  // though axis was replaced.
  float angle = static_cast<float>(std::atan2(s, c) * kRadToDeg);
  // The graphics system turns positive angles counter-clockwise about the axis, so from x to = axis
  // needs the angle itself.
  ZC_Compute_Offaxis_Rotation(axis.x, axis.y, axis.z, angle, out);
}

void ZUtility::GetViewplaneVectors(long key, double* a, double* b) {
  ZCamera cam;
  NetCamera(key, cam);
  double d[3] = {double(cam.position.x) - cam.target.x, double(cam.position.y) - cam.target.y,
                 double(cam.position.z) - cam.target.z};
  double up[3] = {cam.up_vector.x, cam.up_vector.y, cam.up_vector.z};
  a[0] = d[0];
  a[1] = d[1];
  a[2] = d[2];
  NormalizeDoublePrecisionVector(a);
  double side[3];
  ComputeDoublePrecisionCrossProduct(d, up, side);
  NormalizeDoublePrecisionVector(side);
  // With the camera at (0, 0, 5), the target at the origin and up (0, 1, 0), a is (0, 0, 1), side
  // is (-1, 0, 0) and b is (0, -1, 0). The position must differ from the target and up must not be
  // parallel to the line of sight, or a length of zero is divided by.
  ComputeDoublePrecisionCrossProduct(a, side, b);
}

int ZUtility::CalculateMajorAxis(ZBaseView* view) {
  ZCamera cam;
  NetCamera(view->GetSceneKey(), cam);
  float x = std::fabs(cam.up_vector.x), y = std::fabs(cam.up_vector.y), z = std::fabs(cam.up_vector.z);
  // Ties go to z first, then y. The results aren't component indexes: y gives 0, x gives 1 and z
  // gives 2.
  if (z >= x && z >= y) return 2;
  if (y >= x && y >= z) return 0;
  return 1;
}

void ZUtility::GetCameraFromGLFrustum(double left, double right, double bottom, double top, double nearPlane,
                                      double farPlane, bool perspective, ZPoint& position, ZPoint& target,
                                      ZPoint& up, char* projection, double& width, double& height, double& scale,
                                      int projectionSize) {
  double cx = (left + right) / 2, cy = (bottom + top) / 2, tz = (nearPlane + farPlane) / 2;
  target.Set(float(cx), float(cy), float(tz));
  position.Set(float(cx), float(cy), 0);
  up.Set(0, 1, 0);
  width = right - left;
  height = top - bottom;
  char text[256];
  if (!perspective) {
    position.z = float(nearPlane);
    scale = 1;
    std::snprintf(text, sizeof text, "orthographic");
  } else {
    // The frustum sizes apply at the near plane, so they are enlarged to the target's depth. With
    // near 1 and far 3, tz is 2, scale is 0.5 and a width of 2 becomes 4.
    scale = nearPlane / tz;
    width /= scale;
    height /= scale;
    if (target.x == 0 && target.y == 0) {
      std::snprintf(text, sizeof text, "perspective");
    } else {
      // %f follows the C locale, and a decimal comma would blur the comma between the two angles,
      // so c has to stay alive until the text is written.
      zv_detail::ZLocaleSwitch c;
      std::snprintf(text, sizeof text, "oblique perspective = (%f, %f)",
                    std::atan2(double(target.x), double(target.z)) * kRadToDeg,
                    -std::atan2(double(target.y), double(target.z)) * kRadToDeg);
    }
  }
  if (projection && projectionSize > 0) std::snprintf(projection, size_t(projectionSize), "%s", text);
}

void ZUtility::Camera_To_Transform(const ZCamera* camera, float* view, float* projection, float* combined) {
  ZPoint v = camera->target - camera->position;
  float L = Length(v);
  const ZPoint& up = camera->up_vector;
  ZPoint x = Normalized(Cross(up, v));
  v = Normalized(v);
  const ZPoint& t = camera->target;
  // The columns hold the camera axes, and the last row moves the target to the origin. up goes in
  // as it is, so it must already be a unit vector perpendicular to v.
  const float m[16] = {x.x, up.x, v.x, 0, x.y, up.y, v.y, 0, x.z, up.z, v.z, 0,
                       -Dot(x, t), -Dot(up, t), -Dot(v, t), 1};
  std::memcpy(view, m, sizeof m);
  // Scales the field to -1 to 1 and the camera distance to 1, so the camera sits at z = -1. L and
  // both field sizes must not be zero.
  ZC_Compute_Scale_Matrix(2 / camera->field_width, 2 / camera->field_height, 1 / L, projection);
  // Makes w equal to 1 + z / L: 1 at the target and 0 at the camera.
  if (std::strcmp(camera->projection, "perspective") == 0) projection[11] = projection[10];
  ZC_Compute_Matrix_Product(view, projection, combined);
}

void ZUtility::LocalPixelsToWorld(const ZCamera* camera, bool leftHanded, float wx, float wy, float w, float h,
                                  float* out) {
  float m[16], v[16], p[16], c[16];
  Identity(m);
  Camera_To_Transform(camera, v, p, c);
  for (int r = 0; r < 4; ++r) {
    // Maps pixel 0 to -1 and pixel w - 1 to 1; y runs the other way, from 1 at the top to -1. For
    // w = 101, pixel 50 gives 50 * 2 / 100 - 1 = 0.
    m[r * 4 + 0] = m[r * 4 + 0] * 2 / (w - 1) - m[r * 4 + 3];
    m[r * 4 + 1] = m[r * 4 + 1] * -2 / (h - 1) + m[r * 4 + 3];
  }
  float ratio = (h / w) * (wx / wy);
  float cr = camera->field_width / camera->field_height;
  float xf = 1, yf = 1;
  // One factor stays 1 and the other is at most 1, so dividing by them can only widen the range.
  // With cr 1 and ratio 2, yf is 0.5 and the edge y = 1 becomes 2.
  if (ratio > cr)
    yf = cr / ratio;
  else
    xf = ratio / cr;
  if (leftHanded) xf = -xf;
  for (int r = 0; r < 4; ++r) {
    m[r * 4 + 0] /= xf;
    m[r * 4 + 1] /= yf;
  }
  float inv[16], tmp[16];
  // With row vectors the view is applied before the projection, so undoing them takes the
  // projection's inverse first and the view's second.
  ZC_Compute_Matrix_Inverse(p, inv);
  ZC_Compute_Matrix_Product(m, inv, tmp);
  ZC_Compute_Matrix_Inverse(v, inv);
  ZC_Compute_Matrix_Product(tmp, inv, out);
}

void ZUtility::ConvertLocalPixelsToLocalWindow(ZBaseView* view, const ZPoint* in, ZPoint* out) {
  ZPoint result;
  OpenKey open(view->GetSceneKey());
  // The answer goes to a local first. Without out it is written back over in, despite the const,
  // so that point must be writable.
  ZC_Compute_Coordinates(".", "local pixels", &in->x, "local window", &result.x);
  *(out ? out : const_cast<ZPoint*>(in)) = result;
}

void ZUtility::RotateToVector(ZPoint a, ZPoint b, bool translate) {
  ZPoint d = a - b;
  ZPoint flat(d.x, 0, d.z);
  // The angle between d and its shadow on the xz plane, which is the slope of the line; it turns
  // negative when a is below b.
  float t1 = GuardedAcosDegrees(d.x * d.x + d.z * d.z, Length(d) * Length(flat));
  if (a.y < b.y) t1 = -t1;
  // Using the absolute x keeps this within 0 to 90 degrees, and the branches below place it in its
  // quadrant: d = (-1, 0, 1) starts at 45 and ends at 135.
  float t2 = GuardedAcosDegrees(d.x * d.x, Length(flat) * std::fabs(d.x));
  if (a.x > b.x && a.z >= b.z) {
  } else if (a.x > b.x && a.z < b.z) {
    t2 = -t2;
  } else if (a.x < b.x && a.z < b.z) {
    t2 = -(180 - t2);
  } else {
    t2 = 180 - t2;
  }
  ZC_Rotate_Object(90, 0, 0);
  ZC_Rotate_Object(-t1, 0, 0);
  ZC_Rotate_Object(0, 90 - t2, 0);
  // Moving comes last, so the turns are made about the origin and don't swing the offset.
  if (translate) ZC_Translate_Object(a.x, a.y, a.z);
}

// Moves the camera target to the depth of the geometry near the middle of the view. The search
// widens from the centre point to a box of 0.3 each way, then to the full window, and stops at the
// first hit. If nothing is found, the camera stays as it was.
void ZUtility::ReadjustTarget(ZBaseView* view) {
  ZPoint hit;
  {
    OpenKey open(view->GetViewKey());
    int found;
    {
      EntityLevel level(view);
      found = ZC_Compute_Selection(".", "./scene/overwrite", "v", 0, 0);
    }
    if (!found) {
      EntityLevel level(view);
      found = ZC_Compute_Selection_By_Area(".", "./scene/overwrite", "v", -0.3f, 0.3f, -0.3f, 0.3f);
    }
    if (!found) {
      EntityLevel level(view);
      found = ZC_Compute_Selection_By_Area(".", "./scene/overwrite", "v", -1, 1, -1, 1);
    }
    if (!found) return;
    float wx, wy, wz;
    ZC_Show_Selection_Position(&wx, &wy, &wz, &hit.x, &hit.y, &hit.z);
  }
  OpenKey scene(view->GetSceneKey());
  ZPoint target, hitVp, targetVp, world;
  ZC_Show_Camera_Target(&target.x);
  ZC_Compute_Coordinates(".", "world", &hit.x, "viewpoint", &hitVp.x);
  ZC_Compute_Coordinates(".", "world", &target.x, "viewpoint", &targetVp.x);
  // Only the depth comes from the hit, so the target slides along the line of sight and the
  // picture doesn't shift sideways. A target at (0, 0, 0) and a hit at (0.2, 0.1, 3) give (0, 0,
  // 3).
  targetVp.z = hitVp.z;
  ZC_Compute_Coordinates(".", "viewpoint", &targetVp.x, "world", &world.x);
  ZC_Set_Camera_Target(world.x, world.y, world.z);
}

bool ZUtility::CamerasEqual(const ZCamera& a, const ZCamera& b) { return !a.CameraDifferent(b); }

// Points are compared with a tolerance, but the field sizes and the projection text must match
// exactly. valid isn't compared.
bool ZCamera::CameraDifferent(const ZCamera& o) const {
  return !position.Equal(o.position, 1e-5f) || !target.Equal(o.target, 1e-5f) ||
         !up_vector.Equal(o.up_vector, 1e-5f) || field_width != o.field_width ||
         field_height != o.field_height || std::strcmp(projection, o.projection) != 0;
}

// A coarser test than CameraDifferent: it looks at the direction of sight, so moving position and
// target together doesn't count. A turn of exactly 8 degrees is still the same, while a field
// change of 0.1 is not.
bool ZCamera::CameraDifferentByAngle(const ZCamera& o) const {
  float angle = ZUtility::ComputeAngleBetweenVector(target - position, o.target - o.position);
  return angle > 8.0f || std::fabs(field_width - o.field_width) >= 0.1f ||
         std::fabs(field_height - o.field_height) >= 0.1f || std::strcmp(projection, o.projection) != 0;
}

void ZCamera::GetFromView(ZBaseView* view) { NetCamera(view->GetSceneKey(), *this); }
