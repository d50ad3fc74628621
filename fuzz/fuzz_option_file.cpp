// The option-file reader on any bytes, in both modes, read twice into one record, written and read back.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "foundation/vconf.h"
#include "FuzzSanitizerOptions.h"

namespace {

std::string TempPath(const char* name) {
  static std::string dir;
  // Runs on the first call only; the process id in the name keeps fuzzers running side by side out
  // of each other's files.
  if (dir.empty()) {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    dir = std::string(base) + "/zv_fuzz_vconf_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    // The handler is registered after the static string is constructed, so it runs before that
    // string is destroyed. rmdir removes only an empty directory.
    atexit([] { rmdir(dir.c_str()); });
  }
  return dir + "/" + name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in = TempPath("in"), out = TempPath("out");
  FILE* f = fopen(in.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  for (int mode = 0; mode < 2; ++mode) {
    vconf_t* v = vconf_create(malloc, free);
    vconf_set_mode(v, mode);
    vconf_read_file(v, in.c_str());
    vconf_read_file(v, in.c_str());
    for (int i = 0; i < vconf_option_set_count(v); ++i) {
      vconf_choose_option_set(v, i);
      vconf_get_option(v, "SOURCE");
    }
    vconf_write_file(v, out.c_str());
    vconf_t* back = vconf_create(malloc, free);
    // Set before the read, so that the file is read back in the mode it was written in.
    vconf_set_mode(back, mode);
    vconf_read_file(back, out.c_str());
    vconf_delete(back);
    vconf_delete(v);
  }
  // A file left behind would make the rmdir at exit fail.
  unlink(in.c_str());
  unlink(out.c_str());
  return 0;
}
