/*
 * Reports a C++ exception at a thread's outermost guarded call and rethrows it from nested ones.
 */
#include "api/call_guard.h"

#include "system/errors.h"

#include <cxxabi.h>

#include <new>

namespace zelvar {

namespace detail {

__thread int t_callDepth __attribute__((tls_model("initial-exec"))) = 0;

void callFailed(const char* routine) {
  // This call's own CallDepth is already unwound, so 1 here means one caller is still open.
  if (t_callDepth > 0) throw;
  try {
    throw;
  } catch (const abi::__forced_unwind&) {
    throw;  // a cancelled thread unwinds on
  } catch (const std::bad_alloc&) {
    reportOwnWords(category::kSystem, specific::kOutOfMemory, kError, "memory ran out, so the call is ended",
                   routine);
  } catch (...) {
    reportOwnWords(category::kSystem, specific::kInternal, kError, "an internal fault ended the call", routine);
  }
}

}  // namespace detail

// Counts as an open call, so guards inside its lifetime rethrow.
ThrowingCalls::ThrowingCalls() { ++detail::t_callDepth; }
ThrowingCalls::~ThrowingCalls() { --detail::t_callDepth; }

}  // namespace zelvar
