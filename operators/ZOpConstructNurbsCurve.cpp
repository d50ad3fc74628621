/*
 * Draws a NURBS curve preview from the points the user clicks. The base class gathers the clicks
 * as an ink polyline in window coordinates; here they are read back, carried into world space and
 * used as control points of a curve in the "curve" segment under the construction segment. While
 * the pointer moves, its position serves as one more control point at the end. A double click or
 * the middle button ends the input and removes the preview.
 */
#include "operators/ZOpConstructNurbsCurve.h"

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "foundation/detail/ZOpenSegment.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

using OpenKey = zv_detail::ZOpenKey;

namespace {

// Window points to world points, through the camera the construction segment sees.
void toWorld(ZBaseView* view, ZPoint* points, int count) {
  OpenKey construction(view->GetConstructionKey());
  for (int i = 0; i < count; ++i) {
    // Copied first, since the result is written over the same point.
    const ZPoint in = points[i];
    ZC_Compute_Coordinates(".", "local window", &in.x, "world", &points[i].x);
  }
}

}  // namespace

ZOpConstructNurbsCurve::ZOpConstructNurbsCurve(ZBaseView* view, int repeat, int capture)
    : ZOpConstructPolyline(view, repeat, capture), m_Degree(2), m_pWeights(nullptr), m_pKnots(nullptr),
      m_StartParameter(0), m_EndParameter(1), m_bReload(true) {}

ZOpConstructNurbsCurve::~ZOpConstructNurbsCurve() {
  if (!m_pView) return;
  OpenKey construction(m_pView->GetConstructionKey());
  if (ZUtility::SegmentExists("curve")) ZC_Flush_Geometry("curve");
}

ZBaseOperator* ZOpConstructNurbsCurve::Clone() { return new ZOpConstructNurbsCurve(m_pView, 0, 1); }

// Needs a view and a filled m_pPoints; the callers see to that by testing the click count against
// m_Degree.
void ZOpConstructNurbsCurve::showCurve() {
  {
    OpenKey construction(m_pView->GetConstructionKey());
    ZC_Open_Segment("curve");
    ZC_Flush_Geometry(".");
    ZC_Insert_NURBS_Curve(m_Degree, m_PointCount, &m_pPoints[0].x, m_pWeights, m_pKnots,
                          static_cast<float>(m_StartParameter), static_cast<float>(m_EndParameter));
    ZC_Close_Segment();
  }
  m_pView->Update();
}

int ZOpConstructNurbsCurve::OnLButtonDown(ZEventInfo& e) {
  const int result = ZOpConstructPolyline::OnLButtonDown(e);
  if (!m_pView) return result;
  int count = 0;
  ZC_Show_Polyline_Count(m_PolylineKey, &count);
  // The base class has already added this click, so it counts: with degree 2 the curve first
  // appears at the third click.
  if (count > m_Degree && readInk()) {
    toWorld(m_pView, m_pPoints, m_PointCount);
    showCurve();
  }
  m_bReload = true;
  return 0;
}

int ZOpConstructNurbsCurve::OnNoButtonDownAndMove(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZOpConstructPolyline::OnNoButtonDownAndMove(e);
  ZOpConstructPolyline::OnNoButtonDownAndMove(e);
  m_ptNew = e.GetMouseWindowPos();
  if (m_ptNew.Equal(m_LastPoint, 1e-5f)) return ZOpConstructPolyline::OnNoButtonDownAndMove(e);
  int count = 0;
  ZC_Show_Polyline_Count(m_PolylineKey, &count);
  if (count <= m_Degree) return 0;
  if (m_bReload) {
    // The first move after a click reads the clicks again; later ones only move the pointer's point.
    resizePoints(count + 1);
    int read = count;
    ZC_Show_Polyline(m_PolylineKey, &read, &m_pPoints[0].x);
    m_pPoints[count] = m_ptNew;
    toWorld(m_pView, m_pPoints, m_PointCount);
    m_bReload = false;
  } else if (m_PointCount == count + 1) {
    // The buffer already holds the clicks in world space, say 3 of them in 4 slots, so only the
    // last slot is replaced, by a position that needs no conversion.
    m_pPoints[count] = e.GetMouseWorldPos();
  }
  showCurve();
  return 0;
}

int ZOpConstructNurbsCurve::OnLButtonDblClk(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZBaseOperator::OnLButtonDblClk(e);
  ZOpConstructPolyline::OnLButtonDblClk(e);
  {
    OpenKey construction(m_pView->GetConstructionKey());
    ZC_Flush_Geometry("...");
    if (ZUtility::SegmentExists("curve")) ZC_Delete_Segment("curve");
  }
  m_bOpStarted = false;
  m_bReload = true;
  m_pView->Update();
  return 3;
}

int ZOpConstructNurbsCurve::OnMButtonDown(ZEventInfo& e) {
  // The press comes first so that the point under the pointer joins the polyline before the input
  // is closed.
  OnLButtonDown(e);
  return OnLButtonDblClk(e);
}
