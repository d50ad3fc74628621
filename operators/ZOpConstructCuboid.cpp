/*
 * Previews a box in steps: press and drag span a square base, the release fixes it, moves with the
 * button up set the height, and a second press ends the operation. m_bOpStarted stays true from
 * the first press to the second, which is how OnLButtonDown tells them apart. The shape is worked
 * out in viewpoint coordinates from m_ptFirst and the second corner, while m_Corners holds it in
 * world coordinates and is shown as markers.
 */
#include "operators/ZOpConstructCuboid.h"

#include <algorithm>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/detail/ZConstructionPreview.h"
#include "zelvar/zc.h"

using OpenKey = zv_detail::ZOpenKey;

namespace {

// Six faces, each the number 4 followed by four indices into m_Corners, where 0 to 3 are the base
// and 4 to 7 the same corners at the other height: 4, 0, 1, 2, 3 is the base itself.
const int kFaces[30] = {4, 0, 1, 2, 3, 4, 4, 5, 1, 0, 4, 5, 6, 2, 1, 4, 7, 6, 5, 4, 4, 7, 4, 0, 3, 4, 6, 7, 3, 2};

}  // namespace

ZOpConstructCuboid::ZOpConstructCuboid(ZBaseView* view, int repeat, int capture)
    : ZBaseOperator(view, repeat, capture), m_SecondCorner(0, 0, 0) {
  std::fill(m_Corners, m_Corners + 8, ZPoint(0, 0, 0));
  std::copy(kFaces, kFaces + 30, m_FaceList);
}

ZBaseOperator* ZOpConstructCuboid::Clone() { return new ZOpConstructCuboid(m_pView, 0, 1); }

void ZOpConstructCuboid::CreateSquare(const ZPoint& f, const ZPoint& s) {
  if (!m_pView) return;
  // The width is signed and doubles as the depth, so only x of the second point matters: f = (1,
  // 0, 0) and s.x = 3 give w = -2 and a far edge at z = -2.
  const float w = f.x - s.x;
  const ZPoint base[4] = {ZPoint(f.x, f.y, f.z), ZPoint(s.x, f.y, f.z), ZPoint(s.x, f.y, f.z + w),
                          ZPoint(f.x, f.y, f.z + w)};
  {
    OpenKey scene(m_pView->GetSceneKey());
    for (int i = 0; i < 4; ++i) m_Corners[i] = zoperators::ViewpointToWorld(base[i]);
  }
  // The scene is closed again by now, so the markers land in the construction segment that the
  // caller holds open.
  for (int i = 0; i < 4; ++i) ZC_Insert_Marker(m_Corners[i].x, m_Corners[i].y, m_Corners[i].z);
}

void ZOpConstructCuboid::CreateCuboid(const ZPoint& p) {
  const ZPoint f = m_ptFirst, s = m_SecondCorner;
  if (p.y == f.y || !m_pView) return;
  const float w = f.x - s.x;
  const ZPoint corners[8] = {ZPoint(f.x, f.y, f.z),     ZPoint(s.x, f.y, f.z),     ZPoint(s.x, f.y, f.z + w),
                             ZPoint(f.x, f.y, f.z + w), ZPoint(f.x, p.y, f.z),     ZPoint(s.x, p.y, f.z),
                             ZPoint(s.x, p.y, f.z + w), ZPoint(f.x, p.y, f.z + w)};
  OpenKey scene(m_pView->GetSceneKey());
  for (int i = 0; i < 8; ++i) m_Corners[i] = zoperators::ViewpointToWorld(corners[i]);
}

int ZOpConstructCuboid::OnLButtonDown(ZEventInfo& e) {
  m_ptNew = e.GetMouseViewpointPos();
  if (!m_bOpStarted) {
    m_ptFirst = m_ptNew;
    m_bOpStarted = true;
    return 0;
  }
  m_bOpStarted = false;
  if (!m_pView) return 0;
  zoperators::FlushConstruction(m_pView);
  m_pView->SetGeometryChanged();
  m_pView->Update();
  return 0;
}

int ZOpConstructCuboid::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZBaseOperator::OnLButtonDownAndMove(e);
  m_ptNew = e.GetMouseViewpointPos();
  if (m_ptNew.Equal(m_ptFirst, 1e-5f)) return 0;
  {
    OpenKey construction(m_pView->GetConstructionKey());
    ZC_Flush_Contents(".", "geometry");
    CreateSquare(m_ptFirst, m_ptNew);
    ZC_Set_Visibility("on");
  }
  m_pView->Update();
  return 0;
}

int ZOpConstructCuboid::OnLButtonUp(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZBaseOperator::OnLButtonUp(e);
  m_ptNew = e.GetMouseViewpointPos();
  zoperators::FlushConstruction(m_pView);
  // A click without a drag gives no base, so the whole operation is called off.
  if (m_ptNew.Equal(m_ptFirst, 1e-5f)) {
    m_bOpStarted = false;
    return 2;
  }
  {
    OpenKey construction(m_pView->GetConstructionKey());
    CreateSquare(m_ptFirst, m_ptNew);
  }
  m_SecondCorner = m_ptNew;
  m_pView->Update();
  return 3;
}

int ZOpConstructCuboid::OnNoButtonDownAndMove(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZBaseOperator::OnNoButtonDownAndMove(e);
  m_ptNew = e.GetMouseViewpointPos();
  if (m_ptNew.y - m_ptFirst.y == 0) return 0;
  {
    OpenKey construction(m_pView->GetConstructionKey());
    ZC_Flush_Contents(".", "geometry");
    CreateCuboid(m_ptNew);
    for (const ZPoint& c : m_Corners) ZC_Insert_Marker(c.x, c.y, c.z);
    ZC_Set_Visibility("on");
  }
  m_pView->Update();
  return 0;
}
