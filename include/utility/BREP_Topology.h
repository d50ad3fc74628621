#pragma once
// Bookkeeping for hosts that turn a boundary-representation model into geometry: faces by number,
// edges and vertices by the host's own pointer-sized identifiers (kept whole as hash keys). The
// topology owns its face and edge records; the vertex markers it inserts stay in the segment tree.
// Records are not copied: they own their tables.
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

struct vhash_s;
struct vlist_s;
class BREP_Topology;

// One edge, shared by the faces that list it: the key the host gave it and two values free for the
// host.
class Z_API BREP_Edge {
 public:
  explicit BREP_Edge(long key) : m_Key(key), m_First(-1), m_Second(-1) {}
  long m_Key;
  long m_First;   // free for the host
  long m_Second;  // free for the host
};

// One face by number, with its co-edges in the order added.
class Z_API BREP_Face {
 public:
  explicit BREP_Face(long number);
  ~BREP_Face();
  BREP_Face(const BREP_Face&) = delete;
  BREP_Face& operator=(const BREP_Face&) = delete;

  // The topology's edge of that identifier (made with key when missing) appended to this face's
  // co-edges; an edge shared by two faces is one record and keeps the key given first.
  BREP_Edge* AddCoEdge(BREP_Topology* topology, void* id, long key);
  vlist_s* GetCoEdges() { return m_pCoEdges; }
  long GetNumber() const { return m_Number; }

 private:
  vlist_s* m_pCoEdges;
  long m_Number;
};

// The faces and edges of one model, and the vertex markers inserted for it; owns the face and edge
// records.
class Z_API BREP_Topology {
 public:
  BREP_Topology();
  ~BREP_Topology();
  BREP_Topology(const BREP_Topology&) = delete;
  BREP_Topology& operator=(const BREP_Topology&) = delete;

  BREP_Face* AddFace(long number);
  BREP_Face* GetFace(long number);
  // Null before the first AddFace.
  BREP_Face* GetCurrentFace() { return m_pCurrentFace; }
  BREP_Edge* AddEdge(void* id, long key);
  BREP_Edge* FindEdge(void* id);
  // Inserts a marker at the point into the open segment and records its key.
  long AddVertex(void* id, ZPoint point);
  // -1 for an unknown identifier.
  long FindVertex(void* id);

 private:
  vhash_s* m_pFaces;
  vhash_s* m_pEdges;
  vhash_s* m_pVertices;
  BREP_Face* m_pCurrentFace;
};
