/*
 * Runs the timer manager on times the tests supply themselves and checks which clients were
 * called, in what order and with which request. In each test the first registered client fixes
 * where the wheel starts; a Tick with a later time then calls the clients that are due, and these
 * write to a shared log. The expected values rest on slots 0.01 wide.
 */
#include "core/ZTManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/ZDB.h"

namespace {

struct Call {
  std::string who;
  float request;
};

class Recorder : public ZTClient {
 public:
  // The tests use style 1 for a single call, 2 for one call per elapsed interval, 3 for one call
  // however many intervals went by, and 0 for a client that leaves no entry. When Tick returns a
  // false result, the client's calls end.
  Recorder(std::vector<Call>* log, const char* name, ZTCStyle style, float interval = 0.1f, bool result = true)
      : ZTClient(interval, style), m_log(log), m_name(name), m_result(result) {}
  bool Tick(float request, float) override {
    m_log->push_back({m_name, request});
    return m_result;
  }
  int calls = 0;

 private:
  std::vector<Call>* m_log;
  std::string m_name;
  bool m_result;
};

class ZTManagerTest : public ::testing::Test {
 protected:
  // A wheel starting at 10.0 (the first registration starts it).
  void start(ZTClient& c, float request) {
    c.SetNextRequest(request);
    m.RegisterClient(&c);
  }
  ZTManager m{100};
  std::vector<Call> log;
};

TEST_F(ZTManagerTest, RequestsLandInSlotsAndFarList) {
  Recorder anchor(&log, "anchor", 1), soon(&log, "soon", 1), quarter(&log, "quarter", 1),
      second(&log, "second", 1), past(&log, "past", 1);
  start(anchor, 10.0f);
  start(soon, 10.004f);
  start(quarter, 10.25f);
  start(second, 11.0f);
  start(past, 9.0f);
  // 9.0 lies behind the wheel, so the request is moved to one slot past the start and the client
  // still runs.
  EXPECT_NEAR(past.GetNextRequest(), 10.01f, 1e-5);
  m.Tick(10.025f);  // runs the slot after the first: at least one slot ahead
  ASSERT_EQ(log.size(), 3u);
  m.Tick(10.265f);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[3].who, "quarter");
  m.Tick(10.9f);
  EXPECT_EQ(log.size(), 4u);
  m.Tick(11.025f);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[4].who, "second");
  // The manager is a fixture member and outlives these locals, so they are taken out before their
  // pointers go stale.
  for (ZTClient* c : std::vector<ZTClient*>{&anchor, &soon, &quarter, &second, &past}) m.UnRegisterClient(c);
}

TEST_F(ZTManagerTest, PeriodicCatchUpAndSkipping) {
  Recorder anchor(&log, "anchor", 0);
  start(anchor, 10.0f);
  m.Tick(9.99f);
  Recorder catchUp(&log, "catch", 2), skip(&log, "skip", 3);
  start(catchUp, 10.0f);
  start(skip, 10.0f);
  // One jump over 0.35 with an interval of 0.1: style 2 is called for 10.0, 10.1, 10.2 and 10.3
  // and is next due at 10.4, counted from its requests. Style 3 gets one call and is next due at
  // 10.35 + 0.1, counted from the tick.
  m.Tick(10.35f);
  std::vector<float> catchRequests;
  int skipCalls = 0;
  for (const Call& c : log) {
    if (c.who == "catch") catchRequests.push_back(c.request);
    if (c.who == "skip") ++skipCalls;
  }
  ASSERT_EQ(catchRequests.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(catchRequests[i], 10.0f + 0.1f * i, 1e-4);
  EXPECT_NEAR(catchUp.GetNextRequest(), 10.4f, 1e-4);
  EXPECT_EQ(skipCalls, 1);
  EXPECT_NEAR(skip.GetNextRequest(), 10.45f, 1e-4);
  m.UnRegisterClient(&catchUp);
  m.UnRegisterClient(&skip);
  m.UnRegisterClient(&anchor);
}

TEST_F(ZTManagerTest, SameSlotOrderAndLowestPriority) {
  Recorder anchor(&log, "anchor", 0);
  start(anchor, 10.0f);
  Recorder a(&log, "a", 1), b(&log, "b", 1), low(&log, "low", 1);
  low.SetPriorityLowest();
  start(low, 10.05f);
  start(a, 10.05f);
  start(b, 10.05f);
  m.Tick(10.1f);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].who, "b");
  EXPECT_EQ(log[1].who, "a");
  EXPECT_EQ(log[2].who, "low");
  for (ZTClient* c : std::vector<ZTClient*>{&anchor, &a, &b, &low}) m.UnRegisterClient(c);
}

TEST_F(ZTManagerTest, FalseStopsOnlyThatClientAndReRegisteringQueuesOnce) {
  Recorder anchor(&log, "anchor", 0);
  start(anchor, 10.0f);
  Recorder quitter(&log, "quit", 2, 0.1f, false), steady(&log, "steady", 2);
  start(quitter, 10.05f);
  start(steady, 10.05f);
  Recorder again(&log, "again", 1);
  start(again, 10.05f);
  // Leaving and rejoining before the slot has run must not leave two entries behind, or this
  // client would be called twice.
  m.UnRegisterClient(&again);
  m.RegisterClient(&again);
  m.Tick(10.3f);
  int quit = 0, steadyCalls = 0, againCalls = 0;
  for (const Call& c : log) {
    quit += c.who == "quit";
    steadyCalls += c.who == "steady";
    againCalls += c.who == "again";
  }
  EXPECT_EQ(quit, 1);
  EXPECT_GE(steadyCalls, 2);
  EXPECT_EQ(againCalls, 1);
  for (ZTClient* c : std::vector<ZTClient*>{&anchor, &quitter, &steady, &again}) m.UnRegisterClient(c);
}

TEST_F(ZTManagerTest, NonPositiveIntervalDoesNotLoopForever) {
  Recorder anchor(&log, "anchor", 0);
  start(anchor, 10.0f);
  // Catching up by adding an interval of 0 would never get past the tick time, and -1 would move
  // backwards, so the test puts an upper bound on the calls.
  Recorder zero(&log, "zero", 2, 0.0f), negative(&log, "neg", 3, -1.0f);
  start(zero, 10.0f);
  start(negative, 10.0f);
  m.Tick(10.5f);
  EXPECT_GT(log.size(), 0u);
  EXPECT_LT(log.size(), 200u);
  for (ZTClient* c : std::vector<ZTClient*>{&anchor, &zero, &negative}) m.UnRegisterClient(c);
}

TEST_F(ZTManagerTest, EarlyTickOnlyStoresTime) {
  Recorder c(&log, "c", 1);
  start(c, 10.0f);
  // Less than a full slot has passed since 10.0, so the client waits although its request is due.
  m.Tick(10.005f);
  EXPECT_TRUE(log.empty());
  m.UnRegisterClient(&c);
}

}  // namespace
