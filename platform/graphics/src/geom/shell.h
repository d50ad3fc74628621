#ifndef ZELVAR_GEOM_SHELL_H
#define ZELVAR_GEOM_SHELL_H
// Shell data: points, the face list as inserted, and the per-vertex, per-face and per-edge data that
// travel with them through edits. Meshes keep the same per-vertex data.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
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

struct ShellData {
  std::vector<float> points;  // xyz
  std::vector<int> faces;     // face list as inserted, holes kept

  ShellData() = default;
  ShellData(const ShellData& o) : points(o.points), faces(o.faces) {
    if (o.extras_) extras_ = std::make_unique<ShellExtras>(*o.extras_);
  }
  ShellData& operator=(const ShellData& o) {
    if (this != &o) *this = ShellData(o);
    return *this;
  }
  ShellData(ShellData&&) noexcept = default;
  ShellData& operator=(ShellData&&) noexcept = default;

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
  int faceCount() const;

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
  // A face's normal (explicit, else Newell's normal of its outline), unit length or zero.
  void faceNormal(int face, float out[3]) const;

  // Regions: lowest and highest region number (0, 0 without regions); faces of one region.
  void regionRange(int& lo, int& hi) const;
  std::vector<int> regionFaces(int region) const;

 private:
  static const ShellExtras& noExtras();
  std::unique_ptr<ShellExtras> extras_;
};

// Normal of a loop of points by Newell's method; zero for a degenerate loop.
void newellNormal(const float* points, const int* idx, int n, float out[3]);

}  // namespace zelvar

#endif
