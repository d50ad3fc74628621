#pragma once
// ZUtilityTextParser: a table-driven tokenizer over a text the caller owns.
//
// Each ParseBuffer call is given a table of token rules (delimiter_s); it scans from the cursor for
// the first character that starts a token of some rule (the first rule in table order wins) and
// collects the token up to that rule's end character, optionally ignoring characters inside double
// quotes and counting nested start characters.
//
// Character sets are texts of items separated by "|": a single character, or a range "x-y" of
// three characters (such as "!-~" for every printable character), at most 32 items; characters
// compare as signed 8-bit values.
//
// Members: text (InsertBuffer); tokens (ParseBuffer, GetStartDelimiter, GetEndDelimiter); cursor
// (PeekAt, Rewind, SkipAhead); character sets (SetDelimiterList, SetFullDelimiter, MultiCompare,
// CheckDelimiter, CheckAllDelimiters); FindNextChar.
#include <string>
#include <vector>

#include "../foundation/ZExport.h"

// One token rule, usually in a static table.
struct delimiter_s {
  const char* start;    // set of characters that start a token
  bool start_excluded;  // the start character is not part of the token
  const char* end;      // set of characters that end it; null: the token is the start character alone
  bool end_excluded;    // the end character is not part of the token
  bool nesting;         // a start character inside the token needs one more end character
};

// The parsed form of one set text.
struct delimiter_full_s {
  char start[32];  // single characters, or the first character of a range
  char end[32];    // the last character of a range, 0 for a single character
  int count;       // number of items
  bool refused;    // the set text had more than 32 items: it matches nothing
};

class Z_API ZUtilityTextParser {
 public:
  ZUtilityTextParser();
  virtual ~ZUtilityTextParser();

  // Uses the caller's text of `size` characters (not copied); the cursor goes to its start.
  void InsertBuffer(const char* text, unsigned int size);

  // Finds the next token. True with the token in `token` and the matching rule's index in `rule`;
  // false, with the cursor back where it was, when there is none, when the text ends inside it,
  // when a rule's character set is refused, or when the token and its terminator do not fit in
  // `capacity` characters.
  bool ParseBuffer(char* token, unsigned int capacity, int& rule, const delimiter_s* rules,
                   unsigned int count, bool respect_quotes);
  // The same with a token that grows as needed.
  bool ParseBuffer(std::string& token, int& rule, const delimiter_s* rules, unsigned int count,
                   bool respect_quotes);
  // InsertBuffer(text, strlen(text)), then ParseBuffer.
  bool ParseBuffer(const char* text, char* token, unsigned int capacity, int& rule, const delimiter_s* rules,
                   unsigned int count, bool respect_quotes);

  char GetStartDelimiter() const { return m_lastStart; }
  char GetEndDelimiter() const { return m_lastEnd; }
  // The character i places after the cursor, 0 beyond the text.
  char PeekAt(unsigned int i) const;
  // Back to where the last ParseBuffer began.
  void Rewind() { m_cursor = m_mark; }
  // Moves the cursor by n, kept within the text; the way callers skip characters between tokens.
  void SkipAhead(int n);

  // The first index >= position where c stands, or the length of the text.
  static int FindNextChar(const char* text, char c, int position);
  static int FindNextChar(const char* text, int length, char c, int position);

  // Keeps the table and parses every rule's sets; false when a set text is refused.
  bool SetDelimiterList(const delimiter_s* rules, unsigned int count);
  // Parses one set text; false (and a set that matches nothing) for more than 32 items.
  static bool SetFullDelimiter(const char* set, delimiter_full_s* out);
  // Whether *c is in the set (parsed first when `parsed` is null).
  static bool MultiCompare(const char* c, const char* set, const delimiter_full_s* parsed);
  // Whether token[position] is in the start (or end) set of the rule; first writes a terminator at
  // token[position + 1], so the buffer must hold position + 2 characters.
  bool CheckDelimiter(bool start, char* token, unsigned int position, int rule);
  // The first rule whose start (or end) set holds token[position].
  bool CheckAllDelimiters(bool start, char* token, unsigned int position, int& rule);

 private:
  friend class ZUtilityXMLParser;

  // A rule table in parsed form, with its sets as one membership byte per character, so that
  // scanning costs a table look-up per character.
  struct ParsedTable {
    std::vector<delimiter_s> rules;
    std::vector<delimiter_full_s> startSets;
    std::vector<delimiter_full_s> endSets;
    std::vector<unsigned char> startMask;
    std::vector<unsigned char> endMask;
    std::vector<int> firstRule;
    bool ok = false;
  };

  bool InStart(int rule, char c) const {
    return m_tables[m_current].startMask[rule * 256 + static_cast<unsigned char>(c)] != 0;
  }
  bool InEnd(int rule, char c) const {
    return m_tables[m_current].endMask[rule * 256 + static_cast<unsigned char>(c)] != 0;
  }
  // Makes the table current, parsing it unless one of the last few tables is the same.
  bool UseTable(const delimiter_s* rules, unsigned int count, bool reparse);

  const char* m_text;
  const delimiter_s* m_rules;
  unsigned int m_size;
  unsigned int m_cursor;
  unsigned int m_mark;
  unsigned int m_ruleCount;
  char m_lastStart;
  char m_lastEnd;
  // The parsed start and end sets of the tables in use (callers alternate between a few).
  std::vector<ParsedTable> m_tables;
  unsigned int m_current;
  unsigned int m_nextSlot;
};
