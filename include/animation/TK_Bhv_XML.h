#pragma once
// TK_Bhv_XML: the stream record of a model's animations, the animation XML document in an XML block
// (opcode 0x18). Writing serialises the model's behaviour manager; reading loads a block that holds an
// "Animdef" document into the model and claims it on the model's XML dispatcher.
#include "../foundation/ZExport.h"
#include "zelvar_stream/records.h"

class ZBaseModel;

class Z_API TK_Bhv_XML : public TK_XML {
 public:
  explicit TK_Bhv_XML(ZBaseModel* model) : m_pModel(model) {}
  TK_Bhv_XML(const TK_Bhv_XML&) = default;
  TK_Bhv_XML& operator=(const TK_Bhv_XML&) = default;

  // Loads the block when it holds "<Animdef". A malformed document leaves the model's animations as
  // they were and fails the read with the toolkit's error.
  TK_Status Execute(BStreamFileToolkit& tk) override;
  using TK_XML::Interpret;
  // Fills the block with the model's animation document.
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;

 private:
  ZBaseModel* m_pModel;
};
