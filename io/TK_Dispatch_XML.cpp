/*
 * Hands one XML record to a list of TK_XML handlers. Read lets the base class take the record in,
 * then gives its size and text to every handler; Execute and Interpret call the handlers in the
 * order they were added until the stop flag is set. The flag is looked up on the model's own
 * dispatcher, so stopping that one also ends a run in a copy. Copies share the handler pointers,
 * and the original must outlive them because it alone deletes the handlers.
 */
#include "io/TK_Dispatch_XML.h"

#include <cstdlib>

#include "core/ZBaseModel.h"
#include "foundation/vlist.h"

TK_Dispatch_XML::TK_Dispatch_XML(ZBaseModel* model)
    : m_pHandlers(vlist_create(std::malloc, std::free)), m_pModel(model), m_bStop(false), m_bIsCopy(false) {}

TK_Dispatch_XML::~TK_Dispatch_XML() {
  if (!m_bIsCopy) {
    vlist_reset_cursor(m_pHandlers);
    while (auto* handler = static_cast<TK_XML*>(vlist_peek_cursor(m_pHandlers))) {
      delete handler;
      vlist_advance_cursor(m_pHandlers);
    }
  }
  vlist_delete(m_pHandlers);
}

void TK_Dispatch_XML::AddHandler(TK_XML* handler) {
  if (handler) vlist_add_last(m_pHandlers, handler);
}

int TK_Dispatch_XML::GetHandlerCount() const { return vlist_count(m_pHandlers); }

TK_XML* TK_Dispatch_XML::GetHandler(int index) const {
  if (index < 0 || index >= GetHandlerCount()) return nullptr;
  return static_cast<TK_XML*>(vlist_nth_item(m_pHandlers, index));
}

TK_Dispatch_XML* TK_Dispatch_XML::MakeCopy() {
  auto* copy = new TK_Dispatch_XML(m_pModel);
  copy->m_bIsCopy = true;
  vlist_reset_cursor(m_pHandlers);
  while (void* handler = vlist_peek_cursor(m_pHandlers)) {
    vlist_add_last(copy->m_pHandlers, handler);
    vlist_advance_cursor(m_pHandlers);
  }
  return copy;
}

// Without a model, or while the model has no dispatcher, the object uses its own flag.
TK_Dispatch_XML* TK_Dispatch_XML::stopOwner() {
  TK_Dispatch_XML* owner = m_pModel ? m_pModel->GetDispatchXML() : nullptr;
  return owner ? owner : this;
}

TK_Status TK_Dispatch_XML::Read(BStreamFileToolkit& tk) {
  const TK_Status status = TK_XML::Read(tk);
  // Any other status is passed on and the handlers keep the text they had.
  if (status != TK_Normal) return status;
  vlist_reset_cursor(m_pHandlers);
  while (auto* handler = static_cast<TK_XML*>(vlist_peek_cursor(m_pHandlers))) {
    handler->SetXML(GetSize(), GetXML());
    vlist_advance_cursor(m_pHandlers);
  }
  return TK_Normal;
}

// The list is walked with an index, not its cursor: a handler may itself walk a dispatcher.
TK_Status TK_Dispatch_XML::Execute(BStreamFileToolkit& tk) {
  TK_Dispatch_XML* owner = stopOwner();
  owner->m_bStop = false;
  // The count is taken once, so a handler added during the run waits for the next one.
  const int count = vlist_count(m_pHandlers);
  for (int i = 0; i < count; ++i) {
    static_cast<TK_XML*>(vlist_nth_item(m_pHandlers, i))->Execute(tk);
    if (owner->m_bStop) break;
  }
  return TK_Normal;
}

TK_Status TK_Dispatch_XML::Interpret(BStreamFileToolkit& tk, long key, int variant) {
  TK_Dispatch_XML* owner = stopOwner();
  owner->m_bStop = false;
  const int count = vlist_count(m_pHandlers);
  for (int i = 0; i < count; ++i) {
    static_cast<TK_XML*>(vlist_nth_item(m_pHandlers, i))->Interpret(tk, key, variant);
    if (owner->m_bStop) break;
  }
  return TK_Normal;
}
