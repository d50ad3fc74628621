#include "geom/face_list.h"

#include "math/vec.h"

#include <cmath>
#include <cstdio>

namespace zelvar {

namespace {

std::string format(const char* fmt, long a, long b = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

// Whether every entry of the list, counts included, is below `points`. Most lists pass: counts are
// small and holes rare. Negatives wrap above any count. No early exit, so that the scan vectorises.
bool allEntriesBelow(const int* list, long length, unsigned points) {
  unsigned above = 0;
  for (long i = 0; i < length; ++i) above |= unsigned(unsigned(list[i]) >= points);
  return above == 0;
}

// The counts of a list without holes: none zero, none overrunning the list.
bool countsFit(const int* list, long length, int* faceCount) {
  int faces = 0;
  for (long i = 0; i < length; ++faces) {
    const long n = list[i];
    if (n == 0 || n > length - i - 1) return false;
    i += n + 1;
  }
  if (faceCount) *faceCount = faces;
  return true;
}

}  // namespace

[[gnu::hot]] bool validatePoints(int count, const float* xyz, std::string& why) {
  if (count < 0) {
    why = format("negative point count %ld", count);
    return false;
  }
  if (count > 0 && !xyz) {
    why = "missing points";
    return false;
  }
  // The bad point is looked for only when there is one.
  const size_t n = 3 * size_t(count);
  if (allFinite(xyz, n)) return true;
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(xyz[i])) {
      why = format("point %ld is not a finite number", long(i / 3));
      return false;
    }
  }
  return true;
}

[[gnu::hot]] bool validateNormals(int count, const float* xyz, std::string& why) {
  if (!xyz) return true;
  for (long i = 0; i < count; ++i) {
    const float* n = xyz + 3 * i;
    if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2])) {
      why = format("normal %ld is not a finite vector", i);
      return false;
    }
    if (n[0] == 0 && n[1] == 0 && n[2] == 0) {
      why = format("normal %ld has zero length", i);
      return false;
    }
  }
  return true;
}

[[gnu::hot]] bool validateFaceList(int pointCount, int faceListLength, const int* faceList, std::string& why,
                                   int* faceCount) {
  if (faceListLength < 0) {
    why = format("negative face-list length %ld", faceListLength);
    return false;
  }
  if (faceListLength > 0 && !faceList) {
    why = "missing face list";
    return false;
  }
  const unsigned points = pointCount > 0 ? unsigned(pointCount) : 0;
  if (faceListLength > 0 && allEntriesBelow(faceList, faceListLength, points) &&
      countsFit(faceList, faceListLength, faceCount))
    return true;
  // The entry-by-entry check, which names the fault.
  int faces = 0;
  long i = 0;
  while (i < faceListLength) {
    long n = faceList[i];
    if (n == 0) {
      why = format("face-list entry %ld has a vertex count of zero", i);
      return false;
    }
    if (n < 0) {
      if (faces == 0) {
        why = format("hole at face-list entry %ld follows no face", i);
        return false;
      }
      n = -n;
    } else {
      ++faces;
    }
    if (n > faceListLength - i - 1) {
      why = format("face at face-list entry %ld overruns the list of %ld", i, faceListLength);
      return false;
    }
    for (long k = i + 1; k <= i + n; ++k) {
      if (unsigned(faceList[k]) >= points) {  // negatives wrap above any count
        why = format("face-list entry %ld names point %ld, out of range", k, faceList[k]);
        return false;
      }
    }
    i += n + 1;
  }
  if (faceCount) *faceCount = faces;
  return true;
}

[[gnu::hot]] bool validateShellInput(const ShellInput& in, bool allowEmpty, std::string& why,
                                     int* faceCount) {
  if (!validatePoints(in.pointCount, in.points, why)) return false;
  if (in.pointCount == 0 && !allowEmpty) {
    why = "empty shell";
    return false;
  }
  if (!validateNormals(in.pointCount, in.normals, why)) return false;
  return validateFaceList(in.pointCount, in.faceListLength, in.faceList, why, faceCount);
}

std::vector<FaceLoops> splitFaces(int faceListLength, const int* faceList) {
  std::vector<FaceLoops> out;
  int i = 0;
  while (i < faceListLength) {
    long n = faceList[i];
    long m = n < 0 ? -n : n;
    if (n == 0 || m > faceListLength - i - 1) break;  // not validated: stop rather than overrun
    if (n > 0) {
      FaceLoops f;
      f.face = static_cast<int>(out.size());
      f.listOffset = i;
      out.push_back(std::move(f));
    } else if (out.empty()) {
      break;
    }
    out.back().loops.emplace_back(i + 1, static_cast<int>(m));
    i += static_cast<int>(m) + 1;
    out.back().listEnd = i;
  }
  return out;
}

int countFaces(int faceListLength, const int* faceList) {
  int faces = 0;
  int i = 0;
  while (i < faceListLength) {
    long n = faceList[i];
    long m = n < 0 ? -n : n;
    if (n == 0 || m > faceListLength - i - 1) break;
    if (n > 0) {
      // A run of faces of one size (a triangle mesh) is checked eight at a time: where the run puts
      // the next counts is known, so their loads need not wait on one another.
      const long step = m + 1;
      while (i + 8 * step <= faceListLength && faceList[i + step] == n && faceList[i + 2 * step] == n &&
             faceList[i + 3 * step] == n && faceList[i + 4 * step] == n && faceList[i + 5 * step] == n &&
             faceList[i + 6 * step] == n && faceList[i + 7 * step] == n) {
        faces += 7;
        i += static_cast<int>(7 * step);
      }
      ++faces;
    }
    i += static_cast<int>(m) + 1;
  }
  return faces;
}

}  // namespace zelvar
