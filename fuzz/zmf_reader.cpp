// ZMF metafiles from outside (walk-panel pictures, files that travel): any bytes read whole or not at
// all, and a tree that was read writes out again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "quiet_errors.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"
#include "FuzzSanitizerOptions.h"

namespace {

int contents(const char* path) {
  int n = 0;
  ZC_Begin_Contents_Search(path, "everything");
  char type[64];
  ZC_KEY key;
  while (ZC_Find_Contents(type, &key)) ++n;
  ZC_End_Contents_Search();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ZC_Reset_System();
  fuzz::QuietErrors();
  const ZC_KEY target = ZC_Create_Segment("/fuzz");
  const bool ok = ZCX_Read_Metafile_Text(reinterpret_cast<const char*>(data), long(size), "/fuzz",
                                         "restore state = (textures)");
  if (!ok) {
    // A refused file adds nothing.
    if (contents("/fuzz") != 0) __builtin_trap();
    return 0;
  }
  const long n = ZCX_Write_Metafile_Text("/fuzz", "follow cross-references", nullptr, 0);
  if (n > 0) {
    std::string text(size_t(n) + 1, '\0');
    ZCX_Write_Metafile_Text("/fuzz", "follow cross-references", &text[0], n + 1);
    ZC_Delete_By_Key(target);
    ZC_Create_Segment("/again");
    ZCX_Read_Metafile_Text(text.data(), n, "/again", "");
  }
  return 0;
}
