/*
 * Collects a polyline click by click. The first press starts an ink polyline in the windowspace
 * segment and keeps its key, later presses append to it, and moves in between redraw one rubber
 * line from m_LastPoint to the pointer. A double click copies the ink into m_pPoints, erases the
 * drawing and ends the operation. The operator owns m_pPoints, which is null while m_PointCount is
 * zero.
 */
#include "operators/ZOpConstructPolyline.h"

#include <algorithm>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "foundation/detail/ZOpenSegment.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

using OpenKey = zv_detail::ZOpenKey;

ZOpConstructPolyline::ZOpConstructPolyline(ZBaseView* view, int repeat, int capture)
    : ZBaseOperator(view, repeat, capture), m_PolylineKey(-1), m_pPoints(nullptr), m_PointCount(0) {}

// The copy gets a point array of its own but the same polyline key, so both name the same ink.
ZOpConstructPolyline::ZOpConstructPolyline(const ZOpConstructPolyline& o)
    : ZBaseOperator(o), m_PolylineKey(o.m_PolylineKey), m_LastPoint(o.m_LastPoint), m_pPoints(nullptr),
      m_PointCount(0) {
  resizePoints(o.m_PointCount);
  std::copy(o.m_pPoints, o.m_pPoints + o.m_PointCount, m_pPoints);
}

ZOpConstructPolyline& ZOpConstructPolyline::operator=(const ZOpConstructPolyline& o) {
  // Without this test resizePoints would delete the source's points before they are copied.
  if (this == &o) return *this;
  ZBaseOperator::operator=(o);
  m_PolylineKey = o.m_PolylineKey;
  m_LastPoint = o.m_LastPoint;
  resizePoints(o.m_PointCount);
  std::copy(o.m_pPoints, o.m_pPoints + o.m_PointCount, m_pPoints);
  return *this;
}

ZOpConstructPolyline::~ZOpConstructPolyline() {
  // An operator destroyed in the middle of its input has to remove its ink and rubber line itself;
  // after a double click that is already done.
  if (m_bOpStarted && m_pView) {
    {
      OpenKey windowspace(m_pView->GetWindowspaceKey());
      ZC_Flush_Geometry(".");
      if (ZUtility::SegmentExists("line")) ZC_Delete_Segment("line");
    }
    m_pView->Update();
    m_bOpStarted = false;
  }
  delete[] m_pPoints;
}

ZBaseOperator* ZOpConstructPolyline::Clone() { return new ZOpConstructPolyline(m_pView, 0, 1); }

// Old points are discarded, not carried over. Pointer and count are cleared before the allocation,
// so a failed one leaves an empty array and not a dangling pointer.
void ZOpConstructPolyline::resizePoints(int count) {
  delete[] m_pPoints;
  m_pPoints = nullptr;
  m_PointCount = 0;
  if (count <= 0) return;
  m_pPoints = new ZPoint[static_cast<size_t>(count)];
  m_PointCount = count;
}

bool ZOpConstructPolyline::readInk() {
  int count = 0;
  ZC_Show_Polyline_Count(m_PolylineKey, &count);
  resizePoints(count);
  if (count <= 0) return false;
  ZC_Show_Polyline(m_PolylineKey, &count, &m_pPoints[0].x);
  return true;
}

int ZOpConstructPolyline::OnLButtonDown(ZEventInfo& e) {
  if (!m_pView) return 1;
  m_ptNew = e.GetMouseWindowPos();
  {
    OpenKey windowspace(m_pView->GetWindowspaceKey());
    if (m_bOpStarted) {
      ZC_Insert_Ink(m_ptNew.x, m_ptNew.y, m_ptNew.z);
    } else {
      m_bOpStarted = true;
      ZC_Restart_Ink();  // a polyline of its own, not one another ink user left current
      m_PolylineKey = ZC_Insert_Ink(m_ptNew.x, m_ptNew.y, m_ptNew.z);
    }
  }
  m_LastPoint = m_ptNew;
  return 0;
}

int ZOpConstructPolyline::OnNoButtonDownAndMove(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZBaseOperator::OnNoButtonDownAndMove(e);
  m_ptNew = e.GetMouseWindowPos();
  {
    OpenKey windowspace(m_pView->GetWindowspaceKey());
    ZC_Open_Segment("line");
    ZC_Flush_Geometry(".");
    ZC_Insert_Line(m_LastPoint.x, m_LastPoint.y, m_LastPoint.z, m_ptNew.x, m_ptNew.y, m_ptNew.z);
    ZC_Close_Segment();
  }
  m_pView->Update();
  return 0;
}

int ZOpConstructPolyline::OnLButtonDblClk(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZBaseOperator::OnLButtonDblClk(e);
  // Must come before the flush, which erases the ink that is read here.
  readInk();
  {
    OpenKey windowspace(m_pView->GetWindowspaceKey());
    ZC_Flush_Geometry("...");
    ZC_Open_Segment("line");
    ZC_Flush_Geometry(".");
    ZC_Close_Segment();
  }
  m_pView->Update();
  m_bOpStarted = false;
  return 3;
}
