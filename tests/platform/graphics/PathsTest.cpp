/*
 * Checks how a path string is resolved to a segment: through aliases, relative steps, quotes,
 * differing case, anonymous names and malformed input. Creating a segment at a path that already
 * exists returns the existing key, so the tests use creation as a lookup and compare the keys two
 * spellings give. Relative paths depend on the segment open at that moment, so opens and closes
 * must stay paired or later lookups start from the wrong place.
 */
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zvtest::GraphicsTest;
using zvtest::RecordingErrorHandler;

using Paths = GraphicsTest;

// The call is not told the buffer's size, so 4096 bytes must hold the expansion and its
// terminator. The buffer starts zeroed, so a call that writes nothing gives an empty string.
std::string expansion(const char* path) {
  char buf[4096] = "";
  ZC_Show_Pathname_Expansion(path, buf);
  return buf;
}

TEST_F(Paths, IncludeLibraryAliasReachesTheLowerCaseRoot) {
  ZC_KEY model = ZC_Open_Segment("?Include Library/model_1");
  ZC_Close_Segment();
  EXPECT_EQ(pathOf(model), "/include library/model_1");
  EXPECT_EQ(typeOf(model), "segment");
  // Every spelling of the root finds the same segment and does not rename it.
  EXPECT_EQ(ZC_Create_Segment("/Include Library/MODEL_1"), model);
  EXPECT_EQ(ZC_Create_Segment("?include library/model_1"), model);
  EXPECT_EQ(pathOf(model), "/include library/model_1");
}

TEST_F(Paths, NamesCompareWithoutRegardToCaseAndShowAsFirstGiven) {
  ZC_KEY k = ZC_Create_Segment("/xyplane");
  // "self" counts the segment the path names: 1 when it exists, 0 when it does not.
  EXPECT_EQ(ZC_QShow_Existence("/XYPLANE", "self"), 1);
  EXPECT_EQ(ZC_Create_Segment("/XYPLANE"), k);
  ZC_KEY mixed = ZC_Create_Segment("/SelectionConditionIncluder");
  EXPECT_EQ(ZC_Create_Segment("/selectionconditionincluder"), mixed);
  EXPECT_EQ(pathOf(mixed), "/SelectionConditionIncluder");
}

TEST_F(Paths, RelativePathsStartAtTheOpenSegmentOrTheRoot) {
  ZC_KEY rel = ZC_Create_Segment("driver/opengl/window0+0/scene");  // nothing open: from "/"
  EXPECT_EQ(pathOf(rel), "/driver/opengl/window0+0/scene");
  ZC_KEY a = ZC_Open_Segment("/a");
  EXPECT_EQ(ZC_Create_Segment("."), a);
  // The ".." takes back "c", so the key returned is that of /a/b.
  ZC_KEY b = ZC_Create_Segment("b/c/..");
  EXPECT_EQ(pathOf(b), "/a/b");
  EXPECT_EQ(ZC_Create_Segment("../a/b"), b);
  EXPECT_EQ(expansion("b/../x"), "/a/x");  // lexical when the segment does not exist
  // Expanding "b/../x" worked on the text alone and made no segment.
  EXPECT_EQ(ZC_QShow_Existence("x", "self"), 0);
  ZC_Close_Segment();
  // The arguments may be evaluated in either order; "/" is absolute, so the open segment does not
  // affect it.
  EXPECT_EQ(ZC_Open_Segment("."), ZC_Create_Segment("/"));
  ZC_Close_Segment();
}

TEST_F(Paths, QuotedComponentsMayHoldSlashesAndRoundTripThroughShowSegment) {
  // The quotes keep the slashes of the file name from splitting it: the path has three components,
  // the last being C:/out/a.ps.
  ZC_KEY file = ZC_Create_Segment("?driver/postscript/'C:/out/a.ps'");
  std::string shown = pathOf(file);
  EXPECT_EQ(shown, "/driver/postscript/'C:/out/a.ps'");
  EXPECT_EQ(ZC_Create_Segment(shown.c_str()), file);
  EXPECT_EQ(ZC_Create_Segment("/driver/postscript/`C:/out/a.ps`"), file);
}

TEST_F(Paths, AnyNameShownInAPathFindsItsSegmentAgain) {
  // Unquoted, several of these would be read as an alias, a key, a step up or a pattern. A name
  // holding one kind of quote is enclosed in another.
  for (const char* component : {"'a b'", "' lead and trail '", "'?x'", "'@12'", "'..'", "'*'", "\"it's\"",
                                "'a/b'", "`x'y\"z`", "'.'", "plain name", "UPPER+1"}) {
    ZC_KEY made = ZC_Create_Segment((std::string("/t/") + component).c_str());
    ASSERT_NE(made, -1) << component;
    std::string shown = pathOf(made);
    EXPECT_EQ(ZC_Create_Segment(shown.c_str()), made) << component << " shown as " << shown;
  }
}

TEST_F(Paths, AnonymousSegmentsShowAsHexKeysUsableInPaths) {
  ZC_KEY parent = ZC_Open_Segment("/p");
  ZC_KEY a1 = ZC_Open_Segment("");
  ZC_Close_Segment();
  // /p is still open, so this is a second child of it: an empty name makes a new segment, not a
  // lookup.
  ZC_KEY a2 = ZC_Create_Segment("");
  ZC_Close_Segment();
  EXPECT_NE(a1, a2);
  std::string path = pathOf(a1);
  char hex[16];
  snprintf(hex, sizeof hex, "@%08x", static_cast<unsigned>(a1));
  EXPECT_EQ(path, std::string("/p/") + hex);
  EXPECT_EQ(ZC_Create_Segment(path.c_str()), a1);
  // A global renumbering renames it, so that the name survives a reload.
  ZC_Renumber_Key(a2, 3, "global");
  // The old key still reaches the segment after the renumbering, while its name now follows the
  // new number: 3 shows as @00000003.
  EXPECT_EQ(pathOf(a2), "/p/@00000003");
  EXPECT_EQ(ZC_Create_Segment("/p/@00000003"), 3);
  // Made again under that name when absent.
  ZC_Delete_By_Key(3);
  // The number in the name decides the key, so the segment comes back as 3 with global status, not
  // under a fresh key.
  ZC_KEY again = ZC_Create_Segment("/p/@00000003");
  EXPECT_EQ(again, 3);
  EXPECT_EQ(statusOf(3), "global");
  (void)parent;
}

// A path of one plain name is looked up without the full parse: it must name what the longer
// absolute form names, and what is no plain name must still be read as a path.
TEST_F(Paths, OneNamePathsFindWhatTheirAbsoluteFormFinds) {
  ZC_Open_Segment("/p");
  const ZC_KEY anonymous = ZC_Create_Segment("");
  char hex[16];
  snprintf(hex, sizeof hex, "@%08x", static_cast<unsigned>(anonymous));
  const std::string anonymousPath = std::string("/p/") + hex;
  // The table points into hex and anonymousPath, which must outlive it. Blanks around a name are
  // dropped ("  Node  " is /p/NODE), and "@zz", not being a hex key, is an ordinary name.
  const struct {
    const char* shortForm;
    const char* absolute;
  } cases[] = {{"node", "/p/node"},       {"  Node  ", "/p/NODE"},   {"a b", "/p/A B"},
               {"@zz", "/p/@zz"},         {"x.", "/p/x."},           {"..", "/"},
               {".", "/p"},               {"'q r'", "/p/q r"},       {"x/y", "/p/x/y"},
               {"caf\xc3\xa9", "/p/caf\xc3\xa9"}, {"\tn\t", "/p/n"},  {hex, anonymousPath.c_str()}};
  for (const auto& c : cases) {
    const ZC_KEY made = ZC_Create_Segment(c.shortForm);
    ASSERT_NE(made, -1) << c.shortForm;
    EXPECT_EQ(ZC_Create_Segment(c.absolute), made) << c.shortForm;
  }
  EXPECT_EQ(ZC_Create_Segment(hex), anonymous);
  for (const char* bad : {"*", "a\x01", "'q", "?nosuch"}) {
    // A new recorder for each path, so the count of one belongs to this path alone.
    RecordingErrorHandler errors;
    EXPECT_EQ(ZC_Create_Segment(bad), -1) << bad;
    EXPECT_EQ(errors.size(), 1u) << bad;
  }
  RecordingErrorHandler errors;
  ZC_Delete_Segment("absent");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.errors()[0].messages.at(0), "no segment \"absent\" in \"/p\"");
  ZC_Close_Segment();
}

TEST_F(Paths, StartUpTreeAndPictureAlias) {
  for (const char* p : {"/include library", "/style library", "/driver/image/window0", "/driver/null",
                        "/driver/postscript", "/driver/hpgl2", "/driver/cgm3", "/driver/pdf"})
    EXPECT_EQ(ZC_QShow_Existence(p, "self"), 1) << p;
  std::string picture = expansion("?Picture");
  EXPECT_EQ(picture, "/driver/image/window0");
  char type[64];
  // Negative positions count from the end: in /driver/image/window0, -1 is window0 and -2 is
  // image.
  ASSERT_TRUE(ZC_Parse_String(picture.c_str(), "/", -2, type));
  EXPECT_STREQ(type, "image");
  // Deletes the segment the alias stands for, so it must come before the alias is undefined.
  ZC_Delete_Segment("?Picture");
  ZC_UnDefine_Alias("?Picture");
  EXPECT_EQ(ZC_QShow_Existence("/driver/image/window0", "self"), 0);
  EXPECT_EQ(ZC_QShow_Existence("?Picture", "self"), 0);

  ZC_Define_Alias("?View", "/driver/image/view+1");
  ZC_KEY view = ZC_Open_Segment("?VIEW/scene");
  ZC_Close_Segment();
  EXPECT_EQ(pathOf(view), "/driver/image/view+1/scene");
}

TEST_F(Paths, MalformedPathsAreReportedAndLeaveTheTreeAlone) {
  // With /a/b in place, a lenient reading of "/a//b" or "/a/.../b" would find a real segment
  // instead of failing.
  ZC_Create_Segment("/a/b");
  const auto before = allSegments();
  for (const char* bad : {"/a//b", "/a/'b", "?nosuch/x", "/..", "/a/.../b", "/a/'b'c", "/a/\x01"}) {
    RecordingErrorHandler errors;
    EXPECT_EQ(ZC_Open_Segment(bad), -1) << bad;
    EXPECT_EQ(ZC_Create_Segment(bad), -1) << bad;
    // One report from the open and one from the create. It must stop the test on failure, as the
    // first report is read next.
    ASSERT_EQ(errors.size(), 2u) << bad;
    EXPECT_EQ(errors.errors()[0].category, 1) << bad;
    EXPECT_EQ(errors.errors()[0].severity, 2) << bad;
  }
  // Starts at -1 so that the 0 expected below has to come from the call. A failed open must leave
  // nothing open, since no close follows it.
  int open = -1;
  ZC_Show_Open_Segment_Count(&open);
  EXPECT_EQ(open, 0);
  EXPECT_EQ(allSegments(), before);
}

}  // namespace
