#pragma once
// Z_URI: URI-escaped UTF-8. Bytes other than A-Z, a-z, 0-9, "-", "." and "_" are written as "%"
// and two lower-case hex digits. Reading, a "%" not followed by two hex digits stands for itself
// and a sequence cut short by the terminator reads as U+FFFD.
//
// Members: construction and conversion; queries; editing by code-point positions (made on a
// Z_UTF32 copy and re-encoded); formatting.
#include <string>

#include "../foundation/ZCodePoint.h"
#include "../foundation/ZExport.h"

class Z_UTF32;
class Z_UTF16;
class Z_UTF8;

class Z_API Z_URI {
 public:
  typedef ZCodePointIterator<char, zv_text::decode_uri> iterator;

  Z_URI();
  Z_URI(const Z_URI& other);
  Z_URI(const wchar_t* text);
  Z_URI(const unsigned short* text);
  Z_URI(const char* text);
  Z_URI(const Z_UTF32& text);
  Z_URI(const Z_UTF16& text);
  Z_URI(const Z_UTF8& text);
  ~Z_URI();
  Z_URI& operator=(const Z_URI& other);

  const char* text() const { return m_text; }
  int length() const { return m_size > 0 ? m_size - 1 : 0; }
  bool operator==(const Z_URI& other) const;
  bool operator!=(const Z_URI& other) const { return !(*this == other); }
  iterator begin() const { return iterator(m_text); }
  iterator end() const { return iterator(m_text ? m_text + m_size : nullptr); }

  void insert(int position, const Z_URI& text);
  void erase(int position, int count);
  void truncate(int position) { erase(position, 0x7FFFFFFF); }
  void replace(int position, const Z_URI& text);
  int find(const Z_URI& text) const;
  void clear() { truncate(0); }
  void append(const Z_URI& text);

  void format(const wchar_t* format, ...);
  void format(const unsigned short* format, ...);
  void format(const char* format, ...);

 private:
  void set_points(const std::u32string& points);

  char* m_text;
  int m_size;
};
