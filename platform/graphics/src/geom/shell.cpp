/*
 * Stores a shell's points and face list and keeps the optional per-point and per-face data in step
 * with them through edits. The two arrays borrow from one reference-counted block, share that
 * block with an equal shell, or borrow from vectors handed over. Edits that renumber build a map
 * from old to new indices, with -1 for what is gone, run the list and the extra data through it,
 * then call `dropStorage`. Face counts and offsets come from a cached index made on demand, and
 * normals are computed when asked for unless one was set.
 */
#include "geom/shell.h"

#include "geom/face_list.h"
#include "math/vec.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

namespace zelvar {

bool ColorArray::any() const {
  return std::any_of(kind.begin(), kind.end(), [](uint8_t k) { return k != kNone; });
}

// The three arrays stay in step: one kind, three rgb floats and one index per element. New
// elements start as `kNone`.
void ColorArray::resize(size_t n) {
  kind.resize(n, kNone);
  rgb.resize(3 * n, 0.f);
  index.resize(n, 0.f);
}

// Rebuilds the colours through an old-to-new map: with {0, -1, 1} and a count of 2, element 1 is
// dropped and element 2 becomes 1. New indices must lie below `newCount`; those that nothing maps
// to stay unset.
void ColorArray::erase(const std::vector<int>& newIndex, size_t newCount) {
  // Empty arrays mean that no colour was ever stored, and they stay empty rather than grow to a
  // full set of unset entries.
  if (kind.empty()) return;
  ColorArray out;
  out.resize(newCount);
  for (size_t i = 0; i < newIndex.size() && i < kind.size(); ++i) {
    int j = newIndex[i];
    if (j < 0) continue;
    out.kind[j] = kind[i];
    std::copy_n(&rgb[3 * i], 3, &out.rgb[3 * j]);
    out.index[j] = index[i];
  }
  *this = std::move(out);
}

void ColorArray::insert(size_t at, size_t n) {
  if (kind.empty()) return;
  kind.insert(kind.begin() + at, n, kNone);
  rgb.insert(rgb.begin() + 3 * at, 3 * n, 0.f);
  index.insert(index.begin() + at, n, 0.f);
}

namespace {

// Moves per-element data of `width` values to their new indices (-1 drops), sized to `newCount`.
template <typename T>
void remapArray(std::vector<T>& v, int width, const std::vector<int>& newIndex, size_t newCount, T fill) {
  // An attribute that is not in use stays empty, whatever the new count.
  if (v.empty()) return;
  std::vector<T> out(newCount * width, fill);
  // Stops at the shorter of map and data, so data that covers fewer elements than the map is not
  // read past its end.
  for (size_t i = 0; i < newIndex.size() && (i + 1) * width <= v.size(); ++i) {
    int j = newIndex[i];
    if (j >= 0) std::copy_n(&v[i * width], width, &out[j * width]);
  }
  v.swap(out);
}

}  // namespace

ShellData::FaceIndex& ShellData::faceIndex() const {
  FaceIndex* x = faceIndex_.get();
  // The index is known to be current by the address and length of the list. A change of values in
  // place alters neither, so edits to the faces must reset the index themselves, as `dropStorage`
  // does.
  if (!x || x->list != faces.data() || x->length != faces.size()) {
    if (!x) faceIndex_ = std::make_unique<FaceIndex>();
    x = faceIndex_.get();
    *x = FaceIndex{faces.data(), faces.size(), countFaces(faceListLength(), faces.data()), false, {}};
  }
  return *x;
}

int ShellData::faceCount() const { return faceIndex().count; }

// Gives the offset of a face's count in the list, or -1 for a face that does not exist. The
// offsets are gathered on the first call, as the count alone is often enough: the list
// 3,0,1,2,4,0,2,3,4 gives 0 and 4.
int ShellData::faceStart(int face) const {
  FaceIndex& x = faceIndex();
  if (!x.started) {
    x.starts.reserve(size_t(x.count));
    for (FaceWalk w(faceListLength(), faces.data()); w.next();) x.starts.push_back(w.start);
    x.started = true;
  }
  return face >= 0 && size_t(face) < x.starts.size() ? x.starts[size_t(face)] : -1;
}

namespace {

// The block of the last checked shell, while it lives.
struct LastChecked {
  // Holds no reference of its own; `BlockRef::reset` clears it when the block's last reference
  // goes.
  ShellBlock* block = nullptr;
  // Both lengths are needed to find the values again: the list starts right after the point
  // floats.
  size_t pointFloats = 0, listLength = 0;
};
LastChecked gLastChecked;

}  // namespace

void ShellData::BlockRef::reset() noexcept {
  if (!block_) return;
  if (--block_->refs == 0) {
    // Must happen before the block is freed, or `shareLast` would compare against released memory.
    if (gLastChecked.block == block_) gLastChecked = LastChecked();
    smallDeallocate(block_, block_->bytes);
  }
  block_ = nullptr;
}

[[gnu::hot]] void ShellData::assign(const float* xyz, size_t pointFloats, const int* list, size_t listLength) {
  assignBlock(xyz, pointFloats, list, listLength, false);
}

// For values that have passed validation: the block is also remembered, so that `shareLast` can
// offer it to the next equal shell.
[[gnu::hot]] void ShellData::assignChecked(const float* xyz, size_t pointFloats, const int* list,
                                           size_t listLength) {
  assignBlock(xyz, pointFloats, list, listLength, true);
}

// Copies points and list into one new block and then switches the shell over to it. The copy is
// complete before the old arrays are released, so a failed allocation leaves the shell as it was.
[[gnu::hot]] void ShellData::assignBlock(const float* xyz, size_t pointFloats, const int* list,
                                         size_t listLength, bool checked) {
  ShellArray<float>::checkSize(pointFloats);
  ShellArray<int>::checkSize(listLength);
  BlockRef block;
  float* p = nullptr;
  int* f = nullptr;
  // With nothing to store no block is made, and both arrays become null with length zero.
  if (pointFloats + listLength > 0) {
    // Header, floats, then ints: a single triangle has 9 floats and a list of 4 ints, 52 bytes
    // after the header.
    const size_t bytes = sizeof(ShellBlock) + sizeof(float) * pointFloats + sizeof(int) * listLength;
    // The block is born with a count of one, which this `BlockRef` takes over.
    block = BlockRef(new (smallAllocate(bytes)) ShellBlock{1, bytes});
    p = block.get()->values();
    f = reinterpret_cast<int*>(p + pointFloats);
    std::copy_n(xyz, pointFloats, p);
    std::copy_n(list, listLength, f);
  }
  points.release();
  faces.release();
  // Values another shell may come to share are read-only from the start, for this shell as well.
  if (checked) {
    points.share(p, pointFloats);
    faces.share(f, listLength);
  } else {
    points.borrow(p, pointFloats);
    faces.borrow(f, listLength);
  }
  block_ = std::move(block);
  // Vectors taken earlier, extra data and the face index all describe the former geometry.
  taken_.reset();
  extras_.reset();
  faceIndex_.reset();
  if (checked && block_.get()) gLastChecked = {block_.get(), pointFloats, listLength};
}

// Lets a new shell use the last checked block when the input is the same, saving the copy. On
// false the shell is unchanged and the caller has to assign the values itself.
[[gnu::hot]] bool ShellData::shareLast(const float* xyz, size_t pointFloats, const int* list, size_t listLength) {
  // Asked of new shells only: with nothing held there is nothing to release on the way.
  assert(!block_.get() && !taken_ && !extras_ && !points.data_ && !faces.data_);
  const LastChecked& last = gLastChecked;
  // The lengths must agree before any value is read, since `pointFloats` also locates the list
  // inside the block.
  if (!last.block || last.pointFloats != pointFloats || last.listLength != listLength) return false;
  float* p = last.block->values();
  int* f = reinterpret_cast<int*>(p + pointFloats);
  // The comparison is by bytes, so 0 and -0 count as different; that costs a copy, never a wrong
  // match. Null pointers are accepted only for zero lengths.
  if (pointFloats && (!xyz || std::memcmp(p, xyz, sizeof(float) * pointFloats) != 0)) return false;
  if (listLength && (!list || std::memcmp(f, list, sizeof(int) * listLength) != 0)) return false;
  points.share(p, pointFloats);
  faces.share(f, listLength);
  block_.share(last.block);
  return true;
}

// Adopts the vectors without copying their values. They move into a heap object first, and the
// arrays then borrow from its buffers, so `taken_` has to live as long as either array borrows.
void ShellData::take(std::vector<float>&& xyz, std::vector<int>&& list) {
  ShellArray<float>::checkSize(xyz.size());
  ShellArray<int>::checkSize(list.size());
  auto taken = std::make_unique<Taken>(Taken{std::move(xyz), std::move(list)});
  points.release();
  faces.release();
  points.borrow(taken->points.data(), taken->points.size());
  faces.borrow(taken->faces.data(), taken->faces.size());
  taken_ = std::move(taken);
  block_.reset();
  extras_.reset();
  faceIndex_.reset();
}

// After an edit: the face index goes, and once both arrays moved to storage of their own, what they
// borrowed.
void ShellData::dropStorage() {
  faceIndex_.reset();
  // Both arrays borrow from the same storage, so it must stay while one still does: after
  // `deleteFaces` the points may still lie in the block.
  if (points.borrows() || faces.borrows()) return;
  block_.reset();
  taken_.reset();
}

const ShellExtras& ShellData::noExtras() {
  static const ShellExtras none;
  return none;
}

// Resizes just the attributes in use; added faces get the unset values: no colour, no normal,
// visibility -1, region 0.
void ShellData::resizeFaceData(int n) {
  if (!extras_) return;
  ShellExtras& x = *extras_;
  if (!x.faceColors.kind.empty()) x.faceColors.resize(n);
  if (!x.faceNormals.empty()) {
    x.faceNormals.resize(3 * n, 0.f);
    x.faceNormalSet.resize(n, 0);
  }
  if (!x.faceVisible.empty()) x.faceVisible.resize(n, -1);
  if (!x.faceRegion.empty()) x.faceRegion.resize(n, 0);
}

// Makes the arrays on first use, with all flags 0, so that every vertex still gets its computed
// normal until one is set.
void ShellData::ensureVertexNormals() {
  ShellExtras& x = editExtras();
  if (x.vertexNormals.empty()) {
    x.vertexNormals.assign(points.size(), 0.f);
    x.vertexNormalSet.assign(pointCount(), 0);
  }
}
void ShellData::ensureVertexVisibility() {
  ShellExtras& x = editExtras();
  if (x.vertexVisible.empty()) x.vertexVisible.assign(pointCount(), -1);
}
void ShellData::ensureFaceColors() {
  ShellExtras& x = editExtras();
  if (x.faceColors.kind.empty()) x.faceColors.resize(faceCount());
}
void ShellData::ensureFaceNormals() {
  ShellExtras& x = editExtras();
  if (x.faceNormals.empty()) {
    x.faceNormals.assign(3 * faceCount(), 0.f);
    x.faceNormalSet.assign(faceCount(), 0);
  }
}
void ShellData::ensureFaceVisibility() {
  ShellExtras& x = editExtras();
  if (x.faceVisible.empty()) x.faceVisible.assign(faceCount(), -1);
}
void ShellData::ensureFaceRegions() {
  ShellExtras& x = editExtras();
  if (x.faceRegion.empty()) x.faceRegion.assign(faceCount(), 0);
}

namespace {

// Rebuilds the face list through a point map (-1 = deleted point): a face whose outline loses a point
// goes with its holes; a hole that loses one goes alone. Fills the face map (old face → new or -1).
void remapFaces(ShellData& s, const std::vector<int>& pointMap, std::vector<int>& faceMap) {
  // The offsets refer to the old list, which is read until the new one replaces it at the end.
  // With point 1 of four deleted the map is {0, -1, 1, 2}: the face 3,0,2,3 becomes 3,0,1,2, and
  // the face 3,0,1,2 goes.
  std::vector<FaceLoops> faces = splitFaces(s.faceListLength(), s.faces.data());
  std::vector<int> out;
  out.reserve(s.faces.size());
  faceMap.assign(faces.size(), -1);
  int next = 0;
  auto loopAlive = [&](std::pair<int, int> loop) {
    for (int k = 0; k < loop.second; ++k)
      if (pointMap[s.faces[loop.first + k]] < 0) return false;
    return true;
  };
  for (const FaceLoops& f : faces) {
    if (!loopAlive(f.loops[0])) continue;
    faceMap[f.face] = next++;
    for (size_t l = 0; l < f.loops.size(); ++l) {
      if (l > 0 && !loopAlive(f.loops[l])) continue;
      int n = f.loops[l].second;
      // Holes get their negative count back, which ties them to the outline written just before.
      out.push_back(l == 0 ? n : -n);
      for (int k = 0; k < n; ++k) out.push_back(pointMap[s.faces[f.loops[l].first + k]]);
    }
  }
  s.faces = out;
}

void remapFaceData(ShellExtras& x, const std::vector<int>& faceMap) {
  // The new count is taken as the highest new index plus one. New faces after the last kept one
  // are therefore not covered, and `editFaces` adds them with `resizeFaceData`.
  int n = 0;
  for (int j : faceMap) n = std::max(n, j + 1);
  x.faceColors.erase(faceMap, n);
  remapArray<float>(x.faceNormals, 3, faceMap, n, 0.f);
  remapArray<uint8_t>(x.faceNormalSet, 1, faceMap, n, 0);
  remapArray<int8_t>(x.faceVisible, 1, faceMap, n, -1);
  remapArray<int>(x.faceRegion, 1, faceMap, n, 0);
}

void remapFaceData(ShellData& s, const std::vector<int>& faceMap) {
  // The test keeps a plain shell from gaining extras merely by being edited.
  if (s.hasExtras()) remapFaceData(s.editExtras(), faceMap);
}

void remapVertexData(ShellExtras& x, const std::vector<int>& pointMap, size_t newCount) {
  remapArray<float>(x.vertexNormals, 3, pointMap, newCount, 0.f);
  remapArray<uint8_t>(x.vertexNormalSet, 1, pointMap, newCount, 0);
  for (ColorArray& c : x.vertexColors) c.erase(pointMap, newCount);
  if (x.parameterWidth > 0) remapArray<float>(x.parameters, x.parameterWidth, pointMap, newCount, 0.f);
  remapArray<int8_t>(x.vertexVisible, 1, pointMap, newCount, -1);
  std::map<std::pair<int, int>, bool> edges;
  for (const auto& e : x.edgeVisible) {
    // An edge survives only if both its points do. Its key is stored with the smaller index first,
    // so it is ordered again after mapping.
    int a = pointMap[e.first.first], b = pointMap[e.first.second];
    if (a < 0 || b < 0) continue;
    edges[{std::min(a, b), std::max(a, b)}] = e.second;
  }
  x.edgeVisible.swap(edges);
}

// Applies a point map with `newCount` points to faces and per-vertex data; `newPoints` are the
// moved coordinates.
void applyPointMap(ShellData& s, const std::vector<int>& pointMap, std::vector<float> newPoints,
                   ShellData::EditMaps* maps) {
  size_t newCount = newPoints.size() / 3;
  std::vector<int> faceMap;
  // Faces come first, because the per-face data need the face map that this fills.
  remapFaces(s, pointMap, faceMap);
  if (maps) {
    maps->points = pointMap;
    maps->faces = faceMap;
  }
  if (s.hasExtras()) {
    remapFaceData(s.editExtras(), faceMap);
    remapVertexData(s.editExtras(), pointMap, newCount);
  }
  s.points = newPoints;
}

}  // namespace

// Replaces `del` points from `offset` on with `ins` new ones; the range must lie inside the shell.
// With 5 points, offset 1, del 2 and ins 1, the map is {0, -1, -1, 2, 3}: faces whose outline uses
// point 1 or 2 go, and the new point 1 belongs to no face yet.
void ShellData::editPoints(int offset, int del, int ins, const float* xyz, EditMaps* maps) {
  const int n = pointCount();
  if (del == ins) {
    // Same count: the points move, everything that refers to them stays.
    std::copy_n(xyz, 3 * ins, points.begin() + 3 * offset);
    // No index changed, so the face index stays valid and `maps` is left untouched.
    return;
  }
  const int newCount = n - del + ins;
  std::vector<int> map(n, -1);
  for (int i = 0; i < n; ++i) {
    if (i < offset) map[i] = i;
    else if (i >= offset + del) map[i] = i - del + ins;
  }
  std::vector<float> np(3 * static_cast<size_t>(newCount));
  std::copy_n(points.begin(), 3 * offset, np.begin());
  if (ins > 0) std::copy_n(xyz, 3 * ins, np.begin() + 3 * offset);
  std::copy(points.begin() + 3 * (offset + del), points.end(), np.begin() + 3 * (offset + ins));
  applyPointMap(*this, map, std::move(np), maps);
  dropStorage();
}

// `offset` and `del` count faces, while `insLength` counts list entries. An offset equal to the
// face count appends.
void ShellData::editFaces(int offset, int del, int insLength, const int* list, EditMaps* maps) {
  std::vector<FaceLoops> fl = splitFaces(faceListLength(), faces.data());
  const int oldFaces = static_cast<int>(fl.size());
  // A range ends where the next face's count stands, so the holes of the last deleted face go with
  // it.
  int begin = offset < oldFaces ? fl[offset].listOffset : faceListLength();
  int end = offset + del < oldFaces ? fl[offset + del].listOffset : faceListLength();
  if (del == 0) end = begin;
  int insFaces = countFaces(insLength, list);
  faces.erase(faces.begin() + begin, faces.begin() + end);
  faces.insert(faces.begin() + begin, list, list + insLength);
  // Per-face data: the deleted faces go, the new ones start unset.
  std::vector<int> map(oldFaces, -1);
  for (int f = 0; f < oldFaces; ++f) {
    if (f < offset) map[f] = f;
    else if (f >= offset + del) map[f] = f - del + insFaces;
  }
  remapFaceData(*this, map);
  // Covers new faces at the end: appending one face to two gives the map {0, 1}, which sizes the
  // data to 2, and this makes it 3.
  resizeFaceData(oldFaces - del + insFaces);
  dropStorage();
  if (maps) maps->faces = map;
}

// Builds a new shell from the chosen faces, in the order given, and leaves this one alone. Points
// are numbered by first use: a face on points 5, 2, 7 turns them into 0, 1, 2. Both maps are
// filled for the caller, with -1 for what was not taken.
ShellData ShellData::subset(const std::vector<int>& faceIndices, const std::vector<int>& lonePoints,
                            std::vector<int>& pointMap, std::vector<int>& faceMap) const {
  std::vector<FaceLoops> fl = splitFaces(faceListLength(), faces.data());
  const int n = pointCount();
  pointMap.assign(n, -1);
  faceMap.assign(fl.size(), -1);
  ShellData out;
  int nextPoint = 0, nextFace = 0;
  auto use = [&](int p) {
    if (pointMap[p] < 0) {
      pointMap[p] = nextPoint++;
      out.points.insert(out.points.end(), points.begin() + 3 * p, points.begin() + 3 * p + 3);
    }
    return pointMap[p];
  };
  for (int f : faceIndices) {
    // Indices out of range and faces already taken are skipped, so a repeated index does not
    // duplicate a face.
    if (f < 0 || f >= static_cast<int>(fl.size()) || faceMap[f] >= 0) continue;
    faceMap[f] = nextFace++;
    for (size_t l = 0; l < fl[f].loops.size(); ++l) {
      auto loop = fl[f].loops[l];
      out.faces.push_back(l == 0 ? loop.second : -loop.second);
      for (int k = 0; k < loop.second; ++k) out.faces.push_back(use(faces[loop.first + k]));
    }
  }
  // Lone points come after those of the faces; one that a face already brought in keeps its
  // number.
  for (int p : lonePoints)
    if (p >= 0 && p < n) use(p);
  // Per-element data follow the same maps.
  if (!extras_) return out;
  const ShellExtras& x = *extras_;
  ShellExtras& o = out.editExtras();
  // The assignment inside the call copies the array into the new shell, and the copy is what gets
  // remapped.
  remapArray<float>(o.vertexNormals = x.vertexNormals, 3, pointMap, nextPoint, 0.f);
  remapArray<uint8_t>(o.vertexNormalSet = x.vertexNormalSet, 1, pointMap, nextPoint, 0);
  for (int t = 0; t < kTargetCount; ++t) (o.vertexColors[t] = x.vertexColors[t]).erase(pointMap, nextPoint);
  o.parameterWidth = x.parameterWidth;
  if (x.parameterWidth > 0)
    remapArray<float>(o.parameters = x.parameters, x.parameterWidth, pointMap, nextPoint, 0.f);
  remapArray<int8_t>(o.vertexVisible = x.vertexVisible, 1, pointMap, nextPoint, -1);
  (o.faceColors = x.faceColors).erase(faceMap, nextFace);
  remapArray<float>(o.faceNormals = x.faceNormals, 3, faceMap, nextFace, 0.f);
  remapArray<uint8_t>(o.faceNormalSet = x.faceNormalSet, 1, faceMap, nextFace, 0);
  remapArray<int8_t>(o.faceVisible = x.faceVisible, 1, faceMap, nextFace, -1);
  remapArray<int>(o.faceRegion = x.faceRegion, 1, faceMap, nextFace, 0);
  for (const auto& e : x.edgeVisible) {
    int a = pointMap[e.first.first], b = pointMap[e.first.second];
    // First-use numbering can reverse an edge: with 5 becoming 0 and 2 becoming 1, edge (2, 5)
    // must be stored as (0, 1).
    if (a >= 0 && b >= 0) o.edgeVisible[{std::min(a, b), std::max(a, b)}] = e.second;
  }
  return out;
}

// Removes faces with their holes and renumbers the rest. Points stay, even those that no face uses
// any more.
void ShellData::deleteFaces(const std::vector<int>& faceIndices, EditMaps* maps) {
  std::vector<FaceLoops> fl = splitFaces(faceListLength(), faces.data());
  // Flags rather than a walk over the indices, so order and repeats in `faceIndices` do not
  // matter.
  std::vector<char> gone(fl.size(), 0);
  for (int f : faceIndices)
    if (f >= 0 && f < static_cast<int>(fl.size())) gone[f] = 1;
  std::vector<int> out;
  std::vector<int> map(fl.size(), -1);
  int next = 0;
  for (const FaceLoops& f : fl) {
    if (gone[f.face]) continue;
    map[f.face] = next++;
    out.insert(out.end(), faces.begin() + f.listOffset, faces.begin() + f.listEnd);
  }
  faces = out;
  remapFaceData(*this, map);
  dropStorage();
  if (maps) maps->faces = map;
}

void ShellData::deletePoints(const std::vector<int>& pointIndices, EditMaps* maps) {
  const int n = pointCount();
  // The map serves twice: first it marks deleted points with -1, then the loop below overwrites
  // the zeros with new indices. Deleting point 1 of four gives {0, -1, 1, 2}.
  std::vector<int> map(n, 0);
  for (int p : pointIndices)
    if (p >= 0 && p < n) map[p] = -1;
  std::vector<float> np;
  np.reserve(points.size());
  int next = 0;
  for (int i = 0; i < n; ++i) {
    if (map[i] < 0) continue;
    map[i] = next++;
    np.insert(np.end(), points.begin() + 3 * i, points.begin() + 3 * i + 3);
  }
  applyPointMap(*this, map, std::move(np), maps);
  dropStorage();
}

// Newell's method: summing over all edges also suits concave and slightly bent outlines, where
// three corners could mislead. For (0,0,0), (1,0,0), (0,1,0) only the second edge adds to nz,
// giving (0, 0, 1), so counter-clockwise outlines face the viewer.
void newellNormal(const float* p, const int* idx, int n, float out[3]) {
  double nx = 0, ny = 0, nz = 0;
  for (int i = 0; i < n; ++i) {
    const float* a = p + 3 * idx[i];
    const float* b = p + 3 * idx[(i + 1) % n];
    nx += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
    ny += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
    nz += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
  }
  double l = std::sqrt(nx * nx + ny * ny + nz * nz);
  // Written as a negation so that NaN is caught along with zero. Outlines without area give the
  // zero vector.
  if (!(l > 0) || !std::isfinite(l)) {
    out[0] = out[1] = out[2] = 0.f;
    return;
  }
  out[0] = static_cast<float>(nx / l);
  out[1] = static_cast<float>(ny / l);
  out[2] = static_cast<float>(nz / l);
}

// A normal that was set is returned as given, without normalising. Otherwise it is computed from
// the outline alone, as holes do not affect it; an unknown face gives zero.
void ShellData::faceNormal(int face, float out[3]) const {
  const ShellExtras& x = extras();
  if (face >= 0 && face < static_cast<int>(x.faceNormalSet.size()) && x.faceNormalSet[face]) {
    std::copy_n(&x.faceNormals[3 * face], 3, out);
    return;
  }
  const int at = faceStart(face);
  if (at < 0) {
    out[0] = out[1] = out[2] = 0.f;
    return;
  }
  newellNormal(points.data(), &faces[size_t(at) + 1], faces[size_t(at)], out);
}

// Adds up the unit normals of the faces around each vertex in `out`, then scales each sum to
// length one. Vertices of holes take part as well.
void ShellData::netVertexNormals(std::vector<float>& out) const {
  const ShellExtras& x = extras();
  out.assign(points.size(), 0.f);
  FaceWalk w(faceListLength(), faces.data());
  while (w.next()) {
    float n[3];
    // Each face counts alike, however long the normal it was given.
    if (w.face < static_cast<int>(x.faceNormalSet.size()) && x.faceNormalSet[w.face])
      normalize(Vec3::from(&x.faceNormals[3 * w.face])).to(n);
    else
      newellNormal(points.data(), &faces[w.start + 1], w.loopCount(w.start), n);
    // Steps from loop to loop, outline first, by the count and its indices.
    for (int i = w.start; i < w.end; i += w.loopCount(i) + 1)
      for (int k = 1, c = w.loopCount(i); k <= c; ++k) {
        float* o = &out[3 * faces[i + k]];
        o[0] += n[0];
        o[1] += n[1];
        o[2] += n[2];
      }
  }
  const int n = pointCount();
  for (int i = 0; i < n; ++i) {
    float* o = &out[3 * i];
    // A normal that was set replaces the sum and is copied as given.
    if (i < static_cast<int>(x.vertexNormalSet.size()) && x.vertexNormalSet[i]) {
      std::copy_n(&x.vertexNormals[3 * i], 3, o);
      continue;
    }
    double l = std::sqrt(double(o[0]) * o[0] + double(o[1]) * o[1] + double(o[2]) * o[2]);
    // A point that no face uses, or whose normals cancel out exactly, keeps the zero vector.
    if (l > 0)
      for (int k = 0; k < 3; ++k) o[k] = static_cast<float>(o[k] / l);
  }
}

void ShellData::netVertexNormal(int vertex, float out[3]) const {
  if (vertex < 0 || vertex >= pointCount()) {
    out[0] = out[1] = out[2] = 0.f;
    return;
  }
  const ShellExtras& x = extras();
  if (vertex < static_cast<int>(x.vertexNormalSet.size()) && x.vertexNormalSet[vertex]) {
    std::copy_n(&x.vertexNormals[3 * vertex], 3, out);
    return;
  }
  std::vector<float> all;
  // Works out the normals of the whole shell for one vertex; for many vertices, call
  // `netVertexNormals` once.
  netVertexNormals(all);
  std::copy_n(&all[3 * vertex], 3, out);
}

void ShellData::regionRange(int& lo, int& hi) const {
  // Without stored regions every face is in region 0, so the range is 0 to 0.
  lo = hi = 0;
  const std::vector<int>& faceRegion = extras().faceRegion;
  if (faceRegion.empty()) return;
  auto mm = std::minmax_element(faceRegion.begin(), faceRegion.end());
  lo = *mm.first;
  hi = *mm.second;
}

std::vector<int> ShellData::regionFaces(int region) const {
  std::vector<int> out;
  const std::vector<int>& faceRegion = extras().faceRegion;
  const int n = faceCount();
  for (int f = 0; f < n; ++f) {
    // Faces without a stored region count as region 0, so a shell that has none gives all its
    // faces for 0 and nothing for other regions.
    int r = f < static_cast<int>(faceRegion.size()) ? faceRegion[f] : 0;
    if (r == region) out.push_back(f);
  }
  return out;
}

}  // namespace zelvar
