#include "rendering/ZImUtility.h"

#include "rendering/ZImManager.h"

void ZImUtility::RegisterCallbacks() {
  ZImManager* m = ZImManager::GetCurrentZImManager();
  m->RegisterOneCallback("ZImUtility_suppress_3d_geometry", reinterpret_cast<void*>(&suppress_3d_geometry));
}

void ZImUtility::suppress_3d_geometry(const zic_rendition_s*, const ZIC_Geometry_s*) {}
