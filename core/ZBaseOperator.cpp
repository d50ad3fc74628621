/*
 * Gives operators their common base: state for a drag, a link to the view and a default answer for
 * each input event. Mouse movement passes through a shared dispatcher, while the other defaults
 * mostly just return 1. Only the Backspace handling changes the view's data here. The view is
 * borrowed and has to outlive the operator, whose destructor still calls it.
 */
#include "core/ZBaseOperator.h"

#include "core/detail/ZMouseMoveDispatch.h"

#include <cstring>

#include "zelvar/zc.h"
#include "core/ZBaseView.h"
#include "core/ZSelectionSet.h"

ZBaseOperator::ZBaseOperator(ZBaseView* view, int repeat, int capture)
    : m_bOpStarted(false), m_Repeat(repeat), m_Capture(capture), m_pView(view), m_SavedShadowMode(0),
      m_SavedCutGeometryVisibility(0) {}

// The copy shares the view but is not registered with it for events.
ZBaseOperator::ZBaseOperator(const ZBaseOperator& o)
    : ZMouseListener(o), m_bOpStarted(o.m_bOpStarted), m_Repeat(o.m_Repeat), m_Capture(o.m_Capture),
      m_ptFirst(o.m_ptFirst), m_ptNew(o.m_ptNew), m_pView(o.m_pView), m_SavedShadowMode(o.m_SavedShadowMode),
      m_SavedCutGeometryVisibility(o.m_SavedCutGeometryVisibility) {}

ZBaseOperator& ZBaseOperator::operator=(const ZBaseOperator& o) {
  ZMouseListener::operator=(o);
  m_bOpStarted = o.m_bOpStarted;
  m_Repeat = o.m_Repeat;
  m_Capture = o.m_Capture;
  m_ptFirst = o.m_ptFirst;
  m_ptNew = o.m_ptNew;
  m_pView = o.m_pView;
  m_SavedShadowMode = o.m_SavedShadowMode;
  m_SavedCutGeometryVisibility = o.m_SavedCutGeometryVisibility;
  return *this;
}

ZBaseOperator::~ZBaseOperator() {
  if (m_pView) {
    m_pView->GetEventManager()->UnRegisterHandler(this, ZMouseListener::GetType());
    // Only the operator that is still current clears the slot, so destroying an older one leaves
    // its successor in place.
    if (m_pView->GetOperator() == this) m_pView->SetOperator(nullptr);
  }
}

int ZBaseOperator::OnMouseMove(ZEventInfo& e) { return zv_detail::DispatchMouseMove(*this, e); }

// The second press of a double click counts as an ordinary press for the middle and right buttons;
// the left button has its own default.
int ZBaseOperator::OnMButtonDblClk(ZEventInfo& e) { return OnMButtonDown(e); }
int ZBaseOperator::OnRButtonDblClk(ZEventInfo& e) { return OnRButtonDown(e); }

int ZBaseOperator::OnKeyDown(ZEventInfo& e) {
  // Character 8 is Backspace. It returns 0 only when something was selected and deleted.
  if (m_pView && m_pView->GetSelection() && e.GetChar() == 8 && m_pView->GetSelection()->GetSize() > 0) {
    m_pView->DeleteSelectionList(true);
    return 0;
  }
  return 1;
}

int ZBaseOperator::OnLButtonDown(ZEventInfo&) { return 1; }
int ZBaseOperator::OnLButtonUp(ZEventInfo&) { return 1; }
int ZBaseOperator::OnLButtonDblClk(ZEventInfo&) { return 1; }
int ZBaseOperator::OnMButtonDown(ZEventInfo&) { return 1; }
int ZBaseOperator::OnMButtonUp(ZEventInfo&) { return 1; }
int ZBaseOperator::OnRButtonDown(ZEventInfo&) { return 1; }
int ZBaseOperator::OnRButtonUp(ZEventInfo&) { return 1; }
int ZBaseOperator::OnMouseWheel(ZEventInfo&) { return 1; }
int ZBaseOperator::OnKeyUp(ZEventInfo&) { return 1; }
int ZBaseOperator::OnLButtonDownAndMove(ZEventInfo&) { return 1; }
int ZBaseOperator::OnMButtonDownAndMove(ZEventInfo&) { return 1; }
int ZBaseOperator::OnRButtonDownAndMove(ZEventInfo&) { return 1; }
int ZBaseOperator::OnLRButtonDownAndMove(ZEventInfo&) { return 1; }
int ZBaseOperator::OnNoButtonDownAndMove(ZEventInfo&) { return 1; }
int ZBaseOperator::OnTimer(ZEventInfo&) { return 1; }

// Starts afresh on the same view, with repeat 0 and capture 1; points and started state are not
// carried over.
ZBaseOperator* ZBaseOperator::Clone() { return new ZBaseOperator(m_pView, 0, 1); }

bool ZBaseOperator::IsSpecialKey(long key) {
  char type[4096] = "";
  ZC_Show_Key_Type(key, type);
  type[sizeof type - 1] = '\0';
  // Geometry has no path of its own, so its owning segment is examined instead.
  if (std::strcmp(type, "segment") != 0) {
    long owner = -1;
    ZC_Show_Owner_By_Key(key, &owner);
    key = owner;
  }
  if (key == -1) return false;
  char path[4096] = "";
  ZC_Show_Segment(key, path);
  path[sizeof path - 1] = '\0';
  char last[4096] = "";
  // Index -1 takes the last path component: a path ending in /cutting grids matches, one ending in
  // /cutting grids/a does not.
  ZC_Parse_String(path, "/", -1, last);
  last[sizeof last - 1] = '\0';
  return std::strcmp(last, "cutting grids") == 0;
}
