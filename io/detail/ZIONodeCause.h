#pragma once
// Why a node of a scene file cannot be read (a value of the wrong kind, an index past its list):
// kept by the reader while the node is read, for the innermost node that fails to name itself with.
#include <string>
#include <string_view>
#include <utility>

namespace zv_io {

class NodeCause {
 public:
  // The first cause stands. Always false, for the caller to return.
  [[gnu::cold]] bool Refuse(std::string cause) {
    if (m_Cause.empty()) m_Cause = std::move(cause);
    return false;
  }
  // A token where another kind of value should be, as the cause.
  [[gnu::cold]] bool Expected(std::string_view token, const char* what) {
    return Refuse("\"" + std::string(token) + "\" where " + what + " should be");
  }
  // A failure the reader passes over takes its cause with it.
  void Forget() { m_Cause.clear(); }
  const std::string& Cause() const { return m_Cause; }

 private:
  std::string m_Cause;
};

}  // namespace zv_io
