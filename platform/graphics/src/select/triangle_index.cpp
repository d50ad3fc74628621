#include "select/triangle_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

void TriangleIndex::build(const std::vector<float>& points, const std::vector<int>& tris) {
  points_ = &points;
  tris_ = &tris;
  nodes_.clear();
  lowest_.clear();
  int n = static_cast<int>(tris.size() / 3);
  order_.resize(n);
  if (n == 0) return;
  // Each triangle's box and centre travel with it through the partitions, so that every node pass
  // reads one run of memory; the order comes out as a partition of indices would give it.
  struct Prim {
    float lo[3], hi[3], c[3];
    int tri;
  };
  std::vector<Prim> prims;
  prims.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    Prim p;
    p.tri = i;
    const int* t = &tris[3 * size_t(i)];
    for (int k = 0; k < 3; ++k) {
      float mn = std::numeric_limits<float>::max(), mx = -mn;
      for (int j = 0; j < 3; ++j) {
        float v = points[3 * size_t(t[j]) + k];
        mn = std::min(mn, v);
        mx = std::max(mx, v);
      }
      p.lo[k] = mn;
      p.hi[k] = mx;
      p.c[k] = (mn + mx) / 2;
    }
    prims.push_back(p);
  }
  // Leaves hold up to four triangles: at most 2n nodes, usually near n.
  nodes_.reserve(size_t(n) + 2);
  struct Job {
    int node, first, count;
  };
  nodes_.push_back({});
  std::vector<Job> jobs{{0, 0, n}};
  while (!jobs.empty()) {
    Job j = jobs.back();
    jobs.pop_back();
    Node nd;
    float clo[3], chi[3];
    for (int k = 0; k < 3; ++k) {
      nd.lo[k] = clo[k] = std::numeric_limits<float>::max();
      nd.hi[k] = chi[k] = -std::numeric_limits<float>::max();
    }
    for (int i = j.first; i < j.first + j.count; ++i) {
      const Prim& p = prims[size_t(i)];
      for (int k = 0; k < 3; ++k) {
        nd.lo[k] = std::min(nd.lo[k], p.lo[k]);
        nd.hi[k] = std::max(nd.hi[k], p.hi[k]);
        clo[k] = std::min(clo[k], p.c[k]);
        chi[k] = std::max(chi[k], p.c[k]);
      }
    }
    if (j.count <= 4) {
      nd.first = j.first;
      nd.count = j.count;
      nodes_[j.node] = nd;
      continue;
    }
    // Split the centroids' extent in the middle of its longest axis; the median when that leaves one
    // side empty.
    int axis = 0;
    for (int k = 1; k < 3; ++k)
      if (chi[k] - clo[k] > chi[axis] - clo[axis]) axis = k;
    float split = (clo[axis] + chi[axis]) / 2;
    auto first = prims.begin() + j.first, last = first + j.count;
    int mid = static_cast<int>(
        std::partition(first, last, [&](const Prim& p) { return p.c[axis] < split; }) - prims.begin());
    if (mid == j.first || mid == j.first + j.count) {
      mid = j.first + j.count / 2;
      std::nth_element(first, prims.begin() + mid, last,
                       [&](const Prim& a, const Prim& b) { return a.c[axis] < b.c[axis]; });
    }
    int left = static_cast<int>(nodes_.size());
    nodes_.push_back({});
    nodes_.push_back({});
    nd.first = left;
    nd.count = -1;
    nodes_[j.node] = nd;
    jobs.push_back({left, j.first, mid - j.first});
    jobs.push_back({left + 1, mid, j.first + j.count - mid});
  }
  for (int i = 0; i < n; ++i) order_[i] = prims[size_t(i)].tri;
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
  const std::vector<float>& p = *points_;
  const int* ix = tris_->data() + 3 * size_t(tri);
  return zelvar::rayTriangle(o, d, Vec3::from(&p[3 * size_t(ix[0])]), Vec3::from(&p[3 * size_t(ix[1])]),
                             Vec3::from(&p[3 * size_t(ix[2])]), t);
}

template <class F>
void TriangleIndex::walk(const Vec3& o, const Vec3& d, double tmin, double& tmax, F&& leaf) const {
  if (nodes_.empty()) return;
  double inv[3] = {1 / d.x, 1 / d.y, 1 / d.z};
  double org[3] = {o.x, o.y, o.z};
  int stack[128];
  int sp = 0;
  stack[sp++] = 0;
  while (sp) {
    const Node& nd = nodes_[stack[--sp]];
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
    } else if (sp + 2 <= 128) {
      stack[sp++] = nd.first;
      stack[sp++] = nd.first + 1;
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
    if (rayTriangle(tri, o, d, t) && t >= tmin && t <= tm) {
      tm = t;
      bestTri = tri;
    }
  });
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
