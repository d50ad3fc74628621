#include "markup/ZMarkupManager.h"

ZMarkupManager::ZMarkupManager(ZBaseView* view) : m_pView(view), m_CurrentLayerKey(-1) {}
ZMarkupManager::~ZMarkupManager() = default;
void ZMarkupManager::DisableCurrentLayer(bool) { m_CurrentLayerKey = -1; }
