// Inventor reading: the tokenizer through whole files, the end of the data, properties, geometry,
// grouping and definitions, and hostile input (bad indices, sizes, names, cycles, truncation).
#include "io/ZIOUtilityIV.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "io/ZIOUtilityObj.h"
#include "io/ZIOUtilityPly.h"
#include "io/ZIOUtilityStl.h"
#include "io/detail/ZIOMagick.h"
#include "support/AddressSpace.h"
#include "support/FileBytes.h"
#include "support/GraphicsTest.h"
#include "support/ObeyedCharacters.h"
#include "support/RecordingErrorHandler.h"
#include "support/Sanitizers.h"
#include "support/ScenePicture.h"
#include "support/NamedTwin.h"
#include "support/ShownGeometry.h"
#include "support/TempDir.h"

namespace {

// The start of every failure's information text; the file, the reason and the place follow.
const char* const kFailText = "Cannot read Inventor file ";

struct Shell {
  long key = -1;
  std::vector<float> points;
  std::vector<int> faces;
};

class IvFile : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    model = ZC_Create_Segment("/model");
  }
  ZFileInputResult read(const std::string& text) {
    zvtest::writeFile(dir.file("in.iv"), text);
    return reader.FileInputByKey(dir.file("in.iv").c_str(), model, nullptr);
  }
  std::string information() {
    std::string all;
    while (const wchar_t* t = reader.GetInputInformation())
      for (; *t; ++t) all += char(*t);
    return all;
  }
  // Every item of a type below the model, in tree order.
  static std::vector<long> below(const char* type, const char* path = "/model/...") {
    std::vector<long> out;
    for (auto& c : contents(path, type)) out.push_back(c.second);
    return out;
  }
  static Shell shell(long key) {
    Shell s;
    s.key = key;
    int n = 0, len = 0;
    ZC_Show_Shell_Size(key, &n, &len);
    s.points.resize(size_t(n) * 3);
    s.faces.resize(size_t(len));
    ZC_Show_Shell(key, &n, s.points.data(), &len, s.faces.data());
    return s;
  }
  static std::vector<Shell> shells() {
    std::vector<Shell> out;
    for (long k : below("shell")) out.push_back(shell(k));
    return out;
  }
  static long ownerOf(long key) {
    ZC_KEY owner = -1;
    ZC_Show_Owner_By_Key(key, &owner);
    return owner;
  }
  static std::string color(long segment) {
    char text[4096] = "";
    ZC_Open_Segment_By_Key(segment);
    if (ZC_Show_Existence("color") > 0) ZC_Show_Color(text);
    ZC_Close_Segment();
    return text;
  }
  static std::vector<float> matrix(long segment) {
    std::vector<float> m(16, 0.0f);
    ZC_Open_Segment_By_Key(segment);
    if (ZC_Show_Existence("modelling matrix") > 0)
      ZC_Show_Modelling_Matrix(m.data());
    else
      m.assign({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    ZC_Close_Segment();
    return m;
  }
  // The net matrix of the one shell below the model.
  std::vector<float> netMatrix() const {
    std::vector<float> m(16, 0.0f);
    const std::vector<long> shells = below("shell");
    if (shells.size() != 1) return m;
    std::vector<long> path;
    for (long k = ownerOf(shells[0]); k != -1 && path.size() < 64; k = ownerOf(k)) {
      path.push_back(k);
      if (k == model) break;
    }
    ZC_PShow_Net_Modelling_Matrix(int(path.size()), path.data(), m.data());
    return m;
  }
  // The pixels of the texture image named by a segment's face colour.
  static std::vector<unsigned char> texturePixels(int* width, int* height) {
    std::vector<long> images = below("image", "/include library/iv/textures");
    if (images.empty()) return {};
    float x, y, z;
    char format[4096];
    ZC_Show_Image_Size(images.back(), &x, &y, &z, format, width, height);
    std::vector<unsigned char> data(size_t(*width) * size_t(*height) * 4);
    ZC_Show_Image(images.back(), &x, &y, &z, format, width, height, data.data());
    return data;
  }
  static std::string netVisibility(long segment) {
    char buf[4096] = "";
    ZC_PShow_One_Net_Visibility(1, &segment, "faces", buf);
    return buf;
  }

  zvtest::TempDir dir;
  ZIOUtilityIV reader;
  long model = -1;
};

TEST_F(IvFile, TokensSplitAtBlanksCommasBracketsAndComments) {
  // A header, several top-level nodes, a comment inside a name, commas as blanks, an unknown node
  // with nested brackets of both kinds.
  EXPECT_EQ(read("#Inventor V2.1 ascii\n\nSeparator{Cube{}}\nFoo { a [ 1 2 ] { } }\n"
                 "Separator { Cu#note\nbe { } }\nMaterial { diffuseColor 0,0.5,1 }\n"),
            InputOK);
  EXPECT_EQ(shells().size(), 2u);
  EXPECT_NE(color(model).find("face=r=0 g=0.5 b=1"), std::string::npos) << color(model);
}

TEST_F(IvFile, ListNumbersReadAsTheirTokens) {
  // Exponents, hexadecimal, a comment inside a number, a number at a bracket.
  ASSERT_EQ(read("Separator { Coordinate3 { point [ 1e0 0 0, 0x1p1 -0 1#c\n2,3 4 5] }\n"
                 "IndexedLineSet { coordIndex [ 0, 1, 2#c\n] } }"),
            InputOK);
  const std::vector<long> lines = below("polyline");
  ASSERT_EQ(lines.size(), 1u);
  int n = 0;
  float p[9] = {0};
  ZC_Show_Polyline(lines[0], &n, p);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(std::vector<float>(p, p + 9), (std::vector<float>{1, 0, 0, 2, 0, 12, 3, 4, 5}));
}

TEST_F(IvFile, TheEndOfTheDataInsideANodeFailsAndLeavesTheModelAsItWas) {
  const char* cases[] = {
      "Cube { }\nMaterial {",
      "Cube { }\nSeparator { Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } IndexedFaceSet { coordIndex [ 0, "
      "1,",
      "Cube { }\nSeparator { Sphere { radius 2 ",
      "Cube { }\nFoo { [ [ ",
  };
  for (const char* text : cases) {
    ZC_Flush_Contents("/model", "everything");
    EXPECT_EQ(read(text), InputFail) << text;
    EXPECT_NE(information().find(kFailText), std::string::npos) << text;
    EXPECT_EQ(shells().size(), 0u) << text;
  }
  std::string withNul = "Cube { }\nSeparator { Cube { ";
  withNul += '\0';
  withNul += " } }\n";
  ZC_Flush_Contents("/model", "everything");
  EXPECT_EQ(read(withNul), InputFail);
  EXPECT_EQ(shells().size(), 0u);
}

TEST_F(IvFile, OverlongTokensAndStringsFail) {
  EXPECT_EQ(read("Cube { width 1 }\nCube { " + std::string(300, 'w') + " }"), InputFail);
  EXPECT_EQ(read("Font { name \"" + std::string(10000, 'n') + "\" }"), InputFail);
  EXPECT_EQ(read("Font { name \"never closed }"), InputFail);
  // Strings run over lines and buffer ends; a name that no option text can hold fails.
  EXPECT_EQ(read("Font { name \"" + std::string(3000, 'n') + "\" size 3 }"), InputOK);
  EXPECT_EQ(read("Font { name \"a\nb\nc\" size 3 }"), InputFail);
}

// Field numbers read where they lie give what their tokens give, wherever the chunk ends: plain and
// awkward forms, shifted over the end of the first chunk.
TEST_F(IvFile, FieldNumbersReadAsTheirTokens) {
  const size_t kChunk = 64 * 1024;
  const char* const numbers[] = {"12", "-3.5", "+.25", "5.", "-0", "1e2", "0x10", "1.5.2", "--1", "1x",
                                 "00000000000000000000000017", "+-1", "0.375", "5e-1"};
  for (const char* number : numbers) {
    const float expected = float(std::strtod(number, nullptr));
    for (size_t back = 0; back <= std::strlen(number) + 1; ++back) {
      const std::string head = "Translation { translation ";
      std::string text(kChunk - back - head.size(), ' ');
      text += head + number + " 0 0 }\n";
      ASSERT_EQ(read(text), InputOK) << number;
      EXPECT_EQ(matrix(model)[12], expected) << number << " " << back;
      ZC_Open_Segment_By_Key(model);
      ZC_UnSet_Modelling_Matrix();
      ZC_Close_Segment();
      // A colour's first value, read the same way, gives the colour of the plain form.
      if (!(expected >= 0 && expected <= 1)) continue;
      const std::string material = "Material { diffuseColor ";
      text.assign(kChunk - back - material.size(), ' ');
      text += material + number + " 0.5 0.25 }\n";
      ASSERT_EQ(read(text), InputOK) << number;
      const std::string got = color(model);
      ASSERT_EQ(read("Material { diffuseColor " + std::to_string(expected) + " 0.5 0.25 }"), InputOK);
      EXPECT_EQ(got, color(model)) << number << " " << back;
    }
  }
}

TEST_F(IvFile, MaterialFields) {
  ASSERT_EQ(read("Material { diffuseColor 1 0 0 transparency 0.5 shininess 0.25 }"), InputOK);
  const std::string c = color(model);
  EXPECT_NE(c.find("face=r=1 g=0 b=0"), std::string::npos) << c;
  EXPECT_NE(c.find("transmission=R = 0.500000 G = 0.500000 B = 0.500000"), std::string::npos) << c;
  EXPECT_NE(c.find("gloss=32"), std::string::npos) << c;
  ZC_Open_Segment_By_Key(model);
  ZC_UnSet_Color();
  ZC_Close_Segment();
  ASSERT_EQ(read("Material { transparency 0 diffuseColor [ 1 0 0, 0 1 0 ] }"), InputOK);
  EXPECT_EQ(color(model).find("transmission"), std::string::npos) << color(model);
  EXPECT_NE(color(model).find("r=1 g=0 b=0"), std::string::npos) << color(model);
}

// A material value that is not finite (nan, infinity, a number past a float) takes the field's
// default, with a note that names the value as the file has it and the default; the graphics system
// is given only finite values.
TEST_F(IvFile, MaterialValuesThatAreNotFiniteTakeTheDefault) {
  const struct {
    const char *node, *value, *fallback, *set;
  } cases[] = {
      {"Material { diffuseColor nan 0 0 }", "Material diffuseColor of nan 0 0", "0.8 0.8 0.8",
       "face=r=0.800000012 g=0.800000012 b=0.800000012"},
      {"BaseColor { rgb [ 1 inf 0, 0 0 1 ] }", "BaseColor rgb of 1 inf 0", "0.8 0.8 0.8",
       "face=r=0.800000012 g=0.800000012 b=0.800000012"},
      {"Material { emissiveColor 0 0 -1e39 }", "Material emissiveColor of 0 0 -1e39", "0 0 0",
       "face=emission=R = 0.000000 G = 0.000000 B = 0.000000"},
      {"Material { ambientColor [ 1e40 0.5 0 ] }", "Material ambientColor of 1e40 0.5 0", "0.2 0.2 0.2",
       "ambient=R = 0.200000 G = 0.200000 B = 0.200000"},
      {"Material { shininess -inf }", "Material shininess of -inf", "0.2", "gloss=25.6"},
      // Named as written, past a comment and in the file's own letters.
      {"Material { diffuseColor # red\n 1e39 0 0 }", "Material diffuseColor of 1e39 0 0", "0.8 0.8 0.8",
       "face=r=0.800000012 g=0.800000012 b=0.800000012"},
      {"Material { diffuseColor [ NAN # none\n 0 0 ] }", "Material diffuseColor of NAN 0 0", "0.8 0.8 0.8",
       "face=r=0.800000012 g=0.800000012 b=0.800000012"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node);
    ZC_Open_Segment_By_Key(model);
    ZC_UnSet_Color();
    ZC_Close_Segment();
    zvtest::RecordingErrorHandler errors;
    ASSERT_EQ(read(std::string("Material { diffuseColor 0 0 1 } ") + c.node + " Cube { }"), InputOK);
    EXPECT_TRUE(errors.empty()) << errors.errors().front().messages.front();
    EXPECT_NE(color(model).find(c.set), std::string::npos) << color(model);
    const std::string info = information();
    EXPECT_NE(info.find(dir.file("in.iv") + ": a " + c.value + " is not finite; the default " + c.fallback +
                        " is used"),
              std::string::npos)
        << info;
  }
}

// A file's control characters reach no note as they are: a name that would clear a terminal, or
// reorder the note's line, is shown escaped, wherever the file's text enters a note.
TEST_F(IvFile, ControlCharactersOfTheFileAreShownEscapedInNotes) {
  const struct {
    std::string text, shown;
    ZFileInputResult result;
  } cases[] = {
      {"Clear\033c\xc2\x9bJ\xe2\x81\xa6 { } Cube { }",
       "nodes passed over, not read: Clear\\x1bc\\u009bJ\\u2066 (1)", InputOK},
      {"Material { diffuseColor 1 0 0 } USE A\033c\a\x7f\xe2\x80\xaeZ", "\"A\\x1bc\\x07\\x7f\\u202eZ\"",
       InputFail},
      {"Texture2 { filename \"x\xe2\x80\x8f\xe2\x81\xa9\xd8\x9c.png\" } Cube { }",
       "x\\u200f\\u2069\\u061c.png\"", InputOK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    ASSERT_EQ(read(c.text), c.result);
    std::wstring notes;
    while (const wchar_t* t = reader.GetInputInformation()) notes += t;
    const std::string narrow(notes.begin(), notes.end());
    EXPECT_NE(narrow.find(c.shown), std::string::npos) << narrow;
    EXPECT_EQ(zvtest::ObeyedCharacterAt(notes), std::wstring::npos) << narrow;
  }
}

// A transform value that is not finite, or a turn whose degrees a float cannot hold, takes the
// field's default with a note naming the value as written, and the nodes after it still move the
// shape.
TEST_F(IvFile, TransformValuesThatAreNotFiniteTakeTheDefault) {
  const struct {
    const char *node, *note;
    float x;  // where (1, 0, 0) goes: moved by the Translation that follows, then by the node
  } cases[] = {
      {"Scale { scaleFactor nan 1 1 }", "a Scale scaleFactor of nan 1 1 is not finite; the default 1 1 1", 2},
      {"Translation { translation 1 # far\n -1e39 0 }",
       "a Translation translation of 1 -1e39 0 is not finite; the default 0 0 0", 2},
      {"Rotation { rotation 0 0 1 inf }",
       "a Rotation rotation of 0 0 1 inf is not finite; the default 0 0 1 0", 2},
      {"Transform { center nan 0 0 scaleFactor 3 3 3 }",
       "a Transform center of nan 0 0 is not finite; the default 0 0 0", 6},
      {"Transform { scaleOrientation 0 NaN 1 1 }",
       "a Transform scaleOrientation of 0 NaN 1 1 is not finite; the default 0 0 1 0", 2},
      {"RotationXYZ { axis X angle -inf }", "a RotationXYZ angle of -inf is not finite; the default 0", 2},
      {"Rotation { rotation 0 0 1 1e38 }",
       "a Rotation rotation of 0 0 1 1e38 is a turn past what a float holds in degrees; the default 0 0 1 0",
       2},
      {"Transform { scaleOrientation 0 1 0 # far\n -3E38 scaleFactor 3 3 3 }",
       "a Transform scaleOrientation of 0 1 0 -3E38 is a turn past what a float holds in degrees; the "
       "default 0 "
       "0 1 0",
       6},
      {"RotationXYZ { axis Y angle 3e38 }",
       "a RotationXYZ angle of 3e38 is a turn past what a float holds in degrees; the default 0", 2},
      {"MatrixTransform { matrix 1 0 0 0 0 1 0 0 0 0 1 0 nan 0 0 1 }",
       "a MatrixTransform matrix of 1 0 0 0 0 1 0 0 0 0 1 0 nan 0 0 1 is not finite; the default 1 0 0 0 0 1 "
       "0 0 "
       "0 0 1 0 0 0 0 1",
       2},
  };
  for (const bool separated : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.node) + (separated ? " in a Separator" : ""));
      ZC_Flush_Contents("/model", "everything");
      ZC_Open_Segment_By_Key(model);
      ZC_UnSet_Modelling_Matrix();
      ZC_Close_Segment();
      zvtest::RecordingErrorHandler errors;
      const std::string body = std::string(c.node) + " Translation { translation 1 0 0 } Cube { }";
      ASSERT_EQ(read(separated ? "Separator { " + body + " }" : body), InputOK);
      EXPECT_TRUE(errors.empty());
      EXPECT_NE(information().find(dir.file("in.iv") + ": " + c.note + " is used"), std::string::npos);
      // Where the cube's corner at (1, 0, 0) is drawn.
      const std::vector<float> m = netMatrix();
      EXPECT_NEAR(c.x, m[0] + m[12], 1e-5);
    }
  }
}

// Transforms whose product a float cannot hold are left out, each with a note; the shape stays shown
// by what came before.
TEST_F(IvFile, TransformsPastAFloatAreLeftOutWithANote) {
  const std::string scale = "Scale { scaleFactor 1e20 1e20 1e20 } ";
  const std::string node = "is left out: after the transforms before it, it would move points past what a float holds";
  const struct {
    std::string text, note;
    float scale;  // what the net matrix scales by
  } cases[] = {
      {scale + scale + "Cube { }", "the Scale node at byte 37 " + node, 1e20f},
      {"Separator { " + scale + scale + "Cube { } }", "the Scale node at byte 49 " + node, 1e20f},
      {"Separator { DEF S " + scale + "USE S Cube { } }", "a USE of a transform " + node, 1e20f},
      {"Transform { center 1e20 0 0 scaleFactor 1e20 1 1 }",
       "a step of the Transform node at byte 0 is left out: after its steps before it, it would move points "
       "past what a float holds",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ZC_Flush_Contents("/model", "everything");
    ZC_Open_Segment_By_Key(model);
    ZC_UnSet_Modelling_Matrix();
    ZC_Close_Segment();
    ASSERT_EQ(read(c.text + (c.scale == 1 ? " Cube { }" : "")), InputOK);
    const std::string info = information();
    EXPECT_NE(info.find(dir.file("in.iv") + ": " + c.note), std::string::npos) << info;
    EXPECT_NEAR(1, netMatrix()[0] / c.scale, 1e-6);
  }
}

// A LOD's range of one value, without brackets, is a list of one, as in any list field: the file
// after it is read.
TEST_F(IvFile, ALodRangeOfOneValueIsAList) {
  for (const char* range : {"5", "[ 5 ]", "[ 1, 2 ]"}) {
    SCOPED_TRACE(range);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(read(std::string("LOD { range ") + range + " level [ Cube { } ] } Sphere { }"), InputOK);
    EXPECT_EQ(shells().size(), 2u);
  }
}

// A LOD's levels written as its children, as Inventor writes them, are read as a level field's
// are: the file draws as its twin with a Group there, with no note, and the LOD keeps its scope.
TEST_F(IvFile, ALodsChildrenAreItsLevels) {
  const struct {
    const char* lod;
    const char* group;
  } cases[] = {
      {"LOD { range [ 5 ] Separator { Cube { } } }", "Group { Separator { Cube { } } }"},
      {"Separator { LOD { range [ 5, 10 ] Separator { Cube { } } Separator { Sphere { } } } "
       "Material { diffuseColor 1 0 0 } } Translation { translation 3 0 0 } Sphere { }",
       "Separator { Group { Separator { Cube { } } Separator { Sphere { } } } "
       "Material { diffuseColor 1 0 0 } } Translation { translation 3 0 0 } Sphere { }"},
      {"Separator { LOD { center 0 0 0 range 5 level [ Separator { Cube { } } ] "
       "DEF L Separator { Sphere { } } } USE L }",
       "Separator { Group { Separator { Cube { } } DEF L Separator { Sphere { } } } USE L }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lod);
    ZC_Reset_System();
    model = ZC_Create_Segment("/model");
    ASSERT_EQ(read(c.lod), InputOK);
    EXPECT_EQ(information(), "");
    const zvtest::ScenePicture lod("/model", 48, 5.0f);
    model = ZC_Create_Segment("/group");
    ASSERT_EQ(read(c.group), InputOK);
    const zvtest::ScenePicture group("/group", 48, 5.0f);
    EXPECT_GT(group.Lit(), 50);
    EXPECT_EQ(lod.Differing(group), 0);
  }
}

TEST_F(IvFile, TransformsComposeInTheirOrder) {
  ASSERT_EQ(read("Transform { translation 1 2 3 rotation 0 0 1 1.5707963 }"), InputOK);
  std::vector<float> m = matrix(model);
  // (1, 0, 0) turns to (0, 1, 0) first, then moves.
  EXPECT_NEAR(m[0], 0, 1e-5);
  EXPECT_NEAR(m[1], 1, 1e-5);
  EXPECT_NEAR(m[12], 1, 1e-5);
  EXPECT_NEAR(m[13], 2, 1e-5);
  EXPECT_NEAR(m[14], 3, 1e-5);
  ZC_Open_Segment_By_Key(model);
  ZC_UnSet_Modelling_Matrix();
  ZC_Close_Segment();
  ASSERT_EQ(read("RotationXYZ { axis Y angle 3.14159 }"), InputOK);
  m = matrix(model);
  EXPECT_NEAR(m[0], -1, 1e-4);
  EXPECT_NEAR(m[10], -1, 1e-4);
  EXPECT_NEAR(m[5], 1, 1e-6);
  ZC_Open_Segment_By_Key(model);
  ZC_UnSet_Modelling_Matrix();
  ZC_Close_Segment();
  ASSERT_EQ(read("RotationXYZ { angle 1 }"), InputOK);
  EXPECT_NEAR(matrix(model)[0], 1, 1e-6);
}

TEST_F(IvFile, InlineImagesDecodeTheirPixels) {
  struct Case {
    const char* image;
    std::vector<unsigned char> rgba;
  } cases[] = {
      {"2 1 3 0xFF0000 0x00FF00", {255, 0, 0, 255, 0, 255, 0, 255}},
      {"1 1 2 0x80FF", {0x80, 0x80, 0x80, 0xFF}},
      {"1 1 1 255", {0x55, 0x55, 0x55, 255}},
      {"1 1 3 5", {0, 0, 5, 255}},
      // Rows run from the last to the first.
      {"1 2 1 0x10 0x20", {0x20, 0x20, 0x20, 255, 0x10, 0x10, 0x10, 255}},
  };
  std::set<std::string> names;
  for (const Case& c : cases) {
    ZC_Open_Segment_By_Key(model);
    ZC_UnSet_Color();
    ZC_Close_Segment();
    ASSERT_EQ(read(std::string("Texture2 { image ") + c.image + " }"), InputOK) << c.image;
    int w = 0, h = 0;
    EXPECT_EQ(texturePixels(&w, &h), c.rgba) << c.image;
    const std::string faces = color(model);
    EXPECT_NE(faces.find("iv_texture"), std::string::npos) << faces;
    names.insert(faces);
  }
  // Each texture has its own name, however fast they come.
  EXPECT_EQ(names.size(), sizeof cases / sizeof cases[0]);
}

TEST_F(IvFile, AnInlineTextureShowsWhenDrawn) {
  ASSERT_EQ(read("Texture2 { image 2 1 3 0xFF0000 0x00FF00 }\n"
                 "Separator { Coordinate3 { point [ -1 -1 0, 1 -1 0, 1 1 0, -1 1 0 ] }\n"
                 "  IndexedFaceSet { VertexProperty { texCoord [ 0 0, 1 0, 1 1, 0 1 ] } coordIndex [ 0, 1, "
                 "2, 3 ] } }"),
            InputOK);
  const int size = 32;
  const zvtest::ScenePicture picture("/model", size, 1);
  EXPECT_GT(picture.Red().count, size * size / 8);
  EXPECT_GT(picture.Green().count, size * size / 8);
}

TEST_F(IvFile, TexturesStandUprightOnFaceSets) {
  // Two texels, the file's first (bottom) green, red above it: t runs up the image, so red shows on
  // top, on face sets as on primitives.
  const std::string texture = "Texture2 { image 1 2 3 0x00FF00 0xFF0000 } ";
  const std::string square = "Coordinate3 { point [ -1 -1 0, 1 -1 0, 1 1 0, -1 1 0 ] } ";
  const std::string scenes[] = {
      texture + "Separator { " + square +
          "IndexedFaceSet { VertexProperty { texCoord [ 0 0, 1 0, 1 1, 0 1 ] } coordIndex [ 0, 1, 2, 3 ] } }",
      texture + "Separator { " + square +
          "IndexedFaceSet { VertexProperty { texCoord [ 0 1, 0 0 ] } coordIndex [ 0, 1, 2, 3 ] "
          "textureCoordIndex [ 1, 1, 0, 0 ] } }",
      texture + "Separator { " + square +
          "IndexedTriangleStripSet { VertexProperty { texCoord [ 0 0, 1 0, 1 1, 0 1 ] } "
          "coordIndex [ 0, 1, 3, 2 ] } }",
      texture + "Cube { }",
  };
  for (const std::string& scene : scenes) {
    SCOPED_TRACE(scene);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(read(scene), InputOK);
    EXPECT_TRUE(zvtest::ScenePicture("/model").RedAboveGreen());
  }
}

TEST_F(IvFile, PrimitivesShowTheTextureBeforeThem) {
  // Two texels, red then green: seen from the front, each primitive shows both, red on the left.
  std::string error;
  ASSERT_TRUE(zv_io::MagickWrite(dir.file("t.png"), 2, 1, "RGB", {255, 0, 0, 0, 255, 0}, &error)) << error;
  const std::string texture = "Texture2 { image 2 1 3 0xFF0000 0x00FF00 } ";
  const std::string scenes[] = {
      texture + "Cube { }",
      "Separator { " + texture + "Cube { } }",
      "Separator { ImageTexture { url \"t.png\" } Cube { } }",
      "Separator { Texture2 { filename \"t.png\" } Cube { } }",
      // A Material before the texture keeps it from showing on nothing.
      "Separator { Material { diffuseColor 0 0 1 } " + texture + "Cylinder { } }",
      "Separator { " + texture + "Cone { } }",
      "Separator { " + texture + "Sphere { } }",
      "Separator { " + texture + "Separator { Cube { } } }",
      "Separator { DEF T " + texture + "} Separator { USE T Cube { } }",
  };
  for (const std::string& scene : scenes) {
    SCOPED_TRACE(scene);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(read(scene), InputOK);
    EXPECT_TRUE(zvtest::ScenePicture("/model").RedLeftOfGreen());
  }
  // A Separator's texture ends with it: the cube after it is drawn untextured, without parameters.
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(read("Separator { Separator { " + texture + "} Cube { } }"), InputOK);
  const zvtest::ScenePicture picture("/model");
  EXPECT_EQ(picture.Red().count + picture.Green().count, 0);
  const std::vector<long> cubes = below("shell");
  ASSERT_EQ(cubes.size(), 1u);
  int width = -1;
  float unused[48];
  ZC_MShow_Vertex_Parameters(cubes[0], 0, 24, &width, unused);
  EXPECT_EQ(width, 0);
  // A texture file that cannot be read is left out, with a word why.
  ZC_Flush_Contents("/model", "everything");
  information();
  ASSERT_EQ(read("Separator { Texture2 { filename \"missing.png\" } Cube { } }"), InputOK);
  EXPECT_NE(information().find("missing.png"), std::string::npos);
  EXPECT_GT(zvtest::ScenePicture("/model").White().count, 20);
}


// Every transform node moves the shapes after it in its Separator, and each goes in front of those
// before it: the one read last moves the geometry first. A red cube, the transforms, a green cube:
// where the green one lands beside the red one, in units (x right, y up).
TEST_F(IvFile, TransformsMoveTheShapesAfterThemLastReadFirst) {
  const struct {
    const char* transforms;
    double x, y;
  } cases[] = {
      {"MatrixTransform { matrix 1 0 0 0  0 1 0 0  0 0 1 0  5 0 0 1 }", 5, 0},
      {"RotationXYZ { axis Z angle 1.5708 } Translation { translation 5 0 0 }", 0, 5},
      {"Rotation { rotation 0 0 1 1.5708 } Translation { translation 5 0 0 }", 0, 5},
      {"MatrixTransform { matrix 0 1 0 0 -1 0 0 0 0 0 1 0 0 0 0 1 } Translation { translation 5 0 0 }", 0, 5},
      {"Translation { translation 5 0 0 } RotationXYZ { axis Z angle 1.5708 }", 5, 0},
      {"Group { RotationXYZ { axis Z angle 3.14159 } } Transform { translation 5 0 0 }", -5, 0},
  };
  const int size = 64;
  const float half = 8;
  for (const auto& c : cases) {
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(read(std::string("Separator { Material { diffuseColor 1 0 0 } Cube { } ") + c.transforms +
                   " Material { diffuseColor 0 1 0 } Cube { } }"),
              InputOK)
        << c.transforms;
    const zvtest::ScenePicture picture("/model", size, half);
    const zvtest::ScenePicture::Spread red = picture.Red(), green = picture.Green();
    ASSERT_GT(red.count, 0) << c.transforms;
    ASSERT_GT(green.count, 0) << c.transforms;
    const double unit = size / (2 * half);
    EXPECT_NEAR((green.x - red.x) / unit, c.x, 0.5) << c.transforms;
    EXPECT_NEAR((red.y - green.y) / unit, c.y, 0.5) << c.transforms;
  }
}

TEST_F(IvFile, BadImagesFailBeforeAllocating) {
  for (const char* text :
       {"Texture2 { image -2 -2 3 }", "Texture2 { image 100000 100000 4 0 }", "Texture2 { image 2 1 5 0 0 }",
        "Texture2 { image 1.5 1 3 0 }", "Texture2 { image 1 1 3 0xFF wrapS REPEAT }"})
    EXPECT_EQ(read(text), InputFail) << text;
  EXPECT_TRUE(below("image", "/include library/...").empty());
  // An empty image sets no texture.
  EXPECT_EQ(read("Texture2 { image 0 0 0 }"), InputOK);
  EXPECT_EQ(color(model).find("iv_texture"), std::string::npos) << color(model);
}

TEST_F(IvFile, FontSetsTheNameAndBothTextSizes) {
  ASSERT_EQ(read("Font { name \"DEFAULT\" size 12 }"), InputOK);
  char text[4096] = "";
  ZC_Open_Segment_By_Key(model);
  ZC_Show_Text_Font(text);
  EXPECT_NE(std::string(text).find("Sans Serif"), std::string::npos) << text;
  ZC_Open_Segment("2DText");
  ZC_Show_Text_Font(text);
  EXPECT_NE(std::string(text).find("size=12 pt"), std::string::npos) << text;
  ZC_Close_Segment();
  ZC_Open_Segment("3DText");
  ZC_Show_Text_Font(text);
  EXPECT_NE(std::string(text).find("size=12 oru"), std::string::npos) << text;
  ZC_Close_Segment();
  ZC_Close_Segment();
}

// A Font size no text can take (0, below 0, not finite, past a float) gives a note and the default
// size 10: a Text3's two lines ten units apart, in a font ten units high. A usable size is kept.
TEST_F(IvFile, FontSizesNoTextCanTakeGiveTheDefault) {
  const char* const kNotAbove0 = " is not a size above 0";
  const char* const kNotFinite = " is not finite";
  const char* const kPast = " is past the largest size text is drawn at (1e6)";
  const struct {
    const char* size;
    float used;
    const char* why;
  } cases[] = {{"0", 10, kNotAbove0},   {"-2", 10, kNotAbove0},  {"1e-50", 10, kNotAbove0}, {"nan", 10, kNotFinite},
               {"inf", 10, kNotFinite}, {"-inf", 10, kNotFinite}, {"1e40", 10, kNotFinite},  {"1e30", 10, kPast},
               {"2.5", 2.5f, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(
        read(std::string("Separator { Font { size ") + c.size + " } Text3 { string [ \"a\" \"b\" ] } }"),
        InputOK);
    const std::string note = information();
    if (c.why)
      EXPECT_NE(note.find("a Font size of " + std::string(c.size) + c.why + "; the default 10 is used"),
                std::string::npos)
          << note;
    else
      EXPECT_EQ(note.find("Font size"), std::string::npos) << note;
    const std::vector<long> texts = below("text");
    ASSERT_EQ(texts.size(), 2u);
    float x, y, z;
    char text[64], size[64] = "";
    ZC_Show_Text(texts[1], &x, &y, &z, text);
    EXPECT_FLOAT_EQ(-c.used, y);
    ZC_Open_Segment_By_Key(ownerOf(texts[1]));
    ZC_Show_One_Text_Font("size", size);
    ZC_Close_Segment();
    EXPECT_FLOAT_EQ(c.used, std::strtof(size, nullptr)) << size;
  }
}

TEST_F(IvFile, ImageTexturesReadFilesBesideTheSceneOrByAbsolutePath) {
  const std::vector<unsigned char> red{255, 0, 0};
  std::string error;
  ASSERT_TRUE(zv_io::MagickWrite(dir.file("t.png"), 1, 1, "RGB", red, &error)) << error;
  EXPECT_EQ(read("ImageTexture { url \"t.png\" repeatS TRUE }"), InputOK);
  EXPECT_EQ(read("ImageTexture { url [ \"" + dir.file("t.png") + "\" ] }"), InputOK);
  EXPECT_EQ(below("image", "/include library/iv/textures").size(), 2u);
  // The URLs of a list are alternatives: the first that reads is taken; none leaves the texture out,
  // with a note, and the rest of the file is read.
  EXPECT_EQ(read("ImageTexture { url [ \"missing.png\", \"t.png\" ] } Cube { }"), InputOK);
  EXPECT_EQ(below("image", "/include library/iv/textures").size(), 3u);
  EXPECT_EQ(read("ImageTexture { url [ ] } Cube { }"), InputOK);
  information();
  EXPECT_EQ(read("ImageTexture { url \"missing.png\" } Cube { }"), InputOK);
  EXPECT_NE(information().find("missing.png\" is left out: "), std::string::npos);
  EXPECT_EQ(below("image", "/include library/iv/textures").size(), 3u);
  EXPECT_EQ(below("shell", "/model/...").size(), 3u);
  // A name is a file name only: nothing runs.
  const std::string before = zvtest::slurp(dir.file("x.png"));
  EXPECT_EQ(read("ImageTexture { url [ \"|touch x.png\" ] }"), InputOK);
  EXPECT_EQ(read("ImageTexture { url [ \"|touch " + dir.file("x.png") + "\" ] }"), InputOK);
  struct stat st;
  EXPECT_NE(stat(dir.file("x.png").c_str(), &st), 0);
  EXPECT_NE(stat("x.png", &st), 0);
}

const char* const kTriangles = "Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n";

// Every note names the file it is about. A url that does not read is passed over for the next, with
// its cause; "left out" is said only when no url of the list reads.
TEST_F(IvFile, NotesNameTheirFileAndUrlListsSayWhatTheyPassOver) {
  const std::vector<unsigned char> red{255, 0, 0};
  std::string error;
  ASSERT_TRUE(zv_io::MagickWrite(dir.file("t.png"), 1, 1, "RGB", red, &error)) << error;
  zvtest::writeFile(dir.file("empty.png"), "");
  const std::string points = "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0, 1 1 0 ] } ";
  const struct {
    std::string text, note;
    size_t images;
    bool leftOut;
  } cases[] = {
      {"Separator { " + points + "IndexedTriangleStripSet { coordIndex [ 0, 1, -1, 0, 1, 2 ] } }",
       "an IndexedTriangleStripSet leaves out 1 strip of fewer than 3 points", 0, false},
      {"IndexedFaceSet { vertexProperty VertexProperty { vertex [ 0 0 0, 1 0 0, 0 1 0, 1 1 0 ] normal [ 0 0 "
       "1 ] "
       "normalBinding PER_FACE } coordIndex [ 0, 1, 2, -1, 1, 3, 2, -1 ] }",
       "a face set has fewer normals than its normal binding needs", 0, false},
      {"Font { size nan } Text2 { string \"a\" }", "a Font size of nan is not finite; the default 10 is used",
       0, false},
      {"ImageTexture { url [ \"missing.png\" \"t.png\" ] } Cube { }",
       "the texture image \"" + dir.file("missing.png") + "\" is passed over for the next url: ", 1, false},
      {"ImageTexture { url [ \"empty.png\" \"missing.png\" ] } Cube { }",
       "the texture image \"" + dir.file("missing.png") + "\" is left out: ", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ZC_Flush_Contents("/model", "everything");
    const size_t images = below("image", "/include library/iv/textures").size();
    ASSERT_EQ(read(c.text), InputOK);
    const std::string info = information();
    EXPECT_NE(info.find(dir.file("in.iv") + ": " + c.note), std::string::npos) << info;
    EXPECT_EQ(info.find("left out") != std::string::npos, c.leftOut) << info;
    EXPECT_EQ(below("image", "/include library/iv/textures").size(), images + c.images);
  }
  // Each url not read is named with its cause: the empty file passed over, the missing one left out.
  read("ImageTexture { url [ \"empty.png\" \"missing.png\" ] } Cube { }");
  const std::string info = information();
  EXPECT_NE(info.find("the texture image \"" + dir.file("empty.png") +
                      "\" is passed over for the next url: empty file"),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("the texture image \"" + dir.file("missing.png") + "\" is left out: "),
            std::string::npos)
      << info;
}

TEST_F(IvFile, TextureIndicesSplitSharedPoints) {
  // Two triangles sharing the edge 0-2: with the same texture indices no point splits; with other
  // ones at the shared corners, both shared points get a copy.
  ASSERT_EQ(read(std::string("Separator { ") + kTriangles +
                 "IndexedFaceSet { VertexProperty { texCoord [ 0 0, 1 0, 1 1, 0 1, 0.5 0.5 ] } "
                 "coordIndex [ 0, 1, 2, -1, 0, 2, 3 ] textureCoordIndex [ 0, 1, 2, -1, 0, 2, 3 ] } }"),
            InputOK);
  ASSERT_EQ(
      read(std::string("Separator { ") + kTriangles +
           "IndexedFaceSet { VertexProperty { texCoord [ 0 0, 1 0, 1 1, 0 1, 0.5 0.5 ] } "
           "coordIndex [ 0, 1, 2, -1, 0, 2, 3, -1 ] textureCoordIndex [ 0, 1, 2, -1, 4, 4, 3, -1 ] } }"),
      InputOK);
  const std::vector<Shell> s = shells();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].points.size(), 12u);
  EXPECT_EQ(s[1].points.size(), 18u);
  EXPECT_EQ(s[1].faces, (std::vector<int>{3, 0, 1, 2, 3, 4, 5, 3}));
  float parameters[6 * 2];
  int width = 0;
  ZC_MShow_Vertex_Parameters(s[1].key, 4, 2, &width, parameters);
  EXPECT_EQ(width, 2);
  EXPECT_FLOAT_EQ(parameters[0], 0.5f);
}

TEST_F(IvFile, TextureIndicesReadAfterCoordIndexGiveWhatTheyGiveReadBefore) {
  // Read after coordIndex, a texture index list is compared with it as it is read; read before, it
  // is stored as it stands. Both orders give the same result, wherever the lists part.
  const char* const faces = "coordIndex [ 0, 1, 2, -1, 0, 2, 3 ] ";
  const char* const textures[] = {
      "[ 0, 1, 2, -1, 0, 2, 3 ]",      "[ 0, 1, 2, -1, 0, 2, 3, -1 ]", "[ 0, 1, 2, -1, 4, 4, 3 ]",
      "[ 4, 1, 2, -1, 0, 2, 3 ]",      "[ 0, 1, 2, -1 ]",              "[ 0, 1, 2, -1, 0, 2, 3, -1, 1 ]",
      "[ 0, 1, -1, 2, 0, 2, 3 ]",      "[ 0, 1, 2, 0, -1, 2, 3 ]",     "[ ]",
      "[ 0, 1, 2, -1 ] textureCoordIndex [ 0, 2, 3 ]"};
  for (const char* texture : textures) {
    SCOPED_TRACE(texture);
    const std::string before = std::string("textureCoordIndex ") + texture + " " + faces;
    const std::string after = std::string(faces) + "textureCoordIndex " + texture;
    std::vector<ZFileInputResult> results;
    for (const std::string& fields : {before, after})
      results.push_back(read(std::string("Separator { ") + kTriangles +
                             "IndexedFaceSet { VertexProperty { texCoord [ 0 0, 1 0, 1 1, 0 1, 0.5 0.5 ] } " +
                             fields + " } }"));
    EXPECT_EQ(results[0], results[1]);
    if (results[0] != InputOK || results[1] != InputOK) continue;
    const std::vector<Shell> s = shells();
    ASSERT_GE(s.size(), 2u);
    const Shell& a = s[s.size() - 2];
    const Shell& b = s.back();
    EXPECT_EQ(a.points, b.points);
    EXPECT_EQ(a.faces, b.faces);
    const int n = int(a.points.size() / 3);
    std::vector<float> pa(size_t(n) * 2), pb(size_t(n) * 2);
    int width = 0;
    ZC_MShow_Vertex_Parameters(a.key, 0, n, &width, pa.data());
    ZC_MShow_Vertex_Parameters(b.key, 0, n, &width, pb.data());
    EXPECT_EQ(pa, pb);
  }
}

TEST_F(IvFile, NormalBindings) {
  // "normalIndex -1" stands for coordIndex; per-face normals give each face its own points.
  ASSERT_EQ(read(std::string("Separator { ") + kTriangles +
                 "Normal { vector [ 0 0 1, 0 0 1, 0 0 1, 0 0 -1 ] } "
                 "IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 0, 2, 3, -1 ] normalIndex -1 } }"),
            InputOK);
  ASSERT_EQ(
      read(std::string("Separator { ") + kTriangles +
           "IndexedFaceSet { VertexProperty { normal [ 0 0 1, 0 0 -1 ] normalBinding PER_FACE_INDEXED } "
           "coordIndex [ 0, 1, 2, -1, 0, 2, 3, -1 ] normalIndex [ 0, 1 ] } }"),
      InputOK);
  const std::vector<Shell> s = shells();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].points.size(), 12u);
  float n[12] = {0};
  ZC_MShow_Vertex_Normals(s[0].key, 0, 4, n);
  EXPECT_FLOAT_EQ(n[2], 1.0f);
  EXPECT_FLOAT_EQ(n[11], -1.0f);
  EXPECT_EQ(s[1].points.size(), 18u);
  EXPECT_EQ(s[1].faces, (std::vector<int>{3, 0, 1, 2, 3, 4, 5, 3}));
  ZC_Open_Geometry(s[1].key);
  ZC_Open_Face(1);
  ZC_Show_Net_Normal(&n[0], &n[1], &n[2]);
  ZC_Close_Face();
  ZC_Close_Geometry();
  EXPECT_FLOAT_EQ(n[2], -1.0f);
}

// A square of two triangles, each with its own normal, seen from the side the first one faces: it
// is lit full on and the other, turned away, is dark, whichever way the normals are bound. Per face
// without an index, faces past the last normal take it, with a note.
TEST_F(IvFile, PerFaceNormalsLightTheirFaces) {
  const std::string square = "vertex [ -1 -1 0, 1 -1 0, 1 1 0, -1 1 0 ] normal [ 0.6 0 0.8";
  const std::string faces = " coordIndex [ 0, 1, 2, -1, 0, 2, 3, -1 ] ";
  const struct {
    const char* name;
    std::string file;
    int away;
    bool fewer;
  } cases[] = {
      {"per face", "IndexedFaceSet { vertexProperty VertexProperty { " + square +
                       ", -0.6 0 0.8 ] normalBinding PER_FACE }" + faces + "}",
       98, false},
      {"per face indexed", "IndexedFaceSet { vertexProperty VertexProperty { " + square +
                               ", -0.6 0 0.8 ] normalBinding PER_FACE_INDEXED }" + faces + "normalIndex [ 0, 1 ] }",
       98, false},
      {"strip per face", "IndexedTriangleStripSet { vertexProperty VertexProperty { " + square +
                             ", -0.6 0 0.8 ] normalBinding PER_FACE } coordIndex [ 1, 2, 0, 3, -1 ] }",
       98, false},
      {"per face, one normal", "IndexedFaceSet { vertexProperty VertexProperty { " + square +
                                   " ] normalBinding PER_FACE }" + faces + "}",
       245, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(read("#Inventor V2.1 ascii\nSeparator { " + c.file + " }\n"), InputOK);
    EXPECT_EQ(information().find("fewer normals") != std::string::npos, c.fewer);
    // The headlight shines along the view, from (3, 0, 4): on the first normal full on, on the
    // other at 0.28 of that. The default grey 0.8 takes 0.2 of it as ambient light: 0.96 and 0.384
    // of white. The square's own normal would light both alike at 0.8 (204).
    const zvtest::ScenePicture picture("/model", 48, 2.0f, ZPoint(3, 0, 4));
    const int facing = picture.At(29, 30)[1], away = picture.At(19, 18)[1];
    EXPECT_NEAR(facing, 245, 4) << away;
    EXPECT_NEAR(away, c.away, 4) << facing;
  }
}

TEST_F(IvFile, StripsPerFaceColoursAndLines) {
  ASSERT_EQ(read(std::string("Separator { ") + kTriangles +
                 "IndexedTriangleStripSet { coordIndex [ 0, 1, 3, 2, -1 ] } }\n"
                 "Separator { " +
                 kTriangles +
                 "IndexedFaceSet { VertexProperty { orderedRGBA [ 0xFF0000FF, 0x0000FFFF ] "
                 "materialBinding PER_FACE_INDEXED } coordIndex [ 0, 1, 2, -1, 0, 2, 3, -1 ] materialIndex [ "
                 "1, 0 ] } }\n"
                 "Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 2 0 0, 3 0 0, 4 0 0 ] } LineSet { "
                 "numVertices 3 } }\n"
                 "Separator { " +
                 kTriangles + "IndexedLineSet { coordIndex [ 0, 1, -1, 1, 2, 3 ] } }\n"),
            InputOK);
  const std::vector<Shell> s = shells();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].points.size(), 12u);
  float faceColors[6] = {};
  ZC_MShow_Face_Colors_By_Value(s[1].key, 0, 2, faceColors);
  EXPECT_EQ(std::vector<float>(faceColors, faceColors + 6), (std::vector<float>{0, 0, 1, 1, 0, 0}));
  const std::vector<long> lines = below("polyline");
  ASSERT_EQ(lines.size(), 3u);
  std::vector<int> counts;
  for (long k : lines) {
    int n = 0;
    ZC_Show_Polyline_Count(k, &n);
    counts.push_back(n);
  }
  EXPECT_EQ(counts, (std::vector<int>{3, 2, 3}));
}

TEST_F(IvFile, Primitives) {
  ASSERT_EQ(read("Separator { Cube { depth 4 } }\nSeparator { Cube { } }\nCylinder { radius 0.5 height 3 }\n"
                 "Separator { Text2 { string \"two words\" } }\nSphere { }\nCone { }"),
            InputOK);
  std::vector<Shell> s = shells();
  ASSERT_GE(s.size(), 2u);
  auto extent = [](const Shell& shell, int axis) {
    float top = -1e9f;
    for (size_t i = size_t(axis); i < shell.points.size(); i += 3) top = std::max(top, shell.points[i]);
    return top;
  };
  EXPECT_FLOAT_EQ(extent(s[0], 2), 2.0f);
  EXPECT_FLOAT_EQ(extent(s[0], 0), 1.0f);
  EXPECT_FLOAT_EQ(extent(s[1], 2), 1.0f);
  const std::vector<long> cylinders = below("cylinder");
  ASSERT_EQ(cylinders.size(), 1u);
  float a[3], b[3], radius = 0;
  char caps[64];
  ZC_Show_Cylinder(cylinders[0], a, b, &radius, caps);
  EXPECT_FLOAT_EQ(a[1], 1.5f);
  EXPECT_FLOAT_EQ(b[1], -1.5f);
  EXPECT_FLOAT_EQ(radius, 0.5f);
  const std::vector<long> texts = below("text");
  ASSERT_EQ(texts.size(), 1u);
  char text[256];
  float x, y, z;
  ZC_Show_Text(texts[0], &x, &y, &z, text);
  EXPECT_STREQ(text, "two words");
}

// A string is kept whole, escaped quotes and all; a list of strings gives one line each: in a Text3
// one text each, stacked downwards by the font's size (a Font before the text in its Separator, or
// the default 10) times the text's spacing; in a Text2 one text of several lines, laid on the screen.
TEST_F(IvFile, TextKeepsWholeStringsAndListsAsLines) {
  ASSERT_EQ(read("Separator { Text2 { string \"ABC 123\" } }\n"
                 "Separator { Text3 { string [ \"Line one\", \"Line two\" ] } }\n"
                 "Separator { Font { size 2 }\n"
                 "  Separator { Text3 { spacing 1.5 string [ \"a\" # note\n b \"c d\" ] } } }\n"
                 "Separator { Text2 { string \"say \\\"hi\\\" \\\\ \\n\" } }\n"
                 "Separator { Font { size 4 } } Separator { Text2 { string [ \"x\", \"y\" ] } }\n"),
            InputOK);
  const struct {
    const char* text;
    float y;
  } expect[] = {{"ABC 123", 0}, {"Line one", 0},          {"Line two", -10}, {"a", 0},  {"b", -3},
                {"c d", -6},    {"say \"hi\" \\ \\n", 0}, {"x\ny", 0}};
  const std::vector<long> texts = below("text");
  ASSERT_EQ(texts.size(), sizeof expect / sizeof expect[0]);
  for (size_t i = 0; i < texts.size(); ++i) {
    char text[4096];
    float x, y, z;
    ZC_Show_Text(texts[i], &x, &y, &z, text);
    EXPECT_STREQ(text, expect[i].text) << i;
    EXPECT_FLOAT_EQ(y, expect[i].y) << i;
  }
  // The Font before the Separator around them reaches the texts.
  char font[4096] = "";
  ZC_Open_Segment_By_Key(ownerOf(texts[3]));
  ZC_Show_Text_Font(font);
  ZC_Close_Segment();
  EXPECT_NE(std::string(font).find("size=2 oru"), std::string::npos) << font;
  // An escaped quote stands for a quote also where the reader's chunks (64 KiB) part it.
  const std::string escaped = "Text2 { string \"a\\\"b\" }";
  for (size_t at = 65533; at < 65539; ++at) {
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(read(std::string(at - escaped.find('\\'), ' ') + escaped), InputOK) << at;
    char text[64] = "";
    float x, y, z;
    ASSERT_EQ(below("text").size(), 1u) << at;
    ZC_Show_Text(below("text")[0], &x, &y, &z, text);
    EXPECT_STREQ(text, "a\"b") << at;
  }
  // A hostile number of lines keeps a bounded number and says so.
  ZC_Flush_Contents("/model", "everything");
  std::string many = "Text3 { string [";
  for (int i = 0; i < 5000; ++i) many += " \"l\"";
  ASSERT_EQ(read(many + " ] }"), InputOK);
  EXPECT_EQ(below("text").size(), 4096u);
  EXPECT_NE(information().find("904 more are left out"), std::string::npos);
}

// justification places each line against its origin (the baseline there, LEFT by default); the
// lines still run left to right.
TEST_F(IvFile, TextJustificationAlignsLines) {
  const struct {
    const char* field;
    const char* alignment;
  } cases[] = {{"", "<v"}, {"justification LEFT", "<v"}, {"justification RIGHT", ">v"}, {"justification CENTER", "*v"}};
  for (const auto& c : cases) {
    for (const char* node : {"Text2", "Text3"}) {
      SCOPED_TRACE(std::string(node) + " " + c.field);
      ZC_Flush_Contents("/model", "everything");
      ASSERT_EQ(read(std::string(node) + " { string [ \"HH\" \"HHHH\" ] " + c.field + " }"), InputOK);
      const std::vector<long> texts = below("text");
      ASSERT_EQ(texts.size(), std::string(node) == "Text2" ? 1u : 2u);
      char alignment[64] = "";
      float path[3] = {0, 0, 0};
      ZC_Open_Segment_By_Key(ownerOf(texts[0]));
      ZC_Show_Text_Alignment(alignment);
      ZC_Show_Text_Path(&path[0], &path[1], &path[2]);
      ZC_Close_Segment();
      EXPECT_STREQ(alignment, c.alignment);
      EXPECT_EQ(path[0], 1.0f);
    }
  }
}

TEST_F(IvFile, SeparatorsScopeTransformsMaterialsAndPoints) {
  ASSERT_EQ(read("Separator { Translation { translation 1 0 0 } Translation { translation 0 2 0 } "
                 "Material { diffuseColor 1 0 0 } Cube { } Material { diffuseColor 0 0 1 } Cube { } "
                 "Transform { translation 0 0 9 } }\n"
                 "Separator { Cube { } Transform { translation 5 5 5 } }\n"
                 "Separator { " +
                 std::string(kTriangles) + "Separator { IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] } } }\n"),
            InputOK);
  const std::vector<Shell> s = shells();
  ASSERT_EQ(s.size(), 4u);
  const long first = ownerOf(s[0].key), second = ownerOf(s[1].key);
  // Translations compose; the transform after the cubes reaches neither.
  EXPECT_NEAR(matrix(first)[12], 1, 1e-6);
  EXPECT_NEAR(matrix(first)[13], 2, 1e-6);
  EXPECT_NEAR(matrix(first)[14], 0, 1e-6);
  EXPECT_NEAR(matrix(second)[14], 0, 1e-6);
  EXPECT_NE(color(first).find("r=1 g=0 b=0"), std::string::npos) << color(first);
  EXPECT_NE(color(second).find("r=0 g=0 b=1"), std::string::npos) << color(second);
  EXPECT_NEAR(matrix(ownerOf(s[2].key))[12], 0, 1e-6);
  // The inner Separator takes the outer one's points.
  EXPECT_EQ(s[3].points.size(), 12u);
}

// Materials and transforms accumulate within their own Separator only: a later Material changes what
// later children get, a nested or following Separator starts afresh.
TEST_F(IvFile, SeparatorsKeepTheirMaterialsAndTransformsApart) {
  ASSERT_EQ(
      read(
          "Separator { Material { diffuseColor 1 0 0 specularColor 0 1 0 } Translation { translation 1 0 0 } "
          "Cube { } Material { diffuseColor 0 0 1 } Cube { } "
          "Separator { Material { diffuseColor 0 1 0 } Scale { scaleFactor 2 2 2 } Cube { } } Cube { } }\n"
          "Separator { Material { diffuseColor 1 1 0 } Cube { } }\n"
          "Separator { Scale { scaleFactor 3 3 3 } Cube { } }\n"
          "Separator { Cube { } }\n"
          // Plain colours and translations first, then kinds that build on them.
          "Separator { Material { diffuseColor 1 0 0 } Translation { translation 1 0 0 } Cube { } "
          "Material { specularColor 0 1 0 } Rotation { rotation 0 0 1 1.5707963 } Cube { } "
          "Material { diffuseColor 0 0 1 } Cube { } }\n"),
      InputOK);
  const std::vector<Shell> s = shells();
  ASSERT_EQ(s.size(), 10u);
  struct Expect {
    const char* rgb;  // nullptr: no colour at all
    bool specular;
    float x, scale;  // the matrix's translation and scale
  } expect[] = {{"r=1 g=0 b=0", true, 1, 1}, {"r=0 g=0 b=1", true, 1, 1},  {"r=0 g=1 b=0", false, 0, 2},
                {"r=0 g=0 b=1", true, 1, 1}, {"r=1 g=1 b=0", false, 0, 1}, {nullptr, false, 0, 3},
                {nullptr, false, 0, 1},      {"r=1 g=0 b=0", false, 1, 1}, {"r=1 g=0 b=0", true, 1, 0},
                {"r=0 g=0 b=1", true, 1, 0}};
  for (size_t i = 0; i < s.size(); ++i) {
    const long part = ownerOf(s[i].key);
    const std::string c = color(part);
    if (expect[i].rgb)
      EXPECT_NE(c.find(std::string("face=") + expect[i].rgb), std::string::npos) << i << ": " << c;
    else
      EXPECT_EQ(c, "") << i;
    EXPECT_EQ(c.find("specular") != std::string::npos, expect[i].specular) << i << ": " << c;
    const std::vector<float> m = matrix(part);
    EXPECT_NEAR(m[12], expect[i].x, 1e-6) << i;
    EXPECT_NEAR(m[0], expect[i].scale, 1e-6) << i;
  }
  // Nothing the Separators gathered their attributes in is left behind.
  EXPECT_EQ(contents("/model", "segments").size(), 5u);
}

TEST_F(IvFile, SwitchShowsTheChosenChildren) {
  struct Case {
    int which;
    std::vector<bool> shown;
  } cases[] = {{1, {false, true, false}}, {-3, {true, true, true}}, {-1, {false, false, false}}};
  for (const Case& c : cases) {
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(read("Separator { Material { diffuseColor 1 0 0 } Switch { whichChild " +
                   std::to_string(c.which) + " Cube { } Cube { } Cube { } } }"),
              InputOK);
    const std::vector<Shell> s = shells();
    ASSERT_EQ(s.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      ZC_KEY path[4] = {ownerOf(s[i].key), -1, -1, -1};
      char buf[4096] = "";
      ZC_PShow_One_Net_Visibility(1, path, "faces", buf);
      EXPECT_EQ(std::string(buf) == "on", c.shown[i]) << c.which << " child " << i << ": " << buf;
    }
    // The Separator's material still reaches the chosen geometry.
    char net[4096] = "";
    ZC_KEY path[1] = {ownerOf(s[0].key)};
    ZC_PShow_One_Net_Color(1, path, "faces", net);
    EXPECT_NE(std::string(net).find("r=1 g=0 b=0"), std::string::npos) << net;
  }
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(read("LOD { range [ 1, 2 ] level [ Cube { } Sphere { } Cube { } ] }"), InputOK);
  EXPECT_EQ(shells().size(), 3u);
}

// A Switch's choice shows as a Group would: under a view that hides edges, a sphere in either is
// drawn without its mesh's edges (black, over the sphere's own red glow).
TEST_F(IvFile, ASwitchChoiceKeepsWhatTheViewHides) {
  const std::string sphere = "Separator { Material { diffuseColor 0 0 0 emissiveColor 1 0 0 } Sphere { } }";
  for (const std::string& file :
       {"Group { " + sphere + " }", "Switch { whichChild 1 Cube { } " + sphere + " }",
        "Switch { whichChild -3 " + sphere + " }"}) {
    SCOPED_TRACE(file);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(InputOK, read(file));
    // The sphere fills a disk of 16 pixels about the middle.
    EXPECT_TRUE(zvtest::ScenePicture("/model", 48, 1.5f).RedDiskAtTheMiddle(12));
  }
}

// Only a Separator isolates: a Group (and Collision) reads the state before it and leaves its changes
// to the nodes after it, at the top level as inside a Separator; so do the points of a Switch's chosen
// child; points given a name by DEF come back with USE.
TEST_F(IvFile, GroupsPassTheStateOnAndOnlySeparatorsIsolate) {
  const std::string quad = "IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] }";
  const std::string one = "Coordinate3 { point [ 9 9 9 ] }";
  const std::string cases[] = {
      "Separator { " + std::string(kTriangles) + "Group { " + quad + " } }",
      std::string(kTriangles) + "Group { Collision { " + quad + " } }",
      "Separator { Group { " + std::string(kTriangles) + "} " + quad + " }",
      "Separator { " + std::string(kTriangles) + "Separator { " + one + " } " + quad + " }",
      "Separator { DEF P " + std::string(kTriangles) + "} Separator { " + one + " USE P " + quad + " }",
      "Separator { Switch { whichChild 1 " + one + " " + kTriangles + "} " + quad + " }",
      "Separator { " + std::string(kTriangles) + "Switch { whichChild -1 Group { " + one + " } } " + quad + " }",
  };
  for (const std::string& c : cases) {
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(read(c), InputOK) << c << "\n" << information();
    const std::vector<Shell> s = shells();
    ASSERT_EQ(s.size(), 1u) << c;
    EXPECT_EQ(s[0].points, (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0})) << c;
  }
  // A FaceSet with points of its own is a shell over them, and leaves the state as it was.
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(read("Separator { " + std::string(kTriangles) +
                 "FaceSet { vertexProperty VertexProperty { vertex [ 0 0 0, 2 0 0, 0 2 0 ] } numVertices 3 } " +
                 quad + " }"),
            InputOK);
  ASSERT_EQ(shells().size(), 2u);
  EXPECT_EQ(shells()[0].points, (std::vector<float>{0, 0, 0, 2, 0, 0, 0, 2, 0}));
  EXPECT_EQ(shells()[1].points.size(), 12u);
  // A Group given a name reads over the state around it, with points of its own as a Separator
  // would; it is built once, in its definition, and shown where it is used.
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(read("Separator { " + std::string(kTriangles) + "DEF G Group { Translation { translation 3 0 0 } " +
                 quad + " Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } IndexedFaceSet { coordIndex [ 0, 1, 2 ] } } " +
                 quad + " USE G }"),
            InputOK);
  {
    const std::vector<long> defined = below("shell", "?Include Library/IV/Def/G/...");
    ASSERT_EQ(defined.size(), 2u);
    EXPECT_EQ(shell(defined[0]).points.size(), 12u);
    EXPECT_EQ(shell(defined[1]).points.size(), 9u);
    EXPECT_NEAR(matrix(ownerOf(defined[1]))[12], 3, 1e-6);
    const std::vector<Shell> after = shells();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].points.size(), 12u);
    EXPECT_EQ(below("include", "/model/...").size(), 2u);
  }
  // A Group below a Switch leaves the state as it was.
  ZC_Flush_Contents("/model", "everything");
  EXPECT_EQ(read("Separator { " + std::string(kTriangles) + "Switch { whichChild 0 Group { " + one + " } } " +
                 quad + " }"),
            InputOK);
  // Materials and transforms set inside a Group reach the geometry after it, once.
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(read("Separator { Group { Material { diffuseColor 1 0 0 } Translation { translation 2 0 0 } } "
                 "Group { Cube { } } Cube { } }"),
            InputOK);
  const std::vector<Shell> s = shells();
  ASSERT_EQ(s.size(), 2u);
  for (const Shell& cube : s) {
    const long part = ownerOf(cube.key);
    EXPECT_NE(color(part).find("r=1 g=0 b=0"), std::string::npos) << color(part);
    EXPECT_NEAR(matrix(part)[12], 2, 1e-6);
    EXPECT_NEAR(matrix(ownerOf(part))[12], 0, 1e-6);
  }
}

// A named Group hands on the materials of each use inside it: a chain that uses the Group before it
// twice at every level hands on what the last use set, not twice the level below's list, so 64
// levels read at once.
TEST_F(IvFile, GroupsUsedTwiceAtEveryLevelHandOnTheLastMaterial) {
  struct Case {
    const char* bottom;
    const char* between;  // stands between a level's two uses
    const char* expect;
  };
  const Case cases[] = {
      {"Material { diffuseColor 1 0 0 }", "", "r=1 g=0 b=0"},
      {"Material { diffuseColor 1 0 0 }", "Material { diffuseColor 0 1 0 }", "r=1 g=0 b=0"},
      {"Material { diffuseColor 0 0 1 specularColor 1 1 1 }", "Material { diffuseColor 0 1 0 }",
       "r=0 g=0 b=1"},
  };
  for (const Case& c : cases) {
    std::string text = "Separator { DEF G0 Group { " + std::string(c.bottom) + " } ";
    for (int i = 1; i < 64; ++i)
      text += "DEF G" + std::to_string(i) + " Group { USE G" + std::to_string(i - 1) + " " + c.between +
              " USE G" + std::to_string(i - 1) + " } ";
    text += "Cube { } }";
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(read(text), InputOK) << information();
    const std::vector<Shell> s = shells();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NE(color(ownerOf(s[0].key)).find(c.expect), std::string::npos) << color(ownerOf(s[0].key));
  }
}

// Nodes the reader does not build are passed over with their bodies and listed with their counts;
// a file of which nothing is read fails with that list, and so does the binary form.
TEST_F(IvFile, NodesNotReadAreListedAndAFileOfNoneFails) {
  ASSERT_EQ(read("Separator { NurbsSurface { numUControlPoints 2 uKnotVector [ 0, 1 ] } Cube { } "
                 "TriangleStripSet { numVertices [ 3 ] } NurbsSurface { } }"),
            InputOK);
  EXPECT_EQ(shells().size(), 1u);
  EXPECT_NE(information().find("not read: NurbsSurface (2), TriangleStripSet (1)"), std::string::npos);
  for (const std::string& text : {std::string("Separator { Material { } NurbsSurface { } }"),
                                 std::string("#Inventor V2.1 binary\n") + std::string(8, '\0') + "\x01\x02"}) {
    ZC_Flush_Contents("/model", "everything");
    EXPECT_EQ(read(text), InputFail);
    const std::string info = information();
    EXPECT_NE(info.find(kFailText + dir.file("in.iv") + ": "), std::string::npos) << info;
    EXPECT_NE(info.find(text[0] == '#' ? "binary" : "nothing in it is read; passed over: NurbsSurface (1)"),
              std::string::npos)
        << info;
  }
  // A file of nothing at all is no failure.
  EXPECT_EQ(read("#Inventor V2.1 ascii\n"), InputOK);
}

// A gzip file (here "#Inventor V2.1 ascii" and a Cube, packed) is refused as compressed, with what to
// do instead; nothing else is said of it, and nothing is built.
TEST_F(IvFile, GzipFilesAreRefusedAsCompressed) {
  const char packed[] =
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x53\xf6\xcc\x2b\x4b\xcd\x2b\xc9\x2f\x52\x08\x33"
      "\xd2\x33\x54\x48\x2c\x4e\xce\xcc\xe4\x72\x2e\x4d\x4a\x55\xa8\x56\xa8\xe5\x02\x00\xc2\xc6\x94"
      "\x44\x1e\x00\x00\x00";
  EXPECT_EQ(read(std::string(packed, sizeof packed - 1)), InputFail);
  EXPECT_EQ(information(), kFailText + dir.file("in.iv") +
                               ": the file is compressed (gzip): this reader takes the text form; unpack it "
                               "first (gunzip)");
  EXPECT_TRUE(shells().empty());
}

// A failure names the file, the reason and the byte where the read stopped.
TEST_F(IvFile, FailuresSayWhyAndWhere) {
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {"Cube { }\nSeparator { Sphere { radius 2 ", "the data ends inside the Sphere node that starts at byte 21"},
      {"Separator { Coordinate3 { point [ 0 0 0 ] } IndexedFaceSet { coordIndex [ 0, 5, 1 ] } }",
       "the IndexedFaceSet node that starts at byte 44 cannot be read"},
      {std::string("Cube { width 1 }\nCube { x") + '\0' + " }", "a NUL byte: the data is not text (at byte 25)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read(c.text), InputFail) << c.text;
    const std::string info = information();
    EXPECT_NE(info.find(kFailText + dir.file("in.iv") + ": " + c.why), std::string::npos) << info;
    EXPECT_NE(info.find("(at byte "), std::string::npos) << info;
  }
}

// A node that cannot be read says why: the innermost one names itself and its cause, and the
// nodes around it add nothing.
TEST_F(IvFile, EveryRefusalNamesItsCause) {
  const std::string points = "Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } ";
  const std::string colours = "IndexedFaceSet { VertexProperty { orderedRGBA [ 0xFF0000FF, 0x00FF00FF ] ";
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "Separator { ";
  const struct {
    std::string text;
    const char *node, *why;
  } cases[] = {
      {deep + "Cube { }", "Separator", "nested too deeply (more than 256 levels)"},
      {"ImageTexture { url [ \"a.png\" b.png ] }", "ImageTexture",
       "\"b.png\" in a url list, where a string in double quotes should be"},
      {points + "FaceSet { startIndex 2 numVertices 3 } }", "FaceSet",
       "startIndex 2 and numVertices need 5 points (there are 3)"},
      {points + "FaceSet { startIndex -1 numVertices 3 } }", "FaceSet", "startIndex -1 is below 0"},
      {points + "FaceSet { numVertices [ 3, 0 ] } }", "FaceSet", "numVertices 0 makes a face of no points"},
      {points + "LineSet { startIndex 1 numVertices [ 2, 1 ] } }", "LineSet",
       "startIndex 1 and numVertices need 4 points (there are 3)"},
      {points + "QuadMesh { verticesPerColumn 2 verticesPerRow 2 } }", "QuadMesh",
       "startIndex 0, verticesPerColumn 2 and verticesPerRow 2 need 4 points (there are 3)"},
      {points + "QuadMesh { verticesPerColumn -2 verticesPerRow 2 } }", "QuadMesh",
       "verticesPerColumn -2 is below 0"},
      {points + "IndexedFaceSet { coordIndex [ 0, 1, 5, -1 ] } }", "IndexedFaceSet",
       "index 5 of coordIndex is out of range (there are 3 points)"},
      {points + "IndexedLineSet { coordIndex [ 0, -2 ] } }", "IndexedLineSet",
       "index -2 of coordIndex is out of range (there are 3 points)"},
      {"Separator { Coordinate3 { point [ 0 0 0, 1 0 0, nan 1 0 ] } IndexedFaceSet { coordIndex [ 0, 1, 2 ] "
       "} }",
       "IndexedFaceSet", "point 2 is not a finite number"},
      {points + colours + "materialBinding PER_FACE_INDEXED } coordIndex [ 0, 1, 2 ] materialIndex [ 3 ] } }",
       "IndexedFaceSet", "index 3 of materialIndex is out of range (there are 2 colours)"},
      {points + colours +
           "materialBinding PER_FACE_INDEXED } coordIndex [ 0, 1, 2, -1, 2, 1, 0 ] materialIndex [ 1 ] } }",
       "IndexedFaceSet", "materialIndex has 1 entry for 2 faces"},
      {points + colours +
           "materialBinding PER_VERTEX_INDEXED } coordIndex [ 0, 1, 2 ] materialIndex [ 0, 1, 2 ] } }",
       "IndexedFaceSet", "index 2 of materialIndex is out of range (there are 2 colours)"},
      {points + colours + "materialBinding PER_VERTEX_INDEXED } coordIndex [ 0, 1, 2 ] } }", "IndexedFaceSet",
       "index 2 of coordIndex, used for the colours, is out of range (there are 2 colours)"},
      {points +
           "IndexedTriangleStripSet { VertexProperty { normal [ 0 0 1 ] normalBinding PER_FACE_INDEXED } "
           "coordIndex [ 0, 1, 2, 0 ] normalIndex [ 0 ] } }",
       "IndexedTriangleStripSet", "normalIndex has 1 entry for 2 triangles"},
      {points + "Normal { vector [ 0 0 1, 0 0 1 ] } IndexedFaceSet { coordIndex [ 0, 1, 2 ] normalIndex [ 0, "
                "1 ] } }",
       "IndexedFaceSet", "normalIndex does not give the faces of coordIndex, corner for corner"},
      {points + "IndexedFaceSet { coordIndex [ 0, 1, 2 ] textureCoordIndex [ 0, 1, 7 ] "
                "VertexProperty { texCoord [ 0 0, 1 0, 1 1 ] } } }",
       "IndexedFaceSet", "index 7 of textureCoordIndex is out of range (there are 3 texture coordinates)"},
      {points + "IndexedFaceSet { coordIndex [ 0, 1, 2 ] VertexProperty { texCoord [ 0 0 ] } } }",
       "IndexedFaceSet",
       "index 1 of coordIndex, used for the texture coordinates, is out of range (there is 1 texture "
       "coordinate)"},
      {points +
           "DEF F IndexedFaceSet { coordIndex [ 0, 1, 2 ] } Coordinate3 { point [ 0 0 0, 1 0 0 ] } USE F }",
       "USE",
       "its definition F, read again over the points here, fails: the IndexedFaceSet node that starts at "
       "byte 64 "
       "cannot be read: index 2 of coordIndex is out of range (there are 2 points)"},
      {"Texture2 { wrapS YES }", "Texture2", "\"YES\" where TRUE or FALSE should be"},
      {"Texture2 { image 2 1.5 3 0xFF0000 0x00FF00 }", "Texture2",
       "\"1.5\" where a whole number from 0 to 4294967295 should be"},
      {"Texture2 { image 2 1 5 0xFF0000 0x00FF00 }", "Texture2",
       "an image of 2 x 1 pixels of 5 components (1 to 4 are read)"},
      {"Texture2 { image 100000 100000 3 0xFF0000 }", "Texture2",
       "an image of 100000 x 100000 pixels, more than the largest read (16777216 pixels)"},
      {"Texture2 { image 100 100 3 0xFF0000 }", "Texture2",
       "an image of 100 x 100 pixels, more than the file holds"},
      {"Separator { Font { name Serif } Text3 { string \"a\" } }", "Font",
       "a string in double quotes expected"},
      {"Text2 { string \"" + std::string(5000, 't') + "\" }", "Text2",
       "a string longer than 4095 characters"},
      {"Font { name \"a\nb\" }", "Font",
       "the font name \"a\\x0ab\" cannot name a font (it holds a control character or all three quote marks)"},
      {"DEF a'b\"c`d Cube { }", "DEF",
       "the DEF name \"a'b\"c`d\" cannot name a segment (it holds a control character or all three quote "
       "marks)"},
      {"Separator { DEF A ] }", "DEF", "DEF A names no node: a \"]\" follows it"},
      {"USE a'b\"c`d", "USE",
       "the USE name \"a'b\"c`d\" cannot name a segment (it holds a control character or all three quote "
       "marks)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 200));
    EXPECT_EQ(read(c.text), InputFail);
    const std::string info = information();
    const size_t at =
        info.find(kFailText + dir.file("in.iv") + ": the " + c.node + " node that starts at byte ");
    EXPECT_NE(at, std::string::npos) << info;
    EXPECT_NE(info.find(" cannot be read: " + std::string(c.why) + " (at byte ", at), std::string::npos)
        << info;
  }
}

// The end of the data names the node it ends in, whatever stands where its name should be: a name
// with a comment behind it or inside it.
TEST_F(IvFile, TheEndOfTheDataNamesTheNodeItEndsIn) {
  const struct {
    const char *text, *why;
  } cases[] = {
      {"Cube { }\nSphere#ab\n", "the data ends inside the Sphere node that starts at byte 9 (at byte 19)"},
      {"Cube { }\nSph#ab\n  ere", "the data ends inside the Sphere node that starts at byte 9 (at byte 21)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read(c.text), InputFail) << c.text;
    EXPECT_NE(information().find(kFailText + dir.file("in.iv") + ": " + c.why), std::string::npos) << c.text;
  }
}

// A bracket where a node should be names no node: it alone is passed over, with a note that names it
// and its byte, and the node after it is read as itself (not passed over as the bracket's body).
TEST_F(IvFile, AStrayBracketIsPassedOverAlone) {
  const struct {
    const char *before, *bracket, *after;
  } cases[] = {
      {"Separator { Separator { Cube { } ", "]",
       " Separator { Translation { translation 3 0 0 } Sphere { } } } }"},
      {"Separator { Cube { } ", "[", " Sphere { } }"},
      {"Separator { Cube { } ", "{", " Sphere { } }"},
      {"Cube { } ", "}", " Sphere { }"},
      {"Cube { } ", "]", " Sphere { }"},
      {"Separator { Cube { } Group { ", "]", " Sphere { } } }"},
      {"Cube { } LOD { level [ ", "{", " Sphere { } ] }"},
  };
  for (const auto& c : cases) {
    const std::string text = std::string(c.before) + c.bracket + c.after;
    SCOPED_TRACE(text);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(read(text), InputOK);
    // The cube and the sphere: a sphere has more points than a cube's 24.
    const std::vector<Shell> s = shells();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_GT(s[1].points.size(), 24u * 3);
    const std::string info = information();
    EXPECT_NE(info.find(dir.file("in.iv") + ": a \"" + c.bracket + "\" at byte " +
                        std::to_string(std::strlen(c.before)) + ", where a node should be, is passed over"),
              std::string::npos)
        << info;
    EXPECT_EQ(info.find("nodes passed over"), std::string::npos) << info;
  }
  // In a Switch a bracket takes no place among the children: the second child is the sphere.
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(read("Switch { whichChild 1 Cube { } ] Sphere { } }"), InputOK);
  const std::vector<Shell> s = shells();
  ASSERT_EQ(s.size(), 2u);
  ZC_KEY path[1] = {ownerOf(s[1].key)};
  char visibility[4096] = "";
  ZC_PShow_One_Net_Visibility(1, path, "faces", visibility);
  EXPECT_EQ(std::string(visibility), "on");
}

TEST_F(IvFile, TopLevelGroupsLeaveNothingInTheRoot) {
  auto roots = [] {
    std::set<std::string> out;
    for (auto& c : contents("/", "segments")) out.insert(pathOf(c.second));
    return out;
  };
  std::set<std::string> before = roots();
  before.erase("/include library");
  ASSERT_EQ(read("Separator { Material { diffuseColor 1 0 0 } Cube { } }\nSwitch { whichChild 0 Cube { } }"),
            InputOK);
  std::set<std::string> after = roots();
  after.erase("/include library");
  EXPECT_EQ(after, before);
}

// Points a DEF'd face set is built over are kept for a later USE: they hold what they read, not the room
// their list grew into, so thousands of them read (in a child, so that a failure is its
// own) within a little more address space than the process had.
TEST_F(IvFile, DefinedFaceSetsKeepOnlyThePointsTheyRead) {
#if defined(ZV_ADDRESS_SANITIZER)
  GTEST_SKIP() << "the instrumented build reserves more address space than the limit";
#endif
  std::string text = "#Inventor V2.1 ascii\n";
  for (int i = 0; i < 4000; ++i)
    text += "Separator { Coordinate3 { point [ " + std::to_string(i) +
            " 0 0, 1 0 0, 0 1 0, 1 1 0, 2 0 0, 2 1 0 ] } DEF F" + std::to_string(i) +
            " IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 1, 3, 2, -1, 4, 5, 3, -1 ] } }\n";
  zvtest::writeFile(dir.file("faces.iv"), text);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    alarm(60);
    const rlim_t most = rlim_t(zvtest::AddressSpace() + (uint64_t(384) << 20));
    const rlimit limit = {most, most};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    // Whatever happens, the child ends here: it must not go on with the parent's tests.
    try {
      const long into = ZC_Create_Segment("/faces");
      if (reader.FileInputByKey(dir.file("faces.iv").c_str(), into, nullptr) != InputOK) _exit(1);
      _exit(below("include", "/faces/...").size() == 4000 ? 0 : 2);
    } catch (...) {
      _exit(4);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Exporters name every node. A file so named draws as its twin without the names, and a definition
// gets a style of its parent only where the style carries something: not for a Separator (what it sets
// stays inside) nor for a node shown in a part of its own (the definition sets it again inside).
TEST_F(IvFile, NamedNodesDrawAsTheirTwinWithoutStylesThatCarryNothing) {
  auto file = [](bool named) {
    const std::string out = zvtest::NamedTwin(named, 3, [](const zvtest::DefName& def, int i, const char* colour) {
      const std::string n = std::to_string(i);
      return def("T" + n) + "Separator { Translation { translation " + std::to_string(3 * i - 3) + " 0 0 } " +
             def("M" + n) + "Material { diffuseColor " + colour + " } " + def("C" + n) + "Cube { } }";
    });
    // A cube used again where no material is set: the named file's USE, the twin's copy.
    return out + "Separator { Translation { translation 0 2.5 0 } " + (named ? "USE C0" : "Cube { }") +
           " }\n";
  };
  ASSERT_EQ(read(file(true)), InputOK);
  const zvtest::ScenePicture named("/model", 48, 5.0f);
  // The use's alone.
  EXPECT_EQ(
      contents("/model/...", "styles").size() + contents("?Include Library/IV/Def/...", "styles").size(), 1u);
  model = ZC_Create_Segment("/plain");
  ASSERT_EQ(read(file(false)), InputOK);
  const zvtest::ScenePicture plain("/plain", 48, 5.0f);
  EXPECT_GT(named.Lit(), 100);
  EXPECT_EQ(named.Differing(plain), 0);
}

TEST_F(IvFile, DefinitionsAreSharedRenamedAndNeverIncludeThemselves) {
  ASSERT_EQ(read("DEF Box Cube { }\nUSE Box\nUSE Box\ndef Other Cube { }\n"), InputOK);
  std::vector<long> includes = below("include", "/model");
  ASSERT_EQ(includes.size(), 3u);
  char path[1024];
  std::set<long> targets;
  for (long k : includes) targets.insert(ZC_Show_Include_Segment(k, path));
  EXPECT_EQ(targets.size(), 1u);
  EXPECT_EQ(ZC_QShow_Existence("?Include Library/IV/Def/Other", "self"), 0);
  // A second definition moves the first aside under a numbered name.
  ASSERT_EQ(read("DEF Box Sphere { }\n"), InputOK);
  int numbered = 0;
  for (auto& c : contents("?Include Library/IV/Def", "segments")) {
    std::string name = pathOf(c.second);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char ch) { return char(std::tolower(ch)); });
    name = name.substr(name.rfind('/') + 1);
    name.erase(std::remove(name.begin(), name.end(), '\''), name.end());
    if (name.rfind("box", 0) == 0 && name != "box") ++numbered;
  }
  EXPECT_EQ(numbered, 1);
  // A name is one component, whatever it holds.
  ASSERT_EQ(read("DEF a/../../b Cube { }\n"), InputOK);
  EXPECT_GT(ZC_QShow_Existence("?Include Library/IV/Def/'a/../../b'", "self"), 0);

  EXPECT_EQ(read("DEF a'b\"c`d Cube { }\n"), InputFail);

  // A USE of a name no file defined is left out with a note, as in VRML, and defines nothing.
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(read("Cube { } USE Nowhere\n"), InputOK);
  EXPECT_NE(information().find("USE of the undefined name \"Nowhere\" is left out"), std::string::npos);
  EXPECT_TRUE(below("include", "/model/...").empty());
  EXPECT_EQ(ZC_QShow_Existence("?Include Library/IV/Def/Nowhere", "self"), 0);

  // A definition that uses itself reads, with the use skipped, and leaves no cycle behind.
  ASSERT_EQ(read("DEF A Separator { Cube { } USE A }\n"), InputOK);
  EXPECT_NE(information().find("USE A"), std::string::npos);
  ZOutputHandlerOptions options;
  ZIOUtilityStl stl;
  EXPECT_EQ(stl.FileOutputByKey(dir.file("out.stl").c_str(), model, &options), OutputOK);
  ZIOUtilityPly ply;
  EXPECT_EQ(ply.FileOutputByKey(dir.file("out.ply").c_str(), model, &options), OutputOK);
  ZIOUtilityObj obj;
  EXPECT_EQ(obj.FileOutputByKey(dir.file("out.obj").c_str(), model, &options), OutputOK);
}

// A named Separator is built in its definition, one level less to draw, and every use (a DEF's, a
// USE's, under any name) includes that one segment.
TEST_F(IvFile, ADefinedSeparatorIsBuiltInItsDefinition) {
  ASSERT_EQ(read("DEF S Separator { Translation { translation 2 0 0 } Cube { } }\n"
                 "DEF a.b Separator { Cube { } }\nUSE S\nUSE a.b\n"),
            InputOK);
  const long s = ZC_Create_Segment("?Include Library/IV/Def/S"),
             ab = ZC_Create_Segment("?Include Library/IV/Def/'a.b'");
  const std::vector<long> cube = below("shell", "?Include Library/IV/Def/S/..."),
                          other = below("shell", "?Include Library/IV/Def/'a.b'/...");
  ASSERT_EQ(cube.size(), 1u);
  ASSERT_EQ(other.size(), 1u);
  // The part with the matrix carried to it is the definition's own child.
  EXPECT_EQ(ownerOf(ownerOf(cube[0])), s);
  EXPECT_NEAR(matrix(ownerOf(cube[0]))[12], 2, 1e-6);
  EXPECT_EQ(ownerOf(ownerOf(other[0])), ab);
  const std::vector<long> includes = below("include", "/model");
  ASSERT_EQ(includes.size(), 4u);
  char path[1024];
  std::map<long, int> targets;
  for (long k : includes) ++targets[ZC_Show_Include_Segment(k, path)];
  EXPECT_EQ(targets, (std::map<long, int>{{s, 2}, {ab, 2}}));
}

TEST_F(IvFile, IndicesBeyondTheirArraysFail) {
  const std::string points = "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] }";
  const char* cases[] = {
      "IndexedFaceSet { coordIndex [ 0, 1, 99, -1 ] }",
      "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] textureCoordIndex [ 0, 1 ] "
      "VertexProperty { texCoord [ 0 0, 1 0, 1 1 ] } }",
      "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] textureCoordIndex [ 0, 1, 7 ] "
      "VertexProperty { texCoord [ 0 0, 1 0, 1 1 ] } }",
      // Texture indices equal to coordIndex (given or implied) still address fewer coordinates.
      "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] textureCoordIndex [ 0, 1, 2, -1 ] "
      "VertexProperty { texCoord [ 0 0, 1 0 ] } }",
      "IndexedFaceSet { coordIndex [ 0, 1, 2 ] VertexProperty { texCoord [ 0 0 ] } }",
      "IndexedFaceSet { VertexProperty { normal [ 0 0 1 ] normalBinding PER_FACE_INDEXED } "
      "coordIndex [ 0, 1, 2, -1, 2, 1, 0 ] normalIndex [ 0 ] }",
      "IndexedFaceSet { VertexProperty { orderedRGBA [ 0xFF ] materialBinding PER_FACE_INDEXED } "
      "coordIndex [ 0, 1, 2 ] materialIndex [ 3 ] }",
      "Normal { vector [ 0 0 1 ] } IndexedFaceSet { coordIndex [ 0, 1, 2 ] normalIndex [ 0, 0, 1 ] }",
      "IndexedLineSet { coordIndex [ 0, 5 ] }",
      "LineSet { numVertices 4 }",
      "FaceSet { numVertices [ 3, 1 ] }",
      "QuadMesh { VertexProperty { vertex [ 0 0 0, 1 0 0, 0 1 0, 1 1 0 ] } verticesPerColumn 3 "
      "verticesPerRow 2 }",
  };
  for (const char* c : cases) {
    ZC_Flush_Contents("/model", "everything");
    EXPECT_EQ(read("Separator { " + points + " " + c + " }"), InputFail) << c;
    EXPECT_TRUE(shells().empty()) << c;
  }
  // In range, the same nodes read; a lone unbracketed index is a face of one corner.
  ZC_Flush_Contents("/model", "everything");
  EXPECT_EQ(
      read("Separator { " + points +
           " FaceSet { numVertices [ 3 ] } LineSet { numVertices -2 } IndexedFaceSet { coordIndex 2 } }"),
      InputOK);
  const std::vector<Shell> s = shells();
  ASSERT_EQ(s.size(), 2u);
  // The FaceSet's shell first, where it stands.
  EXPECT_EQ(s[0].faces, (std::vector<int>{3, 0, 1, 2}));
  EXPECT_EQ(s[1].faces, (std::vector<int>{1, 2}));
}

TEST_F(IvFile, HugeVertexCountsAreRefusedAndTheSeparatorGoesOn) {
  ASSERT_EQ(
      read("Separator { Coordinate3 { point [ 0 0 0 ] } FaceSet { numVertices [ 2000000000 ] } Cube { } }\n"
           "Separator { FaceSet { numVertices [ -3 ] } Cube { } }"),
      InputOK);
  EXPECT_EQ(shells().size(), 2u);
  const std::string info = information();
  EXPECT_NE(info.find("a FaceSet is left out: numVertices take 2000000000 points, more than the file holds"),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("a FaceSet is left out: numVertices -3 is below 0"), std::string::npos) << info;
}

// A FaceSet's counts take their points once its fields are all read, whatever order they stand in;
// counts past the points there are fail the read whether points come before them or not.
TEST_F(IvFile, FaceSetCountsTakeTheirPointsWhereverTheFieldsStand) {
  const std::string six = "[ 0 0 0, 1 0 0, 0 1 0, 1 1 0, 2 0 0, 2 1 0 ] ";
  const struct {
    std::string scene;
    std::vector<int> faces;  // none: the read fails
  } cases[] = {
      {"Coordinate3 { point " + six + "} FaceSet { numVertices [ 3 ] startIndex 2 }", {3, 2, 3, 4}},
      {"FaceSet { numVertices [ 3 ] vertexProperty VertexProperty { vertex " + six + "} }", {3, 0, 1, 2}},
      {"Coordinate3 { point " + six + "} FaceSet { numVertices [ 3 ] numVertices 3 }",
       {3, 0, 1, 2, 3, 3, 4, 5}},
      {"Coordinate3 { point " + six + "} FaceSet { numVertices [ 3, 4 ] }", {}},
      {"FaceSet { numVertices [ 7 ] vertexProperty VertexProperty { vertex " + six + "} }", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    ZC_Flush_Contents("/model", "everything");
    const ZFileInputResult result = read("#Inventor V2.1 ascii\nSeparator { " + c.scene + " }");
    if (c.faces.empty()) {
      EXPECT_NE(result, InputOK);
      EXPECT_NE(information().find("numVertices need"), std::string::npos);
      continue;
    }
    ASSERT_EQ(result, InputOK);
    const std::vector<Shell> s = shells();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].faces, c.faces);
  }
}

TEST_F(IvFile, DeepNestingFailsInsteadOfExhaustingTheStack) {
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "Separator { ";
  EXPECT_EQ(read(deep), InputFail);
  std::string groups;
  for (int i = 0; i < 5000; ++i) groups += "Group { ";
  for (int i = 0; i < 5000; ++i) groups += "} ";
  EXPECT_EQ(read(groups), InputFail);
}

// A file of every node kind, cut at many lengths: each prefix reads or fails, in time.
TEST_F(IvFile, EveryPrefixOfAFullSceneReadsOrFails) {
  const std::string scene =
      "#Inventor V2.1 ascii\n"
      "DEF Shared Separator { ShapeHints { vertexOrdering COUNTERCLOCKWISE } Font { name \"DEFAULT\" size 2 "
      "}\n"
      "  Material { diffuseColor 1 0 0 specularColor 1 1 1 ambientColor 0.1 0.1 0.1 shininess 0.5 }\n"
      "  Transform { center 1 0 0 scaleFactor 2 2 2 scaleOrientation 0 1 0 0.5 rotation 0 0 1 0.3 }\n"
      "  MatrixTransform { matrix 1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1 } RotationXYZ { axis X angle 0.2 }\n"
      "  Texture2 { image 2 2 4 0xFF0000FF 0x00FF00FF 0x0000FFFF 0xFFFFFFFF wrapS TRUE wrapT TRUE }\n"
      "  TextureCoordinateBinding { value PER_VERTEX } TextureCoordinate2 { point [ 0 0, 1 1 ] }\n"
      "  Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] } Normal { vector [ 0 0 1, 0 0 1, 0 0 1, 0 0 1 ] "
      "}\n"
      "  IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 0, 2, 3, -1 ] normalIndex -1\n"
      "    VertexProperty { texCoord [ 0 0, 1 0, 1 1, 0 1 ] orderedRGBA [ 0xFF0000FF ] materialBinding "
      "OVERALL } }\n"
      "  IndexedTriangleStripSet { coordIndex [ 0, 1, 3, 2 ] }\n"
      "  IndexedLineSet { coord Coordinate3 { point [ 0 0 0, 1 1 1 ] } color Color { color [ 1 0 0 ] }\n"
      "    coordIndex [ 0, 1, -1 ] }\n"
      "  FaceSet { numVertices [ 3 ] } LineSet { numVertices 2 }\n"
      "  QuadMesh { VertexProperty { vertex [ 0 0 0, 1 0 0, 0 1 0, 1 1 0 ] } verticesPerColumn 2 "
      "verticesPerRow 2 }\n"
      "  Text2 { string \"hello there\" justification RIGHT spacing 2 } Text3 { string hi }\n"
      "  Cube { width 1 } Sphere { radius 2 } Cylinder { height 1 } Cone { bottomRadius 3 }\n"
      "  Switch { whichChild 0 Cube { } Group { bboxSize 1 1 1 Sphere { } } }\n"
      "  LOD { center 0 0 0 range [ 1 ] level [ Cube { } ] } Collision { Cube { } }\n"
      "  Shape { appearance Appearance { material Material { diffuseColor 0 1 0 } } geometry Cube { } }\n"
      "  Group { children [ Cube { } Sphere { } ] } Unknown { a [ 1 { 2 } ] }\n"
      "  ImageTexture { url \"none.png\" }\n"
      "}\nUSE Shared\n";
  const std::string path = dir.file("cut.iv");
  zvtest::truncationSweep(
      path, zvtest::Bytes(scene.begin(), scene.end()),
      [&](size_t length) {
        ZC_Flush_Contents("/model", "everything");
        const ZFileInputResult result = reader.FileInputByKey(path.c_str(), model, nullptr);
        EXPECT_TRUE(result == InputOK || result == InputFail) << length;
        information();
      },
      250);
  // The whole file reads, its missing image left out.
  zvtest::writeFile(path, scene);
  EXPECT_EQ(reader.FileInputByKey(path.c_str(), model, nullptr), InputOK);
  EXPECT_GE(below("shell", "/include library/iv/def/...").size(), 8u);
}


// ---- colours as the format defines them ----

// The model drawn under what a view sets on its scene: faces green, lines and text blue.
zvtest::ScenePicture InView(ZPoint eye = ZPoint(0, 0, 5), float half = 2.0f) {
  ZC_Open_Segment("/view scene");
  ZC_Flush_Contents(".", "everything");
  ZC_Set_Color("faces = green, lines = text = edges = markers = blue");
  ZC_Include_Segment("/model");
  ZC_Close_Segment();
  return zvtest::ScenePicture("/view scene", 48, half, eye);
}

bool IsGrey(const zvtest::Rgb& c) {
  return c[0] > 100 && std::abs(c[0] - c[1]) < 12 && std::abs(c[1] - c[2]) < 12;
}
// Orange, with the white highlight a face toward the light has.
bool IsOrange(const zvtest::Rgb& c) { return c[0] > 200 && c[1] > 90 && c[1] < 200 && c[1] - c[2] > 60; }
// The outlet's plate: light, with blue well below red.
bool IsBeige(const zvtest::Rgb& c) { return c[0] > 200 && c[1] > 150 && c[0] - c[2] > 50 && c[1] - c[2] > 30; }

// Per-face colours of a VertexProperty colour each face, an overall one the whole shape; per-vertex
// ones still blend across; a BaseColor sets the diffuse colour; an empty diffuse list leaves the
// colour around; no Material gives the default grey; emission shows on a black face.
TEST_F(IvFile, MaterialsAndColourBindingsAsTheFormatDefinesThem) {
  const std::string quads =
      "vertex [ -2 -1 0, 0 -1 0, 0 1 0, -2 1 0, 2 -1 0, 2 1 0 ] ";
  const std::string faces = " coordIndex [ 0, 1, 2, 3, -1, 1, 4, 5, 2, -1 ] ";
  auto redLeftOfBlue = [](const zvtest::ScenePicture& p) {
    const auto red = p.Red(), blue = p.Blue();
    return red.count > 100 && blue.count > 100 && red.x < blue.x;
  };
  auto only = [](zvtest::RgbTest test) {
    return [test](const zvtest::ScenePicture& p) {
      const zvtest::WindowPixels px = p.Pixels();
      return px.count(test) > 300 && px.count(zvtest::ScenePicture::IsGreen) == 0;
    };
  };
  const struct {
    const char* name;
    std::string file;
    std::function<bool(const zvtest::ScenePicture&)> expect;
  } cases[] = {
      {"per face", "IndexedFaceSet { vertexProperty VertexProperty { " + quads +
                       "orderedRGBA [ 0xff0000ff, 0x0000ffff ] materialBinding PER_FACE }" + faces + "}",
       redLeftOfBlue},
      {"per face indexed", "IndexedFaceSet { vertexProperty VertexProperty { " + quads +
                               "orderedRGBA [ 0x00ff00ff, 0x0000ffff, 0xff0000ff ] materialBinding "
                               "PER_FACE_INDEXED }" + faces + "materialIndex [ 2, 1 ] }",
       redLeftOfBlue},
      {"per vertex indexed", "IndexedFaceSet { vertexProperty VertexProperty { " + quads +
                                 "orderedRGBA [ 0xff0000ff, 0x0000ffff ] materialBinding "
                                 "PER_VERTEX_INDEXED }" + faces + "materialIndex [ 0, 0, 0, 0, -1, 0, 1, 1, 0, -1 ] }",
       redLeftOfBlue},
      {"overall", "Material { diffuseColor 0 0 1 } IndexedFaceSet { vertexProperty VertexProperty { " + quads +
                      "orderedRGBA [ 0xff0000ff, 0x0000ffff ] materialBinding OVERALL }" + faces + "}",
       only(zvtest::ScenePicture::IsRed)},
      {"default binding", "IndexedFaceSet { vertexProperty VertexProperty { " + quads +
                              "orderedRGBA [ 0xff0000ff, 0x0000ffff ] }" + faces + "}",
       only(zvtest::ScenePicture::IsRed)},
      {"base colour", "Material { diffuseColor 0 0 1 } BaseColor { rgb [ 1 0 0, 0 0 1 ] } Cube { }",
       only(zvtest::ScenePicture::IsRed)},
      {"empty diffuse list", "Material { diffuseColor 1 0 0 } Separator { Material { diffuseColor [ ] } Cube { } }",
       only(zvtest::ScenePicture::IsRed)},
      {"no material", "Separator { Cube { } }", only(IsGrey)},
      {"emission", "Separator { Material { diffuseColor 0 0 0 emissiveColor 1 0.5 0 } Cube { } }", only(IsOrange)},
      // The format's default material has no highlight: a light face toward the light keeps its hue.
      {"no highlight", "Separator { Material { diffuseColor 0.95 0.84 0.65 } Cube { } }", only(IsBeige)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZC_Flush_Contents("/model", "everything");
    ZC_Open_Segment_By_Key(model);
    ZC_UnSet_Color();
    ZC_Close_Segment();
    ASSERT_EQ(read("#Inventor V2.1 ascii\nSeparator { " + c.file + " }\n"), InputOK);
    const zvtest::ScenePicture picture = InView();
    const auto red = picture.Red(), blue = picture.Blue(), green = picture.Green();
    EXPECT_TRUE(c.expect(picture)) << red.count << " red at " << red.x << ", " << blue.count << " blue at "
                                   << blue.x << ", " << green.count << " green, "
                                   << picture.Pixels().count(IsGrey) << " grey, "
                                   << picture.Pixels().count(IsOrange) << " orange";
  }
}


// Without a Font a Text3 is 10 units high in the scene and a Text2 10 points on the screen, the
// format's default size, whatever the view's font.
TEST_F(IvFile, TextsWithoutAFontHaveTheDefaultSize) {
  ASSERT_EQ(read("#Inventor V2.1 ascii\nSeparator { Material { diffuseColor 1 0 0 } Text3 { string \"HI\" } }\n"
                 "Separator { Text2 { string \"HI\" } }\n"),
            InputOK);
  ZC_Open_Segment("/view scene");
  ZC_Flush_Contents(".", "everything");
  ZC_Set_Text_Font("transforms = off, size = 12 pts, name = sans serif");
  ZC_Include_Segment("/model");
  ZC_Close_Segment();
  // 4.8 pixels a unit: the letters' cap height, 7/9 of the size, spans about 37 rows.
  const zvtest::ScenePicture picture("/view scene", 96, 10.0f);
  const auto rows = picture.Pixels().span(zvtest::ScenePicture::IsRed);
  EXPECT_NEAR(rows[3] - rows[1] + 1, 37, 4);
  const std::vector<long> texts = below("text");
  ASSERT_EQ(texts.size(), 2u);
  char size[64] = "";
  const long path[] = {texts[1], ZC_Create_Segment("/view scene"), -1};
  ZC_PShow_One_Net_Text_Font(3, path, "size", size);
  EXPECT_STREQ(size, "10 pt");
}

// A Text2's lines stay together on the screen at any zoom: the second one the font's size in points
// (20 points, 26.7 pixels at 96 dots an inch) times the spacing below the first.
TEST_F(IvFile, Text2LinesStackByTheFontSizeOnTheScreen) {
  for (const float spacing : {1.0f, 2.0f}) {
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(read("#Inventor V2.1 ascii\nSeparator { Material { diffuseColor 1 0 0 } Font { size 20 }\n"
                   "  Text2 { string [ \"HH\" \"HH\" ] spacing " + std::to_string(spacing) + " } }\n"),
              InputOK);
    for (const float half : {3.0f, 30.0f}) {
      SCOPED_TRACE(std::to_string(spacing) + " spacing, " + std::to_string(half) + " half field");
      const zvtest::ScenePicture picture("/model", 128, half);
      const auto runs = picture.Pixels().rowRuns(zvtest::ScenePicture::IsRed);
      ASSERT_EQ(runs.size(), 2u);
      EXPECT_NEAR(runs[1][0] - runs[0][0], 20 * 96 / 72.0 * spacing, 1.5);
    }
  }
}

// ---- texture coordinates of their own node and by default, and texels that let the scene behind
// them show ----

TEST_F(IvFile, TextureCoordinatesBeforeAFaceSetReachItThroughItsIndex) {
  // Two texels, red then green, on a square whose corners index the coordinates.
  const std::string texture = "Texture2 { image 2 1 3 0xFF0000 0x00FF00 } ";
  const std::string square = "Coordinate3 { point [ -1 -1 0, 1 -1 0, 1 1 0, -1 1 0 ] } ";
  const std::string coordinates = "TextureCoordinate2 { point [ 0 0, 1 0 ] } ";
  const struct {
    std::string scene;
    bool redLeft;
  } cases[] = {
      {texture + "Separator { " + square + coordinates +
           "IndexedFaceSet { coordIndex [ 0, 1, 2, 3 ] textureCoordIndex [ 0, 1, 1, 0 ] } }",
       true},
      {texture + "Separator { " + square + coordinates +
           "IndexedFaceSet { coordIndex [ 0, 1, 2, 3 ] textureCoordIndex [ 1, 0, 0, 1 ] } }",
       false},
      // Without an index of their own the coordinates follow coordIndex.
      {texture + "Separator { " + square + "TextureCoordinate2 { point [ 0 0, 1 0, 1 0, 0 0 ] } " +
           "IndexedFaceSet { coordIndex [ 0, 1, 2, 3 ] } }",
       true},
      // Inherited from the Separator around, and defined for a later USE.
      {texture + "Separator { " + coordinates + "Separator { " + square +
           "IndexedFaceSet { coordIndex [ 0, 1, 2, 3 ] textureCoordIndex [ 0, 1, 1, 0 ] } } }",
       true},
      {texture + "Separator { DEF C TextureCoordinate2 { point [ 1 0, 0 0 ] } } Separator { " + square +
           "USE C IndexedFaceSet { coordIndex [ 0, 1, 2, 3 ] textureCoordIndex [ 0, 1, 1, 0 ] } }",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(read(c.scene), InputOK);
    const zvtest::ScenePicture picture("/model");
    const zvtest::ScenePicture::Spread red = picture.Red(), green = picture.Green();
    ASSERT_GT(red.count, 20);
    ASSERT_GT(green.count, 20);
    EXPECT_EQ(red.x < green.x, c.redLeft);
  }
  // Coordinates too few for the set are passed over with a word why; the file still reads.
  ZC_Flush_Contents("/model", "everything");
  information();
  ASSERT_EQ(read(texture + "Separator { " + square + "TextureCoordinate2 { point [ 0 0 ] } " +
                 "IndexedFaceSet { coordIndex [ 0, 1, 2, 3 ] } }"),
            InputOK);
  EXPECT_NE(information().find("texture coordinates"), std::string::npos);
  EXPECT_EQ(shells().size(), 1u);
}

TEST_F(IvFile, TexturedFaceSetsWithoutCoordinatesTakeTheBoundingBoxMapping) {
  // Texels, bottom row first: red, green / blue, blue. s runs along the longest side of the box and
  // t along the next, to their ratio (here a half): red and green lie along the longest side and
  // the blue row is never reached.
  const std::string texture = "Texture2 { image 2 2 3 0xFF0000 0x00FF00 0x0000FF 0x0000FF } ";
  const std::string wide = "Coordinate3 { point [ -2 -1 0, 2 -1 0, 2 1 0, -2 1 0 ] } ";
  const std::string tall = "Coordinate3 { point [ -1 -2 0, 1 -2 0, 1 2 0, -1 2 0 ] } ";
  const struct {
    std::string scene;
    bool alongX;
  } cases[] = {
      {"Separator { " + texture + wide + "IndexedFaceSet { coordIndex [ 0, 1, 2, 3 ] } }", true},
      {"Separator { " + texture + tall + "IndexedFaceSet { coordIndex [ 0, 1, 2, 3 ] } }", false},
      {texture + wide + "FaceSet { numVertices 4 }", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(read(c.scene), InputOK);
    EXPECT_TRUE(zvtest::ScenePicture("/model", 32, 2.5f).DefaultMappingAlong(c.alongX));
  }
}

TEST_F(IvFile, TexelsBelowFullAlphaShowWhatIsBehindThem) {
  // A square textured clear on the left and opaque on the right, read before a blue board behind
  // it: the board shows through the left half only.
  const std::string board =
      "Separator { Material { diffuseColor 0 0 1 } Translation { translation 0 0 -2 } "
      "Cube { width 6 height 6 depth 0.1 } }";
  const std::string square =
      "Coordinate3 { point [ -1 -1 0, 1 -1 0, 1 1 0, -1 1 0 ] } "
      "IndexedFaceSet { VertexProperty { texCoord [ 0 0, 1 0, 1 1, 0 1 ] } coordIndex [ 0, 1, 2, 3 ] } ";
  const struct {
    const char* texture;
    bool white;  // the opaque texel is white, else green
  } cases[] = {
      {"Texture2 { image 2 1 4 0xFF000000 0x00FF00FF }", false},
      {"Texture2 { image 2 1 2 0xFF00 0xFFFF }", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texture);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(read("Separator { " + std::string(c.texture) + " " + square + "} " + board), InputOK);
    EXPECT_TRUE(zvtest::ScenePicture("/model", 32, 1.5f).BoardShowsThroughTheClearHalf(c.white));
  }
}

// Lists of every kind, each long enough to grow many times over, read alone and with a long tail after
// them (a comment, a node passed over): a list holds what it read, whatever follows it.
TEST_F(IvFile, ListsReadTheSameWhateverFollowsThem) {
  const int side = 30, cells = side - 1, strip = 1000;
  char value[64];
  std::string points, texCoords, faces, textures, materials, stripPoints, counts, line;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      std::snprintf(value, sizeof value, "%.2f %.2f 0, ", 0.1 * x - 1.45, 0.1 * y - 1.45);
      points += value;
      std::snprintf(value, sizeof value, "%.4f %.4f, ", double(x) / cells, double(y) / cells);
      texCoords += value;
    }
  for (int y = 0; y < cells; ++y)
    for (int x = 0; x < cells; ++x) {
      const int a = y * side + x, b = a + 1, c = a + side + 1, d = a + side;
      const std::string cell = std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c) +
                               ", -1, " + std::to_string(a) + ", " + std::to_string(c) + ", " +
                               std::to_string(d) + ", -1, ";
      faces += cell;
      // The texture indices part from coordIndex at the last cell only.
      textures += y == cells - 1 && x == cells - 1 ? "0, 1, 2, -1, 0, 2, 3, -1" : cell;
      materials += std::to_string((2 * (y * cells + x)) % 3) + ", " +
                   std::to_string((2 * (y * cells + x) + 1) % 3) + ", ";
    }
  for (int i = 0; i < strip; ++i) {
    std::snprintf(value, sizeof value, "%.3f -1.9 0, %.3f -1.9 0, %.3f -1.6 0, ", 0.003 * i - 1.5,
                  0.003 * i - 1.497, 0.003 * i - 1.5);
    stripPoints += value;
    counts += "3, ";
    line += std::to_string(i) + ", ";
  }
  const std::string grid = "Separator { Material { diffuseColor [ 1 0 0, 0 1 0, 0 0 1 ] }\n"
                           "MaterialBinding { value PER_FACE_INDEXED }\nCoordinate3 { point [ " + points +
                           "] }\nTextureCoordinate2 { point [ " + texCoords + "] }\nIndexedFaceSet {\n" +
                           "coordIndex [ " + faces + "]\ntextureCoordIndex [ " + textures +
                           "]\nmaterialIndex [ " + materials + "] } }\n";
  const std::string strips = "Separator { Coordinate3 { point [ " + stripPoints + "] }\n" +
                             "FaceSet { numVertices [ " + counts + "] }\n" +
                             "IndexedLineSet { coordIndex [ " + line + "-1 ] } }\n";
  const std::string scene = "#Inventor V2.1 ascii\n" + grid + strips;
  std::string comment, passedOver = "ExtraData { values [\n";
  while (comment.size() < (size_t(3) << 20)) comment += "# " + std::string(97, 'x') + "\n";
  while (passedOver.size() < (size_t(1) << 20)) passedOver += "0.125 1.5 -2.25, 3 4 5, ";
  passedOver += "] }\n";

  struct Read {
    std::vector<Shell> shells;
    std::vector<std::vector<float>> parameters;
    double faces = 0, items = 0;
    zvtest::ScenePicture picture;
  };
  auto readWith = [&](const std::string& tail) {
    ZC_Flush_Contents("/model", "everything");
    EXPECT_EQ(read(scene + tail), InputOK);
    std::vector<Shell> s = shells();
    std::vector<std::vector<float>> parameters;
    for (const Shell& one : s) {
      const int n = int(one.points.size() / 3);
      std::vector<float> uv(size_t(n) * 3, -1.0f);
      int width = 0;
      ZC_MShow_Vertex_Parameters(one.key, 0, n, &width, uv.data());
      parameters.push_back(uv);
    }
    return Read{s, parameters, zvtest::ShownGeometry(true).Of(model), zvtest::ShownGeometry().Of(model),
                InView()};
  };
  const Read alone = readWith("");
  EXPECT_EQ(alone.faces, 2.0 * cells * cells + strip);
  ASSERT_GT(alone.picture.Red().count + alone.picture.Green().count, 48 * 48 / 4);
  for (const std::string* tail : {&comment, &passedOver}) {
    SCOPED_TRACE(tail->substr(0, 12));
    const Read after = readWith(*tail);
    ASSERT_EQ(after.shells.size(), alone.shells.size());
    for (size_t i = 0; i < alone.shells.size(); ++i) {
      EXPECT_EQ(after.shells[i].points, alone.shells[i].points);
      EXPECT_EQ(after.shells[i].faces, alone.shells[i].faces);
      EXPECT_EQ(after.parameters[i], alone.parameters[i]);
    }
    EXPECT_EQ(after.faces, alone.faces);
    EXPECT_EQ(after.items, alone.items);
    EXPECT_EQ(after.picture.Differing(alone.picture), 0);
  }
}

}  // namespace

// ---- the scene structure as drawn: which colour lies where ----

// A picture of the model from +z, x right and y up, 16 units across: the colour at a point, as a
// letter: r, g, b for red, green and blue faces, 0 for the black behind, * for anything else.
class IvStructure : public IvFile {
 protected:
  static constexpr int kSize = 64;
  static constexpr float kHalf = 8;
  static char At(const zvtest::ScenePicture& picture, float x, float y) {
    const int column = int((x + kHalf) / (2 * kHalf) * kSize), row = int((kHalf - y) / (2 * kHalf) * kSize);
    const unsigned char* p = picture.At(column, row);
    const zvtest::Rgb c = {p[0], p[1], p[2]};
    if (zvtest::ScenePicture::IsRed(c)) return 'r';
    if (zvtest::ScenePicture::IsGreen(c)) return 'g';
    if (zvtest::ScenePicture::IsBlue(c)) return 'b';
    return c[0] + c[1] + c[2] < 30 ? '0' : '*';
  }
  struct Sample {
    float x, y;
    char color;
  };
  // Reads scene and checks each sample.
  void Expect(const std::string& scene, const std::vector<Sample>& samples) {
    SCOPED_TRACE(scene);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(read(scene), InputOK) << information();
    const zvtest::ScenePicture picture("/model", kSize, kHalf);
    for (const Sample& s : samples) EXPECT_EQ(At(picture, s.x, s.y), s.color) << "at " << s.x << ", " << s.y;
  }
  // A strip set over two squares side by side, up to its VertexProperty's colours.
  static constexpr const char* kStripSet =
      "Separator { IndexedTriangleStripSet { vertexProperty VertexProperty { vertex [ -4 2 0, -4 -2 0, "
      "0 2 0, 0 -2 0, 4 2 0, 4 -2 0 ] orderedRGBA [ ";
  // The strip set with colours (the rest of its VertexProperty) and strips (the rest of its coordIndex)
  // draws its four triangles, left to right (upper, lower, upper, lower), in the colours of triangles.
  void ExpectStripTriangles(const std::string& colours, const std::string& strips, const char* triangles) {
    const float x[] = {-2.7f, -1.3f, 1.3f, 2.7f}, y[] = {0.7f, -0.7f, 0.7f, -0.7f};
    std::vector<Sample> samples;
    for (int t = 0; t < 4; ++t) samples.push_back({x[t], y[t], triangles[t]});
    Expect(kStripSet + colours + " } coordIndex [ " + strips + " ] } }", samples);
  }
};

// A DEF'd node and each USE of it are drawn with the transforms, material and texture current where
// they stand; the definition, shared by the uses, holds none of it.
TEST_F(IvStructure, DefinitionsAndUsesTakeTheStateWhereTheyStand) {
  const struct {
    std::string scene;
    std::vector<Sample> samples;
  } cases[] = {
      {"#Inventor V2.1 ascii\nSeparator { Sphere { radius 0.5 } Translation { translation 3 0 0 }\n"
       "  Material { diffuseColor 1 0 0 } DEF box Cube { } Translation { translation 3 0 0 } USE box }",
       {{3, 0, 'r'}, {6, 0, 'r'}, {0.8f, 0, '0'}, {0, 0, '*'}}},
      // A use elsewhere gets its own place's state only.
      {"Separator { Translation { translation 3 0 0 } Material { diffuseColor 1 0 0 } DEF box Cube { } }\n"
       "Separator { Translation { translation -3 0 0 } Material { diffuseColor 0 0 1 } USE box }",
       {{3, 0, 'r'}, {-3, 0, 'b'}, {0, 0, '0'}, {6, 0, '0'}}},
      // A named group is drawn the same way; a named material and transform act where they stand
      // and again where they are used.
      {"Separator { Translation { translation -3 0 0 } DEF g Group { Material { diffuseColor 0 0 1 } Cube { } } "
       "Translation { translation 6 0 0 } USE g }",
       {{-3, 0, 'b'}, {3, 0, 'b'}, {0, 0, '0'}}},
      // A Group does not separate: the transforms and materials of a named one reach the nodes after
      // it, and each use applies them again.
      {"Separator { DEF g Group { Translation { translation -3 0 0 } Material { diffuseColor 1 0 0 } Cube { } } "
       "Translation { translation 0 3 0 } Cube { } USE g }",
       {{-3, 0, 'r'}, {-3, 3, 'r'}, {-6, 3, 'r'}, {0, 0, '0'}, {0, 3, '0'}}},
      {"Separator { DEF m Material { diffuseColor 1 0 0 } DEF t Translation { translation 3 0 0 } Cube { } }\n"
       "Separator { Material { diffuseColor 0 0 1 } Cube { } USE t USE t USE m Cube { } }",
       {{3, 0, 'r'}, {6, 0, 'r'}, {0, 0, 'b'}}},
      // Geometry over the current points is drawn over the points current where it is used.
      {"Separator { Material { diffuseColor 1 0 0 } Coordinate3 { point [ 2 -1 0, 4 -1 0, 2 1 0, 4 1 0 ] } "
       "DEF q QuadMesh { verticesPerColumn 2 verticesPerRow 2 } }\n"
       "Separator { Material { diffuseColor 0 0 1 } Coordinate3 { point [ -4 -1 0, -2 -1 0, -4 1 0, -2 1 0 ] } "
       "USE q }",
       {{3, 0, 'r'}, {-3, 0, 'b'}, {0, 0, '0'}}},
  };
  for (const auto& c : cases) Expect(c.scene, c.samples);
}

// A DrawStyle of LINES draws the shapes after it as their edges: a mesh's outline over its filled
// self shows the fill inside and the outline's colour on its edges.
TEST_F(IvStructure, DrawStyleLinesDrawsTheEdges) {
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(read("#Inventor V2.1 ascii\nSeparator { Material { diffuseColor 0 0 1 } DEF c Cube { } "
                 "DrawStyle { style LINES lineWidth 2 } BaseColor { rgb 1 0 0 } "
                 "Translation { translation 0 0 0.01 } USE c }"),
            InputOK)
      << information();
  const zvtest::ScenePicture picture("/model", kSize, kHalf);
  EXPECT_EQ(At(picture, 0, 0), 'b');
  EXPECT_GT(picture.Red().count, 10);
}

// renderCaching, boundingBoxCaching, renderCulling and pickCulling are the Separator's fields: each
// takes its value and the nodes after it are read.
TEST_F(IvStructure, SeparatorFieldsTakeTheirValues) {
  Expect("Separator { renderCaching ON  Material { diffuseColor 1 0 0 }  Cube { } }", {{0, 0, 'r'}});
  Expect("Separator { boundingBoxCaching AUTO renderCulling OFF pickCulling AUTO "
         "Material { diffuseColor 0 0 1 } Cube { } }",
         {{0, 0, 'b'}});
}

// Each face set takes the points and the material current where it is read; a QuadMesh draws its
// grid over the current points.
TEST_F(IvStructure, FaceSetsAndQuadMeshesDrawOverTheCurrentPoints) {
  Expect("Separator {\n"
         "  Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n"
         "  FaceSet { numVertices 4 }\n"
         "  Material { diffuseColor 1 0 0 }\n"
         "  Coordinate3 { point [ 2 0 0, 3 0 0, 3 1 0 ] }\n"
         "  FaceSet { numVertices 3 }\n"
         "}",
         {{0.5f, 0.5f, '*'}, {2.8f, 0.3f, 'r'}, {2.2f, 0.8f, '0'}});
  // Normals that do not fit the faces (one, bound overall) are left out, not the faces.
  Expect("Separator { Material { diffuseColor 1 0 0 } Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n"
         "  Normal { vector 0 0 1 } FaceSet { numVertices 4 } }",
         {{0.5f, 0.5f, 'r'}});
  Expect("Separator { Material { diffuseColor 0 0 1 }\n"
         "  Coordinate3 { point [ 0 0 0, 1 0 0, 2 0 0, 0 1 0, 1 1 0, 2 1.5 0 ] }\n"
         "  QuadMesh { verticesPerColumn 2 verticesPerRow 3 } }",
         {{0.5f, 0.5f, 'b'}, {1.5f, 0.5f, 'b'}, {1.5f, 1.6f, '0'}});
  // Counts beyond the points fail the read instead of reading past them.
  ZC_Flush_Contents("/model", "everything");
  EXPECT_EQ(read("Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0, 1 1 0 ] } "
                 "QuadMesh { verticesPerColumn 2 verticesPerRow 3 } }"),
            InputFail);
  EXPECT_TRUE(shells().empty());
}

// A LineSet draws one polyline per count through consecutive points, over the current points or a
// vertexProperty of its own; line and face sets read a vertexProperty field and go on after it.
TEST_F(IvStructure, LineSetsDrawAPolylinePerCount) {
  const std::string points = "0 -2 0, 1 -2 0, 2 -2 0, 0 2 0, 1 2 0, 2 2 0, 3 2 0";
  const std::string red = "Material { diffuseColor 1 0 0 } ";
  const std::string scenes[] = {
      "Separator { " + red + "Coordinate3 { point [ " + points + " ] } LineSet { numVertices [ 3, 4 ] } }",
      "Separator { " + red + "LineSet { vertexProperty VertexProperty { vertex [ " + points +
          " ] } numVertices [ 3, 4 ] } }",
      "Separator { " + red + "IndexedLineSet { vertexProperty VertexProperty { vertex [ " + points +
          " ] } coordIndex [ 0, 1, 2, -1, 3, 4, 5, 6, -1 ] } }",
  };
  for (const std::string& scene : scenes) {
    SCOPED_TRACE(scene);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(read(scene + " Separator { Material { diffuseColor 0 0 1 } Cube { } }"), InputOK) << information();
    const zvtest::ScenePicture picture("/model", kSize, kHalf);
    // Red along y = -2 and y = 2, none between them (the two lines are not joined); the cube after
    // them is read.
    auto redRows = [&](float y) {
      int n = 0;
      for (int row = int((kHalf - y) / (2 * kHalf) * kSize) - 1, end = row + 3; row < end; ++row)
        for (int column = 0; column < kSize; ++column) {
          const unsigned char* p = picture.At(column, row);
          n += zvtest::ScenePicture::IsRed({p[0], p[1], p[2]});
        }
      return n;
    };
    EXPECT_GT(redRows(-2), 4);
    EXPECT_GT(redRows(2), 6);
    EXPECT_EQ(redRows(1.2f) + redRows(-1.2f), 0);
    EXPECT_EQ(At(picture, 0, 0), 'b');
  }
  // A face set and a quad mesh with a vertexProperty field read the same way.
  Expect("Separator { Material { diffuseColor 1 0 0 } IndexedFaceSet { vertexProperty VertexProperty { "
         "vertex [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] } coordIndex [ 0, 1, 2, 3, -1 ] } "
         "QuadMesh { vertexProperty VertexProperty { vertex [ 2 0 0, 3 0 0, 2 1 0, 3 1 0 ] } "
         "verticesPerColumn 2 verticesPerRow 2 } Translation { translation -3 0 0 } Cube { } }",
         {{0.5f, 0.5f, 'r'}, {2.5f, 0.5f, 'r'}, {-3, 0, 'r'}});
}

// An empty face (a -1 right after another) is left out, with a note that counts them; the per-corner
// index lists beside coordIndex lose the same face and stay in step with it.
TEST_F(IvStructure, EmptyFacesAreLeftOut) {
  const std::string square = "Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0, 2 0 0, 2 1 0 ] } ";
  const std::string faces = "coordIndex [ 0, 1, 2, 3, -1, -1, 1, 4, 5, 2, -1 ] ";
  Expect("Separator { Material { diffuseColor 1 0 0 } " + square + "IndexedFaceSet { " + faces + "} }",
         {{0.5f, 0.5f, 'r'}, {1.5f, 0.5f, 'r'}});
  EXPECT_NE(information().find("1 empty face is left out"), std::string::npos);
  Expect("Separator { " + square + "IndexedFaceSet { " + faces +
             "VertexProperty { orderedRGBA [ 0xFF0000FF, 0x0000FFFF ] materialBinding PER_VERTEX_INDEXED } "
             "materialIndex [ 0, 0, 0, 0, -1, -1, 1, 1, 1, 1, -1, -1 ] } }",
         {{0.5f, 0.5f, 'r'}, {1.5f, 0.5f, 'b'}});
  EXPECT_NE(information().find("1 empty face is left out"), std::string::npos);
  // Texture indices equal to coordIndex, and others.
  const std::string texture = "Texture2 { image 2 1 3 0xFF0000 0x00FF00 } ";
  Expect("Separator { " + texture + square + "IndexedFaceSet { " + faces +
             "VertexProperty { texCoord [ 0.25 0.5, 0.75 0.5 ] } "
             "textureCoordIndex [ 0, 0, 0, 0, -1, -1, 1, 1, 1, 1, -1 ] } }",
         {{0.5f, 0.5f, 'r'}, {1.5f, 0.5f, 'g'}});
  Expect("Separator { " + texture + square + "IndexedFaceSet { " + faces +
             "VertexProperty { texCoord [ 0.25 0.5, 0.75 0.5, 0.75 0.5, 0.25 0.5, 0.75 0.5, 0.75 0.5 ] } "
             "textureCoordIndex [ 0, 1, 2, 3, -1, -1, 1, 4, 5, 2, -1 ] } }",
         {{0.2f, 0.5f, 'r'}, {1.8f, 0.5f, 'g'}});
}

// Uses read their definition again only while the bytes read again stay within a few times the
// file's; past that they show the definition as it was built, and say so.
TEST_F(IvStructure, UsesReadAgainAreBounded) {
  std::string scene = "Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } DEF q IndexedFaceSet { #" +
                      std::string(20000, 'x') + "\ncoordIndex [ 0, 1, 2 ] } }\n"
                      "Separator { Coordinate3 { point [ 0 0 0, 2 0 0, 0 2 0 ] }";
  for (int i = 0; i < 2000; ++i) scene += " USE q";
  ASSERT_EQ(read(scene + " }"), InputOK);
  EXPECT_NE(information().find("USE q and later uses show their definition as it was built"), std::string::npos);
  const size_t built = below("shell").size();
  EXPECT_GT(built, 100u);
  EXPECT_LT(built, 2000u);
}

// A skipped node's body is read as the format's text: a bracket inside a quoted string or a comment
// does not end it, and the nodes after it are read.
TEST_F(IvStructure, SkippedBodiesPassOverStringsAndComments) {
  Expect("Separator { Info { string \"a } b\" } Material { diffuseColor 1 0 0 } Cube { } }", {{0, 0, 'r'}});
  Expect("Separator { Info { string \"a \\\" } b\" } Material { diffuseColor 1 0 0 } Cube { } }",
         {{0, 0, 'r'}});
  Expect("Separator { Info { # } ]\n string \"x\" } Material { diffuseColor 1 0 0 } Cube { } }",
         {{0, 0, 'r'}});
}

// A USE read again over other points is textured as the definition is: the default mapping, red on
// the left half of each square and green on the right.
TEST_F(IvStructure, UsesReadAgainKeepTheTextureMapping) {
  Expect(
      "Texture2 { image 2 1 3 0xFF0000 0x00FF00 }\n"
      "Separator { Coordinate3 { point [ -4 -1 0, -2 -1 0, -2 1 0, -4 1 0 ] }\n"
      "  DEF F IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] } }\n"
      "Separator { Coordinate3 { point [ 2 -1 0, 4 -1 0, 4 1 0, 2 1 0 ] } USE F }",
      {{-3.6f, 0, 'r'}, {-2.4f, 0, 'g'}, {2.4f, 0, 'r'}, {3.6f, 0, 'g'}});
}

// startIndex picks the first point of a QuadMesh, a FaceSet and a LineSet; one beyond the points fails
// the node.
TEST_F(IvStructure, StartIndexPicksTheFirstPoint) {
  const std::string red = "Separator { Material { diffuseColor 1 0 0 } ";
  const std::string grid =
      "Coordinate3 { point [ -4 -1 0, -2 -1 0, -4 1 0, -2 1 0,  2 -1 0, 4 -1 0, 2 1 0, 4 1 0 ] } ";
  const std::string ring =
      "Coordinate3 { point [ -4 -1 0, -2 -1 0, -2 1 0, -4 1 0,  2 -1 0, 4 -1 0, 4 1 0, 2 1 0 ] } ";
  Expect(red + grid + "QuadMesh { startIndex 4 verticesPerColumn 2 verticesPerRow 2 } }",
         {{3, 0, 'r'}, {-3, 0, '0'}});
  Expect(red + ring + "FaceSet { startIndex 4 numVertices 4 } }", {{3, 0, 'r'}, {-3, 0, '0'}});
  Expect(red + ring + "LineSet { numVertices 2 startIndex 5 } }", {});
  const std::vector<long> lines = below("polyline");
  ASSERT_EQ(lines.size(), 1u);
  int n = 0;
  float p[6] = {};
  ZC_Show_Polyline(lines[0], &n, p);
  EXPECT_EQ(std::vector<float>(p, p + 6), (std::vector<float>{4, -1, 0, 4, 1, 0}));
  for (const char* node : {"QuadMesh { startIndex 5 verticesPerColumn 2 verticesPerRow 2 }",
                           "FaceSet { startIndex 5 numVertices 4 }", "LineSet { startIndex 7 numVertices 2 }",
                           "FaceSet { startIndex -1 numVertices 4 }"}) {
    ZC_Flush_Contents("/model", "everything");
    EXPECT_EQ(read(red + ring + node + " }"), InputFail) << node;
    information();
  }
}

// The children a Switch does not show change nothing after it: not the points a DEF there names, nor
// the texture.
TEST_F(IvStructure, HiddenSwitchChildrenChangeNothing) {
  Expect(
      "Separator { Material { diffuseColor 1 0 0 } Coordinate3 { point [ -4 -1 0, -2 -1 0, -2 1 0, -4 1 0 ] "
      "}\n"
      "  Switch { whichChild -1 DEF P Coordinate3 { point [ 2 -1 0, 4 -1 0, 4 1 0, 2 1 0 ] } }\n"
      "  FaceSet { numVertices 4 } }",
      {{-3, 0, 'r'}, {3, 0, '0'}});
  Expect(
      "Separator { Material { diffuseColor 1 0 0 } Switch { Texture2 { image 1 1 3 0x00FF00 } } Cube { } }",
      {{0, 0, 'r'}});
}

// A DEF'd DrawStyle applies again where it is used.
TEST_F(IvStructure, UsedDrawStylesApply) {
  Expect(
      "Separator { DEF ds DrawStyle { style INVISIBLE } }\n"
      "Separator { Material { diffuseColor 1 0 0 } Translation { translation 3 0 0 } Cube { } }\n"
      "Separator { Material { diffuseColor 1 0 0 } USE ds Cube { } }",
      {{3, 0, 'r'}, {0, 0, '0'}});
}

// Colours bound PER_VERTEX follow the corners of the face list, and too few of them (PER_VERTEX or
// PER_FACE) give the faces after the last one its colour, with a note, instead of failing the file.
TEST_F(IvStructure, ColoursInTurnFollowTheCornersAndTheLastOneFillsIn) {
  const std::string quads =
      "IndexedFaceSet { vertexProperty VertexProperty { vertex [ -4 -2 0, 0 -2 0, 0 2 0, "
      "-4 2 0, 4 -2 0, 4 2 0 ] orderedRGBA [ ";
  const std::string faces = " } coordIndex [ 0, 1, 2, 3, -1, 1, 4, 5, 2, -1 ] }";
  const std::string cube =
      "Separator { Material { diffuseColor 0 0 1 } Translation { translation 0 6 0 } Cube { } }";
  Expect(
      "Separator { " + quads +
          "0xff0000ff, 0xff0000ff, 0xff0000ff, 0xff0000ff, 0x0000ffff, 0x0000ffff, 0x0000ffff, 0x0000ffff ] "
          "materialBinding PER_VERTEX" +
          faces + " }",
      {{-2, 0, 'r'}, {2, 0, 'b'}, {-3.5f, 1.5f, 'r'}, {0.5f, 1.5f, 'b'}});
  EXPECT_EQ(information().find("fewer colours"), std::string::npos);
  const struct {
    const char* colours;
    std::vector<Sample> samples;
  } shortCases[] = {
      {"0xff0000ff ] materialBinding PER_FACE", {{-2, 0, 'r'}, {2, 0, 'r'}, {0, 6, 'b'}}},
      {"0xff0000ff, 0x0000ffff ] materialBinding PER_VERTEX", {{-3.7f, -1.7f, 'r'}, {2, 0, 'b'}, {0, 6, 'b'}}},
  };
  for (const auto& c : shortCases) {
    Expect("Separator { " + quads + c.colours + faces + " }\n" + cube, c.samples);
    EXPECT_NE(information().find("fewer colours than its material binding needs"), std::string::npos);
  }
}

// Per-face colours of a triangle strip colour its triangles, one after another across the strips; a
// triangle with a repeated point (a turn joining two runs) takes its colour though it draws nothing.
// The strip's triangles, left to right: upper, lower, upper, lower.
TEST_F(IvStructure, StripColoursColourEachTriangle) {
  const char* const r = "0xff0000ff, ", *const g = "0x00ff00ff, ", *const b = "0x0000ffff, ", *const w = "0xffffffff, ";
  const struct {
    std::string colours, strips;
    const char* triangles;
  } cases[] = {
      {std::string(r) + g + b + r + "] materialBinding PER_FACE", "0, 1, 2, 3, 4, 5", "rgbr"},
      {std::string(r) + g + b + "] materialBinding PER_FACE_INDEXED",
       "0, 1, 2, 3, -1, 2, 3, 4, 5 ] materialIndex [ 2, 1, 0, 1", "bgrg"},
      {std::string(r) + g + w + w + w + w + b + r + "] materialBinding PER_FACE", "0, 1, 2, 3, 3, 2, 2, 3, 4, 5",
       "rgbr"},
  };
  for (const auto& c : cases) ExpectStripTriangles(c.colours, c.strips, c.triangles);
  // Per-face normals are numbered the same way.
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(read(std::string(kStripSet) +
                 "] normal [ 0 0 1, 0 1 0 ] normalBinding PER_FACE_INDEXED } coordIndex [ 0, 1, 2, 3, -1, 2, "
                 "3, 4, 5 ] normalIndex [ 0, 0, 1, 0 ] } }"),
            InputOK);
  const std::vector<Shell> s = shells();
  ASSERT_EQ(s.size(), 1u);
  float normals[12] = {};
  ZC_MShow_Face_Normals(s[0].key, 0, 4, normals);
  EXPECT_EQ(std::vector<float>(normals, normals + 12),
            (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 1}));
}

// A strip of one or two points makes no triangle: it is left out with a note and the other strips
// are drawn. Per-face colours number the triangles that remain; colours per corner, in turn or
// through an index list, count the short strip's corners as the file has them.
TEST_F(IvStructure, ShortStripsAreLeftOutAndTheOthersDrawn) {
  const char *const r = "0xff0000ff, ", *const g = "0x00ff00ff, ", *const b = "0x0000ffff, ",
                    *const w = "0xffffffff, ";
  const struct {
    std::string colours, strips;
    const char *triangles, *note;
  } cases[] = {
      {std::string(r) + g + b + r + "] materialBinding PER_FACE", "4, 5, -1, 0, 1, 2, 3, 4, 5, -1, 2", "rgbr",
       "an IndexedTriangleStripSet leaves out 2 strips of fewer than 3 points"},
      {std::string(w) + w + r + r + r + r + r + r + "] materialBinding PER_VERTEX",
       "0, 1, -1, 0, 1, 2, 3, 4, 5", "rrrr",
       "an IndexedTriangleStripSet leaves out 1 strip of fewer than 3 points"},
      {std::string(r) + g + "] materialBinding PER_VERTEX_INDEXED",
       "0, 1, -1, 0, 1, 2, 3, 4, 5 ] materialIndex [ 0, 0, -1, 1, 1, 1, 1, 1, 1", "gggg",
       "an IndexedTriangleStripSet leaves out 1 strip of fewer than 3 points"},
  };
  for (const auto& c : cases) {
    ExpectStripTriangles(c.colours, c.strips, c.triangles);
    EXPECT_NE(information().find(c.note), std::string::npos) << c.strips;
  }
  // The file of the report: one short strip before a triangle, which is drawn alone.
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(read(std::string("Separator { ") + kTriangles +
                 "IndexedTriangleStripSet { coordIndex [ 0 1 -1 0 1 2 -1 ] } }"),
            InputOK);
  const std::vector<Shell> s = shells();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].faces, (std::vector<int>{3, 0, 1, 2}));
  // Only short strips: nothing is built, and the file reads.
  ZC_Flush_Contents("/model", "everything");
  EXPECT_EQ(read(std::string("Separator { ") + kTriangles +
                 "IndexedTriangleStripSet { coordIndex [ 0 1 -1 2 ] } }"),
            InputOK);
  EXPECT_TRUE(shells().empty());
}

// A QuadMesh drawn as lines shows its grid, not the diagonals of its cells; under a texture without
// coordinates it takes the default mapping.
TEST_F(IvStructure, QuadMeshesDrawTheirGridAndTakeTheDefaultMapping) {
  Expect(
      "Separator { Material { diffuseColor 1 0 0 } DrawStyle { style LINES }\n"
      "  Coordinate3 { point [ -6 -6 0, 6 -6 0, -6 6 0, 6 6 0 ] } QuadMesh { verticesPerColumn 2 "
      "verticesPerRow 2 } }",
      {{0, 0, '0'}, {-3, 3, '0'}, {3, -3, '0'}, {1, 1, '0'}});
  EXPECT_GT(zvtest::ScenePicture("/model", kSize, kHalf).Red().count, 40);
  Expect(
      "Separator { Texture2 { image 2 1 3 0xFF0000 0x00FF00 }\n"
      "  Coordinate3 { point [ -4 -1 0, 4 -1 0, -4 1 0, 4 1 0 ] } QuadMesh { verticesPerColumn 2 "
      "verticesPerRow 2 } }",
      {{-3, 0, 'r'}, {3, 0, 'g'}});
}

// Unit normals of a face set over points some of which no face uses read without an error from the
// graphics system; a zero normal in the file costs only its own vertex.
TEST_F(IvStructure, SoundNormalsReadWithoutAnError) {
  const std::string points = "Coordinate3 { point [ 9 9 9, 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] } ";
  for (const std::string& normals :
       {std::string("0 0 1, 0 0 1, 0 0 1, 0 0 1"), std::string("0 0 1, 0 0 0, 0 0 1, 0 0 1")}) {
    SCOPED_TRACE(normals);
    ZC_Flush_Contents("/model", "everything");
    zvtest::RecordingErrorHandler errors;
    ASSERT_EQ(read("Separator { " + points + "Normal { vector [ " + normals +
                   " ] }\n"
                   "IndexedFaceSet { coordIndex [ 1, 2, 3, 4, -1 ] normalIndex [ 0, 1, 2, 3, -1 ] } }"),
              InputOK);
    EXPECT_TRUE(errors.empty()) << errors.errors().front().messages.front();
    const std::vector<long> keys = below("shell");
    ASSERT_EQ(keys.size(), 1u);
    const Shell s = shell(keys[0]);
    // The point no face uses and the corner of the zero normal have none; the others have theirs.
    const int count = int(s.points.size() / 3);
    std::vector<float> n(size_t(count) * 3);
    ZC_MShow_Vertex_Normals(keys[0], 0, count, n.data());
    int set = 0;
    for (int v = 0; v < count; ++v) set += n[size_t(v) * 3 + 2] == 1.0f;
    EXPECT_EQ(set, normals.find("0 0 0") == std::string::npos ? 4 : 3);
  }
}

// Uses inside definitions read again share the one bound of the read: a definition of ten re-read
// uses, used forty times over other points, reads its inner definition again a bounded number of
// times, not forty times ten.
TEST_F(IvStructure, NestedUsesReadAgainShareOneBound) {
  const std::string pad = "#" + std::string(64 * 1024, 'x') + "\n";
  std::string inner = "coord Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } DEF A IndexedLineSet { " + pad +
                      "coordIndex [ 0, 1, 2, -1 ] } Coordinate3 { point [ 0 0 1, 1 0 1, 0 1 1 ] }";
  for (int i = 0; i < 10; ++i) inner += " USE A";
  std::string scene = "Separator { Coordinate3 { point [ 0 0 0, 2 0 0, 0 2 0 ] } DEF B IndexedLineSet { " + inner +
                      " } coordIndex [ 0, 1, 2, -1 ] } Coordinate3 { point [ 0 0 2, 2 0 2, 0 2 2 ] }";
  for (int i = 0; i < 40; ++i) scene += " USE B";
  ASSERT_EQ(read(scene + " }"), InputOK) << information();
  EXPECT_NE(information().find("USE B and later uses show their definition as it was built"), std::string::npos);
  // About 16 MiB of definitions read again, each use of B some 700 KB of them.
  const size_t lines = below("polyline").size();
  EXPECT_GT(lines, 100u);
  EXPECT_LT(lines, 300u);
}

// A comment inside the name of a defined node is no part of it: a use over other points reads the
// node again from where it starts, and the nodes after the use are read as they stand.
TEST_F(IvStructure, ACommentInsideADefinedNodesNameLeavesItsStart) {
  Expect("Separator { Material { diffuseColor 1 0 0 }\n"
         "  Coordinate3 { point [ 2 -1 0, 4 -1 0, 2 1 0, 4 1 0 ] }\n"
         "  DEF S QuadMes#Group{\nh { verticesPerColumn 2 verticesPerRow 2 }\n"
         "  Coordinate3 { point [ -4 -1 0, -2 -1 0, -4 1 0, -2 1 0 ] } USE S\n"
         "  Material { diffuseColor 0 0 1 } Translation { translation 0 4 0 } Cube { } }",
         {{3, 0, 'r'}, {-3, 0, 'r'}, {0, 4, 'b'}, {0, 0, '0'}});
}

TEST_F(IvFile, NestedUsesOfAFaceSetAreKeptAsTheFileStoresThem) {
  ASSERT_EQ(read("#Inventor V2.1 ascii\n" +
                 zvtest::NestedFaceSetUses("Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } "
                                           "IndexedFaceSet { coordIndex [\n",
                                           "] } }", "Separator", "", "")),
            InputOK);
  zvtest::ExpectNestedFaceSetUsesKept(information().find("left out") != std::string::npos, model);
}

// Each level of definitions uses the one below ten times: a few levels show every use, twenty show
// 10^20 cubes from what the file stores, every use kept as an include.
TEST_F(IvFile, NestedUsesAreKeptAsIncludes) {
  for (const int levels : {3, 20}) {
    SCOPED_TRACE(levels);
    ZC_Flush_Contents("/model", "everything");
    std::string scene = "#Inventor V2.1 ascii\nDEF L0 Separator { Cube { width 0.1 } }\n";
    for (int k = 1; k <= levels; ++k) {
      scene += "DEF L" + std::to_string(k) + " Separator {";
      for (int i = 0; i < 10; ++i) scene += " Translation { translation 0.01 0 0 } USE L" + std::to_string(k - 1);
      scene += " }\n";
    }
    ASSERT_EQ(read(scene + "USE L" + std::to_string(levels) + "\n"), InputOK);
    zvtest::ExpectNestedUsesKept(levels, information().find("left out") != std::string::npos, model);
  }
}
