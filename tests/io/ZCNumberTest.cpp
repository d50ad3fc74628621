// The span scanners give what from_chars gives (value bit for bit, and where the number ends), for
// the plain decimals their short path takes and for the forms it leaves to from_chars.
#include "foundation/detail/ZCNumber.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// Every form of the short path against strtod and strtof in the "C" locale: where it takes a text,
// the value is theirs bit for bit and it stops where they stop; the span and the zero-ended forms
// agree, and the form that leaves the exponent test to its caller stops before the 'e' or the
// second point with the value of the text before it. The full scanners agree with them on every
// decimal text.
class AgainstStrtod {
 public:
  AgainstStrtod() : m_C(newlocale(LC_ALL_MASK, "C", locale_t(0))) {}
  ~AgainstStrtod() {
    if (m_C) freelocale(m_C);
  }
  bool Ready() const { return m_C != locale_t(0); }

  void Check(const std::string& text) {
    const char* const b = text.data();
    const char* const e = b + text.size();
    char* stop = nullptr;
    const double d = strtod_l(b, &stop, m_C);
    char* stopF = nullptr;
    const float f = strtof_l(b, &stopF, m_C);
    double full = 0;
    float fullF = 0;
    if (zv_detail::c_scan_double(b, e, &full)) Same(full, d, text, "c_scan_double");
    if (zv_detail::c_scan_float(b, e, &fullF)) Same(fullF, f, text, "c_scan_float");

    double span = 0, zeroEnded = 0, unchecked = 0;
    float spanF = 0, zeroEndedF = 0;
    const char* q = zv_detail::c_scan_plain(b, e, &span);
    const char* qt = zv_detail::c_scan_plain<double, true>(b, e, &zeroEnded);
    const char* qu = zv_detail::c_scan_plain<double, true, true>(b, e, &unchecked);
    double shortOnly = 0;
    const char* qs = zv_detail::c_scan_plain<double, true, true, true>(b, e, &shortOnly);
    const char* qf = zv_detail::c_scan_plain(b, e, &spanF);
    const char* qft = zv_detail::c_scan_plain<float, true>(b, e, &zeroEndedF);
    EXPECT_EQ(q, qt) << text;
    EXPECT_EQ(qf, qft) << text;
    if (q) {
      EXPECT_EQ(q, stop) << text;
      Same(span, d, text, "plain");
      Same(zeroEnded, d, text, "plain, zero-ended");
      EXPECT_EQ(qu, q) << text;
    }
    if (qf) {
      EXPECT_EQ(qf, stopF) << text;
      Same(spanF, f, text, "plain float");
      Same(zeroEndedF, f, text, "plain float, zero-ended");
    }
    if (qu) {
      const std::string before(b, qu);
      Same(unchecked, strtod_l(before.c_str(), nullptr, m_C), text, "plain, exponent left to the caller");
      EXPECT_TRUE(q || *qu == 'e' || *qu == 'E' || *qu == '.') << text;
      // The short form takes what the unchecked one takes up to 15 digits, with its value.
      if (std::count_if(b, qu, [](char c) { return c >= '0' && c <= '9'; }) <= 15) {
        EXPECT_EQ(qs, qu) << text;
        Same(shortOnly, unchecked, text, "plain, short");
      }
    }
    if (qs) {
      EXPECT_EQ(qs, qu) << text;
    }
  }

 private:
  template <typename Real>
  static void Same(Real got, Real expected, const std::string& text, const char* what) {
    EXPECT_EQ(0, std::memcmp(&got, &expected, sizeof got)) << what << ": " << text;
  }
  locale_t m_C;
};

TEST(ZCNumber, PlainDecimalsAgreeWithStrtod) {
  AgainstStrtod against;
  ASSERT_TRUE(against.Ready());
  const char* const cases[] = {"0",
                               "12",
                               "0.5",
                               "0.25",
                               "1.",
                               ".5",
                               "007",
                               "0.000",
                               "-0.5",
                               "+3",
                               ".",
                               "",
                               "x",
                               "1x",
                               "1e5",
                               "1E5",
                               "1.5e",
                               "1.5E-2",
                               "1..2",
                               "2.5.",
                               "123456789012345",
                               "123456789012345.",
                               "1234567890123456",
                               "0.123456789012345",
                               "0.1234567890123456",
                               "9007199254740992",
                               "9007199254740993",
                               "99999999999999999",
                               "1234567890123456789",
                               "12345678901234567890",
                               "0.1234567890123456789",
                               "0.0000000000000000000001",
                               "0.00000000000000000000001",
                               "1.000000000000000000001",
                               "16777216",
                               "16777217",
                               "16777218",
                               "16777219",
                               "16777216.5",
                               "33554433",
                               "0.5000000298023223876953125",
                               "0.50000002980232238769531",
                               "0.500000029802322387695313",
                               "8388608.5",
                               "8388609.5",
                               "0.1",
                               "0.2",
                               "0.3",
                               "0.7",
                               "999999999999999",
                               "340282356779733661637539395458142568448",
                               "3.4028235e38",
                               "1.17549435e-38",
                               "4.9406564584124654e-324",
                               "1e400",
                               "-1e400",
                               "0.000000000000000000000000000000000000000000001"};
  for (const char* c : cases) against.Check(c);

  std::mt19937 random(5);
  char text[96];
  // Short decimals as files hold them: up to six digits each side, now and then a trailing point or
  // a leading zero run.
  for (int i = 0; i < 300000; ++i) {
    const unsigned whole = random() % (i % 4 == 0 ? 10u : i % 4 == 1 ? 1000u : 1000000u);
    const int decimals = int(random() % 7);
    const unsigned fraction = random() % 1000000u;
    if (decimals == 0)
      std::snprintf(text, sizeof text, i % 3 ? "%u" : "%u.", whole);
    else
      std::snprintf(text, sizeof text, i % 5 ? "%u.%0*u" : "0%u.%0*u", whole, decimals,
                    fraction % unsigned(std::pow(10, decimals)));
    against.Check(text);
  }
  // Ties between two floats and texts a last digit off them, over the float range a plain decimal
  // reaches without an exponent.
  for (int i = 0; i < 100000; ++i) {
    const float lo = std::ldexp(float(random() % (1u << 24)), int(random() % 50) - 40);
    const double tie = (double(lo) + double(std::nextafter(lo, 2 * lo + 1))) / 2;
    const int decimals = int(random() % 26);
    std::snprintf(text, sizeof text, "%.*f", decimals, tie);
    std::string s = text;
    against.Check(s);
    if (s.size() > 2 && s.back() != '.') {
      s.back() = char(s.back() == '9' ? '8' : s.back() + 1);
      against.Check(s);
    }
  }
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
