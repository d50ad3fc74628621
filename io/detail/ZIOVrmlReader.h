#pragma once
// The VRML reader's shared parts: the value readers of one read (Reader) over its token stream, the
// node framework every node family builds on, and the fields loop. Private to the reader's files:
//   ZIOUtilityVRML.cpp          the handler, the main loop and the table of node names
//   ZIOUtilityVRMLGroups.cpp    grouping nodes, DEF, USE, Inline and skipped nodes (ZIOVrmlGroups.h)
//   ZIOUtilityVRMLShapes.cpp    shape, appearance, texture and text nodes (ZIOVrmlShapes.h)
//   ZIOUtilityVRMLGeometry.cpp  primitives, indexed sets and data nodes (ZIOVrmlGeometry.h)
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "io/ZIOUtilityVRML.h"
#include "io/detail/ZIODefinitionNames.h"
#include "io/detail/ZIOMaterialValue.h"
#include "io/detail/ZIONodeCause.h"
#include "io/detail/ZIOReadBudget.h"
#include "io/detail/ZIOSceneSolids.h"
#include "io/detail/ZIOSkippedNodes.h"
#include "io/detail/ZIOTextureImage.h"
#include "io/detail/ZIOVrmlStream.h"
#include "utility/ZSegmentPathGuard.h"
#include "zelvar/large_pages.h"
#include "zelvar/zc.h"

namespace zv_io::vrml {

using zelvar::BigVector;

inline constexpr char kEndOfData[] = "VRML Import Error: Reached end of file unexpectedly";
inline constexpr char kBadData[] = "VRML Import Error: a token, string or URL is too long, or the data is not text";
inline constexpr char kDefRoot[] = "?Include Library/VRML/Def/";
// Each inlined file is read once per read into a segment of its own, its DEF names apart.
inline constexpr char kInlineRoot[] = "?Include Library/VRML/Inline/";
inline constexpr char kInlineDefRoot[] = "?Include Library/VRML/Inline Def/";
inline constexpr char kTextures[] = "/Include Library/VRML/Textures";

// Nodes nest by recursion: deeper files are refused before the stack runs out.
inline constexpr int kMaxNesting = 256;
// Largest inline image, in pixels.
inline constexpr uint64_t kMaxPixels = uint64_t(1) << 26;

// Files being read (outermost first) and DEF segments whose node is being read; one per top-level
// read, shared by its Inline reads.
struct Chain {
  std::vector<std::pair<uint64_t, uint64_t>> files;  // device, inode
  std::vector<long> defining;
  int nesting = 0;
  // Node types the top-level file passed over (an inlined file's are its own).
  zv_io::SkippedNodes skipped;
  // Geometry nodes read, over the whole read with its inlines: a file that gives none and passes
  // nodes over fails.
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
  // Files inlined so far, by device and inode: the segment each was read into, shown again where it
  // is inlined again; -1, with the cause, for one that could not be read or shows nothing.
  struct Inlined {
    long segment = -1;
    std::string cause;
  };
  std::map<std::pair<uint64_t, uint64_t>, Inlined> inlined;
  // Texture images read from files, each once, and the textures made of them.
  zv_io::TextureImages images;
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

// Whether a definition shows something where it is included: a matrix, geometry or a segment of its
// own, or a definition it includes that does (ZIOUtilityVRMLGroups.cpp).
bool ShowsItself(long segment);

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

inline std::string Quoted(const std::string& name) {
  std::string out;
  return ZSegmentPathGuard::QuoteName(name, out) ? out : std::string();
}

inline float Clamp01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

// A token against a name: the sizes first, then a compare of known length the compiler unrolls.
template <size_t N>
bool Is(std::string_view t, const char (&name)[N]) {
  return t.size() == N - 1 && std::memcmp(t.data(), name, N - 1) == 0;
}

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

// Why the node being read cannot be (NodeCause): a bracket out of place, a value of the wrong kind.
class Reader : public zv_io::NodeCause {
 public:
  // base names the file read, against whose folder URLs are taken; its DEF names are segments below
  // defRoot.
  Reader(ZInputHandler* handler, Chain& chain, std::string base, std::string defRoot = kDefRoot)
      : m_Handler(handler), m_Chain(chain), m_Base(std::move(base)), m_DefLibrary(std::move(defRoot)) {}

  VrmlStream& Stream() { return m_Stream; }
  Chain& GetChain() { return m_Chain; }
  ZInputHandler* Handler() { return m_Handler; }
  const std::string& Base() const { return m_Base; }
  // The segment the DEF segments of this read go into, looked up once a read: each DEF and USE
  // then finds its name below it by key, with no path to parse.
  DefinitionLibrary& DefLibrary() { return m_DefLibrary; }
  // A note to the host about what the read leaves out or changes, under the file's name.
  void Info(const std::string& text) { m_Handler->ReportInputInformation((m_Base + ": " + text).c_str()); }
  // The file is read for an Inline, whose note says why it fails.
  void SetInlined() { m_Inlined = true; }
  // Node types this file passed over.
  zv_io::SkippedNodes& Skipped() { return m_Skipped; }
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
    Why(m_Stream.AtEnd() ? "the data ends inside " + node
                         : node + " cannot be read" + (Cause().empty() ? "" : ": " + Cause()));
  }

  // The main loop: nodes up to the end of the data.
  bool Run(long key);

  // ---- stream readers inside a node: the end of the data fails them ----
  // string: the failed read was of a quoted string, else of a word (a DEF name, a number, a field).
  bool Failed(VrmlStream::Status s, bool string = false) {
    // An inlined file's failure is told once, by the note that passes it over with this cause.
    if (!m_Reported && !m_Inlined) Info(s == VrmlStream::kEnd ? kEndOfData : kBadData);
    // The end of the data is told by the node it ends in.
    if (s == VrmlStream::kError) Why(StreamError(string));
    m_Reported = true;
    return false;
  }
  // The limit that refused a read: the stream fails itself only at a NUL byte or a read error.
  std::string StreamError(bool string) const {
    if (m_Stream.Failed()) return "a NUL byte or a read error";
    if (string)
      return "a string over " + std::to_string(VrmlStream::kMaxString) +
             " characters, a NUL byte in one, or no quote where a string starts";
    return "a word over " + std::to_string(VrmlStream::kMaxToken) + " characters";
  }
  [[gnu::hot, gnu::always_inline]] bool Token(std::string_view* t) {
    const VrmlStream::Status s = m_Stream.Next(t);
    return s == VrmlStream::kOk || Failed(s);
  }
  // The opening brace of a node's body.
  [[gnu::hot, gnu::always_inline]] bool Open() { return m_Stream.NextIsBracket('{') || OpenAsToken(); }
  [[gnu::noinline]] bool OpenAsToken() {
    std::string_view t;
    return Token(&t) && (Is(t, "{") || Expected(t, "\"{\""));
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
    return std::isfinite(*v) || Refuse("a number that is not finite");
  }
  [[gnu::hot]] bool Floats(float* out, int n) {
    // Numbers read in place need no check; the others are taken one by one the long way.
    for (int i = m_Stream.NextFloats(out, n); i < n; i += m_Stream.NextFloats(out + i, n - i))
      if (!TokenFloat(&out[i++])) return false;
    return true;
  }
  // n numbers of a Material field: one that is not finite gives the field's default, with a note,
  // as the Inventor reader does.
  bool MaterialValue(const char* field, float* v, int n, const float* fallback) {
    return FiniteValues("Material", field, v, n, fallback);
  }
  // n numbers of a node's field (of at most 4) that takes its default, with a note, where one is
  // not finite; or, in a turn (the angle last, in radians), where the angle's degrees are not.
  bool FiniteValues(const char* node, const char* field, float* v, int n, const float* fallback,
                    bool turn = false) {
    const uint64_t at = m_Stream.Offset();
    bool finite = true;
    // Numbers read in place are finite; a token that is not keeps its text for the note.
    for (int i = m_Stream.NextFloats(v, n); i < n; i += m_Stream.NextFloats(v + i, n - i)) {
      std::string_view t;
      if (!Token(&t)) return false;
      v[i] = float(VrmlStream::ToDouble(t));
      if (!std::isfinite(v[i])) {
        m_Written[i] = t;
        finite = false;
      }
      ++i;
    }
    if (!finite)
      Info(zv_io::FiniteFieldValue(node, field, v, m_Written, n, fallback));
    else if (turn && zv_io::TurnFault(v, n))
      TurnPastAFloat(node, field, v, n, fallback, at);
    return true;
  }
  [[gnu::cold, gnu::noinline]] void TurnPastAFloat(const char* node, const char* field, float* v, int n,
                                                   const float* fallback, uint64_t at) {
    const std::vector<std::string> words = m_Stream.WordsAt(at, n);
    Info(zv_io::UnusedFieldValue(node, field, v, words.data(), n, fallback, zv_io::TurnFault(v, n), true));
  }
  [[gnu::noinline]] bool TokenFloat(float* out) {
    std::string_view t;
    if (!Token(&t)) return false;
    *out = float(VrmlStream::ToDouble(t));
    return std::isfinite(*out) || Expected(t, "a finite number");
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
    else return Expected(t, "TRUE or FALSE");
    return true;
  }
  bool String(std::string* out) {
    const VrmlStream::Status s = m_Stream.QuotedString(out);
    return s == VrmlStream::kOk || Failed(s, true);
  }
  // A single-word or quoted string, or a list of quoted strings (URLs, font families): the format's
  // alternatives, in order. An empty list is none.
  bool Strings(std::vector<std::string>* out) {
    out->clear();
    bool quote = false;
    VrmlStream::Status s = m_Stream.PeekQuote(&quote);
    if (s != VrmlStream::kOk) return Failed(s);
    std::string one;
    if (quote) {
      if (!String(&one)) return false;
      out->push_back(std::move(one));
      return true;
    }
    std::string_view t;
    if (!Token(&t)) return false;
    if (!Is(t, "[")) {
      out->emplace_back(t.data(), t.size());
      return true;
    }
    for (;;) {
      if ((s = m_Stream.PeekQuote(&quote)) != VrmlStream::kOk) return Failed(s);
      if (!quote) return Token(&t) && (Is(t, "]") || Expected(t, "a string in double quotes"));
      if (!String(&one)) return false;
      out->push_back(std::move(one));
    }
  }
  // "DEF name" before a node in a field: the name taken and t moved on to the node; a plain node
  // leaves both.
  bool DefName(std::string_view* t, std::string* name) {
    if (!Is(*t, "DEF")) return true;
    if (!Token(t)) return false;
    if (IsBracket(*t)) return Expected(*t, "a DEF name");
    name->assign(t->data(), t->size());
    return Token(t);
  }
  // Integers as written, -1 separators included, each handed to add(v): "[ … ]" or a single value.
  template <class Add>
  bool Indices(Add add) {
    std::string_view t;
    if (!Token(&t)) return false;
    if (!Is(t, "[")) {
      if (IsBracket(t)) return Expected(t, "an index or \"[\"");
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
      if (!std::isfinite(f[0])) return Refuse("a number that is not finite");
      if (!Floats(f + 1, width - 1)) return false;
      // push_back: a range insert of two or three values costs several times more.
      for (int i = 0; i < width; ++i) out->push_back(f[i]);
      return true;
    };
    if (!Is(t, "[")) return (!IsBracket(t) || Expected(t, "a number or \"[\"")) && value(VrmlStream::ToDouble(t));
    for (;;) {
      double first;
      if (m_Stream.NextDouble(&first)) {
        if (!value(first)) return false;
        continue;
      }
      if (!Token(&t)) return false;
      if (Is(t, "]")) return true;
      if (IsBracket(t)) return Expected(t, "a number");
      if (!value(VrmlStream::ToDouble(t))) return false;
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

  // The values of data nodes by DEF name.
  std::unordered_map<std::string, std::shared_ptr<const BigVector<float>>>& Defs() { return m_Defs; }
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
    BuildSolid(key, solid, Defining(key) || Textured(key));
  }
  // Whether a face set read into key is textured: it is in a textured Shape, or it is the geometry
  // being defined in one. (An appearance after the geometry is not known yet.)
  bool FacesTextured(long key) const {
    return Textured(Defining(key) ? m_Shape.segment : key);
  }
  // Whether key is the segment of a geometry node being defined (a Shape defined builds its own
  // segment, its geometry's too).
  bool Defining(long key) const {
    return !m_Chain.defining.empty() && m_Chain.defining.back() == key && key != m_Shape.segment;
  }
  void BuildSolid(long key, const zv_detail::SceneSolid& solid, bool textured) {
    const Within open(m_Chain, key);
    zv_detail::InsertSceneSolid(solid, textured);
  }

  // An Inline of the first of urls that reads and shows something, into key; the others are noted.
  // False only when the read is to stop.
  bool ReadInline(const std::vector<std::string>& urls, long key);

 private:
  ZInputHandler* m_Handler;
  Chain& m_Chain;
  std::string m_Base;
  DefinitionLibrary m_DefLibrary;
  VrmlStream m_Stream;
  bool m_Reported = false, m_Inlined = false;
  zv_io::SkippedNodes m_Skipped;
  // The text of a Material value that is not finite, for its note (MaterialValue).
  std::string m_Written[4];
  std::unordered_map<std::string, std::shared_ptr<const BigVector<float>>> m_Defs;
  std::unordered_map<std::string, std::string> m_TextureDefs;
  std::string m_LastTexture;
  std::unordered_map<std::string, FontStyleValues> m_FontStyleDefs;
  FontStyleValues m_LastFontStyle;
  std::unordered_set<long> m_Textured, m_Lit;
  ShapeRead m_Shape;
};

// Reads the fields of a node body up to its closing brace; field(t) answers kHandled, kFailed or
// kUnknown (passed over). The usual fields, in the order files mostly give them, are looked for by
// name in place: no token is made of them. Other fields, and the usual ones out of order, go the
// general way.
enum FieldResult { kHandled, kFailed, kUnknown };
// The usual field names, for ReadFields.
inline constexpr char kTranslation[] = "translation", kChildren[] = "children", kAppearance[] = "appearance",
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
inline FieldResult Result(bool ok) { return ok ? kHandled : kFailed; }

}  // namespace zv_io::vrml
