#include "system/file_size_limit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "zelvar/atomic_file.h"

namespace zelvar {

uint64_t fileSizeLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return static_cast<uint64_t>(limit.rlim_cur);
}

namespace {

// A scratch file's descriptor and where its next byte goes, for the stream's calls.
struct Scratch {
  int fd;
  off64_t at;
  uint64_t limit;

  static ssize_t read(void* self, char* bytes, size_t count) {
    Scratch& s = *static_cast<Scratch*>(self);
    ssize_t n;
    do n = ::read(s.fd, bytes, count);
    while (n < 0 && errno == EINTR);
    if (n > 0) s.at += n;
    return n;
  }
  static ssize_t write(void* self, const char* bytes, size_t count) {
    Scratch& s = *static_cast<Scratch*>(self);
    if (s.at < 0 || static_cast<uint64_t>(s.at) + count > s.limit) {
      errno = EFBIG;
      return 0;
    }
    size_t done = 0;
    while (done < count) {
      const ssize_t n = ::write(s.fd, bytes + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
      s.at += n;
    }
    return static_cast<ssize_t>(done);
  }
  static int seek(void* self, off64_t* offset, int whence) {
    Scratch& s = *static_cast<Scratch*>(self);
    const off64_t at = lseek64(s.fd, *offset, whence);
    if (at < 0) return -1;
    *offset = s.at = at;
    return 0;
  }
  static int close(void* self) {
    Scratch* s = static_cast<Scratch*>(self);
    const int closed = ::close(s->fd);
    delete s;
    return closed;
  }
};

}  // namespace

std::FILE* OpenScratchStream(int fd) {
  if (fd < 0) return nullptr;
  const off64_t at = lseek64(fd, 0, SEEK_CUR);
  Scratch* s = new (std::nothrow) Scratch{fd, at < 0 ? 0 : at, fileSizeLimit()};
  std::FILE* f = s ? fopencookie(s, "w+b", cookie_io_functions_t{&Scratch::read, &Scratch::write, &Scratch::seek,
                                                                  &Scratch::close})
                   : nullptr;
  if (f) return f;
  const int err = s ? errno : ENOMEM;
  delete s;
  ::close(fd);
  errno = err;
  return nullptr;
}

}  // namespace zelvar
