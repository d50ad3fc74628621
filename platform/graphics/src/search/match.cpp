/*
 * Decides whether an item falls under a filter's kind words. Some words name a group or a
 * condition, such as "geometry" or "named style"; the others go through kindFromWord. KindPicker
 * repeats the tests of itemMatchesKindWord on words resolved beforehand, so a change to one must
 * be made in the other for both to agree.
 */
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
    // A negated match decides at once, wherever it stands in the list.
    if (f.except) return false;
    picked = true;
  }
  return picked;
}

KindPicker::KindPicker(const Filter& filter) {
  for (const FilterItem& f : filter.items) {
    if (!isKindWord(f.word)) continue;
    // The kind is a placeholder that is read for OfKind alone, where kindFromWord fills it in
    // below.
    Word w{Word::OfKind, Kind{}, f.except};
    if (f.word == "everything") w.type = Word::Everything;
    else if (f.word == "geometry") w.type = Word::Geometry;
    else if (f.word == "light") w.type = Word::Light;
    else if (f.word == "named style") w.type = Word::NamedStyle;
    else if (!kindFromWord(f.word, w.kind)) continue;
    words_.push_back(w);
  }
}

// With "everything" and a negated "segment", an include is picked and a segment is not. A filter
// holding just the negated word picks nothing, since picked starts false.
bool KindPicker::picks(const Item& item) const {
  bool picked = false;
  for (const Word& w : words_) {
    bool match = false;
    switch (w.type) {
      case Word::Everything: match = true; break;
      case Word::Geometry: match = item.isGeometry() || item.kind == Kind::Reference; break;
      case Word::Light: match = isLightKind(item.kind); break;
      case Word::NamedStyle:
        match = item.kind == Kind::Style && !static_cast<const Style&>(item).namedStyle.empty();
        break;
      case Word::OfKind: match = item.kind == w.kind; break;
    }
    if (!match) continue;
    if (w.except) return false;
    picked = true;
  }
  return picked;
}

}  // namespace zelvar
