#pragma once
// ZEventInfo: one window-system input (button, move, wheel, key or timer) on its way from the host
// to a view and its listeners, with the pointer already in every coordinate space handlers use.
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class ZBaseView;

// The kind of an event, as the view's InjectEvent dispatches it; other values reach no handler.
typedef int ZEventType;
enum : ZEventType {
  ZEventLButtonDown = 1,
  ZEventLButtonUp = 2,
  ZEventLButtonDblClk = 3,
  ZEventMButtonDown = 4,
  ZEventMButtonUp = 5,
  ZEventMButtonDblClk = 6,
  ZEventRButtonDown = 7,
  ZEventRButtonUp = 8,
  ZEventRButtonDblClk = 9,
  ZEventMouseMove = 10,
  ZEventMouseWheel = 11,  // 12 and 13 reach the wheel handler too
  ZEventKeyDown = 15,
  ZEventKeyUp = 16,
};

// The flags of an event: the modifier keys and buttons held while it happened.
enum : unsigned int {
  ZEventFlagControl = 0x2,
  ZEventFlagShift = 0x4,
  ZEventFlagAlt = 0x8,
  ZEventFlagLButton = 0x10,
  ZEventFlagMButton = 0x20,
  ZEventFlagRButton = 0x40,
};

class Z_API ZEventInfo {
 public:
  explicit ZEventInfo(ZBaseView* view = nullptr);

  // Pixel position (x, y, 0) and its conversions into the other spaces through the view's scene.
  void SetPoint(ZEventType type, int x, int y, unsigned int flags);
  void SetPixelPos(ZEventType type, const ZPoint& p, unsigned int flags);
  void SetWindowPos(ZEventType type, const ZPoint& p, unsigned int flags);
  void SetWorldPos(ZEventType type, const ZPoint& p, unsigned int flags);
  void SetViewpointPos(ZEventType type, const ZPoint& p, unsigned int flags);
  // Positions and time stamp stay.
  void SetKey(ZEventType type, unsigned int character, unsigned int repeatCount, unsigned int flags);
  // Flags stay.
  void SetTimer(ZEventType type, unsigned int timerId);
  void SetMouseWheelDelta(int delta) { m_MouseWheelDelta = delta; }
  void SetType(ZEventType type) { m_Type = type; }
  void SetFlags(int flags) { m_Flags = static_cast<unsigned int>(flags); }

  ZBaseView* GetView() const { return m_pView; }
  ZPoint& GetMousePixelPos() { return m_PixelPos; }
  ZPoint& GetMouseWindowPos() { return m_WindowPos; }
  ZPoint& GetMouseWorldPos() { return m_WorldPos; }
  ZPoint& GetMouseViewpointPos() { return m_ViewpointPos; }
  ZPoint& GetJoystickRotation() { return m_WorldPos; }
  ZPoint& GetJoystickTranslation() { return m_WorldPos; }
  unsigned int GetChar() const { return m_Char; }
  unsigned int GetCharRepCount() const { return m_RepeatCount; }
  unsigned int GetTimerId() const { return m_TimerId; }
  unsigned int GetFlags() const { return m_Flags; }
  ZEventType GetType() const { return m_Type; }
  int GetMouseWheelDelta() const { return m_MouseWheelDelta; }
  float GetTime() const { return m_Time; }

  bool Control() const { return m_Flags & ZEventFlagControl; }
  bool Shift() const { return m_Flags & ZEventFlagShift; }
  bool Alt() const { return m_Flags & ZEventFlagAlt; }
  bool LButton() const { return m_Flags & ZEventFlagLButton; }
  bool MButton() const { return m_Flags & ZEventFlagMButton; }
  bool RButton() const { return m_Flags & ZEventFlagRButton; }
  bool RightControl() const { return m_Flags & 0x80; }
  bool RightShift() const { return m_Flags & 0x100; }
  bool RightAlt() const { return m_Flags & 0x200; }
  bool LeftControl() const { return m_Flags & 0x400; }
  bool LeftShift() const { return m_Flags & 0x800; }
  bool LeftAlt() const { return m_Flags & 0x1000; }
  bool LeftArrow() const { return m_Flags & 0x2000; }
  bool UpArrow() const { return m_Flags & 0x4000; }
  bool RightArrow() const { return m_Flags & 0x8000; }
  bool DownArrow() const { return m_Flags & 0x10000; }

 private:
  // space: 0 local pixels, 1 outer window, 2 world, 3 viewpoint.
  void setPosition(ZEventType type, int space, const ZPoint& p, unsigned int flags);

  int m_MouseWheelDelta;
  ZPoint m_PixelPos;
  ZPoint m_WindowPos;
  ZPoint m_WorldPos;
  ZPoint m_ViewpointPos;
  unsigned int m_Char;
  unsigned int m_RepeatCount;
  unsigned int m_TimerId;
  float m_Time;
  unsigned int m_Flags;
  ZEventType m_Type;
  ZBaseView* m_pView;
};
