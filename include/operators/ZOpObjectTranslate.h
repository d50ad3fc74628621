#pragma once
// ZOpObjectTranslate: drags every selected segment parallel to the screen (with Shift, in depth),
// one undo step per drag, and tells the peers where they went at the release. A double click moves
// the segments back to the oldest placement the undo history recorded for them.
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

namespace zoperators {
class ZKeyList;
}

class Z_API ZOpObjectTranslate : public ZBaseOperator {
 public:
  ZOpObjectTranslate(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);
  // A copy keeps a key list and signal registrations of its own.
  ZOpObjectTranslate(const ZOpObjectTranslate& other);
  ZOpObjectTranslate& operator=(const ZOpObjectTranslate&) = delete;
  ~ZOpObjectTranslate() override;

  int OnLButtonDown(ZEventInfo& e) override;
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  int OnLButtonUp(ZEventInfo& e) override;
  int OnLButtonDblClk(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpObjectTranslate"; }

  // Rebuilds the key list from the selection (the argument is not used).
  virtual void UpdateKeyList(void* data);

 protected:
  // The translation of one drag step for the segment first on the path (innermost first), in its
  // object coordinates, at the depth of its centre; always 0.
  int GetMatrix(ZEventInfo& e, int pathCount, const long* pathKeys, float* matrix);
  int UpdateMousePos(ZEventInfo& e);
  // Lists the selected segments (each given a private copy of its instance), sprites them when the
  // view asks, and draws HiddenLine as HiddenLineFast meanwhile.
  void Init();
  // Undoes what Init set up and empties the list.
  void Cleanup();
  // The key (a segment) with "cutting grids" segments replaced by their owner.
  long MovedSegment(long key);

  ZPoint m_ptLastWorld;
  ZPoint m_ptLastViewpoint;
  bool m_bSelectedOnPress;
  bool m_bUndoRecorded;
  zoperators::ZKeyList* m_pKeyList;
  ZPoint m_ptPrevWindow;
  unsigned long m_SelectCookie;
  unsigned long m_DeselectCookie;

 private:
  static bool selectionChanged(int signal, void* data, void* user);
  void registerSignals();

  // Whether Init put the view from HiddenLine into HiddenLineFast.
  bool m_bSwitchedRenderMode;
};
