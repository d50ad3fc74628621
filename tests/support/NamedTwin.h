#pragma once
// Scene files as exporters write them, every node named by DEF, and their twins without the names.
#include <functional>
#include <string>

namespace zvtest {

// "DEF <name> " before a node of the named file; nothing in its twin.
using DefName = std::function<std::string(const std::string& name)>;

// count nodes, each made by node(def, i, colour) with a colour of its own ("1 0 0", "0 1 0", …), one a line.
inline std::string NamedTwin(bool named, int count,
                             const std::function<std::string(const DefName&, int, const char*)>& node) {
  const DefName def = [named](const std::string& name) { return named ? "DEF " + name + " " : std::string(); };
  const char* const colours[] = {"1 0 0", "0 1 0", "0 0 1"};
  std::string out;
  for (int i = 0; i < count; ++i) out += node(def, i, colours[i % 3]) + "\n";
  return out;
}

}  // namespace zvtest
