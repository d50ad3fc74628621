#include "hardcopy/vector_common.h"

#include "options/option_parser.h"
#include "render/drivers.h"
#include "render/renderer.h"
#include "system/errors.h"
#include "zelvar/atomic_file.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>

namespace zelvar {
namespace hardcopy {

using render::Frame;
using render::IRect;
using render::LineState;
using render::Rgba;
using render::SVert;
using render::Texture;
using render::TriState;

void appendNumber(std::string& out, double v, int decimals) {
  if (!std::isfinite(v)) v = 0;
  // Exact and locale-free, as "%.*f" in the "C" locale writes it.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) {
    out += '0';
    return;
  }
  const char* const begin = buf;
  const char* end = r.ptr;
  if (std::find(begin, end, '.') != end) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  if (end - begin == 2 && buf[0] == '-' && buf[1] == '0') {
    out += '0';
    return;
  }
  out.append(begin, end);
}

std::string deflateBytes(const void* data, size_t size, int level) {
  uLongf packed = compressBound(static_cast<uLong>(size));
  // Not zero-filled: of a page-sized bound, deflate writes (and the system maps) only what it packs.
  std::unique_ptr<Bytef[]> out(new (std::nothrow) Bytef[packed]);
  if (!out || compress2(out.get(), &packed, static_cast<const Bytef*>(data), static_cast<uLong>(size), level) != Z_OK)
    return std::string();
  return std::string(reinterpret_cast<const char*>(out.get()), packed);
}

std::string number(double v, int decimals) {
  std::string s;
  appendNumber(s, v, decimals);
  return s;
}

std::unique_ptr<PageWriter> makePageWriter(const std::string& t) {
  if (t == "postscript") return makePostScriptWriter();
  if (t == "pdf") return makePdfWriter();
  if (t == "hpgl2") return makeHpgl2Writer();
  if (t == "cgm3" || t == "cgm") return makeCgmWriter();
  return nullptr;
}

namespace {

// One triangle as drawn: the bulk of a page, so kept compact and apart from the other primitives.
struct FacePrim {
  float depth = 0;  // for the painter's sort
  Rgba color;
  PagePoint pts[3];
};

// What the renderer drew, in drawing order; faces are put in painter's order between backgrounds.
struct Prim {
  enum Kind : uint8_t { Background, Face, Image, Line, Glyph } kind;
  float depth = 0;  // faces and images: for the painter's sort
  std::vector<PagePoint> pts;
  Rgba color;
  IRect clip;
  // Lines; a glyph's middle in a
  SVert a, b;
  std::vector<std::vector<PagePoint>> contours;  // glyphs
  LineState line;
  float phase = 0;
  // Images and textured backgrounds
  PageRect place, cut;
  int iw = 0, ih = 0;
  std::vector<uint8_t> rgb;
};

class Recorder : public render::VectorSink {
 public:
  Recorder(double sx, double sy, double pageH, bool glyphs)
      : sx_(sx), sy_(sy), pageH_(pageH), glyphs_(glyphs) {}
  ~Recorder() {
    for (Prim& p : prims_) render::keepSpareBytes(p.rgb);
  }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  PagePoint page(double x, double y) const { return {x * sx_, pageH_ - y * sy_}; }
  PageRect pageRect(const IRect& r) const {
    return {r.x0 * sx_, pageH_ - r.y1 * sy_, (r.x1 - r.x0) * sx_, (r.y1 - r.y0) * sy_};
  }

  void triangle(const IRect& /*clip: faces are cut by the page*/, const SVert& a, const SVert& b, const SVert& c, const TriState& s) override {
    if (!s.writeColor) return;  // depth only: hidden-line faces
    const double area = (static_cast<double>(b.x) - a.x) * (c.y - a.y) - (static_cast<double>(b.y) - a.y) * (c.x - a.x);
    if (area == 0 || !std::isfinite(area)) return;
    if ((s.cull > 0 && area > 0) || (s.cull < 0 && area < 0)) return;
    FacePrim p;
    p.depth = (a.z + b.z + c.z) / 3 + s.depthBias;
    p.pts[0] = page(a.x, a.y);
    p.pts[1] = page(b.x, b.y);
    p.pts[2] = page(c.x, c.y);
    if (s.flat) {
      p.color = {a.r, a.g, a.b, a.a};
    } else {
      // Each corner clamped first, as the rasterizer sees it.
      p.color = {(unit(a.r) + unit(b.r) + unit(c.r)) / 3, (unit(a.g) + unit(b.g) + unit(c.g)) / 3,
                 (unit(a.b) + unit(b.b) + unit(c.b)) / 3, (a.a + b.a + c.a) / 3};
    }
    if (s.texture) {
      const Rgba t = s.texture->sample((a.u + b.u + c.u) / 3, (a.v + b.v + c.v) / 3);
      p.color.r *= t.r, p.color.g *= t.g, p.color.b *= t.b, p.color.a *= t.a;
    }
    p.color = {unit(p.color.r), unit(p.color.g), unit(p.color.b), s.blend ? unit(p.color.a) : 1.0f};
    order_.push_back({Prim::Face, static_cast<uint32_t>(faces_.size())});
    faces_.push(p);
  }

  void line(const IRect& clip, const SVert& a, const SVert& b, const LineState& s, float phase) override {
    Prim p;
    p.kind = Prim::Line;
    p.clip = clip;
    p.a = a;
    p.b = b;
    p.line = s;
    p.phase = phase;
    p.color = {unit(a.r), unit(a.g), unit(a.b), unit(a.a)};
    cutByDepth_ = cutByDepth_ || tested(s);
    add(std::move(p));
  }

  bool needsDepth() const override { return cutByDepth_; }

  bool takesGlyphOutlines() const override { return glyphs_; }

  void glyph(const IRect& clip, const std::vector<std::vector<std::array<float, 2>>>& contours,
             const SVert& at, const LineState& s) override {
    Prim p;
    p.kind = Prim::Glyph;
    p.clip = clip;
    p.a = at;
    p.line = s;
    p.color = {unit(at.r), unit(at.g), unit(at.b), unit(at.a)};
    for (const auto& c : contours) {
      std::vector<PagePoint> k;
      k.reserve(c.size());
      for (const auto& q : c)
        if (std::isfinite(q[0]) && std::isfinite(q[1])) k.push_back(page(q[0], q[1]));
      if (k.size() >= 3) p.contours.push_back(std::move(k));
    }
    if (p.contours.empty()) return;
    cutByDepth_ = cutByDepth_ || tested(p.line);
    add(std::move(p));
  }

  void fill(const IRect& r, const Rgba& c) override {
    if (r.empty()) return;
    Prim p;
    p.kind = Prim::Background;
    p.pts = rectPolygon(r);
    p.color = c;
    add(std::move(p));
  }

  void gradient(const IRect& r, const IRect& span, const Rgba& top, const Rgba& bottom) override {
    if (r.empty()) return;
    // Strips of a few rows each: the formats have no portable smooth shading.
    const int rowsAll = span.y1 - span.y0 - 1;
    const int strips = std::max(1, std::min(256, r.y1 - r.y0));
    for (int k = 0; k < strips; ++k) {
      const int y0 = r.y0 + (r.y1 - r.y0) * k / strips, y1 = r.y0 + (r.y1 - r.y0) * (k + 1) / strips;
      if (y1 <= y0) continue;
      const float mid = (y0 + y1 - 1) * 0.5f;
      const float u = rowsAll > 0 ? std::min(1.0f, std::max(0.0f, (mid - span.y0) / rowsAll)) : 0.0f;
      fill({r.x0, y0, r.x1, y1}, {top.r + (bottom.r - top.r) * u, top.g + (bottom.g - top.g) * u,
                                  top.b + (bottom.b - top.b) * u, 1});
    }
  }

  void texture(const IRect& r, const IRect& span, const Texture& tex) override {
    if (r.empty() || span.empty() || tex.width <= 0 || tex.height <= 0) return;
    // Sampled once per texel or per pixel, whichever is coarser, so a page-sized raster pass keeps
    // its resolution and a small texture is not blown up.
    const int w = std::max(1, std::min(r.x1 - r.x0, tex.width * (r.x1 - r.x0) / std::max(1, span.x1 - span.x0) + 1));
    const int h = std::max(1, std::min(r.y1 - r.y0, tex.height * (r.y1 - r.y0) / std::max(1, span.y1 - span.y0) + 1));
    Prim p;
    p.kind = Prim::Background;
    p.iw = w;
    p.ih = h;
    render::takeSpareBytes(p.rgb, static_cast<size_t>(w) * h * 3);
    p.rgb.resize(static_cast<size_t>(w) * h * 3);
    if (tex.usable()) {
      // Each column's and row's texels and weights once: a page-sized raster pass is millions of samples.
      const float sw = static_cast<float>(span.x1 - span.x0), sh = static_cast<float>(span.y1 - span.y0);
      std::vector<Texture::Tap> columns(static_cast<size_t>(w));
      for (int x = 0; x < w; ++x) {
        const float px = r.x0 + (x + 0.5f) * (r.x1 - r.x0) / w;
        columns[static_cast<size_t>(x)] = tex.tap((px - span.x0) / sw, tex.width);
      }
      // Rows apart on the drawing threads: each row's bytes depend on that row alone.
      uint8_t* const image = p.rgb.data();
      render::parallelFor(static_cast<size_t>(h), 16, [&](size_t y0, size_t y1) {
        for (size_t y = y0; y < y1; ++y) {
          const float py = r.y0 + (static_cast<int>(y) + 0.5f) * (r.y1 - r.y0) / h;
          const Texture::Tap row = tex.tap((py - span.y0) / sh, tex.height);
          tex.blendRowRgb(columns.data(), columns.size(), row, image + y * static_cast<size_t>(w) * 3);
        }
      });
    } else {
      // What sample() gives an unusable texture, everywhere.
      const Rgba c = tex.sample(0, 0);
      for (size_t i = 0; i < p.rgb.size(); i += 3) p.rgb[i] = toByte(c.r), p.rgb[i + 1] = toByte(c.g), p.rgb[i + 2] = toByte(c.b);
    }
    p.place = pageRect(r);
    p.cut = p.place;
    add(std::move(p));
  }

  void image(const IRect& clip, float x, float y, float z, int w, int h, const uint8_t* rgba, float scale) override {
    Prim p;
    p.kind = Prim::Image;
    p.depth = z;
    p.iw = w;
    p.ih = h;
    p.rgb.resize(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) {
      // Blended over white: the formats draw opaque images.
      const float a = rgba[i * 4 + 3] / 255.0f;
      for (int k = 0; k < 3; ++k)
        p.rgb[i * 3 + k] = static_cast<uint8_t>(std::lrint(rgba[i * 4 + k] * a + 255.0f * (1 - a)));
    }
    const IRect box{static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)),
                    static_cast<int>(std::ceil(x + w * scale)), static_cast<int>(std::ceil(y + h * scale))};
    p.place = {x * sx_, pageH_ - (y + h * scale) * sy_, w * scale * sx_, h * scale * sy_};
    p.cut = pageRect(box.intersect(clip));
    add(std::move(p));
  }

  // Emits everything to the writer; lines are cut against the frame's depth.
  void emit(const Frame& frame, PageWriter& out) {
    out.reserve(faces_.size(), prims_.size());
    size_t k = 0;
    std::vector<Entry> solids, lines;
    std::vector<PagePoint> polygon(3);
    auto depthOf = [this](const Entry& e) { return e.kind == Prim::Face ? faces_[e.index].depth : prims_[e.index].depth; };
    while (k < order_.size()) {
      // A run: backgrounds, then faces and images in painter's order, then lines.
      while (k < order_.size() && order_[k].kind == Prim::Background) emitBackground(prims_[order_[k++].index], out);
      solids.clear();
      lines.clear();
      while (k < order_.size() && order_[k].kind != Prim::Background) {
        (order_[k].kind == Prim::Line || order_[k].kind == Prim::Glyph ? lines : solids).push_back(order_[k]);
        ++k;
      }
      std::stable_sort(solids.begin(), solids.end(),
                       [&](const Entry& a, const Entry& b) { return depthOf(a) > depthOf(b); });
      for (const Entry& e : solids) {
        if (e.kind == Prim::Face) {
          const FacePrim& f = faces_[e.index];
          polygon.assign(f.pts, f.pts + 3);
          out.fill(polygon, f.color);
        } else {
          const Prim& p = prims_[e.index];
          out.image(p.place, p.cut, p.iw, p.ih, p.rgb);
        }
      }
      for (const Entry& e : lines) {
        if (e.kind == Prim::Glyph)
          emitGlyph(prims_[e.index], frame, out);
        else
          emitLine(prims_[e.index], frame, out);
      }
    }
  }

 private:
  static bool tested(const LineState& s) {
    return s.depth == render::DepthMode::Test || s.depth == render::DepthMode::TestWrite;
  }
  // Lit colours may leave 0..1; the formats want them inside.
  static float unit(float c) { return std::min(1.0f, std::max(0.0f, std::isfinite(c) ? c : 0.0f)); }
  static uint8_t toByte(float c) { return static_cast<uint8_t>(std::lrint(unit(c) * 255.0f)); }


  std::vector<PagePoint> rectPolygon(const IRect& r) const {
    return {page(r.x0, r.y1), page(r.x1, r.y1), page(r.x1, r.y0), page(r.x0, r.y0)};
  }

  void emitBackground(const Prim& p, PageWriter& out) const {
    if (p.iw > 0)
      out.image(p.place, p.cut, p.iw, p.ih, p.rgb);
    else
      out.fill(p.pts, p.color);
  }

  // Is the point (pixels, device z) in front of what the faces left in the depth buffer? A pixel's
  // neighbours count too, so that edges lying on a silhouette stay visible.
  static bool visible(const Frame& f, float x, float y, float z) {
    if (f.depth.empty()) return true;  // no faces were drawn for depth
    const int cx = static_cast<int>(std::lrint(x)), cy = static_cast<int>(std::lrint(y));
    const float slack = 64.0f;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int px = cx + dx, py = cy + dy;
        if (px < 0 || py < 0 || px >= f.width || py >= f.height) return true;
        if (z <= f.depth[static_cast<size_t>(py) * f.width + px] + slack) return true;
      }
    return false;
  }

  void emitLine(const Prim& p, const Frame& f, PageWriter& out) const {
    const LineState& s = p.line;
    const double width = std::max(0.1, s.weight * (sx_ + sy_) * 0.5);
    std::vector<double> dash;
    double dashPhase = 0;
    if (!s.pattern.empty()) {
      // Runs of the per-pixel pattern, scaled like the rasterizer scales them by the weight.
      const double cell = std::max(1.0f, s.weight) * (sx_ + sy_) * 0.5;
      const size_t n = s.pattern.size();
      size_t start = 0;
      while (start < n && s.pattern[start] == s.pattern[0]) ++start;
      if (start < n) {
        // Begin on an "on" run so the dash array starts with a dash.
        size_t i = s.pattern[0] ? 0 : start;
        size_t walked = 0;
        while (walked < n) {
          const uint8_t v = s.pattern[i % n];
          size_t run = 0;
          while (walked < n && s.pattern[i % n] == v) ++run, ++i, ++walked;
          dash.push_back(run * cell);
        }
        if (dash.size() % 2) dash.push_back(0);
        const double offset = s.pattern[0] ? 0 : static_cast<double>(start);
        dashPhase = std::fmod(p.phase / std::max(1.0f, s.weight) + offset, static_cast<double>(n)) * cell;
      }
    }
    const bool cut = tested(s);
    const float dx = p.b.x - p.a.x, dy = p.b.y - p.a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (!std::isfinite(len)) return;
    if (!cut || len == 0) {
      if (!cut || visible(f, p.a.x, p.a.y, p.a.z + s.depthBias)) piece(p, 0, 1, width, dash, dashPhase, out);
      return;
    }
    // Sampled each pixel along the line; visible runs become pieces.
    const int steps = std::max(1, std::min(1 << 16, static_cast<int>(std::ceil(len))));
    int runStart = -1;
    for (int k = 0; k <= steps; ++k) {
      const float u = static_cast<float>(k) / steps;
      const bool vis = visible(f, p.a.x + dx * u, p.a.y + dy * u, p.a.z + (p.b.z - p.a.z) * u + s.depthBias);
      if (vis && runStart < 0) runStart = k;
      if ((!vis || k == steps) && runStart >= 0) {
        const int end = vis ? k : k - 1;
        piece(p, static_cast<float>(runStart) / steps, static_cast<float>(end) / steps, width, dash,
              dashPhase + runStart * len / steps * (dash.empty() ? 0 : 1) * (sx_ + sy_) * 0.5, out);
        runStart = -1;
      }
    }
  }

  // A glyph is drawn whole or not at all, as its middle is in front of the faces or not: half a
  // letter reads worse than none.
  void emitGlyph(const Prim& p, const Frame& f, PageWriter& out) const {
    const LineState& s = p.line;
    if (tested(s) && !visible(f, p.a.x, p.a.y, p.a.z + s.depthBias)) return;
    out.fillGlyph(p.contours, p.color);
  }

  void piece(const Prim& p, float u0, float u1, double width, const std::vector<double>& dash, double phase,
             PageWriter& out) const {
    const float x0 = p.a.x + (p.b.x - p.a.x) * u0, y0 = p.a.y + (p.b.y - p.a.y) * u0;
    const float x1 = p.a.x + (p.b.x - p.a.x) * u1, y1 = p.a.y + (p.b.y - p.a.y) * u1;
    out.stroke({page(x0, y0), page(x1, y1)}, p.color, width, dash, phase);
  }

  void add(Prim&& p) {
    order_.push_back({p.kind, static_cast<uint32_t>(prims_.size())});
    prims_.push_back(std::move(p));
  }

  struct Entry {
    Prim::Kind kind;
    uint32_t index;  // into faces_ for faces, else prims_
  };
  double sx_, sy_, pageH_;
  bool glyphs_;
  bool cutByDepth_ = false;
  // Faces in fixed blocks: a page of many triangles never moves those already recorded.
  class FaceStore {
   public:
    static constexpr size_t kShift = 14, kBlock = size_t(1) << kShift;
    size_t size() const { return size_; }
    void push(const FacePrim& f) {
      if (size_ == blocks_.size() * kBlock) blocks_.emplace_back(new FacePrim[kBlock]);
      blocks_[size_ >> kShift][size_ & (kBlock - 1)] = f;
      ++size_;
    }
    const FacePrim& operator[](size_t i) const { return blocks_[i >> kShift][i & (kBlock - 1)]; }

   private:
    std::vector<std::unique_ptr<FacePrim[]>> blocks_;
    size_t size_ = 0;
  };
  std::vector<Entry> order_;
  FaceStore faces_;
  std::vector<Prim> prims_;
};

// The system's reason when the page cannot be written, empty when it was.
std::string writeFile(const std::string& name, const std::string& bytes) {
  // Exactly the name the driver was given; never through a shell.
  AtomicFile file(name.c_str());
  if (file.write(bytes.data(), bytes.size()) && file.commit()) return std::string();
  return std::strerror(file.error() ? file.error() : EIO);
}

}  // namespace

bool writeHardcopy(Segment& driver, const render::RenderLimits& limits, int& segments, std::string& leftOut) {
  segments = 0;
  leftOut.clear();
  const std::string type = driver.owner ? ToLower(driver.owner->name) : std::string();
  std::unique_ptr<PageWriter> writer = makePageWriter(type);
  if (!writer) return true;
  if (driver.name.empty()) {
    reportError(category::kDrivers, specific::kBadArgument, kError, "a hardcopy driver needs a file name",
                "ZC_Update_One_Display");
    return false;
  }
  const render::Device dev = render::deviceOf(driver);
  if (dev.width <= 0 || dev.height <= 0) return true;
  // The page in points from the physical size; the device may have been capped in pixels.
  double cw = 21, ch = 29.7;
  render::pageSizeCm(driver, cw, ch);
  const double pageW = cw / 2.54 * 72, pageH = ch / 2.54 * 72;

  // The recorder takes the colours; the frame keeps the depth that hides lines.
  Frame frame;
  frame.resetDepthOnly(dev.width, dev.height, true);
  Recorder rec(pageW / dev.width, pageH / dev.height, pageH, writer->fillsGlyphs());
  frame.sink = &rec;
  {
    render::Renderer r(driver, frame, limits);
    try {
      r.run();
    } catch (const std::bad_alloc&) {
      reportOutOfMemory(category::kDrivers, "the hardcopy", "ZC_Update_One_Display");
      return false;
    }
    segments = r.segmentsDrawn();
    leftOut = r.leftOut();
  }
  frame.sink = nullptr;
  writer->begin(pageW, pageH);
  rec.emit(frame, *writer);
  const std::string reason = writeFile(driver.name, writer->finish());
  if (!reason.empty()) {
    reportError(category::kDrivers, specific::kNotFound, kError,
                "cannot write the hardcopy file '" + driver.name + "': " + reason, "ZC_Update_One_Display");
    return false;
  }
  return true;
}

}  // namespace hardcopy
}  // namespace zelvar
