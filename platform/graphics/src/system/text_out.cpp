/*
 * Copies a text with its terminator into a caller's buffer, cutting and reporting it when it does
 * not fit.
 */
#include "system/text_out.h"

#include "system/errors.h"

#include <cstring>
#include <string>

namespace zelvar {

void writeText(char* out, std::string_view text, const char* routine, size_t capacity) {
  if (!out || capacity == 0) return;
  size_t n = text.size();
  if (n >= capacity) {
    // text[n] is the first byte left out. With capacity 4 and "ab" plus a three-byte character, n
    // goes from 3 back to 2, leaving "ab".
    n = capacity - 1;
    // Do not cut inside a UTF-8 sequence.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    reportError(category::kAttributes, specific::kTruncated, kWarning,
                "result text of " + std::to_string(text.size()) + " bytes cut to fit its buffer",
                routine);
  }
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace zelvar
