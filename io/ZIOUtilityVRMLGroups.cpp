// The VRML reader's grouping nodes: Group and Collision, Transform, Switch, LOD, Inline, DEF, USE,
// ROUTE and the nodes passed over, and the read of a whole file that the handler and Inline share.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/detail/ZOpenSegment.h"
#include "io/ZIOManager.h"
#include "io/detail/ZIODefinitionNames.h"
#include "io/detail/ZIOGzip.h"
#include "io/detail/ZIOReferencedFile.h"
#include "io/detail/ZIOTextureImage.h"
#include "io/detail/ZIOTransformSteps.h"
#include "io/detail/ZIOVrmlGroups.h"
#include "io/detail/ZIOVrmlShapes.h"
#include "utility/detail/ZFindKeys.h"
#include "zelvar/zc.h"

namespace zv_io::vrml {

using zv_detail::ZOpenKey;

namespace {

using FileId = std::pair<uint64_t, uint64_t>;  // device, inode

// Opens the file at path for reader; false, with the cause, when it cannot be opened or is packed.
bool OpenWorld(Reader& reader, const std::string& path, FileId* id, std::string* cause) {
  if (!reader.Stream().Open(path, &id->first, &id->second)) {
    *cause = "cannot be opened (" + reader.Stream().OpenError() + ")";
    return false;
  }
  if (reader.Stream().Gzipped()) {
    *cause = zv_io::kGzipReason;
    return false;
  }
  return true;
}

// Reads the file opened for reader into key.
bool ReadOpened(Reader& reader, long key, bool nested, const FileId& id) {
  Chain& chain = reader.GetChain();
  reader.Stream().SetProgress(
      [](void* h, float share) { static_cast<ZInputHandler*>(h)->ReportInputPercentProgress(std::min(0.99f, share)); },
      reader.Handler());
  // The target stays open for the whole read: top-level nodes go into it without opening it each.
  Within target(chain, key);
  if (!nested) {
    ZC_Set_Handedness("right");
    chain.budget.SetFileSize(reader.Stream().Size());
  }
  chain.files.push_back(id);
  const bool ok = reader.Run(key);
  chain.files.pop_back();
  return ok;
}

// Whether the segment shows something: geometry below it, or a segment it includes.
bool ShowsAnything(Chain& chain, long segment) {
  const Within open(chain, segment);
  return ZC_QShow_Existence("...", "first match, geometry, includes") > 0;
}

// The file at path shown in key; false, with the cause, when it cannot be read or shows nothing. It
// is read once per read, into a segment of its own with DEF names of its own, and included wherever
// it is inlined, as a USE includes its definition.
bool InlineFile(Reader& r, const std::string& path, long key, std::string* cause) {
  Chain& chain = r.GetChain();
  static std::atomic<unsigned> made{0};
  const std::string number = std::to_string(made.fetch_add(1));
  Reader reader(r.Handler(), chain, path, kInlineDefRoot + number + "/");
  reader.SetInlined();
  FileId id;
  if (!OpenWorld(reader, path, &id, cause)) return false;
  long segment;
  if (const auto known = chain.inlined.find(id); known != chain.inlined.end()) {
    if ((segment = known->second.segment) == -1) {
      *cause = known->second.cause;
      return false;
    }
  } else {
    if (std::find(chain.files.begin(), chain.files.end(), id) != chain.files.end()) {
      *cause = "it is already being read: it would inline itself";
      return false;
    }
    segment = ZC_Create_Segment((kInlineRoot + number).c_str());
    const long supported = chain.supported;
    const bool ok = ReadOpened(reader, segment, true, id);
    // A file that fails part way is left out whole, and so is one that shows nothing: the next
    // alternative may.
    if (!ok) {
      *cause = chain.why.empty() ? "it cannot be read" : chain.why;
      if (chain.whyAt != UINT64_MAX) *cause += " (at byte " + std::to_string(chain.whyAt) + ")";
    } else if (!ShowsAnything(chain, segment)) {
      *cause = reader.Skipped().Empty() ? "it shows nothing"
                                        : "nothing in it is read; passed over: " + reader.Skipped().Text();
    }
    if (!cause->empty()) {
      ZC_Delete_By_Key(segment);
      chain.supported = supported;
      chain.inlined[id] = {-1, *cause};
      return false;
    }
    chain.inlined[id] = {segment, ""};
    if (!reader.Skipped().Empty())
      r.Handler()->ReportInputInformation(reader.Skipped().PassedOver(path).c_str());
  }
  const Within open(chain, key);
  ZC_Include_Segment_By_Key(segment);
  return true;
}

}  // namespace

bool ReadWorld(ZInputHandler* handler, const std::string& path, long key, Chain& chain) {
  Reader reader(handler, chain, path);
  FileId id;
  std::string cause;
  if (!OpenWorld(reader, path, &id, &cause)) {
    reader.Why(cause, false);
    return false;
  }
  const bool ok = ReadOpened(reader, key, false, id);
  chain.skipped = reader.Skipped();
  return ok;
}

bool Reader::ReadInline(const std::vector<std::string>& urls, long key) {
  // An inline that fails is left out, with its reason; the outer read goes on. Its URLs are
  // alternatives: the first that reads is shown.
  if (!zv_io::NamesAny(urls)) return true;
  if (int(m_Chain.files.size()) > ZIOUtilityVRML::kMaxInlineDepth) {
    const std::string& url =
        *std::find_if(urls.begin(), urls.end(), [](const std::string& u) { return !u.empty(); });
    Info("\"" + zv_io::ReferencedPath(m_Base, url) + "\" is inlined too deeply and is left out");
    return true;
  }
  const std::string outer = m_Chain.why;
  const uint64_t outerAt = m_Chain.whyAt;
  zv_io::ReadFirstUrl(
      urls, m_Base, "the inlined file",
      [&](const std::string& path, std::string* cause) {
        m_Chain.why.clear();
        m_Chain.whyAt = UINT64_MAX;
        return InlineFile(*this, path, key, cause);
      },
      [&](const std::string& note) { Info(note); });
  m_Chain.why = outer;
  m_Chain.whyAt = outerAt;
  return true;
}

[[gnu::hot]] bool Reader::Children(long key) {
  std::string_view t;
  // The list's bracket taken in place, as Open takes a brace; the long way otherwise.
  if (!m_Stream.NextIsBracket('[')) {
    if (!Token(&t)) return false;
    if (!Is(t, "[")) return ParseNode(t, key);
  }
  for (;;) {
    bool ok;
    if (Usual<Shape>("Shape", key, &ok)) {
      if (!ok) return false;
      continue;
    }
    if (m_Stream.NextIsBracket(']')) return true;
    if (!Token(&t)) return false;
    if (Is(t, "]")) return true;
    if (!ParseNode(t, key)) return false;
  }
}

bool Group::Parse(long key, Reader& r) {
  return ReadFields<kChildren>(r, [&](std::string_view t) {
    if (Is(t, "children")) return Result(r.Children(key));
    if (Is(t, "Transform")) return Result(r.ParseNode(t, key));
    float box[3];
    if (Is(t, "bboxCenter") || Is(t, "bboxSize")) return Result(r.Floats(box, 3));
    return kUnknown;
  });
}

bool Transform::Parse(long key, Reader& r) {
  // The node's name ends where its fields begin.
  const uint64_t at = r.Stream().Offset() - (sizeof "Transform" - 1);
  // Open while its children are read, and after for the matrix.
  if (m_InPlace) {
    const Within open(r.GetChain(), key);
    return Build(key, at, r);
  }
  const NewChild child(r.GetChain(), key);
  return Build(child.Key(), at, r);
}

bool Transform::Build(long sub, uint64_t at, Reader& r) {
  float center[3] = {0, 0, 0}, scale[3] = {1, 1, 1}, translation[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 1, 0}, orientation[4] = {0, 0, 1, 0};
  static const float kNone[] = {0, 0, 0}, kUnit[] = {1, 1, 1}, kNoTurn[] = {0, 0, 1, 0};
  const bool ok = ReadFields<kTranslation, kChildren>(r, [&](std::string_view t) {
    // The usual fields first.
    if (Is(t, "translation")) return Result(r.FiniteValues("Transform", "translation", translation, 3, kNone));
    if (Is(t, "children")) return Result(r.Children(sub));
    if (Is(t, "rotation")) return Result(r.FiniteValues("Transform", "rotation", rotation, 4, kNoTurn, true));
    if (Is(t, "scale")) return Result(r.FiniteValues("Transform", "scale", scale, 3, kUnit));
    if (Is(t, "center")) return Result(r.FiniteValues("Transform", "center", center, 3, kNone));
    if (Is(t, "scaleOrientation"))
      return Result(r.FiniteValues("Transform", "scaleOrientation", orientation, 4, kNoTurn, true));
    return kUnknown;
  });
  if (!ok) return false;
  // A step whose product a float cannot hold is left out, with a note, as the Inventor reader does;
  // the matrix is set even when it is the identity.
  float m[16];
  if (!zv_io::TransformMatrix({center, scale, orientation, rotation, translation}, m))
    r.Info(zv_io::StepPastAFloatNote("Transform", at));
  ZC_Set_Modelling_Matrix(m);
  return true;
}

namespace {

bool SwitchChoice(long key, std::string_view t, Reader& r, std::vector<long>& choices) {
  if (IsBracket(t)) return r.Expected(t, "a node");
  char name[64];
  std::snprintf(name, sizeof name, "%ld_%d", key, int(choices.size()));
  long sub;
  {
    Within open(r.GetChain(), key);
    // A second Switch in the same segment gets segments of its own.
    sub = ZC_QShow_Existence(name, "self") > 0 ? ZC_Create_Segment("") : ZC_Create_Segment(name);
    ZOpenKey inside(sub);
    ZC_Set_Visibility("everything = off");
  }
  choices.push_back(sub);
  return r.ParseNode(t, sub);
}

}  // namespace

bool Switch::Parse(long key, Reader& r) {
  std::vector<long> choices;
  int which = -1;
  const bool ok = ReadFields(r, [&](std::string_view t) {
    if (Is(t, "whichChoice")) return Result(r.Int(&which));
    if (!Is(t, "choice")) return kUnknown;
    std::string_view c;
    if (!r.Token(&c)) return kFailed;
    if (!Is(c, "[")) return Result(SwitchChoice(key, c, r, choices));
    for (;;) {
      if (!r.Token(&c)) return kFailed;
      if (Is(c, "]")) return kHandled;
      if (!SwitchChoice(key, c, r, choices)) return kFailed;
    }
  });
  // Field order does not matter: the choice shown is applied once all are built. It drops its
  // "off" rather than turning everything on, so what the view hides (edges, say) stays hidden.
  if (which >= 0 && size_t(which) < choices.size()) {
    ZOpenKey open(choices[size_t(which)]);
    ZC_UnSet_Visibility();
  }
  return ok;
}
namespace {

// Later levels are passed over whole.
bool SkipLevel(std::string_view t, Reader& r) {
  if (Is(t, "NULL")) return true;
  if (IsBracket(t)) return r.Expected(t, "a node");
  if (Is(t, "USE")) return r.Token(&t);
  return r.SkipBlock();
}

}  // namespace

bool Lod::Parse(long key, Reader& r) {
  return ReadFields(r, [&](std::string_view t) {
    // The centre picks no level here: one that is not finite takes the default, with a note, and
    // the file is read on.
    static const float kNone[] = {0, 0, 0};
    float center[3];
    if (Is(t, "center")) return Result(r.FiniteValues("LOD", "center", center, 3, kNone));
    if (Is(t, "range")) {
      std::string_view v;
      if (!r.Token(&v)) return kFailed;
      return Result(r.PassOver(v));
    }
    if (!Is(t, "level")) return kUnknown;
    std::string_view c;
    if (!r.Token(&c)) return kFailed;
    if (!Is(c, "[")) return Result(r.ParseNode(c, key));
    for (int i = 0;; ++i) {
      if (!r.Token(&c)) return kFailed;
      if (Is(c, "]")) return kHandled;
      if (!(i == 0 ? r.ParseNode(c, key) : SkipLevel(c, r))) return kFailed;
    }
  });
}
bool Inline::Parse(long key, Reader& r) {
  std::vector<std::string> urls;
  const bool ok = ReadFields(r, [&](std::string_view t) {
    float box[3];
    if (Is(t, "url")) return Result(r.Strings(&urls));
    if (Is(t, "bboxCenter") || Is(t, "bboxSize")) return Result(r.Floats(box, 3));
    return kUnknown;
  });
  return ok && r.ReadInline(urls, key);
}

namespace {

// The name after DEF or USE; a name no quote can hold fails the node.
bool DefName(Reader& r, const char* what, std::string* name) {
  std::string_view t;
  if (!r.Token(&t)) return false;
  if (IsBracket(t)) return r.Expected(t, (std::string("a ") + what + " name").c_str());
  name->assign(t.data(), t.size());
  std::string component;
  if (!ZSegmentPathGuard::NameComponent(*name, component)) {
    r.Info(std::string("VRML Import Error: the ") + what + " name \"" + *name + "\" cannot name a segment");
    r.Why(std::string("the ") + what + " name \"" + *name + "\" cannot name a segment");
    return false;
  }
  return true;
}

// The segments that segment includes ("includes") or styles itself with ("styles").
std::vector<long> Targets(long segment, const char* kind) {
  std::vector<long> out;
  ZOpenKey open(segment);
  char path[4096];
  for (long key : zutility::FindKeys(".", kind))
    out.push_back(kind[0] == 'i' ? ZC_Show_Include_Segment(key, path) : ZC_Show_Style_Segment(key, path));
  return out;
}

// ShowsItself, looking at no more than `left` more segments: a hostile web of includes costs no more.
bool Shows(long segment, int& left) {
  if (--left < 0) return true;
  if (ZC_Show_Existence_By_Key(segment, "first match, modelling matrix, geometry, segments") > 0) return true;
  if (ZC_Show_Existence_By_Key(segment, "includes") <= 0) return false;
  const std::vector<long> included = Targets(segment, "includes");
  return std::any_of(included.begin(), included.end(), [&](long k) { return k != -1 && Shows(k, left); });
}

// What a definition gives the Shape that it styles, looked at in what it holds and what it styles
// itself with (for one an earlier read made, whose marks this read does not have): a Material sets
// a highlight, a texture node a face colour that names the texture.
void StyledMarks(long segment, bool* lit, bool* textured, int& left) {
  if (--left < 0) return;
  if (ZC_Show_Existence_By_Key(segment, "color") > 0) {
    char faces[4096] = "";
    {
      ZOpenKey open(segment);
      ZC_Show_One_Color("faces", faces);
    }
    const std::string_view f(faces);
    *lit = *lit || f.find("specular=") != std::string_view::npos;
    *textured = *textured || f.find("vrml_texture") != std::string_view::npos;
  }
  if (ZC_Show_Existence_By_Key(segment, "styles") <= 0) return;
  for (const long k : Targets(segment, "styles"))
    if (k != -1) StyledMarks(k, lit, textured, left);
}

}  // namespace

// A Transform or Shape built in its definition shows itself, and so does geometry or a group of
// nodes: a style of one would carry its matrix or appearance past it to the parent. A Material or
// an Appearance shows nothing and is there for its style. What an Appearance includes is looked at
// too; past a few segments a definition is taken to show itself.
bool ShowsItself(long segment) {
  int left = 16;
  return Shows(segment, left);
}

bool Def::Parse(long key, Reader& r) {
  std::string name;
  if (!DefName(r, "DEF", &name)) return false;
  Chain& chain = r.GetChain();
  bool redefined;
  std::string why;
  const long def = r.DefLibrary().New(name, &redefined, &why);
  if (def == -1) return r.Refuse("DEF " + name + ": " + why);
  std::string_view t;
  const bool read = r.Token(&t);
  // A Transform or Shape builds itself in the definition: no segment of its own below it.
  const bool transform = read && Is(t, "Transform"), shape = read && Is(t, "Shape");
  {
    Within open(chain, key);
    ZC_Include_Segment_By_Key(def);
    if (!transform && !shape) ZC_Style_Segment_By_Key(def);
  }
  if (!read) return false;
  if (IsBracket(t) || Is(t, "NULL")) return r.Refuse("DEF " + name + " names no node");
  // Taken now: the name's text goes with the next buffer.
  const bool fontStyle = Is(t, "FontStyle");
  chain.defining.push_back(def);
  bool ok;
  std::unique_ptr<Node> node;
  if (transform) {
    Transform built(true);
    ok = r.ParseMade(built, def);
  } else if (shape) {
    Shape built(true);
    ok = r.ParseMade(built, def);
  } else {
    node = r.Make(t);
    ok = r.ParseMade(*node, def);
  }
  chain.defining.pop_back();
  if (!ok) return false;
  if (transform || shape) return true;
  // A Text's fontStyle may USE it.
  if (fontStyle) r.FontStyleDefs()[name] = r.LastFontStyle();
  if (r.Textured(def)) r.MarkTextured(key);
  if (r.Lit(def)) r.MarkLit(key);
  if (const auto* data = dynamic_cast<const DataNode*>(node.get())) r.Defs()[name] = data->Values();
  return true;
}

bool Use::Parse(long key, Reader& r) {
  std::string name;
  if (!DefName(r, "USE", &name)) return false;
  Chain& chain = r.GetChain();
  const long def = r.DefLibrary().Find(name);
  if (def == -1) {
    r.Info("USE of the undefined name \"" + name + "\" is left out");
    return true;
  }
  const std::vector<long>& defining = chain.defining;
  if (std::find(defining.begin(), defining.end(), def) != defining.end()) {
    r.Info("USE of \"" + name + "\" inside its own definition is left out");
    return true;
  }
  // Decided by what the definition holds, so a name an earlier read defined is used as it was meant.
  const bool styled = !ShowsItself(def);
  Within open(chain, key);
  ZC_Include_Segment_By_Key(def);
  if (!styled) return true;
  ZC_Style_Segment_By_Key(def);
  bool lit = r.Lit(def), textured = r.Textured(def);
  if (!lit && !textured) {
    int left = 16;
    StyledMarks(def, &lit, &textured, left);
  }
  if (textured) r.MarkTextured(key);
  if (lit) r.MarkLit(key);
  return true;
}

bool Skip::Parse(long, Reader& r) {
  // The name is still in the buffer: no token was read since.
  r.Skipped().Add(m_Name);
  if (!r.SkipBlock()) return false;
  if (m_Proto) return r.SkipBlock();
  if (!m_Extern) return true;
  bool quote = false;
  const VrmlStream::Status s = r.Stream().PeekQuote(&quote);
  if (s != VrmlStream::kOk) return r.Failed(s);
  std::string url;
  if (quote) return r.String(&url);
  std::string_view t;
  if (!r.Token(&t)) return false;
  return !Is(t, "[") || r.SkipBlockAfter('[');
}

}  // namespace zv_io::vrml
