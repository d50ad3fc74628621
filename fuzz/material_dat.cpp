// A material definition file and shader text of any bytes, read and built by the library: the input is
// split at its first zero byte into index.dat and the shader source.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "quiet_errors.h"
#include "rendering/ZMaterialLibrary.h"
#include "zelvar/zc.h"
#include "FuzzSanitizerOptions.h"

namespace {

const std::string& Root() {
  static std::string root;
  if (root.empty()) {
    char pattern[] = "/tmp/zv_fuzz_material_dat_XXXXXX";
    if (!mkdtemp(pattern)) abort();
    root = pattern;
    mkdir((root + "/m").c_str(), 0700);
  }
  return root;
}

void Put(const std::string& path, const uint8_t* data, size_t size) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietErrors();
  ZC_Reset_System();
  fuzz::QuietErrors();
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t first = zero ? static_cast<size_t>(zero - data) : size;
  Put(Root() + "/m/index.dat", data, first);
  const size_t rest = zero ? size - first - 1 : 0;
  Put(Root() + "/m/s.txt", zero ? zero + 1 : data, rest);
  Put(Root() + "/m/t.tga", zero ? zero + 1 : data, rest);
  ZMaterialLibrary lib;
  lib.RegisterMaterials(Root().c_str());
  if (lib.EnsureMaterialInitialized("m")) {
    int count = 0;
    if (lib.GetTweakablesCount("m", &count))
      for (int i = 0; i < count && i < 8; ++i) {
        float v[4];
        lib.GetTweakableDefaults("m", i, v);
        lib.Tweak("m", i, 1, 2, 3, 4);
      }
  }
  return 0;
}
