#include "attrs/net.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/database.h"
#include "core/path.h"
#include "core/segments.h"
#include "options/expr.h"
#include "system/errors.h"
#include "traverse/walk_depth.h"

namespace zelvar {

namespace {

NamedStyleResolver g_namedStyleResolver = nullptr;
constexpr int kMaxStyleDepth = 32;  // style chains through style targets; cycles are cut anyway

// Style chains cut at the depth limit, by the segment whose styles were not followed: each is said
// once (a net is worked out again after every change of the scene), until the system is reset.
struct StyleDepthNotes {
  std::mutex lock;
  std::unordered_set<Key> told;
};
StyleDepthNotes& styleDepthNotes() {
  static StyleDepthNotes* notes = [] {
    auto* n = new StyleDepthNotes;
    Database::addResetHook([] {
      std::lock_guard<std::mutex> hold(styleDepthNotes().lock);
      styleDepthNotes().told.clear();
    });
    return n;
  }();
  return *notes;
}

void noteStyleDepthCut(const Segment& styled, const Segment& stop) {
  StyleDepthNotes& notes = styleDepthNotes();
  {
    std::lock_guard<std::mutex> hold(notes.lock);
    if (notes.told.size() >= 4096) notes.told.clear();
    if (!notes.told.insert(stop.key()).second) return;
  }
  reportError(category::kAttributes, specific::kLeftOut, kWarning,
              "styles: the styles of \"" + segmentPath(styled) + "\" are nested more than " +
                  std::to_string(kMaxStyleDepth) + " levels deep: the styles of \"" + segmentPath(stop) +
                  "\" and what lies deeper are left out",
              "ZC_Style_Segment");
}

bool IsAncestorOrSelf(const Segment* a, const Item* of) {
  for (const Item* p = of; p; p = p->owner)
    if (p == a) return true;
  return false;
}

const Item* ResolveKey(long k) {
  if (k < INT32_MIN || k > INT32_MAX) return nullptr;
  return Database::get().resolve(static_cast<Key>(k));
}

bool Covered(const std::vector<std::string>& keys, const std::string& k) {
  for (const auto& key : keys)
    if (k == key || (k.size() > key.size() && k.compare(0, key.size(), key) == 0 && k[key.size()] == '='))
      return true;
  return false;
}

const std::string& TopItem(const std::string& item, std::string& buf) {
  size_t eq = item.find('=');
  if (eq == std::string::npos) return item;
  buf = item.substr(0, eq);
  return buf;
}

// The lock state a level's sets are applied under: the locks from above, and the level's own lock
// keys (which let a level set what it locks itself).
struct Locks {
  const std::vector<std::string>& locked;
  const std::vector<std::string>& ignored;
  const std::vector<std::string>* own = nullptr;
  bool Allowed(const std::string& key) const {
    if (!Covered(locked, key)) return true;
    return own && Covered(*own, key) && !Covered(ignored, key);
  }
};

}  // namespace

void SetNamedStyleResolver(NamedStyleResolver resolver) { g_namedStyleResolver = resolver; }

std::vector<const Item*> OwnerChain(const Item& item) {
  std::vector<const Item*> chain;
  for (const Item* p = &item; p; p = p->owner) chain.push_back(p);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

bool ExpandKeyPath(int count, const long* keys, std::vector<const Item*>& chainRootFirst) {
  chainRootFirst.clear();
  if (count == 0 || !keys) {
    const Item* open = Database::get().open().currentItem();
    if (!open) return false;
    chainRootFirst = OwnerChain(*open);
    return true;
  }
  if (count < 0 || keys[0] == -1) return false;
  std::vector<const Item*> inner;
  const Item* first = ResolveKey(keys[0]);
  if (!first) return false;
  inner.push_back(first);
  const Item* cur = first;
  if (first->kind != Kind::Segment && first->owner) {
    cur = first->owner;
    inner.push_back(cur);
  }
  auto climbTo = [&](const Item* target) {
    while (cur != target && cur->owner) {
      cur = cur->owner;
      inner.push_back(cur);
    }
  };
  for (int i = 1; i < count; ++i) {
    if (keys[i] == -1) break;
    const Item* it = ResolveKey(keys[i]);
    if (!it) return false;
    if (it->kind == Kind::Include || it->kind == Kind::Style) {
      const Segment* target = it->kind == Kind::Include ? static_cast<const Include*>(it)->target
                                                         : static_cast<const Style*>(it)->target;
      if (target && IsAncestorOrSelf(target, cur)) climbTo(target);
      if (!it->owner) return false;
      cur = it->owner;
      inner.push_back(cur);
    } else if (it->kind == Kind::Segment && IsAncestorOrSelf(static_cast<const Segment*>(it), cur)) {
      climbTo(it);
    } else {
      // an explicit hop
      inner.push_back(it);
      cur = it;
      if (it->kind != Kind::Segment && it->owner) {
        cur = it->owner;
        inner.push_back(cur);
      }
    }
  }
  while (cur->owner) {
    cur = cur->owner;
    inner.push_back(cur);
  }
  chainRootFirst.assign(inner.rbegin(), inner.rend());
  return true;
}

// ---- nodes -----------------------------------------------------------------------------------------

namespace {

std::atomic<uint64_t> g_styleResolutions{0};

struct LockState {
  std::vector<std::string> locked, ignored;
};

const std::shared_ptr<const LockState>& NoLocks() {
  static const auto none = std::make_shared<const LockState>();
  return none;
}

const std::shared_ptr<const std::vector<std::string>>& NoConditions() {
  static const auto none = std::make_shared<const std::vector<std::string>>();
  return none;
}

}  // namespace

struct NetNode {
  NetNodePtr parent;
  const Item* item = nullptr;
  std::vector<const AttributeSet*> sets;  // styles' then the item's own, weakest first
  const UserData* user = nullptr;         // own user data only (styles do not carry it)
  uint64_t version = 0;
  std::shared_ptr<const std::vector<std::string>> conditions;  // in effect from this level down
  std::vector<std::string> ownLocks, ownIgnores;
  std::shared_ptr<const LockState> locksIn, locksOut;

  // Each class once a node, from the owner's value; a level that sets nothing of a class shares its
  // owner's value rather than a copy of it.
  template <class T>
  using Memo = std::shared_ptr<const T>;
  mutable Memo<ColorSpec> color;
  mutable Memo<const ColorMap*> colorMap;  // null inside: the built-in map
  mutable Memo<VisibilitySpec> visibility, selectability;
  mutable Memo<OptionTree> heuristics, rendering, driverOptions, textFont;
  mutable Memo<std::vector<std::pair<std::string, std::string>>> callbacks;
  mutable Memo<std::optional<CameraValue>> camera;
  mutable Memo<std::optional<std::array<float, 3>>> textPath;
  template <class Member, class Value>
  using Keyed = std::vector<std::pair<Member, Memo<std::optional<Value>>>>;
  mutable Keyed<OnDemand<std::string> RareAttributes::*, std::string> strings, sizes;
  mutable Keyed<OnDemand<float> RareAttributes::*, float> floats;
  bool switches = false;  // some set of this level has visibility or selectability

  template <class F>
  void ForEachSet(F&& apply) const {
    const Locks locks{locksIn->locked, locksIn->ignored, &ownLocks};
    for (const AttributeSet* s : sets) apply(*s, locks);
  }
};

namespace {

// Keeps the last of each set: applying a set again changes nothing but what it sets, and a later
// application wins over an earlier one, so the net is the same (a style reached twice is applied once).
void DropRepeats(std::vector<const AttributeSet*>& sets, size_t from) {
  const size_t n = sets.size() - from;
  if (n < 2) return;
  std::vector<const AttributeSet*> kept;
  kept.reserve(n);
  std::unordered_set<const AttributeSet*> seen;
  for (size_t i = sets.size(); i-- > from;) {
    const bool again = n <= 16 ? std::find(kept.begin(), kept.end(), sets[i]) != kept.end()
                               : !seen.insert(sets[i]).second;
    if (!again) kept.push_back(sets[i]);
  }
  if (kept.size() == sets.size() - from) return;
  sets.resize(from);
  sets.insert(sets.end(), kept.rbegin(), kept.rend());
}

// What styling with a segment adds, known by the segment, how deep in the style chain it is reached
// and the conditions in effect there: the same for every path that reaches it.
struct Contribution {
  std::vector<const AttributeSet*> sets;
  std::vector<std::string> conditionsAdded;  // in the order they were added
};

// Known by the target, the depth of styles it is reached at and the conditions in effect there (one
// text, empty where none are set).
struct ContributionKey {
  const Segment* target;
  size_t depth;
  std::string conditions;
  bool operator==(const ContributionKey& o) const {
    return target == o.target && depth == o.depth && conditions == o.conditions;
  }
};

struct ContributionKeyHash {
  size_t operator()(const ContributionKey& k) const {
    return std::hash<const void*>()(k.target) ^ (k.depth * 0x9e3779b97f4a7c15ull) ^
           std::hash<std::string>()(k.conditions);
  }
};

class ContributionCache {
 public:
  const Contribution* Find(const ContributionKey& key) {
    Refresh();
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second;
  }
  void Put(ContributionKey key, Contribution c) {
    Refresh();
    if (map_.size() >= kMaxEntries) map_.clear();
    map_.emplace(std::move(key), std::move(c));
  }

 private:
  static constexpr size_t kMaxEntries = 1 << 16;
  void Refresh() {
    const uint64_t v = Database::sceneVersion();
    if (v != version_) {
      map_.clear();
      version_ = v;
    }
  }
  std::unordered_map<ContributionKey, Contribution, ContributionKeyHash> map_;
  uint64_t version_ = ~uint64_t(0);
};

ContributionCache& Contributions() {
  thread_local ContributionCache cache;
  return cache;
}

struct Collector {
  explicit Collector(std::vector<std::string>& c) : conditions(c) {}
  std::vector<std::string>& conditions;
  std::vector<const Segment*> visiting;
  bool cycleCut = false;  // a style was passed over because its target is on the way here
  const Segment* depthCut = nullptr;  // the first segment whose styles lie past the depth limit
  // The first `indexed` of conditions, looked up by name once they are many: a segment may set
  // thousands, and each is tested against those before it.
  std::unordered_set<std::string> index;
  size_t indexed = 0;

  bool Has(const std::string& n) {
    if (conditions.size() <= 16) return std::find(conditions.begin(), conditions.end(), n) != conditions.end();
    for (; indexed < conditions.size(); ++indexed) index.insert(conditions[indexed]);
    return index.count(n) != 0;
  }
  void Add(const std::string& c) {
    if (!Has(c)) conditions.push_back(c);
  }
  bool Holds(const Style& st) {
    auto has = [&](const std::string& n) { return Has(n); };
    if (st.parsed && !st.parsed->Valid()) noteConditionNeverHolds(st);
    return st.parsed ? st.parsed->Holds(has) : EvaluateCondition(st.condition, has);
  }
  void AddConditions(const AttributeSet* a) {
    if (!a) return;
    for (const auto& c : a->Rare().conditions) Add(c);
  }
  // The styles of SEG, each contributing its target's styles and then its target's attributes.
  void Styles(const Segment& seg, std::vector<const AttributeSet*>& sets) {
    if (visiting.size() > static_cast<size_t>(kMaxStyleDepth)) {
      if (!depthCut && !seg.extras().styles.empty()) depthCut = &seg;
      return;
    }
    for (const Style* st : seg.extras().styles) {
      if (st->dead) continue;
      if (st->conditional && !Holds(*st)) continue;
      const Segment* target = st->target;
      if (!target && !st->namedStyle.empty() && g_namedStyleResolver)
        target = g_namedStyleResolver(st->namedStyle, &seg);
      if (!target || target->dead) continue;
      if (std::find(visiting.begin(), visiting.end(), target) != visiting.end()) {
        cycleCut = true;
        continue;
      }
      Contribute(*target, sets);
    }
  }
  // Whether what the target contributes is quicker worked out than looked up (and is not counted as
  // a resolution): a few styles of segments that have no styles of their own (a material, an
  // appearance of one).
  static bool Shallow(const Segment& target) {
    const auto& styles = target.extras().styles;
    if (styles.size() > 4) return false;
    for (const Style* st : styles)
      if (!st->dead && (!st->target || !st->target->extras().styles.empty())) return false;
    return true;
  }
  // What the target adds, worked out: its conditions, its styles' sets, then its own.
  void Resolve(const Segment& target, std::vector<const AttributeSet*>& sets) {
    const size_t setsFrom = sets.size();
    visiting.push_back(&target);
    AddConditions(target.attrs.get());
    Styles(target, sets);
    if (target.attrs) sets.push_back(target.attrs.get());
    visiting.pop_back();
    DropRepeats(sets, setsFrom);
  }
  void Contribute(const Segment& target, std::vector<const AttributeSet*>& sets) {
    if (Shallow(target)) return Resolve(target, sets);
    ContributionKey key{&target, visiting.size(), {}};
    for (const auto& c : conditions) key.conditions.append(c).push_back('\n');
    ContributionCache& cache = Contributions();
    if (const Contribution* known = cache.Find(key)) {
      for (const auto& c : known->conditionsAdded) Add(c);
      sets.insert(sets.end(), known->sets.begin(), known->sets.end());
      return;
    }
    ++g_styleResolutions;
    const size_t setsFrom = sets.size(), conditionsFrom = conditions.size();
    const bool cutBefore = cycleCut;
    cycleCut = false;
    Resolve(target, sets);
    // Past a cycle the contribution depends on the way here: worked out again each time.
    if (!cycleCut)
      cache.Put(std::move(key), Contribution{{sets.begin() + static_cast<std::ptrdiff_t>(setsFrom), sets.end()},
                                              {conditions.begin() + static_cast<std::ptrdiff_t>(conditionsFrom),
                                               conditions.end()}});
    cycleCut = cycleCut || cutBefore;
  }
};

// Items whose attributes no net class reads: a matrix, a window, geometry options, sub-elements.
bool NetInert(const Item& item) {
  if (item.user) return false;
  if (item.kind == Kind::Segment && !static_cast<const Segment&>(item).extras().styles.empty()) return false;
  const AttributeSet* a = item.attrs.get();
  if (!a) return true;
  if (a->color || a->colorMap || a->visibility || a->heuristics || a->rendering) return false;
  const RareAttributes& r = a->Rare();
  return !r.selectability && !r.driverOptions && !r.textFont && !r.camera && !r.windowFrame && !r.windowPattern &&
         !r.handedness && !r.textAlignment && !r.textPath && !r.textSpacing && !r.lineWeight && !r.edgeWeight &&
         !r.markerSize && !r.variableLineWeight && !r.variableEdgeWeight && !r.variableMarkerSize &&
         !r.markerSymbol && !r.linePattern && !r.edgePattern && !r.facePattern && !r.streamingMode &&
         r.conditions.empty() && r.conditionalActions.empty() && r.callbacks.empty();
}

// The levels a fold has to apply, nearest the root last: asked for every look, so a short way up
// allocates nothing.
class NodeStack {
 public:
  void push_back(const NetNode* n) {
    if (size_ < kInline) inline_[size_] = n;
    else more_.push_back(n);
    ++size_;
  }
  size_t size() const { return size_; }
  const NetNode* operator[](size_t i) const { return i < kInline ? inline_[i] : more_[i - kInline]; }

 private:
  static constexpr size_t kInline = 16;
  std::array<const NetNode*, kInline> inline_{};
  std::vector<const NetNode*> more_;
  size_t size_ = 0;
};

// The value of one class at node N: the nearest node that knows it, then each level below applied in
// turn, each remembered. SLOT(node) is the node's memo of the class; TOUCHES(set) whether a set has
// anything of it; ABOVE the value above the root.
template <class T, class Slot, class Touches, class Step>
const T& Fold(const NetNode* n, const std::shared_ptr<const T>& above, Slot slot, Touches touches, Step step) {
  if (!n) return *above;
  if (const auto& known = slot(*n)) return *known;
  NodeStack todo;
  std::shared_ptr<const T> value = above;
  for (const NetNode* p = n; p; p = p->parent.get()) {
    if (const auto& known = slot(*p)) {
      value = known;
      break;
    }
    todo.push_back(p);
  }
  for (size_t i = todo.size(); i-- > 0;) {
    const NetNode& level = *todo[i];
    if (std::any_of(level.sets.begin(), level.sets.end(), [&](const AttributeSet* set) { return touches(*set); })) {
      auto next = std::make_shared<T>(*value);
      step(*next, level);
      value = std::move(next);
    }
    slot(level) = value;
  }
  return *value;
}

// The memo of a class kept per member (string and float values by their member).
template <class Member, class Value>
std::shared_ptr<const Value>& KeyedSlot(std::vector<std::pair<Member, std::shared_ptr<const Value>>>& memo,
                                        Member m) {
  for (auto& [key, value] : memo)
    if (key == m) return value;
  memo.emplace_back(m, nullptr);
  return memo.back().second;
}

}  // namespace

NetNodePtr Net::Extend(const NetNodePtr& parent, const Item& item) {
  if (NetInert(item)) return parent;
  // A node is what its owner's node and its item make of the scene: each use of a shared part is
  // entered from the same node, so the nodes made last are handed out again (and the looks, boxes and
  // values kept by node with them). Held weakly: a node lives as long as the walks that use it.
  thread_local std::array<std::weak_ptr<const NetNode>, 64> made;
  const uint64_t version = Database::sceneVersion();
  const uint64_t mix = uint64_t(reinterpret_cast<uintptr_t>(parent.get())) * 0x9E3779B97F4A7C15u ^
                      uint64_t(reinterpret_cast<uintptr_t>(&item)) * 0xC2B2AE3D27D4EB4Fu;
  const size_t slot = size_t(mix >> 58);  // 64 slots
  // User data is set with no new scene version: a node made before it came is not the item's now.
  if (NetNodePtr again = made[slot].lock(); again && again->parent == parent && again->item == &item &&
                                            again->version == version && again->user == item.user.get())
    return again;
  auto n = std::make_shared<NetNode>();
  made[slot] = n;
  n->parent = parent;
  n->item = &item;
  n->version = version;
  const auto& inherited = parent ? parent->conditions : NoConditions();
  const bool styled = item.kind == Kind::Segment && !static_cast<const Segment&>(item).extras().styles.empty();
  const bool ownConditions = item.attrs && !item.attrs->Rare().conditions.empty();
  if (styled || ownConditions) {
    std::vector<std::string> conditions = *inherited;
    Collector col(conditions);
    col.AddConditions(item.attrs.get());
    if (styled) {
      const auto& seg = static_cast<const Segment&>(item);
      col.visiting.assign(1, &seg);
      col.Styles(seg, n->sets);
      if (col.depthCut) noteStyleDepthCut(seg, *col.depthCut);
    }
    n->conditions = conditions.size() == inherited->size()
                        ? inherited
                        : std::make_shared<const std::vector<std::string>>(std::move(conditions));
  } else {
    n->conditions = inherited;
  }
  if (item.attrs) n->sets.push_back(item.attrs.get());
  DropRepeats(n->sets, 0);
  n->user = item.user.get();
  for (const AttributeSet* s : n->sets) {
    n->switches = n->switches || s->visibility || s->Rare().selectability;
    for (auto& k : s->LockKeys()) n->ownLocks.push_back(std::move(k));
    for (auto& k : s->IgnoreLockKeys()) n->ownIgnores.push_back(std::move(k));
  }
  n->locksIn = parent ? parent->locksOut : NoLocks();
  if (n->ownLocks.empty() && n->ownIgnores.empty()) {
    n->locksOut = n->locksIn;
  } else {
    auto out = std::make_shared<LockState>(*n->locksIn);
    for (const auto& k : n->ownLocks)
      if (!Covered(n->locksIn->ignored, k)) out->locked.push_back(k);
    for (const auto& k : n->ownIgnores) out->ignored.push_back(k);
    n->locksOut = std::move(out);
  }
  return n;
}

namespace {
std::atomic<int> g_keepLastChain{0};
}  // namespace

void Net::KeepLastChain(bool keep) { g_keepLastChain += keep ? 1 : -1; }

NetNodePtr Net::Build(const std::vector<const Item*>& chain) {
  // Callers that ask by key path ask about one segment after another of a walk, each path the last
  // one's but for its inner end: the nodes of the levels they share are taken from the last chain, so
  // that a deep chain costs its new levels rather than all of them.
  struct Last {
    std::vector<const Item*> items;
    std::vector<const UserData*> users;  // user data comes with no new scene version
    std::vector<NetNodePtr> nodes;
    uint64_t version = 0;
  };
  thread_local Last last;
  const uint64_t version = Database::sceneVersion();
  const bool keep = g_keepLastChain.load(std::memory_order_relaxed) > 0;
  if (!keep || last.version != version) {
    last = Last();
    last.version = version;
  }
  size_t same = 0;
  while (same < chain.size() && same < last.items.size() && last.items[same] == chain[same] &&
         last.users[same] == chain[same]->user.get())
    ++same;
  last.items.resize(same);
  last.users.resize(same);
  last.nodes.resize(same);
  NetNodePtr n = same ? last.nodes.back() : nullptr;
  // Kept as deep as the one depth limit lets a walk go with an include a level, no deeper: a chain
  // of a million levels is not held once asked about.
  constexpr size_t kKept = 2 * kMaxWalkDepth + 64;
  for (size_t i = same; i < chain.size(); ++i) {
    n = Extend(n, *chain[i]);
    if (!keep || i >= kKept) continue;
    last.items.push_back(chain[i]);
    last.users.push_back(chain[i]->user.get());
    last.nodes.push_back(n);
  }
  return n;
}

bool Net::Current(const NetNodePtr& node) { return !node || node->version == Database::sceneVersion(); }

uint64_t Net::StyleResolutions() { return g_styleResolutions.load(std::memory_order_relaxed); }

Net::Net(const std::vector<const Item*>& chain) : node_(Build(chain)) {}

bool Net::Locked() const { return node_ && !node_->locksOut->locked.empty(); }

bool Net::LockedFor(const std::string& key) const { return node_ && Covered(node_->locksOut->locked, key); }

const std::vector<std::string>& Net::conditions() const {
  return node_ ? *node_->conditions : *NoConditions();
}

namespace {

const std::shared_ptr<const ColorSpec>& ColorDefaults() {
  static const auto kDefaults = [] {
    auto d = std::make_shared<ColorSpec>();
    d->SetText("faces=white, lines=edges=markers=text=black, windows=white");
    return std::shared_ptr<const ColorSpec>(std::move(d));
  }();
  return kDefaults;
}

const ColorSpec& NetColorOf(const NetNode* n) {
  return Fold(
      n, ColorDefaults(), [](const NetNode& x) -> auto& { return x.color; },
      [](const AttributeSet& s) { return bool(s.color); },
      [](ColorSpec& net, const NetNode& level) {
        level.ForEachSet([&](const AttributeSet& s, const Locks& locks) {
          if (!s.color) return;
          s.color->ForEach([&](ColorWord target, ColorWord channel, const ColorValue& value) {
            if (locks.Allowed("color=" + target.str() + "=" + channel.str())) net.Set(target, channel, value);
          });
        });
      });
}

const ColorMap* NetColorMapOf(const NetNode* n) {
  static const auto kNone = std::make_shared<const ColorMap* const>(nullptr);
  return Fold(
      n, kNone, [](const NetNode& x) -> auto& { return x.colorMap; },
      [](const AttributeSet& s) { return bool(s.colorMap); },
      [](const ColorMap*& found, const NetNode& level) {
        level.ForEachSet([&](const AttributeSet& s, const Locks& locks) {
          if (s.colorMap && locks.Allowed("color map")) found = &*s.colorMap;
        });
      });
}

}  // namespace

const ColorSpec& Net::Color() const { return NetColorOf(node_.get()); }

bool Net::ColorOf(const std::string& target, const std::string& channel, ColorValue& out) const {
  const ColorValue* v = NetColorOf(node_.get()).Find(target, channel);
  if (!v) return false;
  out = *v;
  if (out.type == ColorValue::Type::Index || out.type == ColorValue::Type::FIndex) {
    const ColorMap* set = NetColorMapOf(node_.get());
    const ColorMap& map = set ? *set : DefaultColorMap();
    if (!map.entries.empty()) {
      long n = static_cast<long>(map.entries.size());
      long i = static_cast<long>(out.index);
      i = ((i % n) + n) % n;
      out.rgb = map.entries[static_cast<size_t>(i)].rgb;
    }
  }
  return true;
}

const ColorMap& DefaultColorMap() {
  static const ColorMap map = [] {
    ColorMap m;
    m.SetText("black, white, red, green, blue, cyan, magenta, yellow, gray, light gray");
    return m;
  }();
  return map;
}

const ColorMap* Net::SetColorMap() const { return NetColorMapOf(node_.get()); }

ColorMap Net::ColorMapValue() const {
  const ColorMap* found = NetColorMapOf(node_.get());
  return found ? *found : DefaultColorMap();
}

namespace {

// One level's switches on top of what is in effect above it.
void ApplySwitches(VisibilitySpec& start, const char* cls, const NetNode& level,
                   AttributeField<OnDemand<VisibilitySpec>> member) {
  level.ForEachSet([&](const AttributeSet& s, const Locks& locks) {
    const auto& spec = member.Of(s);
    if (!spec) return;
    // Nothing above is locked (nearly always): every entry applies, and no lock key need be spelled.
    if (locks.locked.empty()) {
      for (const auto& e : spec->entries) start.Apply(e);
      return;
    }
    const std::string prefix = std::string(cls) + "=";
    // items frozen by a partial lock keep their value through "everything = …" below the lock
    std::vector<std::string> frozen;
    for (const auto& k : locks.locked)
      if (k.compare(0, prefix.size(), prefix) == 0 && !locks.Allowed(k)) frozen.push_back(k.substr(prefix.size()));
    for (const auto& e : spec->entries) {
      std::string buf;
      if (!locks.Allowed(prefix + TopItem(e.item, buf)) || !locks.Allowed(prefix + e.item)) continue;
      std::vector<std::pair<std::string, int>> saved;
      for (const auto& f : frozen) saved.emplace_back(f, start.Lookup(f));
      start.Apply(e);
      for (const auto& [f, v] : saved)
        if (v >= 0 && start.Lookup(f) != v) start.Apply({f, v == 1, false});
    }
  });
}

const std::shared_ptr<const VisibilitySpec>& SwitchDefaults(const char* text) {
  static std::list<std::pair<const char*, std::shared_ptr<const VisibilitySpec>>> cache;  // stable addresses
  for (const auto& [t, spec] : cache)
    if (t == text) return spec;
  auto spec = std::make_shared<VisibilitySpec>();
  spec->SetText(text);
  cache.emplace_back(text, std::move(spec));
  return cache.back().second;
}

constexpr const char* kVisibilityDefaults = "everything = on, cut geometry = off, shadows = off";
constexpr const char* kSelectabilityDefaults = "everything = on";

}  // namespace

const VisibilitySpec& Net::VisibilityDefaults() { return *SwitchDefaults(kVisibilityDefaults); }

const VisibilitySpec& Net::SelectabilityDefaults() { return *SwitchDefaults(kSelectabilityDefaults); }

const VisibilitySpec& Net::Visibility() const {
  return Fold(
      node_.get(), SwitchDefaults(kVisibilityDefaults), [](const NetNode& x) -> auto& { return x.visibility; },
      [](const AttributeSet& s) { return bool(s.visibility); },
      [](VisibilitySpec& v, const NetNode& level) {
        ApplySwitches(v, "visibility", level, &AttributeSet::visibility);
      });
}

const VisibilitySpec& Net::Selectability() const {
  return Fold(
      node_.get(), SwitchDefaults(kSelectabilityDefaults), [](const NetNode& x) -> auto& { return x.selectability; },
      [](const AttributeSet& s) { return bool(s.Rare().selectability); },
      [](VisibilitySpec& v, const NetNode& level) {
        ApplySwitches(v, "selectability", level, &RareAttributes::selectability);
      });
}

bool Net::SetsSwitches() const { return node_ && node_->switches; }

namespace {

// The class defaults above the root, parsed once per text.
const std::shared_ptr<const OptionTree>& Defaults(const char* text) {
  static std::list<std::pair<const char*, std::shared_ptr<const OptionTree>>> cache;  // stable addresses
  for (const auto& [t, tree] : cache)
    if (t == text) return tree;
  auto tree = std::make_shared<OptionTree>();
  if (text) tree->MergeText(text);
  cache.emplace_back(text, std::move(tree));
  return cache.back().second;
}

template <class Slot, class Memo>
const OptionTree& NetTree(const NetNode* n, AttributeField<Slot> member, const char* lockKey, const char* defaults,
                   Memo memo) {
  return Fold(
      n, Defaults(defaults), memo, [&](const AttributeSet& s) { return bool(member.Of(s)); },
      [&](OptionTree& net, const NetNode& level) {
        level.ForEachSet([&](const AttributeSet& s, const Locks& locks) {
          const auto& t = member.Of(s);
          if (t && locks.Allowed(lockKey)) net.MergeTree(*t);
        });
      });
}

// The last value set along the chain, where the locks allow it. SETS(rare) whether a set has one,
// READ(rare, value) takes it.
template <class Value, class Memo, class Sets, class Read>
std::optional<Value> LastSet(const NetNode* n, const char* lockKey, Memo memo, Sets sets, Read read) {
  static const auto kNone = std::make_shared<const std::optional<Value>>();
  return Fold(
      n, kNone, memo, [&](const AttributeSet& s) { return sets(s.Rare()); },
      [&](std::optional<Value>& v, const NetNode& level) {
        level.ForEachSet([&](const AttributeSet& s, const Locks& locks) {
          if (sets(s.Rare()) && locks.Allowed(lockKey)) read(s.Rare(), v);
        });
      });
}

}  // namespace

const OptionTree& Net::Heuristics() const {
  return NetTree(node_.get(), AttributeField(&AttributeSet::heuristics), "heuristics",
                 "hidden surfaces, visual selection = on, related selection limit = 0, selection level = entity, "
                 "selection sorting",
                 [](const NetNode& x) -> auto& { return x.heuristics; });
}

const OptionTree& Net::RenderingOptions() const {
  return NetTree(node_.get(), AttributeField(&AttributeSet::rendering), "rendering options", nullptr,
                 [](const NetNode& x) -> auto& { return x.rendering; });
}

const OptionTree& Net::DriverOptions() const {
  return NetTree(node_.get(), AttributeField(&RareAttributes::driverOptions), "driver options",
                 "selection proximity = 0.1, no fast silhouette edges, no ambient occlusion, no depth of field, "
                 "no bloom",
                 [](const NetNode& x) -> auto& { return x.driverOptions; });
}

const OptionTree& Net::TextFont() const {
  return NetTree(node_.get(), AttributeField(&RareAttributes::textFont), "text font", nullptr,
                 [](const NetNode& x) -> auto& { return x.textFont; });
}

std::optional<std::string> Net::StringValue(OnDemand<std::string> RareAttributes::*member,
                                            const char* lockKey) const {
  return LastSet<std::string>(
      node_.get(), lockKey, [member](const NetNode& x) -> auto& { return KeyedSlot(x.strings, member); },
      [member](const RareAttributes& r) { return bool(r.*member); },
      [member](const RareAttributes& r, std::optional<std::string>& v) { v = r.*member; });
}

std::optional<float> Net::FloatValue(OnDemand<float> RareAttributes::*member, const char* lockKey) const {
  return LastSet<float>(
      node_.get(), lockKey, [member](const NetNode& x) -> auto& { return KeyedSlot(x.floats, member); },
      [member](const RareAttributes& r) { return bool(r.*member); },
      [member](const RareAttributes& r, std::optional<float>& v) { v = r.*member; });
}

std::optional<std::array<float, 3>> Net::TextPath() const {
  return LastSet<std::array<float, 3>>(
      node_.get(), "text path", [](const NetNode& x) -> auto& { return x.textPath; },
      [](const RareAttributes& r) { return bool(r.textPath); },
      [](const RareAttributes& r, std::optional<std::array<float, 3>>& v) { v = r.textPath; });
}

std::optional<std::string> Net::SizeText(OnDemand<std::string> RareAttributes::*text,
                                         OnDemand<float> RareAttributes::*plain, const char* lockKey) const {
  return LastSet<std::string>(
      node_.get(), lockKey, [text](const NetNode& x) -> auto& { return KeyedSlot(x.sizes, text); },
      [text, plain](const RareAttributes& r) { return r.*text || r.*plain; },
      [text, plain](const RareAttributes& r, std::optional<std::string>& v) {
        if (r.*text) v = r.*text;
        else v = FormatNumber(*(r.*plain));
      });
}

std::string Net::Handedness() const { return StringValue(&RareAttributes::handedness, "handedness").value_or(""); }

std::optional<CameraValue> Net::Camera() const {
  return LastSet<CameraValue>(
      node_.get(), "camera", [](const NetNode& x) -> auto& { return x.camera; },
      [](const RareAttributes& r) { return bool(r.camera); },
      [](const RareAttributes& r, std::optional<CameraValue>& v) { v = r.camera; });
}

const std::vector<std::pair<std::string, std::string>>& Net::Callbacks() const {
  static const auto kNone = std::make_shared<const std::vector<std::pair<std::string, std::string>>>();
  return Fold(
      node_.get(), kNone, [](const NetNode& x) -> auto& { return x.callbacks; },
      [](const AttributeSet& s) { return !s.Rare().callbacks.empty(); },
      [](std::vector<std::pair<std::string, std::string>>& net, const NetNode& level) {
        level.ForEachSet([&](const AttributeSet& s, const Locks& locks) {
          if (!locks.Allowed("callbacks")) return;
          for (const auto& cb : s.Rare().callbacks) {
            auto pos = std::find_if(net.begin(), net.end(), [&](const auto& x) { return x.first == cb.first; });
            if (pos != net.end()) pos->second = cb.second;
            else net.push_back(cb);
          }
        });
      });
}

std::vector<std::pair<std::string, std::string>> Net::UserOptions() const {
  std::vector<std::pair<std::string, std::string>> net;
  for (const NetNode* n = node_.get(); n; n = n->parent.get())
    if (n->user)
      for (const auto& opt : n->user->options) {
        bool seen =
            std::any_of(net.begin(), net.end(), [&](const auto& x) { return EqualsIgnoreCase(x.first, opt.first); });
        if (!seen) net.push_back(opt);
      }
  return net;
}

bool Net::UserIndex(long tag, long& value) const {
  for (const NetNode* n = node_.get(); n; n = n->parent.get())
    if (n->user) {
      auto it = n->user->indices.find(tag);
      if (it != n->user->indices.end()) {
        value = it->second;
        return true;
      }
    }
  return false;
}

}  // namespace zelvar
