#ifndef ZELVAR_SELECT_TRIANGLE_INDEX_H
#define ZELVAR_SELECT_TRIANGLE_INDEX_H
// A bounding-volume tree over an item's triangles in object space: rays find their hits in
// logarithmic time, so a pick on a million-triangle shell stays fast once the tree is built.
#include "math/vec.h"
#include "zelvar/large_pages.h"

#include <functional>
#include <vector>

namespace zelvar {

class TriangleIndex {
 public:
  // points: xyz; triangles: three indices each (kept by reference: they must outlive the index).
  void build(const float* points, const std::vector<int>& triangles);
  void build(const std::vector<float>& points, const std::vector<int>& triangles) { build(points.data(), triangles); }
  bool empty() const { return nodes_.empty(); }
  // The same points, moved: the tree reads them at `points` from now on.
  void repoint(const float* points) { points_ = points; }

  // Every triangle the ray o + t·d crosses with t in [tmin, tmax]: visit(triangle, t, u, v).
  void intersectRay(const Vec3& o, const Vec3& d, double tmin, double tmax,
                    const std::function<void(int, double)>& visit) const;
  // The nearest crossing, the lowest triangle of those equally near; false when none.
  bool nearestHit(const Vec3& o, const Vec3& d, double tmin, double tmax, int& triangle, double& t) const;
  // Appends every triangle inside boxes that `keep(lo, hi)` accepts, tested from the root down (a
  // refused box drops its whole subtree), in no particular order. Edges (a, b, b) and points (v, v, v)
  // make the tree serve them as well.
  void collect(const std::function<bool(const float* lo, const float* hi)>& keep, std::vector<int>& out) const;
  // The lowest triangle for which hit(triangle) holds, or -1. classify(lo, hi) judges a box: -1 when
  // none of its triangles can hit, 1 when all of them do, 0 when each must be tested. Whole subtrees
  // are settled at once, so a region over a large shell tests only the triangles along its border.
  int firstMatch(const std::function<int(const float* lo, const float* hi)>& classify,
                 const std::function<bool(int)>& hit) const;

 private:
  struct Node {
    float lo[3], hi[3];
    int first, count;  // leaf: triangles order_[first, first + count); inner: count = -1, children first, first + 1
  };
  const float* points_ = nullptr;
  const std::vector<int>* tris_ = nullptr;
  // Tens of megabytes for a large shell, filled once: huge pages spare the first pick most page faults.
  BigVector<Node> nodes_;
  BigVector<int> order_;
  BigVector<int> lowest_;  // per node: the lowest triangle below it

  bool rayTriangle(int tri, const Vec3& o, const Vec3& d, double& t) const;
  template <class F> void walk(const Vec3& o, const Vec3& d, double tmin, double& tmax, F&& leaf) const;
};

// Möller–Trumbore, both sides; t along d.
bool rayTriangle(const Vec3& o, const Vec3& d, const Vec3& a, const Vec3& b, const Vec3& c, double& t);

// What TriangleIndex::nearestHit finds, by testing every triangle: for a shell picked once, less
// work than making its tree.
bool nearestHitByScan(const float* points, const std::vector<int>& triangles, const Vec3& o, const Vec3& d,
                      double tmin, double tmax, int& triangle, double& t);

}  // namespace zelvar

#endif
