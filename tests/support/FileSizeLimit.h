#pragma once
// Limits the files this process writes to `bytes` for the object's life. SIGXFSZ keeps its default:
// the library's writes stop before the limit and fail as on a full disk (EFBIG), and one that did not
// would end the test by the signal.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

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

// Runs `body` in a child process whose files are limited to `bytes` (0: as they are), with SIGXFSZ at
// its default as a host leaves it, so a write that passed the limit would end the child by the signal.
// body returns the child's exit code. Returns "" once the child exited with 0, else how it ended.
template <class Body>
std::string InChildUnderFileSizeLimit(rlim_t bytes, Body body) {
  const pid_t child = fork();
  if (child == -1) return "no child process";
  if (child == 0) {
    alarm(120);
    std::signal(SIGXFSZ, SIG_DFL);
    if (bytes) {
      rlimit small{};
      getrlimit(RLIMIT_FSIZE, &small);
      small.rlim_cur = bytes;
      setrlimit(RLIMIT_FSIZE, &small);
    }
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return "the child was lost";
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return WEXITSTATUS(status) == 0 ? "" : "exit " + std::to_string(WEXITSTATUS(status));
}

}  // namespace zvtest
