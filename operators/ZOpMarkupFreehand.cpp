/*
 * Records a freehand stroke as ink while the button is held and stores it as a polyline in a
 * markup layer on release. During the drag the ink lives in window coordinates in a temporary
 * segment. The release reads the points back, clears that segment, converts the points to world
 * space and passes them to CreateMarkupFreehand.
 */
#include "operators/ZOpMarkupFreehand.h"

#include <vector>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/detail/ZMarkupSupport.h"
#include "utility/ZSegmentPathGuard.h"
#include "zelvar/zc.h"

using OpenKey = zv_detail::ZOpenKey;

ZOpMarkupFreehand::ZOpMarkupFreehand(ZBaseView* view, int repeat, int capture)
    : ZBaseOperator(view, repeat, capture), m_InkKey(-1), m_LastPoint(0, 0, 0) {}

ZBaseOperator* ZOpMarkupFreehand::Clone() { return new ZOpMarkupFreehand(m_pView, 0, 1); }

int ZOpMarkupFreehand::OnLButtonDown(ZEventInfo& e) {
  if (!m_pView) return 1;
  m_ptNew = e.GetMouseWindowPos();
  {
    OpenKey windowspace(m_pView->GetWindowspaceKey());
    ZC_Open_Segment("MarkupFreehand");
    if (!m_bOpStarted) {
      m_bOpStarted = true;
      // Starts a fresh stroke, so its first point is not joined to the last point of an earlier
      // one. The key of this first insertion is kept because later ink extends the same line.
      ZC_Restart_Ink();
      m_InkKey = ZC_Insert_Ink(m_ptNew.x, m_ptNew.y, m_ptNew.z);
    } else {
      ZC_Insert_Ink(m_ptNew.x, m_ptNew.y, m_ptNew.z);
    }
    ZC_Set_Rendering_Options("no frame buffer effects");
    ZC_Close_Segment();
  }
  m_LastPoint = m_ptNew;
  return 0;
}

int ZOpMarkupFreehand::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZBaseOperator::OnLButtonDownAndMove(e);
  m_ptNew = e.GetMouseWindowPos();
  {
    OpenKey windowspace(m_pView->GetWindowspaceKey());
    ZC_Open_Segment("MarkupFreehand");
    ZC_Insert_Ink(m_ptNew.x, m_ptNew.y, m_ptNew.z);
    ZC_Close_Segment();
  }
  m_LastPoint = m_ptNew;
  m_pView->Update();
  return 0;
}

int ZOpMarkupFreehand::OnLButtonUp(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZBaseOperator::OnLButtonUp(e);
  std::vector<ZPoint> points;
  int count = 0;
  // The ink may have been deleted during the drag; the count then stays 0 and nothing is stored.
  if (m_InkKey != -1 && ZC_Show_Original_Key(m_InkKey) != -1) ZC_Show_Polyline_Count(m_InkKey, &count);
  if (count > 0) {
    points.assign(static_cast<size_t>(count), ZPoint(0, 0, 0));
    ZC_Show_Polyline(m_InkKey, &count, &points[0].x);
  }
  {
    OpenKey windowspace(m_pView->GetWindowspaceKey());
    // Comes after the points have been copied out, because it deletes the ink line. The search
    // pattern also reaches the child segment that holds it.
    ZC_Flush_Geometry("...");
  }
  m_InkKey = -1;
  m_pView->Update();
  if (!points.empty()) {
    {
      OpenKey scene(m_pView->GetSceneKey());
      for (ZPoint& p : points) ZC_Compute_Coordinates(".", "local window", &p.x, "world", &p.x);
    }
    CreateMarkupFreehand(m_pView, "Freehand", static_cast<unsigned int>(points.size()), points.data(),
                         m_pView->GetEmitMessageFunction() != nullptr);
    m_pView->Update();
  }
  m_bOpStarted = false;
  return 3;
}

// Adds the points, already in world space, as a dashed polyline to a segment of the target layer.
// Without a layer nothing is stored, and a message goes out only if the caller asks for it.
void ZOpMarkupFreehand::CreateMarkupFreehand(ZBaseView* view, const char* name, unsigned int count, ZPoint* points,
                                             bool emit) {
  // The name becomes a segment of the layer: one plain name, never a path out of it.
  if (!view || !points || count == 0 || !ZSegmentPathGuard::IsSafeRelativeName(name)) return;
  const long layer = zv_markup::TargetLayer(view);
  if (layer == -1) return;
  long stroke = -1;
  {
    OpenKey open(layer);
    stroke = ZC_Open_Segment(name);
    ZC_Insert_Polyline(static_cast<int>(count), &points[0].x);
    ZC_Set_Line_Pattern("(----)");
    ZC_Close_Segment();
  }
  if (stroke != 0 && emit) zv_markup::EmitShape(view, stroke);
}
