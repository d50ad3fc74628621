// Filter texts of searches, existence counts and flushes ("geometry, colors, no text, first match",
// "user options = zobject", "color = faces = transmission"), read with the one option parser.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "options/option_parser.h"

namespace zelvar {

struct FilterItem {
  std::string word;      // canonical singular: "shell", "segment", "color", "user option", "light", …
  bool except = false;   // "no text"
  OptionItem item;       // the parsed item, for valued filters ("user options = zobject")
  bool HasValue() const { return item.value != OptionItem::Value::None; }
  // The value as a path of names: "color = faces = transmission" gives {"faces", "transmission"}.
  std::vector<std::string> ValuePath() const;
};

struct Filter {
  std::vector<FilterItem> items;
  bool firstMatch = false;
  // True when an item with WORD and no "no" is present.
  bool Has(std::string_view word) const;
  bool Excepts(std::string_view word) const;
  const FilterItem* Find(std::string_view word) const;
};

// Parses a filter; false (ERR filled, OUT untouched) on a malformed text.
bool ParseFilter(std::string_view text, Filter& out, OptionError* err = nullptr);
// The same, kept per thread by text: the library asks the same few dozen filters again and again
// ("self", "segments", a list of every attribute). Shared, so that a filter in use outlives the kept
// ones being cleared. Null (ERR filled) on a malformed text, which is not kept.
std::shared_ptr<const Filter> ParseFilterKept(std::string_view text, OptionError* err = nullptr);

// Singular canonical form of a filter or target word ("subsegments" -> "segment", "colors" -> "color",
// "named styles" -> "named style", "vertices" -> "vertex"); other words come back canonical.
std::string SingularWord(std::string_view word);

}  // namespace zelvar
