/*
 * Ends a NURBS curve on a double click and stores it in the model. The base operator completes the
 * points, weights and knots, the points go from window to world space and then through the inverse
 * of the segment's own matrix, and the curve is inserted there.
 */
#include "operators/ZOpCreateNurbsCurve.h"

#include "core/ZBaseView.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/detail/ZCreationSupport.h"
#include "zelvar/zc.h"

ZOpCreateNurbsCurve::ZOpCreateNurbsCurve(ZBaseView* view, int repeat, int capture)
    : ZOpConstructNurbsCurve(view, repeat, capture) {}

ZBaseOperator* ZOpCreateNurbsCurve::Clone() { return new ZOpCreateNurbsCurve(m_pView, 0, 1); }

int ZOpCreateNurbsCurve::OnLButtonDblClk(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return 0;
  // The clicks of this entry: the points array may still hold an earlier entry's points.
  int clicks = 0;
  ZC_Show_Polyline_Count(m_PolylineKey, &clicks);
  // A curve needs one point more than its degree: with degree 3, three clicks return here and
  // leave the entry open, while four go on.
  if (clicks <= m_Degree) return 0;
  ZOpConstructNurbsCurve::OnLButtonDblClk(e);
  {
    zv_detail::ZOpenKey construction(m_pView->GetConstructionKey());
    for (int i = 0; i < m_PointCount; ++i) {
      const ZPoint in = m_pPoints[i];
      ZC_Compute_Coordinates(".", "local window", &in.x, "world", &m_pPoints[i].x);
    }
  }
  {
    zoperators::OpenModelChild curves(m_pView, "curves");
    float own[16], inverse[16];
    if (ZC_Show_Existence("modelling matrix") > 0 && ZC_Show_Modelling_Matrix(own)) {
      // The adjoint exists even for a singular matrix, where the inverse fails.
      if (!ZC_Compute_Matrix_Inverse(own, inverse)) ZC_Compute_Matrix_Adjoint(own, inverse);
      ZC_Compute_Transformed_Points(m_PointCount, &m_pPoints[0].x, inverse, &m_pPoints[0].x);
    }
    ZC_Insert_NURBS_Curve(m_Degree, m_PointCount, &m_pPoints[0].x, m_pWeights, m_pKnots,
                          static_cast<float>(m_StartParameter), static_cast<float>(m_EndParameter));
    ZC_Set_Visibility("lines=on");
  }
  m_pView->Update();
  return 0;
}
