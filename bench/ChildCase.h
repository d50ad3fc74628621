#pragma once
// One benchmark case run as a user meets it: in a process of its own (so its peak memory is its own),
// on a model and its view over a host window of the image driver, with the figures handed back to the
// benchmark's counters.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ProcStatus.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "io/ZIOHandler.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace zv_bench {

inline void resetPeak() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

inline double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct FreshSystem {
  FreshSystem() { ZC_Reset_System(); }
};

// The graphics system, the global object, a model and its view on a host window of the image driver.
struct Host {
  explicit Host(int width = 1280, int height = 1024) {
    ZCX_Register_Window(&window, width, height);
    db.Init();
    model = std::make_unique<ZBaseModel>();
    model->Init();
    view = std::make_unique<ZBaseView>(model.get(), nullptr, "image", "large", &window);
    view->Init();
    view->SetSmoothTransition(false);
  }
  ~Host() {
    view.reset();
    model.reset();
    ZCX_Register_Window(&window, 0, 0);
  }
  FreshSystem fresh;
  unsigned char window = 0;
  ZDB db;
  std::unique_ptr<ZBaseModel> model;
  std::unique_ptr<ZBaseView> view;
};

// The file read into the host's view (read_s), then fitted and drawn once (draw_s). An error, or "".
inline std::string openAndDraw(Host& host, const std::string& path, std::map<std::string, double>& counters) {
  ZBaseView* view = host.view.get();
  auto t0 = std::chrono::steady_clock::now();
  if (host.model->Read(path.c_str(), view) != InputOK) return "read failed";
  counters["read_s"] = since(t0);
  t0 = std::chrono::steady_clock::now();
  view->FitWorld();
  view->Update();
  counters["draw_s"] = since(t0);
  return "";
}

// CPU seconds of the whole process (every thread): on a loaded machine the figure that wall time hides.
inline double processCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

using Figures = std::map<std::string, double>;

// What a case may take before it is stopped: a case that would run for minutes or take the machine's
// memory on today's code is reported as not finished, and the program goes on to the next.
struct Limits {
  double seconds = 60;
  long mib = 2048;  // resident
};

// Runs `run` in a child process and gives its figures to the state's counters. A case run after others
// in one process starts on the memory they freed, which the allocator keeps, and its peak would seem
// smaller than a user meets. `run` returns an error, or "" when it finished. The child is forked before
// this process draws anything, so no worker thread of the renderer is left behind in it. With `limits`,
// a child past either bound is killed and the case skipped with what it reached.
inline void runInChild(benchmark::State& state, const std::function<std::string(Figures&)>& run,
                       const Limits* limits = nullptr) {
  int fds[2];
  if (pipe(fds) != 0) {
    state.SkipWithError("no pipe");
    return;
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    state.SkipWithError("no child process");
    return;
  }
  if (pid == 0) {
    close(fds[0]);
    Figures figures;
    const std::string error = run(figures);
    std::string out;
    char line[512];
    for (const auto& figure : figures) {
      std::snprintf(line, sizeof line, "%s %.17g\n", figure.first.c_str(), figure.second);
      out += line;
    }
    if (!error.empty()) out += "! " + error + "\n";
    for (size_t at = 0; at < out.size();) {
      const ssize_t n = write(fds[1], out.data() + at, out.size() - at);
      if (n <= 0) _exit(1);
      at += static_cast<size_t>(n);
    }
    _exit(0);  // nothing of the parent's (the benchmark's output) is flushed or destroyed twice
  }
  close(fds[1]);
  const auto started = std::chrono::steady_clock::now();
  char status_file[64];
  std::snprintf(status_file, sizeof status_file, "/proc/%d/status", static_cast<int>(pid));
  std::string in, stopped;
  char buffer[4096];
  for (;;) {
    pollfd ready{fds[0], POLLIN, 0};
    const int polled = poll(&ready, 1, limits ? 20 : -1);
    if (polled < 0 && errno != EINTR) break;
    if (polled > 0) {
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EINTR)) break;
      if (n > 0) in.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (!limits) continue;
    const long rss = ProcStatusKiB("VmRSS:", status_file);
    char why[128] = "";
    if (since(started) > limits->seconds)
      std::snprintf(why, sizeof why, "did not finish in %g s (%ld MiB resident)", limits->seconds, rss / 1024);
    else if (rss > limits->mib * 1024)
      std::snprintf(why, sizeof why, "passed %ld MiB resident after %.1f s", limits->mib, since(started));
    if (*why) {
      kill(pid, SIGKILL);
      stopped = why;
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!stopped.empty()) {
    state.SkipWithError(stopped.c_str());
    return;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    state.SkipWithError("the case's process failed");
    return;
  }
  for (size_t at = 0; at < in.size();) {
    size_t end = in.find('\n', at);
    if (end == std::string::npos) end = in.size();
    const std::string line = in.substr(at, end - at);
    at = end + 1;
    if (line.compare(0, 2, "! ") == 0) {
      state.SkipWithError(line.substr(2).c_str());
      continue;
    }
    const size_t blank = line.rfind(' ');
    if (blank != std::string::npos) state.counters[line.substr(0, blank)] = std::strtod(line.c_str() + blank + 1, nullptr);
  }
}

// Counts the graphics system's reports while it lives.
struct Notes {
  Notes() {
    count = 0;
    ZC_Define_Error_Handler(&Notes::handle);
  }
  ~Notes() { ZC_UnDefine_Error_Handler(&Notes::handle); }
  static void handle(int, int, int, int, const char* const*, int, const char* const*) { ++count; }
  static inline int count = 0;
};

// Pixels of the host window's last picture that differ from its corner (the background).
inline double LitPixels(Host& host, int width, int height) {
  const unsigned char* rgba = ZCX_Window_Pixels(&host.window);
  if (!rgba) return 0;
  long lit = 0;
  for (long i = 0; i < static_cast<long>(width) * height; ++i)
    for (int c = 0; c < 3; ++c)
      if (rgba[4 * i + c] != rgba[c]) {
        ++lit;
        break;
      }
  return static_cast<double>(lit);
}

// A case in a fresh child on a host of width × height: the scene built (an error, or ""), then one step
// timed as `<name>_s` and `<name>_cpu_s`, with the peak resident memory of the whole case (peak_mib).
using Step = std::function<std::string(Host&, Figures&)>;
inline void MeasureStep(benchmark::State& state, int width, int height,
                        const std::function<std::string(Host&)>& build, const char* name, const Step& step,
                        const Limits* limits) {
  for (auto _ : state) {
    runInChild(
        state,
        [&](Figures& counters) -> std::string {
          malloc_trim(0);
          resetPeak();
          const long before = ProcStatusKiB("VmRSS:");
          Host host(width, height);
          if (std::string failed = build(host); !failed.empty()) return failed;
          const auto t0 = std::chrono::steady_clock::now();
          const double cpu = processCpu();
          const std::string failed = step(host, counters);
          counters[std::string(name) + "_s"] = since(t0);
          counters[std::string(name) + "_cpu_s"] = processCpu() - cpu;
          counters["peak_mib"] = static_cast<double>(ProcStatusKiB("VmHWM:") - before) / 1024.0;
          return failed;
        },
        limits);
  }
}

}  // namespace zv_bench
