#pragma once
// Installed for every opcode a material stream or a compiled file's head may not hold: reading such a
// record ends the parse with an error, so nothing of an unexpected stream is ever executed.
#include "zelvar_stream/records.h"

class ZMaterialStopHandler : public BBaseOpcodeHandler {
 public:
  explicit ZMaterialStopHandler(int opcode) : BBaseOpcodeHandler(opcode) {}
  TK_Status Read(BStreamFileToolkit& tk) override { return tk.Error("unexpected record in a material stream"); }
  TK_Status Execute(BStreamFileToolkit&) override { return TK_Error; }
};
