/*
 * Converts between the text encodings with a sequence of code points as the common middle form.
 * The from_ functions decode zero-terminated input and treat null as empty; the encode_ functions
 * return a new[] array that the caller must delete[], and the sizes they report include the
 * terminator. Narrow text depends on the user's locale, so those two conversions hold a
 * ZLocaleSwitch while they call the C library.
 */
#include "foundation/detail/ZTextCodec.h"

#include <limits.h>
#include <string.h>
#include <wchar.h>

#include <vector>

#include "foundation/ZCodePoint.h"
#include "foundation/detail/ZLocaleSwitch.h"

namespace zv_detail {

CodePoints from_wide(const wchar_t* text) {
  CodePoints out;
  for (; text && *text; ++text) out.push_back(static_cast<char32_t>(*text));
  return out;
}

CodePoints from_utf16(const unsigned short* text) {
  CodePoints out;
  if (!text) return out;
  while (*text) {
    int units;
    // decode_utf16 reports through units how far to advance, since a code point may take one unit
    // or a surrogate pair.
    out.push_back(zv_text::decode_utf16(text, units));
    text += units;
  }
  return out;
}

CodePoints from_narrow(const char* text, bool* whole) {
  CodePoints out;
  if (whole) *whole = true;
  if (!text) return out;
  // Every code page the C library offers is ASCII below 0x80, so a plain ASCII text (names, file
  // paths, messages mostly) needs no locale and no per-character call.
  const char* ascii = text;
  while (*ascii && static_cast<unsigned char>(*ascii) < 0x80) ++ascii;
  out.assign(text, ascii);
  text = ascii;
  if (!*text) return out;
  // Must stay alive through the loop, because mbrtowc reads the calling thread's locale on each
  // call.
  ZLocaleSwitch locale;
  mbstate_t state;
  memset(&state, 0, sizeof state);
  size_t left = strlen(text);
  while (left > 0) {
    wchar_t w;
    size_t n = mbrtowc(&w, text, left, &state);
    // -1 marks an invalid sequence and -2 one cut off by the end of the text. Zero is included
    // because advancing by 0 would never end the loop.
    if (n == (size_t)-1 || n == (size_t)-2 || n == 0) {
      out.push_back(zv_text::kReplacement);
      if (whole) *whole = false;
      // With -2 all the remaining bytes belong to the unfinished character, so one replacement
      // stands for them all.
      if (n == (size_t)-2) break;
      // The conversion state is unspecified after an error. Resetting it and skipping a single
      // byte lets decoding resume at the next one.
      memset(&state, 0, sizeof state);
      n = 1;
    } else {
      out.push_back(static_cast<char32_t>(w));
    }
    text += n;
    left -= n;
  }
  return out;
}

// A code point the locale cannot express becomes '?' and makes the result false, but the rest is
// still converted.
bool to_narrow(const CodePoints& points, std::string& out) {
  out.clear();
  bool whole = true;
  ZLocaleSwitch locale;
  mbstate_t state;
  memset(&state, 0, sizeof state);
  char buffer[MB_LEN_MAX];
  for (char32_t cp : points) {
    size_t n = wcrtomb(buffer, static_cast<wchar_t>(cp), &state);
    if (n == (size_t)-1) {
      memset(&state, 0, sizeof state);
      out.push_back('?');
      whole = false;
    } else {
      out.append(buffer, n);
    }
  }
  return whole;
}

unsigned int* encode_utf32(const CodePoints& points, int& capacity) {
  capacity = static_cast<int>(points.size()) + 1;
  unsigned int* text = new unsigned int[capacity];
  for (size_t i = 0; i < points.size(); ++i) text[i] = points[i];
  text[points.size()] = 0;
  return text;
}

// Values above 0x10FFFF have no UTF-16 form and are dropped, so the size must be taken from the
// units and not from the number of points.
unsigned short* encode_utf16(const CodePoints& points, int& size) {
  std::vector<unsigned short> units;
  units.reserve(points.size() + 1);
  for (char32_t cp : points) {
    if (cp <= 0xFFFF) {
      units.push_back(static_cast<unsigned short>(cp));
    } else if (cp <= 0x10FFFF) {
      // For 0x1F600, subtracting 0x10000 leaves 0xF600, whose upper bits give D83D and lower ten
      // bits DE00. The low half can use cp directly, since 0x10000 has no bits there.
      units.push_back(static_cast<unsigned short>(0xD800 | ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<unsigned short>(0xDC00 | (cp & 0x3FF)));
    }
  }
  units.push_back(0);
  size = static_cast<int>(units.size());
  unsigned short* text = new unsigned short[units.size()];
  memcpy(text, units.data(), units.size() * sizeof(unsigned short));
  return text;
}

namespace {

// Appends one to four bytes, or nothing for a value above 0x10FFFF. For example, 0xE9 becomes C3
// A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp <= 0xFFFF) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp <= 0x10FFFF) {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The returned array belongs to the caller, and size is one more than the string's length.
char* copy_out(const std::string& s, int& size) {
  size = static_cast<int>(s.size()) + 1;
  char* text = new char[s.size() + 1];
  memcpy(text, s.c_str(), s.size() + 1);
  return text;
}

// The ranges are spelled out in ASCII so that the locale has no say. '~' is not among them and is
// written as "%7e".
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

}  // namespace

char* encode_utf8(const CodePoints& points, int& size) {
  std::string out;
  out.reserve(points.size());
  for (char32_t cp : points) append_utf8(out, cp);
  return copy_out(out, size);
}

// Escaping works on UTF-8 bytes, not on code points, so 0xE9 becomes "%c3%a9" and a space "%20". A
// '%' in the input is escaped as well, which means that text already escaped is escaped a second
// time.
char* encode_uri(const CodePoints& points, int& size) {
  static const char digits[] = "0123456789abcdef";
  std::string bytes, out;
  for (char32_t cp : points) {
    bytes.clear();
    append_utf8(bytes, cp);
    for (unsigned char b : bytes) {
      if (unreserved(b)) {
        out.push_back(static_cast<char>(b));
      } else {
        out.push_back('%');
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xF]);
      }
    }
  }
  return copy_out(out, size);
}

// No size is reported, so the closing zero is the only mark of the end.
wchar_t* encode_wide(const CodePoints& points) {
  wchar_t* text = new wchar_t[points.size() + 1];
  for (size_t i = 0; i < points.size(); ++i) text[i] = static_cast<wchar_t>(points[i]);
  text[points.size()] = 0;
  return text;
}

}  // namespace zv_detail
