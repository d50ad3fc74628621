// The span scanners give what from_chars gives (value bit for bit, and where the number ends), for
// the plain decimals their short path takes and for the forms it leaves to from_chars.
#include "foundation/detail/ZCNumber.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

template <typename Real>
void expectAsFromChars(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  Real expected = 0;
  const std::from_chars_result r = std::from_chars(begin, end, expected, std::chars_format::general);
  Real got = 0;
  const char* stop = zv_detail::c_scan_real(begin, end, &got);
  if (r.ec == std::errc::invalid_argument) {
    EXPECT_EQ(stop, nullptr) << text;
    return;
  }
  ASSERT_EQ(stop, r.ptr) << text;
  if (r.ec == std::errc()) {
    EXPECT_EQ(0, std::memcmp(&expected, &got, sizeof got)) << text;
  }
}

TEST(ZCNumber, ScannersAgreeWithFromChars) {
  const char* const cases[] = {"0", "1.", ".5", ".", "0.1", "0.3", "123.456", "16777216", "16777217", "16777218.5",
                               "9999999.5", "1e5", "2.5E-3", "1.e2", "0.0000000001", "0.00000000001", "3.4028235e38",
                               "1.17549435e-38", "00000000000000000001.5", "12345678901234567890", "7.0000001",
                               "0.1234567890123456789", "1.5abc", "0x10", "inf", "nan", "4.", "9007199254740993",
                               "0.30000000000000004", "1 2", "1..2"};
  for (const char* c : cases) {
    expectAsFromChars<float>(c);
    expectAsFromChars<double>(c);
  }
  std::mt19937 random(7);
  char text[64];
  for (int i = 0; i < 200000; ++i) {
    const unsigned whole = random() % (i % 3 == 0 ? 100u : 100000000u);
    const int decimals = int(random() % 12);
    const unsigned long long fraction = (static_cast<unsigned long long>(random()) << 20) ^ random();
    std::snprintf(text, sizeof text, "%u.%0*llu", whole, decimals, decimals ? fraction % 1000000000000ull : 0ull);
    std::string s = text;
    if (decimals == 0) s.pop_back();  // "12." and "12" both occur
    if (i % 5 == 0) s.pop_back();
    expectAsFromChars<float>(s);
    expectAsFromChars<double>(s);
  }
}

// Texts at or within a hair of the midpoint between two floats: a double that rounds onto the
// midpoint must not decide the float's rounding.
TEST(ZCNumber, FloatMidpointsAgreeWithFromChars) {
  std::mt19937 random(11);
  char text[64];
  for (int i = 0; i < 100000; ++i) {
    const float f = std::ldexp(float(random() % (1u << 24)), int(random() % 40) - 44);
    const double midpoint = (double(f) + double(std::nextafter(f, 2 * f + 1))) / 2;
    const int decimals = 1 + int(random() % 21);
    std::snprintf(text, sizeof text, "%.*f", decimals, midpoint);
    expectAsFromChars<float>(text);
    expectAsFromChars<double>(text);
  }
  expectAsFromChars<float>("16777217");  // exactly halfway: ties to even
  expectAsFromChars<float>("16777219");
}

TEST(ZCNumber, SignsAndEnds) {
  float f = 0;
  const std::string minus = "-0.25 rest";
  EXPECT_EQ(zv_detail::c_scan_float(minus.data(), minus.data() + minus.size(), &f), minus.data() + 5);
  EXPECT_EQ(f, -0.25f);
  const std::string plus = "+7";
  EXPECT_EQ(zv_detail::c_scan_float(plus.data(), plus.data() + 2, &f), plus.data() + 2);
  EXPECT_EQ(f, 7.f);
  const std::string zero = "-0";
  EXPECT_EQ(zv_detail::c_scan_float(zero.data(), zero.data() + 2, &f), zero.data() + 2);
  EXPECT_TRUE(std::signbit(f));
  const std::string cut = "12345";
  EXPECT_EQ(zv_detail::c_scan_float(cut.data(), cut.data() + 3, &f), cut.data() + 3);  // never past end
  EXPECT_EQ(f, 123.f);
  EXPECT_EQ(zv_detail::c_scan_float(cut.data(), cut.data(), &f), nullptr);
}

// Integers as "%d" reads them, saturating; the forms for zero-ended text agree with the span forms.
TEST(ZCNumber, IntegersAndTerminatedText) {
  const struct {
    const char* text;
    int value;
    size_t length;  // 0: no number
  } cases[] = {{"0", 0, 1},           {"-12x", -12, 3},    {"+7", 7, 2},       {"+-1", 0, 0},
               {"-", 0, 0},           {"2147483647", 2147483647, 10},          {"2147483648", 2147483647, 10},
               {"-2147483648", -2147483647 - 1, 11},   {"-9999999999999", -2147483647 - 1, 14},
               {"000000000000000000000042", 42, 24},   {"99999999999999999999999", 2147483647, 23},
               {"123456789012345678", 2147483647, 18}, {"1.5", 1, 1},      {"x", 0, 0}};
  for (const auto& c : cases) {
    const std::string text = c.text;  // its zero ends the text
    const char* end = text.data() + text.size();
    int plain = -5, terminated = -5;
    const char* stop = zv_detail::c_scan_int(text.data(), end, &plain);
    EXPECT_EQ(stop, zv_detail::c_scan_int<true>(text.data(), end, &terminated)) << c.text;
    if (c.length == 0) {
      EXPECT_EQ(stop, nullptr) << c.text;
      continue;
    }
    EXPECT_EQ(stop, text.data() + c.length) << c.text;
    EXPECT_EQ(c.value, plain) << c.text;
    EXPECT_EQ(c.value, terminated) << c.text;
  }
  for (const char* c : {"0.25", "12", "1.", ".5", ".", "1e5", "1..2", "12345678901234567890", "0.1x"}) {
    const std::string text = c;
    double a = 0, b = 0;
    const char* stop = zv_detail::c_scan_plain(text.data(), text.data() + text.size(), &a);
    EXPECT_EQ(stop, (zv_detail::c_scan_plain<double, true>(text.data(), text.data() + text.size(), &b))) << c;
    if (stop) {
      EXPECT_EQ(a, b) << c;
    }
  }
}

}  // namespace
