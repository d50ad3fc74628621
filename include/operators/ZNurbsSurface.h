#pragma once
// ZNurbsSurface: a free-form surface kept in a segment of its own. A square grid of control points
// lives as a mesh in the subsegment "settings" next to the option "nurbs_settings" (n, spacing,
// resolution, degree, type), so that a saved surface can be taken up again; the surface computed
// from it is the segment's own geometry.
//
// Taking up stored state checks it first: a surface whose settings or control mesh are out of
// bounds is refused, and a refused surface edits nothing.
#include <vector>

#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

enum ZSurfaceType : int {
  ZSurfaceNurbs = 0,    // the graphics system's NURBS surface
  ZSurfaceBSpline = 1,  // the library's B-spline evaluation into a mesh
  ZSurfaceChaikin = 2   // Chaikin subdivision into a mesh (also any other value)
};

class Z_API ZNurbsSurface {
 public:
  ZNurbsSurface();
  ~ZNurbsSurface();
  // Copies would edit one segment through two stale views of it.
  ZNurbsSurface(const ZNurbsSurface&) = delete;
  ZNurbsSurface& operator=(const ZNurbsSurface&) = delete;

  // A new surface in a new unnamed subsegment of the open segment; axes points at three rotation
  // rows. Returns the surface segment key, or -1 (nothing made) when m != n or the parameters are
  // out of bounds (see IsValidSetup).
  long Init(ZPoint* position, ZPoint* axes, int n, int m, int degree, int resolution, float spacing,
            ZSurfaceType type);
  // Takes up a stored surface segment. False (and the object stays empty) when the segment, its
  // settings or its control mesh do not describe a surface within bounds.
  bool Init(long key);

  void CreateDefaultVertices(ZPoint* position, ZPoint* axes);
  // Indices outside the control grid are ignored.
  void UpdateVertex(int index, float x, float y, float z);
  bool ShowVertex(int index, ZPoint& point) const;
  void Recalculate();
  void DisplayVertices();
  void HideVertices();
  void EnableSelectability();
  void DisableSelectability();

  long GetKey() const { return m_SegmentKey; }
  long GetSurfaceMeshKey() const { return m_SurfaceMeshKey; }
  long GetControlMeshKey() const { return m_ControlMeshKey; }
  int GetVertexCount() const { return int(m_ControlPoints.size()); }
  bool IsValid() const { return m_SegmentKey != 0 && !m_ControlPoints.empty(); }

  // The bounds a surface must keep: n >= 1, 1 <= degree <= n, 1 <= resolution <= 1000, a finite
  // spacing, and the type's own limit (the graphics system's 16 fixed knots, 512 knots of the
  // library's evaluation, an 8 x 8 grid for the Chaikin buffers).
  static bool IsValidSetup(int n, int degree, int resolution, float spacing, int type);
  // Parses "n spacing resolution degree type" in the "C" locale; every field is required.
  static bool ParseSettings(const char* text, int& n, float& spacing, int& resolution, int& degree,
                            int& type);
  // The Cox-de Boor basis with a guard in the denominators.
  static float nip(int i, int p, float u, const float* knots);

 private:
  void UpdateVertices();
  void UpdateParameters();
  bool GetVerticesFromZELVAR();
  bool GetParametersFromZELVAR();
  void InsertNurbsMesh(ZPoint* points);
  void InsertChakinSubdivionSurface(ZPoint* points);
  static void SubdivideSurface(const ZPoint* in, ZPoint* out, int columns, int rows, int& new_columns,
                               int& new_rows, bool along_rows);
  static void CalculateCornerPoint(const ZPoint& a, const ZPoint& b, ZPoint& out, float t);
  void clear();

  long m_SegmentKey;
  long m_ControlMeshKey;
  long m_SurfaceMeshKey;
  int m_N;
  int m_M;
  int m_Degree;
  int m_Resolution;
  float m_Spacing;
  std::vector<ZPoint> m_ControlPoints;  // point (i, j) at i + j(n + 1)
  std::vector<ZPoint> m_SurfacePoints;  // (resolution + 2)^2
  int m_Type;
};
