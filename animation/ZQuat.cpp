/*
 * Builds, converts and blends rotations held as quaternions, with x, y, z as the vector part and w
 * as the scalar. Blending uses either a straight mix that is normalized again or a sine-weighted
 * one, picked by the angle between the inputs. Qspline works out inner control points from
 * neighbouring keys, for use as a and b in Qsquad. Angles between quaternions are half the
 * rotation between them.
 */
#include "animation/ZQuat.h"

#include <cmath>

namespace {

float dot(const ZQuat& a, const ZQuat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Rounding can push the dot product of unit quaternions just past 1, where acos gives NaN.
float clampedAngle(float c) {
  if (c < -1) return 3.141592653589793f;
  if (c > 1) return 0;
  return std::acos(c);
}

// Divides by sin(a), so callers must keep a away from 0 and pi; their 0.95 limit leaves about
// 0.318 radians.
ZQuat slerpFormula(const ZQuat& q1, const ZQuat& q2, float t, float a) {
  return (q1 * std::sin((1 - t) * a) + q2 * std::sin(t * a)) / std::sin(a);
}

}  // namespace

ZQuat ZQuat::operator*(const ZQuat& b) const {
  const ZQuat& a = *this;
  return ZQuat(a.y * b.z - a.z * b.y + a.w * b.x + a.x * b.w, a.z * b.x - a.x * b.z + a.w * b.y + a.y * b.w,
               a.x * b.y - a.y * b.x + a.w * b.z + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

ZQuat& ZQuat::Normalize() {
  const float length = std::sqrt(x * x + y * y + z * z + w * w);
  if (length > 0) {
    x /= length;
    y /= length;
    z /= length;
    w /= length;
  }
  return *this;
}

void ZQuat::ToMatrix(float* m) const {
  const float n = x * x + y * y + z * z + w * w;
  // Dividing by the squared length lets an unnormalized quaternion give a pure rotation; a zero
  // one gives the identity.
  const float s = n > 0 ? 2 / n : 0;
  const float xx = s * x * x, yy = s * y * y, zz = s * z * z;
  const float xy = s * x * y, xz = s * x * z, yz = s * y * z;
  const float wx = s * w * x, wy = s * w * y, wz = s * w * z;
  m[0] = 1 - (yy + zz), m[1] = xy + wz, m[2] = xz - wy, m[3] = 0;
  m[4] = xy - wz, m[5] = 1 - (xx + zz), m[6] = yz + wx, m[7] = 0;
  m[8] = xz + wy, m[9] = yz - wx, m[10] = 1 - (xx + yy), m[11] = 0;
  m[12] = m[13] = m[14] = 0, m[15] = 1;
}

ZQuat ZQuat::Qexp(const ZQuat& q) {
  const float a = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
  const float f = a > 0 ? std::sin(a) / a : 0;
  return ZQuat(q.x * f, q.y * f, q.z * f, std::cos(a));
}

ZQuat ZQuat::Qlog(const ZQuat& q) {
  const float a = clampedAngle(q.w);
  const float s = std::sin(a);
  const float f = s > 0 ? a / s : 0;
  return ZQuat(q.x * f, q.y * f, q.z * f, 0);
}

ZQuat ZQuat::Qlerp(const ZQuat& q1, const ZQuat& q2, float t) { return (q1 + (q2 - q1) * t).Normalize(); }

ZQuat ZQuat::Qslerp(const ZQuat& q1, const ZQuat& q2in, float t) {
  ZQuat q2 = q2in;
  float d = dot(q1, q2);
  if (d < 0) {
    // q and -q are the same rotation, so the flip takes the shorter way: d = -0.5 becomes 0.5, and
    // 120 degrees become 60.
    q2 = q2 * -1.0f;
    d = -d;
  }
  if (d >= 0.95f) return Qlerp(q1, q2, t);
  return slerpFormula(q1, q2, t, clampedAngle(d));
}

ZQuat ZQuat::QslerpNoInvert(const ZQuat& q1, const ZQuat& q2, float t) {
  const float d = dot(q1, q2);
  if (d <= -0.95f || d >= 0.95f) return Qlerp(q1, q2, t);
  return slerpFormula(q1, q2, t, clampedAngle(d));
}

ZQuat ZQuat::QslerpNoInvertExtraSpins(const ZQuat& q1, const ZQuat& q2, float t, int spins) {
  const float a = clampedAngle(dot(q1, q2));
  if (std::fabs(a) < 0.005f) return q1;
  // Each spin adds pi by t = 1, a full turn of the object; an odd count ends at -q2, the same
  // rotation as q2.
  const float phase = spins * 3.1415927f * t;
  return (q1 * std::sin(a * (1 - t) - phase) + q2 * std::sin(a * t + phase)) / std::sin(a);
}

ZQuat ZQuat::Qsquad(const ZQuat& q1, const ZQuat& q2, const ZQuat& a, const ZQuat& b, float t) {
  // The last weight is 0 at both ends and 0.5 midway, so the curve still meets q1 and q2.
  return QslerpNoInvert(QslerpNoInvert(q1, q2, t), QslerpNoInvert(a, b, t), 2 * t * (1 - t));
}

ZQuat ZQuat::Qspline(const ZQuat& q0, const ZQuat& q1, const ZQuat& q2) {
  // The conjugate is the inverse only while q1 has unit length.
  const ZQuat c(-q1.x, -q1.y, -q1.z, q1.w);
  const ZQuat sum = Qlog(c * q2) + Qlog(c * q0);
  return q1 * Qexp(sum / -4.0f);
}

ZQuat ZQuat::MatrixToQuaternion(const float* m) {
  ZQuat q;
  const float trace = m[0] + m[5] + m[10];
  if (trace > 0) {
    float s = std::sqrt(trace + 1);
    q.w = s / 2;
    s = 0.5f / s;
    q.x = (m[6] - m[9]) * s;
    q.y = (m[8] - m[2]) * s;
    q.z = (m[1] - m[4]) * s;
    return q;
  }
  static const int next[3] = {1, 2, 0};
  int i = 0;
  if (m[0] < m[5]) i = 1;
  if (m[10] > m[5 * i]) i = 2;
  const int j = next[i], k = next[j];
  // Here w may be near 0, so the largest diagonal entry supplies the divisor. A half turn about x
  // (diagonal 1, -1, -1) gives s = 2, x = 1, w = 0.
  float s = std::sqrt(m[5 * i] - (m[5 * j] + m[5 * k]) + 1);
  float c[3];
  c[i] = s / 2;
  s = 0.5f / s;
  q.w = (m[4 * j + k] - m[4 * k + j]) * s;
  c[j] = (m[4 * i + j] + m[4 * j + i]) * s;
  c[k] = (m[4 * i + k] + m[4 * k + i]) * s;
  q.x = c[0], q.y = c[1], q.z = c[2];
  return q;
}
