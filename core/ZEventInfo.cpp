/*
 * Carries the data of one input event: a position in four coordinate spaces, or key or timer
 * values. The position setters all end in setPosition, which stores the given point and has ZC
 * derive the other three through the view's scene segment. SetKey and SetTimer leave the positions
 * and the time stamp untouched.
 */
#include "core/ZEventInfo.h"

#include <algorithm>

#include "zelvar/zc.h"
#include "core/ZBaseView.h"

ZEventInfo::ZEventInfo(ZBaseView* view)
    : m_MouseWheelDelta(0), m_Char(0), m_RepeatCount(0), m_TimerId(0), m_Time(0), m_Flags(0), m_Type(0),
      m_pView(view) {}

void ZEventInfo::SetPoint(ZEventType type, int x, int y, unsigned int flags) {
  setPosition(type, 0, ZPoint(static_cast<float>(x), static_cast<float>(y), 0), flags);
}

void ZEventInfo::SetPixelPos(ZEventType type, const ZPoint& p, unsigned int flags) { setPosition(type, 0, p, flags); }
void ZEventInfo::SetWindowPos(ZEventType type, const ZPoint& p, unsigned int flags) { setPosition(type, 1, p, flags); }
void ZEventInfo::SetWorldPos(ZEventType type, const ZPoint& p, unsigned int flags) { setPosition(type, 2, p, flags); }
void ZEventInfo::SetViewpointPos(ZEventType type, const ZPoint& p, unsigned int flags) {
  setPosition(type, 3, p, flags);
}

// The space index is 0 for pixels, 1 window, 2 world and 3 viewpoint, and both tables must keep
// that order. With no view, or a scene key of -1, the other three positions keep their earlier
// values.
void ZEventInfo::setPosition(ZEventType type, int space, const ZPoint& p, unsigned int flags) {
  static const char* const names[4] = {"local pixels", "outer window", "world", "viewpoint"};
  ZPoint* const points[4] = {&m_PixelPos, &m_WindowPos, &m_WorldPos, &m_ViewpointPos};
  m_Type = type;
  m_Flags = flags;
  ZC_Show_Time(&m_Time);
  *points[space] = p;
  if (space == 0) m_PixelPos.z = 0;
  long scene = -1;
  if (m_pView) scene = m_pView->GetSceneKey();
  if (scene != -1) {
    // The scene has to be open because "." in the conversion below refers to the open segment.
    ZC_Open_Segment_By_Key(scene);
    for (int to = 0; to < 4; ++to) {
      if (to == space) continue;
      float in[3] = {p.x, p.y, p.z};
      float out[3] = {0, 0, 0};
      ZC_Compute_Coordinates(".", names[space], in, names[to], out);
      *points[to] = ZPoint(out[0], out[1], out[2]);
    }
    ZC_Close_Segment();
  }
  if (space == 0) m_WindowPos.z = 0;
  // Limits the window position to -1..1, even when it was the input: x = 1.3 is stored as 1.0. The
  // conversions above have already used the unclamped point.
  m_WindowPos.x = std::max(-1.0f, std::min(1.0f, m_WindowPos.x));
  m_WindowPos.y = std::max(-1.0f, std::min(1.0f, m_WindowPos.y));
  m_WindowPos.z = std::max(-1.0f, std::min(1.0f, m_WindowPos.z));
}

void ZEventInfo::SetKey(ZEventType type, unsigned int character, unsigned int repeatCount, unsigned int flags) {
  m_Type = type;
  m_Char = character;
  m_RepeatCount = repeatCount;
  m_Flags = flags;
}

void ZEventInfo::SetTimer(ZEventType type, unsigned int timerId) {
  m_Type = type;
  m_TimerId = timerId;
}
