/*
 * Draws a circle preview while the left button is dragged and keeps its centre and radius in the
 * operator. The press fixes the centre, each move away from it replaces the circle in the
 * construction segment, and a release elsewhere erases the preview while m_ptFirst and m_Radius
 * stay. All positions are viewpoint coordinates.
 */
#include "operators/ZOpConstructCircle.h"

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/detail/ZConstructionPreview.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

using OpenKey = zv_detail::ZOpenKey;

ZOpConstructCircle::ZOpConstructCircle(ZBaseView* view, int repeat, int capture, bool flag)
    : ZBaseOperator(view, repeat, capture), m_Radius(0), m_bFlag(flag) {}

ZBaseOperator* ZOpConstructCircle::Clone() { return new ZOpConstructCircle(m_pView, 0, 1, true); }

int ZOpConstructCircle::OnLButtonDown(ZEventInfo& e) {
  m_ptFirst = e.GetMouseViewpointPos();
  m_bOpStarted = true;
  return 0;
}

int ZOpConstructCircle::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZBaseOperator::OnLButtonDownAndMove(e);
  m_ptNew = e.GetMouseViewpointPos();
  if (m_ptNew.x == m_ptFirst.x && m_ptNew.y == m_ptFirst.y) return 2;
  m_Radius = zoperators::Distance(m_ptFirst, m_ptNew);
  {
    OpenKey construction(m_pView->GetConstructionKey());
    // The previous circle has to go first, or every move would add another one.
    ZC_Flush_Geometry(".");
    ZC_Set_Color("geometry = red");
    ZUtility::CreateAxisCircle(m_ptFirst, m_Radius, 0, true);
  }
  m_pView->Update();
  return 0;
}

int ZOpConstructCircle::OnLButtonUp(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZBaseOperator::OnLButtonUp(e);
  m_bOpStarted = false;
  m_ptNew = e.GetMouseViewpointPos();
  // Only an exact return to the start in x and y counts as no circle.
  if (m_ptNew.x == m_ptFirst.x && m_ptNew.y == m_ptFirst.y) return 2;
  m_Radius = zoperators::Distance(m_ptFirst, m_ptNew);
  {
    OpenKey construction(m_pView->GetConstructionKey());
    ZC_Flush_Geometry(".");
    ZC_UnSet_One_Visibility("markers");
  }
  m_pView->Update();
  return 3;
}
