// Hardcopy drivers write their file on update: the structure of each format, not its drawing.
#include "support/FileSizeLimit.h"
#include "support/GraphicsTest.h"
#include "support/PrintedPicture.h"
#include "support/RecordingErrorHandler.h"
#include "support/TempDir.h"
#include "zelvar/zc.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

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
      {"cgm3", "a.cgm", "BEGMF", "ENDMF;\n", "FILLCOLR 255 0 0;\nPOLYGON"},
      {"cgm", "b.cgm", "BEGMF", "ENDMF;\n", "FILLCOLR 255 0 0;\nPOLYGON"},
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
  ZC_Open_Segment("/driver/null/textures");
  ZC_Insert_Image(0, 0, 0, "rgb, name = quads", 2, 2, texels);
  ZC_Close_Segment();
  ZC_Define_Texture("page background", "source = quads, no interpolation filter");
  const std::string ps = driver("postscript", "t.ps"), pdf = driver("pdf", "t.pdf");
  for (const std::string& p : paths) {
    ZC_Open_Segment(p.c_str());
    ZC_Set_Color("windows = page background");
    ZC_Close_Segment();
  }
  ZC_Update_Display();
  EXPECT_NE(slurp(ps).find("/ASCII85Decode filter def"), std::string::npos);
  EXPECT_NE(slurp(pdf).find("/Subtype /Image"), std::string::npos);
}

// The raster block of a PostScript page is packed (deflated, in base-85 text), and draws as the PDF
// page's does: the same pixels from Ghostscript, for texels of every value and an image whose size
// is no multiple of the four-byte groups.
TEST_F(Hardcopy, PackedRasterDrawsAsThePdfPage) {
  if (!zvtest::HaveGhostscript()) GTEST_SKIP() << "no Ghostscript";
  const int w = 37, h = 23;
  std::vector<unsigned char> texels(w * h * 3);
  uint32_t state = 7;
  for (unsigned char& t : texels) {
    state = state * 1103515245u + 12345u;
    t = static_cast<unsigned char>(state >> 24);
  }
  // A run of zeros, which base 85 writes short.
  std::fill(texels.begin(), texels.begin() + 40, 0);
  ZC_Open_Segment("/driver/null/textures");
  ZC_Insert_Image(0, 0, 0, "rgb, name = noise", w, h, texels.data());
  ZC_Close_Segment();
  ZC_Define_Texture("noise background", "source = noise, no interpolation filter");
  const std::string ps = driver("postscript", "n.ps"), pdf = driver("pdf", "n.pdf");
  for (const std::string& p : paths) {
    ZC_Open_Segment(p.c_str());
    ZC_Set_Color("windows = noise background");
    ZC_Close_Segment();
  }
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
  bool at(int x, int y) const { return dark[static_cast<size_t>(y) * width + x]; }
};

PrintedPage printed(const std::string& file) {
  const zvtest::Picture picture = zvtest::RenderPage(file, file + ".ppm", 100);
  PrintedPage page;
  page.width = picture.width;
  page.height = picture.height;
  for (size_t i = 0; i < picture.rgb.size(); i += 3) page.dark.push_back(static_cast<unsigned char>(picture.rgb[i]) < 128);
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
  // and the given heights.
  PrintedPage print(const char* type, const std::string& name,
                    const std::vector<std::pair<float, std::string>>& lines, const char* size) {
    const std::string file = dir.file(name);
    const std::string path = std::string("/driver/") + type + "/'" + file + "'";
    ZC_QSet_Driver_Options(path.c_str(), "hardcopy resolution = 100, text preference = outline");
    ZC_Open_Segment(path.c_str());
    ZC_Set_Color("windows = white, text = black");
    ZC_Set_Text_Font((std::string("size = ") + size + " sru").c_str());
    ZC_Set_Text_Alignment("<*");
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

}  // namespace
