#pragma once
// Files of exact bytes for reader tests: writing them, and the truncation sweep that every reader of
// outside input must pass (each prefix of a good file fails cleanly or loads part, never crashes).
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace zvtest {

using Bytes = std::vector<unsigned char>;

inline void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
inline void writeFile(const std::string& path, const std::string& text) {
  writeFile(path, Bytes(text.begin(), text.end()));
}
inline Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little- and big-endian values appended to a byte vector.
template <typename T>
void putLE(Bytes& b, T value) {
  unsigned char raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  b.insert(b.end(), raw, raw + sizeof(T));
}
template <typename T>
void putBE(Bytes& b, T value) {
  unsigned char raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  for (size_t i = sizeof(T); i-- > 0;) b.push_back(raw[i]);
}

// Calls check with every proper prefix of bytes written to path (at most `steps` of them, evenly
// spread, always including the empty one and the one a byte short).
inline void truncationSweep(const std::string& path, const Bytes& bytes, const std::function<void(size_t)>& check,
                            size_t steps = 400) {
  const size_t n = bytes.size();
  if (n == 0) return;
  const size_t stride = n / steps + 1;
  std::vector<size_t> lengths;
  for (size_t len = 0; len < n - 1; len += stride) lengths.push_back(len);
  lengths.push_back(n - 1);
  for (size_t len : lengths) {
    writeFile(path, Bytes(bytes.begin(), bytes.begin() + long(len)));
    check(len);
  }
}

}  // namespace zvtest
