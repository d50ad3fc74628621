/*
 * Spins a clicked object three full turns about its centre on a timer, then puts its old matrix
 * back. A click either stops the spinner already driving the picked segment or creates a heap copy
 * of the operator that animates on its own and deletes itself when it unregisters. Animate
 * prepares and tags the segment, draws a box and joins the timer manager; Tick then rebuilds the
 * matrix from the elapsed time. However a spin ends, UnRegister takes away the tag, the box and
 * the registry entry, so the registry lists running spinners only.
 */
#include "operators/ZTCObjectRotate.h"

#include <cstring>
#include <map>

#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZEventInfo.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/detail/ZEntityPick.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

using zv_detail::ZOpenKey;

// Live spinners by the segment they drive.
std::map<long, ZTCObjectRotate*>& registry() {
  static std::map<long, ZTCObjectRotate*> spinners;
  return spinners;
}

bool isLive(long key) {
  if (key == -1) return false;
  char status[64] = "";
  ZC_Show_Key_Status(key, status);
  return std::strcmp(status, "invalid") != 0;
}

bool isSegment(long key) {
  if (!isLive(key)) return false;
  char type[64] = "";
  ZC_Show_Key_Type(key, type);
  return std::strcmp(type, "segment") == 0;
}

long segmentOf(long key) {
  if (isSegment(key)) return key;
  ZC_KEY owner = -1;
  if (isLive(key)) ZC_Show_Owner_By_Key(key, &owner);
  return owner;
}

}  // namespace

ZTCObjectRotate::ZTCObjectRotate(ZBaseView* view, int repeat, int capture)
    : ZBaseOperator(view, repeat, capture), ZTClient(0.1f, 0, nullptr, nullptr), m_Running(0), m_Angle(0),
      m_Duration(10.0f), m_StartTime(-1.0f), m_SpinKey(-1), m_SpinSegment(-1), m_bDeleteOnUnRegister(false),
      m_bHadMatrix(false), m_SavedMatrix(), m_SignalCookie(0) {}

// Takes over the view and timing settings but not the saved matrix or the signal cookie: the
// cookie belongs to the other object's own registration, and Animate fills in both for this one.
ZTCObjectRotate::ZTCObjectRotate(ZTCObjectRotate* other)
    : ZBaseOperator(other->m_pView, other->m_Repeat, other->m_Capture), ZTClient(0.1f, 0, nullptr, nullptr),
      m_Running(other->m_Running), m_Angle(other->m_Angle), m_Duration(other->m_Duration),
      m_StartTime(other->m_StartTime), m_SpinKey(other->m_SpinKey), m_SpinSegment(other->m_SpinSegment),
      m_bDeleteOnUnRegister(false), m_bHadMatrix(other->m_bHadMatrix), m_SavedMatrix(), m_SignalCookie(0) {}

ZTCObjectRotate::ZTCObjectRotate(const ZTCObjectRotate& other) = default;
ZTCObjectRotate& ZTCObjectRotate::operator=(const ZTCObjectRotate& other) = default;

ZTCObjectRotate::~ZTCObjectRotate() {
  m_bDeleteOnUnRegister = false;  // already going
  if (m_Running) UnRegister();
  auto it = registry().find(m_SpinSegment);
  if (it != registry().end() && it->second == this) registry().erase(it);
}

ZTCObjectRotate* ZTCObjectRotate::FindSpinner(long segment) {
  auto it = registry().find(segment);
  return it == registry().end() ? nullptr : it->second;
}

int ZTCObjectRotate::OnLButtonDown(ZEventInfo& e) {
  if (m_Running) {
    UnRegister();
    return 0;
  }
  long key = -1;
  if (!GetSelection(e, &key)) return 0;
  if (SearchAndDestroyZTCOR(key)) return 0;
  while (IsSpecialKey(key)) {
    ZC_KEY owner = -1;
    ZC_Show_Owner_By_Key(key, &owner);
    key = owner;
  }
  auto* spinner = new ZTCObjectRotate(this);
  // The flag has to be set before Animate, which deletes the spinner at once if it finds no
  // segment to turn. After Animate the pointer may be dangling, so nothing here uses it.
  spinner->SetDeleteOnUnRegister();
  spinner->Animate(key);
  return 0;
}

bool ZTCObjectRotate::GetSelection(ZEventInfo& event, long* key) {
  *key = -1;
  if (!m_pView) return false;
  {
    ZOpenKey construction(m_pView->GetConstructionKey());
    ZC_Flush_Contents(".", "geometry");
  }
  *key = zoperators::PickEntity(m_pView, event.GetMouseWindowPos(), "./scene/overwrite");
  return *key != -1;
}

bool ZTCObjectRotate::SearchAndDestroyZTCOR(long key) {
  const ZC_KEY segment = segmentOf(key);
  if (segment == -1) return false;
  long value = 0;
  if (!ZC_PShow_One_Net_User_Index(1, &segment, kTag, &value)) return false;
  // The tag may come from a file: only a spinner that is alive now is followed.
  for (const auto& entry : registry()) {
    if (reinterpret_cast<long>(entry.second) != value) continue;
    // UnRegister erases this entry from the map and so invalidates the loop's iterator; returning
    // straight away keeps the loop from advancing it.
    entry.second->UnRegister();
    return true;
  }
  return false;
}

void ZTCObjectRotate::Animate(long key) {
  m_Running = 1;
  m_Angle = 0;
  if (key != -1) m_SpinKey = key;
  while (IsSpecialKey(m_SpinKey)) {
    ZC_KEY owner = -1;
    ZC_Show_Owner_By_Key(m_SpinKey, &owner);
    m_SpinKey = owner;
  }
  m_SpinSegment = segmentOf(m_SpinKey);
  if (m_SpinSegment == -1 || !m_pView) {
    m_Running = 0;
    m_SpinKey = m_SpinSegment = -1;
    if (m_bDeleteOnUnRegister) delete this;
    return;
  }
  if (m_SpinSegment != m_SpinKey) {
    // Only this item spins: it moves into a segment of its own when it has company.
    int count = 0;
    {
      ZOpenKey owner(m_SpinSegment);
      ZC_Begin_Contents_Search(".", "geometry, subsegments");
      ZC_Show_Contents_Count(&count);
      ZC_End_Contents_Search();
      // A lone item lets its owner turn. With two or more, a new child segment takes the item so
      // that its neighbours keep still; the item stays in that child after the spin.
      if (count > 1) {
        const long own = ZC_Open_Segment("");
        ZC_Move_By_Key(m_SpinKey, ".");
        ZC_Close_Segment();
        m_SpinSegment = own;
      }
    }
  }
  // A spinner that still drives this segment (its tag lost) stops first.
  if (ZTCObjectRotate* old = FindSpinner(m_SpinSegment)) old->UnRegister();
  m_bHadMatrix = ZC_Show_Modelling_Matrix_By_Key(m_SpinSegment, m_SavedMatrix) == 1;
  ZPoint low, high;
  ZC_Compute_Circumcuboid_By_Key(m_SpinKey, &low.x, &high.x);
  m_Centre = ZPoint((low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2);
  {
    ZOpenKey spin(m_SpinSegment);
    ZC_Set_User_Index(kTag, reinterpret_cast<long>(this));
    ZC_Open_Segment("ztcor_temp");
    ZC_Set_Edge_Weight(2.0f);
    ZC_Set_Line_Weight(2.0f);
    ZC_Set_Color_By_Index("edges", 4);
    ZC_Set_Selectability("everything = off");
    ZC_Set_Visibility("faces = off, markers = off, lights = off, cutting planes = off, edges = on");
    ZUtility::InsertBox(&low, &high);
    ZC_Close_Segment();
  }
  registry()[m_SpinSegment] = this;
  ZC_Show_Time(&m_StartTime);
  SetInterval(0.01f);
  SetNextRequest(m_StartTime + 0.01f);
  SetStyle(ZTCStylePeriodicSkip);
  m_SignalCookie = m_pView->SetSignalNotify(1, &ZTCObjectRotate::signal_callback, this);
  ZDB::GetZTManager()->RegisterClient(this);
  m_pView->Update();
}

bool ZTCObjectRotate::Tick(float request_time, float actual_time) {
  if (!isSegment(m_SpinSegment)) {
    UnRegister();
    return false;
  }
  if (request_time - m_StartTime > m_Duration) {
    {
      ZOpenKey spin(m_SpinSegment);
      ZC_UnSet_Modelling_Matrix();
      if (m_bHadMatrix) ZC_Append_Modelling_Matrix(m_SavedMatrix);
    }
    UnRegister();  // may delete this: the manager does not touch a client that returned false
    return false;
  }
  const float t = (actual_time - m_StartTime) / m_Duration;
  // Speeds up over the first half and slows down over the second, meeting at 0.5. At a quarter of
  // the time e = 2 * 0.0625 = 0.125, so the angle is 135 degrees; at half time it is 540 and at
  // the end 1080.
  const float e = actual_time < m_StartTime + m_Duration / 2 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
  m_Angle = e * 3 * 360;
  {
    ZOpenKey spin(m_SpinSegment);
    // m_Angle is the whole turn since the start, not a step, so the matrix of the last tick has to
    // go first. The saved matrix is appended after the spin, which keeps the object's own
    // placement.
    ZC_UnSet_Modelling_Matrix();
    ZPoint axis(1, 1, 1);
    RotateSegmentLocally(m_SpinSegment, &axis, &m_Centre, m_Angle);
    if (m_bHadMatrix) ZC_Append_Modelling_Matrix(m_SavedMatrix);
  }
  if (m_pView) m_pView->Update();
  return true;
}

// Flips axis in place for right-handed scenes, (1,1,1) becoming (-1,1,-1). A caller that kept the
// axis between calls would see it flip each time; Tick makes a new one per call.
void ZTCObjectRotate::RotateSegmentLocally(long key, ZPoint* axis, ZPoint* centre, float angle) {
  ZOpenKey open(key);
  char handedness[64] = "";
  const ZC_KEY path = key;
  ZC_PShow_Net_Handedness(1, &path, handedness);
  if ((m_pView && m_pView->GetHandedness() == 1) || std::strcmp(handedness, "right") == 0) {
    axis->x = -axis->x;
    axis->z = -axis->z;
  }
  ZC_Translate_Object(-centre->x, -centre->y, -centre->z);
  ZC_Rotate_Object_Offaxis(axis->x, axis->y, axis->z, angle);
  ZC_Translate_Object(centre->x, centre->y, centre->z);
}

// Leaves the modelling matrix alone: only the timeout in Tick restores it, so a spin stopped by a
// click stays at the angle it had reached.
void ZTCObjectRotate::UnRegister() {
  ZDB::GetZTManager()->UnRegisterClient(this);
  m_Running = 0;
  // The tag and the box go whenever the segment is still there, with or without the view: a tag left
  // behind would travel into saved files.
  if (isSegment(m_SpinSegment)) {
    ZOpenKey spin(m_SpinSegment);
    long value = 0;
    if (ZC_Show_One_User_Index(kTag, &value)) ZC_UnSet_One_User_Index(kTag);
    if (ZC_QShow_Existence("ztcor_temp", "self") > 0) ZC_Delete_Segment("ztcor_temp");
  }
  if (m_pView) {
    if (m_SignalCookie) m_pView->UnSetSignalNotify(m_SignalCookie);
    m_SignalCookie = 0;
    m_pView->Update();
  }
  // This lookup needs m_SpinSegment, so it comes before the reset to -1. The test against this
  // keeps an entry that belongs to another spinner.
  auto it = registry().find(m_SpinSegment);
  if (it != registry().end() && it->second == this) registry().erase(it);
  m_SpinKey = m_SpinSegment = -1;
  if (m_bDeleteOnUnRegister) delete this;
}

bool ZTCObjectRotate::OnSignal(int signal) {
  if (signal != 1) return false;
  // The view is given up first, so UnRegister makes no call on it. After UnRegister this may be
  // deleted, so only a constant is returned.
  m_pView = nullptr;
  m_SignalCookie = 0;
  UnRegister();
  return true;
}

bool ZTCObjectRotate::signal_callback(int signal, void*, void* user_data) {
  return static_cast<ZTCObjectRotate*>(user_data)->OnSignal(signal);
}
