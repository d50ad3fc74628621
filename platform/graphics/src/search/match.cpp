#include "search/match.h"

namespace zelvar {

bool isKindWord(const std::string& word) {
  static const char* const kWords[] = {"everything", "geometry", "segment", "include", "style",
                                       "named style", "reference", "light"};
  for (const char* w : kWords)
    if (word == w) return true;
  Kind k;
  return kindFromWord(word, k);
}

bool itemMatchesKindWord(const Item& item, const std::string& word) {
  if (word == "everything") return true;
  if (word == "geometry") return item.isGeometry() || item.kind == Kind::Reference;
  if (word == "light") return isLightKind(item.kind);
  if (word == "named style")
    return item.kind == Kind::Style && !static_cast<const Style&>(item).namedStyle.empty();
  Kind k;
  return kindFromWord(word, k) && k == item.kind;
}

bool filterPicksItem(const Filter& filter, const Item& item) {
  bool picked = false;
  for (const FilterItem& f : filter.items) {
    if (!isKindWord(f.word) || !itemMatchesKindWord(item, f.word)) continue;
    if (f.except) return false;
    picked = true;
  }
  return picked;
}

}  // namespace zelvar
