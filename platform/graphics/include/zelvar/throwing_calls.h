#ifndef ZELVAR_THROWING_CALLS_H
#define ZELVAR_THROWING_CALLS_H
/* No exception leaves a ZC_, ZIC_ or ZCX_ call: a call that fails on the way (memory running out) ends
 * with its error through the error handlers and returns its failure value, so a C host goes on. */
#include "zelvar/zc_types.h"

namespace zelvar {

// While one lives on this thread, such a failure throws on to the C++ caller instead, as one inside a
// call made from a callback throws on to the call that made the callback: for a caller that takes
// back a whole piece of work when any call in it fails (a read), rather than go on after each.
class ZC_API ThrowingCalls {
 public:
  ThrowingCalls();
  ~ThrowingCalls();
  ThrowingCalls(const ThrowingCalls&) = delete;
  ThrowingCalls& operator=(const ThrowingCalls&) = delete;
};

}  // namespace zelvar

#endif
