#pragma once
// ZOpCameraWalk: walks the camera through the scene as a person would. The camera stays level with the
// scene's up axis, keeps its eye at avatar height above the floor, climbs low steps, refuses high ones
// and stops at walls. It moves on the ticks of a 0.005 s timer while a button or key is held:
// - mouse (default): the left drag is a joystick (horizontal offset turns, vertical walks), the middle
//   drag strafes and rises, the wheel tilts (with Shift it changes the speed);
// - keyboard walk: six keys (and the arrow and page keys) walk, strafe, rise and sink, the left drag
//   turns and tilts, the wheel changes the speed.
// Sizes follow the scene extent E (the largest side of the scene box): step up E/200, step down E/10,
// collision box E/700, eye height E/60, speed E/2 per second.
//
// Members: construction and handlers; settings; steps (OnWalk, OnKeyWalk and the direction step they
// share with the walk panel); camera helpers; collision and floor following (ZOpCameraWalkCollision.cpp).
#include "../core/ZBaseOperator.h"
#include "../foundation/ZCamera.h"
#include "../foundation/ZExport.h"

class ZTClient;
class ZImageRegion;
typedef int ZButtonState;

class Z_API ZOpCameraWalk : public ZBaseOperator {
 public:
  // Makes the camera perspective and level, sizes everything from the scene and starts the step timer.
  ZOpCameraWalk(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);
  // Every setting and flag is copied; the copy runs a timer of its own and registers for the view's
  // destruction itself.
  ZOpCameraWalk(const ZOpCameraWalk& other);
  ZOpCameraWalk& operator=(const ZOpCameraWalk& other);
  // Stops the timer; with its view still there, forgets the view's signal and moves the camera target
  // onto the geometry at the window centre.
  ~ZOpCameraWalk() override;

  // -1 (nothing starts, no undo step) in a scene of extent 0; else records one camera undo step,
  // starts the walk and returns 999.
  int OnLButtonDown(ZEventInfo& e) override;
  // 1 when not started, else 0: sets the joystick offsets (keyboard walk: tilts and turns).
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  // 1 when not started; else sends the camera to the peer, ends the walk and returns 3.
  int OnLButtonUp(ZEventInfo& e) override;
  int OnMButtonDown(ZEventInfo& e) override;
  int OnMButtonDownAndMove(ZEventInfo& e) override;
  int OnMButtonUp(ZEventInfo& e) override;
  // Tilts by 5 x the view's wheel sensitivity per notch; with Shift or keyboard walk changes the speed
  // by 1.2 per notch. 999.
  int OnMouseWheel(ZEventInfo& e) override;
  // Space levels the view (pitch 0). 0.
  int OnKeyDown(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpCameraWalk"; }

  // ---- settings ----
  void SetLightFollowsCamera(bool on) { m_bLightFollowsCamera = on; }
  bool GetLightFollowsCamera() const { return m_bLightFollowsCamera; }
  void SetKeyboardWalk(bool on) { m_bKeyboardWalk = on; }
  bool GetKeyboardWalk() const { return m_bKeyboardWalk; }
  void SetCollision(bool on) { m_bCollision = on; }
  bool GetCollision() const { return m_bCollision; }
  void SetSnapToFloor(bool on) { m_bSnapToFloor = on; }
  bool GetSnapToFloor() const { return m_bSnapToFloor; }
  // Also lets the next floor step change the eye height at once.
  void SetAvatarHeight(float height) {
    m_AvatarHeight = height;
    m_bOnFloorBefore = false;
  }
  float GetAvatarHeight() const { return m_AvatarHeight; }
  void SetStepHeightUp(float height) { m_StepHeightUp = height; }
  float GetStepHeightUp() const { return m_StepHeightUp; }
  void SetStepHeightDown(float height) { m_StepHeightDown = height; }
  float GetStepHeightDown() const { return m_StepHeightDown; }
  void SetSpeed(float speed) { m_Speed = speed; }
  float GetSpeed() const { return m_Speed; }
  float GetCollisionSize() const { return m_CollisionSize; }
  float GetSceneExtent() const { return m_SceneExtent; }
  float GetPitch() const { return m_Pitch; }
  int GetUpAxis() const { return m_UpAxis; }
  bool GetForwardBlocked() const { return m_bForwardBlocked; }
  bool GetBackwardBlocked() const { return m_bBackwardBlocked; }
  bool GetOnFloor() const { return m_bOnFloor; }
  // Whether the walk panel is on screen.
  bool GetPanelShown() const { return m_bPanelShown; }

  // ---- steps ----
  // One mouse-mode step (every tick); with keyboard walk on it runs OnKeyWalk instead.
  void OnWalk(float requestTime, float actualTime);
  // One keyboard step: the held keys walk, strafe, rise and sink.
  void OnKeyWalk(float requestTime, float actualTime);
  // The step timer's function: steps the operator in userData. True (the timer goes on).
  static bool WalkTimerClbk(float requestTime, float actualTime, void* userData);

  // The view is gone: the operator stops stepping and forgets it.
  void ViewDeleted();
  // View signal 1: ViewDeleted on the operator in userData. True.
  static bool signal_callback(int signal, void* signalData, void* userData);

  // The largest side of the view's scene box, at least 0.
  static float CalculateExtents(ZBaseView* view);

  // ---- the walk panel (ZOpCameraWalkPanel.cpp) ----
  // Shows the on-screen button panel "Walk Panel" (274 x 130 pixels, bottom-right corner) from the
  // pictures "walk-normal.zmf", "walk-selected.zmf" and "walk-selectionarea.zmf" in directory (the
  // current directory when null); nothing happens when it is shown or the normal picture is missing.
  void ShowNavigationWindow(const char* directory = nullptr);
  // Closes and deletes the panel when it is shown.
  void RemoveNavigationWindow();
  // Moves the panel back to the bottom-right corner, after the window changed size.
  void FitControlsToCorner();
  // The panel's action: "quit" hides the panel (0), any other region is a walk step (1).
  static int ImageAction(ZImageRegion* region, void* userData, ZButtonState state);
  // One panel step for the pressed region: walking, strafing, rising and sinking on repeats (state
  // 1), turning and tilting on every call.
  void OnButtonWalk(const char* region, ZButtonState state);

 protected:
  // Directions of a keyboard or panel step, in the order of the six keys.
  enum { WalkForward, WalkBack, WalkLeft, WalkRight, WalkUp, WalkDown, WalkDirections };

  // Replaces the six keys (forward, back, left, right, up, down).
  void SetupControls(char forward, char back, char left, char right, char up, char down);
  // After the camera was changed from outside: up axis, inputs and pitch taken afresh, then levelled.
  void ReadjustPosition();

  // The seconds since the previous step of this kind, at least 0.01; firstCall starts the clock.
  float StepTime(bool& firstCall);
  // The shared body of the keyboard and panel steps, from the levelling on: moves by the active
  // directions, follows the floor, tests collisions, turns by turn degrees, tilts and updates. The
  // caller has cleared the on-floor flag and taken dt.
  void DirectionStep(const bool active[WalkDirections], float dt, float turn);

  // ---- collision and floor following (ZOpCameraWalkCollision.cpp) ----
  // Tests a box at the camera (inPlace) or swept from previous to the camera against the scene; a
  // swept hit backs off up to three times by a third of the move, else the camera returns to
  // previous and the collided flag is set. Off while collision is off or left Shift is held.
  void AdjustCameraCollision(ZCamera& previous, bool inPlace);
  // Puts the eye at avatar height above the floor below the camera; sets the on-floor flag.
  void SnapToGround();
  // Refuses (restores previous, sets collided) a rise above the step height up or a drop below the
  // step height down between two steps on a floor.
  void AdjustHeight(ZCamera& previous);

  ZCamera m_SavedCamera;
  bool m_bFirstStep;
  bool m_bLightFollowsCamera;
  float m_LastStepTime;
  float m_SceneExtent;
  float m_TurnInput;
  float m_ForwardInput;
  float m_Pitch;
  float m_VerticalInput;
  float m_StrafeInput;
  int m_UpAxis;
  bool m_bUpdateRequested;
  bool m_bListenerRenewed;
  bool m_bViewDeleted;
  ZTClient* m_pStepTimer;
  unsigned long m_SignalCookie;
  bool m_bCollided;
  bool m_bForwardBlocked;
  bool m_bBackwardBlocked;
  bool m_bOnFloor;
  bool m_bOnFloorBefore;
  bool m_bKeyboardWalk;
  bool m_bCollision;
  bool m_bSnapToFloor;
  float m_StepHeightUp;
  float m_StepHeightDown;
  float m_CollisionSize;
  float m_AvatarHeight;
  float m_Speed;
  float m_TurnTotal;
  float m_TurnAtBlock;
  char m_Keys[WalkDirections];
  bool m_bIdle;
  bool m_bPanelShown;
  // Per operator, so that one view's walk never steps from another's camera or clock.
  ZCamera m_PreviousStepCamera;
  bool m_bFirstWalk;
  bool m_bFirstKeyWalk;
  bool m_bFirstButtonWalk;

 private:
  // Levels the camera: same position and distance, target on the level direction, up the up axis.
  void ResetPosition();
  // Moves the camera to up-axis coordinate 0 and clears the turn and forward inputs.
  void Level();
  // The pitch (degrees) of the scene's camera above its level direction.
  float PitchFromCamera() const;
  void startTimer();
  void registerSignal();
  // The left Shift flag of the view's current modifiers.
  bool leftShiftHeld();
};
