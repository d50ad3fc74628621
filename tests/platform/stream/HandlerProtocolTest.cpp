// How library subclasses of the record handlers see the toolkit: Interpret before Write, one last key
// per single-object record, and bad or cut streams that leave no partial objects.
#include "SceneDump.h"
#include "StreamTestSupport.h"
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <sstream>

using namespace zsftest;

namespace {

// Event log, in call order, that several Tracing handlers append to. They keep a reference to it,
// so each test declares its Trace before the toolkit that holds the handlers, and it is destroyed
// after them.
struct Trace {
  std::vector<std::string> events;
};

// Logs a handler call and forwards it to Base, so the record is handled as Base would and the log
// shows the order in which the toolkit made the calls.
template <class Base>
class Tracing : public Base {
 public:
  // Base is built by its default constructor, so the opcode is stored here by hand. The member
  // sits in a dependent base and is found only through this->.
  Tracing(Trace& trace, int opcode) : Base(), m_trace(trace) { this->m_opcode = static_cast<unsigned char>(opcode); }
  // Both overloads of Interpret are overridden: with one alone, calls by the other signature would
  // reach Base unlogged.
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant) override {
    m_trace.events.push_back("interpret " + std::to_string(key));
    return Base::Interpret(tk, key, variant);
  }
  TK_Status Interpret(BStreamFileToolkit& tk, long key, const char* name) override {
    m_trace.events.push_back("interpret " + std::to_string(key));
    return Base::Interpret(tk, key, name);
  }
  // Logged on entry, so a Write that stops at a full buffer and is called again leaves one event
  // per call, each with the key the handler holds then.
  TK_Status Write(BStreamFileToolkit& tk) override {
    m_trace.events.push_back("write " + std::to_string(this->m_key));
    return Base::Write(tk);
  }
  // Base runs first here, unlike in the other overrides, because the count of keys is known only
  // once the object has been created.
  TK_Status Execute(BStreamFileToolkit& tk) override {
    TK_Status s = Base::Execute(tk);
    m_trace.events.push_back("execute " + std::to_string(tk.GetLastKeyCount()));
    return s;
  }
  Trace& m_trace;
};

class HandlerProtocol : public zvtest::GraphicsTest {};

TEST_F(HandlerProtocol, SubclassesInterpretBeforeWriteAndLeaveOneLastKey) {
  ZC_KEY src = ZC_Open_Segment("/src");
  const float pts[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int faces[4] = {3, 0, 1, 2};
  std::vector<long> shells;
  for (int i = 0; i < 3; ++i) {
    ZC_Open_Segment(("s" + std::to_string(i)).c_str());
    // Big enough that a 64-byte buffer needs several Write calls for one shell.
    std::vector<float> many(300);
    // 100 points of three floats: 1,200 bytes before any packing, against a buffer of 64.
    for (std::size_t k = 0; k < many.size(); ++k) many[k] = static_cast<float>(k % 7);
    shells.push_back(ZC_Insert_Shell(100, many.data(), 4, faces));
    ZC_Insert_Shell(3, pts, 4, faces);
    ZC_Close_Segment();
  }
  ZC_Close_Segment();

  Trace writing;
  ZStreamFileToolkit writer;
  writer.SetOpcodeHandler(TKE_Shell, new Tracing<ZTK_Shell>(writing, TKE_Shell));
  writer.SetOpcodeHandler(TKE_Open_Segment, new Tracing<ZTK_Open_Segment>(writing, TKE_Open_Segment));
  std::string bytes;
  // Writing starts from the open segment. /src itself gets no Interpret, which is why the total
  // below is 3 subsegments and 6 shells, not one more.
  ZC_Open_Segment_By_Key(src);
  ASSERT_EQ(generate_all(writer, 64, bytes).back(), TK_Complete);
  ZC_Close_Segment();

  // Each object: one Interpret, then one or more Writes of the same key.
  int objects = 0;
  // Key text of the last Interpret, cut after the ten characters of "interpret ". It starts empty,
  // so a Write that comes before any Interpret fails the comparison too.
  std::string current;
  for (const std::string& e : writing.events) {
    if (e.rfind("interpret ", 0) == 0) {
      current = e.substr(10);
      ++objects;
    } else {
      ASSERT_EQ(e, "write " + current);
    }
  }
  EXPECT_EQ(objects, 3 + 6);
  // With one Write for each of the 9 objects there would be exactly 18 events. More than that
  // proves that some object really was resumed over several buffers.
  EXPECT_GT(writing.events.size(), static_cast<std::size_t>(2 * objects));

  Trace reading;
  ZStreamFileToolkit reader;
  reader.SetOpcodeHandler(TKE_Shell, new Tracing<ZTK_Shell>(reading, TKE_Shell));
  reader.SetOpcodeHandler(TKE_Open_Segment, new Tracing<ZTK_Open_Segment>(reading, TKE_Open_Segment));
  ZC_Open_Segment("/dst");
  EXPECT_EQ(reader.ParseBuffer(bytes.data(), static_cast<int>(bytes.size())), TK_Complete);
  ZC_Close_Segment();
  // One Execute for each of the 9 records, and each leaves a single key. A second Execute for a
  // record, or a leftover key count, would change the list.
  EXPECT_EQ(reading.events, std::vector<std::string>(9, "execute 1"));
}

// A scene stream with a bit of everything, written whole.
std::string scene_bytes() {
  ZC_KEY src = ZC_Open_Segment("/sweep");
  const float pts[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const int faces[5] = {4, 0, 1, 2, 3};
  // The face list is a count followed by that many point indices: one quad over points 0 to 3.
  ZC_Insert_Shell(4, pts, 5, faces);
  ZC_Open_Segment("inner");
  ZC_Insert_Polyline(4, pts);
  ZC_Insert_Text(0, 0, 0, "label");
  ZC_Close_Segment();
  // Names the subsegment made just above, relative to the open segment, so the stream also holds a
  // reference to a segment it defines itself.
  ZC_Include_Segment("inner");
  ZC_Insert_Mesh(2, 2, pts);
  ZC_Close_Segment();
  ZStreamFileToolkit tk;
  std::string bytes;
  ZC_Open_Segment_By_Key(src);
  generate_all(tk, 8192, bytes);
  ZC_Close_Segment();
  // Only the bytes outlive the call. With the source gone, nothing of it can be mistaken for what
  // a reader creates.
  ZC_Delete_Segment("/sweep");
  return bytes;
}

TEST_F(HandlerProtocol, EveryPrefixLeavesOnlyWholeObjects) {
  EXPECT_FALSE(expect_prefixes_make_whole_objects(scene_bytes()).empty());
}

TEST_F(HandlerProtocol, BadRecordsAreReportedAndCreateNothing) {
  // Hand-made records: a shell whose face names a missing point, an image whose pixels fall short,
  // an include of a driver segment and of an unknown stream index, a segment name with a control
  // character, and a segment camera the graphics system refuses.
  BStreamFileToolkit w;
  // Gives each bad record a stream of its own behind a header, so one failure cannot hide the
  // next. No terminator follows, as parsing is expected to end at the record.
  auto stream = [&](BBaseOpcodeHandler& h) {
    std::string bytes;
    TK_Header header;
    append_record(w, header, bytes);
    append_record(w, h, bytes);
    return bytes;
  };
  ZTK_Shell shell;
  shell.m_points = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  // Three points allow indices 0 to 2; the last index, 3, is one past them.
  shell.m_faces = {3, 0, 1, 3};
  ZTK_Image image;
  image.m_format = "rgba";
  image.m_width = 100;
  image.m_height = 100;
  // 100 × 100 pixels of four bytes need 40,000 bytes; 16 are there.
  image.m_bytes.assign(16, 0);
  ZTK_Referenced_Segment driver(TKE_Include_Segment);
  driver.m_path = "/'driver'/'postscript'/'x.ps'";
  ZTK_Referenced_Segment index(TKE_Include_Segment);
  index.m_path = "#99";
  ZTK_Open_Segment name;
  name.m_name = "bad\x01name";
  ZTK_Shell normals;
  normals.m_points = {0, 0, 0};
  // One point needs three normal components; two are given.
  normals.m_normals = {1, 2};
  TK_Camera camera(TKE_Segment_Camera);
  camera.m_settings[2] = 5;
  camera.m_settings[7] = 1;
  // NaN makes every ordered comparison false, so a check written as "x <= 0 is refused" would let
  // these two values through.
  camera.m_settings[9] = camera.m_settings[10] = std::nanf("");
  // Taken before the loop and compared after it, to catch segments that a refused record might
  // create outside /bad, where the dump would not show them.
  const std::vector<std::string> segments = allSegments();
  for (BBaseOpcodeHandler* h :
       std::vector<BBaseOpcodeHandler*>{&shell, &image, &driver, &index, &name, &normals, &camera}) {
    const std::string bytes = stream(*h);
    // Made after the record is written and anew for each one, so the error it must hold comes from
    // reading this record.
    zvtest::RecordingErrorHandler errors;
    ZStreamFileToolkit tk;
    ZC_KEY seg = ZC_Open_Segment("/bad");
    EXPECT_EQ(tk.ParseBuffer(bytes.data(), static_cast<int>(bytes.size())), TK_Error);
    ZC_Close_Segment();
    EXPECT_EQ(dump(seg), "");
    EXPECT_FALSE(errors.empty());
    ZC_Delete_Segment("/bad");
  }
  EXPECT_EQ(allSegments(), segments);
}

// Runs of triangles are checked several faces at a time: a fault anywhere in a run, or where it
// breaks off, is found as it would be face by face.
TEST_F(HandlerProtocol, FaceListsAreCheckedWhereverARunOfTrianglesBreaks) {
  // Index runs of {3, a, a+1, a+2} with a from 0 to 8. The highest index is 10, the last of the
  // shell's 11 points, and the tenth triangle starts at 0 again.
  auto triangles = [](int n) {
    std::vector<int> f;
    for (int i = 0; i < n; ++i) f.insert(f.end(), {3, i % 9, i % 9 + 1, i % 9 + 2});
    return f;
  };
  auto join = [](std::vector<std::vector<int>> parts) {
    std::vector<int> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // Each triangle takes four entries, count first. So 4 * 6 + 2 is the second index of the seventh
  // triangle, and 4 * 7 + 3 is the very last entry of eight triangles.
  auto patched = [](std::vector<int> f, std::size_t at, int value) {
    f[at] = value;
    return f;
  };
  // A negative count marks a hole in the face before it and adds no face: 5 + 8 triangles around a
  // hole give 13, while 4 + 4 around a quad give 9.
  const struct {
    const char* what;
    std::vector<int> faces;
    int count;  // -1: refused
  } cases[] = {
      {"nine triangles", triangles(9), 9},
      {"a hole inside a run", join({triangles(5), {-3, 0, 1, 2}, triangles(8)}), 13},
      {"a quad inside a run", join({triangles(4), {4, 0, 1, 2, 3}, triangles(4)}), 9},
      {"an index past the points mid-run", patched(triangles(9), 4 * 6 + 2, 11), -1},
      {"a negative index at the end of a run", patched(triangles(8), 4 * 7 + 3, -1), -1},
      {"a hole before any face", join({{-3, 0, 1, 2}, triangles(8)}), -1},
      {"a last face past the end of the list", join({triangles(8), {3, 0, 1}}), -1},
      {"a zero count after a run", join({triangles(8), {0}}), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BStreamFileToolkit w;
    std::string bytes;
    TK_Header header;
    append_record(w, header, bytes);
    ZTK_Shell shell;
    for (int i = 0; i < 11; ++i) shell.m_points.insert(shell.m_points.end(), {float(i), float(i * i % 7), 0});
    shell.m_faces = c.faces;
    append_record(w, shell, bytes);
    // The accepted lists must end in TK_Complete, so these streams are closed properly; a refused
    // list then fails because of its faces, not for a missing end.
    TK_Terminator end;
    append_record(w, end, bytes);
    zvtest::RecordingErrorHandler errors;
    ZStreamFileToolkit tk;
    ZC_KEY seg = ZC_Open_Segment("/runs");
    const TK_Status status = tk.ParseBuffer(bytes.data(), static_cast<int>(bytes.size()));
    ZC_KEY found = -1;
    char type[64] = "";
    // "." is the open segment, so the search has to finish before /runs is closed.
    ZC_Begin_Contents_Search(".", "shells");
    const bool any = ZC_Find_Contents(type, &found);
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    if (c.count < 0) {
      EXPECT_EQ(status, TK_Error);
      EXPECT_FALSE(any);
      EXPECT_FALSE(errors.empty());
    } else {
      EXPECT_EQ(status, TK_Complete);
      // Stays -1 when no shell was found, which matches no accepted count, so a missing shell
      // fails the test.
      int faces = -1;
      if (any) ZC_Show_Shell_Face_Count(found, &faces);
      EXPECT_EQ(faces, c.count);
    }
    ZC_Delete_By_Key(seg);
  }
}

TEST_F(HandlerProtocol, NestingBeyondTheLimitIsAnError) {
  BStreamFileToolkit w;
  std::string bytes;
  TK_Header header;
  append_record(w, header, bytes);
  ZTK_Open_Segment open;
  open.m_name = "n";
  // 300 opens without a close, each nested in the one before.
  for (int i = 0; i < 300; ++i) append_record(w, open, bytes);
  zvtest::RecordingErrorHandler errors;
  ZStreamFileToolkit tk;
  ZC_Open_Segment("/deep");
  EXPECT_EQ(tk.ParseBuffer(bytes.data(), static_cast<int>(bytes.size())), TK_Error);
  ZC_Close_Segment();
  // One report for the whole stream, not one for each open beyond the limit.
  EXPECT_EQ(errors.count(2), 1u);
}

}  // namespace

namespace {

// A stream of one record per curve, cutting and light kind, hand-made, and a poly-polypoint record
// of three primitives.
TEST_F(HandlerProtocol, RecordsOfEveryKindCreateTheirObjects) {
  BStreamFileToolkit w;
  std::string bytes;
  TK_Header header;
  append_record(w, header, bytes);
  // One class serves four kinds of record; the opcode passed in decides which object is created.
  ZTK_Circle circle(TKE_Circle), arc(TKE_Circular_Arc), chord(TKE_Circular_Chord), wedge(TKE_Circular_Wedge);
  const float three[9] = {1, 0, 0, 0, 1, 0, -1, 0, 0};
  for (ZTK_Circle* c : {&circle, &arc, &chord, &wedge}) std::copy(three, three + 9, c->m_points);
  wedge.m_has_center = 1;
  ZTK_Ellipse ellipse(TKE_Ellipse), earc(TKE_Elliptical_Arc);
  const float axes[9] = {0, 0, 0, 2, 0, 0, 0, 1, 0};
  for (ZTK_Ellipse* e : {&ellipse, &earc}) std::copy(axes, axes + 9, e->m_points);
  earc.m_limits[1] = 0.5f;
  ZTK_NURBS_Curve nurbs;
  nurbs.m_degree = 2;
  nurbs.m_points = {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0};
  nurbs.m_control_point_count = 4;
  ZTK_Cutting_Plane plane, section;
  plane.m_planes = {0, 0, 1, 0};
  section.m_section = 1;
  section.m_planes = {0, 0, 1, 0, 1, 0, 0, 0};
  ZTK_Point distant(TKE_Distant_Light), local(TKE_Local_Light);
  distant.m_point[2] = -1;
  ZTK_Spot_Light spot;
  spot.m_position[2] = 5;
  ZTK_Area_Light area;
  area.m_points = {0, 0, 1, 1, 0, 1, 1, 1, 1};
  ZTK_PolyPolypoint poly;
  poly.m_primitive_count = 3;
  poly.m_kinds = {ZTK_PolyPolypoint::Polyline, ZTK_PolyPolypoint::Line, ZTK_PolyPolypoint::Polygon};
  poly.m_lengths = {2, 2, 3};
  // The lengths 2 + 2 + 3 make 7 points of three floats, stored end to end for all three
  // primitives.
  poly.m_points.assign(3 * 7, 0.5f);
  std::vector<BBaseOpcodeHandler*> records = {&circle, &arc, &chord, &wedge, &ellipse, &earc, &nurbs, &plane,
                                              &section, &distant, &local, &spot, &area, &poly};
  for (BBaseOpcodeHandler* h : records) append_record(w, *h, bytes);
  TK_Terminator end;
  append_record(w, end, bytes);

  // Copies the key count right after the record has executed, since the toolkit's own count refers
  // to the last object and not to this record in particular.
  struct Counting : ZTK_PolyPolypoint {
    TK_Status Execute(BStreamFileToolkit& tk) override {
      TK_Status s = ZTK_PolyPolypoint::Execute(tk);
      count = tk.GetLastKeyCount();
      return s;
    }
    int count = 0;
  };
  // The plain pointer is kept so that the count can be read after parsing, while the toolkit is
  // still alive.
  Counting* counting = new Counting;
  ZStreamFileToolkit tk;
  tk.SetOpcodeHandler(TKE_PolyPolypoint, counting);
  ZC_KEY seg = ZC_Open_Segment("/kinds");
  ASSERT_EQ(tk.ParseBuffer(bytes.data(), static_cast<int>(bytes.size())), TK_Complete);
  ZC_Close_Segment();
  EXPECT_EQ(counting->count, 3);
  std::vector<std::string> types;
  ZC_Open_Segment_By_Key(seg);
  for (const auto& c : contents(".", "everything")) types.push_back(typeOf(c.second));
  ZC_Close_Segment();
  // Objects are expected in record order: 13 from the single-object records, then the three that
  // the last record makes, 16 in all.
  EXPECT_EQ(types, std::vector<std::string>({"circle", "circular arc", "circular chord", "circular wedge",
                                             "ellipse", "elliptical arc", "nurbs curve", "cutting plane",
                                             "cutting section", "distant light", "local light", "spot light",
                                             "area light", "polyline", "line", "polygon"}));
}

}  // namespace
