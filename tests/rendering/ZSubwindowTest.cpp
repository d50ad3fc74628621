// Subwindows over an image view: closing, sizing, magnifying, pointers, keyframes, saved state, and
// the texture picker.
#include "rendering/ZSubwindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvBehaviorManager.h"
#include "animation/ZBhvTargetObject.h"
#include "animation/ZBhvTimeline.h"
#include "core/ZEventListener.h"
#include "operators/ViewFixture.h"
#include "rendering/ZSubwindow2.h"
#include "utility/ZUtility.h"
#include "support/RecordingErrorHandler.h"
#include "zelvar/zc.h"

namespace {

// Answers the existence query with true, so the view's event manager reports a keyframe editor
// while a test has this listener registered.
class EditorAnswers : public ZAnimationListener {
 public:
  int KeyframeEditorExistsQuery(bool& exists) override {
    exists = true;
    return 0;
  }
};

// Searches ".", the open segment itself, so contents of deeper segments are not counted. The
// search is ended before the segment it runs in is closed.
int countOf(long segment, const char* filter) {
  int n = 0;
  ZC_Open_Segment_By_Key(segment);
  ZC_Begin_Contents_Search(".", filter);
  char type[64];
  ZC_KEY key;
  while (ZC_Find_Contents(type, &key)) ++n;
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  return n;
}

class SubwindowTest : public zvtest::OperatorTest {
 protected:
  // The base set-up comes first because it provides the view that both the subwindows segment and
  // sw are made from.
  void SetUp() override {
    OperatorTest::SetUp();
    subwindows = ZSubwindow::SubwindowsSegment(view.get(), true);
    sw = std::make_unique<ZSubwindow>(view.get());
  }
  // sw goes before the base tears down, since it was built on a raw pointer to the view.
  void TearDown() override {
    sw.reset();
    OperatorTest::TearDown();
  }
  // Insert works on the open segment, so the subwindows segment is opened around it. The defaults
  // span -0.5 to 0.5 both ways, which the press positions in the tests rely on. A second call
  // makes sw stand for the new window, so keep the returned key to ask about the earlier one.
  long insert(int type, long appearance, float l = -0.5f, float r = 0.5f, float b = -0.5f, float t = 0.5f) {
    ZC_Open_Segment_By_Key(subwindows);
    sw->Insert(l, r, b, t, type, appearance);
    ZC_Close_Segment();
    return sw->GetKey();
  }
  // The type starts out empty, so a key that yields no type compares unequal and counts as gone.
  bool exists(long key) {
    char type[64] = "";
    ZC_Show_Key_Type(key, type);
    return std::string(type) == "segment";
  }
  // Returns the handler's own result; the tests expect 999 when the subwindow takes the press.
  int down(float x, float y) {
    ZEventInfo e = at(1, x, y, kLeft);
    return sw->OnLButtonDown(e);
  }
  int move(float x, float y, unsigned flags = kLeft) {
    ZEventInfo e = at(3, x, y, flags);
    return sw->OnLButtonDownAndMove(e);
  }
  // The flags are 0 because the left button is no longer held at release.
  int up(float x, float y) {
    ZEventInfo e = at(2, x, y, 0);
    return sw->OnLButtonUp(e);
  }
  long subwindows = -1;
  std::unique_ptr<ZSubwindow> sw;
};

// 0x37 and 0x27 differ in the bit 0x10 alone. The press at (0.49, 0.47) is 0.01 inside the right
// edge and 0.03 below the top: with the bit it closes the window, without it the same point starts
// a move.
TEST_F(SubwindowTest, CloseAreaClosesOnlyWithTheCloseBit) {
  const long key = insert(1, 0x37);
  EXPECT_EQ(down(0.49f, 0.47f), 999);
  EXPECT_FALSE(exists(key));
  EXPECT_FALSE(sw->OperatorStarted());

  const long other = insert(1, 0x27);
  EXPECT_EQ(down(0.49f, 0.47f), 999);  // the move band instead
  EXPECT_EQ(sw->GetDragMode(), 1);
  up(0.49f, 0.47f);
  EXPECT_TRUE(exists(other));
}

// The press lies 0.02 inside the lower right corner. Dragging to (-0.9, 0.9) goes past the left
// edge at -0.5 and the top at 0.5, so an unbounded size would turn negative; both sides must stop
// at 0.01.
TEST_F(SubwindowTest, SizeDragStopsAtAHundredthAndTheControllerMagnifies) {
  insert(2, 0x3f);
  ASSERT_EQ(down(0.48f, -0.48f), 999);
  ASSERT_EQ(sw->GetDragMode(), 2);
  move(-0.9f, 0.9f);
  float w = 0, h = 0;
  sw->GetSize(w, h);
  EXPECT_NEAR(w, 0.01f, 1e-6);
  EXPECT_NEAR(h, 0.01f, 1e-6);
  up(-0.9f, 0.9f);

  // A fresh window is needed because the first one is now 0.01 wide, and the next press, 0.03
  // inside the left edge, counts on the default size.
  insert(2, 0x3f);
  ASSERT_EQ(down(-0.47f, 0), 999);
  ASSERT_EQ(sw->GetDragMode(), 3);
  move(-0.47f, 0.8f);
  EXPECT_GT(sw->GetMagnification(), 1);
  // Still the same drag, with no release between: going down from 0.8 to -0.8 must end at exactly
  // 0, not below it.
  move(-0.47f, -0.8f);
  EXPECT_EQ(sw->GetMagnification(), 0);
  up(-0.47f, -0.8f);
}

// The view's field of 2 by 2 is divided by 65 at magnification 0.5, giving about 0.0308 each way.
// The result is read from the camera of the "snapshot" segment under the window key.
TEST_F(SubwindowTest, OrthographicFieldShrinksByMagnification) {
  view->SetCamera(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2, 2, "orthographic");
  insert(1, 0x3f);
  sw->ChangeMagnification(view.get(), 0.5f);
  ZC_Open_Segment_By_Key(sw->GetWindowKey());
  ZC_Open_Segment("snapshot");
  float w = 0, h = 0;
  ZC_Show_Camera_Field(&w, &h);
  ZC_Close_Segment();
  ZC_Close_Segment();
  EXPECT_NEAR(w, 2.0f / 65, 1e-5);
  EXPECT_NEAR(h, 2.0f / 65, 1e-5);
}

TEST_F(SubwindowTest, PointerInsideDrawsTheMarkerOnlyAndBeyondACornerTwoTriangles) {
  const long key = insert(3, 0x3f);
  // Looks the key up by name at each use, so the counts don't depend on a key taken before the
  // pointer moved.
  auto mag = [&] {
    ZC_Open_Segment_By_Key(key);
    const long m = ZC_Open_Segment("mag");
    ZC_Close_Segment();
    ZC_Close_Segment();
    return m;
  };
  sw->SetPointerPosition(0, 0);
  EXPECT_EQ(countOf(mag(), "polygons"), 0);
  ZC_Open_Segment_By_Key(mag());
  // Opening a missing segment creates it, so the open proves nothing; the count of markers inside
  // it is the real check.
  const long marker = ZC_Open_Segment("marker");
  ZC_Close_Segment();
  ZC_Close_Segment();
  EXPECT_EQ(countOf(marker, "markers"), 1);
  sw->SetPointerPosition(0.9f, 0.9f);
  EXPECT_EQ(countOf(mag(), "polygons"), 2);
}

TEST_F(SubwindowTest, MovingRecordsAPositionKeyframeOncePerTick) {
  EditorAnswers editor;
  view->GetEventManager()->RegisterHandler(&editor, ZAnimationListener::GetType(), 5);
  const long key = insert(2, 0x3f);
  // The pointer moves 0.1 sideways and keeps its height, so the second press at (0, 0.47) still
  // meets the top band of the shifted window. Both rounds record at tick 0.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(down(0, 0.47f), 999);
    ASSERT_EQ(sw->GetDragMode(), 1);
    move(0.1f, 0.47f);
    up(0.1f, 0.47f);
  }
  char path[4096] = "";
  ZC_Show_Segment(key, path);
  ZBhvBehaviorManager* m = model->GetBhvBehaviorManager();
  // The animation is found by a target string built from the segment's path, and by the channel
  // name "Pos".
  ZBhvAnimation* a = m->FindAnimation(ZBhvTargetObject::CreateTargetString("SPATH", path, false).c_str(), "Pos");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetTimeline()->GetTimelineArrayLength(), 1);  // tick 0, replaced the second time
  view->GetEventManager()->UnRegisterHandler(&editor, ZAnimationListener::GetType());
}

TEST_F(SubwindowTest, FittingTheViewLeavesSubwindowsOut) {
  insert(1, 0x3f);
  // The visibility has to be read between the two fit events, while the subwindows are still
  // switched off.
  sw->PreFitWorldEvent(view.get());
  char text[4096] = "";
  ZC_Open_Segment_By_Key(subwindows);
  ZC_Show_Visibility(text);
  ZC_Close_Segment();
  EXPECT_NE(std::string(text).find("off"), std::string::npos);
  sw->PostFitWorldEvent(view.get());
}

// The first case has equal left and right (width 0), the second has them reversed (width -1); both
// must read as 0.01. Magnifications of -4 and nan read as 0, and so does the third case, whose
// string names none.
TEST_F(SubwindowTest, SavedStateIsReadBackBounded) {
  zvtest::RecordingErrorHandler errors;
  const long key = insert(3, 0x3f);
  const struct {
    const char* options;
    float w, mag;
  } cases[] = {
      {"wtype = 3, wsize = 0.2 0.2 0 0.5, wmag = -4, wpointer = x", 0.01f, 0},
      {"wtype = 3, wsize = 0.5 -0.5 0 0.5, wmag = nan, wpointer = 1", 0.01f, 0},
      {"wtype = 77, wappr = -1, wsize = 0 1 0 1", 1, 0},
  };
  for (const auto& c : cases) {
    ZC_Open_Segment_By_Key(sw->GetWindowKey());
    ZC_Set_User_Options(c.options);
    ZC_Close_Segment();
    // Built without a view, so its state comes from what GetFromKey reads out of the segment.
    ZSubwindow fresh;
    fresh.GetFromKey(key);
    float w = 0, h = 0;
    fresh.GetSize(w, h);
    EXPECT_NEAR(w, c.w, 1e-6) << c.options;
    EXPECT_GE(h, 0.01f);
    EXPECT_EQ(fresh.GetMagnification(), c.mag);
    fresh.Magnify(view.get());
    ZPoint q;
    fresh.ConvertFromViewToSubwindow(ZPoint(0.3f, 0.3f, 0), q);
    // Catches a size or magnification that would turn the mapping into infinity or nan.
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
  }
}

class PickerTest : public SubwindowTest {
 protected:
  void SetUp() override {
    SubwindowTest::SetUp();
    sw.reset();  // the picker alone answers the mouse
    ZC_Open_Segment_By_Key(model->GetModelKey());
    ZC_Open_Segment("styles");
    for (const char* s : {"brick", "my textures", "wood"}) {
      ZC_Open_Segment(s);
      ZC_Set_Color("faces = red");
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  // Counts the direct children of the tile segment, so the preview inside a tile adds nothing.
  long tiles(ZTexturePickerWindow& picker) {
    ZC_Open_Segment_By_Key(picker.GetWindowKey());
    const long t = ZC_Open_Segment("content/textures");
    ZC_Close_Segment();
    ZC_Close_Segment();
    return countOf(t, "segments");
  }
};

TEST_F(PickerTest, TilesScrollAndTheCaptionIsBounded) {
  ZTexturePickerWindow picker(view.get());
  ZC_Open_Segment_By_Key(subwindows);
  picker.Insert(10, 100, 300, 10, "Textures", 50, 50, 0, 0x3f);
  ZC_Close_Segment();
  EXPECT_EQ(tiles(picker), 2);
  ZC_Open_Segment_By_Key(picker.GetWindowKey());
  const long tile = ZC_Open_Segment("content/textures/0");
  ZC_Close_Segment();
  ZC_Close_Segment();
  EXPECT_EQ(countOf(tile, "segments"), 1);  // the preview sphere's own child
  EXPECT_EQ(countOf(tile, "styles"), 1);
  // The new offset is followed by UpdateContent before the tiles are counted again. One of the two
  // tiles is then left; none wraps round to fill the gap.
  picker.SetScrollOffset(1);
  picker.UpdateContent();
  EXPECT_EQ(tiles(picker), 1);

  float top = 0, height = 0;
  picker.GetScrollThumb(top, height);
  EXPECT_FLOAT_EQ(height, 0.2f);

  const std::string longCaption(1000, 'c');
  ZC_Open_Segment_By_Key(picker.GetWindowKey());
  // Written straight into the window's options, past Insert, so the bound of 255 characters is
  // tested on the reading side.
  ZC_Set_User_Options(("wcaption = " + longCaption).c_str());
  ZC_Close_Segment();
  ZTexturePickerWindow reader;
  reader.GetFromKey(picker.GetKey());
  EXPECT_EQ(std::string(reader.GetCaption()), longCaption.substr(0, 255));

  // Host captions come back whole, whatever separators and quotes they hold.
  for (const char* caption : {"Wood, stone = 2", "it's \"odd\"", "a'b\"c`d, e"}) {
    ZTexturePickerWindow named(view.get());
    ZC_Open_Segment_By_Key(subwindows);
    named.Insert(10, 100, 300, 10, caption, 50, 50, 0, 0x3f);
    ZC_Close_Segment();
    ZTexturePickerWindow back;
    back.GetFromKey(named.GetKey());
    // The caption holding all three quote characters loses its backquote; its single quote, double
    // quote and comma stay.
    const std::string expected = std::string(caption) == "a'b\"c`d, e" ? "a'b\"cd, e" : caption;
    EXPECT_EQ(std::string(back.GetCaption()), expected);
  }
}

}  // namespace

namespace {

TEST_F(PickerTest, DroppingATileStylesThePickedSegmentButNoSubwindow) {
  insertSquare();  // covers the whole view
  ZTexturePickerWindow picker(view.get());
  ZC_Open_Segment_By_Key(subwindows);
  picker.Insert(10, 100, 300, 10, "Textures", 50, 50, 0, 0x3f);
  ZC_Close_Segment();
  auto styled = [&] {
    // Probes a point on the square, clear of the picker, and counts the styles in the segment
    // found there.
    long hit = ZUtility::SelectUnderCursor(view.get(), 0.5f, 0, false, false);
    return countOf(ZUtility::GrabSegment(hit), "styles");
  };
  // Starting from zero shows that a later count of 1 comes from the drop.
  ASSERT_EQ(styled(), 0);
  // Onto the picker itself: nothing takes the style.
  press(50, 70);
  ASSERT_EQ(picker.GetDragMode(), 5);
  release(50, 70);
  EXPECT_EQ(countOf(picker.GetKey(), "styles"), 0);
  EXPECT_EQ(styled(), 0);
  // Onto the square.
  press(50, 70);
  ASSERT_EQ(picker.GetDragMode(), 5);
  release(480, 240);
  EXPECT_EQ(styled(), 1);
}

}  // namespace
