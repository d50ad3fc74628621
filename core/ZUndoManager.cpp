/*
 * Keeps a linear history of undo items with a current position, and moves back or forward by
 * calling the items in turn. The camera and matrix items work by exchange: Undo puts the held
 * state into the view and keeps the state it replaced, so a second call brings that back. The
 * position is an item pointer with an index, or one of two markers that stand before the oldest
 * and after the newest item. Adding an item discards whatever lay ahead of the position. Reset
 * walks back to the start and can show that as one eased motion.
 */
#include "core/ZUndoManager.h"

#include <cstring>
#include <map>
#include <vector>

#include "core/ZBaseView.h"
#include "foundation/detail/ZOpenSegment.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

// A key whose segment still lives. A deleted key must not be opened: the failed open would leave
// the caller's open segment to our close.
bool liveSegment(long key) { return ZUtility::IsSegmentKey(key); }

// The matrix is read from whichever segment is open, so the key is opened for just this scope. The
// caller checks liveSegment first.
void readMatrix(long key, float* out) {
  zv_detail::ZOpenKey segment(key);
  ZUtility::ShowModellingMatrix(out);
}

void writeMatrix(long key, const float* matrix) {
  zv_detail::ZOpenKey segment(key);
  ZC_Set_Modelling_Matrix(matrix);
}

// Shadows off for the bracket (they would be rebuilt on every frame), the view's mode back after.
class NoShadows {
 public:
  explicit NoShadows(ZBaseView* view) : m_view(view), m_mode(view ? view->GetShadowMode() : 1) {
    if (m_view) m_view->SetShadowMode(1, true);
  }
  ~NoShadows() {
    if (m_view) m_view->SetShadowMode(m_mode, true);
  }
  // A copy would put the mode back a second time when it is destroyed.
  NoShadows(const NoShadows&) = delete;
  NoShadows& operator=(const NoShadows&) = delete;

 private:
  ZBaseView* m_view;
  int m_mode;
};

}  // namespace

// ---- camera item ----

ZUndoItemCamera::ZUndoItemCamera(ZBaseView* view) : m_pView(view) {
  if (view) view->GetCamera(&m_Camera);
}

// The current camera is captured before the transition moves it, and becomes the held one at the
// end. SetCamera runs with or without a transition, so the view ends on the exact held camera.
void ZUndoItemCamera::Undo(bool immediate) {
  if (!m_pView) return;
  ZCamera current;
  m_pView->GetCamera(&current);
  if (!immediate && m_pView->GetSmoothTransition()) {
    zv_detail::ZOpenKey scene(m_pView->GetSceneKey());
    ZUtility::SmoothTransition(current, m_Camera, m_pView);
  }
  m_pView->SetCamera(m_Camera);
  m_Camera = current;
}

// ---- matrix item ----

ZUndoItemMatrix::ZUndoItemMatrix(ZBaseView* view, int count, const long* keys, const float* matrices)
    : m_Count(count > 0 && keys && matrices ? count : 0),
      m_pMatrices(new float[static_cast<size_t>(m_Count) * 16]),
      m_pKeys(new long[static_cast<size_t>(m_Count)]),
      m_pView(view) {
  // The count is 0 for a negative count or a null array; the zero-length arrays can still be
  // deleted, and every loop over the item does nothing.
  if (m_Count == 0) return;
  std::memcpy(m_pKeys, keys, sizeof(long) * static_cast<size_t>(m_Count));
  std::memcpy(m_pMatrices, matrices, sizeof(float) * 16 * static_cast<size_t>(m_Count));
}

ZUndoItemMatrix::~ZUndoItemMatrix() {
  delete[] m_pMatrices;
  delete[] m_pKeys;
}

// The caller's buffer needs room for GetCount() keys; GetMatrix below needs 16 floats for each of
// them.
void ZUndoItemMatrix::GetKey(long* out) const {
  if (out && m_Count) std::memcpy(out, m_pKeys, sizeof(long) * static_cast<size_t>(m_Count));
}

void ZUndoItemMatrix::GetMatrix(float* out) const {
  if (out && m_Count) std::memcpy(out, m_pMatrices, sizeof(float) * 16 * static_cast<size_t>(m_Count));
}

void ZUndoItemMatrix::Undo(bool immediate) {
  // Only the keys that still have a segment take part; the others keep their held matrix.
  std::vector<int> live;
  for (int i = 0; i < m_Count; ++i)
    if (liveSegment(m_pKeys[i])) live.push_back(i);
  {
    NoShadows shadows(m_pView);
    std::vector<float> current(live.size() * 16);
    // All current matrices are read before anything moves, because they become the held state once
    // the writes are done.
    for (size_t j = 0; j < live.size(); ++j) readMatrix(m_pKeys[live[j]], &current[j * 16]);
    if (!immediate && m_pView && m_pView->GetSmoothTransition() && !live.empty()) {
      std::vector<long> keys(live.size());
      std::vector<float> held(live.size() * 16);
      // Packs the live rows together for the transition. If key 1 of three is gone, live is {0,
      // 2}, and floats 32 to 47 of the item land at 16 to 31 of held.
      for (size_t j = 0; j < live.size(); ++j) {
        keys[j] = m_pKeys[live[j]];
        std::memcpy(&held[j * 16], &m_pMatrices[live[j] * 16], sizeof(float) * 16);
      }
      ZUtility::MultiSmoothTransitions(m_pView, static_cast<int>(keys.size()), keys.data(), held.data(), nullptr);
    }
    for (size_t j = 0; j < live.size(); ++j) {
      writeMatrix(m_pKeys[live[j]], &m_pMatrices[live[j] * 16]);
      std::memcpy(&m_pMatrices[live[j] * 16], &current[j * 16], sizeof(float) * 16);
    }
  }
  // The bracket above has closed, so this update already draws with the view's own shadow mode.
  if (!immediate && m_pView) m_pView->ForceUpdate();
}

// ---- manager ----

ZUndoManager::ZUndoManager() : m_CurrentIndex(-1), m_pCurrent(nullptr), m_Cursor(0), m_SavedCursor(0) {}

ZUndoManager::~ZUndoManager() { Flush(); }

void ZUndoManager::Flush() {
  for (ZUndoItem* item : m_History) delete item;
  m_History.clear();
  m_pCurrent = nullptr;
  m_CurrentIndex = -1;
  m_Cursor = m_SavedCursor = 0;
}

// Gives an index fit for arithmetic: with three items, 0 to 2 for an item, 3 at the end marker, -1
// at the start marker or null. The raw m_CurrentIndex will not do at a marker: it can be -2 at the
// start and still names the newest item at the end.
std::ptrdiff_t ZUndoManager::currentIndex() const {
  if (m_pCurrent == &m_End) return static_cast<std::ptrdiff_t>(m_History.size());
  if (!m_pCurrent || m_pCurrent == &m_Start) return -1;
  return m_CurrentIndex;
}

// Takes ownership: the item is deleted here or in Flush, so it must come from new and be added
// once. With A, B, C and one undo, B is current at index 1, keep is 2, and C is deleted before the
// new item is appended.
void ZUndoManager::AddUndoItem(ZUndoItem* item) {
  if (!item) return;
  // Null and the end marker keep everything; the start marker drops everything.
  size_t keep = m_History.size();
  if (m_pCurrent == &m_Start)
    keep = 0;
  else if (m_pCurrent && m_pCurrent != &m_End)
    keep = static_cast<size_t>(m_CurrentIndex) + 1;
  while (m_History.size() > keep) {
    delete m_History.back();
    m_History.pop_back();
  }
  m_History.push_back(item);
  m_pCurrent = item;
  m_CurrentIndex = static_cast<std::ptrdiff_t>(m_History.size()) - 1;
  if (m_Cursor > m_History.size()) m_Cursor = m_History.size();
}

// Returns the number of items passed, which can be less than count: with A and B and B current,
// Undo(3) takes B, then A, reaches the start marker and returns 2. A dry run makes the same walk
// without calling the items, then restores the position.
int ZUndoManager::Undo(int count, bool dryRun, bool immediate) {
  ZUndoItem* const start = m_pCurrent;
  const std::ptrdiff_t startIndex = m_CurrentIndex;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (m_pCurrent == &m_Start) break;
    // The end marker holds nothing to undo, so the walk first steps onto the newest item. An empty
    // history gives null, which moves on to the start marker uncounted.
    if (m_pCurrent == &m_End) {
      m_CurrentIndex = static_cast<std::ptrdiff_t>(m_History.size()) - 1;
      m_pCurrent = m_CurrentIndex >= 0 ? m_History[static_cast<size_t>(m_CurrentIndex)] : nullptr;
    }
    const std::ptrdiff_t at = m_pCurrent ? m_CurrentIndex : -1;
    if (m_pCurrent) {
      ++n;
      if (!dryRun) m_pCurrent->Undo(immediate);
    }
    m_CurrentIndex = at - 1;
    m_pCurrent = m_CurrentIndex >= 0 ? m_History[static_cast<size_t>(m_CurrentIndex)] : &m_Start;
  }
  if (dryRun) {
    m_pCurrent = start;
    m_CurrentIndex = startIndex;
  }
  return n;
}

int ZUndoManager::Redo(int count, bool dryRun, bool immediate) {
  ZUndoItem* const start = m_pCurrent;
  const std::ptrdiff_t startIndex = m_CurrentIndex;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (m_pCurrent == &m_End) break;
    // Current is the last item applied, so redo takes the one after it; from the start marker that
    // is item 0.
    const std::ptrdiff_t next = currentIndex() + 1;
    if (next >= static_cast<std::ptrdiff_t>(m_History.size())) {
      m_pCurrent = &m_End;  // also on an empty history
      continue;
    }
    m_CurrentIndex = next;
    m_pCurrent = m_History[static_cast<size_t>(next)];
    ++n;
    if (!dryRun) m_pCurrent->Redo(immediate);
  }
  if (dryRun) {
    m_pCurrent = start;
    m_CurrentIndex = startIndex;
  }
  return n;
}

// Iteration runs oldest first over the whole history, undone items included, and does not move the
// undo position. The saved cursor lets End return to where an earlier walk stood.
void ZUndoManager::BeginUndoItemIteration() {
  m_SavedCursor = m_Cursor;
  m_Cursor = 0;
}

ZUndoItem* ZUndoManager::GetNextUndoItem() {
  if (m_Cursor >= m_History.size()) return nullptr;
  return m_History[m_Cursor++];
}

void ZUndoManager::EndUndoItemIteration() { m_Cursor = m_SavedCursor < m_History.size() ? m_SavedCursor : 0; }

// Undone items are searched too, and the manager still owns the result.
ZUndoItem* ZUndoManager::FindNewest(const char* name) const {
  if (!name) return nullptr;
  for (auto it = m_History.rbegin(); it != m_History.rend(); ++it)
    if (std::strcmp((*it)->GetName(), name) == 0) return *it;
  return nullptr;
}

void ZUndoManager::Reset(ZBaseView* view) {
  if (!view) return;
  const ViewUpdateMode mode = view->GetViewUpdateMode();
  if (mode == 0) view->SetViewUpdateMode(1, 0.01f);

  // The oldest state each key and the camera had: the first matrix item and camera item met, up to
  // and including current. With every item undone the view is already there.
  std::vector<long> keys;
  std::vector<float> oldest;
  std::map<long, size_t> seen;
  ZCamera camera;
  bool haveCamera = false;
  const std::ptrdiff_t last = currentIndex() < static_cast<std::ptrdiff_t>(m_History.size())
                                  ? currentIndex()
                                  : static_cast<std::ptrdiff_t>(m_History.size()) - 1;
  for (std::ptrdiff_t i = 0; i <= last; ++i) {
    ZUndoItem* item = m_History[static_cast<size_t>(i)];
    const char* name = item->GetName();
    if (std::strcmp(name, "ZUndoItemMatrix") == 0) {
      auto* matrixItem = static_cast<ZUndoItemMatrix*>(item);
      for (int k = 0; k < matrixItem->GetCount(); ++k) {
        const long key = matrixItem->GetKey()[k];
        // Items are scanned oldest first, so a key's first matrix wins: if items 0 and 2 both hold
        // key 7, the one from item 0 is kept.
        if (seen.count(key)) continue;
        seen[key] = keys.size();
        keys.push_back(key);
        oldest.insert(oldest.end(), matrixItem->GetMatrix() + 16 * k, matrixItem->GetMatrix() + 16 * (k + 1));
      }
    } else if (!haveCamera && std::strcmp(name, "ZUndoItemCamera") == 0) {
      camera = *static_cast<ZUndoItemCamera*>(item)->GetCamera();
      haveCamera = true;
    }
  }
  // Keys deleted since they were recorded take no part.
  std::vector<long> liveKeys;
  std::vector<float> liveOldest;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (!liveSegment(keys[i])) continue;
    liveKeys.push_back(keys[i]);
    liveOldest.insert(liveOldest.end(), &oldest[i * 16], &oldest[i * 16] + 16);
  }

  if (last >= 0) {
    // Matrices and camera are saved before the loop below overwrites them; the eased motion needs
    // them as its starting point.
    std::vector<float> now(liveKeys.size() * 16);
    for (size_t i = 0; i < liveKeys.size(); ++i) readMatrix(liveKeys[i], &now[i * 16]);
    ZCamera nowCamera;
    view->GetCamera(&nowCamera);

    // Each item is undone by its own Undo, other kinds included, so the exchanged states stay in
    // the history for redo. The loop ends when the start marker makes Undo return 0.
    while (Undo(1, false, true) != 0) {
    }

    if (view->GetSmoothTransition()) {
      // Back to where the user was, then eased to the oldest state in one motion.
      view->SetCamera(nowCamera);
      for (size_t i = 0; i < liveKeys.size(); ++i) writeMatrix(liveKeys[i], &now[i * 16]);
      {
        zv_detail::ZOpenKey scene(view->GetSceneKey());
        NoShadows shadows(view);
        ZUtility::MultiSmoothTransitions(view, static_cast<int>(liveKeys.size()), liveKeys.data(),
                                         liveOldest.data(), haveCamera ? &camera : nullptr);
      }
      for (size_t i = 0; i < liveKeys.size(); ++i) writeMatrix(liveKeys[i], &liveOldest[i * 16]);
    }
  }

  view->SetGeometryChanged();
  view->ForceUpdate();
  // Only mode 0 was replaced above, so a difference here means going back to 0.
  if (view->GetViewUpdateMode() != mode) view->SetViewUpdateMode(0, 0.01f);
}
