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
  enum class Count { kItems, kFaces, kTextBytes };
  // faces: count the faces of shells instead of geometry items.
  explicit ShownGeometry(bool faces = false) : m_Count(faces ? Count::kFaces : Count::kItems) {}
  explicit ShownGeometry(Count count) : m_Count(count) {}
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
      } else if (m_Count == Count::kItems) {
        n += 1;
      } else if (m_Count == Count::kFaces && t == "shell") {
        int faces = 0;
        ZC_Show_Shell_Face_Count(key, &faces);
        n += faces;
      } else if (m_Count == Count::kTextBytes && t == "text") {
        int length = 0;
        ZC_Show_Text_Length(key, &length);
        n += length;
      }
    }
    ZC_End_Contents_Search();
    for (const long k : below) n += Of(k);
    return m_Known[segment] = n;
  }

 private:
  Count m_Count;
  std::unordered_map<long, double> m_Known;
};

// Four levels of definitions over a face set of 1,000 triangles, each using the one below ten times,
// then a use of the last: the definitions show 1,111,000 triangles and the last use a million more.
// faceSet: the text of a face set over three points up to its coordinate indices, ended by end.
inline std::string NestedFaceSetUses(const std::string& faceSet, const std::string& end, const std::string& group,
                                     const std::string& open, const std::string& close) {
  std::string faces;
  for (int i = 0; i < 1000; ++i) faces += i % 20 == 19 ? "0,1,2,-1,\n" : "0,1,2,-1,";
  std::string text = "DEF L0 " + faceSet + faces + end + "\n";
  for (int k = 1; k <= 3; ++k) {
    text += "DEF L" + std::to_string(k) + " " + group + " {" + open;
    for (int i = 0; i < 10; ++i) text += " USE L" + std::to_string(k - 1);
    text += close + " }\n";
  }
  return text + "USE L3\n";
}
// Every use is kept as the file stores it, with no note: counting uses is the graphics system's.
inline void ExpectNestedFaceSetUsesKept(bool noted, long model) {
  EXPECT_FALSE(noted);
  EXPECT_EQ(ShownGeometry(true).Of(model), 2111000);
}

// A file of definitions nested levels deep, each level using the one below ten times over a
// shape: three levels show 1 + 10 + 100 + 1000 shapes defined and 1000 more used; twenty show every
// use too, 10^20 and more, from a few KB: the reader keeps what the file stores, each use an include,
// and says nothing; what a walk makes of them is bounded by the graphics system.
inline void ExpectNestedUsesKept(int levels, bool noted, long model) {
  const double shown = ShownGeometry().Of(model);
  EXPECT_FALSE(noted);
  if (levels == 3) EXPECT_EQ(shown, 1 + 10 + 100 + 1000 + 1000);
  else EXPECT_GT(shown, 2e20);
}

}  // namespace zvtest
