#pragma once
// Texture images that a scene file names by one file or by a list of URLs, the format's alternatives
// in order: the first that reads is taken. One read takes each file once, however many nodes and uses
// name it: a picture decoded for each would cost its pixels as often.
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Z_UTF8.h"
#include "foundation/Z_WIDE_TEXT.h"
#include "io/ZIOUtilityMagick.h"
#include "io/detail/ZIOReadBudget.h"
#include "io/detail/ZIOReferencedFile.h"
#include "zelvar/zc.h"

namespace zv_io {

// The images one read takes from files, by the file (its device and inode, so that two paths to one
// file are one image), and the texture definitions made of them: one for each tiling of an image.
class TextureImages {
 public:
  // The image of the first of urls that reads (each beside referrer unless absolute): one this read
  // has, or one read now into the segment library under the name newName() gives and counted in the
  // budget's pixels. Its name goes to image; the paths tried and not read go to unread. Empty URLs are
  // none. An image past the budget is left out, and so are those after it, with note set the first
  // time.
  template <class NewName>
  bool ReadFirst(const std::vector<std::string>& urls, const std::string& referrer, long library,
                 NewName newName, ReadBudget& budget, std::string* image, std::vector<std::string>* unread,
                 std::string* note) {
    for (const std::string& url : urls) {
      if (url.empty()) continue;
      const std::string path = ReferencedPath(referrer, url);
      const Identity id = IdentityOf(path);
      if (const auto known = m_Images.find(id); known != m_Images.end()) {
        if (!known->second.empty()) {
          *image = known->second;
          return true;
        }
        unread->push_back(path);
        continue;
      }
      if (budget.PixelsPast()) {
        *note = budget.PixelsLeftOut("the texture image \"" + path + "\"");
        return false;
      }
      const std::string name = newName();
      const long key = ReadImage(path, library, name);
      if (key == -1) {
        m_Images[id].clear();
        unread->push_back(path);
        continue;
      }
      if (!budget.Pixels(Pixels(key))) {
        ZC_Delete_By_Key(key);
        *note = budget.PixelsLeftOut("the texture image \"" + path + "\"");
        return false;
      }
      m_Images[id] = *image = name;
      return true;
    }
    return false;
  }

  // The texture of image tiled as asked: defined by define(name) the first time (named as the image
  // is, or by newName() for another tiling of it), the same name after.
  template <class NewName, class Define>
  std::string Texture(const std::string& image, bool repeat, NewName newName, Define define) {
    std::string& name = m_Textures[{image, repeat}];
    if (name.empty()) {
      name = m_Textures.count({image, !repeat}) ? newName() : image;
      define(name);
    }
    return name;
  }

 private:
  // A file's device and inode; a path that names no file stands for itself.
  using Identity = std::pair<std::pair<uint64_t, uint64_t>, std::string>;
  static Identity IdentityOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return {{uint64_t(st.st_dev), uint64_t(st.st_ino)}, {}};
    return {{0, 0}, path};
  }
  // The image file at path read into library as name: its key, -1 when it cannot be read. The image
  // reader opens regular files only and hands their bytes, never the name, to the image library.
  static long ReadImage(const std::string& path, long library, const std::string& name) {
    ZIOUtilityMagick images;
    ZInputHandlerOptions options;
    options.m_pImageName = name.c_str();
    options.m_pImageFormat = "RGBA";
    long key = -1;
    const Z_WIDE_TEXT wide{Z_UTF8(path.c_str())};
    return images.FileInputToImageKey(wide.text(), &key, library, &options) == InputOK ? key : -1;
  }
  static uint64_t Pixels(long key) {
    float x, y, z;
    int width = 0, height = 0;
    ZC_Show_Image_Size(key, &x, &y, &z, nullptr, &width, &height);
    return uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0);
  }

  std::map<Identity, std::string> m_Images;  // "" for a file that cannot be read
  std::map<std::pair<std::string, bool>, std::string> m_Textures;
};

// Whether a list of URLs names anything.
inline bool NamesAny(const std::vector<std::string>& urls) {
  for (const std::string& url : urls)
    if (!url.empty()) return true;
  return false;
}

}  // namespace zv_io
