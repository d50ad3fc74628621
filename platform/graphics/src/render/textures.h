#ifndef ZELVAR_RENDER_TEXTURES_H
#define ZELVAR_RENDER_TEXTURES_H
// Textures as the renderer samples them: the definition named in a colour, resolved at draw time
// from the definitions visible at `scope` (local ones first, then global). A definition's source is an
// image by name or an image-source function ("source callback = name, source callback data = p"),
// which is asked for the size and then for the rows the drawing needs.
#include "core/item.h"
#include "render/raster.h"

#include <memory>
#include <string>

namespace zelvar {
namespace render {

// A texture stretched over `span` rows of which rows [first, last) (counted from the span's top) are
// drawn: a source pulled through a function is asked for the texel rows those rows sample only.
struct TextureRows {
  int span = 0, first = 0, last = 0;
};

// Null when no texture of that name is defined or its source gives no pixels. Without `rows` every
// row is pulled.
std::shared_ptr<const Texture> findTexture(const std::string& name, const Segment* scope,
                                           const TextureRows* rows = nullptr);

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
