/*
 * Converts text between UTF-8, UTF-16 and code points, measures it in ems, and turns compressed
 * image data into pixels. Both conversions pass through code points, so one decoder per encoding
 * settles what malformed input becomes. An image enters through takeCompressedImage, which decodes
 * TGA at once but only reads the header of PNG and JPEG and marks the image pending. decodePending
 * later finishes a pending image. Data that is refused or fails to decode leaves a zero-filled
 * buffer of byteCount() bytes.
 */
#include "geom/text.h"

#include "render/outline_font.h"
#include "system/errors.h"

#include <algorithm>
#include <cstring>

namespace zelvar {

namespace {

// The lead byte carries the sequence length and the top bits, and each later byte six more bits
// under the mark 10. U+20AC takes the three-byte branch and gives E2 82 AC. Nothing is checked
// here: the caller passes what decode16 has already cleared of lone surrogates.
void appendUtf8(std::string& out, char32_t c) {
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

std::u32string decode16(const std::vector<uint16_t>& in) {
  std::u32string out;
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) {
      // A pair carries ten bits in each half above 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10)
      // + 0x200 = U+1F600. The second unit is consumed too.
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      // A surrogate without its partner is replaced alone; the unit after it is still decoded by
      // itself.
      c = 0xFFFD;
    }
    out += c;
  }
  return out;
}

std::u32string decode8(const std::string& in) {
  std::u32string out;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(in.data());
  size_t n = in.size(), i = 0;
  while (i < n) {
    unsigned char b = s[i];
    // The lead byte's high bits give the length. Zero means a byte that can't start a sequence,
    // such as a stray continuation byte.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) {
      out += 0xFFFD;
      ++i;
      continue;
    }
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    if (!ok || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      out += 0xFFFD;
      // Only the lead byte is skipped, so a good character inside the broken sequence survives: C3
      // 41 gives U+FFFD and then "A".
      ++i;
      continue;
    }
    out += c;
    i += len;
  }
  return out;
}

}  // namespace

std::string utf16ToUtf8(const std::vector<uint16_t>& in) {
  std::string out;
  for (char32_t c : decode16(in)) appendUtf8(out, c);
  return out;
}

std::vector<uint16_t> utf8ToUtf16(const std::string& in) {
  std::vector<uint16_t> out;
  for (char32_t c : decode8(in)) {
    if (c >= 0x10000) {
      // The reverse of the pairing in decode16: the 20 bits left after the subtraction are split
      // into ten high and ten low.
      c -= 0x10000;
      out.push_back(static_cast<uint16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<uint16_t>(c));
    }
  }
  return out;
}

std::u32string textCodePoints(const TextData& t) { return t.wide ? decode16(t.utf16) : decode8(t.utf8); }

int textByteLength(const TextData& t) {
  return static_cast<int>(t.wide ? 2 * t.utf16.size() : t.utf8.size());
}

// There is always at least one line: empty text gives one empty line, and a trailing line feed
// adds an empty last line.
std::vector<std::u32string> textLineList(const std::u32string& text) {
  std::vector<std::u32string> lines(1);
  for (char32_t c : text) {
    if (c == U'\n') lines.emplace_back();
    else lines.back().push_back(c);
  }
  return lines;
}

// Lines are measured as they pass, without splitting the text. A spacing that isn't positive
// counts as 1. With lineSpacing 1.5, "AB\nC" has one break and so height 2.5; empty text has
// height 0, although textLineList gives it one line.
void textExtentEm(const std::u32string& text, double spacing, double& width, double& height, double lineSpacing) {
  double advance = 0, widest = 0, breaks = 0;
  for (char32_t c : text) {
    if (c == U'\n') {
      widest = std::max(widest, advance);
      advance = 0;
      ++breaks;
    } else {
      advance += render::font::advanceEm(c);
    }
  }
  // The last line has no line feed to close it, so it is compared here.
  width = std::max(widest, advance) * (spacing > 0 ? spacing : 1.0);
  height = text.empty() ? 0.0 : 1.0 + breaks * lineSpacing;
}

namespace {

// One stored TGA colour (2 bytes 5-5-5, 3 bytes BGR, 4 bytes BGRA) as RGB or RGBA.
void tgaColor(const uint8_t* p, int bytes, uint8_t* q, int outBytes) {
  if (bytes == 2) {
    const unsigned v = p[0] | (unsigned(p[1]) << 8);
    // Scales 0..31 to 0..255 with rounding: 16 gives 4095 / 31 = 132, and 31 gives 255.
    auto expand = [](unsigned c) { return uint8_t((c * 255 + 15) / 31); };
    q[0] = expand((v >> 10) & 31), q[1] = expand((v >> 5) & 31), q[2] = expand(v & 31);
  } else {
    q[0] = p[2], q[1] = p[1], q[2] = p[0];
  }
  // Only four-byte colours bring an alpha; the top bit of a two-byte colour is ignored and the
  // pixel is opaque.
  if (outBytes == 4) q[3] = bytes == 4 ? p[3] : 255;
}

}  // namespace

namespace {

bool decodeTga(ImageData& d, std::string* why);

}  // namespace

bool takeCompressedImage(ImageData& d, std::string* why) {
  // Any other compression name also goes to decodeTga, which refuses all but "tga" and names the
  // format in the reason.
  if (d.compression != "png" && d.compression != "jpeg") return decodeTga(d, why);
  if (d.compression == "png" ? readPngHeader(d, why) : readJpegHeader(d, why)) {
    d.pending = true;
    return true;
  }
  d.owned.assign(d.byteCount(), 0);
  return false;
}

// Works on a const image because decoding is put off until the pixels are read. A failure is
// final: pending stays false, so later reads get the blank buffer and the warning isn't repeated.
void ImageData::decodePending() const {
  // Cleared first: a handler of the warning below may ask for these pixels again.
  pending = false;
  std::string why;
  // The decoders fill the image's buffer themselves (one pass over a large picture's fresh memory, not
  // two).
  if (compression == "png" ? decodePngImage(*this, &why) : decodeJpegImage(*this, &why)) return;
  // The decoder writes straight into this buffer, so whatever it left before failing is wiped.
  owned.assign(byteCount(), 0);
  undecoded = true;
  reportError(category::kGeometry, specific::kUnsupported, kWarning,
              "compressed data could not be decoded (" + why + "); the image stays blank", "image");
}

namespace {

bool decodeTga(ImageData& d, std::string* why) {
  // Blanked before any check, so every early return leaves a usable buffer in the layout the image
  // came with.
  d.owned.assign(d.byteCount(), 0);
  if (d.compression != "tga") {
    if (why) *why = d.compression + " images are not decoded";
    return false;
  }
  // One reason serves all the returns below. It stays set on success as well, so it means
  // something only when the result is false.
  if (why) *why = "not a readable TGA picture of the image's size";
  const std::vector<uint8_t>& b = d.compressed;
  if (b.size() < 18) return false;
  const int idLen = b[0], cmapType = b[1], type = b[2];
  const int mapFirst = b[3] | (b[4] << 8), mapLength = b[5] | (b[6] << 8), mapBits = b[7];
  const int w = b[12] | (b[13] << 8), h = b[14] | (b[15] << 8), bpp = b[16], desc = b[17];
  const bool rle = type == 9 || type == 10 || type == 11;
  const bool gray = type == 3 || type == 11;
  const bool mapped = type == 1 || type == 9;
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
  if (cmapType > 1 || (mapped && cmapType != 1)) return false;
  if (w != d.width || h != d.height) return false;
  // Bytes per stored pixel, rounded up: 15 bits take 2 bytes.
  const int src = (bpp + 7) / 8;
  const bool depthOk = gray ? bpp == 8 : mapped ? bpp == 8 || bpp == 16 : bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32;
  if (!depthOk) return false;
  // A colour map is skipped for true-colour pictures and looked up for mapped ones.
  const int entryBytes = (mapBits + 7) / 8;
  if (cmapType == 1 && mapped && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) return false;
  const size_t mapStart = 18 + size_t(idLen);
  // The pixels follow the 18-byte header, the id field and the colour map. The check below also
  // proves that the whole map lies inside the data, which the lookups further down rely on.
  size_t pos = mapStart + (cmapType == 1 ? size_t(mapLength) * size_t(entryBytes) : 0);
  if (pos > b.size()) return false;
  std::vector<uint8_t> raw(size_t(w) * h * src);
  size_t out = 0;
  while (out < raw.size()) {
    if (!rle) {
      if (pos + raw.size() > b.size()) return false;
      std::memcpy(raw.data(), &b[pos], raw.size());
      out = raw.size();
      break;
    }
    if (pos >= b.size()) return false;
    int head = b[pos++];
    // The low seven bits hold the count less one, and the high bit tells a run from literal
    // pixels: 0x82 repeats one pixel three times, 0x02 is followed by three separate pixels.
    size_t count = size_t(head & 0x7F) + 1;
    // Checked before anything is copied, so a packet can't write past the picture. Packets may
    // cross row ends, since only the total counts.
    if (out + count * src > raw.size()) return false;
    if (head & 0x80) {
      if (pos + src > b.size()) return false;
      for (size_t k = 0; k < count; ++k) std::memcpy(&raw[out + k * src], &b[pos], src);
      pos += src;
    } else {
      if (pos + count * src > b.size()) return false;
      std::memcpy(&raw[out], &b[pos], count * src);
      pos += count * src;
    }
    out += count * src;
  }
  // TGA rows run bottom-up unless bit 5 of the descriptor is set; colours are BGR(A) or 5-5-5.
  const int outBytes = gray ? 1 : (mapped ? mapBits == 32 : bpp == 32) ? 4 : 3;
  // The layout changes only once all the pixel data has been read, so refused data keeps the
  // layout of insertion. The buffer is then sized anew, as the bytes per pixel may differ.
  d.base = gray ? "grayscale" : (outBytes == 4 ? "rgba" : "rgb");
  d.bytesPerPixel = outBytes;
  d.owned.assign(size_t(w) * h * outBytes, 0);
  const bool topDown = desc & 0x20;
  for (int y = 0; y < h; ++y) {
    // Output rows run top-down, so a bottom-up picture is read from its last stored row.
    const int sy = topDown ? y : h - 1 - y;
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &raw[(size_t(sy) * w + x) * src];
      uint8_t* q = &d.owned[(size_t(y) * w + x) * outBytes];
      if (gray) {
        q[0] = p[0];
      } else if (mapped) {
        // An index outside the map is black.
        const int entry = (src == 2 ? p[0] | (p[1] << 8) : p[0]) - mapFirst;
        if (entry >= 0 && entry < mapLength) tgaColor(&b[mapStart + size_t(entry) * entryBytes], entryBytes, q, outBytes);
        else if (outBytes == 4) q[3] = 255;
      } else {
        tgaColor(p, src, q, outBytes);
      }
    }
  }
  return true;
}

}  // namespace

}  // namespace zelvar
