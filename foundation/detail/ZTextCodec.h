#pragma once
// Whole-text conversions behind the Unicode text classes. Encoders return storage from new[] holding
// the text and its terminator; code points an encoding cannot hold (above U+10FFFF) are left out.
#include <string>

namespace zv_detail {

typedef std::u32string CodePoints;

template <class Iterator>
CodePoints collect(Iterator it) {
  CodePoints out;
  for (; *it; ++it) out.push_back(static_cast<char32_t>(*it));
  return out;
}

CodePoints from_wide(const wchar_t* text);
CodePoints from_utf16(const unsigned short* text);
// Narrow text in the user's code page; bytes that do not convert become U+FFFD.
CodePoints from_narrow(const char* text, bool* whole = nullptr);
// Into the user's code page; false when a character had no narrow form (it is written as "?").
bool to_narrow(const CodePoints& points, std::string& out);

unsigned int* encode_utf32(const CodePoints& points, int& capacity);
unsigned short* encode_utf16(const CodePoints& points, int& size);
char* encode_utf8(const CodePoints& points, int& size);
char* encode_uri(const CodePoints& points, int& size);
wchar_t* encode_wide(const CodePoints& points);

}  // namespace zv_detail
