#pragma once
// Material and transform values read from a scene file (colours, shininess, transparency, scales,
// turns, moves). The graphics system refuses a value that is not finite, so a reader keeps the
// field's default instead, with a note that names the value as the file has it.
#include <cmath>
#include <string>
#include <string_view>

#include "foundation/Z_FORMAT_TEXT.h"
#include "io/detail/ZIOTextSize.h"

namespace zv_io {

// A field's n values, and the file's text of each that is not finite (the others may be left
// empty). When one is not finite, all take fallback and the note says so; otherwise the values stay
// and the note is empty.
inline std::string FiniteFieldValue(std::string_view node, std::string_view field, float* v,
                                    const std::string* written, int n, const float* fallback) {
  bool finite = true;
  for (int i = 0; i < n; ++i) finite = finite && std::isfinite(v[i]);
  if (finite) return {};
  std::string values, defaults;
  for (int i = 0; i < n; ++i) {
    const std::string value =
        std::isfinite(v[i]) || written[i].empty() ? Z_FORMAT_TEXT("%g", v[i]).text() : written[i];
    values += (i ? " " : "") + value;
    defaults += (i ? " " : "") + std::string(Z_FORMAT_TEXT("%g", fallback[i]).text());
    v[i] = fallback[i];
  }
  return UnusedTextValueNote(node, field, values, "is not finite", defaults);
}

}  // namespace zv_io
