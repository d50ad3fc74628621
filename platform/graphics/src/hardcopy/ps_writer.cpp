// PostScript Level 3 (for Flate on images): one page, everything in points; text as filled glyph outlines,
// so any character the outline font has prints without a font on the printer.
#include "hardcopy/vector_common.h"

#include <zlib.h>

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
            "\n%%LanguageLevel: 3\n%%Pages: 1\n%%EndComments\n%%BeginProlog\n/M {moveto} bind def /L {lineto} bind def\n"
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
            number(place.h) + " scale\n/DeviceRGB setcolorspace\n/ImageText currentfile /ASCII85Decode filter def\n<< /ImageType 1 /Width " + std::to_string(w) +
            " /Height " + std::to_string(h) + " /BitsPerComponent 8 /Decode [0 1 0 1 0 1] /ImageMatrix [" +
            std::to_string(w) + " 0 0 -" + std::to_string(h) + " 0 " + std::to_string(h) +
            "] /DataSource ImageText /FlateDecode filter >> image\n";
    const size_t bytes = static_cast<size_t>(w) * h * 3;
    // The default level: a page-sized raster is mostly runs, which every level packs alike. A failed
    // pack ends the image at once.
    const std::string packed =
        rgb.size() < bytes ? std::string() : deflateBytes(rgb.data(), bytes, Z_DEFAULT_COMPRESSION);
    ascii85(reinterpret_cast<const uint8_t*>(packed.data()), packed.size());
    // Read up to the end marker whatever the image left unread, so that none of it runs as code.
    out_ += "~>\nImageText flushfile\ngrestore\n";
  }

  bool fillsGlyphs() const override { return true; }

  void fillGlyph(const std::vector<std::vector<PagePoint>>& contours, const render::Rgba& c) override {
    if (contours.empty()) return;
    color(c);
    out_ += "newpath";
    for (const auto& k : contours) {
      if (k.empty()) continue;
      out_ += ' ';
      points(k);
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
    points(pts);
    out_ += ' ';
  }
  // "x y M x y L ...": a move to the first point and lines to the others.
  void points(const std::vector<PagePoint>& pts) {
    for (size_t k = 0; k < pts.size(); ++k) {
      if (k) out_ += ' ';
      appendNumber(out_, pts[k].x);
      out_ += ' ';
      appendNumber(out_, pts[k].y);
      out_ += k ? " L" : " M";
    }
  }

  // Base-85 text of the bytes, in lines of at most 80 characters; no line starts with '%', so that
  // nothing in the data reads as a document comment.
  void ascii85(const uint8_t* data, size_t size) {
    const size_t start = out_.size();
    // Each line holds at least 76 characters, and its break adds two at most.
    const size_t chars = (size + 3) / 4 * 5;
    out_.resize(start + chars + 2 * (chars / 76 + 2));
    char* o = &out_[start];
    char* lineStart = o;
    auto put = [&](const char* group, int n) {
      if (o - lineStart + n > 80) {
        *o++ = '\n';
        lineStart = o;
      }
      if (o == lineStart && group[0] == '%') *o++ = ' ';
      for (int k = 0; k < n; ++k) *o++ = group[k];
    };
    char group[5];
    size_t i = 0;
    for (; i + 4 <= size; i += 4) {
      uint32_t v = (uint32_t(data[i]) << 24) | (uint32_t(data[i + 1]) << 16) | (uint32_t(data[i + 2]) << 8) | data[i + 3];
      if (v == 0) {
        put("z", 1);
        continue;
      }
      for (int k = 4; k >= 0; --k) group[k] = static_cast<char>('!' + v % 85), v /= 85;
      put(group, 5);
    }
    if (i < size) {
      // The last 1 to 3 bytes, padded with zeros, give their count plus one characters.
      const size_t left = size - i;
      uint32_t v = 0;
      for (size_t k = 0; k < 4; ++k) v = (v << 8) | (k < left ? data[i + k] : 0);
      for (int k = 4; k >= 0; --k) group[k] = static_cast<char>('!' + v % 85), v /= 85;
      put(group, static_cast<int>(left + 1));
    }
    out_.resize(static_cast<size_t>(o - out_.data()));
  }

  std::string out_, current_, scratch_;
  double w_ = 0, h_ = 0;
};

}  // namespace

std::unique_ptr<PageWriter> makePostScriptWriter() { return std::make_unique<PostScriptWriter>(); }

}  // namespace hardcopy
}  // namespace zelvar
