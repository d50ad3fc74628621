/*
 * Keeps writes below the process's file size limit and wraps a scratch descriptor in a stdio
 * stream that obeys it. The stream's write call asks the descriptor for its position, reads the
 * current limit and hands both to the bounded writer, so a changed limit counts from the next
 * write on. Reads, seeks and close go straight to the descriptor, the one thing the stream's calls
 * share.
 */
#include "system/file_size_limit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "zelvar/atomic_file.h"

namespace zelvar {

uint64_t fileSizeLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return static_cast<uint64_t>(limit.rlim_cur);
}

size_t writeWithinLimit(int fd, uint64_t at, const char* bytes, size_t count, uint64_t limit) {
  // The second test catches a sum that wraps round: at = UINT64_MAX with count = 1 gives 0, which
  // would pass the first.
  if (at + count > limit || at + count < at) {
    errno = EFBIG;
    return 0;
  }
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so a cause is given here instead of a stale one.
      if (n == 0) errno = EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

namespace {

// A scratch file's calls, the descriptor their cookie: the stream holds nothing of ours, since the C
// library keeps streams where a leak checker does not look.
int descriptorOf(void* cookie) { return static_cast<int>(reinterpret_cast<intptr_t>(cookie)); }

ssize_t scratchRead(void* cookie, char* bytes, size_t count) {
  ssize_t n;
  do n = ::read(descriptorOf(cookie), bytes, count);
  while (n < 0 && errno == EINTR);
  return n;
}

ssize_t scratchWrite(void* cookie, const char* bytes, size_t count) {
  const int fd = descriptorOf(cookie);
  const off64_t at = lseek64(fd, 0, SEEK_CUR);
  // A cookie's write call reports failure as 0, not as a negative number.
  if (at < 0) {
    errno = EFBIG;
    return 0;
  }
  return static_cast<ssize_t>(writeWithinLimit(fd, static_cast<uint64_t>(at), bytes, count, fileSizeLimit()));
}

int scratchSeek(void* cookie, off64_t* offset, int whence) {
  const off64_t at = lseek64(descriptorOf(cookie), *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

int scratchClose(void* cookie) { return ::close(descriptorOf(cookie)); }

}  // namespace

// Takes over fd: it is closed with the stream, or here when no stream can be made, so the caller
// must not close it after either outcome.
std::FILE* OpenScratchStream(int fd) {
  if (fd < 0) return nullptr;
  std::FILE* f = fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), "w+b",
                             cookie_io_functions_t{&scratchRead, &scratchWrite, &scratchSeek, &scratchClose});
  if (f) return f;
  // close may change errno, so the cause is kept across it.
  const int err = errno;
  ::close(fd);
  errno = err;
  return nullptr;
}

}  // namespace zelvar
