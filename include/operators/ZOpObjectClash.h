#pragma once
// ZOpObjectClash: drags the selection as the translate operator does and, at every step, shows in a
// selection set of its own what the moved objects hit: by world box ('w'), screen box ('d'), shells
// ('s', the default) or enclosure ('e'); 'p' also draws where the moved shells cut the hit ones.
#include <vector>

#include "../foundation/ZExport.h"
#include "ZOpObjectTranslate.h"

class ZSelectionSet;
class ZSmartSelItem;
class ZSelectionItem;

class Z_API ZOpObjectClash : public ZOpObjectTranslate {
 public:
  ZOpObjectClash(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);
  // A copy has its own clash selection and key list.
  ZOpObjectClash(const ZOpObjectClash& other);
  ZOpObjectClash& operator=(const ZOpObjectClash&) = delete;
  ~ZOpObjectClash() override;

  int OnLButtonDown(ZEventInfo& e) override;
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  int OnLButtonUp(ZEventInfo& e) override;
  // The translate operator's restore, with nothing grabbed while it runs.
  int OnLButtonDblClk(ZEventInfo& e) override;
  int OnKeyDown(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpObjectClash"; }
  void UpdateKeyList(void* data) override;

  // Room for the cut curves of one moved shell with one hit shell.
  static constexpr int kMaxPolylines = 3200;
  static constexpr int kMaxPolylineFloats = 10000;

 protected:
  void SetSelectMode(int mode);
  void GrabSelectionSet();
  void RestoreSelectionSet();
  // Moves the selection by one step and lists what it hits; a drag step also records the undo step
  // once per drag.
  void ClashDetect(ZEventInfo& e, bool dragStep = true);
  int SelectByWorldVolume(ZSelectionItem* item);
  int SelectByScreenVolume(ZSelectionItem* item);
  int SelectByShell(ZSelectionItem* item);
  int SelectByEnclosure(ZSelectionItem* item);
  void GetWorldVolume(long key, ZPoint& min, ZPoint& max);
  void GetScreenVolume(long key, ZPoint& min, ZPoint& max);
  // Hands every hit of the current selection result to the clash selection.
  void ProcessSelectionResults(long shell, float* points);
  void IntersectPolyline(long shell, float* points);
  // 3 clash, 1 in, 2 out, -1 when it cannot tell.
  int TestEnclosure(long shell, float* points);

  bool m_bSavedSpritingMode;
  ZSelectionSet* m_pClashSelection;
  int m_SelectMode;
  int m_bIntersection;
  long m_TempKey;

 private:
  void init();
  // Closes the shell bracket, clears the cut curves and makes the moved segments selectable again.
  void endClashing();
  int volumeTest(ZSelectionItem* item, bool screen);
  void volumeIn(long key, const char* space, ZPoint& min, ZPoint& max);
  // The hit's key path (element first) for the current result.
  std::vector<long> hitPath();
  void intersectWith(long shell, float* points, long hit, const std::vector<long>& hitPath);
  int enclosureOf(long shell, float* points, long hit, const std::vector<long>& hitPath);

  // Whether this press opened a shell-selection bracket.
  bool m_bShellBracket;
  // Set while the operator changes the view selection itself: its signals are not reactions.
  bool m_bGrabbing;
  // Set while the double click restores: selection changes then grab nothing.
  bool m_bRestoring;
  std::vector<int> m_PolylineLengths;
  std::vector<float> m_PolylinePoints;
};
