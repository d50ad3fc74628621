// Simplification types: what each level writes into the open overwrite segment, and the bounding-box
// callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/ZBaseView.h"
#include "rendering/ZConstantFrameRate.h"
#include "support/DrawRecorder.h"
#include "support/ModelTest.h"
#include "zelvar/zc.h"

namespace {

using zvtest::DrawCall;
using zvtest::DrawRecorder;

// Fixture for the attribute tests. cfr is read from the view, so it can only be fetched once
// makeView has run, and it is the controller handed to each Set call.
class SimpTypeTest : public zvtest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    makeView("simp");
    cfr = view->GetConstantFrameRateObject();
  }
  // Everything one Set leaves in the overwrite segment, as "class: text" lines.
  std::string written(ZConstFRSimpType& type, int level) {
    const long overwrite = view->GetOverwriteKey();
    // Set is given no segment: it writes into whatever is open. The overwrite segment therefore
    // has to be open before Set runs, and stays open for the queries below.
    ZC_Open_Segment_By_Key(overwrite);
    // Clears what an earlier call left, so the text belongs to this level alone and one type can
    // be tried at several levels.
    ZC_Flush_Contents(".", "everything");
    type.Set(cfr, level);
    std::string out;
    char text[4096];
    struct Query {
      const char* what;
      void (*show)(char*);
    };
    // The name serves both as the existence query and as the label in the result. The labels
    // matter to the cases: text without "visibility" means no visibility was set at all.
    const Query queries[] = {{"visibility", ZC_Show_Visibility},
                             {"rendering options", ZC_Show_Rendering_Options},
                             {"heuristics", ZC_Show_Heuristics},
                             {"callbacks", ZC_Show_Callback}};
    for (const Query& q : queries) {
      // Attributes the segment does not hold itself are skipped. A Set that writes nothing thus
      // returns an empty string, which the segment-switch test relies on.
      if (!ZC_Show_Existence(q.what)) continue;
      // The buffer is shared by all four queries; emptying it keeps one answer from showing up
      // under the next label.
      text[0] = '\0';
      q.show(text);
      out += std::string(q.what) + ": " + text + "\n";
    }
    ZC_Close_Segment();
    return out;
  }
  ZConstantFrameRate* cfr = nullptr;
};

// One case: Set is called on the named type with this level, then every string in contains must
// occur in the text and none in lacks may. Blanks are ignored on both sides.
struct Written {
  std::string type;
  int level;
  std::vector<std::string> contains;
  std::vector<std::string> lacks;
};

TEST_F(SimpTypeTest, EachLevelWritesItsAttributes) {
  ZFrNoSimp noSimp;
  ZFrExtent extent(0, 3);
  // With this multiplier level 3 gives 3 * 5 = 15, while level 0 is expected to give 2, not 0.
  extent.SetMultiplier(5);
  ZFrLodThreshold threshold;
  ZFrWireframeBBox wireBox;
  ZFrSolidBBox solidBox;
  ZFrWireframe wire;
  ZFrLodClamp clamp(0, 4);
  ZFrNoSimpAA aa;
  // The return type is spelled out because the branches return different classes. A name that
  // matches no branch yields aa, so a new type needs its own line above the last return.
  auto typeOf = [&](const std::string& name) -> ZConstFRSimpType& {
    if (name == "nosimp") return noSimp;
    if (name == "extent") return extent;
    if (name == "threshold") return threshold;
    if (name == "wirebox") return wireBox;
    if (name == "solidbox") return solidBox;
    if (name == "wire") return wire;
    if (name == "clamp") return clamp;
    return aa;
  };
  const std::string screenDoor = "screen door", tess = "cylinder=(24,12,6,4,2)";
  // Threshold levels 7 and -1 lie outside the percentage lists: the other options are still
  // written, but no threshold. For wirebox the "=" matters: "draw segment=" does not match "draw
  // segment tree=", so the two callbacks can be told apart.
  const Written cases[] = {
      {"nosimp", 2, {"shadows=off", "no simple reflection"}, {}},
      {"nosimp", 1, {"no simple reflection"}, {"shadows"}},
      {"nosimp", 3, {}, {"visibility", "rendering"}},
      {"extent", 0, {"maximum extent=2"}, {"rendering"}},
      {"extent", 3, {"maximum extent=15"}, {"rendering"}},
      {"threshold", 4, {screenDoor, tess, "10%,8%,5%,1%"}, {}},
      {"threshold", 6, {screenDoor, tess, "10%,8%,5%,1%"}, {}},
      {"threshold", 5, {"10%,8%,5%,2%"}, {}},
      {"threshold", 7, {screenDoor, tess}, {"threshold"}},
      {"threshold", -1, {screenDoor, tess}, {"threshold"}},
      {"wirebox",
       0,
       {"draw segment=ZFrWireframeBBox_draw_wireframe_bbx", "suppress_3d_geometry", "faces=off",
        "no hidden surfaces"},
       {"draw segment tree"}},
      {"wirebox",
       2,
       {"draw segment tree=ZFrWireframeBBox_draw_wireframe_bbx", "suppress_3d_geometry"},
       {"draw segment="}},
      {"solidbox", 0, {"clamp=7", "fallback=bounding", screenDoor}, {"callbacks"}},
      {"solidbox", 1, {"draw segment tree=ZFrSolidBBox_draw_solid_bbx_tree", "faces=on"}, {"clamp"}},
      {"wire", 0, {"edges=on", "faces=off", "no hidden surfaces", screenDoor}, {"lod"}},
      {"clamp", 3, {"clamp=3", "fallback=coarsest", tess, screenDoor}, {}},
      {"aa", 1, {screenDoor}, {}},
      {"aa", 0, {}, {"rendering"}},
  };
  for (const Written& c : cases) {
    std::string text = written(typeOf(c.type), c.level);
    // Blanks are removed from the text and from the strings sought, so "faces = off" and
    // "faces=off" compare equal. The failure messages print the text with its blanks.
    std::string squeezed;
    for (char ch : text)
      if (ch != ' ') squeezed += ch;
    for (const std::string& want : c.contains) {
      std::string w;
      for (char ch : want)
        if (ch != ' ') w += ch;
      EXPECT_NE(std::string::npos, squeezed.find(w)) << c.type << " " << c.level << " lacks " << want << "\n"
                                                     << text;
    }
    for (const std::string& no : c.lacks) {
      std::string w;
      for (char ch : no)
        if (ch != ' ') w += ch;
      EXPECT_EQ(std::string::npos, squeezed.find(w)) << c.type << " " << c.level << " has " << no << "\n"
                                                     << text;
    }
  }
}

TEST_F(SimpTypeTest, LodClampSegmentSwitchShowsOnlyTheChildOfTheLevel) {
  ZFrLodClamp clamp(0, 3);
  clamp.SetSegmentSwitch(true);
  // No children yet: nothing written, but the switch segment exists.
  EXPECT_EQ("", written(clamp, 1));
  ZC_Open_Segment_By_Key(model->GetModelKey());
  // The path is relative to the open segment, so this also shows that fr_lods was created directly
  // below the model segment.
  EXPECT_NE(0, ZC_QShow_Existence("fr_lods", "self"));
  std::vector<long> children;
  // The creation order fixes the positions in the strings expected below: "0", "1", "x", "2".
  for (const char* name : {"0", "1", "x", "2"}) {
    children.push_back(ZC_Open_Segment((std::string("fr_lods/") + name).c_str()));
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  // Runs Set for its effect on the children and drops the returned text. Each child then gives "+"
  // if it has no visibility of its own and "-" if it has one, so level 1 gives "-+--".
  auto visible = [&](int level) {
    written(clamp, level);
    std::string out;
    for (long child : children) {
      ZC_Open_Segment_By_Key(child);
      char text[256] = "";
      if (ZC_Show_Existence("visibility")) ZC_Show_Visibility(text);
      ZC_Close_Segment();
      out += std::string(text).empty() ? "+" : "-";
    }
    return out;
  };
  // The levels run 1, 0, 2, so hidden children must also come back: child "0" is "-" after the
  // first call and "+" after the second.
  EXPECT_EQ("-+--", visible(1));
  EXPECT_EQ("+-+-", visible(0));  // a name that is not a number counts as 0
  EXPECT_EQ("---+", visible(2));
}

TEST_F(SimpTypeTest, ExtentWithLodAddsTheThresholdOfItsRange) {
  ZFrExtent extent(0, 14);
  extent.SetUseLod(true);
  // The two numbers come from different inputs: the extent of 5 follows the level passed, 1, while
  // the percentage follows the upper end of the range, 14.
  const std::string text = written(extent, 1);
  EXPECT_NE(std::string::npos, text.find("maximum extent=5")) << text;
  EXPECT_NE(std::string::npos, text.find("3%")) << text;  // range 14 / 7 = level 2
}

// Zero, negative and huge counts must come back as a null pointer, not as an exception or a short
// array. With eight-byte pointers 1 << 30 entries would already take 8 GiB.
TEST(SimpTypeList, CreateListRefusesCountsItCannotHold) {
  for (int n : {0, -1, 1 << 30, 0x7fffffff}) EXPECT_EQ(nullptr, ZConstFRSimpType::CreateList(n)) << n;
  ZConstFRSimpType** list = ZConstFRSimpType::CreateList(3);
  ASSERT_NE(nullptr, list);
  // New entries start out null. The caller owns the array and frees it with delete[]; here there
  // are no types in it to delete.
  EXPECT_EQ(nullptr, list[2]);
  delete[] list;
}

class BoxCallbackTest : public zvtest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    makeView("boxes", 64, 64);
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    // Two units across 64 pixels make 32 pixels per unit. The cube's sides at -0.5 and 0.5
    // therefore land on pixels 16 and 48, the values the wireframe test expects.
    ZC_Set_Camera_By_Volume("orthographic", -1, 1, -1, 1);
    ZC_Close_Segment();
  }
  long cube(const char* name) {
    const float p[] = {-0.5f, -0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f,
                       -0.5f, -0.5f, 0.5f,  0.5f, -0.5f, 0.5f,  0.5f, 0.5f, 0.5f,  -0.5f, 0.5f, 0.5f};
    const int f[] = {4, 0, 1, 2, 3, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4,
                     4, 2, 3, 7, 6, 4, 0, 3, 7, 4, 4, 1, 2, 6, 5};
    ZC_Open_Segment_By_Key(model->GetModelKey());
    const long seg = ZC_Open_Segment(name);
    // Six faces of five numbers each, a corner count and four indices, make the list length of 30.
    ZC_Insert_Shell(8, p, 30, f);
    ZC_Close_Segment();
    ZC_Close_Segment();
    // Both segments are closed again by now, so callers reopen the cube by this key to add
    // callbacks.
    return seg;
  }
};

TEST_F(BoxCallbackTest, WireframeBoxDrawsTheTwelveEdgesThenTheSuppressedSegment) {
  const long seg = cube("cube");
  ZC_Open_Segment_By_Key(seg);
  ZC_Set_Callback(
      "draw segment = ZFrWireframeBBox_draw_wireframe_bbx, "
      "draw 3d geometry = ZImUtility_suppress_3d_geometry");
  ZC_Close_Segment();
  // Has to exist before Update, since the calls it is to record are made during the drawing.
  DrawRecorder rec;
  view->Update();
  ASSERT_GE(rec.calls().size(), 2u);
  const DrawCall& box = rec.calls()[0];
  ASSERT_EQ("ZIC_Draw_3D_Polyline", box.call);
  // Three edges meet at each of the eight corners, so one unbroken line cannot cover the twelve
  // edges without repeating three. That makes 15 strokes and 16 points.
  ASSERT_EQ(16, box.count());
  EXPECT_EQ("ZIC_Draw_Segment", rec.calls()[1].call);
  EXPECT_EQ(seg, rec.calls()[1].key);
  // The order of the corners: which are low in x and y, and which repeat.
  const int lowX[] = {0, 3, 4, 7, 8, 9, 10, 11}, lowY[] = {0, 1, 6, 7, 10, 11, 12, 13};
  auto x = [&](int i) { return box.points[i * 3]; };
  auto y = [&](int i) { return box.points[i * 3 + 1]; };
  for (int i = 0; i < 16; ++i) {
    const bool lx = std::find(std::begin(lowX), std::end(lowX), i) != std::end(lowX);
    const bool ly = std::find(std::begin(lowY), std::end(lowY), i) != std::end(lowY);
    EXPECT_NEAR(lx ? 16 : 48, x(i), 1) << i;
    EXPECT_NEAR(ly ? 16 : 48, y(i), 1) << i;
  }
  // The 16 points fall into eight pairs, one for each corner, so every corner is visited exactly
  // twice and must have identical coordinates both times.
  const int same[][2] = {{0, 10}, {4, 8}, {3, 9}, {2, 14}, {5, 15}, {6, 12}, {7, 11}, {1, 13}};
  for (const auto& pair : same)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(box.points[pair[0] * 3 + k], box.points[pair[1] * 3 + k]) << pair[0];
  // Points 0 and 7 are both low in x and in y, so only their depth can tell them apart.
  EXPECT_NE(box.points[2], box.points[7 * 3 + 2]) << "front and back corners differ in depth";
  // The faces were suppressed: the middle is the window.
  const unsigned char* px = ZCX_Window_Pixels(&window);
  // Row 32, column 32 of a window 64 pixels wide with four bytes per pixel: byte (32 * 64 + 32) *
  // 4 = 8320.
  const unsigned char* mid = px + (32 * 64 + 32) * 4;
  const unsigned char* corner = px;
  // The corner pixel lies outside the box, which spans 16 to 48, so it shows the plain window.
  // Only the first three bytes are compared.
  EXPECT_EQ(0, std::memcmp(mid, corner, 3));
}

// Two segments without geometry have no bounding to draw a box from, while a cube has one. All
// three must still pass on to the normal segment drawing.
TEST_F(BoxCallbackTest, NoBoundingNoBoxButTheSegmentIsDrawn) {
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long empty = ZC_Open_Segment("empty");
  ZC_Set_Callback("draw segment = ZFrWireframeBBox_draw_wireframe_bbx");
  ZC_Close_Segment();
  const long solid = ZC_Open_Segment("solid");
  ZC_Set_Callback("draw segment = ZFrSolidBBox_draw_solid_bbx");
  ZC_Close_Segment();
  ZC_Close_Segment();
  const long boxed = cube("boxed");
  ZC_Open_Segment_By_Key(boxed);
  ZC_Set_Callback("draw segment = ZFrSolidBBox_draw_solid_bbx");
  ZC_Close_Segment();
  DrawRecorder rec;
  view->Update();
  EXPECT_TRUE(rec.calls("ZIC_Draw_3D_Polyline").empty());
  // One polygon for each side of the box around "boxed"; the segment "solid" has the same callback
  // but adds none.
  EXPECT_EQ(6u, rec.calls("ZIC_Draw_3D_Polygon").size());
  std::vector<long> drawn;
  for (const DrawCall& c : rec.calls("ZIC_Draw_Segment")) drawn.push_back(c.key);
  EXPECT_EQ((std::vector<long>{empty, solid, boxed}), drawn);
}

}  // namespace
