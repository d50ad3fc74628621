/*
 * Drags a rubber rectangle in the windowspace segment and keeps its two corners for derived
 * operators. The press saves the segment's colour and visibility, moves redraw the rectangle, and
 * the release restores both settings. Only a release away from the start stores the corners in
 * m_RectangleFirst and m_RectangleSecond, sets m_bRectangleReady and returns 3.
 */
#include "operators/ZOpConstructRectangle.h"

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "foundation/detail/ZOpenSegment.h"
#include "rendering/ZConstantFrameRate.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

using OpenKey = zv_detail::ZOpenKey;

namespace {

// Switched on at the press and off at the release; for a view without a frame rate object nothing
// happens.
void holdDetail(ZBaseView* view, bool hold) {
  if (ZConstantFrameRate* rate = view->GetConstantFrameRateObject()) rate->SetDisableIncreaseTemp(hold);
}

}  // namespace

ZOpConstructRectangle::ZOpConstructRectangle(ZBaseView* view, int repeat, int capture, bool centreMarker)
    : ZBaseOperator(view, repeat, capture), m_bRectangleReady(false), m_bCentreMarker(centreMarker) {
  m_SavedVisibility[0] = '\0';
  m_SavedColor[0] = '\0';
}

ZBaseOperator* ZOpConstructRectangle::Clone() { return new ZOpConstructRectangle(m_pView, 0, 1, true); }

int ZOpConstructRectangle::OnLButtonDown(ZEventInfo& e) {
  if (!m_pView) return 1;
  m_ptFirst = e.GetMouseWindowPos();
  holdDetail(m_pView, true);
  // A second press during a drag only moves the start: saving again would take the drag's own
  // marker visibility for the original setting.
  if (m_bOpStarted) return 0;
  m_bRectangleReady = false;
  m_bOpStarted = true;
  // Saved afresh at every interaction: what an earlier press saw may be gone since.
  m_SavedColor[0] = '\0';
  m_SavedVisibility[0] = '\0';
  OpenKey windowspace(m_pView->GetWindowspaceKey());
  if (ZC_Show_Existence("color") > 0) ZC_Show_Color(m_SavedColor);
  if (ZC_Show_Existence("visibility") > 0) ZC_Show_Visibility(m_SavedVisibility);
  return 0;
}

int ZOpConstructRectangle::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZBaseOperator::OnLButtonDownAndMove(e);
  m_ptNew = e.GetMouseWindowPos();
  {
    OpenKey windowspace(m_pView->GetWindowspaceKey());
    ZC_Flush_Geometry(".");
    ZUtility::InsertRectangle(".", m_ptFirst.x, m_ptFirst.y, m_ptNew.x, m_ptNew.y, 0, true);
    if (m_bCentreMarker) {
      const ZPoint mid = (m_ptFirst + m_ptNew) * 0.5f;
      ZC_Insert_Marker(mid.x, mid.y, mid.z);
      ZC_Set_Visibility("markers = on");
    }
  }
  m_pView->Update();
  return 0;
}

int ZOpConstructRectangle::OnLButtonUp(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZBaseOperator::OnLButtonUp(e);
  m_bOpStarted = false;
  {
    OpenKey windowspace(m_pView->GetWindowspaceKey());
    ZC_Flush_Geometry(".");
    // Cleared first, so that a segment that had no setting of its own ends up without one again.
    ZC_UnSet_Color();
    ZC_UnSet_Visibility();
    // An empty text is no setting: the graphics system would refuse it.
    if (m_SavedColor[0]) ZC_Set_Color(m_SavedColor);
    if (m_SavedVisibility[0]) ZC_Set_Visibility(m_SavedVisibility);
  }
  m_ptNew = e.GetMouseWindowPos();
  holdDetail(m_pView, false);
  m_pView->Update();
  if (m_ptNew.x == m_ptFirst.x && m_ptNew.y == m_ptFirst.y) return 2;
  // Kept in drag order, not sorted: a drag from right to left leaves the larger x in the first
  // corner.
  m_RectangleFirst = m_ptFirst;
  m_RectangleSecond = m_ptNew;
  m_bRectangleReady = true;
  return 3;
}

int ZOpConstructRectangle::OnRButtonUp(ZEventInfo& e) { return OnLButtonUp(e); }
