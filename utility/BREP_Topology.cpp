/*
 * Keeps the faces, edges and vertices of a boundary representation in three hash tables, so that
 * an edge used by several faces is one shared object. The topology owns faces and edges, while a
 * face's list only refers to edges. Vertices are kept as the keys of markers inserted into the
 * scene.
 */
#include "utility/BREP_Topology.h"

#include "foundation/vhash.h"
#include "foundation/vlist.h"
#include "zelvar/zc.h"

#include <cstdint>
#include <cstdlib>

namespace {

vhash_key_t idKey(const void* id) { return reinterpret_cast<vhash_key_t>(id); }
vhash_key_t numberKey(long number) { return static_cast<vhash_key_t>(number); }

}  // namespace

BREP_Face::BREP_Face(long number) : m_pCoEdges(vlist_create(std::malloc, std::free)), m_Number(number) {}

// Frees the list alone: its edges belong to the topology, and another face may list them too.
BREP_Face::~BREP_Face() { vlist_delete(m_pCoEdges); }

// The key counts only for an id seen for the first time; a known edge keeps the key it has.
BREP_Edge* BREP_Face::AddCoEdge(BREP_Topology* topology, void* id, long key) {
  BREP_Edge* edge = topology->FindEdge(id);
  if (!edge) edge = topology->AddEdge(id, key);
  vlist_add_last(m_pCoEdges, edge);
  return edge;
}

BREP_Topology::BREP_Topology()
    : m_pFaces(vhash_create(10, std::malloc, std::free)), m_pEdges(vhash_create(10, std::malloc, std::free)),
      m_pVertices(vhash_create(10, std::malloc, std::free)), m_pCurrentFace(nullptr) {}

BREP_Topology::~BREP_Topology() {
  // Items go before the tables that lead to them. Vertex entries are integers held in pointer
  // slots, so they need no delete.
  vhash_item_map_function(m_pFaces, [](void* item, vhash_key_t, void*) { delete static_cast<BREP_Face*>(item); },
                          nullptr);
  vhash_item_map_function(m_pEdges, [](void* item, vhash_key_t, void*) { delete static_cast<BREP_Edge*>(item); },
                          nullptr);
  vhash_delete(m_pFaces);
  vhash_delete(m_pEdges);
  vhash_delete(m_pVertices);
}

BREP_Face* BREP_Topology::AddFace(long number) {
  m_pCurrentFace = new BREP_Face(number);
  vhash_insert_item(m_pFaces, numberKey(number), m_pCurrentFace);
  return m_pCurrentFace;
}

BREP_Face* BREP_Topology::GetFace(long number) {
  return static_cast<BREP_Face*>(vhash_lookup(m_pFaces, numberKey(number)));
}

BREP_Edge* BREP_Topology::AddEdge(void* id, long key) {
  BREP_Edge* edge = new BREP_Edge(key);
  vhash_insert_item(m_pEdges, idKey(id), edge);
  return edge;
}

BREP_Edge* BREP_Topology::FindEdge(void* id) { return static_cast<BREP_Edge*>(vhash_lookup(m_pEdges, idKey(id))); }

long BREP_Topology::AddVertex(void* id, ZPoint point) {
  const long key = ZC_Insert_Marker(point.x, point.y, point.z);
  vhash_insert_item(m_pVertices, idKey(id), reinterpret_cast<void*>(static_cast<intptr_t>(key)));
  return key;
}

long BREP_Topology::FindVertex(void* id) {
  void* item = nullptr;
  // Tests the lookup's result, not the item, so a stored key of 0 still counts as found.
  if (!vhash_lookup_item(m_pVertices, idKey(id), &item)) return -1;
  return static_cast<long>(reinterpret_cast<intptr_t>(item));
}
