#pragma once
// ZFaceListValidator: the one check of face lists that come from outside (files, peers, callers' arrays):
// every reader and every shell tool that takes such a list asks here before it indexes anything. A face list
// is runs of (n, i1 … in); a negative n introduces a hole of the preceding face; holes are not counted as
// faces. A failure names the face (counted from 0, holes excluded) and the list offset where it was found.
#include "../foundation/ZExport.h"

// What a check found: whether the list is sound, its faces and holes, and where and why it failed.
struct ZFaceListResult {
  bool ok = true;
  int faces = 0;            // faces of the list (holes excluded), as far as it was read
  int holes = 0;
  int badFace = -1;         // face that failed (a bad hole names the face it belongs to)
  int badOffset = -1;       // list offset of that face's (or hole's) count
  int largestFace = 0;      // most corners of one face or hole
  const char* reason = "";  // static text, empty when ok
};

class Z_API ZFaceListValidator {
 public:
  // The list against pointCount vertices: a length of at least 0 and a list when it is not 0, no
  // zero counts, every run inside the list, a hole only after a face (and only when holes are
  // allowed), every index in [0, pointCount).
  static ZFaceListResult Check(int pointCount, int faceListLength, const int* faceList, bool allowHoles = true);
  // An attribute list of the same shape as a checked face list (same counts at the same offsets,
  // say normal or texture indices beside vertex indices), its indices in [0, attributeCount).
  static ZFaceListResult CheckParallel(int faceListLength, const int* faceList, const int* attributeList,
                                       int attributeCount);
  // Whether a per-face array of `entries` values holds `perFace` values for every face of the list.
  static bool CoversFaces(int faceListLength, const int* faceList, long long entries, int perFace = 1);
  // Index of the first point with a coordinate that is not finite, -1 when there is none (or no points).
  static int FindNonFinitePoint(int count, const float* xyz);
  // One face given as its corners: 1 ≤ count ≤ maxCorners, indices in [0, pointCount).
  static bool CheckCorners(int count, const int* indices, int pointCount, int maxCorners = 0x7fffffff);
  // "face 3 (offset 12): index outside the points" into out (size bytes, terminated); "" when ok.
  static void Describe(const ZFaceListResult& result, char* out, int size);
};
