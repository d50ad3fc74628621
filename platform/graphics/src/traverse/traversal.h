#ifndef ZELVAR_TRAVERSE_TRAVERSAL_H
#define ZELVAR_TRAVERSE_TRAVERSAL_H
// The one walk of the scene tree. Drawing, selection, filtered bounding and screen extents all see the
// same items with the same net state, so what is drawn is what is picked and bounded.
//
//   NetState     what is in effect at a point of the walk: matrix, camera and windows, handedness,
//                visibility and selectability, the chain of items entered (for every other net class)
//   Consumer     what a walk feeds: segments in, geometry, segments out
//   Traversal    the walk itself; safe against deletes by consumers and callbacks (snapshots of the
//                child lists, dead items skipped, the database's traversal guard held)
#include "core/item.h"
#include "math/matrix.h"
#include "math/spaces.h"
#include "traverse/pointer_slots.h"
#include "traverse/walk_depth.h"

#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

namespace zelvar {

class Net;
class VisibilitySpec;
class WalkBudget;
struct NetNode;
using NetNodePtr = std::shared_ptr<const NetNode>;

// Kinds of drawn things that visibility and selectability switch.
enum KindBit : uint32_t {
  kBitFaces = 1u << 0,
  kBitEdges = 1u << 1,
  kBitLines = 1u << 2,
  kBitMarkers = 1u << 3,
  kBitVertices = 1u << 4,
  kBitText = 1u << 5,
  kBitImages = 1u << 6,
  kBitWindows = 1u << 7,
  kBitLights = 1u << 8,
  kBitCuttingPlanes = 1u << 9,
  kBitAll = (1u << 10) - 1,
};

// The items entered from a walk's start down to one of its points, read as a vector. The states of one
// walk share one buffer: a state a level down adds its item where its owner's chain ends, so a copy
// costs nothing and a level costs one item whatever the depth. Items a chain holds never change while
// it lives; a chain that diverges from a longer one still held elsewhere takes a buffer of its own.
// States are meant for one thread, as walks are.
class ItemChain {
 public:
  ItemChain() = default;
  ItemChain(const ItemChain& o) : buf_(o.buf_), n_(o.n_) { hold(); }
  ItemChain(ItemChain&& o) noexcept : buf_(std::move(o.buf_)), n_(o.n_) { o.n_ = 0; }
  ItemChain& operator=(const ItemChain& o);
  ItemChain& operator=(ItemChain&& o) noexcept;
  ~ItemChain() { release(); }

  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  const Item* operator[](size_t i) const { return buf_->items[i]; }
  const Item* back() const { return buf_->items[n_ - 1]; }
  // Pointers into the shared buffer: valid until a chain of the walk grows, as a vector's are.
  const Item* const* begin() const { return buf_ ? buf_->items.data() : nullptr; }
  const Item* const* end() const { return begin() + n_; }
  std::reverse_iterator<const Item* const*> rbegin() const { return std::reverse_iterator<const Item* const*>(end()); }
  std::reverse_iterator<const Item* const*> rend() const { return std::reverse_iterator<const Item* const*>(begin()); }
  std::vector<const Item*> items() const { return {begin(), end()}; }
  operator std::vector<const Item*>() const { return items(); }

  void push_back(const Item* item);
  void clear();

  // Items copied into a buffer of a chain's own (one that diverged from a longer chain still held
  // elsewhere), since the process started: a walk that copied its chain a level would cost the square
  // of its depth.
  static uint64_t itemsCopied();

 private:
  struct Buffer {
    std::vector<const Item*> items;
    std::vector<uint32_t> held;  // chains of each length that read this buffer
  };
  void hold() {
    if (buf_) ++buf_->held[n_];
  }
  void release() {
    if (buf_) --buf_->held[n_];
  }
  std::shared_ptr<Buffer> buf_;
  size_t n_ = 0;
};

struct NetState {
  // Items entered from the start of the walk down to here: segments, includes and references, the
  // current segment (or reference) last. Every other net class (colours, rendering options, text,
  // callbacks, user options …) is the attribute module's net along this chain.
  ItemChain chain;
  Matrix objectToWorld;          // net modelling matrix: object → world
  SpaceContext view;             // camera, handedness, windows out to the driver, driver pixels
  const Segment* cameraSegment = nullptr;  // where the camera in effect is set (null: the default)
  const Segment* windowSegment = nullptr;  // nearest segment with a window, or the driver
  uint32_t visible = kBitAll;    // net visibility per kind
  uint32_t selectable = kBitAll; // net selectability per kind
  uint32_t forcedSelectable = 0; // selectability given with "!": selectable even when invisible
  bool excludeBounding = false;  // inside a segment with the heuristic "exclude bounding"
  bool shared = false;           // reached through an include or reference: may be met again
  // Selectability counts from this index of the chain on: a selection walk starts it below the
  // driver segment, whose own "everything = off" keeps the window itself from being picked.
  size_t selectabilityFrom = 0;
  int depth = 0;                 // levels below the walk's start (subsegments, includes, references)
  // The net attributes along the chain, one node a level that sets any: each level's styles and
  // attributes are worked out once, when the walk enters it, and everything below starts from them.
  // With selectabilityFrom above 0, selectionNet is the same for the chain from there on.
  // netKnown is false for states made for spaces only: their net is worked out from the chain.
  NetNodePtr net, selectionNet;
  bool netKnown = true;

  const Segment* segment() const;  // the innermost segment of the chain
  // The key path of this point, innermost first, as selection results report it: the current item
  // first, then its owners, includes and includers out to the start, ending with the start segment.
  std::vector<Key> keyPath(const Item* innermost) const;
};

// What a walk feeds. Consumers may delete or create items; the walk never touches a dead item.
class Consumer {
 public:
  virtual ~Consumer();
  // Called with the segment's net state applied; false skips the segment with everything below.
  virtual bool enterSegment(const NetState& state, const Segment& segment);
  // Every geometry item whose visibility (or, when the walk is for selection, selectability) allows at
  // least one of its kinds; `state` includes the item's own attributes (and a reference's).
  virtual void geometry(const NetState& state, const Geometry& item) = 0;
  virtual void leaveSegment(const NetState& state, const Segment& segment);
  // Asked before the walk goes through an include or reference into `target`: false leaves the target
  // out with everything below it, before its state is worked out.
  virtual bool follow(const Segment& target);
};

struct TraversalOptions {
  bool forSelection = false;   // filter by selectability instead of visibility
  bool skipInvisible = true;   // leave out items with no visible (or selectable) kind at all
  bool honourExclude = false;  // skip "exclude bounding" segments (bounding)
  bool selectabilityBelowDriver = false;  // selectability set on the driver segment and above does not count
  int maxDepth = kMaxWalkDepth;  // levels below the start; what lies deeper is left out (deepCut says so)
  // When set, charged for every segment entered and geometry item visited: once it is spent the walk
  // leaves the rest out (segments already entered are still left).
  WalkBudget* budget = nullptr;
  // Leaves out a segment where everything is invisible and locked so, with nothing below that could
  // show (lock keys of its own or of a style's target, a window or callback): a model's store of
  // include targets is then not walked once a target, as every use of them is. A selection walk
  // enters it still where "!" could make anything below selectable: "!" selects the invisible.
  bool pruneHidden = false;
  // Passes an include whose target holds nothing that draws (only attributes and includes of more of
  // the same, as a definition of an appearance that its user styles): its styles act where they are
  // used, and entering it would only build states for nothing (drawing only: selection and searches
  // enter every include).
  bool passDrawless = false;
};

class Traversal {
 public:
  Traversal(Consumer& consumer, TraversalOptions options = {});

  // Walks `start` and everything below it. The net state above `start` (its owners' attributes out to
  // the root, and the driver) is applied first, so cameras, windows and matrices set above count.
  void walk(const Segment& start);
  // Walks `start` along an explicit key chain (outermost first): the items above it are those given,
  // as when the walk must cross an include to reach the start.
  void walk(const Segment& start, const std::vector<const Item*>& above);

  // For callback points that draw a segment later or instead: visits the segment's geometry and
  // subsegments under `state` (the segment's own net state as given to enterSegment).
  void visitContents(const NetState& state, const Segment& segment);

  // The net state at `item` (a segment, geometry or reference) reached through `above` (outermost
  // first, may be empty: then the item's owners out to the root). spacesOnly: only the matrices,
  // camera, windows and driver size are worked out (visibility and selectability are left as a
  // fresh state has them), for coordinate conversions.
  static NetState stateAt(const Item& item, const std::vector<const Item*>& above = {}, bool spacesOnly = false);

  // True once the walk has left out what lies past maxDepth: its owner gives depthNote.
  bool deepCut() const { return deepCut_; }

 private:
  bool open(const NetState& st, const Segment& seg);  // the checks and enterSegment
  void enter(const NetState& parent, const Segment& seg);
  void visitItem(const NetState& state, const Item& geometry);

  bool tooDeep(const NetState& st);  // at maxDepth: what lies below is left out
  bool hidden(const NetState& st, const Segment& seg);  // pruneHidden's test
  bool drawless(const NetState& st, const Item& include, const Segment& target);  // passDrawless's test

  Consumer& consumer_;
  TraversalOptions options_;
  bool deepCut_ = false;
};

// Whether `holds` is true of the segment or of anything reached from it: its items, its subsegments,
// the targets of its includes and references (and of its styles, with `styles`). Each segment is worked
// out once into `known` (its flag), without recursion: chains may be thousands of levels deep.
using SegmentFacts = PointerSlots;
bool holdsBelow(const Segment& top, SegmentFacts& known, bool (*holds)(const Item&), bool styles);

// Whether anything at or below the segment (styles followed) may draw or be seen while drawing:
// geometry, references, windows, callbacks or named styles. Kept until the scene changes.
bool mayDrawBelow(const Segment& top);

// Whether drawing leaves out what the segment holds, the net being the segment's own: everything there is
// invisible and locked so (its own lock may be the one), and nothing in it (styles followed) could show
// again.
bool contentsHiddenUnderLock(const Net& net, const Segment& seg);

// The driver's pixel size for the spaces of a walk; the drivers module registers the real one.
// Returns false when `driver` is not a driver segment.
using DeviceSizeFn = bool (*)(const Segment& driver, double& width, double& height);
void setDeviceSizeProvider(DeviceSizeFn fn);
// The part of the device a driver's window takes ("subscreen = (l, r, b, t)", device fractions -1..1),
// from the drivers module; false when the window takes the whole device.
using SubscreenFn = bool (*)(const Segment& driver, double* rect);
void setSubscreenProvider(SubscreenFn fn);
// The driver segment that `segment` belongs to ("/driver/<type>/<instance>" or below), or null.
const Segment* driverOf(const Segment& segment);

}  // namespace zelvar

#endif
