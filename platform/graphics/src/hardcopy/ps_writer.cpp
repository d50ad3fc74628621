// PostScript Level 2: one page, everything in points; text as filled glyph outlines, so any character
// the outline font has prints without a font on the printer.
#include "hardcopy/vector_common.h"

#include <cstdio>

namespace zelvar {
namespace hardcopy {
namespace {

class PostScriptWriter : public PageWriter {
 public:
  void begin(double w, double h) override {
    w_ = w, h_ = h;
    const std::string bw = number(w, 0), bh = number(h, 0);
    out_ += "%!PS-Adobe-3.0\n%%Creator: zelvar\n%%BoundingBox: 0 0 " + bw + " " + bh +
            "\n%%Pages: 1\n%%EndComments\n%%BeginProlog\n/M {moveto} bind def /L {lineto} bind def\n"
            "%%EndProlog\n%%Page: 1 1\n<< /PageSize [" + bw + " " + bh + "] >> setpagedevice\n"
            "1 setlinecap 1 setlinejoin\n";
  }

  void fill(const std::vector<PagePoint>& poly, const render::Rgba& c) override {
    if (poly.size() < 3) return;
    color(c);
    path(poly);
    out_ += "closepath fill\n";
  }

  void stroke(const std::vector<PagePoint>& line, const render::Rgba& c, double width, const std::vector<double>& dash,
              double phase) override {
    if (line.empty()) return;
    color(c);
    out_ += number(width, 3) + " setlinewidth [";
    for (size_t k = 0; k < dash.size(); ++k) out_ += (k ? " " : "") + number(dash[k], 3);
    out_ += "] " + number(phase, 3) + " setdash\n";
    path(line);
    if (line.size() == 1) out_ += number(line[0].x) + " " + number(line[0].y) + " L ";
    out_ += "stroke\n";
  }

  void image(const PageRect& place, const PageRect& clip, int w, int h, const std::vector<uint8_t>& rgb) override {
    if (w <= 0 || h <= 0) return;
    out_ += "gsave newpath " + number(clip.x) + " " + number(clip.y) + " " + number(clip.w) + " " + number(clip.h) +
            " rectclip\n" + number(place.x) + " " + number(place.y) + " translate " + number(place.w) + " " +
            number(place.h) + " scale\n/DeviceRGB setcolorspace\n<< /ImageType 1 /Width " + std::to_string(w) +
            " /Height " + std::to_string(h) + " /BitsPerComponent 8 /Decode [0 1 0 1 0 1] /ImageMatrix [" +
            std::to_string(w) + " 0 0 -" + std::to_string(h) + " 0 " + std::to_string(h) +
            "] /DataSource currentfile /ASCIIHexDecode filter >> image\n";
    static const char hex[] = "0123456789abcdef";
    size_t col = 0;
    for (uint8_t b : rgb) {
      out_ += hex[b >> 4];
      out_ += hex[b & 15];
      if (++col == 36) out_ += '\n', col = 0;
    }
    out_ += ">\ngrestore\n";
  }

  bool fillsGlyphs() const override { return true; }

  void fillGlyph(const std::vector<std::vector<PagePoint>>& contours, const render::Rgba& c) override {
    if (contours.empty()) return;
    color(c);
    out_ += "newpath";
    for (const auto& k : contours) {
      if (k.empty()) continue;
      for (size_t i = 0; i < k.size(); ++i) {
        out_ += ' ';
        appendNumber(out_, k[i].x);
        out_ += ' ';
        appendNumber(out_, k[i].y);
        out_ += i ? " L" : " M";
      }
      out_ += " closepath\n";
    }
    out_ += "fill\n";
  }

  void reserve(size_t fills, size_t others) override {
    // At most a colour (30 bytes) and a three-point path (71) per fill on a page up to 999 points wide,
    // so that the page's text is never moved while it grows.
    out_.reserve(out_.size() + 104 * fills + 160 * others);
  }

  std::string finish() override {
    out_ += "showpage\n%%Trailer\n%%EOF\n";
    return std::move(out_);
  }

 private:
  void color(const render::Rgba& c) {
    scratch_.clear();
    appendNumber(scratch_, c.r, 3);
    scratch_ += ' ';
    appendNumber(scratch_, c.g, 3);
    scratch_ += ' ';
    appendNumber(scratch_, c.b, 3);
    if (scratch_ == current_) return;
    current_.swap(scratch_);
    out_ += current_;
    out_ += " setrgbcolor\n";
  }
  void path(const std::vector<PagePoint>& pts) {
    out_ += "newpath ";
    for (size_t k = 0; k < pts.size(); ++k) {
      if (k) out_ += ' ';
      appendNumber(out_, pts[k].x);
      out_ += ' ';
      appendNumber(out_, pts[k].y);
      out_ += k ? " L" : " M";
    }
    out_ += ' ';
  }

  std::string out_, current_, scratch_;
  double w_ = 0, h_ = 0;
};

}  // namespace

std::unique_ptr<PageWriter> makePostScriptWriter() { return std::make_unique<PostScriptWriter>(); }

}  // namespace hardcopy
}  // namespace zelvar
