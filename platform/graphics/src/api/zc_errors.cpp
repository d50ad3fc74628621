/*
 * Keeps the list of registered error handlers, lets a host walk that list, and supplies a handler
 * that prints to stderr. Registering and removing work on the shared list from
 * zelvar::errorHandlers(), while each begin call pushes a copy of it with its own cursor. Find
 * advances the cursor of the innermost search and End drops that search, so begin and end calls
 * must pair up.
 */
#include "zelvar/zc_errors.h"

#include "api/call_guard.h"
#include "system/error_handlers.h"
#include "system/errors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Nested searches each see the list as it was at their begin call.
struct HandlerSearch {
  // A copy, so handlers added or removed during a search do not disturb it.
  std::vector<ZC_Error_Handler> handlers;
  size_t next = 0;
};
std::vector<HandlerSearch>& searches() {
  static std::vector<HandlerSearch> s;
  return s;
}

const char* severityWord(int severity) {
  switch (severity) {
    case 0: return "info";
    case 1: return "warning";
    case 2: return "error";
    case 3: return "fatal error";
    default: return "report";
  }
}

}  // namespace

extern "C" {

void ZC_Define_Error_Handler(ZC_Error_Handler handler) ZC_GUARDED {
  if (!handler) return;
  auto& list = zelvar::errorHandlers();
  // A handler registered twice is kept once, so one removal is enough.
  if (std::find(list.begin(), list.end(), handler) == list.end()) list.push_back(handler);
} ZC_FAILS()

void ZC_UnDefine_Error_Handler(ZC_Error_Handler handler) ZC_GUARDED {
  auto& list = zelvar::errorHandlers();
  list.erase(std::remove(list.begin(), list.end(), handler), list.end());
} ZC_FAILS()

void ZC_Begin_Error_Handler_Search(void) ZC_GUARDED {
  searches().push_back({zelvar::errorHandlers(), 0});
} ZC_FAILS()

int ZC_Find_Error_Handler(ZC_Error_Handler* handler) ZC_GUARDED {
  if (searches().empty()) return 0;
  HandlerSearch& s = searches().back();
  // An exhausted search keeps returning 0 until it is ended; *handler is then left as it was.
  if (s.next >= s.handlers.size()) return 0;
  if (handler) *handler = s.handlers[s.next];
  ++s.next;
  return 1;
} ZC_FAILS(0)

void ZC_End_Error_Handler_Search(void) ZC_GUARDED {
  if (!searches().empty()) searches().pop_back();
} ZC_FAILS()

void ZC_Report_Error(int category, int specific, int severity, int msg_count,
                     const char* const* msgs, int stack_count, const char* const* stack) ZC_GUARDED {
  const char* routine = (stack_count > 0 && stack && stack[0]) ? stack[0] : "";
  // A host may call this handler itself with any text: it is shown escaped here too.
  std::string routineBuffer, messageBuffer;
  // The result may point into routineBuffer, which therefore has to outlive every print below.
  const char* shownRoutine = zelvar::shownForReport(routine, std::strlen(routine), routineBuffer);
  if (msg_count <= 0 || !msgs) {
    std::fprintf(stderr, "zelvar: [%s] %d/%d (%s)\n", severityWord(severity), category, specific,
                 shownRoutine);
    return;
  }
  for (int i = 0; i < msg_count; ++i) {
    const char* message = msgs[i] ? zelvar::shownForReport(msgs[i], std::strlen(msgs[i]), messageBuffer) : "";
    std::fprintf(stderr, "zelvar: [%s] %d/%d: %s (%s)\n", severityWord(severity), category, specific, message,
                 shownRoutine);
  }
} ZC_FAILS()

}  // extern "C"
