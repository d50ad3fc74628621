// The VRML reader's shape and appearance nodes: Shape, Appearance, Material, ImageTexture and
// PixelTexture, FontStyle and Text.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/detail/ZLocaleSwitch.h"
#include "foundation/detail/ZOpenSegment.h"
#include "io/ZIOManager.h"
#include "io/detail/ZIOHexPixel.h"
#include "io/detail/ZIOQuotedText.h"
#include "io/detail/ZIOTextSize.h"
#include "io/detail/ZIOTextureImage.h"
#include "io/detail/ZIOTextureParameter.h"
#include "io/detail/ZIOVrmlShapes.h"
#include "zelvar/zc.h"

namespace zv_io::vrml {

using zv_detail::ZOpenKey;

namespace {

// A colour channel of the faces ("faces = emission"), each value clamped to [0, 1].
void SetFaceChannel(Reader& r, long key, const char* channel, const float* v) {
  const Within open(r.GetChain(), key);
  ZC_Set_Color_By_Value(channel, "RGB", Clamp01(v[0]), Clamp01(v[1]), Clamp01(v[2]));
}

}  // namespace

bool Material::Parse(long key, Reader& r) {
  // The defaults a value that is not finite gives way to.
  static const float kGrey[] = {0.8f, 0.8f, 0.8f}, kNone[] = {0, 0, 0}, kFifth[] = {0.2f};
  bool diffuse = false;
  float specular[3] = {0, 0, 0};
  const bool ok = ReadFields<kDiffuseColor>(r, [&](std::string_view t) {
    float v[3];
    if (Is(t, "diffuseColor")) {
      if (!r.MaterialValue("diffuseColor", v, 3, kGrey)) return kFailed;
      const Within open(r.GetChain(), key);
      ZC_Set_Color_By_Value("edges,faces,lines,text", "RGB", Clamp01(v[0]), Clamp01(v[1]), Clamp01(v[2]));
      diffuse = true;
      return kHandled;
    }
    if (Is(t, "transparency") || Is(t, "shininess")) {
      const bool transparency = Is(t, "transparency");
      if (!r.MaterialValue(transparency ? "transparency" : "shininess", v, 1, transparency ? kNone : kFifth))
        return kFailed;
      if (v[0] <= 0) return kHandled;
      char text[160];
      {
        zv_detail::ZLocaleSwitch c;
        const float x = Clamp01(v[0]);
        if (transparency)
          std::snprintf(text, sizeof text, "faces = (transmission = (R = %f G = %f B = %f))", x, x, x);
        else
          std::snprintf(text, sizeof text, "faces = (gloss = %f)", x * 128);
      }
      const Within open(r.GetChain(), key);
      ZC_Set_Color(text);
      return kHandled;
    }
    if (Is(t, "emissiveColor")) {
      if (!r.MaterialValue("emissiveColor", v, 3, kNone)) return kFailed;
      SetFaceChannel(r, key, "faces = emission", v);
      return kHandled;
    }
    if (Is(t, "specularColor")) {
      if (!r.MaterialValue("specularColor", v, 3, kNone)) return kFailed;
      std::copy(v, v + 3, specular);
      return kHandled;
    }
    if (Is(t, "ambientIntensity")) return Result(r.MaterialValue("ambientIntensity", v, 1, kFifth));
    return kUnknown;
  });
  // The format's highlight is the specular colour, none by default: a light face toward the light
  // keeps its hue.
  if (ok) SetFaceChannel(r, key, "faces = specular", specular);
  // A material that leaves its diffuse colour out has the format's default, light grey, rather
  // than the view's colour for unstyled faces.
  if (ok && !diffuse) {
    const Within open(r.GetChain(), key);
    ZC_Set_Color_By_Value("edges,faces,lines,text", "RGB", 0.8f, 0.8f, 0.8f);
  }
  if (ok) r.MarkLit(key);
  return ok;
}
bool Appearance::Parse(long key, Reader& r) {
  return ReadFields<kMaterial>(r, [&](std::string_view t) {
    if (Is(t, "texture") || Is(t, "textureTransform")) return Result(r.Texture(key));
    bool ok;
    if (Is(t, "material") && r.Usual<Material>("Material", key, &ok)) return Result(ok);
    std::string_view n;
    if (!r.Token(&n)) return kFailed;
    return Result(r.ParseNode(n, key));
  });
}

bool Shape::Parse(long key, Reader& r) {
  // Open while its appearance and geometry are read into it.
  if (m_InPlace) {
    const Within open(r.GetChain(), key);
    return Build(key, r);
  }
  const NewChild child(r.GetChain(), key);
  return Build(child.Key(), r);
}

bool Shape::Build(long sub, Reader& r) {
  Reader::ShapeRead& shape = r.CurrentShape();
  const Reader::ShapeRead outer = shape;
  shape = Reader::ShapeRead();
  shape.segment = sub;
  const bool ok = ReadFields<kAppearance, kGeometry>(r, [&](std::string_view t) {
    const bool appearance = Is(t, "appearance");
    if (!appearance && !Is(t, "geometry")) return kUnknown;
    bool read;
    if (appearance && r.Usual<Appearance>("Appearance", sub, &read)) {
      shape.appearance = true;
      return Result(read);
    }
    std::string_view n;
    if (!r.Token(&n)) return kFailed;
    read = r.ParseNode(n, sub);
    if (appearance) shape.appearance = true;
    return Result(read);
  });
  // Geometry given before the appearance is built now that the texture is known.
  if (shape.waiting.kind != zv_detail::SceneSolid::kNone) r.BuildSolid(sub, shape.waiting, r.Textured(sub));
  const bool lit = r.Lit(sub);
  shape = outer;
  // No material: unlit white, or the texture's or the Color node's own colours unlit.
  if (ok && !lit) {
    const Within open(r.GetChain(), sub);
    ZC_Set_Rendering_Options("no lighting");
    ZC_Set_Color_By_Value(r.Textured(sub) ? "edges,lines,text" : "edges,faces,lines,text", "RGB", 1, 1, 1);
  }
  // A definition that shows nothing keeps nothing: a USE styles such a one, and this appearance
  // would colour the parent.
  if (ok && m_InPlace && !ShowsItself(sub)) ZC_Flush_Contents(".", "everything");
  return ok;
}

namespace {

std::string NewTextureName() { return "vrml_texture" + std::to_string(zv_io::NextTextureNumber()); }

const char* Tiling(bool s, bool t) { return s && t ? "tiling = repeat" : "tiling = clamp"; }

void ApplyTexture(Reader& r, long key, const std::string& texture) {
  const Within open(r.GetChain(), key);
  ZC_Set_Color(("faces = " + texture).c_str());
  r.MarkTextured(key);
}

}  // namespace

bool ImageTexture::Parse(long key, Reader& r) {
  std::vector<std::string> urls;
  bool repeatS = false, repeatT = false;
  const bool ok = ReadFields(r, [&](std::string_view t) {
    if (Is(t, "url")) return Result(r.Strings(&urls));
    if (Is(t, "repeatS")) return Result(r.Bool(&repeatS));
    if (Is(t, "repeatT")) return Result(r.Bool(&repeatT));
    return kUnknown;
  });
  if (!ok) return false;
  r.LastTexture().clear();
  if (!zv_io::NamesAny(urls)) return true;
  const long textures = ZC_Create_Segment(kTextures);
  // Each file once per read, with one definition for each tiling of it.
  std::string image;
  zv_io::TextureImages& images = r.GetChain().images;
  if (!images.ReadFirst(urls, r.Base(), textures, NewTextureName, r.GetChain().budget, &image,
                        [&](const std::string& note) { r.Info(note); }))
    return true;
  const std::string name =
      images.Texture(image, repeatS && repeatT, NewTextureName, [&](const std::string& texture) {
        ZC_Define_Texture(texture.c_str(), (std::string(" ") + Tiling(repeatS, repeatT) +
                                            ", no interpolation filter,source = " + image)
                                               .c_str());
      });
  ApplyTexture(r, key, name);
  r.LastTexture() = name;
  return true;
}

bool PixelTexture::Parse(long key, Reader& r) {
  bool repeatS = false, repeatT = false;
  const bool ok = ReadFields(r, [&](std::string_view t) {
    if (Is(t, "image")) return Result(Image(r));
    if (Is(t, "repeatS")) return Result(r.Bool(&repeatS));
    if (Is(t, "repeatT")) return Result(r.Bool(&repeatT));
    return kUnknown;
  });
  if (!ok) return false;
  r.LastTexture().clear();
  // No image, or the empty one, makes no texture.
  if (m_Pixels.empty()) return true;
  const std::string name = NewTextureName();
  const std::string options = std::string(Tiling(repeatS, repeatT)) + ", no interpolation filter";
  {
    ZOpenKey open(ZC_Create_Segment(kTextures));
    ZC_Insert_Image(0, 0, 0, ("RGBA,  name = " + name + ",texture options = (" + options + ")").c_str(), m_Width,
                    m_Height, m_Pixels.data());
  }
  ZC_Define_Texture(name.c_str(), (options + ",source = " + name).c_str());
  ApplyTexture(r, key, name);
  r.LastTexture() = name;
  return true;
}
// Width, height and components are whole numbers sizing the array: checked against a cap and the
// bytes still in the file before anything is allocated.
bool PixelTexture::Image(Reader& r) {
  double w, h, c;
  if (!r.Number(&w) || !r.Number(&h) || !r.Number(&c)) return false;
  auto whole = [](double v) { return v >= 0 && v <= double(1 << 30) && v == std::floor(v); };
  if (!whole(w) || !whole(h) || !whole(c)) {
    char size[128];
    std::snprintf(size, sizeof size, "an image of %g x %g pixels of %g components: whole numbers are read", w, h, c);
    return r.Refuse(size);
  }
  m_Pixels.clear();
  const uint64_t count = uint64_t(w) * uint64_t(h);
  if (count == 0) return true;
  const std::string fault = zv_io::InlineImageFault(uint64_t(w), uint64_t(h), uint64_t(c), r.Stream().Left(), kMaxPixels);
  if (!fault.empty()) return r.Refuse(fault);
  m_Width = int(w);
  m_Height = int(h);
  m_Pixels.assign(size_t(count) * 4, 0);
  for (uint64_t p = 0; p < count; ++p) {
    std::string_view t;
    if (!r.Token(&t)) return false;
    // The file's rows run bottom-up, the image's top-down.
    const uint64_t row = uint64_t(m_Height) - 1 - p / uint64_t(m_Width), column = p % uint64_t(m_Width);
    unsigned char* rgba = &m_Pixels[size_t((row * uint64_t(m_Width) + column) * 4)];
    if (!zv_io::DecodeHexPixel(t.data(), t.data() + t.size(), int(c), rgba)) return r.Expected(t, "a pixel");
  }
  return true;
}

bool Reader::Texture(long key) {
  std::string_view t;
  if (!Token(&t)) return false;
  if (Is(t, "NULL")) return true;
  if (Is(t, "USE")) {
    if (!Token(&t)) return false;
    const auto found = m_TextureDefs.find(std::string(t));
    if (found == m_TextureDefs.end()) return Refuse("USE of the undefined texture \"" + std::string(t) + "\"");
    if (!found->second.empty()) ApplyTexture(*this, key, found->second);
    return true;
  }
  std::string name;
  if (!DefName(&t, &name)) return false;
  if (Is(t, "NULL") || IsBracket(t)) return Expected(t, "a texture node");
  m_LastTexture.clear();
  if (!ParseNode(t, key)) return false;
  if (!name.empty()) m_TextureDefs[name] = m_LastTexture;
  return true;
}

namespace {

// One quoted string, or a list of them.
bool ReadStrings(Reader& r, zv_io::TextLines& lines) {
  lines.Clear();
  bool quote = false;
  std::string line;
  if (r.Stream().PeekQuote(&quote) != VrmlStream::kOk) return false;
  if (quote) {
    if (!r.String(&line)) return false;
    lines.Add(std::move(line));
    return true;
  }
  std::string_view v;
  if (!r.Token(&v)) return false;
  if (!Is(v, "[")) return r.Expected(v, "a string in double quotes or \"[\"");
  for (;;) {
    if (r.Stream().PeekQuote(&quote) != VrmlStream::kOk) return false;
    if (quote) {
      if (!r.String(&line)) return false;
      lines.Add(std::move(line));
      continue;
    }
    if (!r.Token(&v)) return false;
    if (Is(v, "]")) return true;
  }
}

// A size no text can be drawn at, or a spacing no lines can take, is noted and the default kept.
bool ReadTextValue(Reader& r, const char* field, float* value, const char* (*fault)(double), const char* fallback) {
  std::string_view t;
  if (!r.Token(&t)) return false;
  if (IsBracket(t)) return r.Expected(t, "a number");
  const double v = VrmlStream::ToDouble(t);
  if (const char* why = fault(v))
    r.Info(zv_io::UnusedTextValueNote("FontStyle", field, t, why, fallback));
  else
    *value = float(v);
  return true;
}

// One value or two: the major direction, then the minor; unknown words keep the default.
bool ReadJustify(Reader& r, FontStyleValues& v) {
  zv_io::TextLines words;
  if (!ReadStrings(r, words)) return false;
  const std::vector<std::string>& w = words.Lines();
  if (!w.empty()) v.major = w[0] == "MIDDLE" ? '*' : w[0] == "END" ? '>' : '<';
  if (w.size() > 1)
    v.minor = w[1] == "BEGIN"    ? FontStyleValues::kBegin
              : w[1] == "MIDDLE" ? FontStyleValues::kMiddle
              : w[1] == "END"    ? FontStyleValues::kEnd
                                 : FontStyleValues::kFirst;
  return true;
}

}  // namespace

bool FontStyle::Parse(long key, Reader& r) {
  FontStyleValues& v = r.LastFontStyle();
  v = FontStyleValues();
  const bool ok = ReadFields(r, [&](std::string_view t) {
    if (Is(t, "family")) {
      std::vector<std::string> families;
      if (!r.Strings(&families)) return kFailed;
      // Alternatives: the first family the format knows, else the first given, is taken as one alone.
      const auto known = std::find_if(families.begin(), families.end(), [](const std::string& f) {
        return f == "SERIF" || f == "SANS" || f == "TYPEWRITER" || f == "DEFAULT";
      });
      const std::string family = known != families.end() ? *known : families.empty() ? "DEFAULT" : families[0];
      if (!Is(family, "DEFAULT")) {
        // The name goes into an option text: quoted, or the default kept.
        const std::string quoted = Quoted(family);
        if (!quoted.empty()) v.font = "name = " + quoted;
      }
      return kHandled;
    }
    if (Is(t, "size")) return Result(ReadTextValue(r, "size", &v.size, zv_io::TextSizeFault, "1"));
    if (Is(t, "spacing")) return Result(ReadTextValue(r, "spacing", &v.spacing, zv_io::TextSpacingFault, "1"));
    if (Is(t, "justify")) return Result(ReadJustify(r, v));
    bool* flag = Is(t, "horizontal") ? &v.horizontal : Is(t, "leftToRight") ? &v.leftToRight
                 : Is(t, "topToBottom") ? &v.topToBottom : nullptr;
    if (flag) {
      std::string_view value;
      if (!r.Token(&value)) return kFailed;
      *flag = !Is(value, "FALSE");
      return kHandled;
    }
    return kUnknown;
  });
  if (!ok) return false;
  Apply(r.GetChain(), key, v);
  return true;
}

void FontStyle::Apply(Chain& chain, long key, const FontStyleValues& v) {
  char sizeText[64];
  {
    zv_detail::ZLocaleSwitch c;
    std::snprintf(sizeText, sizeof sizeText, "size = %g oru", double(v.size));
  }
  const Within open(chain, key);
  ZC_Set_Text_Font(v.font.c_str());
  // The baseline runs along x: the reader lays reversed and vertical text itself, letter by
  // letter or line by line. The spacing parts lines, not letters.
  ZC_Set_Text_Path(1, 0, 0);
  ZC_Set_Text_Font(sizeText);
  ZC_Set_Text_Font("transforms = on");
}

float FontStyle::FirstBaseline(const FontStyleValues& v, size_t count, float step) {
  const float beyond = count > 1 ? float(count - 1) * step : 0.0f;
  const bool down = v.topToBottom;
  switch (v.minor) {
    case FontStyleValues::kBegin: return down ? -v.size : 0.0f;  // the first line's top or bottom
    case FontStyleValues::kMiddle: return down ? beyond * 0.5f : -beyond * 0.5f;
    case FontStyleValues::kEnd: return down ? beyond : -v.size - beyond;  // the last line's bottom or top
    default: return 0;
  }
}
namespace {

// Vertical text: each string a column of its letters, one letter a line (the size) below the one
// before (above, when not topToBottom); the columns the spacing times the size apart, to the right
// (to the left, when not leftToRight). Hostile strings give at most as many letters as a Text has
// lines.
bool TextColumns(Reader& r, const FontStyleValues& style, const zv_io::TextLines& lines) {
  const std::vector<std::string>& strings = lines.Lines();
  const float pitch = style.size, column = style.spacing * style.size * (style.leftToRight ? 1.0f : -1.0f);
  const float beyond = strings.size() > 1 ? float(strings.size() - 1) * column : 0.0f;
  // The minor justification places the block of columns: its first column's near edge, its middle,
  // or its last column's far edge at the origin.
  float x = 0;
  char across = style.leftToRight ? '<' : '>';
  if (style.minor == FontStyleValues::kMiddle) x = -beyond * 0.5f, across = '*';
  if (style.minor == FontStyleValues::kEnd) x = -beyond, across = style.leftToRight ? '>' : '<';
  const char alignment[3] = {across, 'v', 0};
  ZC_Set_Text_Alignment(alignment);
  size_t letters = 0, left = 0;
  for (size_t j = 0; j < strings.size(); ++j) {
    const std::vector<std::string> chars = zv_io::Characters(strings[j]);
    // The major justification places the column: its start, its middle or its end at the origin.
    const float length = float(chars.size()) * pitch;
    const bool down = style.topToBottom;
    float y = 0;
    if (style.major == '<') y = down ? -pitch : 0.0f;
    else if (style.major == '*') y = down ? length * 0.5f - pitch : -length * 0.5f;
    else y = down ? length - pitch : -length;
    for (size_t i = 0; i < chars.size(); ++i, ++letters) {
      if (letters >= zv_io::TextLines::kMaxLines) {
        ++left;
        continue;
      }
      const float at = y + (down ? -1.0f : 1.0f) * float(i) * pitch;
      const float cx = x + float(j) * column;
      if (std::isfinite(at) && std::isfinite(cx)) ZC_Insert_Text(cx, at, 0, chars[i].c_str());
    }
  }
  if (left)
    r.Info("a vertical Text keeps its first " + std::to_string(zv_io::TextLines::kMaxLines) + " letters; " +
           std::to_string(left) + " more are left out");
  return true;
}

// A FontStyle node, one given a name by DEF, one named by USE, or NULL; styled once one is applied.
bool TextStyle(Reader& r, long key, FontStyleValues& style, bool& styled) {
  std::string_view n;
  if (!r.Token(&n)) return false;
  if (Is(n, "NULL")) return true;
  std::string name;
  if (Is(n, "USE")) {
    if (!r.Token(&n)) return false;
    if (IsBracket(n)) return r.Expected(n, "a USE name");
    name.assign(n.data(), n.size());
    const auto found = r.FontStyleDefs().find(name);
    if (found == r.FontStyleDefs().end()) {
      r.Info("USE of the undefined FontStyle \"" + name + "\" is left out");
      return true;
    }
    style = found->second;
    FontStyle::Apply(r.GetChain(), key, style);
    styled = true;
    return true;
  }
  if (!r.DefName(&n, &name)) return false;
  if (!Is(n, "FontStyle")) return r.Expected(n, "a FontStyle");
  FontStyle node;
  if (!r.ParseMade(node, key)) return false;
  style = r.LastFontStyle();
  styled = true;
  if (!name.empty()) r.FontStyleDefs()[name] = style;
  return true;
}

}  // namespace

bool Text::Parse(long key, Reader& r) {
  r.GetChain().supported++;
  zv_io::TextLines lines;
  FontStyleValues style;
  bool styled = false;
  const bool ok = ReadFields(r, [&](std::string_view t) {
    if (Is(t, "string")) return Result(ReadStrings(r, lines));
    if (Is(t, "fontStyle")) return Result(TextStyle(r, key, style, styled));
    return kUnknown;
  });
  if (!ok) return false;
  if (lines.Dropped()) r.Info(lines.DroppedNote());
  // Each line a text of its own (none gives one empty); set vertically, each letter kept.
  if (style.horizontal) {
    r.GetChain().budget.BuiltText(lines.Letters(), std::max<uint64_t>(lines.Lines().size(), 1));
  } else {
    const uint64_t letters = std::min<uint64_t>(lines.Letters(), zv_io::TextLines::kMaxLines);
    r.GetChain().budget.BuiltText(letters, letters);
  }
  // Without a FontStyle the text is still one unit high in the scene, as the default style sets.
  if (!styled) FontStyle::Apply(r.GetChain(), key, style);
  const Within open(r.GetChain(), key);
  if (!style.horizontal) return TextColumns(r, style, lines);
  // The baseline of each line at its place, the line starting, centred or ending there. Read
  // right to left, a line is its letters in reverse order, and its beginning is its right end.
  const char major = style.leftToRight ? style.major : style.major == '<' ? '>' : style.major == '>' ? '<' : '*';
  const char alignment[3] = {major, 'v', 0};
  ZC_Set_Text_Alignment(alignment);
  const float step = style.size * style.spacing;
  const float first = FontStyle::FirstBaseline(style, lines.Lines().size(), step);
  const float down = style.topToBottom ? step : -step;
  if (style.leftToRight) {
    lines.Insert(down, first);
  } else {
    zv_io::TextLines reversed;
    for (const std::string& line : lines.Lines()) reversed.Add(zv_io::ReversedCharacters(line));
    reversed.Insert(down, first);
  }
  return true;
}

}  // namespace zv_io::vrml
