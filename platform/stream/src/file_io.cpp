// Whole files through ParseBuffer and GenerateBuffer.
#include "zelvar_stream/toolkit.h"

#include "zelvar/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string utf8_of(const wchar_t* w) {
  std::string out;
  for (; *w; ++w) {
    unsigned long c = static_cast<unsigned long>(*w);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

constexpr std::size_t kPiece = 64 * 1024;

// "cannot open NAME: No such file or directory": the file and the system's reason.
std::string systemFailure(const char* what, const char* name, int error) {
  return std::string(what) + " " + name + ": " + std::strerror(error);
}
}  // namespace

namespace {

// Parses pieces as next() gives them (0 at the end), reporting progress against total: the toolkit
// gathers a record that spans pieces, unless the pieces lie one after another in memory that stays
// (in place).
template <class Next>
TK_Status read_pieces(BStreamFileToolkit* tk, unsigned long total, bool inPlace, unsigned long done, Next next) {
  for (;;) {
    const char* piece = nullptr;
    std::size_t n = next(piece);
    if (n == 0) return TK_Normal;
    done += static_cast<unsigned long>(n);
    TK_Status s = inPlace ? tk->ParseBufferInPlace(piece, static_cast<int>(n))
                          : tk->ParseBuffer(piece, static_cast<int>(n), 0);
    if (auto cb = tk->GetReadProgressCallback())
      if (!cb(done, total, tk->GetReadProgressData())) return tk->Error("reading cancelled");
    if (s != TK_Normal) return s;
  }
}

// Leaves the in-place reading of bytes that are about to go.
struct InPlaceRun {
  BStreamFileToolkit* tk;
  ~InPlaceRun() { tk->EndInPlace(); }
};

}  // namespace

TK_Status ZTK_Read_Stream_File(const char* name, int, BStreamFileToolkit* tk) {
  if (!tk) return TK_Error;
  if (!name) return tk->Error("ZTK_Read_Stream_File: no file name");
  File f(std::fopen(name, "rb"));
  if (!f) return tk->Error(systemFailure("cannot open", name, errno).c_str());
  unsigned long total = 0;
  if (std::fseek(f.get(), 0, SEEK_END) == 0) {
    long end = std::ftell(f.get());
    total = end > 0 ? static_cast<unsigned long>(end) : 0;
    std::fseek(f.get(), 0, SEEK_SET);
  }
  // 64 KiB at a time, each piece parsed as it comes: the read holds no more than its largest record.
  std::vector<char> buf(kPiece);
  unsigned long done = 0;
  TK_Status s = read_pieces(tk, total, false, 0, [&](const char*& piece) {
    piece = buf.data();
    const std::size_t n = std::fread(buf.data(), 1, buf.size(), f.get());
    done += static_cast<unsigned long>(n);
    return n;
  });
  if (std::ferror(f.get())) return tk->Error(systemFailure("cannot read", name, errno).c_str());
  if (s != TK_Normal) return s;
  if (done == 0) return tk->Error((std::string(name) + " is empty, not a stream").c_str());
  return tk->Error((std::string(name) + ": the stream ends before its terminator, after " + std::to_string(done) +
                    " bytes")
                       .c_str());
}

TK_Status ZTK_Read_Stream_Bytes(const char* bytes, std::size_t size, BStreamFileToolkit* tk) {
  if (!tk) return TK_Error;
  if (!bytes && size) return tk->Error("ZTK_Read_Stream_Bytes: no bytes");
  std::size_t at = 0;
  InPlaceRun run{tk};
  TK_Status s = read_pieces(tk, static_cast<unsigned long>(size), true, 0, [&](const char*& piece) {
    piece = bytes + at;
    const std::size_t n = std::min(kPiece, size - at);
    at += n;
    return n;
  });
  if (s != TK_Normal) return s;
  return tk->Error("the stream ends before its terminator");
}

TK_Status ZTK_Read_Stream_File(const wchar_t* name, BStreamFileToolkit* tk) {
  if (!tk) return TK_Error;
  if (!name) return tk->Error("ZTK_Read_Stream_File: no file name");
  return ZTK_Read_Stream_File(utf8_of(name).c_str(), 0, tk);
}

TK_Status ZTK_Write_Stream_File(const char* name, BStreamFileToolkit* tk) {
  if (!tk) return TK_Error;
  if (!name) return tk->Error("ZTK_Write_Stream_File: no file name");
  // A whole file is a whole stream, even after a write that failed midway; and a write that fails
  // midway leaves the file it would have replaced as it was.
  tk->restartWrite();
  zelvar::AtomicFile f(name);
  // The file's own error: a refused target (a folder) sets no errno.
  if (!f.file()) return tk->Error(systemFailure("cannot create", name, f.error()).c_str());
  std::vector<char> buf(kPiece);
  for (;;) {
    int filled = 0;
    TK_Status s = tk->GenerateBuffer(buf.data(), static_cast<int>(buf.size()), filled, nullptr);
    if (s != TK_Pending && s != TK_Complete) return TK_Error;
    if (!f.write(buf.data(), static_cast<std::size_t>(filled)))
      return tk->Error(systemFailure("cannot write", name, f.error()).c_str());
    if (auto cb = tk->GetWriteProgressCallback()) {
      unsigned long done = 0, total = 0;
      tk->GetWriteProgress(done, total);
      cb(done, total, tk->GetWriteProgressData());
    }
    if (s == TK_Complete) break;
  }
  if (!f.commit()) return tk->Error(systemFailure("cannot write", name, f.error()).c_str());
  return TK_Complete;
}

TK_Status ZTK_Write_Stream_File(const wchar_t* name, BStreamFileToolkit* tk) {
  if (!tk) return TK_Error;
  if (!name) return tk->Error("ZTK_Write_Stream_File: no file name");
  return ZTK_Write_Stream_File(utf8_of(name).c_str(), tk);
}
