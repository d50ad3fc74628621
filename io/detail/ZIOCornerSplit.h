#pragma once
// Per-corner attribute indices (texture, normal or colour indices beside the point indices of a face
// list) turned into per-vertex attributes: a point used with different attribute indices is copied,
// one copy per further distinct use. Points are settled in order of first use; for each, its later
// corners in list order, each corner whose index differs from the first corner's taking a new point
// (also when two such corners share an index). Linear: corners are bucketed by point once.
#include <cstddef>
#include <vector>

namespace zv_io {

struct CornerSplit {
  std::vector<int> faces;   // the face list with corners renumbered
  std::vector<int> source;  // for each new point (from the old count on), the point it copies
};

// faces: the graphics system's face-list form (count, indices ...), already checked against
// pointCount. attribute: an index list of the same shape, or null to give every later corner of a
// point its own copy (faces that share no point).
inline CornerSplit SplitCorners(int pointCount, const std::vector<int>& faces, const int* attribute) {
  CornerSplit out;
  out.faces = faces;
  const size_t n = faces.size();
  // Bucket the corners by point, in list order.
  std::vector<int> start(size_t(pointCount) + 1, 0);
  for (size_t i = 0; i < n;) {
    const int c = faces[i++];
    for (int k = 0; k < c; ++k) ++start[size_t(faces[i++]) + 1];
  }
  for (size_t v = 0; v < size_t(pointCount); ++v) start[v + 1] += start[v];
  std::vector<int> corners(static_cast<size_t>(start[size_t(pointCount)]));
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (size_t i = 0; i < n;) {
    const int c = faces[i++];
    for (int k = 0; k < c; ++k, ++i) corners[size_t(fill[size_t(faces[i])]++)] = int(i);
  }
  std::vector<char> settled(size_t(pointCount), 0);
  int next = pointCount;
  for (size_t i = 0; i < n;) {
    const int c = faces[i++];
    for (int k = 0; k < c; ++k, ++i) {
      const int v = faces[i];
      if (settled[size_t(v)]) continue;
      settled[size_t(v)] = 1;
      const int first = attribute ? attribute[i] : 0;
      for (int b = start[size_t(v)] + 1; b < start[size_t(v) + 1]; ++b) {
        const size_t l = size_t(corners[size_t(b)]);
        if (attribute && attribute[l] == first) continue;
        out.faces[l] = next++;
        out.source.push_back(v);
      }
    }
  }
  return out;
}

}  // namespace zv_io
