#pragma once
// Z_UTF16: text as UTF-16 units (unsigned short). A high surrogate without its partner, or a lone
// low surrogate, reads as U+FFFD.
//
// Members: construction and conversion; raw assignment of 16-bit units; queries; editing by
// code-point positions (made on a Z_UTF32 copy and re-encoded); formatting.
#include <string>

#include "../foundation/ZCodePoint.h"
#include "../foundation/ZExport.h"

class Z_UTF32;
class Z_UTF8;
class Z_URI;

class Z_API Z_UTF16 {
 public:
  typedef ZCodePointIterator<unsigned short, zv_text::decode_utf16> iterator;

  Z_UTF16();
  Z_UTF16(const Z_UTF16& other);
  Z_UTF16(const wchar_t* text);
  Z_UTF16(const unsigned short* text);
  Z_UTF16(const char* text);
  Z_UTF16(const Z_UTF32& text);
  Z_UTF16(const Z_UTF8& text);
  Z_UTF16(const Z_URI& text);
  ~Z_UTF16();
  Z_UTF16& operator=(const Z_UTF16& other);
  // Copies the units up to and including the terminator unchanged (null: empty text).
  Z_UTF16& operator=(const unsigned short* text);
  Z_UTF16& operator=(const wchar_t* text);

  const unsigned short* text() const { return m_text; }
  int length() const { return m_size > 0 ? m_size - 1 : 0; }
  bool operator==(const Z_UTF16& other) const;
  bool operator!=(const Z_UTF16& other) const { return !(*this == other); }
  iterator begin() const { return iterator(m_text); }
  iterator end() const { return iterator(m_text ? m_text + m_size : nullptr); }

  void insert(int position, const Z_UTF16& text);
  void erase(int position, int count);
  void truncate(int position) { erase(position, 0x7FFFFFFF); }
  void replace(int position, const Z_UTF16& text);
  int find(const Z_UTF16& text) const;
  void clear() { truncate(0); }
  void append(const Z_UTF16& text);

  void format(const wchar_t* format, ...);
  void format(const unsigned short* format, ...);
  void format(const char* format, ...);

 protected:
  void take(unsigned short* text, int size);
  // Grows whenever the storage is replaced, so derived views of it know when to rebuild.
  unsigned int generation() const { return m_generation; }

 private:
  void set_points(const std::u32string& points);

  unsigned short* m_text;
  int m_size;
  unsigned int m_generation;
};
