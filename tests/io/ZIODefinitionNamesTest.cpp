// The VRML and Inventor readers' DEF names: found by their exact spelling within a read and across
// reads, and redefined without taking a name that a file defines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/ZIOUtilityIV.h"
#include "io/ZIOUtilityVRML.h"
#include "support/FileBytes.h"
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"
#include "support/ScenePicture.h"
#include "support/TempDir.h"

namespace {

struct Format {
  const char* extension;
  const char* header;
  const char* geometry[3];
  // A definition of a coloured shape moved along x, and a use moved along y.
  std::string (*def)(const std::string& name, const char* geometry, const char* colour, int x);
  std::string (*use)(const std::string& name, int y);
};

const Format kVrml{
    ".wrl",
    "#VRML V2.0 utf8\n",
    {"Box", "Sphere", "Cone"},
    [](const std::string& name, const char* geometry, const char* colour, int x) {
      return "DEF " + name + " Transform { translation " + std::to_string(x) +
             " 0 0 children Shape { appearance Appearance { material Material { diffuseColor " + colour +
             " } } geometry " + geometry + " { } } }\n";
    },
    [](const std::string& name, int y) {
      return "Transform { translation 0 " + std::to_string(y) + " 0 children USE " + name + " }\n";
    }};
const Format kInventor{
    ".iv",
    "#Inventor V2.1 ascii\n",
    {"Cube", "Sphere", "Cone"},
    [](const std::string& name, const char* geometry, const char* colour, int x) {
      return "DEF " + name + " Separator { Translation { translation " + std::to_string(x) +
             " 0 0 } Material { diffuseColor " + colour + " } " + geometry + " { } }\n";
    },
    [](const std::string& name, int y) {
      return "Separator { Translation { translation 0 " + std::to_string(y) + " 0 } USE " + name + " }\n";
    }};

class DefinitionNames : public zvtest::GraphicsTest {
 protected:
  // Three definitions named by names, each used after it, after `fill` empty ones named filler and a
  // number; the first read ends after the first `split` definitions and a second read into another
  // model goes on, which is the one drawn.
  ZFileInputResult read(const Format& f, const std::vector<std::string>& names, const std::string& filler,
                        int fill, int split, const char* model) {
    const char* const colours[] = {"1 0 0", "0 1 0", "0 0 1"};
    std::string text[2] = {f.header, f.header};
    for (int i = 0; i < fill; ++i)
      text[split > 0 ? 0 : 1] += "DEF " + filler + std::to_string(i) + " Group { }\n";
    for (int i = 0; i < 3; ++i) {
      std::string& into = text[i < split ? 0 : 1];
      into += f.def(names[size_t(i)], f.geometry[i], colours[i], 3 * i - 3);
      into += f.use(names[size_t(i)], 3);
      // Each earlier name used again after this definition.
      for (int j = 0; j < i; ++j) into += f.use(names[size_t(j)], -3 - 2 * j);
    }
    ZFileInputResult result = InputOK;
    for (int part = 0; part < 2; ++part) {
      const std::string path = dir.file(std::string("in") + std::to_string(part) + f.extension);
      zvtest::writeFile(path, text[part]);
      const long key = ZC_Create_Segment(part == 0 ? "/first" : model);
      const ZFileInputResult r = f.extension[1] == 'w' ? vrml.FileInputByKey(path.c_str(), key, nullptr)
                                                       : inventor.FileInputByKey(path.c_str(), key, nullptr);
      if (r != InputOK) result = r;
    }
    return result;
  }

  zvtest::TempDir dir;
  ZIOUtilityVRML vrml;
  ZIOUtilityIV inventor;
};

// Each file draws as its twin with names of their own, in both readers, with no graphics error.
TEST_F(DefinitionNames, NamesDrawAsTheirTwinsWithNamesOfTheirOwn) {
  struct Case {
    const char* what;
    std::vector<std::string> named, twin;
    // Names a redefinition of "Part" once took, "Part0" on, defined first.
    int taken;
    int split;
  };
  const Case cases[] = {
      {"names that differ in case", {"Part", "part", "PART"}, {"A", "B", "C"}, 0, 0},
      {"a redefinition beside names it once took", {"Part0", "Part", "Part"}, {"A", "B", "B"}, 1000, 0},
      {"a redefinition before that name", {"Part", "Part", "Part0"}, {"A", "A", "C"}, 0, 0},
      {"a redefinition of one of two spellings", {"Part", "part", "Part"}, {"A", "B", "A"}, 0, 0},
      {"an earlier read's name, its twin here", {"Part", "part", "pArt"}, {"A", "B", "C"}, 0, 1},
      {"an earlier read's name redefined", {"Part", "part", "Part"}, {"A", "B", "A"}, 0, 1},
  };
  for (const Format* f : {&kVrml, &kInventor})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(f->extension) + ": " + c.what);
      ZC_Reset_System();
      zvtest::RecordingErrorHandler errors;
      ASSERT_EQ(read(*f, c.named, "Part", c.taken, c.split, "/named"), InputOK);
      ASSERT_EQ(read(*f, c.twin, "Filler", c.taken, c.split, "/twin"), InputOK);
      EXPECT_EQ(errors.count(2), 0u);
      const zvtest::ScenePicture named("/named", 64, 7.0f), twin("/twin", 64, 7.0f);
      EXPECT_GT(twin.Lit(), 200);
      EXPECT_EQ(named.Differing(twin), 0);
    }
}

// A spelling whose own segment went with the model that defined it is found in its case twin, which
// another model still draws, by a read after both.
TEST_F(DefinitionNames, ATwinLeftByADeletedModelIsFoundByALaterRead) {
  for (const Format* f : {&kVrml, &kInventor}) {
    SCOPED_TRACE(f->extension);
    ZC_Reset_System();
    zvtest::RecordingErrorHandler errors;
    const std::string texts[] = {f->header + f->def("PART", f->geometry[0], "1 0 0", 0),
                                 f->header + f->def("Part", f->geometry[1], "0 1 0", 0),
                                 f->header + f->use("Part", 0)};
    const char* const models[] = {"/a", "/b", "/c"};
    for (int i = 0; i < 3; ++i) {
      const std::string path = dir.file("in" + std::to_string(i) + f->extension);
      zvtest::writeFile(path, texts[i]);
      const long key = ZC_Create_Segment(models[i]);
      ASSERT_EQ(f->extension[1] == 'w' ? vrml.FileInputByKey(path.c_str(), key, nullptr)
                                       : inventor.FileInputByKey(path.c_str(), key, nullptr),
                InputOK);
      if (i == 1) ZCX_Delete_Included_Segments(ZC_Create_Segment("/a"), 1);
    }
    EXPECT_EQ(errors.count(2), 0u);
    const zvtest::ScenePicture used("/c", 64, 7.0f), defined("/b", 64, 7.0f);
    EXPECT_GT(defined.Lit(), 40);
    EXPECT_EQ(used.Differing(defined), 0);
  }
}

}  // namespace
