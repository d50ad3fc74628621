#pragma once
// TK_Dispatch_XML: the one handler of a stream's XML blocks (opcode 0x18). The toolkit allows one
// handler per opcode, so the model keeps a dispatcher that reads each block once and hands it, in
// registration order, to every XML handler registered with it until one of them claims the block.
//
// Protocol: a subsystem registers its own TK_XML-derived handler once with AddHandler on the model's
// dispatcher (ZBaseModel::GetDispatchXML). A reader installs MakeCopy() of it on its toolkit. For a
// block, Read gives every handler the text; Execute runs them in order and stops after the first
// one that calls StopIteration on the model's dispatcher.
#include "../foundation/ZExport.h"
#include "zelvar_stream/records.h"

class ZBaseModel;
struct vlist_s;

class Z_API TK_Dispatch_XML : public TK_XML {
 public:
  explicit TK_Dispatch_XML(ZBaseModel* model);
  // Unless this is a copy, deletes every registered handler.
  ~TK_Dispatch_XML() override;
  // A member-wise copy would share (and delete twice) the handlers: MakeCopy is the copy to use.
  TK_Dispatch_XML(const TK_Dispatch_XML&) = delete;
  TK_Dispatch_XML& operator=(const TK_Dispatch_XML&) = delete;

  // Reads the block; on success every handler receives its size and text. Other statuses as they come.
  TK_Status Read(BStreamFileToolkit& tk) override;
  // Runs the handlers in order until one sets the stop flag of the model's dispatcher; always TK_Normal.
  TK_Status Execute(BStreamFileToolkit& tk) override;
  using TK_XML::Interpret;
  // The same loop over the handlers' Interpret.
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;

  // Appends a handler; the dispatcher owns it from then on. Null is ignored.
  void AddHandler(TK_XML* handler);
  // A new dispatcher for the same model sharing these handlers without owning them. Whoever installs
  // it (a toolkit) deletes it; the handlers stay with this dispatcher.
  TK_Dispatch_XML* MakeCopy();
  // Called by a handler, on the model's dispatcher, when it has dealt with the current block.
  void StopIteration() { m_bStop = true; }
  bool GetStopIteration() const { return m_bStop; }
  bool IsCopy() const { return m_bIsCopy; }
  int GetHandlerCount() const;
  // The handler at index (registration order), or null.
  TK_XML* GetHandler(int index) const;

 private:
  // The dispatcher whose stop flag ends the loop: the model's, or this one without a model.
  TK_Dispatch_XML* stopOwner();

  vlist_s* m_pHandlers;
  ZBaseModel* m_pModel;
  bool m_bStop;
  bool m_bIsCopy;
};
