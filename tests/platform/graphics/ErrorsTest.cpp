#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"
#include "system/errors.h"
#include "zelvar/throwing_calls.h"
#include "zelvar/zc_segments.h"
#include "zelvar/zcx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using zvtest::GraphicsTest;
using zvtest::RecordingErrorHandler;

using Errors = GraphicsTest;

std::vector<std::string>& calls() {
  static std::vector<std::string> log;
  return log;
}
void first(int c, int s, int, int, const char* const*, int, const char* const*) {
  calls().push_back("first " + std::to_string(c) + "/" + std::to_string(s));
}
void second(int c, int s, int, int, const char* const*, int, const char* const*) {
  calls().push_back("second " + std::to_string(c) + "/" + std::to_string(s));
}

std::vector<ZC_Error_Handler> handlers() {
  std::vector<ZC_Error_Handler> out;
  ZC_Begin_Error_Handler_Search();
  ZC_Error_Handler h = nullptr;
  while (ZC_Find_Error_Handler(&h)) out.push_back(h);
  ZC_End_Error_Handler_Search();
  return out;
}

TEST_F(Errors, HandlersRunInDefinitionOrderAndReportErrorDoesNotReenterThem) {
  calls().clear();
  EXPECT_EQ(handlers(), std::vector<ZC_Error_Handler>{&ZC_Report_Error});
  ZC_UnDefine_Error_Handler(&ZC_Report_Error);  // keeps the test log clean
  ZC_Define_Error_Handler(&first);
  ZC_Define_Error_Handler(&second);
  ZC_Define_Error_Handler(&first);  // already there: not added twice
  EXPECT_EQ(handlers(), (std::vector<ZC_Error_Handler>{&first, &second}));

  zelvar::reportError(7, 3, zelvar::kError, "bad", "test");
  EXPECT_EQ(calls(), (std::vector<std::string>{"first 7/3", "second 7/3"}));

  calls().clear();
  const char* msg[] = {"called directly"};
  const char* routine[] = {"test"};
  ZC_Report_Error(104, 419, 1, 1, msg, 1, routine);
  EXPECT_TRUE(calls().empty());

  ZC_UnDefine_Error_Handler(&first);
  zelvar::reportError(7, 4, zelvar::kError, "bad", "test");
  EXPECT_EQ(calls(), std::vector<std::string>{"second 7/4"});
  ZC_Reset_System();
  EXPECT_EQ(handlers(), std::vector<ZC_Error_Handler>{&ZC_Report_Error});
}

TEST_F(Errors, SystemOptionsFilterReportsByClassAndCode) {
  RecordingErrorHandler errors;
  ZC_Define_System_Options("warnings = (on, disable = (104/419, 110/7))");
  zelvar::reportError(104, 419, zelvar::kWarning, "suppressed", "test");
  zelvar::reportError(110, 7, zelvar::kWarning, "suppressed", "test");
  zelvar::reportError(104, 420, zelvar::kWarning, "passes", "test");
  zelvar::reportError(104, 419, zelvar::kError, "other class", "test");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors.errors()[0].specific, 420);
  EXPECT_EQ(errors.errors()[1].severity, 2);

  // Setting a class again replaces it whole: the disable list goes.
  errors.clear();
  ZC_Define_System_Options("warnings = on, errors = on, fatal errors = on, info = on");
  zelvar::reportError(104, 419, zelvar::kWarning, "passes now", "test");
  EXPECT_EQ(errors.size(), 1u);

  errors.clear();
  ZC_Define_System_Options("info = off, errors = off");
  char value[4096];
  ZC_Show_One_System_Option("info", value);
  EXPECT_STREQ(value, "off");
  zelvar::reportError(1, 1, zelvar::kInfo, "hidden", "test");
  zelvar::reportError(1, 1, zelvar::kError, "hidden", "test");
  zelvar::reportError(1, 1, zelvar::kFatal, "shown", "test");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.errors()[0].severity, 3);
  EXPECT_EQ(errors.errors()[0].messages, std::vector<std::string>{"shown"});
  EXPECT_EQ(errors.errors()[0].routines, std::vector<std::string>{"test"});
}

// A handler that reports again from inside its own report must not recurse without end.
void reentering(int, int, int, int, const char* const*, int, const char* const*) {
  calls().push_back("again");
  zelvar::reportError(9, 9, zelvar::kError, "from a handler", "test");
}

TEST_F(Errors, AHandlerReportingFromItsReportEnds) {
  calls().clear();
  ZC_UnDefine_Error_Handler(&ZC_Report_Error);
  ZC_Define_Error_Handler(&reentering);
  zelvar::reportError(9, 9, zelvar::kError, "start", "test");
  EXPECT_GT(calls().size(), 1u);
  EXPECT_LT(calls().size(), 10u);
}

}  // namespace

namespace {

// No byte that a terminal obeys: C0 but the escapes' own letters, DEL, a raw 0x9b, and no bidirectional
// control as UTF-8 (U+202E is E2 80 AE).
bool printable(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f || c == 0x9b) return false;
  return s.find("\xe2\x80\xae") == std::string::npos && s.find("\xc2\x9b") == std::string::npos;
}

// Option texts, names and paths from files reach the messages that quote them escaped, in every
// message of the call; the message's own words are as they were.
TEST_F(Errors, TextsQuotedInMessagesAreShownEscaped) {
  const struct {
    std::function<void()> call;
    const char* shown;  // the escape the message holds
  } cases[] = {
      {[] { ZC_Set_Conditions("((,\x1b[2J"); }, "\\x1b[2J"},
      {[] { ZC_Set_Conditions("a = \x07red\x7f"); }, "\\x07red\\x7f"},
      {[] { ZC_Set_Conditions("a = \x9b" "31m"); }, "\\x9b31m"},
      {[] { ZC_Delete_Segment("/\xe2\x80\xae" "evil/x"); }, "\\u202eevil"},
      {[] { ZC_Open_Segment_By_Key(123456789); }, nullptr},  // our own words only
  };
  ZC_Open_Segment("/escaped");
  for (const auto& c : cases) {
    RecordingErrorHandler errors;
    c.call();
    ASSERT_FALSE(errors.empty()) << (c.shown ? c.shown : "own words");
    bool found = c.shown == nullptr;
    for (const auto& e : errors.errors())
      for (const std::string& m : e.messages) {
        EXPECT_TRUE(printable(m)) << m;
        if (c.shown && m.find(c.shown) != std::string::npos) found = true;
      }
    EXPECT_TRUE(found) << c.shown << ": " << errors.errors()[0].messages[0];
  }
  ZC_Close_Segment();
}

// The tree dump is a tool's output too: user option names and conditions from a file are shown
// escaped (paths refuse control characters where they are made).
TEST_F(Errors, TheTreeDumpShowsNamesEscaped) {
  const long root = ZC_Open_Segment("/dumped");
  const long part = ZC_Open_Segment("part");
  ZC_Close_Segment();
  ZC_Set_User_Options("note\x07 = 1");
  ZC_Conditional_Style_By_Key(part, "\xe2\x80\xae" "evil");
  ZC_Close_Segment();
  std::string text(size_t(ZCX_Dump_Tree(root, ZCX_DUMP_ATTRIBUTES, nullptr, 0)) + 1, '\0');
  ZCX_Dump_Tree(root, ZCX_DUMP_ATTRIBUTES, &text[0], long(text.size()));
  text.resize(text.size() - 1);
  std::string lines = text;
  lines.erase(std::remove(lines.begin(), lines.end(), '\n'), lines.end());
  EXPECT_TRUE(printable(lines)) << text;
  for (const char* shown : {"\\u202eevil", "\\x07"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " in " << text;
  ZC_Delete_Segment("/dumped");
}

}  // namespace

namespace {

// A handler that throws from the report it is handed, the first `throws` times: a fault in the middle
// of a call, as memory running out in a handler that keeps the text.
int g_throws = 0;
bool g_throwsMemory = true;
std::vector<std::pair<int, std::string>> g_seen;  // specific code and routine of each report
void throwingHandler(int, int specific, int, int, const char* const*, int count, const char* const* stack) {
  g_seen.emplace_back(specific, count > 0 ? stack[0] : "");
  if (g_throws <= 0) return;
  --g_throws;
  if (g_throwsMemory) throw std::bad_alloc();
  throw std::logic_error("a fault");
}

// No exception leaves a call: it ends with its failure value and a report of why, naming the call.
// A caller that asks for it (ThrowingCalls) has the exception instead, with no report made of it.
TEST_F(Errors, AFaultInACallEndsItWithItsFailureUnlessTheCallerTakesTheException) {
  ZC_UnDefine_Error_Handler(&ZC_Report_Error);
  ZC_Define_Error_Handler(&throwingHandler);
  const struct {
    bool memory;
    int specific;  // of the report that ends the call
  } cases[] = {{true, 14}, {false, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.memory ? "memory" : "another fault");
    g_throwsMemory = c.memory;
    g_throws = 1;
    g_seen.clear();
    // A null path is refused with a report, from which the handler throws.
    EXPECT_EQ(ZC_Create_Segment(nullptr), -1);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1], std::make_pair(c.specific, std::string("ZC_Create_Segment")));
    g_throws = 1;
    g_seen.clear();
    ZC_Delete_Segment(nullptr);
    EXPECT_EQ(g_seen.size(), 2u);
  }
  g_throwsMemory = true;
  g_throws = 1;
  g_seen.clear();
  {
    const zelvar::ThrowingCalls throwing;
    EXPECT_THROW(ZC_Create_Segment(nullptr), std::bad_alloc);
  }
  EXPECT_EQ(g_seen.size(), 1u);
  // Once the caller's scope has ended, calls end alone again.
  g_throws = 1;
  EXPECT_EQ(ZC_Create_Segment(nullptr), -1);
  ZC_UnDefine_Error_Handler(&throwingHandler);
  ZC_Define_Error_Handler(&ZC_Report_Error);
}

}  // namespace
