// Runs the planned walk: Interpret once per record, then Write until it is out.
#include "walker.h"
#include "attributes.h"

// Turns a tree into a flat list of steps and writes them one at a time. Plan clears earlier state
// and queues the steps in stream order, and Run then works through them. The position and a
// started flag survive between calls, so Run can stop on a full output and resume inside the same
// record. Plan must succeed before Run.
TK_Status ZTK_Walker::Plan(BStreamFileToolkit& tk, const char* start) {
  m_steps.clear();
  m_planned.clear();
  m_keyed = 0;
  m_next = 0;
  m_started = false;
  long root = zsf_root_key();
  Add(Header, TKE_Header, -1);
  // Nothing but the header precedes the prewalk record: readers scan the head of a file for it.
  if (tk.m_prewalk) Add(Prewalk, 0, root);
  zsf_plan_definitions(*this);
  if (!zsf_plan_tree(tk, *this, start)) return TK_Error;
  if (tk.m_postwalk) Add(Postwalk, 0, root);
  Add(Terminator, TKE_Termination, -1);
  return TK_Normal;
}

double ZTK_Walker::Written(const BStreamFileToolkit& tk) const {
  double done = static_cast<double>(m_next);
  // The handler's share counts only for a started step: three records out and half of the fourth
  // give 3.5.
  if (m_started && m_next < m_steps.size()) {
    const Step& s = m_steps[m_next];
    const BBaseOpcodeHandler* h = HandlerOf(tk, s);
    if (h) done += h->WrittenShare();
  }
  return done;
}

BBaseOpcodeHandler* ZTK_Walker::HandlerOf(const BStreamFileToolkit& tk, const Step& s) {
  return s.kind == Prewalk ? tk.m_prewalk : s.kind == Postwalk ? tk.m_postwalk : tk.GetOpcodeHandler(s.opcode);
}

void ZTK_Walker::Abandon(BStreamFileToolkit& tk) {
  // The position stays put, so a later Run would interpret this record again from its beginning.
  if (m_started && m_next < m_steps.size())
    if (BBaseOpcodeHandler* h = HandlerOf(tk, m_steps[m_next])) h->Reset();
  m_started = false;
}

TK_Status ZTK_Walker::Run(BStreamFileToolkit& tk) {
  while (m_next < m_steps.size()) {
    const Step& s = m_steps[m_next];
    BBaseOpcodeHandler* h = HandlerOf(tk, s);
    if (!h) return tk.Error("no handler for a record of the walk");
    // After TK_Pending the flag is still set, so the next call goes straight to Write.
    if (!m_started) {
      tk.SetWriteRenumbering(s.renumbered, s.scope);
      TK_Status st = s.named ? h->Interpret(tk, s.key, s.name.c_str()) : h->Interpret(tk, s.key, s.variant);
      if (st != TK_Normal) {
        h->Reset();
        return st == TK_Error ? TK_Error : tk.Error("a handler could not interpret its object");
      }
      m_started = true;
    }
    TK_Status st = h->Write(tk);
    if (st == TK_Pending) return TK_Pending;
    if (st != TK_Normal) {
      h->Reset();
      m_started = false;
      return TK_Error;
    }
    // The index is given only once the whole record is out.
    if (s.keyed) tk.AssignIndex(s.key);
    h->Reset();
    m_started = false;
    ++m_next;
  }
  return TK_Complete;
}
