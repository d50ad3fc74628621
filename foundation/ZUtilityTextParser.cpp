/*
 * Cuts tokens out of a text buffer by rules that pair a set of start characters with a set of end
 * characters. InsertBuffer sets the text and rewinds; each ParseBuffer call then scans on from the
 * cursor and moves it past the token, or puts it back on failure. UseTable turns the rules into
 * per-byte lookup tables first and keeps several of them, so calls that alternate between rule
 * lists need not parse the sets again.
 */
#include "foundation/ZUtilityTextParser.h"

#include <string.h>

ZUtilityTextParser::ZUtilityTextParser()
    : m_text(nullptr),
      m_rules(nullptr),
      m_size(0),
      m_cursor(0),
      m_mark(0),
      m_ruleCount(0),
      m_lastStart(0),
      m_lastEnd(0),
      m_tables(1),
      m_current(0),
      m_nextSlot(0) {}

ZUtilityTextParser::~ZUtilityTextParser() {}

void ZUtilityTextParser::InsertBuffer(const char* text, unsigned int size) {
  // The text is not copied, so it must stay alive and in place while it is being parsed.
  m_text = text;
  m_size = text ? size : 0;
  m_cursor = 0;
  m_mark = 0;
}

char ZUtilityTextParser::PeekAt(unsigned int i) const {
  // Comparing with the remaining length avoids the wraparound that m_cursor + i could have.
  if (m_cursor >= m_size || i >= m_size - m_cursor) return 0;
  return m_text[m_cursor + i];
}

void ZUtilityTextParser::SkipAhead(int n) {
  // The 64-bit sum lets a negative or huge step be clamped to 0..m_size instead of wrapping.
  long long c = static_cast<long long>(m_cursor) + n;
  if (c < 0) c = 0;
  if (c > m_size) c = m_size;
  m_cursor = static_cast<unsigned int>(c);
}

int ZUtilityTextParser::FindNextChar(const char* text, char c, int position) {
  return FindNextChar(text, text ? static_cast<int>(strlen(text)) : 0, c, position);
}

int ZUtilityTextParser::FindNextChar(const char* text, int length, char c, int position) {
  if (position < 0) position = 0;
  for (int i = position; i < length; ++i)
    if (text[i] == c) return i;
  // A miss gives the length, not -1.
  return length;
}

// A set lists single characters or ranges, separated by '|'. In "a-z|_" the first entry has its
// bar at 3, so it is the range a to z and p moves to 4; '_' is then a single character, stored
// with end 0.
bool ZUtilityTextParser::SetFullDelimiter(const char* set, delimiter_full_s* out) {
  if (!out) return false;
  out->count = 0;
  out->refused = false;
  if (!set) return true;
  size_t length = strlen(set);
  size_t p = 0;
  while (p < length) {
    // A 33rd entry refuses the whole set and leaves it empty, rather than keeping the first 32.
    if (out->count == 32) {
      out->count = 0;
      out->refused = true;
      return false;
    }
    const char* bar = strchr(set + p, '|');
    size_t next = bar ? static_cast<size_t>(bar - set) : length;
    if (next > p + 1 && p + 2 < length) {
      out->start[out->count] = set[p];
      out->end[out->count] = set[p + 2];
      p += 4;
    } else {
      out->start[out->count] = set[p];
      out->end[out->count] = 0;
      p += 2;
    }
    ++out->count;
  }
  return true;
}

bool ZUtilityTextParser::MultiCompare(const char* c, const char* set, const delimiter_full_s* parsed) {
  delimiter_full_s local;
  if (!c) return false;
  if (!parsed) {
    SetFullDelimiter(set, &local);
    parsed = &local;
  }
  // Ranges compare as signed char, so bytes from 0x80 up sort below ASCII; fill_mask follows the
  // same order.
  signed char ch = static_cast<signed char>(*c);
  for (int i = 0; i < parsed->count; ++i) {
    signed char s = static_cast<signed char>(parsed->start[i]);
    if (parsed->end[i]) {
      if (s <= ch && ch <= static_cast<signed char>(parsed->end[i])) return true;
    } else if (ch == s) {
      return true;
    }
  }
  return false;
}

namespace {

void fill_mask(const delimiter_full_s& set, unsigned char* mask) {
  for (int i = 0; i < set.count; ++i) {
    if (!set.end[i]) {
      mask[static_cast<unsigned char>(set.start[i])] = 1;
      continue;
    }
    // The int counter lets a range ending at 127 finish; a signed char would never pass it.
    for (int c = static_cast<signed char>(set.start[i]); c <= static_cast<signed char>(set.end[i]); ++c)
      mask[static_cast<unsigned char>(static_cast<signed char>(c))] = 1;
  }
}

// Set strings are compared by address, not by content, so a kept table counts on the caller
// leaving those strings unchanged.
bool same_rules(const std::vector<delimiter_s>& parsed, const delimiter_s* rules, unsigned int count) {
  if (parsed.size() != count) return false;
  for (unsigned int i = 0; i < count; ++i) {
    const delimiter_s& a = rules[i];
    const delimiter_s& b = parsed[i];
    if (a.start != b.start || a.end != b.end || a.start_excluded != b.start_excluded ||
        a.end_excluded != b.end_excluded || a.nesting != b.nesting)
      return false;
  }
  return true;
}

}  // namespace

bool ZUtilityTextParser::UseTable(const delimiter_s* rules, unsigned int count, bool reparse) {
  m_rules = rules;
  m_ruleCount = rules ? count : 0;
  const unsigned int kTables = 8;
  if (!reparse) {
    for (unsigned int t = 0; t < m_tables.size(); ++t) {
      if (m_tables[t].ok && same_rules(m_tables[t].rules, rules, m_ruleCount)) {
        m_current = t;
        return true;
      }
    }
  }
  if (m_tables.size() < kTables) {
    m_current = static_cast<unsigned int>(m_tables.size());
    m_tables.emplace_back();
  } else {
    // Once eight tables exist, new ones overwrite the slots in turn, starting at 0.
    m_current = m_nextSlot;
    m_nextSlot = (m_nextSlot + 1) % kTables;
  }
  ParsedTable& table = m_tables[m_current];
  table.rules.assign(rules, rules + m_ruleCount);
  table.startSets.resize(m_ruleCount);
  table.endSets.resize(m_ruleCount);
  table.startMask.assign(m_ruleCount * 256, 0);
  table.endMask.assign(m_ruleCount * 256, 0);
  table.firstRule.assign(256, -1);
  bool ok = true;
  for (unsigned int i = 0; i < m_ruleCount; ++i) {
    // The call stands before "&& ok" so that every set is still parsed after one has been refused.
    ok = SetFullDelimiter(rules[i].start, &table.startSets[i]) && ok;
    ok = SetFullDelimiter(rules[i].end, &table.endSets[i]) && ok;
    fill_mask(table.startSets[i], &table.startMask[i * 256]);
    fill_mask(table.endSets[i], &table.endMask[i * 256]);
    // The lowest rule index wins: if rules 0 and 2 both start with '(', the entry for '(' stays 0.
    for (int c = 0; c < 256; ++c)
      if (table.startMask[i * 256 + c] && table.firstRule[c] < 0) table.firstRule[c] = static_cast<int>(i);
  }
  table.ok = ok;
  return ok;
}

bool ZUtilityTextParser::SetDelimiterList(const delimiter_s* rules, unsigned int count) {
  return UseTable(rules, count, true);
}

bool ZUtilityTextParser::CheckDelimiter(bool start, char* token, unsigned int position, int rule) {
  // This writes one past position even when the answer is false, so token needs at least position
  // + 2 bytes.
  token[position + 1] = 0;
  if (rule < 0 || static_cast<unsigned int>(rule) >= m_ruleCount || !m_tables[m_current].ok) return false;
  return start ? InStart(rule, token[position]) : InEnd(rule, token[position]);
}

bool ZUtilityTextParser::CheckAllDelimiters(bool start, char* token, unsigned int position, int& rule) {
  for (unsigned int i = 0; i < m_ruleCount; ++i) {
    if (CheckDelimiter(start, token, position, static_cast<int>(i))) {
      rule = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

bool ZUtilityTextParser::ParseBuffer(std::string& token, int& rule, const delimiter_s* rules,
                                     unsigned int count, bool respect_quotes) {
  m_mark = m_cursor;
  token.clear();
  if (!UseTable(rules, count, false) || m_ruleCount == 0) return false;
  bool inQuotes = false;
  unsigned int i = m_cursor;
  int found = -1;
  char c = 0;
  // The increment still runs after a hit, so i ends one past the start character.
  for (; i < m_size && found < 0; ++i) {
    c = m_text[i];
    if (respect_quotes && c == '"') inQuotes = !inQuotes;
    // The opening quote is skipped too, but the closing one has already cleared the flag and is
    // tested as a delimiter.
    if (inQuotes) continue;
    found = m_tables[m_current].firstRule[static_cast<unsigned char>(c)];
  }
  if (found < 0) {
    m_cursor = m_mark;
    return false;
  }
  const delimiter_s& d = rules[found];
  m_lastStart = c;
  // Without an end set the start character is the whole token, even if start_excluded is set.
  if (!d.end) {
    token.assign(1, c);
    m_cursor = i;
    rule = found;
    return true;
  }
  if (!d.start_excluded) token.push_back(c);
  int depth = 0;
  for (; i < m_size; ++i) {
    c = m_text[i];
    if (respect_quotes && c == '"') inQuotes = !inQuotes;
    token.push_back(c);
    if (inQuotes) continue;
    // Nested starts are tested before ends. With both delimiters excluded, "(a(b)c)" raises depth
    // to 1 at the inner '(', the first ')' lowers it to 0, and the second ends the token as
    // "a(b)c".
    if (d.nesting && InStart(found, c)) {
      ++depth;
    } else if (InEnd(found, c)) {
      if (depth > 0) {
        --depth;
        continue;
      }
      m_lastEnd = c;
      if (d.end_excluded) token.pop_back();
      m_cursor = i + 1;
      rule = found;
      return true;
    }
  }
  // An unterminated token consumes nothing: the cursor returns to where the call began and rule is
  // untouched.
  m_cursor = m_mark;
  token.clear();
  return false;
}

bool ZUtilityTextParser::ParseBuffer(char* token, unsigned int capacity, int& rule, const delimiter_s* rules,
                                     unsigned int count, bool respect_quotes) {
  std::string found;
  int foundRule = 0;
  if (!ParseBuffer(found, foundRule, rules, count, respect_quotes)) {
    if (token && capacity) token[0] = 0;
    return false;
  }
  if (!token || found.size() + 1 > capacity) {
    // Rewinding lets the caller retry the same token with a larger buffer; the size needed
    // includes the terminator.
    m_cursor = m_mark;
    if (token && capacity) token[0] = 0;
    return false;
  }
  memcpy(token, found.c_str(), found.size() + 1);
  rule = foundRule;
  return true;
}

bool ZUtilityTextParser::ParseBuffer(const char* text, char* token, unsigned int capacity, int& rule,
                                     const delimiter_s* rules, unsigned int count, bool respect_quotes) {
  // Each call restarts at the beginning of text; later tokens come from the overload without it.
  InsertBuffer(text, text ? static_cast<unsigned int>(strlen(text)) : 0);
  return ParseBuffer(token, capacity, rule, rules, count, respect_quotes);
}
