#pragma once
// A Transform's matrix from its fields, as the Inventor and VRML readers both read it: each step is
// formed and multiplied in by the reader, so that one the product cannot hold in a float is left
// out (with the reader's note) rather than handed to the graphics system, which refuses it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "zelvar/zc.h"

namespace zv_io {

// Radians to degrees, as the formats' writers and readers have always converted.
inline constexpr float kDegreesPerRadian = 57.29577866666166f;

inline bool FiniteValues(const float* v, int n) {
  return std::all_of(v, v + n, [](float x) { return std::isfinite(x); });
}

// m·step into m (step moves a point after m): a step that is not finite, or that would make the
// product so, is left out (false), as the graphics system leaves it out of a segment's matrix.
inline bool AppendStep(float* m, const float* step) {
  if (!FiniteValues(step, 16)) return false;
  float product[16];
  ZC_Compute_Matrix_Product(m, step, product);
  if (!FiniteValues(product, 16)) return false;
  std::copy(product, product + 16, m);
  return true;
}

// A turn of radians about axis appended to m; none about no axis. One whose degrees a float cannot
// hold is left out (false).
inline bool AppendRotation(float* m, const float* axis, float radians) {
  if (radians == 0 || !FiniteValues(axis, 3) || !std::isfinite(radians) ||
      (axis[0] == 0 && axis[1] == 0 && axis[2] == 0))
    return true;
  const float degrees = radians * kDegreesPerRadian;
  if (!std::isfinite(degrees)) return false;
  float step[16];
  // The graphics system writes no step it cannot form: one left unwritten is not finite, and so left out.
  std::fill(step, step + 16, NAN);
  ZC_Compute_Offaxis_Rotation(axis[0], axis[1], axis[2], degrees, step);
  return AppendStep(m, step);
}

// The fields of a Transform (rotations as axis and radians).
struct TransformFields {
  const float *center, *scale, *orientation, *rotation, *translation;
};

// The Transform's matrix into m: a point is scaled about the centre in the scale orientation's frame,
// turned, then moved. False when a step is left out, its product with those before it past a float.
// Identity steps change nothing and are not formed.
inline bool TransformMatrix(const TransformFields& f, float* m) {
  const float *c = f.center, *o = f.orientation, *s = f.scale, *t = f.translation;
  float step[16];
  std::fill(step, step + 16, NAN);
  ZC_Compute_Identity_Matrix(m);
  bool whole = true;
  const bool centred = c[0] != 0 || c[1] != 0 || c[2] != 0;
  if (centred) {
    ZC_Compute_Translation_Matrix(-c[0], -c[1], -c[2], step);
    whole &= AppendStep(m, step);
  }
  whole &= AppendRotation(m, o, -o[3]);
  if (s[0] != 1 || s[1] != 1 || s[2] != 1) {
    ZC_Compute_Scale_Matrix(s[0], s[1], s[2], step);
    whole &= AppendStep(m, step);
  }
  whole &= AppendRotation(m, o, o[3]);
  whole &= AppendRotation(m, f.rotation, f.rotation[3]);
  if (centred) {
    ZC_Compute_Translation_Matrix(c[0], c[1], c[2], step);
    whole &= AppendStep(m, step);
  }
  if (t[0] != 0 || t[1] != 0 || t[2] != 0) {
    ZC_Compute_Translation_Matrix(t[0], t[1], t[2], step);
    whole &= AppendStep(m, step);
  }
  return whole;
}

// The note for a step left out of the named node's matrix, the node starting at byte at.
inline std::string StepPastAFloatNote(const std::string& node, uint64_t at) {
  return "a step of the " + node + " node at byte " + std::to_string(at) +
         " is left out: after its steps before it, it would move points past what a float holds";
}

}  // namespace zv_io
