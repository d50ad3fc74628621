#pragma once
// The Inventor reader's geometry nodes (ZIOUtilityIVGeometry.cpp): face, line and strip sets, the
// quad mesh, texts and the solids. Each builds over the points current in its Separator unless it
// brings its own.
#include <cstddef>
#include <string>
#include <vector>

#include "io/detail/ZIOIvReader.h"
#include "io/detail/ZIOQuotedText.h"

namespace zv_io::iv {

class IvIndexedFaceSet : public IvNode {
 public:
  IvIndexedFaceSet(IvReader& reader, bool strips) : IvNode(reader), m_Strips(strips) {}

  bool Read(long segment, IvSeparator* parent) override;

 private:
  // Per-face bindings read one index per face; the others an index list shaped like coordIndex, in
  // which a lone unbracketed -1 stands for coordIndex itself.
  bool ReadAttributeIndex(const std::string& binding, std::vector<int>& list);

  // A per-face index list: an index for every face, each addressing one of count items.
  bool CoversFaces(const std::vector<int>& list, int count) const;

  // An index list shaped like coordIndex, each index addressing one of count items. One equal to
  // coordIndex (already checked against the points) fits whenever there are no fewer items.
  bool FitsFaces(const std::vector<int>& list, int count, int pointCount) const;

  void KeepTextureIndex();
  // An empty texture index list stands for coordIndex.
  const std::vector<int>& TextureIndex() const { return m_TextureIndex.empty() ? m_Faces : m_TextureIndex; }
  // The set's own texture coordinates, or those it inherits.
  const Floats& Parameters() const { return m_Inherited ? *m_Inherited : m_Parameters; }

  // Per-face index lists number the file's faces: the entries of the empty faces left out go too.
  void DropEmptyFaces();

  bool Build();

  bool m_Strips;
  SharedFloats m_Points, m_Normals;
  Floats m_Parameters, m_Colors;
  std::vector<int> m_Faces, m_TextureIndex, m_NormalIndex, m_MaterialIndex;
  // The numbers of the empty faces left out of coordIndex.
  std::vector<int> m_Dropped;
  bool m_TextureIsFaces = false;  // m_TextureIndex left empty for a list equal to m_Faces
  // The coordinates of a TextureCoordinate2 before the set, shared with it (many sets may follow one
  // long list), when the set has none of its own.
  SharedFloats m_Inherited;
  int m_FaceCount = 0;  // the faces per-face bindings number: a strip set's triangles
  std::string m_MaterialBinding, m_NormalBinding;
};

class IvIndexedLineSet : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator* parent) override;
};

// Its faces are a shell over the points current where it is read (or its own), built at once.
class IvFaceSet : public IvNode {
 public:
  using IvNode::IvNode;
  // Counts that do not fit are read to the end of the node, which then builds nothing and goes on.
  bool Read(long segment, IvSeparator* parent) override;

 private:
  std::vector<int> m_Faces;
  int m_FaceCount = 0;
  Floats m_Points;
};

// Polylines through consecutive points, as many as each count says: over points of its own (a
// vertexProperty) or the current ones. Counts below 1 draw nothing; counts beyond the points fail.
class IvLineSet : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator* parent) override;
};

class IvQuadMesh : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator* parent) override;
};

// Each string is a line, the lines stacked downwards by the font's size times the spacing: in the
// scene for a Text3, on the screen for a Text2. The spacing parts lines only, not letters.
class IvText : public IvNode {
 public:
  IvText(IvReader& reader, bool solid) : IvNode(reader), m_Solid(solid) {}
  bool Read(long segment, IvSeparator* parent) override;

 private:
  // One string (quoted, or a single word), or a list of them.
  bool ReadStrings(zv_io::TextLines& lines);

  // The longest text the graphics system gives back whole.
  static constexpr size_t kMaxLine = 4095;
  bool m_Solid;
};

class IvCube : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override;
};

class IvSphere : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override;
};

// Cylinder (field "radius") and Cone ("bottomRadius"), both with "height", centred on the origin
// along y.
class IvRound : public IvNode {
 public:
  IvRound(IvReader& reader, bool cone) : IvNode(reader), m_Cone(cone) {}
  bool Read(long segment, IvSeparator*) override;

 private:
  bool m_Cone;
};

}  // namespace zv_io::iv
