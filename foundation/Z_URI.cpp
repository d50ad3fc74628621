/*
 * Holds text in URI form. Input in any of the accepted encodings is first decoded to code points,
 * which set_points encodes and stores; null input leaves the text null with size 0.
 */
#include "foundation/Z_URI.h"

#include <string.h>

#include "foundation/Z_UTF16.h"
#include "foundation/Z_UTF8.h"
#include "foundation/detail/ZTextMembers.h"

Z_URI::Z_URI() : m_text(nullptr), m_size(0) {}

Z_URI::Z_URI(const Z_URI& other) : m_text(nullptr), m_size(0) {
  if (other.m_text) set_points(zv_detail::collect(other.begin()));
}

Z_URI::Z_URI(const wchar_t* text) : m_text(nullptr), m_size(0) {
  if (text) set_points(zv_detail::from_wide(text));
}

Z_URI::Z_URI(const unsigned short* text) : m_text(nullptr), m_size(0) {
  if (text) set_points(zv_detail::from_utf16(text));
}

Z_URI::Z_URI(const char* text) : m_text(nullptr), m_size(0) {
  if (text) set_points(zv_detail::from_narrow(text));
}

Z_URI::Z_URI(const Z_UTF32& text) : m_text(nullptr), m_size(0) {
  if (text.text()) set_points(zv_detail::collect(text.begin()));
}

Z_URI::Z_URI(const Z_UTF8& text) : m_text(nullptr), m_size(0) {
  if (text.text()) set_points(zv_detail::collect(text.begin()));
}

Z_URI::Z_URI(const Z_UTF16& text) : m_text(nullptr), m_size(0) {
  if (text.text()) set_points(zv_detail::collect(text.begin()));
}

Z_URI::~Z_URI() {
  delete[] m_text;
}

Z_URI& Z_URI::operator=(const Z_URI& other) {
  if (this == &other) return *this;
  // A null source is handled apart, so that null stays null instead of being encoded as empty
  // text.
  if (!other.m_text) {
    delete[] m_text;
    m_text = nullptr;
    m_size = 0;
  } else {
    set_points(zv_detail::collect(other.begin()));
  }
  return *this;
}

// Encodes before deleting, so the old text is replaced only once the new one exists.
void Z_URI::set_points(const std::u32string& points) {
  int size = 0;
  char* text = zv_detail::encode_uri(points, size);
  delete[] m_text;
  m_text = text;
  m_size = size;
}

bool Z_URI::operator==(const Z_URI& other) const {
  int n = length();
  // The check for 0 keeps memcmp from being called with a null text.
  return n == other.length() && (n == 0 || memcmp(m_text, other.m_text, n) == 0);
}

ZV_DEFINE_TEXT_EDITS(Z_URI)
