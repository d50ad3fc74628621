// Option texts changed for the platform's other libraries through the one option parser.
#include "zelvar/zcx.h"

#include <algorithm>
#include <string>

#include "api/call_guard.h"
#include "options/option_parser.h"

using namespace zelvar;

extern "C" {

// Takes out each item with the option's name and puts the new setting last; a null value just
// removes. With text "a = 1, no b", option "a" and value "2" the result is "no b,a = 2".
long ZCX_Change_Option(const char* text, const char* option, const char* value, char* out,
                       long capacity) ZC_GUARDED {
  OptionList items, named;
  if (!text || !option || !ParseOptionList(text, items) || !ParseOptionList(option, named) ||
      named.size() != 1)
    return -1;
  std::string changed;
  for (const OptionItem& i : items) {
    if (i.name == named[0].name) continue;
    changed += (changed.empty() ? "" : ",") + std::string(i.no ? "no " : "") + i.text +
               (i.value == OptionItem::Value::None ? "" : " = " + i.raw) + (i.force ? "!" : "");
  }
  if (value) changed += (changed.empty() ? "" : ",") + named[0].text + " = " + value;
  if (out && capacity > 0) {
    const size_t n = std::min(changed.size(), static_cast<size_t>(capacity - 1));
    changed.copy(out, n);
    out[n] = '\0';
  }
  // This is the length of the whole text, even when out was null or too short to take it.
  return static_cast<long>(changed.size());
} ZC_FAILS(-1)

}  // extern "C"
