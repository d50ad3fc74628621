#pragma once
// Code-point decoding shared by the Unicode text classes, and the iterator they hand out.
// Every decoder stops at the terminating 0: a truncated sequence decodes to U+FFFD and never reads
// past the terminator, so an iterator loop `for (it = t.begin(); *it; ++it)` always ends.

namespace zv_text {

const unsigned int kReplacement = 0xFFFD;

inline unsigned int decode_utf32(const unsigned int* p, int& units) {
  units = 1;
  return p[0];
}

inline unsigned int decode_utf16(const unsigned short* p, int& units) {
  unsigned int u = p[0];
  units = 1;
  if (u >= 0xD800 && u <= 0xDBFF) {
    unsigned int v = p[1];  // the terminator at worst
    if (v >= 0xDC00 && v <= 0xDFFF) {
      units = 2;
      return 0x10000 + ((u & 0x3FF) << 10) + (v & 0x3FF);
    }
    return kReplacement;
  }
  if (u >= 0xDC00 && u <= 0xDFFF) return kReplacement;
  return u;
}

// Continuation bytes are taken as they come; only the terminator stops a sequence early.
inline unsigned int decode_utf8(const char* text, int& units) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  unsigned int a = p[0];
  units = 1;
  if (a < 0x80) return a;
  int n = (a >= 0xC0 && a <= 0xDF) ? 2 : (a >= 0xE0 && a <= 0xEF) ? 3 : 4;
  unsigned int cp = n == 2 ? (a & 0x1F) : n == 3 ? (a & 0x0F) : (a & 0x07);
  for (int i = 1; i < n; ++i) {
    unsigned int b = p[i];
    if (b == 0) {
      units = i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  units = n;
  return cp;
}

inline int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%" and two hex digits give a byte; a "%" without two digits stands for itself.
inline unsigned int decode_uri(const char* p, int& units) {
  units = 1;
  if (p[0] != '%') return static_cast<unsigned char>(p[0]);
  int h1 = hex_digit(p[1]);
  int h2 = h1 >= 0 ? hex_digit(p[2]) : -1;
  if (h1 < 0 || h2 < 0) return '%';
  unsigned int a = static_cast<unsigned int>(h1 * 16 + h2);
  units = 3;
  if (a < 0x80) return a;
  int n = (a >= 0xC0 && a <= 0xDF) ? 2 : (a >= 0xE0 && a <= 0xEF) ? 3 : 4;
  unsigned int cp = n == 2 ? (a & 0x1F) : n == 3 ? (a & 0x0F) : (a & 0x07);
  int pos = 3;
  for (int i = 1; i < n; ++i, pos += 3) {
    int d1 = p[pos] != 0 ? hex_digit(p[pos + 1]) : -1;
    int d2 = d1 >= 0 ? hex_digit(p[pos + 2]) : -1;
    if (d1 < 0 || d2 < 0) {
      units = pos;
      return kReplacement;
    }
    cp = (cp << 6) | (static_cast<unsigned int>(d1 * 16 + d2) & 0x3F);
  }
  units = pos;
  return cp;
}

}  // namespace zv_text

// Walks a text by code points. Dereferencing decodes without moving; the terminator decodes to 0.
// An empty text (no storage) gives begin() == end(), dereferencing to 0.
template <class Unit, unsigned int (*Decode)(const Unit*, int&)>
class ZCodePointIterator {
 public:
  explicit ZCodePointIterator(const Unit* position = nullptr) : m_position(position) {}
  unsigned int operator*() const {
    int units;
    return m_position ? Decode(m_position, units) : 0;
  }
  ZCodePointIterator& operator++() {
    if (m_position) {
      int units;
      Decode(m_position, units);
      m_position += units;
    }
    return *this;
  }
  ZCodePointIterator operator++(int) {
    ZCodePointIterator old(*this);
    ++*this;
    return old;
  }
  bool operator==(const ZCodePointIterator& o) const { return m_position == o.m_position; }
  bool operator!=(const ZCodePointIterator& o) const { return m_position != o.m_position; }
  const Unit* position() const { return m_position; }

 private:
  const Unit* m_position;
};
