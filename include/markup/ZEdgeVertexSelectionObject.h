#pragma once
// ZEdgeVertexSelectionObject: while Shift and Control are held and no button is down, a mouse move
// highlights, on the shell under the cursor, the face, the nearest edge and its two vertices, and
// outlines the whole entity with its hidden edges dashed (in the scene's "edgevertex" child). A
// click in that state puts a manipulator at the middle of the edge, with move handles and a handle
// turning the object about the edge. One per view, a mouse listener of priority 110.
#include "../core/ZEventListener.h"
#include "../core/ZObjectManager.h"
#include "../foundation/ZExport.h"

class ZBaseView;
class ZEventInfo;

class Z_API ZEdgeVertexSelectionObject : public ZObject, public ZMouseListener {
 public:
  explicit ZEdgeVertexSelectionObject(ZBaseView* view);
  ~ZEdgeVertexSelectionObject() override;
  // Copies listen nowhere.
  ZEdgeVertexSelectionObject(const ZEdgeVertexSelectionObject& other);
  ZEdgeVertexSelectionObject& operator=(const ZEdgeVertexSelectionObject& other);

  const char* GetName() override { return "ev_select"; }

  // Builds scene/edgevertex/"osel_temp": the segment included twice (once with dashed hidden
  // edges) under the net matrix of its owner.
  static void IncludeEntity(ZBaseView* view, long key);

  int OnMouseMove(ZEventInfo& e) override;
  int OnLButtonDown(ZEventInfo& e) override;
  int OnLButtonUp(ZEventInfo& e) override;

  bool IsHighlighted() const { return m_bHighlighted; }
  long GetSegment() const { return m_Segment; }
  const float* GetEdgeStart() const { return m_EdgeStart; }
  const float* GetEdgeEnd() const { return m_EdgeEnd; }

 private:
  void flushHighlight();

  float m_EdgeStart[3];
  float m_EdgeEnd[3];
  long m_Segment;
  ZBaseView* m_pView;
  bool m_bHighlighted;
  bool m_bPressed;
  bool m_bRegistered;
};
