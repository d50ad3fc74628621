// The view's camera and its bookkeeping, fitting to the scene, the standard view modes, and the two
// overlays that turn with the camera: the axis triad and the navigation cube. Also the deselect-all
// message that the camera-manipulate operator's single click sends.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "animation/ZBhvBehaviorManager.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZEventListener.h"
#include "core/ZUndoManager.h"
#include "core/detail/ZBoxFit.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "markup/ZMarkupManager.h"
#include "utility/ZUtility.h"
#include "foundation/detail/ZOpenSegment.h"
#include "zelvar/zc.h"

namespace {

using OpenKey = zv_detail::ZOpenKey;

// Opens a path, relative to whatever segment is open, for the length of a scope. Scopes close in
// reverse order, so declare it after the OpenKey it depends on. key() is the key the opening
// returned.
class OpenPath {
 public:
  explicit OpenPath(const char* path) : m_key(ZC_Open_Segment(path)) {}
  ~OpenPath() { ZC_Close_Segment(); }
  OpenPath(const OpenPath&) = delete;
  OpenPath& operator=(const OpenPath&) = delete;
  long key() const { return m_key; }

 private:
  long m_key;
};

// The handedness the model is drawn in: its own segment's, else the scene's.
bool rightHandedModel(ZBaseView& view) {
  const long model = view.GetModelKey();
  if (model == -1 || !ZC_Show_Existence_By_Key(model, "handedness")) return view.GetHandedness() == 1;
  char text[64] = "";
  ZC_KEY key = model;
  ZC_PShow_Net_Handedness(1, &key, text);
  return std::strstr(text, "right") != nullptr;
}

// Whether a fit should look at the model from +z. The view's default camera stands at -z, from where
// a right-handed model shows its +x on the left and its back in front: such a model is first fitted
// from its front, as viewers of its formats show it. A camera of the host's, a file's or the undo
// list's (all set on the scene or above it) or an initial camera is kept.
bool fitFromFront(ZBaseView& view) {
  if (view.GetInitialCameraSet()) return false;
  for (const long key : {view.GetSceneKey(), view.GetViewKey()})
    if (ZC_Show_Existence_By_Key(key, "camera")) return false;
  return rightHandedModel(view);
}

ZPoint cross(const ZPoint& a, const ZPoint& b) {
  ZPoint c;
  ZC_Compute_Cross_Product(&a.x, &b.x, &c.x);
  return c;
}

float length(const ZPoint& p) { return static_cast<float>(zv_detail::Distance(p, ZPoint())); }

// The unit vector of p, or p itself when it has no length.
ZPoint normalized(const ZPoint& p) {
  const float l = length(p);
  return l > 0 ? p / l : p;
}

// Same camera in every part, numbers bit for bit and the whole projection buffer.
bool sameRecord(const ZCamera& a, const ZCamera& b) {
  // Eleven numbers: three points and two field sizes. Comparing bytes means 0.0 and -0.0 count as
  // different. The projection comparison includes the bytes after the terminator, which agree for
  // records GetCamera filled, as it zeroes them first.
  const float na[11] = {a.position.x, a.position.y, a.position.z, a.target.x, a.target.y, a.target.z,
                        a.up_vector.x, a.up_vector.y, a.up_vector.z, a.field_width, a.field_height};
  const float nb[11] = {b.position.x, b.position.y, b.position.z, b.target.x, b.target.y, b.target.z,
                        b.up_vector.x, b.up_vector.y, b.up_vector.z, b.field_width, b.field_height};
  return a.valid == b.valid && std::memcmp(na, nb, sizeof na) == 0 &&
         std::memcmp(a.projection, b.projection, sizeof a.projection) == 0;
}

// Position and up vector in one step on the open segment: set one at a time, the camera would pass
// through a degenerate state (up along the line of sight) that the graphics system refuses.
void setPositionAndUp(long key, const ZPoint& position, const ZPoint& up) {
  // Reads the net camera and writes it back with only position and up replaced; target, field and
  // projection are carried over. The segment named by key must be the open one, since
  // ZC_Set_Camera acts there.
  ZPoint p, t, u;
  float w = 0, h = 0;
  char projection[4096] = "";
  ZC_KEY k = key;
  ZC_PShow_Net_Camera(1, &k, &p.x, &t.x, &u.x, &w, &h, projection);
  ZC_Set_Camera(&position.x, &t.x, &up.x, w, h, projection);
}

}  // namespace

// ---- camera ----

void ZBaseView::SetCamera(ZPoint position, ZPoint target, ZPoint up, float width, float height,
                          const char* projection) {
  {
    // This method does not call CameraPositionChanged, which is what sends the camera to peers.
    // The block closes the scene before Update runs.
    OpenKey scene(m_SceneKey);
    ZC_Set_Camera(&position.x, &target.x, &up.x, width, height, projection ? projection : "");
  }
  Update();
}

void ZBaseView::SetCamera(ZCamera camera) {
  SetCamera(camera.position, camera.target, camera.up_vector, camera.field_width, camera.field_height,
            camera.projection);
}

void ZBaseView::GetCamera(ZPoint* position, ZPoint* target, ZPoint* up, float& width, float& height,
                          char* projection) {
  char text[4096] = "";
  ZPoint p, t, u;
  {
    OpenKey scene(m_SceneKey);
    ZC_KEY key = m_SceneKey;
    ZC_PShow_Net_Camera(1, &key, &p.x, &t.x, &u.x, &width, &height, text);
  }
  if (position) *position = p;
  if (target) *target = t;
  if (up) *up = u;
  // Cuts a longer text to ProjectionSize, so the caller's buffer must hold that many characters.
  // The point pointers and projection may be null; width and height are always written.
  if (projection) std::snprintf(projection, ZCamera::ProjectionSize, "%s", text);
}

void ZBaseView::GetCamera(ZCamera* camera) {
  if (!camera) return;
  // Zeroing the unused tail of the projection as well lets sameRecord compare whole buffers.
  std::memset(static_cast<void*>(camera), 0, sizeof *camera);
  GetCamera(&camera->position, &camera->target, &camera->up_vector, camera->field_width, camera->field_height,
            camera->projection);
}

// Records the current camera for undo; call it before changing the camera. An item equal to the
// newest camera item is dropped, so repeated calls without movement leave one entry.
void ZBaseView::PrepareForCameraChange() {
  ZUndoManager* undo = GetUndoManager();
  auto* item = new ZUndoItemCamera(this);
  auto* newest = static_cast<ZUndoItemCamera*>(undo->FindNewest("ZUndoItemCamera"));
  if (newest && sameRecord(*newest->GetCamera(), *item->GetCamera()))
    delete item;
  else
    undo->AddUndoItem(item);
}

void ZBaseView::CameraPositionChanged(bool emitMessage, bool smoothTransition) {
  if (m_pMarkupManager) m_pMarkupManager->DisableCurrentLayer(true);
  SetCameraChanged(true);
  // Replays of peer messages pass false here; otherwise two views would keep sending each other
  // the same camera.
  if (emitMessage && m_EmitMessage) {
    ZCamera c;
    GetCamera(&c);
    char text[4096];
    {
      zv_detail::ZLocaleSwitch locale;
      // Must stay in step with SetCameraFromMessage, which expects eleven numbers, one projection
      // word and a flag. %f keeps six decimals, so 0.0000004 arrives as 0.
      std::snprintf(text, sizeof text, "Z_SET_CAMERA %f %f %f %f %f %f %f %f %f %f %f %s %d", c.position.x,
                    c.position.y, c.position.z, c.target.x, c.target.y, c.target.z, c.up_vector.x, c.up_vector.y,
                    c.up_vector.z, c.field_width, c.field_height, c.projection, smoothTransition ? 1 : 0);
    }
    m_EmitMessage(text, 0, m_EmitMessageData);
  }
  auto* listeners = static_cast<ZUpdateListener*>(GetEventManager()->GetEventListenerManager(ZUpdateListenerType));
  if (listeners) listeners->CameraChangedEvent(this);
  Notify(2, nullptr);
}

int ZBaseView::GetHandedness() {
  char text[4096] = "";
  ZC_KEY key = m_SceneKey;
  ZC_PShow_Net_Handedness(1, &key, text);
  return std::strstr(text, "right") ? 1 : 0;
}

// ---- fitting ----

void ZBaseView::SmartFilterCircumcuboid(const char* segment, const char* options, ZPoint* min, ZPoint* max) {
  auto* listeners = static_cast<ZFitWorldListener*>(GetEventManager()->GetEventListenerManager(ZFitWorldListenerType));
  if (listeners) listeners->PreFitWorldEvent(this);
  ZPoint lo, hi;
  ZC_Filter_Circumcuboid(segment, options, &lo.x, &hi.x);
  if (listeners) listeners->PostFitWorldEvent(this);
  // Corners that are all zero are taken for an empty scene and replaced by the cube from -1 to 1,
  // so callers get a box with volume. A single point at the origin gives the same zeros and the
  // same cube.
  if (lo.x == 0 && lo.y == 0 && lo.z == 0 && hi.x == 0 && hi.y == 0 && hi.z == 0) {
    lo.Set(-1, -1, -1);
    hi.Set(1, 1, 1);
  }
  if (min) *min = lo;
  if (max) *max = hi;
}

void ZBaseView::SetSceneBounding(const ZPoint& min, const ZPoint& max) {
  m_SceneBBoxMin = min;
  m_SceneBBoxMax = max;
  m_bSceneBoundingSet = true;
}

void ZBaseView::GetSceneExtents(ZPoint& min, ZPoint& max) {
  OpenKey scene(m_SceneKey);
  // The stored box answers only in fast-fit mode; otherwise the scene is measured anew and the
  // result stored, ready for when that mode is switched on.
  if (m_bSceneBoundingSet && m_bFastFitWorld) {
    min = m_SceneBBoxMin;
    max = m_SceneBBoxMax;
    return;
  }
  SmartFilterCircumcuboid(".", "respect locking", &min, &max);
  SetSceneBounding(min, max);
}

void ZBaseView::FitWorld(ZPoint* centreOut) {
  if (m_pModel) {
    ZBhvBehaviorManager* manager = m_pModel->GetBhvBehaviorManager();
    if (manager->IsPlaying() && manager->GetCameraUpdated()) return;
  }
  OpenKey scene(m_SceneKey);
  // The navigation cube sits around the scene and must not widen it.
  const bool cube = ZC_QShow_Existence("navcube", "self") > 0;
  // Listeners called during the measurement find the cube in the include library. There must be no
  // return between the two renames, or the cube would stay out of the scene.
  if (cube) ZC_Rename_Segment("navcube", "/include library/navcube");
  ZPoint min, max;
  GetSceneExtents(min, max);
  if (cube) ZC_Rename_Segment("/include library/navcube", "navcube");
  ZUtility::Order(&min, &max);

  ZPoint position, target, up;
  float width = 0, height = 0;
  char projection[4096] = "";
  ZC_KEY key = m_SceneKey;
  ZC_PShow_Net_Camera(1, &key, &position.x, &target.x, &up.x, &width, &height, projection);
  // The side the camera looks from.
  ZPoint from = position, to = target;
  if (fitFromFront(*this)) {
    // Keeps the distance to the target and only changes side, with 1 in place of a zero distance.
    // The line from (0,0,1) to (0,0,0) gives the exact +z direction whatever the target's
    // coordinates.
    const float distance = static_cast<float>(zv_detail::Distance(position, target));
    position = target + ZPoint(0, 0, distance > 0 ? distance : 1);
    up.Set(0, 1, 0);
    from.Set(0, 0, 1);
    to.Set(0, 0, 0);
  }
  zv_detail::ZBoxView fit;
  std::string why;
  // A scene below the zoom limit is seen from as far as a field of the limit needs, not from right
  // against it; a point keeps the camera's field.
  const double least = zv_detail::Distance(max, min) > 0 ? m_ZoomLimit : 0;
  if (!zv_detail::ViewOfBox(min, max, from, to, least, "scene", fit, why)) {
    zv_detail::ReportUnfittable(why, "ZBaseView::FitWorld");
    return;
  }
  const ZPoint centre = fit.centre;
  if (fit.size != 0) {
    position = fit.position;
    width = height = fit.size;
  }
  target = centre;
  zv_detail::ReportBelowFloor(min, max, m_ZoomLimit, "scene", "ZBaseView::FitWorld");
  // The fitted field is square, as width and height get the same size. The limit is applied to
  // each, since a kept field may have unequal sides.
  if (width < m_ZoomLimit) width = m_ZoomLimit;
  if (height < m_ZoomLimit) height = m_ZoomLimit;
  // From now on the scene has its own camera, so fitFromFront returns false and later fits keep
  // the viewing side.
  ZC_Set_Camera(&position.x, &target.x, &up.x, width, height, projection);
  if (centreOut) *centreOut = centre;
}

// ---- view modes ----

void ZBaseView::SetViewMode(ViewMode mode, bool toggle, bool fitWorld) {
  // Mode 7 is resolved first so that the stored mode and the toggle comparison use the actual
  // default.
  if (mode == 7) mode = m_IsoDefault;
  ZCamera old;  // eased from here, before any fit
  GetCamera(&old);
  const ViewMode previous = m_ViewMode;
  m_ViewMode = mode;
  if (mode == 26) return;  // a free orientation: only recorded

  // Saved before the fit, so one undo step takes back the fit and the turn together.
  PrepareForCameraChange();
  if (fitWorld) FitWorld(nullptr);

  OpenKey scene(m_SceneKey);
  ZPoint T, P;
  ZC_KEY key = m_SceneKey;
  ZC_PShow_Net_Camera_Target(1, &key, &T.x);
  ZC_PShow_Net_Camera_Position(1, &key, &P.x);
  const float d = length(P - T);

  // Asking for mode 1 while it is current gives 2; asking for 1 again finds 2 stored and gives 1.
  // Modes without a partner, such as 8, stay as they are. The break after the first swap stops the
  // second test from undoing it.
  if (toggle && m_ViewMode == previous) {
    static const int opposite[][2] = {{1, 2}, {3, 4}, {5, 6}, {20, 21}, {22, 23}, {24, 25}};
    for (const auto& o : opposite) {
      if (m_ViewMode == o[0]) {
        m_ViewMode = o[1];
        break;
      }
      if (m_ViewMode == o[1]) {
        m_ViewMode = o[0];
        break;
      }
    }
  }

  // 0.5774 is about 1/sqrt(3). The sum of three perpendicular unit vectors is 1.732 long, so with
  // d = 10 each axis contributes 5.774 and the camera stands 10 from the target, as in the other
  // modes.
  const float g = d * 0.5774f;
  const ZPoint A = m_ViewAxis1, B = m_ViewAxis2;
  const bool right = GetHandedness() == 1;
  ZPoint C = cross(A, B);
  if (right) C = C * -1.0f;
  const float s = right ? 1.0f : -1.0f;  // the world-axis views look from the other side when left-handed

  ZPoint position, up;
  bool set = true;
  switch (m_ViewMode) {
    case 1: position = T + ZPoint(0, 0, d * s); up = ZPoint(0, 1, 0); break;
    case 2: position = T - ZPoint(0, 0, d * s); up = ZPoint(0, 1, 0); break;
    // Looking along y needs another up vector, since y would lie on the line of sight.
    case 3: position = T - ZPoint(0, d * s, 0); up = ZPoint(0, 0, 1); break;
    case 4: position = T + ZPoint(0, d * s, 0); up = ZPoint(0, 0, 1); break;
    case 5: position = T + ZPoint(d * s, 0, 0); up = ZPoint(0, 1, 0); break;
    case 6: position = T - ZPoint(d * s, 0, 0); up = ZPoint(0, 1, 0); break;
    case 7: case 8: case 16: position = T + (A + C + B) * g; up = B; break;
    case 9: case 18: position = T + (A * -1.0f + C + B) * g; up = B; break;
    case 10: case 19: position = T + (A * -1.0f - C + B) * g; up = B; break;
    case 11: position = T + (A * -1.0f - C - B) * g; up = B; break;
    case 12: position = T + (A * -1.0f + C - B) * g; up = B; break;
    case 13: case 17: position = T + (A - C + B) * g; up = B; break;
    case 14: position = T + (A - C - B) * g; up = B; break;
    case 15: position = T + (A + C - B) * g; up = B; break;
    case 20: position = T + A * d; up = B; break;
    case 21: position = T - A * d; up = B; break;
    case 22: position = T + C * d; up = B; break;
    case 23: position = T - C * d; up = B; break;
    case 24: position = T + B * d; up = A; break;
    case 25: position = T - B * d; up = A; break;
    // A mode without a case leaves the camera where it is, but the change is still announced
    // below.
    default: set = false; break;
  }
  if (set) setPositionAndUp(m_SceneKey, position, up);
  if (m_bSmoothTransition) easeCameraFrom(old);
  CameraPositionChanged(true, m_bSmoothTransition);
  Update();
}

// ---- overlays that turn with the camera ----

void ZBaseView::RotateOnUpdate(const char* name) {
  if (!name || m_SceneKey == -1) return;
  ZPoint T, U, P;
  ZC_KEY scene = m_SceneKey;
  ZC_PShow_Net_Camera_Target(1, &scene, &T.x);
  ZC_PShow_Net_Camera_Up_Vector(1, &scene, &U.x);
  ZC_PShow_Net_Camera_Position(1, &scene, &P.x);

  OpenKey openScene(m_SceneKey);
  OpenPath child(name);
  // The overlay's camera stands 5 from the origin, so it turns with the view but does not zoom: an
  // offset of (0,0,-20) becomes (0,0,-5).
  const ZPoint dir = normalized(P - T) * 5.0f;
  ZPoint P2, U2;
  ZC_KEY key = child.key();
  ZC_PShow_Net_Camera_Position(1, &key, &P2.x);
  ZC_PShow_Net_Camera_Up_Vector(1, &key, &U2.x);
  const float dp = std::fabs(P2.x - dir.x) + std::fabs(P2.y - dir.y) + std::fabs(P2.z - dir.z);
  const float du = std::fabs(U2.x - U.x) + std::fabs(U2.y - U.y) + std::fabs(U2.z - U.z);
  // Untouched when close: a needless attribute change would redraw the overlay.
  if (dp > 0.01f || du > 0.01f) {
    // The target goes first, because setPositionAndUp carries over the target it finds.
    ZC_Set_Camera_Target(0, 0, 0);
    setPositionAndUp(key, dir, U);
  }
}

void ZBaseView::UpdateAxisTriad() { SetAxisMode(m_AxisMode); }

void ZBaseView::SetAxisMode(AxisMode mode) {
  // Set before the build, since AdjustAxisWindow at its end does nothing while the stored mode is
  // 0.
  m_AxisMode = mode;
  OnSetAxisMode(mode);
}

void ZBaseView::OnSetAxisMode(AxisMode mode) {
  if (m_AxisKey == -1) return;
  OpenKey triad(m_AxisKey);
  // Starts from an empty segment, so calling this again replaces the triad instead of adding a
  // second one.
  ZC_Flush_Contents(".", "everything");
  ZC_Open_Segment("");
  ZC_Set_Heuristics("quick moves");
  ZC_Close_Segment();
  ZC_Set_Rendering_Options("no display lists");
  ZC_Set_Rendering_Options("no force gray scale");
  ZC_Set_Heuristics("no culling");
  ZC_Set_Visibility("text = on");
  ZC_Set_Visibility("no shadows");
  if (mode != 1 && mode != 2 && mode != 3) {
    m_AxisMode = mode;
    return;
  }
  // Stands only until AdjustAxisWindow below computes the corner from the window size; it remains
  // when the window has no size yet.
  ZC_Set_Rendering_Options("screen range=(0.1, 1.0, 0.1, 1.0)");
  ZC_Set_Rendering_Options("depth range=(0,0.1)");
  ZC_Set_Rendering_Options("no lod, no simple shadow, no simple reflection");
  ZC_Set_Heuristics("exclude bounding");
  ZC_Set_Visibility("markers=off,lines=off, edges=off,faces=on,lights=on, cutting planes = off");
  ZC_Set_Rendering_Options(
      "attribute lock=(visibility), hidden line removal options = (render faces = on), frame buffer effects = off");
  ZC_Set_Heuristics("no polygon handedness");
  ZC_Set_Selectability("everything=off");
  ZC_Set_Camera_Projection("orthographic");
  ZC_Set_Heuristics("hidden surfaces");
  ZC_Set_Handedness(GetHandedness() == 1 ? "right" : "left");
  ZC_Set_Text_Font("name=stroked");

  // Mode 1 draws the arrows alone; 2 and 3 add the wedges, and 2 also shifts the triad by -0.25 on
  // each axis.
  const bool wedges = mode == 2 || mode == 3;
  if (mode == 2) ZC_Translate_Object(-0.25f, -0.25f, -0.25f);
  if (wedges) {
    ZC_Scale_Object(0.984375f, 0.984375f, 0.984375f);
    ZC_Open_Segment("ISOPLANE");
    ZC_Set_Visibility("lights = off");
    ZC_Set_Rendering_Options("attribute lock = (visibility)");
    ZC_Set_Color("geometry = (diffuse = black)");
    ZC_Set_Color("geometry = (transmission = grey)");
    static const float iso[3][3][3] = {{{1, 0, 0.05f}, {0.7f, 0.7f, 0.05f}, {0, 1, 0.05f}},
                                       {{1, 0.05f, 0}, {0.7f, 0.05f, 0.7f}, {0, 0.05f, 1}},
                                       {{0.05f, 1, 0}, {0.05f, 0.7f, 0.7f}, {0.05f, 0, 1}}};
    static const ZPoint isoShift[3] = {ZPoint(0.05f, 0.05f, 0), ZPoint(0.05f, 0, 0.05f), ZPoint(0, 0.05f, 0.05f)};
    for (int i = 0; i < 3; ++i) {
      ZC_Open_Segment("");
      ZC_Insert_Circular_Wedge(iso[i][0], iso[i][1], iso[i][2]);
      ZC_Scale_Object(0.2f, 0.2f, 0.2f);
      ZC_Translate_Object(isoShift[i].x, isoShift[i].y, isoShift[i].z);
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
  }

  // Each arrow sits in the segment of the plane it is perpendicular to. The Y arrow is used
  // unturned; 90 degrees about x turns +y to +z, and -90 about z turns +y to +x.
  static const struct {
    const char* plane;
    const char* label;
    const char* colour;
    float rotation[3];
    bool rotate;
    float wedge[3][3];
    ZPoint shift;
  } planes[] = {
      {"XYPLANE", "Z", "geometry = red", {90, 0, 0}, true, {{1, 0, 0}, {0.7f, 0.7f, 0}, {0, 1, 0}}, ZPoint(0.05f, 0.05f, 0)},
      {"XZPLANE", "Y", "geometry = green", {0, 0, 0}, false, {{1, 0, 0}, {0.7f, 0, 0.7f}, {0, 0, 1}}, ZPoint(0.05f, 0, 0.05f)},
      {"YZPLANE", "X", "geometry = blue", {0, 0, -90}, true, {{0, 1, 0}, {0, 0.7f, 0.7f}, {0, 0, 1}}, ZPoint(0, 0.05f, 0.05f)},
  };
  for (const auto& p : planes) {
    ZC_Open_Segment(p.plane);
    ZC_Open_Segment(p.label);
    ZC_Set_Color(p.colour);
    ZC_Set_Rendering_Options("attribute lock = (color=faces)");
    if (p.rotate) ZC_Rotate_Object(p.rotation[0], p.rotation[1], p.rotation[2]);
    ZUtility::InsertArrow(0.5f, 0.1f, 0.05f, 0.1f, p.label, nullptr, nullptr, 10, 0, true);
    ZC_Close_Segment();
    if (wedges) {
      ZC_Open_Segment("");
      ZC_Set_Visibility("lights = off");
      ZC_Set_Rendering_Options("attribute lock = (visibility)");
      ZC_Scale_Object(0.4f, 0.4f, 0.4f);
      ZC_Translate_Object(p.shift.x, p.shift.y, p.shift.z);
      ZC_Set_Color("geometry = (diffuse = grey)");
      ZC_Set_Color("geometry = (transmission = grey)");
      ZC_Insert_Circular_Wedge(p.wedge[0], p.wedge[1], p.wedge[2]);
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
  }
  m_AxisMode = mode;
  AdjustAxisWindow(-1, nullptr);
  RotateOnUpdate("axis");
}

void ZBaseView::AdjustAxisWindow(int size, ZIntRectangle*) {
  if (m_AxisMode == 0) return;
  if (size > 0) m_AxisWindowSize = size;
  AdjustAxisWindowCallback(0, nullptr, this);
}

bool ZBaseView::AdjustAxisWindowCallback(int, void*, void* data) {
  // A static callback, so the view arrives as data. It returns true even when there is nothing to
  // place, such as before the window has a size.
  auto* view = static_cast<ZBaseView*>(data);
  if (!view || view->m_AxisMode == 0 || view->m_AxisKey == -1) return true;
  const int w = view->GetXSize(), h = view->GetYSize();
  if (w <= 0 || h <= 0) return true;
  const float size = static_cast<float>(view->m_AxisWindowSize);
  char text[256];
  {
    // Commas separate the four numbers, so the decimal sign must not be a comma as well.
    zv_detail::ZLocaleSwitch locale;
    // The window spans -1 to 1, so 2 * size / w covers size pixels; 2.03125 adds a small margin.
    // For size 100 in an 800 by 400 window the range ends at about -0.746 and -0.492, which is
    // 101.6 pixels both ways.
    std::snprintf(text, sizeof text, "screen range=(%f, %f, %f, %f)", -1.0, 2.03125 * size / w - 1.0, -1.0,
                  2.03125 * size / h - 1.0);
  }
  OpenKey triad(view->m_AxisKey);
  ZC_Set_Rendering_Options(text);
  return true;
}

// ---- collaboration ----

void ZBaseView::EmitDeSelectAllMessage() {
  // Needs no ident, unlike EmitSelectMessage, as it names no object. The local selection is left
  // alone here.
  if (m_EmitMessage) m_EmitMessage("Z_DESELECT_ALL", 0, m_EmitMessageData);
}
