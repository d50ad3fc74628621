#pragma once
// Z_FORMAT_TEXT: narrow printf-style text with numbers always in the "C" locale, whatever locale
// the host runs in; the host's locale is left as it was. Never null.
#include "../foundation/ZExport.h"

class Z_API Z_FORMAT_TEXT {
 public:
  Z_FORMAT_TEXT();
  Z_FORMAT_TEXT(const char* format, ...) __attribute__((format(printf, 2, 3)));
  Z_FORMAT_TEXT(const Z_FORMAT_TEXT& other);
  ~Z_FORMAT_TEXT();
  Z_FORMAT_TEXT& operator=(const Z_FORMAT_TEXT& other);

  const char* text() const { return m_text; }
  // Formats and appends; the text held so far is not read as a format.
  void append(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  char* m_text;
};
