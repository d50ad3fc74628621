// The net attributes carried down a walk: each level's styles and attributes are worked out once when
// the walk enters it, and a style reached through many paths costs what it stores.
#include "attrs/net.h"
#include "core/database.h"
#include "support/GraphicsTest.h"
#include "support/ImagePicture.h"
#include "support/RecordingErrorHandler.h"
#include "support/SharedChain.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using zelvar::Net;

// An image driver of 64 × 48 looking down at the x-y plane around (cx, cy), `field` wide.
class NetWalk : public zvtest::GraphicsTest {
 protected:
  const char* driver = "/driver/image/netwalk";
  ZC_KEY image = 0;
  void SetUp() override {
    GraphicsTest::SetUp();
    image = zvtest::DrawIntoImage(driver);
    ZC_Open_Segment(driver);
    ZC_Set_Color("windows = white, faces = gray");
    ZC_Set_Rendering_Options("no lighting");
    ZC_Set_Visibility("edges = off");
    ZC_Close_Segment();
  }
  void look(float cx, float cy, float field) {
    ZC_Open_Segment(driver);
    const float pos[] = {cx, cy, 10}, at[] = {cx, cy, 0}, up[] = {0, 1, 0};
    ZC_Set_Camera(pos, at, up, field, field, "orthographic");
    ZC_Close_Segment();
  }
  void show(ZC_KEY scene) {
    ZC_Open_Segment(driver);
    ZC_Include_Segment_By_Key(scene);
    ZC_Close_Segment();
  }
  std::vector<unsigned char> draw() {
    ZC_Update_Display();
    return zvtest::ImagePixels(image);
  }
  static std::string netColor(const std::vector<ZC_KEY>& path, const char* target) {
    char buf[4096] = "?";
    ZC_PShow_One_Net_Color(static_cast<int>(path.size()), path.data(), target, buf);
    return buf;
  }
};

// Segments /defs/T<i>, each moved to its place on a row with a colour and a cube, which /scene both
// includes and styles itself with, as a reader keeps named nodes; `styled` false leaves out the styles.
ZC_KEY namedNodes(int n, bool styled) {
  std::vector<ZC_KEY> defs;
  for (int i = 0; i < n; ++i) {
    defs.push_back(ZC_Open_Segment(("/defs/T" + std::to_string(i)).c_str()));
    ZC_Translate_Object(2.0f * (i % 40), 2.0f * (i / 40), 0);
    ZC_Set_Color(i % 2 ? "faces = red" : "faces = blue");
    zvtest::InsertUnitCube();
    ZC_Close_Segment();
  }
  const ZC_KEY scene = ZC_Open_Segment("/scene");
  for (ZC_KEY d : defs) {
    if (styled) ZC_Style_Segment_By_Key(d);
    ZC_Include_Segment_By_Key(d);
  }
  ZC_Close_Segment();
  return scene;
}

// Each use of a named node is drawn from the net of its includer, worked out once: the styles of a
// parent of n named nodes are not walked again for every shape below it (n² before).
TEST_F(NetWalk, ManyStyledIncludesWorkOutTheirParentOnce) {
  constexpr int kNodes = 800;
  show(namedNodes(kNodes, false));
  look(39, 19, 84);
  const std::vector<unsigned char> plain = draw();
  ZC_Reset_System();
  SetUp();
  show(namedNodes(kNodes, true));
  look(39, 19, 84);
  const uint64_t before = Net::StyleResolutions();
  const std::vector<unsigned char> styled = draw();
  EXPECT_LT(Net::StyleResolutions() - before, 4u * kNodes);
  EXPECT_EQ(styled, plain);
  EXPECT_GT(zvtest::CountColor(styled, 255, 0, 0), 100u);
  EXPECT_GT(zvtest::CountColor(styled, 0, 0, 255), 100u);
}

// S0 … S27, each holding two styles of the next (2^27 ways down); the model styled by S0 takes S27's
// faces and S13's lines, asked by key path or drawn, at the cost of the 28 segments.
TEST_F(NetWalk, StyleChainCostsWhatItStores) {
  constexpr int kLevels = 28;
  for (const bool conditional : {false, true}) {
    SCOPED_TRACE(conditional ? "conditional styles" : "styles");
    ZC_Reset_System();
    SetUp();
    std::vector<ZC_KEY> styles(kLevels);
    for (int i = kLevels - 1; i >= 0; --i) {
      styles[size_t(i)] = ZC_Open_Segment(("/styles/S" + std::to_string(i)).c_str());
      if (i == kLevels - 1) ZC_Set_Color("faces = red");
      if (i == 13) ZC_Set_Color("lines = green");
      for (int u = 0; u < 2 && i + 1 < kLevels; ++u) {
        if (conditional) ZC_Conditional_Style_By_Key(styles[size_t(i) + 1], "on");
        else ZC_Style_Segment_By_Key(styles[size_t(i) + 1]);
      }
      ZC_Close_Segment();
    }
    const ZC_KEY model = ZC_Open_Segment("/model");
    ZC_Set_Conditions("on");
    ZC_Style_Segment_By_Key(styles[0]);
    zvtest::InsertUnitCube();
    ZC_Close_Segment();
    const uint64_t before = Net::StyleResolutions();
    EXPECT_EQ(netColor({model}, "faces"), "red");
    EXPECT_EQ(netColor({model}, "lines"), "green");
    show(model);
    look(0.5f, 0.5f, 2);
    EXPECT_GT(zvtest::CountColor(draw(), 255, 0, 0), 300u);
    EXPECT_LT(Net::StyleResolutions() - before, 20u * kLevels);
  }
}

// A style reached twice in one segment acts where it is reached last, as when it was applied twice.
TEST_F(NetWalk, AStyleReachedAgainActsWhereItIsReachedLast) {
  const ZC_KEY red = ZC_Open_Segment("/styles/red");
  ZC_Set_Color("faces = red, lines = red");
  ZC_Close_Segment();
  const ZC_KEY green = ZC_Open_Segment("/styles/green");
  ZC_Set_Color("faces = green");
  ZC_Close_Segment();
  const ZC_KEY both = ZC_Open_Segment("/styles/both");
  ZC_Style_Segment_By_Key(red);
  ZC_Style_Segment_By_Key(green);
  ZC_Close_Segment();
  const ZC_KEY a = ZC_Open_Segment("/a");
  for (ZC_KEY s : {red, green, red}) ZC_Style_Segment_By_Key(s);
  ZC_Close_Segment();
  const ZC_KEY b = ZC_Open_Segment("/b");
  for (ZC_KEY s : {green, red, green}) ZC_Style_Segment_By_Key(s);
  ZC_Close_Segment();
  const ZC_KEY c = ZC_Open_Segment("/c");
  for (ZC_KEY s : {both, green, both}) ZC_Style_Segment_By_Key(s);
  ZC_Close_Segment();
  EXPECT_EQ(netColor({a}, "faces"), "red");
  EXPECT_EQ(netColor({b}, "faces"), "green");
  EXPECT_EQ(netColor({b}, "lines"), "red");
  EXPECT_EQ(netColor({c}, "faces"), "green");
}

// L0 … L60 each including the next twice and holding a conditional style of it: every level's net is
// worked out once a visit, and the style chain once for its conditions.
TEST_F(NetWalk, SharedChainWithConditionalStylesOfTheNextLevel) {
  constexpr int kLevels = 60;
  const ZC_KEY first = zvtest::SharedChain(
      kLevels, 2, "/chain",
      [](int level) {
        if (level == kLevels) ZC_Set_Color("faces = red");
      },
      "shown")[0];
  const ZC_KEY scene = ZC_Open_Segment("/scene");
  ZC_Set_Conditions("shown");
  ZC_Include_Segment_By_Key(first);
  ZC_Close_Segment();
  show(scene);
  look(0.5f, 0.5f, 2);
  const uint64_t before = Net::StyleResolutions();
  EXPECT_GT(zvtest::CountColor(draw(), 255, 0, 0), 300u);
  EXPECT_LT(Net::StyleResolutions() - before, 40u * kLevels);
}

// Styles are followed 32 deep: a chain of 40 stops there, and says where, once for each place it stops
// however often the net is worked out again; a chain within the limit says nothing.
TEST_F(NetWalk, AStyleChainPastTheDepthLimitSaysWhereItStopsOnce) {
  for (const int levels : {32, 40}) {
    SCOPED_TRACE(levels);
    ZC_Reset_System();
    SetUp();
    std::vector<ZC_KEY> styles(size_t(levels) + 1);
    for (int i = levels; i >= 1; --i) {
      styles[size_t(i)] = ZC_Open_Segment(("/styles/S" + std::to_string(i)).c_str());
      if (i == levels) ZC_Set_Color("faces = red");
      else ZC_Style_Segment_By_Key(styles[size_t(i) + 1]);
      ZC_Close_Segment();
    }
    const ZC_KEY model = ZC_Open_Segment("/model");
    ZC_Style_Segment_By_Key(styles[1]);
    zvtest::InsertUnitCube();
    ZC_Close_Segment();
    zvtest::RecordingErrorHandler errors;
    const std::string faces = netColor({model}, "faces");
    show(model);
    look(0.5f, 0.5f, 2);
    draw();
    ZC_Open_Segment_By_Key(model);
    ZC_Set_Color("lines = blue");  // the scene changes: every net is worked out again
    ZC_Close_Segment();
    EXPECT_EQ(netColor({model}, "faces"), faces);
    draw();
    if (levels == 32) {
      EXPECT_EQ(faces, "red");
      EXPECT_EQ(errors.size(), 0u);
      continue;
    }
    EXPECT_NE(faces, "red");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.errors()[0].specific, 13);
    EXPECT_EQ(errors.errors()[0].messages.at(0),
              "styles: the styles of \"/model\" are nested more than 32 levels deep: the styles of \"/styles/S32\" "
              "and what lies deeper are left out");
  }
}

}  // namespace

// A node is handed out again for each use of a part, and kept for the next key path during a library
// walk; user data comes with no new scene version, so a net asked for after it sees it, both while a
// node made before is still held and while a walk is open.
TEST_F(NetWalk, UserOptionsSetAfterANetWasMadeAreSeen) {
  const ZC_KEY part = ZC_Open_Segment("/part");
  ZC_Set_Color("faces = red");
  ZC_Close_Segment();
  const std::vector<const zelvar::Item*> chain = zelvar::OwnerChain(*zelvar::Database::get().resolve(part));
  for (const bool walking : {false, true}) {
    SCOPED_TRACE(walking);
    const long walk = walking ? ZCX_Begin_Walk(part, "test") : 0;
    const Net before(chain);
    EXPECT_TRUE(before.UserOptions().empty());
    ZC_Open_Segment_By_Key(part);
    ZC_Set_User_Options("mark = on");
    ZC_Close_Segment();
    const auto options = Net(chain).UserOptions();
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0].first, "mark");
    ZC_Open_Segment_By_Key(part);
    ZC_UnSet_User_Options();
    ZC_Close_Segment();
    if (walking) ZCX_End_Walk(walk);
  }
}
