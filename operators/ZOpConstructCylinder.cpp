/*
 * Previews a cylinder: the base is dragged out with the button down, and the height follows the
 * pointer once the button is up. The handlers pass their events to the round-solid helpers shared
 * with the cone, and the height step calls back into this class to draw the wireframe.
 */
#include "operators/ZOpConstructCylinder.h"

#include "core/ZEventInfo.h"
#include "operators/detail/ZConstructionPreview.h"
#include "utility/ZUtility.h"

ZOpConstructCylinder::ZOpConstructCylinder(ZBaseView* view, int repeat, int capture)
    : ZBaseOperator(view, repeat, capture), m_Height(0), m_Radius(0) {}

ZBaseOperator* ZOpConstructCylinder::Clone() { return new ZOpConstructCylinder(m_pView, 0, 1); }

void ZOpConstructCylinder::GenerateLinesThroughCircle(const ZPoint& centre, float radius) {
  zoperators::InsertBaseDiameters(centre, radius);
}

void ZOpConstructCylinder::ConstructWireframeCylinder(ZPoint centre, float radius, float height) {
  const ZPoint top(centre.x, centre.y + height, centre.z);
  // Both ends get the same circle and diameters; below, each of 8 rim points is joined to its twin
  // along y, so with height 3 a point at y = 1 meets one at y = 4.
  for (const ZPoint& c : {centre, top}) {
    ZUtility::CreateAxisCircle(c, radius, 1, true);
    GenerateLinesThroughCircle(c, radius);
  }
  for (int k = 0; k < 8; ++k) {
    const ZPoint rim = zoperators::RimPoint(centre, radius, k);
    zoperators::InsertViewpointLine(rim, ZPoint(rim.x, rim.y + height, rim.z));
  }
}

int ZOpConstructCylinder::OnLButtonDown(ZEventInfo& e) { return zoperators::RoundSolidPress(*this, e); }

int ZOpConstructCylinder::OnLButtonDownAndMove(ZEventInfo& e) { return zoperators::RoundSolidDrag(*this, e); }

int ZOpConstructCylinder::OnLButtonUp(ZEventInfo& e) {
  return zoperators::RoundSolidRelease(*this, e, m_Radius, true);
}

int ZOpConstructCylinder::OnNoButtonDownAndMove(ZEventInfo& e) {
  return zoperators::RoundSolidHeight(*this, e, m_Radius, m_Height, [this](const ZPoint& c, float r, float h) {
    ConstructWireframeCylinder(c, r, h);
  });
}
