#include "select/picker.h"

#include "attrs/net.h"
#include "core/database.h"
#include "core/path.h"
#include "core/segments.h"
#include "geom/face_list.h"
#include "geom/geometry.h"
#include "geom/text_extent.h"
#include "geom/tessellate.h"
#include "geom/text.h"
#include "math/spaces.h"
#include "options/option_tree.h"
#include "render/outline_font.h"
#include "select/triangle_index.h"
#include "system/errors.h"
#include "traverse/local_attributes.h"
#include "traverse/traversal.h"
#include "traverse/walk_budget.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace zelvar {

SelectionList& currentSelection() {
  static SelectionList list;
  return list;
}

namespace {

// Tessellation and triangle tree per item, kept until the item's segment changes.
struct ItemShapes {
  Key original = kNoKey;
  const Segment* owner = nullptr;
  Tessellation tess;
  bool made = false;  // tess
  // The triangle tree, made when a face test first asks for it: a pick of vertices, edges or lines
  // never does.
  const TriangleIndex& faces() const {
    if (!facesMade) {
      // Made only once whole: a tree whose memory ran out is built again by the next pick.
      index.build(tess.points.data(), tess.triangles);
      facesMade = true;
    }
    return index;
  }
  // For a point pick, the tree from the second pick on, as for edges and vertices: a shell edited
  // between picks (a drag) is then scanned once per shape, never given a tree it uses once.
  const TriangleIndex* pointFaces() const {
    if (!facesMade && (tess.triangles.size() / 3 < kNearTreeMin || pointScans++ == 0)) return nullptr;
    return &faces();
  }
  mutable TriangleIndex index;
  mutable bool facesMade = false;
  mutable int pointScans = 0;
  // The object-space box of a shell's or mesh's points (lo above hi when it has none): a point pick
  // settles a shell far from the pointer on it, before any tessellation or tree.
  float lo[3] = {1, 1, 1}, hi[3] = {0, 0, 0};
  bool boxMade = false;
  // Whether some point is a corner of no triangle (then shell tests must scan the points); made on
  // first use.
  mutable int loosePoints = -1;
  bool hasLoosePoints() const {
    if (loosePoints < 0) {
      std::vector<bool> used(tess.points.size() / 3, false);
      for (int v : tess.triangles)
        if (v >= 0 && size_t(v) < used.size()) used[size_t(v)] = true;
      loosePoints = std::find(used.begin(), used.end(), false) != used.end() ? 1 : 0;
    }
    return loosePoints == 1;
  }
  // (edge, face) for every triangle side, sorted; made on first use (edge picks only).
  mutable std::vector<std::pair<uint64_t, int>> edgeFaces;
  mutable bool edgeFacesMade = false;

  static uint64_t edgeKey(int a, int b) {
    return (uint64_t(uint32_t(std::min(a, b))) << 32) | uint32_t(std::max(a, b));
  }
  // The first face holding the edge, or -1.
  int faceOfEdge(int a, int b) const {
    if (!edgeFacesMade) {
      const auto& tr = tess.triangles;
      edgeFaces.clear();
      edgeFaces.reserve(tr.size());
      for (size_t i = 0; i + 2 < tr.size(); i += 3) {
        int f = tess.faceOf(i / 3);
        for (int k = 0; k < 3; ++k) edgeFaces.push_back({edgeKey(tr[i + k], tr[i + (k + 1) % 3]), f});
      }
      std::stable_sort(edgeFaces.begin(), edgeFaces.end(),
                       [](const auto& x, const auto& y) { return x.first < y.first; });
      edgeFacesMade = true;
    }
    uint64_t k = edgeKey(a, b);
    auto it = std::lower_bound(edgeFaces.begin(), edgeFaces.end(), k,
                               [](const auto& x, uint64_t key) { return x.first < key; });
    return it != edgeFaces.end() && it->first == k ? it->second : -1;
  }

  // Trees over the edges (a, b, b) and the vertices (v, v, v), made on the second point pick that
  // tries them: later picks beside a large shell then skip what cannot come near it, while the first
  // scans, which costs less than a tree. Small items are always scanned.
  struct NearTree {
    std::vector<int> prims;
    TriangleIndex index;
    bool made = false;
    int scans = 0;
    bool scanFirst() { return scans++ == 0; }
  };
  mutable NearTree edgeTree, vertexTree;
  static constexpr size_t kNearTreeMin = 256;

  const TriangleIndex* edgeIndex() const {
    if (!edgeTree.made) {
      if (edgeTree.scanFirst()) return nullptr;
      const auto& e = tess.edges;
      if (e.size() / 2 >= kNearTreeMin) {
        edgeTree.prims.clear();
        edgeTree.prims.reserve(e.size() / 2 * 3);
        for (size_t i = 0; i + 1 < e.size(); i += 2)
          edgeTree.prims.insert(edgeTree.prims.end(), {e[i], e[i + 1], e[i + 1]});
        edgeTree.index.build(tess.points.data(), edgeTree.prims);
      }
      edgeTree.made = true;
    }
    return edgeTree.index.empty() ? nullptr : &edgeTree.index;
  }
  // Takes a copy of points read from the shell, for shapes kept beyond the pick (the shell may be
  // edited before they are read).
  void keepPoints() {
    if (!tess.points.borrows()) return;
    tess.points.detach();
    index.repoint(tess.points.data());
    edgeTree.index.repoint(tess.points.data());
    vertexTree.index.repoint(tess.points.data());
  }
  const TriangleIndex* vertexIndex() const {
    if (!vertexTree.made) {
      if (vertexTree.scanFirst()) return nullptr;
      if (tess.markers.size() >= kNearTreeMin) {
        vertexTree.prims.clear();
        vertexTree.prims.reserve(tess.markers.size() * 3);
        for (int v : tess.markers) vertexTree.prims.insert(vertexTree.prims.end(), {v, v, v});
        vertexTree.index.build(tess.points.data(), vertexTree.prims);
      }
      vertexTree.made = true;
    }
    return vertexTree.index.empty() ? nullptr : &vertexTree.index;
  }
};
// Shared: an area hit keeps its item's shapes to make its element lists later.
std::unordered_map<const Item*, std::shared_ptr<ItemShapes>> gShapes;
int gShellBracket = 0;

[[maybe_unused]] bool gHooks = [] {
  // Compares the owner kept with the entry, never the item: it may be freed already. Items added or
  // deleted beside a shape leave it as it is (a style or highlight attached to a large shell's
  // segment must not cost a new triangle tree); deleted items are dropped before each pick.
  Database::addItemEditHook([](Segment& s) {
    for (auto it = gShapes.begin(); it != gShapes.end();)
      it = it->second->owner == &s ? gShapes.erase(it) : std::next(it);
    return !gShapes.empty();
  });
  Database::addResetHook([] {
    gShapes.clear();
    currentSelection() = SelectionList();
    gShellBracket = 0;
  });
  return true;
}();

// Drops the entries of items deleted since (their subtrees' owners saw no change of their own).
void dropDeletedShapes() {
  Database& db = Database::get();
  for (auto it = gShapes.begin(); it != gShapes.end();) {
    const Item* live = db.byOriginal(it->second->original);
    it = live != it->first || live->dead ? gShapes.erase(it) : std::next(it);
  }
}

std::shared_ptr<ItemShapes>& entryOf(const Item& item) {
  std::shared_ptr<ItemShapes>& e = gShapes[&item];
  if (!e || e->original != item.original) {
    e = std::make_shared<ItemShapes>();
    e->original = item.original;
    e->owner = item.owner;
    Database::armItemEditHooks();
  }
  return e;
}

const std::shared_ptr<ItemShapes>& sharedShapesOf(const Item& item) {
  std::shared_ptr<ItemShapes>& s = entryOf(item);
  if (s->made && !s->tess.current()) {
    // The shell's points have moved since: made again.
    auto fresh = std::make_shared<ItemShapes>();
    fresh->original = s->original;
    fresh->owner = s->owner;
    s = std::move(fresh);
  }
  if (s->made) return s;
  try {
    // Positions and faces are all a pick reads: no normals.
    tessellate(static_cast<const Geometry&>(item), s->tess, kTessEdges | kTessMarkers);
    if (const TextItem* t = asText(const_cast<Item*>(&item))) {
      s->tess.points.assign(t->d.position, t->d.position + 3);
      s->tess.markers = {0};
    } else if (const ImageItem* im = asImage(const_cast<Item*>(&item))) {
      s->tess.points.assign(im->d.position, im->d.position + 3);
      s->tess.markers = {0};
    }
  } catch (...) {
    // Shapes whose memory ran out are not kept half made.
    gShapes.erase(&item);
    throw;
  }
  s->made = true;
  return s;
}

// The box of a shell's or mesh's own points, read from the item: a tessellation holds the same points.
const ItemShapes& boxOf(const Item& item, const ShellData& shell) {
  ItemShapes& s = *entryOf(item);
  if (!s.boxMade) {
    s.boxMade = true;
    const float* p = shell.points.data();
    for (size_t i = 0; i + 2 < shell.points.size(); i += 3)
      for (int k = 0; k < 3; ++k) {
        const float v = p[i + size_t(k)];
        if (i == 0 || v < s.lo[k]) s.lo[k] = v;
        if (i == 0 || v > s.hi[k]) s.hi[k] = v;
      }
  }
  return s;
}

const ItemShapes* shapesOf(const Item& item) { return sharedShapesOf(item).get(); }

struct Candidate {
  const Item* item = nullptr;
  std::vector<const Item*> chain;
  int o1 = 0, o2 = -1, o3 = -1;
  SelectionHit::ElementMaker elements;
  Vec3 window, world;
  double distance = 0, depth = 0;
  uint64_t order = 0;
  bool face = false;
};

double segDist2(double px, double py, double ax, double ay, double bx, double by, double& t) {
  double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
  t = l2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / l2, 0.0, 1.0) : 0;
  double x = ax + t * dx - px, y = ay + t * dy - py;
  return x * x + y * y;
}

bool segmentsCross(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
  auto orient = [](double px, double py, double qx, double qy, double rx, double ry) {
    return (qx - px) * (ry - py) - (qy - py) * (rx - px);
  };
  double d1 = orient(cx, cy, dx, dy, ax, ay), d2 = orient(cx, cy, dx, dy, bx, by);
  double d3 = orient(ax, ay, bx, by, cx, cy), d4 = orient(ax, ay, bx, by, dx, dy);
  return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

bool insidePolygon(const std::vector<Vec3>& poly, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Vec3 &a = poly[i], &b = poly[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// Window point of an object point: x, y in the display's outer window, z the projection depth;
// w <= 0 (behind the eye) gives false.
bool project(const Matrix& m, const float* p, Vec3& out) {
  double x = p[0], y = p[1], z = p[2];
  const double* a = m.m;
  double w = x * a[3] + y * a[7] + z * a[11] + a[15];
  if (!(w > 0)) return false;
  out = {(x * a[0] + y * a[4] + z * a[8] + a[12]) / w, (x * a[1] + y * a[5] + z * a[9] + a[13]) / w,
         (x * a[2] + y * a[6] + z * a[10] + a[14]) / w};
  return true;
}

// An area-like region as its tests need it, apart from the request: a hit's element lists are made
// from it after the pick.
struct RegionTest {
  Region region = Region::Area;
  bool openVolume = false;  // a volume in a display's window (else world space, no projection)
  double left = 0, right = 0, bottom = 0, top = 0, zmin = 0, zmax = 0;
  std::vector<Vec3> points;
  double polylineTol = 0;

  bool worldVolume() const { return region == Region::Volume && !openVolume; }
  bool place(const Matrix& m, const float* p, Vec3& out) const {
    if (!worldVolume()) return project(m, p, out);
    out = transformPoint(m, Vec3::from(p));
    return true;
  }

  bool inside(const Vec3& p) const {
    switch (region) {
      case Region::Area: return p.x >= left && p.x <= right && p.y >= bottom && p.y <= top;
      case Region::Polygon: return points.size() >= 3 && insidePolygon(points, p.x, p.y);
      case Region::Volume: {
        bool zOk = (openVolume && zmin <= -1) || p.z >= zmin;
        bool zOk2 = (openVolume && zmax >= 1) || p.z <= zmax;
        return p.x >= left && p.x <= right && p.y >= bottom && p.y <= top && zOk && zOk2;
      }
      case Region::Polyline: {
        for (size_t i = 0; i + 1 < points.size(); ++i) {
          double t;
          double d2 = segDist2(p.x, p.y, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, t);
          if (d2 <= polylineTol * polylineTol) return true;
        }
        return false;
      }
      default: return false;
    }
  }

  // Whether segment a-b crosses the region's outline (a polygon's closed, a polyline's open).
  bool crosses(const Vec3& a, const Vec3& b) const {
    auto cross = [&](double cx, double cy, double dx, double dy) {
      return segmentsCross(a.x, a.y, b.x, b.y, cx, cy, dx, dy);
    };
    if (region == Region::Area || region == Region::Volume)
      return cross(left, bottom, right, bottom) || cross(right, bottom, right, top) || cross(right, top, left, top) ||
             cross(left, top, left, bottom);
    if (region != Region::Polygon && region != Region::Polyline) return false;
    for (size_t i = 0; i + 1 < points.size(); ++i)
      if (cross(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y)) return true;
    return region == Region::Polygon && !points.empty() &&
           cross(points.back().x, points.back().y, points.front().x, points.front().y);
  }
};

// Every point placed in the region's space, whether it could be (ok) and whether it lies inside.
struct PlacedPoints {
  std::vector<Vec3> w;
  std::vector<char> ok, in;
  PlacedPoints(const RegionTest& rt, const Matrix& m, const TessArray<float>& P)
      : w(P.size() / 3), ok(P.size() / 3), in(P.size() / 3) {
    for (size_t i = 0; i < w.size(); ++i) {
      ok[i] = rt.place(m, &P[3 * i], w[i]);
      in[i] = ok[i] && rt.inside(w[i]);
    }
  }
  bool triangleHit(const RegionTest& rt, int a, int b, int d) const {
    if (in[a] || in[b] || in[d]) return true;
    return ok[a] && ok[b] && ok[d] && rt.region != Region::Volume &&
           (rt.crosses(w[a], w[b]) || rt.crosses(w[b], w[d]) || rt.crosses(w[d], w[a]));
  }
  bool lineHit(const RegionTest& rt, int a, int b) const {
    return in[a] || in[b] || (ok[a] && ok[b] && rt.region != Region::Volume && rt.crosses(w[a], w[b]));
  }
};

int faceOfTriangle(const ItemShapes& sh, size_t t) {
  return sh.tess.faceOf(t);
}

// The element lists of a shell or mesh hit by an area-like region: edges first, then vertices, then
// faces that gave neither; every entry with a vertex in v1 and the first hit face that holds it.
void areaElements(const RegionTest& rt, const Matrix& m, const ItemShapes& sh, uint32_t kinds, std::vector<int>& v1,
                  std::vector<int>& v2, std::vector<int>& faces) {
  const PlacedPoints pp(rt, m, sh.tess.points);
  const auto& tr = sh.tess.triangles;
  // A mark per face: a window over a large shell hits hundreds of thousands of them.
  std::vector<int> hitFaces;
  std::vector<char> faceHit;
  if (kinds & kBitFaces)
    for (size_t i = 0; i + 2 < tr.size(); i += 3) {
      if (!pp.triangleHit(rt, tr[i], tr[i + 1], tr[i + 2])) continue;
      const int f = faceOfTriangle(sh, i / 3);
      if (f < 0) continue;
      if (size_t(f) >= faceHit.size()) faceHit.resize(size_t(f) + 1, 0);
      if (!faceHit[size_t(f)]) faceHit[size_t(f)] = 1, hitFaces.push_back(f);
    }
  std::vector<std::pair<int, int>> hitEdges;
  if (kinds & kBitEdges)
    for (size_t i = 0; i + 1 < sh.tess.edges.size(); i += 2)
      if (pp.lineHit(rt, sh.tess.edges[i], sh.tess.edges[i + 1]))
        hitEdges.push_back({sh.tess.edges[i], sh.tess.edges[i + 1]});
  std::vector<int> hitVertices;
  if (kinds & kBitVertices)
    for (int v : sh.tess.markers)
      if (pp.in[size_t(v)]) hitVertices.push_back(v);

  std::vector<int> faceOfVertex(pp.w.size(), -1);
  // (edge, face) in triangle order; sorted stably, the first face holding an edge comes first.
  std::vector<std::pair<uint64_t, int>> faceOfEdge;
  std::vector<int> firstVertexOfFace(faceHit.size(), -1);
  for (size_t i = 0; i + 2 < tr.size(); i += 3) {
    int f = faceOfTriangle(sh, i / 3);
    if (f < 0 || size_t(f) >= faceHit.size() || !faceHit[size_t(f)]) continue;
    if (firstVertexOfFace[size_t(f)] < 0) firstVertexOfFace[size_t(f)] = tr[i];
    for (int k = 0; k < 3; ++k) {
      int a = tr[i + k], b = tr[i + (k + 1) % 3];
      if (faceOfVertex[a] < 0) faceOfVertex[a] = f;
      if (!hitEdges.empty()) faceOfEdge.push_back({ItemShapes::edgeKey(a, b), f});
    }
  }
  const auto byEdge = [](const std::pair<uint64_t, int>& x, const std::pair<uint64_t, int>& y) {
    return x.first < y.first;
  };
  std::stable_sort(faceOfEdge.begin(), faceOfEdge.end(), byEdge);
  std::vector<char> covered(faceHit.size(), 0);
  auto cover = [&](int f) {
    if (f >= 0 && size_t(f) < covered.size()) covered[size_t(f)] = 1;
  };
  const size_t total = hitEdges.size() + hitVertices.size() + hitFaces.size();
  v1.reserve(total), v2.reserve(total), faces.reserve(total);
  for (auto& e : hitEdges) {
    const uint64_t key = ItemShapes::edgeKey(e.first, e.second);
    auto it = std::lower_bound(faceOfEdge.begin(), faceOfEdge.end(), std::make_pair(key, 0), byEdge);
    int f = it != faceOfEdge.end() && it->first == key ? it->second : -1;
    v1.push_back(e.first), v2.push_back(e.second), faces.push_back(f);
    cover(f);
  }
  for (int v : hitVertices) {
    v1.push_back(v), v2.push_back(-1), faces.push_back(faceOfVertex[v]);
    cover(faceOfVertex[v]);
  }
  for (int f : hitFaces) {
    if (covered[size_t(f)]) continue;
    v1.push_back(firstVertexOfFace[size_t(f)]), v2.push_back(-1), faces.push_back(f);
  }
}

class Picker : public Consumer {
 public:
  Picker(const SelectionRequest& req, const Segment* start, const Segment* /*display*/)
      : req_(req), start_(start) {}

  double proximityPx = 3.78;
  uint32_t kindsAllowed(const NetState& st) const { return (st.selectable & st.visible) | st.forcedSelectable; }

  void geometry(const NetState& st, const Geometry& item) override {
    uint32_t kinds = kindsAllowed(st) & kindBitsOf(item);
    bool below = !start_ || std::find(st.chain.begin(), st.chain.end(), start_) != st.chain.end();
    const bool occluder = req_.region == Region::Point && (st.visible & kindBitsOf(item) & kBitFaces) &&
                          (!below || !(kinds & kBitFaces));
    if (req_.region == Region::Point && (occluder || (below && kinds)) && !pointMayReach(st, item)) {
      if (below && kinds) ++order_;
      return;
    }
    if (occluder) {
      // Seen but not a candidate: it still hides what lies behind it.
      double depth;
      if (nearestFace(st, *shapesOf(item), nullptr, depth)) occluderDepth = std::min(occluderDepth, depth);
    }
    if (!below || !kinds) return;
    const ItemShapes* sh = shapesOf(item);
    ++order_;
    switch (req_.region) {
      case Region::Ray: ray(st, item, *sh, kinds); break;
      case Region::Shell: shell(st, item, *sh, kinds); break;
      case Region::Point: point(st, item, *sh, kinds); break;
      default: area(st, item, *sh, kinds); break;
    }
  }

  std::vector<Candidate> found;
  // A hit keeps its path: over shared includes the paths, not the faces tried, are what a pick costs,
  // so a hit on another instance of an item counts its path's length against the walk's bound (the
  // first hit on each is free, as a scene with nothing instanced stays whole).
  WalkBudget* budget = nullptr;
  void keep(Candidate&& c) {
    if (budget && !hitOnce_.insert(c.item).second) budget->charge(double(c.chain.size()));
    found.push_back(std::move(c));
  }
  double occluderDepth = 1e300;

 private:
  std::unordered_set<const Item*> hitOnce_;
  // The nearest face under the pick point: its window depth, and the candidate when asked.
  bool nearestFace(const NetState& st, const ItemShapes& sh, Candidate* c, double& depth) const {
    if (sh.tess.triangles.size() < 3) return false;
    const TriangleIndex* tree = sh.pointFaces();
    Matrix m = objectToWindow(st);
    Matrix inv;
    int tri;
    Vec3 hit, w;
    if (inverse(m, inv)) {
      bool persp = st.view.camera.perspective();
      Vec3 o = transformPoint(inv, {req_.x, req_.y, persp ? -1e6 : -1.0});
      Vec3 e = transformPoint(inv, {req_.x, req_.y, 0});
      Vec3 d = e - o;
      double t;
      if (!(length(d) > 0)) return false;
      if (tree ? !tree->nearestHit(o, d, 0, 1e300, tri, t)
               : !nearestHitByScan(sh.tess.points.data(), sh.tess.triangles, o, d, 0, 1e300, tri, t))
        return false;
      hit = o + d * t;
      w = transformPoint(m, hit);
    } else if (!flattenedFace(m, sh, tri, hit, w)) {
      return false;
    }
    depth = w.z;
    if (!c) return true;
    const auto& P = sh.tess.points;
    c->window = {req_.x, req_.y, w.z};
    c->world = transformPoint(st.objectToWorld, hit);
    c->depth = w.z;
    c->face = true;
    c->o3 = sh.tess.faceOf(size_t(tri));
    double best = 1e300;
    for (int k = 0; k < 3; ++k) {
      int v = sh.tess.triangles[3 * size_t(tri) + k];
      double dd = length(Vec3::from(&P[3 * size_t(v)]) - hit);
      if (dd < best) best = dd, c->o1 = v;
    }
    return true;
  }

  // A matrix that flattens the object (a zero scale, as a screen-facing panel has) has no ray back
  // into object space: the triangles are projected instead, and the nearest one under the point wins.
  bool flattenedFace(const Matrix& m, const ItemShapes& sh, int& tri, Vec3& hit, Vec3& window) const {
    const auto& P = sh.tess.points;
    const auto& T = sh.tess.triangles;
    bool found = false;
    for (size_t i = 0; i + 2 < T.size(); i += 3) {
      Vec3 p[3], q[3];
      bool seen = true;
      for (int k = 0; k < 3 && seen; ++k) {
        p[k] = Vec3::from(&P[3 * size_t(T[i + size_t(k)])]);
        seen = project(m, &P[3 * size_t(T[i + size_t(k)])], q[k]);
      }
      if (!seen) continue;
      const double area = (q[1].y - q[2].y) * (q[0].x - q[2].x) + (q[2].x - q[1].x) * (q[0].y - q[2].y);
      if (!(std::fabs(area) > 0)) continue;
      const double a = ((q[1].y - q[2].y) * (req_.x - q[2].x) + (q[2].x - q[1].x) * (req_.y - q[2].y)) / area;
      const double b = ((q[2].y - q[0].y) * (req_.x - q[2].x) + (q[0].x - q[2].x) * (req_.y - q[2].y)) / area;
      const double g = 1 - a - b;
      if (a < 0 || b < 0 || g < 0) continue;
      const double z = a * q[0].z + b * q[1].z + g * q[2].z;
      if (found && z >= window.z) continue;
      found = true;
      tri = static_cast<int>(i / 3);
      hit = p[0] * a + p[1] * b + p[2] * g;
      window = {req_.x, req_.y, z};
    }
    return found;
  }

  Matrix objectToWindow(const NetState& st) const {
    SpaceContext ctx = st.view;
    ctx.objectToWorld = st.objectToWorld;
    Matrix m;
    Space to = req_.region == Region::Volume && !req_.display.empty() ? Space::LocalWindow : Space::OuterWindow;
    if (req_.region == Region::Volume && req_.display.empty()) to = Space::World;
    spaceTransform(ctx, Space::Object, to, m);
    return m;
  }

  Candidate make(const NetState& st, const Item& item) const {
    Candidate c;
    c.item = &item;
    c.chain = st.chain;
    c.order = order_;
    return c;
  }

  // The pick point's reach in pixels, for boxes in object space.
  struct Aperture {
    Aperture(const Picker& p, const NetState& st, const Matrix& matrix)
        : m(matrix), sx((st.view.pixelWidth - 1) / 2), sy((st.view.pixelHeight - 1) / 2), px(p.req_.x * sx),
          py(p.req_.y * sy), reach(p.proximityPx + 1e-3 + 1e-9 * (std::fabs(px) + std::fabs(py))) {}
    const Matrix& m;
    double sx, sy, px, py, reach;
    // A box whose corners all project beside the aperture holds nothing within reach: its window
    // image lies inside theirs. The slack covers rounding, so what is left out could never win.
    bool mayReach(const float* lo, const float* hi) const {
      double xlo = 1e300, xhi = -1e300, ylo = 1e300, yhi = -1e300;
      for (int c = 0; c < 8; ++c) {
        float corner[3] = {(c & 1 ? hi : lo)[0], (c & 2 ? hi : lo)[1], (c & 4 ? hi : lo)[2]};
        Vec3 w;
        if (!project(m, corner, w)) return true;  // reaches behind the eye: no bound in the window
        double x = w.x * sx, y = w.y * sy;
        if (!std::isfinite(x) || !std::isfinite(y)) return true;
        xlo = std::min(xlo, x), xhi = std::max(xhi, x), ylo = std::min(ylo, y), yhi = std::max(yhi, y);
      }
      return !(xlo > px + reach || xhi < px - reach || ylo > py + reach || yhi < py - reach);
    }
  };

  // Whether a point pick can find anything on the item: a shell or mesh wholly beside the pointer
  // has no face under it and nothing within reach, so it needs no tessellation or tree.
  bool pointMayReach(const NetState& st, const Item& item) const {
    const ShellData* shell = item.kind == Kind::Shell || item.kind == Kind::Mesh ? shellDataOf(&item) : nullptr;
    if (!shell) return true;
    const ItemShapes& sh = boxOf(item, *shell);
    if (sh.lo[0] > sh.hi[0]) return false;  // no points
    const Matrix m = objectToWindow(st);
    return Aperture(*this, st, m).mayReach(sh.lo, sh.hi);
  }

  void point(const NetState& st, const Item& item, const ItemShapes& sh, uint32_t kinds) {
    Matrix m = objectToWindow(st);
    double sx = (st.view.pixelWidth - 1) / 2, sy = (st.view.pixelHeight - 1) / 2;
    const auto& P = sh.tess.points;
    if (kinds & kBitFaces) {
      Candidate c = make(st, item);
      double depth;
      if (nearestFace(st, sh, &c, depth)) {
        keep(std::move(c));
        return;
      }
    }
    // Lines and edges within the proximity, then markers.
    double bestD2 = proximityPx * proximityPx;
    Candidate best = make(st, item);
    bool have = false;
    // face -2: an edge of the shell, whose face is looked up only for a winner (a miss tests them all).
    auto tryLine = [&](int a, int b, int face) {
      Vec3 pa, pb;
      if (!project(m, &P[3 * size_t(a)], pa) || !project(m, &P[3 * size_t(b)], pb)) return;
      double t;
      double d2 = segDist2(req_.x * sx, req_.y * sy, pa.x * sx, pa.y * sy, pb.x * sx, pb.y * sy, t);
      if (d2 <= bestD2) {
        bestD2 = d2;
        have = true;
        best.o1 = t <= 0.5 ? a : b;
        best.o2 = t <= 0.5 ? b : a;
        best.o3 = face == -2 ? sh.faceOfEdge(a, b) : face;
        Vec3 ow = Vec3::from(&P[3 * size_t(a)]) * (1 - t) + Vec3::from(&P[3 * size_t(b)]) * t;
        best.world = transformPoint(st.objectToWorld, ow);
        best.window = pa * (1 - t) + pb * t;
        best.depth = best.window.z;
      }
    };
    const Aperture aperture(*this, st, m);
    auto mayReach = [&](const float* lo, const float* hi) { return aperture.mayReach(lo, hi); };
    // Calls visit(i) for i in [0, n), or only for those the tree keeps; ascending either way, so ties
    // go as a full scan would send them.
    std::vector<int> nearby;
    auto forNear = [&](const TriangleIndex* tree, size_t n, auto&& visit) {
      if (!tree) {
        for (size_t i = 0; i < n; ++i) visit(i);
        return;
      }
      nearby.clear();
      tree->collect(mayReach, nearby);
      std::sort(nearby.begin(), nearby.end());
      for (int i : nearby) visit(size_t(i));
    };
    if (kinds & kBitEdges)
      forNear(sh.edgeIndex(), sh.tess.edges.size() / 2,
              [&](size_t i) { tryLine(sh.tess.edges[2 * i], sh.tess.edges[2 * i + 1], -2); });
    if (kinds & kBitLines) {
      const auto& pl = sh.tess.polylines;
      for (size_t i = 0; i < pl.size();) {
        int n = pl[i];
        for (int k = 0; k + 1 < n; ++k) tryLine(pl[i + 1 + k], pl[i + 2 + k], -1);
        i += 1 + std::max(n, 0);
      }
    }
    uint32_t markerKinds = item.kind == Kind::Text ? kBitText : item.kind == Kind::Image ? kBitImages
                           : item.kind == Kind::Marker ? kBitMarkers : kBitVertices;
    // An image is hit anywhere over the pixels it covers, as drawn about its anchor.
    if (item.kind == Kind::Image && (kinds & kBitImages) && !sh.tess.markers.empty()) {
      const ImageData& d = static_cast<const ImageItem&>(item).d;
      Vec3 pv;
      const int v = sh.tess.markers[0];
      if (d.width > 0 && d.height > 0 && project(m, &P[3 * size_t(v)], pv) &&
          std::fabs((req_.x - pv.x) * sx) <= d.width * 0.5 && std::fabs((req_.y - pv.y) * sy) <= d.height * 0.5) {
        bestD2 = 0;
        have = true;
        best.o1 = 0;
        best.o2 = best.o3 = -1;
        best.world = transformPoint(st.objectToWorld, Vec3::from(&P[3 * size_t(v)]));
        best.window = pv;
        best.depth = pv.z;
      }
    }
    // A text laid in 3-D is hit over its letters as drawn, at their depth there: the outline
    // font's glyph areas, or the stroke font's lines as wide as they are drawn; not the gaps.
    WorldTextLayout layout;
    const bool letters = item.kind == Kind::Text && (kinds & kBitText) && worldTextLayout(netOf(st), layout) &&
                         layout.transforms;
    if (letters) {
      auto take = [&](const Vec3& object, const Vec3& window) {
        bestD2 = 0;
        have = true;
        best.o1 = 0;
        best.o2 = best.o3 = -1;
        best.world = transformPoint(st.objectToWorld, object);
        best.window = window;
        best.depth = window.z;
      };
      // A glyph triangle under the pointer, weighed in pixels.
      auto tryTriangle = [&](const Vec3 (&o)[3]) {
        Vec3 q[3];
        for (int k = 0; k < 3; ++k) {
          float c[3];
          o[k].to(c);
          if (!project(m, c, q[k])) return false;
        }
        const double area = ((q[1].x - q[0].x) * (q[2].y - q[0].y) - (q[1].y - q[0].y) * (q[2].x - q[0].x)) * sx * sy;
        if (!(std::fabs(area) > 0)) return false;
        auto weight = [&](const Vec3& u, const Vec3& v) {
          return ((v.x - u.x) * (req_.y - u.y) - (v.y - u.y) * (req_.x - u.x)) * sx * sy / area;
        };
        const double wa = weight(q[1], q[2]), wb = weight(q[2], q[0]), wc = 1 - wa - wb;
        if (wa < 0 || wb < 0 || wc < 0) return false;
        take(o[0] * wa + o[1] * wb + o[2] * wc, {req_.x, req_.y, q[0].z * wa + q[1].z * wb + q[2].z * wc});
        return true;
      };
      // A stroke drawn one pixel wide covers the pixels it passes within a pixel of.
      auto tryStroke = [&](const Vec3& oa, const Vec3& ob) {
        float a[3], b[3];
        oa.to(a);
        ob.to(b);
        Vec3 pa, pb;
        if (have || !project(m, a, pa) || !project(m, b, pb)) return;
        double t;
        if (segDist2(req_.x * sx, req_.y * sy, pa.x * sx, pa.y * sy, pb.x * sx, pb.y * sy, t) <= 1)
          take(oa * (1 - t) + ob * t, pa * (1 - t) + pb * t);
      };
      const TextData& d = static_cast<const TextItem&>(item).d;
      const std::vector<std::u32string> lines = textLineList(textCodePoints(d));
      const bool outlines = render::font::available();
      const double align = layout.h == '<' ? 0.0 : layout.h == '>' ? 1.0 : 0.5;
      // The lines share one plane: the first letter under the pointer is at the text's depth there.
      for (size_t index = 0; index < lines.size() && !have; ++index) {
        const std::u32string& text = lines[index];
        const std::vector<double> pens = textPens(text, layout.spacing);
        const TextLine line = layTextLine(layout, Vec3::from(d.position), pens.back(), index);
        if (!outlines) {
          forEachStrokeSegment(line, text, layout.spacing > 0 ? layout.spacing : 1.0, align, tryStroke);
          continue;
        }
        for (size_t k = 0; k < text.size() && !have; ++k) {
          const auto f = render::font::fill(text[k]);
          if (!f) continue;
          auto at = [&](int i) { return line.at(pens[k] + f->points[3 * size_t(i)], f->points[3 * size_t(i) + 1]); };
          for (size_t t = 0; t + 2 < f->triangles.size(); t += 3) {
            const Vec3 o[3] = {at(f->triangles[t]), at(f->triangles[t + 1]), at(f->triangles[t + 2])};
            if (tryTriangle(o)) break;
          }
        }
      }
    }
    // Such a text is found by its letters alone, not by its anchor.
    if ((kinds & markerKinds) && !letters)
      forNear(markerKinds == kBitVertices ? sh.vertexIndex() : nullptr, sh.tess.markers.size(), [&](size_t i) {
        int v = sh.tess.markers[i];
        Vec3 pv;
        if (!project(m, &P[3 * size_t(v)], pv)) return;
        double dx = (pv.x - req_.x) * sx, dy = (pv.y - req_.y) * sy, d2 = dx * dx + dy * dy;
        if (d2 <= bestD2) {
          bestD2 = d2;
          have = true;
          best.o1 = item.kind == Kind::Marker || item.kind == Kind::Text || item.kind == Kind::Image ? 0 : v;
          best.o2 = best.o3 = -1;
          best.world = transformPoint(st.objectToWorld, Vec3::from(&P[3 * size_t(v)]));
          best.window = pv;
          best.depth = pv.z;
        }
      });
    if (!have) return;
    best.distance = std::sqrt(bestD2) / std::max(sx, 1.0);
    if (item.kind != Kind::Shell && item.kind != Kind::Mesh && best.o3 < 0 && sh.tess.polylines.empty()) best.o1 = 0;
    keep(std::move(best));
  }

  RegionTest regionTest(const NetState& st) const {
    RegionTest rt;
    rt.region = req_.region;
    rt.openVolume = !req_.display.empty();
    rt.left = req_.left, rt.right = req_.right, rt.bottom = req_.bottom, rt.top = req_.top;
    rt.zmin = req_.zmin, rt.zmax = req_.zmax;
    rt.points = req_.points;
    rt.polylineTol = proximityPx * 2 / std::max(st.view.pixelWidth - 1, 1.0);
    return rt;
  }

  // The first triangle (in index order) an area hits, through the triangle tree: boxes wholly inside
  // or beside the area are settled without placing their points, so only triangles along its border
  // are tested. False when the item has no tree.
  static bool firstTriangleInArea(const RegionTest& rt, const Matrix& m, const ItemShapes& sh, int& first) {
    if (sh.faces().empty()) return false;
    const auto& P = sh.tess.points;
    const auto& T = sh.tess.triangles;
    const double scale =
        1 + std::max({std::fabs(rt.left), std::fabs(rt.right), std::fabs(rt.bottom), std::fabs(rt.top)});
    auto classify = [&](const float* lo, const float* hi) {
      double xlo = 1e300, xhi = -1e300, ylo = 1e300, yhi = -1e300;
      for (int c = 0; c < 8; ++c) {
        const float corner[3] = {(c & 1 ? hi : lo)[0], (c & 2 ? hi : lo)[1], (c & 4 ? hi : lo)[2]};
        Vec3 w;
        // Every point of a box in front of the eye lands inside its corners' window image.
        if (!project(m, corner, w) || !std::isfinite(w.x) || !std::isfinite(w.y)) return 0;
        xlo = std::min(xlo, w.x), xhi = std::max(xhi, w.x), ylo = std::min(ylo, w.y), yhi = std::max(yhi, w.y);
      }
      // A margin far above rounding: boxes at the border are left to the triangles' own tests.
      const double e = 1e-9 * std::max({scale, std::fabs(xlo), std::fabs(xhi), std::fabs(ylo), std::fabs(yhi)});
      if (xhi < rt.left - e || xlo > rt.right + e || yhi < rt.bottom - e || ylo > rt.top + e) return -1;
      if (xlo > rt.left + e && xhi < rt.right - e && ylo > rt.bottom + e && yhi < rt.top - e) return 1;
      return 0;
    };
    auto hit = [&](int t) {
      Vec3 w[3];
      bool ok[3];
      for (int k = 0; k < 3; ++k) {
        ok[k] = project(m, &P[3 * size_t(T[3 * size_t(t) + size_t(k)])], w[k]);
        if (ok[k] && rt.inside(w[k])) return true;
      }
      return ok[0] && ok[1] && ok[2] && (rt.crosses(w[0], w[1]) || rt.crosses(w[1], w[2]) || rt.crosses(w[2], w[0]));
    };
    first = sh.faces().firstMatch(classify, hit);
    return true;
  }

  // One candidate per item hit: its hit point from the first triangle hit, else the first line, edge
  // or marker. A shell's or mesh's element lists are made only when read.
  void area(const NetState& st, const Item& item, const ItemShapes& sh, uint32_t kinds) {
    const Matrix m = objectToWindow(st);
    auto rt = std::make_shared<const RegionTest>(regionTest(st));
    const auto& P = sh.tess.points;
    Candidate c = make(st, item);
    auto hitAt = [&](int v, const Vec3& window) {
      c.window = window;
      c.world = transformPoint(st.objectToWorld, Vec3::from(&P[3 * size_t(v)]));
    };
    int tri = -1;
    if ((kinds & kBitFaces) && rt->region == Region::Area) firstTriangleInArea(*rt, m, sh, tri);
    if (tri >= 0) {
      const int a = sh.tess.triangles[3 * size_t(tri)];
      Vec3 wa;
      project(m, &P[3 * size_t(a)], wa);
      hitAt(a, wa);
      c.o3 = faceOfTriangle(sh, size_t(tri)), c.o1 = a;
    } else if (!firstAreaHitByScan(*rt, m, sh, item, kinds, c, hitAt)) {
      return;
    }
    c.depth = c.window.z;
    if (item.kind == Kind::Shell || item.kind == Kind::Mesh) {
      std::shared_ptr<ItemShapes> kept = sharedShapesOf(item);
      kept->keepPoints();
      std::shared_ptr<const ItemShapes> shapes = std::move(kept);
      c.elements = [rt, m, shapes, kinds](std::vector<int>& v1, std::vector<int>& v2, std::vector<int>& faces) {
        areaElements(*rt, m, *shapes, kinds, v1, v2, faces);
      };
    }
    keep(std::move(c));
  }

  // The hit point by placing every point: the first triangle hit, else the first line, else the first
  // edge or marker inside. False when nothing is hit.
  template <class HitAt>
  static bool firstAreaHitByScan(const RegionTest& rt, const Matrix& m, const ItemShapes& sh, const Item& item,
                                 uint32_t kinds, Candidate& c, HitAt&& hitAt) {
    const PlacedPoints pp(rt, m, sh.tess.points);
    if (kinds & kBitFaces) {
      const auto& tr = sh.tess.triangles;
      for (size_t i = 0; i + 2 < tr.size(); i += 3)
        if (pp.triangleHit(rt, tr[i], tr[i + 1], tr[i + 2])) {
          hitAt(tr[i], pp.w[size_t(tr[i])]);
          c.o3 = faceOfTriangle(sh, i / 3), c.o1 = tr[i];
          return true;
        }
    }
    if (kinds & kBitLines) {
      const auto& pl = sh.tess.polylines;
      for (size_t i = 0; i < pl.size();) {
        int cnt = pl[i];
        for (int k = 0; k + 1 < cnt; ++k)
          if (pp.lineHit(rt, pl[i + 1 + k], pl[i + 2 + k])) {
            c.o1 = pl[i + 1 + k], c.o2 = pl[i + 2 + k];
            hitAt(pl[i + 1 + k], pp.w[size_t(pl[i + 1 + k])]);
            return true;
          }
        i += 1 + std::max(cnt, 0);
      }
    }
    int v = -1;
    if (kinds & kBitEdges)
      for (size_t i = 0; i + 1 < sh.tess.edges.size() && v < 0; i += 2)
        if (pp.lineHit(rt, sh.tess.edges[i], sh.tess.edges[i + 1])) v = sh.tess.edges[i];
    uint32_t markerKinds = item.kind == Kind::Text ? kBitText : item.kind == Kind::Image ? kBitImages
                           : item.kind == Kind::Marker ? kBitMarkers : kBitVertices;
    if (v < 0 && (kinds & markerKinds))
      for (int m : sh.tess.markers)
        if (pp.in[size_t(m)]) {
          v = m;
          break;
        }
    if (v < 0) return false;
    hitAt(v, pp.w[size_t(v)]);
    c.o1 = item.kind == Kind::Shell || item.kind == Kind::Mesh ? v : 0;
    return true;
  }

  void ray(const NetState& st, const Item& item, const ItemShapes& sh, uint32_t kinds) {
    if (!(kinds & kBitFaces) || sh.faces().empty()) return;
    Matrix inv;
    if (!inverse(st.objectToWorld, inv)) return;
    Vec3 o = transformPoint(inv, req_.rayPoint);
    Vec3 d = transformPoint(inv, req_.rayPoint + req_.rayDirection) - o;
    sh.faces().intersectRay(o, d, 0, 1e300, [&](int tri, double t) {
      Candidate c = make(st, item);
      Vec3 hit = transformPoint(st.objectToWorld, o + d * t);
      c.world = c.window = hit;
      c.distance = length(hit - req_.rayPoint);
      c.depth = c.distance;
      c.face = true;
      c.o3 = sh.tess.faceOf(size_t(tri));
      c.o1 = sh.tess.triangles[3 * size_t(tri)];
      keep(std::move(c));
    });
  }

  void shell(const NetState& st, const Item& item, const ItemShapes& sh, uint32_t kinds) {
    if (!(kinds & (kBitFaces | kBitEdges | kBitLines | kBitMarkers | kBitVertices))) return;
    const auto& P = sh.tess.points;
    auto W = [&](int i) { return transformPoint(st.objectToWorld, Vec3::from(&P[3 * size_t(i)])); };
    const auto& tool = toolTriangles();
    auto insideTool = [&](const Vec3& p) {
      if (p.x < toolLo_.x || p.y < toolLo_.y || p.z < toolLo_.z || p.x > toolHi_.x || p.y > toolHi_.y ||
          p.z > toolHi_.z)
        return false;
      int crossings = 0;
      Vec3 d{0.5773502691, 0.5773502692, 0.5773502693};
      for (size_t i = 0; i + 2 < tool.size(); i += 3) {
        double t;
        if (rayTriangle(p, d, tool[i], tool[i + 1], tool[i + 2], t) && t > 0) ++crossings;
      }
      return crossings % 2 == 1;
    };
    auto segHitsTool = [&](const Vec3& a, const Vec3& b) {
      for (size_t i = 0; i + 2 < tool.size(); i += 3) {
        double t;
        if (rayTriangle(a, b - a, tool[i], tool[i + 1], tool[i + 2], t) && t >= 0 && t <= 1) return true;
      }
      return false;
    };
    // Only triangles whose tree boxes meet the tool's box can touch it: a small tool against a large
    // shell reads a few leaves instead of every triangle. In ascending order, the hits come out as a
    // scan of every triangle gives them.
    const auto& tr = sh.tess.triangles;
    std::vector<int> near;
    const bool indexed = nearTool(st, sh, near);
    int hitFace = -1, hitVertex = -1;
    bool hit = false;
    if (!indexed || sh.hasLoosePoints()) {
      for (size_t i = 0; i < P.size() / 3 && !hit; ++i)
        if (insideTool(W(int(i)))) hit = true, hitVertex = int(i);
    } else {
      // Every vertex is a corner of some triangle: one inside the tool belongs to a near triangle.
      int first = -1;
      for (int t : near)
        for (int k = 0; k < 3; ++k) {
          const int v = tr[3 * size_t(t) + k];
          if ((first < 0 || v < first) && insideTool(W(v))) first = v;
        }
      if (first >= 0) hit = true, hitVertex = first;
    }
    const size_t triangleCount = indexed ? near.size() : tr.size() / 3;
    for (size_t n = 0; n < triangleCount && !hit; ++n) {
      const size_t i = 3 * (indexed ? size_t(near[n]) : n);
      const Vec3 a = W(tr[i]), b = W(tr[i + 1]), c = W(tr[i + 2]);
      Vec3 lo = vmin(vmin(a, b), c), hi = vmax(vmax(a, b), c);
      if (lo.x > toolHi_.x || lo.y > toolHi_.y || lo.z > toolHi_.z || hi.x < toolLo_.x || hi.y < toolLo_.y ||
          hi.z < toolLo_.z)
        continue;
      bool x = segHitsTool(a, b) || segHitsTool(b, c) || segHitsTool(c, a);
      for (size_t k = 0; k + 2 < tool.size() && !x; k += 3) {
        double t;
        for (int e = 0; e < 3 && !x; ++e) {
          const Vec3 &p = tool[k + e], &q = tool[k + (e + 1) % 3];
          if (rayTriangle(p, q - p, a, b, c, t) && t >= 0 && t <= 1) x = true;
        }
      }
      if (x) {
        hit = true;
        hitFace = sh.tess.faceOf(i / 3);
        hitVertex = tr[i];
      }
    }
    const auto& pl = sh.tess.polylines;
    for (size_t i = 0; i < pl.size() && !hit;) {
      int cnt = pl[i];
      for (int k = 0; k + 1 < cnt && !hit; ++k)
        if (segHitsTool(W(pl[i + 1 + k]), W(pl[i + 2 + k]))) hit = true, hitVertex = pl[i + 1 + k];
      i += 1 + std::max(cnt, 0);
    }
    if (!hit) return;
    Candidate c = make(st, item);
    c.o1 = hitVertex >= 0 ? hitVertex : 0;
    c.o3 = hitFace;
    c.world = c.window = hitVertex >= 0 ? W(hitVertex) : Vec3{};
    keep(std::move(c));
  }

  // The item's triangles whose tree boxes meet the tool's box (taken into object space), ascending;
  // false when the item has no tree or no inverse placement (then every triangle is a candidate).
  bool nearTool(const NetState& st, const ItemShapes& sh, std::vector<int>& out) {
    if (sh.faces().empty()) return false;
    Matrix inv;
    if (!inverse(st.objectToWorld, inv)) return false;
    Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    for (int k = 0; k < 8; ++k) {
      const Vec3 corner{k & 1 ? toolHi_.x : toolLo_.x, k & 2 ? toolHi_.y : toolLo_.y, k & 4 ? toolHi_.z : toolLo_.z};
      const Vec3 o = transformPoint(inv, corner);
      lo = vmin(lo, o), hi = vmax(hi, o);
    }
    if (!std::isfinite(lo.x) || !std::isfinite(lo.y) || !std::isfinite(lo.z) || !std::isfinite(hi.x) ||
        !std::isfinite(hi.y) || !std::isfinite(hi.z))
      return false;
    // A margin for the rounding of the placement's inverse.
    const Vec3 pad = (hi - lo) * 1e-6 + Vec3{1e-30, 1e-30, 1e-30};
    lo = lo - pad, hi = hi + pad;
    sh.faces().collect(
        [&](const float* a, const float* b) {
          return !(a[0] > hi.x || a[1] > hi.y || a[2] > hi.z || b[0] < lo.x || b[1] < lo.y || b[2] < lo.z);
        },
        out);
    std::sort(out.begin(), out.end());
    return true;
  }

  const std::vector<Vec3>& toolTriangles() {
    if (!toolBuilt_) {
      toolBuilt_ = true;
      std::vector<float> pts;
      for (const Vec3& p : req_.points) pts.insert(pts.end(), {float(p.x), float(p.y), float(p.z)});
      std::vector<int> out;
      // The face list was validated by the caller.
      const int* fl = req_.faceList.data();
      for (const FaceLoops& f : splitFaces(static_cast<int>(req_.faceList.size()), fl)) {
        std::vector<std::vector<int>> loops;
        for (const auto& l : f.loops) loops.emplace_back(fl + l.first, fl + l.first + l.second);
        triangulatePolygon(pts.data(), loops, out);
      }
      toolLo_ = toolHi_ = req_.points.empty() ? Vec3{} : req_.points[0];
      for (const Vec3& p : req_.points) toolLo_ = vmin(toolLo_, p), toolHi_ = vmax(toolHi_, p);
      for (int v : out) tool_.push_back(req_.points[v]);
    }
    return tool_;
  }

  const SelectionRequest& req_;
  const Segment* start_;
  uint64_t order_ = 0;
  bool toolBuilt_ = false;
  std::vector<Vec3> tool_;
  Vec3 toolLo_, toolHi_;
};

std::string lowerName(const Segment& s) {
  std::string n = s.anonymous() ? componentText(s) : s.name;
  for (char& ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return n;
}

// Keys innermost first from `innermost` out to the display; names from the display down.
void describe(const std::vector<const Item*>& chain, const Item* innermost, const Segment* display,
              SelectionHit& h) {
  size_t from = 0;
  for (size_t i = 0; i < chain.size(); ++i)
    if (chain[i] == display) from = i;
  size_t to = chain.size();
  for (size_t i = from; i < chain.size(); ++i)
    if (chain[i] == innermost) to = i + 1;
  for (size_t i = to; i-- > from;) {
    h.keys.push_back(chain[i]->key());
    h.originalKeys.push_back(chain[i]->original);
  }
  std::string path;
  bool afterInclude = false;
  for (size_t i = from + 1; i < to; ++i) {
    const Item* it = chain[i];
    if (it->kind == Kind::Include) {
      afterInclude = true;
      continue;
    }
    if (it->kind != Kind::Segment) continue;
    const Segment& s = static_cast<const Segment&>(*it);
    if (afterInclude) {
      std::string full = segmentPath(s);
      for (char& ch : full) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      path += "/<" + full;
      afterInclude = false;
    } else {
      path += "/" + lowerName(s);
    }
  }
  h.pathname = path;
}

int optionInt(const OptionTree& t, const char* name, int dflt, bool& off) {
  off = false;
  const OptNode* n = t.Find(name);
  if (!n) return dflt;
  if (n->state == 0) {
    off = true;
    return dflt;
  }
  if (n->hasScalar) return std::atoi(n->scalar.c_str());
  return dflt;
}

}  // namespace

void beginShellSelection() { ++gShellBracket; }
void endShellSelection() {
  if (gShellBracket > 0) --gShellBracket;
}
int shellSelectionDepth() { return gShellBracket; }

int computeSelection(const SelectionRequest& req, const char* routine) {
  SelectionList& list = currentSelection();
  list = SelectionList();
  dropDeletedShapes();
  const Segment* display = nullptr;
  const Segment* start = nullptr;
  bool world = req.region == Region::Ray || req.region == Region::Shell;
  if (world) {
    start = findSegmentAt(req.start.empty() ? "." : req.start, routine);
    if (!start) return -1;
    display = start;
  } else if (req.region == Region::Volume && req.display.empty()) {
    start = findSegmentAt(req.start.empty() ? "." : req.start, routine);
    if (!start) return -1;
    display = start;
  } else {
    display = findSegmentAt(req.display.empty() ? "." : req.display, routine);
    if (!display) return -1;
    start = req.start.empty() ? display : findSegmentAt(req.start, routine);
    if (!start) return -1;
  }
  // Heuristics and proximity in effect at the start; the action's own items override them.
  Net net(OwnerChain(*start));
  OptionTree heur = net.Heuristics();
  size_t comma = req.action.find(',');
  if (comma != std::string::npos) heur.MergeText(req.action.substr(comma + 1));
  OptionTree drv = net.DriverOptions();
  double proxCm = 0.1;
  if (const OptNode* n = drv.Find("selection proximity"))
    if (n->hasScalar) proxCm = std::atof(n->scalar.c_str());
  if (!std::isfinite(proxCm) || proxCm < 0) proxCm = 0.1;

  Picker picker(req, start, display);
  picker.proximityPx = std::max(proxCm / 2.54 * 96, 0.5);
  TraversalOptions opt;
  opt.forSelection = true;
  opt.skipInvisible = false;  // visible but unselectable faces still hide what is behind them
  opt.selectabilityBelowDriver = true;
  // A model's hidden, locked store of definitions holds nothing to pick unless "!" reaches into it:
  // walked, each definition would be met again there, a second instance of what its include shows.
  opt.pruneHidden = true;
  // Past the bound over shared includes the rest is left out: what was found is kept, with a warning.
  WalkBudget budget(*display, "selection", category::kSelection, kWarning, routine);
  opt.budget = &budget;
  picker.budget = &budget;
  Traversal walk(picker, opt);
  walk.walk(*display);
  if (walk.deepCut()) reportDepthCut("selection", display->key(), category::kSelection, routine);
  std::vector<Candidate>& cands = picker.found;

  // Visual selection: what lies behind the nearest face under the pointer is not a candidate.
  const OptNode* vs = heur.Find("visual selection");
  if (req.region == Region::Point && vs && vs->state != 0) {
    double front = picker.occluderDepth;
    for (const Candidate& c : cands)
      if (c.face) front = std::min(front, c.depth);
    cands.erase(std::remove_if(cands.begin(), cands.end(), [&](const Candidate& c) { return c.depth > front + 1e-6; }),
                cands.end());
  }
  bool sorting = true;
  if (const OptNode* n = heur.Find("selection sorting")) sorting = n->state != 0;
  auto better = [](const Candidate& a, const Candidate& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    if (a.depth != b.depth) return a.depth < b.depth;
    return a.order < b.order;
  };
  if (sorting || world) std::stable_sort(cands.begin(), cands.end(), better);
  // Per item: its best and n more.
  bool internalOff;
  int internal = optionInt(heur, "internal selection limit", 0, internalOff);
  if (!internalOff && internal >= 0) {
    std::map<const Item*, int> per;
    cands.erase(std::remove_if(cands.begin(), cands.end(), [&](const Candidate& c) { return ++per[c.item] > internal + 1; }),
                cands.end());
  }
  // Selection level.
  std::string level = heur.ShowOne("selection level");
  for (Candidate& c : cands) {
    if (level == "segment" || level == "segment tree") {
      size_t idx = c.chain.size();
      for (size_t i = c.chain.size(); i-- > 0;)
        if (c.chain[i]->kind == Kind::Segment) {
          idx = i;
          break;
        }
      if (level == "segment tree") {
        size_t s = c.chain.size();
        for (size_t i = 0; i < c.chain.size(); ++i)
          if (c.chain[i] == start) s = i;
        for (size_t i = s + 1; i < c.chain.size(); ++i)
          if (c.chain[i]->kind == Kind::Segment) {
            idx = i;
            break;
          }
      }
      if (idx < c.chain.size()) {
        c.item = c.chain[idx];
        c.chain.resize(idx + 1);
        c.o1 = 0, c.o2 = -1, c.o3 = -1;
        c.elements = nullptr;
      }
    }
  }
  if (level == "segment" || level == "segment tree") {
    std::vector<const Item*> seen;
    cands.erase(std::remove_if(cands.begin(), cands.end(),
                               [&](const Candidate& c) {
                                 if (std::find(seen.begin(), seen.end(), c.item) != seen.end()) return true;
                                 seen.push_back(c.item);
                                 return false;
                               }),
                cands.end());
  }
  bool relatedOff;
  int related = optionInt(heur, "related selection limit", 0, relatedOff);
  if (!relatedOff && related >= 0 && cands.size() > size_t(related) + 1) cands.resize(size_t(related) + 1);

  for (const Candidate& c : cands) {
    SelectionHit h;
    h.element = c.item->key();
    h.elementOriginal = c.item->original;
    if (c.item->kind == Kind::Reference) {
      const Item* t = Database::get().byOriginal(static_cast<const Reference*>(c.item)->target);
      if (t) h.elementOriginal = t->original;
    }
    h.offset1 = c.o1, h.offset2 = c.o2, h.offset3 = c.o3;
    h.makeElements = c.elements;
    h.window = c.window;
    h.world = c.world;
    h.distance = c.distance;
    h.depth = c.depth;
    h.order = c.order;
    describe(c.chain, c.item, display, h);
    list.hits.push_back(std::move(h));
  }
  return static_cast<int>(list.hits.size());
}

}  // namespace zelvar
