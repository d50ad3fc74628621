#pragma once
// Scenes nested deep with nothing shared: each level holds a unit cube one unit along x from its
// owner's, so the scene spans x from 0 to the number of levels exactly, and the deepest cube is red
// (the others green). Built with the graphics system's calls alone.
#include "support/SharedChain.h"
#include "zelvar/zc.h"

#include <string>
#include <vector>

namespace zvtest {

// Segments D0 … D<levels-1> under root, each including the next once. Returns D0's key. (Each
// include is made while its target includes nothing yet: the cycle check then has nothing to walk.)
inline ZC_KEY DeepIncludeChain(int levels, const char* root = "/include library/deep") {
  std::vector<ZC_KEY> keys;
  ZC_Open_Segment(root);
  for (int i = 0; i < levels; ++i) {
    keys.push_back(ZC_Open_Segment(("D" + std::to_string(i)).c_str()));
    if (i > 0) ZC_Translate_Object(1, 0, 0);
    ZC_Set_Color(i == levels - 1 ? "faces = red" : "faces = green");
    InsertUnitCube();
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    ZC_Open_Segment_By_Key(keys[i]);
    ZC_Include_Segment_By_Key(keys[i + 1]);
    ZC_Close_Segment();
  }
  return keys.front();
}

// `levels` segments each the only subsegment of the one before, the first below root. Returns the
// first's key.
inline ZC_KEY DeepNestedSegments(int levels, const char* root = "/deep") {
  const ZC_KEY first = ZC_Create_Segment(root);
  ZC_Open_Segment_By_Key(first);
  for (int i = 0; i < levels; ++i) {
    ZC_Open_Segment("n");
    if (i > 0) ZC_Translate_Object(1, 0, 0);
    ZC_Set_Color(i == levels - 1 ? "faces = red" : "faces = green");
    InsertUnitCube();
  }
  for (int i = 0; i <= levels; ++i) ZC_Close_Segment();
  return first;
}

}  // namespace zvtest
