/*
 * Turns a geometry item into flat arrays for drawing: points, normals, triangles with face
 * numbers, polylines, edges and markers. tessellate clears the output and picks a routine by the
 * item's type; curves, solids and grids append their own points, while shells and meshes borrow
 * the point array of their shell. Polygons and shell faces with more than three corners or with
 * holes go through triangulatePolygon. Normals, edges and markers of a shell, and normals of a
 * NURBS surface, may be left out at first; completeTessellation adds them later and needs the same
 * shell still alive. curvePolyline runs the same path and keeps the first polyline.
 */
#include "geom/tessellate.h"

#include "geom/face_list.h"
#include "geom/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zelvar {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Working vector in double precision; results are narrowed to float when addPoint and addNormal
// store them.
struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 load(const float* p) { return {p[0], p[1], p[2]}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double len(V3 a) { return std::sqrt(dot(a, a)); }
// A zero vector comes back as zero instead of dividing by zero; callers test the length of the
// result to notice a missing axis or direction.
V3 unit(V3 a) {
  double l = len(a);
  return l > 0 ? a * (1 / l) : V3{};
}
// Any unit vector perpendicular to n.
V3 perpendicular(V3 n) {
  // The helper axis must not be nearly parallel to n, or the cross product would vanish: n = (1,
  // 0, 0) takes the y axis and gives (0, 0, 1). A zero n gives a zero result.
  V3 a = std::fabs(n.x) < 0.9 ? V3{1, 0, 0} : V3{0, 1, 0};
  return unit(cross(n, a));
}

// Returns the index of the new point, counted in points and not in floats.
int addPoint(Tessellation& t, V3 p) {
  t.points.push_back(static_cast<float>(p.x));
  t.points.push_back(static_cast<float>(p.y));
  t.points.push_back(static_cast<float>(p.z));
  return t.pointCount() - 1;
}
void addNormal(Tessellation& t, V3 n) {
  t.normals.push_back(static_cast<float>(n.x));
  t.normals.push_back(static_cast<float>(n.y));
  t.normals.push_back(static_cast<float>(n.z));
}
// Keeps one triangleFaces entry for each triangle added, so the size of that array can serve as
// the next free face number.
void addTriangle(Tessellation& t, int a, int b, int c, int face) {
  t.triangles.insert(t.triangles.end(), {a, b, c});
  t.triangleFaces.push_back(face);
}
// A polyline is stored as its length followed by that many point indices, and a closed one repeats
// its first index: first 4, count 3, closed gives 4, 4 5 6 4. The points must have consecutive
// indices. Fewer than two points give no entry.
void addPolyline(Tessellation& t, int first, int count, bool closed) {
  if (count < 2) return;
  t.polylines.push_back(count + (closed ? 1 : 0));
  for (int i = 0; i < count; ++i) t.polylines.push_back(first + i);
  if (closed) t.polylines.push_back(first);
}

// ---- planar polygons ---------------------------------------------------------------------------

struct P2 {
  double x, y;
};
// Twice the signed area of the triangle o, a, b: positive when it turns counter-clockwise, zero
// when the three lie on a line.
double cross2(P2 o, P2 a, P2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Only a proper crossing counts. Touching at an end point makes one of the products zero and is no
// crossing, which lets a bridge end on a vertex without being blocked by the two edges that meet
// there.
bool segmentsCross(P2 a, P2 b, P2 c, P2 d) {
  double d1 = cross2(c, d, a), d2 = cross2(c, d, b), d3 = cross2(a, b, c), d4 = cross2(a, b, d);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Expects a, b, c counter-clockwise; a point on the border counts as inside.
bool inTriangle(P2 p, P2 a, P2 b, P2 c) {
  return cross2(a, b, p) >= 0 && cross2(b, c, p) >= 0 && cross2(c, a, p) >= 0;
}

// Twice the signed area of a loop, positive when counter-clockwise: the unit square gives 2.
double area2(const std::vector<P2>& pts, const std::vector<int>& loop) {
  double a = 0;
  for (size_t i = 0; i < loop.size(); ++i) {
    P2 p = pts[loop[i]], q = pts[loop[(i + 1) % loop.size()]];
    a += p.x * q.y - q.x * p.y;
  }
  return a;
}

}  // namespace

void Tessellation::clear() {
  points.clear();
  normals.clear();
  triangles.clear();
  triangleFaces.clear();
  edges.clear();
  polylines.clear();
  markers.clear();
  shell = nullptr;
  // Kinds that fill in everything they have can leave this as it is; shells and NURBS surfaces
  // narrow it afterwards to what was really made.
  parts = kTessAll;
}

// Points held by the tessellation itself cannot go stale. Borrowed ones are compared with the
// shell's array by address and length, not by coordinates, so the shell must still exist when this
// is called.
bool Tessellation::current() const {
  return !points.borrows() || (shell && shell->points.data() == points.data() && shell->points.size() == points.size());
}

// The first loop is the outline and the others are holes, all as indices into points. Triangles
// are appended to tris in the same numbering, so the caller clears it when it wants this face
// alone. The polygon is projected to 2D, its holes are merged into a single loop by bridges, and
// that loop is cut into triangles ear by ear.
void triangulatePolygon(const float* points, const std::vector<std::vector<int>>& loops, std::vector<int>& tris) {
  if (loops.empty() || loops[0].size() < 3) return;
  const std::vector<int>& outer = loops[0];
  if (outer.size() == 3 && loops.size() == 1) {
    tris.insert(tris.end(), outer.begin(), outer.end());
    return;
  }
  // Ear clipping and hole bridging are quadratic and worse: very large faces (a whole outline from a
  // file in one face) are fanned from their outline instead, so drawing stays bounded in time.
  size_t total = 0;
  // Hole vertices count too, since they end up in the loop that is clipped.
  for (const auto& l : loops) total += l.size();
  if (total > kMaxClippedFaceVertices) {
    for (size_t i = 1; i + 1 < outer.size(); ++i) tris.insert(tris.end(), {outer[0], outer[i], outer[i + 1]});
    return;
  }
  // Project on the plane of the outline's normal.
  float nf[3];
  newellNormal(points, outer.data(), static_cast<int>(outer.size()), nf);
  V3 n{nf[0], nf[1], nf[2]};
  if (len(n) == 0) return;  // degenerate outline
  // u, v and n form a right-handed frame, so a loop that is counter-clockwise seen from the tip of
  // n has a positive area in the projection.
  V3 u = perpendicular(n), v = cross(n, u);
  // Local indices: every loop vertex gets its own slot so that bridged duplicates stay distinct.
  std::vector<P2> pts;
  // Leads from a local slot back to the caller's point index when triangles are written.
  std::vector<int> global;
  std::vector<std::vector<int>> local;
  for (const auto& loop : loops) {
    std::vector<int> l;
    for (int g : loop) {
      V3 p = load(points + 3 * g);
      pts.push_back({dot(p, u), dot(p, v)});
      global.push_back(g);
      l.push_back(static_cast<int>(pts.size()) - 1);
    }
    local.push_back(std::move(l));
  }
  std::vector<int> poly = local[0];
  // The outline must run counter-clockwise and the holes clockwise: the inside then lies to the
  // left all along the merged loop, which the convexity test of the ear clipping relies on.
  if (area2(pts, poly) < 0) std::reverse(poly.begin(), poly.end());
  // Holes joined to the outline by a bridge to a vertex the hole vertex can see.
  std::vector<std::vector<int>> holes(local.begin() + 1, local.end());
  for (auto& h : holes) {
    if (h.size() < 3) continue;
    if (area2(pts, h) > 0) std::reverse(h.begin(), h.end());
  }
  // Holes are joined from the one reaching furthest in u downwards. A joined hole becomes part of
  // poly, so later holes can bridge to its vertices and are blocked by its edges.
  std::sort(holes.begin(), holes.end(), [&](const std::vector<int>& a, const std::vector<int>& b) {
    auto mx = [&](const std::vector<int>& l) {
      double m = -1e300;
      for (int i : l) m = std::max(m, pts[i].x);
      return m;
    };
    return mx(a) > mx(b);
  });
  for (const auto& h : holes) {
    if (h.size() < 3) continue;
    // The bridge starts at the hole's vertex with the largest u.
    size_t hi = 0;
    for (size_t i = 1; i < h.size(); ++i)
      if (pts[h[i]].x > pts[h[hi]].x) hi = i;
    P2 hp = pts[h[hi]];
    int best = -1;
    double bestD = 1e300;
    for (size_t i = 0; i < poly.size(); ++i) {
      P2 q = pts[poly[i]];
      double d = (q.x - hp.x) * (q.x - hp.x) + (q.y - hp.y) * (q.y - hp.y);
      // The cheap distance test comes first, so the edge tests run only for vertices that would
      // improve on the best one; on a tie the earlier vertex stays.
      if (d >= bestD) continue;
      bool blocked = false;
      for (size_t k = 0; k < poly.size() && !blocked; ++k)
        blocked = segmentsCross(hp, q, pts[poly[k]], pts[poly[(k + 1) % poly.size()]]);
      for (size_t k = 0; k < h.size() && !blocked; ++k)
        blocked = segmentsCross(hp, q, pts[h[k]], pts[h[(k + 1) % h.size()]]);
      if (!blocked) {
        best = static_cast<int>(i);
        bestD = d;
      }
    }
    if (best < 0) continue;  // a hole outside the outline: ignore it
    // The bridge is walked out and back, so both its ends appear twice. With outline 0 1 2 3, hole
    // 4 5 6, best at 1 and the hole entered at 5, the loop becomes 0 1 5 6 4 5 1 2 3: two entries
    // more than the vertices of both.
    std::vector<int> merged(poly.begin(), poly.begin() + best + 1);
    for (size_t k = 0; k <= h.size(); ++k) merged.push_back(h[(hi + k) % h.size()]);
    merged.push_back(poly[best]);
    merged.insert(merged.end(), poly.begin() + best + 1, poly.end());
    poly.swap(merged);
  }
  // Ear clipping; when no ear is found (self-intersecting input) the rest is fanned.
  std::vector<int> idx = poly;
  // Counts the corners examined. A pass either removes one vertex or ends the loop, so this is a
  // second limit on the work.
  size_t guard = 0;
  while (idx.size() > 3 && guard < 4 * poly.size() * poly.size() + 16) {
    bool clipped = false;
    for (size_t i = 0; i < idx.size(); ++i, ++guard) {
      size_t ip = (i + idx.size() - 1) % idx.size(), in = (i + 1) % idx.size();
      P2 a = pts[idx[ip]], b = pts[idx[i]], c = pts[idx[in]];
      // A reflex or straight corner is no ear.
      if (cross2(a, b, c) <= 0) continue;
      bool inside = false;
      for (size_t k = 0; k < idx.size() && !inside; ++k) {
        if (k == ip || k == i || k == in) continue;
        P2 p = pts[idx[k]];
        // Bridge ends occur twice at one position. Their twin lies exactly on a corner and would
        // count as inside by the border rule, blocking ears that are in fact free.
        if ((p.x == a.x && p.y == a.y) || (p.x == b.x && p.y == b.y) || (p.x == c.x && p.y == c.y)) continue;
        inside = inTriangle(p, a, b, c);
      }
      if (inside) continue;
      tris.insert(tris.end(), {global[idx[ip]], global[idx[i]], global[idx[in]]});
      idx.erase(idx.begin() + i);
      clipped = true;
      break;
    }
    if (!clipped) break;
  }
  // After a full clipping three vertices are left and this adds the last triangle, even one
  // without area. Slivers of zero area are skipped only when a longer rest is fanned.
  for (size_t i = 1; i + 1 < idx.size(); ++i) {
    if (idx.size() > 3 && std::fabs(cross2(pts[idx[0]], pts[idx[i]], pts[idx[i + 1]])) == 0) continue;
    tris.insert(tris.end(), {global[idx[0]], global[idx[i]], global[idx[i + 1]]});
  }
}

namespace {

// Each edge of the shell's faces once (two point indices), in the order of (smaller, larger) point so
// that the order does not depend on the faces' order; edges switched off are left out.
void shellEdges(const ShellData& s, std::vector<int>& edges) {
  edges.clear();
  const int* list = s.faces.data();
  const ShellExtras& x = s.extras();
  const int n = s.pointCount();
  auto forEachSide = [&](const FaceWalk& w, auto&& side) {
    // A face is a run of loops, each a count followed by its point indices, so the next loop
    // starts count + 1 further on.
    for (int i = w.start; i < w.end; i += w.loopCount(i) + 1) {
      const int c = w.loopCount(i);
      for (int k = 0; k < c && c > 1; ++k) {
        const int a = list[i + 1 + k], b = list[i + 1 + (k + 1) % c];
        // Sides between equal points and indices outside the shell are dropped here, in both
        // passes alike; the tables below are indexed by a without another check.
        if (a != b && a >= 0 && b >= 0 && a < n && b < n) side(std::min(a, b), std::max(a, b));
      }
    }
  };
  // By their smaller point: how many sides each point begins, then the larger points of those sides
  // (an int a side, where a list of all sides as pairs would take two).
  std::vector<uint32_t> start(size_t(n) + 1, 0);
  // Counting under a + 1 makes the running sum give the beginning of a's run in start[a].
  // Triangles 0 1 2 and 0 2 3 have four sides from point 0, one from 1 and one from 2, so start
  // becomes 0 4 5 6 6.
  for (FaceWalk w(s.faceListLength(), list); w.next();) forEachSide(w, [&](int a, int) { ++start[size_t(a) + 1]; });
  for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  std::vector<int> ends(start.back());
  // The starts move up as the sides fill in: afterwards start[a] is where a's run ends.
  for (FaceWalk w(s.faceListLength(), list); w.next();)
    forEachSide(w, [&](int a, int b) { ends[start[size_t(a)]++] = b; });
  // Each point's run sorted, made unique and moved down behind the last, so that start[a] ends it.
  size_t kept = 0, runStart = 0;
  // In the same example the run of point 0 is 1 2 2 3 and shrinks to 1 2 3; the shared side 0-2 is
  // now there once. Five ends are kept, and start reads 3 4 5 5 for the four points.
  for (int a = 0; a < n; ++a) {
    int* first = ends.data() + runStart;
    int* last = ends.data() + start[size_t(a)];
    runStart = start[size_t(a)];
    std::sort(first, last);
    last = std::unique(first, last);
    std::copy(first, last, ends.data() + kept);
    kept += size_t(last - first);
    start[size_t(a)] = uint32_t(kept);
  }
  // The pairs are written over the ends themselves, from the back (pair e lands at 2e, never below
  // an end not yet read): a large model then never holds the ends and the pairs at once.
  if (ends.size() < 2 * kept) ends.resize(2 * kept);
  for (int a = n - 1; a >= 0; --a) {
    for (uint32_t e = start[size_t(a)]; e-- > (a ? start[size_t(a) - 1] : 0);) {
      // Read before the pair is written: for e = 0 the pair covers the very slot the end came
      // from.
      const int b = ends[e];
      ends[2 * size_t(e)] = a;
      ends[2 * size_t(e) + 1] = b;
    }
  }
  size_t out = 2 * kept;
  if (!x.edgeVisible.empty()) {
    out = 0;
    for (size_t k = 0; k < 2 * kept; k += 2) {
      // The visibility map is searched with the smaller point first, the order the pairs already
      // have. An edge without an entry is visible. Kept pairs move down in place, so their order
      // survives.
      auto it = x.edgeVisible.find({ends[k], ends[k + 1]});
      if (it != x.edgeVisible.end() && !it->second) continue;
      ends[out++] = ends[k];
      ends[out++] = ends[k + 1];
    }
  }
  ends.resize(out);
  // Room is given back only when more than a quarter of the result would lie idle, as shrinking
  // may copy the whole array.
  if (ends.capacity() > out + out / 4) ends.shrink_to_fit();
  edges.swap(ends);
}

// The shell's visible vertices.
void shellMarkers(const ShellData& s, std::vector<int>& markers) {
  const ShellExtras& x = s.extras();
  const int n = s.pointCount();
  markers.clear();
  markers.reserve(n);
  // Vertices beyond the end of the visibility array have no setting and count as visible.
  for (int i = 0; i < n; ++i)
    if (i >= static_cast<int>(x.vertexVisible.size()) || x.vertexVisible[i] != 0) markers.push_back(i);
}

}  // namespace

// The points are borrowed, not copied, so the shell must outlive the tessellation and must not
// reallocate its points while they are in use; current() tells whether they still match. Triangles
// are made on each call, whereas normals, edges and markers follow the requested parts. What was
// made is noted in t.parts for completeTessellation.
void tessellateShell(const ShellData& s, Tessellation& t, unsigned parts) {
  t.points.borrow(s.points.data(), s.points.size());
  if (parts & kTessNormals) s.netVertexNormals(t.normals);
  t.shell = &s;
  t.parts = parts & kTessAll;
  const int* list = s.faces.data();
  // Sizes first, so that the arrays are made once: a face of n vertices and h holes gives at most
  // n - 2 + 2h triangles.
  size_t triangleBound = 0;
  const ShellExtras& x = s.extras();
  // A shell of plain triangles, none hidden, is drawn face for face: its triangles need no face list
  // of their own (a large model read from a triangle format saves an int a triangle).
  bool ownFaces = std::find(x.faceVisible.begin(), x.faceVisible.end(), 0) == x.faceVisible.end();
  for (FaceWalk w(s.faceListLength(), list); w.next();) {
    // Four ints are one count and three points, a plain triangle. One larger face is enough to
    // need the face list. While ownFaces holds, triangleFaces stays empty and triangle k belongs
    // to face k; a hidden face would shift that numbering, which is why it rules this out as well.
    if (w.end - w.start != 4) ownFaces = false;
    for (int i = w.start; i < w.end; i += w.loopCount(i) + 1)
      triangleBound += i == w.start ? size_t(std::max(0, w.loopCount(i) - 2)) : 2;
  }
  t.triangles.reserve(3 * triangleBound);
  if (!ownFaces) t.triangleFaces.reserve(triangleBound);
  std::vector<std::vector<int>> loops;
  std::vector<int> tris;
  for (FaceWalk w(s.faceListLength(), list); w.next();) {
    const int f = w.face;
    bool hidden = f < static_cast<int>(x.faceVisible.size()) && x.faceVisible[f] == 0;
    if (hidden) continue;
    if (ownFaces) {
      t.triangles.insert(t.triangles.end(), &list[w.start + 1], &list[w.start + 4]);
    } else if (w.end - w.start == 4) {
      const int* v = &list[w.start + 1];
      addTriangle(t, v[0], v[1], v[2], f);
    } else {
      loops.clear();
      for (int i = w.start; i < w.end; i += w.loopCount(i) + 1)
        loops.emplace_back(&list[i + 1], &list[i + 1] + w.loopCount(i));
      tris.clear();
      triangulatePolygon(s.points.data(), loops, tris);
      // All pieces of a face carry its number f, however many triangles it was cut into.
      for (size_t k = 0; k + 2 < tris.size(); k += 3) addTriangle(t, tris[k], tris[k + 1], tris[k + 2], f);
    }
  }
  if (parts & kTessEdges) shellEdges(s, t.edges);
  if (parts & kTessMarkers) shellMarkers(s, t.markers);
}

namespace {
void smoothNormals(Tessellation& t);
}  // namespace

void completeTessellation(Tessellation& t, unsigned parts) {
  // Parts asked for that this tessellation does not have yet; a repeated request costs nothing.
  const unsigned missing = parts & kTessAll & ~t.parts;
  if (!missing) return;
  if (!t.shell) {
    // Of the other kinds, only a surface is ever made without its normals.
    if (missing & kTessNormals) smoothNormals(t);
    t.parts |= missing;
    return;
  }
  if (missing & kTessNormals) t.shell->netVertexNormals(t.normals);
  if (missing & kTessEdges) shellEdges(*t.shell, t.edges);
  if (missing & kTessMarkers) shellMarkers(*t.shell, t.markers);
  t.parts |= missing;
}

namespace {

// ---- circles and ellipses ----------------------------------------------------------------------

struct Circle {
  V3 c, u, v;      // centre, unit radius direction to the start, in-plane perpendicular
  double r = 0;
  double sweep = 0;  // radians from the start to the end through the middle
  bool ok = false;
};

// The three points are start, middle and end. They define the plane even when the centre is given,
// so points on one line leave ok false and nothing is drawn.
Circle circleFrom(const CircleData& d, bool full) {
  Circle k;
  V3 a = load(d.points), b = load(d.points + 3), e = load(d.points + 6);
  V3 n = cross(b - a, e - a);
  if (len(n) == 0) return k;
  V3 c;
  if (d.hasCenter) {
    c = load(d.center);
  } else {
    // Circumcentre of the three points.
    V3 ab = b - a, ae = e - a;
    double nn = dot(n, n);
    // For a = (0, 0, 0), b = (2, 0, 0), e = (0, 2, 0) the normal is (0, 0, 4), nn is 16 and the
    // centre comes out as (1, 1, 0).
    c = a + (cross(n, ab) * dot(ae, ae) + cross(ae, n) * dot(ab, ab)) * (1 / (2 * nn));
  }
  k.c = c;
  k.r = len(a - c);
  if (k.r == 0) return k;
  k.u = unit(a - c);
  V3 nu = unit(n);
  k.v = cross(nu, k.u);
  auto angle = [&](V3 p) {
    double t = std::atan2(dot(p - c, k.v), dot(p - c, k.u));
    // atan2 gives -π to π; negative angles are moved up a turn so that all count forward from the
    // start point.
    return t < 0 ? t + 2 * kPi : t;
  };
  double tm = angle(b), te = angle(e);
  // n points so that a → b → e turns counter-clockwise: the middle always lies before the end.
  k.sweep = full ? 2 * kPi : (tm <= te ? te : te + 2 * kPi);
  k.ok = true;
  return k;
}

int arcPoints(Tessellation& t, const Circle& k, double sweep) {
  // The number of steps follows the share of a full turn, at least two: half a turn takes half of
  // kCircleSegments, rounded up. Both ends are sampled, so there is one point more than steps.
  int steps = std::max(2, static_cast<int>(std::ceil(kCircleSegments * sweep / (2 * kPi))));
  int first = t.pointCount();
  for (int i = 0; i <= steps; ++i) {
    double th = sweep * i / steps;
    addPoint(t, k.c + k.u * (k.r * std::cos(th)) + k.v * (k.r * std::sin(th)));
  }
  return first;
}

// A filled outline (circle, chord, wedge, ellipse): a fan from its centre point index.
void fan(Tessellation& t, int centre, int first, int count, V3 normal) {
  for (int i = 0; i + 1 < count; ++i) addTriangle(t, centre, first + i, first + i + 1, 0);
  // Normals are rewritten for all points in the tessellation, so it must hold nothing but this
  // outline and its centre.
  t.normals.clear();
  for (int i = 0; i < t.pointCount(); ++i) addNormal(t, normal);
}

void tessellateCircle(const CircleItem& g, Tessellation& t) {
  bool full = g.kind == Kind::Circle;
  Circle k = circleFrom(g.d, full);
  if (!k.ok) return;
  V3 normal = cross(k.u, k.v);
  int first = arcPoints(t, k, k.sweep);
  int count = t.pointCount() - first;
  if (full) count -= 1;  // the last point repeats the first
  switch (g.kind) {
    case Kind::CircularArc:
      addPolyline(t, first, count, false);
      break;
    case Kind::Circle: {
      // The sweep of a full circle ends on a copy of its first point. It is cut off before the
      // centre is added, so that the centre's index directly follows the rim and the closing
      // triangle wraps to first.
      t.points.resize(3 * (first + count));
      addPolyline(t, first, count, true);
      int c = addPoint(t, k.c);
      for (int i = 0; i < count; ++i) addTriangle(t, c, first + i, first + (i + 1) % count, 0);
      t.normals.clear();
      for (int i = 0; i < t.pointCount(); ++i) addNormal(t, normal);
      break;
    }
    case Kind::CircularChord: {
      addPolyline(t, first, count, true);
      std::vector<int> loop;
      for (int i = 0; i < count; ++i) loop.push_back(first + i);
      std::vector<int> tris;
      // The area between an arc and its chord is convex even beyond half a turn, so a fan from the
      // first arc point covers it.
      for (int i = 1; i + 1 < count; ++i) tris.insert(tris.end(), {first, first + i, first + i + 1});
      for (size_t i = 0; i < tris.size(); i += 3) addTriangle(t, tris[i], tris[i + 1], tris[i + 2], 0);
      t.normals.clear();
      for (int i = 0; i < t.pointCount(); ++i) addNormal(t, normal);
      break;
    }
    default: {  // wedge: the arc closed through the centre
      // The centre sees the whole arc, so fanning from it also works for a wedge wider than half a
      // turn. The outline holds the centre twice, hence count + 2.
      int c = addPoint(t, k.c);
      t.polylines.push_back(count + 2);
      t.polylines.push_back(c);
      for (int i = 0; i < count; ++i) t.polylines.push_back(first + i);
      t.polylines.push_back(c);
      fan(t, c, first, count, normal);
      break;
    }
  }
}

void tessellateEllipse(const EllipseItem& g, Tessellation& t) {
  // Major and minor are given as points and become offsets from the centre here.
  V3 c = load(g.d.center), a = load(g.d.major) - c, b = load(g.d.minor) - c;
  bool full = g.kind == Kind::Ellipse;
  double s = full ? 0 : g.d.start, e = full ? 1 : g.d.end;
  // Start and end are fractions of a turn, and an end before the start runs on through zero: 0.75
  // to 0.25 becomes 0.75 to 1.25, half a turn.
  if (e < s) e += 1;
  double sweep = 2 * kPi * (e - s);
  int steps = std::max(2, static_cast<int>(std::ceil(kCircleSegments * (e - s))));
  int first = t.pointCount();
  // A full ellipse leaves out the last sample, which would repeat the first; the polyline and the
  // fan close it by index.
  int count = full ? steps : steps + 1;
  for (int i = 0; i < count; ++i) {
    double th = 2 * kPi * s + sweep * i / steps;
    addPoint(t, c + a * std::cos(th) + b * std::sin(th));
  }
  addPolyline(t, first, count, full);
  if (full) {
    int ci = addPoint(t, c);
    for (int i = 0; i < count; ++i) addTriangle(t, ci, first + i, first + (i + 1) % count, 0);
    V3 n = unit(cross(a, b));
    for (int i = 0; i < t.pointCount(); ++i) addNormal(t, n);
  }
}

// ---- NURBS -------------------------------------------------------------------------------------

// Knots of a uniform clamped vector for `count` control points of `degree`.
std::vector<double> clampedKnots(int count, int degree) {
  // Four control points of degree 2 give the seven knots 0 0 0 0.5 1 1 1. The repeated ends make
  // the curve begin and end on its outer control points.
  std::vector<double> k(count + degree + 1);
  int inner = count - degree;
  for (size_t i = 0; i < k.size(); ++i) {
    int j = static_cast<int>(i) - degree;
    k[i] = std::clamp(j, 0, inner) / static_cast<double>(std::max(inner, 1));
  }
  return k;
}

std::vector<double> knotsOf(const std::vector<float>& given, int count, int degree) {
  // A knot vector is used only when its length fits count and degree; otherwise, also when it is
  // empty, a uniform one takes its place.
  if (static_cast<int>(given.size()) == count + degree + 1) return {given.begin(), given.end()};
  return clampedKnots(count, degree);
}

// Basis functions N(i, degree) at u (Cox-de Boor), for every i.
void basis(const std::vector<double>& knots, int count, int degree, double u, std::vector<double>& out) {
  const int m = static_cast<int>(knots.size());
  std::vector<double> n(m - 1, 0.0);
  // The last non-empty span holds the end of the range.
  int span = -1;
  for (int i = 0; i + 1 < m; ++i)
    if (knots[i] <= u && u < knots[i + 1]) span = i;
  // The spans are half open, so u at the very end of the range falls in none of them. Without this
  // step all functions would be zero there and the last point of a curve would collapse to the
  // origin.
  if (span < 0)
    for (int i = m - 2; i >= 0; --i)
      if (knots[i] < knots[i + 1]) {
        span = i;
        break;
      }
  if (span >= 0) n[span] = 1;
  for (int p = 1; p <= degree; ++p)
    for (int i = 0; i + p + 1 < m; ++i) {
      double a = 0, b = 0;
      // Repeated knots make these differences zero; the term is then left at zero instead of
      // dividing.
      double d1 = knots[i + p] - knots[i], d2 = knots[i + p + 1] - knots[i + 1];
      if (d1 > 0) a = (u - knots[i]) / d1 * n[i];
      if (d2 > 0) b = (knots[i + p + 1] - u) / d2 * n[i + 1];
      // Works in place because i goes up: n[i + 1] still holds the value of the lower degree when
      // it is read.
      n[i] = a + b;
    }
  out.assign(n.begin(), n.begin() + count);
}

// Weighted mean of the control points; without weights each counts as 1. The division is skipped
// when the weights sum to zero.
V3 nurbsPoint(const NurbsCurveData& d, const std::vector<double>& knots, double u, std::vector<double>& nb) {
  int count = static_cast<int>(d.control.size() / 3);
  basis(knots, count, d.degree, u, nb);
  V3 p;
  double w = 0;
  for (int i = 0; i < count; ++i) {
    double wi = d.weights.empty() ? 1.0 : d.weights[i];
    p = p + load(&d.control[3 * i]) * (nb[i] * wi);
    w += nb[i] * wi;
  }
  return w != 0 ? p * (1 / w) : p;
}

void tessellateNurbsCurve(const NurbsCurveItem& g, Tessellation& t) {
  const NurbsCurveData& d = g.d;
  int count = static_cast<int>(d.control.size() / 3);
  if (count < 1 || d.degree < 0 || d.degree >= count) {
    // Too few points for the degree: draw the control polygon.
    int first = t.pointCount();
    for (int i = 0; i < count; ++i) addPoint(t, load(&d.control[3 * i]));
    addPolyline(t, first, count, false);
    return;
  }
  std::vector<double> knots = knotsOf(d.knots, count, d.degree);
  // The curve is defined between these two knots, and start and end are fractions of that range.
  double lo = knots[d.degree], hi = knots[count];
  double a = lo + (hi - lo) * d.start, b = lo + (hi - lo) * d.end;
  std::vector<double> params;
  for (int i = d.degree; i < count; ++i) {
    // Sampling goes span by span, cut to the wanted range, so that a bend at a knot falls on a
    // sample. Empty spans from repeated knots are skipped. Each span gives 16 samples without its
    // end, and the last end follows after the loop: two spans make 33 points.
    double k0 = std::max(knots[i], a), k1 = std::min(knots[i + 1], b);
    if (k1 <= k0) continue;
    for (int s = 0; s < 16; ++s) params.push_back(k0 + (k1 - k0) * s / 16);
  }
  params.push_back(b);
  std::vector<double> nb;
  int first = t.pointCount();
  for (double u : params) addPoint(t, nurbsPoint(d, knots, u, nb));
  addPolyline(t, first, static_cast<int>(params.size()), false);
}

// Expects the grid's points to start at index 0 of the tessellation. With wrapU the last column
// joins the first again, without a repeated column of points.
void gridSurface(Tessellation& t, int nu, int nv, bool wrapU) {
  // Points laid out row by row (v major): triangles per cell, face index per triangle pair.
  int cols = nu;
  for (int j = 0; j + 1 < nv; ++j)
    for (int i = 0; i < (wrapU ? nu : nu - 1); ++i) {
      int i1 = (i + 1) % nu;
      int p00 = j * cols + i, p01 = j * cols + i1, p10 = (j + 1) * cols + i, p11 = (j + 1) * cols + i1;
      // Each triangle takes a number of its own, two to a cell, read before the first of the pair
      // is added.
      int face = static_cast<int>(t.triangleFaces.size());
      addTriangle(t, p00, p01, p11, face);
      addTriangle(t, p00, p11, p10, face + 1);
    }
}

void tessellateNurbsSurface(const NurbsSurfaceItem& g, Tessellation& t) {
  const NurbsSurfaceData& d = g.d;
  // Too few control points for the degree leave the tessellation empty.
  if (d.uCount < 1 || d.vCount < 1 || d.uDegree < 0 || d.vDegree < 0 || d.uDegree >= d.uCount ||
      d.vDegree >= d.vCount)
    return;
  std::vector<double> ku = knotsOf(d.uKnots, d.uCount, d.uDegree), kv = knotsOf(d.vKnots, d.vCount, d.vDegree);
  const int n = kSurfaceGrid + 1;
  std::vector<double> bv;
  double u0 = ku[d.uDegree], u1 = ku[d.uCount], v0 = kv[d.vDegree], v1 = kv[d.vCount];
  // Every row samples the same u: its basis is worked out once per column.
  std::vector<std::vector<double>> columns(n);
  for (int i = 0; i < n; ++i) basis(ku, d.uCount, d.uDegree, u0 + (u1 - u0) * i / (n - 1), columns[i]);
  for (int j = 0; j < n; ++j) {
    basis(kv, d.vCount, d.vDegree, v0 + (v1 - v0) * j / (n - 1), bv);
    for (int i = 0; i < n; ++i) {
      const std::vector<double>& bu = columns[i];
      V3 p;
      double w = 0;
      for (int b = 0; b < d.vCount; ++b) {
        // At any parameter at most degree + 1 functions differ from zero, so these tests skip most
        // of a large control net.
        if (bv[b] == 0) continue;
        for (int a = 0; a < d.uCount; ++a) {
          if (bu[a] == 0) continue;
          // Control points are stored with u running fastest.
          int k = b * d.uCount + a;
          double wk = d.weights.empty() ? 1.0 : d.weights[k];
          double f = bu[a] * bv[b] * wk;
          p = p + load(&d.control[3 * k]) * f;
          w += f;
        }
      }
      addPoint(t, w != 0 ? p * (1 / w) : p);
    }
  }
  gridSurface(t, n, n, false);
}

// Normals of a tessellation from its triangles (area weighted).
void smoothNormals(Tessellation& t) {
  std::vector<V3> acc(t.pointCount());
  for (size_t k = 0; k + 2 < t.triangles.size(); k += 3) {
    int a = t.triangles[k], b = t.triangles[k + 1], c = t.triangles[k + 2];
    V3 pa = load(&t.points[3 * a]), pb = load(&t.points[3 * b]), pc = load(&t.points[3 * c]);
    // The cross product is as long as twice the triangle's area and is added unscaled, which is
    // what gives larger triangles more weight.
    V3 n = cross(pb - pa, pc - pa);
    acc[a] = acc[a] + n;
    acc[b] = acc[b] + n;
    acc[c] = acc[c] + n;
  }
  t.normals.clear();
  // A point that belongs to no triangle keeps a zero normal.
  for (V3 n : acc) addNormal(t, unit(n));
}

// ---- solids ------------------------------------------------------------------------------------

void tessellateSphere(const SphereItem& g, Tessellation& t) {
  V3 c = load(g.d.center), ax = unit(load(g.d.axis)), o = load(g.d.ortho);
  double r = g.d.radius;
  // A missing axis becomes y. The reference direction is then made perpendicular to the axis, and
  // one that is missing or parallel to it is replaced by any perpendicular.
  if (len(ax) == 0) ax = {0, 1, 0};
  o = unit(o - ax * dot(o, ax));
  if (len(o) == 0) o = perpendicular(ax);
  V3 w = cross(ax, o);
  const int nu = kSurfaceGrid, nv = kSurfaceGrid + 1;
  for (int j = 0; j < nv; ++j) {
    double phi = kPi * j / (nv - 1);  // from the pole along -axis up to +axis
    for (int i = 0; i < nu; ++i) {
      double th = 2 * kPi * i / nu;
      // The three directions are perpendicular unit vectors, so dir has length 1 and serves as
      // offset and as normal. At phi = 0 it is the negative axis.
      V3 dir = ax * -std::cos(phi) + (o * std::cos(th) + w * std::sin(th)) * std::sin(phi);
      addPoint(t, c + dir * r);
      addNormal(t, dir);
    }
  }
  gridSurface(t, nu, nv, true);
  // Poles are repeated points: drop the zero-area triangles.
  std::vector<int> tris, faces;
  for (size_t k = 0; k < t.triangleFaces.size(); ++k) {
    int a = t.triangles[3 * k], b = t.triangles[3 * k + 1], cc = t.triangles[3 * k + 2];
    V3 pa = load(&t.points[3 * a]), pb = load(&t.points[3 * b]), pc = load(&t.points[3 * cc]);
    if (len(cross(pb - pa, pc - pa)) == 0) continue;
    tris.insert(tris.end(), {a, b, cc});
    // The remaining triangles are numbered afresh, so that face numbers have no gaps.
    faces.push_back(static_cast<int>(faces.size()));
  }
  t.triangles.swap(tris);
  t.triangleFaces.swap(faces);
}

void cylinderSegment(Tessellation& t, V3 a, V3 b, double ra, double rb, bool capA, bool capB, V3 ref) {
  V3 axis = unit(b - a);
  // Two equal path points have no direction: the segment is left out, along with any cap it should
  // carry.
  if (len(axis) == 0) return;
  // The shared reference is projected off this segment's axis, so the rings of successive segments
  // start in similar directions.
  V3 u = unit(ref - axis * dot(ref, axis));
  if (len(u) == 0) u = perpendicular(axis);
  V3 v = cross(axis, u);
  const int n = kCylinderSides;
  // Earlier segments are already in the arrays, so indices count from here.
  int first = t.pointCount();
  for (int ring = 0; ring < 2; ++ring)
    for (int i = 0; i < n; ++i) {
      double th = 2 * kPi * i / n;
      V3 dir = u * std::cos(th) + v * std::sin(th);
      addPoint(t, (ring ? b : a) + dir * (ring ? rb : ra));
      addNormal(t, dir);
    }
  for (int i = 0; i < n; ++i) {
    int i1 = (i + 1) % n;
    int face = static_cast<int>(t.triangleFaces.size());
    addTriangle(t, first + i, first + i1, first + n + i1, face);
    addTriangle(t, first + i, first + n + i1, first + n + i, face + 1);
  }
  // A cap has rim points of its own, because its normals lie along the axis while those of the
  // side point outwards. Its rim is also the only polyline made for a cylinder.
  auto cap = [&](V3 centre, double r, V3 normal, bool flip) {
    int c = addPoint(t, centre);
    addNormal(t, normal);
    int rim = t.pointCount();
    for (int i = 0; i < n; ++i) {
      double th = 2 * kPi * i / n;
      addPoint(t, centre + (u * std::cos(th) + v * std::sin(th)) * r);
      addNormal(t, normal);
    }
    for (int i = 0; i < n; ++i) {
      int face = static_cast<int>(t.triangleFaces.size());
      // The cap at a faces against the axis, so its triangles run the other way round to stay
      // counter-clockwise seen from outside.
      if (flip) addTriangle(t, c, rim + (i + 1) % n, rim + i, face);
      else addTriangle(t, c, rim + i, rim + (i + 1) % n, face);
    }
    addPolyline(t, rim, n, true);
  };
  if (capA) cap(a, ra, axis * -1, true);
  if (capB) cap(b, rb, axis, false);
}

void tessellateCylinder(const CylinderItem& g, Tessellation& t) {
  const CylinderData& d = g.d;
  int count = static_cast<int>(d.points.size() / 3);
  if (count < 2 || d.radii.empty()) return;
  bool first = d.caps == "both" || d.caps == "first";
  bool second = d.caps == "both" || d.caps == "second";
  V3 a0 = load(&d.points[0]), a1 = load(&d.points[3]);
  // Taken from the first segment and handed to all of them. If that segment has no length this is
  // zero, and each segment picks its own direction.
  V3 ref = perpendicular(unit(a1 - a0));
  for (int i = 0; i + 1 < count; ++i) {
    // When there are fewer radii than points the last one is repeated: radii 1 2 on four points
    // act as 1 2 2 2.
    double ra = d.radii[std::min<size_t>(i, d.radii.size() - 1)];
    double rb = d.radii[std::min<size_t>(i + 1, d.radii.size() - 1)];
    cylinderSegment(t, load(&d.points[3 * i]), load(&d.points[3 * i + 3]), ra, rb, first && i == 0,
                    second && i + 2 == count, ref);
  }
}

void tessellateGrid(const GridItem& g, Tessellation& t) {
  V3 o = load(g.d.origin), e1 = load(g.d.ref1) - o, e2 = load(g.d.ref2) - o;
  // Counts are cells, at least one each way. Counts 3 and 2 give 12 points, 12 triangles and 3 + 4
  // = 7 lines.
  int n1 = std::max(1, g.d.count1), n2 = std::max(1, g.d.count2);
  for (int j = 0; j <= n2; ++j)
    for (int i = 0; i <= n1; ++i) addPoint(t, o + e1 * i + e2 * j);
  gridSurface(t, n1 + 1, n2 + 1, false);
  for (int j = 0; j <= n2; ++j) addPolyline(t, j * (n1 + 1), n1 + 1, false);
  for (int i = 0; i <= n1; ++i) {
    // The points along this direction are n1 + 1 apart, so addPolyline, which takes consecutive
    // indices, cannot write them.
    t.polylines.push_back(n2 + 1);
    for (int j = 0; j <= n2; ++j) t.polylines.push_back(j * (n1 + 1) + i);
  }
  V3 n = unit(cross(e1, e2));
  for (int i = 0; i < t.pointCount(); ++i) addNormal(t, n);
}

void tessellatePoints(const PointsItem& g, Tessellation& t) {
  const PointsData& d = g.d;
  int count = static_cast<int>(d.points.size() / 3);
  t.points = d.points;
  switch (g.kind) {
    case Kind::Marker:
      if (count > 0) t.markers.push_back(0);
      break;
    case Kind::Polygon: {
      if (count < 2) break;
      addPolyline(t, 0, count, true);
      std::vector<int> loop(count);
      for (int i = 0; i < count; ++i) loop[i] = i;
      std::vector<int> tris;
      triangulatePolygon(t.points.data(), {loop}, tris);
      for (size_t k = 0; k + 2 < tris.size(); k += 3) addTriangle(t, tris[k], tris[k + 1], tris[k + 2], 0);
      float nf[3];
      newellNormal(t.points.data(), loop.data(), count, nf);
      for (int i = 0; i < count; ++i) addNormal(t, {nf[0], nf[1], nf[2]});
      break;
    }
    default:  // line, polyline (the hidden ink tail is left out)
      // The tail is clamped to the number of points: ten points with a tail of 3 give a line over
      // the first seven. The hidden points stay in t.points and only the line leaves them out.
      addPolyline(t, 0, std::max(0, count - std::clamp(d.hiddenTail, 0, count)), false);
      break;
  }
}

}  // namespace

// Returns false, with t cleared, for an item of no kind handled here. A true result can still be
// empty, as for an arc whose points lie on one line. The parts asked for matter to shells, meshes
// and the normals of NURBS surfaces; other kinds ignore them.
bool tessellate(const Geometry& cg, Tessellation& t, unsigned parts) {
  t.clear();
  // The constness is dropped only for the type lookups; the routines below take the item as const.
  Item* g = const_cast<Geometry*>(static_cast<const Geometry*>(&cg));
  if (ShellItem* s = asShell(g)) {
    tessellateShell(s->d, t, parts);
    return true;
  }
  if (MeshItem* m = asMesh(g)) {
    tessellateShell(m->d.shell, t, parts);
    return true;
  }
  if (PointsItem* p = asPoints(g)) tessellatePoints(*p, t);
  else if (CircleItem* c = asCircle(g)) tessellateCircle(*c, t);
  else if (EllipseItem* e = asEllipse(g)) tessellateEllipse(*e, t);
  else if (NurbsCurveItem* nc = asNurbsCurve(g)) tessellateNurbsCurve(*nc, t);
  else if (NurbsSurfaceItem* ns = asNurbsSurface(g)) {
    tessellateNurbsSurface(*ns, t);
    // Only a draw reads them; a pick or a box would pay for them and throw them away.
    if (parts & kTessNormals) smoothNormals(t);
    // Everything counts as made except normals that were not asked for, so that
    // completeTessellation can still add them.
    t.parts = kTessAll & ~(~parts & kTessNormals);
  } else if (SphereItem* sp = asSphere(g)) tessellateSphere(*sp, t);
  else if (CylinderItem* cy = asCylinder(g)) tessellateCylinder(*cy, t);
  else if (GridItem* gr = asGrid(g)) tessellateGrid(*gr, t);
  else return false;
  return true;
}

// Returns false for kinds that are no curve, and true with an empty xyz for a curve that yields no
// polyline. Closed shapes end with their first point again, and a wedge begins and ends at its
// centre.
bool curvePolyline(const Geometry& g, std::vector<float>& xyz) {
  xyz.clear();
  Kind k = g.kind;
  bool curve = k == Kind::Circle || k == Kind::CircularArc || k == Kind::CircularChord ||
               k == Kind::CircularWedge || k == Kind::Ellipse || k == Kind::EllipticalArc ||
               k == Kind::NurbsCurve || k == Kind::Line || k == Kind::Polyline || k == Kind::Polygon;
  if (!curve) return false;
  Tessellation t;
  tessellate(g, t);
  if (t.polylines.empty()) return true;
  // Curves put a single polyline in the array, so its first entry is the number of points to copy.
  int n = t.polylines[0];
  for (int i = 1; i <= n && i < static_cast<int>(t.polylines.size()); ++i) {
    int p = t.polylines[i];
    xyz.insert(xyz.end(), &t.points[3 * p], &t.points[3 * p] + 3);
  }
  return true;
}

}  // namespace zelvar
