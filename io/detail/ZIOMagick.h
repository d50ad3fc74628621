#pragma once
// The one way into the image library. A file is opened by us (regular files only, size bounded) and
// its bytes go to the library with the coder its extension names, so no name ever reaches the
// library (where a leading "|", a "coder:" prefix or "@" would run a command or read other files).
#include <cstddef>
#include <string>
#include <vector>

#include "foundation/ZExport.h"

namespace zv_io {

// Largest image file read, in bytes.
constexpr unsigned long long kMaxImageFile = 256ull << 20;

// The library's coder for a file name's extension ("PNG", "JPEG", ...), "" for any other.
Z_API std::string MagickCoderFor(const std::string& path);

// The largest picture the library decodes, as the image library's limits on this system allow: its
// pixels and its longest side, each bound included. A larger one is refused, naming both.
struct MagickBounds {
  unsigned long long pixels, side;
};
Z_API MagickBounds MagickDecodeBounds();

struct MagickPixels {
  int width = 0, height = 0;
  std::string format;               // "grayscale", "RGBA", "RGB", "jpeg" or "tga"
  std::vector<unsigned char> data;  // pixels, or the file's own bytes for "jpeg" and "tga"
};

// Reads an image file; false (error text set) for a name, file or content the library refuses.
// JPEG and TGA pictures keep their bytes unless decoded is set, which gives their pixels as well; a
// colour JPEG is then known from its header alone, without decoding its pixels.
Z_API bool MagickRead(const std::string& path, MagickPixels* out, std::string* error, bool decoded = false);
// Encodes pixels ("RGB" or "RGBA" map, 8 bits) with the coder of the path's extension and writes the
// file by temporary and rename; false, and an old file kept, on any failure, with error saying why
// ("Cannot write PNG file /x/a.png: Permission denied").
Z_API bool MagickWrite(const std::string& path, int width, int height, const char* map,
                 const std::vector<unsigned char>& pixels, std::string* error);

}  // namespace zv_io
