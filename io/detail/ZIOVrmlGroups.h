#pragma once
// The VRML reader's grouping nodes (ZIOUtilityVRMLGroups.cpp): Group and Collision, Transform,
// Switch, LOD, Inline, DEF, USE, ROUTE and the nodes passed over.
#include <cstdint>
#include <string>
#include <string_view>

#include "io/detail/ZIOVrmlReader.h"

namespace zv_io::vrml {

class Group final : public Node {
 public:
  bool Parse(long key, Reader& r) override;
};

class ChildrenNode final : public Node {
 public:
  // The field name was the token; its value follows without braces.
  bool Parse(long key, Reader& r) override { return r.Children(key); }
};

class Transform final : public Node {
 public:
  // inPlace: key is the Transform's own segment (its definition's), not the parent of a new one.
  explicit Transform(bool inPlace = false) : m_InPlace(inPlace) {}
  [[gnu::hot]] bool Parse(long key, Reader& r) override;

 private:
  bool Build(long segment, uint64_t at, Reader& r);

  bool m_InPlace;
};

class Switch final : public Node {
 public:
  bool Parse(long key, Reader& r) override;
};

class Lod final : public Node {
 public:
  bool Parse(long key, Reader& r) override;
};

class Inline final : public Node {
 public:
  bool Parse(long key, Reader& r) override;
};

// Segment-level definitions: the node is built in its DEF segment, which the parent includes. A
// Transform or Shape is built in that segment itself, and nothing styles it: a style would carry its
// matrix and appearance past it to the parent.
class Def final : public Node {
 public:
  bool Parse(long key, Reader& r) override;
};

class Use final : public Node {
 public:
  bool Parse(long key, Reader& r) override;
};

class Route final : public Node {
 public:
  bool Parse(long, Reader& r) override { return r.SkipLine(); }
};

// Any other node: its body is passed over (a prototype's interface and body both, an external
// prototype's interface and its URL or list of URLs), and its type listed.
class Skip final : public Node {
 public:
  explicit Skip(std::string_view name)
      : m_Name(name), m_Proto(Is(name, "PROTO")), m_Extern(Is(name, "EXTERNPROTO")) {}
  bool Parse(long key, Reader& r) override;

 private:
  std::string_view m_Name;
  bool m_Proto, m_Extern;
};

// Reads the file at path into key; false when it cannot be opened or fails.
bool ReadWorld(ZInputHandler* handler, const std::string& path, long key, Chain& chain);

}  // namespace zv_io::vrml
