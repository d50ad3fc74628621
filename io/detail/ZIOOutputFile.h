#pragma once
// An output file written under a unique name beside its target and renamed over the target only
// when the writer commits; any other end removes it, so a failed write never costs the old file.
#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace zv_io {

class ZIOOutputFile {
 public:
  ZIOOutputFile() {}
  ~ZIOOutputFile() { Abandon(); }
  ZIOOutputFile(const ZIOOutputFile&) = delete;
  ZIOOutputFile& operator=(const ZIOOutputFile&) = delete;

  // Creates the unique file in the target's directory; false when the directory refuses.
  bool Open(const std::string& target) {
    Abandon();
    m_Target = target;
    std::string pattern = target + ".XXXXXX";
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) return false;
    m_Temp = pattern;
    m_pFile = fdopen(fd, "wb");
    if (!m_pFile) {
      close(fd);
      unlink(m_Temp.c_str());
      m_Temp.clear();
      return false;
    }
    // Give the file the mode a plain create would have.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    m_Failed = false;
    return true;
  }

  FILE* File() const { return m_pFile; }
  bool Write(const void* data, size_t size) {
    if (!m_pFile || m_Failed) return false;
    if (size && fwrite(data, 1, size, m_pFile) != size) m_Failed = true;
    return !m_Failed;
  }
  bool WriteText(const char* text) { return Write(text, __builtin_strlen(text)); }
  // Rewrites bytes already written, then goes back to the end.
  bool Patch(long offset, const void* data, size_t size) {
    if (!m_pFile || m_Failed) return false;
    if (fseek(m_pFile, offset, SEEK_SET) != 0 || fwrite(data, 1, size, m_pFile) != size ||
        fseek(m_pFile, 0, SEEK_END) != 0)
      m_Failed = true;
    return !m_Failed;
  }
  void SetFailed() { m_Failed = true; }
  bool Failed() const { return m_Failed; }

  // Flushes, closes and renames over the target; false (and nothing left behind) on any failure.
  bool Commit() {
    if (!m_pFile) return false;
    bool ok = !m_Failed && fflush(m_pFile) == 0;
    ok = (fclose(m_pFile) == 0) && ok;
    m_pFile = nullptr;
    if (ok) ok = rename(m_Temp.c_str(), m_Target.c_str()) == 0;
    if (!ok) unlink(m_Temp.c_str());
    m_Temp.clear();
    return ok;
  }
  void Abandon() {
    if (m_pFile) fclose(m_pFile);
    m_pFile = nullptr;
    if (!m_Temp.empty()) unlink(m_Temp.c_str());
    m_Temp.clear();
  }

 private:
  std::string m_Target, m_Temp;
  FILE* m_pFile = nullptr;
  bool m_Failed = false;
};

}  // namespace zv_io
