// Segment paths from outside (saved targets, file names turned into segments): any bytes must resolve
// or fail cleanly, and a segment made from a path must be found again under the path shown for it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "zelvar/zc.h"
#include "FuzzSanitizerOptions.h"

namespace {
void quiet(int, int, int, int, const char* const*, int, const char* const*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An absolute path makes segments outside /fuzz: every input starts on an empty system, so that the
  // tree (and a search's cost) does not grow from run to run.
  ZC_Reset_System();
  ZC_UnDefine_Error_Handler(&ZC_Report_Error);
  ZC_Define_Error_Handler(&quiet);
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, std::strlen(text.c_str()));

  ZC_Open_Segment("/fuzz");
  ZC_KEY made = ZC_Create_Segment(text.c_str());
  if (made != -1) {
    char shown[4096];
    ZC_Show_Segment(made, shown);
    // Names holding every quote character cannot be quoted; the rest must round-trip.
    bool quotable = !(std::strchr(shown, '\'') && std::strchr(shown, '"') && std::strchr(shown, '`'));
    if (quotable && ZC_Create_Segment(shown) != made) __builtin_trap();
  }
  ZC_QShow_Existence(text.c_str(), "self");
  ZC_Begin_Segment_Search(text.c_str());
  char found[100];
  while (ZC_Find_Segment(found)) {
  }
  ZC_End_Segment_Search();
  ZC_Begin_Contents_Search(".", text.c_str());
  ZC_KEY key;
  char type[64];
  while (ZC_Find_Contents(type, &key)) {
  }
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  ZC_Delete_Segment("/fuzz");
  return 0;
}
