#pragma once
// Material and environment names come from documents and peers and become both segment names and file
// paths below the library's directory, so on top of the segment-name guard they refuse what a file
// path reads as syntax: a drive prefix, "\", "....", blanks at either end of a component, and a
// component led by "?" (an alias) or "@" (an anonymous key).
#include <cstddef>
#include <string>
#include <string_view>

#include "utility/ZSegmentPathGuard.h"

namespace zv_material {

// Longest name accepted, in bytes.
constexpr std::size_t kMaxNameLength = 1024;

inline bool IsSafeName(std::string_view name) {
  if (name.size() > kMaxNameLength || name.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos)
    return false;
  if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return false;
  if (!ZSegmentPathGuard::IsSafeRelativeName(std::string(name).c_str())) return false;
  // The shared guard leaves every component non-empty.
  std::size_t start = 0;
  while (start < name.size()) {
    std::size_t slash = name.find('/', start);
    if (slash == std::string_view::npos) slash = name.size();
    const std::string_view c = name.substr(start, slash - start);
    if (c == "...." || c.front() == ' ' || c.back() == ' ' || c.front() == '?' || c.front() == '@') return false;
    start = slash + 1;
  }
  return true;
}

}  // namespace zv_material
