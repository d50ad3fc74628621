#pragma once
// The VRML reader's shape and appearance nodes (ZIOUtilityVRMLShapes.cpp): Shape, Appearance,
// Material, the texture nodes, FontStyle and Text.
#include <cstddef>
#include <vector>

#include "io/detail/ZIOVrmlReader.h"

namespace zv_io::vrml {

class Material final : public Node {
 public:
  [[gnu::hot]] bool Parse(long key, Reader& r) override;
};

class Appearance final : public Node {
 public:
  [[gnu::hot]] bool Parse(long key, Reader& r) override;
};

class Shape final : public Node {
 public:
  // inPlace: key is the Shape's own segment (its definition's), not the parent of a new one.
  explicit Shape(bool inPlace = false) : m_InPlace(inPlace) {}
  [[gnu::hot]] bool Parse(long key, Reader& r) override;

 private:
  bool Build(long segment, Reader& r);

  bool m_InPlace;
};

class ImageTexture final : public Node {
 public:
  bool Parse(long key, Reader& r) override;
};

class PixelTexture final : public Node {
 public:
  bool Parse(long key, Reader& r) override;

 private:
  bool Image(Reader& r);

  int m_Width = 0, m_Height = 0;
  std::vector<unsigned char> m_Pixels;
};

class FontStyle final : public Node {
 public:
  bool Parse(long key, Reader& r) override;
  // The style's font, size and text path set on key.
  static void Apply(Chain& chain, long key, const FontStyleValues& v);
  // Where the first line's baseline goes, relative to the origin, for `count` lines `step` apart
  // stacked downwards (topToBottom) or upwards; a line's top is taken `size` above its baseline and
  // its bottom at it.
  static float FirstBaseline(const FontStyleValues& v, size_t count, float step);
};

// Each string is a line, the lines stacked downwards by the font's size times its spacing.
class Text final : public Node {
 public:
  bool Parse(long key, Reader& r) override;
};

}  // namespace zv_io::vrml
