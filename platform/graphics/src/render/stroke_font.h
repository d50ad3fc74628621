#ifndef ZELVAR_RENDER_STROKE_FONT_H
#define ZELVAR_RENDER_STROKE_FONT_H
// The built-in stroke font's glyphs as data: each a list of strokes on the font's grid, x 0-4 drawn
// in a cell kStrokeAdvance wide, y 0 the bottom of descenders, kStrokeBaseline the baseline and
// kStrokeCapHeight the top of capitals; the em is kStrokeEm units.
#include <array>
#include <vector>

namespace zelvar {
namespace render {

constexpr int kStrokeAdvance = 6;
constexpr int kStrokeEm = 9;
constexpr int kStrokeBaseline = 2;
constexpr int kStrokeCapHeight = 9;

// A stroke is a polyline of grid points; one point is a dot.
using StrokeGlyph = std::vector<std::vector<std::array<int, 2>>>;
// ASCII 32-126 their own glyphs; every other character the box.
StrokeGlyph strokeGlyph(char32_t c);

}  // namespace render
}  // namespace zelvar

#endif
