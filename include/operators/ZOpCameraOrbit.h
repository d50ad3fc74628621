#pragma once
// ZOpCameraOrbit: a virtual trackball. A left-button drag turns the camera about its target by the
// rotation that carries the previous trackball point into the current one.
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class Z_API ZOpCameraOrbit : public ZBaseOperator {
 public:
  ZOpCameraOrbit(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);

  // Starts the interaction; the first drag step records the camera undo step. Returns 0.
  int OnLButtonDown(ZEventInfo& e) override;
  // 1 when not started; otherwise turns the camera and redraws, 0.
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  // 0 and a "Z_SET_CAMERA" message after a real drag, 1 for a click or without a press.
  int OnLButtonUp(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpCameraOrbit"; }

  void SetLightFollowsCamera(bool on) { m_bLightFollowsCamera = on; }
  bool GetLightFollowsCamera() const { return m_bLightFollowsCamera; }
  void SetSceneBoundingBoxVis(bool on) { m_bSceneBoundingBoxVisible = on; }
  bool GetSceneBoundingBoxVis() const { return m_bSceneBoundingBoxVisible; }
  // True from a press until its first drag step: a host tells a click from a drag with it.
  bool GetSingleClick() const { return m_bSingleClick; }
  float GetOrbitAngleX() const { return m_OrbitAngleX; }
  float GetOrbitAngleY() const { return m_OrbitAngleY; }
  float GetRollAngle() const { return m_RollAngle; }

  // The trackball point of a window position: on the unit sphere, or on its rim outside it.
  static ZPoint TrackballPoint(float x, float y);
  // The angle of a dot product of unit vectors, in radians; 0 near ±1.
  static float AngleOf(float dot);

 protected:
  // The three angles (degrees) of the turn about the normalised axis a for step size s.
  void computeAngles(ZPoint a, float s, float factor);
  void showBoundingBox();
  void hideBoundingBox();

  float m_OrbitAngleX;
  float m_OrbitAngleY;
  float m_RollAngle;
  bool m_bLightFollowsCamera;
  bool m_bSceneBoundingBoxVisible;
  bool m_bSingleClick;
  ZPoint m_PreviousWindowPos;
  ZPoint m_PressWorldPos;
  bool m_bCameraArmed;  // pressed, the undo step not yet taken
};
