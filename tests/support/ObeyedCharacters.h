#pragma once
// A note, message or tool line must hold no character that a terminal obeys rather than shows: the
// C0 controls, DEL, the C1 controls and the bidirectional controls that reorder a line.
#include <string>

namespace zvtest {

// Where the text holds such a character, npos where it holds none.
inline size_t ObeyedCharacterAt(const std::wstring& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned long c = static_cast<unsigned long>(text[i]);
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x61c || c == 0x200e || c == 0x200f ||
        (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069))
      return i;
  }
  return std::wstring::npos;
}

}  // namespace zvtest
