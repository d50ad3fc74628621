#ifndef ZELVAR_GEOM_FACE_LIST_H
#define ZELVAR_GEOM_FACE_LIST_H
// The one validator for shell input that every reader uses (insert, edits, shell computations), and the
// walk over a face list. A face list is runs of (n, i1 … in); a negative n is a hole of the preceding
// face; holes are not counted as faces.
#include <string>
#include <vector>

namespace zelvar {

struct ShellInput {
  int pointCount = 0;
  const float* points = nullptr;   // xyz per point
  const float* normals = nullptr;  // optional, xyz per point
  int faceListLength = 0;
  const int* faceList = nullptr;
};

// Checks counts, pointers, indices, finite points and non-zero normals. `allowEmpty` accepts a shell
// without points (and then without faces). On failure returns false with a reason; `faceCount` gets
// the number of faces (holes excluded) on success.
bool validateShellInput(const ShellInput& in, bool allowEmpty, std::string& why, int* faceCount = nullptr);

// The face-list part of the check alone (indices below `pointCount`, counts inside the list, a hole only
// after a face, no zero counts).
bool validateFaceList(int pointCount, int faceListLength, const int* faceList, std::string& why,
                      int* faceCount = nullptr);

bool validatePoints(int count, const float* xyz, std::string& why);
// Non-finite or zero-length vectors are refused: they cannot be normalised.
bool validateNormals(int count, const float* xyz, std::string& why);

// One face of a validated list: its loops as (offset into the list of the first index, vertex count);
// loops[0] is the outline, the rest are holes.
struct FaceLoops {
  int face = 0;        // face index (holes excluded)
  int listOffset = 0;  // offset of the face's count in the list
  int listEnd = 0;     // offset after its last hole
  std::vector<std::pair<int, int>> loops;
};

// Splits a validated face list into faces; never reads outside the list.
std::vector<FaceLoops> splitFaces(int faceListLength, const int* faceList);

// Walks a validated face list face by face without allocating: after next(), [start, end) are the
// face's entries, the outline's count at start and its holes after it. Stops rather than overruns.
struct FaceWalk {
  FaceWalk(int faceListLength, const int* faceList) : list(faceList), length(faceListLength) {}
  bool next() {
    start = end;
    if (start >= length || list[start] <= 0) return false;
    int i = start;
    do {
      const long n = list[i] < 0 ? -long(list[i]) : list[i];
      if (n == 0 || n > length - i - 1) return false;
      i += static_cast<int>(n) + 1;
    } while (i < length && list[i] < 0);
    end = i;
    ++face;
    return true;
  }
  // The loop at entry i of the face: its first index and count; the next loop starts at i + count + 1.
  int loopCount(int i) const { return list[i] < 0 ? -list[i] : list[i]; }

  const int* list;
  int length;
  int face = -1, start = 0, end = 0;
};

// Number of faces of a validated list (holes excluded).
int countFaces(int faceListLength, const int* faceList);

}  // namespace zelvar

#endif
