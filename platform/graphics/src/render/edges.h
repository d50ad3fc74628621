#ifndef ZELVAR_RENDER_EDGES_H
#define ZELVAR_RENDER_EDGES_H
// Which edges of a surface are drawn. Edges are perimeters (one face on them), hard (the faces meet at
// more than kHardEdgeDegrees), interior silhouettes (one face turned to the eye, the other away: per
// view) or generics (all others); the visibility's edge sub-kinds pick among them.
//
//   visibleEdgeKinds   the kinds a net visibility switches on
//   EdgeTopology       the faces on each edge of a tessellation, worked out once per tessellation
//   selectEdges        the point pairs of the kinds asked for, under one view
#include "math/matrix.h"

#include <cstdint>
#include <vector>

namespace zelvar {

class VisibilitySpec;
struct Tessellation;

namespace render {

enum EdgeKind : uint8_t {
  kEdgePerimeter = 1,
  kEdgeHard = 2,
  kEdgeSilhouette = 4,
  kEdgeGeneric = 8,
  kEdgeAll = 15,
};

constexpr double kHardEdgeDegrees = 30.0;

// The edge kinds switched on, read in the order they were set: "everything", "edges" and "edges =
// everything" switch all four; "silhouettes" and "interior silhouettes" are one kind, as are
// "generics" and "mesh quads".
uint8_t visibleEdgeKinds(const VisibilitySpec& vis);

struct EdgeTopology {
  struct Edge {
    int a = 0, b = 0;      // point indices
    int t0 = -1, t1 = -1;  // triangles on either side; t1 -1 with one, -2 with more than two
    uint8_t kinds = 0;     // the kinds that do not depend on the view (perimeter, hard)
  };
  std::vector<Edge> edges;
  // True for surfaces with no edges of their own (spheres, cylinders, NURBS surfaces): their edges
  // are the seams of the tessellation and only ever drawn as silhouettes.
  bool silhouettesOnly = false;
};

// Points at the same place count as one, so faces that do not share point indices still meet.
void buildEdgeTopology(const Tessellation& t, EdgeTopology& out);

// Appends the point pairs of the edges whose kinds meet `kinds`, with faces turned as objToRows
// shows them (rows: pixels, y down).
void selectEdges(const EdgeTopology& topo, const Tessellation& t, const Matrix& objToRows, uint8_t kinds,
                 std::vector<int>& pairs);

}  // namespace render
}  // namespace zelvar

#endif
