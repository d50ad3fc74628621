// Text and texture images under uses, in the Inventor and VRML readers: a text under uses is kept as
// the file stores it, and an image file is read once per read and shared by every node
// and use that names it, its pixels counted once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/ZIOUtilityIV.h"
#include "io/ZIOUtilityVRML.h"
#include "io/detail/ZIOMagick.h"
#include "support/FileBytes.h"
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"
#include "support/ScenePicture.h"
#include "support/ShownGeometry.h"
#include "support/TempDir.h"
#include "support/TwoColourPng.h"

namespace {

enum class Format { kInventor, kVrml };

const char* const kLibrary[] = {"/include library/iv/textures", "/include library/vrml/textures"};

// A file of either format: a text or a textured box, and the ways of grouping and using them.
struct Writer {
  Format format;

  bool Inventor() const { return format == Format::kInventor; }
  std::string Header() const { return Inventor() ? "#Inventor V2.1 ascii\n" : "#VRML V2.0 utf8\n"; }
  // A text of the quoted strings given (each "..." or a list of them).
  std::string Text(const std::string& strings) const {
    return Inventor() ? "Text3 { string " + strings + " }"
                      : "Shape { geometry Text { string " + strings + " } }";
  }
  // A box textured by the image file.
  std::string TexturedBox(const std::string& file, bool repeat = false) const {
    const std::string tiling = repeat ? " TRUE" : " FALSE";
    return Inventor() ? "Separator { Texture2 { filename \"" + file + "\" wrapS" + tiling + " wrapT" +
                            tiling + " } Cube { } }"
                      : "Shape { appearance Appearance { texture ImageTexture { url \"" + file +
                            "\" repeatS" + tiling + " repeatT" + tiling + " } } geometry Box { } }";
  }
  std::string Group(const std::string& children) const {
    return Inventor() ? "Separator { " + children + " }" : "Group { children [ " + children + " ] }";
  }
  std::string Box() const { return Inventor() ? "Cube { }" : "Shape { geometry Box { } }"; }
  // The node moved by (x, y).
  std::string Moved(double x, double y, const std::string& node) const {
    const std::string by = std::to_string(x) + " " + std::to_string(y) + " 0";
    return Inventor() ? "Separator { Translation { translation " + by + " } " + node + " }"
                      : "Transform { translation " + by + " children [ " + node + " ] }";
  }
  // L0 is node; each level after it uses the one before ten times, and the file uses the last ten
  // times: 1 + 10 + 100 + 1,000 shown, with a box after them all.
  std::string Nested(const std::string& node, int levels = 3) const {
    std::string text = Header() + "DEF L0 " + node + "\n";
    for (int k = 1; k <= levels; ++k) {
      std::string uses;
      for (int i = 0; i < 10; ++i) uses += " USE L" + std::to_string(k - 1);
      text += (k < levels ? "DEF L" + std::to_string(k) + " " : "") + Group(uses) + "\n";
    }
    return text + Box() + "\n";
  }
};

class SharedParts : public zvtest::GraphicsTest, public ::testing::WithParamInterface<Format> {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    model = ZC_Create_Segment("/model");
  }
  // A fresh graphics system for the next case: no model, image or texture definition of the last.
  void fresh() { SetUp(); }
  // The file's text read into the model, its notes kept in notes.
  ZFileInputResult read(const std::string& text) {
    const std::string path = dir.file(GetParam() == Format::kInventor ? "in.iv" : "in.wrl");
    zvtest::writeFile(path, text);
    ZInputHandler& handler = GetParam() == Format::kInventor ? static_cast<ZInputHandler&>(iv) : vrml;
    const ZFileInputResult result = handler.FileInputByKey(path.c_str(), model, nullptr);
    notes.clear();
    while (const wchar_t* t = handler.GetInputInformation()) {
      for (; *t; ++t) notes += char(*t);
      notes += '\n';
    }
    return result;
  }
  bool noted(const std::string& part) const { return notes.find(part) != std::string::npos; }
  size_t images() const {
    return contents(kLibrary[GetParam() == Format::kInventor ? 0 : 1], "image").size();
  }
  static int textureDefinitions() {
    int n = 0;
    char name[256];
    ZC_Begin_Texture_Search();
    while (ZC_Find_Texture(name)) ++n;
    ZC_End_Texture_Search();
    return n;
  }
  // An image file of width × height pixels beside the scene: red on its left half, green on its right.
  std::string picture(const std::string& name, int width, int height) {
    const unsigned char red[3] = {255, 0, 0}, green[3] = {0, 255, 0};
    const std::string png = zvtest::TwoColourPng(width, height, red, green);
    EXPECT_FALSE(png.empty());
    zvtest::writeFile(dir.file(name), png);
    return name;
  }

  Writer file{GetParam()};
  zvtest::TempDir dir;
  ZIOUtilityIV iv;
  ZIOUtilityVRML vrml;
  long model = -1;
  std::string notes;
};

INSTANTIATE_TEST_SUITE_P(BothReaders, SharedParts, ::testing::Values(Format::kInventor, Format::kVrml),
                         [](const auto& info) {
                           return info.param == Format::kInventor ? "Inventor" : "Vrml";
                         });

// A long string, or many short lines, under three levels of ten uses show four million letters or two
// million lines (gigabytes and minutes to draw). The reader keeps every use, as the file stores it,
// and says nothing; the draw counts a letter as what it draws and is cut with its one note.
TEST_P(SharedParts, TextUnderNestedUsesIsKeptAndItsDrawBoundedByItsLetters) {
  std::string lines = "[";
  for (int i = 0; i < 2000; ++i) lines += " \"a\"";
  const struct {
    const char* name;
    std::string strings;
    double letters;  // of the text once
  } cases[] = {{"one long line", "\"" + std::string(4000, 'x') + "\"", 4000},
               {"many lines", lines + " ]", 2000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    ASSERT_EQ(read(file.Nested(file.Text(c.strings))), InputOK) << notes;
    EXPECT_FALSE(noted("left out")) << notes;
    const double shown = zvtest::ShownGeometry(zvtest::ShownGeometry::Count::kTextBytes).Of(model);
    EXPECT_GE(shown, 1111 * c.letters);
    // The box after the uses.
    EXPECT_EQ(contents("/model/...", "shell").size(), 1u);
    zvtest::RecordingErrorHandler errors;
    zvtest::ScenePicture("/model", 32, 1.5f);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.errors()[0].messages.at(0).find("drawing: the scene below"), std::string::npos);
  }
}

// Three levels of sharing as exporters write assemblies: a bolt, a wheel of 20 uses of it, a car of
// 4 wheels and 120 uses of the car, each moved. Every use is kept (the reader left out most cars
// past its count of shapes) and draws the picture of the file's unnamed twin, with no note.
TEST_P(SharedParts, AssembliesSharedThreeLevelsDeepDrawAsTheirUnnamedTwins) {
  const std::string bolt = file.Inventor() ? "Cube { width 0.04 height 0.04 depth 0.04 }"
                                           : "Shape { geometry Box { size 0.04 0.04 0.04 } }";
  auto assembly = [&](bool named) {
    std::string wheel, car, cars;
    for (int i = 0; i < 20; ++i) wheel += file.Moved(0.05 * i, 0, named ? "USE B" : bolt) + "\n";
    wheel = file.Group(wheel);
    for (int i = 0; i < 4; ++i) car += file.Moved(0, 0.05 * i, named ? "USE W" : wheel) + "\n";
    car = file.Group(car);
    for (int i = 0; i < 120; ++i)
      cars += file.Moved(1.1 * (i % 12) - 6.6, 0.25 * (i / 12) - 1.25, named ? "USE C" : car) + "\n";
    if (!named) return file.Header() + cars;
    // The definitions stand aside, in a group moved out of the picture.
    return file.Header() + file.Moved(0, 100, "DEF B " + bolt + " DEF W " + wheel + " DEF C " + car) + "\n" + cars;
  };
  std::vector<unsigned char> twin;
  double twinBoxes = 0;
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named);
    fresh();
    ASSERT_EQ(read(assembly(named)), InputOK) << notes;
    EXPECT_FALSE(noted("left out")) << notes;
    const double boxes = zvtest::ShownGeometry().Of(model);
    zvtest::RecordingErrorHandler errors;
    const zvtest::ScenePicture picture("/model", 64, 7.5f);
    EXPECT_TRUE(errors.empty());
    if (!named) {
      twin = picture.Bytes();
      twinBoxes = boxes;
      EXPECT_EQ(boxes, 120 * 4 * 20);
    } else {
      EXPECT_EQ(boxes, twinBoxes + 1 + 20 + 80);
      EXPECT_TRUE(picture.Bytes() == twin);
    }
  }
}

// A 4096 × 4096 picture (64 MB of pixels) textures a box shown 111 times by uses of its definition,
// or named by 170 nodes of its own: the file is read once, one texture definition serves every node
// and use, and the view draws it with one copy of the pixels (a copy a use reached gigabytes).
TEST_P(SharedParts, OnePictureServesEveryNodeAndUseThatNamesIt) {
  const std::string big = picture("big.png", 4096, 4096);
  std::string nodes;
  for (int i = 0; i < 170; ++i) nodes += file.TexturedBox(big) + "\n";
  const struct {
    const char* name;
    std::string text;
    double boxes;
  } cases[] = {{"uses of a definition", file.Nested(file.TexturedBox(big), 2), 1 + 10 + 100 + 1},
               {"nodes naming one file", file.Header() + nodes, 170}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    ASSERT_EQ(read(c.text), InputOK) << notes;
    EXPECT_FALSE(noted("left out")) << notes;
    EXPECT_EQ(images(), 1u);
    EXPECT_EQ(textureDefinitions(), 1);
    EXPECT_EQ(zvtest::ShownGeometry().Of(model), c.boxes);
    EXPECT_TRUE(zvtest::ScenePicture("/model", 32, 1.5f).RedLeftOfGreen());
  }
}

// Images past the read's bound of pixels (four of 4096 × 4096 reach it in a small file) are left out
// with one note, the later ones too, and the boxes they texture and the rest of the file are read.
TEST_P(SharedParts, PicturesPastTheBoundAreLeftOut) {
  const std::string big = zvtest::slurp(dir.file(picture("c0.png", 4096, 4096)));
  std::string text = file.Header();
  for (int i = 0; i < 6; ++i) {
    const std::string copy = "c" + std::to_string(i) + ".png";
    if (i > 0) zvtest::writeFile(dir.file(copy), big);
    text += file.TexturedBox(copy) + "\n";
  }
  // A file read already is shared, not read again.
  ASSERT_EQ(read(text + file.TexturedBox("c1.png") + "\n" + file.Box()), InputOK) << notes;
  EXPECT_TRUE(noted("the texture image \"" + dir.file("c4.png") +
                    "\" and later images are left out: the scene would show more than"))
      << notes;
  EXPECT_FALSE(noted("c5.png")) << notes;
  EXPECT_EQ(images(), 4u);
  EXPECT_EQ(contents("/model/...", "shell").size(), 8u);
}

// A picture past the size the image library decodes is left out with the size and the bound named;
// the box it textures is still read.
TEST_P(SharedParts, PicturesPastTheDecodedSizeNameTheBound) {
  picture("wide.png", 16384, 16384);
  // A GIF and a TIFF whose headers claim 65535 × 65535 pixels, with almost no data behind them.
  const char gif[] = "GIF89a\xff\xff\xff\xff\x80\0\0\0\0\0\xff\xff\xff,\0\0\0\0\xff\xff\xff\xff\0\x02\x02\x4c\x01\0;";
  zvtest::writeFile(dir.file("bomb.gif"), std::string(gif, sizeof gif - 1));
  const char tiff[] =
      "II*\0\x08\0\0\0\x03\0"
      "\0\x01\x04\0\x01\0\0\0\xff\xff\0\0"
      "\x01\x01\x04\0\x01\0\0\0\xff\xff\0\0"
      "\x02\x01\x03\0\x01\0\0\0\x08\0\0\0"
      "\0\0\0\0";
  zvtest::writeFile(dir.file("bomb.tif"), std::string(tiff, sizeof tiff - 1));
  // And a JPEG frame header of as many, with no data behind it.
  const char jpeg[] =
      "\xff\xd8\xff\xc0\x00\x11\x08\xff\xff\xff\xff\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xff\xd9";
  zvtest::writeFile(dir.file("bomb.jpg"), std::string(jpeg, sizeof jpeg - 1));
  // The bounds are the image library's where the system holds it lower.
  const zv_io::MagickBounds bounds = zv_io::MagickDecodeBounds();
  const struct {
    const char *name, *size;
  } cases[] = {{"wide.png", "16384 x 16384"},
               {"bomb.gif", "65535 x 65535"},
               {"bomb.tif", "65535 x 65535"},
               {"bomb.jpg", "65535 x 65535"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    ASSERT_EQ(read(file.Header() + file.TexturedBox(c.name) + "\n"), InputOK) << notes;
    EXPECT_TRUE(noted("the texture image \"" + dir.file(c.name) + "\" is left out: a picture of " + c.size +
                      " pixels, past the largest the library decodes (" + std::to_string(bounds.pixels) +
                      " pixels, " + std::to_string(bounds.side) + " a side)"))
        << notes;
    EXPECT_EQ(images(), 0u);
    EXPECT_EQ(zvtest::ShownGeometry().Of(model), 1);
  }
}

// A picture whose file ends early is left out as cut short, naming the file; the box is still read.
TEST_P(SharedParts, APictureCutShortIsLeftOutAsCutShort) {
  const std::string png = zvtest::slurp(dir.file(picture("whole.png", 64, 64)));
  zvtest::writeFile(dir.file("cut.png"), png.substr(0, png.size() / 2));
  ASSERT_EQ(read(file.Header() + file.TexturedBox("cut.png") + "\n"), InputOK) << notes;
  EXPECT_TRUE(noted("the texture image \"" + dir.file("cut.png") +
                    "\" is left out: the picture is cut short: the file ends before its pixels do"))
      << notes;
  EXPECT_EQ(images(), 0u);
  EXPECT_EQ(zvtest::ShownGeometry().Of(model), 1);
}

// A file of an ordinary size: a text used a few times and one picture named by two nodes, tiled alike,
// and by a third tiled otherwise. Every text shows, with no note; the picture is read once, with a
// definition for each tiling, and draws as before.
TEST_P(SharedParts, AnOrdinaryFileIsShownWhole) {
  const std::string small = picture("small.png", 16, 2);
  const std::string text = file.Header() + "DEF T " + file.Group(file.Text("[ \"Hello\" \"world\" ]")) +
                           " USE T USE T\n" + file.TexturedBox(small) + "\n" + file.TexturedBox(small) +
                           "\n" + file.TexturedBox(small, true) + "\n";
  ASSERT_EQ(read(text), InputOK) << notes;
  EXPECT_FALSE(noted("left out")) << notes;
  EXPECT_EQ(zvtest::ShownGeometry(zvtest::ShownGeometry::Count::kTextBytes).Of(model), 3 * 10);
  EXPECT_EQ(images(), 1u);
  EXPECT_EQ(textureDefinitions(), 2);
  EXPECT_TRUE(zvtest::ScenePicture("/model", 32, 1.5f).RedLeftOfGreen());
}

}  // namespace
