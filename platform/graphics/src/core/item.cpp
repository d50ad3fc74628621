#include "core/item.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "attrs/attribute_set.h"
#include "attrs/user_data.h"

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
  // Deep trees (from files) are freed without recursion: each segment hands its children to one
  // work list before it goes, so no destructor frees more than one level.
  std::vector<std::unique_ptr<Item>> work;
  work.reserve(children.size());
  for (auto& c : children) work.push_back(std::move(c));
  children.clear();
  while (!work.empty()) {
    // The items were made long ago and are cold: the next few are fetched while this one goes.
    if (work.size() > 4) __builtin_prefetch(work[work.size() - 5].get());
    std::unique_ptr<Item> item = std::move(work.back());
    work.pop_back();
    if (item->kind == Kind::Segment) {
      Segment& seg = static_cast<Segment&>(*item);
      for (auto& c : seg.children) work.push_back(std::move(c));
      seg.children.clear();
      if (seg.extras_) seg.extras_->byName.clear();
    }
  }
}
Geometry::~Geometry() = default;

}  // namespace zelvar
