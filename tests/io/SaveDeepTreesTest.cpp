// What reads, saves: trees as deep as the readers and the graphics system make them are written as ZSF
// and ZMF, and read back whole.
#include "io/ZIOUtilityIV.h"
#include "io/ZIOUtilityZMF.h"
#include "io/ZIOUtilityZsf.h"
#include "foundation/detail/ZSceneWalk.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "support/DeepScene.h"
#include "support/FileBytes.h"
#include "support/GraphicsTest.h"
#include "support/IncludeChain.h"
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

// A library walk over `root` as the writers make it: each segment reached through subsegments and
// includes charged by its key path (a key a subsegment, two an include), each shell before it is
// written. The shells written, and whether the bound left part of the tree out.
std::pair<long, bool> walkShells(ZC_KEY root) {
  struct Facts {
    std::vector<std::pair<ZC_KEY, int>> below;  // segments reached, and the keys that reach them
    std::vector<ZC_KEY> shells;
  };
  std::unordered_map<long, Facts> known;
  zv_detail::ZWalkBudget budget(root, "STL export");
  std::vector<std::pair<ZC_KEY, int>> todo{{root, 1}};
  long written = 0;
  while (!todo.empty() && !budget.Exhausted()) {
    const auto [key, keys] = todo.back();
    todo.pop_back();
    if (!budget.Segment(keys)) break;
    auto found = known.find(key);
    if (found == known.end()) {
      found = known.emplace(key, Facts()).first;
      ZC_Open_Segment_By_Key(key);
      ZC_Begin_Contents_Search(".", "subsegments, includes, shells");
      char type[64];
      ZC_KEY item = -1;
      while (ZC_Find_Contents(type, &item)) {
        if (std::string(type) == "shell") found->second.shells.push_back(item);
        else if (std::string(type) == "segment") found->second.below.emplace_back(item, 1);
        else found->second.below.emplace_back(ZC_Show_Include_Segment(item, nullptr), 2);
      }
      ZC_End_Contents_Search();
      ZC_Close_Segment();
    }
    for (ZC_KEY shell : found->second.shells)
      if (budget.Geometry(shell)) ++written;
    for (const auto& [below, more] : found->second.below) todo.emplace_back(below, keys + more);
  }
  return {written, budget.Exhausted()};
}

// A chain of 24 levels each including the next twice asks for 2^24 cubes from a few hundred bytes: a
// library walk of it is cut with one note before a million cubes, what it holds (some 600 bytes of
// STL a cube, a record of its path in a listing, the points of a merge) kept well within a gigabyte.
// Assemblies that draw whole are written whole: three levels of 100 uses (a million parts) and
// seventeen of two, each use a segment of its own, moved, that includes the level below.
TEST_F(SaveDeepTrees, AChainOfSharedIncludesIsCutAndAssembliesOfAMillionPartsAreWhole) {
  {
    zvtest::RecordingErrorHandler errors;
    const ZC_KEY chain = zvtest::SharedChain(24).front();
    const auto [cubes, leftOut] = walkShells(chain);
    EXPECT_TRUE(leftOut);
    EXPECT_GT(cubes, 100000);
    EXPECT_LT(cubes, 1 << 20);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(0u, errors.errors()[0].messages.at(0).find("STL export: the scene below \"/chain/L0\""))
        << errors.errors()[0].messages[0];
  }
  const struct {
    int levels, uses;
    long parts;
  } assemblies[] = {{3, 100, 1000000}, {17, 2, 131072}};
  for (const auto& a : assemblies) {
    SCOPED_TRACE(std::to_string(a.levels) + " x " + std::to_string(a.uses));
    ZC_Reset_System();
    zvtest::RecordingErrorHandler errors;
    ZC_KEY below = ZC_Create_Segment("/include library/P0");
    ZC_Open_Segment_By_Key(below);
    zvtest::InsertUnitCube();
    ZC_Close_Segment();
    for (int level = 1; level < a.levels; ++level) {
      const ZC_KEY next = ZC_Create_Segment(("/include library/P" + std::to_string(level)).c_str());
      zvtest::IncludeSideBySide(next, below, a.uses);
      below = next;
    }
    const ZC_KEY assembly = ZC_Create_Segment("/assembly");
    zvtest::IncludeSideBySide(assembly, below, a.uses);
    const auto [parts, leftOut] = walkShells(assembly);
    EXPECT_FALSE(leftOut);
    EXPECT_EQ(a.parts, parts);
    EXPECT_TRUE(errors.empty());
  }
}

}  // namespace
