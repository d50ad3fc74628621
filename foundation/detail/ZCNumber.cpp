/*
 * Converts text with strtod_l under c_locale(), falling back to strtod and the current locale when
 * that is null.
 */
#include "foundation/detail/ZCNumber.h"

#include <stdlib.h>

#include "foundation/detail/ZLocaleSwitch.h"

namespace zv_detail {

double c_strtod(const char* text, char** end) {
  if (!text) {
    if (end) *end = nullptr;
    return 0.0;
  }
  locale_t c = c_locale();
  if (!c) return strtod(text, end);
  return strtod_l(text, end, c);
}

}  // namespace zv_detail
