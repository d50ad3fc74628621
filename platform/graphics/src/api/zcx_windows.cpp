// Host extensions for windows and pictures: registered host windows, update interruption, and the
// picture of a driver written to a PPM, JPEG or PNG file.
#include "zelvar/zcx.h"

#include "api/call_guard.h"
#include "core/segments.h"
#include "render/drivers.h"
#include "render/update.h"
#include "system/errors.h"
#include "zelvar/atomic_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

using namespace zelvar;

namespace {

// The tail must be given in lower case, as just the characters of s are lowered: "A.JPG" ends with
// ".jpg". The cast to unsigned char is needed because tolower is undefined for negative values
// other than EOF.
bool endsWith(const std::string& s, const char* tail) {
  const std::string t(tail);
  if (s.size() < t.size()) return false;
  for (size_t i = 0; i < t.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - t.size() + i])) != t[i]) return false;
  return true;
}

// Writes a binary PPM: a text header, then the rows from y 0 on with three bytes a pixel. The
// frame's fourth byte is left out, since the format has no alpha.
bool writePpm(std::FILE* f, const render::Frame& fr) {
  if (std::fprintf(f, "P6\n%d %d\n255\n", fr.width, fr.height) < 0) return false;
  std::vector<uint8_t> row(static_cast<size_t>(fr.width) * 3);
  for (int y = 0; y < fr.height; ++y) {
    for (int x = 0; x < fr.width; ++x) {
      const uint8_t* p = fr.pixel(x, y);
      row[x * 3] = p[0], row[x * 3 + 1] = p[1], row[x * 3 + 2] = p[2];
    }
    // A short write, as on a full disk, ends the picture at once, and the caller then does not
    // commit the file.
    if (std::fwrite(row.data(), 1, row.size(), f) != row.size()) return false;
  }
  return true;
}

bool writePng(std::FILE* f, const render::Frame& fr) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // libpng reports failures by longjmp; nothing with a destructor lives between here and the end.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(fr.width), static_cast<png_uint_32>(fr.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Each row is handed over in place from its first pixel, so the pixels of a row must lie side by
  // side with four bytes each, as the 8-bit RGBA header says.
  for (int y = 0; y < fr.height; ++y) png_write_row(png, const_cast<png_bytep>(fr.pixel(0, y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The manager must stay the first member: libjpeg knows just a pointer to it, and onJpegError
// casts that pointer back to the whole struct to reach the jump buffer.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// The library requires that error_exit does not return, and its default handler ends the process.
// The jump lands in writeJpeg, which cleans up and returns false.
void onJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Drops warnings and trace messages, which the default handler would print to stderr.
void onJpegMessage(j_common_ptr, int) {}

// libjpeg leaves through longjmp on a failure (a full disk): the row buffer is made before setjmp, so
// nothing with a destructor begins between there and the end.
bool writeJpeg(std::FILE* f, const render::Frame& fr) {
  std::vector<uint8_t> row(static_cast<size_t>(fr.width) * 3);
  jpeg_compress_struct info;
  JpegError error;
  // The error manager goes in before jpeg_create_compress, because creation itself can fail and
  // reports through info.err.
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = onJpegError;
  error.manager.emit_message = onJpegMessage;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, f);
  info.image_width = static_cast<JDIMENSION>(fr.width);
  info.image_height = static_cast<JDIMENSION>(fr.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 92, TRUE);
  jpeg_start_compress(&info, TRUE);
  // The library moves next_scanline on as rows are written, so the loop needs no counter of its
  // own.
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < fr.width; ++x) {
      const uint8_t* p = fr.pixel(x, y);
      row[x * 3] = p[0], row[x * 3 + 1] = p[1], row[x * 3 + 2] = p[2];
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // An error flag left on the stream makes the result false even when the library itself raised
  // nothing.
  return std::ferror(f) == 0;
}

}  // namespace

extern "C" {

void ZCX_Register_Window(void* handle, int width, int height) ZC_GUARDED {
  render::registerWindow(handle, width, height);
} ZC_FAILS()

const unsigned char* ZCX_Window_Pixels(void* handle) ZC_GUARDED {
  return render::windowPixels(handle);
} ZC_FAILS(nullptr)

int ZCX_Set_Window_Display(void* handle, void* display) ZC_GUARDED {
  return render::setWindowDisplay(handle, display) ? 1 : 0;
} ZC_FAILS(0)

int ZCX_Present_Window(void* handle) ZC_GUARDED { return render::presentWindow(handle) ? 1 : 0; } ZC_FAILS(0)

void ZCX_Interrupt_Update(void) ZC_GUARDED { render::interruptUpdate(); } ZC_FAILS()

int ZCX_Write_Driver_Picture(const char* driver, const char* file) ZC_GUARDED {
  const char* routine = "ZCX_Write_Driver_Picture";
  if (!driver || !file) {
    reportError(category::kDrivers, specific::kBadArgument, kError, "null argument", routine);
    return 0;
  }
  Segment* seg = findSegmentAt(driver, routine);
  Segment* d = seg ? render::driverSegmentOf(*seg) : nullptr;
  render::DriverState* st = d ? render::driverState(*d) : nullptr;
  // A null from any of the three steps above ends here, as does a driver whose frame still has no
  // size.
  if (!st || st->frame.width <= 0 || st->frame.height <= 0) {
    reportError(category::kDrivers, specific::kNotFound, kError, "no picture drawn by that driver", routine);
    return 0;
  }
  // The system's reason goes into the report and stays in errno, so that a host can say why in words.
  AtomicFile f(file);
  if (!f.file()) {
    const int error = f.error() ? f.error() : EIO;
    reportError(category::kDrivers, specific::kNotFound, kError,
                std::string("cannot write \"") + file + "\": " + std::strerror(error), routine);
    // Set after the report, because the calls made while reporting may change errno.
    errno = error;
    return 0;
  }
  const render::Frame& fr = st->frame;
  bool ok;
  // The ending of the name picks the format, and a name with no known ending, or none, is written
  // as PNG.
  if (endsWith(file, ".ppm")) ok = writePpm(f.file(), fr);
  else if (endsWith(file, ".jpg") || endsWith(file, ".jpeg")) ok = writeJpeg(f.file(), fr);
  else ok = writePng(f.file(), fr);
  // A failed writer skips commit, so a half-written picture is not put in place.
  if (!ok || !f.commit()) {
    // The error can be 0 here, for instance when an encoder failed without a system reason; the
    // report then gives no reason and errno becomes 0.
    const int error = f.error();
    const std::string reason = error ? std::string(": ") + std::strerror(error) : std::string();
    reportError(category::kDrivers, specific::kInternal, kError,
                std::string("writing \"") + file + "\" failed" + reason, routine);
    errno = error;
    return 0;
  }
  return 1;
} ZC_FAILS(0)

}  // extern "C"
