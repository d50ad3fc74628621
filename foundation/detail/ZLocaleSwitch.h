#pragma once
// The library's one locale bracket: numbers in the "C" locale, narrow/wide conversions in the user's
// code page (LC_CTYPE from the environment). It switches only the calling thread's locale, so the
// host's process-wide setting is never touched and other threads are not disturbed.
#include <locale.h>

namespace zv_detail {

class ZLocaleSwitch {
 public:
  ZLocaleSwitch();
  ~ZLocaleSwitch();
  ZLocaleSwitch(const ZLocaleSwitch&) = delete;
  ZLocaleSwitch& operator=(const ZLocaleSwitch&) = delete;

 private:
  locale_t m_previous;
};

// The plain "C" locale, made once; for the *_l functions.
locale_t c_locale();

}  // namespace zv_detail
