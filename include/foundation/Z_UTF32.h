#pragma once
// Z_UTF32: text as 32-bit code points; the form every edit of the Unicode text classes is made on.
//
// Members: construction and conversion; queries (text, length, ==, begin/end);
// editing by code-point positions (insert, erase, truncate, replace, find, clear, append);
// formatting (format with a wide, 16-bit or narrow format).
//
// Narrow text (char*) is in the user's code page (LC_CTYPE of the environment); bytes that do not
// convert become U+FFFD. A null source gives an empty text (no storage, length 0).
#include <string>

#include "../foundation/ZCodePoint.h"
#include "../foundation/ZExport.h"

class Z_UTF16;
class Z_UTF8;
class Z_URI;

class Z_API Z_UTF32 {
 public:
  typedef ZCodePointIterator<unsigned int, zv_text::decode_utf32> iterator;

  Z_UTF32();
  Z_UTF32(const Z_UTF32& other);
  Z_UTF32(const wchar_t* text);
  Z_UTF32(const unsigned short* text);
  Z_UTF32(const char* text);
  Z_UTF32(const Z_UTF16& text);
  Z_UTF32(const Z_UTF8& text);
  Z_UTF32(const Z_URI& text);
  ~Z_UTF32();
  Z_UTF32& operator=(const Z_UTF32& other);

  const unsigned int* text() const { return m_text; }
  int length() const;
  bool operator==(const Z_UTF32& other) const;
  bool operator!=(const Z_UTF32& other) const { return !(*this == other); }
  iterator begin() const { return iterator(m_text); }
  iterator end() const;

  // Positions and counts are in code points and are clamped to the text.
  void insert(int position, const Z_UTF32& text);
  void erase(int position, int count);
  void truncate(int position) { erase(position, 0x7FFFFFFF); }
  // Replaces as many code points as `text` has, from position on, by `text`.
  void replace(int position, const Z_UTF32& text);
  // Index of the first occurrence, 0 for an empty `text`, -1 when absent.
  int find(const Z_UTF32& text) const;
  void clear() { truncate(0); }
  void append(const Z_UTF32& text);

  // printf-style: numbers always in the "C" locale; "%s" is narrow text in the user's code page,
  // "%ls" wide text; backslash escapes in the format (`\n`, `\t`, ...) become control characters.
  void format(const wchar_t* format, ...);
  void format(const unsigned short* format, ...);
  void format(const char* format, ...);

 private:
  void assign_code_points(const unsigned int* points, int count);
  void set_points(const std::u32string& points);
  void take(unsigned int* text, int capacity);

  unsigned int* m_text;
  int m_capacity;
};
