// OBJ reading: face forms and bad corners, groups and materials, the MTL attributes and textures,
// hostile names and lines, numbers whatever the host's locale.
#include "io/ZIOUtilityObj.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ZDB.h"
#include "io/ZIOManager.h"
#include "io/detail/ZIOMagick.h"
#include "support/FileBytes.h"
#include "support/GraphicsTest.h"
#include "support/ScenePicture.h"
#include "support/TempDir.h"

namespace {

struct Shell {
  std::vector<float> points;
  std::vector<int> faces;
  int parameterWidth = 0;
  bool normals = false;
};

// Stands in for an image reader: records what it was asked and makes a small image.
class FakeImageReader : public ZInputHandler {
 public:
  const char* GetInputName() override { return "FakeImageReader"; }
  const char* GetInputTypesString() override { return "fimg"; }
  ZInputHandlerStyle GetInputStyle() override { return ZInputHandlerStyleImage; }
  void RegisterInputHandlerTypes() override { ZDB::GetZIOManager()->RegisterInputHandler("fimg", this); }
  using ZInputHandler::FileInputToImageKey;
  ZFileInputResult FileInputToImageKey(const char* name, long* imageKey, long key,
                                       ZInputHandlerOptions* options) override {
    paths.push_back(name);
    names.push_back(options && options->m_pImageName ? options->m_pImageName : "");
    ZC_Open_Segment_By_Key(key);
    const unsigned char pixels[3] = {255, 0, 0};
    std::string format = "RGB, name = " + names.back();
    *imageKey = ZC_Insert_Image(0, 0, 0, format.c_str(), 1, 1, pixels);
    ZC_Close_Segment();
    return InputOK;
  }
  std::vector<std::string> paths, names;
};

class ObjFile : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    model = ZC_Create_Segment("/model");
  }
  ZFileInputResult read(const std::string& obj, const std::string& mtl = "") {
    if (!mtl.empty()) zvtest::writeFile(dir.file("m.mtl"), mtl);
    zvtest::writeFile(dir.file("in.obj"), obj);
    return reader.FileInputByKey(dir.file("in.obj").c_str(), model, nullptr);
  }
  // Shells of one material's child, in order.
  std::vector<Shell> shells(const std::string& material = "default") {
    std::vector<Shell> out;
    const std::string path = "/model/" + ZIOUtilityObj::MaterialSegmentName(material);
    for (auto& c : contents(path.c_str(), "shells")) {
      Shell s;
      int n = 0, len = 0;
      ZC_Show_Shell_Size(c.second, &n, &len);
      s.points.resize(size_t(n) * 3);
      s.faces.resize(size_t(len));
      ZC_Show_Shell(c.second, &n, s.points.data(), &len, s.faces.data());
      std::vector<float> p(size_t(n) * 3);
      ZC_MShow_Vertex_Parameters(c.second, 0, n, &s.parameterWidth, p.data());
      ZC_Open_Geometry(c.second);
      ZC_Open_Vertex(0);
      s.normals = ZC_Show_Existence("normal") > 0;
      ZC_Close_Vertex();
      ZC_Close_Geometry();
      out.push_back(s);
    }
    return out;
  }
  std::string colorOf(const std::string& material) {
    const std::string path = "/model/" + ZIOUtilityObj::MaterialSegmentName(material);
    char text[4096] = "";
    ZC_Open_Segment(path.c_str());
    if (ZC_Show_Existence("color")) ZC_Show_Color(text);
    ZC_Close_Segment();
    return text;
  }
  std::vector<std::string> information() {
    std::vector<std::string> out;
    while (const wchar_t* w = reader.GetInputInformation()) out.emplace_back(w, w + wcslen(w));
    return out;
  }

  zvtest::TempDir dir;
  ZIOUtilityObj reader;
  long model = -1;
};

const char kQuad[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 5 5 5\n";
// One face, for files that are about something else: a file without a face fails.
const char kTriangle[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

TEST_F(ObjFile, FaceForms) {
  struct Case {
    const char* body;
    std::vector<int> faces;
    std::vector<float> firstPoint;
    bool normals;
    bool parameters;
  };
  const std::string uvn = "vt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n";
  const Case cases[] = {
      {"f 1 2 3\n", {3, 0, 1, 2}, {0, 0, 0}, false, false},
      {"f -3 -2 -1\n", {3, 0, 1, 2}, {1, 1, 0}, false, false},
      {"f 1/1/1 2/2/2 3/3/3\n", {3, 0, 1, 2}, {0, 0, 0}, true, true},
      {"f 1//1 2//2 3//3\n", {3, 0, 1, 2}, {0, 0, 0}, true, false},
      {"f 1/1 2/2 3/3\n", {3, 0, 1, 2}, {0, 0, 0}, false, true},
      // One face without texture coordinates takes them from the whole group.
      {"f 1/1 2/2 3/3\nf 1 3 4\n", {3, 0, 1, 2, 3, 0, 2, 3}, {0, 0, 0}, false, false},
      // Continuation and line-break words end the face.
      {"f 2 3 4 \\\n", {3, 0, 1, 2}, {1, 0, 0}, false, false},
  };
  for (const Case& c : cases) {
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(InputOK, read(kQuad + uvn + c.body)) << c.body;
    const std::vector<Shell> got = shells();
    ASSERT_EQ(1u, got.size()) << c.body;
    EXPECT_EQ(c.faces, got[0].faces) << c.body;
    EXPECT_EQ(c.firstPoint, std::vector<float>(got[0].points.begin(), got[0].points.begin() + 3)) << c.body;
    EXPECT_EQ(c.normals, got[0].normals) << c.body;
    EXPECT_EQ(c.parameters ? 2 : 0, got[0].parameterWidth) << c.body;
  }
}

TEST_F(ObjFile, BadCornersDropOnlyTheirFaces) {
  const std::string bad[] = {"f 1 2 99", "f -9 1 2", "f 0 1 2",  "f /1 2 3",
                             "f // 1 2", "f 1 x 2",  "f 1 2 99999999999"};
  std::string body = std::string(kQuad) + "vt 0 0\nvn 0 0 1\nf 1 2 3\n";
  for (const std::string& b : bad) body += b + "\nf 1 3 4\n";
  // A corner without a texture index is no bad corner.
  body += "f 1/ 2 3/\n";
  // Attribute indices count where the group uses them.
  body += "usemtl t\nf 1/1/1 2/1/1 3/1/1\nf 1/2/1 2/1/1 3/1/1\nf 1/1/1 2/1/1 3/1/3\n";
  ASSERT_EQ(InputOK, read(body));
  const std::vector<Shell> got = shells();
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(9u, got[0].faces.size() / 4);
  const std::vector<Shell> textured = shells("t");
  ASSERT_EQ(1u, textured.size());
  EXPECT_EQ(std::vector<int>({3, 0, 1, 2}), textured[0].faces);
  EXPECT_EQ(2, textured[0].parameterWidth);
  bool reported = false;
  for (const std::string& text : information()) reported |= text.find("9 faces") == 0;
  EXPECT_TRUE(reported);
}

// Numbers and corners are scanned where they stand: a short vertex line gets zeros, a word with a
// number in front gives that number, and a corner with anything after its indices drops its face.
TEST_F(ObjFile, TextAroundNumbersAndCorners) {
  const std::string body =
      "v 1\nv 2 3\nv 1.5x 2 y\nf 1 2 3\nf 1/1/1/1 2 3\nf 1x 2 3\nf 1/1x 2 3\nf 1//1x 2 3\nf 1 2/ 3//\n";
  ASSERT_EQ(InputOK, read(body));
  const std::vector<Shell> got = shells();
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(std::vector<int>({3, 0, 1, 2, 3, 0, 1, 2}), got[0].faces);
  EXPECT_EQ(std::vector<float>({1, 0, 0, 2, 3, 0, 1.5f, 2, 0}), got[0].points);
  bool reported = false;
  for (const std::string& text : information()) reported |= text.find("4 faces") == 0;
  EXPECT_TRUE(reported);
}

TEST_F(ObjFile, GroupsAndMaterialsMakeShellsInNamedChildren) {
  const std::string body = std::string(kQuad) +
                           "f 1 2 3\ng side\nf 1 3 4\nusemtl red\nf 2 3 4\nusemtl blue\nf 1 2 4\n"
                           "usemtl red\nf 4 5 3\n";
  ASSERT_EQ(InputOK, read(body));
  EXPECT_EQ(2u, shells("default").size());
  EXPECT_EQ(2u, shells("red").size());
  EXPECT_EQ(1u, shells("blue").size());
  // The late shell takes the points from its lowest index on.
  const Shell last = shells("red")[1];
  EXPECT_EQ(std::vector<float>({1, 1, 0, 0, 1, 0, 5, 5, 5}), last.points);

  // A file without faces fails, and still makes the default child.
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(InputFail, read("# nothing\n"));
  EXPECT_TRUE(ZC_QShow_Existence(("/model/" + ZIOUtilityObj::MaterialSegmentName("default")).c_str(), "self"));
}

TEST_F(ObjFile, MaterialLibraryAttributes) {
  const std::string mtl =
      "Kd 0.25\n"
      "newmtl a\nKd 0.5\nKs 0.1 0.2\nKa 0.3\nnewmtl d\nKd 1.5 -1 0.2\n"
      "newmtl b\n# Kd 1 0 0\nKd spectral file.rfl 1.0\n"
      "newmtl\nKd 0.3\nnewmtl c\nTF 0.4 0.5 0.6\n";
  ASSERT_EQ(InputOK, read(std::string("mtllib m.mtl\nusemtl a\n") + kTriangle, mtl));
  EXPECT_NE(std::string::npos, colorOf("default").find("r=0.250000 g=0.250000 b=0.250000")) << colorOf("default");
  const std::string a = colorOf("a");
  EXPECT_NE(std::string::npos, a.find("r=0.500000 g=0.500000 b=0.500000")) << a;
  EXPECT_NE(std::string::npos, a.find("specular=r=0.100000 g=0.200000 b=0.200000")) << a;
  EXPECT_NE(std::string::npos, a.find("ambient light=r=0.300000 g=0.300000 b=0.300000")) << a;
  EXPECT_NE(std::string::npos, colorOf("d").find("r=1.000000 g=0.000000 b=0.200000")) << colorOf("d");
  // "newmtl" without a name is ignored, so its Kd lands on b.
  EXPECT_NE(std::string::npos, colorOf("b").find("r=0.300000 g=0.300000 b=0.300000")) << colorOf("b");
  EXPECT_EQ(std::string::npos, colorOf("b").find("r=1.000000 g=0.000000 b=0.000000")) << colorOf("b");
  EXPECT_NE(std::string::npos, colorOf("c").find("transmission")) << colorOf("c");
}

TEST_F(ObjFile, TexturesLoadOncePerMaterial) {
  FakeImageReader images;
  ZDB::GetZIOManager()->RegisterInputHandler("fimg", &images);
  const std::string mtl =
      "newmtl t(1)\nmap_Kd tex.fimg\nmap_Kd tex.fimg\nmap_Kd\nrefl -type sphere env.fimg\n"
      "newmtl u\nmap_Kd /abs/other.fimg\nmap_Kd skipped.png\n";
  ASSERT_EQ(InputOK, read(std::string("mtllib m.mtl\n") + kTriangle, mtl));
  ZDB::GetZIOManager()->RegisterInputHandler("fimg", nullptr);
  ASSERT_EQ(2u, images.paths.size());
  EXPECT_EQ(dir.file("tex.fimg"), images.paths[0]);
  EXPECT_EQ("/abs/other.fimg", images.paths[1]);
  EXPECT_EQ("image_t_1_", images.names[0]);
  const std::string t = colorOf("t(1)");
  EXPECT_NE(std::string::npos, t.find("environment=t_1_")) << t;
  ZC_Open_Segment(("/model/" + ZIOUtilityObj::MaterialSegmentName("t(1)")).c_str());
  std::vector<std::string> textures;
  char name[256];
  ZC_Begin_Texture_Search();
  while (ZC_Find_Texture(name)) textures.push_back(name);
  ZC_End_Texture_Search();
  ZC_Close_Segment();
  EXPECT_NE(textures.end(), std::find(textures.begin(), textures.end(), "t_1_"));

  // Folders written with "\\" are folders here; an image no handler reads keeps the material's colour.
  ZC_Flush_Contents("/model", "everything");
  ZDB::GetZIOManager()->RegisterInputHandler("fimg", &images);
  ASSERT_EQ(InputOK, read(std::string("mtllib m.mtl\n") + kTriangle,
                          "newmtl w\nmap_Kd .\\sub\\w.fimg\nnewmtl k\nKd 1 0 0\nmap_Kd k.none\n"));
  ZDB::GetZIOManager()->RegisterInputHandler("fimg", nullptr);
  EXPECT_EQ(dir.file("./sub/w.fimg"), images.paths.back());
  EXPECT_NE(std::string::npos, colorOf("k").find("r=1.000000 g=0.000000 b=0.000000")) << colorOf("k");
}

TEST_F(ObjFile, TexturesStandUpright) {
  // An image red on top of green on a square: "vt" runs up the image, so red shows on top, whichever
  // order the coordinates come in.
  std::string error;
  ASSERT_TRUE(zv_io::MagickWrite(dir.file("t.png"), 1, 2, "RGB", {255, 0, 0, 0, 255, 0}, &error)) << error;
  const std::string square = "mtllib m.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n";
  const struct {
    const char *material, *body;
  } cases[] = {
      {"a", "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n"},
      {"b", "vt 0 1\nvt 0 0\nf 1/-1 2/-1 3/-2 4/-2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ZC_Flush_Contents("/model", "everything");
    const std::string material = c.material;
    ASSERT_EQ(InputOK,
              read(square + "usemtl " + material + "\n" + c.body, "newmtl " + material + "\nmap_Kd t.png\n"));
    EXPECT_TRUE(zvtest::ScenePicture("/model").RedAboveGreen());
  }
}

// A material's texture belongs to the file that defines it: a second file whose material has the
// same name shows its own image, and the first keeps its.
TEST_F(ObjFile, MaterialsOfTheSameNameInTwoFilesKeepTheirOwnTextures) {
  std::string error;
  ASSERT_TRUE(zv_io::MagickWrite(dir.file("red.png"), 1, 1, "RGB", {255, 0, 0}, &error)) << error;
  ASSERT_TRUE(zv_io::MagickWrite(dir.file("green.png"), 1, 1, "RGB", {0, 255, 0}, &error)) << error;
  const std::string square = "mtllib m.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nusemtl m\n"
                             "f 1/1 2/1 3/1 4/1\n";
  ASSERT_EQ(InputOK, read(square, "newmtl m\nmap_Kd red.png\n"));
  const long first = model;
  model = ZC_Create_Segment("/second");
  ASSERT_EQ(InputOK, read(square, "newmtl m\nmap_Kd green.png\n"));
  EXPECT_GT(zvtest::ScenePicture("/second").Green().count, 100);
  EXPECT_EQ(zvtest::ScenePicture("/second").Red().count, 0);
  model = first;
  EXPECT_GT(zvtest::ScenePicture("/model").Red().count, 100);
}

TEST_F(ObjFile, HostileNamesAndLines) {
  // Quotes and path words in material names: one child each, named exactly so, from both files.
  const std::string mtl = "newmtl a'b\"c\nKd 1 0 0\nnewmtl x/../y\nKd 0 1 0\n";
  std::string body = std::string(kQuad) + "mtllib m.mtl\nusemtl a'b\"c\nf 1 2 3\nusemtl x/../y\nf 1 3 4\n";
  body += "# " + std::string(100000, 'z') + "\nf 2 3 4\n";
  body += "f " + std::string(100000, '1') + "\n";
  ASSERT_EQ(InputOK, read(body, mtl));
  std::vector<std::string> children;
  for (auto& c : contents("/model", "segments")) children.push_back(pathOf(c.second));
  ASSERT_EQ(3u, children.size());  // with "default", which the library opens first
  ASSERT_EQ(1u, shells("x/../y").size());  // the faces after the long comment continue its run
  EXPECT_EQ(8u, shells("x/../y")[0].faces.size());
  EXPECT_EQ(1u, shells("a'b\"c").size());
  EXPECT_NE(std::string::npos, colorOf("a'b\"c").find("r=1.000000 g=0.000000 b=0.000000"));

  // A FIFO named as the library is never opened for reading: the read ends at once.
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(0, mkfifo(dir.file("fifo.mtl").c_str(), 0600));
  EXPECT_EQ(InputOK, read("mtllib fifo.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
  EXPECT_EQ(1u, shells().size());

  // An image name the image library would read as a coder prefix stays a plain file name.
  ZC_Flush_Contents("/model", "everything");
  zvtest::writeFile(dir.file("v.png"), "kept");
  ASSERT_EQ(InputOK, read(std::string("mtllib m.mtl\n") + kTriangle,
                          "newmtl e\nmap_Kd ephemeral:v.png\nrefl -type sphere |v.png\n"));
  std::FILE* kept = std::fopen(dir.file("v.png").c_str(), "rb");
  EXPECT_TRUE(kept);
  if (kept) std::fclose(kept);

  // UTF-16 text parses as nothing, which fails.
  ZC_Flush_Contents("/model", "everything");
  static const char kUtf16[] = "\xff\xfev\0 \0001\0 \0002\0 \0003\0\n\0f\0 \0001\0";
  const std::string utf16(kUtf16, sizeof kUtf16 - 1);
  EXPECT_EQ(InputFail, read(utf16));
  EXPECT_TRUE(shells().empty());
}

TEST_F(ObjFile, TruncatedFilesReadWhatIsThere) {
  const std::string obj = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\n"
                          "usemtl a\nf 1/1/1 2/2/1 3/3/1\ng x\nf -3//1 -2//1 -1//1\n";
  const std::string mtl = "newmtl a\nKd 0.5 0.25 1\nmap_Kd t.fimg\nrefl -type sphere e.fimg\n";
  // A cut that leaves no face to draw fails, and only that; every cut after the first face reads.
  const size_t firstFace = obj.find("\nf ") + 1;
  for (size_t cut = 0; cut <= obj.size(); cut += 3) {
    ZC_Flush_Contents("/model", "everything");
    zvtest::writeFile(dir.file("m.mtl"), mtl.substr(0, cut % (mtl.size() + 1)));
    const ZFileInputResult r = read(obj.substr(0, cut));
    const bool drawn = !contents("/model/...", "shells").empty();
    EXPECT_EQ(drawn ? InputOK : InputFail, r) << cut;
    if (cut > obj.find('\n', firstFace)) {
      EXPECT_TRUE(drawn) << cut;
    }
    if (!drawn) {
      EXPECT_NE(std::string::npos, information().back().find("Cannot read OBJ file ")) << cut;
    }
  }
  ZC_Flush_Contents("/model", "everything");
  zvtest::writeFile(dir.file("m.mtl"), mtl);
  ASSERT_EQ(InputOK, read(obj));
  EXPECT_EQ(2u, shells("a").size());
}

TEST_F(ObjFile, Failures) {
  EXPECT_EQ(InputBadFileName, reader.FileInputByKey(static_cast<const wchar_t*>(nullptr), model, nullptr));
  EXPECT_EQ(InputFail, reader.FileInputByKey(L"x.obj", -1, nullptr));
  EXPECT_EQ(InputBadFileName, reader.FileInputByKey(dir.file("missing.obj").c_str(), model, nullptr));
  EXPECT_EQ("Cannot read OBJ file " + dir.file("missing.obj") + ": cannot be opened (No such file or directory)",
            information().back());

  // Nothing to draw fails with the reason and the line the reader stopped at.
  std::string stl(80, '\0');
  stl += std::string("\x01\0\0\0", 4) + std::string(12, '\0');
  for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) stl.append(reinterpret_cast<const char*>(&f), 4);
  stl += std::string(2, '\0');
  const struct {
    std::string text, why;
  } cases[] = {
      {"", "the file is empty (at line 0)"},
      {stl, "no vertices and no faces (at line 1)"},  // a binary STL named .obj
      {"# points\nv 0 0 0\nv 1 0 0\nl 1 2\n", "no faces (2 vertices) (at line 4)"},
      {std::string(kQuad) + "f 1 2 9\n", "none of its faces has its corners within the file's arrays (at line 6)"},
  };
  for (const auto& c : cases) {
    ZC_Flush_Contents("/model", "everything");
    EXPECT_EQ(InputFail, read(c.text)) << c.why;
    EXPECT_EQ("Cannot read OBJ file " + dir.file("in.obj") + ": " + c.why, information().back());
  }
}

}  // namespace
