#pragma once
// Geometry drawn again through references whose targets a ZSF writer meets after them, or never
// meets in the tree it writes.
#include "zelvar/zc.h"

#include <string>
#include <vector>

namespace zvtest {

enum class ReferenceTarget {
  LastLevel,  // the square of L4, written after L0..L3
  Library     // a square under the include library, outside the tree
};

// Segments L0..L4 in the open segment, side by side along x (from -3 in steps of 1.3). The target is a
// square 0.8 across, held by L4 (and referenced from L0..L3) or by the include library (and referenced
// from every level): five squares drawn, the one in L0 red. Returns the references' keys.
inline std::vector<long> BuildReferenceChain(ReferenceTarget target) {
  static const float square[] = {0, 0, 0, 0.8f, 0, 0, 0.8f, 0.8f, 0, 0, 0.8f, 0};
  static const int face[] = {4, 0, 1, 2, 3};
  long library = -1;
  if (target == ReferenceTarget::Library) {
    ZC_Open_Segment("?Include Library/a_shell");
    library = ZC_Insert_Shell(4, square, 5, face);
    ZC_Close_Segment();
  }
  std::vector<long> levels;
  for (int i = 0; i < 5; ++i) {
    levels.push_back(ZC_Open_Segment(("L" + std::to_string(i)).c_str()));
    ZC_Translate_Object(-3.0f + 1.3f * static_cast<float>(i), -0.4f, 0);
    ZC_Close_Segment();
  }
  long shell = library;
  if (target == ReferenceTarget::LastLevel) {
    ZC_Open_Segment_By_Key(levels.back());
    shell = ZC_Insert_Shell(4, square, 5, face);
    ZC_Close_Segment();
  }
  std::vector<long> references;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (target == ReferenceTarget::LastLevel && i + 1 == levels.size()) break;
    ZC_Open_Segment_By_Key(levels[i]);
    references.push_back(ZC_Reference_Geometry_By_Key(shell));
    if (i == 0) {
      ZC_Open_Geometry(references.back());
      ZC_Set_Color("faces = red");
      ZC_Close_Geometry();
    }
    ZC_Close_Segment();
  }
  return references;
}

}  // namespace zvtest
