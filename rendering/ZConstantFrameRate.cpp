#include "rendering/ZConstantFrameRate.h"

#include "core/ZBaseView.h"
#include "zelvar/zc.h"

ZConstFRSimpType::~ZConstFRSimpType() = default;
ZFrNoSimp::~ZFrNoSimp() = default;
ZFrExtent::~ZFrExtent() = default;

ZConstantFrameRate::ZConstantFrameRate(ZBaseView* view)
    : m_pView(view), m_List(nullptr), m_Count(0), m_TargetFrameTime(0), m_DeadZone(0), m_bActive(false),
      m_DetailIncMode(0), m_DetailIncOnIdleMode(0), m_DetailLevel(0), m_ActivityType(0), m_LastFrameTime(0) {}

ZConstantFrameRate::~ZConstantFrameRate() = default;

void ZConstantFrameRate::Init(float targetFrameTime, ZConstFRSimpType** list, int count, float deadZone) {
  m_TargetFrameTime = targetFrameTime;
  m_List = list;
  m_Count = list ? count : 0;
  m_DeadZone = deadZone;
}

bool ZConstantFrameRate::GetMode(ZConstFRSimpType*** list, float* rate, int* count) {
  if (list) *list = m_List;
  if (rate) *rate = m_TargetFrameTime;
  if (count) *count = m_Count;
  return m_List != nullptr;
}

void ZConstantFrameRate::Shutdown() {
  m_bActive = false;
  m_List = nullptr;
  m_Count = 0;
}

void ZConstantFrameRate::ReleaseList(ZConstFRSimpType** list) {
  if (list && list == m_List) Shutdown();
}

void ZConstantFrameRate::Watch() {
  if (!m_pView) return;
  float start = 0, end = 0;
  ZC_Show_Time(&start);
  m_pView->InternalUpdate();
  ZC_Show_Time(&end);
  m_LastFrameTime = end - start;
}
