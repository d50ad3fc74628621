/*
 * Serves the glyphs of one scalable font as advances, grey coverage bitmaps, flattened outlines
 * and triangle fills, with a cache for each. A single process-wide face is opened by the first
 * query that needs it, and changing the font file empties its caches so that the next query opens
 * the new one. Without a usable face, advances fall back to kGlyphAdvance and the glyph, outline
 * and fill queries return null. Fills are built from outlines and kept under a lock of their own,
 * apart from the one that guards the face.
 */
#include "render/outline_font.h"

#include "geom/tessellate.h"
#include "geom/text.h"
#include "system/errors.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

#include <mutex>
#include <unordered_map>

namespace zelvar {
namespace render {
namespace font {

namespace {

// Cached glyphs beyond this many are dropped together; a drawing holds its own references.
constexpr size_t kMaxCachedGlyphs = 8192;

// The lock covers the caches and the open state as well as the FreeType handles. close(), ready()
// and open() do not take it, so the query functions must hold it before calling them.
struct Face {
  std::mutex lock;  // FreeType faces are not shared between threads
  std::string requested;
  // Set even when opening fails, so a missing font costs one search and one warning rather than
  // one per glyph; setFontFile resets it.
  bool tried = false;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::unordered_map<char32_t, double> advances;
  std::unordered_map<uint64_t, std::shared_ptr<const CoverageGlyph>> glyphs;
  std::unordered_map<char32_t, std::shared_ptr<const GlyphOutline>> outlines;

  ~Face() { close(); }
  void close() {
    // The face goes before its library: FT_Done_FreeType destroys the faces it still owns, and a
    // later FT_Done_Face would touch freed memory.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
    face = nullptr;
    library = nullptr;
    advances.clear();
    glyphs.clear();
    outlines.clear();
  }
  bool ready() {
    if (!tried) open();
    return face != nullptr;
  }
  void open();
};

Face& theFace() {
  static Face f;
  return f;
}

// The file of fontconfig's best match for sans-serif, or "" when there is none.
std::string sansSerifFile() {
  std::string file;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return file;
  if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"))) {
    // Both substitutions must come before FcFontMatch, which expects a pattern already completed
    // by the configuration's rules and the defaults.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
      FcChar8* path = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
        file = reinterpret_cast<const char*>(path);
      // The path belongs to the matched pattern, so it has been copied into the string before this
      // frees it.
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  return file;
}

void Face::open() {
  tried = true;
  // Leaves the face null without a warning, since "off" is a choice and not a failure.
  if (requested == "off") return;
  const std::string file = requested.empty() ? sansSerifFile() : requested;
  std::string why;
  if (file.empty()) {
    why = "fontconfig found no sans-serif font";
  } else if (FT_Init_FreeType(&library) != 0) {
    why = "FreeType could not start";
  } else if (FT_New_Face(library, file.c_str(), 0, &face) != 0 || !FT_IS_SCALABLE(face)) {
    why = "cannot load the font file " + file;
  }
  if (why.empty()) return;
  // A failure can leave the library started, or a face loaded that is not scalable. Closing drops
  // both, so ready() reports false, while tried stays set.
  close();
  reportError(category::kDrivers, specific::kNotFound, kWarning, why + "; text is drawn with the stroke font",
              "text");
}

// Curves are cut into chords that stray at most this far from them, in ems: a tenth of a point on
// 72-point text.
constexpr double kFlatness = 0.0015;

// Collects FreeType's outline, in font units, as flattened contours in ems.
struct Flattener {
  // Ems per font unit. The current point below stays in font units, as the control points do, and
  // is scaled only when stored.
  double scale;
  GlyphOutline* out;
  double x = 0, y = 0;

  void to(double nx, double ny) {
    x = nx, y = ny;
    out->contours.back().push_back({static_cast<float>(x * scale), static_cast<float>(y * scale)});
  }
  // Chords enough that a quadratic whose control polygon bends by `bend` font units strays at most
  // kFlatness from them.
  int pieces(double bend) const {
    // One chord strays from a quadratic by a quarter of its bend, and n equal steps divide that by
    // n squared. With 1000 units per em and a bend of 200, sqrt(0.2 / 0.006) is about 5.8, giving
    // 6 chords. The cap of 64 wins over the tolerance for extreme curves.
    const double n = std::ceil(std::sqrt(std::max(0.0, bend * scale) / (4 * kFlatness)));
    return static_cast<int>(std::min(64.0, std::max(1.0, n)));
  }
  static int moveTo(const FT_Vector* p, void* self) {
    auto& f = *static_cast<Flattener*>(self);
    // FreeType starts each contour with this call, so to() has a contour to append to.
    f.out->contours.emplace_back();
    f.to(p->x, p->y);
    return 0;
  }
  static int lineTo(const FT_Vector* p, void* self) {
    static_cast<Flattener*>(self)->to(p->x, p->y);
    return 0;
  }
  static int conicTo(const FT_Vector* c, const FT_Vector* p, void* self) {
    auto& f = *static_cast<Flattener*>(self);
    // The start is copied because to() overwrites the current point at each step, while the
    // formula needs the original one throughout.
    const double x0 = f.x, y0 = f.y;
    const int n = f.pieces(std::hypot(x0 - 2.0 * c->x + p->x, y0 - 2.0 * c->y + p->y));
    for (int k = 1; k <= n; ++k) {
      const double t = static_cast<double>(k) / n, u = 1 - t;
      f.to(u * u * x0 + 2 * u * t * c->x + t * t * p->x, u * u * y0 + 2 * u * t * c->y + t * t * p->y);
    }
    return 0;
  }
  static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* p, void* self) {
    auto& f = *static_cast<Flattener*>(self);
    const double x0 = f.x, y0 = f.y;
    const double bend = std::max(std::hypot(x0 - 2.0 * c1->x + c2->x, y0 - 2.0 * c1->y + c2->y),
                                 std::hypot(c1->x - 2.0 * c2->x + p->x, c1->y - 2.0 * c2->y + p->y));
    // A cubic's second derivative reaches 6 times its larger control bend, against 2 times for a
    // quadratic, hence the factor 3.
    const int n = f.pieces(3 * bend);
    for (int k = 1; k <= n; ++k) {
      const double t = static_cast<double>(k) / n, u = 1 - t;
      const double a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t, d = t * t * t;
      f.to(a * x0 + b * c1->x + cc * c2->x + d * p->x, a * y0 + b * c1->y + cc * c2->y + d * p->y);
    }
    return 0;
  }
};

}  // namespace

// Opens nothing itself: the next query does, even if the name is unchanged, which also retries a
// font that failed. Glyphs already handed out stay valid through their shared pointers.
void setFontFile(const std::string& file) {
  Face& f = theFace();
  std::lock_guard<std::mutex> hold(f.lock);
  f.close();
  f.requested = file;
  f.tried = false;
}

bool available() {
  Face& f = theFace();
  std::lock_guard<std::mutex> hold(f.lock);
  return f.ready();
}

double advanceEm(char32_t c) {
  Face& f = theFace();
  std::lock_guard<std::mutex> hold(f.lock);
  if (!f.ready()) return kGlyphAdvance;
  auto it = f.advances.find(c);
  if (it != f.advances.end()) return it->second;
  // Also cached when the character fails to load, so the load is not repeated. Otherwise the
  // unscaled advance is divided by the em size: 512 units of 2048 give 0.25.
  double em = kGlyphAdvance;
  if (FT_Load_Char(f.face, c, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0 && f.face->units_per_EM > 0)
    em = static_cast<double>(f.face->glyph->advance.x) / f.face->units_per_EM;
  if (f.advances.size() >= kMaxCachedGlyphs) f.advances.clear();
  f.advances.emplace(c, em);
  return em;
}

// Null means a size out of range or no font. A character that cannot be rendered gives an empty
// glyph instead, and that is cached too.
std::shared_ptr<const CoverageGlyph> glyph(char32_t c, int pixelSize) {
  if (pixelSize < 1 || pixelSize > kMaxRasterSize) return nullptr;
  Face& f = theFace();
  std::lock_guard<std::mutex> hold(f.lock);
  if (!f.ready()) return nullptr;
  // Size in the high half, character in the low: 'A' (65) at 16 pixels is 0x1000000041.
  const uint64_t key = (static_cast<uint64_t>(pixelSize) << 32) | c;
  auto it = f.glyphs.find(key);
  if (it != f.glyphs.end()) return it->second;
  auto g = std::make_shared<CoverageGlyph>();
  // The pixel size is state of the shared face, left by whichever call came last, so it is set
  // before each render.
  if (FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(pixelSize)) == 0 &&
      FT_Load_Char(f.face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
    const FT_GlyphSlot s = f.face->glyph;
    const FT_Bitmap& b = s->bitmap;
    if (b.pixel_mode == FT_PIXEL_MODE_GRAY && b.num_grays == 256) {
      g->width = static_cast<int>(b.width);
      g->rows = static_cast<int>(b.rows);
      g->left = s->bitmap_left;
      g->top = s->bitmap_top;
      // Rows are packed here but lie b.pitch bytes apart in FreeType's buffer: with width 5 and
      // pitch 8, pixel (3, 2) moves from byte 19 to 13. The copy is needed because the next load
      // reuses the slot.
      g->coverage.resize(static_cast<size_t>(g->width) * g->rows);
      for (int y = 0; y < g->rows; ++y)
        for (int x = 0; x < g->width; ++x) g->coverage[static_cast<size_t>(y) * g->width + x] = b.buffer[y * b.pitch + x];
    }
  }
  if (f.glyphs.size() >= kMaxCachedGlyphs) f.glyphs.clear();
  f.glyphs.emplace(key, g);
  return g;
}

std::shared_ptr<const GlyphOutline> outline(char32_t c) {
  Face& f = theFace();
  std::lock_guard<std::mutex> hold(f.lock);
  if (!f.ready()) return nullptr;
  auto it = f.outlines.find(c);
  if (it != f.outlines.end()) return it->second;
  auto g = std::make_shared<GlyphOutline>();
  if (f.face->units_per_EM > 0 && FT_Load_Char(f.face, c, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0 &&
      f.face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    Flattener flat{1.0 / f.face->units_per_EM, g.get()};
    FT_Outline_Funcs funcs{};
    funcs.move_to = &Flattener::moveTo;
    funcs.line_to = &Flattener::lineTo;
    funcs.conic_to = &Flattener::conicTo;
    funcs.cubic_to = &Flattener::cubicTo;
    // A font whose outline cannot be walked draws nothing rather than half a glyph.
    if (FT_Outline_Decompose(&f.face->glyph->outline, &funcs, &flat) != 0) g->contours.clear();
    // Fewer than three points enclose no area, so a fill has no use for them.
    g->contours.erase(std::remove_if(g->contours.begin(), g->contours.end(),
                                     [](const std::vector<std::array<float, 2>>& k) { return k.size() < 3; }),
                      g->contours.end());
  }
  if (f.outlines.size() >= kMaxCachedGlyphs) f.outlines.clear();
  f.outlines.emplace(c, g);
  return g;
}

namespace {

// Shoelace sum, positive for counter-clockwise contours with y up; the unit square taken that way
// gives 1.
double signedArea(const std::vector<std::array<float, 2>>& c) {
  double a = 0;
  for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) a += double(c[j][0]) * c[i][1] - double(c[i][0]) * c[j][1];
  return a / 2;
}

// Even-odd test along a ray towards greater x. The strict comparison on both ends counts a vertex
// level with the point consistently, and skips horizontal edges, which would divide by zero.
bool inside(const std::vector<std::array<float, 2>>& c, const std::array<float, 2>& p) {
  bool in = false;
  for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++)
    if ((c[i][1] > p[1]) != (c[j][1] > p[1]) &&
        p[0] < (c[j][0] - c[i][0]) * (p[1] - c[i][1]) / (c[j][1] - c[i][1]) + c[i][0])
      in = !in;
  return in;
}

// Outer contours turn the way the largest one does (fonts keep one sense for outlines, the other for
// holes); each hole goes to the smallest outer contour around it.
std::shared_ptr<GlyphFill> triangulateOutline(const GlyphOutline& o) {
  auto g = std::make_shared<GlyphFill>();
  std::vector<std::vector<int>> contours;
  std::vector<double> areas;
  for (const auto& c : o.contours) {
    std::vector<int> loop;
    for (const auto& p : c) {
      const size_t n = g->points.size() / 3;
      // Repeated points (a contour closed on its start) would give the clipping zero-area ears.
      if (!loop.empty() && g->points[n * 3 - 3] == p[0] && g->points[n * 3 - 2] == p[1]) continue;
      g->points.insert(g->points.end(), {p[0], p[1], 0.0f});
      loop.push_back(static_cast<int>(n));
    }
    while (loop.size() > 1 && g->points[size_t(loop.back()) * 3] == g->points[size_t(loop[0]) * 3] &&
           g->points[size_t(loop.back()) * 3 + 1] == g->points[size_t(loop[0]) * 3 + 1])
      loop.pop_back();
    // Degenerate loops are kept too, so that contours, areas and o.contours share one index.
    contours.push_back(std::move(loop));
    areas.push_back(signedArea(c));
  }
  size_t largest = 0;
  for (size_t k = 0; k < areas.size(); ++k)
    if (std::fabs(areas[k]) > std::fabs(areas[largest])) largest = k;
  if (areas.empty() || areas[largest] == 0) return g;
  const bool outerPositive = areas[largest] > 0;
  std::vector<std::vector<std::vector<int>>> polygons;  // outer loop, then its holes
  std::vector<size_t> polygonOf(contours.size(), SIZE_MAX);
  for (size_t k = 0; k < contours.size(); ++k) {
    if (contours[k].size() < 3 || areas[k] == 0 || (areas[k] > 0) != outerPositive) continue;
    polygonOf[k] = polygons.size();
    polygons.push_back({contours[k]});
  }
  // A second pass, because a hole may come before its outer contour in the font and needs the
  // polygons to exist.
  for (size_t k = 0; k < contours.size(); ++k) {
    if (contours[k].size() < 3 || areas[k] == 0 || (areas[k] > 0) == outerPositive) continue;
    // With outer contours of area 0.5 and 0.1 both around a hole of 0.05, the 0.1 one gets it.
    // Only the hole's first point is tested, and a hole that no outer contour surrounds is
    // dropped.
    size_t best = SIZE_MAX;
    for (size_t q = 0; q < contours.size(); ++q)
      if (polygonOf[q] != SIZE_MAX && std::fabs(areas[q]) > std::fabs(areas[k]) &&
          (best == SIZE_MAX || std::fabs(areas[q]) < std::fabs(areas[best])) &&
          inside(o.contours[q], o.contours[k][0]))
        best = q;
    if (best != SIZE_MAX) polygons[polygonOf[best]].push_back(contours[k]);
  }
  for (const auto& loops : polygons) triangulatePolygon(g->points.data(), loops, g->triangles);
  return g;
}

}  // namespace

std::shared_ptr<const GlyphFill> fill(char32_t c) {
  // Each fill is kept with the outline it was made from: a face changed since (setFontFile) gives
  // outlines of its own, and the fill follows them.
  struct Entry {
    // Holding the outline keeps its address from being reused, so comparing pointers reliably
    // tells whether the fill is current.
    std::shared_ptr<const GlyphOutline> from;
    std::shared_ptr<const GlyphFill> fill;
  };
  static std::mutex lock;
  static std::unordered_map<char32_t, Entry> fills;
  // Takes and releases the face's lock before the fill lock is taken, so the two are never held
  // together.
  std::shared_ptr<const GlyphOutline> o = outline(c);
  if (!o) return nullptr;
  {
    std::lock_guard<std::mutex> hold(lock);
    auto it = fills.find(c);
    if (it != fills.end() && it->second.from == o) return it->second.fill;
  }
  // Done unlocked so other characters need not wait. Two threads may build the same fill; the
  // later one simply replaces the entry.
  std::shared_ptr<const GlyphFill> g = triangulateOutline(*o);
  std::lock_guard<std::mutex> hold(lock);
  if (fills.size() >= kMaxCachedGlyphs) fills.clear();
  // Assignment rather than emplace, which would leave a stale entry for this character in place.
  fills[c] = {std::move(o), g};
  return g;
}

}  // namespace font
}  // namespace render
}  // namespace zelvar
