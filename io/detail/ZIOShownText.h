#pragma once
// A note's text as a host may print it: a file's control characters (an escape sequence in a node's
// name would move a terminal's cursor or clear its screen, a bidirectional control would reorder the
// line) are shown as escapes, never passed on. The escaping is the platform's, one for every layer.
#include <zelvar/shown_text.h>

#include <string>

namespace zv_io {

inline std::wstring ShownText(const wchar_t* text) { return zelvar::ShownText(text); }
inline std::string ShownText(const std::string& text) { return zelvar::ShownText(text); }

}  // namespace zv_io
