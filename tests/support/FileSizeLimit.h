#pragma once
// Limits the files this process writes to `bytes` for the object's life. SIGXFSZ keeps its default:
// the library's writes stop before the limit and fail as on a full disk (EFBIG), and one that did not
// would end the test by the signal.

#include <sys/resource.h>

namespace zvtest {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &previous_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_;
};

}  // namespace zvtest
