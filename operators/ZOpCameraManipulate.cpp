/*
 * Splits mouse input among four sub-operators it owns: a left drag goes to orbit, pan or zoom by
 * modifier key, a middle drag to relative orbit and a right drag to pan. A left press is held back
 * until the first move, which tells a drag from a click. With click handling on, a release without
 * a move is stored, and then either a second release makes it a double click or a periodic timer
 * makes it a single one. m_bLButtonDown and m_bClickPending carry that state between the mouse
 * handlers and the timer.
 */
#include "operators/ZOpCameraManipulate.h"

#include "core/ZBaseView.h"
#include "core/ZEventListener.h"
#include "core/ZEventInfo.h"
#include "core/ZSelectionSet.h"
#include "core/ZTManager.h"
#include "operators/ZOpCameraOrbit.h"
#include "operators/ZOpCameraPan.h"
#include "operators/ZOpCameraRelativeOrbit.h"
#include "operators/ZOpCameraZoom.h"
#include "operators/ZUtilityGeomHandle.h"
#include "operators/detail/ZCameraOperatorSupport.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

float now() { return ZUtility::GetTime(); }

bool firstTick = true;  // shared by every instance: the first tick anywhere restarts its clock

}  // namespace

// Takes ownership of the sub-operators passed in and creates a default for each null one. The
// timer is registered last, because its ticks read the flags and the held event.
ZOpCameraManipulate::ZOpCameraManipulate(ZBaseView* view, int repeat, int capture, ZBaseOperator* orbit,
                                         ZBaseOperator* pan, ZBaseOperator* zoom, ZBaseOperator* relativeOrbit,
                                         bool clickHandling)
    : ZBaseOperator(view, repeat, capture), m_pClickTimer(nullptr),
      m_pOrbit(orbit ? orbit : new ZOpCameraOrbit(view, repeat, capture)),
      m_pRelativeOrbit(relativeOrbit ? relativeOrbit : new ZOpCameraRelativeOrbit(view, repeat, capture)),
      m_pPan(pan ? pan : new ZOpCameraPan(view, repeat, capture)),
      m_pZoom(zoom ? zoom : new ZOpCameraZoom(view, repeat, capture)), m_bClickHandling(clickHandling),
      m_bLButtonDown(false), m_bClickPending(false), m_bClickFromTimer(false), m_pHeldRelease(new ZEventInfo(view)),
      m_LastClickTime(now()) {
  m_pClickTimer = new ZTClient(0.01f, ZTCStylePeriodicSkip, &ZOpCameraManipulate::ClickTimerTick, this);
  m_pClickTimer->SetNextRequest(now() + 0.01f);
  ZTManager::GetCurrentZTManager()->RegisterClient(m_pClickTimer);
}

ZOpCameraManipulate::~ZOpCameraManipulate() {
  // Unregistered before anything is deleted, so that no tick arrives with a pointer to a
  // half-destroyed operator.
  ZTManager::GetCurrentZTManager()->UnRegisterClient(m_pClickTimer);
  delete m_pClickTimer;
  delete m_pOrbit;
  delete m_pPan;
  delete m_pZoom;
  delete m_pRelativeOrbit;
  delete m_pHeldRelease;
}

ZBaseOperator* ZOpCameraManipulate::Clone() {
  // The clone builds its own default sub-operators and has click handling off. Passing on this
  // object's pointers would make both destructors delete them.
  return new ZOpCameraManipulate(m_pView, 0, 1, nullptr, nullptr, nullptr, nullptr, false);
}

bool ZOpCameraManipulate::OperatorStarted() {
  return m_pOrbit->OperatorStarted() || m_pZoom->OperatorStarted() || m_pPan->OperatorStarted();
}

// Shift is tested first, so Shift and Control together give pan. Callers ask again for each event,
// which is how a modifier change in mid-drag is noticed.
ZBaseOperator* ZOpCameraManipulate::chooseLeft(const ZEventInfo& e) const {
  if (e.Shift()) return m_pPan;
  if (e.Control()) return m_pZoom;
  return m_pOrbit;
}

int ZOpCameraManipulate::OnLButtonDown(ZEventInfo&) {
  if (zv_operators::AnimationDrivesCamera(m_pView)) return 0;
  // No sub-operator sees the press: the first move starts the interaction, so a click stays a click.
  m_bLButtonDown = true;
  return 0;
}

int ZOpCameraManipulate::OnLButtonDownAndMove(ZEventInfo& e) {
  ZBaseOperator* chosen = chooseLeft(e);
  if (m_bLButtonDown) {
    // A drag: a click released just before it is no half of a double click any more.
    m_bLButtonDown = false;
    m_bClickPending = false;
    return chosen->OnLButtonDown(e);
  }
  if (!chosen->OperatorStarted()) {
    // The modifier changed during the drag: end the others and start the chosen one here.
    for (ZBaseOperator* other : {m_pOrbit, m_pPan, m_pZoom})
      if (other != chosen) other->OnLButtonUp(e);
    // Starting from the current event avoids a jump: ZOpCameraPan, for one, takes this position as
    // its grabbed point, so the move forwarded next has an offset of zero.
    chosen->OnLButtonDown(e);
  }
  return chosen->OnLButtonDownAndMove(e);
}

int ZOpCameraManipulate::OnLButtonUp(ZEventInfo& e) {
  // The first move cleared the flag, so a release that finds it false ends a drag and belongs to a
  // sub-operator.
  if (!m_bLButtonDown) return chooseLeft(e)->OnLButtonUp(e);
  // Leaving here means m_bClickPending is never set, so the timer has no click to settle.
  if (!m_bClickHandling) return 0;
  ZSelectionSet* selection = m_pView ? m_pView->GetSelection() : nullptr;
  // A click is already waiting and this call comes from the mouse, not from HandleDblClk, so it is
  // the second release.
  if (m_bClickPending && !m_bClickFromTimer) {
    // A double click: the object under it shows its manipulation handles, or loses those shown.
    m_bLButtonDown = false;
    m_bClickPending = false;
    if (m_pView) m_pView->SetDynamicHighlighting(false);
    if (selection) selection->DeSelectAll();
    if (!m_pView) return 0;
    const long key = ZUtility::SelectUnderCursor(m_pView, e.GetMouseWindowPos().x, e.GetMouseWindowPos().y, false,
                                                 false);
    if (key == -1) return 0;
    const long segment = ZUtility::GrabSegment(key);
    // The relative name cpbox is looked up in the segment opened here. Both branches must reach
    // the close below, so a return added between them would leave the segment open.
    ZC_Open_Segment_By_Key(segment);
    if (ZUtility::SegmentExists("cpbox")) {
      ZUtilityGeomHandle::ClearAllHandles(nullptr);
    } else {
      auto* listeners = static_cast<ZObjectManipulationListener*>(
          m_pView->GetEventManager()->GetEventListenerManager(ZObjectManipulationListenerType));
      if (listeners) listeners->SetupHandlesEvent(m_pView, segment, false);
    }
    ZC_Close_Segment();
    m_pView->Update();
    return 0;
  }
  // The wait ran out, so the stored release is a single click. It clears the selection unless
  // Shift or Control was down in that stored event.
  if (m_bClickFromTimer) {
    m_bClickFromTimer = false;
    if (!e.Control() && !e.Shift() && m_pView) {
      if (selection) selection->DeSelectAll();
      m_pView->EmitDeSelectAllMessage();
    }
    m_bLButtonDown = false;
    m_bClickPending = false;
    if (m_pView) m_pView->Update();
    return 0;
  }
  // First release of a possible pair. m_bLButtonDown stays true on purpose: HandleDblClk needs
  // both flags set to time the wait.
  m_bClickPending = true;
  m_LastClickTime = now();
  *m_pHeldRelease = e;
  return 0;
}

void ZOpCameraManipulate::HandleDblClk(float, float) {
  if (firstTick) {
    m_LastClickTime = now();
    firstTick = false;
  }
  const float elapsed = now() - m_LastClickTime;
  // Both flags are set only between a first release and its settlement. While no press is
  // recorded, the other branch keeps moving the clock forward.
  if (m_bLButtonDown && m_bClickPending) {
    // The wait runs from the first release. Released at 5.00, a click is still open at 5.15, and
    // the first tick after 5.20 turns it into a single click.
    if (elapsed > 0.2f) {
      // Set before the call because m_bClickPending is still true; without it OnLButtonUp would
      // take the replayed event for a double click.
      m_bClickFromTimer = true;
      OnLButtonUp(*m_pHeldRelease);
      m_LastClickTime = now();
    }
  } else if (!m_bLButtonDown) {
    m_LastClickTime = now();
  }
}

bool ZOpCameraManipulate::ClickTimerTick(float requestTime, float actualTime, void* op) {
  if (op) static_cast<ZOpCameraManipulate*>(op)->HandleDblClk(requestTime, actualTime);
  return true;
}

// The sub-operators are driven through their left-button handlers whichever button is used, so
// middle and right drags start at the press and skip the click logic.
int ZOpCameraManipulate::OnMButtonDown(ZEventInfo& e) { return m_pRelativeOrbit->OnLButtonDown(e); }
int ZOpCameraManipulate::OnMButtonDownAndMove(ZEventInfo& e) { return m_pRelativeOrbit->OnLButtonDownAndMove(e); }
int ZOpCameraManipulate::OnMButtonUp(ZEventInfo& e) { return m_pRelativeOrbit->OnLButtonUp(e); }
// This is the same pan object that a left drag with Shift uses, not a second one.
int ZOpCameraManipulate::OnRButtonDown(ZEventInfo& e) { return m_pPan->OnLButtonDown(e); }
int ZOpCameraManipulate::OnRButtonDownAndMove(ZEventInfo& e) { return m_pPan->OnLButtonDownAndMove(e); }
int ZOpCameraManipulate::OnRButtonUp(ZEventInfo& e) { return m_pPan->OnLButtonUp(e); }
