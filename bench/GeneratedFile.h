#pragma once
// Inputs the benchmarks generate. A file is written under a name of this process's own and renamed into
// place once complete, so that benchmark programs run side by side never read one another's half-written
// file (a reader that already has the old one open keeps reading it).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zv_bench {

// `prefix` + `name` in $TMPDIR, else /tmp.
inline std::string TempPath(const std::string& prefix, const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + prefix + name;
}

class GeneratedFile {
 public:
  explicit GeneratedFile(const std::string& path)
      : path_(path), part_(path + "." + std::to_string(::getpid()) + ".part"), f_(std::fopen(part_.c_str(), "wb")) {}
  ~GeneratedFile() { Close(); }
  GeneratedFile(const GeneratedFile&) = delete;
  GeneratedFile& operator=(const GeneratedFile&) = delete;

  FILE* get() const { return f_; }
  // Finishes the file and puts it in place.
  void Close() {
    if (!f_) return;
    const bool written = std::fclose(f_) == 0;
    f_ = nullptr;
    if (!written || std::rename(part_.c_str(), path_.c_str()) != 0) std::remove(part_.c_str());
  }

 private:
  std::string path_, part_;
  FILE* f_;
};

}  // namespace zv_bench
