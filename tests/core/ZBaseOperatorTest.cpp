#include "core/ZBaseOperator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
    op.last.clear();
    EXPECT_EQ(op.OnMouseMove(e), 7) << c.flags;
    EXPECT_EQ(op.last, c.handler) << c.flags;
  }
}

TEST(ZBaseOperator, DoubleClicksAndDefaults) {
  Probe op;
  ZEventInfo e;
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

  ZBaseOperator* clone = base.Clone();
  EXPECT_EQ(clone->Repeat(), 0);
  EXPECT_EQ(clone->Capture(), 1);
  EXPECT_STREQ(clone->GetName(), "<Operator>");
  delete clone;
}

}  // namespace
