#include "rendering/ZImUtility.h"

#include "rendering/ZImManager.h"

void ZImUtility::RegisterCallbacks() {
  ZImManager* m = ZImManager::GetCurrentZImManager();
  m->RegisterOneCallback("ZImUtility_suppress_3d_geometry", reinterpret_cast<void*>(&suppress_3d_geometry));
  m->RegisterOneCallback("ZImUtility_draw_gradiated_window_background",
                         reinterpret_cast<void*>(&draw_gradiated_window_background));
}

void ZImUtility::suppress_3d_geometry(const zic_rendition_s*, const ZIC_Geometry_s*) {}
