// Records of curves, surfaces, solids, cutting planes and lights: their bytes, their limits on bad
// input, and streams of them cut anywhere.
#include "SceneDump.h"
#include "StreamTestSupport.h"
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>

using namespace zsftest;

namespace {

// Tests that write geometry records to bytes and read them back, mostly judging the result by the
// text that dump() gives for the receiving segment. Streams come either from handlers filled by
// hand, framed by stream() with a header and a terminator, or from a scene built in the graphics
// system and written by generate_all. Reading goes through ParseBuffer, ZTK_Read_Stream_Bytes or a
// direct Execute, with the target segment open so that new objects land in it. Segments share one
// graphics system, so a test that loops over cases uses a fresh or newly named segment on each
// turn.
class ZsfGeometry : public zvtest::GraphicsTest {
 protected:
  // A header, the records, a terminator.
  static std::string stream(const std::vector<BBaseOpcodeHandler*>& records) {
    BStreamFileToolkit w;
    std::string bytes;
    TK_Header header;
    append_record(w, header, bytes);
    for (BBaseOpcodeHandler* h : records) append_record(w, *h, bytes);
    TK_Terminator end;
    append_record(w, end, bytes);
    return bytes;
  }
};

// Measures the header by writing one alone. In the output of stream() this is also the offset of
// the first record after the header, which is how a test finds a byte to patch.
std::size_t header_size() {
  BStreamFileToolkit w;
  std::string bytes;
  TK_Header header;
  append_record(w, header, bytes);
  return bytes.size();
}

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The unsigned type matters: a byte of 0x80 or more held in a signed char would be negative, and
  // c >> 4 would then index before the digits. 0xbf gives 11 and 15, so "bf".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Pins the exact layout, so a change that writer and reader share still shows up here. Numbers go
// out low byte first: 1.0f is 0x3f800000 and reads "0000803f" in the hex. The length counts what
// follows it; for the circle that is 36 + 1 + 12 + 4 + 12 + 4 + 1 = 70, or 0x46.
TEST_F(ZsfGeometry, RecordsHaveTheirFixedBytes) {
  BStreamFileToolkit w;
  ZTK_Circle circle(TKE_Circle);
  circle.m_points[0] = 1;     // 0x3f800000
  circle.m_has_center = 1;
  circle.m_by_radius = 1;
  circle.m_radius = 2;        // 0x40000000
  circle.m_normal[2] = -1;    // 0xbf800000
  std::string bytes;
  append_record(w, circle, bytes);
  // opcode, length 70; 9 floats; flags 3; centre; radius; normal; key -1; scope 0.
  EXPECT_EQ(hex(bytes), "43" "46000000"
                        "0000803f" + std::string(64, '0') +
                        "03" + std::string(24, '0') +
                        "00000040" "00000000" "00000000" "000080bf"
                        "ffffffff" "00");

  ZTK_PolyCylinder cylinder(TKE_Cylinder);
  // The count written ahead of the points is of floats, not of points: these two points give
  // 06000000. The length is 4 + 24 for points, 4 + 4 for radii, 4 + 4 for the caps text and 5 for
  // the key, 49 in all.
  cylinder.m_points = {0, 0, 0, 0, 0, 1};
  cylinder.m_radii = {0.5f};  // 0x3f000000
  cylinder.m_caps = "none";
  // append_record adds to the end of the string, so the circle's bytes have to go before the
  // cylinder is compared.
  bytes.clear();
  append_record(w, cylinder, bytes);
  // opcode, length 49; 6 points; 1 radius; caps; key.
  EXPECT_EQ(hex(bytes), "59" "31000000"
                        "06000000" + std::string(40, '0') + "0000803f"
                        "01000000" "0000003f"
                        "04000000" "6e6f6e65"
                        "ffffffff" "00");

  // The points and face list go out from the shell's own arrays, between the frame's other bytes.
  ZTK_Shell shell;
  // Nine floats and a face list of four entries, each behind its own count, take 40 + 20 bytes.
  // The regions block adds 1 + 4 + 4, the end of blocks 1 and the key 5, which makes 75.
  shell.m_points = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  shell.m_faces = {3, 0, 1, 2};
  shell.m_face_regions = {7};
  bytes.clear();
  append_record(w, shell, bytes);
  // opcode, length 75; 9 floats; a face list of 4; the regions block; the end of blocks; key.
  EXPECT_EQ(hex(bytes), "53" "4b000000"
                        "09000000" + std::string(24, '0') + "0000803f" + std::string(24, '0') + "0000803f" +
                            std::string(8, '0') +
                        "04000000" "03000000" "00000000" "01000000" "02000000"
                        "0a" "01000000" "07000000"
                        "00" "ffffffff" "00");
}

// A stream of every kind made below, written by the walker.
std::string written_scene() {
  ZC_KEY src = ZC_Open_Segment("/src");
  // One array serves several calls: three points on the unit circle for the curves, the three axis
  // points of the polycylinder, and the numbers of the two planes of the cutting section.
  const float c[9] = {1, 0, 0, 0, 1, 0, -1, 0, 0};
  const float up[3] = {0, 0, 1};
  ZC_Insert_Circle_By_Radius(c + 3, 0.5f, up);
  ZC_KEY wedge = ZC_Insert_Circular_Wedge(c, c + 3, c + 6);
  ZC_Set_Circular_Center_By_Key(wedge, 0, 0, 0);
  ZC_Insert_Elliptical_Arc(c, c + 3, c + 6, 0, 0.5f);
  const float ctrl[12] = {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0};
  // A curve needs degree + points + 1 knots, here 2 + 4 + 1 = 7. The bad record with six knots for
  // the same degree and count breaks just this rule.
  const float knots[7] = {0, 0, 0, 0.5f, 1, 1, 1};
  ZC_Insert_NURBS_Curve(2, 4, ctrl, nullptr, knots, 0, 1);
  const float patch[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1};
  const float w4[4] = {1, 2, 2, 1};
  ZC_Insert_NURBS_Surface(1, 1, 2, 2, patch, w4, nullptr, nullptr);
  // Two radii for three points is allowed: there may be fewer radii than points, but a record with
  // more is refused.
  const float radii[2] = {0.5f, 0.25f};
  ZC_Insert_PolyCylinder(3, c, 2, radii, "first");
  ZC_Insert_Sphere(c, 1, c + 3, c + 6);
  ZC_Insert_Cutting_Section(2, c);
  ZC_KEY light = ZC_Insert_Spot_Light(c, c + 6, "illumination cone = 20 degrees");
  // The option is set on the light itself, so it adds a line of its own to the dump. The prefix
  // test counts that line beside the nine objects.
  ZC_Open_Geometry(light);
  ZC_Set_Geometry_Options("camera relative");
  ZC_Close_Geometry();
  ZC_Close_Segment();
  ZStreamFileToolkit tk;
  std::string bytes;
  // The walker writes from the open segment, so the source is reopened by key around generate_all.
  // It is deleted afterwards, so that what a test later finds can have come from the bytes alone.
  ZC_Open_Segment_By_Key(src);
  generate_all(tk, 4096, bytes);
  ZC_Close_Segment();
  ZC_Delete_Segment("/src");
  return bytes;
}

// A cut in the middle of a record must leave no partial object behind. The ten complete lines are
// circle, wedge, elliptical arc, curve, surface, polycylinder, sphere, cutting section and light,
// plus the option line.
TEST_F(ZsfGeometry, EveryPrefixLeavesOnlyWholeObjects) {
  const std::vector<std::string> complete = expect_prefixes_make_whole_objects(written_scene());
  EXPECT_EQ(complete.size(), 10u);  // nine kinds, the light's option line
}

// Each case makes one record that must be refused whole.
struct BadRecord {
  // The make function returns a handler from new, and the caller owns it. A patchAt of 0 means no
  // patch, which costs nothing because offset 0 is the opcode and no case patches that.
  const char* what;
  std::function<BBaseOpcodeHandler*()> make;
  std::size_t patchAt = 0;  // with patch: a byte of the written record replaced
  unsigned char patch = 0;
};

// Fills a new handler and hands back the same pointer, so a factory lambda can create and fill in
// one expression. Ownership passes through unchanged.
template <class T>
T* with(T* h, const std::function<void(T&)>& fill) {
  fill(*h);
  return h;
}

// Builds the table of refused records. The small lambdas take a case's numbers and return a
// factory; the factories capture by value because they run long after the lambda's arguments are
// gone.
std::vector<BadRecord> bad_records() {
  using Curve = ZTK_NURBS_Curve;
  using Surface = ZTK_NURBS_Surface;
  using Cyl = ZTK_PolyCylinder;
  // The count is in points and becomes three floats each. With knots at 0 the curve carries none,
  // so the first two cases fail on degree and count and not on their knots.
  auto curve = [](int degree, int count, std::size_t knots) {
    return [=] {
      return with<Curve>(new Curve, [=](Curve& c) {
        c.m_degree = degree;
        c.m_points.assign(3 * static_cast<std::size_t>(count), 0.5f);
        c.m_knots.assign(knots, 0.f);
      });
    };
  };
  // A 2 by 2 surface of degree 1 in both directions is the sound base: 12 floats, no weights or 4,
  // and no v knots or 1 + 2 + 1 = 4. The cases depart from it, for example with 11 floats, 3
  // weights or 5 knots.
  auto surface = [](int ud, int vd, int uc, int vc, std::size_t points, std::size_t weights, std::size_t vknots) {
    return [=] {
      return with<Surface>(new Surface, [=](Surface& s) {
        s.m_degrees[0] = ud;
        s.m_degrees[1] = vd;
        s.m_counts[0] = uc;
        s.m_counts[1] = vc;
        s.m_points.assign(points, 0.25f);
        s.m_weights.assign(weights, 1.f);
        s.m_v_knots.assign(vknots, 0.f);
      });
    };
  };
  auto cylinder = [](int opcode, std::size_t points, std::size_t radii, const std::string& caps) {
    return [=] {
      return with<Cyl>(new Cyl(opcode), [=](Cyl& c) {
        // Rising values keep the points apart: two points become 0 1 2 and 3 4 5. A case is then
        // refused for its counts or caps and not for points that coincide.
        for (std::size_t i = 0; i < 3 * points; ++i) c.m_points.push_back(static_cast<float>(i));
        c.m_radii.assign(radii, 1.f);
        c.m_caps = caps;
      });
    };
  };
  auto cutting = [](int section, std::size_t planes) {
    return [=] {
      return with<ZTK_Cutting_Plane>(new ZTK_Cutting_Plane, [=](ZTK_Cutting_Plane& c) {
        c.m_section = static_cast<unsigned char>(section);
        // Four numbers make one plane, so 70000 planes are 280000 floats. With m_section at 0 the
        // record stands for a single plane, which is why two planes contradict it.
        for (std::size_t i = 0; i < planes; ++i) c.m_planes.insert(c.m_planes.end(), {0, 0, 1, 0});
      });
    };
  };
  auto circle = [](int opcode, int center, int byRadius) {
    return [=] {
      return with<ZTK_Circle>(new ZTK_Circle(opcode), [=](ZTK_Circle& c) {
        // The three points are distinct and lie on the unit circle around the origin, and the
        // radius and normal agree with them. That leaves the flags or the opcode as the thing to
        // refuse.
        const float p[9] = {1, 0, 0, 0, 1, 0, -1, 0, 0};
        std::copy(p, p + 9, c.m_points);
        c.m_has_center = static_cast<unsigned char>(center);
        c.m_by_radius = static_cast<unsigned char>(byRadius);
        c.m_radius = 1;
        c.m_normal[2] = 1;
      });
    };
  };
  auto grid = [](int c1, int c2) {
    return [=] {
      return with<ZTK_Grid>(new ZTK_Grid, [=](ZTK_Grid& g) {
        g.m_type = "quadrilateral";
        g.m_points[3] = g.m_points[7] = 1;
        // 4096 by 4096 is 16777216 cells asked for by a record of a few dozen bytes, so the
        // refusal has to come from the counts and not from the size of the record.
        g.m_counts[0] = c1;
        g.m_counts[1] = c2;
      });
    };
  };
  // Offset of the flags byte from the start of the circle record, 41. The case writes 0x05 there;
  // the two known flags together make 3, so the bit of value 4 belongs to neither.
  const std::size_t circleFlags = 1 + 4 + 36;  // opcode, length, points
  return {
      {"curve of degree beyond the limit", curve(40, 50, 0)},
      {"curve with no more points than its degree", curve(3, 3, 0)},
      {"curve with a knot too few", curve(2, 4, 6)},
      {"surface of degree 0", surface(0, 1, 2, 2, 12, 0, 0)},
      {"surface with too few u points for its degree", surface(2, 1, 2, 2, 12, 0, 0)},
      {"surface too large to be made", surface(1, 1, 5000, 5000, 0, 0, 0)},
      {"surface with a point missing", surface(1, 1, 2, 2, 11, 0, 0)},
      {"surface with a weight missing", surface(1, 1, 2, 2, 12, 3, 0)},
      {"surface with wrong v knots", surface(1, 1, 2, 2, 12, 0, 5)},
      {"cylinder of three points", cylinder(TKE_Cylinder, 3, 1, "both")},
      {"cylinder of two radii", cylinder(TKE_Cylinder, 2, 2, "both")},
      {"polycylinder of one point", cylinder(TKE_PolyCylinder, 1, 1, "both")},
      {"polycylinder with more radii than points", cylinder(TKE_PolyCylinder, 2, 3, "both")},
      {"polycylinder without radius", cylinder(TKE_PolyCylinder, 2, 0, "both")},
      {"unknown caps", cylinder(TKE_PolyCylinder, 2, 1, "top")},
      {"caps text beyond the limit", cylinder(TKE_Cylinder, 2, 1, std::string(100, 'b'))},
      {"section without planes", cutting(1, 0)},
      {"plane of two planes", cutting(0, 2)},
      {"section of more planes than the limit", cutting(1, 70000)},
      {"circle by radius without a centre", circle(TKE_Circle, 0, 1)},
      {"arc by radius", circle(TKE_Circular_Arc, 1, 1)},
      {"circle with unknown flags", circle(TKE_Circle, 1, 0), circleFlags, 0x05},
      {"grid of more cells than a grid may cost", grid(4096, 4096)},
  };
}

TEST_F(ZsfGeometry, BadRecordsAreReportedAndCreateNothing) {
  for (const BadRecord& c : bad_records()) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<BBaseOpcodeHandler> h(c.make());
    std::string bytes = stream({h.get()});
    // The patch is made on the finished bytes, behind the header, because the handler's fields
    // offer just the two known flags.
    if (c.patchAt) bytes[header_size() + c.patchAt] = static_cast<char>(c.patch);
    zvtest::RecordingErrorHandler errors;
    ZStreamFileToolkit tk;
    ZC_KEY seg = ZC_Open_Segment("/bad");
    // The marker stands for a model that was there before. The dump must show it alone afterwards,
    // which catches both a lost object and one added by the refused record.
    ZC_Insert_Marker(1, 2, 3);
    EXPECT_EQ(tk.ParseBuffer(bytes.data(), static_cast<int>(bytes.size())), TK_Error);
    ZC_Close_Segment();
    EXPECT_EQ(dump(seg), "  marker 1 2 3\n");  // what was there stays; nothing is added
    EXPECT_GE(errors.count(2), 1u);
    ZC_Delete_Segment("/bad");
  }
}

// Records filled by a library subclass rather than read are checked again before anything is made.
TEST_F(ZsfGeometry, ExecuteRefusesFieldsThatDisagree) {
  ZTK_NURBS_Surface surface;
  surface.m_degrees[0] = surface.m_degrees[1] = 1;
  surface.m_counts[0] = surface.m_counts[1] = 2;
  // Two by two points need 12 floats. Execute is called directly here, so the checks made while
  // reading a record cannot catch the shortfall first.
  surface.m_points.assign(6, 0.f);  // half the points
  ZTK_NURBS_Curve curve;
  curve.m_degree = 2;
  curve.m_control_point_count = 4;
  curve.m_points.assign(12, 0.f);
  curve.m_weights.assign(2, 1.f);  // two of four weights
  ZTK_PolyCylinder cylinder(TKE_Cylinder);
  cylinder.m_points.assign(3, 0.f);
  cylinder.m_radii = {1};
  for (BBaseOpcodeHandler* h : std::vector<BBaseOpcodeHandler*>{&surface, &curve, &cylinder}) {
    // A new recorder on each turn starts the count at zero, so exactly one error is expected for
    // each handler.
    zvtest::RecordingErrorHandler errors;
    ZStreamFileToolkit tk;
    ZC_KEY seg = ZC_Open_Segment("/direct");
    EXPECT_EQ(h->Execute(tk), TK_Error);
    ZC_Close_Segment();
    EXPECT_EQ(dump(seg), "");
    EXPECT_EQ(errors.count(2), 1u);
    ZC_Delete_Segment("/direct");
  }
}

// Every pixel layout crosses the stream whole, in both directions: the writer and the reader size the
// pixels as the graphics system does ("mapped 16" is two bytes a pixel; of two layouts the last counts).
TEST_F(ZsfGeometry, ImagesOfEveryLayoutRoundTripWhole) {
  struct Case {
    const char* format;
    int bytes;
  };
  for (const Case c :
       {Case{"mapped 16", 2}, Case{"mapped 8", 1}, Case{"rgb, rgba", 4}, Case{"grayscale", 1}}) {
    SCOPED_TRACE(c.format);
    std::vector<unsigned char> px(16 * 16 * c.bytes);
    // Since 7 is odd, the pattern runs through all 256 byte values before it repeats. Neighbouring
    // bytes differ, so pixels that arrive shifted or cut short do not compare equal.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>(i * 7 + 1);
    ZC_KEY src = ZC_Open_Segment("/images");
    ZC_Insert_Image(1, 2, 3, c.format, 16, 16, px.data());
    ZC_Close_Segment();
    ZStreamFileToolkit writer;
    std::string bytes;
    ZC_Open_Segment_By_Key(src);
    EXPECT_EQ(generate_all(writer, 4096, bytes).back(), TK_Complete);
    ZC_Close_Segment();

    ZStreamFileToolkit reader;
    ZC_KEY dst = ZC_Open_Segment("/back");
    EXPECT_EQ(reader.ParseBuffer(bytes.data(), static_cast<int>(bytes.size())), TK_Complete);
    ZC_Close_Segment();
    // The key starts at -1 so that a search without a result stops at the ASSERT below, before the
    // image is queried with a key that was never found.
    ZC_KEY image = -1;
    ZC_Open_Segment_By_Key(dst);
    ZC_Begin_Contents_Search(".", "images");
    char type[64];
    EXPECT_TRUE(ZC_Find_Contents(type, &image));
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    ASSERT_NE(image, -1);
    // The buffer is 64 bytes longer than the image. If the graphics system took a pixel to be
    // wider than the table says, it would write into the 0xEE bytes and the second comparison
    // would fail.
    std::vector<unsigned char> back(px.size() + 64, 0xEE);  // a margin that must stay untouched
    float x, y, z;
    int w = 0, h = 0;
    char format[4096];
    ZC_Show_Image(image, &x, &y, &z, format, &w, &h, back.data());
    EXPECT_EQ(std::vector<unsigned char>(back.begin(), back.begin() + px.size()), px);
    EXPECT_EQ(std::vector<unsigned char>(back.begin() + px.size(), back.end()),
              std::vector<unsigned char>(64, 0xEE));
    ZC_Delete_Segment("/images");
    ZC_Delete_Segment("/back");
  }

  // A record whose pixels fit the first of two layouts but not the last is refused.
  for (const int bytesPerPixel : {3, 4}) {
    ZTK_Image image;
    image.m_format = "rgb, rgba";
    image.m_width = image.m_height = 16;
    // 16 by 16 pixels give 768 bytes at three a pixel and 1024 at four. The last layout is rgba,
    // so 1024 is accepted and 768 must fail and leave the segment empty.
    image.m_bytes.assign(16 * 16 * bytesPerPixel, 0x5A);
    const std::string bytes = stream({&image});
    zvtest::RecordingErrorHandler errors;
    ZStreamFileToolkit tk;
    ZC_KEY seg = ZC_Open_Segment("/hand");
    EXPECT_EQ(tk.ParseBuffer(bytes.data(), static_cast<int>(bytes.size())),
              bytesPerPixel == 4 ? TK_Complete : TK_Error);
    ZC_Close_Segment();
    EXPECT_EQ(dump(seg).empty(), bytesPerPixel == 3);
    ZC_Delete_Segment("/hand");
  }
}

}  // namespace

// A shell with vertex and face data read where its bytes lie, at every alignment of the block, makes
// the same scene as the same stream fed byte by byte (its records then gathered whole).
TEST_F(ZsfGeometry, ShellsReadInPlaceAtAnyAlignmentAsWhenGathered) {
  ZC_KEY src = ZC_Open_Segment("/src");
  const float pts[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0.5f, 2, 2, 1};
  // Two faces in one list: a triangle 0 1 2, then a quad 0 2 3 4. Face 1, coloured below, is the
  // quad, and vertex 4, which gets the normal, is its last corner.
  const int faces[] = {3, 0, 1, 2, 4, 0, 2, 3, 4};
  ZC_KEY shell = ZC_Insert_Shell(5, pts, 9, faces);
  ZC_Open_Geometry(shell);
  ZC_Open_Face(1);
  ZC_Set_Color("faces = (r=0.25 g=0.5 b=1)");
  ZC_Close_Face();
  ZC_Open_Vertex(4);
  ZC_Set_Normal(0, 0, 1);
  ZC_Close_Vertex();
  ZC_Close_Geometry();
  ZC_Close_Segment();
  std::string bytes;
  {
    ZStreamFileToolkit tk;
    ZC_Open_Segment_By_Key(src);
    generate_all(tk, 4096, bytes);
    ZC_Close_Segment();
  }
  ZC_Delete_Segment("/src");
  const ZC_KEY gathered = ZC_Open_Segment("/gathered");
  {
    ZStreamFileToolkit tk;
    ASSERT_TRUE(all_then(parse_in_pieces(tk, bytes, 7u, 1), TK_Normal, TK_Complete));
  }
  ZC_Close_Segment();
  const std::string expected = dump(gathered);
  // Without this check two empty dumps would compare equal, and the test would pass with nothing
  // read.
  ASSERT_NE(expected.find("shell"), std::string::npos);
  // Offsets 0 to 3 cover every position of the stream relative to a four-byte boundary, so the
  // floats and ints inside it are met at each alignment. The block ends with the stream's last
  // byte and has no spare room behind it.
  for (std::size_t offset = 0; offset < 4; ++offset) {
    SCOPED_TRACE(offset);
    std::vector<char> block(bytes.size() + offset);
    std::memcpy(block.data() + offset, bytes.data(), bytes.size());
    const ZC_KEY placed = ZC_Open_Segment(("/placed" + std::to_string(offset)).c_str());
    ZStreamFileToolkit tk;
    EXPECT_EQ(TK_Complete, ZTK_Read_Stream_Bytes(block.data() + offset, bytes.size(), &tk));
    ZC_Close_Segment();
    EXPECT_EQ(expected, dump(placed));
  }
}
