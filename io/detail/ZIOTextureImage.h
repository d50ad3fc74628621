#pragma once
// Files that a scene file names by one name or by a list of URLs, the format's alternatives in
// order: the first that reads is taken; and texture images read so. One read takes each image file
// once, however many nodes and uses name it: a picture decoded for each would cost its pixels as often.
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

// Reads the first of urls (each beside referrer unless absolute; empty ones are none) for which
// read(path, &cause) is true. Each that is not read is noted with its cause, naming it as what:
// passed over for the next while another is left, left out when it is the last.
template <class Read, class Note>
bool ReadFirstUrl(const std::vector<std::string>& urls, const std::string& referrer, const std::string& what,
                  Read read, Note note) {
  size_t left = 0;
  for (const std::string& url : urls) left += url.empty() ? 0 : 1;
  const size_t named = left;
  for (const std::string& url : urls) {
    if (url.empty()) continue;
    --left;
    const std::string path = ReferencedPath(referrer, url);
    std::string cause;
    if (read(path, &cause)) return true;
    if (left > 0)
      note(what + " \"" + path + "\" is passed over for the next url: " + cause);
    else
      note(what + " \"" + path + "\" is left out: " + cause +
           (named > 1 ? " (no url of the list reads)" : ""));
  }
  return false;
}

// The images one read takes from files, by the file (its device and inode, so that two paths to one
// file are one image), and the texture definitions made of them: one for each tiling of an image.
class TextureImages {
 public:
  // The image of the first of urls that reads (each beside referrer unless absolute): one this read
  // has, or one read now into the segment library under the name newName() gives and counted in the
  // budget's pixels. Its name goes to image. Each url not read is noted as ReadFirstUrl notes it. An
  // image past the budget is left out, and so are those after it, with the budget's note the first
  // time.
  template <class NewName, class Note>
  bool ReadFirst(const std::vector<std::string>& urls, const std::string& referrer, long library,
                 NewName newName, ReadBudget& budget, std::string* image, Note note) {
    bool read = false;
    auto past = [&](const std::string& path) {
      const std::string text = budget.PixelsLeftOut("the texture image \"" + path + "\"");
      if (!text.empty()) note(text);
      // The bound leaves the other urls out too.
      return true;
    };
    ReadFirstUrl(
        urls, referrer, "the texture image",
        [&](const std::string& path, std::string* cause) {
          const Identity id = IdentityOf(path);
          if (const auto known = m_Images.find(id); known != m_Images.end()) {
            if (known->second.name.empty()) {
              *cause = known->second.cause;
              return false;
            }
            *image = known->second.name;
            return read = true;
          }
          if (budget.PixelsPast()) return past(path);
          const std::string name = newName();
          const long key = ReadImage(path, library, name, cause);
          if (key == -1) {
            m_Images[id] = {"", *cause};
            return false;
          }
          if (!budget.Pixels(Pixels(key))) {
            ZC_Delete_By_Key(key);
            return past(path);
          }
          m_Images[id] = {* image = name, ""};
          return read = true;
        },
        note);
    return read;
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
  // The image file at path read into library as name: its key; -1, with the image reader's cause, when
  // it cannot be read. The image reader opens regular files only and hands their bytes, never the
  // name, to the image library.
  static long ReadImage(const std::string& path, long library, const std::string& name, std::string* cause) {
    ZIOUtilityMagick images;
    ZInputHandlerOptions options;
    options.m_pImageName = name.c_str();
    options.m_pImageFormat = "RGBA";
    long key = -1;
    const Z_WIDE_TEXT wide{Z_UTF8(path.c_str())};
    if (images.FileInputToImageKey(wide.text(), &key, library, &options) == InputOK) return key;
    const wchar_t* why = images.GetInputInformation();
    *cause = why ? std::string(Z_UTF8(why).text()) : "it cannot be read";
    return -1;
  }
  static uint64_t Pixels(long key) {
    float x, y, z;
    int width = 0, height = 0;
    ZC_Show_Image_Size(key, &x, &y, &z, nullptr, &width, &height);
    return uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0);
  }

  // An image read, or the cause of one that cannot be (its name empty).
  struct Image {
    std::string name, cause;
  };
  std::map<Identity, Image> m_Images;
  std::map<std::pair<std::string, bool>, std::string> m_Textures;
};

// Whether a list of URLs names anything.
inline bool NamesAny(const std::vector<std::string>& urls) {
  for (const std::string& url : urls)
    if (!url.empty()) return true;
  return false;
}

}  // namespace zv_io
