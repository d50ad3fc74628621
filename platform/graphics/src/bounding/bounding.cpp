#include "bounding/bounding.h"

#include "attrs/net.h"
#include "core/database.h"
#include "geom/geometry.h"
#include "geom/text_extent.h"
#include "geom/tessellate.h"
#include "options/option_tree.h"
#include "system/errors.h"
#include "traverse/local_attributes.h"
#include "traverse/traversal.h"
#include "traverse/walk_budget.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <locale>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace zelvar {

namespace {

// References whose boxes went into a cache since the last change (by original key): each is listed
// once, so a scene of many references costs what its stored copies would.
std::unordered_set<Key> gBoundedReferences;

// Caches alive: none while a scene is built, and a change then has nothing to drop.
size_t gLiveCaches = 0;

struct BoundingCache : Extension {
  BoundingCache() {
    if (gLiveCaches++ == 0) Database::armChangeHooks();
  }
  ~BoundingCache() override { --gLiveCaches; }
  BoundingCache(const BoundingCache&) = delete;
  BoundingCache& operator=(const BoundingCache&) = delete;
  Box box;
  // Texts among the segment's own items: their room follows the text attributes above them.
  bool texts = false;
};

BoundingCache& cacheOf(const Segment& seg) {
  auto* c = dynamic_cast<BoundingCache*>(seg.bounding.get());
  if (!c) {
    auto made = std::make_unique<BoundingCache>();
    c = made.get();
    const_cast<Segment&>(seg).bounding = std::move(made);
  }
  return *c;
}

// The layout of world-sized text at the end of the item's owner chain; false for text sized on the
// screen. Only the items that set attributes or take styles are asked: a deep tree with a text in
// every segment costs a walk up its owners for each, not a net of every level.
bool textLayoutAt(const Item& item, WorldTextLayout& out) {
  std::vector<const Item*> chain;
  bool font = false;
  for (const Item* it = &item; it; it = it->owner) {
    const bool styled = it->kind == Kind::Segment && !static_cast<const Segment*>(it)->extras().styles.empty();
    if (!it->attrs && !styled) continue;
    font = font || styled || it->attrs->Rare().textFont;
    chain.push_back(it);
  }
  if (!font) return false;
  std::reverse(chain.begin(), chain.end());
  return worldTextLayout(Net(std::move(chain)), out);
}

// A text's position, or the corners of its line when it is sized in world units (layout not null).
void addText(Box& b, const TextData& text, const WorldTextLayout* layout) {
  if (!layout) {
    b.add(Vec3::from(text.position));
    return;
  }
  std::array<Vec3, 4> corners;
  worldTextCorners(*layout, text, corners);
  const long v = b.vertices;
  for (const Vec3& c : corners) b.add(c);
  b.vertices = v == LONG_MAX ? v : v + 1;
}

// Cycles through includes are cut by this set of segments being computed.
thread_local std::unordered_set<const Segment*> tComputing;

[[maybe_unused]] bool hookInstalled = [] {
  Database::addChangeHook([](Segment& s) {
    invalidateBounding(s);
    return gLiveCaches != 0 || !gBoundedReferences.empty();
  });
  Database::addResetHook([] { gBoundedReferences.clear(); });
  return true;
}();

}  // namespace

namespace {

// The box grown to take in a finite point, its count left as it is (false for a point not finite).
// Of two equal values (0 and -0) the new one is kept, as fmin and fmax keep it: of a list of points,
// the last of those that stand at an edge.
inline bool grow(Box& b, const Vec3& p) {
  if (!isFinite(p)) return false;
  if (b.empty) {
    b.min = b.max = p;
    b.empty = false;
  } else {
    b.min = {b.min.x < p.x ? b.min.x : p.x, b.min.y < p.y ? b.min.y : p.y, b.min.z < p.z ? b.min.z : p.z};
    b.max = {b.max.x > p.x ? b.max.x : p.x, b.max.y > p.y ? b.max.y : p.y, b.max.z > p.z ? b.max.z : p.z};
  }
  return true;
}

// Box::add, inlined where the walks add a point at a time.
inline void addPoint(Box& b, const Vec3& p) {
  if (grow(b, p) && b.vertices < LONG_MAX) ++b.vertices;
}

}  // namespace

void Box::add(const Vec3& p) { addPoint(*this, p); }

void Box::add(const Box& b, const Matrix& m) {
  if (b.empty) return;
  long v = vertices;
  for (int i = 0; i < 8; ++i) {
    Vec3 c{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z};
    addPoint(*this, transformPoint(m, c));
  }
  // A part included twice a level counts its points once a use: the count stops at the largest.
  vertices = b.vertices > LONG_MAX - v ? LONG_MAX : v + b.vertices;
}

namespace {

// Calls `add(p, counted)` for each point that bounds a geometry item, in its object coordinates;
// `counted` false for the points past the first of one text's line.
template <class Add>
void forEachPoint(const Item& item, Add&& add) {
  if (!item.isGeometry()) return;
  Item* it = const_cast<Item*>(&item);
  auto addPoints = [&add](const auto& xyz) {
    for (size_t i = 0; i + 2 < xyz.size(); i += 3) add(Vec3::from(xyz.data() + i), true);
  };
  if (const ShellData* sd = shellDataOf(&item)) return addPoints(sd->points);
  if (TextItem* t = asText(it)) {
    WorldTextLayout layout;
    if (!textLayoutAt(item, layout)) return add(Vec3::from(t->d.position), true);
    std::array<Vec3, 4> corners;
    worldTextCorners(layout, t->d, corners);
    for (size_t i = 0; i < corners.size(); ++i) add(corners[i], i == 0);
    return;
  }
  if (ImageItem* im = asImage(it)) return add(Vec3::from(im->d.position), true);
  if (isLightKind(item.kind) || item.kind == Kind::CuttingPlane || item.kind == Kind::CuttingSection) return;
  Tessellation t;
  if (tessellate(static_cast<const Geometry&>(item), t, 0)) addPoints(t.points);
}

// Each point of the item as `place` puts it (a text's line counts as one point).
template <class Place>
void addGeometry(Box& b, const Item& item, Place&& place) {
  forEachPoint(item, [&b, &place](const Vec3& p, bool counted) {
    const long v = b.vertices;
    addPoint(b, place(p));
    if (!counted) b.vertices = v;
  });
}

// Points through an affine matrix, as Box::add takes them one by one: w is 1 for every finite point,
// so none is divided, and a point that is not finite stays so where it lands. `times`, where given,
// is how many points of the list each stands for.
void addPointsAffine(Box& b, const float* xyz, size_t n, const Matrix& a, const uint32_t* times = nullptr) {
  const double* m = a.m;
  Box into = b;
  long added = 0;
  for (size_t i = 0; i + 2 < n; i += 3) {
    const double x = xyz[i], y = xyz[i + 1], z = xyz[i + 2];
    if (grow(into, {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
                    x * m[2] + y * m[6] + z * m[10] + m[14]}))
      added += times ? long(times[i / 3]) : 1;
  }
  into.vertices = into.vertices > LONG_MAX - added ? LONG_MAX : into.vertices + added;
  b = into;
}

void addGeometryThrough(Box& b, const Item& item, const Matrix& m) {
  addGeometry(b, item, [&m](const Vec3& p) { return transformPoint(m, p); });
}

// A shell's points that differ (bit for bit), each where it stands last in the list, and how many
// points of the list each stands for. Through any matrix the box of these is the box of the list,
// the same value for value: a point met again lands where it did, and the last of the points at an
// edge is kept. Empty when no point repeats.
struct DistinctPoints {
  std::vector<float> xyz;
  std::vector<uint32_t> times;
};

DistinctPoints distinctPoints(const float* xyz, size_t n) {
  struct Place {
    std::array<uint32_t, 3> bits;
    size_t at;
  };
  std::vector<Place> places(n / 3);
  for (size_t i = 0; i < places.size(); ++i) {
    std::memcpy(places[i].bits.data(), xyz + 3 * i, sizeof places[i].bits);
    places[i].at = i;
  }
  std::sort(places.begin(), places.end(),
            [](const Place& a, const Place& b) { return a.bits != b.bits ? a.bits < b.bits : a.at < b.at; });
  std::vector<std::pair<size_t, uint32_t>> last;  // the last place of each point, and its count
  for (size_t i = 0; i < places.size(); ++i) {
    if (i > 0 && places[i].bits == places[i - 1].bits) {
      last.back().first = places[i].at;
      ++last.back().second;
    } else {
      last.emplace_back(places[i].at, 1);
    }
  }
  DistinctPoints d;
  if (last.size() == places.size()) return d;
  std::sort(last.begin(), last.end());
  for (const auto& [at, count] : last) {
    d.xyz.insert(d.xyz.end(), xyz + 3 * at, xyz + 3 * at + 3);
    d.times.push_back(count);
  }
  return d;
}

}  // namespace

Box geometryBox(const Item& item) {
  Box b;
  addGeometry(b, item, [](const Vec3& p) { return p; });
  return b;
}

namespace {

Matrix localMatrix(const Item& item) {
  Matrix m;
  localModellingMatrix(item, m);
  return m;
}

Box computeSegment(const Segment& seg, bool& texts) {
  Box box;
  // The layout of the segment's texts, found at its first: they share it unless they carry
  // attributes of their own.
  WorldTextLayout layout;
  int world = -1;
  for (const auto& c : seg.children) {
    const Item& k = *c;
    if (k.dead) continue;
    if (k.kind == Kind::Segment) {
      const Segment& s = static_cast<const Segment&>(k);
      if (excludesBounding(s)) continue;
      box.add(segmentBox(s), localMatrix(s));
    } else if (k.kind == Kind::Include) {
      const Segment* t = static_cast<const Include&>(k).target;
      if (t && !t->dead && !excludesBounding(*t)) box.add(segmentBox(*t), localMatrix(*t));
    } else if (k.kind == Kind::Text && !k.attrs) {
      texts = true;
      if (world < 0) world = textLayoutAt(seg, layout);
      addText(box, static_cast<const TextItem&>(k).d, world ? &layout : nullptr);
    } else if (k.kind == Kind::Reference || k.isGeometry()) {
      texts = texts || k.kind == Kind::Text;
      box.add(itemBox(k), Matrix());
    }
  }
  return box;
}

}  // namespace

namespace {

// The segment's cache once its box is kept there, or null.
const BoundingCache* keptBox(const Segment& seg) { return dynamic_cast<const BoundingCache*>(seg.bounding.get()); }

// The segment whose box a child adds to its owner's (computeSegment and ownBox), or null.
const Segment* boxedSegment(const Item& k) {
  if (k.dead) return nullptr;
  const Item* t = k.kind == Kind::Segment ? &k : Database::get().usedBy(k);
  const Segment* s = t && t->kind == Kind::Segment ? static_cast<const Segment*>(t) : nullptr;
  return s && !s->dead && !excludesBounding(*s) ? s : nullptr;
}

}  // namespace

// The segments below are boxed first, deepest first, without recursion: a tree may be nested far
// deeper than the stack would go. Each box is then made from its children's cached boxes.
Box segmentBox(const Segment& seg) {
  if (const BoundingCache* c = keptBox(seg)) return c->box;
  if (tComputing.count(&seg)) return Box();
  struct Frame {
    const Segment* seg;
    size_t next;
  };
  std::vector<Frame> stack{{&seg, 0}};
  tComputing.insert(&seg);
  while (!stack.empty()) {
    Frame& f = stack.back();
    const Segment* child = nullptr;
    while (!child && f.next < f.seg->children.size()) child = boxedSegment(*f.seg->children[f.next++]);
    if (child) {
      // One on the stack already is an owner of this one: its box counts as empty here.
      if (!keptBox(*child) && !tComputing.count(child)) {
        tComputing.insert(child);
        stack.push_back({child, 0});
      }
      continue;
    }
    const Segment& done = *f.seg;
    stack.pop_back();
    bool texts = false;
    Box box = computeSegment(done, texts);
    tComputing.erase(&done);
    BoundingCache& cache = cacheOf(done);
    cache.box = box;
    cache.texts = cache.texts || texts;
  }
  return keptBox(seg)->box;
}

namespace {

// A reference whose target's box goes into a cache: a change of the target drops that cache.
void boundReference(const Item& reference) {
  if (gBoundedReferences.empty()) Database::armChangeHooks();
  gBoundedReferences.insert(reference.original);
}

}  // namespace

Box ownBox(const Item& item) {
  if (item.kind == Kind::Segment) return segmentBox(static_cast<const Segment&>(item));
  if (item.kind == Kind::Reference) {
    boundReference(item);
    const Item* t = Database::get().byOriginal(static_cast<const Reference&>(item).target);
    Box b;
    if (!t || t->dead || t->kind == Kind::Reference) return b;
    b.add(ownBox(*t), localMatrix(*t));
    return b;
  }
  return geometryBox(item);
}

Box itemBox(const Item& item) {
  Box own = ownBox(item);
  Matrix m;
  if (item.kind == Kind::Segment || !localModellingMatrix(item, m)) return own;
  Box b;
  b.add(own, m);
  return b;
}

namespace {

// Drops the caches from the segment up its owners and includers. A cached segment has every cached
// descendant it was computed from, so the walk stops at a segment with no cache: nothing above it
// holds its box.
void dropCachesUpwards(Segment* start) {
  thread_local std::vector<Segment*> todo;
  todo.assign(1, start);
  while (!todo.empty()) {
    Segment* s = todo.back();
    todo.pop_back();
    if (!s || !s->bounding) continue;
    s->bounding.reset();
    todo.push_back(s->owner);
    for (Item* r : s->extras().referrers)
      if (r) todo.push_back(r->owner);
  }
}

// Inline test first: while a scene is built nothing is cached yet, and every change comes here.
inline void dropUpwards(Segment* start) {
  if (start && start->bounding) dropCachesUpwards(start);
}

// Kept out of line: invalidateBounding's common case then sets up nothing.
[[gnu::noinline]] void dropCachesAround(Segment& segment) {
  // The changed segment itself may be uncached while its owners are not (it was excluded or empty
  // when they were bounded): start above it.
  segment.bounding.reset();
  dropUpwards(segment.owner);
  for (Item* r : segment.extras().referrers)
    if (r) dropUpwards(r->owner);
  // References name their targets by key and are not listed as referrers: every cache that holds a
  // bounded reference's box may hold the changed segment's, so those go.
  if (!gBoundedReferences.empty()) {
    std::unordered_set<Key> refs;
    refs.swap(gBoundedReferences);
    Database& db = Database::get();
    for (Key k : refs)
      if (Item* ref = db.byOriginal(k); ref && !ref->dead) dropUpwards(ref->owner);
  }
}

}  // namespace

[[gnu::hot]] void invalidateBounding(Segment& segment) {
  // While a scene is built nothing is cached nor bounded yet.
  if (gLiveCaches == 0 && gBoundedReferences.empty()) return;
  const SegmentExtras* x = segment.existingExtras();
  if (!segment.bounding && !(segment.owner && segment.owner->bounding) && (!x || x->referrers.empty()) &&
      gBoundedReferences.empty())
    return;
  dropCachesAround(segment);
}

void textLayoutChanged(Item& item) {
  if (gLiveCaches == 0) return;
  if (item.kind != Kind::Segment) {
    if (item.owner) dropCachesAround(*item.owner);
    return;
  }
  // The segment and every segment below it whose texts were bounded with the old attributes, and
  // the same below the segments that take it as a style.
  std::vector<Segment*> todo{static_cast<Segment*>(&item)};
  std::unordered_set<const Segment*> seen;
  while (!todo.empty()) {
    Segment* s = todo.back();
    todo.pop_back();
    if (!seen.insert(s).second) continue;
    if (auto* c = dynamic_cast<BoundingCache*>(s->bounding.get()); c && c->texts) dropCachesAround(*s);
    for (const auto& k : s->children)
      if (k->kind == Kind::Segment && !k->dead) todo.push_back(static_cast<Segment*>(k.get()));
    for (Item* r : s->extras().referrers)
      if (r && !r->dead && r->kind == Kind::Style && r->owner) todo.push_back(r->owner);
  }
}

namespace {

// Whether the item could make what is bounded below it other than its matrix makes it: a named or
// conditional style (a plain one brings its target's attributes, and its target is looked at too), a
// reference, a visibility, locks among its rendering options (the rest only change how it is drawn),
// heuristics (but a segment's that keep it in the box) or any of the rare classes (conditions and
// conditional actions, windows, callbacks …).
bool shapesBounds(const Item& item) {
  if (item.kind == Kind::Reference) return true;
  if (item.kind == Kind::Style) {
    const Style& style = static_cast<const Style&>(item);
    return !style.target || style.conditional || !style.condition.empty();
  }
  AttributeSet* a = item.attrs.get();
  if (!a) return false;
  if (a->visibility || a->FindRare()) return true;
  if (a->rendering && (!a->LockKeys().empty() || !a->IgnoreLockKeys().empty())) return true;
  return a->heuristics && (item.kind != Kind::Segment || excludesBounding(static_cast<const Segment&>(item)));
}

// Whether nothing at or below the segment does: once a segment until the scene changes.
bool plainBelow(const Segment& top) {
  thread_local SegmentFacts known;
  thread_local uint64_t version = 0;
  if (version != Database::sceneVersion()) {
    known.clear();
    version = Database::sceneVersion();
  }
  return !holdsBelow(top, known, &shapesBounds, true);
}

// The extent of the filtered walk is exact: every point goes through its full matrix to the start's
// coordinates, as when the walk was drawn. What keeps a shared part cheap is its support: the box of
// a segment's points through a linear map (the rotation and scale of its matrix to the start) does
// not depend on where the use is placed, so within one walk it is worked out at most twice per
// (segment, map, state reached with) and shifted for each further use. Assemblies and chains of uses
// reached by translations alone find it again at every use. Projective matrices are walked point by point.
class FilterConsumer : public Consumer {
  // Parts turned a different way at every use of a shared chain make a new extent at each, and most
  // are never met again: an extent is kept from the second time its key is met, the keys met once
  // being remembered by their hashes alone. Past these many either, the rest are worked out as met,
  // within the walk's bound, and not kept.
  static constexpr size_t kMemoLimit = size_t(1) << 20;
  static constexpr size_t kSightingLimit = size_t(1) << 18;  // slots of 8 bytes, half filled at most

 public:
  FilterConsumer(uint32_t kinds, int maxDepth, WalkBudget& budget)
      : kinds_(kinds), maxDepth_(maxDepth), budget_(&budget) {}

  bool enterSegment(const NetState& st, const Segment& seg) override {
    if (cut() || (repeating_ && !budget_->segment())) return false;
    const size_t from = st.chain.size();
    Matrix net;
    const bool has = relative(st, from, net);
    if (!frames_.empty()) net = has ? net * frames_.back().net : frames_.back().net;
    // Only a segment reached through an include or reference can be reached again in this walk, and
    // of those not one that nothing but its one include reaches: it is met once a use of its includer.
    const Item* use = frames_.empty() || from < 2 ? nullptr : st.chain[from - 2];
    if (frames_.empty()) start_ = &seg;
    if (use && use->kind == Kind::Reference) referenced_ = true;
    const bool shared = use && (use->kind == Kind::Reference ||
                                (use->kind == Kind::Include && (referenced_ || !metOnlyThere(seg, *use))));
    bool keyable = false;
    uint32_t state = 0;
    if (keyed_ || shared) {
      const Net nets = netOf(st);
      // A lock in effect decides what lies below too: with one, no box is kept.
      if (nets.Locked() || dependsOnMore(st, seg)) {
        unkeyAll();
      } else {
        keyable = true;
        state = stateId(nets);
      }
    }
    if (!open(from, net, seg, shared, keyable, state)) return false;
    // A shared part below which only matrices decide what is bounded is walked here, without the
    // net state of every level that the walk would make.
    if (!shared || !keyable || !plainBelow(seg)) return true;
    walkPlain(seg, st.visible, st.depth, state);
    leave();
    return false;
  }

  // A use of a segment below which nothing draws adds nothing to the box: a definition of attributes
  // only, included where it is used as a style.
  bool follow(const Segment& target) override { return mayDrawBelow(target); }

  void geometry(const NetState& st, const Geometry& item) override {
    if ((kindBitsOf(item) & st.visible & kinds_) == 0) return;
    if (cut() || (repeating_ && !budget_->geometry(item))) return;
    Frame& f = frames_.back();
    Matrix m;
    if (relative(st, st.chain.size(), m)) addThrough(f.box, item, m * f.net);
    else addThrough(f.box, item, f.net);
  }

  void leaveSegment(const NetState&, const Segment&) override { leave(); }

  Box box;  // in the start's own coordinates
  bool deepCut = false;  // a plain part went deeper than the walk's depth limit

 private:
  // What a shared segment's box below depends on: the segment, the state it is reached with (the
  // kinds asked for are the walk's) and the linear part of its matrix to the start.
  struct MemoKey {
    const Segment* seg;
    uint32_t state;
    std::array<double, 9> linear;
    uint64_t hash;  // of the rest, never 0
    bool operator==(const MemoKey& o) const { return seg == o.seg && state == o.state && linear == o.linear; }
  };
  struct MemoHash {
    size_t operator()(const MemoKey& k) const { return size_t(k.hash); }
  };

  static uint64_t mix(uint64_t h, uint64_t v) {
    h = (h ^ v) * 0xff51afd7ed558ccdull;
    return h ^ (h >> 32);
  }

  static uint64_t hashOf(const MemoKey& k) {
    uint64_t h = mix(reinterpret_cast<uintptr_t>(k.seg), k.state);
    for (double v : k.linear) {
      uint64_t bits = 0;
      if (v != 0) std::memcpy(&bits, &v, sizeof bits);  // -0 and 0 are one key
      h = mix(h, bits);
    }
    return h ? h : 1;
  }

  // Whether a key of this hash was met before in this walk; remembers it if not, while there is room.
  bool metBefore(uint64_t hash) {
    if (2 * (sightingCount_ + 1) > sightings_.size() && sightings_.size() < kSightingLimit) {
      std::vector<uint64_t> old(std::max<size_t>(1024, 2 * sightings_.size()), 0);
      old.swap(sightings_);
      sightingCount_ = 0;
      for (uint64_t h : old)
        if (h) metBefore(h);
    }
    const size_t mask = sightings_.size() - 1;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
      if (sightings_[i] == hash) return true;
      if (sightings_[i] != 0) continue;
      if (2 * (sightingCount_ + 1) <= sightings_.size()) {
        sightings_[i] = hash;
        ++sightingCount_;
      }
      return false;
    }
  }

  struct Frame {
    Frame(size_t from, const Matrix& net) : from(from), net(net) {}
    size_t from;  // the chain's length at the segment: what lies past it is below it
    Matrix net;   // the segment's object coordinates to the start's
    Box box;      // in the start's coordinates
    bool keyed = false;   // kept in memo_ when left, unless something below forbids it
    bool hasKey = false;  // its key is the last of keys_
    bool repeat = false;  // a shared part met again and walked: charged
  };

  bool cut() const { return budget_->exhausted(); }

  // The item's points through `m`. A small shell met again is taken by its distinct points: a part
  // whose faces list their corners each, used many times, costs a third.
  void addThrough(Box& b, const Item& item, const Matrix& m) {
    const ShellData* sd = m.isAffine() ? shellDataOf(&item) : nullptr;
    if (!sd) return addGeometryThrough(b, item, m);
    // Only a shared part walked again meets a shell again: a scene met once keeps nothing of it.
    if (const DistinctPoints* d = repeating_ ? distinctOf(*sd) : nullptr)
      return addPointsAffine(b, d->xyz.data(), d->xyz.size(), m, d->times.data());
    addPointsAffine(b, sd->points.data(), sd->points.size(), m);
  }

  // The shell's distinct points from the second time it is met, where some repeat; else null. The
  // last shell whose answer stays is remembered: a part is mostly met use after use.
  const DistinctPoints* distinctOf(const ShellData& sd) {
    if (&sd == lastShell_) return lastDistinct_;
    const DistinctPoints* d = nullptr;
    auto it = distinct_.find(&sd);
    if (it == distinct_.end()) {
      if (sd.points.size() <= 3 * kDistinctPoints && distinct_.size() < kDistinctShells) {
        distinct_.emplace(&sd, std::nullopt);
        return nullptr;  // met once
      }
    } else {
      if (!it->second && distinctKept_ + sd.points.size() <= 3 * kDistinctKept) {
        it->second = distinctPoints(sd.points.data(), sd.points.size());
        distinctKept_ += it->second->xyz.size();
      }
      if (it->second && !it->second->xyz.empty()) d = &*it->second;
    }
    lastShell_ = &sd;
    lastDistinct_ = d;
    return d;
  }

  // Opens the segment's frame, or adds its kept box to the frame above (false). The state is the
  // one the segment is reached with, where keyable (no lock in effect, nothing cut below).
  bool open(size_t from, const Matrix& net, const Segment& seg, bool shared, bool keyable, uint32_t state) {
    bool keyed = false, hasKey = false;
    if (shared && keyable && net.isAffine()) {
      const MemoKey key = memoKey(state, seg, net);
      // Every kept extent's key was met before: one met the first time is not looked for, nor kept.
      keyed = hasKey = metBefore(key.hash);
      if (keyed) {
        if (auto it = memo_.find(key); it != memo_.end()) {
          addShifted(frames_.back().box, it->second, translation(net));
          return false;
        }
        keys_.push_back(key);
      }
      keyed_ += keyed;
    }
    Frame& f = frames_.emplace_back(from, net);
    f.keyed = keyed;
    f.hasKey = hasKey;
    // A shared part walked once costs what it stores; walked again (turned another way, or under
    // state that keeps nothing), it is charged to the bound.
    f.repeat = shared && !walked_.insert(&seg).second;
    repeating_ += f.repeat;
    return true;
  }

  void leave() {
    const Frame& f = frames_.back();
    repeating_ -= f.repeat;
    if (f.keyed) {
      --keyed_;
      if (!cut() && memo_.size() < kMemoLimit) memo_.emplace(keys_.back(), shifted(f.box, -translation(f.net)));
    }
    if (f.hasKey) keys_.pop_back();
    if (frames_.size() == 1) box = f.box;
    else merge(frames_[frames_.size() - 2].box, f.box);
    frames_.pop_back();
  }

  // What is below the open frame of `top`, which nothing below makes other than matrices do (no
  // visibility, style, lock, condition, reference or window): the segments, includes and geometry as
  // the walk meets them, the kinds shown being those at `top`, each use of a part kept and found
  // again as the walk does.
  void walkPlain(const Segment& top, uint32_t visible, int depth, uint32_t state) {
    std::vector<std::pair<const Segment*, size_t>> at{{&top, 0}};
    while (!at.empty()) {
      const Segment* seg = at.back().first;
      const size_t next = at.back().second++;
      if (cut() || next == seg->children.size()) {
        at.pop_back();
        if (!at.empty()) leave();  // the caller leaves the top's frame
        continue;
      }
      const Item& k = *seg->children[next];
      if (k.dead) continue;
      const Frame& above = frames_.back();
      if (k.isGeometry()) {
        if ((kindBitsOf(k) & visible & kinds_) == 0 || (repeating_ && !budget_->geometry(k))) continue;
        Matrix m;
        Frame& into = frames_.back();
        if (localModellingMatrix(k, m)) addThrough(into.box, k, m * into.net);
        else addThrough(into.box, k, into.net);
        continue;
      }
      if (k.kind != Kind::Segment && k.kind != Kind::Include) continue;
      const bool include = k.kind == Kind::Include;
      const Segment* target =
          include ? static_cast<const Include&>(k).target : static_cast<const Segment*>(&k);
      if (!target || !enters(*target, include)) continue;
      if (depth + int(at.size()) - 1 >= maxDepth_) {
        deepCut = true;
        unkeyAll();
        continue;
      }
      if (repeating_ && !budget_->segment()) continue;
      Matrix net = above.net, m;
      if (include && localModellingMatrix(k, m)) net = m * net;
      if (localModellingMatrix(*target, m)) net = m * net;
      if (open(0, net, *target, include, true, state)) at.emplace_back(target, 0);
    }
  }

  // Whether the plain walk goes into the segment through a subsegment or an include. The answers stay
  // for the walk, and a chain of uses asks them of the same few segments at every use: the last asked
  // in each of a few slots are kept.
  bool enters(const Segment& target, bool include) {
    Entry& e = entries_[(reinterpret_cast<uintptr_t>(&target) >> 4) % entries_.size()];
    if (e.seg != &target) e = {&target, !target.dead && !excludesBounding(target), -1};
    if (!e.bounded || !include) return e.bounded;
    if (e.draws < 0) e.draws = mayDrawBelow(target);
    return e.draws != 0;
  }

  // Includes aimed at the segment (its styles are not walked), counted up to two: all the walk asks
  // is none, one or more. A part used by many is met at each use and its count kept, so a walk of n
  // uses reads its list of referrers once rather than n times.
  size_t includers(const Segment& seg) {
    const auto& aimed = seg.extras().referrers;
    if (aimed.size() > kShortList) {
      if (auto it = includers_.find(&seg); it != includers_.end()) return it->second;
    }
    size_t n = 0;
    for (auto r = aimed.begin(); r != aimed.end() && n < 2; ++r) n += *r && (*r)->kind == Kind::Include;
    if (aimed.size() > kShortList) includers_.emplace(&seg, n);
    return n;
  }

  // Whether the segment's one include is the only way to it: no other include, and neither the start
  // nor any included segment above it, up to one that excludes itself from bounding (a model's store
  // of definitions). References name their targets by key alone: once one is met, every included
  // segment counts as shared again, so what was walked before it is walked at most once more
  // uncharged. The owners of library segments are the same for many: the last one found clear is
  // remembered.
  bool metOnlyThere(const Segment& seg, const Item& use) {
    // Mostly the include it came through is all that aims at it: that one need not be looked at.
    const auto& aimed = seg.extras().referrers;
    if (&seg == start_ || (aimed.size() == 1 ? aimed[0] != &use : includers(seg) != 1)) return false;
    const Segment* owner = seg.owner;
    if (owner && owner == clearOwner_) return true;
    for (const Segment* s = owner; s; s = s->owner) {
      if (s == start_) return false;
      // No walk of the extent enters a segment that excludes itself from bounding: nothing above it
      // comes down this way.
      if (excludesBounding(*s)) break;
      if (includers(*s) != 0) return false;
    }
    clearOwner_ = owner;
    return true;
  }

  static Vec3 translation(const Matrix& m) { return {m.m[12], m.m[13], m.m[14]}; }

  static Box shifted(Box b, const Vec3& t) {
    if (!b.empty) {
      b.min = b.min + t;
      b.max = b.max + t;
    }
    return b;
  }

  static void merge(Box& into, const Box& b) {
    if (b.empty) return;
    const long v = into.vertices;
    addPoint(into, b.min);
    addPoint(into, b.max);
    into.vertices = b.vertices > LONG_MAX - v ? LONG_MAX : v + b.vertices;
  }

  static void addShifted(Box& into, const Box& b, const Vec3& t) { merge(into, shifted(b, t)); }

  // The chain's items from the innermost frame's on up to `end` (not included), their own matrices
  // in the order the walk applies them; false (m left as is) when none has one.
  bool relative(const NetState& st, size_t end, Matrix& m) const {
    bool any = false;
    for (size_t i = frames_.empty() ? end : frames_.back().from; i < end; ++i) {
      Matrix local;
      if (!localModellingMatrix(*st.chain[i], local)) continue;
      m = any ? local * m : local;
      any = true;
    }
    return any;
  }

  MemoKey memoKey(uint32_t state, const Segment& seg, const Matrix& net) {
    MemoKey k;
    k.seg = &seg;
    k.state = state;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) k.linear[3 * r + c] = net.m[4 * r + c];
    k.hash = hashOf(k);
    return k;
  }

  // The net visibility list and the conditions in effect (what conditional styles and prunes below
  // go by), numbered by their entries. A list is named by its address while the node that holds it
  // is kept here, so the entries are read once a list.
  uint32_t stateId(const Net& net) {
    const VisibilitySpec& spec = net.Visibility();
    const std::vector<std::string>& conditions = net.conditions();
    const std::pair<const void*, const void*> lists{&spec, &conditions};
    auto seen = byList_.find(lists);
    if (seen != byList_.end()) return seen->second.second;
    std::string text;
    for (const auto& e : spec.entries) {
      text += e.item;
      text += e.on ? '+' : '-';
      text += e.force ? "!|" : "|";
    }
    for (const std::string& c : conditions) {
      text += '\n';
      text += c;
    }
    const uint32_t id = byText_.emplace(std::move(text), uint32_t(byText_.size())).first->second;
    byList_.emplace(lists, std::make_pair(net.node(), id));
    return id;
  }

  // Below the segment, what the key does not say: includes the depth limit cuts.
  bool dependsOnMore(const NetState& st, const Segment& seg) const {
    if (st.depth < maxDepth_) return false;
    for (const auto& c : seg.children)
      if (!c->dead && (c->kind == Kind::Include || c->kind == Kind::Reference)) return true;
    return false;
  }

  // What is below a frame decides its box: none above it is kept either.
  void unkeyAll() {
    for (Frame& f : frames_) f.keyed = false;
    keyed_ = 0;
  }

  uint32_t kinds_;
  int maxDepth_;
  WalkBudget* budget_;
  std::vector<Frame> frames_;
  std::vector<MemoKey> keys_;  // of the open frames that have one, innermost last
  struct Entry {
    const Segment* seg = nullptr;
    bool bounded = false;  // alive and not excluded from bounding
    int draws = -1;        // whether something below may draw, once asked
  };
  std::array<Entry, 64> entries_;
  // Shells of up to kDistinctPoints points met in the walk, up to kDistinctShells of them; their
  // distinct points from the second meeting, kDistinctKept points in all.
  static constexpr size_t kDistinctPoints = 256, kDistinctShells = size_t(1) << 16;
  static constexpr size_t kDistinctKept = size_t(1) << 20;
  std::unordered_map<const ShellData*, std::optional<DistinctPoints>> distinct_;
  size_t distinctKept_ = 0;  // floats
  const ShellData* lastShell_ = nullptr;
  const DistinctPoints* lastDistinct_ = nullptr;
  size_t keyed_ = 0;      // frames open whose box is to be kept
  size_t repeating_ = 0;  // frames open that walk a shared part again
  const Segment* start_ = nullptr;
  const Segment* clearOwner_ = nullptr;        // neither the start nor included, nor any of its owners
  bool referenced_ = false;                    // a segment was reached through a reference
  std::unordered_set<const Segment*> walked_;  // shared parts walked once
  static constexpr size_t kShortList = 8;      // referrers read again rather than kept
  std::unordered_map<const Segment*, size_t> includers_;  // of segments with longer lists
  std::unordered_map<MemoKey, Box, MemoHash> memo_;  // relative to the segment's own origin
  std::vector<uint64_t> sightings_;  // hashes of keys met, open addressing, 0 empty
  size_t sightingCount_ = 0;
  struct ListsHash {
    size_t operator()(const std::pair<const void*, const void*>& p) const {
      return size_t(mix(reinterpret_cast<uintptr_t>(p.first), reinterpret_cast<uintptr_t>(p.second)));
    }
  };
  std::unordered_map<std::pair<const void*, const void*>, std::pair<NetNodePtr, uint32_t>, ListsHash> byList_;
  std::unordered_map<std::string, uint32_t> byText_;
};

}  // namespace

bool filteredBox(const Segment& segment, const std::string& options, Box& out, const char* routine) {
  uint32_t kinds = kBitAll;
  if (!options.empty()) {
    OptionTree tree;
    if (!tree.MergeText(options)) return false;
    if (const OptNode* vis = tree.Find("visibility")) kinds = visibilityBits(*vis, kBitAll);
  }
  TraversalOptions opt;
  opt.honourExclude = true;
  // Only what is walked again is charged: a scene walked once, or whose shared parts are found again
  // by their extents, costs what it stores. Past the bound, the box of what was visited, with a
  // warning.
  WalkBudget budget(segment, "the extent", category::kGeometry, kWarning, routine);
  FilterConsumer consumer(kinds, opt.maxDepth, budget);
  Traversal walk(consumer, opt);
  walk.walk(segment);
  if (walk.deepCut() || consumer.deepCut)
    reportDepthCut("the extent", segment.key(), category::kGeometry, routine);
  out = consumer.box;
  return true;
}

std::string boundingInfo(const Item& item) {
  Box b = itemBox(item);
  if (b.empty) return "";
  double density = double(b.vertices) / (double(b.vertices) + 1000);
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "auto cuboid, density=" << density;
  return out.str();
}

}  // namespace zelvar
