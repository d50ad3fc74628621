#pragma once
// The one guard of every C call: put ZC_GUARDED between a call's parameters and its body and
// ZC_FAILS(value) after the body; an exception the body throws then ends the call with its report
// and `value` (nothing for a void call), unless a caller above catches (a call that made a callback,
// a ThrowingCalls), to whom it goes on.

#include "zelvar/throwing_calls.h"

namespace zelvar::detail {

// Calls (and ThrowingCalls) open on this thread. Plain and of the initial-exec model: every call
// counts itself in and out.
extern __thread int t_callDepth __attribute__((tls_model("initial-exec")));

struct CallDepth {
  CallDepth() { ++t_callDepth; }
  ~CallDepth() { --t_callDepth; }
  CallDepth(const CallDepth&) = delete;
  CallDepth& operator=(const CallDepth&) = delete;
};

// In a handler: rethrows when a caller above catches, else reports what was caught for `routine`.
// Allocates nothing for memory running out.
[[gnu::cold]] void callFailed(const char* routine);

}  // namespace zelvar::detail

#define ZC_GUARDED try { const ::zelvar::detail::CallDepth zcCallDepth_;
#define ZC_FAILS(...)                            \
  }                                              \
  catch (...) {                                  \
    ::zelvar::detail::callFailed(__func__);      \
    return __VA_ARGS__;                          \
  }
