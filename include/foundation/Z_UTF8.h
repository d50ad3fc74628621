#pragma once
// Z_UTF8: text as UTF-8 bytes. Code points above U+10FFFF cannot be encoded and are left out.
//
// Members: construction and conversion; queries; editing by code-point positions (made on a
// Z_UTF32 copy and re-encoded); formatting.
#include <string>

#include "../foundation/ZCodePoint.h"
#include "../foundation/ZExport.h"

class Z_UTF32;
class Z_UTF16;
class Z_URI;

class Z_API Z_UTF8 {
 public:
  typedef ZCodePointIterator<char, zv_text::decode_utf8> iterator;

  Z_UTF8();
  Z_UTF8(const Z_UTF8& other);
  Z_UTF8(const wchar_t* text);
  Z_UTF8(const unsigned short* text);
  Z_UTF8(const char* text);
  Z_UTF8(const Z_UTF32& text);
  Z_UTF8(const Z_UTF16& text);
  Z_UTF8(const Z_URI& text);
  ~Z_UTF8();
  Z_UTF8& operator=(const Z_UTF8& other);

  const char* text() const { return m_text; }
  int length() const { return m_size > 0 ? m_size - 1 : 0; }
  bool operator==(const Z_UTF8& other) const;
  bool operator!=(const Z_UTF8& other) const { return !(*this == other); }
  iterator begin() const { return iterator(m_text); }
  iterator end() const { return iterator(m_text ? m_text + m_size : nullptr); }

  void insert(int position, const Z_UTF8& text);
  void erase(int position, int count);
  void truncate(int position) { erase(position, 0x7FFFFFFF); }
  void replace(int position, const Z_UTF8& text);
  int find(const Z_UTF8& text) const;
  void clear() { truncate(0); }
  void append(const Z_UTF8& text);

  void format(const wchar_t* format, ...);
  void format(const unsigned short* format, ...);
  void format(const char* format, ...);

 private:
  void set_points(const std::u32string& points);

  char* m_text;
  int m_size;
};
