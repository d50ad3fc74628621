#ifndef ZELVAR_SHOWN_TEXT_H
#define ZELVAR_SHOWN_TEXT_H
/* A file's or a peer's text as a message, a note or a tool may print it, for every layer. */
#include <cstddef>
#include <cstdint>
#include <string>

namespace zelvar {

// Whether a character is one that a terminal obeys rather than shows: the C0 controls, DEL, the C1
// controls (some terminals take 0x9b as an escape sequence's start) and the bidirectional controls,
// which reorder what follows them on the line (a name could make a note read backwards or hide text).
inline bool IsObeyedCharacter(std::uint32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

namespace detail {

// A backslash and the letter, then the value in lower-case hex, `digits` long.
template <class Text>
inline void AppendEscape(Text& out, char letter, std::uint32_t value, int digits) {
  out += static_cast<typename Text::value_type>('\\');
  out += static_cast<typename Text::value_type>(letter);
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out += static_cast<typename Text::value_type>("0123456789abcdef"[(value >> shift) & 0xfu]);
}

// Below 0x80 as "\x1b", up to 0xffff as "\u202e", beyond as "\U0010ffff".
template <class Text>
inline void AppendCharacterEscape(Text& out, std::uint32_t c) {
  if (c < 0x80)
    AppendEscape(out, 'x', c, 2);
  else if (c <= 0xffff)
    AppendEscape(out, 'u', c, 4);
  else
    AppendEscape(out, 'U', c, 8);
}

// The length of the well-formed UTF-8 sequence at text[0] and its character, or 0 when the byte does
// not start one (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, cut short).
inline std::size_t DecodeUtf8(const unsigned char* text, std::size_t left, std::uint32_t& c) {
  const unsigned char b = text[0];
  std::size_t n;
  std::uint32_t lowest;
  if (b < 0x80) {
    c = b;
    return 1;
  } else if (b >= 0xc2 && b <= 0xdf) {
    n = 2, c = b & 0x1fu, lowest = 0x80;
  } else if (b >= 0xe0 && b <= 0xef) {
    n = 3, c = b & 0x0fu, lowest = 0x800;
  } else if (b >= 0xf0 && b <= 0xf4) {
    n = 4, c = b & 0x07u, lowest = 0x10000;
  } else {
    return 0;
  }
  if (left < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((text[i] & 0xc0u) != 0x80u) return 0;
    c = (c << 6) | (text[i] & 0x3fu);
  }
  if (c < lowest || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return 0;
  return n;
}

}  // namespace detail

// Whether ShownText gives the text back as it is: a report of our own words is then handed on with
// nothing allocated.
inline bool IsShownAsIs(const char* text, std::size_t length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (std::size_t i = 0; i < length;) {
    std::uint32_t c = 0;
    const std::size_t n = detail::DecodeUtf8(p + i, length - i, c);
    if (n == 0 || IsObeyedCharacter(c)) return false;
    i += n;
  }
  return true;
}

// UTF-8 text with every obeyed character shown as an escape ("\x1b", "\u009b", "\u202e") and every
// byte that is not well-formed UTF-8 as "\xNN"; everything else as it is.
inline std::string ShownText(const char* text, std::size_t length) {
  std::string out;
  if (!text) return out;
  out.reserve(length);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (std::size_t i = 0; i < length;) {
    std::uint32_t c = 0;
    const std::size_t n = detail::DecodeUtf8(p + i, length - i, c);
    if (n == 0) {
      detail::AppendEscape(out, 'x', p[i], 2);
      ++i;
      continue;
    }
    if (IsObeyedCharacter(c))
      detail::AppendCharacterEscape(out, c);
    else
      out.append(text + i, n);
    i += n;
  }
  return out;
}

inline std::string ShownText(const std::string& text) {
  return ShownText(text.data(), text.size());
}

// Up to the first null; a null pointer is shown as nothing.
inline std::string ShownText(const char* text) {
  return text ? ShownText(text, std::char_traits<char>::length(text)) : std::string();
}

// Wide text the same way; a value that is no character (a surrogate, past U+10FFFF) is shown as an
// escape too, since it would not survive the text's conversion for printing.
inline std::wstring ShownText(const wchar_t* text, std::size_t length) {
  std::wstring out;
  if (!text) return out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint32_t c = static_cast<std::uint32_t>(text[i]);
    if (IsObeyedCharacter(c) || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
      detail::AppendCharacterEscape(out, c);
    else
      out += text[i];
  }
  return out;
}

inline std::wstring ShownText(const std::wstring& text) {
  return ShownText(text.data(), text.size());
}

inline std::wstring ShownText(const wchar_t* text) {
  return text ? ShownText(text, std::char_traits<wchar_t>::length(text)) : std::wstring();
}

}  // namespace zelvar

#endif
