#include "io/ZIOUtilityGif.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/ZDB.h"
#include "foundation/detail/ZOpenSegment.h"
#include "io/ZIOManager.h"
#include "io/detail/ZIOByteReader.h"
#include "io/detail/ZIOFileName.h"
#include "io/detail/ZIOReadFailure.h"
#include "zelvar/zc.h"

namespace {

const int kMaxCodeBits = 12;
const int kTableSize = 1 << kMaxCodeBits;
// Largest pixel buffer a file may ask for.
const uint64_t kMaxImageBytes = uint64_t(192) << 20;

// The codes of a sub-blocked stream, least significant bit first.
class CodeReader {
 public:
  CodeReader(const unsigned char* data, size_t size) : m_P(data), m_End(data + size) {}
  // 1 a code, 0 the 0 sub-block (data over), -1 the data ends without one.
  int Next(int bits, int* code) {
    while (m_Count < bits) {
      if (m_Left == 0) {
        if (m_P >= m_End) return -1;
        m_Left = *m_P++;
        if (m_Left == 0) return 0;
      }
      if (m_P >= m_End) return -1;
      m_Bits |= uint32_t(*m_P++) << m_Count;
      m_Count += 8;
      --m_Left;
    }
    *code = int(m_Bits & ((1u << bits) - 1));
    m_Bits >>= bits;
    m_Count -= bits;
    return 1;
  }
  size_t Used(const unsigned char* start) const { return size_t(m_P - start); }

 private:
  const unsigned char* m_P;
  const unsigned char* m_End;
  uint32_t m_Bits = 0;
  int m_Count = 0;
  unsigned m_Left = 0;
};

enum Mode { kRgb = 1, kMapped = 2, kPacked = 3 };

int ModeOf(const char* format) {
  std::string text;
  for (const char* p = format ? format : "rgb"; *p; ++p)
    if (*p != ' ') text += char(std::tolower(static_cast<unsigned char>(*p)));
  return text == "rgb" ? kRgb : text == "mapped8" ? kMapped : text == "mapped8,packed" ? kPacked : 0;
}

unsigned Word(const unsigned char* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }

// Copies n bytes that lie wholly before `to`, in 16-byte steps that may run past n: what they write
// beyond is later output, written over in turn. A source closer than 16 bytes overlaps its step (then n
// is below 16 and there is one step), so each step is a move.
inline void CopyAhead(unsigned char* to, const unsigned char* from, size_t n) {
  for (size_t i = 0; i < n; i += 16) std::memmove(to + i, from + i, 16);
}

// The most pixels LZW data of this many bytes can give: each code costs at least codeSize + 1 bits,
// and the k-th code after a clear stands for at most k bytes (never more than a full table's string).
uint64_t MostPixelsFrom(size_t bytes, int codeSize) {
  const uint64_t codes = uint64_t(bytes) * 8 / uint64_t(codeSize + 1) + 1;
  return codes * std::min<uint64_t>(codes, kTableSize);
}

}  // namespace

// Every string of the table is a run of earlier output (the previous string and one byte more), so a
// code copies its bytes from where they already stand instead of walking a chain.
bool ZIOUtilityGif::DecodeLzw(const unsigned char* data, size_t size, int codeSize, unsigned char* out,
                              size_t count, size_t* used) {
  if (codeSize < 2 || codeSize > 8) return false;
  size_t start[kTableSize];
  uint16_t length[kTableSize];
  const int clear = 1 << codeSize, end = clear + 1;
  std::fill(length, length + clear, uint16_t(1));
  int bits = codeSize + 1, last = end, previous = -1;
  size_t at = 0, previousAt = 0;
  CodeReader in(data, size);
  bool ok = true;
  while (at < count) {
    int code = 0;
    const int got = in.Next(bits, &code);
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0 || code == end) break;
    if (code == clear) {
      bits = codeSize + 1;
      last = end;
      previous = -1;
      continue;
    }
    unsigned char* to = out + at;
    size_t n = 1;
    if (code < clear) {
      *to = static_cast<unsigned char>(code);
    } else {
      const bool repeat = previous >= 0 && code == last + 1 && last + 1 < kTableSize;
      if (!repeat && !(previous >= 0 && code <= last)) {
        ok = false;
        break;
      }
      // The next free code is the previous string and its own first byte.
      const size_t from = repeat ? previousAt : start[code];
      const size_t copied = repeat ? length[previous] : length[code];
      n = copied + (repeat ? 1 : 0);
      const size_t take = std::min(n, count - at);
      const size_t bytes = std::min(copied, take);
      if (at + ((bytes + 15) & ~size_t(15)) <= count) CopyAhead(to, out + from, bytes);
      else std::memcpy(to, out + from, bytes);
      if (take > copied) to[bytes] = out[from];
      n = take;
    }
    if (previous >= 0 && last + 1 < kTableSize) {
      const int added = ++last;
      start[added] = previousAt;
      length[added] = static_cast<uint16_t>(length[previous] + 1);
      if (added >= (1 << bits) - 1 && bits < kMaxCodeBits) ++bits;
    }
    previous = code;
    previousAt = at;
    at += n;
  }
  // What the data did not reach stays black.
  if (at < count) std::memset(out + at, 0, count - at);
  if (used) *used = in.Used(data);
  return ok;
}

ZIOUtilityGif::ZIOUtilityGif() { ZInputHandler::SetInputOps(4); }
ZIOUtilityGif::~ZIOUtilityGif() {}

void ZIOUtilityGif::RegisterInputHandlerTypes() { ZDB::GetZIOManager()->RegisterInputHandler("gif", this); }

ZFileInputResult ZIOUtilityGif::FileInputToImageKey(const wchar_t* name, long* imageKey, long key,
                                                    ZInputHandlerOptions* options) {
  if (!name) return InputBadFileName;
  if (!imageKey || key == 0) return InputFail;
  const int mode = ModeOf(options ? options->m_pImageFormat : nullptr);
  const char* imageName = options ? options->m_pImageName : nullptr;
  SetStartingInput(name);
  auto fail = [this]() {
    SetFinishedInput();
    return InputFail;
  };
  const std::string path = zv_io::PathOf(name);
  auto refuse = [&](const std::string& reason) {
    ReportInputInformation(zv_io::ReadFailureText("GIF", path, reason).c_str());
    return fail();
  };
  const char* const cutShort = "the picture is cut short: the file ends before its pixels do";
  zv_io::ZIOByteReader in;
  unsigned char head[13];
  if (mode == 0) return refuse("no image format of this reader is asked for");
  if (!in.Open(path)) {
    ReportInputInformation(in.Error().c_str());
    return fail();
  }
  in.SetProgress(this);
  // A file that does not begin as GIF files do, as far as it goes, is no GIF picture.
  size_t got = 0;
  const unsigned char* start = in.Peek(13, &got);
  if (got == 0) return refuse("the file is empty");
  if (std::memcmp(start, "GIF", std::min<size_t>(got, 3)) != 0)
    return refuse("the file is not a GIF picture");
  if (!in.Read(head, 13)) return refuse(cutShort);
  if (head[12] != 0 || !(head[10] & 0x80)) return refuse("the picture has no global colour table");
  // Every table is padded to 256 black entries, so any index a pixel holds has a colour.
  unsigned char table[256 * 3] = {};
  int entries = 2 << (head[10] & 7);
  if (!in.Read(table, size_t(entries) * 3)) return refuse(cutShort);
  unsigned char descriptor[10];
  if (!in.Read(descriptor, 10)) return refuse(cutShort);
  if (descriptor[0] != ',') return refuse("the picture's first block is not its image");
  const uint64_t width = Word(descriptor + 5), height = Word(descriptor + 7);
  const int packed = descriptor[9];
  if (packed & 0x80) {
    entries = 2 << (packed & 7);
    std::memset(table, 0, sizeof table);
    if (!in.Read(table, size_t(entries) * 3)) return refuse(cutShort);
  }
  unsigned char codeSize = 0;
  if (!in.Read(&codeSize, 1)) return refuse(cutShort);
  const uint64_t pixels = width * height;
  const uint64_t bytes = pixels * (mode == kRgb ? 3 : 1);
  const std::string frame =
      "a frame of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
  if (pixels == 0) return refuse("the picture is empty: " + frame);
  if (bytes > kMaxImageBytes) return refuse(frame + ", past the largest this reader takes");
  if (codeSize < 2 || codeSize > 8) return refuse("its pixel data has a code size GIF does not have");
  // The data is decoded where the reader holds it.
  const size_t size = size_t(in.Left());
  const unsigned char* data = in.Peek(size, &got);
  if (got < size) return refuse("the file cannot be read whole");
  // A frame its data could never fill is refused before its pixels are made, so that a few bytes
  // claiming a huge frame cost no more than they are.
  if (pixels > MostPixelsFrom(size, codeSize)) return refuse("its data cannot fill " + frame);
  // Indices, not zeroed first: the decoder writes every one.
  std::unique_ptr<unsigned char[]> image(new unsigned char[static_cast<size_t>(pixels)]);
  if (!DecodeLzw(data, size, codeSize, image.get(), size_t(pixels)))
    return refuse("its pixel data is broken or ends early");

  std::vector<float> map;
  if (mode == kPacked) {
    bool usedColour[256] = {};
    for (size_t i = 0; i < pixels; ++i) usedColour[image[i]] = true;
    unsigned char renumber[256] = {};
    unsigned char packedTable[256 * 3];
    int n = 0;
    for (int c = 0; c < 256; ++c)
      if (usedColour[c]) {
        renumber[c] = static_cast<unsigned char>(n);
        std::memcpy(packedTable + 3 * n, table + 3 * c, 3);
        ++n;
      }
    for (size_t i = 0; i < pixels; ++i) image[i] = renumber[image[i]];
    std::memcpy(table, packedTable, size_t(n) * 3);
    entries = n;
  }
  std::string format;
  if (mode == kRgb) {
    format = "rgb";
  } else {
    // A table shorter than the indices it may meet is read padded: the whole 256 entries go out
    // unless packing made it exact.
    const int count = mode == kPacked ? entries : 256;
    for (int c = 0; c < count * 3; ++c) map.push_back(float(table[c]) / 255.0f);
    format = "mapped 8";
  }
  if (imageName) format += std::string(", name = ") + imageName;
  {
    zv_detail::ZOpenKey open(key);
    if (!map.empty()) ZC_Set_Color_Map_By_Value("RGB", int(map.size() / 3), map.data());
    // Colours are expanded a band of rows at a time into the image's own pixels: the picture is
    // never held twice in colour.
    *imageKey = ZC_Insert_Image(0, 0, 0, format.c_str(), int(width), int(height),
                                mode == kRgb ? nullptr : image.get());
    if (mode == kRgb && *imageKey != -1) {
      const size_t rows = std::max<size_t>(1, (size_t(64) << 10) / size_t(width));
      std::unique_ptr<unsigned char[]> band(new unsigned char[rows * size_t(width) * 3]);
      for (size_t y = 0; y < height; y += rows) {
        const size_t n = std::min<size_t>(rows, size_t(height) - y);
        const unsigned char* index = image.get() + y * size_t(width);
        for (size_t i = 0; i < n * size_t(width); ++i) std::memcpy(&band[3 * i], table + 3 * index[i], 3);
        ZC_Edit_Image(*imageKey, 0, int(y), int(width), int(n), band.get());
      }
    }
  }
  SetFinishedInput();
  return *imageKey == -1 ? InputFail : InputOK;
}
