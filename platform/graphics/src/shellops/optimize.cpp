// Optimised and minimised shells: welding on a uniform grid (or an exact hash), degenerate faces,
// orphans, handedness, levels of detail by vertex clustering, and coplanar quads.
#include "shellops/shellops.h"

#include "geom/shell.h"
#include "options/option_parser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace zelvar {
namespace shellops {

namespace {

constexpr double kPi = 3.14159265358979323846;

uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return (u & 0x7fffffffu) ? u : 0u;  // -0 and +0 weld
}

// Murmur-style mixing of three words: cheap enough for a pass over millions of points.
inline uint32_t hashBits(uint32_t a, uint32_t b, uint32_t c) {
  const uint32_t m = 0x5bd1e995;
  uint32_t h = 0x9747b28c;
  for (uint32_t k : {a, b, c}) {
    k *= m;
    k ^= k >> 24;
    k *= m;
    h = (h * m) ^ k;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

inline uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

inline uint64_t hash3(uint64_t a, uint64_t b, uint64_t c) {
  return mix(a * 0x9E3779B97F4A7C15ULL ^ mix(b + 0x632BE59BD9B4E019ULL) ^ (c * 0xC2B2AE3D27D4EB4FULL));
}

// Exact duplicates: open addressing over the point bits, first occurrence wins. Slots hold the index
// of the input point that made a representative, compared in place.
int weldExact(int n, const float* p, BigVector<int>& map, BigVector<float>& reps) {
  size_t size = 16;
  while (size < size_t(n) + size_t(n) / 4) size <<= 1;
  const size_t mask = size - 1;
  BigVector<int> table(size, -1);
  map.resize(n);
  int* out = map.data();
  reps.clear();
  reps.reserve(3 * size_t(n));  // address space only: pages are touched as points are added
  int next = 0;
  for (int i = 0; i < n; ++i) {
    const float* q = p + 3 * size_t(i);
    uint32_t a = floatBits(q[0]), b = floatBits(q[1]), c = floatBits(q[2]);
    size_t h = hashBits(a, b, c) & mask;
    for (;;) {
      int r = table[h];
      if (r < 0) {
        table[h] = i;
        reps.insert(reps.end(), {q[0], q[1], q[2]});
        out[i] = next++;
        break;
      }
      const float* s = p + 3 * size_t(r);
      if (floatBits(s[0]) == a && floatBits(s[1]) == b && floatBits(s[2]) == c) {
        out[i] = out[r];
        break;
      }
      h = (h + 1) & mask;
    }
  }
  return next;
}

struct Cell {
  int64_t x, y, z;
};

// Tolerance (and normal) welding on a grid of cells `cellScale` times the tolerance: a point joins
// the first representative within reach in the cells its reach touches (its own cell, and only
// those neighbours it lies within the tolerance of). `expected` bounds the representatives the
// caller foresees (never more than n): the tables are sized for it once.
int weldGrid(int n, const float* p, const float* normals, double tol, double normalCos, BigVector<int>& map,
             BigVector<float>& reps, size_t expected, double cellScale = 1) {
  const bool exactCells = !(tol > 0);
  // Cells count from the corner of the points' box (the points are finite), and are never so small
  // that a far, tiny box numbers them beyond 2^30 a side: a larger cell still holds every point
  // within reach of its neighbours.
  double corner[3] = {0, 0, 0}, cellSize = tol * cellScale;
  if (!exactCells && n > 0) {
    double hi[3] = {p[0], p[1], p[2]};
    std::copy(hi, hi + 3, corner);
    for (int i = 0; i < 3 * n; ++i) {
      corner[i % 3] = std::min(corner[i % 3], double(p[i]));
      hi[i % 3] = std::max(hi[i % 3], double(p[i]));
    }
    const double extent = std::max({hi[0] - corner[0], hi[1] - corner[1], hi[2] - corner[2]});
    cellSize = std::max(cellSize, extent / double(1 << 30));
  }
  auto index = [&](float v, int axis) -> int64_t {
    return static_cast<int64_t>(std::min(std::floor((double(v) - corner[axis]) / cellSize), double(1 << 30)));
  };
  auto cellOf = [&](const float* q) -> Cell {
    if (exactCells) return {floatBits(q[0]), floatBits(q[1]), floatBits(q[2])};
    return {index(q[0], 0), index(q[1], 1), index(q[2], 2)};
  };
  // Occupied cells are never more than the representatives: a table of twice the expected count
  // stays at most half full, so it is filled once. Growing it on the way refilled it into fresh
  // memory at every doubling, which cost more than the weld. A caller that foresees too few still
  // gets a right answer through the doubling below.
  expected = std::min(expected, size_t(n));
  size_t size = 1024, mask = size - 1, occupied = 0;
  while (size < 2 * expected) size <<= 1;
  mask = size - 1;
  std::vector<int> head(size, -1);      // slot → first representative of the chain
  std::vector<Cell> slotCell(size);
  std::vector<int> nextInChain;         // representative → next in its cell chain
  std::vector<int> repSource;           // representative → the input point that made it
  nextInChain.reserve(expected);        // address space only: pages are touched as points are added
  repSource.reserve(expected);
  map.resize(n);
  reps.clear();
  reps.reserve(3 * expected);
  auto findSlot = [&](const Cell& c, bool create) -> long {
    size_t h = hash3(uint64_t(c.x), uint64_t(c.y), uint64_t(c.z)) & mask;
    for (;;) {
      if (head[h] < 0) return create ? long(h) : -1;
      const Cell& s = slotCell[h];
      if (s.x == c.x && s.y == c.y && s.z == c.z) return long(h);
      h = (h + 1) & mask;
    }
  };
  const double tol2 = tol * tol;
  for (int i = 0; i < n; ++i) {
    const float* q = p + 3 * size_t(i);
    Cell c = cellOf(q);
    int found = -1;
    // Per axis, the neighbouring cells the tolerance reaches into: with cells wider than the
    // tolerance most points touch only their own.
    int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    if (!exactCells) {
      const int64_t cc[3] = {c.x, c.y, c.z};
      for (int k = 0; k < 3; ++k) {
        const double offset = double(q[k]) - corner[k] - double(cc[k]) * cellSize;  // from the cell's low side
        lo[k] = offset <= tol ? -1 : 0;
        hi[k] = offset >= cellSize - tol ? 1 : 0;
      }
    }
    for (int dx = lo[0]; dx <= hi[0] && found < 0; ++dx)
      for (int dy = lo[1]; dy <= hi[1] && found < 0; ++dy)
        for (int dz = lo[2]; dz <= hi[2] && found < 0; ++dz) {
          long slot = findSlot({c.x + dx, c.y + dy, c.z + dz}, false);
          if (slot < 0) continue;
          for (int r = head[slot]; r >= 0 && found < 0; r = nextInChain[r]) {
            const float* s = &reps[3 * size_t(r)];
            double ex = double(s[0]) - q[0], ey = double(s[1]) - q[1], ez = double(s[2]) - q[2];
            if (ex * ex + ey * ey + ez * ez > tol2) continue;
            if (normals && normalCos > -2) {
              const float* a = normals + 3 * size_t(i);
              const float* b = normals + 3 * size_t(repSource[r]);
              double la = std::sqrt(double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2]);
              double lb = std::sqrt(double(b[0]) * b[0] + double(b[1]) * b[1] + double(b[2]) * b[2]);
              double d = (double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2]) / (la * lb);
              if (!(d >= normalCos - 1e-9)) continue;
            }
            found = r;
          }
        }
    if (found < 0) {
      found = static_cast<int>(repSource.size());
      repSource.push_back(i);
      reps.insert(reps.end(), {q[0], q[1], q[2]});
      long slot = findSlot(c, true);
      if (head[slot] < 0) {
        slotCell[slot] = c;
        ++occupied;
      }
      nextInChain.push_back(head[slot]);
      head[slot] = found;
      if (occupied * 2 > size) {
        // Load above one half: double and move every chain to its new slot.
        std::vector<int> oldHead;
        std::vector<Cell> oldCell;
        oldHead.swap(head);
        oldCell.swap(slotCell);
        size <<= 1;
        mask = size - 1;
        head.assign(size, -1);
        slotCell.assign(size, Cell{});
        for (size_t k = 0; k < oldHead.size(); ++k) {
          if (oldHead[k] < 0) continue;
          long to = findSlot(oldCell[k], true);
          head[to] = oldHead[k];
          slotCell[to] = oldCell[k];
        }
      }
    }
    map[i] = found;
  }
  return static_cast<int>(repSource.size());
}

// Vertex clustering to at most `target` points: a grid coarsened until the count fits; each cluster
// becomes the mean of its points.
void cluster(BigVector<float>& reps, BigVector<int>& map, int target) {
  int n = static_cast<int>(reps.size() / 3);
  if (n == 0) return;
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], double(reps[3 * i + k]));
      hi[k] = std::max(hi[k], double(reps[3 * i + k]));
    }
  int divisions = std::max(1, static_cast<int>(std::ceil(std::cbrt(double(target)))) + 1);
  std::vector<int> clusterOf(n);
  int count = n;
  for (;;) {
    std::unordered_map<uint64_t, int> ids;
    ids.reserve(n);
    for (int i = 0; i < n; ++i) {
      uint64_t key = 0;
      for (int k = 0; k < 3; ++k) {
        double ext = hi[k] - lo[k];
        int c = ext > 0 ? std::min(divisions - 1, static_cast<int>((reps[3 * i + k] - lo[k]) / ext * divisions)) : 0;
        key = key * 1000003ULL + uint64_t(c);
      }
      auto it = ids.emplace(key, static_cast<int>(ids.size())).first;
      clusterOf[i] = it->second;
    }
    count = static_cast<int>(ids.size());
    if ((count <= target && (count < n || n <= 4)) || divisions == 1) break;
    divisions = std::max(1, std::min(divisions - 1, static_cast<int>(divisions * 0.8)));
  }
  std::vector<double> sum(3 * size_t(count), 0.0);
  std::vector<int> members(count, 0);
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) sum[3 * clusterOf[i] + k] += reps[3 * i + k];
    ++members[clusterOf[i]];
  }
  reps.assign(3 * size_t(count), 0.f);
  for (int c = 0; c < count; ++c)
    for (int k = 0; k < 3; ++k) reps[3 * c + k] = static_cast<float>(sum[3 * c + k] / members[c]);
  for (int& m : map) m = clusterOf[m];
}

// Rewrites the face list through the point map, dropping repeated neighbours and loops left with
// fewer than three points (a face that loses its outline goes with its holes).
void rebuildFaces(const ShellInput& in, const BigVector<int>& map, BigVector<int>& outList,
                  BigVector<int>* faceMap) {
  // Never longer than the input: written through a pointer and cut to size at the end.
  outList.resize(in.faceListLength);
  int* out = outList.data();
  size_t used = 0;
  if (faceMap) {
    faceMap->clear();
    faceMap->reserve(in.faceListLength / 4 + 1);
  }
  std::vector<int> loop;
  int face = -1, next = 0;
  bool faceAlive = false;
  const int* f = in.faceList;
  const int* m = map.data();
  int i = 0;
  while (i < in.faceListLength) {
    int n = f[i];
    if (n == 3) {
      // Triangles, the common case: no loop buffer.
      int a = m[f[i + 1]], b = m[f[i + 2]], c = m[f[i + 3]];
      bool ok = a != b && b != c && a != c;
      ++face;
      faceAlive = ok;
      if (faceMap) faceMap->push_back(ok ? next : -1);
      if (ok) {
        ++next;
        out[used] = 3, out[used + 1] = a, out[used + 2] = b, out[used + 3] = c;
        used += 4;
      }
      i += 4;
      continue;
    }
    bool hole = n < 0;
    int count = hole ? -n : n;
    loop.clear();
    for (int k = 0; k < count; ++k) {
      int v = m[f[i + 1 + k]];
      if (!loop.empty() && loop.back() == v) continue;
      loop.push_back(v);
    }
    while (loop.size() > 1 && loop.front() == loop.back()) loop.pop_back();
    bool ok = loop.size() >= 3;
    if (!hole) {
      ++face;
      faceAlive = ok;
      if (faceMap) faceMap->push_back(ok ? next : -1);
      if (ok) ++next;
    }
    if (ok && faceAlive) {
      out[used++] = hole ? -static_cast<int>(loop.size()) : static_cast<int>(loop.size());
      for (int v : loop) out[used++] = v;
    }
    i += count + 1;
  }
  outList.resize(used);
}

void dropOrphans(ShellArrays& s, BigVector<int>& map) {
  int n = s.pointCount();
  std::vector<int> used(n, -1);
  for (size_t i = 0; i < s.faces.size();) {
    int m = std::abs(s.faces[i]);
    for (int k = 1; k <= m; ++k) used[s.faces[i + k]] = 1;
    i += m + 1;
  }
  int next = 0;
  BigVector<float> pts;
  pts.reserve(s.points.size());
  for (int i = 0; i < n; ++i) {
    if (used[i] < 0) continue;
    used[i] = next++;
    pts.insert(pts.end(), &s.points[3 * i], &s.points[3 * i] + 3);
  }
  for (size_t i = 0; i < s.faces.size();) {
    int m = std::abs(s.faces[i]);
    for (int k = 1; k <= m; ++k) s.faces[i + k] = used[s.faces[i + k]];
    i += m + 1;
  }
  for (int& v : map)
    if (v >= 0) v = used[v];
  s.points.swap(pts);
}

uint64_t edgeKey(int a, int b) { return (uint64_t(uint32_t(std::min(a, b))) << 32) | uint32_t(std::max(a, b)); }

// Faces oriented alike by a flood over shared edges: a neighbour that runs a shared edge the same
// way as its visited neighbour is reversed.
void fixHandedness(ShellArrays& s) {
  std::vector<FaceLoops> faces = splitFaces(static_cast<int>(s.faces.size()), s.faces.data());
  std::unordered_map<uint64_t, std::vector<int>> byEdge;
  auto outline = [&](int f) { return faces[f].loops[0]; };
  for (const FaceLoops& f : faces) {
    auto l = f.loops[0];
    for (int k = 0; k < l.second; ++k)
      byEdge[edgeKey(s.faces[l.first + k], s.faces[l.first + (k + 1) % l.second])].push_back(f.face);
  }
  auto runsForward = [&](int f, int a, int b) {
    auto l = outline(f);
    for (int k = 0; k < l.second; ++k)
      if (s.faces[l.first + k] == a && s.faces[l.first + (k + 1) % l.second] == b) return true;
    return false;
  };
  auto flip = [&](int f) {
    for (auto l : faces[f].loops) std::reverse(s.faces.begin() + l.first, s.faces.begin() + l.first + l.second);
  };
  std::vector<char> seen(faces.size(), 0);
  std::vector<int> queue;
  for (size_t start = 0; start < faces.size(); ++start) {
    if (seen[start]) continue;
    seen[start] = 1;
    queue.assign(1, static_cast<int>(start));
    while (!queue.empty()) {
      int f = queue.back();
      queue.pop_back();
      auto l = outline(f);
      for (int k = 0; k < l.second; ++k) {
        int a = s.faces[l.first + k], b = s.faces[l.first + (k + 1) % l.second];
        for (int g : byEdge[edgeKey(a, b)]) {
          if (seen[g]) continue;
          if (runsForward(g, a, b)) flip(g);
          seen[g] = 1;
          queue.push_back(g);
        }
      }
    }
  }
}

// Coplanar triangle pairs sharing an edge become convex quads. Flat tables throughout: a shell of a
// million triangles would otherwise spend most of its time allocating per face and per edge.
void mergeQuads(ShellArrays& s, BigVector<int>* faceMap) {
  const int* list = s.faces.data();
  const size_t length = s.faces.size();
  // Per face: its entries [begin, end) in the list; triangles (one loop of three) also by corner.
  std::vector<int> begin, end;
  std::vector<uint8_t> isTri;
  begin.reserve(length / 4 + 1);
  end.reserve(length / 4 + 1);
  isTri.reserve(length / 4 + 1);
  for (size_t i = 0; i < length;) {
    const size_t first = i;
    const int n = std::abs(list[i]);
    i += size_t(n) + 1;
    bool holes = false;
    while (i < length && list[i] < 0) {
      holes = true;
      i += size_t(-list[i]) + 1;
    }
    begin.push_back(static_cast<int>(first));
    end.push_back(static_cast<int>(std::min(i, length)));
    isTri.push_back(!holes && n == 3);
  }
  const size_t faceCount = begin.size();
  const float* p = s.points.data();
  auto vtx = [&](size_t f, int k) { return list[begin[f] + 1 + k]; };
  std::vector<std::array<double, 3>> normal(faceCount);
  for (size_t f = 0; f < faceCount; ++f) {
    if (!isTri[f]) continue;
    float n[3];
    newellNormal(p, &list[begin[f] + 1], 3, n);
    normal[f] = {n[0], n[1], n[2]};
  }
  // Edges of triangles bucketed by their lower vertex, faces in ascending order within a bucket.
  const int points = s.pointCount();
  std::vector<int> bucketStart(size_t(points) + 1, 0);
  for (size_t f = 0; f < faceCount; ++f)
    if (isTri[f])
      for (int k = 0; k < 3; ++k) ++bucketStart[size_t(std::min(vtx(f, k), vtx(f, (k + 1) % 3))) + 1];
  for (int v = 0; v < points; ++v) bucketStart[size_t(v) + 1] += bucketStart[size_t(v)];
  std::vector<std::pair<int, int>> edges(static_cast<size_t>(bucketStart[size_t(points)]));  // (higher vertex, face)
  {
    std::vector<int> fill(bucketStart.begin(), bucketStart.end() - 1);
    for (size_t f = 0; f < faceCount; ++f)
      if (isTri[f])
        for (int k = 0; k < 3; ++k) {
          const int a = vtx(f, k), b = vtx(f, (k + 1) % 3);
          edges[size_t(fill[size_t(std::min(a, b))]++)] = {std::max(a, b), static_cast<int>(f)};
        }
  }
  std::vector<int> partner(faceCount, -1);
  std::vector<std::array<int, 4>> quad(faceCount);
  auto cross2 = [&](int a, int b, int c, const std::array<double, 3>& n) {
    double u[3], v[3];
    for (int k = 0; k < 3; ++k) u[k] = double(p[3 * b + k]) - p[3 * a + k], v[k] = double(p[3 * c + k]) - p[3 * b + k];
    double x[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return x[0] * n[0] + x[1] * n[1] + x[2] * n[2];
  };
  for (size_t f = 0; f < faceCount; ++f) {
    if (!isTri[f] || partner[f] >= 0) continue;
    // The longest edge first: across it the pair makes the squarest quad (a grid cell's diagonal).
    int order[3] = {0, 1, 2};
    auto edgeLength = [&](int k) {
      const float* a = p + 3 * vtx(f, k);
      const float* b = p + 3 * vtx(f, (k + 1) % 3);
      return (double(a[0]) - b[0]) * (double(a[0]) - b[0]) + (double(a[1]) - b[1]) * (double(a[1]) - b[1]) +
             (double(a[2]) - b[2]) * (double(a[2]) - b[2]);
    };
    std::sort(order, order + 3, [&](int x, int y) { return edgeLength(x) > edgeLength(y); });
    for (int j = 0; j < 3 && partner[f] < 0; ++j) {
      int k = order[j];
      int a = vtx(f, k), b = vtx(f, (k + 1) % 3), c = vtx(f, (k + 2) % 3);
      const int lower = std::min(a, b), higher = std::max(a, b);
      for (int e = bucketStart[size_t(lower)]; e < bucketStart[size_t(lower) + 1]; ++e) {
        if (edges[size_t(e)].first != higher) continue;
        const int g = edges[size_t(e)].second;
        if (g == static_cast<int>(f) || partner[size_t(g)] >= 0) continue;
        const auto& n1 = normal[f];
        const auto& n2 = normal[size_t(g)];
        if (n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2] < 1 - 1e-6) continue;
        int d = -1;
        bool opposite = false;
        for (int i = 0; i < 3; ++i) {
          int x = vtx(size_t(g), i), y = vtx(size_t(g), (i + 1) % 3);
          if (x == b && y == a) opposite = true;
          if (x != a && x != b) d = x;
        }
        if (!opposite || d < 0) continue;
        // Quad (b, c, a, d) must be convex.
        std::array<int, 4> q = {b, c, a, d};
        bool convex = true;
        for (int i = 0; i < 4 && convex; ++i) convex = cross2(q[i], q[(i + 1) % 4], q[(i + 2) % 4], n1) > 0;
        if (!convex) continue;
        partner[f] = g;
        partner[size_t(g)] = static_cast<int>(f);
        quad[f] = q;
        break;
      }
    }
  }
  BigVector<int> out;
  out.reserve(length);
  std::vector<int> newIndex(faceCount, -1);
  int next = 0;
  for (size_t f = 0; f < faceCount; ++f) {
    if (newIndex[f] >= 0) continue;
    int g = partner[f];
    if (g >= 0) {
      out.push_back(4);
      out.insert(out.end(), quad[f].begin(), quad[f].end());
      newIndex[f] = newIndex[size_t(g)] = next++;
    } else {
      out.insert(out.end(), s.faces.begin() + begin[f], s.faces.begin() + end[f]);
      newIndex[f] = next++;
    }
  }
  s.faces.swap(out);
  if (faceMap)
    for (int& m : *faceMap)
      if (m >= 0) m = newIndex[size_t(m)];
}

}  // namespace

bool parseOptimizeOptions(const char* text, OptimizeOptions& o, std::string& why) {
  OptionList items;
  OptionError err;
  if (text && !ParseOptionList(text, items, &err)) {
    why = err.message;
    return false;
  }
  for (const OptionItem& i : items) {
    double v = 0;
    std::string_view rest;
    if (i.name == "tolerance" && !i.no) {
      if (!ParseLeadingNumber(i.scalar, v, &rest) || v < 0) {
        why = "bad tolerance \"" + i.raw + "\"";
        return false;
      }
      std::string unit = ToLower(rest);
      if (unit.find('%') != std::string::npos) o.toleranceFraction = v / 100.0;
      else if (unit.find("fru") != std::string::npos) o.toleranceFraction = v;
      else o.tolerance = v;
    } else if (i.name == "normal tolerance" && !i.no) {
      if (!ParseLeadingNumber(i.scalar, v, &rest) || v < 0) {
        why = "bad normal tolerance \"" + i.raw + "\"";
        return false;
      }
      o.normalTolerance = v;
    } else if (i.name == "orphan elimination") {
      o.orphanElimination = !i.no && !i.IsOff();
    } else if (i.name == "fix handedness") {
      o.fixHandedness = !i.no && !i.IsOff();
    } else if (i.name == "lod" && !i.no) {
      if (!ParseLeadingNumber(i.scalar, v, &rest) || v < 0) {
        why = "bad lod \"" + i.raw + "\"";
        return false;
      }
      o.lodPercent = v;
    }
    // Other words (handedness, skip …) change nothing here.
  }
  return true;
}

void optimize(const ShellInput& in, const OptimizeOptions& o, ShellArrays& out, BigVector<int>* vertexMap,
              BigVector<int>* faceMap) {
  const int n = in.pointCount;
  double tol = o.tolerance;
  if (o.toleranceFraction >= 0 && n > 0) {
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], double(in.points[3 * i + k]));
        hi[k] = std::max(hi[k], double(in.points[3 * i + k]));
      }
    double d = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                         (hi[2] - lo[2]) * (hi[2] - lo[2]));
    tol = std::max(tol, o.toleranceFraction * d);
  }
  double normalCos = -3;
  if (o.normalTolerance >= 0 && in.normals) normalCos = std::cos(std::min(o.normalTolerance, 180.0) * kPi / 180.0);
  BigVector<int> map;
  if (tol > 0 && normalCos <= -2) {
    // Exact duplicates first (most points of a triangle soup), then the distinct points on cells
    // four tolerances wide, so that most points probe one cell and few more than two.
    BigVector<int> first;
    BigVector<float> distinct;
    const int u = weldExact(n, in.points, first, distinct);
    BigVector<int> second;
    weldGrid(u, distinct.data(), nullptr, tol, normalCos, second, out.points, size_t(u), 4);
    map.resize(n);
    for (int i = 0; i < n; ++i) map[i] = second[first[i]];
  } else if (tol > 0 || normalCos > -2) {
    // A face takes at least four entries of the list, and a mesh has about as many points as faces
    // or fewer: the points of a triangle soup are three times its distinct ones.
    const size_t faces = in.faceListLength > 0 ? size_t(in.faceListLength) / 4 + 1 : size_t(n);
    weldGrid(n, in.points, in.normals, tol, normalCos, map, out.points, faces);
  } else {
    weldExact(n, in.points, map, out.points);
  }
  if (o.lodPercent >= 0 && n > 0) {
    int target = static_cast<int>(std::floor(n * o.lodPercent / 100.0));
    if (n > 4) target = std::min(target, n - 1);
    cluster(out.points, map, std::max(1, target));
  }
  rebuildFaces(in, map, out.faces, faceMap);
  if (o.orphanElimination) dropOrphans(out, map);
  if (o.fixHandedness) fixHandedness(out);
  if (o.mergeQuads) mergeQuads(out, faceMap);
  if (vertexMap) vertexMap->swap(map);
}

}  // namespace shellops
}  // namespace zelvar
