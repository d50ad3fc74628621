#pragma once
// Files that a file names (material libraries, texture images): the name is taken relative to the
// naming file's folder, a leading "/" makes it absolute. Opening goes through
// ZIOByteReader::OpenRegular, so a name never reaches a FIFO or a device.
#include <cstdint>
#include <string>

namespace zv_io {

// Files written on Windows separate folders with "\": those name the same folders here.
inline std::string ReferencedPath(const std::string& referrer, const std::string& written) {
  std::string name = written;
  for (char& c : name)
    if (c == '\\') c = '/';
  if (!name.empty() && name[0] == '/') return name;
  size_t cut = referrer.rfind('/');
  if (cut == std::string::npos) cut = referrer.rfind('\\');
  return cut == std::string::npos ? name : referrer.substr(0, cut + 1) + name;
}

// Largest material library or other text a document may name.
constexpr uint64_t kMaxReferencedText = uint64_t(256) << 20;

}  // namespace zv_io
