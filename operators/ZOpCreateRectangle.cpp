/*
 * Turns the rectangle dragged with the base operator into a polygon in the model on release. Its
 * corners go from window to world space under the scene segment, then to object space under the
 * child segment that receives them.
 */
#include "operators/ZOpCreateRectangle.h"

#include "core/ZBaseView.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/detail/ZCreationSupport.h"
#include "zelvar/zc.h"

ZOpCreateRectangle::ZOpCreateRectangle(ZBaseView* view, int repeat, int capture, bool)
    : ZOpConstructRectangle(view, repeat, capture, true) {}

ZBaseOperator* ZOpCreateRectangle::Clone() { return new ZOpCreateRectangle(m_pView, 0, 1, true); }

int ZOpCreateRectangle::OnLButtonUp(ZEventInfo& e) {
  if (!m_bOpStarted) return 3;
  const int result = ZOpConstructRectangle::OnLButtonUp(e);
  if (result != 3) return result;
  const ZPoint a = m_RectangleFirst, b = m_RectangleSecond;
  // The corners run round the outline so that the edges do not cross: (0,0) and (2,1) give (0,0),
  // (0,1), (2,1), (2,0).
  ZPoint points[4] = {ZPoint(a.x, a.y, a.z), ZPoint(a.x, b.y, 0), ZPoint(b.x, b.y, b.z), ZPoint(b.x, a.y, 0)};
  {
    zv_detail::ZOpenKey scene(m_pView->GetSceneKey());
    for (ZPoint& p : points) {
      const ZPoint in = p;
      ZC_Compute_Coordinates(".", "outer window", &in.x, "world", &p.x);
    }
  }
  {
    zoperators::OpenModelChild child(m_pView, GetName());
    for (ZPoint& p : points) {
      const ZPoint in = p;
      ZC_Compute_Coordinates(".", "world", &in.x, "object", &p.x);
    }
    ZC_Insert_Polygon(4, &points[0].x);
  }
  m_pView->Update();
  return 3;
}
