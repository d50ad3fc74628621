#pragma once
// The Inventor reader's property and data nodes (ZIOUtilityIVAttributes.cpp): materials, transforms,
// shape hints, draw styles, fonts and textures, and the points, normals, colours and texture
// coordinates that geometry takes.
#include <cmath>
#include <string>
#include <vector>

#include "io/detail/ZIOIvReader.h"

namespace zv_io::iv {

// ---- property nodes ----

// Material (and BaseColor) reads its fields first and sets them after; inside a Separator it is kept (Keep)
// and the Separator hands it on to each later child, as it does the transforms.
class IvMaterial : public IvNode {
 public:
  // base: a BaseColor, whose rgb is a Material's diffuse colour.
  explicit IvMaterial(IvReader& reader, bool base = false)
      : IvNode(reader), m_Fields(reader.colorFields), m_BaseColor(base) {
    m_Fields.clear();
  }
  bool Read(long segment, IvSeparator*) override;
  void Keep() { m_Kept = true; }
  void Apply() const { Apply(m_Fields); }
  // Sets the fields on the open segment, in file order.
  static void Apply(const std::vector<IvColorField>& fields);
  // Nothing but finite diffuse colours: all the Material sets is the last of them (or nothing).
  static bool DiffuseOnly(const std::vector<IvColorField>& fields) {
    for (const IvColorField& f : fields)
      if (f.kind != kDiffuse || !std::isfinite(f.v[0]) || !std::isfinite(f.v[1]) || !std::isfinite(f.v[2]))
        return false;
    return true;
  }
  static const float* LastDiffuse(const std::vector<IvColorField>& fields) {
    return fields.empty() ? nullptr : fields.back().v;
  }
  const std::vector<IvColorField>& Fields() const { return m_Fields; }

 private:
  // n values; a bracketed list gives its first value(s) and the rest is skipped to its "]". An empty
  // list gives nothing (given false).
  bool ReadColor(float* v, int n, bool& given);
  // A field of n values (read from byte at of the file) of which one is not finite takes the
  // format's default, with a note.
  [[gnu::cold, gnu::noinline]] void TakeDefault(IvColorField& f, int n, uint64_t at);

  std::vector<IvColorField>& m_Fields;
  bool m_Kept = false, m_BaseColor = false;
};

// ---- transforms ----

bool Finite(const float* v, int n);

// Transform, Translation, Rotation, Scale, MatrixTransform and RotationXYZ: each makes a matrix of
// its own, which goes in front of the matrix of the nodes before it, so that it moves the geometry
// after it first, in the node's own space. Inside a Separator it is kept (Keep) and the Separator
// carries the product to each later child; elsewhere it goes in front of the segment's matrix.
class IvTransformNode : public IvNode {
 public:
  using IvNode::IvNode;
  void Keep() { m_Kept = true; }
  // A failed read sets nothing.
  bool Applies() const { return m_Read; }
  // The node's own matrix, which moves a point by its steps in their order; false when a step
  // is left out, its product with the steps before it being past a float.
  virtual bool Matrix(float* out) const = 0;
  // Says that the node is left out, as it moves points past what a float holds after the
  // transforms before it; or, with step, that a step of its own matrix is left out so.
  void TellPastAFloat(bool step) const;

 protected:
  // Where the node's name is, for its notes: called while it is the current token.
  void Named() { m_At = r.TokenStart(); }
  // n values of a field; one that is not finite gives the field's default, with a note naming the
  // value as written. So does, in a turn (the angle last), an angle whose degrees a float cannot hold.
  bool ReadFinite(const char* field, float* v, int n, const float* fallback, bool turn = false);
  // After the fields: false when they failed; otherwise the matrix goes in front of the segment's.
  bool Finish(bool read);

 private:
  [[gnu::cold, gnu::noinline]] void TakeDefault(const char* field, float* v, int n, const float* fallback,
                                                uint64_t at, const char* fault, bool turn);
  uint64_t m_At = 0;
  bool m_Read = false, m_Kept = false;
};

class IvTransform : public IvTransformNode {
 public:
  using IvTransformNode::IvTransformNode;
  bool Read(long segment, IvSeparator*) override;
  bool Matrix(float* m) const override;

 private:
  float m_Center[3] = {0, 0, 0}, m_Scale[3] = {1, 1, 1}, m_Translation[3] = {0, 0, 0};
  float m_Rotation[4] = {0, 0, 1, 0}, m_Orientation[4] = {0, 0, 1, 0};
};

class IvMatrixTransform : public IvTransformNode {
 public:
  using IvTransformNode::IvTransformNode;
  bool Read(long segment, IvSeparator*) override;
  bool Matrix(float* m) const override;

 private:
  float m_Matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

class IvRotationXYZ : public IvTransformNode {
 public:
  using IvTransformNode::IvTransformNode;
  bool Read(long segment, IvSeparator*) override;
  bool Matrix(float* m) const override;

 private:
  float m_Axis[3] = {0, 0, 1};
  float m_Angle = 0;
};

class IvShapeHints : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override;
};

// DrawStyle: how the shapes after it are drawn, as a visibility; carried on as a Material is.
class IvDrawStyle : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override;
  void Keep() { m_Kept = true; }
  // The visibility text; null when the node gives no style.
  const char* Visibility() const { return m_Visibility; }

 private:
  const char* m_Visibility = nullptr;
  bool m_Kept = false;
};

// ---- fonts ----

// The size of 2D text is in points, that of 3D text in object units.
std::string FontSizeText(const IvFontValues& font, bool solid);
// Sets the font on the open segment: the name there, the size in its text segments.
void SetFont(const IvFontValues& font);

// Inside a Separator it is kept (Keep), and the texts after it take it from the Separator.
class IvFont : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override;
  void Keep() { m_Kept = true; }
  // Null when the read failed.
  const IvFontValues* Font() const { return m_Read ? &m_Font : nullptr; }

 private:
  IvFontValues m_Font;
  bool m_Kept = false, m_Read = false;
};

// ---- textures ----

class IvTexture2 : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override;
};

class IvImageTexture : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override;
};

class IvTextureCoordinateBinding : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override;
};

// ---- data nodes: their arrays are taken over by whoever asked for them ----

class IvCoordinate3 : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override;
  Floats m_Points;
};

// Normal (field "vector"), Color ("color") and TextureCoordinate2 ("point", pairs): one list each.
constexpr char kVectorField[] = "vector", kColorField[] = "color", kPointField[] = "point";
class IvDataList : public IvNode {
 public:
  IvDataList(IvReader& reader, const char* field, int width)
      : IvNode(reader), m_Field(field), m_Width(width) {}
  bool Read(long segment, IvSeparator*) override;
  Floats m_Values;

 private:
  const char* m_Field;
  int m_Width;
};

class IvVertexProperty : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override;
  Floats m_Points, m_Normals, m_Parameters, m_Colors;
  std::string m_MaterialBinding, m_NormalBinding;
};

// The points of the VertexProperty node named by the current token, read into segment; its other
// arrays are dropped.
bool ReadVertexPoints(IvReader& r, long segment, Floats& points);

}  // namespace zv_io::iv
