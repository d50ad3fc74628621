#pragma once
// The joining of cut-line pieces into polylines and of closed polylines into one cap face, apart from
// the draw-time callbacks so that it can be fed lines directly.
#include <vector>

#include "../../include/foundation/ZExport.h"

namespace zcut {

struct Line {
  float a[3], b[3];
};

// A face record: points, a face list whose first loop is the outline and later (negative) loops holes.
struct Face {
  std::vector<float> points;
  std::vector<int> faces;
  float rgb[3] = {0, 0, 0};
};

// Joins the pieces into chains and gives the resulting polylines (3 floats a point) in the order of the
// final list, front first. Squared distances are compared with t itself. Pieces shorter than 1e-10
// (squared) are dropped.
Z_API std::vector<std::vector<float>> JoinLines(const std::vector<Line>& lines, float t);

// Rings of more than 3 points whose last point lies within t (squared) of the first: the first one the
// outline, the others holes. False when no polyline is a ring.
Z_API bool BuildFace(const std::vector<std::vector<float>>& polylines, float t, Face& out);

}  // namespace zcut
