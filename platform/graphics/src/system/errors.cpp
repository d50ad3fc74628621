#include "system/errors.h"

#include "core/database.h"
#include "system/error_handlers.h"
#include "zelvar/shown_text.h"
#include "zelvar/zc_errors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace zelvar {

namespace {

std::vector<ZC_Error_Handler> defaultHandlers() { return {&ZC_Report_Error}; }

// A handler may report again (or define and undefine handlers) while it runs; the nesting limit keeps
// a handler that reports from its own report from recursing without end.
int g_reportDepth = 0;
constexpr int kMaxReportDepth = 4;

// Counted out again when a handler throws.
struct ReportNesting {
  ReportNesting() { ++g_reportDepth; }
  ~ReportNesting() { --g_reportDepth; }
};

// Said in place of a text that memory did not suffice to escape.
constexpr const char* kUnshown = "(a message left unshown: memory ran out)";

// A filter whose memory runs out lets the report through.
bool passes(int category, int specific, int severity) {
  try {
    return errorPassesFilter(category, specific, severity);
  } catch (const std::bad_alloc&) {
    return true;
  }
}

// To every handler in definition order. A copy, as handlers may change the list while they run; on the
// stack for any list of ordinary length.
void send(int category, int specific, int severity, const char* message, const char* routine) {
  constexpr size_t kOnStack = 32;
  const std::vector<ZC_Error_Handler>& list = errorHandlers();
  ZC_Error_Handler onStack[kOnStack];
  std::vector<ZC_Error_Handler> onHeap;
  const ZC_Error_Handler* handlers = onStack;
  size_t count = list.size();
  if (count > kOnStack) {
    try {
      onHeap = list;
      handlers = onHeap.data();
    } catch (const std::bad_alloc&) {
      count = kOnStack;  // the first ones still hear of it
    }
  }
  if (handlers == onStack) std::copy_n(list.begin(), count, onStack);
  const char* msgs[1] = {message};
  const char* stack[1] = {routine ? routine : ""};
  for (size_t i = 0; i < count; ++i) handlers[i](category, specific, severity, 1, msgs, 1, stack);
}

}  // namespace

const char* shownForReport(const char* text, size_t length, std::string& buffer) {
  if (IsShownAsIs(text, length)) return text;
  try {
    buffer = ShownText(text, length);
    return buffer.c_str();
  } catch (const std::bad_alloc&) {
    return kUnshown;
  }
}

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
  if (!passes(category, specific, severity) || g_reportDepth >= kMaxReportDepth) return;
  const ReportNesting nesting;
  // Messages quote names, option texts and paths from files and peers: a handler prints them, and a
  // terminal must show them, not obey them. Our own words pass as they are.
  std::string shown, shownRoutine;
  const char* messageShown = shownForReport(message.data(), message.size(), shown);
  const char* routineShown = routine ? shownForReport(routine, std::strlen(routine), shownRoutine) : "";
  send(category, specific, severity, messageShown, routineShown);
}

void reportOwnWords(int category, int specific, int severity, const char* message, const char* routine) {
  if (!passes(category, specific, severity) || g_reportDepth >= kMaxReportDepth) return;
  const ReportNesting nesting;
  send(category, specific, severity, message, routine);
}

void reportOutOfMemory(int category, const std::string& what, const char* routine) {
  char message[256];
  std::snprintf(message, sizeof message, "%s: memory ran out, so it is ended; the scene is unchanged",
                what.c_str());
  reportOwnWords(category, specific::kOutOfMemory, kError, message, routine);
}

}  // namespace zelvar
