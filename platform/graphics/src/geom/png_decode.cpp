// PNG images inside scenes, decoded with libpng's simplified interface (which keeps its longjmp inside
// libpng). The bounds are the TGA reader's: the picture must have the size the image was inserted
// with, so memory is the image's own buffer and nothing a file's header claims beyond it.
#include "geom/text.h"

#include <png.h>
#include <algorithm>
#include <cstring>

namespace zelvar {

namespace {

// Reads the header and checks the size; `bytes` is the layout the pixels decode to (grey with alpha
// has no layout of its own here: it becomes rgba). The caller frees the image either way.
bool openPng(const ImageData& d, png_image& image, int& bytes, std::string* why) {
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, d.compressed.data(), d.compressed.size())) {
    if (why) *why = std::string("not a readable PNG: ") + image.message;
    return false;
  }
  if (image.width != static_cast<png_uint_32>(d.width) || image.height != static_cast<png_uint_32>(d.height)) {
    if (why)
      *why = "the PNG is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
             " pixels, the image " + std::to_string(d.width) + " x " + std::to_string(d.height);
    return false;
  }
  const bool gray = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = alpha ? PNG_FORMAT_RGBA : gray ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  bytes = alpha ? 4 : gray ? 1 : 3;
  if (PNG_IMAGE_SIZE(image) != size_t(d.width) * size_t(d.height) * size_t(bytes)) {
    if (why) *why = "inconsistent PNG header";
    return false;
  }
  return true;
}

}  // namespace

bool readPngHeader(ImageData& d, std::string* why) {
  png_image image{};
  int bytes = 0;
  const bool ok = openPng(d, image, bytes, why);
  png_image_free(&image);
  if (!ok) return false;
  d.base = bytes == 4 ? "rgba" : bytes == 1 ? "grayscale" : "rgb";
  d.bytesPerPixel = bytes;
  return true;
}

bool decodePngImage(const ImageData& d, std::string* why) {
  png_image image{};
  int bytes = 0;
  bool ok = openPng(d, image, bytes, why);
  // The header read at insertion gave the layout; the same bytes give it again.
  if (ok && bytes != d.bytesPerPixel) {
    if (why) *why = "inconsistent PNG header";
    ok = false;
  }
  if (ok) {
    d.owned.assign(d.byteCount(), 0);
    ok = png_image_finish_read(&image, nullptr, d.owned.data(), 0, nullptr) != 0;
    if (!ok && why) *why = std::string("broken PNG data: ") + image.message;
  }
  png_image_free(&image);
  return ok;
}

}  // namespace zelvar

namespace zelvar {

bool compressedImageSize(const std::string& compression, const uint8_t* b, size_t n, int& width, int& height) {
  auto be16 = [&](size_t at) { return (int(b[at]) << 8) | b[at + 1]; };
  if (compression == "tga") {
    if (n < 18) return false;
    width = b[12] | (b[13] << 8);
    height = b[14] | (b[15] << 8);
    if (width <= 0 || height <= 0) return false;
    // A header whose data cannot hold its pixels would make a blank image of its size from a few
    // bytes: a packet of at least one pixel's bytes and its count byte covers at most 128 pixels.
    const size_t start = 18 + size_t(b[0]), pixelBytes = std::max(1, b[16] / 8);
    const size_t pixels = size_t(width) * size_t(height);
    const size_t data = n > start ? n - start : 0;
    const bool rle = b[2] == 9 || b[2] == 10 || b[2] == 11;
    return rle ? pixels <= 128 * (data / (1 + pixelBytes)) : pixels * pixelBytes <= data;
  }
  if (compression == "png") {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (n < 24 || std::memcmp(b, kSignature, 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0) return false;
    const uint32_t w = (uint32_t(b[16]) << 24) | (uint32_t(b[17]) << 16) | (uint32_t(b[18]) << 8) | b[19];
    const uint32_t h = (uint32_t(b[20]) << 24) | (uint32_t(b[21]) << 16) | (uint32_t(b[22]) << 8) | b[23];
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return false;
    width = int(w);
    height = int(h);
    return true;
  }
  if (compression == "jpeg") {
    // Walk the markers to the first start-of-frame.
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
    size_t at = 2;
    while (at + 4 <= n) {
      if (b[at] != 0xFF) return false;
      const uint8_t marker = b[at + 1];
      if (marker == 0xFF) {
        ++at;
        continue;
      }
      if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
        at += 2;
        continue;
      }
      const size_t length = size_t(be16(at + 2));
      if (length < 2) return false;
      const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (frame) {
        if (at + 9 > n || length < 7) return false;
        height = be16(at + 5);
        width = be16(at + 7);
        return width > 0 && height > 0;
      }
      at += 2 + length;
    }
    return false;
  }
  return false;
}

}  // namespace zelvar
