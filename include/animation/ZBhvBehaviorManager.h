#pragma once
// ZBhvBehaviorManager: the animations of one model and the view whose scene and camera they drive.
#include "foundation/ZExport.h"

class ZBaseModel;
class ZBaseView;

class Z_API ZBhvBehaviorManager {
 public:
  ZBhvBehaviorManager(ZBaseModel* model, int ticksPerSecond = 10, int delay = 0, const char* name = nullptr,
                      const char* version = nullptr, const char* vendor = nullptr);
  ZBhvBehaviorManager(const ZBhvBehaviorManager&) = delete;
  ZBhvBehaviorManager& operator=(const ZBhvBehaviorManager&) = delete;
  virtual ~ZBhvBehaviorManager();

  void SetActiveView(ZBaseView* view) { m_pActiveView = view; }
  ZBaseView* GetActiveView() const { return m_pActiveView; }
  ZBaseModel* GetModel() const { return m_pModel; }
  int GetTicksPerSecond() const { return m_TicksPerSecond; }
  void SetTicksPerSecond(int ticks) { m_TicksPerSecond = ticks; }
  int GetDelay() const { return m_Delay; }

 private:
  ZBaseModel* m_pModel;
  ZBaseView* m_pActiveView;
  int m_TicksPerSecond;
  int m_Delay;
  char* m_pName;
  char* m_pVersion;
  char* m_pVendor;
};
