#pragma once
// ZSnapGrid: a rectangular grid in a view's scene ("grid geometry" below the scene segment) that snaps
// points to its nodes. The object keeps only keys; the grid itself is geometry of the graphics system.
#include "../foundation/ZExport.h"
#include "../foundation/ZPlane.h"
#include "../foundation/ZPoint.h"

class ZBaseView;

class Z_API ZSnapGrid {
 public:
  explicit ZSnapGrid(ZBaseView* view);
  // Deletes the grid segment when Create made one.
  virtual ~ZSnapGrid();
  ZSnapGrid(const ZSnapGrid&) = default;
  ZSnapGrid& operator=(const ZSnapGrid&) = default;

  // Cells are spanned by reference1 - origin and reference2 - origin; the counts are cell counts.
  bool Create(ZPoint origin, ZPoint reference1, ZPoint reference2, int count1, int count2);
  long GetGridSegment() const { return m_GridSegment; }
  long GetGridGeometry() const { return m_GridGeometry; }
  // On top: the grid draws in front of everything ("depth range = (0, 0)").
  void SetOnTop(bool onTop);
  bool GetOnTop();
  // Replaces a world point by the grid node nearest to where the view ray through it meets the grid
  // plane; a ray that misses the plane (parallel, or behind the viewer) projects the point onto the
  // plane instead. True; without a grid the point is left alone and the result is false.
  bool GetSnappedWorldPos(ZPoint& point);
  // The same for a point in viewpoint coordinates of the scene segment.
  bool GetSnappedViewpointPos(ZPoint& point);

 protected:
  // Moves p onto the nearest node of the unbounded lattice spanned from origin; along a direction
  // of zero length p is left where it is.
  bool snap_to_grid(ZPoint& point, const ZPoint& origin, const ZPoint& reference1, ZPoint reference2);
  bool insert_grid_geometry(ZPoint origin, ZPoint reference1, ZPoint reference2, int count1, int count2);
  bool set_default_grid_attributes();
  bool get_grid_parameters(ZPlane& plane, ZPoint& origin, ZPoint& reference1, ZPoint& reference2);

 private:
  ZBaseView* m_pView;
  long m_GridSegment;
  long m_GridGeometry;
};
