#ifndef ZELVAR_STREAM_BYTES_H
#define ZELVAR_STREAM_BYTES_H
// Little-endian encoding of record payloads. ZsfIn is bounded: a read past the payload or a count that
// cannot fit in what remains fails, and every later read fails too.
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "ZSF payloads are copied as little-endian memory"
#endif

namespace zsf {

// Sane upper bounds for what a record may announce, before anything is allocated.
constexpr std::uint32_t kMaxRecordBytes = 1u << 30;
constexpr std::uint32_t kMaxStringBytes = 1u << 24;

class Out {
 public:
  // Starts a framed record: opcode, then a length filled in by finish().
  Out(std::vector<char>& buf, unsigned char opcode) : m_buf(buf) {
    m_buf.clear();
    m_buf.push_back(static_cast<char>(opcode));
    u32(0);
  }
  void reserve(std::size_t payload) { m_buf.reserve(5 + payload); }
  void finish() {
    std::uint32_t n = static_cast<std::uint32_t>(m_buf.size() - 5);
    std::memcpy(m_buf.data() + 1, &n, 4);
  }
  void raw(const void* p, std::size_t n) {
    if (n == 0) return;
    const char* c = static_cast<const char*>(p);
    m_buf.insert(m_buf.end(), c, c + n);
  }
  void u8(unsigned v) { m_buf.push_back(static_cast<char>(v & 0xFF)); }
  void u32(std::uint32_t v) { raw(&v, 4); }
  void i32(std::int32_t v) { raw(&v, 4); }
  void i64(std::int64_t v) { raw(&v, 8); }
  void f32(float v) { raw(&v, 4); }
  void f64(double v) { raw(&v, 8); }
  void floats(const float* p, std::size_t n) { raw(p, n * 4); }
  void str(const std::string& s) { u32(static_cast<std::uint32_t>(s.size())); raw(s.data(), s.size()); }
  template <class T>
  void vec(const std::vector<T>& v) {  // count, then the elements
    u32(static_cast<std::uint32_t>(v.size()));
    raw(v.data(), v.size() * sizeof(T));
  }
  std::size_t size() const { return m_buf.size(); }

 private:
  std::vector<char>& m_buf;
};

class In {
 public:
  In(const char* p, std::size_t n) : m_p(p), m_end(p + n) {}
  bool ok() const { return m_ok; }
  std::size_t remaining() const { return m_ok ? static_cast<std::size_t>(m_end - m_p) : 0; }
  bool raw(void* dst, std::size_t n) {
    if (!m_ok || n > static_cast<std::size_t>(m_end - m_p)) return m_ok = false;
    if (n) std::memcpy(dst, m_p, n);
    m_p += n;
    return true;
  }
  unsigned u8() { unsigned char v = 0; raw(&v, 1); return v; }
  std::uint32_t u32() { std::uint32_t v = 0; raw(&v, 4); return v; }
  std::int32_t i32() { std::int32_t v = 0; raw(&v, 4); return v; }
  std::int64_t i64() { std::int64_t v = 0; raw(&v, 8); return v; }
  float f32() { float v = 0; raw(&v, 4); return v; }
  double f64() { double v = 0; raw(&v, 8); return v; }
  bool floats(float* dst, std::size_t n) { return raw(dst, n * 4); }
  bool str(std::string& s, std::uint32_t limit = kMaxStringBytes) {
    std::uint32_t n = u32();
    if (!m_ok || n > limit || n > remaining()) return m_ok = false;
    s.assign(m_p, n);
    m_p += n;
    return true;
  }
  // A count of elements of the given size, checked against what remains.
  bool count(std::uint32_t& n, std::size_t elementSize) {
    n = u32();
    if (!m_ok) return false;
    if (elementSize && n > remaining() / elementSize) return m_ok = false;
    return true;
  }
  template <class T>
  bool vec(std::vector<T>& v) {
    std::uint32_t n = 0;
    static_assert(std::is_trivially_copyable<T>::value, "payload elements are plain bytes");
    if (!count(n, sizeof(T))) return false;
    // Aligned elements are copied straight in, without zeroing the vector first.
    if (reinterpret_cast<std::uintptr_t>(m_p) % alignof(T) == 0) {
      const T* first = reinterpret_cast<const T*>(m_p);
      v.assign(first, first + n);
      m_p += std::size_t(n) * sizeof(T);
      return true;
    }
    // Others are staged through a small aligned buffer: still without zeroing the vector first.
    v.clear();
    v.reserve(n);
    T staged[4096 / sizeof(T)];
    for (std::size_t left = n; left > 0;) {
      const std::size_t k = std::min<std::size_t>(left, sizeof staged / sizeof(T));
      std::memcpy(staged, m_p, k * sizeof(T));
      v.insert(v.end(), staged, staged + k);
      m_p += k * sizeof(T);
      left -= k;
    }
    return true;
  }
  bool fail() { return m_ok = false; }

 private:
  const char* m_p;
  const char* m_end;
  bool m_ok = true;
};

}  // namespace zsf

#endif
