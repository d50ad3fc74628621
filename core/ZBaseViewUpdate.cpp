// The view's update cycle: the gate that runs, defers or drops an update, the update modes and
// their timer client, frame-rate modes, the window-size check and idle time.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "animation/ZBhvUtility.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZErrorManager.h"
#include "core/ZTManager.h"
#include "rendering/ZConstantFrameRate.h"
#include "rendering/ZDebugZBuffer.h"
#include "rendering/ZUtilityAntialiasing.h"
#include "zelvar/zc.h"

namespace {

float now() {
  float t = 0;
  ZC_Show_Time(&t);
  return t;
}

// The integer after "<name> =" in the scene's net "culling" heuristic, or -1.
int netCullingValue(long scene, const char* name) {
  if (scene == -1) return -1;
  char text[1024] = "";
  ZC_PShow_One_Net_Heuristic(1, &scene, "culling", text);
  // For "maximum extent", a text such as "maximum extent mode = defer, maximum extent = 5" matches
  // twice. The first match is followed by "mode" and is passed over; the second gives 5.
  for (const char* at = std::strstr(text, name); at; at = std::strstr(at + 1, name)) {
    const char* p = at + std::strlen(name);
    while (*p == ' ') ++p;
    if (*p != '=') continue;  // "maximum extent mode" and the like
    int value = -1;
    if (std::sscanf(p + 1, "%d", &value) == 1) return value;
  }
  return -1;
}

void setCulling(long scene, const char* name, int value) {
  if (scene == -1) return;
  char text[128];
  // Values below 1 are written as "no", so the -1 that netCullingValue gives for an absent value
  // can be passed back here to restore it.
  if (value < 1)
    std::snprintf(text, sizeof text, "culling = (no %s)", name);
  else
    std::snprintf(text, sizeof text, "culling = %s = %d", name, value);
  ZC_Open_Segment_By_Key(scene);
  ZC_Set_Heuristics(text);
  ZC_Close_Segment();
}

}  // namespace

void ZBaseView::Update() {
  // An inactive view, or a model still loading, drops the request without recording it.
  if (GetViewActive() && m_pModel && m_pModel->GetFileLoadComplete()) UpdateInternal(false, false);
}

void ZBaseView::ForceUpdate() {
  // The request flag is what lets modes 1 and 2 run, and the immediate argument gets past their
  // deferral. Suppressed updates still hold this call back.
  m_bUpdateRequested = true;
  UpdateInternal(false, true);
}

int ZBaseView::UpdateEvent(bool antialias, bool immediate) {
  UpdateInternal(antialias, immediate);
  return 0;
}

void ZBaseView::UpdateInternal(bool antialias, bool immediate) {
  m_UpdateInterrupted = 0;
  // A call made while an update is running returns here, so callbacks may ask for updates without
  // nesting them.
  if (m_InUpdate) return;
  m_InUpdate = 1;
  // A size change found here sends its signal while m_InUpdate is set. A callback that calls
  // Update returns at once, and the picture is drawn by this run.
  if (m_SuppressUpdate <= 0) RefreshViewSize();

  bool run = false;
  for (;;) {
    if (m_SuppressUpdate > 0) {
      // The request is remembered, so in modes 1 and 2 the timer can serve it once suppression
      // ends.
      m_bUpdateRequested = true;
      break;
    }
    if ((m_ViewUpdateMode == 1 || m_ViewUpdateMode == 2) && !immediate) {
      m_bUpdateRequested = true;
      // While a file loads the timer does not run updates, so they run at once.
      if (m_pModel && m_pModel->GetFileLoadComplete()) break;
      immediate = true;
      // The second pass skips this branch, because immediate is now true, and reaches the mode
      // tests below.
      continue;
    }
    // Mode 0 runs on each call, mode 1 only on a request, and mode 2 also when the last timed
    // update was left unfinished.
    if (m_ViewUpdateMode == 0)
      run = true;
    else if (m_ViewUpdateMode == 1)
      run = m_bUpdateRequested;
    else if (m_ViewUpdateMode == 2)
      run = m_bUpdateRequested || m_bUpdateNotFinished;
    break;
  }

  if (run && m_ViewUpdateMode == 2) {
    if (!m_bUpdateRequested && m_bUpdateNotFinished) {
      // Requests are served first; an unfinished update resumes only after ten quiet ticks.
      if (++m_ResumeTickCount < 10) {
        // This exit leaves in the middle of the function and must release the guard itself, or
        // later updates would be turned away.
        m_InUpdate = 0;
        return;
      }
    } else if (m_bUpdateRequested) {
      m_ResumeTickCount = 0;
    }
  }

  if (run) {
    updateShadowPlane();
    // The overlays follow the camera before anything is drawn.
    if (m_AxisMode != 0) RotateOnUpdate("axis");
    if (m_bNavCube) RotateOnUpdate("navcube");
    if (m_pConstantFrameRate && m_pConstantFrameRate->GetMode(nullptr, nullptr, nullptr) &&
        m_pConstantFrameRate->GetActive()) {
      // The frame-rate controller takes the place of the plain update and of antialiasing while it
      // is active.
      m_pConstantFrameRate->Watch();
    } else {
      // A plain update after a shown antialiased picture would draw over it at once.
      if (!(antialias && RenderAntialiasing())) InternalUpdate();
      ZErrorManager::SpoolUpdateErrors();
    }
    if (m_pDebugZBuffer) m_pDebugZBuffer->Update();
    ClearGeometryChanged();
    // Cleared only after a run, so a deferred request survives until it is served.
    m_bUpdateRequested = false;
  }

  // Runs once, at the end of the first pass that is not suppressed, even if that pass drew
  // nothing.
  if (!m_bFirstUpdate && m_SuppressUpdate <= 0) {
    m_bFirstUpdate = true;
    RefreshViewSize();
    QueryDeviceCapabilities();
  }
  m_InUpdate = 0;
}

void ZBaseView::InternalUpdate() {
  if (m_SuppressUpdate > 0) return;
  const long modelKey = GetModelKey();
  if (!m_bShadowRegenerationMode) {
    ZC_Control_Update_By_Key(m_ViewKey, "unset shadow regeneration");
    if (modelKey != -1) ZC_Control_Update_By_Key(modelKey, "unset shadow regeneration");
  }
  if (!m_bCutGeometryRegenerationMode) {
    ZC_Control_Update_By_Key(m_ViewKey, "unset cut geometry regeneration");
    if (modelKey != -1) ZC_Control_Update_By_Key(modelKey, "unset cut geometry regeneration");
  }
  // A time limit of practically zero means no limit: the update runs to its end and nothing is
  // left to resume.
  if (m_MaximumUpdateTime <= 0.0001f) {
    if (ZDB::GetIsolatedDrivers())
      ZC_Update_One_Display(m_pDriverPath);
    else
      ZC_Update_Display();
    m_bUpdateNotFinished = false;
  } else {
    const bool finished = ZDB::GetIsolatedDrivers() ? ZC_Update_One_Display_Timed(m_pDriverPath, m_MaximumUpdateTime)
                                                    : ZC_Update_Display_Timed(m_MaximumUpdateTime);
    // StaticForceUpdateRequest reads this flag and does nothing after an interrupted update. Only
    // mode 2 also records the work as unfinished, since only that mode resumes it.
    m_UpdateInterrupted = finished ? 0 : 1;
    if (m_ViewUpdateMode == 2) m_bUpdateNotFinished = m_UpdateInterrupted != 0;
  }
  m_bCameraChanged = false;
  // The toggle skips shadow regeneration for this one update and switches it on again for the
  // next.
  if (m_bShadowRegenerationToggle) {
    m_bShadowRegenerationMode = true;
    m_bShadowRegenerationToggle = false;
  }
}

void ZBaseView::windowPixels(int& width, int& height) {
  width = height = 0;
  if (m_ViewKey == 0) return;
  char info[256] = "";
  ZC_Show_Device_Info_By_Key(m_ViewKey, "pixels", info);
  // Both numbers are needed; an answer that gives only the width counts as 0 by 0.
  if (info[0] && std::sscanf(info, "%d,%d", &width, &height) != 2) width = height = 0;
}

void ZBaseView::RefreshViewSize() {
  int width = 0, height = 0;
  // An override in either dimension replaces both and is used up by this call, so the next check
  // asks the window again.
  if (m_XSizeOverride != 0 || m_YSizeOverride != 0) {
    width = m_XSizeOverride;
    height = m_YSizeOverride;
    m_XSizeOverride = m_YSizeOverride = 0;
  } else {
    windowPixels(width, height);
  }
  applyResize(width, height);
}

void ZBaseView::applyResize(int width, int height) {
  if (width == m_XSize && height == m_YSize) return;
  // The new size is stored before the signal goes out, so callbacks read the current one and a
  // repeated check ends at the test above.
  m_XSize = width;
  m_YSize = height;
  fitImage(width, height);
  if (m_pSignals) Notify(9, nullptr);
}

void ZBaseView::QueryDeviceCapabilities() {
  if (m_ViewKey == 0) return;
  char info[256] = "";
  ZC_Show_Device_Info_By_Key(m_ViewKey, "phong lighting", info);
  // A device that answers "no" to phong lighting has render mode 11 replaced by mode 8; other
  // modes are left as they are.
  if (std::strstr(info, "no") && m_RenderMode == 11) SetRenderMode(8, false);
}

void ZBaseView::ExhaustiveUpdate() {
  // The limits are saved first, then lifted so that culling and the time limit leave nothing out
  // of the passes below. A threshold of -1 goes back as "no maximum extent".
  const int threshold = GetCullingThreshold();
  const int hardExtent = GetHardExtent();
  const float maxTime = m_MaximumUpdateTime;
  const ViewUpdateMode mode = m_ViewUpdateMode;
  SetCullingThreshold(0);
  SetHardExtent(0);
  // Mode 0 makes each update run at once and takes the timer client off while the passes run.
  SetViewUpdateMode(0, 0.01f);
  m_MaximumUpdateTime = 0;
  char info[256] = "";
  ZC_Show_Device_Info_By_Key(m_ViewKey, "alive", info);
  if (m_pModel && m_pModel->GetStaticModelOn()) {
    ZC_Control_Update_By_Key(GetModelKey(), "unset redraw");
    ZC_Control_Update_By_Key(m_ViewKey, "refresh, compile only");
    ForceUpdate();
  }
  if (GetDisplayListMode() && m_DisplayListType == 2) {
    ZC_Control_Update_By_Key(m_ViewKey, "refresh, compile only");
    ForceUpdate();
  }
  ZC_Control_Update_By_Key(m_ViewKey, "set shadow regeneration");
  SetCullingThreshold(threshold);
  SetViewUpdateMode(mode, 0.01f);
  m_MaximumUpdateTime = maxTime;
  SetHardExtent(hardExtent);
}

void ZBaseView::SetViewUpdateMode(ViewUpdateMode mode, float interval) {
  ZTManager* timers = ZTManager::GetCurrentZTManager();
  const char* culling = "culling = maximum extent mode = none";
  if (mode == 1 || mode == 2) {
    // The old client is unregistered before it is deleted, so the timer manager does not keep a
    // pointer to it.
    if (m_pUpdateClient) {
      timers->UnRegisterClient(m_pUpdateClient);
      delete m_pUpdateClient;
    }
    m_pUpdateClient = new ZTClient(interval, ZTCStylePeriodicSkip, &ZBaseView::UpdateTick, this);
    // The first tick is due one full interval from now.
    m_pUpdateClient->SetNextRequest(now() + interval);
    timers->RegisterClient(m_pUpdateClient);
    // Only mode 2 defers by extent; modes 0 and 1 write "none", which also undoes an earlier
    // "defer".
    if (mode == 2) culling = "culling = maximum extent mode = defer";
  } else if (mode == 0 && m_pUpdateClient) {
    timers->UnRegisterClient(m_pUpdateClient);
  }
  if (m_SceneKey != -1) {
    ZC_Open_Segment_By_Key(m_SceneKey);
    ZC_Set_Heuristics(culling);
    ZC_Close_Segment();
  }
  m_ViewUpdateMode = mode;
}

bool ZBaseView::UpdateTick(float, float, void* data) {
  auto* view = static_cast<ZBaseView*>(data);
  if (view->m_bRecordMode) {
    const float t = now();
    // Elapsed time is scaled by 100, so half a second between ticks becomes a step of 50.
    ZBhvUtility::MakeCameraKeyframe(view, (t - view->m_LastKeyframeTime) * 100, false);
    view->m_LastKeyframeTime = t;
  }
  // Ticks count as immediate, which gets them past the deferral in modes 1 and 2. Whether anything
  // is drawn then depends on the request and unfinished flags.
  if (view->m_SuppressUpdateTick <= 0 && view->m_pModel && view->m_pModel->GetFileLoadComplete())
    view->UpdateInternal(false, true);
  return true;
}

void ZBaseView::StaticForceUpdateRequest(void* data) {
  auto* view = static_cast<ZBaseView*>(data);
  if (!view || view->m_UpdateInterrupted) return;
  ZC_Control_Update_By_Key(view->m_ViewKey, "inspect");
  view->ForceUpdate();
}

void ZBaseView::SetFramerateMode(FramerateMode mode, float rate, int extentCutoff, bool extentFlag, int levels,
                                 int hardExtent) {
  if (mode != 2 && m_pConstantFrameRate) {
    // The controller is stopped before its list is deleted.
    m_pConstantFrameRate->Stop();
    m_pConstantFrameRate->Shutdown();
    cleanupSimpList();
  }
  // What mode 0 had is saved once on leaving it; -1 is a saved "no threshold", not "nothing saved".
  if (m_FramerateMode == 0 && mode != 0 && !m_bFramerateStateSaved) {
    m_SavedCullingThreshold = GetCullingThreshold();
    m_SavedViewUpdateMode = m_ViewUpdateMode;
    m_SavedMaximumUpdateTime = m_MaximumUpdateTime;
    m_bFramerateStateSaved = true;
  }
  if (mode == 0) {
    SetHardExtent(0);
    // Without a saved state, mode 0 only clears the hard extent and leaves the other settings
    // alone.
    if (m_bFramerateStateSaved) {
      SetCullingThreshold(m_SavedCullingThreshold);
      SetViewUpdateMode(m_SavedViewUpdateMode, 0.01f);
      m_MaximumUpdateTime = m_SavedMaximumUpdateTime;
      m_bFramerateStateSaved = false;
    }
  } else if (mode == 1) {
    SetCullingThreshold(extentCutoff);
    SetHardExtent(hardExtent);
    SetViewUpdateMode(2, 0.01f);
    // In this mode rate is the time limit of one update; in mode 2 it is a frame rate and is
    // inverted below.
    m_MaximumUpdateTime = rate;
  } else if (mode == 2) {
    SetHardExtent(0);
    SetCullingThreshold(1);
    const int n = levels < 0 ? 0 : levels;
    cleanupSimpList();
    m_SimpList = new ZConstFRSimpType*[2];
    m_SimpList[0] = new ZFrNoSimp(0, 2);
    auto* extent = new ZFrExtent(0, n);
    // A cutoff of 50 over 4 levels gives a step of 12 in whole numbers. With 0 levels the divisor
    // is 1.
    extent->m_ExtentStep = extentCutoff / std::max(n, 1);
    extent->m_Flag = extentFlag;
    m_SimpList[1] = extent;
    // cleanupSimpList deletes by this length, so it must match the entries filled in above.
    m_SimpListLength = 2;
    if (m_pConstantFrameRate) {
      // A rate of 20 becomes a target of 0.05 per frame, and a rate of 0 is passed on as 0 instead
      // of being divided by.
      m_pConstantFrameRate->Init(rate != 0 ? 1.0f / rate : 0.0f, m_SimpList, 2, 3.0f);
      m_pConstantFrameRate->SetDetailIncOnIdleMode(0);
      m_pConstantFrameRate->SetDetailIncMode(n != 0 ? 2 : 0);
      m_pConstantFrameRate->AdjustDefaultDetailLevelToModel();
      m_pConstantFrameRate->Start();
    }
  }
  m_FramerateMode = mode;
}

void ZBaseView::EnableTargetFrameRate(bool on, int rate, int extentCutoff, int levels) {
  if (on)
    SetFramerateMode(2, static_cast<float>(rate), extentCutoff, false, levels, 1);
  else if (m_FramerateMode == 2)
    SetFramerateMode(0, static_cast<float>(rate), extentCutoff, false, levels, 1);
}

bool ZBaseView::IsFrameRateEnabled() {
  ZConstFRSimpType** list = nullptr;
  return m_pConstantFrameRate && m_pConstantFrameRate->GetMode(&list, nullptr, nullptr) && list;
}

void ZBaseView::cleanupSimpList() {
  // The controller may still point at the list; it lets go of it before the list goes.
  if (m_pConstantFrameRate && m_SimpList) m_pConstantFrameRate->ReleaseList(m_SimpList);
  for (int i = 0; i < m_SimpListLength; ++i) delete m_SimpList[i];
  delete[] m_SimpList;
  // With the pointer and length cleared, a second call finds nothing to delete.
  m_SimpList = nullptr;
  m_SimpListLength = 0;
}

void ZBaseView::InitAntialiasing() {
  if (!m_pAntialiasing) m_pAntialiasing = new ZUtilityAntialiasing(this);
}

bool ZBaseView::RenderAntialiasing() {
  InitAntialiasing();
  m_pAntialiasing->Show(4);
  // The state is read before Hide. When it is false, UpdateInternal follows with a plain update.
  const bool shown = m_pAntialiasing->GetShowState();
  InternalUpdate();
  m_pAntialiasing->Hide();
  return shown;
}

void ZBaseView::ResetIdleTime() { m_IdleTimeStamp = now(); }
float ZBaseView::GetIdleTime() { return now() - m_IdleTimeStamp; }

void ZBaseView::SetGeometryChanged() {
  m_bGeometryChanged = true;
  // The cached scene box no longer holds, so SetSplatSize measures the extents again.
  m_bSceneBoundingSet = false;
  ResetIdleTime();
}

void ZBaseView::SetCameraChanged(bool changed) {
  m_bCameraChanged = changed;
  // Clearing the flag does not count as activity; only a real change restarts the idle time.
  if (changed) ResetIdleTime();
}

void ZBaseView::SetShadowRegenerationToggle() {
  // Regeneration is off until the next InternalUpdate has drawn, which then turns the mode back on
  // and clears the toggle.
  m_bShadowRegenerationMode = false;
  m_bShadowRegenerationToggle = true;
}

// A counter, so calls may nest: two calls with on need two with off. An extra off at zero is
// ignored.
void ZBaseView::SetSuppressUpdate(bool on) {
  if (on)
    ++m_SuppressUpdate;
  else if (m_SuppressUpdate > 0)
    --m_SuppressUpdate;
}

// Counts like SetSuppressUpdate, but holds back only the timer's updates and the dynamic
// highlighting; direct updates still run.
void ZBaseView::SetSuppressUpdateTick(bool on) {
  if (on)
    ++m_SuppressUpdateTick;
  else if (m_SuppressUpdateTick > 0)
    --m_SuppressUpdateTick;
}

int ZBaseView::GetCullingThreshold() { return netCullingValue(m_SceneKey, "maximum extent"); }
void ZBaseView::SetCullingThreshold(int threshold) { setCulling(m_SceneKey, "maximum extent", threshold); }
int ZBaseView::GetHardExtent() { return netCullingValue(m_SceneKey, "hard extent"); }
void ZBaseView::SetHardExtent(int extent) { setCulling(m_SceneKey, "hard extent", extent); }
