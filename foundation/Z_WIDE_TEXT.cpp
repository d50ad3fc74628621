/*
 * Adds a wchar_t view to the UTF-16 text of its base class. The view is built when text() is first
 * called and kept in m_wide, together with the generation it was made from, and is rebuilt once
 * the generation differs. Constructors start without a view, so no two objects share one buffer.
 */
#include "foundation/Z_WIDE_TEXT.h"

#include "foundation/Z_URI.h"
#include "foundation/Z_UTF32.h"
#include "foundation/Z_UTF8.h"
#include "foundation/detail/ZTextCodec.h"

Z_WIDE_TEXT::Z_WIDE_TEXT() : m_wide(nullptr), m_wideGeneration(0) {}
Z_WIDE_TEXT::Z_WIDE_TEXT(const Z_WIDE_TEXT& other) : Z_UTF16(other), m_wide(nullptr), m_wideGeneration(0) {}
Z_WIDE_TEXT::Z_WIDE_TEXT(const wchar_t* text) : Z_UTF16(text), m_wide(nullptr), m_wideGeneration(0) {}
Z_WIDE_TEXT::Z_WIDE_TEXT(const unsigned short* text) : Z_UTF16(text), m_wide(nullptr), m_wideGeneration(0) {}
Z_WIDE_TEXT::Z_WIDE_TEXT(const char* text) : Z_UTF16(text), m_wide(nullptr), m_wideGeneration(0) {}
Z_WIDE_TEXT::Z_WIDE_TEXT(const Z_UTF32& text) : Z_UTF16(text), m_wide(nullptr), m_wideGeneration(0) {}
Z_WIDE_TEXT::Z_WIDE_TEXT(const Z_UTF16& text) : Z_UTF16(text), m_wide(nullptr), m_wideGeneration(0) {}
Z_WIDE_TEXT::Z_WIDE_TEXT(const Z_UTF8& text) : Z_UTF16(text), m_wide(nullptr), m_wideGeneration(0) {}
Z_WIDE_TEXT::Z_WIDE_TEXT(const Z_URI& text) : Z_UTF16(text), m_wide(nullptr), m_wideGeneration(0) {}

Z_WIDE_TEXT::~Z_WIDE_TEXT() {
  delete[] m_wide;
}

// Only the UTF-16 text is assigned. The old view stays allocated until text() finds it outdated or
// the destructor frees it.
Z_WIDE_TEXT& Z_WIDE_TEXT::operator=(const Z_WIDE_TEXT& other) {
  Z_UTF16::operator=(other);
  return *this;
}

const wchar_t* Z_WIDE_TEXT::text() const {
  const unsigned short* units = Z_UTF16::text();
  if (!units) return nullptr;
  if (!m_wide || m_wideGeneration != generation()) {
    // A rebuild ends the life of the pointer returned earlier, so callers must not keep it across
    // a change of the text.
    delete[] m_wide;
    m_wide = zv_detail::encode_wide(zv_detail::collect(begin()));
    m_wideGeneration = generation();
  }
  return m_wide;
}
