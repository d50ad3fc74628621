#include "render/pipeline.h"

#include "render/transparent_runs.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

namespace zelvar {
namespace render {

namespace {

struct ClipVert {
  double h[4];
  float r, g, b, a, u, v;
};

constexpr int kFixedPlanes = 6;
constexpr int kMaxPlanes = kFixedPlanes + kMaxClipPlanes;
// A point normal within this (cosine) of a triangle's own normal is the same one: a face's points
// that only it uses have its normal, rounded on the way.
constexpr float kSameNormalCos = 0.9999f;

struct ClipSpace {
  double fw, fh;
  const std::vector<std::array<double, 4>>* extra;
  int count() const { return kFixedPlanes + static_cast<int>(extra ? std::min<size_t>(extra->size(), kMaxClipPlanes) : 0); }
};

// Signed distances to the clip planes: in front of the eye (z >= 0, w > 0), inside the guard band,
// and on the kept side of each cutting plane.
inline void planeDistances(const double* h, const ClipSpace& cs, double* d) {
  d[0] = h[2];
  d[1] = h[3] - 1e-12;
  d[2] = h[0] + kGuardBand * h[3];
  d[3] = (cs.fw + kGuardBand) * h[3] - h[0];
  d[4] = h[1] + kGuardBand * h[3];
  d[5] = (cs.fh + kGuardBand) * h[3] - h[1];
  const int n = cs.count();
  for (int k = kFixedPlanes; k < n; ++k) {
    const auto& p = (*cs.extra)[k - kFixedPlanes];
    d[k] = h[0] * p[0] + h[1] * p[1] + h[2] * p[2] + h[3] * p[3];
  }
}

inline unsigned outcode(const double* h, const ClipSpace& cs) {
  double d[kMaxPlanes];
  planeDistances(h, cs, d);
  unsigned c = 0;
  const int n = cs.count();
  for (int k = 0; k < n; ++k)
    if (!(d[k] >= 0)) c |= 1u << k;  // NaN counts as outside
  return c;
}

inline void transform4(const Matrix& m, const float* p, double* h) {
  const double* a = m.m;
  const double x = p[0], y = p[1], z = p[2];
  h[0] = x * a[0] + y * a[4] + z * a[8] + a[12];
  h[1] = x * a[1] + y * a[5] + z * a[9] + a[13];
  h[2] = x * a[2] + y * a[6] + z * a[10] + a[14];
  h[3] = x * a[3] + y * a[7] + z * a[11] + a[15];
}

inline SVert project(const ClipVert& c) {
  SVert s;
  const double iw = 1.0 / c.h[3];
  s.x = static_cast<float>(c.h[0] * iw);
  s.y = static_cast<float>(c.h[1] * iw);
  s.z = static_cast<float>(c.h[2] * iw);
  s.q = static_cast<float>(iw);
  s.r = c.r, s.g = c.g, s.b = c.b, s.a = c.a, s.u = c.u, s.v = c.v;
  return s;
}

ClipVert mix(const ClipVert& a, const ClipVert& b, double t) {
  ClipVert o;
  for (int k = 0; k < 4; ++k) o.h[k] = a.h[k] + (b.h[k] - a.h[k]) * t;
  const float f = static_cast<float>(t);
  o.r = a.r + (b.r - a.r) * f;
  o.g = a.g + (b.g - a.g) * f;
  o.b = a.b + (b.b - a.b) * f;
  o.a = a.a + (b.a - a.a) * f;
  o.u = a.u + (b.u - a.u) * f;
  o.v = a.v + (b.v - a.v) * f;
  return o;
}

// Sutherland-Hodgman against the planes in `mask`; appends a fan of projected triangles.
void clipTriangle(const ClipVert* tri, unsigned mask, const ClipSpace& cs, std::vector<SVert>& out) {
  std::vector<ClipVert> poly(tri, tri + 3), next;
  const int planes = cs.count();
  for (int k = 0; k < planes && !poly.empty(); ++k) {
    if (!(mask & (1u << k))) continue;
    next.clear();
    for (size_t i = 0; i < poly.size(); ++i) {
      const ClipVert& a = poly[i];
      const ClipVert& b = poly[(i + 1) % poly.size()];
      double da[kMaxPlanes], db[kMaxPlanes];
      planeDistances(a.h, cs, da);
      planeDistances(b.h, cs, db);
      const bool ina = da[k] >= 0, inb = db[k] >= 0;
      if (ina) next.push_back(a);
      if (ina != inb && std::isfinite(da[k]) && std::isfinite(db[k])) next.push_back(mix(a, b, da[k] / (da[k] - db[k])));
    }
    poly.swap(next);
  }
  if (poly.size() < 3) return;
  const SVert p0 = project(poly[0]);
  for (size_t i = 1; i + 1 < poly.size(); ++i) {
    out.push_back(p0);
    out.push_back(project(poly[i]));
    out.push_back(project(poly[i + 1]));
  }
}

// A line set's projected point: its colour is the set's, so only the place is kept.
struct LinePoint {
  float x, y, z, q;
};

// Projected points of a mesh (only those in front of every plane are filled in) and its triangles in
// chunks, each with the rows it touches; or of a line set, and its point pairs in chunks.
struct IndexedBatch {
  struct RawDelete {
    void operator()(unsigned char* p) const { ::operator delete[](p); }
  };
  // Raw storage, a point in the mesh's format (SVert, PlaceVert or PlaceColorVert), LinePoint for
  // lines: every point used is written before use.
  std::unique_ptr<unsigned char[], RawDelete> store;
  size_t storeBytes = 0;
  template <class V>
  V* as() const { return reinterpret_cast<V*>(store.get()); }
  SVert* verts() const { return as<SVert>(); }
  LinePoint* linePoints() const { return reinterpret_cast<LinePoint*>(store.get()); }
  // Keeps the mesh's own triangles while chunks drawn straight from them are.
  std::shared_ptr<const void> input;
  struct Part {
    std::vector<uint32_t> idx;    // triangles (or lines) through the projected points
    // A chunk whose triangles all go through the projected points as they are: drawn from the mesh's
    // own triangles, with no copy in idx.
    const uint32_t* whole = nullptr;
    size_t wholeCount = 0;
    std::vector<int32_t> rows;
    std::vector<float> faceRgb;   // per triangle of idx, when its face colours it (flat shading)
    std::vector<SVert> free;      // triangles (lines) projected one by one: clipped, lit per corner
    std::vector<int32_t> freeRows;
    double fill = 0;              // pixels its triangles cover (see FillBudget)
  };
  std::vector<Part> parts;
  std::vector<uint16_t> codes;   // per point: outcode (mesh) or in front (lines), scratch of the recording
  bool mesh = false;             // last recorded a mesh (else lines)

  // Room for `bytes` of points; what was there is not kept.
  void reserveStore(size_t bytes) {
    if (bytes <= storeBytes) return;
    store.reset(static_cast<unsigned char*>(::operator new[](bytes)));
    storeBytes = bytes;
  }
  size_t bytes() const {
    size_t b = storeBytes + codes.capacity() * 2;
    for (const Part& p : parts)
      b += p.idx.capacity() * 4 + p.rows.capacity() * 4 + p.faceRgb.capacity() * 4 + p.free.capacity() * sizeof(SVert) +
           p.freeRows.capacity() * 4;
    return b;
  }
};

// Batches come back here when their frame's draw list goes, and the next frame records into them:
// a frame of a large model then reuses its buffers instead of faulting in fresh pages. Bounded.
class BatchPool {
 public:
  // Room for every batch it keeps, made now: a batch comes back while a draw that ran out of memory
  // unwinds, and keeping it then must not allocate.
  BatchPool() { free_.reserve(kMaxBatches); }

  // A batch last used for the same kind of recording (mesh or lines) with room for `bytes` of points,
  // the smallest such; else one of the same kind; else any: a frame's mesh then refills the buffers of
  // the last frame's mesh rather than those of its edges.
  std::shared_ptr<IndexedBatch> take(bool mesh, size_t bytes) {
    IndexedBatch* b = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) {
        size_t pick = free_.size() - 1;
        int best = -1;
        for (size_t k = 0; k < free_.size(); ++k) {
          const IndexedBatch& c = *free_[k];
          const int score = (c.mesh == mesh ? 2 : 0) + (c.storeBytes >= bytes ? 1 : 0);
          if (score > best || (score == best && (score & 1) && c.storeBytes < free_[pick]->storeBytes)) {
            best = score;
            pick = k;
          }
        }
        b = free_[pick].release();
        free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(pick));
        kept_ -= b->bytes();
      }
    }
    if (!b) b = new IndexedBatch;
    b->mesh = mesh;
    return std::shared_ptr<IndexedBatch>(b, [this](IndexedBatch* done) { give(done); });
  }

 private:
  void give(IndexedBatch* b) {
    std::unique_ptr<IndexedBatch> owned(b);
    b->input.reset();  // a kept batch must not keep a mesh alive
    const size_t bytes = b->bytes();
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.size() >= kMaxBatches || kept_ + bytes > kMaxBytes) return;
    kept_ += bytes;
    free_.push_back(std::move(owned));
  }

  // A model read in many shells records a batch per shell and per edge set each frame.
  static constexpr size_t kMaxBatches = 1024;
  static constexpr size_t kMaxBytes = size_t(192) << 20;
  std::mutex mutex_;
  std::vector<std::unique_ptr<IndexedBatch>> free_;
  size_t kept_ = 0;
};

BatchPool& batchPool() {
  static BatchPool* pool = new BatchPool;  // never freed: draw lists may outlive static destruction
  return *pool;
}

Matrix normalMatrix(const Matrix& objToWorld) {
  Matrix inv;
  if (!inverse(objToWorld, inv)) return objToWorld;
  Matrix t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t.m[r * 4 + c] = inv.m[c * 4 + r];
  return t;
}

}  // namespace

Rgb shade(const LightingModel& lm, const Material& m, const Rgb& diffuse, const Vec3& pos, Vec3 n) {
  const Vec3 toEye = lm.perspective ? normalize(lm.eye - pos) : -lm.viewDir;
  if (dot(n, toEye) < 0) n = -n;
  double r = m.emission.r + lm.ambient.r * diffuse.r;
  double g = m.emission.g + lm.ambient.g * diffuse.g;
  double b = m.emission.b + lm.ambient.b * diffuse.b;
  // A black highlight adds nothing: the readers of formats whose highlight is none by default give
  // most faces one, and the power is most of the cost of lighting a point.
  const bool highlight = m.gloss > 0 && (m.specular.r != 0 || m.specular.g != 0 || m.specular.b != 0);
  auto add = [&](const Vec3& L, const Rgb& lc, double k) {
    const double ndl = dot(n, L);
    if (ndl <= 0) return;
    r += lc.r * diffuse.r * ndl * k;
    g += lc.g * diffuse.g * ndl * k;
    b += lc.b * diffuse.b * ndl * k;
    if (!highlight) return;
    const Vec3 h = normalize(L + toEye);
    const double nh = dot(n, h);
    if (nh > 0) {
      const double sp = std::pow(nh, static_cast<double>(m.gloss)) * k;
      r += lc.r * m.specular.r * sp;
      g += lc.g * m.specular.g * sp;
      b += lc.b * m.specular.b * sp;
    }
  };
  if (lm.lights.empty()) {
    add(-lm.viewDir, Rgb{1, 1, 1}, 1);
  } else {
    for (const Light& l : lm.lights) {
      if (l.kind == Light::Kind::Distant) {
        add(l.toLight, l.color, 1);
        continue;
      }
      const Vec3 L = normalize(l.position - pos);
      double k = 1;
      if (l.kind == Light::Kind::Spot) {
        const double c = dot(-L, l.spotDir);
        if (c <= l.outerCos) continue;
        k = c >= l.innerCos ? 1 : (c - l.outerCos) / std::max(1e-6, static_cast<double>(l.innerCos - l.outerCos));
      }
      add(L, l.color, k);
    }
  }
  // Clamped here, before the colour is interpolated, textured or blended: a light past full turns
  // a surface white, not the pixels behind it.
  auto unit = [](double v) { return static_cast<float>(std::min(1.0, std::max(0.0, v))); };
  return {unit(r), unit(g), unit(b)};
}

int backFaceCull(const Matrix& objToRows) { return determinant(objToRows) > 0 ? 1 : -1; }

bool projectPoint(const Matrix& objToRows, const float* p, SVert& out) {
  double h[4];
  transform4(objToRows, p, h);
  if (!(h[3] > 1e-12) || !std::isfinite(h[0]) || !std::isfinite(h[1]) || !std::isfinite(h[2])) return false;
  ClipVert c{{h[0], h[1], h[2], h[3]}, out.r, out.g, out.b, out.a, out.u, out.v};
  out = project(c);
  return std::isfinite(out.x) && std::isfinite(out.y);
}

bool projectSegment(const Matrix& objToRows, const float* a, const float* b, SVert& pa, SVert& pb) {
  ClipVert ca{{0, 0, 0, 0}, pa.r, pa.g, pa.b, pa.a, pa.u, pa.v};
  ClipVert cb{{0, 0, 0, 0}, pb.r, pb.g, pb.b, pb.a, pb.u, pb.v};
  transform4(objToRows, a, ca.h);
  transform4(objToRows, b, cb.h);
  for (int k = 0; k < 2; ++k) {
    const double da = k == 0 ? ca.h[2] : ca.h[3] - 1e-12;
    const double db = k == 0 ? cb.h[2] : cb.h[3] - 1e-12;
    if (!std::isfinite(da) || !std::isfinite(db)) return false;
    if (da < 0 && db < 0) return false;
    if (da < 0) ca = mix(ca, cb, da / (da - db));
    else if (db < 0) cb = mix(ca, cb, da / (da - db));
  }
  pa = project(ca);
  pb = project(cb);
  return std::isfinite(pa.x) && std::isfinite(pa.y) && std::isfinite(pb.x) && std::isfinite(pb.y);
}

namespace {

// Lines a run of which a band passes over at once.
constexpr size_t kLineChunk = 64;

// Per run of kLineChunk lines (point pairs through idx, or pairs of v when idx is null): the lowest and
// highest row of their ends.
template <class V>
std::vector<int32_t> lineChunkRows(const V* v, const uint32_t* idx, size_t lines) {
  return chunkRows(v, idx, lines, 2, kLineChunk);
}

}  // namespace

bool MeshProjection::covers(const float* pts, size_t n, const Matrix& m) const {
  return places && codes && pts == points && n == count && std::equal(m.m, m.m + 16, objToRows.m);
}

void recordIndexedLines(DrawList& list, const float* points, size_t n, const int* pairs, size_t pairCount,
                        const Matrix& M, const Rgb& color, const LineState& ls, std::shared_ptr<const void> pairOwner,
                        const MeshProjection* shared) {
  if (!points || !pairs || n == 0 || pairCount == 0) return;
  // The mesh's points are those its projection kept (inside every clip plane); the others in front
  // of the eye are projected here, into a store of our own made only when there are any.
  const bool lend = shared && shared->covers(points, n, M);
  auto b = batchPool().take(false, lend ? 0 : n * sizeof(LinePoint));
  b->input = std::move(pairOwner);
  const uint32_t* inputPairs = b->input ? reinterpret_cast<const uint32_t*>(pairs) : nullptr;
  b->codes.resize(n);
  uint16_t* front = b->codes.data();
  auto projectFront = [&](size_t i, const double* h, LinePoint* to) {
    ClipVert c{{h[0], h[1], h[2], h[3]}, color.r, color.g, color.b, 1, 0, 0};
    const SVert v = project(c);
    to[i] = {v.x, v.y, v.z, v.q};
  };
  std::shared_ptr<const void> meshOwner;
  const float* meshPlaces = nullptr;
  size_t meshStride = 0;
  const uint16_t* meshCodes = nullptr;
  bool own = !lend;
  if (lend) {
    meshOwner = shared->owner;
    meshPlaces = shared->places;
    meshStride = shared->stride;
    meshCodes = shared->codes;
    // Points in front but outside the mesh's clip planes have no projection there.
    std::atomic<bool> missing{false};
    parallelFor(n, 2048, [&](size_t lo, size_t hi) {
      bool any = false;
      for (size_t i = lo; i < hi; ++i) {
        double h[4];
        transform4(M, &points[i * 3], h);
        front[i] = h[2] >= 0 && h[3] > 1e-12 && std::isfinite(h[0]) && std::isfinite(h[1]);
        any |= front[i] && meshCodes[i] != 0;
      }
      if (any) missing.store(true, std::memory_order_relaxed);
    });
    own = missing.load();
    if (!own && b->storeBytes) {
      // A batch kept from a frame that projected its own: its store would only hold memory.
      b->store.reset();
      b->storeBytes = 0;
    }
    if (own) {
      b->reserveStore(n * sizeof(LinePoint));
      LinePoint* verts = b->linePoints();
      parallelFor(n, 2048, [&](size_t lo, size_t hi) {
        for (size_t i = lo; i < hi; ++i) {
          if (!front[i] || meshCodes[i] == 0) continue;
          double h[4];
          transform4(M, &points[i * 3], h);
          projectFront(i, h, verts);
        }
      });
    }
  } else {
    b->reserveStore(n * sizeof(LinePoint));
    LinePoint* verts = b->linePoints();
    parallelFor(n, 2048, [&](size_t lo, size_t hi) {
      for (size_t i = lo; i < hi; ++i) {
        double h[4];
        transform4(M, &points[i * 3], h);
        front[i] = h[2] >= 0 && h[3] > 1e-12 && std::isfinite(h[0]) && std::isfinite(h[1]);
        if (front[i]) projectFront(i, h, verts);
      }
    });
  }
  const LinePoint* ownVerts = own ? b->linePoints() : nullptr;
  auto rowOf = [meshPlaces, meshStride, meshCodes, ownVerts](uint32_t i) {
    return meshCodes && meshCodes[i] == 0 ? meshPlaces[i * meshStride + 1] : ownVerts[i].y;
  };
  // Pairs in chunks on the worker threads, each chunk keeping its own lines; drawn in the input's
  // order, those with both ends in front first, then the clipped ones, as one list would be.
  constexpr size_t kChunk = 4096;
  const size_t chunks = (pairCount + kChunk - 1) / kChunk;
  b->parts.resize(chunks);
  parallelFor(chunks, 1, [&](size_t cb, size_t ce) {
    for (size_t c = cb; c < ce; ++c) {
      IndexedBatch::Part& part = b->parts[c];
      part.idx.clear();
      part.whole = nullptr;
      part.wholeCount = 0;
      part.rows.clear();
      part.faceRgb.clear();
      part.free.clear();
      part.freeRows.clear();
      const size_t begin = c * kChunk, end = std::min(pairCount, (c + 1) * kChunk);
      // Lines from `begin` up to `whole` are all the input's as they are: idx is filled only once one
      // is not.
      size_t whole = inputPairs ? begin : SIZE_MAX;
      auto spoil = [&] {
        if (whole == SIZE_MAX) return;
        part.idx.reserve((end - begin) * 2);
        part.idx.assign(inputPairs + begin * 2, inputPairs + whole * 2);
        whole = SIZE_MAX;
      };
      if (!inputPairs) part.idx.reserve((end - begin) * 2);
      for (size_t k = begin; k < end; ++k) {
        const int i0 = pairs[k * 2], i1 = pairs[k * 2 + 1];
        if (i0 < 0 || i1 < 0 || static_cast<size_t>(i0) >= n || static_cast<size_t>(i1) >= n) {
          spoil();
          continue;
        }
        if (front[i0] && front[i1]) {
          if (whole == k) {
            ++whole;
            continue;
          }
          part.idx.push_back(static_cast<uint32_t>(i0));
          part.idx.push_back(static_cast<uint32_t>(i1));
          continue;
        }
        spoil();
        SVert pa, pb;
        pa.r = pb.r = color.r, pa.g = pb.g = color.g, pa.b = pb.b = color.b;
        if (projectSegment(M, &points[i0 * 3], &points[i1 * 3], pa, pb)) {
          part.free.push_back(pa);
          part.free.push_back(pb);
        }
      }
      if (whole != SIZE_MAX && whole > begin) {
        part.whole = inputPairs + begin * 2;
        part.wholeCount = whole - begin;
      }
      part.rows = part.whole ? chunkRowsBy(rowOf, part.whole, part.wholeCount, 2, kLineChunk)
                             : chunkRowsBy(rowOf, part.idx.data(), part.idx.size() / 2, 2, kLineChunk);
      part.freeRows = lineChunkRows(part.free.data(), nullptr, part.free.size() / 2);
    }
  });
  list.add([b, ls, color, meshOwner, meshPlaces, meshStride, meshCodes, ownVerts](Target& t) {
    auto vert = [&](uint32_t i) {
      SVert s;
      if (meshCodes && meshCodes[i] == 0) {
        const float* m = meshPlaces + i * meshStride;
        s.x = m[0], s.y = m[1], s.z = m[2], s.q = m[3];
      } else {
        s.x = ownVerts[i].x, s.y = ownVerts[i].y, s.z = ownVerts[i].z, s.q = ownVerts[i].q;
      }
      s.r = color.r, s.g = color.g, s.b = color.b;
      return s;
    };
    // A band passes over runs of lines that lie wholly above or below it (a sink takes every line).
    const IRect ar = t.area();
    const float margin = ls.weight + 2;
    auto skip = [&](const std::vector<int32_t>& rows, size_t line) {
      const size_t c = line / kLineChunk;
      return !t.frame->sink && c * 2 + 1 < rows.size() &&
             (rows[c * 2 + 1] + margin < ar.y0 || rows[c * 2] - margin > ar.y1);
    };
    for (const IndexedBatch::Part& p : b->parts) {
      const uint32_t* idx = p.whole ? p.whole : p.idx.data();
      const size_t size = p.whole ? p.wholeCount * 2 : p.idx.size();
      for (size_t k = 0; k + 1 < size; k += 2) {
        if (k / 2 % kLineChunk == 0 && skip(p.rows, k / 2)) {
          k += (kLineChunk - 1) * 2;
          continue;
        }
        drawLine(t, vert(idx[k]), vert(idx[k + 1]), ls);
      }
    }
    for (const IndexedBatch::Part& p : b->parts)
      for (size_t k = 0; k + 1 < p.free.size(); k += 2) {
        if (k / 2 % kLineChunk == 0 && skip(p.freeRows, k / 2)) {
          k += (kLineChunk - 1) * 2;
          continue;
        }
        drawLine(t, p.free[k], p.free[k + 1], ls);
      }
  }, b->bytes());
}

namespace {

// Large arrays of plain values (held-back triangles' records, their sort keys) are kept when their
// frame is done, a few at most, and the next frame's take them: many transparent faces then refill
// arrays rather than fault in fresh pages each frame.
class SpareArrays {
 public:
  // At least `bytes`, maximally aligned: the smallest kept one that holds them, else a fresh one.
  void* take(size_t bytes, size_t& capacity) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto best = kept_.end();
      for (auto it = kept_.begin(); it != kept_.end(); ++it)
        if (it->second >= bytes && (best == kept_.end() || it->second < best->second)) best = it;
      if (best != kept_.end()) {
        void* p = best->first;
        capacity = best->second;
        bytes_ -= capacity;
        kept_.erase(best);
        return p;
      }
    }
    capacity = bytes;
    return ::operator new(bytes);
  }
  void give(void* p, size_t capacity) {
    if (!p) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (capacity >= kMinBytes && kept_.size() < kMaxKept && bytes_ + capacity <= kMaxBytes) {
        kept_.emplace_back(p, capacity);
        bytes_ += capacity;
        return;
      }
    }
    ::operator delete(p);
  }

 private:
  static constexpr size_t kMinBytes = size_t(1) << 20;
  static constexpr size_t kMaxKept = 6;
  static constexpr size_t kMaxBytes = size_t(128) << 20;
  std::mutex mutex_;
  std::vector<std::pair<void*, size_t>> kept_;
  size_t bytes_ = 0;
};

SpareArrays& spareArrays() {
  static SpareArrays* spares = new SpareArrays;  // never freed: draw lists may outlive static destruction
  return *spares;
}

// An array of n plain values from the spares, given back when it goes.
template <class T>
class SpareArray {
 public:
  explicit SpareArray(size_t n) : data_(static_cast<T*>(spareArrays().take(n * sizeof(T), bytes_))) {}
  SpareArray(const SpareArray&) = delete;
  SpareArray& operator=(const SpareArray&) = delete;
  ~SpareArray() { spareArrays().give(data_, bytes_); }
  T* get() const { return data_; }
  T& operator[](size_t i) const { return data_[i]; }

 private:
  size_t bytes_ = 0;
  T* data_;
};

}  // namespace

TransparentSink::Records::~Records() { spareArrays().give(data, capacity * sizeof(Tri)); }

TransparentSink::Tri* TransparentSink::Records::extend(size_t n) {
  if (size + n > capacity) {
    size_t bytes = 0;
    Tri* fresh = static_cast<Tri*>(spareArrays().take(std::max(size + n, 2 * capacity) * sizeof(Tri), bytes));
    if (size) std::memcpy(fresh, data, size * sizeof(Tri));
    spareArrays().give(data, capacity * sizeof(Tri));
    data = fresh;
    capacity = bytes / sizeof(Tri);
  }
  size += n;
  return data + size - n;
}

namespace {

// Far first as a rising unsigned key: the float's bits turned to sort as unsigned, then reversed.
// Both zeros are one depth, as the comparison that defines the order has them.
uint32_t farFirst(float depth) {
  if (depth == 0) depth = 0;
  uint32_t bits;
  std::memcpy(&bits, &depth, sizeof bits);
  bits = bits & 0x80000000u ? ~bits : bits | 0x80000000u;
  return ~bits;
}

// Sorts keys (a 32-bit key above the record's arrival) by the key, stably: a byte a pass, a pass
// skipped where every key has the same byte. The keys are split into a fixed number of blocks, each
// counted and moved on its own thread, so the order does not depend on the threads.
void radixSortHigh(uint64_t* keys, size_t n) {
  constexpr size_t kBlocks = 64;
  const size_t block = (n + kBlocks - 1) / kBlocks;
  SpareArray<uint64_t> other(n);
  std::vector<size_t> start(kBlocks * 256);
  uint64_t* from = keys;
  uint64_t* to = other.get();
  for (int shift = 32; shift < 64; shift += 8) {
    parallelFor(kBlocks, 1, [&](size_t bb, size_t be) {
      for (size_t b = bb; b < be; ++b) {
        size_t* count = &start[b * 256];
        std::fill_n(count, 256, 0);
        for (size_t i = b * block, e = std::min(n, i + block); i < e; ++i) ++count[from[i] >> shift & 0xff];
      }
    });
    // Where each block's keys of each byte go: by byte, then by block.
    size_t at = 0;
    bool moves = true;
    for (size_t digit = 0; digit < 256; ++digit) {
      size_t total = 0;
      for (size_t b = 0; b < kBlocks; ++b) {
        const size_t c = start[b * 256 + digit];
        start[b * 256 + digit] = at + total;
        total += c;
      }
      if (total == n) moves = false;
      at += total;
    }
    if (!moves) continue;
    parallelFor(kBlocks, 1, [&](size_t bb, size_t be) {
      for (size_t b = bb; b < be; ++b) {
        size_t* next = &start[b * 256];
        for (size_t i = b * block, e = std::min(n, i + block); i < e; ++i)
          to[next[from[i] >> shift & 0xff]++] = from[i];
      }
    });
    std::swap(from, to);
  }
  if (from != keys) std::memcpy(keys, from, n * sizeof(uint64_t));
}

// Records a band passes over at once when it lies outside their rows.
constexpr size_t kSortedChunk = 64;
// Marks an entry of a held-back chunk's idx as the start of clipped corners in its free list.
constexpr uint32_t kClippedCorners = 0x80000000u;

}  // namespace

namespace {

// The records' keys in drawing order: each a key above the record's arrival, so that a sort by the
// key alone keeps arrival among equals.
void drawingOrder(const TransparentSink& sink, uint64_t* keys) {
  const size_t n = sink.tris.size;
  const TransparentSink::Tri* in = sink.tris.data;
  const std::vector<uint64_t>& priorities = sink.priorities;
  parallelFor(n, size_t(1) << 16, [&](size_t b, size_t e) {
    for (size_t i = b; i < e; ++i) keys[i] = uint64_t(farFirst(in[i].key)) << 32 | i;
  });
  if (std::all_of(priorities.begin(), priorities.end(), [&](uint64_t p) { return p == priorities[0]; })) {
    radixSortHigh(keys, n);
  } else {
    std::sort(keys, keys + n, [&](uint64_t a, uint64_t b) {
      const uint64_t pa = priorities[in[uint32_t(a)].state], pb = priorities[in[uint32_t(b)].state];
      return pa != pb ? pa < pb : a < b;
    });
  }
}

// Records in drawing order, with the rows of each run of them.
struct Drawn {
  explicit Drawn(size_t n) : tris(n), count(n), rows((n + kSortedChunk - 1) / kSortedChunk * 2) {}
  SpareArray<TransparentSink::Tri> tris;
  size_t count;
  std::vector<float> rows;  // per chunk of kSortedChunk: its records' least top and greatest bottom
  std::shared_ptr<const std::vector<TriState>> states;
  std::vector<std::shared_ptr<const void>> owners;
};

// Records one command drawing the records, once their rows are known.
void recordDrawn(DrawList& list, const std::shared_ptr<Drawn>& drawn, size_t bytes) {
  const TransparentSink::Tri* tris = drawn->tris.get();
  float* rows = drawn->rows.data();
  parallelFor(drawn->rows.size() / 2, 256, [&](size_t cb, size_t ce) {
    for (size_t c = cb; c < ce; ++c) {
      float top = 3e38f, bottom = -3e38f;
      for (size_t i = c * kSortedChunk, e = std::min(drawn->count, i + kSortedChunk); i < e; ++i) {
        top = std::min(top, tris[i].top);
        bottom = std::max(bottom, tris[i].bottom);
      }
      rows[c * 2] = top;
      rows[c * 2 + 1] = bottom;
    }
  });
  list.add([drawn](Target& t) {
    // The band that hands primitives to the frame's sink sees every triangle; the others pass over
    // those wholly above or below them, as drawTriangle would.
    const bool every = t.frame->sink && t.records;
    const IRect ar = t.area();
    auto outside = [&](float top, float bottom) { return !every && (bottom < ar.y0 - 1 || top > ar.y1); };
    const TransparentSink::Tri* tris = drawn->tris.get();
    const std::vector<TriState>& states = *drawn->states;
    for (size_t c = 0, chunks = drawn->rows.size() / 2; c < chunks; ++c) {
      if (outside(drawn->rows[c * 2], drawn->rows[c * 2 + 1])) continue;
      for (size_t i = c * kSortedChunk, e = std::min(drawn->count, i + kSortedChunk); i < e; ++i) {
        const TransparentSink::Tri& tr = tris[i];
        if (outside(tr.top, tr.bottom)) continue;
        drawTriangle(t, tr.corners[tr.at[0]], tr.corners[tr.at[1]], tr.corners[tr.at[2]], states[tr.state]);
      }
    }
  }, bytes);
}

// The held records in the order of `keys`, their corners copied out, as a run to merge or write.
SpilledSource heldSource(const TransparentSink& sink, const uint64_t* keys, uint64_t arrivedBefore) {
  size_t next = 0;
  return [&sink, keys, arrivedBefore, next](SpilledTri* out, size_t max) mutable {
    const size_t count = std::min(max, sink.tris.size - next);
    const uint64_t* from = keys + next;
    parallelFor(count, size_t(1) << 12, [&](size_t b, size_t e) {
      for (size_t k = b; k < e; ++k) {
        const TransparentSink::Tri& tr = sink.tris.data[uint32_t(from[k])];
        SpilledTri& o = out[k];
        for (int c = 0; c < 3; ++c) o.corner[c] = tr.corners[tr.at[c]];
        o.priority = sink.priorities[tr.state];
        o.arrival = arrivedBefore + uint32_t(from[k]);
        o.key = uint32_t(from[k] >> 32);
        o.state = tr.state;
      }
    });
    next += count;
    return count;
  };
}

}  // namespace

TransparentSink::TransparentSink() = default;
TransparentSink::~TransparentSink() = default;

bool TransparentSink::spill() {
  const size_t n = tris.size;
  if (n == 0) return true;
  if (!runs_) runs_ = std::make_unique<TransparentRuns>();
  SpareArray<uint64_t> keys(n);
  drawingOrder(*this, keys.get());
  if (!runs_->add(heldSource(*this, keys.get(), spilled_), n)) return false;
  spilled_ += n;
  tris.size = 0;
  owners.clear();
  heldBytes = 0;
  return true;
}

bool TransparentSink::spillFull() const { return runs_ && runs_->full(); }

void TransparentSink::flush(DrawList& list) {
  const size_t n = tris.size;
  if (n == 0 && (!runs_ || runs_->empty())) return;
  SpareArray<uint64_t> keys(n);
  drawingOrder(*this, keys.get());
  const Tri* in = tris.data;
  auto shared = std::make_shared<const std::vector<TriState>>(std::move(states));
  if (!runs_ || runs_->empty()) {
    auto drawn = std::make_shared<Drawn>(n);
    Tri* out = drawn->tris.get();
    parallelFor(n, size_t(1) << 16, [&](size_t b, size_t e) {
      for (size_t i = b; i < e; ++i) out[i] = in[uint32_t(keys[i])];
    });
    drawn->states = shared;
    drawn->owners = std::move(owners);
    recordDrawn(list, drawn, heldBytes);
  } else {
    // What is held joins the runs as one more, its corners read where they lie.
    const auto draw = [&](const std::shared_ptr<const SpilledTri>& corners, size_t count) {
      auto drawn = std::make_shared<Drawn>(count);
      parallelFor(count, size_t(1) << 12, [&](size_t b, size_t e) {
        for (size_t i = b; i < e; ++i) {
          const SpilledTri& s = corners.get()[i];
          const float top = std::min(s.corner[0].y, std::min(s.corner[1].y, s.corner[2].y));
          const float bottom = std::max(s.corner[0].y, std::max(s.corner[1].y, s.corner[2].y));
          drawn->tris[i] = {s.corner, {0, 1, 2}, s.state, 0, top, bottom};
        }
      });
      drawn->states = shared;
      drawn->owners.push_back(corners);
      recordDrawn(list, drawn, count * (sizeof(SpilledTri) + sizeof(Tri)));
      if (drawNow) drawNow();
    };
    runs_->merge(heldSource(*this, keys.get(), spilled_), n, draw);
    spilled_ = 0;
  }
  tris.size = 0;
  states.clear();
  priorities.clear();
  owners.clear();
  heldBytes = 0;
}

float triangleCover(const float* a, const float* b, const float* c, float fw, float fh, int cull) {
  const float w = std::min(fw, std::max(a[0], std::max(b[0], c[0]))) - std::max(0.0f, std::min(a[0], std::min(b[0], c[0])));
  const float h = std::min(fh, std::max(a[1], std::max(b[1], c[1]))) - std::max(0.0f, std::min(a[1], std::min(b[1], c[1])));
  if (!(w > 0 && h > 0)) return 0;
  const float area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
  if ((cull > 0 && area > 0) || (cull < 0 && area < 0)) return 0;
  return std::min(w * h, std::abs(area) * 0.5f);  // the box where the area is not a number
}

void recordMesh(DrawList& list, const MeshInput& in, const MeshState& st, const LightingModel& lm,
                TransparentSink* transparent, MeshProjection* projection) {
  if (projection) *projection = MeshProjection();
  const size_t n = in.pointCount, m = in.triangleCount;
  if (!in.points || !in.triangles || n == 0 || m == 0) return;
  if (st.fill && st.fill->spent) return;
  const ClipSpace cs{static_cast<double>(st.frameWidth), static_cast<double>(st.frameHeight), &st.clipPlanes};

  // Averaged normals when none are given, weighted by triangle area.
  std::vector<float> ownNormals;
  const float* normals = in.normals;
  if (!normals && st.lighting && !st.flat) {
    ownNormals.assign(n * 3, 0.0f);
    for (size_t t = 0; t < m; ++t) {
      const int* ix = &in.triangles[t * 3];
      if (ix[0] < 0 || ix[1] < 0 || ix[2] < 0 || static_cast<size_t>(ix[0]) >= n ||
          static_cast<size_t>(ix[1]) >= n || static_cast<size_t>(ix[2]) >= n)
        continue;
      const float* a = &in.points[ix[0] * 3];
      const float* b = &in.points[ix[1] * 3];
      const float* c = &in.points[ix[2] * 3];
      const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
      const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
      const float cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
      for (int k = 0; k < 3; ++k) {
        float* o = &ownNormals[ix[k] * 3];
        o[0] += cx;
        o[1] += cy;
        o[2] += cz;
      }
    }
    normals = ownNormals.data();
  }

  const Matrix nm = normalMatrix(st.objToWorld);
  const float alpha = st.material.alpha;
  const bool lit = st.lighting && st.tri.writeColor;  // faces that write only depth show no colour
  // A texture with texels of alpha below 1 blends as a transparent material does.
  const bool blends = alpha < 1 || (st.tri.writeColor && st.tri.texture && st.tri.texture->seeThrough);
  const bool toSink = (blends || st.painter) && transparent;

  // One point's clip coordinates and colour (lit per point for Gouraud).
  // `shaded` false: the caller lights the corner itself.
  auto clipVert = [&](size_t i, ClipVert& c, bool shaded = true) {
    transform4(st.objToRows, &in.points[i * 3], c.h);
    Rgb d = in.pointColors ? Rgb{in.pointColors[i * 3], in.pointColors[i * 3 + 1], in.pointColors[i * 3 + 2]}
                           : st.material.diffuse;
    if (lit && !st.flat && shaded) {
      const Vec3 p = transformPoint(st.objToWorld, Vec3::from(&in.points[i * 3]));
      const Vec3 nw = normalize(transformVector(nm, Vec3::from(&normals[i * 3])));
      d = shade(lm, st.material, d, p, nw);
    }
    c.r = d.r, c.g = d.g, c.b = d.b, c.a = alpha;
    c.u = in.params ? in.params[i * 2] : 0.0f;
    c.v = in.params ? in.params[i * 2 + 1] : 0.0f;
  };

  // A triangle coloured by its face alone (flat shading, or its own colour unlit) shares its projected
  // points with the others and keeps one colour; the rasterizer gets the same vertices either way.
  const bool perFace = !toSink && (st.flat || (in.triangleColors && !st.lighting));
  const bool indexed = (!st.flat && !in.triangleColors && !toSink) || perFace;
  // Held-back triangles lit per point take their corners from the points, each lit once.
  const bool sharedCorners = toSink && !st.flat && !in.triangleColors && n < kClippedCorners;
  const bool projected = indexed || sharedCorners;
  // The normal a triangle has of its own (object space, unit), if any.
  auto ownNormal = [&](size_t t, Vec3& out) {
    if (!in.triangleNormals) return false;
    out = normalize(Vec3::from(&in.triangleNormals[t * 3]));
    return out.x != 0 || out.y != 0 || out.z != 0;
  };
  auto faceColor = [&](size_t t, const int* ix) {
    Rgb d = in.triangleColors ? Rgb{in.triangleColors[t * 3], in.triangleColors[t * 3 + 1], in.triangleColors[t * 3 + 2]}
                              : st.material.diffuse;
    if (lit && st.flat) {
      const Vec3 a = transformPoint(st.objToWorld, Vec3::from(&in.points[ix[0] * 3]));
      const Vec3 b = transformPoint(st.objToWorld, Vec3::from(&in.points[ix[1] * 3]));
      const Vec3 cc = transformPoint(st.objToWorld, Vec3::from(&in.points[ix[2] * 3]));
      Vec3 own;
      const Vec3 n = ownNormal(t, own) ? normalize(transformVector(nm, own)) : normalize(cross(b - a, cc - a));
      d = shade(lm, st.material, d, (a + b + cc) / 3.0, n);
    }
    return d;
  };
  // Per point: the outcode, and for the indexed path the projected vertex. Points outside a plane are
  // worked out again, with their clipping, by the triangles that use them.
  // The indexed points keep only what the draw reads from them: no texture parameters without
  // parameters, no colour where the face gives it (the alpha is the material's throughout).
  enum class Format { Whole, Place, PlaceColor };
  const Format format = in.params || sharedCorners ? Format::Whole : perFace ? Format::Place : Format::PlaceColor;
  const size_t vertexBytes =
      format == Format::Whole ? sizeof(SVert) : format == Format::Place ? sizeof(PlaceVert) : sizeof(PlaceColorVert);
  auto batch = batchPool().take(true, n * vertexBytes);
  if (projected) batch->reserveStore(n * vertexBytes);
  // Each point as drawn, but for its place (and colour, per format).
  SVert base;
  base.a = alpha;
  batch->input = in.triangleOwner;
  // Chunks kept whole read the input's triangles when it is kept alive for the draw.
  const uint32_t* inputTriangles = in.triangleOwner ? reinterpret_cast<const uint32_t*>(in.triangles) : nullptr;
  batch->codes.resize(n);
  uint16_t* codes = batch->codes.data();
  parallelFor(n, 2048, [&](size_t b, size_t e) {
    ClipVert c{};
    for (size_t i = b; i < e; ++i) {
      if (projected) {
        clipVert(i, c);
      } else {
        transform4(st.objToRows, &in.points[i * 3], c.h);
      }
      codes[i] = static_cast<uint16_t>(outcode(c.h, cs));
      if (projected && codes[i] == 0) {
        const SVert v = project(c);
        if (format == Format::Whole) batch->verts()[i] = v;
        else if (format == Format::Place) batch->as<PlaceVert>()[i] = {v.x, v.y, v.z, v.q};
        else batch->as<PlaceColorVert>()[i] = {v.x, v.y, v.z, v.q, v.r, v.g, v.b};
      }
    }
  });

  auto indexedRows = [&](const uint32_t* idx, size_t count) {
    if (format == Format::Whole) return triangleChunkRows(batch->verts(), idx, count);
    if (format == Format::Place) return triangleChunkRows(batch->as<PlaceVert>(), idx, count);
    return triangleChunkRows(batch->as<PlaceColorVert>(), idx, count);
  };

  // Triangles in chunks, each chunk collecting its own output; the chunks are kept as they are, in
  // order, so nothing is copied after. A chunk stops before the triangle that would take its cover
  // past `most` pixels.
  constexpr size_t kChunk = 4096;
  size_t chunks = (m + kChunk - 1) / kChunk;
  batch->parts.resize(chunks);
  const size_t stride = vertexBytes / sizeof(float);
  const float* places = reinterpret_cast<const float*>(batch->store.get());
  const float fw = float(st.frameWidth), fh = float(st.frameHeight);
  const bool counted = st.fill != nullptr;
  auto buildChunks = [&](size_t cb, size_t ce, double most) {
    for (size_t c = cb; c < ce; ++c) {
      IndexedBatch::Part& part = batch->parts[c];
      double fill = 0;
      auto fits = [&](double cover) {
        if (fill + cover > most) return false;
        fill += cover;
        return true;
      };
      auto pointCover = [&](const int* ix) {
        return counted ? triangleCover(places + size_t(ix[0]) * stride, places + size_t(ix[1]) * stride,
                                       places + size_t(ix[2]) * stride, fw, fh, st.cull)
                       : 0.0f;
      };
      std::vector<uint32_t>& idx = part.idx;
      std::vector<SVert>& free = part.free;
      idx.clear();
      part.whole = nullptr;
      part.wholeCount = 0;
      part.rows.clear();
      part.faceRgb.clear();
      free.clear();
      part.freeRows.clear();
      const size_t begin = c * kChunk, end = std::min(m, (c + 1) * kChunk);
      // Triangles from `begin` up to `whole` all went through the projected points as they are: idx is
      // filled only once one does not.
      size_t whole = inputTriangles && indexed ? begin : SIZE_MAX;
      auto spoil = [&] {
        if (whole == SIZE_MAX) return;
        idx.reserve((end - begin) * 3);
        idx.assign(inputTriangles + begin * 3, inputTriangles + whole * 3);
        whole = SIZE_MAX;
      };
      // Held back, each triangle leaves its corners in idx in arrival order: three points, or where
      // its clipped corners start in free (marked).
      if ((indexed || toSink) && whole == SIZE_MAX) idx.reserve((end - c * kChunk) * 3);
      if (perFace) part.faceRgb.reserve((end - begin) * 3);
      for (size_t t = c * kChunk; t < end; ++t) {
        const int* ix = &in.triangles[t * 3];
        if (ix[0] < 0 || ix[1] < 0 || ix[2] < 0 || static_cast<size_t>(ix[0]) >= n ||
            static_cast<size_t>(ix[1]) >= n || static_cast<size_t>(ix[2]) >= n) {
          spoil();
          continue;
        }
        const unsigned c0 = codes[ix[0]], c1 = codes[ix[1]], c2 = codes[ix[2]];
        if (c0 & c1 & c2) {  // wholly outside one plane
          spoil();
          continue;
        }
        // A triangle across a crease is lit at its corners with its own normal; one with a normal of
        // its own wherever the point's is another.
        bool crease = false;
        Vec3 faceN;
        const bool own = st.lighting && !st.flat && normals && ownNormal(t, faceN);
        const float limit = own ? kSameNormalCos : st.creaseCos;
        auto takesFaceNormal = [&](int k) {
          if (in.givenNormals && in.givenNormals[ix[k]]) return false;
          return dot(normalize(Vec3::from(&normals[ix[k] * 3])), faceN) < limit;
        };
        if (limit > -1 && st.lighting && !st.flat && normals) {
          if (!own) {
            const float* p0 = &in.points[ix[0] * 3];
            const float* p1 = &in.points[ix[1] * 3];
            const float* p2 = &in.points[ix[2] * 3];
            faceN = normalize(cross(Vec3::from(p1) - Vec3::from(p0), Vec3::from(p2) - Vec3::from(p0)));
          }
          for (int k = 0; k < 3 && !crease; ++k) crease = takesFaceNormal(k);
        }
        if (indexed && !crease && (c0 | c1 | c2) == 0) {
          if (!fits(pointCover(ix))) break;
          if (whole == t) {
            ++whole;
          } else {
            idx.push_back(static_cast<uint32_t>(ix[0]));
            idx.push_back(static_cast<uint32_t>(ix[1]));
            idx.push_back(static_cast<uint32_t>(ix[2]));
          }
          if (perFace) {
            const Rgb d = faceColor(t, ix);
            part.faceRgb.insert(part.faceRgb.end(), {d.r, d.g, d.b});
          }
          continue;
        }
        spoil();
        if (sharedCorners && !crease && (c0 | c1 | c2) == 0) {
          if (!fits(pointCover(ix))) break;
          idx.insert(idx.end(), {uint32_t(ix[0]), uint32_t(ix[1]), uint32_t(ix[2])});
          continue;
        }
        const size_t clippedFrom = free.size();
        ClipVert tri[3];
        // Corners lit again below, with the face's normal or colour, are not lit here first.
        const bool relit = lit && !st.flat && (crease || in.triangleColors);
        bool byFace[3] = {false, false, false};
        // Inside every plane, the corners are the points as they were projected and lit: only their
        // colour may change.
        const SVert* stored = sharedCorners && (c0 | c1 | c2) == 0 ? batch->verts() : nullptr;
        for (int k = 0; k < 3; ++k) {
          byFace[k] = relit && crease && takesFaceNormal(k);
          if (stored) {
            const SVert& v = stored[ix[k]];
            tri[k].r = v.r, tri[k].g = v.g, tri[k].b = v.b, tri[k].a = v.a, tri[k].u = v.u, tri[k].v = v.v;
          } else {
            clipVert(static_cast<size_t>(ix[k]), tri[k], !(relit && (byFace[k] || in.triangleColors)));
          }
        }
        if (st.flat || !lit) {
          if (st.flat || in.triangleColors) {
            const Rgb d = faceColor(t, ix);
            for (auto& v : tri) v.r = d.r, v.g = d.g, v.b = d.b;
          }
        } else if (crease || in.triangleColors) {
          // Lit again per corner: with the face's normal where the corner takes it, and with the face's
          // colour where it has one.
          const Vec3 faceW = normalize(transformVector(nm, faceN));
          for (int k = 0; k < 3; ++k) {
            if (!byFace[k] && !in.triangleColors) continue;
            const float* c = in.triangleColors ? &in.triangleColors[t * 3]
                             : in.pointColors  ? &in.pointColors[ix[k] * 3]
                                               : nullptr;
            const Rgb d = c ? Rgb{c[0], c[1], c[2]} : st.material.diffuse;
            const Vec3 p = transformPoint(st.objToWorld, Vec3::from(&in.points[ix[k] * 3]));
            const Vec3 nw =
                byFace[k] ? faceW : normalize(transformVector(nm, Vec3::from(&normals[ix[k] * 3])));
            const Rgb lit = shade(lm, st.material, d, p, nw);
            tri[k].r = lit.r, tri[k].g = lit.g, tri[k].b = lit.b;
          }
        }
        if (stored) {
          for (int k = 0; k < 3; ++k) {
            SVert v = stored[ix[k]];
            v.r = tri[k].r, v.g = tri[k].g, v.b = tri[k].b;
            free.push_back(v);
          }
        } else if ((c0 | c1 | c2) == 0) {
          free.push_back(project(tri[0]));
          free.push_back(project(tri[1]));
          free.push_back(project(tri[2]));
        } else {
          clipTriangle(tri, c0 | c1 | c2, cs, free);
        }
        if (counted) {
          double cover = 0;
          for (size_t k = clippedFrom; k + 2 < free.size(); k += 3)
            cover += triangleCover(&free[k].x, &free[k + 1].x, &free[k + 2].x, fw, fh, st.cull);
          if (!fits(cover)) {
            free.resize(clippedFrom);
            break;
          }
        }
        if (toSink)
          for (size_t k = clippedFrom; k + 2 < free.size(); k += 3)
            idx.insert(idx.end(), {kClippedCorners | uint32_t(k), 0, 0});
      }
      if (whole != SIZE_MAX && whole > begin) {
        part.whole = inputTriangles + begin * 3;
        part.wholeCount = whole - begin;
        part.rows = indexedRows(part.whole, part.wholeCount);
      }
      if (!idx.empty() && !toSink) part.rows = indexedRows(idx.data(), idx.size() / 3);
      if (!free.empty() && !toSink) part.freeRows = triangleChunkRows(free.data(), nullptr, free.size() / 3);
      part.fill = fill;
    }
  };
  const double unbounded = std::numeric_limits<double>::infinity();
  parallelFor(chunks, 1, [&](size_t cb, size_t ce) { buildChunks(cb, ce, unbounded); });
  if (st.fill) {
    // The chunks' covers in order: the chunk that does not fit is made again up to the triangle that
    // does not, and those after it are dropped.
    for (size_t c = 0; c < chunks; ++c) {
      const IndexedBatch::Part& part = batch->parts[c];
      if (part.fill <= st.fill->left) {
        st.fill->left -= part.fill;
        continue;
      }
      buildChunks(c, c + 1, st.fill->left);
      st.fill->left -= batch->parts[c].fill;
      st.fill->spent = true;
      chunks = c + 1;
      batch->parts.resize(chunks);
      break;
    }
  }

  TriState ts = st.tri;
  ts.cull = st.cull;
  if (toSink) {
    ts.blend = blends;
    if (st.painter) ts.depth = blends ? DepthMode::None : DepthMode::Write;
    else if (ts.depth == DepthMode::TestWrite) ts.depth = DepthMode::Test;
    const auto si = static_cast<uint32_t>(transparent->states.size());
    transparent->states.push_back(ts);
    transparent->priorities.push_back(st.priority);
    // Each chunk's records go to their places in arrival order, made on the chunk's thread.
    std::vector<size_t> first(chunks + 1, 0);
    for (size_t c = 0; c < chunks; ++c) first[c + 1] = first[c] + batch->parts[c].idx.size() / 3;
    TransparentSink::Tri* records = transparent->tris.extend(first[chunks]);
    const SVert* points = sharedCorners ? batch->verts() : nullptr;
    parallelFor(chunks, 1, [&](size_t cb, size_t ce) {
      for (size_t c = cb; c < ce; ++c) {
        const IndexedBatch::Part& p = batch->parts[c];
        TransparentSink::Tri* tr = records + first[c];
        for (size_t k = 0; k + 2 < p.idx.size(); k += 3, ++tr) {
          const uint32_t* e = &p.idx[k];
          if (e[0] & kClippedCorners) *tr = {&p.free[e[0] & ~kClippedCorners], {0, 1, 2}, si, 0, 0, 0};
          else *tr = {points, {e[0], e[1], e[2]}, si, 0, 0, 0};
          const SVert& a = tr->corners[tr->at[0]];
          const SVert& b = tr->corners[tr->at[1]];
          const SVert& d = tr->corners[tr->at[2]];
          tr->key = (a.z + b.z + d.z) / 3.0f;
          tr->top = std::min(a.y, std::min(b.y, d.y));
          tr->bottom = std::max(a.y, std::max(b.y, d.y));
        }
      }
    });
    transparent->owners.push_back(batch);
    transparent->heldBytes += batch->bytes() + first[chunks] * sizeof(TransparentSink::Tri);
    return;
  }
  if (blends) ts.blend = true;
  if (projection && indexed) {
    projection->owner = batch;
    projection->points = in.points;
    projection->count = n;
    projection->objToRows = st.objToRows;
    projection->places = reinterpret_cast<const float*>(batch->store.get());
    projection->stride = vertexBytes / sizeof(float);
    projection->codes = batch->codes.data();
  }

  // Triangles sharing points first, then those projected alone, each in the order of the input; the
  // chunks are drawn where they were made, with nothing copied after.
  const size_t held = batch->bytes();
  list.add([batch, ts, format, base](Target& t) {
    for (const IndexedBatch::Part& p : batch->parts) {
      const uint32_t* idx = p.whole ? p.whole : p.idx.data();
      const size_t count = p.whole ? p.wholeCount : p.idx.size() / 3;
      if (!count) continue;
      const float* faceRgb = p.faceRgb.empty() ? nullptr : p.faceRgb.data();
      if (format == Format::Whole) drawTriangles(t, batch->verts(), idx, count, ts, p.rows.data(), faceRgb);
      else if (format == Format::Place) drawTriangles(t, batch->as<PlaceVert>(), idx, count, ts, base, p.rows.data(), faceRgb);
      else drawTriangles(t, batch->as<PlaceColorVert>(), idx, count, ts, base, p.rows.data(), faceRgb);
    }
    for (const IndexedBatch::Part& p : batch->parts)
      if (!p.free.empty()) drawTriangles(t, p.free.data(), nullptr, p.free.size() / 3, ts, p.freeRows.data());
  }, held);
}

}  // namespace render
}  // namespace zelvar
