#pragma once
// Wide file names of the handler interface as the UTF-8 paths the system takes.
#include <string>

#include "foundation/Z_UTF8.h"

namespace zv_io {

inline std::string PathOf(const wchar_t* name) {
  Z_UTF8 utf8(name);
  return utf8.text() ? utf8.text() : "";
}

}  // namespace zv_io
