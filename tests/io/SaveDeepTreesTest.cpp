// What reads, saves: trees as deep as the readers and the graphics system make them are written as ZSF
// and ZMF, and read back whole.
#include "io/ZIOUtilityIV.h"
#include "io/ZIOUtilityZMF.h"
#include "io/ZIOUtilityZsf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/DeepScene.h"
#include "support/FileBytes.h"
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"
#include "support/TempDir.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace {

std::string shown(void (*show)(char*)) {
  char text[4096] = "";
  show(text);
  return text;
}

// The tree below a segment, one line per item in document order: depth, type, a segment's own name and
// attributes, a shell's size. Walked with a stack of its own, so that any depth can be listed.
std::string listing(ZC_KEY root) {
  std::string out;
  std::vector<std::pair<ZC_KEY, int>> todo{{root, 0}};
  while (!todo.empty()) {
    const auto [key, depth] = todo.back();
    todo.pop_back();
    char name[4096] = "";
    ZCX_Show_Segment_Name(key, name);
    out += std::to_string(depth) + " segment \"" + (depth ? name : "") + "\"";  // the copy's own name aside
    ZC_Open_Segment_By_Key(key);
    if (ZC_Show_Existence("color") > 0) out += " color " + shown(ZC_Show_Color);
    if (ZC_Show_Existence("modelling matrix") > 0) {
      float m[16];
      ZC_Show_Modelling_Matrix(m);
      out += " at " + std::to_string(m[12]) + " " + std::to_string(m[13]) + " " + std::to_string(m[14]);
    }
    out += '\n';
    std::vector<ZC_KEY> segments;
    ZC_Begin_Contents_Search(".", "everything");
    char type[4096];
    ZC_KEY found = -1;
    while (ZC_Find_Contents(type, &found)) {
      if (std::string(type) == "segment") {
        segments.push_back(found);
        continue;
      }
      out += std::to_string(depth + 1) + " " + type;
      if (std::string(type) == "shell") {
        int points = 0, faces = 0;
        ZC_Show_Shell_Size(found, &points, &faces);
        out += " " + std::to_string(points) + " " + std::to_string(faces);
      }
      out += '\n';
    }
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) todo.push_back({*it, depth + 1});
  }
  return out;
}

class SaveDeepTrees : public zvtest::GraphicsTest {
 protected:
  // Writes the segment with the handler of `kind` and reads the file back into a new segment; its listing.
  std::string roundTrip(ZC_KEY source, const std::string& kind) {
    const std::string file = dir.file("deep." + kind);
    const ZC_KEY copy = ZC_Create_Segment(("/copy " + kind + std::to_string(++copies)).c_str());
    if (kind == "zsf") {
      EXPECT_EQ(OutputOK, zsf.FileOutputByKey(file.c_str(), source, nullptr)) << kind;
      EXPECT_EQ(InputOK, zsf.FileInputByKey(file.c_str(), copy, nullptr)) << kind;
    } else {
      EXPECT_EQ(OutputOK, zmf.FileOutputByKey(file.c_str(), source, nullptr)) << kind;
      EXPECT_EQ(InputOK, zmf.FileInputByKey(file.c_str(), copy, nullptr)) << kind;
    }
    return listing(copy);
  }

  zvtest::TempDir dir;
  ZIOUtilityZsf zsf;
  ZIOUtilityZMF zmf;
  int copies = 0;
};

// An Inventor file nested as deep as its reader goes saves as either format.
TEST_F(SaveDeepTrees, NestedSeparatorsOfAnInventorFileSaveAndReadBack) {
  std::string text = "#Inventor V2.1 ascii\n";
  for (int i = 0; i < 128; ++i) text += "Separator { Translation { translation 1 0 0 } ";
  text += "Cube { }";
  for (int i = 0; i < 128; ++i) text += " }";
  zvtest::writeFile(dir.file("deep.iv"), text);
  const ZC_KEY model = ZC_Create_Segment("/model");
  ZIOUtilityIV iv;
  ASSERT_EQ(InputOK, iv.FileInputByKey(dir.file("deep.iv").c_str(), model, nullptr));
  const std::string tree = listing(model);
  zvtest::RecordingErrorHandler errors;
  for (const char* kind : {"zsf", "zmf"}) EXPECT_EQ(tree, roundTrip(model, kind)) << kind;
  EXPECT_EQ(0u, errors.count(1));
}

// Past the nesting a stream holds (the ZSF writer reopens segments there), and far past the depth the
// walks draw: each saves and reads back as it was, and the ZSF copy saves again.
TEST_F(SaveDeepTrees, TreesDeeperThanAStreamNestsSaveAndReadBack) {
  for (int levels : {260, 3000}) {
    SCOPED_TRACE(levels);
    ZC_Reset_System();
    const ZC_KEY deep = zvtest::DeepNestedSegments(levels);
    const std::string tree = listing(deep);
    zvtest::RecordingErrorHandler errors;
    EXPECT_EQ(tree, roundTrip(deep, "zmf"));
    EXPECT_EQ(tree, roundTrip(deep, "zsf"));
    const ZC_KEY copy = ZC_Create_Segment(("/copy zsf" + std::to_string(copies)).c_str());
    for (const char* kind : {"zsf", "zmf"}) EXPECT_EQ(tree, roundTrip(copy, kind)) << kind;
    EXPECT_EQ(0u, errors.count(1));
  }
}

}  // namespace
