#pragma once
// Z_WIDE_TEXT: a Z_UTF16 that hands its text out as wchar_t (UTF-32 on this platform), for the
// wide forms of file operations. The wide copy is rebuilt when the text has changed.
#include <wchar.h>

#include "../foundation/Z_UTF16.h"

class Z_API Z_WIDE_TEXT : public Z_UTF16 {
 public:
  Z_WIDE_TEXT();
  Z_WIDE_TEXT(const Z_WIDE_TEXT& other);
  Z_WIDE_TEXT(const wchar_t* text);
  Z_WIDE_TEXT(const unsigned short* text);
  Z_WIDE_TEXT(const char* text);
  Z_WIDE_TEXT(const Z_UTF32& text);
  Z_WIDE_TEXT(const Z_UTF16& text);
  Z_WIDE_TEXT(const Z_UTF8& text);
  Z_WIDE_TEXT(const Z_URI& text);
  ~Z_WIDE_TEXT();
  Z_WIDE_TEXT& operator=(const Z_WIDE_TEXT& other);

  // Null for an empty text. Valid until the text changes or is destroyed.
  const wchar_t* text() const;

 private:
  mutable wchar_t* m_wide;
  mutable unsigned int m_wideGeneration;
};
