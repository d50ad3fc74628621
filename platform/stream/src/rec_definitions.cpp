// Definition records: textures, shaders, named styles, glyphs and line styles of one scope. Global ones
// form the definitions block after the prewalk record; a segment's local ones follow its open record.
#include "attributes.h"
#include "gfx.h"
#include "record_io.h"
#include "zelvar/zcx.h"

#include <strings.h>

#include <atomic>
#include <cctype>
#include <memory>

using namespace zsf;

namespace {

struct Type {
  unsigned char opcode;
  const char* search;  // type word of the graphics system's definition search
  bool local;          // may be local to a segment
};
const Type kTypes[] = {
    {TKE_Texture_Definition, "textures", true},  {TKE_Shader_Definition, "shaders", true},
    {TKE_Named_Style_Definition, "named styles", true}, {TKE_Glyph_Definition, "glyphs", false},
    {TKE_Line_Style_Definition, "line styles", false},
};

const Type& type_of(unsigned char opcode) {
  for (const Type& t : kTypes)
    if (t.opcode == opcode) return t;
  return kTypes[0];
}

struct Listed {
  std::string name, definition;
  long key;
};

// The definitions of one type in the open segment's own scope or the global one.
std::vector<Listed> listed(const Type& type, bool local) {
  std::vector<Listed> out;
  ZC_Begin_Definition_Search(type.search, local ? "local" : "global");
  char name[kTextSize], definition[kTextSize];
  ZC_KEY key = -1;
  while (ZC_Find_Definition(name, definition, &key)) out.push_back(Listed{name, definition, key});
  ZC_End_Definition_Search();
  return out;
}

// An absolute segment path as a stream names it: every component quoted; false for anonymous
// segments and drivers, which a stream cannot recreate.
bool stream_path(long segment, std::string& out) {
  char path[kTextSize] = "";
  ZC_Show_Segment(segment, path);
  std::vector<Component> c;
  bool absolute = false;
  if (!split_path(path, c, absolute) || !absolute || c.empty() || !strcasecmp(c[0].text.c_str(), "driver"))
    return false;
  out.clear();
  for (const Component& part : c) {
    long anon = 0;
    std::string q;
    if (anonymous_key(part, anon) || !quote(part.text, q)) return false;
    out += "/" + q;
  }
  return true;
}

bool below(long key, long ancestor) {
  for (long k = ZC_Show_Original_Key(key); k != -1;) {
    if (k == ancestor) return true;
    ZC_KEY owner = -1;
    ZC_Show_Owner_Original_Key(k, &owner);
    k = owner;
  }
  return false;
}

// A texture's source image that the tree walk will not write: it travels with the texture.
bool outside_image(BStreamFileToolkit& tk, long image, TK_Definitions::Image& out) {
  if (image == -1 || key_type(image) != "image" || below(image, tk.WriteSubtree())) return false;
  ZC_KEY owner = -1;
  ZC_Show_Owner_Original_Key(image, &owner);
  if (owner == -1 || !stream_path(owner, out.segment)) return false;
  char format[kTextSize] = "";
  float x, y, z;
  ZC_Show_Image_Size(image, &x, &y, &z, format, &out.width, &out.height);
  ZC_Show_Image_Format(image, format);
  out.format = format;
  int bpp = ZCX_Image_Bytes_Per_Pixel(out.format.c_str());
  if (bpp == 0 || out.width < 0 || out.height < 0) return false;
  out.pixels.resize(static_cast<std::size_t>(bpp) * static_cast<std::size_t>(out.width) *
                    static_cast<std::size_t>(out.height));
  int w = 0, h = 0;
  ZC_Show_Image(image, &x, &y, &z, format, &w, &h, out.pixels.data());
  return true;
}

// A texture defined from a stream keeps no "source callback data": the address it names belongs to
// the process that wrote the stream. The graphics system's listing gives the text without it.
void define_texture(const std::string& name, const std::string& text, bool local) {
  auto define = [&](const std::string& t) {
    if (local) ZC_Define_Local_Texture(name.c_str(), t.c_str());
    else ZC_Define_Texture(name.c_str(), t.c_str());
  };
  define(text);
  for (const Listed& l : listed(type_of(TKE_Texture_Definition), local))
    if (!strcasecmp(l.name.c_str(), name.c_str()) && l.definition != text) define(l.definition);
}

// text with one option changed (value null: left out), as the graphics system reads option texts;
// text itself when it does not parse.
std::string changed_option(const std::string& text, const char* option, const char* value) {
  const long n = ZCX_Change_Option(text.c_str(), option, value, nullptr, 0);
  if (n < 0) return text;
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  ZCX_Change_Option(text.c_str(), option, value, &out[0], n + 1);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Whether the image at key holds the pixels of the stream's image.
bool same_image(long key, const TK_Definitions::Image& image) {
  char format[kTextSize] = "";
  float x, y, z;
  int w = -1, h = -1;
  ZC_Show_Image_Size(key, &x, &y, &z, format, &w, &h);
  const int bpp = ZCX_Image_Bytes_Per_Pixel(format);
  if (w != image.width || h != image.height || bpp != ZCX_Image_Bytes_Per_Pixel(image.format.c_str()) ||
      static_cast<std::size_t>(bpp) * static_cast<std::size_t>(w) * static_cast<std::size_t>(h) !=
          image.pixels.size())
    return false;
  std::vector<char> pixels(image.pixels.size());
  ZC_Show_Image(key, &x, &y, &z, format, &w, &h, pixels.data());
  return pixels == image.pixels;
}

long insert_image(long segment, const std::string& format, const TK_Definitions::Image& image) {
  ZC_Open_Segment_By_Key(segment);
  const long key = ZC_Insert_Image(0, 0, 0, format.c_str(), image.width, image.height,
                                   image.pixels.empty() ? nullptr : image.pixels.data());
  ZC_Close_Segment();
  return key;
}

}  // namespace

TK_Status TK_Definitions::Interpret(BStreamFileToolkit& tk, long key, int) {
  Reset();
  const Type& type = type_of(m_opcode);
  m_local = key != -1;
  std::unique_ptr<ItemScope> scope(m_local ? new ItemScope(key) : nullptr);
  for (const Listed& l : listed(type, m_local)) {
    Entry e;
    e.name = l.name;
    e.text = l.definition;
    switch (m_opcode) {
      case TKE_Texture_Definition: e.hasImage = outside_image(tk, l.key, e.image); break;
      case TKE_Shader_Definition: {
        int optionsLength = 0, sourceLength = 0;
        if (ZC_Show_Shader_Size(l.name.c_str(), &optionsLength, &sourceLength)) {
          std::vector<char> source(static_cast<std::size_t>(sourceLength) + 1);
          if (ZC_Show_Shader_Source(l.name.c_str(), source.data(), sourceLength + 1)) e.extra = source.data();
        }
        break;
      }
      case TKE_Named_Style_Definition: {
        // A segment inside the written tree is named relative to it, so that a copy's style is the copy's.
        char path[kTextSize] = "";
        ZC_Show_Segment(l.key, path);
        bool inside = below(l.key, tk.WriteSubtree()) && tk.PlannedIndex(ZC_Show_Original_Key(l.key)) >= 0;
        if (inside ? !target_path(tk, l.key, path, e.text) || e.text.compare(0, 1, "#") == 0
                   : !stream_path(l.key, e.text)) {
          zsf_report_error(("named style " + l.name + " names a segment a stream cannot hold; left out").c_str(), 1);
          continue;
        }
        break;
      }
      case TKE_Glyph_Definition: {
        int n = ZC_Show_Glyph(l.name.c_str(), nullptr, 0);
        if (n < 0) continue;
        e.bytes.resize(static_cast<std::size_t>(n));
        ZC_Show_Glyph(l.name.c_str(), e.bytes.data(), n);
        break;
      }
      default: {
        char text[kTextSize] = "";
        ZC_Show_Line_Style(l.name.c_str(), text);
        e.text = text;
        break;
      }
    }
    m_entries.push_back(std::move(e));
  }
  return TK_Normal;
}

TK_Status TK_Definitions::Write(BStreamFileToolkit& tk) {
  ZSF_WRITE({
    o.u8(m_local);
    o.u32(static_cast<std::uint32_t>(m_entries.size()));
    for (const Entry& e : m_entries) {
      o.str(e.name);
      o.str(e.text);
      if (m_opcode == TKE_Shader_Definition) o.str(e.extra);
      if (m_opcode == TKE_Glyph_Definition) o.vec(e.bytes);
      if (m_opcode != TKE_Texture_Definition) continue;
      o.u8(e.hasImage);
      if (!e.hasImage) continue;
      o.str(e.image.segment);
      o.str(e.image.format);
      o.i32(e.image.width);
      o.i32(e.image.height);
      o.vec(e.image.pixels);
    }
  });
}

TK_Status TK_Definitions::Read(BStreamFileToolkit& tk) {
  ZSF_READ("definition", {
    m_local = static_cast<unsigned char>(in.u8());
    std::uint32_t count = 0;
    if (!in.count(count, 8) || m_local > 1 || (m_local && !type_of(m_opcode).local))
      return tk.Error("bad definition record");
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
      Entry e;
      in.str(e.name);
      in.str(e.text);
      if (m_opcode == TKE_Shader_Definition) in.str(e.extra);
      if (m_opcode == TKE_Glyph_Definition) in.vec(e.bytes);
      if (m_opcode == TKE_Texture_Definition) {
        e.hasImage = in.u8() != 0;
        if (e.hasImage) {
          in.str(e.image.segment);
          in.str(e.image.format);
          e.image.width = in.i32();
          e.image.height = in.i32();
          in.vec(e.image.pixels);
          int bpp = ZCX_Image_Bytes_Per_Pixel(e.image.format.c_str());
          if (in.ok() && (bpp == 0 || e.image.width < 0 || e.image.height < 0 ||
                          static_cast<unsigned long long>(e.image.width) * static_cast<unsigned long long>(e.image.height) *
                                  static_cast<unsigned long long>(bpp) != e.image.pixels.size()))
            return tk.Error("texture image pixels do not match its size");
        }
      }
      if (in.ok() && e.name.empty()) return tk.Error("definition without a name");
      m_entries.push_back(std::move(e));
    }
  });
}

TK_Status TK_Definitions::Execute(BStreamFileToolkit& tk) {
  ContextScope context(tk);
  if (!context.ok()) return tk.Error("the segment definitions belong to was deleted");
  bool local = m_local != 0;
  const bool toRoot = m_opcode == TKE_Texture_Definition && tk.TexturesKeptToRoot();
  // Global textures kept to the scene are defined on its root, and looked up from there.
  std::unique_ptr<ItemScope> root(toRoot && !local && tk.ReadRoot() != -1 ? new ItemScope(tk.ReadRoot())
                                                                          : nullptr);
  ZC_KEY at = -1;
  ZC_Show_Open_Segment(&at);
  for (const Entry& e : m_entries) {
    const char* name = e.name.c_str();
    switch (m_opcode) {
      case TKE_Texture_Definition: {
        define_texture(e.name, e.text, local || toRoot);
        if (!e.hasImage) break;
        ZC_KEY image = -1;
        const bool held = toRoot && at != -1
                              ? ZC_PShow_Net_Texture(1, &at, name, nullptr, &image) && image != -1
                              : ZC_PShow_Net_Texture(0, nullptr, name, nullptr, &image) && image != -1;
        if (held && (!toRoot || same_image(image, e.image))) break;
        long segment = resolve_target(tk, e.image.segment, true);
        if (segment == -1) return TK_Error;
        if (!toRoot) {
          insert_image(segment, e.image.format, e.image);
          break;
        }
        // The image of a scene kept to its root comes under a name of its own, which the texture then
        // finds: no image of another scene is taken for it, nor it for one a reader names so later. The
        // stream defines the texture: the image's format does not define it again, globally.
        const std::string format = changed_option(e.image.format, "texture options", nullptr);
        static std::atomic<unsigned long> made{0};
        std::string base;
        for (const char c : e.name)
          if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') base += c;
        for (int tries = 0; tries < 16; ++tries) {
          const std::string own = base + "~" + std::to_string(made.fetch_add(1) + 1);
          const long key = insert_image(segment, changed_option(format, "name", own.c_str()), e.image);
          define_texture(e.name, changed_option(e.text, "source", own.c_str()), true);
          if (key == -1 || (ZC_PShow_Net_Texture(1, &at, name, nullptr, &image) && image == key)) break;
          ZC_Delete_By_Key(key);
        }
        break;
      }
      case TKE_Shader_Definition:
        if (!local) {
          ZC_Open_Segment("/");  // the root's scope is the global one
          ZC_Define_Shader(name, e.text.c_str(), e.extra.c_str());
          ZC_Close_Segment();
        } else {
          ZC_Define_Shader(name, e.text.c_str(), e.extra.c_str());
        }
        break;
      case TKE_Named_Style_Definition: {
        long segment = resolve_target(tk, e.text, true);
        if (segment == -1) return TK_Error;
        char path[kTextSize] = "";
        ZC_Show_Segment(segment, path);
        if (!local) {
          ZC_Open_Segment("/");  // the root's scope is the global one
          ZC_Define_Named_Style(name, path);
          ZC_Close_Segment();
        } else {
          ZC_Define_Named_Style(name, path);
        }
        break;
      }
      case TKE_Glyph_Definition:
        ZC_Define_Glyph(name, static_cast<int>(e.bytes.size()), e.bytes.empty() ? nullptr : e.bytes.data());
        break;
      default: ZC_Define_Line_Style(name, e.text.c_str()); break;
    }
  }
  return TK_Normal;
}

void TK_Definitions::Reset() {
  BBaseOpcodeHandler::Reset();
  m_local = 0;
  m_entries.clear();
}

// ---- planning ----

namespace {
void plan(std::vector<ZTK_Walker::Step>& out, long key, bool local) {
  for (const Type& t : kTypes)
    if ((!local || t.local) && !listed(t, local).empty())
      out.push_back(ZTK_Walker::Step{ZTK_Walker::Record, t.opcode, false, false, 0, key, std::string(), -1, 0});
}
}  // namespace

void zsf_plan_local_definitions(std::vector<ZTK_Walker::Step>& out, long key) {
  ItemScope segment(key);
  if (segment.ok()) plan(out, key, true);
}

void zsf_plan_definitions(ZTK_Walker& walker) {
  std::vector<ZTK_Walker::Step> steps;
  plan(steps, -1, false);
  walker.Append(steps);
}

void zsf_install_definition_handlers(BStreamFileToolkit& tk) {
  for (const Type& t : kTypes) tk.SetOpcodeHandler(t.opcode, new TK_Definitions(t.opcode));
}
