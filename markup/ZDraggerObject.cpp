#include "markup/ZDraggerObject.h"

#include <cstdio>

#include "animation/ZBhvAnimation.h"
#include "core/ZBaseView.h"
#include "foundation/detail/ZOpenSegment.h"
#include "utility/ZUtility.h"
#include "utility/ZUtilityGeometryCreation.h"
#include "zelvar/zc.h"

ZDraggerObject::ZDraggerObject(ZBaseView* view) : m_pView(view) {
  if (m_pView && m_pView->GetEventManager())
    m_pView->GetEventManager()->RegisterHandler(this, ZObjectManipulationListener::GetType(), 10);
}

ZDraggerObject::~ZDraggerObject() {
  if (m_pView && m_pView->GetEventManager())
    m_pView->GetEventManager()->UnRegisterHandler(this, ZObjectManipulationListener::GetType());
}

void ZDraggerObject::SetupDraggerSegment(ZBaseView* view, ZPoint position, const float* matrix, long& handle,
                                         long& geometry) {
  if (view && view->GetZObjectManager() && !view->GetZObjectManager()->GetZObject("dragger"))
    view->GetZObjectManager()->AddZObject(new ZDraggerObject(view));
  handle = ZC_Open_Segment("");
  float placed[16], translation[16];
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ZC_Compute_Translation_Matrix(position.x, position.y, position.z, translation);
  ZC_Compute_Matrix_Product(matrix ? matrix : identity, translation, placed);
  ZC_Set_Modelling_Matrix(placed);
  ZObjectManager::SetZObjectSegment("dragger");
  ZUtility::SuppressAnimation();
  const long scaled = ZUtility::CreateScaleIndependentSegment("xxxx", true);
  ZUtility::SetScaleIndependentGeomPosition(scaled, 0, 0, 0);
  {
    zv_detail::ZOpenKey open(ZUtility::GetScaleIndependentGeomSegmentKey(scaled));
    geometry = ZC_Open_Segment("");
    ZC_Set_Heuristics("no polygon handedness");
    ZC_Set_Visibility("lights = off, edges = off, markers = off");
    ZC_Set_Color("faces = (diffuse = r=0.0 g=0.0 b=1.0, transmission = black)");
    ZC_Open_Segment("dummybox");
    const ZPoint low(-0.1f, -0.1f, -0.1f), high(0.1f, 0.1f, 0.1f);
    ZUtility::InsertBox(&low, &high);
    ZC_Set_Visibility("everything = off");
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
}

long ZDraggerObject::Insert(ZBaseView* view, ZPoint position, const float* matrix, ZBhvAnimation* positionAnimation,
                            ZBhvAnimation* rotationAnimation, int keyframe, bool allowPosition) {
  if (!positionAnimation) return -1;
  long handle = -1, geometry = -1;
  SetupDraggerSegment(view, position, matrix, handle, geometry);
  {
    zv_detail::ZOpenKey open(handle);
    char options[64];
    std::snprintf(options, sizeof options, "kfr = %d", keyframe);
    ZC_Set_User_Options(options);
    ZC_Set_User_Options(allowPosition ? "allowpos = true" : "allowpos = false");
    ZC_Set_User_Index(999, positionAnimation->GetSerial());
    ZC_Set_User_Index(998, rotationAnimation ? rotationAnimation->GetSerial() : 0);
  }
  zv_detail::ZOpenKey open(geometry);
  if (rotationAnimation) {
    struct Arrow {
      ZPoint to;
      float stem, tip;
      const char *stemColor, *tipColor;
    };
    const Arrow arrows[] = {{ZPoint(0, 0, 1), 0.15f, 0.1f, "faces = red", "faces = light red"},
                            {ZPoint(0, -1, 0), 0.1f, 0.075f, "faces = grey", "faces = grey"},
                            {ZPoint(1, 0, 0), 0.1f, 0.075f, "faces = grey", "faces = grey"}};
    for (const Arrow& a : arrows) {
      ZC_Open_Segment("");
      ZUtility::RotateToVector(ZPoint(0, 0, 0), a.to, false);
      ZUtility::InsertArrow(a.stem, a.tip, 0.017f, 0.045f, nullptr, a.stemColor, a.tipColor, 3, 0, true);
      ZC_Close_Segment();
    }
  }
  if (allowPosition)
    ZUtilityGeometryCreation::CreateSphere(ZPoint(0, 0, 0), 0.04f, 6, ZPoint(0, 1, 0), ZPoint(0, 0, 1));
  return handle;
}
