/*
 * Formats an address as hexadecimal text on the first call of text() and keeps the result in the
 * object.
 */
#include "foundation/Z_POINTER_TEXT.h"

#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>

Z_POINTER_TEXT::Z_POINTER_TEXT(const void* pointer, bool no_prefix)
    : m_pointer(pointer), m_text(nullptr), m_buffer(), m_noPrefix(no_prefix) {}

Z_POINTER_TEXT::Z_POINTER_TEXT(const Z_POINTER_TEXT& other)
    : m_pointer(other.m_pointer), m_text(nullptr), m_buffer(), m_noPrefix(other.m_noPrefix) {}

Z_POINTER_TEXT& Z_POINTER_TEXT::operator=(const Z_POINTER_TEXT& other) {
  m_pointer = other.m_pointer;
  m_noPrefix = other.m_noPrefix;
  // m_text points into the object's own buffer, so it is not copied but cleared, and the next
  // text() formats the new address.
  m_text = nullptr;
  return *this;
}

const char* Z_POINTER_TEXT::text() {
  if (!m_text) {
    // Fixed width, so that the same address always gives the same text.
    snprintf(m_buffer, sizeof m_buffer, "0x%016" PRIxPTR, reinterpret_cast<uintptr_t>(m_pointer));
    // Skips the "0x".
    m_text = m_noPrefix ? m_buffer + 2 : m_buffer;
  }
  return m_text;
}
