#pragma once
// The one way the library reads a number from text: always in the "C" locale, whatever the host set.
// Same acceptance as strtod/atof (leading blanks, sign, exponent); no text gives 0.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace zv_detail {

double c_strtod(const char* text, char** end);
inline double c_atof(const char* text) {
  return c_strtod(text, nullptr);
}

// The span form for file readers: a decimal number at [p, end) with an optional "+" or "-", no
// leading blanks (the caller skips its own separators). Gives the position after the number, or null
// when none starts at p. Values match c_strtod for these forms; out-of-range values become ±inf or
// ±0 as strtod gives them. Never reads at or past end, never allocates, never looks at the locale.
template <typename Real>
inline const char* c_scan_real(const char* p, const char* end, Real* out) {
  if (p >= end) return nullptr;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
    if (p >= end || *p == '+' || *p == '-') return nullptr;
  }
  Real value = 0;
  const std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument) return nullptr;
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow or underflow: told apart by the exponent's sign (without one, digits overflow).
    bool tiny = false;
    for (const char* q = p; q < r.ptr; ++q)
      if (*q == 'e' || *q == 'E') {
        tiny = q + 1 < r.ptr && q[1] == '-';
        break;
      }
    value = tiny ? Real(0) : std::numeric_limits<Real>::infinity();
  }
  *out = negative ? -value : value;
  return r.ptr;
}

inline const char* c_scan_double(const char* p, const char* end, double* out) {
  return c_scan_real(p, end, out);
}
// Rounded once, straight to float, as strtof does.
inline const char* c_scan_float(const char* p, const char* end, float* out) {
  return c_scan_real(p, end, out);
}

// A decimal integer as "%d" reads it (optional sign, digits); values beyond int saturate.
inline const char* c_scan_int(const char* p, const char* end, int* out) {
  if (p >= end) return nullptr;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (p >= end || *p < '0' || *p > '9') return nullptr;
  int64_t v = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    if (v < (int64_t(1) << 40)) v = v * 10 + (*p - '0');
    ++p;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int>::max()) v = std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) v = std::numeric_limits<int>::min();
  *out = static_cast<int>(v);
  return p;
}

}  // namespace zv_detail
