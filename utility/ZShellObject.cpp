/*
 * Gives access to a shell's face list, faces, edges and regions through its key. ZShellObject
 * holds a pointer obtained from the graphics system and builds a table of face offsets on first
 * use; ZShellFace finds its corners through that table, and ZShellRegion hands out faces by their
 * numbers. Faces and regions keep a plain pointer to the shell object, so it must outlive them.
 * ZShellVertexData stands apart and holds its own array of floats per vertex.
 */
#include "utility/ZShellObject.h"

#include <algorithm>
#include <cstring>

#include "zelvar/zc.h"

namespace {

bool isShellKey(long key) {
  if (key == -1) return false;
  char status[64] = "";
  ZC_Show_Key_Status(key, status);
  if (std::strcmp(status, "invalid") == 0) return false;
  char type[64] = "";
  ZC_Show_Key_Type(key, type);
  return std::strcmp(type, "shell") == 0;
}

}  // namespace

// ---- ZShellObject ----

ZShellObject::ZShellObject(long key) : m_FlistLen(0), m_Flist(nullptr), m_bOffsetsBuilt(false), m_Key(key) {
  if (!isShellKey(key)) return;
  int points = 0;
  ZC_Show_Shell_Size(key, &points, &m_FlistLen);
  if (m_FlistLen > 0) ZC_Show_Geometry_Pointer(key, "face list", &m_Flist);
  // Keeps the length at 0 whenever there is no list, so loops bounded by it never touch a null
  // pointer.
  if (!m_Flist) m_FlistLen = 0;
}

ZShellObject::ZShellObject(const ZShellObject& other)
    : m_FlistLen(other.m_FlistLen), m_Flist(nullptr), m_bOffsetsBuilt(other.m_bOffsetsBuilt), m_Key(other.m_Key) {
  // The pointer is fetched again rather than copied, after checking that the key still names a
  // shell.
  if (m_FlistLen > 0 && isShellKey(m_Key)) ZC_Show_Geometry_Pointer(m_Key, "face list", &m_Flist);
  if (!m_Flist) m_FlistLen = 0;
  m_Offsets = other.m_Offsets;
}

ZShellObject::~ZShellObject() = default;

void ZShellObject::GetFlist(int* out) const {
  if (out && m_Flist) std::copy(m_Flist, m_Flist + m_FlistLen, out);
}

int ZShellObject::GetFaceCount() const {
  int n = 0;
  if (isShellKey(m_Key)) ZC_Show_Shell_Face_Count(m_Key, &n);
  return n;
}

void ZShellObject::buildOffsets() {
  m_bOffsetsBuilt = true;
  m_Offsets.clear();
  // Counts are bounded by what is left of the list, so a broken list ends the walk.
  for (int at = 0; at < m_FlistLen;) {
    const int n = m_Flist[at];
    // Holes get no entry but are stepped over: {3,0,1,2,-3,3,4,5,3,6,7,8} gives offsets 0 and 8.
    // The entry is made before the length test, so a last face that overruns the list is still
    // listed and ZShellFace cuts its point count.
    if (n > 0) m_Offsets.push_back(at);
    // The added 1 covers the count itself and keeps the walk moving past a zero count.
    const long step = 1L + (n < 0 ? -static_cast<long>(n) : n);
    if (step > m_FlistLen - at) break;
    at += static_cast<int>(step);
  }
}

int ZShellObject::GetFaceFlistIndex(int face) {
  if (!m_bOffsetsBuilt) buildOffsets();
  return face >= 0 && face < static_cast<int>(m_Offsets.size()) ? m_Offsets[face] : -1;
}

// The caller owns the returned region and must delete it.
ZShellRegion* ZShellObject::GetRegion(int region) { return new ZShellRegion(this, region); }

// ---- ZShellFace ----

ZShellFace::ZShellFace(ZShellObject* object, int face)
    : m_pObject(object), m_Face(face), m_PointCount(0), m_Offset(-1) {
  if (!object) return;
  m_Offset = object->GetFaceFlistIndex(face);
  if (m_Offset < 0) return;
  const int n = object->GetFlist()[m_Offset];
  // The offset table keeps only faces whose points lie inside the list.
  m_PointCount = std::min(n, object->GetFlistLen() - m_Offset - 1);
}

void ZShellFace::GetEdge(int i, int& first, int& second) const {
  first = second = 0;
  if (i < 0 || i >= m_PointCount) return;
  const int* v = m_pObject->GetFlist() + m_Offset + 1;
  // The last edge wraps to the first corner. Ordering the pair gives two faces the same answer for
  // a shared edge: corners 7, 2, 5 yield (2,7), (2,5) and (5,7).
  const int a = v[i], b = i == m_PointCount - 1 ? v[0] : v[i + 1];
  first = std::min(a, b);
  second = std::max(a, b);
}

void ZShellFace::OpenEdge(int i) const {
  int a = 0, b = 0;
  GetEdge(i, a, b);
  ZC_Open_Geometry(m_pObject->GetKey());
  ZC_Open_Edge(a, b);
}

// Undoes OpenEdge in reverse order, so the two calls must be paired.
void ZShellFace::CloseEdge() const {
  ZC_Close_Edge();
  ZC_Close_Geometry();
}

// ---- ZShellRegion ----

ZShellRegion::ZShellRegion(ZShellObject* object, int region) : m_pObject(object), m_Region(region) {
  if (!object || !isShellKey(object->GetKey())) return;
  int count = 0;
  ZC_MShow_Region_Faces_Count(object->GetKey(), region, &count);
  if (count <= 0) return;
  m_Faces.resize(static_cast<size_t>(count));
  ZC_MShow_Region_Faces(object->GetKey(), region, &count, m_Faces.data());
  // The second call rewrites count, so it is clamped to the space allocated from the first.
  m_Faces.resize(static_cast<size_t>(std::max(0, std::min(count, static_cast<int>(m_Faces.size())))));
}

int ZShellRegion::GetFaceCount() const {
  int count = 0;
  if (m_pObject && isShellKey(m_pObject->GetKey())) ZC_MShow_Region_Faces_Count(m_pObject->GetKey(), m_Region, &count);
  return count;
}

ZShellFace ZShellRegion::GetFace(int i) const {
  // A bad position becomes face -1, which has no offset and yields a face without points.
  return ZShellFace(m_pObject, i >= 0 && i < static_cast<int>(m_Faces.size()) ? m_Faces[i] : -1);
}

// ---- ZShellVertexData ----

ZShellVertexData::ZShellVertexData() : m_VertexCount(0), m_Key(-1) { m_Type[0] = '\0'; }

ZShellVertexData::~ZShellVertexData() { ResetMyself(); }

void ZShellVertexData::ResetMyself() {
  m_Key = -1;
  m_VertexCount = 0;
  m_Data.clear();
  m_Type[0] = '\0';
}

void ZShellVertexData::SetKey(long key) {
  if (key == -1) {
    ResetMyself();
    return;
  }
  m_Key = key;
  char type[256] = "";
  char status[64] = "";
  ZC_Show_Key_Status(key, status);
  // An invalid key keeps the type empty, which also skips the size query below and leaves no
  // vertices.
  if (std::strcmp(status, "invalid") != 0) ZC_Show_Key_Type(key, type);
  std::strncpy(m_Type, type, sizeof m_Type - 1);
  // strncpy adds no terminator when the text fills the buffer.
  m_Type[sizeof m_Type - 1] = '\0';
  int points = 0, flist = 0;
  if (type[0]) ZC_Show_Shell_Size(key, &points, &flist);
  m_VertexCount = std::max(points, 0);
  // The value count follows the array, so a copy out never reads past it.
  m_Data.assign(static_cast<size_t>(m_VertexCount), 0.0f);
}

void ZShellVertexData::SetFIndexData(int count, const float* values) {
  m_Data.clear();
  if (count > 0 && values) m_Data.assign(values, values + count);
}

void ZShellVertexData::GetFIndexData(float* out) const {
  // Copies as many floats as the last SetKey or SetFIndexData stored, so out needs room for that
  // many.
  if (out) std::copy(m_Data.begin(), m_Data.end(), out);
}
