/*
 * Works out how large text is and where its lines, characters and strokes lie. computeTextExtent
 * gives the size as fractions of the window, turning the font's unit into pixels first. Text sized
 * in world units is placed in space instead: worldTextLayout gathers the attributes, layTextLine
 * turns them into a start point and two em-long axes per line, and the pen, stroke and corner
 * functions work from these. Both ways read the font through textFontSize and textLineSpacing.
 */
#include "geom/text_extent.h"

#include "attrs/net.h"
#include "geom/text.h"
#include "options/option_parser.h"
#include "options/option_tree.h"
#include "render/drivers.h"
#include "render/outline_font.h"
#include "render/stroke_font.h"
#include "traverse/traversal.h"

#include <algorithm>
#include <cmath>

namespace zelvar {

namespace {

bool isWorldUnit(const std::string& unit) { return unit == "oru" || unit == "wru" || unit == "wsu"; }

}  // namespace

bool textFontSize(const OptionTree& font, double& size, std::string& unit) {
  const OptNode* n = font.Find("size");
  std::string_view rest;
  // Written as a negated range so that a NaN is refused too. On failure the unit is left as it
  // was.
  if (!n || !n->hasScalar || !ParseLeadingNumber(n->scalar, size, &rest) || !(size > 0 && size < 1e6)) return false;
  // Whatever follows the number, trimmed and lower-cased: "12 PT" gives "pt", a bare number an
  // empty unit.
  unit = ToLower(Trim(rest));
  return true;
}

double textLineSpacing(const OptionTree& font) {
  const OptNode* n = font.Find("line spacing");
  double v = 0;
  return n && n->hasScalar && ParseLeadingNumber(n->scalar, v) && v > 0 && v < 1e3 ? v : 1.0;
}

// False only for an empty chain, with both extents 0. The last item of the chain is the innermost.
bool computeTextExtent(const std::vector<const Item*>& chain, const std::u32string& text, float& x, float& y) {
  x = y = 0;
  if (chain.empty()) return false;
  // The window: the first driver met from the inside out (a path through includes reaches the view).
  double w = 640, h = 480, dpi = 96;
  for (size_t i = chain.size(); i-- > 0;) {
    if (chain[i]->kind != Kind::Segment) continue;
    if (const Segment* driver = driverOf(static_cast<const Segment&>(*chain[i]))) {
      render::Device d = render::deviceOf(*driver);
      // At least one pixel each way, because the extents are divided by these at the end.
      w = std::max(1, d.width);
      h = std::max(1, d.height);
      dpi = d.dpi > 0 ? d.dpi : 96;
      break;
    }
  }
  Net net(chain);
  double px = 0.03 * h;  // the renderer's size when no font sets one
  double v = 0;
  std::string unit;
  if (textFontSize(net.TextFont(), v, unit)) {
    // 12 points at 96 dpi are 12 * 96 / 72 = 16 pixels.
    if (unit == "pt" || unit == "pts" || unit == "points") px = v * dpi / 72.0;
    else if (unit == "px" || unit == "pixel" || unit == "pixels") px = v;
    else if (isWorldUnit(unit)) {
      // World size against the camera's field height.
      std::optional<CameraValue> cam = net.Camera();
      double field = cam && cam->height > 0 ? cam->height : 2.0;
      // A size of 0.5 in a field 2 high fills a quarter of the window: 120 of 480 pixels. Without
      // a camera height the field counts as 2.
      px = v / field * h;
    } else {
      px = v * h;  // "sru" and bare numbers: fractions of the window height
    }
  }
  // Caps the em, not the whole text, so a long line can still be wider than the window.
  px = std::min(px, 4096.0);
  double spacing = 1;
  if (std::optional<float> s = net.FloatValue(&RareAttributes::textSpacing, "text spacing")) spacing = *s;
  double wEm = 0, hEm = 0;
  textExtentEm(text, spacing, wEm, hEm, textLineSpacing(net.TextFont()));
  // Ems become pixels and then fractions, each axis by its own window side.
  x = static_cast<float>(wEm * px / w);
  y = static_cast<float>(hEm * px / h);
  return true;
}

// A written value decides by itself, and only "on" turns it on; an option without a value goes by
// its state.
bool textTransforms(const OptionTree& font) {
  const OptNode* n = font.Find("transforms");
  if (!n) return false;
  if (n->hasScalar) return ToLower(Trim(n->scalar)) == "on";
  return n->state == 1;
}

// False when the font's size is absent or not in world units; `out` may then be partly filled and
// is not to be used.
bool worldTextLayout(const Net& net, WorldTextLayout& out) {
  const OptionTree font = net.TextFont();
  std::string unit;
  if (!textFontSize(font, out.size, unit) || !isWorldUnit(unit)) return false;
  out.spacing = net.FloatValue(&RareAttributes::textSpacing, "text spacing").value_or(1.0f);
  const std::string align = net.StringValue(&RareAttributes::textAlignment, "text alignment").value_or("**");
  // The first character aligns across, the second up and down: ">v" ends the line at the position
  // with its baseline there. A missing character becomes '*', which centres.
  out.h = align.empty() ? '*' : align[0];
  out.v = align.size() > 1 ? align[1] : '*';
  out.transforms = textTransforms(font);
  out.lineSpacing = textLineSpacing(font);
  // The path is read only when the font transforms; otherwise out.path keeps its earlier value.
  if (out.transforms) {
    const std::array<float, 3> path = net.TextPath().value_or(std::array<float, 3>{1, 0, 0});
    out.path = Vec3{path[0], path[1], path[2]};
  }
  return true;
}

TextLine layTextLine(const WorldTextLayout& layout, const Vec3& position, double widthEm, size_t index) {
  // Up turns with the baseline in the x-y plane; a path along z keeps y up.
  Vec3 along = normalize(layout.path);
  // A zero or non-finite path falls back to the x axis, so the line always has a direction.
  if (!(length(along) > 0) || !isFinite(along)) along = {1, 0, 0};
  // A path along x gives up = y. For a path along z the cross product vanishes, which the length
  // test catches, and y less its part along the path is used.
  Vec3 up = normalize(cross(Vec3{0, 0, 1}, along));
  if (!(length(up) > 0.5)) up = normalize(Vec3{0, 1, 0} - along * along.y);
  TextLine line;
  // Both axes are one em long in world units, so positions in ems multiply them directly.
  line.along = along * layout.size;
  line.up = up * layout.size;
  line.width = widthEm;
  // "<" starts the line at the position, ">" ends it there, anything else centres it; "v" puts the
  // baseline there, "^" the capitals' top, anything else their middle.
  const double left = layout.h == '<' ? 0.0 : layout.h == '>' ? -widthEm : -widthEm / 2;
  const double baseline = layout.v == 'v' ? 0.0 : layout.v == '^' ? -kGlyphCapHeight : -kGlyphCapHeight / 2;
  // With '^', lineSpacing 1.5 and index 1, the baseline lies 7/9 + 1.5 ems below the position. The
  // width is the caller's, so lines can be aligned one by one.
  line.start = position + line.along * left + line.up * (baseline - layout.lineSpacing * static_cast<double>(index));
  return line;
}

// One more entry than there are characters: pens[k] is where character k starts, and the last is
// the line's width. Spacing is treated as in textExtentEm, so the two agree.
std::vector<double> textPens(const std::u32string& line, double spacing) {
  if (!(spacing > 0)) spacing = 1;
  std::vector<double> pens(line.size() + 1, 0.0);
  for (size_t k = 0; k < line.size(); ++k) pens[k + 1] = pens[k] + render::font::advanceEm(line[k]) * spacing;
  return pens;
}

void forEachStrokeSegment(const TextLine& line, const std::u32string& text, double spacing, double align,
                          const std::function<void(const Vec3&, const Vec3&)>& visit) {
  using render::kStrokeEm;
  const double advance = static_cast<double>(render::kStrokeAdvance) / kStrokeEm * spacing;
  // The line's width may differ from the sum of stroke advances. `align` shares out the
  // difference: 0 keeps the text at the start, 0.5 centres it, 1 moves it to the end.
  const double shift = (line.width - advance * static_cast<double>(text.size())) * align;
  for (size_t k = 0; k < text.size(); ++k) {
    const double pen = shift + advance * static_cast<double>(k);
    auto at = [&](const std::array<int, 2>& q) {
      return line.at(pen + static_cast<double>(q[0]) / kStrokeEm,
                     static_cast<double>(q[1] - render::kStrokeBaseline) / kStrokeEm);
    };
    for (const auto& stroke : render::strokeGlyph(text[k]))
      for (size_t i = 0; i < stroke.size(); ++i) {
        // A stroke of n points gives n - 1 segments. A single point is still visited once, as a
        // segment of no length, so dots aren't lost.
        if (i + 1 == stroke.size() && stroke.size() > 1) break;
        visit(at(stroke[i]), at(stroke[std::min(i + 1, stroke.size() - 1)]));
      }
  }
}

// Order: low start, low end, high start, high end. Descent and capital height add up to one em,
// the height textExtentEm gives a single line.
std::array<Vec3, 4> textLineCorners(const TextLine& line) {
  const Vec3 low = line.start - line.up * kGlyphDescent, end = line.along * line.width,
             high = line.up * (kGlyphDescent + kGlyphCapHeight);
  return {low, low + end, low + high, low + end + high};
}

void worldTextCorners(const WorldTextLayout& layout, const TextData& text, std::array<Vec3, 4>& corners) {
  double width = 0, height = 0;
  textExtentEm(textCodePoints(text), layout.spacing, width, height, layout.lineSpacing);
  // The widest line's span along the path covers every line's; the box reaches down to the last.
  const TextLine first = layTextLine(layout, Vec3::from(text.position), width);
  corners = textLineCorners(first);
  // The height beyond the first em is what the later lines add. Empty text has height 0, and the
  // clamp keeps its box from shrinking upwards. Only corners 0 and 1, the low ones, move.
  const Vec3 below = first.up * std::max(0.0, height - 1);
  corners[0] = corners[0] - below;
  corners[1] = corners[1] - below;
}

}  // namespace zelvar
