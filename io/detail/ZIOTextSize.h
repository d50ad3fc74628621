#pragma once
// Text sizes read from a file. The graphics system refuses a size of 0, below 0 or not finite, so
// a reader notes such a size and keeps its format's default instead.
#include <cmath>
#include <string>
#include <string_view>

namespace zv_io {

// Whether a text can be drawn at size: above 0 and finite as the float it is stored as.
inline bool UsableTextSize(double size) {
  return size > 0 && std::isfinite(float(size));
}

// The note for a size not used: node names the format's node, written is the size as the file has it
// and fallback the default used instead.
inline std::string UnusableTextSizeNote(std::string_view node, std::string_view written,
                                        std::string_view fallback) {
  return "a " + std::string(node) + " size of " + std::string(written) +
         " is not a size above 0; the default " + std::string(fallback) + " is used";
}

}  // namespace zv_io
