// Containment, distance, enclosure and intersection polylines of triangulated shells.
#include "shellops/shellops.h"

#include "geom/tessellate.h"
#include "math/vec.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace zelvar {
namespace shellops {

namespace {

using D3 = Vec3;
// i counts points, not floats, so point 2 is read from p[6] to p[8]; the caller must keep it in
// range.
D3 at(const float* p, int i) { return {p[3 * i], p[3 * i + 1], p[3 * i + 2]}; }

struct Tri {
  D3 a, b, c;
};
Tri triangle(const Mesh& m, int t) {
  return {at(m.points.data(), m.triangles[3 * t]), at(m.points.data(), m.triangles[3 * t + 1]),
          at(m.points.data(), m.triangles[3 * t + 2])};
}

// Closest point on a triangle (regions of the Voronoi diagram of its features).
D3 closestPoint(D3 p, const Tri& t) {
  D3 ab = t.b - t.a, ac = t.c - t.a, ap = p - t.a;
  // d1 to d6 are the projections of ap, bp and cp on the edges ab and ac. The region tests below
  // work from these alone, so no normal of the triangle is needed.
  double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return t.a;
  D3 bp = p - t.b;
  double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return t.b;
  // vc is the unscaled weight of corner c. When it is not positive, p projects on or beyond edge
  // ab, and the foot on ab is nearest if it falls between a and b. With d1 = 3 and d3 = -1 the
  // foot lies 3 / 4 of the way from a to b.
  double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return t.a + ab * (d1 / (d1 - d3));
  D3 cp = p - t.c;
  double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return t.c;
  double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return t.a + ac * (d2 / (d2 - d6));
  double va = d3 * d6 - d5 * d4;
  // The same test for edge bc: d4 - d3 is the projection of bp on bc, d5 - d6 that of cp on cb,
  // and their sum is the squared length of bc.
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return t.b + (t.c - t.b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  // What is left projects inside the triangle, so the three weights, scaled to sum to 1, give the
  // point directly.
  double denom = va + vb + vc;
  if (denom == 0) return t.a;
  double v = vb / denom, w = vc / denom;
  return t.a + ab * v + ac * w;
}

double distanceTo(D3 p, const Tri& t) {
  D3 q = closestPoint(p, t) - p;
  return std::sqrt(dot(q, q));
}

// Ray (origin, direction) against a triangle: parameter of the hit or -1.
double rayHit(D3 o, D3 d, const Tri& t) {
  D3 e1 = t.b - t.a, e2 = t.c - t.a, pv = cross(d, e2);
  double det = dot(e1, pv);
  // A ray parallel to the plane and a triangle without area both give a det of about zero and
  // count as a miss. The sign of det is not tested, so hits from either side count.
  if (std::fabs(det) < 1e-300) return -1;
  double inv = 1 / det;
  D3 tv = o - t.a;
  // u and v are the weights of corners b and c at the hit; it lies in the triangle when neither is
  // negative and their sum is at most 1.
  double u = dot(tv, pv) * inv;
  if (u < 0 || u > 1) return -1;
  D3 qv = cross(tv, e1);
  double v = dot(d, qv) * inv;
  if (v < 0 || u + v > 1) return -1;
  double s = dot(e2, qv) * inv;
  // s is measured in lengths of d, not in model units. A hit at or behind the origin becomes -1,
  // so callers need only test for > 0.
  return s > 0 ? s : -1;
}

// An odd number of crossings means inside, which holds only for a closed shell. A ray that enters
// and leaves a box has 2 hits and started outside; one that only leaves has 1 and started inside.
bool insideByParity(const Mesh& m, D3 p) {
  // An irrational-looking direction keeps the ray off edges and vertices of axis-aligned models.
  const D3 dir{0.8136, 0.4215, 0.3995};
  int hits = 0;
  for (size_t t = 0; t < m.triangles.size() / 3; ++t)
    if (rayHit(p, dir, triangle(m, static_cast<int>(t))) > 0) ++hits;
  return hits % 2 == 1;
}

// Uniform grid of triangles by bounding box, for nearest and overlap queries.
struct TriangleGrid {
  D3 lo, hi;
  double cell = 1;
  int nx = 1, ny = 1, nz = 1;
  // Triangle numbers per cell. A triangle is listed in every cell its bounding box touches, so a
  // query must skip repeats. The list stays empty when the mesh has no triangles, and the queries
  // test for that.
  std::vector<std::vector<int>> cells;

  void build(const Mesh& m, int target) {
    int t = static_cast<int>(m.triangles.size() / 3);
    lo = {1e300, 1e300, 1e300};
    hi = {-1e300, -1e300, -1e300};
    for (size_t i = 0; i < m.points.size() / 3; ++i) {
      D3 p = at(m.points.data(), static_cast<int>(i));
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    if (t == 0) return;
    // The 1e-12 floor keeps the cell size above zero when all points coincide.
    double ext = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 1e-12});
    // The longest side is cut into about the cube root of target. For 30 triangles in a 6 x 3 x 0
    // box, div is 3 and cell is 2, which gives 4 x 2 x 1 cells; the + 1 below leaves a flat side
    // one cell thick.
    int div = std::clamp(static_cast<int>(std::cbrt(double(std::max(target, 1)))), 1, 64);
    cell = ext / div;
    nx = std::clamp(static_cast<int>((hi.x - lo.x) / cell) + 1, 1, 128);
    ny = std::clamp(static_cast<int>((hi.y - lo.y) / cell) + 1, 1, 128);
    nz = std::clamp(static_cast<int>((hi.z - lo.z) / cell) + 1, 1, 128);
    cells.assign(size_t(nx) * ny * nz, {});
    for (int i = 0; i < t; ++i) {
      Tri tr = triangle(m, i);
      int a[3], b[3];
      range(tr, a, b);
      for (int x = a[0]; x <= b[0]; ++x)
        for (int y = a[1]; y <= b[1]; ++y)
          for (int z = a[2]; z <= b[2]; ++z) cells[index(x, y, z)].push_back(i);
    }
  }
  int clampIndex(double v, double l, int n) const {
    // Positions beyond the box fall into the border cells. Clamping keeps the order of positions,
    // so two overlapping boxes still share a cell.
    return std::clamp(static_cast<int>(std::floor((v - l) / cell)), 0, n - 1);
  }
  void range(const Tri& t, int a[3], int b[3]) const {
    D3 mn{std::min({t.a.x, t.b.x, t.c.x}), std::min({t.a.y, t.b.y, t.c.y}), std::min({t.a.z, t.b.z, t.c.z})};
    D3 mx{std::max({t.a.x, t.b.x, t.c.x}), std::max({t.a.y, t.b.y, t.c.y}), std::max({t.a.z, t.b.z, t.c.z})};
    a[0] = clampIndex(mn.x, lo.x, nx), a[1] = clampIndex(mn.y, lo.y, ny), a[2] = clampIndex(mn.z, lo.z, nz);
    b[0] = clampIndex(mx.x, lo.x, nx), b[1] = clampIndex(mx.y, lo.y, ny), b[2] = clampIndex(mx.z, lo.z, nz);
  }
  size_t index(int x, int y, int z) const { return (size_t(z) * ny + y) * nx + x; }
};

// The two triangles' crossing segment: the points where edges of one pass through the other.
bool triangleIntersection(const Tri& p, const Tri& q, D3& s0, D3& s1) {
  std::vector<D3> hits;
  // Collects the points where the edges of e pass through t. It runs both ways, since a crossing
  // segment may end on an edge of either triangle.
  auto edgeHits = [&](const Tri& e, const Tri& t) {
    D3 v[3] = {e.a, e.b, e.c};
    D3 n = cross(t.b - t.a, t.c - t.a);
    double nn = dot(n, n);
    if (nn == 0) return;
    for (int k = 0; k < 3; ++k) {
      D3 a = v[k], b = v[(k + 1) % 3];
      double da = dot(n, a - t.a), db = dot(n, b - t.a);
      // Both ends on the same side cannot cross. Past the sign tests, da == db means both are
      // zero: the edge lies in the plane and the division below would be 0 / 0.
      if ((da > 0 && db > 0) || (da < 0 && db < 0) || da == db) continue;
      // da and db are signed distances scaled alike, so the scale cancels: da = 2 and db = -1 put
      // x 2 / 3 of the way from a to b.
      D3 x = a + (b - a) * (da / (da - db));
      // Inside the triangle by barycentric signs.
      D3 c0 = cross(t.b - t.a, x - t.a), c1 = cross(t.c - t.b, x - t.b), c2 = cross(t.a - t.c, x - t.c);
      // The bound is negative, and relative to nn it lets a corner weight fall to -1e-12, so that
      // rounding does not lose a hit on an edge.
      double eps = -1e-12 * nn;
      if (dot(c0, n) >= eps && dot(c1, n) >= eps && dot(c2, n) >= eps) hits.push_back(x);
    }
  };
  edgeHits(p, q);
  edgeHits(q, p);
  if (hits.size() < 2) return false;
  // The same crossing may be found more than once, so the farthest pair of hits spans the segment.
  // If all hits coincide, best ends at 0 and mere contact at a point is no intersection.
  double best = -1;
  for (size_t i = 0; i < hits.size(); ++i)
    for (size_t j = i + 1; j < hits.size(); ++j) {
      D3 d = hits[i] - hits[j];
      if (dot(d, d) > best) {
        best = dot(d, d);
        s0 = hits[i];
        s1 = hits[j];
      }
    }
  return best > 0;
}

template <class F>
void forEachCrossingPair(const Mesh& a, const Mesh& b, F f) {
  TriangleGrid grid;
  grid.build(b, static_cast<int>(b.triangles.size() / 3));
  if (grid.cells.empty()) return;
  // stamp[j] is the last triangle of a tested against triangle j of b, so a pair that shares
  // several cells is tested, and handed to f, only once.
  std::vector<int> stamp(b.triangles.size() / 3, -1);
  for (int i = 0; i < static_cast<int>(a.triangles.size() / 3); ++i) {
    Tri ta = triangle(a, i);
    int lo[3], hi[3];
    grid.range(ta, lo, hi);
    for (int x = lo[0]; x <= hi[0]; ++x)
      for (int y = lo[1]; y <= hi[1]; ++y)
        for (int z = lo[2]; z <= hi[2]; ++z)
          for (int j : grid.cells[grid.index(x, y, z)]) {
            if (stamp[j] == i) continue;
            stamp[j] = i;
            D3 s0, s1;
            // f returns false to end the whole search, as enclosure does at the first crossing.
            if (triangleIntersection(ta, triangle(b, j), s0, s1))
              if (!f(s0, s1)) return;
          }
  }
}

}  // namespace

void triangulate(const ShellInput& in, Mesh& out) {
  out = Mesh();
  if (in.pointCount > 0) out.points.assign(in.points, in.points + 3 * size_t(in.pointCount));
  for (const FaceLoops& f : splitFaces(in.faceListLength, in.faceList)) {
    std::vector<std::vector<int>> loops;
    for (const auto& l : f.loops) loops.emplace_back(in.faceList + l.first, in.faceList + l.first + l.second);
    size_t before = out.triangles.size();
    triangulatePolygon(in.points, loops, out.triangles);
    // Keeps triangleFaces parallel to triangles: a face that adds 6 indices gets 2 entries.
    for (size_t k = before; k < out.triangles.size(); k += 3) out.triangleFaces.push_back(f.face);
  }
}

void pointsInside(const Mesh& m, int count, const float* points, double tolerance, bool identifyFace,
                  std::vector<int>& out) {
  out.assign(count, identifyFace ? -1 : 0);
  const int t = static_cast<int>(m.triangles.size() / 3);
  for (int i = 0; i < count; ++i) {
    D3 p = at(points, i);
    if (identifyFace) {
      // Starting from the tolerance leaves -1 where no triangle is near enough. As d <= best
      // accepts equals, the later triangle wins a tie.
      double best = tolerance;
      for (int k = 0; k < t; ++k) {
        double d = distanceTo(p, triangle(m, k));
        if (d <= best) {
          best = d;
          out[i] = m.triangleFaces[k];
        }
      }
    } else {
      out[i] = insideByParity(m, p) ? 1 : 0;
    }
  }
}

void pointsDistance(const Mesh& m, int count, const float* points, double limit, std::vector<float>& out) {
  out.assign(count, -1.f);
  TriangleGrid grid;
  grid.build(m, static_cast<int>(m.triangles.size() / 3));
  if (grid.cells.empty()) return;
  std::vector<int> stamp(m.triangles.size() / 3, -1);
  for (int i = 0; i < count; ++i) {
    D3 p = at(points, i);
    int cx = grid.clampIndex(p.x, grid.lo.x, grid.nx), cy = grid.clampIndex(p.y, grid.lo.y, grid.ny),
        cz = grid.clampIndex(p.z, grid.lo.z, grid.nz);
    // Distance from p to the grid box: rings closer than that cannot exist.
    D3 q{std::clamp(p.x, grid.lo.x, grid.hi.x), std::clamp(p.y, grid.lo.y, grid.hi.y),
         std::clamp(p.z, grid.lo.z, grid.hi.z)};
    double outside = std::sqrt(dot(p - q, p - q));
    // All triangles lie within the box, so none can be nearer than the box itself; the point keeps
    // its -1.
    if (outside > limit) continue;
    double best = 1e300;
    int maxRing = std::max({grid.nx, grid.ny, grid.nz});
    for (int r = 0; r <= maxRing; ++r) {
      // Everything in ring r lies at least (r - 1) cells away from p's cell.
      if ((r - 1) * grid.cell + outside > std::min(best, limit)) break;
      for (int x = cx - r; x <= cx + r; ++x)
        for (int y = cy - r; y <= cy + r; ++y)
          for (int z = cz - r; z <= cz + r; ++z) {
            // Visits only the surface of the cube of cells, as its inside belonged to the smaller
            // rings.
            if (std::max({std::abs(x - cx), std::abs(y - cy), std::abs(z - cz)}) != r) continue;
            if (x < 0 || y < 0 || z < 0 || x >= grid.nx || y >= grid.ny || z >= grid.nz) continue;
            for (int k : grid.cells[grid.index(x, y, z)]) {
              if (stamp[k] == i) continue;
              stamp[k] = i;
              best = std::min(best, distanceTo(p, triangle(m, k)));
            }
          }
    }
    if (best <= limit) out[i] = static_cast<float>(best);
  }
}

const char* enclosure(const Mesh& a, const Mesh& b) {
  bool clash = false;
  forEachCrossingPair(a, b, [&](D3, D3) {
    clash = true;
    return false;
  });
  if (clash) return "clash";
  // Without points there is nothing to test. Otherwise a corner of the first triangle is taken,
  // since point 0 may belong to no triangle.
  if (a.points.empty()) return "out";
  // With no crossing, a is wholly inside b or wholly outside: one of its points decides.
  return insideByParity(b, at(a.points.data(), a.triangles.empty() ? 0 : a.triangles[0])) ? "in" : "out";
}

void intersectPolylines(const Mesh& a, const Mesh& b, std::vector<std::vector<float>>& polylines) {
  polylines.clear();
  std::vector<std::pair<D3, D3>> segments;
  forEachCrossingPair(a, b, [&](D3 s0, D3 s1) {
    segments.emplace_back(s0, s1);
    return true;
  });
  if (segments.empty()) return;
  // Chain by shared end points (quantised so that rounding does not break chains).
  double ext = 0;
  for (const auto& s : segments) ext = std::max({ext, std::fabs(s.first.x), std::fabs(s.first.y), std::fabs(s.first.z)});
  // The floor of 1e-30 keeps q above zero when every coordinate is zero, as key divides by it.
  double q = std::max(ext, 1e-30) * 1e-9;
  auto key = [&](D3 p) {
    return std::make_tuple(std::llround(p.x / q), std::llround(p.y / q), std::llround(p.z / q));
  };
  std::map<std::tuple<long long, long long, long long>, std::vector<int>> ends;
  for (size_t i = 0; i < segments.size(); ++i) {
    ends[key(segments[i].first)].push_back(static_cast<int>(i));
    ends[key(segments[i].second)].push_back(static_cast<int>(i));
  }
  std::vector<char> used(segments.size(), 0);
  auto push = [](std::vector<float>& v, D3 p) {
    v.push_back(static_cast<float>(p.x));
    v.push_back(static_cast<float>(p.y));
    v.push_back(static_cast<float>(p.z));
  };
  // Grows the chain at its back, marking each segment used, until no unused segment ends there.
  // Where several meet, the one with the lowest number is taken.
  auto extend = [&](std::vector<D3>& chain) {
    for (;;) {
      D3 tail = chain.back();
      int next = -1;
      for (int s : ends[key(tail)])
        if (!used[s]) {
          next = s;
          break;
        }
      if (next < 0) return;
      used[next] = 1;
      // Segments have no common direction, so the end that does not match the tail is appended.
      D3 other = key(segments[next].first) == key(tail) ? segments[next].second : segments[next].first;
      chain.push_back(other);
    }
  };
  for (size_t i = 0; i < segments.size(); ++i) {
    if (used[i]) continue;
    used[i] = 1;
    std::vector<D3> chain = {segments[i].first, segments[i].second};
    extend(chain);
    // Reversing lets the same routine grow the other end. From AB, CB and CD the chain becomes A B
    // C D, is turned to D C B A and then tried at A. A closed loop repeats its first point at the
    // end.
    std::reverse(chain.begin(), chain.end());
    extend(chain);
    std::vector<float> line;
    for (D3 p : chain) push(line, p);
    polylines.push_back(std::move(line));
  }
}

}  // namespace shellops
}  // namespace zelvar
