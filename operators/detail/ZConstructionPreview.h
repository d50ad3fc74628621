#pragma once
// Helpers of the construction operators' previews: points built in viewpoint coordinates and drawn,
// converted to world coordinates, in the open segment (the view's construction segment).
#include <cmath>

#include "core/ZBaseOperator.h"
#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "foundation/ZPoint.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace zoperators {

inline float Distance(const ZPoint& a, const ZPoint& b) {
  const ZPoint d = b - a;
  return ZC_Compute_Vector_Length(&d.x);
}

// A viewpoint point of the open segment in world coordinates.
inline ZPoint ViewpointToWorld(const ZPoint& p) {
  ZPoint out;
  ZC_Compute_Coordinates(".", "viewpoint", &p.x, "world", &out.x);
  return out;
}

inline void InsertViewpointLine(const ZPoint& a, const ZPoint& b) {
  const ZPoint wa = ViewpointToWorld(a), wb = ViewpointToWorld(b);
  ZC_Insert_Line(wa.x, wa.y, wa.z, wb.x, wb.y, wb.z);
}

// The two diameters along viewpoint x and z of a base circle.
inline void InsertBaseDiameters(const ZPoint& c, float r) {
  InsertViewpointLine(ZPoint(c.x - r, c.y, c.z), ZPoint(c.x + r, c.y, c.z));
  InsertViewpointLine(ZPoint(c.x, c.y, c.z - r), ZPoint(c.x, c.y, c.z + r));
}

// A base circle lying flat on the screen (the viewpoint x-z plane) with its diameters.
inline void InsertBaseCircle(const ZPoint& c, float r) {
  ZUtility::CreateAxisCircle(c, r, 1, true);
  InsertBaseDiameters(c, r);
}

// The rim point k of the eight the cone and cylinder previews draw their side lines from.
inline ZPoint RimPoint(const ZPoint& c, float r, int k) {
  const float a = static_cast<float>(k) * 0.7853981f;
  return ZPoint(c.x + r * std::cos(a), c.y, c.z + r * std::sin(a));
}

// Removes the preview: the geometry of the construction segment.
inline void FlushConstruction(ZBaseView* view) {
  ZC_Open_Segment_By_Key(view->GetConstructionKey());
  ZC_Flush_Contents(".", "geometry");
  ZC_Close_Segment();
}

// The stages the cone and the cylinder share: press at the base centre, drag the radius and release,
// move without a button to set the height, press again to finish. Results as the handlers give them.
inline int RoundSolidPress(ZBaseOperator& op, ZEventInfo& e) {
  ZBaseView* view = op.GetView();
  if (!op.OperatorStarted()) {
    op.SetFirstPoint(e.GetMouseViewpointPos());
    op.SetNewPoint(e.GetMouseViewpointPos());
    op.SetOperatorStarted(true);
    return 0;
  }
  op.SetOperatorStarted(false);
  if (!view) return 0;
  FlushConstruction(view);
  view->SetGeometryChanged();
  view->Update();
  return 0;
}

inline int RoundSolidDrag(ZBaseOperator& op, ZEventInfo& e) {
  ZBaseView* view = op.GetView();
  if (!op.OperatorStarted() || !view) return 1;
  op.SetNewPoint(e.GetMouseViewpointPos());
  const float r = Distance(op.GetFirstPoint(), op.GetNewPoint());
  if (r > 0) {
    FlushConstruction(view);
    ZC_Open_Segment_By_Key(view->GetConstructionKey());
    InsertBaseCircle(op.GetFirstPoint(), r);
    ZC_Close_Segment();
  }
  view->Update();
  return 0;
}

// exact: only a release on exactly the press position counts as no drag (else within 1e-5).
inline int RoundSolidRelease(ZBaseOperator& op, ZEventInfo& e, float& radius, bool exact) {
  ZBaseView* view = op.GetView();
  if (!op.OperatorStarted() || !view) return 1;
  op.SetNewPoint(e.GetMouseViewpointPos());
  FlushConstruction(view);
  const ZPoint first = op.GetFirstPoint(), at = op.GetNewPoint();
  const bool still = exact ? (at.x == first.x && at.y == first.y && at.z == first.z) : at.Equal(first, 1e-5f);
  if (still) {
    op.SetOperatorStarted(false);
    return 2;
  }
  radius = Distance(first, at);
  view->Update();
  return 3;
}

// draw(centre, radius, height) builds the solid's preview in the open construction segment.
template <class Draw>
int RoundSolidHeight(ZBaseOperator& op, ZEventInfo& e, float radius, float& height, Draw draw) {
  ZBaseView* view = op.GetView();
  if (!op.OperatorStarted() || !view) return 1;
  op.SetNewPoint(e.GetMouseViewpointPos());
  height = op.GetNewPoint().y - op.GetFirstPoint().y;
  if (height != 0) {
    FlushConstruction(view);
    ZC_Open_Segment_By_Key(view->GetConstructionKey());
    draw(op.GetFirstPoint(), radius, height);
    ZC_Close_Segment();
  }
  view->Update();
  return 0;
}

}  // namespace zoperators
