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
#include <locale>
#include <sstream>
#include <unordered_set>

namespace zelvar {

namespace {

// References whose boxes went into a cache since the last change (by original key).
std::vector<Key> gBoundedReferences;
constexpr size_t kBoundedReferenceLimit = 1 << 16;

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
  bool boxed = false;  // box is worked out (a cache may hold filtered boxes alone)
  // Texts among the segment's own items: their room follows the text attributes above them.
  bool texts = false;
  // Filtered boxes in the segment's own coordinates, by the state it is reached with (see filteredBox).
  std::vector<std::pair<std::string, Box>> filtered;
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

void addPoints(Box& b, const float* xyz, size_t count) {
  for (size_t i = 0; i < count; ++i) b.add(Vec3::from(xyz + 3 * i));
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

void Box::add(const Vec3& p) {
  if (!isFinite(p)) return;
  if (empty) {
    min = max = p;
    empty = false;
  } else {
    min = vmin(min, p);
    max = vmax(max, p);
  }
  if (vertices < LONG_MAX) ++vertices;
}

void Box::add(const Box& b, const Matrix& m) {
  if (b.empty) return;
  long v = vertices;
  for (int i = 0; i < 8; ++i) {
    Vec3 c{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z};
    add(transformPoint(m, c));
  }
  // A part included twice a level counts its points once a use: the count stops at the largest.
  vertices = b.vertices > LONG_MAX - v ? LONG_MAX : v + b.vertices;
}

Box geometryBox(const Item& item) {
  Box b;
  if (!item.isGeometry()) return b;
  Item* it = const_cast<Item*>(&item);
  if (const ShellData* sd = shellDataOf(&item)) {
    addPoints(b, sd->points.data(), sd->points.size() / 3);
    return b;
  }
  if (TextItem* t = asText(it)) {
    WorldTextLayout layout;
    addText(b, t->d, textLayoutAt(item, layout) ? &layout : nullptr);
    return b;
  }
  if (ImageItem* im = asImage(it)) {
    b.add(Vec3::from(im->d.position));
    return b;
  }
  if (isLightKind(item.kind) || item.kind == Kind::CuttingPlane || item.kind == Kind::CuttingSection) return b;
  Tessellation t;
  if (tessellate(static_cast<const Geometry&>(item), t, 0)) addPoints(b, t.points.data(), t.points.size() / 3);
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
const BoundingCache* keptBox(const Segment& seg) {
  auto* c = dynamic_cast<const BoundingCache*>(seg.bounding.get());
  return c && c->boxed ? c : nullptr;
}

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
    cache.boxed = true;
    cache.texts = cache.texts || texts;
  }
  return keptBox(seg)->box;
}

namespace {

// A reference whose target's box goes into a cache: a change of the target drops that cache.
void boundReference(const Item& reference) {
  if (gBoundedReferences.empty()) Database::armChangeHooks();
  if (gBoundedReferences.empty() || gBoundedReferences.back() != reference.original)
    gBoundedReferences.push_back(reference.original);
  if (gBoundedReferences.size() > kBoundedReferenceLimit) {
    std::sort(gBoundedReferences.begin(), gBoundedReferences.end());
    gBoundedReferences.erase(std::unique(gBoundedReferences.begin(), gBoundedReferences.end()),
                             gBoundedReferences.end());
  }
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
    std::vector<Key> refs;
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

// Filtered boxes are kept per segment, in its own coordinates, under the state it is reached with
// (the kinds asked for and the net visibility list in effect there, its own included), as segment
// boxes are: a part used any number of times is bounded once, and the answer is exact however it is
// shared. What the key does not capture (styles or locks on the way, conditions that prune, the
// include depth limit) is walked as drawn and not kept.
constexpr size_t kFilteredPerSegment = 4;

class FilterConsumer : public Consumer {
 public:
  FilterConsumer(uint32_t kinds, int maxDepth) : kinds_(kinds), maxDepth_(maxDepth) {}

  bool enterSegment(const NetState& st, const Segment& seg) override {
    registerReference(st);
    const Matrix rel = relative(st, st.chain.size());
    Frame f;
    f.keyed = keyable(st) && !cut();
    if (f.keyed) {
      f.key = key(st);
      if (auto* c = dynamic_cast<BoundingCache*>(seg.bounding.get()))
        for (const auto& [k, b] : c->filtered)
          if (k == f.key) {
            add(b, rel);
            return false;
          }
    }
    if (!f.keyed || dependsOnMore(st, seg)) {
      unkeyAll();
      f.keyed = false;
    }
    f.seg = &seg;
    f.from = st.chain.size();
    f.rel = rel;
    frames_.push_back(std::move(f));
    return true;
  }

  void geometry(const NetState& st, const Geometry& item) override {
    if ((kindBitsOf(item) & st.visible & kinds_) == 0) return;
    registerReference(st);
    frames_.back().box.add(geometryBox(item), relative(st, st.chain.size()));
    if (item.kind == Kind::Text) frames_.back().texts = true;
  }

  void leaveSegment(const NetState&, const Segment& seg) override {
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    if (f.keyed && !cut()) {
      BoundingCache& c = cacheOf(seg);
      if (c.filtered.size() >= kFilteredPerSegment) c.filtered.erase(c.filtered.begin());
      c.filtered.emplace_back(std::move(f.key), f.box);
      c.texts = c.texts || f.texts;  // a change of text attributes drops it
    }
    if (frames_.empty()) {
      box = f.box;
      return;
    }
    add(f.box, f.rel);
  }

  void setBudget(const WalkBudget* budget) { budget_ = budget; }
  Box box;  // in the start's own coordinates

 private:
  struct Frame {
    const Segment* seg = nullptr;
    size_t from = 0;  // the chain's length at the segment: what lies past it is below it
    Matrix rel;       // the segment's matrix (and its include's) relative to the frame above
    Box box;
    bool keyed = false;
    bool texts = false;
    std::string key;
  };

  bool cut() const { return budget_ && budget_->exhausted(); }

  // The chain's items from the innermost frame's on up to `end` (not included), their own matrices
  // in the order the walk applies them: the item's matrix relative to that segment, exactly.
  Matrix relative(const NetState& st, size_t end) const {
    Matrix m;
    const size_t from = frames_.empty() ? end : frames_.back().from;
    for (size_t i = from; i < end; ++i) {
      Matrix local;
      if (localModellingMatrix(*st.chain[i], local)) m = local * m;
    }
    return m;
  }

  void add(const Box& b, const Matrix& rel) {
    if (frames_.empty()) box.add(b, rel);
    else frames_.back().box.add(b, rel);
  }

  // A reference on the way: its target's change must drop the boxes kept above it.
  void registerReference(const NetState& st) {
    const size_t from = frames_.empty() ? 0 : frames_.back().from;
    for (size_t i = from; i < st.chain.size(); ++i)
      if (st.chain[i]->kind == Kind::Reference) boundReference(*st.chain[i]);
  }

  // Locks and conditions in effect decide what lies below too: with either, the box is not kept.
  static bool keyable(const NetState& st) {
    const Net net = netOf(st);
    return !net.Locked() && net.conditions().empty();
  }

  std::string key(const NetState& st) {
    const Net net = netOf(st);
    const VisibilitySpec& spec = net.Visibility();
    std::string k = std::to_string(kinds_);
    for (const auto& e : spec.entries) {
      k += '|';
      k += e.item;
      k += e.on ? '+' : '-';
      if (e.force) k += '!';
    }
    return k;
  }

  // Below the segment, what its key does not say: conditions that prune, or includes the depth
  // limit cuts.
  bool dependsOnMore(const NetState& st, const Segment& seg) const {
    auto conditional = [](const Item* t) {
      return t && t->kind == Kind::Segment && t->attrs && !t->attrs->Rare().conditionalActions.empty();
    };
    for (const auto& c : seg.children) {
      const Item* k = c.get();
      if (k->dead) continue;
      const bool use = k->kind == Kind::Include || k->kind == Kind::Reference;
      if (use && st.depth >= maxDepth_) return true;
      if (conditional(use ? Database::get().usedBy(*k) : k)) return true;
    }
    return false;
  }

  // What is below a frame decides its box: none above it is kept either.
  void unkeyAll() {
    for (Frame& f : frames_) f.keyed = false;
  }

  uint32_t kinds_;
  int maxDepth_;
  const WalkBudget* budget_ = nullptr;
  std::vector<Frame> frames_;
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
  FilterConsumer consumer(kinds, opt.maxDepth);
  // Kept boxes make a shared part cost once; what cannot be kept is walked as drawn, within the
  // bound, and past it the box of what was visited, with a warning.
  WalkBudget budget(segment, "the extent", category::kGeometry, kWarning, routine);
  opt.budget = &budget;
  consumer.setBudget(&budget);
  Traversal walk(consumer, opt);
  walk.walk(segment);
  if (walk.deepCut()) reportDepthCut("the extent", segment.key(), category::kGeometry, routine);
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
