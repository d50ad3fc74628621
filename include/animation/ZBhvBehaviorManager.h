#pragma once
// ZBhvBehaviorManager: the animations of one model, its target objects, and the clock that plays them.
// One view is the active view: its scene is where camera and "SCENE" targets resolve.
//
// Members: construction and ownership; accessors; clock and playback (Play, Stop, Tick,
// ExecuteAnimations, scheduling); collections and lookups; XML (Serialize, ProcessXMLData).
#include <string>

#include "../animation/ZQuat.h"
#include "../core/ZTManager.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class ZBaseModel;
class ZBaseView;
class ZBhvAnimation;
class ZBhvInterpolator;
class ZBhvSensor;
class ZBhvTargetObject;
class ZBhvTimeline;
class ZKeyframe;
class ZUtilityXMLGenerator;
class ZUtilityXMLTag;
struct vlist_s;

class Z_API ZBhvBehaviorManager : public ZTClient {
 public:
  ZBhvBehaviorManager(ZBaseModel* model, int ticksPerSecond = 10, int delay = 0, const char* name = nullptr,
                      const char* version = nullptr, const char* vendor = nullptr);
  ZBhvBehaviorManager(const ZBhvBehaviorManager&) = delete;
  ZBhvBehaviorManager& operator=(const ZBhvBehaviorManager&) = delete;
  // Deletes every animation, target object and sensor; stops playing first.
  ~ZBhvBehaviorManager() override;
  bool Tick(float request, float actual) override;

  // Stops, then deletes every animation, target object and sensor.
  void DeleteAllAnimations();
  void DeleteAnimation(ZBhvAnimation* animation);

  void SetActiveView(ZBaseView* view) { m_pActiveView = view; }
  ZBaseView* GetActiveView() const { return m_pActiveView; }
  // The active view's scene segment, -1 without a view.
  long GetActiveSceneKey() const;
  ZBaseModel* GetModel() const { return m_pModel; }
  int GetTicksPerSecond() const { return m_TicksPerSecond; }
  // A rate of 0 or less is refused (the clock would never reach the last tick); the old one stays.
  void SetTicksPerSecond(int ticks) {
    if (ticks > 0) m_TicksPerSecond = ticks;
  }
  int GetDelay() const { return m_Delay; }
  const char* GetName() const { return m_Name; }
  const char* GetVersion() const { return m_Version; }
  const char* GetVendor() const { return m_Vendor; }
  vlist_s* GetAnimationList() const { return m_AnimationList; }
  vlist_s* GetScheduledAnimationList() const { return m_ScheduledAnimationList; }
  vlist_s* GetTargetObjectList() const { return m_TargetObjectList; }
  vlist_s* GetSensorList() const { return m_SensorList; }
  // Where the files that sensor actions load must lie: the directory of the last document read from
  // a file, or what the host set. Empty: actions load nothing.
  const std::string& GetDocumentDirectory() const { return m_DocumentDirectory; }
  void SetDocumentDirectory(const char* directory) { m_DocumentDirectory = directory ? directory : ""; }
  bool HasAnimations() const;
  bool IsPlaying() const { return m_bPlaying; }
  bool GetRenderEveryTick() const { return m_bRenderEveryTick; }
  void SetRenderEveryTick(bool on) { m_bRenderEveryTick = on; }
  bool GetUpdateCamera() const { return m_bUpdateCamera; }
  void SetUpdateCamera(bool on) { m_bUpdateCamera = on; }
  bool GetContinuousPlay() const { return m_bContinuousPlay; }
  void SetContinuousPlay(bool on) { m_bContinuousPlay = on; }
  void SetInfinitePlay(bool on) { m_bInfinitePlay = on; }
  // Set by interpolators that moved the camera in the current tick.
  void CameraUpdated() { m_bCameraUpdated = true; }
  bool GetCameraUpdated() const { return m_bCameraUpdated; }
  void SetPositionMatrix(const float* m);
  void GetPositionMatrix(float* m) const;
  void SetTargetMatrix(const float* m);
  void GetTargetMatrix(float* m) const;
  void SetStartTime(float t) { m_StartTime = t; }
  bool GetMerge() const { return m_bMerge; }
  // With merge set, reading a document adds to this manager instead of replacing it.
  void SetMerge(bool on) { m_bMerge = on; }

  // Clock and playback.
  void Play();
  void Stop();
  float GetCurrentTick() const { return m_CurrentTick; }
  // While playing, the start time moves so that playing continues from the new tick.
  void SetCurrentTick(float tick);
  // The tick from the graphics system's clock.
  void SetCurrentTick();
  void SetCurrentTickByTime(float time);
  // p percent of the last tick (of 1 when the last tick is 0).
  void SetCurrentTickByPercentage(float percentage);
  float GetCurrentTickByPercentage();
  // Stops, reschedules everything and shows tick 0.
  void Rewind();
  // Plays on from the current tick; rewinds first at the final tick.
  void Continue();
  bool IsAtFinalTick();
  // The nearest keyframe tick of the scheduled top-level animations after (forward) or before the
  // tick; the tick itself when there is none.
  int GetNextKeyframe(int tick, bool forward);
  void SetFov(float fov) { m_Fov = fov; }
  void ActivateAllAnimations();
  void DeactivateAllAnimations();
  // Every animation whose name equals the given one or, with prefix, begins with it.
  void ActivateAnimationByName(const char* name, bool prefix);
  void DeactivateAnimationByName(const char* name, bool prefix);
  // Sends the collision events of a target that moved; always false.
  bool EvaluateCollision(ZBhvTargetObject* target);

  // Authoring by animation name: each puts a keyframe at the tick into the animation's last
  // interpolator of the kind (made when absent) and returns that interpolator; null when no animation
  // bears the name. A tick that has a keyframe gets it replaced.
  ZBhvInterpolator* AddPositionKeyframe(const char* name, int tick, ZPoint point, bool linear);
  ZBhvInterpolator* AddTrailKeyframe(const char* name, int tick, ZPoint point, bool linear, const int* type = nullptr,
                                     const int* weight = nullptr, const char* style = nullptr,
                                     const char* color = nullptr);
  ZBhvInterpolator* AddQuatSquadKeyframe(const char* name, int tick, ZQuat quat, bool linear);
  ZBhvInterpolator* AddAxisRotateKeyframe(const char* name, int tick, float angle, const ZPoint* axis = nullptr);
  ZBhvInterpolator* AddColorKeyframe(const char* name, int tick, ZPoint color, const char* component = nullptr,
                                     const char* geomType = nullptr);
  ZBhvInterpolator* AddScaleKeyframe(const char* name, int tick, ZPoint scale);
  ZBhvInterpolator* AddMatrixKeyframe(const char* name, int tick, const float* matrix);
  ZBhvInterpolator* AddSegmentMoveKeyframe(const char* name, int tick, const char* target);
  ZBhvInterpolator* AddAttributeSwitchKeyframe(const char* name, int tick, const char* target);
  ZBhvInterpolator* AddSegmentSwitchKeyframe(const char* name, int tick, const char* target);
  // The target string may hold "path$$include$$colour"; without "$$" it is the path alone.
  ZBhvInterpolator* AddInstanceCreateKeyframe(const char* name, int tick, const char* target);
  ZBhvInterpolator* AddVertexMorphInterpolator(const char* name, int tick, const char* text, bool discrete);
  ZBhvInterpolator* AddColorMorphInterpolator(const char* name, int tick, const char* text, bool discrete);
  // Passes the points to AddMorphData of the named animation's last morph interpolator of the kind.
  void AddVertexMorphDataToAnimation(const char* name, const float* points, int count, ZBaseModel* model, int number);
  void AddColorMorphDataToAnimation(const char* name, const float* points, int count, ZBaseModel* model, int number);

  // Runs every scheduled animation at tick t (start > -1 overrides their start tick).
  void ExecuteAnimations(float t, float start);
  void ScheduleAnimation(ZBhvAnimation* animation, float tick);
  void RemoveScheduledAnimation(ZBhvAnimation* animation);
  void ScheduleAllAnimations(bool reset);
  // Takes the camera frames from the active view's camera and clears the has-moved flags.
  void Reset();
  // The last keyframe tick of the scheduled top-level animations, 0 when none.
  int GetLastTick();

  // Collections and lookups (case-sensitive, first match in list order).
  ZBhvAnimation* AddAnimation(ZBhvAnimation* animation);
  // A new animation with the timeline and first interpolator (both owned by it) on the target.
  ZBhvAnimation* AddAnimation(const char* name, const char* target, ZBhvTimeline* timeline,
                              ZBhvInterpolator* interpolator);
  ZBhvAnimation* AddAnimation(const char* name, const char* target, const ZPoint* pivot);
  void AddTargetObject(ZBhvTargetObject* target);
  // Takes ownership.
  void AddSensor(ZBhvSensor* sensor);
  ZBhvSensor* FindSensorByName(const char* name);
  // The live animation (children included) of the serial number, or null.
  ZBhvAnimation* FindAnimationBySerial(long serial);
  ZBhvAnimation* FindAnimationByName(const char* name);
  ZBhvTargetObject* FindTargetObjectByName(const char* name);
  ZBhvTargetObject* FindTargetObjectByPath(const char* target);
  ZBhvTargetObject* CreateTargetObjectByPath(const char* name, const char* target);
  // The first animation whose first interpolator has the type and whose target equals the string.
  ZBhvAnimation* FindAnimation(const char* target, const char* interpolatorType);
  // One more than the largest number among the animation names; 0 with no animations.
  int GetFreeName();

  // XML: the whole "Animdef" document.
  void Serialize(ZUtilityXMLGenerator* generator);
  // Parses a document into the model. Malformed text is refused as a whole: false, and the model's
  // animations stay as they were.
  static bool ProcessXMLData(ZBaseModel* model, const char* text);
  static void* XMLCallback(ZUtilityXMLTag* tag, bool open, void* user);
  // The document as a file; false when it cannot be written.
  bool WriteToFile(const char* name);
  bool WriteToFile(const wchar_t* name);
  bool WriteToFile(const unsigned short* name);
  // Reads a document file into the model; a null name reads the last file read again (nothing before
  // the first). The file's directory becomes the one sensor actions load from.
  static bool ReadFromFile(ZBaseModel* model, const char* name);
  static bool ReadFromFile(ZBaseModel* model, const wchar_t* name);
  static bool ReadFromFile(ZBaseModel* model, const unsigned short* name);

 protected:
  // The keyframe goes into the animation's last interpolator of the type, made with a timeline when
  // absent; the keyframe is owned from now on (deleted when nothing takes it).
  ZBhvInterpolator* AddKeyframe(const char* name, const char* type, ZKeyframe* keyframe, int tick);
  // Instances are not read back from documents; nothing to resolve.
  void ResolveInstances() {}

 private:
  // The resolved path of a target string against the model.
  std::string Resolve(const char* target) const;
  void SetActiveByName(const char* name, bool prefix, bool on);
  void EndShellSelection();
  // Takes the texts, rate and delay of a read document, dropping every animation.
  void TakeSettings(ZBhvBehaviorManager* other);
  // Moves what a staged read produced into this manager.
  void MergeFrom(ZBhvBehaviorManager* other);
  void Retire(ZBhvAnimation* animation);

  char m_Name[256];
  char m_Version[256];
  char m_Vendor[4096];
  int m_TicksPerSecond;
  int m_Delay;
  float m_StartTime;
  float m_CurrentTick;
  int m_LastTick;
  vlist_s* m_AnimationList;
  vlist_s* m_ScheduledAnimationList;
  vlist_s* m_TargetObjectList;
  vlist_s* m_SensorList;
  ZBaseModel* m_pModel;
  bool m_bPlaying;
  ZBaseView* m_pActiveView;
  bool m_bRenderEveryTick;
  bool m_bUpdateCamera;
  bool m_bContinuousPlay;
  bool m_bCameraUpdated;
  float m_PositionMatrix[16];
  float m_TargetMatrix[16];
  bool m_bInfinitePlay;
  bool m_bMerge;
  float m_Fov = 0;
  bool m_bShellSelectionBegun = false;
  std::string m_DocumentDirectory;
  // The target list by what FindTargetObjectByPath matches, so that a document naming many targets
  // does not compare each with all before it; rebuilt when the list changed other than by an append.
  struct TargetIndex;
  TargetIndex* m_pTargetIndex = nullptr;
};
