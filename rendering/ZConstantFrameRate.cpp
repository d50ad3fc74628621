// The constant-frame-rate controller: measured updates, the detail position and idle refinement.
#include "rendering/ZConstantFrameRate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "animation/ZBhvBehaviorManager.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseOperator.h"
#include "core/ZBaseView.h"
#include "core/ZTManager.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "foundation/detail/ZOpenSegment.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

float now() {
  float t = 0;
  ZC_Show_Time(&t);
  return t;
}

// Acts on whichever segment is open, so callers open the overwrite segment first. The existence
// test skips the unset when no heuristics are set there.
void unsetHeuristicsIfAny() {
  if (ZC_Show_Existence("heuristics")) ZC_UnSet_Heuristics();
}

}  // namespace

// With a null m_SimpList the controller is inert: Start, Stop, Watch and the detail methods return
// early until Init supplies a list. The three mode fields are working copies that Start refills
// from their Setting counterparts.
ZConstantFrameRate::ZConstantFrameRate(ZBaseView* view)
    : m_pView(view),
      m_bActive(false),
      m_TargetFrameRate(10.0f),
      m_SimpList(nullptr),
      m_bListOwned(false),
      m_Level(0),
      m_ListIndex(0),
      m_ListLength(0),
      m_DecMode(2),
      m_IncMode(0),
      m_IncOnIdleMode(2),
      m_WaitCounter(0),
      m_IncModeSetting(0),
      m_IncOnIdleModeSetting(2),
      m_DecModeSetting(2),
      m_DeadZone(0),
      m_PrevDirection(0),
      m_bEmergencyDecrease(false),
      m_ActivityType(0),
      m_bFullDetail(true),
      m_bWatchActivity(false),
      m_bDetailIncreaseState(false),
      m_LastCamera{},
      m_pTimerClient(nullptr),
      m_bDisableIncreaseTemp(false),
      m_bDelayRequested(false),
      m_DelayStamp(0),
      m_bMeasurementPending(false),
      m_MeasuredFrameRate(0),
      m_bRecentlyIncreased(false),
      m_WaitThreshold(10),
      m_bIdleArmed(true) {}

ZConstantFrameRate::~ZConstantFrameRate() {
  Shutdown();
  delete m_pTimerClient;  // unregisters itself
  m_pTimerClient = nullptr;
}

// A caller's list is borrowed and never deleted here, and it starts at entry 0, level 0. With a
// null list the controller builds and owns a default one, leaving out wireframe on the opengl and
// direct3d drivers, and starts at level 1 of the LOD clamp entry. A list with a length below 1
// leaves m_SimpList null, so Start then does nothing.
void ZConstantFrameRate::Init(float targetFrameRate, ZConstFRSimpType** list, int length, float deadZone) {
  Shutdown();
  if (list) {
    // A list of no types has no position to stand on.
    if (length >= 1) {
      m_SimpList = list;
      m_ListLength = length;
      m_bListOwned = false;
    }
    m_ListIndex = m_Level = 0;
  } else {
    const char* type = m_pView ? m_pView->GetDriverType() : nullptr;
    const bool accelerated = type && (std::strcmp(type, "opengl") == 0 || std::strcmp(type, "direct3d") == 0);
    m_ListLength = accelerated ? 3 : 4;
    m_SimpList = ZConstFRSimpType::CreateList(m_ListLength);
    int i = 0;
    m_SimpList[i++] = ZFrNoSimp::Create(0, 1);
    m_SimpList[i++] = ZFrLodClamp::Create(0, 4);
    if (!accelerated) m_SimpList[i++] = ZFrWireframe::Create(1, 1);
    m_SimpList[i++] = ZFrSolidBBox::Create(0, 0);
    m_bListOwned = true;
    m_ListIndex = m_Level = 1;
  }
  m_TargetFrameRate = targetFrameRate;
  m_DeadZone = deadZone;
  m_bEmergencyDecrease = true;
  m_bWatchActivity = true;
}

// Frees the entries and the array only when Init built them. The pointer and length are cleared in
// both cases, so a second call, such as the destructor's after an explicit one, finds nothing to
// free.
void ZConstantFrameRate::Shutdown() {
  if (m_SimpList && m_bListOwned) {
    for (int i = 0; i < m_ListLength; ++i) delete m_SimpList[i];
    delete[] m_SimpList;
  }
  m_SimpList = nullptr;
  m_bListOwned = false;
  m_ListLength = 0;
}

// Lets go of a borrowed list without deleting it. A pointer other than the list in use is ignored,
// so an owner may call this for a list that has since been replaced.
void ZConstantFrameRate::ReleaseList(ZConstFRSimpType** list) {
  if (!list || list != m_SimpList) return;
  // Its owner deletes it next: nothing may draw with it any more.
  if (m_pTimerClient) StopTimer();
  m_bActive = false;
  m_SimpList = nullptr;
  m_ListLength = 0;
}

bool ZConstantFrameRate::GetMode(ZConstFRSimpType*** list, float* targetFrameRate, int* length) {
  if (list) *list = m_SimpList;
  if (targetFrameRate) *targetFrameRate = m_TargetFrameRate;
  if (length) *length = m_ListLength;
  return m_SimpList != nullptr;
}

bool ZConstantFrameRate::behaviourPlaying() const {
  ZBaseModel* model = m_pView ? m_pView->GetModel() : nullptr;
  ZBhvBehaviorManager* behaviours = model ? model->GetBhvBehaviorManager() : nullptr;
  return behaviours && behaviours->IsPlaying();
}

// Does nothing when already active, without a list or in render mode 4. The working modes are
// reloaded because AdjustDetail may have changed m_IncMode from 1 to 0 during the previous run.
void ZConstantFrameRate::Start() {
  if (!m_SimpList || !m_pView || m_pView->GetRenderMode() == 4 || m_bActive) return;
  m_DecMode = m_DecModeSetting;
  m_IncMode = m_IncModeSetting;
  m_IncOnIdleMode = m_IncOnIdleModeSetting;
  m_WaitCounter = 0;
  m_bActive = true;
  m_bFullDetail = true;
  // Passing the target as the measured rate gives direction 0 for targets from 3 to 99. This
  // clears m_PrevDirection left from an earlier run and brings the position into range without a
  // step in either direction.
  AdjustDetail(m_TargetFrameRate);
  SetZelvarSimplificationOptions(m_Level, m_ListIndex);
  StartTimer();
}

// Clears the overwrite attributes that carry the simplification, so the closing Update draws the
// plain scene. The timer goes before that Update, leaving no client that could start another
// refinement.
void ZConstantFrameRate::Stop() {
  if (!m_SimpList || !m_bActive || !m_pView) return;
  {
    zv_detail::ZOpenKey view(m_pView->GetViewKey());
    ZC_Open_Segment("ttext");
    ZC_Flush_Contents(".", "everything");
    ZC_Close_Segment();
  }
  m_bActive = false;
  {
    zv_detail::ZOpenKey overwrite(m_pView->GetOverwriteKey());
    ZUtility::UnsetAttributes();
  }
  ZC_Control_Update_By_Key(m_pView->GetViewKey(), "redraw everything");
  m_pView->SetShadowRegenerationMode(true);
  StopTimer();
  m_pView->Update();
}

// Replaces any earlier client, so at most one is registered for this controller. Tick receives
// this as its data pointer, which is why the client must be gone before the controller is.
void ZConstantFrameRate::StartTimer() {
  ZTManager* timers = ZTManager::GetCurrentZTManager();
  if (m_pTimerClient) {
    timers->UnRegisterClient(m_pTimerClient);
    delete m_pTimerClient;
  }
  m_pTimerClient = new ZTClient(0.01f, ZTCStylePeriodicSkip, &ZConstantFrameRate::Tick, this);
  m_pTimerClient->SetNextRequest(now() + 0.01f);
  timers->RegisterClient(m_pTimerClient);
}

void ZConstantFrameRate::StopTimer() {
  if (!m_pTimerClient) return;
  ZTManager::GetCurrentZTManager()->UnRegisterClient(m_pTimerClient);
  delete m_pTimerClient;
  m_pTimerClient = nullptr;
}

// Compares eleven camera values exactly, with no tolerance, so the smallest movement counts as a
// change. The projection is read but not compared. With update false the stored camera stays as it
// was, and a later call reports the same change again.
bool ZConstantFrameRate::ViewpointHasChanged(bool update) {
  if (!m_pView) return false;
  const ZC_KEY scene = m_pView->GetSceneKey();
  float position[3] = {0, 0, 0}, target[3] = {0, 0, 0}, up[3] = {0, 0, 0}, width = 0, height = 0;
  char projection[4096] = "";
  ZC_PShow_Net_Camera(1, &scene, position, target, up, &width, &height, projection);
  const float camera[11] = {target[0], target[1], target[2], position[0], position[1], position[2],
                            up[0],     up[1],     up[2],     width,       height};
  for (int i = 0; i < 11; ++i)
    if (camera[i] != m_LastCamera[i]) {
      if (update) std::copy(camera, camera + 11, m_LastCamera);
      return true;
    }
  return false;
}

void ZConstantFrameRate::UpdateLevel(int level, int index) {
  if (m_SimpList && index >= 0 && index < m_ListLength && m_SimpList[index])
    m_SimpList[index]->Update(this, level);
}

// Draws one frame and decides what the next one may learn from it. A still view or activity type 1
// is drawn without measuring; otherwise the update is timed, and the result is kept in
// m_MeasuredFrameRate for the next call.
void ZConstantFrameRate::Watch() {
  if (!m_pView || !m_SimpList) return;
  const bool changed = ViewpointHasChanged(true);
  // The view counts as still only if the camera, watched activity of type 3 and behaviours are all
  // quiet. A pending measurement is dropped here, so a rate from an earlier movement cannot steer
  // the next one.
  if (!changed && !(m_ActivityType == 3 && m_bWatchActivity) && !behaviourPlaying()) {
    {
      zv_detail::ZOpenKey overwrite(m_pView->GetOverwriteKey());
      // m_bIdleArmed is false once IncreaseDetailTemp has set its culling heuristics, so this
      // removes them before the frame is drawn.
      if (!m_bIdleArmed) unsetHeuristicsIfAny();
    }
    UpdateLevel(m_Level, m_ListIndex);
    m_bMeasurementPending = false;
    return;
  }
  const bool wasFull = m_bFullDetail;
  if (m_ActivityType == 1) {
    UpdateLevel(m_Level, m_ListIndex);
    m_ActivityType = 0;
    return;
  }
  m_bIdleArmed = true;
  // A frame may take twice its target time before it is interrupted: a target of 10 gives 1 / 5 =
  // 0.2 seconds.
  const float limit = 1.0f / (0.5f * m_TargetFrameRate);
  // The previous frame's rate is applied before this one is drawn, so a correction always lags its
  // measurement by one frame.
  if (m_bMeasurementPending) {
    AdjustDetail(m_MeasuredFrameRate);
    m_bMeasurementPending = false;
  }
  m_ActivityType = 0;
  if (m_Level != 0 || m_ListIndex != 0) m_bFullDetail = false;
  SetZelvarSimplificationOptions(m_Level, m_ListIndex);

  const long viewKey = m_pView->GetViewKey();
  {
    zv_detail::ZOpenKey view(viewKey);
    ZC_Set_Driver_Options("display interrupted update = off");
  }
  ZC_Control_Update_By_Key(viewKey, "clear stats");
  // At the lowest detail there is nothing coarser to fall back on, so that frame runs without a
  // time limit.
  if (!IsLowestDetail()) m_pView->SetMaximumUpdateTime(limit);
  const float t0 = now();
  UpdateLevel(m_Level, m_ListIndex);
  const float t1 = now();
  m_pView->SetMaximumUpdateTime(0);
  {
    zv_detail::ZOpenKey view(viewKey);
    ZC_Set_Driver_Options("display interrupted update = on");
  }
  const bool interrupted = m_pView->GetUpdateInterrupted() != 0;
  if (interrupted) m_bFullDetail = false;

  const float d = t1 - t0;
  int drawn = 0;
  // A time this short can mean a very quick frame or no drawing at all. The segment count, cleared
  // just before the update, tells them apart.
  if (d < 0.0001f) {
    char info[256] = "";
    ZC_Show_Device_Info_By_Key(viewKey, "segments", info);
    drawn = std::atoi(info);
  }
  if (d <= 0.0001f && drawn <= 0) return;  // nothing was drawn: nothing to learn

  // An interrupted frame is incomplete, so detail drops and the frame is drawn again at once. If
  // the view had full detail and took under 0.4 seconds, this is skipped, but m_bFullDetail is now
  // false and the next frame is judged normally.
  if ((!wasFull || d >= 0.4f) && interrupted) {
    MajorDetailDecrease();
    SetZelvarSimplificationOptions(m_Level, m_ListIndex);
    UpdateLevel(m_Level, m_ListIndex);
    return;
  }
  // In increase mode 2 a frame under 20 ms gains three steps directly, bypassing the wait in
  // AdjustDetail, and leaves no measurement pending.
  if (d < 0.02f && m_IncModeSetting == 2) {
    ChangeDetail(-3);
    return;
  }
  // A fully restored view adjusts nothing on ordinary frames.
  m_MeasuredFrameRate = (!wasFull || d >= 0.4f) ? 1.0f / (d + 0.0001f) : m_TargetFrameRate;
  m_bMeasurementPending = true;
}

// Direction 1 means less detail and -1 more. For a target of 10, c is 3: a rate below 7 lowers
// detail and one above 11.5 asks for more. In between, the previous direction holds until the rate
// crosses the target, so after a raise at 12 a rate of 10.5 still counts as fast.
void ZConstantFrameRate::AdjustDetail(float fps) {
  const float t = m_TargetFrameRate;
  const float c = t <= 15 ? 3.0f : t <= 17 ? 4.0f : t <= 25 ? 5.0f : 7.0f;
  const float f = std::min(fps, 99.0f);
  const int e = t <= 10 ? 2 : 1;
  int direction = 0;
  if (t > f + c)
    direction = 1;
  else if (t < f - c / 2)
    direction = -1;
  else if (m_PrevDirection == -1 && t < f)
    direction = -1;
  else if (m_PrevDirection == 1 && t > f)
    direction = 1;
  m_PrevDirection = direction;

  bool increased = false;
  if (direction == 1) {
    m_WaitCounter = 0;
    if (t > f && m_DecMode != 0) {
      ++m_Level;
      if (m_IncMode == 1) m_IncMode = 0;
      // A drop right after a raise shows that the raise was too much, so the next one must wait
      // longer: 5 frames more for targets up to 10, otherwise 10 more.
      if (m_bRecentlyIncreased) m_WaitThreshold += 10 / e;
    }
  } else if (direction == -1) {
    // Lowering acts at once, but raising needs an unbroken run of fast frames: with a threshold of
    // 10, the eleventh triggers it. Any other direction restarts the count.
    if (++m_WaitCounter > m_WaitThreshold) {
      m_WaitCounter = 0;
      if (m_IncMode != 0) {
        --m_Level;
        increased = true;
        // A successful raise shortens the next wait, down to a floor. For targets up to 10 the
        // threshold goes from 10 to 6 and then stays at 5.
        m_WaitThreshold = std::max(m_WaitThreshold - 8 / e, 10 / e);
      }
    }
  } else {
    m_WaitCounter = 0;
  }
  // Below 3 frames per second five more steps are taken on top of the single one above, so a very
  // slow scene recovers quickly.
  if (f < 3 && m_bEmergencyDecrease) {
    ChangeDetail(5);
    if (m_IncMode == 1) m_IncMode = 0;
  }
  // The single steps above can leave the level one outside its entry's range; this moves it into
  // the neighbouring entry.
  AdjustListPointers(m_Level, m_ListIndex);
  m_bRecentlyIncreased = increased;
}

// Positive deltas go towards coarser detail, and both ends of the list clamp. Crossing into the
// next entry costs no step: with ranges 0..1 and 0..4, delta 3 from entry 0 level 0 uses one step
// to reach level 1, then lands on entry 1 level 2. Passing both output pointers makes a trial move
// that leaves the stored position alone.
void ZConstantFrameRate::ChangeDetail(int delta, int* levelOut, int* indexOut) {
  int& level = levelOut ? *levelOut : m_Level;
  int& index = indexOut ? *indexOut : m_ListIndex;
  if (!m_SimpList || m_ListLength <= 0 || delta == 0) return;
  index = std::max(0, std::min(index, m_ListLength - 1));
  if (delta > 0) {
    int steps = delta;
    for (;;) {
      const ZConstFRSimpType* type = m_SimpList[index];
      if (level + steps <= type->m_MaxLevel) {
        level += steps;
        return;
      }
      if (index == m_ListLength - 1) {
        level = type->m_MaxLevel;
        return;
      }
      steps -= std::max(0, type->m_MaxLevel - level);
      ++index;
      level = m_SimpList[index]->m_MinLevel;
    }
  }
  int steps = -delta;
  for (;;) {
    const ZConstFRSimpType* type = m_SimpList[index];
    if (level - steps >= type->m_MinLevel) {
      level -= steps;
      return;
    }
    if (index == 0) {
      level = type->m_MinLevel;
      return;
    }
    steps -= std::max(0, level - type->m_MinLevel);
    --index;
    level = m_SimpList[index]->m_MaxLevel;
  }
}

// Corrects by one entry at most and discards any excess: level 7 in a range of 0..4 becomes the
// next entry's minimum level. It suits positions that are one step out; ChangeDetail handles
// longer moves.
void ZConstantFrameRate::AdjustListPointers(int& level, int& index) {
  if (!m_SimpList || m_ListLength <= 0) return;
  if (index >= m_ListLength) index = m_ListLength - 1;
  if (index < 0) index = 0;
  const ZConstFRSimpType* type = m_SimpList[index];
  if (level < type->m_MinLevel) {
    if (index == 0) {
      level = type->m_MinLevel;
    } else {
      --index;
      level = m_SimpList[index]->m_MaxLevel;
    }
  } else if (level > type->m_MaxLevel) {
    if (index == m_ListLength - 1) {
      level = type->m_MaxLevel;
    } else {
      ++index;
      level = m_SimpList[index]->m_MinLevel;
    }
  }
}

// Not a pure query: it first normalises the stored level and index, so the comparison works on a
// valid position.
bool ZConstantFrameRate::IsLowestDetail() {
  AdjustListPointers(m_Level, m_ListIndex);
  return m_SimpList && m_ListLength > 0 && m_ListIndex == m_ListLength - 1 &&
         m_Level == m_SimpList[m_ListIndex]->m_MaxLevel;
}

// Simplifications accumulate along the list: entries before the current one stay at their maximum,
// the current one gets the level, and later ones are reset. Attributes are cleared first so that
// nothing from the previous position lingers.
void ZConstantFrameRate::SetZelvarSimplificationOptions(int level, int index) {
  if (!m_pView || !m_SimpList) return;
  zv_detail::ZOpenKey overwrite(m_pView->GetOverwriteKey());
  ZUtility::UnsetAttributes();
  for (int i = 0; i < m_ListLength; ++i) {
    ZConstFRSimpType* type = m_SimpList[i];
    if (i < index)
      type->Set(this, type->m_MaxLevel);
    else if (i == index)
      type->Set(this, level);
    else
      type->Reset(this);
  }
}

// Scales the drop to the size of the list: 12 levels in total give 3 steps, while 10 or fewer give
// 1.
void ZConstantFrameRate::MajorDetailDecrease() {
  const int n = GetTotalDetailLevelNum();
  ChangeDetail(n > 10 ? n / 4 : 1);
}

void ZConstantFrameRate::MajorDetailIncrease() {
  if (!m_SimpList || m_ListLength <= 0) return;
  AdjustListPointers(m_Level, m_ListIndex);
  int level = m_Level, index = m_ListIndex;
  const ZConstFRSimpType* type = m_SimpList[index];
  // The move is tried on copies. If it would leave the current entry, only the boundary is crossed
  // and the remaining steps are dropped, so detail cannot jump deep into the finer entry.
  ChangeDetail(type->m_MaxLevel - type->m_MinLevel <= 10 ? -1 : -3, &level, &index);
  if (index == m_ListIndex) {
    m_Level = level;
  } else if (m_ListIndex > 0) {
    --m_ListIndex;
    m_Level = m_SimpList[m_ListIndex]->m_MaxLevel;
  }
}

// Runs idle refinement once the view has rested for 0.2 seconds with no started operator, activity
// or playing behaviour. It clears m_ActivityType at the end, so activity must be reported again to
// hold off the next tick.
bool ZConstantFrameRate::Tick(float, float, void* data) {
  auto* self = static_cast<ZConstantFrameRate*>(data);
  if (!self) return true;
  if (!self->m_bActive) {
    self->m_ActivityType = 0;
    return true;
  }
  // A nonzero stamp marks a pause of one second. Ticks within it return early and leave
  // m_ActivityType untouched.
  if (self->m_DelayStamp != 0) {
    if (now() - self->m_DelayStamp < 1.0f) return true;
    self->m_DelayStamp = 0;
  }
  ZBaseView* view = self->m_pView;
  ZBaseOperator* op = view ? view->GetCurrentOperator() : nullptr;
  if (view && view->GetIdleTime() > 0.2f && (!op || !op->OperatorStarted()) && self->m_ActivityType == 0 &&
      !self->behaviourPlaying())
    self->IncreaseDetailTemp();
  if (self->m_ActivityType == 3) self->m_bIdleArmed = true;
  if (self->m_bDelayRequested) {
    self->m_DelayStamp = now();
    self->m_bDelayRequested = false;
  }
  self->m_ActivityType = 0;
  return true;
}

// Refines in slices. The first armed call sets up the attributes and may draw for 0.35 seconds;
// later ticks get 0.15 seconds each until an update completes uninterrupted. m_Level and
// m_ListIndex are not changed, so movement resumes at the detail it had before.
void ZConstantFrameRate::IncreaseDetailTemp() {
  if (!m_pView || !m_SimpList) return;
  if (m_bDisableIncreaseTemp || (m_bFullDetail && !m_bIdleArmed)) return;
  float limit = 0.15f;
  if (m_bIdleArmed) {
    SetZelvarSimplificationOptions(m_SimpList[0]->m_MinLevel, 0);
    {
      zv_detail::ZOpenKey overwrite(m_pView->GetOverwriteKey());
      ZUtility::UnsetAttributes();
      ZC_Set_Heuristics("culling = (maximum extent = 100, maximum extent mode = defer)");
    }
    // Disarming stops later ticks from repeating the setup, and clearing m_bFullDetail keeps them
    // coming until the picture is complete.
    m_bIdleArmed = false;
    m_bFullDetail = false;
    limit = 0.35f;
  }
  m_pView->SetMaximumUpdateTime(limit);
  m_pView->InternalUpdate();
  m_pView->SetMaximumUpdateTime(0);
  if (m_pView->GetUpdateInterrupted()) return;  // the next idle tick goes on
  {
    zv_detail::ZOpenKey overwrite(m_pView->GetOverwriteKey());
    unsetHeuristicsIfAny();
    ZC_Control_Update_By_Key(m_pView->GetViewKey(), "unset redraw");
  }
  m_bFullDetail = true;
}

// Searches from the current entry back to entry 1 for an LOD type and falls back to entry 0. If
// that is not an LOD type either, no options are set. The options go to the segment the caller has
// open.
void ZConstantFrameRate::AdjustLodOptions() {
  if (!m_SimpList || m_ListLength <= 0) return;
  ZConstFRSimpType* found = nullptr;
  for (int i = std::min(m_ListIndex, m_ListLength - 1); i >= 1 && !found; --i) {
    const ConstFRType type = m_SimpList[i]->GetType();
    if (type == FrLodClamp || type == FrLodThreshold) found = m_SimpList[i];
  }
  if (!found) found = m_SimpList[0];
  if (found->GetType() == FrLodClamp) {
    ZC_Set_Rendering_Options(
        Z_FORMAT_TEXT("lod, lodo =(clamp=%d, fallback = coarsest)", found->m_MaxLevel).text());
  } else if (found->GetType() == FrLodThreshold) {
    // Adding 1 keeps the divisor above zero when the maximum level is 0. A maximum level of 4
    // gives 301 / 25 = 12.04.
    const float threshold = 301.0f / (static_cast<float>(found->m_MaxLevel + 1) * 5.0f);
    ZC_Set_Rendering_Options(
        Z_FORMAT_TEXT("lod, lodo = (threshold = %f, no clamp, fallback = coarsest)", threshold).text());
  } else {
    return;
  }
  ZC_Set_Rendering_Options("tessellation=(cylinder=(24,12,6,4,2))");
}

// Applies only when entry 1 is of type FrExtent. Clearing m_bFullDetail makes Watch use the next
// frame's real time instead of assuming the target rate.
void ZConstantFrameRate::AdjustDefaultDetailLevelToModel() {
  if (!m_SimpList || m_ListLength < 2 || m_SimpList[1]->GetType() != FrExtent) return;
  m_ListIndex = 1;
  m_Level = 1;
  AdjustListPointers(m_Level, m_ListIndex);
  m_bFullDetail = false;
}

ZConstFRSimpType* ZConstantFrameRate::GetSimpType(ConstFRType type) {
  for (int i = 0; m_SimpList && i < m_ListLength; ++i)
    if (m_SimpList[i]->GetType() == type) return m_SimpList[i];
  return nullptr;
}

// Gives the position counted from 1 across all entries. With ranges 0..1 and 0..4, entry 1 level 2
// is 2 + 2 + 1 = 5, out of the 7 that GetTotalDetailLevelNum reports.
int ZConstantFrameRate::GetDetailLevelNum() {
  if (!m_SimpList || m_ListLength <= 0) return 0;
  const int index = std::max(0, std::min(m_ListIndex, m_ListLength - 1));
  int n = 0;
  for (int i = 0; i < index; ++i) n += m_SimpList[i]->m_MaxLevel - m_SimpList[i]->m_MinLevel + 1;
  return n + (m_Level - m_SimpList[index]->m_MinLevel) + 1;
}

int ZConstantFrameRate::GetTotalDetailLevelNum() {
  int n = 0;
  for (int i = 0; m_SimpList && i < m_ListLength; ++i)
    n += m_SimpList[i]->m_MaxLevel - m_SimpList[i]->m_MinLevel + 1;
  return n;
}
