#pragma once
// What the graphics system reports while a handler's call runs: its errors say why a metafile was
// refused or a driver wrote nothing, for the handler's information text.
#include <string>

#include "zelvar/zc.h"
#include "zelvar/zc_errors.h"

namespace zv_io {

namespace detail {
inline thread_local std::string* t_Reports = nullptr;
inline void RecordReport(int, int, int severity, int count, const char* const* messages, int,
                         const char* const*) {
  if (!t_Reports || severity < 2 || !messages) return;
  for (int i = 0; i < count; ++i)
    if (messages[i] && *messages[i]) {
      if (!t_Reports->empty()) *t_Reports += "; ";
      *t_Reports += messages[i];
    }
}
}  // namespace detail

// Gathers the errors reported on this thread while it lives into `into`, "; " between them.
class ReportsDuring {
 public:
  explicit ReportsDuring(std::string& into) : m_Outer(detail::t_Reports) {
    detail::t_Reports = &into;
    if (!m_Outer) ZC_Define_Error_Handler(&detail::RecordReport);
  }
  ~ReportsDuring() {
    if (!m_Outer) ZC_UnDefine_Error_Handler(&detail::RecordReport);
    detail::t_Reports = m_Outer;
  }
  ReportsDuring(const ReportsDuring&) = delete;
  ReportsDuring& operator=(const ReportsDuring&) = delete;

 private:
  std::string* m_Outer;
};

// The cause in a report that names its file first ("cannot write the metafile 'a.zmf': Is a directory"
// gives "Is a directory"), for a text that names the file itself; any other report whole.
inline std::string CauseOf(const std::string& reports) {
  const size_t named = reports.find("': ");
  return named == std::string::npos || reports.find('\'') >= named ? reports : reports.substr(named + 3);
}

}  // namespace zv_io
