#include "render/edges.h"

#include "attrs/attribute_set.h"
#include "geom/tessellate.h"
#include "render/pipeline.h"
#include "render/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>

namespace zelvar {
namespace render {

namespace {

uint8_t subKind(const std::string& sub) {
  if (sub == "everything") return kEdgeAll;
  if (sub == "perimeters") return kEdgePerimeter;
  if (sub == "hard") return kEdgeHard;
  if (sub == "silhouettes" || sub == "interior silhouettes") return kEdgeSilhouette;
  if (sub == "generics" || sub == "mesh quads") return kEdgeGeneric;
  return 0;  // "nonculled": no kind of its own
}

// Bits of a coordinate with -0 taken as 0, so equal places compare equal.
uint32_t bitsOf(float v) {
  v += 0.0f;
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

uint64_t edgeKey(int a, int b) {
  return (uint64_t(static_cast<uint32_t>(std::min(a, b))) << 32) | static_cast<uint32_t>(std::max(a, b));
}

void triangleNormal(const Tessellation& t, int tri, double n[3]) {
  const float* p[3];
  for (int k = 0; k < 3; ++k) p[k] = &t.points[static_cast<size_t>(t.triangles[tri * 3 + k]) * 3];
  const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
  const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
  n[0] = u[1] * v[2] - u[2] * v[1];
  n[1] = u[2] * v[0] - u[0] * v[2];
  n[2] = u[0] * v[1] - u[1] * v[0];
}

}  // namespace

uint8_t visibleEdgeKinds(const VisibilitySpec& vis) {
  uint8_t kinds = kEdgeAll;
  for (const VisibilitySpec::Entry& e : vis.entries) {
    uint8_t k = 0;
    if (e.item == "everything" || e.item == "edges") k = kEdgeAll;
    else if (e.item.compare(0, 6, "edges=") == 0) k = subKind(e.item.substr(6));
    kinds = e.on ? (kinds | k) : (kinds & ~k);
  }
  return kinds;
}

void buildEdgeTopology(const Tessellation& t, EdgeTopology& out) {
  out.edges.clear();
  const int n = t.pointCount();
  const int m = t.triangleCount();
  out.silhouettesOnly = t.shell == nullptr;
  if (n == 0) return;

  // One representative point per place, the first with it in index order, so the result does not
  // depend on anything but the data. A table of places keeps it linear where a sort was not.
  auto place = [&](int i) {
    const float* p = &t.points[static_cast<size_t>(i) * 3];
    return std::array<uint32_t, 3>{bitsOf(p[0]), bitsOf(p[1]), bitsOf(p[2])};
  };
  size_t slots = 16;
  while (slots < 2 * static_cast<size_t>(n)) slots *= 2;
  std::vector<int> table(slots, -1);
  std::vector<int> weld(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const auto p = place(i);
    uint64_t h = (uint64_t(p[0]) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(p[1]) * 0xC2B2AE3D27D4EB4Full) ^
                 (uint64_t(p[2]) * 0x165667B19E3779F9ull);
    for (size_t k = (h ^ (h >> 29)) & (slots - 1);; k = (k + 1) & (slots - 1)) {
      const int j = table[k];
      if (j < 0) {
        table[k] = weld[i] = i;
        break;
      }
      if (place(j) == p) {
        weld[i] = j;
        break;
      }
    }
  }
  std::vector<int>().swap(table);

  // Triangle sides by welded key, in order of key then triangle; runs of one key are the triangles on
  // that edge. Sides are dealt out by their lower point (in triangle order), then each point's few
  // sorted by their upper one.
  struct Side {
    uint64_t key;
    int tri;
  };
  std::vector<int> start(static_cast<size_t>(n) + 1, 0);
  auto eachSide = [&](auto&& fn) {
    for (int k = 0; k < m; ++k) {
      const int* ix = &t.triangles[static_cast<size_t>(k) * 3];
      if (ix[0] < 0 || ix[1] < 0 || ix[2] < 0 || ix[0] >= n || ix[1] >= n || ix[2] >= n) continue;
      for (int j = 0; j < 3; ++j) {
        const int a = weld[ix[j]], b = weld[ix[(j + 1) % 3]];
        if (a != b) fn(std::min(a, b), edgeKey(a, b), k);
      }
    }
  };
  eachSide([&](int low, uint64_t, int) { ++start[static_cast<size_t>(low) + 1]; });
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<Side> sides(static_cast<size_t>(start.back()));
  {
    std::vector<int> fill(start.begin(), start.end() - 1);
    eachSide([&](int low, uint64_t key, int k) {
      sides[static_cast<size_t>(fill[static_cast<size_t>(low)]++)] = {key, k};
    });
  }
  const auto byKeyThenTriangle = [](const Side& x, const Side& y) {
    return x.key != y.key ? x.key < y.key : x.tri < y.tri;
  };
  for (int v = 0; v < n; ++v) {
    Side* first = sides.data() + start[static_cast<size_t>(v)];
    Side* last = sides.data() + start[static_cast<size_t>(v) + 1];
    if (last - first > 1) std::sort(first, last, byKeyThenTriangle);
  }
  std::vector<int>().swap(start);
  struct Run {
    uint64_t key;
    int t0, t1;
  };
  std::vector<Run> runs;
  for (size_t i = 0; i < sides.size();) {
    size_t j = i + 1;
    while (j < sides.size() && sides[j].key == sides[i].key) ++j;
    runs.push_back({sides[i].key, sides[i].tri, j - i == 1 ? -1 : j - i == 2 ? sides[i + 1].tri : -2});
    i = j;
  }
  std::vector<Side>().swap(sides);

  if (out.silhouettesOnly) {
    // Seams between exactly two triangles: the only places a surface can turn away.
    for (const Run& r : runs) {
      if (r.t1 < 0) continue;
      EdgeTopology::Edge e;
      e.a = static_cast<int>(r.key >> 32);
      e.b = static_cast<int>(r.key & 0xffffffffu);
      e.t0 = r.t0;
      e.t1 = r.t1;
      out.edges.push_back(e);
    }
    return;
  }

  const double hardCos = std::cos(kHardEdgeDegrees * 3.14159265358979323846 / 180.0);
  out.edges.reserve(t.edges.size() / 2);
  for (size_t k = 0; k + 1 < t.edges.size(); k += 2) {
    EdgeTopology::Edge e;
    e.a = t.edges[k];
    e.b = t.edges[k + 1];
    if (e.a < 0 || e.b < 0 || e.a >= n || e.b >= n) continue;
    const uint64_t key = edgeKey(weld[e.a], weld[e.b]);
    auto it = std::lower_bound(runs.begin(), runs.end(), key, [](const Run& r, uint64_t k2) { return r.key < k2; });
    if (it != runs.end() && it->key == key) {
      e.t0 = it->t0;
      e.t1 = it->t1;
    }
    if (e.t0 < 0 || e.t1 == -1) {
      // No face, or one: the border of what is drawn.
      e.kinds = kEdgePerimeter;
    } else if (e.t1 == -2) {
      e.kinds = kEdgeHard;  // more than two faces meet: a feature line
    } else {
      double n0[3], n1[3];
      triangleNormal(t, e.t0, n0);
      triangleNormal(t, e.t1, n1);
      const double l = std::sqrt((n0[0] * n0[0] + n0[1] * n0[1] + n0[2] * n0[2]) *
                                 (n1[0] * n1[0] + n1[1] * n1[1] + n1[2] * n1[2]));
      const double c = l > 0 ? (n0[0] * n1[0] + n0[1] * n1[1] + n0[2] * n1[2]) / l : 1.0;
      if (c < hardCos) e.kinds = kEdgeHard;
    }
    out.edges.push_back(e);
  }
}

void selectEdges(const EdgeTopology& topo, const Tessellation& t, const Matrix& objToRows, uint8_t kinds,
                 std::vector<int>& pairs) {
  kinds &= kEdgeAll;
  if (!kinds || topo.edges.empty()) return;
  if (topo.silhouettesOnly && !(kinds & kEdgeSilhouette)) return;
  const bool allKinds = kinds == kEdgeAll && !topo.silhouettesOnly;
  // The turn of each triangle on screen (+1, -1; 0 when it is edge-on or a corner lies behind the eye),
  // needed only when silhouettes are told apart from the other kinds.
  std::vector<int8_t> turn;
  if (!allKinds && (kinds & (kEdgeSilhouette | kEdgeGeneric))) {
    const size_t n = static_cast<size_t>(t.pointCount()), m = static_cast<size_t>(t.triangleCount());
    std::vector<float> xy(n * 2);
    std::vector<uint8_t> ok(n);
    parallelFor(n, 8192, [&](size_t lo, size_t hi) {
      for (size_t i = lo; i < hi; ++i) {
        SVert v;
        ok[i] = projectPoint(objToRows, &t.points[i * 3], v);
        xy[i * 2] = v.x;
        xy[i * 2 + 1] = v.y;
      }
    });
    turn.assign(m, 0);
    parallelFor(m, 8192, [&](size_t lo, size_t hi) {
      for (size_t k = lo; k < hi; ++k) {
        const int* ix = &t.triangles[k * 3];
        if (ix[0] < 0 || ix[1] < 0 || ix[2] < 0 || static_cast<size_t>(ix[0]) >= n ||
            static_cast<size_t>(ix[1]) >= n || static_cast<size_t>(ix[2]) >= n)
          continue;
        if (!ok[ix[0]] || !ok[ix[1]] || !ok[ix[2]]) continue;
        const float* a = &xy[ix[0] * 2];
        const float* b = &xy[ix[1] * 2];
        const float* c = &xy[ix[2] * 2];
        const double area = (double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]);
        turn[k] = area > 0 ? 1 : area < 0 ? -1 : 0;
      }
    });
  }
  for (const EdgeTopology::Edge& e : topo.edges) {
    uint8_t k = e.kinds;
    if (!allKinds && !turn.empty() && e.t0 >= 0 && e.t1 >= 0) {
      const int8_t s0 = turn[e.t0], s1 = turn[e.t1];
      if (s0 != 0 && s1 != 0 && s0 != s1) k |= kEdgeSilhouette;
    }
    if (topo.silhouettesOnly) {
      if (k & kEdgeSilhouette) pairs.insert(pairs.end(), {e.a, e.b});
      continue;
    }
    if (!k) k = kEdgeGeneric;
    if (allKinds || (k & kinds)) pairs.insert(pairs.end(), {e.a, e.b});
  }
}

}  // namespace render
}  // namespace zelvar
