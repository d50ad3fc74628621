/*
 * Holds text as an owned, zero-terminated UTF-8 array. Each non-null source, including another
 * Z_UTF8, is decoded to code points and encoded anew by set_points, so copying is a conversion too
 * and not a byte copy. A null source leaves m_text null and m_size 0.
 */
#include "foundation/Z_UTF8.h"

#include <string.h>

#include "foundation/Z_URI.h"
#include "foundation/Z_UTF16.h"
#include "foundation/detail/ZTextMembers.h"

Z_UTF8::Z_UTF8() : m_text(nullptr), m_size(0) {}

Z_UTF8::Z_UTF8(const Z_UTF8& other) : m_text(nullptr), m_size(0) {
  if (other.m_text) set_points(zv_detail::collect(other.begin()));
}

Z_UTF8::Z_UTF8(const wchar_t* text) : m_text(nullptr), m_size(0) {
  if (text) set_points(zv_detail::from_wide(text));
}

Z_UTF8::Z_UTF8(const unsigned short* text) : m_text(nullptr), m_size(0) {
  if (text) set_points(zv_detail::from_utf16(text));
}

Z_UTF8::Z_UTF8(const char* text) : m_text(nullptr), m_size(0) {
  if (text) set_points(zv_detail::from_narrow(text));
}

Z_UTF8::Z_UTF8(const Z_UTF32& text) : m_text(nullptr), m_size(0) {
  if (text.text()) set_points(zv_detail::collect(text.begin()));
}

Z_UTF8::Z_UTF8(const Z_URI& text) : m_text(nullptr), m_size(0) {
  if (text.text()) set_points(zv_detail::collect(text.begin()));
}

Z_UTF8::Z_UTF8(const Z_UTF16& text) : m_text(nullptr), m_size(0) {
  if (text.text()) set_points(zv_detail::collect(text.begin()));
}

Z_UTF8::~Z_UTF8() {
  delete[] m_text;
}

Z_UTF8& Z_UTF8::operator=(const Z_UTF8& other) {
  if (this == &other) return *this;
  // Null is carried over as null; encoding zero code points would give a one-byte empty text
  // instead.
  if (!other.m_text) {
    delete[] m_text;
    m_text = nullptr;
    m_size = 0;
  } else {
    set_points(zv_detail::collect(other.begin()));
  }
  return *this;
}

void Z_UTF8::set_points(const std::u32string& points) {
  int size = 0;
  // Encoding comes before the delete, so the old text survives if an allocation throws. The size
  // received includes the terminator.
  char* text = zv_detail::encode_utf8(points, size);
  delete[] m_text;
  m_text = text;
  m_size = size;
}

bool Z_UTF8::operator==(const Z_UTF8& other) const {
  int n = length();
  return n == other.length() && (n == 0 || memcmp(m_text, other.m_text, n) == 0);
}

ZV_DEFINE_TEXT_EDITS(Z_UTF8)
