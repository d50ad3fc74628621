#pragma once
// Errors the graphics system reports about fuzzed input are expected: they are silenced, so the
// fuzzer's output stays readable (and no time goes into printing them).
#include "zelvar/zc.h"

namespace fuzz {

inline void Silent(int, int, int, int, const char* const*, int, const char* const*) {}

// Again after every system reset: a reset brings the default handlers back.
inline void QuietErrors() {
  ZC_UnDefine_Error_Handler(&ZC_Report_Error);
  ZC_Define_Error_Handler(&Silent);
}

}  // namespace fuzz
