// ZMF metafiles: the handler's options text and results, the round trip of a tree with every kind of
// item, and files from outside (malformed, truncated, paths that try to leave the segment read into).
#include "io/ZIOUtilityZMF.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/stream/SceneDump.h"
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"
#include "support/TempDir.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace {

// Exercises metafile writing and reading by building a rich scene, turning it into text or a file,
// loading it elsewhere and comparing the results. The helpers wrap the in-memory calls and count
// what a segment holds, while the fixture supplies the scene, which a test has to build itself
// before using it. Round-trip tests compare text with text, so loading and writing again must give
// identical output. Failure tests note the target's state first and expect it unchanged after a
// refusal. A recording error handler is put in place just before the calls whose reports matter.
// Text is fetched in two passes, first for the length and then into a buffer with one extra byte
// for the terminator, and a failed write gives an empty string.
std::string metafileOf(const char* segment, const char* options = "follow cross-references, save state = texture") {
  const long n = ZCX_Write_Metafile_Text(segment, options, nullptr, 0);
  if (n < 0) return "";
  std::string s(size_t(n) + 1, '\0');
  ZCX_Write_Metafile_Text(segment, options, &s[0], n + 1);
  s.resize(size_t(n));
  return s;
}

// The length is passed explicitly, so a text cut off at an arbitrary byte can be handed over just
// as it is.
bool readText(const std::string& text, const char* segment, const char* options = "restore state = (textures)") {
  return ZCX_Read_Metafile_Text(text.data(), long(text.size()), segment, options);
}

// Attributes do not add to the count: the library part has a colour and a shell, yet the
// round-trip test expects 1 for it. The search has to be ended before another begins, so it is
// closed before returning.
int contentCount(const char* path) {
  int n = 0;
  ZC_Begin_Contents_Search(path, "everything");
  char type[64];
  ZC_KEY key;
  while (ZC_Find_Contents(type, &key)) ++n;
  ZC_End_Contents_Search();
  return n;
}

// Nothing is built automatically here. Tests that need the scene call buildScene first, and the
// bad-file test leaves it out and starts from a single marker.
class ZMF : public zvtest::GraphicsTest {
 protected:
  // A tree with every kind of geometry and the data the metafile carries.
  void buildScene() {
    // The libraries and definitions come before /scene because the scene includes, styles and
    // names them further down.
    ZC_Open_Segment("/include library/part");
    ZC_Set_Color("faces=red");
    const float tri[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int face[] = {3, 0, 1, 2};
    ZC_Insert_Shell(3, tri, 4, face);
    ZC_Close_Segment();
    ZC_Open_Segment("/style library/look");
    ZC_Set_Color("lines=blue");
    ZC_Close_Segment();
    ZC_Define_Texture("zebra", "source=zebra");
    ZC_Define_Shader("toon", "stage=pixel", "void main() {}");
    ZC_Define_Line_Style("arrowed", "start cap = arrow");
    // These ten bytes, some of them negative, appear in the metafile as sixteen base64 characters
    // ending in two padding signs. The round-trip test checks that exact string, so changing a
    // byte here means changing it there.
    const char glyph[] = {4, 0, 0, 3, -2, 0, 2, 2, -2, 0};
    ZC_Define_Glyph("arrow", sizeof glyph, glyph);
    ZC_Define_Named_Style("looks", "/style library/look");

    ZC_Open_Segment("/scene");
    ZC_Set_Color("faces=green,lines=r=0.25 g=0.5 b=1");
    ZC_Set_Visibility("markers=off");
    ZC_Set_User_Options("zobject=Annotation,note=a b");
    ZC_Set_User_Index(1987081330, 7);
    ZC_Set_User_Value(-12);
    // The data holds a zero byte in the middle, so its length of 4 is given explicitly and the
    // writer cannot treat it as a C string.
    ZC_Set_User_Data(-100, "\x01\x02\x00\xff", 4);
    // The last row mixes 0.1 and 1e-7, values that have no exact binary form, so number formatting
    // that loses digits would show up when the scenes are compared.
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.1f, 2, 1e-7f, 1};
    ZC_Set_Modelling_Matrix(m);
    ZC_Set_Line_Weight(2.5f);
    ZC_Set_Face_Pattern("##");
    const float pos[] = {0, 0, -5}, tgt[] = {0, 0, 0}, up[] = {0, 1, 0};
    ZC_Set_Camera(pos, tgt, up, 2, 3, "perspective");

    const float quad[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const int faces[] = {4, 0, 1, 2, 3};
    const ZC_KEY shell = ZC_Insert_Shell(4, quad, 5, faces);
    const float normal[] = {0, 0, 1};
    ZC_MSet_Vertex_Normals(shell, 2, 1, normal);
    const int region[] = {4};
    ZC_MSet_Face_Regions(shell, 0, 1, region);
    const float rgb[] = {1, 0, 0, 0, 1, 0};
    // Offset 1 and count 2 colour vertices 1 and 2 of the four. In the text this becomes the mask
    // (0 1 1 0) followed by just the two colours that were set.
    ZC_MSet_Vertex_Colors_By_Value(shell, "faces", 1, "rgb", 2, rgb);
    const float index[] = {2.5f};
    // A colour index is marked 2 in the mask where a direct colour is marked 1, so vertex 3 alone
    // gives (0 0 0 2) with the value 2.5.
    ZC_MSet_Vertex_Colors_By_FIndex(shell, "markers", 3, 1, index);
    ZC_MSet_Face_Colors_By_Value(shell, "faces", 0, "rgb", 1, rgb);
    const int vertex[] = {1}, e1[] = {0}, e2[] = {1};
    // The visibility argument is an array of bytes, here a single zero for off. Vertices left
    // alone are written as -1, so hiding vertex 1 gives (-1 0 -1 -1).
    ZC_MSet_Specific_Vertex_Vis(shell, 1, vertex, "\0");
    // An edge is named by its two end points, so the edge from 0 to 1 is written as three parallel
    // lists: (0) (1) (0).
    ZC_MSet_Specific_Edge_Vis(shell, 1, e1, e2, "\0");
    ZC_Open_Geometry(shell);
    ZC_Open_Face(0);
    // An explicit normal on one face, opposite to the vertex normal set above, is written as a
    // count, a face list and the vectors: 1 (0) (0 0 -1).
    ZC_Set_Normal(0, 0, -1);
    ZC_Close_Face();
    ZC_Open_Vertex(2);
    // A colour set on an opened vertex goes into a Sub item for vertex 2, apart from the colour
    // arrays written for the whole shell.
    ZC_Set_Color("markers=blue");
    ZC_Close_Vertex();
    ZC_Close_Geometry();
    // From here on the shell is addressed by its local key 3, which is what the next open relies
    // on. The renumbering must therefore stay ahead of it.
    ZC_Renumber_Key(shell, 3, "local");
    ZC_Open_Geometry(3);
    ZC_Set_Color("faces=yellow");
    ZC_Set_User_Options("part=shell");
    ZC_Close_Geometry();
    const float mesh[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    ZC_Insert_Mesh(2, 2, mesh);
    const float line3[] = {0, 0, 0, 1, 1, 1, 2, 0, 0.333333343f};
    ZC_Insert_Polyline(3, line3);
    ZC_Insert_Polygon(3, line3);
    ZC_Insert_Line(0, 0, 0, 1, 2, 3);
    ZC_Insert_Marker(0.5f, 0.5f, 0);
    ZC_Insert_Text(0, 0, 0, "caption \"quoted\" \\ back");
    // The zero ends the string. One character is ASCII and the other lies outside it, so the text
    // has to survive an encoding step.
    const unsigned short wide[] = {0x41, 0x3b1, 0};
    ZC_Insert_Unicode_Text(1, 0, 0, wide);
    // Two by two pixels of three bytes each make the twelve bytes the image needs.
    const unsigned char px[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ZC_Insert_Image(0, 0, 0, "rgb,name=dummy", 2, 2, px);
    const float c1[] = {1, 0, 0}, c2[] = {0, 1, 0}, c3[] = {-1, 0, 0};
    ZC_Insert_Circle(c1, c2, c3);
    ZC_Insert_Circular_Arc(c1, c2, c3);
    ZC_Insert_Circular_Chord(c1, c2, c3);
    ZC_Insert_Circular_Wedge(c1, c2, c3);
    const float center[] = {0, 0, 0};
    ZC_Insert_Circle_By_Radius(center, 2, normal);
    ZC_Insert_Ellipse(center, c1, c2);
    ZC_Insert_Elliptical_Arc(center, c1, c2, 0.125f, 0.75f);
    const float ctrl[] = {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0};
    ZC_Insert_NURBS_Curve(2, 4, ctrl, nullptr, nullptr, 0, 1);
    const float sp[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1};
    ZC_Insert_NURBS_Surface(1, 1, 2, 2, sp, nullptr, nullptr, nullptr);
    ZC_Insert_Cylinder(c1, c3, 0.5f, "first");
    const float radii[] = {0.1f, 0.2f, 0.3f};
    ZC_Insert_PolyCylinder(3, line3, 3, radii, "both");
    ZC_Insert_Sphere(center, 1.5f, c2, c1);
    ZC_Insert_Grid("quadrilateral", center, c1, c2, 3, 4);
    ZC_Insert_Cutting_Plane(0, 0, 1, -0.5f);
    ZC_Insert_Distant_Light(1, 1, 1);
    ZC_Insert_Local_Light(0, 2, 0);
    ZC_Insert_Spot_Light(c1, center, "");
    ZC_Include_Segment("/include library/part");
    ZC_Style_Segment("/style library/look");
    ZC_Open_Segment("child");
    ZC_Set_Heuristics("backplane cull");
    ZC_Insert_Marker(1, 2, 3);
    ZC_Close_Segment();
    // The include points at a sibling made just above, so the segment child has to exist first.
    ZC_Renumber_Key(ZC_Include_Segment("child"), 5, "local");
    ZC_Open_Segment("more");
    const ZC_KEY more = ZC_Create_Segment(".");
    // A global key can belong to one segment at a time, which is why tests that load this scene
    // again first reset the system, delete /scene or flush its contents.
    ZC_Renumber_Key(more, 77, "global");
    const ZC_KEY lodShell = ZC_Insert_Shell(4, quad, 5, faces);
    const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
    ZC_MSet_Vertex_Parameters(lodShell, 0, 4, 2, uv);
    ZC_Open_Geometry(lodShell);
    // The level of detail belongs to the open shell, so the triangle inserted next becomes its
    // simpler form and is written inside an LOD item. It reads just the first three points of the
    // quad.
    ZC_Open_LOD(1);
    const int tface[] = {3, 0, 1, 2};
    ZC_Insert_Shell(3, quad, 4, tface);
    ZC_Close_LOD();
    ZC_Close_Geometry();
    // The reference is made while the segment that holds the shell is still open, and its target
    // is written as a path relative to the scene root, ./more.
    ZC_Reference_Geometry_By_Key(lodShell);
    ZC_Close_Segment();
    ZC_Conditional_Style_By_Key(ZC_Create_Segment("/style library/look"), "c1 and c2");
    ZC_Named_Style_Segment("looks");
    ZC_Close_Segment();
  }
};

// The handler's options text: the directory only when there is one, quoted by the guard.
TEST(ZMFOptions, DirectoryIsQuotedAndAnEmptyFileNameRefused) {
  // The quote is chosen by what the path contains: single quotes by default, double quotes if it
  // has a single one, backticks if it has both. A path with all three cannot be quoted and is
  // refused, as is one that ends in a slash and so names no file.
  struct Case {
    const char* path;
    bool ok;
    const char* directory;  // "" none
    const char* file;
  } cases[] = {
      {"a.zmf", true, "", "a.zmf"},
      {"/d/e/a.zmf", true, "directory='/d/e/'", "a.zmf"},
      {"/d'q/a.zmf", true, "directory=\"/d'q/\"", "a.zmf"},
      {"/d'\"q/a.zmf", true, "directory=`/d'\"q/`", "a.zmf"},
      {"/d'\"`q/a.zmf", false, "", ""},
      {"/d/e/", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string options, file;
    EXPECT_EQ(c.ok, ZIOUtilityZMF::MetafileOptions(c.path, true, options, file)) << c.path;
    if (!c.ok) continue;
    EXPECT_EQ(c.file, file);
    // With true as the second argument the options are for reading, and the restore list must come
    // first in the text.
    EXPECT_EQ(0u, options.find("restore state = (color names, fonts, textures)"));
    if (c.directory[0])
      EXPECT_EQ(std::string(", ") + c.directory, options.substr(options.find(", directory"))) << c.path;
    else
      EXPECT_EQ(std::string::npos, options.find("directory")) << c.path;
  }
  // With false the options are for writing. The whole string is compared here, which also fixes
  // the order of its parts, with the directory last.
  std::string options, file;
  ASSERT_TRUE(ZIOUtilityZMF::MetafileOptions("x/a.zmf", false, options, file));
  EXPECT_EQ("use color names, follow cross-references, save state = texture, directory='x/'", options);
}

TEST_F(ZMF, RoundTripKeepsEveryItemAndReadsBackTheSameText) {
  buildScene();
  const std::string first = metafileOf("/scene");
  ASSERT_FALSE(first.empty());
  // Segments outside the written tree are carried along because the default write options follow
  // cross-references.
  EXPECT_NE(std::string::npos, first.find("(Referenced_Segment \"/include library/part\""));
  EXPECT_NE(std::string::npos, first.find("(Define_Texture \"zebra\""));
  for (const char* head : {"(Vertex_Colors faces (0 1 1 0) (1 0 0 0 1 0))", "(Vertex_Colors markers (0 0 0 2) (2.5))",
                           "(Face_Colors faces (1) (1 0 0))", "(Vertex_Visibilities (-1 0 -1 -1))",
                           "(Edge_Visibilities (0) (1) (0))", "(Face_Normals 1 (0) (0 0 -1))", "(Sub v 2 0 ",
                           "(LOD 1 (Shell 3", "(Define_Shader \"toon\" \"stage=pixel\" \"void main() {}\")",
                           "(Define_Line_Style \"arrowed\"", "(Define_Glyph \"arrow\" \"BAAAA/4AAgL+AA==\")",
                           "(Define_Named_Style \"looks\" \"/style library/look\")", "(Named_Style \"looks\")", "(Reference \"./more\" 0)", "(Condition \"c1 and c2\")"})
    EXPECT_NE(std::string::npos, first.find(head)) << head;
  // Asking to create a segment that already exists is used here to get its key. The dump is taken
  // before the reset, since nothing of the scene is left afterwards.
  const std::string before = zsftest::SceneDump(ZC_Create_Segment("/scene")).text();

  // Read into an empty tree: the libraries come back from the file.
  ZC_Reset_System();
  ZC_KEY copy = ZC_Create_Segment("/copy");
  {
    // Includes, styles and references come back without a word from the graphics system.
    zvtest::RecordingErrorHandler errors;
    // The read gets its own recorder, so an unresolved include, style or reference would fail the
    // test even if the call itself returned success.
    ASSERT_TRUE(readText(first, "/copy"));
    EXPECT_TRUE(errors.empty()) << errors.errors().front().messages.front();
  }
  // The texts match although one tree is /scene and the other /copy, because the root is written
  // with an empty name and inner references are relative to it.
  EXPECT_EQ(first, metafileOf("/copy"));
  std::string after = zsftest::SceneDump(copy).text();
  EXPECT_EQ(before, after);
  // One shell and no more: a library loaded twice would give 2.
  EXPECT_EQ(1, contentCount("/include library/part"));
  char definition[4096] = "";
  ZC_KEY key;
  char name[4096];
  ZC_Begin_Definition_Search("textures", "global");
  // The result is accumulated instead of leaving the loop at the first match, so the search runs
  // to its end before it is closed.
  bool found = false;
  while (ZC_Find_Definition(name, definition, &key)) found |= std::string(name) == "zebra";
  ZC_End_Definition_Search();
  EXPECT_TRUE(found);
}

TEST_F(ZMF, FilesGoThroughTheDirectoryAndMissingOrBadFilesLeaveTheTargetAlone) {
  zvtest::TempDir dir;
  buildScene();
  const std::string options = "directory=\"" + dir.path() + "\"";
  ASSERT_TRUE(ZC_Write_Metafile("/scene", "s.zmf", options.c_str()));
  // The text is kept before the scene is deleted, to be compared with what the file brings back.
  // The libraries stay in place, unlike in the round trip after a reset.
  const std::string written = metafileOf("/scene");
  ZC_Delete_Segment("/scene");  // its global key comes back with the file
  ZC_KEY target = ZC_Create_Segment("/target");
  ASSERT_TRUE(ZC_Read_Metafile("s.zmf", "/target", options.c_str()));
  EXPECT_EQ(written, metafileOf("/target"));

  zvtest::RecordingErrorHandler errors;
  ZC_Open_Segment_By_Key(target);
  // Emptying the target makes the later count of 0 meaningful: whatever is found then must come
  // from one of the failed reads.
  ZC_Flush_Contents(".", "everything");
  ZC_Close_Segment();
  EXPECT_FALSE(ZC_Read_Metafile("missing.zmf", "/target", options.c_str()));
  // The shell announces three points, which need nine numbers, but lists three. The temporary
  // stream is destroyed at the end of the statement, so the file is flushed and closed before it
  // is read.
  std::ofstream(dir.file("bad.zmf")) << "(Segment \"\" (Shell 3 (0 0 0) 4 (3 0 1 2)))";
  EXPECT_FALSE(ZC_Read_Metafile("bad.zmf", "/target", options.c_str()));
  EXPECT_EQ(0, contentCount("/target"));
  // Calling back() on an empty list is undefined, so the test stops here if nothing was reported.
  ASSERT_FALSE(errors.errors().empty());
  EXPECT_EQ(12, errors.errors().back().category);
}

// Files from outside: each is refused whole, reported, and the target keeps what it had.
TEST_F(ZMF, BadFilesAreRefusedWhole) {
  // Most entries put a valid marker ahead of the faulty item, so a reader that inserts as it
  // parses would leave that marker behind and raise the count to 2. In the image case four base64
  // characters decode to three bytes, where a 2 by 2 rgb image needs twelve.
  const std::vector<std::string> bad = {
      "",
      "(Segment \"\" (Marker 1 (0 0 0)) (Shell 2 (0 0 0) 3 (3 0 1 2)))",   // counts disagree with lists
      "(Segment \"\" (Marker 1 (0 0 0)) (Shell 3 (0 0 0 1 0 0 0 1 0) 4 (3 0 1 7)))",  // face of no point
      "(Segment \"\" (Marker 1 (0 0 0)) (User_Data 1 \"AAA\"))",            // base64 of the wrong length
      "(Segment \"\" (Marker 1 (0 0 0)) (Text (0 0 0) \"open utf8))",       // unterminated string
      "(Segment \"\" (Marker 1 (0 0 0)) (Frobnicate 1))",                   // unknown head
      "(Segment \"\" (Marker 1 (0 0 0)) (Marker 1 (0 0 1e999x)))",          // unparsable number
      "(Segment \"\" (Marker 1 (0 0 0)) (Image (0 0 0) \"rgb\" 2 2 \"AAAA\"))",  // too few pixels
      "(Segment \"\" (Marker 1 (0 0 0)) (Include \"../outside\"))",
      "(Segment \"\" (Marker 1 (0 0 0)) (Include \"/driver/image\"))",
      "(Segment \"\" (Marker 1 (0 0 0)) (Style \"/elsewhere\"))",
      "(Segment \"\" (Marker 1 (0 0 0)) (Segment \"a\") (Include \"./a\" (Color \"faces=red\")))",
      "(Referenced_Segment \"/driver/postscript\" (Marker 1 (0 0 0))) (Segment \"\")",
      "(Referenced_Segment \"/include library/../x\") (Segment \"\")",
      "(Segment \"\" (Marker 1 (0 0 0)) (Renumber sideways 3))",
      "(Segment \"\" (Marker 1 (0 0 0)) (Segment \"child\") (Reference \"./chil d\"0))",  // no such target
  };
  ZC_KEY target = ZC_Create_Segment("/target");
  ZC_Open_Segment_By_Key(target);
  ZC_Insert_Marker(9, 9, 9);
  ZC_Close_Segment();
  // The list of all segments catches what a count on the target cannot, such as a library or an
  // outside segment created before the text was refused.
  const std::vector<std::string> segmentsBefore = allSegments();
  for (const std::string& text : bad) {
    // A new recorder for each text ties the reports to that text, so an earlier error cannot hide
    // a silent refusal.
    zvtest::RecordingErrorHandler errors;
    EXPECT_FALSE(readText(text, "/target")) << text;
    EXPECT_FALSE(errors.errors().empty()) << text;
    EXPECT_EQ(1, contentCount("/target")) << text;
    EXPECT_EQ(segmentsBefore, allSegments()) << text;
  }
  // A segment named with two dots in the file is taken as a plain name. It becomes a child of the
  // target, reached by quoting the name, and does not lead up to the parent.
  EXPECT_TRUE(readText("(Segment \"\" (Segment \"..\" (Marker 1 (0 0 0))))", "/target"));
  EXPECT_EQ(1, contentCount("/target/'..'"));
}

// Every prefix of a small file and sampled prefixes of a larger one: success or nothing added.
TEST_F(ZMF, TruncatedFilesNeverAddPartOfATree) {
  buildScene();
  ZC_KEY target = ZC_Create_Segment("/target");
  zvtest::RecordingErrorHandler errors;
  // Every prefix of a small file, sampled prefixes of the whole scene.
  for (const char* source : {"/scene/more", "/scene"}) {
    const std::string text = metafileOf(source);
    // This keeps the long text to at most 150 prefixes: 6000 bytes would give a step of 41 and 147
    // reads. The shorter text is tried at each byte.
    const size_t step = std::string(source) == "/scene" ? text.size() / 150 + 1 : 1;
    for (size_t n = 0; n < text.size(); n += step) {
      // A prefix that loads is acceptable. The target is then emptied so that the next refusal can
      // again be checked against a count of 0.
      if (readText(text.substr(0, n), "/target")) {
        ZC_Open_Segment_By_Key(target);
        ZC_Flush_Contents(".", "everything");
        ZC_Close_Segment();
        continue;
      }
      ASSERT_EQ(0, contentCount("/target")) << source << " " << n;
    }
  }
}

// The handler: 5 after the starting notice for a name without a file part, 3 naming the file when
// the metafile call fails, and the segment as it was.
TEST_F(ZMF, HandlerResultsFollowTheMetafileCalls) {
  zvtest::TempDir dir;
  buildScene();
  ZIOUtilityZMF zmf;
  const ZC_KEY scene = ZC_Create_Segment("/scene");
  // The path is widened character by character, without any decoding, which is enough for plain
  // ASCII paths.
  const std::wstring good = std::wstring(dir.path().begin(), dir.path().end()) + L"/s.zmf";
  ASSERT_EQ(OutputOK, zmf.FileOutputByKey(good.c_str(), scene, nullptr));
  const std::string written = metafileOf("/scene");
  ZC_Open_Segment_By_Key(scene);
  // The scene is emptied but not deleted, so its key stays usable for the read below and its
  // global key is free again for the file to restore.
  ZC_Flush_Contents(".", "everything");
  ZC_Close_Segment();
  ASSERT_EQ(InputOK, zmf.FileInputByKey(good.c_str(), scene, nullptr));
  EXPECT_EQ(written, metafileOf("/scene"));
  const ZC_KEY target = scene;
  EXPECT_STREQ(L"finished", zmf.GetInputProgress());

  const std::wstring folder = std::wstring(dir.path().begin(), dir.path().end()) + L"/";
  // A path that ends in a slash has no file part and is rejected as a bad name, yet progress still
  // ends at finished.
  EXPECT_EQ(InputBadFileName, zmf.FileInputByKey(folder.c_str(), target, nullptr));
  EXPECT_STREQ(L"finished", zmf.GetInputProgress());
  EXPECT_EQ(OutputBadFileName, zmf.FileOutputByKey(folder.c_str(), scene, nullptr));
  EXPECT_EQ(InputBadFileName, zmf.FileInputByKey(static_cast<const wchar_t*>(nullptr), target, nullptr));
  // The file is good and the key names no segment, so the result is a plain failure and not a bad
  // file name.
  EXPECT_EQ(InputFail, zmf.FileInputByKey(good.c_str(), -1, nullptr));

  zvtest::RecordingErrorHandler errors;
  const std::string before = metafileOf("/target");
  // The marker announces two points and lists one. The twelve bytes of the opening segment text
  // come before it, which is why the expected message points at byte 13.
  std::ofstream(dir.file("bad.zmf")) << "(Segment \"\" (Marker 2 (0 0 0)))";
  // The information text names the file, the reason and, for a bad file, the byte of the bad item.
  const std::pair<const char*, const wchar_t*> failures[] = {{"missing.zmf", L"cannot be opened (No such file"},
                                                              {"bad.zmf", L"disagrees with their list at byte 13"}};
  for (const auto& [name, why] : failures) {
    const std::string path = dir.file(name);
    EXPECT_EQ(InputFail, zmf.FileInputByKey(std::wstring(path.begin(), path.end()).c_str(), target, nullptr)) << name;
    const wchar_t* info = zmf.GetInputInformation();
    // A wide string must not be built from a null pointer, so the test stops here if the handler
    // left no information text.
    ASSERT_NE(nullptr, info);
    EXPECT_NE(std::wstring::npos, std::wstring(info).find(std::wstring(path.begin(), path.end())));
    EXPECT_NE(std::wstring::npos, std::wstring(info).find(why)) << name;
    EXPECT_EQ(before, metafileOf("/target")) << name;
  }
  // The name has a file part, so it passes the name check. The write then fails because the
  // directory does not exist.
  const std::wstring unwritable = std::wstring(dir.path().begin(), dir.path().end()) + L"/no/such/s.zmf";
  EXPECT_EQ(OutputFail, zmf.FileOutputByKey(unwritable.c_str(), scene, nullptr));
}

}  // namespace
