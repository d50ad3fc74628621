// Reports of the stream toolkit and other platform libraries, through the one report path.
#include "zelvar/zcx.h"

#include "api/call_guard.h"
#include "system/errors.h"

extern "C" void ZCX_Report_Error(int category, int specific, int severity, const char* message,
                                 const char* routine) ZC_GUARDED {
  zelvar::reportError(category, specific, severity, message ? message : "", routine);
} ZC_FAILS()
