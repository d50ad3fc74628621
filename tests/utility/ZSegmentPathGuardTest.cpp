// Names and paths from documents are held to the segments a document may change.
#include <gtest/gtest.h>

#include "utility/ZSegmentPathGuard.h"
#include "zelvar/zc.h"

namespace {

// Blanks around a component do not hide what it is: " /abs" and " ?Picture" fail like "/abs" and
// "?Picture", and "a/ .. /b" fails like "a/../b". Plain outer blanks, as in " wheel ", are
// accepted.
TEST(ZSegmentPathGuard, RelativeNames) {
  const struct {
    const char* name;
    bool safe;
  } cases[] = {
      {"wheel", true},      {"MorphData a b/c", true}, {"", false},      {nullptr, false},  {"/abs", false},
      {"\\x", false},       {"?Picture", false},       {"a/../b", false}, {"a//b", false},   {".", false},
      {"...", false},       {"*", false},              {"a/\"b\"", false}, {"a'b", false},   {"a\tb", false},
      {"a/", false},        {" ..", false},            {"a/ .. /b", false}, {" /abs", false}, {" ?Picture", false},
      {"a/....", false},    {" wheel ", true},
  };
  for (const auto& c : cases) EXPECT_EQ(ZSegmentPathGuard::IsSafeRelativeName(c.name), c.safe) << (c.name ? c.name : "null");
}

// Case does not matter in the comparison: the root is created as Model_0 and is matched by model_0
// under either spelling of the library.
TEST(ZSegmentPathGuard, PathsBelowARoot) {
  ZC_Reset_System();
  const long root = ZC_Create_Segment("/include library/Model_0");
  // The sibling's name starts with the root's name, so a plain text prefix test would wrongly
  // place model_01/a below model_0.
  ZC_Create_Segment("/include library/model_01");
  const struct {
    const char* path;
    // The expected answers with the last argument false and true. They differ only for the root's
    // own path, which counts as below but not as strictly below.
    bool below, strictly;
  } cases[] = {
      {"/include library/model_0", true, false},
      {"/INCLUDE LIBRARY/model_0/a/b", true, true},
      {"/include library/model_01/a", false, false},
      {"/include library/model_0/a/../../x", false, false},
      {"/include library/model_0/*", false, false},
      {"/include library", false, false},
      {"/driver/image/window0", false, false},
      {"?Include Library/model_0/a", false, false},
      {"include library/model_0/a", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZSegmentPathGuard::IsBelow(c.path, root, false), c.below) << c.path;
    EXPECT_EQ(ZSegmentPathGuard::IsBelow(c.path, root, true), c.strictly) << c.path;
  }
  // The invalid key comes first, so the search has to pass over it and still reach the real root.
  const long roots[2] = {-1, root};
  EXPECT_TRUE(ZSegmentPathGuard::IsBelowAny("/include library/model_0/a", roots, 2, true));
  EXPECT_FALSE(ZSegmentPathGuard::IsBelow("/include library/model_0/a", -1, false));
  ZC_Reset_System();
}

// The quote character is one the name does not contain: single quotes first, then double, then
// backquotes. a'b"c holds the first two and gets backquotes; with a backquote added nothing is
// left and quoting fails.
TEST(ZSegmentPathGuard, QuotesANameAsOneItem) {
  const struct {
    const char* name;
    bool ok;
    const char* quoted;
  } cases[] = {
      {"plot.ps", true, "'plot.ps'"},     {"it's", true, "\"it's\""},        {"a'b\"c", true, "`a'b\"c`"},
      {"a'b\"c`", false, ""},             {"tab\there", false, ""},          {"", true, "''"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(ZSegmentPathGuard::QuoteName(c.name, out), c.ok) << c.name;
    // For a refused name the table's empty string is only a filler, so the output is not compared.
    if (c.ok) {
      EXPECT_EQ(out, c.quoted) << c.name;
    }
  }
}

}  // namespace
