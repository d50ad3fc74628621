// JPEG images inside scenes, decoded with libjpeg. Its errors leave through longjmp, so nothing with a
// destructor lives between setjmp and the end of a read; like PNG, the picture must have the size the
// image was inserted with, and memory is the image's own buffer.
#include "geom/text.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace zelvar {

namespace {

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr info) {
  JpegError* e = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, e->message);
  std::longjmp(e->jump, 1);
}

void onMessage(j_common_ptr, int) {}

// Reads the header (the image's size, colours libjpeg gives as rgb) and, when `decode` is set, the
// pixels into the image's buffer.
bool readJpeg(const ImageData& d, bool decode, std::string* why) {
  jpeg_decompress_struct info;
  JpegError error;
  error.message[0] = '\0';
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = onError;
  error.manager.emit_message = onMessage;
  const char* refusal = nullptr;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    if (why) *why = std::string("broken JPEG data: ") + error.message;
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, d.compressed.data(), static_cast<unsigned long>(d.compressed.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(&info);
  // The colour spaces libjpeg converts to rgb; others would fail only once the pixels are asked for.
  const J_COLOR_SPACE from = info.jpeg_color_space;
  if (from != JCS_YCbCr && from != JCS_RGB && from != JCS_GRAYSCALE)
    refusal = "the JPEG's colours have no rgb form";
  else if (int(info.output_width) != d.width || int(info.output_height) != d.height || info.output_components != 3)
    refusal = "the JPEG's size is not the image's";
  if (!refusal && decode) {
    const size_t rowBytes = size_t(d.width) * 3;
    d.owned.assign(size_t(d.width) * size_t(d.height) * 3, 0);
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = d.owned.data() + size_t(info.output_scanline) * rowBytes;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  if (refusal && why) *why = refusal;
  return !refusal;
}

}  // namespace

bool readJpegHeader(ImageData& d, std::string* why) {
  if (!readJpeg(d, false, why)) return false;
  d.base = "rgb";
  d.bytesPerPixel = 3;
  return true;
}

bool decodeJpegImage(const ImageData& d, std::string* why) { return readJpeg(d, true, why); }

}  // namespace zelvar
