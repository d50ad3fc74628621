// The walk bound for the platform's other libraries, which walk the scene with ZC_ calls.
#include "zelvar/zcx.h"

#include "api/call_guard.h"
#include "attrs/net.h"
#include "core/database.h"
#include "system/errors.h"
#include "traverse/traversal.h"
#include "traverse/walk_budget.h"
#include "traverse/walk_depth.h"

#include <map>
#include <memory>
#include <mutex>

using namespace zelvar;

namespace {

struct Walk {
  std::unique_ptr<WalkBudget> budget;
  Key start;
  std::string what;
  bool deep = false;  // the depth note was given
};

struct Walks {
  std::mutex lock;
  long next = 0;
  std::map<long, Walk> open;
};

Walks& walks() {
  static Walks w;
  return w;
}

// Charges the walk (units, or a chain's length); the first charge past its bound gives the note.
int charge(long walk, double units, const char* routine, size_t chain = 0) {
  Walks& w = walks();
  WalkBudget* budget = nullptr;
  {
    std::lock_guard<std::mutex> hold(w.lock);
    auto it = w.open.find(walk);
    if (it == w.open.end()) return 0;
    budget = it->second.budget.get();
  }
  if (budget->exhausted()) return 0;
  if (chain ? budget->chain(chain) : budget->charge(units)) return 1;
  reportError(category::kSystem, specific::kLeftOut, kWarning, budget->note(), routine);
  return 0;
}

}  // namespace

extern "C" {

long ZCX_Begin_Walk(ZC_KEY start, const char* what) ZC_GUARDED {
  Database::TraversalGuard guard;
  const Item* item = start >= INT32_MIN && start <= INT32_MAX ? Database::get().resolve(static_cast<Key>(start)) : nullptr;
  if (!item || item->dead || item->kind != Kind::Segment) {
    reportError(category::kSegments, item ? specific::kWrongKind : specific::kInvalidKey, kError,
                "the key " + std::to_string(start) + " names no segment to walk", "ZCX_Begin_Walk");
    return 0;
  }
  Walks& w = walks();
  std::lock_guard<std::mutex> hold(w.lock);
  const long handle = ++w.next;
  const Segment& seg = *static_cast<const Segment*>(item);
  w.open[handle] = Walk{std::make_unique<WalkBudget>(seg, what ? what : "walk"), seg.key(), what ? what : "walk"};
  Net::KeepLastChain(true);
  return handle;
} ZC_FAILS(0)

int ZCX_Walk_Depth(long walk, long depth) ZC_GUARDED {
  if (depth <= kMaxWalkDepth) return 1;
  Walks& w = walks();
  Key start = kNoKey;
  std::string what;
  {
    std::lock_guard<std::mutex> hold(w.lock);
    auto it = w.open.find(walk);
    if (it == w.open.end() || it->second.deep) return 0;
    it->second.deep = true;
    start = it->second.start;
    what = it->second.what;
  }
  Database::TraversalGuard guard;
  reportDepthCut(what, start, category::kSystem, "ZCX_Walk_Depth");
  return 0;
} ZC_FAILS(0)

long ZCX_Walk_Depth_Limit(void) ZC_GUARDED { return kMaxWalkDepth; } ZC_FAILS(0)

// A segment entered by a walker that knows no key path to it (shadows, references) costs a few dozen
// calls of the graphics system (open, contents search, attributes), some 16 units of drawing in time;
// it is charged 4, so that what draws whole is written whole. A walker with a path charges by its
// length instead (ZCX_Walk_Units), since a deep path is what each query along it costs.
int ZCX_Walk_Segment(long walk) ZC_GUARDED { return charge(walk, 4, "ZCX_Walk_Segment"); } ZC_FAILS(0)

int ZCX_Walk_Units(long walk, long units) ZC_GUARDED {
  return charge(walk, units > 0 ? double(units) : 0, "ZCX_Walk_Units");
} ZC_FAILS(0)

// The net of a key path is worked out along the whole path: a chain of definitions each using the one
// before, written out, asks at every level about all the levels above it.
int ZCX_Walk_Path(long walk, int count) ZC_GUARDED {
  return charge(walk, 0, "ZCX_Walk_Path", count > 0 ? size_t(count) : 0);
} ZC_FAILS(0)

int ZCX_Walk_Geometry(long walk, ZC_KEY geometry) ZC_GUARDED {
  Database::TraversalGuard guard;
  const Item* item = geometry >= INT32_MIN && geometry <= INT32_MAX ? Database::get().resolve(static_cast<Key>(geometry)) : nullptr;
  // An item that is gone still costs its visit.
  return charge(walk, 1 + (item && item->isGeometry() ? walkSize(*item) : 0), "ZCX_Walk_Geometry");
} ZC_FAILS(0)

int ZCX_PShow_Hidden_Under_Lock(int count, const ZC_KEY* keys) ZC_GUARDED {
  Database::TraversalGuard guard;
  std::vector<const Item*> chain;
  if (count <= 0 || !keys || !ExpandKeyPath(count, keys, chain) || chain.empty() ||
      chain.back()->kind != Kind::Segment) {
    reportError(category::kKeys, specific::kInvalidKey, kError, "the key path names no segment",
                "ZCX_PShow_Hidden_Under_Lock");
    return 0;
  }
  const auto& seg = static_cast<const Segment&>(*chain.back());
  return contentsHiddenUnderLock(Net(std::move(chain)), seg);
} ZC_FAILS(0)

void ZCX_End_Walk(long walk) ZC_GUARDED {
  Walks& w = walks();
  std::lock_guard<std::mutex> hold(w.lock);
  if (w.open.erase(walk)) Net::KeepLastChain(false);
} ZC_FAILS()

}  // extern "C"
