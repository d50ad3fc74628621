// Sensors, conditions and actions: the document round trip, events on a view, actions, and documents
// that try to reach outside the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AnimationTest.h"
#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZBhvSensor.h"
#include "animation/ZBhvTimeline.h"
#include "animation/ZBhvUtility.h"
#include "animation/ZKeyframe.h"
#include "core/ZEventInfo.h"
#include "core/ZEventListener.h"
#include "foundation/vlist.h"
#include "io/ZIOHandler.h"
#include "support/DecimalCommaLocale.h"
#include "support/FileSizeLimit.h"
#include "support/RecordingErrorHandler.h"
#include "support/TempDir.h"

namespace {

using zvanim::AnimationTest;

// An animation that instances another, as hosts make them.
class InstanceAnimation : public ZBhvAnimation {
 public:
  // Names the other animation by its text, which the written document shows as InstanceOf. It has
  // no timeline, keyframes or target here.
  InstanceAnimation(ZBhvBehaviorManager* m, const char* of) : ZBhvAnimation("inst", m) { SetInstanceOf(of); }
};

// Stores the events in the order they arrive, so tests can compare whole sequences, including
// which sensor or listener came first.
class ActionRecorder : public ZSensorListener {
 public:
  int SensorActionEvent(const char* action) override {
    actions.push_back(action);
    return 0;
  }
  int SensorActivatedEvent(ZBhvSensor* sensor) override {
    activated.push_back(sensor->GetName());
    return 0;
  }
  std::vector<std::string> actions, activated;
};

// Shared scene and helpers for the sensor tests: a window with two pickable quads, and short ways
// to add sensors, an animation and mouse events.
class SensorTest : public AnimationTest {
 protected:
  static const int kSize = 100;
  // Pixel columns over the door and over the wall.
  static const int kDoorX = 80, kWallX = 20;
  void makeWindowView() {
    ModelTest::makeView("sensors", kSize, kSize);
    // The orthographic field is 4 units across 100 pixels, so 25 pixels make one unit. Columns 80
    // and 20 both lie 30 pixels, or 1.2 units, from the middle: well inside the door, which is 2
    // units wide from the middle, and the wall, which spans 0.2 to 2.
    view->SetCamera(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 4, 4, "orthographic");
  }
  // A door in the left half of the window, a wall in the right half.
  void buildScene() {
    const float door[] = {-2, -2, 0, 0, -2, 0, 0, 2, 0, -2, 2, 0};
    const float wall[] = {0.2f, -2, 0, 2, -2, 0, 2, 2, 0, 0.2f, 2, 0};
    const int faces[] = {4, 0, 1, 2, 3};
    ZC_Open_Segment_By_Key(model->GetModelKey());
    ZC_Open_Segment("door");
    ZC_Insert_Shell(4, door, 5, faces);
    ZC_Close_Segment();
    ZC_Open_Segment("wall");
    ZC_Insert_Shell(4, wall, 5, faces);
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  // The sensor is handed to the manager and no test deletes it; DeleteAllAnimations removes it
  // together with the animations.
  ZBhvSensor* addSensor(const char* name, bool active = true) {
    auto* s = new ZBhvSensor(name, active, manager());
    manager()->AddSensor(s);
    return s;
  }
  ZBhvAnimation* addOpen() {
    ZBhvAnimation* a = ZBhvUtility::AddAnimation(model.get(), "open", "SPATH:MODEL/door", nullptr);
    ZBhvUtility::AddPosKeyframe(model.get(), "open", 0, ZPoint(0, 0, 0), true);
    ZBhvUtility::AddPosKeyframe(model.get(), "open", 10, ZPoint(1, 0, 0), true);
    // Scheduling everything, as Play does, leaves "open" out while it is inactive by default. If a
    // test then finds it scheduled, an action or the test itself put it there.
    a->SetDefaultActive(false);
    return a;
  }
  // Sends the event through the view's own listeners. Type 1 reaches OnLButtonDown and carries the
  // button flag 0x10, type 10 reaches OnMouseMove with no flag.
  int inject(int type, int x, int y) {
    ZEventInfo e(view.get());
    e.SetPoint(type, x, y, type == 1 ? 0x10 : 0);
    view->InjectEvent(e);
    return 0;
  }
  // Shells at or below the segment.
  static int shellsBelow(long key) {
    int n = 0;
    ZC_Open_Segment_By_Key(key);
    // The "..." searches the opened segment and everything under it. The search has to be ended
    // before the segment is closed.
    ZC_Begin_Contents_Search("...", "shells");
    char type[64];
    ZC_KEY found;
    while (ZC_Find_Contents(type, &found)) ++n;
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    return n;
  }
  // Compares pointers, so an animation of the same name read from a document would not count.
  static bool scheduled(ZBhvBehaviorManager* m, ZBhvAnimation* a) {
    vlist_s* list = m->GetScheduledAnimationList();
    for (int i = 0; i < static_cast<int>(vlist_count(list)); ++i)
      if (vlist_nth_item(list, i) == a) return true;
    return false;
  }
};

// ---- the document ------------------------------------------------------------------------------------

class SensorDocumentTest : public SensorTest {
 protected:
  // Position, rotation with extra spins, a child, an instance and a sensor of four kinds.
  void buildRich() {
    ZBhvUtility::AddAnimation(model.get(), "move", "SPATH:MODEL/a", nullptr);
    ZBhvUtility::AddPosKeyframe(model.get(), "move", 0, ZPoint(0, 0, 0), true);
    // 1.5 has a fraction on purpose: under a decimal comma locale it would be written or read
    // wrongly if the code followed the locale.
    ZBhvUtility::AddPosKeyframe(model.get(), "move", 10, ZPoint(1.5f, 2, 3), false);
    ZBhvAnimation* turn = ZBhvUtility::AddAnimation(model.get(), "turn", "SPATH:MODEL/b", nullptr);
    ZBhvUtility::AddRotKeyframe(model.get(), "turn", 0, ZQuat(0, 0, 0, 1), true);
    ZBhvUtility::AddRotKeyframe(model.get(), "turn", 20, ZQuat(0, 1, 0, 0), true);
    // Extra spins cannot be worked out from the quaternions, so they survive a round trip only if
    // the document states them.
    static_cast<ZKeyframeQuatSquad*>(turn->GetInterpolator()->GetAt(1))->m_ExtraSpins = 2;
    auto* child = new ZBhvAnimation("child", manager(), turn);
    turn->AddChildAnimation(child);
    // A third top-level animation, written out but not restored on reading; withoutInstance exists
    // to take it off the expected text.
    manager()->AddAnimation(new InstanceAnimation(manager(), "turn"));
    ZBhvSensor* s = addSensor("door");
    s->AddCondition(ZBhvCondition::Create("ONLCLICK", "SPATH:MODEL/a", false, s));
    // The true marks the condition as negated, a flag the document has to carry as well.
    s->AddCondition(ZBhvCondition::Create("ONANIMRUNNING", "ANIM:move", true, s));
    s->AddAction(new ZBhvAction("ANIM:turn", "ACTIVATE", "5", s));
    s->AddAction(new ZBhvAction("", "DOACTION", "ring", s));
  }
  // The document less the instance, which is not read back.
  static std::string withoutInstance(const std::string& text) {
    const size_t mark = text.find("InstanceOf = ");
    // A text without an instance passes through unchanged.
    if (mark == std::string::npos) return text;
    // Cuts from the line break before the mark up to the one after it, which removes exactly one
    // line and keeps the breaks around it single. This relies on the instance being written on one
    // line.
    const size_t from = text.rfind('\n', mark);
    const size_t end = text.find('\n', mark);
    return text.substr(0, from) + text.substr(end);
  }
};

TEST_F(SensorDocumentTest, RoundTripKeepsTheWholeDocumentAlsoUnderADecimalComma) {
  buildRich();
  const std::string first = document(model.get());
  // Makes sure the instance was written at all; otherwise withoutInstance would have nothing to
  // remove and the comparison below would prove less.
  ASSERT_NE(first.find("InstanceOf = \"turn\""), std::string::npos) << first;
  for (const char* event : {"ONLCLICK", "ONANIMRUNNING", "ACTIVATE", "DOACTION", "<Sensor"})
    EXPECT_NE(first.find(event), std::string::npos) << event;
  for (bool comma : {false, true}) {
    // The locale lasts for one pass of the loop. The second pass reads and writes under a decimal
    // comma and is still compared with the text written before it, so numbers must keep their
    // points.
    std::unique_ptr<zvtest::DecimalCommaLocale> locale(comma ? new zvtest::DecimalCommaLocale : nullptr);
    ZBaseModel fresh;
    fresh.Init();
    ASSERT_TRUE(ZBhvBehaviorManager::ProcessXMLData(&fresh, first.c_str()));
    // Writing the fresh model again and comparing texts covers every property the document holds,
    // without listing them one by one.
    EXPECT_EQ(document(&fresh), withoutInstance(first)) << "comma " << comma;
    ZBhvSensor* s = fresh.GetBhvBehaviorManager()->FindSensorByName("door");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(vlist_count(s->GetConditionList()), 2);
    // The reader must build the class that belongs to the event name, not a plain condition.
    EXPECT_NE(dynamic_cast<ZBhvConditionAnimationRunning*>(
                  static_cast<ZBhvCondition*>(vlist_nth_item(s->GetConditionList(), 1))),
              nullptr);
  }
}

// A document merged into a manager that has its targets already: the read animations, conditions
// and actions all point at the manager's own targets, and no target is added.
TEST_F(SensorDocumentTest, MergingADocumentHandsItsUsersTheTargetsAlreadyHere) {
  buildRich();
  const std::string first = document(model.get());
  vlist_s* targets = manager()->GetTargetObjectList();
  const int count = vlist_count(targets);
  // Merging keeps what the manager already has, so the document's targets meet existing ones with
  // the same paths.
  manager()->SetMerge(true);
  ASSERT_TRUE(ZBhvBehaviorManager::ProcessXMLData(model.get(), first.c_str()));
  EXPECT_EQ(vlist_count(targets), count);
  // No target at all is allowed: the DOACTION action and the instance have none. What must not
  // occur is a pointer to a target outside the manager's list, such as a duplicate dropped during
  // the merge.
  const auto ours = [targets](ZBhvTargetObject* t) { return !t || vlist_item_exists(targets, t); };
  int users = 0;
  for (vlist_node_s* n = manager()->GetAnimationList()->first; n; n = n->next, ++users)
    EXPECT_TRUE(ours(static_cast<ZBhvAnimation*>(n->item)->GetTarget()));
  for (vlist_node_s* n = manager()->GetSensorList()->first; n; n = n->next) {
    auto* sensor = static_cast<ZBhvSensor*>(n->item);
    for (vlist_node_s* c = sensor->GetConditionList()->first; c; c = c->next, ++users)
      EXPECT_TRUE(ours(static_cast<ZBhvCondition*>(c->item)->GetTarget()));
    for (vlist_node_s* a = sensor->GetActionList()->first; a; a = a->next, ++users)
      EXPECT_TRUE(ours(static_cast<ZBhvAction*>(a->item)->GetTarget()));
  }
  // Each copy brings at least move and turn, two conditions and two actions, which is six users,
  // so twelve shows that the loops met both copies and did not pass on short lists.
  EXPECT_GE(users, 12);  // both copies of the animations, conditions and actions
}

TEST_F(SensorDocumentTest, FileRoundTripAndANullNameReadsTheLastFileAgain) {
  buildRich();
  zvtest::TempDir dir;
  const std::string path = dir.path() + "/behaviour.xml";
  ASSERT_TRUE(manager()->WriteToFile(path.c_str()));
  ZBaseModel fresh;
  fresh.Init();
  ASSERT_TRUE(ZBhvBehaviorManager::ReadFromFile(&fresh, path.c_str()));
  EXPECT_EQ(document(&fresh), withoutInstance(document(model.get())));
  // Reading from a file also records the file's directory, which LOADFILE actions later resolve
  // their names against.
  EXPECT_EQ(fresh.GetBhvBehaviorManager()->GetDocumentDirectory(), dir.path());
  // Deleting the animations takes the sensors too, so finding "door" afterwards proves that the
  // file was read a second time.
  fresh.GetBhvBehaviorManager()->DeleteAllAnimations();
  // The cast picks the narrow overload; with a wide one beside it, a bare nullptr would be
  // ambiguous.
  ASSERT_TRUE(ZBhvBehaviorManager::ReadFromFile(&fresh, static_cast<const char*>(nullptr)));
  EXPECT_NE(fresh.GetBhvBehaviorManager()->FindSensorByName("door"), nullptr);
  // Wide names read the same file.
  const std::wstring wide(path.begin(), path.end());
  EXPECT_TRUE(ZBhvBehaviorManager::ReadFromFile(&fresh, wide.c_str()));
  EXPECT_FALSE(ZBhvBehaviorManager::ReadFromFile(&fresh, (dir.path() + "/missing.xml").c_str()));
}

TEST_F(SensorDocumentTest, AWriteThatFailsMidwayKeepsTheOldDocument) {
  zvtest::TempDir dir;
  const std::string path = dir.path() + "/behaviour.xml";
  ASSERT_TRUE(manager()->WriteToFile(path.c_str()));
  const std::string old = zvtest::slurp(path);
  buildRich();
  {
    // The limit leaves room for the old text plus 16 bytes, so the write starts normally and fails
    // partway. It ends with this block, and the later write can succeed.
    zvtest::FileSizeLimit limit(old.size() + 16);  // the richer document outgrows the old
    EXPECT_FALSE(manager()->WriteToFile(path.c_str()));
  }
  // The old bytes must be intact, which rules out writing straight over the existing file.
  EXPECT_EQ(zvtest::slurp(path), old);
  size_t files = 0;  // and no temporary beside it
  for (auto it = std::filesystem::directory_iterator(dir.path()); it != std::filesystem::directory_iterator(); ++it)
    ++files;
  // One entry, the document itself.
  EXPECT_EQ(files, 1u);
  ASSERT_TRUE(manager()->WriteToFile(path.c_str()));
  EXPECT_GT(zvtest::slurp(path).size(), old.size() + 16);
}

// ---- events and actions -------------------------------------------------------------------------------

TEST_F(SensorTest, AClickOnTheDoorSchedulesOpenAtTheCurrentTickPlusTheValue) {
  makeWindowView();
  buildScene();
  ZBhvAnimation* open = addOpen();
  ZBhvSensor* s = addSensor("door");
  // The cast gives access to the handler, so its return value can be checked before the same click
  // is sent through the view.
  auto* click = static_cast<ZBhvConditionONLCLICK*>(ZBhvCondition::Create("ONLCLICK", "SPATH:MODEL/door", false, s));
  s->AddCondition(click);
  s->AddAction(new ZBhvAction("ANIM:open", "ACTIVATE", "7", s));
  manager()->Play();
  // Play activates the sensor; until then it would not react to clicks.
  ASSERT_TRUE(s->GetCurrentlyActive());
  EXPECT_FALSE(scheduled(manager(), open));
  manager()->SetCurrentTick(3);
  ZEventInfo wall(view.get());
  wall.SetPoint(1, kWallX, 50, 0x10);
  // A click on the wall returns 0 and fires nothing, which shows that the condition tests what was
  // picked and not merely that a button went down.
  EXPECT_EQ(click->OnLButtonDown(wall), 0);
  EXPECT_FALSE(scheduled(manager(), open));
  ZEventInfo door(view.get());
  door.SetPoint(1, kDoorX, 50, 0x10);
  // A hit returns 999 where the miss returned 0.
  EXPECT_EQ(click->OnLButtonDown(door), 999);
  ASSERT_TRUE(scheduled(manager(), open));
  // The action's value is a delay in ticks added to the current tick: 3 + 7 = 10.
  EXPECT_FLOAT_EQ(open->GetTimeline()->GetStartTick(), 3 + 7);
  // Through the view's listeners as well.
  manager()->RemoveScheduledAnimation(open);
  inject(1, kDoorX, 50);
  EXPECT_TRUE(scheduled(manager(), open));
  manager()->Stop();
  EXPECT_FALSE(s->GetCurrentlyActive());
}

TEST_F(SensorTest, MouseEnterFiresOncePerEntryAndLeaveOncePerExit) {
  makeWindowView();
  buildScene();
  auto* recorder = new ActionRecorder;
  // The owner is declared before anything can fail, so the recorder is freed on every way out of
  // the test.
  std::unique_ptr<ActionRecorder> owned(recorder);
  model->GetEventManager()->RegisterHandler(recorder, ZSensorListener::GetType(), 1);
  ZBhvSensor* enter = addSensor("enter");
  enter->AddCondition(ZBhvCondition::Create("ONMOUSEENTER", "SPATH:MODEL/door", false, enter));
  enter->AddAction(new ZBhvAction("", "DOACTION", "in", enter));
  ZBhvSensor* leave = addSensor("leave");
  leave->AddCondition(ZBhvCondition::Create("ONMOUSELEAVE", "SPATH:MODEL/door", false, leave));
  leave->AddAction(new ZBhvAction("", "DOACTION", "out", leave));
  manager()->Play();
  // Traced through: the first wall move does nothing, since the door was never entered; 80 gives
  // "in", 85 is still the door; 20 gives "out", 25 is still outside; 80 gives "in" again.
  for (int x : {kWallX, kDoorX, kDoorX + 5, kWallX, kWallX + 5, kDoorX}) inject(10, x, 50);
  EXPECT_EQ(recorder->actions, (std::vector<std::string>{"in", "out", "in"}));
  manager()->Stop();
  // Unregistered before the owner frees the recorder, or the event manager would keep a dangling
  // listener.
  model->GetEventManager()->UnRegisterHandler(recorder, ZSensorListener::GetType());
}

TEST_F(SensorTest, DelayedSensorActivationActsAtTheFirstTickAtOrPastItsTick) {
  makeView();
  ZBhvSensor* late = addSensor("late");
  ZBhvSensor* trigger = addSensor("trigger", false);
  trigger->AddAction(new ZBhvAction("SSR:late", "ACTIVATE", "20", trigger));
  // The starting tick shows that the delay counts from now: 100 + 20 = 120.
  manager()->SetCurrentTick(100);
  trigger->Activate(0);
  late->Activate(0);
  // The trigger has no conditions, so Evaluate runs its action straight away.
  ASSERT_TRUE(trigger->Evaluate());
  // Zero stands for nothing pending.
  EXPECT_EQ(late->GetPendingActivationTick(), 0) << "already active: nothing happens";
  late->DeActivate();
  ASSERT_TRUE(trigger->Evaluate());
  EXPECT_EQ(late->GetPendingActivationTick(), 120);
  // Both ticks lie below 120. The second is half a tick short and would fire if the comparison
  // rounded up.
  for (float t : {110.0f, 119.5f}) {
    manager()->SetCurrentTick(t);
    manager()->ExecuteAnimations(t, -1);
    EXPECT_FALSE(late->GetCurrentlyActive()) << t;
  }
  manager()->SetCurrentTick(120.25f);
  // Playback can step over tick 120 without landing on it, so the check has to be "at or past" and
  // not "equal".
  manager()->ExecuteAnimations(120.25f, -1);
  EXPECT_TRUE(late->GetCurrentlyActive());
}

TEST_F(SensorTest, DoActionReachesHostListenersAndSensorActionConditions) {
  makeView();
  ActionRecorder recorder;
  model->GetEventManager()->RegisterHandler(&recorder, ZSensorListener::GetType(), 1);
  ZBhvSensor* ring = addSensor("ring");
  ring->AddAction(new ZBhvAction("", "DOACTION", "ring", ring));
  ZBhvSensor* answer = addSensor("answer");
  auto* heard = ZBhvCondition::Create("ONSENSORACTION", "", false, answer);
  // The condition has no target; it is told apart by its value, which must equal the text of the
  // action sent.
  heard->SetValue("ring");
  answer->AddCondition(heard);
  answer->AddAction(new ZBhvAction("", "DOACTION", "answered", answer));
  manager()->ScheduleAllAnimations(true);
  // Sensors are activated in the order they were added.
  EXPECT_EQ(recorder.activated, (std::vector<std::string>{"ring", "answer"}));
  // "ring" sends its action, the condition in "answer" hears it and fires its own action inside
  // the same call. The host has therefore seen "answered" by the time "ring" reaches it.
  ASSERT_TRUE(ring->Evaluate());
  // The condition listens at a higher priority than the host: it answers first.
  EXPECT_EQ(recorder.actions, (std::vector<std::string>{"answered", "ring"}));
  model->GetEventManager()->UnRegisterHandler(&recorder, ZSensorListener::GetType());
}

TEST_F(SensorTest, AnimationConditionsAndActionsOnAnimations) {
  makeView();
  ZBhvAnimation* open = addOpen();
  ZBhvSensor* s = addSensor("s", false);
  s->AddCondition(ZBhvCondition::Create("ONANIMRUNNING", "ANIM:open", false, s));
  s->AddAction(new ZBhvAction("ANIM:open", "DEACTIVATE", "", s));
  s->Activate(0);
  EXPECT_FALSE(s->Evaluate()) << "open is not running";
  // Scheduled by hand, since "open" is inactive by default. The condition turns true only after an
  // execution has marked the animation as running.
  manager()->ScheduleAnimation(open, 0);
  manager()->ExecuteAnimations(5, -1);
  ASSERT_TRUE(open->GetCurrentlyRunning());
  EXPECT_TRUE(s->Evaluate());
  // DEACTIVATE both takes the animation off the schedule and clears its running mark.
  EXPECT_FALSE(scheduled(manager(), open));
  EXPECT_FALSE(open->GetCurrentlyRunning());
  // A finished animation fires its condition; the action may start it again at once.
  ZBhvSensor* again = addSensor("again", false);
  again->AddCondition(ZBhvCondition::Create("ONANIMFINISHED", "ANIM:open", false, again));
  again->AddAction(new ZBhvAction("ANIM:open", "ACTIVATE", "", again));
  again->Activate(0);
  manager()->ScheduleAnimation(open, 0);
  manager()->SetCurrentTick(50);
  // Tick 50 is far past the last keyframe at 10, so this execution finishes the animation and
  // fires the condition while the manager is still working through its schedule. The action puts
  // the animation back at that moment.
  manager()->ExecuteAnimations(50, -1);
  EXPECT_TRUE(scheduled(manager(), open));
  // An empty action value means no delay, so the new start is the current tick, 50.
  EXPECT_FLOAT_EQ(open->GetTimeline()->GetStartTick(), 50);
}

TEST_F(SensorTest, PlayingGoesOnPastTheLastTickWhileASensorExists) {
  makeView();
  addOpen()->SetDefaultActive(true);
  manager()->Play();
  manager()->SetCurrentTick(30);
  manager()->Tick(0, 0);
  // "open" ends at tick 10, so a clock at 30 has nothing left to play and stops itself.
  EXPECT_FALSE(manager()->IsPlaying());
  addSensor("s");
  manager()->Play();
  manager()->SetCurrentTick(30);
  manager()->Tick(0, 0);
  // With a sensor present an event may still start something, so reaching the last tick no longer
  // ends playback.
  EXPECT_TRUE(manager()->IsPlaying());
  manager()->Stop();
}

TEST_F(SensorTest, ConditionsLeaveTheEventManagerTheyJoinedWhenViewsComeAndGo) {
  makeWindowView();
  buildScene();
  ZBhvSensor* s = addSensor("door");
  s->AddCondition(ZBhvCondition::Create("ONLCLICK", "SPATH:MODEL/door", false, s));
  s->AddCondition(ZBhvCondition::Create("ONANIMFINISHED", "ANIM:open", false, s));
  s->AddAction(new ZBhvAction("", "DOACTION", "x", s));
  manager()->Play();
  // A second view becomes active; the first goes, taking its registrations along.
  auto second = std::make_unique<ZBaseView>(model.get(), nullptr, "image", "second", &window);
  second->Init();
  view.reset();
  // The first view is destroyed by now. Deactivating has to leave out its event manager instead of
  // unregistering from freed memory.
  manager()->Stop();
  manager()->Play();
  // The second view's events reach the live condition only; the sensor's deletion leaves no listener.
  ZEventInfo e(second.get());
  e.SetPoint(1, kDoorX, 50, 0x10);
  // A click on the door, which runs the sensor's conditions through the second view.
  second->InjectEvent(e);
  // The sensor goes while the second view lives on, so its conditions must unregister themselves
  // first.
  manager()->DeleteAllAnimations();
  second->InjectEvent(e);
  // May be null if nothing is left listening for the mouse, hence the check before the direct
  // call.
  auto* mouse = static_cast<ZMouseListener*>(second->GetEventManager()->GetEventListenerManager(ZMouseListener::GetType()));
  if (mouse) {
    ZEventInfo move(second.get());
    move.SetPoint(10, kDoorX, 50, 0);
    mouse->OnMouseMove(move);
  }
  second.reset();
}

// ---- hostile documents --------------------------------------------------------------------------------

class HostileSensorTest : public SensorTest {};

// Opens the root element with 10 ticks a second; each document adds its body and closes the
// element itself.
const char* const kPrefix = "<?xml version=\"1.0\"?>\n<Animdef TicksPerSecond=\"10\">\n";

TEST_F(HostileSensorTest, MisplacedElementsAreDroppedAndInterpolatorsMatchTheirTimeline) {
  struct Case {
    const char* name;
    const char* body;
  };
  const Case cases[] = {
      {"timeline at top level", "<Timeline>0 10</Timeline>"},
      {"condition in an animation",
       "<Animation Name=\"a\"><Timeline>0</Timeline><Condition Event=\"ONLCLICK\" Target=\"SPATH:MODEL/x\"/></Animation>"},
      {"interpolator in an instance",
       "<Animation Name=\"i\" InstanceOf=\"a\"><Timeline>0 5</Timeline><PosInterpolator>[l 0 0 0] [l 1 1 1]</PosInterpolator>"
       "<Animation Name=\"c\"/></Animation>"},
      {"timeline in a sensor", "<Sensor Name=\"s\"><Timeline>0</Timeline><Animation Name=\"n\"/></Sensor>"},
      {"action at top level", "<Action Type=\"DOACTION\" Value=\"x\"/><Condition Event=\"ONLCLICK\"/>"},
      {"repeated ticks", "<Animation Name=\"r\"><Timeline>0 10 10 20</Timeline>"
                         "<PosInterpolator>[l 0 0 0] [l 1 0 0] [l 2 0 0] [l 3 0 0]</PosInterpolator>"
                         "<QuatRotInterpolator>[l 0 0 0 1] [l 0 0 0 1] [l 0 0 0 1]</QuatRotInterpolator></Animation>"},
      {"sensor in an animation", "<Animation Name=\"b\"><Sensor Name=\"t\"><Action Type=\"DOACTION\"/></Sensor></Animation>"},
  };
  for (const Case& c : cases) {
    ZBaseModel m;
    m.Init();
    const std::string text = std::string(kPrefix) + c.body + "</Animdef>";
    zvtest::RecordingErrorHandler errors;
    // A misplaced element does not make the reading fail; it is left out and the rest of the
    // document is kept.
    ASSERT_TRUE(ZBhvBehaviorManager::ProcessXMLData(&m, text.c_str())) << c.name;
    ZBhvBehaviorManager* bm = m.GetBhvBehaviorManager();
    // The names c, n and t occur only inside parents that may not hold them, so finding one would
    // mean that it was attached somewhere after all.
    EXPECT_EQ(bm->FindAnimationByName("c"), nullptr) << c.name;
    EXPECT_EQ(bm->FindAnimationByName("n"), nullptr) << c.name;
    EXPECT_EQ(bm->FindSensorByName("t"), nullptr) << c.name;
    vlist_s* list = bm->GetAnimationList();
    for (int i = 0; i < static_cast<int>(vlist_count(list)); ++i) {
      auto* a = static_cast<ZBhvAnimation*>(vlist_nth_item(list, i));
      // An animation without a timeline counts as having zero ticks, so an interpolator on it
      // would have to be empty.
      const int ticks = a->GetTimeline() ? a->GetTimeline()->GetTimelineArrayLength() : 0;
      vlist_s* ins = a->GetInterpolatorList();
      for (int k = 0; k < static_cast<int>(vlist_count(ins)); ++k)
        EXPECT_EQ(static_cast<ZBhvInterpolator*>(vlist_nth_item(ins, k))->GetArrayLength(), ticks) << c.name;
    }
    if (ZBhvSensor* s = bm->FindSensorByName("s")) {
      // The misplaced elements of one case must not end up on a sensor as conditions.
      EXPECT_EQ(vlist_count(s->GetConditionList()), 0);
    }
    bm->ScheduleAllAnimations(true);
    // Playing 20 ticks passes the end of every timeline in the table, so an interpolator that did
    // not fit its ticks would be read out of range here.
    for (int t = 0; t < 20; ++t) bm->ExecuteAnimations(static_cast<float>(t), -1);
  }
  // The repeated ticks: three ticks, the three-item rotation kept, the four-item position dropped, one report.
  ZBaseModel m;
  m.Init();
  zvtest::RecordingErrorHandler errors;
  // Index 5 is the "repeated ticks" row, so the order of the table matters to this part.
  const std::string text = std::string(kPrefix) + cases[5].body + "</Animdef>";
  ASSERT_TRUE(ZBhvBehaviorManager::ProcessXMLData(&m, text.c_str()));
  ZBhvAnimation* r = m.GetBhvBehaviorManager()->FindAnimationByName("r");
  // The ticks 0 10 10 20 are reduced to 0 10 20. Three rotations fit that, four positions do not,
  // and dropping the position makes the rotation the animation's first interpolator.
  ASSERT_EQ(vlist_count(r->GetInterpolatorList()), 1);
  EXPECT_STREQ(r->GetInterpolator()->GetType(), "QuatRot");
  EXPECT_EQ(errors.size(), 1u);
}

// Sensors whose actions fire each other in a ring end with a note, however the ring fans out, and the
// document plays on; a chain of sensors each firing the next, or one fired again inside its own firing
// once, goes through as before. Each document starts when "go" is activated, which comes last.
TEST_F(HostileSensorTest, SensorsFiringEachOtherInARingAreCutWithANote) {
  // Inactive at first and moving x from 0 to 1 within 10 ticks: the final x of segment "a" tells
  // whether the sensors started it.
  const std::string open =
      "<Animation Target=\"SPATH:MODEL/a\" Name=\"open\" Loop=\"0\" Active=\"0\"><Timeline>0 10</Timeline>"
      "<PosInterpolator>[l 0 0 0] [l 1 0 0]</PosInterpolator></Animation>";
  // A condition beginning with "SSR:" becomes a watch on that sensor's activation; other text
  // becomes the value of an action to listen for, with an empty target.
  const auto sensor = [](const std::string& name, const std::string& condition, const std::string& actions) {
    return "<Sensor Name=\"" + name + "\" Active=\"1\"><Condition Target=\"" +
           (condition.rfind("SSR:", 0) == 0 ? condition + "\" Event=\"ONSENSORACTIVATED\"/>"
                                            : "\" Event=\"ONSENSORACTION\" Value=\"" + condition + "\"/>") +
           actions + "</Sensor>";
  };
  // DOACTION carries its text in Value and has no target; the other types carry theirs in Target
  // and leave Value empty.
  const auto action = [](const std::string& type, const std::string& value) {
    return "<Action Target=\"" + (type == "DOACTION" ? "" : value) + "\" Type=\"" + type + "\" Value=\"" +
           (type == "DOACTION" ? value : "") + "\"/>";
  };
  // Starts a case: when "go" is activated it schedules "open" and sends the action "1", which the
  // other sensors wait for.
  const std::string kick =
      sensor("kick", "SSR:go", action("ACTIVATE", "ANIM:open") + action("DOACTION", "1"));
  std::string chain;
  // Sensor i answers the action i with i + 1, and the fortieth sends "done". The depth of 40 shows
  // that long nesting alone is not taken for a ring.
  for (int i = 1; i <= 40; ++i)
    chain += sensor("s" + std::to_string(i), std::to_string(i),
                    action("DOACTION", i == 40 ? "done" : std::to_string(i + 1)));
  struct Case {
    const char* name;
    std::string sensors;
    bool ring;
    int done;  // "done" actions a chain gives
  };
  // In the first ring "go" leads to bell, ping and pong, and pong activates "go" again. It has to
  // deactivate it first, because activating an active sensor does nothing. Both rings start "open"
  // before they close, so the cut must not undo what was already done.
  const Case cases[] = {
      {"actions and activations in a ring",
       sensor("bell", "SSR:go", action("DOACTION", "ping")) +
           sensor("ping", "ping", action("ACTIVATE", "ANIM:open") + action("DOACTION", "pong")) +
           sensor("pong", "pong", action("DEACTIVATE", "SSR:go") + action("ACTIVATE", "SSR:go")),
       true, 0},
      {"a sensor answering itself three times",
       kick +
           sensor("echo", "1", action("DOACTION", "1") + action("DOACTION", "1") + action("DOACTION", "1")),
       true, 0},
      {"forty sensors each firing the next", kick + chain, false, 1},
      {"a sensor fired again inside its own firing, once",
       kick + sensor("a", "1", action("DOACTION", "b") + action("DOACTION", "done")) +
           sensor("b", "b", action("DEACTIVATE", "SSR:b") + action("DOACTION", "1")),
       false, 2},
  };
  makeView();
  const long a = segment(model.get(), "a");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager()->DeleteAllAnimations();
    // Puts the segment back to x = 0, otherwise the final x of 1 could be left from the case
    // before.
    translate(a, 0, 0, 0);
    ActionRecorder recorder;
    model->GetEventManager()->RegisterHandler(&recorder, ZSensorListener::GetType(), 1);
    // A new recorder for each case keeps the counts below from adding up across cases.
    zvtest::RecordingErrorHandler errors;
    const std::string text =
        std::string(kPrefix) + open + c.sensors + "<Sensor Name=\"go\" Active=\"1\"></Sensor></Animdef>";
    ASSERT_TRUE(ZBhvBehaviorManager::ProcessXMLData(model.get(), text.c_str()));
    // Counts the reports by their wording, so the next check can tell whether some other error
    // came along.
    const auto notes = [&] {
      int n = 0;
      for (const auto& e : errors.errors())
        n += e.messages.at(0).find("sensors fired each other") != std::string::npos;
      return n;
    };
    const auto done = [&] { return std::count(recorder.actions.begin(), recorder.actions.end(), "done"); };
    // Activating the sensors in order reaches "go" last, when all the others are already
    // listening; the whole firing happens inside this call.
    manager()->ScheduleAllAnimations(true);
    // One note for the whole ring, not one for each firing that was cut.
    EXPECT_EQ(notes(), c.ring ? 1 : 0);
    EXPECT_EQ(errors.size(), size_t(notes()));
    // "echo" sends three actions for each one it hears, so the count would grow as 3, 9, 27 and
    // pass 1000 within seven levels. A limit on depth alone would not keep it down.
    EXPECT_LT(recorder.actions.size(), 1000u);
    // In the last case "a" sends "b", sensor b deactivates itself and sends "1", and "a" fires a
    // second time inside its first firing. Its new "b" goes unheard, so it sends "done", and the
    // outer firing then sends its own: two in all.
    EXPECT_EQ(done(), c.done);
    // The document plays on: "open" was started on the way and moves its target to its end.
    for (int tick = 0; tick <= 12; ++tick) manager()->ExecuteAnimations(static_cast<float>(tick), -1);
    float m[16] = {};
    ASSERT_TRUE(matrixOf(a, m));
    EXPECT_FLOAT_EQ(m[12], 1);
    // Started again, the sensors fire as the first time.
    manager()->ScheduleAllAnimations(true);
    // The counts run on from the first start, hence double. A ring cut once must not leave its
    // sensors muted or its limit used up.
    EXPECT_EQ(notes(), c.ring ? 2 : 0);
    EXPECT_EQ(done(), 2 * c.done);
    // The recorder ends with this pass of the loop, so it must not stay registered for the next
    // one.
    model->GetEventManager()->UnRegisterHandler(&recorder, ZSensorListener::GetType());
  }
}

TEST_F(HostileSensorTest, ZeroTicksPerSecondKeepsTen) {
  for (const char* rate : {"0", "-5"}) {
    ZBaseModel m;
    m.Init();
    // Written without kPrefix, which would set the rate to 10 by itself. A rate that is not
    // positive is ignored and the default stays.
    const std::string text = std::string("<Animdef TicksPerSecond=\"") + rate + "\"></Animdef>";
    ASSERT_TRUE(ZBhvBehaviorManager::ProcessXMLData(&m, text.c_str()));
    EXPECT_EQ(m.GetBhvBehaviorManager()->GetTicksPerSecond(), 10) << rate;
  }
}

TEST_F(HostileSensorTest, LoadFileStaysInTheDocumentDirectoryAndBelowTheModel) {
  makeView();
  zvtest::TempDir dir;
  // A stream file beside the document, and one outside it.
  {
    ZBaseModel scene;
    scene.Init();
    ZC_Open_Segment_By_Key(scene.GetModelKey());
    const float points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int faces[] = {3, 0, 1, 2};
    ZC_Insert_Shell(3, points, 4, faces);
    ZC_Close_Segment();
    // The file carries an animation document of its own, which a load must not take.
    ZBhvUtility::AddAnimation(&scene, "other", nullptr, nullptr);
    ASSERT_EQ(scene.WriteWithAnimation((dir.path() + "/part.zsf").c_str()), OutputOK);
  }
  zvtest::TempDir outside;
  {
    // Copied as binary, so this is a complete file that would load. A refusal is then due to where
    // it lies and not to damaged content.
    std::ifstream in(dir.path() + "/part.zsf", std::ios::binary);
    std::ofstream out(outside.path() + "/secret.zsf", std::ios::binary);
    out << in.rdbuf();
  }
  // Builds a relative path from one temporary directory to the other, which works because both
  // have the same parent. The file exists, so this case differs from the one naming a missing
  // ../x.zsf.
  const std::string relativeOutside = "../" + outside.path().substr(outside.path().find_last_of('/') + 1) + "/secret.zsf";
  struct Case {
    std::string value;
    bool loads;
  };
  // A load needs both a file and a segment name. The file must stay within the document's
  // directory, with no absolute path and no climbing out through "..", and the segment must stay
  // below the model.
  const Case cases[] = {
      {"file:part.zsf,segment:loaded", true},
      {"file:part.zsf", false},
      {"file", false},
      {"file:part.zsf,segment", false},
      {"file:/etc/hostname,segment:etc", false},
      {"file:" + relativeOutside + ",segment:up", false},
      {"file:../x.zsf,segment:x", false},
      {"file:part.zsf,segment:/driver/evil", false},
      {"file:part.zsf,segment:../evil", false},
  };
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Open_Segment("keep");
  ZC_Close_Segment();
  ZC_Close_Segment();
  for (const Case& c : cases) {
    manager()->DeleteAllAnimations();
    const std::string doc = std::string(kPrefix) + "<Sensor Name=\"s\"><Action Type=\"LOADFILE\" Value=\"" + c.value +
                            "\"/></Sensor></Animdef>";
    // The document is written next to part.zsf, since reading it from there is what makes this
    // directory the base for the file names.
    const std::string path = dir.path() + "/doc.xml";
    {
      std::ofstream out(path);
      out << doc;
    }
    ASSERT_TRUE(ZBhvBehaviorManager::ReadFromFile(model.get(), path.c_str())) << c.value;
    ZBhvSensor* s = manager()->FindSensorByName("s");
    ASSERT_NE(s, nullptr);
    s->Activate(0);
    // With no conditions on the sensor, Evaluate runs the LOADFILE action at once. Its result is
    // not checked, because refused values are part of the table.
    s->Evaluate();
    ZC_Open_Segment_By_Key(model->GetModelKey());
    // Existence is asked first, because ZC_Create_Segment returns the key of an existing segment
    // but would make a missing one.
    const long loadedKey = ZC_QShow_Existence("loaded", "self") ? ZC_Create_Segment("loaded") : -1;
    ZC_Close_Segment();
    const bool loaded = loadedKey != -1 && shellsBelow(loadedKey) > 0;
    EXPECT_EQ(ZC_QShow_Existence("/driver/evil", "self") > 0, false) << c.value;
    EXPECT_EQ(ZC_QShow_Existence("/etc", "self") > 0, false) << c.value;
    // Checked only for the case that should load: "loaded" may still be there from the first case
    // when the later ones run.
    if (c.loads) {
      EXPECT_TRUE(loaded) << c.value;
    }
    // Compares the pointer, so a sensor of the same name rebuilt from a document would fail as
    // well.
    EXPECT_EQ(manager()->FindSensorByName("s"), s) << "the load replaced the running sensor";
  }
  ZC_Open_Segment_By_Key(model->GetModelKey());
  // "up" and "x" are segment names from refused cases. Neither may exist even empty, so the file
  // has to be checked before the segment is created.
  EXPECT_FALSE(ZC_QShow_Existence("up", "self"));
  EXPECT_FALSE(ZC_QShow_Existence("x", "self"));
  ZC_Close_Segment();
}

}  // namespace
