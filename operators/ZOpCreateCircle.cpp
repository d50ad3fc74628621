/*
 * Turns the circle dragged out with the base operator into model geometry when the button is
 * released. The centre is taken from viewpoint to world space, then into the object space of a
 * child segment of the model, and the circle is inserted there with its normal along the camera's
 * line of sight.
 */
#include "operators/ZOpCreateCircle.h"

#include "core/ZBaseView.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/detail/ZConstructionPreview.h"
#include "operators/detail/ZCreationSupport.h"
#include "foundation/ZCamera.h"
#include "zelvar/zc.h"

ZOpCreateCircle::ZOpCreateCircle(ZBaseView* view, int repeat, int capture, bool)
    : ZOpConstructCircle(view, repeat, capture, true) {}

ZBaseOperator* ZOpCreateCircle::Clone() { return new ZOpCreateCircle(m_pView, 0, 1, true); }

int ZOpCreateCircle::OnLButtonUp(ZEventInfo& e) {
  if (!m_bOpStarted) return 3;
  const int result = ZOpConstructCircle::OnLButtonUp(e);
  if (result != 3) return result;
  ZPoint centre;
  {
    zv_detail::ZOpenKey construction(m_pView->GetConstructionKey());
    centre = zoperators::ViewpointToWorld(m_ptFirst);
  }
  ZCamera camera;
  m_pView->GetCamera(&camera);
  {
    zoperators::OpenModelChild child(m_pView, GetName());
    const ZPoint world = centre;
    ZC_Compute_Coordinates(".", "world", &world.x, "object", &centre.x);
    float toObject[16];
    zoperators::WorldToObject(toObject);
    const ZPoint view = camera.target - camera.position;
    // The direction travels as a plane with d = 0 because a normal has to be transformed like a
    // plane, not like a point, to stay perpendicular under uneven scaling.
    const float plane[4] = {view.x, view.y, view.z, 0};
    float transformed[4];
    ZC_Compute_Transformed_Plane(plane, toObject, transformed);
    const ZPoint normal = zoperators::Normalized(ZPoint(transformed[0], transformed[1], transformed[2]));
    ZC_Insert_Circle_By_Radius(&centre.x, m_Radius, &normal.x);
  }
  m_pView->Update();
  return 3;
}
