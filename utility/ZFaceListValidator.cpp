/*
 * Walks face lists and returns a result holding the face, hole and largest-face counts or, on
 * failure, the face, offset and reason. One template, walk, tests the shape of the list, while
 * each caller supplies the test for single entries. CheckParallel walks first and compares counts
 * afterwards, because the comparison relies on a list already proven well formed. Smaller helpers
 * test points and corner lists, and turn a result into text.
 */
#include "utility/ZFaceListValidator.h"

#include <cmath>
#include <cstdio>

namespace {

ZFaceListResult fail(ZFaceListResult r, int offset, const char* reason) {
  r.ok = false;
  // The bad face is the last one counted, so walk raises r.faces before failing on a record that
  // would start a new face. A failing hole leaves the count alone and so names its owner.
  r.badFace = r.faces > 0 ? r.faces - 1 : 0;
  r.badOffset = offset;
  r.reason = reason;
  return r;
}

// The shape alone: counts, runs inside the list, holes after faces. `index` checks one entry.
template <class IndexCheck>
ZFaceListResult walk(int length, const int* list, bool allowHoles, IndexCheck index) {
  ZFaceListResult r;
  if (length < 0) return fail(r, 0, "negative face-list length");
  if (length > 0 && !list) return fail(r, 0, "no face list");
  int at = 0;
  while (at < length) {
    const int n = list[at];
    if (n == 0) {
      ++r.faces;
      return fail(r, at, "face of no corners");
    }
    // The lowest int has no positive counterpart, so it must be refused before -n below.
    if (n == -2147483647 - 1) {
      ++r.faces;
      return fail(r, at, "corner count out of range");
    }
    if (n > 0) {
      ++r.faces;
    } else {
      if (r.faces == 0) {
        ++r.faces;
        return fail(r, at, "hole before any face");
      }
      if (!allowHoles) return fail(r, at, "hole not allowed here");
      ++r.holes;
    }
    const int corners = n < 0 ? -n : n;
    if (corners > length - at - 1) return fail(r, at, "face runs past the end of the list");
    // The callback gets a position in the list, not the value there, which lets the same walk test
    // a parallel array.
    for (int i = 1; i <= corners; ++i)
      if (!index(at + i)) return fail(r, at, "index outside the points");
    // Holes count here too, so this is the longest run of either kind.
    if (corners > r.largestFace) r.largestFace = corners;
    at += corners + 1;
  }
  return r;
}

}  // namespace

ZFaceListResult ZFaceListValidator::Check(int pointCount, int faceListLength, const int* faceList,
                                          bool allowHoles) {
  if (pointCount < 0) return fail(ZFaceListResult(), 0, "negative point count");
  return walk(faceListLength, faceList, allowHoles,
              [&](int at) { return faceList[at] >= 0 && faceList[at] < pointCount; });
}

ZFaceListResult ZFaceListValidator::CheckParallel(int faceListLength, const int* faceList,
                                                  const int* attributeList, int attributeCount) {
  if (faceListLength > 0 && !attributeList) return fail(ZFaceListResult(), 0, "no attribute list");
  ZFaceListResult r = walk(faceListLength, faceList, true,
                           [&](int at) { return attributeList[at] >= 0 && attributeList[at] < attributeCount; });
  if (!r.ok) return r;
  // Counts must match where the face list has them.
  ZFaceListResult shape;
  // The successful walk has shown that every run fits, so this loop can step by the counts without
  // testing them again. It recounts faces only so that fail can name the right one.
  for (int at = 0; at < faceListLength;) {
    const int n = faceList[at];
    if (n > 0) ++shape.faces;
    if (attributeList[at] != n) return fail(shape, at, "attribute list of another shape");
    at += (n < 0 ? -n : n) + 1;
  }
  return r;
}

bool ZFaceListValidator::CoversFaces(int faceListLength, const int* faceList, long long entries, int perFace) {
  // Accepts every index, since only the number of faces matters. Holes need no entries: 2 faces
  // and 1 hole with perFace 3 need 6.
  ZFaceListResult r = walk(faceListLength, faceList, true, [](int) { return true; });
  return r.ok && perFace >= 0 && entries >= static_cast<long long>(r.faces) * perFace;
}

int ZFaceListValidator::FindNonFinitePoint(int count, const float* xyz) {
  // An empty or null array also gives -1, the same answer as all points finite.
  if (count <= 0 || !xyz) return -1;
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(xyz[3 * i]) || !std::isfinite(xyz[3 * i + 1]) || !std::isfinite(xyz[3 * i + 2])) return i;
  return -1;
}

bool ZFaceListValidator::CheckCorners(int count, const int* indices, int pointCount, int maxCorners) {
  if (count < 1 || count > maxCorners || !indices) return false;
  for (int i = 0; i < count; ++i)
    if (indices[i] < 0 || indices[i] >= pointCount) return false;
  return true;
}

void ZFaceListValidator::Describe(const ZFaceListResult& result, char* out, int size) {
  if (!out || size <= 0) return;
  if (result.ok)
    out[0] = 0;
  else
    std::snprintf(out, static_cast<size_t>(size), "face %d (offset %d): %s", result.badFace, result.badOffset,
                  result.reason);
}
