#pragma once
// Reading a subwindow's user options: numbers in the "C" locale, finite only, as many as asked.
#include <cmath>
#include <cstring>

#include "../../foundation/detail/ZCNumber.h"

namespace zv_detail {

// Reads n blank-separated finite floats; false (out partly written) when fewer are there.
inline bool ScanFloats(const char* text, float* out, int n) {
  if (!text) return false;
  const char* p = text;
  const char* end = text + std::strlen(text);
  for (int i = 0; i < n; ++i) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    float v = 0;
    const char* next = c_scan_float(p, end, &v);
    if (!next || next == p || !std::isfinite(v)) return false;
    out[i] = v;
    p = next;
  }
  return true;
}

inline bool ScanInt(const char* text, int* out) {
  if (!text) return false;
  const char* p = text;
  const char* end = text + std::strlen(text);
  while (p < end && *p == ' ') ++p;
  return c_scan_int(p, end, out) != nullptr;
}

}  // namespace zv_detail

// ---- segments of subwindows, shared by both kinds ----
#include <string>
#include <vector>

#include "../../include/core/ZObjectManager.h"
#include "../../include/utility/ZUtility.h"
#include "zelvar/zc.h"

namespace zv_detail {

inline std::vector<long> ChildSegments(long key) {
  std::vector<long> out;
  ZC_Open_Segment_By_Key(key);
  ZC_Begin_Contents_Search(".", "segments");
  char type[64];
  ZC_KEY k = -1;
  while (ZC_Find_Contents(type, &k)) out.push_back(k);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  return out;
}

inline std::string SegmentPath(long key) {
  char path[4096] = "";
  ZC_Show_Segment(key, path);
  return path;
}

// The child segment of that name, -1 when there is none (nothing is made).
inline long ChildNamed(long key, const char* name) {
  if (key == -1) return -1;
  const std::string full = SegmentPath(key) + "/" + name;
  for (long child : ChildSegments(key))
    if (SegmentPath(child) == full) return child;
  return -1;
}

// The "subwindow" scene-object segment at or above key, -1 when the object there is another one.
inline long SubwindowObjectSegment(long key) {
  char name[ZObjectManager::ZObjectTextSize] = "";
  const long segment = ZObjectManager::FindZObjectSegment(key, name, nullptr);
  return segment != -1 && std::strcmp(name, "subwindow") == 0 ? segment : -1;
}

// Takes the segment's modelling matrix off (a mover's offset) and gives it.
inline void TakeModellingMatrix(long segment, float* m) {
  ZC_Open_Segment_By_Key(segment);
  ZUtility::ShowModellingMatrix(m);
  ZC_UnSet_Modelling_Matrix();
  ZC_Close_Segment();
}

}  // namespace zv_detail

#include "../../include/core/ZBaseView.h"
#include "../../include/utility/ZUserOptions.h"

namespace zv_detail {

// A new subwindow segment below the open one, marked and set up as both kinds want it, with its
// child "window" (windowKey). Nothing is left open.
inline long MakeSubwindowSegment(long& windowKey) {
  const long key = ZC_Open_Segment("");
  ZObjectManager::SetZObjectSegment("subwindow");
  ZC_Set_User_Options("swin = true");
  ZC_Set_Handedness("left");
  ZC_Set_Visibility("lights = off, faces = on");
  ZC_Set_Visibility("cutting planes = off");
  ZC_Set_Rendering_Options("no simple shadow, hsra = hzb");
  ZC_Set_Selectability("faces = on");
  windowKey = ZC_Create_Segment("window");
  ZC_Close_Segment();
  return key;
}

// Takes up a stored subwindow: read runs with its "window" child open (made when missing), whose key
// is returned.
template <class Read>
long ReadStoredSubwindow(long key, Read read) {
  ZC_Open_Segment_By_Key(key);
  const long window = ZC_Open_Segment("window");
  read();
  ZC_Close_Segment();
  ZC_Close_Segment();
  return window;
}

// "wtype" and "wappr" of the open window segment; a missing or unreadable one leaves its field.
inline void ReadTypeAndAppearance(ZUserOptions& options, int& type, long& appearance) {
  int v = 0;
  if (ScanInt(options.Show_One_User_Option("wtype"), &v) && options.IsValid()) type = v;
  if (ScanInt(options.Show_One_User_Option("wappr"), &v) && options.IsValid()) appearance = v;
}

// Both kinds listen alike: the mouse ahead of everything, update, fit world and manipulation.
template <class T>
void RegisterSubwindowListeners(ZBaseView* view, T* object, bool on) {
  if (!view) return;
  ZEventManager* events = view->GetEventManager();
  ZEventListener* const listeners[4] = {static_cast<ZMouseListener*>(object), static_cast<ZUpdateListener*>(object),
                                        static_cast<ZFitWorldListener*>(object),
                                        static_cast<ZObjectManipulationListener*>(object)};
  const ZEventListenerType types[4] = {ZMouseListener::GetType(), ZUpdateListener::GetType(),
                                       ZFitWorldListener::GetType(), ZObjectManipulationListener::GetType()};
  const int priorities[4] = {10000010, 5, 5, 10};
  for (int i = 0; i < 4; ++i)
    if (on)
      events->RegisterHandler(listeners[i], types[i], priorities[i]);
    else
      events->UnRegisterHandler(listeners[i], types[i]);
}

}  // namespace zv_detail
