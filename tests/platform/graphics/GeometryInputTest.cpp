// Bad geometry input from callers and files: every case is reported, returns the call's "nothing"
// value and leaves what is stored untouched. Run under the sanitizers.
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using zvtest::RecordingErrorHandler;

// Feeds malformed shells, normals, curves, images and keys to the ZC_ calls and checks that each
// one is reported and leaves stored geometry as it was. Both tests work from a table of cases and
// insert one sound quad shell first, whose size they read again at the end. The fixture opens a
// segment before each test, so inserts have a place to go, and closes it before the base class
// tears down. A RecordingErrorHandler gathers the reports, made anew for each bad shell in one
// test and cleared between cases in the other.
class GeometryInput : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    ZC_Open_Segment("/input");
  }
  void TearDown() override {
    ZC_Close_Segment();
    GraphicsTest::TearDown();
  }
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
// Four corners of a unit square, three floats each; the sound cases pass 4 as the count.
const float kPts[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
// A face list is a count followed by that many indices, so one quad takes five ints.
const int kQuad[] = {4, 0, 1, 2, 3};

// The point count is held apart from the points because one case claims -1 while twelve floats are
// really there.
struct BadShell {
  const char* what;
  int pointCount;
  std::vector<float> points;
  std::vector<int> faces;
};

std::vector<BadShell> badShells() {
  std::vector<float> p(kPts, kPts + 12);
  std::vector<float> nan = p, inf = p;
  // Element 4 is the y of the second point. As NaN equals nothing, this vector also never compares
  // equal to kPts.
  nan[4] = kNaN;
  inf[0] = std::numeric_limits<float>::infinity();
  // Several lists pair a sound triangle with one bad count, before or after it, so the whole list
  // has to be walked. INT_MAX would overflow when added to a position, and INT_MIN has no positive
  // counterpart in an int.
  return {
      {"index out of range", 4, p, {3, 0, 1, 4}},
      {"negative index", 4, p, {3, 0, -1, 2}},
      {"count overruns the list", 4, p, {4, 0, 1, 2}},
      {"huge count", 4, p, {INT_MAX, 0, 1, 2}},
      {"most negative count", 4, p, {3, 0, 1, 2, INT_MIN, 0}},
      {"zero count", 4, p, {0, 3, 0, 1, 2}},
      {"hole without a face", 4, p, {-3, 0, 1, 2}},
      {"NaN point", 4, nan, {3, 0, 1, 2}},
      {"infinite point", 4, inf, {3, 0, 1, 2}},
      {"negative point count", -1, p, {3, 0, 1, 7}},
  };
}

TEST_F(GeometryInput, BadShellsAreReportedAndChangeNothing) {
  ZC_KEY keep = ZC_Insert_Shell(4, kPts, 5, kQuad);
  for (const BadShell& c : badShells()) {
    RecordingErrorHandler errors;
    const float* pts = c.points.data();
    const int* faces = c.faces.data();
    int flen = static_cast<int>(c.faces.size());
    EXPECT_EQ(ZC_Insert_Shell(c.pointCount, pts, flen, faces), -1) << c.what;
    // The same arrays as an edit of a stored shell, and as input to the computations.
    if (c.points == std::vector<float>(kPts, kPts + 12)) ZC_Edit_Shell_Faces(keep, 0, 1, flen, faces);
    int npc = 0, nfl = 0;
    std::vector<float> np(64);
    std::vector<int> nf(64);
    ZC_Compute_Optimized_Shell(c.pointCount, pts, nullptr, flen, faces, "", &npc, np.data(), &nfl, nf.data(),
                               nullptr, nullptr);
    EXPECT_EQ(npc, 0) << c.what;
    EXPECT_EQ(ZC_Compute_Boolean_Shell(c.pointCount, pts, nullptr, flen, faces, 4, kPts, nullptr, 5, kQuad,
                                       "boolean type = union"),
              -1)
        << c.what;
    // Starts non-empty, so the empty string expected below must have been written by the call.
    char word[16] = "x";
    ZC_Compute_Shell_Enclosure(c.pointCount, pts, flen, faces, 4, kPts, 5, kQuad, word);
    EXPECT_STREQ(word, "") << c.what;
    EXPECT_GE(errors.count(2), 3u) << c.what;
  }
  int pc = 0, fl = 0;
  ZC_Show_Shell_Size(keep, &pc, &fl);
  EXPECT_EQ(pc, 4);
  EXPECT_EQ(fl, 5);
  // Still one shell: the rejected inserts left nothing behind in the segment.
  EXPECT_EQ(contents(".", "shells").size(), 1u);
}

// The first normal is zero and the second sound; passing zeroNormal + 3 therefore leaves the range
// as the only error.
const float zeroNormal[] = {0, 0, 0, 0, 0, 1};
const float nanPoint[] = {kNaN, 0, 0};
const int strip[] = {3, 0, 1, 9};
// Degree 2 with three control points needs 3 + 2 + 1 = 6 knots; the step from 1 down to 0.5 is the
// error.
const float knots[] = {0, 0, 1, 0.5f, 1, 1};
const unsigned char pixel[4] = {1, 2, 3, 4};

TEST_F(GeometryInput, BadArgumentsOfOtherCallsAreReported) {
  RecordingErrorHandler errors;
  ZC_KEY shell = ZC_Insert_Shell(4, kPts, 5, kQuad);
  struct Case {
    const char* what;
    // A plain function pointer takes only lambdas without captures, hence the arrays at namespace
    // scope. Calls with no result to check return true and rest on the error count.
    bool (*call)(ZC_KEY shell);
  } cases[] = {
      {"zero normal", [](ZC_KEY s) { ZC_MSet_Vertex_Normals(s, 0, 2, zeroNormal); return true; }},
      {"normals past the end", [](ZC_KEY s) { ZC_MSet_Vertex_Normals(s, 3, 2, zeroNormal + 3); return true; }},
      {"edit past the end", [](ZC_KEY s) { ZC_Edit_Shell_Points(s, 3, 2, 0, nullptr); return true; }},
      {"NaN inserted point", [](ZC_KEY s) { ZC_Edit_Shell_Points(s, 4, 0, 1, nanPoint); return true; }},
      {"optimize with a zero normal",
       [](ZC_KEY) {
         int n = 0;
         float zero[12] = {0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
         ZC_Compute_Optimized_Shell(4, kPts, zero, 5, kQuad, "", &n, nullptr, nullptr, nullptr, nullptr, nullptr);
         return n == 0;
       }},
      {"empty shell into a boolean",
       [](ZC_KEY) {
         return ZC_Compute_Boolean_Shell(0, nullptr, nullptr, 0, nullptr, 4, kPts, nullptr, 5, kQuad, "") == -1;
       }},
      {"strip out of range", [](ZC_KEY) { return ZC_Insert_Shell_By_Tristrips(4, kPts, 4, strip, 0, nullptr) == -1; }},
      {"mesh with a NaN", [](ZC_KEY) { return ZC_Insert_Mesh(1, 1, nanPoint) == -1; }},
      {"decreasing knots",
       [](ZC_KEY) { return ZC_Insert_NURBS_Curve(2, 3, kPts, nullptr, knots, 0, 1) == -1; }},
      {"image without a layout", [](ZC_KEY) { return ZC_Insert_Image(0, 0, 0, "name = x", 1, 1, pixel) == -1; }},
      {"image of negative size", [](ZC_KEY) { return ZC_Insert_Image(0, 0, 0, "rgba", -1, 4, pixel) == -1; }},
      {"sub-shell of a missing face",
       [](ZC_KEY s) {
         const int face[] = {5};
         return ZC_Compute_Subshell(s, 1, face, 0, nullptr, nullptr, nullptr, nullptr) == -1;
       }},
      {"face of a missing index", [](ZC_KEY s) { ZC_Open_Geometry(s); ZC_Open_Face(3); ZC_Close_Geometry(); return true; }},
      {"key of nothing", [](ZC_KEY) { int n = 7; ZC_Show_Shell_Face_Count(-12345, &n); return n == 0; }},
  };
  for (const Case& c : cases) {
    errors.clear();
    EXPECT_TRUE(c.call(shell)) << c.what;
    EXPECT_GE(errors.count(2), 1u) << c.what;
  }
  int pc = 0, fl = 0;
  ZC_Show_Shell_Size(shell, &pc, &fl);
  EXPECT_EQ(pc, 4);
  EXPECT_EQ(fl, 5);
  // The nines show that the read wrote something.
  float n[3] = {9, 9, 9};
  ZC_MShow_Vertex_Normals(shell, 0, 1, n);
  EXPECT_EQ(n[2], 0.f);  // nothing was set
}

}  // namespace
