/*
 * Holds text as a zero-terminated UTF-16 array owned by the object. Other encodings are first
 * turned into code points and stored through set_points, while assignment from UTF-16 copies the
 * units unchanged; both paths end in take, which frees the old buffer and raises m_generation. A
 * null source leaves a null buffer, which is distinct from an empty text holding one zero unit.
 */
#include "foundation/Z_UTF16.h"

#include <string.h>

#include "foundation/Z_URI.h"
#include "foundation/Z_UTF8.h"
#include "foundation/detail/ZTextMembers.h"

Z_UTF16::Z_UTF16() : m_text(nullptr), m_size(0), m_generation(0) {}

Z_UTF16::Z_UTF16(const Z_UTF16& other) : m_text(nullptr), m_size(0), m_generation(0) {
  *this = other.m_text;
}

Z_UTF16::Z_UTF16(const wchar_t* text) : m_text(nullptr), m_size(0), m_generation(0) {
  *this = text;
}

Z_UTF16::Z_UTF16(const unsigned short* text) : m_text(nullptr), m_size(0), m_generation(0) {
  // Raw copy first, then decoded and encoded again, so that stray surrogates are mended.
  if (text) set_points(zv_detail::from_utf16(text));
}

Z_UTF16::Z_UTF16(const char* text) : m_text(nullptr), m_size(0), m_generation(0) {
  if (text) set_points(zv_detail::from_narrow(text));
}

Z_UTF16::Z_UTF16(const Z_UTF32& text) : m_text(nullptr), m_size(0), m_generation(0) {
  if (text.text()) set_points(zv_detail::collect(text.begin()));
}

Z_UTF16::Z_UTF16(const Z_UTF8& text) : m_text(nullptr), m_size(0), m_generation(0) {
  if (text.text()) set_points(zv_detail::collect(text.begin()));
}

Z_UTF16::Z_UTF16(const Z_URI& text) : m_text(nullptr), m_size(0), m_generation(0) {
  if (text.text()) set_points(zv_detail::collect(text.begin()));
}

Z_UTF16::~Z_UTF16() {
  delete[] m_text;
}

Z_UTF16& Z_UTF16::operator=(const Z_UTF16& other) {
  if (this != &other) *this = other.m_text;
  return *this;
}

Z_UTF16& Z_UTF16::operator=(const unsigned short* text) {
  if (!text) {
    take(nullptr, 0);
    return *this;
  }
  int size = 0;
  while (text[size]) ++size;
  // The stored size counts the terminator, so two units of text give 3.
  ++size;
  unsigned short* copy = new unsigned short[size];
  memcpy(copy, text, sizeof(unsigned short) * size);
  // The copy is complete before take frees the old buffer, so text may point into this object's
  // own units.
  take(copy, size);
  return *this;
}

Z_UTF16& Z_UTF16::operator=(const wchar_t* text) {
  if (!text)
    take(nullptr, 0);
  else
    set_points(zv_detail::from_wide(text));
  return *this;
}

// Takes ownership of text, which must come from new[] or be null. Raising the count on each
// replacement lets a derived conversion notice that it is out of date.
void Z_UTF16::take(unsigned short* text, int size) {
  delete[] m_text;
  m_text = text;
  m_size = size;
  ++m_generation;
}

void Z_UTF16::set_points(const std::u32string& points) {
  int size = 0;
  unsigned short* text = zv_detail::encode_utf16(points, size);
  take(text, size);
}

bool Z_UTF16::operator==(const Z_UTF16& other) const {
  int n = length();
  return n == other.length() && (n == 0 || memcmp(m_text, other.m_text, sizeof(unsigned short) * n) == 0);
}

ZV_DEFINE_TEXT_EDITS(Z_UTF16)
