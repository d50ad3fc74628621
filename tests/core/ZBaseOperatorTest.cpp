/*
 * Checks how a base operator routes mouse and key events to its handlers, how it detaches from its
 * view when deleted, and how event data turns pixels into window and world positions. The routing
 * tests need no view: a probe records which handler ran, and plain base objects show the defaults.
 * The remaining tests use a fixture that builds database, model and view in that order and takes
 * them down in reverse.
 */
#include "core/ZBaseOperator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZEventListener.h"
#include "zelvar/zc.h"

namespace {

// Overrides return 7 where the base handlers return 1, so a 7 shows both that an override ran and
// that its result was passed back.
class Probe : public ZBaseOperator {
 public:
  Probe() : ZBaseOperator(nullptr, 4, 5) {}
  int OnLButtonDownAndMove(ZEventInfo&) override { return hit("L"); }
  int OnMButtonDownAndMove(ZEventInfo&) override { return hit("M"); }
  int OnRButtonDownAndMove(ZEventInfo&) override { return hit("R"); }
  int OnLRButtonDownAndMove(ZEventInfo&) override { return hit("LR"); }
  int OnNoButtonDownAndMove(ZEventInfo&) override { return hit("none"); }
  int OnRButtonDown(ZEventInfo&) override { return hit("Rdown"); }
  int OnLButtonDown(ZEventInfo&) override { return hit("Ldown"); }
  std::string last;

 private:
  int hit(const char* name) {
    last = name;
    return 7;
  }
};

TEST(ZBaseOperator, MoveGoesToTheHandlerOfTheButtonsHeld) {
  // Left is 0x10, middle 0x20 and right 0x40. Middle counts only when held alone: 0x10 | 0x20
  // still goes to L. Bits outside these three, such as 0x4 | 0x2, count as no button.
  const struct {
    unsigned int flags;
    const char* handler;
  } cases[] = {
      {0x10, "L"}, {0x10 | 0x20, "L"}, {0x40, "R"}, {0x40 | 0x20, "R"}, {0x20, "M"},
      {0x10 | 0x40, "LR"}, {0x10 | 0x20 | 0x40, "LR"}, {0, "none"}, {0x4 | 0x2, "none"},
  };
  Probe op;
  for (const auto& c : cases) {
    ZEventInfo e;
    e.SetFlags(static_cast<int>(c.flags));
    // Cleared each round so that a move reaching no handler cannot pass on the previous case's
    // name.
    op.last.clear();
    EXPECT_EQ(op.OnMouseMove(e), 7) << c.flags;
    EXPECT_EQ(op.last, c.handler) << c.flags;
  }
}

TEST(ZBaseOperator, DoubleClicksAndDefaults) {
  Probe op;
  ZEventInfo e;
  // A right double click is handled as a right press; a left one is not forwarded, although the
  // probe overrides that press too.
  EXPECT_EQ(op.OnRButtonDblClk(e), 7);
  EXPECT_EQ(op.last, "Rdown");
  op.last.clear();
  EXPECT_EQ(op.OnLButtonDblClk(e), 1);
  EXPECT_EQ(op.last, "");

  ZBaseOperator base(nullptr, 3, 9);
  for (int (ZBaseOperator::*h)(ZEventInfo&) :
       {&ZBaseOperator::OnLButtonDown, &ZBaseOperator::OnLButtonUp, &ZBaseOperator::OnMButtonDown,
        &ZBaseOperator::OnMButtonUp, &ZBaseOperator::OnMButtonDblClk, &ZBaseOperator::OnRButtonUp,
        &ZBaseOperator::OnMouseWheel, &ZBaseOperator::OnKeyUp, &ZBaseOperator::OnTimer,
        &ZBaseOperator::OnMouseMove})
    EXPECT_EQ((base.*h)(e), 1);
  e.SetKey(15, 8, 1, 0);
  EXPECT_EQ(base.OnKeyDown(e), 1);  // backspace without a view deletes nothing

  // The clone belongs to the caller, hence the delete below.
  ZBaseOperator* clone = base.Clone();
  EXPECT_EQ(clone->Repeat(), 0);
  EXPECT_EQ(clone->Capture(), 1);
  EXPECT_STREQ(clone->GetName(), "<Operator>");
  delete clone;
}

class OnView : public ::testing::Test {
 protected:
  void SetUp() override {
    ZC_Reset_System();
    db = std::make_unique<ZDB>();
    // Set before the view exists, because the view is constructed from the model alone and is
    // given no driver name of its own.
    ZDB::SetDriverType("image");
    ZDB::SetInstanceBase("op");
    db->Init();
    model = std::make_unique<ZBaseModel>();
    model->Init();
    view = std::make_unique<ZBaseView>(model.get());
    view->Init();
  }
  void TearDown() override {
    // The view refers to the model, so it has to go first.
    view.reset();
    model.reset();
    db.reset();
  }
  std::unique_ptr<ZDB> db;
  std::unique_ptr<ZBaseModel> model;
  std::unique_ptr<ZBaseView> view;
};

TEST_F(OnView, DeletingCurrentOperatorDetachesItFromTheView) {
  auto* op = new ZBaseOperator(view.get());
  view->SetCurrentOperator(op);
  ASSERT_EQ(view->GetOperator(), op);
  // Fetched before the deletion so the same listener list can be searched afterwards, when the
  // operator's pointer serves only as an address to compare.
  ZEventListener* mouse = view->GetEventManager()->GetEventListenerManager(ZMouseListener::GetType());
  ASSERT_NE(mouse, nullptr);
  EXPECT_TRUE(mouse->GetEventListenerManager()->Contains(op));
  delete op;
  EXPECT_EQ(view->GetOperator(), nullptr);
  EXPECT_FALSE(mouse->GetEventListenerManager()->Contains(op));

  // One that is not current leaves the view's operator alone.
  auto* current = new ZBaseOperator(view.get());
  view->SetCurrentOperator(current);
  delete new ZBaseOperator(view.get());
  EXPECT_EQ(view->GetOperator(), current);
}

TEST_F(OnView, PointerOutsideWindowClampsWindowPosition) {
  ZEventInfo e(view.get());
  // Pixel -5000 lies left of the window and 9000 below it, so both window coordinates stop at -1.
  e.SetPoint(10, -5000, 9000, 0x10);
  EXPECT_EQ(e.GetType(), 10);
  EXPECT_TRUE(e.LButton());
  EXPECT_FLOAT_EQ(e.GetMouseWindowPos().x, -1.0f);
  EXPECT_FLOAT_EQ(e.GetMouseWindowPos().y, -1.0f);  // pixel rows run downwards
  EXPECT_FLOAT_EQ(e.GetMouseWindowPos().z, 0.0f);
  // World position comes from the unclamped pixel: far outside the unit window.
  EXPECT_GT(std::abs(e.GetMouseWorldPos().x), 1.5f);
  const float stamp = e.GetTime();
  // A key event reuses the object: the time stamp and pointer position from the last point must
  // survive it.
  e.SetKey(15, 'a', 1, 0);
  EXPECT_EQ(e.GetTime(), stamp);
  EXPECT_FLOAT_EQ(e.GetMouseWindowPos().x, -1.0f);
}

}  // namespace
