/*
 * Reads XML text by recursive descent and reports elements through callbacks registered by tag
 * name. SetupParseBuffer sets the text, then ProcessXMLData runs ProcessLevel, which fills a
 * ZUtilityXMLTag with properties and list items and hands it to DoCallback once on opening and
 * once on closing. What an opening callback returns is kept on m_stack until the element closes,
 * so nested callbacks can reach it with GetStackData. The levels share one text parser and its
 * cursor; stepping back with Rewind is how one level leaves an end tag to another.
 */
#include "foundation/ZUtilityXMLParser.h"

#include <stdlib.h>
#include <string.h>

#include "foundation/ZPoint.h"
#include "foundation/ZUtilityTextParser.h"
#include "foundation/ZUtilityXMLTag.h"
#include "foundation/detail/ZCNumber.h"
#include "foundation/vhash.h"
#include "foundation/vlist.h"

namespace {

const char kFallback[] = "@defaulttag";

// An element: "<" and its name, up to white space, "/" or ">".
const delimiter_s kTagRule[] = {{"!-~|", true, " |/|>|\t|\n|\r|", true, false}};
// A comment or declaration, from "<" to the matching ">".
const delimiter_s kCommentRule[] = {{"<", true, ">", true, true}};
// Inside a start tag: its end, an empty element's end, or a property name.
const delimiter_s kPropertyRules[] = {{">", false, nullptr, false, false},
                                      {"/", false, nullptr, false, false},
                                      {"!-~|", false, " |=|\t|\n|\r|", true, false}};
const delimiter_s kQuotedValueRule[] = {{"\"", true, "\"", true, false}};
const delimiter_s kBareValueRule[] = {{"!-~|", false, " |>|/|\t|\n|\r|", true, false}};
// Text content: its end, a quoted text, a bracketed group, or a bare word.
const delimiter_s kItemRules[] = {{"<", false, nullptr, false, false},
                                  {"\"", false, "\"", false, false},
                                  {"[", false, "]", false, true},
                                  {"!-~|", false, " |<|\n|\t|\r|", true, false}};

struct CallbackRecord {
  ZUtilityXMLCallback function;
  void* user;
};

bool printable(char c) {
  return c >= '!' && c <= '~';
}
bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void delete_record(void* item, const char*, void*) {
  delete static_cast<CallbackRecord*>(item);
}

// Gives the target map a record of its own, since each parser deletes its records; the user
// pointer inside is shared by both.
void copy_record(void* item, const char* name, void* user) {
  vhash_insert_string_key(static_cast<vhash_t*>(user), name,
                          new CallbackRecord(*static_cast<CallbackRecord*>(item)));
}

bool number_start(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}
// A comma or letter does not end a number, so "1,2 3" is split into the tokens "1,2" and "3".
bool number_end(char c) {
  return c == ']' || blank(c);
}

// Reads up to n numbers from text[pos, size); returns how many were read.
int read_numbers(const char* text, unsigned int size, unsigned int& pos, float* out, int n) {
  int found = 0;
  std::string token;
  while (found < n) {
    while (pos < size && !number_start(text[pos])) ++pos;
    if (pos >= size) break;
    token.clear();
    while (pos < size && !number_end(text[pos])) token.push_back(text[pos++]);
    if (pos < size) ++pos;  // the end character
    // For "[1 2.5 3]" the "[" is skipped as no number start, and the tokens are "1", "2.5" and
    // "3", the last ended by "]".
    out[found++] = static_cast<float>(zv_detail::c_atof(token.c_str()));
  }
  return found;
}

}  // namespace

ZUtilityXMLParser::ZUtilityXMLParser()
    : m_textParser(new ZUtilityTextParser),
      m_callbacks(vhash_create(8, malloc, free)),
      m_stack(vlist_create(malloc, free)),
      m_skipped(nullptr),
      m_text(nullptr),
      m_lastRule(0) {}

ZUtilityXMLParser::ZUtilityXMLParser(const ZUtilityXMLParser& other)
    : m_textParser(new ZUtilityTextParser(*other.m_textParser)),
      m_callbacks(vhash_create(8, malloc, free)),
      m_stack(vlist_clone(other.m_stack)),
      m_skipped(nullptr),
      m_text(other.m_text),
      m_lastRule(0) {
  CopyFrom(other);
}

ZUtilityXMLParser& ZUtilityXMLParser::operator=(const ZUtilityXMLParser& other) {
  if (this != &other) {
    *m_textParser = *other.m_textParser;
    // copy_record inserts without looking for an older record, so the old map is emptied and
    // replaced by a new one before CopyFrom.
    FreeCallbacks();
    m_callbacks = vhash_create(8, malloc, free);
    CopyFrom(other);
    vlist_delete(m_stack);
    m_stack = vlist_clone(other.m_stack);
    // m_skipped points to a tag object local to a running ProcessLevel of one parser, so it is not
    // carried over.
    m_skipped = nullptr;
    m_text = other.m_text;
  }
  return *this;
}

ZUtilityXMLParser::~ZUtilityXMLParser() {
  FreeCallbacks();
  vlist_delete(m_stack);
  delete m_textParser;
}

void ZUtilityXMLParser::CopyFrom(const ZUtilityXMLParser& other) {
  vhash_string_key_map_function(other.m_callbacks, copy_record, m_callbacks);
}

void ZUtilityXMLParser::FreeCallbacks() {
  // The map holds plain pointers, so the records are deleted while it can still be walked.
  vhash_string_key_map_function(m_callbacks, delete_record, nullptr);
  vhash_delete(m_callbacks);
  m_callbacks = nullptr;
}

// A null name registers the fallback for tags without a record of their own. Returns true for a
// new name and false when an earlier record was replaced. A null callback is allowed: the element
// is then passed over in silence, but its children are still reported.
bool ZUtilityXMLParser::SetTagCallback(const char* name, ZUtilityXMLCallback callback, void* user) {
  void* old = nullptr;
  int result = vhash_replace_string_key_item(m_callbacks, name ? name : kFallback,
                                             new CallbackRecord{callback, user}, &old);
  if (result == 1) {
    delete static_cast<CallbackRecord*>(old);
    return false;
  }
  return true;
}

// In a closing callback this is the value returned by the element's own opening callback. In an
// opening callback it is still the enclosing element's value, because the new one is pushed after
// the call returns.
void* ZUtilityXMLParser::GetStackData() {
  return vlist_peek_first(m_stack);
}

void ZUtilityXMLParser::SetupParseBuffer(const char* text) {
  m_text = text;
  m_textParser->InsertBuffer(text, text ? static_cast<unsigned int>(strlen(text)) : 0);
}

bool ZUtilityXMLParser::ProcessXMLData() {
  m_skipped = nullptr;
  bool result = ProcessLevel(0);
  // Whatever was left open by a failed parse is not open any more.
  m_skipped = nullptr;
  vlist_flush(m_stack);
  return result;
}

// Moves the cursor just behind the next c; when there is none, the cursor stays where it was.
bool ZUtilityXMLParser::SkipPast(char c) {
  ZUtilityTextParser& p = *m_textParser;
  for (unsigned int i = p.m_cursor; i < p.m_size; ++i) {
    if (p.m_text[i] == c) {
      p.m_cursor = i + 1;
      return true;
    }
  }
  return false;
}

// One call per element level: the elements of the level share one tag object in turn.
bool ZUtilityXMLParser::ProcessLevel(int depth) {
  // Bounds the recursion, so deeply nested input fails instead of using up the call stack.
  if (depth > kMaxDepth) return false;
  ZUtilityTextParser& p = *m_textParser;
  ZUtilityXMLTag tag(this);
  int rule;
  for (;;) {
    if (!p.ParseBuffer(m_token, rule, kTagRule, 1, true)) {
      // No further element; anything printable left over is text out of place or a cut-off tag.
      for (unsigned int i = p.m_cursor; i < p.m_size; ++i)
        if (printable(p.m_text[i])) return false;
      break;
    }
    m_lastRule = rule;
    if (p.GetStartDelimiter() != '<') return false;
    char ended = p.GetEndDelimiter();
    if (!m_token.empty() && (m_token[0] == '?' || m_token[0] == '!')) {
      // The tag rule stopped at the first blank or end character, so the text is read again from
      // "<" with the rule for whole comments.
      p.Rewind();
      if (!p.ParseBuffer(m_token, rule, kCommentRule, 1, false)) return false;
      // Stays on this level's tag object, so the comment is still there when the next element of
      // the level is opened.
      tag.AddComment(m_token.c_str());
      continue;
    }
    if (m_token.empty()) {
      if (ended != '/') return false;
      // In "<a><b/></a>" the inner level meets "</a>" with no element of its own open, steps back
      // and returns. The outer level then reads "</a>" again, finds its tag open and closes it.
      if (!tag.GetOpen()) {
        p.Rewind();  // the enclosing level's end tag
        return true;
      }
      if (!SkipPast('>')) return false;
      DoCallback(&tag, false);
      continue;
    }
    tag.SetTagname(m_token.c_str());
    tag.SetOpen(true);
    bool empty = false;
    if (ended == '/') {
      if (!SkipPast('>')) return false;
      empty = true;
    } else if (ended != '>') {
      int how = AddProperties(&tag);
      if (how < 0) return false;
      empty = how == 1;
    }
    if (empty) {
      DoCallback(&tag, true);
      DoCallback(&tag, false);
      continue;
    }
    unsigned int i = p.m_cursor;
    while (i < p.m_size && !printable(p.m_text[i])) ++i;
    // Looks at the next printable text to choose the order. With a child element the opening
    // callback runs first, so that it precedes the callbacks of the children; otherwise the text
    // is collected first, so that the opening callback already sees the list items.
    if (i + 1 < p.m_size && p.m_text[i] == '<' && p.m_text[i + 1] != '/') {
      DoCallback(&tag, true);
      if (!ProcessLevel(depth + 1)) return false;
    } else {
      AddListItems(&tag);
      DoCallback(&tag, true);
    }
  }
  // Reached at the end of the text; an element still open here lacks its end tag.
  return !tag.GetOpen();
}

// -1 malformed, 0 the tag holds content, 1 an empty element.
int ZUtilityXMLParser::AddProperties(ZUtilityXMLTag* tag) {
  ZUtilityTextParser& p = *m_textParser;
  int rule;
  std::string name;
  for (;;) {
    if (!p.ParseBuffer(m_token, rule, kPropertyRules, 3, false)) return -1;
    if (rule == 0) return 0;
    if (rule == 1) return SkipPast('>') ? 1 : -1;
    // Kept aside because reading the value overwrites m_token.
    name = m_token;
    while (p.m_cursor < p.m_size && (blank(p.m_text[p.m_cursor]) || p.m_text[p.m_cursor] == '='))
      ++p.m_cursor;
    if (p.PeekAt(0) == '"') {
      if (!p.ParseBuffer(m_token, rule, kQuotedValueRule, 1, false)) return -1;
      tag->AddProperty(name.c_str(), m_token.c_str(), true);
      continue;
    }
    if (!p.ParseBuffer(m_token, rule, kBareValueRule, 1, false)) return -1;
    tag->AddProperty(name.c_str(), m_token.c_str(), false);
    // The bare value rule has already consumed the character that ended it. In "<a x=1>" that is
    // the ">" of the tag, so another round would look for properties in the content.
    if (p.GetEndDelimiter() == '>') return 0;
    if (p.GetEndDelimiter() == '/') return SkipPast('>') ? 1 : -1;
  }
}

bool ZUtilityXMLParser::AddListItems(ZUtilityXMLTag* tag) {
  ZUtilityTextParser& p = *m_textParser;
  int rule;
  for (;;) {
    if (!p.ParseBuffer(m_token, rule, kItemRules, 4, false)) return false;
    if (rule == 0) {
      p.Rewind();
      return true;
    }
    tag->AddListItem(m_token.c_str());
    if (rule == 3 && p.GetEndDelimiter() == '<') {
      // A word directly followed by "<", as in "word</a>", has consumed it; one step back leaves
      // the tag whole for ProcessLevel.
      p.SkipAhead(-1);
      return true;
    }
  }
}

void ZUtilityXMLParser::DoCallback(ZUtilityXMLTag* tag, bool open) {
  tag->SetOpen(open);
  // Inside a skipped element no callbacks run, but tags are still emptied on closing. Each level
  // has its own tag object, so comparing addresses tells the end of the skipped element from the
  // end of one nested in it.
  if (m_skipped) {
    if (!open) {
      if (tag == m_skipped) m_skipped = nullptr;
      tag->Init();
    }
    return;
  }
  const char* name = tag->GetTagname() ? tag->GetTagname() : "";
  CallbackRecord* record = static_cast<CallbackRecord*>(vhash_lookup_string_key(m_callbacks, name));
  if (!record) record = static_cast<CallbackRecord*>(vhash_lookup_string_key(m_callbacks, kFallback));
  // With neither a record nor a fallback the whole element is skipped, children included.
  if (!record) {
    if (open)
      m_skipped = tag;
    else
      tag->Init();
    return;
  }
  if (open) {
    vlist_add_first(m_stack, record->function ? record->function(tag, true, record->user) : nullptr);
    return;
  }
  // The closing callback still sees the element's own data; it is dropped afterwards.
  if (record->function) record->function(tag, false, record->user);
  vlist_remove_first(m_stack);
  tag->Init();
}

// Copies the text that follows the second word of a DOCTYPE: for <!DOCTYPE a SYSTEM "b.dtd"> that
// is b.dtd, for <!DOCTYPE a [...]> the part between the brackets. With a null text it searches the
// current buffer from the cursor on, and the cursor is not moved by the search. On failure out
// holds empty text if it has any room.
bool ZUtilityXMLParser::FindDocType(char* out, unsigned int size, const char* text) {
  if (out && size) out[0] = 0;
  if (text) SetupParseBuffer(text);
  ZUtilityTextParser& p = *m_textParser;
  const char* t = p.m_text;
  unsigned int n = p.m_size;
  unsigned int i = p.m_cursor;
  auto skip_blanks = [&] {
    while (i < n && !printable(t[i])) ++i;
  };
  // Past the ">" that closes the bracket at i, nested brackets counted; false when there is none.
  auto skip_tag = [&] {
    int depth = 0;
    for (; i < n; ++i) {
      if (t[i] == '<') ++depth;
      if (t[i] == '>' && --depth == 0) {
        ++i;
        return true;
      }
    }
    return false;
  };
  for (;;) {
    skip_blanks();
    if (i + 1 >= n || t[i] != '<') return false;
    if (t[i + 1] == '!' && n - i >= 9 && strncmp(t + i, "<!DOCTYPE", 9) == 0) break;
    // Declarations and comments may come before the DOCTYPE; an ordinary element ends the search.
    if (t[i + 1] != '?' && t[i + 1] != '!') return false;
    if (!skip_tag()) return false;
  }
  i += 9;
  auto word = [&] {
    std::string w;
    skip_blanks();
    if (i < n && t[i] == '[') {
      ++i;
      return std::string("[");
    }
    while (i < n && printable(t[i]) && t[i] != '>' && t[i] != '[') w.push_back(t[i++]);
    return w;
  };
  std::string name = word();
  std::string second = word();
  if (name.empty() || name == "[" || second.empty()) return false;
  std::string third;
  if (second == "[") {
    int depth = 0;
    for (; i < n; ++i) {
      if (t[i] == '[') ++depth;
      // Nested brackets belong to the text: "[a [b] c]" gives "a [b] c", since the first "]" only
      // brings depth from 1 back to 0.
      if (t[i] == ']' && depth-- == 0) break;
      third.push_back(t[i]);
    }
    if (i >= n) return false;
  } else {
    skip_blanks();
    if (i < n && t[i] == '"') {
      ++i;
      while (i < n && t[i] != '"') third.push_back(t[i++]);
      if (i >= n) return false;
    } else {
      third = word();
      if (third.empty() || third == "[") return false;
    }
  }
  if (!out || third.size() + 1 > size) return false;
  memcpy(out, third.c_str(), third.size() + 1);
  return true;
}

bool ZUtilityXMLParser::GetFloatPoint(const char* text, ZPoint& point) {
  if (!text) return false;
  // Starts from the present values, so coordinates not found in the text are kept: "4 5" read into
  // (1, 2, 3) gives (4, 5, 3) and returns false.
  float v[3] = {point.x, point.y, point.z};
  unsigned int pos = 0;
  int found = read_numbers(text, static_cast<unsigned int>(strlen(text)), pos, v, 3);
  point.x = v[0];
  point.y = v[1];
  point.z = v[2];
  return found == 3;
}

bool ZUtilityXMLParser::GetFloatPoint(ZUtilityTextParser* parser, ZPoint& point) {
  if (!parser || !parser->m_text) return false;
  float v[3] = {point.x, point.y, point.z};
  // Marks where reading starts. The cursor itself moves on behind the numbers, so repeated calls
  // read one point after another.
  parser->m_mark = parser->m_cursor;
  int found = read_numbers(parser->m_text, parser->m_size, parser->m_cursor, v, 3);
  point.x = v[0];
  point.y = v[1];
  point.z = v[2];
  return found == 3;
}

// The numbers are taken in the order r, g, b, a, unlike the order in the name. Fewer than four
// give false, with the remaining channels unchanged.
bool ZUtilityXMLParser::GetRBGA(const char* text, float& r, float& g, float& b, float& a) {
  if (!text) return false;
  float v[4] = {r, g, b, a};
  unsigned int pos = 0;
  int found = read_numbers(text, static_cast<unsigned int>(strlen(text)), pos, v, 4);
  r = v[0];
  g = v[1];
  b = v[2];
  a = v[3];
  return found == 4;
}
