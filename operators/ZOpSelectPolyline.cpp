#include "operators/ZOpSelectPolyline.h"

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "operators/detail/ZFenceSelection.h"

ZOpSelectPolyline::ZOpSelectPolyline(ZBaseView* view, int repeat, int capture)
    : ZOpConstructPolyline(view, repeat, capture) {}

ZBaseOperator* ZOpSelectPolyline::Clone() { return new ZOpSelectPolyline(m_pView, 0, 1); }

int ZOpSelectPolyline::OnLButtonDblClk(ZEventInfo& e) {
  const int result = ZOpConstructPolyline::OnLButtonDblClk(e);
  // Only a fence ended now selects: a stray double click would select the previous fence again.
  if (result != 3 || !m_pPoints) return result;
  zoperators::SelectByFence(m_pView, m_pPoints, m_PointCount, false, e.GetFlags());
  return 3;
}
