// HP-GL/2: plotter units (1016 per inch), pens coloured as needed, polygons filled in polygon mode,
// images as filled cells.
#include "hardcopy/vector_common.h"

#include <algorithm>
#include <cmath>

namespace zelvar {
namespace hardcopy {
namespace {

// Appends one page's commands to a single string as the drawing calls arrive, turning points into
// whole plotter units. begin() opens the plot and selects pen 1, which fills, lines and image
// cells recolour as they need, and finish() closes the page and hands the string over, so the
// calls must come in that order.
constexpr double kUnitsPerPoint = 1016.0 / 72.0;

// Rounds to the nearest unit: 10 points are 141.1 units and give "141".
std::string pu(double v) { return std::to_string(static_cast<long>(std::lround(v * kUnitsPerPoint))); }

class Hpgl2Writer : public PageWriter {
 public:
  void begin(double w, double h) override {
    out_ += "\x1b%-1BBPINPS" + pu(w) + "," + pu(h) + ";CR0,255,0,255,0,255;NP2;SP1;";
  }

  void fill(const std::vector<PagePoint>& poly, const render::Rgba& c) override {
    if (poly.size() < 3) return;
    pen(c);
    out_ += "PU" + pu(poly[0].x) + "," + pu(poly[0].y) + ";PM0;PD";
    for (size_t k = 1; k < poly.size(); ++k) out_ += (k > 1 ? "," : "") + pu(poly[k].x) + "," + pu(poly[k].y);
    out_ += ";PM2;FP;\n";
  }

  void stroke(const std::vector<PagePoint>& line, const render::Rgba& c, double width, const std::vector<double>& dash,
              double) override {
    if (line.empty()) return;
    pen(c);
    // The pen width goes out in millimetres, so 72 points become 25.4. Of the dash only its being
    // empty counts: LT alone is solid, LT2 a fixed pattern.
    out_ += "PW" + number(width * 25.4 / 72.0, 3) + ";" + (dash.empty() ? "LT;" : "LT2;");
    out_ += "PU" + pu(line[0].x) + "," + pu(line[0].y) + ";PD";
    // A line of one point draws to its own position, which leaves a dot.
    if (line.size() == 1) out_ += pu(line[0].x) + "," + pu(line[0].y);
    for (size_t k = 1; k < line.size(); ++k) out_ += (k > 1 ? "," : "") + pu(line[k].x) + "," + pu(line[k].y);
    out_ += ";\n";
  }

  void image(const PageRect& place, const PageRect& clip, int w, int h, const std::vector<uint8_t>& rgb) override {
    if (w <= 0 || h <= 0) return;
    // A cell array of at most 128 cells a side, each a filled rectangle.
    const int cw = std::min(w, 128), ch = std::min(h, 128);
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) {
        // Picks one source pixel per cell: with h = 512 and ch = 128, cell row 1 reads pixel row
        // 4.
        const uint8_t* p = &rgb[(static_cast<size_t>(y * h / ch) * w + x * w / cw) * 3];
        double x0 = place.x + place.w * x / cw, x1 = place.x + place.w * (x + 1) / cw;
        // Row 0 is the top of the image while y grows upwards, so rows count down from the upper
        // edge.
        double y1 = place.y + place.h - place.h * y / ch, y0 = place.y + place.h - place.h * (y + 1) / ch;
        x0 = std::max(x0, clip.x), y0 = std::max(y0, clip.y);
        x1 = std::min(x1, clip.x + clip.w), y1 = std::min(y1, clip.y + clip.h);
        if (x1 <= x0 || y1 <= y0) continue;
        pen({p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1});
        out_ += "PU" + pu(x0) + "," + pu(y0) + ";RA" + pu(x1) + "," + pu(y1) + ";";
      }
    out_ += "\n";
  }

  std::string finish() override {
    // The literal is split before the E, which would otherwise be read as another hex digit of the
    // escape.
    out_ += "PU;SP0;PG;\x1b%0A\x1b" "E";
    return std::move(out_);
  }

 private:
  void pen(const render::Rgba& c) {
    auto byte = [](float v) { return std::to_string(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255)); };
    const std::string s = "PC1," + byte(c.r) + "," + byte(c.g) + "," + byte(c.b) + ";";
    // pen_ keeps the last colour command, so a run of equal cells sets the colour once.
    if (s == pen_) return;
    pen_ = s;
    out_ += s;
  }

  std::string out_, pen_;
};

}  // namespace

std::unique_ptr<PageWriter> makeHpgl2Writer() { return std::make_unique<Hpgl2Writer>(); }

}  // namespace hardcopy
}  // namespace zelvar
