#pragma once
// The information text of a read that did not get what it should: the file, the reason and where
// the reader stopped, so that a host can tell its user more than "not readable".
#include <cstdint>
#include <cstring>
#include <string>

namespace zv_io {

// "Cannot read STL file /x/a.stl: truncated, 12 facets expected and 7 found (at byte 434)". The place
// is left out when unit is null ("byte" or "line" otherwise).
inline std::string ReadFailureText(const char* format, const std::string& path, const std::string& reason,
                                   const char* unit = nullptr, uint64_t at = 0) {
  std::string text = std::string("Cannot read ") + format + " file " + path + ": " + reason;
  if (unit) text += std::string(" (at ") + unit + " " + std::to_string(at) + ")";
  return text;
}

// The same at a byte offset that may be unknown (UINT64_MAX leaves the place out).
inline std::string ReadFailureAtByte(const char* format, const std::string& path, const std::string& reason,
                                     uint64_t at) {
  return ReadFailureText(format, path, reason, at != UINT64_MAX ? "byte" : nullptr, at);
}

// Why an open failed, from the errno it left (0 when it set none).
inline std::string OpenFailureReason(int error) {
  return error ? std::string("cannot be opened (") + std::strerror(error) + ")" : std::string("cannot be opened");
}

}  // namespace zv_io
