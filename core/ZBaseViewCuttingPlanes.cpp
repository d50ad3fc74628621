// The view's cutting planes: whether any exist, and how the cut geometry shows. While planes cut
// the model and cut faces are hidden, backplane culling is off (the inside shows); the view turns
// it back on only when it was the one that turned it off.
#include "core/ZBaseView.h"
#include "foundation/detail/ZOpenSegment.h"
#include "zelvar/zc.h"

bool ZBaseView::GetCuttingPlanesExist(const char* subsegment) {
  if (m_CuttingPlanesKey == -1) return false;
  zv_detail::ZOpenKey planes(m_CuttingPlanesKey);
  if (!subsegment) return ZC_QShow_Existence("...", "first match, geometry") > 0;
  // A missing subsegment holds nothing; opening it would make it.
  if (ZC_QShow_Existence(subsegment, "self") == 0) return false;
  ZC_Open_Segment(subsegment);
  const bool exist = ZC_QShow_Existence("...", "first match, geometry") > 0;
  ZC_Close_Segment();
  return exist;
}

void ZBaseView::SetCPGeomVisibility(bool edges, bool faces) {
  m_bCPLineVisibility = edges;
  m_bCPFaceVisibility = faces;
  if (m_SceneKey == -1) return;
  {
    zv_detail::ZOpenKey scene(m_SceneKey);
    ZC_Set_Visibility(edges ? "cut geometry = (edges=on)" : "cut geometry = (edges=off)");
    ZC_Set_Visibility(faces ? "cut geometry = (faces=on)" : "cut geometry = (faces=off)");
  }
  if (faces) {
    if (m_bCutGeometryState) {
      m_bCutGeometryState = false;
      SetBackplaneCulling(true);
    }
  } else if (GetCuttingPlanesExist(nullptr) && GetBackplaneCulling()) {
    m_bCutGeometryState = true;
    SetBackplaneCulling(false);
  }
}

void ZBaseView::SetCuttingPlanesExist(bool exist) {
  m_bCuttingPlanesExist = exist;
  if (exist) {
    if (!m_bCPFaceVisibility && GetBackplaneCulling()) {
      m_bCutGeometryState = true;
      SetBackplaneCulling(false);
    }
  } else if (m_bCutGeometryState) {
    m_bCutGeometryState = false;
    SetBackplaneCulling(true);
  }
}

void ZBaseView::SetCutGeometryVisibility(ZCutGeometryVisibility visibility) {
  SetCPGeomVisibility((visibility & 2) != 0, (visibility & 1) != 0);
}

void ZBaseView::SetCuttingPlanesVisibility(bool visible) {
  m_bCuttingPlanesVisibility = visible;
  if (!GetCuttingPlanesExist(nullptr)) return;
  zv_detail::ZOpenKey planes(m_CuttingPlanesKey);
  if (!visible) {
    // The lock keeps the planes' own segments from showing them again.
    ZC_Set_Visibility("faces  = off, edges = off, lines = off");
    ZC_Set_Rendering_Options("attribute lock = visibility");
  } else if (ZC_Show_Existence("visibility") > 0) {
    ZC_Set_Visibility("faces = off, edges = off, lines = off");
    ZC_UnSet_One_Rendering_Option("attribute lock = visibility");
  }
}
