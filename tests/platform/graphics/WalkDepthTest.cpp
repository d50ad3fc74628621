// Deep scenes with nothing shared: walked whole up to the one depth every walk keeps, and past it
// cut with one note that says where; never a crash.
#include "support/DeepScene.h"
#include "support/GraphicsTest.h"
#include "support/ImagePicture.h"
#include "support/RecordingErrorHandler.h"
#include "traverse/traversal.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// An image driver of 64 × 48 looking at the last three cubes of a scene `levels` long.
class DeepPicture : public zvtest::GraphicsTest {
 protected:
  const char* driver = "/driver/image/deep";
  ZC_KEY image = 0;

  void look(ZC_KEY scene, int levels) {
    image = zvtest::DrawIntoImage(driver);
    ZC_Open_Segment(driver);
    ZC_Set_Color("windows = white, lines = black");
    ZC_Set_Rendering_Options("no lighting");
    const float x = float(levels) - 1.5f;
    const float pos[] = {x, 0.5f, 5}, at[] = {x, 0.5f, 0.5f}, up[] = {0, 1, 0};
    ZC_Set_Camera(pos, at, up, 4, 3, "orthographic");
    ZC_Include_Segment_By_Key(scene);
    ZC_Close_Segment();
  }
  size_t redPixels() {
    ZC_Update_One_Display(driver);
    return zvtest::CountColor(zvtest::ImagePixels(image), 255, 0, 0);
  }
  // Notes of the depth limit: specific 13, naming the limit.
  static std::vector<std::string> depthNotes(const zvtest::RecordingErrorHandler& errors) {
    std::vector<std::string> notes;
    for (const auto& e : errors.errors())
      if (e.specific == 13 && e.messages.at(0).find("levels deep") != std::string::npos)
        notes.push_back(e.messages.at(0));
    return notes;
  }
};

struct DeepCase {
  const char* name;
  bool nested;  // subsegments, else a chain of includes
  int levels;
};

ZC_KEY build(const DeepCase& c) {
  return c.nested ? zvtest::DeepNestedSegments(c.levels) : zvtest::DeepIncludeChain(c.levels);
}

// Within the limit: extents exact, the deepest cube drawn, no note. (Includes were cut at 64 levels
// without a word; the 1,000-level chain showed x up to 62.3.)
TEST_F(DeepPicture, ScenesWithinTheDepthLimitAreBoundedAndDrawnWhole) {
  for (const DeepCase& c : {DeepCase{"70 includes", false, 70}, DeepCase{"1,000 includes", false, 1000},
                            DeepCase{"2,000 nested segments", true, 2000}}) {
    SCOPED_TRACE(c.name);
    ZC_Reset_System();
    zvtest::RecordingErrorHandler errors;
    const ZC_KEY scene = build(c);
    float lo[3], hi[3], flo[3], fhi[3];
    ASSERT_TRUE(ZC_Compute_Circumcuboid_By_Key(scene, lo, hi));
    ASSERT_TRUE(ZC_Filter_Circumcuboid_By_Key(scene, "", flo, fhi));
    EXPECT_EQ(lo[0], 0.0f);
    EXPECT_EQ(hi[0], float(c.levels));
    EXPECT_EQ(hi[1], 1.0f);
    EXPECT_EQ(fhi[0], float(c.levels));
    EXPECT_EQ(flo[0], 0.0f);
    look(scene, c.levels);
    EXPECT_GT(redPixels(), 100u);
    EXPECT_TRUE(depthNotes(errors).empty());
  }
}

// Past it: the box of every segment is still exact (it is kept per segment), and the walks per
// instance stop at the one limit, each saying so once; deleting the scene is no crash either.
TEST_F(DeepPicture, ScenesPastTheDepthLimitAreCutWithTheNoteAndNeverCrash) {
  for (const DeepCase& c : {DeepCase{"10,000 includes", false, 10000},
                            DeepCase{"100,000 nested segments", true, 100000}}) {
    SCOPED_TRACE(c.name);
    ZC_Reset_System();
    zvtest::RecordingErrorHandler errors;
    const ZC_KEY scene = build(c);
    float lo[3], hi[3];
    ASSERT_TRUE(ZC_Compute_Circumcuboid_By_Key(scene, lo, hi));
    EXPECT_EQ(hi[0], float(c.levels));
    // What the walk reached: the start's cube and one a level down to the limit.
    ASSERT_TRUE(ZC_Filter_Circumcuboid_By_Key(scene, "", lo, hi));
    const long limit = ZCX_Walk_Depth_Limit();
    EXPECT_EQ(hi[0], float(c.nested ? limit : limit + 1));
    look(scene, c.levels);
    EXPECT_EQ(redPixels(), 0u);
    const std::vector<std::string> notes = depthNotes(errors);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[0].find("the extent: the scene below \""), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("nested more than " + std::to_string(limit) + " levels deep: what lies deeper is left out"),
              std::string::npos);
    EXPECT_EQ(notes[1].rfind("drawing: the scene below \"/driver/image/deep\"", 0), 0u) << notes[1];
    ZC_Delete_By_Key(scene);
  }
}

// A chain kept as a model keeps what it includes: its segments in a store of their own that is hidden
// and locked so, the scene including the first. The store is not walked, so the chain is drawn at its
// own cost: its states share their chain of items (none copied a level), the picture and the notes
// are those of the chain alone, and past the limit the note is the depth limit's, not one of shared
// parts. (The store's segments each started the chain again: 10,000 levels took 17 s, and the lights
// walk and the drawing walk were cut as if the chain were shared.)
TEST_F(DeepPicture, AChainBesideAHiddenStoreOfItsSegmentsIsDrawnInLinearWork) {
  for (const DeepCase& c : {DeepCase{"1,000 includes", false, 1000}, DeepCase{"10,000 includes", false, 10000}}) {
    SCOPED_TRACE(c.name);
    ZC_Reset_System();
    const ZC_KEY scene = ZC_Open_Segment("/model");
    ZC_Open_Segment("store");
    ZC_Set_Visibility("off");
    ZC_Set_Rendering_Options("attribute lock = visibility");
    ZC_Set_Heuristics("exclude bounding");
    ZC_Close_Segment();
    ZC_Close_Segment();
    const ZC_KEY first = zvtest::DeepIncludeChain(c.levels, "/model/store/deep");
    ZC_Open_Segment_By_Key(scene);
    ZC_Include_Segment_By_Key(first);
    ZC_Close_Segment();
    zvtest::RecordingErrorHandler errors;
    look(scene, c.levels);
    const uint64_t copied = zelvar::ItemChain::itemsCopied();
    const size_t red = redPixels();
    EXPECT_LT(zelvar::ItemChain::itemsCopied() - copied, uint64_t(c.levels));
    std::vector<std::string> notes;
    for (const auto& e : errors.errors()) notes.push_back(e.messages.at(0));
    if (c.levels < ZCX_Walk_Depth_Limit()) {
      EXPECT_GT(red, 100u);
      EXPECT_TRUE(notes.empty()) << notes.at(0);
    } else {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0].rfind("drawing: the scene below \"/driver/image/deep\" is nested more than", 0), 0u) << notes[0];
    }
  }
}

}  // namespace
