// PDF 1.4: one page, one deflated content stream, images as deflated XObjects, a cross-reference table.
// Text is filled glyph outlines, so the page needs no embedded font.
#include "hardcopy/vector_common.h"

#include <cstdio>

namespace zelvar {
namespace hardcopy {
namespace {

// Gathers one page's drawing operators in a content stream and at the end builds the whole file
// around it. begin() has to come first, as it sets the page size and starts the stream afresh. The
// drawing calls then append in painting order, remembering the fill colour, stroke colour and
// opacity last written so that these go out only on a change. Opacities and images met on the way
// are collected aside, since the stream refers to them by name, and finish() turns them into
// objects.
class PdfWriter : public PageWriter {
 public:
  void begin(double w, double h) override {
    w_ = w, h_ = h;
    // Round caps and round joins, set once for the page; the round cap is also what makes a line
    // of no length show as a dot.
    content_ = "1 J 1 j\n";
  }

  void fill(const std::vector<PagePoint>& poly, const render::Rgba& c) override {
    if (poly.size() < 3) return;
    alpha(c.a);
    const std::string s = number(c.r, 3) + " " + number(c.g, 3) + " " + number(c.b, 3) + " rg\n";
    // fill_ is shared with fillGlyph(), as both set the same colour in the page's graphics state;
    // it starts empty, so the first fill writes its colour.
    if (s != fill_) content_ += s, fill_ = s;
    path(poly);
    content_ += "h f\n";
  }

  void stroke(const std::vector<PagePoint>& line, const render::Rgba& c, double width, const std::vector<double>& dash,
              double phase) override {
    if (line.empty()) return;
    alpha(c.a);
    const std::string s = number(c.r, 3) + " " + number(c.g, 3) + " " + number(c.b, 3) + " RG\n";
    if (s != stroke_) content_ += s, stroke_ = s;
    content_ += number(width, 3) + " w [";
    for (size_t k = 0; k < dash.size(); ++k) content_ += (k ? " " : "") + number(dash[k], 3);
    content_ += "] " + number(phase, 3) + " d\n";
    path(line);
    // A second, equal point gives the stroke a segment to put its caps on.
    if (line.size() == 1) content_ += number(line[0].x) + " " + number(line[0].y) + " l ";
    content_ += "S\n";
  }

  bool fillsGlyphs() const override { return true; }

  void fillGlyph(const std::vector<std::vector<PagePoint>>& contours, const render::Rgba& c) override {
    if (contours.empty()) return;
    alpha(c.a);
    const std::string s = number(c.r, 3) + " " + number(c.g, 3) + " " + number(c.b, 3) + " rg\n";
    if (s != fill_) content_ += s, fill_ = s;
    for (const auto& k : contours) {
      if (k.empty()) continue;
      path(k);
      content_ += "h\n";
    }
    // One fill for all contours together, by the nonzero winding rule, so that an inner contour
    // running the other way leaves a hole; filling them one by one would paint it over.
    content_ += "f\n";
  }

  void image(const PageRect& place, const PageRect& clip, int w, int h, const std::vector<uint8_t>& rgb) override {
    if (w <= 0 || h <= 0) return;
    // Names count from 1 in the order of images_, and finish() must list them the same way.
    const std::string name = "Im" + std::to_string(images_.size() + 1);
    images_.push_back({w, h, deflateBytes(rgb.data(), rgb.size(), 9)});
    // The clip is set before the matrix, while coordinates are still page points; the matrix then
    // stretches the image's unit square over place. q and Q confine both to this image, so the
    // remembered colours and opacity still hold afterwards.
    content_ += "q " + number(clip.x) + " " + number(clip.y) + " " + number(clip.w) + " " + number(clip.h) +
                " re W n " + number(place.w) + " 0 0 " + number(place.h) + " " + number(place.x) + " " +
                number(place.y) + " cm /" + name + " Do Q\n";
  }

  std::string finish() override {
    // Objects: 1 catalog, 2 pages, 3 page, 4 content, 5 graphics states, 6… images.
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string xobjects;
    // Image k is object 6 + k: the first, Im1, is object 6. The number holds only while exactly
    // five objects are pushed before the images.
    for (size_t k = 0; k < images_.size(); ++k)
      xobjects += "/Im" + std::to_string(k + 1) + " " + std::to_string(6 + k) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(w_) + " " + number(h_) +
                      "] /Contents 4 0 R /Resources << /ProcSet [/PDF /ImageC] /ExtGState 5 0 R /XObject << " +
                      xobjects + ">> >> >>");
    const std::string packed = deflateBytes(content_.data(), content_.size(), 9);
    objects.push_back("<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed +
                      "\nendstream");
    std::string states = "<< ";
    // The name's two digits are also the decimals of the value: "05" gives 0.05, which is why
    // alpha() pads with a zero.
    for (const std::string& a : alphas_) states += "/GS" + a + " << /Type /ExtGState /ca 0." + a + " /CA 0." + a + " >> ";
    states += "/GSopaque << /Type /ExtGState /ca 1 /CA 1 >> >>";
    objects.push_back(states);
    for (const Img& im : images_)
      objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(im.w) + " /Height " +
                        std::to_string(im.h) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length " +
                        std::to_string(im.data.size()) + " >>\nstream\n" + im.data + "\nendstream");

    // Four bytes above 127 in a comment tell transfer programs that the file is binary.
    std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets;
    for (size_t k = 0; k < objects.size(); ++k) {
      // Taken before the object is appended, so it is the byte position of its "N 0 obj".
      offsets.push_back(out.size());
      out += std::to_string(k + 1) + " 0 obj\n" + objects[k] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // The count is one more than the objects, for the free entry 0 that heads the table.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (size_t off : offsets) {
      // An entry must be exactly 20 bytes, as readers find it by its number; the space before the
      // line feed makes up the length.
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
      out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

 private:
  struct Img {
    int w, h;
    std::string data;
  };

  void alpha(float a) {
    // Two digits of opacity are plenty on paper.
    const int pct = a >= 1 ? 100 : std::max(0, static_cast<int>(a * 100 + 0.5f));
    std::string name;
    // 100 needs a state of its own, since three digits after "0." would read as 0.100. An opacity
    // of 0.996 already rounds up to it.
    if (pct >= 100) {
      name = "opaque";
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%02d", pct);
      name = buf;
      bool known = false;
      for (const std::string& k : alphas_) known = known || k == name;
      if (!known) alphas_.push_back(name);
    }
    if (name == alpha_) return;
    alpha_ = name;
    content_ += "/GS" + name + " gs\n";
  }
  // Needs at least one point, which the callers check, and leaves the path open for them to close,
  // fill or stroke.
  void path(const std::vector<PagePoint>& pts) {
    content_ += number(pts[0].x) + " " + number(pts[0].y) + " m";
    for (size_t k = 1; k < pts.size(); ++k) content_ += " " + number(pts[k].x) + " " + number(pts[k].y) + " l";
    content_ += ' ';
  }

  double w_ = 0, h_ = 0;
  // alpha_ starts as "opaque" because a PDF page begins at full opacity, so a page without
  // transparency needs no state operator.
  std::string content_, fill_, stroke_, alpha_ = "opaque";
  std::vector<std::string> alphas_;
  std::vector<Img> images_;
};

}  // namespace

std::unique_ptr<PageWriter> makePdfWriter() { return std::make_unique<PdfWriter>(); }

}  // namespace hardcopy
}  // namespace zelvar
