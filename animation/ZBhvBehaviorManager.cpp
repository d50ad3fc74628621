/*
 * Owns and plays the animations, target objects and sensors of a model, along with a schedule that
 * merely points at animations. While playing, the timer calls in, time becomes a tick number, the
 * scheduled animations run, ended ones are retired, and sensors and collision tests follow.
 * Authoring calls find an animation by name and add a keyframe to its timeline and interpolator
 * together. A document is parsed into a separate staged manager, which is merged into the model's
 * own manager only when parsing succeeds. File reading and writing are built on the same two XML
 * paths.
 */
#include "animation/ZBhvBehaviorManager.h"

#include <climits>
#include <cstdio>
#include <cwchar>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZBhvSensor.h"
#include "animation/ZBhvTargetObject.h"
#include "animation/ZBhvTimeline.h"
#include "animation/ZKeyframe.h"
#include "animation/detail/ZBhvInterpolatorSupport.h"
#include "animation/detail/ZBhvEach.h"
#include "animation/detail/ZBhvXML.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZEventListener.h"
#include "foundation/ZUtilityXMLGenerator.h"
#include "foundation/ZUtilityXMLParser.h"
#include "foundation/ZUtilityXMLTag.h"
#include "foundation/vlist.h"
#include "utility/ZUtility.h"
#include "zelvar/atomic_file.h"
#include "zelvar/input_file.h"
#include "zelvar/zc.h"

namespace {

const char kSchemaInstance[] = "http://www.w3.org/2001/XMLSchema-instance";
// Where the writer says the animation schema lives; readers do not fetch it.
const char kSchemaLocation[] = "animdef.xsd";

// Start times come from here and are subtracted from the time the timer passes to Tick, so both
// must run on the same clock.
float now() {
  float t = 0;
  ZC_Show_Time(&t);
  return t;
}

using zv_anim::forEach;

// Sensor actions look sensors and animations up while a walk runs: walk over a copy.
std::vector<ZBhvSensor*> sensorsOf(vlist_s* list) {
  std::vector<ZBhvSensor*> out;
  forEach<ZBhvSensor>(list, [&](ZBhvSensor* s) { out.push_back(s); });
  return out;
}

}  // namespace

// For each way ZBhvTargetObject::IsEqual can hold, the first target in the list it holds for: by the
// resolved path of a target without a camera part, by name (for TOB and TID strings), and by camera
// part. It describes the list it was built from (its count, first and last item); an append through
// AddTargetObject extends it, and any other change is seen on the next lookup, which builds it again.
struct ZBhvBehaviorManager::TargetIndex {
  // order is the target's position in the list. It settles which of two hits found by different
  // keys comes first.
  struct Place {
    size_t order = 0;
    ZBhvTargetObject* target = nullptr;
  };
  std::unordered_map<std::string, Place> byPath, byName;
  // Indexed by the camera type itself. A type outside 1 to CameraPositionTarget is not stored.
  Place byCamera[CameraPositionTarget + 1];
  size_t count = 0;
  void* first = nullptr;
  void* last = nullptr;
  // IsEqual resolves a string against the target's own manager's model: a target of another manager
  // in the list leaves the lookup to IsEqual itself.
  bool foreign = false;

  TargetIndex(ZBhvBehaviorManager* manager, vlist_s* list) {
    forEach<ZBhvTargetObject>(list, [&](ZBhvTargetObject* t) { Add(manager, t); });
  }
  // Compares the count and the two end items instead of walking the list.
  bool Describes(vlist_s* list) const {
    return size_t(vlist_count(list)) == count && vlist_peek_first(list) == first &&
           vlist_peek_last(list) == last;
  }
  void Add(ZBhvBehaviorManager* manager, ZBhvTargetObject* t) {
    // The first target gets order 0, and count ends up as the number of items, which is what
    // Describes compares with the list.
    const Place place{count++, t};
    if (!first) first = t;
    last = t;
    if (t->GetBehaviorManager() != manager) foreign = true;
    const int camera = t->GetCameraType();
    if (camera == NoCamera)
      byPath.emplace(t->GetResolvedPath(), place);  // an earlier target of the path stays
    else if (camera > 0 && camera <= CameraPositionTarget && !byCamera[camera].target)
      byCamera[camera] = place;
    // Every target is filed by name as well, whatever its camera type. emplace does not overwrite,
    // so the first target of a name stays.
    byName.emplace(t->GetName(), place);
  }
  // The candidate nearer the front of the list wins: after a path hit at order 7, a name hit at
  // order 3 replaces it, just as a walk from the front would have met it first.
  static void Consider(const Place* candidate, const Place*& best) {
    if (candidate && candidate->target && (!best || candidate->order < best->order)) best = candidate;
  }
  static const Place* In(const std::unordered_map<std::string, Place>& map, const std::string& key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
  }
};

ZBhvBehaviorManager::ZBhvBehaviorManager(ZBaseModel* model, int ticksPerSecond, int delay, const char* name,
                                         const char* version, const char* vendor)
    : ZTClient(0.1f, 0, nullptr, nullptr), m_TicksPerSecond(ticksPerSecond), m_Delay(delay), m_StartTime(0),
      m_CurrentTick(0), m_LastTick(0), m_AnimationList(vlist_create(malloc, free)),
      m_ScheduledAnimationList(vlist_create(malloc, free)), m_TargetObjectList(vlist_create(malloc, free)),
      m_SensorList(vlist_create(malloc, free)), m_pModel(model), m_bPlaying(false), m_pActiveView(nullptr), m_bRenderEveryTick(false), m_bUpdateCamera(true),
      m_bContinuousPlay(false), m_bCameraUpdated(false), m_bInfinitePlay(false), m_bMerge(false) {
  zv_anim::copyBounded(m_Name, sizeof m_Name, name);
  zv_anim::copyBounded(m_Version, sizeof m_Version, version);
  zv_anim::copyBounded(m_Vendor, sizeof m_Vendor, vendor);
  // i % 5 == 0 holds for 0, 5, 10 and 15, the diagonal of a 4 by 4 matrix, so both matrices start
  // as the identity.
  for (int i = 0; i < 16; ++i) m_PositionMatrix[i] = m_TargetMatrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// DeleteAllAnimations has to come first: it stops playback, which takes the manager off the timer,
// and it needs the lists to exist still.
ZBhvBehaviorManager::~ZBhvBehaviorManager() {
  DeleteAllAnimations();
  vlist_delete(m_AnimationList);
  vlist_delete(m_ScheduledAnimationList);
  vlist_delete(m_TargetObjectList);
  vlist_delete(m_SensorList);
  delete m_pTargetIndex;
}

void ZBhvBehaviorManager::DeleteAllAnimations() {
  // Stop walks the animations and the sensors, so it must run while they are still there.
  if (m_bPlaying) Stop();
  while (auto* a = static_cast<ZBhvAnimation*>(vlist_remove_first(m_AnimationList))) delete a;
  // These pointers refer to animations that were just deleted, so the schedule is emptied without
  // touching them.
  vlist_flush(m_ScheduledAnimationList);
  // Sensors first: their conditions and actions point at target objects.
  while (auto* s = static_cast<ZBhvSensor*>(vlist_remove_first(m_SensorList))) delete s;
  while (auto* t = static_cast<ZBhvTargetObject*>(vlist_remove_first(m_TargetObjectList))) delete t;
}

void ZBhvBehaviorManager::DeleteAnimation(ZBhvAnimation* animation) {
  if (!animation) return;
  // Out of the schedule before the deletion, or the next tick would run a dead pointer.
  vlist_remove(m_ScheduledAnimationList, animation);
  // Only an animation found in this manager's own list is deleted. A child animation passed here
  // stays alive with its parent.
  if (vlist_remove(m_AnimationList, animation)) delete animation;
}

// -1 stands for having no view; Reset and EvaluateCollision test for it before they use the view.
long ZBhvBehaviorManager::GetActiveSceneKey() const { return m_pActiveView ? m_pActiveView->GetSceneKey() : -1; }

bool ZBhvBehaviorManager::HasAnimations() const { return vlist_count(m_AnimationList) > 0; }

void ZBhvBehaviorManager::SetPositionMatrix(const float* m) { std::memcpy(m_PositionMatrix, m, sizeof m_PositionMatrix); }
void ZBhvBehaviorManager::GetPositionMatrix(float* m) const { std::memcpy(m, m_PositionMatrix, sizeof m_PositionMatrix); }
void ZBhvBehaviorManager::SetTargetMatrix(const float* m) { std::memcpy(m_TargetMatrix, m, sizeof m_TargetMatrix); }
void ZBhvBehaviorManager::GetTargetMatrix(float* m) const { std::memcpy(m, m_TargetMatrix, sizeof m_TargetMatrix); }

// ---- clock and playback -------------------------------------------------------------------------------

void ZBhvBehaviorManager::Play() {
  // A call during playback leaves the clock and the schedule alone.
  if (!m_bPlaying) {
    ScheduleAllAnimations(true);
    m_StartTime = now();
    SetInterval(0.01f);
    SetStyle(3);
    SetNextRequest(m_StartTime + 0.01f);
    ZTManager::GetCurrentZTManager()->RegisterClient(this);
    m_bPlaying = true;
    // Has to follow the scheduling, because GetLastTick looks at scheduled animations only.
    m_LastTick = GetLastTick();
  }
  if (m_pActiveView) {
    ZC_Open_Segment_By_Key(m_pActiveView->GetModelKey());
    // Creating the segment first makes sure that the delete has something to remove.
    ZC_Create_Segment("CMMDisplay");
    ZC_Delete_Segment("CMMDisplay");
    ZC_Close_Segment();
  }
}

void ZBhvBehaviorManager::Stop() {
  if (!m_bPlaying) {
    // A shell selection can be open without playback, because Rewind also runs the collision
    // tests.
    EndShellSelection();
    return;
  }
  ZTManager::GetCurrentZTManager()->UnRegisterClient(this);
  for (ZBhvSensor* s : sensorsOf(m_SensorList)) s->DeActivate();
  forEach<ZBhvAnimation>(m_AnimationList, [](ZBhvAnimation* a) { a->SetCurrentlyRunning(false); });
  m_bPlaying = false;
  m_bCameraUpdated = false;
  EndShellSelection();
}

void ZBhvBehaviorManager::EndShellSelection() {
  // The flag pairs each end with the begin in EvaluateCollision, so further calls do nothing.
  if (!m_bShellSelectionBegun) return;
  ZC_End_Shell_Selection();
  m_bShellSelectionBegun = false;
}

bool ZBhvBehaviorManager::Tick(float, float actual) {
  // Sensors may start animations at any time: with one, playing goes on past the last tick.
  if (m_CurrentTick >= m_LastTick && vlist_count(m_SensorList) == 0 && !m_bInfinitePlay) {
    // At the end, playback either stops or, in continuous play, schedules the active animations
    // again and counts from tick 0 with a new start time.
    if (!m_bContinuousPlay) {
      Stop();
      return true;
    }
    ScheduleAllAnimations(false);
    m_StartTime = now();
    m_CurrentTick = 0;
  } else if (m_bRenderEveryTick) {
    // One tick per call, however much time has passed: no tick is skipped, and the playing speed
    // follows the rate of the calls.
    m_CurrentTick += 1;
  } else {
    // Started at 5.0 s and called at 7.5 s with 10 ticks per second, this gives tick 25. Ticks are
    // skipped when the calls come slowly.
    m_CurrentTick = (actual - m_StartTime) * m_TicksPerSecond;
  }
  ExecuteAnimations(m_CurrentTick, -1);
  if (m_pModel) m_pModel->Update(false, false);
  return true;
}

void ZBhvBehaviorManager::SetCurrentTick(float tick) {
  // Tick works from the start time, so a jump has to move that too. Going from tick 50 back to 20
  // at 10 ticks per second makes the start 3 s later, and the next call goes on from 20.
  if (m_bPlaying && m_TicksPerSecond != 0) m_StartTime += (m_CurrentTick - tick) / m_TicksPerSecond;
  m_CurrentTick = tick;
}

void ZBhvBehaviorManager::SetCurrentTick() { m_CurrentTick = (now() - m_StartTime) * m_TicksPerSecond; }

void ZBhvBehaviorManager::SetCurrentTickByTime(float time) { m_CurrentTick = (time - m_StartTime) * m_TicksPerSecond; }

void ZBhvBehaviorManager::SetCurrentTickByPercentage(float p) {
  const int last = GetLastTick();
  // With a last tick of 200, 25 percent gives tick 50. If the last tick is 0, 1 takes its place,
  // so 100 percent gives tick 1.
  m_CurrentTick = p / 100.0f * static_cast<float>(last != 0 ? last : 1);
}

float ZBhvBehaviorManager::GetCurrentTickByPercentage() {
  const int last = GetLastTick();
  // A last tick of 0 gives 0 percent rather than a division by zero.
  return last != 0 ? m_CurrentTick / static_cast<float>(last) * 100.0f : 0.0f;
}

void ZBhvBehaviorManager::Rewind() {
  if (m_bPlaying) Stop();
  ScheduleAllAnimations(true);
  SetCurrentTick(0);
  // Runs everything once at tick 0, so that the model shows its opening state while the clock
  // stands still.
  ExecuteAnimations(m_CurrentTick, -1);
  if (m_pModel) m_pModel->Update(false, false);
}

void ZBhvBehaviorManager::Continue() {
  if (IsAtFinalTick()) Rewind();
  Play();
  // When Play has just set the start to now, moving it back by the time already played resumes at
  // the same place: tick 30 at 10 ticks per second puts the start 3 s into the past.
  m_StartTime -= m_CurrentTick / static_cast<float>(m_TicksPerSecond);
}

// The second condition keeps a manager with nothing scheduled, where both numbers are 0, from
// counting as finished.
bool ZBhvBehaviorManager::IsAtFinalTick() { return m_CurrentTick >= static_cast<float>(GetLastTick()) && m_CurrentTick > 0; }

int ZBhvBehaviorManager::GetNextKeyframe(int tick, bool forward) {
  // These starting values are also the limits of the search: only ticks strictly between -1000000
  // and 1000000 can be found.
  int best = forward ? 1000000 : -1000000;
  bool found = false;
  forEach<ZBhvAnimation>(m_ScheduledAnimationList, [&](ZBhvAnimation* a) {
    ZBhvTimeline* t = a->GetTimeline();
    if (a->GetParentAnimation() || !t) return;
    const int* ticks = t->GetTimelineArray();
    for (int i = 0; i < t->GetTimelineArrayLength(); ++i) {
      const int k = ticks[i];
      // Strict on both sides: with keyframes at 0, 10 and 20, tick 10 leads to 20 forward and to 0
      // backward. From 20 forward nothing is left, and the given tick comes back unchanged.
      if (forward ? (k > tick && k < best) : (k < tick && k > best)) {
        best = k;
        found = true;
      }
    }
  });
  return found ? best : tick;
}

// Changes the default flag only. The schedule stays as it is until ScheduleAllAnimations reads the
// flags again.
void ZBhvBehaviorManager::SetActiveByName(const char* name, bool prefix, bool on) {
  if (!name) return;
  const size_t n = std::strlen(name);
  forEach<ZBhvAnimation>(m_AnimationList, [&](ZBhvAnimation* a) {
    // As a prefix, "Door" matches "Door" and "DoorLeft", and an empty prefix matches every name.
    if (prefix ? std::strncmp(a->GetName(), name, n) == 0 : std::strcmp(a->GetName(), name) == 0)
      a->SetDefaultActive(on);
  });
}

void ZBhvBehaviorManager::ActivateAllAnimations() {
  forEach<ZBhvAnimation>(m_AnimationList, [](ZBhvAnimation* a) { a->SetDefaultActive(true); });
}

void ZBhvBehaviorManager::DeactivateAllAnimations() {
  forEach<ZBhvAnimation>(m_AnimationList, [](ZBhvAnimation* a) { a->SetDefaultActive(false); });
}

void ZBhvBehaviorManager::ActivateAnimationByName(const char* name, bool prefix) { SetActiveByName(name, prefix, true); }
void ZBhvBehaviorManager::DeactivateAnimationByName(const char* name, bool prefix) {
  SetActiveByName(name, prefix, false);
}

// Opens each step of ExecuteAnimations. Both camera matrices are taken afresh from the view's
// present camera; without a view they keep their former values.
void ZBhvBehaviorManager::Reset() {
  long scene = GetActiveSceneKey();
  if (scene != -1) {
    ZPoint position, target, up;
    float width = 0, height = 0;
    char projection[256] = "";
    ZC_KEY key = scene;
    ZC_PShow_Net_Camera(1, &key, &position.x, &target.x, &up.x, &width, &height, projection);
    ZUtility::GetMatrixFromCamera(target, position, up, position, m_PositionMatrix);
    std::memcpy(m_TargetMatrix, m_PositionMatrix, sizeof m_TargetMatrix);
  }
  // Targets are prepared before any animation can move them, because ExecuteAnimations asks
  // HasMoved once the animations have run.
  forEach<ZBhvTargetObject>(m_TargetObjectList, [](ZBhvTargetObject* t) { t->ResetForCollision(); });
}

void ZBhvBehaviorManager::Retire(ZBhvAnimation* animation) {
  // The flags are cleared before the listeners hear of the end, so that whatever a listener sets
  // on the animation stays set.
  animation->SetExecuteOnce(false);
  animation->SetCurrentlyRunning(false);
  ZEventManager* events = m_pModel ? m_pModel->GetEventManager() : nullptr;
  if (!events) return;
  if (auto* listeners = static_cast<ZAnimationListener*>(events->GetEventListenerManager(ZAnimationListener::GetType())))
    listeners->AnimationFinishedEvent(animation);
}

// A start above -1 plays every scheduled animation from that common start tick; -1 leaves each
// timeline the start it was scheduled with.
void ZBhvBehaviorManager::ExecuteAnimations(float t, float start) {
  Reset();
  m_bCameraUpdated = false;
  // Finished animations are gathered first, since removing them during the walk would change the
  // list under it.
  vlist_s* retired = vlist_create(malloc, free);
  forEach<ZBhvAnimation>(m_ScheduledAnimationList, [&](ZBhvAnimation* a) {
    if (a->GetParentAnimation()) return;
    bool done;
    if (start > -1) {
      a->Animate(t, start);
      // With a common start, reaching the end does not retire an animation; only the execute-once
      // flag does.
      done = a->ExecuteOnce();
    } else {
      const bool ended = a->Animate(t);
      // A looping animation has a nonzero loop value and so stays scheduled after its end, unless
      // it was marked to execute once.
      done = (ended && a->GetLoop() == 0) || a->ExecuteOnce();
    }
    if (done) vlist_add_last(retired, a);
  });
  // Out of the scheduled list before the finished event, so that a sensor may start it again.
  forEach<ZBhvAnimation>(retired, [&](ZBhvAnimation* a) { vlist_remove(m_ScheduledAnimationList, a); });
  forEach<ZBhvAnimation>(retired, [&](ZBhvAnimation* a) { Retire(a); });
  vlist_delete(retired);
  // Sensors come after the animations, so they see the state that this step has produced.
  for (ZBhvSensor* s : sensorsOf(m_SensorList))
    if (s->GetDefaultActive()) s->Tick();
  // The shell test is costly, so it is left to targets that take part in collisions and have moved
  // in this step.
  forEach<ZBhvTargetObject>(m_TargetObjectList, [&](ZBhvTargetObject* t) {
    if (t->GetCollision() && t->HasMoved()) EvaluateCollision(t);
  });
}

void ZBhvBehaviorManager::ScheduleAnimation(ZBhvAnimation* animation, float tick) {
  if (!animation) return;
  if (ZBhvTimeline* timeline = animation->GetTimeline()) {
    // The animation's own delay: what a sensor's ACTIVATE value sets.
    float start = static_cast<float>(animation->GetDelay()) + tick;
    // A loop keeps its phase: with delay 5, tick 100 and a relative tick of 8, the start becomes
    // 97, as if it had begun 8 ticks earlier.
    if (animation->GetLoop()) start -= timeline->GetCurrentRelativeTick();
    timeline->SetStartTick(start);
  }
  animation->Reset();
  // Scheduling also switches the animation on by default, so one that a sensor started is included
  // the next time everything is scheduled.
  animation->SetDefaultActive(true);
  animation->SetExecuteOnce(false);
  // Taken out first, so that it stands in the list once, at the end. A double entry would be
  // animated twice per step.
  vlist_remove(m_ScheduledAnimationList, animation);
  vlist_add_last(m_ScheduledAnimationList, animation);
}

void ZBhvBehaviorManager::RemoveScheduledAnimation(ZBhvAnimation* animation) {
  vlist_remove(m_ScheduledAnimationList, animation);
}

void ZBhvBehaviorManager::ScheduleAllAnimations(bool reset) {
  vlist_flush(m_ScheduledAnimationList);
  forEach<ZBhvAnimation>(m_AnimationList, [&](ZBhvAnimation* a) {
    // Must come before ScheduleAnimation, which subtracts the relative tick of a loop. Without
    // reset, as at the end of a continuous run, loops carry on in phase.
    if (reset && a->GetTimeline()) a->GetTimeline()->SetCurrentRelativeTick(0);
    if (a->GetDefaultActive()) ScheduleAnimation(a, 0);
  });
  // Sensors are activated last, so an action that starts or removes an animation works on the
  // completed schedule.
  for (ZBhvSensor* s : sensorsOf(m_SensorList))
    if (s->GetDefaultActive()) s->Activate(0);
}

// The longest scheduled timeline decides: last ticks 40 and 60 give 60. Children do not count, and
// 0 is the result when nothing is scheduled.
int ZBhvBehaviorManager::GetLastTick() {
  int last = 0;
  forEach<ZBhvAnimation>(m_ScheduledAnimationList, [&](ZBhvAnimation* a) {
    ZBhvTimeline* t = a->GetTimeline();
    if (a->GetParentAnimation() || !t || t->GetTimelineArrayLength() == 0) return;
    if (t->GetLastTick() > last) last = t->GetLastTick();
  });
  return last;
}

// ---- collisions ---------------------------------------------------------------------------------------

bool ZBhvBehaviorManager::EvaluateCollision(ZBhvTargetObject* target) {
  // Tests one target against the rest of the scene and reports the outcome through the animation
  // listeners. The target is taken out of the scene, its shells are selected against what remains,
  // and it is put back.
  if (!target) return false;
  const long key = target->GetTargetKey();
  if (key == -1 || ZUtility::GrabSegment(key) == -1) return false;
  if (!ZC_Show_Existence_By_Key(key, "self")) return false;
  const long scene = GetActiveSceneKey();
  // Begun once and left open, so that later tests share it. EndShellSelection, called from Stop,
  // ends it.
  if (!m_bShellSelectionBegun) {
    ZC_Begin_Shell_Selection();
    m_bShellSelectionBegun = true;
  }
  // The owner's net matrix before the move keeps the test in world coordinates.
  ZC_KEY owner = -1;
  ZC_Show_Owner_By_Key(key, &owner);
  char ownerPath[4096] = "";
  ZC_Show_Segment(owner, ownerPath);
  float above[16];
  ZC_QShow_Net_Modelling_Matrix(ownerPath, above);
  // Out of the scene for the test, so that the target does not hit itself.
  ZC_Create_Segment("/tempsegment");
  ZC_Open_Segment("/tempsegment");
  // The segment itself is moved and keeps its key. From here until it is moved back there must be
  // no early return, or the target would stay out of the scene.
  ZC_Move_By_Key(key, ".");
  ZC_Close_Segment();
  bool hit = false;
  // All keys are collected and the search is closed before the loop below opens segments and runs
  // selections of its own.
  std::vector<ZC_KEY> shells;
  ZC_Open_Segment_By_Key(key);
  ZC_Begin_Contents_Search("...", "shells");
  char type[64];
  ZC_KEY shell;
  while (ZC_Find_Contents(type, &shell)) shells.push_back(shell);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  // The scene test also guards m_pActiveView, which the loop uses without a check of its own. The
  // first hit ends the loop.
  for (size_t s = 0; s < shells.size() && !hit && scene != -1; ++s) {
    ZC_KEY shellOwner = -1;
    ZC_Show_Owner_By_Key(shells[s], &shellOwner);
    char path[4096] = "";
    ZC_Show_Segment(shellOwner, path);
    float m[16];
    ZC_QShow_Net_Modelling_Matrix(path, m);
    // Under the temporary segment the net matrix lacks the part that came from the old owner;
    // multiplying by above puts it back.
    ZC_Compute_Matrix_Product(m, above, m);
    int n = 0, faces = 0;
    ZC_Show_Shell_Size(shells[s], &n, &faces);
    // A shell without points or faces has nothing to test, and skipping it avoids passing empty
    // arrays on.
    if (n <= 0 || faces <= 0) continue;
    std::vector<float> points(3 * static_cast<size_t>(n));
    std::vector<int> list(faces);
    ZC_Show_Shell(shells[s], &n, points.data(), &faces, list.data());
    ZC_Compute_Transformed_Points(n, points.data(), m, points.data());
    // The selection walks the scene, where the rest of the model stands.
    const ZViewSelectionLevel level = m_pActiveView->GetViewSelectionLevel();
    // The level is changed for this one selection and restored right after it, so the user's
    // setting survives.
    m_pActiveView->SetViewSelectionLevel(0);
    ZC_Open_Segment_By_Key(scene);
    ZC_Set_Heuristics("no related selection limit");
    hit = ZC_Compute_Selection_By_Shell("v", ".", n, points.data(), faces, list.data()) > 0;
    ZC_UnSet_One_Heuristic("related selection limit");
    ZC_Close_Segment();
    m_pActiveView->SetViewSelectionLevel(level);
  }
  // Runs whether or not there was a hit, and has to come before the temporary segment is deleted,
  // which would otherwise take the target with it.
  ZC_Open_Segment_By_Key(owner);
  ZC_Move_By_Key(key, ".");
  ZC_Close_Segment();
  ZC_Delete_Segment("/tempsegment");
  ZEventManager* events = m_pModel ? m_pModel->GetEventManager() : nullptr;
  auto* listeners =
      events ? static_cast<ZAnimationListener*>(events->GetEventListenerManager(ZAnimationListener::GetType())) : nullptr;
  // Each tested target gets one of the two events, so a listener also learns that a target touches
  // nothing.
  if (listeners) {
    if (hit)
      listeners->ObjectCollisionEvent(target);
    else
      listeners->ObjectNoCollisionEvent(target);
  }
  return false;
}

// ---- authoring ----------------------------------------------------------------------------------------

std::string ZBhvBehaviorManager::Resolve(const char* target) const {
  // Only the path is kept. ResolveTarget needs somewhere to put the type and the camera part,
  // which the callers here do not use.
  std::string path, type;
  ZBhvCameraType camera;
  ZBhvTargetObject::ResolveTarget(target, path, type, m_pModel, camera);
  return path;
}

// Takes ownership of the keyframe whatever happens: for an unknown animation or type it is deleted
// on return and the result is null. On success, timeline and interpolator are changed at the same
// index.
ZBhvInterpolator* ZBhvBehaviorManager::AddKeyframe(const char* name, const char* type, ZKeyframe* keyframe, int tick) {
  std::unique_ptr<ZKeyframe> owned(keyframe);
  ZBhvAnimation* animation = FindAnimationByName(name);
  if (!animation || !type || !keyframe) return nullptr;
  ZBhvInterpolator* found = nullptr;
  // If the animation has several interpolators of the type, the last one gets the keyframe.
  forEach<ZBhvInterpolator>(animation->GetInterpolatorList(), [&](ZBhvInterpolator* i) {
    if (std::strcmp(i->GetType(), type) == 0) found = i;
  });
  if (!found) {
    // Each string must equal what GetType returns for the class beside it. Otherwise the search
    // above would not find the interpolator again, and each call would add another.
    static const struct {
      const char* type;
      ZBhvInterpolator* (*make)(ZBhvAnimation*);
    } kKinds[] = {
        {"Pos", [](ZBhvAnimation* a) { return static_cast<ZBhvInterpolator*>(new ZBhvInterpolatorPosition(a)); }},
        {"QuatRot", [](ZBhvAnimation* a) { return static_cast<ZBhvInterpolator*>(new ZBhvInterpolatorQuatSquad(a)); }},
        {"SegMove", [](ZBhvAnimation* a) { return static_cast<ZBhvInterpolator*>(new ZBhvInterpolatorSegMove(a)); }},
        {"Matrix", [](ZBhvAnimation* a) { return static_cast<ZBhvInterpolator*>(new ZBhvInterpolatorMatrix(a)); }},
        {"Trail", [](ZBhvAnimation* a) { return static_cast<ZBhvInterpolator*>(new ZBhvInterpolatorTrail(a)); }},
        {"AxisRot", [](ZBhvAnimation* a) { return static_cast<ZBhvInterpolator*>(new ZBhvInterpolatorAxisRotate(a)); }},
        {"Color", [](ZBhvAnimation* a) { return static_cast<ZBhvInterpolator*>(new ZBhvInterpolatorColor(a)); }},
        {"Scale", [](ZBhvAnimation* a) { return static_cast<ZBhvInterpolator*>(new ZBhvInterpolatorScale(a)); }},
        {"AttSwitch", [](ZBhvAnimation* a) { return static_cast<ZBhvInterpolator*>(new ZBhvInterpolatorAttSwitch(a)); }},
        {"VertexMorph", [](ZBhvAnimation* a) { return static_cast<ZBhvInterpolator*>(new ZBhvInterpolatorVertexMorph(a)); }},
        {"ColorMorph", [](ZBhvAnimation* a) { return static_cast<ZBhvInterpolator*>(new ZBhvInterpolatorColorMorph(a)); }},
        {"SegSwitch", [](ZBhvAnimation* a) { return static_cast<ZBhvInterpolator*>(new ZBhvInterpolatorSegSwitch(a)); }},
        {"InstanceCreate", [](ZBhvAnimation* a) { return static_cast<ZBhvInterpolator*>(new ZBhvInterpolatorInstanceCreate(a)); }},
    };
    for (const auto& kind : kKinds)
      if (std::strcmp(kind.type, type) == 0) found = kind.make(animation);
    // Checked before a timeline is made, so an unknown type leaves the animation unchanged.
    if (!found) return nullptr;
    if (!animation->GetTimeline()) animation->SetTimeline(new ZBhvTimeline(animation));
    animation->AddInterpolator(found);
  }
  if (!animation->GetTimeline()) animation->SetTimeline(new ZBhvTimeline(animation));
  bool existed = false;
  const int index = animation->GetTimeline()->AddKeyframe(tick, existed);
  // With ticks 0, 10 and 20, a keyframe at 10 replaces the one at index 1, while one at 15 is
  // inserted at index 2. Inserting at an existing tick would leave more keyframes than ticks.
  if (existed)
    found->Replace(owned.release(), index);
  else
    found->Insert(owned.release(), index);
  return found;
}

ZBhvInterpolator* ZBhvBehaviorManager::AddPositionKeyframe(const char* name, int tick, ZPoint p, bool linear) {
  // The choice lies in the keyframe, not in the interpolator, so one path can mix linear and
  // curved keyframes.
  ZKeyframe* k = linear ? static_cast<ZKeyframe*>(new ZKeyframeChannelLinear(p.x, p.y, p.z))
                        : new ZKeyframeChannelCurve(p.x, p.y, p.z);
  return AddKeyframe(name, "Pos", k, tick);
}

ZBhvInterpolator* ZBhvBehaviorManager::AddTrailKeyframe(const char* name, int tick, ZPoint p, bool linear,
                                                        const int* type, const int* weight, const char* style,
                                                        const char* color) {
  ZKeyframe* k = linear ? static_cast<ZKeyframe*>(new ZKeyframeChannelLinear(p.x, p.y, p.z))
                        : new ZKeyframeChannelCurve(p.x, p.y, p.z);
  // The cast relies on AddKeyframe returning only an interpolator that reports "Trail". Type,
  // weight, style and color are set on the interpolator, so they hold for the whole trail, and
  // null leaves the present setting.
  auto* trail = static_cast<ZBhvInterpolatorTrail*>(AddKeyframe(name, "Trail", k, tick));
  if (!trail) return nullptr;
  if (type) trail->SetTrailType(static_cast<TrailInterpolatorType>(*type));
  if (weight) trail->SetTrailWeight(*weight);
  if (style) trail->SetTrailStyle(style);
  if (color) trail->SetTrailColor(color);
  return trail;
}

ZBhvInterpolator* ZBhvBehaviorManager::AddQuatSquadKeyframe(const char* name, int tick, ZQuat q, bool linear) {
  auto* k = new ZKeyframeQuatSquad(q.x, q.y, q.z, q.w);
  // Set before the keyframe is handed over, because AddKeyframe may delete it.
  k->m_bLinear = linear;
  return AddKeyframe(name, "QuatRot", k, tick);
}

ZBhvInterpolator* ZBhvBehaviorManager::AddAxisRotateKeyframe(const char* name, int tick, float angle,
                                                             const ZPoint* axis) {
  auto* in = static_cast<ZBhvInterpolatorAxisRotate*>(AddKeyframe(name, "AxisRot", new ZKeyframeAxisRotation(angle), tick));
  // The axis belongs to the interpolator: passing one with a later keyframe changes it for the
  // earlier ones too.
  if (in && axis) in->SetAxis(axis->x, axis->y, axis->z);
  return in;
}

ZBhvInterpolator* ZBhvBehaviorManager::AddColorKeyframe(const char* name, int tick, ZPoint c, const char* component,
                                                        const char* geomType) {
  auto* in = static_cast<ZBhvInterpolatorColor*>(AddKeyframe(name, "Color", new ZKeyframeChannelLinear(c.x, c.y, c.z), tick));
  // Component and geometry type are set on the interpolator rather than the keyframe, so the last
  // call that passes them decides for all keyframes.
  if (in && component) in->SetColorComponent(component);
  if (in && geomType) in->SetGeomType(geomType);
  return in;
}

ZBhvInterpolator* ZBhvBehaviorManager::AddScaleKeyframe(const char* name, int tick, ZPoint s) {
  return AddKeyframe(name, "Scale", new ZKeyframeChannelLinear(s.x, s.y, s.z), tick);
}

ZBhvInterpolator* ZBhvBehaviorManager::AddMatrixKeyframe(const char* name, int tick, const float* matrix) {
  // Null is turned away before the keyframe constructor gets to read the matrix.
  return matrix ? AddKeyframe(name, "Matrix", new ZKeyframeMatrix(matrix), tick) : nullptr;
}


ZBhvInterpolator* ZBhvBehaviorManager::AddSegmentMoveKeyframe(const char* name, int tick, const char* target) {
  // The target is resolved now and the keyframe gets the resulting path, not the string that the
  // caller wrote.
  return AddKeyframe(name, "SegMove", zv_anim::stringKey(Resolve(target).c_str()), tick);
}

ZBhvInterpolator* ZBhvBehaviorManager::AddAttributeSwitchKeyframe(const char* name, int tick, const char* target) {
  return AddKeyframe(name, "AttSwitch", zv_anim::stringKey(Resolve(target).c_str()), tick);
}

ZBhvInterpolator* ZBhvBehaviorManager::AddSegmentSwitchKeyframe(const char* name, int tick, const char* target) {
  return AddKeyframe(name, "SegSwitch", zv_anim::stringKey(Resolve(target).c_str()), tick);
}

ZBhvInterpolator* ZBhvBehaviorManager::AddInstanceCreateKeyframe(const char* name, int tick, const char* target) {
  // The instance interpolator holds three-text keyframes; a plain string keyframe would never show.
  const std::string text(target ? target : "");
  // "a$$b$$c" gives first = 1 and second = 4, and so the texts a, b and c; the first two are
  // resolved and the third is taken as it stands. With fewer than two separators the whole text is
  // a single target.
  const size_t first = text.find("$$");
  const size_t second = first == std::string::npos ? std::string::npos : text.find("$$", first + 2);
  auto* k = new ZKeyframe3String;
  if (second == std::string::npos)
    k->SetTarget(Resolve(text.c_str()).c_str(), "", "");
  else
    k->SetTarget(Resolve(text.substr(0, first).c_str()).c_str(),
                 Resolve(text.substr(first + 2, second - first - 2).c_str()).c_str(), text.substr(second + 2).c_str());
  return AddKeyframe(name, "InstanceCreate", k, tick);
}

ZBhvInterpolator* ZBhvBehaviorManager::AddVertexMorphInterpolator(const char* name, int tick, const char* text,
                                                                  bool discrete) {
  // Unlike the segment and attribute targets above, the text goes into the keyframe without being
  // resolved.
  return AddKeyframe(name, "VertexMorph", zv_anim::stringKey(text, discrete), tick);
}

ZBhvInterpolator* ZBhvBehaviorManager::AddColorMorphInterpolator(const char* name, int tick, const char* text,
                                                                 bool discrete) {
  return AddKeyframe(name, "ColorMorph", zv_anim::stringKey(text, discrete), tick);
}

namespace {

// Accepts null, so callers can pass the result of a name lookup straight in. The cast rests on the
// type string alone, so type and T must belong together.
template <class T>
T* lastOfType(ZBhvAnimation* animation, const char* type) {
  T* found = nullptr;
  if (!animation) return nullptr;
  vlist_s* list = animation->GetInterpolatorList();
  vlist_reset_cursor(list);
  while (auto* i = static_cast<ZBhvInterpolator*>(vlist_peek_cursor(list))) {
    vlist_advance_cursor(list);
    if (std::strcmp(i->GetType(), type) == 0) found = static_cast<T*>(i);
  }
  return found;
}

}  // namespace

// The animation must already have a "VertexMorph" interpolator; if the name or the interpolator is
// not found, the data is ignored.
void ZBhvBehaviorManager::AddVertexMorphDataToAnimation(const char* name, const float* points, int count,
                                                        ZBaseModel* model, int number) {
  if (auto* in = lastOfType<ZBhvInterpolatorVertexMorph>(FindAnimationByName(name), "VertexMorph"))
    in->AddMorphData(points, count, model, number);
}

void ZBhvBehaviorManager::AddColorMorphDataToAnimation(const char* name, const float* points, int count,
                                                       ZBaseModel* model, int number) {
  if (auto* in = lastOfType<ZBhvInterpolatorColorMorph>(FindAnimationByName(name), "ColorMorph"))
    in->AddMorphData(points, count, model, number);
}

// ---- collections --------------------------------------------------------------------------------------

ZBhvAnimation* ZBhvBehaviorManager::AddAnimation(ZBhvAnimation* animation) {
  // The manager owns the animation from here on and deletes it in DeleteAllAnimations or
  // DeleteAnimation.
  if (animation) vlist_add_last(m_AnimationList, animation);
  return animation;
}

ZBhvAnimation* ZBhvBehaviorManager::AddAnimation(const char* name, const char* target, ZBhvTimeline* timeline,
                                                 ZBhvInterpolator* interpolator) {
  auto* animation = new ZBhvAnimation(name, this, nullptr);
  // Timeline and interpolator pass into the animation's ownership, and null is accepted for
  // either.
  animation->SetTimeline(timeline);
  animation->AddInterpolator(interpolator);
  animation->SetTargetByPath(target);
  return AddAnimation(animation);
}

ZBhvAnimation* ZBhvBehaviorManager::AddAnimation(const char* name, const char* target, const ZPoint* pivot) {
  auto* animation = new ZBhvAnimation(name, this, nullptr);
  if (target) {
    animation->SetTargetByPath(target);
    // The target may be shared, so this pivot then holds for every animation that uses the same
    // target.
    if (pivot && animation->GetTarget()) animation->GetTarget()->SetPivot(*pivot);
  }
  return AddAnimation(animation);
}

void ZBhvBehaviorManager::AddTargetObject(ZBhvTargetObject* target) {
  if (!target) return;
  // Asked before the append, because afterwards the count and the last item would differ from what
  // the index recorded.
  const bool indexed = m_pTargetIndex && m_pTargetIndex->Describes(m_TargetObjectList);
  vlist_add_last(m_TargetObjectList, target);
  if (indexed) {
    m_pTargetIndex->Add(this, target);
  } else {
    // An index that no longer fitted the list is dropped rather than extended; the next lookup
    // builds a new one.
    delete m_pTargetIndex;
    m_pTargetIndex = nullptr;
  }
}

void ZBhvBehaviorManager::AddSensor(ZBhvSensor* sensor) {
  if (sensor) vlist_add_last(m_SensorList, sensor);
}

// Searches child animations too, depth first, whereas the lookup by name sees only the top level.
ZBhvAnimation* ZBhvBehaviorManager::FindAnimationBySerial(long serial) {
  ZBhvAnimation* found = nullptr;
  std::function<void(ZBhvAnimation*)> look = [&](ZBhvAnimation* a) {
    if (found) return;
    if (a->GetSerial() == serial) found = a;
    for (int i = 0; !found && i < static_cast<int>(vlist_count(a->GetChildAnimationList())); ++i)
      look(static_cast<ZBhvAnimation*>(vlist_nth_item(a->GetChildAnimationList(), i)));
  };
  // Serials are handed out from 1 upward, so 0 or a negative number ends without a search.
  for (int i = 0; !found && serial > 0 && i < static_cast<int>(vlist_count(m_AnimationList)); ++i)
    look(static_cast<ZBhvAnimation*>(vlist_nth_item(m_AnimationList, i)));
  return found;
}

ZBhvSensor* ZBhvBehaviorManager::FindSensorByName(const char* name) {
  if (!name) return nullptr;
  for (ZBhvSensor* s : sensorsOf(m_SensorList))
    if (std::strcmp(s->GetName(), name) == 0) return s;
  return nullptr;
}

// Where several animations share a name the first in the list is returned. Null finds nothing.
ZBhvAnimation* ZBhvBehaviorManager::FindAnimationByName(const char* name) {
  ZBhvAnimation* found = nullptr;
  forEach<ZBhvAnimation>(m_AnimationList, [&](ZBhvAnimation* a) {
    if (!found && name && std::strcmp(a->GetName(), name) == 0) found = a;
  });
  return found;
}

ZBhvTargetObject* ZBhvBehaviorManager::FindTargetObjectByName(const char* name) {
  ZBhvTargetObject* found = nullptr;
  forEach<ZBhvTargetObject>(m_TargetObjectList, [&](ZBhvTargetObject* t) {
    if (!found && name && std::strcmp(t->GetName(), name) == 0) found = t;
  });
  return found;
}

// Gives the same answer as walking the list with IsEqual from the front, but through hashed
// lookups, so that a document with many targets does not need a full walk for each one.
ZBhvTargetObject* ZBhvBehaviorManager::FindTargetObjectByPath(const char* target) {
  if (m_pTargetIndex && !m_pTargetIndex->Describes(m_TargetObjectList)) {
    delete m_pTargetIndex;
    m_pTargetIndex = nullptr;
  }
  // Built on the first lookup, so a manager whose targets are never searched has no index.
  if (!m_pTargetIndex) m_pTargetIndex = new TargetIndex(this, m_TargetObjectList);
  if (m_pTargetIndex->foreign) {
    ZBhvTargetObject* found = nullptr;
    forEach<ZBhvTargetObject>(m_TargetObjectList, [&](ZBhvTargetObject* t) {
      if (!found && t->IsEqual(target)) found = t;
    });
    return found;
  }
  // The string is resolved once, as IsEqual would resolve it for each target.
  std::string resolved, type;
  ZBhvCameraType camera;
  ZBhvTargetObject::ResolveTarget(target, resolved, type, m_pModel, camera);
  const TargetIndex& index = *m_pTargetIndex;
  // A string can match by path and by name at once. Both hits go through Consider, which keeps the
  // one that stands earlier in the list.
  const TargetIndex::Place* best = nullptr;
  if (camera == NoCamera)
    TargetIndex::Consider(TargetIndex::In(index.byPath, resolved), best);
  else if (camera > 0 && camera <= CameraPositionTarget)
    TargetIndex::Consider(&index.byCamera[camera], best);
  if (type == "TOB" || type == "TID") TargetIndex::Consider(TargetIndex::In(index.byName, resolved), best);
  return best ? best->target : nullptr;
}

ZBhvTargetObject* ZBhvBehaviorManager::CreateTargetObjectByPath(const char* name, const char* target) {
  // An existing target keeps its own name; the name passed in is used only for a new one.
  if (ZBhvTargetObject* existing = FindTargetObjectByPath(target)) return existing;
  auto* created = new ZBhvTargetObject(this, name, target ? target : "", nullptr);
  AddTargetObject(created);
  return created;
}

// The first interpolator alone decides the type, so an animation that holds the wanted type in
// second place is not found.
ZBhvAnimation* ZBhvBehaviorManager::FindAnimation(const char* target, const char* type) {
  ZBhvAnimation* found = nullptr;
  forEach<ZBhvAnimation>(m_AnimationList, [&](ZBhvAnimation* a) {
    ZBhvInterpolator* first = a->GetInterpolator();
    if (!found && first && type && std::strcmp(first->GetType(), type) == 0 && a->GetTarget() &&
        a->GetTarget()->IsEqual(target))
      found = a;
  });
  return found;
}

// One more than the largest number used as a name: names 3 and 7 give 8. Without animations it is
// 0.
int ZBhvBehaviorManager::GetFreeName() {
  if (!HasAnimations()) return 0;
  int largest = 0;
  forEach<ZBhvAnimation>(m_AnimationList, [&](ZBhvAnimation* a) {
    const int n = zv_anim::toInt(a->GetName());
    if (n > largest) largest = n;
  });
  // At the largest int the value itself comes back, since adding 1 would overflow.
  return largest < 2147483647 ? largest + 1 : largest;
}

// ---- XML ----------------------------------------------------------------------------------------------

void ZBhvBehaviorManager::Serialize(ZUtilityXMLGenerator* generator) {
  generator->WriteToBuffer("<?xml version=\"1.0\" encoding = \"UTF-8\"?>\n");
  ZUtilityXMLTag root;
  root.SetTagname("Animdef");
  root.AddProperty("xmlns:xsi", kSchemaInstance, true);
  root.AddProperty("xsi:noNamespaceSchemaLocation", kSchemaLocation, true);
  root.AddProperty("Name", m_Name, true);
  root.AddProperty("Version", m_Version, true);
  root.AddProperty("Vendor", m_Vendor, true);
  root.AddPropertyInt("TicksPerSecond", m_TicksPerSecond);
  root.AddPropertyInt("Delay", m_Delay);
  root.SetOpen(true);
  generator->AddTag(&root);
  // Targets are written ahead of animations and sensors, so that on reading back a TOB reference
  // finds its target already in the manager.
  forEach<ZBhvTargetObject>(m_TargetObjectList, [&](ZBhvTargetObject* t) { t->Serialize(generator); });
  forEach<ZBhvAnimation>(m_AnimationList, [&](ZBhvAnimation* a) { a->Serialize(generator); });
  for (ZBhvSensor* s : sensorsOf(m_SensorList)) s->Serialize(generator);
  generator->CloseTag(&root);
}

// Handles the root element. It creates the staged manager that the callbacks of the nested
// elements fill, and leaves the model's own manager untouched.
void* ZBhvBehaviorManager::XMLCallback(ZUtilityXMLTag* tag, bool open, void* user) {
  auto* context = static_cast<zv_anim::XMLContext*>(user);
  if (!open || !context || !context->model) return nullptr;
  ZBhvBehaviorManager* current = context->model->GetBhvBehaviorManager();
  if (context->manager) {
    if (current->GetMerge()) return nullptr;  // a second root adds to what the first made
    // A later root replaces an earlier one, as it would the model's manager.
    context->replaced.emplace_back(context->manager);
  }
  // Both stay at 10 when the document does not give the property.
  int ticks = 10, delay = 10;
  tag->GetProperty("TicksPerSecond", ticks);
  tag->GetProperty("Delay", delay);
  if (ticks <= 0) ticks = 10;  // the clock divides by it
  context->manager = new ZBhvBehaviorManager(context->model, ticks, delay,
                                             zv_anim::property(tag, "Name", 255).c_str(),
                                             zv_anim::property(tag, "Version", 255).c_str(),
                                             zv_anim::property(tag, "Vendor", 4095).c_str());
  context->manager->SetActiveView(current->GetActiveView());
  return nullptr;
}

void ZBhvBehaviorManager::TakeSettings(ZBhvBehaviorManager* other) {
  // The document replaces the manager's contents; the manager object itself stays, so that pointers
  // to it held by the model and its views stay good.
  DeleteAllAnimations();
  std::memcpy(m_Name, other->m_Name, sizeof m_Name);
  std::memcpy(m_Version, other->m_Version, sizeof m_Version);
  std::memcpy(m_Vendor, other->m_Vendor, sizeof m_Vendor);
  m_TicksPerSecond = other->m_TicksPerSecond;
  m_Delay = other->m_Delay;
  // The old schedule is gone, so the clock state starts over. The view and play options such as
  // continuous play are not part of the document and stay as they were.
  m_StartTime = 0;
  m_CurrentTick = 0;
  m_LastTick = 0;
  m_bCameraUpdated = false;
}

// Empties other completely: each object is either moved here or deleted after its heir took over,
// so other can be destroyed afterwards without touching anything now in use.
void ZBhvBehaviorManager::MergeFrom(ZBhvBehaviorManager* other) {
  // Targets: an equal one already here takes over; the others move. What pointed at a target that
  // was taken over points at its heir, all in one pass after the targets.
  std::unordered_map<ZBhvTargetObject*, ZBhvTargetObject*> heirs;
  while (auto* t = static_cast<ZBhvTargetObject*>(vlist_remove_first(other->m_TargetObjectList))) {
    if (ZBhvTargetObject* mine = FindTargetObjectByPath(t->GetPath())) {
      // The incoming pivot and collision flag win over those of the target that is already here.
      mine->SetPivot(*t->GetPivot());
      mine->SetCollision(t->GetCollision());
      heirs.emplace(t, mine);
    } else {
      // Set before the target is added, because the index marks any target of another manager as
      // foreign and then gives up its fast lookup.
      t->SetBehaviorManager(this);
      AddTargetObject(t);
    }
  }
  if (!heirs.empty()) {
    const auto heir = [&heirs](ZBhvTargetObject* t) {
      // A target that was moved rather than taken over is not in the map and maps to itself, and
      // so does null.
      const auto it = heirs.find(t);
      return it == heirs.end() ? t : it->second;
    };
    forEach<ZBhvAnimation>(other->m_AnimationList, [&](ZBhvAnimation* a) { a->SetTarget(heir(a->GetTarget())); });
    forEach<ZBhvSensor>(other->m_SensorList, [&](ZBhvSensor* s) {
      forEach<ZBhvCondition>(s->GetConditionList(),
                             [&](ZBhvCondition* c) { c->SetTargetObject(heir(c->GetTarget())); });
      forEach<ZBhvAction>(s->GetActionList(), [&](ZBhvAction* a) { a->SetTargetObject(heir(a->GetTarget())); });
    });
    // Deleted last, once no animation, condition or action points at them any more.
    for (const auto& taken : heirs) delete taken.first;
  }
  // Children hold a manager pointer of their own, so the change has to reach every level of the
  // tree.
  std::function<void(ZBhvAnimation*)> adopt = [&](ZBhvAnimation* a) {
    a->SetBehaviorManager(this);
    forEach<ZBhvAnimation>(a->GetChildAnimationList(), adopt);
  };
  while (auto* a = static_cast<ZBhvAnimation*>(vlist_remove_first(other->m_AnimationList))) {
    adopt(a);
    AddAnimation(a);
  }
  // Nothing is scheduled here: what was merged in starts to play the next time the animations are
  // scheduled.
  while (auto* s = static_cast<ZBhvSensor*>(vlist_remove_first(other->m_SensorList))) {
    s->SetBehaviorManager(this);
    AddSensor(s);
  }
}

// Parses the text into a staged manager and, only if that succeeds, moves the content into the
// model's manager. False means that the model's animations are unchanged.
bool ZBhvBehaviorManager::ProcessXMLData(ZBaseModel* model, const char* text) {
  if (!model || !text) return false;
  ZDB::GetZDB();
  // Shared by all the callbacks. It starts without a manager, and the root element's callback
  // supplies one.
  zv_anim::XMLContext context{model, nullptr, {}, {}};
  bool ok;
  {
    // The block ends the parser's life before the staged manager is merged or deleted, so no
    // parser state outlives the objects it refers to.
    ZUtilityXMLParser parser;
    parser.SetupParseBuffer(text);
    // Both root names lead to the same callback.
    parser.SetTagCallback("BehaviorManager", &ZBhvBehaviorManager::XMLCallback, &context);
    parser.SetTagCallback("Animdef", &ZBhvBehaviorManager::XMLCallback, &context);
    parser.SetTagCallback("Animation", &ZBhvAnimation::XMLCallback, &context);
    parser.SetTagCallback("PosInterpolator", &ZBhvInterpolatorPosition::XMLCallback, &context);
    parser.SetTagCallback("QuatRotInterpolator", &ZBhvInterpolatorQuatSquad::XMLCallback, &context);
    parser.SetTagCallback("MatrixInterpolator", &ZBhvInterpolatorMatrix::XMLCallback, &context);
    parser.SetTagCallback("ColorInterpolator", &ZBhvInterpolatorColor::XMLCallback, &context);
    parser.SetTagCallback("AxisRotInterpolator", &ZBhvInterpolatorAxisRotate::XMLCallback, &context);
    parser.SetTagCallback("ScaleInterpolator", &ZBhvInterpolatorScale::XMLCallback, &context);
    parser.SetTagCallback("AttSwitchInterpolator", &ZBhvInterpolatorAttSwitch::XMLCallback, &context);
    parser.SetTagCallback("VertexMorphInterpolator", &ZBhvInterpolatorVertexMorph::XMLCallback, &context);
    parser.SetTagCallback("ColorMorphInterpolator", &ZBhvInterpolatorColorMorph::XMLCallback, &context);
    parser.SetTagCallback("SegSwitchInterpolator", &ZBhvInterpolatorSegSwitch::XMLCallback, &context);
    parser.SetTagCallback("SegMoveInterpolator", &ZBhvInterpolatorSegMove::XMLCallback, &context);
    parser.SetTagCallback("InstanceCreateInterpolator", &ZBhvInterpolatorInstanceCreate::XMLCallback, &context);
    parser.SetTagCallback("TrailInterpolator", &ZBhvInterpolatorTrail::XMLCallback, &context);
    parser.SetTagCallback("Timeline", &ZBhvTimeline::XMLCallback, &context);
    parser.SetTagCallback("TargetObject", &ZBhvTargetObject::XMLCallback, &context);
    parser.SetTagCallback("Sensor", &ZBhvSensor::XMLCallback, &context);
    parser.SetTagCallback("Condition", &ZBhvCondition::XMLCallback, &context);
    parser.SetTagCallback("Action", &ZBhvAction::XMLCallback, &context);
    ok = parser.ProcessXMLData();
  }
  if (context.droppedInterpolators)
    ZDB::ReportError("animation document: interpolators whose keyframes did not match their timeline were dropped");
  // Owned from here on, so each return below frees the staged manager together with whatever was
  // not moved out of it.
  std::unique_ptr<ZBhvBehaviorManager> staged(context.manager);
  // A document is taken whole or not at all: the model keeps its animations when it is malformed.
  if (!ok || !staged) return false;
  ZBhvBehaviorManager* current = model->GetBhvBehaviorManager();
  // Without merge mode the present content is cleared first, so the merge below fills an empty
  // manager. With it, the document is added to what is there.
  if (!current->GetMerge()) current->TakeSettings(staged.get());
  current->MergeFrom(staged.get());
  return true;
}

// ---- document files -----------------------------------------------------------------------------------

namespace {

// One name for the whole process, shared by all models. ReadFromFile falls back on it when it is
// given no name.
std::string& lastDocumentName() {
  static std::string name;
  return name;
}

// Converts through the current C locale, so the result depends on the locale the program has set.
std::string narrowName(const wchar_t* name) {
  std::string out;
  std::mbstate_t state{};
  char buffer[MB_LEN_MAX > 16 ? MB_LEN_MAX : 16];
  for (const wchar_t* p = name; *p; ++p) {
    const size_t n = std::wcrtomb(buffer, *p, &state);
    // A character that the locale cannot express makes the whole name empty, instead of yielding
    // the name of some other file.
    if (n == static_cast<size_t>(-1)) return std::string();
    out.append(buffer, n);
  }
  return out;
}

std::wstring wideName(const unsigned short* name) {
  std::wstring out;
  for (const unsigned short* p = name; *p; ++p) {
    unsigned int c = *p;
    // Reading p[1] stays inside the string, because at worst it is the terminating zero. A
    // surrogate without its partner is copied as it is.
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      // The pair 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

// "a/b.xml" gives "a", "/b.xml" gives "/", and "b.xml" gives "." for the current directory.
std::string directoryOf(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

}  // namespace

bool ZBhvBehaviorManager::WriteToFile(const char* name) {
  if (!name) return false;
  ZUtilityXMLGenerator generator;
  Serialize(&generator);
  generator.Finalize();
  // Written beside and renamed over: a failed write leaves the old document whole.
  zelvar::AtomicFile file(name);
  if (!file.file()) return false;
  // The buffer size counts the terminator that Finalize adds, so a size of 101 writes 100 bytes.
  const size_t size = generator.GetBufferSize() > 0 ? static_cast<size_t>(generator.GetBufferSize()) - 1 : 0;
  // commit runs only after a complete write, so a short write does not replace the old file.
  return file.write(generator.GetBuffer(), size) && file.commit();
}

bool ZBhvBehaviorManager::WriteToFile(const wchar_t* name) {
  return name && WriteToFile(narrowName(name).c_str());
}

bool ZBhvBehaviorManager::WriteToFile(const unsigned short* name) {
  return name && WriteToFile(wideName(name).c_str());
}

bool ZBhvBehaviorManager::ReadFromFile(ZBaseModel* model, const char* name) {
  if (!model) return false;
  // The remembered name is copied: the caller may pass it back.
  const std::string path = name ? std::string(name) : lastDocumentName();
  if (path.empty()) return false;
  // A regular file only, and no more of it than it held when opened: a FIFO or a device would be
  // waited on or read without end.
  zelvar::InputFile input(path.c_str());
  std::FILE* file = input.file();
  if (!file) return false;
  std::string text(static_cast<size_t>(input.size()), '\0');
  // Cut down to what was actually read, in case the file yields less than its size when opened.
  text.resize(std::fread(&text[0], 1, text.size(), file));
  // Remembered before parsing, so a later call without a name tries the same file again even if
  // this document is malformed. A file that cannot be opened leaves the former name in place.
  lastDocumentName() = path;
  const bool ok = ProcessXMLData(model, text.c_str());
  // Set only after success, so a failed read keeps the directory of the document that is still
  // loaded.
  if (ok) model->GetBhvBehaviorManager()->SetDocumentDirectory(directoryOf(path).c_str());
  return ok;
}

bool ZBhvBehaviorManager::ReadFromFile(ZBaseModel* model, const wchar_t* name) {
  // The cast selects the char overload; a bare nullptr would fit all three and not compile.
  if (!name) return ReadFromFile(model, static_cast<const char*>(nullptr));
  const std::string narrow = narrowName(name);
  // A name that cannot be converted is a failure here; it does not fall back on the remembered
  // name as null does.
  return !narrow.empty() && ReadFromFile(model, narrow.c_str());
}

bool ZBhvBehaviorManager::ReadFromFile(ZBaseModel* model, const unsigned short* name) {
  if (!name) return ReadFromFile(model, static_cast<const char*>(nullptr));
  return ReadFromFile(model, wideName(name).c_str());
}
