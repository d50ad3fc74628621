/*
 * Checks an XML reader that reports elements through callbacks, the tag and property objects it
 * passes to them, a generator that writes such tags as text, and readers for doc types and number
 * lists. Callbacks are registered by element name, with null standing for any name; then
 * SetupParseBuffer takes the text and ProcessXMLData runs through it. The value returned by an
 * opening call becomes that element's stack data, visible when its children open and when it
 * closes itself. Recorder turns these calls into lists of strings that most parser tests compare.
 */
#include <stdlib.h>

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "foundation/ZPoint.h"
#include "foundation/ZUtilityTextParser.h"
#include "foundation/ZUtilityXMLGenerator.h"
#include "foundation/ZUtilityXMLParser.h"
#include "foundation/ZUtilityXMLProperty.h"
#include "foundation/ZUtilityXMLTag.h"
#include "foundation/vlist.h"

namespace {

// Records every callback as "+name" or "-name", with what the tag and the parser show at that time.
struct Recorder {
  ZUtilityXMLParser parser;
  std::vector<std::string> events;
  std::vector<std::string> details;
  // A list, because adding to it never moves its elements: the c_str pointers returned as stack
  // data stay valid while further names arrive.
  std::list<std::string> names;  // opening results, alive as long as the parse

  // Serves both calls of an element. The properties, comments and list items are read at the
  // opening call, when the tag already holds them.
  static void* Callback(ZUtilityXMLTag* tag, bool open, void* user) {
    Recorder* r = static_cast<Recorder*>(user);
    std::string name = tag->GetTagname();
    r->events.push_back((open ? "+" : "-") + name);
    // Opening, the stack shows the enclosing element's data; closing, the element's own.
    void* data = r->parser.GetStackData();
    if (data && open) r->details.push_back(name + " opens in " + static_cast<const char*>(data));
    // Adds a line that no test expects, so stack data that is missing or belongs to another
    // element makes the comparison of details fail.
    if (!open && (!data || name != static_cast<const char*>(data)))
      r->details.push_back(name + " closes without own data");
    if (open) {
      // A longer id would make GetProperty return false and go unrecorded, so test ids have to
      // stay below 64 characters.
      char value[64];
      if (tag->GetProperty("id", value, sizeof value)) r->details.push_back(name + ".id=" + value);
      vlist_s* comments = tag->GetCommentList();
      for (vlist_reset_cursor(comments); vlist_peek_cursor(comments); vlist_advance_cursor(comments))
        r->details.push_back(name + " comment " + static_cast<char*>(vlist_peek_cursor(comments)));
      char* item;
      tag->StartListItemsQuery();
      while (tag->GetNextListItem(&item)) r->details.push_back(name + " item " + item);
    }
    // The closing call has nothing to hand on; the name returned below is for the opening call.
    if (!open) return nullptr;
    r->names.push_back(name);
    return const_cast<char*>(r->names.back().c_str());
  }

  // By default registers one callback for any element name. The parser keeps the address of this
  // object, so a Recorder must stay where it was built.
  explicit Recorder(std::vector<const char*> names = {nullptr}) {
    for (const char* n : names) parser.SetTagCallback(n, Callback, this);
  }
  bool Parse(const char* text) {
    parser.SetupParseBuffer(text);
    return parser.ProcessXMLData();
  }
};

TEST(ZUtilityXMLParser, ChildrenOpenAndCloseInsideTheirParent) {
  Recorder r;
  ASSERT_TRUE(r.Parse(
      "<?xml version=\"1.0\"?>\n<root id=\"r\">\n  <a id=\"1\" x=2/>\n  <b id = \"2\"></b>\n</root>"));
  EXPECT_EQ(r.events, (std::vector<std::string>{"+root", "+a", "-a", "+b", "-b", "-root"}));
  // The XML declaration stands before any element and is delivered as a comment of the root.
  // Unquoted values and blanks around the equals sign are accepted.
  EXPECT_EQ(r.details, (std::vector<std::string>{"root.id=r", "root comment ?xml version=\"1.0\"?",
                                                 "a opens in root", "a.id=1", "b opens in root", "b.id=2"}));
  // Every element has closed, so the stack is empty again.
  EXPECT_EQ(r.parser.GetStackData(), nullptr);
}

TEST(ZUtilityXMLParser, UnregisteredElementIsSkippedWithItsSubtree) {
  Recorder r({"root", "b"});
  // The b inside skip is not reported although b has a callback; the one directly under root is.
  ASSERT_TRUE(r.Parse("<root><skip><b/><c>1 2</c></skip><b/></root>"));
  EXPECT_EQ(r.events, (std::vector<std::string>{"+root", "+b", "-b", "-root"}));
}

TEST(ZUtilityXMLParser, TextItemsKeepQuotesAndBrackets) {
  Recorder r;
  ASSERT_TRUE(r.Parse("<k>1 2 [3 [4]] \"five six\"</k>"));
  // Blanks separate items, but brackets, even nested, and quotes hold an item together and remain
  // part of it.
  EXPECT_EQ(r.details,
            (std::vector<std::string>{"k item 1", "k item 2", "k item [3 [4]]", "k item \"five six\""}));
  Recorder last;
  ASSERT_TRUE(last.Parse("<k>\n\t7\n\t8</k>"));
  EXPECT_EQ(last.details, (std::vector<std::string>{"k item 7", "k item 8"}));
}

TEST(ZUtilityXMLParser, MalformedTextEndsWithFalse) {
  const char* cases[] = {
      "<root>",                      // never closed
      "<root><a></root",             // cut-off end tag
      "text <root/>",                // text where an element must start
      "<root/> trailing",            // text after the last element
      "<root a=\"1></root>",         // unterminated quote
      "<root><a>x</a>y<b/></root>",  // mixed content
      "<root a",                     // cut-off start tag
      "<>",
  };
  for (const char* text : cases) {
    Recorder r;
    EXPECT_FALSE(r.Parse(text)) << text;
  }
}

// Every prefix of a valid document parses without fault; only the whole one gives true.
TEST(ZUtilityXMLParser, TruncationSweep) {
  const std::string doc = "<!-- c --><root id=\"1\" v=2><a x = \"y\">1 [2 3] \"q\"</a><b/></root>";
  for (size_t n = 0; n < doc.size(); ++n) {
    std::string prefix = doc.substr(0, n);
    Recorder r;
    bool ok = r.Parse(prefix.c_str());
    // Empty text and a lone comment contain no cut-off element, so no result is required for them;
    // they are still parsed.
    if (n > 0 && prefix != "<!-- c -->") {
      EXPECT_FALSE(ok) << prefix;
    }
  }
  Recorder whole;
  EXPECT_TRUE(whole.Parse(doc.c_str()));
}

TEST(ZUtilityXMLParser, LongTokensAndDeepNesting) {
  // The attribute value and the text item are 5000 characters each, to check that long tokens pass
  // through the parser whole.
  std::string value(5000, 'v');
  std::string doc = "<root big=\"" + value + "\">" + std::string(5000, 'w') + "</root>";
  ZUtilityXMLParser parser;
  std::string seen;
  struct Ctx {
    std::string* seen;
  } ctx{&seen};
  // A lambda without captures converts to the plain function pointer wanted here, so its state has
  // to travel through the user pointer.
  parser.SetTagCallback(
      nullptr,
      [](ZUtilityXMLTag* tag, bool open, void* user) -> void* {
        ZUtilityXMLProperty* p;
        // Fetching the property object avoids copying the value into a buffer of fixed size.
        if (open && tag->GetProperty("big", &p)) *static_cast<Ctx*>(user)->seen = p->GetValue();
        return nullptr;
      },
      &ctx);
  parser.SetupParseBuffer(doc.c_str());
  ASSERT_TRUE(parser.ProcessXMLData());
  EXPECT_EQ(seen, value);

  std::string deep;
  // Well-formed, but far deeper than kMaxDepth, so the parse is refused for its depth alone.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  parser.SetupParseBuffer(deep.c_str());
  EXPECT_FALSE(parser.ProcessXMLData());
  // A failed parse also leaves no stack data behind, which matters because the same parser is used
  // again below.
  EXPECT_EQ(parser.GetStackData(), nullptr);

  // Both at once, as a hostile file might.
  std::string hostile = "<root big=\"" + value + "\">" + deep;
  parser.SetupParseBuffer(hostile.c_str());
  EXPECT_FALSE(parser.ProcessXMLData());

  std::string allowed;
  // Exactly kMaxDepth levels are still accepted, even after two failed parses on this parser.
  for (int i = 0; i < ZUtilityXMLParser::kMaxDepth; ++i) allowed += "<a>";
  for (int i = 0; i < ZUtilityXMLParser::kMaxDepth; ++i) allowed += "</a>";
  parser.SetupParseBuffer(allowed.c_str());
  EXPECT_TRUE(parser.ProcessXMLData());
}

TEST(ZUtilityXMLParser, GeneratorOutputParsesBackToTheSameTags) {
  ZUtilityXMLTag root;
  root.SetTagname("Animdef");
  root.AddProperty("name", "two words", true);
  root.AddPropertyInt("count", -3);
  root.AddComment("!-- made by a test --");
  // Leaves the element open in the output, so tags added later become its children until CloseTag.
  root.SetOpen(true);
  ZUtilityXMLTag child;
  child.SetTagname("Point");
  child.AddPropertyFloat("w", 0.5f);
  ZUtilityXMLTag items;
  items.SetTagname("Keys");
  // Every item contains blanks inside quotes or brackets; if those did not hold it together, the
  // count read back would exceed 40.
  for (int i = 0; i < 40; ++i) items.AddListItem(i % 2 ? "[1 2 3]" : "\"a b\"");

  ZUtilityXMLGenerator gen;
  gen.AddTag(&root);
  gen.AddTag(&child);
  gen.AddTag(&items);
  gen.CloseTag(&root);
  // Ends the text with a zero byte that counts in GetBufferSize. The parser below takes a
  // terminated string, so this has to come first.
  gen.Finalize();
  ASSERT_EQ(gen.GetBuffer()[gen.GetBufferSize() - 1], 0);

  struct Seen {
    std::vector<std::string> events;
    int keyItems = 0;
  } seen;
  ZUtilityXMLParser parser;
  parser.SetTagCallback(
      nullptr,
      [](ZUtilityXMLTag* tag, bool open, void* user) -> void* {
        Seen* s = static_cast<Seen*>(user);
        std::string e = (open ? "+" : "-") + std::string(tag->GetTagname());
        if (open) {
          char* name;
          ZUtilityXMLProperty* p;
          // The query is started, stepped until it returns false, and then cleaned up.
          tag->StartPropertyQuery();
          while (tag->GetNextPropertyItem(&name, &p))
            e += std::string(" ") + name + "=" + p->GetValue() + (p->GetQuoted() ? "(q)" : "");
          tag->CleanupPropertyList();
          char* item;
          tag->StartListItemsQuery();
          while (tag->GetNextListItem(&item)) ++s->keyItems;
        }
        s->events.push_back(e);
        return nullptr;
      },
      &seen);
  parser.SetupParseBuffer(gen.GetBuffer());
  ASSERT_TRUE(parser.ProcessXMLData()) << gen.GetBuffer();
  // Three elements, each opened and closed once.
  ASSERT_EQ(seen.events.size(), 6u) << gen.GetBuffer();
  // Searched for separately, so the test does not depend on the order of the properties.
  EXPECT_NE(seen.events[0].find(" name=two words(q)"), std::string::npos);
  EXPECT_NE(seen.events[0].find(" count=-3"), std::string::npos);
  // Floats are written with six decimals and without quotes.
  EXPECT_EQ(seen.events[1], "+Point w=0.500000");
  EXPECT_EQ(seen.events[3], "+Keys");
  EXPECT_EQ(seen.keyItems, 40);
}

TEST(ZUtilityXMLGenerator, OpenRootWithEmptyChild) {
  ZUtilityXMLTag root, child;
  root.SetTagname("root");
  root.SetOpen(true);
  child.SetTagname("child");
  ZUtilityXMLGenerator gen;
  gen.AddTag(&root);
  gen.AddTag(&child);
  gen.CloseTag(&root);
  // Built from pointer and size, because without Finalize the size covers just the text. A child
  // without content is written as one self-closing tag, indented by a tab.
  EXPECT_EQ(std::string(gen.GetBuffer(), gen.GetBufferSize()), "<root>\n\t<child/>\n</root>");
  ZUtilityXMLGenerator copy(gen);
  gen.Reset();
  EXPECT_EQ(gen.GetBufferSize(), 0);
  // Resetting the original leaves the copy untouched, so the copy has a buffer of its own.
  EXPECT_EQ(std::string(copy.GetBuffer(), copy.GetBufferSize()), "<root>\n\t<child/>\n</root>");
}

TEST(ZUtilityXMLTag, PropertiesReplaceAndValuesAreBounded) {
  ZUtilityXMLTag tag;
  EXPECT_TRUE(tag.AddProperty("a", "1", false));
  // False means that the name was already there; the value and the quoted flag are replaced all
  // the same.
  EXPECT_FALSE(tag.AddProperty("a", "22", true));
  // Room for two characters and the terminator: 22 fits, 123 does not.
  char small[3];
  ASSERT_TRUE(tag.GetProperty("a", small, sizeof small));
  EXPECT_STREQ(small, "22");
  tag.AddProperty("long", "123", false);
  EXPECT_FALSE(tag.GetProperty("long", small, sizeof small));
  EXPECT_FALSE(tag.GetProperty("missing", small, sizeof small));
  // Neither failed look-up has written to the buffer.
  EXPECT_STREQ(small, "22");
  int n = 0;
  bool b = false;
  EXPECT_TRUE(tag.GetProperty("long", n));
  EXPECT_EQ(n, 123);
  EXPECT_TRUE(tag.GetProperty("a", b));
  // The value 22 reads as true, so a flag need not be exactly 1.
  EXPECT_TRUE(b);
  n = 5;
  EXPECT_FALSE(tag.GetProperty("missing", n));
  // A missing property leaves the caller's default in place.
  EXPECT_EQ(n, 5);

  tag.SetTagname("t");
  tag.AddListItem("x");
  tag.AddComment("c");
  ZUtilityXMLTag* clone = tag.Clone();
  // Empties the original, so the checks on the clone pass only if it has data of its own.
  tag.Init();
  EXPECT_EQ(tag.GetTagname(), nullptr);
  EXPECT_FALSE(tag.HasListItems());
  EXPECT_STREQ(clone->GetTagname(), "t");
  EXPECT_TRUE(clone->HasListItems());
  ZUtilityXMLProperty* p;
  ASSERT_TRUE(clone->GetProperty("a", &p));
  EXPECT_TRUE(p->GetQuoted());
  ZUtilityXMLTag assigned;
  assigned = *clone;
  // Deleted before assigned is read, which would fail if the assignment shared the clone's
  // strings.
  delete clone;
  EXPECT_STREQ(assigned.GetTagname(), "t");
}

// Copies own their callbacks and text parser; each parses and is destroyed on its own.
TEST(ZUtilityXMLParser, CopiesParseIndependently) {
  Recorder r({"a"});
  ZUtilityXMLParser* copy = new ZUtilityXMLParser(r.parser);
  // False because the copy took over the callback for this name.
  EXPECT_FALSE(copy->SetTagCallback("a", Recorder::Callback, &r));
  copy->SetupParseBuffer("<a/>");
  EXPECT_TRUE(copy->ProcessXMLData());
  ZUtilityXMLParser assigned;
  assigned = *copy;
  delete copy;
  assigned.SetupParseBuffer("<a><a/></a>");
  EXPECT_TRUE(assigned.ProcessXMLData());
  // Both copies report to r through the user pointer they were given. The callback asks r.parser
  // for stack data, not the parser that is running, so details are not compared here.
  EXPECT_EQ(r.events, (std::vector<std::string>{"+a", "-a", "+a", "+a", "-a", "-a"}));
}

TEST(ZUtilityXMLParser, FindDocType) {
  ZUtilityXMLParser parser;
  char out[32];
  EXPECT_TRUE(parser.FindDocType(out, sizeof out,
                                 "<?xml?><!-- c --><!DOCTYPE Animdef SYSTEM \"anim.dtd\"><Animdef/>"));
  // A quoted identifier is returned without its quotes.
  EXPECT_STREQ(out, "anim.dtd");
  EXPECT_TRUE(parser.FindDocType(out, sizeof out, "<!DOCTYPE a [ <!ELEMENT a [x]> ]><a/>"));
  // The internal subset is returned between its outer brackets, blanks included; the inner pair
  // does not end it.
  EXPECT_STREQ(out, " <!ELEMENT a [x]> ");
  EXPECT_TRUE(parser.FindDocType(out, sizeof out, "<!DOCTYPE a PUBLIC word>"));
  EXPECT_STREQ(out, "word");
  // The doc type has to come before the first element, be complete and fit the buffer with its
  // terminator. The last text has 34 characters for 32 places.
  const char* failing[] = {"<a/><!DOCTYPE a SYSTEM \"x\">",
                           "",
                           "   ",
                           "<!-- only a comment -->",
                           "text",
                           "<!DOCTYPE a",
                           "<!DOCTYPE a [ unclosed",
                           "<!DOCTYPE a SYSTEM \"unclosed",
                           "<!DOCTYPE a SYSTEM \"much too long for the buffer given\">"};
  for (const char* text : failing) EXPECT_FALSE(parser.FindDocType(out, sizeof out, text)) << text;
  // The cursor stays, so the document still parses after the look-up.
  Recorder r;
  // The text given here also becomes the parse buffer, so ProcessXMLData runs without
  // SetupParseBuffer.
  r.parser.FindDocType(out, sizeof out, "<!DOCTYPE r SYSTEM \"r.dtd\"><r/>");
  EXPECT_TRUE(r.parser.ProcessXMLData());
  EXPECT_EQ(r.events, (std::vector<std::string>{"+r", "-r"}));
}

TEST(ZUtilityXMLParser, NumberReaders) {
  // Starts with values that differ from the expected ones, so a read that stores nothing is
  // noticed.
  ZPoint p(9, 9, 9);
  EXPECT_TRUE(ZUtilityXMLParser::GetFloatPoint("[1 -2.5 3]", p));
  EXPECT_EQ(p, ZPoint(1, -2.5f, 3));
  ZPoint q;
  // The brackets are optional.
  EXPECT_TRUE(ZUtilityXMLParser::GetFloatPoint("1 -2.5 3", q));
  EXPECT_EQ(q, ZPoint(1, -2.5f, 3));
  EXPECT_FALSE(ZUtilityXMLParser::GetFloatPoint("[4 5]", q));
  // The first number has been stored although the read failed, so a caller must not assume that
  // the point is unchanged.
  EXPECT_FLOAT_EQ(q.x, 4);
  float r, g, b, a;
  EXPECT_TRUE(ZUtilityXMLParser::GetRBGA("[0.25 0.5 1 0]", r, g, b, a));
  EXPECT_FLOAT_EQ(g, 0.5f);
  ZUtilityTextParser tp;
  const char* text = "1 2 3 4 5 6";
  tp.InsertBuffer(text, 11);
  ASSERT_TRUE(ZUtilityXMLParser::GetFloatPoint(&tp, p));
  // This form reads from the parser's cursor and leaves it after the third number, so the second
  // call gets 4, 5 and 6.
  ASSERT_TRUE(ZUtilityXMLParser::GetFloatPoint(&tp, q));
  EXPECT_EQ(q, ZPoint(4, 5, 6));
}

}  // namespace
