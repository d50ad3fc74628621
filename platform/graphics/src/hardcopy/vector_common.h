#ifndef ZELVAR_HARDCOPY_VECTOR_COMMON_H
#define ZELVAR_HARDCOPY_VECTOR_COMMON_H
// Hardcopy drivers ("postscript", "pdf", "hpgl2", "cgm3"/"cgm"): the driver's scene is drawn through
// the software renderer with a vector sink attached; the sink's primitives are put in painter's order,
// lines are cut where the face depth hides them, and one format writer turns the page into bytes.
//
//   PageWriter     one format: a page in points (1/72 inch, origin at the lower left) of filled
//                  polygons, stroked polylines, RGB images and, where the format fills them, glyphs
//   writeHardcopy  the driver's file, written and closed on each update of the driver
#include "core/item.h"
#include "render/raster.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelvar {
namespace render {
struct RenderLimits;
}
namespace hardcopy {

struct PagePoint {
  double x = 0, y = 0;
};

struct PageRect {
  double x = 0, y = 0, w = 0, h = 0;  // lower-left corner and size
};

class PageWriter {
 public:
  virtual ~PageWriter() = default;
  virtual void begin(double widthPt, double heightPt) = 0;
  virtual void fill(const std::vector<PagePoint>& polygon, const render::Rgba& c) = 0;
  // dash: on/off lengths in points, empty for solid.
  virtual void stroke(const std::vector<PagePoint>& polyline, const render::Rgba& c, double widthPt,
                      const std::vector<double>& dash, double dashPhase) = 0;
  // rgb rows top to bottom, shown in `place`, cut to `clip`.
  virtual void image(const PageRect& place, const PageRect& clip, int width, int height,
                     const std::vector<uint8_t>& rgb) = 0;
  // Text: a writer that fills glyph outlines gets each glyph as its contours, filled together by the
  // nonzero rule; the others get the stroke font's lines through stroke().
  virtual bool fillsGlyphs() const { return false; }
  virtual void fillGlyph(const std::vector<std::vector<PagePoint>>&, const render::Rgba&) {}
  // The whole file.
  virtual std::string finish() = 0;
  // How many fills and other primitives follow, so that a writer can size its output once.
  virtual void reserve(size_t /*fills*/, size_t /*others*/) {}
};

// "postscript", "pdf", "hpgl2", "cgm3", "cgm"; null for any other type.
std::unique_ptr<PageWriter> makePageWriter(const std::string& lowerType);

// The writers.
std::unique_ptr<PageWriter> makePostScriptWriter();
std::unique_ptr<PageWriter> makePdfWriter();
std::unique_ptr<PageWriter> makeHpgl2Writer();
std::unique_ptr<PageWriter> makeCgmWriter();

// Fixed-point text of a number, the same in every locale.
std::string number(double v, int decimals = 2);
// The same appended to `out`, without a string of its own.
void appendNumber(std::string& out, double v, int decimals = 2);

// The bytes in zlib's format at the level given; empty when zlib fails.
std::string deflateBytes(const void* data, size_t size, int level);

// Draws the driver's scene and writes its file (the driver's instance name). False, with an error
// reported, when the file cannot be written. `segments` receives the number of segments drawn, and
// `leftOut` the note of what the renderer's bounds left out, empty when the page is whole.
bool writeHardcopy(Segment& driver, const render::RenderLimits& limits, int& segments, std::string& leftOut);

}  // namespace hardcopy
}  // namespace zelvar

#endif
