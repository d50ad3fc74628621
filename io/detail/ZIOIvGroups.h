#pragma once
// The Inventor reader's Separator (ZIOUtilityIVGroups.cpp, with the other grouping nodes, DEF and
// USE, and the table of node names): the scope whose points, normals, texture coordinates, font and
// carried properties the nodes below it read.
#include "io/detail/ZIOIvReader.h"

namespace zv_io::iv {

class IvCarried;

// The Separator keeps the state its children read and change: points, normals, a FaceSet's faces,
// and the materials and transforms carried to each later child. The grouping nodes that do not
// separate (Group, Collision) read their children as the Separator's own; so does a Switch's chosen
// child for its points and normals. The file's top level is a Separator of its own kind (the root):
// it has no segment of its own, and its materials and transforms are set on the model itself.
class IvSeparator : public IvNode {
 public:
  IvSeparator(IvReader& reader, bool root = false) : IvNode(reader), m_Root(root) {}
  bool Read(long segment, IvSeparator* parent) override;
  // Read builds into the segment it is given, which holds nothing else (a definition's), rather than
  // into a new one below it.
  void BuildIn() { m_BuiltIn = true; }
  // The top level of the file, read into model; false when a node fails or the data is bad.
  bool ReadRoot(long model);
  // A scope that reads children into own over the state of parent (when given) without changing it:
  // Begin, ReadMember(own) for each, End.
  void Begin(long own, IvSeparator* parent, IvCarried* carried);
  void End() { m_Carried = nullptr; }

  // The points, normals and texture coordinates for the geometry below: the parent's until this
  // Separator reads its own (held where they were, never copied or shared again).
  const SharedFloats& Points() const { return *m_Points; }
  const SharedFloats& Normals() const { return *m_Normals; }
  const SharedFloats& TexCoords() const { return *m_TexCoords; }
  // The font for the texts below, while the Separator reads its children; null when none is set.
  const IvFontValues* Font() const;
  // Points, normals or texture coordinates made current by a USE.
  void TakePoints(const SharedFloats& points) {
    m_OwnPoints = points;
    m_Points = &m_OwnPoints;
  }
  void TakeNormals(const SharedFloats& normals) {
    m_OwnNormals = normals;
    m_Normals = &m_OwnNormals;
  }
  void TakeTexCoords(const SharedFloats& texCoords) {
    m_OwnTexCoords = texCoords;
    m_TexCoords = &m_OwnTexCoords;
  }

  // The node named by the current token, read as a child of this Separator whose parts go below
  // into; role, when given, receives what the node is to a Separator. recording, when given, is a
  // DEF's record of the property the node is (a Material, transform or Font), filled when it is one.
  bool ReadMember(long into, IvRole* role = nullptr, IvProperty* recording = nullptr);
  // Whether a node given segment is read in the Separator's own segment, as one of its children
  // (not below a part that has the carried attributes already, nor in a definition).
  bool Inline(long segment) const { return segment == m_Own; }
  // Whether such a child takes the materials and transforms carried to it (the top level sets them on
  // the model itself).
  bool Carries(long segment) const { return !m_Root && m_Carried && Inline(segment); }
  // A new part below into with what is carried to it; Dress sets that on a part made already.
  long Part(long into) {
    const long part = NewSegmentBelow(into);
    Dress(part);
    return part;
  }
  void Dress(long part);
  // A property defined elsewhere, set again for the children after it.
  void Carry(const IvProperty& p);

 private:
  // Reads a child made by the node names (on the caller's stack) and takes what its role gives;
  // false fails the Separator.
  template <class Node>
  bool ReadPart(Node& child, IvRole role, long into, IvProperty* recording);
  // ReadMember's body; the Separator's own loop has an instance of its own (Hot), which the
  // compiler inlines there as it would not a shared one.
  template <bool Hot>
  bool ReadMemberHere(long into, IvRole* role, IvProperty* recording);
  // Whether a data or property node that failed is passed over: unless the data was bad, its cause
  // goes with it.
  bool PassOver() {
    if (r.Bad()) return false;
    r.Forget();
    return true;
  }

  bool m_Root;
  bool m_BuiltIn = false;
  long m_Own = -1;
  SharedFloats m_OwnPoints, m_OwnNormals, m_OwnTexCoords;
  const SharedFloats* m_Points = &m_OwnPoints;
  const SharedFloats* m_Normals = &m_OwnNormals;
  const SharedFloats* m_TexCoords = &m_OwnTexCoords;
  // While the Separator reads its children.
  IvCarried* m_Carried = nullptr;
};

}  // namespace zv_io::iv
