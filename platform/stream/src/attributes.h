#ifndef ZELVAR_STREAM_ATTRIBUTES_H
#define ZELVAR_STREAM_ATTRIBUTES_H
// The toolkit's own attribute and user-data records (not meant for subclassing).
#include "zelvar_stream/records.h"

#include "walker.h"

class TK_Attribute_Bracket : public BBaseOpcodeHandler {
 public:
  explicit TK_Attribute_Bracket(int opcode) : BBaseOpcodeHandler(opcode) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
};

class TK_Text_Attribute : public BBaseOpcodeHandler {
 public:
  TK_Text_Attribute() : BBaseOpcodeHandler(TKE_Text_Attribute) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  void Reset() override;

  unsigned char m_class = 0;
  std::string m_text;
};

class TK_Number_Attribute : public BBaseOpcodeHandler {
 public:
  TK_Number_Attribute() : BBaseOpcodeHandler(TKE_Number_Attribute) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  void Reset() override;

  unsigned char m_class = 0;
  std::vector<double> m_values;
  long long m_integer = 0;  // the user value
};

class TK_User_Data : public BBaseOpcodeHandler {
 public:
  TK_User_Data() : BBaseOpcodeHandler(TKE_User_Data) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  void Reset() override;

  struct Entry {
    long index;
    std::vector<char> bytes;
  };
  std::vector<Entry> m_entries;
};

// Adds the attribute records of a segment (after its open record) or of an item (bracketed).
void zsf_plan_attributes(std::vector<ZTK_Walker::Step>& out, long key, bool item);



// A reference to an object written earlier in the stream, named by its stream index.
class TK_Reference : public TK_Keyed_Record {
 public:
  TK_Reference() : TK_Keyed_Record(TKE_Reference) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  void Reset() override;

  int m_index = -1;
};

// A style by name (resolved by the graphics system when it is used).
class TK_Named_Style : public TK_Keyed_Record {
 public:
  TK_Named_Style() : TK_Keyed_Record(TKE_Named_Style) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  void Reset() override;

  std::string m_name;
};

#endif
