// The material stream a model file's material record carries, through the library's reader, with the
// library rooted in a temporary directory of one material.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "quiet_errors.h"
#include "rendering/ZMaterialLibrary.h"
#include "zelvar/zc.h"
#include "zelvar_stream/toolkit.h"
#include "FuzzSanitizerOptions.h"

namespace {

const std::string& Root() {
  static std::string root;
  if (root.empty()) {
    char pattern[] = "/tmp/zv_fuzz_material_XXXXXX";
    if (!mkdtemp(pattern)) abort();
    root = pattern;
    const std::string dir = root + "/wood";
    mkdir(dir.c_str(), 0700);
    if (FILE* f = std::fopen((dir + "/index.dat").c_str(), "w")) {
      std::fputs("CHANNEL: SHADER\nSOURCE: s.txt\nTWEAKABLES: k\n", f);
      std::fclose(f);
    }
    if (FILE* f = std::fopen((dir + "/s.txt").c_str(), "w")) {
      std::fputs("float k = 0.5;\n", f);
      std::fclose(f);
    }
  }
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietErrors();
  ZC_Reset_System();
  fuzz::QuietErrors();
  ZMaterialLibrary lib;
  lib.RegisterMaterials(Root().c_str());
  lib.InitRead(TK_File_Format_Version);
  // In two pieces, so that resumed reads are covered too.
  const size_t half = size / 2;
  int s = lib.ParseBuffer(reinterpret_cast<const char*>(data), static_cast<int>(half));
  if (s == TK_Normal) lib.ParseBuffer(reinterpret_cast<const char*>(data) + half, static_cast<int>(size - half));
  return 0;
}
