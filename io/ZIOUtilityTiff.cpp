/*
 * Writes an image held under a key as an uncompressed 24-bit RGB TIFF, and reads a narrow range of
 * TIFF files back into memory. The handler methods check the name and key, then hand over to
 * ZTiffInternal, which builds the whole directory in a byte vector before streaming the pixels row
 * by row. The writer is little-endian throughout, while the reader takes either byte order and
 * goes by tags, so strips may lie anywhere in the file. The reader refuses compressed, palette and
 * alpha images, as well as samples that are not 8 bits.
 */
#include "io/ZIOUtilityTiff.h"

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/ZDB.h"
#include "foundation/Z_UTF8.h"
#include "foundation/Z_UTF32.h"
#include "io/ZIOManager.h"
#include "io/detail/ZIOByteReader.h"
#include "io/detail/ZIOFileName.h"
#include "io/detail/ZIOOutputFile.h"
#include "zelvar/zc.h"

namespace {

void PutWord(std::vector<unsigned char>& b, unsigned v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
void PutLong(std::vector<unsigned char>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
// Appends one 12-byte directory entry. A single 16-bit value sits in the first two bytes of the
// value field, padded with zeros; in other cases the field holds a 32-bit value or the file offset
// of the data.
void PutTag(std::vector<unsigned char>& b, unsigned tag, unsigned type, uint32_t count, uint32_t value) {
  PutWord(b, tag);
  PutWord(b, type);
  PutLong(b, count);
  if (type == 3 && count == 1) {
    PutWord(b, value);
    PutWord(b, 0);
  } else {
    PutLong(b, value);
  }
}

// The image's format word ("rgb", "rgba", ...), lower case.
std::string FormatOf(long key, int* width, int* height) {
  float x, y, z;
  char format[4096] = "";
  *width = *height = 0;
  ZC_Show_Image_Size(key, &x, &y, &z, format, width, height);
  std::string word;
  // Reads up to the first comma and skips spaces, so "RGB A, name=x" gives "rgba".
  for (const char* p = format; *p && *p != ','; ++p)
    if (*p != ' ') word += char(std::tolower(static_cast<unsigned char>(*p)));
  return word;
}

}  // namespace

ZIOUtilityTiff::ZIOUtilityTiff() { ZOutputHandler::SetOutputOps(4); }
ZIOUtilityTiff::~ZIOUtilityTiff() {}

void ZIOUtilityTiff::RegisterOutputHandlerTypes() {
  ZDB::GetZIOManager()->RegisterOutputHandler("tif", this);
  ZDB::GetZIOManager()->RegisterOutputHandler("tiff", this);
}

ZFileOutputResult ZIOUtilityTiff::FileOutputFromImageKey(const wchar_t* name, long imageKey, ZOutputHandlerOptions*) {
  if (!name) return OutputBadFileName;
  // Refused before SetStartingOutput, so that each start below is paired with its finish.
  if (imageKey == 0) return OutputFail;
  SetStartingOutput();
  const bool ok = ZTiffInternal::ImageToTiff(imageKey, name);
  SetFinishedOutput();
  return ok ? OutputOK : OutputFail;
}

ZFileOutputResult ZIOUtilityTiff::FileOutputFromImageKey(const unsigned short* name, long imageKey,
                                                         ZOutputHandlerOptions* options) {
  if (!name) return OutputBadFileName;
  const Z_UTF32 wide(name);
  return FileOutputFromImageKey(reinterpret_cast<const wchar_t*>(wide.text()), imageKey, options);
}

// Tells whether ImageToTiff accepts the image's format and size. The 65535 limit is there because
// width and height are written as 16-bit entries.
bool ZTiffInternal::TakesImage(long imageKey) {
  int width = 0, height = 0;
  const std::string format = FormatOf(imageKey, &width, &height);
  return (format == "rgb" || format == "rgba") && width > 0 && height > 0 && width <= 65535 && height <= 65535;
}

bool ZTiffInternal::ImageToTiff(long imageKey, const wchar_t* name) {
  if (!name) return false;
  // Everything is checked before the file is made: a refused image leaves no file.
  if (!TakesImage(imageKey)) return false;
  int width = 0, height = 0;
  const std::string format = FormatOf(imageKey, &width, &height);
  // TakesImage has let through only rgb and rgba, so anything but rgb has four bytes a pixel.
  const int bytes = format == "rgb" ? 3 : 4;
  const uint32_t w = uint32_t(width), h = uint32_t(height), row = w * 3;
  // One row keeps its strip offset and byte count in the entries themselves.
  const bool inEntries = h == 1;
  // Byte counts come first, then offsets, then pixels, four bytes per row in each table. With h =
  // 2 the counts start at 204, the offsets at 212 and the pixels at 220. These positions must
  // match the order in which the tables are appended below.
  const uint32_t countsAt = 204, offsetsAt = inEntries ? 204 : 204 + 4 * h;
  const uint32_t pixelsAt = inEntries ? 204 : 204 + 8 * h;
  // Strip offsets are 32-bit. An image of 65535 by 65535 passes TakesImage but needs about 12.9
  // billion bytes, so it is refused here.
  if (uint64_t(pixelsAt) + uint64_t(row) * h > 0xffffffffu) return false;
  std::vector<unsigned char> head;
  head.insert(head.end(), {'I', 'I'});
  PutWord(head, 42);
  PutLong(head, 8);
  // The entry count must equal the number of PutTag calls below, which go in ascending tag order
  // as TIFF requires. It also fixes the offsets: 8 + 2 + 14 * 12 + 4 = 182 for the bit depths, 6
  // bytes later 188 and 196 for the two resolutions, and 204 for what follows. Adding a tag moves
  // them all.
  PutWord(head, 14);
  PutTag(head, 254, 4, 1, 0);
  PutTag(head, 256, 3, 1, w);
  PutTag(head, 257, 3, 1, h);
  PutTag(head, 258, 3, 3, 182);
  PutTag(head, 259, 3, 1, 1);
  PutTag(head, 262, 3, 1, 2);
  PutTag(head, 273, 4, h, inEntries ? pixelsAt : offsetsAt);
  PutTag(head, 277, 3, 1, 3);
  // One row per strip, which is why the strip tables have h entries.
  PutTag(head, 278, 4, 1, 1);
  PutTag(head, 279, 4, h, inEntries ? row : countsAt);
  PutTag(head, 282, 5, 1, 188);
  PutTag(head, 283, 5, 1, 196);
  PutTag(head, 284, 3, 1, 1);
  PutTag(head, 296, 3, 1, 2);
  PutLong(head, 0);
  for (int i = 0; i < 3; ++i) PutWord(head, 8);
  for (int i = 0; i < 2; ++i) PutLong(head, 75), PutLong(head, 1);
  if (!inEntries) {
    for (uint32_t i = 0; i < h; ++i) PutLong(head, row);
    for (uint32_t i = 0; i < h; ++i) PutLong(head, pixelsAt + i * row);
  }
  zv_io::ZIOOutputFile out;
  if (!out.Open(zv_io::PathOf(name)) || !out.Write(head.data(), head.size())) return false;
  std::vector<unsigned char> source(size_t(w) * size_t(bytes)), rgb(row);
  for (uint32_t y = 0; y < h; ++y) {
    // Cleared for each row, so bytes the call leaves unfilled come out as zero instead of
    // repeating the row before.
    std::memset(source.data(), 0, source.size());
    ZC_Show_Partial_Image(imageKey, 0, int(y), width, 1, source.data());
    // Copies the first three bytes of each pixel; the fourth byte of rgba is dropped.
    for (uint32_t x = 0; x < w; ++x) std::memcpy(&rgb[3 * x], &source[size_t(bytes) * x], 3);
    if (!out.Write(rgb.data(), rgb.size())) return false;
  }
  return out.Commit();
}

namespace {

// Largest image the reader allocates for.
const uint64_t kMaxReadBytes = uint64_t(192) << 20;

struct Entry {
  unsigned type = 0;
  uint32_t count = 0, value = 0;
  unsigned char raw[4] = {};
};

}  // namespace

// Returns 1 on success, 0 when the file cannot be opened or its header or pixel data cannot be
// read, and -2 when the content is malformed or of a kind not taken. Width, height and samples are
// set only on success, but pixels may already be resized when 0 is returned.
int ZTiffInternal::ReadImage(const std::string& path, std::vector<unsigned char>* pixels, int* width, int* height,
                             int* samples) {
  zv_io::ZIOByteReader in;
  if (!in.Open(path)) return 0;
  const uint64_t fileSize = in.Size();
  unsigned char head[8];
  if (!in.Read(head, 8)) return 0;
  if (!(head[0] == 'I' && head[1] == 'I') && !(head[0] == 'M' && head[1] == 'M')) return -2;
  // Must be set before word or ulong is called, since both choose their byte order by it.
  m_bLittleEndian = head[0] == 'I';
  auto word = [this](const unsigned char* p) {
    return m_bLittleEndian ? unsigned(p[0]) | unsigned(p[1]) << 8 : unsigned(p[1]) | unsigned(p[0]) << 8;
  };
  auto ulong = [this](const unsigned char* p) {
    return m_bLittleEndian ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                           : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
  };
  if (word(head + 2) != 42) return -2;
  unsigned char countBytes[2];
  if (!in.Seek(ulong(head + 4)) || !in.Read(countBytes, 2)) return -2;
  const unsigned entries = word(countBytes);
  std::map<unsigned, Entry> tags;
  for (unsigned i = 0; i < entries; ++i) {
    unsigned char e[12];
    if (!in.Read(e, 12)) return -2;
    Entry entry;
    entry.type = word(e + 2);
    entry.count = ulong(e + 4);
    std::memcpy(entry.raw, e + 8, 4);
    // A lone 16-bit value fills the first two bytes of the field. In a big-endian file, 00 03 00
    // 00 is 3, but would be 196608 if read as 32 bits.
    entry.value = entry.type == 3 && entry.count == 1 ? word(e + 8) : ulong(e + 8);
    // A doubled tag is no file this reader takes.
    if (!tags.emplace(word(e), entry).second) return -2;
  }
  auto single = [&](unsigned tag, uint32_t* out) {
    auto it = tags.find(tag);
    if (it == tags.end() || it->second.count != 1 || (it->second.type != 3 && it->second.type != 4)) return false;
    *out = it->second.value;
    return true;
  };
  // The values of a 16- or 32-bit tag: in the entry when they fit, else at its offset inside the file.
  auto values = [&](unsigned tag, std::vector<uint32_t>* out) {
    auto it = tags.find(tag);
    if (it == tags.end() || (it->second.type != 3 && it->second.type != 4)) return false;
    const Entry& e = it->second;
    const uint64_t size = e.type == 3 ? 2 : 4;
    // Bounds the allocation below by the file's size, whatever count the entry claims.
    if (e.count == 0 || uint64_t(e.count) * size > fileSize) return false;
    std::vector<unsigned char> data(size_t(e.count * size));
    if (e.count * size <= 4) {
      std::memcpy(data.data(), e.raw, data.size());
    } else if (!in.Seek(e.value) || !in.Read(data.data(), data.size())) {
      return false;
    }
    out->clear();
    for (uint32_t i = 0; i < e.count; ++i)
      out->push_back(size == 2 ? word(&data[2 * i]) : ulong(&data[4 * i]));
    return true;
  };
  uint32_t w = 0, h = 0, photometric = 0, compression = 1, perPixel = 1;
  if (!single(256, &w) || !single(257, &h) || !single(262, &photometric) || w == 0 || h == 0) return -2;
  if (tags.count(259) && !single(259, &compression)) return -2;
  if (tags.count(277) && !single(277, &perPixel)) return -2;
  std::vector<uint32_t> bits, offsets, counts;
  // Without a usable bit-depth tag the depth is taken as 1, which the check for 8 below then
  // refuses.
  if (!values(258, &bits)) bits.assign(1, 1);
  // Takes one-sample images with photometric 1, where zero is black, or three-sample RGB with
  // photometric 2.
  if (compression != 1 || !(photometric == 1 ? perPixel == 1 : photometric == 2 && perPixel == 3)) return -2;
  if (bits.size() != perPixel) return -2;
  for (uint32_t b : bits)
    if (b != 8) return -2;
  if (!values(273, &offsets) || !values(279, &counts) || offsets.size() != counts.size()) return -2;
  const uint64_t total = uint64_t(w) * h * perPixel;
  if (total > kMaxReadBytes) return -2;
  uint64_t sum = 0;
  for (size_t i = 0; i < counts.size(); ++i) {
    sum += counts[i];
    // Keeps the strips within the pixel buffer and the file before anything is allocated or
    // copied. Strips adding up to less than total are accepted, and the rest of the buffer stays
    // zero.
    if (sum > total || uint64_t(offsets[i]) + counts[i] > fileSize) return -2;
  }
  pixels->assign(size_t(total), 0);
  uint64_t at = 0;
  for (size_t i = 0; i < counts.size(); ++i) {
    // Strips are packed one after another in table order, wherever they lie in the file.
    if (!in.Seek(offsets[i]) || !in.Read(pixels->data() + at, counts[i])) return 0;
    at += counts[i];
  }
  *width = int(w);
  *height = int(h);
  *samples = int(perPixel);
  return 1;
}
