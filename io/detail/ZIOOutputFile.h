#pragma once
// A writer's output file: the graphics system's atomic file (a temporary beside the target, renamed
// over it only when the writer commits), with the writes and patches the file formats need.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "zelvar/atomic_file.h"

namespace zv_io {

// What a writer tells its host when a file cannot be written: "Cannot write STL file /x/a.stl: <reason>".
inline std::string WriteFailureText(const char* format, const std::string& path, const std::string& reason) {
  return std::string("Cannot write ") + format + " file " + path + ": " + reason;
}

class ZIOOutputFile {
 public:
  ZIOOutputFile() {}
  ZIOOutputFile(const ZIOOutputFile&) = delete;
  ZIOOutputFile& operator=(const ZIOOutputFile&) = delete;

  // Creates the temporary in the target's directory; false when the directory refuses.
  bool Open(const std::string& target) {
    m_File.reset(new zelvar::AtomicFile(target.c_str()));
    m_Target = target;
    m_Failed = false;
    m_Error = m_File->error();
    return m_File->file() != nullptr;
  }

  FILE* File() const { return m_File ? m_File->file() : nullptr; }
  bool Write(const void* data, size_t size) {
    if (!File() || m_Failed) return false;
    if (size && !m_File->write(data, size)) Fail(m_File->error());
    return !m_Failed;
  }
  bool WriteText(const char* text) { return Write(text, __builtin_strlen(text)); }
  // Rewrites bytes already written, then goes back to the end.
  bool Patch(long offset, const void* data, size_t size) {
    FILE* f = File();
    if (!f || m_Failed) return false;
    if (fseek(f, offset, SEEK_SET) != 0 || fwrite(data, 1, size, f) != size || fseek(f, 0, SEEK_END) != 0)
      Fail(errno);
    return !m_Failed;
  }
  // Flushes and syncs what was written: a writer of several files checks each whole before it renames
  // any of them.
  bool Flush() {
    if (!File() || m_Failed) return false;
    if (!m_File->flush()) Fail(m_File->error());
    return !m_Failed;
  }
  void SetFailed() { m_Failed = true; }
  // errno of the first failure, 0 while none.
  int Error() const { return m_Error; }
  bool Failed() const { return m_Failed; }

  // Renames over the target; false (and nothing left behind) on any failure.
  bool Commit() {
    if (!File()) return false;
    const bool ok = !m_Failed && m_File->commit();
    if (!ok && !m_Error) m_Error = m_File->error();
    m_File.reset();
    return ok;
  }
  void Abandon() { m_File.reset(); }

  // What the writer tells its host when the file failed, with the system's reason: "Cannot write STL
  // file /x/a.stl: No such file or directory"; null while the file has not failed. Valid until the
  // next call.
  const char* FailureText(const char* format) {
    if (!m_Error) return nullptr;
    m_Text = WriteFailureText(format, m_Target, std::strerror(m_Error));
    return m_Text.c_str();
  }

 private:
  void Fail(int error) {
    m_Failed = true;
    if (!m_Error) m_Error = error ? error : EIO;
  }

  std::unique_ptr<zelvar::AtomicFile> m_File;
  std::string m_Target, m_Text;
  bool m_Failed = false;
  int m_Error = 0;  // errno of the first failure
};

}  // namespace zv_io
