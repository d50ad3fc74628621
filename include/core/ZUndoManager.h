#pragma once
// ZUndoManager: a view's undo history of camera and modelling-matrix changes. Items undo and redo
// by swapping the state they hold with the current one, so one item serves both ways.
#include <cstddef>
#include <vector>

#include "../foundation/ZCamera.h"
#include "../foundation/ZExport.h"

class ZBaseView;

// One step of the undo history; the base does nothing. Undo and Redo swap the held state with the
// current one.
class Z_API ZUndoItem {
 public:
  ZUndoItem() = default;
  virtual ~ZUndoItem() = default;
  // immediate: no animated transition and no forced redraw.
  virtual void Undo(bool immediate) { (void)immediate; }
  virtual void Redo(bool immediate) { (void)immediate; }
  virtual const char* GetName() { return "ZUndoItem"; }
};

// The view's camera before a change, eased back into place on undo.
class Z_API ZUndoItemCamera : public ZUndoItem {
 public:
  // Captures the view's current camera.
  explicit ZUndoItemCamera(ZBaseView* view);
  // Sets the held camera (eased from the current one unless immediate, when the view eases) and
  // keeps the camera it replaced. No camera message, listener event or signal.
  void Undo(bool immediate) override;
  void Redo(bool immediate) override { Undo(immediate); }
  const char* GetName() override { return "ZUndoItemCamera"; }
  ZCamera* GetCamera() { return &m_Camera; }

 private:
  ZCamera m_Camera;
  ZBaseView* m_pView;
};

// The modelling matrices of count segments, the matrix of key i at index 16 i. A segment without a
// matrix reads as the identity; a key whose segment is gone is passed over.
class Z_API ZUndoItemMatrix : public ZUndoItem {
 public:
  // Copies count keys and count x 16 floats; the caller keeps its arrays. A count below 0 counts as 0.
  ZUndoItemMatrix(ZBaseView* view, int count, const long* keys, const float* matrices);
  ZUndoItemMatrix(const ZUndoItemMatrix&) = delete;
  ZUndoItemMatrix& operator=(const ZUndoItemMatrix&) = delete;
  ~ZUndoItemMatrix() override;
  // Sets the held matrices (eased unless immediate, when the view eases), keeps those replaced and,
  // unless immediate, redraws; shadows are off meanwhile.
  void Undo(bool immediate) override;
  void Redo(bool immediate) override { Undo(immediate); }
  const char* GetName() override { return "ZUndoItemMatrix"; }
  int GetCount() const { return m_Count; }
  // Copy the count keys, or the count x 16 floats, into out.
  void GetKey(long* out) const;
  long* GetKey() { return m_pKeys; }
  void GetMatrix(float* out) const;
  float* GetMatrix() { return m_pMatrices; }

 private:
  int m_Count;
  float* m_pMatrices;
  long* m_pKeys;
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
  // Steps undone or redone (or that would be, in a dry run, which moves nothing). Each step costs
  // the same however long the history is.
  int Undo(int count, bool dryRun = false, bool immediate = false);
  int Redo(int count, bool dryRun = false, bool immediate = false);
  void Flush();
  // The current item, one of the two markers, or null in a new manager.
  ZUndoItem* Peek() const { return m_pCurrent; }
  // The whole history, oldest first; does not nest. The end puts the cursor back where it was.
  void BeginUndoItemIteration();
  ZUndoItem* GetNextUndoItem();
  void EndUndoItemIteration();
  // The newest item of that name anywhere in the history (also after current), or null; walks back
  // from the newest item and stops at the first match.
  ZUndoItem* FindNewest(const char* name) const;
  // Undoes every applied item at once and returns the view to its oldest recorded state, eased when
  // the view eases; the items stay redoable.
  void Reset(ZBaseView* view);

 private:
  // Position of current in the history: -1 before the oldest (start marker or null), size at or
  // past the end marker.
  std::ptrdiff_t currentIndex() const;

  std::vector<ZUndoItem*> m_History;
  std::ptrdiff_t m_CurrentIndex;  // valid when current is an item of the history
  ZUndoItem* m_pCurrent;
  ZUndoItem m_Start;
  ZUndoItem m_End;
  size_t m_Cursor, m_SavedCursor;
};
