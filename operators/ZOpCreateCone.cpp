/*
 * Inserts a cone into the model on the press that comes after a drag has given it a radius, and
 * passes each press on to the base operator.
 */
#include "operators/ZOpCreateCone.h"

#include "operators/detail/ZCreationSupport.h"
#include "utility/ZUtilityGeometryCreation.h"

ZOpCreateCone::ZOpCreateCone(ZBaseView* view, int repeat, int capture) : ZOpConstructCone(view, repeat, capture) {}

ZBaseOperator* ZOpCreateCone::Clone() { return new ZOpCreateCone(m_pView, 0, 1); }

int ZOpCreateCone::OnLButtonDown(ZEventInfo& e) {
  if (m_bOpStarted && m_Radius > 0 && m_pView) {
    zoperators::RoundSolid solid = zoperators::ModelRoundSolid(m_pView, m_ptFirst, m_Radius, m_Height);
    // The base handler called at the end now finds the model-space centre here.
    m_ptFirst = solid.centre;
    zoperators::OpenModelChild child(m_pView, "cones");
    ZUtilityGeometryCreation::CreateCone(solid.centre, solid.radius, solid.height, 20, solid.axis, solid.reference);
  }
  return ZOpConstructCone::OnLButtonDown(e);
}
