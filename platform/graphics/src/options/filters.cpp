/*
 * Turns a filter text into a Filter by running the option parser and reducing the name of each
 * item to one agreed word form. "first match" becomes a flag and the other items keep their order,
 * marked as wanted or excepted. ParseFilterKept puts a per-thread store in front of ParseFilter
 * and hands out shared results.
 */
#include "options/filters.h"

#include <utility>

namespace zelvar {

// Keys are compared with the canonical name as a whole, so they must be lower case with single
// blanks. The agreed form is not singular throughout: "user option", "heuristic", "rendering
// option" and "driver option" map to their plurals, and lookups must use those.
std::string SingularWord(std::string_view word) {
  std::string w = CanonicalName(word);
  static const std::pair<const char*, const char*> kTable[] = {
      {"subsegments", "segment"}, {"subsegment", "segment"}, {"segments", "segment"},
      {"colors", "color"},        {"colours", "color"},      {"colour", "color"},
      {"vertices", "vertex"},     {"meshes", "mesh"},        {"polycylinders", "polycylinder"},
      {"user option", "user options"}, {"includers", "includers"}, {"vertex normals", "vertex normals"},
      {"callbacks", "callback"},  {"conditions", "condition"}, {"heuristic", "heuristics"},
      {"rendering option", "rendering options"}, {"driver option", "driver options"},
      {"colour map", "color map"}, {"color maps", "color map"}, {"colour maps", "color map"},
      {"windows", "window"},      {"lights", "light"},       {"named styles", "named style"},
      {"styles", "style"},        {"includes", "include"},   {"references", "reference"},
      {"faces", "face"},          {"edges", "edge"},         {"lines", "line"},
      {"markers", "marker"},      {"texts", "text"},         {"images", "image"},
      {"shells", "shell"},        {"polylines", "polyline"}, {"polygons", "polygon"},
      {"circles", "circle"},      {"ellipses", "ellipse"},   {"spheres", "sphere"},
      {"cylinders", "cylinder"},  {"grids", "grid"},         {"drivers", "driver"},
      {"circular arcs", "circular arc"}, {"circular chords", "circular chord"},
      {"circular wedges", "circular wedge"}, {"elliptical arcs", "elliptical arc"},
      {"nurbs curves", "nurbs curve"}, {"nurbs surfaces", "nurbs surface"},
      {"cutting planes", "cutting plane"}, {"cutting sections", "cutting section"},
      {"distant lights", "distant light"}, {"local lights", "local light"},
      {"spot lights", "spot light"}, {"area lights", "area light"},
  };
  for (const auto& [from, to] : kTable)
    if (w == from) return to;
  return w;
}

// Follows lists of exactly one item, adding the name at each step, until a scalar ends the path. A
// list of several items, a tuple or a missing value stops it early: "color = (faces, edges)" gives
// an empty path.
std::vector<std::string> FilterItem::ValuePath() const {
  std::vector<std::string> path;
  const OptionItem* it = &item;
  for (;;) {
    if (it->value == OptionItem::Value::Scalar) {
      path.push_back(CanonicalName(it->scalar));
      return path;
    }
    if (it->value == OptionItem::Value::List && it->list.size() == 1) {
      it = &it->list[0];
      path.push_back(it->name);
      continue;
    }
    return path;
  }
}

// WORD is compared as it stands, so pass the form SingularWord returns: "colors" finds nothing
// where "color" does.
bool Filter::Has(std::string_view word) const {
  for (const auto& i : items)
    if (!i.except && i.word == word) return true;
  return false;
}

bool Filter::Excepts(std::string_view word) const {
  for (const auto& i : items)
    if (i.except && i.word == word) return true;
  return false;
}

// Gives the first match when a word is repeated. The pointer leads into items and is valid only
// while that vector is unchanged.
const FilterItem* Filter::Find(std::string_view word) const {
  for (const auto& i : items)
    if (!i.except && i.word == word) return &i;
  return nullptr;
}

bool ParseFilter(std::string_view text, Filter& out, OptionError* err) {
  OptionList list;
  if (!ParseOptionList(text, list, err)) return false;
  Filter f;
  for (auto& it : list) {
    if (it.name == "first match") {
      f.firstMatch = true;
      continue;
    }
    FilterItem fi;
    fi.except = it.no;
    fi.word = SingularWord(it.name);
    // Moved last, since the flag and the name are read from it above.
    fi.item = std::move(it);
    f.items.push_back(std::move(fi));
  }
  out = std::move(f);
  return true;
}

// A hit parses nothing and leaves ERR alone. Texts over 1024 characters are parsed again on each
// call.
std::shared_ptr<const Filter> ParseFilterKept(std::string_view text, OptionError* err) {
  thread_local KeptByText<std::shared_ptr<const Filter>> kept(256, 1024);
  const std::shared_ptr<const Filter>* found =
      kept.Get(text, [err](std::string_view t, std::shared_ptr<const Filter>& out) {
        auto filter = std::make_shared<Filter>();
        if (!ParseFilter(t, *filter, err)) return false;
        out = std::move(filter);
        return true;
      });
  return found ? *found : nullptr;
}

}  // namespace zelvar
