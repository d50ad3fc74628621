/*
 * Expands printf-style formats, with wide, UTF-16 and narrow formats all led to one scan.
 * format_wide_text walks the format once, rebuilds each conversion as a narrow spec and fetches
 * its argument by length modifier. Numbers go through snprintf in print_number, while characters
 * and strings are appended directly. Arguments are taken strictly in order, so one fetch of the
 * wrong type would misread those after it.
 */
#include "foundation/detail/ZWideFormat.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <wchar.h>

#include "foundation/ZCodePoint.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "foundation/detail/ZTextCodec.h"

namespace zv_detail {

namespace {

const char kInvalid[] = "INVALID CONVERSION!!!";

// Selects the type that va_arg reads. kNone, kChar and kShort share the int fetch, because a
// variadic call promotes char and short to int.
enum Modifier { kNone, kChar, kShort, kLong, kLongLong, kLongDouble, kIntMax, kSize, kPtrDiff };

// One conversion printed by the runtime into a buffer sized to fit, whatever width or precision
// the format asks for.
template <class T>
void print_number(std::wstring& out, const std::string& spec, T value) {
  char small[64];
  // n is the full length without the terminator, so 63 characters still fit in small, while 64
  // take the second pass with a buffer of 65. A failed print adds nothing.
  int n = snprintf(small, sizeof small, spec.c_str(), value);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(small[i]));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  n = snprintf(&big[0], big.size(), spec.c_str(), value);
  for (int i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(big[i]));
}

// A width of 5 and a piece of 2 give 3 spaces. A piece longer than the width makes fill negative,
// so the loops do not run and nothing is cut.
void pad(std::wstring& out, const std::wstring& piece, long width, bool left) {
  long fill = width - static_cast<long>(piece.size());
  if (!left)
    for (long i = 0; i < fill; ++i) out.push_back(L' ');
  out += piece;
  if (left)
    for (long i = 0; i < fill; ++i) out.push_back(L' ');
}

// Only the low byte of value counts. Zero comes back as zero for the caller to drop, and a byte
// that does not convert to exactly one code point becomes the replacement character.
wchar_t narrow_char(int value) {
  char byte[2] = {static_cast<char>(value), 0};
  if (byte[0] == 0) return 0;
  CodePoints points = from_narrow(byte);
  return points.size() == 1 ? static_cast<wchar_t>(points[0]) : static_cast<wchar_t>(zv_text::kReplacement);
}

void append_narrow(std::wstring& out, const char* text) {
  CodePoints points = from_narrow(text);
  for (char32_t cp : points) out.push_back(static_cast<wchar_t>(cp));
}

bool is_ascii_letter(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

}  // namespace

std::wstring format_wide_text(const wchar_t* f, va_list in) {
  std::wstring out;
  if (!f) return out;
  va_list args;
  // Works on a copy, so the caller's list is not advanced and remains the caller's to end.
  va_copy(args, in);
  ZLocaleSwitch locale;
  size_t i = 0;
  while (f[i]) {
    wchar_t c = f[i];
    // Escapes are read in the format only; a backslash in a string argument is copied as it is. A
    // backslash at the very end maps to nothing and moves the scan by one, which stops it at the
    // terminator.
    if (c == L'\\') {
      wchar_t e = f[i + 1];
      wchar_t mapped = 0;
      switch (e) {
        case L'\'':
          mapped = L'\'';
          break;
        case L'\\':
          mapped = L'\\';
          break;
        case L'a':
          mapped = 7;
          break;
        case L'b':
          mapped = 8;
          break;
        case L'f':
          mapped = 12;
          break;
        case L'n':
          mapped = 10;
          break;
        case L'r':
          mapped = 13;
          break;
        case L't':
          mapped = 9;
          break;
        case L'v':
          mapped = 11;
          break;
        default:
          break;
      }
      if (mapped) {
        out.push_back(mapped);
        i += 2;
      } else {
        ++i;  // the backslash is dropped; what follows is read normally
      }
      continue;
    }
    if (c != L'%') {
      out.push_back(c);
      ++i;
      continue;
    }
    size_t start = i;
    size_t j = i;
    while (f[j] == L'%') ++j;
    // A run of two or more percent signs writes a single one, and the text after it is plain:
    // "%%%d" gives "%d" and takes no argument.
    if (j - i >= 2) {
      out.push_back(L'%');
      i = j;
      continue;
    }
    // spec is the char copy of the conversion that snprintf needs. left and width are also kept
    // apart, because characters are padded here and not by snprintf.
    std::string spec = "%";
    bool left = false;
    while (f[j] == L' ' || f[j] == L'#' || f[j] == L'+' || f[j] == L'-' || f[j] == L'0') {
      if (f[j] == L'-') left = true;
      spec.push_back(static_cast<char>(f[j++]));
    }
    long width = 0;
    while (f[j] >= L'0' && f[j] <= L'9') {
      // Growth stops once there are nine digits, so width stays at or below 999999999 and cannot
      // overflow; spec still receives every digit.
      if (width < 100000000) width = width * 10 + (f[j] - L'0');
      spec.push_back(static_cast<char>(f[j++]));
    }
    if (f[j] == L'.') {
      spec.push_back('.');
      ++j;
      while (f[j] >= L'0' && f[j] <= L'9') spec.push_back(static_cast<char>(f[j++]));
    }
    Modifier mod = kNone;
    // The two-letter forms are tested first; otherwise the second h of "%hhd" would be taken for
    // the conversion letter.
    if (f[j] == L'h' && f[j + 1] == L'h') {
      mod = kChar;
      spec += "hh";
      j += 2;
    } else if (f[j] == L'l' && f[j + 1] == L'l') {
      mod = kLongLong;
      spec += "ll";
      j += 2;
    } else if (f[j] == L'h' || f[j] == L'l' || f[j] == L'L' || f[j] == L'q' || f[j] == L'j' || f[j] == L'z' ||
               f[j] == L't') {
      switch (f[j]) {
        case L'h':
          mod = kShort;
          spec += "h";
          break;
        case L'l':
          mod = kLong;
          spec += "l";
          break;
        case L'L':
          mod = kLongDouble;
          spec += "L";
          break;
        case L'q':
          mod = kLongLong;
          spec += "ll";
          break;
        case L'j':
          mod = kIntMax;
          spec += "j";
          break;
        case L'z':
          mod = kSize;
          spec += "z";
          break;
        default:
          mod = kPtrDiff;
          spec += "t";
          break;
      }
      ++j;
    }
    // A star is not a letter, so "%*d" is written out as it stands and no width is taken from the
    // arguments.
    wchar_t conv = f[j];
    if (!is_ascii_letter(conv)) {
      // Not a conversion: the text stands as written and takes no argument.
      out.append(f + start, f + j);
      i = j;
      continue;
    }
    ++j;
    spec.push_back(static_cast<char>(conv));
    switch (conv) {
      case L'd':
      case L'i':
        switch (mod) {
          case kLong:
            print_number(out, spec, va_arg(args, long));
            break;
          case kLongLong:
          case kLongDouble:
            print_number(out, spec, va_arg(args, long long));
            break;
          case kIntMax:
            print_number(out, spec, va_arg(args, intmax_t));
            break;
          case kSize:
            print_number(out, spec, va_arg(args, ssize_t));
            break;
          case kPtrDiff:
            print_number(out, spec, va_arg(args, ptrdiff_t));
            break;
          default:
            // hh and h values arrive as int. spec keeps the modifier, so snprintf narrows them:
            // "%hhd" of 300 prints 44.
            print_number(out, spec, va_arg(args, int));
            break;
        }
        break;
      case L'o':
      case L'u':
      case L'x':
      case L'X':
        switch (mod) {
          case kLong:
            print_number(out, spec, va_arg(args, unsigned long));
            break;
          case kLongLong:
          case kLongDouble:
            print_number(out, spec, va_arg(args, unsigned long long));
            break;
          case kIntMax:
            print_number(out, spec, va_arg(args, uintmax_t));
            break;
          case kSize:
            print_number(out, spec, va_arg(args, size_t));
            break;
          case kPtrDiff:
            print_number(out, spec, va_arg(args, ptrdiff_t));
            break;
          default:
            print_number(out, spec, va_arg(args, unsigned int));
            break;
        }
        break;
      case L'e':
      case L'E':
      case L'f':
      case L'g':
      case L'G':
        if (mod == kLongDouble)
          print_number(out, spec, va_arg(args, long double));
        else
          print_number(out, spec, va_arg(args, double));
        break;
      case L'p':
        print_number(out, spec, va_arg(args, void*));
        break;
      case L'c':
      case L'C': {
        std::wstring piece;
        if (conv == L'C' || mod == kLong)
          piece.push_back(static_cast<wchar_t>(va_arg(args, wint_t)));
        else
          piece.push_back(narrow_char(va_arg(args, int)));
        // A zero would end the text early for code that stops at a terminator, so it is dropped,
        // but the width still applies: "%3c" of zero gives three spaces.
        if (piece[0] == 0) piece.clear();
        pad(out, piece, width, left);
        break;
      }
      case L's':
        if (mod == kLong) {
          const wchar_t* s = va_arg(args, const wchar_t*);
          out += s ? s : L"(null)";
        } else {
          const char* s = va_arg(args, const char*);
          if (s)
            append_narrow(out, s);
          else
            out += L"(null)";
        }
        break;
      case L'n': {
        long long count = static_cast<long long>(out.size());
        switch (mod) {
          case kChar:
            *va_arg(args, signed char*) = static_cast<signed char>(count);
            break;
          case kShort:
            *va_arg(args, short*) = static_cast<short>(count);
            break;
          case kLong:
            *va_arg(args, long*) = static_cast<long>(count);
            break;
          case kLongLong:
            *va_arg(args, long long*) = count;
            break;
          case kIntMax:
            *va_arg(args, intmax_t*) = count;
            break;
          case kSize:
            *va_arg(args, size_t*) = static_cast<size_t>(count);
            break;
          case kPtrDiff:
            *va_arg(args, ptrdiff_t*) = static_cast<ptrdiff_t>(count);
            break;
          default:
            *va_arg(args, int*) = static_cast<int>(count);
            break;
        }
        break;
      }
      default:
        // An unknown letter is copied with its flags and width, as in "%5y", and takes no
        // argument, so later fetches stay in step.
        out.append(f + start, f + j);
        break;
    }
    i = j;
  }
  va_end(args);
  return out;
}

// The result is built wide and narrowed as a whole. One character without a narrow form replaces
// all of it with kInvalid, and the version holding "?" is discarded.
std::string format_narrow_text(const char* format, va_list args) {
  if (!format) return std::string();
  bool whole = true;
  CodePoints points = from_narrow(format, &whole);
  if (!whole) return kInvalid;
  std::wstring wideFormat(points.begin(), points.end());
  std::wstring wide = format_wide_text(wideFormat.c_str(), args);
  std::string out;
  if (!to_narrow(CodePoints(wide.begin(), wide.end()), out)) return kInvalid;
  return out;
}

}  // namespace zv_detail

namespace zv_detail {

CodePoints format_points(const wchar_t* format, va_list args) {
  std::wstring wide = format_wide_text(format, args);
  return CodePoints(wide.begin(), wide.end());
}

CodePoints format_points(const unsigned short* format, va_list args) {
  CodePoints points = from_utf16(format);
  std::wstring wideFormat(points.begin(), points.end());
  return format_points(format ? wideFormat.c_str() : nullptr, args);
}

// Passes through the code page and back, unlike the wide overloads, so a "%ls" argument with a
// character outside the code page turns the whole result into the kInvalid text.
CodePoints format_points(const char* format, va_list args) {
  return from_narrow(format_narrow_text(format, args).c_str());
}

}  // namespace zv_detail
