#include "render/renderer.h"

#include "render/outline_font.h"

#include "attrs/attribute_set.h"
#include "bounding/bounding.h"
#include "core/database.h"
#include "defs/definitions.h"
#include "geom/geometry.h"
#include "geom/text.h"
#include "geom/text_extent.h"
#include "math/camera.h"
#include "math/spaces.h"
#include "options/option_parser.h"
#include "options/option_tree.h"
#include "render/draw_hooks.h"
#include "render/drivers.h"
#include "render/edges.h"
#include "render/outline_font.h"
#include "render/stroke_font.h"
#include "render/textures.h"
#include "render/transparent_runs.h"
#include "traverse/local_attributes.h"
#include "zelvar/zc_system.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace zelvar {
namespace render {

namespace {

std::vector<Renderer*> g_active;

uint64_t nextSerial() {
  static uint64_t n = 0;
  return ++n;
}

// Tessellations of unchanged items are kept between updates: an entry holds while the item is the
// same (creation sequence) and its segment's contents have not changed since.
struct TessEntry {
  uint64_t seq = 0;
  uint64_t stamp = 0;
  uint64_t used = 0;
  std::shared_ptr<Tessellation> tess;
  std::shared_ptr<EdgeTopology> topology;  // made when edges are first told apart
};
std::unordered_map<const Geometry*, TessEntry>& tessCache() {
  static std::unordered_map<const Geometry*, TessEntry> cache;
  return cache;
}
uint64_t g_updateCount = 0;
const bool g_cacheResetHooked = [] {
  Database::addResetHook([] { tessCache().clear(); });
  return true;
}();

uint64_t stampOf(const Geometry& g) {
  // Shell levels of detail live in containers outside the tree: no owner, never cached.
  return g.owner ? contentStamp(*g.owner) : ~0ull;
}

bool isShellKind(const Item& g) { return g.kind == Kind::Shell || g.kind == Kind::Mesh; }

bool cachedFresh(const TessEntry& e, const Geometry& g, uint64_t stamp) {
  return e.tess && e.seq == g.seq && e.stamp == stamp && stamp != ~0ull && e.tess->current();
}

// A shell met with no tessellation is worked out with the other stale shells of its segment on the
// worker threads: a model read as many shells (one per batch of a large file) is tessellated on every
// core at its first draw, not one shell at a time. Shells only read their own data to tessellate.
// `parts`: the normals and edges the item's draw reads; its neighbours most likely read the same.
void tessellateShellsBeside(const Geometry& g, uint64_t stamp, unsigned parts) {
  auto& cache = tessCache();
  std::vector<const Geometry*> items;
  std::vector<std::shared_ptr<Tessellation>> made;
  for (const auto& c : g.owner->children) {
    if (c->dead || !isShellKind(*c)) continue;
    const Geometry& s = static_cast<const Geometry&>(*c);
    TessEntry& e = cache[&s];
    if (&s != &g && cachedFresh(e, s, stamp)) continue;
    e.used = g_updateCount;
    e.seq = s.seq;
    e.stamp = stamp;
    e.topology.reset();
    e.tess = std::make_shared<Tessellation>();
    items.push_back(&s);
    made.push_back(e.tess);
  }
  try {
    parallelFor(items.size(), 1, [&](size_t lo, size_t hi) {
      for (size_t k = lo; k < hi; ++k) tessellate(*items[k], *made[k], parts);
    });
  } catch (...) {
    // Memory ran out: none is kept half made, each is made again by the next draw.
    for (const Geometry* s : items) cache[s].tess.reset();
    throw;
  }
}

// The item's tessellation with at least `parts` (see TessParts): a shell's normals and edges are made
// only for a draw that reads them, since a large model pays for each in memory.
std::shared_ptr<Tessellation> tessellationOf(const Geometry& g, unsigned parts) {
  auto& cache = tessCache();
  const uint64_t stamp = stampOf(g);
  TessEntry& e = cache[&g];
  e.used = g_updateCount;
  if (cachedFresh(e, g, stamp)) {
    completeTessellation(*e.tess, parts);
    return e.tess;
  }
  if (stamp != ~0ull && isShellKind(g)) {
    tessellateShellsBeside(g, stamp, parts);
    return cache[&g].tess;
  }
  e.seq = g.seq;
  e.stamp = stamp;
  e.topology.reset();
  e.tess = std::make_shared<Tessellation>();
  try {
    tessellate(g, *e.tess);
  } catch (...) {
    e.tess.reset();
    throw;
  }
  return e.tess;
}

// The edge topology of the tessellation just returned by tessellationOf for the same item.
std::shared_ptr<EdgeTopology> edgeTopologyOf(const Geometry& g, const Tessellation& t) {
  TessEntry& e = tessCache()[&g];
  if (e.tess.get() != &t) {
    // Not kept (an item outside the tree): worked out for this draw only.
    auto topo = std::make_shared<EdgeTopology>();
    buildEdgeTopology(t, *topo);
    return topo;
  }
  if (!e.topology) {
    // Kept only once whole.
    auto topo = std::make_shared<EdgeTopology>();
    buildEdgeTopology(t, *topo);
    e.topology = std::move(topo);
  }
  return e.topology;
}

// Entries not used by the last few updates go, so deleted items do not pile up.
void pruneTessCache() {
  auto& cache = tessCache();
  ++g_updateCount;
  for (auto it = cache.begin(); it != cache.end();)
    it = it->second.used + 8 < g_updateCount ? cache.erase(it) : std::next(it);
}

Rgb toRgb(const zelvar::Rgb& c) { return {c.r, c.g, c.b}; }

double defaultClock() {
  float t = 0;
  ZC_Show_Time(&t);
  return t;
}

// The depth mapping of a perspective or orthographic camera over the group's box: device z =
// scale · window z + offset.
void mapDepth(const SpaceContext& view, const WindowGroup& g, double& scale, double& offset) {
  SpaceContext ctx = view;
  ctx.objectToWorld = Matrix::identity();
  const ViewCamera& cam = ctx.camera;
  const CameraFrame fr = cameraFrame(cam);
  double vzMin = 0, vzMax = 0;
  bool any = false;
  if (g.hasBox) {
    for (int k = 0; k < 8; ++k) {
      const Vec3 c{k & 1 ? g.boxMax[0] : g.boxMin[0], k & 2 ? g.boxMax[1] : g.boxMin[1],
                   k & 4 ? g.boxMax[2] : g.boxMin[2]};
      const double vz = dot(c - cam.position, fr.F);
      if (!std::isfinite(vz)) continue;
      vzMin = any ? std::min(vzMin, vz) : vz;
      vzMax = any ? std::max(vzMax, vz) : vz;
      any = true;
    }
  }
  const double d = std::max(1e-12, fr.distance);
  if (!any || vzMax <= 0) {
    vzMin = d * 0.01;
    vzMax = d * 100;
  }
  if (cam.perspective()) {
    vzMin = std::max(vzMin, vzMax * 1e-3);
  }
  // A margin so that what lies on the box stays inside.
  const double span = std::max(vzMax - vzMin, d * 1e-6);
  vzMin -= span * 0.01;
  vzMax += span * 0.01;
  if (cam.perspective()) vzMin = std::max(vzMin, vzMax * 1e-3);
  Vec3 zn, zf;
  if (!convertPoint(ctx, Space::Viewpoint, Vec3{0, 0, vzMin}, Space::LocalWindow, zn) ||
      !convertPoint(ctx, Space::Viewpoint, Vec3{0, 0, vzMax}, Space::LocalWindow, zf) || !(zf.z > zn.z)) {
    zn.z = -1;
    zf.z = 1;
  }
  scale = (kZMax - 512.0) / (zf.z - zn.z);
  offset = 256.0 - scale * zn.z;
}

bool sameCamera(const ViewCamera& a, const ViewCamera& b) {
  auto same = [](const Vec3& p, const Vec3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
  return same(a.position, b.position) && same(a.target, b.target) && same(a.up, b.up) && a.width == b.width &&
         a.height == b.height && a.projection == b.projection && a.obliqueA == b.obliqueA &&
         a.obliqueB == b.obliqueB;
}

// Keeps the scene's box and the depth mapping of the window's own camera.
void depthMapping(const NetState& st, const Segment& seg, WindowGroup& g) {
  const Box b = segmentBox(seg);
  if (!b.empty) {
    Box w;
    w.add(b, st.objectToWorld);
    g.hasBox = true;
    for (int i = 0; i < 3; ++i) {
      g.boxMin[i] = w.min[i];
      g.boxMax[i] = w.max[i];
    }
  }
  g.camera = st.view.camera;
  mapDepth(st.view, g, g.zScale, g.zOffset);
}

// Sets a light's world direction or position from a and b (a spot's position and target) through
// the two maps. False when it has no direction there.
template <class VectorMap, class PointMap>
bool placeLight(Light& light, const Vec3& a, const Vec3& b, VectorMap vector, PointMap point) {
  if (light.kind == Light::Kind::Distant) {
    light.toLight = normalize(vector(a));
    return length(light.toLight) > 0 && isFinite(light.toLight);
  }
  light.position = point(a);
  if (light.kind == Light::Kind::Spot) {
    light.spotDir = normalize(point(b) - light.position);
    if (!(length(light.spotDir) > 0) || !isFinite(light.spotDir)) return false;
  }
  return isFinite(light.position);
}

// Whether a light follows the camera: its own options (lights inserted with options) and then its
// geometry options, read by the option parser, so "no camera relative" stays fixed.
bool cameraRelative(const LightItem& l) {
  OptionTree t;
  if (!l.d.options.empty()) t.MergeText(l.d.options);
  if (l.attrs && l.attrs->Rare().geometryOptions) t.MergeTree(*l.attrs->Rare().geometryOptions);
  const OptNode* n = t.Find("camera relative");
  return n && n->state == 1;
}

// Lights and cutting planes of a window's scene, wherever they are in it. Lights that follow the
// camera stay in camera terms: the camera that places them is the one of the geometry lit.
// Each lights or cuts every face the window draws, so a use of one met again (through a shared part)
// costs those faces in the walk's bound: a chain of a few KB would otherwise multiply its uses of a
// light by its uses of a part. The first use of each is free, so a scene that shares none is never cut.
// The walk enters only what holds a light or cutting plane: a part with none (a model of any size, a
// chain of any depth) costs it one unit, so it never stops before the drawing walk would, and a light
// after a large assembly is gathered. Further uses are charged the faces the window draws: those the
// walk met, or at least what the window's scene weighs.
class SceneCollector : public Consumer {
 public:
  SceneCollector(const Segment& start, WindowGroup& g) : start_(start), g_(g) {}
  bool enterSegment(const NetState& st, const Segment& seg) override {
    if ((&seg != &start_ && st.windowSegment == &seg) || !holdsLights(seg)) return false;
    walked_ += 1 + double(st.chain.size());
    return true;
  }
  void geometry(const NetState& st, const Geometry& item) override {
    if (item.kind == Kind::CuttingPlane || item.kind == Kind::CuttingSection) {
      const auto& c = static_cast<const CuttingItem&>(item);
      const bool again = !seen_.insert(&item).second;
      for (size_t k = 0; k + 3 < c.d.planes.size(); k += 4) {
        const double in[4] = {c.d.planes[k], c.d.planes[k + 1], c.d.planes[k + 2], c.d.planes[k + 3]};
        double out[4];
        transformPlane(st.objectToWorld, in, out);
        if (std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]) && std::isfinite(out[3]) &&
            (out[0] != 0 || out[1] != 0 || out[2] != 0)) {
          Gathered cut;
          cut.cut = true;
          cut.again = again;
          cut.plane = {out[0], out[1], out[2], out[3]};
          gathered_.push_back(cut);
        }
      }
      return;
    }
    if (!isLightKind(item.kind)) {
      // Each instance weighed as the walk weighs a part met again, by its size and its path: lighting
      // a small part costs more than its points (a cube's faces shade 24 corners, and each plane
      // adds a cap to it).
      faces_ += 1 + walkSize(item) + double(st.chain.size());
      return;
    }
    const auto& l = static_cast<const LightItem&>(item);
    Light light;
    const Net net = netOf(st);
    ColorValue cv;
    if (net.ColorOf("light", "diffuse", cv)) light.color = toRgb(cv.rgb);
    const bool relative = cameraRelative(l);
    Vec3 a, b;
    switch (item.kind) {
      case Kind::DistantLight:
        light.kind = Light::Kind::Distant;
        a = Vec3::from(l.d.direction);
        break;
      case Kind::LocalLight:
      case Kind::AreaLight:
        light.kind = Light::Kind::Local;
        a = Vec3::from(l.d.points.size() >= 3 && item.kind == Kind::AreaLight ? l.d.points.data() : l.d.position);
        break;
      case Kind::SpotLight: {
        light.kind = Light::Kind::Spot;
        a = Vec3::from(l.d.position);
        b = Vec3::from(l.d.target);
        double outer = 30, inner = 25;
        OptionList opts;
        if (ParseOptionList(l.d.options, opts)) {
          for (const OptionItem& o : opts) {
            double v;
            if (o.name == "outer cone" && ParseLeadingNumber(o.scalar, v)) outer = v;
            if (o.name == "inner cone" && ParseLeadingNumber(o.scalar, v)) inner = v;
          }
        }
        outer = std::min(89.0, std::max(0.1, outer));
        inner = std::min(outer, std::max(0.0, inner));
        light.outerCos = static_cast<float>(std::cos(outer * kDegToRad));
        light.innerCos = static_cast<float>(std::cos(inner * kDegToRad));
        break;
      }
      default:
        return;
    }
    Gathered lit;
    lit.again = !seen_.insert(&item).second;
    lit.relative = relative;
    lit.a = a, lit.b = b;
    if (!relative && !placeLight(light, a, b, [&](const Vec3& v) { return transformVector(st.objectToWorld, v); },
                                 [&](const Vec3& p) { return transformPoint(st.objectToWorld, p); }))
      return;
    lit.light = light;
    gathered_.push_back(lit);
  }

  // Hands what was gathered to the window in walk order, each use met again charged the faces it
  // lights or cuts; past the bound those uses are left out. Counts what was met and kept.
  void keep(WalkBudget& budget, GatheredCounts& n) {
    // Uses met again share the bound with what the walk met to reach them, once, as when the walk
    // itself was charged to it.
    const bool again = std::any_of(gathered_.begin(), gathered_.end(), [](const Gathered& e) { return e.again; });
    if (again) {
      budget.charge(walked_ + faces_);
      faces_ = std::max(faces_, storedWeight(start_));
    }
    for (const Gathered& e : gathered_) {
      if (e.cut) {
        ++n.cuts;
        if (g_.cuts.size() >= kMaxClipPlanes || (e.again && !budget.charge(faces_))) continue;
        g_.cuts.push_back(e.plane);
        ++n.cutsKept;
        continue;
      }
      ++n.lights;
      if (e.again && !budget.charge(faces_)) continue;
      if (e.relative) g_.relative.push_back({e.light, e.a, e.b});
      else g_.lights.lights.push_back(e.light);
      ++n.lightsKept;
    }
  }

 private:
  struct Gathered {
    bool cut = false, again = false, relative = false;
    Light light;
    Vec3 a, b;  // in camera terms, for a light that follows the camera
    std::array<double, 4> plane{};
  };
  // Whether the segment, or anything it includes or references, holds a light or cutting plane: each
  // segment worked out once a window.
  bool holdsLights(const Segment& seg) {
    return holdsBelow(
        seg, holds_,
        [](const Item& item) {
          return isLightKind(item.kind) || item.kind == Kind::CuttingPlane || item.kind == Kind::CuttingSection;
        },
        false);
  }

  const Segment& start_;
  WindowGroup& g_;
  std::vector<Gathered> gathered_;
  std::unordered_set<const Item*> seen_;
  SegmentFacts holds_;
  double faces_ = 0;   // what the window draws, in the walk's units
  double walked_ = 0;  // the segments the walk entered, in the same units
};

bool optionNumber(const OptionTree& t, const char* name, double& v) {
  const OptNode* n = t.Find(name);
  if (!n) return false;
  if (n->hasScalar) return ParseLeadingNumber(n->scalar, v);
  if (!n->tuple.empty()) return ParseNumber(n->tuple[0], v);
  return false;
}

SVert svert(const Rgb& c, float a = 1) {
  SVert v;
  v.r = c.r, v.g = c.g, v.b = c.b, v.a = a;
  return v;
}

std::u32string decodeText(const TextData& t) {
  std::u32string out;
  if (t.wide) {
    for (size_t i = 0; i < t.utf16.size(); ++i) {
      char32_t c = t.utf16[i];
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < t.utf16.size() && t.utf16[i + 1] >= 0xDC00 && t.utf16[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (t.utf16[i + 1] - 0xDC00);
        ++i;
      }
      out.push_back(c);
    }
    return out;
  }
  const std::string& s = t.utf8;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (n < 0 || i + n >= s.size() + (n == 0 ? 1 : 0)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t cp = n == 0 ? c : c & (0x3F >> n);
    bool ok = true;
    for (int k = 1; k <= n; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    out.push_back(ok ? cp : 0xFFFD);
    i += ok ? n + 1 : 1;
  }
  return out;
}

// The pixels a projected segment plots within a frame of W x H: its longer side once clipped.
double lineCover(const SVert& a, const SVert& b, float W, float H) {
  double t0 = 0, t1 = 1;
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double p[4] = {-dx, dx, -dy, dy}, q[4] = {a.x - 0.0, W - double(a.x), a.y - 0.0, H - double(a.y)};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return 0;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  if (!(t0 <= t1)) return 0;
  const double plotted = std::max(std::fabs(dx), std::fabs(dy)) * (t1 - t0) + 1;
  return std::isfinite(plotted) ? plotted : 0;
}

// Lines gathered for one command: vertices and the run length of each polyline.
struct LineBatch {
  std::vector<SVert> v;
  std::vector<int> runs;
};

void recordLines(DrawList& list, std::shared_ptr<LineBatch> b, const LineState& ls) {
  if (b->runs.empty()) return;
  const size_t held = b->v.capacity() * sizeof(SVert) + b->runs.capacity() * sizeof(int);
  list.add([b, ls](Target& t) {
    size_t at = 0;
    for (int n : b->runs) {
      drawPolyline(t, &b->v[at], static_cast<size_t>(n), ls);
      at += static_cast<size_t>(n);
    }
  }, held);
}

// The start-cap glyph of a line style ("start cap = <glyph>"): its filled figures as point loops in
// glyph units, x along the line. Empty when the pattern names no line style with a cap.
std::vector<std::vector<float>> startCap(const std::string& pattern) {
  std::vector<std::vector<float>> figures;
  const defs::Definition* style = defs::find(defs::lineStyles(), pattern);
  if (!style) return figures;
  OptionTree t;
  if (!t.MergeText(style->text)) return figures;
  std::string cap = t.ShowOne("start cap");
  if (cap.size() >= 2 && (cap.front() == '\'' || cap.front() == '"')) cap = cap.substr(1, cap.size() - 2);
  const defs::Definition* glyph = cap.empty() ? nullptr : defs::find(defs::glyphs(), cap);
  if (!glyph || glyph->bytes.size() < 3) return figures;
  const std::vector<int8_t>& b = glyph->bytes;
  const float ox = b[1], oy = b[2];
  // Figures: a count and that many points; a count of -1 marks the next figure as filled, 0 ends.
  size_t i = 3;
  bool filled = false;
  while (i < b.size()) {
    const int n = b[i++];
    if (n == 0) break;
    if (n < 0) {
      filled = true;
      continue;
    }
    if (i + static_cast<size_t>(n) * 2 > b.size()) break;
    std::vector<float> loop;
    for (int k = 0; k < n; ++k) loop.insert(loop.end(), {b[i + k * 2] - ox, b[i + k * 2 + 1] - oy});
    i += static_cast<size_t>(n) * 2;
    if (filled && n >= 3) figures.push_back(loop);
    filled = false;
  }
  return figures;
}

}  // namespace

DrawHooks& drawHooks() {
  static DrawHooks hooks;
  return hooks;
}

Renderer* activeRenderer() { return g_active.empty() ? nullptr : g_active.back(); }

const LightingModel& WindowGroup::lightingFor(const ViewCamera& cam, bool rightHanded) const {
  if (litValid && litRightHanded == rightHanded && sameCamera(cam, litCamera)) return lit;
  lit = lights;
  const CameraFrame fr = cameraFrame(cam);
  lit.eye = cam.position;
  lit.viewDir = fr.F;
  lit.perspective = cam.perspective();
  // Camera terms are the screen's: x to the right, which a right-handed world draws at -X.
  const Vec3 right = rightHanded ? -fr.X : fr.X;
  for (const RelativeLight& r : relative) {
    Light light = r.light;
    if (placeLight(light, r.a, r.b, [&](const Vec3& v) { return right * v.x + fr.Y * v.y + fr.F * v.z; },
                   [&](const Vec3& p) { return cam.position + right * p.x + fr.Y * p.y + fr.F * p.z; }))
      lit.lights.push_back(light);
  }
  litCamera = cam;
  litRightHanded = rightHanded;
  litValid = true;
  return lit;
}

namespace {

constexpr size_t kHeldBytes = size_t(64) << 20, kHeldTransparentBytes = size_t(256) << 20;
std::atomic<size_t> g_heldBytes{kHeldBytes}, g_heldTransparentBytes{kHeldTransparentBytes};

}  // namespace

size_t defaultHeldBytes(bool transparent) { return transparent ? g_heldTransparentBytes : g_heldBytes; }

void setDefaultHeldBytes(size_t opaque, size_t transparent) {
  g_heldBytes = opaque ? opaque : kHeldBytes;
  g_heldTransparentBytes = transparent ? transparent : kHeldTransparentBytes;
}

Renderer::Renderer(Segment& driver, Frame& frame, const RenderLimits& limits)
    : serial(nextSerial()), driver_(driver), frame_(frame), limits_(limits) {}

Renderer::~Renderer() {
  for (Cap& c : caps_) Database::get().unregisterTree(*c.item);
}

namespace {

// Text for a vector sink. Each glyph is advanced by the font that draws it: a stroke glyph placed by
// the outline font's advances overlaps or drifts from its neighbours.
void drawVectorText(Target& tg, const TextDraw& t) {
  VectorSink& sink = *tg.frame->sink;
  const TextPlacement& p = t.place;
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.size) || !(p.size > 0)) return;
  if (sink.takesGlyphOutlines() && t.advances.size() == t.text.size() && font::available()) {
    std::vector<std::vector<std::array<float, 2>>> contours;
    float pen = 0;
    for (size_t k = 0; k < t.text.size(); ++k) {
      const auto o = font::outline(t.text[k]);
      if (o && !o->contours.empty()) {
        contours.clear();
        float u0 = 1e30f, u1 = -1e30f, v0 = 1e30f, v1 = -1e30f;
        for (const auto& c : o->contours) {
          contours.emplace_back();
          contours.back().reserve(c.size());
          for (const auto& e : c) {
            const float u = pen + e[0] * p.size, v = e[1] * p.size;
            u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
            contours.back().push_back({p.x + p.dirX * u + p.upX * v, p.y + p.dirY * u + p.upY * v});
          }
        }
        SVert at;
        const float um = (u0 + u1) / 2, vm = (v0 + v1) / 2;
        at.x = p.x + p.dirX * um + p.upX * vm;
        at.y = p.y + p.dirY * um + p.upY * vm;
        at.z = p.z;
        at.r = t.color.r, at.g = t.color.g, at.b = t.color.b, at.a = t.color.a;
        sink.glyph(tg.clip, contours, at, t.line);
      }
      pen += t.advances[k];
    }
    return;
  }
  // The stroke font's own advances; the block moves so that its anchor keeps its place.
  TextPlacement sp = p;
  const float strokeWidth =
      static_cast<float>(kStrokeAdvance) / kStrokeEm * p.size * p.spacing * static_cast<float>(t.text.size());
  const float shift = (t.width - strokeWidth) * t.align;
  sp.x += p.dirX * shift;
  sp.y += p.dirY * shift;
  drawStrokeText(tg, t.text, sp, t.color, t.line);
}

}  // namespace

bool Renderer::drawCapItem(const Geometry& item) {
  // Asked of every item drawn, and an update may make a cap per plane per item: looked up, not searched.
  const auto found = capIndex_.find(&item);
  if (found == capIndex_.end()) return false;
  const Cap& c = caps_[found->second];
  if (c.group < 0 || c.group >= static_cast<int>(groups_.size())) return true;
  WindowGroup& g = *groups_[c.group];
  MeshInput in;
  in.points = c.item->d.points.data();
  in.pointCount = c.item->d.points.size() / 3;
  in.normals = c.normals.data();
  in.triangles = c.tris.data();
  in.triangleCount = c.tris.size() / 3;
  recordMesh(g.main, in, c.state, g.lightingFor(c.camera, c.rightHanded), &g.transparent);
  return true;
}

const WindowGroup* Renderer::currentGroup() const {
  return groupStack_.empty() ? nullptr : groups_[groupStack_.back()].get();
}

bool Renderer::overBudget() {
  if (stopped_) return true;
  if (limits_.budget > 0) {
    const double now = limits_.clock ? limits_.clock() : defaultClock();
    if ((now - start_) + segments_ * limits_.segmentCost > limits_.budget) stopped_ = true;
  }
  if (!stopped_ && limits_.checkEvents && segments_ > 0 && segments_ % 100 == 0 && limits_.checkEvents(segments_))
    stopped_ = true;
  return stopped_;
}

bool Renderer::run() {
  pruneTessCache();
  start_ = limits_.clock ? limits_.clock() : defaultClock();
  fill_ = FillBudget{kFillFrames * double(frame_.width) * double(frame_.height), false};
  drawnOnce_.clear();
  creditedUses_.clear();
  linesDrawnOnce_.clear();
  fillSpentBy_ = "faces";
  spills_.clear();
  drawnImages_.clear();
  laidText_.clear();
  laidTextBytes_ = 0;
  walkCut_.clear();
  sortNote_.clear();
  lightsCut_ = false;
  lightUses_ = {};
  walkBudget_ = std::make_unique<WalkBudget>(driver_, "drawing");
  lightsBudget_ = std::make_unique<WalkBudget>(driver_, "drawing");
  lightsWalk_ = std::make_unique<WalkBudget>(driver_, "drawing");
  {
    // Popped however the walk ends (an allocation that fails ends it).
    struct Active {
      explicit Active(Renderer* r) { g_active.push_back(r); }
      ~Active() { g_active.pop_back(); }
    } active(this);
    // Items are filtered here: an item whose only visible kind is an edge sub-kind ("everything = off,
    // edges = (silhouettes)") still draws.
    TraversalOptions options;
    options.skipInvisible = false;
    options.budget = walkBudget_.get();
    options.pruneHidden = true;
    options.passDrawless = true;
    walk_ = std::make_unique<Traversal>(*this, options);
    walk_->walk(driver_);
  }
  if (walkBudget_->exhausted() && walkCut_.empty()) walkCut_ = walkBudget_->note();
  if (walk_->deepCut() && walkCut_.empty()) walkCut_ = depthNote("drawing", driver_);
  // One list: each window's background, faces, blended faces, hidden and visible lines; a subwindow
  // after everything of its owner.
  DrawList all;
  for (auto& g : groups_) {
    all.append(g->background);
    all.append(g->main);
    all.append(g->post);
    if (g->grey) {
      const IRect r = g->rect;
      all.add([r](Target& t) { greyRect(t, r); });
    }
  }
  all.execute(frame_, workerThreads());
  drawnImages_.clear();
  laidText_.clear();
  laidTextBytes_ = 0;
  return !stopped_;
}

int Renderer::openGroup(const NetState& st, const Segment& seg) {
  auto g = std::make_unique<WindowGroup>();
  const IRect parent = groupStack_.empty() ? frame_.bounds() : groups_[groupStack_.back()]->rect;
  IRect rect = parent;
  SpaceContext ctx = st.view;
  ctx.objectToWorld = Matrix::identity();
  Matrix m;
  // The driver's own window is the whole frame unless a subscreen places it.
  if ((&seg != &driver_ || !ctx.windows.empty()) && spaceTransform(ctx, Space::LocalWindow, Space::OuterPixels, m)) {
    const Vec3 a = transformPoint(m, Vec3{-1, 1, 0}), b = transformPoint(m, Vec3{1, -1, 0});
    auto clampi = [](double v) { return static_cast<int>(std::max(-1e6, std::min(1e6, std::floor(v + 0.5)))); };
    if (isFinite(a) && isFinite(b))
      rect = {clampi(std::min(a.x, b.x)), clampi(std::min(a.y, b.y)), clampi(std::max(a.x, b.x)) + 1,
              clampi(std::max(a.y, b.y)) + 1};
  }
  g->rect = rect.intersect(parent);
  depthMapping(st, seg, *g);
  SceneCollector collect(seg, *g);
  std::vector<const Item*> above(st.chain.begin(), st.chain.end());
  // The walk is charged as the drawing walk is, for a part of what that visits: past its bound the
  // drawing walk is cut too, and says so. Further uses are charged to a bound of their own.
  TraversalOptions lightsWalk;
  lightsWalk.budget = lightsWalk_.get();
  Traversal lights(collect, lightsWalk);
  lights.walk(seg, above);
  collect.keep(*lightsBudget_, lightUses_);
  if (lightsBudget_->exhausted() && (walkCut_.empty() || lightsCut_)) {
    // The counts so far, over every window of the update.
    const GatheredCounts& n = lightUses_;
    lightsBudget_->setRest(std::to_string(n.lightsKept) + " of the " + std::to_string(n.lights) + " lights and " +
                           std::to_string(n.cutsKept) + " of the " + std::to_string(n.cuts) +
                           " cutting planes it gathers are kept, the rest left out");
    walkCut_ = lightsBudget_->note();
    lightsCut_ = true;
  }
  if (lights.deepCut() && walkCut_.empty()) walkCut_ = depthNote("drawing", driver_);
  {
    const Net net = netOf(st);
    ColorValue cv;
    if (net.ColorOf("ambient", "diffuse", cv)) g->lights.ambient = toRgb(cv.rgb);
    const OptionTree ro = net.RenderingOptions();
    const OptNode* grey = ro.Find("force grayscale");
    g->grey = grey && grey->state == 1;
  }
  const int index = static_cast<int>(groups_.size());
  groups_.push_back(std::move(g));
  groupStack_.push_back(index);
  if (!drawHooks().window || !drawHooks().window(*this, st, seg, groups_[index]->rect))
    drawWindowBackground(st, seg, groups_[index]->rect);
  const IRect r = groups_[index]->rect;
  groups_[index]->background.add([r](Target& t) { clearDepth(t, r); });
  return index;
}

void Renderer::drawWindowBackground(const NetState& st, const Segment&, const IRect& rect) {
  if (groupStack_.empty()) return;
  WindowGroup& g = *groups_[groupStack_.back()];
  const Net net = netOf(st);
  ColorValue cv;
  Rgba top{1, 1, 1, 1}, bottom{0, 0, 0, 1};
  std::string texture;
  if (net.ColorOf("window", "diffuse", cv)) {
    top = {cv.rgb.r, cv.rgb.g, cv.rgb.b, 1};
    if (!cv.textures().empty()) texture = cv.textures()[0];
  }
  if (net.ColorOf("window contrast", "diffuse", cv)) bottom = {cv.rgb.r, cv.rgb.g, cv.rgb.b, 1};
  const std::string pattern =
      ToLower(net.StringValue(&RareAttributes::windowPattern, "window pattern").value_or("solid"));
  const std::string frameText = ToLower(net.StringValue(&RareAttributes::windowFrame, "window frame").value_or("off"));
  if (pattern == "clear") noteOutsideInput();  // drawn over the earlier picture
  if (pattern != "clear") {
    // Stretched over the visible part: a texture fed row by row is asked for the rows shown only.
    const TextureRows rows{rect.y1 - rect.y0, 0, rect.y1 - rect.y0};
    std::shared_ptr<const Texture> tex = texture.empty() ? nullptr : findTexture(texture, st.segment(), &rows);
    if (tex) {
      g.background.add([rect, tex](Target& t) { fillTexture(t, rect, rect, *tex); });
    } else if (pattern == "down") {
      g.background.add([rect, top, bottom](Target& t) { fillGradient(t, rect, rect, top, bottom); });
    } else if (pattern == "up") {
      g.background.add([rect, top, bottom](Target& t) { fillGradient(t, rect, rect, bottom, top); });
    } else {
      g.background.add([rect, top](Target& t) { fillRect(t, rect, top); });
    }
  }
  if (frameText == "on" || frameText == "single") {
    const Rgba edge{bottom.r, bottom.g, bottom.b, 1};
    g.background.add([rect, edge](Target& t) { frameRect(t, rect, edge); });
  }
}

std::string Renderer::leftOut() const {
  if (!walkCut_.empty()) return walkCut_;
  if (walkBudget_ && walkBudget_->exhausted()) return walkBudget_->note();
  if (!fill_.spent) return sortNote_;
  const std::string what = fillSpentBy_;
  return "the " + what + " would cover the picture more than " + std::to_string(int(kFillFrames)) +
         " times over: the " + what + " past that and the rest of the scene are left out of it";
}

namespace {

// Whether the item, or a segment's own attributes, may draw outside the box its segment keeps (text,
// images, markers of any size, an include's own matrix, a segment left out of boxes) or change what
// the view is (a window, camera, style or callback).
bool spillsOutOfBox(const Item& item) {
  if (item.kind == Kind::Segment) {
    const auto& seg = static_cast<const Segment&>(item);
    if (!seg.extras().styles.empty() || excludesBounding(seg)) return true;
  }
  if (const AttributeSet* a = item.attrs.get()) {
    const RareAttributes& r = a->Rare();
    if (r.window || r.camera || !r.callbacks.empty()) return true;
    if ((item.kind == Kind::Include || item.kind == Kind::Reference) && a->modellingMatrix) return true;
  }
  switch (item.kind) {
    case Kind::Segment:
    case Kind::Include:
    case Kind::Reference:
    case Kind::Shell:
    case Kind::Mesh:
    case Kind::Polygon:
    case Kind::Polyline:
    case Kind::Line:
      return false;
    default:
      return item.isGeometry();
  }
}

}  // namespace

// Uses of a part beside the view draw nothing, but walking them would project each of their points
// and charge them to the walk's bound: an assembly beside the view would leave out what follows it.
// The segment's box, widened by a frame on each side for line and edge weights and vertex markers,
// must lie wholly beyond one side of the window.
bool Renderer::outsideView(const NetState& st, const Segment& seg) {
  if (groupStack_.empty()) return false;
  const WindowGroup& g = *groups_[groupStack_.back()];
  if (holdsBelow(seg, spills_, &spillsOutOfBox, true) || !netOf(st).Callbacks().empty()) return false;
  const Box b = segmentBox(seg);
  if (b.empty) return false;
  const Matrix M = objectToRows(st, g);
  const double margin = std::max(frame_.width, frame_.height);
  const double x0 = g.rect.x0 - margin, x1 = g.rect.x1 + margin, y0 = g.rect.y0 - margin, y1 = g.rect.y1 + margin;
  // Each side a plane in clip terms: a box with every corner beyond it has no point inside.
  bool beyond[4] = {true, true, true, true};
  for (int k = 0; k < 8; ++k) {
    const Vec3 c{k & 1 ? b.max.x : b.min.x, k & 2 ? b.max.y : b.min.y, k & 4 ? b.max.z : b.min.z};
    double h[4];
    for (int i = 0; i < 4; ++i) h[i] = M.m[i] * c.x + M.m[4 + i] * c.y + M.m[8 + i] * c.z + M.m[12 + i];
    beyond[0] = beyond[0] && h[0] < x0 * h[3];
    beyond[1] = beyond[1] && h[0] > x1 * h[3];
    beyond[2] = beyond[2] && h[1] < y0 * h[3];
    beyond[3] = beyond[3] && h[1] > y1 * h[3];
  }
  return beyond[0] || beyond[1] || beyond[2] || beyond[3];
}

bool Renderer::enterSegment(const NetState& st, const Segment& seg) {
  if (overBudget() || fill_.spent) return false;
  if (st.windowSegment != &seg && outsideView(st, seg)) return false;
  ++segments_;
  Level lv;
  if (st.windowSegment == &seg || groupStack_.empty()) lv.group = openGroup(st, seg);
  levels_.push_back(lv);
  if (drawHooks().segment && drawHooks().segment(*this, st, seg)) {
    // The callback drew (or skipped) the segment and everything below it.
    leaveSegment(st, seg);
    return false;
  }
  return true;
}

void Renderer::leaveSegment(const NetState&, const Segment&) {
  if (levels_.empty()) return;
  const Level lv = levels_.back();
  levels_.pop_back();
  if (lv.group >= 0) {
    WindowGroup& g = *groups_[lv.group];
    g.transparent.flush(g.main);
    if (!g.deferred.empty()) splitDeferredRuns(g);
    if (!groupStack_.empty() && groupStack_.back() == lv.group) groupStack_.pop_back();
  }
}

void Renderer::drawSegmentBody(const NetState& st, const Segment& seg) {
  if (!walk_) return;
  walk_->visitContents(st, seg);
}

void Renderer::splitDeferredRuns(WindowGroup& g) {
  std::vector<WindowGroup::DeferredRun> runs;
  runs.swap(g.deferred);
  // The depth of the window's faces as they will be drawn.
  Frame depth;
  depth.resize(frame_.width, frame_.height);
  depth.clear(Rgba{});
  if (g.drained) {
    // What of the window is drawn already left its faces' depth in the frame.
    const IRect r = g.rect.intersect(frame_.bounds());
    for (int y = r.y0; y < r.y1; ++y) {
      const size_t at = static_cast<size_t>(y) * frame_.width;
      std::copy(frame_.depth.begin() + at + r.x0, frame_.depth.begin() + at + r.x1,
                depth.depth.begin() + at + r.x0);
    }
  }
  g.main.execute(depth, workerThreads());
  const int W = frame_.width, H = frame_.height;
  // A line is seen where it lies in front of the farthest face around it, so that a line on a face
  // (or along its border) is not lost to the face's own depth steps.
  auto seen = [&](const SVert& p, float bias) {
    const int x = static_cast<int>(std::floor(p.x)), y = static_cast<int>(std::floor(p.y));
    if (x < 0 || y < 0 || x >= W || y >= H) return true;
    float far = 0;
    for (int j = std::max(0, y - 1); j <= std::min(H - 1, y + 1); ++j)
      for (int i = std::max(0, x - 1); i <= std::min(W - 1, x + 1); ++i)
        far = std::max(far, depth.depth[static_cast<size_t>(j) * W + i]);
    return p.z + bias <= far + 1;
  };
  auto lerp = [](const SVert& a, const SVert& b, float t) {
    SVert v = a;
    v.x = a.x + (b.x - a.x) * t;
    v.y = a.y + (b.y - a.y) * t;
    v.z = a.z + (b.z - a.z) * t;
    v.q = a.q + (b.q - a.q) * t;
    return v;
  };
  for (WindowGroup::DeferredRun& d : runs) {
    // One sample per pixel along the run: its start point and whether it is seen.
    struct Sample {
      SVert at;
      bool seen;
    };
    std::vector<Sample> samples;
    for (size_t k = 0; k + 1 < d.v.size(); ++k) {
      const SVert& a = d.v[k];
      const SVert& b = d.v[k + 1];
      const float len = std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
      const int steps = std::max(1, std::min(1 << 16, static_cast<int>(std::ceil(len))));
      for (int i = 0; i < steps; ++i)
        samples.push_back({lerp(a, b, static_cast<float>(i) / steps),
                           seen(lerp(a, b, (i + 0.5f) / steps), d.line.depthBias)});
    }
    if (samples.empty()) continue;
    // A stretch of one or two pixels between others is where a hidden line meets a seen one: it
    // goes with what comes before it.
    for (size_t i = 0; i < samples.size();) {
      size_t j = i;
      while (j < samples.size() && samples[j].seen == samples[i].seen) ++j;
      if (j - i <= 2 && !(i == 0 && j == samples.size())) {
        const bool other = i > 0 ? samples[i - 1].seen : samples[j].seen;
        for (size_t k = i; k < j; ++k) samples[k].seen = other;
      }
      i = j;
    }
    std::vector<std::pair<std::vector<SVert>, bool>> pieces;
    for (size_t i = 0; i < samples.size(); ++i) {
      if (pieces.empty() || pieces.back().second != samples[i].seen) {
        if (!pieces.empty()) pieces.back().first.push_back(samples[i].at);
        pieces.push_back({{samples[i].at}, samples[i].seen});
      } else if (i > 0) {
        pieces.back().first.push_back(samples[i].at);
      }
    }
    pieces.back().first.push_back(d.v.back());
    for (auto& piece : pieces) {
      // Collinear samples of one segment make one piece of few points: keep the run's corners only.
      std::vector<SVert> pts;
      for (const SVert& p : piece.first) {
        if (pts.size() >= 2) {
          const SVert& a = pts[pts.size() - 2];
          const SVert& b = pts.back();
          const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
          if (std::fabs(cross) < 1e-3f) {
            pts.back() = p;
            continue;
          }
        }
        pts.push_back(p);
      }
      if (pts.size() < 2) continue;
      if (!piece.second && !d.showHidden) continue;
      if (drawHooks().dcPoints(*this, d.state, d.point, pts.data(), static_cast<int>(pts.size()))) continue;
      auto batch = std::make_shared<LineBatch>();
      batch->v = pts;
      batch->runs.push_back(static_cast<int>(pts.size()));
      LineState ls = d.line;
      if (!piece.second) {
        ls.depth = DepthMode::None;
        const float k = d.dim;
        for (SVert& v : batch->v) v.r = v.r * k + (1 - k), v.g = v.g * k + (1 - k), v.b = v.b * k + (1 - k);
      }
      recordLines(g.post, batch, ls);
    }
  }
}

void Renderer::drawClipped(const IRect& clip, const std::function<void()>& draw) {
  if (groupStack_.empty()) return;
  const IRect r = clips_.empty() ? clip : clip.intersect(clips_.back());
  WindowGroup& g = *groups_[groupStack_.back()];
  // Blended faces wait for the end of the window; those of the clipped part go before it ends.
  g.transparent.flush(g.main);
  auto push = [r](Target& t) {
    t.saved.push_back(t.clip);
    t.clip = t.clip.intersect(r);
  };
  auto pop = [](Target& t) {
    if (t.saved.empty()) return;
    t.clip = t.saved.back();
    t.saved.pop_back();
  };
  g.main.add(push);
  g.post.add(push);
  clips_.push_back(r);
  draw();
  clips_.pop_back();
  g.transparent.flush(g.main);
  g.main.add(pop);
  g.post.add(pop);
}

void Renderer::geometry(const NetState& st, const Geometry& item) {
  if (stopped_ || fill_.spent) return;
  const uint32_t kinds = kindBitsOf(item);
  if (!(kinds & st.visible) && (!(kinds & kBitEdges) || !visibleEdgeKinds(netOf(st).Visibility()))) return;
  if (!drawHooks().geometry || !drawHooks().geometry(*this, st, item)) drawGeometry(st, item);
  drawHeldPastBound();
}

void Renderer::drawHeldPastBound() {
  // Only a window with nothing of an enclosing window still to come before it, no clip of a part
  // open (its end is a command of its own), and a frame of pixels: a page's sink takes its primitives
  // all at once. Its opaque faces are drawn early only while it is the window drawn last; its blended faces
  // whenever they are merged, or drawn in runs.
  if (groupStack_.size() != 1 || !clips_.empty() || frame_.sink || frame_.depth.empty()) return;
  const size_t current = static_cast<size_t>(groupStack_.back());
  WindowGroup& g = *groups_[current];
  bool drawNow =
      current + 1 == groups_.size() && g.main.heldBytes() + g.background.heldBytes() > limits_.heldBytes;
  if (g.transparent.heldBytes > limits_.heldTransparentBytes) {
    // Written out, they are merged at the window's end with what comes later, and drawn there in
    // the order of one sort; the runs merged come in parts, drawn before the next is made. Its
    // subwindows come after the window whenever they were recorded.
    g.transparent.drawNow = [this, current] { drawHeldThrough(current); };
    if (!g.transparent.spill()) {
      const size_t bound = limits_.heldTransparentBytes;
      const auto size = [](uint64_t bytes) {
        return bytes >> 20 ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes) + " bytes";
      };
      if (sortNote_.empty() && g.transparent.spillFull())
        sortNote_ = "the blended faces came to more than " + size(TransparentRuns::mostBytes()) +
                    " written out to be sorted together: those past that are drawn sorted in runs of " +
                    size(bound) + ", each over the one before";
      if (sortNote_.empty())
        sortNote_ = "the blended faces held more than " + size(bound) +
                    " and could not be written out to be sorted with the rest: they are drawn sorted in "
                    "runs of that size, each over the one before";
      g.transparent.flush(g.main);
      drawNow = true;
    }
  }
  if (drawNow) drawHeldThrough(current);
}

void Renderer::drawHeldThrough(size_t last) {
  WindowGroup& g = *groups_[last];
  DrawList now;
  for (size_t k = 0; k < last; ++k) {
    WindowGroup& done = *groups_[k];
    now.append(done.background);
    now.append(done.main);
    now.append(done.post);
    if (done.grey) {
      const IRect r = done.rect;
      now.add([r](Target& t) { greyRect(t, r); });
    }
    done.background.clear();
    done.main.clear();
    done.post.clear();
    done.grey = false;
  }
  now.append(g.background);
  now.append(g.main);
  g.background.clear();
  g.main.clear();
  g.drained = true;
  now.execute(frame_, workerThreads());
}

Look Renderer::lookAt(const NetState& st, const Item&) const {
  // Items that set nothing of their own share their segment's net node, and so its look.
  const Net net = netOf(st);
  LookMemo& memo = lookMemo_;
  if (memo.valid && memo.node == net.node()) return memo.look;
  memo.valid = false;
  memo.node = net.node();
  memo.look = lookOf(net);
  memo.valid = true;
  return memo.look;
}

namespace {

bool culls(const Net& net) {
  const OptionTree& he = net.Heuristics();
  const OptNode* cull = he.Find("backplane cull");
  if (!cull) cull = he.Find("backplane culling");
  return cull && cull->state == 1;
}

}  // namespace

Look Renderer::lookOf(const Net& net) const {
  // What does not come from the colours and the single values is the same while the classes it is
  // read from are: most shapes differ from their neighbours in colour alone.
  // Of the heuristics only culling is read, and readers set them on every shape: kept by its value.
  const void* const from[] = {&net.RenderingOptions(), &net.Visibility(), &net.Callbacks(), &net.TextFont(),
                              net.SetColorMap()};
  const bool cull = culls(net);
  LookMemo& rest = lookRest_;
  const uint64_t version = Database::sceneVersion();  // a colour map is kept where it is set
  if (!rest.valid || rest.version != version || !std::equal(std::begin(from), std::end(from), std::begin(rest.from))) {
    rest.valid = false;
    rest.node = net.node();
    rest.version = version;
    std::copy(std::begin(from), std::end(from), std::begin(rest.from));
    rest.look = lookRestOf(net);
    rest.valid = true;
  }
  Look L = rest.look;
  L.cull = cull;
  ColorValue cv;
  if (net.ColorOf("face", "diffuse", cv)) {
    L.face = toRgb(cv.rgb);
    if (!cv.textures().empty()) L.faceTexture = cv.textures()[0];
  }
  if (net.ColorOf("face", "transmission", cv))
    L.faceAlpha = std::min(1.0f, std::max(0.0f, 1.0f - (cv.rgb.r + cv.rgb.g + cv.rgb.b) / 3.0f));
  if (net.ColorOf("face", "specular", cv)) L.specular = toRgb(cv.rgb);
  if (net.ColorOf("face", "emission", cv)) L.emission = toRgb(cv.rgb);
  if (net.ColorOf("face", "gloss", cv) && std::isfinite(cv.index)) L.gloss = std::max(0.0f, std::min(cv.index, 512.0f));
  if (net.ColorOf("edge", "diffuse", cv)) L.edge = toRgb(cv.rgb);
  if (net.ColorOf("line", "diffuse", cv)) L.line = toRgb(cv.rgb);
  if (net.ColorOf("marker", "diffuse", cv)) L.marker = toRgb(cv.rgb);
  if (net.ColorOf("text", "diffuse", cv)) L.text = toRgb(cv.rgb);
  if (net.ColorOf("cut face", "diffuse", cv)) L.cutFace = toRgb(cv.rgb);
  else L.cutFace = L.face;
  if (net.ColorOf("cut edge", "diffuse", cv)) L.cutEdge = toRgb(cv.rgb);
  else L.cutEdge = L.edge;
  auto weight = [](std::optional<float> v, float def) {
    return v && std::isfinite(*v) ? std::max(0.0f, std::min(*v, 256.0f)) : def;
  };
  L.lineWeight = weight(net.FloatValue(&RareAttributes::lineWeight, "line weight"), 1);
  L.edgeWeight = weight(net.FloatValue(&RareAttributes::edgeWeight, "edge weight"), 1);
  L.markerSize = weight(net.FloatValue(&RareAttributes::markerSize, "marker size"), 1);
  L.markerSymbol = net.StringValue(&RareAttributes::markerSymbol, "marker symbol").value_or("(*)");
  L.linePattern = net.StringValue(&RareAttributes::linePattern, "line pattern").value_or("---");
  L.edgePattern = net.StringValue(&RareAttributes::edgePattern, "edge pattern").value_or("---");
  L.textAlignment = net.StringValue(&RareAttributes::textAlignment, "text alignment").value_or("**");
  L.textSpacing = weight(net.FloatValue(&RareAttributes::textSpacing, "text spacing"), 1);
  if (std::optional<std::array<float, 3>> path = net.TextPath()) L.textPath = *path;
  return L;
}

Look Renderer::lookRestOf(const Net& net) {
  Look L;
  const OptionTree& ro = net.RenderingOptions();
  if (const OptNode* n = ro.Find("lighting"); n && n->state == 0) L.lighting = false;
  if (const OptNode* n = ro.Find("lighting interpolation")) {
    if (n->state == 0) L.flat = true;
    for (const OptNode& k : n->kids)
      if ((k.name == "faces" || k.name == "face") && k.state == 0) L.flat = true;
  }
  const std::string hsra = ToLower(ro.ShowOne("hsra"));
  if (hsra == "hidden line" || hsra == "fast hidden line") L.hsr = Look::Hsr::HiddenLine;
  else if (hsra == "painters" || hsra == "z-sort only") L.hsr = Look::Hsr::Painter;
  else if (hsra == "priority") L.hsr = Look::Hsr::Priority;
  if (const OptNode* n = ro.Find("hidden line removal options")) {
    for (const OptNode& k : n->kids) {
      if (k.name == "visibility") L.hlrShowHidden = k.state == 1 || (k.hasScalar && ToLower(k.scalar) == "on");
      if (k.name == "render faces") L.hlrRenderFaces = k.state != 0;
      double v;
      if (k.name == "dim factor" && k.hasScalar && ParseLeadingNumber(k.scalar, v) && v >= 0 && v <= 1)
        L.hlrDim = static_cast<float>(v);
    }
  }
  if (const OptNode* n = ro.Find("depth range"); n && n->tuple.size() >= 2) {
    double a, b;
    if (ParseNumber(n->tuple[0], a) && ParseNumber(n->tuple[1], b) && a >= 0 && b <= 1 && a <= b) {
      L.depthLo = static_cast<float>(a);
      L.depthHi = static_cast<float>(b);
    }
  }
  double v;
  if (optionNumber(ro, "image scale", v) && std::isfinite(v) && v >= 0) L.imageScale = static_cast<float>(v);
  if (const OptNode* n = ro.Find("image tint"); n && n->state != 0) {
    zelvar::Rgb tint;
    // The option tree nests "(r=1 g=0 b=0)" by its blanks; the colour is the text without the brackets.
    std::string text = ro.ShowOne("image tint");
    text.erase(std::remove_if(text.begin(), text.end(), [](char ch) { return ch == '(' || ch == ')'; }), text.end());
    L.imageTinted = ComputeColor(text, tint);
    if (L.imageTinted) L.imageTint = toRgb(tint);
  }
  if (optionNumber(ro, "general displacement", v) && std::isfinite(v)) L.generalDisplacement = static_cast<float>(v);
  if (optionNumber(ro, "face displacement", v) && std::isfinite(v)) L.faceDisplacement = static_cast<float>(v);


  L.edgeKinds = visibleEdgeKinds(net.Visibility());
  for (const ColorValue& e : net.ColorMapValue().entries) L.colorMap.push_back(toRgb(e.rgb));
  for (const auto& cb : net.Callbacks())
    if (CanonicalName(cb.first).rfind("draw dc ", 0) == 0) L.dcCallbacks = true;
  L.textFont = net.TextFont().ShowWhole();
  return L;
}

Matrix Renderer::objectToRows(const NetState& st, const WindowGroup& g) const {
  const SpaceContext& view = st.view;
  ViewMemo& memo = viewMemo_;
  auto sameWindow = [](const WindowRect& a, const WindowRect& b) {
    return a.left == b.left && a.right == b.right && a.bottom == b.bottom && a.top == b.top;
  };
  const SpaceContext& was = memo.view;
  if (!memo.valid || !sameCamera(was.camera, view.camera) || was.rightHanded != view.rightHanded ||
      was.hasDriver != view.hasDriver || was.pixelWidth != view.pixelWidth ||
      was.pixelHeight != view.pixelHeight ||
      !std::equal(was.windows.begin(), was.windows.end(), view.windows.begin(), view.windows.end(),
                  sameWindow)) {
    memo.view = view;
    memo.maps = worldToSpace(view, Space::OuterPixels, memo.worldToRows);
    memo.valid = true;
  }
  Matrix m;
  if (memo.maps) m = st.objectToWorld * memo.worldToRows;
  if (!memo.maps || !m.isFinite()) {
    // Nothing maps: everything lands behind the eye and is clipped.
    Matrix none;
    none.m[15] = -1;
    return none;
  }
  Matrix z;
  z.m[10] = g.zScale;
  z.m[14] = g.zOffset;
  if (!sameCamera(st.view.camera, g.camera)) {
    // A camera set below the window: its own depth range, or the scene is clipped by the window's.
    if (!g.otherValid || !sameCamera(st.view.camera, g.otherCamera)) {
      g.otherCamera = st.view.camera;
      mapDepth(st.view, g, g.otherScale, g.otherOffset);
      g.otherValid = true;
    }
    z.m[10] = g.otherScale;
    z.m[14] = g.otherOffset;
  }
  return m * z;
}

Matrix Renderer::objectToDevice(const NetState& st) const {
  const WindowGroup* g = currentGroup();
  WindowGroup dflt;
  Matrix rows = objectToRows(st, g ? *g : dflt);
  Matrix flip;
  flip.m[5] = -1;
  flip.m[13] = frame_.height - 1;
  return rows * flip;
}

void Renderer::drawGeometry(const NetState& st, const Geometry& item) {
  if (drawCapItem(item)) return;
  if (groupStack_.empty()) return;
  WindowGroup& g = *groups_[groupStack_.back()];
  if (isLightKind(item.kind) || item.kind == Kind::CuttingPlane || item.kind == Kind::CuttingSection) return;
  const Look look = lookAt(st, item);
  switch (item.kind) {
    case Kind::Text:
      if (st.visible & kBitText) drawText(st, item, look, g);
      return;
    case Kind::Image:
      if (st.visible & kBitImages) drawImageItem(st, item, g);
      return;
    default:
      drawTessellated(st, item, look, g);
  }
}

void Renderer::drawTessellated(const NetState& st, const Geometry& item, const Look& look, WindowGroup& g) {
  // Whether the item's points are drawn as markers.
  auto markersShown = [&] {
    const bool isMarker = item.kind == Kind::Marker;
    bool show = isMarker ? (st.visible & kBitMarkers) != 0 : false;
    if (!isMarker && (st.visible & kBitVertices)) {
      const Net net = netOf(st);
      // The root shows everything; vertex markers only where "vertices" or "markers" is switched on.
      const VisibilitySpec vis = net.Visibility();
      bool named = false;
      for (const auto& e : vis.entries)
        if (e.item == "vertices" || e.item == "markers") named = e.on;
      show = named && vis.Lookup("vertices") == 1;
    }
    return show;
  };
  // A shell's markers are made only when shown; other kinds have theirs either way.
  const bool shellMarkersShown = isShellKind(item) && markersShown();
  const unsigned parts = (look.lighting && !look.flat ? kTessNormals : 0u) | (look.edgeKinds ? kTessEdges : 0u) |
                         (shellMarkersShown ? kTessMarkers : 0u);
  const std::shared_ptr<Tessellation> tp = tessellationOf(item, parts);
  const Tessellation& t = *tp;
  if (t.points.empty()) return;
  Matrix M = objectToRows(st, g);
  if (look.depthLo != 0 || look.depthHi != 1) {
    Matrix dr;
    const double R = kZMax - 512.0, k = look.depthHi - look.depthLo;
    dr.m[10] = k;
    dr.m[14] = 256.0 + look.depthLo * R - 256.0 * k;
    M = M * dr;
  }
  const float unit = static_cast<float>((kZMax - 512.0) / 4096.0);
  const float general = look.generalDisplacement * unit;
  const bool hlr = look.hsr == Look::Hsr::HiddenLine;
  const bool sorted = look.hsr == Look::Hsr::Painter || look.hsr == Look::Hsr::Priority;
  // Lines, edges and markers after every face of the window, tested against what the faces left.
  const bool late = hlr || sorted;
  const int pointCount = t.pointCount();

  // Cutting planes in the clip space of M: keep h where h · plane >= 0.
  std::vector<std::array<double, 4>> clipPlanes, objPlanes;
  if (!g.cuts.empty()) {
    Matrix inv;
    const bool ok = inverse(M, inv);
    for (const auto& w : g.cuts) {
      // Object-space plane: W · P (column); we keep the side where the plane's value is <= 0.
      const double* W = st.objectToWorld.m;
      std::array<double, 4> po;
      for (int r = 0; r < 4; ++r) po[r] = -(W[r * 4] * w[0] + W[r * 4 + 1] * w[1] + W[r * 4 + 2] * w[2] + W[r * 4 + 3] * w[3]);
      objPlanes.push_back(po);
      if (!ok) continue;
      std::array<double, 4> pc;
      for (int r = 0; r < 4; ++r)
        pc[r] = inv.m[r * 4] * po[0] + inv.m[r * 4 + 1] * po[1] + inv.m[r * 4 + 2] * po[2] + inv.m[r * 4 + 3] * po[3];
      clipPlanes.push_back(pc);
    }
  }
  auto keptByCuts = [&](const float* p) {
    for (const auto& pl : objPlanes)
      if (p[0] * pl[0] + p[1] * pl[1] + p[2] * pl[2] + pl[3] < 0) return false;
    return true;
  };

  // ---- faces
  const bool facesVisible = (st.visible & kBitFaces) && !t.triangles.empty();
  MeshProjection meshPoints;  // the faces' projected points, lent to the edges
  if (facesVisible) {
    MeshInput in;
    in.points = t.points.data();
    in.pointCount = static_cast<size_t>(pointCount);
    if (t.normals.size() == t.points.size()) in.normals = t.normals.data();
    std::vector<int> tris;
    std::vector<float> pointColors, triColors, triNormals, uv;
    const ShellData* sh = t.shell;
    const int* triangles = t.triangles.data();
    size_t triCount = t.triangles.size() / 3;
    auto mapColor = [&](const ColorArray& a, size_t i, float* out) {
      if (i >= a.kind.size()) return false;
      if (a.kind[i] == ColorArray::kValue && a.rgb.size() >= i * 3 + 3) {
        std::copy(&a.rgb[i * 3], &a.rgb[i * 3] + 3, out);
        return true;
      }
      if (a.kind[i] == ColorArray::kIndex && i < a.index.size() && !look.colorMap.empty() && std::isfinite(a.index[i])) {
        const long n = static_cast<long>(look.colorMap.size());
        long k = static_cast<long>(std::floor(a.index[i])) % n;
        if (k < 0) k += n;
        out[0] = look.colorMap[k].r, out[1] = look.colorMap[k].g, out[2] = look.colorMap[k].b;
        return true;
      }
      return false;
    };
    if (sh && static_cast<int>(sh->pointCount()) == pointCount) {
      const ShellExtras& x = sh->extras();
      const ColorArray& vc = x.vertexColors[kTargetFaces];
      if (vc.any()) {
        pointColors.resize(static_cast<size_t>(pointCount) * 3);
        for (int i = 0; i < pointCount; ++i)
          if (!mapColor(vc, static_cast<size_t>(i), &pointColors[i * 3])) {
            pointColors[i * 3] = look.face.r, pointColors[i * 3 + 1] = look.face.g, pointColors[i * 3 + 2] = look.face.b;
          }
        in.pointColors = pointColors.data();
      }
      const bool faceColors = x.faceColors.any();
      const bool faceHidden = std::find(x.faceVisible.begin(), x.faceVisible.end(), 0) != x.faceVisible.end();
      const bool faceNormals = std::find(x.faceNormalSet.begin(), x.faceNormalSet.end(), 1) != x.faceNormalSet.end();
      if ((faceColors || faceHidden || faceNormals) && (t.triangleFaces.size() == triCount || t.triangleFaces.empty())) {
        for (size_t k = 0; k < triCount; ++k) {
          const int f = t.faceOf(k);
          if (faceHidden && f >= 0 && static_cast<size_t>(f) < x.faceVisible.size() && x.faceVisible[f] == 0) continue;
          tris.insert(tris.end(), &t.triangles[k * 3], &t.triangles[k * 3] + 3);
          if (faceColors) {
            float c[3] = {look.face.r, look.face.g, look.face.b};
            if (f >= 0) mapColor(x.faceColors, static_cast<size_t>(f), c);
            triColors.insert(triColors.end(), c, c + 3);
          }
          if (faceNormals) {
            const bool set = f >= 0 && static_cast<size_t>(f) < x.faceNormalSet.size() && x.faceNormalSet[f];
            const float none[3] = {0, 0, 0};
            const float* n = set ? &x.faceNormals[static_cast<size_t>(f) * 3] : none;
            triNormals.insert(triNormals.end(), n, n + 3);
          }
        }
        triangles = tris.data();
        triCount = tris.size() / 3;
        if (faceColors) in.triangleColors = triColors.data();
        if (faceNormals) in.triangleNormals = triNormals.data();
      }
      if (x.parameterWidth >= 2 && x.parameters.size() >= static_cast<size_t>(pointCount) * x.parameterWidth) {
        // Parameters are kept per the shell's width; the pipeline reads (u, v) pairs.
        uv.resize(static_cast<size_t>(pointCount) * 2);
        for (int i = 0; i < pointCount; ++i) {
          uv[i * 2] = x.parameters[static_cast<size_t>(i) * x.parameterWidth];
          uv[i * 2 + 1] = x.parameters[static_cast<size_t>(i) * x.parameterWidth + 1];
        }
        in.params = uv.data();
      }
    }
    in.triangles = triangles;
    in.triangleCount = triCount;
    // The cached tessellation's triangles stay as they are while a draw list holds it.
    if (triangles == t.triangles.data()) in.triangleOwner = tp;

    MeshState ms;
    ms.objToRows = M;
    ms.objToWorld = st.objectToWorld;
    ms.frameWidth = frame_.width;
    ms.frameHeight = frame_.height;
    // Stored faces are drawn whole: the fill bound counts what instancing multiplies.
    ms.fill = drawnOnce_.insert(&item).second ? nullptr : &fill_;
    if (ms.fill) creditUses(st);
    ms.material.diffuse = look.face;
    ms.material.specular = look.specular;
    ms.material.emission = look.emission;
    ms.material.gloss = look.gloss;
    ms.material.alpha = look.faceAlpha;
    ms.lighting = look.lighting;
    ms.flat = look.flat;
    ms.cull = look.cull ? backFaceCull(M) : 0;
    ms.tri.depthBias = general + look.faceDisplacement * unit;
    // Faces step back by their depth slope, so edges and lines drawn on them stay in front.
    ms.tri.slopeBias = 1.0f;
    // Averaged normals would round off hard edges (a cube): there the face's own normal is used.
    const std::vector<uint8_t>* normalSet = sh ? &sh->extras().vertexNormalSet : nullptr;
    if (!(normalSet && std::find(normalSet->begin(), normalSet->end(), 1) != normalSet->end()))
      ms.creaseCos = 0.8f;
    else if (normalSet->size() >= static_cast<size_t>(pointCount))
      in.givenNormals = normalSet->data();
    ms.clipPlanes = clipPlanes;
    if (sorted) {
      ms.painter = true;
      // Without a priority call, insertion order stands for it.
      ms.priority = look.hsr == Look::Hsr::Priority ? item.seq : 0;
    }
    // Hidden-line faces take no texture: it would show on them, or let the lines behind them show.
    if (!look.faceTexture.empty() && in.params && !hlr)
      ms.tri.texture = findTexture(look.faceTexture, st.segment(), nullptr, &textures_,
                                   {st.chain.begin(), size_t(st.chain.end() - st.chain.begin())});
    if (hlr) {
      ms.tri.writeColor = look.hlrRenderFaces;
      ms.lighting = false;
      ms.material.alpha = 1;
      // "render faces" paints them in the window colour, so they hide without showing.
      const Net net = netOf(st);
      ColorValue cv;
      ms.material.diffuse = net.ColorOf("window", "diffuse", cv) ? toRgb(cv.rgb) : Rgb{1, 1, 1};
      in.pointColors = nullptr;
      in.triangleColors = nullptr;
    }
    if (look.dcCallbacks && drawHooks().wantsTriangles && drawHooks().dcTriangle && drawHooks().wantsTriangles(st)) {
      // Each face triangle goes to the callback in device coordinates, coloured as drawn.
      for (size_t k = 0; k < in.triangleCount; ++k) {
        SVert v[3];
        bool ok = true;
        float params[6] = {0, 0, 0, 0, 0, 0};
        for (int c = 0; c < 3 && ok; ++c) {
          const int pi = in.triangles[k * 3 + c];
          if (pi < 0 || pi >= pointCount) {
            ok = false;
            break;
          }
          const float* pc = in.pointColors ? &in.pointColors[pi * 3] : nullptr;
          v[c] = svert(pc ? Rgb{pc[0], pc[1], pc[2]} : look.face, look.faceAlpha);
          ok = projectPoint(M, &t.points[pi * 3], v[c]);
          if (in.params) params[c * 2] = in.params[pi * 2], params[c * 2 + 1] = in.params[pi * 2 + 1];
        }
        if (ok) drawHooks().dcTriangle(*this, st, v, params, in.params ? 2 : 0);
      }
    } else {
      recordMesh(g.main, in, ms, g.lightingFor(st.view.camera, st.view.rightHanded), &g.transparent, &meshPoints);
    }

    // Cut lines and caps where the faces meet the cutting planes.
    if (!objPlanes.empty()) {
      const Net net = netOf(st);
      const VisibilitySpec vis = net.Visibility();
      const bool cutEdges = vis.Lookup("cut geometry=edges") != 0;
      const bool cutFaces = vis.Lookup("cut geometry=faces") == 1;
      for (size_t pi = 0; pi < objPlanes.size(); ++pi) {
        const auto& pl = objPlanes[pi];
        std::vector<float> segs;  // xyz pairs
        for (size_t k = 0; k < triCount; ++k) {
          const float* p[3] = {&t.points[triangles[k * 3] * 3], &t.points[triangles[k * 3 + 1] * 3],
                               &t.points[triangles[k * 3 + 2] * 3]};
          double d[3];
          for (int j = 0; j < 3; ++j) d[j] = p[j][0] * pl[0] + p[j][1] * pl[1] + p[j][2] * pl[2] + pl[3];
          float hit[2][3];
          int nh = 0;
          for (int j = 0; j < 3 && nh < 2; ++j) {
            const int j2 = (j + 1) % 3;
            if ((d[j] < 0) != (d[j2] < 0)) {
              const double u = d[j] / (d[j] - d[j2]);
              for (int c = 0; c < 3; ++c) hit[nh][c] = static_cast<float>(p[j][c] + (p[j2][c] - p[j][c]) * u);
              ++nh;
            }
          }
          if (nh != 2) continue;
          // Parts of the cut removed by the other planes are not shown.
          bool kept = true;
          for (size_t q = 0; q < objPlanes.size() && kept; ++q) {
            if (q == pi) continue;
            const auto& o = objPlanes[q];
            for (int h = 0; h < 2; ++h)
              if (hit[h][0] * o[0] + hit[h][1] * o[1] + hit[h][2] * o[2] + o[3] < -1e-6) kept = false;
          }
          if (!kept) continue;
          segs.insert(segs.end(), hit[0], hit[0] + 3);
          segs.insert(segs.end(), hit[1], hit[1] + 3);
        }
        if (segs.empty()) continue;
        if (cutEdges) {
          auto batch = std::make_shared<LineBatch>();
          for (size_t s = 0; s + 5 < segs.size(); s += 6) {
            SVert a = svert(look.cutEdge), b = a;
            if (!projectSegment(M, &segs[s], &segs[s + 3], a, b)) continue;
            const SVert ab[2] = {a, b};
            if (look.dcCallbacks && drawHooks().dcPoints && drawHooks().dcPoints(*this, st, "draw dc cut line", ab, 2))
              continue;
            batch->v.push_back(a);
            batch->v.push_back(b);
            batch->runs.push_back(2);
          }
          LineState ls;
          ls.weight = std::max(1.0f, look.edgeWeight);
          ls.depthBias = general - unit * 0.25f;
          recordLines(late ? g.post : g.main, batch, ls);
        }
        if (cutFaces) {
          // Join the pieces into loops by their end points, then fill the loops (nested ones become holes
          // through the even-odd fill of the triangulation).
          std::vector<float> pts;
          std::vector<std::vector<int>> loops;
          const float eps = 1e-5f;
          std::vector<bool> used(segs.size() / 6, false);
          auto same = [&](const float* a, const float* b) {
            return std::fabs(a[0] - b[0]) <= eps && std::fabs(a[1] - b[1]) <= eps && std::fabs(a[2] - b[2]) <= eps;
          };
          for (size_t s0 = 0; s0 < used.size(); ++s0) {
            if (used[s0]) continue;
            used[s0] = true;
            std::vector<int> loop;
            const float* first = &segs[s0 * 6];
            const float* cur = &segs[s0 * 6 + 3];
            loop.push_back(static_cast<int>(pts.size() / 3));
            pts.insert(pts.end(), first, first + 3);
            for (size_t guard = 0; guard < used.size(); ++guard) {
              if (same(cur, first)) break;
              loop.push_back(static_cast<int>(pts.size() / 3));
              pts.insert(pts.end(), cur, cur + 3);
              bool found = false;
              for (size_t s = 0; s < used.size(); ++s) {
                if (used[s]) continue;
                if (same(&segs[s * 6], cur)) {
                  cur = &segs[s * 6 + 3];
                } else if (same(&segs[s * 6 + 3], cur)) {
                  cur = &segs[s * 6];
                } else {
                  continue;
                }
                used[s] = found = true;
                break;
              }
              if (!found) break;
            }
            if (loop.size() >= 3) loops.push_back(loop);
          }
          std::vector<int> capTris;
          for (const auto& loop : loops) triangulatePolygon(pts.data(), {loop}, capTris);
          if (!capTris.empty()) {
            // A face on the plane, lit with the plane's normal turned towards the kept side's outside.
            std::vector<float> normals;
            const double nl = std::sqrt(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2]);
            for (size_t k = 0; k < pts.size() / 3; ++k)
              normals.insert(normals.end(), {static_cast<float>(-pl[0] / nl), static_cast<float>(-pl[1] / nl),
                                             static_cast<float>(-pl[2] / nl)});
            MeshInput cap;
            cap.points = pts.data();
            cap.pointCount = pts.size() / 3;
            cap.normals = normals.data();
            cap.triangles = capTris.data();
            cap.triangleCount = capTris.size() / 3;
            MeshState cs = ms;
            cs.material.diffuse = look.cutFace;
            cs.cull = 0;
            cs.clipPlanes.clear();
            for (size_t q = 0; q < clipPlanes.size(); ++q)
              if (q != pi) cs.clipPlanes.push_back(clipPlanes[q]);
            cs.tri.texture = nullptr;
            // The cap as a shell of its own, so a callback can read it by key while the update runs.
            Cap rec;
            rec.item = std::make_unique<ShellItem>();
            rec.item->d.points = pts;
            for (size_t q = 0; q + 2 < capTris.size(); q += 3)
              rec.item->d.faces.insert(rec.item->d.faces.end(), {3, capTris[q], capTris[q + 1], capTris[q + 2]});
            Database::get().registerDetached(*rec.item);
            rec.normals = normals;
            rec.tris = capTris;
            rec.state = cs;
            rec.group = groupStack_.empty() ? -1 : groupStack_.back();
            rec.camera = st.view.camera;
            rec.rightHanded = st.view.rightHanded;
            capIndex_.emplace(rec.item.get(), caps_.size());
            caps_.push_back(std::move(rec));
            const Geometry& capItem = *caps_.back().item;
            if (!drawHooks().cap || !drawHooks().cap(*this, st, capItem)) drawCapItem(capItem);
          }
        }
      }
    }
  }

  // ---- edges and lines
  // Runs past what is left of the fill bound are left out, with the rest of the scene.
  auto chargeLines = [&](LineBatch& b, float weight) {
    if (fill_.spent) {
      b.v.clear();
      b.runs.clear();
      return;
    }
    creditUses(st);
    const float W = static_cast<float>(frame_.width), H = static_cast<float>(frame_.height);
    size_t at = 0;
    for (size_t r = 0; r < b.runs.size(); ++r) {
      double cover = 0;
      for (int k = 0; k + 1 < b.runs[r]; ++k) cover += lineCover(b.v[at + k], b.v[at + k + 1], W, H);
      cover *= weight;
      if (cover > fill_.left) {
        fill_.spent = true;
        fillSpentBy_ = "lines";
        b.v.resize(at);
        b.runs.resize(r);
        return;
      }
      fill_.left -= cover;
      at += static_cast<size_t>(b.runs[r]);
    }
  };
  auto lineSet = [&](const std::vector<int>& pairs, bool runs, const Rgb& color, float weight,
                     const std::string& pattern) {
    const char* dcPoint = runs ? "draw dc polyline" : "draw dc edges";
    if (!runs && objPlanes.empty() && !(hlr && look.hlrShowHidden) && !look.dcCallbacks) {
      // Plain edges: each point projected once.
      LineState ls;
      ls.weight = std::max(1.0f, weight);
      ls.pattern = linePatternFromText(pattern);
      ls.depthBias = general - unit * 0.25f;
      if (late) ls.depth = DepthMode::Test;
      // The cached tessellation's own edges stay as they are while a draw list holds it.
      recordIndexedLines(late ? g.post : g.main, t.points.data(), static_cast<size_t>(pointCount), pairs.data(),
                         pairs.size() / 2, M, color, ls, &pairs == &t.edges ? tp : nullptr, &meshPoints);
      return;
    }
    auto batch = std::make_shared<LineBatch>();
    auto addRun = [&](const int* idx, int n) {
      // Each run is cut where it leaves the kept side of a cutting plane or goes behind the eye.
      std::vector<SVert> run;
      auto flush = [&] {
        if (run.size() >= 2) {
          batch->runs.push_back(static_cast<int>(run.size()));
          batch->v.insert(batch->v.end(), run.begin(), run.end());
        }
        run.clear();
      };
      for (int k = 0; k + 1 < n; ++k) {
        if (idx[k] < 0 || idx[k + 1] < 0 || idx[k] >= pointCount || idx[k + 1] >= pointCount) {
          flush();
          continue;
        }
        const float* a = &t.points[idx[k] * 3];
        const float* b = &t.points[idx[k + 1] * 3];
        if (!objPlanes.empty() && (!keptByCuts(a) || !keptByCuts(b))) {
          flush();
          continue;
        }
        SVert pa = svert(color), pb = pa;
        if (!projectSegment(M, a, b, pa, pb)) {
          flush();
          continue;
        }
        if (run.empty()) run.push_back(pa);
        run.push_back(pb);
      }
      flush();
    };
    if (runs) {
      for (size_t i = 0; i < pairs.size();) {
        const int n = pairs[i];
        if (n <= 0 || i + 1 + static_cast<size_t>(n) > pairs.size()) break;
        addRun(&pairs[i + 1], n);
        i += 1 + static_cast<size_t>(n);
      }
    } else {
      for (size_t i = 0; i + 1 < pairs.size(); i += 2) addRun(&pairs[i], 2);
    }
    if (runs && !linesDrawnOnce_.insert(&item).second) chargeLines(*batch, std::max(1.0f, weight));
    if (hlr && look.dcCallbacks && drawHooks().dcPoints) {
      // What is hidden is known only once every face of the window is: the runs wait for that.
      LineState ls;
      ls.weight = std::max(1.0f, weight);
      ls.pattern = linePatternFromText(pattern);
      ls.depthBias = general - unit * 0.25f;
      ls.depth = DepthMode::Test;
      size_t at = 0;
      for (int n : batch->runs) {
        WindowGroup::DeferredRun d;
        d.state = st;
        d.point = dcPoint;
        d.v.assign(batch->v.begin() + at, batch->v.begin() + at + n);
        d.line = ls;
        d.showHidden = look.hlrShowHidden;
        d.dim = look.hlrDim;
        g.deferred.push_back(std::move(d));
        at += static_cast<size_t>(n);
      }
      return;
    }
    if (look.dcCallbacks && drawHooks().dcPoints) {
      // Runs a callback takes are drawn by it (or through its default), the rest as usual.
      auto kept = std::make_shared<LineBatch>();
      size_t at = 0;
      for (int n : batch->runs) {
        if (!drawHooks().dcPoints(*this, st, dcPoint, &batch->v[at], n)) {
          kept->v.insert(kept->v.end(), batch->v.begin() + at, batch->v.begin() + at + n);
          kept->runs.push_back(n);
        }
        at += static_cast<size_t>(n);
      }
      batch = kept;
    }
    if (runs) {
      // A line style's start cap: its glyph filled at the first point of each run, along the run.
      const std::vector<std::vector<float>> cap = startCap(pattern);
      if (!cap.empty()) {
        auto tris = std::make_shared<std::vector<SVert>>();
        size_t at = 0;
        for (int n : batch->runs) {
          const SVert& p0 = batch->v[at];
          const SVert& p1 = batch->v[at + 1];
          at += static_cast<size_t>(n);
          float dx = p1.x - p0.x, dy = p1.y - p0.y;
          const float len = std::sqrt(dx * dx + dy * dy);
          if (!(len > 0)) continue;
          dx /= len, dy /= len;
          const float k = std::max(1.0f, weight);
          for (const auto& loop : cap) {
            std::vector<SVert> pts;
            for (size_t q = 0; q + 1 < loop.size(); q += 2) {
              SVert v = p0;
              // Glyph y is up; rows grow downwards.
              v.x = p0.x + (loop[q] * dx + loop[q + 1] * dy) * k;
              v.y = p0.y + (loop[q] * dy - loop[q + 1] * dx) * k;
              pts.push_back(v);
            }
            for (size_t q = 1; q + 1 < pts.size(); ++q) tris->insert(tris->end(), {pts[0], pts[q], pts[q + 1]});
          }
        }
        TriState ts;
        ts.depthBias = general - unit * 0.25f;
        ts.depth = late ? DepthMode::Test : DepthMode::TestWrite;
        (late ? g.post : g.main).add([tris, ts](Target& tg) {
          for (size_t q = 0; q + 2 < tris->size(); q += 3) drawTriangle(tg, (*tris)[q], (*tris)[q + 1], (*tris)[q + 2], ts);
        });
      }
    }
    LineState ls;
    ls.weight = std::max(1.0f, weight);
    ls.pattern = linePatternFromText(pattern);
    ls.depthBias = general - unit * 0.25f;
    if (late) {
      ls.depth = DepthMode::Test;
      if (hlr && look.hlrShowHidden) {
        LineState dim = ls;
        dim.depth = DepthMode::None;
        auto dimBatch = std::make_shared<LineBatch>(*batch);
        const float k = look.hlrDim;
        for (SVert& v : dimBatch->v) v.r = v.r * k + (1 - k), v.g = v.g * k + (1 - k), v.b = v.b * k + (1 - k);
        recordLines(g.post, dimBatch, dim);
      }
      recordLines(g.post, batch, ls);
    } else {
      recordLines(g.main, batch, ls);
    }
  };
  if (look.edgeKinds && (!t.edges.empty() || ((look.edgeKinds & kEdgeSilhouette) && !t.triangles.empty()))) {
    if (look.edgeKinds == kEdgeAll && t.shell) {
      lineSet(t.edges, false, look.edge, look.edgeWeight, look.edgePattern);
    } else if (t.shell || (look.edgeKinds & kEdgeSilhouette)) {
      // A surface without edges of its own shows silhouettes only: without them, no topology.
      std::vector<int> pairs;
      selectEdges(*edgeTopologyOf(item, t), t, M, look.edgeKinds, pairs);
      if (!pairs.empty()) lineSet(pairs, false, look.edge, look.edgeWeight, look.edgePattern);
    }
  }
  if ((st.visible & kBitLines) && !t.polylines.empty()) lineSet(t.polylines, true, look.line, look.lineWeight, look.linePattern);

  // ---- markers
  if (!t.markers.empty()) {
    const bool show = isShellKind(item) ? shellMarkersShown : markersShown();
    if (show) {
      const WindowGroup* wg = &g;
      const float size = look.markerSize * 0.03f * static_cast<float>(wg->rect.y1 - wg->rect.y0);
      const MarkerSymbol sym = markerSymbolFromText(look.markerSymbol);
      auto pts = std::make_shared<std::vector<SVert>>();
      for (int idx : t.markers) {
        if (idx < 0 || idx >= pointCount) continue;
        if (!objPlanes.empty() && !keptByCuts(&t.points[idx * 3])) continue;
        SVert v = svert(look.marker);
        if (!projectPoint(M, &t.points[idx * 3], v)) continue;
        if (look.dcCallbacks && drawHooks().dcPoints && drawHooks().dcPoints(*this, st, "draw dc marker", &v, 1)) continue;
        pts->push_back(v);
      }
      LineState ls;
      ls.depthBias = general - unit * 0.25f;
      if (late) ls.depth = DepthMode::Test;
      (late ? g.post : g.main).add([pts, sym, size, ls](Target& tg) {
        for (const SVert& v : *pts) drawMarker(tg, v, sym, size, ls);
      });
    }
  }
}

// A line of a text laid in 3-D, in its object space, as every use of the text draws it: its glyphs'
// fills (xyz points and triangles over them), or without outlines the stroke font's segments (the
// points in pairs). What it was laid by comes first: a use under another size, alignment or path lays
// its own.
struct LaidTextLine {
  double em = 0, spacing = 1, lineSpacing = 1;
  char h = '*', v = '*';
  Vec3 path;
  bool fills = false;
  std::vector<float> points;
  std::vector<uint32_t> triangles;

  bool laidAs(const LaidTextLine& o) const {
    return em == o.em && spacing == o.spacing && lineSpacing == o.lineSpacing && h == o.h && v == o.v &&
           path.x == o.path.x && path.y == o.path.y && path.z == o.path.z && fills == o.fills;
  }
  size_t bytes() const {
    return sizeof(*this) + points.capacity() * sizeof(float) + triangles.capacity() * sizeof(uint32_t);
  }
};

namespace {

double alignOf(char h) { return h == '<' ? 0.0 : h == '>' ? 1.0 : 0.5; }

// Lays line `index` of the text at `position` as `out` asks.
void layLine(LaidTextLine& out, const Vec3& position, size_t index, const std::u32string& text) {
  WorldTextLayout layout;
  layout.size = out.em;
  layout.h = out.h, layout.v = out.v;
  layout.path = out.path;
  layout.lineSpacing = out.lineSpacing;
  // Spaced as the bounding lays the line out (textExtentEm).
  const std::vector<double> pens = textPens(text, out.spacing);
  const TextLine line = layTextLine(layout, position, pens.back(), index);
  if (!out.fills) {
    forEachStrokeSegment(line, text, out.spacing, alignOf(out.h), [&](const Vec3& a, const Vec3& b) {
      float pa[3], pb[3];
      a.to(pa);
      b.to(pb);
      out.points.insert(out.points.end(), {pa[0], pa[1], pa[2], pb[0], pb[1], pb[2]});
    });
    return;
  }
  for (size_t k = 0; k < text.size(); ++k) {
    const auto f = font::fill(text[k]);
    if (!f) continue;
    const auto first = static_cast<uint32_t>(out.points.size() / 3);
    for (size_t i = 0; i < f->points.size() / 3; ++i) {
      float p[3];
      line.at(pens[k] + f->points[i * 3], f->points[i * 3 + 1]).to(p);
      out.points.insert(out.points.end(), {p[0], p[1], p[2]});
    }
    for (size_t t = 0; t + 2 < f->triangles.size(); t += 3)
      out.triangles.insert(out.triangles.end(), {first + uint32_t(f->triangles[t]),
                                                 first + uint32_t(f->triangles[t + 1]),
                                                 first + uint32_t(f->triangles[t + 2])});
  }
}

// The pixels of a W x H frame the box from (x0, y0) to (x1, y1) covers.
double boxCover(double x0, double y0, double x1, double y1, float W, float H) {
  const double w = std::min<double>(W, x1) - std::max(0.0, x0);
  const double h = std::min<double>(H, y1) - std::max(0.0, y0);
  return w > 0 && h > 0 ? w * h : 0;
}

// Takes `cover` pixels from the fill bound, when one is given: false, the bound spent, past it.
bool fits(FillBudget* fill, double cover) {
  if (!fill) return true;
  if (cover > fill->left) {
    fill->spent = true;
    return false;
  }
  fill->left -= cover;
  return true;
}

// A use of a laid line: its points projected by M. A triangle reaching behind the eye is left out, a
// segment clipped there. With `fill`, the triangles or segments that fit what is left of it, in their
// order, up to the first that does not.
std::shared_ptr<SolidText> projectLine(const Matrix& M, const std::shared_ptr<const LaidTextLine>& laid,
                                       const SVert& color, const TriState& tri, FillBudget* fill, float W,
                                       float H) {
  auto out = std::make_shared<SolidText>();
  out->tri = tri;
  out->color = color;
  const std::vector<float>& pts = laid->points;
  const size_t n = pts.size() / 3;
  if (!laid->fills) {
    for (size_t k = 0; k + 1 < n; k += 2) {
      SVert a = color, b = color;
      if (!projectSegment(M, &pts[k * 3], &pts[k * 3 + 3], a, b)) continue;
      if (!fits(fill, lineCover(a, b, W, H))) break;
      out->strokes.insert(out->strokes.end(), {a, b});
    }
    out->bytes = sizeof(SolidText) + out->strokes.capacity() * sizeof(SVert);
    return out;
  }
  out->points.resize(n);
  std::vector<uint8_t> behind;  // made at the first point behind the eye
  for (size_t i = 0; i < n; ++i) {
    SVert v = color;
    if (projectPoint(M, &pts[i * 3], v)) {
      out->points[i] = {v.x, v.y, v.z, v.q};
    } else {
      if (behind.empty()) behind.assign(n, 0);
      behind[i] = 1;
    }
  }
  const std::vector<uint32_t>& tris = laid->triangles;
  if (behind.empty()) {
    out->laid = laid;
    out->triangles = tris.data();
    out->triangleCount = tris.size() / 3;
  } else {
    for (size_t t = 0; t + 2 < tris.size(); t += 3)
      if (!behind[tris[t]] && !behind[tris[t + 1]] && !behind[tris[t + 2]])
        out->ownTriangles.insert(out->ownTriangles.end(), {tris[t], tris[t + 1], tris[t + 2]});
    out->triangles = out->ownTriangles.data();
    out->triangleCount = out->ownTriangles.size() / 3;
  }
  for (size_t t = 0; fill && t < out->triangleCount; ++t) {
    const uint32_t* ix = &out->triangles[t * 3];
    const PlaceVert* v = out->points.data();
    if (!fits(fill, triangleCover(&v[ix[0]].x, &v[ix[1]].x, &v[ix[2]].x, W, H, tri.cull))) {
      out->triangleCount = t;
      break;
    }
  }
  out->chunkRows = triangleChunkRows(out->points.data(), out->triangles, out->triangleCount);
  out->bytes = sizeof(SolidText) + out->points.capacity() * sizeof(PlaceVert) +
               (out->ownTriangles.capacity() + out->chunkRows.capacity()) * sizeof(uint32_t);
  return out;
}

// A text laid in 3-D for a vector sink that takes glyph outlines: each glyph's outline on the line
// in object space, projected by M, with its middle. With `fill`, the glyphs whose boxes fit.
std::shared_ptr<SolidText> outlineText(const Matrix& M, const TextLine& line, const std::u32string& text,
                                       const std::vector<double>& pens, const SVert& color,
                                       const TriState& tri, FillBudget* fill, float W, float H) {
  auto out = std::make_shared<SolidText>();
  out->tri = tri;
  out->color = color;
  auto place = [&](double x, double y, SVert& v) {
    float p[3];
    line.at(x, y).to(p);
    v = color;
    return projectPoint(M, p, v);
  };
  for (size_t k = 0; k < text.size(); ++k) {
    const auto o = font::outline(text[k]);
    if (!o || o->contours.empty()) continue;
    // A glyph reaching behind the eye is left out whole, as half of one would read wrongly.
    std::vector<std::vector<std::array<float, 2>>> contours;
    double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
    double px0 = 1e30, px1 = -1e30, py0 = 1e30, py1 = -1e30;
    bool seen = true;
    for (const auto& c : o->contours) {
      contours.emplace_back();
      contours.back().reserve(c.size());
      for (const auto& e : c) {
        SVert v;
        if (!(seen = place(pens[k] + e[0], e[1], v))) break;
        contours.back().push_back({v.x, v.y});
        x0 = std::min<double>(x0, e[0]), x1 = std::max<double>(x1, e[0]);
        y0 = std::min<double>(y0, e[1]), y1 = std::max<double>(y1, e[1]);
        px0 = std::min<double>(px0, v.x), px1 = std::max<double>(px1, v.x);
        py0 = std::min<double>(py0, v.y), py1 = std::max<double>(py1, v.y);
      }
      if (!seen) break;
    }
    SVert middle;
    if (!seen || !place(pens[k] + (x0 + x1) / 2, (y0 + y1) / 2, middle)) continue;
    if (!fits(fill, boxCover(px0, py0, px1, py1, W, H))) break;
    out->outlines.push_back(std::move(contours));
    out->middles.push_back(middle);
  }
  return out;
}

}  // namespace

void Renderer::drawText(const NetState& st, const Geometry& item, const Look& look, WindowGroup& g) {
  const auto& ti = static_cast<const TextItem&>(item);
  const Matrix M = objectToRows(st, g);
  SVert anchor = svert(look.text);
  if (!projectPoint(M, ti.d.position, anchor)) return;
  // The pixels a world step of len along the camera's up vector spans at the anchor.
  auto worldPixels = [&](double len, float& px) {
    const Vec3 p = Vec3::from(ti.d.position);
    const Vec3 up = normalize(st.view.camera.up) * len;
    Matrix inv;
    Vec3 q = p;
    if (inverse(st.objectToWorld, inv)) q = transformPoint(inv, transformPoint(st.objectToWorld, p) + up);
    const float qf[3] = {static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)};
    SVert b;
    if (!projectPoint(M, qf, b)) return false;
    px = std::sqrt((b.x - anchor.x) * (b.x - anchor.x) + (b.y - anchor.y) * (b.y - anchor.y));
    return true;
  };
  // Size: "size = n units" of the text font; points, pixels, or fractions of the window.
  float px = 0.03f * static_cast<float>(g.rect.y1 - g.rect.y0);
  OptionTree font;
  bool solid = false;
  double em = 0;  // of a text laid in 3-D: in object units
  if (font.MergeText(look.textFont)) {
    solid = textTransforms(font);
    const OptNode* n = font.Find("size");
    double v;
    std::string_view rest;
    if (n && n->hasScalar && ParseLeadingNumber(n->scalar, v, &rest) && v > 0 && v < 1e6) {
      const std::string unit = ToLower(Trim(rest));
      const double dpi = deviceOf(driver_).dpi;
      if (unit == "pt" || unit == "pts" || unit == "points") px = static_cast<float>(v * dpi / 72.0);
      else if (unit == "px" || unit == "pixel" || unit == "pixels") px = static_cast<float>(v);
      else if (unit == "sru") px = static_cast<float>(v * (g.rect.y1 - g.rect.y0));
      else if (unit == "oru" || unit == "wru" || unit == "wsu") {
        // World size: the em in object units for a text laid in 3-D, else a step of that length
        // along the camera's up vector, projected.
        if (solid) em = v;
        else worldPixels(v, px);
      } else {
        px = static_cast<float>(v * (g.rect.y1 - g.rect.y0));
      }
    }
  }
  px = std::min(px, 4096.0f);
  // A text laid in 3-D with a size on the screen has that size where it stands, seen face on.
  float unitPx = 0;
  if (solid && !(em > 0)) em = worldPixels(1, unitPx) && unitPx > 0 ? px / unitPx : 0;
  const double lineSpacing = textLineSpacing(font);
  const char h = look.textAlignment.empty() ? '*' : look.textAlignment[0];
  const char v = look.textAlignment.size() > 1 ? look.textAlignment[1] : '*';
  const float align = static_cast<float>(alignOf(h));
  // A text drawn again counts against the fill bound, as faces do.
  FillBudget* fill = drawnOnce_.insert(&item).second ? nullptr : &fill_;
  if (fill) creditUses(st);
  const float W = static_cast<float>(frame_.width), H = static_cast<float>(frame_.height);
  // Each line of the text by itself, the next one line spacing below: on the screen for a text
  // facing it, in the text's plane for one laid in 3-D.
  const std::vector<std::u32string> lines = textLineList(decodeText(ti.d));
  for (size_t index = 0; index < lines.size() && !fill_.spent; ++index) {
    const std::u32string& text = lines[index];
    if (text.empty() && lines.size() > 1) continue;
    TextPlacement p;
    p.size = px;
    p.spacing = look.textSpacing;
    // Layout, extents and both fonts share one set of advances.
    std::vector<float> advances(text.size());
    float width = 0;
    for (size_t k = 0; k < text.size(); ++k) {
      advances[k] = static_cast<float>(font::advanceEm(text[k])) * px * p.spacing;
      width += advances[k];
    }
    float dx = -width * align;
    float dy = v == 'v' ? 0 : v == '^' ? px * 7.0f / 9.0f : px * 3.5f / 9.0f;
    p.x = anchor.x + dx;
    p.y = anchor.y + dy + static_cast<float>(px * lineSpacing * static_cast<double>(index));
    p.z = anchor.z;
    TextDraw td;
    td.text = text;
    td.place = p;
    td.color = {look.text.r, look.text.g, look.text.b, 1};
    td.line.depthBias = -(kZMax - 512.0f) / 4096.0f * 0.25f;
    td.afterFaces = look.hsr != Look::Hsr::ZBuffer;
    if (td.afterFaces) td.line.depth = DepthMode::Test;
    td.width = width;
    td.align = align;
    td.advances = std::move(advances);
    if (solid && em > 0 && std::isfinite(em)) {
      LaidTextLine want;
      want.em = em;
      want.h = h, want.v = v;
      want.path = Vec3{look.textPath[0], look.textPath[1], look.textPath[2]};
      want.lineSpacing = lineSpacing;
      want.spacing = look.textSpacing > 0 ? look.textSpacing : 1.0;
      TriState tri;
      tri.depth = td.afterFaces ? DepthMode::Test : DepthMode::TestWrite;
      tri.depthBias = td.line.depthBias;
      tri.flat = true;
      const VectorSink* sink = frame_.sink;
      want.fills = font::available() && !sink;
      if (font::available() && sink && sink->takesGlyphOutlines()) {
        WorldTextLayout layout;
        layout.size = em;
        layout.h = h, layout.v = v;
        layout.path = want.path;
        layout.lineSpacing = lineSpacing;
        const std::vector<double> pens = textPens(text, want.spacing);
        td.solid = outlineText(M, layTextLine(layout, Vec3::from(ti.d.position), pens.back(), index), text,
                               pens, anchor, tri, fill, W, H);
      } else {
        // Laid once for the uses of the text, projected for each.
        std::shared_ptr<const LaidTextLine> laid;
        const auto kept = laidText_.find(&item);
        if (kept != laidText_.end() && index < kept->second.size() && kept->second[index] &&
            kept->second[index]->laidAs(want))
          laid = kept->second[index];
        size_t made = 0;
        if (!laid) {
          auto line = std::make_shared<LaidTextLine>(std::move(want));
          layLine(*line, Vec3::from(ti.d.position), index, text);
          made = line->bytes();
          if (laidTextBytes_ + made > kLaidTextBytes) {
            laidText_.clear();
            laidTextBytes_ = 0;
          }
          if (made <= kLaidTextBytes) {
            std::vector<std::shared_ptr<const LaidTextLine>>& slots = laidText_[&item];
            if (slots.size() <= index) slots.resize(index + 1);
            if (slots[index]) laidTextBytes_ -= slots[index]->bytes();
            slots[index] = line;
            laidTextBytes_ += made;
          }
          laid = std::move(line);
        }
        auto use = projectLine(M, laid, anchor, tri, fill, W, H);
        // The line laid here is held until it is drawn, by this use at least.
        use->bytes += made;
        td.solid = std::move(use);
      }
      if (fill_.spent) fillSpentBy_ = "text";
    } else if (fill) {
      // The line's box on the screen, from the descenders to the capitals.
      const double top = p.y - px * kGlyphCapHeight, bottom = p.y + px * kGlyphDescent;
      if (!fits(fill, boxCover(p.x, top, p.x + width, bottom, W, H))) {
        fillSpentBy_ = "text";
        break;
      }
    }
    if (drawHooks().text && drawHooks().text(*this, st, td)) continue;
    drawTextNow(td);
  }
}

void Renderer::drawTextNow(const TextDraw& td) {
  if (groupStack_.empty()) return;
  WindowGroup& g = *groups_[groupStack_.back()];
  if (td.solid) {
    DrawList::Command draw = [s = td.solid, line = td.line](Target& tg) {
      if (tg.frame->sink) {
        if (!tg.records) return;
        for (size_t k = 0; k < s->outlines.size(); ++k) tg.frame->sink->glyph(tg.clip, s->outlines[k], s->middles[k], line);
      } else if (s->triangleCount) {
        drawTriangles(tg, s->points.data(), s->triangles, s->triangleCount, s->tri, s->color,
                      s->chunkRows.data());
      }
      for (size_t k = 0; k + 1 < s->strokes.size(); k += 2) drawLine(tg, s->strokes[k], s->strokes[k + 1], line);
    };
    // Counted, so that what the uses of a text hold is drawn once past the bound (drawHeldPastBound).
    (td.afterFaces ? g.post : g.main).add(std::move(draw), td.solid->bytes);
    return;
  }
  auto t = std::make_shared<TextDraw>(td);
  // Raster text takes the outline font's glyphs, looked up here once for every band that draws them;
  // vector output (and a missing face) strokes the same layout.
  auto glyphs = std::make_shared<std::vector<PlacedGlyph>>();
  const int raster = static_cast<int>(std::lround(std::min<float>(td.place.size, font::kMaxRasterSize)));
  if (raster >= 1 && font::available() && td.advances.size() == td.text.size()) {
    glyphs->reserve(td.text.size());
    float pen = 0;
    for (size_t k = 0; k < td.text.size(); ++k) {
      glyphs->push_back({font::glyph(td.text[k], raster), pen});
      pen += td.advances[k];
    }
  }
  const float scale = raster >= 1 ? td.place.size / static_cast<float>(raster) : 1.0f;
  DrawList::Command draw = [t, glyphs, scale](Target& tg) {
    if (tg.frame->sink) {
      if (tg.records) drawVectorText(tg, *t);
    } else if (glyphs->empty())
      drawStrokeText(tg, t->text, t->place, t->color, t->line, &t->advances);
    else
      drawCoverageText(tg, *glyphs, scale, t->place, t->color, t->line);
  };
  const size_t bytes = sizeof(TextDraw) + t->text.capacity() * sizeof(char32_t) +
                       t->advances.capacity() * sizeof(float) + glyphs->capacity() * sizeof(PlacedGlyph);
  (td.afterFaces ? g.post : g.main).add(std::move(draw), bytes);
}

std::shared_ptr<const std::vector<uint8_t>> Renderer::imagePixels(const Geometry& item, const Look& look) {
  const auto& im = static_cast<const ImageItem&>(item).d;
  const uint8_t* src = im.pixels();
  const int bpp = im.bytesPerPixel;
  const std::string base = ToLower(im.base);
  // Mapped pixels are indices into the net colour map, wrapping round it as colour indices do.
  const bool mapped = base.rfind("mapped", 0) == 0 && !look.colorMap.empty();
  auto same = [](const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
  std::vector<DrawnImage>& made = drawnImages_[&item];
  for (const DrawnImage& d : made)
    if (d.mapped == mapped && d.tinted == look.imageTinted && (!d.tinted || same(d.tint, look.imageTint)) &&
        (!mapped || std::equal(d.map.begin(), d.map.end(), look.colorMap.begin(), look.colorMap.end(), same)))
      return d.rgba;
  auto rgba = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(im.width) * im.height * 4);
  const size_t mapSize = look.colorMap.size();
  for (size_t i = 0; i < static_cast<size_t>(im.width) * im.height; ++i) {
    const uint8_t* s = &src[i * bpp];
    uint8_t* d = &(*rgba)[i * 4];
    if (mapped) {
      uint16_t index = s[0];
      if (bpp == 2) std::memcpy(&index, s, 2);
      const Rgb& c = look.colorMap[index % mapSize];
      auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::max(0.0f, std::min(1.0f, v)) * 255)); };
      d[0] = byte(c.r), d[1] = byte(c.g), d[2] = byte(c.b), d[3] = 255;
    } else if (bpp >= 3) {
      d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = bpp >= 4 && base == "rgba" ? s[3] : 255;
    } else {
      d[0] = d[1] = d[2] = s[0], d[3] = 255;
    }
    if (look.imageTinted) {
      const float tint[3] = {look.imageTint.r, look.imageTint.g, look.imageTint.b};
      for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>(std::lround(d[k] * std::max(0.0f, std::min(1.0f, tint[k]))));
    }
  }
  made.push_back({mapped ? look.colorMap : std::vector<Rgb>(), look.imageTint, mapped, look.imageTinted, rgba});
  return rgba;
}

void Renderer::creditUses(const NetState& st) {
  // A use that draws counts as its own copy would: every include or reference on the path is such a
  // use (stacked uses of a group include the slab through one item), each credited once, so a chain
  // of a few dozen includes adds a few dozen credits however often it is walked.
  for (auto it = st.chain.rbegin(); it != st.chain.rend(); ++it)
    if (((*it)->kind == Kind::Include || (*it)->kind == Kind::Reference) && creditedUses_.insert(*it).second)
      fill_.left += kFillFramesPerUse * double(frame_.width) * double(frame_.height);
}

void Renderer::drawImageItem(const NetState& st, const Geometry& item, WindowGroup& g) {
  const auto& im = static_cast<const ImageItem&>(item).d;
  if (!im.pixels() || im.width <= 0 || im.height <= 0 || im.bytesPerPixel <= 0) return;
  const Look look = lookAt(st, item);
  if (!(look.imageScale > 0)) return;
  const std::shared_ptr<const std::vector<uint8_t>> rgba = imagePixels(item, look);
  const Matrix M = objectToRows(st, g);
  SVert c;
  if (!projectPoint(M, im.position, c)) return;
  const int w = im.width, h = im.height;
  const float scale = look.imageScale;
  const float x = c.x - w * scale * 0.5f, y = c.y - h * scale * 0.5f, z = c.z;
  g.main.add([rgba, w, h, x, y, z, scale](Target& t) {
    drawImage(t, x, y, z, w, h, rgba->data(), scale, DepthMode::TestWrite);
  });
}

void Renderer::drawDcPolyline(const float* xyz, int n, const Rgb& color, float weight, const IRect* clip, float bias) {
  if (groupStack_.empty() || !xyz || n <= 0) return;
  WindowGroup& g = *groups_[groupStack_.back()];
  auto batch = std::make_shared<LineBatch>();
  const float H = static_cast<float>(frame_.height - 1);
  for (int k = 0; k < n; ++k) {
    SVert v = svert(color);
    v.x = xyz[k * 3];
    v.y = H - xyz[k * 3 + 1];
    v.z = xyz[k * 3 + 2];
    batch->v.push_back(v);
  }
  batch->runs.push_back(n);
  LineState ls;
  ls.weight = std::max(1.0f, std::min(weight, 256.0f));
  ls.depthBias = bias;
  const IRect r = clip ? clip->intersect(g.rect) : g.rect;
  g.main.add([batch, ls, r](Target& t) {
    const IRect old = t.clip;
    t.clip = r.intersect(old);
    drawPolyline(t, batch->v.data(), batch->v.size(), ls);
    t.clip = old;
  });
}

void Renderer::drawDcTriangle(const float* xyz, const Rgba* colors, const IRect* clip, float bias, bool depth) {
  if (groupStack_.empty() || !xyz) return;
  WindowGroup& g = *groups_[groupStack_.back()];
  const float H = static_cast<float>(frame_.height - 1);
  std::array<SVert, 3> v;
  for (int k = 0; k < 3; ++k) {
    v[k].x = xyz[k * 3];
    v[k].y = H - xyz[k * 3 + 1];
    v[k].z = xyz[k * 3 + 2];
    v[k].r = colors[k].r, v[k].g = colors[k].g, v[k].b = colors[k].b, v[k].a = colors[k].a;
  }
  TriState ts;
  ts.depthBias = bias;
  ts.blend = colors[0].a < 1 || colors[1].a < 1 || colors[2].a < 1;
  if (!depth) ts.depth = DepthMode::None;
  const IRect r = clip ? clip->intersect(g.rect) : g.rect;
  // Drawn at the window's background stage while the background is being made, else with the scene.
  DrawList& list = drawHooks().inWindowCallback ? g.background : g.main;
  list.add([v, ts, r](Target& t) {
    const IRect old = t.clip;
    t.clip = r.intersect(old);
    drawTriangle(t, v[0], v[1], v[2], ts);
    t.clip = old;
  });
}

void Renderer::drawPoints(const NetState& st, const std::vector<float>& xyz, bool polygon) {
  if (groupStack_.empty() || xyz.size() < 6) return;
  WindowGroup& g = *groups_[groupStack_.back()];
  const Look look = lookAt(st, driver_);
  const Matrix M = objectToRows(st, g);
  const int n = static_cast<int>(xyz.size() / 3);
  if (polygon && n >= 3) {
    std::vector<int> loop(static_cast<size_t>(n)), tris;
    for (int i = 0; i < n; ++i) loop[i] = i;
    triangulatePolygon(xyz.data(), {loop}, tris);
    MeshInput in;
    in.points = xyz.data();
    in.pointCount = static_cast<size_t>(n);
    in.triangles = tris.data();
    in.triangleCount = tris.size() / 3;
    MeshState ms;
    ms.objToRows = M;
    ms.objToWorld = st.objectToWorld;
    ms.frameWidth = frame_.width;
    ms.frameHeight = frame_.height;
    ms.fill = &fill_;
    ms.material.diffuse = look.face;
    ms.lighting = false;
    recordMesh(g.main, in, ms, g.lightingFor(st.view.camera, st.view.rightHanded), &g.transparent);
    return;
  }
  auto batch = std::make_shared<LineBatch>();
  for (int i = 0; i + 1 < n; ++i) {
    SVert a = svert(look.line), b = a;
    if (!projectSegment(M, &xyz[i * 3], &xyz[i * 3 + 3], a, b)) continue;
    batch->v.push_back(a);
    batch->v.push_back(b);
    batch->runs.push_back(2);
  }
  LineState ls;
  ls.weight = std::max(1.0f, look.lineWeight);
  ls.depthBias = -static_cast<float>((kZMax - 512.0) / 4096.0) * 0.25f;
  recordLines(g.main, batch, ls);
}

bool writeFrameToImage(const Frame& f, ImageItem& image, bool* changed) {
  ImageData& d = image.d;
  uint8_t* px = d.pixels();
  if (!px || d.width != f.width || d.height != f.height) return false;
  const int bpp = d.bytesPerPixel;
  if (bpp != 1 && bpp != 3 && bpp != 4) return false;
  const size_t n = static_cast<size_t>(f.width) * f.height;
  if (f.color.size() < n * 4) return false;
  if (bpp == 4) {
    // Row by row, compared while the row is in cache: a page-sized image is read and written once.
    const size_t row = static_cast<size_t>(f.width) * 4;
    bool differs = false;
    for (size_t y = 0; y < static_cast<size_t>(f.height); ++y) {
      uint8_t* o = px + y * row;
      const uint8_t* s = f.color.data() + y * row;
      if (!differs && changed) differs = std::memcmp(o, s, row) != 0;
      std::memcpy(o, s, row);
    }
    if (changed) *changed = differs;
    return true;
  }
  std::vector<uint8_t> before;
  if (changed) before.assign(px, px + n * bpp);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = &f.color[i * 4];
    uint8_t* o = &px[i * bpp];
    if (bpp == 1) {
      o[0] = static_cast<uint8_t>((s[0] * 77 + s[1] * 150 + s[2] * 29 + 128) >> 8);
    } else {
      o[0] = s[0], o[1] = s[1], o[2] = s[2];
    }
  }
  if (changed) *changed = !std::equal(before.begin(), before.end(), px);
  return true;
}

}  // namespace render
}  // namespace zelvar
