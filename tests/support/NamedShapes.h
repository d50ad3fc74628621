#pragma once
// Shapes whose every node is named, laid out as a file reader and the model lay them out, and their
// twin of nameless segments. Named: the definitions stand in the model's store (hidden, locked so,
// left out of bounding); shape i is "T0_i" … including in turn its Shape "S0_i", whose nameless part
// takes its colour through the style of its appearance "A0_i", which styles its material "M0_i";
// the open segment includes each shape's first definition. Twin: the same levels as nameless
// segments, the innermost holding the colour and the geometry.
#include <functional>
#include <string>
#include <vector>

#include "zelvar/zc.h"

namespace zvtest {

struct NamedShapes {
  int count = 0;
  std::function<int(int)> levels;             // the transform levels of shape i
  std::function<void(int, int)> place;        // sets the matrix of shape i's level in the open segment
  std::function<std::string(int)> colour;     // shape i's colour
  std::function<void(int)> geometry;          // inserts shape i's geometry into the open segment

  static std::string Name(const char* what, int level, int i) {
    return std::string(what) + std::to_string(level) + "_" + std::to_string(i);
  }

  void Named() const {
    ZC_Open_Segment("model_include");
    ZC_Set_Visibility("off");
    ZC_Set_Rendering_Options("attribute lock = visibility");
    ZC_Set_Heuristics("exclude bounding");
    ZC_Open_Segment("VRML/Def");
    std::vector<ZC_KEY> first;
    for (int i = 0; i < count; ++i) {
      const ZC_KEY material = ZC_Open_Segment(Name("M", 0, i).c_str());
      ZC_Set_Color(colour(i).c_str());
      ZC_Close_Segment();
      const ZC_KEY appearance = ZC_Open_Segment(Name("A", 0, i).c_str());
      ZC_Include_Segment_By_Key(material);
      ZC_Style_Segment_By_Key(material);
      ZC_Close_Segment();
      ZC_KEY next = ZC_Open_Segment(Name("S", 0, i).c_str());
      ZC_Open_Segment("");
      ZC_Set_Visibility("lines = on");
      ZC_Include_Segment_By_Key(appearance);
      ZC_Style_Segment_By_Key(appearance);
      geometry(i);
      ZC_Close_Segment();
      ZC_Close_Segment();
      for (int level = levels(i); level-- > 0;) {
        const ZC_KEY def = ZC_Open_Segment(Name("T", level, i).c_str());
        ZC_Open_Segment("");
        place(i, level);
        ZC_Include_Segment_By_Key(next);
        ZC_Close_Segment();
        ZC_Close_Segment();
        next = def;
      }
      first.push_back(next);
    }
    ZC_Close_Segment();
    ZC_Close_Segment();
    for (ZC_KEY def : first) ZC_Include_Segment_By_Key(def);
  }

  void Plain() const {
    for (int i = 0; i < count; ++i) {
      for (int level = 0; level < levels(i); ++level) {
        ZC_Open_Segment("");
        place(i, level);
      }
      ZC_Open_Segment("");
      ZC_Set_Color(colour(i).c_str());
      ZC_Set_Visibility("lines = on");
      geometry(i);
      ZC_Close_Segment();
      for (int level = 0; level < levels(i); ++level) ZC_Close_Segment();
    }
  }
};

}  // namespace zvtest
