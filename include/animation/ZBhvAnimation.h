#pragma once
// ZBhvAnimation: one named keyframe animation: a timeline, interpolators that write the keyframe values
// into the scene, the target object they act on, and child animations that play along with it. The
// behaviour manager owns the top-level animations and the target objects; an animation owns its
// timeline, its interpolators and its children.
//
// Members: construction and ownership; accessors; targets; playback (Animate, Reset); keyframe queries;
// XML.
#include <cstddef>

#include "../animation/ZQuat.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class ZBhvBehaviorManager;
class ZBhvInterpolator;
class ZBhvTargetObject;
class ZBhvTimeline;
class ZKeyframe;
class ZUtilityXMLGenerator;
class ZUtilityXMLTag;
struct vlist_s;

class Z_API ZBhvAnimation {
 public:
  static const size_t kMaxName = 255;

  ZBhvAnimation(const char* name, ZBhvBehaviorManager* manager, ZBhvAnimation* parent = nullptr);
  ZBhvAnimation(const ZBhvAnimation&) = delete;
  ZBhvAnimation& operator=(const ZBhvAnimation&) = delete;
  // Deletes the timeline, the interpolators and the child animations; the target stays with the manager.
  virtual ~ZBhvAnimation();
  virtual const char* GetType() { return "ZBhvAnimation"; }

  // Appends the interpolator (owned from now on) and points it back at this animation.
  void AddInterpolator(ZBhvInterpolator* interpolator);
  void AddChildAnimation(ZBhvAnimation* animation);
  // Owns the timeline from now on.
  void SetTimeline(ZBhvTimeline* timeline);

  const char* GetName() const { return m_Name; }
  // A null name leaves the name; longer names are cut to 255 characters.
  void SetName(const char* name);
  ZBhvBehaviorManager* GetBehaviorManager() const { return m_pBehaviorManager; }
  void SetBehaviorManager(ZBhvBehaviorManager* manager) { m_pBehaviorManager = manager; }
  int GetLoop() const { return m_Loop; }
  void SetLoop(int loop) { m_Loop = loop; }
  int GetDelay() const { return m_Delay; }
  void SetDelay(int delay) { m_Delay = delay; }
  ZBhvTimeline* GetTimeline() const { return m_pTimeline; }
  vlist_s* GetInterpolatorList() const { return m_InterpolatorList; }
  vlist_s* GetChildAnimationList() const { return m_ChildAnimationList; }
  ZBhvAnimation* GetParentAnimation() const { return m_pParentAnimation; }
  ZBhvTargetObject* GetTarget() const { return m_Target; }
  void SetTarget(ZBhvTargetObject* target) { m_Target = target; }
  bool GetDefaultActive() const { return m_bDefaultActive; }
  void SetDefaultActive(bool on) { m_bDefaultActive = on; }
  bool GetCurrentlyRunning() const { return m_bCurrentlyRunning; }
  void SetCurrentlyRunning(bool on) { m_bCurrentlyRunning = on; }
  bool ExecuteOnce() const { return m_bExecuteOnce; }
  // A number of its own from creation on (1, 2, ...), never reused in the process: what scene
  // segments store to name the animation.
  long GetSerial() const { return m_Serial; }
  void SetExecuteOnce(bool on) { m_bExecuteOnce = on; }

  // The manager's target object equal to the string (made when absent); a null string sets none.
  void SetTargetByPath(const char* name, const char* target);
  void SetTargetByPath(const char* target) { SetTargetByPath(nullptr, target); }

  // A new animation of the same manager with no name, timeline, interpolators, target or children,
  // whose instanced animation is this one; the caller owns it.
  ZBhvAnimation* CreateInstance();
  void SetInstancedAnimation(ZBhvAnimation* animation) { m_pInstancedAnimation = animation; }
  ZBhvAnimation* GetInstancedAnimation() const { return m_pInstancedAnimation; }
  const char* GetInstanceOf() const { return m_InstanceOf; }
  // Forgets the timeline and the interpolators without deleting them (their new owner does).
  void CleanWithoutDelete();

  // Runs the animation at tick t; true when t lies past its last keyframe.
  virtual bool Animate(float t);
  // The same with the timeline (and every child's) starting at start.
  virtual bool Animate(float t, float start);
  // Readies the interpolators for a new run.
  void Reset();
  // Deletes every interpolator with more keyframes than the timeline has ticks; true when one was
  // deleted.
  bool DropMismatchedInterpolators();

  // The first interpolator, or null.
  ZBhvInterpolator* GetInterpolator();
  // The keyframe that opens the interval holding the tick, and its index.
  bool GetInterpolator(int tick, int& index, ZKeyframe** keyframe);
  int GetFirstTick();
  int GetLastTick();
  // Reports the values of the position, rotation and scale interpolators at tick t without writing
  // any segment; outside the timeline the outputs stay as they were.
  void Evaluate(float t, bool& hasPos, ZPoint& pos, bool& hasRot, ZQuat& rot, bool& hasScale, ZPoint& scale);

  // Keyframe editing: the timeline and every interpolator's keyframe list stay index for index.
  // Moves ticks only (relative: the timeline's AdjustRelative, else Adjust).
  void AdjustKeyframe(int tick, int delta, bool all, bool relative);
  // A keyframe at the tick copied from the one after it (next) or before it; at an end of the list,
  // from the nearest one.
  void DuplicateNextOrPrevious(int tick, bool next);
  // A keyframe at newTick copied from the one at fromTick; nothing when fromTick has none.
  void Duplicate(int newTick, int fromTick);
  // Removes the keyframe of the tick from the timeline and every interpolator.
  void DeleteKeyframe(int tick);

  // Draws the path of the position interpolator into the open segment: a marker per tick (in "temp")
  // joined by a polyline, and a dragger handle on every position keyframe (with rotations, also on
  // the keyframes of the rotation source). Nothing without a "Pos" interpolator.
  void PlotCurve(bool rotations);

  virtual void Serialize(ZUtilityXMLGenerator* generator);
  virtual void Serialize(ZUtilityXMLGenerator* generator, ZUtilityXMLTag* tag);
  // Reads the "Animation" element; user is the document reader's context.
  static void* XMLCallback(ZUtilityXMLTag* tag, bool open, void* user);

 protected:
  virtual bool AnimateInternal(float t);
  virtual void SerializeTarget(ZUtilityXMLTag* tag);
  void SetInstanceOf(const char* name);

 private:
  template <class F>
  void forEachInterpolator(F f);
  ZBhvAnimation* m_pInstancedAnimation;
  char m_InstanceOf[256];
  ZBhvTargetObject* m_Target;
  bool m_bCurrentlyRunning;
  bool m_bDefaultActive;
  ZBhvBehaviorManager* m_pBehaviorManager;
  ZBhvAnimation* m_pParentAnimation;
  ZBhvTimeline* m_pTimeline;
  vlist_s* m_InterpolatorList;
  vlist_s* m_ChildAnimationList;
  char m_Name[256];
  int m_Loop;
  int m_Delay;
  bool m_bExecuteOnce;
  long m_Serial;
};
