#ifndef ZELVAR_GEOM_SHELL_H
#define ZELVAR_GEOM_SHELL_H
// Shell data: points, the face list as inserted, and the per-vertex, per-face and per-edge data that
// travel with them through edits. Meshes keep the same per-vertex data.
#include "core/small_alloc.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zelvar {

// Colours of vertices or faces for one target: none, by value (rgb) or by colour-map index.
struct ColorArray {
  enum : uint8_t { kNone = 0, kValue = 1, kIndex = 2 };
  std::vector<uint8_t> kind;    // per element
  std::vector<float> rgb;       // 3 per element, valid where kind == kValue
  std::vector<float> index;     // 1 per element, valid where kind == kIndex
  bool any() const;
  void resize(size_t n);
  void erase(const std::vector<int>& newIndex, size_t newCount);  // keep where newIndex >= 0
  void insert(size_t at, size_t n);
};

// Targets of per-vertex colours.
enum VertexColorTarget : int { kTargetFaces = 0, kTargetEdges = 1, kTargetMarkers = 2, kTargetCount = 3 };

// Per-vertex, per-face and per-edge data. Most shells (read from files, made by the utilities) have
// none, so a shell keeps them behind one pointer, made on the first write.
struct ShellExtras {
  // Per vertex. Arrays are empty until first set, then sized to the point count.
  std::vector<float> vertexNormals;   // xyz
  std::vector<uint8_t> vertexNormalSet;
  ColorArray vertexColors[kTargetCount];
  int parameterWidth = 0;             // 0 none, else 2 or 3
  std::vector<float> parameters;      // parameterWidth per vertex
  std::vector<int8_t> vertexVisible;  // -1 unset, 0 off, 1 on

  // Per face (holes excluded). Empty until first set, then sized to the face count.
  ColorArray faceColors;
  std::vector<float> faceNormals;
  std::vector<uint8_t> faceNormalSet;
  std::vector<int8_t> faceVisible;
  std::vector<int> faceRegion;        // 0 when never set

  // Per edge, keyed by (smaller, larger) vertex index.
  std::map<std::pair<int, int>, bool> edgeVisible;
};

struct ShellData;

// The one block a shell's points and face list borrow, counted: identical shells share one.
struct ShellBlock {
  uint32_t refs;
  size_t bytes;  // this header included
  float* values() { return reinterpret_cast<float*>(this + 1); }
};
static_assert(sizeof(ShellBlock) % 16 == 0, "the values after the header stay aligned");

// A growable array of plain values, like std::vector, that can also borrow storage its ShellData owns:
// a shell inserted whole keeps its points and face list in one block, and arrays taken from a caller
// stay where they are. A borrowed array writes in place; once it must grow it moves to storage of its
// own. A shared array borrows a block other shells read as well: it moves to storage of its own before
// its first write, so that only non-const access pays. Only whole shells move, so that a borrowed array
// never outlives its storage.
// Counts are 32-bit, as the interface's are: every shell saves their upper halves.
template <class T>
class ShellArray {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;
  static constexpr size_t kMaxSize = UINT32_MAX - 1;  // the top capacity marks a shared array
  // Throws as a vector beyond its max_size does.
  static void checkSize(size_t n) {
    if (n > kMaxSize) throw std::length_error("shell array too long");
  }

  ShellArray() = default;
  ShellArray(const ShellArray& o) { assign(o.begin(), o.end()); }
  ShellArray& operator=(const ShellArray& o) {
    if (this != &o) assign(o.begin(), o.end());
    return *this;
  }
  ShellArray& operator=(const std::vector<T>& v) {
    assign(v.begin(), v.end());
    return *this;
  }
  ShellArray& operator=(std::initializer_list<T> l) {
    assign(l.begin(), l.end());
    return *this;
  }
  ~ShellArray() { release(); }

  T* data() {
    own();
    return data_;
  }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* begin() {
    own();
    return data_;
  }
  T* end() {
    own();
    return data_ + size_;
  }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](size_t i) {
    own();
    return data_[i];
  }
  const T& operator[](size_t i) const { return data_[i]; }
  T& back() {
    own();
    return data_[size_ - 1];
  }
  const T& back() const { return data_[size_ - 1]; }

  void clear() { size_ = 0; }
  void reserve(size_t n) {
    if (n > capacity()) reallocate(n);
  }
  void resize(size_t n, T value = T()) {
    own();
    if (n > capacity()) reallocate(grown(n));
    if (n > size_) std::fill(data_ + size_, data_ + n, value);
    size_ = uint32_t(n);
  }
  template <class It>
  void assign(It first, It last) {
    const size_t n = size_t(std::distance(first, last));
    if (shared()) release();
    if (n > capacity()) {
      release();
      adopt(allocate(n), 0, n);
    }
    std::copy(first, last, data_);
    size_ = uint32_t(n);
  }
  void assign(size_t n, T value) {
    clear();
    resize(n, value);
  }
  void push_back(T value) {
    if (size_ == capacity()) reallocate(std::max<size_t>(grown(size() + 1), 4));
    data_[size_++] = value;
  }
  template <class It>
  T* insert(const T* pos, It first, It last) {
    const size_t at = size_t(pos - data_), n = size_t(std::distance(first, last));
    own();
    if (n == 0) return data_ + at;
    if constexpr (std::is_pointer_v<It>) {
      std::less<const T*> below;
      if (!below(first, data_) && below(first, data_ + size_)) {  // values from this array itself
        const std::vector<T> values(first, last);
        return insert(data_ + at, values.data(), values.data() + n);
      }
    }
    if (size() + n > capacity()) reallocate(grown(size() + n));
    std::copy_backward(data_ + at, data_ + size_, data_ + size_ + n);
    std::copy(first, last, data_ + at);
    size_ += uint32_t(n);
    return data_ + at;
  }
  T* insert(const T* pos, std::initializer_list<T> l) { return insert(pos, l.begin(), l.end()); }
  T* erase(const T* first, const T* last) {
    const size_t at = size_t(first - data_), n = size_t(last - first);
    own();
    T* f = data_ + at;
    std::copy(f + n, data_ + size_, f);
    size_ -= uint32_t(n);
    return f;
  }

 private:
  friend struct ShellData;
  static constexpr uint32_t kShared = UINT32_MAX;
  bool shared() const { return capacity_ == kShared; }
  bool ownsStorage() const { return capacity_ != 0 && capacity_ != kShared; }
  bool borrows() const { return data_ && !ownsStorage(); }
  // A borrowed array may use no more than its size.
  size_t capacity() const { return ownsStorage() ? capacity_ : size_; }
  // Before a write: a shared array takes a copy of its own.
  void own() {
    if (shared()) unshare();
  }
  [[gnu::noinline]] void unshare() {
    if (size_) reallocate(size_);
    else adopt(nullptr, 0, 0);
  }
  static T* allocate(size_t n) {
    checkSize(n);
    return std::allocator<T>().allocate(n);
  }
  // Doubling as a vector grows, within the 32-bit count.
  size_t grown(size_t need) const { return std::max(need, std::min(2 * size(), kMaxSize)); }
  // Sizes are checked where storage is made or lent.
  void adopt(T* data, size_t size, size_t capacity) {
    data_ = data;
    size_ = uint32_t(size);
    capacity_ = uint32_t(capacity);
  }
  void borrow(T* data, size_t size) { adopt(data, size, 0); }
  void share(T* data, size_t size) { adopt(data, size, kShared); }
  void reallocate(size_t n) {
    T* fresh = allocate(n);
    std::copy(data_, data_ + size_, fresh);
    const size_t size = size_;
    release();
    adopt(fresh, size, n);
  }
  void release() {
    if (ownsStorage()) std::allocator<T>().deallocate(data_, capacity_);
    adopt(nullptr, 0, 0);
  }
  // Moves are ShellData's alone: it moves the borrowed storage along.
  void stealFrom(ShellArray& o) {
    release();
    adopt(o.data_, o.size_, o.capacity_);
    o.adopt(nullptr, 0, 0);
  }

  T* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;  // 0: storage not ours (borrowed, or none); kShared: a block others read too
};

struct ShellData {
  ShellArray<float> points;  // xyz
  ShellArray<int> faces;     // face list as inserted, holes kept

  ShellData() = default;
  ShellData(const ShellData& o) {
    assign(o.points.data(), o.points.size(), o.faces.data(), o.faces.size());
    if (o.extras_) extras_ = std::make_unique<ShellExtras>(*o.extras_);
  }
  ShellData& operator=(const ShellData& o) {
    if (this != &o) *this = ShellData(o);
    return *this;
  }
  ShellData(ShellData&& o) noexcept { *this = std::move(o); }
  ShellData& operator=(ShellData&& o) noexcept {
    if (this == &o) return *this;
    points.stealFrom(o.points);
    faces.stealFrom(o.faces);
    block_ = std::move(o.block_);
    taken_ = std::move(o.taken_);
    extras_ = std::move(o.extras_);
    faceIndex_ = std::move(o.faceIndex_);  // the list moved with it
    return *this;
  }

  // Sets points (`pointFloats` values, xyz) and face list in one block sized once; per-element data go.
  void assign(const float* xyz, size_t pointFloats, const int* list, size_t listLength);
  // The same for a shell whose points and face list were checked: the block may then be shared by the
  // next shell inserted with the same values (see shareLast).
  void assignChecked(const float* xyz, size_t pointFloats, const int* list, size_t listLength);
  // Shares the block of the last checked shell still alive when its values are these, byte for byte,
  // and returns true: a model repeating one part stores its points once, and the values need no check
  // of their own. False changes nothing. Only for a new shell, which holds nothing yet.
  bool shareLast(const float* xyz, size_t pointFloats, const int* list, size_t listLength);
  // Takes the caller's arrays without a copy; per-element data go.
  void take(std::vector<float>&& xyz, std::vector<int>&& list);

  // The extra data to read: an empty set when the shell has none. A reference taken here does not
  // see a later editExtras() of a shell that had none.
  const ShellExtras& extras() const { return extras_ ? *extras_ : noExtras(); }
  // The extra data to change, made on first use.
  ShellExtras& editExtras() {
    if (!extras_) extras_ = std::make_unique<ShellExtras>();
    return *extras_;
  }
  bool hasExtras() const { return extras_ != nullptr; }

  int pointCount() const { return static_cast<int>(points.size() / 3); }
  int faceListLength() const { return static_cast<int>(faces.size()); }
  // Both walk the face list once and then answer from what they found, until the list changes:
  // setting or reading the attributes of face after face costs each face its own.
  int faceCount() const;
  // Where face f's entry (its outline's count) sits in the face list; -1 when there is no face f.
  int faceStart(int face) const;

  // Replaces `del` points at `offset` by `ins` new ones (xyz). Indices above the edited range shift;
  // faces using deleted points go. Per-vertex data move with their points; new points have none.
  // The caller has validated the arguments.
  // Each edit can hand back what became of the old points and faces (new index or -1), for data kept
  // outside the shell (attributes of single vertices, faces and edges); empty maps mean "unchanged".
  struct EditMaps {
    std::vector<int> points, faces;
  };
  void editPoints(int offset, int del, int ins, const float* xyz, EditMaps* maps = nullptr);
  // Replaces `del` faces starting at face `offset` by the (validated) face-list ints `list`.
  void editFaces(int offset, int del, int insLength, const int* list, EditMaps* maps = nullptr);
  // Removes the listed faces; indices out of range are ignored.
  void deleteFaces(const std::vector<int>& faceIndices, EditMaps* maps = nullptr);
  // Removes the listed points and every face using one of them; later points renumber down.
  void deletePoints(const std::vector<int>& pointIndices, EditMaps* maps = nullptr);

  // A new shell of the chosen faces (with their holes) and the points they use, plus the chosen lone
  // points, in order of first use; per-vertex and per-face data come along. pointMap: old point → new
  // or -1; faceMap: old face → new or -1. Indices out of range are skipped.
  ShellData subset(const std::vector<int>& faceIndices, const std::vector<int>& lonePoints, std::vector<int>& pointMap,
                   std::vector<int>& faceMap) const;

  // Keeps per-face arrays sized to the face count (after an edit of the face list).
  void resizeFaceData(int faceCount);
  // Sizes a per-vertex or per-face array on first use.
  void ensureVertexNormals();
  void ensureVertexVisibility();
  void ensureFaceColors();
  void ensureFaceNormals();
  void ensureFaceVisibility();
  void ensureFaceRegions();

  // The normal in effect at a vertex: the explicit one, else the average of the adjacent faces' normals.
  void netVertexNormal(int vertex, float out[3]) const;
  void netVertexNormals(std::vector<float>& out) const;
  // A face's normal: the explicit one as it was set, else Newell's normal of its outline (unit
  // length or zero).
  void faceNormal(int face, float out[3]) const;

  // Regions: lowest and highest region number (0, 0 without regions); faces of one region.
  void regionRange(int& lo, int& hi) const;
  std::vector<int> regionFaces(int region) const;

 private:
  static const ShellExtras& noExtras();
  void dropStorage();
  // The face count and, once asked for, each face's start, of the face list at `list` of `length`
  // ints. Edits here drop it; a list changed elsewhere shows by its place or length.
  struct FaceIndex {
    const int* list = nullptr;
    size_t length = 0;
    int count = 0;
    bool started = false;
    std::vector<int> starts;
  };
  FaceIndex& faceIndex() const;
  void assignBlock(const float* xyz, size_t pointFloats, const int* list, size_t listLength, bool checked);

  // What points and faces borrow: one block (points, then the face list), or the caller's vectors.
  // A small block comes from the scene's arena, next to its shell.
  class BlockRef {
   public:
    BlockRef() = default;
    explicit BlockRef(ShellBlock* block) : block_(block) {}
    BlockRef(BlockRef&& o) noexcept : block_(o.block_) { o.block_ = nullptr; }
    BlockRef& operator=(BlockRef&& o) noexcept {
      if (this != &o) {
        reset();
        block_ = o.block_;
        o.block_ = nullptr;
      }
      return *this;
    }
    ~BlockRef() { reset(); }
    ShellBlock* get() const { return block_; }
    void reset() noexcept;  // the last reference frees the block
    // Holds one more reference to a block; this one must hold none.
    void share(ShellBlock* block) {
      ++block->refs;
      block_ = block;
    }

   private:
    ShellBlock* block_ = nullptr;
  };
  struct Taken {
    std::vector<float> points;
    std::vector<int> faces;
  };
  BlockRef block_;
  std::unique_ptr<Taken> taken_;
  std::unique_ptr<ShellExtras> extras_;
  mutable std::unique_ptr<FaceIndex> faceIndex_;  // made on first use
};

// Normal of a loop of points by Newell's method; zero for a degenerate loop.
void newellNormal(const float* points, const int* idx, int n, float out[3]);

}  // namespace zelvar

#endif
