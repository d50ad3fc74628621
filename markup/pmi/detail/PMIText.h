#pragma once
// Private helpers of the PMI value classes shared with the entity code.
#include <cstddef>
#include <cstring>

#include "foundation/Z_UTF16.h"
#include "markup/pmi/PMIValues.h"

namespace PMI {

// The entity code reads and writes a string's UTF-16 units without a detour through wide text.
struct StringAccess {
  static const Z_UTF16& Units(const String& s);
  static void Assign(String& s, const Z_UTF16& units);
};

namespace detail {

// UTF-8 bytes as stored in the scene (not text of the user's code page) to UTF-16; malformed
// sequences become U+FFFD. Reads up to the terminator only.
Z_UTF16 Utf16FromUtf8Bytes(const char* bytes);

// Copies at most size - 1 bytes of text (never cutting a UTF-8 character) and a terminator.
inline void CopyBounded(char* out, const char* text, std::size_t size) {
  std::size_t n = text ? std::strlen(text) : 0;
  if (n >= size) {
    n = size - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace detail
}  // namespace PMI
