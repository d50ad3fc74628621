#include "callbacks/registry.h"

#include "core/database.h"
#include "options/option_parser.h"

#include <map>
#include <string>

namespace zelvar {

namespace {

std::map<std::string, ZC_Void_Routine>& names() {
  static std::map<std::string, ZC_Void_Routine> table;
  static const bool hooked = [] {
    Database::addResetHook([] { names().clear(); });
    return true;
  }();
  (void)hooked;
  return table;
}

}  // namespace

void defineCallbackName(std::string_view name, ZC_Void_Routine routine) {
  names()[CanonicalName(name)] = routine;
}

void undefineCallbackName(std::string_view name) { names().erase(CanonicalName(name)); }

ZC_Void_Routine findCallbackName(std::string_view name) {
  auto it = names().find(CanonicalName(name));
  return it == names().end() ? nullptr : it->second;
}

bool isRegisteredRoutine(ZC_Void_Routine routine) {
  for (const auto& e : names())
    if (e.second == routine) return true;
  return false;
}

}  // namespace zelvar
