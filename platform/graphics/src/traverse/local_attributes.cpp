/*
 * Works out how an item's own attributes change the state of a walk, with the readers of
 * visibility lists, conditions and cameras this needs. At each level applyLocalAttributes updates
 * matrix, camera, window and handedness, then extends the net and takes the visible and selectable
 * bits from it. A net is built on the one above while that is current, else again from the chain,
 * so the chain must be right before any call. restrictSelectability redoes the selectable bits
 * from a given place in the chain.
 */
#include "traverse/local_attributes.h"

#include "attrs/attribute_set.h"
#include "attrs/net.h"
#include "options/expr.h"

#include <algorithm>
#include <unordered_map>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <cctype>

namespace zelvar {

namespace {

struct BitWord {
  uint32_t bit;
  const char* word;
};
// canonicalWord() is filled from this table in the same order, so one index serves both.
const BitWord kBitWords[] = {{kBitFaces, "faces"},     {kBitEdges, "edges"},   {kBitLines, "lines"},
                             {kBitMarkers, "markers"}, {kBitVertices, "vertices"}, {kBitText, "text"},
                             {kBitImages, "images"},   {kBitWindows, "windows"}, {kBitLights, "lights"},
                             {kBitCuttingPlanes, "cutting planes"}};

// The words in their canonical form, made once: parsing them for every segment of every traversal cost
// more than the traversal.
const std::string& canonicalWord(size_t i) {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> out;
    for (const BitWord& w : kBitWords) out.push_back(VisibilitySpec::CanonicalItem(w.word));
    return out;
  }();
  return words[i];
}

// VisibilitySpec::Lookup and Forced for a word already canonical.
int lookupCanonical(const VisibilitySpec& spec, const std::string& item) {
  // Entries are searched from the last, so the later of two for the same word wins. The word goes
  // before its parent (for "a=b" that is "a"), and both before "everything" wherever they stand:
  // faces off followed by everything on still gives 0 for faces. -1 means that nothing applies.
  if (item.empty()) return -1;
  const size_t eq = item.find('=');
  const std::string_view parent = eq == std::string::npos ? std::string_view() : std::string_view(item).substr(0, eq);
  for (const std::string_view t : {std::string_view(item), parent}) {
    if (t.empty()) continue;
    for (auto it = spec.entries.rbegin(); it != spec.entries.rend(); ++it)
      if (it->item == t) return it->on ? 1 : 0;
  }
  for (auto it = spec.entries.rbegin(); it != spec.entries.rend(); ++it)
    if (it->item == "everything") return it->on ? 1 : 0;
  return -1;
}

bool forcedCanonical(const VisibilitySpec& spec, const std::string& item) {
  // Unlike in the lookup, the word and "everything" rank alike here: the later entry decides, and
  // the parent is not asked.
  for (auto it = spec.entries.rbegin(); it != spec.entries.rend(); ++it)
    if (it->item == item || it->item == "everything") return it->force;
  return false;
}

// A kind is forced only when the force flag and a setting of on come together; a forced off leaves
// its bit clear.
void setSelectability(NetState& st, const VisibilitySpec& sel) {
  st.selectable = visibilityBits(sel, kBitAll);
  st.forcedSelectable = 0;
  for (size_t i = 0; i < std::size(kBitWords); ++i)
    if (forcedCanonical(sel, canonicalWord(i)) && lookupCanonical(sel, canonicalWord(i)) == 1)
      st.forcedSelectable |= kBitWords[i].bit;
}

// The state's nets one level down: ITEM is already the last of the chain. A net made before the scene
// changed (a callback of the walk may change it) is made again from the chain.
void extendNet(NetState& st, const Item& item) {
  // The chain from `from` on without its last item, which Extend adds afterwards. The start is
  // capped so that the range can be empty but not reversed: a chain of 3 with from = 5 gives 2 to
  // 2. An empty chain is not allowed, as size() - 1 would wrap.
  const auto above = [&](size_t from) {
    return std::vector<const Item*>(st.chain.begin() + static_cast<long>(std::min(from, st.chain.size() - 1)),
                                    st.chain.end() - 1);
  };
  if (!st.netKnown || !Net::Current(st.net)) st.net = Net::Build(above(0));
  st.net = Net::Extend(st.net, item);
  // A separate selection net is needed only when selectability starts inside the chain; at 0 the
  // main net serves for both.
  if (st.selectabilityFrom > 0 && st.selectabilityFrom < st.chain.size()) {
    if (!st.netKnown || !Net::Current(st.selectionNet)) st.selectionNet = Net::Build(above(st.selectabilityFrom));
    st.selectionNet = Net::Extend(st.selectionNet, item);
  }
  // Set after both nets, because the selection net's check above must still see the old value.
  st.netKnown = true;
}

}  // namespace

uint32_t kindBitsOf(const Item& item) {
  switch (item.kind) {
    case Kind::Shell:
    case Kind::Mesh:
    case Kind::NurbsSurface:
    case Kind::Sphere:
    case Kind::Cylinder:
    case Kind::PolyCylinder:
    case Kind::Polygon:
    case Kind::Circle:
    case Kind::Ellipse:
    case Kind::CircularChord:
    case Kind::CircularWedge:
    case Kind::Grid:
      return kBitFaces | kBitEdges | kBitVertices;
    case Kind::Polyline:
    case Kind::Line:
    case Kind::CircularArc:
    case Kind::EllipticalArc:
    case Kind::NurbsCurve:
      return kBitLines;
    case Kind::Marker: return kBitMarkers;
    case Kind::Text: return kBitText;
    case Kind::Image: return kBitImages;
    case Kind::CuttingPlane:
    case Kind::CuttingSection: return kBitCuttingPlanes;
    case Kind::DistantLight:
    case Kind::LocalLight:
    case Kind::SpotLight:
    case Kind::AreaLight: return kBitLights;
    default: return 0;
  }
}

uint32_t visibilityBits(const VisibilitySpec& spec, uint32_t base) {
  uint32_t bits = base;
  for (size_t i = 0; i < std::size(kBitWords); ++i) {
    // -1 leaves the base bit alone. With "everything = off, edges = on", edges gives 1 and the
    // other words 0, so only edges remain, whatever the base.
    const int s = lookupCanonical(spec, canonicalWord(i));
    if (s == 1) bits |= kBitWords[i].bit;
    if (s == 0) bits &= ~kBitWords[i].bit;
  }
  return bits;
}

uint32_t visibilityBits(const OptNode& list, uint32_t base) {
  VisibilitySpec spec;
  // Turned back into text and parsed, so that both forms follow the same rules; a text that does
  // not parse leaves the base.
  std::string text = OptionTree::ShowValue(list);
  if (!spec.SetText(text)) return base;
  return visibilityBits(spec, base);
}

bool localModellingMatrix(const Item& item, Matrix& m) {
  if (!item.attrs || !item.attrs->modellingMatrix) return false;
  m = Matrix::fromFloats(item.attrs->modellingMatrix->data());
  return true;
}

bool excludesBounding(const Segment& segment) {
  if (!segment.attrs || !segment.attrs->heuristics) return false;
  const OptNode* n = segment.attrs->heuristics->Find("exclude bounding");
  return n && n->state != 0;
}

// An action's condition read once per text: actions are asked about on every segment entered.
const Condition& parsedCondition(const std::string& text) {
  // One cache a thread needs no lock. A new text that meets 4096 stored ones empties it, so a
  // returned reference must not be kept across another call.
  thread_local std::unordered_map<std::string, std::unique_ptr<const Condition>> parsed;
  auto it = parsed.find(text);
  if (it != parsed.end()) return *it->second;
  if (parsed.size() >= 4096) parsed.clear();
  return *parsed.emplace(text, std::make_unique<const Condition>(text)).first->second;
}

bool prunedByCondition(const NetState& st, const Segment& seg) {
  if (!seg.attrs || seg.attrs->Rare().conditionalActions.empty()) return false;
  for (const auto& act : seg.attrs->Rare().conditionalActions) {
    // Only the first 13 characters are compared, so a longer action name that starts with these
    // words counts too.
    if (act.first.compare(0, 13, "prune segment") != 0) continue;
    // The net is fetched only once a prune action is found, as it may have to be built from the
    // chain.
    const Net net = netOf(st);
    const std::vector<std::string>& have = net.conditions();
    auto has = [&](const std::string& name) { return std::find(have.begin(), have.end(), name) != have.end(); };
    if (parsedCondition(act.second).Holds(has)) return true;
  }
  return false;
}

Net netOf(const NetState& st) {
  // The chain is used when the last step was spacesOnly or the scene has changed since the net was
  // made.
  if (st.netKnown && Net::Current(st.net)) return Net(st.net);
  return Net(st.chain);
}

ViewCamera toViewCamera(const CameraValue& s) {
  ViewCamera c;
  c.position = Vec3::from(s.position);
  c.target = Vec3::from(s.target);
  c.up = Vec3::from(s.up);
  c.width = s.width;
  c.height = s.height;
  double a, b;
  // A projection text that cannot be parsed becomes orthographic. a and b only take the parser's
  // results; the oblique values come from the stored fields.
  if (!parseProjection(s.projection, c.projection, a, b)) c.projection = Projection::Orthographic;
  c.obliqueA = s.oblique[0];
  c.obliqueB = s.oblique[1];
  return c;
}

CameraValue toStoredCamera(const ViewCamera& c) {
  CameraValue s;
  c.position.to(s.position);
  c.target.to(s.target);
  c.up.to(s.up);
  s.width = static_cast<float>(c.width);
  s.height = static_cast<float>(c.height);
  s.projection = projectionText(c);
  s.oblique[0] = static_cast<float>(c.obliqueA);
  s.oblique[1] = static_cast<float>(c.obliqueB);
  return s;
}

void applyLocalAttributes(NetState& st, const Item& item, bool spacesOnly) {
  const AttributeSet* a = item.attrs.get();
  if (a) {
    // The item's own matrix is the left factor, so the product lists the levels from the deepest
    // to the outermost.
    if (a->modellingMatrix) st.objectToWorld = Matrix::fromFloats(a->modellingMatrix->data()) * st.objectToWorld;
    const RareAttributes& r = a->Rare();
    // Camera, window and "exclude bounding" count on segments only; matrix and handedness count on
    // any item.
    if (item.kind == Kind::Segment) {
      const Segment& seg = static_cast<const Segment&>(item);
      if (r.camera) {
        st.view.camera = toViewCamera(*r.camera);
        st.cameraSegment = &seg;
      }
      if (r.window) {
        const auto& w = *r.window;
        // Put in front, so the innermost window comes first.
        st.view.windows.insert(st.view.windows.begin(), WindowRect{w[0], w[1], w[2], w[3]});
        st.windowSegment = &seg;
      }
      // Only switched on here: a segment further down cannot take it back.
      if (excludesBounding(seg)) st.excludeBounding = true;
    }
    if (r.handedness && !r.handedness->empty())
      st.view.rightHanded = std::tolower(static_cast<unsigned char>((*r.handedness)[0])) == 'r';
  }
  if (spacesOnly) {
    // The net of this level is not worked out: levels below build theirs from the chain.
    st.netKnown = false;
    return;
  }
  // Both are read before extendNet, which replaces the net and sets netKnown. Read afterwards, a
  // state that had to be rebuilt would pass for a known one and could keep outdated bits.
  const NetNodePtr above = st.net;
  const bool known = st.netKnown && Net::Current(above);
  extendNet(st, item);
  // Only a level whose own sets or styles switch kinds changes them: the net applies the locks above.
  if (!known || (st.net != above && Net(st.net).SetsSwitches())) {
    // Starts from all kinds, not from the old st.visible: the net already covers the whole chain.
    st.visible = visibilityBits(Net(st.net).Visibility(), kBitAll);
    setSelectability(st, Net(st.selectabilityFrom == 0 ? st.net : st.selectionNet).Selectability());
  }
}

void restrictSelectability(NetState& st) {
  // Here the last item is included: with selectabilityFrom = 2 and a chain of 5, items 2, 3 and 4
  // count. A start at or past the end gives an empty list, so no item of the chain has a say.
  std::vector<const Item*> below;
  if (st.selectabilityFrom < st.chain.size())
    below.assign(st.chain.begin() + static_cast<long>(st.selectabilityFrom), st.chain.end());
  st.selectionNet = Net::Build(below);
  setSelectability(st, Net(st.selectionNet).Selectability());
}

}  // namespace zelvar
