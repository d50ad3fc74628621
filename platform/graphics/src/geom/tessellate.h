#ifndef ZELVAR_GEOM_TESSELLATE_H
#define ZELVAR_GEOM_TESSELLATE_H
// The derived shapes of every geometry kind, in the item's object space. Drawing, selection, bounding,
// generated shells and curve polylines all read this one form, so what is drawn is what is picked.
#include <cstddef>
#include <vector>

namespace zelvar {

struct Geometry;
struct ShellData;

// Values a tessellation holds, or reads where its item keeps them: a shell's points are the
// tessellation's points, and a large model is not held twice. Read as a vector is; the first change
// takes a copy of its own. Borrowed values live as long as the item's arrays stay as they are, so a
// cache keeps a borrowing tessellation only while the item is unchanged (see Tessellation::current).
template <class T>
class TessArray {
 public:
  TessArray() = default;
  TessArray& operator=(const std::vector<T>& v) {
    assign(v.begin(), v.end());
    return *this;
  }

  const T* data() const { return borrowed_ ? borrowed_ : own_.data(); }
  size_t size() const { return borrowed_ ? borrowedSize_ : own_.size(); }
  bool empty() const { return size() == 0; }
  const T& operator[](size_t i) const { return data()[i]; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  bool borrows() const { return borrowed_ != nullptr; }

  // Reads n values at `values` from now on; they must stay while this reads them.
  void borrow(const T* values, size_t n) {
    std::vector<T>().swap(own_);
    borrowed_ = n ? values : nullptr;
    borrowedSize_ = n;
  }
  // Holds its own copy of what it borrowed, so it no longer depends on the item's arrays.
  void detach() {
    if (!borrowed_) return;
    own_.assign(borrowed_, borrowed_ + borrowedSize_);
    borrowed_ = nullptr;
    borrowedSize_ = 0;
  }
  void clear() {
    borrowed_ = nullptr;
    borrowedSize_ = 0;
    own_.clear();
  }
  template <class It>
  void assign(It first, It last) {
    borrowed_ = nullptr;
    borrowedSize_ = 0;
    own_.assign(first, last);
  }
  void push_back(T v) {
    detach();
    own_.push_back(v);
  }
  void resize(size_t n) {
    detach();
    own_.resize(n);
  }
  void reserve(size_t n) {
    detach();
    own_.reserve(n);
  }

 private:
  std::vector<T> own_;
  const T* borrowed_ = nullptr;
  size_t borrowedSize_ = 0;
};

// What a shell's or mesh's tessellation holds besides its points and triangles: each costs memory in
// proportion to the model, so a caller asks only for what it reads.
enum TessParts : unsigned { kTessNormals = 1, kTessEdges = 2, kTessMarkers = 4, kTessAll = 7 };

struct Tessellation {
  TessArray<float> points;          // xyz per point; a shell's or mesh's own points, borrowed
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
  // The parts made: a shell or mesh may lack any, a NURBS surface its normals, other kinds none.
  unsigned parts = kTessAll;

  void clear();
  // False once the shell whose points this borrows has moved or resized them: the tessellation must
  // then be made again. Only to be asked while the item itself is alive.
  bool current() const;
  int pointCount() const { return static_cast<int>(points.size() / 3); }
  int triangleCount() const { return static_cast<int>(triangles.size() / 3); }
  int faceOf(size_t triangle) const {
    return triangleFaces.empty() ? static_cast<int>(triangle) : triangleFaces[triangle];
  }
};

// Fills `out` (cleared first) with the shapes of `g`. Text, images, lights and cutting planes give an
// empty tessellation (text layout and images are drawn by their own routines). Returns false for a
// kind with nothing to tessellate. Shells and meshes leave out the normals, edges and markers that
// `parts` does not ask for (a pick needs no normals, a draw without edges no edges), NURBS surfaces
// their normals; other kinds have them either way.
bool tessellate(const Geometry& g, Tessellation& out, unsigned parts = kTessAll);

// A shell's faces triangulated (holes cut out), its visible vertices, and the parts asked for.
void tessellateShell(const ShellData& shell, Tessellation& out, unsigned parts = kTessAll);

// Adds the parts a tessellation was made without; a shell's or mesh's shell must be unchanged since.
void completeTessellation(Tessellation& t, unsigned parts);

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
