/*
 * Keeps a working copy of a ZC shell or mesh: points, a face list of corner counts each followed
 * by point indices, and optional per-vertex normals, parameters, colours and records. Show fills
 * the arrays from m_Key, the adding methods append to them, and Regenerate sends them back as a
 * new shell or as an edit of the old one. Faces with distinct normals go between BeginAddFaces and
 * EndAddFaces. Pointers handed out reach into these arrays and go stale once an array grows or
 * Show runs. Casting ZPoint to float needs it to stay three packed floats.
 */
#include "utility/ZShellWrapper.h"

#include "foundation/vlist.h"
#include "utility/ZFaceListValidator.h"
#include "zelvar/zc.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// realloc that zeroes the new tail; null count frees.
template <class T>
T* regrow(T* p, long long oldCount, long long newCount) {
  // Callers must store the result over their old pointer: it is freed here, and the realloc below
  // may move the block.
  if (newCount <= 0) {
    std::free(p);
    return nullptr;
  }
  T* q = static_cast<T*>(std::realloc(p, sizeof(T) * static_cast<size_t>(newCount)));
  if (!q) std::abort();  // out of memory: nothing sensible to continue with
  // The zeroed tail matters for an optional array created late: vertices added before it existed
  // then read as zero instead of garbage.
  if (newCount > oldCount) {
    const long long from = std::max(0LL, oldCount);
    std::memset(static_cast<void*>(q + from), 0, sizeof(T) * static_cast<size_t>(newCount - from));
  }
  return q;
}

// INT_MAX / 4 is 536870911, so an int index such as 3 * m_PointCount reaches at most 1610612733
// and still fits.
int clampCapacity(long long c) { return c > INT_MAX / 4 ? INT_MAX / 4 : static_cast<int>(c); }

std::string keyType(long key) {
  char type[64] = "";
  ZC_Show_Key_Type(key, type);
  return type;
}

}  // namespace

// A key of -1 stands for "no shell": Show then leaves the arrays empty, and Regenerate inserts
// rather than edits.
ZShellWrapper::ZShellWrapper()
    : m_PointCount(0), m_FlistLen(0), m_Points(nullptr), m_VParams(nullptr), m_VColors(nullptr),
      m_VNormals(nullptr), m_Flist(nullptr), m_Key(-1), m_FacePos(0), m_FlistCapacity(0), m_PointCapacity(0),
      m_RegionCapacity(0), m_RegionCount(0), m_Regions(nullptr), m_VertexMap(nullptr), m_VertexRecords(nullptr),
      m_VertexMapSize(0) {}

ZShellWrapper::ZShellWrapper(long key) : ZShellWrapper() { Set(key); }

ZShellWrapper::~ZShellWrapper() {
  freeArrays();
  std::free(m_Regions);
  std::free(m_VertexMap);
}

// Pointers, counts and capacities are reset together, because the growing methods take the
// capacity as the true length of each array that is not null. The regions and the vertex map are
// left alone, which is why the destructor frees those two itself.
void ZShellWrapper::freeArrays() {
  std::free(m_Points);
  std::free(m_Flist);
  std::free(m_VNormals);
  std::free(m_VParams);
  std::free(m_VColors);
  std::free(m_VertexRecords);
  m_Points = nullptr;
  m_Flist = nullptr;
  m_VNormals = nullptr;
  m_VParams = nullptr;
  m_VColors = nullptr;
  m_VertexRecords = nullptr;
  m_PointCount = m_FlistLen = m_PointCapacity = m_FlistCapacity = 0;
}

// For -1 an empty shell is inserted without opening a segment here, so the place is the caller's
// choice. Show then replaces the arrays, and whatever was added but not sent with Regenerate is
// lost.
void ZShellWrapper::Set(long key) {
  if (key == -1) key = ZC_Insert_Shell(0, nullptr, 0, nullptr);
  m_Key = key;
  Show();
}

// Turns a grid of rows by columns into points and quads. An empty mesh counts as success and
// leaves the arrays empty; false means the counts pass the capacity limit, and nothing has been
// allocated then.
bool ZShellWrapper::readMesh() {
  int rows = 0, columns = 0;
  ZC_Show_Mesh_Size(m_Key, &rows, &columns);
  if (rows <= 0 || columns <= 0) return true;
  const long long n = static_cast<long long>(rows) * columns;
  // Each quad takes five ints, the count 4 and four indices: a mesh of 3 rows and 4 columns has 12
  // points, 6 quads and a list of 30. A single row gives no quads and a null list.
  const long long quads = static_cast<long long>(rows - 1) * (columns - 1);
  if (n > INT_MAX / 4 || quads * 5 > INT_MAX / 4) return false;
  m_Points = regrow<ZPoint>(nullptr, 0, n);
  ZC_Show_Mesh(m_Key, &rows, &columns, reinterpret_cast<float*>(m_Points));
  m_PointCount = m_PointCapacity = static_cast<int>(n);
  m_FlistCapacity = static_cast<int>(quads * 5);
  m_Flist = regrow<int>(nullptr, 0, m_FlistCapacity);
  for (int r = 0; r + 1 < rows; ++r)
    for (int c = 0; c + 1 < columns; ++c) {
      // Points are stored row by row. With 4 columns, r = 1 and c = 2 give a = 6 and the quad 6,
      // 7, 11, 10, which goes round the cell instead of crossing it.
      const int a = r * columns + c;
      int* f = m_Flist + m_FlistLen;
      f[0] = 4;
      f[1] = a;
      f[2] = a + 1;
      f[3] = a + columns + 1;
      f[4] = a + columns;
      m_FlistLen += 5;
    }
  return true;
}

// Reloads the arrays from the library, dropping parameters, colours and vertex records as well as
// unsent changes. The output pointers may each be null; those filled in still belong to the
// wrapper and must not be freed by the caller.
long ZShellWrapper::Show(int* pointCount, ZPoint** points, int* faceListLength, int** faceList) {
  freeArrays();
  if (m_Key != -1 && keyType(m_Key) == "mesh") {
    readMesh();
  } else if (m_Key != -1) {
    int pc = 0, fl = 0;
    ZC_Show_Shell_Size(m_Key, &pc, &fl);
    if (pc > 0) m_Points = regrow<ZPoint>(nullptr, 0, pc);
    if (fl > 0) m_Flist = regrow<int>(nullptr, 0, fl);
    // The capacities record what was allocated, while the counts below are taken after
    // ZC_Show_Shell has had the chance to write pc and fl.
    m_PointCapacity = pc;
    m_FlistCapacity = fl;
    if (pc > 0 || fl > 0) ZC_Show_Shell(m_Key, &pc, reinterpret_cast<float*>(m_Points), &fl, m_Flist);
    m_PointCount = pc;
    m_FlistLen = fl;
    if (pc > 0) {
      ZC_Open_Geometry(m_Key);
      // Vertex 0 answers for the whole shell: if it has a normal, the normals of all pc vertices
      // are read, otherwise m_VNormals stays null.
      ZC_Open_Vertex(0);
      const bool hasNormal = ZC_Show_Existence("normal") != 0;
      ZC_Close_Vertex();
      ZC_Close_Geometry();
      if (hasNormal) {
        m_VNormals = regrow<ZPoint>(nullptr, 0, pc);
        ZC_MShow_Vertex_Normals(m_Key, 0, pc, reinterpret_cast<float*>(m_VNormals));
      }
    }
  }
  if (pointCount) *pointCount = m_PointCount;
  if (points) *points = m_Points;
  if (faceListLength) *faceListLength = m_FlistLen;
  if (faceList) *faceList = m_Flist;
  return m_Key;
}

// Does nothing when a shell is already attached. Otherwise only the key is set, and the arrays
// keep what was added, ready for Regenerate to send in place.
void ZShellWrapper::SetEmptyShell(long segment, bool child) {
  if (m_Key != -1) return;
  ZC_Open_Segment_By_Key(segment);
  if (child) ZC_Open_Segment("");
  m_Key = ZC_Insert_Shell(0, nullptr, 0, nullptr);
  if (child) ZC_Close_Segment();
  ZC_Close_Segment();
}

// Passes the caller's arrays straight to the library. The wrapper's own arrays do not take them
// over, so Show has to run before methods that read m_Points or m_Flist see this shell. With
// segment -1 the shell goes wherever the caller has a segment open.
long ZShellWrapper::Insert(int pointCount, const ZPoint* points, int faceListLength, const int* faceList,
                           long segment) {
  if (segment != -1) ZC_Open_Segment_By_Key(segment);
  m_Key = ZC_Insert_Shell(pointCount, reinterpret_cast<const float*>(points), faceListLength, faceList);
  if (segment != -1) ZC_Close_Segment();
  return m_Key;
}

// Leaves the segment open: each caller has to match this with ZC_Close_Segment, after its last
// insertion or edit.
void ZShellWrapper::OpenOwnerSegment() {
  long owner = -1;
  ZC_Show_Owner_By_Key(m_Key, &owner);
  ZC_Open_Segment_By_Key(owner);
}

// Sends the arrays to the library. With no points it returns at once, so an existing shell and its
// key stay as they are. Without editInPlace the old shell is deleted and m_Key changes, so keys
// saved elsewhere no longer hold.
void ZShellWrapper::Regenerate(long segment, bool newChild, bool editInPlace) {
  if (m_PointCount == 0) return;
  bool wasEmpty = false;
  // Editing in place needs a shell; without one the arrays are inserted.
  if (editInPlace && m_Key == -1) editInPlace = false;
  if (m_Key != -1) {
    if (!editInPlace) {
      ZC_Delete_By_Key(m_Key);
      m_Key = -1;
    } else {
      // The size is asked of the library, not of m_PointCount, which already counts the points
      // waiting to be sent. An empty shell needs nothing deleted, and it is the one case in which
      // colours are passed on.
      int pc = 0, fl = 0;
      ZC_Show_Shell_Size(m_Key, &pc, &fl);
      wasEmpty = pc == 0;
    }
  }
  const bool opened = segment != -1;
  if (opened) ZC_Open_Segment_By_Key(segment);
  if (!editInPlace) {
    // newChild counts only together with a given segment: with segment -1 the shell goes directly
    // into the segment already open.
    const bool child = opened && newChild;
    if (child) ZC_Open_Segment("");
    m_Key = ZC_Insert_Shell(m_PointCount, reinterpret_cast<const float*>(m_Points), m_FlistLen, m_Flist);
    if (child) ZC_Close_Segment();
  } else {
    // Normals, parameters and colours travel on this path alone; the insertion above carries just
    // points and faces.
    ReplaceWithParameters(m_PointCount, m_Points, m_FlistLen, m_Flist, m_VNormals, m_VParams, 3, m_VColors, wasEmpty);
  }
  if (opened) ZC_Close_Segment();
}

void ZShellWrapper::Replace(int pointCount, const ZPoint* points, int faceListLength, const int* faceList,
                            const ZPoint* normals, bool shellWasEmpty) {
  ReplaceWithParameters(pointCount, points, faceListLength, faceList, normals, nullptr, 0, nullptr, shellWasEmpty);
}

void ZShellWrapper::ReplaceWithParameters(int pointCount, const ZPoint* points, int faceListLength,
                                          const int* faceList, const ZPoint* normals, const float* parameters,
                                          int parametersPerVertex) {
  ReplaceWithParameters(pointCount, points, faceListLength, faceList, normals, parameters, parametersPerVertex,
                        nullptr, false);
}

// Deletes the shell's old contents and inserts the new ones at position 0 under the same key. The
// arrays passed in are not copied into the wrapper although the counts below are, so a caller
// using arrays of its own must load m_Points and m_Flist to match, as Optimize does.
void ZShellWrapper::ReplaceWithParameters(int pointCount, const ZPoint* points, int faceListLength,
                                          const int* faceList, const ZPoint* normals, const float* parameters,
                                          int parametersPerVertex, const float* colors, bool shellWasEmpty) {
  const float* p = reinterpret_cast<const float*>(points);
  if (shellWasEmpty) {
    ZC_Edit_Shell_Points(m_Key, 0, 0, pointCount, p);
    ZC_Edit_Shell_Faces(m_Key, 0, 0, faceListLength, faceList);
  } else {
    int oldPoints = 0, oldLength = 0, oldFaces = 0;
    ZC_Show_Shell_Size(m_Key, &oldPoints, &oldLength);
    ZC_Edit_Shell_Points(m_Key, 0, oldPoints, pointCount, p);
    // Faces are deleted by number but inserted by list length. Two triangles make a list of 8
    // ints, yet 2 is the count to delete, so oldLength cannot serve here.
    ZC_Show_Shell_Face_Count(m_Key, &oldFaces);
    ZC_Edit_Shell_Faces(m_Key, 0, oldFaces, faceListLength, faceList);
  }
  if (normals) ZC_MSet_Vertex_Normals(m_Key, 0, pointCount, reinterpret_cast<const float*>(normals));
  // Parameters are sent as triples; any other number per vertex is passed over without an error.
  if (parameters && parametersPerVertex == 3) ZC_MSet_Vertex_Parameters(m_Key, 0, pointCount, 3, parameters);
  if (colors && shellWasEmpty) ZC_MSet_Vertex_Colors_By_Value(m_Key, "faces", 0, "rgb", pointCount, colors);
  m_PointCount = pointCount;
  m_FlistLen = faceListLength;
}

void ZShellWrapper::GrowPointArray(int n, bool parameters, bool normals) {
  GrowPointArray2(n, parameters, normals, false, false);
}

// Makes room for n more points and creates the optional arrays asked for. One spare slot is kept,
// so growth starts when count + n + 1 reaches the capacity.
void ZShellWrapper::GrowPointArray2(int n, bool parameters, bool normals, bool records, bool colors) {
  // A missing array forces a pass even when there is room: the capacity then stays the same and
  // the new array is allocated at that size.
  const bool missing = (parameters && !m_VParams) || (normals && !m_VNormals) || (records && !m_VertexRecords) ||
                       (colors && !m_VColors);
  if (static_cast<long long>(m_PointCount) + n + 1 < m_PointCapacity && !missing) return;
  long long capacity = m_PointCapacity;
  if (static_cast<long long>(m_PointCount) + n + 1 >= m_PointCapacity) {
    // From 0 the capacity runs 100, 300, 700 and so on; a request larger than that gets exactly
    // count + n.
    capacity = static_cast<long long>(m_PointCapacity) * 2 + 100;
    capacity = std::max(capacity, static_cast<long long>(m_PointCount) + n);
  }
  const int old = m_PointCapacity;
  const int cap = clampCapacity(capacity);
  m_Points = regrow(m_Points, old, cap);
  // Every array present keeps the point capacity, named or not: a shorter one would be written past.
  if (parameters || m_VParams) m_VParams = regrow(m_VParams, m_VParams ? 3LL * old : 0, 3LL * cap);
  if (colors || m_VColors) m_VColors = regrow(m_VColors, m_VColors ? 3LL * old : 0, 3LL * cap);
  if (normals || m_VNormals) m_VNormals = regrow(m_VNormals, m_VNormals ? old : 0, cap);
  if (records || m_VertexRecords) {
    // Each vertex has three ints: normal index, next vertex in the chain, texture index. They are
    // filled with -1 because 0 would be a valid vertex number and would link unrelated chains.
    const long long from = m_VertexRecords ? 3LL * old : 0;
    m_VertexRecords = regrow(m_VertexRecords, from, 3LL * cap);
    for (long long i = from; i < 3LL * cap; ++i) m_VertexRecords[i] = -1;
  }
  m_PointCapacity = cap;
}

// n counts ints of the list, not faces, so callers add one to the corner count for the leading
// count itself.
void ZShellWrapper::GrowFaceArray(int n) {
  if (static_cast<long long>(m_FlistLen) + n + 1 < m_FlistCapacity) return;
  long long capacity = static_cast<long long>(m_FlistCapacity) * 2 + 100;
  capacity = std::max(capacity, static_cast<long long>(m_FlistLen) + n + 1);
  const int cap = clampCapacity(capacity);
  m_Flist = regrow(m_Flist, m_FlistCapacity, cap);
  m_FlistCapacity = cap;
}

void ZShellWrapper::GrowArrays(int n) {
  GrowPointArray(n);
  GrowFaceArray(n);
}

// Regions are stored in order of the calls, and Optimize reads entry i as the region of face i.
// The two agree as long as each face added so far brought a region.
void ZShellWrapper::SetFaceRegion(int region) {
  if (m_RegionCount + 1 >= m_RegionCapacity) {
    const int cap = clampCapacity(static_cast<long long>(m_RegionCapacity) * 2 + 100);
    m_Regions = regrow(m_Regions, m_RegionCapacity, cap);
    m_RegionCapacity = cap;
  }
  m_Regions[m_RegionCount++] = region;
}

void ZShellWrapper::AddPoints(const ZPoint* points, int count, const float* parameters, const ZPoint* normals, bool) {
  if (count <= 0 || !points) return;
  // Sources inside this wrapper's arrays are copied before growing moves them.
  std::vector<ZPoint> own;
  std::vector<float> ownParameters;
  std::vector<ZPoint> ownNormals;
  // The addresses are compared as integers, since ordering pointers into unrelated arrays is not
  // defined. A null base never matches.
  auto inside = [](const void* q, const void* base, size_t bytes) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(q), b = reinterpret_cast<uintptr_t>(base);
    return base && a >= b && a < b + bytes;
  };
  const size_t cap = static_cast<size_t>(m_PointCapacity);
  if (inside(points, m_Points, cap * sizeof(ZPoint)) || inside(points, m_VNormals, cap * sizeof(ZPoint))) {
    own.assign(points, points + count);
    points = own.data();
  }
  // Twelve bytes are the three floats each vertex has in m_VParams and m_VColors.
  if (parameters && (inside(parameters, m_VParams, cap * 12) || inside(parameters, m_VColors, cap * 12))) {
    ownParameters.assign(parameters, parameters + 3 * static_cast<size_t>(count));
    parameters = ownParameters.data();
  }
  if (normals && (inside(normals, m_Points, cap * sizeof(ZPoint)) || inside(normals, m_VNormals, cap * sizeof(ZPoint)))) {
    ownNormals.assign(normals, normals + count);
    normals = ownNormals.data();
  }
  GrowPointArray(count, parameters != nullptr, normals != nullptr);
  std::memcpy(static_cast<void*>(m_Points + m_PointCount), points, sizeof(ZPoint) * count);
  // With null parameters an existing m_VParams is not written for the new vertices, though it has
  // grown along with m_Points.
  if (parameters) std::memcpy(m_VParams + 3 * m_PointCount, parameters, sizeof(float) * 3 * count);
  if (normals) std::memcpy(static_cast<void*>(m_VNormals + m_PointCount), normals, sizeof(ZPoint) * count);
  m_PointCount += count;
}

// Starts a map from source vertex to its first output vertex, -1 meaning none yet. A map left from
// an earlier call is dropped. Between this and EndAddFaces, Show must not run: it frees the vertex
// records and restarts the numbering that the map refers to.
void ZShellWrapper::BeginAddFaces(int sourceVertexCount) {
  std::free(m_VertexMap);
  m_VertexMapSize = std::max(0, sourceVertexCount);
  // At least one int is allocated, because malloc(0) may return null and would be taken for lack
  // of memory. A null map also means "not started" to the methods that add faces with distinct
  // normals.
  m_VertexMap = static_cast<int*>(std::malloc(sizeof(int) * std::max(1, m_VertexMapSize)));
  if (!m_VertexMap) std::abort();
  for (int i = 0; i < m_VertexMapSize; ++i) m_VertexMap[i] = -1;
}

void ZShellWrapper::EndAddFaces() {
  std::free(m_VertexMap);
  m_VertexMap = nullptr;
  m_VertexMapSize = 0;
}

// Adds a face with vertices of its own; nothing is shared with earlier faces. With 8 points
// present, a triangle appends 3, 8, 9, 10 to the list and brings the point count to 11.
void ZShellWrapper::AddFace(const int* indices, int count, int region, const ZPoint* points, const ZPoint* normals,
                            bool) {
  if (count < 1) return;
  if (region != -1) SetFaceRegion(region);
  GrowFaceArray(count + 1);
  m_Flist[m_FlistLen++] = count;
  for (int i = 0; i < count; ++i) m_Flist[m_FlistLen++] = m_PointCount + i;
  // Without points or indices the face already refers to the next count vertices, and the caller
  // has to add exactly those next.
  if (!points || !indices) return;
  // The sources may be this wrapper's own arrays, which growing moves: take them first.
  std::vector<ZPoint> p(static_cast<size_t>(count)), n(normals ? static_cast<size_t>(count) : 0);
  for (int i = 0; i < count; ++i) {
    p[i] = points[indices[i]];
    if (normals) n[i] = normals[indices[i]];
  }
  GrowPointArray(count, false, normals != nullptr);
  std::memcpy(static_cast<void*>(m_Points + m_PointCount), p.data(), sizeof(ZPoint) * count);
  if (normals) std::memcpy(static_cast<void*>(m_VNormals + m_PointCount), n.data(), sizeof(ZPoint) * count);
  m_PointCount += count;
}

// The list is written first, while m_PointCount is still the number of the first new vertex;
// AddPoints moves it on.
void ZShellWrapper::AddFace(const ZPoint* points, int count, bool) {
  if (count < 1 || !points) return;
  GrowFaceArray(count + 1);
  m_Flist[m_FlistLen++] = count;
  for (int i = 0; i < count; ++i) m_Flist[m_FlistLen++] = m_PointCount + i;
  AddPoints(points, count);
}

// Adds a face over vertices already in the output and creates none. reverse turns 0, 1, 2 into 2,
// 1, 0 and so flips the orientation. indices must not lie in m_Flist, which may move before they
// are read.
void ZShellWrapper::AddFaceDirect(const int* indices, int count, bool reverse, bool) {
  if (count < 1 || !indices) return;
  GrowFaceArray(count + 1);
  m_Flist[m_FlistLen++] = count;
  for (int i = 0; i < count; ++i) m_Flist[m_FlistLen++] = reverse ? indices[count - 1 - i] : indices[i];
}

// Returns the output vertex for source vertex v with normal m and texture t, adding one if there
// is none. Output vertices from one source form a chain. If source 5 comes with normal 2 and later
// with normal 7 as the first two vertices, m_VertexMap[5] is 0, record 0 links to 1, and a third
// corner with normal 7 gets 1 again.
int ZShellWrapper::distinctVertex(const ZPoint* points, const ZPoint* normals, int v, int m, int t,
                                  const float* textures, const ZPoint* color) {
  // Colours are per corner: the colour variant tells vertices apart by normal alone.
  const bool matchTexture = textures != nullptr;
  int last = -1;
  for (int o = m_VertexMap[v]; o != -1; o = m_VertexRecords[3 * o + 1]) {
    // A match returns before any colour is written, so a shared vertex keeps the colour of the
    // corner that created it.
    if (m_VertexRecords[3 * o] == m && (!matchTexture || m_VertexRecords[3 * o + 2] == t)) return o;
    last = o;
  }
  // The arrays may move here, before points[v] and normals[m] are read, so the sources must not be
  // this wrapper's own arrays.
  GrowPointArray2(1, textures != nullptr, true, true, color != nullptr);
  const int o = m_PointCount++;
  m_Points[o] = points[v];
  if (normals) m_VNormals[o] = normals[m];
  if (textures) std::memcpy(m_VParams + 3 * o, textures + 3 * static_cast<size_t>(t), sizeof(float) * 3);
  if (color) {
    m_VColors[3 * o] = color->x;
    m_VColors[3 * o + 1] = color->y;
    m_VColors[3 * o + 2] = color->z;
  }
  m_VertexRecords[3 * o] = m;
  m_VertexRecords[3 * o + 1] = -1;
  m_VertexRecords[3 * o + 2] = t;
  // An empty chain starts in the map; otherwise the new vertex is linked behind the last one
  // visited.
  if (last == -1)
    m_VertexMap[v] = o;
  else
    m_VertexRecords[3 * last + 1] = o;
  return o;
}

namespace {

// Corners that a distinct-normal face may use: sources inside the map, no negative attribute index.
bool usableCorners(int count, const int* vertices, const int* normals, const int* textures, int mapSize) {
  // Normal and texture indices are checked from below only, as the lengths of those arrays are not
  // passed in: keeping them in range is up to the caller.
  if (count < 1 || !vertices || !normals) return false;
  if (!ZFaceListValidator::CheckCorners(count, vertices, mapSize)) return false;
  for (int i = 0; i < count; ++i)
    if (normals[i] < 0 || (textures && textures[i] < 0)) return false;
  return true;
}

}  // namespace

void ZShellWrapper::AddNextFaceWithDistinctNormals(const ZPoint* points, const ZPoint* normals,
                                                   const int* vertexIndices, const int* normalIndices, int count) {
  // The corners are checked before the first vertex is added, so a refused face leaves the wrapper
  // unchanged.
  if (!m_VertexMap || !points || !usableCorners(count, vertexIndices, normalIndices, nullptr, m_VertexMapSize))
    return;
  std::vector<int> corners(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    corners[i] = distinctVertex(points, normals, vertexIndices[i], normalIndices[i], -1, nullptr, nullptr);
  AddFaceDirect(corners.data(), count);
}

void ZShellWrapper::AddNextFaceWithDistinctNormalsAndTexture(const ZPoint* points, const ZPoint* normals,
                                                             const float* textures, const int* vertexIndices,
                                                             const int* normalIndices, const int* textureIndices,
                                                             int count) {
  if (!textures || !textureIndices) {
    AddNextFaceWithDistinctNormals(points, normals, vertexIndices, normalIndices, count);
    return;
  }
  if (!m_VertexMap || !points || !usableCorners(count, vertexIndices, normalIndices, textureIndices, m_VertexMapSize))
    return;
  // The output indices are collected apart and handed over as a whole: the face list stays intact
  // while vertices are being added.
  std::vector<int> corners(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    corners[i] =
        distinctVertex(points, normals, vertexIndices[i], normalIndices[i], textureIndices[i], textures, nullptr);
  AddFaceDirect(corners.data(), count);
}

void ZShellWrapper::AddNextFaceWithDistinctNormalsAndColor(const ZPoint* points, const ZPoint* normals,
                                                           const int* vertexIndices, const int* normalIndices,
                                                           const ZPoint* cornerColors, int count) {
  if (!m_VertexMap || !points || !cornerColors ||
      !usableCorners(count, vertexIndices, normalIndices, nullptr, m_VertexMapSize))
    return;
  std::vector<int> corners(static_cast<size_t>(count));
  // Colours go by corner number i, not by vertex index, so cornerColors needs count entries.
  for (int i = 0; i < count; ++i)
    corners[i] = distinctVertex(points, normals, vertexIndices[i], normalIndices[i], -1, nullptr, &cornerColors[i]);
  AddFaceDirect(corners.data(), count);
}

// Returns the signed corner count at the cursor and moves on; 0 means the end. *indices points
// into m_Flist and holds until that array is moved or freed.
int ZShellWrapper::NextFace(int** indices) {
  if (m_FacePos >= m_FlistLen || !m_Flist) return 0;
  const int n = m_Flist[m_FacePos];
  const int corners = n < 0 ? -n : n;
  // A damaged list never walks past its end.
  if (n == 0 || n == INT_MIN || corners > m_FlistLen - m_FacePos - 1) {
    m_FacePos = m_FlistLen;
    return 0;
  }
  if (indices) *indices = m_Flist + m_FacePos + 1;
  m_FacePos += corners + 1;
  return n;
}

// Walks from the start, so the cost grows with the face number. It shares its cursor with
// NextFace: calling it inside a NextFace loop would throw that loop off its place.
int ZShellWrapper::GetFace(int face, int** indices) {
  BeginFaceIteration();
  int* dummy = nullptr;
  for (int i = 0; i < face; ++i)
    if (NextFace(&dummy) == 0) return 0;
  return NextFace(indices);
}

// Gives the middle of the bounding box, not the mean of the corners: x values 0, 0, 0 and 10 give
// 5, not 2.5. The indices are not checked against m_PointCount.
void ZShellWrapper::CalculateFaceCenter(const int* indices, int count, ZPoint* centre) const {
  if (count < 1 || !centre) return;
  ZPoint lo = m_Points[indices[0]], hi = lo;
  for (int i = 1; i < count; ++i) {
    const ZPoint& p = m_Points[indices[i]];
    lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
  centre->Set((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
}

void ZShellWrapper::FindExtents(ZPoint* centre, ZPoint* min, ZPoint* max) const {
  ZPoint lo, hi;
  if (m_PointCount > 0) {
    lo = hi = m_Points[0];
    for (int i = 1; i < m_PointCount; ++i) {
      const ZPoint& p = m_Points[i];
      lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
      hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
  }
  if (min) *min = lo;
  if (max) *max = hi;
  if (centre) centre->Set((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
}

// out needs room for count points.
void ZShellWrapper::MakePolygon(int count, const int* indices, ZPoint* out) const {
  for (int i = 0; i < count; ++i) out[i] = m_Points[indices[i]];
}

void ZShellWrapper::TransformPoints(const float* matrix) {
  if (m_PointCount == 0) Show();
  if (m_PointCount == 0) return;
  // The result goes to a separate buffer, so no input point is overwritten while the others are
  // still being computed.
  std::vector<float> out(3 * static_cast<size_t>(m_PointCount));
  ZC_Compute_Transformed_Points(m_PointCount, reinterpret_cast<const float*>(m_Points), matrix, out.data());
  std::memcpy(static_cast<void*>(m_Points), out.data(), out.size() * sizeof(float));
  // As many points are inserted as are deleted, so the indices in the shell's face list still fit.
  ZC_Edit_Shell_Points(m_Key, 0, m_PointCount, m_PointCount, out.data());
}

void ZShellWrapper::SetVertexColors(const float* findices) {
  if (m_PointCount == 0) Show();
  ZC_MSet_Vertex_Colors_By_FIndex(m_Key, "face", 0, m_PointCount, findices);
}

void ZShellWrapper::SetVertexColors(const ZPoint* colors) {
  if (m_PointCount == 0) Show();
  ZC_MSet_Vertex_Colors_By_Value(m_Key, "face", 0, "rgb", m_PointCount, reinterpret_cast<const float*>(colors));
}

// findices needs room for m_PointCount floats. That count may only be loaded by the Show call
// here, so the caller has to learn it beforehand to size the buffer.
void ZShellWrapper::ShowVertexColors(float* findices) {
  if (m_PointCount == 0) Show();
  ZC_MShow_Vertex_Colors_By_FInd(m_Key, "face", 0, m_PointCount, findices);
}

void ZShellWrapper::ShowVertexColors(ZPoint* colors) {
  if (m_PointCount == 0) Show();
  ZC_MShow_Vertex_Colors_By_Value(m_Key, "face", 0, m_PointCount, reinterpret_cast<float*>(colors));
}

// Simplifies the shell under its present key and carries normals and regions over. The result
// buffers are as large as the input, which holds only while the options do not make the shell
// grow.
long ZShellWrapper::Optimize(const char* options) {
  const int oldFaces = ZFaceListValidator::Check(m_PointCount, m_FlistLen, m_Flist).faces;
  std::vector<ZPoint> points(static_cast<size_t>(std::max(1, m_PointCount)));
  std::vector<int> flist(static_cast<size_t>(std::max(1, m_FlistLen)));
  // One entry per old face would do; the list length is a simple upper bound. Entries still at -1
  // mark faces that have no successor.
  std::vector<int> faceMap(static_cast<size_t>(std::max(1, m_FlistLen)), -1);
  std::vector<int> vertexMap(static_cast<size_t>(std::max(1, m_PointCount)), -1);
  std::vector<int> regions(static_cast<size_t>(std::max(1, oldFaces)), 0);
  int newCount = 0, newLength = 0;
  ZC_Compute_Optimized_Shell(m_PointCount, reinterpret_cast<const float*>(m_Points),
                             reinterpret_cast<const float*>(m_VNormals), m_FlistLen, m_Flist, options, &newCount,
                             reinterpret_cast<float*>(points.data()), &newLength, flist.data(), vertexMap.data(),
                             faceMap.data());
  int counted = 0;
  // Regions move to the new face numbers. Regions 5, 6, 7 with the face map 1, -1, 0 become 7, 5,
  // and counted is 2.
  for (int i = 0; i < m_RegionCount && i < oldFaces; ++i)
    if (faceMap[i] >= 0 && faceMap[i] < oldFaces) {
      regions[faceMap[i]] = m_Regions[i];
      ++counted;
    }
  ZPoint* normals = nullptr;
  if (m_VNormals && newCount > 0) {
    normals = regrow<ZPoint>(nullptr, 0, newCount);
    // When several old vertices merge into one, the last of them supplies the normal. This has to
    // happen before Replace changes m_PointCount and freeArrays drops m_VNormals.
    for (int i = 0; i < m_PointCount; ++i)
      if (vertexMap[i] >= 0 && vertexMap[i] < newCount) normals[vertexMap[i]] = m_VNormals[i];
  }
  OpenOwnerSegment();
  Replace(newCount, points.data(), newLength, flist.data(), normals, false);
  ZC_Close_Segment();

  freeArrays();
  m_Points = regrow<ZPoint>(nullptr, 0, newCount);
  if (newCount > 0) std::memcpy(static_cast<void*>(m_Points), points.data(), sizeof(ZPoint) * newCount);
  m_Flist = regrow<int>(nullptr, 0, newLength);
  if (newLength > 0) std::memcpy(m_Flist, flist.data(), sizeof(int) * newLength);
  // Ownership passes to the wrapper; the block came from regrow, so std::free in freeArrays suits
  // it.
  m_VNormals = normals;
  m_PointCount = m_PointCapacity = newCount;
  m_FlistLen = m_FlistCapacity = newLength;
  if (m_RegionCount > 0) {
    if (counted > 0) ZC_MSet_Face_Regions(m_Key, 0, counted, regions.data());
    std::memcpy(m_Regions, regions.data(), sizeof(int) * std::min(counted, m_RegionCapacity));
    m_RegionCount = counted;
  }
  return m_Key;
}

// Unlike Optimize, this inserts a new shell beside the old one, copies face colours across, then
// deletes the old one. The returned key is therefore a new one, and normals and regions are not
// kept.
long ZShellWrapper::Optimize2(const char* options) {
  const int oldFaces = ZFaceListValidator::Check(m_PointCount, m_FlistLen, m_Flist).faces;
  std::vector<ZPoint> points(static_cast<size_t>(std::max(1, m_PointCount)));
  std::vector<int> flist(static_cast<size_t>(std::max(1, m_FlistLen)));
  std::vector<int> faceMap(static_cast<size_t>(std::max(1, m_FlistLen)), -1);
  int newCount = 0, newLength = 0;
  ZC_Compute_Optimized_Shell(m_PointCount, reinterpret_cast<const float*>(m_Points), nullptr, m_FlistLen, m_Flist,
                             options, &newCount, reinterpret_cast<float*>(points.data()), &newLength, flist.data(),
                             nullptr, faceMap.data());
  OpenOwnerSegment();
  const long key = ZC_Insert_Shell(newCount, reinterpret_cast<const float*>(points.data()), newLength, flist.data());
  ZC_Close_Segment();

  bool colored = false;
  // Face 0 decides for the shell: if it has no colour of its own, or there are 20 points or fewer,
  // the copying loop is skipped.
  if (m_PointCount > 20 && oldFaces > 0) {
    ZC_Open_Geometry(m_Key);
    ZC_Open_Face(0);
    colored = ZC_Show_Existence("color") != 0;
    ZC_Close_Face();
    ZC_Close_Geometry();
  }
  if (colored && key != -1) {
    for (int f = 0; f < oldFaces; ++f) {
      if (faceMap[f] < 0) continue;
      // The old shell is closed before the new one is opened, so one geometry is open at a time.
      // An index still at -1 means the face had no colour to copy.
      ZC_Open_Geometry(m_Key);
      ZC_Open_Face(f);
      int index = -1;
      if (ZC_Show_Existence("color")) {
        char targets[64] = "";
        ZC_Show_Color_By_Index(targets, &index);
      }
      ZC_Close_Face();
      ZC_Close_Geometry();
      if (index < 0) continue;
      ZC_Open_Geometry(key);
      ZC_Open_Face(faceMap[f]);
      ZC_Set_Color_By_Index("faces", index);
      ZC_Close_Face();
      ZC_Close_Geometry();
    }
  }
  // The deletion waits until here because the colours are read from the old shell.
  ZC_Delete_By_Key(m_Key);
  freeArrays();
  m_Points = regrow<ZPoint>(nullptr, 0, newCount);
  if (newCount > 0) std::memcpy(static_cast<void*>(m_Points), points.data(), sizeof(ZPoint) * newCount);
  m_Flist = regrow<int>(nullptr, 0, newLength);
  if (newLength > 0) std::memcpy(m_Flist, flist.data(), sizeof(int) * newLength);
  m_PointCount = m_PointCapacity = newCount;
  m_FlistLen = m_FlistCapacity = newLength;
  m_RegionCount = 0;
  m_Key = key;
  return m_Key;
}

// Adds a simplified copy as another level of detail of the same shell; the wrapper's arrays and
// key do not change. A percentage of 50 gives the options "lod = 50%, lod algorithm = nice".
void ZShellWrapper::MakeLod(int level, int percentage) {
  if (m_PointCount == 0 || m_Key == -1) return;
  char options[96];
  std::snprintf(options, sizeof options, "lod = %d%%, lod algorithm = nice", percentage);
  std::vector<ZPoint> points(static_cast<size_t>(m_PointCount));
  // The list gets twice the input length, as the simplified faces may need more ints than the
  // original ones; the points get no such margin.
  std::vector<int> flist(2 * static_cast<size_t>(std::max(1, m_FlistLen)));
  int newCount = 0, newLength = 0;
  ZC_Compute_Optimized_Shell(m_PointCount, reinterpret_cast<const float*>(m_Points), nullptr, m_FlistLen, m_Flist,
                             options, &newCount, reinterpret_cast<float*>(points.data()), &newLength, flist.data(),
                             nullptr, nullptr);
  if (newCount < 1) return;
  ZC_Open_Geometry(m_Key);
  ZC_Open_LOD(level);
  ZC_Insert_Shell(newCount, reinterpret_cast<const float*>(points.data()), newLength, flist.data());
  ZC_Close_LOD();
  ZC_Close_Geometry();
}

ZShell::ZShell()
    : point_count(0), points(nullptr), normals(nullptr), flist_len(0), flist(nullptr), face_total(0),
      shell_count(0), region_table(nullptr), region_capacity(0) {}

// The arrays are released with std::free, so whoever fills them must allocate with malloc or
// realloc, not with new.
ZShell::~ZShell() {
  std::free(points);
  std::free(normals);
  std::free(flist);
  std::free(region_table);
}
