// A read that fails leaves the model it read into and the include library as they were: what the
// reader set on the model segment itself, and the names of definitions made before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/ZIOHandler.h"
#include "support/FileBytes.h"
#include "support/ModelTest.h"
#include "support/ScenePicture.h"
#include "support/TempDir.h"

namespace {

// One shape for every format: a red unit box defined as Part, a file that defines Part again and
// breaks off, and a file that uses Part.
struct Format {
  const char* extension;
  std::string fill, fail, use;
};

const Format kFormats[] = {
    {"wrl",
     "#VRML V2.0 utf8\nDEF Part Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } } "
     "geometry Box { } }\n",
     "#VRML V2.0 utf8\nDEF Part Shape { appearance Appearance { material Material { diffuseColor 0 0 1 } } "
     "geometry Box { } }\nTransform { children [ Shape { geometry Box {",
     "#VRML V2.0 utf8\nUSE Part\n"},
    {"iv", "#Inventor V2.1 ascii\nDEF Part Separator { Material { diffuseColor 1 0 0 } Cube { } }\n",
     "#Inventor V2.1 ascii\nDEF Part Separator { Material { diffuseColor 0 0 1 } Cube { } }\nSeparator { "
     "Cube {",
     "#Inventor V2.1 ascii\nUSE Part\n"},
};

class FailedRead : public zvtest::ModelTest {
 protected:
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir.file(name);
    zvtest::writeFile(path, text);
    return path;
  }
  static std::string path(ZBaseModel& m) {
    char text[4096] = "";
    ZC_Show_Segment(m.GetModelKey(), text);
    return text;
  }
  // What a reader may set on the model segment, as shown.
  static std::string ownState(ZBaseModel& m) {
    char colour[4096] = "", handedness[64] = "", options[4096] = "";
    ZC_Open_Segment_By_Key(m.GetModelKey());
    if (ZC_Show_Existence("color")) ZC_Show_Color(colour);
    if (ZC_Show_Existence("handedness")) ZC_Show_Handedness(handedness);
    if (ZC_Show_Existence("rendering options")) ZC_Show_Rendering_Options(options);
    ZC_Close_Segment();
    return std::string(colour) + " | " + handedness + " | " + options;
  }
  zvtest::TempDir dir;
};

// A green square set on the model segment, a left hand, then a cut file of each format read into the
// same model: the colour, the hand and the picture stay, and so they do for the file read after it.
TEST_F(FailedRead, TheModelsOwnAttributesStay) {
  insertSquare();
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Set_Color("faces = green");
  ZC_Set_Handedness("left");
  ZC_Close_Segment();
  const std::string state = ownState(*model);
  const zvtest::ScenePicture before(path(*model).c_str(), 48, 3.0f);
  ASSERT_GT(before.Green().count, 1000);
  // A ZSF file cut before its end, beside the cut text files.
  const std::string zsf = dir.file("whole.zsf");
  {
    ZBaseModel source;
    source.Init();
    ZC_Open_Segment_By_Key(source.GetModelKey());
    ZC_Set_Color("faces = blue");
    ZC_Set_Handedness("right");
    ZC_Insert_Line(0, 0, 0, 1, 1, 0);
    ZC_Close_Segment();
    ASSERT_EQ(OutputOK, source.Write(zsf.c_str()));
  }
  zvtest::Bytes bytes = zvtest::readFile(zsf);
  bytes.resize(bytes.size() - 8);
  const std::string cutZsf = dir.file("cut.zsf");
  zvtest::writeFile(cutZsf, bytes);
  std::vector<std::string> failing{cutZsf};
  for (const Format& f : kFormats) failing.push_back(write(std::string("fail.") + f.extension, f.fail));
  for (const std::string& file : failing) {
    SCOPED_TRACE(file);
    EXPECT_NE(InputOK, model->Read(file.c_str(), nullptr, false));
    EXPECT_EQ(ownState(*model), state);
    const zvtest::ScenePicture after(path(*model).c_str(), 48, 3.0f);
    EXPECT_EQ(after.Differing(before), 0);
  }
}

// With the library's segments left where reads put them, a definition that a failed read renamed
// to make room for its own has its name back: a later use draws it, as it does without the failure.
TEST_F(FailedRead, ADefinitionMovedAsideHasItsNameBack) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.extension);
    const std::string fill = write(std::string("fill_part.") + f.extension, f.fill),
                      fail = write(std::string("fail_part.") + f.extension, f.fail),
                      use = write(std::string("use_part.") + f.extension, f.use);
    int alone = 0;
    for (const bool failed : {false, true}) {
      SCOPED_TRACE(failed);
      ZBaseModel filled, broken, using_;
      filled.Init();
      broken.Init();
      using_.Init();
      ASSERT_EQ(InputOK, filled.Read(fill.c_str(), nullptr, false));
      if (failed) {
        EXPECT_NE(InputOK, broken.Read(fail.c_str(), nullptr, false));
      }
      ASSERT_EQ(InputOK, using_.Read(use.c_str(), nullptr, false));
      const zvtest::ScenePicture picture(path(using_).c_str(), 48, 1.5f);
      if (!failed) alone = picture.Red().count;
      EXPECT_GT(picture.Red().count, 400);
      EXPECT_EQ(picture.Red().count, alone);
      EXPECT_EQ(picture.Blue().count, 0);
    }
  }
}

}  // namespace
