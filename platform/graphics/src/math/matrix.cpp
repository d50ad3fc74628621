/*
 * Computes determinants, adjoints and inverses of 4x4 matrices and carries planes through a
 * matrix. All of it rests on cofactors, which yields the adjugate and the determinant together;
 * inverse divides one by the other, and transformPlane falls back on the adjugate when inverse
 * refuses.
 */
#include "math/matrix.h"

namespace zelvar {

namespace {

// Cofactors by 2x2 sub-determinants of the upper and lower row pairs.
void cofactors(const Matrix& a, double c[16], double& det) {
  const double* m = a.m;
  double s0 = m[0] * m[5] - m[4] * m[1];
  double s1 = m[0] * m[6] - m[4] * m[2];
  double s2 = m[0] * m[7] - m[4] * m[3];
  double s3 = m[1] * m[6] - m[5] * m[2];
  double s4 = m[1] * m[7] - m[5] * m[3];
  double s5 = m[2] * m[7] - m[6] * m[3];
  double c5 = m[10] * m[15] - m[14] * m[11];
  double c4 = m[9] * m[15] - m[13] * m[11];
  double c3 = m[9] * m[14] - m[13] * m[10];
  double c2 = m[8] * m[15] - m[12] * m[11];
  double c1 = m[8] * m[14] - m[12] * m[10];
  double c0 = m[8] * m[13] - m[12] * m[9];
  // For a diagonal of 2, 3, 4, 5, s0 is 6 and c5 is 20, so det is 120; c[0] is then 60, and 60 /
  // 120 gives the expected 1/2.
  det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // Adjugate entries, laid out as the inverse would be.
  c[0] = m[5] * c5 - m[6] * c4 + m[7] * c3;
  c[1] = -m[1] * c5 + m[2] * c4 - m[3] * c3;
  c[2] = m[13] * s5 - m[14] * s4 + m[15] * s3;
  c[3] = -m[9] * s5 + m[10] * s4 - m[11] * s3;
  c[4] = -m[4] * c5 + m[6] * c2 - m[7] * c1;
  c[5] = m[0] * c5 - m[2] * c2 + m[3] * c1;
  c[6] = -m[12] * s5 + m[14] * s2 - m[15] * s1;
  c[7] = m[8] * s5 - m[10] * s2 + m[11] * s1;
  c[8] = m[4] * c4 - m[5] * c2 + m[7] * c0;
  c[9] = -m[0] * c4 + m[1] * c2 - m[3] * c0;
  c[10] = m[12] * s4 - m[13] * s2 + m[15] * s0;
  c[11] = -m[8] * s4 + m[9] * s2 - m[11] * s0;
  c[12] = -m[4] * c3 + m[5] * c1 - m[6] * c0;
  c[13] = m[0] * c3 - m[1] * c1 + m[2] * c0;
  c[14] = -m[12] * s3 + m[13] * s1 - m[14] * s0;
  c[15] = m[8] * s3 - m[9] * s1 + m[10] * s0;
}

}  // namespace

double determinant(const Matrix& a) {
  double c[16], det;
  cofactors(a, c, det);
  return det;
}

Matrix adjoint(const Matrix& a) {
  Matrix r;
  double det;
  cofactors(a, r.m, det);
  return r;
}

bool inverse(const Matrix& a, Matrix& out) {
  double c[16], det;
  cofactors(a, c, det);
  // The negated test also refuses a NaN determinant. On refusal out is left as it was.
  if (!(std::fabs(det) >= 1e-12)) return false;
  for (int i = 0; i < 16; ++i) out.m[i] = c[i] / det;
  return true;
}

void transformPlane(const Matrix& a, const double in[4], double out[4]) {
  Matrix inv;
  // The adjugate is the inverse times the determinant, and the normalising below divides that
  // magnitude out.
  if (!inverse(a, inv)) inv = adjoint(a);
  // Collected apart from out, so in and out may be the same array.
  double r[4];
  for (int i = 0; i < 4; ++i) {
    double s = 0;
    for (int k = 0; k < 4; ++k) s += inv.m[i * 4 + k] * in[k];
    r[i] = s;
  }
  double l = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  // All four terms are divided by the normal's length, so (0, 0, 2, 6) becomes (0, 0, 1, 3); a
  // zero normal is passed on undivided.
  for (int i = 0; i < 4; ++i) out[i] = l > 0 ? r[i] / l : r[i];
}

}  // namespace zelvar
