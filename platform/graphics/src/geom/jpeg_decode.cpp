// JPEG images inside scenes, decoded with libjpeg. Its errors leave through longjmp, so nothing with a
// destructor lives between setjmp and the end of the decode; like PNG, the picture must have the size
// the image was inserted with, memory is the image's own buffer, and a failure leaves it blank in the
// inserted layout (which may be wider than rgb).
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

}  // namespace

bool decodeJpegImage(ImageData& d, std::string* why) {
  jpeg_decompress_struct info;
  JpegError error;
  error.message[0] = '\0';
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = onError;
  error.manager.emit_message = onMessage;
  const size_t rowBytes = size_t(d.width) * 3;
  std::vector<uint8_t>& out = d.owned;
  out.assign(size_t(d.width) * size_t(d.height) * 3, 0);
  const char* refusal = nullptr;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    d.owned.assign(d.byteCount(), 0);  // blank, in the layout the image was inserted with
    if (why) *why = std::string("broken JPEG data: ") + error.message;
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, d.compressed.data(), static_cast<unsigned long>(d.compressed.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  if (int(info.output_width) != d.width || int(info.output_height) != d.height || info.output_components != 3)
    refusal = "the JPEG's size is not the image's";
  while (!refusal && info.output_scanline < info.output_height) {
    JSAMPROW row = out.data() + size_t(info.output_scanline) * rowBytes;
    jpeg_read_scanlines(&info, &row, 1);
  }
  if (refusal) jpeg_abort_decompress(&info);
  else jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (refusal) {
    d.owned.assign(d.byteCount(), 0);
    if (why) *why = refusal;
    return false;
  }
  d.base = "rgb";
  d.bytesPerPixel = 3;
  return true;
}

}  // namespace zelvar
