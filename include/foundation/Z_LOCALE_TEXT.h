#pragma once
// Z_LOCALE_TEXT: narrow text in the user's code page, for runtime functions that take narrow names.
// Characters the code page cannot hold become "?". A null source gives a null text.
#include <wchar.h>

#include "../foundation/ZExport.h"

class Z_API Z_LOCALE_TEXT {
 public:
  Z_LOCALE_TEXT(const char* text);
  Z_LOCALE_TEXT(const wchar_t* text);
  Z_LOCALE_TEXT(const unsigned short* text);
  Z_LOCALE_TEXT(const Z_LOCALE_TEXT& other);
  ~Z_LOCALE_TEXT();
  Z_LOCALE_TEXT& operator=(const Z_LOCALE_TEXT& other);

  const char* text() const { return m_text; }

 private:
  char* m_text;
};
