// STL reading (form detection, batches, welding, hostile counts and words) and writing (layout,
// generated shells, visibility, references, cycles).
#include "io/ZIOUtilityStl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "support/DeepScene.h"
#include "support/FileBytes.h"
#include "support/GraphicsTest.h"
#include "support/IncludeChain.h"
#include "support/RecordingErrorHandler.h"
#include "support/TempDir.h"
#include "zelvar/zcx.h"

using zvtest::Bytes;

namespace {

struct Tri {
  float v[9];
};

// A binary file of the given triangles under a declared count.
Bytes binaryStl(const std::vector<Tri>& tris, uint32_t count) {
  Bytes b(80, 0);
  zvtest::putLE<uint32_t>(b, count);
  for (const Tri& t : tris) {
    for (int i = 0; i < 3; ++i) zvtest::putLE<float>(b, 0.f);
    for (float f : t.v) zvtest::putLE<float>(b, f);
    zvtest::putLE<uint16_t>(b, 0);
  }
  return b;
}

// n separate small triangles on a square grid, far enough apart never to weld.
std::vector<Tri> soup(int n) {
  std::vector<Tri> out;
  const int side = int(std::sqrt(double(n))) + 1;
  for (int i = 0; i < n; ++i) {
    const float x = float(i % side) * 3.f, y = float(i / side) * 3.f;
    out.push_back({{x, y, 0, x + 1, y, 0, x, y + 1, 0}});
  }
  return out;
}

std::vector<Tri> cube() {
  const float c[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                        {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  std::vector<Tri> out;
  for (auto& t : f) {
    Tri tri;
    for (int k = 0; k < 3; ++k)
      for (int a = 0; a < 3; ++a) tri.v[3 * k + a] = c[t[k]][a];
    out.push_back(tri);
  }
  return out;
}

class StlFile : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    target = ZC_Create_Segment("/model");
  }
  ZFileInputResult read(const std::string& name) { return stl.FileInputByKey(dir.file(name).c_str(), target, nullptr); }
  ZFileInputResult readBytes(const Bytes& bytes) {
    zvtest::writeFile(dir.file("in.stl"), bytes);
    return read("in.stl");
  }
  ZFileInputResult readText(const std::string& text) { return readBytes(Bytes(text.begin(), text.end())); }
  std::vector<ZC_KEY> shells() {
    std::vector<ZC_KEY> out;
    for (auto& c : contents("/model", "shells")) out.push_back(c.second);
    return out;
  }
  static int faces(ZC_KEY shell) {
    int n = 0;
    ZC_Show_Shell_Face_Count(shell, &n);
    return n;
  }
  static int points(ZC_KEY shell) {
    int n = 0, len = 0;
    ZC_Show_Shell_Size(shell, &n, &len);
    return n;
  }
  int totalFaces() {
    int n = 0;
    for (ZC_KEY s : shells()) n += faces(s);
    return n;
  }
  // Triangles the shells cover: a quad of two coplanar triangles counts as two.
  int totalTriangles() {
    int n = 0;
    for (ZC_KEY s : shells()) {
      int count = 0, length = 0;
      ZC_Show_Shell_Size(s, &count, &length);
      std::vector<float> p(size_t(count) * 3);
      std::vector<int> list(static_cast<size_t>(length));
      ZC_Show_Shell(s, &count, p.data(), &length, list.data());
      for (int i = 0; i < length; i += std::abs(list[size_t(i)]) + 1) n += std::abs(list[size_t(i)]) - 2;
    }
    return n;
  }
  // Every information text of the last read, one per line.
  std::string information() {
    std::string out;
    while (const wchar_t* w = stl.GetInputInformation()) out += std::string(w, w + std::wcslen(w)) + "\n";
    return out;
  }
  std::string failure(const std::string& why) { return "Cannot read STL file " + dir.file("in.stl") + ": " + why; }

  zvtest::TempDir dir;
  ZIOUtilityStl stl;
  ZC_KEY target = -1;
};

const char kAsciiTriangle[] =
    "facet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 1 0 0\n  vertex 0 1 0\n endloop\nendfacet\n";

TEST_F(StlFile, FormIsToldByLeadingSolidAndAFacetInTheFirstHundredBytes) {
  struct Case {
    std::string text;
    bool ascii;
  } cases[] = {
      {std::string(" \t\r\n\fsolid name\n") + kAsciiTriangle + "endsolid name\n", true},
      {std::string("SOLID name\n") + kAsciiTriangle + "endsolid\n", true},
      {std::string("Solid name\n") + kAsciiTriangle + "endsolid\n", false},
      // "facet" only after the first 100 bytes.
      {"solid " + std::string(120, 'x') + "\n" + kAsciiTriangle, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    ZC_Flush_Contents("/model", "everything");
    const ZFileInputResult r = readText(c.text);
    bool one = false;
    for (ZC_KEY s : shells()) {
      float p[9] = {};
      int n = 0, len = 0, fl[4];
      if (faces(s) != 1 || points(s) != 3) continue;
      ZC_Show_Shell(s, &n, p, &len, fl);
      const float unit[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
      one = one || std::equal(p, p + 9, unit);
    }
    if (c.ascii) {
      EXPECT_EQ(InputOK, r);
      EXPECT_TRUE(one);
    } else {
      EXPECT_FALSE(one);
    }
  }
}

TEST_F(StlFile, BinaryBatchesAndCounts) {
  // 50000 records: two batches, two shells.
  EXPECT_EQ(InputOK, readBytes(binaryStl(soup(50000), 50000)));
  ASSERT_EQ(2u, shells().size());
  EXPECT_EQ(40000, faces(shells()[0]));
  EXPECT_EQ(10000, faces(shells()[1]));
  // A count beyond the records keeps the facets that are there, without sizing anything by the
  // count, and fails as a truncated file, saying so.
  for (uint32_t count : {50000u, 0xFFFFFFFFu}) {
    ZC_Flush_Contents("/model", "everything");
    EXPECT_EQ(InputFail, readBytes(binaryStl(soup(100), count)));
    ASSERT_EQ(1u, shells().size());
    EXPECT_EQ(100, faces(shells()[0]));
    EXPECT_EQ(failure("truncated, " + std::to_string(count) + " facets expected and 100 found (at byte 5084)\n"),
              information());
  }
  // A smaller count reads only the counted records.
  ZC_Flush_Contents("/model", "everything");
  EXPECT_EQ(InputOK, readBytes(binaryStl(soup(10), 4)));
  EXPECT_EQ(4, totalFaces());
  // Count 0 reads nothing, makes no shell and fails.
  ZC_Flush_Contents("/model", "everything");
  EXPECT_EQ(InputFail, readBytes(binaryStl(soup(3), 0)));
  EXPECT_TRUE(shells().empty());
  EXPECT_EQ(failure("no facets (at byte 84)\n"), information());
}

TEST_F(StlFile, BinaryCubeIsWeldedToEightPoints) {
  EXPECT_EQ(InputOK, readBytes(binaryStl(cube(), 12)));
  ASSERT_EQ(1u, shells().size());
  EXPECT_EQ(8, points(shells()[0]));
  EXPECT_EQ(12, faces(shells()[0]));
  char options[4096] = "";
  ZC_Open_Segment_By_Key(target);
  ZC_Show_Rendering_Options(options);
  ZC_Close_Segment();
  EXPECT_NE(nullptr, std::strstr(options, "lighting interpolation"));
}

TEST_F(StlFile, NonFinitePointsDropTheirTriangles) {
  std::vector<Tri> tris = soup(4);
  tris[1].v[4] = std::numeric_limits<float>::quiet_NaN();
  tris[2].v[0] = std::numeric_limits<float>::infinity();
  EXPECT_EQ(InputOK, readBytes(binaryStl(tris, 4)));
  EXPECT_EQ(2, totalFaces());
  EXPECT_EQ(dir.file("in.stl") + ": 2 facets with non-finite coordinates dropped\n", information());
  ZC_Flush_Contents("/model", "everything");
  const std::string bad = "facet normal 0 0 0 outer loop vertex nan 0 0 vertex 1 0 0 vertex 0 1 0 endloop "
                          "endfacet\nfacet vertex 1e39 0 0 vertex 1 0 0 vertex 0 1 0 endfacet\n";
  EXPECT_EQ(InputOK, readText("solid x\n" + std::string(kAsciiTriangle) + bad + "endsolid\n"));
  EXPECT_EQ(1, totalFaces());
  EXPECT_EQ(dir.file("in.stl") + ": 2 facets without three finite vertices dropped\n", information());

  // When every facet is lost so, the file fails and says why.
  ZC_Flush_Contents("/model", "everything");
  for (Tri& t : tris) t.v[8] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(InputFail, readBytes(binaryStl(tris, 4)));
  EXPECT_TRUE(shells().empty());
  EXPECT_EQ(failure("every facet holds a non-finite coordinate (at byte 284)\n"), information());
  const std::string text = "solid x\n" + bad + "endsolid\n";
  EXPECT_EQ(InputFail, readText(text));
  EXPECT_TRUE(shells().empty());
  EXPECT_EQ(failure("none of its 2 facets has three finite vertices (at byte " + std::to_string(text.size()) + ")\n"),
            information());
}

TEST_F(StlFile, AsciiFacetsOfTwoAndFourVerticesAndLongWords) {
  // Two vertex lines: dropped. Four: the fourth replaces the first.
  const std::string text = std::string("solid t\nfacet normal 0 0 0\n") + std::string(5000, 'w') +
                           "\nouter loop vertex 9 9 9 vertex 8 8 8 endloop endfacet\n"
                           "FACET NORMAL 0 0 0 OUTER LOOP VERTEX 5 5 5 VERTEX 1 0 0 VERTEX 0 1 0 VERTEX 0 0 0 "
                           "ENDLOOP ENDFACET\nendsolid t\n";
  EXPECT_EQ(InputOK, readText(text));
  ASSERT_EQ(1u, shells().size());
  const ZC_KEY s = shells()[0];
  ASSERT_EQ(3, points(s));
  float p[9];
  int n = 0, len = 0, fl[4];
  ZC_Show_Shell(s, &n, p, &len, fl);
  bool hasFive = false;
  for (float f : p) hasFive = hasFive || f == 5.f;
  EXPECT_FALSE(hasFive);
}

// A file of several megabytes is read in pieces cut before "facet" words: facets dropped for
// two vertices, "solid"/"end" swallowing a "facet", and upper case behave as when read whole.
TEST_F(StlFile, LargeAsciiFilesReadInPiecesAsWhole) {
  std::string text = "solid big\n";
  int kept = 0;
  char line[256];
  for (int i = 0; i < 60000; ++i) {
    // Triangles apart from each other and tilted one by one: nothing welds or merges.
    const float x = float(i % 300) * 3.f, y = float(i / 300) * 3.f, z = float(i % 7) * 0.5f;
    if (i % 997 == 5) {
      std::snprintf(line, sizeof line, "facet normal 0 0 1 outer loop vertex %g %g %g vertex %g %g %g endloop endfacet\n",
                    x, y, z, x + 1, y, z);
    } else if (i % 1009 == 7) {
      // "end" takes the next word, so this "facet" resets nothing; its vertices still make a triangle.
      std::snprintf(line, sizeof line, "end facet normal 0 0 1 outer loop vertex %g %g %g vertex %g %g %g vertex %g %g %g"
                    " endloop endfacet\n", x, y, z, x + 1, y, z + 0.25f, x, y + 1, z);
      ++kept;
    } else {
      std::snprintf(line, sizeof line, "%s normal 0 0 1\n outer loop\n  vertex %g %g %g\n  vertex %g %g %g\n  vertex %g %g %g\n"
                    " endloop\nendfacet\n", i % 2 ? "FACET" : "facet", x, y, z, x + 1, y, z + 0.25f, x, y + 1, z);
      ++kept;
    }
    text += line;
  }
  text += "endsolid big\n";
  ASSERT_GT(text.size(), size_t(4) << 20);
  EXPECT_EQ(InputOK, readText(text));
  ASSERT_EQ(1u, shells().size());
  EXPECT_EQ(kept, faces(shells()[0]));
  EXPECT_EQ(3 * kept, points(shells()[0]));
}

TEST_F(StlFile, AsciiWithoutFacetsFails) {
  const std::string text = "solid empty facet\nendsolid empty\n";
  EXPECT_EQ(InputFail, readText(text));
  EXPECT_TRUE(shells().empty());
  EXPECT_EQ(failure("no facets (at byte " + std::to_string(text.size()) + ")\n"), information());
}

TEST_F(StlFile, BadFilesFailCleanlyAndSayWhy) {
  EXPECT_EQ(InputBadFileName, stl.FileInputByKey(static_cast<const char*>(nullptr), target, nullptr));
  EXPECT_EQ(InputFail, stl.FileInputByKey(dir.file("in.stl").c_str(), -1, nullptr));
  EXPECT_EQ(InputFail, read("missing.stl"));
  EXPECT_EQ("Cannot read STL file " + dir.file("missing.stl") + ": cannot be opened (No such file or directory)\n",
            information());
  EXPECT_EQ(InputFail, readBytes(Bytes()));
  EXPECT_EQ(failure("the file is empty (at byte 0)\n"), information());
  EXPECT_EQ(InputFail, readBytes(Bytes(83, 0)));
  EXPECT_EQ(failure("too short for the 84-byte header of a binary file (83 bytes) (at byte 83)\n"), information());
}

// A 400 mm plate with text engraved in pockets of 0.04 mm: every triangle has area, and none is lost
// to the weld, while the corners the pockets share are still welded.
TEST_F(StlFile, FineFeaturesKeepEveryTriangle) {
  std::vector<Tri> tris;
  auto quad = [&](const float* a, const float* b, const float* c, const float* d) {
    Tri t1, t2;
    for (int k = 0; k < 3; ++k) {
      t1.v[k] = a[k], t1.v[3 + k] = b[k], t1.v[6 + k] = c[k];
      t2.v[k] = a[k], t2.v[3 + k] = c[k], t2.v[6 + k] = d[k];
    }
    tris.push_back(t1);
    tris.push_back(t2);
  };
  // The plate: top, bottom and four sides.
  const float W = 400, H = 300, T = 10;
  const float c[8][3] = {{0, 0, 0}, {W, 0, 0}, {W, H, 0}, {0, H, 0}, {0, 0, T}, {W, 0, T}, {W, H, T}, {0, H, T}};
  const int sides[6][4] = {{4, 5, 6, 7}, {0, 3, 2, 1}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  for (auto& f : sides) quad(c[f[0]], c[f[1]], c[f[2]], c[f[3]]);
  // "ZV" in a 5x7 dot matrix, one square pocket per dot: four walls and a floor.
  const char* glyphs[7] = {"11111 10001", "00010 10001", "00100 10001", "01000 10001", "10000 01010",
                           "10000 01010", "11111 00100"};
  const float pitch = 0.1f, half = 0.02f, depth = 0.02f;
  int dots = 0;
  for (int row = 0; row < 7; ++row)
    for (int col = 0; glyphs[row][col]; ++col) {
      if (glyphs[row][col] != '1') continue;
      ++dots;
      const float x = 200 + col * pitch, y = 150 - row * pitch;
      const float t[4][3] = {{x - half, y - half, T}, {x + half, y - half, T}, {x + half, y + half, T}, {x - half, y + half, T}};
      float b[4][3];
      for (int k = 0; k < 4; ++k) b[k][0] = t[k][0], b[k][1] = t[k][1], b[k][2] = T - depth;
      quad(b[0], b[3], b[2], b[1]);
      for (int k = 0; k < 4; ++k) quad(t[k], b[k], b[(k + 1) % 4], t[(k + 1) % 4]);
    }
  const int expected = 12 + 10 * dots;
  ASSERT_LT(expected, int(ZIOUtilityStl::kBatchTriangles));
  EXPECT_EQ(InputOK, readBytes(binaryStl(tris, uint32_t(tris.size()))));
  ASSERT_EQ(1u, shells().size());
  EXPECT_EQ(expected, faces(shells()[0]));
  EXPECT_EQ(8 + 8 * dots, points(shells()[0]));

  // The same part as text (numbers that read back exactly): the same triangles, some joined into quads.
  std::string text = "solid plate\n";
  char line[512];
  for (const Tri& t : tris) {
    std::snprintf(line, sizeof line, "facet normal 0 0 0\nouter loop\nvertex %.9g %.9g %.9g\nvertex %.9g %.9g %.9g\n"
                  "vertex %.9g %.9g %.9g\nendloop\nendfacet\n", t.v[0], t.v[1], t.v[2], t.v[3], t.v[4], t.v[5],
                  t.v[6], t.v[7], t.v[8]);
    text += line;
  }
  ZC_Flush_Contents("/model", "everything");
  EXPECT_EQ(InputOK, readText(text + "endsolid plate\n"));
  EXPECT_EQ(expected, totalTriangles());
  EXPECT_EQ(8 + 8 * dots, points(shells()[0]));
}

TEST_F(StlFile, EveryPrefixReadsCleanly) {
  const Bytes binary = binaryStl(cube(), 12);
  // Every whole facet of a cut file is kept; the file fails as truncated.
  zvtest::truncationSweep(dir.file("in.stl"), binary, [&](size_t len) {
    EXPECT_EQ(InputFail, read("in.stl")) << len;
    const int whole = int((len > 84 ? len - 84 : 0) / 50);
    EXPECT_EQ(whole, totalFaces()) << len;
    if (len >= 84) {
      EXPECT_EQ(failure("truncated, 12 facets expected and " + std::to_string(whole) + " found (at byte " +
                        std::to_string(84 + 50 * whole) + ")\n"),
                information())
          << len;
    }
    ZC_Flush_Contents("/model", "everything");
  });
  // The same for text: a file that ends inside a facet keeps the whole ones before it and fails as
  // truncated; one that ends between facets reads.
  std::string text = "solid c\n";
  char line[256];
  for (const Tri& t : cube()) {
    std::snprintf(line, sizeof line, "facet normal 0 0 1\n outer loop\n  vertex %g %g %g\n  vertex %g %g %g\n"
                  "  vertex %g %g %g\n endloop\nendfacet\n", t.v[0], t.v[1], t.v[2], t.v[3], t.v[4], t.v[5], t.v[6],
                  t.v[7], t.v[8]);
    text += line;
  }
  text += "endsolid c\n";
  const size_t firstFacet = text.find("facet");
  zvtest::truncationSweep(dir.file("in.stl"), Bytes(text.begin(), text.end()), [&](size_t len) {
    const ZFileInputResult result = read("in.stl");
    const std::string head = text.substr(0, len);
    if (len >= firstFacet + 5) {
      int whole = 0;
      for (size_t at = head.find("endfacet"); at != std::string::npos; at = head.find("endfacet", at + 1)) ++whole;
      const size_t lastEnd = head.rfind("endfacet");
      const size_t lastStart = head.rfind("\nfacet");
      const bool inside = lastStart != std::string::npos && (lastEnd == std::string::npos || lastStart > lastEnd) &&
                          (head.size() == lastStart + 6 || head[lastStart + 6] == ' ');
      EXPECT_EQ(whole, totalTriangles()) << len;
      if (inside) {
        EXPECT_EQ(InputFail, result) << len;
        EXPECT_EQ(failure("truncated inside a facet, " + std::to_string(whole) + " whole facet" +
                          (whole == 1 ? "" : "s") + " found (at byte " + std::to_string(len) + ")\n"),
                  information())
            << len;
      } else {
        EXPECT_EQ(whole > 0 ? InputOK : InputFail, result) << len;
      }
    } else {
      EXPECT_EQ(InputFail, result) << len;
    }
    ZC_Flush_Contents("/model", "everything");
  });
  // A facet left open by a whole file is no cut: "endsolid" closes it.
  EXPECT_EQ(InputFail, readText("solid s\nfacet normal 0 0 1 outer loop vertex 0 0 0 vertex 1 0 0 endloop\n"
                                "endsolid s\n"));
  EXPECT_EQ(std::string::npos, information().find("truncated"));
}

// ---- writing --------------------------------------------------------------------------------------

class StlWrite : public StlFile {
 protected:
  ZFileOutputResult write(ZC_KEY key, bool ascii, const std::string& name = "out.stl") {
    ZOutputHandlerOptions options;
    options.SetAscii(ascii);
    return stl.FileOutputByKey(dir.file(name).c_str(), key, &options);
  }
  // Triangles of a written binary file.
  std::vector<Tri> written(const std::string& name = "out.stl") {
    const Bytes b = zvtest::readFile(dir.file(name));
    std::vector<Tri> out;
    if (b.size() < 84) return out;
    uint32_t count;
    std::memcpy(&count, &b[80], 4);
    for (uint32_t i = 0; i < count && 84 + 50 * (i + 1) <= b.size(); ++i) {
      Tri t;
      std::memcpy(t.v, &b[84 + 50 * i + 12], 36);
      out.push_back(t);
    }
    return out;
  }
  static int generatedTriangles(ZC_KEY geometry) {
    ZC_Open_Segment("/scratch");
    const ZC_KEY shell = ZC_Generate_Shell_From_Geometry(geometry, "");
    ZC_Close_Segment();
    int p = 0, strips = 0, fi = 0;
    ZC_Show_Shell_By_Tristrips_Size(shell, &p, &strips, &fi);
    std::vector<float> pts(size_t(p) * 3);
    std::vector<int> s(static_cast<size_t>(strips)), f(static_cast<size_t>(fi + 1));
    ZC_Show_Shell_By_Tristrips(shell, &p, pts.data(), &strips, s.data(), &fi, f.data());
    int triangles = 0;
    for (int i = 0; i < strips; i += s[size_t(i)] + 1) triangles += s[size_t(i)] - 2;
    ZC_Delete_By_Key(ZC_Create_Segment("/scratch"));
    return triangles;
  }
  void insertTriangle(float dx = 0) {
    const float p[9] = {dx, 0, 0, dx + 1, 0, 0, dx, 1, 0};
    const int f[4] = {3, 0, 1, 2};
    ZC_Insert_Shell(3, p, 4, f);
  }
};

TEST_F(StlWrite, BinaryLayoutHeaderAndCount) {
  ZC_Open_Segment_By_Key(target);
  insertTriangle();
  insertTriangle(5);
  ZC_Close_Segment();
  ASSERT_EQ(OutputOK, write(target, false));
  const Bytes b = zvtest::readFile(dir.file("out.stl"));
  ASSERT_EQ(84u + 50u * 2u, b.size());
  const unsigned char pi[] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9};
  EXPECT_EQ(0, std::memcmp(b.data(), pi, sizeof pi));
  EXPECT_EQ(9, b[79]);  // the 80th digit
  uint32_t count;
  std::memcpy(&count, &b[80], 4);
  EXPECT_EQ(2u, count);
  // Read back: the same two triangles.
  ZC_KEY back = ZC_Create_Segment("/back");
  EXPECT_EQ(InputOK, stl.FileInputByKey(dir.file("out.stl").c_str(), back, nullptr));
  int n = 0;
  for (auto& c : contents("/back", "shells")) n += faces(c.second);
  EXPECT_EQ(2, n);
}

TEST_F(StlWrite, AsciiLayout) {
  ZC_Open_Segment_By_Key(target);
  insertTriangle();
  ZC_Close_Segment();
  ASSERT_EQ(OutputOK, write(target, true));
  const Bytes b = zvtest::readFile(dir.file("out.stl"));
  const std::string text(b.begin(), b.end());
  EXPECT_EQ(0u, text.find("solid dararozuve\nfacet normal 0.000000 0.000000 0.000000\n  outer loop\n"
                          "    vertex "));
  EXPECT_NE(std::string::npos, text.find("  endloop\nendfacet\nendsolid dararozuve\n"));
}

TEST_F(StlWrite, GeneratedShellsHiddenSegmentsReferencesAndCycles) {
  const float centre[3] = {0, 0, 0}, axis[3] = {0, 1, 0}, ortho[3] = {1, 0, 0};
  const float e1[3] = {0, 0, 0}, e2[3] = {0, 0, 2};
  const float o[3] = {0, 0, 0}, r1[3] = {1, 0, 0}, r2[3] = {0, 1, 0};
  ZC_Open_Segment_By_Key(target);
  const ZC_KEY sphere = ZC_Insert_Sphere(centre, 1, axis, ortho);
  ZC_Open_Segment("cyl");
  const ZC_KEY cylinder = ZC_Insert_Cylinder(e1, e2, 0.5f, "both");
  ZC_Close_Segment();
  ZC_Open_Segment("grid");
  const ZC_KEY grid = ZC_Insert_Grid("quadrilateral", o, r1, r2, 3, 2);
  ZC_Close_Segment();
  ZC_Open_Segment("hidden");
  ZC_Set_Visibility("faces = off");
  insertTriangle();
  ZC_Close_Segment();
  ZC_Close_Segment();
  const int expected = generatedTriangles(sphere) + generatedTriangles(cylinder) + generatedTriangles(grid);
  ASSERT_GT(expected, 0);
  ASSERT_EQ(OutputOK, write(target, false));
  EXPECT_EQ(size_t(expected), written().size());

  // A reference with a matrix writes its target's triangles moved; a cyclic include ends.
  const ZC_KEY part = ZC_Create_Segment("/library/part");
  ZC_Open_Segment_By_Key(part);
  insertTriangle();
  ZC_Close_Segment();
  const ZC_KEY holder = ZC_Create_Segment("/holder");
  ZC_Open_Segment_By_Key(holder);
  const ZC_KEY ref = ZC_Reference_Geometry_By_Key(part);
  ZC_Open_Geometry(ref);
  ZC_Translate_Object(10, 0, 0);
  ZC_Close_Geometry();
  ZC_Open_Segment("loop");
  ZC_Include_Segment_By_Key(holder);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ASSERT_EQ(OutputOK, write(holder, false));
  const std::vector<Tri> tris = written();
  ASSERT_EQ(1u, tris.size());
  EXPECT_FLOAT_EQ(10.f, tris[0].v[0]);
  EXPECT_FLOAT_EQ(11.f, tris[0].v[3]);
}

TEST_F(StlWrite, TranslatedSegmentIsWrittenTranslated) {
  ZC_Open_Segment_By_Key(target);
  ZC_Open_Segment("moved");
  ZC_Translate_Object(0, 0, 7);
  insertTriangle();
  ZC_Close_Segment();
  ZC_Close_Segment();
  ASSERT_EQ(OutputOK, write(target, false));
  const std::vector<Tri> tris = written();
  ASSERT_EQ(1u, tris.size());
  EXPECT_FLOAT_EQ(7.f, tris[0].v[2]);
}

// A labelled cube shared through a chain of 24 segments that each include the next twice (2^23 uses from a few
// hundred bytes of scene) is written within the bound of what a walk may visit, and both the graphics
// system's note and the writer's own say so: the write is not a success. 100 uses of a part side by
// side are written whole.
TEST_F(StlWrite, SharedIncludesAreWrittenWithinTheWalksBoundAndAnAssemblyWhole) {
  zvtest::RecordingErrorHandler errors;
  zvtest::BuildLabelledIncludeChain(24, target);
  ASSERT_EQ(OutputFail, write(target, false));
  std::ifstream in(dir.file("out.stl"), std::ios::binary | std::ios::ate);
  const uint64_t size = uint64_t(in.tellg());
  unsigned char head[84] = {};
  in.seekg(0);
  in.read(reinterpret_cast<char*>(head), sizeof head);
  uint32_t count;
  std::memcpy(&count, &head[80], 4);
  EXPECT_GT(count, 0u);
  EXPECT_EQ(0u, count % 12);  // whole cubes
  // Within the bound: a cube costs at least its shell (9 units) and the segment it is met in (4).
  EXPECT_LT(count, 12u * ((1u << 25) / 13));
  EXPECT_EQ(84u + 50u * count, size);
  ASSERT_EQ(1u, errors.size());
  ASSERT_EQ(1u, errors.errors()[0].messages.size());
  EXPECT_EQ(0u, errors.errors()[0].messages[0].find("STL export: the scene below")) << errors.errors()[0].messages[0];
  std::string notes;
  while (const char* text = stl.GetOutputInformation()) notes += text;
  EXPECT_EQ("STL file " + dir.file("out.stl") + " holds part of the scene (" + std::to_string(count) +
                " triangles): it uses its shared parts more times over than a write may visit, and the rest is left out",
            notes);

  errors.clear();
  const ZC_KEY assembly = ZC_Create_Segment("/assembly");
  zvtest::BuildCubeAssembly(assembly, 100);
  ASSERT_EQ(OutputOK, write(assembly, false));
  const std::vector<Tri> tris = written();
  EXPECT_EQ(1200u, tris.size());
  EXPECT_FLOAT_EQ(199.f, std::max_element(tris.begin(), tris.end(), [](const Tri& a, const Tri& b) {
                           return a.v[0] < b.v[0];
                         })->v[0]);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(nullptr, stl.GetOutputInformation());
}

// Nothing shared, one cube a level: within the one depth limit every cube is written (a chain of
// 1,000 held 128 cubes, with no note); past it the cubes down to the limit, with its note and the
// writer's, and the write is not a success.
TEST_F(StlWrite, DeepScenesAreWrittenWholeWithinTheDepthLimitAndToItPastIt) {
  const long limit = ZCX_Walk_Depth_Limit();
  const struct {
    const char* root;
    int levels;
    long cubes;  // below /model, which includes D0
  } cases[] = {{"/include library/a", 1000, 1000}, {"/include library/b", 10000, limit}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    ZC_Delete_By_Key(target);
    target = ZC_Create_Segment("/model");
    ZC_Open_Segment_By_Key(target);
    ZC_Include_Segment_By_Key(zvtest::DeepIncludeChain(c.levels, c.root));
    ZC_Close_Segment();
    zvtest::RecordingErrorHandler errors;
    ASSERT_EQ(c.cubes == c.levels ? OutputOK : OutputFail, write(target, false));
    const std::vector<Tri> tris = written();
    ASSERT_EQ(size_t(12 * c.cubes), tris.size());
    std::string notes;
    while (const char* text = stl.GetOutputInformation()) notes += text;
    float right = 0;
    for (const Tri& t : tris) right = std::max({right, t.v[0], t.v[3], t.v[6]});
    EXPECT_EQ(float(c.cubes), right);
    if (c.cubes == c.levels) {
      EXPECT_TRUE(errors.empty());
    } else {
      ASSERT_EQ(1u, errors.size());
      EXPECT_EQ("STL export: the scene below \"/model\" is nested more than " + std::to_string(limit) +
                    " levels deep: what lies deeper is left out",
                errors.errors()[0].messages.at(0));
      EXPECT_EQ("STL file " + dir.file("out.stl") + " holds part of the scene (" + std::to_string(12 * c.cubes) +
                    " triangles): it is nested more than " + std::to_string(limit) +
                    " levels deep, and what lies deeper is left out",
                notes);
    }
  }
}

// An assembly past the floor of the walk's bound, 32 uses of a part whose one triangle lies among
// 1.5 M points (the file of 32 triangles stays small), is written whole, as its stored copies would
// be, with no note.
TEST_F(StlWrite, AnAssemblyPastTheFloorOfTheBoundIsWrittenWhole) {
  const int points = 3 << 19;
  std::vector<float> pts(3u * points, 0.0f);
  pts[3] = 1;
  pts[7] = 1;
  const int face[] = {3, 0, 1, 2};
  const long part = ZC_Create_Segment("/include library/many points");
  ZC_Open_Segment_By_Key(part);
  ZC_Insert_Shell(points, pts.data(), 4, face);
  ZC_Close_Segment();
  zvtest::IncludeSideBySide(target, part, 32);
  zvtest::RecordingErrorHandler errors;
  ASSERT_EQ(OutputOK, write(target, false));
  const std::vector<Tri> tris = written();
  EXPECT_EQ(32u, tris.size());
  float right = 0;
  for (const Tri& t : tris)
    for (int k = 0; k < 3; ++k) right = std::max(right, t.v[3 * k]);
  EXPECT_FLOAT_EQ(63.f, right);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(nullptr, stl.GetOutputInformation());
}

TEST_F(StlWrite, BadArgumentsAndAFailedWriteKeepTheOldFile) {
  ZOutputHandlerOptions options;
  EXPECT_EQ(OutputBadFileName, stl.FileOutputByKey(static_cast<const char*>(nullptr), target, &options));
  EXPECT_EQ(OutputFail, stl.FileOutputByKey(dir.file("a.stl").c_str(), -1, &options));
  EXPECT_EQ(OutputBadOptions, stl.FileOutputByKey(dir.file("a.stl").c_str(), target, nullptr));
  EXPECT_EQ(OutputFail, stl.FileOutputByKey(dir.file("none/a.stl").c_str(), target, &options));
  // Nothing but the one written file is left in the directory.
  zvtest::writeFile(dir.file("out.stl"), std::string("old"));
  ZC_Open_Segment_By_Key(target);
  insertTriangle();
  ZC_Close_Segment();
  ASSERT_EQ(OutputOK, write(target, false));
  EXPECT_EQ(134u, zvtest::readFile(dir.file("out.stl")).size());
}

}  // namespace
