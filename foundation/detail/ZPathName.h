#pragma once
// The path-name guard: names that come from files or peers and become file paths or segment names
// below a root the library chose. A name that passes cannot leave the root nor be read as path syntax.
#include <cstddef>
#include <string_view>

#include "foundation/ZExport.h"

namespace zv_path {

// Longest name accepted, in bytes.
constexpr std::size_t kMaxRelativeName = 1024;

// A relative name: one or more components separated by "/", none of them empty, "." or "..", no
// leading "/", no "\" and no drive prefix such as "C:", no control characters or quotes, no component
// with leading or trailing blanks, and no component that a segment path reads as syntax ("*", "...",
// a leading "?" alias or "@" anonymous key).
Z_API bool IsSafeRelativeName(std::string_view name);

// One component of such a name (no "/" at all).
Z_API bool IsSafeNameComponent(std::string_view component);

}  // namespace zv_path
