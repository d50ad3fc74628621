/*
 * Ends a polyline on a double click and stores it in the model. The base operator finishes the
 * point list first, then the points are taken from window coordinates into the object space of a
 * child segment and inserted there.
 */
#include "operators/ZOpCreatePolyline.h"

#include "core/ZBaseView.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/detail/ZCreationSupport.h"
#include "zelvar/zc.h"

ZOpCreatePolyline::ZOpCreatePolyline(ZBaseView* view, int repeat, int capture)
    : ZOpConstructPolyline(view, repeat, capture) {}

ZBaseOperator* ZOpCreatePolyline::Clone() { return new ZOpCreatePolyline(m_pView, 0, 1); }

int ZOpCreatePolyline::OnLButtonDblClk(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return 3;
  ZOpConstructPolyline::OnLButtonDblClk(e);
  float toWorld[16], toObject[16], product[16];
  {
    zv_detail::ZOpenKey scene(m_pView->GetSceneKey());
    ZC_Compute_Transform(".", "local window", "world", toWorld);
  }
  {
    zoperators::OpenModelChild child(m_pView, GetName());
    zoperators::WorldToObject(toObject);
    // Both steps are joined into one matrix, window to world first, so the points are transformed
    // in place only once.
    ZC_Compute_Matrix_Product(toWorld, toObject, product);
    if (m_PointCount > 0) {
      ZC_Compute_Transformed_Points(m_PointCount, &m_pPoints[0].x, product, &m_pPoints[0].x);
      ZC_Insert_Polyline(m_PointCount, &m_pPoints[0].x);
    }
    ZC_Set_Visibility("lines=on");
    ZC_Set_Rendering_Options("nurbs curve = (budget = 10000, maximum angle = 10)");
  }
  m_pView->Update();
  return 3;
}
