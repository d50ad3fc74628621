/*
 * Connects drawing functions to the graphics system in two steps: a function is first defined
 * under a name, and a segment is then told by that name what to run at a drawing point. Setting,
 * unsetting and showing a callback act on the open segment; the overloads with a key open that
 * segment around the same work and close it again. The manager itself is held by ZDB, from where
 * the callback classes fetch it.
 */
#include "rendering/ZImManager.h"

#include "utility/ZUtility.h"

#include <cstdio>
#include <cstring>

#include "core/ZDB.h"
#include "core/ZErrorManager.h"
#include "rendering/ZConstantFrameRate.h"
#include "rendering/ZDebugZBuffer.h"
#include "rendering/ZImCuttingGeometry.h"
#include "rendering/ZImHideOverlappedText.h"
#include "rendering/ZImUtility.h"
#include "rendering/ZUtilityAntialiasing.h"
#include "zelvar/zc.h"

ZImManager* ZImManager::GetCurrentZImManager() { return ZDB::GetZImManager(); }

void ZImManager::RegisterCallbacks() {
  // Each class registers its own names; classes without callbacks register nothing. The text filter
  // and the cutting-geometry capture take their places after the bounding boxes.
  ZFrSolidBBox::RegisterCallbacks();
  ZFrWireframeBBox::RegisterCallbacks();
  ZImHideOverlappedText::RegisterCallbacks();
  ZImCuttingGeometry::RegisterCallbacks();
  ZUtilityAntialiasing::RegisterCallbacks();
  ZDebugZBuffer::RegisterCallbacks();
  ZImErrorHandler::RegisterCallbacks();
  ZImUtility::RegisterCallbacks();
  ZUtility::RegisterCallbacks();
}

void ZImManager::RegisterOneCallback(const char* name, void* function) {
  if (!name) return;
  ZC_Define_Callback_Name(name, reinterpret_cast<ZC_Void_Routine>(function));
}

void ZImManager::RegisterOneCallback(const char* name, void* function, const char* point) {
  if (!name) return;
  ZC_Define_Callback_Name_For_Point(name, reinterpret_cast<ZC_Void_Routine>(function), point);
}

void ZImManager::UnRegisterOneCallback(const char* name) {
  if (name) ZC_UnDefine_Callback_Name(name);
}

void ZImManager::SetCallback(const char* point, const char* name) {
  char text[4096];
  // A text that does not fit is not set at all rather than cut into another callback.
  const int n = std::snprintf(text, sizeof text, "%s = %s", point ? point : "", name ? name : "");
  // The longest text that is set has 4095 characters plus its closing zero. A usual one reads
  // "draw text = ZImHideOverlappedText_defer_text".
  if (n < 0 || n >= static_cast<int>(sizeof text)) return;
  ZC_Set_Callback(text);
}

void ZImManager::SetCallback(long key, const char* point, const char* name) {
  ZC_Open_Segment_By_Key(key);
  SetCallback(point, name);
  ZC_Close_Segment();
}

void ZImManager::UnSetOneCallback(const char* point) {
  if (point) ZC_UnSet_One_Callback(point);
}

void ZImManager::UnSetOneCallback(long key, const char* point) {
  ZC_Open_Segment_By_Key(key);
  UnSetOneCallback(point);
  ZC_Close_Segment();
}

// Leaves out as an empty text when the point does not occur in the segment's callback list, and
// otherwise writes what is set there. The size of out is not passed in, so the caller must provide
// room for 4096 bytes.
void ZImManager::ShowCallback(const char* point, char* out) {
  if (!out) return;
  out[0] = '\0';
  if (!point || !ZC_Show_Existence("callbacks")) return;
  char all[4096] = "";
  ZC_Show_Callback(all);
  all[sizeof all - 1] = '\0';
  if (std::strstr(all, point)) {
    char one[4096] = "";
    ZC_Show_One_Callback(point, one);
    one[sizeof one - 1] = '\0';
    std::memcpy(out, one, std::strlen(one) + 1);
  }
}
