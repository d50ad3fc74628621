#pragma once
// ZUtilityAntialiasing: a view's supersampled picture, shown as the window background while it
// stands in for normal drawing.
#include "foundation/ZExport.h"

class ZBaseView;

class Z_API ZUtilityAntialiasing {
 public:
  explicit ZUtilityAntialiasing(ZBaseView* view) : m_pView(view), m_Passes(0), m_bShown(false) {}
  ZUtilityAntialiasing(const ZUtilityAntialiasing&) = delete;
  ZUtilityAntialiasing& operator=(const ZUtilityAntialiasing&) = delete;
  virtual ~ZUtilityAntialiasing();
  void Show(int passes);
  void Hide();
  bool IsShown() const { return m_bShown; }

 private:
  ZBaseView* m_pView;
  int m_Passes;
  bool m_bShown;
};
