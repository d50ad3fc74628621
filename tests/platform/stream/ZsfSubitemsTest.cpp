// What a shell or mesh carries besides points and faces, and user indices, through the stream: per-vertex
// and per-face arrays, visible edges, attributes of single sub-items, levels of detail. Compared through
// the graphics system's queries; bad counts and every truncation fail cleanly.
#include "StreamTestSupport.h"
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"

#include "zelvar/zc.h"
#include "zelvar_stream/toolkit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using namespace zsftest;

namespace {

// Checks sub-item data by turning a model into text through the query calls and comparing that
// text before and after a trip through the stream. build() makes the source under /src, write()
// turns it into bytes, and segment_data() lists the items, with item_data() describing each one.
// The other tests patch or cut those bytes and look at the reader's status, the recorded errors
// and what is left of the model. The graphics system is global, so ZC_Reset_System comes between
// writing and reading; otherwise the source itself could supply the answers.
std::string show(void (*fn)(char*)) {
  char text[4096] = "";
  fn(text);
  return text;
}

// The unary plus turns a char into an int, so types and visibilities print as numbers and not as
// raw characters. An empty vector still prints its label and a colon, which is how an empty level
// of detail stays visible in the text.
template <class T>
void list(std::ostream& out, const char* what, const std::vector<T>& v) {
  out << what << ':';
  for (const T& x : v) out << ' ' << +x;
  out << '\n';
}

// The user indices of the open item.
void user_indices(std::ostream& out, const char* what) {
  int indices = 0;
  // The first call asks for the count alone, with null arrays; the second fills arrays of that
  // size. The edge, sub-item and level queries further down work in the same two steps.
  ZC_Show_User_Indices(&indices, nullptr, nullptr);
  std::vector<long> ui(static_cast<std::size_t>(indices)), uv(ui.size());
  ZC_Show_User_Indices(&indices, ui.data(), uv.data());
  for (int i = 0; i < indices; ++i) out << what << ui[i] << '=' << uv[i] << '\n';
}

// Everything the queries tell about a shell or mesh beyond its points and faces.
std::string item_data(ZC_KEY key) {
  std::ostringstream out;
  int np = 0, fl = 0, nf = 0;
  ZC_Show_Shell_Size(key, &np, &fl);
  ZC_Show_Shell_Face_Count(key, &nf);
  // Vertex colours are kept apart for faces, edges and markers, so each target is asked
  // separately. The buffers start at zero, so an element that a query leaves alone prints as 0 on
  // both sides of the comparison.
  for (const char* target : {"faces", "edges", "markers"}) {
    std::vector<char> types(static_cast<std::size_t>(np));
    std::vector<float> rgb(3 * types.size()), index(types.size());
    ZC_MShow_Vertex_Color_Types(key, target, 0, np, types.data());
    ZC_MShow_Vertex_Colors_By_Value(key, target, 0, np, rgb.data());
    ZC_MShow_Vertex_Colors_By_FInd(key, target, 0, np, index.data());
    out << target << ' ';
    list(out, "types", types);
    list(out, "rgb", rgb);
    list(out, "index", index);
  }
  // Per-face arrays take their size from nf and per-vertex arrays from np; colours and normals
  // need three floats an element. fl is the length of the face list, not the number of faces, and
  // must not be used for either.
  std::vector<char> faceTypes(static_cast<std::size_t>(nf)), vv(static_cast<std::size_t>(np)), fv(faceTypes.size());
  std::vector<float> faceRgb(3 * faceTypes.size()), faceNormals(faceRgb.size()), normals(3 * vv.size());
  std::vector<int> regions(faceTypes.size());
  ZC_MShow_Face_Color_Types(key, 0, nf, faceTypes.data());
  ZC_MShow_Face_Colors_By_Value(key, 0, nf, faceRgb.data());
  ZC_MShow_Face_Normals(key, 0, nf, faceNormals.data());
  ZC_MShow_Face_Regions(key, 0, nf, regions.data());
  ZC_MShow_Vertex_Visibilities(key, 0, np, vv.data());
  ZC_MShow_Face_Visibilities(key, 0, nf, fv.data());
  ZC_MShow_Vertex_Normals(key, 0, np, normals.data());
  list(out, "face types", faceTypes);
  list(out, "face rgb", faceRgb);
  list(out, "face normals", faceNormals);
  list(out, "regions", regions);
  list(out, "vertex visibility", vv);
  list(out, "face visibility", fv);
  list(out, "normals", normals);
  int count = 0, width = 0;
  ZC_MShow_Vertex_Parameter_Size(key, &count, &width);
  // The parameters are count vertices of width floats each: the mesh below has 6 of width 2, so 12
  // floats. An item without parameters gives a count of 0, and the fetch is skipped.
  std::vector<float> params(static_cast<std::size_t>(count * width));
  if (count) ZC_MShow_Vertex_Parameters(key, 0, count, &width, params.data());
  list(out, "parameters", params);
  int edges = 0;
  ZC_MShow_Edge_Visibilities(key, &edges, nullptr, nullptr, nullptr);
  std::vector<int> a(static_cast<std::size_t>(edges)), b(a.size());
  std::vector<char> on(a.size());
  ZC_MShow_Edge_Visibilities(key, &edges, a.data(), b.data(), on.data());
  for (int i = 0; i < edges; ++i) out << "edge " << a[i] << '-' << b[i] << ' ' << +on[i] << '\n';
  int subs = 0;
  ZC_Show_Subitem_Attributes(key, &subs, nullptr, nullptr, nullptr);
  std::vector<char> kinds(static_cast<std::size_t>(subs));
  std::vector<int> sa(kinds.size()), sb(kinds.size());
  ZC_Show_Subitem_Attributes(key, &subs, kinds.data(), sa.data(), sb.data());
  // Sub-items can be opened only inside their open geometry, and user_indices() further down reads
  // whatever item is open. The geometry therefore stays open until both are done.
  ZC_Open_Geometry(key);
  for (int i = 0; i < subs; ++i) {
    // Only an edge needs both numbers; the other kinds are found by the first. A region takes the
    // default branch, and the switch after the output must close the same kind that was opened
    // here.
    switch (kinds[i]) {
      case 'f': ZC_Open_Face(sa[i]); break;
      case 'v': ZC_Open_Vertex(sa[i]); break;
      case 'e': ZC_Open_Edge(sa[i], sb[i]); break;
      default: ZC_Open_Region(sa[i]); break;
    }
    out << "sub " << kinds[i] << sa[i] << ',' << sb[i] << " color=" << show(ZC_Show_Color)
        << " visibility=" << show(ZC_Show_Visibility) << '\n';
    switch (kinds[i]) {
      case 'f': ZC_Close_Face(); break;
      case 'v': ZC_Close_Vertex(); break;
      case 'e': ZC_Close_Edge(); break;
      default: ZC_Close_Region(); break;
    }
  }
  user_indices(out, "user index ");
  ZC_Close_Geometry();
  char type[64] = "";
  ZC_Show_Key_Type(key, type);
  // A mesh stops here, because levels of detail are asked of shells alone.
  if (std::string(type) != "shell") return out.str();
  int levels = 0;
  ZC_Show_LOD_Levels(key, &levels, nullptr);
  std::vector<int> level(static_cast<std::size_t>(levels));
  ZC_Show_LOD_Levels(key, &levels, level.data());
  // The keys of a level are gathered first, and the search, the level and the geometry are closed
  // before any of the shells is queried. An empty shell still yields its two lines, so level 3
  // shows up as "lod 3 points:".
  for (int l : level) {
    ZC_Open_Geometry(key);
    ZC_Open_LOD(l);
    ZC_Begin_Contents_Search(".", "shells");
    ZC_KEY found = -1;
    std::vector<ZC_KEY> shells;
    while (ZC_Find_Contents(type, &found)) shells.push_back(found);
    ZC_End_Contents_Search();
    ZC_Close_LOD();
    ZC_Close_Geometry();
    for (ZC_KEY s : shells) {
      int p = 0, f = 0;
      ZC_Show_Shell_Size(s, &p, &f);
      std::vector<float> pts(3 * static_cast<std::size_t>(p));
      std::vector<int> faces(static_cast<std::size_t>(f));
      ZC_Show_Shell(s, &p, pts.data(), &f, faces.data());
      out << "lod " << l << ' ';
      list(out, "points", pts);
      list(out, "faces", faces);
    }
  }
  return out.str();
}

// The items of a segment and their data, and the segment's own user indices.
std::string segment_data(const char* path) {
  // Keys are collected while the segment is open and described after it is closed, since
  // item_data() opens geometry itself. The keys are left out of the text because they may differ
  // after reading; the items are told apart by their order.
  std::ostringstream out;
  ZC_Open_Segment(path);
  user_indices(out, "segment user index ");
  std::vector<ZC_KEY> items;
  ZC_Begin_Contents_Search(".", "shells, meshes");
  char type[64];
  ZC_KEY key = -1;
  while (ZC_Find_Contents(type, &key)) items.push_back(key);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  for (ZC_KEY k : items) out << "-- item\n" << item_data(k);
  return out.str();
}

// Fixture with the source model and its writer. Both are static and work on the global graphics
// system, and build() closes all that it opens.
class ZsfSubitems : public zvtest::GraphicsTest {
 protected:
  // A shell with some of every kind of per-element data (each array partly set), sub-item attributes
  // and two levels of detail; a mesh with its own; user indices on both and on the segment.
  static std::string write(const char* path) {
    ZStreamFileToolkit tk;
    return write_segment(path, tk, 512);
  }

  static void build() {
    ZC_Open_Segment("/src");
    ZC_Set_User_Index(0x76707472, 1987081330L);  // 'vptr'
    ZC_Set_User_Index(-7, -1);
    const float pts[15] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5f, 2, 0};
    // Face 0 is the quad 0 1 2 3 and face 1 the triangle 2 4 3. The edges named below, 0-1, 3-2
    // and 2-4, are all sides of these two faces.
    const int faces[9] = {4, 0, 1, 2, 3, 3, 2, 4, 3};
    ZC_KEY shell = ZC_Insert_Shell(5, pts, 9, faces);
    const float red[6] = {1, 0, 0, 0, 1, 0};
    // Starts at vertex 1 and sets two, so vertices 1 and 2 get red and green while 0, 3 and 4 stay
    // unset. The gaps matter: the stream has to carry which elements are set as well as their
    // values.
    ZC_MSet_Vertex_Colors_By_Value(shell, "faces", 1, "rgb", 2, red);
    const float findex[2] = {3, 4.5f};
    // Vertices 3 and 4 get the indices 3 and 4.5 for edges and markers. The query then lists the
    // types as 0 0 0 2 2, and the fraction shows that an index is not rounded to a whole number on
    // the way.
    ZC_MSet_Vertex_Colors_By_FIndex(shell, "edges, markers", 3, 2, findex);
    const float normal[3] = {0, 0, 1};
    ZC_MSet_Vertex_Normals(shell, 2, 1, normal);  // only one vertex has a normal
    const float faceRgb[3] = {0.25f, 0.5f, 0.75f};
    ZC_MSet_Face_Colors_By_Value(shell, "faces", 1, "rgb", 1, faceRgb);
    // Despite the name, the list holds one vertex to hide and one to show: 0 gets setting 0 and 4
    // gets 1. With -1 for an unset vertex the query gives 0 -1 -1 -1 1.
    const int hidden[2] = {0, 4};
    const char settings[2] = {0, 1};
    ZC_MSet_Specific_Vertex_Vis(shell, 2, hidden, settings);
    const int face[1] = {1};
    ZC_MSet_Specific_Face_Vis(shell, 1, face, settings);
    const int v1[2] = {0, 3}, v2[2] = {1, 2};
    ZC_MSet_Specific_Edge_Vis(shell, 2, v1, v2, settings);
    const int regions[2] = {7, 9};
    ZC_MSet_Face_Regions(shell, 0, 2, regions);
    ZC_Open_Geometry(shell);
    ZC_Set_User_Index(1, 42);
    ZC_Open_Face(1);
    ZC_Set_Normal(0, 0, -1);
    ZC_Set_Color("faces = green");
    ZC_Close_Face();
    ZC_Open_Vertex(4);
    ZC_Set_Visibility("off");
    ZC_Close_Vertex();
    ZC_Open_Edge(2, 4);
    ZC_Set_Visibility("edges = off");
    ZC_Close_Edge();
    // Region 9 holds face 1, through the array set above. The regions have to be assigned before
    // one of them is opened.
    ZC_Open_Region(9);
    ZC_Set_Color("faces = blue");
    ZC_Close_Region();
    ZC_Open_LOD(1);
    const int tri[4] = {3, 0, 1, 2};
    ZC_Insert_Shell(3, pts, 4, tri);
    ZC_Close_LOD();
    // Level 2 is left out on purpose of the data: level numbers need not follow one another, so
    // the stream has to keep the number itself and not just the order.
    ZC_Open_LOD(3);
    ZC_Insert_Shell(0, nullptr, 0, nullptr);  // an empty level
    ZC_Close_LOD();
    ZC_Close_Geometry();

    const float grid[18] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0};
    ZC_KEY mesh = ZC_Insert_Mesh(2, 3, grid);
    const float params[12] = {0, 0, 0.5f, 0, 1, 0, 0, 1, 0.5f, 1, 1, 1};
    ZC_MSet_Vertex_Parameters(mesh, 0, 6, 2, params);
    const float up[6] = {0, 0, 1, 0, 1, 0};
    ZC_MSet_Vertex_Normals(mesh, 4, 2, up);
    ZC_MSet_Vertex_Colors_By_Value(mesh, "faces", 0, "rgb", 2, red);
    ZC_Open_Geometry(mesh);
    // The mesh has two rows of three vertices, 0 1 2 and 3 4 5, so 0 and 4 are opposite corners of
    // the first cell.
    ZC_Open_Edge(0, 4);  // a cell diagonal
    ZC_Set_Visibility("off");
    ZC_Close_Edge();
    ZC_Close_Geometry();
    ZC_Close_Segment();
  }

};

TEST_F(ZsfSubitems, ShellAndMeshDataRoundTripSplitAnywhere) {
  build();
  // The expected text is taken before writing and checked for a few known lines. Without those
  // checks a query that returned nothing would give the same empty answer on both sides and hide a
  // loss.
  const std::string before = segment_data("/src");
  // The read-back calls see what was set, unset elements apart.
  for (const char* line : {"edges types: 0 0 0 2 2\n", "face normals: 0 0 0 0 0 -1\n", "regions: 7 9\n",
                           "vertex visibility: 0 -1 -1 -1 1\n", "normals: 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0\n",
                           "edge 0-1 0\n", "sub r9,0 color=face=blue", "lod 3 points:\n", "user index 1=42\n"})
    ASSERT_NE(before.find(line), std::string::npos) << line;
  const std::string bytes = write("/src");

  zvtest::RecordingErrorHandler errors;
  ZC_Reset_System();
  ZStreamFileToolkit tk;
  ZC_Open_Segment("/src");
  // Each piece but the last must ask for more with TK_Normal, and the last must report
  // TK_Complete. Records are split at the piece borders, so the reader has to resume within an
  // array.
  EXPECT_TRUE(all_then(parse_in_pieces(tk, bytes, 5, 31), TK_Normal, TK_Complete));
  ZC_Close_Segment();
  EXPECT_EQ(segment_data("/src"), before);
  EXPECT_EQ(errors.size(), 0u);
}

TEST_F(ZsfSubitems, UserIndexValuesAreNumbersOfEitherSign) {
  ZC_Open_Segment("/src");
  // This value needs 63 bits, so a stream that kept 32 would bring back another number. The -3
  // stored under index 0 checks the sign, and also that index 0 is an ordinary index and not a
  // mark for none.
  const long big = static_cast<long>(0x7FFFFFFFFFFF0000LL);  // pointer-sized, not a 32-bit number
  ZC_Set_User_Index(0x7A746F72, big);                          // 'ztor'
  ZC_Set_User_Index(0, -3);
  ZC_Close_Segment();
  const std::string bytes = write("/src");
  ZC_Reset_System();
  ASSERT_EQ(read_into("/dst", bytes), TK_Complete);
  ZC_Open_Segment("/dst");
  long value = 0;
  EXPECT_TRUE(ZC_Show_One_User_Index(0x7A746F72, &value));
  EXPECT_EQ(value, big);
  EXPECT_TRUE(ZC_Show_One_User_Index(0, &value));
  EXPECT_EQ(value, -3);
  ZC_Close_Segment();
}

TEST_F(ZsfSubitems, BadCountsFailWithoutLosingTheModel) {
  build();
  const std::string bytes = write("/src");
  const std::size_t data = record_at(bytes, 0x46), lod = record_at(bytes, 0x4F), index = record_at(bytes, 0x49);
  // The offsets are checked before use, because patching at npos plus a few bytes would write
  // outside the string.
  ASSERT_NE(data, std::string::npos);
  ASSERT_NE(lod, std::string::npos);
  ASSERT_NE(index, std::string::npos);
  // Returns a changed copy, so each case has one wrong field and the other cases start from the
  // sound bytes. The four bytes are copied in the machine's own order, which has to match the
  // low-byte-first order of the stream.
  auto patched = [&](std::size_t at, std::uint32_t value) {
    std::string b = bytes;
    std::memcpy(&b[at], &value, 4);
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Fields begin 5 bytes into a record, after opcode and length. The true counts are 5 points and
  // 2 faces, so 4 and 3 disagree with the shell. In the last case the offset passes the shell
  // count, the point count, 36 bytes of points and the list length, then two entries of the list 3
  // 0 1 2. The vertex 1 found there becomes 9, though the level's shell has three points.
  const Case cases[] = {
      {"point count not the shell's", patched(data + 5, 4)},
      {"face count not the shell's", patched(data + 9, 3)},
      {"colour types beyond the record", patched(data + 13, 0x7FFFFFFF)},
      {"user indices beyond the record", patched(index + 5, 0x10000000)},
      {"shells of a level beyond the record", patched(lod + 9, 0xFFFFFFFF)},
      {"negative level", patched(lod + 5, 0xFFFFFFFF)},
      {"level shell with a face past its points", patched(lod + 9 + 4 + 4 + 36 + 4 + 8, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZC_Reset_System();
    ZC_Open_Segment("/dst");
    ZC_Insert_Marker(1, 2, 3);  // what the model held before
    ZC_Close_Segment();
    zvtest::RecordingErrorHandler errors;
    EXPECT_EQ(read_into("/dst", c.bytes), TK_Error);
    EXPECT_GE(errors.count(2), 1u);
    // A refused record must not cost the model what it held before, so the marker has to be there
    // still, whatever the stream had added up to the bad record.
    EXPECT_EQ(contents("/dst", "markers").size(), 1u);
  }
}

TEST_F(ZsfSubitems, EveryPrefixOfTheStreamFailsCleanly) {
  // Definitions too, so that every new record is cut somewhere.
  ZC_Open_Segment("/images");
  const unsigned char px[3] = {1, 2, 3};
  ZC_Insert_Image(0, 0, 0, "rgb, name = img", 1, 1, px);
  ZC_Close_Segment();
  ZC_Define_Texture("t", "source = img");
  // The length is passed explicitly because the data contains zero bytes, at which a string would
  // end.
  ZC_Define_Glyph("g", 3, "\x04\x00\x00");
  ZC_Open_Segment("/src");
  ZC_Define_Named_Style("s", "/styles/s");
  ZC_Define_Local_Texture("local", "source = img");
  ZC_Close_Segment();
  build();
  const std::string bytes = write("/src");
  // Runs from the empty prefix to one byte short of the whole stream; the full length is left out
  // because it would be complete and not TK_Normal. The system is reset each time so that no
  // prefix builds on the result of the one before.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    ZC_Reset_System();
    zvtest::RecordingErrorHandler errors;
    ZStreamFileToolkit tk;
    ZC_Open_Segment("/dst");
    ASSERT_EQ(tk.ParseBuffer(bytes.data(), static_cast<int>(n)), TK_Normal) << n;
    // The count is taken while /dst is still open, so 1 means that the reader left no segment of
    // its own open at the cut.
    int open = 0;
    ZC_Show_Open_Segment_Count(&open);
    ZC_Close_Segment();
    ASSERT_EQ(open, 1) << n;
    ASSERT_EQ(errors.size(), 0u) << n;
  }
}

}  // namespace
