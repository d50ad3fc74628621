// C wrappers of the vector, matrix, coordinate, bounding and camera calls: argument checks and error
// reports here, the maths in src/math/ and src/bounding/.
#include "zelvar/zc_math.h"

#include "math/matrix.h"
#include "math/polygon.h"
#include "system/errors.h"

#include <cmath>
#include <cstring>

using namespace zelvar;

namespace {

bool finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

void bad(const char* routine, const char* what) {
  reportError(category::kGeometry, specific::kBadArgument, kError, what, routine);
}

// Null or non-finite input: reported, the caller returns without writing.
bool checkIn(const char* routine, const float* v, int n) {
  if (!v) {
    bad(routine, "null argument");
    return false;
  }
  if (!finite(v, n)) {
    bad(routine, "value is not a finite number");
    return false;
  }
  return true;
}

bool checkOut(const char* routine, const float* out) {
  if (!out) bad(routine, "null output");
  return out != nullptr;
}

}  // namespace

extern "C" {

void ZC_Compute_Cross_Product(const float* a, const float* b, float* out) {
  static const char* r = "ZC_Compute_Cross_Product";
  if (!checkIn(r, a, 3) || !checkIn(r, b, 3) || !checkOut(r, out)) return;
  cross(Vec3::from(a), Vec3::from(b)).to(out);
}

float ZC_Compute_Dot_Product(const float* a, const float* b) {
  static const char* r = "ZC_Compute_Dot_Product";
  if (!checkIn(r, a, 3) || !checkIn(r, b, 3)) return 0;
  return static_cast<float>(dot(Vec3::from(a), Vec3::from(b)));
}

void ZC_Compute_Normalized_Vector(const float* in, float* out) {
  static const char* r = "ZC_Compute_Normalized_Vector";
  if (!checkIn(r, in, 3) || !checkOut(r, out)) return;
  normalize(Vec3::from(in)).to(out);
}

float ZC_Compute_Vector_Length(const float* v) {
  if (!checkIn("ZC_Compute_Vector_Length", v, 3)) return 0;
  return static_cast<float>(length(Vec3::from(v)));
}

float ZC_Compute_Vector_Angle(const float* a, const float* b) {
  static const char* r = "ZC_Compute_Vector_Angle";
  if (!checkIn(r, a, 3) || !checkIn(r, b, 3)) return 0;
  return static_cast<float>(vectorAngle(Vec3::from(a), Vec3::from(b)));
}

void ZC_Compute_Polygon_Normal(int count, const float* points, const char* handedness, float* out) {
  static const char* r = "ZC_Compute_Polygon_Normal";
  if (count < 3 || !checkIn(r, points, 3 * std::max(count, 0)) || !checkOut(r, out)) {
    if (count < 3) bad(r, "a polygon needs at least three points");
    return;
  }
  Vec3 n;
  if (!polygonNormal(count, points, handedness, n)) {
    bad(r, "degenerate polygon");
    return;
  }
  n.to(out);
}

void ZC_Compute_Polygon_Plane(int count, const float* points, const char* handedness, float* out) {
  static const char* r = "ZC_Compute_Polygon_Plane";
  if (count < 3 || !checkIn(r, points, 3 * std::max(count, 0)) || !checkOut(r, out)) {
    if (count < 3) bad(r, "a polygon needs at least three points");
    return;
  }
  double plane[4];
  if (!polygonPlane(count, points, handedness, plane)) {
    bad(r, "degenerate polygon");
    return;
  }
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(plane[i]);
}

void ZC_Compute_Identity_Matrix(float* out) {
  if (checkOut("ZC_Compute_Identity_Matrix", out)) Matrix::identity().toFloats(out);
}

void ZC_Compute_Translation_Matrix(float x, float y, float z, float* out) {
  static const char* r = "ZC_Compute_Translation_Matrix";
  float v[3] = {x, y, z};
  if (checkIn(r, v, 3) && checkOut(r, out)) translationMatrix(x, y, z).toFloats(out);
}

void ZC_Compute_Scale_Matrix(float x, float y, float z, float* out) {
  static const char* r = "ZC_Compute_Scale_Matrix";
  float v[3] = {x, y, z};
  if (checkIn(r, v, 3) && checkOut(r, out)) scaleMatrix(x, y, z).toFloats(out);
}

void ZC_Compute_Rotation_Matrix(float x, float y, float z, float* out) {
  static const char* r = "ZC_Compute_Rotation_Matrix";
  float v[3] = {x, y, z};
  if (checkIn(r, v, 3) && checkOut(r, out)) rotationMatrix(x, y, z).toFloats(out);
}

void ZC_Compute_Offaxis_Rotation(float x, float y, float z, float angle, float* out) {
  static const char* r = "ZC_Compute_Offaxis_Rotation";
  float v[4] = {x, y, z, angle};
  if (!checkIn(r, v, 4) || !checkOut(r, out)) return;
  if (x == 0 && y == 0 && z == 0) {
    bad(r, "zero-length axis");
    return;
  }
  offaxisRotationMatrix({x, y, z}, angle).toFloats(out);
}

void ZC_Compute_Offcenter_Rotation(float x, float y, float z, float cx, float cy, float cz, float* out) {
  static const char* r = "ZC_Compute_Offcenter_Rotation";
  float v[6] = {x, y, z, cx, cy, cz};
  if (checkIn(r, v, 6) && checkOut(r, out)) offcenterRotationMatrix(x, y, z, {cx, cy, cz}).toFloats(out);
}

void ZC_Compute_Matrix_Product(const float* a, const float* b, float* out) {
  static const char* r = "ZC_Compute_Matrix_Product";
  if (checkIn(r, a, 16) && checkIn(r, b, 16) && checkOut(r, out)) multiplyFloats(a, b, out);
}

bool ZC_Compute_Matrix_Inverse(const float* m, float* out) {
  static const char* r = "ZC_Compute_Matrix_Inverse";
  if (!checkIn(r, m, 16) || !checkOut(r, out)) return false;
  Matrix inv;
  if (!inverse(Matrix::fromFloats(m), inv)) return false;
  inv.toFloats(out);
  return true;
}

void ZC_Compute_Matrix_Adjoint(const float* m, float* out) {
  static const char* r = "ZC_Compute_Matrix_Adjoint";
  if (checkIn(r, m, 16) && checkOut(r, out)) adjoint(Matrix::fromFloats(m)).toFloats(out);
}

void ZC_Compute_Transformed_Points(int count, const float* points, const float* matrix, float* out) {
  static const char* r = "ZC_Compute_Transformed_Points";
  if (count < 0) {
    bad(r, "negative count");
    return;
  }
  if (count == 0) return;
  if (!checkIn(r, matrix, 16) || !checkIn(r, points, 3 * count) || !checkOut(r, out)) return;
  Matrix m = Matrix::fromFloats(matrix);
  for (int i = 0; i < count; ++i) transformPoint(m, Vec3::from(points + 3 * i)).to(out + 3 * i);
}

void ZC_Compute_Transformed_Plane(const float* plane, const float* matrix, float* out) {
  static const char* r = "ZC_Compute_Transformed_Plane";
  if (!checkIn(r, plane, 4) || !checkIn(r, matrix, 16) || !checkOut(r, out)) return;
  double in[4] = {plane[0], plane[1], plane[2], plane[3]}, res[4];
  transformPlane(Matrix::fromFloats(matrix), in, res);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(res[i]);
}

}  // extern "C"
