/*
 * Walks the view's camera through a scene at a steady speed. Mouse events mainly store offsets,
 * pitch and speed; a periodic timer calls OnWalk, which turns them into camera moves or, in
 * keyboard mode, hands over to OnKeyWalk and DirectionStep. A step levels the camera, moves it,
 * tests it for collision and floor, and puts the stored pitch back near the end, so looking up or
 * down does not tilt the path. The camera a step leaves is saved, and a difference at the next
 * step means something else moved it. A signal from the view detaches the operator when the view
 * goes away.
 */
#include "operators/ZOpCameraWalk.h"

#include <cmath>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "core/ZEventListener.h"
#include "core/ZTManager.h"
#include "operators/detail/ZCameraOperatorSupport.h"
#include "operators/detail/ZWalkSupport.h"
#include "rendering/ZConstantFrameRate.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

using zv_operators::OpenKey;
using namespace zv_walk;

namespace {

float now() { return ZUtility::GetTime(); }

const int kLeftShift = 0x800, kControl = 0x2;

}  // namespace

ZOpCameraWalk::ZOpCameraWalk(ZBaseView* view, int repeat, int capture)
    : ZBaseOperator(view, repeat, capture), m_bFirstStep(true), m_bLightFollowsCamera(false), m_LastStepTime(now()),
      m_SceneExtent(0), m_TurnInput(0), m_ForwardInput(0), m_Pitch(0), m_VerticalInput(0), m_StrafeInput(0),
      m_UpAxis(0), m_bUpdateRequested(true), m_bListenerRenewed(false), m_bViewDeleted(false), m_pStepTimer(nullptr),
      m_SignalCookie(0), m_bCollided(false), m_bForwardBlocked(false), m_bBackwardBlocked(false), m_bOnFloor(false),
      m_bOnFloorBefore(false), m_bKeyboardWalk(false), m_bCollision(true), m_bSnapToFloor(true), m_StepHeightUp(0),
      m_StepHeightDown(0), m_CollisionSize(0), m_AvatarHeight(0), m_Speed(0), m_TurnTotal(0), m_TurnAtBlock(0),
      m_Keys{'W', 'S', 'A', 'D', 'Q', 'Z'}, m_bIdle(false), m_bPanelShown(false), m_bFirstWalk(true),
      m_bFirstKeyWalk(true), m_bFirstButtonWalk(true) {
  SetRequestedPriority(10010);
  // Collision tests select by shell; the bracket nests, so every walk operator holds it once.
  ZC_Begin_Shell_Selection();
  if (view) {
    m_SavedCamera.GetFromView(view);
    view->SetProjMode(1);
    // The order matters: PitchFromCamera measures against m_UpAxis, and ResetPosition levels the
    // camera, after which the user's original pitch could no longer be read from it.
    m_UpAxis = ZUtility::CalculateMajorAxis(view);
    m_Pitch = PitchFromCamera();
    m_SceneExtent = CalculateExtents(view);
    // Sizes scale with the scene. An extent of 1000 allows steps of 5 up and 100 down, a collision
    // box of about 1.43, an eye height of about 16.7 and a speed of 500 units per second.
    m_StepHeightUp = m_SceneExtent / 200;
    m_StepHeightDown = m_SceneExtent / 10;
    m_CollisionSize = m_SceneExtent / 700;
    m_AvatarHeight = m_SceneExtent / 60;
    ResetPosition();
    registerSignal();
    m_PreviousStepCamera.GetFromView(view);
  }
  m_Speed = m_SceneExtent * 0.5f;
  startTimer();
}

// A copy takes over the walk's state but not the timer or the signal cookie, since both carry a
// pointer to their own operator. It opens its own shell selection bracket because its destructor
// closes one.
ZOpCameraWalk::ZOpCameraWalk(const ZOpCameraWalk& o)
    : ZBaseOperator(o), m_SavedCamera(o.m_SavedCamera), m_bFirstStep(o.m_bFirstStep),
      m_bLightFollowsCamera(o.m_bLightFollowsCamera), m_LastStepTime(o.m_LastStepTime),
      m_SceneExtent(o.m_SceneExtent), m_TurnInput(o.m_TurnInput), m_ForwardInput(o.m_ForwardInput),
      m_Pitch(o.m_Pitch), m_VerticalInput(o.m_VerticalInput), m_StrafeInput(o.m_StrafeInput), m_UpAxis(o.m_UpAxis),
      m_bUpdateRequested(o.m_bUpdateRequested), m_bListenerRenewed(o.m_bListenerRenewed),
      m_bViewDeleted(o.m_bViewDeleted), m_pStepTimer(nullptr), m_SignalCookie(0), m_bCollided(o.m_bCollided),
      m_bForwardBlocked(o.m_bForwardBlocked), m_bBackwardBlocked(o.m_bBackwardBlocked), m_bOnFloor(o.m_bOnFloor),
      m_bOnFloorBefore(o.m_bOnFloorBefore), m_bKeyboardWalk(o.m_bKeyboardWalk), m_bCollision(o.m_bCollision),
      m_bSnapToFloor(o.m_bSnapToFloor), m_StepHeightUp(o.m_StepHeightUp), m_StepHeightDown(o.m_StepHeightDown),
      m_CollisionSize(o.m_CollisionSize), m_AvatarHeight(o.m_AvatarHeight), m_Speed(o.m_Speed),
      m_TurnTotal(o.m_TurnTotal), m_TurnAtBlock(o.m_TurnAtBlock), m_bIdle(o.m_bIdle), m_bPanelShown(o.m_bPanelShown),
      m_PreviousStepCamera(o.m_PreviousStepCamera), m_bFirstWalk(o.m_bFirstWalk), m_bFirstKeyWalk(o.m_bFirstKeyWalk),
      m_bFirstButtonWalk(o.m_bFirstButtonWalk) {
  for (int i = 0; i < WalkDirections; ++i) m_Keys[i] = o.m_Keys[i];
  ZC_Begin_Shell_Selection();
  if (m_pView) registerSignal();
  startTimer();
}

ZOpCameraWalk& ZOpCameraWalk::operator=(const ZOpCameraWalk& o) {
  // Self-assignment would otherwise drop the signal registration and make it again for nothing.
  if (this == &o) return *this;
  // The timer and the signal registration stay this operator's own; only the view may change.
  if (m_pView && !m_bViewDeleted && m_SignalCookie) m_pView->UnSetSignalNotify(m_SignalCookie);
  m_SignalCookie = 0;
  ZBaseOperator::operator=(o);
  m_SavedCamera = o.m_SavedCamera;
  m_bFirstStep = o.m_bFirstStep;
  m_bLightFollowsCamera = o.m_bLightFollowsCamera;
  m_LastStepTime = o.m_LastStepTime;
  m_SceneExtent = o.m_SceneExtent;
  m_TurnInput = o.m_TurnInput;
  m_ForwardInput = o.m_ForwardInput;
  m_Pitch = o.m_Pitch;
  m_VerticalInput = o.m_VerticalInput;
  m_StrafeInput = o.m_StrafeInput;
  m_UpAxis = o.m_UpAxis;
  m_bUpdateRequested = o.m_bUpdateRequested;
  m_bListenerRenewed = o.m_bListenerRenewed;
  m_bViewDeleted = o.m_bViewDeleted;
  m_bCollided = o.m_bCollided;
  m_bForwardBlocked = o.m_bForwardBlocked;
  m_bBackwardBlocked = o.m_bBackwardBlocked;
  m_bOnFloor = o.m_bOnFloor;
  m_bOnFloorBefore = o.m_bOnFloorBefore;
  m_bKeyboardWalk = o.m_bKeyboardWalk;
  m_bCollision = o.m_bCollision;
  m_bSnapToFloor = o.m_bSnapToFloor;
  m_StepHeightUp = o.m_StepHeightUp;
  m_StepHeightDown = o.m_StepHeightDown;
  m_CollisionSize = o.m_CollisionSize;
  m_AvatarHeight = o.m_AvatarHeight;
  m_Speed = o.m_Speed;
  m_TurnTotal = o.m_TurnTotal;
  m_TurnAtBlock = o.m_TurnAtBlock;
  for (int i = 0; i < WalkDirections; ++i) m_Keys[i] = o.m_Keys[i];
  m_bIdle = o.m_bIdle;
  m_bPanelShown = o.m_bPanelShown;
  m_PreviousStepCamera = o.m_PreviousStepCamera;
  m_bFirstWalk = o.m_bFirstWalk;
  m_bFirstKeyWalk = o.m_bFirstKeyWalk;
  m_bFirstButtonWalk = o.m_bFirstButtonWalk;
  if (m_pView) registerSignal();
  return *this;
}

// The timer goes first because its callback holds a raw pointer to this operator. The closing call
// at the end pairs with the one bracket each constructor opens.
ZOpCameraWalk::~ZOpCameraWalk() {
  if (m_pStepTimer) {
    ZTManager::GetCurrentZTManager()->UnRegisterClient(m_pStepTimer);
    delete m_pStepTimer;
    m_pStepTimer = nullptr;
  }
  // A view that is gone was forgotten at its signal: nothing of it is touched here.
  if (m_pView && !m_bViewDeleted) {
    if (m_SignalCookie) m_pView->UnSetSignalNotify(m_SignalCookie);
    RemoveNavigationWindow();
    ZUtility::ReadjustTarget(m_pView);
    m_pView->Update();
  }
  ZC_End_Shell_Selection();
}

// The requested update makes the first tick run a full step even with no button down, so the
// stored pitch is applied to the camera that ResetPosition levelled.
void ZOpCameraWalk::startTimer() {
  m_pStepTimer = new ZTClient(0.005f, ZTCStylePeriodicSkip, &ZOpCameraWalk::WalkTimerClbk, this);
  m_pStepTimer->SetNextRequest(now() + 0.005f);
  ZTManager::GetCurrentZTManager()->RegisterClient(m_pStepTimer);
  m_bUpdateRequested = true;
}

void ZOpCameraWalk::registerSignal() {
  m_SignalCookie = m_pView->SetSignalNotify(1, &ZOpCameraWalk::signal_callback, this);
}

// Builds a fresh operator on the same view instead of copying, so speed, keys and pitch start from
// the constructor's values.
ZBaseOperator* ZOpCameraWalk::Clone() { return new ZOpCameraWalk(m_pView, 0, 1); }

// Returns the longest side of the scene's box: 10 by 4 by 25 gives 25. The box starts inverted, so
// if the view leaves it untouched the sides are -0.2 and the result stays 0, which OnLButtonDown
// takes as nothing to walk in.
float ZOpCameraWalk::CalculateExtents(ZBaseView* view) {
  if (!view) return 0;
  ZPoint min(0.1f, 0.1f, 0.1f), max(-0.1f, -0.1f, -0.1f);
  view->GetSceneExtents(min, max);
  const ZPoint size = max - min;
  float extent = 0;
  for (float side : {size.x, size.y, size.z})
    if (side > extent) extent = side;  // NaN never wins
  // A scene too large for float sizes cannot be walked: it counts as empty.
  return std::isfinite(extent) ? extent : 0;
}

// ---- view lifetime ----

void ZOpCameraWalk::ViewDeleted() {
  m_bViewDeleted = true;
  if (m_pStepTimer) ZTManager::GetCurrentZTManager()->UnRegisterClient(m_pStepTimer);
  if (m_pView) {
    m_pView->GetEventManager()->UnRegisterHandler(this, ZMouseListener::GetType());
    if (m_pView->GetOperator() == this) m_pView->SetOperator(nullptr);
  }
  SetView(nullptr);
}

bool ZOpCameraWalk::signal_callback(int, void*, void* userData) {
  if (userData) static_cast<ZOpCameraWalk*>(userData)->ViewDeleted();
  return true;
}

bool ZOpCameraWalk::WalkTimerClbk(float requestTime, float actualTime, void* userData) {
  if (userData) static_cast<ZOpCameraWalk*>(userData)->OnWalk(requestTime, actualTime);
  return true;
}

// ---- events ----

int ZOpCameraWalk::OnLButtonDown(ZEventInfo& e) {
  if (!OperatorStarted()) {
    // Refused before anything is recorded: a press that starts nothing leaves no undo step.
    if (!m_pView || m_SceneExtent == 0) return -1;
    m_pView->PrepareForCameraChange();
    if (!m_bListenerRenewed) {
      // The newest listener of a priority hears events first.
      ZEventManager* events = m_pView->GetEventManager();
      events->UnRegisterHandler(this, ZMouseListenerType);
      events->RegisterHandler(this, ZMouseListenerType, 20);
      m_bListenerRenewed = true;
    }
  }
  SetOperatorStarted(true);
  SetFirstPoint(e.GetMouseWindowPos());
  SetNewPoint(e.GetMouseWindowPos());
  return 999;
}

int ZOpCameraWalk::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!OperatorStarted()) return 1;
  SetNewPoint(e.GetMouseWindowPos());
  const float dx = m_ptNew.x - m_ptFirst.x, dy = m_ptNew.y - m_ptFirst.y;
  // Tiny offsets count as zero so that a hand resting near the press point does not make the
  // camera creep.
  m_TurnInput = std::fabs(dx) < 5e-05f ? 0 : dx;
  m_ForwardInput = std::fabs(dy) < 5e-05f ? 0 : dy;
  if (!m_bKeyboardWalk) return 0;  // the press point stays: the offsets act as a joystick
  // In keyboard mode the reference point follows the mouse, so dy is the change since the last
  // event and adds up: 0.1 upward raises the pitch by 10 degrees. The clamp keeps the view from
  // reaching straight up or down, where a level heading is lost.
  m_Pitch = std::fmax(-89.0f, std::fmin(89.0f, m_Pitch + 100 * dy));
  m_bUpdateRequested = true;
  SetFirstPoint(m_ptNew);
  return 0;
}

int ZOpCameraWalk::OnLButtonUp(ZEventInfo&) {
  if (!OperatorStarted()) return 1;
  if (m_pView) m_pView->CameraPositionChanged(true, m_pView->GetSmoothTransition());
  SetOperatorStarted(false);
  m_TurnInput = 0;
  m_ForwardInput = 0;
  return 3;
}

int ZOpCameraWalk::OnMButtonDown(ZEventInfo& e) { return OnLButtonDown(e); }

// Vertical and sideways offsets also act as a joystick: the press point stays and OnWalk applies
// them on each tick while the button is held. The dead zone is wider than the left button's.
int ZOpCameraWalk::OnMButtonDownAndMove(ZEventInfo& e) {
  if (!OperatorStarted()) return 1;
  SetNewPoint(e.GetMouseWindowPos());
  const float dx = m_ptNew.x - m_ptFirst.x, dy = m_ptNew.y - m_ptFirst.y;
  m_VerticalInput = std::fabs(dy) < 0.005f ? 0 : dy;
  m_StrafeInput = std::fabs(dx) < 0.005f ? 0 : dx;
  return 0;
}

// Clears the two offsets that OnLButtonUp does not know of, then lets it end the operation and
// clear the others.
int ZOpCameraWalk::OnMButtonUp(ZEventInfo& e) {
  m_VerticalInput = 0;
  m_StrafeInput = 0;
  if (m_pView) m_pView->CameraPositionChanged(true, m_pView->GetSmoothTransition());
  return OnLButtonUp(e);
}

int ZOpCameraWalk::OnMouseWheel(ZEventInfo& e) {
  if (OperatorStarted()) return 999;
  if (e.Shift() || m_bKeyboardWalk) {
    // Multiplying and dividing by the same factor makes notches cancel: 100 goes up to 120 and
    // back to 100.
    const float speed = e.GetMouseWheelDelta() > 0 ? m_Speed * 1.2f : m_Speed / 1.2f;
    // A speed that overflows or vanishes would stop the walk for good.
    if (std::isfinite(speed) && speed > 0) m_Speed = speed;
  } else if (m_pView) {
    const float change = 5 * m_pView->GetMouseWheelSensitivity();
    if (std::isfinite(change)) m_Pitch += e.GetMouseWheelDelta() > 0 ? change : -change;
    m_bUpdateRequested = true;
  }
  return 999;
}

int ZOpCameraWalk::OnKeyDown(ZEventInfo& e) {
  // The space key looks straight ahead again; the update request lets the next tick show it
  // without a mouse drag.
  if (e.GetChar() == 32) {
    m_bUpdateRequested = true;
    m_Pitch = 0;
  }
  if (m_pView) m_pView->Update();
  return 0;
}

// The argument order is the index order of m_Keys, which OnKeyWalk pairs with its key codes and
// DirectionStep reads as directions. Changing one means changing all.
void ZOpCameraWalk::SetupControls(char forward, char back, char left, char right, char up, char down) {
  const char keys[WalkDirections] = {forward, back, left, right, up, down};
  for (int i = 0; i < WalkDirections; ++i) m_Keys[i] = keys[i];
}

// ---- camera helpers ----

float ZOpCameraWalk::PitchFromCamera() const {
  ZCamera c;
  c.GetFromView(m_pView);
  const ZPoint d = c.target - c.position;
  const float length = Length(d);
  if (!(length > 0) || !std::isfinite(length)) return 0;
  const float ratio = Length(Flattened(d, m_UpAxis)) / length;
  // Rounding can push the ratio just above 1, where acos would return NaN and spoil the pitch from
  // then on.
  float pitch = ratio >= 1 ? 0 : std::acos(ratio) * 57.2957763671875f;
  if (Component(c.target, m_UpAxis) < Component(c.position, m_UpAxis)) pitch = -pitch;
  return pitch;
}

// Turns the view direction level and the up vector onto the up axis, keeping the position and the
// distance to the target. The camera's pitch is lost here, so m_Pitch must hold it beforehand and
// be panned back afterwards. A camera without a usable direction is left as it is.
void ZOpCameraWalk::ResetPosition() {
  if (!m_pView) return;
  OpenKey scene(m_pView->GetSceneKey());
  ZCamera c;
  c.GetFromView(m_pView);
  const ZPoint d = c.target - c.position;
  const float length = Length(d);
  if (!(length > 0) || !std::isfinite(length)) return;
  const ZPoint level = LevelDirection(d, c.up_vector, m_UpAxis);
  const ZPoint target = c.position + level * length;
  const ZPoint up = AxisVector(m_UpAxis);
  ZC_Set_Camera_Target(target.x, target.y, target.z);
  ZC_Set_Camera_Up_Vector(up.x, up.y, up.z);
}

// Adopts a camera that something else has set. The axis comes first because the pitch depends on
// it, and the pitch is read before ResetPosition removes it; old offsets are dropped so they do
// not push the new camera.
void ZOpCameraWalk::ReadjustPosition() {
  if (!m_pView) return;
  m_UpAxis = ZUtility::CalculateMajorAxis(m_pView);
  m_TurnInput = m_ForwardInput = m_VerticalInput = m_StrafeInput = 0;
  m_Pitch = PitchFromCamera();
  ResetPosition();
}

// Moves position and target by the same amount, so the camera lands at zero on the up axis and
// keeps its view direction: heights 7 and 5 become 0 and -2.
void ZOpCameraWalk::Level() {
  if (!m_pView) return;
  OpenKey scene(m_pView->GetSceneKey());
  ZCamera c;
  c.GetFromView(m_pView);
  const ZPoint shift = AxisVector(m_UpAxis) * Component(c.position, m_UpAxis);
  const ZPoint position = c.position - shift, target = c.target - shift;
  ZC_Set_Camera_Position(position.x, position.y, position.z);
  ZC_Set_Camera_Target(target.x, target.y, target.z);
  m_TurnInput = 0;
  m_ForwardInput = 0;
}

bool ZOpCameraWalk::leftShiftHeld() {
  int flags = 0;
  // Only the modifier flags matter here; the state of the key asked for is ignored.
  if (m_pView) m_pView->GetKeyState('W', flags);
  return (flags & kLeftShift) != 0;
}

// Returns the seconds since the previous step, at least 0.01. The first call of a walk mode
// restarts the shared clock, so time spent before that mode began is not walked in one leap. The
// negated test also catches NaN.
float ZOpCameraWalk::StepTime(bool& firstCall) {
  const float t = now();
  if (firstCall) {
    firstCall = false;
    m_LastStepTime = t;
  }
  float dt = t - m_LastStepTime;
  if (!(dt >= 0.01f)) dt = 0.01f;
  m_LastStepTime = t;
  return dt;
}

// ---- steps ----

void ZOpCameraWalk::OnWalk(float requestTime, float actualTime) {
  if (!m_pView || m_bViewDeleted) return;
  if (zv_operators::AnimationDrivesCamera(m_pView)) return;
  int flags = 0;
  m_pView->GetKeyState('A', flags);
  if (m_bKeyboardWalk) {
    OnKeyWalk(requestTime, actualTime);
    return;
  }
  ZCamera C;
  // The first step starts from the camera saved at construction, because ResetPosition has since
  // levelled the one in the view.
  if (m_bFirstStep) {
    C = m_SavedCamera;
    m_bFirstStep = false;
  } else {
    C.GetFromView(m_pView);
  }
  const bool changedOutside = C.CameraDifferentByAngle(m_SavedCamera);
  if (changedOutside) ReadjustPosition();

  m_bOnFloor = false;
  const bool started = OperatorStarted();
  if (started || m_bUpdateRequested || changedOutside) {
    // Must come before StepTime, which clears the flag tested here.
    if (m_bFirstWalk) m_PreviousStepCamera.GetFromView(m_pView);
    const float dt = StepTime(m_bFirstWalk);
    ZCamera B;
    B.GetFromView(m_pView);
    {
      OpenKey scene(m_pView->GetSceneKey());
      ResetPosition();
      // Tests the starting place itself before any move. If it already touches something, the
      // camera returns to where the previous step ended, but with the present field height.
      AdjustCameraCollision(B, true);
      if (m_bCollided) {
        ZCamera back = m_PreviousStepCamera;
        back.field_height = B.field_height;
        back.Set();
        m_bCollided = false;
      }

      // A blocked direction stays refused until the user moves the other way or sideways;
      // otherwise the camera would push into the obstacle and bounce back on each tick.
      const bool held = (m_ForwardInput > 0 && m_bForwardBlocked) || (m_ForwardInput < 0 && m_bBackwardBlocked);
      if (!held && m_ForwardInput != 0 && started) {
        // An offset of 0.2 with a 0.01 second step and speed 500 moves 1 unit. Control makes that
        // 0.1, and left shift adds 10 to give 11.
        float amount = m_ForwardInput * dt * m_Speed;
        if (flags & kControl) amount /= 10;
        if (flags & kLeftShift) amount += m_ForwardInput * 10 * dt * m_Speed;
        ZC_Dolly_Camera(0, 0, amount);
      }
      ResetPosition();
      // Snapping measures the eye height along the camera's up vector, so the camera has to be
      // level first.
      SnapToGround();

      const bool sideways = m_VerticalInput != 0 || m_StrafeInput != 0;
      if (m_ForwardInput > 0 || sideways) m_bBackwardBlocked = false;
      if (m_ForwardInput < 0 || sideways) m_bForwardBlocked = false;
      if (started) {
        if (m_VerticalInput != 0) ZC_Dolly_Camera(0, m_VerticalInput * dt * m_Speed, 0);
        if (m_StrafeInput != 0) ZC_Dolly_Camera(-m_StrafeInput * dt * m_Speed, 0, 0);
      }

      // B is the camera from before the move, so this tests the whole path from there and not just
      // the end point. AdjustHeight then undoes a climb or drop that is too large between two
      // floor steps.
      AdjustCameraCollision(B, false);
      AdjustHeight(B);
      ResetPosition();

      // The pitch is an absolute angle, so it is correct only on a camera just levelled; panning
      // without that reset would add it again each step.
      ZC_Pan_Camera(0, m_Pitch);
      if (started) ZC_Pan_Camera(-m_TurnInput * ((flags & kControl) ? 2.5f : 3.5f), 0);

      if (m_bCollided) {
        if (m_ForwardInput > 0) m_bForwardBlocked = true;
        if (m_ForwardInput < 0) m_bBackwardBlocked = true;
      }
      m_bCollided = false;
    }

    m_bUpdateRequested = false;
    ZCamera after;
    after.GetFromView(m_pView);
    if (after.CameraDifferentByAngle(C) || started) m_pView->CameraPositionChanged(true, false);
    if (ZConstantFrameRate* frameRate = m_pView->GetConstantFrameRateObject()) frameRate->SetActivityType(3);
    m_pView->Update();
  }

  // A tick that skips the step leaves m_bOnFloor false, so the first step after a rest has no
  // earlier floor to compare with and its height change is not checked.
  m_bOnFloorBefore = m_bOnFloor;
  m_PreviousStepCamera.GetFromView(m_pView);
  m_SavedCamera = m_PreviousStepCamera;
}

void ZOpCameraWalk::OnKeyWalk(float, float) {
  if (!m_pView || m_bViewDeleted) return;
  ZCamera current;
  current.GetFromView(m_pView);
  if (current.CameraDifferent(m_SavedCamera)) ReadjustPosition();
  m_bOnFloor = false;
  const float dt = StepTime(m_bFirstKeyWalk);

  static const unsigned kCodes[WalkDirections] = {38, 40, 37, 39, 33, 34};
  bool active[WalkDirections];
  int flags = 0;
  // Either the configurable letter or the fixed code at the same index starts a direction.
  for (int i = 0; i < WalkDirections; ++i) {
    const bool letter = m_pView->GetKeyState(static_cast<unsigned char>(m_Keys[i]), flags);
    active[i] = m_pView->GetKeyState(kCodes[i], flags) || letter;
  }
  // Left shift switches the collision tests off, so blocks they set earlier must not hold the walk
  // back.
  if (flags & kLeftShift) m_bForwardBlocked = m_bBackwardBlocked = false;

  DirectionStep(active, dt, OperatorStarted() ? -m_TurnInput * 150 : 0);
}

// The common step for keys and panel buttons. Each active direction moves by speed times dt, with
// a level reset after each move so the next one starts from a level camera. Opposite directions,
// if both are free, cancel out.
void ZOpCameraWalk::DirectionStep(const bool active[WalkDirections], float dt, float turn) {
  if (!m_pView) return;
  ZCamera B;
  B.GetFromView(m_pView);
  {
    OpenKey scene(m_pView->GetSceneKey());
    ResetPosition();

    bool any = false;
    for (int i = 0; i < WalkDirections; ++i) any = any || active[i];
    if (!any) {
      // One undo step per rest: the camera where the walk stopped.
      if (!m_bIdle) m_pView->PrepareForCameraChange();
      m_bIdle = true;
    } else {
      m_bIdle = false;
    }

    const float d = m_Speed * dt;
    const float side = m_pView->GetHandedness() == 1 ? d : -d;
    const bool forward = active[WalkForward] && !m_bForwardBlocked;
    const bool back = active[WalkBack] && !m_bBackwardBlocked;
    if (forward) ZC_Dolly_Camera(0, 0, d), ResetPosition();
    if (back) ZC_Dolly_Camera(0, 0, -d), ResetPosition();
    if (active[WalkLeft]) ZC_Dolly_Camera(side, 0, 0), ResetPosition();
    if (active[WalkRight]) ZC_Dolly_Camera(-side, 0, 0), ResetPosition();
    if (active[WalkDown]) ZC_Dolly_Camera(0, -d, 0), ResetPosition();
    if (active[WalkUp]) ZC_Dolly_Camera(0, d, 0), ResetPosition();

    const bool sideways = active[WalkLeft] || active[WalkRight] || active[WalkUp] || active[WalkDown];
    if (forward || back || sideways) m_bUpdateRequested = true;
    if (active[WalkForward] || sideways) m_bBackwardBlocked = false;
    if (active[WalkBack] || sideways) m_bForwardBlocked = false;
    // m_TurnAtBlock follows m_TurnTotal while nothing is blocked and stands still during a block,
    // so the difference is the turn made since then. Blocked at 40 and now at 61, the camera has
    // turned 21 and faces another way, so both blocks are lifted.
    if (std::fabs(m_TurnTotal - m_TurnAtBlock) > 20) {
      m_TurnTotal = m_TurnAtBlock;
      m_bForwardBlocked = m_bBackwardBlocked = false;
    }

    // The path is tested before snapping, and again afterwards because the snap moves the camera
    // too. The in-place test comes last, on the position finally reached.
    AdjustCameraCollision(B, false);
    if (!m_bCollided) SnapToGround();
    AdjustCameraCollision(B, false);
    AdjustCameraCollision(B, true);
    AdjustHeight(B);
    ResetPosition();

    if (turn != 0) {
      ZC_Pan_Camera(turn, 0);
      m_TurnTotal += turn;
    }
    if (!m_bForwardBlocked && !m_bBackwardBlocked) m_TurnAtBlock = m_TurnTotal;
    ZC_Pan_Camera(0, m_Pitch);
    // The drag offset is used up here; left standing, it would turn the camera again on the next
    // tick.
    m_TurnInput = 0;

    if (m_bCollided) {
      if (active[WalkForward]) m_bForwardBlocked = true;
      if (active[WalkBack]) m_bBackwardBlocked = true;
      m_TurnAtBlock = m_TurnTotal;
    }
    m_bCollided = false;
  }

  if (m_bUpdateRequested) {
    m_bUpdateRequested = false;
    m_pView->CameraPositionChanged(true, false);
    if (ZConstantFrameRate* frameRate = m_pView->GetConstantFrameRateObject()) frameRate->SetActivityType(3);
    m_pView->Update();
  }
  m_bOnFloorBefore = m_bOnFloor;
  // Taken after the pitch and turn are applied, so the next step does not mistake its own result
  // for an outside change.
  m_SavedCamera.GetFromView(m_pView);
}
