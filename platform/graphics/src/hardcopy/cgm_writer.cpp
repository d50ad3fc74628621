// CGM in the clear-text encoding: integer virtual device coordinates in tenths of a point, direct
// colour, images as cell arrays.
#include "hardcopy/vector_common.h"

#include <algorithm>
#include <cmath>

namespace zelvar {
namespace hardcopy {
namespace {

std::string vdc(double v) { return std::to_string(static_cast<long>(std::lround(v * 10))); }
std::string point(const PagePoint& p) { return "(" + vdc(p.x) + "," + vdc(p.y) + ")"; }
std::string rgb(const render::Rgba& c) {
  auto byte = [](float v) { return std::to_string(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255)); };
  return byte(c.r) + " " + byte(c.g) + " " + byte(c.b);
}

class CgmWriter : public PageWriter {
 public:
  void begin(double w, double h) override {
    out_ += "BEGMF 'zelvar';\nMFVERSION 1;\nMFELEMLIST 'DRAWINGPLUS';\nCOLRPREC 255;\nBEGPIC 'page 1';\n"
            "SCALEMODE ABSTRACT;\nCOLRMODE DIRECT;\nLINEWIDTHMODE ABS;\nVDCEXT (0,0) (" + vdc(w) + "," + vdc(h) +
            ");\nBEGPICBODY;\nINTSTYLE SOLID;\n";
  }

  void fill(const std::vector<PagePoint>& poly, const render::Rgba& c) override {
    if (poly.size() < 3) return;
    set(fill_, "FILLCOLR " + rgb(c) + ";\n");
    out_ += "POLYGON";
    for (const PagePoint& p : poly) out_ += " " + point(p);
    out_ += ";\n";
  }

  void stroke(const std::vector<PagePoint>& line, const render::Rgba& c, double width, const std::vector<double>& dash,
              double) override {
    if (line.empty()) return;
    set(line_, "LINECOLR " + rgb(c) + ";\n");
    set(width_, "LINEWIDTH " + vdc(width) + ";\n");
    set(type_, dash.empty() ? "LINETYPE 1;\n" : "LINETYPE 2;\n");
    out_ += "LINE";
    for (const PagePoint& p : line) out_ += " " + point(p);
    if (line.size() == 1) out_ += " " + point(line[0]);
    out_ += ";\n";
  }

  void image(const PageRect& place, const PageRect&, int w, int h, const std::vector<uint8_t>& pixels) override {
    if (w <= 0 || h <= 0) return;
    // P: first cell's corner (top left), Q: the opposite corner, R: the end of the first row.
    out_ += "CELLARRAY " + point({place.x, place.y + place.h}) + " " + point({place.x + place.w, place.y}) + " " +
            point({place.x + place.w, place.y + place.h}) + " " + std::to_string(w) + " " + std::to_string(h) + " 8";
    for (size_t k = 0; k + 2 < pixels.size(); k += 3) {
      out_ += (k % 48 == 0) ? "\n " : " ";
      out_ += std::to_string(pixels[k]) + " " + std::to_string(pixels[k + 1]) + " " + std::to_string(pixels[k + 2]);
    }
    out_ += ";\n";
  }

  std::string finish() override {
    out_ += "ENDPIC;\nENDMF;\n";
    return std::move(out_);
  }

 private:
  void set(std::string& state, const std::string& element) {
    if (state == element) return;
    state = element;
    out_ += element;
  }

  std::string out_, fill_, line_, width_, type_;
};

}  // namespace

std::unique_ptr<PageWriter> makeCgmWriter() { return std::make_unique<CgmWriter>(); }

}  // namespace hardcopy
}  // namespace zelvar
