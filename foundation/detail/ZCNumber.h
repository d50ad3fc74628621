#pragma once
// The one way the library reads a number from text: always in the "C" locale, whatever the host set.
// Same acceptance as strtod/atof (leading blanks, sign, exponent); no text gives 0.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace zv_detail {

double c_strtod(const char* text, char** end);
inline double c_atof(const char* text) {
  return c_strtod(text, nullptr);
}

inline unsigned c_digit(char c) {
  return unsigned(static_cast<unsigned char>(c)) - '0';
}

// Plain decimals ("12", "0.375", "-4.5" after the sign) whose digits make an integer of at most 2^53,
// as files mostly hold them: that integer over an exact power of ten, one correctly rounded division,
// which is the value from_chars gives. Null for anything else (exponents, long mantissas, inf, nan),
// which then goes the general way. Terminated: the byte at end is readable and no digit or point
// (a buffer's closing zero), so the digit loops need not watch the end. StopChecked: the caller refuses
// a number followed by a letter or a point itself, so the test for an exponent is left to it. Short: at
// most 15 digits, which a double holds exactly with their power of ten, so one test replaces four;
// longer ones give null.
template <typename Real, bool Terminated = false, bool StopChecked = false, bool Short = false>
inline const char* c_scan_plain(const char* p, const char* end, Real* out) {
  static constexpr double kPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // More than 19 digits may wrap the mantissa: the digit count sends those the general way.
  uint64_t mantissa = 0;
  const char* q = p;
  while ((Terminated || q < end) && c_digit(*q) < 10u) mantissa = mantissa * 10 + c_digit(*q++);
  ptrdiff_t digits = q - p, fraction = 0;
  if ((Terminated || q < end) && *q == '.') {
    const char* first = ++q;
    while ((Terminated || q < end) && c_digit(*q) < 10u) mantissa = mantissa * 10 + c_digit(*q++);
    fraction = q - first;
    digits += fraction;
  }
  if constexpr (Short) {
    if (size_t(digits) - 1 >= 15) return nullptr;
  } else {
    if (digits == 0 || digits > 19 || mantissa > (uint64_t(1) << 53) || fraction > 22) return nullptr;
  }
  // An exponent, or a second point, is more than this path takes.
  if (!StopChecked && (Terminated || q < end) && (*q == 'e' || *q == 'E' || *q == '.')) return nullptr;
  const double value = double(mantissa) / kPowers[fraction];
  if (sizeof(Real) == sizeof(float)) {
    // Rounding that double to float gives the float nearest the text, unless the double lies
    // exactly halfway between two floats (the low 29 of its 52 fraction bits are 1000...0): the
    // text may then be off that midpoint by less than the double's rounding, so the tie is decided
    // the general way. The value lies within float's normal range, where this bit test holds.
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    if ((bits & 0x1FFFFFFFu) == 0x10000000u) return nullptr;
  }
  *out = Real(value);
  return q;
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
  if (const char* fast = c_scan_plain(p, end, &value)) {
    *out = negative ? -value : value;
    return fast;
  }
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
// Terminated as for c_scan_plain: the byte at end is no digit.
template <bool Terminated = false>
inline const char* c_scan_int(const char* p, const char* end, int* out) {
  if (p >= end) return nullptr;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (p >= end || c_digit(*p) >= 10u) return nullptr;
  // Up to 18 digits cannot reach the sign bit: summed without a check, longer runs the careful way.
  const char* const first = p;
  uint64_t sum = 0;
  while ((Terminated || p < end) && c_digit(*p) < 10u) sum = sum * 10 + c_digit(*p++);
  int64_t v = int64_t(sum);
  if (p - first > 18) {
    v = 0;
    for (const char* q = first; q < p; ++q)
      if (v < (int64_t(1) << 40)) v = v * 10 + c_digit(*q);
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int>::max()) v = std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) v = std::numeric_limits<int>::min();
  *out = static_cast<int>(v);
  return p;
}

}  // namespace zv_detail
