/*
 * Creates, draws, drags and picks the small handles by which a user moves, turns or scales a
 * segment. A handle is a segment with a marker; its constraint type, its points and its distance
 * to the segment it changes are user options on that segment. The C++ object only holds the values
 * of the handle last read or written, so methods reread them before use. The usual order is
 * Insert, then a ConstrainTo call that stores the options, then Move, Rotate or Scale, which
 * multiply a change into the matrix of the segment GetMMSegment finds. The setup methods build
 * whole sets this way.
 */
#include "operators/ZUtilityGeomHandle.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZObjectManager.h"
#include "foundation/detail/ZCNumber.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "foundation/detail/ZOpenSegment.h"
#include "utility/ZUtility.h"
#include "rendering/ZImManager.h"
#include "utility/detail/ZFindKeys.h"
#include "zelvar/zc.h"
#include "zelvar/zic.h"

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
    // Stops at the first thing that is no number: "1 2 x 4" with count 4 gives 2, and out[2] and
    // out[3] must not be used then.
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

// Needs an open segment, under which the handle is made, and returns its key for a ConstrainTo
// call; until then the handle has type 0. level counts owners: 0 means that the handle itself is
// moved, 1 the segment it is inserted in, 4 the segment four owners up.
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
    // An owner that has no matrix gets the identity; an existing matrix is kept, since it may
    // already place the object.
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

// The marker is what a pick hits, though it is not drawn; what the user sees are the faces or
// edges of the shape that ShowHandle builds. edges picks the edge style, which the box-based sets
// ask for in the render modes of hiddenLineMode.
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

// points counts numbers, not points: 6 writes m_P1 and m_P2, 9 adds m_P3, and 0 leaves the stored
// parameters as they are. Callers fill the members first. The longest finite float prints as 47
// characters with %f, so nine of them with blanks and the option name take 450 and fit in the 512.
void ZUtilityGeomHandle::storeConstraint(long key, int type, int points, const char* marker) {
  m_Type = type;
  char param[512] = "";
  {
    // The C locale keeps the decimal separator a point; a comma written here would stop scanFloats
    // when the option is read back.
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

// p1 and p2 are in the handle's own coordinates and give the line along which Move lets the handle
// slide. ShowHandle reads them back from the options, so they must be stored before it is called.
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

// p1 is the fixed centre, while p2 is no point but three switches: a component below 1 locks that
// axis in Scale. (0,0,1) therefore scales along z only.
void ZUtilityGeomHandle::ConstrainToScale(long key, ZPoint p1, ZPoint p2, ZBaseView*) {
  m_P1 = p1, m_P2 = p2;
  storeConstraint(key, Scaling, 6, "(.)");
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

namespace {

// A handle whose parameters are cut short is reported the first time it is read, not on every hover.
void reportShortParameters(long key) {
  static std::unordered_set<long> reported;
  // Bounds the memory: after 4096 handles the list starts again, and an old one may be reported
  // once more.
  if (reported.size() >= 4096) reported.clear();
  if (!reported.insert(key).second) return;
  char message[160];
  std::snprintf(message, sizeof message,
                "Warning: handle %ld holds too few constraint parameters and is treated as unconstrained", key);
  ZDB::ReportError(message, 1, 0, 0);
}

}  // namespace

// Fills m_Type and the points from the handle's options. A missing or unreadable type counts as 0.
// Types without parameters return early and leave the points of the handle read before, so m_Type
// has to be looked at before the points are used.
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
  // For a ray, "0 0 0 0 0 0.17" gives m_P1 = (0,0,0) and m_P2 = (0,0,0.17); with only five numbers
  // the type becomes NoConstraint.
  const int want = (t == Ray || t == RotationVector || t == Scaling) ? 6 : t == Plane ? 9 : 0;
  if (!want) return;
  float v[9];
  // Half-read parameters would mix with those of the handle read before: no constraint instead.
  if (scanFloats(param, v, want) != want) {
    m_Type = NoConstraint;
    reportShortParameters(key);
    return;
  }
  m_P1 = ZPoint(v[0], v[1], v[2]);
  m_P2 = ZPoint(v[3], v[4], v[5]);
  if (want == 9) m_P3 = ZPoint(v[6], v[7], v[8]);
}

int ZUtilityGeomHandle::GetConstraintType(long key) {
  GetConstraintParameters(key);
  return m_Type;
}

// The pointer leads into this object, so reading another handle through the same object can change
// the numbers behind it.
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

// Builds or resizes the visible shape in the child "zobjects". The three segments opened along the
// way are closed at the end, so each branch must close exactly what it opens itself.
void ZUtilityGeomHandle::ShowHandle(long key, float s, ZBaseView* view) {
  GetConstraintParameters(key);
  const int type = m_Type;
  ZC_Open_Segment_By_Key(key);
  ZC_Set_Marker_Size(0.5f);
  // Unconstrained handles have no shape. This and some tests below compare positions in the enum,
  // so a new constraint type has to be placed with care.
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
  // From Plane on, shapes are rebuilt on every call and the old one has to go first. The marker
  // lies in the handle segment, not here, so ShowBasePosition still finds it.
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
    // The matrix is dropped first so that sizes do not multiply from call to call. k is the ratio
    // to the usual size 0.5: s = 0.5 gives 1, s = 1 gives 2, s = 0.25 gives 0.5.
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
  } else if (type == Scaling) {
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

// A missing, unreadable or negative level counts as 0 and a large one is cut to kMaxMMLevel,
// because the text may come from a loaded scene.
int ZUtilityGeomHandle::GetMMLevel(long key) {
  zv_detail::ZOpenKey open(key);
  const std::string text = userOption("Z_HANDLE_C_MMLEVEL");
  const char* p = text.c_str();
  while (*p == ' ') ++p;
  int level = 0;
  if (!zv_detail::c_scan_int(p, text.c_str() + text.size(), &level) || level < 0) return 0;
  return level > kMaxMMLevel ? kMaxMMLevel : level;
}

long ZUtilityGeomHandle::GetMMSegment(long key) {
  if (key == -1) return -1;
  const int level = GetMMLevel(key);
  for (int i = 0; i < level; ++i) {
    const long owner = ownerOf(key);
    if (owner == -1) break;  // the root: a loaded scene may ask for more levels than it has
    key = owner;
  }
  return key;
}

// Returns the nearest segment, from the key upwards, that has the handle option, so a segment deep
// inside a handle still leads to the handle. A marker or shell starts at its owner; a key of
// another type that is no segment gives -1 at once.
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

// IsGeomHandle for many segments of one tree: each owner is asked once, not once for every segment
// below it. Holds, by segment, the steps up to the nearest handle (kMaxDepth: none within reach).
class HandleFinder {
 public:
  bool isHandle(long key) { return steps(key) < kMaxDepth; }

 private:
  // Climbs until a handle or an already known segment is met, then writes the distance for all
  // segments passed, so later calls stop early. The numbers hold only while the tree stays the
  // same, so segments may be deleted only after the last question has been asked.
  int steps(long key) {
    std::vector<long> path;
    int above = kMaxDepth;
    for (; key != -1; key = ownerOf(key)) {
      // Deeper than a walk goes: the answer holds for this segment only.
      if (static_cast<int>(path.size()) == kMaxDepth) return kMaxDepth;
      const auto known = steps_.find(key);
      if (known != steps_.end()) {
        above = known->second;
        break;
      }
      zv_detail::ZOpenKey open(key);
      if (ZUtility::ShowOneUserOption("geomhandle")) {
        above = 0;
        steps_[key] = 0;
        break;
      }
      path.push_back(key);
    }
    // Runs backwards, from the top of the path down: with a handle at 0, its child gets 1 and the
    // grandchild 2. Without a handle, above stays kMaxDepth for all of them.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      above = above < kMaxDepth ? above + 1 : kMaxDepth;
      steps_[*it] = above;
    }
    return above;
  }

  std::unordered_map<long, int> steps_;
};

// Below the open segment: every segment that is a handle or is named "cpbox" is deleted; with marks,
// "hashandles" goes too.
void clearBelowOpenSegment(bool marks) {
  std::vector<long> doomed;
  HandleFinder handles;
  // Doomed segments and all inside them: what goes with its owner needs no look.
  std::unordered_set<long> going;
  for (long key : zutility::FindKeys("...", "segments")) {
    if (going.count(ownerOf(key))) {
      going.insert(key);
      continue;
    }
    if (marks) {
      zv_detail::ZOpenKey open(key);
      if (ZUtility::ShowOneUserOption("hashandles")) ZC_UnSet_One_User_Option("hashandles");
    }
    char path[4096] = "";
    ZC_Show_Segment(key, path);
    const char* slash = std::strrchr(path, '/');
    const bool cpbox = std::strcmp(slash ? slash + 1 : path, "cpbox") == 0;
    if (key < 0 && (cpbox || handles.isHandle(key))) {
      doomed.push_back(key);
      going.insert(key);
    }
  }
  // Outer ones first; an inner one may be gone with its owner by then.
  for (long key : doomed)
    if (ZUtility::IsSegmentKey(key)) ZC_Delete_By_Key(key);
}

}  // namespace

// Without a view the segment that the caller has open is cleaned, so one must be open. With a
// view, the scene also loses its "hashandles" marks, while the model only loses handles and boxes.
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

// Builds the axis manipulator in a scale-independent child "cpbox" of the object that key belongs
// to and returns the segment holding the handles, or -1 without an object. Every handle is
// inserted with level 4, so a drag changes the segment four owners above it. The handles are laid
// out around the origin and moved in one step at the end, to centre if given, otherwise to the
// position measured from the object.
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
  // The lines reach the move handles at 0.17; without those they end at 0.1, just past the turn
  // handles at 0.08.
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
  // The handles lie on the negative axes and slide in the planes xz, xy and yz in turn.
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

// ---- reading positions ----

namespace {

ZPoint transformed(const ZPoint& p, const float* m) {
  ZPoint out;
  ZC_Compute_Transformed_Points(1, &p.x, m, &out.x);
  return out;
}

// The object-to-world (or world-to-object) matrix of key through the view; identity without a path.
void pathTransform(long key, ZBaseView* view, const char* from, const char* to, float* m) {
  ZC_Compute_Identity_Matrix(m);
  if (!view) return;
  std::vector<long> path(4096);
  const int count = ZUtility::CalculateKeyPath(key, view, path.data(), static_cast<int>(path.size()));
  if (count > 0) ZC_Compute_Transform_By_Path(count, path.data(), from, to, m);
}

ZPoint inSpace(long segment, const char* from, const ZPoint& p, const char* to) {
  ZPoint out = p;
  zv_detail::ZOpenKey open(segment);
  ZC_Compute_Coordinates(".", from, &p.x, to, &out.x);
  return out;
}

double dot(const ZPoint& a, const ZPoint& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }

bool finite(const ZPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

bool finiteMatrix(const float* m) {
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(m[i])) return false;
  return true;
}

bool degenerate(const ZPoint& d) { return std::fabs(d.x) < 1e-12 && std::fabs(d.y) < 1e-12 && std::fabs(d.z) < 1e-12; }

// Sets product(first, L) as the open segment's matrix, where L is its own matrix; refused when the
// result is not finite (a singular net matrix or wild parameters must not poison the segment).
void premultiply(const float* first) {
  float own[16], product[16];
  ZUtility::ShowModellingMatrix(own);
  // The left factor acts first, so the change happens in the segment's own space, before its
  // matrix. If that matrix doubles sizes, a shift of 1 moves the object by 2 outside.
  ZC_Compute_Matrix_Product(first, own, product);
  if (finiteMatrix(product)) ZC_Set_Modelling_Matrix(product);
}

}  // namespace

void ZUtilityGeomHandle::FindTranslation(long key, ZPoint& out) {
  out = ZPoint();
  // Box handles, which have level 1, sit directly in the segment they move and need no offset.
  if (GetMMLevel(key) <= 2) return;
  const long parent = ownerOf(key);
  const long grandparent = parent == -1 ? -1 : ownerOf(parent);
  if (grandparent == -1) return;
  // "gpos" of the grandparent's "geom" or of a segment above it; an absent "geom" would hold nothing
  // of its own, so its owner is where the search starts then.
  long start = grandparent;
  {
    zv_detail::ZOpenKey open(grandparent);
    if (ZUtility::SegmentExists("geom")) start = ZC_Create_Segment("geom");
  }
  std::string value;
  // Climbs until an owner has a "gpos" text. "1 2 3" gives (1,2,3); fewer than three numbers leave
  // the zero offset.
  for (int depth = 0; start != -1 && depth < kMaxDepth && value.empty(); ++depth, start = ownerOf(start)) {
    zv_detail::ZOpenKey open(start);
    if (ZUtility::ShowOneUserOption("gpos")) value = userOption("gpos");
  }
  float v[3];
  if (!value.empty() && scanFloats(value, v, 3) == 3) out = ZPoint(v[0], v[1], v[2]);
}

void ZUtilityGeomHandle::CalculateTransformedPosition(long key, ZPoint& point, ZBaseView* view) {
  float m[16];
  pathTransform(key, view, "object", "world", m);
  point = transformed(point, m);
}

float ZUtilityGeomHandle::CalculatePlaneZ(long, ZPoint point) {
  ZPoint out;
  // Relative to the segment the caller has open, so one must be open; the key plays no part.
  ZC_Compute_Coordinates(".", "world", &point.x, "projection", &out.x);
  return out.z;
}

void ZUtilityGeomHandle::GetCenterPoint(long key, ZPoint& out) {
  long cpbox = -1;
  {
    zv_detail::ZOpenKey open(key);
    cpbox = ZC_Create_Segment("cpbox");
  }
  out = ZPoint();
  ZUtility::GetScaleIndependentGeomPosition(cpbox, out.x, out.y, out.z);
}

// ---- fitting ----

bool ZUtilityGeomHandle::ClosestPointsOfLines(const ZPoint& q1, const ZPoint& q2, const ZPoint& q3,
                                              const ZPoint& q4, ZPoint& on1, ZPoint& on2) {
  const ZPoint d2 = q4 - q3, d1 = q2 - q1;
  if (degenerate(d2) || degenerate(d1)) return false;
  const double a = dot(d1, d1), b = dot(d1, d2), c = dot(d2, d2);
  // This is the product of the squared lengths times the squared sine of the angle between the
  // lines. It goes to zero when they are parallel and no single closest pair exists; on1 and on2
  // are then left alone.
  const double den = a * c - b * b;
  if (std::fabs(den) < 1e-12) return false;
  const ZPoint w = q1 - q3;
  const double e = dot(d2, w), f = dot(d1, w);
  // s and t are the steps along d1 and d2. For q1 = (0,0,0), q2 = (1,0,0) and a line through
  // (3,0,5) along (0,1,0): a = 1, b = 0, c = 1, e = 0, f = -3, so s = 3 and t = 0, which gives
  // (3,0,0) and (3,0,5).
  const double s = (b * e - c * f) / den, t = (e + b * s) / c;
  on1 = ZPoint(float(q1.x + s * d1.x), float(q1.y + s * d1.y), float(q1.z + s * d1.z));
  on2 = ZPoint(float(q3.x + t * d2.x), float(q3.y + t * d2.y), float(q3.z + t * d2.z));
  return true;
}

// Moves point to the place on the handle's ray that is nearest to the line from the eye through
// the point. If that line is parallel to the ray, or the result is not finite, the point stays as
// it was.
void ZUtilityGeomHandle::AdjustPointToRay(long key, ZPoint& point, long cameraSegment, ZBaseView* view) {
  GetConstraintParameters(key);
  ZPoint eye;
  {
    zv_detail::ZOpenKey open(cameraSegment);
    ZC_PShow_Net_Camera_Position(0, nullptr, &eye.x);
  }
  ZPoint p1 = m_P1, p2 = m_P2;
  CalculateTransformedPosition(key, p1, view);
  CalculateTransformedPosition(key, p2, view);
  ZPoint pick = point;
  if (!view || view->GetProjMode() != 1) {
    // Parallel projection: the eye line runs through the point at the ray's depth.
    ZPoint vp = inSpace(cameraSegment, "world", point, "viewpoint");
    vp.z = inSpace(cameraSegment, "world", p1, "viewpoint").z;
    pick = inSpace(cameraSegment, "viewpoint", vp, "world");
  }
  ZPoint onRay, onEye;
  if (ClosestPointsOfLines(p1, p2, eye, pick, onRay, onEye) && finite(onRay)) point = onRay;
}

// Drops the point at a right angle onto the line through p1 and p2. k is not limited to 0..1, so
// the line runs on past both points: p1 = (0,0,0), p2 = (2,0,0) and the point (3,4,0) give k = 6 /
// 4 = 1.5 and (3,0,0).
void ZUtilityGeomHandle::AdjustPositionToRay(long, ZPoint& point, ZPoint p1, ZPoint p2) {
  const ZPoint d = p2 - p1;
  const double len2 = dot(d, d);
  if (len2 <= 0) return;
  const double k = dot(d, point - p1) / len2;
  point = ZPoint(float(p1.x + k * d.x), float(p1.y + k * d.y), float(p1.z + k * d.z));
}

// Expects (a,b,c) to have length 1, since d is used as it comes. For the plane 0 1 0 -2 and the
// point (5,7,1), p0 is (0,2,0), dist is 5 and the result is (5,2,1).
void ZUtilityGeomHandle::CalculatePositionOnPlane(long, ZPoint& point, float a, float b, float c, float d) {
  const double len = std::sqrt(double(a) * a + double(b) * b + double(c) * c);
  if (len <= 0) return;
  const ZPoint n(float(a / len), float(b / len), float(c / len));
  const ZPoint p0 = n * -d;
  const double dist = dot(n, point - p0);
  point = ZPoint(float(point.x - dist * a), float(point.y - dist * b), float(point.z - dist * c));
}

// Sends the point along the line of sight onto the plane ax + by + cz + d = 0. With an eye at
// (0,10,0), a point (3,6,0) and the plane y = 2, u is (0.6,-0.8,0), den is -0.8, num is 8 and t is
// 10, so the hit is (6,2,0).
void ZUtilityGeomHandle::AdjustPositionToPlane(long key, ZPoint& point, float a, float b, float c, float d,
                                               long cameraSegment) {
  ZPoint eye;
  {
    zv_detail::ZOpenKey open(cameraSegment);
    char projection[64] = "";
    ZC_PShow_Net_Camera_Projection(0, nullptr, projection);
    if (projection[0] == 'p') {
      ZC_PShow_Net_Camera_Position(0, nullptr, &eye.x);
    } else {
      // Without perspective the sight lines are parallel, so the eye is the point itself pulled
      // back to depth 0.
      ZPoint vp;
      ZC_Compute_Coordinates(".", "world", &point.x, "viewpoint", &vp.x);
      vp.z = 0;
      ZC_Compute_Coordinates(".", "viewpoint", &vp.x, "world", &eye.x);
    }
  }
  ZPoint u = point - eye;
  const double len = std::sqrt(dot(u, u));
  const ZPoint n(a, b, c);
  double den = 0, num = 0;
  ZPoint hit;
  // A point at the eye gives no direction; den then stays 0 and the fallback below is taken.
  if (len > 0) {
    u = ZPoint(float(u.x / len), float(u.y / len), float(u.z / len));
    den = dot(u, n);
    num = dot(n, eye) + d;
    if (den != 0) {
      const double t = -num / den;
      hit = ZPoint(float(eye.x + t * u.x), float(eye.y + t * u.y), float(eye.z + t * u.z));
    }
  }
  // A plane the eye ray misses, touches at the eye or meets behind the viewer: straight down onto it.
  if (den == 0 || num == 0 || !finite(hit) || inSpace(cameraSegment, "world", hit, "viewpoint").z < 0) {
    CalculatePositionOnPlane(key, point, a, b, c, d);
    return;
  }
  point = hit;
}

// ---- dragging ----

void ZUtilityGeomHandle::Move(long key, ZPoint target, long cameraSegment, ZBaseView* view) {
  // Brings the target into handle coordinates and onto the constraint, takes its distance from the
  // marker, turns that into a shift of the moved segment and multiplies it in. cameraSegment
  // supplies the viewing direction for the plane and view-plane cases; a ray does not need it.
  GetConstraintParameters(key);
  const int type = m_Type;
  // Only ray, plane and view-plane handles translate; the others leave the matrix alone.
  if (type != Ray && type != Plane && type != Viewplane) return;
  ZPoint t0;
  FindTranslation(key, t0);
  float toObject[16], toWorld[16];
  pathTransform(key, view, "world", "object", toObject);
  pathTransform(key, view, "object", "world", toWorld);
  ZPoint base;
  ShowBasePosition(key, base);
  ZPoint p;
  if (type == Ray) {
    p = transformed(target, toObject);
    AdjustPositionToRay(key, p, m_P1, m_P2);
  } else if (type == Plane) {
    const ZPoint points[3] = {m_P1, m_P2, m_P3};
    float plane[4], world[4];
    ZC_Compute_Polygon_Plane(3, &points[0].x, "right", plane);
    ZC_Compute_Transformed_Plane(plane, toWorld, world);
    AdjustPositionToPlane(key, target, world[0], world[1], world[2], world[3], cameraSegment);
    p = transformed(target, toObject);
  } else {
    const ZPoint baseWorld = transformed(base, toWorld);
    const ZPoint b = inSpace(cameraSegment, "world", baseWorld, "local window");
    ZPoint t = inSpace(cameraSegment, "world", target, "local window");
    // Taking over the marker's depth makes the handle slide parallel to the screen instead of
    // jumping to the depth of the picked point.
    t.z = b.z;
    target = inSpace(cameraSegment, "local window", t, "world");
    p = transformed(target, toObject);
  }
  // The difference is sent through as a point, so it also picks up the handle's offset from the
  // moved segment; subtracting t0 below takes that out and leaves the pure shift.
  const ZPoint q = transformed(p - base, toWorld);
  const long mm = GetMMSegment(key);
  if (mm == -1 || !finite(q)) return;
  zv_detail::ZOpenKey open(mm);
  float net[16], inverse[16];
  ZC_PShow_Net_Modelling_Matrix(0, nullptr, net);
  // A matrix without an inverse, for example one that flattens an axis, gives no way back into the
  // segment's space, so nothing is moved.
  if (!ZC_Compute_Matrix_Inverse(net, inverse)) return;
  const ZPoint r = transformed(q, inverse) - t0;
  float shift[16];
  ZC_Compute_Translation_Matrix(r.x, r.y, r.z, shift);
  premultiply(shift);
}

void ZUtilityGeomHandle::Rotate(long key, float degrees) {
  GetConstraintParameters(key);
  ZPoint t0;
  FindTranslation(key, t0);
  // The constraint points are relative to the manipulator's position, so t0 brings them into the
  // moved segment's space. The direction of the axis is not affected, as t0 cancels out in e - c.
  const ZPoint c = m_P1 + t0, e = m_P2 + t0, axis = e - c;
  const long mm = GetMMSegment(key);
  if (mm == -1 || degenerate(axis) || !std::isfinite(degrees)) return;
  float to[16], turn[16], back[16], a[16], m[16];
  ZC_Compute_Translation_Matrix(-c.x, -c.y, -c.z, to);
  ZC_Compute_Offaxis_Rotation(axis.x, axis.y, axis.z, degrees, turn);
  ZC_Compute_Translation_Matrix(c.x, c.y, c.z, back);
  // To the origin, turn, and back again: c = (1,0,0) goes to (0,0,0), stays there in the turn and
  // returns to (1,0,0), so the axis holds still.
  ZC_Compute_Matrix_Product(to, turn, a);
  ZC_Compute_Matrix_Product(a, back, m);
  zv_detail::ZOpenKey open(mm);
  premultiply(m);
}

void ZUtilityGeomHandle::Scale(long key, float sx, float sy, float sz) {
  ZPoint t0;
  FindTranslation(key, t0);
  GetConstraintParameters(key);
  // A handle without a scale constraint has no centre or switches of its own to scale by.
  if (m_Type != Scaling) return;
  // Comes before the check below, so an unusable factor for a locked axis does not stop the
  // others.
  if (m_P2.x < 1) sx = 1;
  if (m_P2.y < 1) sy = 1;
  if (m_P2.z < 1) sz = 1;
  // Any axis at 0.001 or less would collapse or mirror the object.
  if (!(sx > 0.001f && sy > 0.001f && sz > 0.001f) || !std::isfinite(sx) || !std::isfinite(sy) ||
      !std::isfinite(sz))
    return;
  const long mm = GetMMSegment(key);
  if (mm == -1) return;
  const ZPoint c = m_P1 + t0;
  float to[16], scale[16], back[16], a[16], b[16], own[16], m[16];
  ZC_Compute_Translation_Matrix(-c.x, -c.y, -c.z, to);
  ZC_Compute_Scale_Matrix(sx, sy, sz, scale);
  ZC_Compute_Translation_Matrix(c.x, c.y, c.z, back);
  ZC_Compute_Matrix_Product(to, scale, a);
  ZC_Compute_Matrix_Product(a, back, b);
  zv_detail::ZOpenKey open(mm);
  ZUtility::ShowModellingMatrix(own);
  ZC_Compute_Matrix_Product(b, own, m);
  if (std::fabs(m[0]) > 0.001f && finiteMatrix(m)) ZC_Set_Modelling_Matrix(m);
}

// ---- visibility and removal ----

namespace {

// The segments below key (key itself excluded) that hold the handle mark themselves.
std::vector<long> handlesBelow(long key, const char* depth) {
  std::vector<long> found;
  std::vector<long> segments;
  {
    zv_detail::ZOpenKey open(key);
    segments = zutility::FindKeys(depth, "segments");
  }
  for (long k : segments) {
    if (k == key) continue;
    zv_detail::ZOpenKey open(k);
    if (ZUtility::ShowOneUserOption("geomhandle")) found.push_back(k);
  }
  return found;
}

}  // namespace

void ZUtilityGeomHandle::SetVisibilityForAll(long key, const char* visibility) {
  if (key == -1 || !visibility) return;
  for (long k : handlesBelow(key, "...")) {
    zv_detail::ZOpenKey open(k);
    ZC_Set_Visibility(visibility);
  }
}

// Removes the handle and the handles next to it under the same owner. The parameters are read
// first because they go with the segment, and key itself is left out of the loop so that it is not
// deleted twice.
void ZUtilityGeomHandle::TurnOff(long key) {
  GetConstraintParameters(key);
  const long owner = ownerOf(key);
  if (owner != -1)
    for (long k : handlesBelow(owner, "."))
      if (k != key) ZC_Delete_By_Key(k);
  ZC_Delete_By_Key(key);
}

void ZUtilityGeomHandle::ResetHandle(long key, float size, ZBaseView* view) {
  GetConstraintParameters(key);
  const int type = m_Type;
  {
    zv_detail::ZOpenKey open(key);
    ZC_Set_Marker_Size(size);
  }
  // For ray and turn handles already built, ShowHandle only rescales the arrow. An on/off handle
  // loses its shape but keeps its marker, which lies in the handle segment, outside "zobjects".
  if (type >= Ray && type <= Scaling) {
    ShowHandle(key, size, view);
  } else if (type == OnOff) {
    zv_detail::ZOpenKey open(key);
    ZC_Open_Segment("zobjects");
    ZC_Flush_Contents(".", "everything");
    ZC_Close_Segment();
  }
}

// ---- selection ----

namespace {

// The view's selection state for a pick at entity level, put back when the pick is done.
class PickScope {
 public:
  explicit PickScope(ZBaseView* view) : m_View(view), m_Mode(view->GetVisibilitySelectionMode()) {
    view->SetVisibilitySelectionMode(false);
  }
  ~PickScope() {
    m_View->SetDefaultSelectionProximity(m_View->GetDefaultSelectionProximity());
    m_View->SetVisibilitySelectionMode(m_Mode);
  }
  PickScope(const PickScope&) = delete;
  PickScope& operator=(const PickScope&) = delete;

  // With the view segment open.
  int select(const char* display, const char* start, const ZPoint& p) {
    // Lifts the limit on related hits, since the callers walk through them with
    // ZC_Find_Related_Selection. The option and the selection level are changed for this one pick
    // only.
    ZC_QSet_Heuristics("./scene/overwrite", "no related selection limit");
    const ZViewSelectionLevel level = m_View->GetViewSelectionLevel();
    m_View->SetViewSelectionLevel(0);
    const int hits = ZC_Compute_Selection(display, start, "v", p.x, p.y);
    m_View->SetViewSelectionLevel(level);
    {
      zv_detail::ZOpenKey overwrite(m_View->GetOverwriteKey());
      ZC_UnSet_One_Heuristic("related selection limit");
    }
    return hits;
  }

 private:
  ZBaseView* m_View;
  bool m_Mode;
};

std::string lastComponent(long key) {
  char path[4096] = "";
  ZC_Show_Segment(key, path);
  path[sizeof path - 1] = '\0';
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

long ZUtilityGeomHandle::SelectHandle(ZBaseView* view, ZPoint point) {
  if (!view) return -1;
  // Declared before open, so it is destroyed after it: the view's state is put back once the view
  // segment is closed again.
  PickScope scope(view);
  zv_detail::ZOpenKey open(view->GetViewKey());
  ZC_Set_Driver_Options("selection proximity = 0.3");
  if (scope.select(".", "./scene/overwrite", point) <= 0) return -1;
  do {
    ZC_KEY key = -1;
    int o1, o2, o3;
    ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
    const long handle = IsGeomHandle(key);
    if (handle != -1) return handle;
  } while (ZC_Find_Related_Selection());
  return -1;
}

// Finds the object under the point, handles excluded. A negative proximity switches the limit off.
// With skipCurrent the hit after current is taken, which lets repeated clicks step through objects
// lying behind one another.
long ZUtilityGeomHandle::SelectObject(ZBaseView* view, ZPoint point, long current, bool skipCurrent,
                                      float proximity) {
  if (!view) return -1;
  {
    zv_detail::ZOpenKey open(view->GetViewKey());
    if (proximity < 0) {
      ZC_Set_Driver_Options("no selection proximity");
    } else {
      char option[64];
      zv_detail::ZLocaleSwitch c;
      std::snprintf(option, sizeof option, "selection proximity=%f", proximity);
      ZC_Set_Driver_Options(option);
    }
  }
  PickScope scope(view);
  long candidate = -1;
  {
    zv_detail::ZOpenKey open(view->GetViewKey());
    if (scope.select(view->GetDriverPath(), ".", point) > 0) {
      std::vector<ZC_KEY> keys;
      do {
        ZC_KEY key = -1;
        int o1, o2, o3;
        ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
        if (keyType(key) != "segment") key = ownerOf(key);
        int count = 0;
        ZC_Show_Selection_Keys_Count(&count);
        keys.assign(static_cast<size_t>(count > 0 ? count : 0) + 1, -1);
        ZC_Show_Selection_Keys(&count, keys.data());
        // Inside two or more includes the object is the segment just inside the innermost one.
        int includes = 0, innermost = -1;
        for (int i = 0; i < count; ++i)
          if (keyType(keys[i]) == "include") {
            if (innermost == -1) innermost = i;
            ++includes;
          }
        if (includes >= 2 && innermost + 1 < count) key = keys[innermost + 1];
        // In a do loop, continue jumps to the condition, so the next related hit is still fetched.
        if (IsGeomHandle(key) != -1) continue;
        const std::string name = lastComponent(key);
        if (name == "cpbox" || name == "cutting grids") key = ownerOf(key);
        if (candidate == -1) candidate = key;
        // With hits A, B, C and current B, skipCurrent sets A, clears it at B and ends with C.
        // Without skipCurrent B wins though A was hit first, so the current object stays selected
        // while it is under the point.
        if (skipCurrent && key == current) {
          candidate = -1;
        } else if (!skipCurrent && key == current) {
          candidate = key;
          break;
        }
      } while (ZC_Find_Related_Selection());
    }
  }
  return ZObjectManager::FindZObjectSegment(candidate);
}

// ---- draw-time callback ----

namespace {

void drawTriangleCallback(const zic_rendition_s* rendition, const zic_dc_point* points, const zic_rgba*,
                          const zic_plane*, const float*, int, int) {
  ZIC_Draw_DC_Triangle(rendition, points);
}

}  // namespace

void ZUtilityGeomHandle::RegisterCallbacks() {
  // The cast to void* hides the signature from the compiler, so drawTriangleCallback must keep
  // exactly the parameters that this kind of callback is called with.
  ZImManager::GetCurrentZImManager()->RegisterOneCallback(
      "ZUtilityGeomHandle_draw_triangle", reinterpret_cast<void*>(&drawTriangleCallback), "draw dc reshaded triangle");
}

// ---- box-based handle sets ----

namespace {

bool hiddenLineMode(ZBaseView* view) {
  if (!view) return false;
  const int mode = view->GetRenderMode();
  return mode == 4 || mode == 6 || mode == 20;
}

// The open segment's box; nothing measurable gives the 0.2-unit box about the origin.
void openSegmentBox(ZPoint& mn, ZPoint& mx) {
  if (!ZC_Compute_Circumcuboid(".", &mn.x, &mx.x)) mn = mx = ZPoint();
  // A failed measurement was set to zeros above, so this one test covers it together with a lone
  // point at the origin.
  if (mn.x == 0 && mn.y == 0 && mn.z == 0 && mx.x == 0 && mx.y == 0 && mx.z == 0) {
    mn = ZPoint(-0.1f, -0.1f, -0.1f);
    mx = ZPoint(0.1f, 0.1f, 0.1f);
  }
}

// Box handles move the segment they are inserted in.
constexpr int kBoxHandleLevel = 1;

void insertCuttingPlaneHandles(const ZPoint& m, const ZPoint& M, bool edges) {
  const ZPoint c = (m + M) * 0.5f;
  ZUtilityGeomHandle h;
  const ZPoint top = M, bottom = m;
  h.ConstrainToRay(h.Insert(top, edges, kBoxHandleLevel), top, ZPoint(M.x, M.y - 1, M.z), nullptr);
  h.ConstrainToRay(h.Insert(bottom, edges, kBoxHandleLevel), bottom, ZPoint(m.x, m.y - 1, m.z), nullptr);
  // The small offset keeps a flat box from giving an axis of no length. With m.x = M.x = 0 the
  // ends differ by 0.00001, which %f still stores as 0.000010 and which degenerate lets through.
  // Both handles share the axis, so they turn the same way.
  const ZPoint xAxis[2] = {ZPoint(m.x, c.y, c.z), ZPoint(M.x + 0.00001f, c.y, c.z)};
  h.ConstrainToRotationVector(h.Insert(ZPoint(M.x, c.y, c.z), edges, kBoxHandleLevel), xAxis[0], xAxis[1], nullptr);
  h.ConstrainToRotationVector(h.Insert(ZPoint(m.x, c.y, c.z), edges, kBoxHandleLevel), xAxis[0], xAxis[1], nullptr);
  const ZPoint zAxis[2] = {ZPoint(c.x, c.y, M.z), ZPoint(c.x, c.y, m.z + 0.0001f)};
  h.ConstrainToRotationVector(h.Insert(ZPoint(c.x, c.y, m.z), edges, kBoxHandleLevel), zAxis[0], zAxis[1], nullptr);
  h.ConstrainToRotationVector(h.Insert(ZPoint(c.x, c.y, M.z), edges, kBoxHandleLevel), zAxis[0], zAxis[1], nullptr);
}

// The nine handles around the box m-M with centre c; handleSize > 0 shows each again at that size.
void insertObjectHandles(const ZPoint& m, const ZPoint& M, const ZPoint& c, bool edges, const ZPoint& scaleCentre,
                         const ZPoint& switches, float handleSize, ZBaseView* view) {
  ZUtilityGeomHandle h;
  // The ConstrainTo calls have already built every shape at size 0.5; a second ShowHandle brings
  // it to the wanted size.
  auto shown = [&](long key) {
    if (handleSize > 0) h.ShowHandle(key, handleSize, view);
  };
  long k = h.Insert(M, edges, kBoxHandleLevel);
  // The second point only gives the direction, here down along y; the unit distance puts no limit
  // on the movement.
  h.ConstrainToRay(k, M, ZPoint(M.x, M.y - 1, M.z), nullptr);
  shown(k);
  k = h.Insert(ZPoint(M.x, m.y, M.z), edges, kBoxHandleLevel);
  h.ConstrainToRay(k, ZPoint(M.x, m.y, M.z), ZPoint(M.x - 1, m.y, M.z), nullptr);
  shown(k);
  k = h.Insert(ZPoint(m.x, M.y, M.z), edges, kBoxHandleLevel);
  h.ConstrainToRay(k, ZPoint(m.x, M.y, M.z), ZPoint(m.x, M.y, M.z - 1), nullptr);
  shown(k);
  k = h.Insert(m, edges, kBoxHandleLevel);
  h.ConstrainToPlane(k, m, ZPoint(m.x + 1, m.y, m.z), ZPoint(m.x, m.y, m.z + 1), nullptr);
  shown(k);
  k = h.Insert(ZPoint(M.x, c.y, c.z), edges, kBoxHandleLevel);
  h.ConstrainToRotationVector(k, ZPoint(m.x, c.y, c.z), ZPoint(M.x + 0.00001f, c.y, c.z), nullptr);
  shown(k);
  k = h.Insert(ZPoint(c.x, c.y, m.z), edges, kBoxHandleLevel);
  h.ConstrainToRotationVector(k, ZPoint(c.x, c.y, m.z), ZPoint(c.x, c.y, M.z + 0.00001f), nullptr);
  shown(k);
  k = h.Insert(ZPoint(c.x, m.y, c.z), edges, kBoxHandleLevel);
  h.ConstrainToRotationVector(k, ZPoint(c.x, m.y, c.z), ZPoint(c.x, M.y + 0.00001f, c.z), nullptr);
  shown(k);
  k = h.Insert(ZPoint(c.x, M.y, c.z), edges, kBoxHandleLevel);
  h.ConstrainToViewplane(k, nullptr);
  shown(k);
  k = h.Insert(ZPoint(m.x, M.y, m.z), edges, kBoxHandleLevel);
  h.ConstrainToScale(k, scaleCentre, switches, nullptr);
  shown(k);
}

// The name "cpbox" matters: ClearAllHandles deletes segments of that name, and SelectObject turns
// a hit on one into its owner.
void insertBoxOutline(const ZPoint& m, const ZPoint& M, const char* visibility) {
  ZC_Open_Segment("cpbox");
  ZC_Set_Visibility(visibility);
  ZC_Set_Heuristics("no backplane culling");
  ZUtility::InsertBox(&m, &M);
  ZC_Set_Visibility("cutting planes = off");
  ZC_Set_Color("faces = (transmission = light grey)");
  ZC_Close_Segment();
}

bool isCuttingPlane(long key, ZBaseView* view) {
  if (!view || view->GetCuttingPlanesKey() == -1) return false;
  const long planes = view->GetCuttingPlanesKey();
  return key == planes || ownerOf(key) == planes;
}

}  // namespace

// The box is measured before anything is inserted, or the outline and handles could enlarge it.
// factor works about the centre: a side from 0 to 2 with factor 1.5 runs from -0.5 to 2.5.
void ZUtilityGeomHandle::SetupObject(long key, ZBaseView* view, float factor) {
  zv_detail::ZOpenKey open(key);
  ZPoint m, M;
  openSegmentBox(m, M);
  const ZPoint c = (m + M) * 0.5f;
  m = c + (m - c) * factor;
  M = c + (M - c) * factor;
  const bool edges = hiddenLineMode(view);
  if (isCuttingPlane(key, view)) {
    insertCuttingPlaneHandles(m, M, edges);
    return;
  }
  insertBoxOutline(m, M, "faces = on, edges = on");
  insertObjectHandles(m, M, c, edges, c, ZPoint(1, 1, 1), 0, view);
}

// Uses a cube of the given size about the origin instead of measuring: size 2 gives -1 to 1. The
// scale switches are all 0, so the scale handle holds every axis at 1.
void ZUtilityGeomHandle::SetupTextObject(long key, ZBaseView* view, float size, float handleSize) {
  zv_detail::ZOpenKey open(key);
  const ZPoint M(size / 2, size / 2, size / 2), m = M * -1, c;
  insertBoxOutline(m, M, "faces = off, edges = on");
  insertObjectHandles(m, M, c, hiddenLineMode(view), c, ZPoint(0, 0, 0), handleSize, view);
}

// Gives each plane segment its own handles. The keys are collected before the first insertion, so
// the new handle segments are not taken for planes.
void ZUtilityGeomHandle::SetupCuttingPlane(long key, ZBaseView* view) {
  std::vector<long> planes;
  {
    zv_detail::ZOpenKey open(key);
    planes = zutility::FindKeys(".", "segments");
  }
  const bool edges = hiddenLineMode(view);
  for (long plane : planes) {
    if (plane == key) continue;
    zv_detail::ZOpenKey open(plane);
    ZPoint m, M;
    openSegmentBox(m, M);
    insertCuttingPlaneHandles(m, M, edges);
  }
}

// Does for a cutting plane what SetupManipulator does for an object, but puts "cpbox" straight
// into key without looking for an object segment. A slice gets a single move handle on y;
// otherwise the y handle moves the plane and those on z and x turn it.
void ZUtilityGeomHandle::SetupCuttingPlaneManipulator(long key, ZBaseView* view, ZPoint* centre, bool slice) {
  zv_detail::ZOpenKey plane(key);
  const long cpbox = ZUtility::CreateScaleIndependentSegment("cpbox", true);
  {
    zv_detail::ZOpenKey box(cpbox);
    ZObjectManager::SetZObjectInfo("skip");
    ZC_Set_Rendering_Options("no simple shadow");
    ZC_Set_Visibility("cutting planes = off");
    ZC_Set_Heuristics("culling = maximum extent = 0");
    ZC_Set_Heuristics("culling = (no obscuration)");
  }
  ZPoint position;
  if (centre) {
    position = *centre;
  } else {
    ZPoint mn, mx, half;
    ZUtility::CalculateBoundingInfo(key, mn, mx, half, position);
  }
  {
    zv_detail::ZOpenKey geom(ZUtility::GetScaleIndependentGeomSegmentKey(cpbox));
    ZC_Set_Visibility("cutting planes = off");
    ZC_Set_Rendering_Options("attribute lock = (color = off), no frame buffer effects");
    ZC_Set_Rendering_Options("hidden line removal options = (render faces)");
    ZC_Set_Color("geometry = white");
    ZC_Set_Heuristics("quick moves = spriting");
    ZUtilityGeomHandle h;
    const ZPoint origin;
    if (!slice) {
      const ZPoint z(0, 0, 0.17f), y(0, 0.17f, 0), x(0.17f, 0, 0);
      for (const ZPoint& a : {z, y, x}) insertAxisLine(a);
      h.ConstrainToRotationVector(h.Insert(z, false, 4), origin, z, nullptr);
      h.ConstrainToRay(h.Insert(y, false, 4), origin, y, view);
      h.ConstrainToRotationVector(h.Insert(x, false, 4), origin, ZPoint(0.07f, 0, 0), nullptr);
    } else {
      const ZPoint y(0, 0.05f, 0);
      h.ConstrainToRay(h.Insert(y, false, 4), origin, y, view);
    }
    ZUtility::SetScaleIndependentGeomPosition(cpbox, position.x, position.y, position.z);
    ZC_Set_Rendering_Options("depth range=(0,0.1)");
    ZC_Set_Visibility("faces = off, edges = on, lines = on");
  }
  if (view) view->SetHasObjects(true);
}
