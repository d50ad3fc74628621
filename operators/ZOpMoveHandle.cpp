/*
 * Moves, turns and scales an object by dragging the handles of its manipulator. Hovering
 * highlights the handle under the pointer; a press on a handle starts a drag, while a press
 * elsewhere may choose another object and give it handles. Moves apply the change through the
 * handle's constraint type, and the release puts back the view effects suspended at the press.
 * m_HandleKey holds the hovered or dragged handle, and m_ObjectKey the object, which stays chosen
 * after the drag.
 */
#include "operators/ZOpMoveHandle.h"

#include <cstring>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "core/ZEventListener.h"
#include "core/ZUndoManager.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/ZUtilityGeomHandle.h"
#include "operators/detail/ZObjectDragEffects.h"
#include "rendering/ZConstantFrameRate.h"
#include "utility/ZUtility.h"
#include "utility/detail/ZFindKeys.h"
#include "zelvar/zc.h"

namespace {

// The segment's own matrix, the identity when it has none.
void ownMatrix(long key, float* m) {
  zv_detail::ZOpenKey open(key);
  ZUtility::ShowModellingMatrix(m);
}

// Deletes the handles and manipulator boxes below the object shown before.
void removeHandles(long object) {
  if (!ZUtility::IsSegmentKey(object)) return;
  std::vector<long> segments;
  {
    // Keys are collected before anything is deleted. Deleting one segment can take others in the
    // list with it, so the loop below checks each key again.
    zv_detail::ZOpenKey open(object);
    segments = zutility::FindKeys("...", "segments");
  }
  for (long key : segments) {
    if (key == object || !ZUtility::IsSegmentKey(key)) continue;
    char path[4096] = "";
    ZC_Show_Segment(key, path);
    path[sizeof path - 1] = '\0';
    const char* slash = std::strrchr(path, '/');
    // Only the last path component counts: "a/b/cpbox" matches, "cpbox/a" does not.
    const bool box = std::strcmp(slash ? slash + 1 : path, "cpbox") == 0;
    if (box || ZUtilityGeomHandle::IsGeomHandle(key) != -1) ZC_Delete_By_Key(key);
  }
}

}  // namespace

ZOpMoveHandle::ZOpMoveHandle(ZBaseView* view, bool pickObjects, int repeat, int capture)
    : ZBaseOperator(view, repeat, capture),
      m_HandleKey(-1),
      m_ObjectKey(-1),
      m_bPickObjects(pickObjects),
      m_MatrixBefore{},
      m_bUndoArmed(false) {}

ZOpMoveHandle::~ZOpMoveHandle() {
  if (m_pView) m_pView->Update();
}

ZBaseOperator* ZOpMoveHandle::Clone() { return new ZOpMoveHandle(m_pView, true, 0, 1); }

void ZOpMoveHandle::Reset() {
  m_HandleKey = -1;
  m_ObjectKey = -1;
}

long ZOpMoveHandle::FindHandle(ZEventInfo& e) {
  return ZUtilityGeomHandle::SelectHandle(m_pView, e.GetMouseWindowPos());
}

long ZOpMoveHandle::FindObject(ZEventInfo& e, long current, bool skipCurrent) {
  return ZUtilityGeomHandle::SelectObject(m_pView, e.GetMouseWindowPos(), current, skipCurrent, 0.3f);
}

void ZOpMoveHandle::SetupObject(long key) {
  ZUtilityGeomHandle::SetupManipulator(key, m_pView, nullptr, true, true, true, true, true, true);
}

int ZOpMoveHandle::OnLButtonDown(ZEventInfo& e) {
  if (!m_pView) return 1;
  // A second press during a drag must not restart it, or the saved matrix and view settings would
  // be overwritten.
  if (m_bOpStarted) return 0;
  m_bOpStarted = true;
  const long handle = FindHandle(e);
  if (handle == -1) {
    m_bOpStarted = false;
    if (m_bPickObjects) {
      const long picked = FindObject(e, m_ObjectKey, true);
      // A pick of -1 also differs from a current object, so a press on empty space takes its
      // handles away.
      if (picked != m_ObjectKey) {
        if (m_ObjectKey != -1) removeHandles(m_ObjectKey);
        m_HandleKey = -1;
        m_ObjectKey = picked;
        if (picked != -1) SetupObject(picked);
      }
    }
    m_ptNew = e.GetMouseWorldPos();
    m_ptFirst = e.GetMouseWindowPos();
    m_pView->Update();
    return 0;
  }

  ZUtilityGeomHandle h;
  // This kind of handle acts as a switch: pressing it deletes the segment that owns it, and no
  // drag begins.
  if (h.GetConstraintType(handle) == ZUtilityGeomHandle::OnOff) {
    long owner = -1;
    ZC_Show_Owner_By_Key(handle, &owner);
    if (owner != -1) ZC_Delete_By_Key(owner);
    m_HandleKey = m_ObjectKey = -1;
    m_bOpStarted = false;
    m_pView->Update();
    return 999;
  }
  m_HandleKey = handle;
  if (ZConstantFrameRate* frameRate = m_pView->GetConstantFrameRateObject()) frameRate->SetActivityType(1);
  h.ShowHandle(handle, 0.7f, m_pView);
  m_ObjectKey = ZUtilityGeomHandle::GetMMSegment(handle);
  m_SavedShadowMode = 1;
  m_SavedCutGeometryVisibility = 0;
  // The two saved values are needed again in OnLButtonUp, which restores the view from them.
  zoperators::SuspendDragEffects(m_pView, m_SavedShadowMode, m_SavedCutGeometryVisibility);
  if (m_ObjectKey != -1 && m_pView->GetSpritingMode()) {
    zv_detail::ZOpenKey open(m_ObjectKey);
    zoperators::SetDragSpriting();
  }
  // Only arms the undo step; the first move records it. A press and release without a move leaves
  // nothing to undo.
  m_bUndoArmed = m_ObjectKey != -1;
  if (m_bUndoArmed) ownMatrix(m_ObjectKey, m_MatrixBefore);
  m_ptNew = e.GetMouseWorldPos();
  m_ptFirst = e.GetMouseWindowPos();
  m_pView->Update();
  return 999;
}

int ZOpMoveHandle::OnNoButtonDownAndMove(ZEventInfo& e) {
  if (!m_pView) return 1;
  const long handle = FindHandle(e);
  ZUtilityGeomHandle h;
  if (m_HandleKey != -1 && handle != m_HandleKey) {
    // The old handle may have been deleted since it was highlighted, hence the check on its key.
    if (ZUtility::IsSegmentKey(m_HandleKey)) h.ResetHandle(m_HandleKey, 0.5f, nullptr);
    m_pView->Update();
  }
  m_HandleKey = handle;
  if (handle == -1) return 0;
  h.ShowHandle(handle, 0.7f, m_pView);
  m_pView->Update();
  return 999;
}

int ZOpMoveHandle::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return 0;
  m_ptNew = e.GetMouseWorldPos();
  const ZPoint p = e.GetMouseWindowPos();
  if (m_bUndoArmed) {
    // One undo step per drag, holding the matrix from before it.
    m_bUndoArmed = false;
    m_pView->GetUndoManager()->AddUndoItem(new ZUndoItemMatrix(m_pView, 1, &m_ObjectKey, m_MatrixBefore));
  }
  ZUtilityGeomHandle h;
  switch (h.GetConstraintType(m_HandleKey)) {
    case ZUtilityGeomHandle::Ray:
      // The pointer is first brought onto the handle's ray; the plane cases pass it on as it is.
      h.AdjustPointToRay(m_HandleKey, m_ptNew, m_pView->GetSceneKey(), m_pView);
      h.Move(m_HandleKey, m_ptNew, m_pView->GetSceneKey(), m_pView);
      break;
    case ZUtilityGeomHandle::Plane:
    case ZUtilityGeomHandle::Viewplane:
      h.Move(m_HandleKey, m_ptNew, m_pView->GetSceneKey(), m_pView);
      break;
    case ZUtilityGeomHandle::RotationVector:
      // A sweep across the whole window (2 units) is two full turns.
      h.Rotate(m_HandleKey, (p.x - m_ptFirst.x) * 360);
      break;
    default: {
      // A step of 0.1 to the right gives a factor of 0.5, and 0.1 to the left gives 1.5.
      // Constraint types not named above end up here as well.
      const float s = 1 - (p.x - m_ptFirst.x) * 5;
      h.Scale(m_HandleKey, s, s, s);
      break;
    }
  }
  auto* listeners = static_cast<ZObjectManipulationListener*>(
      m_pView->GetEventManager()->GetEventListenerManager(ZObjectManipulationListenerType));
  if (listeners) listeners->ObjectMovedEvent(m_pView, m_ObjectKey, nullptr);
  // Rotation and scaling are steps relative to the previous event. Without this line each event
  // would apply the whole sweep again.
  m_ptFirst = p;
  m_pView->UpdateHighlighting();
  m_pView->SetGeometryChanged();
  m_pView->Update();
  return 999;
}

int ZOpMoveHandle::OnLButtonUp(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZBaseOperator::OnLButtonUp(e);
  m_bOpStarted = false;
  m_bUndoArmed = false;
  if (m_ObjectKey != -1) zoperators::RemoveQuickMoves(m_ObjectKey);
  if (m_HandleKey != -1 && ZUtility::IsSegmentKey(m_HandleKey)) {
    ZUtilityGeomHandle h;
    h.ResetHandle(m_HandleKey, 0.5f, nullptr);
  }
  // Drag effects were suspended only when a handle was taken, so this test needs m_HandleKey and
  // must come before it is cleared.
  if (m_HandleKey != -1) {
    zoperators::RestoreDragCutGeometry(m_pView, m_SavedCutGeometryVisibility);
    m_pView->ForceUpdate();
    zoperators::RestoreDragShadows(m_pView, m_SavedShadowMode);
  }
  m_HandleKey = -1;
  m_pView->Update();
  return 3;
}
