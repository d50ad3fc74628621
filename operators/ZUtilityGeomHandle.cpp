#include "operators/ZUtilityGeomHandle.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZObjectManager.h"
#include "foundation/detail/ZCNumber.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "foundation/detail/ZOpenSegment.h"
#include "utility/ZUtility.h"
#include "utility/detail/ZFindKeys.h"
#include "zelvar/zc.h"

namespace {

// Owner walks stop here: a loaded scene decides how deep its tree is.
constexpr int kMaxDepth = 4096;

long ownerOf(long key) {
  ZC_KEY owner = -1;
  ZC_Show_Owner_By_Key(key, &owner);
  return owner;
}

std::string keyType(long key) {
  char type[64] = "";
  ZC_Show_Key_Type(key, type);
  type[sizeof type - 1] = '\0';
  return type;
}

// The open segment's own user option, empty when absent.
std::string userOption(const char* name) {
  char value[4096] = "";
  ZUtility::ShowOneUserOption(name, value, sizeof value);
  return value;
}

// Up to count numbers separated by blanks; how many were read.
int scanFloats(const std::string& text, float* out, int count) {
  const char* p = text.c_str();
  const char* end = p + text.size();
  int n = 0;
  while (n < count) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    const char* next = zv_detail::c_scan_float(p, end, &out[n]);
    if (!next) break;
    p = next;
    ++n;
  }
  return n;
}

void insertAxisLine(const ZPoint& to) { ZC_Insert_Line(0, 0, 0, to.x, to.y, to.z); }

// An arrow and, in the child "arrow2", the same arrow turned about x: a double arrow along y.
void insertDoubleArrow(float s, float tipRadius, const char* stem, const char* tip) {
  ZUtility::InsertArrow(0.075f * s, 0.05f * s, 0.014f * s, tipRadius * s, nullptr, stem, tip, 6, 0, true);
  ZC_Open_Segment("arrow2");
  ZC_Rotate_Object(180, 0, 0);
  ZUtility::InsertArrow(0.075f * s, 0.05f * s, 0.014f * s, tipRadius * s, nullptr, stem, tip, 6, 0, true);
  ZC_Close_Segment();
}

}  // namespace

long ZUtilityGeomHandle::Insert(ZPoint position, bool edges, int level) {
  const long key = ZC_Open_Segment("");
  SetupGeomHandleSegment(edges);
  ZC_Insert_Marker(position.x, position.y, position.z);
  char option[64];
  std::snprintf(option, sizeof option, "Z_HANDLE_C_MMLEVEL = %d", level);
  ZC_Set_User_Options("Z_HANDLE_C_TYPE = 0, Z_HANDLE_C_PARAM = 0");
  ZC_Set_User_Options(option);
  ZC_Close_Segment();
  const long owner = ownerOf(key);
  if (owner != -1) {
    zv_detail::ZOpenKey open(owner);
    if (!ZC_Show_Existence("modelling matrix")) {
      float identity[16];
      ZC_Compute_Identity_Matrix(identity);
      ZC_Set_Modelling_Matrix(identity);
    }
  }
  const long moved = GetMMSegment(key);
  if (moved != -1) {
    zv_detail::ZOpenKey open(moved);
    ZC_Set_User_Options("hashandles");
  }
  return key;
}

void ZUtilityGeomHandle::SetupGeomHandleSegment(bool edges) {
  ZC_Set_User_Options("GeomHandle = true");
  ZC_Set_Rendering_Options("lod = off, no frame buffer effects");
  ZC_Set_Heuristics("no backplane culling");
  ZC_Set_Selectability("everything = off, markers = on!");
  ZC_Set_Visibility(edges ? "markers = off, cutting planes = off, edges = on, faces = off"
                          : "markers = off, cutting planes = off, edges = off, faces = on");
  ZC_Set_Marker_Symbol("(.)");
  ZC_Set_Color("markers = yellow");
  ZC_Set_Marker_Size(0.5f);
}

void ZUtilityGeomHandle::storeConstraint(long key, int type, int points, const char* marker) {
  m_Type = type;
  char param[512] = "";
  {
    zv_detail::ZLocaleSwitch c;
    if (points == 9)
      std::snprintf(param, sizeof param, "Z_HANDLE_C_PARAM = %f %f %f %f %f %f %f %f %f", m_P1.x, m_P1.y, m_P1.z,
                    m_P2.x, m_P2.y, m_P2.z, m_P3.x, m_P3.y, m_P3.z);
    else if (points == 6)
      std::snprintf(param, sizeof param, "Z_HANDLE_C_PARAM = %f %f %f %f %f %f", m_P1.x, m_P1.y, m_P1.z, m_P2.x,
                    m_P2.y, m_P2.z);
  }
  char typeOption[64];
  std::snprintf(typeOption, sizeof typeOption, "Z_HANDLE_C_TYPE = %d", type);
  zv_detail::ZOpenKey open(key);
  if (marker) ZC_Set_Marker_Symbol(marker);
  if (param[0]) ZC_Set_User_Options(param);
  ZC_Set_User_Options(typeOption);
}

void ZUtilityGeomHandle::ConstrainToRay(long key, ZPoint p1, ZPoint p2, ZBaseView* view) {
  m_P1 = p1, m_P2 = p2;
  storeConstraint(key, Ray, 6, "(.)");
  ShowHandle(key, 0.5f, view);
}

void ZUtilityGeomHandle::ConstrainToRotationVector(long key, ZPoint p1, ZPoint p2, ZBaseView*) {
  m_P1 = p1, m_P2 = p2;
  storeConstraint(key, RotationVector, 6, "(.)");
  ShowHandle(key, 0.5f, nullptr);
}

void ZUtilityGeomHandle::ConstrainToScale(long key, ZPoint p1, ZPoint p2, ZBaseView*) {
  m_P1 = p1, m_P2 = p2;
  storeConstraint(key, Scale, 6, "(.)");
  ShowHandle(key, 0.5f, nullptr);
}

void ZUtilityGeomHandle::ConstrainToPlane(long key, ZPoint p1, ZPoint p2, ZPoint p3, ZBaseView*) {
  m_P1 = p1, m_P2 = p2, m_P3 = p3;
  storeConstraint(key, Plane, 9, nullptr);
  ShowHandle(key, 0.5f, nullptr);
}

void ZUtilityGeomHandle::ConstrainToViewplane(long key, ZBaseView*) {
  storeConstraint(key, Viewplane, 0, "(*)");
  {
    zv_detail::ZOpenKey open(key);
    ZC_Set_Color("markers = white");
  }
  ShowHandle(key, 0.5f, nullptr);
}

void ZUtilityGeomHandle::ConstrainToOnOff(long key, ZBaseView*) {
  storeConstraint(key, OnOff, 0, "(.)");
  zv_detail::ZOpenKey open(key);
  ZC_Set_Color("markers = red");
}

void ZUtilityGeomHandle::GetConstraintParameters(long key) {
  std::string type, param;
  {
    zv_detail::ZOpenKey open(key);
    type = userOption("Z_HANDLE_C_TYPE");
    param = userOption("Z_HANDLE_C_PARAM");
  }
  int t = 0;
  const char* p = type.c_str();
  while (*p == ' ') ++p;
  if (!zv_detail::c_scan_int(p, type.c_str() + type.size(), &t)) t = 0;
  m_Type = t;
  const int want = (t == Ray || t == RotationVector || t == Scale) ? 6 : t == Plane ? 9 : 0;
  if (!want) return;
  float v[9];
  // Too few numbers: the parameters of the handle read before are kept rather than half replaced.
  if (scanFloats(param, v, want) != want) return;
  m_P1 = ZPoint(v[0], v[1], v[2]);
  m_P2 = ZPoint(v[3], v[4], v[5]);
  if (want == 9) m_P3 = ZPoint(v[6], v[7], v[8]);
}

int ZUtilityGeomHandle::GetConstraintType(long key) {
  GetConstraintParameters(key);
  return m_Type;
}

const float* ZUtilityGeomHandle::GetRotationAxis(long key) {
  GetConstraintParameters(key);
  return &m_P1.x;
}

void ZUtilityGeomHandle::ShowBasePosition(long key, ZPoint& out) {
  out = ZPoint();
  zv_detail::ZOpenKey open(key);
  const std::vector<long> markers = zutility::FindKeys(".", "markers");
  if (!markers.empty()) ZC_Show_Marker(markers.front(), &out.x, &out.y, &out.z);
}

void ZUtilityGeomHandle::ShowHandle(long key, float s, ZBaseView* view) {
  GetConstraintParameters(key);
  const int type = m_Type;
  ZC_Open_Segment_By_Key(key);
  ZC_Set_Marker_Size(0.5f);
  if (type < Ray || type > OnOff) {
    ZC_Close_Segment();
    return;
  }
  ZC_Open_Segment("zobjects");
  if (type == Ray && view && view->GetSpritingMode()) ZC_Set_Heuristics("quick moves = spriting");
  if (type == RotationVector) {
    ZC_Set_Heuristics("quick moves = spriting");
    ZC_Set_Color("lines = yellow");
    ZC_Set_Visibility("lines = on");
  }
  if (type >= Viewplane) ZC_Set_Color("faces = white");
  if (type >= Plane) ZC_Flush_Contents(".", "everything");
  ZC_Set_Visibility("markers = off");
  ZPoint base;
  ShowBasePosition(key, base);
  const long xxx = ZUtility::CreateScaleIndependentSegment("xxx", type == OnOff);
  ZUtility::SetScaleIndependentGeomPosition(xxx, base.x, base.y, base.z);
  ZC_Open_Segment_By_Key(ZUtility::GetScaleIndependentGeomSegmentKey(xxx));
  if ((type == Ray || type == RotationVector) && ZC_Show_Existence("segments")) {
    // Already built: only resized.
    ZC_Open_Segment("tempover");
    ZC_UnSet_Modelling_Matrix();
    const float k = (s - 0.5f) * 2 + 1;
    ZC_Scale_Object(k, k, k);
    ZC_Close_Segment();
  } else if (type == Ray || type == RotationVector) {
    ZC_Open_Segment("tempover");
    ZC_Open_Segment("xxx");
    ZC_Set_Color("edges = white");
    ZUtility::RotateToVector(m_P1, m_P2, false);
    if (type == Ray) {
      insertDoubleArrow(s, 0.03f, "faces = (diffuse = r=1.0 g=1.0 b=1.0, transmission = black), edges = white",
                        "faces = (diffuse = r=0.5 g=0.5 b=0.5, transmission = black) , edges = white");
    } else {
      ZC_Open_Segment("");
      ZC_Rotate_Object(90, 0, 0);
      ZC_Set_Color("faces = (r=1.0 g=1.0 b=1.0), edges = white");
      ZUtility::InsertRotatedArrow(0.075f * s, 0.05f * s, 0.014f * s, 0.02f * s, 0.02f, 135, 2.0f,
                                   "faces = (diffuse = r=1.0 g=1.0 b=1.0, transmission = black), edges = white",
                                   "faces = (diffuse = r=0.5 g=0.5 b=0.5, transmission = black), edges = white", 6,
                                   1.0f, false);
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
    ZC_Close_Segment();
  } else if (type == Plane) {
    ZC_Open_Segment("");
    ZC_Set_Color("edges = white");
    const ZPoint starts[2] = {ZPoint(0.00001f, 0.0000001f, 0.00001f), ZPoint(0.00001f, 0.000002f, 0.000001f)};
    const ZPoint ends[2] = {m_P2 - m_P1, m_P3 - m_P1};
    for (int i = 0; i < 2; ++i) {
      ZC_Open_Segment(i == 0 ? "arrow1" : "arrow2");
      ZUtility::RotateToVector(starts[i], ends[i], false);
      insertDoubleArrow(s, 0.04f, "faces = (r=1.0 g=1.0 b=1.0), edges = white",
                        "faces = (r=0.5 g=0.5 b=0.5) , edges = white");
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
  } else if (type == Viewplane) {
    ZC_Open_Segment("");
    ZC_Set_Color("faces = grey");
    const float centre[3] = {0, 0, 0}, axis[3] = {0, 1, 0}, ortho[3] = {1, 0, 0};
    ZC_Insert_Sphere(centre, 0.04f * s, axis, ortho);
    ZC_Close_Segment();
  } else if (type == Scale) {
    ZC_Open_Segment("");
    ZC_Set_Color("edges = white");
    ZC_Set_Color("faces = (transmission = grey)");
    for (float k : {0.01f * s, 0.02f * s, 0.03f * s}) {
      const ZPoint a(-k, -k, -k), b(k, k, k);
      ZUtility::InsertBox(&a, &b);
    }
    ZC_Close_Segment();
  } else {
    ZC_Open_Segment("");
    ZC_Set_Color("edges = white");
    ZC_Set_Text_Font("name = stroked, size = 14pts");
    ZC_Insert_Text(0, 0, 0, "DEL");
    ZC_Close_Segment();
  }
  ZC_Close_Segment();  // geometry of "xxx"
  ZC_Close_Segment();  // zobjects
  ZC_Close_Segment();  // handle
}

int ZUtilityGeomHandle::GetMMLevel(long key) {
  zv_detail::ZOpenKey open(key);
  const std::string text = userOption("Z_HANDLE_C_MMLEVEL");
  const char* p = text.c_str();
  while (*p == ' ') ++p;
  int level = 0;
  if (!zv_detail::c_scan_int(p, text.c_str() + text.size(), &level)) return 0;
  return level;
}

long ZUtilityGeomHandle::GetMMSegment(long key) {
  const int level = GetMMLevel(key);
  for (int i = 0; i < level && i < kMaxDepth && key != -1; ++i) key = ownerOf(key);
  return key;
}

long ZUtilityGeomHandle::IsGeomHandle(long key) {
  if (key == -1) return -1;
  const std::string type = keyType(key);
  if (type == "marker" || type == "shell")
    key = ownerOf(key);
  else if (type != "segment")
    return -1;
  for (int depth = 0; key != -1 && depth < kMaxDepth; ++depth, key = ownerOf(key)) {
    zv_detail::ZOpenKey open(key);
    if (ZUtility::ShowOneUserOption("geomhandle")) return key;
  }
  return -1;
}

bool ZUtilityGeomHandle::ContainsGeomHandles(long key) {
  std::vector<long> segments;
  {
    zv_detail::ZOpenKey open(key);
    segments = zutility::FindKeys("...", "segments");
  }
  for (long k : segments)
    if (IsGeomHandle(k) != -1) return true;
  return false;
}

namespace {

// Below the open segment: every segment that is a handle or is named "cpbox" is deleted; with marks,
// "hashandles" goes too.
void clearBelowOpenSegment(bool marks) {
  std::vector<long> doomed;
  for (long key : zutility::FindKeys("...", "segments")) {
    if (marks) {
      zv_detail::ZOpenKey open(key);
      if (ZUtility::ShowOneUserOption("hashandles")) ZC_UnSet_One_User_Option("hashandles");
    }
    char path[4096] = "";
    ZC_Show_Segment(key, path);
    const char* slash = std::strrchr(path, '/');
    const bool cpbox = std::strcmp(slash ? slash + 1 : path, "cpbox") == 0;
    if (key < 0 && (cpbox || ZUtilityGeomHandle::IsGeomHandle(key) != -1)) doomed.push_back(key);
  }
  // Outer ones first; an inner one may be gone with its owner by then.
  for (long key : doomed)
    if (ZUtility::IsSegmentKey(key)) ZC_Delete_By_Key(key);
}

}  // namespace

void ZUtilityGeomHandle::ClearAllHandles(ZBaseView* view) {
  if (!view) {
    clearBelowOpenSegment(true);
    return;
  }
  {
    zv_detail::ZOpenKey scene(view->GetSceneKey());
    clearBelowOpenSegment(true);
  }
  if (view->GetModel()) {
    zv_detail::ZOpenKey model(view->GetModel()->GetModelKey());
    clearBelowOpenSegment(false);
  }
}

long ZUtilityGeomHandle::SetupManipulator(long key, ZBaseView* view, ZPoint* centre, bool scaleAxes,
                                          bool uniformScale, bool planes, bool moveAxes, bool rotations,
                                          bool viewPlane) {
  const long object = ZObjectManager::FindZObjectSegment(key);
  if (object == -1) return -1;
  ZC_Open_Segment_By_Key(object);
  char shadow[256] = "";
  if (!ZUtility::ShowOneRenderingOption("simple shadow", shadow, sizeof shadow) || std::strcmp(shadow, "off") != 0)
    ZC_Set_Rendering_Options("simple shadow=auto");
  const long cpbox = ZUtility::CreateScaleIndependentSegment("cpbox", true);
  {
    zv_detail::ZOpenKey box(cpbox);
    ZObjectManager::SetZObjectInfo("skip");
    ZC_Set_Rendering_Options("no simple shadow, no frame buffer effects");
    ZC_Set_Visibility("shadows = off");
    ZC_Set_Visibility("cutting planes = off");
    ZC_Set_Heuristics("culling = maximum extent = 0");
    ZC_Set_Heuristics("culling = (no obscuration)");
  }
  const long geom = ZUtility::GetScaleIndependentGeomSegmentKey(cpbox);
  ZC_Open_Segment_By_Key(geom);
  ZC_Set_Rendering_Options("no simple shadow");
  ZC_Set_Visibility("shadows = off");
  ZC_Set_Heuristics("exclude bounding");
  ZC_Set_Rendering_Options("hidden line removal options = (render faces)");
  ZC_Set_Rendering_Options("attribute lock = (color = off)");
  ZC_Set_Color("geometry = white");
  ZC_Set_Heuristics("quick moves = spriting");

  ZPoint position;
  if (centre) {
    position = *centre;
  } else {
    ZPoint mn, mx, half;
    ZUtility::CalculateBoundingInfo(object, mn, mx, half, position);
  }
  const float axisLength = moveAxes ? 0.17f : 0.1f;
  const ZPoint axes[3] = {ZPoint(0, 0, 1), ZPoint(0, 1, 0), ZPoint(1, 0, 0)};
  for (const ZPoint& a : axes) insertAxisLine(ZPoint(a.x * axisLength, a.y * axisLength, a.z * axisLength));

  ZUtilityGeomHandle h;
  const ZPoint origin(0, 0, 0);
  for (const ZPoint& a : axes) {
    const ZPoint far(a.x * 0.17f, a.y * 0.17f, a.z * 0.17f);
    if (moveAxes) h.ConstrainToRay(h.Insert(far, false, 4), origin, far, view);
    if (rotations) h.ConstrainToRotationVector(h.Insert(ZPoint(a.x * 0.08f, a.y * 0.08f, a.z * 0.08f), false, 4),
                                               origin, far, nullptr);
    if (scaleAxes)
      h.ConstrainToScale(h.Insert(ZPoint(a.x * 0.045f, a.y * 0.045f, a.z * 0.045f), false, 4), origin, a, nullptr);
  }
  if (viewPlane) h.ConstrainToViewplane(h.Insert(origin, false, 4), nullptr);
  if (planes) {
    h.ConstrainToPlane(h.Insert(ZPoint(-0.17f, 0, 0), false, 4), origin, ZPoint(1, 0, 0), ZPoint(0, 0, 1), nullptr);
    h.ConstrainToPlane(h.Insert(ZPoint(0, -0.17f, 0), false, 4), origin, ZPoint(1, 0, 0), ZPoint(0, 1, 0), nullptr);
    h.ConstrainToPlane(h.Insert(ZPoint(0, 0, -0.17f), false, 4), origin, ZPoint(0, 0, 1), ZPoint(0, 1, 0), nullptr);
  }
  if (uniformScale) {
    const long handle = h.Insert(ZPoint(0.01f, 0.17f, 0.1f), false, 4);
    {
      zv_detail::ZOpenKey open(handle);
      ZC_Set_Color("faces = light blue");
    }
    h.ConstrainToScale(handle, origin, ZPoint(1, 1, 1), nullptr);
  }
  ZC_Set_Color("faces = blue");
  ZUtility::SetScaleIndependentGeomPosition(cpbox, position.x, position.y, position.z);
  ZC_Set_Rendering_Options("depth range=(0,0.1)");
  ZC_Set_Visibility("faces = off, edges = on, lines = on");
  ZC_Close_Segment();
  ZC_Close_Segment();
  if (view) view->SetHasObjects(true);
  return geom;
}
