// Segment trees through the stream: every kind the graphics system stores and reads back, includes and
// styles inside and outside the written tree, renumbered keys, written in pieces of any size and read
// back split anywhere.
#include "SceneDump.h"
#include "StreamTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/GraphicsTest.h"
#include "support/ReferenceChain.h"
#include "support/RecordingErrorHandler.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace zsftest;

namespace {

using zvtest::slurp;

class SceneStream : public zvtest::GraphicsTest {
 protected:
  // A tree with one of every kind, nested named and anonymous segments, includes and styles inside
  // and outside it, and renumbered keys.
  ZC_KEY buildScene() {
    ZC_Open_Segment("?Include Library/part");
    const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int triFaces[4] = {3, 0, 1, 2};
    ZC_Insert_Shell(3, tri, 4, triFaces);
    ZC_Close_Segment();

    ZC_KEY src = ZC_Open_Segment("/src");
    ZC_Set_Color("faces = (r=0.25 g=0.5 b=1), lines=edges=white");
    ZC_Set_Visibility("edges = off, markers = on");
    ZC_Set_Heuristics("related selection limit = 5, no backplane cull");
    ZC_Set_Rendering_Options("lodo = (threshold = 9)");
    ZC_Set_User_Options("saved marker symbol = '(*)', `odd, name` = (on), hashandles");
    ZC_Set_User_Value(2);
    ZC_Set_User_Data(-101, "abc", 3);
    const float cam[9] = {0, 0, -5, 0, 0, 0, 0, 1, 0};
    ZC_Set_Camera(cam, cam + 3, cam + 6, 2, 1.5f, "perspective");
    ZC_Translate_Object(1, 2, 3);
    ZC_Set_Line_Weight(2.5f);
    ZC_Set_Text_Font("size = 12 pts, transforms = on");
    ZC_Set_Conditions("c1");
    ZC_Set_Color_Map("black, white, red");
    const float square[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const int faces[9] = {4, 0, 1, 2, 3, -3, 0, 1, 2};
    ZC_KEY shell = ZC_Insert_Shell(4, square, 9, faces);
    const float params[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    ZC_MSet_Vertex_Parameters(shell, 0, 4, 2, params);
    const float normals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    ZC_MSet_Vertex_Normals(shell, 0, 4, normals);
    ZC_Renumber_Key(shell, 7, "local");
    ZC_Open_Geometry(shell);
    ZC_Set_Color("faces = red");
    ZC_Set_Visibility("edges = off");
    ZC_Set_User_Options("part = 12");
    ZC_Set_User_Data(1, "xy", 2);
    ZC_Close_Geometry();
    ZC_Insert_Shell(0, nullptr, 0, nullptr);  // an empty shell is valid

    ZC_KEY child = ZC_Open_Segment("Child Part");
    const float grid[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    ZC_Insert_Mesh(2, 2, grid);
    ZC_Insert_Polyline(4, grid);
    ZC_Insert_Polygon(3, grid);
    ZC_Insert_Line(0, 0, 0, 1, 2, 3);
    ZC_Insert_Marker(0.5f, 0.25f, -1);
    ZC_Open_Segment("'a/b'");  // a name holding "/"
    ZC_Insert_Marker(1, 1, 1);
    ZC_Set_Window(-1, 0, -1, 0);
    ZC_Set_Marker_Size(3);
    ZC_Set_Marker_Symbol("[*]");
    ZC_Set_Face_Pattern("::");
    ZC_Close_Segment();
    ZC_Close_Segment();
    ZC_Renumber_Key(child, 4242, "global");

    ZC_KEY anon = ZC_Open_Segment("");
    ZC_Insert_Text(1, 2, 3, "h\xC3\xA9llo");
    const unsigned short wide[4] = {0x48, 0x2603, 0xD83D, 0};
    ZC_Insert_Unicode_Text(0, 0, 0, wide);
    const unsigned char px[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    ZC_Insert_Image(0, 0, 0, "rgb", 2, 2, px);
    const float g[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    ZC_Insert_Grid("quadrilateral", g, g + 3, g + 6, 3, 4);
    ZC_Close_Segment();

    // Curves, surfaces, solids, cutting planes and lights, some with their own attributes.
    ZC_Open_Segment("curves and lights");
    const float c[9] = {1, 0, 0, 0.25f, 0.75f, 0.5f, -1, 0.125f, 0};
    ZC_Insert_Circle(c, c + 3, c + 6);
    const float normal[3] = {0, 2, 0};
    ZC_Insert_Circle_By_Radius(c + 3, 1.5f, normal);
    ZC_Insert_Circular_Arc(c, c + 3, c + 6);
    ZC_Insert_Circular_Chord(c, c + 3, c + 6);
    ZC_KEY wedge = ZC_Insert_Circular_Wedge(c, c + 3, c + 6);
    ZC_Set_Circular_Center_By_Key(wedge, 0.1f, 0.2f, 0.3f);
    ZC_Insert_Ellipse(c, c + 3, c + 6);
    ZC_Insert_Elliptical_Arc(c, c + 3, c + 6, 0.2f, 0.7f);
    const float ctrl[12] = {0, 0, 0, 1, 1, 0, 2, -1, 0.5f, 3, 0, 0};
    const float weights[4] = {1, 0.5f, 2, 1};
    const float knots[7] = {0, 0, 0, 0.4f, 1, 1, 1};
    ZC_Insert_NURBS_Curve(2, 4, ctrl, nullptr, nullptr, 0, 1);
    ZC_Insert_NURBS_Curve(2, 4, ctrl, weights, knots, 0.1f, 0.9f);
    const float uknots[6] = {0, 0, 0, 1, 1, 1};
    const float patch[18] = {0, 0, 0, 1, 0, 0.5f, 2, 0, 0, 0, 1, 0, 1, 1, 0.5f, 2, 1, 0};
    ZC_Insert_NURBS_Surface(2, 1, 3, 2, patch, nullptr, uknots, nullptr);
    ZC_Insert_Cylinder(c, c + 3, 0.25f, "second");
    const float radii[2] = {0.5f, 0.125f};
    ZC_Insert_PolyCylinder(3, c, 2, radii, "none");
    ZC_Insert_Sphere(c, 2, c + 3, c + 6);
    ZC_KEY cut = ZC_Insert_Cutting_Plane(0, 0, 1, -0.5f);
    ZC_Open_Geometry(cut);
    ZC_Set_Visibility("cutting planes = off");
    ZC_Close_Geometry();
    const float planes[8] = {1, 0, 0, 0, 0, 1, 0, 0.25f};
    ZC_Insert_Cutting_Section(2, planes);
    ZC_KEY sun = ZC_Insert_Distant_Light(1, -1, 0.5f);
    ZC_Open_Geometry(sun);
    ZC_Set_Geometry_Options("camera relative");
    ZC_Set_Color("lights = (r=1 g=0.5 b=0.25)");
    ZC_Close_Geometry();
    ZC_Insert_Local_Light(0, 3, 0);
    ZC_Insert_Spot_Light(c, c + 6, "illumination cone = 25 degrees");
    ZC_Insert_Area_Light(3, c, "");
    // Ink: a finished trail with its tail rolled back, then the current one.
    for (int i = 0; i < 4; ++i) ZC_Insert_Ink(static_cast<float>(i), 1, 0);
    ZC_Rollback_Ink(2);
    ZC_Restart_Ink();
    ZC_Insert_Ink(0, 0, 5);
    ZC_Insert_Ink(1, 0, 5);
    ZC_Rollback_Ink(1);
    ZC_Close_Segment();

    ZC_Include_Segment("Child Part");
    ZC_Include_Segment("?Include Library/part");
    ZC_Style_Segment_By_Key(anon);
    ZC_Conditional_Style_By_Key(child, "c1 and c2");
    ZC_Named_Style_Segment("steel");
    ZC_KEY ref = ZC_Reference_Geometry_By_Key(shell);
    ZC_Open_Geometry(ref);
    ZC_Set_Color("faces = blue");
    ZC_Close_Geometry();
    ZC_Close_Segment();
    return src;
  }

  static std::string write(ZC_KEY segment, int size, std::vector<int>* statuses = nullptr,
                           const char* start = nullptr) {
    ZStreamFileToolkit tk;
    std::string bytes;
    ZC_Open_Segment_By_Key(segment);
    std::vector<int> s = generate_all(tk, size, bytes, start);
    ZC_Close_Segment();
    if (statuses) *statuses = s;
    return bytes;
  }

  static std::vector<int> read(const char* path, const std::string& bytes, unsigned seed, int maxPiece,
                               BStreamFileToolkit& tk) {
    ZC_Open_Segment(path);
    std::vector<int> s = parse_in_pieces(tk, bytes, seed, maxPiece);
    ZC_Close_Segment();
    return s;
  }
};

TEST_F(SceneStream, TreeRoundTripsAtEveryBufferSizeAndSplit) {
  zvtest::RecordingErrorHandler errors;
  for (int size : {16, 37, 4080, 8192}) {
    SCOPED_TRACE(size);
    ZC_Reset_System();
    ZC_KEY src = buildScene();
    const std::string before = dump(src);
    const std::string listed = tree_dump(src);
    const std::string library = dump(ZC_Create_Segment("?Include Library/part"));
    std::vector<int> written;
    const std::string bytes = write(src, size, &written);
    EXPECT_TRUE(all_then(written, TK_Pending, TK_Complete));

    ZC_Reset_System();
    ZStreamFileToolkit tk;
    EXPECT_TRUE(all_then(read("/src", bytes, static_cast<unsigned>(size), 700, tk), TK_Normal, TK_Complete));
    EXPECT_EQ(dump(ZC_Create_Segment("/src")), before);
    EXPECT_EQ(tree_dump(ZC_Create_Segment("/src")), listed);
    EXPECT_EQ(dump(ZC_Create_Segment("?Include Library/part")), library);
  }
  EXPECT_EQ(errors.count(1), 0u);
}

TEST_F(SceneStream, IndicesFollowTheWalkOnBothSides) {
  ZC_KEY src = buildScene();
  ZStreamFileToolkit writer;
  std::string bytes;
  ZC_Open_Segment_By_Key(src);
  generate_all(writer, 8192, bytes);
  ZC_Close_Segment();
  std::vector<std::string> types;
  long key = -1;
  for (int i = 0; writer.IndexToKey(i, key) == TK_Normal; ++i) types.push_back(typeOf(key));
  ASSERT_GT(types.size(), 10u);

  ZStreamFileToolkit reader;
  zvtest::RecordingErrorHandler clashes;  // the copy's renumbered keys are taken by the original
  ZC_Open_Segment("/copy");
  ASSERT_EQ(reader.ParseBuffer(bytes.data(), static_cast<int>(bytes.size())), TK_Complete);
  ZC_Close_Segment();
  std::vector<std::string> readTypes;
  for (int i = 0; reader.IndexToKey(i, key) == TK_Normal; ++i) readTypes.push_back(typeOf(key));
  EXPECT_EQ(readTypes, types);
}

TEST_F(SceneStream, NamedStartSegmentIsRecreatedByName) {
  ZC_KEY src = buildScene();
  ZC_KEY child = ZC_Create_Segment("/src/child part");
  const std::string before = dump(child);
  zvtest::RecordingErrorHandler clashes;  // global key 4242 is taken by the original: reported, kept
  for (const char* start : {"child part", "'Child Part'"}) {
    std::vector<int> statuses;
    const std::string bytes = write(src, 4080, &statuses, start);
    EXPECT_TRUE(all_then(statuses, TK_Pending, TK_Complete));
    ZStreamFileToolkit reader;
    ZC_Open_Segment("/dst");
    EXPECT_EQ(reader.ParseBuffer(bytes.data(), static_cast<int>(bytes.size())), TK_Complete);
    ZC_Close_Segment();
    EXPECT_EQ(dump(ZC_Create_Segment("/dst/Child Part")), before) << start;
    ZC_Delete_Segment("/dst");
  }
  EXPECT_EQ(clashes.count(2), 2u);
  zvtest::RecordingErrorHandler errors;
  ZStreamFileToolkit tk;
  std::string bytes;
  ZC_Open_Segment_By_Key(src);
  EXPECT_EQ(generate_all(tk, 64, bytes, "no such child").back(), TK_Error);
  ZC_Close_Segment();
  EXPECT_EQ(errors.count(2), 1u);
}

TEST_F(SceneStream, NothingTheToolkitOpensStaysOpenBetweenPieces) {
  ZC_KEY src = buildScene();
  const std::string bytes = write(src, 8192);
  ZStreamFileToolkit reader;
  zvtest::RecordingErrorHandler clashes;  // the copy's renumbered keys are taken by the original
  ZC_Open_Segment("/dst");
  for (std::size_t at = 0; at < bytes.size(); at += 5) {
    int before = 0, after = 0;
    ZC_Show_Open_Segment_Count(&before);
    reader.ParseBuffer(bytes.data() + at, static_cast<int>(std::min<std::size_t>(5, bytes.size() - at)));
    ZC_Show_Open_Segment_Count(&after);
    ASSERT_EQ(before, after) << at;
  }
  ZC_Close_Segment();
}

TEST_F(SceneStream, FilesRoundTripWithNarrowAndWideNames) {
  zvtest::TempDir dir;
  ZC_KEY src = buildScene();
  const std::string before = dump(src);
  const std::string narrow = dir.file("scene.zsf");
  const std::wstring wide = std::wstring(narrow.begin(), narrow.end()) + L"\u00e9.zsf";

  ZStreamFileToolkit tk;
  ZC_Open_Segment_By_Key(src);
  EXPECT_EQ(ZTK_Write_Stream_File(wide.c_str(), &tk), TK_Complete);
  EXPECT_EQ(ZTK_Write_Stream_File(narrow.c_str(), &tk), TK_Complete);  // a used toolkit writes whole again
  ZC_Close_Segment();

  zvtest::RecordingErrorHandler clashes;  // the copies' renumbered keys are taken by the original
  struct Progress {
    unsigned long last = 0, total = 0;
    int calls = 0;
  } progress;
  ZStreamFileToolkit reader;
  reader.SetReadProgressCallback(
      [](unsigned long done, unsigned long total, void* data) {
        auto* p = static_cast<Progress*>(data);
        p->last = done;
        p->total = total;
        ++p->calls;
        return true;
      },
      &progress);
  ZC_Open_Segment("/a");
  EXPECT_EQ(ZTK_Read_Stream_File(narrow.c_str(), 0, &reader), TK_Complete);
  ZC_Close_Segment();
  EXPECT_GT(progress.calls, 0);
  EXPECT_EQ(progress.last, progress.total);
  reader.Restart();
  ZC_Open_Segment("/b");
  EXPECT_EQ(ZTK_Read_Stream_File(wide.c_str(), &reader), TK_Complete);
  ZC_Close_Segment();
  EXPECT_EQ(dump(ZC_Create_Segment("/b")), dump(ZC_Create_Segment("/a")));

  clashes.clear();
  zvtest::RecordingErrorHandler errors;
  EXPECT_EQ(ZTK_Read_Stream_File(dir.file("missing.zsf").c_str(), 0, &reader), TK_Error);
  ZC_Open_Segment_By_Key(src);
  EXPECT_EQ(ZTK_Write_Stream_File(dir.file("no/such/dir.zsf").c_str(), &tk), TK_Error);
  ZC_Close_Segment();
  EXPECT_EQ(errors.count(2), 2u);
}

}  // namespace

namespace {

TEST_F(SceneStream, IncludeOfAnAnonymousSegmentOutsideIsLeftOut) {
  ZC_Open_Segment("?Include Library");
  ZC_KEY anon = ZC_Open_Segment("");
  ZC_Insert_Marker(0, 0, 0);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_KEY src = ZC_Open_Segment("/src");
  ZC_Include_Segment_By_Key(anon);
  ZC_Insert_Marker(1, 2, 3);
  ZC_Close_Segment();
  zvtest::RecordingErrorHandler errors;
  std::vector<int> statuses;
  const std::string bytes = write(src, 4080, &statuses);
  EXPECT_EQ(statuses.back(), TK_Complete);
  EXPECT_EQ(errors.count(1), 1u);
  ZStreamFileToolkit reader;
  ZC_KEY dst = ZC_Open_Segment("/dst");
  EXPECT_EQ(reader.ParseBuffer(bytes.data(), static_cast<int>(bytes.size())), TK_Complete);
  ZC_Close_Segment();
  EXPECT_EQ(dump(dst), "  marker 1 2 3\n");
}

// Every reference below root: its segment, its colour and what it draws. Sorted: a reference whose
// target the writer meets after it is read back behind the other items of its segment.
std::vector<std::string> references(ZC_KEY root) {
  std::vector<ZC_KEY> keys;
  ZC_Open_Segment_By_Key(root);
  ZC_Begin_Contents_Search("...", "reference");
  char type[64];
  ZC_KEY key = -1;
  while (ZC_Find_Contents(type, &key)) keys.push_back(key);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  char rootPath[4096] = "";
  ZC_Show_Segment(root, rootPath);
  const auto neutral = [&rootPath](std::string path) {
    return path.compare(0, std::strlen(rootPath), rootPath) == 0 ? "~" + path.substr(std::strlen(rootPath)) : path;
  };
  std::vector<std::string> out;
  for (ZC_KEY k : keys) {
    char owner[4096] = "", color[4096] = "", target[4096] = "";
    ZC_KEY ownerKey = -1, targetOwner = -1;
    ZC_Show_Owner_Original_Key(k, &ownerKey);
    ZC_Show_Segment(ownerKey, owner);
    ZC_Open_Geometry(k);
    ZC_Show_Color(color);
    ZC_Close_Geometry();
    const ZC_KEY drawn = ZC_Show_Reference_Geometry(k);
    ZC_Show_Owner_Original_Key(drawn, &targetOwner);
    ZC_Show_Segment(targetOwner, target);
    char drawnType[64] = "";
    ZC_Show_Key_Type(drawn, drawnType);
    int points = 0, faces = 0;
    if (std::string(drawnType) == "shell") ZC_Show_Shell_Size(drawn, &points, &faces);
    out.push_back(neutral(owner) + " [" + color + "] -> " + drawnType + " " + std::to_string(points) + " in " +
                  neutral(target));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// References whose target comes later in the walk, or lies outside the written tree, are written (the
// target with the tree's cross-references) and read back with their attributes, at any buffer size and
// split, from the open segment or a named child.
TEST_F(SceneStream, ReferencesToLaterOrOutsideGeometryRoundTrip) {
  struct Case {
    zvtest::ReferenceTarget target;
    const char* start;
    std::size_t count;
  };
  const Case cases[] = {{zvtest::ReferenceTarget::LastLevel, nullptr, 4},
                        {zvtest::ReferenceTarget::Library, nullptr, 5},
                        {zvtest::ReferenceTarget::LastLevel, "chain", 4},
                        {zvtest::ReferenceTarget::Library, "chain", 5}};
  zvtest::RecordingErrorHandler errors;
  for (const Case& c : cases) {
    for (int size : {16, 4080}) {
      SCOPED_TRACE(std::to_string(c.count) + (c.start ? " chain " : " ") + std::to_string(size));
      ZC_Reset_System();
      ZC_KEY src = ZC_Open_Segment("/src");
      if (c.start) ZC_Open_Segment(c.start);
      zvtest::BuildReferenceChain(c.target);
      if (c.start) ZC_Close_Segment();
      ZC_Close_Segment();
      const std::vector<std::string> before = references(src);
      ASSERT_EQ(before.size(), c.count);
      std::vector<int> written;
      const std::string bytes = write(src, size, &written, c.start);
      EXPECT_TRUE(all_then(written, TK_Pending, TK_Complete));

      ZC_Reset_System();  // the include library goes too: the stream brings back what it draws
      ZStreamFileToolkit tk;
      EXPECT_TRUE(all_then(read("/src", bytes, static_cast<unsigned>(size), 50, tk), TK_Normal, TK_Complete));
      EXPECT_EQ(references(ZC_Create_Segment("/src")), before);
    }
  }
  EXPECT_EQ(errors.count(1), 0u);
  EXPECT_EQ(errors.count(2), 0u);
}

// A reference to a reference that moves behind its target follows it; one to what the stream does not
// hold (geometry of a segment above the one written) is left out with a warning.
TEST_F(SceneStream, AReferenceToAMovedOneFollowsItAndOneToWhatIsNotWrittenIsLeftOut) {
  ZC_Open_Segment("/src");
  const ZC_KEY above = ZC_Insert_Marker(0, 0, 0);
  const ZC_KEY w = ZC_Open_Segment("w");
  const ZC_KEY a = ZC_Open_Segment("a");
  ZC_Close_Segment();
  ZC_Open_Segment("b");
  const ZC_KEY marker = ZC_Insert_Marker(1, 2, 3);
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(a);
  ZC_Reference_Geometry_By_Key(ZC_Reference_Geometry_By_Key(marker));
  ZC_Reference_Geometry_By_Key(above);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
  std::vector<std::string> expected = references(w);
  ASSERT_EQ(expected.size(), 3u);
  expected.erase(std::find(expected.begin(), expected.end(), "~/a [] -> marker 0 in /src"));
  zvtest::RecordingErrorHandler errors;
  std::vector<int> statuses;
  const std::string bytes = write(ZC_Create_Segment("/src"), 4080, &statuses, "w");
  EXPECT_EQ(statuses.back(), TK_Complete);
  EXPECT_EQ(errors.count(1), 1u);
  EXPECT_EQ(read_into("/dst", bytes), TK_Complete);
  EXPECT_EQ(references(ZC_Create_Segment("/dst/w")), expected);
  EXPECT_EQ(errors.count(2), 0u);
}

// Bytes as hex digits, and back.
std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) out += {digits[b >> 4], digits[b & 15]};
  return out;
}
std::string unhex(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
  return out;
}

// A stream whose references all follow their targets is written and read as before: these are the
// bytes the toolkit wrote before a reference could come ahead of its target.
TEST_F(SceneStream, ReferencesAfterTheirTargetsKeepTheirBytes) {
  static const char kWritten[] =
      "010b0000005a5346d007000000000000280a0000000100000061ffffffff005342000000090000000000000000000000"
      "000000000000803f0000000000000000000000000000803f000000000400000003000000000000000100000002000000"
      "00ffffffff00720900000001000000ffffffff002600000000410d0000000008000000666163653d7265642700000000"
      "2900000000280a0000000100000062ffffffff00720900000001000000ffffffff00290000000000";
  ZC_KEY src = ZC_Open_Segment("/src");
  ZC_Open_Segment("a");
  const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int face[4] = {3, 0, 1, 2};
  const ZC_KEY shell = ZC_Insert_Shell(3, tri, 4, face);
  ZC_Open_Geometry(ZC_Reference_Geometry_By_Key(shell));
  ZC_Set_Color("faces = red");
  ZC_Close_Geometry();
  ZC_Close_Segment();
  ZC_Open_Segment("b");
  ZC_Reference_Geometry_By_Key(shell);
  ZC_Close_Segment();
  ZC_Close_Segment();
  EXPECT_EQ(hex(write(src, 4080)), kWritten);
  ZC_KEY copy = ZC_Create_Segment("/copy");
  EXPECT_EQ(read_into("/copy", unhex(kWritten)), TK_Complete);
  EXPECT_EQ(dump(copy), dump(src));
  EXPECT_EQ(references(copy).size(), 2u);
}

// A stream cut anywhere waits for the rest; one that reopens what it never read (or what is no
// segment) fails with the toolkit's error, keeping what was read before.
TEST_F(SceneStream, AReopenCutOffWaitsAndOneOfWhatWasNotReadFails) {
  ZC_KEY src = ZC_Open_Segment("/src");
  zvtest::BuildReferenceChain(zvtest::ReferenceTarget::LastLevel);
  ZC_Close_Segment();
  const std::string bytes = write(src, 4080);
  {
    zvtest::RecordingErrorHandler errors;
    for (std::size_t n = 0; n < bytes.size(); ++n) {  // every prefix waits for the rest
      ZStreamFileToolkit tk;
      ZC_Open_Segment("/part");
      EXPECT_EQ(tk.ParseBuffer(bytes.data(), static_cast<int>(n)), TK_Normal) << n;
      ZC_Close_Segment();
      ZC_Delete_Segment("/part");
    }
    EXPECT_EQ(errors.count(2), 0u);
  }
  // The first reopen record names L0 by its stream index (the first object of the walk).
  const std::size_t at = record_at(bytes, 0x2A);
  ASSERT_NE(at, std::string::npos);
  for (std::int32_t index : {-1, 1000, 5}) {  // nothing; not read so far; L4's square, no segment
    SCOPED_TRACE(index);
    std::string bad = bytes;
    std::memcpy(&bad[at + 5], &index, 4);
    zvtest::RecordingErrorHandler errors;
    ZC_KEY dst = ZC_Open_Segment("/dst");
    ZC_Insert_Marker(7, 7, 7);
    ZC_Close_Segment();
    EXPECT_EQ(read_into("/dst", bad), TK_Error);
    EXPECT_EQ(errors.count(2), 1u);
    EXPECT_NE(dump(dst).find("marker 7 7 7"), std::string::npos);
    ZC_Delete_Segment("/dst");
  }
}

// A stream file that cannot be written whole (full disk) fails and the file it would replace stays.
TEST_F(SceneStream, AWriteThatFailsMidwayKeepsTheOldFile) {
  zvtest::TempDir dir;
  const std::string file = dir.file("scene.zsf");
  ZC_KEY src = buildScene();
  ZStreamFileToolkit tk;
  ZC_Open_Segment_By_Key(src);
  ASSERT_EQ(ZTK_Write_Stream_File(file.c_str(), &tk), TK_Complete);
  ZC_Close_Segment();
  const std::string old = slurp(file);
  ASSERT_GT(old.size(), 256u);

  ZC_Open_Segment_By_Key(src);
  ZC_Insert_Text(0, 0, 0, std::string(4096, 't').c_str());  // the new stream outgrows the old
  zvtest::RecordingErrorHandler errors;
  {
    zvtest::FileSizeLimit limit(old.size() + 16);
    ZStreamFileToolkit again;
    EXPECT_EQ(ZTK_Write_Stream_File(file.c_str(), &again), TK_Error);
  }
  ZC_Close_Segment();
  EXPECT_EQ(errors.count(2), 1u);
  EXPECT_EQ(slurp(file), old);
}

// A stream cut off inside a record (a failed write, or pieces no one asked for) leaves nothing behind:
// the next stream of the same toolkit, after Restart or as a whole file, is whole and reads back.
TEST_F(SceneStream, AStreamAfterOneCutOffMidwayIsWhole) {
  zvtest::TempDir dir;
  ZC_KEY src = buildScene();
  ZC_Open_Segment_By_Key(src);
  std::vector<float> points(3 * 20000);
  for (std::size_t i = 0; i < points.size(); ++i) points[i] = static_cast<float>(i % 977);
  ZC_Insert_Polyline(20000, points.data());  // a record that spans pieces
  ZC_Close_Segment();
  const std::string good = dir.file("good.zsf"), cut = dir.file("cut.zsf");
  // What a fresh toolkit's file reads back as (the copies' renumbered keys clash with the original's).
  auto readBack = [](const std::string& file, const char* target) {
    zvtest::RecordingErrorHandler clashes;
    ZStreamFileToolkit reader;
    ZC_Open_Segment(target);
    EXPECT_EQ(ZTK_Read_Stream_File(file.c_str(), 0, &reader), TK_Complete) << target;
    ZC_Close_Segment();
    return dump(ZC_Create_Segment(target));
  };
  {
    ZStreamFileToolkit fresh;
    ZC_Open_Segment_By_Key(src);
    ASSERT_EQ(ZTK_Write_Stream_File(good.c_str(), &fresh), TK_Complete);
    ZC_Close_Segment();
  }
  const std::string whole = readBack(good, "/whole");
  ZStreamFileToolkit tk;
  for (int round = 0; round < 3; ++round) {
    zvtest::RecordingErrorHandler errors;
    ZC_Open_Segment_By_Key(src);
    if (round == 0) {
      // Pieces by hand, dropped inside a record, then a fresh stream after Restart.
      std::vector<char> piece(4096);
      int filled = 0;
      unsigned long done = 0, total = 0;
      do {
        ASSERT_EQ(tk.GenerateBuffer(piece.data(), static_cast<int>(piece.size()), filled), TK_Pending);
        tk.GetWriteProgress(done, total);
      } while (done % 1000 == 0);
      tk.Restart();
    } else {
      zvtest::FileSizeLimit limit(96 * 1024);
      EXPECT_EQ(ZTK_Write_Stream_File(cut.c_str(), &tk), TK_Error);
      if (round == 2) tk.Restart();  // as the model's toolkit is between files
    }
    EXPECT_EQ(ZTK_Write_Stream_File(good.c_str(), &tk), TK_Complete) << round;
    ZC_Close_Segment();
    EXPECT_EQ(errors.count(2), round == 0 ? 0u : 1u) << round;  // the cut file, and nothing after it
    EXPECT_TRUE(readBack(good, ("/back" + std::to_string(round)).c_str()) == whole) << round;  // long texts
  }
  struct stat st;
  EXPECT_NE(stat(cut.c_str(), &st), 0);

  // A folder as the target is named as one.
  zvtest::RecordingErrorHandler errors;
  ZC_Open_Segment_By_Key(src);
  EXPECT_EQ(ZTK_Write_Stream_File(dir.file("").c_str(), &tk), TK_Error);
  ZC_Close_Segment();
  EXPECT_NE(tk.GetLastError().find(std::strerror(EISDIR)), std::string::npos) << tk.GetLastError();
}

}  // namespace
