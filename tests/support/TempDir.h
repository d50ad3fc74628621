#pragma once
// A fresh directory under the system's temporary directory, removed with everything in it when the
// object goes.

#include <string>

namespace zvtest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

// The bytes of a file, "" when it cannot be read.
std::string slurp(const std::string& path);

}  // namespace zvtest
