#include "operators/ZOpCreateCuboid.h"

#include "core/ZEventInfo.h"
#include "operators/detail/ZCreationSupport.h"
#include "zelvar/zc.h"

ZOpCreateCuboid::ZOpCreateCuboid(ZBaseView* view, int repeat, int capture) : ZOpConstructCuboid(view, repeat, capture) {}

ZBaseOperator* ZOpCreateCuboid::Clone() { return new ZOpCreateCuboid(m_pView, 0, 1); }

int ZOpCreateCuboid::OnLButtonDown(ZEventInfo& e) {
  m_ptNew = e.GetMouseViewpointPos();
  // Level with the first corner the box has no height, and its top corners would be an earlier
  // move's.
  if (m_bOpStarted && m_pView && !m_ptNew.Equal(m_ptFirst, 1e-5f) && m_ptNew.y != m_ptFirst.y) {
    CreateCuboid(m_ptNew);
    zoperators::OpenModelChild child(m_pView, GetName());
    float toObject[16];
    zoperators::WorldToObject(toObject);
    ZC_Compute_Transformed_Points(8, &m_Corners[0].x, toObject, &m_Corners[0].x);
    ZC_Insert_Shell(8, &m_Corners[0].x, 30, m_FaceList);
  }
  return ZOpConstructCuboid::OnLButtonDown(e);
}
