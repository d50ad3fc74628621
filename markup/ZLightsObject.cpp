/*
 * Inserts distant, local and spot lights into a scene, each with a visible symbol, and lets the
 * user move or turn them with handles. A light's segment carries the light itself and the object
 * name "light", while its symbol sits in a scale-independent segment below. That name ties the
 * parts together: the toggle and the handle event look it up from a key and ignore lights without
 * it. One listener per view, added along with the first light, answers the handle events.
 */
#include "markup/ZLightsObject.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/ZUtilityGeomHandle.h"
#include "utility/ZUtility.h"
#include "utility/ZUtilityGeometryCreation.h"
#include "utility/detail/ZFindKeys.h"
#include "zelvar/zc.h"

namespace {

constexpr int kPriority = 10;
const char* const kWhite = "faces = (diffuse = r=1.0 g=1.0 b=1.0, transmission = black)";
const char* const kStem = "faces = (diffuse = r=1.0 g=1.0 b=1.0, transmission = black), edges = black";
const char* const kTip = "faces = (diffuse = r=0.8 g=0.8 b=0.8, transmission = black) , edges = black";

void insertBulbSphere() {
  ZUtilityGeometryCreation::CreateSphere(ZPoint(0, 0, 0), 0.07f, 10, ZPoint(0, 1, 0), ZPoint(0, 0, 1));
}

// Whether the segment itself holds a light of the kind ("distant lights", ...).
bool holds(long segment, const char* kind) {
  zv_detail::ZOpenKey open(segment);
  return !zutility::FindKeys(".", kind).empty();
}

}  // namespace

// m_bRegistered implies that m_pView is not null, which the destructor relies on.
ZLightsObject::ZLightsObject(ZBaseView* view) : m_pView(view), m_bRegistered(false) {
  if (view) {
    view->GetEventManager()->RegisterHandler(this, ZObjectManipulationListener::GetType(), kPriority);
    m_bRegistered = true;
  }
}

// A copy does not register itself, so the handle event is not answered twice for the same view.
ZLightsObject::ZLightsObject(const ZLightsObject& other)
    : ZObject(other), ZObjectManipulationListener(), m_pView(other.m_pView), m_bRegistered(false) {
  SetRequestedPriority(other.GetRequestedPriority());
}

ZLightsObject& ZLightsObject::operator=(const ZLightsObject& other) {
  if (this != &other) {
    // Must come before m_pView changes, because the registration lives in the old view's event
    // manager. The object stays unregistered after an assignment.
    if (m_bRegistered) m_pView->GetEventManager()->UnRegisterHandler(this, ZObjectManipulationListener::GetType());
    m_bRegistered = false;
    m_pView = other.m_pView;
    SetRequestedPriority(other.GetRequestedPriority());
  }
  return *this;
}

ZLightsObject::~ZLightsObject() {
  if (m_bRegistered) m_pView->GetEventManager()->UnRegisterHandler(this, ZObjectManipulationListener::GetType());
}

// The new segment is created inside whichever segment is open, so the caller chooses the light's
// parent.
void ZLightsObject::SetupLightSegment(ZBaseView* view, ZPoint position, long& lightKey, long& geometryKey) {
  lightKey = ZC_Open_Segment("");
  ZC_Close_Segment();
  SetupLightSegmentFromKey(view, position, lightKey, geometryKey);
}

void ZLightsObject::SetupLightSegmentFromKey(ZBaseView* view, ZPoint position, long lightKey, long& geometryKey) {
  ZObjectManager* objects = view->GetZObjectManager();
  // Added only when the view has no "light" object yet; a second one would register another
  // handler for the same event.
  if (!objects->GetZObject("light")) objects->AddZObject(new ZLightsObject(view));
  ZC_Open_Segment_By_Key(lightKey);
  ZC_Set_Rendering_Options("no simple shadow");
  ZC_Set_Heuristics("exclude bounding");
  ZC_Set_Color("ambient = grey");
  // The segment carries the position, so the insert functions place light and symbol at the local
  // origin.
  ZC_Translate_Object(position.x, position.y, position.z);
  ZObjectManager::SetZObjectSegment("light");
  const long scaled = ZUtility::CreateScaleIndependentSegment("xxxx", true);
  ZUtility::SetScaleIndependentGeomPosition(scaled, 0, 0, 0);
  ZC_Open_Segment_By_Key(ZUtility::GetScaleIndependentGeomSegmentKey(scaled));
  ZC_Set_Visibility("edges = off, lights = off");
  geometryKey = ZC_Open_Segment("");
  ZC_Set_Heuristics("no backplane cull");
  const ZPoint a(-1, -1, -1), b(1, 1, 1);
  ZC_Open_Segment("dummybox");
  ZC_Set_Visibility("everything = off");
  ZUtility::InsertBox(&a, &b);
  ZC_Close_Segment();
  ZUtility::CloseAllSegments(lightKey);
}

// Returns the key of the light's segment, not of the light primitive; the local and spot versions
// do the same.
long ZLightsObject::InsertDistantLight(ZBaseView* view, ZPoint position) {
  long light = -1, geometry = -1;
  SetupLightSegment(view, position, light, geometry);
  {
    // The light goes directly into the named segment rather than beside the symbol, as holds()
    // looks only at that level.
    zv_detail::ZOpenKey open(light);
    ZC_Insert_Distant_Light(0, -1, 0);
  }
  zv_detail::ZOpenKey open(geometry);
  ZUtility::InsertArrow(0.1f, 0.075f, 0.017f, 0.085f, nullptr, kStem, kTip, 8, 0, true);
  return light;
}

long ZLightsObject::InsertLocalLight(ZBaseView* view, ZPoint position) {
  long light = -1, geometry = -1;
  SetupLightSegment(view, position, light, geometry);
  {
    zv_detail::ZOpenKey open(light);
    ZC_Insert_Local_Light(0, 0, 0);
  }
  zv_detail::ZOpenKey open(geometry);
  insertBulbSphere();
  ZC_Set_Color(kWhite);
  return light;
}

long ZLightsObject::InsertSpotLight(ZBaseView* view, ZPoint position) {
  long light = -1, geometry = -1;
  SetupLightSegment(view, position, light, geometry);
  {
    zv_detail::ZOpenKey open(light);
    // The spot light starts out aiming along the local y axis; turning the segment's matrix turns
    // light and symbol together.
    const float at[3] = {0, 0, 0}, target[3] = {0, 1, 0};
    ZC_Insert_Spot_Light(at, target, "");
  }
  zv_detail::ZOpenKey open(geometry);
  ZC_Open_Segment("");
  ZC_Set_Color(kWhite);
  insertBulbSphere();
  ZUtility::InsertArrow(0.07f, 0.1f, 0.044f, 0.11f, nullptr, kStem, kTip, 8, 0, true);
  ZC_Close_Segment();
  return light;
}

// Switches the faces of the symbols. The light primitives and their own visibility are not
// touched.
void ZLightsObject::TurnLightsOnOff(ZBaseView* view, bool on) {
  // The keys are collected first, so the model segment is closed again before any light segment is
  // opened.
  std::vector<long> lights;
  {
    zv_detail::ZOpenKey model(view->GetModelKey());
    lights = zutility::FindKeys("...", "distant lights, local lights, spot lights");
  }
  for (long light : lights) {
    char name[ZObjectManager::ZObjectTextSize] = "";
    const long object = ZObjectManager::FindZObjectSegment(light, name);
    if (object == -1 || std::strcmp(name, "light") != 0) continue;
    zv_detail::ZOpenKey open(object);
    ZC_Set_Visibility(on ? "faces = on" : "faces = off");
  }
  view->Update();
}

// Returns 0 for a key that does not belong to a light object, leaving it to others, and 999 once
// it has been dealt with, even if no known light was found and no handles appear.
int ZLightsObject::SetupHandlesEvent(ZBaseView* view, long key, bool) {
  char name[ZObjectManager::ZObjectTextSize] = "";
  const long object = ZObjectManager::FindZObjectSegment(key, name);
  if (object == -1 || std::strcmp(name, "light") != 0) return 0;
  bool move = false, rotate = false;
  // A distant light has a direction but no position, so it can only turn. A local light shines all
  // round and can only move; a spot light needs both.
  if (holds(object, "distant lights"))
    rotate = true;
  else if (holds(object, "local lights"))
    move = true;
  else if (holds(object, "spot lights"))
    move = rotate = true;
  else
    return 999;
  ZUtilityGeomHandle::SetupManipulator(object, view ? view : m_pView, nullptr, false, false, false, move, rotate,
                                       true);
  return 999;
}
