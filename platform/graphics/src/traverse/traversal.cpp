#include "traverse/traversal.h"

#include "attrs/attribute_set.h"
#include "core/database.h"
#include "traverse/local_attributes.h"
#include "traverse/walk_budget.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace zelvar {

namespace {

DeviceSizeFn gDeviceSize = nullptr;
SubscreenFn gSubscreen = nullptr;

bool sameName(const std::string& a, const char* b) {
  size_t n = std::char_traits<char>::length(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

void enterDriverIfAny(NetState& st, const Segment& seg) {
  if (driverOf(seg) != &seg) return;
  double w = 640, h = 480;  // a window driver's size when the drivers module says nothing
  if (gDeviceSize && !gDeviceSize(seg, w, h)) {
    w = 640;
    h = 480;
  }
  st.view.pixelWidth = w;
  st.view.pixelHeight = h;
  st.view.hasDriver = true;
  st.view.windows.clear();
  // A subscreen places the driver's window inside the device: the outermost window of the chain.
  double sub[4];
  if (gSubscreen && gSubscreen(seg, sub)) st.view.windows.push_back(WindowRect{sub[0], sub[1], sub[2], sub[3]});
  st.windowSegment = &seg;
}

// A copy of `st` for the items about to go below it: its chain is shared, not copied.
NetState below(const NetState& st) { return st; }

void pushSegment(NetState& st, const Segment& seg, bool spacesOnly = false) {
  st.chain.push_back(&seg);
  enterDriverIfAny(st, seg);
  applyLocalAttributes(st, seg, spacesOnly);
}

std::atomic<uint64_t> gChainCopies{0};

}  // namespace

ItemChain& ItemChain::operator=(const ItemChain& o) {
  if (this == &o) return *this;
  std::shared_ptr<Buffer> keep = o.buf_;
  const size_t n = o.n_;
  release();
  buf_ = std::move(keep);
  n_ = n;
  hold();
  return *this;
}

ItemChain& ItemChain::operator=(ItemChain&& o) noexcept {
  if (this == &o) return *this;
  release();
  buf_ = std::move(o.buf_);
  n_ = o.n_;
  o.n_ = 0;
  return *this;
}

void ItemChain::clear() {
  release();
  buf_.reset();
  n_ = 0;
}

void ItemChain::push_back(const Item* item) {
  if (!buf_) {
    buf_ = std::make_shared<Buffer>();
    buf_->items.reserve(16);
    buf_->held.assign(1, 1);
    n_ = 0;
  }
  Buffer* b = buf_.get();
  if (b->items.size() > n_) {
    // Another state of the walk went further down this way: the same item is read as it stands, and
    // items no chain reads any more make room. A chain still reading them keeps them, and this one
    // takes its own buffer.
    if (b->items[n_] == item) {
      --b->held[n_];
      ++b->held[++n_];
      return;
    }
    bool read = false;
    for (size_t k = n_ + 1; k < b->held.size() && !read; ++k) read = b->held[k] != 0;
    if (read) {
      auto own = std::make_shared<Buffer>();
      own->items.reserve(std::max<size_t>(16, 2 * n_));
      own->items.assign(b->items.begin(), b->items.begin() + static_cast<std::ptrdiff_t>(n_));
      own->held.assign(n_ + 1, 0);
      own->held[n_] = 1;
      --b->held[n_];
      buf_ = std::move(own);
      b = buf_.get();
      gChainCopies.fetch_add(n_, std::memory_order_relaxed);
    } else {
      b->items.resize(n_);
      b->held.resize(n_ + 1);
    }
  }
  b->items.push_back(item);
  b->held.push_back(1);
  --b->held[n_++];
}

uint64_t ItemChain::itemsCopied() { return gChainCopies.load(std::memory_order_relaxed); }

bool holdsBelow(const Segment& top, SegmentFacts& known, bool (*holds)(const Item&), bool styles) {
  if (const int fact = known.get(&top); fact >= 0) return fact;
  struct Frame {
    const Segment* seg;
    size_t next;
    bool holds;
  };
  std::vector<Frame> stack{{&top, 0, holds(top)}};
  known.add(&top);  // false while it is worked out: a cycle adds nothing
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.holds || f.next == f.seg->children.size()) {
      const bool found = f.holds;
      known.set(f.seg, found);
      stack.pop_back();
      if (!stack.empty()) stack.back().holds = stack.back().holds || found;
      continue;
    }
    const Item* item = f.seg->children[f.next++].get();
    if (item->dead) continue;
    if (holds(*item)) {
      f.holds = true;
      continue;
    }
    if (item->kind == Kind::Include || item->kind == Kind::Reference || (styles && item->kind == Kind::Style)) {
      item = item->kind == Kind::Style ? static_cast<const Style*>(item)->target : Database::get().usedBy(*item);
      if (!item || item->dead) continue;
      if (item->kind != Kind::Segment) {
        f.holds = holds(*item);
        continue;
      }
    }
    if (item->kind == Kind::Segment) {
      const auto* seg = static_cast<const Segment*>(item);
      const int fact = known.add(seg);
      if (fact < 0) stack.push_back({seg, 0, holds(*seg)});
      else f.holds = fact;
    }
  }
  return known.get(&top) == 1;
}

void setDeviceSizeProvider(DeviceSizeFn fn) { gDeviceSize = fn; }
void setSubscreenProvider(SubscreenFn fn) { gSubscreen = fn; }

const Segment* driverOf(const Segment& segment) {
  const Segment* root = Database::get().root();
  for (const Segment* s = &segment; s; s = s->owner) {
    const Segment* type = s->owner;
    const Segment* drivers = type ? type->owner : nullptr;
    if (drivers && drivers->owner == root && sameName(drivers->name, "driver")) return s;
  }
  return nullptr;
}

Consumer::~Consumer() = default;
bool Consumer::enterSegment(const NetState&, const Segment&) { return true; }
void Consumer::leaveSegment(const NetState&, const Segment&) {}
bool Consumer::follow(const Segment&) { return true; }

const Segment* NetState::segment() const {
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if ((*it)->kind == Kind::Segment) return static_cast<const Segment*>(*it);
  return nullptr;
}

std::vector<Key> NetState::keyPath(const Item* innermost) const {
  std::vector<Key> keys;
  if (innermost && (chain.empty() || chain.back() != innermost)) keys.push_back(innermost->key());
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) keys.push_back((*it)->key());
  return keys;
}

Traversal::Traversal(Consumer& consumer, TraversalOptions options) : consumer_(consumer), options_(options) {}

NetState Traversal::stateAt(const Item& item, const std::vector<const Item*>& above, bool spacesOnly) {
  NetState st;
  std::vector<const Item*> chain = above;
  if (chain.empty()) {
    for (const Segment* s = item.owner; s; s = s->owner) chain.push_back(s);
    std::reverse(chain.begin(), chain.end());
  }
  chain.push_back(&item);
  for (const Item* it : chain) {
    if (it->kind == Kind::Segment) {
      pushSegment(st, *static_cast<const Segment*>(it), spacesOnly);
    } else {
      st.shared = st.shared || it->kind == Kind::Include || it->kind == Kind::Reference;
      st.chain.push_back(it);
      applyLocalAttributes(st, *it, spacesOnly);
    }
  }
  return st;
}

void Traversal::walk(const Segment& start) { walk(start, {}); }

void Traversal::walk(const Segment& start, const std::vector<const Item*>& above) {
  Database::TraversalGuard guard;
  NetState st;
  if (above.empty()) {
    st = stateAt(start);
  } else {
    std::vector<const Item*> outer(above);
    if (!outer.empty() && outer.back() == &start) outer.pop_back();
    st = stateAt(start, outer);
  }
  if (options_.selectabilityBelowDriver) {
    const Segment* driver = driverOf(start);
    for (size_t i = 0; i < st.chain.size(); ++i)
      if (st.chain[i] == driver) st.selectabilityFrom = i + 1;
    if (st.selectabilityFrom > 0) restrictSelectability(st);
  }
  enter(st, start);
}

bool Traversal::tooDeep(const NetState& st) {
  if (st.depth < options_.maxDepth) return false;
  deepCut_ = true;
  return true;
}

namespace {

// A named style: what it brings is known only when a walk resolves it.
bool namedStyle(const Item& item) {
  if (item.kind != Kind::Style) return false;
  const auto& style = static_cast<const Style&>(item);
  return !style.target && !style.namedStyle.empty();
}

// Whether the item could show under a visibility lock from above: lock keys of its own, a window or
// callbacks. A style brings its target's lock keys (holdsBelow follows it).
bool showsUnderLock(const Item& item) {
  if (namedStyle(item)) return true;
  const AttributeSet* a = item.attrs.get();
  if (!a) return false;
  const RareAttributes& r = a->Rare();
  return bool(r.window) || !r.callbacks.empty() || (a->rendering && !a->LockKeys().empty());
}

// Facts of segments, kept until the scene changes.
struct SceneFacts {
  SegmentFacts known;
  uint64_t version = 0;
  SegmentFacts& now() {
    if (version != Database::sceneVersion()) {
      known.clear();
      version = Database::sceneVersion();
    }
    return known;
  }
};

// Whether anything at or below the segment could: once a segment until the scene changes.
bool mayShowUnderLock(const Segment& top) {
  thread_local SceneFacts facts;
  return holdsBelow(top, facts.now(), &showsUnderLock, true);
}

// Whether the item may draw or be seen while drawing: geometry, references (their targets may be
// geometry), windows and callbacks.
bool mayDraw(const Item& item) {
  if (item.isGeometry() || item.kind == Kind::Reference || namedStyle(item)) return true;
  const AttributeSet* a = item.attrs.get();
  if (!a) return false;
  const RareAttributes& r = a->Rare();
  return bool(r.window) || !r.callbacks.empty();
}

}  // namespace

// A style's target may bring callbacks: styles are followed.
bool mayDrawBelow(const Segment& top) {
  thread_local SceneFacts facts;
  return holdsBelow(top, facts.now(), &mayDraw, true);
}

namespace {

// Whether the item could make something selectable while invisible: a selectability with "!" of its
// own (a style brings its target's).
bool forcesSelectable(const Item& item) {
  if (namedStyle(item)) return true;
  const AttributeSet* a = item.attrs.get();
  if (!a || !a->Rare().selectability) return false;
  for (const auto& e : a->Rare().selectability->entries)
    if (e.force) return true;
  return false;
}

// Whether anything at or below the segment could: once a segment until the scene changes.
bool mayForceSelectableBelow(const Segment& top) {
  thread_local SceneFacts facts;
  return holdsBelow(top, facts.now(), &forcesSelectable, true);
}

bool everythingOff(const VisibilitySpec& spec) {
  if (spec.entries.empty()) return false;
  for (const auto& e : spec.entries)
    if (e.on) return false;
  return true;
}

// Everything invisible and locked so, with no callback that would see it.
bool hiddenNet(const Net& net) {
  return net.LockedFor("visibility") && everythingOff(net.Visibility()) && net.Callbacks().empty();
}

}  // namespace

bool contentsHiddenUnderLock(const Net& net, const Segment& seg) {
  if (!hiddenNet(net)) return false;
  // The segment's own lock is what hides its contents: only what lies in them may show again.
  for (const auto& child : seg.children) {
    const Item* item = child.get();
    if (item->dead) continue;
    if (showsUnderLock(*item)) return false;
    if (item->kind == Kind::Include || item->kind == Kind::Reference || item->kind == Kind::Style) {
      item = item->kind == Kind::Style ? static_cast<const Style*>(item)->target : Database::get().usedBy(*item);
      if (!item || item->dead) continue;
    }
    if (item->kind == Kind::Segment ? mayShowUnderLock(static_cast<const Segment&>(*item)) : showsUnderLock(*item))
      return false;
  }
  return true;
}

bool Traversal::hidden(const NetState& st, const Segment& seg) {
  if (!options_.pruneHidden || st.visible != 0 || st.forcedSelectable != 0) return false;
  return hiddenNet(netOf(st)) && !mayShowUnderLock(seg) &&
         !(options_.forSelection && mayForceSelectableBelow(seg));
}

bool Traversal::drawless(const NetState& st, const Item& include, const Segment& target) {
  // A callback from above sees every segment entered.
  return options_.passDrawless && !mayDraw(include) && !mayDrawBelow(target) && netOf(st).Callbacks().empty();
}

bool Traversal::open(const NetState& st, const Segment& seg) {
  if (seg.dead) return false;
  if (hidden(st, seg)) return false;
  if (options_.honourExclude && st.excludeBounding) return false;
  if (prunedByCondition(st, seg)) return false;
  return consumer_.enterSegment(st, seg);
}

void Traversal::enter(const NetState& st, const Segment& seg) {
  if (options_.budget && !options_.budget->segment()) return;
  if (!open(st, seg)) return;
  visitContents(st, seg);
  consumer_.leaveSegment(st, seg);
}

namespace {

// One segment being walked: its state, a snapshot of its children (consumers and callbacks may add
// or delete children while we walk) and how far the walk got. Geometry, includes and references
// come first, then subsegments, so a segment's own drawing precedes its children's.
struct WalkFrame {
  NetState st;
  const Segment* seg = nullptr;
  std::vector<const Item*> kids;
  size_t next = 0;
  bool segmentsPass = false;
};

void snapshot(WalkFrame& f) {
  f.kids.reserve(f.seg->children.size());
  for (const auto& c : f.seg->children) f.kids.push_back(c.get());
}

}  // namespace

// Without recursion: trees read from files may be thousands of segments deep.
void Traversal::visitContents(const NetState& state, const Segment& segment) {
  std::vector<WalkFrame> stack(1);
  stack[0].st = state;
  stack[0].seg = &segment;
  snapshot(stack[0]);
  WalkBudget* budget = options_.budget;
  // A segment entered through an include or reference charges the chain it is reached by: a chain of
  // definitions each using the one before is walked down again from every level.
  auto push = [&](NetState&& s, const Segment& seg, bool linked = false) {
    if (budget && !budget->segment(linked ? s.chain.size() : 0)) return;
    if (!open(s, seg)) return;
    WalkFrame f;
    f.st = std::move(s);
    f.seg = &seg;
    snapshot(f);
    stack.push_back(std::move(f));
  };
  while (!stack.empty()) {
    WalkFrame& f = stack.back();
    // Past the walk's bound: the segments entered are left, nothing more is visited.
    if (budget && budget->exhausted()) {
      f.next = f.kids.size();
      f.segmentsPass = true;
    }
    if (f.next == f.kids.size()) {
      if (!f.segmentsPass) {
        f.segmentsPass = true;
        f.next = 0;
        continue;
      }
      // The first frame is the caller's segment: entered and left by the caller.
      if (stack.size() > 1) consumer_.leaveSegment(f.st, *f.seg);
      stack.pop_back();
      continue;
    }
    const Item& item = *f.kids[f.next++];
    if (item.dead || (item.kind == Kind::Segment) != f.segmentsPass) continue;
    switch (item.kind) {
      case Kind::Segment: {
        // Nothing in an empty segment can be picked: its attributes need not be worked out. (A draw
        // still enters it, for what its consumer does on entering.)
        if (options_.forSelection && static_cast<const Segment&>(item).children.empty()) break;
        if (tooDeep(f.st)) break;
        NetState s = below(f.st);
        s.depth++;
        pushSegment(s, static_cast<const Segment&>(item));
        push(std::move(s), static_cast<const Segment&>(item));
        break;
      }
      case Kind::Style:
        break;
      case Kind::Include: {
        const Segment* target = static_cast<const Include&>(item).target;
        if (!target || target->dead || drawless(f.st, item, *target) || tooDeep(f.st) ||
            !consumer_.follow(*target))
          break;
        NetState s = below(f.st);
        s.depth++;
        s.shared = true;
        s.chain.push_back(&item);
        applyLocalAttributes(s, item);
        pushSegment(s, *target);
        push(std::move(s), *target, true);
        break;
      }
      case Kind::Reference: {
        const Item* target = Database::get().byOriginal(static_cast<const Reference&>(item).target);
        if (!target || target->dead || tooDeep(f.st)) break;
        if (target->kind == Kind::Segment && !consumer_.follow(*static_cast<const Segment*>(target))) break;
        NetState s = below(f.st);
        s.depth++;
        s.shared = true;
        s.chain.push_back(&item);
        applyLocalAttributes(s, item);
        if (target->kind == Kind::Segment) {
          pushSegment(s, *static_cast<const Segment*>(target));
          push(std::move(s), *static_cast<const Segment*>(target), true);
        } else if (target->isGeometry()) {
          visitItem(s, *target);
        }
        break;
      }
      default:
        visitItem(f.st, item);
        break;
    }
  }
}

// Geometry only (segments, includes and references are walked by visitContents).
void Traversal::visitItem(const NetState& st, const Item& item) {
  if (item.dead || !item.isGeometry()) return;
  // What is stored is met once, and its consumers' work along its chain is what its walk cost.
  if (options_.budget && !options_.budget->geometry(item, st.shared ? st.chain.size() : 0)) return;
  NetState s = below(st);
  s.chain.push_back(&item);
  applyLocalAttributes(s, item);
  if (options_.skipInvisible) {
    uint32_t bits = kindBitsOf(item);
    uint32_t allowed = options_.forSelection ? ((s.selectable & s.visible) | s.forcedSelectable) : s.visible;
    if ((bits & allowed) == 0) return;
  }
  consumer_.geometry(s, static_cast<const Geometry&>(item));
}

}  // namespace zelvar
