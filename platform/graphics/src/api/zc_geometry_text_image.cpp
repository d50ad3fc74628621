// C wrappers of the geometry family: text, images and flushing.
#include "zelvar/zc_geometry.h"
#include "zelvar/zc_defs.h"
#include "zelvar/zcx.h"

#include "api/call_guard.h"
#include "attrs/net.h"
#include "core/segments.h"
#include "geom/store.h"
#include "geom/text.h"
#include "geom/text_extent.h"
#include "options/option_parser.h"
#include "system/text_out.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>

using namespace zelvar;
using geom::report;

namespace {

// A null item is passed through asText unreported, because find was already given the routine
// name; only a live key of another kind is reported here.
TextItem* textOf(ZC_KEY key, const char* routine) {
  Item* i = geom::find(key, routine);
  TextItem* t = asText(i);
  if (i && !t) report(specific::kWrongKind, "key is not text", routine);
  return t;
}

// Null means that no item was found and zeroes the outputs. Each output may itself be null.
void showPosition(const float* p, float* x, float* y, float* z) {
  if (x) *x = p ? p[0] : 0.f;
  if (y) *y = p ? p[1] : 0.f;
  if (z) *z = p ? p[2] : 0.f;
}

// The counterpart of textOf for images, with the same split of reports between find and this
// helper.
ImageItem* imageOf(ZC_KEY key, const char* routine) {
  Item* i = geom::find(key, routine);
  ImageItem* im = asImage(i);
  if (i && !im) report(specific::kWrongKind, "key is not an image", routine);
  return im;
}

// Reads an image format text: the base format (the last one named), "name = n", "local"; other
// options are kept. Reports faults unless routine is null.
bool parseImageFormat(const char* text, ImageData& d, bool compressed, const char* routine) {
  OptionList items;
  OptionError err;
  // The null test runs first, so err.message is used only when a parse was really tried.
  if (!text || !ParseOptionList(text, items, &err)) {
    if (routine) report(specific::kBadOptionText, text ? err.message : "missing format", routine);
    return false;
  }
  std::vector<std::string> extra;
  for (const OptionItem& i : items) {
    // Layout and compression names count only when bare: with a value or a leading "no" they fall
    // through to the options that are kept.
    if (i.value == OptionItem::Value::None && !i.no &&
        (imageBytesPerPixel(i.name) > 0 || (compressed && (i.name == "jpeg" || i.name == "png" || i.name == "tga")))) {
      // A compression name has no bytes per pixel of its own, which is how it is told from a
      // layout. "png, rgba" thus sets the compression to png and the base to rgba.
      if (compressed && imageBytesPerPixel(i.name) == 0) d.compression = i.name;
      else d.base = i.name;
    } else if (i.name == "name" && i.value == OptionItem::Value::Scalar && !i.no) {
      // Stored without quotes and blanks, so that "name=<n>" matches in the shown format.
      std::string n = i.scalar;
      // Needs two characters, so a lone quote is not taken for an opening and closing pair. With
      // the loop below, 'my tex' is stored as mytex.
      if (n.size() >= 2 && (n.front() == '"' || n.front() == '\'') && n.back() == n.front()) n = n.substr(1, n.size() - 2);
      for (char c : n)
        if (c != ' ') d.name += c;
    } else if (i.name == "local" && i.value == OptionItem::Value::None) {
      // "no local" clears the flag, so the last mention decides.
      d.local = !i.no;
    } else {
      // Rebuilds the option as text, with its "no" prefix or its raw value: an option foo with raw
      // value 3 becomes "foo = 3".
      extra.push_back((i.no ? "no " : "") + i.name + (i.value == OptionItem::Value::None ? "" : " = " + i.raw));
    }
  }
  // Commas go between the kept options only, so two of them give "a,b".
  for (size_t k = 0; k < extra.size(); ++k) d.extra += (k ? "," : "") + extra[k];
  // Raw pixels cannot be sized without a layout, so it is required here. Compressed data may leave
  // it out and gets rgb below.
  if (d.base.empty() && !compressed) {
    if (routine)
      report(specific::kBadOptionText, "the format names no pixel layout (rgb, rgba, grayscale, mapped)",
             routine);
    return false;
  }
  if (d.base.empty()) d.base = "rgb";
  // The shown format must fit the text outputs of the show calls.
  if (d.formatText().size() >= kTextCapacity) {
    if (routine) report(specific::kBadOptionText, "image format text beyond the limit", routine);
    return false;
  }
  // Set only once the base is final, including the rgb default; row sizes and offsets for the
  // image's pixels are computed from it.
  d.bytesPerPixel = imageBytesPerPixel(d.base);
  return true;
}

// "texture options = (…)" in a named image's format defines a texture of the image's name with
// those options, global unless the image is local.
Key insertWithTexture(std::unique_ptr<ImageItem> im, const char* format, const char* routine) {
  // This reference points into the item and must not be used after the item is moved into the
  // store below.
  const ImageData& d = im->d;
  std::string options;
  bool textured = false;
  OptionList items;
  // The format has already passed parseImageFormat, so this second parse only looks for the
  // texture options and reports nothing. An unnamed image skips it, as a texture would have no
  // name to use.
  if (!d.name.empty() && ParseOptionList(format, items))
    for (const OptionItem& i : items)
      if (i.name == "texture options" && !i.no) {
        textured = true;
        options = i.raw;
        // Strips one enclosing pair of parentheses, turning "(a, b)" into "a, b", so the options
        // can be appended to the definition.
        if (options.size() >= 2 && options.front() == '(' && options.back() == ')')
          options = options.substr(1, options.size() - 2);
      }
  // Name and locality are copied out now because the item is gone after the move.
  const std::string name = d.name;
  const bool local = d.local;
  const Key key = geom::insert(std::move(im), routine);
  // The texture names the image as its source, so it is defined only after the image was inserted.
  if (key == kNoKey || !textured) return key;
  // For an image named brick with the options "(a, b)" this gives "source = brick, a, b"; empty
  // options leave just the source.
  const std::string definition = "source = " + name + (options.empty() ? "" : ", " + options);
  if (local) ZC_Define_Local_Texture(name.c_str(), definition.c_str());
  else ZC_Define_Texture(name.c_str(), definition.c_str());
  return key;
}

Key insertImage(float x, float y, float z, const char* format, int w, int h, const void* pixels, bool byRef,
                const char* routine) {
  float p[3] = {x, y, z};
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
    return report(specific::kBadArgument, "position is not finite", routine), kNoKey;
  // The limit is 2^28 pixels: 16384 by 16384 is exactly that and passes, one more column fails.
  // The comma form is needed because report returns nothing and a key must be returned.
  if (w < 1 || h < 1 || long(w) * h > (1L << 28))
    return report(specific::kBadArgument, "bad image size", routine), kNoKey;
  auto im = std::make_unique<ImageItem>(Kind::Image);
  // Must come before the pixels are taken, as it settles the bytes per pixel on which the buffer
  // size depends.
  if (!parseImageFormat(format, im->d, false, routine)) return kNoKey;
  std::copy_n(p, 3, im->d.position);
  im->d.width = w;
  im->d.height = h;
  if (byRef && pixels) {
    // Keeps the caller's pointer instead of copying, so the buffer must stay valid for as long as
    // the item uses it.
    im->d.borrowed = static_cast<uint8_t*>(const_cast<void*>(pixels));
  } else {
    // Width, height and bytes per pixel must be set before byteCount is used. The caller's buffer
    // must hold that many bytes; a null one gives an image filled with zero bytes.
    const uint8_t* from = static_cast<const uint8_t*>(pixels);
    if (from) im->d.owned.assign(from, from + im->d.byteCount());
    else im->d.owned.assign(im->d.byteCount(), 0);
  }
  return insertWithTexture(std::move(im), format, routine);
}

// Checks the rectangle before the pixels. With a width of 10, x 8 and w 3 reach 11 and are
// refused, while an empty rectangle at the very edge passes.
bool rectInside(const ImageData& d, int x, int y, int w, int h, const char* routine) {
  if (x < 0 || y < 0 || w < 0 || h < 0 || long(x) + w > d.width || long(y) + h > d.height) {
    report(specific::kBadArgument, "rectangle outside the image", routine);
    return false;
  }
  // Stops an image whose pixel pointer is null, for which the row copies in the callers would read
  // or write through null.
  if (!d.pixels()) {
    report(specific::kUnsupported, "the image has no pixels", routine);
    return false;
  }
  return true;
}

// Both forms: the data is checked as far as its header and taken only once the checks pass.
Key insertCompressedImage(float x, float y, float z, const char* format, int w, int h, const uint8_t* data,
                          size_t size, std::vector<uint8_t>* taken, const char* routine) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || size == 0 || size > size_t(INT_MAX) || !data)
    return report(specific::kBadArgument, "bad compressed image", routine), -1;
  auto im = std::make_unique<ImageItem>(Kind::Image);
  // Runs before the size is read, because the compression name from the format decides how the
  // header is interpreted.
  if (!parseImageFormat(format, im->d, true, routine)) return -1;
  // -1 by -1: the size the data's own header gives.
  if (w == -1 && h == -1 && !compressedImageSize(im->d.compression, data, size, w, h))
    return report(specific::kBadArgument, "the size of the compressed image cannot be read from its data", routine), -1;
  // Also checks a size that came from the header. A -1 on just one side is not a request to read
  // the header and fails here.
  if (w < 1 || h < 1 || long(w) * h > (1L << 28))
    return report(specific::kBadArgument, "bad compressed image", routine), -1;
  im->d.position[0] = x, im->d.position[1] = y, im->d.position[2] = z;
  im->d.width = w;
  im->d.height = h;
  // When taken is given, data points into that same vector, so the move has to wait until the
  // header was read. A refusal further up leaves the caller's vector intact; afterwards it is
  // empty.
  if (taken) {
    im->d.compressed = std::move(*taken);
    taken->clear();
  } else {
    im->d.compressed.assign(data, data + size);
  }
  std::string why;
  // A decoding failure is only a warning: the item is marked undecoded and still inserted, so the
  // caller gets a key and the compressed bytes stay with the item.
  if (!takeCompressedImage(im->d, &why)) {
    im->d.undecoded = true;
    report(specific::kUnsupported, "compressed data could not be decoded (" + why + "); the image stays blank",
           routine, kWarning);
  }
  return insertWithTexture(std::move(im), format, routine);
}
}  // namespace

extern "C" {

// ---- text ------------------------------------------------------------------------------------------

ZC_KEY ZC_Insert_Text(float x, float y, float z, const char* text) ZC_GUARDED {
  const char* routine = "ZC_Insert_Text";
  if (!text || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
    return report(specific::kBadArgument, "missing text or position not finite", routine), -1;
  auto t = std::make_unique<TextItem>(Kind::Text);
  t->d.position[0] = x, t->d.position[1] = y, t->d.position[2] = z;
  // The text is copied, so the caller may release its own after the call.
  t->d.utf8 = text;
  return geom::insert(std::move(t), routine);
} ZC_FAILS(-1)

ZC_KEY ZC_Insert_Unicode_Text(float x, float y, float z, const unsigned short* text) ZC_GUARDED {
  const char* routine = "ZC_Insert_Unicode_Text";
  if (!text || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
    return report(specific::kBadArgument, "missing text or position not finite", routine), -1;
  auto t = std::make_unique<TextItem>(Kind::Text);
  t->d.position[0] = x, t->d.position[1] = y, t->d.position[2] = z;
  // This flag says which of the two strings holds the text; the read-back calls test it before
  // choosing one.
  t->d.wide = true;
  // Stops at the first zero unit, which is not stored; the read-back calls append it again.
  for (const unsigned short* c = text; *c; ++c) t->d.utf16.push_back(*c);
  return geom::insert(std::move(t), routine);
} ZC_FAILS(-1)

void ZC_Show_Text(ZC_KEY key, float* x, float* y, float* z, char* text) ZC_GUARDED {
  TextItem* t = textOf(key, "ZC_Show_Text");
  showPosition(t ? t->d.position : nullptr, x, y, z);
  if (!text) return;
  // Wide text is converted to UTF-8 here, so its length in bytes may differ from its number of
  // 16-bit units. A failed lookup gives an empty text, so the output is still terminated.
  std::string s = t ? (t->d.wide ? utf16ToUtf8(t->d.utf16) : t->d.utf8) : "";
  // The extra byte is the terminating zero; the caller's buffer needs room for it.
  std::memcpy(text, s.c_str(), s.size() + 1);
} ZC_FAILS()

void ZC_Show_Unicode_Text(ZC_KEY key, float* x, float* y, float* z, unsigned short* text) ZC_GUARDED {
  TextItem* t = textOf(key, "ZC_Show_Unicode_Text");
  showPosition(t ? t->d.position : nullptr, x, y, z);
  if (!text) return;
  std::vector<uint16_t> u = t ? (t->d.wide ? t->d.utf16 : utf8ToUtf16(t->d.utf8)) : std::vector<uint16_t>();
  std::copy(u.begin(), u.end(), text);
  // The terminator is written separately because the vector holds none. For an empty text it is
  // the only unit written.
  text[u.size()] = 0;
} ZC_FAILS()

void ZC_Show_Text_Length(ZC_KEY key, int* length) ZC_GUARDED {
  TextItem* t = textOf(key, "ZC_Show_Text_Length");
  if (length) *length = t ? textByteLength(t->d) : 0;
} ZC_FAILS()

void ZC_Show_Text_With_Encoding(ZC_KEY key, float* x, float* y, float* z, char* encoding,
                                void* text) ZC_GUARDED {
  TextItem* t = textOf(key, "ZC_Show_Text_With_Encoding");
  showPosition(t ? t->d.position : nullptr, x, y, z);
  // Tells the caller how to read the text buffer: "unicode" means 16-bit units, "utf8" means
  // bytes. A failed lookup also says utf8.
  if (encoding) std::strcpy(encoding, t && t->d.wide ? "unicode" : "utf8");
  // Here a failed lookup leaves the text buffer untouched, unlike in ZC_Show_Text, which writes an
  // empty text.
  if (!text || !t) return;
  if (t->d.wide) {
    uint16_t zero = 0;
    // The empty case is skipped because data() may then be null, which memcpy does not allow even
    // for zero bytes. Three units take 6 bytes and the zero unit after them 2 more.
    if (!t->d.utf16.empty()) std::memcpy(text, t->d.utf16.data(), 2 * t->d.utf16.size());
    std::memcpy(static_cast<char*>(text) + 2 * t->d.utf16.size(), &zero, 2);
  } else {
    std::memcpy(text, t->d.utf8.c_str(), t->d.utf8.size() + 1);
  }
} ZC_FAILS()

void ZC_Move_Text(ZC_KEY key, float x, float y, float z) ZC_GUARDED {
  TextItem* t = textOf(key, "ZC_Move_Text");
  if (!t) return;
  // Checked before anything is written, so a refused move keeps the old position.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
    return report(specific::kBadArgument, "position is not finite", "ZC_Move_Text");
  t->d.position[0] = x, t->d.position[1] = y, t->d.position[2] = z;
  // Tells the store about the change, and so must follow the write.
  geom::touched(*t);
} ZC_FAILS()

void ZC_Compute_Text_Extent(const char* segment, const char* text, float* x, float* y) ZC_GUARDED {
  const char* routine = "ZC_Compute_Text_Extent";
  float ex = 0, ey = 0;
  // A null segment means the current one, ".". Missing text is reported only if the segment was
  // found.
  Segment* seg = findSegmentAt(segment ? segment : ".", routine);
  if (seg && !text) report(specific::kBadArgument, "missing text", routine);
  if (seg && text) {
    TextData t;
    t.utf8 = text;
    // Both extent calls work on a chain of owners and a list of code points. Here the chain comes
    // from the segment, there from the key path.
    computeTextExtent(OwnerChain(*seg), textCodePoints(t), ex, ey);
  }
  if (x) *x = ex;
  if (y) *y = ey;
} ZC_FAILS()

void ZC_Compute_Text_Extent_Enc_Path(int count, const ZC_KEY* keys, const char* encoding, const void* text, float* x,
                                     float* y) ZC_GUARDED {
  const char* routine = "ZC_Compute_Text_Extent_Enc_Path";
  float ex = 0, ey = 0;
  std::vector<const Item*> chain;
  // Case and surrounding blanks do not matter, so " UTF-8 " matches "utf-8"; a null encoding means
  // utf8.
  std::string enc = encoding ? ToLower(Trim(encoding)) : "utf8";
  // An empty path may come with null keys. The checks form one chain, so only the first failure is
  // reported and the path is expanded only for usable text.
  if (count < 0 || (count > 0 && !keys) || !text) {
    report(specific::kBadArgument, "bad key path or missing text", routine);
  } else if (enc != "unicode" && enc != "utf8" && enc != "utf-8" && enc != "iso_latin_one") {
    report(specific::kBadOptionText, "unknown encoding \"" + enc + "\"", routine);
  } else if (!ExpandKeyPath(count, keys, chain)) {
    report(specific::kInvalidKey, "the key path names nothing", routine);
  } else {
    TextData t;
    // Unicode text is read as 16-bit units up to a zero unit, so the caller has to terminate it
    // that way.
    if (enc == "unicode") {
      t.wide = true;
      for (const unsigned short* c = static_cast<const unsigned short*>(text); *c; ++c) t.utf16.push_back(*c);
    } else {
      t.utf8 = static_cast<const char*>(text);
    }
    computeTextExtent(chain, textCodePoints(t), ex, ey);
  }
  // Reached after a failed check too, so the caller then reads 0 by 0.
  if (x) *x = ex;
  if (y) *y = ey;
} ZC_FAILS()

void ZC_Compute_Text_Extent_By_Path(int count, const ZC_KEY* keys, const char* text, float* x,
                                    float* y) ZC_GUARDED {
  // Faults are reported under the name of the called routine, as that one supplies it.
  ZC_Compute_Text_Extent_Enc_Path(count, keys, "utf8", text, x, y);
} ZC_FAILS()

// ---- images ----------------------------------------------------------------------------------------

ZC_KEY ZC_Insert_Image(float x, float y, float z, const char* format, int w, int h,
                       const void* pixels) ZC_GUARDED {
  return insertImage(x, y, z, format, w, h, pixels, false, "ZC_Insert_Image");
} ZC_FAILS(-1)

ZC_KEY ZC_Insert_Image_By_Ref(float x, float y, float z, const char* format, int w, int h,
                              const void* pixels) ZC_GUARDED {
  // Refused here because insertImage would otherwise quietly make a blank image that owns its
  // pixels, which is not what a call by reference asks for.
  if (!pixels) return report(specific::kBadArgument, "missing buffer", "ZC_Insert_Image_By_Ref"), -1;
  return insertImage(x, y, z, format, w, h, pixels, true, "ZC_Insert_Image_By_Ref");
} ZC_FAILS(-1)

ZC_KEY ZC_Insert_Compressed_Image(float x, float y, float z, const char* format, int w, int h, int size,
                                  const void* data) ZC_GUARDED {
  // A negative size becomes 0, which the insertion refuses; cast directly to size_t, -5 would turn
  // into a huge length.
  return insertCompressedImage(x, y, z, format, w, h, static_cast<const uint8_t*>(data),
                               size > 0 ? size_t(size) : 0, nullptr, "ZC_Insert_Compressed_Image");
} ZC_FAILS(-1)

void ZC_Show_Image(ZC_KEY key, float* x, float* y, float* z, char* format, int* w, int* h,
                   void* pixels) ZC_GUARDED {
  ImageItem* im = imageOf(key, "ZC_Show_Image");
  // Passing -1 for an image that was not found makes the size call skip its own lookup, so the
  // same bad key is not reported twice, while the outputs are still reset.
  ZC_Show_Image_Size(im ? key : -1, x, y, z, format, w, h);
  // Copies the image whole; the caller sizes the buffer from the width, height and format given by
  // ZC_Show_Image_Size.
  if (im && pixels && im->d.pixels()) std::memcpy(pixels, im->d.pixels(), im->d.byteCount());
} ZC_FAILS()

void ZC_Show_Image_Size(ZC_KEY key, float* x, float* y, float* z, char* format, int* w, int* h) ZC_GUARDED {
  // The key -1 is the agreed sign from ZC_Show_Image that the lookup already failed.
  ImageItem* im = key == -1 ? nullptr : imageOf(key, "ZC_Show_Image_Size");
  showPosition(im ? im->d.position : nullptr, x, y, z);
  if (format) writeText(format, im ? im->d.formatText() : std::string(), "ZC_Show_Image_Size");
  if (w) *w = im ? im->d.width : 0;
  if (h) *h = im ? im->d.height : 0;
} ZC_FAILS()

void ZC_Show_Image_Format(ZC_KEY key, char* format) ZC_GUARDED {
  ImageItem* im = imageOf(key, "ZC_Show_Image_Format");
  if (format) writeText(format, im ? im->d.formatText() : std::string(), "ZC_Show_Image_Format");
} ZC_FAILS()

void ZC_Show_Partial_Image(ZC_KEY key, int x, int y, int w, int h, void* pixels) ZC_GUARDED {
  const char* routine = "ZC_Show_Partial_Image";
  ImageItem* im = imageOf(key, routine);
  // A null pixel output ends the call quietly, before the rectangle is checked.
  if (!im || !pixels || !rectInside(im->d, x, y, w, h, routine)) return;
  size_t bpp = im->d.bytesPerPixel, row = size_t(w) * bpp;
  // Output rows are packed without gaps, image rows are a full image width apart. In a 10 wide
  // image with 3 bytes per pixel, the rectangle at x 2, y 1 starts at byte (1 * 10 + 2) * 3 = 36.
  for (int r = 0; r < h; ++r)
    std::memcpy(static_cast<uint8_t*>(pixels) + r * row,
                im->d.pixels() + (size_t(y + r) * im->d.width + x) * bpp, row);
} ZC_FAILS()

void ZC_Edit_Image(ZC_KEY key, int x, int y, int w, int h, const void* pixels) ZC_GUARDED {
  const char* routine = "ZC_Edit_Image";
  ImageItem* im = imageOf(key, routine);
  if (!im || !rectInside(im->d, x, y, w, h, routine)) return;
  // Missing pixels are an error here, unlike in the partial read, where a null buffer is ignored.
  if (!pixels) return report(specific::kBadArgument, "missing pixels", routine);
  size_t bpp = im->d.bytesPerPixel, row = size_t(w) * bpp;
  // The reverse of ZC_Show_Partial_Image: tightly packed input rows go to the same offsets in the
  // image, so a block read there can be written back unchanged.
  for (int r = 0; r < h; ++r)
    std::memcpy(im->d.pixels() + (size_t(y + r) * im->d.width + x) * bpp,
                static_cast<const uint8_t*>(pixels) + r * row, row);
  // Called once after all rows are in place, so the store learns of the finished edit.
  geom::touched(*im);
} ZC_FAILS()

void ZC_Flush_Geometry(const char* segment) ZC_GUARDED {
  // A null segment means the current one, and only the contents named "geometry" are asked to go.
  flushContents(segment ? segment : ".", "geometry", "ZC_Flush_Geometry");
} ZC_FAILS()

// Shared with the stream toolkit, so that both sides size an image's pixels alike.
int ZCX_Image_Bytes_Per_Pixel(const char* format) ZC_GUARDED {
  // The scratch data is thrown away; only its bytes per pixel matter. The null routine keeps the
  // parser silent, so a format without a pixel layout just returns 0.
  ImageData d;
  return parseImageFormat(format, d, false, nullptr) ? d.bytesPerPixel : 0;
} ZC_FAILS(0)

}  // extern "C"

int ZCX_Image_Is_Blank(ZC_KEY key) ZC_GUARDED {
  ImageItem* im = imageOf(key, "ZCX_Image_Is_Blank");
  // A key that is not an image also returns 0, so 0 alone does not prove that an image has
  // content.
  return im && im->d.blank() ? 1 : 0;
} ZC_FAILS(0)

ZC_KEY ZC_Insert_Compressed_Image(float x, float y, float z, const char* format, int w, int h,
                                  std::vector<unsigned char>&& data) ZC_GUARDED {
  // This overload takes over the caller's vector instead of copying it. It stands outside the
  // extern "C" block because two functions of one name cannot both have C linkage. The vector is
  // emptied only if the checks pass.
  return insertCompressedImage(x, y, z, format, w, h, data.data(), data.size(), &data, "ZC_Insert_Compressed_Image");
} ZC_FAILS(-1)
