#pragma once
// A box shell to cast shadows with, and where a shadow segment's matrix puts the box's corners.

#include "zelvar/zc.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zvtest {

// An axis-aligned cube from (lo, lo, lo) to (hi, hi, hi) in the segment.
inline void InsertBox(long segment, float lo, float hi) {
  const float p[] = {lo, lo, lo, hi, lo, lo, hi, hi, lo, lo, hi, lo, lo, lo, hi, hi, lo, hi, hi, hi, hi, lo, hi, hi};
  const int faces[] = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 2, 3, 7, 6, 4, 0, 4, 7, 3, 4, 1, 2, 6, 5};
  ZC_Open_Segment_By_Key(segment);
  ZC_Insert_Shell(8, p, 30, faces);
  ZC_Close_Segment();
}

// The least and largest x, y, z of that cube's corners under the segment's modelling matrix.
inline void FlattenedBox(long segment, float lo, float hi, float* outLo, float* outHi) {
  float m[16];
  ZC_Open_Segment_By_Key(segment);
  ASSERT_TRUE(ZC_Show_Modelling_Matrix(m));
  ZC_Close_Segment();
  float corners[24], out[24];
  for (int i = 0; i < 8; ++i) {
    corners[3 * i] = i & 1 ? hi : lo;
    corners[3 * i + 1] = i & 2 ? hi : lo;
    corners[3 * i + 2] = i & 4 ? hi : lo;
  }
  ZC_Compute_Transformed_Points(8, corners, m, out);
  for (int k = 0; k < 3; ++k) {
    outLo[k] = outHi[k] = out[k];
    for (int i = 1; i < 8; ++i) {
      outLo[k] = std::min(outLo[k], out[3 * i + k]);
      outHi[k] = std::max(outHi[k], out[3 * i + k]);
    }
  }
}

}  // namespace zvtest
