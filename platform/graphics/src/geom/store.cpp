#include "geom/store.h"

#include "attrs/attribute_set.h"
#include "core/segments.h"
#include "options/option_parser.h"

#include <algorithm>
#include <unordered_map>

namespace zelvar {
namespace geom {

void report(int specific, const std::string& message, const char* routine, int severity) {
  reportError(category::kGeometry, specific, severity, message, routine);
}

Key insert(std::unique_ptr<Geometry> item, const char* routine) { return insert(item.release(), routine); }

namespace {

// Out of line, so that insert's usual path sets up no frame for the report's text.
[[gnu::noinline, gnu::cold]] Key dropNothingOpen(Geometry* item, const char* routine) {
  const std::unique_ptr<Geometry> dropped(item);
  report(specific::kNothingOpen, "no segment is open", routine);
  return kNoKey;
}

}  // namespace

[[gnu::hot]] Key insert(Geometry* item, const char* routine) {
  Database& db = Database::get();
  Segment* seg = db.open().currentSegment();
  if (!seg) return dropNothingOpen(item, routine);
  db.link(*seg, item);
  return item->key();
}

Key insertAt(const char* path, std::unique_ptr<Geometry> item, const char* routine) {
  std::string p = path && *path ? path : ".";
  Segment* seg = createSegmentAt(p, routine);
  if (!seg) return kNoKey;
  return Database::get().adopt(*seg, std::move(item))->key();
}

Item* find(long key, const char* routine) {
  Item* item = (key < INT32_MIN || key > INT32_MAX) ? nullptr : Database::get().resolve(static_cast<Key>(key));
  if (!item || item->dead) {
    report(specific::kInvalidKey, "key " + std::to_string(key) + " names no item", routine);
    return nullptr;
  }
  return item;
}

ShellData* findShellData(long key, const char* routine, Item** itemOut) {
  Item* item = find(key, routine);
  if (!item) return nullptr;
  ShellData* s = shellDataOf(item);
  if (!s) {
    report(specific::kWrongKind, "key " + std::to_string(key) + " is not a shell", routine);
    return nullptr;
  }
  if (itemOut) *itemOut = item;
  return s;
}

void followEdit(Item& item, const ShellData::EditMaps& maps) {
  RareAttributes* rare = item.attrs ? item.attrs->FindRare() : nullptr;
  if (!rare) return;
  auto through = [](const std::vector<int>& map, int& index) {
    if (map.empty()) return true;  // unchanged
    if (index < 0 || index >= static_cast<int>(map.size()) || map[index] < 0) return false;
    index = map[index];
    return true;
  };
  rare->subElements.Filter([&](SubElementAttrs& s) {
    if (s.kind == static_cast<int>(FrameKind::Vertex)) return through(maps.points, s.a);
    if (s.kind == static_cast<int>(FrameKind::Edge)) return through(maps.points, s.a) && through(maps.points, s.b);
    if (s.kind == static_cast<int>(FrameKind::Face)) return through(maps.faces, s.a);
    return true;
  });
}

void touched(Item& item) {
  if (item.owner && !item.owner->dead) Database::get().changed(*item.owner);
}

ShellData* openSubItem(FrameKind kind, const char* routine, const OpenFrame** frame) {
  const OpenFrame* f = Database::get().open().top();
  if (!f || f->kind != kind || !f->item) {
    report(specific::kNothingOpen, "the call needs an open sub-item of a shell", routine);
    return nullptr;
  }
  if (frame) *frame = f;
  return shellDataOf(f->item);
}

// ---- sub-item settings --------------------------------------------------------------------------

int colorTargets(const char* text) {
  if (!text) return 0;
  OptionList items;
  if (!ParseOptionList(text, items)) return 0;
  int mask = 0;
  for (const OptionItem& i : items) {
    const std::string& n = i.name;
    if (n == "face" || n == "faces") mask |= 1 << kTargetFaces;
    else if (n == "edge" || n == "edges") mask |= 1 << kTargetEdges;
    else if (n == "marker" || n == "markers" || n == "vertex" || n == "vertices") mask |= 1 << kTargetMarkers;
    else if (n == "everything" || n == "geometry") mask |= 7;
  }
  return mask;
}

bool setVertexColor(ShellData& s, int v, const float rgb[3], int mask) {
  if (v < 0 || v >= s.pointCount()) return false;
  for (int t = 0; t < kTargetCount; ++t) {
    if (!(mask & (1 << t))) continue;
    ColorArray& c = s.editExtras().vertexColors[t];
    if (c.kind.empty()) c.resize(s.pointCount());
    c.kind[v] = ColorArray::kValue;
    std::copy_n(rgb, 3, &c.rgb[3 * v]);
  }
  return true;
}

bool setVertexColorIndex(ShellData& s, int v, float index, int mask) {
  if (v < 0 || v >= s.pointCount()) return false;
  for (int t = 0; t < kTargetCount; ++t) {
    if (!(mask & (1 << t))) continue;
    ColorArray& c = s.editExtras().vertexColors[t];
    if (c.kind.empty()) c.resize(s.pointCount());
    c.kind[v] = ColorArray::kIndex;
    c.index[v] = index;
  }
  return true;
}

bool unsetVertexColor(ShellData& s, int v) {
  if (v < 0 || v >= s.pointCount()) return false;
  if (!s.hasExtras()) return true;
  for (ColorArray& c : s.editExtras().vertexColors)
    if (!c.kind.empty()) c.kind[v] = ColorArray::kNone;
  return true;
}

bool setFaceColor(ShellData& s, int f, const float rgb[3]) {
  if (f < 0 || f >= s.faceCount()) return false;
  s.ensureFaceColors();
  ColorArray& c = s.editExtras().faceColors;
  c.kind[f] = ColorArray::kValue;
  std::copy_n(rgb, 3, &c.rgb[3 * f]);
  return true;
}

bool setFaceColorIndex(ShellData& s, int f, float index) {
  if (f < 0 || f >= s.faceCount()) return false;
  s.ensureFaceColors();
  ColorArray& c = s.editExtras().faceColors;
  c.kind[f] = ColorArray::kIndex;
  c.index[f] = index;
  return true;
}

bool unsetFaceColor(ShellData& s, int f) {
  if (f < 0 || f >= s.faceCount()) return false;
  if (!s.extras().faceColors.kind.empty()) s.editExtras().faceColors.kind[f] = ColorArray::kNone;
  return true;
}

bool setVertexVisibility(ShellData& s, int v, bool on) {
  if (v < 0 || v >= s.pointCount()) return false;
  s.ensureVertexVisibility();
  s.editExtras().vertexVisible[v] = on ? 1 : 0;
  return true;
}

bool setFaceVisibility(ShellData& s, int f, bool on) {
  if (f < 0 || f >= s.faceCount()) return false;
  s.ensureFaceVisibility();
  s.editExtras().faceVisible[f] = on ? 1 : 0;
  return true;
}

bool setEdgeVisibility(ShellData& s, int a, int b, bool on) {
  if (a < 0 || b < 0 || a >= s.pointCount() || b >= s.pointCount()) return false;
  s.editExtras().edgeVisible[{std::min(a, b), std::max(a, b)}] = on;
  return true;
}

// ---- ink ----------------------------------------------------------------------------------------

namespace {

// Segment (original key) → its current ink polyline (original key). Checked against the live items
// at use, so deleted segments or polylines leave nothing dangling.
std::unordered_map<Key, Key>& inkTable() {
  static std::unordered_map<Key, Key> table;
  return table;
}

bool registered = [] {
  Database::addResetHook([] { inkTable().clear(); });
  return true;
}();

PointsItem* currentInk(Segment* seg) {
  auto it = inkTable().find(seg->original);
  if (it == inkTable().end()) return nullptr;
  PointsItem* p = asPoints(Database::get().byOriginal(it->second));
  if (!p || p->owner != seg || !p->d.ink) {
    inkTable().erase(it);
    return nullptr;
  }
  return p;
}

}  // namespace

Key insertInk(float x, float y, float z, const char* routine) {
  Database& db = Database::get();
  Segment* seg = db.open().currentSegment();
  if (!seg) {
    report(specific::kNothingOpen, "no segment is open", routine);
    return kNoKey;
  }
  if (PointsItem* p = currentInk(seg)) {
    p->d.points.insert(p->d.points.end(), {x, y, z});
    touched(*p);
    return p->key();
  }
  auto item = std::make_unique<PointsItem>(Kind::Polyline);
  item->d.points = {x, y, z};
  item->d.ink = true;
  PointsItem* raw = db.adopt(*seg, std::move(item));
  inkTable()[seg->original] = raw->original;
  return raw->key();
}

bool isCurrentInk(PointsItem& polyline) {
  Segment* seg = polyline.owner;
  return seg && currentInk(seg) == &polyline;
}

void restartInk() {
  Segment* seg = Database::get().open().currentSegment();
  if (seg) inkTable().erase(seg->original);
}

void rollbackInk(int n, const char* routine) {
  Segment* seg = Database::get().open().currentSegment();
  PointsItem* p = seg ? currentInk(seg) : nullptr;
  if (!p) {
    report(specific::kNothingOpen, "no ink polyline is current", routine, kWarning);
    return;
  }
  int count = static_cast<int>(p->d.points.size() / 3);
  p->d.hiddenTail = std::clamp(n, 0, count);
  touched(*p);
}

}  // namespace geom
}  // namespace zelvar
