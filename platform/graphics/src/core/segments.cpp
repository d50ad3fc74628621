#include "core/segments.h"

#include "attrs/attribute_set.h"
#include "attrs/user_data.h"
#include "core/database.h"
#include "core/path.h"
#include "options/expr.h"
#include "options/filters.h"
#include "system/errors.h"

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
  deleteItems({&item}, routine);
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

void deleteIncluded(Segment& seg, bool withSegment, const char* routine) {
  constexpr size_t kDeepest = 256;
  std::vector<Item*> doomed;
  walkBelow(seg, kDeepest, [&](Item* item) {
    if (item->dead) return false;
    if (item->kind == Kind::Include) {
      Segment* target = static_cast<Include*>(item)->target;
      if (target && !target->dead && !(withSegment && isInside(target, seg))) doomed.push_back(target);
    }
    return true;
  });
  if (withSegment) doomed.push_back(&seg);
  // A segment included twice is listed twice: the deletion skips what went already.
  if (!doomed.empty()) deleteItems(std::move(doomed), routine);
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
