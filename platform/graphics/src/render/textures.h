#ifndef ZELVAR_RENDER_TEXTURES_H
#define ZELVAR_RENDER_TEXTURES_H
// Textures as the renderer samples them: the definition named in a colour, resolved at draw time
// from the definitions visible at `scope` (local ones first, then global).
#include "core/item.h"
#include "render/raster.h"

#include <memory>
#include <string>

namespace zelvar {
namespace render {

// Null when no texture of that name is defined or its source gives no pixels.
std::shared_ptr<const Texture> findTexture(const std::string& name, const Segment* scope);

}  // namespace render
}  // namespace zelvar

#endif
