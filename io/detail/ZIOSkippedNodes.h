#pragma once
// The node types a scene reader passed over (with their bodies) and how often, in the order first
// met, for the handler's information text: what a file holds that the reader does not build is named,
// never dropped without a word.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv_io {

class SkippedNodes {
 public:
  void Add(std::string_view type) {
    for (auto& s : m_Types)
      if (s.first == type) {
        ++s.second;
        return;
      }
    // A hostile file may name many types: the list stays short, the rest are counted together.
    if (m_Types.size() == kMaxTypes) {
      ++m_Others;
      return;
    }
    m_Types.emplace_back(std::string(type.substr(0, kMaxName)), 1);
  }
  bool Empty() const { return m_Types.empty(); }
  // The information line of a read that went on past them.
  std::string PassedOver(const std::string& path) const { return path + ": nodes passed over, not read: " + Text(); }
  // "NurbsSurface (2), TriangleStripSet (1)".
  std::string Text() const {
    std::string out;
    for (const auto& s : m_Types) {
      if (!out.empty()) out += ", ";
      out += s.first + " (" + std::to_string(s.second) + ")";
    }
    if (m_Others) out += ", other types (" + std::to_string(m_Others) + ")";
    return out;
  }

 private:
  static constexpr size_t kMaxTypes = 32;
  static constexpr size_t kMaxName = 64;
  std::vector<std::pair<std::string, size_t>> m_Types;
  size_t m_Others = 0;
};

// The brackets of a body being passed over: the first "{" or "[" opens it, and only the matching
// close of the same kind ends it. The caller keeps quoted strings and comments from it.
class BodyBrackets {
 public:
  explicit BodyBrackets(char opened = 0) {
    if (opened) Open(opened);
  }
  bool Opened() const { return m_Depth > 0; }
  // Takes one character outside strings and comments; true when it closes the body.
  bool Closes(char c) {
    if (m_Depth == 0) {
      if (c == '{' || c == '[') Open(c);
    } else if (c == m_Open) {
      ++m_Depth;
    } else if (c == m_Close && --m_Depth == 0) {
      return true;
    }
    return false;
  }

 private:
  void Open(char c) {
    m_Open = c;
    m_Close = c == '{' ? '}' : c == '[' ? ']' : 0;
    m_Depth = 1;
  }
  char m_Open = 0, m_Close = 0;
  int m_Depth = 0;
};

}  // namespace zv_io
