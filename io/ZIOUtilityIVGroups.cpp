// The Inventor reader's grouping nodes: the Separator and what it carries to its children, Group,
// Switch, LOD, Shape, DEF and USE, and the table of node names that makes every node.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/Z_FORMAT_TEXT.h"
#include "foundation/detail/ZOpenSegment.h"
#include "io/detail/ZIODefinitionNames.h"
#include "io/detail/ZIOIvAttributes.h"
#include "io/detail/ZIOIvGeometry.h"
#include "io/detail/ZIOIvGroups.h"
#include "utility/ZSegmentPathGuard.h"
#include "zelvar/zc.h"

namespace zv_io::iv {

// What the Material and transform nodes of a Separator have set so far, set again on each later
// child. The transforms are kept as one matrix. The usual materials (finite diffuse colours) are kept
// as values and set directly; any other moves the colour to this depth's scratch segment (reset
// there at the first, as the values would be), whose setting is then copied by text, shown again
// only after a change.
class IvCarried {
 public:
  explicit IvCarried(IvReader& reader) : r(reader) {}

  // Each node kind is also kept in recording, when given: the record of a DEF that names the node.
  void Add(const IvMaterial& material, IvProperty* recording) {
    AddMaterial(material.Fields());
    if (IvProperty* p = Record(recording, IvProperty::kMaterial)) p->material = material.Fields();
  }
  void AddMaterial(const std::vector<IvColorField>& fields) {
    if (m_KeepsLeft) KeepLeftFields(fields);
    if (m_Color != kScratch && IvMaterial::DiffuseOnly(fields)) {
      m_Color = kValue;
      if (const float* v = IvMaterial::LastDiffuse(fields)) {
        std::copy(v, v + 3, m_Diffuse);
        m_HasDiffuse = true;
      }
      return;
    }
    zv_detail::ZOpenKey open(Scratch());
    if (m_Color != kScratch) {
      // Colours no Material sets are left to the ones around (the file's default material).
      ZC_UnSet_Color();
      if (m_HasDiffuse) ZC_Set_Color_By_Value("geometry", "RGB", m_Diffuse[0], m_Diffuse[1], m_Diffuse[2]);
      m_Color = kScratch;
      m_ColorText.assign(4096, 0);
    }
    IvMaterial::Apply(fields);
    m_ColorShown = false;
  }

  // The node's matrix goes in front: it moves the geometry after it before the nodes read earlier do.
  void Add(const IvTransformNode& transform, IvProperty* recording) {
    float own[16];
    if (!transform.Applies())
      ZC_Compute_Identity_Matrix(own);
    else if (!transform.Matrix(own))
      transform.TellPastAFloat(true);
    if (!AddMatrix(own)) transform.TellPastAFloat(false);
    if (IvProperty* p = Record(recording, IvProperty::kTransform)) std::copy(own, own + 16, p->matrix);
  }
  // False when the product is past a float, and so left out.
  bool AddMatrix(const float* own) {
    if (!m_HasMatrix) {
      ZC_Compute_Identity_Matrix(m_Matrix);
      m_HasMatrix = true;
    }
    float product[16];
    ZC_Compute_Matrix_Product(own, m_Matrix, product);
    if (!Finite(product, 16)) return false;
    std::copy(product, product + 16, m_Matrix);
    return true;
  }
  // A property defined elsewhere, set again here.
  void Add(const IvProperty& p) {
    if (p.kind == IvProperty::kMaterial) AddMaterial(p.material);
    if (p.kind == IvProperty::kTransform && !AddMatrix(p.matrix))
      r.Inform("a USE of a transform is left out: after the transforms before it, it would move points past "
               "what a float holds");
    if (p.kind == IvProperty::kFont) InheritFont(&p.font);
    if (p.kind == IvProperty::kDrawStyle) m_Visibility = p.visibility;
  }

  // Texts take the font themselves (Font()): it goes into their text segment, which no other child has.
  void Add(const IvFont& font, IvProperty* recording) {
    InheritFont(font.Font());
    if (!font.Font()) return;
    if (IvProperty* p = Record(recording, IvProperty::kFont)) p->font = *font.Font();
  }
  void InheritFont(const IvFontValues* font) {
    if (!font) return;
    m_Font = *font;
    m_HasFont = true;
  }
  const IvFontValues* Font() const { return m_HasFont ? &m_Font : nullptr; }

  void Add(const IvDrawStyle& style, IvProperty* recording) {
    if (!style.Visibility()) return;
    m_Visibility = style.Visibility();
    if (IvProperty* p = Record(recording, IvProperty::kDrawStyle)) p->visibility = m_Visibility;
  }

  // Keeps the materials added from here on, for Left.
  void KeepLeft() { m_KeepsLeft = true; }
  // The transforms and materials added, as properties to carry on after a Group.
  void Left(std::vector<IvProperty>& out) const {
    if (m_HasMatrix) {
      out.emplace_back();
      out.back().kind = IvProperty::kTransform;
      std::copy(m_Matrix, m_Matrix + 16, out.back().matrix);
    }
    if (!m_LeftMaterial.empty()) {
      out.emplace_back();
      out.back().kind = IvProperty::kMaterial;
      out.back().material = m_LeftMaterial;
    }
  }

  [[gnu::hot]] void SetOn(long part) {
    if (m_Visibility) {
      zv_detail::ZOpenKey open(part);
      ZC_Set_Visibility(m_Visibility);
    }
    if (m_Color == kUnset && !m_HasMatrix) return;
    if (m_Color == kScratch && !m_ColorShown) {
      zv_detail::ZOpenKey open(m_Scratch);
      // Values the graphics system refused may leave it without any colour.
      m_ColorText[0] = 0;
      if (ZC_Show_Existence("color") > 0) ZC_Show_Color(m_ColorText.data());
      m_ColorShown = true;
    }
    zv_detail::ZOpenKey open(part);
    if (m_Color == kValue) {
      if (m_HasDiffuse) ZC_Set_Color_By_Value("geometry", "RGB", m_Diffuse[0], m_Diffuse[1], m_Diffuse[2]);
    } else if (m_Color == kScratch && m_ColorText[0]) {
      ZC_Set_Color(m_ColorText.data());
    }
    if (m_HasMatrix) ZC_Set_Modelling_Matrix(m_Matrix);
  }

 private:
  long Scratch() {
    if (m_Scratch == -1) m_Scratch = r.Scratch();
    return m_Scratch;
  }
  // The definition's record, marked as the kind of the node just added.
  static IvProperty* Record(IvProperty* recording, IvProperty::Kind kind) {
    if (recording) recording->kind = kind;
    return recording;
  }

  // A later field of a kind sets what an earlier one of that kind set, whatever stands between: the
  // earlier one is dropped, so a Group used twice at every level of a chain leaves at most one field
  // of each kind rather than twice its uses' fields.
  void KeepLeftFields(const std::vector<IvColorField>& fields) {
    for (const IvColorField& f : fields) {
      m_LeftMaterial.erase(std::remove_if(m_LeftMaterial.begin(), m_LeftMaterial.end(),
                                          [&](const IvColorField& kept) { return kept.kind == f.kind; }),
                           m_LeftMaterial.end());
      m_LeftMaterial.push_back(f);
    }
  }

  enum State { kUnset, kValue, kScratch };
  IvReader& r;
  long m_Scratch = -1;
  State m_Color = kUnset;
  bool m_HasDiffuse = false, m_ColorShown = false, m_HasMatrix = false, m_HasFont = false,
       m_KeepsLeft = false;
  float m_Diffuse[3] = {0, 0, 0};
  std::vector<IvColorField> m_LeftMaterial;
  const char* m_Visibility = nullptr;
  float m_Matrix[16];
  IvFontValues m_Font;
  // The scratch segment's colour as text, made only when one goes there.
  std::vector<char> m_ColorText;
};

namespace {

// Group and Collision separate nothing: read in a Separator's segment their children are the
// Separator's own, reading its state and changing it for the nodes after the Group. Elsewhere (in a
// definition, below a Switch, in a Shape) their children share a scope of their own over the state
// around them, which they leave as it was; a named Group still hands its transforms and materials to
// the nodes after it and after each use (IvDef, IvUse).
class IvGroup : public IvNode {
 public:
  using IvNode::IvNode;
  // A named Group being defined fills leaving with what it leaves to the nodes after it.
  void LeaveTo(std::vector<IvProperty>* leaving) { m_Leaving = leaving; }
  bool Read(long segment, IvSeparator* parent) override {
    const bool shared = parent && parent->Inline(segment);
    std::vector<IvProperty>* const leaving = m_Leaving;
    IvSeparator scope(r);
    IvCarried carried(r);
    if (leaving) carried.KeepLeft();
    if (!shared) scope.Begin(segment, parent, &carried);
    IvSeparator& state = shared ? *parent : scope;
    const bool ok = ReadFields(segment, [&] {
      if (r.Is("bboxCenter") || r.Is("bboxSize")) {
        float unused[3];
        return r.ReadFloats(unused, 3);
      }
      return state.ReadMember(m_Segment);
    });
    if (!shared) scope.End();
    if (ok && leaving && !shared) carried.Left(*leaving);
    return ok;
  }

 private:
  std::vector<IvProperty>* m_Leaving = nullptr;
};

class IvSwitch : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator* parent) override {
    m_Segment = segment;
    if (!r.ReadToken() || !r.ReadToken()) return false;
    int chosen = -1;
    bool pending = !r.Is("whichChild");
    if (!pending && !r.ReadInt(chosen)) return false;
    std::vector<long> children;
    for (;;) {
      if (!pending && !r.ReadToken()) return false;
      pending = false;
      if (r.Is("}")) break;
      // A stray bracket is no child: it takes no place among the choices.
      if (IsBracket(r.Token())) {
        if (!IvReadNamed(r, r.Token(), segment, parent)) return false;
        continue;
      }
      // Each child in its own segment below the Switch's, so that the choice reaches its geometry
      // and the attributes around the Switch still apply.
      long own = -1;
      {
        zv_detail::ZOpenKey open(segment);
        own = ZC_Open_Segment(Z_FORMAT_TEXT("%ld_%d", segment, int(children.size())).text());
        ZC_Set_Visibility("everything = off");
        ZC_Close_Segment();
      }
      children.push_back(own);
      // Points or normals of a chosen child become current for the nodes after the Switch; the
      // other children see the state and change nothing: what they make current (points a DEF
      // names, a texture) stays in a scope of their own.
      const int index = int(children.size()) - 1;
      const bool shown = chosen == -3 || chosen == index;
      const IvRole role = IvRoleOf(r.Token());
      const bool data = parent && shown && (role == IvRole::kPoints || role == IvRole::kNormals);
      if (!shown && parent) {
        IvSeparator scope(r);
        IvCarried carried(r);
        scope.Begin(-1, parent, &carried);
        const std::string texture = r.texture;
        const bool ok = IvReadNamed(r, r.Token(), own, &scope);
        scope.End();
        r.texture = texture;
        if (!ok) return false;
      } else if (!(data ? parent->ReadMember(own) : IvReadNamed(r, r.Token(), own, parent))) {
        return false;
      }
    }
    // A chosen child drops its "off" rather than turning everything on, so what the view hides
    // (edges, say) stays hidden.
    for (size_t i = 0; i < children.size(); ++i)
      if (chosen == -3 || (chosen >= 0 && size_t(chosen) == i)) {
        zv_detail::ZOpenKey open(children[i]);
        ZC_UnSet_Visibility();
      }
    return true;
  }
};

// The levels, in a level field or as the LOD's own children (as Inventor writes them), are read as
// children of the LOD's segment and all shown together: the ranges pick none here.
class IvLOD : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator* parent) override {
    return ReadFields(segment, [&] {
      if (r.Is("center")) {
        float unused[3];
        return r.ReadFloats(unused, 3);
      }
      // One value may stand without brackets, as in any list; so may one level.
      if (r.Is("range")) {
        if (!r.ReadToken()) return false;
        return !r.Is("[") || r.ReadList<float>([](float) {});
      }
      if (r.Is("level")) {
        if (!r.ReadToken()) return false;
        if (r.Is("[")) {
          for (;;) {
            if (!r.ReadToken()) return false;
            if (r.Is("]")) return true;
            if (!IvReadNamed(r, r.Token(), m_Segment, parent)) return false;
          }
        }
      }
      return IvReadNamed(r, r.Token(), m_Segment, parent);
    });
  }
};

// Shape (own segment, fields appearance and geometry) and Appearance (the given segment, fields
// material and texture): each field is followed by one node.
class IvShape : public IvNode {
 public:
  IvShape(IvReader& reader, bool appearance) : IvNode(reader), m_Appearance(appearance) {}
  bool Read(long segment, IvSeparator*) override {
    const long own = m_Appearance ? segment : NewSegmentBelow(segment);
    // A Shape's texture is its own; an Appearance's is its Shape's.
    const std::string texture = r.texture;
    const bool ok = ReadFields(own, [&] {
      const bool field =
          m_Appearance ? r.Is("material") || r.Is("texture") : r.Is("appearance") || r.Is("geometry");
      return !field || IvReadNextNode(r, m_Segment);
    });
    if (!m_Appearance) r.texture = texture;
    return ok;
  }

 private:
  bool m_Appearance;
};

class IvChildren : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override {
    m_Segment = segment;
    bool list = false;
    for (;;) {
      if (!r.ReadToken()) return false;
      if (r.Is("[")) {
        list = true;
        continue;
      }
      if (r.Is("]")) return true;
      if (!IvReadNamed(r, r.Token(), segment, nullptr)) return false;
      if (!list) return true;
    }
  }
};

// Refuses a DEF or USE (what) name that no quote can hold.
bool RefuseName(IvReader& r, const char* what, const std::string& name) {
  return r.Refuse(std::string("the ") + what + " name \"" + name + "\" cannot name a segment (" + kUnquotable +
                  ")");
}

// Whether the name can be one component below the definitions' segment; refused when no quote can hold it.
bool NameFits(IvReader& r, const char* what, const std::string& name) {
  std::string component;
  return ZSegmentPathGuard::NameComponent(name, component) || RefuseName(r, what, name);
}

// Names defined by a DEF and kept for later uses, forgotten when the name is defined again.
template <class Map>
void Forget(Map& defs, const std::string& name) {
  if (!defs.empty()) defs.erase(name);
}

// By key: a file of thousands of definitions would otherwise look each one's path up twice more.
// Without the style where it would carry nothing (exporters name every node, and each style costs
// every draw and fit a resolution).
void IncludeAndStyle(long segment, long definition, bool style = true) {
  zv_detail::ZOpenKey open(segment);
  ZC_Include_Segment_By_Key(definition);
  if (style) ZC_Style_Segment_By_Key(definition);
}

// Geometry that takes the current points (when it has none of its own).
bool DrawsCurrentPoints(std::string_view t) {
  return t == "IndexedFaceSet" || t == "IndexedTriangleStripSet" || t == "IndexedLineSet" || t == "FaceSet" ||
         t == "LineSet" || t == "QuadMesh";
}

// A defined property set on its definition too, for a use that includes it where nothing carries.
void SetOnDefinition(long definition, const IvProperty& p) {
  zv_detail::ZOpenKey open(definition);
  if (p.kind == IvProperty::kMaterial) IvMaterial::Apply(p.material);
  if (p.kind == IvProperty::kTransform) ZC_Set_Modelling_Matrix(p.matrix);
  if (p.kind == IvProperty::kFont) SetFont(p.font);
  if (p.kind == IvProperty::kDrawStyle) ZC_Set_Visibility(p.visibility);
}

class IvDef : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator* parent) override {
    m_Segment = segment;
    if (!r.ReadToken()) return false;
    const std::string name(r.Token());
    if (!NameFits(r, "DEF", name)) return false;
    // A name not defined before in this read has nothing kept to forget.
    bool known;
    std::string why;
    const long definition = r.DefLibrary().New(name, &known, &why);
    if (definition == -1) return r.Refuse("DEF " + name + ": " + why);
    if (!r.ReadToken()) return false;
    if (r.Is("]")) return r.Refuse("DEF " + name + " names no node: a \"]\" follows it");
    if (known) {
      Forget(r.pointDefs, name);
      Forget(r.normalDefs, name);
      Forget(r.texCoordDefs, name);
      Forget(r.propertyDefs, name);
      Forget(r.groupDefs, name);
      Forget(r.shapeDefs, name);
    }
    // Points, normals and texture coordinates become current where they are defined, and are kept for a later
    // USE; so are the properties a Separator carries. Anything else is built into the definition, which is
    // shared by its uses: it is shown here, in a part with the state carried to here.
    const IvRole role = IvRoleOf(r.Token());
    const bool data = role == IvRole::kPoints || role == IvRole::kNormals || role == IvRole::kTexCoords;
    const bool carries = parent && parent->Carries(segment);
    const bool property =
        carries && (role == IvRole::kMaterial || role == IvRole::kTransform || role == IvRole::kFont);
    if (parent && DrawsCurrentPoints(r.Token()))
      r.shapeDefs[name] = {r.TokenStart(), parent->Points()};
    // A part of its own holds the include alone, and what a style of the definition would set there
    // the definition sets again inside; a Separator keeps what it sets to itself.
    const bool part = carries && !data;
    if (!property)
      IncludeAndStyle(part ? parent->Part(segment) : segment, definition, !part && !r.Is("Separator"));
    r.defining.push_back(definition);
    const std::string texture = r.texture;
    bool ok;
    if (parent && data) {
      ok = parent->ReadMember(definition);
      if (ok && role == IvRole::kPoints) r.pointDefs[name] = parent->Points();
      if (ok && role == IvRole::kNormals) r.normalDefs[name] = parent->Normals();
      if (ok && role == IvRole::kTexCoords) r.texCoordDefs[name] = parent->TexCoords();
    } else if (property) {
      IvProperty defined;
      ok = parent->ReadMember(definition, nullptr, &defined);
      if (defined.kind != IvProperty::kNone) {
        SetOnDefinition(definition, defined);
        r.propertyDefs.insert_or_assign(name, std::move(defined));
      }
    } else {
      SharedFloats points;
      // A named Group, built once in its definition, still passes its transforms and materials on.
      std::vector<IvProperty> left;
      const bool leaves = carries && (r.Is("Group") || r.Is("Collision"));
      // A Separator is built in its definition, which holds nothing else and shows it alone: no
      // segment of its own below it.
      ok = IvReadNamed(r, r.Token(), definition, parent, role == IvRole::kPoints ? &points : nullptr,
                       leaves ? &left : nullptr, true);
      if (ok && points) r.pointDefs[name] = points;
      if (ok && !left.empty()) {
        for (const IvProperty& p : left) parent->Carry(p);
        r.groupDefs[name] = std::move(left);
      }
    }
    r.defining.pop_back();
    if (ok && r.texture != texture)
      r.textureDefs[name] = r.texture;
    else if (known)
      Forget(r.textureDefs, name);
    return ok;
  }
};

class IvUse : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator* parent) override {
    m_Segment = segment;
    if (!r.ReadToken()) return false;
    const std::string name(r.Token());
    // Defined points or normals become current again.
    if (parent) {
      if (auto p = r.pointDefs.find(name); p != r.pointDefs.end()) {
        parent->TakePoints(p->second);
        return true;
      }
      if (auto n = r.normalDefs.find(name); n != r.normalDefs.end()) {
        parent->TakeNormals(n->second);
        return true;
      }
      if (auto t = r.texCoordDefs.find(name); t != r.texCoordDefs.end()) {
        parent->TakeTexCoords(t->second);
        return true;
      }
    }
    const bool carries = parent && parent->Carries(segment);
    if (carries)
      if (auto p = r.propertyDefs.find(name); p != r.propertyDefs.end()) {
        parent->Carry(p->second);
        return true;
      }
    // Geometry over other points than its definition's is read again, over these, while what the whole
    // read reads again (the bytes, and what they build) stays within a few times the file.
    if (parent)
      if (auto d = r.shapeDefs.find(name); d != r.shapeDefs.end() && d->second.points != parent->Points()) {
        if (r.budget->BeginAgain())
          return ReadAgain(name, d->second.at, carries ? parent->Part(segment) : segment, parent);
        r.shapeDefs.erase(d);
        r.Inform("USE " + name +
                 " and later uses show their definition as it was built: too many to build anew");
      }
    if (!NameFits(r, "USE", name)) return false;
    const long definition = r.DefLibrary().Find(name);
    if (definition == -1) {
      r.Inform("USE of the undefined name \"" + name + "\" is left out");
      return true;
    }
    if (r.Defining(definition)) {
      r.Inform("USE " + name + " inside its own definition skipped: it would include itself");
      return true;
    }
    // Shown in a part of its own, with the state carried to here.
    IncludeAndStyle(carries ? parent->Part(segment) : segment, definition);
    if (const auto t = r.textureDefs.find(name); t != r.textureDefs.end()) r.texture = t->second;
    if (carries)
      if (const auto g = r.groupDefs.find(name); g != r.groupDefs.end())
        for (const IvProperty& p : g->second) parent->Carry(p);
    return true;
  }

 private:
  // The node that starts at byte at of the file, read again into segment over the state here; its
  // failure is the use's cause.
  bool ReadAgain(const std::string& name, uint64_t at, long segment, IvSeparator* parent) {
    IvReader again(r.Handler(), r.Path());
    again.root = r.root;
    again.depth = r.depth;
    again.budget = r.budget;
    again.images = r.images;
    // The texture here maps the shape built anew as it maps any shape here.
    again.texture = r.texture;
    const bool ok = again.Open() && again.SeekTo(at) && again.ReadToken() &&
                    IvReadNamed(again, again.Token(), segment, parent);
    // What was fetched from the file counts, not just the node's own bytes: a small node read again
    // costs a read of the file as well.
    r.budget->EndAgain(again.Fetched() - at);
    if (ok) return true;
    const std::string why = !again.why.empty() ? again.why : "the file cannot be read again";
    return r.Refuse("its definition " + name + ", read again over the points here, fails: " + why);
  }
};

template <class Node>
struct As {
  using Type = Node;
};

bool IsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

// A name against a literal of a length known when compiled.
template <size_t N>
bool IsName(std::string_view t, const char (&name)[N]) {
  return t.size() == N - 1 && std::memcmp(t.data(), name, N - 1) == 0;
}

// Calls visit(As<Node>(), role, arguments...) with the reader class of the node named t, its role in
// a Separator and its further constructor arguments, so that callers make the node on their stack.
// Names are told apart by their length first, then a few fixed compares. Unknown names skip their
// body; "def" and "use" in any case are read where the Separator is, though only the exact names
// define. A bracket is no name: it is passed over alone.
template <class Visit>
auto IvVisitKind(std::string_view t, Visit visit) {
  using R = IvRole;
  switch (t.size()) {
    case 1:
      if (IsBracket(t)) return visit(As<IvStrayBracket>(), R::kInline);
      break;
    case 3:
      if (IsName(t, "DEF")) return visit(As<IvDef>(), R::kInline);
      if (IsName(t, "USE")) return visit(As<IvUse>(), R::kInline);
      if (IsName(t, "LOD")) return visit(As<IvLOD>(), R::kChild);
      break;
    case 4:
      if (IsName(t, "Cube")) return visit(As<IvCube>(), R::kChild);
      if (IsName(t, "Cone")) return visit(As<IvRound>(), R::kChild, true);
      if (IsName(t, "Font")) return visit(As<IvFont>(), R::kFont);
      break;
    case 5:
      if (IsName(t, "Group")) return visit(As<IvGroup>(), R::kInline);
      if (IsName(t, "Shape")) return visit(As<IvShape>(), R::kChild, false);
      if (IsName(t, "Color")) return visit(As<IvDataList>(), R::kChild, kColorField, 3);
      if (IsName(t, "Scale")) return visit(As<IvTransform>(), R::kTransform);
      if (IsName(t, "Text2")) return visit(As<IvText>(), R::kChild, false);
      if (IsName(t, "Text3")) return visit(As<IvText>(), R::kChild, true);
      break;
    case 6:
      if (IsName(t, "Switch")) return visit(As<IvSwitch>(), R::kChild);
      if (IsName(t, "Normal")) return visit(As<IvDataList>(), R::kNormals, kVectorField, 3);
      if (IsName(t, "Sphere")) return visit(As<IvSphere>(), R::kChild);
      if (IsName(t, "vertex")) return visit(As<IvCoordinate3>(), R::kChild);
      break;
    case 7:
      if (IsName(t, "FaceSet")) return visit(As<IvFaceSet>(), R::kChild);
      if (IsName(t, "LineSet")) return visit(As<IvLineSet>(), R::kChild);
      if (IsName(t, "IVDummy")) return visit(As<IvSkipNode>(), R::kInline);
      break;
    case 8:
      if (IsName(t, "Material")) return visit(As<IvMaterial>(), R::kMaterial);
      if (IsName(t, "Rotation")) return visit(As<IvTransform>(), R::kTransform);
      if (IsName(t, "children")) return visit(As<IvChildren>(), R::kChild);
      if (IsName(t, "Cylinder")) return visit(As<IvRound>(), R::kChild, false);
      if (IsName(t, "Texture2")) return visit(As<IvTexture2>(), R::kChild);
      if (IsName(t, "QuadMesh")) return visit(As<IvQuadMesh>(), R::kChild);
      break;
    case 9:
      if (IsName(t, "Separator")) return visit(As<IvSeparator>(), R::kChild);
      if (IsName(t, "Transform")) return visit(As<IvTransform>(), R::kTransform);
      if (IsName(t, "Collision")) return visit(As<IvGroup>(), R::kInline);
      if (IsName(t, "BaseColor")) return visit(As<IvMaterial>(), R::kMaterial, true);
      if (IsName(t, "DrawStyle")) return visit(As<IvDrawStyle>(), R::kMaterial);
      break;
    case 10:
      if (IsName(t, "Appearance")) return visit(As<IvShape>(), R::kChild, true);
      if (IsName(t, "ShapeHints")) return visit(As<IvShapeHints>(), R::kChild);
      break;
    case 11:
      if (IsName(t, "Coordinate3")) return visit(As<IvCoordinate3>(), R::kPoints);
      if (IsName(t, "Translation")) return visit(As<IvTransform>(), R::kTransform);
      if (IsName(t, "RotationXYZ")) return visit(As<IvRotationXYZ>(), R::kTransform);
      break;
    case 12:
      if (IsName(t, "PixelTexture")) return visit(As<IvTexture2>(), R::kChild);
      if (IsName(t, "ImageTexture")) return visit(As<IvImageTexture>(), R::kChild);
      break;
    case 14:
      if (IsName(t, "IndexedFaceSet")) return visit(As<IvIndexedFaceSet>(), R::kChild, false);
      if (IsName(t, "IndexedLineSet")) return visit(As<IvIndexedLineSet>(), R::kChild);
      if (IsName(t, "VertexProperty")) return visit(As<IvVertexProperty>(), R::kPoints);
      break;
    case 15:
      if (IsName(t, "MatrixTransform")) return visit(As<IvMatrixTransform>(), R::kTransform);
      break;
    case 18:
      if (IsName(t, "TextureCoordinate2")) return visit(As<IvDataList>(), R::kTexCoords, kPointField, 2);
      break;
    case 23:
      if (IsName(t, "IndexedTriangleStripSet")) return visit(As<IvIndexedFaceSet>(), R::kChild, true);
      break;
    case 24:
      if (IsName(t, "TextureCoordinateBinding")) return visit(As<IvTextureCoordinateBinding>(), R::kChild);
      break;
  }
  return visit(As<IvSkipNode>(), IsNoCase(t, "DEF") || IsNoCase(t, "USE") ? R::kInline : R::kChild);
}

// Geometry nodes count as read: a file that gives none and passes nodes over fails.
template <class Node>
void CountRead(IvReader& r) {
  if constexpr (std::is_same_v<Node, IvCube> || std::is_same_v<Node, IvSphere> ||
                std::is_same_v<Node, IvRound> || std::is_same_v<Node, IvIndexedFaceSet> ||
                std::is_same_v<Node, IvIndexedLineSet> || std::is_same_v<Node, IvFaceSet> ||
                std::is_same_v<Node, IvLineSet> || std::is_same_v<Node, IvQuadMesh> ||
                std::is_same_v<Node, IvText>)
    ++r.supported;
}

bool IsSeparatorField(std::string_view t) {
  return IsName(t, "renderCaching") || IsName(t, "boundingBoxCaching") || IsName(t, "renderCulling") ||
         IsName(t, "pickCulling");
}

}  // namespace

IvRole IvRoleOf(std::string_view name) {
  return IvVisitKind(name, [](auto, IvRole role, auto...) { return role; });
}

bool IvReadNamed(IvReader& r, std::string_view name, long segment, IvSeparator* parent, SharedFloats* points,
                 std::vector<IvProperty>* leaving, bool builtIn) {
  const IvNodeName named(r);
  return IvVisitKind(name, [&](auto as, IvRole, auto... args) {
    using Node = typename decltype(as)::Type;
    CountRead<Node>(r);
    Node node(r, args...);
    if constexpr (std::is_same_v<Node, IvGroup>) node.LeaveTo(leaving);
    if constexpr (std::is_same_v<Node, IvSeparator>)
      if (builtIn) node.BuildIn();
    if (!ReadChild(r, node, segment, parent)) {
      named.NoteFailure(r);
      return false;
    }
    if constexpr (std::is_same_v<Node, IvCoordinate3>)
      if (points) *points = std::make_shared<Floats>(std::move(node.m_Points));
    return true;
  });
}

template <class Node>
[[gnu::hot, gnu::always_inline]] inline bool IvSeparator::ReadPart(Node& child, IvRole role, long into,
                                                                   IvProperty* recording) {
  // A data node that merely failed to parse leaves the Separator going, as it always has.
  if constexpr (std::is_same_v<Node, IvCoordinate3> || std::is_same_v<Node, IvVertexProperty>) {
    if (role == IvRole::kPoints) {
      const bool read = ReadChild(r, child, into, nullptr);
      m_OwnPoints = std::make_shared<Floats>(read ? std::move(child.m_Points) : Floats());
      m_Points = &m_OwnPoints;
      return read || PassOver();
    }
  }
  if constexpr (std::is_same_v<Node, IvDataList>) {
    if (role == IvRole::kNormals || role == IvRole::kTexCoords) {
      const bool read = ReadChild(r, child, into, nullptr);
      auto values = std::make_shared<Floats>(read ? std::move(child.m_Values) : Floats());
      if (role == IvRole::kNormals) {
        m_OwnNormals = std::move(values);
        m_Normals = &m_OwnNormals;
      } else {
        m_OwnTexCoords = std::move(values);
        m_TexCoords = &m_OwnTexCoords;
      }
      return read || PassOver();
    }
  }
  if constexpr (std::is_same_v<Node, IvFont>) {
    // At the top level it is set on the model as well.
    if (!m_Root) child.Keep();
    const bool read = ReadChild(r, child, into, nullptr);
    m_Carried->Add(child, recording);
    return read;
  }
  if constexpr (std::is_base_of_v<IvTransformNode, Node> || std::is_same_v<Node, IvMaterial> ||
                std::is_same_v<Node, IvDrawStyle>) {
    // At the top level they are set on the model.
    if (m_Root) return ReadChild(r, child, into, nullptr);
    child.Keep();
    const bool read = ReadChild(r, child, -1, nullptr);
    m_Carried->Add(child, recording);
    return read || PassOver();
  }
  if (role == IvRole::kInline || m_Root) return ReadChild(r, child, into, this);
  const long part = NewSegmentBelow(into);
  if (!ReadChild(r, child, part, this)) return false;
  Dress(part);
  return true;
}

void IvSeparator::Carry(const IvProperty& p) {
  m_Carried->Add(p);
}

void IvSeparator::Dress(long part) {
  m_Carried->SetOn(part);
  // The texture reaches the children after it (set last: a Material's colour would hide it).
  if (!r.texture.empty()) {
    zv_detail::ZOpenKey open(part);
    ZC_Set_Color(("faces = " + r.texture).c_str());
  }
}

template <bool Hot>
[[gnu::hot]] inline bool IvSeparator::ReadMemberHere(long into, IvRole* roleOut, IvProperty* recording) {
  const IvNodeName named(r);
  return IvVisitKind(r.Token(), [&](auto as, IvRole role, auto... args) {
    using Node = typename decltype(as)::Type;
    if (roleOut) *roleOut = role;
    CountRead<Node>(r);
    Node child(r, args...);
    if (ReadPart(child, role, into, recording)) return true;
    named.NoteFailure(r);
    return false;
  });
}

void IvSeparator::Begin(long own, IvSeparator* parent, IvCarried* carried) {
  m_Own = own;
  m_Carried = carried;
  if (!parent) return;
  m_Points = &parent->Points();
  m_Normals = &parent->Normals();
  m_TexCoords = &parent->TexCoords();
  carried->InheritFont(parent->Font());
}

const IvFontValues* IvSeparator::Font() const {
  return m_Carried ? m_Carried->Font() : nullptr;
}

bool IvSeparator::ReadMember(long into, IvRole* roleOut, IvProperty* recording) {
  return ReadMemberHere<false>(into, roleOut, recording);
}

[[gnu::hot]] bool IvSeparator::Read(long segment, IvSeparator* parent) {
  m_Segment = segment;
  if (!r.ReadToken()) return false;
  const std::string texture = r.texture;
  const long own = m_BuiltIn ? segment : NewSegmentBelow(segment);
  m_Own = own;
  IvCarried carried(r);
  Begin(own, parent, &carried);
  bool result = true;
  for (;;) {
    if (!r.ReadToken()) {
      result = false;
      break;
    }
    if (r.Is("}")) break;
    // The Separator's own fields take one value (ON, OFF or AUTO) each.
    if (IsSeparatorField(r.Token())) {
      if (!r.ReadToken()) {
        result = false;
        break;
      }
      continue;
    }
    if (!ReadMemberHere<true>(own, nullptr, nullptr) || r.Bad()) {
      result = false;
      break;
    }
  }
  m_Carried = nullptr;
  r.texture = texture;
  return result;
}

bool IvSeparator::ReadRoot(long model) {
  m_Segment = model;
  m_Own = model;
  IvCarried carried(r);
  m_Carried = &carried;
  bool result = true;
  for (;;) {
    if (!r.ReadToken()) {
      result = !r.Bad();
      break;
    }
    if (!ReadMember(model) || r.Bad()) {
      result = false;
      break;
    }
  }
  m_Carried = nullptr;
  return result;
}

}  // namespace zv_io::iv
