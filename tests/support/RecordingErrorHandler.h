#pragma once
// Records what the graphics system reports while it is alive: installs itself as an error handler
// and takes ZC_Report_Error off the list (so expected faults stay out of the test log), then puts
// both back as they were.
//
// Header-only on purpose: the handler binds to whichever copy of the graphics system the test
// executable itself links.

#include "zelvar/zc_errors.h"

#include <string>
#include <vector>

namespace zvtest {

struct ReportedError {
  int category = 0;
  int specific = 0;
  int severity = 0;
  std::vector<std::string> messages;
  std::vector<std::string> routines;
};

class RecordingErrorHandler {
 public:
  explicit RecordingErrorHandler(bool silenceDefault = true) {
    previous_ = current();
    current() = this;
    ZC_Begin_Error_Handler_Search();
    ZC_Error_Handler h = nullptr;
    while (ZC_Find_Error_Handler(&h))
      if (h == &ZC_Report_Error) hadDefault_ = true;
    ZC_End_Error_Handler_Search();
    if (silenceDefault && hadDefault_) {
      ZC_UnDefine_Error_Handler(&ZC_Report_Error);
      removedDefault_ = true;
    }
    ZC_Define_Error_Handler(&RecordingErrorHandler::handle);
  }
  ~RecordingErrorHandler() {
    ZC_UnDefine_Error_Handler(&RecordingErrorHandler::handle);
    if (removedDefault_) ZC_Define_Error_Handler(&ZC_Report_Error);
    current() = previous_;
    if (previous_) ZC_Define_Error_Handler(&RecordingErrorHandler::handle);
  }
  RecordingErrorHandler(const RecordingErrorHandler&) = delete;
  RecordingErrorHandler& operator=(const RecordingErrorHandler&) = delete;

  const std::vector<ReportedError>& errors() const { return errors_; }
  bool empty() const { return errors_.empty(); }
  size_t size() const { return errors_.size(); }
  void clear() { errors_.clear(); }
  // Reports of at least this severity (1 warnings, 2 errors).
  size_t count(int minSeverity) const {
    size_t n = 0;
    for (const ReportedError& e : errors_) n += e.severity >= minSeverity;
    return n;
  }

 private:
  static RecordingErrorHandler*& current() {
    static RecordingErrorHandler* instance = nullptr;
    return instance;
  }
  static void handle(int category, int specific, int severity, int msg_count, const char* const* msgs,
                     int stack_count, const char* const* stack) {
    RecordingErrorHandler* self = current();
    if (!self) return;
    ReportedError e{category, specific, severity, {}, {}};
    for (int i = 0; i < msg_count && msgs; ++i) e.messages.emplace_back(msgs[i] ? msgs[i] : "");
    for (int i = 0; i < stack_count && stack; ++i) e.routines.emplace_back(stack[i] ? stack[i] : "");
    self->errors_.push_back(std::move(e));
  }

  std::vector<ReportedError> errors_;
  RecordingErrorHandler* previous_ = nullptr;
  bool hadDefault_ = false;
  bool removedDefault_ = false;
};

}  // namespace zvtest
