// What STL, OBJ and PLY saves hold: the faces the drawing shows, through Switch choices, draw styles
// and faces that are not convex; read back, each covers the pixels the drawing covers. A save of
// nothing fails with its cause, and a full device is named as such.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "io/ZIOHandler.h"
#include "io/ZIOUtilityIV.h"
#include "io/ZIOUtilityObj.h"
#include "io/ZIOUtilityPly.h"
#include "io/ZIOUtilityStl.h"
#include "io/ZIOUtilityVRML.h"
#include "support/FileBytes.h"
#include "support/GraphicsTest.h"
#include "support/ScenePicture.h"
#include "support/TempDir.h"
#include "zelvar/zc.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Which pixels of a picture hold something: the background is black, and faces are drawn unlit.
std::vector<bool> Covered(const char* path) {
  ZC_QSet_Rendering_Options(path, "no lighting");
  const zvtest::ScenePicture picture(path, 64, 1.5f);
  const zvtest::WindowPixels pixels = picture.Pixels();
  std::vector<bool> covered;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const auto rgb = pixels.at(x, y);
      covered.push_back(rgb[0] || rgb[1] || rgb[2]);
    }
  return covered;
}

size_t CountOf(const std::vector<bool>& covered) {
  size_t n = 0;
  for (const bool c : covered) n += c;
  return n;
}

size_t Differing(const std::vector<bool>& a, const std::vector<bool>& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

struct Format {
  const char* extension;
  std::function<ZFileOutputResult(const std::string&, long)> write;
  std::function<ZFileInputResult(const std::string&, long)> read;
  std::function<std::string()> note;  // the writer's last information text
};

class SaveShownFaces : public zvtest::GraphicsTest {
 protected:
  // Reads a scene file written here into a new segment.
  long Scene(const std::string& name, const std::string& text) {
    const std::string path = dir.file(name);
    zvtest::writeFile(path, zvtest::Bytes(text.begin(), text.end()));
    const long key = ZC_Create_Segment(("/scene/" + name).c_str());
    const bool inventor = name.size() > 3 && name.compare(name.size() - 3, 3, ".iv") == 0;
    EXPECT_EQ(InputOK, inventor ? iv.FileInputByKey(path.c_str(), key, nullptr)
                                : vrml.FileInputByKey(path.c_str(), key, nullptr))
        << name;
    return key;
  }

  std::vector<Format> Formats() {
    auto last = [](ZOutputHandler& writer) {
      std::string text;
      while (const char* t = writer.GetOutputInformation()) text = t;
      return text;
    };
    return {
        {"stl", [this](const std::string& p, long k) { return stl.FileOutputByKey(p.c_str(), k, &options); },
         [this](const std::string& p, long k) { return stl.FileInputByKey(p.c_str(), k, nullptr); },
         [this, last] { return last(stl); }},
        {"obj", [this](const std::string& p, long k) { return obj.FileOutputByKey(p.c_str(), k, &options); },
         [this](const std::string& p, long k) { return obj.FileInputByKey(p.c_str(), k, nullptr); },
         [this, last] { return last(obj); }},
        {"ply", [this](const std::string& p, long k) { return ply.FileOutputByKey(p.c_str(), k, &options); },
         [this](const std::string& p, long k) { return ply.FileInputByKey(p.c_str(), k, nullptr); },
         [this, last] { return last(ply); }},
    };
  }

  // The file read back into a segment of its own covers the pixels the drawing covers.
  void ExpectReadBackAsDrawn(const Format& format, const std::string& file, const std::vector<bool>& drawn) {
    const long back = ZC_Create_Segment(("/back/" + std::to_string(++m_Backs)).c_str());
    ASSERT_EQ(InputOK, format.read(file, back));
    const std::vector<bool> read = Covered(pathOf(back).c_str());
    const size_t shown = CountOf(drawn);
    EXPECT_GT(shown, 200u);
    // The edges of the triangles may round a pixel either way, no more.
    EXPECT_LE(Differing(drawn, read), shown / 50) << CountOf(read) << " pixels read back, " << shown << " drawn";
  }

  int m_Backs = 0;
  zvtest::TempDir dir;
  ZIOUtilityVRML vrml;
  ZIOUtilityIV iv;
  ZIOUtilityStl stl;
  ZIOUtilityObj obj;
  ZIOUtilityPly ply;
  ZOutputHandlerOptions options;
};

const char kSwitch[] =
    "#VRML V2.0 utf8\n"
    "Switch { whichChoice 0 choice [\n"
    "  Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } }\n"
    "    geometry IndexedFaceSet { coord Coordinate { point [-1 -0.5 0, 0 -0.5 0, 0 0.5 0, -1 0.5 0] }\n"
    "                              coordIndex [0 1 2 3 -1] solid FALSE } }\n"
    "  Shape { appearance Appearance { material Material { diffuseColor 0 1 0 } }\n"
    "    geometry IndexedFaceSet { coord Coordinate { point [0.2 -0.5 0, 1.2 -0.5 0, 1.2 0.5 0, 0.2 0.5 0] }\n"
    "                              coordIndex [0 1 2 3 -1] solid FALSE } }\n"
    "] }\n";

// One face of six points shaped as an L: fanned around its first point it would be a trapezoid.
const char kLFace[] =
    "#VRML V2.0 utf8\n"
    "Shape { appearance Appearance { material Material { diffuseColor 1 1 0 } }\n"
    "  geometry IndexedFaceSet { coord Coordinate { point [1 -1 0, 1 -0.6 0, -0.6 -0.6 0, -0.6 1 0, -1 1 0,\n"
    "                                                      -1 -1 0] }\n"
    "                            coordIndex [0 1 2 3 4 5 -1] solid FALSE } }\n";

const char kInvisibleBesideSphere[] =
    "#Inventor V2.1 ascii\n"
    "Separator {\n"
    "  Separator { DrawStyle { style INVISIBLE } Translation { translation -0.8 0 0 }\n"
    "              Cube { width 0.8 height 0.8 depth 0.8 } }\n"
    "  Separator { Material { diffuseColor 0 0 1 } Translation { translation 0.7 0 0 } Sphere { radius 0.6 } }\n"
    "}\n";

const char kLinesCube[] =
    "#Inventor V2.1 ascii\n"
    "Separator { DrawStyle { style LINES } Cube { width 1 height 1 depth 1 } }\n";

const char kTextOnly[] =
    "#VRML V2.0 utf8\n"
    "Shape { geometry Text { string [\"nothing but text\"] } }\n";

// Each scene saved in each format and read back covers the drawing's pixels; a scene that shows no
// faces (edges of a cube drawn as lines, a text) is no save, with its cause, and leaves no file.
TEST_F(SaveShownFaces, EachFormatHoldsWhatTheDrawingShows) {
  const struct {
    const char* name;
    const char* text;
    bool faces;  // whether the drawing shows any face
  } scenes[] = {
      {"switch.wrl", kSwitch, true},
      {"l_face.wrl", kLFace, true},
      {"invisible_beside_sphere.iv", kInvisibleBesideSphere, true},
      {"lines_cube.iv", kLinesCube, false},
      {"text_only.wrl", kTextOnly, false},
  };
  for (const auto& scene : scenes) {
    const long key = Scene(scene.name, scene.text);
    const std::vector<bool> drawn = Covered(pathOf(key).c_str());
    for (const Format& format : Formats()) {
      SCOPED_TRACE(std::string(scene.name) + " as " + format.extension);
      const std::string file = dir.file(std::string(scene.name) + "." + format.extension);
      const ZFileOutputResult written = format.write(file, key);
      if (!scene.faces) {
        EXPECT_EQ(OutputFail, written);
        EXPECT_EQ("Cannot write " + std::string(format.extension == std::string("stl")   ? "STL"
                                                : format.extension == std::string("obj") ? "OBJ"
                                                                                         : "PLY") +
                      " file " + file + ": the segment shows no faces to write",
                  format.note());
        EXPECT_FALSE(Exists(file));
        continue;
      }
      ASSERT_EQ(OutputOK, written) << format.note();
      ExpectReadBackAsDrawn(format, file, drawn);
    }
  }
}

// Visibility reaches the faces as the drawing has it: a lock above wins over a child that turns faces
// back on, a shell's own visibility hides it or shows it under a segment that hides faces, and a face
// hidden by itself is left out.
TEST_F(SaveShownFaces, LocksAndVisibilitiesOfItemsAndFaces) {
  const long key = ZC_Create_Segment("/built");
  auto square = [](float x) {
    const float points[12] = {x, -0.5f, 0, x + 0.5f, -0.5f, 0, x + 0.5f, 0.5f, 0, x, 0.5f, 0};
    const int faces[8] = {3, 0, 1, 2, 3, 0, 2, 3};
    return ZC_Insert_Shell(4, points, 8, faces);
  };
  ZC_Open_Segment_By_Key(key);
  ZC_Set_Color("faces = white");
  ZC_Open_Segment("locked");
  ZC_Set_Visibility("faces = off");
  ZC_Set_Rendering_Options("attribute lock = visibility");
  ZC_Open_Segment("on again");
  ZC_Set_Visibility("faces = on");
  square(-1.4f);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Open_Segment("own off");
  ZC_Open_Geometry(square(-0.7f));
  ZC_Set_Visibility("faces = off");
  ZC_Close_Geometry();
  ZC_Close_Segment();
  ZC_Open_Segment("own on");
  ZC_Set_Visibility("faces = off");
  ZC_Open_Geometry(square(0));
  ZC_Set_Visibility("faces = on");
  ZC_Close_Geometry();
  ZC_Close_Segment();
  ZC_Open_Segment("one face off");
  ZC_Open_Geometry(square(0.7f));
  ZC_Open_Face(1);
  ZC_Set_Visibility("faces = off");
  ZC_Close_Face();
  ZC_Close_Geometry();
  ZC_Close_Segment();
  ZC_Close_Segment();
  const std::vector<bool> drawn = Covered(pathOf(key).c_str());
  for (const Format& format : Formats()) {
    SCOPED_TRACE(format.extension);
    const std::string file = dir.file(std::string("built.") + format.extension);
    ASSERT_EQ(OutputOK, format.write(file, key)) << format.note();
    ExpectReadBackAsDrawn(format, file, drawn);
  }
}

// A save of nothing fails in every format, and an older file of the name stays as it was.
TEST_F(SaveShownFaces, ASaveOfNothingKeepsTheOldFile) {
  const long empty = ZC_Create_Segment("/empty");
  ZC_Open_Segment_By_Key(empty);
  ZC_Insert_Text(0, 0, 0, "label");
  ZC_Close_Segment();
  for (const Format& format : Formats()) {
    SCOPED_TRACE(format.extension);
    const std::string file = dir.file(std::string("old.") + format.extension);
    zvtest::writeFile(file, zvtest::Bytes{'o', 'l', 'd'});
    EXPECT_EQ(OutputFail, format.write(file, empty));
    EXPECT_NE(std::string::npos, format.note().find(": the segment shows no faces to write"));
    EXPECT_EQ("old", zvtest::slurp(file));
  }
  // An OBJ of lines alone holds its lines.
  const long lines = ZC_Create_Segment("/lines");
  ZC_Open_Segment_By_Key(lines);
  ZC_Insert_Line(0, 0, 0, 1, 1, 1);
  ZC_Close_Segment();
  EXPECT_EQ(OutputOK, obj.FileOutputByKey(dir.file("lines.obj").c_str(), lines, &options));
  EXPECT_NE(std::string::npos, zvtest::slurp(dir.file("lines.obj")).find("\nl -2 -1 "));
}

// A write to a full device says the device is full, in every format, with the result of a failed write.
TEST_F(SaveShownFaces, AFullDeviceIsNamed) {
  if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const long model = ZC_Create_Segment("/model");
  ZC_Open_Segment_By_Key(model);
  const float points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int face[4] = {3, 0, 1, 2};
  ZC_Insert_Shell(3, points, 4, face);
  ZC_Close_Segment();
  for (const Format& format : Formats()) {
    SCOPED_TRACE(format.extension);
    EXPECT_EQ(OutputFail, format.write("/dev/full", model));
    const std::string note = format.note();
    EXPECT_NE(std::string::npos, note.find(" file /dev/full: No space left on device")) << note;
  }
  // A folder is a failed write too, not a bad name.
  for (const Format& format : Formats()) {
    SCOPED_TRACE(format.extension);
    EXPECT_EQ(OutputFail, format.write(dir.path(), model));
    EXPECT_NE(std::string::npos, format.note().find("Is a directory")) << format.note();
  }
}

// An assembly of turned uses of a box, three levels of `uses` each, as a VRML file of its definitions:
// drawn whole, and saved whole by every format.
TEST_F(SaveShownFaces, ATurnedAssemblyIsSavedWholeByEachFormat) {
  const int levels = 3, uses = 16;
  std::string text =
      "#VRML V2.0 utf8\nSwitch { whichChoice -1 choice [\nDEF P0 Shape { appearance Appearance { material "
      "Material { diffuseColor 0.8 0.5 0.3 } } geometry Box { size 0.6 0.3 0.2 } }\n";
  for (int level = 1; level <= levels; ++level) {
    text += level == levels ? "] }\nGroup { children [\n" : "DEF P" + std::to_string(level) + " Group { children [\n";
    for (int i = 0; i < uses; ++i) {
      const double step = 1.8 * std::pow(double(uses), (level - 1) / 2.0);
      char place[256];
      std::snprintf(place, sizeof place, "Transform { translation %g %g %g rotation %g %g %g %g children ",
                    (i % 4) * step, (i / 4) * step, (level % 2) * 0.1 * i, std::sin(i * 1.3 + level),
                    std::cos(i * 0.7 + level * 2), 0.5 + 0.1 * ((i + level) % 5),
                    0.1 + std::fmod(i * 0.37 + level * 0.11, 3.0));
      text += place + ("USE P" + std::to_string(level - 1) + " }\n");
    }
    text += "] }\n";
  }
  const long key = Scene("turned.wrl", text);
  const size_t boxes = size_t(uses) * uses * uses;
  for (const Format& format : Formats()) {
    SCOPED_TRACE(format.extension);
    const std::string file = dir.file(std::string("turned.") + format.extension);
    EXPECT_EQ(OutputOK, format.write(file, key)) << format.note();
    EXPECT_EQ("", format.note());
    const long back = ZC_Create_Segment((std::string("/back/turned ") + format.extension).c_str());
    ASSERT_EQ(InputOK, format.read(file, back));
    size_t faces = 0;
    for (const auto& shell : contents((pathOf(back) + "/...").c_str(), "shells")) {
      int count = 0;
      ZC_Show_Shell_Face_Count(shell.second, &count);
      faces += size_t(count);
    }
    EXPECT_EQ(12 * boxes, faces);
  }
}

}  // namespace
