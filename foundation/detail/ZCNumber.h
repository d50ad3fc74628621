#pragma once
// The one way the library reads a number from text: always in the "C" locale, whatever the host set.
// Same acceptance as strtod/atof (leading blanks, sign, exponent); no text gives 0.

namespace zv_detail {

double c_strtod(const char* text, char** end);
inline double c_atof(const char* text) {
  return c_strtod(text, nullptr);
}

}  // namespace zv_detail
