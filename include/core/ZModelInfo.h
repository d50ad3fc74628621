#pragma once
// ZModelInfo: counts the geometry of a segment tree by kind, its segments, includes and modelling
// matrices, and the faces, vertices, triangles and triangle strips of its shells, meshes and polygons.
//
// Following includes, a segment included many times is walked once and its counts are added for each
// of its includes, so the work grows with the segments, not with the instances; IncrementCounter is
// called once per item walked. A count beyond the range of int stays at the largest int. The walk
// keeps no depth limit and no recursion: any tree the graphics system builds is counted whole.
#include "../foundation/ZExport.h"

class Z_API ZModelInfo {
 public:
  explicit ZModelInfo(long key = -1);
  virtual ~ZModelInfo();
  // Key -1 counts the tree of the stored key.
  virtual void ComputeModelInfo(long key = -1, bool followIncludes = true);
  virtual void ResetCounters();
  virtual void IncrementCounter(const char* type, long key);
  virtual void ComputeSegmentContents(long key, bool followIncludes);

  long GetKey() const { return m_Key; }
  int GetTotalFaces() const { return m_Counts[Faces]; }
  int GetTotalVertices() const { return m_Counts[Vertices]; }
  int GetTotalTriangles() const { return m_Counts[Triangles]; }
  int GetTotalTristrips() const { return m_Counts[Tristrips]; }
  int GetTotalSegments() const { return m_Counts[Segments]; }
  int GetTotalCircle() const { return m_Counts[Circle]; }
  int GetTotalCircularArc() const { return m_Counts[CircularArc]; }
  int GetTotalCircularChord() const { return m_Counts[CircularChord]; }
  int GetTotalCircularWedge() const { return m_Counts[CircularWedge]; }
  int GetTotalEllipse() const { return m_Counts[Ellipse]; }
  int GetTotalEllipticalArc() const { return m_Counts[EllipticalArc]; }
  int GetTotalGrid() const { return m_Counts[Grid]; }
  int GetTotalImage() const { return m_Counts[Image]; }
  int GetTotalIncludes() const { return m_Counts[Includes]; }
  int GetTotalIncluders() const { return m_Counts[Includers]; }
  int GetTotalLine() const { return m_Counts[Line]; }
  int GetTotalMarker() const { return m_Counts[Marker]; }
  int GetTotalMesh() const { return m_Counts[Mesh]; }
  int GetTotalPolygon() const { return m_Counts[Polygon]; }
  int GetTotalPolyline() const { return m_Counts[Polyline]; }
  int GetTotalShell() const { return m_Counts[Shell]; }
  int GetTotalStringCursor() const { return m_Counts[StringCursor]; }
  int GetTotalText() const { return m_Counts[Text]; }
  int GetTotalMatrices() const { return m_Counts[Matrices]; }
  int GetTotalSpotLight() const { return m_Counts[SpotLight]; }
  int GetTotalDistantLight() const { return m_Counts[DistantLight]; }
  int GetTotalLocalLight() const { return m_Counts[LocalLight]; }
  int GetTotalCuttingPlane() const { return m_Counts[CuttingPlane]; }
  int GetTotalPolyCylinders() const { return m_Counts[PolyCylinders]; }
  int GetTotalCylinders() const { return m_Counts[Cylinders]; }
  int GetTotalSpheres() const { return m_Counts[Spheres]; }
  int GetTotalNURBSCurves() const { return m_Counts[NURBSCurves]; }
  int GetTotalNURBSSurfaces() const { return m_Counts[NURBSSurfaces]; }
  int GetTotalReferences() const { return m_Counts[References]; }
  int GetTotalInfiniteLines() const { return m_Counts[InfiniteLines]; }
  int GetTotalInfiniteRays() const { return m_Counts[InfiniteRays]; }
  int GetTotalOthers() const { return m_Counts[Others]; }

 private:
  enum Counter {
    Faces, Vertices, Triangles, Tristrips, Segments, Circle, CircularArc, CircularChord, CircularWedge,
    Ellipse, EllipticalArc, Grid, Image, Includes, Includers, Line, Marker, Mesh, Polygon, Polyline, Shell,
    StringCursor, Text, Matrices, SpotLight, DistantLight, LocalLight, CuttingPlane, PolyCylinders,
    Cylinders, Spheres, NURBSCurves, NURBSSurfaces, References, InfiniteLines, InfiniteRays, Others,
    CounterCount
  };
  struct SharedCounts;
  bool CountedBefore(long segment);

  long m_Key;
  int m_Counts[CounterCount];
  SharedCounts* m_pShared;  // while a count runs
};
