/*
 * Stores a dragged circle as markup on release. The base operator works out the radius, and the
 * shape is then drawn through a callback given to the shared markup code; a release back on the
 * centre stores nothing.
 */
#include "operators/ZOpMarkupCircle.h"

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/detail/ZMarkupSupport.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

using OpenKey = zv_detail::ZOpenKey;

ZOpMarkupCircle::ZOpMarkupCircle(ZBaseView* view, int repeat, int capture)
    : ZOpConstructCircle(view, repeat, capture, false) {}

ZBaseOperator* ZOpMarkupCircle::Clone() { return new ZOpMarkupCircle(m_pView, 0, 1); }

int ZOpMarkupCircle::OnLButtonUp(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return 1;
  ZOpConstructCircle::OnLButtonUp(e);
  m_ptNew = e.GetMouseViewpointPos();
  if (m_ptFirst.Equal(m_ptNew, 1e-5f)) {
    // Back on the centre: no circle, and no rubber band left over from the drag either.
    OpenKey construction(m_pView->GetConstructionKey());
    ZC_Flush_Geometry(".");
    return 2;
  }
  zv_markup::StoreShape(m_pView, "circle", [this] {
    // Keeps the circle visible when it is seen from behind.
    ZC_Set_Heuristics("no backplane culling");
    ZUtility::CreateAxisCircle(m_ptFirst, m_Radius, 0, true);
  });
  m_pView->Update();
  m_bOpStarted = false;
  return 3;
}
