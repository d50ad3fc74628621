#ifndef ZELVAR_SHELLOPS_SHELLOPS_H
#define ZELVAR_SHELLOPS_SHELLOPS_H
// Computations on shells given as arrays (points, optional normals, face list). Inputs are validated
// by the C wrappers with the one face-list validator before they reach these routines.
#include "geom/face_list.h"
#include "zelvar/large_pages.h"

#include <string>
#include <vector>

namespace zelvar {
namespace shellops {

struct ShellArrays {
  BigVector<float> points;
  BigVector<int> faces;
  int pointCount() const { return static_cast<int>(points.size() / 3); }
};

// ---- optimised and minimised shells -------------------------------------------------------------
struct OptimizeOptions {
  double tolerance = 0;          // absolute welding distance; 0 = exact duplicates
  double toleranceFraction = -1; // fraction of the bounding diagonal, used when >= 0
  double normalTolerance = -1;   // degrees; < 0 = normals not compared
  bool orphanElimination = false;
  bool fixHandedness = false;
  double lodPercent = -1;        // "lod = p%": at most p % of the points, by vertex clustering
  bool mergeQuads = false;       // minimised: coplanar triangle pairs become quads
};
// Reads "tolerance = x % fru", "normal tolerance = n degrees", "orphan elimination", "fix handedness",
// "lod = p%". False with a reason on a malformed text.
bool parseOptimizeOptions(const char* text, OptimizeOptions& out, std::string& why);

// Welds, drops degenerate faces (and holes), and applies the options. vertexMap: old point → new or
// -1; faceMap: old face → new or -1. Linear in the input for exact welding and uniform tolerances.
void optimize(const ShellInput& in, const OptimizeOptions& options, ShellArrays& out, BigVector<int>* vertexMap,
              BigVector<int>* faceMap);

// ---- triangle strips ----------------------------------------------------------------------------
struct Strips {
  std::vector<int> list;         // runs (n, s0 … sn-1)
  std::vector<int> faceIndices;  // the source face of every triangle, in strip order
  int stripCount = 0;
};
// Triangle k of a strip is (s(k), s(k+1), s(k+2)), the first two swapped for odd k.
void stripify(const std::vector<int>& triangles, const std::vector<int>& triangleFaces, int pointCount,
              Strips& out);
// Triangles of a strip list; false with a reason on a bad list. Degenerate triangles are skipped.
bool unstrip(int pointCount, int listLength, const int* list, std::vector<int>& triangles, std::string& why);

// ---- containment, distance, enclosure, intersection ---------------------------------------------
struct Mesh {
  std::vector<float> points;
  std::vector<int> triangles;
  std::vector<int> triangleFaces;
};
void triangulate(const ShellInput& in, Mesh& out);

// Per point: with identify face, the face it lies on within tolerance, else -1; otherwise 1 inside,
// 0 outside (ray parity).
void pointsInside(const Mesh& shell, int count, const float* points, double tolerance, bool identifyFace,
                  std::vector<int>& out);
// Per point: distance to the nearest triangle; -1 when none lies within the limit.
void pointsDistance(const Mesh& shell, int count, const float* points, double limit, std::vector<float>& out);
// "in" (a inside b), "out" or "clash" (the surfaces cross).
const char* enclosure(const Mesh& a, const Mesh& b);
// Intersection segments of the two surfaces chained into polylines (xyz runs).
void intersectPolylines(const Mesh& a, const Mesh& b, std::vector<std::vector<float>>& polylines);

// ---- booleans -----------------------------------------------------------------------------------
enum class BooleanOp { Intersect, Subtract, Union };
// False when an input is not closed or the result is empty. `flipA`/`flipB` reverse an input first.
bool boolean(const ShellInput& a, bool flipA, const ShellInput& b, bool flipB, BooleanOp op, ShellArrays& out);
// Every edge shared by exactly two faces in opposite directions.
bool isClosed(const ShellInput& in);

}  // namespace shellops
}  // namespace zelvar

#endif
