// The Inventor reader's geometry nodes: each builds its shape into the segment it is read into.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Z_FORMAT_TEXT.h"
#include "foundation/detail/ZOpenSegment.h"
#include "io/detail/ZIOCornerSplit.h"
#include "io/detail/ZIOIvAttributes.h"
#include "io/detail/ZIOIvGeometry.h"
#include "io/detail/ZIOIvGroups.h"
#include "io/detail/ZIOSceneSolids.h"
#include "io/detail/ZIOTextureParameter.h"
#include "utility/ZFaceListValidator.h"
#include "utility/ZUtilityGeometryCreation.h"
#include "utility/detail/ZUsableNormals.h"
#include "zelvar/zc.h"

namespace zv_io::iv {

namespace {

int PointCount(const SharedFloats& p) {
  return p ? int(p->size() / 3) : 0;
}

// ---- causes, for the message of a node that cannot be built ----

// "3 points", "1 point", "no points".
std::string Counted(uint64_t n, const char* one, const char* many) {
  return n == 0 ? std::string("no ") + many : std::to_string(n) + " " + (n == 1 ? one : many);
}
std::string Counted(uint64_t n, const std::string& noun) {
  return Counted(n, noun.c_str(), (noun + "s").c_str());
}
std::string ThereAre(uint64_t n, const std::string& noun) {
  return (n == 1 ? "there is " : "there are ") + Counted(n, noun);
}

// "index 5 of coordIndex is out of range (there are 3 points)".
std::string OutOfRange(const std::string& field, int index, int count, const std::string& noun) {
  return "index " + std::to_string(index) + " of " + field + " is out of range (" +
         ThereAre(uint64_t(count), noun) + ")";
}

// A list of faces over count points: the first index out of range.
std::string FacesCause(const std::string& field, const std::vector<int>& faces, int count) {
  for (size_t i = 0; i < faces.size();) {
    const int corners = faces[i++];
    for (int k = 0; k < corners && i < faces.size(); ++k, ++i)
      if (faces[i] < 0 || faces[i] >= count) return OutOfRange(field, faces[i], count, "point");
  }
  return field + " does not make faces";
}

// An index list that should be shaped like the face list: a face of another size, or the first index
// out of range of count items.
std::string ParallelCause(const std::string& field, const std::vector<int>& faces,
                          const std::vector<int>& list, int count, const std::string& noun) {
  for (size_t i = 0; i < faces.size() && i < list.size();) {
    const int corners = faces[i];
    if (list[i] != corners || i + size_t(corners) >= list.size()) break;
    for (int k = 1; k <= corners; ++k)
      if (list[i + size_t(k)] < 0 || list[i + size_t(k)] >= count)
        return OutOfRange(field, list[i + size_t(k)], count, noun);
    i += size_t(corners) + 1;
  }
  return field + " does not give the faces of coordIndex, corner for corner";
}

// A per-face index list: too short, or the first index out of range.
std::string PerFaceCause(const std::string& field, const std::vector<int>& list, int faces, bool strips,
                         int count, const std::string& noun) {
  if (int64_t(list.size()) < faces)
    return field + " has " + Counted(list.size(), "entry", "entries") + " for " +
           Counted(uint64_t(faces), strips ? "triangle" : "face");
  for (int f = 0; f < faces; ++f)
    if (list[size_t(f)] < 0 || list[size_t(f)] >= count)
      return OutOfRange(field, list[size_t(f)], count, noun);
  return field + " does not fit the faces";
}

// "startIndex 2 and numVertices need 5 points (there are 3)".
std::string NeedsPoints(const std::string& what, uint64_t needed, uint64_t points) {
  return what + " need " + Counted(needed, "point") + " (there " +
         (points == 0 ? "are none" : (points == 1 ? "is " : "are ") + std::to_string(points)) + ")";
}
std::string BelowZero(const char* field, int value) {
  return std::string(field) + " " + std::to_string(value) + " is below 0";
}

// Strips of one or two points make no triangle, and the graphics system takes no such strip: they
// are left out of the list. Gives how many.
int DropShortStrips(std::vector<int>& strips) {
  size_t out = 0;
  int dropped = 0;
  for (size_t i = 0; i < strips.size();) {
    const size_t run = size_t(strips[i]) + 1;
    if (strips[i] < 3)
      ++dropped;
    else
      out = size_t(std::copy(strips.begin() + ptrdiff_t(i), strips.begin() + ptrdiff_t(i + run),
                             strips.begin() + ptrdiff_t(out)) -
                   strips.begin());
    i += run;
  }
  strips.resize(out);
  return dropped;
}

// Per-vertex arrays that follow the points through a split: a copy for every new point.
void CarryOver(Floats& values, int width, const std::vector<int>& source) {
  if (values.empty()) return;
  const size_t old = values.size();
  values.resize(old + source.size() * size_t(width));
  for (size_t k = 0; k < source.size(); ++k)
    for (int c = 0; c < width; ++c)
      values[old + k * size_t(width) + size_t(c)] = values[size_t(source[k]) * size_t(width) + size_t(c)];
}

// Index lists equal to the point indices split nothing: each point takes its own attribute (points
// no face uses keep zeros).
void PerPointAttribute(const std::vector<int>& faces, const Floats& attribute, int count, int width,
                       Floats& perVertex) {
  perVertex.assign(size_t(count) * size_t(width), 0.0f);
  for (size_t i = 0; i < faces.size();) {
    const int c = faces[i++];
    for (int k = 0; k < c; ++k, ++i) {
      const size_t at = size_t(faces[i]) * size_t(width);
      for (int t = 0; t < width; ++t) perVertex[at + size_t(t)] = attribute[at + size_t(t)];
    }
  }
}

// The points split so that each corner's attribute (tuples of width floats, addressed by the
// parallel index list) becomes its vertex's; carried arrays follow the new points.
void SplitByAttribute(Floats& points, std::vector<int>& faces, const Floats& attribute,
                      const std::vector<int>& index, int width, Floats& perVertex,
                      std::vector<std::pair<Floats*, int>> carried) {
  const int count = int(points.size() / 3);
  zv_io::CornerSplit split = zv_io::SplitCorners(count, faces, index.data());
  const size_t total = size_t(count) + split.source.size();
  perVertex.assign(total * size_t(width), 0.0f);
  for (size_t i = 0; i < faces.size();) {
    const int c = faces[i++];
    for (int k = 0; k < c; ++k, ++i)
      for (int t = 0; t < width; ++t)
        perVertex[size_t(split.faces[i]) * size_t(width) + size_t(t)] =
            attribute[size_t(index[i]) * size_t(width) + size_t(t)];
  }
  carried.emplace_back(&points, 3);
  for (auto& c : carried) CarryOver(*c.first, c.second, split.source);
  faces.swap(split.faces);
}

// The triangles of a strip list (strips shaped as faces of a face list): per-face bindings number
// them, one after another, strip after strip.
int StripTriangles(const std::vector<int>& strips) {
  int triangles = 0;
  for (size_t i = 0; i < strips.size(); i += size_t(strips[i]) + 1) triangles += std::max(strips[i] - 2, 0);
  return triangles;
}

// Per triangle of a strip list, the face of the shell it makes: -1 for one with a repeated point (a
// turn between runs), which the graphics system leaves out of the shell.
std::vector<int> StripShellFaces(const std::vector<int>& strips) {
  std::vector<int> faces;
  int next = 0;
  for (size_t i = 0; i < strips.size(); i += size_t(strips[i]) + 1)
    for (int k = 0; k + 2 < strips[i]; ++k) {
      const int a = strips[i + 1 + size_t(k)], b = strips[i + 2 + size_t(k)], c = strips[i + 3 + size_t(k)];
      faces.push_back(a == b || b == c || a == c ? -1 : next++);
    }
  return faces;
}

}  // namespace

bool IvIndexedFaceSet::Read(long segment, IvSeparator* parent) {
  const bool ok = ReadFields(segment, [&] {
    if (r.Is("VertexProperty")) {
      IvVertexProperty property(r);
      if (!ReadChild(r, property, m_Segment, nullptr)) return false;
      m_Points = std::make_shared<Floats>(std::move(property.m_Points));
      m_Parameters = std::move(property.m_Parameters);
      m_Normals = std::make_shared<Floats>(std::move(property.m_Normals));
      m_Colors = std::move(property.m_Colors);
      m_MaterialBinding = property.m_MaterialBinding;
      m_NormalBinding = property.m_NormalBinding;
      return true;
    }
    // A field given again appends: a texture index list that stood for the faces so far takes
    // them first.
    if (r.Is("coordIndex")) {
      KeepTextureIndex();
      return ReadFaceIndexList(r, m_Faces, m_FaceCount, nullptr, &m_Dropped);
    }
    if (r.Is("textureCoordIndex")) {
      KeepTextureIndex();
      return ReadFaceIndexListLike(r, m_Faces, m_TextureIndex, m_TextureIsFaces);
    }
    if (r.Is("materialIndex")) return ReadAttributeIndex(m_MaterialBinding, m_MaterialIndex);
    if (r.Is("normalIndex")) return ReadAttributeIndex(m_NormalBinding, m_NormalIndex);
    return true;
  });
  if (!ok) return false;
  if (!m_Points || m_Points->empty()) m_Points = parent ? parent->Points() : nullptr;
  if (!m_Normals || m_Normals->empty()) m_Normals = parent ? parent->Normals() : nullptr;
  if (m_Parameters.empty() && parent) m_Inherited = parent->TexCoords();
  return Build();
}

bool IvIndexedFaceSet::ReadAttributeIndex(const std::string& binding, std::vector<int>& list) {
  if (binding == "PER_FACE_INDEXED") return ReadIndexValues(r, list);
  int lone = 0, unused = 0;
  if (!ReadFaceIndexList(r, list, unused, &lone)) return false;
  if (lone == -1) list = m_Faces;
  return true;
}

bool IvIndexedFaceSet::CoversFaces(const std::vector<int>& list, int count) const {
  if (int64_t(list.size()) < m_FaceCount) return false;
  for (int f = 0; f < m_FaceCount; ++f)
    if (list[size_t(f)] < 0 || list[size_t(f)] >= count) return false;
  return true;
}

bool IvIndexedFaceSet::FitsFaces(const std::vector<int>& list, int count, int pointCount) const {
  if (list.size() != m_Faces.size()) return false;
  if (count >= pointCount && (&list == &m_Faces || list == m_Faces)) return true;
  return ZFaceListValidator::CheckParallel(int(m_Faces.size()), m_Faces.data(), list.data(), count).ok;
}

void IvIndexedFaceSet::KeepTextureIndex() {
  if (m_TextureIsFaces) m_TextureIndex = m_Faces;
  m_TextureIsFaces = false;
}

void IvIndexedFaceSet::DropEmptyFaces() {
  if (m_Dropped.empty()) return;
  r.emptyFaces += m_Dropped.size();
  // An empty strip has no triangle to number.
  if (m_Strips) return;
  for (std::vector<int>* list : {&m_NormalIndex, &m_MaterialIndex}) {
    const std::string& binding = list == &m_NormalIndex ? m_NormalBinding : m_MaterialBinding;
    if (binding != "PER_FACE_INDEXED") continue;
    for (auto f = m_Dropped.rbegin(); f != m_Dropped.rend(); ++f)
      if (size_t(*f) < list->size()) list->erase(list->begin() + *f);
  }
}

bool IvIndexedFaceSet::Build() {
  DropEmptyFaces();
  const int pointCount = PointCount(m_Points);
  const int length = int(m_Faces.size());
  if (m_Faces.empty()) return true;
  const ZFaceListResult check = ZFaceListValidator::Check(pointCount, length, m_Faces.data(), false);
  if (!check.ok) return r.Refuse(FacesCause("coordIndex", m_Faces, pointCount));
  // A strip's per-face colours and normals are its triangles'.
  m_FaceCount = m_Strips ? StripTriangles(m_Faces) : check.faces;
  // Every array the file gave is checked against the face list before any is indexed.
  int parameterCount = int(Parameters().size() / 2);
  // Coordinates of a node before the set may have been meant for another set: ones that do not
  // fit are passed over rather than failing the file.
  if (parameterCount > 0 && !FitsFaces(TextureIndex(), parameterCount, pointCount)) {
    if (!m_Inherited)
      return r.Refuse(ParallelCause(
          m_TextureIndex.empty() ? "coordIndex, used for the texture coordinates," : "textureCoordIndex",
          m_Faces, TextureIndex(), parameterCount, "texture coordinate"));
    r.Inform("texture coordinates that do not fit a face set are left out");
    m_Inherited.reset();
    parameterCount = 0;
  }
  // Without an index list values are taken in turn: PER_FACE gives face f value f, and for colours
  // PER_VERTEX gives corner i of the face list colour i. Those past the last value take it, with a note.
  auto inTurn = [](int i, int count, bool& fewer) {
    fewer = fewer || i >= count;
    return std::min(i, count - 1);
  };
  auto facesInTurn = [&](std::vector<int>& index, int count, bool& fewer) {
    index.resize(size_t(m_FaceCount));
    for (int f = 0; f < m_FaceCount; ++f) index[size_t(f)] = inTurn(f, count, fewer);
  };
  if (m_NormalBinding.empty()) m_NormalBinding = "PER_VERTEX_INDEXED";
  const int normalCount = m_Normals ? int(m_Normals->size() / 3) : 0;
  const bool normalsIndexed =
      normalCount > 0 && m_NormalBinding == "PER_VERTEX_INDEXED" && !m_NormalIndex.empty();
  const bool normalsPerFace =
      normalCount > 0 && (m_NormalBinding == "PER_FACE_INDEXED" || m_NormalBinding == "PER_FACE");
  bool fewerNormals = false;
  if (normalsPerFace && m_NormalBinding == "PER_FACE") facesInTurn(m_NormalIndex, normalCount, fewerNormals);
  if (fewerNormals)
    r.Inform("a face set has fewer normals than its normal binding needs: the rest take the last normal");
  if (normalsIndexed && !FitsFaces(m_NormalIndex, normalCount, pointCount))
    return r.Refuse(ParallelCause("normalIndex", m_Faces, m_NormalIndex, normalCount, "normal"));
  if (normalsPerFace && !CoversFaces(m_NormalIndex, normalCount))
    return r.Refuse(PerFaceCause("normalIndex", m_NormalIndex, m_FaceCount, m_Strips, normalCount, "normal"));
  const int colorCount = int(m_Colors.size() / 3);
  const bool colorsInTurn = colorCount > 0 && m_MaterialBinding == "PER_VERTEX";
  const bool colorsIndexed = colorCount > 0 && (m_MaterialBinding == "PER_VERTEX_INDEXED" || colorsInTurn);
  const bool colorsPerFace =
      colorCount > 0 && (m_MaterialBinding == "PER_FACE_INDEXED" || m_MaterialBinding == "PER_FACE");
  bool fewer = false;
  if (colorsPerFace && m_MaterialBinding == "PER_FACE") facesInTurn(m_MaterialIndex, colorCount, fewer);
  if (colorsInTurn) {
    m_MaterialIndex = m_Faces;
    int corner = 0;
    for (size_t i = 0; i < m_MaterialIndex.size();) {
      const int corners = m_MaterialIndex[i++];
      for (int k = 0; k < corners; ++k) m_MaterialIndex[i++] = inTurn(corner++, colorCount, fewer);
    }
  }
  if (fewer)
    r.Inform("a face set has fewer colours than its material binding needs: the rest take the last colour");
  if (colorsIndexed) {
    const char* const field = m_MaterialIndex.empty() ? "coordIndex, used for the colours," : "materialIndex";
    if (m_MaterialIndex.empty()) m_MaterialIndex = m_Faces;
    if (!FitsFaces(m_MaterialIndex, colorCount, pointCount))
      return r.Refuse(ParallelCause(field, m_Faces, m_MaterialIndex, colorCount, "colour"));
  }
  if (colorsPerFace && !CoversFaces(m_MaterialIndex, colorCount))
    return r.Refuse(
        PerFaceCause("materialIndex", m_MaterialIndex, m_FaceCount, m_Strips, colorCount, "colour"));

  // The splits work on a copy, made at the first split: points shared with a Separator stay as
  // they are, and a face set that splits nothing passes them on uncopied.
  Floats copy;
  const Floats* points = m_Points.get();
  auto ownPoints = [&]() -> Floats& {
    if (points != &copy) {
      copy = *m_Points;
      points = &copy;
    }
    return copy;
  };
  Floats parameters, normals, colors;
  auto attribute = [&](const Floats& values, const std::vector<int>& index, int width, Floats& perVertex,
                       std::vector<std::pair<Floats*, int>> carried) {
    if (&index == &m_Faces || index == m_Faces)
      PerPointAttribute(m_Faces, values, int(points->size() / 3), width, perVertex);
    else
      SplitByAttribute(ownPoints(), m_Faces, values, index, width, perVertex, std::move(carried));
  };
  if (parameterCount > 0) attribute(Parameters(), TextureIndex(), 2, parameters, {});
  if (normalsIndexed) {
    attribute(*m_Normals, m_NormalIndex, 3, normals, {{&parameters, 2}});
  } else if (normalsPerFace) {
    Floats& own = ownPoints();
    const zv_io::CornerSplit split = zv_io::SplitCorners(int(own.size() / 3), m_Faces, nullptr);
    CarryOver(own, 3, split.source);
    CarryOver(parameters, 2, split.source);
    m_Faces = split.faces;
  } else if (normalCount > 0 && m_NormalBinding == "PER_VERTEX") {
    normals = *m_Normals;
  }
  if (colorsIndexed) attribute(m_Colors, m_MaterialIndex, 3, colors, {{&parameters, 2}, {&normals, 3}});

  const int count = int(points->size() / 3);
  // One colour for the whole shape: the binding's default.
  if (colorCount > 0 && colors.empty() && !colorsPerFace &&
      (m_MaterialBinding.empty() || m_MaterialBinding == "OVERALL"))
    for (int i = 0; i < count; ++i) colors.insert(colors.end(), m_Colors.begin(), m_Colors.begin() + 3);
  zv_io::TurnT(parameters.data(), parameters.size() / 2);
  // A textured face set without coordinates of its own takes the format's.
  if (parameters.empty() && !r.texture.empty())
    parameters = zv_io::DefaultTextureParameters(points->data(), count, m_Faces.data(), m_Faces.size());
  // The attributes are bound by now, counting the corners of short strips as the file does.
  if (m_Strips)
    if (const int dropped = DropShortStrips(m_Faces)) {
      r.Inform("an IndexedTriangleStripSet leaves out " + Counted(uint64_t(dropped), "strip") +
               " of fewer than 3 points: such a strip makes no triangle");
      if (m_Faces.empty()) return true;
    }
  zv_detail::ZOpenKey open(m_Segment);
  ZC_Set_Visibility("lines=on");
  // Arrays made here go to the shell without a copy; points shared with a Separator are copied.
  long shell;
  if (m_Strips)
    shell =
        ZC_Insert_Shell_By_Tristrips(count, points->data(), int(m_Faces.size()), m_Faces.data(), 0, nullptr);
  else if (points == &copy)
    shell = ZC_Insert_Shell(std::move(copy), std::move(m_Faces));
  else
    shell = ZC_Insert_Shell(count, points->data(), length, m_Faces.data());
  if (shell == -1) {
    // The copy may be gone with the call; its points past the shared ones repeat them.
    const int bad = m_Points ? ZFaceListValidator::FindNonFinitePoint(pointCount, m_Points->data()) : -1;
    return r.Refuse(bad >= 0 ? "point " + std::to_string(bad) + " is not a finite number"
                             : std::string("the graphics system refuses its faces"));
  }
  r.budget->Built(uint64_t(count), zv_io::ReadBudget::Triangles(uint64_t(length), uint64_t(check.faces)));
  // The shell's face of each face the bindings number (-1: none).
  const std::vector<int> strips = m_Strips && (normalsPerFace || colorsPerFace) ? StripShellFaces(m_Faces)
                                                                                : std::vector<int>();
  auto shellFace = [&](int f) { return m_Strips ? strips[size_t(f)] : f; };
  if (parameters.size() == size_t(count) * 2)
    ZC_MSet_Vertex_Parameters(shell, 2, std::move(parameters));
  else if (!parameters.empty())
    ZC_MSet_Vertex_Parameters(shell, 0, count, 2, parameters.data());
  // Points no face uses have no normal (zeros here), and a zero normal in the file costs only itself.
  if (!normals.empty()) zv_detail::SetUsableVertexNormals(shell, count, std::move(normals));
  if (normalsPerFace) {
    ZC_Open_Geometry(shell);
    for (int f = 0; f < m_FaceCount; ++f) {
      const float* n = m_Normals->data() + size_t(m_NormalIndex[size_t(f)]) * 3;
      if (!Finite(n, 3) || (n[0] == 0 && n[1] == 0 && n[2] == 0) || shellFace(f) < 0) continue;
      ZC_Open_Face(shellFace(f));
      ZC_Set_Normal(n[0], n[1], n[2]);
      ZC_Close_Face();
    }
    ZC_Close_Geometry();
  }
  if (!colors.empty())
    ZC_MSet_Vertex_Colors_By_Value(shell, "faces, edges, vertex", 0, "RGB",
                                   std::min(count, int(colors.size() / 3)), colors.data());
  if (colorsPerFace) {
    // By value on the shell's faces.
    Floats faceColors(size_t(m_FaceCount) * 3);
    int faces = 0;
    for (int f = 0; f < m_FaceCount; ++f)
      if (shellFace(f) >= 0)
        std::copy_n(&m_Colors[size_t(m_MaterialIndex[size_t(f)]) * 3], 3, &faceColors[size_t(faces++) * 3]);
    ZC_MSet_Face_Colors_By_Value(shell, "faces", 0, "RGB", faces, faceColors.data());
  }
  return true;
}

bool IvIndexedLineSet::Read(long segment, IvSeparator* parent) {
  SharedFloats points;
  std::vector<int> lines;
  const bool ok = ReadFields(segment, [&] {
    if (r.Is("coord") || r.Is("color")) {
      return IvReadNextNode(r, m_Segment, r.Is("coord") ? &points : nullptr);
    }
    if (r.Is("VertexProperty")) {
      Floats own;
      if (!ReadVertexPoints(r, m_Segment, own)) return false;
      points = std::make_shared<Floats>(std::move(own));
      return true;
    }
    int unused = 0;
    if (r.Is("coordIndex")) return ReadFaceIndexList(r, lines, unused);
    return true;
  });
  if (!ok) return false;
  if (!points || points->empty()) points = parent ? parent->Points() : nullptr;
  if (!points || lines.empty()) return true;
  if (!ZFaceListValidator::Check(PointCount(points), int(lines.size()), lines.data(), false).ok)
    return r.Refuse(FacesCause("coordIndex", lines, PointCount(points)));
  r.budget->Built(uint64_t(PointCount(points)), lines.size());
  zv_detail::ZOpenKey open(m_Segment);
  std::vector<float> line;
  for (size_t i = 0; i < lines.size();) {
    const int c = lines[i++];
    line.clear();
    for (int k = 0; k < c; ++k, ++i)
      line.insert(line.end(), &(*points)[size_t(lines[i]) * 3], &(*points)[size_t(lines[i]) * 3] + 3);
    ZC_Insert_Polyline(c, line.data());
  }
  return true;
}

namespace {

// A shell of faces over points (and normals, when they fit: a single one bound overall, say, is left
// out) in segment; false, with the reason noted, when the faces do not fit the points.
bool BuildShell(IvReader& r, long segment, const Floats& points, const std::vector<int>& faces,
                const Floats* normalList) {
  const int pointCount = int(points.size() / 3);
  const ZFaceListResult check = ZFaceListValidator::Check(pointCount, int(faces.size()), faces.data(), false);
  const int normalCount = normalList ? int(normalList->size() / 3) : 0;
  const bool normals =
      normalCount > 0 &&
      ZFaceListValidator::CheckParallel(int(faces.size()), faces.data(), faces.data(), normalCount).ok;
  if (!check.ok) return r.Refuse(FacesCause("its faces", faces, pointCount));
  // Textured, the faces take the format's coordinates.
  const std::vector<float> parameters =
      r.texture.empty()
          ? std::vector<float>()
          : zv_io::DefaultTextureParameters(points.data(), pointCount, faces.data(), faces.size());
  const bool textured = !parameters.empty();
  r.budget->Built(uint64_t(pointCount), zv_io::ReadBudget::Triangles(faces.size(), uint64_t(check.faces)));
  zv_detail::ZOpenKey open(segment);
  ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
      pointCount, points.data(), int(faces.size()), faces.data(), normals ? normalCount : 0,
      normals ? normalList->data() : nullptr, normals ? faces.data() : nullptr, 0, nullptr, nullptr, 0,
      nullptr, nullptr, textured ? pointCount : 0, textured ? parameters.data() : nullptr,
      textured ? faces.data() : nullptr, textured ? 2 : 0, 0.0f);
  return true;
}

}  // namespace

bool IvFaceSet::Read(long segment, IvSeparator* parent) {
  bool refused = false;
  int start = 0;
  // The counts become faces only once the points they take are known to be there: a few bytes of
  // counts then cost no more than the points they address.
  std::vector<int> counts;
  const bool ok = ReadFields(segment, [&] {
    if (r.Is("VertexProperty")) return ReadVertexPoints(r, m_Segment, m_Points);
    if (r.Is("startIndex")) return r.ReadInt(start);
    if (!r.Is("numVertices")) return true;
    std::vector<int> field;
    if (!ReadIndexValues(r, field)) return false;
    if (VertexCountsFit(r, field)) {
      counts.insert(counts.end(), field.begin(), field.end());
      return true;
    }
    refused = true;
    r.Inform("a FaceSet is left out: " + r.Cause());
    r.Forget();
    return true;
  });
  if (!ok) return false;
  if (refused || counts.empty()) return true;
  uint64_t corners = 0;
  for (const int c : counts) {
    if (c == 0) return r.Refuse("numVertices 0 makes a face of no points");
    corners += uint64_t(c);
  }
  // The faces take consecutive points from startIndex on; the indices stay below the file's size.
  if (start < 0) return r.Refuse(BelowZero("startIndex", start));
  const uint64_t needed = uint64_t(start) + corners;
  if (needed + counts.size() > uint64_t(INT32_MAX))
    return r.Refuse("startIndex " + std::to_string(start) + " and numVertices run past the largest index (" +
                    std::to_string(INT32_MAX) + ")");
  // Points of its own (a vertexProperty) are for its faces alone, without the current normals.
  const bool own = !m_Points.empty();
  // Without points there is nothing to build.
  if (!own && (!parent || !parent->Points() || parent->Points()->empty())) return true;
  const Floats& points = own ? m_Points : *parent->Points();
  if (needed > points.size() / 3)
    return r.Refuse(
        NeedsPoints("startIndex " + std::to_string(start) + " and numVertices", needed, points.size() / 3));
  AppendVertexCounts(counts, start, m_Faces, m_FaceCount);
  return BuildShell(r, m_Segment, points, m_Faces, own ? nullptr : parent->Normals().get());
}

bool IvLineSet::Read(long segment, IvSeparator* parent) {
  std::vector<int> counts;
  Floats own;
  int start = 0;
  const bool ok = ReadFields(segment, [&] {
    if (r.Is("VertexProperty")) return ReadVertexPoints(r, m_Segment, own);
    if (r.Is("startIndex")) return r.ReadInt(start);
    return !r.Is("numVertices") || ReadIndexValues(r, counts);
  });
  if (!ok) return false;
  const Floats* points = !own.empty() ? &own : parent && parent->Points() ? parent->Points().get() : nullptr;
  if (!points || points->empty()) return true;
  uint64_t total = 0;
  for (const int c : counts) total += uint64_t(std::max(c, 0));
  if (start < 0) return r.Refuse(BelowZero("startIndex", start));
  if (total + uint64_t(start) > points->size() / 3)
    return r.Refuse(NeedsPoints("startIndex " + std::to_string(start) + " and numVertices",
                                total + uint64_t(start), points->size() / 3));
  r.budget->Built(total, total);
  zv_detail::ZOpenKey open(m_Segment);
  const float* at = points->data() + size_t(start) * 3;
  for (const int c : counts) {
    if (c < 1) continue;
    ZC_Insert_Polyline(c, at);
    at += size_t(c) * 3;
  }
  return true;
}

bool IvQuadMesh::Read(long segment, IvSeparator* parent) {
  Floats points;
  int rows = 0, columns = 0, start = 0;
  const bool ok = ReadFields(segment, [&] {
    if (r.Is("VertexProperty")) return ReadVertexPoints(r, m_Segment, points);
    if (r.Is("startIndex")) return r.ReadInt(start);
    if (r.Is("verticesPerColumn")) return r.ReadInt(rows);
    if (r.Is("verticesPerRow")) return r.ReadInt(columns);
    return true;
  });
  if (!ok) return false;
  // Points of its own (a vertexProperty), else the current ones.
  const Floats* mesh = !points.empty()              ? &points
                       : parent && parent->Points() ? parent->Points().get()
                                                    : nullptr;
  if (!mesh || mesh->empty()) return true;
  if (rows < 0) return r.Refuse(BelowZero("verticesPerColumn", rows));
  if (columns < 0) return r.Refuse(BelowZero("verticesPerRow", columns));
  if (start < 0) return r.Refuse(BelowZero("startIndex", start));
  const uint64_t needed = uint64_t(rows) * uint64_t(columns) + uint64_t(start);
  if (needed > mesh->size() / 3)
    return r.Refuse(NeedsPoints("startIndex " + std::to_string(start) + ", verticesPerColumn " +
                                    std::to_string(rows) + " and verticesPerRow " + std::to_string(columns),
                                needed, mesh->size() / 3));
  if (rows < 2 || columns < 2) return true;
  // A shell of the grid's quads, from startIndex on: drawn as lines it shows the grid, not the
  // diagonals of triangles, and textured it takes the default mapping as face sets do.
  std::vector<int> quads;
  quads.reserve(size_t(rows - 1) * size_t(columns - 1) * 5);
  for (int row = 0; row + 1 < rows; ++row)
    for (int column = 0; column + 1 < columns; ++column) {
      const int p = start + row * columns + column;
      quads.insert(quads.end(), {4, p, p + 1, p + 1 + columns, p + columns});
    }
  return BuildShell(r, m_Segment, *mesh, quads, nullptr);
}

bool IvText::ReadStrings(zv_io::TextLines& lines) {
  lines.Clear();
  std::string line;
  if (r.NextIsQuote()) {
    if (!r.ReadQuotedString(line, kMaxLine)) return false;
    lines.Add(std::move(line));
    return true;
  }
  if (!r.ReadToken()) return false;
  if (!r.Is("[")) {
    lines.Add(std::string(r.Token()));
    return true;
  }
  for (;;) {
    if (r.NextIsQuote()) {
      if (!r.ReadQuotedString(line, kMaxLine)) return false;
      lines.Add(std::move(line));
      continue;
    }
    if (!r.ReadToken()) return false;
    if (r.Is("]")) return true;
    lines.Add(std::string(r.Token()));
  }
}

namespace {

// A solid in the open segment, counted as built.
void InsertSolid(IvReader& r, const zv_detail::SceneSolid& solid, bool textured) {
  r.budget->Built(0, zv_detail::SceneSolidTriangles(solid));
  zv_detail::InsertSceneSolid(solid, textured);
}

}  // namespace

[[gnu::hot]] bool IvCube::Read(long segment, IvSeparator*) {
  float size[3] = {2, 2, 2};
  const bool ok = ReadFields(segment, [&] {
    const int axis = r.Is("width") ? 0 : r.Is("height") ? 1 : r.Is("depth") ? 2 : -1;
    return axis < 0 || r.ReadFloat(size[axis]);
  });
  if (!ok) return false;
  zv_detail::ZOpenKey open(m_Segment);
  InsertSolid(r, {zv_detail::SceneSolid::kBox, {size[0], size[1], size[2]}}, !r.texture.empty());
  return true;
}

bool IvSphere::Read(long segment, IvSeparator*) {
  float radius = 1.0f;
  if (!ReadFields(segment, [&] { return !r.Is("radius") || r.ReadFloat(radius); })) return false;
  zv_detail::ZOpenKey open(m_Segment);
  InsertSolid(r, {zv_detail::SceneSolid::kSphere, {radius, 0, 0}}, !r.texture.empty());
  return true;
}

bool IvRound::Read(long segment, IvSeparator*) {
  float radius = 1.0f, height = 2.0f;
  const bool ok = ReadFields(segment, [&] {
    if (r.IsText(m_Cone ? "bottomRadius" : "radius")) return r.ReadFloat(radius);
    if (r.Is("height")) return r.ReadFloat(height);
    return true;
  });
  if (!ok) return false;
  zv_detail::ZOpenKey open(m_Segment);
  InsertSolid(r, {m_Cone ? zv_detail::SceneSolid::kCone : zv_detail::SceneSolid::kCylinder, {radius, height, 0}},
              !r.texture.empty());
  return true;
}

bool IvText::Read(long segment, IvSeparator* parent) {
  zv_io::TextLines lines;
  float spacing = 1.0f;
  // Each line's baseline at its place, the line starting (LEFT), ending (RIGHT) or centred there;
  // the lines always run left to right.
  const char* alignment = "<v";
  const bool ok = ReadFields(segment, [&] {
    if (r.Is("string")) return ReadStrings(lines);
    if (r.Is("justification")) {
      if (!r.ReadToken()) return false;
      alignment = r.Is("RIGHT") ? ">v" : r.Is("CENTER") ? "*v" : "<v";
      return true;
    }
    if (r.Is("spacing")) return r.ReadFloat(spacing);
    return true;
  });
  if (!ok) return false;
  if (lines.Dropped()) r.Inform(lines.DroppedNote());
  const IvFontValues* font = parent ? parent->Font() : nullptr;
  zv_detail::ZOpenKey open(m_Segment);
  ZC_Open_Segment(m_Solid ? "3DText" : "2DText");
  if (m_Solid) ZC_Set_Text_Font("transforms = on");
  if (font) ZC_Set_Text_Font(font->name.c_str());
  // Without a size the format's default, 10 (points on the screen, or units in the scene).
  IvFontValues sized = font ? *font : IvFontValues();
  if (sized.size.empty()) sized.size = Z_FORMAT_TEXT("%g", sized.height).text();
  ZC_Set_Text_Font(FontSizeText(sized, m_Solid).c_str());
  if (m_Solid) {
    // Each line a text of its own; none gives one empty.
    r.budget->BuiltText(lines.Letters(), std::max<uint64_t>(lines.Lines().size(), 1));
    lines.Insert((font ? font->height : IvFontValues().height) * spacing);
  } else {
    // A label's lines stay together on the screen: one text whose lines lie a line spacing of its
    // size (in points) apart, whatever the zoom.
    size_t left = 0;
    const std::string text = lines.Joined(kMaxLine, left);
    if (left > lines.Dropped())
      r.Inform(Z_FORMAT_TEXT("a Text2 keeps the lines that fit in %zu bytes; %zu more are left out", kMaxLine,
                             left)
                   .text());
    r.budget->BuiltText(zv_io::Letters(text), 1 + uint64_t(std::count(text.begin(), text.end(), '\n')));
    const float lineSpacing = std::isfinite(spacing) && spacing > 0 ? spacing : 1.0f;
    ZC_Set_Text_Font(Z_FORMAT_TEXT("line spacing = %g", lineSpacing).text());
    ZC_Insert_Text(0, 0, 0, text.c_str());
  }
  ZC_Set_Text_Path(1, 0, 0);
  ZC_Set_Text_Alignment(alignment);
  ZC_Close_Segment();
  return true;
}

}  // namespace zv_io::iv
