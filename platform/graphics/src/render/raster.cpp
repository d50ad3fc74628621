#include "render/raster.h"

#include <pthread.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelvar {
namespace render {

namespace {

inline uint8_t toByte(float c) {
  // NaN lands on 0 through the first comparison.
  if (!(c > 0)) return 0;
  if (c >= 1) return 255;
  return static_cast<uint8_t>(c * 255.0f + 0.5f);
}

inline void writePixel(Frame& f, size_t i, float r, float g, float b, float a, bool blend) {
  if (f.color.empty()) return;  // a depth-only frame
  uint8_t* p = &f.color[i * 4];
  if (!blend || a >= 1) {
    p[0] = toByte(r);
    p[1] = toByte(g);
    p[2] = toByte(b);
    p[3] = 255;
    return;
  }
  if (!(a > 0)) return;
  const float k = 1.0f - a;
  // The colour is clamped before it is blended, or a colour past full would brighten what lies behind.
  auto unit = [](float c) { return c > 0 ? std::min(c, 1.0f) : 0.0f; };
  p[0] = toByte(unit(r) * a + p[0] * (1.0f / 255.0f) * k);
  p[1] = toByte(unit(g) * a + p[1] * (1.0f / 255.0f) * k);
  p[2] = toByte(unit(b) * a + p[2] * (1.0f / 255.0f) * k);
  p[3] = toByte(a + p[3] * (1.0f / 255.0f) * k);
}

// writePixel of one opaque colour over pixels x0 … x1 - 1 of row y: the bytes once, then copied.
inline void fillOpaque(Frame& f, int y, int x0, int x1, float r, float g, float b) {
  if (f.color.empty() || x1 <= x0) return;
  const uint8_t px[4] = {toByte(r), toByte(g), toByte(b), 255};
  uint8_t* p = &f.color[(static_cast<size_t>(y) * f.width + x0) * 4];
  for (int x = x0; x < x1; ++x, p += 4) std::memcpy(p, px, 4);
}

// Depth test and write for one pixel; false when the pixel is hidden.
inline bool depthPass(Frame& f, size_t i, float z, DepthMode m) {
  switch (m) {
    case DepthMode::TestWrite:
      if (!(z < f.depth[i])) return false;
      f.depth[i] = z;
      return true;
    case DepthMode::Test:
      return z < f.depth[i];
    case DepthMode::Write:
      f.depth[i] = z;
      return true;
    case DepthMode::None:
      return true;
  }
  return true;
}

inline bool inGuard(const SVert& v, const Frame& f) {
  // Written so that NaN fails.
  return v.x >= -kGuardBand && v.x <= f.width + kGuardBand && v.y >= -kGuardBand &&
         v.y <= f.height + kGuardBand && std::isfinite(v.z);
}

// Page-sized frames come and go with each print (an offscreen raster, a page's depth). A few of
// their buffers are kept for the next frame: touching fresh pages costs far more than filling them.
constexpr size_t kSpareMinBytes = size_t(1) << 20;
// Of each kind: a print holds a raster's depth and a page's at once, and a raster's pixels, its copy
// as a texture and the page's image of it.
constexpr size_t kSparesKept[2] = {3, 2};
// They go back to the system once no large frame has been made or ended for this long: prints in a
// row keep the gain, and a process that printed once does not hold a page's buffers for life.
std::atomic<int64_t> g_spareIdleMs{5000};

struct Spares {
  std::mutex lock;
  std::condition_variable idle;
  std::vector<std::vector<uint8_t>> color;
  std::vector<std::vector<float>> depth;
  std::chrono::steady_clock::time_point lastUse;
  bool watched = false;  // a thread waits to let them go
};

// One T for the process, never freed: its users (frames in static objects, waiting threads) may
// outlive any static. A forked child has none of the parent's threads and may find T's locks held by
// one of them, so it starts a T of its own and leaves the parent's alone.
template <class T>
T& processWide() {
  static std::atomic<T*> one{nullptr};
  static const bool made = [] {
    one.store(new T);
    pthread_atfork(nullptr, nullptr, [] { one.store(new T); });
    return true;
  }();
  (void)made;
  return *one.load();
}

// A child starts with none kept.
Spares& spares() { return processWide<Spares>(); }

// Lets the kept buffers go once they have been left alone for the idle time, then ends.
void watchSpares(Spares* s) {
  std::vector<std::vector<uint8_t>> color;
  std::vector<std::vector<float>> depth;
  std::unique_lock<std::mutex> hold(s->lock);
  for (;;) {
    const auto due = s->lastUse + std::chrono::milliseconds(g_spareIdleMs.load());
    if (std::chrono::steady_clock::now() >= due) break;
    s->idle.wait_until(hold, due);
  }
  color.swap(s->color);
  depth.swap(s->depth);
  s->watched = false;
  hold.unlock();  // freed outside the lock
}

// After a buffer was kept or taken, with the lock held.
void touchSpares(Spares& s) {
  s.lastUse = std::chrono::steady_clock::now();
  if (s.watched || (s.color.empty() && s.depth.empty())) return;
  try {
    std::thread(watchSpares, &s).detach();
    s.watched = true;
  } catch (const std::exception&) {
    // No thread to let them go: keep none.
    s.color.clear();
    s.depth.clear();
  }
}

template <class T>
void keepSpare(std::vector<std::vector<T>>& pool, std::vector<T>& v) {
  const size_t kept = kSparesKept[sizeof(T) == 1 ? 0 : 1];
  if (v.capacity() * sizeof(T) < kSpareMinBytes) return;
  std::vector<T> gone;  // freed outside the lock
  {
    std::lock_guard<std::mutex> hold(spares().lock);
    // Kept from destructors, also while a draw that ran out of memory unwinds: no room, not kept.
    try {
      pool.reserve(kept + 1);
    } catch (const std::bad_alloc&) {
      return;
    }
    pool.push_back(std::move(v));
    if (pool.size() > kept) {
      // The smallest goes: the large ones are the costly ones to make again.
      auto smallest = std::min_element(pool.begin(), pool.end(),
                                       [](const std::vector<T>& a, const std::vector<T>& b) { return a.capacity() < b.capacity(); });
      gone.swap(*smallest);
      pool.erase(smallest);
    }
    touchSpares(spares());
  }
  v = std::vector<T>();
}

// Gives v room for n elements, from the smallest kept buffer that holds them if v's own does not.
template <class T>
void takeSpare(std::vector<std::vector<T>>& pool, std::vector<T>& v, size_t n) {
  if (v.capacity() >= n || n * sizeof(T) < kSpareMinBytes) return;
  std::vector<T> old;
  {
    std::lock_guard<std::mutex> hold(spares().lock);
    auto best = pool.end();
    for (auto it = pool.begin(); it != pool.end(); ++it)
      if (it->capacity() >= n && (best == pool.end() || it->capacity() < best->capacity())) best = it;
    if (best == pool.end()) return;
    old.swap(v);
    v.swap(*best);
    pool.erase(best);
    touchSpares(spares());
  }
}

// v as n copies of value. A page-sized buffer is filled on the drawing threads, as one core does not
// reach the memory's pace; a kept buffer's own bytes are not cleared first.
template <class T>
void fillAll(std::vector<T>& v, size_t n, T value) {
  constexpr size_t kChunk = (size_t(1) << 20) / sizeof(T);
  if (n < 4 * kChunk) {
    v.assign(n, value);
    return;
  }
  v.resize(n);
  T* p = v.data();
  parallelFor(n, kChunk, [p, value](size_t b, size_t e) { std::fill(p + b, p + e, value); });
}

}  // namespace

size_t keptSpareBytes() {
  Spares& s = spares();
  std::lock_guard<std::mutex> hold(s.lock);
  size_t bytes = 0;
  for (const auto& v : s.color) bytes += v.capacity();
  for (const auto& v : s.depth) bytes += v.capacity() * sizeof(float);
  return bytes;
}

void setSpareIdleSeconds(double seconds) {
  g_spareIdleMs.store(static_cast<int64_t>(std::max(0.0, std::min(seconds, 86400.0)) * 1000));
  Spares& s = spares();
  std::lock_guard<std::mutex> hold(s.lock);
  s.idle.notify_all();
}

void takeSpareBytes(std::vector<uint8_t>& v, size_t n) { takeSpare(spares().color, v, n); }
void keepSpareBytes(std::vector<uint8_t>& v) { keepSpare(spares().color, v); }

Texture::~Texture() { keepSpare(spares().color, rgba); }

Frame::~Frame() {
  keepSpare(spares().color, color);
  keepSpare(spares().depth, depth);
}

IRect IRect::intersect(const IRect& o) const {
  return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
}

void Frame::resize(int w, int h) {
  width = std::max(0, w);
  height = std::max(0, h);
  const size_t n = static_cast<size_t>(width) * height;
  takeSpare(spares().color, color, n * 4);
  takeSpare(spares().depth, depth, n);
  fillAll(color, n * 4, uint8_t(0));
  fillAll(depth, n, kDepthCleared);
}

void Frame::clear(const Rgba& c) {
  const uint8_t px[4] = {toByte(c.r), toByte(c.g), toByte(c.b), 255};
  for (size_t i = 0; i < color.size(); i += 4) std::copy(px, px + 4, &color[i]);
  std::fill(depth.begin(), depth.end(), kDepthCleared);
}

void Frame::reset(int w, int h, const Rgba& c) {
  // Sized once its buffers are: a frame whose memory ran out is empty, never larger than its pixels.
  width = height = 0;
  const size_t n = static_cast<size_t>(std::max(0, w)) * std::max(0, h);
  takeSpare(spares().color, color, n * 4);
  takeSpare(spares().depth, depth, n);
  const uint8_t px[4] = {toByte(c.r), toByte(c.g), toByte(c.b), 255};
  if (px[0] == 255 && px[1] == 255 && px[2] == 255) {
    // White paper, the usual case: one byte fills it.
    fillAll(color, n * 4, uint8_t(255));
  } else {
    color.resize(n * 4);
    for (size_t i = 0; i < color.size(); i += 4) std::copy(px, px + 4, &color[i]);
  }
  fillAll(depth, n, kDepthCleared);
  width = std::max(0, w);
  height = std::max(0, h);
}

void Frame::resetDepthOnly(int w, int h, bool later) {
  width = height = 0;
  keepSpare(spares().color, color);
  std::vector<uint8_t>().swap(color);
  if (later) {
    keepSpare(spares().depth, depth);
    std::vector<float>().swap(depth);
  } else {
    const size_t n = static_cast<size_t>(std::max(0, w)) * std::max(0, h);
    takeSpare(spares().depth, depth, n);
    fillAll(depth, n, kDepthCleared);
  }
  width = std::max(0, w);
  height = std::max(0, h);
}

bool Texture::usable() const {
  const size_t stored = rowAt.empty() ? static_cast<size_t>(height) : rgba.size() / (static_cast<size_t>(width) * 4);
  return width > 0 && height > 0 && rgba.size() >= stored * width * 4 &&
         (rowAt.empty() || rowAt.size() == static_cast<size_t>(height));
}

Texture::Tap Texture::tap(float t, int size) const {
  auto wrap = [&](int i) { return repeat ? ((i % size) + size) % size : std::min(size - 1, std::max(0, i)); };
  t = repeat ? t - std::floor(t) : std::min(1.0f, std::max(0.0f, t));
  if (!filter) {
    const int i = wrap(static_cast<int>(t * size));
    return {i, i, 0};
  }
  const float f = t * size - 0.5f;
  const int i = static_cast<int>(std::floor(f));
  return {wrap(i), wrap(i + 1), f - i};
}

namespace {

const uint8_t kNoTexel[4] = {0, 0, 0, 0};

// The arithmetic of sample(): a nearest tap has equal texels and weight 0, which gives the texel.
inline Rgba blendTexels(const uint8_t* t00, const uint8_t* t10, const uint8_t* t01, const uint8_t* t11, float xa,
                        float ya) {
  float c[4];
  for (int k = 0; k < 4; ++k) {
    const float top = t00[k] + (t10[k] - t00[k]) * xa;
    const float bot = t01[k] + (t11[k] - t01[k]) * xa;
    c[k] = (top + (bot - top) * ya) / 255.0f;
  }
  return {c[0], c[1], c[2], c[3]};
}

}  // namespace

const uint8_t* Texture::texelRow(int i) const {
  const size_t stored = rowAt.empty() ? static_cast<size_t>(height) : rgba.size() / (static_cast<size_t>(width) * 4);
  const int32_t r = rowAt.empty() ? i : rowAt[i];
  return r < 0 || static_cast<size_t>(r) >= stored ? nullptr : &rgba[static_cast<size_t>(r) * width * 4];
}

Rgba Texture::blend(const Tap& x, const Tap& y) const {
  const uint8_t *r0 = texelRow(y.i0), *r1 = texelRow(y.i1);
  return blendTexels(r0 ? r0 + x.i0 * 4 : kNoTexel, r0 ? r0 + x.i1 * 4 : kNoTexel, r1 ? r1 + x.i0 * 4 : kNoTexel,
                     r1 ? r1 + x.i1 * 4 : kNoTexel, x.a, y.a);
}

void Texture::blendRow(const Tap* xs, size_t n, const Tap& y, Rgba* out) const {
  const uint8_t *r0 = texelRow(y.i0), *r1 = texelRow(y.i1);
  for (size_t k = 0; k < n; ++k) {
    const Tap& x = xs[k];
    out[k] = blendTexels(r0 ? r0 + x.i0 * 4 : kNoTexel, r0 ? r0 + x.i1 * 4 : kNoTexel, r1 ? r1 + x.i0 * 4 : kNoTexel,
                         r1 ? r1 + x.i1 * 4 : kNoTexel, x.a, y.a);
  }
}

void Texture::blendRowRgb(const Tap* xs, size_t n, const Tap& y, uint8_t* rgb) const {
  const uint8_t *r0 = texelRow(y.i0), *r1 = texelRow(y.i1);
#if defined(__SSE2__)
  // The channels of a sample at once: blendTexels' single precision operations in the same order
  // (nothing fused), rounded in the current mode as lrint is, so the bytes are those of the plain
  // loop below. A page-sized raster under a print is millions of samples.
  const __m128i zero = _mm_setzero_si128();
  auto texel = [&](const uint8_t* row, int x) {
    int32_t v;
    std::memcpy(&v, row ? row + static_cast<size_t>(x) * 4 : kNoTexel, 4);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero), zero));
  };
  const __m128 ya = _mm_set1_ps(y.a), lo = _mm_setzero_ps(), hi = _mm_set1_ps(1.0f), k255 = _mm_set1_ps(255.0f);
  for (size_t k = 0; k < n; ++k, rgb += 3) {
    const Tap& x = xs[k];
    const __m128 xa = _mm_set1_ps(x.a);
    const __m128 t00 = texel(r0, x.i0), t10 = texel(r0, x.i1), t01 = texel(r1, x.i0), t11 = texel(r1, x.i1);
    const __m128 top = _mm_add_ps(t00, _mm_mul_ps(_mm_sub_ps(t10, t00), xa));
    const __m128 bot = _mm_add_ps(t01, _mm_mul_ps(_mm_sub_ps(t11, t01), xa));
    __m128 c = _mm_div_ps(_mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bot, top), ya)), k255);
    c = _mm_min_ps(_mm_max_ps(c, lo), hi);  // a NaN becomes 0, as below
    const __m128i i = _mm_cvtps_epi32(_mm_mul_ps(c, k255));
    const int32_t px = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(i, zero), zero));
    std::memcpy(rgb, &px, 3);
  }
#else
  auto byte = [](float c) {
    return static_cast<uint8_t>(std::lrint(std::min(1.0f, std::max(0.0f, std::isfinite(c) ? c : 0.0f)) * 255.0f));
  };
  for (size_t k = 0; k < n; ++k, rgb += 3) {
    const Tap& x = xs[k];
    const Rgba c = blendTexels(r0 ? r0 + x.i0 * 4 : kNoTexel, r0 ? r0 + x.i1 * 4 : kNoTexel,
                               r1 ? r1 + x.i0 * 4 : kNoTexel, r1 ? r1 + x.i1 * 4 : kNoTexel, x.a, y.a);
    rgb[0] = byte(c.r), rgb[1] = byte(c.g), rgb[2] = byte(c.b);
  }
#endif
}

Rgba Texture::sample(float u, float v) const {
  Rgba out;
  const size_t stored = rowAt.empty() ? static_cast<size_t>(height) : rgba.size() / (static_cast<size_t>(width) * 4);
  if (width <= 0 || height <= 0 || rgba.size() < stored * width * 4 || (!rowAt.empty() && rowAt.size() != static_cast<size_t>(height)))
    return out;
  static const uint8_t kNone[4] = {0, 0, 0, 0};
  if (!std::isfinite(u) || !std::isfinite(v)) u = v = 0;
  if (repeat) {
    u -= std::floor(u);
    v -= std::floor(v);
  } else {
    u = std::min(1.0f, std::max(0.0f, u));
    v = std::min(1.0f, std::max(0.0f, v));
  }
  auto texel = [&](int x, int y) -> const uint8_t* {
    if (repeat) {
      x = ((x % width) + width) % width;
      y = ((y % height) + height) % height;
    } else {
      x = std::min(width - 1, std::max(0, x));
      y = std::min(height - 1, std::max(0, y));
    }
    const int32_t row = rowAt.empty() ? y : rowAt[y];
    if (row < 0 || static_cast<size_t>(row) >= stored) return kNone;
    return &rgba[(static_cast<size_t>(row) * width + x) * 4];
  };
  if (!filter) {
    const uint8_t* t = texel(static_cast<int>(u * width), static_cast<int>(v * height));
    return {t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f, t[3] / 255.0f};
  }
  const float fx = u * width - 0.5f, fy = v * height - 0.5f;
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  const float ax = fx - x0, ay = fy - y0;
  return blendTexels(texel(x0, y0), texel(x0 + 1, y0), texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), ax, ay);
}

// ---------------------------------------------------------------------------------------------------
// Triangles: half-space edge functions in 1/16 pixel fixed point with the top-left fill rule, so
// triangles sharing an edge cover each pixel exactly once.

void drawTriangle(Target& t, const SVert& a, const SVert& b0, const SVert& c0, const TriState& s) {
  Frame& f = *t.frame;
  if (f.sink && t.records) f.sink->triangle(t.clip, a, b0, c0, s);
  const IRect ar = t.area();
  if (ar.empty()) return;
  if (!inGuard(a, f) || !inGuard(b0, f) || !inGuard(c0, f)) return;
  const float minY = std::min(a.y, std::min(b0.y, c0.y)), maxY = std::max(a.y, std::max(b0.y, c0.y));
  if (maxY < ar.y0 - 1 || minY > ar.y1) return;
  const float minX = std::min(a.x, std::min(b0.x, c0.x)), maxX = std::max(a.x, std::max(b0.x, c0.x));
  if (maxX < ar.x0 - 1 || minX > ar.x1) return;

  const int64_t ax = std::lrint(a.x * 16.0f), ay = std::lrint(a.y * 16.0f);
  int64_t bx = std::lrint(b0.x * 16.0f), by = std::lrint(b0.y * 16.0f);
  int64_t cx = std::lrint(c0.x * 16.0f), cy = std::lrint(c0.y * 16.0f);
  int64_t area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
  if (area == 0) return;
  // area > 0: clockwise on the screen.
  if ((s.cull > 0 && area > 0) || (s.cull < 0 && area < 0)) return;
  const SVert* b = &b0;
  const SVert* c = &c0;
  if (area < 0) {
    std::swap(bx, cx);
    std::swap(by, cy);
    std::swap(b, c);
    area = -area;
  }

  int xmin = static_cast<int>((std::min(ax, std::min(bx, cx)) + 15) >> 4);
  int xmax = static_cast<int>(std::max(ax, std::max(bx, cx)) >> 4);
  int ymin = static_cast<int>((std::min(ay, std::min(by, cy)) + 15) >> 4);
  int ymax = static_cast<int>(std::max(ay, std::max(by, cy)) >> 4);
  xmin = std::max(xmin, ar.x0);
  ymin = std::max(ymin, ar.y0);
  xmax = std::min(xmax, ar.x1 - 1);
  ymax = std::min(ymax, ar.y1 - 1);
  if (xmin > xmax || ymin > ymax) return;

  struct Edge {
    int64_t stepX, stepY, row;
  };
  auto makeEdge = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const int64_t dx = x1 - x0, dy = y1 - y0;
    Edge e;
    e.stepX = -dy * 16;
    e.stepY = dx * 16;
    const int64_t px = static_cast<int64_t>(xmin) * 16, py = static_cast<int64_t>(ymin) * 16;
    e.row = dx * (py - y0) - dy * (px - x0);
    const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    if (!topLeft) e.row -= 1;
    return e;
  };
  Edge e0 = makeEdge(bx, by, cx, cy);  // weight of a
  Edge e1 = makeEdge(cx, cy, ax, ay);  // weight of b
  Edge e2 = makeEdge(ax, ay, bx, by);  // weight of c

  const float inv = 1.0f / static_cast<float>(area);
  const float dzb = b->z - a.z, dzc = c->z - a.z;
  float za = a.z + s.depthBias;
  if (s.slopeBias != 0) {
    const float dzdx = (static_cast<float>(e1.stepX) * dzb + static_cast<float>(e2.stepX) * dzc) * inv;
    const float dzdy = (static_cast<float>(e1.stepY) * dzb + static_cast<float>(e2.stepY) * dzc) * inv;
    za += s.slopeBias * std::max(std::fabs(dzdx), std::fabs(dzdy));
  }
  const bool gouraud = !s.flat;
  const float ra = a.r, ga = a.g, ba = a.b, aa = a.a;
  const float drb = b->r - a.r, drc = c->r - a.r, dgb = b->g - a.g, dgc = c->g - a.g;
  const float dbb = b->b - a.b, dbc = c->b - a.b, dab = b->a - a.a, dac = c->a - a.a;
  const Texture* tex = s.texture.get();
  const float qa = a.q, dqb = b->q - a.q, dqc = c->q - a.q;
  const float uqa = a.u * a.q, duqb = b->u * b->q - uqa, duqc = c->u * c->q - uqa;
  const float vqa = a.v * a.q, dvqb = b->v * b->q - vqa, dvqc = c->v * c->q - vqa;
  const int W = f.width;
  const bool writeColor = s.writeColor && !f.color.empty();

  for (int y = ymin; y <= ymax; ++y) {
    int64_t w0 = e0.row, w1 = e1.row, w2 = e2.row;
    bool entered = false;
    size_t i = static_cast<size_t>(y) * W + xmin;
    for (int x = xmin; x <= xmax; ++x, ++i, w0 += e0.stepX, w1 += e1.stepX, w2 += e2.stepX) {
      if ((w0 | w1 | w2) < 0) {
        if (entered) break;
        continue;
      }
      entered = true;
      const float l1 = static_cast<float>(w1) * inv, l2 = static_cast<float>(w2) * inv;
      const float z = za + l1 * dzb + l2 * dzc;
      if (!depthPass(f, i, z, s.depth)) continue;
      if (!writeColor) continue;
      float r = ra, g = ga, bl = ba, al = aa;
      if (gouraud) {
        r += l1 * drb + l2 * drc;
        g += l1 * dgb + l2 * dgc;
        bl += l1 * dbb + l2 * dbc;
        al += l1 * dab + l2 * dac;
      }
      if (tex) {
        const float q = qa + l1 * dqb + l2 * dqc;
        const float iq = q != 0 ? 1.0f / q : 0.0f;
        const Rgba tc = tex->sample((uqa + l1 * duqb + l2 * duqc) * iq, (vqa + l1 * dvqb + l2 * dvqc) * iq);
        r *= tc.r;
        g *= tc.g;
        bl *= tc.b;
        al *= tc.a;
      }
      writePixel(f, i, r, g, bl, al, s.blend);
    }
    e0.row += e0.stepY;
    e1.row += e1.stepY;
    e2.row += e2.stepY;
  }
}

namespace {

SVert expand(const PlaceVert& p, const SVert& base) {
  SVert s = base;
  s.x = p.x, s.y = p.y, s.z = p.z, s.q = p.q;
  return s;
}

SVert expand(const PlaceColorVert& p, const SVert& base) {
  SVert s = base;
  s.x = p.x, s.y = p.y, s.z = p.z, s.q = p.q;
  s.r = p.r, s.g = p.g, s.b = p.b;
  return s;
}

// Calls draw(k, p0, p1, p2) for each triangle k that may touch the target's reach: chunks whose rows
// lie outside it are skipped whole, then single triangles by their rows.
template <class V, class Draw>
void eachTriangleInReach(const IRect& ar, const V* v, const uint32_t* idx, size_t triangles,
                         const int32_t* chunkRows, const Draw& draw) {
  for (size_t c = 0; c * kChunkTriangles < triangles; ++c) {
    if (chunkRows && (chunkRows[c * 2 + 1] < ar.y0 || chunkRows[c * 2] > ar.y1)) continue;
    const size_t end = std::min(triangles, (c + 1) * kChunkTriangles);
    for (size_t k = c * kChunkTriangles; k < end; ++k) {
      const V& p0 = v[idx ? idx[k * 3] : k * 3];
      const V& p1 = v[idx ? idx[k * 3 + 1] : k * 3 + 1];
      const V& p2 = v[idx ? idx[k * 3 + 2] : k * 3 + 2];
      const float lo = std::min(p0.y, std::min(p1.y, p2.y));
      const float hi = std::max(p0.y, std::max(p1.y, p2.y));
      if (hi < ar.y0 - 1 || lo > ar.y1) continue;
      draw(k, p0, p1, p2);
    }
  }
}

// The face's colour for all three corners.
void faceColour(const float* fc, SVert& a, SVert& b, SVert& d) {
  a.r = b.r = d.r = fc[0];
  a.g = b.g = d.g = fc[1];
  a.b = b.b = d.b = fc[2];
}

// drawTriangles over compact points: each corner made whole from `base`, then as for SVert.
template <class V>
void drawCompactTriangles(Target& t, const V* v, const uint32_t* idx, size_t triangles, const TriState& s,
                          const SVert& base, const int32_t* chunkRows, const float* faceRgb) {
  const IRect ar = t.reach();
  if (ar.empty()) return;
  eachTriangleInReach(ar, v, idx, triangles, chunkRows, [&](size_t k, const V& p0, const V& p1, const V& p2) {
    SVert a = expand(p0, base), b = expand(p1, base), d = expand(p2, base);
    if (faceRgb) faceColour(&faceRgb[k * 3], a, b, d);
    drawTriangle(t, a, b, d, s);
  });
}

}  // namespace

std::vector<int32_t> triangleChunkRows(const SVert* v, const uint32_t* idx, size_t triangles) {
  return chunkRows(v, idx, triangles, 3, kChunkTriangles);
}

std::vector<int32_t> triangleChunkRows(const PlaceVert* v, const uint32_t* idx, size_t triangles) {
  return chunkRows(v, idx, triangles, 3, kChunkTriangles);
}

std::vector<int32_t> triangleChunkRows(const PlaceColorVert* v, const uint32_t* idx, size_t triangles) {
  return chunkRows(v, idx, triangles, 3, kChunkTriangles);
}

void drawTriangles(Target& t, const PlaceVert* v, const uint32_t* idx, size_t triangles, const TriState& s,
                   const SVert& base, const int32_t* chunkRows, const float* faceRgb) {
  drawCompactTriangles(t, v, idx, triangles, s, base, chunkRows, faceRgb);
}

void drawTriangles(Target& t, const PlaceColorVert* v, const uint32_t* idx, size_t triangles, const TriState& s,
                   const SVert& base, const int32_t* chunkRows, const float* faceRgb) {
  drawCompactTriangles(t, v, idx, triangles, s, base, chunkRows, faceRgb);
}

void drawTriangles(Target& t, const SVert* v, const uint32_t* idx, size_t triangles, const TriState& s,
                   const int32_t* chunkRows, const float* faceRgb) {
  const IRect ar = t.reach();
  if (ar.empty()) return;
  eachTriangleInReach(ar, v, idx, triangles, chunkRows,
                      [&](size_t k, const SVert& p0, const SVert& p1, const SVert& p2) {
                        if (!faceRgb) return drawTriangle(t, p0, p1, p2, s);
                        SVert a = p0, b = p1, d = p2;
                        faceColour(&faceRgb[k * 3], a, b, d);
                        drawTriangle(t, a, b, d, s);
                      });
}

// ---------------------------------------------------------------------------------------------------
// Lines

namespace {

// Liang-Barsky: the parameter range of a→b inside r widened by m pixels.
bool clipParam(const SVert& a, const SVert& b, const IRect& r, float m, float& t0, float& t1) {
  t0 = 0;
  t1 = 1;
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float p[4] = {-dx, dx, -dy, dy};
  const float q[4] = {a.x - (r.x0 - m), (r.x1 - 1 + m) - a.x, a.y - (r.y0 - m), (r.y1 - 1 + m) - a.y};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const float tt = q[k] / p[k];
    if (p[k] < 0) {
      if (tt > t1) return false;
      t0 = std::max(t0, tt);
    } else {
      if (tt < t0) return false;
      t1 = std::min(t1, tt);
    }
  }
  return t0 <= t1;
}

SVert lerp(const SVert& a, const SVert& b, float u) {
  SVert o;
  o.x = a.x + (b.x - a.x) * u;
  o.y = a.y + (b.y - a.y) * u;
  o.z = a.z + (b.z - a.z) * u;
  o.q = a.q + (b.q - a.q) * u;
  o.r = a.r + (b.r - a.r) * u;
  o.g = a.g + (b.g - a.g) * u;
  o.b = a.b + (b.b - a.b) * u;
  o.a = a.a + (b.a - a.a) * u;
  o.u = a.u + (b.u - a.u) * u;
  o.v = a.v + (b.v - a.v) * u;
  return o;
}

void plot(Target& t, const IRect& ar, int x, int y, float z, const SVert& c, const LineState& s) {
  if (x < ar.x0 || x >= ar.x1 || y < ar.y0 || y >= ar.y1) return;
  Frame& f = *t.frame;
  const size_t i = static_cast<size_t>(y) * f.width + x;
  if (!depthPass(f, i, z + s.depthBias, s.depth)) return;
  writePixel(f, i, c.r, c.g, c.b, c.a, s.blend);
}

// One solid piece from a to b (already clipped).
void solidPiece(Target& t, const IRect& ar, const SVert& a, const SVert& b, const LineState& s) {
  if (s.weight > 1.5f) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    SVert p[4] = {a, b, b, a};
    if (len > 0) {
      const float h = s.weight * 0.5f;
      const float nx = -dy / len * h, ny = dx / len * h;
      // Extend by half the weight so that joints and single points are covered.
      const float ex = dx / len * h, ey = dy / len * h;
      p[0].x = a.x + nx - ex, p[0].y = a.y + ny - ey;
      p[1].x = b.x + nx + ex, p[1].y = b.y + ny + ey;
      p[2].x = b.x - nx + ex, p[2].y = b.y - ny + ey;
      p[3].x = a.x - nx - ex, p[3].y = a.y - ny - ey;
    } else {
      const float h = s.weight * 0.5f;
      p[0].x = a.x - h, p[0].y = a.y - h;
      p[1].x = a.x + h, p[1].y = a.y - h;
      p[2].x = a.x + h, p[2].y = a.y + h;
      p[3].x = a.x - h, p[3].y = a.y + h;
    }
    TriState ts;
    ts.depth = s.depth;
    ts.blend = s.blend;
    ts.depthBias = s.depthBias;
    drawTriangle(t, p[0], p[1], p[2], ts);
    drawTriangle(t, p[0], p[2], p[3], ts);
    return;
  }
  const float dx = b.x - a.x, dy = b.y - a.y;
  const int n = static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
  if (n <= 0) {
    plot(t, ar, static_cast<int>(std::lrint(a.x)), static_cast<int>(std::lrint(a.y)), a.z, a, s);
    return;
  }
  const float inv = 1.0f / n;
  const float sx = dx * inv, sy = dy * inv, sz = (b.z - a.z) * inv;
  const bool oneColor = a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
  for (int k = 0; k <= n; ++k) {
    const float fk = static_cast<float>(k);
    const int x = static_cast<int>(std::lrint(a.x + fk * sx)), y = static_cast<int>(std::lrint(a.y + fk * sy));
    if (y < ar.y0 || y >= ar.y1) continue;
    plot(t, ar, x, y, a.z + fk * sz, oneColor ? a : lerp(a, b, fk * inv), s);
  }
}

}  // namespace

void drawLine(Target& t, const SVert& a, const SVert& b, const LineState& s, float* phase) {
  if (t.frame->sink && !t.records) return;  // lines of a recorded page are the first band's alone
  const IRect ar = t.area();
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (!std::isfinite(len) || !std::isfinite(a.z) || !std::isfinite(b.z)) return;
  const float start = phase ? *phase : 0.0f;
  if (phase) *phase += len;
  if (t.frame->sink) {
    if (t.records) t.frame->sink->line(t.clip, a, b, s, start);
    return;
  }
  if (ar.empty()) return;
  const float margin = s.weight + 2;
  if (std::max(a.y, b.y) + margin < ar.y0 || std::min(a.y, b.y) - margin > ar.y1) return;
  // Clipped to the window, not the band: where the steps fall must not depend on the split.
  const IRect full = t.clip.intersect(t.frame->bounds());
  float t0, t1;
  if (!clipParam(a, b, full, s.weight + 1, t0, t1)) return;
  if (s.pattern.empty() || len == 0) {
    solidPiece(t, ar, lerp(a, b, t0), lerp(a, b, t1), s);
    return;
  }
  const float scale = std::max(1.0f, s.weight);
  const size_t plen = s.pattern.size();
  auto on = [&](float d) { return s.pattern[static_cast<size_t>((start + d) / scale) % plen] != 0; };
  if (s.weight <= 1.5f) {
    // Thin: one pixel a step, each step lit by the pattern cell it falls in.
    const SVert a0 = lerp(a, b, t0), b0 = lerp(a, b, t1);
    const int n = static_cast<int>(std::ceil(std::max(std::fabs(b0.x - a0.x), std::fabs(b0.y - a0.y))));
    const float seg = (t1 - t0) * len;
    for (int k = 0; k <= n; ++k) {
      const float u = n > 0 ? static_cast<float>(k) / n : 0.0f;
      if (!on(t0 * len + u * seg)) continue;
      const SVert p = lerp(a0, b0, u);
      plot(t, ar, static_cast<int>(std::lrint(p.x)), static_cast<int>(std::lrint(p.y)), p.z, p, s);
    }
    return;
  }
  // Thick: each run of "on" cells as one piece.
  float pos = t0 * len;
  const float end = t1 * len;
  while (pos < end) {
    const bool lit = on(pos);
    float stop = pos;
    while (stop < end && on(stop) == lit) {
      const float cellEnd = (std::floor((start + stop) / scale) + 1) * scale - start;
      stop = cellEnd > stop ? cellEnd : stop + scale;
    }
    stop = std::min(stop, end);
    if (lit) solidPiece(t, ar, lerp(a, b, pos / len), lerp(a, b, stop / len), s);
    pos = stop;
  }
}

void drawPolyline(Target& t, const SVert* v, size_t n, const LineState& s) {
  if (n == 1) {
    drawLine(t, v[0], v[0], s);
    return;
  }
  float phase = 0;
  for (size_t k = 0; k + 1 < n; ++k) drawLine(t, v[k], v[k + 1], s, &phase);
}

std::vector<uint8_t> linePatternFromText(const std::string& text) {
  std::string p;
  for (char ch : text)
    if (ch != '(' && ch != ')' && ch != '\'' && ch != '"') p += ch;
  while (!p.empty() && p.front() == ' ') p.erase(p.begin());
  while (!p.empty() && p.back() == ' ') p.pop_back();
  auto bits = [](std::initializer_list<int> runs) {
    std::vector<uint8_t> out;
    bool on = true;
    for (int r : runs) {
      out.insert(out.end(), static_cast<size_t>(r), on ? 1 : 0);
      on = !on;
    }
    return out;
  };
  if (p == "- -" || p == "dashed") return bits({8, 4});
  if (p == "..." || p == "dotted") return bits({1, 3});
  if (p == "-.-." || p == "-.-" || p == "dash dot") return bits({8, 3, 1, 3});
  if (p == "-.." || p == "dash dot dot") return bits({8, 3, 1, 3, 1, 3});
  if (p == "-..." ) return bits({8, 3, 1, 3, 1, 3, 1, 3});
  if (p == "-- --" || p == "long dash") return bits({16, 6});
  if (p == "center") return bits({20, 4, 4, 4});
  if (p == "phantom") return bits({20, 4, 4, 4, 4, 4});
  if (p == "----" || p == "-- " || p == "--") return bits({6, 6});
  return {};
}

// ---------------------------------------------------------------------------------------------------
// Markers

MarkerSymbol markerSymbolFromText(const std::string& text) {
  std::string s;
  for (char ch : text)
    if (ch != ' ' && ch != '\'' && ch != '"') s += ch;
  if (s == ".") return MarkerSymbol::Dot;
  if (s == "o" || s == "()") return MarkerSymbol::Circle;
  if (s == "@") return MarkerSymbol::FilledCircle;
  if (s == "[]") return MarkerSymbol::Square;
  if (s == "[*]") return MarkerSymbol::SquareDot;
  if (s == "#") return MarkerSymbol::FilledSquare;
  if (s == "+") return MarkerSymbol::Plus;
  if (s == "x" || s == "X") return MarkerSymbol::Cross;
  if (s == "*") return MarkerSymbol::Star;
  return MarkerSymbol::CircleDot;
}

void drawMarker(Target& t, const SVert& c, MarkerSymbol sym, float sizePx, const LineState& s0) {
  if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(sizePx)) return;
  const IRect ar = t.reach();
  const float r = std::max(0.5f, std::min(sizePx, 4096.0f) * 0.5f);
  if (c.x + r < ar.x0 - 1 || c.x - r > ar.x1 || c.y + r < ar.y0 - 1 || c.y - r > ar.y1) return;
  LineState s = s0;
  s.pattern.clear();
  s.weight = 1;
  const float cx = std::round(c.x), cy = std::round(c.y);
  auto seg = [&](float x0, float y0, float x1, float y1) {
    SVert a = c, b = c;
    a.x = cx + x0, a.y = cy + y0;
    b.x = cx + x1, b.y = cy + y1;
    drawLine(t, a, b, s);
  };
  auto dot = [&] { seg(0, 0, 0, 0); };
  auto circle = [&] {
    const int n = std::max(8, std::min(64, static_cast<int>(r * 2)));
    for (int k = 0; k < n; ++k) {
      const float a0 = 6.2831853f * k / n, a1 = 6.2831853f * (k + 1) / n;
      seg(r * std::cos(a0), r * std::sin(a0), r * std::cos(a1), r * std::sin(a1));
    }
  };
  auto fill = [&](bool round) {
    const int ir = static_cast<int>(std::ceil(r));
    for (int dy = -ir; dy <= ir; ++dy) {
      float half = r;
      if (round) {
        const float q = r * r - static_cast<float>(dy * dy);
        if (q < 0) continue;
        half = std::sqrt(q);
      }
      seg(-half, static_cast<float>(dy), half, static_cast<float>(dy));
    }
  };
  switch (sym) {
    case MarkerSymbol::Dot: dot(); break;
    case MarkerSymbol::Circle: circle(); break;
    case MarkerSymbol::CircleDot: circle(); dot(); break;
    case MarkerSymbol::FilledCircle: fill(true); break;
    case MarkerSymbol::Square:
    case MarkerSymbol::SquareDot:
      seg(-r, -r, r, -r);
      seg(r, -r, r, r);
      seg(r, r, -r, r);
      seg(-r, r, -r, -r);
      if (sym == MarkerSymbol::SquareDot) dot();
      break;
    case MarkerSymbol::FilledSquare: fill(false); break;
    case MarkerSymbol::Plus:
      seg(-r, 0, r, 0);
      seg(0, -r, 0, r);
      break;
    case MarkerSymbol::Cross:
      seg(-r, -r, r, r);
      seg(-r, r, r, -r);
      break;
    case MarkerSymbol::Star:
      seg(-r, 0, r, 0);
      seg(0, -r, 0, r);
      seg(-r * 0.7f, -r * 0.7f, r * 0.7f, r * 0.7f);
      seg(-r * 0.7f, r * 0.7f, r * 0.7f, -r * 0.7f);
      break;
  }
}

// ---------------------------------------------------------------------------------------------------
// Backgrounds and images

void fillRect(Target& t, const IRect& r, const Rgba& c) {
  if (t.frame->sink) {
    if (t.records) t.frame->sink->fill(r.intersect(t.clip), c);
    return;
  }
  const IRect a = r.intersect(t.area());
  if (a.empty()) return;
  Frame& f = *t.frame;
  const bool blend = c.a < 1;
  if (!blend) {
    for (int y = a.y0; y < a.y1; ++y) fillOpaque(f, y, a.x0, a.x1, c.r, c.g, c.b);
    return;
  }
  for (int y = a.y0; y < a.y1; ++y)
    for (int x = a.x0; x < a.x1; ++x) writePixel(f, static_cast<size_t>(y) * f.width + x, c.r, c.g, c.b, c.a, blend);
}

void fillGradient(Target& t, const IRect& r, const IRect& span, const Rgba& top, const Rgba& bottom) {
  if (t.frame->sink) {
    if (t.records) t.frame->sink->gradient(r.intersect(t.clip), span, top, bottom);
    return;
  }
  const IRect a = r.intersect(t.area());
  if (a.empty()) return;
  Frame& f = *t.frame;
  const int rows = span.y1 - span.y0 - 1;
  for (int y = a.y0; y < a.y1; ++y) {
    const float u = rows > 0 ? std::min(1.0f, std::max(0.0f, static_cast<float>(y - span.y0) / rows)) : 0.0f;
    const float cr = top.r + (bottom.r - top.r) * u, cg = top.g + (bottom.g - top.g) * u,
                cb = top.b + (bottom.b - top.b) * u;
    fillOpaque(f, y, a.x0, a.x1, cr, cg, cb);
  }
}

void fillTexture(Target& t, const IRect& r, const IRect& span, const Texture& tex) {
  if (t.frame->sink) {
    if (t.records) t.frame->sink->texture(r.intersect(t.clip), span, tex);
    return;
  }
  const IRect a = r.intersect(t.area());
  if (a.empty() || span.empty()) return;
  Frame& f = *t.frame;
  const float sw = static_cast<float>(span.x1 - span.x0), sh = static_cast<float>(span.y1 - span.y0);
  for (int y = a.y0; y < a.y1; ++y) {
    const float v = (y - span.y0 + 0.5f) / sh;
    for (int x = a.x0; x < a.x1; ++x) {
      const Rgba c = tex.sample((x - span.x0 + 0.5f) / sw, v);
      writePixel(f, static_cast<size_t>(y) * f.width + x, c.r, c.g, c.b, 1, false);
    }
  }
}

void frameRect(Target& t, const IRect& r, const Rgba& c) {
  if (r.empty()) return;
  fillRect(t, {r.x0, r.y0, r.x1, r.y0 + 1}, c);
  fillRect(t, {r.x0, r.y1 - 1, r.x1, r.y1}, c);
  fillRect(t, {r.x0, r.y0, r.x0 + 1, r.y1}, c);
  fillRect(t, {r.x1 - 1, r.y0, r.x1, r.y1}, c);
}

void greyRect(Target& t, const IRect& r) {
  if (t.frame->sink || t.frame->color.empty()) return;
  const IRect a = r.intersect(t.area());
  if (a.empty()) return;
  Frame& f = *t.frame;
  for (int y = a.y0; y < a.y1; ++y)
    for (int x = a.x0; x < a.x1; ++x) {
      uint8_t* p = &f.color[(static_cast<size_t>(y) * f.width + x) * 4];
      const uint8_t g = static_cast<uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
      p[0] = p[1] = p[2] = g;
    }
}

void clearDepth(Target& t, const IRect& r) {
  const IRect a = r.intersect(t.area());
  if (a.empty()) return;
  Frame& f = *t.frame;
  for (int y = a.y0; y < a.y1; ++y)
    std::fill(&f.depth[static_cast<size_t>(y) * f.width + a.x0], &f.depth[static_cast<size_t>(y) * f.width + a.x1],
              kDepthCleared);
}

void drawImage(Target& t, float x, float y, float z, int w, int h, const uint8_t* rgba, float scale,
               DepthMode depth) {
  if (!rgba || w <= 0 || h <= 0 || !(scale > 0) || !std::isfinite(x) || !std::isfinite(y)) return;
  if (t.frame->sink) {
    if (t.records) t.frame->sink->image(t.clip, x, y, z, w, h, rgba, scale);
    return;
  }
  const IRect ar = t.area();
  Frame& f = *t.frame;
  const float x1 = x + w * scale, y1 = y + h * scale;
  // Clipped to the area while still in floats: an image placed far off the screen (or larger than a
  // float holds) must not reach a conversion to int.
  const float fx0 = std::max(float(ar.x0), std::ceil(x - 0.5f)), fx1 = std::min(float(ar.x1), std::ceil(x1 - 0.5f));
  const float fy0 = std::max(float(ar.y0), std::ceil(y - 0.5f)), fy1 = std::min(float(ar.y1), std::ceil(y1 - 0.5f));
  if (!(fx0 < fx1 && fy0 < fy1)) return;
  const int px0 = static_cast<int>(fx0), px1 = static_cast<int>(fx1);
  const int py0 = static_cast<int>(fy0), py1 = static_cast<int>(fy1);
  // The pixel's place in the image, cut to its last row or column before the conversion.
  auto cell = [scale](int p, float from, int n) {
    return static_cast<int>(std::min(float(n - 1), std::max(0.0f, (p + 0.5f - from) / scale)));
  };
  for (int py = py0; py < py1; ++py) {
    const int iy = cell(py, y, h);
    for (int px = px0; px < px1; ++px) {
      const int ix = cell(px, x, w);
      const uint8_t* s = &rgba[(static_cast<size_t>(iy) * w + ix) * 4];
      const size_t i = static_cast<size_t>(py) * f.width + px;
      if (!depthPass(f, i, z, depth)) continue;
      writePixel(f, i, s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f, s[3] / 255.0f, true);
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Replay and threads

namespace {
std::atomic<int> g_threads{0};

// Threads kept between frames: starting a thread costs more than a small frame's share of work. One
// job at a time; a second caller meanwhile (a nested or concurrent one) gets false and starts its own.
class WorkerPool {
 public:
  // job(0 … count - 1), each once, on the caller and count - 1 kept threads; returns when all are done.
  bool run(int count, const std::function<void(int)>& job) {
    std::unique_lock<std::mutex> busy(runLock_, std::try_to_lock);
    if (!busy.owns_lock() || count - 1 > kMaxWorkers) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    try {
      while (static_cast<int>(workers_.size()) < count - 1) {
        workers_.emplace_back([this] { serve(); });
        workers_.back().detach();
      }
    } catch (const std::exception&) {
      // A thread the system will not start: jobs are taken, not dealt, so those running do its share.
    }
    job_ = &job;
    count_ = count;
    next_.store(1);  // 0 is the caller's
    active_ = 0;
    failure_ = nullptr;
    ++generation_;
    lock.unlock();
    wake_.notify_all();
    std::exception_ptr failure;
    try {
      job(0);
      take(job);
    } catch (...) {
      failure = std::current_exception();
      stop();
    }
    // Every job is taken: wait for the workers still running one, not for those the system has not
    // woken yet (on a loaded machine that can take many milliseconds); they find the job gone. A job
    // that failed is waited for too: the workers must be out of it before its caller unwinds.
    lock.lock();
    job_ = nullptr;
    done_.wait(lock, [this] { return active_ == 0; });
    if (!failure) failure.swap(failure_);
    failure_ = nullptr;
    lock.unlock();
    if (failure) std::rethrow_exception(failure);
    return true;
  }

 private:
  static constexpr int kMaxWorkers = 63;

  void take(const std::function<void(int)>& job) {
    for (int k; (k = next_.fetch_add(1)) < count_;) job(k);
  }
  // After a failure: the jobs not yet taken are not begun.
  void stop() { next_.store(count_); }
  void serve() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      const std::function<void(int)>* job = job_;
      if (!job) continue;  // woken after the caller finished every job itself
      ++active_;
      lock.unlock();
      // A failure (memory running out) goes to the caller, who rethrows it: never out of this thread.
      std::exception_ptr failed;
      try {
        take(*job);
      } catch (...) {
        failed = std::current_exception();
        stop();
      }
      lock.lock();
      if (failed && !failure_) failure_.swap(failed);
      if (--active_ == 0) done_.notify_one();
    }
  }

  std::mutex runLock_, mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> workers_;
  const std::function<void(int)>* job_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
  int active_ = 0;  // workers inside the current job
  uint64_t generation_ = 0;
  std::exception_ptr failure_;  // the first a worker met in the current job
};

// Its threads wait until the process ends; a child starts a pool of its own.
WorkerPool& workerPool() { return processWide<WorkerPool>(); }

// fn(0 … count - 1) on count threads.
void onThreads(int count, const std::function<void(int)>& fn) {
  if (count <= 1) {
    fn(0);
    return;
  }
  if (workerPool().run(count, fn)) return;
  // Threads of its own, each failure kept for the caller; a thread the system will not start has its
  // job done here. All are joined before anything is rethrown.
  std::vector<std::exception_ptr> failed(static_cast<size_t>(count));
  auto guarded = [&fn, &failed](int k) {
    try {
      fn(k);
    } catch (...) {
      failed[static_cast<size_t>(k)] = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(static_cast<size_t>(count - 1));
  for (int k = 1; k < count; ++k) {
    try {
      pool.emplace_back(guarded, k);
    } catch (const std::exception&) {
      guarded(k);
    }
  }
  guarded(0);
  for (auto& th : pool) th.join();
  for (std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}
}  // namespace

int workerThreads() {
  int n = g_threads.load();
  if (n > 0) return n;
  // Asked for every draw and every parallel step; the system reads it from a file each time.
  static const int cores = static_cast<int>(std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
  return cores;
}

void setWorkerThreads(int n) { g_threads.store(std::max(0, n)); }

void DrawList::execute(Frame& f, int threads) const {
  if (f.width <= 0 || f.height <= 0) return;
  // A page whose depth was left for later: the primitives are recorded first by a band of no rows,
  // and the faces' depth is drawn after, by bands that record nothing, only if the sink asks for it.
  const bool depthLater = f.sink && f.color.empty() && f.depth.empty();
  if (depthLater) {
    Target t;
    t.frame = &f;
    t.clip = f.bounds();
    for (const Command& c : commands_) c(t);
    if (!f.sink->needsDepth()) return;
    const size_t n = static_cast<size_t>(f.width) * f.height;
    takeSpare(spares().depth, f.depth, n);
    fillAll(f.depth, n, kDepthCleared);
  }
  // Small frames are not worth a thread each. A sink takes the primitives once, in order, from the
  // first band, while every band draws its rows (a page's depth).
  threads = std::max(1, std::min(threads, f.height / 16));
  const int rows = (f.height + threads - 1) / threads;
  auto run = [&](int band) {
    Target t;
    t.frame = &f;
    t.bandY0 = band * rows;
    t.bandY1 = std::min(f.height, t.bandY0 + rows);
    t.clip = f.bounds();
    t.records = band == 0 && !depthLater;
    for (const Command& c : commands_) c(t);
  };
  onThreads(threads, run);
}

void parallelForChunks(size_t n, size_t chunk, const std::function<void(size_t, size_t)>& fn) {
  if (n == 0) return;
  chunk = std::max<size_t>(1, chunk);
  const size_t chunks = (n + chunk - 1) / chunk;
  const int threads = static_cast<int>(std::min<size_t>(chunks, static_cast<size_t>(workerThreads())));
  if (threads <= 1) {
    fn(0, n);
    return;
  }
  std::atomic<size_t> next{0};
  onThreads(threads, [&](int) {
    for (size_t c; (c = next.fetch_add(1)) < chunks;) fn(c * chunk, std::min(n, (c + 1) * chunk));
  });
}

void drawCoverageText(Target& t, const std::vector<PlacedGlyph>& glyphs, float scale, const TextPlacement& p,
                      const Rgba& color, const LineState& s) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !(scale > 0) || !std::isfinite(scale)) return;
  const IRect ar = t.area();
  if (ar.empty()) return;
  Frame& f = *t.frame;
  // Screen = origin + dir * u + up * v, with u along the baseline and v up, in pixels; the inverse maps
  // each covered screen pixel back into a glyph's bitmap.
  const float det = p.dirX * p.upY - p.dirY * p.upX;
  if (!(std::fabs(det) > 1e-6f)) return;
  const float z = p.z + s.depthBias;
  const DepthMode partial = s.depth == DepthMode::TestWrite ? DepthMode::Test
                            : s.depth == DepthMode::Write   ? DepthMode::None
                                                            : s.depth;
  for (const PlacedGlyph& pg : glyphs) {
    const CoverageGlyph* g = pg.glyph.get();
    if (!g || g->width <= 0 || g->rows <= 0) continue;
    // The bitmap's corners in (u, v), then on the screen.
    const float u0 = pg.pen + g->left * scale, u1 = u0 + g->width * scale;
    const float v1 = g->top * scale, v0 = v1 - g->rows * scale;
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (float u : {u0, u1})
      for (float v : {v0, v1}) {
        const float x = p.x + p.dirX * u + p.upX * v, y = p.y + p.dirY * u + p.upY * v;
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
    // Clipped to the area while still in floats: a glyph placed far off the screen must not reach
    // a conversion to int.
    if (!(std::isfinite(minX) && std::isfinite(maxX) && std::isfinite(minY) && std::isfinite(maxY))) continue;
    const float fx0 = std::max(float(ar.x0), std::floor(minX)), fx1 = std::min(float(ar.x1), std::ceil(maxX));
    const float fy0 = std::max(float(ar.y0), std::floor(minY)), fy1 = std::min(float(ar.y1), std::ceil(maxY));
    if (!(fx0 < fx1 && fy0 < fy1)) continue;
    const int x0 = static_cast<int>(fx0), x1 = static_cast<int>(fx1);
    const int y0 = static_cast<int>(fy0), y1 = static_cast<int>(fy1);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const float dx = x + 0.5f - p.x, dy = y + 0.5f - p.y;
        const float u = (dx * p.upY - dy * p.upX) / det, v = (p.dirX * dy - p.dirY * dx) / det;
        const float fgx = std::floor((u - u0) / scale), fgy = std::floor((v1 - v) / scale);
        if (!(fgx >= 0 && fgx < float(g->width) && fgy >= 0 && fgy < float(g->rows))) continue;
        const int gx = static_cast<int>(fgx), gy = static_cast<int>(fgy);
        const uint8_t c = g->coverage[static_cast<size_t>(gy) * g->width + gx];
        if (c == 0) continue;
        const size_t i = static_cast<size_t>(y) * f.width + x;
        if (!depthPass(f, i, z, c >= 128 ? s.depth : partial)) continue;
        writePixel(f, i, color.r, color.g, color.b, color.a * (c * (1.0f / 255.0f)), true);
      }
    }
  }
}

}  // namespace render
}  // namespace zelvar
