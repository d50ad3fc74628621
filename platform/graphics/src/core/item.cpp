#include "core/item.h"

#include <algorithm>
#include <cctype>
#include <string>

// The attribute module's types become complete once its headers exist; until then nothing can have
// made one, so there is nothing to free or copy.
#if __has_include("attrs/attribute_set.h")
#include "attrs/attribute_set.h"
#define ZELVAR_HAVE_ATTRIBUTE_SET 1
#endif
#if __has_include("attrs/user_data.h")
#include "attrs/user_data.h"
#define ZELVAR_HAVE_USER_DATA 1
#endif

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
  std::string w = lowered(word);
  for (const KindName& k : kKindNames) {
    std::string singular = k.word;
    // Plurals: "shells", "meshes", "polycylinders", "segments".
    if (w == singular || w == singular + "s" || w == singular + "es") {
      kind = k.kind;
      return true;
    }
  }
  return false;
}

void AttributeSetDeleter::operator()(AttributeSet* p) const noexcept {
#ifdef ZELVAR_HAVE_ATTRIBUTE_SET
  delete p;
#else
  (void)p;
#endif
}

void UserDataDeleter::operator()(UserData* p) const noexcept {
#ifdef ZELVAR_HAVE_USER_DATA
  delete p;
#else
  (void)p;
#endif
}

AttributeSetPtr cloneAttributes(const AttributeSet& attrs) {
#ifdef ZELVAR_HAVE_ATTRIBUTE_SET
  return AttributeSetPtr(new AttributeSet(attrs));
#else
  (void)attrs;
  return nullptr;
#endif
}

UserDataPtr cloneUserData(const UserData& user) {
#ifdef ZELVAR_HAVE_USER_DATA
  return UserDataPtr(new UserData(user));
#else
  (void)user;
  return nullptr;
#endif
}

Item::~Item() = default;
Extension::~Extension() = default;
Segment::~Segment() = default;
Geometry::~Geometry() = default;

}  // namespace zelvar
