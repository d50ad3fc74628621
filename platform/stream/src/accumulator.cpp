// The byte queue between handlers and the caller's buffers. Input bytes are read in place from the
// caller's buffer during ParseBuffer; only what a call leaves unconsumed is copied and kept (not even
// that while the caller keeps its bytes in place).
#include "zelvar_stream/toolkit.h"

#include <algorithm>
#include <cstring>
#include <new>

// Allocation goes through the global operators, so these two must stay a matching pair: memory
// from one is released by the other.
void* BControlledMemoryObject::operator new(std::size_t size) { return ::operator new(size); }
void BControlledMemoryObject::operator delete(void* p) { ::operator delete(p); }

std::size_t Internal_Data_Accumulator::available() const {
  return (m_held.size() - m_heldPos) + (m_extSize - m_extPos);
}

// Held bytes come first in the queue, and a request that runs from them into the caller's bytes
// gives null even when available() covers it. With 3 held and 10 external bytes, peek(3) succeeds
// and peek(5) is null, while read(…, 5) joins both parts.
const char* Internal_Data_Accumulator::peek(std::size_t n) const {
  std::size_t held = m_held.size() - m_heldPos;
  if (held > 0) return n <= held ? m_held.data() + m_heldPos : nullptr;
  return n <= m_extSize - m_extPos ? m_ext + m_extPos : nullptr;
}

void Internal_Data_Accumulator::skip(std::size_t n) {
  std::size_t held = std::min(n, m_held.size() - m_heldPos);
  m_heldPos += held;
  n -= held;
  m_extPos += std::min(n, m_extSize - m_extPos);
}

std::size_t Internal_Data_Accumulator::append_to(std::vector<char>& v, std::size_t n) {
  std::size_t held = std::min(n, m_held.size() - m_heldPos);
  v.insert(v.end(), m_held.data() + m_heldPos, m_held.data() + m_heldPos + held);
  m_heldPos += held;
  std::size_t ext = std::min(n - held, m_extSize - m_extPos);
  v.insert(v.end(), m_ext + m_extPos, m_ext + m_extPos + ext);
  m_extPos += ext;
  return held + ext;
}

int Internal_Data_Accumulator::read_some(void* dst, int n) {
  if (n <= 0) return 0;
  char* out = static_cast<char*>(dst);
  std::size_t want = static_cast<std::size_t>(n), done = 0;
  std::size_t held = std::min(want, m_held.size() - m_heldPos);
  if (held) {
    std::memcpy(out, m_held.data() + m_heldPos, held);
    m_heldPos += held;
    done = held;
  }
  std::size_t ext = std::min(want - done, m_extSize - m_extPos);
  if (ext) {
    std::memcpy(out + done, m_ext + m_extPos, ext);
    m_extPos += ext;
    done += ext;
  }
  return static_cast<int>(done);
}

TK_Status Internal_Data_Accumulator::read(void* dst, int n) {
  if (n < 0) return TK_Error;
  // The check comes before any copying, so TK_Pending consumes nothing and the same field can be
  // read again later.
  if (available() < static_cast<std::size_t>(n)) return TK_Pending;
  read_some(dst, n);
  return TK_Normal;
}

int Internal_Data_Accumulator::write_some(const void* src, int n) {
  if (!m_out || n <= 0) return 0;
  int k = std::min(n, m_outSize - m_outUsed);
  if (k > 0) {
    std::memcpy(m_out + m_outUsed, src, static_cast<std::size_t>(k));
    m_outUsed += k;
  }
  return std::max(k, 0);
}

TK_Status Internal_Data_Accumulator::write(const void* src, int n) {
  if (!m_out || n < 0) return TK_Error;
  // Room is tested for the whole field first; write_some alone would place a part of it.
  if (m_outSize - m_outUsed < n) return TK_Pending;
  write_some(src, n);
  return TK_Normal;
}

void Internal_Data_Accumulator::beginInput(const char* bytes, std::size_t n) {
  // m_extPos is left alone here, so a record begun in the previous piece continues in one run and
  // peek can span both pieces.
  if (m_inPlace && m_ext && bytes == m_ext + m_extSize) {
    m_extSize += n;
    return;
  }
  // Unread bytes of the old run must be copied before m_ext is replaced, or they would be lost.
  keepInput();
  m_ext = bytes;
  m_extSize = bytes ? n : 0;
  m_extPos = 0;
}

void Internal_Data_Accumulator::endInput() {
  // Dropping the consumed front keeps m_held from growing with each call.
  if (m_heldPos > 0) {
    m_held.erase(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(m_heldPos));
    m_heldPos = 0;
  }
  if (!m_inPlace) keepInput();
}

void Internal_Data_Accumulator::keepInput() {
  // Appending keeps stream order, since held bytes are older than external ones.
  if (m_extPos < m_extSize) m_held.insert(m_held.end(), m_ext + m_extPos, m_ext + m_extSize);
  m_ext = nullptr;
  m_extSize = m_extPos = 0;
}

void Internal_Data_Accumulator::setInPlace(bool on) {
  // Leaving in-place mode copies the rest while the caller's memory is still there.
  if (!on) keepInput();
  m_inPlace = on;
}

void Internal_Data_Accumulator::clearInput() {
  m_held.clear();
  m_heldPos = 0;
  m_ext = nullptr;
  m_extSize = m_extPos = 0;
  m_inPlace = false;
}
