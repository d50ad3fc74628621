#include "foundation/detail/ZLocaleSwitch.h"

#include <stdlib.h>
#include <string.h>

#include <string>

namespace zv_detail {

namespace {

// The name LC_CTYPE "" would resolve to, so that a changed environment is noticed.
const char* user_ctype_name() {
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* n : names) {
    const char* v = getenv(n);
    if (v && *v) return v;
  }
  return "";
}

struct CachedLocale {
  std::string name;
  locale_t locale = (locale_t)0;
  ~CachedLocale() {
    if (locale) freelocale(locale);
  }
};

locale_t switched_locale() {
  thread_local CachedLocale cache;
  const char* name = user_ctype_name();
  if (cache.locale && cache.name == name) return cache.locale;
  locale_t base = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  if (!base) return (locale_t)0;
  // An unknown user locale leaves the "C" character type, as setlocale would.
  locale_t withCtype = newlocale(LC_CTYPE_MASK, "", base);
  if (withCtype) base = withCtype;
  if (cache.locale) freelocale(cache.locale);
  cache.locale = base;
  cache.name = name;
  return base;
}

}  // namespace

ZLocaleSwitch::ZLocaleSwitch() : m_previous((locale_t)0) {
  locale_t l = switched_locale();
  if (l) m_previous = uselocale(l);
}

ZLocaleSwitch::~ZLocaleSwitch() {
  if (m_previous) uselocale(m_previous);
}

locale_t c_locale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return c;
}

}  // namespace zv_detail
