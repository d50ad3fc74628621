// Banded contours: quads whose vertices carry colour-map values are cut along the iso-lines at
// half-integers, so that every piece covers one band.
#include "utility/ZShellWrapper.h"

#include "foundation/vlist.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Past kMaxBoundary points the quad is given up. kMaxIsoline limits the points of a drawn line,
// ends included.
constexpr int kMaxBoundary = 100;
constexpr int kMaxIsoline = 256;
// Coordinates this close to 0 or 1 are set to exactly that, which lets sameUV, onBorder and
// sideTest compare with ==.
constexpr float kParamSnap = 0.00001f;

struct UV {
  float u, v;
};

// Bilinear parameterisation: (1, 1) is vertex 0, (0, 1) vertex 1, (0, 0) vertex 2, (1, 0) vertex 3.
struct Quad {
  ZPoint p[4];
  float c[4];
  // The four weights sum to 1, so the centre (0.5, 0.5) gets the mean of the corner values. With u
  // or v fixed the value is linear, hence at most one crossing of a given value along a border
  // that is not constant.
  float value(UV a) const {
    return a.v * a.u * c[0] + a.v * (1 - a.u) * c[1] + (1 - a.v) * (1 - a.u) * c[2] + (1 - a.v) * a.u * c[3];
  }
  ZPoint point(UV a) const {
    return p[0] * (a.v * a.u) + p[1] * (a.v * (1 - a.u)) + p[2] * ((1 - a.v) * (1 - a.u)) + p[3] * ((1 - a.v) * a.u);
  }
};

bool between(float t, float a, float b) { return (t >= a && t <= b) || (t >= b && t <= a); }

float snapParam(float x) {
  if (std::fabs(x - 1) < kParamSnap) return 1;
  if (std::fabs(x) < kParamSnap) return 0;
  return x;
}

// Finds where the value reaches t between s and e; t must lie between the values at the two ends.
// For values 0 to 4 and t = 1 the first midpoint has 2, so e moves there, and the next has 1 and
// ends the search.
UV bisect(const Quad& q, float t, UV s, UV e) {
  const float f = q.value(s), g = q.value(e);
  if (t == f) return s;
  if (t == g) return e;
  UV m = s;
  for (int i = 0; i < 51; ++i) {
    m = UV{(s.u + e.u) / 2, (s.v + e.v) / 2};
    const float o = q.value(m);
    // f stays the value at the first start even after s has moved: t lying between f and o means
    // the crossing comes before m.
    if (between(t, f, o)) e = m;
    else s = m;
    if (std::fabs(t - o) < 0.0001f) break;
  }
  return UV{snapParam(m.u), snapParam(m.v)};
}

bool sameUV(UV a, UV b) { return a.u == b.u && a.v == b.v; }

struct BoundaryPoint {
  UV at;
  float value;
};

// The walk round the border from (0, 0), with a point wherever a band edge is crossed; false past the
// limit.
bool walkBoundary(const Quad& q, std::vector<BoundaryPoint>& out) {
  static const UV corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  auto add = [&](UV at, float value) {
    // A crossing that falls on the point just stored is dropped, which avoids edges of zero
    // length.
    if (!out.empty() && sameUV(out.back().at, at)) return true;
    if (int(out.size()) >= kMaxBoundary) return false;
    out.push_back(BoundaryPoint{at, value});
    return true;
  };
  for (int k = 0; k < 4; ++k) {
    const UV here = corners[k], next = corners[(k + 1) % 4];
    const float a = q.value(here), z = q.value(next);
    if (!add(here, a)) return false;
    // Going from 0.2 to 2.2, r is 0 and the targets are 0.5 and 1.5; at 2.5 the end value lies
    // between start and target, and the loop stops. Going back, they are 1.5 and 0.5.
    const int r = static_cast<int>(a + 0.5f);
    float target = a > z ? r - 0.5f : r + 0.5f;
    UV pos = here;
    while (!between(z, a, target)) {
      const UV x = bisect(q, target, pos, next);
      bool corner = false;
      for (const UV& c : corners) corner = corner || sameUV(c, x);
      // A crossing snapped onto a corner stores the corner's own value, so the point agrees with
      // the corner when bands are collected.
      if (!add(x, corner ? q.value(x) : target)) return false;
      pos = x;
      target = z < a ? target - 1 : target + 1;
    }
  }
  return true;
}

// An edge with both ends on the same side is part of the quad's outline, not an iso-line, and gets
// no interior points.
bool onBorder(UV a, UV b) {
  return (a.u == 0 && b.u == 0) || (a.u == 1 && b.u == 1) || (a.v == 0 && b.v == 0) || (a.v == 1 && b.v == 1);
}

// Side test of a jump across the quad: the last taken point moved 0.01 inwards must still lie in the
// band, or the candidate must not lie further along the same border.
bool sideTest(const Quad& q, UV last, UV candidate, int band) {
  UV in = last;
  if (in.u == 0) in.u = 0.01f;
  else if (in.u == 1) in.u = 0.99f;
  if (in.v == 0) in.v = 0.01f;
  else if (in.v == 1) in.v = 0.99f;
  const float value = q.value(in);
  if (value >= band - 0.5f - 0.0001f && value <= band + 0.5f + 0.0001f) return true;
  // Each comparison follows the direction in which walkBoundary runs along that side: u rising at
  // v = 0, v rising at u = 1, then u and v falling.
  if (last.v == 0 && last.u < candidate.u) return false;
  if (last.u == 1 && last.v < candidate.v) return false;
  if (last.v == 1 && last.u > candidate.u) return false;
  if (last.u == 0 && last.v > candidate.v) return false;
  return true;
}

// Iso-line tracer: the point of value t beside the chord's midpoint, then each half again, into slots
// in order along the line.
void trace(const Quad& q, UV s, UV e, float t, int depth, int slot, UV* slots, bool* filled) {
  // Depths 0 to 3 give 1 + 2 + 4 + 8 = 15 points at most. Starting from slot 32 the offsets are
  // 16, 8 and 5, so the halves land on both sides of their parent, from slot 3 to slot 61, without
  // meeting.
  if (depth > 3 || slot < 0 || slot >= 64) return;
  const UV m{(s.u + e.u) / 2, (s.v + e.v) / 2};
  // The search runs at right angles to the chord, in u and v; a chord of zero length is not
  // divided by its length.
  float wu = e.v - s.v, wv = -(e.u - s.u);
  const float l = std::sqrt(wu * wu + wv * wv);
  if (l > 0) {
    wu /= l;
    wv /= l;
  }
  const float vm = q.value(m);
  float step = 0.1f, prevPlus = 0, prevMinus = 0;
  bool towardsPlus = true;
  // Steps outwards on both sides until t is bracketed. The break leaves step unchanged, so the
  // bisection below ends at the very point that was tested.
  for (int tries = 0; tries < 40; ++tries, step += 0.05f) {
    const float plus = q.value(UV{m.u + step * wu, m.v + step * wv});
    const float minus = q.value(UV{m.u - step * wu, m.v - step * wv});
    if (between(t, vm, plus)) break;
    if (between(t, vm, minus)) {
      towardsPlus = false;
      break;
    }
    if (tries > 0 && ((plus > prevPlus && minus > prevMinus) || (plus < prevPlus && minus < prevMinus))) {
      towardsPlus = between(t, vm, plus);
      break;
    }
    prevPlus = plus;
    prevMinus = minus;
  }
  const float sign = towardsPlus ? 1.0f : -1.0f;
  UV r = bisect(q, t, m, UV{m.u + sign * step * wu, m.v + sign * step * wv});
  // The line stays inside the quad.
  r.u = std::min(1.0f, std::max(0.0f, r.u));
  // The samples may lie outside the quad, where the bilinear formula still gives values, so the
  // point found is brought back.
  r.v = std::min(1.0f, std::max(0.0f, r.v));
  slots[slot] = r;
  filled[slot] = true;
  const int f = 32 / (2 * depth + 2);
  trace(q, s, r, t, depth + 1, slot - f, slots, filled);
  trace(q, r, e, t, depth + 1, slot + f, slots, filled);
}

}  // namespace

// ---- ColorPiece, ColorPieceList ----

ColorPiece::ColorPiece(const int* corners, int count, int band)
    : m_Corners(new int[std::max(1, count)]), m_InteriorCount(new int[std::max(1, count)]()),
      m_FirstInterior(new int[std::max(1, count)]()), m_CornerCount(count), m_Band(band), m_bDone(false) {
  // The corners are copied because the caller reuses its buffer for the next piece. They number
  // boundary points, not output vertices.
  for (int i = 0; i < count; ++i) m_Corners[i] = corners[i];
}

ColorPiece::~ColorPiece() {
  delete[] m_Corners;
  delete[] m_InteriorCount;
  delete[] m_FirstInterior;
}

ColorPieceList::ColorPieceList() : m_pList(vlist_create(std::malloc, std::free)) {}

// The list owns its pieces; pointers from AddColorPiece and FindMatch end with it.
ColorPieceList::~ColorPieceList() {
  vlist_reset_cursor(m_pList);
  while (void* piece = vlist_remove_first(m_pList)) delete static_cast<ColorPiece*>(piece);
  vlist_delete(m_pList);
}

ColorPiece* ColorPieceList::AddColorPiece(const int* corners, int count, int band) {
  ColorPiece* piece = new ColorPiece(corners, count, band);
  vlist_add_last(m_pList, piece);
  return piece;
}

// Looks for a finished piece of a neighbouring band that has the edge a-b, so that its traced
// vertices can be used again. Unfinished pieces have no vertices to offer yet. The search moves
// the list's single cursor, so a walk over the same list must not be in progress.
ColorPiece* ColorPieceList::FindMatch(int band, int a, int b, int* first, int* count, bool* reversed) {
  vlist_reset_cursor(m_pList);
  for (void* item; (item = vlist_peek_cursor(m_pList)) != nullptr; vlist_advance_cursor(m_pList)) {
    ColorPiece* piece = static_cast<ColorPiece*>(item);
    if (!piece->m_bDone || std::abs(piece->m_Band - band) != 1) continue;
    for (int i = 0; i < piece->m_CornerCount; ++i) {
      const int from = piece->m_Corners[i], to = piece->m_Corners[(i + 1) % piece->m_CornerCount];
      const bool forward = from == a && to == b, backward = from == b && to == a;
      if (!forward && !backward) continue;
      if (first) *first = piece->m_FirstInterior[i];
      if (count) *count = piece->m_InteriorCount[i];
      if (reversed) *reversed = backward;
      return piece;
    }
  }
  return nullptr;
}

// ---- the split ----

const float* ZShellWrapper::quadValues() {
  // A cache of matching size is taken as current. It has to be cleared when the colours change
  // without a change in the number of points.
  if (int(m_FIndex.size()) != m_PointCount) {
    m_FIndex.assign(static_cast<size_t>(m_PointCount), 0.0f);
    if (m_PointCount > 0) ZC_MShow_Vertex_Colors_By_FInd(m_Key, "face", 0, m_PointCount, m_FIndex.data());
  }
  return m_FIndex.data();
}

// Cuts one quad and appends the pieces to out, with u and v stored as vertex parameters. False
// means that nothing was added to out.
bool ZShellWrapper::SubdivideOneQuadFace(const int* quad, ZShellWrapper* out, bool drawIsolines) {
  if (!quad || !out) return false;
  for (int i = 0; i < 4; ++i)
    if (quad[i] < 0 || quad[i] >= m_PointCount) return false;
  // Values are read afresh unless a whole-shell split holds them.
  struct Fresh {
    std::vector<float>& values;
    bool held;
    ~Fresh() {
      if (!held) values.clear();
    }
  } fresh{m_FIndex, !m_FIndex.empty()};
  // This must come after fresh is set up: held records whether the values were there before this
  // call, and filling them first would make it true.
  const float* values = quadValues();
  Quad q;
  for (int i = 0; i < 4; ++i) {
    q.p[i] = m_Points[quad[i]];
    q.c[i] = values[quad[i]];
    // Bands are counted in ints: a value beyond that, or not a number, leaves the quad out.
    if (!std::isfinite(q.c[i]) || std::fabs(q.c[i]) > 1e6f) return false;
  }
  std::vector<BoundaryPoint> boundary;
  if (!walkBoundary(q, boundary)) return false;

  // Pieces: per band, two passes each collecting one run of boundary points.
  int lo = static_cast<int>(q.c[0] + 0.4999f), hi = lo;
  for (int i = 1; i < 4; ++i) {
    // With 0.4999 instead of 0.5, a corner exactly on a band edge counts to the lower band: 1.5
    // gives 1, not 2.
    const int b = static_cast<int>(q.c[i] + 0.4999f);
    lo = std::min(lo, b);
    hi = std::max(hi, b);
  }
  const int n = int(boundary.size());
  ColorPieceList pieces;
  std::vector<int> taken;
  for (int k = lo; k <= hi; ++k) {
    std::vector<bool> used(static_cast<size_t>(n), false);
    for (int pass = 0; pass < 2; ++pass) {
      taken.clear();
      bool previousCandidate = false;
      for (int i = 0; i < n; ++i) {
        const float value = boundary[i].value;
        // Both limits are included, so that a crossing is offered to the bands on either side of
        // it.
        if (value < k - 0.5f || value > k + 0.5f || used[i]) {
          previousCandidate = false;
          continue;
        }
        bool take = taken.empty() || (boundary[i].at.u == 0 && boundary[i].at.v == 0) || i == taken.back() + 1;
        if (!take) {
          const BoundaryPoint& last = boundary[taken.back()];
          // A jump to a point that does not follow directly needs the same value, since both ends
          // must lie on one iso-line. The last two border points are accepted without the side
          // test.
          take = value == last.value && !previousCandidate &&
                 (n - i > 2 ? sideTest(q, last.at, boundary[i].at, k) : true);
        }
        if (take) {
          used[i] = true;
          taken.push_back(i);
        }
        previousCandidate = true;
      }
      if (!taken.empty()) pieces.AddColorPiece(taken.data(), int(taken.size()), k);
    }
  }

  OpenOwnerSegment();
  // out may already hold the pieces of other quads, so border point i becomes vertex base + i.
  const int base = out->GetPointCount();
  for (const BoundaryPoint& b : boundary) {
    const ZPoint p = q.point(b.at);
    const float uvw[3] = {b.at.u, b.at.v, 0};
    out->AddPoints(&p, 1, uvw);
  }
  std::vector<int> face;
  vlist_s* list = pieces.GetList();
  for (;;) {
    ColorPiece* piece = nullptr;
    vlist_reset_cursor(list);
    for (void* item; (item = vlist_peek_cursor(list)) != nullptr; vlist_advance_cursor(list))
      if (!static_cast<ColorPiece*>(item)->m_bDone) {
        piece = static_cast<ColorPiece*>(item);
        break;
      }
    if (!piece) break;
    face.clear();
    for (int i = 0; i < piece->m_CornerCount; ++i) {
      const int a = piece->m_Corners[i], b = piece->m_Corners[(i + 1) % piece->m_CornerCount];
      face.push_back(base + a);
      if (onBorder(boundary[a].at, boundary[b].at)) continue;
      int first = 0, count = 0;
      bool reversed = false;
      if (pieces.FindMatch(piece->m_Band, a, b, &first, &count, &reversed)) {
        // The neighbour usually walked the edge the other way. In the example above band 1 runs
        // from 4 to 1, so the vertices traced from 1 to 4 are taken last to first.
        for (int j = 0; j < count; ++j) face.push_back(reversed ? first + count - 1 - j : first + j);
      } else {
        UV slots[64];
        bool filled[64] = {};
        trace(q, boundary[a].at, boundary[b].at, boundary[a].value, 0, 32, slots, filled);
        first = out->GetPointCount();
        std::vector<ZPoint> line{q.point(boundary[a].at)};
        for (int s = 0; s < 64; ++s) {
          if (!filled[s]) continue;
          const ZPoint p = q.point(slots[s]);
          const float uvw[3] = {slots[s].u, slots[s].v, 0};
          out->AddPoints(&p, 1, uvw);
          line.push_back(p);
          face.push_back(out->GetPointCount() - 1);
          ++count;
        }
        line.push_back(q.point(boundary[b].at));
        // Drawing happens only when a line is traced, not when it is found again, so an iso-line
        // shared by two pieces is not drawn twice.
        if (drawIsolines && int(line.size()) <= kMaxIsoline) ZC_Insert_Polyline(int(line.size()), &line[0].x);
      }
      // The run is stored before the piece is marked done, as FindMatch reads it from then on.
      piece->m_FirstInterior[i] = first;
      piece->m_InteriorCount[i] = count;
    }
    out->AddFaceDirect(face.data(), int(face.size()));
    piece->m_bDone = true;
  }
  ZC_Close_Segment();
  return true;
}

// Splits the quads of the shell into a new one and attaches the wrapper to that. Faces without
// exactly four corners are skipped and do not appear in the new shell.
void ZShellWrapper::SubdivideQuadFaces(bool drawIsolines) {
  Show();
  m_FIndex.clear();
  // Filling the values once here makes each SubdivideOneQuadFace call below find them held, so it
  // neither asks again nor clears them.
  const float* values = quadValues();
  ZShellWrapper out;
  std::vector<float> outValues;
  int* face = nullptr;
  BeginFaceIteration();
  for (int n; (n = NextFace(&face)) != 0;) {
    if (n != 4) continue;
    int quad[4];
    std::memcpy(quad, face, sizeof quad);
    const int before = out.GetPointCount();
    if (!SubdivideOneQuadFace(quad, &out, drawIsolines)) continue;
    Quad q;
    for (int i = 0; i < 4; ++i) q.c[i] = values[quad[i]];
    // The value array grows with the output before this quad's values are written.
    outValues.resize(static_cast<size_t>(out.GetPointCount()));
    const float* uvw = out.GetVertexParameters();
    for (int v = before; v < out.GetPointCount(); ++v) {
      const float e = q.value(UV{uvw[3 * v], uvw[3 * v + 1]});
      const int h = static_cast<int>(e);
      float snapped = e;
      // Vertices on an iso-line come out slightly off the band edge and are put back on it: 1.495
      // has h = 1 and becomes 1.5.
      if (std::fabs(h + 0.5f - e) < 0.01f) snapped = h + 0.5f;
      else if (std::fabs(h - 0.5f - e) < 0.01f) snapped = h - 0.5f;
      outValues[v] = snapped;
    }
  }
  OpenOwnerSegment();
  // With segment -1 the new shell goes into the owner segment just opened. If no quad was split
  // there are no points, and the key stays -1.
  out.Regenerate(-1, true, false);
  if (out.GetKey() != -1) {
    // Quad borders are not drawn: only the iso-lines show as edges.
    const float* uvw = out.GetVertexParameters();
    auto uv = [&](int v) { return UV{uvw[3 * v], uvw[3 * v + 1]}; };
    auto near = [](float a, float b) { return std::fabs(a - b) < kParamSnap; };
    ZC_Open_Geometry(out.GetKey());
    out.BeginFaceIteration();
    for (int n; (n = out.NextFace(&face)) > 0;)
      for (int i = 0; i < n; ++i) {
        const UV a = uv(face[i]), b = uv(face[(i + 1) % n]);
        const bool border = (near(a.v, 0) && near(b.v, 0)) || (near(a.v, 1) && near(b.v, 1)) ||
                            (near(a.u, 1) && near(b.u, 1)) || (near(a.u, 0) && near(b.u, 0));
        if (!border) continue;
        ZC_Open_Edge(face[i], face[(i + 1) % n]);
        ZC_Set_Visibility("off");
        ZC_Close_Edge();
      }
    ZC_Close_Geometry();
    // The insertion in Regenerate sends no colours, so they are set here, once the shell has a
    // key.
    out.SetVertexColors(outValues.data());
  }
  ZUtility::MergePolylines();
  ZC_Close_Segment();
  m_FIndex.clear();
  // This comes last because Set frees the arrays and changes m_Key, which OpenOwnerSegment needed
  // above. Without a new shell the wrapper keeps its old one.
  if (out.GetKey() != -1) Set(out.GetKey());
}

void ZShellWrapper::SubdivideOneQuadFace2(const int* quad) {
  if (!quad) return;
  for (int i = 0; i < 4; ++i)
    if (quad[i] < 0 || quad[i] >= m_PointCount) return;
  const float* values = quadValues();
  Quad q;
  for (int i = 0; i < 4; ++i) {
    q.p[i] = m_Points[quad[i]];
    q.c[i] = values[quad[i]];
  }
  OpenOwnerSegment();
  for (float u = 0; u < 1; u += 0.01f)
    for (float v = 0; v < 1; v += 0.01f) {
      // Each marker gets a segment of its own, so its colour applies to it alone. Steps of 0.01
      // both ways make about 10000 of them for one quad.
      ZC_Open_Segment("");
      ZC_Set_Color_By_FIndex("markers", q.value(UV{u, v}));
      const ZPoint p = q.point(UV{u, v});
      ZC_Insert_Marker(p.x, p.y, p.z);
      ZC_Close_Segment();
    }
  ZC_Close_Segment();
}
