#pragma once
// A small structural check of a written PDF: the header, the cross-reference table whose in-use
// entries point at "N 0 obj", a trailer whose Size counts the table, and startxref pointing at
// "xref". Where qpdf is installed, qpdf --check agrees too.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zvtest {

struct PDFCheck {
  std::string error;  // empty when the file passed
  int inUse = 0;      // objects written
  int size = 0;       // the table's count, object 0 included
};

inline PDFCheck CheckPDF(const std::string& bytes) {
  PDFCheck r;
  auto fail = [&](const std::string& why) {
    r.error = why;
    return r;
  };
  if (bytes.compare(0, 8, "%PDF-1.7") != 0) return fail("no header");
  const size_t sx = bytes.rfind("startxref\n");
  if (sx == std::string::npos) return fail("no startxref");
  const long xref = std::strtol(bytes.c_str() + sx + 10, nullptr, 10);
  if (xref <= 0 || static_cast<size_t>(xref) >= bytes.size() || bytes.compare(xref, 5, "xref\n") != 0)
    return fail("startxref does not point at xref");
  int first = -1, count = -1;
  if (std::sscanf(bytes.c_str() + xref + 5, "%d %d", &first, &count) != 2 || first != 0) return fail("bad xref head");
  r.size = count;
  size_t at = bytes.find('\n', xref + 5) + 1;
  for (int n = 0; n < count; ++n, at += 20) {
    if (at + 20 > bytes.size()) return fail("xref cut short");
    const std::string entry = bytes.substr(at, 20);
    if (entry[19] != '\n' || entry[18] != ' ') return fail("entry not 20 bytes: " + entry);
    if (entry[17] == 'n') {
      const long offset = std::strtol(entry.c_str(), nullptr, 10);
      const std::string head = std::to_string(n) + " 0 obj";
      if (offset <= 0 || static_cast<size_t>(offset) >= bytes.size() || bytes.compare(offset, head.size(), head) != 0)
        return fail("entry " + std::to_string(n) + " does not point at its object");
      ++r.inUse;
    } else if (entry.compare(0, 18, n == 0 ? "0000000000 65535 f" : "0000000000 65535 f") != 0) {
      return fail("bad free entry");
    }
  }
  const size_t trailer = bytes.find("trailer\n", at);
  if (trailer == std::string::npos) return fail("no trailer");
  const size_t sizeKey = bytes.find("/Size ", trailer);
  if (sizeKey == std::string::npos || std::atoi(bytes.c_str() + sizeKey + 6) != count) return fail("bad Size");
  if (bytes.compare(bytes.size() - 5, 5, "%%EOF") != 0) return fail("no %%EOF");
  return r;
}

// qpdf's verdict on a file: true when qpdf is not installed.
inline bool QpdfAccepts(const std::string& path) {
  if (access("/usr/bin/qpdf", X_OK) != 0) return true;
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  const std::string command = "/usr/bin/qpdf --check " + quoted + " > /dev/null 2>&1";
  const int rc = std::system(command.c_str());
  // 0 fine, 3 warnings only.
  return rc == 0 || (WIFEXITED(rc) && WEXITSTATUS(rc) == 3);
}

}  // namespace zvtest
