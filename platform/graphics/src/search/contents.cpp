/*
 * Runs contents searches as a stack: beginning one pushes an entry and gathers its whole result
 * list at once, finding steps through the top entry, and ending pops it. The filter is split in
 * two: kind words go to a KindPicker, attribute words are tested one by one against an item's
 * local attributes. Results hold original keys, not item pointers, so an item deleted between
 * begin and find is noticed by a fresh lookup. A database reset empties the stack.
 */
#include "attrs/attribute_set.h"
#include "core/database.h"
#include "core/path.h"
#include "options/filters.h"
#include "search/match.h"
#include "search/search.h"
#include "system/errors.h"

#include <memory>
#include <vector>

namespace zelvar {

namespace {

// Type words point at static kind words or at the search's own attribute words.
struct Entry {
  const char* type;
  Key original;
};

struct ContentsSearch {
  // Held by pointer because results keep c_str() of these strings: the words must stay at their
  // addresses when this vector or the stack grows.
  std::vector<std::unique_ptr<std::string>> words;
  std::vector<Entry> results;
  size_t next = 0;
};

std::vector<ContentsSearch>& stack() {
  static std::vector<ContentsSearch> s;
  static const bool hooked = [] {
    Database::addResetHook([] { stack().clear(); });
    return true;
  }();
  (void)hooked;
  return s;
}

struct Collector {
  const Filter& filter;
  KindPicker picker;
  std::vector<std::pair<const FilterItem*, const char*>> attributeWords;
  std::vector<Entry>& out;

  void attributes(const Item& item) {
    for (const auto& [f, word] : attributeWords)
      if (HasLocalAttribute(item, *f)) out.push_back({word, item.original});
  }

  // Iterative, so that a deep tree cannot exhaust the stack.
  void walk(const Segment& top, bool subtree) {
    attributes(top);
    struct Frame {
      const Segment* seg;
      size_t next;
    };
    std::vector<Frame> frames{{&top, 0}};
    while (!frames.empty()) {
      // This reference dies when a push reallocates the vector, so f.next is advanced before the
      // push below and f is not used after it.
      Frame& f = frames.back();
      if (f.next >= f.seg->children.size()) {
        frames.pop_back();
        continue;
      }
      const Item& child = *f.seg->children[f.next++];
      if (child.dead) continue;
      // A picked segment is listed before its own attributes and its contents. The top segment is
      // not tested here, so it can appear through its attributes but not through a kind word.
      if (picker.picks(child))
        out.push_back({isLightKind(child.kind) ? "light" : kindWord(child.kind), child.original});
      if (subtree && child.kind == Kind::Segment) {
        const Segment& sub = static_cast<const Segment&>(child);
        attributes(sub);
        frames.push_back({&sub, 0});
      }
    }
  }
};

}  // namespace

bool beginContentsSearch(std::string_view path, std::string_view filterText, const char* routine) {
  // Pushed before anything can fail, so that the caller's end call after a false return pops this
  // search and not an outer one.
  stack().push_back({});
  ContentsSearch& search = stack().back();
  std::vector<Entry>& out = search.results;
  OptionError err;
  const std::shared_ptr<const Filter> kept = ParseFilterKept(filterText, &err);
  if (!kept) {
    reportError(category::kOptionText, specific::kBadOptionText, kError, err.message, routine);
    return false;
  }
  const Filter& filter = *kept;
  Collector collector{filter, KindPicker(filter), {}, out};
  for (const FilterItem& f : filter.items) {
    // Kind words, negated ones included, are already in the picker; a negated attribute word
    // collects nothing.
    if (f.except || isKindWord(f.word)) continue;
    if (!IsAttributeWord(f.word)) {
      reportError(category::kOptionText, specific::kUnknownName, kWarning,
                  "\"" + f.word + "\" is no item kind or attribute; ignored", routine);
      continue;
    }
    search.words.push_back(std::make_unique<std::string>(f.word));
    collector.attributeWords.emplace_back(&f, search.words.back()->c_str());
  }
  Database& db = Database::get();
  ParsedPath parsed;
  std::string error;
  if (!parsePath(path, parsed, &error)) {
    reportError(category::kSearch, specific::kBadPath, kError, error, routine);
    return false;
  }
  bool onlyDots = !parsed.absolute;
  for (const PathComponent& c : parsed.components)
    if (c.type != PathComponent::Dot && c.type != PathComponent::Ellipsis) onlyDots = false;
  const OpenFrame* top = db.open().top();
  // Segments and LODs go on to path resolution instead.
  if (onlyDots && top && top->kind != FrameKind::Segment && top->kind != FrameKind::LOD) {
    // An open geometry: its own attributes.
    if (top->item) collector.attributes(*top->item);
    return true;
  }
  PathOptions options;
  options.allowSubtree = true;
  Segment* seg = resolveParsed(parsed, options, &error);
  if (!seg) {
    reportError(category::kSearch, specific::kNotFound, kWarning, error, routine);
    return false;
  }
  collector.walk(*seg, parsed.subtree());
  return true;
}

bool findContents(std::string& type, Key& key) {
  if (stack().empty()) return false;
  ContentsSearch& s = stack().back();
  Database& db = Database::get();
  // Advances past dead results for good, so each call resumes after the last entry read.
  while (s.next < s.results.size()) {
    const Entry& e = s.results[s.next++];
    Item* item = db.byOriginal(e.original);
    if (!item || item->dead) continue;
    type = e.type;
    key = item->key();
    return true;
  }
  return false;
}

void endContentsSearch() {
  if (!stack().empty()) stack().pop_back();
}

// Counts what begin gathered, including results already returned or deleted since.
int contentsCount() {
  return stack().empty() ? 0 : static_cast<int>(stack().back().results.size());
}

}  // namespace zelvar
