#pragma once
// Constant frame rate: a view's controller that draws each update within a target time by
// moving a detail level over a list of simplification types.
#include "../foundation/ZExport.h"

class ZBaseView;

typedef int DetailChangeMode;
typedef int ZActivityType;

class Z_API ZConstFRSimpType {
 public:
  ZConstFRSimpType(int minLevel = 0, int maxLevel = 0) : m_MinLevel(minLevel), m_MaxLevel(maxLevel) {}
  virtual ~ZConstFRSimpType();
  int m_MinLevel;
  int m_MaxLevel;
};

class Z_API ZFrNoSimp : public ZConstFRSimpType {
 public:
  ZFrNoSimp(int minLevel = 0, int maxLevel = 0) : ZConstFRSimpType(minLevel, maxLevel) {}
  ~ZFrNoSimp() override;
};

class Z_API ZFrExtent : public ZConstFRSimpType {
 public:
  ZFrExtent(int minLevel = 0, int maxLevel = 0, int extentStep = 5, bool flag = false)
      : ZConstFRSimpType(minLevel, maxLevel), m_ExtentStep(extentStep), m_Flag(flag) {}
  ~ZFrExtent() override;
  int m_ExtentStep;
  bool m_Flag;
};

class Z_API ZConstantFrameRate {
 public:
  explicit ZConstantFrameRate(ZBaseView* view);
  ZConstantFrameRate(const ZConstantFrameRate&) = delete;
  ZConstantFrameRate& operator=(const ZConstantFrameRate&) = delete;
  virtual ~ZConstantFrameRate();

  // The list is the caller's: the controller only reads it until Shutdown or ReleaseList.
  void Init(float targetFrameTime, ZConstFRSimpType** list, int count, float deadZone);
  bool GetMode(ZConstFRSimpType*** list, float* rate, int* count);
  bool GetActive() const { return m_bActive; }
  void Start() { m_bActive = m_List != nullptr; }
  void Stop() { m_bActive = false; }
  void Shutdown();
  // Forgets the list when it is the one given.
  void ReleaseList(ZConstFRSimpType** list);
  // One display update of the view, timed.
  void Watch();
  void SetDetailIncMode(DetailChangeMode mode) { m_DetailIncMode = mode; }
  void SetDetailIncOnIdleMode(DetailChangeMode mode) { m_DetailIncOnIdleMode = mode; }
  DetailChangeMode GetDetailIncMode() const { return m_DetailIncMode; }
  DetailChangeMode GetDetailIncOnIdleMode() const { return m_DetailIncOnIdleMode; }
  void AdjustDefaultDetailLevelToModel() { m_DetailLevel = 0; }
  void SetActivityType(ZActivityType type) { m_ActivityType = type; }
  ZActivityType GetActivityType() const { return m_ActivityType; }
  float GetLastFrameTime() const { return m_LastFrameTime; }
  float GetDeadZone() const { return m_DeadZone; }

 private:
  ZBaseView* m_pView;
  ZConstFRSimpType** m_List;
  int m_Count;
  float m_TargetFrameTime;
  float m_DeadZone;
  bool m_bActive;
  DetailChangeMode m_DetailIncMode, m_DetailIncOnIdleMode;
  int m_DetailLevel;
  ZActivityType m_ActivityType;
  float m_LastFrameTime;
};
