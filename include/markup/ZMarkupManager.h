#pragma once
// ZMarkupManager: the markup layers of one view.
#include "foundation/ZExport.h"

class ZBaseView;

class Z_API ZMarkupManager {
 public:
  explicit ZMarkupManager(ZBaseView* view);
  ZMarkupManager(const ZMarkupManager&) = delete;
  ZMarkupManager& operator=(const ZMarkupManager&) = delete;
  virtual ~ZMarkupManager();
  ZBaseView* GetView() const { return m_pView; }
  // No layer is current until layers arrive with the markup module, so nothing is disabled.
  void DisableCurrentLayer(bool emitMessage);

 private:
  ZBaseView* m_pView;
  long m_CurrentLayerKey;
};
