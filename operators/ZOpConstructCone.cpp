/*
 * Previews a cone in two steps: a base dragged out with the button down, then a height that
 * follows the pointer with the button up. The mouse handlers hand over to helpers shared with the
 * cylinder, and the height step calls back into this class to draw the wireframe.
 */
#include "operators/ZOpConstructCone.h"

#include "core/ZEventInfo.h"
#include "operators/detail/ZConstructionPreview.h"
#include "utility/ZUtility.h"

ZOpConstructCone::ZOpConstructCone(ZBaseView* view, int repeat, int capture)
    : ZBaseOperator(view, repeat, capture), m_Height(0), m_Radius(0) {}

ZBaseOperator* ZOpConstructCone::Clone() { return new ZOpConstructCone(m_pView, 0, 1); }

void ZOpConstructCone::GenerateLinesThroughCircle(const ZPoint& centre, float radius) {
  zoperators::InsertBaseDiameters(centre, radius);
}

void ZOpConstructCone::ConstructWireframeCone(ZPoint centre, float radius, float height) {
  ZUtility::CreateAxisCircle(centre, radius, 1, true);
  GenerateLinesThroughCircle(centre, radius);
  // Height is an offset along y and may be negative: centre (1, 0, 0) with height -2 puts the apex
  // at (1, -2, 0).
  const ZPoint apex(centre.x, centre.y + height, centre.z);
  for (int k = 0; k < 8; ++k) zoperators::InsertViewpointLine(zoperators::RimPoint(centre, radius, k), apex);
}

int ZOpConstructCone::OnLButtonDown(ZEventInfo& e) { return zoperators::RoundSolidPress(*this, e); }

int ZOpConstructCone::OnLButtonDownAndMove(ZEventInfo& e) { return zoperators::RoundSolidDrag(*this, e); }

int ZOpConstructCone::OnLButtonUp(ZEventInfo& e) { return zoperators::RoundSolidRelease(*this, e, m_Radius, false); }

int ZOpConstructCone::OnNoButtonDownAndMove(ZEventInfo& e) {
  return zoperators::RoundSolidHeight(*this, e, m_Radius, m_Height, [this](const ZPoint& c, float r, float h) {
    ConstructWireframeCone(c, r, h);
  });
}
