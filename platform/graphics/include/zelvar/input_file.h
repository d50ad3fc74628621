#ifndef ZELVAR_INPUT_FILE_H
#define ZELVAR_INPUT_FILE_H
/* A file a reader takes whole, for every reader of the platform and the library. */
#include "zelvar/zc_types.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace zelvar {

// Opened without blocking and kept only when it is a regular file (through links) of at most maxSize
// bytes: a folder, a FIFO, a device or a socket is refused at once, so that a read never waits for a
// writer and its cost is bounded by the size of a file. Readers that stream (the ZSF reader) open
// their input themselves.
class ZC_API InputFile {
 public:
  static constexpr std::uint64_t kAnySize = ~std::uint64_t(0);

  explicit InputFile(const char* path, std::uint64_t maxSize = kAnySize);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  // The descriptor, -1 when refused (error() says why).
  int descriptor() const { return fd_; }
  // The same as a stream ("rb"), made on the first call; null when refused.
  std::FILE* file();
  // Hands the stream (or, before file() was called, the descriptor) to the caller, who closes it.
  std::FILE* releaseFile();
  int releaseDescriptor();

  // The size, device and inode the file had when opened.
  std::uint64_t size() const { return size_; }
  std::uint64_t device() const { return device_; }
  std::uint64_t inode() const { return inode_; }
  // Why the file was refused, in words that follow its name ("is a folder, not a file", "is a FIFO,
  // not a regular file", "is larger than 1048576 bytes", "No such file or directory"); empty when open.
  const std::string& error() const { return error_; }
  // The same as an errno value: 0 when open, ENOENT for a missing file, EISDIR for a folder, ENODEV
  // for another file that is not regular, EFBIG above maxSize.
  int code() const { return code_; }

 private:
  void close();
  void fail(int error);
  void refuse(unsigned mode);

  int fd_ = -1;
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0, device_ = 0, inode_ = 0;
  std::string error_;
  int code_ = 0;
};

}  // namespace zelvar

#endif
