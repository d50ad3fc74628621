#pragma once
// ZUtilityXMLParser: walks an XML text and calls the function registered for each element as it
// opens and closes. It reads a fixed subset of XML: elements with attributes that hold either child
// elements or a run of text items; comments and declarations are kept as the next element's
// comments; no entities, character data sections or namespaces.
//
// Malformed or hostile text ends the parse with false: text where an element must start, a
// truncated element, or elements nested deeper than kMaxDepth. Tokens may be of any length.
// One parser parses one text at a time; callbacks must not start a parse on the same parser.
//
// Members: callbacks (SetTagCallback, GetStackData); parsing (SetupParseBuffer, ProcessXMLData,
// FindDocType); number readers (GetFloatPoint, GetRBGA).
#include <string>

#include "../foundation/ZExport.h"

class ZPoint;
class ZUtilityTextParser;
class ZUtilityXMLTag;
struct vhash_s;
struct vlist_s;

// Called with open true when an element opens (its result is kept on the parser's stack while the
// element is open) and with open false when it closes.
typedef void* (*ZUtilityXMLCallback)(ZUtilityXMLTag* tag, bool open, void* user);

class Z_API ZUtilityXMLParser {
 public:
  static const int kMaxDepth = 256;

  ZUtilityXMLParser();
  ZUtilityXMLParser(const ZUtilityXMLParser& other);
  ZUtilityXMLParser& operator=(const ZUtilityXMLParser& other);
  virtual ~ZUtilityXMLParser();

  // A null name registers the fallback for elements without a callback of their own. Elements with
  // neither are skipped with all their descendants. False when an earlier registration was replaced.
  bool SetTagCallback(const char* name, ZUtilityXMLCallback callback, void* user);
  // The top of the stack of opening results: in an opening callback the enclosing element's, in a
  // closing callback the element's own; null outside a parse.
  void* GetStackData();

  // The text to parse (not copied; it must stay alive while parsing).
  void SetupParseBuffer(const char* text);
  // Parses from the cursor; true when every element opened was closed.
  bool ProcessXMLData();
  // Finds the "!DOCTYPE" declaration before the first element and copies its third part (the internal
  // subset, or the word or quoted text after the type name and keyword) into out. False when an
  // element or other text comes first, when there is none, or when it needs more than `size`
  // characters. With text, sets it up first; the cursor is left where it was.
  bool FindDocType(char* out, unsigned int size, const char* text = nullptr);

  // Three (four) numbers separated by blanks, optionally in square brackets, read in the "C" locale;
  // false when fewer are found (those found are stored).
  static bool GetFloatPoint(const char* text, ZPoint& point);
  static bool GetFloatPoint(ZUtilityTextParser* parser, ZPoint& point);
  static bool GetRBGA(const char* text, float& r, float& g, float& b, float& a);

 private:
  bool ProcessLevel(int depth);
  int AddProperties(ZUtilityXMLTag* tag);
  bool AddListItems(ZUtilityXMLTag* tag);
  void DoCallback(ZUtilityXMLTag* tag, bool open);
  bool SkipPast(char c);
  void CopyFrom(const ZUtilityXMLParser& other);
  void FreeCallbacks();

  ZUtilityTextParser* m_textParser;
  vhash_s* m_callbacks;
  vlist_s* m_stack;
  ZUtilityXMLTag* m_skipped;
  const char* m_text;
  std::string m_token;
  int m_lastRule;
};
