/*
 * Follows callback names from definition to system reset, and their attachment to an open segment
 * through option text. Names are looked up without regard to case in a table that outlives the
 * segment. The segment keeps a name as text, so one that was never defined can still be attached
 * and read back.
 */
#include "callbacks/registry.h"
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"

#include <gtest/gtest.h>

namespace {

using zvtest::GraphicsTest;
using zvtest::RecordingErrorHandler;

using CallbackNames = GraphicsTest;

void drawA() {}
void drawB() {}

TEST_F(CallbackNames, RegisterAttachShowAndReset) {
  ZC_Define_Callback_Name("MyDraw", &drawA);
  EXPECT_EQ(zelvar::findCallbackName("mydraw"), &drawA);
  ZC_Define_Callback_Name("MyDraw", &drawB);  // replaces
  EXPECT_EQ(zelvar::findCallbackName("MyDraw"), &drawB);

  ZC_Open_Segment("/cb");
  ZC_Set_Callback("draw segment = MyDraw, draw 3d polyline = unregistered");
  char text[4096];
  ZC_Show_Callback(text);
  EXPECT_NE(std::string(text).find("draw segment"), std::string::npos);
  ZC_Show_One_Callback("draw segment", text);
  EXPECT_STREQ(text, "MyDraw");
  ZC_UnSet_One_Callback("draw segment");
  ZC_Show_One_Callback("draw segment", text);
  EXPECT_STREQ(text, "");
  ZC_Show_One_Callback("draw 3d polyline", text);
  EXPECT_STREQ(text, "unregistered");
  {
    RecordingErrorHandler errors;
    // Text that does not parse gives one report and leaves the segment's other callback as it was.
    ZC_Set_Callback("draw segment = (");
    EXPECT_EQ(errors.size(), 1u);
    ZC_Show_One_Callback("draw 3d polyline", text);
    EXPECT_STREQ(text, "unregistered");
  }
  ZC_Close_Segment();

  ZC_UnDefine_Callback_Name("mydraw");
  EXPECT_EQ(zelvar::findCallbackName("MyDraw"), nullptr);
  ZC_Define_Callback_Name("other", &drawA);
  ZC_Reset_System();
  EXPECT_EQ(zelvar::findCallbackName("other"), nullptr);
}

}  // namespace
