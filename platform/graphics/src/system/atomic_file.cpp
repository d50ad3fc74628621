#include "zelvar/atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "system/file_size_limit.h"

namespace zelvar {

namespace {

std::string folderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A link names the file that is really replaced.
std::string resolvedTarget(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char real[PATH_MAX];
  return realpath(path, real) ? std::string(real) : std::string(path);
}

}  // namespace

// file() is a stream over these calls, so that every write is weighed against the limit where it
// reaches the descriptor, whatever buffering, seeks or writer (a coder, fprintf) came before.
struct AtomicFile::Stream {
  static ssize_t write(void* self, const char* bytes, size_t count) {
    AtomicFile& f = *static_cast<AtomicFile*>(self);
    const size_t done =
        f.at_ < 0 ? (errno = EFBIG, 0) : writeWithinLimit(f.fd_, uint64_t(f.at_), bytes, count, f.limit_);
    f.at_ += static_cast<long long>(done);
    if (done < count) {
      if (!f.error_) f.error_ = errno ? errno : EIO;
      errno = f.error_;
    }
    return static_cast<ssize_t>(done);
  }
  static int seek(void* self, off64_t* offset, int whence) {
    AtomicFile& f = *static_cast<AtomicFile*>(self);
    const off64_t at = lseek64(f.fd_, *offset, whence);
    if (at < 0) return -1;
    *offset = f.at_ = at;
    return 0;
  }
  static int close(void* self) {
    AtomicFile& f = *static_cast<AtomicFile*>(self);
    const int closed = ::close(f.fd_);
    f.fd_ = -1;
    return closed;
  }
};

bool AtomicFile::openStream(int fd, bool limited) {
  fd_ = fd;
  at_ = 0;
  limit_ = limited ? fileSizeLimit() : ~0ull;
  file_ =
      fopencookie(this, "wb", cookie_io_functions_t{nullptr, &Stream::write, &Stream::seek, &Stream::close});
  if (file_) return true;
  error_ = errno ? errno : ENOMEM;
  ::close(fd);
  fd_ = -1;
  return false;
}

AtomicFile::AtomicFile(const char* path) {
  if (!path || !*path) {
    error_ = ENOENT;
    return;
  }
  target_ = resolvedTarget(path);
  struct stat old;
  const bool replacing = stat(target_.c_str(), &old) == 0;
  if (replacing && S_ISDIR(old.st_mode)) {
    error_ = EISDIR;
    return;
  }
  // A character device (a terminal, /dev/null, /dev/full) is written where it is: it cannot be
  // replaced, and what it refuses (a full device) is then the cause told.
  if (replacing && S_ISCHR(old.st_mode)) {
    const int fd = open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      error_ = errno;
      return;
    }
    openStream(fd, false);
    return;
  }
  if (replacing && !S_ISREG(old.st_mode)) {
    error_ = EINVAL;
    return;
  }
  std::random_device random;
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    std::string name = target_ + ".~";
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    // 0666 through the umask, as a plain fopen would create it.
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) temporary_ = name;
    else if (errno != EEXIST) break;
  }
  if (fd < 0) {
    error_ = errno;
    return;
  }
  if (replacing) fchmod(fd, old.st_mode & 07777);
  if (!openStream(fd, true)) {
    unlink(temporary_.c_str());
    temporary_.clear();
  }
}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::write(const void* bytes, std::size_t count) {
  if (!file_) return false;
  if (count > 0 && std::fwrite(bytes, 1, count, file_) != count) {
    if (!error_) error_ = errno ? errno : EIO;
    return false;
  }
  return true;
}

bool AtomicFile::flush() {
  if (!file_) return false;
  errno = 0;
  // A device that cannot be synced (EINVAL) has taken what it could.
  const bool written = !std::ferror(file_) && std::fflush(file_) == 0 &&
                       (fsync(fd_) == 0 || (temporary_.empty() && errno == EINVAL));
  if (!written && !error_) error_ = errno ? errno : EIO;
  return written;
}

bool AtomicFile::commit() {
  if (!file_) return false;
  const bool written = flush();
  if (written && temporary_.empty()) {
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed && !error_) error_ = errno ? errno : EIO;
    return closed;
  }
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (closed && !error_ && std::rename(temporary_.c_str(), target_.c_str()) == 0) {
    temporary_.clear();
    // The new name lasts a crash only once the folder is synced too.
    const int dir = open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      fsync(dir);
      close(dir);
    }
    return true;
  }
  if (!error_) error_ = errno ? errno : EIO;
  discard();
  return false;
}

void AtomicFile::discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace zelvar
