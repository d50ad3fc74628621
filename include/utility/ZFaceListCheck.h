#pragma once
// The one check of shell data that comes from outside (files, peers) before any of it is used:
// every reader calls it, and so do the builders that take face lists from them. A face list is runs
// of (n, i1 ... in); a negative n is a hole of the face before it and is no face of its own.
// Failures are named by face (counted from 0, holes excluded) in the text given back.
#include <string>

#include "../foundation/ZExport.h"

class Z_API ZFaceListCheck {
 public:
  // Counts, holes, overruns and indices in [0, pointCount). A zero count, a hole before any face or a
  // run past the list's end fails. On success faceCount gets the number of faces.
  static bool CheckFaceList(int pointCount, int faceListLength, const int* faceList, std::string* why = nullptr,
                            int* faceCount = nullptr);
  // Points: count not negative, every coordinate finite.
  static bool CheckPoints(int pointCount, const float* points, std::string* why = nullptr);
  // Both of the above.
  static bool CheckShell(int pointCount, const float* points, int faceListLength, const int* faceList,
                         std::string* why = nullptr, int* faceCount = nullptr);
  // A list parallel to a checked face list (per-vertex normal or texture indices, say): the same
  // length and counts, indices in [0, attributeCount).
  static bool CheckParallelList(int faceListLength, const int* faceList, const int* attributeList,
                                int attributeCount, std::string* why = nullptr);
  // A per-face array of `perFace` values must hold at least faceCount × perFace of them.
  static bool CheckPerFaceLength(int faceCount, int perFace, long long length, std::string* why = nullptr);
};
