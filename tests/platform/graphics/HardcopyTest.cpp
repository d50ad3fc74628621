// Hardcopy drivers write their file on update: the structure of each format, not its drawing.
#include "support/CgmElements.h"
#include "support/FileSizeLimit.h"
#include "support/GraphicsTest.h"
#include "support/PrintedPicture.h"
#include "support/RecordingErrorHandler.h"
#include "support/WindowPixels.h"
#include "support/TempDir.h"
#include "zelvar/zc.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zvtest::slurp;

size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The inflated bytes of every FlateDecode stream of a PDF, in file order.
std::string pdfStreams(const std::string& pdf) {
  std::string all;
  for (size_t at = pdf.find("stream\n"); at != std::string::npos; at = pdf.find("stream\n", at + 1)) {
    if (at >= 3 && pdf.compare(at - 3, 3, "end") == 0) continue;
    const size_t begin = at + 7, end = pdf.find("\nendstream", begin);
    if (end == std::string::npos) break;
    std::string out(1 << 22, '\0');
    uLongf size = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(pdf.data() + begin),
                   end - begin) == Z_OK)
      all += out.substr(0, size);
  }
  return all;
}

class Hardcopy : public zvtest::GraphicsTest {
 protected:
  // A driver of the type writing to `name` in the temporary directory, with a white window, an unlit
  // red square in the middle and a blue line across it, behind the square.
  std::string driver(const char* type, const std::string& name) {
    const std::string file = dir.file(name);
    const std::string path = std::string("/driver/") + type + "/'" + file + "'";
    ZC_QSet_Driver_Options(path.c_str(), "hardcopy resolution = 100");
    ZC_Open_Segment(path.c_str());
    ZC_Set_Color("windows = white, faces = red, lines = blue");
    ZC_Set_Visibility("edges = off");
    ZC_Set_Rendering_Options("no lighting");
    const float pts[] = {-0.3f, -0.3f, 0, 0.3f, -0.3f, 0, 0.3f, 0.3f, 0, -0.3f, 0.3f, 0};
    const int faces[] = {4, 0, 1, 2, 3};
    ZC_Insert_Shell(4, pts, 5, faces);
    ZC_Insert_Line(-0.9f, 0.1f, 0.5f, 0.9f, 0.1f, 0.5f);
    ZC_Close_Segment();
    paths.push_back(path);
    return file;
  }

  // The texels (RGB rows), unfiltered, as the window background of every driver made so far.
  void windowTexture(const std::string& name, int w, int h, const unsigned char* texels) {
    ZC_Open_Segment("/driver/null/textures");
    ZC_Insert_Image(0, 0, 0, ("rgb, name = " + name).c_str(), w, h, texels);
    ZC_Close_Segment();
    ZC_Define_Texture((name + " background").c_str(), ("source = " + name + ", no interpolation filter").c_str());
    for (const std::string& p : paths) {
      ZC_Open_Segment(p.c_str());
      ZC_Set_Color(("windows = " + name + " background").c_str());
      ZC_Close_Segment();
    }
  }
  // Texels of every value, from a fixed seed.
  static std::vector<unsigned char> noise(int w, int h, uint32_t state) {
    std::vector<unsigned char> texels(static_cast<size_t>(w) * h * 3);
    for (unsigned char& t : texels) {
      state = state * 1103515245u + 12345u;
      t = static_cast<unsigned char>(state >> 24);
    }
    return texels;
  }

  zvtest::TempDir dir;
  std::vector<std::string> paths;
};

TEST_F(Hardcopy, EachFormatWritesOneClosedPageWithTheScene) {
  struct Case {
    const char* type;
    const char* file;
    const char* head;
    const char* tail;
    const char* redFill;
  };
  const Case cases[] = {
      {"postscript", "a.ps", "%!PS-Adobe-3.0", "%%EOF\n", "1 0 0 setrgbcolor\nnewpath"},
      {"hpgl2", "a.plt", "\x1b%-1BBPIN", "PG;\x1b%0A\x1b" "E", "PC1,255,0,0;PU"},
      {"pdf", "a.pdf", "%PDF-1.4", "%%EOF\n", "1 0 0 rg\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string file = driver(c.type, c.file);
    ZC_Update_One_Display(paths.back().c_str());
    const std::string bytes = slurp(file);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.rfind(c.head, 0), 0u);
    EXPECT_EQ(bytes.compare(bytes.size() - std::string(c.tail).size(), std::string::npos, c.tail), 0);
    const std::string body = std::string(c.type) == "pdf" ? pdfStreams(bytes) : bytes;
    EXPECT_NE(body.find(c.redFill), std::string::npos);
  }
}

// A printed page is bounded as a picture is: faces that instancing multiplies past covering it 256
// times over, and four times for each include that draws them, are left out from the first that does
// not fit, with the note, and so is the geometry after them.
TEST_F(Hardcopy, FacesPastTheFillBoundAreLeftOutOfThePage) {
  const std::string file = driver("postscript", "many.ps");
  const ZC_KEY big = ZC_Open_Segment("/parts/big");
  const float pts[] = {-2, -2, 0.8f, 2, -2, 0.8f, 2, 2, 0.8f, -2, 2, 0.8f};
  const int square[] = {4, 0, 1, 2, 3};
  ZC_Insert_Shell(4, pts, 5, square);
  ZC_Close_Segment();
  const ZC_KEY ten = ZC_Open_Segment("/parts/ten");
  for (int i = 0; i < 10; ++i) ZC_Include_Segment_By_Key(big);
  ZC_Close_Segment();
  ZC_Open_Segment(paths.back().c_str());
  ZC_Open_Segment("many");
  ZC_Set_Color("faces = green");
  for (int i = 0; i < 30; ++i) ZC_Include_Segment_By_Key(ten);
  ZC_Close_Segment();
  ZC_Open_Segment("late");
  ZC_Set_Color("faces = blue");
  const float late[] = {-0.1f, -0.1f, -0.5f, 0.1f, -0.1f, -0.5f, 0.1f, 0.1f, -0.5f, -0.1f, 0.1f, -0.5f};
  const int face[] = {4, 0, 1, 2, 3};
  ZC_Insert_Shell(4, late, 5, face);
  ZC_Close_Segment();
  ZC_Close_Segment();
  zvtest::RecordingErrorHandler errors;
  ZC_Update_One_Display(paths.back().c_str());
  const std::string bytes = slurp(file);
  EXPECT_NE(bytes.find("1 0 0 setrgbcolor\nnewpath"), std::string::npos);
  EXPECT_NE(bytes.find("0 1 0 setrgbcolor\nnewpath"), std::string::npos);
  EXPECT_EQ(bytes.find("0 0 1 setrgbcolor\nnewpath"), std::string::npos);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.errors()[0].severity, 0);
  EXPECT_EQ(errors.errors()[0].specific, 13);
}

// A grey square lit past full at one corner only, by two lights just in front of it: a printed
// triangle takes the mean of its corners as a picture shows them, each clamped to white first.
TEST_F(Hardcopy, PrintedFacesTakeTheirCornersClampedColours) {
  const std::string file = dir.file("lit.pdf");
  const std::string path = "/driver/pdf/'" + file + "'";
  ZC_Open_Segment(path.c_str());
  ZC_Set_Color("windows = black, faces = (diffuse = (r=0.8 g=0.8 b=0.8), specular = black)");
  ZC_Set_Visibility("edges = off");
  ZC_Insert_Local_Light(-0.3f, -0.3f, -0.01f);
  ZC_Insert_Local_Light(-0.3f, -0.3f, -0.01f);
  const float pts[] = {-0.3f, -0.3f, 0, 0.3f, -0.3f, 0, 0.3f, 0.3f, 0, -0.3f, 0.3f, 0};
  const int faces[] = {4, 0, 1, 2, 3};
  ZC_Insert_Shell(4, pts, 5, faces);
  ZC_Close_Segment();
  ZC_Update_One_Display(path.c_str());
  // The lit corner is 0.8 x (0.2 + 2), white; the others, lit edge-on, about 0.8 x 0.2: a triangle
  // with that corner comes out near (1 + 0.18 + 0.18) / 3, not the 0.7 of the unclamped corners.
  const std::string body = pdfStreams(slurp(file));
  int fills = 0;
  for (size_t at = body.find(" rg\n"); at != std::string::npos; at = body.find(" rg\n", at + 1)) {
    const size_t line = body.rfind('\n', at) + 1;
    float r = -1, g = -1, b = -1;
    ASSERT_EQ(3, std::sscanf(body.c_str() + line, "%f %f %f", &r, &g, &b)) << body.substr(line, at - line);
    if (r == 0) continue;  // the window
    EXPECT_LT(r, 0.55f) << body.substr(line, at - line);
    ++fills;
  }
  EXPECT_GT(fills, 0);
}

// Big-endian words of a parameter list.
std::string words(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>((v >> 8) & 0xFF), out += static_cast<char>(v & 0xFF);
  return out;
}

// The CGM page is binary CGM of version 3 whose elements read back whole: the descriptors, the
// picture's own, and the scene's fills and lines in the colours set.
TEST_F(Hardcopy, CgmPageReadsBackAsItsElements) {
  for (const char* type : {"cgm3", "cgm"}) {
    SCOPED_TRACE(type);
    const std::string file = driver(type, std::string(type) + ".cgm");
    ZC_Update_One_Display(paths.back().c_str());
    std::vector<zvtest::CgmElement> e;
    ASSERT_TRUE(zvtest::DecodeCgm(slurp(file), e));
    ASSERT_GE(e.size(), 20u);
    const std::string white("\xff\xff\xff", 3), black("\0\0\0", 3);
    // Class, id and parameters of the elements up to the picture's body: the A4 page in tenths of a point.
    const struct {
      int cls, id;
      std::string params;
    } head[] = {{0, 1, std::string("\x06zelvar")},    // BEGIN METAFILE
                {1, 1, words({3})},                   // METAFILE VERSION
                {1, 11, words({1, -1, 1})},           // METAFILE ELEMENT LIST: drawing-plus
                {1, 3, words({0})},                   // VDC TYPE integer
                {1, 7, words({8})},                   // COLOUR PRECISION
                {1, 10, black + white},               // COLOUR VALUE EXTENT
                {0, 3, std::string("\x06page 1")},    // BEGIN PICTURE
                {2, 1, words({0, 0, 0})},             // SCALING MODE abstract
                {2, 2, words({1})},                   // COLOUR SELECTION MODE direct
                {2, 3, words({0})},                   // LINE WIDTH MODE: widths in absolute units
                {2, 6, words({0, 0, 5953, 8419})},    // VDC EXTENT
                {2, 7, white},                        // BACKGROUND COLOUR
                {0, 4, ""},                           // BEGIN PICTURE BODY
                {5, 22, words({1})}};                 // INTERIOR STYLE solid
    for (size_t k = 0; k < std::size(head); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(head[k].cls, e[k].cls);
      EXPECT_EQ(head[k].id, e[k].id);
      EXPECT_EQ(head[k].params, e[k].params);
    }
    EXPECT_EQ(0, e[e.size() - 2].cls);  // END PICTURE, END METAFILE
    EXPECT_EQ(5, e[e.size() - 2].id);
    EXPECT_EQ(0, e.back().cls);
    EXPECT_EQ(2, e.back().id);
    // The red square's fills follow their colour and lie around the page's middle; the blue line's
    // pieces follow theirs and span it.
    std::string colour;
    int redPoints = 0, bluePieces = 0;
    for (const zvtest::CgmElement& x : e) {
      if (x.cls == 5 && (x.id == 23 || x.id == 4)) colour = std::to_string(x.id) + x.params;
      const bool polygon = x.cls == 4 && x.id == 7, polyline = x.cls == 4 && x.id == 1;
      if (polygon && colour == std::string("23\xff\0\0", 5)) {
        for (size_t at = 0; at < x.params.size(); at += 4, ++redPoints) {
          EXPECT_NEAR(zvtest::CgmInt(x.params, at), 5953 / 2, 5953 * 0.3 / 2 + 10);  // a device pixel is 7 units
          EXPECT_NEAR(zvtest::CgmInt(x.params, at + 2), 8419 / 2, 5953 * 0.3 / 2 + 10);
        }
      }
      if (polyline && colour == std::string("4\0\0\xff", 4)) ++bluePieces;
    }
    EXPECT_GE(redPoints, 6);
    EXPECT_GE(bluePieces, 1);
  }
}

// A face and a line reaching far past the page (to 60 window widths) are cut where they leave the
// 16-bit coordinates, not squeezed into them: the fills written cover what the face covers, on the
// page and beyond it up to the coordinates' end, and the line's points stay on it.
TEST_F(Hardcopy, CgmFaceAndLineReachingPastTheirCoordinatesKeepTheirShape) {
  driver("cgm3", "far.cgm");
  ZC_Open_Segment((paths.back() + "/far").c_str());
  ZC_Set_Color("faces = green");
  const float pts[] = {-0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 60, 0, 0};
  const int list[] = {3, 0, 1, 2};
  ZC_Insert_Shell(3, pts, 4, list);
  ZC_Set_Color("lines = black");
  ZC_Insert_Line(-0.9f, 0.8f, 0, 60, 2, 0);
  ZC_Close_Segment();
  ZC_Update_One_Display(paths.back().c_str());
  std::vector<zvtest::CgmElement> e;
  ASSERT_TRUE(zvtest::DecodeCgm(slurp(dir.file("far.cgm")), e));
  using Polygon = std::vector<std::pair<double, double>>;
  std::vector<Polygon> fills;
  Polygon line;
  bool green = false, black = false;
  for (const zvtest::CgmElement& x : e) {
    if (x.cls == 5 && x.id == 23) green = x.params == std::string("\0\xff\0", 3);
    if (x.cls == 5 && x.id == 4) black = x.params == std::string("\0\0\0", 3);
    if (x.cls != 4 || (!(green && x.id == 7) && !(black && x.id == 1))) continue;
    Polygon& to = x.id == 7 ? fills.emplace_back() : line;
    for (size_t k = 0; k + 4 <= x.params.size(); k += 4)
      to.push_back({zvtest::CgmInt(x.params, k), zvtest::CgmInt(x.params, k + 2)});
  }
  ASSERT_FALSE(fills.empty());
  // The window's -1..1 spans the A4 page's width, 5953 units, about its middle.
  const double unit = 5953 / 2.0;
  const double x0 = unit * 0.1, y0 = 8419 / 2.0 + unit * 0.8, x1 = unit * 61, y1 = 8419 / 2.0 + unit * 2;
  int far = 0;
  for (const auto& p : line) {
    EXPECT_NEAR(y0 + (p.first - x0) * (y1 - y0) / (x1 - x0), p.second, 3) << p.first;
    far += p.first > 32000;
  }
  EXPECT_GT(far, 0);
  const Polygon face = {{unit * 0.5, 8419 / 2.0 - unit * 0.5}, {unit * 0.5, 8419 / 2.0 + unit * 0.5},
                        {unit * 61, 8419 / 2.0}};
  // Inside by the crossings of a ray to the right; points near an edge of the face are left out.
  auto inside = [](const Polygon& p, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
      if ((p[i].second > y) != (p[j].second > y) &&
          x < p[j].first + (y - p[j].second) * (p[i].first - p[j].first) / (p[i].second - p[j].second))
        in = !in;
    return in;
  };
  auto nearEdge = [&](double x, double y) {
    for (size_t i = 0, j = 2; i < 3; j = i++) {
      const double dx = face[i].first - face[j].first, dy = face[i].second - face[j].second;
      if (std::fabs((x - face[j].first) * dy - (y - face[j].second) * dx) / std::hypot(dx, dy) < 10) return true;
    }
    return false;
  };
  int wrong = 0, covered = 0;
  for (double x = 0; x < 32700; x += 97)
    for (double y = 2000; y < 6500; y += 13) {
      if (nearEdge(x, y)) continue;
      const bool want = inside(face, x, y);
      const bool got = std::any_of(fills.begin(), fills.end(), [&](const Polygon& p) { return inside(p, x, y); });
      wrong += want != got;
      covered += got;
    }
  EXPECT_EQ(0, wrong);
  EXPECT_GT(covered, 1000);
}

// A raster background is a run-length cell array whose cells are the texels, in place: the first
// cell at the page's top left, rows running right and down.
TEST_F(Hardcopy, CgmRasterIsARunLengthCellArrayOfTheTexels) {
  const unsigned char texels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  const std::string file = driver("cgm3", "t.cgm");
  windowTexture("corners", 2, 2, texels);
  ZC_Update_One_Display(paths.back().c_str());
  std::vector<zvtest::CgmElement> e;
  ASSERT_TRUE(zvtest::DecodeCgm(slurp(file), e));
  zvtest::CgmCells cells;
  size_t arrays = 0;
  for (const zvtest::CgmElement& x : e) {
    if (x.cls != 4 || x.id != 9) continue;
    ASSERT_TRUE(zvtest::DecodeCells(x, cells));
    ++arrays;
  }
  ASSERT_EQ(1u, arrays);
  EXPECT_EQ((std::vector<int>{0, 8419, 5953, 0, 5953, 8419}),
            (std::vector<int>{cells.p[0], cells.p[1], cells.q[0], cells.q[1], cells.r[0], cells.r[1]}));
  auto cell = [&](int x, int y) { return cells.rgb.substr((static_cast<size_t>(y) * cells.width + x) * 3, 3); };
  const int w = cells.width - 1, h = cells.height - 1;
  EXPECT_EQ(std::string("\xff\0\0", 3), cell(0, 0));
  EXPECT_EQ(std::string("\0\xff\0", 3), cell(w, 0));
  EXPECT_EQ(std::string("\0\0\xff", 3), cell(0, h));
  EXPECT_EQ(std::string("\xff\xff\xff", 3), cell(w, h));
}

// A raster whose runs pass one element's 32 K is cut into bands of whole rows, which stack without
// gap or overlap into the same image the PDF page holds.
TEST_F(Hardcopy, ALargeCgmRasterStacksFromBandsIntoThePdfPagesImage) {
  const std::string cgm = driver("cgm3", "s.cgm"), pdf = driver("pdf", "s.pdf");
  windowTexture("static", 300, 200, noise(300, 200, 11).data());
  ZC_Update_Display();
  std::vector<zvtest::CgmElement> e;
  ASSERT_TRUE(zvtest::DecodeCgm(slurp(cgm), e));
  std::string rgb;
  int bands = 0, width = 0, rows = 0, top = 8419;
  for (const zvtest::CgmElement& x : e) {
    if (x.cls != 4 || x.id != 9) continue;
    zvtest::CgmCells cells;
    ASSERT_TRUE(zvtest::DecodeCells(x, cells));
    EXPECT_LE(x.params.size(), 0x7FFFu);
    EXPECT_EQ(top, cells.p[1]) << bands;  // each band starts where the last one ended
    top = cells.q[1];
    width = cells.width;
    rows += cells.height;
    rgb += cells.rgb;
    ++bands;
  }
  EXPECT_EQ(0, top);
  EXPECT_GT(bands, 1);
  const std::string image = pdfStreams(slurp(pdf));
  ASSERT_GE(image.size(), rgb.size());
  EXPECT_EQ(static_cast<size_t>(width) * rows * 3, rgb.size());
  EXPECT_TRUE(image.compare(image.size() - rgb.size(), rgb.size(), rgb) == 0);  // the image is the last stream
}

TEST_F(Hardcopy, PdfCrossReferencesPointAtTheirObjects) {
  const std::string file = driver("pdf", "x.pdf");
  ZC_Update_Display();
  const std::string pdf = slurp(file);
  const size_t xref = pdf.find("\nxref\n");
  ASSERT_NE(xref, std::string::npos);
  const size_t start = std::stoul(pdf.substr(pdf.rfind("startxref\n") + 10));
  EXPECT_EQ(start, xref + 1);
  std::istringstream table(pdf.substr(xref + 6));
  int first = 0, count = 0;
  table >> first >> count;
  ASSERT_GE(count, 5);
  for (int k = 0; k < count; ++k) {
    std::string offset, gen, kind;
    table >> offset >> gen >> kind;
    if (k == 0) continue;
    EXPECT_EQ(pdf.compare(std::stoul(offset), std::to_string(k).size() + 6, std::to_string(k) + " 0 obj"), 0) << k;
  }
  EXPECT_NE(pdf.find("/MediaBox [0 0 595.28 841.89]"), std::string::npos);
}

TEST_F(Hardcopy, HiddenLineModeCutsTheLineBehindTheFaceAndDrawsNoFaces) {
  const std::string file = driver("postscript", "hl.ps");
  ZC_Open_Segment(paths.back().c_str());
  ZC_Set_Rendering_Options("hsra = hidden line, hlro = (visibility = off)");
  ZC_Close_Segment();
  ZC_Update_One_Display(paths.back().c_str());
  const std::string ps = slurp(file);
  const size_t blue = ps.find("0 0 1 setrgbcolor");
  ASSERT_NE(blue, std::string::npos);
  EXPECT_EQ(ps.find("1 0 0 setrgbcolor"), std::string::npos);
  // The square hides the middle of the line: two pieces are left.
  EXPECT_EQ(countOf(ps.substr(blue), "stroke"), 2u);
}

TEST_F(Hardcopy, TexturedWindowBecomesARasterBlock) {
  const unsigned char texels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  const std::string ps = driver("postscript", "t.ps"), pdf = driver("pdf", "t.pdf");
  windowTexture("quads", 2, 2, texels);
  ZC_Update_Display();
  EXPECT_NE(slurp(ps).find("/ASCII85Decode filter def"), std::string::npos);
  EXPECT_NE(slurp(pdf).find("/Subtype /Image"), std::string::npos);
}

// The raster block of a PostScript page is packed (deflated, in base-85 text), and draws as the PDF
// page's does: the same pixels from Ghostscript, for texels of every value and an image whose size
// is no multiple of the four-byte groups.
TEST_F(Hardcopy, PackedRasterDrawsAsThePdfPage) {
  if (!zvtest::HaveGhostscript()) GTEST_SKIP() << "no Ghostscript";
  std::vector<unsigned char> texels = noise(37, 23, 7);
  // A run of zeros, which base 85 writes short.
  std::fill(texels.begin(), texels.begin() + 40, 0);
  const std::string ps = driver("postscript", "n.ps"), pdf = driver("pdf", "n.pdf");
  windowTexture("noise", 37, 23, texels.data());
  ZC_Update_Display();
  const std::string page = slurp(ps);
  EXPECT_EQ(page.find("ASCIIHex"), std::string::npos);
  EXPECT_NE(page.find("%%LanguageLevel: 3"), std::string::npos);
  const zvtest::Picture fromPs = zvtest::RenderPage(ps, dir.file("ps.ppm"), 50),
                        fromPdf = zvtest::RenderPage(pdf, dir.file("pdf.ppm"), 50);
  ASSERT_GT(fromPs.width, 0) << slurp(dir.file("ps.ppm.log"));
  ASSERT_GT(fromPdf.width, 0) << slurp(dir.file("pdf.ppm.log"));
  EXPECT_EQ(slurp(dir.file("ps.ppm.log")), "");
  ASSERT_EQ(fromPs.width, fromPdf.width);
  ASSERT_EQ(fromPs.height, fromPdf.height);
  size_t differ = 0;
  for (size_t i = 0; i < fromPs.rgb.size(); i += 3) differ += fromPs.rgb.compare(i, 3, fromPdf.rgb, i, 3) != 0;
  EXPECT_EQ(differ, 0u);
  // The noise itself is there, not a blank page.
  EXPECT_NE(fromPs.rgb.find_first_not_of(std::string(1, '\xff')), std::string::npos);
}

TEST_F(Hardcopy, DeletingTheDriverWritesNothingAndLandscapeTurnsThePage) {
  const std::string unwritten = driver("pdf", "never.pdf");
  ZC_Delete_Segment(paths.back().c_str());
  EXPECT_TRUE(slurp(unwritten).empty());

  const std::string file = driver("pdf", "wide.pdf");
  ZC_QSet_Driver_Options(paths.back().c_str(), "physical size = (20, 10), landscape orientation");
  ZC_Update_One_Display(paths.back().c_str());
  EXPECT_NE(slurp(file).find("/MediaBox [0 0 283.46 566.93]"), std::string::npos);
}

// A page that cannot be written whole (the disk fills up) is reported and the old file stays as it was.
TEST_F(Hardcopy, AWriteThatFailsMidwayKeepsTheOldFile) {
  const std::string old = "the page printed before\n";
  for (const char* type : {"postscript", "hpgl2", "cgm3", "pdf"}) {
    SCOPED_TRACE(type);
    const std::string file = driver(type, std::string(type) + ".out");
    std::ofstream(file, std::ios::binary) << old;
    zvtest::RecordingErrorHandler errors;
    {
      zvtest::FileSizeLimit limit(64);
      ZC_Update_One_Display(paths.back().c_str());
    }
    EXPECT_EQ(errors.count(2), 1u);
    EXPECT_EQ(old, slurp(file));
  }
  size_t files = 0;
  for (auto it = std::filesystem::directory_iterator(dir.path()); it != std::filesystem::directory_iterator();
       ++it)
    ++files;
  EXPECT_EQ(4u, files);  // no temporary left beside them
}

TEST_F(Hardcopy, AFileThatCannotBeWrittenIsReported) {
  zvtest::RecordingErrorHandler errors;
  ZC_Open_Segment("/driver/postscript/'/nonexistent-dir-zelvar/x.ps'");
  ZC_Insert_Line(0, 0, 0, 1, 1, 0);
  ZC_Close_Segment();
  ZC_Update_One_Display("/driver/postscript/'/nonexistent-dir-zelvar/x.ps'");
  EXPECT_EQ(errors.count(2), 1u);
  // The message gives the system's reason, as a failed read does.
  ASSERT_FALSE(errors.empty());
  ASSERT_FALSE(errors.errors().back().messages.empty());
  EXPECT_NE(errors.errors().back().messages[0].find("No such file or directory"), std::string::npos)
      << errors.errors().back().messages[0];
}

// Pen plotters keep the stroke font, its letters spaced by its own advance rather than the screen
// font's: narrow and wide letters take the same room, and the block still ends at its anchor.
TEST_F(Hardcopy, PlottedTextSpacesStrokeLettersByTheirOwnAdvance) {
  // The x extent (plotter units) of the strokes of one text, aligned as given at the window's middle.
  auto plotted = [&](const char* text, const char* alignment) {
    const std::string file = dir.file("text.plt");
    const std::string path = "/driver/hpgl2/'" + file + "'";
    ZC_QSet_Driver_Options(path.c_str(), "hardcopy resolution = 100");
    ZC_Open_Segment(path.c_str());
    ZC_Set_Color("windows = white, text = black");
    ZC_Set_Text_Font("size = 0.05 sru");
    ZC_Set_Text_Alignment(alignment);
    ZC_Insert_Text(0, 0, 0, text);
    ZC_Close_Segment();
    ZC_Update_One_Display(path.c_str());
    ZC_Delete_Segment(path.c_str());
    std::pair<long, long> span{1L << 40, -(1L << 40)};
    std::istringstream lines(slurp(file));
    std::string line;
    while (std::getline(lines, line)) {
      if (line.find("PW") == std::string::npos) continue;  // strokes only, not the window's fill
      std::string coords = line.substr(line.find(";PU") + 3);
      for (char& c : coords)
        if (c == ',' || c == ';' || c == 'P' || c == 'D') c = ' ';
      std::istringstream in(coords);
      long x = 0, y = 0;
      while (in >> x >> y) span.first = std::min(span.first, x), span.second = std::max(span.second, x);
    }
    return span;
  };
  const auto wide = plotted("WWWW", "<*"), narrow = plotted("iiii", "<*");
  ASSERT_LT(wide.first, wide.second);
  // Ink of four cells: three advances (six units) and a letter (four units wide, an 'i' none).
  const double unit = (wide.second - wide.first) / 22.0;
  EXPECT_NEAR(narrow.second - narrow.first, 18 * unit, 0.5 * unit);
  EXPECT_NEAR(narrow.first, wide.first + 2 * unit, 0.5 * unit);
  // Aligned at its end, the last cell's blank two units end at the anchor.
  const auto right = plotted("WWWW", ">*");
  EXPECT_NEAR(right.second + 2 * unit, wide.first, 0.5 * unit);
}

// ---- text on the printed page ----------------------------------------------------------------------

// A page as Ghostscript draws it (PostScript and PDF alike) at 100 dots to the inch: dark pixels.
struct PrintedPage {
  int width = 0, height = 0;
  std::vector<bool> dark;
  zvtest::Picture picture;
  bool at(int x, int y) const { return dark[static_cast<size_t>(y) * width + x]; }
};

PrintedPage printed(const std::string& file) {
  const zvtest::Picture picture = zvtest::RenderPage(file, file + ".ppm", 100);
  PrintedPage page;
  page.width = picture.width;
  page.height = picture.height;
  for (size_t i = 0; i < picture.rgb.size(); i += 3) page.dark.push_back(static_cast<unsigned char>(picture.rgb[i]) < 128);
  page.picture = picture;
  return page;
}

// Runs of columns with ink between rows y0 and y1: [first, last] each.
std::vector<std::pair<int, int>> inkColumns(const PrintedPage& page, int y0, int y1) {
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < page.width; ++x) {
    bool ink = false;
    for (int y = std::max(0, y0); y < std::min(page.height, y1) && !ink; ++y) ink = page.at(x, y);
    if (!ink) continue;
    if (!runs.empty() && runs.back().second == x - 1)
      runs.back().second = x;
    else
      runs.push_back({x, x});
  }
  return runs;
}

class PrintedText : public Hardcopy {
 protected:
  void SetUp() override {
    Hardcopy::SetUp();
    if (!zvtest::HaveGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
  }
  // A page of black text items of `size` (a fraction of the window's height), left aligned at x = -0.9
  // and the given heights; `place`, when given, sets more of the segment before the texts go in.
  PrintedPage print(const char* type, const std::string& name,
                    const std::vector<std::pair<float, std::string>>& lines, const char* size,
                    void (*place)() = nullptr) {
    const std::string file = dir.file(name);
    const std::string path = std::string("/driver/") + type + "/'" + file + "'";
    ZC_QSet_Driver_Options(path.c_str(), "hardcopy resolution = 100, text preference = outline");
    ZC_Open_Segment(path.c_str());
    ZC_Set_Color("windows = white, text = black");
    ZC_Set_Text_Font((std::string("size = ") + size + " sru").c_str());
    ZC_Set_Text_Alignment("<*");
    if (place) place();
    for (const auto& l : lines) ZC_Insert_Text(-0.9f, l.first, 0, l.second.c_str());
    ZC_Close_Segment();
    ZC_Update_One_Display(path.c_str());
    ZC_Delete_Segment(path.c_str());
    return printed(file);
  }
  // Pixels a unit of the default camera's field spans on the printed page: the field fits the page's
  // narrower side.
  static double scaleOf(const PrintedPage& page) { return std::min(page.width, page.height) / 2.0; }
  // The pixel row of a height in the camera's field (0 the page's middle).
  static int rowOf(const PrintedPage& page, float y) {
    return static_cast<int>(page.height / 2.0 - y * scaleOf(page));
  }
};

// Each letter is placed by the advance of the font that draws it, so the letters of a word stand apart
// and the widest gap is the space between the words.
TEST_F(PrintedText, LettersOfAWordDoNotOverlap) {
  for (const char* type : {"postscript", "pdf"}) {
    SCOPED_TRACE(type);
    const PrintedPage page = print(type, std::string("words.") + type, {{0.0f, "two cubes"}}, "0.05");
    ASSERT_GT(page.width, 0);
    const int row = rowOf(page, 0), em = static_cast<int>(0.05 * page.height);
    const auto runs = inkColumns(page, row - em, row + em);
    ASSERT_EQ(runs.size(), 8u);  // t w o  c u b e s
    size_t widest = 0;
    for (size_t k = 1; k + 1 < runs.size(); ++k)
      if (runs[k + 1].first - runs[k].second > runs[widest + 1].first - runs[widest].second) widest = k;
    EXPECT_EQ(widest, 2u);
  }
}

// Characters beyond ASCII print as their letters, not as the box the missing glyph draws: those of
// "Größe Ελληνικά Кириллица €", each on a line of its own, against a character no font has.
TEST_F(PrintedText, TextBeyondAsciiPrintsAsItsLetters) {
  const std::vector<std::string> letters = {
      "\xC3\xB6", "\xC3\x9F", "\xCE\x95", "\xCE\xBB", "\xCE\xB7", "\xCE\xBD", "\xCE\xB9", "\xCE\xBA",
      "\xCE\xAC", "\xD0\x9A", "\xD0\xB8", "\xD1\x80", "\xD0\xBB", "\xD1\x86", "\xD0\xB0", "\xE2\x82\xAC"};
  const char* const noGlyph = "\xEE\x80\x80";
  std::vector<std::pair<float, std::string>> lines;
  for (size_t k = 0; k < letters.size(); ++k) lines.push_back({0.9f - 0.1f * k, letters[k]});
  lines.push_back({0.9f - 0.1f * letters.size(), noGlyph});
  for (const char* type : {"postscript", "pdf"}) {
    SCOPED_TRACE(type);
    const PrintedPage page = print(type, std::string("letters.") + type, lines, "0.02");
    ASSERT_GT(page.width, 0);
    const int half = static_cast<int>(0.05 * scaleOf(page));
    // A line's ink, cut to its bounding box.
    auto glyph = [&](float y) {
      const int row = rowOf(page, y);
      int x0 = page.width, x1 = -1, y0 = page.height, y1 = -1;
      for (int yy = row - half; yy < row + half; ++yy)
        for (int x = 0; x < page.width; ++x)
          if (page.at(x, yy))
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, yy), y1 = std::max(y1, yy);
      std::vector<std::string> rows;
      for (int yy = y0; yy <= y1; ++yy) {
        rows.emplace_back();
        for (int x = x0; x <= x1; ++x) rows.back() += page.at(x, yy) ? '#' : '.';
      }
      return rows;
    };
    const auto box = glyph(lines[letters.size()].first);
    ASSERT_FALSE(box.empty());
    for (size_t k = 0; k < letters.size(); ++k) {
      const auto g = glyph(lines[k].first);
      EXPECT_FALSE(g.empty()) << letters[k];
      EXPECT_NE(g, box) << letters[k];
    }
  }
}

// The lines of a text print one below the other, line spacing times its size apart, as they are drawn.
TEST_F(PrintedText, LinesOfATextPrintOneBelowTheOther) {
  for (const char* type : {"postscript", "pdf"}) {
    SCOPED_TRACE(type);
    const PrintedPage page = print(type, std::string("lines.") + type, {{0.0f, "I\nI"}}, "0.05",
                                   [] { ZC_Set_Text_Font("line spacing = 2"); });
    ASSERT_GT(page.width, 0);
    const zvtest::WindowPixels ink(reinterpret_cast<const unsigned char*>(page.picture.rgb.data()), page.width,
                                   page.height, 3);
    const auto runs = ink.rowRuns([](const zvtest::Rgb& c) { return c[0] < 128; });
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NEAR(runs[1][0] - runs[0][0], 2 * 0.05 * page.height, 3);
  }
}

// A text laid in 3-D prints as drawn: turned with its segment, as the slope of its ink shows.
TEST_F(PrintedText, TextLaidIn3DPrintsTurned) {
  for (const char* type : {"postscript", "pdf"}) {
    SCOPED_TRACE(type);
    const PrintedPage page = print(type, std::string("turned.") + type, {{0.0f, "TILT TILT"}}, "0.05", [] {
      ZC_Set_Text_Font("transforms = on, size = 0.2 oru");
      ZC_Rotate_Object(0, 0, static_cast<float>(0.5 * 180 / M_PI));
    });
    ASSERT_GT(page.width, 0);
    const zvtest::WindowPixels ink(reinterpret_cast<const unsigned char*>(page.picture.rgb.data()), page.width,
                                   page.height, 3);
    auto dark = [](const zvtest::Rgb& c) { return c[0] < 128; };
    ASSERT_GT(ink.count(dark), 500);
    EXPECT_NEAR(ink.slope(dark), std::tan(0.5), 0.06);
  }
}

}  // namespace
