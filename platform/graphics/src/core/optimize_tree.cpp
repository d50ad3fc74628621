#include "core/optimize_tree.h"

#include "attrs/attribute_set.h"
#include "attrs/colors.h"
#include "bounding/bounding.h"
#include "core/database.h"
#include "geom/geometry.h"
#include "math/matrix.h"
#include "options/option_parser.h"
#include "system/errors.h"
#include "traverse/walk_budget.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zelvar {

namespace {

// What the last optimisation removed or merged, by original keys; kept until the next one.
struct LastMapping {
  std::unordered_map<Key, std::pair<Key, int>> forward;  // old → (new, region)
  std::map<std::pair<Key, int>, Key> backward;           // (new, region) → old
  std::unordered_map<Key, Key> global;                   // global key as it was → original
  std::map<std::pair<Key, Key>, Key> local;              // (owner original, local key) → original
  void clear() { *this = LastMapping(); }
};

LastMapping& lastMapping() {
  static LastMapping mapping;
  static const bool hooked = (Database::addResetHook([] { lastMapping().clear(); }), true);
  (void)hooked;
  return mapping;
}

void noteMoved(Key from, Key to, int region) {
  LastMapping& m = lastMapping();
  m.forward[from] = {to, region};
  m.backward.emplace(std::make_pair(to, region), from);
}

struct Options {
  bool collapseMatrices = false;
  bool expandIncludes = false;
  bool mergeShells = false;
  bool spatial = false;
  bool byColor = false;
};

bool switchOn(const OptionItem& item) { return !item.no && !item.IsOff(); }

bool parseReorganize(const OptionItem& item, Options& o, std::string& error) {
  if (item.no || item.value == OptionItem::Value::None) return true;
  if (item.value == OptionItem::Value::Scalar) {
    const std::string v = CanonicalName(item.scalar);
    if (v == "spatial") o.spatial = true;
    else if (v == "color" || v == "colour") o.byColor = true;
    else if (v != "off" && v != "none") return error = "unknown reorganization \"" + item.scalar + "\"", false;
    return true;
  }
  for (const OptionItem& sub : item.list) {
    if (sub.name == "spatial") o.spatial = switchOn(sub);
    else if (sub.name == "color" || sub.name == "colour") o.byColor = switchOn(sub);
    else return error = "unknown reorganization \"" + sub.text + "\"", false;
  }
  return true;
}

bool parseOptions(std::string_view text, Options& o, std::string& error) {
  OptionList items;
  OptionError err;
  if (!ParseOptionList(text, items, &err)) return error = err.message, false;
  for (const OptionItem& item : items) {
    if (item.name == "collapse matrices") o.collapseMatrices = switchOn(item);
    else if (item.name == "expand includes") o.expandIncludes = switchOn(item);
    else if (item.name == "merge shells") o.mergeShells = switchOn(item);
    else if (item.name == "reorganize" || item.name == "reorganise") {
      if (!parseReorganize(item, o, error)) return false;
    } else {
      return error = "unknown tree optimization \"" + item.text + "\"", false;
    }
  }
  return true;
}

template <class F>
void forEachSegment(Segment& top, F&& f) {
  std::vector<Segment*> stack{&top};
  while (!stack.empty()) {
    Segment* s = stack.back();
    stack.pop_back();
    f(*s);
    for (const auto& c : s->children)
      if (!c->dead && c->kind == Kind::Segment) stack.push_back(static_cast<Segment*>(c.get()));
  }
}

std::vector<Item*> liveChildren(const Segment& s) {
  std::vector<Item*> out;
  out.reserve(s.children.size());
  for (const auto& c : s.children)
    if (!c->dead) out.push_back(c.get());
  return out;
}

// Keys the caller may hold, as they are before anything changes.
void recordKeys(Segment& top) {
  LastMapping& m = lastMapping();
  forEachSegment(top, [&m](Segment& s) {
    for (Item* item : liveChildren(s)) {
      if (item->renumScope == 'g') m.global[item->renumbered] = item->original;
      else if (item->renumScope == 'l') m.local[{s.original, item->renumbered}] = item->original;
    }
  });
}

Segment* newChild(Segment& owner) { return Database::get().adopt(owner, std::make_unique<Segment>()); }

bool hasAttributes(const Item& item) { return item.attrs && !item.attrs->Empty(); }

// --- expand includes ---------------------------------------------------------------------------------

// Each include becomes an anonymous copy of what it includes, expanded in turn. Links can no longer
// close a cycle; the nesting cap only bounds a hand-made chain of includes. Segments each including
// the next twice would make 2^depth copies: the copies keep the walk's bound of what the tree stored
// before, and past it the rest stay includes.
void expandIncludes(Segment& top, const char* routine) {
  constexpr int kMaxNesting = 64;
  Database& db = Database::get();
  WalkBudget budget(top, "expanding includes", category::kSegments, kWarning, routine);
  budget.setRest("the rest stay includes");
  // Copies are kept, and cost far more than a drawn unit: an eighth of a drawing walk's floor.
  budget.setFloor(WalkBudget::kFloor / 8);
  budget.weighNow();
  std::vector<std::pair<Segment*, int>> stack{{&top, 0}};
  while (!stack.empty() && budget.segment()) {
    auto [s, nesting] = stack.back();
    stack.pop_back();
    bool changed = false;
    for (Item* item : liveChildren(*s)) {
      if (item->kind == Kind::Segment) {
        stack.push_back({static_cast<Segment*>(item), nesting});
        continue;
      }
      if (item->isGeometry() && !budget.geometry(*item)) break;
      if (item->kind != Kind::Include || nesting >= kMaxNesting || hasAttributes(*item)) continue;
      Segment* target = static_cast<Include*>(item)->target;
      bool inside = false;  // an include of an owner could only be a cycle
      for (const Item* up = s; up && !inside; up = up->owner) inside = up == target;
      if (!target || target->dead || inside) continue;
      // A copy made costs what drawing sixteen units of the scene does: keys, names, the indexes.
      if (!budget.charge(16)) break;
      // Copied beside a holder first: the target's name may be taken among s's children.
      Segment* holder = newChild(*s);
      Item* made = db.copy(*target, *holder);
      if (!made) {
        db.destroy(*holder);
        continue;
      }
      Segment* copy = static_cast<Segment*>(made);
      db.rename(*copy, "");
      db.move(*copy, *s);
      db.destroy(*holder);
      noteMoved(item->original, copy->original, 0);
      db.destroy(*item);
      stack.push_back({copy, nesting + 1});
      changed = true;
    }
    if (changed) db.changed(*s);
  }
}

// --- collapse matrices -------------------------------------------------------------------------------

bool takesMatrix(const Item& item) {
  switch (item.kind) {
    case Kind::Shell: case Kind::Mesh: case Kind::Polyline: case Kind::Polygon: case Kind::Line:
    case Kind::Marker:
      return !(item.attrs && item.attrs->modellingMatrix);
    default:
      return false;
  }
}

// A segment can give its matrix to its geometry when nothing in it draws or lights through the matrix
// (includes, references, lights, text, analytic shapes) and no style brings a matrix of its own.
bool canAbsorb(const Segment& s) {
  for (const auto& c : s.children) {
    if (c->dead || c->kind == Kind::Segment) continue;
    if (c->kind == Kind::Style) {
      const Segment* t = static_cast<const Style&>(*c).target;
      if (t && t->attrs && t->attrs->modellingMatrix) return false;
      continue;
    }
    if (!takesMatrix(*c)) return false;
  }
  return true;
}

template <class Floats>
void transformPoints(Floats& xyz, const Matrix& m) {
  for (size_t i = 0; i + 2 < xyz.size(); i += 3) {
    const Vec3 p = transformPoint(m, Vec3{xyz[i], xyz[i + 1], xyz[i + 2]});
    xyz[i] = static_cast<float>(p.x);
    xyz[i + 1] = static_cast<float>(p.y);
    xyz[i + 2] = static_cast<float>(p.z);
  }
}

// Normals go through the inverse transpose and keep unit length.
void transformNormals(std::vector<float>& n, const Matrix& m) {
  Matrix inv;
  if (n.empty() || !inverse(m, inv)) return;
  for (size_t i = 0; i + 2 < n.size(); i += 3) {
    double v[3];
    for (int j = 0; j < 3; ++j) v[j] = inv.m[j * 4] * n[i] + inv.m[j * 4 + 1] * n[i + 1] + inv.m[j * 4 + 2] * n[i + 2];
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0)
      for (int j = 0; j < 3; ++j) n[i + j] = static_cast<float>(v[j] / len);
  }
}

void transformShell(ShellData& d, const Matrix& m) {
  transformPoints(d.points, m);
  if (!d.hasExtras()) return;
  transformNormals(d.editExtras().vertexNormals, m);
  transformNormals(d.editExtras().faceNormals, m);
}

void transformGeometry(Item& item, const Matrix& m) {
  if (item.kind == Kind::Shell) transformShell(static_cast<ShellItem&>(item).d, m);
  else if (item.kind == Kind::Mesh) transformShell(static_cast<MeshItem&>(item).d.shell, m);
  else transformPoints(static_cast<PointsItem&>(item).d.points, m);
}

void setMatrix(Segment& s, const Matrix& m) {
  if (m.isIdentity()) {
    if (s.attrs && s.attrs->modellingMatrix) s.attrs->modellingMatrix.reset();
    return;
  }
  std::array<float, 16> f;
  m.toFloats(f.data());
  EnsureAttributes(s).modellingMatrix = f;
}

// Matrices move down to the geometry: a segment keeps, as its one matrix, what it could not pass on.
void collapseMatrices(Segment& top) {
  Database& db = Database::get();
  std::vector<std::pair<Segment*, Matrix>> stack{{&top, Matrix()}};
  while (!stack.empty()) {
    auto [s, pending] = stack.back();
    stack.pop_back();
    Matrix net = pending;
    if (s->attrs && s->attrs->modellingMatrix) net = Matrix::fromFloats(s->attrs->modellingMatrix->data()) * pending;
    Matrix passed;
    if (canAbsorb(*s)) {
      setMatrix(*s, Matrix());
      if (!net.isIdentity()) {
        for (const auto& c : s->children)
          if (!c->dead && c->kind != Kind::Segment && c->kind != Kind::Style) transformGeometry(*c, net);
        db.changed(*s);
      }
      passed = net;
    } else {
      setMatrix(*s, net);
    }
    NoteAttributeChange(*s);
    for (const auto& c : s->children)
      if (!c->dead && c->kind == Kind::Segment) stack.push_back({static_cast<Segment*>(c.get()), passed});
  }
}

// --- merge shells ------------------------------------------------------------------------------------

// Only plain shells merge: anything per vertex, face or edge, attributes or levels of detail would
// need carrying over face by face.
bool mergeable(const Item& item) {
  if (item.kind != Kind::Shell || hasAttributes(item) || item.user) return false;
  const ShellItem& shell = static_cast<const ShellItem&>(item);
  const ShellData& d = shell.d;
  if (!shell.lods().empty()) return false;
  const ShellExtras& x = d.extras();
  for (const ColorArray& c : x.vertexColors)
    if (!c.kind.empty()) return false;
  return x.vertexNormals.empty() && x.parameters.empty() && x.vertexVisible.empty() && x.faceColors.kind.empty() &&
         x.faceNormals.empty() && x.faceVisible.empty() && x.faceRegion.empty() && x.edgeVisible.empty();
}

// The plain shells of a segment become its first one; each keeps its faces as a region of that shell.
void mergeShells(Segment& top) {
  Database& db = Database::get();
  forEachSegment(top, [&db](Segment& s) {
    std::vector<ShellItem*> shells;
    for (Item* item : liveChildren(s))
      if (mergeable(*item)) shells.push_back(static_cast<ShellItem*>(item));
    if (shells.size() < 2) return;
    ShellData& base = shells[0]->d;
    std::vector<int> regions(base.faceCount(), 0);
    std::vector<Item*> gone;
    for (size_t i = 1; i < shells.size(); ++i) {
      const ShellData& d = shells[i]->d;
      const int offset = base.pointCount();
      base.points.insert(base.points.end(), d.points.begin(), d.points.end());
      base.faces.reserve(base.faces.size() + d.faces.size());
      for (size_t f = 0; f < d.faces.size();) {
        const int n = d.faces[f];
        const size_t count = static_cast<size_t>(std::abs(n));
        base.faces.push_back(n);
        for (size_t k = 1; k <= count && f + k < d.faces.size(); ++k) base.faces.push_back(d.faces[f + k] + offset);
        f += count + 1;
      }
      regions.insert(regions.end(), static_cast<size_t>(d.faceCount()), static_cast<int>(i));
      noteMoved(shells[i]->original, shells[0]->original, static_cast<int>(i));
      gone.push_back(shells[i]);
    }
    base.editExtras().faceRegion = std::move(regions);
    db.destroyAll(gone);
    db.changed(s);
  });
}

// --- reorganize --------------------------------------------------------------------------------------

bool movable(const Item& item) { return item.isGeometry() && !isLightKind(item.kind); }

// Geometry coloured one by one goes into one subsegment per colour, which carries the colour; nothing
// is left in streaming mode, where such settings would depend on their order.
void reorganizeByColor(Segment& top) {
  Database& db = Database::get();
  forEachSegment(top, [&db](Segment& s) {
    if (s.attrs && s.attrs->Rare().streamingMode) {
      s.attrs->EditRare().streamingMode.reset();
      NoteAttributeChange(s);
    }
    std::map<std::string, std::vector<Item*>> groups;
    for (Item* item : liveChildren(s)) {
      if (!movable(*item) || !item->attrs || !item->attrs->color) continue;
      AttributeSet& a = *item->attrs;
      auto color = std::move(a.color);
      a.color.reset();
      const bool onlyColor = a.Empty();
      a.color = std::move(color);
      if (onlyColor) groups[a.color->Show()].push_back(item);
    }
    if (groups.empty()) return;
    for (auto& [text, items] : groups) {
      Segment* group = newChild(s);
      EnsureAttributes(*group).color = items[0]->attrs->color;
      for (Item* item : items) {
        item->attrs.reset();
        db.move(*item, *group);
      }
      NoteAttributeChange(*group);
    }
    db.changed(s);
  });
}

// Segments with many geometry items are split by octant of the items' centres, so that a view can
// cull whole subsegments.
void reorganizeSpatially(Segment& top) {
  constexpr size_t kLeafItems = 64;
  constexpr int kMaxDepth = 24;
  Database& db = Database::get();
  std::vector<std::pair<Segment*, int>> stack;
  forEachSegment(top, [&stack](Segment& s) { stack.push_back({&s, 0}); });
  while (!stack.empty()) {
    auto [s, depth] = stack.back();
    stack.pop_back();
    std::vector<std::pair<Item*, Vec3>> items;
    Box centres;
    for (Item* item : liveChildren(*s)) {
      if (!movable(*item)) continue;
      const Box b = itemBox(*item);
      const Vec3 c = b.empty ? Vec3{0, 0, 0} : b.center();
      items.push_back({item, c});
      centres.add(c);
    }
    if (items.size() <= kLeafItems || depth >= kMaxDepth) continue;
    const Vec3 mid = centres.center();
    std::vector<Item*> octants[8];
    for (const auto& [item, c] : items)
      octants[(c.x > mid.x ? 1 : 0) | (c.y > mid.y ? 2 : 0) | (c.z > mid.z ? 4 : 0)].push_back(item);
    int used = 0;
    for (const auto& o : octants) used += o.empty() ? 0 : 1;
    if (used < 2) continue;  // all in one cell: splitting cannot separate them
    for (const auto& o : octants) {
      if (o.empty()) continue;
      Segment* cell = newChild(*s);
      for (Item* item : o) db.move(*item, *cell);
      stack.push_back({cell, depth + 1});
    }
    db.changed(*s);
  }
}

const Item* itemForCallerKey(const Segment* localOwner, Key key) {
  Database& db = Database::get();
  if (key < kNoKey) return db.byOriginal(key);
  if (localOwner)
    if (const Item* item = localOwner->extras().localRenum.find(key)) return item;
  return db.resolve(key);
}

}  // namespace

bool optimizeSegmentTree(Segment& top, std::string_view text, const char* routine) {
  Options o;
  std::string error;
  if (!parseOptions(text, o, error)) {
    reportError(category::kOptionText, specific::kBadOptionText, kError, error, routine);
    return false;
  }
  lastMapping().clear();
  recordKeys(top);
  if (o.expandIncludes) expandIncludes(top, routine);
  if (o.collapseMatrices) collapseMatrices(top);
  if (o.mergeShells) mergeShells(top);
  if (o.byColor) reorganizeByColor(top);
  if (o.spatial) reorganizeSpatially(top);
  return true;
}

bool optimizedMapping(bool forward, const Segment* localOwner, Key key, int region, MappedItem& out) {
  out = MappedItem();
  Database& db = Database::get();
  const LastMapping& m = lastMapping();
  Key original = kNoKey;
  if (key < kNoKey) {
    original = key;
  } else if (forward) {
    // The key as it was: the item may be gone, so the keys recorded before the change come first.
    auto local = localOwner ? m.local.find({localOwner->original, key}) : m.local.end();
    auto global = m.global.find(key);
    if (local != m.local.end()) original = local->second;
    else if (global != m.global.end()) original = global->second;
  }
  if (original == kNoKey)
    if (const Item* item = itemForCallerKey(localOwner, key)) original = item->original;
  if (original == kNoKey) return false;

  Key found = original;
  int foundRegion = region;
  if (forward) {
    auto it = m.forward.find(original);
    if (it != m.forward.end()) {
      found = it->second.first;
      foundRegion = it->second.second;
      // An include expanded into a segment whose own include was expanded later, and so on.
      for (int hops = 0; hops < 64; ++hops) {
        auto next = m.forward.find(found);
        if (next == m.forward.end()) break;
        found = next->second.first;
      }
    }
  } else {
    auto it = m.backward.find({original, region});
    if (it != m.backward.end()) {
      found = it->second;
      foundRegion = 0;
    }
  }
  const Item* item = db.byOriginal(found);
  if (!forward && found != original) {
    // The old item is gone: its key is all there is to give.
    out.key = found;
    out.region = foundRegion;
    return true;
  }
  if (!item) return false;
  out.key = item->key();
  out.owner = item->owner ? item->owner->key() : kNoKey;
  out.region = foundRegion;
  return true;
}

}  // namespace zelvar
