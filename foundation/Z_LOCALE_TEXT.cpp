/*
 * Holds text in the narrow encoding, converting wide and 16-bit input by way of code points; a
 * null input stays null.
 */
#include "foundation/Z_LOCALE_TEXT.h"

#include <string.h>

#include <string>

#include "foundation/detail/ZTextCodec.h"

namespace {

// Allocates with new[] to match the delete[] in the destructor and the assignment.
char* copy_text(const char* text) {
  if (!text) return nullptr;
  size_t n = strlen(text) + 1;
  char* copy = new char[n];
  memcpy(copy, text, n);
  return copy;
}

char* narrow_copy(const zv_detail::CodePoints& points) {
  std::string narrow;
  zv_detail::to_narrow(points, narrow);
  return copy_text(narrow.c_str());
}

}  // namespace

Z_LOCALE_TEXT::Z_LOCALE_TEXT(const char* text) : m_text(copy_text(text)) {}

Z_LOCALE_TEXT::Z_LOCALE_TEXT(const wchar_t* text)
    : m_text(text ? narrow_copy(zv_detail::from_wide(text)) : nullptr) {}

Z_LOCALE_TEXT::Z_LOCALE_TEXT(const unsigned short* text)
    : m_text(text ? narrow_copy(zv_detail::from_utf16(text)) : nullptr) {}

Z_LOCALE_TEXT::Z_LOCALE_TEXT(const Z_LOCALE_TEXT& other) : m_text(copy_text(other.m_text)) {}

Z_LOCALE_TEXT::~Z_LOCALE_TEXT() {
  delete[] m_text;
}

Z_LOCALE_TEXT& Z_LOCALE_TEXT::operator=(const Z_LOCALE_TEXT& other) {
  if (this != &other) {
    // If the allocation throws, the old text is still in place.
    char* copy = copy_text(other.m_text);
    delete[] m_text;
    m_text = copy;
  }
  return *this;
}
