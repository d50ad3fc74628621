#pragma once
// Small read-only views onto a shell that lives in the graphics system: the whole shell, one of its
// regions, one face, one edge, and a per-vertex scalar array. Selection reads regions and edges
// through them.
//
// A ZShellObject reads the graphics system's own face list (no copy): it must not outlive the shell,
// and any edit of the shell's faces invalidates it. Face numbers count faces in face-list order from
// 0; holes belong to the face before them and are not faces of their own.
#include <vector>

#include "../foundation/ZExport.h"

class ZShellRegion;

// The whole shell of a key: its face list as the graphics system holds it, faces by number and their
// regions.
class Z_API ZShellObject {
 public:
  explicit ZShellObject(long key);
  // Asks the face-list pointer again and copies the other's face offsets.
  ZShellObject(const ZShellObject& other);
  ZShellObject& operator=(const ZShellObject&) = delete;
  ~ZShellObject();

  long GetKey() const { return m_Key; }
  int GetFlistLen() const { return m_FlistLen; }
  // The graphics system's face list (null for a key without one).
  const int* GetFlist() const { return m_Flist; }
  // Copies GetFlistLen ints.
  void GetFlist(int* out) const;
  int GetFaceCount() const;
  // Face-list offset of the face; -1 for a face the list does not hold.
  int GetFaceFlistIndex(int face);
  // The region's faces, owned by the result (the caller deletes it).
  ZShellRegion* GetRegion(int region);

 private:
  void buildOffsets();

  int m_FlistLen;
  const int* m_Flist;
  std::vector<int> m_Offsets;
  bool m_bOffsetsBuilt;
  long m_Key;
};

// One face of a shell: its corners and its edges.
class Z_API ZShellFace {
 public:
  ZShellFace(ZShellObject* object, int face);
  int GetPointCount() const { return m_PointCount; }
  int GetEdgeCount() const { return m_PointCount; }
  // Edge i as (lower, higher) vertex index: (vertex i, vertex i + 1), the last one closing the face;
  // (0, 0) for i outside 0 … point count - 1.
  void GetEdge(int i, int& first, int& second) const;
  // Opens the shell and edge i for attribute changes; CloseEdge closes both.
  void OpenEdge(int i) const;
  void CloseEdge() const;

 private:
  ZShellObject* m_pObject;
  int m_Face;
  int m_PointCount;
  int m_Offset;
};

// The faces of one region of a shell.
class Z_API ZShellRegion {
 public:
  ZShellRegion(ZShellObject* object, int region);
  ZShellRegion(const ZShellRegion&) = delete;
  ZShellRegion& operator=(const ZShellRegion&) = delete;
  int GetRegion() const { return m_Region; }
  // Asks the graphics system again (the stored faces are those of construction).
  int GetFaceCount() const;
  int GetStoredFaceCount() const { return static_cast<int>(m_Faces.size()); }
  // Face i of the region (a face of no points for i out of range).
  ZShellFace GetFace(int i) const;
  const std::vector<int>& GetFaces() const { return m_Faces; }

 private:
  ZShellObject* m_pObject;
  int m_Region;
  std::vector<int> m_Faces;
};

// An edge, always kept as (lower, higher).
class Z_API ZShellEdge {
 public:
  ZShellEdge() = default;
  ZShellEdge(int a, int b) { Set(a, b); }
  void Set(int a, int b) {
    m_First = a < b ? a : b;
    m_Second = a < b ? b : a;
  }
  int GetFirst() const { return m_First; }
  int GetSecond() const { return m_Second; }
  bool operator<(const ZShellEdge& o) const {
    return m_First < o.m_First || (m_First == o.m_First && m_Second < o.m_Second);
  }
  bool operator==(const ZShellEdge& o) const { return m_First == o.m_First && m_Second == o.m_Second; }

 private:
  int m_First = 0;
  int m_Second = 0;
};

// One scalar (findex) value per vertex of a shell or mesh.
class Z_API ZShellVertexData {
 public:
  ZShellVertexData();
  ZShellVertexData(const ZShellVertexData&) = delete;
  ZShellVertexData& operator=(const ZShellVertexData&) = delete;
  ~ZShellVertexData();
  // -1 resets; otherwise stores the key, its type and vertex count, and zeroed data of that many values.
  void SetKey(long key);
  // Copies count values (a negative count or null values store none).
  void SetFIndexData(int count, const float* values);
  const float* GetFIndexData() const { return m_Data.empty() ? nullptr : m_Data.data(); }
  // Copies GetFIndexDataSize values.
  void GetFIndexData(float* out) const;
  int GetFIndexDataSize() const { return static_cast<int>(m_Data.size()); }
  int GetVertexCount() const { return m_VertexCount; }
  long GetKey() const { return m_Key; }
  const char* GetType() const { return m_Type; }

 private:
  void ResetMyself();

  int m_VertexCount;
  std::vector<float> m_Data;
  long m_Key;
  char m_Type[32];
};
