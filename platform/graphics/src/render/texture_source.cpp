// Textures pulled row by row from a host's image-source function, as two-pass printing feeds a raster
// kept in compressed bands: only the rows a drawing samples are asked for, in rising order, on the
// updating thread (the rasterizer's workers never call out).
#include "callbacks/registry.h"
#include "options/option_parser.h"
#include "render/textures.h"
#include "zelvar/zc_defs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zelvar {
namespace render {

namespace {

std::string unquoted(const std::string& text) {
  std::string t = Trim(text);
  if (t.size() >= 2 && (t.front() == '\'' || t.front() == '"') && t.back() == t.front()) t = t.substr(1, t.size() - 2);
  return t;
}

// The pointer of "source callback data": handed back to the host, never read here.
void* pointerFromText(const std::string& text) {
  std::string t = unquoted(text);
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')') t = t.substr(1, t.size() - 2);
  if (t.empty()) return nullptr;
  char* end = nullptr;
  const unsigned long long p = std::strtoull(t.c_str(), &end, 0);
  return end && *end == '\0' ? reinterpret_cast<void*>(static_cast<uintptr_t>(p)) : nullptr;
}

// The texel rows a stretch over rows.span destination rows samples for rows [first, last): nearest
// or both rows of the bilinear filter, wrapped or clamped as the sampler does.
std::vector<int> rowsNeeded(int height, const TextureRows& rows, bool repeat, bool filter) {
  std::vector<char> want(static_cast<size_t>(height), 0);
  const int first = std::max(0, rows.first), last = std::min(rows.span, rows.last);
  auto mark = [&](int y) {
    y = repeat ? ((y % height) + height) % height : std::min(height - 1, std::max(0, y));
    want[static_cast<size_t>(y)] = 1;
  };
  for (int y = first; y < last; ++y) {
    const float v = (y + 0.5f) / static_cast<float>(rows.span);
    if (filter) {
      const int y0 = static_cast<int>(std::floor(v * height - 0.5f));
      mark(y0);
      mark(y0 + 1);
    } else {
      mark(static_cast<int>(v * height));
    }
  }
  std::vector<int> out;
  for (int y = 0; y < height; ++y)
    if (want[static_cast<size_t>(y)]) out.push_back(y);
  return out;
}

}  // namespace

std::shared_ptr<Texture> sourceCallbackTexture(const std::string& routine, const std::string& data, bool repeat,
                                               bool filter, const TextureRows* rows) {
  const auto fn = reinterpret_cast<ZC_Image_Source_Routine>(routineFromText(unquoted(routine)));
  if (!fn) return nullptr;
  void* user = pointerFromText(data);
  int w = 0, h = 0, has = 0;
  fn(0, &w, &h, &has, nullptr, user);
  if (w <= 0 || h <= 0 || w > 65536 || h > 65536) return nullptr;

  std::vector<int> wanted;
  if (rows && rows->span > 0) {
    wanted = rowsNeeded(h, *rows, repeat, filter);
  } else {
    if (static_cast<size_t>(w) * h > kMaxTextureTexels) return nullptr;
    wanted.resize(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) wanted[y] = y;
  }
  auto t = std::make_shared<Texture>();
  t->width = w;
  t->height = h;
  t->repeat = repeat;
  t->filter = filter;
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  t->rgba.assign(wanted.size() * rowBytes, 0);
  if (wanted.size() != static_cast<size_t>(h)) t->rowAt.assign(static_cast<size_t>(h), -1);
  for (size_t k = 0; k < wanted.size(); ++k) {
    int rw = w, rh = h;
    has = 0;
    void* px = nullptr;
    fn(wanted[k], &rw, &rh, &has, &px, user);
    // A row of another size than announced is not trusted to be long enough.
    if (has == 1 && px && rw == w && rh == h) {
      std::memcpy(&t->rgba[k * rowBytes], px, rowBytes);
      if (!t->seeThrough) t->seeThrough = !opaqueTexels(&t->rgba[k * rowBytes], rowBytes);
    }
    if (!t->rowAt.empty()) t->rowAt[static_cast<size_t>(wanted[k])] = static_cast<int32_t>(k);
  }
  return t;
}

}  // namespace render
}  // namespace zelvar
