#include "select/triangle_index.h"

#include "render/raster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace zelvar {

bool rayTriangle(const Vec3& o, const Vec3& d, const Vec3& a, const Vec3& b, const Vec3& c, double& t) {
  Vec3 e1 = b - a, e2 = c - a;
  Vec3 p = cross(d, e2);
  double det = dot(e1, p);
  if (std::fabs(det) < 1e-300) return false;
  double inv = 1 / det;
  Vec3 s = o - a;
  double u = dot(s, p) * inv;
  if (u < 0 || u > 1) return false;
  Vec3 q = cross(s, e1);
  double v = dot(d, q) * inv;
  if (v < 0 || u + v > 1) return false;
  t = dot(e2, q) * inv;
  return std::isfinite(t);
}

namespace {

// Triangle `tri` of an index list against the ray: the tree and the scan test a triangle alike.
bool rayTriangleOf(const float* p, const int* tris, int tri, const Vec3& o, const Vec3& d, double& t) {
  const int* ix = tris + 3 * size_t(tri);
  return rayTriangle(o, d, Vec3::from(&p[3 * size_t(ix[0])]), Vec3::from(&p[3 * size_t(ix[1])]),
                     Vec3::from(&p[3 * size_t(ix[2])]), t);
}

// Each triangle's box travels with it through the partitions, so that every node pass reads one run
// of memory; the order comes out as a partition of indices would give it. The centre is worked out
// from the box where it is needed, the same float every time: every pass then moves less.
struct Prim {
  float lo[3], hi[3];
  int tri;
  float c(int k) const { return (lo[k] + hi[k]) / 2; }
};

struct Bounds {
  float lo[3], hi[3], clo[3], chi[3];
  Bounds() {
    for (int k = 0; k < 3; ++k) {
      lo[k] = clo[k] = std::numeric_limits<float>::max();
      hi[k] = chi[k] = -std::numeric_limits<float>::max();
    }
  }
  void add(const Prim& p) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p.lo[k]);
      hi[k] = std::max(hi[k], p.hi[k]);
      const float c = p.c(k);
      clo[k] = std::min(clo[k], c);
      chi[k] = std::max(chi[k], c);
    }
  }
  void add(const Bounds& b) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], b.lo[k]);
      hi[k] = std::max(hi[k], b.hi[k]);
      clo[k] = std::min(clo[k], b.clo[k]);
      chi[k] = std::max(chi[k], b.chi[k]);
    }
  }
};

// Below this many triangles a tree is built on the calling thread alone.
constexpr int kParallelMin = 1 << 15;
constexpr size_t kChunk = 1 << 14;

Bounds boundsOf(const Prim* prims, int first, int count, bool parallel) {
  if (!parallel || count < kParallelMin) {
    Bounds b;
    for (int i = first; i < first + count; ++i) b.add(prims[size_t(i)]);
    return b;
  }
  // Minima and maxima do not depend on the order they are taken in: the same box on any thread count.
  const size_t chunks = (size_t(count) + kChunk - 1) / kChunk;
  std::vector<Bounds> part(chunks);
  render::parallelFor(size_t(count), kChunk, [&](size_t lo, size_t hi) {
    Bounds& b = part[lo / kChunk];
    for (size_t i = lo; i < hi; ++i) b.add(prims[size_t(first) + i]);
  });
  Bounds b;
  for (const Bounds& p : part) b.add(p);
  return b;
}

// One node over prims [first, first + count): its box, and where its children's ranges meet (-1 for
// a leaf). The same split for a range whichever thread makes it, so trees are alike on any core count.
template <class Node>
int splitNode(Prim* prims, int first, int count, Node& nd, bool parallel) {
  const Bounds b = boundsOf(prims, first, count, parallel);
  for (int k = 0; k < 3; ++k) nd.lo[k] = b.lo[k], nd.hi[k] = b.hi[k];
  if (count <= 4) return -1;
  // Split the centroids' extent in the middle of its longest axis; the median when that leaves one
  // side empty.
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (b.chi[k] - b.clo[k] > b.chi[axis] - b.clo[axis]) axis = k;
  const float split = (b.clo[axis] + b.chi[axis]) / 2;
  Prim* begin = prims + first;
  Prim* end = begin + count;
  int mid = static_cast<int>(std::partition(begin, end, [&](const Prim& p) { return p.c(axis) < split; }) - prims);
  if (mid == first || mid == first + count) {
    mid = first + count / 2;
    std::nth_element(begin, prims + mid, end,
                     [&](const Prim& x, const Prim& y) { return x.c(axis) < y.c(axis); });
  }
  return mid;
}

}  // namespace

template <class Nodes>
static void buildRange(Prim* prims, int first, int count, Nodes& nodes, size_t root) {
  struct Job {
    size_t node;
    int first, count;
  };
  std::vector<Job> jobs{{root, first, count}};
  while (!jobs.empty()) {
    const Job j = jobs.back();
    jobs.pop_back();
    typename Nodes::value_type nd;
    const int mid = splitNode(prims, j.first, j.count, nd, false);
    if (mid < 0) {
      nd.first = j.first;
      nd.count = j.count;
      nodes[j.node] = nd;
      continue;
    }
    const size_t left = nodes.size();
    nodes.push_back({});
    nodes.push_back({});
    nd.first = static_cast<int>(left);
    nd.count = -1;
    nodes[j.node] = nd;
    jobs.push_back({left, j.first, mid - j.first});
    jobs.push_back({left + 1, mid, j.first + j.count - mid});
  }
}

void TriangleIndex::build(const float* points, const std::vector<int>& tris) {
  points_ = points;
  tris_ = &tris;
  nodes_.clear();
  lowest_.clear();
  int n = static_cast<int>(tris.size() / 3);
  order_.resize(n);
  if (n == 0) return;
  const bool parallel = n >= kParallelMin && render::workerThreads() > 1;
  // Left unset until the threads that fill them write them, so that their pages are first touched there.
  LargePageAllocator<Prim> alloc;
  auto release = [&alloc, n](Prim* p) { alloc.deallocate(p, size_t(n)); };
  std::unique_ptr<Prim, decltype(release)> owned(alloc.allocate(size_t(n)), release);
  Prim* prims = owned.get();
  auto makePrims = [&](size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; ++i) {
      Prim& p = prims[i];
      p.tri = static_cast<int>(i);
      const int* t = &tris[3 * i];
      for (int k = 0; k < 3; ++k) {
        float mn = std::numeric_limits<float>::max(), mx = -mn;
        for (int j = 0; j < 3; ++j) {
          float v = points[3 * size_t(t[j]) + k];
          mn = std::min(mn, v);
          mx = std::max(mx, v);
        }
        p.lo[k] = mn;
        p.hi[k] = mx;
      }
    }
  };
  if (parallel) render::parallelFor(size_t(n), kChunk, makePrims);
  else makePrims(0, size_t(n));
  // Leaves hold up to four triangles: at most 2n nodes, usually near n.
  nodes_.reserve(size_t(n) + 2);
  nodes_.push_back({});
  if (!parallel) {
    buildRange(prims, 0, n, nodes_, 0);
  } else {
    // The top levels split one level at a time, the nodes of a level side by side, until there are
    // enough subtrees to share out; each subtree is then built whole on one thread into nodes of its
    // own and appended. Node numbers differ from a serial build's, the tree does not: every split
    // is made over the same range in the same order.
    struct Job {
      size_t node;
      int first, count;
    };
    std::vector<Job> level{{0, 0, n}}, subtrees;
    const size_t enough = size_t(render::workerThreads()) * 8;
    while (!level.empty() && level.size() + subtrees.size() < enough) {
      std::vector<Node> made(level.size());
      std::vector<int> mids(level.size());
      const bool wide = level.size() > 1;
      render::parallelFor(level.size(), 1, [&](size_t lo, size_t hi) {
        for (size_t i = lo; i < hi; ++i) mids[i] = splitNode(prims, level[i].first, level[i].count, made[i], !wide);
      });
      std::vector<Job> next;
      for (size_t i = 0; i < level.size(); ++i) {
        const Job& j = level[i];
        Node nd = made[i];
        if (mids[i] < 0) {
          nd.first = j.first;
          nd.count = j.count;
        } else {
          const size_t left = nodes_.size();
          nodes_.push_back({});
          nodes_.push_back({});
          nd.first = static_cast<int>(left);
          nd.count = -1;
          for (const Job& c : {Job{left, j.first, mids[i] - j.first}, Job{left + 1, mids[i], j.first + j.count - mids[i]}})
            (c.count >= kParallelMin / 8 ? next : subtrees).push_back(c);
        }
        nodes_[j.node] = nd;
      }
      level = std::move(next);
    }
    subtrees.insert(subtrees.end(), level.begin(), level.end());
    std::vector<std::vector<Node>> local(subtrees.size());
    render::parallelFor(subtrees.size(), 1, [&](size_t lo, size_t hi) {
      for (size_t i = lo; i < hi; ++i) {
        local[i].reserve(size_t(subtrees[i].count) + 2);
        local[i].push_back({});
        buildRange(prims, subtrees[i].first, subtrees[i].count, local[i], 0);
      }
    });
    // Each subtree's root takes the slot its parent kept; the rest follow, renumbered.
    for (size_t i = 0; i < subtrees.size(); ++i) {
      const int base = static_cast<int>(nodes_.size()) - 1;
      std::vector<Node>& l = local[i];
      for (Node& nd : l)
        if (nd.count < 0) nd.first += base;
      nodes_[subtrees[i].node] = l[0];
      nodes_.insert(nodes_.end(), l.begin() + 1, l.end());
      std::vector<Node>().swap(l);
    }
  }
  auto fillOrder = [&](size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; ++i) order_[i] = prims[i].tri;
  };
  if (parallel) render::parallelFor(size_t(n), kChunk, fillOrder);
  else fillOrder(0, size_t(n));
  owned.reset();
  // Children always come after their parent.
  lowest_.assign(nodes_.size(), n);
  for (size_t k = nodes_.size(); k-- > 0;) {
    const Node& nd = nodes_[k];
    if (nd.count >= 0)
      for (int i = nd.first; i < nd.first + nd.count; ++i) lowest_[k] = std::min(lowest_[k], order_[size_t(i)]);
    else
      lowest_[k] = std::min(lowest_[size_t(nd.first)], lowest_[size_t(nd.first) + 1]);
  }
}

bool TriangleIndex::rayTriangle(int tri, const Vec3& o, const Vec3& d, double& t) const {
  return rayTriangleOf(points_, tris_->data(), tri, o, d, t);
}

template <class F>
void TriangleIndex::walk(const Vec3& o, const Vec3& d, double tmin, double& tmax, F&& leaf) const {
  if (nodes_.empty()) return;
  double inv[3] = {1 / d.x, 1 / d.y, 1 / d.z};
  double org[3] = {o.x, o.y, o.z};
  // A growing stack: a tree is as deep as its splits peel triangles off one by one, and a dropped
  // node would lose its hits.
  std::vector<int> stack;
  stack.reserve(64);
  stack.push_back(0);
  while (!stack.empty()) {
    const Node& nd = nodes_[size_t(stack.back())];
    stack.pop_back();
    double t0 = tmin, t1 = tmax;
    bool miss = false;
    for (int k = 0; k < 3 && !miss; ++k) {
      double a = (nd.lo[k] - org[k]) * inv[k], b = (nd.hi[k] - org[k]) * inv[k];
      if (std::isnan(a) || std::isnan(b)) {
        // The ray runs inside the slab's plane: inside when the origin lies within the slab.
        if (org[k] < nd.lo[k] || org[k] > nd.hi[k]) miss = true;
        continue;
      }
      if (a > b) std::swap(a, b);
      t0 = std::max(t0, a);
      t1 = std::min(t1, b * (1 + 1e-12) + 1e-300);
      if (t0 > t1) miss = true;
    }
    if (miss) continue;
    if (nd.count >= 0) {
      for (int i = nd.first; i < nd.first + nd.count; ++i) leaf(order_[i], tmax);
    } else {
      stack.push_back(nd.first);
      stack.push_back(nd.first + 1);
    }
  }
}

void TriangleIndex::intersectRay(const Vec3& o, const Vec3& d, double tmin, double tmax,
                                 const std::function<void(int, double)>& visit) const {
  double tm = tmax;
  walk(o, d, tmin, tm, [&](int tri, double&) {
    double t;
    if (rayTriangle(tri, o, d, t) && t >= tmin && t <= tmax) visit(tri, t);
  });
}

bool TriangleIndex::nearestHit(const Vec3& o, const Vec3& d, double tmin, double tmax, int& triangle,
                               double& tHit) const {
  double best = tmax;
  int bestTri = -1;
  walk(o, d, tmin, best, [&](int tri, double& tm) {
    double t;
    // Boxes are visited in no order a scan would know: of equally near triangles the lowest wins.
    if (rayTriangle(tri, o, d, t) && t >= tmin && t <= tm && (t < tm || bestTri < 0 || tri < bestTri)) {
      tm = t;
      bestTri = tri;
    }
  });
  if (bestTri < 0) return false;
  triangle = bestTri;
  tHit = best;
  return true;
}

bool nearestHitByScan(const float* points, const std::vector<int>& triangles, const Vec3& o, const Vec3& d,
                      double tmin, double tmax, int& triangle, double& tHit) {
  double best = tmax;
  int bestTri = -1;
  for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
    double t;
    const int tri = static_cast<int>(i / 3);
    if (rayTriangleOf(points, triangles.data(), tri, o, d, t) && t >= tmin && t <= best &&
        (t < best || bestTri < 0)) {
      best = t;
      bestTri = tri;
    }
  }
  if (bestTri < 0) return false;
  triangle = bestTri;
  tHit = best;
  return true;
}

int TriangleIndex::firstMatch(const std::function<int(const float*, const float*)>& classify,
                              const std::function<bool(int)>& hit) const {
  if (nodes_.empty()) return -1;
  int best = -1;
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const size_t k = size_t(stack.back());
    stack.pop_back();
    if (best >= 0 && lowest_[k] >= best) continue;
    const Node& nd = nodes_[k];
    const int verdict = classify(nd.lo, nd.hi);
    if (verdict < 0) continue;
    if (verdict > 0) {
      best = lowest_[k];
      continue;
    }
    if (nd.count >= 0) {
      for (int i = nd.first; i < nd.first + nd.count; ++i) {
        const int tri = order_[size_t(i)];
        if ((best < 0 || tri < best) && hit(tri)) best = tri;
      }
    } else {
      // The child holding the lower triangle goes first: its result prunes more of the other.
      const int a = nd.first, b = nd.first + 1;
      const bool aFirst = lowest_[size_t(a)] < lowest_[size_t(b)];
      stack.push_back(aFirst ? b : a);
      stack.push_back(aFirst ? a : b);
    }
  }
  return best;
}

void TriangleIndex::collect(const std::function<bool(const float*, const float*)>& keep,
                            std::vector<int>& out) const {
  if (nodes_.empty()) return;
  // A growing stack: a dropped node would lose candidates, not only time.
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const Node& nd = nodes_[size_t(stack.back())];
    stack.pop_back();
    if (!keep(nd.lo, nd.hi)) continue;
    if (nd.count >= 0) {
      out.insert(out.end(), order_.begin() + nd.first, order_.begin() + nd.first + nd.count);
    } else {
      stack.push_back(nd.first);
      stack.push_back(nd.first + 1);
    }
  }
}

}  // namespace zelvar
