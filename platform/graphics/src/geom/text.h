#ifndef ZELVAR_GEOM_TEXT_H
#define ZELVAR_GEOM_TEXT_H
// Text encodings and the text layout that extents and drawing share.
#include "geom/geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelvar {

// Malformed sequences become U+FFFD; never reads past the input.
std::string utf16ToUtf8(const std::vector<uint16_t>& in);
std::vector<uint16_t> utf8ToUtf16(const std::string& in);
std::u32string textCodePoints(const TextData& t);

// Bytes of the stored text: UTF-8 bytes, or two per 16-bit unit.
int textByteLength(const TextData& t);

// Stroke-font metrics as fractions of the font size (the em): every character advances 6/9, capitals
// reach 7/9 above the baseline and descenders 2/9 below it.
constexpr double kGlyphAdvance = 6.0 / 9.0;
constexpr double kGlyphCapHeight = 7.0 / 9.0;
constexpr double kGlyphDescent = 2.0 / 9.0;

// A text's lines: it breaks at each line feed (U+000A); the lines stack downwards, lineSpacing ems apart.
std::vector<std::u32string> textLineList(const std::u32string& text);

// Extent of a text in ems: its widest line's advances (the outline font's, or the stroke font's) ×
// spacing; height 1 for one line, and lineSpacing more for each line after it.
void textExtentEm(const std::u32string& text, double spacing, double& width, double& height, double lineSpacing = 1);

// Takes in an image's compressed data at insertion. PNG and JPEG are checked as far as their headers
// (size, layout) and left pending, decoded on their first use (ImageData::pixels); TGA, which has no
// check short of its decode, is decoded now. False when the data is refused, with the reason in *why;
// the image then keeps a blank buffer in the layout it was inserted with.
bool takeCompressedImage(ImageData& d, std::string* why);
bool readPngHeader(ImageData& d, std::string* why);
bool readJpegHeader(ImageData& d, std::string* why);
// Decode pixels into the image's buffer in the layout its header gave; false, with the reason, when the
// data fails.
bool decodePngImage(const ImageData& d, std::string* why);
bool decodeJpegImage(const ImageData& d, std::string* why);
// The width and height a TGA, PNG or JPEG header gives; false when the data holds none.
bool compressedImageSize(const std::string& compression, const uint8_t* data, size_t size, int& width, int& height);

}  // namespace zelvar

#endif
