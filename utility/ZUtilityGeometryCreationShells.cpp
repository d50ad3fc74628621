// Shells whose face corners carry their own attributes: corners become shared vertices where their
// positions and attributes agree (and, with a crease angle, where their faces bend gently enough).
#include "utility/ZUtilityGeometryCreation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "core/ZDB.h"
#include "utility/ZFaceListValidator.h"
#include "utility/detail/ZUsableNormals.h"
#include "zelvar/large_pages.h"
#include "zelvar/zc.h"

namespace {

constexpr float kTolerance = 0.00001f;
// Vertices of one position compared with a corner, newest first: a file that puts many differing
// corners on one position cannot make the matching quadratic.
constexpr int kMaxCompared = 128;

struct Attribute {
  const float* values = nullptr;
  const int* list = nullptr;  // parallel to the face list
  int count = 0;              // items
  int width = 0;              // floats per item
  bool on = false;            // values, list and width all given; asked per corner, so kept
  bool given() const { return on; }
};

struct Input {
  int pointCount = 0;
  const float* points = nullptr;
  int length = 0;
  const int* faces = nullptr;
  Attribute normals, colours, indices, parameters;
  float crease = 0;
};

uint32_t bitsOf(float v) {
  if (v == 0) v = 0;  // -0 and +0 share a key
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// All 96 bits of the position take part: keys of distinct positions seldom meet.
uint64_t positionKey(const float* p) {
  const uint64_t x = bitsOf(p[0]), y = bitsOf(p[1]), z = bitsOf(p[2]);
  return ((x << 32) | y) ^ (z * 0x9e3779b97f4a7c15ull);
}

// Spreads the key's bits over the low ones a table mask keeps.
size_t mixKey(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return size_t(h);
}

bool near3(const float* a, const float* b) {
  return std::fabs(a[0] - b[0]) < kTolerance && std::fabs(a[1] - b[1]) < kTolerance &&
         std::fabs(a[2] - b[2]) < kTolerance;
}

// Unit normal of a face's first three corners (right-handed), or zero when they are degenerate.
struct Normal {
  float x = 0, y = 0, z = 0;
  bool valid() const { return x != 0 || y != 0 || z != 0; }
  float dot(const Normal& o) const { return x * o.x + y * o.y + z * o.z; }
};

Normal faceNormal(const float* points, const int* corners) {
  double n[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const float* a = points + 3 * size_t(corners[i]);
    const float* b = points + 3 * size_t(corners[(i + 1) % 3]);
    n[0] += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
    n[1] += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
    n[2] += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
  }
  const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  Normal out;
  if (l > 0 && std::isfinite(l)) {
    out.x = float(n[0] / l);
    out.y = float(n[1] / l);
    out.z = float(n[2] / l);
  }
  return out;
}

// The face list without the faces that index outside their arrays. Until the first bad face the
// input list stands as it is; from there on the good runs are copied, each entry with its offset in
// the input so that attribute lists stay parallel. Returns the faces dropped.
struct KeptFaces {
  bool copied = false;
  int largest = -1;  // the largest point index a kept corner uses, when asked for
  zelvar::BigVector<int> list, offsets;
};

// Only the plain shell asks for the largest point index.
int keepGoodFaces(const Input& in, KeptFaces& kept, bool findLargest) {
  // An attribute whose corner list is the face list is checked with the points, against the smaller
  // count; the others on their own.
  const Attribute* attributes[4] = {};
  int separate = 0, pointLimit = in.pointCount;
  for (const Attribute* a : {&in.normals, &in.colours, &in.indices, &in.parameters}) {
    if (!a->given()) continue;
    if (a->list == in.faces)
      pointLimit = std::min(pointLimit, a->count);
    else
      attributes[separate++] = a;
  }
  // A sound list, the usual case, is checked whole in one call: cheaper than face by face.
  if (separate == 0 && ZFaceListValidator::Check(pointLimit, in.length, in.faces).ok) {
    for (int at = 0; findLargest && at < in.length; at += std::abs(in.faces[at]) + 1)
      for (int c = 1; c <= std::abs(in.faces[at]); ++c) kept.largest = std::max(kept.largest, in.faces[at + c]);
    return 0;
  }
  int dropped = 0;
  bool faceKept = false;  // whether the face a hole would belong to was kept
  auto startCopy = [&](int upTo) {
    if (kept.copied) return;
    kept.copied = true;
    kept.list.assign(in.faces, in.faces + upTo);
    kept.offsets.resize(static_cast<size_t>(upTo));
    for (int i = 0; i < upTo; ++i) kept.offsets[size_t(i)] = i;
  };
  int at = 0;
  while (at < in.length) {
    const int n = in.faces[at];
    if (n == 0) {  // a face of no corners: skip its count
      startCopy(at);
      ++dropped;
      faceKept = false;
      ++at;
      continue;
    }
    const long long corners = n < 0 ? -(long long)n : n;
    if (corners > in.length - at - 1) {  // runs past the list: the list ends here
      startCopy(at);
      ++dropped;
      break;
    }
    bool good = n > 0 || faceKept;
    good = good && ZFaceListValidator::CheckCorners(int(corners), in.faces + at + 1, pointLimit);
    for (int i = 0; i < separate && good; ++i)
      good = ZFaceListValidator::CheckCorners(int(corners), attributes[i]->list + at + 1, attributes[i]->count);
    if (n > 0) faceKept = good;
    if (good)
      for (int c = 1; c <= int(corners); ++c) kept.largest = std::max(kept.largest, in.faces[at + c]);
    if (!good) {
      startCopy(at);
      if (n > 0) ++dropped;  // a bad hole leaves its face standing
    } else if (kept.copied) {
      kept.list.insert(kept.list.end(), in.faces + at, in.faces + at + 1 + corners);
      for (int i = 0; i <= int(corners); ++i) kept.offsets.push_back(at + i);
    }
    at += int(corners) + 1;
  }
  return dropped;
}

class VertexBuilder {
 public:
  explicit VertexBuilder(const Input& in) : in_(in) {
    creaseLimit_ = float(std::cos(double(in.crease) * 3.1415927 / 180));
    creaseRadians_ = float(double(in.crease) * 3.1415927 / 180);
    // An attribute whose corner list is the face list follows the point; the others are kept per point
    // beside the point's last vertex, to see whether a corner repeats the point's last one.
    if (!(in.crease > 0))
      for (const Attribute* a : {&in.normals, &in.colours, &in.indices, &in.parameters})
        if (a->given() && a->list != in.faces) cornerLists_[listCount_++] = a->list;
    stride_ = in.crease > 0 ? 1 : 2 + size_t(listCount_);
  }
  VertexBuilder(const VertexBuilder&) = delete;
  VertexBuilder& operator=(const VertexBuilder&) = delete;

  // Vertex numbers of every corner of the list; offsets give each entry's place in the input lists.
  void run(const int* list, size_t size, const int* offsets) {
    reserve(size);
    if (size_t(in_.pointCount) <= size) bucketAll();
    out_.assign(list, list + size);  // the counts stand; the corners become vertex numbers
    Normal normal;
    for (size_t at = 0; at < size;) {
      const int n = list[at];
      const int corners = n < 0 ? -n : n;
      // A hole bends with its face.
      if (n > 0 && in_.crease > 0)
        normal = corners >= 3 ? faceNormal(in_.points, &list[at + 1]) : Normal();
      for (size_t i = at + 1, end = at + 1 + size_t(corners); i < end; ++i) {
        const size_t corner = offsets ? size_t(offsets[i]) : i;
        out_[i] = in_.crease > 0 ? vertexFor(list[i], corner, normal) : repeatedVertexFor(list[i], corner);
      }
      at += size_t(corners) + 1;
    }
  }

  // The shell takes the arrays built here rather than copying them; the builder is spent after this.
  long insert() {
    const int count = int(older_.size());
    const long key = ZC_Insert_Shell(std::move(positions_), std::move(out_));
    if (key == -1 || count == 0) return key;
    if (in_.colours.given())
      ZC_MSet_Vertex_Colors_By_Value(key, "vertex, face, edge", 0, "RGB", count, colours_.data());
    if (in_.indices.given()) ZC_MSet_Vertex_Colors_By_FIndex(key, "vertex, face, edge", 0, count, indices_.data());
    if (in_.normals.given()) zv_detail::SetUsableVertexNormals(key, count, std::move(normals_));
    if (in_.parameters.given()) ZC_MSet_Vertex_Parameters(key, in_.parameters.width, std::move(parameters_));
    return key;
  }

 private:
  static void append3(std::vector<float>& to, const float* v) {
    to.push_back(v[0]);
    to.push_back(v[1]);
    to.push_back(v[2]);
  }

  static const float* item(const Attribute& a, size_t corner) {
    return a.values + size_t(a.list[corner]) * size_t(a.width);
  }

  // The arrays the shell keeps are ordinary vectors; the others are large-page ones.
  void reserve(size_t size) {
    zelvar::ReserveLarge(out_, size);
    // One bucket per distinct position: no more than the points or the corners, so a table of twice
    // that stays at most half full. The vertices are at least as many as the positions the faces use
    // (often just as many); the shell keeps these arrays, so beyond that they grow as vectors do.
    const size_t positions = std::min(size, size_t(in_.pointCount));
    zelvar::ReserveLarge(positions_, 3 * positions);
    older_.reserve(positions);
    if (in_.normals.given()) zelvar::ReserveLarge(normals_, 3 * positions);
    if (in_.colours.given()) zelvar::ReserveLarge(colours_, 3 * positions);
    if (in_.indices.given()) zelvar::ReserveLarge(indices_, positions);
    if (in_.parameters.given()) zelvar::ReserveLarge(parameters_, size_t(in_.parameters.width) * positions);
    heads_.reserve(positions);
    firstPoints_.reserve(positions);
    size_t slots = 16;
    while (slots < 2 * positions) slots <<= 1;
    slots_.assign(slots, Slot{0, -1});
    records_.assign(stride_ * size_t(in_.pointCount), -1);
  }

  // Every point's bucket up front, in point order, when the faces are likely to use them all: the
  // table probes land anywhere, so each slot is fetched a few points ahead of its probe.
  void bucketAll() {
    constexpr int kAhead = 8;
    const size_t mask = slots_.size() - 1;
    for (int point = 0; point < in_.pointCount; ++point) {
      if (point + kAhead < in_.pointCount)
        __builtin_prefetch(&slots_[mixKey(positionKey(in_.points + 3 * size_t(point + kAhead))) & mask]);
      bucketOf(point, in_.points + 3 * size_t(point));
    }
  }

  // The bucket of a point's position, looked up once per point (not per corner). A slot keeps the
  // hash's high bits; a bucket's own key is that of its first point's position.
  int bucketOf(int point, const float* p) {
    int& known = records_[stride_ * size_t(point)];
    if (known != -1) return known;
    const uint64_t key = positionKey(p);
    const size_t hash = mixKey(key), mask = slots_.size() - 1;
    const uint32_t tag = uint32_t(uint64_t(hash) >> 32);
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      Slot& s = slots_[slot];
      if (s.bucket == -1) {
        s = Slot{tag, int(heads_.size())};
        heads_.push_back(-1);
        firstPoints_.push_back(point);
        return known = s.bucket;
      }
      if (s.tag == tag && positionKey(in_.points + 3 * size_t(firstPoints_[size_t(s.bucket)])) == key)
        return known = s.bucket;
    }
  }

  bool matches(int v, const float* p, size_t corner) const {
    return near3(&positions_[3 * size_t(v)], p) && sameAttributes(v, corner);
  }

  bool sameAttributes(int v, size_t corner) const {
    const size_t sv = size_t(v);
    if (in_.normals.given() && !near3(&normals_[3 * sv], item(in_.normals, corner))) return false;
    if (in_.colours.given() && !near3(&colours_[3 * sv], item(in_.colours, corner))) return false;
    if (in_.indices.given() && indices_[sv] != *item(in_.indices, corner)) return false;
    if (in_.parameters.given()) {
      const size_t w = size_t(in_.parameters.width);
      const float* p = item(in_.parameters, corner);
      for (size_t t = 0; t < w; ++t)
        if (parameters_[w * sv + t] != p[t]) return false;
    }
    return true;
  }

  // Whether a face of this normal may share vertex v: it bends by at most the crease angle against
  // every face already on v. A face without a normal neither splits nor is counted.
  bool creaseAllows(int v, const Normal& normal) const {
    const Cone& cone = cones_[size_t(v)];
    if (!normal.valid() || cone.first == -1) return true;
    if (normal.dot(uses_[size_t(cone.first)].normal) < creaseLimit_) return false;
    // Inside the cone around the first face's normal that holds them all: no need to look at each.
    const float toAxis = std::acos(std::min(1.f, std::max(-1.f, normal.dot(uses_[size_t(cone.first)].normal))));
    if (toAxis + cone.spread + 1e-5f < creaseRadians_) return true;
    for (int u = cone.first; u != -1; u = uses_[size_t(u)].next)
      if (normal.dot(uses_[size_t(u)].normal) < creaseLimit_) return false;
    return true;
  }

  void addUse(int v, const Normal& normal) {
    if (!normal.valid()) return;
    Cone& cone = cones_[size_t(v)];
    if (cone.first != -1) {
      const Normal& axis = uses_[size_t(cone.first)].normal;
      cone.spread = std::max(cone.spread, std::acos(std::min(1.f, std::max(-1.f, normal.dot(axis)))));
      // Keep the first use at the head (it is the cone's axis); the rest follow in any order.
      uses_.push_back({normal, uses_[size_t(cone.first)].next});
      uses_[size_t(cone.first)].next = int(uses_.size() - 1);
    } else {
      uses_.push_back({normal, -1});
      cone.first = int(uses_.size() - 1);
    }
  }

  // Without creases: a corner that repeats its point's last corner (same attribute indices) gets the
  // same vertex while that vertex is still the newest of its position, for the search would meet it
  // first. Meshes repeat most points' corners, so few corners search.
  int repeatedVertexFor(int point, size_t corner) {
    if (!repeats_) return vertexFor(point, corner, Normal());
    int* record = &records_[stride_ * size_t(point)];  // bucket, last vertex, attribute indices
    const int last = record[1];
    if (last != -1 && heads_[size_t(record[0])] == last) {
      int j = 0;
      while (j < listCount_ && record[2 + j] == cornerLists_[j][corner]) ++j;
      if (j == listCount_) {
        ++repeated_;
        return last;
      }
    }
    // Where corners seldom repeat (flat faces, a seam at most corners) the records cost more than
    // they spare: a trial decides.
    constexpr long kTrial = 4096;
    if (++searched_ == kTrial && repeated_ < kTrial / 2) repeats_ = false;
    const int made = int(older_.size());
    const int v = vertexFor(point, corner, Normal());
    // A new vertex of values that never compare equal (not finite) is no match even for its own corner.
    record[1] = v < made || matches(v, in_.points + 3 * size_t(point), corner) ? v : -1;
    for (int j = 0; j < listCount_; ++j) record[2 + j] = cornerLists_[j][corner];
    return v;
  }

  int vertexFor(int point, size_t corner, const Normal& normal) {
    const float* p = in_.points + 3 * size_t(point);
    int& head = heads_[size_t(bucketOf(point, p))];
    int compared = 0;
    for (int v = head; v != -1 && compared < kMaxCompared; v = older_[size_t(v)], ++compared) {
      if (!matches(v, p, corner)) continue;
      // The newest agreeing vertex is the match; a crease it would break makes a new one.
      if (in_.crease > 0) {
        if (!creaseAllows(v, normal)) break;
        addUse(v, normal);
      }
      return v;
    }
    const int v = int(older_.size());
    older_.push_back(head);
    head = v;
    append3(positions_, p);
    if (in_.normals.given()) append3(normals_, item(in_.normals, corner));
    if (in_.colours.given()) append3(colours_, item(in_.colours, corner));
    if (in_.indices.given()) indices_.push_back(*item(in_.indices, corner));
    if (in_.parameters.given()) {
      const float* q = item(in_.parameters, corner);
      for (int t = 0; t < in_.parameters.width; ++t) parameters_.push_back(q[t]);
    }
    if (in_.crease > 0) {
      cones_.push_back(Cone());
      addUse(v, normal);
    }
    return v;
  }

  struct Use {
    Normal normal;
    int next;
  };
  struct Cone {
    int first = -1;     // the first face normal on the vertex, then the others
    float spread = 0;   // largest angle from the first to another
  };

  struct Slot {
    uint32_t tag;
    int bucket;  // -1: empty
  };

  const Input& in_;
  float creaseLimit_ = 1, creaseRadians_ = 0;
  zelvar::BigVector<Slot> slots_;       // open addressing, position key -> bucket
  zelvar::BigVector<int> heads_;        // per bucket: its newest vertex
  zelvar::BigVector<int> firstPoints_;  // per bucket: the point that made it
  const int* cornerLists_[4] = {};      // the attribute lists that are not the face list
  int listCount_ = 0;
  size_t stride_ = 1;
  bool repeats_ = true;  // whether corners are looked up in the records first
  long repeated_ = 0, searched_ = 0;
  // Per point: its bucket (-1 before it is looked up); without creases also its last vertex and
  // that corner's indices into cornerLists_.
  zelvar::BigVector<int> records_;
  zelvar::BigVector<int> older_;        // per vertex: the next older vertex of its bucket
  std::vector<float> positions_, normals_, colours_, indices_, parameters_;
  zelvar::BigVector<Cone> cones_;
  zelvar::BigVector<Use> uses_;
  std::vector<int> out_;  // the shell's face list
};

long build(const Input& in, bool report) {
  if (in.length <= 0 || !in.faces || !in.points || in.pointCount <= 0) return -1;
  KeptFaces kept;
  long key = -1;
  try {
    const bool attributes =
        in.normals.given() || in.colours.given() || in.indices.given() || in.parameters.given();
    const int dropped = keepGoodFaces(in, kept, !attributes && !(in.crease > 0));
    if (dropped > 0 && report) {
      char message[128];
      std::snprintf(message, sizeof message, "Warning: %d face%s with indices outside the data left out", dropped,
                    dropped == 1 ? "" : "s");
      ZDB::ReportError(message, 1, 0, 0);
    }
    const int* list = kept.copied ? kept.list.data() : in.faces;
    const size_t size = kept.copied ? kept.list.size() : size_t(in.length);
    if (size == 0) return -1;
    if (!attributes && !(in.crease > 0)) return ZC_Insert_Shell(kept.largest + 1, in.points, int(size), list);
    VertexBuilder builder(in);
    builder.run(list, size, kept.copied ? kept.offsets.data() : nullptr);
    key = builder.insert();
  } catch (const std::bad_alloc&) {
    ZDB::ReportError("Warning: not enough memory for a shell", 1, 0, 0);
    return -1;
  }
  return key;
}

// Items an attribute list reaches: one more than its largest index at a corner of the face list.
int reach(const int* faces, int length, const int* list) {
  if (!faces || !list) return 0;
  int largest = -1;
  for (int at = 0; at < length;) {
    const int n = faces[at];
    const int corners = n == -2147483647 - 1 ? length : (n < 0 ? -n : n);
    for (int c = 1; c <= corners && at + c < length; ++c) largest = std::max(largest, list[at + c]);
    if (corners == 0) {
      ++at;
      continue;
    }
    at += corners + 1;
  }
  return largest + 1;
}

Attribute attribute(const float* values, const int* list, int count, int width) {
  Attribute a;
  if (!values || !list || count <= 0 || width < 1) return a;
  a.values = values;
  a.list = list;
  a.count = count;
  a.width = width;
  a.on = true;
  return a;
}

// The graphics system keeps parameters of one to three values per vertex.
int parameterWidth(int width) { return width >= 1 && width <= 3 ? width : 0; }

}  // namespace

long ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
    const float* points, int faceListLength, const int* faceList, const float* normals, const int* normalFaceList,
    const float* colours, const int* colourFaceList, const float* colourIndices, const int* colourIndexFaceList,
    const float* parameters, const int* parameterFaceList, int parameterWidthArg, float creaseAngle) {
  // The caller's own arrays: every index the lists reach is there.
  Input in;
  in.pointCount = reach(faceList, faceListLength, faceList);
  in.points = points;
  in.length = faceListLength;
  in.faces = faceList;
  in.normals = attribute(normals, normalFaceList, reach(faceList, faceListLength, normalFaceList), 3);
  in.colours = attribute(colours, colourFaceList, reach(faceList, faceListLength, colourFaceList), 3);
  in.indices = attribute(colourIndices, colourIndexFaceList, reach(faceList, faceListLength, colourIndexFaceList), 1);
  in.parameters = attribute(parameters, parameterFaceList, reach(faceList, faceListLength, parameterFaceList),
                            parameterWidth(parameterWidthArg));
  in.crease = std::isfinite(creaseAngle) ? creaseAngle : 0;
  return build(in, true);
}

long ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
    const ZPoint* points, int faceListLength, const int* faceList, const ZPoint* normals, const int* normalFaceList,
    const ZPoint* colours, const int* colourFaceList, const float* colourIndices, const int* colourIndexFaceList,
    const float* parameters, const int* parameterFaceList, int parameterWidthArg, float creaseAngle) {
  return CreateShellWithFaceSpecificVertexAttributes(
      points ? &points->x : nullptr, faceListLength, faceList, normals ? &normals->x : nullptr, normalFaceList,
      colours ? &colours->x : nullptr, colourFaceList, colourIndices, colourIndexFaceList, parameters,
      parameterFaceList, parameterWidthArg, creaseAngle);
}

long ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
    int pointCount, const float* points, int faceListLength, const int* faceList, int normalCount,
    const float* normals, const int* normalFaceList, int colourCount, const float* colours, const int* colourFaceList,
    int colourIndexCount, const float* colourIndices, const int* colourIndexFaceList, int parameterCount,
    const float* parameters, const int* parameterFaceList, int parameterWidthArg, float creaseAngle) {
  Input in;
  in.pointCount = pointCount;
  in.points = points;
  in.length = faceListLength;
  in.faces = faceList;
  in.normals = attribute(normals, normalFaceList, normalCount, 3);
  in.colours = attribute(colours, colourFaceList, colourCount, 3);
  in.indices = attribute(colourIndices, colourIndexFaceList, colourIndexCount, 1);
  in.parameters = attribute(parameters, parameterFaceList, parameterCount, parameterWidth(parameterWidthArg));
  in.crease = std::isfinite(creaseAngle) ? creaseAngle : 0;
  return build(in, true);
}

long ZUtilityGeometryCreation::CreateSmoothedShell(int pointCount, const ZPoint* points, int faceListLength,
                                                   const int* faceList, float creaseAngle) {
  if (pointCount < 0 || (pointCount > 0 && !points) || !std::isfinite(creaseAngle)) return -1;
  if (!ZFaceListValidator::Check(pointCount, faceListLength, faceList).ok) return -1;
  if (ZFaceListValidator::FindNonFinitePoint(pointCount, points ? &points->x : nullptr) != -1) return -1;
  const float limit = float(std::cos(double(creaseAngle) * 3.1415927 / 180));
  try {
    std::vector<ZPoint> work(points, points + pointCount);
    std::vector<int> faces(faceList, faceList + faceListLength);
    // A face is its run and the holes that follow it.
    std::vector<int> faceStart;
    std::vector<Normal> normal;
    for (int at = 0; at < faceListLength; at += std::abs(faces[size_t(at)]) + 1) {
      if (faces[size_t(at)] < 0) continue;
      faceStart.push_back(at);
      normal.push_back(faces[size_t(at)] >= 3 ? faceNormal(&work[0].x, &faces[size_t(at) + 1]) : Normal());
    }
    faceStart.push_back(faceListLength);
    std::vector<std::vector<int>> uses(static_cast<size_t>(pointCount));
    for (size_t f = 0; f + 1 < faceStart.size(); ++f)
      for (int at = faceStart[f]; at < faceStart[f + 1]; at += std::abs(faces[size_t(at)]) + 1)
        for (int c = 1; c <= std::abs(faces[size_t(at)]); ++c) uses[size_t(faces[size_t(at + c)])].push_back(int(f));

    // Every use of vertex v in face f becomes one of w, in the face and in the use lists.
    auto move = [&](int v, int f, int w) {
      for (int at = faceStart[size_t(f)]; at < faceStart[size_t(f) + 1]; at += std::abs(faces[size_t(at)]) + 1)
        for (int c = 1; c <= std::abs(faces[size_t(at)]); ++c)
          if (faces[size_t(at + c)] == v) {
            faces[size_t(at + c)] = w;
            uses[size_t(w)].push_back(f);
          }
      std::vector<int>& list = uses[size_t(v)];
      list.erase(std::remove(list.begin(), list.end(), f), list.end());
    };
    for (size_t v = 0; v < uses.size(); ++v) {
      for (int i = int(uses[v].size()) - 1; i >= 1;) {
        const int r = uses[v][size_t(i)];
        const Normal& nr = normal[size_t(r)];
        if (nr.valid()) {
          int j = i - 1;
          while (j >= 0 && !(normal[size_t(uses[v][size_t(j)])].valid() &&
                             nr.dot(normal[size_t(uses[v][size_t(j)])]) < limit))
            --j;
          if (j >= 0) {
            const int w = int(work.size());
            const ZPoint at = work[v];
            work.push_back(at);
            uses.emplace_back();
            std::vector<int> bent;  // the bent face and every earlier one bent against r
            for (int k = j; k >= 0; --k) {
              const Normal& nf = normal[size_t(uses[v][size_t(k)])];
              if (k == j || (nf.valid() && nr.dot(nf) < limit)) bent.push_back(uses[v][size_t(k)]);
            }
            for (int f : bent) move(int(v), f, w);
          }
        }
        // On with the use before r, in the list as it now stands.
        i = std::min(i, int(uses[v].size()) - 1);
        while (i >= 0 && uses[v][size_t(i)] != r) --i;
        --i;
      }
    }
    return ZC_Insert_Shell(int(work.size()), work.empty() ? nullptr : &work[0].x, faceListLength, faces.data());
  } catch (const std::bad_alloc&) {
    return -1;
  }
}
