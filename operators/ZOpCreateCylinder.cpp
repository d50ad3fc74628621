/*
 * Inserts a cylinder into the model on the press that comes after a drag has given it a radius,
 * and passes each press on to the base operator.
 */
#include "operators/ZOpCreateCylinder.h"

#include "operators/detail/ZCreationSupport.h"
#include "utility/ZUtilityGeometryCreation.h"

ZOpCreateCylinder::ZOpCreateCylinder(ZBaseView* view, int repeat, int capture) : ZOpConstructCylinder(view, repeat, capture) {}

ZBaseOperator* ZOpCreateCylinder::Clone() { return new ZOpCreateCylinder(m_pView, 0, 1); }

int ZOpCreateCylinder::OnLButtonDown(ZEventInfo& e) {
  if (m_bOpStarted && m_Radius > 0 && m_pView) {
    zoperators::RoundSolid solid = zoperators::ModelRoundSolid(m_pView, m_ptFirst, m_Radius, m_Height);
    // The base handler called at the end now finds the model-space centre here.
    m_ptFirst = solid.centre;
    zoperators::OpenModelChild child(m_pView, "cylinders");
    ZUtilityGeometryCreation::CreateCylinder(solid.centre, solid.radius, solid.height, 20, solid.axis, solid.reference);
  }
  return ZOpConstructCylinder::OnLButtonDown(e);
}
