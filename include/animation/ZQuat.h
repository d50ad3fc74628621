#pragma once
// ZQuat: the rotation value of the animation system, x, y, z (vector part) and w (scalar part).
// A default quaternion is all zeros, not the identity (0, 0, 0, 1). Matrices are 16 floats, row-major,
// for row vectors, as the graphics system keeps them.
#include "../foundation/ZExport.h"

class Z_API ZQuat {
 public:
  float x, y, z, w;

  ZQuat() : x(0), y(0), z(0), w(0) {}
  ZQuat(float qx, float qy, float qz, float qw) : x(qx), y(qy), z(qz), w(qw) {}
  ZQuat(const ZQuat&) = default;
  explicit ZQuat(const ZQuat* q) : x(q->x), y(q->y), z(q->z), w(q->w) {}
  ZQuat& operator=(const ZQuat&) = default;

  void Set(float qx, float qy, float qz, float qw) { x = qx; y = qy; z = qz; w = qw; }
  ZQuat operator*(const ZQuat& q) const;  // Hamilton product
  ZQuat operator*(float s) const { return ZQuat(x * s, y * s, z * s, w * s); }
  ZQuat operator/(float s) const { return ZQuat(x / s, y / s, z / s, w / s); }
  ZQuat operator+(const ZQuat& q) const { return ZQuat(x + q.x, y + q.y, z + q.z, w + q.w); }
  ZQuat operator-(const ZQuat& q) const { return ZQuat(x - q.x, y - q.y, z - q.z, w - q.w); }
  // A zero quaternion stays zero.
  ZQuat& Normalize();
  void ToMatrix(float* matrix) const;

  static ZQuat Qexp(const ZQuat& q);
  static ZQuat Qlog(const ZQuat& q);
  static ZQuat Qlerp(const ZQuat& q1, const ZQuat& q2, float t);
  static ZQuat Qslerp(const ZQuat& q1, const ZQuat& q2, float t);
  static ZQuat QslerpNoInvert(const ZQuat& q1, const ZQuat& q2, float t);
  static ZQuat QslerpNoInvertExtraSpins(const ZQuat& q1, const ZQuat& q2, float t, int spins);
  static ZQuat Qsquad(const ZQuat& q1, const ZQuat& q2, const ZQuat& a, const ZQuat& b, float t);
  static ZQuat Qspline(const ZQuat& q0, const ZQuat& q1, const ZQuat& q2);
  static ZQuat MatrixToQuaternion(const float* matrix);
};

inline ZQuat operator*(float s, const ZQuat& q) { return q * s; }
