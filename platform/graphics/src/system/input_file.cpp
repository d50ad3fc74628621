/*
 * Accepts a path for reading when it names a regular file of at most a given size, and hands it on
 * as a descriptor or a stdio stream. The constructor does the checks and leaves either an open
 * descriptor with its size, device and inode, or an error code and text. The stream is made from
 * the descriptor on first request and then owns it; what has not been released to the caller is
 * closed by the destructor.
 */
#include "zelvar/input_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvar {

namespace {

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder, not a file";
  if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

}  // namespace

InputFile::InputFile(const char* path, std::uint64_t maxSize) {
  if (!path || !*path) {
    fail(ENOENT);
    return;
  }
  // Looked at before it is opened: opening some devices already does something.
  struct stat st;
  if (::stat(path, &st) != 0) {
    fail(errno);
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    refuse(st.st_mode);
    return;
  }
  // The name may have been replaced since: O_NONBLOCK keeps a FIFO put there from blocking, and the
  // open file is checked again.
  fd_ = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    fail(errno);
    return;
  }
  if (::fstat(fd_, &st) != 0) {
    fail(errno);
    close();
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    refuse(st.st_mode);
    close();
    return;
  }
  if (std::uint64_t(st.st_size) > maxSize) {
    code_ = EFBIG;
    error_ = "is larger than " + std::to_string(maxSize) + " bytes";
    close();
    return;
  }
  // O_NONBLOCK was wanted for the open alone, so it is taken off again before anyone reads.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  size_ = std::uint64_t(st.st_size);
  device_ = std::uint64_t(st.st_dev);
  inode_ = std::uint64_t(st.st_ino);
}

InputFile::~InputFile() { close(); }

std::FILE* InputFile::file() {
  if (!file_ && fd_ >= 0) {
    file_ = ::fdopen(fd_, "rb");
    if (!file_) {
      fail(errno);
      close();
    }
  }
  return file_;
}

std::FILE* InputFile::releaseFile() {
  std::FILE* f = file();
  file_ = nullptr;
  fd_ = -1;
  return f;
}

int InputFile::releaseDescriptor() {
  // Once a stream exists it owns the descriptor and may have read ahead, so the descriptor is not
  // given out on its own.
  if (file_) return -1;
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void InputFile::fail(int error) {
  // A failure never leaves code 0, even when errno was not set.
  code_ = error ? error : EIO;
  error_ = std::strerror(code_);
}

void InputFile::refuse(unsigned mode) {
  code_ = S_ISDIR(mode) ? EISDIR : ENODEV;
  error_ = kindOf(mode_t(mode));
}

void InputFile::close() {
  // fclose closes the descriptor too; closing it a second time could hit a number already in use
  // for another file.
  if (file_) std::fclose(file_);
  else if (fd_ >= 0) ::close(fd_);
  file_ = nullptr;
  fd_ = -1;
}

}  // namespace zelvar
