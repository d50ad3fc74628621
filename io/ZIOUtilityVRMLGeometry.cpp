// The VRML reader's geometry nodes: Box, Sphere, Cylinder and Cone, IndexedFaceSet and
// IndexedLineSet, and the data nodes their fields hold (Coordinate, Normal, Color, TextureCoordinate).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/detail/ZIOTextureParameter.h"
#include "io/detail/ZIOVrmlGeometry.h"
#include "utility/ZFaceListValidator.h"
#include "utility/ZUtilityGeometryCreation.h"
#include "zelvar/zc.h"

namespace zv_io::vrml {

// One class reads all four data nodes; the field name and the width (3 for points, normals and
// colours, 2 for texture coordinates) come from the table of node names. The values are held
// through a pointer, so a set, a DEF name and later USEs share one list instead of copying it.
bool DataNode::Parse(long, Reader& r) {
  return ReadFields(r, [&](std::string_view t) {
    if (t != m_Field) return kUnknown;
    // The width goes with the list, so that the values are read in groups of 3 or 2.
    if (!r.FloatList(m_Values.get(), m_Width)) return kFailed;
    // Pairs are a TextureCoordinate's: turned once here, for every set that uses them.
    if (m_Width == 2) zv_io::TurnT(m_Values->data(), m_Values->size() / 2);
    return kHandled;
  });
}

bool Box::Parse(long key, Reader& r) {
  // Counted before the fields are read, so a Box with no fields counts too. The handler fails a
  // file in which nothing was counted and some node was passed over.
  r.GetChain().supported++;
  // Stays as it is when the node gives no size, so "Box {}" is a cube of side 2.
  float size[3] = {2, 2, 2};
  if (!ReadFields<kSize>(
          r, [&](std::string_view t) { return Is(t, "size") ? Result(r.Floats(size, 3)) : kUnknown; }))
    return false;
  r.Solid(key, {zv_detail::SceneSolid::kBox, {size[0], size[1], size[2]}});
  return true;
}

bool Sphere::Parse(long key, Reader& r) {
  r.GetChain().supported++;
  float radius = 1;
  if (!ReadFields(r, [&](std::string_view t) { return Is(t, "radius") ? Result(r.Floats(&radius, 1)) : kUnknown; }))
    return false;
  // A sphere needs the first of the three measures; the others are filled with 0.
  r.Solid(key, {zv_detail::SceneSolid::kSphere, {radius, 0, 0}});
  return true;
}

bool Round::Parse(long key, Reader& r) {
  r.GetChain().supported++;
  float radius = 1, height = 2;
  // A Cone calls its radius bottomRadius, so a field "radius" inside a Cone is unknown, as
  // bottomRadius is inside a Cylinder.
  const char* radiusField = m_Cone ? "bottomRadius" : "radius";
  if (!ReadFields(r, [&](std::string_view t) {
        if (t == radiusField) return Result(r.Floats(&radius, 1));
        if (Is(t, "height")) return Result(r.Floats(&height, 1));
        return kUnknown;
      }))
    return false;
  r.Solid(key,
          {m_Cone ? zv_detail::SceneSolid::kCone : zv_detail::SceneSolid::kCylinder, {radius, height, 0}});
  return true;
}
// Reads the data node that a field such as coord holds: NULL, a USE, or a node with or without a
// DEF. It returns false only when the read must stop; a field left without values is a success,
// and the caller finds that out from its count.
bool Reader::Data(long key, DataField* field) {
  std::string_view t;
  if (!Token(&t)) return false;
  // Dropped before the node is looked at, so NULL empties the field, and a field written twice
  // keeps nothing of its first value.
  field->values.reset();
  if (Is(t, "NULL")) return true;
  if (Is(t, "USE")) {
    if (!Token(&t)) return false;
    // Data names are looked up in their own map, which holds values, not segments. An undefined
    // one fails the node, whereas a USE that stands as a node of its own is left out and the read
    // goes on.
    const auto found = m_Defs.find(std::string(t));
    if (found == m_Defs.end()) {
      Info("VRML Import Error: USE of the undefined data \"" + std::string(t) + "\"");
      Why("USE of the undefined data \"" + std::string(t) + "\"");
      return false;
    }
    field->values = found->second;
    return true;
  }
  std::string name;
  if (!DefName(&t, &name)) return false;
  if (IsBracket(t) || Is(t, "NULL")) return Expected(t, "a data node");
  // Made on the heap through Make, as the code below has to ask for its type once it is parsed;
  // ParseNode can keep its nodes on the stack because it needs nothing from them afterwards.
  std::unique_ptr<Node> node = Make(t);
  if (!ParseMade(*node, key)) return false;
  // A node of another kind has been read to its end, so the stream is in step, but it gives the
  // field no values.
  if (const auto* data = dynamic_cast<const DataNode*>(node.get())) {
    field->values = data->Values();
    // The latest definition of a name is the one a later USE finds.
    if (!name.empty()) m_Defs[name] = field->values;
  }
  return true;
}

namespace {

// Integers as written into face-list form as they come: runs closed by -1 (a last run without one
// too), empty runs dropped.
class FaceListWriter {
 public:
  explicit FaceListWriter(BigVector<int>* out) : m_Out(out) { out->clear(); }
  // Each run gets its length in front in place of the -1 behind it: 0 1 2 -1 3 4 5 becomes 3 0 1 2
  // 3 3 4 5, with a face count of 2.
  void Add(int v) {
    if (v == -1) {
      Close();
      return;
    }
    // The first index of a run puts down a 0 to hold the place of the length, which Close fills in
    // once it is known.
    if (m_Out->size() == m_Start) m_Out->push_back(0);
    m_Out->push_back(v);
  }
  // The face count, the last run closed.
  int Finish() {
    Close();
    return m_Faces;
  }

 private:
  void Close() {
    // Nothing was added since the last run: a second -1 in a row, or Finish after a list that
    // ended in -1. No length was put down either, so there is none to fill in.
    if (m_Out->size() == m_Start) return;
    (*m_Out)[m_Start] = int(m_Out->size() - m_Start - 1);
    ++m_Faces;
    m_Start = m_Out->size();
  }
  BigVector<int>* m_Out;
  // Where the length of the current run goes. It equals the size of the list exactly while no run
  // is open, which is how Add and Close tell.
  size_t m_Start = 0;
  int m_Faces = 0;
};

void FaceList(const BigVector<int>& raw, BigVector<int>* out) {
  FaceListWriter writer(out);
  // A closed run takes the same room in both forms, its length replacing its -1; an unclosed last
  // run takes one more.
  out->reserve(raw.size() + raw.size() / 3 + 1);
  for (const int v : raw) writer.Add(v);
  writer.Finish();
}

// A coordIndex read straight into face-list form.
bool FaceIndices(Reader& r, BigVector<int>* faceList, int* faces) {
  FaceListWriter writer(faceList);
  // On failure the face count is left untouched and the list may hold part of the runs, so the
  // caller must give up the node.
  if (!r.Indices([&writer](int v) { writer.Add(v); })) return false;
  *faces = writer.Finish();
  return true;
}

// A coordIndex face list checked against the points; a bad one fails the node.
bool CheckCoordIndex(Reader& r, const char* node, const BigVector<int>& faceList, int pointCount) {
  const ZFaceListResult check = ZFaceListValidator::Check(pointCount, int(faceList.size()), faceList.data(), false);
  if (check.ok) return true;
  char text[256];
  ZFaceListValidator::Describe(check, text, int(sizeof text));
  // Info reports the message at once, while Why keeps it as the cause that the failure of the file
  // is reported with.
  r.Info(std::string("VRML Import Error: ") + node + " coordIndex: " + text);
  r.Why(std::string(node) + " coordIndex: " + text);
  return false;
}

// A per-face index list: face i takes value perFace[i], or value i when the list is empty.
int FaceValue(const BigVector<int>& perFace, int face) { return perFace.empty() ? face : perFace[size_t(face)]; }

// Whether every face's value is one of count.
bool FitsFaces(const BigVector<int>& perFace, int faces, int count) {
  // With no list face i takes value i, so there must be at least as many values as faces.
  if (perFace.empty()) return faces <= count;
  // A longer list is accepted and its surplus is not looked at; a shorter one would be read past
  // its end by FaceValue.
  if (perFace.size() < size_t(faces)) return false;
  for (int i = 0; i < faces; ++i)
    if (perFace[size_t(i)] < 0 || perFace[size_t(i)] >= count) return false;
  return true;
}

// One value per face as corners beside the face list: every corner of a face gets its value.
void ExpandPerFace(const BigVector<int>& faceList, const BigVector<int>& perFace, BigVector<int>* out) {
  out->clear();
  out->reserve(faceList.size());
  int face = 0;
  // Steps from length to length. Faces 3 0 1 2 3 2 1 3 with values 5 4 give 3 5 5 5 3 4 4 4, the
  // same shape as the face list. FitsFaces must have passed first, since FaceValue checks no
  // range.
  for (size_t at = 0; at < faceList.size(); at += size_t(faceList[at]) + 1, ++face) {
    out->push_back(faceList[at]);
    const int value = FaceValue(perFace, face);
    for (int c = 1; c <= faceList[at]; ++c) out->push_back(value);
  }
}

}  // namespace

// The fields may come in any order, so they are gathered in locals and nothing is built until the
// node has been read and its indices checked. Attributes that do not fit cost the set only those
// attributes; a bad coordIndex fails it.
bool IndexedFaceSet::Parse(long key, Reader& r) {
  r.GetChain().supported++;
  DataField coord, texCoord, normal, color;
  BigVector<int> faceList, texCoordIndex, normalIndex, colorIndex;
  int faces = 0;
  float crease = 0;
  bool normalPerVertex = true, colorPerVertex = true;
  const bool ok = ReadFields(r, [&](std::string_view t) {
    if (Is(t, "coord")) return Result(r.Data(key, &coord));
    if (Is(t, "texCoord")) return Result(r.Data(key, &texCoord));
    if (Is(t, "normal")) return Result(r.Data(key, &normal));
    if (Is(t, "color")) return Result(r.Data(key, &color));
    if (Is(t, "coordIndex")) return Result(FaceIndices(r, &faceList, &faces));
    // These three are kept as written: whether a list runs per corner or per face depends on a
    // flag that may come after it, so the conversion waits until all fields are read.
    if (Is(t, "texCoordIndex")) return Result(r.RawIndices(&texCoordIndex));
    if (Is(t, "normalIndex")) return Result(r.RawIndices(&normalIndex));
    if (Is(t, "colorIndex")) return Result(r.RawIndices(&colorIndex));
    if (Is(t, "creaseAngle")) return Result(r.Floats(&crease, 1));
    std::string_view v;
    if (Is(t, "normalPerVertex") || Is(t, "colorPerVertex")) {
      bool& flag = Is(t, "normalPerVertex") ? normalPerVertex : colorPerVertex;
      if (!r.Token(&v)) return kFailed;
      // Any other word leaves the flag as it was, which is true unless an earlier field cleared
      // it.
      if (Is(v, "FALSE")) flag = false;
      return kHandled;
    }
    // The value is read and dropped, to keep the stream in step.
    if (Is(t, "solid") || Is(t, "ccw") || Is(t, "convex")) return Result(r.Token(&v));
    return kUnknown;
  });
  if (!ok) return false;

  const int pointCount = coord.Count(3);
  // Everything below indexes the points through the face list without further checks and relies on
  // this one.
  if (!CheckCoordIndex(r, "IndexedFaceSet", faceList, pointCount)) return false;
  // Charged to the read's budget before any geometry is made from the lists.
  r.GetChain().budget.Built(uint64_t(pointCount), zv_io::ReadBudget::Triangles(faceList.size(), uint64_t(faces)));
  const Within open(r.GetChain(), key);
  ZC_Set_Visibility("lines=on");
  if (faces == 0) return true;

  // Corner lists of the per-vertex attributes; a list that does not fit is left out.
  auto leftOut = [&](const char* what) {
    r.Info(std::string("IndexedFaceSet ") + what + " do not fit the faces and are left out");
  };
  // The corner list is the face list itself when the attribute follows the points, else one made
  // into storage; null when there is none or it does not fit.
  auto cornerList = [&](const DataField& data, int width, const BigVector<int>& index, bool perVertex,
                        const char* what, BigVector<int>* storage) -> const int* {
    const int count = data.Count(width);
    if (count == 0) return nullptr;
    // Without an index list the face list serves as the corners, and one value per point is
    // enough. A list of its own must come to the same size once converted and match run by run:
    // for two triangles that is 8 entries.
    if (perVertex) {
      const int* corners = faceList.data();
      if (!index.empty()) {
        FaceList(index, storage);
        corners = storage->data();
      }
      // The face list's indices are below pointCount already.
      const bool fits = index.empty() ? count >= pointCount ||
                                            ZFaceListValidator::CheckParallel(int(faceList.size()), faceList.data(),
                                                                              corners, count).ok
                                      : storage->size() == faceList.size() &&
                                            ZFaceListValidator::CheckParallel(int(faceList.size()), faceList.data(),
                                                                              corners, count).ok;
      if (!fits) {
        leftOut(what);
        return nullptr;
      }
      return corners;
    }
    if (!FitsFaces(index, faces, count)) {
      leftOut(what);
      return nullptr;
    }
    // The shell call takes attributes by corner, so a per-face one is repeated over the corners of
    // its face.
    ExpandPerFace(faceList, index, storage);
    return storage->data();
  };

  // Points into the values that coord holds, so coord must outlive its use.
  const float* points = coord.Data();
  // Textured without coordinates of its own: the format's, one pair per point.
  std::vector<float> defaultTex;
  if (texCoord.Count(2) == 0 && r.FacesTextured(key))
    defaultTex = zv_io::DefaultTextureParameters(points, pointCount, faceList.data(), faceList.size());
  // Both flags start as true, so a set without attributes comes this way too. The per-face way
  // below is left for sets with both flags FALSE and no texture coordinates.
  if (normalPerVertex || colorPerVertex || texCoord.Count(2) > 0 || !defaultTex.empty()) {
    // Declared out here because the corner pointers below may point into them until the shell is
    // made.
    BigVector<int> normalStorage, colorStorage, texStorage;
    const int* normalCorners = cornerList(normal, 3, normalIndex, normalPerVertex, "normals", &normalStorage);
    const int* colorCorners = cornerList(color, 3, colorIndex, colorPerVertex, "colours", &colorStorage);
    const int* texCorners = defaultTex.empty()
                                ? cornerList(texCoord, 2, texCoordIndex, true, "texture coordinates", &texStorage)
                                : faceList.data();
    const bool hasNormals = normalCorners, hasColors = colorCorners, hasTex = texCorners;
    const int texCount = defaultTex.empty() ? texCoord.Count(2) : pointCount;
    const float* tex = defaultTex.empty() ? texCoord.Data() : defaultTex.data();
    std::vector<float> colours;
    if (hasColors) {
      // A copy, as the values may belong to a DEF that other sets use and clamping must not change
      // them.
      colours.assign(color.values->begin(), color.values->begin() + size_t(color.Count(3)) * 3);
      for (float& c : colours) c = Clamp01(c);
    }
    // An attribute left out is passed as a count of 0 with null pointers. The crease angle goes
    // from radians to degrees: 0.5 becomes about 28.6.
    ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
        pointCount, points, int(faceList.size()), faceList.data(), hasNormals ? normal.Count(3) : 0,
        hasNormals ? normal.Data() : nullptr, normalCorners, hasColors ? color.Count(3) : 0,
        hasColors ? colours.data() : nullptr, colorCorners, 0, nullptr, nullptr, hasTex ? texCount : 0,
        hasTex ? tex : nullptr, texCorners, hasTex ? 2 : 0,
        float(crease * 180 / 3.14159265));
    return true;
  }

  // Per face: the shell, then a normal and a colour index for each face.
  const long shell = ZC_Insert_Shell(pointCount, points, int(faceList.size()), faceList.data());
  auto perFace = [&](const DataField& data, const BigVector<int>& index, const char* what) {
    const int count = data.Count(3);
    if (count == 0) return false;
    if (!FitsFaces(index, faces, count)) {
      leftOut(what);
      return false;
    }
    return true;
  };
  const bool hasNormals = perFace(normal, normalIndex, "normals");
  const bool hasColors = perFace(color, colorIndex, "colours");
  if (hasColors) {
    std::vector<float> colours(color.values->begin(), color.values->begin() + size_t(color.Count(3)) * 3);
    for (float& c : colours) c = Clamp01(c);
    // The whole list becomes the colour map, so that the indices given to the faces below count in
    // it as they do in the file.
    ZC_Set_Color_Map_By_Value("RGB", color.Count(3), colours.data());
  }
  if ((hasNormals || hasColors) && shell != -1) {
    ZC_Open_Geometry(shell);
    for (int i = 0; i < faces; ++i) {
      // Faces are numbered in face-list order, with empty runs dropped, which is the numbering
      // FaceValue is asked by.
      ZC_Open_Face(i);
      if (hasNormals) {
        const float* n = normal.Data() + size_t(FaceValue(normalIndex, i)) * 3;
        ZC_Set_Normal(n[0], n[1], n[2]);
      }
      if (hasColors) ZC_Set_Color_By_Index("faces", FaceValue(colorIndex, i));
      ZC_Close_Face();
    }
    ZC_Close_Geometry();
  }
  return true;
}

bool IndexedLineSet::Parse(long key, Reader& r) {
  r.GetChain().supported++;
  DataField coord, color;
  BigVector<int> lines;
  // Gives the number of segments without a second walk: runs of 3 and 2 points make a list of 7
  // entries, and 7 - 2 * 2 = 3 segments.
  int runs = 0;
  const bool ok = ReadFields(r, [&](std::string_view t) {
    if (Is(t, "coord")) return Result(r.Data(key, &coord));
    if (Is(t, "color")) return Result(r.Data(key, &color));
    if (Is(t, "coordIndex")) return Result(FaceIndices(r, &lines, &runs));
    std::string_view v;
    if (Is(t, "colorPerVertex")) return Result(r.Token(&v));
    return kUnknown;
  });
  if (!ok) return false;
  if (!CheckCoordIndex(r, "IndexedLineSet", lines, coord.Count(3))) return false;
  // Each run of n points n - 1 segments.
  r.GetChain().budget.Built(uint64_t(coord.Count(3)), lines.size() - 2 * size_t(runs));
  const Within open(r.GetChain(), key);
  std::vector<float> points;
  for (size_t at = 0; at < lines.size(); at += size_t(lines[at]) + 1) {
    const int n = lines[at];
    // A single point makes no segment; it passes the index check but draws nothing.
    if (n < 2) continue;
    // One buffer serves all runs and keeps its room between them.
    points.clear();
    for (int c = 1; c <= n; ++c) {
      const float* p = coord.Data() + size_t(lines[at + size_t(c)]) * 3;
      points.insert(points.end(), p, p + 3);
    }
    ZC_Insert_Polyline(n, points.data());
  }
  return true;
}

}  // namespace zv_io::vrml
