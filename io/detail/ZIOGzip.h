#pragma once
// Files packed by gzip. The text readers take the text form only: a packed file is refused with what
// to do instead, not read as text that fails on its first bytes.
#include <cstddef>

namespace zv_io {

// The reason a text reader gives for a packed file.
constexpr const char* kGzipReason =
    "the file is compressed (gzip): this reader takes the text form; unpack it first (gunzip)";

// Whether data, the first size bytes of a file, starts with gzip's magic bytes.
inline bool GzipMagic(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  return size >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b;
}

}  // namespace zv_io
