/*
 * Checks a relative name by its length and drive prefix, then splits it at each "/" and puts every
 * component through the same test. The first failure refuses the whole name.
 */
#include "foundation/detail/ZPathName.h"

namespace zv_path {

bool IsSafeNameComponent(std::string_view c) {
  if (c.empty() || c == "." || c == ".." || c == "..." || c == "...." || c == "*") return false;
  if (c.front() == ' ' || c.back() == ' ' || c.front() == '?' || c.front() == '@') return false;
  for (char ch : c) {
    // Without the unsigned cast, bytes from 0x80 up could be negative where char is signed and be
    // refused as control characters.
    const unsigned char u = static_cast<unsigned char>(ch);
    if (u < 0x20 || u == 0x7f || ch == '/' || ch == '\\' || ch == '"' || ch == '\'' || ch == '`') return false;
  }
  return true;
}

bool IsSafeRelativeName(std::string_view name) {
  if (name.empty() || name.size() > kMaxRelativeName) return false;
  // A drive prefix ("C:") would make the name absolute on the systems whose paths it imitates.
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = name.find('/', start);
    const std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // Leading, trailing and doubled slashes yield an empty part and fail here: "a/" gives "a",
    // then "".
    if (!IsSafeNameComponent(part)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace zv_path
