#pragma once
// Segments L0 … L<levels> below root, each including the next `uses` times, the last holding one unit
// cube: with two uses, 2^levels cubes drawn from a few hundred bytes stored. Returns the levels' keys,
// L0 first; `decorate` runs with each level open before its includes are made.
#include "zelvar/zc.h"

#include <functional>
#include <string>
#include <vector>

namespace zvtest {

// A unit cube from the origin as one shell of six quadrilaterals (12 triangles), in the open segment.
inline long InsertUnitCube() {
  static const float points[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
  static const int faces[] = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4,
                              4, 1, 2, 6, 5, 4, 2, 3, 7, 6, 4, 3, 0, 4, 7};
  return ZC_Insert_Shell(8, points, static_cast<int>(sizeof faces / sizeof *faces), faces);
}

// A unit plate of side × side quads as 2 side² triangles, in the open segment.
inline long InsertPlate(int side) {
  std::vector<float> points;
  std::vector<int> faces;
  for (int j = 0; j <= side; ++j)
    for (int i = 0; i <= side; ++i) points.insert(points.end(), {float(i) / float(side), float(j) / float(side), 0});
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const int a = j * (side + 1) + i;
      faces.insert(faces.end(), {3, a, a + 1, a + side + 2, 3, a, a + side + 2, a + side + 1});
    }
  return ZC_Insert_Shell((side + 1) * (side + 1), points.data(), static_cast<int>(faces.size()), faces.data());
}

// With `styleNext`, each level but the last also holds a style of the next under that condition.
inline std::vector<ZC_KEY> SharedChain(int levels, int uses = 2, const char* root = "/chain",
                                       const std::function<void(int level)>& decorate = {},
                                       const char* styleNext = nullptr) {
  std::vector<ZC_KEY> keys(static_cast<size_t>(levels) + 1);
  ZC_Open_Segment(root);
  for (int i = levels; i >= 0; --i) {
    keys[size_t(i)] = ZC_Open_Segment(("L" + std::to_string(i)).c_str());
    if (decorate) decorate(i);
    if (i == levels) {
      InsertUnitCube();
    } else {
      if (styleNext) ZC_Conditional_Style_By_Key(keys[size_t(i) + 1], styleNext);
      for (int u = 0; u < uses; ++u) ZC_Include_Segment_By_Key(keys[size_t(i) + 1]);
    }
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  return keys;
}

}  // namespace zvtest
