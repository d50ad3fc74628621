/*
 * Reads comma-separated option texts, either into a tree of OptionItem (ParseOptionList) or into
 * flat pairs of verbatim name and value (SplitRawItems). Parser is a recursive descent over one
 * string_view with a single position: lists hold items, an item may hold a value, and a value may
 * hold a list or a further item. Both readers build their result locally and hand it over only on
 * success. The text and number helpers at the end serve these readers and other option code.
 */
#include "options/option_parser.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

namespace zelvar {

namespace {

constexpr int kMaxDepth = 64;  // nesting bound: texts may come from files

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsQuote(char c) { return c == '\'' || c == '"' || c == '`'; }

class Parser {
 public:
  explicit Parser(std::string_view t) : t_(t) {}

  // ParseList stops at the end or at a ")" it does not consume, so text left over at the top level
  // starts with an unmatched ")".
  bool ParseTop(OptionList& out) {
    if (!ParseList(out, 0)) return false;
    if (pos_ < t_.size()) return Fail("unbalanced parentheses: unexpected \")\"");
    return true;
  }

  std::string error;

 private:
  std::string_view t_;
  size_t pos_ = 0;

  // Keeps the first message, so the innermost cause survives while callers unwind. Returns false
  // so that a caller can return the call itself.
  bool Fail(const std::string& m) {
    if (error.empty()) error = m;
    return false;
  }
  void SkipBlanks() {
    while (pos_ < t_.size() && IsBlank(t_[pos_])) ++pos_;
  }
  bool AtEnd() const { return pos_ >= t_.size(); }
  // Gives NUL at the end, which matches none of the characters tested for, so callers can compare
  // without a range check.
  char Peek() const { return pos_ < t_.size() ? t_[pos_] : '\0'; }

  // Skips a quoted run starting at pos_; false when the quote is never closed.
  bool SkipQuoted() {
    char q = t_[pos_++];
    while (pos_ < t_.size() && t_[pos_] != q) ++pos_;
    if (pos_ >= t_.size()) return Fail("unterminated quote");
    ++pos_;
    return true;
  }

  // list := [item] (',' [item])*, ending before ')' or at the end.
  bool ParseList(OptionList& out, int depth) {
    if (depth > kMaxDepth) return Fail("option text nested too deeply");
    for (;;) {
      SkipBlanks();
      if (AtEnd() || Peek() == ')') return true;
      // Empty items are skipped, so ",a,,b," gives just a and b.
      if (Peek() == ',') {
        ++pos_;
        continue;
      }
      OptionItem item;
      if (!ParseItem(item, depth)) return false;
      out.push_back(std::move(item));
      SkipBlanks();
      if (AtEnd() || Peek() == ')') return true;
      if (Peek() != ',') return Fail("expected \",\"");
      ++pos_;
    }
  }

  // Reads a name: any run other than , ( ) = and quotes.
  std::string_view ReadName() {
    size_t b = pos_;
    while (pos_ < t_.size()) {
      char c = t_[pos_];
      if (c == ',' || c == '(' || c == ')' || c == '=' || IsQuote(c)) break;
      ++pos_;
    }
    return t_.substr(b, pos_ - b);
  }

  // Removes one trailing "!" and the blanks around it: "red !" becomes "red" with FORCE set. FORCE
  // is never cleared here, so a mark found earlier on the item stays.
  static void TakeForce(std::string& s, bool& force) {
    std::string t = Trim(s);
    if (!t.empty() && t.back() == '!') {
      force = true;
      t.pop_back();
      t = Trim(t);
    }
    s = t;
  }

  bool ParseItem(OptionItem& item, int depth) {
    if (depth > kMaxDepth) return Fail("option text nested too deeply");
    SkipBlanks();
    if (Peek() == '(') return Fail("unexpected \"(\" where a name is expected");
    std::string nameText;
    bool quotedNo = false;  // no `odd name`
    if (!IsQuote(Peek())) {
      // Looks ahead for the word "no" directly before a quote. Anything else goes back to the
      // saved position, so that the name is read again as a whole.
      size_t save = pos_;
      if (CanonicalName(ReadName()) == "no" && IsQuote(Peek())) quotedNo = true;
      else pos_ = save;
    }
    if (IsQuote(Peek())) {
      // a quoted name is taken as it stands; only what follows the quotes can carry the "!"
      size_t b = pos_;
      if (!SkipQuoted()) return false;
      // pos_ is now past the closing quote, so the length leaves out both quotes: for `ab` at 0,
      // pos_ is 4 and the length 2.
      nameText = std::string(t_.substr(b + 1, pos_ - b - 2));
      std::string more = Trim(ReadName());
      TakeForce(more, item.force);
      nameText += more;
    } else {
      nameText = Trim(ReadName());
      TakeForce(nameText, item.force);
    }
    // "no name": the word "no" followed by a blank.
    std::string canon = CanonicalName(nameText);
    if (quotedNo) {
      item.no = true;
    } else if (canon.size() > 3 && canon.compare(0, 3, "no ") == 0) {
      item.no = true;
      nameText = Trim(std::string_view(nameText).substr(3));
      canon = canon.substr(3);
    }
    item.text = nameText;
    item.name = canon;
    SkipBlanks();
    if (Peek() != '=') {
      // Reached for "!" alone, for instance, which is empty once the mark is taken off.
      if (item.name.empty()) {
        if (Peek() == '(' || IsQuote(Peek())) return Fail("unexpected value without a name");
        return Fail("empty option name");
      }
      return true;
    }
    if (item.name.empty()) return Fail("empty name before \"=\"");
    ++pos_;  // '='
    return ParseValue(item, depth);
  }

  // Sorts the value into one of three shapes: a parenthesised list or tuple, a chain, or a scalar.
  // DEPTH grows for parentheses and for chain links alike, so both are held to kMaxDepth.
  bool ParseValue(OptionItem& item, int depth) {
    SkipBlanks();
    size_t start = pos_;
    if (Peek() == '(') {
      ++pos_;
      OptionList inner;
      if (!ParseList(inner, depth + 1)) return false;
      if (Peek() != ')') return Fail("unbalanced parentheses: missing \")\"");
      ++pos_;
      item.raw = std::string(t_.substr(start, pos_ - start));
      SkipBlanks();
      if (Peek() == '!') {
        item.force = true;
        ++pos_;
      }
      // Only plain numbers make a tuple: "(1, 2, 1)" is a Tuple of three and "(5)" the Scalar "5",
      // while "(1, red)" and "()" are Lists.
      bool numeric = !inner.empty();
      for (const auto& it : inner)
        if (it.no || it.force || it.value != OptionItem::Value::None || !IsNumberText(it.text)) numeric = false;
      if (numeric) {
        if (inner.size() == 1) {
          item.value = OptionItem::Value::Scalar;
          item.scalar = inner[0].text;
        } else {
          item.value = OptionItem::Value::Tuple;
          for (auto& it : inner) item.tuple.push_back(it.text);
        }
      } else {
        item.value = OptionItem::Value::List;
        item.list = std::move(inner);
      }
      return true;
    }
    // A scalar or a chain: scan to the next ',' or ')' at depth 0, or to an '=' that makes a chain.
    size_t scan = pos_;
    int d = 0;
    bool sawEq = false;
    while (scan < t_.size()) {
      char c = t_[scan];
      if (IsQuote(c)) {
        char q = c;
        ++scan;
        while (scan < t_.size() && t_[scan] != q) ++scan;
        if (scan >= t_.size()) return Fail("unterminated quote");
        ++scan;
        continue;
      }
      // Commas and "=" inside parentheses belong to the value, so "f(a, b)" is one scalar.
      if (c == '(') ++d;
      else if (c == ')') {
        if (d == 0) break;
        --d;
      } else if (c == ',' && d == 0) break;
      else if (c == '=' && d == 0) {
        sawEq = true;
        break;
      }
      ++scan;
    }
    if (d != 0) return Fail("unbalanced parentheses: missing \")\"");
    if (sawEq) {
      // chain: a = b = c is a = (b = c); the raw value runs to the end of the item
      OptionItem sub;
      // A trailing "!" ends up on the innermost item: in "a = b = c!" the item b is forced, while
      // a only shows the mark in its raw text.
      if (!ParseItem(sub, depth + 1)) return false;
      item.raw = Trim(t_.substr(start, pos_ - start));
      item.value = OptionItem::Value::List;
      item.chain = true;
      item.list.push_back(std::move(sub));
      return true;
    }
    std::string raw = Trim(t_.substr(start, scan - start));
    pos_ = scan;
    TakeForce(raw, item.force);
    item.raw = raw;
    if (raw.empty()) {
      // "x =" with nothing after it: treat as the bare name
      item.value = OptionItem::Value::None;
      return true;
    }
    item.value = OptionItem::Value::Scalar;
    item.scalar = raw;
    return true;
  }
};

}  // namespace

// The quotes of a scalar are kept, so a quoted "on" does not count. A bare name has no scalar and
// is neither on nor off; callers have to treat that case themselves.
bool OptionItem::IsOn() const {
  if (value != Value::Scalar) return false;
  return EqualsIgnoreCase(scalar, "on") || EqualsIgnoreCase(scalar, "yes") || EqualsIgnoreCase(scalar, "true");
}

bool OptionItem::IsOff() const {
  if (value != Value::Scalar) return false;
  return EqualsIgnoreCase(scalar, "off") || EqualsIgnoreCase(scalar, "no") || EqualsIgnoreCase(scalar, "false");
}

// ERR is written only on failure, so a caller that reuses one must reset it before testing it.
bool ParseOptionList(std::string_view text, OptionList& out, OptionError* err) {
  Parser p(text);
  OptionList list;
  if (!p.ParseTop(list)) {
    if (err) {
      err->category = kCategoryOptionText;
      err->severity = kSeverityWarning;
      err->message = p.error + " in \"" + std::string(text) + "\"";
    }
    return false;
  }
  out = std::move(list);
  return true;
}

// One store serves all callers on the thread. Texts over 256 characters bypass the map and share a
// single spare slot.
const OptionList* ParseOptionListKept(std::string_view text, OptionError* err) {
  thread_local KeptByText<OptionList> kept(256, 256);
  return kept.Get(text, [err](std::string_view t, OptionList& list) { return ParseOptionList(t, list, err); });
}

// Names keep their case and inner blanks, unlike those of ParseOptionList: "Color = a, `my name` =
// (1, 2)" gives {"Color", "a"} and {"my name", "(1, 2)"}.
bool SplitRawItems(std::string_view text, std::vector<std::pair<std::string, std::string>>& out,
                   OptionError* err) {
  auto fail = [&](const std::string& why) {
    if (err) {
      err->category = kCategoryOptionText;
      err->severity = kSeverityWarning;
      err->message = why + " in \"" + std::string(text) + "\"";
    }
    return false;
  };
  std::vector<std::pair<std::string, std::string>> items;
  size_t i = 0, start = 0, eq = std::string_view::npos;
  int depth = 0;
  // Closes the item that runs from start to END, using eq when an "=" was met. A blank item is
  // dropped, but "= 5" fails because it has a value and no name.
  auto finish = [&](size_t end) {
    std::string_view whole = text.substr(start, end - start);
    std::string name = Trim(eq == std::string_view::npos ? whole : text.substr(start, eq - start));
    std::string value = eq == std::string_view::npos ? std::string() : Trim(text.substr(eq + 1, end - eq - 1));
    if (name.size() >= 2 && IsQuote(name.front()) && name.back() == name.front())
      name = Trim(std::string_view(name).substr(1, name.size() - 2));
    if (name.empty()) {
      if (eq == std::string_view::npos && Trim(whole).empty()) return true;  // empty item
      return fail("empty option name");
    }
    items.emplace_back(std::move(name), std::move(value));
    return true;
  };
  while (i < text.size()) {
    char c = text[i];
    if (IsQuote(c)) {
      size_t close = text.find(c, i + 1);
      if (close == std::string_view::npos) return fail("unterminated quote");
      // Jumps past the closing quote, so separators inside quotes are never seen.
      i = close + 1;
      continue;
    }
    if (c == '(') ++depth;
    else if (c == ')') {
      // Checked at once, since in ")(" the count would be back at zero by the end.
      if (--depth < 0) return fail("unbalanced parentheses: unexpected \")\"");
    } else if (c == '=' && depth == 0 && eq == std::string_view::npos) {
      eq = i;
    } else if (c == ',' && depth == 0) {
      if (!finish(i)) return false;
      start = i + 1;
      eq = std::string_view::npos;
    }
    ++i;
  }
  if (depth != 0) return fail("unbalanced parentheses: missing \")\"");
  // The last item has no comma after it, so it is closed here.
  if (!finish(text.size())) return false;
  out = std::move(items);
  return true;
}

// Picks the first quote character that the name does not contain: "a,b" is put in backquotes, and
// a name with a backquote in it gets single quotes.
std::string QuotedName(const std::string& name) {
  if (name.find_first_of(",()=!'\"`") == std::string::npos) return name;
  for (char q : {'`', '\'', '"'})
    if (name.find(q) == std::string::npos) return q + name + q;
  return name;  // holds every quote: cannot be quoted, shown as it is
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

namespace {

// ASCII letters only: the words compared are ASCII, and a name must not match differently under
// another process locale. Also no library call per character.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ToLower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiLower(c);
  return r;
}

// A blank is only noted, and written once another character follows. Leading and trailing blanks
// therefore vanish: "  Red \t Line " becomes "red line".
std::string CanonicalName(std::string_view name) {
  std::string r;
  bool blank = false;
  for (char c : name) {
    if (IsBlank(c)) {
      blank = true;
      continue;
    }
    if (blank && !r.empty()) r += ' ';
    blank = false;
    r += AsciiLower(c);
  }
  return r;
}

[[gnu::hot]] bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Besides being quick, this keeps b[i] in range in the loop below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Checks the form only, not the range. "-1.5e3%", ".5" and "5." pass; "." has no digit and fails.
bool IsNumberText(std::string_view s) {
  std::string t = Trim(s);
  if (t.empty()) return false;
  size_t i = 0;
  if (t[i] == '+' || t[i] == '-') ++i;
  bool digits = false;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, digits = true;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, digits = true;
  }
  if (!digits) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    bool ed = false;
    while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) ++j, ed = true;
    // Without exponent digits i stays on the "e", so "1e" fails the final test.
    if (ed) i = j;
  }
  if (i < t.size() && t[i] == '%') ++i;
  return i == t.size();
}

// OUT and REST are untouched on failure. For "  12 pts" two blanks are skipped and two characters
// consumed, which leaves " pts" as the rest.
bool ParseLeadingNumber(std::string_view text, double& out, std::string_view* rest) {
  size_t b = 0;
  while (b < text.size() && IsBlank(text[b])) ++b;
  std::istringstream in(std::string(text.substr(b)));
  // A new stream takes the global locale, which could expect a decimal comma.
  in.imbue(std::locale::classic());
  double v = 0;
  if (!(in >> v)) return false;
  if (!std::isfinite(v)) return false;
  out = v;
  if (rest) {
    // When the number runs to the end of the text the stream is at eof and tellg would report
    // failure, so the remaining length is used.
    std::streamoff consumed = in.eof() ? static_cast<std::streamoff>(text.size() - b) : static_cast<std::streamoff>(in.tellg());
    *rest = text.substr(b + static_cast<size_t>(consumed));
  }
  return true;
}

// Only blanks may follow the number. "50%" is therefore refused here although IsNumberText accepts
// it.
bool ParseNumber(std::string_view text, double& out) {
  std::string_view rest;
  double v = 0;
  if (!ParseLeadingNumber(text, v, &rest)) return false;
  if (!Trim(rest).empty()) return false;
  out = v;
  return true;
}

std::string FormatNumber(double v) {
  // As a stream at precision 9 writes it ("%.9g"), locale-free and without building a stream.
  char buf[32];
  // Nine significant digits with sign, point and exponent fit well within the 32 characters, so
  // the error code is not examined. One third gives "0.333333333", and 1e10 gives "1e+10".
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 9);
  return std::string(buf, r.ptr);
}

}  // namespace zelvar
