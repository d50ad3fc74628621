#pragma once
// Scenes of shared parts: a chain of segments L0..L(levels-1) under the include library, each including
// the next twice and the last holding one unit cube (2^(levels-1) instances of it from a few hundred
// bytes), included by a model; and a plain assembly of many uses of one part. Header-only, built with
// the graphics system's calls alone.

#include "support/SharedChain.h"
#include "zelvar/zc.h"

#include <string>

namespace zvtest {

// The chain's first segment, L0 (built by SharedChain under `under`); `into` (when not -1) includes
// it once.
inline long BuildIncludeChain(int levels, long into = -1, const char* under = "/include library/chain") {
  const long first = SharedChain(levels - 1, 2, under)[0];
  if (into != -1) {
    ZC_Open_Segment_By_Key(into);
    ZC_Include_Segment_By_Key(first);
    ZC_Close_Segment();
  }
  return first;
}

// The same chain with a text of 4,096 letters beside its cube: a walk counts a letter as the triangles
// it draws, so it reaches its bound after a hundred or so cubes, where the writers, which leave text
// out, would otherwise write some millions.
inline long BuildLabelledIncludeChain(int levels, long into) {
  const std::string label(4096, 'x');
  const long first =
      SharedChain(levels - 1, 2, "/include library/chain", [&](int level) {
        if (level == levels - 1) ZC_Insert_Text(0.5f, 0.5f, 0.5f, label.c_str());
      })[0];
  ZC_Open_Segment_By_Key(into);
  ZC_Include_Segment_By_Key(first);
  ZC_Close_Segment();
  return first;
}

// `uses` subsegments of `into`, each moved 2 along x from the last and including `part` once.
inline void IncludeSideBySide(long into, long part, int uses) {
  ZC_Open_Segment_By_Key(into);
  for (int i = 0; i < uses; ++i) {
    ZC_Open_Segment(("use" + std::to_string(i)).c_str());
    ZC_Translate_Object(2.0f * i, 0, 0);
    ZC_Include_Segment_By_Key(part);
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
}

// A part of one unit cube at `partPath`, used `uses` times side by side in `into` (x from 0 to 2 uses - 1).
inline long BuildCubeAssembly(long into, int uses, const char* partPath = "/include library/part") {
  const long part = ZC_Create_Segment(partPath);
  ZC_Open_Segment_By_Key(part);
  InsertUnitCube();
  ZC_Close_Segment();
  IncludeSideBySide(into, part, uses);
  return part;
}

}  // namespace zvtest
