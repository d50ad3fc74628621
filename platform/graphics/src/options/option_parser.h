// The one reader of the system's comma-separated option texts (attributes, heuristics, rendering, driver
// and system options, definitions, filters). Per-class code interprets the parsed list; nothing else
// splits option texts by hand.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "system/errors.h"

namespace zelvar {

// One parsed item: ["no "] name ["=" value] ["!"].
struct OptionItem {
  enum class Value { None, Scalar, List, Tuple };

  std::string name;   // canonical: lower case, runs of blanks collapsed
  std::string text;   // the name as written, trimmed (keeps case: tuple items, colour names)
  bool no = false;    // "no name"
  bool force = false; // trailing "!"
  Value value = Value::None;
  std::string raw;    // value text as written, trimmed; a list keeps its parentheses
  std::string scalar; // Value::Scalar: the value text (quotes kept)
  std::vector<OptionItem> list;    // Value::List: a parenthesised list, or the one item of a chain
  std::vector<std::string> tuple;  // Value::Tuple: numbers in order, duplicates kept
  bool chain = false; // "a = b = c": list holds the single item "b = c"

  bool IsOn() const;  // scalar on/yes/true
  bool IsOff() const; // scalar off/no/false
};

using OptionList = std::vector<OptionItem>;

// Where parsing failed: the texts are callers' input, so this is a result, never an exception.
struct OptionError {
  int category = 0;  // kCategoryOptionText when set
  int severity = 0;
  std::string message;
  explicit operator bool() const { return !message.empty(); }
};

constexpr int kCategoryOptionText = category::kOptionText;
constexpr int kSpecificOptionText = specific::kBadOptionText;
constexpr int kSeverityWarning = kWarning;

// Parses TEXT. On error fills ERR and returns false; OUT is then untouched.
bool ParseOptionList(std::string_view text, OptionList& out, OptionError* err = nullptr);
// Parse results by text, for texts a caller meets again (a reader sets the same few texts on every
// node). Only successes are kept; bounded by count and text length, cleared when full.
template <class V>
class KeptByText {
 public:
  KeptByText(size_t limit, size_t longest) : limit_(limit), longest_(longest) {}
  // The kept result for TEXT, else PARSE(text, value) (kept when it succeeds); null when it fails.
  // The result stays valid until the next call. Out of line, so that a C string's check of the last
  // text stays small where it is inlined.
  template <class Parse>
  [[gnu::noinline]] const V* Get(std::string_view text, Parse parse) {
    if (text.size() > longest_) {
      V value;
      if (!parse(text, value)) return nullptr;
      spare_ = std::move(value);
      return &spare_;
    }
    // A reader mostly sets one text many times over: the last one is compared before hashing.
    if (last_ && last_->first == text) return &last_->second;
    key_.assign(text.data(), text.size());  // reused, so a lookup allocates nothing
    auto it = kept_.find(key_);
    if (it != kept_.end()) return &Remember(*it);
    V value;
    if (!parse(text, value)) return nullptr;
    if (kept_.size() >= limit_) kept_.clear();
    return &Remember(*kept_.emplace(key_, std::move(value)).first);
  }
  // The same for a C string (not null): the last text is compared before the length is taken.
  template <class Parse>
  [[gnu::hot]] const V* Get(const char* text, Parse parse) {
    if (const V* v = Last(text)) return v;
    return Get(std::string_view(text), parse);
  }
  // The kept result when TEXT (a C string, not null) is the text met last, else null: a check that
  // parses nothing, for callers that prepare an error report only when a text may fail.
  [[gnu::hot]] const V* Last(const char* text) const {
    if (!lastCString_) return nullptr;
    const std::string& k = lastCString_->first;
    if (std::strncmp(text, k.data(), k.size()) == 0 && text[k.size()] == '\0') return &lastCString_->second;
    return nullptr;
  }

 private:
  size_t limit_, longest_;
  std::unordered_map<std::string, V> kept_;
  using Entry = typename std::unordered_map<std::string, V>::value_type;
  const V& Remember(Entry& e) {
    last_ = &e;
    // strncmp stops at a NUL, so a last text holding one could match a shorter C string.
    lastCString_ = std::memchr(e.first.data(), '\0', e.first.size()) == nullptr ? &e : nullptr;
    return e.second;
  }

  Entry* last_ = nullptr;         // node addresses are stable
  Entry* lastCString_ = nullptr;  // last_, when its text holds no NUL
  std::string key_;
  V spare_;
};

// The same parse, kept per thread for texts met again (a reader sets the same few texts on every
// node), for callers that only read the list. Null on error (ERR filled). The list stays valid
// until the next call on this thread.
const OptionList* ParseOptionListKept(std::string_view text, OptionError* err = nullptr);

// Splits TEXT into verbatim "name = value" items (user options): items end at "," outside quotes and
// parentheses; the name runs to the first "=" outside quotes (one pair of surrounding quotes removed);
// the value is the rest, trimmed, quotes and parentheses kept; "" without "=". False (ERR filled) for
// unbalanced parentheses, an unterminated quote or an empty name.
bool SplitRawItems(std::string_view text, std::vector<std::pair<std::string, std::string>>& out,
                   OptionError* err = nullptr);

// A name as written in a shown text: in quotes when it holds , ( ) = ! or a quote, so that the text
// parses back to the same name.
std::string QuotedName(const std::string& name);

// Lower case (ASCII letters), blanks trimmed and runs of blanks collapsed to one.
std::string CanonicalName(std::string_view name);
std::string Trim(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
std::string ToLower(std::string_view s);

// Numbers in texts always use the "C" locale, whatever the process locale is.
bool ParseNumber(std::string_view text, double& out);
// Reads a leading number and returns the rest (for "12 pts", "3 pixels").
bool ParseLeadingNumber(std::string_view text, double& out, std::string_view* rest = nullptr);
// "%g"-like shortest text for a float that reads back to the same value.
std::string FormatNumber(double v);
// True for an optionally signed decimal number with an optional exponent and trailing "%".
bool IsNumberText(std::string_view s);

}  // namespace zelvar
