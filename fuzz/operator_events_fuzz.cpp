// Operators under any order of host events: the bytes choose an operator of the table, a camera
// (degenerate ones included) and a sequence of presses, releases, double clicks, moves, wheel steps,
// keys and clock ticks at pixels inside and outside the window. After the sequence the camera is
// finite, an idle operator has left nothing in the windowspace and construction segments, and there
// are no more undo steps than gestures that may move the camera: drags, releases away from their
// press (the moves between went unreported) and wheel steps (the view's wheel zoom is one step each).
// The walk operators record their undo steps per press and per rest instead; they walk a scene of
// their own table (empty, a point, tiny, huge, NaN points, a floor with a wall) and leave at most one
// shell in "/tempbox". The operators that insert into the model work on two overlapping boxes in
// segments of their own; after them the model segment is still there, its shells are finite and the
// view holds no new geometry outside the model but cutting planes. The operators that move objects
// also leave every model segment selectable while idle and, once destroyed, no segment sprites and the
// view's render mode, shadow mode and spriting mode are as before them. The markup operators that edit
// notes leave, once deleted, no empty note and no measurement of zero length, nothing in the
// windowspace and construction segments, and the overlapped-text filter as it was. Operators of later
// work join the table.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZEventInfo.h"
#include "core/ZSelectionSet.h"
#include "core/ZTManager.h"
#include "core/ZUndoManager.h"
#include "markup/ZMarkupManager.h"
#include "operators/ZOpCameraManipulate.h"
#include "operators/ZOpCameraOrbit.h"
#include "operators/ZOpCameraOrbitTurntable.h"
#include "operators/ZOpCameraPan.h"
#include "operators/ZOpCameraRelativeOrbit.h"
#include "operators/ZOpCameraWalk.h"
#include "operators/ZOpCameraZoom.h"
#include "operators/ZOpCameraZoomBox.h"
#include "operators/ZOpConstructCircle.h"
#include "operators/ZOpConstructCone.h"
#include "operators/ZOpConstructCuboid.h"
#include "operators/ZOpConstructCylinder.h"
#include "operators/ZOpConstructNurbsCurve.h"
#include "operators/ZOpConstructPolyline.h"
#include "operators/ZOpConstructRectangle.h"
#include "operators/ZOpConstructSphere.h"
#include "operators/ZOpCreateBoolean.h"
#include "operators/ZOpCreateCircle.h"
#include "operators/ZOpCreateCone.h"
#include "operators/ZOpCreateCuboid.h"
#include "operators/ZOpCreateCuttingPlane.h"
#include "operators/ZOpCreateCylinder.h"
#include "operators/ZOpCreateNurbs3D.h"
#include "operators/ZOpNetwork.h"
#include "operators/ZOpObjectAnnotate.h"
#include "operators/ZOpCreateNurbsCurve.h"
#include "operators/ZOpCreatePolyline.h"
#include "operators/ZOpCreateRectangle.h"
#include "operators/ZOpCreateSphere.h"
#include "operators/ZOpMoveHandle.h"
#include "operators/ZOpObjectClash.h"
#include "operators/ZOpObjectRotate.h"
#include "operators/ZOpObjectTranslate.h"
#include "operators/ZOpMarkupAnnotate.h"
#include "operators/ZOpMarkupCircle.h"
#include "operators/ZOpMarkupFreehand.h"
#include "operators/ZOpMarkupMeasure.h"
#include "operators/ZOpMarkupPostIt.h"
#include "operators/ZOpMarkupRectangle.h"
#include "operators/ZOpSelectAperture.h"
#include "operators/ZOpSelectArea.h"
#include "operators/ZOpSelectPolygon.h"
#include "operators/ZOpSelectPolyline.h"
#include "operators/ZTCObjectRotate.h"
#include "operator_host.h"
#include "markup/ZUtilityAnnotation.h"
#include "markup/ZUtilityAnnotationMeasure.h"
#include "quiet_errors.h"
#include "rendering/ZImHideOverlappedText.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"
#include "FuzzSanitizerOptions.h"

namespace {

const struct {
  const char* name;
  ZBaseOperator* (*make)(ZBaseView*);
  bool walks;    // steps on the clock in a scene of kWalkScenes
  bool creates;  // inserts into the model: two overlapping boxes in segments of their own to work on
  bool moves;    // moves scene objects: leaves render mode, shadows and the segments' own settings as it found them
  bool notes;    // edits notes: none empty or of zero length is left, the text filter comes back
} kOperators[] = {
    {"orbit", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpCameraOrbit(v); }},
    {"relative orbit", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpCameraRelativeOrbit(v); }},
    {"turntable", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpCameraOrbitTurntable(v); }},
    {"pan", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpCameraPan(v); }},
    {"zoom", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpCameraZoom(v); }},
    {"zoom box", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpCameraZoomBox(v); }},
    {"manipulate",
     [](ZBaseView* v) -> ZBaseOperator* {
       return new ZOpCameraManipulate(v, 0, 1, nullptr, nullptr, nullptr, nullptr, true);
     }},
    {"rectangle", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpConstructRectangle(v); }},
    {"polyline", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpConstructPolyline(v); }},
    {"nurbs curve", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpConstructNurbsCurve(v); }},
    {"select aperture", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpSelectAperture(v); }},
    {"select area", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpSelectArea(v); }},
    {"select polygon", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpSelectPolygon(v); }},
    {"select polyline", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpSelectPolyline(v); }},
    {"walk", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpCameraWalk(v); }, true},
    {"keyboard walk",
     [](ZBaseView* v) -> ZBaseOperator* {
       auto* walk = new ZOpCameraWalk(v);
       walk->SetKeyboardWalk(true);
       return walk;
     },
     true},
    {"nurbs surface", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpCreateNurbs3D(v); }},
    {"annotate", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpObjectAnnotate(v); }},
    {"network", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpNetwork(v); }},
    {"spin", [](ZBaseView* v) -> ZBaseOperator* { return new ZTCObjectRotate(v); }},
    {"circle", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpConstructCircle(v); }},
    {"sphere", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpConstructSphere(v); }},
    {"cone", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpConstructCone(v); }},
    {"cylinder", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpConstructCylinder(v); }},
    {"cuboid", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpConstructCuboid(v); }},
    {"create rectangle", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpCreateRectangle(v); }, false, true},
    {"create polyline", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpCreatePolyline(v); }, false, true},
    {"create nurbs curve", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpCreateNurbsCurve(v); }, false, true},
    {"create circle", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpCreateCircle(v); }, false, true},
    {"create sphere", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpCreateSphere(v); }, false, true},
    {"create cone", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpCreateCone(v); }, false, true},
    {"create cylinder", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpCreateCylinder(v); }, false, true},
    {"create cuboid", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpCreateCuboid(v); }, false, true},
    {"intersect", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpCreateBoolean(v, 1); }, false, true},
    {"subtract", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpCreateBoolean(v, 2); }, false, true},
    {"union", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpCreateBoolean(v, 3); }, false, true},
    {"cutting plane", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpCreateCuttingPlane(v); }, false, true},
    {"move handle", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpMoveHandle(v); }},
    {"object translate", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpObjectTranslate(v); }, false, false, true},
    {"object rotate", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpObjectRotate(v); }, false, false, true},
    {"object clash", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpObjectClash(v); }, false, false, true},
    {"markup freehand", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpMarkupFreehand(v); }},
    {"markup circle", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpMarkupCircle(v); }},
    {"markup rectangle", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpMarkupRectangle(v); }},
    {"markup annotate", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpMarkupAnnotate(v, false, 0, 1, true); },
     false, false, false, true},
    {"markup post-it", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpMarkupPostIt(v); }, false, false, false, true},
    {"markup measure", [](ZBaseView* v) -> ZBaseOperator* { return new ZOpMarkupMeasure(v); }, false, false, false, true},
};
const std::size_t kOperatorCount = sizeof kOperators / sizeof kOperators[0];

void insertBox(float low, float high) {
  const ZPoint a(low, low, low), b(high, high, high);
  ZUtility::InsertBox(&a, &b);
}

// Scenes for the walk, built in the open model segment.
void (*const kWalkScenes[])() = {
    [] {},
    [] { ZC_Insert_Marker(0.5f, 0.5f, 0.5f); },
    [] { insertBox(0, 1e-30f); },
    [] { insertBox(-1e30f, 1e30f); },
    [] {
      const float nan = std::nanf("");
      const float points[] = {0, 0, 0, 1, nan, 0, 1, 1, 0, nan, 1, nan};
      const int faces[] = {4, 0, 1, 2, 3};
      ZC_Insert_Shell(4, points, 5, faces);
    },
    [] {
      const ZPoint floorLow(-10, -2, -10), floorHigh(10, -1, 10), wallLow(-10, -1, -3), wallHigh(10, 3, -2);
      ZUtility::InsertBox(&floorLow, &floorHigh);
      ZUtility::InsertBox(&wallLow, &wallHigh);
    },
};

int shellsBelow(const char* segment) {
  if (ZC_QShow_Existence(segment, "self") == 0) return 0;
  int count = 0;
  long key;
  char type[64];
  ZC_Begin_Contents_Search(segment, "shells");
  while (ZC_Find_Contents(type, &key)) ++count;
  ZC_End_Contents_Search();
  return count;
}

// position, target, up, field: a sound camera and the degenerate ones.
const struct {
  float position[3], target[3], up[3], width, height;
} kCameras[] = {
    {{0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 3, 3},
    {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, 3, 3},  // position on the target
    {{0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 0, 0},  // no field
    {{0, 0, 5}, {0, 0, 0}, {0, 0, 1}, 3, 3},  // up along the line of sight
    {{1e30f, 0, 5}, {0, 0, 0}, {0, 1, 0}, 1e-30f, 3},
};

const int kWidth = 64, kHeight = 48;
double g_clock = 0;
// Blocking transitions end on it. Scenes with cutting planes draw slowly, so the inserting operators
// get a coarser clock: a transition (the translate double click's) then takes a few frames.
double g_step = 0.001;
double readClock() { return g_clock += g_step; }

bool finite(const ZCamera& c) {
  const float v[] = {c.position.x, c.position.y, c.position.z, c.target.x,   c.target.y,
                     c.target.z,   c.up_vector.x, c.up_vector.y, c.up_vector.z, c.field_width, c.field_height};
  for (float f : v)
    if (!std::isfinite(f)) return false;
  return true;
}

int geometryBelow(long key) {
  ZC_Open_Segment_By_Key(key);
  const int n = ZC_QShow_Existence("...", "geometry");
  ZC_Close_Segment();
  return n;
}

// Geometry of the view's own tree outside the model, what idle operators may leave aside: the
// windowspace (the polygon fence), the construction segment (checked apart) and the cutting planes.
// Markup is the user's drawing on the view, kept in the view's markup segment: it does not count.
int geometryOutsideModel(ZBaseView& view) {
  ZMarkupManager* markup = view.GetMarkupManager();
  return geometryBelow(view.GetViewKey()) - geometryBelow(view.GetWindowspaceKey()) -
         geometryBelow(view.GetConstructionKey()) - geometryBelow(view.GetCuttingPlanesKey()) -
         (markup ? geometryBelow(markup->GetMarkupKey()) : 0);
}

// Every key of the kind below the segment, taken before the caller changes the tree.
std::vector<long> keysBelow(long segment, const char* filter) {
  std::vector<long> keys;
  long key = -1;
  char type[64];
  ZC_Open_Segment_By_Key(segment);
  ZC_Begin_Contents_Search("...", filter);
  while (ZC_Find_Contents(type, &key)) keys.push_back(key);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  return keys;
}

// Every shell below the segment has finite points and is placed by finite matrices.
bool finiteShells(long segment) {
  for (long shell : keysBelow(segment, "shells")) {
    int count = 0, length = 0;
    ZC_Show_Shell_Size(shell, &count, &length);
    std::vector<float> points(static_cast<std::size_t>(3 * (count > 0 ? count : 0)));
    std::vector<int> faces(static_cast<std::size_t>(length > 0 ? length : 0));
    ZC_Show_Shell(shell, &count, points.data(), &length, faces.data());
    for (float f : points)
      if (!std::isfinite(f)) return false;
    float matrix[16];
    for (long owner = -1, item = shell; item != segment; item = owner) {
      ZC_Show_Owner_By_Key(item, &owner);
      if (owner == -1) break;
      if (ZC_Show_Modelling_Matrix_By_Key(owner, matrix) == 1)
        for (float f : matrix)
          if (!std::isfinite(f)) return false;
    }
  }
  return true;
}

bool live(long key) {
  char status[64] = "";
  ZC_Show_Key_Status(key, status);
  return std::strcmp(status, "invalid") != 0;
}

// Whether the test holds in a segment of the model's tree, the model included (the segment open).
template <class Test>
bool anyModelSegment(long model, Test test) {
  std::vector<long> segments{model};
  for (long key : keysBelow(model, "segments")) segments.push_back(key);
  for (long segment : segments) {
    ZC_Open_Segment_By_Key(segment);
    const bool holds = test();
    ZC_Close_Segment();
    if (holds) return true;
  }
  return false;
}

// A note left empty, or a measurement of zero length, below the segment.
bool leftoverNote(long key) {
  for (long s : keysBelow(key, "segments")) {
    if (ZUtilityAnnotationMeasure::IsMeasurement(s)) {
      ZUtilityAnnotationMeasure m;
      m.SetNote(s, static_cast<ZBaseView*>(nullptr));
      if (m.GetKey() != s) continue;
      ZPoint a, b;
      m.ShowFirstPoint(a);
      m.ShowSecondPoint(b);
      if (m.GetTextLength() == 0 || a.Equal(b, 1e-5f)) return true;
    } else if (ZUtilityAnnotation::IsNote(s)) {
      ZUtilityAnnotation n;
      n.SetNote(s, -1L);
      if (n.GetKey() == s && n.GetTextLength() == 0) return true;
    }
  }
  return false;
}

bool sprites() {
  char value[256] = "";
  return ZUtility::ShowOneHeuristic("quick moves", value, sizeof value) && std::strstr(value, "spriting");
}

int polygonsIn(long key) {
  ZC_Open_Segment_By_Key(key);
  const int n = ZC_QShow_Existence(".", "polygons");
  ZC_Close_Segment();
  return n;
}

void run(const std::uint8_t* data, std::size_t size, ZBaseView& view) {
  const auto& entry = kOperators[data[0] % kOperatorCount];
  const auto& cam = kCameras[data[1] % (sizeof kCameras / sizeof kCameras[0])];
  ZC_Open_Segment_By_Key(view.GetSceneKey());
  ZC_Set_Camera(cam.position, cam.target, cam.up, cam.width, cam.height, "perspective");
  ZC_Close_Segment();
  view.GetUndoManager()->Flush();

  // Part of the scene selected beforehand, so the operators also meet a set that is not empty.
  if (ZSelectionSet* set = view.GetSelection(); set && (data[1] & 0x40)) {
    const std::vector<long> shells = keysBelow(view.GetModel()->GetModelKey(), "shells");
    for (std::size_t i = 0; i < shells.size(); ++i)
      if (!(data[1] & 0x20) || i % 2 == 0) set->Select(shells[i], 0, nullptr, false);
  }
  const int outside = geometryOutsideModel(view);
  // The drag extras the object operators switch: HiddenLine, shadows kept off during drags, spriting.
  if (data[1] & 0x10) view.SetRenderMode(4, false);
  if (data[1] & 0x08) {
    view.SetAllowInteractiveShadows(false);
    view.SetShadowMode(3);
  }
  view.SetSpritingMode(data[1] & 0x04);
  const int renderMode = view.GetRenderMode(), shadowMode = view.GetShadowMode();
  const bool spriting = view.GetSpritingMode();
  const long modelKey = view.GetModel()->GetModelKey();
  // The overlapped-text filter as the host left it; editing a note must give it back.
  const bool filter = (data[1] & 0x10) != 0;
  ZC_Open_Segment_By_Key(view.GetSceneKey());
  filter ? ZImHideOverlappedText::FilterOn() : ZImHideOverlappedText::FilterOff();
  ZC_Close_Segment();
  // A display update costs a whole draw under the sanitizers, more than all the rest of an input: the
  // events only ask for draws. A scene with notes is drawn once at the end, after the operator; other
  // scenes once with the operator's own geometry when the input ends in one byte of an event.
  const bool draw = !entry.notes && (size - 2) % 4 == 1;
  view.SetSuppressUpdate(true);
  ZBaseOperator* op = entry.make(&view);
  view.SetCurrentOperator(op);
  int gestures = 0;
  unsigned lastDrag = 0;  // buttons and modifiers of the running drag; 0 between drags
  int pressX = -1000, pressY = -1000;
  const unsigned kBits[] = {0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x800};
  // Each event picks through the scene; a few dozen reach every state an operator has.
  const std::size_t end = std::min<std::size_t>(size, 2 + 4 * 48);
  for (std::size_t i = 2; i + 4 <= end; i += 4) {
    const std::uint8_t kind = data[i] % 14, a = data[i + 1], b = data[i + 2], c = data[i + 3];
    unsigned flags = 0;
    for (int bit = 0; bit < 7; ++bit)
      if (c & (1u << bit)) flags |= kBits[bit];
    // Pixels from a quarter of the window outside it on every side.
    const int x = a * (kWidth * 3 / 2) / 255 - kWidth / 4, y = b * (kHeight * 3 / 2) / 255 - kHeight / 4;
    ZEventInfo e(&view);
    if (kind <= 10) {
      e.SetPoint(kind == 9 ? 10 : kind == 10 ? 11 : kind + 1, x, y, flags);
      if (kind == 10) e.SetMouseWheelDelta(static_cast<std::int8_t>(c) * 8);
    } else if (kind <= 12) {
      e.SetKey(kind == 11 ? 15 : 16, a, 1, flags);
    } else {
      g_clock += a / 100.0;
      ZTManager::GetCurrentZTManager()->Tick(static_cast<float>(g_clock));
      continue;
    }
    // A drag begins at a button move after anything else, or where its buttons or modifiers change.
    const unsigned held = flags & 0x76;
    if (kind == 9 && (flags & 0x70)) {
      if (held != lastDrag) ++gestures;
      lastDrag = held;
    } else {
      lastDrag = 0;
    }
    const bool button = kind < 9, release = button && kind % 3 == 1;
    if (button && !release) pressX = x, pressY = y;  // a press or a double click
    if (release && (x != pressX || y != pressY)) ++gestures;
    if (kind == 10) ++gestures;
    if (kind == 2) ++gestures;  // a left double click may restore placements as one step
    view.InjectEvent(e);
  }

  if (draw) {
    view.SetSuppressUpdate(false);
    view.Update();
    view.SetSuppressUpdate(true);
  }
  ZCamera now;
  now.GetFromView(&view);
  if (!finite(now)) std::abort();
  // The polygon fence stays drawn, alone, until the next press.
  const int fence = std::strcmp(op->GetName(), "ZOpSelectPolygon") == 0 ? polygonsIn(view.GetWindowspaceKey()) : 0;
  if (fence > 1) std::abort();
  // A label being typed shows its leader and text until it is finished.
  auto* annotate = dynamic_cast<ZOpObjectAnnotate*>(op);
  const bool idle = !op->OperatorStarted() && !(annotate && annotate->AwaitingText());
  if (idle &&
      (geometryBelow(view.GetWindowspaceKey()) > fence || geometryBelow(view.GetConstructionKey()) > 0))
    std::abort();
  if (!entry.walks && view.GetUndoManager()->Undo(100000, true) > gestures) std::abort();
  if (shellsBelow("/tempbox") > 1) std::abort();
  if (!live(modelKey) || !finiteShells(modelKey)) std::abort();
  if (entry.moves && !op->OperatorStarted() &&
      anyModelSegment(modelKey, [] { return ZC_Show_Existence("selectability") > 0; }))
    std::abort();
  view.SetCurrentOperator(nullptr);
  delete op;
  // An operator may keep working segments of its own in the scene while it lives (the clash
  // operator's mode text): once it is gone, nothing of it stays outside the model.
  if (geometryOutsideModel(view) != outside) std::abort();
  if (entry.moves && (view.GetRenderMode() != renderMode || view.GetShadowMode() != shadowMode ||
                      view.GetSpritingMode() != spriting || anyModelSegment(modelKey, sprites)))
    std::abort();
  if (entry.notes) {
    view.SetSuppressUpdate(false);
    view.Update();
    if (ZImHideOverlappedText::IsFilterOn() != filter) std::abort();
    if (leftoverNote(view.GetModel()->GetModelKey()) || leftoverNote(view.GetOverwriteKey())) std::abort();
    if (geometryBelow(view.GetWindowspaceKey()) > 0 || geometryBelow(view.GetConstructionKey()) > 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 4096) return 0;
  g_clock = 1;
  const auto& entry = kOperators[data[0] % kOperatorCount];
  g_step = entry.creates ? 0.2 : 0.001;
  fuzz::OperatorHost host(&readClock, kWidth, kHeight);
  ZC_Open_Segment_By_Key(host.Model().GetModelKey());
  if (entry.walks) {
    kWalkScenes[data[0] / kOperatorCount % (sizeof kWalkScenes / sizeof kWalkScenes[0])]();
  } else if (entry.creates) {
    ZC_Open_Segment("a");
    insertBox(-1, 0.5f);
    ZC_Close_Segment();
    ZC_Open_Segment("b/c");
    insertBox(-0.5f, 1);
    ZC_Close_Segment();
  } else {
    insertBox(-1, 1);
    // Two more boxes in segments of their own, for the operators that move segments.
    for (const char* name : {"left", "right"}) {
      ZC_Open_Segment(name);
      const float x = name[0] == 'l' ? -2.5f : 2.5f;
      const ZPoint low(x - 0.5f, -0.5f, -0.5f), high(x + 0.5f, 0.5f, 0.5f);
      ZUtility::InsertBox(&low, &high);
      ZC_Close_Segment();
    }
  }
  ZC_Close_Segment();
  std::unique_ptr<ZBaseView> view = host.MakeView();
  view->SetSmoothTransition(data[1] & 0x80);
  // Blocking transitions (the object operators' restore) end within a few frames of the fuzz clock.
  view->SetSmoothTransitionDuration(0.02f);
  run(data, size, *view);
  return 0;
}
