/*
 * Checks a tokenizer driven by a table of delimiter rules. A rule names the characters that start
 * and end a token, whether each delimiter is dropped from it, and whether inner pairs nest.
 * InsertBuffer supplies the text, and each successful ParseBuffer returns one token with the index
 * of the rule that matched and moves the cursor past it. A failed parse leaves the cursor where it
 * was, so the caller can try again with other rules or a larger buffer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZUtilityTextParser.h"

namespace {

// The fields are the start set, whether to drop the start character, the end set, whether to drop
// the end character, and whether pairs nest.
const delimiter_s kAngle[] = {{"<", true, ">", true, true}};
// Bars separate the items of a set: the range 0-9 and a lone minus sign here. The start character
// is kept because it is the first character of the number, while the blank or bracket that ends it
// is dropped.
const delimiter_s kNumber[] = {{"0-9|-|", false, " |]", true, false}};

TEST(ZUtilityTextParser, NestedTokenStopsAfterItsOwnEnd) {
  const char* text = "x <a <b> c> y";
  ZUtilityTextParser p;
  char token[64];
  int rule = -1;
  ASSERT_TRUE(p.ParseBuffer(text, token, sizeof token, rule, kAngle, 1, false));
  // The > after b closes the inner pair; without nesting the token would end there.
  EXPECT_STREQ(token, "a <b> c");
  EXPECT_EQ(rule, 0);
  EXPECT_EQ(p.GetStartDelimiter(), '<');
  EXPECT_EQ(p.GetEndDelimiter(), '>');
  EXPECT_EQ(p.PeekAt(0), ' ');
  EXPECT_EQ(p.PeekAt(1), 'y');
  EXPECT_EQ(p.PeekAt(2), 0);
  p.Rewind();
  EXPECT_EQ(p.PeekAt(0), 'x');
}

TEST(ZUtilityTextParser, RangeSetSplitsNumbers) {
  ZUtilityTextParser p;
  const char* text = "[1.5 -2 3]";
  p.InsertBuffer(text, 10);
  std::vector<std::string> tokens;
  std::string token;
  int rule;
  while (p.ParseBuffer(token, rule, kNumber, 1, false)) tokens.push_back(token);
  // The dot in 1.5 is in neither set: once a token has started, only an end character stops it.
  EXPECT_EQ(tokens, (std::vector<std::string>{"1.5", "-2", "3"}));
}

TEST(ZUtilityTextParser, QuotesHideStartCharactersAndKeptDelimitersStayInTheToken) {
  const delimiter_s rules[] = {{"<", false, ">", false, false}};
  ZUtilityTextParser p;
  std::string token;
  int rule;
  p.InsertBuffer("\"<no>\" <yes>", 12);
  ASSERT_TRUE(p.ParseBuffer(token, rule, rules, 1, true));
  EXPECT_EQ(token, "<yes>");
  // Inserting again puts the cursor back at the start. With the last argument false the quotes no
  // longer hide anything, so the quoted part matches first.
  p.InsertBuffer("\"<no>\" <yes>", 12);
  ASSERT_TRUE(p.ParseBuffer(token, rule, rules, 1, false));
  EXPECT_EQ(token, "<no>");
}

TEST(ZUtilityTextParser, FirstRuleInTableOrderWinsAndSingleCharacterRules) {
  // A null end set makes a token of the single start character. Both > and / also lie in the range
  // !-~, so these rules must come before the third or they would never match.
  const delimiter_s rules[] = {{">", false, nullptr, false, false},
                               {"/", false, nullptr, false, false},
                               {"!-~|", false, " |=", true, false}};
  ZUtilityTextParser p;
  p.InsertBuffer("  name=v />", 11);
  std::string token;
  int rule;
  ASSERT_TRUE(p.ParseBuffer(token, rule, rules, 3, false));
  EXPECT_EQ(rule, 2);
  EXPECT_EQ(token, "name");
  EXPECT_EQ(p.GetEndDelimiter(), '=');
  ASSERT_TRUE(p.ParseBuffer(token, rule, rules, 3, false));
  EXPECT_EQ(token, "v");
  ASSERT_TRUE(p.ParseBuffer(token, rule, rules, 3, false));
  EXPECT_EQ(rule, 1);
  EXPECT_EQ(token, "/");
}

TEST(ZUtilityTextParser, FailuresLeaveTheCursorAtTheMark) {
  ZUtilityTextParser p;
  std::string token;
  // An arbitrary value that shows a failed parse does not write the rule index.
  int rule = 7;
  p.InsertBuffer("ab <unclosed", 12);
  p.SkipAhead(1);
  EXPECT_FALSE(p.ParseBuffer(token, rule, kAngle, 1, false));
  // The cursor returns to where the parse began, after the skip, and not to the start of the text.
  EXPECT_EQ(p.PeekAt(0), 'b');
  EXPECT_EQ(rule, 7);
  p.InsertBuffer("no start here", 13);
  EXPECT_FALSE(p.ParseBuffer(token, rule, kAngle, 1, false));
  EXPECT_EQ(p.PeekAt(0), 'n');
  // A negative skip at the start stays there, and after one far past the end PeekAt gives 0.
  p.SkipAhead(-5);
  EXPECT_EQ(p.PeekAt(0), 'n');
  p.SkipAhead(100);
  EXPECT_EQ(p.PeekAt(0), 0);
}

// A token that does not fit the caller's buffer fails and leaves the cursor; a larger buffer then
// reads it.
TEST(ZUtilityTextParser, TokenLongerThanTheBufferFailsCleanly) {
  std::string text = "<" + std::string(100, 'x') + ">";
  ZUtilityTextParser p;
  p.InsertBuffer(text.c_str(), static_cast<unsigned int>(text.size()));
  std::vector<char> small(100, '#');  // room for 99 characters and the terminator
  int rule;
  EXPECT_FALSE(p.ParseBuffer(small.data(), static_cast<unsigned int>(small.size()), rule, kAngle, 1, false));
  // On failure the caller's buffer holds an empty string, not a cut-off token.
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(p.PeekAt(0), '<');
  // 100 characters and the terminator, the smallest size that works.
  std::vector<char> exact(101);
  ASSERT_TRUE(p.ParseBuffer(exact.data(), static_cast<unsigned int>(exact.size()), rule, kAngle, 1, false));
  EXPECT_EQ(std::string(exact.data()), std::string(100, 'x'));
}

TEST(ZUtilityTextParser, CharacterSets) {
  delimiter_full_s set;
  // The single range runs from ! to ~, the printable ASCII characters without the blank.
  ASSERT_TRUE(ZUtilityTextParser::SetFullDelimiter("!-~|", &set));
  EXPECT_EQ(set.count, 1);
  EXPECT_TRUE(ZUtilityTextParser::MultiCompare("~", nullptr, &set));
  EXPECT_FALSE(ZUtilityTextParser::MultiCompare(" ", nullptr, &set));
  EXPECT_FALSE(ZUtilityTextParser::MultiCompare("\xC3", nullptr, &set));  // signed: below "!"
  // "||" names the bar itself; a cut-off range reads as its first character.
  EXPECT_TRUE(ZUtilityTextParser::MultiCompare("|", "a|||b", nullptr));
  EXPECT_TRUE(ZUtilityTextParser::MultiCompare("b", "a|||b", nullptr));
  EXPECT_TRUE(ZUtilityTextParser::MultiCompare("a", "ab", nullptr));
  EXPECT_FALSE(ZUtilityTextParser::MultiCompare("b", "ab", nullptr));

  std::string many;
  // Makes 33 one-character items, A to a, one more than a set can hold.
  for (int i = 0; i < 33; ++i) many += std::string(1, static_cast<char>('A' + i)) + "|";
  EXPECT_FALSE(ZUtilityTextParser::SetFullDelimiter(many.c_str(), &set));
  // A refused set matches nothing, not even its first item.
  EXPECT_FALSE(ZUtilityTextParser::MultiCompare("A", nullptr, &set));
  // The rule points into the characters of many, so many must not change until the parse below is
  // done.
  const delimiter_s refused[] = {{many.c_str(), false, nullptr, false, false}};
  ZUtilityTextParser p;
  std::string token;
  int rule;
  p.InsertBuffer("ABC", 3);
  EXPECT_FALSE(p.ParseBuffer(token, rule, refused, 1, false));
  // Each item takes two characters, so 64 characters leave the largest number that is accepted.
  many.resize(64);  // 32 items
  EXPECT_TRUE(ZUtilityTextParser::SetFullDelimiter(many.c_str(), &set));
}

TEST(ZUtilityTextParser, CheckDelimitersAndFindNextChar) {
  const delimiter_s rules[] = {{"a", false, "b", false, false}, {"c", false, "a", false, false}};
  ZUtilityTextParser p;
  ASSERT_TRUE(p.SetDelimiterList(rules, 2));
  char token[] = "xab";
  int rule = -1;
  // Tests the character at index 1, the a, against the start set of rule 0. A match also ends the
  // string right after that character, overwriting the b.
  EXPECT_TRUE(p.CheckDelimiter(true, token, 1, 0));
  EXPECT_EQ(token[2], 0);
  // As an end character, a belongs to rule 1, and that index is reported.
  EXPECT_TRUE(p.CheckAllDelimiters(false, token, 1, rule));
  EXPECT_EQ(rule, 1);
  // An index outside the two rules gives false.
  EXPECT_FALSE(p.CheckDelimiter(true, token, 1, 5));
  EXPECT_EQ(ZUtilityTextParser::FindNextChar("hello", 'l', 0), 2);
  // A character that is not found gives the length of the text.
  EXPECT_EQ(ZUtilityTextParser::FindNextChar("hello", 'z', 0), 5);
  // The second argument limits the search to the first 3 characters, so the o at index 4 is not
  // reached and the limit is returned.
  EXPECT_EQ(ZUtilityTextParser::FindNextChar("hello", 3, 'o', 0), 3);
}

}  // namespace
