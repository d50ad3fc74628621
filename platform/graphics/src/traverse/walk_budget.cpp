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
#include <vector>

namespace zelvar {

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

double storedWeight(const Segment& start) {
  std::unordered_set<const Item*> seen{&start};
  std::vector<const Segment*> stack{&start};
  double total = 1;
  auto reach = [&](const Item* target) {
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
        case Kind::Reference:
          total += 1;
          reach(Database::get().usedBy(*item));
          break;
        case Kind::Style:
          break;
        default:
          if (item->isGeometry()) total += 1 + walkSize(*item);
          break;
      }
    }
  }
  return total;
}

namespace {

// The last scene weighed: a scene drawn again and again past the floor (a large model turning) is
// weighed once until it changes.
struct Weighed {
  std::mutex lock;
  Key start = kNoKey;
  uint64_t version = 0;
  double weight = 0;
};

double weightOf(Key key) {
  static Weighed last;
  const uint64_t version = Database::sceneVersion();
  {
    std::lock_guard<std::mutex> hold(last.lock);
    if (last.start == key && last.version == version) return last.weight;
  }
  const Item* start = Database::get().resolve(key);
  const double weight = start && start->kind == Kind::Segment ? storedWeight(*static_cast<const Segment*>(start)) : 0;
  std::lock_guard<std::mutex> hold(last.lock);
  last.start = key;
  last.version = version;
  last.weight = weight;
  return weight;
}

std::string count(double n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", std::floor(n));
  return buf;
}

}  // namespace

WalkBudget::WalkBudget(const Segment& start, std::string what, int category, int severity, const char* routine)
    : start_(start.key()), what_(std::move(what)), category_(category), severity_(severity), routine_(routine) {}

void WalkBudget::weighNow() {
  if (weight_ >= 0) return;
  weight_ = weightOf(start_);
  floor_ = base_ + kFactor * weight_;
}

bool WalkBudget::withinBound() {
  if (weight_ < 0) {
    weighNow();
    if (spent_ <= floor_) return true;
  }
  cut_ = true;
  if (category_ > 0) reportError(category_, specific::kLeftOut, severity_, note(), routine_);
  return false;
}

std::string WalkBudget::note() const {
  const Item* start = Database::get().resolve(start_);
  const std::string where =
      start && start->kind == Kind::Segment ? segmentPath(*static_cast<const Segment*>(start)) : std::string("?");
  const double times = weight_ > 0 ? floor_ / weight_ : floor_;
  return what_ + ": the scene below \"" + where + "\" uses its shared parts more than " + count(times) +
         " times over: " + rest_;
}

}  // namespace zelvar
