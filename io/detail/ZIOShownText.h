#pragma once
// A note's text as a host may print it: a file's control characters (an escape sequence in a node's
// name would move a terminal's cursor or clear its screen) are shown as escapes, never passed on.
#include <cstdio>
#include <string>

namespace zv_io {

// C0 controls and DEL as "\x1b", C1 controls (which some terminals obey as well) as "\u009b";
// everything else as it is.
inline std::wstring ShownText(const wchar_t* text) {
  std::wstring out;
  for (const wchar_t* p = text; *p; ++p) {
    const unsigned long c = static_cast<unsigned long>(*p);
    if (c >= 0x20 && (c < 0x7f || c > 0x9f)) {
      out += *p;
      continue;
    }
    char escape[8];
    std::snprintf(escape, sizeof escape, c < 0x80 ? "\\x%02lx" : "\\u%04lx", c);
    out.append(escape, escape + std::char_traits<char>::length(escape));
  }
  return out;
}

}  // namespace zv_io
