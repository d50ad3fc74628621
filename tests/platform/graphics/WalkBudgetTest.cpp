// The one bound on what a walk over shared includes may visit, for the library's own walkers.
#include "support/GraphicsTest.h"
#include "support/ImagePicture.h"
#include "support/NamedShapes.h"
#include "support/RecordingErrorHandler.h"
#include "support/Sanitizers.h"
#include "support/SharedChain.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"
#include "zelvar/zic.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// L0 of a chain of segments each including the next twice: 2^levels cubes from a few hundred bytes.
ZC_KEY sharedChain(int levels) { return zvtest::SharedChain(levels).front(); }

class WalkBound : public zvtest::GraphicsTest {};

const char* kAll = "v, visual selection = off, no related selection limit";

// An image driver of 64 × 48 looking at the unit cube from the front; its scene includes `scene`.
class ChainPicture : public zvtest::GraphicsTest {
 protected:
  const char* driver = "/driver/image/walk";
  ZC_KEY image = 0;
  void SetUp() override {
    GraphicsTest::SetUp();
    image = zvtest::DrawIntoImage(driver);
    ZC_Open_Segment(driver);
    ZC_Set_Color("windows = white, lines = black, faces = red");
    ZC_Set_Rendering_Options("no lighting");
    const float pos[] = {0.5f, 0.5f, 5}, at[] = {0.5f, 0.5f, 0.5f}, up[] = {0, 1, 0};
    ZC_Set_Camera(pos, at, up, 2, 2, "orthographic");
    ZC_Close_Segment();
  }
  void show(ZC_KEY scene) {
    ZC_Open_Segment(driver);
    ZC_Include_Segment_By_Key(scene);
    ZC_Close_Segment();
  }
  std::vector<unsigned char> pixels() { return zvtest::ImagePixels(image); }
  static size_t count(const std::vector<unsigned char>& px, unsigned char r, unsigned char g, unsigned char b) {
    return zvtest::CountColor(px, r, g, b);
  }
  // A model whose every node is named, as a file reader builds it (named), or its twin of nameless
  // segments, 1500 quads of three colours at 3 to 5 levels each; placed deep in an assembly.
  static constexpr float quad[] = {0, 0, 0, 0.1f, 0, 0, 0.1f, 0.1f, 0, 0, 0.1f, 0};
  static constexpr int face[] = {4, 0, 1, 2, 3};
  void model(bool named) {
    const int nesting = 900;
    zvtest::NamedShapes shapes;
    shapes.count = 1500;
    shapes.levels = [](int i) { return 3 + i % 3; };
    // The first level puts shape i on a grid; the others nudge it.
    shapes.place = [](int i, int level) {
      if (level == 0) ZC_Translate_Object(float(i % 40) / 40, float(i / 40) / 40, 0);
      else ZC_Translate_Object(0.001f, 0, 0);
    };
    shapes.colour = [](int i) {
      const char* colours[] = {"faces = red", "faces = green", "faces = blue"};
      return std::string(colours[i % 3]);
    };
    shapes.geometry = [](int) { ZC_Insert_Shell(4, quad, 5, face); };
    const ZC_KEY top = ZC_Open_Segment(named ? "/named" : "/plain");
    if (named) shapes.Named();
    else shapes.Plain();
    ZC_Close_Segment();
    // Deep in an assembly of nameless segments.
    ZC_Open_Segment(driver);
    for (int k = 0; k < nesting; ++k) ZC_Open_Segment("");
    ZC_Include_Segment_By_Key(top);
    for (int k = 0; k < nesting; ++k) ZC_Close_Segment();
    ZC_Close_Segment();
  }
  // `uses` segments of a scene shown without edges, each including one plate of 20,000 triangles after
  // what `each` sets in it.
  ZC_KEY usesOfPlate(int uses, const std::function<void(int i, ZC_KEY use)>& each) {
    const ZC_KEY part = ZC_Open_Segment("/parts/plate");
    zvtest::InsertPlate(100);
    ZC_Close_Segment();
    const ZC_KEY scene = ZC_Open_Segment("/assembly");
    for (int i = 0; i < uses; ++i) {
      each(i, ZC_Open_Segment(""));
      ZC_Include_Segment_By_Key(part);
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
    show(scene);
    ZC_Open_Segment(driver);
    ZC_Set_Visibility("edges = off");
    ZC_Close_Segment();
    return scene;
  }
  // The picture of `scene` shown alone.
  std::vector<unsigned char> drawnAlone(ZC_KEY scene) {
    ZC_Open_Segment(driver);
    ZC_Flush_Contents(".", "includes");
    ZC_Close_Segment();
    show(scene);
    ZC_Update_One_Display(driver);
    return pixels();
  }
  // Reports of the walk's bound: specific 13 naming the scene's start.
  static int cuts(const zvtest::RecordingErrorHandler& errors, int category, int severity) {
    int n = 0;
    for (const auto& e : errors.errors())
      n += e.category == category && e.specific == 13 && e.severity == severity &&
           e.messages.at(0).find("shared parts more than") != std::string::npos;
    return n;
  }
};

// 2^24 cubes from 25 segments: every walk finishes, leaves the rest out and says so once; what it
// kept is whole and in place. (Before the bound each of these ran for many seconds or gigabytes.)
// Beside each cube a shell of 4,096 points at its corner, one face of them: the bound is reached
// after some 8,000 uses rather than millions.
TEST_F(ChainPicture, SharedIncludeChainIsDrawnFittedAndPickedWithinTheBound) {
  const ZC_KEY start = zvtest::SharedChain(24, 2, "/chain", [](int level) {
                         if (level < 24) return;
                         const std::vector<float> corner(3 * 4096, 0.0f);
                         const int face[] = {3, 0, 1, 2};
                         ZC_Insert_Shell(4096, corner.data(), 4, face);
                       }).front();
  // Cubes a fraction of a pixel wide at the middle of the picture: what the walk visits, not the
  // pixels they cover, bounds this draw.
  ZC_Open_Segment(driver);
  const float pos[] = {0, 0, 5}, at[] = {0, 0, 0}, up[] = {0, 1, 0};
  ZC_Set_Camera(pos, at, up, 2, 2, "orthographic");
  ZC_Open_Segment("small");
  ZC_Scale_Object(0.01f, 0.01f, 0.01f);
  ZC_Include_Segment_By_Key(start);
  ZC_Close_Segment();
  ZC_Close_Segment();
  {
    zvtest::RecordingErrorHandler errors;
    ZC_Update_One_Display(driver);
    EXPECT_EQ(cuts(errors, 9, 0), 1);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.errors().at(0).messages.at(0).find("drawing"), std::string::npos);
    const auto px = pixels();
    EXPECT_GE(count(px, 0, 0, 0) + count(px, 255, 0, 0), 1u);  // the cube
    EXPECT_GT(count(px, 255, 255, 255), 64u * 48u - 10u);
    ZC_Update_One_Display(driver);  // said once until a picture is whole again
    EXPECT_EQ(errors.size(), 1u);
  }
  {
    // The box does not depend on how often the cube is used: exact, with no note.
    zvtest::RecordingErrorHandler errors;
    float min[3], max[3];
    ASSERT_TRUE(ZC_Filter_Circumcuboid_By_Key(start, "", min, max));
    EXPECT_TRUE(errors.empty());
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(min[i], 0);
      EXPECT_FLOAT_EQ(max[i], 1);
    }
  }
  ZC_Open_Segment(driver);
  ZC_Set_Visibility("faces = on");
  {
    zvtest::RecordingErrorHandler errors;
    ASSERT_GE(ZC_Compute_Selection(".", "", kAll, 0, 0), 1);
    EXPECT_EQ(cuts(errors, 8, 1), 1);
    EXPECT_EQ(errors.size(), 1u);
    ZC_KEY key = 0;
    int o1, o2, o3;
    ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
    EXPECT_EQ(typeOf(key), "shell");
    ASSERT_GE(ZC_Compute_Selection_By_Area(".", "", kAll, -1, 1, -1, 1), 1);
    EXPECT_EQ(cuts(errors, 8, 1), 2);
    EXPECT_EQ(errors.size(), 2u);
  }
  ZC_Close_Segment();
}

// 100 uses of a 20,000-triangle part are whole in every walk: drawn, bounded and selected with no
// note, all hundred found.
TEST_F(ChainPicture, HundredUsesOfALargePartAreWhole) {
  ZC_KEY lastUse = 0;
  const ZC_KEY scene = usesOfPlate(100, [&](int i, ZC_KEY use) {
    lastUse = use;
    ZC_Translate_Object(float(i % 10), float(i / 10), 0);
  });
  ZC_Open_Segment_By_Key(scene);
  ZC_Scale_Object(0.1f, 0.1f, 0.1f);
  ZC_Close_Segment();
  zvtest::RecordingErrorHandler errors;
  ZC_Update_One_Display(driver);
  EXPECT_EQ(count(pixels(), 255, 0, 0), 24u * 24u);
  float min[3], max[3];
  ASSERT_TRUE(ZC_Filter_Circumcuboid_By_Key(scene, "", min, max));
  EXPECT_FLOAT_EQ(max[0], 10.0f);
  EXPECT_FLOAT_EQ(max[1], 10.0f);
  ZC_Open_Segment(driver);
  // The last use, at the far corner, is found where a cut walk would have left it out.
  const float last[] = {0.95f, 0.95f, 0};
  float window[3];
  ASSERT_TRUE(ZC_Compute_Coordinates(".", "world", last, "outer window", window));
  ASSERT_EQ(ZC_Compute_Selection(".", "", kAll, window[0], window[1]), 1);
  int n = 0;
  ZC_Show_Selection_Keys_Count(&n);
  std::vector<ZC_KEY> keys(static_cast<size_t>(n));
  ZC_Show_Selection_Keys(&n, keys.data());
  EXPECT_NE(std::find(keys.begin(), keys.end(), lastUse), keys.end());
  ZC_Close_Segment();
  EXPECT_TRUE(errors.empty());
}

// Expanding the chain's includes into copies keeps the bound too: it stops with a warning, and what it
// did not expand stays included, so the scene still shows every cube.
TEST_F(WalkBound, ExpandingSharedIncludesStopsAtTheBoundAndLeavesTheRestIncluded) {
  const ZC_KEY start = sharedChain(24);
  zvtest::RecordingErrorHandler errors;
  ZC_Optimize_Segment_Tree_By_Key(start, "expand includes");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.errors()[0].category, 1);
  EXPECT_EQ(errors.errors()[0].specific, 13);
  EXPECT_NE(errors.errors()[0].messages.at(0).find("stay includes"), std::string::npos);
  const auto below = contents("/chain/L0/...", "includes, shells");
  size_t includes = 0, shells = 0;
  for (const auto& [type, key] : below) (type == "include" ? includes : shells) += 1;
  EXPECT_GT(includes, 0u);
  EXPECT_GT(shells, 0u);
  EXPECT_LT(shells, 1u << 22);
}

// An ordinary assembly is whole: 40,000 uses of one cube draw the picture of 40,000 cubes of their
// own, with no note.
TEST_F(ChainPicture, UsesOfOnePartDrawAsPartsOfTheirOwn) {
  const float pts[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
  const int faces[] = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 1, 2, 6, 5, 4, 2, 3, 7, 6, 4, 3, 0, 4, 7};
  const int side = 200;
  const ZC_KEY part = ZC_Open_Segment("/parts/cube");
  ZC_Insert_Shell(8, pts, 30, faces);
  ZC_Close_Segment();
  auto grid = [&](const char* name, bool shared) {
    const ZC_KEY g = ZC_Open_Segment(name);
    ZC_Scale_Object(1.0f / side, 1.0f / side, 1.0f / side);
    for (int i = 0; i < side * side; ++i) {
      ZC_Open_Segment("");
      ZC_Translate_Object(float(i % side) * 1.0f, float(i / side) * 1.0f, 0);
      if (shared) ZC_Include_Segment_By_Key(part);
      else ZC_Insert_Shell(8, pts, 30, faces);
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
    return g;
  };
  ZC_Open_Segment(driver);
  ZC_Set_Visibility("edges = off");
  ZC_Close_Segment();
  zvtest::RecordingErrorHandler errors;
  const ZC_KEY own = grid("/own", false);
  show(own);
  ZC_Update_One_Display(driver);
  const auto ownPicture = pixels();
  ZC_Open_Segment(driver);
  ZC_Flush_Contents(".", "includes");
  ZC_Close_Segment();
  show(grid("/shared", true));
  ZC_Update_One_Display(driver);
  EXPECT_TRUE(pixels() == ownPicture);
  EXPECT_GT(count(ownPicture, 255, 0, 0), 500u);
  EXPECT_TRUE(errors.empty());
}

// A model whose every node is named, as a file reader builds it: each node a definition segment of a
// store below the model (invisible, locked so), included once by its parent and styled where it is
// an appearance; the model placed deep in an assembly. Nothing is used twice: it draws whole with no
// note, the picture of its twin of nameless segments.
TEST_F(ChainPicture, SinglyIncludedDefinitionsDrawWholeAsTheirTwin) {
  ZC_Open_Segment(driver);
  ZC_Set_Visibility("edges = off");
  ZC_Close_Segment();
  zvtest::RecordingErrorHandler errors;
  model(false);
  ZC_Update_One_Display(driver);
  const auto twin = pixels();
  ZC_Open_Segment(driver);
  ZC_Flush_Contents(".", "segments");
  ZC_Close_Segment();
  model(true);
  ZC_Update_One_Display(driver);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(pixels() == twin);
  EXPECT_GT(count(twin, 255, 0, 0) + count(twin, 0, 255, 0) + count(twin, 0, 0, 255), 300u);
  // What a style's target unlocks in the store still shows.
  const ZC_KEY unlock = ZC_Open_Segment("/unlock");
  ZC_Set_Visibility("faces = on");
  ZC_Set_Color("faces = (r=1 g=1 b=0)");
  ZC_Set_Rendering_Options("attribute lock = visibility");
  ZC_Close_Segment();
  ZC_Open_Segment("/named/model_include/VRML/Def/unlocked");
  ZC_Translate_Object(-0.3f, 0.5f, 0);
  ZC_Style_Segment_By_Key(unlock);
  ZC_Insert_Shell(4, quad, 5, face);
  ZC_Close_Segment();
  ZC_Update_One_Display(driver);
  EXPECT_GE(count(pixels(), 255, 255, 0), 4u);
  EXPECT_TRUE(errors.empty());
}

// The same model picked at points and selected by area gives what its twin gives, with no note: the
// hidden store holds nothing to select, and met there again each definition would count as another
// use of it. "!" still selects in such a store, set there, brought by a style or set above it.
TEST_F(ChainPicture, SinglyIncludedDefinitionsSelectAsTheirTwin) {
  // The world positions of every hit of each selection: three points and the whole window.
  auto select = [&] {
    std::vector<std::vector<std::array<float, 3>>> all;
    ZC_Open_Segment(driver);
    for (int k = 0; k < 4; ++k) {
      const float x = -0.5f + 0.4f * float(k), y = 0.2f;
      const int n = k < 3 ? ZC_Compute_Selection(".", "", kAll, x, y)
                          : ZC_Compute_Selection_By_Area(".", "", kAll, -1, 1, -1, 1);
      std::vector<std::array<float, 3>> hits;
      for (int h = 0; h < n; ++h, ZC_Find_Related_Selection()) {
        std::array<float, 3> w;
        float wx, wy, wz;
        ZC_Show_Selection_Position(&w[0], &w[1], &w[2], &wx, &wy, &wz);
        hits.push_back(w);
      }
      std::sort(hits.begin(), hits.end());
      all.push_back(hits);
    }
    ZC_Close_Segment();
    return all;
  };
  zvtest::RecordingErrorHandler errors;
  model(false);
  const auto twin = select();
  ASSERT_EQ(twin.size(), 4u);
  EXPECT_GE(twin[0].size(), 4u);
  EXPECT_EQ(twin[3].size(), 1500u);
  ZC_Open_Segment(driver);
  ZC_Flush_Contents(".", "segments");
  ZC_Close_Segment();
  model(true);
  const auto named = select();
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(named.size(), twin.size());
  for (size_t k = 0; k < twin.size(); ++k) {
    ASSERT_EQ(named[k].size(), twin[k].size()) << k;
    for (size_t h = 0; h < twin[k].size(); ++h)
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(named[k][h][i], twin[k][h][i], 1e-5) << k << " " << h;
  }

  ZC_Open_Segment(driver);
  ZC_Flush_Contents(".", "segments");
  ZC_Close_Segment();
  const ZC_KEY force = ZC_Open_Segment("/force");
  ZC_Set_Selectability("faces = on!");
  ZC_Close_Segment();
  const ZC_KEY small = ZC_Open_Segment("/small");
  ZC_Open_Segment("store");
  ZC_Set_Visibility("off");
  ZC_Set_Rendering_Options("attribute lock = visibility");
  const ZC_KEY part = ZC_Open_Segment("VRML/Def/part");
  ZC_Translate_Object(0.45f, 0.45f, 0);  // at the middle of the window
  ZC_Insert_Shell(4, quad, 5, face);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
  show(small);
  enum Where { kNowhere, kOwn, kStyled, kAbove };
  for (Where where : {kNowhere, kOwn, kStyled, kAbove}) {
    ZC_Open_Segment_By_Key(where == kAbove ? small : part);
    if (where == kStyled) ZC_Style_Segment_By_Key(force);
    else if (where != kNowhere) ZC_Set_Selectability("faces = on!");
    ZC_Close_Segment();
    ZC_Open_Segment(driver);
    EXPECT_EQ(ZC_Compute_Selection(".", "", kAll, 0, 0), where == kNowhere ? 0 : 1) << where;
    ZC_Close_Segment();
    ZC_Open_Segment_By_Key(where == kAbove ? small : part);
    if (where == kStyled) ZC_Flush_Contents(".", "styles");
    else if (where != kNowhere) ZC_UnSet_Selectability();
    ZC_Close_Segment();
  }
  EXPECT_TRUE(errors.empty());
}

// Ordinary assemblies past the floor of the bound, each use its own segment, translated, with its own
// colour: drawn as their stored copies are, with no note, and bounded exactly.
TEST_F(ChainPicture, AssembliesOfUsesDrawAsTheirStoredCopiesAndAreBoundedExactly) {
  struct Case {
    int uses, side;  // uses of a plate of 2 side² triangles
  };
  ZC_Open_Segment(driver);
  ZC_Set_Visibility("edges = off");
  ZC_Close_Segment();
  for (const Case c : {Case{250, 100}, Case{1000, 50}}) {
    SCOPED_TRACE(c.uses);
    const std::string name = "/parts/plate" + std::to_string(c.side);
    const ZC_KEY part = ZC_Open_Segment(name.c_str());
    zvtest::InsertPlate(c.side);
    ZC_Close_Segment();
    int columns = 1;
    while (columns * columns < c.uses) ++columns;
    auto grid = [&](bool shared) {
      const ZC_KEY g = ZC_Open_Segment(("/" + std::to_string(c.uses) + (shared ? "shared" : "own")).c_str());
      ZC_Scale_Object(0.9f / float(columns), 0.9f / float(columns), 1);
      for (int i = 0; i < c.uses; ++i) {
        ZC_Open_Segment("");
        ZC_Translate_Object(float(i % columns), float(i / columns), 0);
        char colour[96];
        if (i >= c.uses - 2 * columns) std::snprintf(colour, sizeof colour, "faces = red");
        else std::snprintf(colour, sizeof colour, "faces = (r=0 g=%g b=0.5)", double(1 + i % 7) / 8);
        ZC_Set_Color(colour);
        if (shared) ZC_Include_Segment_By_Key(part);
        else zvtest::InsertPlate(c.side);
        ZC_Close_Segment();
      }
      ZC_Close_Segment();
      return g;
    };
    const ZC_KEY own = grid(false), shared = grid(true);
    zvtest::RecordingErrorHandler errors;
    show(own);
    ZC_Update_One_Display(driver);
    const auto ownPicture = pixels();
    float ownMin[3], ownMax[3];
    ASSERT_TRUE(ZC_Filter_Circumcuboid_By_Key(own, "", ownMin, ownMax));
    ZC_Open_Segment(driver);
    ZC_Flush_Contents(".", "includes");
    ZC_Close_Segment();
    show(shared);
    ZC_Update_One_Display(driver);
    EXPECT_TRUE(pixels() == ownPicture);
    EXPECT_GT(count(ownPicture, 255, 0, 0), 0u);  // the last uses
    float min[3], max[3];
    ASSERT_TRUE(ZC_Filter_Circumcuboid_By_Key(shared, "", min, max));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(min[i], ownMin[i]);
      EXPECT_EQ(max[i], ownMax[i]);
    }
    EXPECT_EQ(max[0], float(columns));
    EXPECT_EQ(max[1], float((c.uses - 1) / columns + 1));
    EXPECT_TRUE(errors.empty());
    ZC_Open_Segment(driver);
    ZC_Flush_Contents(".", "includes");
    ZC_Close_Segment();
    ZC_Delete_By_Key(own);
    ZC_Delete_By_Key(shared);
  }
}

// Uses of one slab larger than the view, stacked face on and seen from above, the top one red: every
// use may cover the picture as its stored copy does, so the red slab shows, as it does with copies.
TEST_F(ChainPicture, StackedUsesOfASlabShowTheTopOne) {
  const ZC_KEY slab = ZC_Open_Segment("/parts/slab");
  const float pts[] = {-2, -2, 0, 3, -2, 0, 3, 3, 0, -2, 3, 0, -2, -2, 0.001f, 3, -2, 0.001f, 3, 3, 0.001f, -2, 3, 0.001f};
  const int faces[] = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 1, 2, 6, 5, 4, 2, 3, 7, 6, 4, 3, 0, 4, 7};
  ZC_Insert_Shell(8, pts, 30, faces);
  ZC_Close_Segment();
  ZC_Open_Segment(driver);
  ZC_Set_Visibility("edges = off");
  ZC_Close_Segment();
  // The same uses of a group that includes the slab: each reaches it through the one include in the
  // group, and still counts as its own copy would.
  const ZC_KEY group = ZC_Open_Segment("/parts/slab group");
  ZC_Include_Segment_By_Key(slab);
  ZC_Close_Segment();
  enum Kind { kOwn, kShared, kGroup };
  for (const int uses : {200, 500}) {
    SCOPED_TRACE(uses);
    auto stack = [&](Kind kind) {
      const ZC_KEY s = ZC_Open_Segment(("/stack" + std::to_string(uses) + "-" + std::to_string(kind)).c_str());
      ZC_Scale_Object(1, 1, 1.0f / float(uses));
      for (int i = 0; i < uses; ++i) {
        ZC_Open_Segment("");
        ZC_Translate_Object(0, 0, float(i) * 0.002f);
        ZC_Set_Color(i == uses - 1 ? "faces = red" : "faces = (r=0.5 g=0.5 b=0.5)");
        if (kind == kOwn) ZC_Insert_Shell(8, pts, 30, faces);
        else ZC_Include_Segment_By_Key(kind == kShared ? slab : group);
        ZC_Close_Segment();
      }
      ZC_Close_Segment();
      return s;
    };
    zvtest::RecordingErrorHandler errors;
    show(stack(kOwn));
    ZC_Update_One_Display(driver);
    const auto ownPicture = pixels();
    EXPECT_EQ(count(ownPicture, 255, 0, 0), 64u * 48u);
    for (const Kind kind : {kShared, kGroup}) {
      SCOPED_TRACE(kind);
      ZC_Open_Segment(driver);
      ZC_Flush_Contents(".", "includes");
      ZC_Close_Segment();
      show(stack(kind));
      ZC_Update_One_Display(driver);
      EXPECT_TRUE(pixels() == ownPicture);
    }
    EXPECT_TRUE(errors.empty());
    ZC_Open_Segment(driver);
    ZC_Flush_Contents(".", "includes");
    ZC_Close_Segment();
  }
}

// Three levels of sharing, as exporters write assemblies: a bolt of 288 triangles, a wheel of 20
// uses of it, a car of 4 wheels and 300 uses of the car, each with its own colour, the last row
// red. Weighed one level deep the walk was cut (about a fifth of the cars left out): drawn whole,
// as its stored copies are, and with no note.
TEST_F(ChainPicture, AssembliesSharedThreeLevelsDeepDrawAsTheirStoredCopies) {
  const int cars = 300, columns = 18;
  ZC_Open_Segment(driver);
  ZC_Set_Visibility("edges = off");
  ZC_Close_Segment();
  // A part of `count` uses of `part` (or of a bolt of its own where part is 0) in a row along `axis`.
  auto row = [](const char* path, ZC_KEY part, int count, int axis) {
    const ZC_KEY seg = ZC_Open_Segment(path);
    for (int i = 0; i < count; ++i) {
      ZC_Open_Segment("");
      const float step = float(i) / float(count);
      ZC_Translate_Object(axis == 0 ? step : 0, axis == 1 ? step : 0, 0);
      ZC_Scale_Object(axis == 0 ? 1.0f / float(count) : 1, axis == 1 ? 1.0f / float(count) : 1, 1);
      if (part) ZC_Include_Segment_By_Key(part);
      else zvtest::InsertPlate(12);
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
    return seg;
  };
  auto build = [&](bool shared) {
    const std::string name = shared ? "/shared" : "/own";
    ZC_KEY car = 0;
    if (shared) {
      const ZC_KEY bolt = ZC_Open_Segment("/parts/bolt");
      zvtest::InsertPlate(12);
      ZC_Close_Segment();
      car = row("/parts/car", row("/parts/wheel", bolt, 20, 0), 4, 1);
    }
    const ZC_KEY scene = ZC_Open_Segment(name.c_str());
    ZC_Scale_Object(0.95f / columns, 0.95f / columns, 1);
    for (int i = 0; i < cars; ++i) {
      ZC_Open_Segment("");
      ZC_Translate_Object(float(i % columns), float(i / columns), 0);
      char colour[96];
      if (i >= cars - columns) std::snprintf(colour, sizeof colour, "faces = red");
      else std::snprintf(colour, sizeof colour, "faces = (r=0 g=%g b=0.5)", double(1 + i % 7) / 8);
      ZC_Set_Color(colour);
      if (shared) {
        ZC_Include_Segment_By_Key(car);
      } else {
        // A car of its own: four wheels of twenty bolts of their own.
        for (int w = 0; w < 4; ++w) {
          ZC_Open_Segment("");
          ZC_Translate_Object(0, float(w) / 4, 0);
          ZC_Scale_Object(1, 0.25f, 1);
          for (int b = 0; b < 20; ++b) {
            ZC_Open_Segment("");
            ZC_Translate_Object(float(b) / 20, 0, 0);
            ZC_Scale_Object(1.0f / 20, 1, 1);
            zvtest::InsertPlate(12);
            ZC_Close_Segment();
          }
          ZC_Close_Segment();
        }
      }
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
    return scene;
  };
  zvtest::RecordingErrorHandler errors;
  const ZC_KEY own = build(false);
  show(own);
  ZC_Update_One_Display(driver);
  const auto ownPicture = pixels();
  EXPECT_GT(count(ownPicture, 255, 0, 0), 0u);
  ZC_Open_Segment(driver);
  ZC_Flush_Contents(".", "includes");
  ZC_Close_Segment();
  ZC_Delete_By_Key(own);
  show(build(true));
  ZC_Update_One_Display(driver);
  EXPECT_TRUE(pixels() == ownPicture);
  EXPECT_TRUE(errors.empty());
}

// Assemblies whose every use is turned its own way, each level of uses reached through a nest of
// segments as file readers build them: their parts lie deep, and drawn they are the picture of their
// stored copies, with no note. (Each part was charged the chain it is reached through, so these were
// cut far below the floor.)
TEST_F(ChainPicture, TurnedAssembliesOfAnyDepthDrawAsTheirStoredCopies) {
  struct Case {
    int levels, uses, nesting;  // nesting: segments around each use
  };
  ZC_Open_Segment(driver);
  ZC_Set_Visibility("edges = off");
  ZC_Close_Segment();
  for (const Case c : {Case{12, 2, 30}, Case{3, 12, 60}}) {
    SCOPED_TRACE(c.levels);
    // Use i of a level: turned about an axis of its own, shrunk, on a ring about the origin.
    auto place = [&](int level, int i) {
      for (int k = 0; k < c.nesting; ++k) ZC_Open_Segment("");
      ZC_Rotate_Object_Offaxis(std::sin(float(i + level)), std::cos(float(2 * i + level)), 0.5f,
                               float(17 + 29 * i + 7 * level));
      const float scale = c.uses == 2 ? 0.75f : 0.4f, angle = 6.2832f * float(i) / float(c.uses);
      ZC_Scale_Object(scale, scale, scale);
      const float middle = level == c.levels ? 0.5f : 0;  // the top level about the middle of the view
      ZC_Translate_Object(middle + 0.3f * std::cos(angle), middle + 0.3f * std::sin(angle), 0);
    };
    auto leave = [&] {
      for (int k = 0; k < c.nesting; ++k) ZC_Close_Segment();
    };
    std::vector<ZC_KEY> parts(size_t(c.levels) + 1);
    parts[0] = ZC_Open_Segment(("/turned/" + std::to_string(c.levels) + "/P0").c_str());
    ZC_Translate_Object(-0.5f, -0.5f, -0.5f);
    zvtest::InsertUnitCube();
    ZC_Close_Segment();
    for (int level = 1; level <= c.levels; ++level) {
      parts[size_t(level)] =
          ZC_Open_Segment(("/turned/" + std::to_string(c.levels) + "/P" + std::to_string(level)).c_str());
      for (int i = 0; i < c.uses; ++i) {
        place(level, i);
        ZC_Include_Segment_By_Key(parts[size_t(level) - 1]);
        leave();
      }
      ZC_Close_Segment();
    }
    // The stored copy: every use written out.
    std::function<void(int)> copy = [&](int level) {
      if (level == 0) {
        ZC_Open_Segment("");
        ZC_Translate_Object(-0.5f, -0.5f, -0.5f);
        zvtest::InsertUnitCube();
        ZC_Close_Segment();
        return;
      }
      for (int i = 0; i < c.uses; ++i) {
        place(level, i);
        copy(level - 1);
        leave();
      }
    };
    const ZC_KEY stored = ZC_Open_Segment(("/stored/" + std::to_string(c.levels)).c_str());
    copy(c.levels);
    ZC_Close_Segment();
    zvtest::RecordingErrorHandler errors;
    const auto storedPicture = drawnAlone(stored);
    EXPECT_GT(count(storedPicture, 255, 0, 0), 100u);
    EXPECT_TRUE(drawnAlone(parts[size_t(c.levels)]) == storedPicture);
    EXPECT_TRUE(errors.empty());
    ZC_Delete_By_Key(stored);
  }
}

// One level of uses, listed one by one, of a part large enough that the uses draw far past the floor:
// each weighs what its copy would, so the walk is whole and the last use (red) is drawn. The uses
// before it are out of sight (faces off): the walk still visits them. (The part was weighed once, so
// the walk was cut after some 1,700 uses.)
TEST_F(ChainPicture, UsesListedOneByOneAreWholePastTheFloor) {
  const int uses = 2500;
  usesOfPlate(uses, [&](int i, ZC_KEY) {
    if (i < uses - 1) ZC_Set_Visibility("faces = off");
  });
  zvtest::RecordingErrorHandler errors;
  ZC_Update_One_Display(driver);
  EXPECT_GT(count(pixels(), 255, 0, 0), 100u);
  EXPECT_TRUE(errors.empty());
}

// A chain of 24 levels whose two uses a level are moved apart, the first without lines, the second
// with lines alone: its box is exact for each visibility it is reached with, with no note, and follows
// a change of the shared part.
TEST_F(WalkBound, SharedChainMovedApartIsBoundedExactlyUnderEachVisibility) {
  const int levels = 24;
  std::vector<ZC_KEY> keys(levels + 1);
  ZC_Open_Segment("/apart");
  for (int i = levels; i >= 0; --i) {
    keys[size_t(i)] = ZC_Open_Segment(("L" + std::to_string(i)).c_str());
    if (i == levels) {
      zvtest::InsertUnitCube();
      ZC_Insert_Line(0.5f, 0, 0, 0.5f, 5, 0);
    } else {
      const float step = std::ldexp(1.0f, -(i + 1));
      for (const char* side : {"a", "b"}) {
        ZC_Open_Segment(side);
        ZC_Translate_Object(side[0] == 'a' ? -step : step, 0, 0);
        if (i == 0) ZC_Set_Visibility(side[0] == 'a' ? "lines = off" : "everything = off, lines = on");
        ZC_Include_Segment_By_Key(keys[size_t(i) + 1]);
        ZC_Close_Segment();
      }
    }
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  // Below L1 the uses spread by s = 1/2 - 2^-24 either way; L0 moves them by 1/2 more.
  const double s = 0.5 - std::ldexp(1.0, -24);
  struct Case {
    const char* options;
    double min[3], max[3];
  };
  const Case cases[] = {
      // the cubes of the first side, the lines of the second
      {"", {-0.5 - s, 0, 0}, {1 + s, 5, 1}},
      {"visibility = (everything = off, lines = on)", {1 - s, 0, 0}, {1 + s, 5, 0}},
      {"visibility = (lines = off)", {-0.5 - s, 0, 0}, {0.5 + s, 1, 1}},
  };
  zvtest::RecordingErrorHandler errors;
  for (int pass = 0; pass < 2; ++pass)
    for (const Case& c : cases) {
      SCOPED_TRACE(c.options);
      float min[3], max[3];
      ASSERT_TRUE(ZC_Filter_Circumcuboid_By_Key(keys[0], c.options, min, max));
      for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(min[i], float(c.min[i]));
        EXPECT_FLOAT_EQ(max[i], float(c.max[i]));
      }
    }
  // A change of the shared part is seen through every use.
  ZC_Open_Segment_By_Key(keys[levels]);
  ZC_Insert_Line(0.5f, 0, 0, 0.5f, 0, 7);
  ZC_Close_Segment();
  float min[3], max[3];
  ASSERT_TRUE(ZC_Filter_Circumcuboid_By_Key(keys[0], "", min, max));
  EXPECT_FLOAT_EQ(max[2], 7);
  ASSERT_TRUE(ZC_Filter_Circumcuboid_By_Key(keys[0], "visibility = (lines = off)", min, max));
  EXPECT_FLOAT_EQ(max[2], 1);
  EXPECT_TRUE(errors.empty());
}

TEST_F(WalkBound, LibraryWalkIsCutOnceWithOneNoteNamingItsStartAndWhat) {
  const ZC_KEY start = sharedChain(24);
  zvtest::RecordingErrorHandler errors;
  const long walk = ZCX_Begin_Walk(start, "STL export");
  ASSERT_GT(walk, 0);
  long charged = 0;
  while (ZCX_Walk_Segment(walk) && charged < 100000000) ++charged;
  // The floor (2^25), sixteen times what the chain stores, 82 units (its uses are not expanded), and
  // what its include items list, 158 (46 of a level of 3 units, 2 of the cube's level of 10), at 4
  // units a segment a library walk enters.
  EXPECT_GE(charged, ((1L << 25) + 16 * 82 + 158) / 4 - 1);
  EXPECT_LE(charged, ((1L << 25) + 16 * 82 + 158) / 4);
  EXPECT_EQ(ZCX_Walk_Segment(walk), 0);
  EXPECT_EQ(ZCX_Walk_Geometry(walk, start), 0);
  ASSERT_EQ(errors.size(), 1u);
  const auto& note = errors.errors()[0];
  EXPECT_EQ(note.severity, 1);
  EXPECT_EQ(note.specific, 13);
  EXPECT_NE(note.messages.at(0).find("STL export"), std::string::npos) << note.messages[0];
  EXPECT_NE(note.messages.at(0).find("\"/chain/L0\""), std::string::npos) << note.messages[0];
  EXPECT_NE(note.messages.at(0).find("left out"), std::string::npos) << note.messages[0];
  ZCX_End_Walk(walk);
  EXPECT_EQ(ZCX_Walk_Segment(walk), 0);  // forgotten
  EXPECT_EQ(errors.size(), 1u);

  // The key paths a walker asks about its segments by add to the chains' sum, which may come to eight
  // times the bound: a chain of definitions written out level by level is cut there.
  const long paths = ZCX_Begin_Walk(start, "STL export");
  long asked = 0;
  while (ZCX_Walk_Path(paths, 1 << 16) && asked < 100000) ++asked;
  EXPECT_EQ(asked, 8 * ((1L << 25) + 16 * 82 + 158) / (1 << 16));
  EXPECT_EQ(ZCX_Walk_Segment(paths), 0);
  EXPECT_EQ(errors.size(), 2u);
  ZCX_End_Walk(paths);
}

TEST_F(WalkBound, GeometryCostsItsSizeAndWalksNest) {
  // A shell of 2^21 points stored once: its weight counts toward the bound, so its scene's walk
  // takes it whole sixteen times over, and as often again within the floor.
  ZC_Open_Segment("/big");
  const ZC_KEY big = ZC_Open_Segment("part");
  std::vector<float> pts(3u << 21, 0.0f);
  const int face[] = {3, 0, 1, 2};
  const ZC_KEY shell = ZC_Insert_Shell(1 << 21, pts.data(), 4, face);
  ZC_Close_Segment();
  ZC_Close_Segment();
  zvtest::RecordingErrorHandler errors;
  const long outer = ZCX_Begin_Walk(big, "outer");
  int uses = 0;
  while (ZCX_Walk_Geometry(outer, shell) && uses < 100) {
    ++uses;
    // A walk inside a walk keeps a bound of its own.
    if (uses == 1) {
      const long inner = ZCX_Begin_Walk(big, "inner");
      EXPECT_NE(inner, outer);
      EXPECT_EQ(ZCX_Walk_Geometry(inner, shell), 1);
      ZCX_End_Walk(inner);
    }
  }
  EXPECT_GE(uses, 30);
  EXPECT_LE(uses, 33);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors.errors()[0].messages.at(0).find("outer"), std::string::npos);
  ZCX_End_Walk(outer);
}

TEST_F(WalkBound, BadStartsAndHandles) {
  zvtest::RecordingErrorHandler errors;
  EXPECT_EQ(ZCX_Begin_Walk(-123456, "x"), 0);
  EXPECT_EQ(errors.count(2), 1u);
  EXPECT_EQ(ZCX_Walk_Segment(987654), 0);
  EXPECT_EQ(ZCX_Walk_Geometry(0, -1), 0);
  ZCX_End_Walk(987654);
  EXPECT_EQ(errors.size(), 1u);
}

// A chain of 24 levels each including the next twice over a picture of 1024 x 1024 pixels, and a fan
// of 10,000 uses of a level that includes ten long texts twice: each draw is cut with its one note
// and stays within a 2 GB address space (the picture's pixels were copied for every instance drawn,
// and the fan was weighed as 10,000 copies, so both ran out of memory and ended the process).
// Definitions each using the one before, every one also placed in the scene: each place walks the
// chain down again, the square of its length in segments for a cube apiece. The chains its uses are
// followed by bound that walk: it is cut with its note, what it drew before kept.
TEST_F(ChainPicture, AChainOfDefinitionsPlacedAtEveryLevelIsCutByTheChainsItWalksAgain) {
  const ZC_KEY scene = ZC_Open_Segment("/scene");
  ZC_Close_Segment();
  ZC_KEY before = ZC_Open_Segment("/defs/d0");
  zvtest::InsertUnitCube();
  ZC_Close_Segment();
  for (int i = 1; i < 3000; ++i) {
    const ZC_KEY d = ZC_Open_Segment(("/defs/d" + std::to_string(i)).c_str());
    ZC_Translate_Object(0.0001f, 0, 0);
    ZC_Include_Segment_By_Key(before);
    ZC_Close_Segment();
    ZC_Open_Segment_By_Key(scene);
    ZC_Include_Segment_By_Key(d);
    ZC_Close_Segment();
    before = d;
  }
  show(scene);
  zvtest::RecordingErrorHandler errors;
  ZC_Update_One_Display(driver);
  EXPECT_EQ(cuts(errors, 9, 0), 1);
  const auto px = pixels();
  EXPECT_GT(count(px, 255, 0, 0), 0u);
}

TEST_F(ChainPicture, ChainsOverAPictureOrTextsAreCutWithTheirNoteWithinMemory) {
#if defined(ZV_ADDRESS_SANITIZER)
  GTEST_SKIP() << "the instrumented build reserves more address space than the limit";
#else
  struct Case {
    const char* name;
    void (*build)(ZC_KEY into);
  };
  const Case cases[] = {
      {"picture",
       [](ZC_KEY into) {
         std::vector<unsigned char> rgb(3u << 20, 200);
         const ZC_KEY start = zvtest::SharedChain(24, 2, "/chain", [&](int level) {
           if (level == 24) ZC_Insert_Image(0, 0, 0, "rgb", 1024, 1024, rgb.data());
         }).front();
         ZC_Open_Segment_By_Key(into);
         ZC_Include_Segment_By_Key(start);
         ZC_Close_Segment();
       }},
      {"texts",
       [](ZC_KEY into) {
         const ZC_KEY texts = ZC_Open_Segment("/texts");
         const std::string line(100, 'W');
         for (int i = 0; i < 10; ++i) ZC_Insert_Text(0.1f * float(i), 0.5f, 0, line.c_str());
         ZC_Close_Segment();
         const ZC_KEY twice = ZC_Open_Segment("/twice");
         ZC_Include_Segment_By_Key(texts);
         ZC_Include_Segment_By_Key(texts);
         ZC_Close_Segment();
         ZC_Open_Segment_By_Key(into);
         for (int i = 0; i < 10000; ++i) ZC_Include_Segment_By_Key(twice);
         ZC_Close_Segment();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      alarm(120);  // a hang ends the child and fails the test
      const rlimit limit{rlim_t(2000000) << 10, rlim_t(2000000) << 10};
      setrlimit(RLIMIT_AS, &limit);
      const ZC_KEY scene = ZC_Open_Segment("/scene");
      ZC_Close_Segment();
      c.build(scene);
      show(scene);
      zvtest::RecordingErrorHandler errors;
      ZC_Update_One_Display(driver);
      // 1: not one note naming the cut; 2: the picture is empty.
      if (errors.size() != 1 || cuts(errors, 9, 0) != 1) _exit(1);
      const auto px = pixels();
      _exit(count(px, 255, 255, 255) == px.size() / 4 ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
#endif
}

// An allocation that fails inside the draw (here thrown by a draw-time callback) ends that update with
// an error and leaves the process and the scene as they were: the next update draws the picture.
void exhaustedSegment(const zic_rendition_s*, const ZIC_Segment_Info_s*) { throw std::bad_alloc(); }

TEST_F(ChainPicture, AnAllocationThatFailsEndsTheDrawWithAnError) {
  ZC_Define_Callback_Name("exhausted", reinterpret_cast<ZC_Void_Routine>(&exhaustedSegment));
  const ZC_KEY scene = ZC_Open_Segment("/scene");
  zvtest::InsertUnitCube();
  ZC_Close_Segment();
  show(scene);
  ZC_Open_Segment_By_Key(scene);
  ZC_Set_Callback("draw segment = exhausted");
  ZC_Close_Segment();
  {
    zvtest::RecordingErrorHandler errors;
    EXPECT_NO_THROW(ZC_Update_One_Display(driver));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.errors()[0].category, 9);
    EXPECT_EQ(errors.errors()[0].specific, 14);
    EXPECT_EQ(errors.errors()[0].severity, 2);
    EXPECT_NE(errors.errors()[0].messages.at(0).find("memory"), std::string::npos);
  }
  ZC_Open_Segment_By_Key(scene);
  ZC_UnSet_One_Callback("draw segment");
  ZC_Close_Segment();
  zvtest::RecordingErrorHandler errors;
  ZC_Update_One_Display(driver);
  EXPECT_TRUE(errors.empty());
  EXPECT_GT(count(pixels(), 255, 0, 0), 100u);
}

}  // namespace
