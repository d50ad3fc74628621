#ifndef ZELVAR_GEOM_TEXT_EXTENT_H
#define ZELVAR_GEOM_TEXT_EXTENT_H
// Extents of texts as fractions of their window's width and height, with the stroke-font metrics the
// renderer draws with and the net text font at the end of a chain of items.
#include "core/item.h"
#include "math/vec.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace zelvar {

class Net;
class OptionTree;
struct TextData;

// The size a text font sets: its number (> 0) and its unit word in lower case ("pt", "oru", "" …).
// False when the font sets no usable size.
bool textFontSize(const OptionTree& font, double& size, std::string& unit);
// How far apart, in ems, the lines of a text with several lines lie: the font's "line spacing" (> 0),
// else 1.
double textLineSpacing(const OptionTree& font);

// chainRootFirst: the items from the root (or the window) down to where the text would be. False
// when the chain is empty.
bool computeTextExtent(const std::vector<const Item*>& chainRootFirst, const std::u32string& text, float& x,
                       float& y);

// Whether a text font lays its texts in 3-D ("transforms = on"): in the plane of the text's object
// space, moved by the modelling matrix and the camera, rather than facing the screen.
bool textTransforms(const OptionTree& font);

// A text sized in world units ("oru", "wru", "wsu") by its net font takes room in its object
// coordinates, laid out as the renderer places it: along its path (x unless a text laid in 3-D has
// another) with up at a right angle in the x-y plane, its alignment against its position, its spacing.
struct WorldTextLayout {
  double size = 1, spacing = 1, lineSpacing = 1;
  char h = '*', v = '*';  // the net text alignment
  Vec3 path{1, 0, 0};     // the baseline's direction; a screen-aligned text keeps x
  bool transforms = false;
};
// False when the net font sizes text on the screen: such a text has its position only.
bool worldTextLayout(const Net& net, WorldTextLayout& out);

// A text's line in its object space: the pen starts on the baseline at `start`; `along` and `up` are
// one em along the baseline and up the letters; the line is `width` ems long.
struct TextLine {
  Vec3 start, along, up;
  double width = 0;
  // The object point x ems along the baseline from the start and y ems above it.
  Vec3 at(double x, double y) const { return start + along * x + up * y; }
};
// Where each character of a line starts along it, in ems, its advance times spacing (<= 0 as 1):
// one pen more than characters, the last the line's width.
std::vector<double> textPens(const std::u32string& line, double spacing);
// A line drawn with the stroke font (no outline face), in object space: each stroke's segments (a
// dot a segment of no length), at the stroke font's own advances, the line moved so that its anchor
// (align 0 at its start, 1 at its end) keeps its place.
void forEachStrokeSegment(const TextLine& line, const std::u32string& text, double spacing, double align,
                          const std::function<void(const Vec3&, const Vec3&)>& visit);
// widthEm: the line's length in ems, spacing included (textExtentEm). Line `index` of a text with
// several lines lies index × lineSpacing ems below the first, aligned as the first is along the path.
TextLine layTextLine(const WorldTextLayout& layout, const Vec3& position, double widthEm, size_t index = 0);
// The corners of the line's box, from the descenders to the capitals: start, end, then the same on top.
std::array<Vec3, 4> textLineCorners(const TextLine& line);
// The corners of the box of the text's lines, from the last line's descenders to the first's capitals.
void worldTextCorners(const WorldTextLayout& layout, const TextData& text, std::array<Vec3, 4>& corners);

}  // namespace zelvar

#endif
