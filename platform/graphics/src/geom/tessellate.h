#ifndef ZELVAR_GEOM_TESSELLATE_H
#define ZELVAR_GEOM_TESSELLATE_H
// The derived shapes of every geometry kind, in the item's object space. Drawing, selection, bounding,
// generated shells and curve polylines all read this one form, so what is drawn is what is picked.
#include <cstddef>
#include <vector>

namespace zelvar {

struct Geometry;
struct ShellData;

struct Tessellation {
  std::vector<float> points;        // xyz per point
  std::vector<float> normals;       // xyz per point when the kind has surfaces (explicit or computed), else empty
  std::vector<int> triangles;       // three point indices per triangle, counter-clockwise seen from the front
  // The item's own face index per triangle (a mesh cell gives faces 2c, 2c+1); empty when triangle k is
  // face k (a shell of triangles only, none hidden). faceOf reads either form.
  std::vector<int> triangleFaces;
  std::vector<int> edges;           // two point indices per visible edge (face borders, not triangulation seams)
  std::vector<int> polylines;       // runs of (n, i0 … in-1): curves, lines, polylines (hidden ink tail left out)
  std::vector<int> markers;         // point indices drawn as markers (visible vertices, marker items)
  // Set for shells and meshes: points are the item's own vertices in order, so its per-vertex data
  // (colours, parameters, visibility) apply to the tessellation's points index for index.
  const ShellData* shell = nullptr;

  void clear();
  int pointCount() const { return static_cast<int>(points.size() / 3); }
  int triangleCount() const { return static_cast<int>(triangles.size() / 3); }
  int faceOf(size_t triangle) const {
    return triangleFaces.empty() ? static_cast<int>(triangle) : triangleFaces[triangle];
  }
};

// Fills `out` (cleared first) with the shapes of `g`. Text, images, lights and cutting planes give an
// empty tessellation (text layout and images are drawn by their own routines). Returns false for a
// kind with nothing to tessellate. Without `normals`, shells and meshes leave their normals out (a
// pick needs positions and faces only); other kinds have them either way.
bool tessellate(const Geometry& g, Tessellation& out, bool normals = true);

// A shell's faces triangulated (holes cut out), its visible edges and vertices.
void tessellateShell(const ShellData& shell, Tessellation& out, bool normals = true);

// The polyline of a curve kind (circle, arcs, chord, wedge outline, ellipse, elliptical arc, NURBS
// curve, line, polyline, polygon closed): xyz triples. False when `g` is not a curve.
bool curvePolyline(const Geometry& g, std::vector<float>& xyz);

// Triangulates one planar polygon given as loops of point indices (the first loop the outline, the
// others holes). Appends index triples into `tris`; degenerate input yields fewer triangles, never a crash.
void triangulatePolygon(const float* points, const std::vector<std::vector<int>>& loops, std::vector<int>& tris);

// Segments per full turn of circles and ellipses, sides of cylinders, the sphere and NURBS surface grid.
constexpr int kCircleSegments = 64;
constexpr int kCylinderSides = 32;
constexpr int kSurfaceGrid = 24;
// Faces with more vertices than this (holes included) are fanned rather than clipped.
constexpr size_t kMaxClippedFaceVertices = 4096;

}  // namespace zelvar

#endif
