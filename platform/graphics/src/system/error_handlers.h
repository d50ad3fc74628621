#pragma once
// The error-handler list behind ZC_Define_Error_Handler and its search.

#include "zelvar/zc_types.h"

#include <vector>

namespace zelvar {

// In definition order; starts as { ZC_Report_Error } and returns to that on reset.
std::vector<ZC_Error_Handler>& errorHandlers();

// Whether a report of this class passes the system options "info", "warnings", "errors" and
// "fatal errors" (= on | off | (on, disable = (c/s, …))).
bool errorPassesFilter(int category, int specific, int severity);

}  // namespace zelvar
