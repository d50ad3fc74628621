// PNG images inside scenes, decoded with libpng's simplified interface (which keeps its longjmp inside
// libpng). The bounds are the TGA reader's: the picture must have the size the image was inserted
// with, so memory is the image's own buffer and nothing a file's header claims beyond it.
#include "geom/text.h"

#include <png.h>

namespace zelvar {

bool decodePngImage(ImageData& d, std::string* why) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  auto refuse = [&](const std::string& reason) {
    if (why) *why = reason;
    png_image_free(&image);
    return false;
  };
  if (!png_image_begin_read_from_memory(&image, d.compressed.data(), d.compressed.size()))
    return refuse(std::string("not a readable PNG: ") + image.message);
  if (image.width != static_cast<png_uint_32>(d.width) || image.height != static_cast<png_uint_32>(d.height))
    return refuse("the PNG is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                  " pixels, the image " + std::to_string(d.width) + " x " + std::to_string(d.height));
  const bool gray = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // Grey with alpha has no layout of its own here: it becomes rgba.
  image.format = alpha ? PNG_FORMAT_RGBA : gray ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  const int bytes = alpha ? 4 : gray ? 1 : 3;
  std::vector<uint8_t> pixels(size_t(d.width) * size_t(d.height) * size_t(bytes));
  if (PNG_IMAGE_SIZE(image) != pixels.size()) return refuse("inconsistent PNG header");
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
    return refuse(std::string("broken PNG data: ") + image.message);
  d.base = alpha ? "rgba" : gray ? "grayscale" : "rgb";
  d.bytesPerPixel = bytes;
  d.owned = std::move(pixels);
  return true;
}

}  // namespace zelvar
