#ifndef ZELVAR_RENDER_TEXTURES_H
#define ZELVAR_RENDER_TEXTURES_H
// Textures as the renderer samples them: the definition named in a colour, resolved at draw time
// from the definitions visible at `scope` (local ones first, then global). A definition's source is an
// image by name or an image-source function ("source callback = name, source callback data = p"),
// which is asked for the size and then for the rows the drawing needs.
#include "core/item.h"
#include "defs/definitions.h"
#include "render/raster.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace zelvar {
namespace render {

// A texture stretched over `span` rows of which rows [first, last) (counted from the span's top) are
// drawn: a source pulled through a function is asked for the texel rows those rows sample only.
struct TextureRows {
  int span = 0, first = 0, last = 0;
};

// The textures one drawing made from images, by image and sampling: every shape that samples an image
// (each use of a shared part, each node of a file that names one picture) shares one copy of its
// texels rather than making its own. Lives no longer than the drawing, as a host may change the
// pixels of an image it lends between two of them.
class MadeTextures {
 public:
  std::shared_ptr<Texture>& at(const void* image, bool repeat, bool filter) {
    return made_[std::make_tuple(image, repeat, filter)];
  }

 private:
  std::map<std::tuple<const void*, bool, bool>, std::shared_ptr<Texture>> made_;
};

// Null when no texture of that name is defined or its source gives no pixels. Without `rows` every
// row is pulled. With `made`, a texture of an image already made there is taken again. `path` is what
// the scope is drawn by, whose segments' own definitions count after the scope's and its owners'.
std::shared_ptr<const Texture> findTexture(const std::string& name, const Segment* scope,
                                           const TextureRows* rows = nullptr, MadeTextures* made = nullptr,
                                           defs::DrawPath path = {});

// The texture of an image-source function: `routine` names a registered function (by name or by its
// address; nothing else is called), `data` is the pointer text passed back to it unread. Null when
// the routine is not registered or the size it gives is empty or too large.
std::shared_ptr<Texture> sourceCallbackTexture(const std::string& routine, const std::string& data, bool repeat,
                                               bool filter, const TextureRows* rows);

// Whether every texel of n bytes of RGBA (n a multiple of 4) has alpha 255.
bool opaqueTexels(const uint8_t* rgba, size_t n);

// Largest texture pulled whole (texels): 64 M, 256 MB. A window background pulls only its rows.
constexpr size_t kMaxTextureTexels = size_t(1) << 26;

}  // namespace render
}  // namespace zelvar

#endif
