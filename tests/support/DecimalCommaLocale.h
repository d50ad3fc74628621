#pragma once
// Makes the process run in a locale with a decimal comma for the length of a scope: an installed one,
// or one generated for the test with localedef. active() says whether that worked.
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace zvtest {

class DecimalCommaLocale {
 public:
  DecimalCommaLocale() {
    m_saved = setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
      if (setlocale(LC_ALL, name)) return;
    char dir[] = "/tmp/zv_locale_XXXXXX";
    if (!mkdtemp(dir)) return;
    m_dir = dir;
    std::string command = "localedef -i de_DE -f UTF-8 " + m_dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (system(command.c_str()) != 0) return;
    setenv("LOCPATH", m_dir.c_str(), 1);
    if (!setlocale(LC_ALL, "de_DE.UTF-8")) unsetenv("LOCPATH");
  }
  ~DecimalCommaLocale() {
    setlocale(LC_ALL, m_saved.c_str());
    if (!m_dir.empty()) {
      unsetenv("LOCPATH");
      std::string command = "rm -rf " + m_dir;
      (void)system(command.c_str());
    }
  }
  bool active() const { return strcmp(localeconv()->decimal_point, ",") == 0; }

 private:
  std::string m_saved;
  std::string m_dir;
};

}  // namespace zvtest
