/*
 * Exercises how ZEventManager orders, calls and removes listeners. Each test registers Named
 * listeners, sends a button press through dispatch, and reads the shared log string, where one
 * letter per call gives the order of the walk. The manager keeps a separate listener manager for
 * each type string, and that object is itself a listener which passes the event on.
 */
#include "core/ZEventListener.h"

#include <gtest/gtest.h>

#include <string>

#include "core/ZEventInfo.h"

namespace {

class Named : public ZMouseListener {
 public:
  // The default result of 0 lets the walk go on to the next listener.
  Named(std::string* log, const char* name, int result = 0) : m_log(log), m_name(name), m_result(result) {}
  int OnLButtonDown(ZEventInfo& e) override {
    *m_log += m_name;
    // The hook runs after the name is logged, so a listener that removes itself still leaves its
    // mark.
    if (m_onCall) m_onCall(this, e);
    return m_result;
  }
  std::string* m_log;
  std::string m_name;
  int m_result;
  void (*m_onCall)(Named*, ZEventInfo&) = nullptr;
  ZEventManager* manager = nullptr;
  Named* other = nullptr;
};

// Returns -1 when nothing was ever registered for the mouse type. The cast relies on the per-type
// manager also being a ZMouseListener.
int dispatch(ZEventManager& m) {
  ZEventInfo e;
  auto* d = static_cast<ZMouseListener*>(m.GetEventListenerManager(ZMouseListener::GetType()));
  return d ? d->OnLButtonDown(e) : -1;
}

TEST(ZEventManager, HigherPriorityFirstThenLatestAmongEquals) {
  std::string log;
  ZEventManager m;
  Named a(&log, "A"), b(&log, "B"), c(&log, "C");
  m.RegisterHandler(&a, ZMouseListener::GetType(), 5);
  m.RegisterHandler(&b, ZMouseListener::GetType(), 110);
  m.RegisterHandler(&c, ZMouseListener::GetType(), 5);
  EXPECT_EQ(dispatch(m), 1);
  // B leads with 110; A and C tie at 5, and C was registered later, so it goes before A.
  EXPECT_EQ(log, "BCA");

  log.clear();
  m.RegisterHandler(&a, ZMouseListener::GetType(), 200);  // moved, not doubled
  dispatch(m);
  EXPECT_EQ(log, "ABC");
}

TEST(ZEventManager, ConsumedEventStopsWalkAndRequestedPriorityWins) {
  std::string log;
  ZEventManager m;
  // The result 999 from B ends the walk, so A is never logged. The return value of dispatch is 1
  // here as in the test above, so only the log shows the stop.
  Named a(&log, "A"), b(&log, "B", 999), c(&log, "C");
  // The requested 500 overrides the 1 passed at registration and puts C ahead of B at 110.
  c.SetRequestedPriority(500);
  m.RegisterHandler(&a, ZMouseListener::GetType(), 5);
  m.RegisterHandler(&b, ZMouseListener::GetType(), 110);
  m.RegisterHandler(&c, ZMouseListener::GetType(), 1);
  EXPECT_EQ(dispatch(m), 1);
  EXPECT_EQ(log, "CB");
}

TEST(ZEventManager, UnknownTypesAndUnimplementedHandlers) {
  ZEventManager m;
  std::string log;
  Named a(&log, "A");
  EXPECT_FALSE(m.UnRegisterHandler(&a, ZUpdateListener::GetType()));
  EXPECT_EQ(m.GetEventListenerManager(ZUpdateListener::GetType()), nullptr);
  ZEventInfo e;
  EXPECT_EQ(a.OnMouseMove(e), 0);  // an ordinary listener's default
  // Type names are open: registering under a new string creates a manager for it.
  m.RegisterHandler(&a, "custom", 3);
  EXPECT_NE(m.GetEventListenerManager("custom"), nullptr);
  // Without a type the listener is removed from every type it was registered for, so the "custom"
  // removal that follows finds nothing.
  EXPECT_TRUE(m.UnRegisterHandler(&a));
  EXPECT_FALSE(m.UnRegisterHandler(&a, "custom"));
}

TEST(ZEventManager, ListenersRemovedDuringDispatchAreNotCalled) {
  std::string log;
  ZEventManager m;
  Named first(&log, "1"), self(&log, "S"), victim(&log, "V"), last(&log, "L");
  for (Named* n : {&first, &self, &victim, &last}) n->manager = &m;
  // S removes itself and V, which comes after it.
  self.other = &victim;
  // The hook is a plain function pointer and can capture nothing, so it reaches the manager and
  // the victim through the listener's own fields.
  self.m_onCall = [](Named* me, ZEventInfo&) {
    me->manager->UnRegisterHandler(me, ZMouseListener::GetType());
    me->manager->UnRegisterHandler(me->other, ZMouseListener::GetType());
  };
  // Registered in reverse, but priorities 4 to 1 give the walk order 1, S, V, L. V is removed
  // before its turn, and L must still be reached.
  m.RegisterHandler(&last, ZMouseListener::GetType(), 1);
  m.RegisterHandler(&victim, ZMouseListener::GetType(), 2);
  m.RegisterHandler(&self, ZMouseListener::GetType(), 3);
  m.RegisterHandler(&first, ZMouseListener::GetType(), 4);
  dispatch(m);
  EXPECT_EQ(log, "1SL");
  log.clear();
  dispatch(m);
  EXPECT_EQ(log, "1L");

  // A walk through the query interface skips removed listeners as well.
  ZEventListenerManager* lm = m.GetEventListenerManager(ZMouseListener::GetType())->GetEventListenerManager();
  lm->StartQuery();
  EXPECT_EQ(lm->GetEventListener(), &first);
  // Removed between two query steps, the last listener is skipped, and the query keeps returning
  // null once it has ended.
  lm->RemoveEventListener(&last);
  EXPECT_EQ(lm->GetEventListener(), nullptr);
  EXPECT_EQ(lm->GetEventListener(), nullptr);
}

}  // namespace
