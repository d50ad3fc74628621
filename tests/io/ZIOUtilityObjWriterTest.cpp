// OBJ writing: element lines and corner forms, materials and their names, texture images beside the
// OBJ, file naming, include cycles, and the round trip through the reader.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/ZBaseView.h"
#include "io/ZIOUtilityMagick.h"
#include "io/ZIOUtilityObj.h"
#include "io/detail/ZIOMagick.h"
#include "support/DecimalCommaLocale.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/GraphicsTest.h"
#include "support/IncludeChain.h"
#include "support/ModelTest.h"
#include "support/NamedShapes.h"
#include "support/RecordingErrorHandler.h"
#include "support/ScenePicture.h"
#include "support/TempDir.h"

namespace {

std::string Name(const char* prefix, long key) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%p", prefix, reinterpret_cast<void*>(static_cast<intptr_t>(key)));
  return text;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class ObjWrite : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    model = ZC_Create_Segment("/model");
  }
  ZFileOutputResult write(const std::string& name = "out.obj", long key = -2) {
    return writer.FileOutputByKey(dir.file(name).c_str(), key == -2 ? model : key, nullptr);
  }
  // The OBJ text after its "g" line of the model.
  std::string body(const std::string& name = "out.obj") {
    const std::string text = zvtest::slurp(dir.file(name));
    const std::string group = "g " + Name("segment_", model) + "\n\n";
    const size_t at = text.find(group);
    return at == std::string::npos ? "<no group>" + text : text.substr(at + group.size());
  }

  zvtest::TempDir dir;
  ZIOUtilityObj writer;
  long model = -1;
};

const float kTriangle[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const int kFace[] = {3, 0, 1, 2};

TEST_F(ObjWrite, ElementsAndCornerForms) {
  ZC_Open_Segment_By_Key(model);
  const long shell = ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_Close_Segment();
  ASSERT_EQ(OutputOK, write());
  EXPECT_EQ("v 0.000000 0.000000 0.000000\nv 1.000000 0.000000 0.000000\nv 0.000000 1.000000 0.000000\n\n\n\n"
            "f -3 -2 -1 \n\n\n",
            body());
  EXPECT_EQ(0u, zvtest::slurp(dir.file("out.obj")).find("mtllib out.mtl\n\n"));

  // Normals and two parameters: "vn" and "vt u 1-v 0" per point (t runs up the image, v down it),
  // every corner slot the same index.
  const float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  const float uv[] = {0, 0, 1, 0, 0.5f, 1};
  ZC_MSet_Vertex_Normals(shell, 0, 3, normals);
  ZC_MSet_Vertex_Parameters(shell, 0, 3, 2, uv);
  ASSERT_EQ(OutputOK, write());
  std::string text = body();
  EXPECT_NE(std::string::npos, text.find("\nvn 0.000000 0.000000 1.000000\nvn")) << text;
  EXPECT_NE(std::string::npos, text.find("vt 0.500000 0.000000 0.000000\n")) << text;
  EXPECT_NE(std::string::npos, text.find("f -3/-3/-3 -2/-2/-2 -1/-1/-1 \n")) << text;

  // A face with a hole is written as the drawing's triangles, the hole left open; under a non-uniform
  // scale the normals keep standing on the surface.
  ZC_Delete_By_Key(shell);
  const float square[] = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0, 1, 1, 0, 2, 1, 0, 1, 2, 0};
  const int holed[] = {4, 0, 1, 2, 3, -3, 4, 5, 6, 3, 0, 2, 3};
  ZC_Open_Segment_By_Key(model);
  const long plate = ZC_Insert_Shell(7, square, 13, holed);
  ZC_Scale_Object(2, 1, 1);
  ZC_Insert_Line(0, 0, 0, 1, 1, 1);
  ZC_Insert_Marker(1, 2, 3);
  ZC_Insert_Text(0, 0, 0, "nothing");
  const float run[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  ZC_Insert_Polyline(3, run);
  ZC_Insert_Polygon(4, run);
  ZC_Close_Segment();
  const float slanted[21] = {1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0};
  ZC_MSet_Vertex_Normals(plate, 0, 7, slanted);
  ASSERT_EQ(OutputOK, write());
  text = body();
  // Seven triangles around the hole (seven corners, one hole), then the plate's second face.
  size_t plateFaces = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    plateFaces += line.compare(0, 2, "f ") == 0 && line.find("//") != std::string::npos;
  EXPECT_EQ(8u, plateFaces) << text;
  EXPECT_NE(std::string::npos, text.find("f -7//-7 -5//-5 -4//-4 \n\n\n")) << text;
  EXPECT_EQ(std::string::npos, text.find("f -7//-7 -6//-6 -5//-5 -4//-4 \n")) << text;
  EXPECT_NE(std::string::npos, text.find("vn 0.447214 0.894427 0.000000\n")) << text;
  EXPECT_NE(std::string::npos, text.find("v 8.000000 4.000000 0.000000\n")) << text;
  EXPECT_NE(std::string::npos, text.find("v 2.000000 1.000000 1.000000\n\nl -2 -1 \n\n")) << text;
  EXPECT_NE(std::string::npos, text.find("v 2.000000 2.000000 3.000000\n\np -1 \n\n")) << text;
  EXPECT_NE(std::string::npos, text.find("v 2.000000 1.000000 0.000000\n\n\nl -3 -2 -1 \n\n")) << text;
  // The polygon as the drawing's two triangles.
  const size_t polygon = text.rfind("v 0.000000 1.000000 0.000000\n\n\n\nf ");
  ASSERT_NE(std::string::npos, polygon) << text;
  const std::string faces = text.substr(text.find("\nf ", polygon) + 1);
  EXPECT_EQ(0u, faces.find("f -")) << faces;
  EXPECT_EQ(2, std::count(faces.begin(), faces.end(), 'f')) << faces;
  EXPECT_EQ(6, std::count(faces.begin(), faces.end(), '-')) << faces;
  EXPECT_EQ(std::string::npos, text.find("nothing"));
}

TEST_F(ObjWrite, MaterialsComeFromSegmentsAndStyles) {
  ZC_Open_Segment_By_Key(model);
  ZC_Set_Color_Map("black, (r=0.25 g=0.5 b=0.75)");
  const long styled = ZC_Open_Segment("styled");
  ZC_Style_Segment("/style");
  ZC_Insert_Shell(3, kTriangle, 4, kFace);
  const long same = ZC_Open_Segment("same");
  ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_Close_Segment();
  ZC_Close_Segment();
  const long mapped = ZC_Open_Segment("mapped");
  ZC_Set_Color_By_Index("faces", 1);
  ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_Close_Segment();
  const long outside = ZC_Open_Segment("outside");
  ZC_Set_Color_By_Index("faces", 7);
  ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_Close_Segment();
  // A colour nothing uses makes no material.
  const long unused = ZC_Open_Segment("unused");
  ZC_Set_Color("faces = green");
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Open_Segment("/style");
  ZC_Set_Color("faces = red");
  ZC_Close_Segment();
  ASSERT_EQ(OutputOK, write());
  const std::string obj = body();
  const std::string mtl = zvtest::slurp(dir.file("out.mtl"));
  // The style's face colour gives the styled segment a face material, and no line material.
  EXPECT_NE(std::string::npos, mtl.find("newmtl " + Name("face_material_", styled) + "\nKa ")) << mtl;
  EXPECT_NE(std::string::npos, mtl.find("kd 1.000000 0.000000 0.000000\n")) << mtl;
  EXPECT_EQ(std::string::npos, mtl.find(Name("line_material_", styled))) << mtl;
  // A child inherits the material: one "usemtl" for both shells.
  const std::string use = "usemtl " + Name("face_material_", styled) + "\n\n";
  EXPECT_NE(std::string::npos, obj.find(use));
  EXPECT_EQ(obj.find(use), obj.rfind(use));
  EXPECT_NE(std::string::npos, obj.find("g " + Name("segment_", same) + "\n\nv "));
  // A map index writes its entry; one outside the map writes no colour line.
  EXPECT_NE(std::string::npos, mtl.find("kd 0.250000 0.500000 0.750000\n")) << mtl;
  const size_t at = mtl.find("newmtl " + Name("face_material_", outside));
  ASSERT_NE(std::string::npos, at) << mtl;
  EXPECT_EQ(std::string::npos, mtl.find("kd", at)) << mtl;
  EXPECT_NE(std::string::npos, obj.find("usemtl " + Name("face_material_", mapped)));
  EXPECT_EQ(std::string::npos, mtl.find(Name("face_material_", unused))) << mtl;
}

TEST_F(ObjWrite, TexturesLandBesideTheObjFile) {
  ZC_Open_Segment_By_Key(model);
  const unsigned char pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  ZC_Insert_Image(0, 0, 0, "RGB, name = pic", 2, 2, pixels);
  ZC_Define_Texture("../../t", "source = pic, tiling = clamp");
  ZC_Define_Texture("env", "source = pic");
  ZC_Set_Color("faces = (diffuse = ../../t, environment = env)");
  ZC_Insert_Shell(3, kTriangle, 4, kFace);
  // A grey image is written as any other.
  ZC_Open_Segment("gray");
  ZC_Insert_Image(0, 0, 0, "grayscale, name = graypic", 2, 2, pixels);
  ZC_Define_Texture("g", "source = graypic");
  ZC_Set_Color("faces = (diffuse = g)");
  ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0700));
  ASSERT_EQ(OutputOK, write("sub/out.obj"));
  // Named after the OBJ file, one file an image however many textures use it.
  const std::string mtl = zvtest::slurp(dir.file("sub/out.mtl"));
  EXPECT_NE(std::string::npos, mtl.find("map_Kd out_tex0.tiff\n\nclamp on\n")) << mtl;
  EXPECT_NE(std::string::npos, mtl.find("refl -type sphere out_tex0.tiff\n\n")) << mtl;
  EXPECT_NE(std::string::npos, mtl.find("map_Kd out_tex1.tiff\n")) << mtl;
  for (const char* image : {"sub/out_tex0.tiff", "sub/out_tex1.tiff"})
    EXPECT_TRUE(Exists(dir.file(image))) << image;
  EXPECT_FALSE(Exists(dir.file("sub/out_tex2.tiff")));
  EXPECT_FALSE(Exists(dir.file("t.tiff")));
  // A name with a blank stays one word of the MTL file.
  ASSERT_EQ(OutputOK, write("sub/my model.OBJ"));
  EXPECT_NE(std::string::npos,
            zvtest::slurp(dir.file("sub/my model.mtl")).find("map_Kd my%20model_tex0.tiff\n"));
  EXPECT_TRUE(Exists(dir.file("sub/my%20model_tex0.tiff")));
}

// A square textured by "t", laid upright on it: the picture of file, read as a scene reader reads its
// textures, under the image name given.
void TexturedSquare(long into, const std::string& file, const char* image) {
  ZC_Open_Segment_By_Key(into);
  ZIOUtilityMagick images;
  ZInputHandlerOptions options;
  options.m_pImageName = image;
  options.m_pImageFormat = "RGBA";
  long key = -1;
  ASSERT_EQ(InputOK, images.FileInputToImageKey(file.c_str(), &key, into, &options));
  ZC_Define_Texture("t", (std::string("source = ") + image).c_str());
  ZC_Set_Color("faces = t");
  const float points[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
  const int faces[] = {4, 0, 1, 2, 3};
  const long shell = ZC_Insert_Shell(4, points, 5, faces);
  ZC_MSet_Vertex_Parameters(shell, 0, 4, 2, uv);
  ZC_Close_Segment();
}

// A picture of side x side pixels, red on its top half and green below, with one clear pixel (so a
// GIF keeps a palette with a transparent entry).
void WriteRedAboveGreen(const std::string& path, int side, bool greenOnTop = false) {
  std::vector<unsigned char> pixels(size_t(side) * size_t(side) * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    const bool top = i / 4 < size_t(side) * size_t(side) / 2;
    pixels[i + (top != greenOnTop ? 0 : 1)] = 255;
    pixels[i + 3] = i == 0 ? 0 : 255;
  }
  std::string error;
  ASSERT_TRUE(zv_io::MagickWrite(path, side, side, "RGBA", pixels, &error)) << error;
}

// Two textured models saved into one folder under two names keep their own images: one textured by a
// 128 x 128 GIF with a clear pixel, the other by a PNG the other way up, under the same texture name.
TEST_F(ObjWrite, TwoSavesInOneFolderEachKeepTheirOwnImage) {
  WriteRedAboveGreen(dir.file("a.gif"), 128);
  WriteRedAboveGreen(dir.file("b.png"), 16, true);
  TexturedSquare(model, dir.file("a.gif"), "ia");
  ASSERT_EQ(OutputOK, write("a.obj"));
  ZC_Delete_By_Key(model);
  const long other = ZC_Create_Segment("/other");
  TexturedSquare(other, dir.file("b.png"), "ib");
  ASSERT_EQ(OutputOK, write("b.obj", other));
  ZIOUtilityObj reader;
  for (const char* file : {"a", "b"}) {
    SCOPED_TRACE(file);
    const std::string name = std::string(file) + "_tex0.tiff";
    EXPECT_NE(std::string::npos,
              zvtest::slurp(dir.file(std::string(file) + ".mtl")).find("map_Kd " + name + "\n"));
    zv_io::MagickPixels saved, source;
    std::string error;
    ASSERT_TRUE(zv_io::MagickRead(dir.file(name), &saved, &error, true)) << error;
    ASSERT_TRUE(zv_io::MagickRead(dir.file(file[0] == 'a' ? "a.gif" : "b.png"), &source, &error, true))
        << error;
    EXPECT_TRUE(saved.data == source.data);
    // Read back, the model's material maps that image.
    const long back = ZC_Create_Segment((std::string("/back_") + file).c_str());
    ASSERT_EQ(InputOK, reader.FileInputByKey(dir.file(std::string(file) + ".obj").c_str(), back, nullptr));
    ZC_Open_Segment_By_Key(back);
    ZC_Begin_Contents_Search("...", "images");
    char type[64];
    long image = -1;
    int images = 0;
    while (ZC_Find_Contents(type, &image)) ++images;
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    EXPECT_EQ(1, images);
    int width = 0, height = 0;
    float x, y, z;
    ZC_Show_Image_Size(image, &x, &y, &z, nullptr, &width, &height);
    EXPECT_EQ(source.width, width);
  }
}

// An image that cannot be written is left out, with a note naming it and why; the rest is saved,
// its material without the map, and the write says the file holds part of the scene.
TEST_F(ObjWrite, AnImageThatCannotBeWrittenIsLeftOutWithANote) {
  const unsigned char pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  const struct {
    const char* format;
    bool folder;  // a folder where the image would go
    const char* cause;
  } cases[] = {{"RGB", true, "Is a directory"},
               {"mapped 8", false, "Export for mapped 8 format not implemented"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    if (c.folder) {
      ASSERT_EQ(0, mkdir(dir.file("out_tex0.tiff").c_str(), 0700));
    }
    const long key = ZC_Create_Segment((std::string("/") + c.format).c_str());
    ZC_Open_Segment_By_Key(key);
    const std::string image = c.folder ? "folder" : "mapped";
    ZC_Insert_Image(0, 0, 0, (std::string(c.format) + ", name = " + image).c_str(), 2, 2, pixels);
    ZC_Define_Texture("t", ("source = " + image).c_str());
    ZC_Set_Color("faces = (diffuse = t)");
    ZC_Insert_Shell(3, kTriangle, 4, kFace);
    ZC_Close_Segment();
    EXPECT_EQ(OutputFail, write("out.obj", key));
    std::string notes;
    while (const char* text = writer.GetOutputInformation()) notes += text;
    EXPECT_EQ("OBJ file " + dir.file("out.obj") + " holds part of the scene: the texture image \"" +
                  dir.file("out_tex0.tiff") + "\" is left out: " + c.cause,
              notes);
    EXPECT_EQ(std::string::npos, zvtest::slurp(dir.file("out.mtl")).find("map_Kd"));
    EXPECT_NE(std::string::npos, zvtest::slurp(dir.file("out.obj")).find("f -3 -2 -1"));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      EXPECT_EQ(std::string::npos, entry.path().string().find(".~")) << entry.path();
    if (c.folder) {
      ASSERT_EQ(0, rmdir(dir.file("out_tex0.tiff").c_str()));
    }
  }
}

// The OBJ file, its MTL file and the texture images are one set: a write that fails in any of them
// keeps the old set byte for byte and leaves no new file behind.
TEST_F(ObjWrite, AWriteThatFailsMidwayKeepsTheOldSet) {
  ZC_Open_Segment_By_Key(model);
  const unsigned char small[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  ZC_Insert_Image(0, 0, 0, "RGB, name = small", 2, 2, small);
  ZC_Define_Texture("t", "source = small");
  ZC_Set_Color("faces = (diffuse = t)");
  ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_Close_Segment();
  ASSERT_EQ(OutputOK, write());
  auto files = [this] {
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      all.emplace_back(entry.path().filename().string(), zvtest::slurp(entry.path().string()));
    std::sort(all.begin(), all.end());
    return all;
  };
  const auto old = files();
  ASSERT_EQ(3u, old.size());  // out.obj, out.mtl, out_tex0.tiff

  // The new set: a larger image for t, the old one for a new texture, and an OBJ of about 100 kB.
  std::vector<unsigned char> large(3 * 64 * 64, 128);
  ZC_Open_Segment_By_Key(model);
  ZC_Insert_Image(0, 0, 0, "RGB, name = large", 64, 64, large.data());
  ZC_Define_Texture("t", "source = large");
  ZC_Define_Texture("env", "source = small");
  ZC_Set_Color("faces = (diffuse = t, environment = env)");
  std::vector<float> points(3 * 3000);
  for (size_t i = 0; i < points.size(); ++i) points[i] = float(i);
  const int faces[4] = {3, 0, 1, 2};
  ZC_Insert_Shell(3000, points.data(), 4, faces);
  ZC_Close_Segment();
  ASSERT_EQ("out.mtl", old[0].first);
  // Too small for the images and the OBJ; for the OBJ only.
  for (const rlim_t limit : {rlim_t(old[0].second.size() + 1024), rlim_t(40 * 1024)}) {
    {
      zvtest::FileSizeLimit full(limit);
      EXPECT_EQ(OutputFail, write()) << limit;
    }
    EXPECT_EQ(old, files()) << limit;
  }
  ASSERT_EQ(OutputOK, write());
  EXPECT_EQ(4u, files().size());
}

TEST_F(ObjWrite, FileNamesFailuresAndIncludes) {
  struct Case {
    const char* obj;
    const char* mtl;
  };
  ASSERT_EQ(0, mkdir(dir.file("d").c_str(), 0700));
  // A save of nothing is none: the model holds a triangle to be saved.
  ZC_Open_Segment_By_Key(model);
  ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_Close_Segment();
  const Case cases[] = {{"a.obj", "a.mtl"}, {"x.mtl", "x.mtl.mtl"}, {"ab.o", "amtl"}, {"d/ab", "d/ab.mtl"}};
  for (const Case& c : cases) {
    ASSERT_EQ(OutputOK, write(c.obj)) << c.obj;
    EXPECT_TRUE(Exists(dir.file(c.mtl))) << c.obj;
    EXPECT_EQ(0u, zvtest::slurp(dir.file(c.obj)).find("mtllib ")) << c.obj;
  }
  EXPECT_EQ(OutputBadFileName, writer.FileOutputByKey(static_cast<const wchar_t*>(nullptr), model, nullptr));
  EXPECT_EQ(OutputFail, write("b.obj", -1));
  EXPECT_EQ(OutputFail, write("missing/b.obj"));

  // A segment included twice is written under each includer, with that includer's matrix.
  ZC_Open_Segment("/lib/part");
  ZC_Insert_Marker(1, 0, 0);
  ZC_Close_Segment();
  for (const char* child : {"a", "b"}) {
    ZC_Open_Segment_By_Key(model);
    ZC_Open_Segment(child);
    ZC_Translate_Object(child[0] == 'a' ? 10 : 20, 0, 0);
    ZC_Include_Segment("/lib/part");
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  ASSERT_EQ(OutputOK, write("included.obj"));
  const std::string text = zvtest::slurp(dir.file("included.obj"));
  EXPECT_NE(std::string::npos, text.find("v 11.000000 0.000000 0.000000\n\np -1")) << text;
  EXPECT_NE(std::string::npos, text.find("v 21.000000 0.000000 0.000000\n\np -1")) << text;
}

// A labelled cube shared through a chain of 24 segments that each include the next twice (2^23 uses) is written
// within the bound of what a walk may visit, which the graphics system's note and the writer's own
// say; 100 uses of a part side by side are written whole.
TEST_F(ObjWrite, SharedIncludesAreWrittenWithinTheWalksBoundAndAnAssemblyWhole) {
  // Lines of faces in a written file, read as a stream: the bounded file is still large.
  auto faceLines = [this] {
    std::ifstream in(dir.file("out.obj"));
    uint64_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.compare(0, 2, "f ") == 0;
    return n;
  };
  auto notes = [this] {
    std::string all;
    while (const char* text = writer.GetOutputInformation()) all += text;
    return all;
  };
  zvtest::RecordingErrorHandler errors;
  zvtest::BuildLabelledIncludeChain(24, model);
  ASSERT_EQ(OutputFail, write());  // written, but not all of it
  const uint64_t faces = faceLines();
  EXPECT_GT(faces, 0u);
  EXPECT_EQ(0u, faces % 12);  // whole cubes, as the drawing's triangles
  EXPECT_LT(faces, uint64_t(12) << 20);
  ASSERT_EQ(1u, errors.size());
  EXPECT_EQ(0u, errors.errors()[0].messages.at(0).find("OBJ export: the scene below")) << errors.errors()[0].messages[0];
  // The shapes the note counts take in the labels.
  const std::string note = notes();
  EXPECT_EQ(0u, note.find("OBJ file " + dir.file("out.obj") + " holds part of the scene (")) << note;
  EXPECT_NE(std::string::npos,
            note.find(" shapes): it uses its shared parts more times over than a write may visit, and the rest is left out"))
      << note;

  errors.clear();
  const long assembly = ZC_Create_Segment("/assembly");
  zvtest::BuildCubeAssembly(assembly, 100);
  ASSERT_EQ(OutputOK, write("out.obj", assembly));
  EXPECT_EQ(1200u, faceLines());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ("", notes());
}

// An assembly past the floor of the walk's bound, 32 uses of a triangle labelled with a text of 24,000
// letters (a text is not written, the file stays small), is written whole, with no note.
TEST_F(ObjWrite, AnAssemblyPastTheFloorOfTheBoundIsWrittenWhole) {
  const long part = ZC_Create_Segment("/include library/labelled");
  ZC_Open_Segment_By_Key(part);
  ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_Insert_Text(0, 0, 0, std::string(24000, 'a').c_str());
  ZC_Close_Segment();
  zvtest::IncludeSideBySide(model, part, 32);
  zvtest::RecordingErrorHandler errors;
  ASSERT_EQ(OutputOK, write());
  const std::string text = zvtest::slurp(dir.file("out.obj"));
  size_t faces = 0;
  for (size_t at = text.find("\nf "); at != std::string::npos; at = text.find("\nf ", at + 1)) ++faces;
  EXPECT_EQ(32u, faces);
  EXPECT_NE(std::string::npos, text.find("v 63.000000 0.000000 0.000000\n"));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(nullptr, writer.GetOutputInformation());
}

TEST_F(ObjWrite, ReadsBackTheSameVertices) {
  const float values[] = {0.123456f, -12.5f, 3e-6f, 1000.000001f, 7.f, -0.5f, 1.f, 2.f, 3.f};
  ZC_Open_Segment_By_Key(model);
  ZC_Set_Color("faces = green");
  ZC_Insert_Shell(3, values, 4, kFace);
  ZC_Close_Segment();
  ASSERT_EQ(OutputOK, write());
  // Read under a decimal comma: the reader's numbers do not follow the host's locale.
  zvtest::DecimalCommaLocale comma;
  const long back = ZC_Create_Segment("/back");
  ZIOUtilityObj reader;
  ASSERT_EQ(InputOK, reader.FileInputByKey(dir.file("out.obj").c_str(), back, nullptr));
  const std::string child = "/back/" + ZIOUtilityObj::MaterialSegmentName(Name("face_material_", model));
  const auto shells = contents(child.c_str(), "shells");
  ASSERT_EQ(1u, shells.size());
  int n = 0, length = 0;
  ZC_Show_Shell_Size(shells[0].second, &n, &length);
  ASSERT_EQ(3, n);
  float points[9];
  int faces[4];
  ZC_Show_Shell(shells[0].second, &n, points, &length, faces);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(values[i], points[i], 5e-7 * (1 + std::fabs(values[i])));
  char text[4096] = "";
  ZC_Open_Segment(child.c_str());
  ZC_Show_Color(text);
  ZC_Close_Segment();
  EXPECT_NE(std::string::npos, std::string(text).find("g=1.000000")) << text;
}

TEST_F(ObjWrite, ReadWrittenAndReadAgainKeepsTheTextureCoordinates) {
  // An image red on top of green: the file's "vt" lines come back as they were, and the picture
  // stays upright after the round trip.
  std::string error;
  ASSERT_TRUE(zv_io::MagickWrite(dir.file("t.png"), 1, 2, "RGB", {255, 0, 0, 0, 255, 0}, &error)) << error;
  const char* const vt[] = {"vt 0.100000 0.300000", "vt 0.900000 0.300000", "vt 0.900000 0.700000",
                            "vt 0.100000 0.700000"};
  std::string source = "mtllib in.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n";
  for (const char* line : vt) source += std::string(line) + "\n";
  source += "usemtl t\nf 1/1 2/2 3/3 4/4\n";
  zvtest::writeFile(dir.file("in.obj"), source);
  zvtest::writeFile(dir.file("in.mtl"), "newmtl t\nmap_Kd t.png\n");
  ZIOUtilityObj reader;
  ASSERT_EQ(InputOK, reader.FileInputByKey(dir.file("in.obj").c_str(), model, nullptr));
  ASSERT_TRUE(zvtest::ScenePicture("/model").RedAboveGreen());
  ASSERT_EQ(OutputOK, write());
  const std::string text = zvtest::slurp(dir.file("out.obj"));
  for (const char* line : vt)
    EXPECT_NE(std::string::npos, text.find(std::string(line) + " 0.000000\n")) << text;
  const long back = ZC_Create_Segment("/back");
  ASSERT_EQ(InputOK, reader.FileInputByKey(dir.file("out.obj").c_str(), back, nullptr));
  EXPECT_TRUE(zvtest::ScenePicture("/back").RedAboveGreen());
}

// Written from a view: the view's scene colours make the top material, and net attributes are those
// seen through the view.
class ObjWriteView : public zvtest::ModelTest {};

TEST_F(ObjWriteView, TheScenesMaterialIsInherited) {
  makeView("obj");
  insertSquare();
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZC_Set_Color("faces = blue");
  ZC_Close_Segment();
  zvtest::TempDir dir;
  ZOutputHandlerOptions options;
  options.SetView(view.get());
  ZIOUtilityObj writer;
  ASSERT_EQ(OutputOK, writer.FileOutputByKey(dir.file("v.obj").c_str(), model->GetModelKey(), &options));
  const std::string material = Name("face_material_", view->GetSceneKey());
  const std::string mtl = zvtest::slurp(dir.file("v.mtl"));
  EXPECT_EQ(0u, mtl.find("newmtl " + material + "\nKa ")) << mtl;
  EXPECT_NE(std::string::npos, mtl.find("kd 0.000000 0.000000 1.000000\n")) << mtl;
  EXPECT_NE(std::string::npos, zvtest::slurp(dir.file("v.obj")).find("usemtl " + material + "\n\nv -2.000000"));
}

// A model whose every node is named, as a file reader builds it (definitions in a hidden, locked
// store, each shape's colour through its appearance's style of its material), and its twin of
// nameless segments: both write the same vertices, faces and colours, and the named one no more
// materials.
class ObjWriteNamed : public ObjWrite {
 protected:
  static constexpr int kShapes = 6;
  static const char* Colour(int i) { return i % 2 ? "faces = red, lines = red" : "faces = blue, lines = blue"; }
  static int Levels(int i) { return 2 + i % 3; }

  static zvtest::NamedShapes Shapes() {
    zvtest::NamedShapes shapes;
    shapes.count = kShapes;
    shapes.levels = &Levels;
    shapes.place = [](int i, int level) { ZC_Translate_Object(level == 0 ? float(2 * i) : 0.5f, 0, 0); };
    shapes.colour = [](int i) { return std::string(Colour(i)); };
    shapes.geometry = [](int) { ZC_Insert_Shell(3, kTriangle, 4, kFace); };
    return shapes;
  }
  static void Build(long top, bool named) {
    ZC_Open_Segment_By_Key(top);
    if (named) Shapes().Named();
    else Shapes().Plain();
    ZC_Close_Segment();
  }

  struct Written {
    std::string geometry;              // "v" and "f" lines
    std::vector<std::string> colours;  // the "kd" line in use at each face
    size_t materials = 0;
  };
  Written Read(const std::string& name) {
    Written w;
    std::map<std::string, std::string> kd;
    std::ifstream mtl(dir.file(name + ".mtl"));
    std::string line, current;
    while (std::getline(mtl, line)) {
      if (line.rfind("newmtl ", 0) == 0) {
        current = line.substr(7);
        ++w.materials;
      } else if (line.rfind("kd ", 0) == 0) {
        kd[current] = line;
      }
    }
    std::ifstream obj(dir.file(name + ".obj"));
    std::string used;
    while (std::getline(obj, line)) {
      if (line.rfind("usemtl ", 0) == 0) used = kd[line.substr(7)];
      if (line.rfind("v ", 0) == 0 || line.rfind("f ", 0) == 0) w.geometry += line + "\n";
      if (line.rfind("f ", 0) == 0) w.colours.push_back(used);
    }
    return w;
  }
};

TEST_F(ObjWriteNamed, WritesAsItsNamelessTwin) {
  const long named = ZC_Create_Segment("/named"), plain = ZC_Create_Segment("/plain");
  Build(named, true);
  Build(plain, false);
  ASSERT_EQ(OutputOK, write("named.obj", named));
  ASSERT_EQ(OutputOK, write("plain.obj", plain));
  const Written a = Read("named"), b = Read("plain");
  ASSERT_EQ(size_t(kShapes), b.colours.size());
  EXPECT_EQ(b.geometry, a.geometry);
  EXPECT_EQ(b.colours, a.colours);
  EXPECT_NE(b.colours[0], b.colours[1]);
  EXPECT_LE(a.materials, b.materials);
  // Definitions are written where they are included, not again in their store.
  const std::string obj = zvtest::slurp(dir.file("named.obj"));
  size_t groups = 0;
  for (size_t at = obj.find("g "); at != std::string::npos; at = obj.find("\ng ", at + 1)) ++groups;
  size_t segments = 1;
  for (int i = 0; i < kShapes; ++i) segments += 2 * size_t(Levels(i)) + 4;
  EXPECT_EQ(segments, groups);
}

}  // namespace
