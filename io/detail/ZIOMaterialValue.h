#pragma once
// Material and transform values read from a scene file (colours, shininess, transparency, scales,
// turns, moves). The graphics system refuses a value that is not finite (and a turn whose degrees are
// not), so a reader keeps the field's default instead, with a note that names the value as the file
// has it.
#include <cmath>
#include <string>
#include <string_view>

#include "foundation/Z_FORMAT_TEXT.h"
#include "io/detail/ZIOTextSize.h"
#include "io/detail/ZIOTransformSteps.h"

namespace zv_io {

// The note for a field's n values that are not used, as fault says, and the field's default taken
// for them. Each value that causes the fault (not finite, or a turn's angle) is named as written
// has it, when it has it; the others as numbers.
inline std::string UnusedFieldValue(std::string_view node, std::string_view field, float* v,
                                    const std::string* written, int n, const float* fallback,
                                    const char* fault, bool turn) {
  std::string values, defaults;
  for (int i = 0; i < n; ++i) {
    const bool cause = !std::isfinite(v[i]) || (turn && i == n - 1);
    const std::string value = !cause || written[i].empty() ? Z_FORMAT_TEXT("%g", v[i]).text() : written[i];
    values += (i ? " " : "") + value;
    defaults += (i ? " " : "") + std::string(Z_FORMAT_TEXT("%g", fallback[i]).text());
    v[i] = fallback[i];
  }
  return UnusedTextValueNote(node, field, values, fault, defaults);
}

// A field's n values, and the file's text of each that is not finite (the others may be left
// empty). When one is not finite, all take fallback and the note says so; otherwise the values stay
// and the note is empty.
inline std::string FiniteFieldValue(std::string_view node, std::string_view field, float* v,
                                    const std::string* written, int n, const float* fallback) {
  bool finite = true;
  for (int i = 0; i < n; ++i) finite = finite && std::isfinite(v[i]);
  return finite ? std::string()
                : UnusedFieldValue(node, field, v, written, n, fallback, "is not finite", false);
}

// Why a turn field's values (the angle last, in radians) cannot be used, null when they can: a value
// that is not finite, or an angle whose degrees, as the graphics system takes a turn, a float
// cannot hold (past about 5.9e36).
inline const char* TurnFault(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return "is not finite";
  return std::isfinite(v[n - 1] * kDegreesPerRadian) ? nullptr
                                                     : "is a turn past what a float holds in degrees";
}

}  // namespace zv_io
