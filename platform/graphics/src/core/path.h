#pragma once
// Segment paths: "/a/b", relative "x/y", ".", "..", "...", "*", quoted components ('a/b', "a/b",
// `a/b`) that may hold "/", aliases at the head ("?Picture/scene"), and anonymous segments as "@"
// with eight hex digits. Names compare without regard to case.

#include "core/item.h"

#include <string>
#include <string_view>
#include <vector>

namespace zelvar {

struct PathComponent {
  enum Type : uint8_t { Name, Dot, DotDot, Ellipsis, Star };
  Type type = Name;
  std::string name;     // Name: as written, quotes removed
  bool quoted = false;
};

struct ParsedPath {
  bool absolute = false;
  std::vector<PathComponent> components;
  // "..." or "...." ends the path: the segment and everything below it.
  bool subtree() const { return !components.empty() && components.back().type == PathComponent::Ellipsis; }
};

// Splits a path after alias expansion. False (with a reason) on a malformed path or unknown alias.
bool parsePath(std::string_view path, ParsedPath& out, std::string* error);

// What resolvePath may do.
struct PathOptions {
  bool create = false;         // make missing components (named or "@" segments)
  bool allowSubtree = false;   // a trailing "..." is accepted (and ignored: see ParsedPath::subtree)
};

// The segment a path names, relative to the open segment (or "/" with nothing open). Null with a
// reason in *error when it is malformed or, without create, absent.
Segment* resolvePath(std::string_view path, const PathOptions& options, std::string* error,
                     bool* subtree = nullptr);
Segment* resolveParsed(const ParsedPath& path, const PathOptions& options, std::string* error);

// The full absolute path of a segment ("/" for the root); each component as componentText gives it.
std::string segmentPath(const Segment& seg);
// One path component: the name (quoted when it holds "/" or could be read as something else), or
// "@" and eight hex digits for an anonymous segment.
std::string componentText(const Segment& seg);

// The one guard for outside names that become a path component: a component naming exactly NAME
// whatever characters it holds (quoted when needed). Control characters are replaced by blanks.
std::string pathComponentFor(std::string_view name);

// Lower case, ASCII only: names that are one in it are one segment name.
std::string nameKey(std::string_view name);
Segment* findChild(const Segment& parent, std::string_view name);
// The anonymous child named by "@hex": by global renumbered key, else by original key.
Segment* findAnonymous(const Segment& parent, uint32_t hex);

}  // namespace zelvar
