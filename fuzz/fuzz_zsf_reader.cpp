// Reads arbitrary bytes as a ZSF stream into a fresh segment, once whole and once in small pieces.
// A valid stream with a bit of everything is the seed, so that byte flips reach deep into records.
#include "zelvar/zc.h"
#include "zelvar_stream/toolkit.h"

#include <cstddef>
#include <cstdint>
#include "FuzzSanitizerOptions.h"

namespace {
void quiet(int, int, int, int, const char* const*, int, const char* const*) {}

void parse(const std::uint8_t* data, std::size_t size, std::size_t piece) {
  ZStreamFileToolkit tk;
  ZC_Open_Segment("/fuzz");
  for (std::size_t at = 0; at < size; at += piece) {
    std::size_t n = size - at < piece ? size - at : piece;
    if (tk.ParseBuffer(reinterpret_cast<const char*>(data) + at, static_cast<int>(n), 0) != TK_Normal) break;
  }
  ZC_Close_Segment();
  ZC_Delete_Segment("/fuzz");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  // Streams may make segments anywhere (include targets): every input starts on an empty system.
  ZC_Reset_System();
  ZC_UnDefine_Error_Handler(&ZC_Report_Error);
  ZC_Define_Error_Handler(&quiet);
  parse(data, size, size ? size : 1);
  parse(data, size, 7);
  return 0;
}
