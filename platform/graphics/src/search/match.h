#pragma once
// How a filter word (already singular, see SingularWord) picks items: shared by contents searches,
// existence counts and flushes.

#include "core/item.h"
#include "options/filters.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelvar {

// Kind words: "everything", "geometry" (references included), "segment", "include", "style",
// "named style", "reference", "light", and every key type word.
bool isKindWord(const std::string& word);
bool itemMatchesKindWord(const Item& item, const std::string& word);
// Whether the filter's kind words pick the item: some word without "no" matches and no "no" word does.
bool filterPicksItem(const Filter& filter, const Item& item);

// The same choice with the filter's kind words resolved once, for walks that test every item of a
// tree (a search over a long list would otherwise parse each word again for each item).
class KindPicker {
 public:
  explicit KindPicker(const Filter& filter);
  bool picks(const Item& item) const;

 private:
  struct Word {
    enum Type : uint8_t { Everything, Geometry, Light, NamedStyle, OfKind } type;
    Kind kind;
    bool except;
  };
  std::vector<Word> words_;
};

}  // namespace zelvar
