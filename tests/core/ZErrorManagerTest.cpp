/*
 * Follows errors from ZDB::ReportError through suppression and spooling to the list that
 * ZErrorManager keeps. Tests raise errors, call SpoolUpdateErrors, and then read the list back
 * through the iteration calls, newest first. Suppressions show up in the graphics system's own
 * options as well, so some tests check those strings. The last test covers ZImErrorHandler, which
 * writes to stderr instead of keeping a list.
 */
#include "core/ZErrorManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ZDB.h"
#include "zelvar/zc.h"

namespace {

std::string systemOption(const char* name) {
  char value[4096] = "";
  ZC_Show_One_System_Option(name, value);
  return value;
}

class ZErrorManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZC_Reset_System();
    ZDB::EnableErrorManager();
  }
  // The callback is cleared here so that one set by a test cannot be called in the next.
  void TearDown() override {
    ZDB::DisableErrorManager();
    ZErrorManager::SetErrorCallback(nullptr, nullptr);
    ZC_Reset_System();
  }
  static void raise(int severity, int category, int specific, const char* msg) {
    ZDB::ReportError(msg, severity, category, specific);
  }
  // BeginErrorIteration must come first, as it restarts the walk; GetNextError then ends it with
  // null.
  static std::vector<std::string> kept() {
    std::vector<std::string> out;
    ZErrorManager::BeginErrorIteration();
    while (ZErrorNode* n = ZErrorManager::GetNextError()) out.push_back(n->GetMessage(0));
    return out;
  }
};

TEST_F(ZErrorManagerTest, SuppressedErrorIsDroppedOthersKeptNewestFirst) {
  ZErrorManager::SuppressError(1, 104, 419);
  // Defined as "warnings = (on, disable = (104/419))"; shown back in the system's compact form.
  EXPECT_EQ(systemOption("warnings"), "on,disable=(104/419)");
  raise(1, 104, 419, "dropped");
  raise(1, 110, 7, "first");
  // Same 104/419 pair as the suppressed warning but severity 2, so it is kept: a suppression
  // applies to one severity class.
  raise(2, 104, 419, "second");
  ZErrorManager::SpoolUpdateErrors();
  EXPECT_EQ(kept(), (std::vector<std::string>{"second", "first"}));
  ASSERT_NE(ZErrorManager::GetLastError(), nullptr);
  EXPECT_STREQ(ZErrorManager::GetLastError()->GetMessage(0), "second");
}

TEST_F(ZErrorManagerTest, WholeClassSuppressionTurnsClassOff) {
  // Zero for both category and specific covers the whole class, so the option becomes "off"
  // instead of gaining a disable list.
  ZErrorManager::SuppressError(1, 0, 0);
  EXPECT_EQ(systemOption("warnings"), "off");
  raise(1, 5, 5, "w");
  raise(2, 5, 5, "e");
  ZErrorManager::SpoolUpdateErrors();
  EXPECT_EQ(kept(), (std::vector<std::string>{"e"}));
}

TEST_F(ZErrorManagerTest, EnablingAgainKeepsErrorsAndSuppressions) {
  ZErrorManager::SuppressError(1, 104, 419);
  raise(2, 1, 1, "kept");
  ZErrorManager::SpoolUpdateErrors();
  // A second enable without a disable between must not empty the list or forget the 104/419
  // suppression.
  ZDB::EnableErrorManager();
  EXPECT_EQ(kept(), (std::vector<std::string>{"kept"}));
  raise(1, 104, 419, "still dropped");
  ZErrorManager::SpoolUpdateErrors();
  EXPECT_EQ(kept(), (std::vector<std::string>{"kept"}));
}

TEST_F(ZErrorManagerTest, SeverityOutsideClassesNeitherIndexesNorSuppresses) {
  // 7 and -1 match no severity class and must be ignored. The valid 3/3 suppression does not match
  // the 1/1 error raised below with severity 9, which is kept.
  ZErrorManager::SuppressError(7, 0, 0);
  ZErrorManager::SuppressError(-1, 0, 0);
  ZErrorManager::SuppressError(1, 3, 3);
  raise(9, 1, 1, "odd severity");
  ZErrorManager::SpoolUpdateErrors();
  EXPECT_EQ(kept(), (std::vector<std::string>{"odd severity"}));
}

int g_callbacks = 0;
// The callback disables the manager while two errors are being spooled. "a" has been delivered and
// stays in the list; "b" is discarded, so the callback runs once.
TEST_F(ZErrorManagerTest, CleanupDuringSpoolDiscardsRestAndKeepsHandler) {
  g_callbacks = 0;
  ZErrorManager::SetErrorCallback(
      [](ZErrorNode*, void*) {
        ++g_callbacks;
        ZDB::DisableErrorManager();
      },
      nullptr);
  raise(2, 1, 1, "a");
  raise(2, 1, 2, "b");
  ZErrorManager::SpoolUpdateErrors();
  EXPECT_EQ(g_callbacks, 1);
  // Without this the later spool would call the lambda again and disable the manager after "c".
  ZErrorManager::SetErrorCallback(nullptr, nullptr);
  EXPECT_EQ(kept(), (std::vector<std::string>{"a"}));
  ZDB::EnableErrorManager();
  // The interrupted spool does not cut short the next one.
  raise(2, 1, 3, "c");
  raise(2, 1, 4, "d");
  ZErrorManager::SpoolUpdateErrors();
  // "a" survives the disable and enable, while "b" does not come back.
  EXPECT_EQ(kept(), (std::vector<std::string>{"d", "c", "a"}));
}

TEST(ZImErrorHandler, ReportsOnceUnlessPassed) {
  ZC_Reset_System();
  const char* msg[1] = {"filtered"};
  // An error counts as reported if the handler wrote anything to stderr during the call.
  auto reported = [&](int category, int specific) {
    testing::internal::CaptureStderr();
    ZImErrorHandler::CallbackEntryPoint(category, specific, 1, 1, msg, 0, nullptr);
    return !testing::internal::GetCapturedStderr().empty();
  };
  {
    ZImErrorHandler filter(false);
    // The -1 arguments act as wildcards here: 104/1 is reported both times, while 5/5 is reported
    // only once.
    ZImErrorHandler::Pass(104, -1, -1);
    EXPECT_TRUE(reported(5, 5));
    EXPECT_FALSE(reported(5, 5));
    EXPECT_TRUE(reported(104, 1));
    EXPECT_TRUE(reported(104, 1));
  }
  ZImErrorHandler blocking(true);
  // 6/6 has not been raised before, so its silence comes from the blocking flag and not from the
  // once-only filter.
  EXPECT_FALSE(reported(6, 6));
}

}  // namespace
