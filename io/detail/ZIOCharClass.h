#pragma once
// What each byte is to the Inventor and VRML tokenizers: tokens end at blanks and commas, braces and
// brackets are tokens of their own, "#" starts a comment to the line's end and a zero byte is no text.
#include <string_view>

namespace zv_io {

enum CharClass : unsigned char { kOrdinary, kBlank, kBracket, kComment, kNul };

struct CharClasses {
  CharClass c[256];
  constexpr CharClasses() : c() {
    for (int i = 0; i < 256; ++i) c[i] = kOrdinary;
    for (unsigned char b : {' ', ',', '\n', '\r', '\t'}) c[b] = kBlank;
    for (unsigned char b : {'{', '}', '[', ']'}) c[b] = kBracket;
    c[static_cast<unsigned char>('#')] = kComment;
    c[0] = kNul;
  }
  CharClass operator[](unsigned char b) const { return c[b]; }
  CharClass operator[](char b) const { return c[static_cast<unsigned char>(b)]; }
};
inline constexpr CharClasses kCharClass;

// A token that is a brace or a bracket alone.
inline bool IsBracket(std::string_view token) {
  return token.size() == 1 && kCharClass[token[0]] == kBracket;
}

}  // namespace zv_io
