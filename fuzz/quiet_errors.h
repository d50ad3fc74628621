#pragma once
// Errors the graphics system reports about fuzzed input are expected: they are silenced once per
// process, so the fuzzer's output stays readable.
#include "zelvar/zc.h"

namespace fuzz {

inline void QuietErrors() {
  static const bool once = [] {
    ZC_UnDefine_Error_Handler(&ZC_Report_Error);
    ZC_Define_Error_Handler([](int, int, int, int, const char* const*, int, const char* const*) {});
    return true;
  }();
  (void)once;
}

}  // namespace fuzz
