#ifndef ZELVAR_DEFS_DEFINITIONS_H
#define ZELVAR_DEFS_DEFINITIONS_H
// Named definitions: textures, shaders and named styles (global, or local to a segment's subtree),
// glyphs and line styles (global). Names compare without regard to case; later definitions of a name
// replace earlier ones in place.
#include "core/item.h"

#include <string>
#include <vector>

namespace zelvar {
namespace defs {

struct Definition {
  std::string name;   // as given
  std::string text;   // texture definition, shader options, line-style definition
  std::string extra;  // shader source
  Key target = kNoKey;  // named style: the segment's original key
  std::vector<int8_t> bytes;  // glyph
};

struct Scope : Extension {
  std::vector<Definition> textures, shaders, namedStyles;
};

Scope& globalScope();
// The segment's own definitions; null when it has none and create is false.
Scope* scopeOf(Segment& seg, bool create);

std::vector<Definition>& glyphs();
std::vector<Definition>& lineStyles();

void define(std::vector<Definition>& list, Definition d);
bool undefine(std::vector<Definition>& list, const std::string& name);
const Definition* find(const std::vector<Definition>& list, const std::string& name);

// The items a segment is drawn by, outermost first, as a walk enters them: segments, includes and
// references.
struct DrawPath {
  const Item* const* items = nullptr;
  size_t count = 0;
};

// The texture definition visible at `scope`: local ones from the segment outwards, then those of the
// segments it is drawn by (a scene's own textures reach the library parts it includes), then global.
const Definition* findTexture(const std::string& name, const Segment* scope, DrawPath path = {});
const Definition* findShader(const std::string& name, const Segment* scope);
const Definition* findNamedStyle(const std::string& name, const Segment* scope);

}  // namespace defs
}  // namespace zelvar

#endif
