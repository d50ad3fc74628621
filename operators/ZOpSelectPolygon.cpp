/*
 * Selects with a closed fence: the base class collects the points, and the double click that ends
 * the polyline draws it as a polygon and passes it to SelectByFence. The polygon stays until the
 * next press or the operator's destruction.
 */
#include "operators/ZOpSelectPolygon.h"

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "operators/detail/ZFenceSelection.h"
#include "zelvar/zc.h"

namespace {

void flushWindowspace(ZBaseView* view) {
  ZC_Open_Segment_By_Key(view->GetWindowspaceKey());
  ZC_Flush_Geometry(".");
  ZC_Close_Segment();
}

}  // namespace

ZOpSelectPolygon::ZOpSelectPolygon(ZBaseView* view, int repeat, int capture)
    : ZOpConstructPolyline(view, repeat, capture), m_bClearOnNextPress(true) {}

ZOpSelectPolygon::~ZOpSelectPolygon() {
  if (!m_pView) return;
  flushWindowspace(m_pView);
  m_pView->Update();
}

ZBaseOperator* ZOpSelectPolygon::Clone() { return new ZOpSelectPolygon(m_pView, 0, 1); }

int ZOpSelectPolygon::OnLButtonDown(ZEventInfo& e) {
  // The flag is set when a fence ends, so only the first press of the next one wipes the old
  // polygon; later presses keep what has been drawn so far.
  if (m_pView && m_bClearOnNextPress) {
    flushWindowspace(m_pView);
    m_pView->Update();
    m_bClearOnNextPress = false;
  }
  ZOpConstructPolyline::OnLButtonDown(e);
  return 3;
}

int ZOpSelectPolygon::OnLButtonDblClk(ZEventInfo& e) {
  const int result = ZOpConstructPolyline::OnLButtonDblClk(e);
  // Only a fence ended now selects: a stray double click would select the previous fence again.
  if (result != 3 || !m_pPoints) return result;
  if (m_PointCount > 0) {
    ZC_Open_Segment_By_Key(m_pView->GetWindowspaceKey());
    ZC_Insert_Polygon(m_PointCount, &m_pPoints[0].x);
    ZC_Close_Segment();
    m_pView->Update();
  }
  zoperators::SelectByFence(m_pView, m_pPoints, m_PointCount, true, e.GetFlags());
  m_bClearOnNextPress = true;
  return 3;
}
