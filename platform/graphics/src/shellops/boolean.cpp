// Boolean operations on closed shells by BSP trees (split, clip, invert), kept iterative so that deep
// trees cannot exhaust the stack.
#include "shellops/shellops.h"

#include "math/vec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

namespace zelvar {
namespace shellops {

namespace {

using D3 = Vec3;

// Points x with dot(n, x) == w lie on the plane, and a larger dot product is its front. Negating
// both n and w keeps the same points but swaps front and back.
struct Plane {
  D3 n;
  double w = 0;
};

// Corners run in winding order. The plane is set once from the source triangle and handed on to
// every piece cut from it, never worked out again from the cut corners.
struct Poly {
  std::vector<D3> v;
  Plane plane;
};

// The normal follows the winding: (0,0,0), (1,0,0), (0,1,0) sums to n = (0,0,1) with w = 0, and
// the reversed order gives (0,0,-1).
bool planeOf(const std::vector<D3>& v, Plane& p) {
  // Newell's normal is robust for near-degenerate polygons.
  D3 n;
  for (size_t i = 0; i < v.size(); ++i) {
    const D3& a = v[i];
    const D3& b = v[(i + 1) % v.size()];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  double l = std::sqrt(dot(n, n));
  // Written as a negated test so that a NaN length is refused along with a zero one; p is then
  // left untouched.
  if (!(l > 0)) return false;
  p.n = n * (1 / l);
  p.w = dot(p.n, v[0]);
  return true;
}

// Exact comparison is enough, because pieces copy their plane bit for bit and invert only changes
// signs. The second test matches the same plane facing the other way.
bool samePlane(const Plane& a, const Plane& b) {
  const bool same = a.n.x == b.n.x && a.n.y == b.n.y && a.n.z == b.n.z && a.w == b.w;
  return same || (a.n.x == -b.n.x && a.n.y == -b.n.y && a.n.z == -b.n.z && a.w == -b.w);
}

class Csg {
 public:
  explicit Csg(double eps) : eps_(eps) {}

  // Children are indices into nodes, -1 for none, since the vector may move its elements as it
  // grows. polys lie in this node's plane and may face either way.
  struct Node {
    bool hasPlane = false;
    Plane plane;
    int front = -1, back = -1;
    std::vector<Poly> polys;
  };
  std::vector<Node> nodes;

  int newTree() {
    nodes.emplace_back();
    return static_cast<int>(nodes.size()) - 1;
  }

  // Sorts p against pl: cf and cb take coplanar polygons facing with or against pl, f and b the
  // parts in front and behind. Callers may pass one list for two roles, as clipPolygons does.
  void split(const Plane& pl, const Poly& p, std::vector<Poly>& cf, std::vector<Poly>& cb, std::vector<Poly>& f,
             std::vector<Poly>& b) const {
    // The values are bits to be OR-ed over the corners: front with coplanar stays kFront, while
    // front with back gives 1 | 2 = kSpan.
    enum { kCo = 0, kFront = 1, kBack = 2, kSpan = 3 };
    // A polygon lies in the plane it was made from even when its corners stray from it: split by that
    // plane, its pieces (which keep the plane) would meet it again at every level, without end.
    if (samePlane(pl, p.plane)) {
      (dot(pl.n, p.plane.n) > 0 ? cf : cb).push_back(p);
      return;
    }
    int type = 0;
    std::vector<int> types(p.v.size());
    for (size_t i = 0; i < p.v.size(); ++i) {
      double t = dot(pl.n, p.v[i]) - pl.w;
      int ty = t < -eps_ ? kBack : t > eps_ ? kFront : kCo;
      type |= ty;
      types[i] = ty;
    }
    switch (type) {
      case kCo:
        (dot(pl.n, p.plane.n) > 0 ? cf : cb).push_back(p);
        break;
      case kFront:
        f.push_back(p);
        break;
      case kBack:
        b.push_back(p);
        break;
      default: {
        std::vector<D3> fv, bv;
        for (size_t i = 0; i < p.v.size(); ++i) {
          size_t j = (i + 1) % p.v.size();
          int ti = types[i], tj = types[j];
          const D3& vi = p.v[i];
          const D3& vj = p.v[j];
          // A corner on the plane fails neither test and goes to both pieces, so the two still
          // share it along the cut.
          if (ti != kBack) fv.push_back(vi);
          if (ti != kFront) bv.push_back(vi);
          if ((ti | tj) == kSpan) {
            // Both ends are more than eps_ from the plane on opposite sides, so the divisor cannot
            // vanish. With distances 3 and -1, t = -3 / -4 = 0.75 of the way from vi to vj.
            double t = (pl.w - dot(pl.n, vi)) / dot(pl.n, vj - vi);
            D3 x = vi + (vj - vi) * t;
            fv.push_back(x);
            bv.push_back(x);
          }
        }
        if (fv.size() >= 3) f.push_back({fv, p.plane});
        if (bv.size() >= 3) b.push_back({bv, p.plane});
      }
    }
  }

  // Adds polygons to a new or an existing tree. Planes already set are kept, so a second call
  // filters its polygons down the old planes and adds nodes only where a side had none.
  void build(int root, std::vector<Poly> polys) {
    std::vector<std::pair<int, std::vector<Poly>>> work;
    work.emplace_back(root, std::move(polys));
    while (!work.empty()) {
      auto item = std::move(work.back());
      work.pop_back();
      int n = item.first;
      if (item.second.empty()) continue;
      if (!nodes[n].hasPlane) {
        nodes[n].hasPlane = true;
        // The first polygon supplies the plane and so stays in this node by samePlane; each list
        // that opens a node therefore shrinks as it goes down.
        nodes[n].plane = item.second[0].plane;
      }
      std::vector<Poly> f, b, cf, cb;
      for (const Poly& p : item.second) split(nodes[n].plane, p, cf, cb, f, b);
      nodes[n].polys.insert(nodes[n].polys.end(), cf.begin(), cf.end());
      nodes[n].polys.insert(nodes[n].polys.end(), cb.begin(), cb.end());
      if (!f.empty()) {
        if (nodes[n].front < 0) {
          // newTree may reallocate nodes, so the index is held in a local and nodes[n] looked up
          // afresh afterwards.
          int c = newTree();
          nodes[n].front = c;
        }
        work.emplace_back(nodes[n].front, std::move(f));
      }
      if (!b.empty()) {
        if (nodes[n].back < 0) {
          int c = newTree();
          nodes[n].back = c;
        }
        work.emplace_back(nodes[n].back, std::move(b));
      }
    }
  }

  // The list is complete before the caller touches a node, which lets invert swap children while
  // looping over it.
  std::vector<int> subtree(int root) const {
    std::vector<int> out, stack = {root};
    while (!stack.empty()) {
      int n = stack.back();
      stack.pop_back();
      out.push_back(n);
      if (nodes[n].front >= 0) stack.push_back(nodes[n].front);
      if (nodes[n].back >= 0) stack.push_back(nodes[n].back);
    }
    return out;
  }

  // Turns the solid into its complement: faces and planes are reversed, and the children change
  // places because front and back have. A second call restores the tree exactly.
  void invert(int root) {
    for (int n : subtree(root)) {
      Node& node = nodes[n];
      for (Poly& p : node.polys) {
        std::reverse(p.v.begin(), p.v.end());
        p.plane.n = p.plane.n * -1;
        p.plane.w = -p.plane.w;
      }
      node.plane.n = node.plane.n * -1;
      node.plane.w = -node.plane.w;
      std::swap(node.front, node.back);
    }
  }

  // Returns the parts of polys outside the solid of the tree at root. A node without a plane
  // passes everything through, so an empty tree clips nothing.
  std::vector<Poly> clipPolygons(int root, std::vector<Poly> polys) const {
    std::vector<Poly> out;
    std::vector<std::pair<int, std::vector<Poly>>> work;
    work.emplace_back(root, std::move(polys));
    while (!work.empty()) {
      auto item = std::move(work.back());
      work.pop_back();
      const Node& node = nodes[item.first];
      if (!node.hasPlane) {
        out.insert(out.end(), item.second.begin(), item.second.end());
        continue;
      }
      std::vector<Poly> f, b;
      // Coplanar pieces share the f and b lists: those facing the same way as the node's plane go
      // to the front, opposed ones to the back.
      for (const Poly& p : item.second) split(node.plane, p, f, b, f, b);
      if (node.front >= 0) work.emplace_back(node.front, std::move(f));
      else out.insert(out.end(), f.begin(), f.end());
      // With no back child, this side is inside the solid and its pieces are dropped, by leaving b
      // unused.
      if (node.back >= 0) work.emplace_back(node.back, std::move(b));
    }
    return out;
  }

  // Replaces polygons but leaves planes and links alone, so root can still clip another tree after
  // losing faces.
  void clipTo(int root, int other) {
    for (int n : subtree(root)) nodes[n].polys = clipPolygons(other, std::move(nodes[n].polys));
  }

  std::vector<Poly> all(int root) const {
    std::vector<Poly> out;
    for (int n : subtree(root)) out.insert(out.end(), nodes[n].polys.begin(), nodes[n].polys.end());
    return out;
  }

 private:
  double eps_;
};

// Exact duplicates welded, degenerate faces dropped, orphans removed.
void weld(const ShellInput& in, ShellArrays& out) {
  OptimizeOptions o;
  o.orphanElimination = true;
  optimize(in, o, out, nullptr, nullptr);
}

// Sums signed tetrahedra from the origin over a fan of each loop, positive when faces wind
// outward. For the tetrahedron on the origin and the three unit axis points, only the slanted face
// counts: 1 / 6. The origin's position cancels out only on a closed shell.
double signedVolume(const ShellArrays& s) {
  double v = 0;
  for (const FaceLoops& f : splitFaces(static_cast<int>(s.faces.size()), s.faces.data()))
    for (const auto& l : f.loops) {
      const int* idx = &s.faces[l.first];
      D3 a{s.points[3 * idx[0]], s.points[3 * idx[0] + 1], s.points[3 * idx[0] + 2]};
      for (int k = 1; k + 1 < l.second; ++k) {
        D3 b{s.points[3 * idx[k]], s.points[3 * idx[k] + 1], s.points[3 * idx[k] + 2]};
        D3 c{s.points[3 * idx[k + 1]], s.points[3 * idx[k + 1] + 1], s.points[3 * idx[k + 1] + 2]};
        v += dot(a, cross(b, c));
      }
    }
  return v / 6;
}

// Closed means that every directed edge occurs once and its reverse once. This also refuses
// neighbours wound inconsistently and edges shared by more than two faces. Corners must be welded
// first, as edges are matched by point index.
bool closedArrays(const ShellArrays& s) {
  std::unordered_map<uint64_t, int> directed;
  // Start index in the high half, end index in the low: edge 3 to 7 is (3 << 32) | 7, and its
  // reverse swaps the halves.
  auto key = [](int a, int b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); };
  for (const FaceLoops& f : splitFaces(static_cast<int>(s.faces.size()), s.faces.data()))
    for (const auto& l : f.loops)
      for (int k = 0; k < l.second; ++k) ++directed[key(s.faces[l.first + k], s.faces[l.first + (k + 1) % l.second])];
  if (directed.empty()) return false;
  for (const auto& e : directed) {
    if (e.second != 1) return false;
    auto it = directed.find(key(int(e.first & 0xffffffffu), int(e.first >> 32)));
    if (it == directed.end() || it->second != 1) return false;
  }
  return true;
}

std::vector<Poly> polygons(const ShellArrays& s, bool flip) {
  std::vector<Poly> out;
  // Holes cannot be carried by convex BSP polygons: faces are triangulated first.
  Mesh m;
  ShellInput in{s.pointCount(), s.points.data(), nullptr, static_cast<int>(s.faces.size()), s.faces.data()};
  triangulate(in, m);
  for (size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
    Poly p;
    for (int k = 0; k < 3; ++k) {
      int i = m.triangles[t + k];
      p.v.push_back({m.points[3 * i], m.points[3 * i + 1], m.points[3 * i + 2]});
    }
    // Reversed before planeOf, so that the normal agrees with the new winding.
    if (flip) std::reverse(p.v.begin(), p.v.end());
    if (planeOf(p.v, p.plane)) out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

bool isClosed(const ShellInput& in) {
  ShellArrays s;
  weld(in, s);
  return closedArrays(s);
}

// Returns false with out empty when either input is not closed, and also when no face remains, as
// for the intersection of disjoint solids. out is cleared before the inputs are read, so they must
// not point into its arrays.
bool boolean(const ShellInput& a, bool flipA, const ShellInput& b, bool flipB, BooleanOp op, ShellArrays& out) {
  out = ShellArrays();
  ShellArrays wa, wb;
  weld(a, wa);
  weld(b, wb);
  if (!closedArrays(wa) || !closedArrays(wb)) return false;
  // The handedness flags say how the faces were wound; on a closed shell the sign of the volume says
  // the same without trusting the caller, so an inside-out input is turned outward either way.
  (void)flipA;
  (void)flipB;
  bool fa = signedVolume(wa) < 0;
  bool fb = signedVolume(wb) < 0;
  double ext = 0;
  for (float v : wa.points) ext = std::max(ext, double(std::fabs(v)));
  for (float v : wb.points) ext = std::max(ext, double(std::fabs(v)));
  // The tolerance scales with the largest coordinate: an extent of 10 gives 1e-6. The floor keeps
  // it above zero when all coordinates are zero.
  Csg csg(std::max(ext, 1e-30) * 1e-7);
  int ta = csg.newTree(), tb = csg.newTree();
  csg.build(ta, polygons(wa, fa));
  csg.build(tb, polygons(wb, fb));
  switch (op) {
    case BooleanOp::Union:
      csg.clipTo(ta, tb);
      csg.clipTo(tb, ta);
      // Where faces of both solids coincide and face alike, the first two clips keep both copies.
      // Inverted, tb's copy faces against ta's plane and falls to its back, so one copy survives.
      csg.invert(tb);
      csg.clipTo(tb, ta);
      csg.invert(tb);
      csg.build(ta, csg.all(tb));
      break;
    case BooleanOp::Subtract:
      // A minus B is the complement of (complement of A) union B: the union steps run between two
      // inversions of ta.
      csg.invert(ta);
      csg.clipTo(ta, tb);
      csg.clipTo(tb, ta);
      csg.invert(tb);
      csg.clipTo(tb, ta);
      csg.invert(tb);
      csg.build(ta, csg.all(tb));
      csg.invert(ta);
      break;
    case BooleanOp::Intersect:
      // A and B is the complement of the union of both complements. ta is inverted back at the
      // end; tb stays inverted until its faces have joined ta.
      csg.invert(ta);
      csg.clipTo(tb, ta);
      csg.invert(tb);
      csg.clipTo(ta, tb);
      csg.clipTo(tb, ta);
      csg.build(ta, csg.all(tb));
      csg.invert(ta);
      break;
  }
  std::vector<Poly> result = csg.all(ta);
  // Points welded exactly so that the result's faces share their corners.
  std::map<std::tuple<float, float, float>, int> index;
  for (const Poly& p : result) {
    std::vector<int> loop;
    for (const D3& v : p.v) {
      // Keys are rounded to float before the lookup, so corners that differ only in double
      // precision become one output point.
      std::tuple<float, float, float> k{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
      auto it = index.find(k);
      if (it == index.end()) {
        it = index.emplace(k, out.pointCount()).first;
        out.points.insert(out.points.end(), {std::get<0>(k), std::get<1>(k), std::get<2>(k)});
      }
      // Rounding can merge neighbouring corners; repeats are skipped here, and a loop left with
      // fewer than three corners is dropped below.
      if (loop.empty() || loop.back() != it->second) loop.push_back(it->second);
    }
    while (loop.size() > 1 && loop.front() == loop.back()) loop.pop_back();
    if (loop.size() < 3) continue;
    // Each face is written as its corner count followed by its point indices.
    out.faces.push_back(static_cast<int>(loop.size()));
    out.faces.insert(out.faces.end(), loop.begin(), loop.end());
  }
  return !out.faces.empty();
}

}  // namespace shellops
}  // namespace zelvar
