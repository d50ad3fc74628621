#include "core/item.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "attrs/attribute_set.h"
#include "attrs/user_data.h"
#include "options/option_parser.h"

namespace zelvar {

namespace {

struct KindName {
  Kind kind;
  const char* word;
};

constexpr KindName kKindNames[] = {
    {Kind::Segment, "segment"},
    {Kind::Include, "include"},
    {Kind::Style, "style"},
    {Kind::Reference, "reference"},
    {Kind::Shell, "shell"},
    {Kind::Mesh, "mesh"},
    {Kind::Polyline, "polyline"},
    {Kind::Polygon, "polygon"},
    {Kind::Line, "line"},
    {Kind::Marker, "marker"},
    {Kind::Text, "text"},
    {Kind::Image, "image"},
    {Kind::Circle, "circle"},
    {Kind::CircularArc, "circular arc"},
    {Kind::CircularChord, "circular chord"},
    {Kind::CircularWedge, "circular wedge"},
    {Kind::Ellipse, "ellipse"},
    {Kind::EllipticalArc, "elliptical arc"},
    {Kind::NurbsCurve, "nurbs curve"},
    {Kind::NurbsSurface, "nurbs surface"},
    {Kind::Cylinder, "cylinder"},
    {Kind::PolyCylinder, "polycylinder"},
    {Kind::Sphere, "sphere"},
    {Kind::Grid, "grid"},
    {Kind::CuttingPlane, "cutting plane"},
    {Kind::CuttingSection, "cutting section"},
    {Kind::DistantLight, "distant light"},
    {Kind::LocalLight, "local light"},
    {Kind::SpotLight, "spot light"},
    {Kind::AreaLight, "area light"},
};

std::string lowered(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

const char* kindWord(Kind kind) {
  for (const KindName& k : kKindNames)
    if (k.kind == kind) return k.word;
  return "unknown";
}

bool kindFromWord(std::string_view word, Kind& kind) {
  const std::string w = lowered(word);
  const std::string_view v = w;
  for (const KindName& k : kKindNames) {
    const std::string_view singular = k.word;
    if (v.size() < singular.size() || v.compare(0, singular.size(), singular) != 0) continue;
    // Plurals: "shells", "meshes", "polycylinders", "segments". Compared in place: searches and
    // existence counts ask this for every filter word.
    const std::string_view rest = v.substr(singular.size());
    if (rest.empty() || rest == "s" || rest == "es") {
      kind = k.kind;
      return true;
    }
  }
  return false;
}

void AttributeSetDeleter::operator()(AttributeSet* p) const noexcept { delete p; }

void UserDataDeleter::operator()(UserData* p) const noexcept { delete p; }

AttributeSetPtr cloneAttributes(const AttributeSet& attrs) { return AttributeSetPtr(new AttributeSet(attrs)); }

UserDataPtr cloneUserData(const UserData& user) { return UserDataPtr(new UserData(user)); }

Item::~Item() = default;
Extension::~Extension() = default;

Segment::~Segment() {
  // Deep trees (from files) are freed without recursion and without a work list, which a teardown
  // that ran out of memory could not get: a child that holds children is taken from its parent and
  // chained through its owner (read by nobody now) until its own children have gone.
  Segment* pending = nullptr;
  auto freeChildren = [&pending](Segment& seg) {
    auto& kids = seg.children;
    const size_t n = kids.size();
    for (size_t i = 0; i < n; ++i) {
      // The items were made long ago and are cold: the next few are fetched while this one goes.
      if (i + 4 < n) __builtin_prefetch(kids[i + 4].get());
      std::unique_ptr<Item>& c = kids[i];
      if (c->kind == Kind::Segment && !static_cast<Segment&>(*c).children.empty()) {
        Segment* held = static_cast<Segment*>(c.release());
        held->owner = pending;
        pending = held;
      } else {
        c.reset();
      }
    }
    kids.clear();
    if (seg.extras_) seg.extras_->byName.clear();
  };
  freeChildren(*this);
  while (Segment* seg = pending) {
    pending = seg->owner;
    freeChildren(*seg);
    delete seg;
  }
}
Geometry::~Geometry() = default;

namespace {

// ASCII by hand, as nameKey: the process locale must not change which names are one.
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

uint64_t NameIndex::hashOf(std::string_view name) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (char c : name) h = (h ^ static_cast<unsigned char>(lower(c))) * 0x100000001b3ull;
  return h ^ (h >> 29);
}

size_t NameIndex::slotOf(const Table& t, std::string_view name, uint64_t hash) {
  const size_t mask = t.slots.size() - 1;
  for (size_t i = home(t, hash);; i = (i + 1) & mask) {
    const Slot& s = t.slots[i];
    if (!s.seg || (s.hash == hash && EqualsIgnoreCase(s.seg->name, name))) return i;
  }
}

Segment* NameIndex::find(std::string_view name) const {
  if (!table_) return nullptr;
  return table_->slots[slotOf(*table_, name, hashOf(name))].seg;
}

void NameIndex::add(Segment& seg) {
  // At most three quarters full: a run stays short, and a look-up that misses ends soon.
  if (!table_ || 4 * (table_->count + 1) > 3 * table_->slots.size()) grow();
  Table& t = *table_;
  const uint64_t hash = hashOf(seg.name);
  Slot& s = t.slots[slotOf(t, seg.name, hash)];
  if (s.seg) return;
  s = Slot{&seg, hash};
  ++t.count;
}

void NameIndex::erase(const Segment& seg) {
  if (!table_) return;
  Table& t = *table_;
  size_t i = slotOf(t, seg.name, hashOf(seg.name));
  if (t.slots[i].seg != &seg) return;
  // Each later slot of the run moves back into the hole unless its home lies after the hole.
  const size_t mask = t.slots.size() - 1;
  for (size_t j = (i + 1) & mask; t.slots[j].seg; j = (j + 1) & mask) {
    const size_t k = home(t, t.slots[j].hash);
    const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
    if (stays) continue;
    t.slots[i] = t.slots[j];
    i = j;
  }
  t.slots[i] = Slot{nullptr, 0};
  --t.count;
}

void NameIndex::grow() {
  auto bigger = std::make_unique<Table>();
  bigger->slots.assign(table_ ? 2 * table_->slots.size() : 8, Slot{nullptr, 0});
  for (size_t n = bigger->slots.size(); n > 1; n >>= 1) --bigger->shift;
  if (table_) {
    const size_t mask = bigger->slots.size() - 1;
    for (const Slot& s : table_->slots) {
      if (!s.seg) continue;
      size_t i = home(*bigger, s.hash);
      while (bigger->slots[i].seg) i = (i + 1) & mask;
      bigger->slots[i] = s;
    }
    bigger->count = table_->count;
  }
  table_ = std::move(bigger);
}

}  // namespace zelvar
