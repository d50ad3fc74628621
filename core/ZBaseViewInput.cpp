// The view's own input: routing of host events to the mouse listeners, the axis triad's presses,
// drags and clicks, the wheel zoom, the key table, and the object-manipulation events.
#include "core/detail/ZMouseMoveDispatch.h"

#include <cmath>
#include <cstring>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "core/ZEventListener.h"
#include "core/ZObjectManager.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/ZOpCameraManipulate.h"
#include "operators/ZUtilityGeomHandle.h"
#include "rendering/ZConstantFrameRate.h"
#include "utility/ZUtility.h"
#include "utility/ZUtilityGeometryCreation.h"
#include "zelvar/zc.h"

namespace {

using OpenKey = zv_detail::ZOpenKey;

bool finite(const ZPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

float length(const ZPoint& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

// A zero vector comes back unchanged, since dividing by its length would give NaN.
ZPoint normalized(const ZPoint& p) {
  const float l = length(p);
  return l > 0 ? p / l : p;
}

// A pixel coordinate as an int; out-of-range values (host input) are clamped, never converted.
int pixel(float v) {
  // The test is negated so that NaN, for which every comparison is false, ends here too;
  // converting NaN to int is undefined.
  if (!(v > -1e6f)) return -1000000;
  if (!(v < 1e6f)) return 1000000;
  return static_cast<int>(v);
}

// The visibility selection mode off for a scope and put back after. Already off, it is left alone:
// every heuristic written costs the graphics system a recomputation of the driver's net state.
class NoVisualSelection {
 public:
  explicit NoVisualSelection(ZBaseView* view) : m_view(view), m_saved(view->GetVisibilitySelectionMode()) {
    if (m_saved) m_view->SetVisibilitySelectionMode(false);
  }
  ~NoVisualSelection() {
    if (m_saved) m_view->SetVisibilitySelectionMode(true);
  }
  // A copy would put the mode back a second time, so copying is ruled out.
  NoVisualSelection(const NoVisualSelection&) = delete;
  NoVisualSelection& operator=(const NoVisualSelection&) = delete;

 private:
  ZBaseView* m_view;
  bool m_saved;
};

// The view mode a click on the triad asks for, from the paths of the selection results: the
// plane's normal component of A, A x B or B decides; the iso wedges give 7.
int triadMode(const ZPoint& A, const ZPoint& B) {
  const ZPoint C(A.y * B.z - A.z * B.y, A.z * B.x - A.x * B.z, A.x * B.y - A.y * B.x);
  static const struct {
    const char* name;
    int axis;  // 0 x, 1 y, 2 z
  } planes[] = {{"xyplane", 2}, {"xzplane", 1}, {"yzplane", 0}};
  auto component = [](const ZPoint& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; };
  int mode = 0;
  char path[4096];
  do {
    path[0] = '\0';
    ZC_Show_Selection_Pathname(path);
    path[sizeof path - 1] = '\0';
    // An iso wedge wins over a plane found earlier, which is why the walk goes on after a mode has
    // been set.
    if (std::strstr(path, "isoplane")) return 7;
    // In a do-while loop, continue jumps to the condition, so the next result is still fetched.
    if (mode != 0) continue;
    for (const auto& p : planes) {
      if (!std::strstr(path, p.name)) continue;
      // The first non-zero component decides. With A = (1, 0, 0) and B = (0, 1, 0), yzplane has
      // A.x = 1 and gives 20; xyplane has A.z = 0 but C.z = 1 and gives 22; xzplane is left with
      // B.y = 1 and gives 24.
      if (component(A, p.axis) != 0)
        mode = 20;
      else if (component(C, p.axis) != 0)
        mode = 22;
      else if (component(B, p.axis) != 0)
        mode = 24;
      else
        return 7;
      break;
    }
  } while (ZC_Find_Related_Selection());
  return mode;
}

// The key's state into the 256-entry table and the modifiers of the event into flags; codes beyond
// the table change nothing.
void recordKey(ZEventInfo& e, unsigned char* table, int& flags, unsigned char state) {
  const unsigned int key = e.GetChar();
  if (key > 255) return;
  table[key] = state;
  // The flags are rebuilt whole from each event, so a modifier that has been let go drops out with
  // the next key event.
  flags = (e.LeftShift() ? 0x800 : 0) | (e.Shift() ? 0x4 : 0) | (e.RightShift() ? 0x100 : 0) | (e.Control() ? 0x2 : 0);
}

}  // namespace

void ZBaseView::InjectEvent(const ZEventInfo& event) {
  auto* mouse = static_cast<ZMouseListener*>(GetEventManager()->GetEventListenerManager(ZMouseListenerType));
  if (!mouse) return;
  // The handlers take a changeable event, and a triad drag rewrites its point, so they get a copy
  // and the caller's event stays as it was.
  ZEventInfo e = event;
  switch (e.GetType()) {
    case ZEventLButtonDown: mouse->OnLButtonDown(e); break;
    case ZEventLButtonUp: mouse->OnLButtonUp(e); break;
    case ZEventLButtonDblClk: mouse->OnLButtonDblClk(e); break;
    case ZEventMButtonDown: mouse->OnMButtonDown(e); break;
    case ZEventMButtonUp: mouse->OnMButtonUp(e); break;
    case ZEventMButtonDblClk: mouse->OnMButtonDblClk(e); break;
    case ZEventRButtonDown: mouse->OnRButtonDown(e); break;
    case ZEventRButtonUp: mouse->OnRButtonUp(e); break;
    case ZEventRButtonDblClk: mouse->OnRButtonDblClk(e); break;
    case ZEventMouseMove: mouse->OnMouseMove(e); break;
    case ZEventMouseWheel: case 12: case 13: mouse->OnMouseWheel(e); break;
    case ZEventKeyDown: mouse->OnKeyDown(e); break;
    case ZEventKeyUp: mouse->OnKeyUp(e); break;
    default: break;
  }
}

// ---- axis triad ----

int ZBaseView::OnLButtonDown(ZEventInfo& e) {
  if (m_AxisMode == 0) return 0;
  ZPoint p;
  {
    OpenKey view(m_ViewKey);
    if (!ZC_Compute_Coordinates(".", "outer window", &e.GetMouseWindowPos().x, "local pixels", &p.x)) return 0;
  }
  const float size = static_cast<float>(m_AxisWindowSize), height = static_cast<float>(m_YSize);
  // The triad's square lies at the left edge, at the high end of y: with a size of 100 and a
  // window height of 600 it takes x from 0 to 100 and y from 500 to 600.
  if (p.x >= 0 && p.x <= size && p.y >= height - size && p.y <= height) {
    m_bAxisTriadPressed = true;
    return 999;
  }
  return 0;
}

int ZBaseView::OnMouseMove(ZEventInfo& e) { return zv_detail::DispatchMouseMove(*this, e); }

int ZBaseView::OnNoButtonDownAndMove(ZEventInfo& e) {
  DoDynamicHighlighting(e.GetMouseWindowPos());
  return 0;
}

// Drags with the other buttons highlight like a plain move and leave the triad's flags alone.
int ZBaseView::OnRButtonDownAndMove(ZEventInfo& e) { return OnNoButtonDownAndMove(e); }
int ZBaseView::OnMButtonDownAndMove(ZEventInfo& e) { return OnNoButtonDownAndMove(e); }
int ZBaseView::OnLRButtonDownAndMove(ZEventInfo& e) { return OnNoButtonDownAndMove(e); }

int ZBaseView::OnLButtonDownAndMove(ZEventInfo& e) {
  DoDynamicHighlighting(e.GetMouseWindowPos());
  if (!m_bAxisTriadPressed) return 0;
  // Without an operator the drag is still taken, but it is not marked as started, so the release
  // counts as a click.
  if (!m_pAxisManipulateOperator) return 999;
  // The triad's square stands for the whole window: the operator turns the camera as far as a drag
  // across the window would.
  const float size = static_cast<float>(m_AxisWindowSize);
  const float width = static_cast<float>(m_XSize), height = static_cast<float>(m_YSize);
  const ZPoint p = e.GetMousePixelPos();
  // With a square of 100 in a window of 800 by 600, the pixel (50, 550) in the middle of the
  // square becomes (400, 300), the middle of the window. A size of zero gives infinity or NaN
  // here, which pixel() clamps.
  const int x = pixel(p.x / size * width), y = pixel(height - height * (height - p.y) / size);
  e.SetPoint(e.GetType(), x, y, e.GetFlags());
  // The operator gets its press with the first move, not at the button press, so a press without
  // movement stays a click. The press carries the scaled point, as the moves do.
  if (!m_bAxisTriadDragStarted) m_pAxisManipulateOperator->OnLButtonDown(e);
  m_pAxisManipulateOperator->OnLButtonDownAndMove(e);
  m_bAxisTriadDragStarted = true;
  return 999;
}

int ZBaseView::OnLButtonUp(ZEventInfo& e) {
  int result = 0;
  // A release that ends a drag, or that did not begin on the triad, goes to the operator. What
  // remains is a press and release on the triad without a move: a click, which picks a view mode.
  if (!m_bAxisTriadPressed || m_bAxisTriadDragStarted) {
    if (m_pAxisManipulateOperator) m_pAxisManipulateOperator->OnLButtonUp(e);
  } else if (m_AxisKey != -1) {
    {
      OpenKey view(m_ViewKey);
      // Narrowed for this one pick; the default proximity is set again below.
      ZC_Set_Driver_Options("selection proximity = 0.001");
    }
    int mode = 0;
    {
      OpenKey axis(m_AxisKey);
      ZC_Set_Rendering_Options("attribute lock=(selectability)");
      const ZPoint window = e.GetMouseWindowPos();
      // Starts outside the window's range of -1 to 1, so a point the conversion leaves unwritten
      // fails the test below.
      ZPoint local(2, 2, 0);
      ZC_Compute_Coordinates(".", "outer window", &window.x, "local window", &local.x);
      if (local.x >= -1 && local.x <= 1 && local.y >= -1 && local.y <= 1) {
        ZC_Set_Heuristics("no related selection limit");
        ZC_Set_Selectability("geometry = on");
        int found = 0;
        {
          // The scope ends before SetViewMode, so the selection mode is back by the time the view
          // changes.
          NoVisualSelection visual(this);
          const ZViewSelectionLevel level = GetViewSelectionLevel();
          SetViewSelectionLevel(0);
          found = ZC_Compute_Selection(m_pDriverPath, ".", "v", window.x, window.y);
          // The paths come from the selection just made, so they are read before anything else can
          // select.
          if (found > 0) mode = triadMode(m_ViewAxis1, m_ViewAxis2);
          SetViewSelectionLevel(level);
          ZC_Set_Heuristics("related selection limit = 5");
          ZC_Set_Selectability("everything = off");
        }
        if (mode != 0) {
          SetViewMode(mode, true, true);
          Update();
        }
      }
    }
    SetDefaultSelectionProximity(GetDefaultSelectionProximity());
    result = 999;
  }
  // Cleared on every way through, so that the next press starts afresh.
  m_bAxisTriadPressed = false;
  m_bAxisTriadDragStarted = false;
  return result;
}

// ---- wheel zoom ----

int ZBaseView::OnMouseWheel(ZEventInfo& e) {
  // One step of 120 at a sensitivity of 1 gives 0.125. A positive d widens the field and so zooms
  // out. A sensitivity of zero gives infinity or NaN, which the check below turns away.
  float d = static_cast<float>(e.GetMouseWheelDelta()) / m_MouseWheelSensitivity / 120 * 0.125f;
  if (m_bInvertMouseWheelZoom) d = -d;
  if (!std::isfinite(d) || m_SceneKey == -1) return 999;

  // Declared before the scene is opened, so it is destroyed after the scene is closed.
  NoVisualSelection visual(this);
  OpenKey scene(m_SceneKey);
  ZCamera old;
  {
    char projection[4096] = "";
    ZC_KEY key = m_SceneKey;
    ZC_PShow_Net_Camera(1, &key, &old.position.x, &old.target.x, &old.up_vector.x, &old.field_width,
                        &old.field_height, projection);
    std::strncpy(old.projection, projection, ZCamera::ProjectionSize - 1);
    // strncpy writes no terminator when the text fills the buffer.
    old.projection[ZCamera::ProjectionSize - 1] = '\0';
  }
  ZPoint P = old.position, T = old.target;
  float W = old.field_width, H = old.field_height;

  if (e.Shift()) {
    const float f = d >= 0 ? 2.0f : 0.5f;
    W *= f;
    H *= f;
  } else {
    if (e.Control()) {
      T = old.position + (old.target - old.position) * (1 - d);
      if (std::strcmp(old.projection, "orthographic") == 0) {
        W = old.field_width * (1 + d);
        H = old.field_height * (1 + d);
      }
    } else {
      ComputeReasonableTarget(T, e.GetMouseWindowPos(), old.target);
      // A perspective field goes with the distance to the target, so it is worked out for the new
      // target before the wheel's factor is applied.
      if (std::strcmp(old.projection, "perspective") == 0) ComputeNewField(W, H, T, old);
      W *= 1 + d;
      H *= 1 + d;
    }
    // About the point under the cursor: it stays where it is on the screen.
    ZPoint q = e.GetMouseWorldPos();
    if (finite(q)) ZUtility::AdjustPositionToPlane(this, q, T);
    // The target's offset from q grows by 1 + d, as the field does in a plain zoom. With d =
    // 0.125, a target at 10 and q at 2, the target moves to 11: the offset goes from 8 to 9.
    T = T + (T - q) * d;
    // The direction of sight is kept and the distance set anew to 2.5 field diagonals: a field of
    // 3 by 4 puts the camera 12.5 from the target.
    P = T + normalized(old.position - old.target) * (2.5f * std::sqrt(W * W + H * H));
  }

  // Zooming in stops at the limit, while zooming out needs just a positive field, so a camera
  // already below the limit can still get out.
  const float limit = d > 0 ? 0 : m_ZoomLimit;
  const bool valid = finite(P) && finite(T) && finite(old.up_vector) && std::isfinite(W) && std::isfinite(H);
  // A non-finite cursor point has spread into P and T by now and is dropped here, leaving the
  // camera untouched. P on T would leave no line of sight.
  if (valid && std::fmin(W, H) > limit && !P.Equal(T, 0.00001f)) {
    PrepareForCameraChange();
    ZC_Set_Camera(&P.x, &T.x, &old.up_vector.x, W, H, old.projection);
    CameraPositionChanged(true, false);
    Update();
  }
  return 999;
}

// ---- keys ----

int ZBaseView::OnKeyDown(ZEventInfo& e) {
  recordKey(e, m_KeyTable, m_KeyModifierFlags, 1);
  return 0;
}

int ZBaseView::OnKeyUp(ZEventInfo& e) {
  recordKey(e, m_KeyTable, m_KeyModifierFlags, 0);
  return 0;
}

bool ZBaseView::GetKeyState(unsigned int key, int& flags) {
  // A callback replaces the table altogether and is the one to fill in the flags.
  if (m_KeyStateCallback) return m_KeyStateCallback(key, flags);
  // Capital letters are looked up as small ones: 'A' (65) reads entry 97.
  const unsigned int k = key >= 'A' && key <= 'Z' ? key + ('a' - 'A') : key;
  // The flags are left unwritten for a code beyond the table.
  if (k > 255) return false;
  flags = m_KeyModifierFlags;
  return m_KeyTable[k] != 0;
}

// ---- highlighting and object manipulation ----

int ZBaseView::SetupHandlesEvent(ZBaseView*, long key, bool flag) {
  if (!m_pHandleOperator) return 0;
  char type[ZObjectManager::ZObjectTextSize] = "";
  const long object = ZObjectManager::FindZObjectSegment(key, nullptr, type);
  // The type starts empty, so an object for which none is written still gets its handles.
  if (std::strcmp(type, "ignore") != 0)
    ZUtilityGeomHandle::SetupManipulator(object, this, nullptr, flag, flag, flag, true, true, true);
  return 999;
}

int ZBaseView::ObjectMovedEvent(ZBaseView*, long key, ZPoint*) {
  if (m_pConstantFrameRate) m_pConstantFrameRate->SetActivityType(1);
  ZUtilityGeometryCreation::AdjustSection(this, key);
  return 0;
}
