// Point clouds: the BSP tree on its own (splits, straddling, copies of one point), the line scanner
// against the C library's scan of the same format, and the reader's passes, messages, levels,
// batches and temporary files.
#include "io/ZIOUtilityPointCloud.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "io/detail/VBSP.h"
#include "io/detail/ZIOPointLine.h"
#include "support/FileBytes.h"
#include "support/GraphicsTest.h"
#include "support/TempDir.h"

namespace {

// The box holds the low corner x, y, z and then the high corner x, y, z, the same order as a
// node's bounds. Insert gets only a pointer to the item, so these six numbers are all there is to
// place it by.
struct Item {
  float box[6];
};

typedef zv_io::VBSP<Item> Tree;
typedef zv_io::DefaultBSPNodeItemContainer<Item> Container;

// A point is a box whose low and high corners coincide, so it can straddle a split only by lying
// exactly on it.
Item at(float x, float y, float z) { return Item{{x, y, z, x, y, z}}; }

// The lambda captures nothing, so the vector travels through Walk's user pointer and is cast back
// inside. The callback returns 1 at each container; the tests that add the sizes up to the full
// item count rely on the walk going on after that.
std::vector<int> containerSizes(Tree& tree) {
  std::vector<int> sizes;
  tree.Walk([](Container* c, void* user) {
    static_cast<std::vector<int>*>(user)->push_back(c->Count());
    return 1;
  }, &sizes);
  return sizes;
}

const float kUnitBox[6] = {0, 0, 0, 1, 1, 1};

TEST(VBSP, CapacityPlusOnePointsSplitTheRootOnceAlongX) {
  // The capacity is 4, so the fifth Insert forces the split. The cut at x = 0.5 leaves 0.1 and 0.2
  // below and 0.7, 0.8 and 0.9 above, hence 2 and 3.
  Tree tree(kUnitBox, -1, 4, true, 0.5f, 0.5f, 0, 0);
  std::vector<Item> items = {at(0.1f, 0.5f, 0.5f), at(0.2f, 0.5f, 0.5f), at(0.7f, 0.5f, 0.5f), at(0.8f, 0.5f, 0.5f),
                             at(0.9f, 0.5f, 0.5f)};
  // Insert takes addresses, so the vector is filled completely first; growing it later would move
  // the items.
  for (Item& i : items) tree.Insert(&i);
  const Tree::Node* root = tree.Root();
  // Once split, the root gives up its own container but keeps the count of its whole subtree: 2 +
  // 3 = 5.
  EXPECT_EQ(nullptr, root->leaf);
  ASSERT_NE(nullptr, root->below);
  ASSERT_NE(nullptr, root->above);
  EXPECT_EQ(2, root->below->leafCount);
  EXPECT_EQ(3, root->above->leafCount);
  EXPECT_EQ(Tree::Y, root->below->axis);
  EXPECT_EQ(5, root->count);
  // Index 3 is the high x, which the split has cut from 1 to 0.5 for the lower child.
  EXPECT_EQ(0.5f, root->below->bounds[3]);
}

TEST(VBSP, PointOnTheSplitGoesToTheMiddleChildWhichSplitsAlongY) {
  Tree tree(kUnitBox, -1, 1, true, 0.5f, 0.5f, 0, 0);
  // With a capacity of 1 the second Insert splits the root at x = 0.5. The first point goes below;
  // the second has x exactly 0.5, belongs to neither side and is alone in the middle child.
  // Another cut along x could not separate points there, so that child's axis is Y.
  Item a = at(0.2f, 0.2f, 0.2f), b = at(0.5f, 0.3f, 0.3f);
  tree.Insert(&a);
  tree.Insert(&b);
  ASSERT_NE(nullptr, tree.Root()->middle);
  EXPECT_EQ(Tree::Y, tree.Root()->middle->axis);
  EXPECT_EQ(1, tree.Root()->middle->leafCount);
}

TEST(VBSP, CopiesOfOnePointEndInOneOverflowContainer) {
  // A million copies: the splits close in on the point until every axis straddles; the rest of the
  // copies then share one overflow container, with no deep recursion on the way.
  const int copies = 1000000;
  std::vector<Item> items(size_t(copies), at(0.3f, 0.3f, 0.3f));
  Tree tree(kUnitBox, -1, 100, true, 0.5f, 0.5f, 0, 0);
  for (Item& i : items) tree.Insert(&i);
  const std::vector<int> sizes = containerSizes(tree);
  long total = 0;
  int large = 0;
  for (int s : sizes) {
    total += s;
    if (s > 100) ++large;
  }
  EXPECT_EQ(copies, total);
  // Only the overflow container may exceed the capacity of 100. A second large one would mean that
  // copies of the same point had taken different paths.
  EXPECT_EQ(1, large);
  EXPECT_LE(tree.GreatestDepth(), Tree::kMaxDepth);
  EXPECT_EQ(copies, tree.Root()->count);
}

TEST(VBSP, NonFiniteAndOutsideBoxesAreKept) {
  Tree tree(kUnitBox, -1, 2, true, 0.5f, 0.5f, 0, 0);
  // Two points lie outside the unit box, one sits on the first cut, and one has a NaN, which
  // compares false with any cut. A sum of 5 shows that none of them is lost on the way down.
  std::vector<Item> items = {at(5, 5, 5), at(-5, 0, 0), at(0.5f, 0.5f, 0.5f), at(NAN, 0, 0), at(0.1f, 0.1f, 0.1f)};
  for (Item& i : items) tree.Insert(&i);
  long total = 0;
  for (int s : containerSizes(tree)) total += s;
  EXPECT_EQ(5, total);
}

TEST(PointLineScanner, MatchesTheCLibraryScanOfTheSameFormat) {
  // Each %*c swallows one character of any kind, which is why commas, semicolons and tabs all
  // separate. In "1 2 3 4 5.5 6 7" the first %d takes 5, the %*c eats the dot, and the integers
  // become 5, 5, 6 with a result of 7. Lines that are empty or blank give EOF, but "abc" gives 0,
  // and the scanner has to keep that difference.
  const char* lines[] = {
      "1 2 3", "1,2,3", "1, 2, 3", "  1.5e2\t-2 +3 0.25", "1 2 3 4 5 6 7", "1 2 3 4 5 6 7 8", "1 2 3 128 64 32",
      "", "   ", "abc", "1 abc", "1 2 3 x", "1;2;3;4;5;6;7", "1 2", "1  2  3", "-0 .5 5. 1e-3 0 0 0", "1 2 3 4 300 -1 0",
      "1.5,2.5,3.5,0.5,1,2,3", "1e40 2 3", "1 2 3 4 5.5 6 7", "nan 1 2", "1\t\t2\t3", "1 2 3 ", "7",
  };
  for (const char* line : lines) {
    // Both sets start at zero and are compared in full, so a value the C scan leaves unset must
    // also be left alone by the scanner.
    float f[4] = {0, 0, 0, 0}, g[4] = {0, 0, 0, 0};
    int d[3] = {0, 0, 0}, e[3] = {0, 0, 0};
    const int expected = std::sscanf(line, "%f%*c%f%*c%f%*c%f%*c%d%*c%d%*c%d", &f[0], &f[1], &f[2], &f[3], &d[0], &d[1], &d[2]);
    const int got = zv_io::ScanPointLine(line, line + std::strlen(line), g, e);
    EXPECT_EQ(expected, got) << '"' << line << '"';
    for (int i = 0; i < 4; ++i) {
      // NaN is unequal even to itself, so for such a value only the returned count is compared.
      if (!std::isnan(f[i])) {
        EXPECT_EQ(f[i], g[i]) << '"' << line << "\" value " << i;
      }
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d[i], e[i]) << '"' << line << "\" integer " << i;
  }
}

// ---- the reader -----------------------------------------------------------------------------------

class Messages : public ZIONoticeCallback {
 public:
  void Notice(const char* text) override { texts.push_back(text); }
  // Narrowing character by character is enough for ASCII text. Both overloads fill one list, so a
  // test need not know which one the reader called.
  void Notice(const wchar_t* text) override {
    std::string s;
    for (const wchar_t* p = text; *p; ++p) s += char(*p);
    texts.push_back(s);
  }
  // The part must lie within a single notice; text spread over two notices is not found.
  bool has(const std::string& part) const {
    for (const std::string& t : texts)
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> texts;
};

class PointCloudFile : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    target = ZC_Create_Segment("/cloud");
    const char* old = std::getenv("TMPDIR");
    // The value is copied before setenv, which may invalidate the pointer getenv returned. The
    // separate flag tells an unset variable from an empty one, so TearDown can restore either.
    oldTmp = old ? old : "";
    hadTmp = old != nullptr;
    setenv("TMPDIR", tmp.path().c_str(), 1);
    reader.SetInputProgressNoticeCallback(&messages);
  }
  void TearDown() override {
    // Checked here so that every test of the fixture, including those expecting a failed read,
    // also proves that the reader removed its temporary files.
    EXPECT_TRUE(tmpEmpty()) << "temporary files left";
    if (hadTmp)
      setenv("TMPDIR", oldTmp.c_str(), 1);
    else
      unsetenv("TMPDIR");
    // The batch size is static and would outlive the test that lowers it, so it is put back for
    // the tests that follow.
    ZIOUtilityPointCloud::SetBatchSize(5000000);
    GraphicsTest::TearDown();
  }
  // A directory listing includes "." and "..", which do not count as files left behind.
  bool tmpEmpty() {
    DIR* d = opendir(tmp.path().c_str());
    int n = 0;
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
    closedir(d);
    return n == 0;
  }
  // Clearing the messages first means that has() answers for this read alone. The options are
  // passed by pointer, so a caller can look afterwards at what the reader wrote into them.
  ZFileInputResult read(const std::string& name, const std::string& text, ZPointCloudOptions* pco = nullptr) {
    zvtest::writeFile(dir.file(name), text);
    ZInputHandlerOptions options;
    options.m_pPointCloudOptions = pco;
    messages.texts.clear();
    return reader.FileInputByKey(dir.file(name).c_str(), target, &options);
  }
  // Every point shell below the target: (segment path, points).
  std::vector<std::pair<std::string, int>> shells() {
    std::vector<std::pair<std::string, int>> out;
    for (auto& c : contents("/cloud/...", "shells")) {
      int n = 0, len = 0;
      ZC_Show_Shell_Size(c.second, &n, &len);
      ZC_KEY owner = -1;
      ZC_Show_Owner_By_Key(c.second, &owner);
      out.emplace_back(pathOf(owner), n);
    }
    return out;
  }
  int totalPoints() {
    int n = 0;
    for (auto& s : shells()) n += s.second;
    return n;
  }
  // Only direct children of the target are counted, and the segment for coloured points is left
  // out because it is not an intensity level.
  std::vector<ZC_KEY> levelSegments() {
    std::vector<ZC_KEY> out;
    for (auto& c : contents("/cloud", "subsegments"))
      if (pathOf(c.second).find("color point cloud") == std::string::npos) out.push_back(c.second);
    return out;
  }
  // The points form a grid 97 wide, so no two share both x and y. At the default scale, i = 100
  // gives x = 0.03, y = 0.01, z = 0.009 and intensity 100. The format must take three
  // floating-point values and may then take one int; with only three conversions the extra
  // argument is ignored.
  static std::string lines(int n, const char* format, float scale = 0.001f) {
    std::string text;
    char line[128];
    for (int i = 0; i < n; ++i) {
      std::snprintf(line, sizeof line, format, (i % 97) * scale * 10, (i / 97) * scale * 10, (i % 13) * scale, i % 256);
      text += line;
    }
    return text;
  }

  // Input files go into the first directory and TMPDIR points at the second, so tmpEmpty() sees no
  // input file.
  zvtest::TempDir dir, tmp;
  std::string oldTmp;
  bool hadTmp = false;
  ZIOUtilityPointCloud reader;
  Messages messages;
  ZC_KEY target = -1;
};

TEST_F(PointCloudFile, XyzLinesGiveOneBlackLevel) {
  ZPointCloudOptions options;
  options.m_MaxShellSize = 100;
  options.m_MinShellSize = 10;
  ASSERT_EQ(InputOK, read("a.xyz", lines(1000, "%g %g %g\n"), &options));
  EXPECT_EQ(1000, totalPoints());
  const std::vector<ZC_KEY> levels = levelSegments();
  ASSERT_EQ(1u, levels.size());
  char color[4096] = "";
  ZC_Open_Segment_By_Key(levels[0]);
  ZC_Show_Color(color);
  ZC_Close_Segment();
  EXPECT_NE(std::string::npos, std::string(color).find("face=r=0 g = 0 b = 0")) << color;
  for (auto& s : shells()) EXPECT_LE(s.second, 100);
  // No view is set in the options, which earns a warning but does not stop the load.
  EXPECT_TRUE(messages.has("WARNING! ZBaseView pointer is NULL."));
  EXPECT_TRUE(messages.has("Using default ZPointCloudOptions values.") == false);
  EXPECT_TRUE(messages.has("Finished file load."));
}

TEST_F(PointCloudFile, BlankMiddleLineFailsWithItsNumber) {
  EXPECT_EQ(InputFail, read("a.xyz", "1 2 3\n4 5 6\n\n7 8 9\n"));
  // Lines are numbered from 1. The two good lines before the blank one leave no shells either, as
  // the last check shows.
  EXPECT_TRUE(messages.has("ERROR! Failed to parse line # 3"));
  EXPECT_TRUE(messages.has("Aborting import (invalid or missing file)."));
  EXPECT_TRUE(shells().empty());
}

TEST_F(PointCloudFile, PtsCountMismatchWarnsAndLoadsAndUpperCaseExtensionIsPts) {
  // The first line announces 10 points and only 2 follow; the count is a hint, not a limit or a
  // requirement.
  EXPECT_EQ(InputOK, read("A.PTS", "10\n1 2 3 5\n4 5 6 7\n"));
  EXPECT_TRUE(messages.has("WARNING! Number of points reported by file doesn't match number found in the file."));
  EXPECT_EQ(2, totalPoints());
  EXPECT_EQ(InputOK, read("b.pts", "2\n1 2 3 5\n4 5 6 7\n"));
  EXPECT_FALSE(messages.has("WARNING! Number of points"));
  // The content would parse as .xyz, so the failure comes from the extension alone.
  EXPECT_EQ(InputFail, read("c.txt", "1 2 3\n"));
}

TEST_F(PointCloudFile, PtxMissingPointsAreDroppedAndTheMatrixApplied) {
  const std::string header = "2\n2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n10 0 0 1\n";
  // The two rows "0 0 0 0.5" are the missing points. The row "0 0 0 0" is a real point at the
  // origin, so it stays along with "1 1 1 0.25", which makes 2.
  EXPECT_EQ(InputOK, read("a.ptx", header + "0 0 0 0.5\n0 0 0 0\n1 1 1 0.25\n0 0 0 0.5\n"));
  EXPECT_EQ(2, totalPoints());
  float p[6];
  int n = 0, len = 0;
  ZC_Show_Shell(contents("/cloud/...", "shells")[0].second, &n, p, &len, nullptr);
  // The origin point moves to x = 10 through the last row of the matrix, the only place in the
  // header that holds a 10. The array has room for just two points, all that this file can yield.
  EXPECT_FLOAT_EQ(10.f, p[0]);
}

TEST_F(PointCloudFile, ColourAndIntensityGroups) {
  // Three colour points, two intensities over 4 levels; the range is taken over every point, a
  // coloured one's red included.
  ZPointCloudOptions options;
  options.m_IntensityLevels = 4;
  options.m_MaxShellSize = 10;
  options.m_MinShellSize = 1;
  EXPECT_EQ(InputOK, read("a.xyz", "0 0 0 255 0 0\n1 0 0 0 255 0\n0 1 0 0 0 255\n0 0 1 0\n1 1 1 100\n", &options));
  // The reader writes the range it found back into the caller's options. The high end of 255 comes
  // from the red of the first point, which stands in the same fourth field as an intensity; the
  // plain intensities reach only 100.
  EXPECT_EQ(0, options.m_IntensityLow);
  EXPECT_EQ(255, options.m_IntensityHigh);
  EXPECT_EQ(5, totalPoints());
  // Intensity 100 lies in the second quarter of 0 to 255 and intensity 0 in the first, so with 4
  // levels they get two segments.
  EXPECT_EQ(2u, levelSegments().size());
  int colored = 0;
  for (auto& s : shells())
    if (s.first.find("color point cloud") != std::string::npos) colored += s.second;
  EXPECT_EQ(3, colored);
}

TEST_F(PointCloudFile, SameIntensityEverywhereIsLevelZero) {
  // Lowest and highest intensity are both 7, so the range has no width to divide into levels, and
  // the points must still land in one segment.
  EXPECT_EQ(InputOK, read("a.xyz", "0 0 0 7\n1 0 0 7\n0 1 0 7\n"));
  ASSERT_EQ(1u, levelSegments().size());
  ZPointCloudOptions raw;
  raw.m_IntensityLevels = 0;
  // The target is emptied so that the 3 points counted below come from the second read alone.
  ZC_Flush_Contents("/cloud", "everything");
  EXPECT_EQ(InputOK, read("a.xyz", "0 0 0 7\n1 0 0 7\n0 1 0 7\n", &raw));
  EXPECT_EQ(3, totalPoints());
}

TEST_F(PointCloudFile, EqualShellSizesFailAfterParsing) {
  ZPointCloudOptions options;
  options.m_MaxShellSize = 2000;
  options.m_MinShellSize = 2000;
  EXPECT_EQ(InputFail, read("a.xyz", "1 2 3\n", &options));
  // The sizes are compared only once parsing has begun, so this notice appears even though the
  // options alone decide the failure.
  EXPECT_TRUE(messages.has("Parsing text file..."));
  EXPECT_TRUE(messages.has("ERROR! Max shell size must be strictly greater than minimum shell size."));
}

TEST_F(PointCloudFile, BatchesShareTheirLevelSegment) {
  // 2500 points in batches of 1000 make three batches, the last of 500. All of them must add to
  // the same level segment and not open one each.
  ZIOUtilityPointCloud::SetBatchSize(1000);
  ZPointCloudOptions options;
  options.m_MaxShellSize = 300;
  options.m_MinShellSize = 20;
  ASSERT_EQ(InputOK, read("a.xyz", lines(2500, "%g %g %g\n"), &options));
  EXPECT_EQ(2500, totalPoints());
  EXPECT_EQ(1u, levelSegments().size());
}

TEST_F(PointCloudFile, CopiesOfOnePointAllLoad) {
  std::string text;
  // No split can separate these points, so the load depends on the tree accepting a container
  // above its capacity.
  for (int i = 0; i < 25000; ++i) text += "1.5 2.5 3.5\n";
  ASSERT_EQ(InputOK, read("a.xyz", text));
  EXPECT_EQ(25000, totalPoints());
}

TEST_F(PointCloudFile, LongLinesNonFiniteValuesAndEveryPrefix) {
  // A line of 5000 bytes is scanned from its first 1024; NaN and infinite positions are no points.
  const std::string text = "1 2 3 " + std::string(5000, '9') + "\nnan 1 1\ninf 1 1\n4 5 6\n";
  EXPECT_EQ(InputOK, read("a.xyz", text));
  EXPECT_EQ(2, totalPoints());
  // The lines carry 7, 4, 3, 6 and 4 values, so the cuts fall inside coloured, intensity and bare
  // points alike. A cut after "5" and its newline leaves no points and gives InputBadFileName,
  // while a cut further on can still load, so any of the three results is accepted.
  const std::string good = "5\n1 2 3 4 5 6 7\n1 2 3 4\n1 2 3\n2 3 4 100 50 25\n7 8 9 1\n";
  zvtest::truncationSweep(dir.file("t.pts"), zvtest::Bytes(good.begin(), good.end()), [&](size_t) {
    ZC_Flush_Contents("/cloud", "everything");
    ZInputHandlerOptions options;
    const ZFileInputResult r = reader.FileInputByKey(dir.file("t.pts").c_str(), target, &options);
    EXPECT_TRUE(r == InputOK || r == InputFail || r == InputBadFileName);
    EXPECT_TRUE(tmpEmpty());
  });
}

// Each failure names the file, the reason and the line of the file where the reader stopped, in the
// information text.
TEST_F(PointCloudFile, FailuresAreToldWithTheirPlace) {
  ZPointCloudOptions equal;
  equal.m_MaxShellSize = equal.m_MinShellSize = 2000;
  // InputBadFileName is expected where the file opens but yields no point; the other failures give
  // InputFail. The line number counts every line of the file, the count line of a .pts included.
  const struct {
    const char* name;
    const char* text;  // null: no file
    ZPointCloudOptions* options;
    ZFileInputResult result;
    const char* why;
  } cases[] = {
      {"a.xyz", "1 2 3\n4 5 6\n\n7 8 9\n", nullptr, InputFail, "a line without a value (at line 3)"},
      {"a.pts", "3\n1 2 3\n \n", nullptr, InputFail, "a line without a value (at line 3)"},
      {"c.txt", "1 2 3\n", nullptr, InputFail, "the name does not end in .pts, .ptx or .xyz"},
      {"missing.xyz", nullptr, nullptr, InputFail, "cannot be opened (No such file or directory)"},
      {"e.xyz", "", nullptr, InputBadFileName, "the file is empty (at line 0)"},
      {"h.pts", "5\n", nullptr, InputBadFileName, "no points (at line 1)"},
      {"t.xyz", "some words\nmore words\n", nullptr, InputBadFileName, "no points (at line 2)"},
      {"o.xyz", "1 2 3\n", &equal, InputFail, "the options' maximum shell size is not greater than the minimum"},
  };
  for (const auto& c : cases) {
    ZInputHandlerOptions options;
    options.m_pPointCloudOptions = c.options;
    if (c.text) zvtest::writeFile(dir.file(c.name), std::string(c.text));
    EXPECT_EQ(c.result, reader.FileInputByKey(dir.file(c.name).c_str(), target, &options)) << c.name;
    // The texts are drained until null, so each case starts with none left over. Exactly one may
    // come per failed read.
    std::vector<std::string> told;
    while (const wchar_t* w = reader.GetInputInformation()) told.emplace_back(w, w + std::wcslen(w));
    ASSERT_EQ(1u, told.size()) << c.name;
    EXPECT_EQ("Cannot read point-cloud file " + dir.file(c.name) + ": " + c.why, told[0]);
    EXPECT_TRUE(shells().empty()) << c.name;
    EXPECT_TRUE(tmpEmpty()) << c.name;
  }
}

TEST_F(PointCloudFile, BadArguments) {
  // A null name gives InputBadFileName, whereas a name that cannot be opened gives InputFail. The
  // options pointer may be null.
  EXPECT_EQ(InputBadFileName, reader.FileInputByKey(static_cast<const char*>(nullptr), target, nullptr));
  EXPECT_EQ(InputFail, reader.FileInputByKey(dir.file("a.xyz").c_str(), -1, nullptr));
  EXPECT_EQ(InputFail, reader.FileInputByKey(dir.file("missing.xyz").c_str(), target, nullptr));
}

}  // namespace

namespace {

TEST_F(PointCloudFile, TemporaryFilesThatCannotBeMadeFailTheRead) {
  // This must follow SetUp, which points TMPDIR at a real directory. The input file can still be
  // written, because only the subdirectory is absent, and TearDown restores the variable.
  setenv("TMPDIR", dir.file("no such directory").c_str(), 1);
  EXPECT_EQ(InputFail, read("a.xyz", "1 2 3\n"));
  EXPECT_TRUE(messages.has("ERROR! Couldn't create a temporary file."));
  EXPECT_TRUE(shells().empty());
}

}  // namespace
