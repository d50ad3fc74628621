#include "rendering/ZUtilityAntialiasing.h"

ZUtilityAntialiasing::~ZUtilityAntialiasing() = default;

void ZUtilityAntialiasing::Show(int passes) {
  m_Passes = passes;
  m_bShown = true;
}

void ZUtilityAntialiasing::Hide() { m_bShown = false; }
