// CGM version 3 in the binary encoding: 16-bit integer virtual device coordinates, direct colour of
// 8 bits a component, images as run-length cell arrays. A raster background is mostly long runs of
// one colour (white paper, flat faces), which run-length cells keep to a few bytes a row.
#include "hardcopy/vector_common.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zelvar {
namespace hardcopy {
namespace {

// Element classes and ids used.
enum : int { kDelimiter = 0, kDescriptor = 1, kPicture = 2, kPrimitive = 4, kAttribute = 5 };

class CgmWriter : public PageWriter {
 public:
  void begin(double w, double h) override {
    // Tenths of a point while the page fits 16 bits; a larger page gets coarser units.
    scale_ = std::min(10.0, 32767.0 / std::max(1.0, std::max(w, h)));
    element(kDelimiter, 1), text("zelvar"), end();  // BEGIN METAFILE
    element(kDescriptor, 1), i16(3), end();         // METAFILE VERSION
    element(kDescriptor, 11), i16(1), i16(-1), i16(1), end();  // METAFILE ELEMENT LIST: the drawing-plus set
    element(kDescriptor, 3), i16(0), end();                    // VDC TYPE integer
    element(kDescriptor, 7), i16(8), end();                    // COLOUR PRECISION, bits a component
    element(kDescriptor, 10), rgb(0, 0, 0), rgb(255, 255, 255), end();  // COLOUR VALUE EXTENT
    element(kDelimiter, 3), text("page 1"), end();                       // BEGIN PICTURE
    // SCALING MODE abstract; its factor, unused, is 0 in either real format.
    element(kPicture, 1), i16(0), i16(0), i16(0), end();
    element(kPicture, 2), i16(1), end();  // COLOUR SELECTION MODE direct
    element(kPicture, 3), i16(0), end();  // LINE WIDTH MODE: widths in absolute units
    element(kPicture, 6), i16(0), i16(0), i16(vdc(w)), i16(vdc(h)), end();  // VDC EXTENT
    element(kPicture, 7), rgb(255, 255, 255), end();                         // BACKGROUND COLOUR: the paper
    element(kDelimiter, 4), end();                                           // BEGIN PICTURE BODY
    element(kAttribute, 22), i16(1), end();                                  // INTERIOR STYLE solid
  }

  void fill(const std::vector<PagePoint>& poly, const render::Rgba& c) override {
    if (poly.size() < 3) return;
    // In coordinates, cut where it leaves their 16 bits, so that what lies on the page keeps its shape.
    std::vector<PagePoint>& in = inUnits(poly);
    std::vector<PagePoint>& next = next_;
    for (int side = 0; side < 4 && in.size() >= 3; ++side) {
      auto inside = [&](const PagePoint& p) { return (side & 1 ? -1 : 1) * (side < 2 ? p.x : p.y) <= kRange; };
      next.clear();
      for (size_t k = 0; k < in.size(); ++k) {
        const PagePoint& a = in[k];
        const PagePoint& b = in[(k + 1) % in.size()];
        if (inside(a)) next.push_back(a);
        if (inside(a) != inside(b)) next.push_back(crossing(a, b, side));
      }
      in.swap(next);
    }
    if (in.size() < 3) return;
    if (set(fill_, c)) element(kAttribute, 23), color(c), end();  // FILL COLOUR
    element(kPrimitive, 7);                                       // POLYGON
    for (const PagePoint& p : in) units16(p);
    end();
  }

  void stroke(const std::vector<PagePoint>& line, const render::Rgba& c, double width, const std::vector<double>& dash,
              double) override {
    if (line.empty()) return;
    if (set(line_, c)) element(kAttribute, 4), color(c), end();  // LINE COLOUR
    const int w = std::max(1, vdc(width)), type = dash.empty() ? 1 : 2;
    if (w != width_) element(kAttribute, 3), i16(width_ = w), end();   // LINE WIDTH
    if (type != type_) element(kAttribute, 2), i16(type_ = type), end();  // LINE TYPE solid or dashed
    std::vector<PagePoint>& in = inUnits(line);
    if (in.size() == 1) in.push_back(in[0]);
    // Runs of segments in range go out as one polyline; one that reaches past the coordinates' 16 bits
    // is cut where it crosses them and goes alone.
    std::vector<PagePoint>& run = next_;
    run.clear();
    auto flush = [&] {
      if (run.size() >= 2) polyline(run);
      run.clear();
    };
    for (size_t k = 1; k < in.size(); ++k) {
      PagePoint a = in[k - 1], b = in[k];
      if (inRange(a) && inRange(b)) {
        if (run.empty()) run.push_back(a);
        run.push_back(b);
      } else {
        flush();
        if (cut(a, b)) polyline({a, b});
      }
    }
    flush();
  }

  void image(const PageRect& place, const PageRect&, int w, int h, const std::vector<uint8_t>& pixels) override {
    // A row's cell count is 16 bits; the rows of any height go out in bands.
    if (w <= 0 || h <= 0 || w > 32767 || pixels.size() < static_cast<size_t>(w) * h * 3) return;
    // Bands of whole rows, each one cell array of one partition: readers that take no partitioned
    // element still read the page.
    std::string band, row;
    int first = 0;
    for (int y = 0; y < h; ++y) {
      row.clear();
      const uint8_t* const pixel = pixels.data() + static_cast<size_t>(y) * w * 3;
      for (int x = 0; x < w;) {
        int run = 1;
        while (x + run < w && run < 32767 && std::memcmp(pixel + x * 3, pixel + (x + run) * 3, 3) == 0) ++run;
        appendI16(row, run);
        row.append(reinterpret_cast<const char*>(pixel + x * 3), 3);
        x += run;
      }
      if (row.size() % 2) row += '\0';  // each row starts on a word
      if (!band.empty() && kCellHead + band.size() + row.size() > 0x7FFF) {
        cellArray(place, w, h, first, y, band);
        band.clear();
        first = y;
      }
      band += row;
    }
    cellArray(place, w, h, first, h, band);
  }

  std::string finish() override {
    element(kDelimiter, 5), end();  // END PICTURE
    element(kDelimiter, 2), end();  // END METAFILE
    return std::move(out_);
  }

 private:
  // An element's parameters gather apart; end() puts its header before them, split into partitions
  // when they are long.
  void element(int cls, int id) {
    id_ = static_cast<uint16_t>((cls << 12) | (id << 5));
    params_.clear();
  }
  void end() {
    const size_t size = params_.size();
    if (size < 31) {
      put16(static_cast<uint16_t>(id_ | size));
      out_ += params_;
    } else {
      put16(static_cast<uint16_t>(id_ | 31));
      // Partitions of an even length below 32 K, each after a word giving its length and whether
      // another follows.
      const size_t part = 0x7FFE;
      size_t at = 0;
      do {
        const size_t n = std::min(part, size - at);
        const bool more = at + n < size;
        put16(static_cast<uint16_t>((more ? 0x8000 : 0) | n));
        out_.append(params_, at, n);
        at += n;
      } while (at < size);
    }
    if (size % 2) out_ += '\0';
  }

  void put16(uint16_t v) {
    out_ += static_cast<char>(v >> 8);
    out_ += static_cast<char>(v & 0xFF);
  }
  static void appendI16(std::string& to, int v) {
    const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(std::min(32767, std::max(-32768, v))));
    to += static_cast<char>(u >> 8);
    to += static_cast<char>(u & 0xFF);
  }
  void i16(int v) { appendI16(params_, v); }

  // Image rows [y0, y1) of `h`, their run-length rows given: P the band's first cell corner (top
  // left), Q the opposite corner, R the end of its first row; 8 bits a component, run-length mode.
  static constexpr size_t kCellHead = 20;
  void cellArray(const PageRect& place, int w, int h, int y0, int y1, const std::string& rows) {
    const double top = place.y + place.h - place.h * y0 / h, bottom = place.y + place.h - place.h * y1 / h;
    element(kPrimitive, 9);
    point({place.x, top});
    point({place.x + place.w, bottom});
    point({place.x + place.w, top});
    i16(w), i16(y1 - y0), i16(8), i16(0);
    params_ += rows;
    end();
  }
  void text(const char* s) {
    const size_t n = std::min<size_t>(254, std::strlen(s));
    params_ += static_cast<char>(n);
    params_.append(s, n);
  }
  void rgb(int r, int g, int b) {
    params_ += static_cast<char>(r);
    params_ += static_cast<char>(g);
    params_ += static_cast<char>(b);
  }
  static int byte(float v) { return static_cast<int>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255)); }
  void color(const render::Rgba& c) { rgb(byte(c.r), byte(c.g), byte(c.b)); }
  // Whether the colour differs from the current one, which it becomes.
  static bool set(int& current, const render::Rgba& c) {
    const int packed = (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
    if (packed == current) return false;
    current = packed;
    return true;
  }
  int vdc(double v) const {
    const double d = std::isfinite(v) ? v * scale_ : 0;
    return static_cast<int>(std::lround(std::min(32767.0, std::max(-32768.0, d))));
  }
  void point(const PagePoint& p) { i16(vdc(p.x)), i16(vdc(p.y)); }

  // Page points in coordinate units, which a 16-bit integer holds between -kRange and kRange.
  static constexpr double kRange = 32767;
  double units(double v) const { return std::isfinite(v) ? v * scale_ : 0; }
  std::vector<PagePoint>& inUnits(const std::vector<PagePoint>& points) {
    in_.resize(points.size());
    for (size_t k = 0; k < points.size(); ++k) in_[k] = {units(points[k].x), units(points[k].y)};
    return in_;
  }
  // Where a→b crosses a side of the range: 0 x = kRange, 1 x = -kRange, 2 y = kRange, 3 y = -kRange.
  static PagePoint crossing(const PagePoint& a, const PagePoint& b, int side) {
    const double edge = side & 1 ? -kRange : kRange;
    const double u = side < 2 ? (edge - a.x) / (b.x - a.x) : (edge - a.y) / (b.y - a.y);
    return side < 2 ? PagePoint{edge, a.y + (b.y - a.y) * u} : PagePoint{a.x + (b.x - a.x) * u, edge};
  }
  // Cuts a→b to the range (Liang-Barsky); false when nothing of it is inside.
  static bool cut(PagePoint& a, PagePoint& b) {
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy}, q[4] = {a.x + kRange, kRange - a.x, a.y + kRange, kRange - a.y};
    for (int k = 0; k < 4; ++k) {
      if (p[k] == 0) {
        if (q[k] < 0) return false;
        continue;
      }
      const double t = q[k] / p[k];
      if (p[k] < 0) t0 = std::max(t0, t);
      else t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
    const PagePoint from = a;
    a = {from.x + dx * t0, from.y + dy * t0};
    b = {from.x + dx * t1, from.y + dy * t1};
    return true;
  }
  static bool inRange(const PagePoint& p) { return std::fabs(p.x) <= kRange && std::fabs(p.y) <= kRange; }
  void polyline(const std::vector<PagePoint>& points) {
    element(kPrimitive, 1);  // POLYLINE
    for (const PagePoint& p : points) units16(p);
    end();
  }
  // A point already in units and in range.
  void units16(const PagePoint& p) { i16(static_cast<int>(std::lround(p.x))), i16(static_cast<int>(std::lround(p.y))); }

  std::string out_, params_;
  std::vector<PagePoint> in_, next_;  // scratch of fill() and stroke()
  double scale_ = 10;
  uint16_t id_ = 0;
  int fill_ = -1, line_ = -1, width_ = -1, type_ = -1;
};

}  // namespace

std::unique_ptr<PageWriter> makeCgmWriter() { return std::make_unique<CgmWriter>(); }

}  // namespace hardcopy
}  // namespace zelvar
