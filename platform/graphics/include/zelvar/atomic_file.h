#ifndef ZELVAR_ATOMIC_FILE_H
#define ZELVAR_ATOMIC_FILE_H
/* A file that is replaced whole or not at all, for every writer of the platform and the library. */
#include "zelvar/zc_types.h"

#include <cstdio>
#include <string>

namespace zelvar {

// The bytes go to a temporary file in the target's folder, which takes the target's name only once
// everything was written, flushed and synced. A failed write, a full disk or an early return (the
// destructor) removes the temporary and leaves the old file byte for byte; a kill midway leaves it
// too, with at most a stray temporary beside it. A symbolic link is written through, not replaced; a
// character device (a terminal, /dev/null) cannot be replaced and is written where it is.
// Every write, through write() or file(), stops before the process's file-size limit (a device has
// none) and fails with EFBIG, as on a full disk, rather than let the limit's signal end the process.
class ZC_API AtomicFile {
 public:
  explicit AtomicFile(const char* path);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // The temporary to write to; null when it could not be made (error() says why).
  std::FILE* file() const { return file_; }
  bool write(const void* bytes, std::size_t count);
  // Flushes, syncs and renames over the target. False, with the temporary removed, on any failure,
  // including an earlier failed write through file().
  bool commit();
  // Flushes and syncs what was written, without the rename.
  bool flush();
  // errno of the first failure, 0 while none.
  int error() const { return error_; }

 private:
  void discard();
  struct Stream;  // the calls of file() into the descriptor
  bool openStream(int fd, bool limited);

  std::string target_, temporary_;
  std::FILE* file_ = nullptr;
  int fd_ = -1;
  long long at_ = 0;  // where the next byte goes
  unsigned long long limit_ = ~0ull;
  int error_ = 0;
};

// A stream that reads and writes a scratch file through its descriptor, which it takes (the stream's
// close closes it). Its writes stop before the process's file-size limit and fail with EFBIG, as on a
// full disk. Null, with the descriptor closed and errno set, when no stream can be made.
ZC_API std::FILE* OpenScratchStream(int fd);

}  // namespace zelvar

#endif
