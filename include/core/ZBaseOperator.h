#pragma once
// ZBaseOperator: the base of every interactive tool. A mouse listener bound to one view; it turns
// the mouse-move notification into five drag notifications by the buttons held, gives middle and
// right double clicks to the press handlers, deletes the view's selection on backspace, and answers
// 1 (not handled) everywhere else.
#include "../core/ZEventInfo.h"
#include "../core/ZEventListener.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class ZBaseView;

class Z_API ZBaseOperator : public ZMouseListener {
 public:
  ZBaseOperator(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);
  ZBaseOperator(const ZBaseOperator& other);
  ZBaseOperator& operator=(const ZBaseOperator& other);
  // Unregisters from the view's event manager and makes the view forget it when it is current.
  ~ZBaseOperator() override;

  int OnLButtonDown(ZEventInfo& e) override;
  int OnMouseMove(ZEventInfo& e) override;
  int OnLButtonUp(ZEventInfo& e) override;
  int OnLButtonDblClk(ZEventInfo& e) override;
  int OnMButtonDown(ZEventInfo& e) override;
  int OnMButtonUp(ZEventInfo& e) override;
  int OnMButtonDblClk(ZEventInfo& e) override;
  int OnRButtonDown(ZEventInfo& e) override;
  int OnRButtonUp(ZEventInfo& e) override;
  int OnRButtonDblClk(ZEventInfo& e) override;
  int OnMouseWheel(ZEventInfo& e) override;
  int OnKeyDown(ZEventInfo& e) override;
  int OnKeyUp(ZEventInfo& e) override;

  // A plain operator on the same view with repeat 0 and capture 1.
  virtual ZBaseOperator* Clone();
  virtual bool OperatorStarted() { return m_bOpStarted; }
  virtual const char* GetName() { return "<Operator>"; }
  virtual int OnLButtonDownAndMove(ZEventInfo& e);
  virtual int OnMButtonDownAndMove(ZEventInfo& e);
  virtual int OnRButtonDownAndMove(ZEventInfo& e);
  virtual int OnLRButtonDownAndMove(ZEventInfo& e);
  virtual int OnNoButtonDownAndMove(ZEventInfo& e);
  virtual int OnTimer(ZEventInfo& e);

  ZBaseView* GetView() const { return m_pView; }
  void SetView(ZBaseView* view) { m_pView = view; }
  int Repeat() const { return m_Repeat; }
  int Capture() const { return m_Capture; }
  void SetOperatorStarted(bool started) { m_bOpStarted = started; }
  void SetFirstPoint(const ZPoint& p) { m_ptFirst = p; }
  void SetNewPoint(const ZPoint& p) { m_ptNew = p; }
  ZPoint GetFirstPoint() const { return m_ptFirst; }
  ZPoint GetNewPoint() const { return m_ptNew; }

 protected:
  // Whether the key (or its owner segment, for geometry) is a segment named "cutting grids".
  bool IsSpecialKey(long key);

  bool m_bOpStarted;
  int m_Repeat;
  int m_Capture;
  ZPoint m_ptFirst;
  ZPoint m_ptNew;
  ZBaseView* m_pView;
  // Kept for object drags: the view's shadow mode and cut-geometry visibility before the drag.
  int m_SavedShadowMode;
  int m_SavedCutGeometryVisibility;
};
