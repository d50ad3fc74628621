#pragma once
// ZOpNetwork: edits a network of nodes joined by straight lines in the model segment "NetworkKey". A left
// click on empty space makes a node, a left drag moves a node with its lines, a right drag from node to
// node joins them; every line is labelled with its length in feet and inches. Nodes, lines and labels
// take small keys of their own from a counter kept with the network, and the connections are stored on
// the nodes, so a saved network is edited again as it was. What is read back from the tree may come
// from a file: stale or short records are skipped, never followed.
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"

class Z_API ZOpNetwork : public ZBaseOperator {
 public:
  explicit ZOpNetwork(ZBaseView* view = nullptr);
  ~ZOpNetwork() override;
  ZOpNetwork(const ZOpNetwork&) = delete;
  ZOpNetwork& operator=(const ZOpNetwork&) = delete;

  int OnLButtonDown(ZEventInfo& e) override;
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  int OnLButtonUp(ZEventInfo& e) override;
  int OnRButtonDown(ZEventInfo& e) override;
  int OnRButtonDownAndMove(ZEventInfo& e) override;
  int OnRButtonUp(ZEventInfo& e) override;

  long GetNetworkKey() const { return m_NetworkKey; }
  long GetNodesKey() const { return m_NodesKey; }

  // The label of a length in model units (feet): "3' 3.0\"" for 3.25, in the "C" locale.
  static void FormatLength(float length, char* out, int size);

 protected:
  long GetNextKey();
  long My_Renumber_Key(long key);
  // With "nodes" open.
  long My_KInsert_Node(float x, float y, float z);
  void My_Edit_Node(long node, float x, float y, float z);
  long Get_Node_Key(long key);
  void My_Open_Node(long node);
  void My_Close_Node();
  bool Show_Node_Position(long node, float& x, float& y, float& z);
  // With "NetworkKey" open.
  long My_KInsert_Line(float x1, float y1, float z1, float x2, float y2, float z2);
  void My_Edit_Line(long line, float x1, float y1, float z1, float x2, float y2, float z2);
  void My_Line_Common(long line, float x1, float y1, float z1, float x2, float y2, float z2);
  void My_Delete_Line(long line);

 private:
  long pickNode(ZEventInfo& e);
  void addConnection(long node, long line, long other);

  long m_NetworkKey;
  long m_NodesKey;
  long m_CurrentNode;
  long m_CurrentLine;
};
