/*
 * Turns a finished rubber-band rectangle into stored markup. On release the two window corners are
 * converted to viewpoint coordinates, set at the distance of the camera target, converted to world
 * coordinates and stored as a polyline.
 */
#include "operators/ZOpMarkupRectangle.h"

#include <cmath>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "foundation/ZCamera.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/detail/ZMarkupSupport.h"
#include "zelvar/zc.h"

using OpenKey = zv_detail::ZOpenKey;

ZOpMarkupRectangle::ZOpMarkupRectangle(ZBaseView* view, int repeat, int capture)
    : ZOpConstructRectangle(view, repeat, capture, false) {}

ZBaseOperator* ZOpMarkupRectangle::Clone() { return new ZOpMarkupRectangle(m_pView, 0, 1); }

int ZOpMarkupRectangle::OnLButtonUp(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return 1;
  ZOpConstructRectangle::OnLButtonUp(e);
  m_ptNew = e.GetMouseWindowPos();
  // A click without a drag has no area, so nothing is stored.
  if (m_ptNew.x == m_ptFirst.x && m_ptNew.y == m_ptFirst.y) return 2;
  m_RectangleFirst = m_ptFirst;
  m_RectangleSecond = m_ptNew;
  m_bRectangleReady = true;

  ZPoint first = m_ptFirst, second = m_ptNew;
  ZPoint outline[5];
  {
    // The conversions below work on ".", so the scene has to be the open segment.
    OpenKey scene(m_pView->GetSceneKey());
    ZC_Compute_Coordinates(".", "local window", &first.x, "viewpoint", &first.x);
    ZC_Compute_Coordinates(".", "local window", &second.x, "viewpoint", &second.x);
    ZCamera camera;
    m_pView->GetCamera(&camera);
    const ZPoint sight = camera.target - camera.position;
    // One depth for all corners keeps the outline flat to the viewer. A sight vector of (0, 3, 4)
    // gives 5.
    const float d = std::sqrt(sight.x * sight.x + sight.y * sight.y + sight.z * sight.z);
    outline[0] = ZPoint(first.x, first.y, d);
    outline[1] = ZPoint(first.x, second.y, d);
    outline[2] = ZPoint(second.x, second.y, d);
    outline[3] = ZPoint(second.x, first.y, d);
    // The fifth point repeats the first to close the outline.
    outline[4] = outline[0];
    for (ZPoint& p : outline) ZC_Compute_Coordinates(".", "viewpoint", &p.x, "world", &p.x);
  }
  zv_markup::StoreShape(m_pView, "rectangle", [&outline] { ZC_Insert_Polyline(5, &outline[0].x); });
  m_pView->Update();
  m_bOpStarted = false;
  return 3;
}
