#pragma once
// How many geometry items a segment shows, each included segment counted as often as it is included:
// what a view would walk. Each segment is counted once and remembered, so scenes of nested includes
// that show far more than can be walked are counted at once (as a double, which does not wrap).
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "zelvar/zc.h"

namespace zvtest {

class ShownGeometry {
 public:
  double Of(long segment) {
    if (const auto known = m_Known.find(segment); known != m_Known.end()) return known->second;
    m_Known[segment] = 0;  // a cycle adds nothing
    char path[4096] = "";
    ZC_Show_Segment(segment, path);
    double n = 0;
    std::vector<long> below;
    ZC_Begin_Contents_Search(path, "geometry, segments, includes");
    char type[64];
    ZC_KEY key = -1;
    while (ZC_Find_Contents(type, &key)) {
      const std::string t = type;
      if (t == "segment") {
        below.push_back(key);
      } else if (t == "include") {
        char target[4096] = "";
        below.push_back(ZC_Show_Include_Segment(key, target));
      } else {
        n += 1;
      }
    }
    ZC_End_Contents_Search();
    for (const long k : below) n += Of(k);
    return m_Known[segment] = n;
  }

 private:
  std::unordered_map<long, double> m_Known;
};

// A file of definitions nested levels deep, each level using the one below ten times over a
// shape: three levels show every use (1 + 10 + 100 + 1000 shapes defined, 1000 more used) with no
// note; twenty, with a note, show some thousands, not 10^20.
inline void ExpectBoundedNesting(int levels, bool noted, long model) {
  const double shown = ShownGeometry().Of(model);
  if (levels == 3) {
    EXPECT_FALSE(noted);
    EXPECT_EQ(shown, 1 + 10 + 100 + 1000 + 1000);
  } else {
    EXPECT_TRUE(noted);
    EXPECT_GT(shown, 2000);
    EXPECT_LT(shown, 20000);
  }
}

}  // namespace zvtest
