/*
 * Shows a few lines of text in a box over the view and wipes them after a timeout. New lines enter
 * at slot 0 and push the older ones down, and each change rebuilds the box from the slots. A
 * periodic timer checks the age of the last change, and a resize signal triggers another rebuild.
 * Both callbacks carry a pointer to this object, so the destructor withdraws them before its
 * members go.
 */
#include "markup/ZInfoWindowObject.h"

#include <algorithm>

#include "core/ZBaseView.h"
#include "core/ZTManager.h"
#include "foundation/detail/ZOpenSegment.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {
// The view signal raised when its window changes size.
constexpr int kWindowResized = 9;
}  // namespace

// The view must not be null. The line count is clamped, so 0 becomes 1 and anything above MaxLines
// becomes MaxLines.
ZInfoWindowObject::ZInfoWindowObject(ZBaseView* view, float x, float y, int lineCount, int timeout)
    : m_pView(view),
      m_BoxKey(-1),
      m_LineCount(std::min<int>(MaxLines, std::max(1, lineCount))),
      m_X(x),
      m_Y(y),
      m_pTimer(nullptr),
      m_TimeStamp(0),
      m_bClear(false),
      m_Timeout(timeout),
      m_DefaultTimeout(timeout),
      m_SignalCookie(0) {
  {
    zv_detail::ZOpenKey viewSegment(view->GetViewKey());
    m_BoxKey = ZC_Open_Segment("");
    ZC_Set_Heuristics("quick moves");
    ZC_Set_Handedness("left");
    ZC_Set_Line_Weight(1);
    ZC_Set_Edge_Weight(1);
    ZC_Set_Rendering_Options("depth range=(0,0.1)");
    ZC_Set_Camera_By_Volume("stretched", -1, 1, -1, 1);
    ZC_Set_Text_Font("name = typewriter, size = 12pt");
    ZC_Set_Text_Alignment("<v");
    ZC_Set_Color("text = grey");
    ZC_Close_Segment();
  }
  // The age is checked about every 0.2 s, so a line can outlast its timeout by roughly that much.
  m_pTimer = new ZTClient(0.2f, ZTCStylePeriodicSkip, &InfowWindowTimerClbk, this);
  m_pTimer->SetNextRequest(ZUtility::GetTime() + 0.2f);
  ZTManager::GetCurrentZTManager()->RegisterClient(m_pTimer);
  m_TimeStamp = ZUtility::GetTime();
  m_SignalCookie = view->SetSignalNotify(kWindowResized, &WindowResizeCallback, this);
}

ZInfoWindowObject::~ZInfoWindowObject() {
  // The view may still raise the signal after us: take the notification back first.
  if (m_SignalCookie) m_pView->UnSetSignalNotify(m_SignalCookie);
  ZTManager::GetCurrentZTManager()->UnRegisterClient(m_pTimer);
  delete m_pTimer;
  FlushInternal();
}

const char* ZInfoWindowObject::GetLine(int i) const {
  if (i < 0 || i >= m_LineCount || !m_Slots[i].used) return nullptr;
  return m_Slots[i].text.c_str();
}

// The clear flag acts later: a line added with it is flushed, along with the rest, when the next
// line arrives or the timeout ends. A timeout of 0 or less selects the default.
void ZInfoWindowObject::AddLine(const char* text, const char* font, const char* colour, bool clear, int timeout) {
  if (m_bClear) Flush();
  // Runs from the end towards the front so no slot is overwritten before it has moved; the oldest
  // line drops out.
  for (int i = m_LineCount - 1; i > 0; --i) m_Slots[i] = std::move(m_Slots[i - 1]);
  Slot& slot = m_Slots[0];
  slot = Slot();
  slot.used = text != nullptr;
  if (text) slot.text = text;
  slot.hasFont = font != nullptr;
  if (font) slot.font = font;
  slot.hasColour = colour != nullptr;
  if (colour) slot.colour = std::string("text = ") + colour;
  m_TimeStamp = ZUtility::GetTime();
  UpdateInfoBox();
  m_bClear = clear;
  m_Timeout = timeout > 0 ? timeout : m_DefaultTimeout;
}

void ZInfoWindowObject::FlushInternal() {
  for (int i = 0; i < m_LineCount; ++i) m_Slots[i] = Slot();
}

void ZInfoWindowObject::Flush() {
  FlushInternal();
  m_TimeStamp = ZUtility::GetTime();
  UpdateInfoBox();
}

void ZInfoWindowObject::UpdateInfoBox() {
  if (!ZUtility::IsSegmentKey(m_BoxKey)) return;
  {
    zv_detail::ZOpenKey box(m_BoxKey);
    ZC_Flush_Contents(".", "geometry, segments");
    float w = 0, h = 0;
    ZC_Compute_Text_Extent(".", "X", &w, &h);
    float y = m_Y;
    for (int i = 0; i < m_LineCount; ++i) {
      const Slot& slot = m_Slots[i];
      ZC_Open_Segment("");
      if (slot.hasFont) ZC_Set_Text_Font(slot.font.c_str());
      if (slot.hasColour) ZC_Set_Color(slot.colour.c_str());
      // Unused slots advance y too. With m_Y at -0.9 and a text height of 0.05, the first two
      // lines land at -0.84 and -0.78.
      y += h + 0.01f;
      if (slot.used) ZC_Insert_Text(m_X, y, 0, slot.text.c_str());
      ZC_Compute_Text_Extent(".", "X", &w, &h);
      ZC_Close_Segment();
    }
  }
  m_pView->Update();
}

void ZInfoWindowObject::DoTimer() {
  if (ZUtility::GetTime() - m_TimeStamp <= static_cast<float>(m_Timeout)) return;
  m_Timeout = m_DefaultTimeout;
  if (m_bClear) {
    Flush();
    m_bClear = false;
  }
  // This empties only the drawing. Lines added without the clear flag stay in their slots and
  // reappear at the next rebuild.
  if (ZUtility::IsSegmentKey(m_BoxKey)) {
    zv_detail::ZOpenKey box(m_BoxKey);
    if (ZC_Show_Existence("geometry, segments")) {
      ZC_Flush_Contents(".", "geometry, segments");
      m_pView->Update();
    }
  }
  m_TimeStamp = ZUtility::GetTime();
}

bool ZInfoWindowObject::WindowResizeCallback(int, void*, void* object) {
  auto* self = static_cast<ZInfoWindowObject*>(object);
  if (!self->m_pView->GetSuppressUpdate()) self->UpdateInfoBox();
  return true;
}

bool ZInfoWindowObject::InfowWindowTimerClbk(float, float, void* object) {
  static_cast<ZInfoWindowObject*>(object)->DoTimer();
  return true;
}
