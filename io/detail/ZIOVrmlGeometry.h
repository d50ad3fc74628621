#pragma once
// The VRML reader's geometry nodes (ZIOUtilityVRMLGeometry.cpp): the primitives and the indexed sets.
// The data nodes their fields hold are DataNode (ZIOVrmlReader.h).
#include "io/detail/ZIOVrmlReader.h"

namespace zv_io::vrml {

class Box final : public Node {
 public:
  [[gnu::hot]] bool Parse(long key, Reader& r) override;
};

class Sphere final : public Node {
 public:
  bool Parse(long key, Reader& r) override;
};

// Cylinder and Cone: a radius and a height about the origin, along y.
class Round final : public Node {
 public:
  explicit Round(bool cone) : m_Cone(cone) {}
  bool Parse(long key, Reader& r) override;

 private:
  bool m_Cone;
};

class IndexedFaceSet final : public Node {
 public:
  bool Parse(long key, Reader& r) override;
};

class IndexedLineSet final : public Node {
 public:
  bool Parse(long key, Reader& r) override;
};

}  // namespace zv_io::vrml
