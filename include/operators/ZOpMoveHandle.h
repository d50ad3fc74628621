#pragma once
// ZOpMoveHandle: picks an object, shows a manipulator on it, highlights the handle under the cursor
// and drags a handle under its constraint: plane, ray and view-plane handles move the object,
// rotation handles turn it, scale handles scale it and the on/off handle deletes it. The
// object-manipulation listeners hear of every drag step; each drag is one undo step.
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"

class Z_API ZOpMoveHandle : public ZBaseOperator {
 public:
  // With pickObjects a press away from a handle picks the object to show handles on.
  ZOpMoveHandle(ZBaseView* view = nullptr, bool pickObjects = true, int repeat = 0, int capture = 1);
  ~ZOpMoveHandle() override;

  int OnLButtonDown(ZEventInfo& e) override;
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  int OnLButtonUp(ZEventInfo& e) override;
  int OnNoButtonDownAndMove(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpMoveHandle"; }

  // Forgets the handle and the object.
  void Reset();
  long FindHandle(ZEventInfo& e);
  long FindObject(ZEventInfo& e, long current, bool skipCurrent);
  // A manipulator with every kind of handle around the object at or above key.
  void SetupObject(long key);

  long GetHandleKey() const { return m_HandleKey; }
  long GetObjectKey() const { return m_ObjectKey; }

 private:
  long m_HandleKey;
  long m_ObjectKey;
  bool m_bPickObjects;
  // The dragged segment's matrix from before the drag, recorded for undo at the first step.
  float m_MatrixBefore[16];
  bool m_bUndoArmed;
};
