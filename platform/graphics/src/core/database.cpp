#include "core/database.h"

#include "core/path.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <functional>

namespace zelvar {

namespace {

// The change hooks run on every edit of the scene. Plain arrays are set before any static
// initialiser registers into them and are read with no guard; modules register a handful.
struct ChangeHooks {
  static constexpr int kMax = 8;
  Database::ChangeHook hooks[kMax];
  int count;
  // Some module may hold something to drop. Atomic only so that a cache made on another thread is
  // no data race; the scene's own thread is the one that reads it.
  std::atomic<bool> armed;

  void add(Database::ChangeHook hook) {
    assert(count < kMax && "more change hooks than the list holds");
    if (count < kMax) hooks[count++] = hook;
    arm();
  }
  void arm() { armed.store(true, std::memory_order_relaxed); }
  [[gnu::always_inline]] void run(Segment& segment) {
    if (armed.load(std::memory_order_relaxed)) runArmed(segment);
  }
  // Out of line: while nothing is cached the callers need no registers for the loop.
  [[gnu::noinline]] void runArmed(Segment& segment) {
    bool holding = false;
    for (int i = 0; i < count; ++i) holding |= hooks[i](segment);
    if (!holding) armed.store(false, std::memory_order_relaxed);
  }
};

ChangeHooks gChangeHooks = {};
ChangeHooks gItemEditHooks = {};

std::vector<Database::ResetHook>& resetHooks() {
  static std::vector<Database::ResetHook> hooks;
  return hooks;
}

// Every item of the subtree in document order (item first), without recursion: trees read from
// files may be deep.
void collect(Item& item, std::vector<Item*>& out) {
  std::vector<Item*> stack{&item};
  while (!stack.empty()) {
    Item* i = stack.back();
    stack.pop_back();
    out.push_back(i);
    if (i->kind != Kind::Segment) continue;
    auto& kids = static_cast<Segment*>(i)->children;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(it->get());
  }
}

bool inSubtree(const Item* item, const Item& top) {
  for (const Item* i = item; i; i = i->owner)
    if (i == &top) return true;
  return false;
}

// Anonymous segments and geometry, most of what a reader links, are in no index.
bool inIndex(const Item& item) {
  static_assert(Kind::Segment < Kind::Include && Kind::Include < Kind::Style &&
                    Kind::Style < Kind::Reference && Kind::Reference < Kind::Shell,
                "segments, includes and styles come first among the kinds");
  return item.kind <= Kind::Style &&
         (item.kind != Kind::Segment || !static_cast<const Segment&>(item).anonymous());
}

Segment* targetOf(Item& item) {
  if (item.kind == Kind::Include) return static_cast<Include&>(item).target;
  if (item.kind == Kind::Style) return static_cast<Style&>(item).target;
  return nullptr;
}

}  // namespace

Database::Database() { build(); }

const Item* Database::usedBy(const Item& use) const {
  if (use.kind == Kind::Include) return static_cast<const Include&>(use).target;
  if (use.kind == Kind::Reference) return byOriginal(static_cast<const Reference&>(use).target);
  return nullptr;
}

Database::~Database() {
  // Items may reach back into the database while freed (extensions); empty it in order.
  open_.clear();
  graveyard_.clear();
  root_.reset();
}

void Database::build() {
  root_ = std::make_unique<Segment>();
  registerKeys(*root_);
  auto child = [this](Segment& parent, const char* name) {
    auto seg = std::make_unique<Segment>();
    seg->name = name;
    return adopt(parent, std::move(seg));
  };
  child(*root_, "include library");
  child(*root_, "style library");
  Segment* driver = child(*root_, "driver");
  Segment* image = child(*driver, "image");
  child(*image, "window0");
  for (const char* type : {"null", "postscript", "hpgl2", "cgm3", "pdf"}) child(*driver, type);
  aliases_["?include library"] = "/include library";
  aliases_["?style library"] = "/style library";
  aliases_["?driver"] = "/driver";
  aliases_["?picture"] = "/driver/image/window0";
}

void Database::reset() {
  for (ResetHook hook : resetHooks()) hook();
  open_.clear();
  byOriginal_.clear();
  globalRenum_.clear();
  aliases_.clear();
  if (traversalDepth_ > 0) {
    graveyard_.push_back(std::move(root_));
  } else {
    graveyard_.clear();
    root_.reset();
  }
  nextKey_ = -2;
  sequence_ = 0;
  build();
}

// --- keys ---------------------------------------------------------------------------------------

Item* Database::resolveRenumbered(Key key) const {
  if (key == kNoKey) return nullptr;
  auto lookLocal = [key](const Segment* seg) -> Item* {
    if (!seg) return nullptr;
    return seg->extras().localRenum.find(key);
  };
  if (Item* item = lookLocal(open_.currentSegment())) return item;
  if (const OpenFrame* g = open_.innermost(FrameKind::Geometry))
    if (Item* item = lookLocal(g->seg)) return item;
  auto it = globalRenum_.find(key);
  return it == globalRenum_.end() ? nullptr : it->second;
}

Segment* Database::resolveSegment(Key key) const { return resolveAs<Segment>(key); }

Key Database::renumber(Item& item, Key newKey, char scope) {
  if (scope == 0) {
    unregisterKeys(item);
    item.renumScope = 0;
    item.renumbered = kNoKey;
    byOriginal_.set(item.original, &item);
    return item.original;
  }
  if (newKey < 0) return kNoKey;
  if (scope == 'l') {
    if (!item.owner) return kNoKey;
    Item* taken = item.owner->extras().localRenum.find(newKey);
    if (taken && taken != &item) return kNoKey;
  } else {
    auto it = globalRenum_.find(newKey);
    if (it != globalRenum_.end() && it->second != &item) return kNoKey;
  }
  // Drop the old renumbering, keep the original key.
  if (item.renumScope == 'l' && item.owner) item.owner->editExtras().localRenum.erase(item.renumbered);
  if (item.renumScope == 'g') globalRenum_.erase(item.renumbered);
  item.renumScope = scope;
  item.renumbered = newKey;
  if (scope == 'l')
    item.owner->editExtras().localRenum.set(newKey, &item);
  else
    globalRenum_[newKey] = &item;
  return newKey;
}

inline void Database::registerKeys(Item& item) {
  item.original = nextKey_;
  // Keys stay within 32 bits; a run that exhausts them wraps to the top of the range again rather
  // than producing -1.
  nextKey_ = nextKey_ == INT32_MIN ? -2 : nextKey_ - 1;
  item.seq = ++sequence_;
  byOriginal_.set(item.original, &item);
}

void Database::unregisterKeys(Item& item) {
  byOriginal_.erase(item.original, &item);
  if (item.renumScope == 'g') {
    auto g = globalRenum_.find(item.renumbered);
    if (g != globalRenum_.end() && g->second == &item) globalRenum_.erase(g);
  } else if (item.renumScope == 'l' && item.owner) {
    if (SegmentExtras* x = item.owner->existingExtras()) x->localRenum.erase(item.renumbered, &item);
  }
}

// --- building the tree --------------------------------------------------------------------------

[[gnu::hot]] void Database::link(Segment& owner, Item* item) {
  // Freed should its key find no room (memory exhausted), as the caller's holder would have.
  std::unique_ptr<Item> held(item);
  if (item->original == kNoKey) registerKeys(*item);
  item->owner = &owner;
  auto& kids = owner.children;
  // The usual case, an unindexed item with room beside its siblings, calls nothing more that may throw.
  if (inIndex(*item) || kids.size() == kids.capacity()) return linkIndexedOrGrown(owner, held.release());
  kids.emplace_back(held.release());
  changed(owner, true);
}

[[gnu::noinline]] void Database::linkIndexedOrGrown(Segment& owner, Item* item) {
  // The child first: an index that cannot take it leaves no entry naming a freed item.
  try {
    owner.children.emplace_back(item);
  } catch (...) {
    delete item;
    throw;
  }
  try {
    if (inIndex(*item)) indexLinked(owner, *item);
  } catch (...) {
    owner.children.pop_back();  // frees it
    throw;
  }
  changed(owner, true);
}

void Database::indexLinked(Segment& owner, Item& item) {
  if (Segment* target = targetOf(item)) target->editExtras().referrers.push_back(&item);
  if (item.kind == Kind::Segment)
    owner.editExtras().byName.add(static_cast<Segment&>(item));
  if (item.kind == Kind::Style) owner.editExtras().styles.push_back(static_cast<Style*>(&item));
}

void Database::registerDetached(Item& item) {
  if (item.original == kNoKey) registerKeys(item);
}

void Database::unregisterTree(Item& item) {
  std::vector<Item*> all;
  collect(item, all);
  for (Item* i : all) {
    unregisterKeys(*i);
    open_.forget(i);
  }
}

void Database::destroy(Item& item) {
  // In place: deleting one item needs no list made for it.
  Item* const one = &item;
  destroyEach({&one, &one + 1});
}

void Database::destroyAll(const std::vector<Item*>& items) {
  destroyEach({items.data(), items.data() + items.size()});
}

void Database::destroyEach(ItemSpan items) {
  // All the room the deletion needs is had before anything changes; when it cannot be had (a model's
  // teardown after memory ran out), the items go one at a time with none.
  DeletionRoom room;
  try {
    room = roomFor(items);
  } catch (const std::bad_alloc&) {
    for (Item* top : items)
      if (!top->dead) destroyWithoutMemory(*top);
    return;
  }
  std::vector<Key>& outside = room.outside;
  std::vector<std::pair<Segment*, Item*>>& owners = room.owners;  // each owner with a top item that leaves it
  // Segments outside the items whose referrer lists hold dying includes or styles: each list is
  // pruned once at the end, not searched once per referrer (a part used thousands of times).
  std::vector<Segment*>& pruned = room.pruned;
  for (Item* top : items) {
    // An item inside one listed before it went with that one.
    if (top->dead) continue;
    auto unlink = [&](Item* i) {
      if (i->kind == Kind::Segment) {
        // Includes and styles outside the subtree that target it die with it.
        if (SegmentExtras* x = static_cast<Segment*>(i)->existingExtras()) {
          for (Item* ref : x->referrers) {
            if (inSubtree(ref, *top)) continue;
            if (!ref->dead) outside.push_back(ref->original);
            // The target is freed before the referrer goes: it must not reach back into it.
            if (ref->kind == Kind::Include) static_cast<Include*>(ref)->target = nullptr;
            if (ref->kind == Kind::Style) static_cast<Style*>(ref)->target = nullptr;
          }
          x->referrers.clear();
        }
      } else if (Segment* target = targetOf(*i)) {
        if (!target->dead && !inSubtree(target, *top)) pruned.push_back(target);
      }
      unregisterKeys(*i);
      open_.forget(i);
      i->dead = true;
    };
    // One pass over the subtree.
    unlink(top);
    if (top->kind == Kind::Segment)
      walkBelow(static_cast<Segment&>(*top), SIZE_MAX, [&](Item* i) {
        unlink(i);
        return true;
      }, room.stack);
    if (Segment* owner = top->owner) owners.emplace_back(owner, top);
  }
  // Targets that went too need no pruning: a library deleted with its model is most of them.
  pruned.erase(std::remove_if(pruned.begin(), pruned.end(), [](const Segment* t) { return t->dead; }),
               pruned.end());
  std::sort(pruned.begin(), pruned.end());
  pruned.erase(std::unique(pruned.begin(), pruned.end()), pruned.end());
  for (Segment* target : pruned) {
    if (SegmentExtras* x = target->existingExtras()) {
      auto& refs = x->referrers;
      refs.erase(std::remove_if(refs.begin(), refs.end(), [](const Item* r) { return r->dead; }), refs.end());
    }
  }
  // An item inside one listed after it leaves an owner that goes whole: only live owners are pruned.
  owners.erase(std::remove_if(owners.begin(), owners.end(), [](const auto& o) { return o.first->dead; }),
               owners.end());
  std::sort(owners.begin(), owners.end());
  for (auto group = owners.begin(); group != owners.end();) {
    Segment* owner = group->first;
    auto groupEnd = group;
    while (groupEnd != owners.end() && groupEnd->first == owner) ++groupEnd;
    unindexNames(*owner, static_cast<size_t>(groupEnd - group), &*group);
    removeChildren(*owner, static_cast<size_t>(groupEnd - group), &*group);
    group = groupEnd;
  }
  // The includes and styles left pointing at nothing go together too: many of them in one owner (a
  // reader's definitions, each included and styled by its parent) cost one pass over it.
  std::vector<Item*>& refs = room.refs;
  for (Key k : outside)
    if (Item* ref = byOriginal(k); ref && !ref->dead) refs.push_back(ref);
  std::sort(refs.begin(), refs.end());
  refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
  if (!refs.empty()) destroyAll(refs);
  for (auto it = owners.begin(); it != owners.end(); ++it)
    if (it == owners.begin() || it[-1].first != it->first) changed(*it->first, true);
}

Database::DeletionRoom Database::roomFor(ItemSpan items) {
  // Counted over every listed item, also one inside another: more room than used, never less.
  DeletionRoom room;
  size_t referrers = 0, targets = 0, all = 0;
  auto count = [&](Item* i) {
    ++all;
    if (i->kind == Kind::Segment) {
      if (const SegmentExtras* x = static_cast<Segment*>(i)->existingExtras())
        referrers += x->referrers.size();
    } else if (targetOf(*i)) {
      ++targets;
    }
  };
  for (Item* top : items) {
    if (top->dead) continue;
    count(top);
    // The walk's stack grows here to the depth the deletion's own walk reaches.
    if (top->kind == Kind::Segment)
      walkBelow(static_cast<Segment&>(*top), SIZE_MAX, [&](Item* i) {
        count(i);
        return true;
      }, room.stack);
  }
  room.outside.reserve(referrers);
  room.refs.reserve(referrers);
  room.pruned.reserve(targets);
  room.owners.reserve(items.size());
  if (traversalDepth_ > 0) graveyard_.reserve(graveyard_.size() + all);
  return room;
}

void Database::destroyWithoutMemory(Item& top) {
  // The last child of the last child ... down to an item that holds none, until top itself goes.
  for (;;) {
    Item* leaf = &top;
    while (leaf->kind == Kind::Segment && !static_cast<Segment*>(leaf)->children.empty())
      leaf = static_cast<Segment*>(leaf)->children.back().get();
    destroyLeaf(*leaf);
    if (leaf == &top) return;
  }
}

void Database::destroyLeaf(Item& item) {
  if (item.kind == Kind::Segment) {
    // The includes and styles aimed at it go first; they hold nothing themselves.
    if (SegmentExtras* x = static_cast<Segment&>(item).existingExtras()) {
      while (!x->referrers.empty()) {
        Item* ref = x->referrers.back();
        x->referrers.pop_back();
        if (ref->kind == Kind::Include) static_cast<Include*>(ref)->target = nullptr;
        if (ref->kind == Kind::Style) static_cast<Style*>(ref)->target = nullptr;
        if (!ref->dead && ref != &item) destroyLeaf(*ref);
      }
    }
  } else if (Segment* target = targetOf(item)) {
    if (SegmentExtras* x = target->existingExtras()) {
      auto& refs = x->referrers;
      refs.erase(std::remove(refs.begin(), refs.end(), &item), refs.end());
    }
  }
  unregisterKeys(item);
  open_.forget(&item);
  item.dead = true;
  Segment* owner = item.owner;
  if (!owner) return;
  const std::pair<Segment*, Item*> gone{owner, &item};
  unindexNames(*owner, 1, &gone);
  removeChildren(*owner, 1, &gone);
  changed(*owner, true);
}

void Database::removeChildren(Segment& owner, size_t count, const std::pair<Segment*, Item*>* gone) {
  auto& kids = owner.children;
  auto free = [this](std::unique_ptr<Item>& child) {
    if (traversalDepth_ == 0) return;
    try {
      graveyard_.push_back(std::move(child));
    } catch (const std::bad_alloc&) {
      child.release();  // a walk may still read it: left unfreed rather than freed under the walk
    }
  };
  // A few children: looked for from the end, where deletion mostly happens (the newest first), so
  // that deleting many children one by one is not quadratic in their number.
  const size_t kFew = 8;
  if (count <= kFew) {
    auto going = [count, gone](const Item* item) {
      for (size_t i = 0; i < count; ++i)
        if (gone[i].second == item) return true;
      return false;
    };
    if (SegmentExtras* x = owner.existingExtras()) {
      auto& styles = x->styles;
      size_t left = 0;
      for (size_t i = 0; i < count; ++i) left += gone[i].second->kind == Kind::Style;
      for (size_t i = styles.size(); left > 0 && i-- > 0;)
        if (going(styles[i])) {
          styles.erase(styles.begin() + static_cast<std::ptrdiff_t>(i));
          --left;
        }
    }
    size_t left = count;
    for (size_t i = kids.size(); left > 0 && i-- > 0;)
      if (going(kids[i].get())) {
        free(kids[i]);
        kids.erase(kids.begin() + i);
        --left;
      }
    return;
  }
  // Many: one pass over the style list and the children. The style list first: its dead entries
  // are freed with the children below.
  if (SegmentExtras* x = owner.existingExtras()) {
    auto& styles = x->styles;
    styles.erase(std::remove_if(styles.begin(), styles.end(), [](const Style* st) { return st->dead; }),
                 styles.end());
  }
  auto keep = std::stable_partition(kids.begin(), kids.end(),
                                    [](const std::unique_ptr<Item>& p) { return !p->dead; });
  for (auto it = keep; it != kids.end(); ++it) free(*it);
  kids.erase(keep, kids.end());
}

void Database::unindexName(Segment& owner, Segment& seg) {
  if (seg.anonymous()) return;
  if (SegmentExtras* x = owner.existingExtras()) x->byName.erase(seg);
}

void Database::unindexNames(Segment& owner, size_t count, const std::pair<Segment*, Item*>* gone) {
  // Each name leaves the index in about the same time and allocates nothing, however many go.
  for (size_t i = 0; i < count; ++i)
    if (gone[i].second->kind == Kind::Segment) unindexName(owner, static_cast<Segment&>(*gone[i].second));
}

bool Database::rename(Segment& seg, const std::string& newName) {
  if (!seg.owner) return false;
  Segment* clash = newName.empty() ? nullptr : findChild(*seg.owner, newName);
  if (clash && clash != &seg) return false;
  unindexName(*seg.owner, seg);
  seg.name = newName;
  if (!seg.anonymous()) seg.owner->editExtras().byName.add(seg);
  return true;
}

bool Database::move(Item& item, Segment& newOwner) {
  if (!item.owner || item.dead || newOwner.dead) return false;
  if (inSubtree(&newOwner, item)) return false;
  Segment* oldOwner = item.owner;
  if (oldOwner == &newOwner) return true;
  if (item.kind == Kind::Segment) {
    Segment& seg = static_cast<Segment&>(item);
    if (!seg.anonymous() && findChild(newOwner, seg.name)) return false;
    unindexName(*oldOwner, seg);
    if (!seg.anonymous()) newOwner.editExtras().byName.add(seg);
  }
  auto& kids = oldOwner->children;
  auto it = std::find_if(kids.begin(), kids.end(),
                         [&item](const std::unique_ptr<Item>& p) { return p.get() == &item; });
  if (it == kids.end()) return false;
  std::unique_ptr<Item> holder = std::move(*it);
  kids.erase(it);
  if (item.kind == Kind::Style) {
    auto& styles = oldOwner->editExtras().styles;
    styles.erase(std::remove(styles.begin(), styles.end(), &item), styles.end());
    newOwner.editExtras().styles.push_back(static_cast<Style*>(&item));
  }
  if (item.renumScope == 'l') {
    oldOwner->editExtras().localRenum.erase(item.renumbered);
    if (newOwner.extras().localRenum.contains(item.renumbered)) {
      item.renumScope = 0;
      item.renumbered = kNoKey;
    } else {
      newOwner.editExtras().localRenum.set(item.renumbered, &item);
    }
  }
  item.owner = &newOwner;
  newOwner.children.push_back(std::move(holder));
  changed(*oldOwner);
  changed(newOwner);
  return true;
}

namespace {

// An unlinked copy of the item and its subtree, built wholly before anything is linked, so that a
// copy into the source's own subtree copies only what was there.
std::unique_ptr<Item> cloneTree(const Item& item, std::vector<std::pair<const Item*, Item*>>& pairs) {
  std::unique_ptr<Item> made;
  switch (item.kind) {
    case Kind::Segment: {
      auto seg = std::make_unique<Segment>();
      seg->name = static_cast<const Segment&>(item).name;
      for (const auto& c : static_cast<const Segment&>(item).children) {
        if (c->dead) continue;
        std::unique_ptr<Item> kid = cloneTree(*c, pairs);
        if (!kid) continue;
        kid->owner = seg.get();
        if (kid->kind == Kind::Segment) {
          Segment& ks = static_cast<Segment&>(*kid);
          if (!ks.anonymous()) seg->editExtras().byName.add(ks);
        }
        if (kid->kind == Kind::Style) seg->editExtras().styles.push_back(static_cast<Style*>(kid.get()));
        seg->children.push_back(std::move(kid));
      }
      made = std::move(seg);
      break;
    }
    case Kind::Include: {
      auto inc = std::make_unique<Include>();
      inc->target = static_cast<const Include&>(item).target;
      made = std::move(inc);
      break;
    }
    case Kind::Style: {
      const Style& from = static_cast<const Style&>(item);
      auto st = std::make_unique<Style>();
      st->target = from.target;
      st->namedStyle = from.namedStyle;
      st->condition = from.condition;
      st->parsed = from.parsed;
      st->conditional = from.conditional;
      made = std::move(st);
      break;
    }
    case Kind::Reference: {
      auto ref = std::make_unique<Reference>();
      ref->target = static_cast<const Reference&>(item).target;
      made = std::move(ref);
      break;
    }
    default:
      made = static_cast<const Geometry&>(item).clone();
      if (!made) return nullptr;
      break;
  }
  if (item.attrs) made->attrs = cloneAttributes(*item.attrs);
  if (item.user) made->user = cloneUserData(*item.user);
  pairs.emplace_back(&item, made.get());
  return made;
}

}  // namespace

Item* Database::copy(const Item& item, Segment& newOwner, std::unordered_map<Key, Key>* mapping) {
  std::vector<std::pair<const Item*, Item*>> pairs;
  std::unique_ptr<Item> made = cloneTree(item, pairs);
  if (!made) return nullptr;
  Item* raw = made.get();
  // Keys in document order: the copy first, then its contents.
  std::vector<Item*> all;
  collect(*raw, all);
  for (Item* i : all) {
    registerKeys(*i);
    if (i == raw) continue;
    if (Segment* target = targetOf(*i)) target->editExtras().referrers.push_back(i);
  }
  link(newOwner, made.release());
  if (mapping)
    for (const auto& [from, to] : pairs) (*mapping)[from->original] = to->original;
  return raw;
}

// --- traversal ----------------------------------------------------------------------------------

Database::TraversalGuard::TraversalGuard() { ++Database::get().traversalDepth_; }

Database::TraversalGuard::~TraversalGuard() {
  Database& db = Database::get();
  if (--db.traversalDepth_ == 0) db.graveyard_.clear();
}

// --- hooks --------------------------------------------------------------------------------------

void Database::addChangeHook(ChangeHook hook) { gChangeHooks.add(hook); }

void Database::addItemEditHook(ChangeHook hook) { gItemEditHooks.add(hook); }

void Database::armChangeHooks() {
  gChangeHooks.arm();
}

void Database::armItemEditHooks() {
  gItemEditHooks.arm();
}

[[gnu::hot]] void Database::changed(Segment& segment, bool itemsKept) {
  segment.contentStamp = bumpSceneVersion();
  gChangeHooks.run(segment);
  if (!itemsKept) gItemEditHooks.run(segment);
}

void Database::addResetHook(ResetHook hook) { resetHooks().push_back(hook); }

}  // namespace zelvar
