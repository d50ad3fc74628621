/*
 * Puts a draggable handle into the scene for one keyframe of an animation and writes the handle's
 * new placement back into that keyframe. Inserting builds the handle geometry and stores the
 * keyframe number, the position permission and the animation serials on the handle's segment. The
 * manipulation events start from a picked key, find the enclosing handle segment and read those
 * values back, so the object itself keeps no state but its view. Option names, index numbers and
 * the "dragger" tag must therefore match between the writing and the reading side.
 */
#include "markup/ZDraggerObject.h"

#include <cstdio>
#include <cstring>

#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvBehaviorManager.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZBhvTargetObject.h"
#include "animation/ZKeyframe.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "foundation/detail/ZCNumber.h"
#include "foundation/detail/ZOpenSegment.h"
#include "foundation/vlist.h"
#include "operators/ZUtilityGeomHandle.h"
#include "utility/ZUtility.h"
#include "utility/ZUtilityGeometryCreation.h"
#include "zelvar/zc.h"

// Without a view or event manager the object is created but receives no events.
ZDraggerObject::ZDraggerObject(ZBaseView* view) : m_pView(view) {
  if (m_pView && m_pView->GetEventManager())
    m_pView->GetEventManager()->RegisterHandler(this, ZObjectManipulationListener::GetType(), 10);
}

// Reads the view again, so a view given to the constructor must still exist here.
ZDraggerObject::~ZDraggerObject() {
  if (m_pView && m_pView->GetEventManager())
    m_pView->GetEventManager()->UnRegisterHandler(this, ZObjectManipulationListener::GetType());
}

// Creates the handle segment and, inside a scale-independent part of it, the segment for the
// visible geometry. Both keys are returned through the reference parameters, and the segments
// opened here are closed again on return.
void ZDraggerObject::SetupDraggerSegment(ZBaseView* view, ZPoint position, const float* matrix, long& handle,
                                         long& geometry) {
  // One listener per object manager is enough, because the events identify the handle by key. The
  // lookup by name keeps later handles from adding another.
  if (view && view->GetZObjectManager() && !view->GetZObjectManager()->GetZObject("dragger"))
    view->GetZObjectManager()->AddZObject(new ZDraggerObject(view));
  handle = ZC_Open_Segment("");
  float placed[16], translation[16];
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ZC_Compute_Translation_Matrix(position.x, position.y, position.z, translation);
  // A null matrix counts as identity, so the handle is then placed by the position alone.
  ZC_Compute_Matrix_Product(matrix ? matrix : identity, translation, placed);
  ZC_Set_Modelling_Matrix(placed);
  // This tag is what readHandle compares when it decides whether a key belongs to a dragger.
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
    // A box of side 0.2 around the origin that is switched invisible, so it adds extent without
    // being drawn.
    ZC_Open_Segment("dummybox");
    const ZPoint low(-0.1f, -0.1f, -0.1f), high(0.1f, 0.1f, 0.1f);
    ZUtility::InsertBox(&low, &high);
    ZC_Set_Visibility("everything = off");
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
}

// Returns the handle's key, or -1 before anything is created when there is no position animation.
// The rotation animation may be null; the handle then gets no arrows.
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
    // Serial 0 stands for no rotation animation, and readHandle skips the lookup for it.
    ZC_Set_User_Index(998, rotationAnimation ? rotationAnimation->GetSerial() : 0);
  }
  // Stays open until the function returns, so both the arrows and the sphere land in the geometry
  // segment.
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
    // Each arrow has its own segment, so that its rotation does not carry over to the next one.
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

namespace {

// What a handle segment says about itself. Its indices are serial numbers looked up in the model's
// manager: a saved scene names animations, it never points at them.
struct Handle {
  long segment = -1;
  bool allowPosition = false;
  // True when the whole option text is a non-negative integer: "12" passes, "12x" and "-1" do not.
  bool keyframeValid = false;
  int keyframe = -1;
  ZBhvAnimation* position = nullptr;
  ZBhvAnimation* rotation = nullptr;
};

ZBhvBehaviorManager* managerOf(ZBaseView* view) {
  return view && view->GetModel() ? view->GetModel()->GetBhvBehaviorManager() : nullptr;
}

// False means the key lies in no dragger. True promises just the segment: the animations may still
// be null and the keyframe invalid, so callers must test them.
bool readHandle(ZBaseView* view, long key, Handle& h) {
  char name[ZObjectManager::ZObjectTextSize] = "";
  h.segment = ZObjectManager::FindZObjectSegment(key, name);
  if (h.segment == -1 || std::strcmp(name, "dragger") != 0) return false;
  zv_detail::ZOpenKey open(h.segment);
  char text[64] = "";
  h.allowPosition = ZUtility::ShowOneUserOption("allowpos", text, sizeof text) && std::strcmp(text, "true") == 0;
  if (ZUtility::ShowOneUserOption("kfr", text, sizeof text)) {
    const char* end = text + std::strlen(text);
    h.keyframeValid = zv_detail::c_scan_int(text, end, &h.keyframe) == end && h.keyframe >= 0;
  }
  ZBhvBehaviorManager* manager = managerOf(view);
  long serial = 0;
  if (manager && ZC_Show_One_User_Index(999, &serial) && serial) h.position = manager->FindAnimationBySerial(serial);
  serial = 0;
  if (manager && ZC_Show_One_User_Index(998, &serial) && serial) h.rotation = manager->FindAnimationBySerial(serial);
  return true;
}

// Walks the full list and keeps the latest match, or null if the type does not occur. The
// animation must not be null.
ZBhvInterpolator* lastOfType(ZBhvAnimation* a, const char* type) {
  ZBhvInterpolator* found = nullptr;
  vlist_s* list = a->GetInterpolatorList();
  for (int i = 0; i < static_cast<int>(vlist_count(list)); ++i) {
    auto* in = static_cast<ZBhvInterpolator*>(vlist_nth_item(list, i));
    if (std::strcmp(in->GetType(), type) == 0) found = in;
  }
  return found;
}

}  // namespace

// Offers movement if the handle allows it and rotation if its rotation animation was found.
// Returns 0 for a key outside any dragger and 999 otherwise.
int ZDraggerObject::SetupHandlesEvent(ZBaseView* view, long key, bool) {
  if (!view) view = m_pView;
  Handle h;
  if (!readHandle(view, key, h)) return 0;
  ZUtilityGeomHandle::SetupManipulator(h.segment, view, nullptr, false, false, false, h.allowPosition,
                                       h.rotation != nullptr, true);
  return 999;
}

// Takes the handle's net matrix after the drag and stores its translation in the position keyframe
// and its rotation in the quaternion keyframe. A dragger whose animation or keyframe cannot be
// resolved still returns 999 but changes nothing.
int ZDraggerObject::ObjectMovedEvent(ZBaseView* view, long key, ZPoint*) {
  if (!view) view = m_pView;
  Handle h;
  if (!readHandle(view, key, h)) return 0;
  if (!h.position || !h.keyframeValid) return 999;
  float m[16];
  ZC_PShow_Net_Modelling_Matrix(1, &h.segment, m);
  ZBhvInterpolator* rotation = lastOfType(h.position, "QuatRot");
  if (h.allowPosition) {
    ZBhvInterpolator* position = lastOfType(h.position, "Pos");
    // The cast yields null for a keyframe of another kind, and the position is then left alone.
    auto* item = position ? dynamic_cast<ZKeyframeChannel*>(position->GetAt(h.keyframe)) : nullptr;
    if (item) {
      ZPoint pivot;
      if (h.position->GetTarget()) h.position->GetTarget()->GetPivot(pivot);
      // The keyframe holds the pivot's location: pivot (1,0,0) and a matrix translation of (5,2,0)
      // give (6,2,0).
      item->m_cp = pivot + ZPoint(m[12], m[13], m[14]);
    }
  }
  // Follows the keyframe change, so the reset animation works from the new value.
  h.position->Reset();
  if (h.rotation) {
    // A rotation track inside the position animation takes precedence; otherwise the first
    // interpolator of the rotation animation is used, provided it is a QuatRot.
    if (!rotation) {
      ZBhvInterpolator* first = h.rotation->GetInterpolator();
      if (first && std::strcmp(first->GetType(), "QuatRot") == 0) rotation = first;
    }
    auto* item = rotation ? dynamic_cast<ZKeyframeQuatSquad*>(rotation->GetAt(h.keyframe)) : nullptr;
    if (item) {
      float q[4];
      ZUtility::MatrixToQuaternion(m, q);
      item->m_quat = ZQuat(q[0], q[1], q[2], q[3]);
    }
    h.rotation->Reset();
  }
  // The path is plotted again since moving a keyframe changes the curve.
  if (h.allowPosition && view && view->GetModel()) {
    zv_detail::ZOpenKey model(view->GetModel()->GetModelKey());
    ZC_Open_Segment("tempplot");
    h.position->PlotCurve(true);
    ZC_Close_Segment();
  }
  if (view) view->Update();
  return 999;
}
