// Text from a file or a peer is printed with nothing a terminal would obey: controls and the
// bidirectional marks are shown as escapes, bytes that are not UTF-8 as "\xNN", and the rest as it is.
#include "zelvar/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShownText, EscapesWhatATerminalObeysAndKeepsEverythingElse) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"plain name-1 \xc3\xa9\xe2\x82\xac\xf0\x9f\x99\x82", "plain name-1 \xc3\xa9\xe2\x82\xac\xf0\x9f\x99\x82"},
      {"A\x1b[2J\a\x7f", "A\\x1b[2J\\x07\\x7f"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"C1 \xc2\x9b" "2J \xc2\x85", "C1 \\u009b2J \\u0085"},
      {"\xe2\x80\xae" "evil\xe2\x81\xa6" "x\xe2\x81\xa9", "\\u202eevil\\u2066x\\u2069"},
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x81\xa7\xe2\x81\xa8",
       "\\u202a\\u202b\\u202c\\u202d\\u2067\\u2068"},
      {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\u200e\\u200f\\u061c"},
      // Not UTF-8: a lone C1 byte, a stray continuation, an overlong ESC, a surrogate, past U+10FFFF,
      // a sequence cut short by the end.
      {"x\x9by", "x\\x9by"},
      {"\x80", "\\x80"},
      {"\xc0\x9b", "\\xc0\\x9b"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"ok\xe2\x80", "ok\\xe2\\x80"},
      {"\xe2\x80" "A", "\\xe2\\x80A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(c.shown, zelvar::ShownText(c.text));
  }
  EXPECT_EQ("", zelvar::ShownText(static_cast<const char*>(nullptr)));
}

TEST(ShownText, WideTextIsEscapedTheSameWay) {
  const wchar_t text[] = {L'A', 0x1b, 0x9b, 0x202e, 0x2069, 0x200f, 0x061c, 0xe9, 0x1f642, 0xd800, 0x110000, 0};
  EXPECT_EQ(std::wstring(L"A\\x1b\\u009b\\u202e\\u2069\\u200f\\u061c\xe9\U0001f642\\ud800\\U00110000"),
            zelvar::ShownText(text));
  EXPECT_EQ(L"", zelvar::ShownText(static_cast<const wchar_t*>(nullptr)));
}

}  // namespace
