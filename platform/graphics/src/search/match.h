#pragma once
// How a filter word (already singular, see SingularWord) picks items: shared by contents searches,
// existence counts and flushes.

#include "core/item.h"
#include "options/filters.h"

#include <string>

namespace zelvar {

// Kind words: "everything", "geometry" (references included), "segment", "include", "style",
// "named style", "reference", "light", and every key type word.
bool isKindWord(const std::string& word);
bool itemMatchesKindWord(const Item& item, const std::string& word);
// Whether the filter's kind words pick the item: some word without "no" matches and no "no" word does.
bool filterPicksItem(const Filter& filter, const Item& item);

}  // namespace zelvar
