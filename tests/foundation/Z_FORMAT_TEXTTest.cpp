/*
 * Checks printf-style formatting into text objects, both with narrow formats (Z_FORMAT_TEXT) and
 * with wide ones (format on the text classes). The fixture pins LC_ALL to C.UTF-8 before a test
 * body runs and puts the old value back afterwards, so results do not hang on the machine's
 * settings. A test that needs another LC_ALL sets it in its own body and leaves the clean-up to
 * the fixture.
 */
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/Z_FORMAT_TEXT.h"
#include "foundation/Z_URI.h"
#include "foundation/Z_UTF16.h"
#include "foundation/Z_UTF32.h"
#include "foundation/Z_UTF8.h"
#include "support/DecimalCommaLocale.h"

namespace {

class ZFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* saved = getenv("LC_ALL");
    m_saved = saved ? saved : "";
    // Tells an unset variable from an empty one, so that TearDown can unset it again.
    m_had = saved != nullptr;
    setenv("LC_ALL", "C.UTF-8", 1);
  }
  void TearDown() override {
    if (m_had)
      setenv("LC_ALL", m_saved.c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
  std::string m_saved;
  bool m_had = false;
};

TEST_F(ZFormat, NumbersUseAPointUnderADecimalCommaLocaleAndTheLocaleIsKept) {
  zvtest::DecimalCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << "no decimal-comma locale installed and localedef failed";
  // Copied into a string, as a later setlocale call may overwrite the buffer it returned.
  std::string before = setlocale(LC_ALL, nullptr);
  EXPECT_STREQ(Z_FORMAT_TEXT("%f", 1.5).text(), "1.500000");
  Z_UTF8 wide;
  wide.format(L"%.2f", 2.25);
  EXPECT_STREQ(wide.text(), "2.25");
  EXPECT_EQ(before, setlocale(LC_ALL, nullptr));
  EXPECT_STREQ(localeconv()->decimal_point, ",");
}

TEST_F(ZFormat, FormatTextGrowsAndAppends) {
  EXPECT_STREQ(Z_FORMAT_TEXT("%ld", 1L << 40).text(), "1099511627776");
  std::string big(5000, 'x');
  Z_FORMAT_TEXT t("<%s>", big.c_str());
  // 5000 characters and two brackets make 5002, with the closing one at index 5001.
  EXPECT_EQ(strlen(t.text()), 5002u);
  EXPECT_EQ(t.text()[5001], '>');
  Z_FORMAT_TEXT a("%d", 1);
  a.append("%s%%", "-two");
  EXPECT_STREQ(a.text(), "1-two%");
  Z_FORMAT_TEXT b(a);
  Z_FORMAT_TEXT c;
  EXPECT_STREQ(c.text(), "");
  c = b;
  EXPECT_STREQ(c.text(), "1-two%");
}

// The wide engine, through the text classes.
TEST_F(ZFormat, WideEngineConversions) {
  struct Case {
    const char* expected;
    Z_UTF8 got;
  };
  // Starts at -1 so that the 3 stored by %n after "abc" cannot be mistaken for the initial value.
  int count = -1;
  auto f = [](auto... args) {
    Z_UTF8 t;
    t.format(args...);
    return t;
  };
  // The wide engine resolves backslash escapes in the format itself, prints a null string as
  // (null) and passes an unknown conversion such as %y through as written. %hx keeps the low 16
  // bits, so 0x100ff prints as ff.
  const Case cases[] = {
      {"a42b", f(L"a%db", 42)},
      {"(null)", f(L"%ls", static_cast<const wchar_t*>(nullptr))},
      {"(null)", f(L"%s", static_cast<const char*>(nullptr))},
      {" 3.14", f(L"%5.2f", 3.14159)},
      {"100%", f(L"100%%")},
      {"%d", f(L"%%d")},
      {"x\ny", f(L"x\\ny")},
      {"q", f(L"\\q")},
      {"tab\t'\\", f(L"tab\\t\\'\\\\")},
      {"1099511627776 -1099511627776", f(L"%ld %lld", 1L << 40, -(1LL << 40))},
      {"18446744073709551615 ff", f(L"%zu %hx", static_cast<size_t>(-1), 0x100ff)},
      {"\u00e9t\u00e9 \U0001F600", f(L"%s %ls", "\xC3\xA9t\xC3\xA9", L"\U0001F600")},
      {"[x  ][\u00e9]", f(L"[%-3c][%lc]", 'x', static_cast<wint_t>(0xE9))},
      {"%y %*d", f(L"%y %*d")},
      {"narrow 7 \u00e9", f("narrow %d %s", 7, "\xC3\xA9")},
      {"abc12", f(L"abc%n%d", &count, 12)},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.got.text(), c.expected);
  EXPECT_EQ(count, 3);
}

// Wide conversions and specifications longer than any fixed buffer are printed whole.
TEST_F(ZFormat, LongConversionsAreNeitherCutNorLoseTheRestOfTheFormat) {
  Z_UTF8 t;
  t.format(L"%100d|%.40f|end", 7, 1.0);
  std::string s = t.text();
  // 100 for the padded 7, 1 for the bar, 42 for "1." and forty zeros, 4 for "|end": 147.
  ASSERT_EQ(s.size(), 100u + 1 + 42 + 4);
  EXPECT_EQ(s.substr(0, 100), std::string(99, ' ') + "7");
  EXPECT_EQ(s.substr(101, 42), "1." + std::string(40, '0'));
  EXPECT_EQ(s.substr(143), "|end");
  Z_UTF16 u;
  const unsigned short format[] = {'%', '0', '3', '0', '0', 'd', 0};
  u.format(format, 5);
  EXPECT_EQ(u.length(), 300);
}

TEST_F(ZFormat, AppendNeverReadsTheTextAsAFormat) {
  Z_URI t(L"50%d");
  t.append(L" ok");
  EXPECT_EQ(Z_UTF32(t), Z_UTF32(L"50%d ok"));
  Z_UTF32 u(L"\\n");
  u.append("x");
  EXPECT_EQ(u, Z_UTF32(L"\\nx"));
}

TEST_F(ZFormat, NarrowResultOutsideTheCodePageIsReported) {
  // U+00E9 has no narrow form in the C locale, so the conversion below has to fail, while plain
  // "ok" still gets through.
  setenv("LC_ALL", "C", 1);
  Z_UTF8 t;
  t.format("%ls", L"\u00e9");
  EXPECT_STREQ(t.text(), "INVALID CONVERSION!!!");
  // The runtime refuses the conversion outright; no retry can help, so the text is empty.
  EXPECT_STREQ(Z_FORMAT_TEXT("%ls", L"\u00e9").text(), "");
  EXPECT_STREQ(Z_FORMAT_TEXT("%ls", L"ok").text(), "ok");
}

}  // namespace
