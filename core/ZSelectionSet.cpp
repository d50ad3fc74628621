#include "core/ZSelectionSet.h"

ZSelectionSet::ZSelectionSet(ZBaseView* view, bool emitSignals) : m_pView(view), m_bEmitSignals(emitSignals) {}
ZSelectionSet::~ZSelectionSet() = default;
void ZSelectionSet::Init() { m_Items.clear(); }
// Items arrive with the selection module; until then the list is always empty.
void ZSelectionSet::DeSelectAll() { m_Items.clear(); }
void ZSelectionSet::DeleteSelection() { m_Items.clear(); }
