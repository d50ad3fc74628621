#pragma once
// ZUndoManager: a view's undo history of camera and modelling-matrix changes. Items undo and redo
// by swapping the state they hold with the current one, so one item serves both ways.
#include "../foundation/ZCamera.h"
#include "../foundation/ZExport.h"

class ZBaseView;
struct vlist_s;

class Z_API ZUndoItem {
 public:
  ZUndoItem() = default;
  virtual ~ZUndoItem() = default;
  // immediate: no animated transition and no forced redraw.
  virtual void Undo(bool immediate) { (void)immediate; }
  virtual void Redo(bool immediate) { (void)immediate; }
  virtual const char* GetName() { return "ZUndoItem"; }
};

class Z_API ZUndoItemCamera : public ZUndoItem {
 public:
  // Captures the view's current camera.
  explicit ZUndoItemCamera(ZBaseView* view);
  void Undo(bool immediate) override;
  void Redo(bool immediate) override { Undo(immediate); }
  const char* GetName() override { return "ZUndoItemCamera"; }
  ZCamera* GetCamera() { return &m_Camera; }

 private:
  ZCamera m_Camera;
  ZBaseView* m_pView;
};

class Z_API ZUndoManager {
 public:
  ZUndoManager();
  ZUndoManager(const ZUndoManager&) = delete;
  ZUndoManager& operator=(const ZUndoManager&) = delete;
  virtual ~ZUndoManager();

  // Drops the items after the current one (all of them when everything was undone), appends the
  // item and makes it current. The manager owns it.
  void AddUndoItem(ZUndoItem* item);
  // Steps undone or redone (or that would be, in a dry run, which moves nothing).
  int Undo(int count, bool dryRun = false, bool immediate = false);
  int Redo(int count, bool dryRun = false, bool immediate = false);
  void Flush();
  // The current item, one of the two markers, or null in a new manager.
  ZUndoItem* Peek() const { return m_pCurrent; }
  // The whole history, oldest first; does not nest.
  void BeginUndoItemIteration();
  ZUndoItem* GetNextUndoItem();
  void EndUndoItemIteration();

 private:
  void dropAfter(ZUndoItem* item);
  ZUndoItem* neighbour(ZUndoItem* item, int step) const;

  vlist_s* m_pHistory;
  ZUndoItem* m_pCurrent;
  ZUndoItem m_Start;
  ZUndoItem m_End;
};
