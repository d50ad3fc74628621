/*
 * Holds text as a zero-terminated array with one unsigned int per code point, so positions and
 * lengths count code points. The length is not stored but found by scanning for the zero, while
 * m_capacity gives the allocated elements, terminator included. Conversions build a fresh buffer
 * from decoded code points; insert and erase shift elements in place, and replace and append are
 * built on them. Every path that swaps the buffer of a live object goes through take, which frees
 * the old one.
 */
#include "foundation/Z_UTF32.h"

#include <stdarg.h>
#include <string.h>

#include "foundation/Z_URI.h"
#include "foundation/Z_UTF16.h"
#include "foundation/Z_UTF8.h"
#include "foundation/detail/ZTextCodec.h"
#include "foundation/detail/ZTextMembers.h"

using zv_detail::CodePoints;

namespace {

// Null counts as length zero, which lets the editing and comparing methods work on an object
// without a buffer.
int count_points(const unsigned int* text) {
  int n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

}  // namespace

Z_UTF32::Z_UTF32() : m_text(nullptr), m_capacity(0) {}

Z_UTF32::Z_UTF32(const Z_UTF32& other) : m_text(nullptr), m_capacity(0) {
  if (other.m_text) assign_code_points(other.m_text, other.length());
}

Z_UTF32::Z_UTF32(const wchar_t* text) : m_text(nullptr), m_capacity(0) {
  if (text) m_text = zv_detail::encode_utf32(zv_detail::from_wide(text), m_capacity);
}

Z_UTF32::Z_UTF32(const unsigned short* text) : m_text(nullptr), m_capacity(0) {
  if (text) m_text = zv_detail::encode_utf32(zv_detail::from_utf16(text), m_capacity);
}

Z_UTF32::Z_UTF32(const char* text) : m_text(nullptr), m_capacity(0) {
  if (text) m_text = zv_detail::encode_utf32(zv_detail::from_narrow(text), m_capacity);
}

Z_UTF32::Z_UTF32(const Z_UTF16& text) : m_text(nullptr), m_capacity(0) {
  if (text.text()) m_text = zv_detail::encode_utf32(zv_detail::collect(text.begin()), m_capacity);
}

Z_UTF32::Z_UTF32(const Z_UTF8& text) : m_text(nullptr), m_capacity(0) {
  if (text.text()) m_text = zv_detail::encode_utf32(zv_detail::collect(text.begin()), m_capacity);
}

Z_UTF32::Z_UTF32(const Z_URI& text) : m_text(nullptr), m_capacity(0) {
  if (text.text()) m_text = zv_detail::encode_utf32(zv_detail::collect(text.begin()), m_capacity);
}

Z_UTF32::~Z_UTF32() {
  delete[] m_text;
}

Z_UTF32& Z_UTF32::operator=(const Z_UTF32& other) {
  if (this != &other) {
    // The copy allocates before anything here is freed, and its buffer then moves over. Clearing
    // copy.m_text keeps its destructor from deleting the array this object now owns.
    Z_UTF32 copy(other);
    take(copy.m_text, copy.m_capacity);
    copy.m_text = nullptr;
  }
  return *this;
}

void Z_UTF32::take(unsigned int* text, int capacity) {
  delete[] m_text;
  m_text = text;
  m_capacity = capacity;
}

// The source needs no terminator, since count alone bounds the copy. It may lie in this object's
// own buffer, because take frees that only after the copy.
void Z_UTF32::assign_code_points(const unsigned int* points, int count) {
  unsigned int* text = new unsigned int[count + 1];
  memcpy(text, points, sizeof(unsigned int) * count);
  text[count] = 0;
  take(text, count + 1);
}

int Z_UTF32::length() const {
  return count_points(m_text);
}

Z_UTF32::iterator Z_UTF32::end() const {
  // The end lies one past the terminator, not on it: for "abc" it is m_text + 4.
  return iterator(m_text ? m_text + length() + 1 : nullptr);
}

bool Z_UTF32::operator==(const Z_UTF32& other) const {
  int n = length();
  if (n != other.length()) return false;
  return n == 0 || memcmp(m_text, other.m_text, sizeof(unsigned int) * n) == 0;
}

void Z_UTF32::insert(int position, const Z_UTF32& text) {
  int added = text.length();
  int n = length();
  // Positions outside the text are clamped to its ends rather than refused.
  if (position > n) position = n;
  if (position < 0) position = 0;
  if (added == 0) return;
  if (m_capacity < n + added + 1) {
    // One element more than needed is allocated: 3 points plus 2 added need 6 with the terminator,
    // and get 7.
    int capacity = n + added + 2;
    unsigned int* grown = new unsigned int[capacity];
    if (n) memcpy(grown, m_text, sizeof(unsigned int) * n);
    // The move below carries the terminator along, so the new buffer must have one even when there
    // was no text before.
    grown[n] = 0;
    take(grown, capacity);
  }
  // The regions overlap, hence memmove. Inserting 2 points at 1 in "xyz" moves 3 elements, "yz"
  // and the zero, from index 1 to 3.
  memmove(m_text + position + added, m_text + position, sizeof(unsigned int) * (n - position + 1));
  if (added) memcpy(m_text + position, text.m_text, sizeof(unsigned int) * added);
}

void Z_UTF32::erase(int position, int count) {
  int n = length();
  if (position > n) position = n;
  if (position < 0) position = 0;
  // Comparing with the remaining length avoids adding position and count, so a huge count simply
  // erases to the end. The buffer keeps its capacity.
  if (count > n - position) count = n - position;
  if (count <= 0) return;
  memmove(m_text + position, m_text + position + count, sizeof(unsigned int) * (n - position - count + 1));
}

// Overwrites as many points as text holds, and lengthens the result when text runs past the end:
// "abcd" with "xy" at 3 loses only "d" and becomes "abcxy".
void Z_UTF32::replace(int position, const Z_UTF32& text) {
  erase(position, text.length());
  insert(position, text);
}

int Z_UTF32::find(const Z_UTF32& text) const {
  int needle = text.length();
  int n = length();
  // An empty or null needle matches at 0, even in an empty text.
  if (needle == 0) return 0;
  if (needle > n) return -1;
  for (int i = 0; i + needle <= n; ++i)
    if (memcmp(m_text + i, text.m_text, sizeof(unsigned int) * needle) == 0) return i;
  return -1;
}

void Z_UTF32::append(const Z_UTF32& text) {
  // The largest int is clamped to the current length by insert.
  insert(0x7FFFFFFF, text);
}

void Z_UTF32::set_points(const std::u32string& points) {
  int capacity = 0;
  unsigned int* text = zv_detail::encode_utf32(points, capacity);
  take(text, capacity);
}

ZV_DEFINE_TEXT_FORMAT(Z_UTF32)
