// Textures for drawing: a definition's source image (or an image named directly in a colour) turned
// into RGBA texels with the definition's tiling and filter.
#include "defs/definitions.h"
#include "geom/geometry.h"
#include "options/option_parser.h"
#include "core/database.h"
#include "render/textures.h"

#include <atomic>
#include <cstring>

namespace zelvar {
namespace render {

namespace {

bool below(const Segment* s, const Segment* ancestor) {
  for (; s; s = s->owner)
    if (s == ancestor) return true;
  return false;
}

// An image item named `name`; local images only for scopes below their segment.
const ImageItem* findImage(const Segment& seg, const std::string& name, const Segment* scope, int depth) {
  if (depth > 256) return nullptr;
  for (const auto& c : seg.children) {
    if (c->dead) continue;
    if (c->kind == Kind::Image) {
      const auto* im = static_cast<const ImageItem*>(c.get());
      if (!im->d.name.empty() && SameImageName(im->d.name, name) && (!im->d.local || below(scope, &seg)))
        return im;
    } else if (c->kind == Kind::Segment) {
      if (const ImageItem* r = findImage(static_cast<const Segment&>(*c), name, scope, depth + 1)) return r;
    }
  }
  return nullptr;
}

std::shared_ptr<Texture> fromImage(const ImageData& d) {
  const uint8_t* src = d.pixels();
  const int bpp = d.bytesPerPixel;
  if (!src || d.width <= 0 || d.height <= 0 || (bpp != 1 && bpp != 3 && bpp != 4)) return nullptr;
  auto t = std::make_shared<Texture>();
  t->width = d.width;
  t->height = d.height;
  const size_t n = static_cast<size_t>(d.width) * d.height;
  // Written once: a page-sized window texture is copied per print, so neither zero-filled first nor
  // made of fresh pages.
  takeSpareBytes(t->rgba, n * 4);
  if (bpp == 4) {
    // In pieces on the drawing threads: one core does not reach the memory's pace. Each piece's
    // alpha is looked at while the piece is still in the cache.
    t->rgba.resize(n * 4);
    uint8_t* out = t->rgba.data();
    std::atomic<bool> seeThrough{false};
    parallelFor(n, size_t(1) << 18, [src, out, &seeThrough](size_t b, size_t e) {
      std::memcpy(out + b * 4, src + b * 4, (e - b) * 4);
      if (!seeThrough.load(std::memory_order_relaxed) && !opaqueTexels(out + b * 4, (e - b) * 4))
        seeThrough.store(true, std::memory_order_relaxed);
    });
    t->seeThrough = seeThrough.load();
    return t;
  }
  t->rgba.resize(n * 4);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = &src[i * bpp];
    uint8_t* o = &t->rgba[i * 4];
    if (bpp == 1) o[0] = o[1] = o[2] = s[0], o[3] = 255;
    else o[0] = s[0], o[1] = s[1], o[2] = s[2], o[3] = bpp == 4 ? s[3] : 255;
  }
  return t;
}

// The texture of an image, sampled as given; from made when it was made there already.
std::shared_ptr<const Texture> imageTexture(const ImageItem& im, bool repeat, bool filter,
                                            MadeTextures* made) {
  std::shared_ptr<Texture>* kept = made ? &made->at(&im, repeat, filter) : nullptr;
  if (kept && *kept) return *kept;
  std::shared_ptr<Texture> t = fromImage(im.d);
  if (!t) return nullptr;
  t->repeat = repeat;
  t->filter = filter;
  if (kept) *kept = t;
  return t;
}

}  // namespace

bool opaqueTexels(const uint8_t* rgba, size_t n) {
  // Two texels a word, so that the compiler runs it in wide steps.
  uint64_t all = ~uint64_t(0);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, rgba + i, 8);
    all &= w;
  }
  bool opaque = (all | 0x00FFFFFF00FFFFFFull) == ~uint64_t(0);
  for (; i + 4 <= n; i += 4) opaque = opaque && rgba[i + 3] == 255;
  return opaque;
}

std::shared_ptr<const Texture> findTexture(const std::string& name, const Segment* scope,
                                           const TextureRows* rows, MadeTextures* made, defs::DrawPath path) {
  const Segment* root = Database::get().root();
  if (!root) return nullptr;
  const defs::Definition* def = defs::findTexture(name, scope, path);
  if (!def) {
    const ImageItem* im = findImage(*root, Trim(name), scope, 0);
    return im ? imageTexture(*im, Texture().repeat, Texture().filter, made) : nullptr;
  }
  OptionList opts;
  if (!ParseOptionList(def->text, opts)) return nullptr;
  std::string source, callback, callbackData;
  bool repeat = true, filter = true;
  for (const OptionItem& o : opts) {
    if (o.name == "source" && o.value == OptionItem::Value::Scalar) source = o.scalar;
    if (o.name == "source callback" && o.value == OptionItem::Value::Scalar) callback = o.scalar;
    if (o.name == "source callback data" && o.value == OptionItem::Value::Scalar) callbackData = o.scalar;
    if (o.name == "tiling" && o.value == OptionItem::Value::Scalar) repeat = ToLower(o.scalar) != "clamp";
    if (o.name == "interpolation filter") filter = !o.no && !o.IsOff();
  }
  if (source.size() >= 2 && (source.front() == '\'' || source.front() == '"') && source.back() == source.front())
    source = source.substr(1, source.size() - 2);
  if (source.empty())
    return callback.empty() ? nullptr : sourceCallbackTexture(callback, callbackData, repeat, filter, rows);
  const ImageItem* im = findImage(*root, source, scope, 0);
  return im ? imageTexture(*im, repeat, filter, made) : nullptr;
}

}  // namespace render
}  // namespace zelvar
