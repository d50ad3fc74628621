#pragma once
// ZBhvAnimation: one named keyframe animation: a timeline, interpolators that write the keyframe values
// into the scene, the target object they act on, and child animations that play along with it. The
// behaviour manager owns the top-level animations and the target objects; an animation owns its
// timeline, its interpolators and its children.
//
// Members: construction and ownership; accessors; targets; playback (Animate, Reset); keyframe queries;
// XML.
#include <cstddef>

#include "../foundation/ZExport.h"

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
  void SetExecuteOnce(bool on) { m_bExecuteOnce = on; }

  // The manager's target object equal to the string (made when absent); a null string sets none.
  void SetTargetByPath(const char* name, const char* target);
  void SetTargetByPath(const char* target) { SetTargetByPath(nullptr, target); }

  // Runs the animation at tick t; true when t lies past its last keyframe.
  virtual bool Animate(float t);
  // The same with the timeline (and every child's) starting at start.
  virtual bool Animate(float t, float start);
  // Readies the interpolators for a new run.
  void Reset();

  // The first interpolator, or null.
  ZBhvInterpolator* GetInterpolator();
  // The keyframe that opens the interval holding the tick, and its index.
  bool GetInterpolator(int tick, int& index, ZKeyframe** keyframe);
  int GetFirstTick();
  int GetLastTick();

  virtual void Serialize(ZUtilityXMLGenerator* generator);
  virtual void Serialize(ZUtilityXMLGenerator* generator, ZUtilityXMLTag* tag);
  // Reads the "Animation" element; user is the document reader's context.
  static void* XMLCallback(ZUtilityXMLTag* tag, bool open, void* user);

 protected:
  virtual bool AnimateInternal(float t);
  virtual void SerializeTarget(ZUtilityXMLTag* tag);

 private:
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
};
