#pragma once
// An X server of a test's own: Xvfb on a display number it picks itself (-displayfd), so tests never
// depend on a display being there or collide over one. Stopped when the object goes.

#include <string>
#include <vector>

#include <sys/types.h>

namespace zvtest {

class XvfbServer {
 public:
  // Extra arguments go to Xvfb as they are ("-extension", "MIT-SHM" leaves shared memory out).
  explicit XvfbServer(const std::vector<std::string>& arguments = {});
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Whether an Xvfb program is on the PATH.
  static bool installed();
  // Started and ready for clients.
  bool running() const { return !display_.empty(); }
  // ":N", or "" when the server did not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace zvtest
