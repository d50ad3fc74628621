/*
 * Checks a family of text classes that hold a string in different encodings and convert into one
 * another. Their iterators yield whole code points whatever the encoding, which lets the points
 * helper compare results across classes. Length counts stored units without the terminator, while
 * the positions given to edits and returned by find count code points. Narrow input and output
 * depend on LC_ALL, so the fixture sets it for each test and restores it afterwards.
 */
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Z_LOCALE_TEXT.h"
#include "foundation/Z_POINTER_TEXT.h"
#include "foundation/Z_URI.h"
#include "foundation/Z_UTF16.h"
#include "foundation/Z_UTF32.h"
#include "foundation/Z_UTF8.h"
#include "foundation/Z_WIDE_TEXT.h"

namespace {

// Narrow text is read in the user's code page; pin it to UTF-8.
class ZUnicodeText : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* saved = getenv("LC_ALL");
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    m_saved = saved ? saved : "";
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
  // Tells an unset LC_ALL from one set to an empty value, which m_saved alone cannot.
  bool m_had = false;
};

// Collects code points up to the terminator. It stops on the value 0 and not on end(), because
// end() lies one past the terminator and the 0 would be collected too.
template <class Text>
std::vector<unsigned int> points(const Text& t) {
  std::vector<unsigned int> out;
  for (auto it = t.begin(); *it; ++it) out.push_back(*it);
  return out;
}

// One code point that fits a single unit in each encoding and one beyond U+FFFF that needs four
// UTF-8 bytes or two UTF-16 units.
const std::vector<unsigned int> kSmiley = {'A', 0x1F600};

TEST_F(ZUnicodeText, AstralCodePointMeasuresAndRoundTripsThroughEveryClass) {
  Z_UTF32 source(L"A\U0001F600");
  Z_UTF8 utf8(source);
  Z_UTF16 utf16(source);
  // One byte for A, four for the second code point and one for the terminator.
  EXPECT_EQ(utf8.length() + 1, 6);
  EXPECT_EQ(utf16.length() + 1, 4);
  EXPECT_STREQ(utf8.text(), "A\xF0\x9F\x98\x80");
  // 0x1F600 - 0x10000 is 0xF600; its upper ten bits 0x3D give 0xD83D and its lower ten bits 0x200
  // give 0xDE00.
  const unsigned short units[] = {'A', 0xD83D, 0xDE00, 0};
  EXPECT_EQ(memcmp(utf16.text(), units, sizeof units), 0);

  EXPECT_EQ(points(Z_UTF32(utf16)), kSmiley);
  EXPECT_EQ(points(Z_UTF16(Z_URI(Z_UTF8(utf16)))), kSmiley);
  EXPECT_EQ(points(Z_UTF8(Z_URI(source))), kSmiley);
  Z_WIDE_TEXT wide{Z_URI(utf8)};
  EXPECT_EQ(wcscmp(wide.text(), L"A\U0001F600"), 0);
  EXPECT_EQ(points(Z_UTF32(wide.text())), kSmiley);
  // Goes through the user's code page in both directions, so it holds because SetUp chose a UTF-8
  // locale; plain C would have no character for the second code point.
  EXPECT_EQ(points(Z_UTF8(Z_LOCALE_TEXT(wide.text()).text())), kSmiley);
  EXPECT_EQ(points(Z_UTF32(units)), kSmiley);
}

TEST_F(ZUnicodeText, UriEscapesAllButUnreservedBytesAndDecodesBack) {
  Z_URI uri(L"a b/\u00e9");
  // U+00E9 is escaped as its two UTF-8 bytes C3 A9, with lower-case hex digits.
  EXPECT_STREQ(uri.text(), "a%20b%2f%c3%a9");
  EXPECT_EQ(points(uri), (std::vector<unsigned int>{'a', ' ', 'b', '/', 0xE9}));
  // Letters, digits, hyphen, dot and underscore stay as they are, while the tilde is escaped.
  EXPECT_STREQ(Z_URI(L"Az09-._~").text(), "Az09-._%7e");
}

// Decoding stops at the terminator whatever the bytes before it promise (run under the sanitizers).
TEST_F(ZUnicodeText, MalformedInputNeverReadsPastTheTerminator) {
  struct Case {
    const char* text;
    std::vector<unsigned int> expected;
  };
  // A percent sign without two hex digits after it is taken literally. Escapes that decode to an
  // incomplete UTF-8 sequence give one U+FFFD for the whole run, so %e2%82 yields a single value,
  // while in %c3%a the cut-off second escape follows as plain characters.
  const Case uriCases[] = {
      {"%", {'%'}},      {"a%4", {'a', '%', '4'}},      {"%zz", {'%', 'z', 'z'}},
      {"%c3", {0xFFFD}}, {"%c3%a", {0xFFFD, '%', 'a'}}, {"%e2%82", {0xFFFD}},
      {"%41", {'A'}},
  };
  for (const Case& c : uriCases) {
    // Exact-size heap copies, so that a read past the end is caught.
    std::vector<char> text(c.text, c.text + strlen(c.text) + 1);
    std::vector<unsigned int> got;
    // Receives how many source characters the decoded value took up, for instance 3 for %41; the
    // loop relies on it to land exactly on the terminator.
    int units;
    for (const char* p = text.data(); *p;) {
      got.push_back(zv_text::decode_uri(p, units));
      p += units;
    }
    EXPECT_EQ(got, c.expected) << c.text;
  }
  // A sequence cut off by the terminator gives one U+FFFD however many of its bytes are present.
  const Case utf8Cases[] = {
      {"\xC3", {0xFFFD}},
      {"\xF0\x9F\x98", {0xFFFD}},
      {"a\xE2\x82", {'a', 0xFFFD}},
      {"\x7F", {0x7F}},
  };
  for (const Case& c : utf8Cases) {
    std::vector<char> text(c.text, c.text + strlen(c.text) + 1);
    std::vector<unsigned int> got;
    int units;
    for (const char* p = text.data(); *p;) {
      got.push_back(zv_text::decode_utf8(p, units));
      p += units;
    }
    EXPECT_EQ(got, c.expected) << c.text;
  }
  // A lone high surrogate last, or before a non-surrogate, and a lone low surrogate.
  const unsigned short lone[] = {0xD83D, 'x', 0xDE00, 0xD83D, 0};
  // The x after the first high surrogate must survive: a failed pair uses up one unit, not two.
  // For the same reason the last surrogate does not swallow the terminator.
  EXPECT_EQ(points(Z_UTF16(lone)), (std::vector<unsigned int>{0xFFFD, 'x', 0xFFFD, 0xFFFD}));
}

TEST_F(ZUnicodeText, CodePointsBeyondUnicodeAreLeftOut) {
  // 0x110000 is the first value past the Unicode range; storing it needs a wchar_t of 32 bits.
  const wchar_t text[] = {'a', 0x110000, 'b', 0};
  EXPECT_STREQ(Z_UTF8(text).text(), "ab");
  EXPECT_EQ(Z_UTF16(text).length(), 2);
  // Unlike the two conversions above, this class still has three units for the same input.
  EXPECT_EQ(Z_UTF32(text).length(), 3);
}

TEST_F(ZUnicodeText, EditsWorkOnCodePoints) {
  Z_UTF8 t(L"abc");
  // A position past the end appends.
  t.insert(100, L"\u00e9\U0001F600");
  EXPECT_STREQ(t.text(), "abc\xC3\xA9\xF0\x9F\x98\x80");
  t.insert(1, "-");
  EXPECT_STREQ(t.text(), "a-bc\xC3\xA9\xF0\x9F\x98\x80");
  // Counted in code points: a, -, b, c and U+00E9 come before it. A byte offset would be 6.
  EXPECT_EQ(t.find(L"\U0001F600"), 5);

  Z_UTF16 abcd(L"abcd");
  // The count is cut to what is left after the position.
  abcd.erase(1, 100);
  EXPECT_EQ(abcd, Z_UTF16(L"a"));
  abcd.erase(0, 0);
  EXPECT_EQ(abcd, Z_UTF16(L"a"));
  EXPECT_EQ(Z_UTF32(L"abcd").find(L"cd"), 2);
  // An empty search text is found at the start, while one longer than the text is not found.
  EXPECT_EQ(Z_UTF32(L"abcd").find(L""), 0);
  EXPECT_EQ(Z_UTF32(L"abcd").find(L"abcde"), -1);
  EXPECT_EQ(Z_URI(L"abcd").find(L"x"), -1);

  Z_URI uri(L"ab");
  uri.truncate(1);
  EXPECT_STREQ(uri.text(), "a");
  uri.clear();
  // Clearing leaves an empty string and not a null pointer.
  EXPECT_STREQ(uri.text(), "");
  EXPECT_EQ(uri.length(), 0);
}

// The replacement takes the place of as many code points as it has, not as many 16-bit units.
TEST_F(ZUnicodeText, ReplaceErasesAsManyCodePointsAsItInserts) {
  Z_UTF16 t(L"abcdef");
  t.replace(1, L"\U0001F600\U0001F601");
  EXPECT_EQ(points(t), (std::vector<unsigned int>{'a', 0x1F600, 0x1F601, 'd', 'e', 'f'}));
  Z_UTF32 u(L"xyz");
  // Two code points go in at position 2 but only z is there to be erased, so the text grows by
  // one.
  u.replace(2, L"12");
  EXPECT_EQ(u, Z_UTF32(L"xy12"));
}

TEST_F(ZUnicodeText, NullAndEmptyTexts) {
  // The cast picks the narrow overload, since a bare nullptr would fit several pointer types.
  Z_UTF8 null(static_cast<const char*>(nullptr));
  EXPECT_EQ(null.text(), nullptr);
  EXPECT_EQ(null.length(), 0);
  EXPECT_TRUE(null.begin() == null.end());
  EXPECT_EQ(*null.begin(), 0u);
  Z_UTF8 empty("");
  ASSERT_NE(empty.text(), nullptr);
  // Null and empty texts compare equal although text() tells them apart.
  EXPECT_EQ(null, empty);
  EXPECT_EQ(Z_UTF32(), Z_UTF32(L""));
  EXPECT_EQ(Z_WIDE_TEXT().text(), nullptr);
  EXPECT_EQ(Z_LOCALE_TEXT(static_cast<const wchar_t*>(nullptr)).text(), nullptr);
  Z_UTF16 copy;
  copy = static_cast<const unsigned short*>(nullptr);
  EXPECT_EQ(copy.text(), nullptr);
}

TEST_F(ZUnicodeText, IteratorWalksOnePastTheTerminator) {
  Z_UTF16 t(L"a\U0001F600");
  auto it = t.begin();
  EXPECT_EQ(*it++, 'a');
  EXPECT_EQ(*it, 0x1F600u);
  // Steps over both halves of the surrogate pair at once.
  ++it;
  EXPECT_EQ(*it, 0u);
  ++it;
  EXPECT_TRUE(it == t.end());
}

TEST_F(ZUnicodeText, NarrowTextUsesTheUserCodePage) {
  EXPECT_EQ(points(Z_UTF32("\xC3\xA9t\xC3\xA9")), (std::vector<unsigned int>{0xE9, 't', 0xE9}));
  // A byte that is not UTF-8 becomes U+FFFD rather than ending the text.
  EXPECT_EQ(points(Z_UTF32("a\xFFz")), (std::vector<unsigned int>{'a', 0xFFFD, 'z'}));
  // The locale has to be looked up again for this conversion, and U+00E9, which plain C cannot
  // express, turns into a question mark. TearDown undoes the change.
  setenv("LC_ALL", "C", 1);
  EXPECT_STREQ(Z_LOCALE_TEXT(L"x\u00e9y").text(), "x?y");
}

TEST_F(ZUnicodeText, WideTextFollowsEdits) {
  Z_WIDE_TEXT w("file");
  // Reading the text before the append makes sure that a wide string produced here is not returned
  // unchanged later.
  EXPECT_EQ(wcscmp(w.text(), L"file"), 0);
  w.append(L".txt");
  EXPECT_EQ(wcscmp(w.text(), L"file.txt"), 0);
  Z_WIDE_TEXT copy(w);
  EXPECT_EQ(wcscmp(copy.text(), L"file.txt"), 0);
}

TEST_F(ZUnicodeText, PointerTextIsFixedWidthLowerCaseHex) {
  const void* p = reinterpret_cast<const void*>(static_cast<uintptr_t>(0xABCDEF12));
  // Sixteen hex digits, padded with zeros; the second argument leaves out the 0x prefix.
  EXPECT_STREQ(Z_POINTER_TEXT(p).text(), "0x00000000abcdef12");
  EXPECT_STREQ(Z_POINTER_TEXT(p, true).text(), "00000000abcdef12");
  Z_POINTER_TEXT t(nullptr);
  const char* first = t.text();
  // Repeated calls return the same pointer, so one obtained earlier stays usable.
  EXPECT_EQ(t.text(), first);
  EXPECT_STREQ(first, "0x0000000000000000");
}

}  // namespace
