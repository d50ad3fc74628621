#include "io/ZIOUtilityVRML.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/ZDB.h"
#include "foundation/ZPoint.h"
#include "foundation/Z_UTF8.h"
#include "foundation/Z_WIDE_TEXT.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "foundation/detail/ZOpenSegment.h"
#include "io/ZIOManager.h"
#include "io/ZIOUtilityMagick.h"
#include "io/detail/ZIOBoundedCount.h"
#include "io/detail/ZIOFileName.h"
#include "io/detail/ZIOHexPixel.h"
#include "io/detail/ZIOQuotedText.h"
#include "io/detail/ZIOReadBudget.h"
#include "io/detail/ZIOReadFailure.h"
#include "io/detail/ZIOReferencedFile.h"
#include "io/detail/ZIOSceneSolids.h"
#include "io/detail/ZIOSkippedNodes.h"
#include "io/detail/ZIOTextSize.h"
#include "io/detail/ZIOTextureParameter.h"
#include "io/detail/ZIOVrmlStream.h"
#include "utility/ZFaceListValidator.h"
#include "utility/ZSegmentPathGuard.h"
#include "utility/ZUtilityGeometryCreation.h"
#include "zelvar/large_pages.h"
#include "zelvar/zc.h"

using zv_detail::ZOpenKey;
using zv_io::VrmlStream;
using zelvar::BigVector;

namespace {

const char kEndOfData[] = "VRML Import Error: Reached end of file unexpectedly";
const char kBadData[] = "VRML Import Error: a token, string or URL is too long, or the data is not text";
const char kDefRoot[] = "?Include Library/VRML/Def/";
const char kTextures[] = "/Include Library/VRML/Textures";

// Nodes nest by recursion: deeper files are refused before the stack runs out.
const int kMaxNesting = 256;
// Largest inline image, in pixels.
const uint64_t kMaxPixels = uint64_t(1) << 26;

// Files being read (outermost first) and DEF segments whose node is being read; one per top-level
// read, shared by its Inline reads.
struct Chain {
  std::vector<std::pair<uint64_t, uint64_t>> files;  // device, inode
  std::vector<long> defining;
  int nesting = 0;
  // Node types passed over and how many nodes were read, over the whole read with its inlines.
  zv_io::SkippedNodes skipped;
  // Geometry nodes read: a file that gives none and passes nodes over fails.
  long supported = 0;
  // Why the read stopped and at which byte of its file (UINT64_MAX: not at a place).
  std::string why;
  uint64_t whyAt = UINT64_MAX;
  // The segment this read opened last and has open on top, or -1. Whatever else is opened in
  // between (images, DEF lookups, the host's progress report) is closed again before the read goes
  // on, so a node whose segment this is adds to it without opening it again.
  long open = -1;
  // What the scene shows so far, and what each definition shows at each use.
  zv_io::ReadBudget budget;
};

// A segment by key, open for the scope unless the read has it open on top already.
class Within {
 public:
  [[gnu::hot]] Within(Chain& chain, long key) : m_Chain(chain), m_Outer(chain.open) {
    if (key == m_Outer) return;
    ZC_Open_Segment_By_Key(key);
    chain.open = key;
    m_Opened = true;
  }
  [[gnu::hot]] ~Within() {
    if (!m_Opened) return;
    ZC_Close_Segment();
    m_Chain.open = m_Outer;
  }
  Within(const Within&) = delete;
  Within& operator=(const Within&) = delete;

 private:
  Chain& m_Chain;
  const long m_Outer;
  bool m_Opened = false;
};

// A new unnamed subsegment of parent, open for the scope: the node's fields and children go into it.
class NewChild {
 public:
  [[gnu::hot]] NewChild(Chain& chain, long parent)
      : m_Parent(chain, parent), m_Chain(chain), m_Outer(chain.open) {
    m_Key = ZC_Open_Segment("");
    if (m_Key != -1) chain.open = m_Key;
  }
  [[gnu::hot]] ~NewChild() {
    if (m_Key == -1) return;
    ZC_Close_Segment();
    m_Chain.open = m_Outer;
  }
  NewChild(const NewChild&) = delete;
  NewChild& operator=(const NewChild&) = delete;
  long Key() const { return m_Key; }

 private:
  Within m_Parent;
  Chain& m_Chain;
  const long m_Outer;
  long m_Key;
};

class Reader;

// One node reader per node: parsed once up to its closing brace, applied there.
class Node {
 public:
  virtual ~Node() {}
  virtual bool Parse(long key, Reader& r) = 0;
};

// A node reader class as a value, for VisitKind.
template <class N>
struct As {
  using Type = N;
};

// Coordinate, Normal, Color and TextureCoordinate: a list of values and nothing built.
class DataNode final : public Node {
 public:
  DataNode(const char* field, int width) : m_Field(field), m_Width(width) {}
  bool Parse(long key, Reader& r) override;
  std::shared_ptr<const BigVector<float>> Values() const { return m_Values; }

 private:
  const char* m_Field;
  int m_Width;
  std::shared_ptr<BigVector<float>> m_Values = std::make_shared<BigVector<float>>();
};

// What a data field of an indexed set holds: values shared with a DEF node, or its own.
struct DataField {
  std::shared_ptr<const BigVector<float>> values;
  int Count(int width) const { return values ? int(std::min<size_t>(values->size() / size_t(width), 0x7fffffff)) : 0; }
  const float* Data() const { return values && !values->empty() ? values->data() : nullptr; }
};

std::string Quoted(const std::string& name) {
  std::string out;
  return ZSegmentPathGuard::QuoteName(name, out) ? out : std::string();
}

float Clamp01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

// A token against a name: the sizes first, then a compare of known length the compiler unrolls.
template <size_t N>
bool Is(std::string_view t, const char (&name)[N]) {
  return t.size() == N - 1 && std::memcmp(t.data(), name, N - 1) == 0;
}

bool IsBracket(std::string_view t) { return t.size() == 1 && zv_io::kCharClass[t[0]] == zv_io::kBracket; }

// What a FontStyle sets, kept under its DEF name for a later USE.
struct FontStyleValues {
  std::string font = "name = SansSerif";
  float size = 1, spacing = 1;
  // The letters stay upright: these say in which order and direction they and the lines are laid.
  bool horizontal = true, leftToRight = true, topToBottom = true;
  // justify: where each line starts ('<' begin, '*' middle, '>' end) along the way it is read, and
  // where the block of lines sits against the origin.
  char major = '<';
  enum Minor { kFirst, kBegin, kMiddle, kEnd } minor = kFirst;
};

class Reader {
 public:
  Reader(ZInputHandler* handler, Chain& chain, std::string base)
      : m_Handler(handler), m_Chain(chain), m_Base(std::move(base)) {}

  VrmlStream& Stream() { return m_Stream; }
  Chain& GetChain() { return m_Chain; }
  ZInputHandler* Handler() { return m_Handler; }
  const std::string& Base() const { return m_Base; }
  void Info(const std::string& text) { m_Handler->ReportInputInformation(text.c_str()); }
  // The reason the read stops, where it stops; a later one (an enclosing node failing in turn) leaves
  // the first.
  void Why(const std::string& reason, bool place = true) {
    if (!m_Chain.why.empty()) return;
    m_Chain.why = reason;
    m_Chain.whyAt = place ? m_Stream.Offset() : UINT64_MAX;
  }
  // Where a node about to be read starts, for a message should it fail: its name is read again from
  // the file then, so reading costs nothing for it.
  struct NodeName {
    NodeName(std::string_view t, uint64_t end) : at(end - t.size()) {}
    uint64_t at;
  };
  [[gnu::noinline, gnu::cold]] void NodeFailed(const NodeName& n) {
    if (!m_Chain.why.empty()) return;
    const std::string node = "the " + m_Stream.WordAt(n.at) + " node that starts at byte " + std::to_string(n.at);
    Why(m_Stream.AtEnd() ? "the data ends inside " + node : node + " cannot be read");
  }

  // The main loop: nodes up to the end of the data.
  bool Run(long key);

  // ---- stream readers inside a node: the end of the data fails them ----
  bool Failed(VrmlStream::Status s) {
    if (!m_Reported) Info(s == VrmlStream::kEnd ? kEndOfData : kBadData);
    // The end of the data is told by the node it ends in.
    if (s == VrmlStream::kError)
      Why(m_Stream.Failed() ? "a word over 254 characters, a NUL byte or a read error"
                            : "a string over 4096 characters, or no quote where a string starts");
    m_Reported = true;
    return false;
  }
  [[gnu::hot, gnu::always_inline]] bool Token(std::string_view* t) {
    const VrmlStream::Status s = m_Stream.Next(t);
    return s == VrmlStream::kOk || Failed(s);
  }
  // The opening brace of a node's body.
  [[gnu::hot, gnu::always_inline]] bool Open() { return m_Stream.NextIsBracket('{') || OpenAsToken(); }
  [[gnu::noinline]] bool OpenAsToken() {
    std::string_view t;
    return Token(&t) && Is(t, "{");
  }
  // A field this reader does not use: a plain token is passed over, a bracketed value as a whole.
  bool PassOver(std::string_view t) {
    if (!Is(t, "{") && !Is(t, "[")) return true;
    const VrmlStream::Status s = m_Stream.SkipOpenedBlock(t[0]);
    return s == VrmlStream::kOk || Failed(s);
  }
  bool SkipBlock() {
    const VrmlStream::Status s = m_Stream.SkipBlock();
    return s == VrmlStream::kOk || Failed(s);
  }
  // The rest of a block whose opening bracket was read.
  bool SkipBlockAfter(char open) {
    const VrmlStream::Status s = m_Stream.SkipOpenedBlock(open);
    return s == VrmlStream::kOk || Failed(s);
  }
  bool SkipLine() {
    const VrmlStream::Status s = m_Stream.SkipLine();
    return s == VrmlStream::kOk || s == VrmlStream::kEnd || Failed(s);
  }
  // Numbers are finite: anything else fails the node.
  bool Number(double* v) {
    if (!m_Stream.NextDouble(v)) {
      std::string_view t;
      if (!Token(&t)) return false;
      *v = VrmlStream::ToDouble(t);
    }
    return std::isfinite(*v);
  }
  [[gnu::hot]] bool Floats(float* out, int n) {
    // Numbers read in place need no check; the others are taken one by one the long way.
    for (int i = m_Stream.NextFloats(out, n); i < n; i += m_Stream.NextFloats(out + i, n - i))
      if (!TokenFloat(&out[i++])) return false;
    return true;
  }
  [[gnu::noinline]] bool TokenFloat(float* out) {
    std::string_view t;
    if (!Token(&t)) return false;
    const double v = VrmlStream::ToDouble(t);
    if (!std::isfinite(v)) return false;
    *out = float(v);
    return std::isfinite(*out);
  }
  bool Int(int* v) {
    if (m_Stream.NextInt(v)) return true;
    std::string_view t;
    if (!Token(&t)) return false;
    *v = VrmlStream::ToInt(t);
    return true;
  }
  bool Bool(bool* v) {
    std::string_view t;
    if (!Token(&t)) return false;
    if (Is(t, "TRUE")) *v = true;
    else if (Is(t, "FALSE")) *v = false;
    else return false;
    return true;
  }
  bool String(std::string* out) {
    const VrmlStream::Status s = m_Stream.QuotedString(out);
    return s == VrmlStream::kOk || Failed(s);
  }
  // A single-word or quoted URL, or a list of exactly one.
  bool Url(std::string* out) {
    bool quote = false;
    VrmlStream::Status s = m_Stream.PeekQuote(&quote);
    if (s != VrmlStream::kOk) return Failed(s);
    if (quote) return String(out);
    std::string_view t;
    if (!Token(&t)) return false;
    if (!Is(t, "[")) {
      out->assign(t.data(), t.size());
      return true;
    }
    if (!String(out) || !Token(&t)) return false;
    return Is(t, "]");
  }
  // Integers as written, -1 separators included, each handed to add(v): "[ … ]" or a single value.
  template <class Add>
  bool Indices(Add add) {
    std::string_view t;
    if (!Token(&t)) return false;
    if (!Is(t, "[")) {
      if (IsBracket(t)) return false;
      add(VrmlStream::ToInt(t));
      return true;
    }
    for (;;) {
      int v;
      if (m_Stream.NextInt(&v)) {
        add(v);
        continue;
      }
      if (!Token(&t)) return false;
      if (Is(t, "]")) return true;
      add(VrmlStream::ToInt(t));
    }
  }
  bool RawIndices(BigVector<int>* out) {
    out->clear();
    return Indices([out](int v) { out->push_back(v); });
  }
  // Values of `width` floats: "[ … ]" or a single value.
  bool FloatList(BigVector<float>* out, int width) {
    out->clear();
    std::string_view t;
    if (!Token(&t)) return false;
    auto value = [&](double first) {
      float f[3] = {float(first), 0, 0};
      if (!std::isfinite(f[0])) return false;
      if (!Floats(f + 1, width - 1)) return false;
      // push_back: a range insert of two or three values costs several times more.
      for (int i = 0; i < width; ++i) out->push_back(f[i]);
      return true;
    };
    if (!Is(t, "[")) return !IsBracket(t) && value(VrmlStream::ToDouble(t));
    for (;;) {
      double first;
      if (m_Stream.NextDouble(&first)) {
        if (!value(first)) return false;
        continue;
      }
      if (!Token(&t)) return false;
      if (Is(t, "]")) return true;
      if (IsBracket(t) || !value(VrmlStream::ToDouble(t))) return false;
    }
  }

  // ---- nodes ----
  std::unique_ptr<Node> Make(std::string_view t);
  // The node named by t, parsed into key and deleted; "NULL" is no node. A bracket is no node name.
  bool ParseNode(std::string_view t, long key);
  // A final node class is called directly: no virtual call per node.
  template <class N>
  [[gnu::hot, gnu::always_inline]] bool ParseMade(N& node, long key) {
    if (m_Chain.nesting >= kMaxNesting) {
      Info("VRML Import Error: nodes nested too deeply");
      Why("nodes nested deeper than " + std::to_string(kMaxNesting));
      return false;
    }
    ++m_Chain.nesting;
    const bool ok = node.Parse(key, *this);
    --m_Chain.nesting;
    return ok;
  }
  // The node that mostly comes here, taken by its name in place and parsed without the lookup: false
  // when another token comes, which is left for ParseNode.
  template <class N, size_t K>
  [[gnu::hot, gnu::always_inline]] bool Usual(const char (&name)[K], long key, bool* ok) {
    std::string_view t;
    if (!m_Stream.NextIs(name, &t)) return false;
    const NodeName named(t, m_Stream.Offset());
    N node;
    *ok = ParseMade(node, key);
    if (!*ok) NodeFailed(named);
    return true;
  }
  // "children": one node, or a list of them.
  bool Children(long key);
  // A data field of an indexed set: a node, DEF name node, USE name or NULL.
  bool Data(long key, DataField* field);
  // A texture field of an Appearance; DEF names it for later USE.
  bool Texture(long key);

  std::unordered_map<std::string, std::shared_ptr<DataNode>>& Defs() { return m_Defs; }
  std::unordered_map<std::string, std::string>& TextureDefs() { return m_TextureDefs; }
  std::unordered_map<std::string, FontStyleValues>& FontStyleDefs() { return m_FontStyleDefs; }
  // What the FontStyle read last set, for its DEF.
  FontStyleValues& LastFontStyle() { return m_LastFontStyle; }
  // The texture a texture node just defined, for its DEF.
  std::string& LastTexture() { return m_LastTexture; }

  // ---- textures on primitives ----
  // Segments given a texture, by a texture node or by a style of such a segment.
  void MarkTextured(long key) { m_Textured.insert(key); }
  bool Textured(long key) const { return !m_Textured.empty() && m_Textured.count(key) > 0; }
  // Segments given a Material, by the node or by a style of such a segment. The Shape being read
  // keeps its own mark: the usual material costs no set entry.
  void MarkLit(long key) {
    if (key == m_Shape.segment)
      m_Shape.material = true;
    else
      m_Lit.insert(key);
  }
  bool Lit(long key) const {
    return (key == m_Shape.segment && m_Shape.material) || (!m_Lit.empty() && m_Lit.count(key) > 0);
  }
  // The Shape being read: its segment, whether its appearance was read, and a primitive of its
  // geometry waiting for an appearance that comes after it.
  struct ShapeRead {
    long segment = -1;
    bool appearance = false, material = false;
    zv_detail::SceneSolid waiting;
  };
  ShapeRead& CurrentShape() { return m_Shape; }
  // A primitive's geometry into key: with texture parameters when a texture applies to it, which for
  // the Shape being read is known once its appearance is; a primitive being defined may be used
  // under a texture anywhere, and gets them.
  void Solid(long key, const zv_detail::SceneSolid& solid) {
    m_Chain.budget.Built(0, zv_detail::SceneSolidTriangles(solid));
    if (key == m_Shape.segment && !m_Shape.appearance) {
      // A second geometry field: the first is built as it stands.
      if (m_Shape.waiting.kind != zv_detail::SceneSolid::kNone) BuildSolid(key, m_Shape.waiting, false);
      m_Shape.waiting = solid;
      return;
    }
    const bool defined = !m_Chain.defining.empty() && m_Chain.defining.back() == key;
    BuildSolid(key, solid, defined || Textured(key));
  }
  // Whether a face set read into key is textured: it is in a textured Shape, or it is the geometry
  // being defined in one. (An appearance after the geometry is not known yet.)
  bool FacesTextured(long key) const {
    const bool defined = !m_Chain.defining.empty() && m_Chain.defining.back() == key;
    return Textured(defined ? m_Shape.segment : key);
  }
  void BuildSolid(long key, const zv_detail::SceneSolid& solid, bool textured) {
    const Within open(m_Chain, key);
    zv_detail::InsertSceneSolid(solid, textured);
  }

  bool ReadInline(const std::string& path, long key);

 private:
  ZInputHandler* m_Handler;
  Chain& m_Chain;
  std::string m_Base;
  VrmlStream m_Stream;
  bool m_Reported = false;
  std::unordered_map<std::string, std::shared_ptr<DataNode>> m_Defs;
  std::unordered_map<std::string, std::string> m_TextureDefs;
  std::string m_LastTexture;
  std::unordered_map<std::string, FontStyleValues> m_FontStyleDefs;
  FontStyleValues m_LastFontStyle;
  std::unordered_set<long> m_Textured, m_Lit;
  ShapeRead m_Shape;
};

// Reads one file into key with its own DEF table; false when it cannot be opened or fails.
bool ReadWorld(ZInputHandler* handler, const std::string& path, long key, Chain& chain, bool nested) {
  Reader reader(handler, chain, path);
  uint64_t device = 0, inode = 0;
  if (!reader.Stream().Open(path, &device, &inode)) {
    reader.Info("VRML Import: \"" + path + "\" " + reader.Stream().OpenError() + (nested ? "; it is left out" : ""));
    return false;
  }
  if (reader.Stream().Gzipped()) {
    reader.Why(zv_io::kGzipReason, false);
    return false;
  }
  for (const auto& f : chain.files)
    if (f.first == device && f.second == inode) {
      reader.Info("VRML Import: \"" + path + "\" is already being read and is not inlined again");
      return false;
    }
  reader.Stream().SetProgress(
      [](void* h, float share) { static_cast<ZInputHandler*>(h)->ReportInputPercentProgress(std::min(0.99f, share)); },
      handler);
  // The target stays open for the whole read: top-level nodes go into it without opening it each.
  Within target(chain, key);
  if (!nested) {
    ZC_Set_Handedness("right");
    chain.budget.SetFileSize(reader.Stream().Size());
  }
  chain.files.emplace_back(device, inode);
  const bool ok = reader.Run(key);
  chain.files.pop_back();
  return ok;
}

bool Reader::ReadInline(const std::string& path, long key) {
  if (int(m_Chain.files.size()) > ZIOUtilityVRML::kMaxInlineDepth) {
    Info("VRML Import: \"" + path + "\" is inlined too deeply and is left out");
    return true;
  }
  // An inline that fails is left out, with its reason; the outer read goes on.
  const std::string outer = m_Chain.why;
  const uint64_t outerAt = m_Chain.whyAt;
  m_Chain.why.clear();
  if (!ReadWorld(m_Handler, path, key, m_Chain, true) && !m_Chain.why.empty()) {
    std::string text = "VRML Import: the inlined file \"" + path + "\" is left out: " + m_Chain.why;
    if (m_Chain.whyAt != UINT64_MAX) text += " (stopped at byte " + std::to_string(m_Chain.whyAt) + ")";
    Info(text);
  }
  m_Chain.why = outer;
  m_Chain.whyAt = outerAt;
  return true;
}

// Reads the fields of a node body up to its closing brace; field(t) answers kHandled, kFailed or
// kUnknown (passed over). The usual fields, in the order files mostly give them, are looked for by
// name in place: no token is made of them. Other fields, and the usual ones out of order, go the
// general way.
enum FieldResult { kHandled, kFailed, kUnknown };
// The usual field names, for ReadFields.
constexpr char kTranslation[] = "translation", kChildren[] = "children", kAppearance[] = "appearance",
               kGeometry[] = "geometry", kMaterial[] = "material", kDiffuseColor[] = "diffuseColor",
               kSize[] = "size";
template <const auto&... usual, class Field>
[[gnu::hot]] bool ReadFields(Reader& r, Field field) {
  if (!r.Open()) return false;
  VrmlStream& stream = r.Stream();
  size_t next = 0;  // the usual field looked for
  for (;;) {
    std::string_view t;
    size_t i = 0;
    if (((i++ == next && stream.NextIs(usual, &t)) || ...)) {
      ++next;
    } else {
      if (stream.NextIsBracket('}')) return true;
      if (!r.Token(&t)) return false;
      if (Is(t, "}")) return true;
    }
    switch (field(t)) {
      case kHandled: break;
      case kFailed: return false;
      case kUnknown:
        if (!r.PassOver(t)) return false;
        break;
    }
  }
}
FieldResult Result(bool ok) { return ok ? kHandled : kFailed; }

bool DataNode::Parse(long, Reader& r) {
  return ReadFields(r, [&](std::string_view t) {
    if (t != m_Field) return kUnknown;
    if (!r.FloatList(m_Values.get(), m_Width)) return kFailed;
    // Pairs are a TextureCoordinate's: turned once here, for every set that uses them.
    if (m_Width == 2) zv_io::TurnT(m_Values->data(), m_Values->size() / 2);
    return kHandled;
  });
}

// ---- grouping nodes ----

class Group final : public Node {
 public:
  bool Parse(long key, Reader& r) override {
    return ReadFields<kChildren>(r, [&](std::string_view t) {
      if (Is(t, "children")) return Result(r.Children(key));
      if (Is(t, "Transform")) return Result(r.ParseNode(t, key));
      float box[3];
      if (Is(t, "bboxCenter") || Is(t, "bboxSize")) return Result(r.Floats(box, 3));
      return kUnknown;
    });
  }
};

class ChildrenNode final : public Node {
 public:
  // The field name was the token; its value follows without braces.
  bool Parse(long key, Reader& r) override { return r.Children(key); }
};

class Transform final : public Node {
 public:
  [[gnu::hot]] bool Parse(long key, Reader& r) override {
    // Open while its children are read, and after for the matrix.
    const NewChild child(r.GetChain(), key);
    const long sub = child.Key();
    float center[3] = {0, 0, 0}, scale[3] = {1, 1, 1}, translation[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 1, 0}, orientation[4] = {0, 0, 1, 0};
    // The fields given: a step for a field not given is the identity, and its test is left out.
    enum : unsigned { kCenter = 1, kScale = 2, kRotation = 4, kOrientation = 8 };
    unsigned given = 0;
    auto read = [&](unsigned field, float* values, int n) {
      given |= field;
      return Result(r.Floats(values, n));
    };
    const bool ok = ReadFields<kTranslation, kChildren>(r, [&](std::string_view t) {
      // The usual fields first.
      if (Is(t, "translation")) return Result(r.Floats(translation, 3));
      if (Is(t, "children")) return Result(r.Children(sub));
      if (Is(t, "rotation")) return read(kRotation, rotation, 4);
      if (Is(t, "scale")) return read(kScale, scale, 3);
      if (Is(t, "center")) return read(kCenter, center, 3);
      if (Is(t, "scaleOrientation")) return read(kOrientation, orientation, 4);
      return kUnknown;
    });
    if (!ok) return false;
    const float kDegrees = 57.29577866666166f;
    auto rotate = [&](const float* axis, float sign) {
      // A rotation about no axis is none.
      if (axis[3] != 0 && (axis[0] != 0 || axis[1] != 0 || axis[2] != 0))
        ZC_Rotate_Object_Offaxis(axis[0], axis[1], axis[2], sign * axis[3] * kDegrees);
    };
    // Steps that are the identity change no entry of the matrix and are left out; the last always
    // sets it.
    if (given) {
      const bool centred = (given & kCenter) && (center[0] != 0 || center[1] != 0 || center[2] != 0);
      if (centred) ZC_Translate_Object(-center[0], -center[1], -center[2]);
      if (given & kOrientation) rotate(orientation, -1);
      if ((given & kScale) && (scale[0] != 1 || scale[1] != 1 || scale[2] != 1))
        ZC_Scale_Object(scale[0], scale[1], scale[2]);
      if (given & kOrientation) rotate(orientation, 1);
      if (given & kRotation) rotate(rotation, 1);
      if (centred) ZC_Translate_Object(center[0], center[1], center[2]);
    }
    ZC_Translate_Object(translation[0], translation[1], translation[2]);
    return true;
  }
};

class Switch final : public Node {
 public:
  bool Parse(long key, Reader& r) override {
    std::vector<long> choices;
    int which = -1;
    const bool ok = ReadFields(r, [&](std::string_view t) {
      if (Is(t, "whichChoice")) return Result(r.Int(&which));
      if (!Is(t, "choice")) return kUnknown;
      std::string_view c;
      if (!r.Token(&c)) return kFailed;
      if (!Is(c, "[")) return Result(Choice(key, c, r, choices));
      for (;;) {
        if (!r.Token(&c)) return kFailed;
        if (Is(c, "]")) return kHandled;
        if (!Choice(key, c, r, choices)) return kFailed;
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

 private:
  static bool Choice(long key, std::string_view t, Reader& r, std::vector<long>& choices) {
    if (IsBracket(t)) return false;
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
};

class Lod final : public Node {
 public:
  bool Parse(long key, Reader& r) override {
    return ReadFields(r, [&](std::string_view t) {
      float center[3];
      if (Is(t, "center")) return Result(r.Floats(center, 3));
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
        if (!(i == 0 ? r.ParseNode(c, key) : Skip(c, r))) return kFailed;
      }
    });
  }

 private:
  // Later levels are passed over whole.
  static bool Skip(std::string_view t, Reader& r) {
    if (Is(t, "NULL")) return true;
    if (IsBracket(t)) return false;
    if (Is(t, "USE")) return r.Token(&t);
    return r.SkipBlock();
  }
};

class Inline final : public Node {
 public:
  bool Parse(long key, Reader& r) override {
    std::string url;
    const bool ok = ReadFields(r, [&](std::string_view t) {
      float box[3];
      if (Is(t, "url")) return Result(r.Url(&url));
      if (Is(t, "bboxCenter") || Is(t, "bboxSize")) return Result(r.Floats(box, 3));
      return kUnknown;
    });
    if (!ok) return false;
    if (url.empty()) return true;
    return r.ReadInline(zv_io::ReferencedPath(r.Base(), url), key);
  }
};

// The name after DEF or USE and its segment, the name quoted as one component; a name no quote can
// hold fails the node.
bool DefPath(Reader& r, const char* what, std::string* name, std::string* path) {
  std::string_view t;
  if (!r.Token(&t) || IsBracket(t)) return false;
  name->assign(t.data(), t.size());
  const std::string quoted = Quoted(*name);
  if (quoted.empty()) {
    r.Info(std::string("VRML Import Error: the ") + what + " name \"" + *name + "\" cannot name a segment");
    r.Why(std::string("the ") + what + " name \"" + *name + "\" cannot name a segment");
    return false;
  }
  *path = kDefRoot + quoted;
  return true;
}

// Segment-level definitions: the node is built in its DEF segment, which the parent includes.
class Def final : public Node {
 public:
  bool Parse(long key, Reader& r) override {
    std::string name, path;
    if (!DefPath(r, "DEF", &name, &path)) return false;
    if (ZC_QShow_Existence(path.c_str(), "self") > 0) {
      // Earlier uses keep the old definition under a new name.
      static std::atomic<unsigned> renamed{0};
      const std::string old = kDefRoot + Quoted(name + std::to_string(renamed.fetch_add(1)));
      ZC_Rename_Segment(path.c_str(), old.c_str());
    }
    const long def = ZC_Create_Segment(path.c_str());
    {
      Within open(r.GetChain(), key);
      ZC_Include_Segment(path.c_str());
      ZC_Style_Segment(path.c_str());
    }
    std::string_view t;
    if (!r.Token(&t) || IsBracket(t) || Is(t, "NULL")) return false;
    std::unique_ptr<Node> node = r.Make(t);
    const bool style = Is(t, "FontStyle");
    Chain& chain = r.GetChain();
    const zv_io::ReadBudget::Shown before = chain.budget.Now();
    chain.defining.push_back(def);
    const bool ok = r.ParseMade(*node, def);
    chain.defining.pop_back();
    chain.budget.Defined(def, before);
    if (!ok) return false;
    // A Text's fontStyle may USE it.
    if (style) r.FontStyleDefs()[name] = r.LastFontStyle();
    if (r.Textured(def)) r.MarkTextured(key);
    if (r.Lit(def)) r.MarkLit(key);
    if (auto* data = dynamic_cast<DataNode*>(node.get())) {
      node.release();
      r.Defs()[name] = std::shared_ptr<DataNode>(data);
    }
    return true;
  }
};

class Use final : public Node {
 public:
  bool Parse(long key, Reader& r) override {
    std::string name, path;
    if (!DefPath(r, "USE", &name, &path)) return false;
    if (ZC_QShow_Existence(path.c_str(), "self") <= 0) {
      r.Info("VRML Import: USE of the undefined name \"" + name + "\" is left out");
      return true;
    }
    const long def = ZC_Open_Segment(path.c_str());
    ZC_Close_Segment();
    const std::vector<long>& defining = r.GetChain().defining;
    if (std::find(defining.begin(), defining.end(), def) != defining.end()) {
      r.Info("VRML Import: USE of \"" + name + "\" inside its own definition is left out");
      return true;
    }
    if (!r.GetChain().budget.Use(def)) {
      const std::string why = r.GetChain().budget.LeftOut();
      if (!why.empty()) r.Info("VRML Import: USE of \"" + name + "\" and later uses are left out: " + why);
      return true;
    }
    Within open(r.GetChain(), key);
    ZC_Include_Segment(path.c_str());
    ZC_Style_Segment(path.c_str());
    if (r.Textured(def)) r.MarkTextured(key);
    if (r.Lit(def)) r.MarkLit(key);
    return true;
  }
};

class Route final : public Node {
 public:
  bool Parse(long, Reader& r) override { return r.SkipLine(); }
};

// Any other node: its body is passed over (a prototype's interface and body both, an external
// prototype's interface and its URL or list of URLs), and its type listed.
class Skip final : public Node {
 public:
  explicit Skip(std::string_view name)
      : m_Name(name), m_Proto(Is(name, "PROTO")), m_Extern(Is(name, "EXTERNPROTO")) {}
  bool Parse(long, Reader& r) override {
    // The name is still in the buffer: no token was read since.
    r.GetChain().skipped.Add(m_Name);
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

 private:
  std::string_view m_Name;
  bool m_Proto, m_Extern;
};

// ---- shape and appearance ----

class Material final : public Node {
  // A colour channel of the faces ("faces = emission"), each value clamped to [0, 1].
  static void SetFaceChannel(Reader& r, long key, const char* channel, const float* v) {
    const Within open(r.GetChain(), key);
    ZC_Set_Color_By_Value(channel, "RGB", Clamp01(v[0]), Clamp01(v[1]), Clamp01(v[2]));
  }

 public:
  [[gnu::hot]] bool Parse(long key, Reader& r) override {
    bool diffuse = false;
    float specular[3] = {0, 0, 0};
    const bool ok = ReadFields<kDiffuseColor>(r, [&](std::string_view t) {
      float v[3];
      if (Is(t, "diffuseColor")) {
        if (!r.Floats(v, 3)) return kFailed;
        const Within open(r.GetChain(), key);
        ZC_Set_Color_By_Value("edges,faces,lines,text", "RGB", Clamp01(v[0]), Clamp01(v[1]), Clamp01(v[2]));
        diffuse = true;
        return kHandled;
      }
      if (Is(t, "transparency") || Is(t, "shininess")) {
        const bool transparency = Is(t, "transparency");
        if (!r.Floats(v, 1)) return kFailed;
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
        if (!r.Floats(v, 3)) return kFailed;
        SetFaceChannel(r, key, "faces = emission", v);
        return kHandled;
      }
      if (Is(t, "specularColor")) {
        if (!r.Floats(v, 3)) return kFailed;
        std::copy(v, v + 3, specular);
        return kHandled;
      }
      if (Is(t, "ambientIntensity")) return Result(r.Floats(v, 1));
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
};

class Appearance final : public Node {
 public:
  [[gnu::hot]] bool Parse(long key, Reader& r) override {
    return ReadFields<kMaterial>(r, [&](std::string_view t) {
      if (Is(t, "texture") || Is(t, "textureTransform")) return Result(r.Texture(key));
      bool ok;
      if (Is(t, "material") && r.Usual<Material>("Material", key, &ok)) return Result(ok);
      std::string_view n;
      if (!r.Token(&n)) return kFailed;
      return Result(r.ParseNode(n, key));
    });
  }
};

class Shape final : public Node {
 public:
  [[gnu::hot]] bool Parse(long key, Reader& r) override {
    // Open while its appearance and geometry are read into it.
    const NewChild child(r.GetChain(), key);
    const long sub = child.Key();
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
    return ok;
  }
};

std::string NewTextureName() { return "vrml_texture" + std::to_string(zv_io::NextTextureNumber()); }

const char* Tiling(bool s, bool t) { return s && t ? "tiling = repeat" : "tiling = clamp"; }

void ApplyTexture(Reader& r, long key, const std::string& texture) {
  const Within open(r.GetChain(), key);
  ZC_Set_Color(("faces = " + texture).c_str());
  r.MarkTextured(key);
}

class ImageTexture final : public Node {
 public:
  bool Parse(long key, Reader& r) override {
    std::string url;
    bool repeatS = false, repeatT = false;
    const bool ok = ReadFields(r, [&](std::string_view t) {
      if (Is(t, "url")) return Result(r.Url(&url));
      if (Is(t, "repeatS")) return Result(r.Bool(&repeatS));
      if (Is(t, "repeatT")) return Result(r.Bool(&repeatT));
      return kUnknown;
    });
    if (!ok) return false;
    r.LastTexture().clear();
    if (url.empty()) return true;
    const std::string path = zv_io::ReferencedPath(r.Base(), url);
    const long textures = ZC_Create_Segment(kTextures);
    const std::string name = NewTextureName();
    // The image reader opens regular files only and hands their bytes, never the name, to the
    // image library.
    ZIOUtilityMagick images;
    ZInputHandlerOptions options;
    options.m_pImageName = name.c_str();
    options.m_pImageFormat = "RGBA";
    long image = -1;
    const Z_WIDE_TEXT wide{Z_UTF8(path.c_str())};
    if (images.FileInputToImageKey(wide.text(), &image, textures, &options) != InputOK) {
      r.Info("VRML Import: the texture image \"" + path + "\" could not be read");
      return true;
    }
    ZC_Define_Texture(name.c_str(),
                      (std::string(" ") + Tiling(repeatS, repeatT) + ", no interpolation filter,source = " + name)
                          .c_str());
    ApplyTexture(r, key, name);
    r.LastTexture() = name;
    return true;
  }
};

class PixelTexture final : public Node {
 public:
  bool Parse(long key, Reader& r) override {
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

 private:
  // Width, height and components are whole numbers sizing the array: checked against a cap and the
  // bytes still in the file before anything is allocated.
  bool Image(Reader& r) {
    double w, h, c;
    if (!r.Number(&w) || !r.Number(&h) || !r.Number(&c)) return false;
    auto whole = [](double v) { return v >= 0 && v <= double(1 << 30) && v == std::floor(v); };
    if (!whole(w) || !whole(h) || !whole(c)) return false;
    m_Pixels.clear();
    const uint64_t count = uint64_t(w) * uint64_t(h);
    if (count == 0) return true;
    if (c < 1 || c > 4 || !zv_io::CountFits(count, r.Stream().Left(), 2, kMaxPixels)) return false;
    m_Width = int(w);
    m_Height = int(h);
    m_Pixels.assign(size_t(count) * 4, 0);
    for (uint64_t p = 0; p < count; ++p) {
      std::string_view t;
      if (!r.Token(&t)) return false;
      // The file's rows run bottom-up, the image's top-down.
      const uint64_t row = uint64_t(m_Height) - 1 - p / uint64_t(m_Width), column = p % uint64_t(m_Width);
      unsigned char* rgba = &m_Pixels[size_t((row * uint64_t(m_Width) + column) * 4)];
      if (!zv_io::DecodeHexPixel(t.data(), t.data() + t.size(), int(c), rgba)) return false;
    }
    return true;
  }

  int m_Width = 0, m_Height = 0;
  std::vector<unsigned char> m_Pixels;
};

bool Reader::Texture(long key) {
  std::string_view t;
  if (!Token(&t)) return false;
  if (Is(t, "NULL")) return true;
  if (Is(t, "USE")) {
    if (!Token(&t)) return false;
    const auto found = m_TextureDefs.find(std::string(t));
    if (found == m_TextureDefs.end()) return false;
    if (!found->second.empty()) ApplyTexture(*this, key, found->second);
    return true;
  }
  std::string name;
  if (Is(t, "DEF")) {
    if (!Token(&t) || IsBracket(t)) return false;
    name.assign(t.data(), t.size());
    if (!Token(&t)) return false;
  }
  if (Is(t, "NULL") || IsBracket(t)) return false;
  m_LastTexture.clear();
  if (!ParseNode(t, key)) return false;
  if (!name.empty()) m_TextureDefs[name] = m_LastTexture;
  return true;
}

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
  if (!r.Token(&v) || !Is(v, "[")) return false;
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

class FontStyle final : public Node {
 public:
  bool Parse(long key, Reader& r) override {
    FontStyleValues& v = r.LastFontStyle();
    v = FontStyleValues();
    const bool ok = ReadFields(r, [&](std::string_view t) {
      if (Is(t, "family")) {
        std::string family;
        if (!r.Url(&family)) return kFailed;
        if (!Is(family, "DEFAULT")) {
          // The name goes into an option text: quoted, or the default kept.
          const std::string quoted = Quoted(family);
          if (!quoted.empty()) v.font = "name = " + quoted;
        }
        return kHandled;
      }
      if (Is(t, "size")) return Result(Size(r, v));
      if (Is(t, "spacing")) return Result(r.Floats(&v.spacing, 1));
      if (Is(t, "justify")) return Result(Justify(r, v));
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

  static void Apply(Chain& chain, long key, const FontStyleValues& v) {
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

  // Where the first line's baseline goes, relative to the origin, for `count` lines `step` apart
  // stacked downwards (topToBottom) or upwards; a line's top is taken `size` above its baseline and
  // its bottom at it.
  static float FirstBaseline(const FontStyleValues& v, size_t count, float step) {
    const float beyond = count > 1 ? float(count - 1) * step : 0.0f;
    const bool down = v.topToBottom;
    switch (v.minor) {
      case FontStyleValues::kBegin: return down ? -v.size : 0.0f;  // the first line's top or bottom
      case FontStyleValues::kMiddle: return down ? beyond * 0.5f : -beyond * 0.5f;
      case FontStyleValues::kEnd: return down ? beyond : -v.size - beyond;  // the last line's bottom or top
      default: return 0;
    }
  }

 private:
  // A size no text can be drawn at (0, below, not finite) is noted and the default kept.
  static bool Size(Reader& r, FontStyleValues& v) {
    std::string_view t;
    if (!r.Token(&t) || IsBracket(t)) return false;
    const double size = VrmlStream::ToDouble(t);
    if (zv_io::UsableTextSize(size)) {
      v.size = float(size);
      return true;
    }
    r.Info("VRML Import: " + zv_io::UnusableTextSizeNote("FontStyle", t, "1"));
    return true;
  }

  // One value or two: the major direction, then the minor; unknown words keep the default.
  static bool Justify(Reader& r, FontStyleValues& v) {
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
};

// Each string is a line, the lines stacked downwards by the font's size times its spacing.
class Text final : public Node {
 public:
  bool Parse(long key, Reader& r) override {
    r.GetChain().supported++;
    zv_io::TextLines lines;
    FontStyleValues style;
    bool styled = false;
    const bool ok = ReadFields(r, [&](std::string_view t) {
      if (Is(t, "string")) return Result(ReadStrings(r, lines));
      if (Is(t, "fontStyle")) return Result(Style(r, key, style, styled));
      return kUnknown;
    });
    if (!ok) return false;
    if (lines.Dropped()) r.Info("VRML Import: " + lines.DroppedNote());
    r.GetChain().budget.Built(0, 0);
    // Without a FontStyle the text is still one unit high in the scene, as the default style sets.
    if (!styled) FontStyle::Apply(r.GetChain(), key, style);
    const Within open(r.GetChain(), key);
    if (!style.horizontal) return Columns(r, style, lines);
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

 private:
  // Vertical text: each string a column of its letters, one letter a line (the size) below the one
  // before (above, when not topToBottom); the columns the spacing times the size apart, to the right
  // (to the left, when not leftToRight). Hostile strings give at most as many letters as a Text has
  // lines.
  static bool Columns(Reader& r, const FontStyleValues& style, const zv_io::TextLines& lines) {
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
    if (left) r.Info("VRML Import: a vertical Text keeps its first " + std::to_string(zv_io::TextLines::kMaxLines) +
                     " letters; " + std::to_string(left) + " more are left out");
    return true;
  }

  // A FontStyle node, one given a name by DEF, one named by USE, or NULL; styled once one is applied.
  static bool Style(Reader& r, long key, FontStyleValues& style, bool& styled) {
    std::string_view n;
    if (!r.Token(&n)) return false;
    if (Is(n, "NULL")) return true;
    std::string name;
    if (Is(n, "USE")) {
      if (!r.Token(&n) || IsBracket(n)) return false;
      name.assign(n.data(), n.size());
      const auto found = r.FontStyleDefs().find(name);
      if (found == r.FontStyleDefs().end()) {
        r.Info("VRML Import: USE of the undefined FontStyle \"" + name + "\" is left out");
        return true;
      }
      style = found->second;
      FontStyle::Apply(r.GetChain(), key, style);
      styled = true;
      return true;
    }
    if (Is(n, "DEF")) {
      if (!r.Token(&n) || IsBracket(n)) return false;
      name.assign(n.data(), n.size());
      if (!r.Token(&n)) return false;
    }
    if (!Is(n, "FontStyle")) return false;
    FontStyle node;
    if (!r.ParseMade(node, key)) return false;
    style = r.LastFontStyle();
    styled = true;
    if (!name.empty()) r.FontStyleDefs()[name] = style;
    return true;
  }
};

// ---- primitives ----

class Box final : public Node {
 public:
  [[gnu::hot]] bool Parse(long key, Reader& r) override {
    r.GetChain().supported++;
    float size[3] = {2, 2, 2};
    if (!ReadFields<kSize>(
            r, [&](std::string_view t) { return Is(t, "size") ? Result(r.Floats(size, 3)) : kUnknown; }))
      return false;
    r.Solid(key, {zv_detail::SceneSolid::kBox, {size[0], size[1], size[2]}});
    return true;
  }
};

class Sphere final : public Node {
 public:
  bool Parse(long key, Reader& r) override {
    r.GetChain().supported++;
    float radius = 1;
    if (!ReadFields(r, [&](std::string_view t) { return Is(t, "radius") ? Result(r.Floats(&radius, 1)) : kUnknown; }))
      return false;
    r.Solid(key, {zv_detail::SceneSolid::kSphere, {radius, 0, 0}});
    return true;
  }
};

// Cylinder and Cone: a radius and a height about the origin, along y.
class Round final : public Node {
 public:
  explicit Round(bool cone) : m_Cone(cone) {}
  bool Parse(long key, Reader& r) override {
    r.GetChain().supported++;
    float radius = 1, height = 2;
    const char* radiusField = m_Cone ? "bottomRadius" : "radius";
    if (!ReadFields(r, [&](std::string_view t) {
          if (t == radiusField) return Result(r.Floats(&radius, 1));
          if (Is(t, "height")) return Result(r.Floats(&height, 1));
          return kUnknown;
        }))
      return false;
    r.Solid(key,
            {m_Cone ? zv_detail::SceneSolid::kCone : zv_detail::SceneSolid::kCylinder, {radius, height, 0}});
    return true;
  }

 private:
  bool m_Cone;
};

// ---- indexed sets ----

bool Reader::Data(long key, DataField* field) {
  std::string_view t;
  if (!Token(&t)) return false;
  field->values.reset();
  if (Is(t, "NULL")) return true;
  if (Is(t, "USE")) {
    if (!Token(&t)) return false;
    const auto found = m_Defs.find(std::string(t));
    if (found == m_Defs.end()) {
      Info("VRML Import Error: USE of the undefined data \"" + std::string(t) + "\"");
      Why("USE of the undefined data \"" + std::string(t) + "\"");
      return false;
    }
    field->values = found->second->Values();
    return true;
  }
  std::string name;
  if (Is(t, "DEF")) {
    if (!Token(&t) || IsBracket(t)) return false;
    name.assign(t.data(), t.size());
    if (!Token(&t)) return false;
  }
  if (IsBracket(t) || Is(t, "NULL")) return false;
  std::unique_ptr<Node> node = Make(t);
  if (!ParseMade(*node, key)) return false;
  if (auto* data = dynamic_cast<DataNode*>(node.get())) {
    field->values = data->Values();
    // The latest definition of a name is the one a later USE finds.
    if (!name.empty()) m_Defs[name] = std::shared_ptr<DataNode>(static_cast<DataNode*>(node.release()));
  }
  return true;
}

// Integers as written into face-list form as they come: runs closed by -1 (a last run without one
// too), empty runs dropped.
class FaceListWriter {
 public:
  explicit FaceListWriter(BigVector<int>* out) : m_Out(out) { out->clear(); }
  void Add(int v) {
    if (v == -1) {
      Close();
      return;
    }
    if (m_Out->size() == m_Start) m_Out->push_back(0);
    m_Out->push_back(v);
  }
  // The face count, the last run closed.
  int Finish() {
    Close();
    return m_Faces;
  }

 private:
  void Close() {
    if (m_Out->size() == m_Start) return;
    (*m_Out)[m_Start] = int(m_Out->size() - m_Start - 1);
    ++m_Faces;
    m_Start = m_Out->size();
  }
  BigVector<int>* m_Out;
  size_t m_Start = 0;
  int m_Faces = 0;
};

void FaceList(const BigVector<int>& raw, BigVector<int>* out) {
  FaceListWriter writer(out);
  out->reserve(raw.size() + raw.size() / 3 + 1);
  for (const int v : raw) writer.Add(v);
  writer.Finish();
}

// A coordIndex read straight into face-list form.
bool FaceIndices(Reader& r, BigVector<int>* faceList, int* faces) {
  FaceListWriter writer(faceList);
  if (!r.Indices([&writer](int v) { writer.Add(v); })) return false;
  *faces = writer.Finish();
  return true;
}

// A coordIndex face list checked against the points; a bad one fails the node.
bool CheckCoordIndex(Reader& r, const char* node, const BigVector<int>& faceList, int pointCount) {
  const ZFaceListResult check = ZFaceListValidator::Check(pointCount, int(faceList.size()), faceList.data(), false);
  if (check.ok) return true;
  char text[256];
  ZFaceListValidator::Describe(check, text, int(sizeof text));
  r.Info(std::string("VRML Import Error: ") + node + " coordIndex: " + text);
  r.Why(std::string(node) + " coordIndex: " + text);
  return false;
}

// A per-face index list: face i takes value perFace[i], or value i when the list is empty.
int FaceValue(const BigVector<int>& perFace, int face) { return perFace.empty() ? face : perFace[size_t(face)]; }

// Whether every face's value is one of count.
bool FitsFaces(const BigVector<int>& perFace, int faces, int count) {
  if (perFace.empty()) return faces <= count;
  if (perFace.size() < size_t(faces)) return false;
  for (int i = 0; i < faces; ++i)
    if (perFace[size_t(i)] < 0 || perFace[size_t(i)] >= count) return false;
  return true;
}

// One value per face as corners beside the face list: every corner of a face gets its value.
void ExpandPerFace(const BigVector<int>& faceList, const BigVector<int>& perFace, BigVector<int>* out) {
  out->clear();
  out->reserve(faceList.size());
  int face = 0;
  for (size_t at = 0; at < faceList.size(); at += size_t(faceList[at]) + 1, ++face) {
    out->push_back(faceList[at]);
    const int value = FaceValue(perFace, face);
    for (int c = 1; c <= faceList[at]; ++c) out->push_back(value);
  }
}

class IndexedFaceSet final : public Node {
 public:
  bool Parse(long key, Reader& r) override {
    r.GetChain().supported++;
    DataField coord, texCoord, normal, color;
    BigVector<int> faceList, texCoordIndex, normalIndex, colorIndex;
    int faces = 0;
    float crease = 0;
    bool normalPerVertex = true, colorPerVertex = true;
    const bool ok = ReadFields(r, [&](std::string_view t) {
      if (Is(t, "coord")) return Result(r.Data(key, &coord));
      if (Is(t, "texCoord")) return Result(r.Data(key, &texCoord));
      if (Is(t, "normal")) return Result(r.Data(key, &normal));
      if (Is(t, "color")) return Result(r.Data(key, &color));
      if (Is(t, "coordIndex")) return Result(FaceIndices(r, &faceList, &faces));
      if (Is(t, "texCoordIndex")) return Result(r.RawIndices(&texCoordIndex));
      if (Is(t, "normalIndex")) return Result(r.RawIndices(&normalIndex));
      if (Is(t, "colorIndex")) return Result(r.RawIndices(&colorIndex));
      if (Is(t, "creaseAngle")) return Result(r.Floats(&crease, 1));
      std::string_view v;
      if (Is(t, "normalPerVertex") || Is(t, "colorPerVertex")) {
        bool& flag = Is(t, "normalPerVertex") ? normalPerVertex : colorPerVertex;
        if (!r.Token(&v)) return kFailed;
        if (Is(v, "FALSE")) flag = false;
        return kHandled;
      }
      if (Is(t, "solid") || Is(t, "ccw") || Is(t, "convex")) return Result(r.Token(&v));
      return kUnknown;
    });
    if (!ok) return false;

    const int pointCount = coord.Count(3);
    if (!CheckCoordIndex(r, "IndexedFaceSet", faceList, pointCount)) return false;
    r.GetChain().budget.Built(uint64_t(pointCount), zv_io::ReadBudget::Triangles(faceList.size(), uint64_t(faces)));
    const Within open(r.GetChain(), key);
    ZC_Set_Visibility("lines=on");
    if (faces == 0) return true;

    // Corner lists of the per-vertex attributes; a list that does not fit is left out.
    auto leftOut = [&](const char* what) {
      r.Info(std::string("VRML Import: IndexedFaceSet ") + what + " do not fit the faces and are left out");
    };
    // The corner list is the face list itself when the attribute follows the points, else one made
    // into storage; null when there is none or it does not fit.
    auto cornerList = [&](const DataField& data, int width, const BigVector<int>& index, bool perVertex,
                          const char* what, BigVector<int>* storage) -> const int* {
      const int count = data.Count(width);
      if (count == 0) return nullptr;
      if (perVertex) {
        const int* corners = faceList.data();
        if (!index.empty()) {
          FaceList(index, storage);
          corners = storage->data();
        }
        // The face list's indices are below pointCount already.
        const bool fits = index.empty() ? count >= pointCount ||
                                              ZFaceListValidator::CheckParallel(int(faceList.size()), faceList.data(),
                                                                                corners, count).ok
                                        : storage->size() == faceList.size() &&
                                              ZFaceListValidator::CheckParallel(int(faceList.size()), faceList.data(),
                                                                                corners, count).ok;
        if (!fits) {
          leftOut(what);
          return nullptr;
        }
        return corners;
      }
      if (!FitsFaces(index, faces, count)) {
        leftOut(what);
        return nullptr;
      }
      ExpandPerFace(faceList, index, storage);
      return storage->data();
    };

    const float* points = coord.Data();
    // Textured without coordinates of its own: the format's, one pair per point.
    std::vector<float> defaultTex;
    if (texCoord.Count(2) == 0 && r.FacesTextured(key))
      defaultTex = zv_io::DefaultTextureParameters(points, pointCount, faceList.data(), faceList.size());
    if (normalPerVertex || colorPerVertex || texCoord.Count(2) > 0 || !defaultTex.empty()) {
      BigVector<int> normalStorage, colorStorage, texStorage;
      const int* normalCorners = cornerList(normal, 3, normalIndex, normalPerVertex, "normals", &normalStorage);
      const int* colorCorners = cornerList(color, 3, colorIndex, colorPerVertex, "colours", &colorStorage);
      const int* texCorners = defaultTex.empty()
                                  ? cornerList(texCoord, 2, texCoordIndex, true, "texture coordinates", &texStorage)
                                  : faceList.data();
      const bool hasNormals = normalCorners, hasColors = colorCorners, hasTex = texCorners;
      const int texCount = defaultTex.empty() ? texCoord.Count(2) : pointCount;
      const float* tex = defaultTex.empty() ? texCoord.Data() : defaultTex.data();
      std::vector<float> colours;
      if (hasColors) {
        colours.assign(color.values->begin(), color.values->begin() + size_t(color.Count(3)) * 3);
        for (float& c : colours) c = Clamp01(c);
      }
      ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
          pointCount, points, int(faceList.size()), faceList.data(), hasNormals ? normal.Count(3) : 0,
          hasNormals ? normal.Data() : nullptr, normalCorners, hasColors ? color.Count(3) : 0,
          hasColors ? colours.data() : nullptr, colorCorners, 0, nullptr, nullptr, hasTex ? texCount : 0,
          hasTex ? tex : nullptr, texCorners, hasTex ? 2 : 0,
          float(crease * 180 / 3.14159265));
      return true;
    }

    // Per face: the shell, then a normal and a colour index for each face.
    const long shell = ZC_Insert_Shell(pointCount, points, int(faceList.size()), faceList.data());
    auto perFace = [&](const DataField& data, const BigVector<int>& index, const char* what) {
      const int count = data.Count(3);
      if (count == 0) return false;
      if (!FitsFaces(index, faces, count)) {
        leftOut(what);
        return false;
      }
      return true;
    };
    const bool hasNormals = perFace(normal, normalIndex, "normals");
    const bool hasColors = perFace(color, colorIndex, "colours");
    if (hasColors) {
      std::vector<float> colours(color.values->begin(), color.values->begin() + size_t(color.Count(3)) * 3);
      for (float& c : colours) c = Clamp01(c);
      ZC_Set_Color_Map_By_Value("RGB", color.Count(3), colours.data());
    }
    if ((hasNormals || hasColors) && shell != -1) {
      ZC_Open_Geometry(shell);
      for (int i = 0; i < faces; ++i) {
        ZC_Open_Face(i);
        if (hasNormals) {
          const float* n = normal.Data() + size_t(FaceValue(normalIndex, i)) * 3;
          ZC_Set_Normal(n[0], n[1], n[2]);
        }
        if (hasColors) ZC_Set_Color_By_Index("faces", FaceValue(colorIndex, i));
        ZC_Close_Face();
      }
      ZC_Close_Geometry();
    }
    return true;
  }
};

class IndexedLineSet final : public Node {
 public:
  bool Parse(long key, Reader& r) override {
    r.GetChain().supported++;
    DataField coord, color;
    BigVector<int> lines;
    int runs = 0;
    const bool ok = ReadFields(r, [&](std::string_view t) {
      if (Is(t, "coord")) return Result(r.Data(key, &coord));
      if (Is(t, "color")) return Result(r.Data(key, &color));
      if (Is(t, "coordIndex")) return Result(FaceIndices(r, &lines, &runs));
      std::string_view v;
      if (Is(t, "colorPerVertex")) return Result(r.Token(&v));
      return kUnknown;
    });
    if (!ok) return false;
    if (!CheckCoordIndex(r, "IndexedLineSet", lines, coord.Count(3))) return false;
    // Each run of n points n - 1 segments.
    r.GetChain().budget.Built(uint64_t(coord.Count(3)), lines.size() - 2 * size_t(runs));
    const Within open(r.GetChain(), key);
    std::vector<float> points;
    for (size_t at = 0; at < lines.size(); at += size_t(lines[at]) + 1) {
      const int n = lines[at];
      if (n < 2) continue;
      points.clear();
      for (int c = 1; c <= n; ++c) {
        const float* p = coord.Data() + size_t(lines[at + size_t(c)]) * 3;
        points.insert(points.end(), p, p + 3);
      }
      ZC_Insert_Polyline(n, points.data());
    }
    return true;
  }
};

constexpr char kPoint[] = "point", kVector[] = "vector", kColor[] = "color";

// Calls visit(As<N>(), arguments...) with the reader class of the node named t and its arguments.
// Every node name is looked up: by its length first, then a few fixed compares.
template <class Visit>
[[gnu::hot]] auto VisitKind(std::string_view t, Visit visit) {
  switch (t.size()) {
    case 3:
      if (Is(t, "DEF")) return visit(As<Def>());
      if (Is(t, "USE")) return visit(As<Use>());
      if (Is(t, "LOD")) return visit(As<Lod>());
      if (Is(t, "Box")) return visit(As<Box>());
      break;
    case 4:
      if (Is(t, "Text")) return visit(As<Text>());
      if (Is(t, "Cone")) return visit(As<Round>(), true);
      break;
    case 5:
      if (Is(t, "Shape")) return visit(As<Shape>());
      if (Is(t, "Group")) return visit(As<Group>());
      if (Is(t, "Color")) return visit(As<DataNode>(), kColor, 3);
      if (Is(t, "ROUTE")) return visit(As<Route>());
      break;
    case 6:
      if (Is(t, "Normal")) return visit(As<DataNode>(), kVector, 3);
      if (Is(t, "Switch")) return visit(As<Switch>());
      if (Is(t, "Inline")) return visit(As<Inline>());
      if (Is(t, "Sphere")) return visit(As<Sphere>());
      break;
    case 8:
      if (Is(t, "Material")) return visit(As<Material>());
      if (Is(t, "children")) return visit(As<ChildrenNode>());
      if (Is(t, "Cylinder")) return visit(As<Round>(), false);
      break;
    case 9:
      if (Is(t, "Transform")) return visit(As<Transform>());
      if (Is(t, "Collision")) return visit(As<Group>());
      if (Is(t, "FontStyle")) return visit(As<FontStyle>());
      break;
    case 10:
      if (Is(t, "Appearance")) return visit(As<Appearance>());
      if (Is(t, "Coordinate")) return visit(As<DataNode>(), kPoint, 3);
      break;
    case 12:
      if (Is(t, "ImageTexture")) return visit(As<ImageTexture>());
      if (Is(t, "PixelTexture")) return visit(As<PixelTexture>());
      break;
    case 14:
      if (Is(t, "IndexedFaceSet")) return visit(As<IndexedFaceSet>());
      if (Is(t, "IndexedLineSet")) return visit(As<IndexedLineSet>());
      break;
    case 17:
      if (Is(t, "TextureCoordinate")) return visit(As<DataNode>(), kPoint, 2);
      break;
  }
  return visit(As<Skip>(), t);
}

std::unique_ptr<Node> Reader::Make(std::string_view t) {
  return VisitKind(t, [](auto as, auto... args) -> std::unique_ptr<Node> {
    return std::make_unique<typename decltype(as)::Type>(args...);
  });
}

bool Reader::Run(long key) {
  for (;;) {
    bool ok;
    if (Usual<Transform>("Transform", key, &ok)) {
      if (!ok) return false;
      continue;
    }
    std::string_view t;
    const VrmlStream::Status s = m_Stream.Next(&t);
    if (s == VrmlStream::kEnd) return true;
    if (s == VrmlStream::kError) return Failed(s);
    if (!ParseNode(t, key)) return false;
  }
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

[[gnu::hot]] bool Reader::ParseNode(std::string_view t, long key) {
  if (Is(t, "NULL")) return true;
  if (IsBracket(t)) {
    Why("a bracket where a node was expected");
    return false;
  }
  const NodeName named(t, m_Stream.Offset());
  // The node reader lives on the stack for its node only: no allocation per node.
  const bool ok = VisitKind(t, [&](auto as, auto... args) {
    typename decltype(as)::Type node(args...);
    return ParseMade(node, key);
  });
  if (!ok) NodeFailed(named);
  return ok;
}

}  // namespace

ZIOUtilityVRML::ZIOUtilityVRML() { ZInputHandler::SetInputOps(2); }
ZIOUtilityVRML::~ZIOUtilityVRML() {}

void ZIOUtilityVRML::RegisterInputHandlerTypes() { ZDB::GetZIOManager()->RegisterInputHandler("wrl", this); }

ZFileInputResult ZIOUtilityVRML::FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions*) {
  if (!name) return InputBadFileName;
  if (key == -1) return InputFail;
  SetStartingInput();
  Chain chain;
  const std::string path = zv_io::PathOf(name);
  bool ok = ReadWorld(this, path, key, chain, false);
  SetFinishedInput();
  // A file of which nothing is read fails, naming what it holds.
  if (ok && chain.supported == 0 && !chain.skipped.Empty()) {
    ok = false;
    chain.why = "nothing in it is read; passed over: " + chain.skipped.Text();
    chain.whyAt = UINT64_MAX;
  } else if (!chain.skipped.Empty()) {
    ReportInputInformation(chain.skipped.PassedOver(path).c_str());
  }
  if (ok) return InputOK;
  const std::string why = chain.why.empty() ? "the file cannot be opened" : chain.why;
  ReportInputInformation(zv_io::ReadFailureAtByte("VRML", path, why, chain.whyAt).c_str());
  return InputFail;
}
