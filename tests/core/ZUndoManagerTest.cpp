// The undo history: steps, markers, dropping, the matrix item and Reset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "core/ZUndoManager.h"
#include "support/ModelTest.h"
#include "support/RecordingErrorHandler.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace {

static_assert(!std::is_copy_constructible<ZUndoManager>::value, "an undo history is not copied");
static_assert(!std::is_copy_constructible<ZUndoItemMatrix>::value, "a matrix item owns its arrays");

// Items that write their calls into a shared log.
struct LoggedItem : ZUndoItem {
  LoggedItem(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
  ~LoggedItem() override { log.push_back("~" + name); }
  void Undo(bool) override { log.push_back("undo " + name); }
  void Redo(bool) override { log.push_back("redo " + name); }
  std::vector<std::string>& log;
  std::string name;
};

TEST(ZUndoManager, StepsThroughTheHistoryAndItsMarkers) {
  std::vector<std::string> log;
  // Declared after log so that it is destroyed first: an item deleted along with it can still
  // write to the log.
  ZUndoManager undo;
  EXPECT_EQ(0, undo.Undo(1));
  ASSERT_NE(nullptr, undo.Peek());
  EXPECT_STREQ("ZUndoItem", undo.Peek()->GetName());  // the start marker
  EXPECT_EQ(0, undo.Redo(1));
  EXPECT_STREQ("ZUndoItem", undo.Peek()->GetName());  // the end marker

  for (const char* name : {"a", "b", "c"}) undo.AddUndoItem(new LoggedItem(log, name));
  EXPECT_EQ(3, undo.Undo(5, true));
  EXPECT_TRUE(log.empty());  // a dry run calls nothing and moves nothing
  EXPECT_EQ(3, undo.Undo(5, false, true));
  EXPECT_EQ(3, undo.Redo(5, false, true));
  EXPECT_EQ(1, undo.Undo(1, false, true));
  EXPECT_EQ((std::vector<std::string>{"undo c", "undo b", "undo a", "redo a", "redo b", "redo c", "undo c"}), log);

  // A new step after undoing drops what was undone.
  log.clear();
  EXPECT_EQ(1, undo.Undo(1, false, true));
  // Only a is still done at this point, so c and b lie ahead of the current item. They are deleted
  // newest first, which leaves a and d as the history.
  undo.AddUndoItem(new LoggedItem(log, "d"));
  EXPECT_EQ((std::vector<std::string>{"undo b", "~c", "~b"}), log);
  EXPECT_EQ(2, undo.Undo(10, true));
  undo.Undo(10);
  log.clear();
  undo.AddUndoItem(new LoggedItem(log, "e"));
  EXPECT_EQ((std::vector<std::string>{"~d", "~a"}), log);

  // The whole history is walked, oldest first, also past the current item.
  undo.AddUndoItem(new LoggedItem(log, "f"));
  undo.Undo(1);
  std::vector<std::string> walk;
  undo.BeginUndoItemIteration();
  while (ZUndoItem* item = undo.GetNextUndoItem()) walk.push_back(static_cast<LoggedItem*>(item)->name);
  undo.EndUndoItemIteration();
  EXPECT_EQ((std::vector<std::string>{"e", "f"}), walk);
  // LoggedItem does not override GetName and so goes by ZUndoItem. The search also covers items
  // past the current one, as f is undone at this point.
  EXPECT_EQ("f", static_cast<LoggedItem*>(undo.FindNewest("ZUndoItem"))->name);
  EXPECT_EQ(nullptr, undo.FindNewest("ZUndoItemCamera"));
}

class UndoViewTest : public zvtest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    makeView("undo");
    view->SetCamera(ZPoint(0, 0, 10), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 4, 4, "perspective");
    ZC_Open_Segment_By_Key(model->GetModelKey());
    left = ZC_Open_Segment("left");
    ZC_Insert_Line(0, 0, 0, 1, 0, 0);
    ZC_Close_Segment();
    right = ZC_Open_Segment("right");
    ZC_Insert_Line(0, 0, 0, 0, 1, 0);
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  static std::vector<float> translation(float x, float y, float z) {
    // Row by row with the offset in the last row, so x, y and z sit at 12, 13 and 14.
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
  }
  static std::vector<float> matrixOf(long key) {
    std::vector<float> m(16);
    ZC_Open_Segment_By_Key(key);
    // Existence is asked first, and a segment without a matrix of its own counts as the identity,
    // so both cases compare in the same way.
    if (ZC_Show_Existence("modelling matrix") <= 0 || !ZC_Show_Modelling_Matrix(m.data())) m = translation(0, 0, 0);
    ZC_Close_Segment();
    return m;
  }
  static void setMatrix(long key, const std::vector<float>& m) {
    ZC_Open_Segment_By_Key(key);
    ZC_Set_Modelling_Matrix(m.data());
    ZC_Close_Segment();
  }
  // What a moving operator does: record the keys' matrices, then move them.
  void move(std::vector<long> keys, const std::vector<float>& to) {
    std::vector<float> held;
    for (long k : keys) {
      // The matrices are read before any key is moved and laid end to end, 16 floats per key in
      // the order of keys, so those of key number i start at held[16 * i].
      const std::vector<float> m = matrixOf(k);
      held.insert(held.end(), m.begin(), m.end());
    }
    view->GetUndoManager()->AddUndoItem(
        new ZUndoItemMatrix(view.get(), static_cast<int>(keys.size()), keys.data(), held.data()));
    for (long k : keys) setMatrix(k, to);
  }
  ZCamera camera() {
    ZCamera c;
    view->GetCamera(&c);
    return c;
  }
  long left = -1, right = -1;
};

TEST_F(UndoViewTest, MatrixItemRestoresEachKeyAndSwaps) {
  // Only right gets a matrix beforehand, so the two keys need different values back: y = 5 for
  // right, the identity for left.
  setMatrix(right, translation(0, 5, 0));
  move({left, right}, translation(1, 2, 3));
  auto* item = static_cast<ZUndoItemMatrix*>(view->GetUndoManager()->Peek());
  ASSERT_EQ(2, item->GetCount());
  long keys[2];
  item->GetKey(keys);
  EXPECT_EQ(left, keys[0]);
  EXPECT_EQ(right, item->GetKey()[1]);
  float held[32];
  item->GetMatrix(held);
  EXPECT_EQ(5.0f, held[16 + 13]);  // right's matrix, from the segment
  EXPECT_EQ(0.0f, item->GetMatrix()[13]);  // left had none: the identity

  // Undoing puts the held matrices in place and keeps the ones it replaces, so the item then holds
  // (1, 2, 3) for both keys and the redo can bring them back.
  view->GetUndoManager()->Undo(1, false, true);
  EXPECT_EQ(translation(0, 0, 0), matrixOf(left));
  EXPECT_EQ(translation(0, 5, 0), matrixOf(right));
  view->GetUndoManager()->Redo(1, false, true);
  EXPECT_EQ(translation(1, 2, 3), matrixOf(left));
  EXPECT_EQ(translation(1, 2, 3), matrixOf(right));
}

TEST_F(UndoViewTest, MatrixItemOfADeletedSegmentLeavesTheOpenSegmentAlone) {
  move({left, right}, translation(1, 0, 0));
  // The item still names left, whose key is now dead. Undo has to pass over it without reporting
  // an error and go on to right.
  ZC_Delete_By_Key(left);
  zvtest::RecordingErrorHandler errors;
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long host = ZC_Open_Segment("host");
  // If a failed open of left went unnoticed, its matrix would land on host and the close after it
  // would shut host. The probe and the matrix check below rule out both.
  view->GetUndoManager()->Undo(1);
  // Still open, unmoved: a child made now lands in it.
  const long child = ZC_Open_Segment("probe");
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_KEY owner = -1;
  ZC_Show_Owner_By_Key(child, &owner);
  EXPECT_EQ(host, owner);
  ZC_Open_Segment_By_Key(host);
  EXPECT_EQ(0, ZC_Show_Existence("modelling matrix"));
  ZC_Close_Segment();
  EXPECT_EQ(translation(0, 0, 0), matrixOf(right));  // the live key was restored
  EXPECT_TRUE(errors.empty());
}

TEST_F(UndoViewTest, EachInteractionIsOneCameraStep) {
  ZUndoManager* undo = view->GetUndoManager();
  view->SetViewMode(3, false, false);
  // A dry run for 100 steps serves as a counter: it returns how many steps can be undone and
  // changes nothing.
  EXPECT_EQ(1, undo->Undo(100, true));
  view->SetViewMode(3, false, false);  // the same camera again
  view->SetViewMode(5, false, false);
  EXPECT_EQ(2, undo->Undo(100, true));
}

TEST_F(UndoViewTest, ResetFromTheMiddleKeepsTheLaterItemsRedoable) {
  const ZCamera first = camera();
  move({left}, translation(1, 0, 0));
  // This records the camera as it stands, so it must come before SetCamera; afterwards the old
  // view would be lost to the history.
  view->PrepareForCameraChange();
  view->SetCamera(ZPoint(0, 0, 20), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 8, 8, "perspective");
  move({left, right}, translation(2, 0, 0));
  move({right}, translation(3, 0, 0));
  ZUndoManager* undo = view->GetUndoManager();
  ASSERT_EQ(1, undo->Undo(1, false, true));  // right back at 2

  // Four steps were added and one is undone. Reset takes back the other three and stays at the
  // start with all four ahead, which is why the redo below returns 4.
  undo->Reset(view.get());
  EXPECT_EQ(translation(0, 0, 0), matrixOf(left));
  EXPECT_EQ(translation(0, 0, 0), matrixOf(right));
  EXPECT_FALSE(camera().CameraDifferent(first));
  EXPECT_EQ(0, view->GetViewUpdateMode());
  EXPECT_EQ(0, undo->Undo(1, true));
  EXPECT_EQ(4, undo->Redo(10, false, true));
  EXPECT_EQ(translation(2, 0, 0), matrixOf(left));
  EXPECT_EQ(translation(3, 0, 0), matrixOf(right));
  EXPECT_TRUE(camera().position == ZPoint(0, 0, 20));

  // Everything undone already: only the final redraw.
  undo->Undo(10, false, true);
  undo->Reset(view.get());
  EXPECT_EQ(translation(0, 0, 0), matrixOf(left));
}

double testClock = 0;
// Each reading moves the time on by 0.05, so an eased change can run to its end without waiting on
// the real clock.
double nextTick() { return testClock += 0.05; }

TEST_F(UndoViewTest, EasedUndoAndResetEndOnTheExactState) {
  ZCX_Set_Time_Source(&nextTick);
  view->SetSmoothTransition(true);
  const ZCamera first = camera();
  view->PrepareForCameraChange();
  view->SetCamera(ZPoint(10, 0, 0), ZPoint(1, 0, 0), ZPoint(0, 0, 1), 2, 2, "perspective");
  move({left}, translation(0, 4, 0));
  ZUndoManager* undo = view->GetUndoManager();
  undo->Undo(1);
  // The comparison is exact: an easing has to end by setting the stored matrix itself, as a
  // blended value could be off by rounding.
  EXPECT_EQ(translation(0, 0, 0), matrixOf(left));
  undo->Undo(1);
  EXPECT_FALSE(camera().CameraDifferent(first));
  undo->Redo(2);
  EXPECT_EQ(translation(0, 4, 0), matrixOf(left));
  EXPECT_TRUE(camera().position == ZPoint(10, 0, 0));
  undo->Reset(view.get());
  EXPECT_EQ(translation(0, 0, 0), matrixOf(left));
  EXPECT_FALSE(camera().CameraDifferent(first));
  // The time source is not tied to this view, so it is put back for the tests that run later.
  ZCX_Set_Time_Source(nullptr);
}

}  // namespace
