#pragma once
// The extension the model looks handlers up by: the text after the last ".", lower-cased in the "C"
// locale (a host's locale must not turn "IGS" into something no handler is registered for), and
// "zmf" for a name without one.
#include <cwchar>
#include <cwctype>
#include <string>

#include "foundation/detail/ZLocaleSwitch.h"

namespace zv_detail {

inline std::wstring ModelFileExtension(const wchar_t* name) {
  std::wstring ext;
  const wchar_t* dot = std::wcsrchr(name, L'.');
  if (dot) {
    ZLocaleSwitch cLocale;
    for (const wchar_t* p = dot + 1; *p; ++p) ext += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(*p)));
  }
  if (ext.empty()) ext = L"zmf";
  return ext;
}

}  // namespace zv_detail
