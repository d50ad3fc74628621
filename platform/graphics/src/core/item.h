#pragma once
// The items of the scene tree: segments, geometry, includes, styles and references.
//
// Ownership: a segment owns its children (unique_ptr, creation order). Other modules hang their state
// on items through the pointers below; the database (database.h) hands out keys and sequence numbers
// and is the only place that links, unlinks or frees items.

#include "core/small_alloc.h"
#include "core/small_vector.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zelvar {

using Key = int32_t;
constexpr Key kNoKey = -1;

enum class Kind : uint8_t {
  Segment, Include, Style, Reference,
  // Geometry from here on (isGeometry relies on the order).
  Shell, Mesh, Polyline, Polygon, Line, Marker, Text, Image,
  Circle, CircularArc, CircularChord, CircularWedge, Ellipse, EllipticalArc,
  NurbsCurve, NurbsSurface, Cylinder, PolyCylinder, Sphere, Grid,
  CuttingPlane, CuttingSection,
  DistantLight, LocalLight, SpotLight, AreaLight,
};

// The key type word of ZC_Show_Key_Type ("segment", "shell", "circular arc", "distant light", …).
const char* kindWord(Kind kind);
// Reads a key type word (singular or plural, any case); false when it names no kind.
bool kindFromWord(std::string_view word, Kind& kind);

inline bool isGeometryKind(Kind k) { return k >= Kind::Shell; }
inline bool isLightKind(Kind k) { return k >= Kind::DistantLight && k <= Kind::AreaLight; }

// Defined by the attribute module (src/attrs/attribute_set.h, src/attrs/user_data.h). The deleters
// are out of line so that this header needs neither type complete.
class AttributeSet;
class UserData;
struct AttributeSetDeleter { void operator()(AttributeSet* p) const noexcept; };
struct UserDataDeleter { void operator()(UserData* p) const noexcept; };
using AttributeSetPtr = std::unique_ptr<AttributeSet, AttributeSetDeleter>;
using UserDataPtr = std::unique_ptr<UserData, UserDataDeleter>;

struct Segment;
struct Style;
class Condition;

struct Item {
  explicit Item(Kind k) : kind(k) {}
  virtual ~Item();
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;
  // Every kind from the shared arena: a scene is hundreds of thousands of them, made and freed together.
  ZELVAR_SMALL_OBJECT_ALLOCATION

  // Pointers first and the small fields together at the end: no padding between them, and a
  // subclass may place its own small fields in the tail.
  Key original = kNoKey;      // system key (-2, -3, …), never reused within a run
  Key renumbered = kNoKey;    // caller-chosen key, >= 0, when renumScope != 0
  Segment* owner = nullptr;   // tree parent; null for the root and for unlinked items
  uint64_t seq = 0;           // creation order
  AttributeSetPtr attrs;      // local attributes, made on first set
  UserDataPtr user;           // user options, indices, value and data, made on first set
  char renumScope = 0;        // 'l' local (in the owner's localRenum), 'g' global, 0 none
  Kind kind;
  bool dead = false;          // unlinked while a traversal runs; freed when it ends
  uint32_t mark = 0;          // a teardown's note on a segment while it runs (segments.cpp), else 0

  // The key every call hands back: the renumbered one when there is one.
  Key key() const { return renumScope ? renumbered : original; }
  bool isGeometry() const { return isGeometryKind(kind); }
};

// State another module keeps on a segment (driver, bounding cache, scoped definitions); freed with it.
struct Extension {
  virtual ~Extension();
};

// A map from key to item made on first insert: most segments never renumber locally nor hold named
// children, and an empty hash map would still cost its full size in every one of them.
template <class K, class T>
class ItemIndex {
 public:
  T* find(const K& k) const {
    if (!map_) return nullptr;
    auto it = map_->find(k);
    return it == map_->end() ? nullptr : it->second;
  }
  bool contains(const K& k) const { return find(k) != nullptr; }
  void set(const K& k, T* v) {
    if (!map_) map_ = std::make_unique<Map>();
    (*map_)[k] = v;
  }
  // Adds unless the key is taken.
  void add(K k, T* v) {
    if (!map_) map_ = std::make_unique<Map>();
    map_->emplace(std::move(k), v);
  }
  void erase(const K& k) {
    if (map_) map_->erase(k);
  }
  // Erases only when the key still names this item.
  void erase(const K& k, const T* v) {
    if (map_ && find(k) == v) map_->erase(k);
  }
  void clear() { map_.reset(); }

 private:
  using Map = std::unordered_map<K, T*, std::hash<K>, std::equal_to<K>, ArenaAllocator<std::pair<const K, T*>>>;
  std::unique_ptr<Map> map_;
};

// Named subsegments by name in any case (ASCII): open addressing over the segments themselves, a slot
// holding a segment and its name's hash, so that a look-up reads a slot rather than a node and a key
// of its own. Names are compared with the segment's own, which the database keeps in step. Made on
// first insert, like ItemIndex.
class NameIndex {
 public:
  Segment* find(std::string_view name) const;
  // Adds unless a segment of that name is there.
  void add(Segment& seg);
  // Erases only when seg is the one its name finds.
  void erase(const Segment& seg);
  void clear() { table_.reset(); }
  size_t size() const { return table_ ? table_->count : 0; }

 private:
  struct Slot {
    Segment* seg;
    uint64_t hash;
  };
  struct Table {
    std::vector<Slot> slots;
    size_t count = 0;
    unsigned shift = 64;
  };
  static uint64_t hashOf(std::string_view name);
  static size_t home(const Table& t, uint64_t hash) {
    return size_t((hash * 0x9E3779B97F4A7C15ull) >> t.shift);
  }
  // The slot of name (hash given), or the empty slot that ends its run.
  static size_t slotOf(const Table& t, std::string_view name, uint64_t hash);
  void grow();

  std::unique_ptr<Table> table_;
};

// What most segments never hold: segments read from files have no styles, no includes aimed at them,
// no local keys, no named children, and are no driver. One block, made on first write, keeps the
// segment itself small. A definition is mostly included (and styled) once: its referrer list, like
// a style list, keeps one entry in place.
struct SegmentExtras {
  ZELVAR_SMALL_OBJECT_ALLOCATION
  SmallVector<Style*> styles;               // the style children in child order: drawing reads them
                                            // for every item, without scanning the children
  SmallVector<Item*> referrers;             // includes and styles whose target is this segment
  ItemIndex<Key, Item> localRenum;          // keys renumbered with scope "local" among the children
  NameIndex byName;                        // named subsegments by name in any case (database's)
  std::unique_ptr<Extension> driver;        // set when this is a driver segment
  std::unique_ptr<Extension> definitions;   // textures, named styles … defined here
};

struct Segment : Item {
  static constexpr Kind kKindCheck = Kind::Segment;
  Segment() : Item(Kind::Segment) {}
  ~Segment() override;

  std::string name;                                 // as first given, quotes removed; "" anonymous
  SmallVector<std::unique_ptr<Item>> children;      // subsegments, geometry, includes, styles, references
  std::unique_ptr<Extension> bounding;              // bounding cache
  uint64_t contentStamp = 0;                        // scene version of the last change here (drivers')

  bool anonymous() const { return name.empty(); }

  // The rarely used parts to read: all empty when the segment has none; reading never makes them.
  const SegmentExtras& extras() const { return extras_ ? *extras_ : noExtras(); }
  // To add to them: made on first use.
  SegmentExtras& editExtras() {
    if (!extras_) extras_ = std::make_unique<SegmentExtras>();
    return *extras_;
  }
  // The block itself, null when there is none: to remove from it, or to skip work without it.
  SegmentExtras* existingExtras() { return extras_.get(); }

 private:
  // Inline: drawing and every change read through here, mostly finding no block.
  static const SegmentExtras& noExtras() {
    static const SegmentExtras none;
    return none;
  }
  std::unique_ptr<SegmentExtras> extras_;
};

struct Include : Item {
  static constexpr Kind kKindCheck = Kind::Include;
  Include() : Item(Kind::Include) {}
  Segment* target = nullptr;  // listed in the target's referrers; the include dies with its target
};

// Plain (target), named (namedStyle, resolved at use) or conditional (target + condition).
struct Style : Item {
  static constexpr Kind kKindCheck = Kind::Style;
  Style() : Item(Kind::Style) {}
  Segment* target = nullptr;  // null for a named style
  std::string namedStyle;
  std::string condition;      // verbatim; "" always holds
  std::shared_ptr<const Condition> parsed;  // the condition as read where it was set
  bool conditional = false;
  mutable std::atomic<bool> conditionNoted{false};  // a condition that does not parse was said once
};

// Draws another item again; may carry its own attributes. The target is held by original key and
// resolved at use, so a deleted target leaves a reference to nothing rather than a dangling pointer.
struct Reference : Item {
  static constexpr Kind kKindCheck = Kind::Reference;
  Reference() : Item(Kind::Reference) { made.fetch_add(1, std::memory_order_relaxed); }
  Key target = kNoKey;
  // How many were ever made: until one is, every link is found through its target's referrers.
  static inline std::atomic<uint64_t> made{0};
};

// Base of every geometry kind (src/geom/).
struct Geometry : Item {
  explicit Geometry(Kind k) : Item(k) {}
  ~Geometry() override;
  // A copy of the kind's own data; keys, owner, attributes and user data are the database's to set.
  virtual std::unique_ptr<Geometry> clone() const = 0;
};

// Calls visit(item) for every item below top, depth first in child order, without recursion (trees
// read from files may be deep), each level held where it stands in its children rather than as a
// list of them all. A segment's own items follow when visit returns true for it and it lies at most
// maxDepth levels below top. A caller that walks many times may lend the stack.
using WalkStack = std::vector<std::pair<Segment*, size_t>>;
template <class Visit>
void walkBelow(Segment& top, size_t maxDepth, Visit&& visit, WalkStack& stack) {
  stack.assign(1, {&top, 0});
  while (!stack.empty()) {
    auto& [seg, next] = stack.back();
    if (next == seg->children.size()) {
      stack.pop_back();
      continue;
    }
    Item* item = seg->children[next++].get();
    // A library segment's children were made far apart in time: fetched a few ahead.
    if (next + 3 < seg->children.size()) __builtin_prefetch(seg->children[next + 3].get());
    if (visit(item) && item->kind == Kind::Segment && stack.size() <= maxDepth)
      stack.emplace_back(static_cast<Segment*>(item), 0);
  }
}

template <class Visit>
void walkBelow(Segment& top, size_t maxDepth, Visit&& visit) {
  WalkStack stack;
  walkBelow(top, maxDepth, std::forward<Visit>(visit), stack);
}

// Copies of the attribute module's state, for segment and geometry copies.
AttributeSetPtr cloneAttributes(const AttributeSet& attrs);
UserDataPtr cloneUserData(const UserData& user);

}  // namespace zelvar
