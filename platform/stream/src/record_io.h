#ifndef ZELVAR_STREAM_RECORD_IO_H
#define ZELVAR_STREAM_RECORD_IO_H
// Shorthands for the framed Read and Write of the toolkit's own records.
#include "bytes.h"
#include "zelvar_stream/records.h"

// Inside a handler's Write: builds the frame once at stage 0 (BODY writes to `o`), then sends it.
#define ZSF_WRITE(...)                  \
  do {                                  \
    if (m_stage == 0) {                 \
      zsf::Out o(m_frame, m_opcode);    \
      __VA_ARGS__;                      \
      o.finish();                       \
      m_stage = 1;                      \
      m_progress = 0;                   \
    }                                   \
    return WriteFrame(tk);              \
  } while (0)

// Inside a handler's Read: waits for the whole payload, then decodes it (BODY reads from `in`; it may
// return an error itself).
#define ZSF_READ(WHAT, ...)                               \
  do {                                                    \
    const char* p_ = nullptr;                             \
    std::size_t n_ = 0;                                   \
    TK_Status s_ = ReadFrame(tk, p_, n_);                 \
    if (s_ != TK_Normal) return s_;                       \
    zsf::In in(p_, n_);                                   \
    __VA_ARGS__;                                          \
    if (!in.ok()) return tk.Error("bad " WHAT " record"); \
    return TK_Normal;                                     \
  } while (0)

namespace zsf {
// Bytes of a frame that stay where they are (a large array) or sit in the handler's frame.
struct Span {
  const char* data;
  std::size_t size;
};

// Sends the spans as one run of bytes from `progress` on, as far as the output takes them; true once
// all are out.
inline bool write_spans(Internal_Data_Accumulator& acc, int& progress, const Span* spans, std::size_t count) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t end = start + spans[i].size;
    const std::size_t at = static_cast<std::size_t>(progress);
    if (at < end) {
      progress += acc.write_some(spans[i].data + (at - start), static_cast<int>(end - at));
      if (static_cast<std::size_t>(progress) < end) return false;
    }
    start = end;
  }
  return true;
}

// What the graphics system accepts of curves and sections: records asking for more are refused before
// anything is made.
constexpr int kMaxNurbsDegree = 31;
constexpr std::size_t kMaxSectionPlanes = 1u << 16;

inline void put_key(Out& o, const TK_Keyed_Record& r) {
  o.i32(static_cast<std::int32_t>(r.m_renumbered_key));
  o.u8(static_cast<unsigned char>(r.m_renumber_scope));
}
inline void get_key(In& in, TK_Keyed_Record& r) {
  r.m_renumbered_key = in.i32();
  r.m_renumber_scope = static_cast<char>(in.u8());
  if (r.m_renumbered_key < -1 || (r.m_renumbered_key >= 0 && r.m_renumber_scope != 'l' &&
                                  r.m_renumber_scope != 'g'))
    in.fail();
}
}  // namespace zsf

#endif
