#pragma once
// Text sizes and line spacings read from a file. The graphics system refuses a size of 0, below 0
// or not finite, and draws none at 1e6 or more, so a reader notes such a value and keeps its
// format's default instead.
#include <cmath>
#include <string>
#include <string_view>

namespace zv_io {

// The graphics system draws text below this size, in any unit; a larger one it takes for none.
inline constexpr double kMaxTextSize = 1e6;

// Why a text cannot be drawn at size, as the float it is stored as; null when it can.
inline const char* TextSizeFault(double size) {
  const float stored = float(size);
  if (!std::isfinite(stored)) return "is not finite";
  if (!(stored > 0)) return "is not a size above 0";
  if (size >= kMaxTextSize) return "is past the largest size text is drawn at (1e6)";
  return nullptr;
}

// Why lines cannot be spaced by spacing (times the size), as the float it is stored as; null when
// they can.
inline const char* TextSpacingFault(double spacing) {
  return std::isfinite(float(spacing)) ? nullptr : "is not finite";
}

// The note for a value not used: node and field name what the file sets, written is the value as the
// file has it, fault why it is not used and fallback the default used instead.
inline std::string UnusedTextValueNote(std::string_view node, std::string_view field, std::string_view written,
                                       const char* fault, std::string_view fallback) {
  return "a " + std::string(node) + " " + std::string(field) + " of " + std::string(written) + " " + fault +
         "; the default " + std::string(fallback) + " is used";
}

}  // namespace zv_io
