#pragma once
// Constant frame rate: a view's controller that keeps updates near a target rate by moving a detail
// position over a list of simplification types, and the types themselves.
#include "../foundation/ZExport.h"
#include "zelvar/zic.h"

class ZBaseView;
class ZConstantFrameRate;
class ZTClient;

typedef int DetailChangeMode;  // 0 off, 1 once, 2 on
typedef int ZActivityType;     // 0 none, 1 object moved, 3 continuous camera activity

enum ConstFRType {
  FrNoSimp = 0,
  FrNoSimpAA = 1,
  FrWireframeBBox = 2,
  FrSolidBBox = 3,
  FrWireframe = 4,
  FrLodClamp = 5,
  FrLodThreshold = 6,
  FrExtent = 8
};

// One way of drawing more cheaply, over a range of levels: writes its attributes into the open
// overwrite segment (Set) or takes them back (Reset). The base of the eight types.
class Z_API ZConstFRSimpType {
 public:
  ZConstFRSimpType(int minLevel = 0, int maxLevel = 0) : m_MinLevel(minLevel), m_MaxLevel(maxLevel) {}
  virtual ~ZConstFRSimpType();
  // Takes this type's attributes back from the open segment; the base does nothing.
  virtual void Reset(ZConstantFrameRate* cfr);
  // Writes the attributes of one level into the open segment.
  virtual void Set(ZConstantFrameRate* cfr, int level) = 0;
  // One update of the controller's view at the level; the base is the view's plain update.
  virtual void Update(ZConstantFrameRate* cfr, int level);
  virtual ConstFRType GetType() = 0;
  int GetMinSimpLevel() const { return m_MinLevel; }
  int GetMaxSimpLevel() const { return m_MaxLevel; }
  // An array of n pointers for the caller to fill (delete[] it); null for n <= 0 or n >= 2^30.
  static ZConstFRSimpType** CreateList(int n);

  int m_MinLevel;
  int m_MaxLevel;
};

// No simplification beyond sparing shadow and reflection work at the higher levels.
class Z_API ZFrNoSimp : public ZConstFRSimpType {
 public:
  ZFrNoSimp() : ZConstFRSimpType(0, 1) {}
  ZFrNoSimp(int minLevel, int maxLevel) : ZConstFRSimpType(minLevel, maxLevel) {}
  ~ZFrNoSimp() override;
  // 0 shadows regenerate when the view allows it; 1 no simple reflection, no shadow regeneration;
  // 2 as 1 with shadows off.
  void Set(ZConstantFrameRate* cfr, int level) override;
  ConstFRType GetType() override { return FrNoSimp; }
  static ZConstFRSimpType* Create(int minLevel, int maxLevel);
};

// No simplification: the update is antialiased at every level but 1.
class Z_API ZFrNoSimpAA : public ZConstFRSimpType {
 public:
  ZFrNoSimpAA() : ZConstFRSimpType(0, 1) {}
  ZFrNoSimpAA(int minLevel, int maxLevel) : ZConstFRSimpType(minLevel, maxLevel) {}
  ~ZFrNoSimpAA() override;
  void Set(ZConstantFrameRate* cfr, int level) override;
  // Level 1 is the plain update; every other level is antialiased.
  void Update(ZConstantFrameRate* cfr, int level) override;
  ConstFRType GetType() override { return FrNoSimpAA; }
  static ZConstFRSimpType* Create(int minLevel, int maxLevel);
};

// The edges of bounding boxes in place of the geometry.
class Z_API ZFrWireframeBBox : public ZConstFRSimpType {
 public:
  ZFrWireframeBBox() : ZConstFRSimpType(0, 0) {}
  ZFrWireframeBBox(int minLevel, int maxLevel) : ZConstFRSimpType(minLevel, maxLevel) {}
  ~ZFrWireframeBBox() override;
  // Boxes for segments (level 0) or whole trees (other levels) in place of their geometry.
  void Set(ZConstantFrameRate* cfr, int level) override;
  ConstFRType GetType() override { return FrWireframeBBox; }
  static ZConstFRSimpType* Create(int minLevel, int maxLevel);
  static void RegisterCallbacks();
  // Segment callback: the twelve edges of the segment's bounding box, then the segment.
  static void draw_wireframe_bbx(const zic_rendition_s* r, const ZIC_Segment_Info_s* info);
};

// Solid bounding boxes in place of the geometry.
class Z_API ZFrSolidBBox : public ZConstFRSimpType {
 public:
  ZFrSolidBBox() : ZConstFRSimpType(0, 0) {}
  ZFrSolidBBox(int minLevel, int maxLevel) : ZConstFRSimpType(minLevel, maxLevel) {}
  ~ZFrSolidBBox() override;
  void Set(ZConstantFrameRate* cfr, int level) override;
  ConstFRType GetType() override { return FrSolidBBox; }
  static ZConstFRSimpType* Create(int minLevel, int maxLevel);
  static void RegisterCallbacks();
  // Segment callback: the six faces of the bounding box of a segment with surfaces or lines, then it.
  static void draw_solid_bbx(const zic_rendition_s* r, const ZIC_Segment_Info_s* info);
  // Segment callback: as ZFrWireframeBBox::draw_wireframe_bbx.
  static void draw_solid_bbx_tree(const zic_rendition_s* r, const ZIC_Segment_Info_s* info);
};

// Edges only, without hidden-surface removal.
class Z_API ZFrWireframe : public ZConstFRSimpType {
 public:
  ZFrWireframe() : ZConstFRSimpType(0, 0) {}
  ZFrWireframe(int minLevel, int maxLevel) : ZConstFRSimpType(minLevel, maxLevel) {}
  ~ZFrWireframe() override;
  void Set(ZConstantFrameRate* cfr, int level) override;
  ConstFRType GetType() override { return FrWireframe; }
  static ZConstFRSimpType* Create(int minLevel, int maxLevel);
};

// A fixed level of detail per level, or a switch between prepared segments of the model.
class Z_API ZFrLodClamp : public ZConstFRSimpType {
 public:
  ZFrLodClamp() : ZConstFRSimpType(0, 0), m_bSegmentSwitch(false) {}
  ZFrLodClamp(int minLevel, int maxLevel) : ZConstFRSimpType(minLevel, maxLevel), m_bSegmentSwitch(false) {}
  ~ZFrLodClamp() override;
  // With the segment switch: only the child of the model's "fr_lods" named after the level is
  // visible; without: the level as LOD clamp.
  void Set(ZConstantFrameRate* cfr, int level) override;
  void Reset(ZConstantFrameRate* cfr) override { Set(cfr, 0); }
  ConstFRType GetType() override { return FrLodClamp; }
  void SetSegmentSwitch(bool on) { m_bSegmentSwitch = on; }
  static ZConstFRSimpType* Create(int minLevel, int maxLevel);

 private:
  bool m_bSegmentSwitch;
};

// Levels of detail chosen by size thresholds that coarsen with the level.
class Z_API ZFrLodThreshold : public ZConstFRSimpType {
 public:
  ZFrLodThreshold() : ZConstFRSimpType(0, 0) {}
  ZFrLodThreshold(int minLevel, int maxLevel) : ZConstFRSimpType(minLevel, maxLevel) {}
  ~ZFrLodThreshold() override;
  void Set(ZConstantFrameRate* cfr, int level) override;
  ConstFRType GetType() override { return FrLodThreshold; }
  static ZConstFRSimpType* Create(int minLevel, int maxLevel);
  // The LOD threshold option text of a level (0 to 6); null for any other.
  static const char* ThresholdText(int level);
};

// Culls what is smaller on the screen than a size that grows with the level, optionally with levels
// of detail.
class Z_API ZFrExtent : public ZConstFRSimpType {
 public:
  ZFrExtent(int minLevel = 0, int maxLevel = 0, int extentStep = 5, bool flag = false)
      : ZConstFRSimpType(minLevel, maxLevel), m_ExtentStep(extentStep), m_Flag(flag) {}
  ~ZFrExtent() override;
  // Culls by maximum extent: level × multiplier pixels (half the multiplier at level 0).
  void Set(ZConstantFrameRate* cfr, int level) override;
  ConstFRType GetType() override { return FrExtent; }
  void SetMultiplier(int multiplier) { m_ExtentStep = multiplier; }
  void SetUseLod(bool on) { m_Flag = on; }
  bool GetUseLod() const { return m_Flag; }
  static ZConstFRSimpType* Create(int minLevel, int maxLevel);

  int m_ExtentStep;  // the multiplier
  bool m_Flag;       // use LOD
};

// The controller of one view: Init, Start and Stop, Watch (one measured update), Tick (refinement while
// idle), the detail arithmetic and its accessors.
class Z_API ZConstantFrameRate {
 public:
  explicit ZConstantFrameRate(ZBaseView* view);
  // A copy would share the list and the timer client.
  ZConstantFrameRate(const ZConstantFrameRate&) = delete;
  ZConstantFrameRate& operator=(const ZConstantFrameRate&) = delete;
  virtual ~ZConstantFrameRate();

  // A given list stays the caller's; without one a default list for the view's driver is built and
  // owned. A list of length below 1 is refused: no list, GetMode false.
  void Init(float targetFrameRate, ZConstFRSimpType** list, int length, float deadZone);
  void Shutdown();
  // Forgets the list when it is the one given (its owner is about to delete it).
  void ReleaseList(ZConstFRSimpType** list);
  bool GetMode(ZConstFRSimpType*** list, float* targetFrameRate, int* length);

  void Start();
  void Stop();
  // One measured update of the view, performed in place of its plain update while active.
  void Watch();
  static bool Tick(float requestTime, float actualTime, void* controller);
  void IncreaseDetailTemp();
  void MajorDetailDecrease();
  void MajorDetailIncrease();
  void AdjustLodOptions();
  void AdjustDefaultDetailLevelToModel();
  // Whether the view's camera differs from the last one seen; update stores the new one.
  bool ViewpointHasChanged(bool update);

  ZConstFRSimpType* GetSimpType(ConstFRType type);
  int GetDetailLevelNum();
  int GetTotalDetailLevelNum();
  void UpdateLevel(int level, int index);

  ZBaseView* GetView() const { return m_pView; }
  bool GetActive() const { return m_bActive; }
  void SetTargetFrameRate(float rate) { m_TargetFrameRate = rate; }
  float GetTargetFrameRate() const { return m_TargetFrameRate; }
  void SetDeadZone(float deadZone) { m_DeadZone = deadZone; }
  float GetDeadZone() const { return m_DeadZone; }
  void SetEmergencyDetailDecrease(bool on) { m_bEmergencyDecrease = on; }
  void SetActivityType(ZActivityType type) { m_ActivityType = type; }
  ZActivityType GetActivityType() const { return m_ActivityType; }
  int GetSimpLevel() const { return m_Level; }
  void SetSimpLevel(int level) { m_Level = level; }
  int GetSimpListIndex() const { return m_ListIndex; }
  void SetDetailLevel(int index, int level) {
    m_ListIndex = index;
    m_Level = level;
  }
  void ResetListPointers() { m_ListIndex = m_Level = 0; }
  bool GetDetailIncreaseState() const { return m_bDetailIncreaseState; }
  void SetDisableIncreaseTemp(bool on) { m_bDisableIncreaseTemp = on; }
  bool GetDisableIncreaseTemp() const { return m_bDisableIncreaseTemp; }
  void InitiateDelay() { m_bDelayRequested = true; }
  void SetWatchActivity(bool on) { m_bWatchActivity = on; }
  void SetDetailIncMode(DetailChangeMode mode) { m_IncModeSetting = m_IncMode = mode; }
  void SetDetailIncOnIdleMode(DetailChangeMode mode) { m_IncOnIdleModeSetting = m_IncOnIdleMode = mode; }
  void SetDetailDecMode(DetailChangeMode mode) { m_DecModeSetting = m_DecMode = mode; }
  DetailChangeMode GetDetailIncMode() const { return m_IncModeSetting; }
  DetailChangeMode GetDetailIncOnIdleMode() const { return m_IncOnIdleModeSetting; }
  DetailChangeMode GetDetailDecMode() const { return m_DecModeSetting; }
  bool GetFullDetail() const { return m_bFullDetail; }
  int GetWaitThreshold() const { return m_WaitThreshold; }

 protected:
  void AdjustDetail(float fps);
  // Moves by |delta| steps towards less (delta > 0) or more detail; null pointers stand for the
  // controller's own level and index.
  void ChangeDetail(int delta, int* level = nullptr, int* index = nullptr);
  void AdjustListPointers(int& level, int& index);
  void SetZelvarSimplificationOptions(int level, int index);
  bool IsLowestDetail();
  void StartTimer();
  void StopTimer();

 private:
  bool behaviourPlaying() const;

  ZBaseView* m_pView;
  bool m_bActive;
  float m_TargetFrameRate;
  ZConstFRSimpType** m_SimpList;
  bool m_bListOwned;
  int m_Level;
  int m_ListIndex;
  int m_ListLength;
  DetailChangeMode m_DecMode, m_IncMode, m_IncOnIdleMode;
  int m_WaitCounter;
  DetailChangeMode m_IncModeSetting, m_IncOnIdleModeSetting, m_DecModeSetting;
  float m_DeadZone;
  int m_PrevDirection;
  bool m_bEmergencyDecrease;
  ZActivityType m_ActivityType;
  bool m_bFullDetail;
  bool m_bWatchActivity;
  bool m_bDetailIncreaseState;
  float m_LastCamera[11];
  ZTClient* m_pTimerClient;
  bool m_bDisableIncreaseTemp;
  bool m_bDelayRequested;
  float m_DelayStamp;
  bool m_bMeasurementPending;
  float m_MeasuredFrameRate;
  bool m_bRecentlyIncreased;
  int m_WaitThreshold;
  bool m_bIdleArmed;
};
