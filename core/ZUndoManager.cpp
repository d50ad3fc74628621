#include "core/ZUndoManager.h"

#include <cstdlib>

#include "core/ZBaseView.h"
#include "foundation/vlist.h"
#include "zelvar/zc.h"

ZUndoItemCamera::ZUndoItemCamera(ZBaseView* view) : m_pView(view) {
  if (view) view->GetCamera(&m_Camera);
}

void ZUndoItemCamera::Undo(bool immediate) {
  (void)immediate;  // no eased transitions yet: the held camera is set at once either way
  if (!m_pView) return;
  ZCamera current;
  m_pView->GetCamera(&current);
  m_pView->SetCamera(m_Camera);
  m_Camera = current;
}

ZUndoManager::ZUndoManager()
    : m_pHistory(vlist_create(std::malloc, std::free)), m_pCurrent(nullptr) {}

ZUndoManager::~ZUndoManager() {
  Flush();
  vlist_delete(m_pHistory);
}

void ZUndoManager::Flush() {
  while (auto* item = static_cast<ZUndoItem*>(vlist_remove_first(m_pHistory))) delete item;
  m_pCurrent = nullptr;
}

// The item step places after (1) or before (-1) item in the history; null past either end.
ZUndoItem* ZUndoManager::neighbour(ZUndoItem* item, int step) const {
  void* previous = nullptr;
  for (vlist_node_s* node = m_pHistory->first; node; node = node->next) {
    if (node->item == item) {
      void* next = node->next ? node->next->item : nullptr;
      return static_cast<ZUndoItem*>(step < 0 ? previous : next);
    }
    previous = node->item;
  }
  return nullptr;
}

void ZUndoManager::dropAfter(ZUndoItem* item) {
  for (;;) {
    auto* last = static_cast<ZUndoItem*>(vlist_peek_last(m_pHistory));
    if (!last || last == item) return;
    vlist_remove(m_pHistory, last);
    delete last;
  }
}

void ZUndoManager::AddUndoItem(ZUndoItem* item) {
  if (!item) return;
  if (m_pCurrent == &m_Start)
    dropAfter(nullptr);
  else if (m_pCurrent && m_pCurrent != &m_End)
    dropAfter(m_pCurrent);
  vlist_add_last(m_pHistory, item);
  m_pCurrent = item;
}

int ZUndoManager::Undo(int count, bool dryRun, bool immediate) {
  ZUndoItem* const start = m_pCurrent;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (m_pCurrent == &m_Start) break;
    if (m_pCurrent == &m_End) m_pCurrent = static_cast<ZUndoItem*>(vlist_peek_last(m_pHistory));
    ZUndoItem* prev = m_pCurrent ? neighbour(m_pCurrent, -1) : nullptr;
    if (!prev) prev = &m_Start;
    if (m_pCurrent) {
      ++n;
      if (!dryRun) m_pCurrent->Undo(immediate);
    }
    m_pCurrent = prev;
  }
  if (dryRun) m_pCurrent = start;
  return n;
}

int ZUndoManager::Redo(int count, bool dryRun, bool immediate) {
  ZUndoItem* const start = m_pCurrent;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (m_pCurrent == &m_End) break;
    ZUndoItem* next;
    if (m_pCurrent == &m_Start || !m_pCurrent)
      next = static_cast<ZUndoItem*>(vlist_peek_first(m_pHistory));
    else
      next = neighbour(m_pCurrent, 1);
    if (!next && m_pCurrent != &m_Start && m_pCurrent) next = &m_End;
    if (!next) next = &m_End;  // an empty history ends at the end marker
    m_pCurrent = next;
    if (next != &m_End) {
      ++n;
      if (!dryRun) next->Redo(immediate);
    }
  }
  if (dryRun) m_pCurrent = start;
  return n;
}

void ZUndoManager::BeginUndoItemIteration() { vlist_reset_cursor(m_pHistory); }

ZUndoItem* ZUndoManager::GetNextUndoItem() {
  auto* item = static_cast<ZUndoItem*>(vlist_peek_cursor(m_pHistory));
  if (item) vlist_advance_cursor(m_pHistory);
  return item;
}

void ZUndoManager::EndUndoItemIteration() { vlist_reset_cursor(m_pHistory); }
