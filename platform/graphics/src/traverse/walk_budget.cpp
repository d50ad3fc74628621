/*
 * Weighs what a scene stores and ends a walk that costs far more than that, as nested includes can
 * make it. storedWeight counts each segment it reaches once, sizing geometry with walkSize, and
 * can also total what the uses would add if written out. A WalkBudget starts without a weight:
 * withinBound gets it on first need through weightOf, which remembers the last scene weighed for
 * all budgets, and sets the floor from it. A walk still past its bounds is then cut, and reported
 * if the budget has a category.
 */
#include "traverse/walk_budget.h"

#include "core/database.h"
#include "core/path.h"
#include "geom/geometry.h"
#include "system/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zelvar {

// Sizes are doubles, so products of large counts cannot overflow an integer. Kinds not listed give
// 0; the callers here add 1 for the item itself.
double walkSize(const Item& item) {
  switch (item.kind) {
    case Kind::Shell: {
      const ShellData& s = static_cast<const ShellItem&>(item).d;
      // A face takes at least four entries of the list: its count and three points.
      return double(std::max(s.points.size() / 3, s.faces.size() / 4));
    }
    case Kind::Mesh: {
      const MeshData& m = static_cast<const MeshItem&>(item).d;
      const double r = std::max(m.rows, 0), c = std::max(m.columns, 0);
      // Points or two per cell, whichever is more: 10 by 10 gives max(100, 2 * 9 * 9) = 162, a
      // single row of 10 gives 10. Without the inner clamps an empty mesh would get 2 from (-1) *
      // (-1).
      return std::max(r * c, 2 * std::max(r - 1, 0.0) * std::max(c - 1, 0.0));
    }
    case Kind::Polyline:
    case Kind::Polygon:
    case Kind::Line:
    case Kind::Marker:
      return double(static_cast<const PointsItem&>(item).d.points.size() / 3);
    case Kind::Text: {
      // A letter draws some 64 triangles of its outline, and costs their time and memory; each line is
      // laid out and drawn by itself, at the cost of some eight letters.
      const TextData& t = static_cast<const TextItem&>(item).d;
      // Line breaks plus one, so even an empty text costs one line.
      const double lines = 1 + (t.wide ? double(std::count(t.utf16.begin(), t.utf16.end(), uint16_t('\n')))
                                       : double(std::count(t.utf8.begin(), t.utf8.end(), '\n')));
      return kLetterUnits * double(t.wide ? t.utf16.size() : t.utf8.size()) + kLineUnits * lines;
    }
    case Kind::Image: {
      // Drawn, each pixel is at least read and written once.
      const ImageData& i = static_cast<const ImageItem&>(item).d;
      return double(std::max(i.width, 0)) * double(std::max(i.height, 0));
    }
    case Kind::NurbsCurve:
      return double(static_cast<const NurbsCurveItem&>(item).d.control.size() / 3);
    case Kind::NurbsSurface: {
      const NurbsSurfaceData& n = static_cast<const NurbsSurfaceItem&>(item).d;
      return double(std::max(n.uCount, 0)) * double(std::max(n.vCount, 0));
    }
    case Kind::Cylinder:
    case Kind::PolyCylinder:
      return double(static_cast<const CylinderItem&>(item).d.points.size() / 3);
    case Kind::Grid: {
      const GridData& g = static_cast<const GridItem&>(item).d;
      return double(std::max(g.count1, 0)) * double(std::max(g.count2, 0));
    }
    default:
      return 0;
  }
}

namespace {

// What a segment holds of its own, with the segments below it, each include or reference 1: what a
// copy of it written out in place of a use would store.
double ownWeight(const Segment& top, std::unordered_map<const Segment*, double>& known) {
  if (auto it = known.find(&top); it != known.end()) return it->second;
  struct Frame {
    const Segment* seg;
    size_t next;
    double total;
  };
  // The 1 is the segment itself. One holding an include and a subsegment with a 5-point polyline
  // comes to 1 + 1 + (1 + 1 + 5) = 9.
  std::vector<Frame> stack{{&top, 0, 1}};
  while (true) {
    Frame& f = stack.back();
    if (f.next == f.seg->children.size()) {
      // Copied out first, as pop_back ends the frame that f refers to.
      const double total = f.total;
      known[f.seg] = total;
      stack.pop_back();
      if (stack.empty()) return total;
      stack.back().total += total;
      continue;
    }
    const Item* item = f.seg->children[f.next++].get();
    if (item->dead) continue;
    if (item->kind == Kind::Segment) {
      const auto* seg = static_cast<const Segment*>(item);
      // The push may move the frames, so f must not be used after it in this round.
      if (auto it = known.find(seg); it != known.end()) f.total += it->second;
      else stack.push_back({seg, 0, 1});
    } else if (item->kind == Kind::Include || item->kind == Kind::Reference) {
      // Not followed, so includes that form a cycle cannot keep this loop going.
      f.total += 1;
    } else if (item->isGeometry()) {
      f.total += 1 + walkSize(*item);
    }
  }
}

}  // namespace

// Three includes of one segment holding a 9-point polyline weigh 1 + 3 + 1 + 10 = 15, while
// `listed` gets 3 * 11 = 33.
double storedWeight(const Segment& start, double* listed) {
  std::unordered_set<const Item*> seen{&start};
  std::unordered_map<const Segment*, double> own;
  std::vector<const Segment*> stack{&start};
  double total = 1, uses = 0;
  auto reach = [&](const Item* target) {
    // A target met before adds nothing, which also ends the loop on cyclic includes.
    if (!target || target->dead || !seen.insert(target).second) return;
    if (target->kind == Kind::Segment) {
      total += 1;
      stack.push_back(static_cast<const Segment*>(target));
    } else if (target->isGeometry()) {
      total += 1 + walkSize(*target);
    }
  };
  while (!stack.empty()) {
    const Segment* s = stack.back();
    stack.pop_back();
    for (const auto& c : s->children) {
      const Item* item = c.get();
      if (item->dead) continue;
      switch (item->kind) {
        case Kind::Segment:
          reach(item);
          break;
        case Kind::Include:
        case Kind::Reference: {
          total += 1;
          const Item* target = Database::get().usedBy(*item);
          // Counted for each use, unlike reach below, which drops repeats.
          if (listed && target && !target->dead) {
            if (target->kind == Kind::Segment) uses += ownWeight(*static_cast<const Segment*>(target), own);
            else if (target->isGeometry()) uses += 1 + walkSize(*target);
          }
          reach(target);
          break;
        }
        case Kind::Style:
          break;
        default:
          if (item->isGeometry()) total += 1 + walkSize(*item);
          break;
      }
    }
  }
  if (listed) *listed = uses;
  return total;
}

namespace {

// The last scene weighed: a scene drawn again and again past the floor (a large model turning) is
// weighed once until it changes.
struct Weighed {
  std::mutex lock;
  Key start = kNoKey;
  uint64_t version = 0;
  double weight = 0, listed = 0;
};

// The scene's stored weight, and what its listed uses add to it.
std::pair<double, double> weightOf(Key key) {
  static Weighed last;
  // Read before weighing: if the scene changes meanwhile, the result is filed under the old
  // version and the next call weighs again.
  const uint64_t version = Database::sceneVersion();
  {
    std::lock_guard<std::mutex> hold(last.lock);
    if (last.start == key && last.version == version) return {last.weight, last.listed};
  }
  // Weighed without the lock, so two threads may both do the work; the later result stays.
  const Item* start = Database::get().resolve(key);
  double listed = 0;
  const double weight =
      start && start->kind == Kind::Segment ? storedWeight(*static_cast<const Segment*>(start), &listed) : 0;
  std::lock_guard<std::mutex> hold(last.lock);
  last.start = key;
  last.version = version;
  last.weight = weight;
  last.listed = listed;
  return {weight, listed};
}

std::string count(double n) {
  char buf[32];
  // Rounded down, so that 2.7 is told as "more than 2", not 3.
  std::snprintf(buf, sizeof buf, "%.0f", std::floor(n));
  return buf;
}

}  // namespace

// Keeps the key, not the segment, which may be deleted before the note is written.
WalkBudget::WalkBudget(const Segment& start, std::string what, int category, int severity, const char* routine)
    : start_(start.key()), what_(std::move(what)), category_(category), severity_(severity), routine_(routine) {}

void WalkBudget::weighNow() {
  if (weight_ >= 0) return;
  const auto [weight, listed] = weightOf(start_);
  weight_ = weight;
  floor_ = base_ + kFactor * weight + listed;
}

// To be called only once spending has passed a bound: with the weight already known, it cuts
// without comparing again.
bool WalkBudget::withinBound() {
  if (weight_ < 0) {
    weighNow();
    if (spent_ <= floor_ && chain_ <= kChainFactor * floor_) return true;
  }
  cut_ = true;
  if (category_ > 0) reportError(category_, specific::kLeftOut, severity_, note(), routine_);
  return false;
}

std::string WalkBudget::note() const {
  const Item* start = Database::get().resolve(start_);
  const std::string where =
      start && start->kind == Kind::Segment ? segmentPath(*static_cast<const Segment*>(start)) : std::string("?");
  // A weight of 0, as when the start no longer resolves, must not be divided by.
  const double times = weight_ > 0 ? floor_ / weight_ : floor_;
  return what_ + ": the scene below \"" + where + "\" uses its shared parts more than " + count(times) +
         " times over: " + rest_;
}

}  // namespace zelvar
