#include "core/segments.h"

#include "attrs/attribute_set.h"
#include "attrs/user_data.h"
#include "core/database.h"
#include "core/path.h"
#include "options/expr.h"
#include "options/filters.h"
#include "system/errors.h"
#include "traverse/pointer_slots.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace zelvar {

namespace {

void report(int cat, int spec, int sev, const std::string& msg, const char* routine) {
  reportError(cat, spec, sev, msg, routine);
}

bool inKeyRange(long key) { return key >= INT32_MIN && key <= INT32_MAX; }

// The segment an include, style or reference draws or takes attributes from; null for anything else.
Segment* linkTarget(const Item& item) {
  if (item.kind == Kind::Include) return static_cast<const Include&>(item).target;
  if (item.kind == Kind::Style) return static_cast<const Style&>(item).target;
  if (item.kind == Kind::Reference) {
    Item* t = Database::get().byOriginal(static_cast<const Reference&>(item).target);
    if (t && t->kind == Kind::Segment) return static_cast<Segment*>(t);
  }
  return nullptr;
}

// Whether `to` is reached from `from` through subsegments and links; each segment is visited once.
// While no reference exists every link is listed in its target's referrers, and the search runs from
// both ends at once, a step each, so that it costs what the smaller side reaches: a new include in a
// chain of definitions looks up its few owners rather than down the whole chain it includes.
bool reaches(Segment& from, const Segment& to) {
  // A segment that holds nothing reaches only itself: a reader links each definition before it fills it.
  if (from.children.empty()) return &from == &to;
  std::vector<const Segment*> down{&from}, up;
  std::unordered_set<const Segment*> below, above;
  const bool both = Reference::made.load(std::memory_order_relaxed) == 0;
  if (both) up.push_back(&to);
  while (!down.empty()) {
    const Segment* s = down.back();
    down.pop_back();
    if (s == &to || above.count(s)) return true;
    if (below.insert(s).second)
      for (const auto& c : s->children) {
        if (c->dead) continue;
        if (c->kind == Kind::Segment)
          down.push_back(static_cast<const Segment*>(c.get()));
        else if (const Segment* t = linkTarget(*c))
          down.push_back(t);
      }
    if (!both) continue;
    if (up.empty()) return false;  // all that reaches `to` is known, and `from` is not in it
    const Segment* u = up.back();
    up.pop_back();
    if (u == &from || below.count(u)) return true;
    if (!above.insert(u).second) continue;
    if (u->owner && !u->owner->dead) up.push_back(u->owner);
    for (const Item* r : u->extras().referrers)
      if (r && !r->dead && r->owner && !r->owner->dead) up.push_back(r->owner);
  }
  return false;
}

// A link from `into` to `target` closes a cycle when `target` already reaches `into`: every walk of
// the tree would then run round it. Such a link is refused.
bool closesCycle(Segment& into, Segment& target, const char* routine) {
  if (!reaches(target, into)) return false;
  report(category::kSegments, specific::kBadArgument, kError,
         "linking \"" + segmentPath(into) + "\" to \"" + segmentPath(target) + "\" would close a cycle", routine);
  return true;
}

// A new anonymous child of the open segment, of the root when none is open. Inline in both callers:
// a reader makes one per node.
[[gnu::always_inline]] inline Segment* newAnonymousChild(Database& db) {
  Segment* parent = db.open().currentSegment();
  if (!parent) parent = db.root();
  return db.adopt(*parent, std::make_unique<Segment>());
}

}  // namespace

[[gnu::hot]] Segment* createAnonymousSegment() { return newAnonymousChild(Database::get()); }

[[gnu::hot]] Segment* openAnonymousSegment() {
  Database& db = Database::get();
  Segment* seg = newAnonymousChild(db);
  db.open().push(FrameKind::Segment, seg, seg);
  return seg;
}

[[gnu::hot]] Segment* createSegmentAt(std::string_view path, const char* routine) {
  // "" makes a new anonymous child on every call.
  if (path.find_first_not_of(" \t") == std::string_view::npos) return createAnonymousSegment();
  std::string error;
  PathOptions options;
  options.create = true;
  Segment* seg = resolvePath(path, options, &error);
  if (!seg) report(category::kSegments, specific::kBadPath, kError, error, routine);
  return seg;
}

Segment* findSegmentAt(std::string_view path, const char* routine, bool quiet) {
  std::string error;
  Segment* seg = resolvePath(path, PathOptions{}, &error);
  if (!seg && !quiet) report(category::kSegments, specific::kNotFound, kError, error, routine);
  return seg;
}

namespace {

// The reports are kept out of line so that the lookups themselves stay small.
[[gnu::noinline, gnu::cold]] void reportNoItem(long key, const char* routine) {
  report(category::kKeys, specific::kInvalidKey, kError, "key " + std::to_string(key) + " names nothing",
         routine);
}

[[gnu::noinline, gnu::cold]] void reportNotSegment(long key, const Item& item, const char* routine) {
  report(category::kKeys, specific::kWrongKind, kError,
         "key " + std::to_string(key) + " is a " + kindWord(item.kind) + ", not a segment", routine);
}

}  // namespace

Item* itemForKey(long key, const char* routine, bool quiet) {
  Item* item = inKeyRange(key) ? Database::get().resolve(static_cast<Key>(key)) : nullptr;
  if (!item && !quiet) reportNoItem(key, routine);
  return item;
}

[[gnu::hot]] Segment* segmentForKey(long key, const char* routine) {
  Item* item = itemForKey(key, routine);
  if (!item) return nullptr;
  if (item->kind != Kind::Segment) {
    reportNotSegment(key, *item, routine);
    return nullptr;
  }
  return static_cast<Segment*>(item);
}

Segment* insertSegment(const char* routine) {
  Segment* seg = Database::get().open().currentSegment();
  if (!seg) report(category::kOpenClose, specific::kNothingOpen, kError, "no segment is open", routine);
  return seg;
}

[[gnu::hot]] void openSegment(Segment& seg) {
  Database::get().open().push(FrameKind::Segment, &seg, &seg);
}

namespace {

// Closing with no segment open, or with a geometry (or one of its parts) still open above it.
[[gnu::noinline, gnu::cold]] void closeUnusual(OpenStack& open, const char* routine) {
  if (!open.innermost(FrameKind::Segment)) {
    report(category::kOpenClose, specific::kNothingOpen, kError, "no segment is open", routine);
    return;
  }
  report(category::kOpenClose, specific::kWrongKind, kError,
         "a geometry or one of its parts is still open; closed with the segment", routine);
  open.pop(FrameKind::Segment);
}

}  // namespace

[[gnu::hot]] void closeSegment(const char* routine) {
  OpenStack& open = Database::get().open();
  const OpenFrame* top = open.top();
  if (top && top->kind == FrameKind::Segment)
    open.pop(FrameKind::Segment);
  else
    closeUnusual(open, routine);
}

void deleteItem(Item& item, const char* routine) {
  if (!item.owner) {
    report(category::kSegments, specific::kBadArgument, kError, "the root segment cannot be deleted",
           routine);
    return;
  }
  Database::get().destroy(item);
}

void deleteItems(std::vector<Item*> items, const char* routine) {
  const auto root = std::find_if(items.begin(), items.end(), [](const Item* i) { return !i->owner; });
  if (root != items.end()) {
    report(category::kSegments, specific::kBadArgument, kError, "the root segment cannot be deleted",
           routine);
    items.erase(std::remove_if(items.begin(), items.end(), [](const Item* i) { return !i->owner; }),
                items.end());
  }
  if (!items.empty()) Database::get().destroyAll(items);
}

namespace {

bool isInside(const Item* item, const Item& top) {
  for (; item; item = item->owner)
    if (item == &top) return true;
  return false;
}

}  // namespace

namespace {

// What a model's teardown may take: seg's tree, and the segments its includes name, and what those
// include in turn. Each region is a segment that something includes (or seg), walked down to the next
// such segment, which is a region of its own. A region stays when anything outside all regions, or in
// a region that stays, includes or styles it or a segment above it; what stays inside a region keeps
// the region too, and what stays inside seg is moved out before seg goes. Each segment met is noted
// in its own mark rather than in a set beside the tree: a teardown meets every definition a read made.
class IncludedRegions {
 public:
  explicit IncludedRegions(Segment& seg) : seg_(seg) {
    try {
      for (Segment* s = seg.owner; s; s = s->owner) {
        above_.push_back(s);
        s->mark = kAbove;
      }
      entry(seg, true);
      for (size_t next = 0; next < regions_.size(); ++next) walk(regions_[next], false);
      settle();
    } catch (...) {
      unmark();
      throw;
    }
  }
  ~IncludedRegions() { unmark(); }
  IncludedRegions(const IncludedRegions&) = delete;
  IncludedRegions& operator=(const IncludedRegions&) = delete;

  // The regions nothing keeps, and the kept ones right inside seg.
  template <class Fn>
  void forDoomed(Fn&& fn) const {
    for (uint32_t r : regions_)
      if (r != 0 && !entries_[r].kept) fn(*entries_[r].seg);
  }
  template <class Fn>
  void forKeptInSeg(Fn&& fn) const {
    for (uint32_t r : regions_)
      if (r != 0 && entries_[r].kept && entries_[r].parent == 0) fn(*entries_[r].seg);
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr uint32_t kAbove = UINT32_MAX;  // the mark of a segment seg lies in
  // A segment met: a region, or a target of a link that no walk made one (yet).
  struct Entry {
    Segment* seg;
    uint32_t parent;        // the region it was met inside; kNone when only includes lead to it
    uint32_t inside : 30;   // the links to it met in the walks (no more than it has referrers)
    uint32_t region : 1;
    uint32_t kept : 1;
  };

  // The marks go back to none, whatever is deleted next.
  void unmark() {
    for (Segment* s : above_) s->mark = 0;
    for (const Entry& e : entries_) e.seg->mark = 0;
  }

  static bool referred(const Segment& s) {
    for (const Item* ref : s.extras().referrers)
      if (!ref->dead) return true;
    return false;
  }

  // The entry of s (its index), made when missing; a region from now on when asked. kNone for a
  // segment seg lies in.
  uint32_t entry(Segment& s, bool region, uint32_t parent = kNone) {
    if (s.mark == kAbove) return kNone;
    uint32_t e = s.mark - 1;
    if (s.mark == 0) {
      e = static_cast<uint32_t>(entries_.size());
      entries_.push_back(Entry{&s, kNone, 0, 0, 0});
      s.mark = e + 1;
    }
    Entry& en = entries_[e];
    if (region && !en.region) {
      en.region = 1;
      regions_.push_back(e);
    }
    if (region && en.parent == kNone) en.parent = parent;
    return e;
  }

  // Walks region r down to the regions below it: the links met count for their targets, or, when r is
  // kept (again), keep them and what it holds.
  void walk(uint32_t r, bool keeping) {
    auto visit = [&](Item* item) {
      if (item->dead) return false;
      if (item->kind == Kind::Segment) {
        Segment& s = *static_cast<Segment*>(item);
        if (!referred(s)) return true;
        // Met inside r: each keeps the other while it stays, but a region inside seg does not keep seg.
        const uint32_t inner = entry(s, true, r);
        if (keeping) keep(inner);
        return false;
      }
      if (item->kind != Kind::Include && item->kind != Kind::Style) return false;
      Segment* target = item->kind == Kind::Include ? static_cast<Include*>(item)->target
                                                    : static_cast<Style*>(item)->target;
      if (!target || target->dead) return false;
      const uint32_t t = entry(*target, item->kind == Kind::Include && target != &seg_);
      if (t == kNone) return false;
      if (keeping)
        keep(t);
      else
        ++entries_[t].inside;
      return false;
    };
    walkBelow(*entries_[r].seg, SIZE_MAX, visit, stack_);
  }

  void keep(uint32_t r) {
    Entry& e = entries_[r];
    if (r == 0 || !e.region || e.kept) return;
    e.kept = 1;
    kept_.push_back(r);
  }

  // Whether s or a segment above it is included or styled. Nothing a walk met lies there (it would
  // be a region), so that keeps what is below. Each segment is asked once: many regions under one
  // deep chain cost the chain once.
  bool referredAbove(Segment* s) {
    std::vector<Segment*> path;
    int found = -1;
    for (; s && found < 0; s = s->owner) {
      found = answered_.get(s);
      if (found < 0 && referred(*s)) found = 1;
      if (found < 0) path.push_back(s);
    }
    for (Segment* p : path) answered_.add(p, found == 1);
    return found == 1;
  }

  // Which regions stay: those included or styled from outside all walked regions, or below a segment
  // that is, and what a region that stays keeps, walked again.
  void settle() {
    for (uint32_t r : regions_) {
      if (r == 0) continue;
      const Entry& e = entries_[r];
      size_t all = 0;
      for (const Item* ref : e.seg->extras().referrers) all += !ref->dead;
      // Met by an include only: what holds it is drawn where that is included.
      if (all > e.inside || (e.parent == kNone && referredAbove(e.seg->owner))) keep(r);
    }
    while (!kept_.empty()) {
      const uint32_t r = kept_.back();
      kept_.pop_back();
      const uint32_t parent = entries_[r].parent;
      if (parent != kNone) keep(parent);
      walk(r, true);
    }
  }

  Segment& seg_;
  std::vector<Segment*> above_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> regions_;  // the entries that are regions, in the order they became one, walked so
  std::vector<uint32_t> kept_;
  WalkStack stack_;
  PointerSlots answered_;
};

}  // namespace

void deleteIncluded(Segment& seg, bool withSegment, const char* routine) {
  std::vector<Item*> doomed;
  std::vector<Segment*> keptInSeg;
  try {
    const IncludedRegions regions(seg);
    regions.forDoomed([&](Segment& s) { doomed.push_back(&s); });
    if (withSegment && seg.owner) regions.forKeptInSeg([&](Segment& s) { keptInSeg.push_back(&s); });
    doomed.reserve(doomed.size() + 1);
  } catch (const std::bad_alloc&) {
    // No room to tell what its includes share with others: a teardown still ends, with the segment
    // alone, and what it included stays.
    if (!withSegment || !seg.owner) throw;
    Database::get().destroyWithoutMemory(seg);
    return;
  }
  if (withSegment && seg.owner) {
    Database& db = Database::get();
    for (Segment* s : keptInSeg) {
      if (!s->anonymous() && findChild(*seg.owner, s->name)) db.rename(*s, "");
      db.move(*s, *seg.owner);
    }
    doomed.push_back(&seg);
  }
  if (!doomed.empty()) deleteItems(std::move(doomed), routine);
}

namespace {

// deleteMadeSince when memory for its list ran out: rounds of a walk with a stack and a list of fixed
// size on the call stack, each item found freed alone. What lies deeper than the stack stays.
void deleteMadeSinceWithoutMemory(Segment& seg, uint64_t mark, const Item* except) {
  constexpr size_t kDepth = 64, kRound = 1024;
  Database& db = Database::get();
  for (;;) {
    // Keys, not items: freeing one may free another found (an include of it).
    Key found[kRound];
    size_t count = 0;
    std::pair<Segment*, size_t> stack[kDepth];
    size_t depth = 1;
    stack[0] = {&seg, 0};
    while (depth > 0 && count < kRound) {
      auto& [owner, next] = stack[depth - 1];
      if (next == owner->children.size()) {
        --depth;
        continue;
      }
      Item* item = owner->children[next++].get();
      if (item->dead || item == except) continue;
      if (item->seq > mark)
        found[count++] = item->original;
      else if (item->kind == Kind::Segment && depth < kDepth)
        stack[depth++] = {static_cast<Segment*>(item), 0};
    }
    if (count == 0) return;
    for (size_t i = 0; i < count; ++i)
      if (Item* item = db.byOriginal(found[i]); item && !item->dead) db.destroyWithoutMemory(*item);
  }
}

}  // namespace

void deleteMadeSince(Segment& seg, uint64_t mark, const Item* except, const char* routine) {
  std::vector<Item*> made;
  try {
    walkBelow(seg, SIZE_MAX, [&](Item* item) {
      if (item->dead || item == except) return false;
      if (item->seq <= mark) return true;
      made.push_back(item);
      return false;
    });
  } catch (const std::bad_alloc&) {
    deleteMadeSinceWithoutMemory(seg, mark, except);
    return;
  }
  if (!made.empty()) deleteItems(std::move(made), routine);
}

namespace {

// Splits a new path into its owner part and last component.
bool splitNewPath(std::string_view newPath, Segment*& owner, std::string& name, bool& keepName,
                  const char* routine) {
  ParsedPath parsed;
  std::string error;
  if (!parsePath(newPath, parsed, &error)) {
    report(category::kSegments, specific::kBadPath, kError, error, routine);
    return false;
  }
  if (parsed.components.empty()) {
    report(category::kSegments, specific::kBadPath, kError,
           "\"" + std::string(newPath) + "\" names no new segment", routine);
    return false;
  }
  PathComponent last = parsed.components.back();
  parsed.components.pop_back();
  if (last.type == PathComponent::Star) {
    keepName = true;
  } else if (last.type == PathComponent::Name) {
    keepName = false;
    name = last.name;
  } else {
    report(category::kSegments, specific::kBadPath, kError,
           "\"" + std::string(newPath) + "\" does not end in a name", routine);
    return false;
  }
  PathOptions options;
  options.create = true;
  owner = resolveParsed(parsed, options, &error);
  if (!owner) {
    report(category::kSegments, specific::kBadPath, kError, error, routine);
    return false;
  }
  return true;
}

}  // namespace

bool renameSegment(Segment& seg, std::string_view newPath, const char* routine) {
  if (!seg.owner) {
    report(category::kSegments, specific::kBadArgument, kError, "the root segment cannot be renamed",
           routine);
    return false;
  }
  Segment* owner = nullptr;
  std::string name;
  bool keepName = false;
  // Check the owner part without making it first: a path into the segment itself must change nothing.
  {
    ParsedPath parsed;
    std::string error;
    if (parsePath(newPath, parsed, &error) && !parsed.components.empty()) {
      parsed.components.pop_back();
      if (Segment* existing = resolveParsed(parsed, PathOptions{}, nullptr))
        if (isInside(existing, seg)) {
          report(category::kSegments, specific::kBadArgument, kError,
                 "a segment cannot move below itself", routine);
          return false;
        }
    }
  }
  if (!splitNewPath(newPath, owner, name, keepName, routine)) return false;
  if (isInside(owner, seg)) {
    report(category::kSegments, specific::kBadArgument, kError, "a segment cannot move below itself",
           routine);
    return false;
  }
  Database& db = Database::get();
  const std::string newName = keepName ? seg.name : name;
  Segment* clash = newName.empty() ? nullptr : findChild(*owner, newName);
  if (clash && clash != &seg) {
    report(category::kSegments, specific::kDuplicate, kError,
           "\"" + segmentPath(*owner) + "\" already holds a segment \"" + newName + "\"", routine);
    return false;
  }
  if (owner != seg.owner) {
    // Make it anonymous for the move so that the old name cannot clash on the way.
    db.rename(seg, "");
    db.move(seg, *owner);
  }
  db.rename(seg, newName);
  return true;
}

bool moveItem(Item& item, Segment& newOwner, const char* routine) {
  if (item.kind == Kind::Segment) {
    Segment& seg = static_cast<Segment&>(item);
    if (!seg.owner || isInside(&newOwner, seg)) {
      report(category::kSegments, specific::kBadArgument, kError,
             "a segment cannot move below itself", routine);
      return false;
    }
    if (!seg.anonymous()) {
      Segment* clash = findChild(newOwner, seg.name);
      if (clash && clash != &seg) {
        report(category::kSegments, specific::kDuplicate, kError,
               "\"" + segmentPath(newOwner) + "\" already holds a segment \"" + seg.name + "\"",
               routine);
        return false;
      }
    }
  }
  if (!Database::get().move(item, newOwner)) {
    report(category::kSegments, specific::kBadArgument, kError, "the item cannot be moved there",
           routine);
    return false;
  }
  return true;
}

Segment* copySegment(Segment& seg, std::string_view newPath, std::unordered_map<Key, Key>* mapping,
                     const char* routine) {
  Segment* owner = nullptr;
  std::string name;
  bool keepName = false;
  if (!splitNewPath(newPath, owner, name, keepName, routine)) return nullptr;
  const std::string newName = keepName ? seg.name : name;
  if (!newName.empty() && findChild(*owner, newName)) {
    report(category::kSegments, specific::kDuplicate, kError,
           "\"" + segmentPath(*owner) + "\" already holds a segment \"" + newName + "\"", routine);
    return nullptr;
  }
  Database& db = Database::get();
  // Copy under an anonymous name first, then give it its name: the copy may land beside the original.
  Item* made = db.copy(seg, *owner, mapping);
  if (!made) return nullptr;
  Segment* copy = static_cast<Segment*>(made);
  if (copy->name != newName) {
    // db.copy linked it under the source's name, which is free here or equal to newName.
    db.rename(*copy, newName);
  }
  // A copied link whose target reaches back to its new place would close a cycle: it is dropped.
  std::vector<Item*> cyclic;
  std::vector<Segment*> stack{copy};
  while (!stack.empty()) {
    Segment* s = stack.back();
    stack.pop_back();
    for (const auto& c : s->children) {
      if (c->dead) continue;
      if (c->kind == Kind::Segment)
        stack.push_back(static_cast<Segment*>(c.get()));
      else if (Segment* t = linkTarget(*c))
        if (reaches(*t, *s)) cyclic.push_back(c.get());
    }
  }
  for (Item* link : cyclic) {
    report(category::kSegments, specific::kBadArgument, kError,
           "a copied link in \"" + segmentPath(*link->owner) + "\" would close a cycle and is left out", routine);
    deleteItem(*link, routine);
  }
  return copy;
}

Include* includeSegment(Segment& target, const char* routine) {
  Segment* into = insertSegment(routine);
  if (!into) return nullptr;
  if (closesCycle(*into, target, routine)) return nullptr;
  auto inc = std::make_unique<Include>();
  inc->target = &target;
  return Database::get().adopt(*into, std::move(inc));
}

Style* styleSegment(Segment* target, std::string_view namedStyle, const std::string* condition,
                    const char* routine) {
  Segment* into = insertSegment(routine);
  if (!into) return nullptr;
  if (target && closesCycle(*into, *target, routine)) return nullptr;
  auto style = std::make_unique<Style>();
  style->target = target;
  style->namedStyle = std::string(namedStyle);
  if (condition) {
    style->conditional = true;
    style->condition = *condition;
    style->parsed = std::make_shared<const Condition>(*condition);
  }
  return Database::get().adopt(*into, std::move(style));
}

void noteConditionNeverHolds(const Style& style) {
  if (style.conditionNoted.exchange(true)) return;
  const std::string where = style.owner ? " in " + segmentPath(*style.owner) : std::string();
  reportError(category::kOptionText, specific::kBadOptionText, kWarning,
              "the condition \"" + style.condition + "\" of a conditional style" + where +
                  " does not parse: the style never applies",
              "conditional style");
}

long noteConditionsThatNeverHold(Segment& seg) {
  long found = 0;
  std::unordered_set<const Segment*> seen{&seg};
  std::vector<Segment*> todo{&seg};
  auto reach = [&](Segment* s) {
    if (s && !s->dead && seen.insert(s).second) todo.push_back(s);
  };
  while (!todo.empty()) {
    Segment* s = todo.back();
    todo.pop_back();
    for (auto& c : s->children) {
      Item* item = c.get();
      if (item->dead) continue;
      if (item->kind == Kind::Segment) reach(static_cast<Segment*>(item));
      if (item->kind == Kind::Include) reach(static_cast<Include*>(item)->target);
      if (item->kind != Kind::Style) continue;
      const Style& st = *static_cast<const Style*>(item);
      reach(st.target);
      if (st.conditional && st.parsed && !st.parsed->Valid()) {
        noteConditionNeverHolds(st);
        ++found;
      }
    }
  }
  return found;
}

Reference* referenceItem(Item& target, const char* routine) {
  Segment* into = insertSegment(routine);
  if (!into) return nullptr;
  if (target.kind == Kind::Segment && closesCycle(*into, static_cast<Segment&>(target), routine)) return nullptr;
  auto ref = std::make_unique<Reference>();
  ref->target = target.original;
  return Database::get().adopt(*into, std::move(ref));
}

}  // namespace zelvar
