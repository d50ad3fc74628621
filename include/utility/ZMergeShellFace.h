#pragma once
// ZMergeShellFace: a face of a shell that inserted points split: a tree whose leaves are the faces of the
// result. Nodes own their children and indices; nodes are not copied.
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class Z_API ZMergeShellFace {
 public:
  ZMergeShellFace();
  ~ZMergeShellFace();
  ZMergeShellFace(const ZMergeShellFace&) = delete;
  ZMergeShellFace& operator=(const ZMergeShellFace&) = delete;

  // Copies the count and indices of a face-list entry (a positive count).
  void Init(const int* entry);
  // Whether every edge runs along the first edge's direction (within 0.00001).
  bool CheckIfColinear(const ZPoint* points) const;
  // Where the ray from point along direction (100 × its length) meets the face's plane, and whether
  // that lies inside the face. Faces of more than 256 corners are never hit.
  bool CheckHit(const ZPoint& point, const ZPoint& direction, const ZPoint* points, ZPoint* hit) const;
  ZMergeShellFace* FindHitFace(const ZPoint& point, const ZPoint& direction, const ZPoint* points, ZPoint* hit);
  ZMergeShellFace* FindHitFaceRecursive(const ZPoint& point, const ZPoint& direction, const ZPoint* points,
                                        ZPoint* hit);
  int GetLength() const { return GetLengthRecursive(0); }
  int GetLengthRecursive(int length) const;
  int AddToFacelist(int* faceList) const { return AddToFacelistRecursive(faceList, 0); }
  int AddToFacelistRecursive(int* faceList, int offset) const;
  // Halves the node (a triangle) at the midpoint of its first edge, stored at points[index].
  void Divide(int index, ZPoint* points);
  // Splits the leaf into one triangle per edge around point `next`, and with split halves each;
  // `next` advances past the points used, whose indices go to added while count < capacity.
  void MakeChildFaces(int& next, ZPoint* points, bool split, int* added, int* count, int capacity = 0);

  ZMergeShellFace* m_pChildren;
  int m_VertexCount;  // 0: a dropped degenerate face
  int* m_pIndices;
  int m_ChildCount;
};
