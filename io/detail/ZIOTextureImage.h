#pragma once
// Texture images that a scene file names by one file or by a list of URLs, the format's alternatives
// in order: the first that reads is taken.
#include <string>
#include <vector>

#include "foundation/Z_UTF8.h"
#include "foundation/Z_WIDE_TEXT.h"
#include "io/ZIOUtilityMagick.h"
#include "io/detail/ZIOReferencedFile.h"

namespace zv_io {

// Reads the first of urls that is an image (each beside referrer unless absolute) into the segment
// library under the image name; the paths tried and not read go to unread. Empty URLs are none.
inline bool ReadFirstTextureImage(const std::vector<std::string>& urls, const std::string& referrer, long library,
                                  const std::string& name, std::vector<std::string>* unread) {
  for (const std::string& url : urls) {
    if (url.empty()) continue;
    const std::string path = ReferencedPath(referrer, url);
    // The image reader opens regular files only and hands their bytes, never the name, to the
    // image library.
    ZIOUtilityMagick images;
    ZInputHandlerOptions options;
    options.m_pImageName = name.c_str();
    options.m_pImageFormat = "RGBA";
    long image = -1;
    const Z_WIDE_TEXT wide{Z_UTF8(path.c_str())};
    if (images.FileInputToImageKey(wide.text(), &image, library, &options) == InputOK) return true;
    unread->push_back(path);
  }
  return false;
}

// Whether a list of URLs names anything.
inline bool NamesAny(const std::vector<std::string>& urls) {
  for (const std::string& url : urls)
    if (!url.empty()) return true;
  return false;
}

}  // namespace zv_io
