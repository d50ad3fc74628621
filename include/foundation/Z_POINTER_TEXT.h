#pragma once
// Z_POINTER_TEXT: an address as lower-case hex text, "0x" and 16 digits (without "0x" when asked),
// built on the first call of text().
#include "../foundation/ZExport.h"

class Z_API Z_POINTER_TEXT {
 public:
  Z_POINTER_TEXT(const void* pointer, bool no_prefix = false);
  Z_POINTER_TEXT(const Z_POINTER_TEXT& other);
  Z_POINTER_TEXT& operator=(const Z_POINTER_TEXT& other);

  const char* text();

 private:
  const void* m_pointer;
  const char* m_text;
  char m_buffer[24];
  bool m_noPrefix;
};
