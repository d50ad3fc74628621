#include "foundation/Z_FORMAT_TEXT.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "foundation/detail/ZLocaleSwitch.h"

namespace {

// Formats into a buffer of the format's length + 256, grown once to the exact size when that is
// too small. An encoding error (a "%ls" the code page cannot hold) gives the empty text.
char* format_text(const char* format, va_list args) {
  if (!format) format = "";
  size_t size = strlen(format) + 256;
  char* text = static_cast<char*>(malloc(size));
  zv_detail::ZLocaleSwitch locale;
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(text, size, format, copy);
  va_end(copy);
  if (n >= 0 && static_cast<size_t>(n) >= size) {
    free(text);
    size = static_cast<size_t>(n) + 1;
    text = static_cast<char*>(malloc(size));
    va_copy(copy, args);
    n = vsnprintf(text, size, format, copy);
    va_end(copy);
  }
  if (n < 0) text[0] = 0;
  return text;
}

}  // namespace

Z_FORMAT_TEXT::Z_FORMAT_TEXT() : m_text(strdup("")) {}

Z_FORMAT_TEXT::Z_FORMAT_TEXT(const char* format, ...) : m_text(nullptr) {
  va_list args;
  va_start(args, format);
  m_text = format_text(format, args);
  va_end(args);
}

Z_FORMAT_TEXT::Z_FORMAT_TEXT(const Z_FORMAT_TEXT& other) : m_text(strdup(other.m_text)) {}

Z_FORMAT_TEXT::~Z_FORMAT_TEXT() {
  free(m_text);
}

Z_FORMAT_TEXT& Z_FORMAT_TEXT::operator=(const Z_FORMAT_TEXT& other) {
  if (this != &other) {
    char* copy = strdup(other.m_text);
    free(m_text);
    m_text = copy;
  }
  return *this;
}

void Z_FORMAT_TEXT::append(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* more = format_text(format, args);
  va_end(args);
  size_t have = strlen(m_text), add = strlen(more);
  char* joined = static_cast<char*>(malloc(have + add + 1));
  memcpy(joined, m_text, have);
  memcpy(joined + have, more, add + 1);
  free(m_text);
  free(more);
  m_text = joined;
}
