/*
 * Checks shell geometry: point coordinates, the face list, a second list of the same shape, and
 * the length of per-face data. A face list is a run of records, each a count followed by that many
 * point indices; a negative count marks a hole in the face before it. Each check stops at the
 * first problem and reports it through Fail, and no state is kept between calls.
 */
#include "utility/ZFaceListCheck.h"

#include <cmath>
#include <cstdio>

namespace {

// Returns false so that a check can report and leave in one statement. The numbers arrive as long
// long, so formats must use %lld.
bool Fail(std::string* why, const char* format, long long a, long long b = 0, long long c = 0) {
  if (why) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    *why = text;
  }
  return false;
}

}  // namespace

bool ZFaceListCheck::CheckFaceList(int pointCount, int faceListLength, const int* faceList, std::string* why,
                                   int* faceCount) {
  if (pointCount < 0) return Fail(why, "negative point count %lld", pointCount);
  if (faceListLength < 0) return Fail(why, "negative face-list length %lld", faceListLength);
  if (faceListLength > 0 && !faceList) return Fail(why, "no face list for length %lld", faceListLength);
  long long faces = 0;
  long long i = 0;
  while (i < faceListLength) {
    const int n = faceList[i];
    const bool hole = n < 0;
    if (n == 0) return Fail(why, "face %lld: vertex count 0", faces);
    if (hole && faces == 0) return Fail(why, "face %lld: a hole before any face", faces);
    // 64-bit: -INT_MIN and i + count must not wrap.
    const long long count = hole ? -static_cast<long long>(n) : n;
    // A hole reports the face it cuts: in {3,0,1,2,-3,3,4,5} the -3 at entry 4 finds faces == 1
    // and names face 0.
    const long long face = hole ? faces - 1 : faces;
    // Tested before the indices are read, which keeps i + k inside the list. With length 8 and i =
    // 4, at most 3 entries can follow.
    if (count > faceListLength - i - 1)
      return Fail(why, "face %lld: %lld vertices run past the end of the list", face, count);
    for (long long k = 1; k <= count; ++k) {
      const int index = faceList[i + k];
      if (index < 0 || index >= pointCount)
        return Fail(why, "face %lld: vertex index %lld outside [0, %lld)", face, index, pointCount);
    }
    i += count + 1;
    if (!hole) ++faces;
  }
  // Written on success only. The cast cannot overflow, since each face takes at least two entries.
  if (faceCount) *faceCount = static_cast<int>(faces);
  return true;
}

bool ZFaceListCheck::CheckPoints(int pointCount, const float* points, std::string* why) {
  if (pointCount < 0) return Fail(why, "negative point count %lld", pointCount);
  if (pointCount > 0 && !points) return Fail(why, "no points for count %lld", pointCount);
  // Three floats per point, so i / 3 turns a float's position into its point: 7 gives point 2.
  for (long long i = 0; i < 3LL * pointCount; ++i)
    if (!std::isfinite(points[i])) return Fail(why, "point %lld is not finite", i / 3);
  return true;
}

bool ZFaceListCheck::CheckShell(int pointCount, const float* points, int faceListLength, const int* faceList,
                                std::string* why, int* faceCount) {
  return CheckPoints(pointCount, points, why) &&
         CheckFaceList(pointCount, faceListLength, faceList, why, faceCount);
}

bool ZFaceListCheck::CheckParallelList(int faceListLength, const int* faceList, const int* attributeList,
                                       int attributeCount, std::string* why) {
  if (faceListLength > 0 && !attributeList) return Fail(why, "no parallel list for length %lld", faceListLength);
  long long faces = 0;
  long long i = 0;
  while (i < faceListLength) {
    const int n = faceList[i];
    const long long count = n < 0 ? -static_cast<long long>(n) : n;
    const long long face = n < 0 ? faces - 1 : faces;
    // The parallel list must repeat the counts, sign included, at the same entries.
    if (attributeList[i] != n) return Fail(why, "face %lld: parallel list count %lld differs", face, attributeList[i]);
    if (count > faceListLength - i - 1) return Fail(why, "face %lld: run past the end of the list", face);
    for (long long k = 1; k <= count; ++k) {
      const int index = attributeList[i + k];
      if (index < 0 || index >= attributeCount)
        return Fail(why, "face %lld: attribute index %lld outside [0, %lld)", face, index, attributeCount);
    }
    i += count + 1;
    if (n > 0) ++faces;
  }
  return true;
}

bool ZFaceListCheck::CheckPerFaceLength(int faceCount, int perFace, long long length, std::string* why) {
  if (faceCount < 0 || perFace < 0) return Fail(why, "negative face count %lld", faceCount);
  // Multiplied in 64 bits, as two large ints could overflow. A list longer than needed passes.
  const long long need = static_cast<long long>(faceCount) * perFace;
  if (length < need) return Fail(why, "per-face list of %lld values for %lld faces", length, faceCount);
  return true;
}
