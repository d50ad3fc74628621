#include "io/detail/ZIOMagick.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <magick/MagickCore.h>

#include "io/detail/ZIOOutputFile.h"
#include "zelvar/input_file.h"

namespace zv_io {

namespace {

// Largest picture the library decodes, in pixels, and its longest side, where the image library's
// own limits (the system's policy) allow as much.
constexpr uint64_t kMaxImageArea = 64ull << 20;
constexpr uint64_t kMaxImageSide = 65535;

// The bounds stated, within which every picture decodes; and the pixels past which none can (one of
// colours alone, no palette index, a pixel).
MagickBounds g_Bounds = {kMaxImageArea, kMaxImageSide};
uint64_t g_NonePast = kMaxImageArea;

// Started once per process, without its signal handlers; the host's locale is put back after.
void StartMagick() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* current = std::setlocale(LC_ALL, nullptr);
    const std::string saved = current ? current : "C";
    MagickCoreGenesis(nullptr, MagickFalse);
    std::setlocale(LC_ALL, saved.c_str());
    SetMagickResourceLimit(WidthResource, kMaxImageSide);
    SetMagickResourceLimit(HeightResource, kMaxImageSide);
    SetMagickResourceLimit(AreaResource, kMaxImageArea);
    // Room for the largest picture's pixel cache (a colour and a palette index a pixel), which, with
    // no disk, must be in memory.
    SetMagickResourceLimit(MemoryResource, kMaxImageArea * (sizeof(PixelPacket) + sizeof(IndexPacket)));
    SetMagickResourceLimit(MapResource, 512ull << 20);
    SetMagickResourceLimit(DiskResource, 0);
    // The system's policy may hold the library lower than asked: the bounds stated are what it allows.
    const uint64_t memory = GetMagickResourceLimit(MemoryResource);
    g_NonePast = std::min(
        {kMaxImageArea, uint64_t(GetMagickResourceLimit(AreaResource)), memory / sizeof(PixelPacket)});
    g_Bounds.pixels = std::min(g_NonePast, memory / (sizeof(PixelPacket) + sizeof(IndexPacket)));
    g_Bounds.side = std::min({kMaxImageSide, uint64_t(GetMagickResourceLimit(WidthResource)),
                              uint64_t(GetMagickResourceLimit(HeightResource))});
  });
}

// Keeps the host's locale whatever a coder does.
class LocaleKeeper {
 public:
  LocaleKeeper() {
    const char* current = std::setlocale(LC_ALL, nullptr);
    m_Saved = current ? current : "C";
  }
  ~LocaleKeeper() { std::setlocale(LC_ALL, m_Saved.c_str()); }

 private:
  std::string m_Saved;
};

struct Exception {
  Exception() { info = AcquireExceptionInfo(); }
  ~Exception() { DestroyExceptionInfo(info); }
  bool Failed(std::string* error) const {
    if (info->severity < ErrorException) return false;
    if (error) *error = info->reason ? info->reason : "image library error";
    return true;
  }
  ExceptionInfo* info;
};

struct Info {
  explicit Info(const std::string& coder) {
    info = AcquireImageInfo();
    std::strncpy(info->magick, coder.c_str(), MaxTextExtent - 1);
    // The coder is ours: the library must not guess another from the bytes.
    info->affirm = MagickTrue;
  }
  ~Info() { DestroyImageInfo(info); }
  ImageInfo* info;
};

struct ImageHolder {
  ~ImageHolder() {
    if (image) DestroyImageList(image);
  }
  Image* image = nullptr;
};

// The whole of a regular file (never a FIFO or a device) of at most kMaxImageFile bytes. Read straight
// into its own buffer: a picture is taken whole, and through the byte reader's buffer it would be
// copied once more, with more fresh memory touched per picture than the picture's own size. The
// buffer is a plain vector so that a compressed picture's bytes move into the image as they are.
bool ReadImageFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* error) {
  zelvar::InputFile file(path.c_str(), kMaxImageFile);
  const int fd = file.descriptor();
  bool ok = fd >= 0;
  if (!ok) {
    *error = file.error();
  } else if (file.size() == 0) {
    ok = false;
    *error = "empty file";
  } else {
    bytes->resize(size_t(file.size()));
    size_t have = 0;
    while (have < bytes->size()) {
      const ssize_t n = ::read(fd, bytes->data() + have, bytes->size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      have += size_t(n);
    }
    ok = have == bytes->size();
    if (!ok) *error = "cannot read";
  }
  return ok;
}

// The frame header of a JPEG file: its size and the number of colour components.
struct JpegFrame {
  unsigned width = 0, height = 0, components = 0;
};

// Walks the markers to the first start-of-frame; false when the bytes hold none.
bool ReadJpegFrame(const std::vector<unsigned char>& b, JpegFrame* frame) {
  const size_t n = b.size();
  if (n < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
  size_t at = 2;
  while (at + 4 <= n) {
    if (b[at] != 0xFF) return false;
    const unsigned char marker = b[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      at += 2;
      continue;
    }
    const size_t length = (size_t(b[at + 2]) << 8) | b[at + 3];
    if (length < 2) return false;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (at + 10 > n || length < 8) return false;
      frame->height = (unsigned(b[at + 5]) << 8) | b[at + 6];
      frame->width = (unsigned(b[at + 7]) << 8) | b[at + 8];
      frame->components = b[at + 9];
      return true;
    }
    at += 2 + length;
  }
  return false;
}

// A picture's size as its header gives it, for the formats whose header says it plainly; false
// when the bytes do not give it.
bool HeaderSize(const std::string& coder, const std::vector<unsigned char>& b, uint64_t* width, uint64_t* height) {
  const size_t n = b.size();
  auto le16 = [&](size_t at) { return uint64_t(b[at]) | uint64_t(b[at + 1]) << 8; };
  auto be32 = [&](size_t at) {
    return uint64_t(b[at]) << 24 | uint64_t(b[at + 1]) << 16 | uint64_t(b[at + 2]) << 8 | b[at + 3];
  };
  if (coder == "PNG" && n >= 24) {
    *width = be32(16), *height = be32(20);
  } else if (coder == "GIF" && n >= 10) {
    *width = le16(6), *height = le16(8);
  } else if (coder == "BMP" && n >= 26) {
    *width = le16(18) | le16(20) << 16;
    const int32_t h = int32_t(uint32_t(le16(22) | le16(24) << 16));
    *height = uint64_t(h < 0 ? -int64_t(h) : int64_t(h));
  } else if (coder == "TGA" && n >= 16) {
    *width = le16(12), *height = le16(14);
  } else if (coder == "JPEG") {
    JpegFrame frame;
    if (!ReadJpegFrame(b, &frame)) return false;
    *width = frame.width, *height = frame.height;
  } else if (coder == "TIFF" && n >= 8 && (b[0] == 'I' || b[0] == 'M') && b[0] == b[1]) {
    // The first directory's ImageWidth (256) and ImageLength (257), each a SHORT or a LONG.
    const bool little = b[0] == 'I';
    auto u16 = [&](size_t at) { return little ? le16(at) : uint64_t(b[at]) << 8 | b[at + 1]; };
    auto u32 = [&](size_t at) { return little ? le16(at) | le16(at + 2) << 16 : be32(at); };
    const uint64_t ifd = u32(4);
    if (ifd + 2 > n) return false;
    *width = *height = 0;
    const uint64_t count = u16(size_t(ifd));
    for (uint64_t i = 0; i < count && ifd + 2 + 12 * (i + 1) <= n; ++i) {
      const size_t at = size_t(ifd + 2 + 12 * i);
      const uint64_t tag = u16(at), value = u16(at + 2) == 3 ? u16(at + 8) : u32(at + 8);
      if (tag == 256) *width = value;
      if (tag == 257) *height = value;
    }
  } else {
    return false;
  }
  return *width > 0 && *height > 0;
}

// Past the bounds stated; or, with none, past what any picture decodes within.
bool PastTheBounds(uint64_t width, uint64_t height, bool none = false) {
  return width > g_Bounds.side || height > g_Bounds.side ||
         width * height > (none ? g_NonePast : g_Bounds.pixels);
}

std::string PastTheBoundsText(uint64_t width, uint64_t height) {
  char text[200];
  std::snprintf(
      text, sizeof text,
      "a picture of %llu x %llu pixels, past the largest the library decodes (%llu pixels, %llu a side)",
      static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
      static_cast<unsigned long long>(g_Bounds.pixels), static_cast<unsigned long long>(g_Bounds.side));
  return text;
}

// Whether the file ends before its format's closing mark: a PNG's last chunk, a JPEG's end marker, a
// GIF's trailer, a BMP's stated size.
bool EndsEarly(const std::string& coder, const std::vector<unsigned char>& b) {
  const size_t n = b.size();
  if (coder == "PNG") {
    static const unsigned char kEnd[] = {'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
    return n < sizeof kEnd || std::memcmp(b.data() + n - sizeof kEnd, kEnd, sizeof kEnd) != 0;
  }
  if (coder == "JPEG") {
    // Some writers leave bytes after the end marker: it need only be there.
    for (size_t i = n; i-- > 1;)
      if (b[i - 1] == 0xff && b[i] == 0xd9) return false;
    return true;
  }
  if (coder == "GIF") return n == 0 || b[n - 1] != 0x3b;
  if (coder == "BMP" && n >= 6)
    return (uint64_t(b[2]) | uint64_t(b[3]) << 8 | uint64_t(b[4]) << 16 | uint64_t(b[5]) << 24) > n;
  return false;
}

// Whether the bytes open as the format's files do, or as far as they go. TGA has no mark of its own.
bool OpensAs(const std::string& coder, const std::vector<unsigned char>& b) {
  static const struct {
    const char* coder;
    const char* marks[2];
    size_t size;
  } kMarks[] = {{"PNG", {"\x89PNG\r\n\x1a\n", nullptr}, 8},
                {"JPEG", {"\xff\xd8\xff", nullptr}, 3},
                {"GIF", {"GIF87a", "GIF89a"}, 6},
                {"BMP", {"BM", nullptr}, 2},
                {"TIFF", {"II*\0", "MM\0*"}, 4}};
  for (const auto& k : kMarks) {
    if (coder != k.coder) continue;
    const size_t n = std::min(b.size(), k.size);
    for (const char* mark : k.marks)
      if (mark && std::memcmp(b.data(), mark, n) == 0) return true;
    return false;
  }
  return true;
}

// Why a picture gave no image: a file that is not of its format at all, its size when that is past
// the bounds, a file cut short, else the image library's reason or, where it gives none, that there
// is no image.
std::string NoImageText(const std::string& coder, const std::vector<unsigned char>& bytes,
                        const Exception& exception) {
  if (!OpensAs(coder, bytes)) return "the file is not a " + coder + " picture";
  uint64_t width = 0, height = 0;
  if (HeaderSize(coder, bytes, &width, &height) && PastTheBounds(width, height))
    return PastTheBoundsText(width, height);
  std::string reason;
  exception.Failed(&reason);
  if (EndsEarly(coder, bytes) || reason.find("insufficient image data") != std::string::npos ||
      reason.find("end-of-file") != std::string::npos || reason.find("Premature end") != std::string::npos)
    return "the picture is cut short: the file ends before its pixels do";
  return reason.empty() ? "no image" : reason;
}

}  // namespace

std::string MagickCoderFor(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext;
  for (char c : path.substr(dot + 1)) ext += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext == "jpeg" || ext == "jpg") return "JPEG";
  if (ext == "bmp") return "BMP";
  if (ext == "gif") return "GIF";
  if (ext == "tif" || ext == "tiff") return "TIFF";
  if (ext == "png") return "PNG";
  if (ext == "tga") return "TGA";
  return "";
}

bool MagickRead(const std::string& path, MagickPixels* out, std::string* error, bool decoded) {
  const std::string coder = MagickCoderFor(path);
  if (coder.empty()) return *error = "not an image file type", false;
  std::vector<unsigned char> bytes;
  if (!ReadImageFile(path, &bytes, error)) return false;
  // A colour JPEG is kept as its bytes whatever its pixels: its header is all that decides, and the
  // picture is decoded once, where it is used. Grey pictures (and any frame in doubt) take the full
  // path, which gives their pixels. The library's bounds stand: larger pictures take the full path
  // and are refused there; so do files without their end, which the library reads as far as they go
  // or refuses as cut short.
  JpegFrame frame;
  if (coder == "JPEG" && !decoded && ReadJpegFrame(bytes, &frame) && frame.components == 3 &&
      frame.width > 0 && frame.height > 0 && uint64_t(frame.width) * frame.height <= kMaxImageArea &&
      !EndsEarly(coder, bytes)) {
    out->width = int(frame.width);
    out->height = int(frame.height);
    out->format = "jpeg";
    out->data.swap(bytes);
    return true;
  }
  StartMagick();
  // A header past the bounds is refused before any pixel is made.
  uint64_t stated = 0, statedHeight = 0;
  if (OpensAs(coder, bytes) && HeaderSize(coder, bytes, &stated, &statedHeight) &&
      PastTheBounds(stated, statedHeight, true))
    return *error = PastTheBoundsText(stated, statedHeight), false;
  LocaleKeeper keep;
  Exception exception;
  Info info(coder);
  ImageHolder holder;
  holder.image = BlobToImage(info.info, bytes.data(), bytes.size(), exception.info);
  if (!holder.image || exception.Failed(nullptr)) return *error = NoImageText(coder, bytes, exception), false;
  // Pictures stored bottom-up (TGA, some TIFF) come with their rows in file order: turned here.
  if (holder.image->orientation == BottomLeftOrientation) {
    Image* flipped = FlipImage(holder.image, exception.info);
    if (!flipped) return *error = "cannot turn the picture", false;
    DestroyImageList(holder.image);
    holder.image = flipped;
  }
  Image* image = holder.image;
  const uint64_t width = image->columns, height = image->rows;
  if (width == 0 || height == 0 || PastTheBounds(width, height, true))
    return *error = width && height ? PastTheBoundsText(width, height) : NoImageText(coder, bytes, exception),
           false;
  out->width = int(width);
  out->height = int(height);
  const ImageType type = GetImageType(image, exception.info);
  const char* map = nullptr;
  if (type == GrayscaleType) {
    out->format = "grayscale", map = "I";
  } else if (type == GrayscaleMatteType || type == PaletteMatteType || type == TrueColorMatteType) {
    out->format = "RGBA", map = "RGBA";
  } else if (image->compression == JPEGCompression && !decoded) {
    out->format = "jpeg";
  } else if (coder == "TGA" && !decoded) {
    out->format = "tga";
  } else {
    out->format = "RGB", map = "RGB";
  }
  if (!map) {
    // Compressed forms keep the file's own bytes: nothing is encoded again.
    out->data.swap(bytes);
    return true;
  }
  const uint64_t size = width * height * std::strlen(map);
  out->data.assign(size_t(size), 0);
  if (!ExportImagePixels(image, 0, 0, size_t(width), size_t(height), map, CharPixel, out->data.data(),
                         exception.info) ||
      exception.Failed(error)) {
    if (error->empty()) *error = "export failed";
    return false;
  }
  return true;
}

MagickBounds MagickDecodeBounds() {
  StartMagick();
  return g_Bounds;
}

bool MagickWrite(const std::string& path, int width, int height, const char* map,
                 const std::vector<unsigned char>& pixels, std::string* error) {
  const std::string coder = MagickCoderFor(path);
  if (coder.empty()) return *error = WriteFailureText("image", path, "not an image file type"), false;
  if (width <= 0 || height <= 0 ||
      pixels.size() < uint64_t(width) * uint64_t(height) * std::strlen(map))
    return *error = WriteFailureText(coder.c_str(), path, "the picture has no pixels"), false;
  StartMagick();
  LocaleKeeper keep;
  Exception exception;
  ImageHolder holder;
  holder.image = ConstituteImage(size_t(width), size_t(height), map, CharPixel, pixels.data(), exception.info);
  std::string reason;
  if (!holder.image || exception.Failed(&reason))
    return *error = WriteFailureText(coder.c_str(), path, reason.empty() ? "no image" : reason), false;
  Info info(coder);
  std::strncpy(holder.image->magick, coder.c_str(), MaxTextExtent - 1);
  // Our rows run top-down; said so, a TGA file gets the descriptor that stores them that way.
  holder.image->orientation = TopLeftOrientation;
  // The coder writes into our temporary's stream, never by name. Not through a memory blob: the
  // library's TIFF coder fails there on some pictures (128 x 128 RGBA) that it writes to a file whole.
  ZIOOutputFile file;
  auto unwritten = [&] {
    const char* text = file.FailureText(coder.c_str());
    *error = text ? text : WriteFailureText(coder.c_str(), path, "the file cannot be written");
    return false;
  };
  if (!file.Open(path)) return unwritten();
  info.info->file = file.File();
  holder.image->filename[0] = '\0';
  const bool encoded = WriteImage(info.info, holder.image) == MagickTrue;
  info.info->file = nullptr;
  if (!encoded || holder.image->exception.severity >= ErrorException) {
    // A write the file refused (a full disk, the file-size limit) is the cause, whatever the coder
    // made of it.
    if (!file.Flush() && file.Error()) return unwritten();
    const char* reason = holder.image->exception.reason;
    *error = WriteFailureText(coder.c_str(), path,
                              reason && *reason ? reason : "the image library cannot encode it");
    return false;
  }
  return file.Commit() || unwritten();
}

}  // namespace zv_io
