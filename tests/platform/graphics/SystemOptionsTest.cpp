/*
 * Exercises the system options as text: a definition merges into the current settings, a show call
 * reads back the whole text or one value, and a reset restores the defaults. Other cases follow
 * what the options and the reset do to the segment tree, the ?Picture alias and the key numbering.
 * The splitting of strings into fields by index is tested here too.
 */
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zvtest::GraphicsTest;
using zvtest::RecordingErrorHandler;

using SystemOptions = GraphicsTest;

// The show call is given no buffer size, so the buffer must be big enough for the longest text.
std::string whole() {
  char buf[4096];
  ZC_Show_System_Options(buf);
  return buf;
}
std::string one(const char* name) {
  char buf[4096];
  ZC_Show_One_System_Option(name, buf);
  return buf;
}

TEST_F(SystemOptions, MergeShowAndReadBack) {
  EXPECT_EQ(one("bounding volumes"), "on");
  ZC_Define_System_Options("no bounding volumes");
  EXPECT_NE(whole().find("no bounding volumes"), std::string::npos);
  EXPECT_EQ(one("bounding volumes"), "off");
  // A nested list reads back without its outer parentheses and spaces, while the inner ones around
  // 104/419 stay.
  ZC_Define_System_Options("bounding volumes = on, warnings = (on, disable = (104/419))");
  EXPECT_EQ(one("bounding volumes"), "on");
  EXPECT_EQ(one("warnings"), "on,disable=(104/419)");
  ZC_Define_System_Options("warnings = off");
  EXPECT_EQ(one("warnings"), "off");
  ZC_Define_System_Options("event checker = 0x7ffd1234, no update control");
  EXPECT_EQ(one("event checker"), "0x7ffd1234");
  EXPECT_EQ(one("update control"), "off");
  // The whole text sets again to the same options.
  const std::string text = whole();
  // Resetting first means that only the saved text can bring the settings back.
  ZC_Reset_System();
  ZC_Define_System_Options(text.c_str());
  EXPECT_EQ(whole(), text);
}

TEST_F(SystemOptions, BadTextsAndUnknownNamesChangeNothing) {
  const std::string before = whole();
  RecordingErrorHandler errors;
  // An unclosed list, an unknown name after a valid one, and a missing name. The second shows that
  // a text is applied whole or not at all: its valid first part must not take effect either.
  for (const char* bad : {"warnings = (on", "no bounding volumes, frobnicate = 3", "= on"}) {
    ZC_Define_System_Options(bad);
    EXPECT_EQ(whole(), before) << bad;
  }
  ASSERT_EQ(errors.size(), 3u);
  for (const auto& e : errors.errors()) {
    EXPECT_GT(e.category, 0);
    EXPECT_EQ(e.severity, 2);
  }
}

TEST_F(SystemOptions, DefaultDriverMovesThePicture) {
  ZC_Define_System_Options("default driver = null");
  char expansion[4096];
  ZC_Show_Pathname_Expansion("?Picture", expansion);
  EXPECT_STREQ(expansion, "/driver/null/window0");
  EXPECT_EQ(ZC_QShow_Existence("?Picture", "self"), 1);
  EXPECT_EQ(ZC_QShow_Existence("/driver/image/window0", "self"), 0);
}

TEST(ParseString, FieldsByIndexFromEitherEnd) {
  struct Case {
    const char* text;
    const char* delimiters;
    int index;
    bool found;
    const char* field;
  };
  // The path starts with a delimiter, so it splits into four fields: "", driver, image and
  // window0. Indices 0 to 3 and -4 to -1 are therefore in range, and 4 and -5 are not.
  const Case cases[] = {
      {"/driver/image/window0", "/", -2, true, "image"},
      {"/driver/image/window0", "/", -1, true, "window0"},
      {"/driver/image/window0", "/", 0, true, ""},
      {"/driver/image/window0", "/", 1, true, "driver"},
      {"/driver/image/window0", "/", 4, false, ""},
      {"/driver/image/window0", "/", -5, false, ""},
      {"model.stl", ".", -1, true, "stl"},
      {"noextension", ".", -1, true, "noextension"},
      {"a,b;c", ",;", 2, true, "c"},
      {"", "/", 0, true, ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so a lookup that finds nothing must itself clear the field.
    char field[256] = "x";
    EXPECT_EQ(ZC_Parse_String(c.text, c.delimiters, c.index, field) != 0, c.found)
        << c.text << " " << c.index;
    EXPECT_STREQ(field, c.field) << c.text << " " << c.index;
  }
}

TEST_F(SystemOptions, ResetStartsAfresh) {
  ZC_Create_Segment("/scratch");
  ZC_Define_Alias("?mine", "/scratch");
  ZC_Delete_Segment("?Picture");
  ZC_Define_System_Options("info = off");
  // Left open on purpose: the reset has to close it as well as delete it.
  ZC_Open_Segment("/scratch");
  ZC_Reset_System();
  int open = -1;
  ZC_Show_Open_Segment_Count(&open);
  EXPECT_EQ(open, 0);
  EXPECT_EQ(ZC_QShow_Existence("/scratch", "self"), 0);
  EXPECT_EQ(ZC_QShow_Existence("?Picture", "self"), 1);
  EXPECT_EQ(one("info"), "on");
  RecordingErrorHandler errors;
  // The alias went with the reset, so a path through it fails with one error.
  EXPECT_EQ(ZC_Create_Segment("?mine/x"), -1);
  EXPECT_EQ(errors.size(), 1u);
  // Keys count from -2 again: the start-up tree takes the first ones.
  EXPECT_EQ(ZC_Create_Segment("/"), -2);
}

}  // namespace
