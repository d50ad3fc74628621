#pragma once
// A buffered byte reader over a file or a block of memory: the readers' one way in. Reads are all or
// nothing; a short read leaves the position where it was and answers false, so a truncated file is
// seen as such and never read on with stale bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "io/ZIOHandler.h"
#include "io/detail/ZIOReadFailure.h"
#include "zelvar/input_file.h"
#include <cerrno>

namespace zv_io {

class ZIOByteReader {
 public:
  static constexpr size_t kBufferSize = 128 * 1024;

  // Over memory that outlives the reader.
  ZIOByteReader(const void* data, size_t size)
      : m_pData(static_cast<const unsigned char*>(data)), m_Size(size), m_End(size) {}
  ZIOByteReader() {}
  ~ZIOByteReader() {
    Close();
    if (m_Capacity == kBufferSize && !Spare()) Spare() = std::move(m_Buffer);
  }
  ZIOByteReader(const ZIOByteReader&) = delete;
  ZIOByteReader& operator=(const ZIOByteReader&) = delete;

  // Over a regular file (UTF-8 path) of at most maxSize bytes, through the platform's one way to open
  // an input file: a folder, a FIFO or a device is refused at once. False, with Error() saying why,
  // when it cannot be opened.
  bool Open(const std::string& path, uint64_t maxSize = zelvar::InputFile::kAnySize) {
    Close();
    m_ErrorText.clear();
    m_OpenFailure.clear();
    zelvar::InputFile file(path.c_str(), maxSize);
    m_pFile = file.releaseFile();
    if (!m_pFile) {
      m_ErrorText = path + ": " + file.error();
      // A file that is there but not one to read says what it is; any other failure gives its errno.
      const int code = file.code();
      m_OpenFailure = code == EISDIR || code == ENODEV || code == EFBIG ? file.error() : OpenFailureReason(code);
      return false;
    }
    m_Size = file.size();
    StartBuffer();
    return true;
  }
  // Over a file a document names (the same rule).
  bool OpenRegular(const std::string& path, uint64_t maxSize) { return Open(path, maxSize); }
  // The file and why the last Open failed ("x.ply: is a folder, not a file").
  const std::string& Error() const { return m_ErrorText; }
  // The same reason alone, for a reader's failure text ("is a folder, not a file", "cannot be opened
  // (No such file or directory)").
  const std::string& OpenFailure() const { return m_OpenFailure; }
  void Close() {
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
  }

  // Progress of a read by the bytes taken from the file, reported to the handler at each refill as
  // the share [from, from + share] of the whole read (a read of several files gives each its part).
  void SetProgress(ZInputHandler* handler, float from = 0.0f, float share = 1.0f) {
    m_pProgress = handler;
    m_ProgressFrom = from;
    m_ProgressShare = share;
  }

  uint64_t Size() const { return m_Size; }
  uint64_t Position() const { return m_FileOffset + m_Begin; }
  uint64_t Left() const { return m_Size - Position(); }
  // Also once the file gave all it has: a file cut short while it is read ends there.
  bool AtEnd() const { return Left() == 0 || (m_Drained && m_Begin == m_End); }
  bool Failed() const { return m_Error; }

  // Makes up to `want` bytes contiguous at the position and gives how many are there (fewer only at
  // the end of the data). The pointer is valid until the next call that moves or refills.
  const unsigned char* Peek(size_t want, size_t* got) {
    if (m_pFile && !m_Drained && m_End - m_Begin < want) Refill(want);
    const size_t have = m_End - m_Begin;
    *got = have < want ? have : want;
    return m_pData + m_Begin;
  }
  // Moves past n bytes that Peek made available.
  void Advance(size_t n) { m_Begin += n <= m_End - m_Begin ? n : m_End - m_Begin; }

  bool Read(void* out, size_t n) {
    size_t got = 0;
    const unsigned char* p = Peek(n, &got);
    if (got < n) return false;
    std::memcpy(out, p, n);
    m_Begin += n;
    return true;
  }
  bool Skip(uint64_t n) {
    if (n > Left()) return false;
    return Seek(Position() + n);
  }
  bool Seek(uint64_t position) {
    if (position > m_Size) return false;
    if (!m_pFile) {
      m_Begin = size_t(position);
      return true;
    }
    if (position >= m_FileOffset && position <= m_FileOffset + m_End) {
      m_Begin = size_t(position - m_FileOffset);
      return true;
    }
    if (std::fseek(m_pFile, long(position), SEEK_SET) != 0) return Fail();
    m_Drained = false;
    m_FileOffset = position;
    m_Begin = m_End = 0;
    return true;
  }

 private:
  // A finished reader leaves its buffer to the thread's next one: where the allocator hands large
  // blocks back to the system, a fresh buffer per file costs its page faults again on every read.
  static std::unique_ptr<unsigned char[]>& Spare() {
    thread_local std::unique_ptr<unsigned char[]> spare;
    return spare;
  }
  // The buffer is never zeroed: reads only see what fread wrote.
  void StartBuffer() {
    if (m_Capacity < kBufferSize) {
      m_Buffer = Spare() ? std::move(Spare()) : std::unique_ptr<unsigned char[]>(new unsigned char[kBufferSize]);
      m_Capacity = kBufferSize;
    }
    m_pData = m_Buffer.get();
    m_Begin = m_End = 0;
    m_FileOffset = 0;
    m_Drained = false;
  }
  void Refill(size_t want) {
    // Keep the unread tail, move it to the front, fill behind it.
    const size_t tail = m_End - m_Begin;
    if (want > m_Capacity) {
      std::unique_ptr<unsigned char[]> larger(new unsigned char[want]);
      if (tail) std::memcpy(larger.get(), m_Buffer.get() + m_Begin, tail);
      m_Buffer = std::move(larger);
      m_Capacity = want;
    } else if (m_Begin) {
      std::memmove(m_Buffer.get(), m_Buffer.get() + m_Begin, tail);
    }
    m_FileOffset += m_Begin;
    m_Begin = 0;
    m_End = tail;
    // A large peek (a reader's block of megabytes) is filled a buffer's size at a time, with progress
    // after each, so that a host's bar moves through it rather than jumping over it.
    while (m_End < m_Capacity) {
      const size_t asked = std::min(m_Capacity - m_End, kBufferSize);
      const size_t n = std::fread(m_Buffer.get() + m_End, 1, asked, m_pFile);
      m_End += n;
      // A short read is the end (or an error): peeks near the end then stop asking the file again.
      if (n < asked) {
        if (std::ferror(m_pFile)) m_Error = true;
        m_Drained = true;
        break;
      }
      if (m_End < m_Capacity) ReportProgress();
    }
    m_pData = m_Buffer.get();
    ReportProgress();
  }
  // The whole read ends at 100 % when the reader is done with what it read, not at the last byte.
  void ReportProgress() {
    if (m_pProgress && m_Size) {
      const double read = double(m_FileOffset + m_End) / double(m_Size);
      m_pProgress->ReportInputPercentProgress(
          std::min(0.99f, m_ProgressFrom + m_ProgressShare * float(read < 1.0 ? read : 1.0)));
    }
  }
  bool Fail() {
    m_Error = true;
    Close();
    return false;
  }

  const unsigned char* m_pData = nullptr;
  std::unique_ptr<unsigned char[]> m_Buffer;
  size_t m_Capacity = 0;
  std::FILE* m_pFile = nullptr;
  uint64_t m_Size = 0;
  uint64_t m_FileOffset = 0;  // file position of m_pData[0]
  size_t m_Begin = 0, m_End = 0;
  bool m_Error = false;
  std::string m_ErrorText;
  std::string m_OpenFailure;
  ZInputHandler* m_pProgress = nullptr;
  float m_ProgressFrom = 0.0f, m_ProgressShare = 1.0f;
  bool m_Drained = false;  // the file gave all it has; only a seek reads it again
};

}  // namespace zv_io
