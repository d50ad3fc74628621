#pragma once
// ZOpCameraManipulate: one operator that orbits, pans and zooms by button and modifier, handing each
// event to one of four camera operators it owns: left drag orbits (Shift pans, Control zooms),
// middle drag orbits about the point under the cursor, right drag pans. With click handling on, a
// click that no second click follows within 0.2 s (on the graphics system's clock, through the
// process timer) empties the view's selection and tells the peer; a double click asks the
// object-manipulation listeners to show the handles of the object under it. The view keeps one,
// without click handling, for drags on its axis triad.
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"

class ZTClient;

class Z_API ZOpCameraManipulate : public ZBaseOperator {
 public:
  // Each null sub-operator is replaced by a new orbit, pan, zoom or relative orbit on the same view.
  // The operator owns all four, also those handed in.
  ZOpCameraManipulate(ZBaseView* view = nullptr, int repeat = 0, int capture = 1, ZBaseOperator* orbit = nullptr,
                      ZBaseOperator* pan = nullptr, ZBaseOperator* zoom = nullptr,
                      ZBaseOperator* relativeOrbit = nullptr, bool clickHandling = false);
  ZOpCameraManipulate(const ZOpCameraManipulate&) = delete;
  ZOpCameraManipulate& operator=(const ZOpCameraManipulate&) = delete;
  ~ZOpCameraManipulate() override;

  int OnLButtonDown(ZEventInfo& e) override;
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  int OnLButtonUp(ZEventInfo& e) override;
  int OnMButtonDown(ZEventInfo& e) override;
  int OnMButtonDownAndMove(ZEventInfo& e) override;
  int OnMButtonUp(ZEventInfo& e) override;
  int OnRButtonDown(ZEventInfo& e) override;
  int OnRButtonDownAndMove(ZEventInfo& e) override;
  int OnRButtonUp(ZEventInfo& e) override;
  // True while the orbit, pan or zoom is started (the relative orbit is not asked).
  bool OperatorStarted() override;
  // Never interprets clicks.
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpCameraManipulate"; }

  ZBaseOperator* GetOrbitOperator() const { return m_pOrbit; }
  ZBaseOperator* GetPanOperator() const { return m_pPan; }
  ZBaseOperator* GetZoomOperator() const { return m_pZoom; }
  ZBaseOperator* GetRelativeOrbitOperator() const { return m_pRelativeOrbit; }
  bool GetLButtonDown() const { return m_bLButtonDown; }
  // The click timer's work: replays a held-back click as a single click once 0.2 s have passed.
  void HandleDblClk(float requestTime, float actualTime);
  static bool ClickTimerTick(float requestTime, float actualTime, void* op);

 private:
  // The left-button sub-operator for the event's modifiers: Shift pans, Control zooms, else orbit.
  ZBaseOperator* chooseLeft(const ZEventInfo& e) const;

  ZTClient* m_pClickTimer;
  ZBaseOperator* m_pOrbit;
  ZBaseOperator* m_pRelativeOrbit;
  ZBaseOperator* m_pPan;
  ZBaseOperator* m_pZoom;
  bool m_bClickHandling;
  bool m_bLButtonDown;
  bool m_bClickPending;
  bool m_bClickFromTimer;
  ZEventInfo* m_pHeldRelease;
  float m_LastClickTime;
};
