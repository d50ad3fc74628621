/*
 * Previews a sphere dragged out from its centre. The press fixes the centre, and each move takes
 * the distance from there as the radius and redraws three circles and three diameters in the
 * construction segment. The release erases the drawing and marks the geometry as changed but
 * inserts no sphere; m_ptFirst and the radius of the last move stay in the operator.
 */
#include "operators/ZOpConstructSphere.h"

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/detail/ZConstructionPreview.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

using OpenKey = zv_detail::ZOpenKey;

ZOpConstructSphere::ZOpConstructSphere(ZBaseView* view, int repeat, int capture)
    : ZBaseOperator(view, repeat, capture), m_Radius(0) {}

ZBaseOperator* ZOpConstructSphere::Clone() { return new ZOpConstructSphere(m_pView, 0, 1); }

void ZOpConstructSphere::ConstructWireframeSphere(const ZPoint& centre, float radius) {
  for (int axis = 0; axis < 3; ++axis) ZUtility::CreateAxisCircle(centre, radius, axis, true);
}

void ZOpConstructSphere::GenerateLinesThroughSphere() {
  // Works from the members, so m_Radius has to be set before the call: a centre at x = 1 and
  // radius 2 give a line from x = -1 to x = 3.
  const ZPoint c = m_ptFirst;
  const float r = m_Radius;
  zoperators::InsertViewpointLine(ZPoint(c.x - r, c.y, c.z), ZPoint(c.x + r, c.y, c.z));
  zoperators::InsertViewpointLine(ZPoint(c.x, c.y - r, c.z), ZPoint(c.x, c.y + r, c.z));
  zoperators::InsertViewpointLine(ZPoint(c.x, c.y, c.z - r), ZPoint(c.x, c.y, c.z + r));
}

int ZOpConstructSphere::OnLButtonDown(ZEventInfo& e) {
  m_bOpStarted = true;
  m_ptFirst = m_ptNew = e.GetMouseViewpointPos();
  return 0;
}

int ZOpConstructSphere::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZBaseOperator::OnLButtonDownAndMove(e);
  m_ptNew = e.GetMouseViewpointPos();
  m_Radius = zoperators::Distance(m_ptFirst, m_ptNew);
  // At radius zero there is nothing to draw, and the previous drawing is left as it is.
  if (m_Radius > 0) {
    OpenKey construction(m_pView->GetConstructionKey());
    ZC_Flush_Contents(".", "geometry");
    ConstructWireframeSphere(m_ptFirst, m_Radius);
    GenerateLinesThroughSphere();
  }
  m_pView->Update();
  return 0;
}

int ZOpConstructSphere::OnLButtonUp(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZBaseOperator::OnLButtonUp(e);
  m_bOpStarted = false;
  m_ptNew = e.GetMouseViewpointPos();
  zoperators::FlushConstruction(m_pView);
  m_pView->SetGeometryChanged();
  m_pView->Update();
  return 3;
}
