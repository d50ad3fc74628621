// User options, user indices, the user value and user data of one item. Values are the caller's and
// kept verbatim; the graphics system never interprets them (user-index values are pointer-sized
// numbers, never dereferenced here).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "options/option_parser.h"

namespace zelvar {

struct Item;

class UserData {
 public:
  // "name = value, …": the name runs to the first "=" outside quotes (quotes around it removed), the
  // value is the rest, trimmed and verbatim. Later items replace earlier ones of the same name (names
  // compared ignoring case) in their place. A malformed text changes nothing.
  bool SetOptions(std::string_view text, OptionError* err = nullptr);
  bool UnsetOneOption(std::string_view name);
  void UnsetOptions() { options.clear(); }
  const std::string* FindOption(std::string_view name) const;
  // "name=value,…" that SetOptions accepts again; names holding , = ( ) or quotes in backquotes.
  std::string ShowOptions() const;
  static std::string ShowOptionList(const std::vector<std::pair<std::string, std::string>>& list);

  bool Empty() const { return options.empty() && indices.empty() && !hasValue && data.empty(); }

  std::vector<std::pair<std::string, std::string>> options;  // name as given, value verbatim
  std::map<long, long> indices;                               // tag or number → pointer-sized value
  bool hasValue = false;
  long value = 0;
  std::map<long, std::vector<uint8_t>> data;
};

UserData& EnsureUserData(Item& item);

// UTF-8 ↔ UTF-16 for the 16-bit forms; malformed sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);
// Length of a null-terminated 16-bit text, bounded.
size_t Utf16Length(const unsigned short* s, size_t max = 1u << 24);

}  // namespace zelvar
