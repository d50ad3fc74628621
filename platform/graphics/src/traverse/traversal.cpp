#include "traverse/traversal.h"

#include "core/database.h"
#include "traverse/local_attributes.h"

#include <algorithm>
#include <cctype>
#include <string>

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

void pushSegment(NetState& st, const Segment& seg) {
  st.chain.push_back(&seg);
  enterDriverIfAny(st, seg);
  applyLocalAttributes(st, seg);
}

}  // namespace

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

NetState Traversal::stateAt(const Item& item, const std::vector<const Item*>& above) {
  NetState st;
  std::vector<const Item*> chain = above;
  if (chain.empty()) {
    for (const Segment* s = item.owner; s; s = s->owner) chain.push_back(s);
    std::reverse(chain.begin(), chain.end());
  }
  chain.push_back(&item);
  for (const Item* it : chain) {
    if (it->kind == Kind::Segment) {
      pushSegment(st, *static_cast<const Segment*>(it));
    } else {
      st.chain.push_back(it);
      applyLocalAttributes(st, *it);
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

void Traversal::enter(const NetState& st, const Segment& seg) {
  if (seg.dead) return;
  if (options_.honourExclude && st.excludeBounding) return;
  if (prunedByCondition(st, seg)) return;
  if (!consumer_.enterSegment(st, seg)) return;
  visitContents(st, seg);
  consumer_.leaveSegment(st, seg);
}

void Traversal::visitContents(const NetState& st, const Segment& seg) {
  // A snapshot: consumers and callbacks may add or delete children while we walk.
  std::vector<const Item*> kids;
  kids.reserve(seg.children.size());
  for (const auto& c : seg.children) kids.push_back(c.get());
  // Geometry first, then subsegments, so a segment's own drawing precedes its children's.
  for (const Item* k : kids)
    if (k->kind != Kind::Segment && !k->dead) visitItem(st, *k);
  for (const Item* k : kids)
    if (k->kind == Kind::Segment && !k->dead) visitItem(st, *k);
}

void Traversal::visitItem(const NetState& st, const Item& item) {
  if (item.dead) return;
  switch (item.kind) {
    case Kind::Segment: {
      NetState s = st;
      pushSegment(s, static_cast<const Segment&>(item));
      enter(s, static_cast<const Segment&>(item));
      return;
    }
    case Kind::Style:
      return;
    case Kind::Include: {
      const Segment* target = static_cast<const Include&>(item).target;
      if (!target || target->dead || st.depth >= options_.maxDepth) return;
      NetState s = st;
      s.depth++;
      s.chain.push_back(&item);
      applyLocalAttributes(s, item);
      pushSegment(s, *target);
      enter(s, *target);
      return;
    }
    case Kind::Reference: {
      const Item* target = Database::get().byOriginal(static_cast<const Reference&>(item).target);
      if (!target || target->dead || st.depth >= options_.maxDepth) return;
      NetState s = st;
      s.depth++;
      s.chain.push_back(&item);
      applyLocalAttributes(s, item);
      if (target->kind == Kind::Segment) {
        pushSegment(s, *static_cast<const Segment*>(target));
        enter(s, *static_cast<const Segment*>(target));
      } else if (target->isGeometry()) {
        visitItem(s, *target);
      }
      return;
    }
    default:
      break;
  }
  if (!item.isGeometry()) return;
  NetState s = st;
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
