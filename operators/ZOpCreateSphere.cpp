/*
 * Inserts a sphere into the model on release, centred where the drag began and reaching to where
 * it ended. The base handler runs last, after the preview has been flushed and the view updated.
 */
#include "operators/ZOpCreateSphere.h"

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "operators/detail/ZConstructionPreview.h"
#include "operators/detail/ZCreationSupport.h"
#include "utility/ZUtilityGeometryCreation.h"

ZOpCreateSphere::ZOpCreateSphere(ZBaseView* view, int repeat, int capture) : ZOpConstructSphere(view, repeat, capture) {}

ZBaseOperator* ZOpCreateSphere::Clone() { return new ZOpCreateSphere(m_pView, 0, 1); }

int ZOpCreateSphere::OnLButtonUp(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZOpConstructSphere::OnLButtonUp(e);
  m_ptNew = e.GetMouseViewpointPos();
  const zoperators::CameraFrame camera = zoperators::SceneCamera(m_pView);
  // Both points in the target plane, so the radius is measured where the model is looked at.
  m_ptFirst.z = m_ptNew.z = camera.distance;
  // Both points are converted before the distance is taken, so the radius comes out in model
  // units.
  m_ptFirst = zoperators::ViewpointToModel(m_pView, m_ptFirst);
  m_ptNew = zoperators::ViewpointToModel(m_pView, m_ptNew);
  m_Radius = zoperators::Distance(m_ptFirst, m_ptNew);
  if (m_Radius > 0) {
    zoperators::OpenModelChild spheres(m_pView, "spheres");
    ZUtilityGeometryCreation::CreateSphere(m_ptFirst, m_Radius, 20, camera.axis, camera.reference);
  }
  // Runs for a zero radius too, so a click without a drag leaves no preview behind.
  zoperators::FlushConstruction(m_pView);
  m_pView->SetGeometryChanged();
  m_pView->Update();
  return ZOpConstructSphere::OnLButtonUp(e);
}
