#include "callbacks/registry.h"

#include "core/database.h"
#include "options/option_parser.h"

#include <cstdint>
#include <cstdlib>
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

ZC_Void_Routine routineFromText(std::string_view text) {
  if (ZC_Void_Routine fn = findCallbackName(text)) return fn;
  std::string t(Trim(text));
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')') t = t.substr(1, t.size() - 2);
  if (t.empty()) return nullptr;
  char* end = nullptr;
  const uintptr_t p = static_cast<uintptr_t>(std::strtoull(t.c_str(), &end, 0));
  if (!end || *end != '\0' || p == 0) return nullptr;
  const ZC_Void_Routine fn = reinterpret_cast<ZC_Void_Routine>(p);
  return isRegisteredRoutine(fn) ? fn : nullptr;
}

}  // namespace zelvar
