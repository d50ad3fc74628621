#include "attrs/net.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <list>

#include "core/database.h"
#include "options/expr.h"

namespace zelvar {

namespace {

NamedStyleResolver g_namedStyleResolver = nullptr;
constexpr int kMaxStyleDepth = 32;  // style chains through style targets; cycles are cut anyway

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

// Lock state carried down the chain.
struct Locks {
  std::vector<std::string> locked, ignored;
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

// ---- levels ----------------------------------------------------------------------------------------

namespace {

struct Collector {
  std::vector<std::string>& conditions;
  std::vector<const Segment*> visiting;

  bool Holds(const std::string& expr) const {
    return EvaluateCondition(expr, [&](const std::string& n) {
      return std::find(conditions.begin(), conditions.end(), n) != conditions.end();
    });
  }
  void AddConditions(const AttributeSet* a) {
    if (!a) return;
    for (const auto& c : a->Rare().conditions)
      if (std::find(conditions.begin(), conditions.end(), c) == conditions.end()) conditions.push_back(c);
  }
  // The styles of SEG, each contributing its target's styles and then its target's attributes.
  void Styles(const Segment& seg, std::vector<const AttributeSet*>& sets) {
    if (visiting.size() > static_cast<size_t>(kMaxStyleDepth)) return;
    for (const Style* st : seg.extras().styles) {
      if (st->dead) continue;
      if (st->conditional && !Holds(st->condition)) continue;
      const Segment* target = st->target;
      if (!target && !st->namedStyle.empty() && g_namedStyleResolver)
        target = g_namedStyleResolver(st->namedStyle, &seg);
      if (!target || target->dead) continue;
      if (std::find(visiting.begin(), visiting.end(), target) != visiting.end()) continue;
      visiting.push_back(target);
      AddConditions(target->attrs.get());
      Styles(*target, sets);
      if (target->attrs) sets.push_back(target->attrs.get());
      visiting.pop_back();
    }
  }
};

}  // namespace

Net::Net(std::vector<const Item*> chain) {
  Collector col{conditions_, {}};
  levels_.reserve(chain.size());
  locks_.reserve(chain.size());
  ignores_.reserve(chain.size());
  for (const Item* item : chain) {
    NetLevel level;
    level.item = item;
    col.AddConditions(item->attrs.get());
    if (item->kind == Kind::Segment) {
      const auto* seg = static_cast<const Segment*>(item);
      col.visiting.assign(1, seg);
      col.Styles(*seg, level.sets);
    }
    if (item->attrs) level.sets.push_back(item->attrs.get());
    if (item->user) level.users.push_back(item->user.get());
    std::vector<std::string> locks, ignores;
    for (const AttributeSet* s : level.sets) {
      for (auto& k : s->LockKeys()) locks.push_back(std::move(k));
      for (auto& k : s->IgnoreLockKeys()) ignores.push_back(std::move(k));
    }
    locks_.push_back(std::move(locks));
    ignores_.push_back(std::move(ignores));
    levels_.push_back(std::move(level));
  }
}

template <class F>
void Net::Walk(F&& apply) const {
  Locks locks;
  for (size_t i = 0; i < levels_.size(); ++i) {
    locks.own = &locks_[i];
    for (const AttributeSet* s : levels_[i].sets) apply(*s, locks);
    for (const auto& k : locks_[i])
      if (!Covered(locks.ignored, k)) locks.locked.push_back(k);
    for (const auto& k : ignores_[i]) locks.ignored.push_back(k);
  }
}

ColorSpec Net::Color() const {
  if (colorCache_) return *colorCache_;
  static const ColorSpec kDefaults = [] {
    ColorSpec d;
    d.SetText("faces=white, lines=edges=markers=text=black, windows=white");
    return d;
  }();
  ColorSpec net = kDefaults;
  Walk([&](const AttributeSet& s, const Locks& locks) {
    if (!s.color) return;
    s.color->ForEach([&](ColorWord target, ColorWord channel, const ColorValue& value) {
      if (locks.Allowed("color=" + target.str() + "=" + channel.str())) net.Set(target, channel, value);
    });
  });
  colorCache_ = net;
  return net;
}

bool Net::ColorOf(const std::string& target, const std::string& channel, ColorValue& out) const {
  if (!colorCache_) Color();
  const ColorValue* v = colorCache_->Find(target, channel);
  if (!v) return false;
  out = *v;
  if (out.type == ColorValue::Type::Index || out.type == ColorValue::Type::FIndex) {
    if (!mapCache_) mapCache_ = ColorMapValue();
    const ColorMap& map = *mapCache_;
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

ColorMap Net::ColorMapValue() const {
  const ColorMap* found = nullptr;
  Walk([&](const AttributeSet& s, const Locks& locks) {
    if (s.colorMap && locks.Allowed("color map")) found = &*s.colorMap;
  });
  return found ? *found : DefaultColorMap();
}

namespace {

// The walk is taken as it is, not as a std::function: asked for every segment with switches of its own
// while drawing and picking, and a wrapped callback is an allocation per call.
template <class WalkFn>
VisibilitySpec NetSwitches(const std::vector<NetLevel>&, VisibilitySpec start, const char* cls, const WalkFn& walk,
                           AttributeField<OnDemand<VisibilitySpec>> member) {
  std::string prefix = std::string(cls) + "=";
  walk([&](const AttributeSet& s, const Locks& locks) {
    const auto& spec = member.Of(s);
    if (!spec) return;
    // Nothing above is locked (nearly always): every entry applies, and no lock key need be spelled.
    if (locks.locked.empty()) {
      for (const auto& e : spec->entries) start.Apply(e);
      return;
    }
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
  return start;
}

}  // namespace

const VisibilitySpec& Net::VisibilityDefaults() {
  static const VisibilitySpec kDefaults = [] {
    VisibilitySpec d;
    d.SetText("everything = on, cut geometry = off, shadows = off");
    return d;
  }();
  return kDefaults;
}

const VisibilitySpec& Net::SelectabilityDefaults() {
  static const VisibilitySpec kDefaults = [] {
    VisibilitySpec d;
    d.SetText("everything = on");
    return d;
  }();
  return kDefaults;
}

VisibilitySpec Net::Visibility() const {
  return NetSwitches(levels_, VisibilityDefaults(), "visibility", [this](const auto& f) { Walk(f); },
                     &AttributeSet::visibility);
}

VisibilitySpec Net::Selectability() const {
  return NetSwitches(levels_, SelectabilityDefaults(), "selectability", [this](const auto& f) { Walk(f); },
                     &RareAttributes::selectability);
}

namespace {

// The class defaults above the root, parsed once per text.
const OptionTree& Defaults(const char* text) {
  static std::list<std::pair<const char*, OptionTree>> cache;  // stable addresses
  for (const auto& [t, tree] : cache)
    if (t == text) return tree;
  OptionTree tree;
  tree.MergeText(text);
  cache.emplace_back(text, std::move(tree));
  return cache.back().second;
}

template <class Slot>
OptionTree NetTree(const std::function<void(const std::function<void(const AttributeSet&, const Locks&)>&)>& walk,
                   AttributeField<Slot> member, const char* lockKey, const char* defaults) {
  OptionTree net;
  if (defaults) net.MergeTree(Defaults(defaults));
  walk([&](const AttributeSet& s, const Locks& locks) {
    const auto& t = member.Of(s);
    if (t && locks.Allowed(lockKey)) net.MergeTree(*t);
  });
  return net;
}

}  // namespace

OptionTree Net::Heuristics() const {
  return NetTree([this](const auto& f) { Walk(f); }, AttributeField(&AttributeSet::heuristics), "heuristics",
                 "hidden surfaces, visual selection = on, related selection limit = 0, selection level = entity, "
                 "selection sorting");
}

OptionTree Net::RenderingOptions() const {
  return NetTree([this](const auto& f) { Walk(f); }, AttributeField(&AttributeSet::rendering), "rendering options",
                 nullptr);
}

OptionTree Net::DriverOptions() const {
  return NetTree([this](const auto& f) { Walk(f); }, AttributeField(&RareAttributes::driverOptions),
                 "driver options",
                 "selection proximity = 0.1, no fast silhouette edges, no ambient occlusion, no depth of field, "
                 "no bloom");
}

OptionTree Net::TextFont() const {
  return NetTree([this](const auto& f) { Walk(f); }, AttributeField(&RareAttributes::textFont), "text font",
                 nullptr);
}

std::optional<std::string> Net::StringValue(OnDemand<std::string> RareAttributes::*member,
                                            const char* lockKey) const {
  std::optional<std::string> v;
  Walk([&](const AttributeSet& s, const Locks& locks) {
    const auto& value = s.Rare().*member;
    if (value && locks.Allowed(lockKey)) v = value;
  });
  return v;
}

std::optional<float> Net::FloatValue(OnDemand<float> RareAttributes::*member, const char* lockKey) const {
  std::optional<float> v;
  Walk([&](const AttributeSet& s, const Locks& locks) {
    const auto& value = s.Rare().*member;
    if (value && locks.Allowed(lockKey)) v = value;
  });
  return v;
}

std::optional<std::array<float, 3>> Net::TextPath() const {
  std::optional<std::array<float, 3>> v;
  Walk([&](const AttributeSet& s, const Locks& locks) {
    const auto& value = s.Rare().textPath;
    if (value && locks.Allowed("text path")) v = value;
  });
  return v;
}

std::optional<std::string> Net::SizeText(OnDemand<std::string> RareAttributes::*text,
                                         OnDemand<float> RareAttributes::*plain, const char* lockKey) const {
  std::optional<std::string> v;
  Walk([&](const AttributeSet& s, const Locks& locks) {
    if (!locks.Allowed(lockKey)) return;
    const RareAttributes& r = s.Rare();
    if (r.*text) v = r.*text;
    else if (r.*plain) v = FormatNumber(*(r.*plain));
  });
  return v;
}

std::string Net::Handedness() const { return StringValue(&RareAttributes::handedness, "handedness").value_or(""); }

std::optional<CameraValue> Net::Camera() const {
  std::optional<CameraValue> v;
  Walk([&](const AttributeSet& s, const Locks& locks) {
    const auto& camera = s.Rare().camera;
    if (camera && locks.Allowed("camera")) v = camera;
  });
  return v;
}

std::vector<std::pair<std::string, std::string>> Net::Callbacks() const {
  std::vector<std::pair<std::string, std::string>> net;
  Walk([&](const AttributeSet& s, const Locks& locks) {
    if (!locks.Allowed("callbacks")) return;
    for (const auto& cb : s.Rare().callbacks) {
      auto pos = std::find_if(net.begin(), net.end(), [&](const auto& x) { return x.first == cb.first; });
      if (pos != net.end()) pos->second = cb.second;
      else net.push_back(cb);
    }
  });
  return net;
}

std::vector<std::pair<std::string, std::string>> Net::UserOptions() const {
  std::vector<std::pair<std::string, std::string>> net;
  for (auto lv = levels_.rbegin(); lv != levels_.rend(); ++lv)
    for (const UserData* u : lv->users)
      for (const auto& opt : u->options) {
        bool seen =
            std::any_of(net.begin(), net.end(), [&](const auto& x) { return EqualsIgnoreCase(x.first, opt.first); });
        if (!seen) net.push_back(opt);
      }
  return net;
}

bool Net::UserIndex(long tag, long& value) const {
  for (auto lv = levels_.rbegin(); lv != levels_.rend(); ++lv)
    for (const UserData* u : lv->users) {
      auto it = u->indices.find(tag);
      if (it != u->indices.end()) {
        value = it->second;
        return true;
      }
    }
  return false;
}

}  // namespace zelvar
