#pragma once
// ZBhvTimeline: the keyframe ticks of one animation, relative to its start tick. Turns an absolute tick
// of the manager's clock into a keyframe interval and the fraction inside it, with looping.
#include "../foundation/VArray.h"
#include "../foundation/ZExport.h"

class ZBhvAnimation;
class ZUtilityXMLGenerator;
class ZUtilityXMLTag;

class Z_API ZBhvTimeline {
 public:
  explicit ZBhvTimeline(ZBhvAnimation* animation = nullptr);
  ZBhvTimeline(const ZBhvTimeline& other);
  ZBhvTimeline& operator=(const ZBhvTimeline& other);
  virtual ~ZBhvTimeline();

  void SetAnimation(ZBhvAnimation* animation) { m_pAnimation = animation; }
  ZBhvAnimation* GetAnimation() const { return m_pAnimation; }
  void SetInstancedTimeline(ZBhvTimeline* timeline) { m_pInstancedTimeline = timeline; }
  void SetStartTick(float tick) { m_StartTick = tick; }
  float GetStartTick() const { return m_StartTick; }
  float GetCurrentTick() const { return m_CurrentTick; }
  void SetCurrentRelativeTick(float tick) { m_CurrentRelativeTick = tick; }
  float GetCurrentRelativeTick() const { return m_CurrentRelativeTick; }

  int* GetTimelineArray() { return m_Timeline; }
  int GetTimelineArrayLength() const { return m_Timeline.Count(); }
  // Replaces the ticks by the n given ones, in the given order.
  void SetTimeline(const int* ticks, int n);
  int CheckKeyframe(int tick) const;
  // Inserts the tick in order; with the flag an equal entry is found instead of duplicated.
  int AddKeyframe(int tick, bool& existed);
  int AddKeyframe(int tick);
  int DeleteKeyframe(int tick);
  void Adjust(int tick, int delta, bool all);
  void AdjustRelative(int tick, int delta);
  // The last entry, -1 when empty.
  int GetLastTick() const;
  ZBhvTimeline* CreateInstance(ZBhvAnimation* animation);
  // False when t lies before the timeline; index = count (fraction 1) past its end.
  virtual bool Evaluate(float t, int& index, float& fraction);
  bool GetTimelineInterval(int tick, int& index) const;

  void Serialize(ZUtilityXMLGenerator* generator);
  static void* XMLCallback(ZUtilityXMLTag* tag, bool open, void* user);

 protected:
  float AdjustTickToTimeline(float t) const;

 private:
  int Insert(int tick, bool useFlag, bool& existed);
  VArray<int> m_Timeline;
  ZBhvAnimation* m_pAnimation;
  ZBhvTimeline* m_pInstancedTimeline;
  float m_StartTick, m_CurrentTick, m_CurrentRelativeTick;
};
