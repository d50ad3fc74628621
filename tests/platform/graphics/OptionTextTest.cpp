/*
 * Checks how option texts are read, merged and shown again, and how filters and condition
 * expressions are read. A text is parsed into a list of items, the list is merged into a tree in
 * which later settings win, and the tree is shown whole or by one name. Most tree tests compare
 * that shown text with an exact spelling. Each case builds its own trees, so cases do not lean on
 * one another. What outlives a case is the store of kept parses and the process locale, which the
 * test that changes it puts back.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "options/option_parser.h"
#include "options/option_tree.h"

using namespace zelvar;

namespace {

// `set` is merged into an empty tree, `query` is the name asked for, and `shown` is the exact
// answer. The test of kept parses reuses each `set`, so a row must hold a text that parses.
struct ReadBack {
  const char* set;
  const char* query;
  const char* shown;
};

// set -> show one: the read-backs callers scan.
const ReadBack kReadBacks[] = {
    {"no related selection limit", "related selection limit", "off"},
    {"related selection limit = 5", "related selection limit", "5"},
    {"visual selection = on", "visual selection", "on"},
    {"selection level = segment tree", "selection level", "segment tree"},
    {"culling = maximum extent = 7", "culling = maximum extent", "7"},
    {"lod, lodo=(preprocess)", "lod", "on"},
    {"lodo =(threshold = 9)", "threshold", "9"},
    {"display lists=geometry", "display lists", "geometry"},
    {"display lists=geometry, no display lists", "display lists", "off"},
    {"simple shadow = (plane = (0, 1, 0, 0), light = (1, 2, 3))", "simple shadow=(light)", "1,2,3"},
    {"simple shadow = (plane = ( 0.000000, 1.000000, 0.000000, 0.000000), light = (1.000000, 1.000000, 1.000000) )",
     "simple shadow=(light)", "1.000000,1.000000,1.000000"},
    {"simple shadow = (light = (1, 1, 1)), simple shadow = (light = (3, 2, 1))", "simple shadow=(light)", "3,2,1"},
    {"simple shadow = (plane = (0,1,0,0)), simple shadow = off", "simple shadow=(plane)", "0,1,0,0"},
    {"simple shadow = (plane = (0,1,0,0)), simple shadow = off", "simple shadow", "off,plane=(0,1,0,0)"},
    {"simple shadow=auto, simple shadow = off", "simple shadow", "off"},
    {"simple reflection=off", "simple reflection", "off"},
    {"simple shadow = ignore transparencies = off", "simple shadow = ignore transparencies", "off"},
    {"marker drawing = fastest", "marker drawing", "fastest"},
    {"hsra = hidden line", "hidden surface removal algorithm", "hidden line"},
    {"anti-alias = (lines)", "anti-aliasing", "lines"},
    {"name = 'Sans Serif'", "name", "'Sans Serif'"},
    {"warnings = (on, disable = (104/419,110/7))", "warnings", "on,disable=(104/419,110/7)"},
    {"general displacement=(5)", "general displacement", "5"},
    {"size = 12 pts", "size", "12 pts"},
    {"faces = on!", "faces", "on"},
    {"a = (b = (c = deep))", "c", "deep"},
    {"lodo = (threshold = 5, no clamp)", "lodo", "threshold=5,no clamp"},
    {"", "anything", ""},
};

// A query may give a path, as "culling = maximum extent" does, or just a nested name: "c" finds
// "deep" inside "a = (b = (c = deep))". Turning an option off keeps what is nested in it, so a
// simple shadow that was given a plane and then "off" reads "off,plane=(0,1,0,0)".
TEST(OptionTree, ShowOneReadsBackWhatWasSet) {
  for (const auto& c : kReadBacks) {
    OptionTree t;
    ASSERT_TRUE(t.MergeText(c.set)) << c.set;
    EXPECT_EQ(t.ShowOne(c.query), c.shown) << "set \"" << c.set << "\" query \"" << c.query << "\"";
  }
}

// show -> set -> show is stable, and the whole text uses the exact spellings callers search for.
TEST(OptionTree, WholeTextSetsAgainToTheSameTree) {
  const std::pair<const char*, const char*> cases[] = {
      {"polygon handedness = right", "polygon handedness=right"},
      {"no polygon handedness", "no polygon handedness"},
      {"hsra = hidden line", "hidden surface removal algorithm=hidden line"},
      {"screen range=(0.1, 1.0, 0.1, 1.0)", "screen range=(0.1,1.0,0.1,1.0)"},
      {"general displacement=(5)", "general displacement=5"},
      {"no bounding volumes", "no bounding volumes"},
      {"lod=on, lodo = (clamp = 1)", "level of detail,level of detail options=(clamp=1)"},
      {"culling = (view frustum, no maximum extent, hard extent = 3)",
       "culling=(view frustum,no maximum extent,hard extent=3)"},
      {"attribute lock = (color, visibility = (lines))", "attribute lock=(color,visibility=(lines))"},
      {"faces = on!, edges = off", "faces!,no edges"},
      {"simple shadow = (plane = (0,1,0,0)), simple shadow = off", "simple shadow=(off,plane=(0,1,0,0))"},
      {"force grayscale", "force gray scale"},
      {"name = 'a, b', size = 12 pts", "name='a, b',size=12 pts"},
  };
  // The shown text is set into a second, empty tree and must show as itself. For example "general
  // displacement=(5)" shows as "general displacement=5", and that shorter form must not change
  // again.
  for (const auto& [set, shown] : cases) {
    OptionTree a;
    ASSERT_TRUE(a.MergeText(set)) << set;
    std::string whole = a.ShowWhole();
    EXPECT_EQ(whole, shown) << set;
    OptionTree b;
    ASSERT_TRUE(b.MergeText(whole)) << whole;
    EXPECT_EQ(b.ShowWhole(), whole) << set;
  }
}

// Names that hold the grammar's own characters come back quoted, so the shown text parses again.
TEST(OptionTree, OddNamesShowQuotedAndSetAgain) {
  const std::pair<const char*, const char*> cases[] = {
      {"`a=b` = 1", "`a=b`=1"},
      {"no `!a`", "no `!a`"},
      {"`x, y`!", "`x, y`!"},
      {"f = (`it's` = 2)", "f=(`it's`=2)"},
      {"x = ()", "x"},
  };
  // Without its quotes "`a=b`=1" would read as an option "a" holding "b=1", and "`!a`" would bring
  // in the "!" that elsewhere follows a name as a mark. The second tree proves that the quotes
  // shown are enough to get the same names back.
  for (const auto& [set, shown] : cases) {
    OptionTree a;
    ASSERT_TRUE(a.MergeText(set)) << set;
    EXPECT_EQ(a.ShowWhole(), shown) << set;
    OptionTree b;
    ASSERT_TRUE(b.MergeText(a.ShowWhole())) << set;
    EXPECT_EQ(b.ShowWhole(), a.ShowWhole()) << set;
  }
}

// A path removes only its last name, a missing name returns false and leaves the tree as it was,
// and "lod" removes the option shown as "level of detail". Removing "attribute lock" takes its
// remaining children with it, which leaves the tree empty.
TEST(OptionTree, UnsetOneTakesANestedNameAndLeavesTheRest) {
  OptionTree t;
  ASSERT_TRUE(t.MergeText("attribute lock = (marker size, marker symbol, color), lod"));
  EXPECT_TRUE(t.UnsetOne("attribute lock = marker size"));
  EXPECT_EQ(t.ShowWhole(), "attribute lock=(marker symbol,color),level of detail");
  EXPECT_FALSE(t.UnsetOne("attribute lock = nothing here"));
  EXPECT_TRUE(t.UnsetOne("lod"));
  EXPECT_EQ(t.ShowWhole(), "attribute lock=(marker symbol,color)");
  EXPECT_TRUE(t.UnsetOne("attribute lock"));
  EXPECT_TRUE(t.Empty());
}

// Net values fold whole trees; that must agree with setting the texts one after the other.
TEST(OptionTree, MergingTreesMatchesSettingTheTextsInTurn) {
  const std::pair<const char*, const char*> cases[] = {
      {"simple shadow = auto", "simple shadow = (light = (1,2,3))"},
      {"lod, lodo = (threshold = 5)", "no lod, lodo = (clamp)"},
      {"a = (b = 1, c = 2)", "a = (off, c = 3)"},
      {"screen range = (1,2,3,4)", "screen range = (5,6,7,8)"},
      {"faces = on!", "faces = off"},
  };
  // No expected text is written down: the two ways of merging are held against each other, so a
  // change to the merge rules has to reach both.
  for (const auto& [first, second] : cases) {
    OptionTree texts;
    ASSERT_TRUE(texts.MergeText(first));
    ASSERT_TRUE(texts.MergeText(second));
    OptionTree a, b;
    ASSERT_TRUE(a.MergeText(first));
    ASSERT_TRUE(b.MergeText(second));
    // The argument plays the part of the later text, so its settings win over those already in
    // `a`. Swapping the two trees would give the result of the opposite order.
    a.MergeTree(b);
    EXPECT_EQ(a.ShowWhole(), texts.ShowWhole()) << first << " / " << second;
  }
}

// Plain lower-case names are looked up without a parse: every other spelling must land on the same
// node, and names that only look plain must not.
TEST(OptionTree, FindGivesOneNodeForEverySpellingOfAName) {
  OptionTree t;
  // "no_2" is here because it begins like a negation but is a name of its own, whereas "no display
  // lists" is stored under "display lists".
  ASSERT_TRUE(t.MergeText("exclude bounding, lod, lodo = (threshold = 9), no display lists, no_2 = on"));
  const std::pair<const char*, const char*> same[] = {
      {"exclude bounding", "Exclude   Bounding "}, {"lod", "level of detail"},    {"threshold", " THRESHOLD"},
      {"display lists", "no display lists"},     {"no_2", "No_2"},              {"threshold", "lodo = (threshold)"},
  };
  for (const auto& [plain, other] : same) {
    // Checked first because two failed lookups would both give null and pass the comparison that
    // follows.
    EXPECT_NE(t.Find(plain), nullptr) << plain;
    EXPECT_EQ(t.Find(plain), t.Find(other)) << plain << " / " << other;
  }
  // A name matches as a whole, so neither word of "exclude bounding" is found alone, and "9" is a
  // value rather than a name.
  for (const char* absent : {"exclude", "bounding", "no exclude", "exclude  bounding x", "9"})
    EXPECT_EQ(t.Find(absent), nullptr) << absent;
  // A blank does not lead into a nested option; that takes an equals sign, as in "lodo =
  // (threshold)".
  EXPECT_EQ(t.Find("lodo threshold"), nullptr);
  EXPECT_EQ(t.Find("no lod"), t.Find("lod"));
}

TEST(OptionTree, LaterItemsWinAndKeepFirstSetOrder) {
  OptionTree t;
  ASSERT_TRUE(t.MergeText("a = 1, b, c = (x = 1)"));
  ASSERT_TRUE(t.MergeText("a = 2, no b, c = (y = 2, x = 3)"));
  // An option keeps the place where it was first set and takes the newest value. Thus x stays
  // ahead of y although the second text names y first, and "no b" stays between a and c.
  EXPECT_EQ(t.ShowWhole(), "a=2,no b,c=(x=3,y=2)");
}

TEST(OptionParser, MalformedTextsAreRejectedAndChangeNothing) {
  const char* bad[] = {"a = (b", "a = b)", "a = ((b)", ") a", "= 5", "a, = 5", "a = 'open", "(x)",
                       "a = (b = (c = (d = (e)))", "a = (,=)"};
  for (const char* text : bad) {
    OptionTree t;
    // The tree holds a setting beforehand so that a text that fails halfway can be seen to leave
    // nothing behind.
    ASSERT_TRUE(t.MergeText("keep = me"));
    OptionError err;
    EXPECT_FALSE(t.MergeText(text, &err)) << text;
    EXPECT_EQ(err.category, kCategoryOptionText) << text;
    EXPECT_EQ(err.severity, kSeverityWarning) << text;
    EXPECT_FALSE(err.message.empty());
    EXPECT_EQ(t.ShowWhole(), "keep=me") << text;
  }
}

// Texts parsed once are kept: a text met again, and one past the kept length, read as a fresh parse
// does; a bad text fails every time.
TEST(OptionParser, KeptParseReadsAsAFreshParse) {
  std::vector<std::string> texts;
  for (const auto& r : kReadBacks) texts.push_back(r.set);
  // Over 400 characters long, this text goes past the length that is kept, yet the call must still
  // return a usable list for it.
  texts.push_back("long = (" + std::string(400, 'x') + ")");
  // The first round meets the texts for the first time, the second meets them again, and both must
  // agree with a parse made on the spot.
  for (int round = 0; round < 2; ++round)
    for (const std::string& text : texts) {
      OptionList fresh;
      ASSERT_TRUE(ParseOptionList(text, fresh)) << text;
      OptionTree a, b;
      a.Merge(fresh);
      // The list belongs to the parser and is not freed here. It is merged into `b` before the
      // next text is parsed.
      const OptionList* kept = ParseOptionListKept(text);
      ASSERT_NE(kept, nullptr) << text;
      b.Merge(*kept);
      EXPECT_EQ(a.ShowWhole(), b.ShowWhole()) << text;
    }
  // The second round shows that a failure is not remembered as a success: it gives null and a
  // message again.
  for (int round = 0; round < 2; ++round) {
    OptionError err;
    EXPECT_EQ(ParseOptionListKept("a = (b", &err), nullptr);
    EXPECT_FALSE(err.message.empty());
  }
}

// Trailing zeros are dropped, so 0.5 stays short, while 0.1f widened to double shows its rounding
// error in the ninth digit. 123456789012 has more than nine digits before the point and so turns
// to an exponent, and the sign of -0.0 is kept.
TEST(OptionParser, NumbersShowWithNineSignificantDigits) {
  const std::pair<double, const char*> cases[] = {
      {0.5, "0.5"},   {0.1f, "0.100000001"}, {-0.0, "-0"},   {1e21, "1e+21"}, {123456789012.0, "1.23456789e+11"},
      {1e-5, "1e-05"}, {100, "100"},          {-2.25, "-2.25"}};
  for (const auto& [v, shown] : cases) EXPECT_EQ(FormatNumber(v), shown) << v;
}

TEST(OptionParser, DeepNestingIsBoundedNotACrash) {
  std::string text = "a = ";
  // These brackets are never closed, so the text is bad in any case. What matters is that the
  // parser returns false instead of using up the stack.
  for (int i = 0; i < 100000; ++i) text += "(b = ";
  OptionList list;
  EXPECT_FALSE(ParseOptionList(text, list));
  // chains nest as deeply as the lists they show as
  std::string chain = "a";
  // Unlike the brackets above, this chain is well formed, so only the limit on depth can reject
  // it.
  for (int i = 0; i < 1000; ++i) chain += " = b";
  EXPECT_FALSE(ParseOptionList(chain, list));
}

TEST(OptionParser, KeepsRawValueTextForNonOptionValues) {
  OptionList list;
  ASSERT_TRUE(ParseOptionList("faces = r=0.5 g=0.25 b=1, `my name` = (7%, 3%), marker = (*)", list));
  // The asserts on the size and on the kind of value guard the reads after them, which would
  // otherwise index past the list or look at a tuple that was not filled.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].raw, "r=0.5 g=0.25 b=1");
  // The value has equals signs of its own, so it is marked as a chain, but the raw text is kept as
  // written for callers whose values are not options.
  EXPECT_TRUE(list[0].chain);
  EXPECT_EQ(list[1].name, "my name");
  ASSERT_EQ(list[1].value, OptionItem::Value::Tuple);
  EXPECT_EQ(list[1].tuple, (std::vector<std::string>{"7%", "3%"}));
  EXPECT_EQ(list[2].raw, "(*)");
}

TEST(OptionParser, NumbersIgnoreTheProcessLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string that the query
  // returned.
  std::string saved = old ? old : "C";
  // This locale writes a decimal comma. Where it is not installed the call returns null and
  // changes nothing, and the checks then run under the locale already set.
  bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  double v = 0;
  EXPECT_TRUE(ParseNumber("0.25", v));
  EXPECT_DOUBLE_EQ(v, 0.25);
  EXPECT_EQ(FormatNumber(0.5), "0.5");
  std::string_view rest;
  EXPECT_TRUE(ParseLeadingNumber(" 12.5 pts", v, &rest));
  EXPECT_DOUBLE_EQ(v, 12.5);
  EXPECT_EQ(Trim(rest), "pts");
  // ParseNumber wants the whole text to be a number, whereas ParseLeadingNumber above stops after
  // 12.5 and hands back the rest.
  EXPECT_FALSE(ParseNumber("12 pts", v));
  // The locale belongs to the whole process, so it is put back for the tests that follow. The
  // checks since the switch are EXPECTs, which do not leave the function, so a failed one cannot
  // skip this line.
  std::setlocale(LC_NUMERIC, saved.c_str());
  (void)switched;
}

}  // namespace

#include "options/expr.h"
#include "options/filters.h"

namespace {

TEST(Filter, ReadsKindsExceptionsValuesAndFirstMatch) {
  Filter f;
  // "Colors" and "subsegments" are found below as "color" and "segment". An item with "no" is an
  // exception and does not count as asked for, so Has("text") is false while Excepts("text") is
  // true.
  ASSERT_TRUE(ParseFilter("geometry, Colors, no text, no text font, user options = zobject, "
                          "color = faces = transmission, subsegments, first match",
                          f));
  EXPECT_TRUE(f.firstMatch);
  EXPECT_TRUE(f.Has("geometry"));
  EXPECT_TRUE(f.Has("color"));
  EXPECT_TRUE(f.Has("segment"));
  EXPECT_TRUE(f.Excepts("text"));
  EXPECT_TRUE(f.Excepts("text font"));
  EXPECT_FALSE(f.Has("text"));
  const FilterItem* uo = f.Find("user options");
  ASSERT_NE(uo, nullptr);
  EXPECT_EQ(uo->ValuePath(), std::vector<std::string>{"zobject"});
  const FilterItem* col = nullptr;
  // "color" occurs twice, first bare and then with a value, so the loop picks the item that has
  // one.
  for (const auto& i : f.items)
    if (i.word == "color" && i.HasValue()) col = &i;
  ASSERT_NE(col, nullptr);
  EXPECT_EQ(col->ValuePath(), (std::vector<std::string>{"faces", "transmission"}));

  // plural and singular attribute words name one class, as flushes and existence counts compare them
  Filter words;
  ASSERT_TRUE(ParseFilter("callbacks, conditions, rendering option, colour maps", words));
  for (const char* w : {"callback", "condition", "rendering options", "color map"}) EXPECT_TRUE(words.Has(w)) << w;

  Filter untouched;
  untouched.firstMatch = true;
  EXPECT_FALSE(ParseFilter("shells, (", untouched));
  // A failed parse leaves the caller's filter alone: the flag set beforehand is still there.
  EXPECT_TRUE(untouched.firstMatch);
}

TEST(Condition, EvaluatesNamesWithAndOrNotIgnoringCase) {
  // The lookup knows lower-case names only, so "C1" and "SEL_2" succeed only if the evaluator
  // lowers them before it asks.
  auto has = [](const std::string& n) { return n == "c1" || n == "sel_2"; };
  const std::pair<const char*, bool> cases[] = {
      {"", true},          {"C1", true},           {"c2", false},
      {"c1 and SEL_2", true}, {"c1 and c2", false}, {"c2 or c1", true},
      {"not c2", true},    {"!(c1 && c2)", true},  {"(c2 or c1) and not c3", true},
  };
  for (const auto& [expr, want] : cases) {
    // Starts as the opposite of what is expected, here and in the loop below, so that a call that
    // never writes it fails the check.
    bool ok = false;
    EXPECT_EQ(EvaluateCondition(expr, has, &ok), want) << expr;
    EXPECT_TRUE(ok) << expr;
  }
  // A malformed expression gives false just as an unmet condition does; only `ok` tells the two
  // apart.
  for (const char* bad : {"c1 and", "(c1", "c1 c2", ")", "not"}) {
    bool ok = true;
    EXPECT_FALSE(EvaluateCondition(bad, has, &ok)) << bad;
    EXPECT_FALSE(ok) << bad;
  }
}

}  // namespace
