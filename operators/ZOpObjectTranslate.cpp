/*
 * Moves the selected segments with the left mouse button by rewriting their modelling matrices.
 * Init lists the selected segments in m_pKeyList and prepares them for dragging, Cleanup reverses
 * that, and the selection signals run both again. A press saves and suspends the view's drag
 * effects, each move multiplies the step from GetMatrix into the matrices, and the release
 * restores the effects. Moves and releases without a started drag go to the base class. A double
 * click puts older placements back between a press and a release of its own.
 */
#include "operators/ZOpObjectTranslate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "core/ZSelectionItem.h"
#include "core/ZSelectionSet.h"
#include "core/ZUndoManager.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/detail/ZKeyList.h"
#include "operators/detail/ZObjectDragEffects.h"
#include "operators/detail/ZOldestPlacement.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

constexpr unsigned kShift = 0x4;
constexpr int kHiddenLine = 4, kHiddenLineFast = 6;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

ZPoint normalised(const ZPoint& p) {
  const float n = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  return n > 0 ? ZPoint(p.x / n, p.y / n, p.z / n) : p;
}

// A displacement carried from one space to another along a path: both ends are converted, so the
// path's translations cancel.
ZPoint convertVector(int count, const long* path, const char* from, const ZPoint& d, const char* to) {
  // For a path that doubles and then shifts x by 10, d = (3, 0, 0) gives a.x = 10 and b.x = 16, so
  // the result is 6: scaled, but not shifted.
  const ZPoint origin;
  ZPoint a, b;
  ZC_Compute_Coordinates_By_Path(count, path, from, &origin.x, to, &a.x);
  ZC_Compute_Coordinates_By_Path(count, path, from, &d.x, to, &b.x);
  return b - a;
}

}  // namespace

ZOpObjectTranslate::ZOpObjectTranslate(ZBaseView* view, int repeat, int capture)
    : ZBaseOperator(view, repeat, capture),
      m_bSelectedOnPress(false),
      m_bUndoRecorded(false),
      m_pKeyList(new zoperators::ZKeyList),
      m_SelectCookie(0),
      m_DeselectCookie(0),
      m_bSwitchedRenderMode(false) {
  registerSignals();
  Init();
}

// The copy needs a key list and signal cookies of its own, because each destructor deletes the
// list and unregisters the cookies it holds.
ZOpObjectTranslate::ZOpObjectTranslate(const ZOpObjectTranslate& other)
    : ZBaseOperator(other),
      m_ptLastWorld(other.m_ptLastWorld),
      m_ptLastViewpoint(other.m_ptLastViewpoint),
      m_bSelectedOnPress(false),
      m_bUndoRecorded(false),
      m_pKeyList(new zoperators::ZKeyList),
      m_ptPrevWindow(other.m_ptPrevWindow),
      m_SelectCookie(0),
      m_DeselectCookie(0),
      m_bSwitchedRenderMode(false) {
  // A copy taken during a drag has saved no shadow or cut geometry state, so its destructor must
  // not try to restore any.
  m_bOpStarted = false;
  registerSignals();
  Init();
}

ZOpObjectTranslate::~ZOpObjectTranslate() {
  Cleanup();
  if (m_pView) {
    // Destroyed in the middle of a drag: what the press switched off comes back.
    if (m_bOpStarted) {
      zoperators::RestoreDragCutGeometry(m_pView, m_SavedCutGeometryVisibility);
      if (zoperators::RestoreDragShadows(m_pView, m_SavedShadowMode)) zoperators::RegenerateDerivedGeometry(m_pView);
    }
    m_pView->SetShadowMode(m_pView->GetShadowMode(), true);
    // The registration passed this as user data; left in place, a later selection signal would
    // call into a destroyed object.
    m_pView->UnSetSignalNotify(m_SelectCookie);
    m_pView->UnSetSignalNotify(m_DeselectCookie);
  }
  delete m_pKeyList;
}

void ZOpObjectTranslate::registerSignals() {
  if (!m_pView) return;
  m_SelectCookie = m_pView->SetSignalNotify(3, &ZOpObjectTranslate::selectionChanged, this);
  m_DeselectCookie = m_pView->SetSignalNotify(4, &ZOpObjectTranslate::selectionChanged, this);
}

bool ZOpObjectTranslate::selectionChanged(int, void* data, void* user) {
  static_cast<ZOpObjectTranslate*>(user)->UpdateKeyList(data);
  return true;
}

ZBaseOperator* ZOpObjectTranslate::Clone() { return new ZOpObjectTranslate(m_pView, 0, 1); }

void ZOpObjectTranslate::UpdateKeyList(void*) {
  Cleanup();
  Init();
}

// Climbs the owner chain from a special key, such as a grid, to the first key that is not special;
// an ordinary key returns at once. The result is -1 when the chain ends without such an owner,
// which the callers test for, and the limit of 4096 steps bounds the walk.
long ZOpObjectTranslate::MovedSegment(long key) {
  for (int depth = 0; depth < 4096 && key != -1 && IsSpecialKey(key); ++depth) {
    long owner = -1;
    ZC_Show_Owner_By_Key(key, &owner);
    key = owner;
  }
  return key;
}

void ZOpObjectTranslate::Init() {
  if (!m_pView) return;
  // Emptied first, so that Cleanup's render-mode switch does not undo the one below.
  if (m_pKeyList->Count()) Cleanup();
  if (m_pView->GetRenderMode() == kHiddenLine) {
    m_pView->SetRenderMode(kHiddenLineFast, false);
    m_bSwitchedRenderMode = true;
  }
  ZSelectionSet* set = m_pView->GetSelection();
  if (!set) return;
  const bool sprite = zoperators::DragWantsSpriting(m_pView);
  for (int i = 0; i < set->GetSize(); ++i) {
    set->DeInstance(i);
    const long key = set->GetAt(i);
    if (!ZUtility::IsSegmentKey(key)) continue;
    m_pKeyList->AddLast(key);
    // Special keys stay listed, since MovedSegment resolves them later, but get no sprite setup.
    // Cleanup applies the same test before it removes quick moves.
    if (!sprite || IsSpecialKey(key)) continue;
    zv_detail::ZOpenKey segment(key);
    zoperators::SetDragSpriting();
  }
}

void ZOpObjectTranslate::Cleanup() {
  // Only a switch of ours goes back: a view the host put in HiddenLineFast stays there.
  if (m_pView && m_bSwitchedRenderMode && m_pView->GetRenderMode() == kHiddenLineFast)
    m_pView->SetRenderMode(kHiddenLine, false);
  m_bSwitchedRenderMode = false;
  while (m_pKeyList->Count()) {
    const long key = m_pKeyList->RemoveFirst();
    if (ZUtility::IsSegmentKey(key) && !IsSpecialKey(key)) zoperators::RemoveQuickMoves(key);
  }
  m_pKeyList->Flush();
}

int ZOpObjectTranslate::UpdateMousePos(ZEventInfo& e) {
  m_ptLastWorld = e.GetMouseWorldPos();
  m_ptLastViewpoint = e.GetMouseViewpointPos();
  return 0;
}

int ZOpObjectTranslate::OnLButtonDown(ZEventInfo& e) {
  if (!m_pView) return ZBaseOperator::OnLButtonDown(e);
  // A second press without a release keeps what the first one saved.
  if (!m_bOpStarted) {
    m_bOpStarted = true;
    // With nothing listed, the press picks what lies under the cursor. The key list is not filled
    // here but through selectionChanged, and the flag makes the release drop this temporary
    // selection again.
    if (m_pKeyList->Count() == 0) {
      ZUtility::SmartSelectUnderCursor(m_pView, e.GetMouseWindowPos().x, e.GetMouseWindowPos().y, true, false);
      m_bSelectedOnPress = true;
    }
    zoperators::SuspendDragEffects(m_pView, m_SavedShadowMode, m_SavedCutGeometryVisibility);
  }
  m_ptNew = m_ptFirst = m_ptPrevWindow = m_ptLastWorld = e.GetMouseWindowPos();
  m_ptLastViewpoint = e.GetMouseViewpointPos();
  m_pView->Update();
  return 0;
}

// Builds the translation of one segment, in its own object space, from the previous cursor
// position to the current one. A missing path or a failed conversion to window space leaves the
// identity, so the caller's product changes nothing. The matrix needs room for 16 floats.
// m_ptPrevWindow is read but not advanced here.
int ZOpObjectTranslate::GetMatrix(ZEventInfo& e, int pathCount, const long* pathKeys, float* matrix) {
  m_ptNew = e.GetMouseWindowPos();
  std::copy(kIdentity, kIdentity + 16, matrix);
  if (pathCount <= 0 || !pathKeys) return 0;
  zv_detail::ZOpenKey segment(pathKeys[0]);
  ZPoint lo, hi, centre;
  if (ZC_Compute_Circumcuboid(".", &lo.x, &hi.x)) centre = ZPoint((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
  ZPoint window;
  if (!ZC_Compute_Coordinates_By_Path(pathCount, pathKeys, "object", &centre.x, "local window", &window.x)) return 0;
  // Both cursor positions take the window depth of the segment's centre. Under perspective the
  // same cursor distance covers more space the further away the object lies, so another depth
  // would make the segment run ahead of the cursor or lag behind it.
  const ZPoint current(m_ptNew.x, m_ptNew.y, window.z), previous(m_ptPrevWindow.x, m_ptPrevWindow.y, window.z);
  ZPoint a, b;
  ZC_Compute_Coordinates_By_Path(pathCount, pathKeys, "local window", &current.x, "object", &a.x);
  ZC_Compute_Coordinates_By_Path(pathCount, pathKeys, "local window", &previous.x, "object", &b.x);
  ZPoint d = a - b;
  if (e.GetFlags() & kShift) {
    // Sideways motion goes into depth, always away from the viewer; motion along up stays.
    d = convertVector(pathCount, pathKeys, "object", d, "world");
    ZCamera camera;
    m_pView->GetCamera(&camera);
    const ZPoint u = normalised(camera.up_vector), v = normalised(camera.target - camera.position);
    const float along = d.x * u.x + d.y * u.y + d.z * u.z;
    const ZPoint p(along * u.x, along * u.y, along * u.z), side = d - p;
    const float s = std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
    d = ZPoint(v.x * s + p.x, p.y, v.z * s + p.z);
    d = convertVector(pathCount, pathKeys, "world", d, "object");
  }
  matrix[12] = d.x;
  matrix[13] = d.y;
  matrix[14] = d.z;
  return 0;
}

int ZOpObjectTranslate::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZBaseOperator::OnLButtonDownAndMove(e);
  m_ptNew = e.GetMouseWindowPos();
  ZSelectionSet* set = m_pView->GetSelection();
  // keys and before run in parallel, with 16 floats in before for each key, as the undo item takes
  // them.
  std::vector<long> keys, path;
  std::vector<float> before;
  for (int i = 0; i < m_pKeyList->Count(); ++i) {
    const long key = m_pKeyList->At(i);
    if (!ZUtility::IsSegmentKey(key)) continue;
    const long segment = MovedSegment(key);
    // A segment listed twice (a grid and its owner) moves once.
    if (segment == -1 || std::find(keys.begin(), keys.end(), segment) != keys.end()) continue;
    path.clear();
    if (ZSelectionItem* item = set ? set->GetSelectionItem(key) : nullptr) {
      const int n = item->GetFullPathCount(m_pView);
      if (const long* full = item->GetFullPathKeys(m_pView)) path.assign(full, full + n);
    }
    // The path starts at the segment that moves; a grid's owner lies on the grid's owner chain, which
    // the path walks implicitly up to its next include.
    const auto start = std::find(path.begin(), path.end(), segment);
    if (start != path.end())
      path.erase(path.begin(), start);
    else if (path.empty())
      path.assign(1, segment);
    else
      path[0] = segment;
    float step[16], old[16], result[16];
    GetMatrix(e, static_cast<int>(path.size()), path.data(), step);
    {
      zv_detail::ZOpenKey open(segment);
      if (ZC_Show_Existence("modelling matrix") > 0) {
        ZC_Show_Modelling_Matrix(old);
        // The step is in object coordinates, so it is the left factor and applies before the old
        // matrix; the other order would move a rotated or scaled segment in the wrong direction or
        // by the wrong distance.
        ZC_Compute_Matrix_Product(step, old, result);
        ZC_Set_Modelling_Matrix(result);
      } else {
        // A segment without a matrix counts as having the identity: the step alone becomes its
        // matrix, and the identity is noted as its former placement.
        std::copy(kIdentity, kIdentity + 16, old);
        ZC_Set_Modelling_Matrix(step);
      }
    }
    keys.push_back(segment);
    before.insert(before.end(), old, old + 16);
  }
  // Advanced only after the loop, so that all segments measure from the same point. With the
  // cursor at x = 100, 110 and 125 the moves apply 10 and 15, 25 in total; without this line the
  // second would add 25 to the 10.
  m_ptPrevWindow = m_ptNew;
  UpdateMousePos(e);
  // One undo step per drag, and none for a drag that moved nothing.
  if (!m_bUndoRecorded && !keys.empty()) {
    // On this first effective move, before still holds the placements from the start of the drag;
    // on later moves it holds intermediate ones.
    m_bUndoRecorded = true;
    m_pView->GetUndoManager()->AddUndoItem(
        new ZUndoItemMatrix(m_pView, static_cast<int>(keys.size()), keys.data(), before.data()));
  }
  m_pView->Update();
  return 0;
}

int ZOpObjectTranslate::OnLButtonUp(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZBaseOperator::OnLButtonUp(e);
  m_bOpStarted = false;
  zoperators::RestoreDragCutGeometry(m_pView, m_SavedCutGeometryVisibility);
  zoperators::RestoreDragShadows(m_pView, m_SavedShadowMode);
  zoperators::RegenerateDerivedGeometry(m_pView);
  if (m_bSelectedOnPress) {
    Cleanup();
    if (ZSelectionSet* set = m_pView->GetSelection()) set->DeSelectAll();
    m_bSelectedOnPress = false;
  }
  m_bUndoRecorded = false;
  m_pView->SetGeometryChanged();
  m_pView->EmitSetModellingMatrixMessage();
  m_pView->Update();
  return 3;
}

// The press picks a segment under the cursor if none was listed, the loop collects the current
// matrices, and the release brings the drag effects back. Both calls are qualified, so an override
// in a derived class is not run.
int ZOpObjectTranslate::OnLButtonDblClk(ZEventInfo& e) {
  if (!m_pView) return ZBaseOperator::OnLButtonDblClk(e);
  ZOpObjectTranslate::OnLButtonDown(e);
  std::vector<long> keys;
  std::vector<float> current;
  for (int i = 0; i < m_pKeyList->Count(); ++i) {
    const long key = m_pKeyList->At(i);
    if (!ZUtility::IsSegmentKey(key)) continue;
    const long segment = MovedSegment(key);
    if (segment == -1 || std::find(keys.begin(), keys.end(), segment) != keys.end()) continue;
    zv_detail::ZOpenKey open(segment);
    if (ZC_Show_Existence("modelling matrix") <= 0) continue;
    float m[16];
    ZC_Show_Modelling_Matrix(m);
    keys.push_back(segment);
    current.insert(current.end(), m, m + 16);
  }
  zoperators::RestoreOldestPlacement(m_pView, keys, current);
  m_pView->ForceUpdate();
  return ZOpObjectTranslate::OnLButtonUp(e);
}
