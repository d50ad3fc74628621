#pragma once
// ZShellWrapper: an editable in-memory copy of one shell of the graphics system that knows the shell's
// key. It reads a shell (or a mesh, as its quadrilaterals) into growable arrays, takes added points and
// faces, and writes the result back: as a new shell, in place, as an optimised copy or as a level of
// detail. ZShell is the plain record of merged arrays that the shell merges of ZUtility build.
//   Binding and writing back       Set, Show, Insert, SetEmptyShell, Regenerate, Replace…
//   Growth and adding              Grow…, AddPoints, AddFace…, the distinct-normal faces
//   Faces and small geometry       face iteration, CalculateFaceCenter, FindExtents, TransformPoints
//   Vertex colours                 SetVertexColors, ShowVertexColors
//   Optimising                     Optimize, Optimize2, MakeLod
//   Banded contours                SubdivideQuadFaces (ZShellWrapperContours.cpp)
// All arrays belong to the wrapper; none is shared with the graphics system, and deleting a wrapper
// never deletes its shell. Graphics calls act on the open segment unless a segment is named. Wrappers
// are not copied: they own their arrays.
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

#include <vector>

struct vlist_s;

class Z_API ZShellWrapper {
 public:
  ZShellWrapper();
  // Binds the wrapper to the key (Set).
  explicit ZShellWrapper(long key);
  ~ZShellWrapper();
  ZShellWrapper(const ZShellWrapper&) = delete;
  ZShellWrapper& operator=(const ZShellWrapper&) = delete;

  // Takes the key and reads its shell (Show). -1 first inserts an empty shell into the open segment.
  // A mesh key is read as its (rows - 1)(columns - 1) quadrilaterals.
  void Set(long key);
  long GetKey() const { return m_Key; }
  // Reads the bound shell anew; capacities become exactly the sizes. Outputs may be null; the arrays
  // given out belong to the wrapper.
  long Show(int* pointCount = nullptr, ZPoint** points = nullptr, int* faceListLength = nullptr,
            int** faceList = nullptr);
  // Only while unbound: inserts an empty shell into the segment (or a new anonymous child of it).
  void SetEmptyShell(long segment, bool child);
  // Inserts a shell from the caller's arrays (not copied) into the segment (-1: the open one) and keeps
  // its key.
  long Insert(int pointCount, const ZPoint* points, int faceListLength, const int* faceList, long segment = -1);
  // Opens the segment that owns the shell; the caller closes it.
  void OpenOwnerSegment();
  // Writes the arrays back: without editInPlace the old shell is deleted and a new one inserted (points
  // and faces only) into the segment, or a new anonymous child of it; with it the shell is edited in
  // place, keeping its key. Nothing happens without points.
  void Regenerate(long segment = -1, bool newChild = false, bool editInPlace = false);
  // Edits the bound shell in place with the given arrays.
  void Replace(int pointCount, const ZPoint* points, int faceListLength, const int* faceList,
               const ZPoint* normals, bool shellWasEmpty = false);
  void ReplaceWithParameters(int pointCount, const ZPoint* points, int faceListLength, const int* faceList,
                             const ZPoint* normals, const float* parameters, int parametersPerVertex);
  // Vertex colours are written only when the shell was empty.
  void ReplaceWithParameters(int pointCount, const ZPoint* points, int faceListLength, const int* faceList,
                             const ZPoint* normals, const float* parameters, int parametersPerVertex,
                             const float* colors, bool shellWasEmpty);

  // Room for n more vertices (the named arrays keep their contents) or n more face-list integers.
  void GrowPointArray(int n, bool parameters = false, bool normals = false);
  void GrowPointArray2(int n, bool parameters, bool normals, bool records, bool colors);
  void GrowFaceArray(int n);
  void GrowArrays(int n);
  void SetFaceRegion(int region);

  // Appends points, and their parameters (3 floats each) and normals when given. Sources may be this
  // wrapper's own arrays (here and in AddFace).
  void AddPoints(const ZPoint* points, int count, const float* parameters = nullptr, const ZPoint* normals = nullptr,
                 bool unused = false);
  // Between these two, the distinct-normal faces map source vertices [0, count) to output vertices.
  void BeginAddFaces(int sourceVertexCount);
  void EndAddFaces();
  // A face of n new vertices copied from points[indices[i]] (and normals) when points are given, with
  // its region unless that is -1. Without points the face names n vertices from the point count on.
  // A face whose count is below 1 is skipped.
  void AddFace(const int* indices, int count, int region, const ZPoint* points = nullptr,
               const ZPoint* normals = nullptr, bool unused = false);
  // A face of n new vertices copied from the points.
  void AddFace(const ZPoint* points, int count, bool unused = false);
  // The face as given (reversed on request); the caller vouches for the indices.
  void AddFaceDirect(const int* indices, int count, bool reverse = false, bool unused = false);
  // One face whose corners share output vertices only where source vertex and normal index (and
  // texture index) agree. The face is skipped when a source vertex lies outside the count given to
  // BeginAddFaces or an index is negative; callers check normal and texture indices against the
  // lengths of their arrays. Faces may have any number of corners.
  void AddNextFaceWithDistinctNormals(const ZPoint* points, const ZPoint* normals, const int* vertexIndices,
                                      const int* normalIndices, int count);
  void AddNextFaceWithDistinctNormalsAndTexture(const ZPoint* points, const ZPoint* normals, const float* textures,
                                                const int* vertexIndices, const int* normalIndices,
                                                const int* textureIndices, int count);
  void AddNextFaceWithDistinctNormalsAndColor(const ZPoint* points, const ZPoint* normals, const int* vertexIndices,
                                              const int* normalIndices, const ZPoint* cornerColors, int count);

  // Face iteration: NextFace gives the count (negative for a hole) and points at the indices; 0 at
  // the end.
  void BeginFaceIteration() { m_FacePos = 0; }
  int NextFace(int** indices);
  void EndFaceIteration() {}
  int GetFace(int face, int** indices);

  void CalculateFaceCenter(const int* indices, int count, ZPoint* centre) const;
  // Box of all points; all zero without points.
  void FindExtents(ZPoint* centre, ZPoint* min, ZPoint* max) const;
  void MakePolygon(int count, const int* indices, ZPoint* out) const;
  // Transforms every point by the matrix, here and in the shell.
  void TransformPoints(const float* matrix);

  // Per-vertex colours of the shell's faces: colour-map indices or RGB values, one per vertex.
  void SetVertexColors(const float* findices);
  void SetVertexColors(const ZPoint* colors);
  void ShowVertexColors(float* findices);
  void ShowVertexColors(ZPoint* colors);

  // The optimised shell replaces the old one in place, keeping its key, normals and face regions.
  long Optimize(const char* options);
  // An optimised copy replaces the old shell; face colours survive only on shells of more than 20
  // points. Returns the new key.
  long Optimize2(const char* options);
  // Stores a reduction to about percentage % of the points as level of detail `level`.
  void MakeLod(int level, int percentage);

  // Banded contours: every quadrilateral of the bound shell, whose vertices carry colour-map indices,
  // is cut along the iso-lines at half-integers into pieces of one band each. The pieces go into a new
  // shell beside the source, which stays as it was; the wrapper is then bound to the new shell.
  // Faces of other than four corners are left out; quads whose split would need more than 100
  // boundary points or an iso-line of more than 256 points are left out too.
  void SubdivideQuadFaces(bool drawIsolines);
  // One quad of this wrapper's shell into `out`, drawing its iso-lines as polylines in the owner
  // segment on request; false when it was left out (a corner value that is not a finite number below
  // a million, or more than 100 boundary points).
  bool SubdivideOneQuadFace(const int* quad, ZShellWrapper* out, bool drawIsolines);
  // Inspection aid: the quad's interpolated values as coloured markers in the owner segment.
  void SubdivideOneQuadFace2(const int* quad);

  int GetPointCount() const { return m_PointCount; }
  int GetFaceListLength() const { return m_FlistLen; }
  ZPoint* GetPoints() { return m_Points; }
  int* GetFaceList() { return m_Flist; }
  ZPoint* GetNormals() { return m_VNormals; }
  float* GetVertexParameters() { return m_VParams; }
  int GetPointCapacity() const { return m_PointCapacity; }
  int GetFaceListCapacity() const { return m_FlistCapacity; }
  int GetRegionCount() const { return m_RegionCount; }
  const int* GetRegions() const { return m_Regions; }

 private:
  void freeArrays();
  void reserveFaceList(long long needed);
  // Output vertex for source vertex v with attribute index m (and texture t), made when missing.
  int distinctVertex(const ZPoint* points, const ZPoint* normals, int v, int m, int t, const float* textures,
                     const ZPoint* color);
  bool readMesh();
  const float* quadValues();

  int m_PointCount;
  int m_FlistLen;
  ZPoint* m_Points;
  float* m_VParams;
  float* m_VColors;
  ZPoint* m_VNormals;
  int* m_Flist;
  long m_Key;
  int m_FacePos;
  int m_FlistCapacity;
  int m_PointCapacity;
  int m_RegionCapacity;
  int m_RegionCount;
  int* m_Regions;
  int* m_VertexMap;
  int* m_VertexRecords;
  int m_VertexMapSize;
  std::vector<float> m_FIndex;  // vertex values while quads are split
};

// Merged arrays of the shell merges. The destructor frees the arrays; records are not copied.
class Z_API ZShell {
 public:
  ZShell();
  ~ZShell();
  ZShell(const ZShell&) = delete;
  ZShell& operator=(const ZShell&) = delete;

  int point_count;
  ZPoint* points;
  ZPoint* normals;
  int flist_len;
  int* flist;
  int face_total;
  int shell_count;
  int* region_table;  // (first face, face count) per merged shell
  int region_capacity;  // pairs allocated in region_table
};

// One piece of a split quad: boundary-point corners, and per edge the interior vertices of the
// iso-line it follows.
class Z_API ColorPiece {
 public:
  ColorPiece(const int* corners, int count, int band);
  ~ColorPiece();
  ColorPiece(const ColorPiece&) = delete;
  ColorPiece& operator=(const ColorPiece&) = delete;

  int* m_Corners;
  int* m_InteriorCount;
  int* m_FirstInterior;
  int m_CornerCount;
  int m_Band;
  bool m_bDone;
};

// The pieces of a banded colouring, in the order added; owns them.
class Z_API ColorPieceList {
 public:
  ColorPieceList();
  ~ColorPieceList();
  ColorPieceList(const ColorPieceList&) = delete;
  ColorPieceList& operator=(const ColorPieceList&) = delete;

  ColorPiece* AddColorPiece(const int* corners, int count, int band);
  // First done piece of a neighbouring band (differing by exactly 1) with an edge a → b (reversed
  // false) or b → a (true); its first interior vertex and interior count. Null when none.
  ColorPiece* FindMatch(int band, int a, int b, int* first, int* count, bool* reversed);
  vlist_s* GetList() { return m_pList; }

 private:
  vlist_s* m_pList;
};
