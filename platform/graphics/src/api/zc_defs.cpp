// C calls for definitions: argument checks, reports, one call into src/defs.
#include "zelvar/zc_defs.h"
#include <cstring>

#include "api/call_guard.h"
#include "attrs/net.h"
#include "core/database.h"
#include "core/path.h"
#include "core/segments.h"
#include "defs/definitions.h"
#include "geom/geometry.h"
#include "options/option_parser.h"
#include "options/option_tree.h"
#include "render/drivers.h"
#include "system/errors.h"
#include "system/text_out.h"

#include <algorithm>
#include <vector>

using namespace zelvar;

namespace {

// Rejects null only; an empty string passes. Callers chain these checks with ||, so the first null
// is reported and the rest are not looked at. It has to run before a text is turned into a
// std::string, which can't be built from null.
bool textOk(const char* text, const char* routine) {
  if (text) return true;
  reportError(category::kDefinitions, specific::kBadArgument, kError, "null text", routine);
  return false;
}

// Definitions change what is drawn.
void changed() { render::noteSceneChange(); }

// Parses only to validate: the list is thrown away and the definition is stored as its original
// text. Readers such as ZC_PShow_One_Net_Texture parse that text again.
bool definitionParses(const char* text, const char* routine) {
  OptionList list;
  OptionError err;
  if (ParseOptionList(text, list, &err)) return true;
  reportError(category::kOptionText, specific::kBadOptionText, kError, err.message, routine);
  return false;
}

// Reports and returns null when no segment is open, so callers must test the result but need no
// report of their own.
Segment* openSegment(const char* routine) {
  Segment* s = Database::get().open().currentSegment();
  if (!s) reportError(category::kOpenClose, specific::kNothingOpen, kError, "no segment is open", routine);
  return s;
}

// The names found by ZC_Begin_Texture_Search and the position of the next one to hand out. There
// is one such list for all callers, so a new Begin discards a search still in progress.
std::vector<std::string> g_search;
size_t g_searchAt = 0;

// An image named by a texture's "source", for its key.
Key sourceImage(const Segment& seg, const std::string& name, int depth) {
  // The root is searched at depth 0, so this bounds the recursion: segments nested deeper than 256
  // levels are not searched.
  if (depth > 256) return kNoKey;
  for (const auto& c : seg.children) {
    // Skipping a dead segment also skips everything below it.
    if (c->dead) continue;
    if (c->kind == Kind::Image) {
      const auto* im = static_cast<const ImageItem*>(c.get());
      if (SameImageName(im->d.name, name)) return im->key();
    } else if (c->kind == Kind::Segment) {
      // The search goes depth first in child order and the first match wins, so an image inside an
      // earlier subsegment is found before a later image directly in this segment.
      const Key k = sourceImage(static_cast<const Segment&>(*c), name, depth + 1);
      if (k != kNoKey) return k;
    }
  }
  return kNoKey;
}

// Looks up a texture as seen from a key path. Null means either bad arguments, already reported,
// or no such texture, which is not reported here; callers return false for both.
const defs::Definition* netTexture(int count, const ZC_KEY* keys, const char* name, const char* routine) {
  if (count < 0 || (count > 0 && !keys)) {
    reportError(category::kDefinitions, specific::kBadArgument, kError, "bad key path", routine);
    return nullptr;
  }
  std::vector<const Item*> chain;
  // A path that can't be expanded still gets a lookup, with no segment as scope. Only a path that
  // had keys is reported: a count of 0 is an accepted way to ask without a path.
  if (!ExpandKeyPath(count, keys, chain) || chain.empty()) {
    if (count > 0) reportError(category::kKeys, specific::kInvalidKey, kError, "the key path names nothing", routine);
    return defs::findTexture(name, nullptr);
  }
  const Item* inner = chain.back();
  // The lookup starts at a segment. If the path ends in some other kind of item, that is its
  // owner; the whole chain is passed along as well.
  const Segment* scope = inner->kind == Kind::Segment ? static_cast<const Segment*>(inner) : inner->owner;
  return defs::findTexture(name, scope, {chain.data(), chain.size()});
}

}  // namespace

extern "C" {

void ZC_Define_Texture(const char* name, const char* definition) ZC_GUARDED {
  const char* routine = "ZC_Define_Texture";
  // The null checks must come before definitionParses, which builds its list from the text. Any
  // failure leaves the existing definitions as they were.
  if (!textOk(name, routine) || !textOk(definition, routine) || !definitionParses(definition, routine)) return;
  // The braces fill name, text, extra, target and bytes in that order. A texture uses only the
  // first two; shaders also use extra, and named styles use target.
  defs::define(defs::globalScope().textures, {Trim(name), definition, "", kNoKey, {}});
  changed();
} ZC_FAILS()

void ZC_Define_Local_Texture(const char* name, const char* definition) ZC_GUARDED {
  const char* routine = "ZC_Define_Local_Texture";
  if (!textOk(name, routine) || !textOk(definition, routine) || !definitionParses(definition, routine)) return;
  Segment* s = openSegment(routine);
  if (!s) return;
  // With true, scopeOf is relied on to return a scope for the segment; with false, as in the
  // undefine calls, null is an expected answer.
  defs::define(defs::scopeOf(*s, true)->textures, {Trim(name), definition, "", kNoKey, {}});
  changed();
} ZC_FAILS()

void ZC_UnDefine_Texture(const char* name) ZC_GUARDED {
  if (!textOk(name, "ZC_UnDefine_Texture")) return;
  // The scene change is noted only when a definition was really removed, so an unknown name causes
  // no redraw work.
  if (defs::undefine(defs::globalScope().textures, Trim(name))) changed();
} ZC_FAILS()

void ZC_UnDefine_Local_Texture(const char* name) ZC_GUARDED {
  const char* routine = "ZC_UnDefine_Local_Texture";
  if (!textOk(name, routine)) return;
  Segment* s = openSegment(routine);
  defs::Scope* sc = s ? defs::scopeOf(*s, false) : nullptr;
  if (sc && defs::undefine(sc->textures, Trim(name))) changed();
} ZC_FAILS()

void ZC_Begin_Texture_Search(void) ZC_GUARDED {
  g_search.clear();
  g_searchAt = 0;
  // Global names come first, then those of the open segment and its owners, going outwards.
  // Duplicates are kept: a name defined globally and in one open segment is handed out twice.
  for (const auto& d : defs::globalScope().textures) g_search.push_back(d.name);
  for (Segment* s = Database::get().open().currentSegment(); s; s = s->owner)
    if (defs::Scope* sc = defs::scopeOf(*s, false))
      for (const auto& d : sc->textures) g_search.push_back(d.name);
} ZC_FAILS()

bool ZC_Find_Texture(char* name) ZC_GUARDED {
  // The end of the list, and also the state before any Begin and after an End. The position
  // doesn't move, so further calls keep returning false with an empty name.
  if (g_searchAt >= g_search.size()) {
    if (name) name[0] = '\0';
    return false;
  }
  writeText(name, g_search[g_searchAt++], "ZC_Find_Texture");
  return true;
} ZC_FAILS(false)

void ZC_End_Texture_Search(void) ZC_GUARDED {
  g_search.clear();
  g_searchAt = 0;
} ZC_FAILS()

bool ZC_PShow_Net_Texture(int count, const ZC_KEY* keys, const char* name, char* definition,
                          ZC_KEY* image) ZC_GUARDED {
  const char* routine = "ZC_PShow_Net_Texture";
  // Outputs are reset before any check, so every early return leaves an empty definition and an
  // image key of -1.
  if (definition) definition[0] = '\0';
  if (image) *image = -1;
  if (!textOk(name, routine)) return false;
  const defs::Definition* d = netTexture(count, keys, name, routine);
  if (!d) return false;
  writeText(definition, d->text, routine);
  if (image) {
    OptionTree t;
    t.MergeText(d->text);
    std::string src = t.ShowOne("source");
    // Strips the quotes around a source name: "brick" with its quotes has 7 characters, and
    // substr(1, 5) leaves the 5 of the bare name.
    if (src.size() >= 2 && (src.front() == '\'' || src.front() == '"')) src = src.substr(1, src.size() - 2);
    // The image is looked for from the root of the database, not along the key path. Finding none
    // doesn't fail the call, which still returns true with the definition.
    if (!src.empty()) *image = sourceImage(*Database::get().root(), src, 0);
  }
  return true;
} ZC_FAILS(false)

bool ZC_PShow_One_Net_Texture(int count, const ZC_KEY* keys, const char* name, const char* option,
                              char* value) ZC_GUARDED {
  const char* routine = "ZC_PShow_One_Net_Texture";
  if (value) value[0] = '\0';
  if (!textOk(name, routine) || !textOk(option, routine)) return false;
  const defs::Definition* d = netTexture(count, keys, name, routine);
  if (!d) return false;
  OptionTree t;
  // Find separates an option that isn't in the definition, which returns false, from one that is
  // there.
  if (!t.MergeText(d->text) || !t.Find(option)) return false;
  writeText(value, t.ShowOne(option), routine);
  return true;
} ZC_FAILS(false)

void ZC_Define_Shader(const char* name, const char* options, const char* source) ZC_GUARDED {
  const char* routine = "ZC_Define_Shader";
  if (!textOk(name, routine) || !textOk(options, routine) || !textOk(source, routine)) return;
  // Like named styles: the open segment's scope, the global one with nothing (or the root) open.
  Segment* scope = Database::get().open().currentSegment();
  // The root counts as nothing open, so a shader defined there goes to the global scope and not to
  // one of the root's own.
  defs::Scope& sc = scope && scope != Database::get().root() ? *defs::scopeOf(*scope, true) : defs::globalScope();
  defs::define(sc.shaders, {Trim(name), options, source, kNoKey, {}});
} ZC_FAILS()

void ZC_UnDefine_Shader(const char* name) ZC_GUARDED {
  if (!textOk(name, "ZC_UnDefine_Shader")) return;
  bool gone = false;
  // Goes from the open segment outwards and stops at the first scope that had the name. One call
  // removes one definition; the global one is tried only if no open segment had it.
  for (Segment* s = Database::get().open().currentSegment(); s && !gone; s = s->owner)
    if (defs::Scope* sc = defs::scopeOf(*s, false)) gone = defs::undefine(sc->shaders, Trim(name));
  if (!gone) defs::undefine(defs::globalScope().shaders, Trim(name));
} ZC_FAILS()

bool ZC_Show_Shader(const char* name, char* options, char* source) ZC_GUARDED {
  const char* routine = "ZC_Show_Shader";
  if (options) options[0] = '\0';
  if (source) source[0] = '\0';
  if (!textOk(name, routine)) return false;
  const defs::Definition* d = defs::findShader(name, Database::get().open().currentSegment());
  if (!d) return false;
  writeText(options, d->text, routine);
  writeText(source, d->extra, routine);
  return true;
} ZC_FAILS(false)

bool ZC_Show_Shader_Size(const char* name, int* options_length, int* source_length) ZC_GUARDED {
  if (options_length) *options_length = 0;
  if (source_length) *source_length = 0;
  if (!textOk(name, "ZC_Show_Shader_Size")) return false;
  const defs::Definition* d = defs::findShader(name, Database::get().open().currentSegment());
  if (!d) return false;
  // Lengths leave out the closing null, so a buffer needs one more: a source_length of 10 calls
  // for a capacity of 11 in ZC_Show_Shader_Source.
  if (options_length) *options_length = static_cast<int>(d->text.size());
  if (source_length) *source_length = static_cast<int>(d->extra.size());
  return true;
} ZC_FAILS(false)

bool ZC_Show_Shader_Source(const char* name, char* source, int capacity) ZC_GUARDED {
  if (source && capacity > 0) source[0] = '\0';
  if (!textOk(name, "ZC_Show_Shader_Source")) return false;
  const defs::Definition* d = defs::findShader(name, Database::get().open().currentSegment());
  if (!d) return false;
  // Copies all or nothing. A capacity equal to the length is refused because the closing null
  // wouldn't fit, and source then stays the empty string set above.
  if (!source || capacity <= static_cast<int>(d->extra.size())) return false;
  std::memcpy(source, d->extra.c_str(), d->extra.size() + 1);
  return true;
} ZC_FAILS(false)

void ZC_Define_Named_Style(const char* name, const char* segment) ZC_GUARDED {
  const char* routine = "ZC_Define_Named_Style";
  if (!textOk(name, routine) || !textOk(segment, routine)) return;
  // The target segment is resolved before any scope is touched, so a failure here defines nothing.
  Segment* target = createSegmentAt(segment, routine);
  if (!target) return;
  Segment* scope = Database::get().open().currentSegment();
  defs::Scope& sc = scope && scope != Database::get().root() ? *defs::scopeOf(*scope, true) : defs::globalScope();
  // The style keeps the target's original value beside the path text. ZC_Begin_Definition_Search
  // finds the segment again through that value and works out its path afresh.
  defs::define(sc.namedStyles, {Trim(name), segment, "", target->original, {}});
  changed();
} ZC_FAILS()

void ZC_UnDefine_Named_Style(const char* name) ZC_GUARDED {
  const char* routine = "ZC_UnDefine_Named_Style";
  if (!textOk(name, routine)) return;
  bool gone = false;
  for (Segment* s = Database::get().open().currentSegment(); s && !gone; s = s->owner)
    if (defs::Scope* sc = defs::scopeOf(*s, false)) gone = defs::undefine(sc->namedStyles, Trim(name));
  if (!gone) gone = defs::undefine(defs::globalScope().namedStyles, Trim(name));
  if (gone) changed();
} ZC_FAILS()

ZC_KEY ZC_Named_Style_Segment(const char* name) ZC_GUARDED {
  const char* routine = "ZC_Named_Style_Segment";
  if (!textOk(name, routine)) return -1;
  Style* st = styleSegment(nullptr, Trim(name), nullptr, routine);
  return st ? st->key() : -1;
} ZC_FAILS(-1)

void ZC_Define_Glyph(const char* name, int count, const char* bytes) ZC_GUARDED {
  const char* routine = "ZC_Define_Glyph";
  if (!textOk(name, routine)) return;
  // A count of 0 is accepted even with null bytes and defines an empty glyph; 65536 is the largest
  // count allowed. A negative count must stop here, as it would put the end of the range below
  // before its start.
  if (count < 0 || count > 65536 || (count > 0 && !bytes)) {
    reportError(category::kDefinitions, specific::kBadArgument, kError, "bad glyph byte count", routine);
    return;
  }
  defs::Definition d{Trim(name), "", "", kNoKey, {}};
  // The bytes are kept with their count, so zero bytes survive. The text stays empty, which is why
  // a definition search lists glyphs with an empty definition; ZC_Show_Glyph returns the bytes.
  d.bytes.assign(bytes, bytes + count);
  defs::define(defs::glyphs(), std::move(d));
  changed();
} ZC_FAILS()

void ZC_UnDefine_Glyph(const char* name) ZC_GUARDED {
  if (textOk(name, "ZC_UnDefine_Glyph") && defs::undefine(defs::glyphs(), Trim(name))) changed();
} ZC_FAILS()

void ZC_Define_Line_Style(const char* name, const char* definition) ZC_GUARDED {
  const char* routine = "ZC_Define_Line_Style";
  if (!textOk(name, routine) || !textOk(definition, routine) || !definitionParses(definition, routine)) return;
  // Line styles, like glyphs, have one list for the whole program, so no open segment is
  // consulted.
  defs::define(defs::lineStyles(), {Trim(name), definition, "", kNoKey, {}});
  changed();
} ZC_FAILS()

void ZC_UnDefine_Line_Style(const char* name) ZC_GUARDED {
  if (textOk(name, "ZC_UnDefine_Line_Style") && defs::undefine(defs::lineStyles(), Trim(name))) changed();
} ZC_FAILS()

}  // extern "C"

// ---- listing definitions ----

namespace {

// One row of a definition search. The key is the image of a texture or the segment of a named
// style, and kNoKey for the other types.
struct Listed {
  std::string name, definition;
  Key key;
};
std::vector<Listed> g_defs;
size_t g_defsAt = 0;

// A texture definition as a writer may keep it: the callback data is an address of this process.
std::string portableTexture(const std::string& text) {
  // A text without callback data, or one that doesn't parse, is returned exactly as it was; only
  // the others are rewritten from the tree.
  OptionTree t;
  if (!t.MergeText(text) || !t.Has("source callback data")) return text;
  t.UnsetOne("source callback data");
  return t.ShowWhole();
}

// Gives kNoKey when the text doesn't parse, names no source, or names an image that isn't found
// below the root.
Key textureImage(const std::string& text) {
  OptionTree t;
  if (!t.MergeText(text)) return kNoKey;
  std::string src = t.ShowOne("source");
  if (src.size() >= 2 && (src.front() == '\'' || src.front() == '"')) src = src.substr(1, src.size() - 2);
  return src.empty() ? kNoKey : sourceImage(*Database::get().root(), src, 0);
}

}  // namespace

extern "C" {

// Copies the matching definitions into g_defs for ZC_Find_Definition to hand out. Type and scope
// are compared trimmed and in lower case, so " Textures " works as "textures".
void ZC_Begin_Definition_Search(const char* type, const char* scope) ZC_GUARDED {
  const char* routine = "ZC_Begin_Definition_Search";
  // Cleared before the checks, so after a rejected call the search is empty and doesn't go on with
  // old results.
  g_defs.clear();
  g_defsAt = 0;
  if (!textOk(type, routine) || !textOk(scope, routine)) return;
  const std::string t = ToLower(Trim(type)), sc = ToLower(Trim(scope));
  bool local = sc == "local";
  if (!local && sc != "global") {
    reportError(category::kDefinitions, specific::kUnknownName, kError, "scope must be \"global\" or \"local\"", routine);
    return;
  }
  defs::Scope* where = &defs::globalScope();
  // Local means the open segment alone, not its owners. A segment without a scope gives an empty
  // result and no error.
  if (local) {
    Segment* s = openSegment(routine);
    where = s ? defs::scopeOf(*s, false) : nullptr;
  }
  const std::vector<defs::Definition>* list = nullptr;
  // A null list means a known type with nothing to show, such as local glyphs, and ends quietly
  // further down; an unknown type is reported.
  if (t == "textures") list = where ? &where->textures : nullptr;
  else if (t == "named styles") list = where ? &where->namedStyles : nullptr;
  else if (t == "shaders") list = where ? &where->shaders : nullptr;
  else if (t == "glyphs") list = local ? nullptr : &defs::glyphs();
  else if (t == "line styles") list = local ? nullptr : &defs::lineStyles();
  else {
    reportError(category::kDefinitions, specific::kUnknownName, kError, "unknown definition type \"" + t + "\"", routine);
    return;
  }
  if (!list) return;
  for (const defs::Definition& d : *list) {
    Listed l{d.name, d.text, kNoKey};
    if (t == "textures") {
      l.definition = portableTexture(d.text);
      l.key = textureImage(d.text);
    } else if (t == "named styles") {
      // The style holds no pointer to its segment, so the segment is looked up again here, and
      // styles whose segment was deleted are left out.
      const Item* target = Database::get().byOriginal(d.target);
      if (!target || target->dead || target->kind != Kind::Segment) continue;  // its segment is gone
      l.definition = segmentPath(static_cast<const Segment&>(*target));
      l.key = target->key();
    }
    // Rows are copies, so defining or undefining things between Find calls doesn't disturb the
    // search.
    g_defs.push_back(std::move(l));
  }
} ZC_FAILS()

bool ZC_Find_Definition(char* name, char* definition, ZC_KEY* key) ZC_GUARDED {
  if (g_defsAt >= g_defs.size()) {
    if (name) name[0] = '\0';
    if (definition) definition[0] = '\0';
    if (key) *key = -1;
    return false;
  }
  const Listed& l = g_defs[g_defsAt++];
  writeText(name, l.name, "ZC_Find_Definition");
  writeText(definition, l.definition, "ZC_Find_Definition");
  if (key) *key = l.key;
  return true;
} ZC_FAILS(false)

void ZC_End_Definition_Search(void) ZC_GUARDED {
  g_defs.clear();
  g_defsAt = 0;
} ZC_FAILS()

int ZC_Show_Glyph(const char* name, char* bytes, int capacity) ZC_GUARDED {
  if (!textOk(name, "ZC_Show_Glyph")) return -1;
  const defs::Definition* d = defs::find(defs::glyphs(), name);
  if (!d) return -1;
  // Copies what fits but returns the full size, so a caller can pass null to learn the size first.
  // A 12-byte glyph with a capacity of 8 copies 8 bytes and returns 12. No closing null is added.
  if (bytes && capacity > 0)
    std::copy_n(d->bytes.begin(), std::min<size_t>(size_t(capacity), d->bytes.size()), bytes);
  return static_cast<int>(d->bytes.size());
} ZC_FAILS(-1)

bool ZC_Show_Line_Style(const char* name, char* definition) ZC_GUARDED {
  const char* routine = "ZC_Show_Line_Style";
  if (definition) definition[0] = '\0';
  if (!textOk(name, routine)) return false;
  const defs::Definition* d = defs::find(defs::lineStyles(), name);
  if (!d) return false;
  writeText(definition, d->text, routine);
  return true;
} ZC_FAILS(false)

}  // extern "C"
