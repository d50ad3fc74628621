#ifndef ZELVAR_MATH_MATRIX_H
#define ZELVAR_MATH_MATRIX_H
// 4x4 matrices for row vectors: a point p = (x, y, z, 1) maps to p·M, the translation sits in
// elements 12-14, and a·b applies a first. Stored values (modelling matrices) are 16 floats; the maths
// runs in doubles.
//
//   Matrix            value type, m[row * 4 + col]
//   construction      identity, translation, scale, rotation (x, y, z in degrees), offaxis, offcenter
//   composition       operator* (a first), inverse, adjoint, determinant
//   application       transformPoint (divides by w), transformVector, transformPlane
//   float helpers     for the 16-float values of the C interface and the attribute store
#include "math/vec.h"

#include <cmath>

namespace zelvar {

struct Matrix {
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static Matrix identity() { return {}; }
  static Matrix fromFloats(const float* f) {
    Matrix r;
    for (int i = 0; i < 16; ++i) r.m[i] = f[i];
    return r;
  }
  void toFloats(float* f) const {
    for (int i = 0; i < 16; ++i) f[i] = static_cast<float>(m[i]);
  }
  double operator()(int row, int col) const { return m[row * 4 + col]; }
  double& operator()(int row, int col) { return m[row * 4 + col]; }
  bool isIdentity(double eps = 0) const {
    Matrix id;
    for (int i = 0; i < 16; ++i)
      if (std::fabs(m[i] - id.m[i]) > eps) return false;
    return true;
  }
  bool isAffine() const { return m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1; }
  bool isFinite() const {
    for (double v : m)
      if (!std::isfinite(v)) return false;
    return true;
  }
};

// a applied first, then b.
inline Matrix operator*(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i * 4 + k] * b.m[k * 4 + j];
      r.m[i * 4 + j] = s;
    }
  return r;
}

inline constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

inline Matrix translationMatrix(double x, double y, double z) {
  Matrix r;
  r.m[12] = x;
  r.m[13] = y;
  r.m[14] = z;
  return r;
}
inline Matrix translationMatrix(const Vec3& v) { return translationMatrix(v.x, v.y, v.z); }

inline Matrix scaleMatrix(double x, double y, double z) {
  Matrix r;
  r.m[0] = x;
  r.m[5] = y;
  r.m[10] = z;
  return r;
}

// Right-handed in the row-vector sense: a turn of 90 about z maps (1, 0, 0) to (0, 1, 0).
inline Matrix rotationXMatrix(double deg) {
  double c = std::cos(deg * kDegToRad), s = std::sin(deg * kDegToRad);
  Matrix r;
  r.m[5] = c;
  r.m[6] = s;
  r.m[9] = -s;
  r.m[10] = c;
  return r;
}
inline Matrix rotationYMatrix(double deg) {
  double c = std::cos(deg * kDegToRad), s = std::sin(deg * kDegToRad);
  Matrix r;
  r.m[0] = c;
  r.m[2] = -s;
  r.m[8] = s;
  r.m[10] = c;
  return r;
}
inline Matrix rotationZMatrix(double deg) {
  double c = std::cos(deg * kDegToRad), s = std::sin(deg * kDegToRad);
  Matrix r;
  r.m[0] = c;
  r.m[1] = s;
  r.m[4] = -s;
  r.m[5] = c;
  return r;
}
// About x first, then y, then z.
inline Matrix rotationMatrix(double ax, double ay, double az) {
  return rotationXMatrix(ax) * rotationYMatrix(ay) * rotationZMatrix(az);
}

// Counter-clockwise about the axis (looking down it towards the origin); the negated angle inverts it.
// A zero axis gives the identity.
inline Matrix offaxisRotationMatrix(const Vec3& axis, double deg) {
  Vec3 k = normalize(axis);
  Matrix r;
  if (length(k) == 0) return r;
  double c = std::cos(deg * kDegToRad), s = std::sin(deg * kDegToRad), t = 1 - c;
  // Column form R = cI + s[k]x + t kk^T; stored transposed for row vectors.
  double R[3][3] = {
      {c + t * k.x * k.x, t * k.x * k.y - s * k.z, t * k.x * k.z + s * k.y},
      {t * k.y * k.x + s * k.z, c + t * k.y * k.y, t * k.y * k.z - s * k.x},
      {t * k.z * k.x - s * k.y, t * k.z * k.y + s * k.x, c + t * k.z * k.z},
  };
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i * 4 + j] = R[j][i];
  return r;
}

// Rotation about the point c: move c to the origin, turn, move back.
inline Matrix offcenterRotationMatrix(double ax, double ay, double az, const Vec3& c) {
  return translationMatrix(-c.x, -c.y, -c.z) * rotationMatrix(ax, ay, az) * translationMatrix(c);
}

double determinant(const Matrix& a);
// The adjugate (transposed cofactors): det·inverse, defined for singular matrices too.
Matrix adjoint(const Matrix& a);
// False, and out untouched, when |det| < 1e-12.
bool inverse(const Matrix& a, Matrix& out);

// p·M with the w divide; a w of 0 is left undivided rather than producing infinities.
inline Vec3 transformPoint(const Matrix& a, const Vec3& p) {
  const double* m = a.m;
  double x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
  double y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
  double z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
  double w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
  if (w != 1 && w != 0) return {x / w, y / w, z / w};
  return {x, y, z};
}
// Direction: the upper 3x3 only.
inline Vec3 transformVector(const Matrix& a, const Vec3& v) {
  const double* m = a.m;
  return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
          v.x * m[2] + v.y * m[6] + v.z * m[10]};
}

// The plane (a, b, c, d) through the transformed points: M^-1 applied to the plane as a column (the
// adjugate when M is singular), normalised so that (a, b, c) has unit length when it is not zero.
void transformPlane(const Matrix& a, const double in[4], double out[4]);

// Helpers for 16-float values; out may alias either input.
inline void multiplyFloats(const float* a, const float* b, float* out) {
  (Matrix::fromFloats(a) * Matrix::fromFloats(b)).toFloats(out);
}

}  // namespace zelvar

#endif
