/*
 * Puts a cutting plane through the middle of the scene on a button press and leaves dragging it to
 * the inherited translate operator. The press sizes the plane from the scene's bounding sphere,
 * builds it in a segment of its own and makes that segment the selection. The release clears the
 * selection and marks the geometry as changed.
 */
#include "operators/ZOpCreateCuttingPlane.h"

#include <cmath>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "core/ZSelectionSet.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/detail/ZConstructionPreview.h"
#include "zelvar/zc.h"

ZOpCreateCuttingPlane::ZOpCreateCuttingPlane(ZBaseView* view, int repeat, int capture)
    : ZOpObjectTranslate(view, repeat, capture) {}

ZBaseOperator* ZOpCreateCuttingPlane::Clone() { return new ZOpCreateCuttingPlane(m_pView, 0, 1); }

// The square is laid out at one depth in viewpoint space, so the plane faces the camera. It goes
// into whichever segment the caller has open.
void ZOpCreateCuttingPlane::MakeCuttingPlane(float depth, float r) {
  const ZPoint square[4] = {ZPoint(-r, -r, depth), ZPoint(r, -r, depth), ZPoint(r, r, depth), ZPoint(-r, r, depth)};
  const zoperators::ViewpointToWorldMap toWorld;
  ZPoint p[4];
  for (int i = 0; i < 4; ++i) p[i] = toWorld(square[i]);
  float plane[4];
  ZC_Compute_Polygon_Plane(4, &p[0].x, "right", plane);
  ZC_Insert_Cutting_Plane(plane[0], plane[1], plane[2], plane[3]);
  // The reference points lie a tenth of the way along the two edges from corner 0, so 10 by 10
  // cells fill the square: an edge of 2 gives cells of 0.2.
  const ZPoint ref1 = p[0] + (p[1] - p[0]) * 0.1f, ref2 = p[0] + (p[3] - p[0]) * 0.1f;
  ZC_Open_Segment("cutting grids");
  ZC_Insert_Grid("quadrilateral", &p[0].x, &ref1.x, &ref2.x, 10, 10);
  ZC_Set_Visibility("cutting planes = off");
  ZC_Close_Segment();
}

int ZOpCreateCuttingPlane::OnLButtonDown(ZEventInfo& e) {
  ZSelectionSet* set = m_pView ? m_pView->GetSelection() : nullptr;
  if (!set) return ZOpObjectTranslate::OnLButtonDown(e);
  // An empty scene has no sphere (nor a scene of points that are not finite): the plane then stands
  // at the origin, 2 x 2.
  ZPoint centre;
  float radius = 1;
  {
    zv_detail::ZOpenKey scene(m_pView->GetSceneKey());
    if (!ZC_Compute_Circumsphere(".", &centre.x, &radius) || !std::isfinite(radius) || !std::isfinite(centre.x) ||
        !std::isfinite(centre.y) || !std::isfinite(centre.z)) {
      centre = ZPoint(0, 0, 0);
      radius = 1;
    }
    const ZPoint object = centre;
    ZC_Compute_Coordinates(".", "object", &object.x, "viewpoint", &centre.x);
  }
  // A single point has a sphere of radius 0, which would collapse the square.
  if (radius == 0) radius = 1;
  long plane = -1;
  {
    zv_detail::ZOpenKey planes(m_pView->GetCuttingPlanesKey());
    plane = ZC_Open_Segment("");
    MakeCuttingPlane(centre.z, radius);
    ZC_Close_Segment();
  }
  m_pView->SetCuttingPlanesExist(true);
  set->DeSelectAll();
  set->Select(plane, 0, nullptr, false);
  ZOpObjectTranslate::OnLButtonDown(e);
  return 0;
}

int ZOpCreateCuttingPlane::OnLButtonUp(ZEventInfo& e) {
  if (!m_pView) return ZOpObjectTranslate::OnLButtonUp(e);
  if (ZSelectionSet* set = m_pView->GetSelection()) set->DeSelectAll();
  m_pView->SetGeometryChanged();
  m_pView->Update();
  ZOpObjectTranslate::OnLButtonUp(e);
  return 3;
}
