/*
 * Maps canonical names to a routine and the family of callback points it may serve, in one
 * process-wide table that a database reset empties. Lookups go by name alone, by name and point,
 * by pointer, or by option text, which ends in the pointer check when no name matches.
 */
#include "callbacks/registry.h"

#include "core/database.h"
#include "options/option_parser.h"
#include "render/drivers.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace zelvar {

namespace {

struct Entry {
  ZC_Void_Routine routine = nullptr;
  int family = -1;  // the points it may serve; -1 any
};

std::map<std::string, Entry>& names() {
  static std::map<std::string, Entry> table;
  // Runs once, on the first use of the table. The hook calls names() only at a later reset, so
  // initialisation never re-enters itself.
  static const bool hooked = [] {
    Database::addResetHook([] { names().clear(); });
    return true;
  }();
  (void)hooked;
  return table;
}

}  // namespace

int callbackPointFamily(std::string_view point) {
  static const char* const kFamilies[][4] = {
      {"draw segment", "draw segment tree", nullptr, nullptr},
      {"draw 3d geometry", "draw 3d polyhedron", "draw 3d polyline", "draw 3d polygon"},
      {"draw dc polyline", "draw dc edges", "draw dc cut line", nullptr},
      {"draw dc marker", nullptr, nullptr, nullptr},
      {"draw dc reshaded triangle", nullptr, nullptr, nullptr},
      {"draw text", nullptr, nullptr, nullptr},
      {"draw window", nullptr, nullptr, nullptr}};
  const std::string p = CanonicalName(point);
  // The row index is the family: "draw 3d polyline" gives 1, "draw text" gives 5.
  for (int f = 0; f < static_cast<int>(sizeof kFamilies / sizeof *kFamilies); ++f)
    for (const char* name : kFamilies[f])
      if (name && p == name) return f;
  return -1;
}

void defineCallbackName(std::string_view name, ZC_Void_Routine routine, std::string_view point) {
  // Defining a name again replaces both its routine and its family.
  names()[CanonicalName(name)] = {routine, point.empty() ? -1 : callbackPointFamily(point)};
}

void undefineCallbackName(std::string_view name) { names().erase(CanonicalName(name)); }

ZC_Void_Routine findCallbackName(std::string_view name) {
  auto it = names().find(CanonicalName(name));
  return it == names().end() ? nullptr : it->second.routine;
}

ZC_Void_Routine findCallbackFor(std::string_view name, std::string_view point, bool* mismatch) {
  if (mismatch) *mismatch = false;
  // Even a name not (yet) registered: registering it later changes the picture, not the tree.
  if (!name.empty()) render::noteOutsideInput();
  auto it = names().find(CanonicalName(name));
  if (it == names().end()) return nullptr;
  // A routine defined for "draw text" (5) is refused at "draw window" (6). An unregistered name
  // also gives null, but leaves *mismatch false.
  if (it->second.family >= 0 && it->second.family != callbackPointFamily(point)) {
    if (mismatch) *mismatch = true;
    return nullptr;
  }
  return it->second.routine;
}

bool isRegisteredRoutine(ZC_Void_Routine routine) {
  for (const auto& e : names())
    if (e.second.routine == routine) return true;
  return false;
}

ZC_Void_Routine routineFromText(std::string_view text) {
  if (!Trim(text).empty()) render::noteOutsideInput();
  // Names come first, so one spelled like a number wins over the address.
  if (ZC_Void_Routine fn = findCallbackName(text)) return fn;
  std::string t(Trim(text));
  // Strips one outer pair only: "(0x10)" becomes "0x10".
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')') t = t.substr(1, t.size() - 2);
  if (t.empty()) return nullptr;
  char* end = nullptr;
  // Base 0 lets the prefix choose: "0x10" is 16, "010" is 8.
  const uintptr_t p = static_cast<uintptr_t>(std::strtoull(t.c_str(), &end, 0));
  if (!end || *end != '\0' || p == 0) return nullptr;
  const ZC_Void_Routine fn = reinterpret_cast<ZC_Void_Routine>(p);
  return isRegisteredRoutine(fn) ? fn : nullptr;
}

}  // namespace zelvar
