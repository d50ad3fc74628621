#pragma once
// ZSelectionSet: the selection (or the highlighting) of one view. This holds the list and its
// life cycle; selecting by segment, entity or region arrives with the selection module.
#include <vector>

#include "foundation/ZExport.h"

class ZBaseView;
class ZSelectionItem;

class Z_API ZSelectionSet {
 public:
  explicit ZSelectionSet(ZBaseView* view, bool emitSignals = true);
  ZSelectionSet(const ZSelectionSet&) = delete;
  ZSelectionSet& operator=(const ZSelectionSet&) = delete;
  virtual ~ZSelectionSet();
  virtual void Init();

  virtual void DeSelectAll();
  virtual void DeleteSelection();
  int GetSize() const { return static_cast<int>(m_Items.size()); }
  ZBaseView* GetView() const { return m_pView; }

 private:
  ZBaseView* m_pView;
  bool m_bEmitSignals;
  std::vector<ZSelectionItem*> m_Items;
};
