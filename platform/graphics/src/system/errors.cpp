#include "system/errors.h"

#include "core/database.h"
#include "system/error_handlers.h"
#include "zelvar/shown_text.h"
#include "zelvar/zc_errors.h"

#include <string>
#include <vector>

namespace zelvar {

namespace {

std::vector<ZC_Error_Handler> defaultHandlers() { return {&ZC_Report_Error}; }

// A handler may report again (or define and undefine handlers) while it runs; the nesting limit keeps
// a handler that reports from its own report from recursing without end.
int g_reportDepth = 0;
constexpr int kMaxReportDepth = 4;

}  // namespace

std::vector<ZC_Error_Handler>& errorHandlers() {
  static std::vector<ZC_Error_Handler> handlers = defaultHandlers();
  static const bool hooked = [] {
    Database::addResetHook([] { errorHandlers() = defaultHandlers(); });
    return true;
  }();
  (void)hooked;
  return handlers;
}

void reportError(int category, int specific, int severity, const std::string& message,
                 const char* routine) {
  if (!errorPassesFilter(category, specific, severity)) return;
  if (g_reportDepth >= kMaxReportDepth) return;
  ++g_reportDepth;
  // Messages quote names, option texts and paths from files and peers: a handler prints them, and a
  // terminal must show them, not obey them. Our own words pass as they are.
  const std::string shown = ShownText(message);
  const char* msgs[1] = {shown.c_str()};
  const std::string shownRoutine = ShownText(routine);
  const char* stack[1] = {shownRoutine.c_str()};
  // A copy: handlers may change the list while they run.
  std::vector<ZC_Error_Handler> handlers = errorHandlers();
  for (ZC_Error_Handler h : handlers) h(category, specific, severity, 1, msgs, 1, stack);
  --g_reportDepth;
}

}  // namespace zelvar
