#include "zelvar/zc_errors.h"

#include "system/error_handlers.h"
#include "zelvar/shown_text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Nested searches each see the list as it was at their begin call.
struct HandlerSearch {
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

void ZC_Define_Error_Handler(ZC_Error_Handler handler) {
  if (!handler) return;
  auto& list = zelvar::errorHandlers();
  if (std::find(list.begin(), list.end(), handler) == list.end()) list.push_back(handler);
}

void ZC_UnDefine_Error_Handler(ZC_Error_Handler handler) {
  auto& list = zelvar::errorHandlers();
  list.erase(std::remove(list.begin(), list.end(), handler), list.end());
}

void ZC_Begin_Error_Handler_Search(void) { searches().push_back({zelvar::errorHandlers(), 0}); }

int ZC_Find_Error_Handler(ZC_Error_Handler* handler) {
  if (searches().empty()) return 0;
  HandlerSearch& s = searches().back();
  if (s.next >= s.handlers.size()) return 0;
  if (handler) *handler = s.handlers[s.next];
  ++s.next;
  return 1;
}

void ZC_End_Error_Handler_Search(void) {
  if (!searches().empty()) searches().pop_back();
}

void ZC_Report_Error(int category, int specific, int severity, int msg_count,
                     const char* const* msgs, int stack_count, const char* const* stack) {
  const char* routine = (stack_count > 0 && stack && stack[0]) ? stack[0] : "";
  if (msg_count <= 0 || !msgs) {
    std::fprintf(stderr, "zelvar: [%s] %d/%d (%s)\n", severityWord(severity), category, specific,
                 zelvar::ShownText(routine).c_str());
    return;
  }
  // A host may call this handler itself with any text: it is shown escaped here too.
  const std::string shownRoutine = zelvar::ShownText(routine);
  for (int i = 0; i < msg_count; ++i)
    std::fprintf(stderr, "zelvar: [%s] %d/%d: %s (%s)\n", severityWord(severity), category, specific,
                 zelvar::ShownText(msgs[i]).c_str(), shownRoutine.c_str());
}

}  // extern "C"
