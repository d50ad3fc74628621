#pragma once
// The formatting engine of the Unicode text classes: printf-style over wide text, numbers in the
// "C" locale, narrow "%s" arguments converted from the user's code page, and the backslash escapes
// of the format (\n, \t, ...) turned into control characters. Each argument is fetched by its
// length modifier (hh, h, l, ll, L, j, z, t), so "%ld" of a 64-bit long is read whole.
#include <stdarg.h>

#include <string>

namespace zv_detail {

std::wstring format_wide_text(const wchar_t* format, va_list args);
// The same for a narrow format; the result is in the user's code page, or "INVALID CONVERSION!!!"
// when the format or the result cannot be converted.
std::string format_narrow_text(const char* format, va_list args);

}  // namespace zv_detail

#include "foundation/detail/ZTextCodec.h"

namespace zv_detail {

// The formatting members of the text classes: the result as code points.
CodePoints format_points(const wchar_t* format, va_list args);
CodePoints format_points(const unsigned short* format, va_list args);
CodePoints format_points(const char* format, va_list args);

}  // namespace zv_detail
