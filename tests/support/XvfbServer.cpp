/*
 * Runs Xvfb as a child process and learns over a pipe which display it chose. The constructor
 * looks for the program, forks, then collects digits up to a newline; display_ stays empty unless
 * digits alone arrived. pid_ is kept whatever the outcome, so the destructor can stop and reap the
 * child.
 */
#include "support/XvfbServer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zvtest {

bool XvfbServer::installed() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // Equality lets a trailing empty entry count: "/bin:" yields "/bin", then "", searched as ".".
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string program = (dir.empty() ? "." : dir) + "/Xvfb";
    if (access(program.c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

XvfbServer::XvfbServer(const std::vector<std::string>& arguments) {
  if (!installed()) return;
  int fds[2];
  if (pipe(fds) != 0) return;
  // Only the write end reaches Xvfb; it writes the display number there once it accepts clients.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                                   "-nolisten", "tcp"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers borrow the strings' storage, so args must not change from here on.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, 2), dup2(quiet, 1);
    execvp("Xvfb", argv.data());
    // Skips the exit handlers and stdio buffers copied from the parent.
    _exit(127);
  }
  // With the parent's write end closed, a child that dies gives end of file at once, not a full
  // wait.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  std::string number;
  // A server that has not answered in 20 s is taken as failed (a loaded machine starts it in well under 1 s).
  for (int waited = 0; waited < 200;) {
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      // Only silent polls count: 200 of 100 ms make the 20 s.
      ++waited;
      continue;
    }
    char c;
    const ssize_t n = read(fds[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
  // kill with -1 would signal every process it may reach.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace zvtest
