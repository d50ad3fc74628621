// Building a material or environment from its definition file: the channel list, shaders, textures,
// cube maps, lights, and the normal maps made from heightfields.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/detail/ZCNumber.h"
#include "foundation/detail/ZOpenSegment.h"
#include "rendering/detail/ZMaterialName.h"
#include "foundation/vconf.h"
#include "rendering/ZMaterialLibrary.h"
#include "rendering/detail/ZMaterialChannel.h"
#include "zelvar/input_file.h"
#include "zelvar/zcx.h"
#include "zelvar/zc.h"

namespace {

// Indices of the user data kept on a material's segment. GenerateBumpImage writes the heightfield
// name and scale, and RemoveBumpImage and RegenerateBumpImage read them back, so the normal map
// can be rebuilt without the definition file.
constexpr long kTweakablesData = 0x41240000;
constexpr long kHeightfieldName = 0x41240002;
constexpr long kHeightfieldScale = 0x41240003;
const char* const kDefaultTextureOptions = "decimation filter = anisotropic";
// Largest shader source or texture a material may name.
constexpr std::uint64_t kMaxMaterialFile = std::uint64_t(256) << 20;

// A SOURCE file name: inside the material's directory, and free of what option texts read as syntax,
// since its stem names images and textures.
bool SafeSource(const std::string& s) {
  // A name such as "oak,dark.png" is refused, because its comma would end the name early in an
  // image format or texture definition.
  return zv_material::IsSafeName(s) && s.find_first_of(",=()") == std::string::npos;
}

// "%d" after a prefix, as sscanf reads it: the whole value must start with the prefix and a number
// must follow.
bool ReadIndexed(const char* value, const char* prefix, int& out) {
  const std::size_t n = std::strlen(prefix);
  if (std::strncmp(value, prefix, n) != 0) return false;
  const char* p = value + n;
  while (*p == ' ' || *p == '\t') ++p;
  // Text after the number is ignored: "TEXTURE 3" and "TEXTURE3 x" both give 3, while "TEXTURE"
  // alone fails.
  return zv_detail::c_scan_int(p, p + std::strlen(p), &out) != nullptr;
}

void* vmalloc(std::size_t n) { return std::malloc(n); }
void vfree(void* p) { std::free(p); }

// Erases from the last comma to the end, so "material, wood, " becomes "material, wood". This
// relies on each entry having been added with its own comma behind it; otherwise the last entry
// would be lost.
void TrimTrailingComma(std::string& list) {
  const std::size_t comma = list.rfind(',');
  if (comma != std::string::npos) list.erase(comma);
}

}  // namespace

// Keeps numbered channels in rising order at the front and those with a negative index behind them
// in order of arrival. With 0, 2, -1 in the list, index 1 goes in before 2. A number already
// present is still inserted, after the first one, but reported by false. Kinds are not compared,
// so shaders, textures, cube maps and lights share one range of numbers.
bool ZMaterialChannelList::Place(const ZMaterialChannel& channel) {
  if (channel.index < 0) {
    channels.push_back(channel);
    return true;
  }
  auto it = channels.begin();
  while (it != channels.end() && it->index >= 0 && it->index < channel.index) ++it;
  if (it != channels.end() && it->index == channel.index) {
    channels.insert(it + 1, channel);
    return false;
  }
  channels.insert(it, channel);
  return true;
}

// Reads each option set of the definition file as one channel and stops at the first bad one. On
// ParseError the list may already hold the channels read before it, so the result has to be
// checked before the list is used. A null or unsafe name counts as FileNotFound.
ZMaterialLibrary::ErrorCode ZMaterialLibrary::slurp_dat_file(const char* fileName, const char* materialName,
                                                            ZMaterialChannelList& channels) {
  if (!fileName || !materialName || !zv_material::IsSafeName(materialName)) return FileNotFound;
  const std::string path = MaterialPath(materialName, fileName);
  vconf_t* conf = vconf_create(vmalloc, vfree);
  vconf_set_delimiter(conf, ':');
  vconf_set_mode(conf, 1);
  if (!vconf_read_file(conf, path.c_str())) {
    vconf_delete(conf);
    // The reader reports just that it failed; opening the file once more tells a file with bad
    // contents from one that cannot be opened.
    return zelvar::InputFile(path.c_str()).isOpen() ? ParseError : FileNotFound;
  }
  ErrorCode result = Success;
  const int sets = vconf_option_set_count(conf);
  for (int i = 0; i < sets && result == Success; ++i) {
    vconf_choose_option_set(conf, i);
    if (vconf_option_count(conf) == 0) continue;  // a file without records
    ZMaterialChannel c;
    const char* kind = vconf_get_option(conf, "CHANNEL");
    bool valid = kind != nullptr;
    if (valid) {
      if (std::strcmp(kind, "SHADER") == 0) {
        c.kind = ZMaterialChannel::Shader;
        // The shader has no number in the file and takes index 0, which places it ahead of
        // textures numbered from 1. A second SHADER record therefore repeats an index and makes
        // the file invalid.
        c.index = 0;
      } else if (std::strstr(kind, "TEXTURE")) {
        c.kind = ZMaterialChannel::Texture;
        // The kind was recognized by finding the word anywhere, but ReadIndexed wants it at the
        // start: "MYTEXTURE 1" comes into this branch and is then refused.
        valid = ReadIndexed(kind, "TEXTURE", c.index);
      } else if (std::strstr(kind, "CUBEMAP")) {
        c.kind = ZMaterialChannel::Cubemap;
        valid = ReadIndexed(kind, "CUBEMAP", c.index);
      } else if (std::strstr(kind, "ENVIRONMENT")) {
        c.kind = ZMaterialChannel::Environment;
        c.index = -1;
      } else if (std::strstr(kind, "LIGHT")) {
        c.kind = ZMaterialChannel::Light;
        valid = ReadIndexed(kind, "LIGHT", c.index);
      } else {
        valid = false;
      }
    }
    // Every kind except a light needs a SOURCE, and it must pass SafeSource because its stem later
    // becomes part of image and texture definitions.
    if (valid && c.kind != ZMaterialChannel::Light) {
      const char* source = vconf_get_option(conf, "SOURCE");
      valid = source && SafeSource(source);
      if (valid) {
        c.source = source;
        c.hasSource = true;
      }
    }
    if (valid && c.kind == ZMaterialChannel::Texture) {
      if (const char* h = vconf_get_option(conf, "HEIGHTFIELD")) {
        const double v = zv_detail::c_atof(h);
        // A height that is not finite becomes 0, which LoadTextureImage treats as a plain picture
        // without a normal map.
        c.heightfield = std::isfinite(v) ? static_cast<float>(v) : 0.0f;
      }
    }
    if (const char* m = vconf_get_option(conf, "MULTITEXTURE"))
      c.multitexture = !std::strcmp(m, "yes") || !std::strcmp(m, "on") || !std::strcmp(m, "true");
    // Pairs each optional key with the text and the flag it fills in c. The flag keeps an option
    // given without content apart from one that is absent.
    struct {
      const char* key;
      std::string* text;
      bool* has;
    } texts[] = {{"PARAMETERIZATION_SOURCE", &c.parameterizationSource, &c.hasParameterizationSource},
                 {"TWEAKABLES", &c.tweakables, &c.hasTweakables},
                 {"COLOR", &c.color, &c.hasColor},
                 {"OPTIONS", &c.options, &c.hasOptions}};
    for (auto& t : texts)
      if (const char* v = vconf_get_option(conf, t.key)) {
        *t.text = v;
        *t.has = true;
      }
    if (!valid) {
      result = ParseError;
      break;
    }
    // A repeated index fails the whole file, not just this channel.
    if (!channels.Place(c)) result = ParseError;
  }
  vconf_delete(conf);
  return result;
}

namespace {

// Each part is added with a comma behind it and the last comma is taken off: multitexture with the
// parameterization source "uv" gives "multitexture,parameterization source=uv".
std::string BuildShaderOptions(const ZMaterialChannel& c) {
  std::string options;
  if (c.multitexture) options += "multitexture,";
  if (c.hasParameterizationSource) options += "parameterization source=" + c.parameterizationSource + ",";
  if (!options.empty()) options.pop_back();
  return options;
}

}  // namespace

// Reads a whole file from the material's directory, after checking both names so that the path
// stays inside it. An empty file succeeds with no bytes, which callers must expect; a read error
// returns false, possibly with part of the data in bytes.
bool ZMaterialLibrary::ReadMaterialFile(const char* material, const char* file, std::vector<char>& bytes) const {
  if (!material || !file || !zv_material::IsSafeName(material) || !zv_material::IsSafeName(file)) return false;
  const std::string path = MaterialPath(material, file);
  zelvar::InputFile input(path.c_str(), kMaxMaterialFile);
  std::FILE* f = input.file();
  if (!f) {
    // A file that is not there is only a form not tried (textures are looked for under several
    // extensions); one that is there and refused is named.
    if (input.code() != ENOENT)
      const_cast<ZMaterialLibrary*>(this)->Error(("material file " + path + " " + input.error()).c_str(), 1);
    return false;
  }
  bytes.clear();
  char piece[65536];
  std::size_t n;
  // No more than the file held when opened, whatever it grows to meanwhile.
  while (bytes.size() < input.size() && (n = std::fread(piece, 1, sizeof piece, f)) > 0)
    bytes.insert(bytes.end(), piece, piece + n);
  // The last piece may reach past the size noted at opening, as pieces are read up to 65536 bytes
  // at a time; the surplus is cut off.
  if (bytes.size() > input.size()) bytes.resize(std::size_t(input.size()));
  return !std::ferror(f);
}

bool ZMaterialLibrary::ReadMaterialTextFile(const char* material, const char* file, std::string& text) const {
  std::vector<char> bytes;
  if (!ReadMaterialFile(material, file, bytes)) return false;
  text.assign(bytes.begin(), bytes.end());
  // The source is a C text from here on: it ends at its first zero byte.
  text.resize(std::strlen(text.c_str()));
  return true;
}

// Loads the picture for a texture name and defines a local texture of that name in the open
// segment. The name comes without extension: the forms below are tried in order, and the first
// file that can be read and is not empty decides the format. False means that no form was found,
// the image could not be inserted, or it came out blank.
bool ZMaterialLibrary::LoadTextureImage(const char* textureName, const char* material, const char* options,
                                        float heightfield, bool withChannel) {
  static const char* const kTries[][2] = {
      {"png", "png"}, {"jpg", "jpeg"}, {"jpeg", "jpeg"}, {"tga", "tga"}, {"tpic", "tga"}};
  std::vector<char> bytes;
  const char* format = nullptr;
  for (const auto& t : kTries) {
    const std::string file = std::string(textureName) + "." + t[0];
    if (ReadMaterialFile(material, file.c_str(), bytes) && !bytes.empty()) {
      format = t[1];
      break;
    }
  }
  if (!format) return false;
  char description[4200];
  // With a heightfield the picture is stored as name_source, and the normal map made from it takes
  // the name name_image. Without one the picture itself is name_image. The texture definition
  // below can therefore refer to name_image in both cases.
  const bool bump = withChannel && heightfield > 0.0f;
  std::snprintf(description, sizeof description, bump ? "%s, name = %s_source, local" : "%s, name = %s_image, local",
                format, textureName);
  const long image = ZC_Insert_Compressed_Image(0, 0, 0, description, -1, -1, static_cast<int>(bytes.size()), bytes.data());
  if (image == -1) return false;
  // A picture that did not decode would stand in blank at whatever size its header claims.
  if (ZCX_Image_Is_Blank(image)) {
    ZC_Delete_By_Key(image);
    return false;
  }
  // Must follow the insertion: the key -1 makes GenerateBumpImage look for the picture by its
  // _source name.
  if (bump) GenerateBumpImage(-1, textureName, heightfield);
  const std::string definition =
      std::string("source = ") + textureName + "_image, " + (options && *options ? options : kDefaultTextureOptions);
  ZC_Define_Local_Texture(textureName, definition.c_str());
  return true;
}

// Changes A to Z alone and leaves other bytes untouched, so the result does not depend on the
// locale.
void ZMaterialLibrary::LowerCaseAscii(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// Searches the images of the open segment for one whose format text carries the name, ignoring the
// case of ASCII letters. Returns the first key found, or -1.
long ZMaterialLibrary::FindImageByName(const char* name) {
  std::string wanted = std::string("name=") + (name ? name : "");
  LowerCaseAscii(wanted);
  long result = -1;
  ZC_Begin_Contents_Search(".", "images");
  char type[64];
  ZC_KEY key = -1;
  while (result == -1 && ZC_Find_Contents(type, &key)) {
    char format[4096] = "";
    ZC_Show_Image_Format(key, format);
    std::string f(format);
    LowerCaseAscii(f);
    for (std::size_t at = f.find(wanted); at != std::string::npos; at = f.find(wanted, at + 1)) {
      const std::size_t end = at + wanted.size();
      // The name must end here, at a comma or the end of the text. Looking for "wood" thus passes
      // over "name=wood_image", and the inner loop goes on to later places in the same text.
      if (end == f.size() || f[end] == ',') {
        result = key;
        break;
      }
    }
  }
  ZC_End_Contents_Search();
  return result;
}

// Makes a normal from the height differences to the right and next-row neighbours, with strength
// as its z part, and maps -1..1 to 0..255. Equal heights give (0, 0, 1) and so 127, 127, 255. With
// h 255, r 0, d 255 and strength 1 the vector (1, 0, 1) is shortened to (0.707, 0, 0.707), which
// gives 217, 127, 217.
void ZMaterialLibrary::ComputeBumpNormal(int h, int r, int d, float strength, unsigned char rgb[3]) {
  float v[3] = {static_cast<float>(h - r) / 255.0f, static_cast<float>(h - d) / 255.0f, strength};
  const float sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  // Guards the division for a nearly zero vector and points it straight up instead.
  // GenerateBumpImage passes a strength of at least 0.1, so its calls take the first branch.
  if (sq > 1e-10f) {
    const float len = std::sqrt(sq);
    for (float& c : v) c /= len;
  } else {
    v[0] = v[1] = 0.0f;
    v[2] = 1.0f;
  }
  for (int i = 0; i < 3; ++i) rgb[i] = static_cast<unsigned char>((v[i] * 0.5f + 0.5f) * 255.0f);
}

// Expects width * height bytes, one height per pixel, row by row. Inserts the finished map into
// the open segment as name_image.
void ZMaterialLibrary::BuildNormalMapImage(const unsigned char* heights, int width, int height, const char* name,
                                           bool wrap, float strength) {
  std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int h = heights[static_cast<std::size_t>(y) * width + x];
      // At the right edge a wrapping map compares with the first pixel of the same row, so tiles
      // join without a seam; otherwise the pixel meets itself and the slope is 0. The last row
      // does the same with the first.
      const int r = x + 1 < width ? heights[static_cast<std::size_t>(y) * width + x + 1]
                                  : wrap ? heights[static_cast<std::size_t>(y) * width] : h;
      const int d = y + 1 < height ? heights[static_cast<std::size_t>(y + 1) * width + x] : wrap ? heights[x] : h;
      unsigned char* out = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      ComputeBumpNormal(h, r, d, strength, out);
      // The fourth byte keeps the original height beside the normal.
      out[3] = static_cast<unsigned char>(h);
    }
  const std::string format = std::string("rgba, name=") + name + "_image, local";
  ZC_Insert_Image(0, 0, 0, format.c_str(), width, height, rgba.data());
}

// Builds the normal map name_image from the given image, or from name_source when the key is -1,
// and notes name and scale on the open segment. False means no name or no image. A pixel format
// not handled below, or an empty picture, returns true without making a map.
bool ZMaterialLibrary::GenerateBumpImage(long imageKey, const char* name, float scale) {
  if (!name) return false;
  long image = imageKey;
  if (image == -1) image = FindImageByName((std::string(name) + "_source").c_str());
  if (image == -1) return false;
  char format[4096] = "";
  int width = 0, height = 0;
  float x, y, z;
  ZC_Show_Image_Size(image, &x, &y, &z, format, &width, &height);
  std::string f(format);
  LowerCaseAscii(f);
  int bytes = 0, at = 0;
  // The longer names are tested before "rgb", which is also the beginning of "rgba". For "argb"
  // the offset 1 steps over alpha, so the three color formats all supply their red byte as the
  // height.
  if (f.compare(0, 4, "rgba") == 0) bytes = 4;
  else if (f.compare(0, 4, "argb") == 0) bytes = 4, at = 1;
  else if (f.compare(0, 3, "rgb") == 0) bytes = 3;
  else if (f.compare(0, 9, "grayscale") == 0 || f.compare(0, 8, "mapped 8") == 0) bytes = 1;
  else return true;
  if (width < 1 || height < 1) return true;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * bytes);
  ZC_Show_Image(image, &x, &y, &z, format, &width, &height, pixels.data());
  std::vector<unsigned char> raster(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < raster.size(); ++i) raster[i] = pixels[i * bytes + at];
  // Written as a negation so that a scale that is not a number also becomes 0.
  if (!(scale >= 0.0f)) scale = 0.0f;
  if (scale > 1.0f) scale = 1.0f;
  // A larger scale gives a smaller z part and so steeper bumps: scale 0 gives 5.1, 0.5 gives 2.6
  // and 1 gives 0.1.
  const float strength = (1.0f - scale) * 5.0f + 0.1f;
  BuildNormalMapImage(raster.data(), width, height, name, true, strength);
  // Stored with its closing zero. The scale kept next to it is the clamped one, so building the
  // map again gives the same strength.
  ZC_Set_User_Data(kHeightfieldName, name, static_cast<long>(std::strlen(name) + 1));
  ZC_Set_User_Data(kHeightfieldScale, &scale, 4);
  return true;
}

namespace {

// User data of the open segment as a text (empty when absent).
bool UserText(long index, std::string& out) {
  const long size = ZC_Show_One_User_Data(index, nullptr, 0);
  if (size == 0) return false;
  // The size may come back negative, so its magnitude is used. One extra zero byte ends the text
  // even if the stored data has no zero of its own.
  std::vector<char> data(static_cast<std::size_t>(size < 0 ? -size : size) + 1, '\0');
  ZC_Show_One_User_Data(index, data.data(), static_cast<long>(data.size() - 1));
  out = data.data();
  return true;
}

}  // namespace

// Needs the material's segment open. The picture under name_source and the user data stay, so the
// map can be made again.
void ZMaterialLibrary::RemoveBumpImage() {
  std::string name;
  if (!UserText(kHeightfieldName, name)) return;
  const long image = FindImageByName((name + "_image").c_str());
  if (image != -1) ZC_Delete_By_Key(image);
}

void ZMaterialLibrary::RegenerateBumpImage() {
  std::string name;
  // The name is read from user data here, not from a checked definition file, so it is tested
  // again before it goes into a format text.
  if (!UserText(kHeightfieldName, name) || !SafeSource(name)) return;
  float scale = 1.0f;
  // Asked without a buffer, the size comes back as -4 for a stored float. Data of another size is
  // not read, and the scale stays 1.
  if (ZC_Show_One_User_Data(kHeightfieldScale, nullptr, 0) == -4) ZC_Show_One_User_Data(kHeightfieldScale, &scale, 4);
  // Only the latest normal map stays: a regenerated one replaces the one made before.
  RemoveBumpImage();
  GenerateBumpImage(-1, name.c_str(), scale);
}

// Builds the material in a segment of its own below the container: reads the channel list, makes
// shaders, textures, cube maps and lights in list order while collecting the color texts, then
// sets the colors and defines a named style. The first failing channel ends the loop, and no style
// is defined after a failure. A missing definition file returns false without a message, so
// callers can probe for a material.
bool ZMaterialLibrary::Initialize(const char* name, bool environment) {
  if (!name || !zv_material::IsSafeName(name)) return false;
  if (m_containerKey == -1) Init();
  zv_detail::ZOpenKey container(m_containerKey);
  ZC_Open_Segment(name);
  ZMaterialChannelList list;
  const ErrorCode code = slurp_dat_file(environment ? "environment_index.dat" : "index.dat", name, list);
  bool ok = code >= 0;
  bool textureReported = false;
  std::string diffuse, faces, textureName;
  for (std::size_t i = 0; ok && i < list.channels.size(); ++i) {
    const ZMaterialChannel& c = list.channels[i];
    const std::string options = BuildShaderOptions(c);
    if (c.hasSource) {
      // The extension is dropped, as LoadTextureImage tries its own list: a SOURCE of "wood.tga"
      // loads wood.png if that file exists as well.
      const std::size_t dot = c.source.rfind('.');
      textureName = dot == std::string::npos ? c.source : c.source.substr(0, dot);
    }
    switch (c.kind) {
      case ZMaterialChannel::Shader: {
        std::string source;
        if (ReadMaterialTextFile(name, c.source.c_str(), source))
          ZC_Define_Shader("material", options.c_str(), source.c_str());
        else
          ok = false;
        if (c.hasTweakables)
          ZC_Set_User_Data(kTweakablesData, c.tweakables.c_str(), static_cast<long>(c.tweakables.size() + 1));
        else
          ZC_Set_User_Data(kTweakablesData, "", 1);
        // The entries follow the channel order: a shader followed by a texture from wood.png ends
        // up as "faces = (diffuse = (material, wood))".
        diffuse += "material, ";
        if (c.hasColor) faces += c.color + ", ";
        break;
      }
      case ZMaterialChannel::Texture:
        if (!LoadTextureImage(textureName.c_str(), name, c.hasOptions ? c.options.c_str() : nullptr, c.heightfield,
                              true)) {
          char message[8400];
          std::snprintf(message, sizeof message, "Error processing or file not found for material %s: %s", name,
                        c.source.c_str());
          Error(message, 1);
          // Keeps the general message after the loop from reporting the same failure a second
          // time.
          textureReported = true;
          ok = false;
        }
        diffuse += textureName + ", ";
        if (c.hasColor) faces += c.color + ", ";
        break;
      case ZMaterialChannel::Cubemap: {
        static const char* const kFaces[] = {"negz", "posz", "negx", "posx", "negy", "posy"};
        for (const char* face : kFaces) {
          // A source "sky.png" stands for six pictures, sky_negz to sky_posy, each looked for
          // under the usual extensions. All six must load before the environment texture is
          // defined.
          const std::string faceName = textureName + "_" + face;
          if (!LoadTextureImage(faceName.c_str(), name, nullptr, 0.0f, false)) {
            ok = false;
            break;
          }
        }
        if (ok) {
          const std::string& t = textureName;
          const std::string definition = "source=(" + t + "_negz," + t + "_posz," + t + "_negx," + t + "_posx," + t +
                                         "_negy," + t + "_posy), tiling=clamp, parameterization source=physical "
                                         "reflection, " +
                                         (c.hasOptions ? c.options : std::string(kDefaultTextureOptions));
          // Named after the channel number, not the source: CUBEMAP 1 defines "environment1".
          ZC_Define_Local_Texture(("environment" + std::to_string(c.index)).c_str(), definition.c_str());
        }
        break;
      }
      case ZMaterialChannel::Environment:
        faces += "environment=" + textureName + ",";
        break;
      case ZMaterialChannel::Light: {
        float d[3];
        const char* p = c.options.c_str();
        const char* end = p + c.options.size();
        bool three = c.hasOptions;
        for (int k = 0; three && k < 3; ++k) {
          while (p < end && (*p == ' ' || *p == '\t')) ++p;
          // A light needs three finite numbers in OPTIONS, separated by blanks or tabs. When one
          // is missing the scan gives null, the loop ends, and the light is left out without
          // failing the material.
          p = zv_detail::c_scan_float(p, end, &d[k]);
          three = p != nullptr && std::isfinite(d[k]);
        }
        if (three) {
          const long light = ZC_Insert_Distant_Light(d[0], d[1], d[2]);
          ZC_Open_Geometry(light);
          ZC_Set_Geometry_Options("camera relative");
          ZC_Close_Geometry();
          if (c.hasColor) ZC_Set_Color(c.color.c_str());
        }
        break;
      }
    }
  }
  TrimTrailingComma(diffuse);
  TrimTrailingComma(faces);
  // An environment keeps its textures and lights but gets no face colors, and it is not styled by
  // the current environment.
  if (ok && !environment) {
    if (!diffuse.empty()) ZC_Set_Color(("faces = (diffuse = (" + diffuse + "))").c_str());
    if (!faces.empty()) ZC_Set_Color(("faces = (" + faces + ")").c_str());
    ZC_Style_Segment_By_Key(m_currentEnvironmentKey);
  }
  if (!ok && !textureReported && code != FileNotFound) {
    char message[4200];
    std::snprintf(message, sizeof message,
                  code == ParseError ? "Error parsing dat file for %s" : "unexpected internal error code while processing %s",
                  name);
    Error(message, 1);
  }
  ZC_Close_Segment();
  // Follows the closing of the material's segment, so the container is open again and the name
  // refers to the segment just built.
  if (ok) ZC_Define_Named_Style(name, name);
  return ok;
}
