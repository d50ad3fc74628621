/*
 * Checks the process-wide state behind ZDB: its counters, error reports, driver names, manager
 * objects and include segments. Much of that state is reached through static calls and outlives a
 * single test body, so the fixture resets the graphics system on both sides of each test. Init
 * reads the "?Picture" alias to fill in names the host has not set, and the destructor tests
 * follow how that state is given back once no ZDB or counted instance holds it.
 */
#include "core/ZDB.h"

#include <gtest/gtest.h>

#include <cstring>

#include "io/ZIOManager.h"
#include "rendering/ZImManager.h"
#include "support/RecordingErrorHandler.h"
#include "zelvar/zc.h"

namespace {

class ZDBTest : public ::testing::Test {
 protected:
  void SetUp() override { ZC_Reset_System(); }
  void TearDown() override { ZC_Reset_System(); }
};

TEST_F(ZDBTest, UniqueIdsAndCookiesCountUp) {
  const int first = ZDB::GetUniqueID();
  // The counters are compared with a first reading rather than with fixed numbers, since other
  // code in the process may have drawn ids already.
  EXPECT_EQ(ZDB::GetUniqueID(), first + 1);
  EXPECT_EQ(ZDB::GetUniqueID(), first + 2);
  const unsigned long cookie = ZDB::GetNextCookie();
  EXPECT_EQ(ZDB::GetNextCookie(), cookie + 1);
}

TEST_F(ZDBTest, ReportErrorReachesHandlersWithDefaultCodesAndRoutine) {
  zvtest::RecordingErrorHandler rec;
  ZDB::ReportError("Warning: odd", 1, 0, 0);
  // The first report passes 0 for category and specific and arrives as 104 and 419; this one
  // passes 5 and 7, which must arrive unchanged.
  ZDB::ReportError("other", 2, 5, 7);
  ASSERT_EQ(rec.size(), 2u);
  const zvtest::ReportedError& a = rec.errors()[0];
  EXPECT_EQ(a.category, 104);
  EXPECT_EQ(a.specific, 419);
  EXPECT_EQ(a.severity, 1);
  ASSERT_EQ(a.messages.size(), 1u);
  EXPECT_EQ(a.messages[0], "Warning: odd");
  ASSERT_EQ(a.routines.size(), 1u);
  EXPECT_EQ(a.routines[0], "Quen ZDB::ReportError");
  EXPECT_EQ(rec.errors()[1].category, 5);
  EXPECT_EQ(rec.errors()[1].specific, 7);
}

TEST_F(ZDBTest, InitTakesNamesFromPictureAliasAndRemovesIt) {
  ZC_Create_Segment("/driver/opengl/window0");
  ZC_Define_Alias("?Picture", "/driver/opengl/window0");
  {
    ZDB db;
    db.Init();
    ASSERT_NE(ZDB::GetDriverType(), nullptr);
    EXPECT_STREQ(ZDB::GetDriverType(), "opengl");
    ASSERT_NE(ZDB::GetInstanceBase(), nullptr);
    EXPECT_STREQ(ZDB::GetInstanceBase(), "window0");
    // Init not only reads the alias: the segment it named is gone afterwards, and the alias no
    // longer expands to that path.
    EXPECT_EQ(ZC_QShow_Existence("/driver/opengl/window0", "self"), 0);
    char expansion[4096] = "";
    ZC_Show_Pathname_Expansion("?Picture", expansion);
    EXPECT_STRNE(expansion, "/driver/opengl/window0");
    EXPECT_NE(ZDB::GetZImManager(), nullptr);
    EXPECT_EQ(ZDB::GetZDB(), &db);
  }
  // The last ZDB let go of everything.
  EXPECT_EQ(ZDB::GetZDB(), nullptr);
  EXPECT_EQ(ZDB::GetDriverType(), nullptr);
  EXPECT_EQ(ZDB::GetInstanceBase(), nullptr);
}

TEST_F(ZDBTest, InitKeepsPictureWhenHostSetDriverType) {
  ZC_Create_Segment("/driver/x11/win");
  ZC_Define_Alias("?Picture", "/driver/x11/win");
  ZDB db;
  ZDB::SetDriverType("mine");
  db.Init();
  EXPECT_STREQ(ZDB::GetDriverType(), "mine");
  EXPECT_STREQ(ZDB::GetInstanceBase(), "win");
  // With the driver type set before Init, the instance base still comes from the alias ("win"),
  // but the host's segment must survive.
  EXPECT_NE(ZC_QShow_Existence("/driver/x11/win", "self"), 0);
}

// Records the order managers are destroyed in.
std::string g_order;
// The destructors write to a namespace-level string because the objects are gone by the time the
// order is checked.
class RecordingIO : public ZIOManager {
 public:
  ~RecordingIO() override { g_order += "io,"; }
};
class RecordingIm : public ZImManager {
 public:
  ~RecordingIm() override { g_order += "im,"; }
};

TEST_F(ZDBTest, LastDestructorFreesManagersAndResetsGraphicsUnlessViewsLive) {
  g_order.clear();
  auto* db = new ZDB;
  ZDB::SetDriverType("image");
  ZDB::SetInstanceBase("base");
  db->Init();
  // The setter hands back the manager it replaces, and the caller must delete it. No IO manager
  // was installed before, so the next call returns null.
  delete ZDB::SetZImManager(new RecordingIm);
  EXPECT_EQ(ZDB::SetZIOManager(new RecordingIO), nullptr);
  ZC_Create_Segment("/kept");

  // An extra instance count holds the shared state: deleting the only ZDB now must free neither
  // manager and leave "/kept" in place.
  ZDB::IncrementInstanceCount();
  delete db;
  EXPECT_EQ(g_order, "");
  EXPECT_NE(ZC_QShow_Existence("/kept", "self"), 0);
  ZDB::DecrementInstanceCount();

  ZDB other;
  {
    ZDB last;
  }
  // Once the count is released and the inner ZDB has gone, the image manager is destroyed before
  // the IO manager, and the reset removes "/kept".
  EXPECT_EQ(g_order, "im,io,");
  EXPECT_EQ(ZC_QShow_Existence("/kept", "self"), 0);
}

TEST_F(ZDBTest, UniqueIncludeKeysMakeNumberedSegments) {
  const long a = ZDB::GetUniqueIncludeKey();
  const long b = ZDB::GetUniqueIncludeKey();
  EXPECT_NE(a, -1);
  EXPECT_NE(a, b);
  char path[4096] = "";
  ZC_Show_Segment(a, path);
  EXPECT_NE(std::strstr(path, "zdb_"), nullptr);
}

}  // namespace
