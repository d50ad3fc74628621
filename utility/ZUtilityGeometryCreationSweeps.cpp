// Shells swept from profiles: rings of arcs about an axis (a lathe) and a profile carried along a path.
#include "utility/ZUtilityGeometryCreation.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

// Infinity and NaN both fail here. The two Create functions at the end test their input points
// with this before any arithmetic, so neither value reaches the angle and mitre tests.
bool finite3(const ZPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

bool allFinite(int n, const ZPoint* points) {
  for (int i = 0; i < n; ++i)
    if (!finite3(points[i])) return false;
  return true;
}

float dot(const ZPoint& a, const ZPoint& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

ZPoint cross(const ZPoint& a, const ZPoint& b) {
  return ZPoint(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Unit vector, or zero for a zero vector.
ZPoint unit(const ZPoint& v) {
  // The comparison below is false for a NaN length as well as for zero, so both give the zero
  // vector that callers detect with isZero.
  const float l = std::sqrt(dot(v, v));
  return l > 0 ? v / l : ZPoint();
}

bool isZero(const ZPoint& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// Row-vector transform (the graphics system's matrices carry the translation in the last row).
ZPoint transform(const float* m, const ZPoint& p) {
  return ZPoint(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
}

// A profile's own copy of its points and its current normal.
struct Profile {
  // Held relative to the first path point and turned in place from frame to frame, so they hold
  // the orientation of the frame placed last.
  std::vector<ZPoint> points;
  // Of unit length only at first: place() then stores the frame's raw direction here, so it is
  // normalised again before each angle test.
  ZPoint normal;
};

// One stop of the profile along the path. With an inner profile each path point gives two frames,
// one per profile.
struct Frame {
  ZPoint position, direction;
  bool inner = false;  // carries the inner profile
  bool doubled = false;
  std::vector<ZPoint> mitred;
};

// Carries a profile along a path and joins neighbouring rings with quads. The constructor lays out
// frames and directions; build() then places them in index order, which matters because place()
// turns the shared profiles cumulatively.
class PathSweep {
 public:
  PathSweep(int a, const ZPoint* profile, const ZPoint* inner, int p, const ZPoint* path, bool closed)
      : count_(a), closed_(closed), caps_(closed && !inner), tube_(inner != nullptr) {
    outer_ = makeProfile(profile, path[0]);
    if (inner) inner_ = makeProfile(inner, path[0]);
    if (!inner) {
      for (int i = 0; i < p; ++i) frames_.push_back(frameAt(path[i], false));
    } else {
      for (int i = 0; i < p; ++i) frames_.push_back(frameAt(path[i], false));
      // The inner run goes back along the path, so the frames form a loop: out along the outer
      // profile, back along the inner. For three path points, frames 0 to 2 are outer and 3 to 5
      // inner, with 2 and 3 at the same position.
      for (int i = p - 1; i >= 0; --i) frames_.push_back(frameAt(path[i], true));
      for (size_t run : {size_t(0), size_t(p)}) {
        frames_[run].doubled = true;
        frames_[run + size_t(p) - 1].doubled = true;
      }
    }
    // Directions: from the previous frame of the run; the first of a run takes its successor's.
    const size_t runLength = inner ? size_t(p) : frames_.size();
    // Each run is handled by itself, so no direction is taken across the step from outer to inner,
    // where the two positions coincide and the difference would be zero.
    for (size_t run = 0; run < frames_.size(); run += runLength) {
      for (size_t i = run + 1; i < run + runLength; ++i) {
        const ZPoint d = frames_[i].position - frames_[i - 1].position;
        frames_[i].direction = isZero(d) ? ZPoint(0, 0, 1) : d;
      }
      frames_[run].direction = runLength > 1 ? frames_[run + 1].direction : ZPoint(0, 0, 1);
    }
  }

  size_t frameCount() const { return frames_.size(); }

  long build() {
    std::vector<ZPoint> rings;  // every placed ring, a points each
    std::vector<size_t> firstRing(frames_.size()), lastRing(frames_.size());
    std::vector<ZPoint> startCap, endCap;
    // Placing frame 0 here and again in the loop gives the same ring: after the first call the
    // profile already faces along the direction, so the second does not turn it.
    if (caps_) startCap = place(0);
    for (size_t f = 0; f < frames_.size(); ++f) {
      const std::vector<ZPoint> ring = place(f);
      // Rings are counted in whole groups of count_ points. A doubled frame holds two equal rings:
      // joins arrive at the first and leave from the last.
      firstRing[f] = rings.size() / size_t(count_);
      rings.insert(rings.end(), ring.begin(), ring.end());
      if (frames_[f].doubled) rings.insert(rings.end(), ring.begin(), ring.end());
      lastRing[f] = rings.size() / size_t(count_) - 1;
    }
    if (caps_) endCap = place(frames_.size() - 1);

    const size_t a = size_t(count_);
    const int quadFace[5] = {4, 0, 1, 2, 3};
    auto quad = [&](size_t i0, size_t i1, size_t i2, size_t i3) {
      const ZPoint q[4] = {rings[i0], rings[i1], rings[i2], rings[i3]};
      ZC_Insert_Shell(4, &q[0].x, 5, quadFace);
    };
    // A tube has one more join, from the last frame to ring 0. With three path points, join 2 to 3
    // closes the far end between the profiles and join 5 to 0 the near end.
    const size_t joins = tube_ ? frames_.size() : frames_.size() - 1;
    for (size_t k = 0; k < joins; ++k) {
      const size_t c = lastRing[k] * a, c1 = k + 1 < frames_.size() ? firstRing[k + 1] * a : 0;
      for (size_t q = 0; q + 1 < a; ++q) quad(c + q, c + q + 1, c1 + q + 1, c1 + q);
      if (closed_) quad(c + a - 1, c, c1, c1 + a - 1);
    }
    if (caps_) {
      std::vector<int> face(a + 1);
      face[0] = count_;
      // The start cap lists its corners backwards and the end cap forwards, so the two face
      // opposite ways. For four points: 3, 2, 1, 0 and then 0, 1, 2, 3.
      for (size_t i = 0; i < a; ++i) face[i + 1] = int(a - 1 - i);
      ZC_Insert_Shell(count_, &startCap[0].x, int(a + 1), face.data());
      for (size_t i = 0; i < a; ++i) face[i + 1] = int(i);
      ZC_Insert_Shell(count_, &endCap[0].x, int(a + 1), face.data());
    }
    return ZUtility::Merge_Shells(false, true, false, false);
  }

 private:
  Profile makeProfile(const ZPoint* points, const ZPoint& origin) const {
    Profile r;
    r.points.assign(points, points + count_);
    // Taken from the corner at the second point, hence the need for at least three points.
    r.normal = unit(cross(points[2] - points[1], points[0] - points[1]));
    for (ZPoint& q : r.points) q -= origin;
    return r;
  }

  Frame frameAt(const ZPoint& position, bool inner) const {
    Frame f;
    f.position = position;
    f.inner = inner;
    return f;
  }

  // Turns the profiles to face along the frame's direction and gives the frame's ring.
  std::vector<ZPoint> place(size_t index) {
    Frame& frame = frames_[index];
    Profile& carried = frame.inner ? inner_ : outer_;
    const ZPoint d = unit(frame.direction), n = unit(carried.normal);
    // Parallel and opposite both pass without a turn. The inner run starts in the reverse of the
    // outer run's last direction, so its profile keeps the orientation it was given alongside the
    // outer one.
    if (std::fabs(std::fabs(dot(d, n)) - 1) > 0.0001f) {
      float m[16];
      ZUtility::ComputeVectorToVectorRotationMatrix(m, n, d);
      // Both profiles turn together, whichever is carried, so they stay aligned with each other.
      for (ZPoint& q : outer_.points) q = transform(m, q);
      for (ZPoint& q : inner_.points) q = transform(m, q);
    }
    outer_.normal = inner_.normal = frame.direction;

    std::vector<ZPoint> ring(carried.points);
    if (index > 0 && index + 1 < frames_.size()) {
      const ZPoint u1 = unit(frames_[index - 1].position - frame.position);
      const ZPoint u2 = unit(frames_[index + 1].position - frame.position);
      // Both vectors point away from the frame, so a straight path measures 180 and only bends of
      // 30 degrees or more are mitred. Where the runs meet, the neighbour shares this position,
      // its vector is zero and no mitre is made.
      if (!isZero(u1) && !isZero(u2) && ZC_Compute_Vector_Angle(&u1.x, &u2.x) <= 150) {
        // The difference of two unit vectors is the normal of the plane that halves the bend.
        const ZPoint mitre = u2 - u1;
        const float along = dot(mitre, u1);
        // A path that doubles back has no mitre plane across it.
        if (std::fabs(along) >= 1e-6f) {
          float m[16];
          ZUtility::ComputeVectorToVectorRotationMatrix(m, carried.normal, mitre);
          const ZPoint q0 = transform(m, carried.points[0]);
          // Slides each point along the incoming segment onto the mitre plane through q0. With u1
          // = (-1,0,0) and u2 = (0,1,0), mitre is (1,1,0) and along is -1; a point at (0,2,0) from
          // q0 moves by 2 * u1 to (-2,2,0), whose dot product with mitre is 0.
          for (ZPoint& q : ring) q = q + u1 * (-dot(mitre, q - q0) / along);
          frame.mitred = ring;
        }
      }
    }
    if (!frame.mitred.empty()) ring = frame.mitred;
    for (ZPoint& q : ring) q += frame.position;
    return ring;
  }

  int count_;
  bool closed_, caps_, tube_;
  Profile outer_, inner_;
  std::vector<Frame> frames_;
};

}  // namespace

long ZUtilityGeometryCreation::CreateShellFromRotationalSweep(int n, const ZPoint* centres, const float* radii,
                                                               float start, float end, int plane,
                                                               const bool* doubled, int steps) {
  if (n < 1 || !centres || !radii || plane < 0 || plane > 2 || !std::isfinite(start) || !std::isfinite(end) ||
      !allFinite(n, centres))
    return -1;
  for (int k = 0; k < n; ++k)
    if (!std::isfinite(radii[k])) return -1;
  steps = std::max(steps, 3);
  // An arc of so many steps has one point more, both ends included.
  const long long d = (long long)steps + 1;
  long long pointCount = 0;
  // A null doubled array means every ring is doubled, which gives the bands on either side of it
  // separate vertices.
  for (int k = 0; k < n; ++k) pointCount += (!doubled || doubled[k]) ? 2 * d : d;
  // Vertex numbers and list lengths are ints. Each step between two rings takes two triangles of
  // four entries: 2 rings of 3 steps need 2 * 3 * 8 = 48.
  if (pointCount > 0x7fffffffLL || (long long)n * steps * 8 > 0x7fffffffLL) return -1;

  std::vector<ZPoint> points;
  std::vector<int> faces, first(static_cast<size_t>(n));
  try {
    points.reserve(static_cast<size_t>(pointCount));
    faces.reserve(size_t(n) * size_t(steps) * 8);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  std::vector<ZPoint> ring(static_cast<size_t>(d));
  for (int k = 0; k < n; ++k) {
    GeneratePointsOnCircularArc(ring.data(), centres[k], radii[k], plane, int(d), false, start, end);
    first[size_t(k)] = int(points.size());
    points.insert(points.end(), ring.begin(), ring.end());
    if (!doubled || doubled[k]) points.insert(points.end(), ring.begin(), ring.end());
  }
  // A full turn joins its last step back to the ring's first point and needs no caps; any other
  // sweep is capped at both ends.
  const bool fullTurn = std::fabs((end - start) - 6.2831855f) < 0.00001f;
  for (int k = 0; k < n; ++k) {
    const int g = first[size_t(k)], h = (!doubled || doubled[k]) ? g + int(d) : g;
    // The last ring joins to ring 0, whose points start at 0, so the profile is closed.
    const int g1 = k + 1 < n ? first[size_t(k) + 1] : 0;
    for (int l = 0; l < steps; ++l) {
      const bool wrap = fullTurn && l + 1 == steps;
      const int o = wrap ? h : h + l + 1, m = wrap ? g1 : g1 + l + 1;
      // With 3 steps and doubled rings, ring 0 has copies at 0 and 4 and ring 1 starts at 8. The
      // first step gives triangles 4, 5, 8 and 5, 9, 8.
      faces.insert(faces.end(), {3, h + l, o, g1 + l, 3, o, m, g1 + l});
    }
  }
  const long key = ZC_Insert_Shell(int(points.size()), &points[0].x, int(faces.size()), faces.data());
  if (fullTurn || key == -1) return key;
  std::vector<ZPoint> cap(static_cast<size_t>(n));
  std::vector<int> capFace(size_t(n) + 1);
  capFace[0] = n;
  for (int k = 0; k < n; ++k) capFace[size_t(k) + 1] = k;
  for (int k = 0; k < n; ++k) cap[size_t(k)] = points[size_t(first[size_t(k)])];
  ZC_Insert_Shell(n, &cap[0].x, n + 1, capFace.data());
  // The end cap takes each ring's last arc point, with the rings in reverse order, so the same
  // face list winds the opposite way to the start cap.
  for (int k = 0; k < n; ++k) cap[size_t(k)] = points[size_t(first[size_t(n - 1 - k)]) + size_t(d) - 1];
  ZC_Insert_Shell(n, &cap[0].x, n + 1, capFace.data());
  return ZUtility::Merge_Shells(true, true, false, true);
}

long ZUtilityGeometryCreation::CreateShellFromPathSweep(int a, const ZPoint* profile, const ZPoint* inner, int p,
                                                         const ZPoint* path, bool closedProfile) {
  // Fewer than three profile points have no plane to turn along the path.
  if (a < 3 || !profile || p < 1 || !path || !allFinite(a, profile) || !allFinite(p, path) ||
      (inner && !allFinite(a, inner)))
    return -1;
  if ((long long)a * p * 4 > 0x7fffffffLL) return -1;
  try {
    PathSweep sweep(a, profile, inner, p, path, closedProfile);
    // A single path point without an inner profile gives one frame and nothing to join. With an
    // inner profile it gives two, enough for a band between the profiles.
    if (sweep.frameCount() < 2) return -1;
    return sweep.build();
  } catch (const std::bad_alloc&) {
    return -1;
  }
}
