// VRML97 reading: structure, DEF and USE, indexed sets, appearance and text, and hostile files
// (cut files, self-inlining worlds, include cycles, long tokens, names that are not files).
#include "io/ZIOUtilityVRML.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/ZIOUtilityObj.h"
#include "io/ZIOUtilityStl.h"
#include "io/detail/ZIOMagick.h"
#include "support/GraphicsTest.h"
#include "support/ObeyedCharacters.h"
#include "support/RecordingErrorHandler.h"
#include "support/NamedTwin.h"
#include "support/ScenePicture.h"
#include "support/ShownGeometry.h"
#include "support/TempDir.h"

namespace {

const char kHeader[] = "#VRML V2.0 utf8\n";

struct Shell {
  std::vector<float> points;
  std::vector<int> faces;
  int parameterWidth = 0;
};

class VrmlFile : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    model = ZC_Create_Segment("/model");
  }
  ZFileInputResult read(const std::string& body, const std::string& name = "in.wrl") {
    write(name, kHeader + body);
    return reader.FileInputByKey(dir.file(name).c_str(), model, nullptr);
  }
  void write(const std::string& name, const std::string& text) {
    std::FILE* f = std::fopen(dir.file(name).c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  std::vector<std::string> information() {
    std::vector<std::string> out;
    while (const wchar_t* w = reader.GetInputInformation()) out.emplace_back(w, w + wcslen(w));
    return out;
  }
  bool informed(const std::string& part) {
    for (const std::string& s : information())
      if (s.find(part) != std::string::npos) return true;
    return false;
  }
  // Subsegment keys of a segment.
  std::vector<long> children(long key) {
    std::vector<long> out;
    for (auto& c : contents(pathOf(key).c_str(), "segments")) out.push_back(c.second);
    return out;
  }
  std::vector<Shell> shells(long key) {
    std::vector<Shell> out;
    for (auto& c : contents(pathOf(key).c_str(), "shells")) {
      Shell s;
      int n = 0, len = 0;
      ZC_Show_Shell_Size(c.second, &n, &len);
      s.points.resize(size_t(n) * 3);
      s.faces.resize(size_t(len));
      ZC_Show_Shell(c.second, &n, s.points.data(), &len, s.faces.data());
      std::vector<float> p(size_t(n) * 3);
      ZC_MShow_Vertex_Parameters(c.second, 0, n, &s.parameterWidth, p.data());
      out.push_back(s);
    }
    return out;
  }
  std::string attribute(long key, void (*show)(char*), const char* filter) {
    char text[4096] = "";
    ZC_Open_Segment_By_Key(key);
    if (ZC_Show_Existence(filter) > 0) show(text);
    ZC_Close_Segment();
    return text;
  }
  std::vector<float> matrix(long key) {
    std::vector<float> m(16, 0);
    ZC_Open_Segment_By_Key(key);
    if (!ZC_Show_Modelling_Matrix(m.data())) m.clear();
    ZC_Close_Segment();
    return m;
  }
  // The texts below a segment: each line's string and height.
  static std::vector<std::pair<std::string, float>> texts(const char* path) {
    std::vector<std::pair<std::string, float>> out;
    for (auto& c : contents(path, "text")) {
      float x, y, z;
      char text[4096];
      ZC_Show_Text(c.second, &x, &y, &z, text);
      out.emplace_back(text, y);
    }
    return out;
  }
  std::vector<std::string> includes(long key) {
    std::vector<std::string> out;
    for (auto& c : contents(pathOf(key).c_str(), "includes")) {
      char path[4096] = "";
      ZC_Show_Include_Segment(c.second, path);
      out.push_back(path);
    }
    return out;
  }
  std::vector<std::string> textures() {
    std::vector<std::string> out;
    char name[4096];
    ZC_Begin_Texture_Search();
    while (ZC_Find_Texture(name)) out.push_back(name);
    ZC_End_Texture_Search();
    return out;
  }

  zvtest::TempDir dir;
  ZIOUtilityVRML reader;
  long model = -1;
};

const char kShapeBox[] = "Shape { geometry Box { } }\n";

TEST_F(VrmlFile, HeaderOnlySetsHandedness) {
  ASSERT_EQ(InputOK, read(""));
  EXPECT_TRUE(children(model).empty());
  EXPECT_TRUE(contents("/model", "geometry").empty());
  EXPECT_EQ("right", attribute(model, ZC_Show_Handedness, "handedness"));
  EXPECT_EQ(InputBadFileName, reader.FileInputByKey(static_cast<const wchar_t*>(nullptr), model, nullptr));
  EXPECT_EQ(InputFail, reader.FileInputByKey(dir.file("in.wrl").c_str(), -1, nullptr));
  EXPECT_EQ(InputFail, reader.FileInputByKey(dir.file("missing.wrl").c_str(), model, nullptr));
}

TEST_F(VrmlFile, TransformHoldsUnnamedShapeWithBox) {
  ASSERT_EQ(InputOK, read("Transform { translation 1 0 0 children Shape { geometry Box { } } }\n"));
  const std::vector<long> transforms = children(model);
  ASSERT_EQ(1u, transforms.size());
  const std::vector<float> m = matrix(transforms[0]);
  ASSERT_EQ(16u, m.size());
  EXPECT_FLOAT_EQ(1, m[12]);
  EXPECT_FLOAT_EQ(0, m[13]);
  const std::vector<long> shapes = children(transforms[0]);
  ASSERT_EQ(1u, shapes.size());
  const std::string path = pathOf(shapes[0]);
  EXPECT_EQ(pathOf(transforms[0]) + "/", path.substr(0, pathOf(transforms[0]).size() + 1));
  const std::vector<Shell> box = shells(shapes[0]);
  ASSERT_EQ(1u, box.size());
  float lo = 0, hi = 0;
  for (float v : box[0].points) lo = std::min(lo, v), hi = std::max(hi, v);
  EXPECT_EQ(-1, lo);
  EXPECT_EQ(1, hi);
}

TEST_F(VrmlFile, TransformOrderAndCommentEndsNumber) {
  // Scaled about its centre, then moved: the comment right after 3 ends the number.
  ASSERT_EQ(InputOK, read("Transform { center 1 0 0 scale 2 2 2 translation 0 0 3# moved\n }\n"));
  const std::vector<float> m = matrix(children(model)[0]);
  ASSERT_EQ(16u, m.size());
  EXPECT_FLOAT_EQ(2, m[0]);
  EXPECT_FLOAT_EQ(-1, m[12]);  // -c * 2 + c
  EXPECT_FLOAT_EQ(3, m[14]);
}

// A file's control characters reach no note as they are: a name that would clear a terminal, or
// reorder the note's line, is shown escaped, wherever the file's text enters a note.
TEST_F(VrmlFile, ControlCharactersOfTheFileAreShownEscapedInNotes) {
  const struct {
    std::string text, shown;
    ZFileInputResult result;
  } cases[] = {
      {"Clear\033c\xc2\x9bJ\xe2\x81\xa6 { }\nShape { geometry Box { } }\n",
       "nodes passed over, not read: Clear\\x1bc\\u009bJ\\u2066 (1)", InputOK},
      {"USE A\033c\a\x7f\xe2\x80\xaeZ\n", "the USE name \"A\\x1bc\\x07\\x7f\\u202eZ\"", InputFail},
      {"Shape { appearance Appearance { texture ImageTexture { url \"x\xe2\x80\x8f\xe2\x81\xa9\xd8\x9c.png\" "
       "} }\n"
       "geometry Box { } }\n",
       "x\\u200f\\u2069\\u061c.png\"", InputOK},
      {"Inline { url \"in\xe2\x80\xad.wrl\" }\n", "in\\u202d.wrl\"", InputOK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    ASSERT_EQ(c.result, read(c.text));
    std::wstring notes;
    while (const wchar_t* t = reader.GetInputInformation()) notes += t;
    const std::string narrow(notes.begin(), notes.end());
    EXPECT_NE(narrow.find(c.shown), std::string::npos) << narrow;
    EXPECT_EQ(zvtest::ObeyedCharacterAt(notes), std::wstring::npos) << narrow;
  }
}

// A Transform value that is not finite, or a turn whose degrees a float cannot hold, takes the field's
// default with a note naming the value as written; the others still apply.
TEST_F(VrmlFile, TransformValuesThatAreNotFiniteTakeTheDefault) {
  const struct {
    const char *fields, *note;
    float m0, m12;
  } cases[] = {
      {"scale nan 1 1 translation 2 0 0", "a Transform scale of nan 1 1 is not finite; the default 1 1 1", 1,
       2},
      {"translation 1e39 0 0 scale 3 3 3",
       "a Transform translation of 1e39 0 0 is not finite; the default 0 0 0", 3, 0},
      {"rotation 0 0 1 inf translation 2 0 0",
       "a Transform rotation of 0 0 1 inf is not finite; the default 0 0 1 0", 1, 2},
      {"center -inf 0 0 scale 3 3 3", "a Transform center of -inf 0 0 is not finite; the default 0 0 0", 3,
       0},
      {"scaleOrientation NaN 0 1 1 scale 3 3 3",
       "a Transform scaleOrientation of NaN 0 1 1 is not finite; the default 0 0 1 0", 3, 0},
      {"rotation 0 0 1 1e38 translation 2 0 0",
       "a Transform rotation of 0 0 1 1e38 is a turn past what a float holds in degrees; the default 0 0 1 0",
       1, 2},
      {"scaleOrientation 0 1 0 # far\n -3E38 scale 3 3 3",
       "a Transform scaleOrientation of 0 1 0 -3E38 is a turn past what a float holds in degrees; the "
       "default 0 0 "
       "1 0",
       3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    ZC_Flush_Contents("/model", "everything");
    zvtest::RecordingErrorHandler errors;
    ASSERT_EQ(InputOK,
              read(std::string("Transform { ") + c.fields + " children Shape { geometry Box { } } }\n"));
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(informed(dir.file("in.wrl") + ": " + c.note + " is used"));
    const std::vector<long> transforms = children(model);
    ASSERT_EQ(1u, transforms.size());
    const std::vector<float> m = matrix(transforms[0]);
    ASSERT_EQ(16u, m.size());
    EXPECT_FLOAT_EQ(c.m0, m[0]);
    EXPECT_FLOAT_EQ(c.m12, m[12]);
    EXPECT_EQ(1, zvtest::ShownGeometry().Of(model));
  }
}

// A step whose product a float cannot hold is left out with a note, as the Inventor reader leaves it:
// the children are still shown, by the steps that remain.
TEST_F(VrmlFile, TransformStepsPastAFloatAreLeftOutWithANote) {
  zvtest::RecordingErrorHandler errors;
  ASSERT_EQ(InputOK,
            read("Transform { center 1e30 0 0 scale 1e30 1 1 translation 0 2 0 children Shape { geometry "
                 "Box { } } }\n"));
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(
      informed(dir.file("in.wrl") +
               ": a step of the Transform node at byte 16 is left out: after its steps before it, it would "
               "move points past what a float holds"));
  const std::vector<long> transforms = children(model);
  ASSERT_EQ(1u, transforms.size());
  const std::vector<float> m = matrix(transforms[0]);
  ASSERT_EQ(16u, m.size());
  // Moved to the centre and back, then by the translation.
  EXPECT_FLOAT_EQ(1, m[0]);
  EXPECT_FLOAT_EQ(0, m[12]);
  EXPECT_FLOAT_EQ(2, m[13]);
  EXPECT_EQ(1, zvtest::ShownGeometry().Of(model));
}

// A LOD's centre that is not finite takes the default with a note, as a Transform's does: the file
// is read, not refused.
TEST_F(VrmlFile, ALodCentreThatIsNotFiniteTakesTheDefault) {
  ASSERT_EQ(InputOK, read("LOD { center nan 0 0 range [ 10 ] level [ Shape { geometry Box { } } ] }\n" +
                          std::string(kShapeBox)));
  EXPECT_TRUE(
      informed(dir.file("in.wrl") + ": a LOD center of nan 0 0 is not finite; the default 0 0 0 is used"));
  EXPECT_EQ(2, zvtest::ShownGeometry().Of(model));
}

// The usual fields and nodes are looked for by name in place: the same scene comes out of them in
// any order, packed against brackets, behind comments, or beside names they begin.
TEST_F(VrmlFile, UsualNamesInAnyOrderGiveTheSameScene) {
  const char* const bodies[] = {
      "Transform { translation 1 2 3 children [ Shape { appearance Appearance { material Material {"
      " diffuseColor 1 0 0 } } geometry Box { size 2 2 2 } } ] }\n",
      "Transform{children[Shape{geometry Box{size 2,2,2}appearance Appearance{material Material{diffuseColor"
      " 1,0,0}}}]translation 1 2 3}\n",
      "Transform#c\n{#c\ntranslation#c\n 1 2 3 children#c\n[#c\nShape#c\n{appearance#c\nAppearance{material"
      "#c\nMaterial{diffuseColor#c\n 1 0 0}}geometry Box{size#c\n 2 2 2}}]}\n",
      "Transform { translationX 5 children [ Shapes { } Shape { appearances 0 geometry Box { size 2 2 2"
      " sizes 0 } appearance Appearance { material Material { diffuseColorX 0 diffuseColor 1 0 0 } } } ]"
      " translation 1 2 3 }\n",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(InputOK, read(body));
    const std::vector<long> transforms = children(model);
    ASSERT_EQ(1u, transforms.size());
    const std::vector<float> m = matrix(transforms[0]);
    ASSERT_EQ(16u, m.size());
    EXPECT_EQ((std::vector<float>{1, 2, 3}), std::vector<float>(m.begin() + 12, m.begin() + 15));
    const std::vector<long> shapes = children(transforms[0]);
    ASSERT_EQ(1u, shapes.size());
    EXPECT_NE("", attribute(shapes[0], ZC_Show_Color, "color"));
    const std::vector<Shell> box = shells(shapes[0]);
    ASSERT_EQ(1u, box.size());
    EXPECT_EQ(1, *std::max_element(box[0].points.begin(), box[0].points.end()));
  }
}

// Nodes are read with their segment open: a read, whole, cut or refused, leaves the host's open
// segments as they were and puts nothing into them, and each attribute lands on its node's segment.
TEST_F(VrmlFile, HostsOpenSegmentStaysAndAttributesLandOnTheirNodes) {
  const std::string body =
      "DEF T Transform { translation 1 0 0 children [ Transform { translation 0 2 0 children [\n"
      " Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } } geometry Box { } }\n"
      " Switch { choice Shape { geometry Sphere { } } whichChoice 0 } ] } ] }\n"
      "USE T\nInline { url \"missing.wrl\" }\n"
      "Shape { appearance Appearance { texture PixelTexture { image 1 1 1 0xFF } } geometry\n"
      " IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] } coordIndex [ 0 1 2 ] } }\n";
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "Transform { children ";
  const struct {
    std::string text;
    ZFileInputResult result;
  } cases[] = {
      {body, InputOK}, {body.substr(0, body.find("diffuseColor 1") + 14), InputFail}, {deep, InputFail}};
  for (const auto& c : cases) {
    ZC_Reset_System();
    model = ZC_Create_Segment("/model");
    const long host = ZC_Open_Segment("/host");
    EXPECT_EQ(c.result, read(c.text)) << c.text.size();
    int open = 0;
    long top = -1;
    ZC_Show_Open_Segment_Count(&open);
    ZC_Show_Open_Segment(&top);
    EXPECT_EQ(1, open) << c.text.size();
    EXPECT_EQ(host, top) << c.text.size();
    EXPECT_TRUE(contents("/host", "segments,geometry,includes").empty()) << c.text.size();
    ZC_Close_Segment();
  }
  // The whole file: the colour on the shape, the matrices on their transforms, the geometry inside.
  ZC_Reset_System();
  model = ZC_Create_Segment("/model");
  ASSERT_EQ(InputOK, read(body));
  const std::vector<long> top = children(model);
  ASSERT_EQ(1u, top.size());  // the Shape; T lives in its DEF segment
  EXPECT_EQ(1u, shells(top[0]).size());
  EXPECT_FALSE(includes(model).empty());
  auto at = [&](long key, size_t i) {
    const std::vector<float> m = matrix(key);
    return m.size() == 16 ? m[i] : -99.0f;
  };
  // T is built in its DEF segment itself.
  const long def = ZC_Create_Segment("?Include Library/VRML/Def/T");
  EXPECT_FLOAT_EQ(1, at(def, 12));
  const std::vector<long> inner = children(def);
  ASSERT_EQ(1u, inner.size());
  EXPECT_FLOAT_EQ(2, at(inner[0], 13));
  const std::vector<long> shapes = children(inner[0]);
  ASSERT_EQ(2u, shapes.size());  // the Shape and the Switch's choice
  EXPECT_NE("", attribute(shapes[0], ZC_Show_Color, "color"));
  EXPECT_EQ(1u, shells(shapes[0]).size());
  for (const long k : {model, def, inner[0]}) EXPECT_EQ("", attribute(k, ZC_Show_Color, "color"));
  EXPECT_EQ("", attribute(shapes[1], ZC_Show_Visibility, "visibility"));
}

// A Switch's choice shows as a Group would: under a view that hides edges, a sphere in either is
// drawn without its mesh's edges (black, over the sphere's own red glow).
TEST_F(VrmlFile, ASwitchChoiceKeepsWhatTheViewHides) {
  const std::string sphere =
      "Shape { appearance Appearance { material Material { diffuseColor 0 0 0 emissiveColor 1 0 0 } } "
      "geometry Sphere { } }";
  for (const std::string& file : {"Group { children " + sphere + " }\n",
                                  "Switch { choice [ Shape { geometry Box { } } " + sphere + " ] whichChoice 1 }\n"}) {
    SCOPED_TRACE(file);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(InputOK, read(file));
    // The sphere fills a disk of 16 pixels about the middle; within it, no dark edge.
    EXPECT_TRUE(zvtest::ScenePicture("/model", 48, 1.5f).RedDiskAtTheMiddle(12));
  }
}

TEST_F(VrmlFile, SkippedNodesSwitchLodAndRoute) {
  ASSERT_EQ(InputOK, read("Viewpoint { position 0 0 10 description \"a { b\" children [ Shape { geometry Box {} } ] }\n"
                          "Switch { choice [ Shape { geometry Box {} } Shape { geometry Sphere {} }\n"
                          "  Shape { geometry Cone {} } ] whichChoice 1 }\n"
                          "LOD { range [ 10 20 ] level [ Shape { geometry Box {} } USE Missing\n"
                          "  DEF L Shape { geometry Sphere {} } ] }\n"
                          "ROUTE A.x TO B.y Shape { geometry Box {} }\n" +
                          std::string(kShapeBox)));
  const std::vector<long> top = children(model);
  // Three choices, the LOD's first level, the shape after the route line.
  ASSERT_EQ(5u, top.size());
  // The choice shown has no visibility of its own: it shows what the scene around it shows.
  const char* visible[] = {"off", "", "off"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(visible[i], attribute(top[size_t(i)], ZC_Show_Visibility, "visibility"));
  EXPECT_EQ(1u, shells(top[3]).size());
  EXPECT_EQ(1u, shells(top[4]).size());
}

// Nodes not built (prototypes, external prototypes with any number of URLs, their instances, other
// unknown nodes) are passed over whole and listed with their counts; a file of which nothing is read
// fails with that list.
TEST_F(VrmlFile, PrototypesAndOtherNodesNotReadAreListed) {
  ASSERT_EQ(InputOK, read("EXTERNPROTO Lamp [ field SFFloat on ] [ \"urn:lamp\" \"lamp.wrl#Lamp\" ]\n"
                          "EXTERNPROTO Single [ ] \"single.wrl\"\n"
                          "PROTO Brick [ field SFVec3f size 1 1 1 ] { Shape { geometry Box { size IS size } } }\n"
                          "Brick { size 2 2 2 } Lamp { on 1 } Brick { }\n" +
                          std::string(kShapeBox)));
  EXPECT_EQ(1u, children(model).size());
  EXPECT_TRUE(informed("in.wrl: nodes passed over, not read: EXTERNPROTO (2), PROTO (1), Brick (2), Lamp (1)"));
  const std::string none[] = {"PROTO Brick [ ] { Shape { geometry Box { } } }\nBrick { }\n",
                              "Transform { children [ Viewpoint { } ] }\n"};
  for (const std::string& c : none) {
    EXPECT_EQ(InputFail, read(c)) << c;
    EXPECT_TRUE(informed(": nothing in it is read; passed over: ")) << c;
  }
  EXPECT_EQ(InputOK, read("WorldInfo { } Shape { geometry Sphere { } }"));
  EXPECT_EQ(InputOK, read(""));
}

// A failure names the file, the reason and the byte where the read stopped.
TEST_F(VrmlFile, FailuresSayWhyAndWhere) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"Shape { geometry Box { size 1 2", "the data ends inside the Box node that starts at byte 33"},
      {"Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 ] } coordIndex [ 0 1 5 ] } }",
       "IndexedFaceSet coordIndex: "},
      {"Shape { appearance Appearance { texture ImageTexture { repeatS maybe } } }",
       "the ImageTexture node that starts at byte 56 cannot be read: \"maybe\" where TRUE or FALSE should be (at "
       "byte "},
      // Each refusal names its cause.
      {"Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, inf 1 0 ] } } }",
       "the IndexedFaceSet node that starts at byte 33 cannot be read: a number that is not finite"},
      {"Group { children [ DEF X ] }", "the DEF node that starts at byte 35 cannot be read: DEF X names no node"},
      {"Switch { choice [ } ] }", "the Switch node that starts at byte 16 cannot be read: \"}\" where a node should be"},
      {"Transform [ ]", "the Transform node that starts at byte 16 cannot be read: \"[\" where \"{\" should be"},
      {"Shape { appearance Appearance { texture USE T } }",
       "the Appearance node that starts at byte 35 cannot be read: USE of the undefined texture \"T\""},
      {"Shape { appearance Appearance { texture PixelTexture { image 1 1 5 0xFF } } }",
       "the PixelTexture node that starts at byte 56 cannot be read: an image of 1 x 1 pixels of 5 components (1 to "
       "4 are read)"},
      {"Shape { appearance Appearance { texture PixelTexture { image 1 1 1 0xZZ } } }",
       "the PixelTexture node that starts at byte 56 cannot be read: \"0xZZ\" where a pixel should be"},
      {"Shape { geometry Text { string [ \"a\" ] fontStyle Sphere { } } }",
       "the Text node that starts at byte 33 cannot be read: \"Sphere\" where a FontStyle should be"},
      {"Shape { geometry Text { string word } }",
       "the Text node that starts at byte 33 cannot be read: \"word\" where a string in double quotes or \"[\" "
       "should be"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InputFail, read(c.text)) << c.text;
    EXPECT_TRUE(informed("Cannot read VRML file " + dir.file("in.wrl") + ": " + c.why)) << c.text;
  }
}

// A gzip file (here "#VRML V2.0 utf8" and a Box, packed) is refused as compressed, read directly or
// inlined, with what to do instead; nothing else is said of it, and a box beside the inline stays.
TEST_F(VrmlFile, GzipFilesAreRefusedAsCompressed) {
  const char packed[] =
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x53\x0e\x0b\xf2\xf5\x51\x08\x33\xd2\x33\x50\x28\x2d"
      "\x49\xb3\xe0\x0a\xce\x48\x2c\x48\x55\xa8\x56\x48\x4f\xcd\xcf\x4d\x2d\x29\xaa\x54\x70\xca\xaf"
      "\x00\x72\x6b\x15\x6a\xb9\x00\xf8\x2a\x5a\x38\x2b\x00\x00\x00";
  write("packed.wrl", std::string(packed, sizeof packed - 1));
  const std::string why = "compressed (gzip): this reader takes the text form; unpack it first (gunzip)";
  ASSERT_EQ(InputFail, reader.FileInputByKey(dir.file("packed.wrl").c_str(), model, nullptr));
  const std::vector<std::string> said = information();
  ASSERT_EQ(1u, said.size());
  EXPECT_EQ("Cannot read VRML file " + dir.file("packed.wrl") + ": the file is " + why, said[0]);
  ASSERT_EQ(InputOK, read("Inline { url \"packed.wrl\" }\n" + std::string(kShapeBox)));
  EXPECT_TRUE(informed("the inlined file \"" + dir.file("packed.wrl") + "\" is left out: the file is " + why));
  EXPECT_EQ(1u, children(model).size());
}

// A Material is the format's default where it leaves a field out: light grey, not the view's colour
// for unstyled faces; a given diffuse colour still wins.
TEST_F(VrmlFile, AnEmptyMaterialIsLightGrey) {
  const struct {
    const char* material;
    const char* faces;
  } cases[] = {
      {"Material { }", "r=0.8"},
      {"Material { transparency 0.5 }", "r=0.8"},
      {"Material { diffuseColor 1 0 0 }", "r=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.material);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(InputOK, read(std::string("Shape { appearance Appearance { material ") + c.material +
                            " } geometry Box { } }\n"));
    const std::vector<long> shapes = children(model);
    ASSERT_EQ(1u, shapes.size());
    char text[256] = "";
    ZC_Open_Segment_By_Key(shapes[0]);
    ZC_Show_One_Color("faces", text);
    ZC_Close_Segment();
    EXPECT_NE(std::string(text).find(c.faces), std::string::npos) << text;
  }
}

// A material value that is not finite takes the field's default, with a note naming the value as
// written and the default, as the Inventor reader does: the shape is read, not the file refused.
TEST_F(VrmlFile, MaterialValuesThatAreNotFiniteTakeTheDefault) {
  const struct {
    const char *material, *note, *channel, *set;
  } cases[] = {
      {"diffuseColor nan 0 0",
       "a Material diffuseColor of nan 0 0 is not finite; the default 0.8 0.8 0.8 is used", "faces",
       "diffuse=r=0.800000012 g=0.800000012 b=0.800000012"},
      {"diffuseColor 0 1e39 0",
       "a Material diffuseColor of 0 1e39 0 is not finite; the default 0.8 0.8 0.8 is used", "faces",
       "diffuse=r=0.800000012 g=0.800000012 b=0.800000012"},
      {"emissiveColor inf 0 0",
       "a Material emissiveColor of inf 0 0 is not finite; the default 0 0 0 is used", "faces=emission",
       "r=0 g=0 b=0"},
      {"transparency -inf", "a Material transparency of -inf is not finite; the default 0 is used", nullptr,
       nullptr},
      {"shininess nan", "a Material shininess of nan is not finite; the default 0.2 is used", "faces",
       "gloss=25.6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.material);
    ZC_Flush_Contents("/model", "everything");
    zvtest::RecordingErrorHandler errors;
    ASSERT_EQ(InputOK, read(std::string("Shape { appearance Appearance { material Material { ") + c.material +
                            " } } geometry Box { } }\n"));
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(informed(dir.file("in.wrl") + ": " + c.note));
    const std::vector<long> shapes = children(model);
    ASSERT_EQ(1u, shapes.size());
    EXPECT_EQ(1, zvtest::ShownGeometry().Of(model));
    if (!c.channel) continue;
    char text[256] = "";
    ZC_Open_Segment_By_Key(shapes[0]);
    ZC_Show_One_Color(c.channel, text);
    ZC_Close_Segment();
    EXPECT_NE(std::string(text).find(c.set), std::string::npos) << text;
  }
}

TEST_F(VrmlFile, NameDefinedTwiceKeepsEarlierUses) {
  ASSERT_EQ(InputOK, read("DEF B Material { diffuseColor 1 0 0 } USE B\n"
                          "DEF B Material { diffuseColor 0 0 1 } USE B\n"));
  const std::vector<std::string> used = includes(model);
  ASSERT_EQ(4u, used.size());
  EXPECT_EQ(used[0], used[1]);
  EXPECT_EQ(used[2], used[3]);
  EXPECT_NE(used[0], used[2]);
  auto colour = [&](const std::string& path) {
    char text[256] = "";
    ZC_Open_Segment(path.c_str());
    ZC_Show_One_Color("faces", text);
    ZC_Close_Segment();
    return std::string(text);
  };
  EXPECT_NE(colour(used[0]), colour(used[2]));
  EXPECT_EQ(colour(used[2]), colour(used[3]));
}

// Exporters name every node. A file so named draws as its twin without the names, and a definition
// gets a style of its parent, at its DEF or a USE, only where it holds attributes the parent takes (an
// Appearance, a Material): a Transform or Shape builds itself in its definition, whose matrix or
// appearance a style would carry to the parent.
TEST_F(VrmlFile, NamedNodesDrawAsTheirTwinWithoutStylesThatCarryNothing) {
  auto file = [](bool named) {
    std::string out = zvtest::NamedTwin(named, 3, [](const zvtest::DefName& def, int i, const char* colour) {
      const std::string n = std::to_string(i);
      return def("T" + n) + "Transform { translation " + std::to_string(2 * i - 2) + " 0 0 children [ " +
             def("U" + n) + "Transform { translation -0.5 -0.5 0 children [ " + def("S" + n) +
             "Shape { appearance " + def("A" + n) + "Appearance { material " + def("M" + n) +
             "Material { diffuseColor " + colour + " } } geometry IndexedFaceSet { coord " + def("C" + n) +
             "Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] } coordIndex [ 0 1 2 3 -1 ] } } ] } ] }";
    });
    // A Transform used again: the named file's USE, the twin's copy.
    out += "Transform { translation 0 1.5 0 children [ " +
           std::string(named ? "USE U0"
                             : "Transform { translation -0.5 -0.5 0 children [ Shape { appearance "
                               "Appearance { material Material { diffuseColor 1 0 0 } } geometry "
                               "IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] } "
                               "coordIndex [ 0 1 2 3 -1 ] } } ] }") +
           " ] }\n";
    return out;
  };
  ASSERT_EQ(InputOK, read(file(true), "named.wrl"));
  const zvtest::ScenePicture named("/model", 48, 3.5f);
  const size_t styles =
      contents("/model/...", "styles").size() + contents("?Include Library/VRML/Def/...", "styles").size();
  // An Appearance and a Material a shape; the use of a Transform includes it only.
  EXPECT_EQ(styles, 3u * 2u);
  model = ZC_Create_Segment("/plain");
  ASSERT_EQ(InputOK, read(file(false), "plain.wrl"));
  const zvtest::ScenePicture plain("/plain", 48, 3.5f);
  EXPECT_GT(named.Lit(), 100);
  EXPECT_EQ(named.Differing(plain), 0);
}

// A Transform or Shape is built in its DEF segment, with no segment of its own below it, and a USE
// of it includes it without a style, which would carry its matrix or look to the parent and so to
// what stands beside the use; a Material or Appearance used is still styled, and lights or textures
// its Shape. The same holds for names an earlier read defined, and for a Shape defined without
// geometry, which keeps nothing.
TEST_F(VrmlFile, UsesOfTransformsAndShapesCarryNothingToTheirParent) {
  const std::string red = "Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } } "
                          "geometry Box { size 0.6 0.6 0.6 } }";
  const std::string defs = "DEF T Transform { translation 0 1 0 children [ " + red + " ] }\n"
                           "DEF S Shape { geometry Box { size 0.6 0.6 0.6 } }\n"
                           "DEF E Shape { appearance Appearance { material Material { diffuseColor 1 0 1 } } }\n"
                           "Shape { appearance DEF A Appearance { material DEF M Material { diffuseColor 0 0 1 } } "
                           "geometry Box { } }\n"
                           "DEF X Appearance { texture PixelTexture { image 1 1 3 0xFF8000 } }\n";
  const struct {
    const char *use, *twin;
  } cases[] = {
      {"USE T", "Transform { translation 0 1 0 children [ SHAPE ] }"},
      {"USE S", "Shape { geometry Box { size 0.6 0.6 0.6 } }"},
      {"USE E", ""},
      {"Shape { appearance Appearance { material USE M } geometry Box { } }",
       "Shape { appearance Appearance { material Material { diffuseColor 0 0 1 } } geometry Box { } }"},
      {"Shape { appearance USE A geometry Box { } }",
       "Shape { appearance Appearance { material Material { diffuseColor 0 0 1 } } geometry Box { } }"},
      {"Shape { appearance USE X geometry Box { } }",
       "Shape { appearance Appearance { texture PixelTexture { image 1 1 3 0xFF8000 } } geometry Box { } }"},
  };
  // Beside the use, a lit sphere moved right, which a matrix or "no lighting" carried to the parent
  // would move or flatten.
  auto beside = [](std::string used, const std::string& red) {
    if (const size_t at = used.find("SHAPE"); at != std::string::npos) used.replace(at, 5, red);
    return "Transform { translation -1 0 0 children [ " + used +
           " Transform { translation 1.5 0 0 children [ Shape { appearance Appearance { material Material { "
           "diffuseColor 0 1 0 } } geometry Sphere { radius 0.5 } } ] } ] }\n";
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.use);
    model = ZC_Create_Segment("/plain");
    ZC_Flush_Contents("/plain", "everything");
    ASSERT_EQ(InputOK, read(beside(c.twin, red), "plain.wrl"));
    const zvtest::ScenePicture plain("/plain", 48, 2.5f);
    EXPECT_GT(plain.Lit(), 50);
    for (const bool earlier : {false, true}) {
      SCOPED_TRACE(earlier ? "defined by an earlier read" : "defined in the same read");
      ZC_Delete_Segment("?Include Library/VRML/Def");
      for (const char* path : {"/defs", "/named"}) ZC_Flush_Contents(path, "everything");
      model = ZC_Create_Segment("/defs");
      if (earlier) {
        ASSERT_EQ(InputOK, read(defs, "defs.wrl"));
      }
      model = ZC_Create_Segment("/named");
      // The definitions of the same read in a choice not shown.
      ASSERT_EQ(InputOK, read((earlier ? "" : "Switch { choice Group { children [ " + defs + " ] } }\n") +
                                  beside(c.use, red),
                              "named.wrl"));
      EXPECT_EQ(zvtest::ScenePicture("/named", 48, 2.5f).Differing(plain), 0);
      const long t = ZC_Create_Segment("?Include Library/VRML/Def/T"),
                 s = ZC_Create_Segment("?Include Library/VRML/Def/S");
      EXPECT_EQ(16u, matrix(t).size());
      EXPECT_EQ(1u, children(t).size());  // the Transform's Shape
      EXPECT_TRUE(children(s).empty());
      EXPECT_EQ(1u, contents(pathOf(s).c_str(), "shells").size());
      EXPECT_TRUE(contents("?Include Library/VRML/Def/E", "everything").empty());
      // Styled: A by the Shape that defines it, M by A, X by its parent, and a use of M, A, X or E
      // (which holds nothing).
      const bool styled = std::string(c.use).find("USE T") == std::string::npos &&
                          std::string(c.use).find("USE S") == std::string::npos;
      EXPECT_EQ(styled ? 4u : 3u,
                contents("/named/...", "styles").size() + contents("/defs/...", "styles").size() +
                    contents("?Include Library/VRML/Def/...", "styles").size());
    }
  }
}

TEST_F(VrmlFile, DefNamesAreOneQuotedComponent) {
  ASSERT_EQ(InputOK, read("DEF a/..\\* Group { }\n"));
  const std::vector<std::string> used = includes(model);
  ASSERT_EQ(1u, used.size());
  EXPECT_EQ(std::string::npos, used[0].find("def/a/"));
  // A name no quote can hold fails the node.
  EXPECT_EQ(InputFail, read("DEF a'b\"c`d Group { }\n"));
}

TEST_F(VrmlFile, DataDefinitionsAndUses) {
  const std::string quad = "coord DEF P Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] } coordIndex [ 0 1 2 3 ]";
  // The second set reuses the points; a second DEF of the name replaces them for later uses.
  ASSERT_EQ(InputOK, read("Shape { geometry IndexedFaceSet { " + quad + " } }\n"
                          "Shape { geometry IndexedFaceSet { coord USE P coordIndex [ 0 1 2 ] } }\n"
                          "Shape { geometry IndexedFaceSet { coord DEF P Coordinate { point [ 5 5 5, 6 5 5, 6 6 5 ] }"
                          " coordIndex [ 0 1 2 ] } }\n"
                          "Shape { geometry IndexedFaceSet { coord USE P coordIndex [ 0 1 2 ] } }\n"));
  const std::vector<long> shapes = children(model);
  ASSERT_EQ(4u, shapes.size());
  EXPECT_EQ(0, shells(shapes[1])[0].points[0]);
  EXPECT_EQ(5, shells(shapes[2])[0].points[0]);
  EXPECT_EQ(5, shells(shapes[3])[0].points[0]);
  EXPECT_EQ(InputFail, read("Shape { geometry IndexedFaceSet { coord USE Nowhere coordIndex [ 0 ] } }\n"));
}

const char kSquares[] =
    "coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0, 2 0 0, 2 1 0 ] }\n"
    "coordIndex [ 0 1 2 3 -1 1 4 5 2 -1 ]\n";

TEST_F(VrmlFile, FaceSetPaths) {
  ASSERT_EQ(InputOK, read(std::string("Shape { geometry IndexedFaceSet { ") + kSquares + " } }\n"));
  std::vector<Shell> got = shells(children(model)[0]);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(10u, got[0].faces.size());
  EXPECT_EQ(0, got[0].parameterWidth);

  // One colour per face through the colour map.
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(InputOK, read(std::string("Shape { geometry IndexedFaceSet { ") + kSquares +
                          "colorPerVertex FALSE normalPerVertex FALSE color Color { color [ 1 0 0, 0 0 1 ] } } }\n"));
  const long shape = children(model)[0];
  EXPECT_NE("", attribute(shape, ZC_Show_Color_Map, "color map"));
  const long shell = contents(pathOf(shape).c_str(), "shells")[0].second;
  for (int face = 0; face < 2; ++face) {
    char targets[64] = "";
    int index = -1;
    ZC_Open_Geometry(shell);
    ZC_Open_Face(face);
    ZC_Show_Color_By_Index(targets, &index);
    ZC_Close_Face();
    ZC_Close_Geometry();
    EXPECT_EQ(face, index);
  }

  // Texture coordinates take the per-corner path with two parameters per vertex.
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(InputOK, read(std::string("Shape { geometry IndexedFaceSet { ") + kSquares +
                          "normalPerVertex FALSE colorPerVertex FALSE "
                          "texCoord TextureCoordinate { point [ 0 0, 1 0, 1 1, 0 1, 2 0, 2 1 ] } } }\n"));
  got = shells(children(model)[0]);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(2, got[0].parameterWidth);
}

TEST_F(VrmlFile, PerFaceColoursAreDrawn) {
  // Left square red, right square blue, whichever path the face set takes.
  const char* cases[] = {
      "colorPerVertex FALSE normalPerVertex FALSE color Color { color [ 1 0 0, 0 0 1 ] }",
      "colorPerVertex FALSE normalPerVertex FALSE color Color { color [ 0 0 1, 1 0 0 ] } colorIndex [ 1 0 ]",
      "colorPerVertex FALSE color Color { color [ 0 0 1, 1 0 0 ] } colorIndex [ 1 0 ]",
  };
  for (const char* colours : cases) {
    SCOPED_TRACE(colours);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(InputOK, read(std::string("Shape { appearance Appearance { material Material { } } "
                                        "geometry IndexedFaceSet { ") +
                            kSquares + colours + " } }\n"));
    const zvtest::ScenePicture picture("/model", 32, 2.5f);
    const zvtest::ScenePicture::Spread red = picture.Red(), blue = picture.Blue();
    ASSERT_GT(red.count, 20);
    ASSERT_GT(blue.count, 20);
    EXPECT_LT(red.x + 4, blue.x);
  }
}

// Lists far longer than a read chunk, grown many times while read: every value arrives in order, and
// coordIndex becomes the face list as it is read (empty runs dropped, a last run without -1 kept).
TEST_F(VrmlFile, LongListsArriveWhole) {
  const int cells = 60, row = cells + 1;
  std::string body = "Shape { geometry IndexedFaceSet { coord Coordinate { point [\n";
  for (int y = 0; y < row; ++y)
    for (int x = 0; x < row; ++x) body += std::to_string(x) + " " + std::to_string(y) + " 0,\n";
  body += "] } coordIndex [ -1 -1\n";
  std::vector<int> expected;
  for (int y = 0; y < cells; ++y)
    for (int x = 0; x < cells; ++x) {
      const int a = y * row + x, quad[4] = {a, a + 1, a + row + 1, a + row};
      expected.push_back(4);
      for (const int v : quad) {
        expected.push_back(v);
        body += std::to_string(v) + " ";
      }
      if (y + 1 < cells || x + 1 < cells) body += "-1\n";
    }
  body += "] } }\n";
  ASSERT_EQ(InputOK, read(body));
  const std::vector<Shell> got = shells(children(model)[0]);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(expected, got[0].faces);
  ASSERT_EQ(size_t(row * row * 3), got[0].points.size());
  for (int v = 0; v < row * row; ++v) {
    EXPECT_EQ(float(v % row), got[0].points[size_t(v) * 3]);
    EXPECT_EQ(float(v / row), got[0].points[size_t(v) * 3 + 1]);
  }
}

TEST_F(VrmlFile, AttributeListsThatDoNotFitAreLeftOut) {
  const std::string cases[] = {
      "color Color { color [ 1 0 0 ] } colorIndex [ 0 7 0 0 -1 0 0 0 0 ]",  // past the colours
      "color Color { color [ 1 0 0 ] } colorIndex [ 0 0 -1 0 0 0 0 ]",      // shaped unlike coordIndex
      "color Color { color [ 1 0 0 ] } colorPerVertex FALSE colorIndex [ 0 ]",  // short per-face list
      "normal Normal { vector [ 0 0 1 ] } normalIndex [ 0 0 0 0 -1 0 0 0 9 ]",
      "texCoord TextureCoordinate { point [ 0 0 ] } texCoordIndex [ 0 0 0 3 -1 0 0 0 0 ]",
      "normalPerVertex FALSE colorPerVertex FALSE normal Normal { vector [ 0 0 1 ] } normalIndex [ 0 4 ]",
      "normalPerVertex FALSE colorPerVertex FALSE color Color { color [ 1 0 0 ] }",
  };
  for (const std::string& c : cases) {
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(InputOK, read(std::string("Shape { geometry IndexedFaceSet { ") + kSquares + c + " } }\n")) << c;
    EXPECT_TRUE(informed("left out")) << c;
    EXPECT_EQ(1u, shells(children(model)[0]).size()) << c;
  }
  ZC_Flush_Contents("/model", "everything");
  EXPECT_EQ(InputFail, read("Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 ] } "
                            "coordIndex [ 0 0 1 ] } }\n"));
  EXPECT_EQ(InputFail, read("Shape { geometry IndexedLineSet { coord Coordinate { point [ 0 0 0, 1 1 1 ] } "
                            "coordIndex [ 0 1 2 ] } }\n"));
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(InputOK, read("Shape { geometry IndexedLineSet { coord Coordinate { point [ 0 0 0, 1 1 1, 2 0 0 ] } "
                          "coordIndex [ 0 1 -1 1 2 0 ] } }\n"));
  EXPECT_EQ(2u, contents(pathOf(children(model)[0]).c_str(), "polylines").size());
}

TEST_F(VrmlFile, ImageTexturesGetTheirOwnNames) {
  std::string error;
  const std::vector<unsigned char> pixels = {255, 0, 0, 0, 255, 0};
  ASSERT_TRUE(zv_io::MagickWrite(dir.file("t.png"), 2, 1, "RGB", pixels, &error)) << error;
  ASSERT_TRUE(zv_io::MagickWrite(dir.file("u.png"), 2, 1, "RGB", pixels, &error)) << error;
  // Two files (one file named twice is one texture).
  const auto shape = [](const char* file) {
    return "Shape { appearance Appearance { texture ImageTexture { url \"" + std::string(file) +
           "\" } } geometry Box { } }\n";
  };
  ASSERT_EQ(InputOK, read(shape("t.png") + shape("u.png")));
  const std::vector<long> shapes = children(model);
  ASSERT_EQ(2u, shapes.size());
  const std::string first = attribute(shapes[0], ZC_Show_Color, "color");
  const std::string second = attribute(shapes[1], ZC_Show_Color, "color");
  EXPECT_NE(std::string::npos, first.find("vrml_texture")) << first;
  EXPECT_NE(first, second);
  EXPECT_EQ(2u, textures().size());
  // A name that would run a command is only a file name, and no such file exists.
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(InputOK, read("Shape { appearance Appearance { texture ImageTexture { url \"|touch x.png\" } } }\n"));
  EXPECT_TRUE(informed("touch x.png\" is left out: "));
  EXPECT_EQ(std::string::npos, attribute(children(model)[0], ZC_Show_Color, "color").find("vrml_texture"));
  struct stat st;
  EXPECT_NE(0, ::stat("x.png", &st));
  EXPECT_NE(0, ::stat(dir.file("x.png").c_str(), &st));
}

TEST_F(VrmlFile, PrimitivesShowTheirTexture) {
  // Two texels, red then green: seen from the front, each primitive shows both, red on the left.
  std::string error;
  const std::vector<unsigned char> pixels = {255, 0, 0, 0, 255, 0};
  ASSERT_TRUE(zv_io::MagickWrite(dir.file("t.png"), 2, 1, "RGB", pixels, &error)) << error;
  const std::string pixel =
      "appearance Appearance { texture PixelTexture { image 2 1 3 0xFF0000 0x00FF00 } } ";
  const std::string image = "appearance Appearance { texture ImageTexture { url \"t.png\" } } ";
  const std::string scenes[] = {
      "Shape { " + pixel + "geometry Box { } }",
      "Shape { " + image + "geometry Box { } }",
      "Shape { " + pixel + "geometry Cylinder { } }",
      "Shape { " + pixel + "geometry Cone { } }",
      "Shape { " + pixel + "geometry Sphere { } }",
      // The appearance after the geometry, and a geometry defined for later use.
      "Shape { geometry Cylinder { } " + pixel + "}",
      "Shape { " + pixel + "geometry DEF B Box { } }",
      "Shape { appearance DEF A Appearance { texture PixelTexture { image 2 1 3 0xFF0000 0x00FF00 } } "
      "geometry Sphere { radius 0.01 } } Shape { appearance USE A geometry Box { } }",
  };
  for (const std::string& scene : scenes) {
    SCOPED_TRACE(scene);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(InputOK, read(scene + "\n"));
    EXPECT_TRUE(zvtest::ScenePicture("/model").RedLeftOfGreen());
  }
  // Without a texture a box carries no texture parameters and a cylinder stays the graphics system's.
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(InputOK, read("Shape { geometry Box { } } Shape { geometry Cylinder { } }\n"));
  const std::vector<Shell> boxes = shells(children(model)[0]);
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(0, boxes[0].parameterWidth);
  EXPECT_EQ(1u, contents(pathOf(children(model)[1]).c_str(), "cylinders").size());
}

TEST_F(VrmlFile, TexturesStandUprightOnFaceSets) {
  // Two texels, the file's first (bottom) green, red above it; t runs up the image, so red shows on
  // top, on face sets as on primitives.
  std::string error;
  ASSERT_TRUE(zv_io::MagickWrite(dir.file("t.png"), 1, 2, "RGB", {255, 0, 0, 0, 255, 0}, &error)) << error;
  const std::string pixel =
      "appearance Appearance { texture PixelTexture { image 1 2 3 0x00FF00 0xFF0000 } } ";
  const std::string image = "appearance Appearance { texture ImageTexture { url \"t.png\" } } ";
  const std::string square = "coord Coordinate { point [ -1 -1 0, 1 -1 0, 1 1 0, -1 1 0 ] } ";
  const std::string upright = "TextureCoordinate { point [ 0 0, 1 0, 1 1, 0 1 ] } ";
  const std::string quad = "geometry IndexedFaceSet { " + square + "coordIndex [ 0 1 2 3 ] ";
  const std::string scenes[] = {
      "Shape { " + pixel + quad + "texCoord " + upright + "} }",
      "Shape { " + image + quad + "texCoord " + upright + "} }",
      "Shape { " + pixel + quad +
          "texCoord TextureCoordinate { point [ 0 1, 0 0 ] } texCoordIndex [ 1 1 0 0 ] } }",
      // Coordinates defined once and used again by a set of their own come the same way up.
      "Shape { geometry IndexedFaceSet { texCoord DEF C " + upright + "} } Shape { " + pixel + quad +
          "texCoord USE C } }",
      "Shape { " + pixel + "geometry Box { } }",
  };
  for (const std::string& scene : scenes) {
    SCOPED_TRACE(scene);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(InputOK, read(scene + "\n"));
    EXPECT_TRUE(zvtest::ScenePicture("/model").RedAboveGreen());
  }
}

TEST_F(VrmlFile, PixelTextures) {
  ASSERT_EQ(InputOK, read("Shape { appearance Appearance { texture PixelTexture { image 2 1 3 0xFF0000 0x00FF00 } } }\n"
                          "Shape { appearance Appearance { texture PixelTexture { image 0 0 0 } } }\n"));
  const std::vector<std::pair<std::string, long>> images = contents("/Include Library/VRML/Textures", "images");
  ASSERT_EQ(1u, images.size());
  float x, y, z;
  char format[4096];
  int w = 0, h = 0;
  unsigned char data[8];
  ZC_Show_Image(images[0].second, &x, &y, &z, format, &w, &h, data);
  ASSERT_EQ(2, w);
  ASSERT_EQ(1, h);
  const unsigned char expected[8] = {255, 0, 0, 255, 0, 255, 0, 255};
  EXPECT_EQ(0, std::memcmp(expected, data, 8));
  const std::vector<long> shapes = children(model);
  EXPECT_NE("", attribute(shapes[0], ZC_Show_Color, "color"));
  EXPECT_EQ(std::string::npos, attribute(shapes[1], ZC_Show_Color, "color").find("vrml_texture"));

  const char* bad[] = {"2 1 5 0 0", "2.5 1 3 0 0", "-2 1 3 0 0", "100000 100000 3 0", "2 1 3 0xFF0000 zz"};
  for (const char* b : bad)
    EXPECT_EQ(InputFail, read(std::string("Shape { appearance Appearance { texture PixelTexture { image ") + b +
                              " } } }\n"))
        << b;
}

TEST_F(VrmlFile, TextAndFontStyle) {
  ASSERT_EQ(InputOK, read("Shape { geometry Text { string [ \"a } b\" \"c\" ] } }\n"
                          "Shape { geometry Text { string \"hello world\" fontStyle FontStyle { horizontal FALSE } } }\n"));
  const std::vector<long> shapes = children(model);
  ASSERT_EQ(2u, shapes.size());
  float x, y, z;
  char text[4096];
  using Lines = std::vector<std::pair<std::string, float>>;
  EXPECT_EQ(texts(pathOf(shapes[0]).c_str()), (Lines{{"a } b", 0.0f}, {"c", -1.0f}}));
  // Vertical: a column of upright letters, one a line below the other, the first's top at the origin.
  const auto column = texts(pathOf(shapes[1]).c_str());
  ASSERT_EQ(column.size(), 11u);
  EXPECT_EQ(column[0], (std::pair<std::string, float>{"h", -1.0f}));
  EXPECT_EQ(column[10], (std::pair<std::string, float>{"d", -11.0f}));
  ZC_Show_Text(contents(pathOf(shapes[1]).c_str(), "text")[1].second, &x, &y, &z, text);
  EXPECT_STREQ("e", text);
  ZC_Open_Segment_By_Key(shapes[1]);
  float path[3] = {0, 0, 0};
  ZC_Show_Text_Path(&path[0], &path[1], &path[2]);
  ZC_Close_Segment();
  EXPECT_EQ(1, path[0]);
  EXPECT_EQ(0, path[1]);
}

// A FontStyle size no text can take (0, below 0, not finite, past a float, past what is drawn) or a
// spacing no lines can take gives a note and the default 1: two lines one unit apart, in a font one
// unit high. Usable values are kept; a family list takes the first family the format knows.
TEST_F(VrmlFile, FontStyleValuesNoTextCanTakeGiveTheDefault) {
  const struct {
    const char* fields;
    float size, step;
    const char* note;
    const char* font;
  } cases[] = {
      {"size 0", 1, 1, "size of 0 is not a size above 0", "SansSerif"},
      {"size -2", 1, 1, "size of -2 is not a size above 0", "SansSerif"},
      {"size 1e-50", 1, 1, "size of 1e-50 is not a size above 0", "SansSerif"},
      {"size nan", 1, 1, "size of nan is not finite", "SansSerif"},
      {"size inf", 1, 1, "size of inf is not finite", "SansSerif"},
      {"size -inf", 1, 1, "size of -inf is not finite", "SansSerif"},
      {"size 1e40", 1, 1, "size of 1e40 is not finite", "SansSerif"},
      {"size 2e6", 1, 1, "size of 2e6 is past the largest size text is drawn at", "SansSerif"},
      {"size 2.5", 2.5f, 2.5f, nullptr, "SansSerif"},
      {"size 2 spacing nan", 2, 2, "spacing of nan is not finite", "SansSerif"},
      {"size 2 spacing inf", 2, 2, "spacing of inf is not finite", "SansSerif"},
      {"size 2 spacing 1e39", 2, 2, "spacing of 1e39 is not finite", "SansSerif"},
      {"size 2 spacing 3", 2, 6, nullptr, "SansSerif"},
      {"family [ \"NOPE\" \"SERIF\" \"SANS\" ]", 1, 1, nullptr, "'SERIF'"},
      {"family [ \"NOPE\" \"OTHER\" ]", 1, 1, nullptr, "'NOPE'"},
      {"family [ ]", 1, 1, nullptr, "SansSerif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(InputOK, read(std::string("Shape { geometry Text { string [ \"a\" \"b\" ] fontStyle FontStyle { ") +
                            c.fields + " } } }\n"));
    const std::vector<std::string> notes = information();
    const bool noted = std::any_of(notes.begin(), notes.end(), [&](const std::string& s) {
      return s.find(std::string("a FontStyle ") + (c.note ? c.note : "")) != std::string::npos;
    });
    EXPECT_EQ(c.note != nullptr, noted);
    const std::vector<long> shapes = children(model);
    ASSERT_EQ(1u, shapes.size());
    using Lines = std::vector<std::pair<std::string, float>>;
    EXPECT_EQ(texts(pathOf(shapes[0]).c_str()), (Lines{{"a", 0.0f}, {"b", -c.step}}));
    char size[64] = "", name[256] = "";
    ZC_Open_Segment_By_Key(shapes[0]);
    ZC_Show_One_Text_Font("size", size);
    ZC_Show_One_Text_Font("name", name);
    ZC_Close_Segment();
    EXPECT_FLOAT_EQ(c.size, std::strtof(size, nullptr)) << size;
    EXPECT_STREQ(c.font, name);
  }
}

// FontStyle's directions keep the letters upright: right to left is the letters in reverse order,
// ending at the origin; vertical text is columns of letters, leftwards when not leftToRight; not
// topToBottom stacks the lines upwards. Where the red ink of letters one unit high lies, in units.
TEST_F(VrmlFile, FontStyleDirectionsLayUprightLetters) {
  const struct {
    const char* style;
    const char* strings;
    float left, right, bottom, top;  // the box the ink keeps inside
    bool tall;                       // taller than wide: a column
  } cases[] = {
      {"leftToRight FALSE", "\"HIH\"", -3, 0.1f, -0.1f, 1, false},
      {"horizontal FALSE", "\"III\"", -0.1f, 1, -3.2f, 0.1f, true},
      {"horizontal FALSE leftToRight FALSE", "[ \"II\" \"II\" ]", -3, 0.1f, -2.2f, 0.1f, true},
      {"topToBottom FALSE", "[ \"HHHH\" \"HHHH\" ]", -0.1f, 4, -0.1f, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(InputOK, read(std::string("Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } }\n"
                                        "  geometry Text { string ") + c.strings + " fontStyle FontStyle { " + c.style +
                            " } } }\n"));
    // 16 pixels a unit, the origin at the middle.
    const zvtest::ScenePicture picture("/model", 96, 3.0f);
    const auto ink = picture.Pixels().span(zvtest::ScenePicture::IsRed);
    ASSERT_GE(ink[0], 0);
    auto x = [](int column) { return (column + 0.5f) / 16 - 3; };
    auto y = [](int row) { return 3 - (row + 0.5f) / 16; };
    EXPECT_GE(x(ink[0]), c.left);
    EXPECT_LE(x(ink[2]), c.right);
    EXPECT_GE(y(ink[3]), c.bottom);
    EXPECT_LE(y(ink[1]), c.top);
    EXPECT_EQ(ink[3] - ink[1] > ink[2] - ink[0], c.tall);
  }
  // Right to left: the letters in reverse order.
  EXPECT_EQ(texts("/model/..."), (std::vector<std::pair<std::string, float>>{{"HHHH", 0.0f}, {"HHHH", 1.0f}}));
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(InputOK, read("Shape { geometry Text { string \"AB\xC3\xA9\" fontStyle FontStyle { leftToRight FALSE } } }\n"));
  EXPECT_EQ(texts("/model/..."), (std::vector<std::pair<std::string, float>>{{"\xC3\xA9" "BA", 0.0f}}));
}

// Each string of a Text is a line, stacked downwards by the font's size times its spacing; a
// FontStyle given a name by DEF (in the Text or on its own) comes back with USE; quoted strings keep
// their escaped quotes and backslashes.
TEST_F(VrmlFile, TextLinesAndFontStylesByName) {
  ASSERT_EQ(
      InputOK,
      read("Shape { geometry Text { string \"Styled\" fontStyle DEF FS FontStyle { size 2 spacing 1.5 } } }\n"
           "Shape { geometry Text { fontStyle USE FS string [ \"one\", \"two\", \"three\" ] } }\n"
           "DEF Big FontStyle { size 4 }\n"
           "Shape { geometry Text { string [ \"say \\\"hi\\\"\" \"a \\\\ b \\n\" ] fontStyle USE Big } }\n"
           "Shape { geometry Text { string [ \"p\" \"q\" ] fontStyle USE Missing } }\n"
           "Shape { geometry Text { string [ ] fontStyle NULL } }\n"));
  std::vector<long> shapes = children(model);
  shapes.erase(std::remove_if(shapes.begin(), shapes.end(),
                              [](long k) { return contents(pathOf(k).c_str(), "text").empty(); }),
               shapes.end());
  ASSERT_EQ(5u, shapes.size());
  using Lines = std::vector<std::pair<std::string, float>>;
  EXPECT_EQ(texts(pathOf(shapes[0]).c_str()), (Lines{{"Styled", 0.0f}}));
  EXPECT_EQ(texts(pathOf(shapes[1]).c_str()), (Lines{{"one", 0.0f}, {"two", -3.0f}, {"three", -6.0f}}));
  EXPECT_EQ(texts(pathOf(shapes[2]).c_str()), (Lines{{"say \"hi\"", 0.0f}, {"a \\ b \\n", -4.0f}}));
  EXPECT_EQ(texts(pathOf(shapes[3]).c_str()), (Lines{{"p", 0.0f}, {"q", -1.0f}}));
  EXPECT_EQ(texts(pathOf(shapes[4]).c_str()), (Lines{{"", 0.0f}}));
  EXPECT_NE(attribute(shapes[1], ZC_Show_Text_Font, "text font").find("size=2 oru"), std::string::npos)
      << attribute(shapes[1], ZC_Show_Text_Font, "text font");
  EXPECT_TRUE(informed("undefined FontStyle \"Missing\""));
  // An escaped quote stands for a quote also where the reader's chunks (5000 bytes) part it.
  const std::string escaped = "Shape { geometry Text { string \"a\\\"b\" } }\n";
  for (size_t at = 4995; at < 5005; ++at) {
    ZC_Flush_Contents("/model", "everything");
    const size_t pad = at - std::strlen(kHeader) - escaped.find('\\');
    ASSERT_EQ(InputOK, read(std::string(pad, ' ') + escaped)) << at;
    EXPECT_EQ(texts("/model/..."), (Lines{{"a\"b", 0.0f}})) << at;
  }
  // A hostile number of lines keeps a bounded number and says so.
  ZC_Flush_Contents("/model", "everything");
  std::string many = "Shape { geometry Text { string [";
  for (int i = 0; i < 5000; ++i) many += " \"l\"";
  ASSERT_EQ(InputOK, read(many + " ] } }\n"));
  EXPECT_EQ(4096u, contents("/model/...", "text").size());
  EXPECT_TRUE(informed("904 more are left out"));
}

// A Text takes its Shape's material colour, and its lines start where the author put them: at x = 0
// by default, so that lines of different lengths share their left edge.
TEST_F(VrmlFile, TextTakesMaterialColourAndStartsItsLinesAtTheOrigin) {
  ASSERT_EQ(InputOK, read("Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } }\n"
                          "  geometry Text { string [ \"HH\" \"HHHH\" ] } }\n"));
  const zvtest::ScenePicture picture("/model", 64, 3.0f);
  // The left and right ends of the red pixels above and below the rows between the two lines
  // (baselines at rows 32 and 43).
  auto ends = [&](int rowFrom, int rowTo) {
    const zvtest::WindowPixels band(picture.At(0, rowFrom), 64, rowTo - rowFrom, 4);
    const auto span = band.span(zvtest::ScenePicture::IsRed);
    return std::make_pair(span[0], span[2]);
  };
  const auto top = ends(0, 33), bottom = ends(34, 64);
  ASSERT_LT(top.first, top.second) << "no red text in the first line";
  ASSERT_LT(bottom.first, bottom.second) << "no red text in the second line";
  EXPECT_NEAR(top.first, bottom.first, 1);
  EXPECT_GE(top.first, 31);  // starting at the origin, not centred on it
  EXPECT_GT(bottom.second - top.second, 8);
}

// FontStyle's justify: the major value places each line against x = 0, the minor one the block of
// lines against y = 0 (the first baseline there, the top of the first line, the middle, the last
// baseline).
TEST_F(VrmlFile, FontStyleJustify) {
  using Lines = std::vector<std::pair<std::string, float>>;
  const struct {
    const char* justify;
    const char* alignment;
    float first;
  } cases[] = {
      {"", "<v", 0.0f},
      {"justify \"BEGIN\"", "<v", 0.0f},
      {"justify \"MIDDLE\"", "*v", 0.0f},
      {"justify [ \"END\" \"FIRST\" ]", ">v", 0.0f},
      {"justify [ \"FIRST\" \"BEGIN\" ]", "<v", -2.0f},
      {"justify [ \"MIDDLE\" \"MIDDLE\" ]", "*v", 2.0f},
      {"justify [ \"BEGIN\" \"END\" ]", "<v", 4.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.justify);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(InputOK, read(std::string("Shape { geometry Text { string [ \"a\" \"b\" \"c\" ] fontStyle FontStyle "
                                        "{ size 2 ") +
                            c.justify + " } } }\n"));
    const long shape = children(model)[0];
    EXPECT_EQ(attribute(shape, ZC_Show_Text_Alignment, "text alignment"), c.alignment);
    EXPECT_EQ(texts(pathOf(shape).c_str()), (Lines{{"a", c.first}, {"b", c.first - 2}, {"c", c.first - 4}}));
  }
  // A Text without a FontStyle is justified as the default style is.
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(InputOK, read("Shape { geometry Text { string \"a\" } }\n"));
  EXPECT_EQ(attribute(children(model)[0], ZC_Show_Text_Alignment, "text alignment"), "<v");
  EXPECT_EQ(InputFail, read("Shape { geometry Text { fontStyle FontStyle { justify [ \"END\" } } }\n"));
}

// A real file another program wrote: a textured Text of three lines with a named FontStyle.
TEST_F(VrmlFile, WhiteduneTexturedText) {
  const std::string file = "/usr/share/doc/whitedune-docs/docs/rendering_bugs/text_textured.wrl";
  if (access(file.c_str(), R_OK) != 0) GTEST_SKIP() << "whitedune-docs is not installed";
  ASSERT_EQ(InputOK, reader.FileInputByKey(file.c_str(), model, nullptr));
  using Lines = std::vector<std::pair<std::string, float>>;
  EXPECT_EQ(texts("/model/..."),
            (Lines{{"just a few", 0.0f}, {"lines", -10.0f}, {"of textured text", -20.0f}}));
}

TEST_F(VrmlFile, CutFilesFail) {
  const std::string cut[] = {
      "Transform { translation 1 0",
      "Shape { geometry IndexedFaceSet { coordIndex [ 0 1 2",
      "Shape { geometry Text { string \"abc",
      "Viewpoint { description \"x\" ",
      "DEF X",
  };
  for (const std::string& c : cut) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(InputFail, read(c)) << c;
    EXPECT_TRUE(informed("Reached end of file unexpectedly")) << c;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c;
  }
  // Nor does what was read before the cut stay.
  ZC_Flush_Contents("/model", "everything");
  EXPECT_EQ(InputFail, read(std::string(kShapeBox) + "Shape { geometry Box {"));
  EXPECT_EQ(0u, children(model).size());
}

// The file's last token reaches the end of a full chunk of the reader's buffer (5000 bytes).
TEST_F(VrmlFile, LastTokenAtAChunksEnd) {
  for (const size_t size : {5000u, 10000u}) {
    ZC_Flush_Contents("/model", "everything");
    std::string body = kShapeBox;
    body += std::string(size - std::strlen(kHeader) - body.size() - 4, ' ') + "NULL";
    ASSERT_EQ(InputOK, read(body)) << size;
    EXPECT_EQ(1u, children(model).size()) << size;
  }
}

// Each refusal names the limit that refused it.
TEST_F(VrmlFile, LongTokensAndUrlsFail) {
  EXPECT_EQ(InputOK, read("Group { " + std::string(254, 'a') + " }\n"));
  EXPECT_EQ(InputOK, read("DEF " + std::string(254, 'n') + " Group { }\n"));
  const struct {
    std::string body;
    const char *note, *otherLimit;
  } refused[] = {
      {"Group { " + std::string(300, 'a') + " }\n", "a word over 254 characters", "4096"},
      {"DEF " + std::string(255, 'n') + " Group { }\n", "a word over 254 characters", "4096"},
      {"Inline { url \"" + std::string(10000, 'u') + "\" }\n", "a string over 4096 characters", "254"},
      {"Shape { geometry Text { string \"" + std::string(5000, 's') + "\" } }\n", "a string over 4096 characters",
       "254"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.note);
    EXPECT_EQ(InputFail, read(r.body));
    const std::vector<std::string> notes = information();
    const auto named = std::find_if(notes.begin(), notes.end(),
                                    [&](const std::string& n) { return n.find(r.note) != std::string::npos; });
    ASSERT_NE(named, notes.end());
    EXPECT_EQ(named->find(r.otherLimit), std::string::npos) << *named;
  }
}

TEST_F(VrmlFile, InlinesAreReadOnceEach) {
  write("a.wrl", std::string(kHeader) + "Inline { url \"b.wrl\" } Inline { url \"a.wrl\" }\n" + kShapeBox);
  write("b.wrl", std::string(kHeader) + "Inline { url [ \"a.wrl\" ] }\n" + kShapeBox);
  ASSERT_EQ(InputOK, reader.FileInputByKey(dir.file("a.wrl").c_str(), model, nullptr));
  EXPECT_EQ(2, zvtest::ShownGeometry().Of(model));
  EXPECT_TRUE(informed("already being read"));

  // A FIFO or a directory is not opened (a FIFO would block for ever).
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(0, ::mkfifo(dir.file("fifo.wrl").c_str(), 0600));
  ASSERT_EQ(0, ::mkdir(dir.file("sub").c_str(), 0700));
  write("c.wrl", std::string(kHeader) + kShapeBox);
  ASSERT_EQ(InputOK, read("Inline { url \"fifo.wrl\" } Inline { url \"sub\" } Inline { url \"" +
                          dir.file("c.wrl") + "\" }\n"));
  EXPECT_EQ(1, zvtest::ShownGeometry().Of(model));
}

TEST_F(VrmlFile, InlinesNestAtMostSixteenDeep) {
  for (int i = 0; i < 20; ++i)
    write("n" + std::to_string(i) + ".wrl", std::string(kHeader) + kShapeBox + "Inline { url \"n" +
                                                std::to_string(i + 1) + ".wrl\" }\n");
  ASSERT_EQ(InputOK, reader.FileInputByKey(dir.file("n0.wrl").c_str(), model, nullptr));
  EXPECT_EQ(ZIOUtilityVRML::kMaxInlineDepth + 1, zvtest::ShownGeometry().Of(model));
  EXPECT_TRUE(informed("too deeply"));
}

// Inlined files are read once per read and shown again wherever they are inlined again: ten Inlines
// of a file that has ten of the next, six levels deep, read six files and show every box.
TEST_F(VrmlFile, InlinedFilesAreReadOnceAndShownWhereverInlined) {
  auto level = [&](int deep, int wide) {
    for (int k = 0; k < deep; ++k) {
      std::string body = std::string(kHeader) + "Shape { geometry Box { size 0.1 0.1 0.1 } }\n";
      for (int i = 0; i < wide && k + 1 < deep; ++i)
        body += "Transform { translation 0.01 0 0 children Inline { url \"l" + std::to_string(k + 1) + ".wrl\" } }\n";
      write("l" + std::to_string(k) + ".wrl", body);
    }
    ZC_Flush_Contents("/model", "everything");
    return reader.FileInputByKey(dir.file("l0.wrl").c_str(), model, nullptr);
  };
  auto inlineSegments = [] { return contents("?Include Library/VRML/Inline", "segments").size(); };
  ASSERT_EQ(InputOK, level(3, 2));
  EXPECT_EQ(1 + 2 + 4, zvtest::ShownGeometry().Of(model));
  EXPECT_EQ(2u, inlineSegments());
  EXPECT_FALSE(informed("left out"));

  ASSERT_EQ(InputOK, level(6, 10));
  EXPECT_EQ(2u + 5u, inlineSegments());
  EXPECT_EQ(1 + 10 + 100 + 1000 + 10000 + 100000, zvtest::ShownGeometry().Of(model));
  EXPECT_FALSE(informed("left out"));
}

// An inlined file has DEF names of its own: it neither replaces the outer file's nor finds them.
TEST_F(VrmlFile, AnInlinedFileHasItsOwnDefNames) {
  write("inner.wrl", std::string(kHeader) +
                         "DEF X Shape { geometry IndexedLineSet { coord Coordinate { point [ 0 0 0, 1 1 1 ] } "
                         "coordIndex [ 0 1 ] } }\nUSE Y\n");
  ASSERT_EQ(InputOK, read("DEF X Shape { geometry Box { } }\nDEF Y Shape { geometry Sphere { } }\n"
                          "Inline { url \"inner.wrl\" }\nUSE X\n"));
  EXPECT_TRUE(informed("USE of the undefined name \"Y\""));
  // The outer X is the box still, shown twice; the inlined file shows its line and not Y.
  EXPECT_EQ(1u, contents("?Include Library/VRML/Def/X/...", "shells").size());
  EXPECT_EQ(0u, contents("?Include Library/VRML/Def/X/...", "polylines").size());
  EXPECT_EQ(4, zvtest::ShownGeometry().Of(model));
}

// URL lists are alternatives: the first that reads is taken; none leaves the node out, the rest read.
TEST_F(VrmlFile, UrlListsTakeTheFirstThatReads) {
  write("b.wrl", std::string(kHeader) + kShapeBox);
  const std::vector<unsigned char> red{255, 0, 0};
  std::string error;
  ASSERT_TRUE(zv_io::MagickWrite(dir.file("t.png"), 1, 1, "RGB", red, &error)) << error;
  const struct {
    const char* url;
    double shown;
    size_t textures;
  } cases[] = {
      {"Inline { url [ \"missing.wrl\", \"b.wrl\" ] }", 2, 0},
      {"Inline { url [ \"missing.wrl\" \"none.wrl\" ] }", 1, 0},
      {"Inline { url [ ] }", 1, 0},
      {"Shape { appearance Appearance { texture ImageTexture { url [ \"missing.png\" \"t.png\" ] } } "
       "geometry Box { } }",
       2, 1},
      {"Shape { appearance Appearance { texture ImageTexture { url [ ] } } geometry Box { } }", 2, 0},
      {"Shape { appearance Appearance { texture ImageTexture { url [ \"missing.png\" ] } } geometry Box { } }", 2,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    ZC_Flush_Contents("/model", "everything");
    const size_t before = textures().size();
    ASSERT_EQ(InputOK, read(std::string(kShapeBox) + c.url + "\n"));
    EXPECT_EQ(c.shown, zvtest::ShownGeometry().Of(model));
    EXPECT_EQ(before + c.textures, textures().size());
  }
}

// A url that fails or reads to nothing is passed over for the next, with its cause, and never fails
// the outer file; "left out" is said only when no url of the list reads.
TEST_F(VrmlFile, UrlsThatFailOrShowNothingArePassedOverForTheNext) {
  write("empty.wrl", kHeader);
  write("good.wrl", std::string(kHeader) + "Shape { geometry Sphere { } }\n");
  write("background.wrl", std::string(kHeader) + "Background { }\n");
  write("text.png", "not a picture\n");
  const std::string passed = "\" is passed over for the next url: ";
  const struct {
    const char* urls;
    bool sphere;
    std::vector<std::string> notes;
  } cases[] = {
      {"\"empty.wrl\" \"good.wrl\"", true, {"\"" + dir.file("empty.wrl") + passed + "it shows nothing"}},
      {"\"/proc/self/status\" \"empty.wrl\" \"good.wrl\"",
       true,
       {"\"/proc/self/status" + passed + "the data ends inside the Name: node that starts at byte 0",
        "\"" + dir.file("empty.wrl") + passed + "it shows nothing"}},
      {"\"missing.wrl\" \"good.wrl\"",
       true,
       {"\"" + dir.file("missing.wrl") + passed + "cannot be opened (No such file or directory)"}},
      {"\"background.wrl\" \"good.wrl\"",
       true,
       {"\"" + dir.file("background.wrl") + passed + "nothing in it is read; passed over: Background (1)"}},
      {"\"text.png\" \"good.wrl\"",
       true,
       {"\"" + dir.file("text.png") + passed + "the data ends inside the not node that starts at byte 0"}},
      {"\"missing.wrl\" \"empty.wrl\"",
       false,
       {"\"" + dir.file("missing.wrl") + passed,
        "\"" + dir.file("empty.wrl") + "\" is left out: it shows nothing (no url of the list reads)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.urls);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(InputOK, read(std::string(kShapeBox) + "Inline { url [ " + c.urls + " ] }\n"));
    EXPECT_EQ(zvtest::ShownGeometry().Of(model), c.sphere ? 2 : 1);
    const std::vector<std::string> said = information();
    auto starts = [&](const std::string& text) {
      return std::any_of(said.begin(), said.end(),
                         [&](const std::string& s) { return s.rfind(text, 0) == 0; });
    };
    for (const std::string& note : c.notes)
      EXPECT_TRUE(starts(dir.file("in.wrl") + ": the inlined file " + note)) << note;
    // Each url passed over is said once, by its note.
    EXPECT_EQ(c.notes.size(), said.size()) << said.back();
    EXPECT_EQ(std::any_of(said.begin(), said.end(),
                          [](const std::string& s) { return s.find("left out") != s.npos; }),
              !c.sphere);
  }
  // A texture's urls alike.
  std::string error;
  ASSERT_TRUE(zv_io::MagickWrite(dir.file("t.png"), 1, 1, "RGB", {255, 0, 0}, &error)) << error;
  ASSERT_EQ(
      InputOK,
      read("Shape { appearance Appearance { texture ImageTexture { url [ \"missing.png\" \"t.png\" ] } } "
           "geometry Box { } }\n"));
  const std::vector<std::string> said = information();
  ASSERT_EQ(1u, said.size());
  EXPECT_EQ(0u, said[0].rfind(dir.file("in.wrl") + ": the texture image \"" + dir.file("missing.png") +
                                  "\" is passed over for the next url: ",
                              0))
      << said[0];
}

// An inlined file's notes name it, not the file that inlines it: what it passes over, an undefined
// USE in it, a value it cannot take; the outer file lists only what it passes over itself.
TEST_F(VrmlFile, AnInlinedFilesNotesNameIt) {
  write("inner.wrl", std::string(kHeader) +
                         "EXTERNPROTO Lamp [ ] \"lamp.wrl\"\nBackground { }\nUSE Y\n"
                         "Shape { geometry Text { string \"a\" fontStyle FontStyle { size nan } } }\n");
  ASSERT_EQ(InputOK, read("Inline { url \"inner.wrl\" }\n"));
  const std::vector<std::string> said = information();
  const std::string inner = dir.file("inner.wrl") + ": ";
  for (const std::string note : {"nodes passed over, not read: EXTERNPROTO (1), Background (1)",
                                 "USE of the undefined name \"Y\" is left out",
                                 "a FontStyle size of nan is not finite; the default 1 is used"})
    EXPECT_NE(std::find(said.begin(), said.end(), inner + note), said.end()) << note;
  for (const std::string& s : said) EXPECT_EQ(0u, s.rfind(inner, 0)) << s;
  EXPECT_EQ(1, zvtest::ShownGeometry().Of(model));
}

TEST_F(VrmlFile, SelfUseLeavesNoIncludeCycle) {
  ASSERT_EQ(InputOK, read("DEF X Transform { children [ USE X " + std::string(kShapeBox) + " ] } USE X\n"));
  EXPECT_TRUE(informed("inside its own definition"));
  EXPECT_EQ(2u, includes(model).size());
  // The model writes out in bounded time: the walk meets no cycle.
  ZIOUtilityStl stl;
  ZOutputHandlerOptions options;
  EXPECT_EQ(OutputOK, stl.FileOutputByKey(dir.file("out.stl").c_str(), model, &options));
  ZIOUtilityObj obj;
  EXPECT_EQ(OutputOK, obj.FileOutputByKey(dir.file("out.obj").c_str(), model, &options));
  // Nodes nested past the limit fail instead of exhausting the stack.
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "Group { children ";
  EXPECT_EQ(InputFail, read(deep));
}

TEST_F(VrmlFile, NestedUsesOfAFaceSetAreKeptAsTheFileStoresThem) {
  ASSERT_EQ(InputOK, read(zvtest::NestedFaceSetUses("Shape { geometry IndexedFaceSet { coord Coordinate { "
                                                    "point [ 0 0 0, 1 0 0, 0 1 0 ] } coordIndex [\n",
                                                    "] } }", "Group", " children [", " ]")));
  zvtest::ExpectNestedFaceSetUsesKept(informed("left out"), model);
}

// Each level of definitions uses the one below ten times: a few levels show every use, twenty show
// 10^20 boxes from what the file stores, every use kept as an include.
TEST_F(VrmlFile, NestedUsesAreKeptAsIncludes) {
  for (const int levels : {3, 20}) {
    SCOPED_TRACE(levels);
    ZC_Flush_Contents("/model", "everything");
    std::string body = "DEF L0 Shape { geometry Box { size 0.1 0.1 0.1 } }\n";
    for (int k = 1; k <= levels; ++k) {
      body += "DEF L" + std::to_string(k) + " Group { children [";
      for (int i = 0; i < 10; ++i)
        body += " Transform { translation 0.01 0 0 children USE L" + std::to_string(k - 1) + " }";
      body += " ] }\n";
    }
    ASSERT_EQ(InputOK, read(body + "USE L" + std::to_string(levels) + "\n"));
    zvtest::ExpectNestedUsesKept(levels, informed("left out"), model);
  }
}

// A file with every node kind, a number across the first refill boundary, cut at every length: each
// cut reads or fails, and never hangs or reads out of bounds.
TEST_F(VrmlFile, TruncationSweep) {
  std::string body =
      "DEF T Transform { translation 0 0 0 rotation 0 1 0 0.5 scale 1 1 1 children [\n"
      " Shape { appearance Appearance { material DEF M Material { diffuseColor 1 0 0 transparency 0.5 "
      "shininess 0.2 }\n  texture PixelTexture { image 1 1 1 0xFF } }\n"
      "  geometry IndexedFaceSet { coord DEF C Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] } coordIndex [ 0 1 2 -1 ]\n"
      "   color Color { color [ 0 1 0 ] } colorIndex [ 0 0 0 ] normal Normal { vector [ 0 0 1 ] } normalIndex [ 0 0 0 ]\n"
      "   texCoord TextureCoordinate { point [ 0 0, 1 0, 1 1 ] } creaseAngle 0.5 solid FALSE } }\n"
      " Shape { geometry IndexedLineSet { coord USE C coordIndex [ 0 1 2 ] } }\n"
      " Shape { appearance Appearance { material USE M } geometry Text { string \"t\" fontStyle FontStyle { "
      "family \"SERIF\" size 2 spacing 1 justify \"MIDDLE\" } } }\n"
      " Switch { choice [ Shape { geometry Sphere { radius 2 } } ] whichChoice 0 }\n"
      " LOD { level [ Shape { geometry Cone { } } Shape { geometry Cylinder { } } ] }\n"
      " Collision { children Group { children Shape { geometry Box { size 1 2 3 } } } }\n"
      " Inline { url \"missing.wrl\" } ] }\n"
      "ROUTE T.x TO T.y\nUSE T\nWorldInfo { info [ \"}\" ] }\n";
  // Padding so that a translation's number spans the 5000-byte refill boundary.
  const std::string head = "Transform { translation ";
  const size_t padding = 4997 - std::strlen(kHeader) - head.size();
  const std::string pad = "#" + std::string(padding - 2, '.') + "\n";
  const std::string text = pad + head + "123.456 0 0 }\n" + body;
  ASSERT_EQ(InputOK, read(text));
  const std::vector<float> m = matrix(children(model)[0]);
  ASSERT_EQ(16u, m.size());
  EXPECT_FLOAT_EQ(123.456f, m[12]);
  const size_t numberAt = std::strlen(kHeader) + text.find("123.456");
  EXPECT_LT(numberAt, 5000u);
  EXPECT_GT(numberAt + 7, 5000u);
  for (size_t length = text.size() - 1; length > pad.size(); length -= 3) {
    ZC_Reset_System();
    model = ZC_Create_Segment("/model");
    const ZFileInputResult r = read(text.substr(0, length));
    EXPECT_TRUE(r == InputOK || r == InputFail) << length;
  }
}


// ---- colours as the format defines them ----

// No material: unlit white, or the texture's or the Color node's colours unlit (seen at a slant,
// where light would dim them); emission shows on a black face. The model is drawn under what a view
// sets on its scene (faces green).
TEST_F(VrmlFile, ShapesWithoutMaterialAreUnlitAndEmissionShows) {
  auto pure = [](int r, int g, int b) {
    return [=](const zvtest::Rgb& c) {
      return std::abs(c[0] - r) < 8 && std::abs(c[1] - g) < 8 && std::abs(c[2] - b) < 8;
    };
  };
  const std::string face =
      "geometry IndexedFaceSet { coord Coordinate { point [ -1 -1 0, 0 -1 0, 0 1 0, -1 1 0, 1 -1 0, 1 1 0 ] } "
      "coordIndex [ 0, 1, 2, 3, -1, 1, 4, 5, 2, -1 ] colorPerVertex FALSE color Color { color [ 1 0 0, 0 0 1 ] } }";
  const struct {
    const char* name;
    std::string file;
    zvtest::RgbTest shows;
  } cases[] = {
      {"no appearance", "Shape { geometry Box { } }", pure(255, 255, 255)},
      {"no material", "Shape { appearance Appearance { } geometry Box { } }", pure(255, 255, 255)},
      {"colour node", "Shape { " + face + " }",
       [=](const zvtest::Rgb& p) { return pure(255, 0, 0)(p) || pure(0, 0, 255)(p); }},
      {"texture", "Shape { appearance Appearance { texture PixelTexture { image 1 1 3 0xFF0000 } } geometry Box { } }",
       pure(255, 0, 0)},
      {"emission", "Shape { appearance Appearance { material Material { diffuseColor 0 0 0 emissiveColor 1 0.5 0 } } "
                   "geometry Box { } }",
       [](const zvtest::Rgb& c) { return c[0] > 200 && c[1] > 90 && c[1] < 200 && c[1] - c[2] > 60; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(InputOK, read(c.file + "\n"));
    ZC_Open_Segment("/view scene");
    ZC_Flush_Contents(".", "everything");
    ZC_Set_Color("faces = green");
    ZC_Include_Segment("/model");
    ZC_Close_Segment();
    const zvtest::ScenePicture picture("/view scene", 48, 2.0f, ZPoint(3, 2, 4));
    const zvtest::WindowPixels pixels = picture.Pixels();
    const int shown = pixels.count(c.shows);
    const int other = pixels.count([&](const zvtest::Rgb& p) { return !c.shows(p) && p[0] + p[1] + p[2] > 30; });
    EXPECT_GT(shown, 200);
    EXPECT_LT(other, shown / 10) << shown << " shown";
  }
  // No highlight without a specular colour: a light face toward the light keeps its hue.
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(InputOK, read("Shape { appearance Appearance { material Material { diffuseColor 0.95 0.84 0.65 } } "
                          "geometry Box { } }\n"));
  const zvtest::ScenePicture front("/model", 32, 2.0f);
  EXPECT_GT(front.Pixels().count([](const zvtest::Rgb& c) { return c[0] > 200 && c[2] < 0.8 * c[0]; }), 200);
}

// ---- texture coordinates by default, and texels that let the scene behind them show ----

TEST_F(VrmlFile, TexturedFaceSetsWithoutCoordinatesTakeTheBoundingBoxMapping) {
  // Texels, bottom row first: red, green / blue, blue. s runs along the longest side of the box and
  // t along the next, to their ratio (here a half): red and green lie along the longest side and
  // the blue row is never reached.
  const std::string pixel =
      "appearance Appearance { texture PixelTexture { image 2 2 3 0xFF0000 0x00FF00 0x0000FF 0x0000FF } } ";
  const std::string wide =
      "geometry IndexedFaceSet { coord Coordinate { point [ -2 -1 0, 2 -1 0, 2 1 0, -2 1 0 ] } "
      "coordIndex [ 0 1 2 3 ] } ";
  const std::string tall =
      "geometry IndexedFaceSet { coord Coordinate { point [ -1 -2 0, 1 -2 0, 1 2 0, -1 2 0 ] } "
      "coordIndex [ 0 1 2 3 ] } ";
  const struct {
    std::string scene;
    bool alongX;
  } cases[] = {
      {"Shape { " + pixel + wide + "}", true},
      {"Shape { " + pixel + tall + "}", false},
      // A geometry defined for later use.
      {"Shape { " + pixel + "geometry DEF F " + wide.substr(9) + "}", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(InputOK, read(c.scene + "\n"));
    EXPECT_TRUE(zvtest::ScenePicture("/model", 32, 2.5f).DefaultMappingAlong(c.alongX));
  }
  // Untextured, a face set carries no parameters.
  ZC_Flush_Contents("/model", "everything");
  ASSERT_EQ(InputOK, read("Shape { " + wide + "}\n"));
  const std::vector<Shell> plain = shells(children(model)[0]);
  ASSERT_EQ(1u, plain.size());
  EXPECT_EQ(0, plain[0].parameterWidth);
}

TEST_F(VrmlFile, TexelsBelowFullAlphaShowWhatIsBehindThem) {
  // A square textured clear on the left and opaque on the right, read before a blue board behind
  // it: the board shows through the left half only.
  std::string error;
  ASSERT_TRUE(zv_io::MagickWrite(dir.file("a.png"), 2, 1, "RGBA", {255, 0, 0, 0, 0, 255, 0, 255}, &error)) << error;
  const std::string board =
      "Transform { translation 0 0 -2 children Shape { appearance Appearance { material Material { "
      "diffuseColor 0 0 1 } } geometry Box { size 6 6 0.1 } } }";
  const std::string square =
      "geometry IndexedFaceSet { coord Coordinate { point [ -1 -1 0, 1 -1 0, 1 1 0, -1 1 0 ] } "
      "texCoord TextureCoordinate { point [ 0 0, 1 0, 1 1, 0 1 ] } coordIndex [ 0 1 2 3 ] } ";
  const struct {
    const char* texture;
    bool white;  // the opaque texel is white, else green
  } cases[] = {
      {"PixelTexture { image 2 1 4 0xFF000000 0x00FF00FF }", false},
      {"PixelTexture { image 2 1 2 0xFF00 0xFFFF }", true},
      {"ImageTexture { url \"a.png\" }", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texture);
    ZC_Flush_Contents("/model", "everything");
    ASSERT_EQ(InputOK, read("Shape { appearance Appearance { texture " + std::string(c.texture) + " } " + square +
                            "}\n" + board + "\n"));
    EXPECT_TRUE(zvtest::ScenePicture("/model", 32, 1.5f).BoardShowsThroughTheClearHalf(c.white));
  }
}

}  // namespace
