// Conditions and conditional styles: a condition that does not parse is said, once; a conditions
// attribute of very many names sets, unsets and holds as a short one does.
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class Conditions : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    ZCX_Register_Window(&window, 8, 8);
    char opt[128];
    std::snprintf(opt, sizeof opt, "use window id = (default = %p)", static_cast<void*>(&window));
    ZC_QSet_Driver_Options(driver, opt);
    ZC_Open_Segment(driver);
    ZC_Set_Color("windows = white, faces = blue");  // above the styles, which win over it
    ZC_Close_Segment();
    red = ZC_Create_Segment("/style library/red");
    ZC_Open_Segment_By_Key(red);
    ZC_Set_Color("faces = red");
    ZC_Close_Segment();
  }
  void TearDown() override {
    ZCX_Register_Window(&window, 0, 0);
    GraphicsTest::TearDown();
  }
  // A square over the whole window, in a new segment below the driver.
  ZC_KEY square(const char* name) {
    const ZC_KEY s = ZC_Open_Segment((std::string(driver) + "/" + name).c_str());
    const float pts[] = {-2, -2, 0, 2, -2, 0, 2, 2, 0, -2, 2, 0};
    ZC_Insert_Polygon(4, pts);
    ZC_Close_Segment();
    return s;
  }
  // The centre pixel's colour after an update: 'r', 'b' or '?'.
  char drawn() {
    ZC_Update_One_Display(driver);
    const unsigned char* px = ZCX_Window_Pixels(&window);
    if (!px) return '?';
    const unsigned char* c = px + (4 * 8 + 4) * 4;
    return c[0] > 2 * c[2] ? 'r' : c[2] > 2 * c[0] ? 'b' : '?';
  }
  // The reports that name a condition that does not parse.
  static std::vector<std::string> notes(const zvtest::RecordingErrorHandler& errors) {
    std::vector<std::string> out;
    for (const auto& e : errors.errors())
      for (const std::string& m : e.messages)
        if (m.find("does not parse") != std::string::npos) out.push_back(m);
    return out;
  }

  unsigned char window = 0;
  const char* driver = "/driver/opengl/window0";
  ZC_KEY red = -1;
};

// Said by the object check's call or by the first draw that meets it, whichever comes first, and by
// neither again.
TEST_F(Conditions, AConditionThatDoesNotParseIsSaidOnce) {
  const ZC_KEY checked = square("checked");
  ZC_Open_Segment_By_Key(checked);
  ZC_Conditional_Style_By_Key(red, "c1 and");
  ZC_Conditional_Style_By_Key(red, "c1");  // parses: nothing to say
  ZC_Close_Segment();
  ZC_Open_Segment(driver);
  ZC_Set_Conditions("c1");
  ZC_Close_Segment();
  {
    zvtest::RecordingErrorHandler errors;
    EXPECT_EQ(1, ZCX_Note_Conditions_That_Never_Hold(ZC_Create_Segment("/driver")));
    ASSERT_EQ(1u, notes(errors).size());
    EXPECT_NE(std::string::npos, notes(errors)[0].find("\"c1 and\"")) << notes(errors)[0];
    EXPECT_EQ(1, errors.errors()[0].severity);
    EXPECT_EQ(1, ZCX_Note_Conditions_That_Never_Hold(checked));
    EXPECT_EQ('r', drawn());  // the style that parses holds
    EXPECT_EQ(1u, notes(errors).size());
  }
  ZC_Delete_By_Key(checked);

  const ZC_KEY drawnOnly = square("drawn");
  ZC_Open_Segment_By_Key(drawnOnly);
  ZC_Conditional_Style_By_Key(red, "((,\x1b[2J");
  ZC_Close_Segment();
  zvtest::RecordingErrorHandler errors;
  EXPECT_EQ('b', drawn());
  ASSERT_EQ(1u, notes(errors).size());
  ZC_Open_Segment_By_Key(drawnOnly);
  ZC_Set_Color("lines = green");  // drawn again
  ZC_Close_Segment();
  EXPECT_EQ('b', drawn());
  EXPECT_EQ(1, ZCX_Note_Conditions_That_Never_Hold(drawnOnly));
  EXPECT_EQ(1u, notes(errors).size());
}

// 100,000 names in one text, half taken out again in a second and one of those put back: a draw holds
// what the set holds.
TEST_F(Conditions, AnAttributeOfManyNamesSetsUnsetsAndHolds) {
  const int n = 100000;
  std::string names, unset;
  for (int i = 0; i < n; ++i) names += (i ? ",c" : "c") + std::to_string(i);
  for (int i = 0; i < n; i += 2) unset += (i ? ",no c" : "no c") + std::to_string(i);
  unset += ",c0";  // back, at the end
  ZC_Open_Segment(driver);
  ZC_Set_Conditions(names.c_str());
  ZC_Set_Conditions(unset.c_str());
  ZC_Close_Segment();
  const ZC_KEY s = square("many");
  ZC_Open_Segment_By_Key(s);
  const ZC_KEY odd = ZC_Conditional_Style_By_Key(red, "c99999 and c1 and c0");
  ZC_Close_Segment();
  EXPECT_EQ('r', drawn());

  ZC_Delete_By_Key(odd);
  ZC_Open_Segment_By_Key(s);
  ZC_Conditional_Style_By_Key(red, "c99998 or c4");  // both taken out
  ZC_Close_Segment();
  EXPECT_EQ('b', drawn());
}

}  // namespace
