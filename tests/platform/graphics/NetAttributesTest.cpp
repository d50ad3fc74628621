// Net attributes along key paths: includes, explicit hops, count 0, styles, conditions and locks.
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"

#include <string>
#include <vector>

namespace {

using zvtest::GraphicsTest;
using zvtest::RecordingErrorHandler;

// /scene                       faces blue, heuristics "quick moves", style → /style library/lines
//   /scene/includer            includes /include library/model
//   /scene/other               (a hop target) faces green
// /include library/model       conditional style "c1" → /style library/highlight
//   /include library/model/part   marker red, shell
// /style library/lines         lines yellow
// /style library/highlight     faces yellow, visibility markers off
class NetAttributes : public GraphicsTest {
 protected:
  // Styles and the included model are built before /scene because the styling and including calls
  // take the key of a segment that already exists. No segment is left open at the end, so each
  // test opens the one it changes.
  void SetUp() override {
    GraphicsTest::SetUp();
    lines = ZC_Open_Segment("/style library/lines");
    ZC_Set_Color("lines = yellow");
    ZC_Close_Segment();
    highlight = ZC_Open_Segment("/style library/highlight");
    ZC_Set_Color("faces = yellow");
    ZC_Set_Visibility("markers = off");
    ZC_Close_Segment();

    model = ZC_Open_Segment("/include library/model");
    // The condition hangs on the model, but nothing here sets it. The style stays without effect
    // until a segment on the asked path carries "c1".
    conditional = ZC_Conditional_Style_By_Key(highlight, "c1");
    part = ZC_Open_Segment("part");
    ZC_Set_Color("markers = red");
    const float pts[] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    const int faces[] = {3, 0, 1, 2};
    // The 4 is the length of the face list, not a number of faces: the list holds one face, its
    // point count 3 followed by the point indices 0, 1 and 2.
    shell = ZC_Insert_Shell(3, pts, 4, faces);
    ZC_Close_Segment();
    ZC_Close_Segment();

    scene = ZC_Open_Segment("/scene");
    ZC_Set_Color("faces = blue");
    ZC_Set_Heuristics("quick moves");
    ZC_Style_Segment_By_Key(lines);
    includer = ZC_Open_Segment("includer");
    // This is the key of the include itself, not of the model. Key paths name it to say through
    // which use of the model they climb.
    include = ZC_Include_Segment_By_Key(model);
    ZC_Close_Segment();
    other = ZC_Open_Segment("other");
    ZC_Set_Color("faces = green");
    ZC_Close_Segment();
    ZC_Close_Segment();
  }

  // Paths run from the innermost key outwards, and the closing -1 is part of the count. The "?" in
  // the buffer tells a call that wrote nothing from one that answered with an empty text.
  static std::string netColor(const std::vector<ZC_KEY>& path, const char* target) {
    char buf[4096] = "?";
    ZC_PShow_One_Net_Color(static_cast<int>(path.size()), path.data(), target, buf);
    return buf;
  }
  static std::string netVis(const std::vector<ZC_KEY>& path, const char* item) {
    char buf[4096] = "?";
    ZC_PShow_One_Net_Visibility(static_cast<int>(path.size()), path.data(), item, buf);
    return buf;
  }
  static std::string netHeuristic(const std::vector<ZC_KEY>& path, const char* name) {
    char buf[4096] = "?";
    ZC_PShow_One_Net_Heuristic(static_cast<int>(path.size()), path.data(), name, buf);
    return buf;
  }

  ZC_KEY lines = -1, highlight = -1, model = -1, conditional = -1, part = -1, shell = -1, scene = -1,
         includer = -1, include = -1, other = -1;
};

// ZC_Show_One_Color reads only what the open segment sets, so it is empty for the part. The net
// query climbs from the part through the model and the includer, none of which sets faces, and
// finds blue at /scene.
TEST_F(NetAttributes, ParentColourIsTheChildsNetColourButNotItsOwn) {
  ZC_Open_Segment_By_Key(part);
  char own[4096] = "?";
  ZC_Show_One_Color("faces", own);
  EXPECT_STREQ(own, "");
  ZC_Close_Segment();
  EXPECT_EQ(netColor({shell, include, -1}, "faces"), "blue");
  EXPECT_EQ(netColor({part, include, -1}, "faces"), "blue");
}

TEST_F(NetAttributes, KeyPathFormsPickTheirChain) {
  struct Case {
    std::vector<ZC_KEY> path;
    const char* faces;
    const char* lines;
    const char* quickMoves;
  };
  // Markers are red in each row because the part owns the shell whichever way the path goes on. In
  // the row with `other`, green comes from the hop target, while yellow lines and quick moves come
  // from its owner /scene. In the row without a hop the climb ends at the model's owners, so only
  // defaults are left.
  const Case cases[] = {
      {{shell, include, -1}, "blue", "yellow", "on"},       // through the include into /scene
      {{shell, -1}, "white", "black", ""},                 // the shell's own owners only
      {{shell, part, model, include, -1}, "blue", "yellow", "on"},  // explicit ancestors on the way
      {{shell, other, -1}, "green", "yellow", "on"},       // a hop to a segment that is no ancestor
      {{shell, include, includer, scene, -1}, "blue", "yellow", "on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faces);
    EXPECT_EQ(netColor(c.path, "faces"), c.faces);
    EXPECT_EQ(netColor(c.path, "lines"), c.lines);
    EXPECT_EQ(netColor(c.path, "markers"), "red");
    EXPECT_EQ(netHeuristic(c.path, "quick moves"), c.quickMoves);
    EXPECT_EQ(netHeuristic(c.path, "visual selection"), "on");  // a default above the root
  }
  // count 0: the open segment and its owners
  ZC_Open_Segment_By_Key(other);
  EXPECT_EQ(netColor({}, "faces"), "green");
  ZC_Close_Segment();
}

// The model's style is nearer to the shell than /scene, so once its condition holds its yellow
// faces beat the blue ones.
TEST_F(NetAttributes, ConditionalStyleFollowsConditionsOnTheIncluder) {
  const std::vector<ZC_KEY> path{shell, include, -1};
  EXPECT_EQ(netColor(path, "faces"), "blue");
  EXPECT_EQ(netVis(path, "markers"), "on");

  ZC_Open_Segment_By_Key(includer);
  // The condition is set as "C1" and unset below as "c1", while the style was given "c1":
  // condition names match without regard to case.
  ZC_Set_Conditions("C1");
  ZC_Close_Segment();
  EXPECT_EQ(netColor(path, "faces"), "yellow");
  EXPECT_EQ(netVis(path, "markers"), "off");
  EXPECT_EQ(netColor({shell, -1}, "faces"), "white");  // not seen from outside the includer

  ZC_Open_Segment_By_Key(includer);
  ZC_UnSet_One_Condition("c1");
  ZC_Close_Segment();
  EXPECT_EQ(netColor(path, "faces"), "blue");
}

// The style attached in SetUp gives /scene yellow lines. A colour set on the segment itself wins
// over it, and the path through the include sees the result.
TEST_F(NetAttributes, LocalSettingsBeatTheSegmentsStyle) {
  ZC_Open_Segment_By_Key(scene);
  ZC_Set_Color("lines = cyan");
  ZC_Close_Segment();
  EXPECT_EQ(netColor({shell, include, -1}, "lines"), "cyan");
}

// A segment keeps its own list of styles beside its children: it must follow every change of them.
TEST_F(NetAttributes, StylesActWhereTheyAreAfterMovesCopiesAndDeletions) {
  const ZC_KEY a = ZC_Open_Segment("/styled/a");
  const ZC_KEY style = ZC_Style_Segment_By_Key(lines);
  ZC_Close_Segment();
  const ZC_KEY b = ZC_Create_Segment("/styled/b");
  EXPECT_EQ(netColor({a, -1}, "lines"), "yellow");
  // A style is an object inside its segment with a key of its own. The key stays valid across the
  // move, which is why the deletion further down can still use it.
  ZC_Move_By_Key(style, "/styled/b");
  EXPECT_EQ(netColor({a, -1}, "lines"), "black");
  EXPECT_EQ(netColor({b, -1}, "lines"), "yellow");
  // The copy is taken while /styled/b still holds the style, so /styled/c gets one of its own.
  // Deleting the first then turns b back to the default black and leaves c yellow.
  const ZC_KEY c = ZC_Copy_Segment("/styled/b", "/styled/c");
  ZC_Delete_By_Key(style);
  EXPECT_EQ(netColor({b, -1}, "lines"), "black");
  EXPECT_EQ(netColor({c, -1}, "lines"), "yellow");
}

TEST_F(NetAttributes, AttributeLocksFreezeSettingsBelowUnlessRelocked) {
  const std::vector<ZC_KEY> path{shell, include, -1};
  ZC_Open_Segment_By_Key(part);
  // Without a lock the setting nearest to the shell wins, so the part's red beats /scene's blue.
  // This is the state that the locks below overturn.
  ZC_Set_Color("faces = red");
  ZC_Set_Visibility("faces = off");
  ZC_Close_Segment();
  EXPECT_EQ(netColor(path, "faces"), "red");

  ZC_Open_Segment_By_Key(scene);
  // The lock names one colour target but the whole of visibility. It freezes the values of the
  // segment that holds it, so blue wins over the part's red, and the visibility set after the lock
  // counts as well.
  ZC_Set_Rendering_Options("attribute lock = (color = faces, visibility)");
  ZC_Set_Visibility("everything = on");
  ZC_Close_Segment();
  EXPECT_EQ(netColor(path, "faces"), "blue");
  EXPECT_EQ(netColor(path, "markers"), "red");  // only the faces target is locked
  EXPECT_EQ(netVis(path, "faces"), "on");

  // a lock of its own re-establishes the part's colour
  ZC_Open_Segment_By_Key(part);
  ZC_Set_Rendering_Options("attribute lock = color");
  ZC_Close_Segment();
  EXPECT_EQ(netColor(path, "faces"), "red");

  // unless the upper lock ignores locks further down
  ZC_Open_Segment_By_Key(scene);
  ZC_Set_Rendering_Options("ignore subsegment locks = (color)");
  ZC_Close_Segment();
  EXPECT_EQ(netColor(path, "faces"), "blue");
}

// The part's "off" addresses all visibility at once, yet the lines locked at /scene stay on. The
// faces were not named in the lock and follow the part.
TEST_F(NetAttributes, PartialVisibilityLockSurvivesEverythingBelow) {
  ZC_Open_Segment_By_Key(scene);
  ZC_Set_Visibility("lines = on");
  ZC_Set_Rendering_Options("attribute lock = (visibility = (lines))");
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(part);
  ZC_Set_Visibility("off");
  ZC_Close_Segment();
  const std::vector<ZC_KEY> path{shell, include, -1};
  EXPECT_EQ(netVis(path, "lines"), "on");
  EXPECT_EQ(netVis(path, "faces"), "off");
}

TEST_F(NetAttributes, WholeNetTextsUseTheExactSpellings) {
  ZC_Open_Segment_By_Key(model);
  ZC_Set_Visibility("off");
  ZC_Set_Heuristics("polygon handedness = right");
  // Options are set here by a short name and read back below by the full one: "hsra" returns as
  // "hidden surface removal algorithm", and "transparency" finds what was set as "transparency
  // options".
  ZC_Set_Rendering_Options("hsra = hidden line, transparency options = (style = blended)");
  ZC_Close_Segment();
  const std::vector<ZC_KEY> path{part, include, -1};
  char buf[4096];
  ZC_PShow_Net_Visibility(3, path.data(), buf);
  EXPECT_STREQ(buf, "off");
  ZC_PShow_Net_Heuristics(3, path.data(), buf);
  EXPECT_NE(std::string(buf).find("polygon handedness=right"), std::string::npos) << buf;
  ZC_PShow_Net_Rendering_Options(3, path.data(), buf);
  EXPECT_NE(std::string(buf).find("hidden surface removal algorithm=hidden line"), std::string::npos) << buf;
  ZC_PShow_One_Net_Rendering_Opti(3, path.data(), "transparency", buf);
  EXPECT_STREQ(buf, "style=blended");
  // Handedness is an attribute apart from the "polygon handedness" heuristic set above, so it
  // stays empty although the heuristic reads "right".
  ZC_PShow_Net_Handedness(3, path.data(), buf);
  EXPECT_STREQ(buf, "");  // no default
  ZC_PShow_Net_Color(3, path.data(), buf);
  EXPECT_NE(std::string(buf).find("face=blue"), std::string::npos) << buf;
}

TEST_F(NetAttributes, SelectabilityGeometryCoversFaces) {
  ZC_Open_Segment_By_Key(scene);
  // Items apply from left to right: everything goes off first, then geometry turns the faces back
  // on, and windows stay off.
  ZC_Set_Selectability("everything = off, geometry = on");
  ZC_Close_Segment();
  char buf[64];
  const ZC_KEY path[] = {shell, include, -1};
  ZC_PShow_One_Net_Selectability(3, path, "faces", buf);
  EXPECT_STREQ(buf, "on");
  ZC_PShow_One_Net_Selectability(3, path, "windows", buf);
  EXPECT_STREQ(buf, "off");
}

TEST_F(NetAttributes, ExplicitColourGivesIndexTextureAndValues) {
  ZC_Open_Segment_By_Key(part);
  // Map entries count from 0, so 6 mod 4 = 2 names red, the third entry.
  ZC_Set_Color_Map("black, white, red, green");
  ZC_Set_Color_By_Index("faces", 6);  // 6 mod 4 = red
  ZC_Set_Color("edges = (diffuse = white wood), markers = (diffuse = (material, tex1))");
  ZC_Close_Segment();
  const ZC_KEY path[] = {shell, include, -1};
  float rgb[3] = {0, 0, 0};
  char tex[256], type[64];
  ASSERT_TRUE(ZC_PShow_Net_Explicit_Color(3, path, "faces", "diffuse", rgb, tex, type));
  EXPECT_STREQ(type, "findex");
  // For type "findex" the first component holds the raw index 6, not a colour. The query by value
  // below goes through the colour map instead and returns red as 1, 0, 0.
  EXPECT_FLOAT_EQ(rgb[0], 6);
  char space[16];
  float r = 0, g = 0, b = 0;
  ZC_PShow_One_Net_Color_By_Value(3, path, "faces=diffuse", space, &r, &g, &b);
  EXPECT_FLOAT_EQ(r, 1);
  EXPECT_FLOAT_EQ(g, 0);
  ASSERT_TRUE(ZC_PShow_Net_Explicit_Color(3, path, "edges", "diffuse color", rgb, tex, type));
  // "white wood" splits into a colour and a texture: the texture name is returned beside the red,
  // green and blue of white.
  EXPECT_STREQ(tex, "wood");
  EXPECT_FLOAT_EQ(rgb[0], 1);
  ASSERT_TRUE(ZC_PShow_Net_Explicit_Color(3, path, "markers", "diffuse texture = 1", rgb, tex, type));
  EXPECT_STREQ(tex, "tex1");
  // A channel that was not set is told by a false return, so the buffers are not worth reading in
  // that case.
  EXPECT_FALSE(ZC_PShow_Net_Explicit_Color(3, path, "markers", "transmission", rgb, tex, type));
  int n = 0;
  ZC_PShow_Net_Color_Map_Count(3, path, &n);
  EXPECT_EQ(n, 4);
}

TEST_F(NetAttributes, KeysThatNameNothingAreReported) {
  RecordingErrorHandler rec;
  char buf[64] = "?";
  const ZC_KEY bad[] = {123456, -1};
  ZC_PShow_Net_Color(2, bad, buf);
  EXPECT_STREQ(buf, "");
  // The low 32 bits of this key are all ones, which read as -1, the mark that ends a path. The key
  // has to be looked up at its full width to be reported as unknown.
  const ZC_KEY huge[] = {0x7fffffffffffL, -1};
  ZC_PShow_Net_Visibility(2, huge, buf);
  ZC_PShow_Net_Heuristics(-3, bad, buf);
  // Three reports are expected, one for each call: the unknown key, the huge key and the negative
  // count.
  EXPECT_EQ(rec.count(2), 3u);
}

// The face pattern is a plain value: the innermost setting wins unless a lock above freezes it, and
// existence, flushing and unsetting know it by name.
TEST_F(NetAttributes, FacePatternInheritsLocksAndFlushesByName) {
  auto net = [](const std::vector<ZC_KEY>& path) {
    char buf[4096] = "?";
    ZC_PShow_Net_Face_Pattern(static_cast<int>(path.size()), path.data(), buf);
    return std::string(buf);
  };
  const std::vector<ZC_KEY> path{shell, include, -1};
  EXPECT_EQ(net(path), "");
  ZC_Open_Segment_By_Key(scene);
  // The blanks around the pattern are dropped, so " ## " reads back as "##".
  ZC_Set_Face_Pattern(" ## ");
  ZC_Close_Segment();
  EXPECT_EQ(net(path), "##");
  ZC_Open_Segment_By_Key(part);
  ZC_Set_Face_Pattern("::");
  char local[64] = "?";
  ZC_Show_Face_Pattern(local);
  EXPECT_STREQ(local, "::");
  ZC_Close_Segment();
  EXPECT_EQ(net(path), "::");
  EXPECT_EQ(ZC_Show_Existence_By_Key(part, "face pattern"), 1);
  // Existence looks at the segment alone: the model counts 0 although its child holds a pattern.
  // The search below reaches that child through "..." and finds it once.
  EXPECT_EQ(ZC_Show_Existence_By_Key(model, "face pattern"), 0);
  ZC_Begin_Contents_Search("/include library/model/...", "face pattern");
  char type[64] = "";
  ZC_KEY found = -1;
  EXPECT_TRUE(ZC_Find_Contents(type, &found));
  EXPECT_STREQ(type, "face pattern");
  EXPECT_EQ(found, part);
  EXPECT_FALSE(ZC_Find_Contents(type, &found));
  ZC_End_Contents_Search();

  ZC_Open_Segment_By_Key(scene);
  ZC_Set_Rendering_Options("attribute lock = face pattern");
  ZC_Close_Segment();
  EXPECT_EQ(net(path), "##");

  ZC_Flush_Contents("/include library/model/part", "face pattern");
  EXPECT_EQ(ZC_Show_Existence_By_Key(part, "face pattern"), 0);
  ZC_Open_Segment_By_Key(scene);
  // The lock set above is still in place, but with the pattern gone from /scene and from the part
  // there is nothing left to freeze, and the net value is empty.
  ZC_UnSet_Face_Pattern();
  ZC_Show_Face_Pattern(local);
  EXPECT_STREQ(local, "");
  ZC_Close_Segment();
  EXPECT_EQ(net(path), "");
}

// Twenty levels, each including the one before: every level is on the chain.
TEST_F(NetAttributes, DeepPathsThroughManyIncludes) {
  // The path grows outwards as the levels are built: the shell, then the include in level 0, up to
  // the one in level 19, and -1, which makes 22 entries. Magenta comes from the outermost level
  // and cyan from the innermost, so both ends of the chain are checked.
  std::vector<ZC_KEY> path{shell};
  ZC_KEY target = model;
  for (int i = 0; i < 20; ++i) {
    ZC_KEY level = ZC_Open_Segment(("/deep/level" + std::to_string(i)).c_str());
    if (i == 19) ZC_Set_Color("faces = magenta");
    if (i == 0) ZC_Set_Color("lines = cyan");
    path.push_back(ZC_Include_Segment_By_Key(target));
    ZC_Close_Segment();
    target = level;
  }
  path.push_back(-1);
  EXPECT_EQ(netColor(path, "faces"), "magenta");
  EXPECT_EQ(netColor(path, "lines"), "cyan");
}

}  // namespace
