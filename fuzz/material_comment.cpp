// The head of a compiled material file (its first 4096 bytes), as registration scans it.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "quiet_errors.h"
#include "rendering/ZMaterialLibrary.h"
#include "zelvar/zc.h"
#include "FuzzSanitizerOptions.h"

// Writes each input over the same m.zsf in a temporary directory made once per process, then has a
// new library register that directory and list its materials.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietErrors();
  static std::string root;
  if (root.empty()) {
    char pattern[] = "/tmp/zv_fuzz_material_comment_XXXXXX";
    if (!mkdtemp(pattern)) abort();
    root = pattern;
  }
  // Mode "wb" empties the file first, so a short input keeps no tail of a longer earlier one.
  if (FILE* f = std::fopen((root + "/m.zsf").c_str(), "wb")) {
    std::fwrite(data, 1, size < 4096 ? size : 4096, f);
    std::fclose(f);
  }
  ZC_Reset_System();
  fuzz::QuietErrors();
  ZMaterialLibrary lib;
  lib.RegisterMaterials(root.c_str());
  lib.GetMaterialList(nullptr, 0);
  return 0;
}
