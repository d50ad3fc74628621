#ifndef ZELVAR_RENDER_RASTER_H
#define ZELVAR_RENDER_RASTER_H
// The software rasterizer: a frame of RGBA8 colour and float depth, and the primitives every driver
// draws with. Rows run top to bottom; x to the right. Depth is device z: 0 in front, kZMax behind
// everything drawn; a cleared depth buffer lies behind kZMax.
//
//   Frame         pixels and depth
//   Target        one band of rows of a frame with the current clip rectangle
//   primitives    triangles (flat, Gouraud, textured), lines, markers, stroke text, images,
//                 window fills and gradients
//   DrawList      commands recorded once and replayed per band, so a frame can be split over threads
//                 and still come out byte for byte the same
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelvar {
namespace render {

constexpr float kZMax = 16777215.0f;
constexpr float kDepthCleared = 3.0e38f;
// Screen coordinates beyond this many pixels outside the frame are clipped before rasterizing, so the
// fixed-point edge functions cannot overflow.
constexpr float kGuardBand = 8192.0f;

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
};

struct IRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 exclusive
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  IRect intersect(const IRect& o) const;
};

struct SVert;
struct TriState;
struct LineState;
struct Texture;

// Takes the primitives of a frame as vectors (hardcopy drivers). Triangles are still rasterized, so
// the frame's depth can hide lines afterwards; lines, fills and images go only to the sink.
class VectorSink {
 public:
  virtual ~VectorSink() = default;
  virtual void triangle(const IRect& clip, const SVert& a, const SVert& b, const SVert& c,
                        const TriState& s) = 0;
  // phase: the pattern position at a (pixels along the polyline).
  virtual void line(const IRect& clip, const SVert& a, const SVert& b, const LineState& s, float phase) = 0;
  virtual void fill(const IRect& r, const Rgba& c) = 0;
  virtual void gradient(const IRect& r, const IRect& span, const Rgba& top, const Rgba& bottom) = 0;
  virtual void texture(const IRect& r, const IRect& span, const Texture& tex) = 0;
  virtual void image(const IRect& clip, float x, float y, float z, int w, int h, const uint8_t* rgba,
                     float scale) = 0;
  // Whether text comes as filled glyph outlines (glyph) rather than stroke-font lines.
  virtual bool takesGlyphOutlines() const { return false; }
  // One glyph: closed contours in pixels, filled together by the nonzero rule. `at` is the glyph's
  // middle with its depth and colour; s as for the lines of text.
  virtual void glyph(const IRect& /*clip*/,
                     const std::vector<std::vector<std::array<float, 2>>>& /*contours*/, const SVert& /*at*/,
                     const LineState& /*s*/) {}
  // Whether something recorded is cut by the faces' depth. A recorded frame whose depth was left
  // for later (Frame::resetDepthOnly) has its faces rasterized only when it is.
  virtual bool needsDepth() const { return true; }
};

// Large byte buffers (a frame's pixels, a page-sized texture or raster) are kept for reuse when
// their owner ends, a few at most: the next print's buffers then cost a fill, not fresh pages.
// takeSpareBytes gives v room for n bytes from one kept, if it has none; its size and contents are
// then unspecified (a kept buffer comes with the bytes it had). keepSpareBytes takes v's buffer, leaving v empty.
void takeSpareBytes(std::vector<uint8_t>& v, size_t n);
void keepSpareBytes(std::vector<uint8_t>& v);
// What is kept now, bytes. Kept buffers go back to the system once none has been kept or taken for
// the idle time (5 s unless set).
size_t keptSpareBytes();
void setSpareIdleSeconds(double seconds);

struct Frame {
  Frame() = default;
  Frame(const Frame&) = default;
  Frame(Frame&&) = default;
  Frame& operator=(const Frame&) = default;
  Frame& operator=(Frame&&) = default;
  // Large buffers are kept for the next frame of about that size (see raster.cpp).
  ~Frame();

  int width = 0, height = 0;
  VectorSink* sink = nullptr;  // set: primitives are recorded as vectors, by the first band
  std::vector<uint8_t> color;  // 4 bytes a pixel, alpha 255 where something opaque was written; empty: none kept
  std::vector<float> depth;

  void resize(int w, int h);
  void clear(const Rgba& c);
  // resize and clear in one pass over each buffer: a page-sized frame is written once, not three times.
  void reset(int w, int h, const Rgba& c);
  // Sized with depth only: pixels are not kept (a page recorded as vectors needs only the faces' depth).
  // later: the depth stays empty until a frame with a sink is drawn and the sink needs it; a page
  // of faces alone then never fills nor rasterizes one.
  void resetDepthOnly(int w, int h, bool later = false);
  const uint8_t* pixel(int x, int y) const { return &color[(static_cast<size_t>(y) * width + x) * 4]; }
  IRect bounds() const { return {0, 0, width, height}; }
};

// A vertex after projection: pixels (y down), device depth, q = 1/w for perspective-correct texture
// parameters, colour in 0..1.
struct SVert {
  float x = 0, y = 0, z = 0, q = 1;
  float r = 0, g = 0, b = 0, a = 1;
  float u = 0, v = 0;
};

struct Target {
  Frame* frame = nullptr;
  int bandY0 = 0, bandY1 = 0;  // rows this target may touch
  IRect clip;                  // window clip, set by commands
  std::vector<IRect> saved;    // clips of enclosing clipped segments
  bool records = true;         // the band that hands the primitives to the frame's sink, if any
  IRect area() const { return clip.intersect({0, bandY0, frame->width, bandY1}); }
  // What this target draws or records: the recording band of a frame with a sink sees the whole clip.
  IRect reach() const { return records && frame->sink ? clip.intersect({0, 0, frame->width, frame->height}) : area(); }
};

enum class DepthMode : uint8_t { TestWrite, Test, Write, None };

struct Texture {
  Texture() = default;
  Texture(const Texture&) = default;
  Texture(Texture&&) = default;
  Texture& operator=(const Texture&) = default;
  Texture& operator=(Texture&&) = default;
  ~Texture();  // a large rgba is kept for reuse, as a frame's buffers are

  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // When not empty: for each texel row, the row of `rgba` holding it, or -1 for a row never pulled
  // from its source (it samples as transparent black).
  std::vector<int32_t> rowAt;
  bool repeat = true;
  bool filter = true;  // bilinear; false picks the nearest texel
  // Some texel's alpha is below 1: faces under it let what is behind them show.
  bool seeThrough = false;
  Rgba sample(float u, float v) const;

  // sample() in two steps, for a grid of samples sharing columns and rows (a page's window texture):
  // the texels and weight along one axis, once per column or row, then the blend of four texels.
  // blend(tap(u, width), tap(v, height)) is exactly sample(u, v) for finite u and v on a usable texture.
  struct Tap {
    int i0 = 0, i1 = 0;
    float a = 0;
  };
  bool usable() const;
  Tap tap(float t, int size) const;
  Rgba blend(const Tap& x, const Tap& y) const;
  // blend(xs[k], y) for each of n taps, into out: a row of a grid with the row's texels found once.
  void blendRow(const Tap* xs, size_t n, const Tap& y, Rgba* out) const;
  // blendRow's red, green and blue as bytes, 3 a sample: lrint(255 × the channel kept in 0..1).
  void blendRowRgb(const Tap* xs, size_t n, const Tap& y, uint8_t* rgb) const;
  // Texel row i as stored, null for a row never pulled from its source.
  const uint8_t* texelRow(int i) const;
};

struct TriState {
  DepthMode depth = DepthMode::TestWrite;
  bool writeColor = true;   // false: depth only (hidden-line faces)
  bool blend = false;       // alpha of the vertices blends with what is there
  int cull = 0;             // 0 none; 1 drop triangles clockwise on screen; -1 drop counter-clockwise
  bool flat = false;        // the first vertex colours the whole triangle
  float depthBias = 0;      // added to device z (displacement; negative moves to the front)
  float slopeBias = 0;      // times the largest depth step per pixel, added to device z
  std::shared_ptr<const Texture> texture;  // modulates the vertex colour by (u, v)
};

struct LineState {
  float weight = 1;         // pixels
  DepthMode depth = DepthMode::TestWrite;
  bool blend = false;
  float depthBias = 0;
  std::vector<uint8_t> pattern;  // on/off per pixel along the line, repeated; empty = solid
};

void drawTriangle(Target& t, const SVert& a, const SVert& b, const SVert& c, const TriState& s);
// idx == nullptr: v holds three vertices a triangle. chunkRows, when given, holds per chunk of
// kChunkTriangles triangles the smallest and largest row they touch, so a band skips whole chunks.
// faceRgb, when given, holds an rgb per triangle that stands for the colour of all three vertices.
constexpr size_t kChunkTriangles = 64;
void drawTriangles(Target& t, const SVert* v, const uint32_t* idx, size_t triangles, const TriState& s,
                   const int32_t* chunkRows = nullptr, const float* faceRgb = nullptr);
std::vector<int32_t> triangleChunkRows(const SVert* v, const uint32_t* idx, size_t triangles);

// Compact projected points for triangles drawn through indices, where a large model's points would
// otherwise take a whole SVert each: the place alone (the colour then comes from faceRgb or is the
// same for every point), or the place and a colour. Each corner is drawn as `base` with the fields
// given here (and faceRgb's colour), so the pixels are those of the same vertices given whole.
struct PlaceVert {
  float x = 0, y = 0, z = 0, q = 1;
};
struct PlaceColorVert {
  float x = 0, y = 0, z = 0, q = 1;
  float r = 0, g = 0, b = 0;
};
void drawTriangles(Target& t, const PlaceVert* v, const uint32_t* idx, size_t triangles, const TriState& s,
                   const SVert& base, const int32_t* chunkRows = nullptr, const float* faceRgb = nullptr);
void drawTriangles(Target& t, const PlaceColorVert* v, const uint32_t* idx, size_t triangles, const TriState& s,
                   const SVert& base, const int32_t* chunkRows = nullptr, const float* faceRgb = nullptr);
std::vector<int32_t> triangleChunkRows(const PlaceVert* v, const uint32_t* idx, size_t triangles);
std::vector<int32_t> triangleChunkRows(const PlaceColorVert* v, const uint32_t* idx, size_t triangles);
// Per chunk of items (each of corners vertices, through idx or in turn when idx is null): the lowest
// and highest row they touch, rowOf(i) giving the row of vertex i.
template <class RowOf>
std::vector<int32_t> chunkRowsBy(const RowOf& rowOf, const uint32_t* idx, size_t items, size_t corners, size_t chunk) {
  const size_t chunks = (items + chunk - 1) / chunk;
  std::vector<int32_t> rows(chunks * 2);
  for (size_t c = 0; c < chunks; ++c) {
    float lo = 3e38f, hi = -3e38f;
    const size_t end = std::min(items, (c + 1) * chunk) * corners;
    for (size_t k = c * chunk * corners; k < end; ++k) {
      const float y = rowOf(idx ? idx[k] : k);
      lo = std::min(lo, y);
      hi = std::max(hi, y);
    }
    // Both ends from both sides: a chunk wholly far above or below the window (or of no finite
    // point) must still give rows an int holds.
    rows[c * 2] = static_cast<int32_t>(std::floor(std::clamp(lo, -2e9f, 2e9f)));
    rows[c * 2 + 1] = static_cast<int32_t>(std::ceil(std::clamp(hi, -2e9f, 2e9f)));
  }
  return rows;
}

// The same over projected vertices of any kind with a y.
template <class V>
std::vector<int32_t> chunkRows(const V* v, const uint32_t* idx, size_t items, size_t corners, size_t chunk) {
  return chunkRowsBy([v](size_t i) { return v[i].y; }, idx, items, corners, chunk);
}

// phase carries a pattern along a polyline.
void drawLine(Target& t, const SVert& a, const SVert& b, const LineState& s, float* phase = nullptr);
void drawPolyline(Target& t, const SVert* v, size_t n, const LineState& s);

enum class MarkerSymbol : uint8_t {
  Dot, Circle, CircleDot, FilledCircle, Square, SquareDot, FilledSquare, Plus, Cross, Star
};
// Parses a marker-symbol text: "(*)", "[*]", ".", "*", "+", "x", "o", "()", "[]", "@", "#"; anything
// else is a circle with a dot.
MarkerSymbol markerSymbolFromText(const std::string& text);
void drawMarker(Target& t, const SVert& c, MarkerSymbol sym, float sizePx, const LineState& s);

// Stroke text: origin on the baseline at the start, unit baseline direction and up direction in pixels
// (y down), em size in pixels. The font has a fixed advance of 6/9 em per character.
struct TextPlacement {
  float x = 0, y = 0, z = 0;
  float dirX = 1, dirY = 0;
  float upX = 0, upY = -1;
  float size = 12;
  float spacing = 1;
};
// advances, when given, holds each character's advance in pixels (the layout's); otherwise each
// advances the stroke font's 6/9 em.
void drawStrokeText(Target& t, const std::u32string& text, const TextPlacement& p, const Rgba& color,
                    const LineState& s, const std::vector<float>* advances = nullptr);

// Outline-font text: per character an antialiased coverage bitmap (rows top down; left and top place
// it from the pen on the baseline, top upwards), drawn at pen pixels along the baseline and scaled by
// `scale` (the em in pixels over the size it was rendered at). Depth as for lines: pixels less than
// half covered test depth but do not write it.
struct CoverageGlyph {
  int width = 0, rows = 0;
  int left = 0, top = 0;
  std::vector<uint8_t> coverage;
};
struct PlacedGlyph {
  std::shared_ptr<const CoverageGlyph> glyph;
  float pen = 0;
};
void drawCoverageText(Target& t, const std::vector<PlacedGlyph>& glyphs, float scale, const TextPlacement& p,
                      const Rgba& color, const LineState& s);

// Window backgrounds: no depth test or write.
void fillRect(Target& t, const IRect& r, const Rgba& c);
// A vertical gradient, `top` on row span.y0 and `bottom` on row span.y1 - 1, painted inside r.
void fillGradient(Target& t, const IRect& r, const IRect& span, const Rgba& top, const Rgba& bottom);
// The texture stretched over span, painted inside r.
void fillTexture(Target& t, const IRect& r, const IRect& span, const Texture& tex);
void frameRect(Target& t, const IRect& r, const Rgba& c);
// Turns the colour pixels inside r grey (luminance), for "force grayscale".
void greyRect(Target& t, const IRect& r);
void clearDepth(Target& t, const IRect& r);

// An image at a pixel anchor (its top-left corner), each image pixel a scale × scale block, depth
// tested at z. rgba rows top to bottom.
void drawImage(Target& t, float x, float y, float z, int w, int h, const uint8_t* rgba, float scale,
               DepthMode depth);

// Pattern texts of lines and edges: "---" solid, "- -" dashed, "..." dotted, "-.-." dash-dot,
// "-.." dash-dot-dot, "-- --" long dash, "center", "phantom"; parentheses are ignored. Unknown: solid.
std::vector<uint8_t> linePatternFromText(const std::string& text);

class DrawList {
 public:
  using Command = std::function<void(Target&)>;
  // `bytes`: what the command keeps alive beyond itself (its projected points, its triangles), so
  // that a recorder can tell how much its lists hold.
  void add(Command c, size_t bytes = 0) {
    commands_.push_back(std::move(c));
    bytes_ += bytes + kCommandBytes;
  }
  void append(const DrawList& o) {
    commands_.insert(commands_.end(), o.commands_.begin(), o.commands_.end());
    bytes_ += o.bytes_;
  }
  void clear() {
    commands_.clear();
    bytes_ = 0;
  }
  size_t size() const { return commands_.size(); }
  // About what the recorded commands hold, bytes.
  size_t heldBytes() const { return bytes_; }
  // Runs the commands over the frame, split into `threads` bands of rows; the result does not depend
  // on the number of threads.
  void execute(Frame& f, int threads) const;

 private:
  static constexpr size_t kCommandBytes = 64;  // the command and what it captures
  std::vector<Command> commands_;
  size_t bytes_ = 0;
};

// Worker threads a frame is split over (at least 1). Default: the machine's cores, at most 8.
int workerThreads();
void setWorkerThreads(int n);

// Runs fn(begin, end) over [0, n) in chunks on the worker threads; chunk boundaries depend only on n,
// so results written per index are the same whatever the thread count.
void parallelForChunks(size_t n, size_t chunk, const std::function<void(size_t, size_t)>& fn);
// One chunk runs here without wrapping fn: a small mesh's steps are called for every use of a part.
template <class F>
void parallelFor(size_t n, size_t chunk, F&& fn) {
  if (n == 0) return;
  if (n <= chunk) {
    fn(size_t(0), n);
    return;
  }
  parallelForChunks(n, chunk, std::function<void(size_t, size_t)>(std::ref(fn)));
}

}  // namespace render
}  // namespace zelvar

#endif
