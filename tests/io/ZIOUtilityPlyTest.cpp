// PLY reading in its three forms (colours, normals, layout faults, hostile counts, truncation) and
// writing (triangles within the edge limit, matrices applied once, every kind of face, what visibility
// hides and shows again, far-off models, assemblies against chains, and why a write fails).
#include "io/ZIOUtilityPly.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "io/ZIOUtilityVRML.h"
#include "support/FileBytes.h"
#include "support/GraphicsTest.h"
#include "support/IncludeChain.h"
#include "support/RecordingErrorHandler.h"
#include "support/TempDir.h"

using zvtest::Bytes;

namespace {

// The test mesh: a unit quad and a triangle on it, five vertices.
const float kPoints[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 2, 0}};
const std::vector<std::vector<int>> kFaces = {{0, 1, 2, 3}, {3, 2, 4}};

enum Form { Ascii, LittleEndian, BigEndian };

struct Mesh {
  bool vertexColors = false, faceColors = false, normals = false;
  unsigned char vertexRgb[5][3] = {};
  unsigned char faceRgb[2][3] = {};
  std::vector<std::string> extraVertexProperties;
};

Bytes plyFile(Form form, const Mesh& m = Mesh(), int faceCountDelta = 0) {
  std::string header = "ply\nformat ";
  header += form == Ascii ? "ascii 1.0\n" : form == LittleEndian ? "binary_little_endian 1.0\n" : "binary_big_endian 1.0\n";
  header += "comment test\nelement vertex 5\nproperty float x\nproperty float32 y\nproperty float z\n";
  if (m.normals) header += "property float nx\nproperty float ny\nproperty float nz\n";
  if (m.vertexColors) header += "property uchar red\nproperty uint8 green\nproperty uchar blue\n";
  for (const std::string& p : m.extraVertexProperties) header += p + "\n";
  header += "element face " + std::to_string(int(kFaces.size()) + faceCountDelta) + "\n";
  header += "property list uchar int vertex_indices\n";
  if (m.faceColors) header += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
  header += "end_header\n";
  Bytes b(header.begin(), header.end());
  auto putF = [&](float f) {
    if (form == Ascii) {
      const std::string s = std::to_string(f) + " ";
      b.insert(b.end(), s.begin(), s.end());
    } else if (form == LittleEndian) {
      zvtest::putLE(b, f);
    } else {
      zvtest::putBE(b, f);
    }
  };
  auto putI = [&](int i) {
    if (form == Ascii) {
      const std::string s = std::to_string(i) + " ";
      b.insert(b.end(), s.begin(), s.end());
    } else if (form == LittleEndian) {
      zvtest::putLE(b, i);
    } else {
      zvtest::putBE(b, i);
    }
  };
  auto putB = [&](unsigned char c) {
    if (form == Ascii) {
      const std::string s = std::to_string(int(c)) + " ";
      b.insert(b.end(), s.begin(), s.end());
    } else {
      b.push_back(c);
    }
  };
  auto eol = [&]() {
    if (form == Ascii) b.push_back('\n');
  };
  for (int v = 0; v < 5; ++v) {
    for (float f : kPoints[v]) putF(f);
    if (m.normals) {
      putF(0);
      putF(0);
      putF(1);
    }
    if (m.vertexColors)
      for (unsigned char c : m.vertexRgb[v]) putB(c);
    for (size_t e = 0; e < m.extraVertexProperties.size(); ++e) {
      if (m.extraVertexProperties[e].find("float") != std::string::npos) {
        putF(7);
      } else if (m.extraVertexProperties[e].find("int") != std::string::npos) {
        putI(7);
      } else {
        putB(7);
      }
    }
    eol();
  }
  for (size_t f = 0; f < kFaces.size(); ++f) {
    putB(static_cast<unsigned char>(kFaces[f].size()));
    for (int i : kFaces[f]) putI(i);
    if (m.faceColors)
      for (unsigned char c : m.faceRgb[f]) putB(c);
    eol();
  }
  return b;
}

class PlyFile : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    target = ZC_Create_Segment("/model");
  }
  ZFileInputResult read(const Bytes& bytes) {
    zvtest::writeFile(dir.file("in.ply"), bytes);
    return readFile();
  }
  ZFileInputResult read(const std::string& text) { return read(Bytes(text.begin(), text.end())); }
  ZFileInputResult readFile() { return ply.FileInputByKey(dir.file("in.ply").c_str(), target, nullptr); }
  std::vector<ZC_KEY> shells() {
    std::vector<ZC_KEY> out;
    for (auto& c : contents("/model", "shells")) out.push_back(c.second);
    return out;
  }
  struct Shell {
    std::vector<float> points;
    std::vector<int> faces;
  };
  static Shell shellOf(ZC_KEY key) {
    int n = 0, len = 0;
    ZC_Show_Shell_Size(key, &n, &len);
    Shell s;
    s.points.resize(size_t(n) * 3);
    s.faces.resize(size_t(len));
    ZC_Show_Shell(key, &n, s.points.data(), &len, s.faces.data());
    return s;
  }
  // Whether a vertex or face holds a colour of its own.
  static bool ownColor(ZC_KEY shell, int vertex, int face) {
    ZC_Open_Geometry(shell);
    if (vertex >= 0) ZC_Open_Vertex(vertex);
    if (face >= 0) ZC_Open_Face(face);
    const bool has = ZC_Show_Existence("color") > 0;
    if (vertex >= 0) ZC_Close_Vertex();
    if (face >= 0) ZC_Close_Face();
    ZC_Close_Geometry();
    return has;
  }
  static std::string color(ZC_KEY shell, int vertex = -1, int face = -1) {
    char text[4096] = "";
    ZC_Open_Geometry(shell);
    if (vertex >= 0) ZC_Open_Vertex(vertex);
    if (face >= 0) ZC_Open_Face(face);
    ZC_Show_Color(text);
    if (vertex >= 0) ZC_Close_Vertex();
    if (face >= 0) ZC_Close_Face();
    ZC_Close_Geometry();
    return text;
  }

  // Every information text of the last read, one per line.
  std::string information() {
    std::string out;
    while (const wchar_t* w = ply.GetInputInformation()) out += std::string(w, w + std::wcslen(w)) + "\n";
    return out;
  }

  zvtest::TempDir dir;
  ZIOUtilityPly ply;
  ZC_KEY target = -1;
};

TEST_F(PlyFile, TheThreeFormsGiveTheSameShell) {
  std::vector<Shell> got;
  for (Form form : {Ascii, LittleEndian, BigEndian}) {
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(InputOK, read(plyFile(form))) << form;
    ASSERT_EQ(1u, shells().size());
    got.push_back(shellOf(shells()[0]));
  }
  const std::vector<int> faces = {4, 0, 1, 2, 3, 3, 3, 2, 4};
  EXPECT_EQ(faces, got[0].faces);
  for (const Shell& s : got) {
    EXPECT_EQ(got[0].points, s.points);
    EXPECT_EQ(got[0].faces, s.faces);
  }
  EXPECT_FLOAT_EQ(2.f, got[0].points[13]);
}

TEST_F(PlyFile, ColoursAndNormals) {
  // One colour for every vertex: the shell's colour, no vertex colours.
  Mesh uniform;
  uniform.vertexColors = true;
  for (auto& c : uniform.vertexRgb) c[0] = 255, c[1] = 0, c[2] = 0;
  ASSERT_EQ(InputOK, read(plyFile(BigEndian, uniform)));
  ZC_KEY s = shells()[0];
  EXPECT_NE(std::string::npos, color(s).find("r=1.000000 g=0.000000 b=0.000000"));
  EXPECT_FALSE(ownColor(s, 4, -1));

  // Vertex and face colours: the vertices keep theirs, the largest group shows the shell colour.
  Mesh both;
  both.vertexColors = both.faceColors = true;
  for (auto& c : both.vertexRgb) c[0] = 0, c[1] = 255, c[2] = 0;
  both.vertexRgb[4][2] = 255;
  both.faceRgb[0][0] = 10;
  both.normals = true;
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(InputOK, read(plyFile(Ascii, both)));
  s = shells()[0];
  EXPECT_NE(std::string::npos, color(s).find("g=1.000000"));
  float rgb[6] = {};
  ZC_MShow_Vertex_Colors_By_Value(s, "faces", 3, 2, rgb);
  EXPECT_EQ(0.f, rgb[3]);
  EXPECT_EQ(1.f, rgb[5]);
  EXPECT_FALSE(ownColor(s, -1, 0));
  EXPECT_GT(ZC_Show_Existence_By_Key(s, "vertex normals"), 0);
}

// With several colour groups only the members outside the largest keep a colour of their own; the
// largest group follows the shell's colour.
TEST_F(PlyFile, TheLargestColourGroupHasNoColoursOfItsOwn) {
  Mesh byVertex;
  byVertex.vertexColors = true;
  for (auto& c : byVertex.vertexRgb) c[1] = 255;
  byVertex.vertexRgb[4][2] = 255;
  Mesh byFace;
  byFace.faceColors = true;
  byFace.faceRgb[1][0] = 255;  // two groups of one: the first met is the largest
  for (Form form : {Ascii, BigEndian}) {
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(InputOK, read(plyFile(form, byVertex)));
    std::vector<char> types(5, -1);
    ZC_MShow_Vertex_Color_Types(shells()[0], "faces", 0, 5, types.data());
    EXPECT_EQ(types, (std::vector<char>{0, 0, 0, 0, 1})) << form;

    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(InputOK, read(plyFile(form, byFace)));
    types.assign(2, -1);
    ZC_MShow_Face_Color_Types(shells()[0], 0, 2, types.data());
    EXPECT_EQ(types, (std::vector<char>{0, 1})) << form;
  }
}

TEST_F(PlyFile, LayoutCases) {
  const std::string head = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n";
  const std::string points = "0 0 0\n1 0 0\n0 1 0\n";
  // Vertices without faces (counted 0, no face element, faces behind another element): a shell of
  // points alone; faces left unread are told.
  const struct {
    std::string text, information;
  } pointSets[] = {
      {head + "element face 0\nproperty list uchar int vertex_indices\nend_header\n" + points, ""},
      {head + "end_header\n" + points, ""},
      {head + "element edge 1\nproperty int vertex1\nelement face 1\nproperty list uchar int vertex_indices\n"
              "end_header\n" + points + "1 2\n3 0 1 2\n",
       dir.file("in.ply") + ": the faces follow another element and are not read; the vertices are kept as points\n"},
  };
  for (const auto& c : pointSets) {
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(InputOK, read(c.text)) << c.text;
    ASSERT_EQ(1u, shells().size());
    const Shell s = shellOf(shells()[0]);
    EXPECT_EQ(9u, s.points.size());
    EXPECT_TRUE(s.faces.empty());
    EXPECT_EQ(c.information, information());
  }

  struct Case {
    const char* what;
    std::string text;
    ZFileInputResult result;
  } cases[] = {
      {"a face element without a count", head + "element face many\nend_header\n" + points, InputFail},
      {"another element first", "ply\nformat ascii 1.0\nelement edge 1\nproperty int a\nelement vertex 1\nproperty float x\n"
                                "element face 0\nproperty list uchar int vertex_indices\nend_header\n1\n0\n",
       InputFail},
      {"index 99 of 3", head + "element face 1\nproperty list uchar int vertex_indices\nend_header\n" + points + "3 0 1 99\n",
       InputFail},
      {"negative index", head + "element face 1\nproperty list uchar int vertex_indices\nend_header\n" + points + "3 0 -1 2\n",
       InputFail},
      {"double x", "ply\nformat ascii 1.0\nelement vertex 1\nproperty double x\nelement face 0\n"
                   "property list uchar int vertex_indices\nend_header\n1\n",
       InputFail},
      {"no vertices", "ply\nformat ascii 1.0\nelement vertex 0\nelement face 0\nend_header\n", InputFail},
      {"text for a number", head + "element face 0\nend_header\n0 zero 0\n1 0 0\n0 1 0\n", InputFail},
      {"face list counted by an int", head + "element face 1\nproperty list int int vertex_indices\nend_header\n" + points + "3 0 1 2\n",
       InputFail},
      {"uint8 and uint32 list types", head + "element face 1\nproperty list uint8 uint32 vertex_indices\nend_header\n" + points + "3 0 1 2\n",
       InputOK},
  };
  for (const Case& c : cases) {
    ZC_Flush_Contents("/model", "everything");
    EXPECT_EQ(c.result, read(c.text)) << c.what;
    EXPECT_EQ(c.result == InputOK ? 1u : 0u, shells().size()) << c.what;
    // A failure names the file and the reason.
    const std::string told = information();
    if (c.result == InputFail) {
      EXPECT_EQ(0u, told.find("Cannot read PLY file " + dir.file("in.ply") + ": ")) << c.what << ": " << told;
    }
  }

  // More properties than the layout holds.
  std::string many = "ply\nformat ascii 1.0\nelement vertex 1\n";
  for (int i = 0; i < 70; ++i) many += "property float p" + std::to_string(i) + "\n";
  many += "element face 0\nproperty list uchar int vertex_indices\nend_header\n" + std::string(140, '1');
  ZC_Flush_Contents("/model", "everything");
  EXPECT_EQ(InputFail, read(many));
}

// A scan: vertices with colours and normals and no face element, in each form. The points stay, shown
// as vertex markers with their colours and normals, and only this shell shows its vertices.
TEST_F(PlyFile, PointScansKeepTheirPointsColoursAndNormals) {
  ZC_Open_Segment_By_Key(target);
  const float tri[9] = {5, 5, 5, 6, 5, 5, 5, 6, 5};
  const int face[4] = {3, 0, 1, 2};
  const ZC_KEY other = ZC_Insert_Shell(3, tri, 4, face);
  ZC_Close_Segment();
  Mesh scan;
  scan.vertexColors = scan.normals = true;
  for (auto& c : scan.vertexRgb) c[0] = 255, c[1] = 0, c[2] = 0;
  scan.vertexRgb[4][0] = 0, scan.vertexRgb[4][2] = 255;
  for (Form form : {Ascii, LittleEndian, BigEndian}) {
    Bytes file = plyFile(form, scan);
    std::string text(file.begin(), file.end());
    // Cut the face element from the header and the faces from the data.
    const size_t at = text.find("element face");
    const size_t headerEnd = text.find("end_header\n");
    const size_t facesAt = form == Ascii ? text.rfind("4 0 1 2 3 \n") : text.size() - (1 + 4 * 4) - (1 + 4 * 3);
    text = text.substr(0, at) + text.substr(headerEnd, facesAt - headerEnd);
    ZC_Open_Segment_By_Key(target);
    for (ZC_KEY s : shells())
      if (s != other) ZC_Delete_By_Key(s);
    ZC_Close_Segment();
    ASSERT_EQ(InputOK, read(text)) << form;
    ASSERT_EQ(2u, shells().size()) << form;
    const ZC_KEY points = shells()[0] == other ? shells()[1] : shells()[0];
    const Shell s = shellOf(points);
    EXPECT_EQ(15u, s.points.size()) << form;
    EXPECT_FLOAT_EQ(2.f, s.points[13]) << form;
    EXPECT_TRUE(s.faces.empty()) << form;
    // The markers take the colours: the largest group on the shell, the others on their vertices.
    const std::string shown = color(points);
    EXPECT_NE(std::string::npos, shown.find("marker")) << shown;
    EXPECT_NE(std::string::npos, shown.find("r=1.000000 g=0.000000 b=0.000000")) << shown;
    float rgb[3] = {};
    ZC_MShow_Vertex_Colors_By_Value(points, "markers", 4, 1, rgb);
    EXPECT_EQ(0.f, rgb[0]);
    EXPECT_EQ(1.f, rgb[2]);
    EXPECT_GT(ZC_Show_Existence_By_Key(points, "vertex normals"), 0);
    // Vertices are switched on for the points alone.
    char visibility[256] = "";
    ZC_Open_Geometry(points);
    ZC_Show_Visibility(visibility);
    ZC_Close_Geometry();
    EXPECT_NE(std::string::npos, std::string(visibility).find("vertices")) << visibility;
    EXPECT_EQ(std::string::npos, std::string(visibility).find("off")) << visibility;
    ZC_Open_Segment_By_Key(target);
    EXPECT_EQ(0, ZC_Show_Existence("visibility"));
    ZC_Close_Segment();
  }
  // Scanners name a point's colour its diffuse colour.
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(InputOK, read("ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\n"
                          "property float z\nproperty uchar diffuse_red\nproperty uchar diffuse_green\n"
                          "property uchar diffuse_blue\nend_header\n0 0 0 0 0 255\n1 0 0 0 0 255\n"));
  ASSERT_EQ(1u, shells().size());
  EXPECT_NE(std::string::npos, color(shells()[0]).find("r=0.000000 g=0.000000 b=1.000000")) << color(shells()[0]);
}

TEST_F(PlyFile, ExtraVertexPropertiesAreReadAndDropped) {
  Mesh m;
  m.vertexColors = true;
  m.extraVertexProperties = {"property uchar alpha", "property float intensity", "property int32 label"};
  for (Form form : {Ascii, LittleEndian, BigEndian}) {
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(InputOK, read(plyFile(form, m))) << form;
    EXPECT_EQ((std::vector<int>{4, 0, 1, 2, 3, 3, 3, 2, 4}), shellOf(shells()[0]).faces);
  }
}

TEST_F(PlyFile, HostileCountsAndLinesAndEveryPrefix) {
  // A count far beyond the data fails before anything is sized by it, and the reason gives it as
  // written.
  Bytes b = plyFile(LittleEndian);
  const struct {
    const char *line, *counted, *why;
  } counts[] = {
      {"vertex 5", "vertex 2000000000", "2000000000 vertices counted, more than the file holds"},
      {"vertex 5", "vertex 4294967295",
       "4294967295 vertices counted, past the largest count read (2147483648)"},
      {"face 2", "face 2000000000", "2000000000 faces counted, more than the file holds"},
      {"face 2", "face 99999999999999999999",
       "1000000000000000000 or more faces counted, past the largest count read (2147483648)"},
      {"vertex 5", "vertex -5", "a vertex element without a count"},
  };
  std::string text;
  for (const auto& c : counts) {
    text = std::string(b.begin(), b.end());
    text.replace(text.find(c.line), std::strlen(c.line), c.counted);
    EXPECT_EQ(InputFail, read(text)) << c.counted;
    EXPECT_EQ(0u,
              information().find("Cannot read PLY file " + dir.file("in.ply") + ": " + c.why + " (at byte "))
        << c.counted;
  }
  // A header line of 10,000 characters is read in part.
  text = std::string(b.begin(), b.end());
  text.insert(text.find("comment"), "comment " + std::string(10000, 'c') + "\n");
  EXPECT_EQ(InputOK, read(text));
  EXPECT_EQ(1u, shells().size());

  for (Form form : {Ascii, LittleEndian, BigEndian}) {
    zvtest::truncationSweep(dir.file("in.ply"), plyFile(form), [&](size_t len) {
      ZC_Flush_Contents("/model", "everything");
      const ZFileInputResult r = readFile();
      // Binary: every cut is a short read, told with the byte where it stopped. ASCII: a cut inside
      // the last number still reads.
      const std::string told = information();
      if (form != Ascii) {
        EXPECT_EQ(InputFail, r) << len;
        EXPECT_EQ(0u, told.find("Cannot read PLY file " + dir.file("in.ply") + ": ")) << len << ": " << told;
        EXPECT_NE(std::string::npos, told.find(" (at byte ")) << len << ": " << told;
      }
      EXPECT_EQ(r == InputOK ? 1u : 0u, shells().size()) << len;
    });
  }
}

// ---- writing --------------------------------------------------------------------------------------

class PlyWrite : public PlyFile {
 protected:
  ZFileOutputResult write(ZC_KEY key) {
    ZOutputHandlerOptions options;
    return ply.FileOutputByKey(dir.file("out.ply").c_str(), key, &options);
  }
  Shell readBack() {
    const ZC_KEY back = ZC_Create_Segment("/back");
    ZC_Flush_Contents("/back", "everything");
    EXPECT_EQ(InputOK, ply.FileInputByKey(dir.file("out.ply").c_str(), back, nullptr));
    const auto found = contents("/back", "shells");
    return found.empty() ? Shell() : shellOf(found[0].second);
  }
  // The header's count of faces.
  unsigned long long writtenFaces() {
    std::ifstream in(dir.file("out.ply"), std::ios::binary);
    for (std::string line; std::getline(in, line) && line != "end_header";)
      if (line.compare(0, 13, "element face ") == 0) return std::stoull(line.substr(13));
    return 0ull;
  }
  static float edge(const Shell& s, int a, int b) {
    const float* p = &s.points[3 * size_t(a)];
    const float* q = &s.points[3 * size_t(b)];
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
  }
};

TEST_F(PlyWrite, QuadsBecomeTrianglesWithinTheEdgeLimit) {
  ZC_Open_Segment_By_Key(target);
  const float quad[12] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
  const int faces[5] = {4, 0, 1, 2, 3};
  ZC_Insert_Shell(4, quad, 5, faces);
  ZC_Close_Segment();
  ASSERT_EQ(OutputOK, write(target));
  const Bytes b = zvtest::readFile(dir.file("out.ply"));
  const std::string text(b.begin(), b.end());
  EXPECT_EQ(0u, text.find("ply\nformat binary_big_endian 1.0\ncomment created by Zelvar/Quen\n"
                          "comment bounding: (0.000000 0.000000 0.000000) to (10.000000 10.000000 0.000000)\n"));
  const Shell s = readBack();
  const float limit = std::sqrt(200.f) / 64.f * 1.0001f;
  ASSERT_FALSE(s.faces.empty());
  int triangles = 0;
  for (size_t i = 0; i < s.faces.size(); i += 4, ++triangles) {
    ASSERT_EQ(3, s.faces[i]);
    EXPECT_LE(edge(s, s.faces[i + 1], s.faces[i + 2]), limit);
    EXPECT_LE(edge(s, s.faces[i + 2], s.faces[i + 3]), limit);
    EXPECT_LE(edge(s, s.faces[i + 3], s.faces[i + 1]), limit);
  }
  // Shared midpoints are merged: a regular grid of (2^k + 1)^2 points.
  EXPECT_EQ(2 * 4096, triangles);
  EXPECT_EQ(65u * 65u * 3u, s.points.size());
}

// A labelled cube shared through a chain of 24 segments that each include the next twice (2^23 uses, each
// refined to thousands of triangles) is written within the bound of what a walk may visit, which the
// graphics system's notes and the writer's own say; 100 uses of a part side by side are written whole.
TEST_F(PlyWrite, SharedIncludesAreWrittenWithinTheWalksBoundAndAnAssemblyWhole) {
  auto faces = [this] { return writtenFaces(); };
  auto notes = [this] {
    std::string all;
    while (const char* text = ply.GetOutputInformation()) all += text;
    return all;
  };
  zvtest::RecordingErrorHandler errors;
  zvtest::BuildLabelledIncludeChain(24, target);
  ASSERT_EQ(OutputFail, write(target));  // written, but not all of it
  const unsigned long long written = faces();
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, 1ull << 23);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(0u, errors.errors()[0].messages.at(0).find("PLY export")) << errors.errors()[0].messages[0];
  EXPECT_EQ("PLY file " + dir.file("out.ply") + " holds part of the scene (" + std::to_string(written) +
                " triangles): it uses its shared parts more times over than a write may visit, and the rest is left out",
            notes());

  errors.clear();
  const ZC_KEY assembly = ZC_Create_Segment("/assembly");
  zvtest::BuildCubeAssembly(assembly, 100);
  ASSERT_EQ(OutputOK, write(assembly));
  EXPECT_EQ(1200u, faces());  // far below 1/64 of the row's length, the cubes' faces are not split
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ("", notes());
}

// The refinement of stored shells is the file's, however many triangles it makes: 100 overlapping
// cubes, each refined to tens of thousands of triangles, are written whole, with no note.
TEST_F(PlyWrite, OverlappingStoredShellsAreRefinedWhole) {
  ZC_Open_Segment_By_Key(target);
  zvtest::InsertUnitCube();
  ZC_Close_Segment();
  ASSERT_EQ(OutputOK, write(target));
  const unsigned long long one = writtenFaces();
  EXPECT_GT(one, 40000u);
  ZC_Open_Segment_By_Key(target);
  for (int i = 1; i < 100; ++i) zvtest::InsertUnitCube();
  ZC_Close_Segment();
  zvtest::RecordingErrorHandler errors;
  ASSERT_EQ(OutputOK, write(target));
  EXPECT_EQ(100 * one, writtenFaces());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(nullptr, ply.GetOutputInformation());
}

TEST_F(PlyWrite, SmallTrianglesReadBackAsWrittenAndMatricesApplyOnce) {
  ZC_Open_Segment_By_Key(target);
  ZC_Open_Segment("moved");
  ZC_Translate_Object(100, 0, 0);
  // A fine strip: no edge near the limit.
  std::vector<float> pts;
  std::vector<int> faces;
  for (int i = 0; i <= 200; ++i) pts.insert(pts.end(), {float(i), 0, 0, float(i), 1, 0});
  for (int i = 0; i < 200; ++i) faces.insert(faces.end(), {3, 2 * i, 2 * i + 2, 2 * i + 1, 3, 2 * i + 1, 2 * i + 2, 2 * i + 3});
  ZC_Insert_Shell(int(pts.size() / 3), pts.data(), int(faces.size()), faces.data());
  ZC_Close_Segment();
  ZC_Close_Segment();
  ASSERT_EQ(OutputOK, write(target));
  const Shell s = readBack();
  EXPECT_EQ(pts.size(), s.points.size());
  EXPECT_EQ(faces.size(), s.faces.size());
  float minX = 1e9f;
  for (size_t i = 0; i < s.points.size(); i += 3) minX = std::min(minX, s.points[i]);
  EXPECT_FLOAT_EQ(100.f, minX);
}

TEST_F(PlyWrite, FarOffModelEndsAndHiddenShellsAreNotWritten) {
  ZC_Open_Segment_By_Key(target);
  const float far[9] = {5e6f, 5e6f, 0, 5e6f + 1, 5e6f, 0, 5e6f, 5e6f + 1, 0};
  const int tri[4] = {3, 0, 1, 2};
  ZC_Insert_Shell(3, far, 4, tri);
  ZC_Close_Segment();
  ASSERT_EQ(OutputOK, write(target));
  EXPECT_FALSE(readBack().faces.empty());

  const ZC_KEY hiddenOnly = ZC_Create_Segment("/hidden only");
  ZC_Open_Segment_By_Key(hiddenOnly);
  ZC_Open_Segment("off");
  ZC_Set_Visibility("off");
  ZC_Insert_Shell(3, far, 4, tri);
  ZC_Close_Segment();
  ZC_Close_Segment();
  EXPECT_EQ(OutputFail, write(hiddenOnly));
  EXPECT_EQ(OutputBadFileName, ply.FileOutputByKey(static_cast<const char*>(nullptr), target, nullptr));
  EXPECT_EQ(OutputFail, ply.FileOutputByKey(dir.file("x.ply").c_str(), -1, nullptr));
}

TEST_F(PlyWrite, TheFormatOfTheLastWriteStaysForAFileWithoutFormatLine) {
  ZC_Open_Segment_By_Key(target);
  const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int tri[4] = {3, 0, 1, 2};
  ZC_Insert_Shell(3, p, 4, tri);
  ZC_Close_Segment();
  ASSERT_EQ(OutputOK, write(target));
  const Shell written = readBack();
  Bytes b = zvtest::readFile(dir.file("out.ply"));
  std::string text(b.begin(), b.end());
  text.erase(text.find("format"), std::strlen("format binary_big_endian 1.0\n"));
  ZC_Flush_Contents("/model", "everything");
  EXPECT_EQ(InputOK, read(text));
  EXPECT_EQ(written.faces, shellOf(shells()[0]).faces);
  EXPECT_EQ(written.points, shellOf(shells()[0]).points);
}

// Points of a written file inside a box.
static bool anyPointWithin(const std::vector<float>& points, const float lo[3], const float hi[3]) {
  for (size_t i = 0; i < points.size(); i += 3)
    if (points[i] >= lo[0] && points[i] <= hi[0] && points[i + 1] >= lo[1] && points[i + 1] <= hi[1] &&
        points[i + 2] >= lo[2] && points[i + 2] <= hi[2])
      return true;
  return false;
}

// Each kind of geometry the drawing fills is written, alone, as the faces of its tessellation, with
// no note; the temporary shell it was written through is gone afterwards.
TEST_F(PlyWrite, EveryKindOfFaceIsWrittenAndTheModelStaysAsItWas) {
  const float top[3] = {0, 1, 0}, bottom[3] = {0, -1, 0}, centre[3] = {0, 0, 0};
  const float square[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  const float path[9] = {0, -1, 0, 0, 0, 0, 0, 1, 0};
  const float radii[1] = {1};
  const float axis[3] = {0, 1, 0}, ortho[3] = {1, 0, 0};
  const float origin[3] = {-1, -1, 0}, ref1[3] = {-0.5f, -1, 0}, ref2[3] = {-1, -0.5f, 0};
  const float a[3] = {-1, 0, 0}, b[3] = {0, 1, 0}, c[3] = {1, 0, 0};
  const struct {
    const char* kind;
    std::function<void()> insert;
  } cases[] = {
      {"cylinder", [&] { ZC_Insert_Cylinder(top, bottom, 1, "both"); }},
      {"polycylinder", [&] { ZC_Insert_PolyCylinder(3, path, 1, radii, "both"); }},
      {"sphere", [&] { ZC_Insert_Sphere(centre, 1, axis, ortho); }},
      {"polygon", [&] { ZC_Insert_Polygon(4, square); }},
      {"mesh", [&] { ZC_Insert_Mesh(2, 2, square); }},
      {"nurbs surface", [&] { ZC_Insert_NURBS_Surface(1, 1, 2, 2, square, nullptr, nullptr, nullptr); }},
      {"grid", [&] { ZC_Insert_Grid("quadrilateral", origin, ref1, ref2, 4, 4); }},
      {"circle", [&] { ZC_Insert_Circle(a, b, c); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    ZC_Flush_Contents("/model", "everything");
    ZC_Open_Segment_By_Key(target);
    k.insert();
    ZC_Close_Segment();
    zvtest::RecordingErrorHandler errors;
    ASSERT_EQ(OutputOK, write(target));
    EXPECT_EQ(nullptr, ply.GetOutputInformation());
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(shells().empty());
    const Shell s = readBack();
    EXPECT_FALSE(s.faces.empty());
    // Every point within the geometry's box (-1..1 on each axis), and the box reached.
    EXPECT_TRUE(std::all_of(s.points.begin(), s.points.end(), [](float v) { return std::fabs(v) <= 1.01f; }));
    const float lo[3] = {-1.01f, -1.01f, -1.01f}, hi[3] = {-0.99f, 1.01f, 1.01f};
    EXPECT_TRUE(anyPointWithin(s.points, lo, hi));
  }
}

// A scene file of a box, a cylinder, a cone and a sphere in a row reads back with all four.
TEST_F(PlyWrite, ABoxCylinderConeAndSphereReadBackWhole) {
  const std::string scene =
      "#VRML V2.0 utf8\n"
      "Transform { translation -3 0 0 children Shape { geometry Box { size 1 1 1 } } }\n"
      "Transform { translation -1 0 0 children Shape { geometry Cylinder { radius 0.5 height 1 } } }\n"
      "Transform { translation 1 0 0 children Shape { geometry Cone { bottomRadius 0.5 height 1 } } }\n"
      "Transform { translation 3 0 0 children Shape { geometry Sphere { radius 0.5 } } }\n";
  zvtest::writeFile(dir.file("box_cyl.wrl"), Bytes(scene.begin(), scene.end()));
  ZIOUtilityVRML vrml;
  ASSERT_EQ(InputOK, vrml.FileInputByKey(dir.file("box_cyl.wrl").c_str(), target, nullptr));
  ASSERT_EQ(OutputOK, write(target));
  const Shell s = readBack();
  for (float x : {-3.f, -1.f, 1.f, 3.f}) {
    SCOPED_TRACE(x);
    const float lo[3] = {x - 0.51f, -0.51f, -0.51f}, hi[3] = {x + 0.51f, 0.51f, 0.51f};
    EXPECT_TRUE(anyPointWithin(s.points, lo, hi));
  }
}

// Below a segment whose visibility is off, a child that turns it back on is drawn, and written; the
// hidden segment's own shell is not.
TEST_F(PlyWrite, AChildThatTurnsVisibilityBackOnIsWritten) {
  const float hidden[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const float shown[9] = {10, 0, 0, 11, 0, 0, 10, 1, 0};
  const int tri[4] = {3, 0, 1, 2};
  ZC_Open_Segment_By_Key(target);
  ZC_Open_Segment("off");
  ZC_Set_Visibility("off");
  ZC_Insert_Shell(3, hidden, 4, tri);
  ZC_Open_Segment("on again");
  ZC_Set_Visibility("on");
  ZC_Insert_Shell(3, shown, 4, tri);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
  ASSERT_EQ(OutputOK, write(target));
  const Shell s = readBack();
  ASSERT_FALSE(s.points.empty());
  for (size_t i = 0; i < s.points.size(); i += 3) EXPECT_GE(s.points[i], 10.f);
}

// A write that fails says why, in the information text, as the readers' refusals do.
TEST_F(PlyWrite, AFailedWriteNamesItsCause) {
  const ZC_KEY lines = ZC_Create_Segment("/lines only");
  ZC_Open_Segment_By_Key(lines);
  ZC_Insert_Line(0, 0, 0, 1, 1, 1);
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(target);
  const unsigned char pixels[4] = {1, 2, 3, 4};
  const ZC_KEY image = ZC_Insert_Image(0, 0, 0, "mapped 8", 2, 2, pixels);
  ZC_Close_Segment();
  const std::string out = dir.file("out.ply"), missing = dir.file("no such folder/out.ply");
  const struct {
    const char* what;
    std::string name;
    ZC_KEY key;
    ZFileOutputResult result;
    std::string note;
  } cases[] = {
      {"no segment", out, -1, OutputFail, "Cannot write PLY file " + out + ": no segment is given (key -1)"},
      {"an image", out, image, OutputFail,
       "Cannot write PLY file " + out + ": key " + std::to_string(image) + " is an image, not a segment"},
      {"lines alone", out, lines, OutputFail,
       "Cannot write PLY file " + out + ": the segment shows no faces to write"},
      {"a folder that is not there", missing, target, OutputBadFileName,
       "Cannot write PLY file " + missing + ": No such file or directory"},
  };
  ZC_Open_Segment_By_Key(target);
  const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int tri[4] = {3, 0, 1, 2};
  ZC_Insert_Shell(3, p, 4, tri);
  ZC_Close_Segment();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zvtest::RecordingErrorHandler errors;
    EXPECT_EQ(c.result, ply.FileOutputByKey(c.name.c_str(), c.key, nullptr));
    const char* note = ply.GetOutputInformation();
    EXPECT_EQ(c.note, note ? note : "");
    EXPECT_EQ(nullptr, ply.GetOutputInformation());
  }
  EXPECT_EQ(OutputBadFileName, ply.FileOutputByKey(static_cast<const char*>(nullptr), target, nullptr));
  EXPECT_STREQ("Cannot write a PLY file: no file name is given", ply.GetOutputInformation());
}

// Uses of a part that the refinement leaves as they are cost what the walk charges for them: 250 uses
// of a 20,000-triangle part are written whole. A small chain of uses of a cube, each refined to
// tens of thousands of triangles, is still cut by what the refinement may add, with its note.
TEST_F(PlyWrite, AnAssemblyIsWrittenWholeAndARefinedChainIsCut) {
  const ZC_KEY part = ZC_Create_Segment("/include library/fine part");
  std::vector<float> pts;
  std::vector<int> faces;
  const int n = 100;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) pts.insert(pts.end(), {float(i) / n, float(j) / n, 0});
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int v = j * (n + 1) + i;
      faces.insert(faces.end(), {3, v, v + 1, v + n + 2, 3, v, v + n + 2, v + n + 1});
    }
  ZC_Open_Segment_By_Key(part);
  ZC_Insert_Shell(int(pts.size() / 3), pts.data(), int(faces.size()), faces.data());
  ZC_Close_Segment();
  const ZC_KEY assembly = ZC_Create_Segment("/assembly");
  zvtest::IncludeSideBySide(assembly, part, 250);
  zvtest::RecordingErrorHandler errors;
  ASSERT_EQ(OutputOK, write(assembly));
  EXPECT_EQ(250u * 2u * n * n, writtenFaces());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(nullptr, ply.GetOutputInformation());

  zvtest::BuildIncludeChain(13, target);
  ASSERT_EQ(OutputFail, write(target));
  const unsigned long long written = writtenFaces();
  EXPECT_GT(written, 0u);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(0u, errors.errors()[0].messages.at(0).find("PLY export's refinement"))
      << errors.errors()[0].messages[0];
  const char* note = ply.GetOutputInformation();
  EXPECT_EQ("PLY file " + dir.file("out.ply") + " holds part of the scene (" + std::to_string(written) +
                " triangles): it uses its shared parts more times over than a write may visit, and the rest "
                "is left out",
            note ? note : "");
}

}  // namespace
