#ifndef ZELVAR_RENDER_OUTLINE_FONT_H
#define ZELVAR_RENDER_OUTLINE_FONT_H
// The outline font raster text is drawn with: a face FreeType loads from the file fontconfig picks
// for "sans-serif", or from the file a host named. Without one, text keeps the built-in stroke font,
// and metrics come from it. Vector output fills the same glyphs' outlines, so a printed page reads as
// the screen does.
#include "render/raster.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace zelvar {
namespace render {
namespace font {

// Glyph bitmaps are rendered at most this many pixels to the em; larger text scales them.
constexpr int kMaxRasterSize = 256;

// "": fontconfig's sans-serif face (the default); "off": none, the stroke font only; otherwise a font
// file. A file that cannot be loaded gives one warning and the stroke font.
void setFontFile(const std::string& file);
// Loads the face on first use; false when text is drawn with the stroke font.
bool available();
// Advance of a character in ems: the face's, or the stroke font's 6/9.
double advanceEm(char32_t c);
// The character's coverage at pixelSize (1 to kMaxRasterSize) pixels to the em; null without a face.
std::shared_ptr<const CoverageGlyph> glyph(char32_t c, int pixelSize);

// A glyph's outline as closed polygons in ems from the pen on the baseline (y up), curves flattened;
// filled by the nonzero rule it covers what the coverage glyphs cover. Null without a face; empty
// contours for a blank glyph.
struct GlyphOutline {
  std::vector<std::vector<std::array<float, 2>>> contours;
};
std::shared_ptr<const GlyphOutline> outline(char32_t c);

// The same glyph's area as triangles, for text laid in 3-D: xyz points in ems (z 0) and index
// triples. Each outer contour is filled with the holes it holds. Null without a face.
struct GlyphFill {
  std::vector<float> points;
  std::vector<int> triangles;
};
std::shared_ptr<const GlyphFill> fill(char32_t c);

}  // namespace font
}  // namespace render
}  // namespace zelvar

#endif
