// The Inventor reader's property and data nodes: what they read and what they set where they stand.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Z_FORMAT_TEXT.h"
#include "foundation/detail/ZOpenSegment.h"
#include "io/ZIOManager.h"
#include "io/detail/ZIOHexPixel.h"
#include "io/detail/ZIOIvAttributes.h"
#include "io/detail/ZIOMaterialValue.h"
#include "io/detail/ZIOTextSize.h"
#include "io/detail/ZIOTextureImage.h"
#include "io/detail/ZIOTextureParameter.h"
#include "io/detail/ZIOTransformSteps.h"
#include "utility/ZSegmentPathGuard.h"
#include "zelvar/zc.h"

namespace zv_io::iv {

// ---- property nodes ----

[[gnu::hot]] bool IvMaterial::Read(long segment, IvSeparator*) {
  // Fields read before a failure still count, as they always have.
  const bool ok = ReadFields(segment, [&] {
    // One kind and up to three values; transparency and shininess use the first alone. The zeros
    // also fill in for a list that is too short.
    IvColorField f{kDiffuse, {0, 0, 0}};
    int n = 3;
    // A BaseColor's rgb is the diffuse colour alone.
    if (r.Is("diffuseColor") || r.Is("rgb"))
      f.kind = kDiffuse;
    else if (r.Is("specularColor"))
      f.kind = kSpecular;
    else if (r.Is("ambientColor"))
      f.kind = kAmbient;
    else if (r.Is("emissiveColor"))
      f.kind = kEmissive;
    else if (r.Is("transparency"))
      f.kind = kTransparency, n = 1;
    else if (r.Is("shininess"))
      f.kind = kShininess, n = 1;
    else
      return true;
    // Taken before the values are read, so that a note about them can quote the words as the file
    // has them.
    const uint64_t at = r.Offset();
    bool given = true;
    if (!ReadColor(f.v, n, given)) return false;
    // Must come before the transparency test: a transparency that is not a number gets the default
    // 0 here, and is then not stored.
    if (given && !Finite(f.v, n)) TakeDefault(f, n, at);
    // An empty list leaves the inherited value; no transparency sets nothing.
    if (given && !(f.kind == kTransparency && !(f.v[0] > 0))) m_Fields.push_back(f);
    return true;
  });
  // A kept node only holds its fields and leaves the segment alone.
  if (!m_Kept && !m_Fields.empty()) {
    zv_detail::ZOpenKey open(m_Segment);
    Apply();
  }
  return ok;
}

void IvMaterial::TakeDefault(IvColorField& f, int n, uint64_t at) {
  // The format's defaults and the fields, by IvColorKind.
  static const float kDefaults[][3] = {{0.8f, 0.8f, 0.8f}, {0, 0, 0}, {0.2f, 0.2f, 0.2f},
                                       {0, 0, 0},          {0},       {0.2f}};
  static const char* const kFields[] = {"diffuseColor",  "specularColor", "ambientColor",
                                        "emissiveColor", "transparency",  "shininess"};
  // Both tables are indexed by f.kind, so a new kind needs an entry at its own position in each.
  // The rows of the single values fill just their first element.
  r.Inform(zv_io::FiniteFieldValue(m_BaseColor ? "BaseColor" : "Material", m_BaseColor ? "rgb" : kFields[f.kind],
                                   f.v, r.WordsAt(at, n).data(), n, kDefaults[f.kind]));
}

// Works on the segment the caller has open, in the order of the file, so the last of two fields of
// one kind wins. Transparency becomes a grey transmission, 0.5 giving 0.5 for R, G and B, and a
// shininess of 0.2 becomes a gloss of 25.6. The last branch takes every kind not tested before it.
void IvMaterial::Apply(const std::vector<IvColorField>& fields) {
  for (const IvColorField& f : fields) {
    const float* v = f.v;
    if (f.kind == kDiffuse)
      ZC_Set_Color_By_Value("geometry", "RGB", v[0], v[1], v[2]);
    else if (f.kind == kSpecular)
      ZC_Set_Color(Z_FORMAT_TEXT("faces = (specular = (R = %f G = %f B = %f))", v[0], v[1], v[2]).text());
    else if (f.kind == kAmbient)
      ZC_Set_Color(Z_FORMAT_TEXT("ambient = (R = %f G = %f B = %f)", v[0], v[1], v[2]).text());
    else if (f.kind == kEmissive)
      ZC_Set_Color(Z_FORMAT_TEXT("faces = (emission = (R = %f G = %f B = %f))", v[0], v[1], v[2]).text());
    else if (f.kind == kTransparency)
      ZC_Set_Color(Z_FORMAT_TEXT("faces = (transmission = (R = %f G = %f B = %f))", v[0], v[0], v[0]).text());
    else
      ZC_Set_Color(Z_FORMAT_TEXT("faces = (gloss = %f)", v[0] * 128).text());
  }
}

// Reads a colour or single value, bare or as a list. Of a longer list the first n values count and
// the rest is passed over up to the bracket: [1 0 0 0 1 0] gives 1 0 0. An empty list reads well
// but sets given to false, and then v means nothing to the caller.
bool IvMaterial::ReadColor(float* v, int n, bool& given) {
  // The usual case, a bare number. The path below relies on a refused ReadPlainFloat leaving the
  // word to be read by ReadToken.
  if (r.ReadPlainFloat(v[0])) return r.ReadFloats(v + 1, n - 1);
  if (!r.ReadToken()) return false;
  const bool list = r.Is("[");
  for (int i = 0; i < n; ++i) {
    if (i > 0 || list) {
      if (!r.ReadToken()) return false;
      if (list && r.Is("]")) {
        // A list that ends early still counts if it had a value: [0.5] for a colour leaves the
        // other two as the caller set them.
        given = i > 0;
        return true;
      }
    }
    v[i] = r.TokenFloat();
  }
  if (!list) return true;
  for (;;) {
    if (!r.ReadToken()) return false;
    if (r.Is("]")) return true;
  }
}

// ---- transforms ----

bool Finite(const float* v, int n) {
  return zv_io::FiniteValues(v, n);
}

// False means only that the values could not be read. Values that are read but cannot be used go
// to TakeDefault with the fallback, and the node reads on. With turn set, the values are judged as
// a rotation instead of just for being finite.
bool IvTransformNode::ReadFinite(const char* field, float* v, int n, const float* fallback, bool turn) {
  const uint64_t at = r.Offset();
  if (!r.ReadFloats(v, n)) return false;
  if (const char* fault = turn ? zv_io::TurnFault(v, n) : Finite(v, n) ? nullptr : "is not finite")
    TakeDefault(field, v, n, fallback, at, fault, turn);
  return true;
}

// The note names the node by the word at its own offset and quotes the values as written, since v
// alone no longer shows how the file spelled them.
void IvTransformNode::TakeDefault(const char* field, float* v, int n, const float* fallback, uint64_t at,
                                  const char* fault, bool turn) {
  r.Inform(
      zv_io::UnusedFieldValue(r.WordAt(m_At), field, v, r.WordsAt(at, n).data(), n, fallback, fault, turn));
}

// With step, the node's own matrix went past the range of a float; without it, the product with
// the transforms before it did. Neither fails the read.
void IvTransformNode::TellPastAFloat(bool step) const {
  if (step)
    r.Inform(zv_io::StepPastAFloatNote(r.WordAt(m_At), m_At));
  else
    r.Inform("the " + r.WordAt(m_At) + " node at byte " + std::to_string(m_At) +
             " is left out: after the transforms before it, it would move points past what a float holds");
}

// The common end of the transform nodes: notes whether the fields were read, then joins the node's
// matrix to the one its segment has. A kept node stops after the first part, so its segment is not
// changed.
bool IvTransformNode::Finish(bool read) {
  m_Read = read;
  if (!read || m_Kept) return read;
  float own[16], local[16], product[16];
  if (!Matrix(own)) TellPastAFloat(true);
  // Without a matrix to join to, the node has no effect and the read goes on.
  if (ZC_Show_Modelling_Matrix_By_Key(m_Segment, local) < 0) return true;
  // Points are row vectors here, with the translation in the last row, so the product with own on
  // the left moves points by this node first and then by the transforms before it. The other order
  // would turn and scale about the wrong origin.
  ZC_Compute_Matrix_Product(own, local, product);
  if (Finite(product, 16))
    ZC_Set_Modelling_Matrix_By_Key(m_Segment, product);
  else
    TellPastAFloat(false);
  return true;
}

[[gnu::hot]] bool IvTransform::Read(long segment, IvSeparator*) {
  // Fallbacks that change nothing: no shift, a scale of 1, and an angle of 0 about z, the angle
  // being the fourth value.
  static const float kNone[] = {0, 0, 0}, kUnit[] = {1, 1, 1}, kNoTurn[] = {0, 0, 1, 0};
  Named();
  return Finish(ReadFields(segment, [&] {
    if (r.Is("center")) return ReadFinite("center", m_Center, 3, kNone);
    if (r.Is("scaleFactor")) return ReadFinite("scaleFactor", m_Scale, 3, kUnit);
    if (r.Is("translation")) return ReadFinite("translation", m_Translation, 3, kNone);
    if (r.Is("rotation")) return ReadFinite("rotation", m_Rotation, 4, kNoTurn, true);
    if (r.Is("scaleOrientation")) return ReadFinite("scaleOrientation", m_Orientation, 4, kNoTurn, true);
    return true;
  }));
}

bool IvTransform::Matrix(float* m) const {
  return zv_io::TransformMatrix({m_Center, m_Scale, m_Orientation, m_Rotation, m_Translation}, m);
}

bool IvMatrixTransform::Read(long segment, IvSeparator*) {
  static const float kIdentity[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Named();
  return Finish(ReadFields(segment, [&] {
    // A later "matrix" replaces an earlier one.
    if (!r.Is("matrix")) return true;
    if (!ReadFinite("matrix", m_Matrix, 16, kIdentity)) return false;
    // Fixes the last column at 0 0 0 1, whatever the file gives there, so the matrix stays affine.
    // The translation, at 12 to 14, is kept.
    m_Matrix[3] = m_Matrix[7] = m_Matrix[11] = 0;
    m_Matrix[15] = 1;
    return true;
  }));
}

bool IvMatrixTransform::Matrix(float* m) const {
  // The step is appended to an identity, so the result is the matrix itself together with
  // AppendStep's word on whether it can be used.
  ZC_Compute_Identity_Matrix(m);
  return zv_io::AppendStep(m, m_Matrix);
}

bool IvRotationXYZ::Read(long segment, IvSeparator*) {
  static const float kNoTurn[] = {0};
  std::string axis;
  Named();
  const bool ok = ReadFields(segment, [&] {
    if (r.Is("axis")) {
      if (!r.ReadToken()) return false;
      axis = r.Token();
    } else if (r.Is("angle")) {
      return ReadFinite("angle", &m_Angle, 1, kNoTurn, true);
    }
    return true;
  });
  // Done after all fields are read, since axis and angle may come in either order. Z keeps the
  // axis as it stands; a missing or unknown axis sets the angle to 0, which makes the node turn
  // nothing.
  if (axis == "X")
    m_Axis[0] = 1, m_Axis[2] = 0;
  else if (axis == "Y")
    m_Axis[1] = 1, m_Axis[2] = 0;
  else if (axis != "Z")
    m_Angle = 0;
  return Finish(ok);
}

bool IvRotationXYZ::Matrix(float* m) const {
  ZC_Compute_Identity_Matrix(m);
  return zv_io::AppendRotation(m, m_Axis, m_Angle);
}

bool IvShapeHints::Read(long segment, IvSeparator*) {
  return ReadFields(segment, [&] {
    if (!r.Is("vertexOrdering")) return true;
    if (!r.ReadToken()) return false;
    const char* hint = r.Is("COUNTERCLOCKWISE") ? "polygon handedness = right"
                       : r.Is("CLOCKWISE")      ? "polygon handedness = left"
                                                : nullptr;
    // An ordering other than these two sets nothing, so the handedness already in force stays. A
    // known one is set at once, without waiting for the other fields.
    if (hint) {
      zv_detail::ZOpenKey open(m_Segment);
      ZC_Set_Heuristics(hint);
    }
    return true;
  });
}

bool IvDrawStyle::Read(long segment, IvSeparator*) {
  const bool ok = ReadFields(segment, [&] {
    if (!r.Is("style")) return true;
    if (!r.ReadToken()) return false;
    // Only the last style of the node counts. An unknown word puts the null pointer back, and then
    // no visibility is set below, even if an earlier style was known.
    m_Visibility = r.Is("LINES")       ? "faces = off, edges = on"
                   : r.Is("POINTS")    ? "faces = off, edges = off, markers = on"
                   : r.Is("INVISIBLE") ? "faces = off, edges = off, lines = off, markers = off, text = off"
                   : r.Is("FILLED")    ? "faces = on"
                                       : nullptr;
    return true;
  });
  if (!m_Kept && m_Visibility) {
    zv_detail::ZOpenKey open(m_Segment);
    ZC_Set_Visibility(m_Visibility);
  }
  return ok;
}

// The size of 2D text is in points, that of 3D text in object units.
std::string FontSizeText(const IvFontValues& font, bool solid) {
  // A size of 12 gives "size = 12 oru" for solid text and "size = 12 pt" for flat text.
  return "size = " + font.size + (solid ? " oru" : " pt");
}

// Sets the font on the open segment: the name there, the size in its text segments.
void SetFont(const IvFontValues& font) {
  ZC_Set_Text_Font(font.name.c_str());
  // The size text is empty until a size is read, so a font with just a name leaves the sizes in
  // force alone.
  if (font.size.empty()) return;
  for (const bool solid : {false, true}) {
    ZC_Open_Segment(solid ? "3DText" : "2DText");
    ZC_Set_Text_Font(FontSizeText(font, solid).c_str());
    ZC_Close_Segment();
  }
}

bool IvFont::Read(long segment, IvSeparator*) {
  std::string name = "SansSerif";
  const bool ok = ReadFields(segment, [&] {
    if (r.Is("name")) {
      if (!r.ReadQuotedString(name, 4000)) return false;
      if (name == "DEFAULT") name = "Sans Serif";
    } else if (r.Is("size")) {
      if (!r.ReadToken()) return false;
      const float size = r.TokenFloat();
      const char* fault = zv_io::TextSizeFault(size);
      // A size that cannot be used is replaced by the height a new IvFontValues has. The text is
      // made from the result either way, so height and size agree, and the note can show the value
      // used.
      m_Font.height = fault ? IvFontValues().height : size;
      m_Font.size = Z_FORMAT_TEXT("%g", m_Font.height).text();
      if (fault) r.Inform(zv_io::UnusedTextValueNote("Font", "size", r.Token(), fault, m_Font.size));
    }
    return true;
  });
  if (!ok) return false;
  std::string quoted;
  // The name goes into an option string, so it must be quoted first. One that cannot be quoted
  // fails the read, unlike a bad size, which only gets a note.
  if (!ZSegmentPathGuard::QuoteName(name, quoted))
    return r.Refuse("the font name \"" + name + "\" cannot name a font (" + kUnquotable + ")");
  m_Font.name = "name = " + quoted;
  // Reached only with both name and size settled; a kept node stops here with its font stored and
  // the segment untouched.
  m_Read = true;
  if (!m_Kept) {
    zv_detail::ZOpenKey open(m_Segment);
    SetFont(m_Font);
  }
  return true;
}

namespace {

// A new texture name, never one made before in this process.
std::string NewTextureName() {
  return "iv_texture" + std::to_string(zv_io::NextTextureNumber());
}

// The texture of image, tiled as asked, on the segment's faces and the nodes after it: one definition
// for every node of the read that tiles the image so.
void DefineTexture(IvReader& r, long segment, const std::string& image, bool repeat) {
  // The tiling is part of the lookup, so one image used both repeated and clamped gets two
  // definitions. The callback defines the texture under the name it is handed.
  const std::string name = r.images->Texture(image, repeat, NewTextureName, [&](const std::string& texture) {
    ZC_Define_Texture(texture.c_str(),
                      Z_FORMAT_TEXT("%s, no interpolation filter, source = %s",
                                    repeat ? "tiling = repeat" : "tiling = clamp", image.c_str())
                          .text());
  });
  zv_detail::ZOpenKey open(segment);
  ZC_Set_Color(("faces = " + name).c_str());
  // Leaves the name with the reader, where nodes read later can find the texture in force.
  r.texture = name;
}

// The image of the first file of urls that reads (each beside the Inventor file unless absolute), read
// into the texture library once per read, noting each that cannot be read; false when none can.
bool ReadTextureImage(IvReader& r, const std::vector<std::string>& urls, std::string* name) {
  // Opened and closed at once just to get its key, so the library is not the open segment while
  // the files are read.
  const long library = ZC_Open_Segment(kTextures);
  ZC_Close_Segment();
  return r.images->ReadFirst(urls, r.Path(), library, NewTextureName, *r.budget, name,
                             [&](const std::string& note) { r.Inform(note); });
}

// A url field: one file, or a list of them, the format's alternatives in order.
bool ReadUrls(IvReader& r, std::vector<std::string>& urls) {
  // Accepts a quoted string, a single bare word, or a bracketed list of quoted strings, replacing
  // what urls held. The quote is looked for before a token is read, because a quoted name may hold
  // spaces.
  urls.clear();
  std::string url;
  if (r.NextIsQuote()) {
    if (!r.ReadQuotedString(url, 4000)) return false;
    urls.push_back(std::move(url));
    return true;
  }
  if (!r.ReadToken()) return false;
  if (!r.Is("[")) {
    urls.emplace_back(r.Token());
    return true;
  }
  for (;;) {
    // Inside the list whatever is not a quoted string must be the closing bracket; any other word
    // fails the read with a message that shows it.
    if (!r.NextIsQuote()) {
      if (!r.ReadToken()) return false;
      return r.Is("]") ||
             r.Refuse("\"" + std::string(r.Token()) + "\" in a url list, where a string in double quotes should be");
    }
    if (!r.ReadQuotedString(url, 4000)) return false;
    urls.push_back(std::move(url));
  }
}

}  // namespace

bool IvTexture2::Read(long segment, IvSeparator*) {
  uint64_t width = 0, height = 0, components = 0;
  std::vector<unsigned char> pixels;
  std::string filename;
  bool wrapS = false, wrapT = false;
  const bool ok = ReadFields(segment, [&] {
    if (r.Is("wrapS")) return r.ReadBool(wrapS);
    if (r.Is("wrapT")) return r.ReadBool(wrapT);
    if (r.Is("filename")) return r.ReadQuotedString(filename, 4000);
    if (!r.Is("image")) return true;
    if (!r.ReadWhole(width) || !r.ReadWhole(height) || !r.ReadWhole(components)) return false;
    // A later image field replaces an earlier one. One with no width or height leaves no pixels,
    // so the file name, if given, is used instead.
    pixels.clear();
    if (width == 0 || height == 0) return true;
    // Checked before the resize, so that the sizes written in the file do not decide alone how
    // much memory is asked for.
    const std::string fault = zv_io::InlineImageFault(width, height, components, r.BytesLeft(), kMaxImagePixels);
    if (!fault.empty()) return r.Refuse(fault);
    pixels.resize(size_t(width * height * 4));
    // The file's first pixel goes to the last row of the buffer, and the rows are filled upwards.
    // For a 2 by 2 image the first word lands at byte (1 * 2 + 0) * 4 = 8. The test comes before
    // the decrement, so the unsigned row stops after 0.
    for (uint64_t row = height; row-- > 0;)
      for (uint64_t x = 0; x < width; ++x) {
        if (!r.ReadToken()) return false;
        IvDecodePixel(r.Token(), int(components), &pixels[size_t((row * width + x) * 4)]);
      }
    return true;
  });
  if (!ok) return false;
  if (pixels.empty()) {
    // An image file in place of the pixels; one that cannot be read leaves the scene untextured.
    std::string name;
    if (filename.empty()) return true;
    // The definition has one tiling for both directions, so it repeats only when both wraps ask
    // for it.
    if (ReadTextureImage(r, {filename}, &name)) DefineTexture(r, m_Segment, name, wrapS && wrapT);
    return true;
  }
  // The image is inserted under this name and the definition then refers to it by the same name,
  // so the insert has to come first.
  const std::string name = NewTextureName();
  ZC_Open_Segment(kTextures);
  ZC_Insert_Image(0, 0, 0, ("RGBA, name = " + name).c_str(), int(width), int(height), pixels.data());
  ZC_Close_Segment();
  DefineTexture(r, m_Segment, name, wrapS && wrapT);
  return true;
}

bool IvImageTexture::Read(long segment, IvSeparator*) {
  std::vector<std::string> urls;
  bool repeatS = false, repeatT = false;
  const bool ok = ReadFields(segment, [&] {
    if (r.Is("repeatS")) return r.ReadBool(repeatS);
    if (r.Is("repeatT")) return r.ReadBool(repeatT);
    return !r.Is("url") || ReadUrls(r, urls);
  });
  if (!ok) return false;
  // No image that reads leaves the scene untextured.
  std::string name;
  // With no usable name in the list no image is looked for. Otherwise the first one that reads is
  // used, again repeated only if both directions are.
  if (zv_io::NamesAny(urls) && ReadTextureImage(r, urls, &name)) DefineTexture(r, m_Segment, name, repeatS && repeatT);
  return true;
}

bool IvTextureCoordinateBinding::Read(long segment, IvSeparator*) {
  // The value is read so that the next word is taken as a field name, and nothing is kept of it.
  return ReadFields(segment, [&] { return !r.Is("value") || r.ReadToken(); });
}

// ---- data nodes ----

bool IvCoordinate3::Read(long segment, IvSeparator*) {
  // This node runs its own loop instead of ReadFields, so the segment is noted here. The first
  // token read is the one before the fields, and words that are not known are stepped over one at
  // a time until a closing brace or bracket.
  m_Segment = segment;
  if (!r.ReadToken()) return false;
  for (;;) {
    if (!r.ReadToken()) return false;
    if (r.Is("}") || r.Is("]")) return true;
    // Each of the two names fills the same points, and ReadVecList clears them first, so the last
    // list read is the one that stays.
    if ((r.Is("point") || r.Is("vertex")) && !ReadVecList(r, m_Points, 3)) return false;
  }
}

bool IvDataList::Read(long segment, IvSeparator*) {
  // One class serves nodes that differ only in the name of their list and the length of its
  // vectors. IsText compares with a name held in a variable.
  return ReadFields(segment, [&] { return !r.IsText(m_Field) || ReadVecList(r, m_Values, m_Width); });
}

bool IvVertexProperty::Read(long segment, IvSeparator*) {
  return ReadFields(segment, [&] {
    if (r.Is("vertex")) return ReadVecList(r, m_Points, 3);
    if (r.Is("normal")) return ReadVecList(r, m_Normals, 3);
    if (r.Is("texCoord")) return ReadVecList(r, m_Parameters, 2);
    if (r.Is("orderedRGBA")) return IvReadPackedColors(r, m_Colors);
    if (r.Is("materialBinding") || r.Is("normalBinding")) {
      // The target is picked before the next ReadToken, which replaces the word that is tested
      // here.
      std::string& binding = r.Is("materialBinding") ? m_MaterialBinding : m_NormalBinding;
      if (!r.ReadToken()) return false;
      binding = r.Token();
    }
    return true;
  });
}

// Reads a whole vertex property but hands on just its points; normals, colours and bindings go
// with the local node. If the read fails, points is left as it was.
bool ReadVertexPoints(IvReader& r, long segment, Floats& points) {
  IvVertexProperty property(r);
  if (!ReadChild(r, property, segment, nullptr)) return false;
  points = std::move(property.m_Points);
  return true;
}

}  // namespace zv_io::iv
