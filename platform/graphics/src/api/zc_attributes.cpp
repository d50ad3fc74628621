// C calls for attributes and their net queries: argument checks, reports, one call into src/attrs.
#include "zelvar/zc_attributes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "api/call_guard.h"
#include "attrs/attribute_set.h"
#include "attrs/net.h"
#include "bounding/bounding.h"
#include "options/expr.h"
#include "core/database.h"
#include "core/path.h"
#include "geom/shell.h"
#include "geom/store.h"
#include "system/errors.h"
#include "system/text_out.h"

using namespace zelvar;

namespace {

// The reporting helpers below and the calls further down send their messages through this one
// function. The order is category, specific code, severity, message, routine, and the first three
// are plain ints, so swapping two of them still compiles and files the report under the wrong
// heading.
void Report(int cat, int spec, int sev, const std::string& msg, const char* routine) {
  reportError(cat, spec, sev, msg, routine);
}

// An OptionError may leave its category or severity at 0, and the defaults are filled in here.
// With both at 0 the report is a kWarning under kOptionText. The specific code does not come from
// the error: it is kBadOptionText whatever the parser found.
void ReportText(const OptionError& e, const char* routine) {
  Report(e.category ? e.category : category::kOptionText, specific::kBadOptionText,
         e.severity ? e.severity : kWarning, e.message, routine);
}

// The reports are kept out of line so that the checks inline to a test.
[[gnu::noinline, gnu::cold]] void ReportNullText(const char* routine) {
  Report(category::kAttributes, specific::kBadArgument, kError, "null text", routine);
}

// A missing open item is filed under kOpenClose, not under kAttributes as a null text is, because
// the cause is the order of calls rather than the argument.
[[gnu::noinline, gnu::cold]] void ReportNothingOpen(const char* routine) {
  Report(category::kOpenClose, specific::kNothingOpen, kError, "nothing is open", routine);
}

// A false result means the report has already gone out, so callers just return. Setters that take
// a segment path run this check before they resolve the path: resolving may create the segment,
// and a null text must not leave a new one behind.
[[gnu::hot]] inline bool CheckText(const char* text, const char* routine) {
  if (text) return true;
  ReportNullText(routine);
  return false;
}

// Always inlined: setters call it per node, and an out-of-line copy cost more than its body.
[[gnu::hot, gnu::always_inline]] inline Item* OpenItem(const char* routine, bool report = true) {
  // The result is null when nothing is open, and callers must test it. NoteTextLayout passes
  // report = false because it runs after a setter that has already reported the same condition,
  // and one call should not report it twice.
  Item* it = Database::get().open().currentItem();
  if (!it && report) ReportNothingOpen(routine);
  return it;
}

// The open face, vertex, edge or region frame, when the innermost frame is one.
[[gnu::hot]] inline const OpenFrame* SubFrame(const OpenStack& open = Database::get().open()) {
  const OpenFrame* top = open.top();
  // A frame without an item is treated like no frame, so callers may read sub->item of a non-null
  // result without testing it. Whether that item is the one they are working on is still theirs to
  // compare.
  if (!top || !top->item) return nullptr;
  switch (top->kind) {
    case FrameKind::Face:
    case FrameKind::Vertex:
    case FrameKind::Edge:
    case FrameKind::Region:
      return top;
    default:
      return nullptr;
  }
}

// Path setters pass create = true; queries and unsets pass false, so that asking about a segment
// does not bring it into being. The flag also picks the report: a failed create is a bad path, a
// failed lookup is a segment not found. Either way null comes back with the report already made.
Segment* SegmentByPath(const char* path, bool create, const char* routine) {
  if (!path) {
    Report(category::kSegments, specific::kBadArgument, kError, "null path", routine);
    return nullptr;
  }
  PathOptions o;
  o.create = create;
  std::string err;
  Segment* s = resolvePath(path, o, &err);
  if (!s) Report(category::kSegments, create ? specific::kBadPath : specific::kNotFound, kError, err, routine);
  return s;
}

// The local attributes of the open item (null when it has none).
const AttributeSet* LocalAttrs(const char* routine) {
  // Null has two meanings here: nothing is open, which OpenItem has reported, or the item has no
  // attributes, which is no error and stays silent. The show calls treat both the same way and
  // hand out an empty text, a zero count or false.
  Item* it = OpenItem(routine);
  return it ? it->attrs.get() : nullptr;
}

// Checks a key path and turns it into the chain of items that a Net query is built on. A count of
// 0 is legal even with null keys and stands for the open item; a negative count, or a positive one
// with null keys, is refused before anything is read. After false the report is made and the chain
// must not be used.
bool NetFor(int count, const ZC_KEY* keys, const char* routine, std::vector<const Item*>& chain) {
  if (count < 0 || (count > 0 && !keys)) {
    Report(category::kKeys, specific::kBadArgument, kError, "bad key path", routine);
    return false;
  }
  if (!ExpandKeyPath(count, keys, chain)) {
    // One failure has two readings, told apart by the count. With 0 keys there was no open item to
    // start from, so it is kNothingOpen; with 1 or more, some key did not lead to an item, so it
    // is kInvalidKey.
    Report(category::kKeys, count == 0 ? specific::kNothingOpen : specific::kInvalidKey, kError,
           count == 0 ? "nothing is open" : "a key of the path names nothing", routine);
    return false;
  }
  return true;
}

// No size is passed, so writeText applies its own default limit. ZC_PShow_Net_Color_Map needs the
// text whole and calls writeText itself with an explicit size.
void Out(char* out, const std::string& text, const char* routine) { writeText(out, text, routine); }
// Used on the failure paths so that the caller's buffer reads as an empty string and not as
// whatever it held before. A null buffer is allowed.
void Clear(char* out) {
  if (out) out[0] = '\0';
}

// ---- option classes --------------------------------------------------------------------------------

// Heuristics are shared between items (SharedOnDemand), the other classes are not (OnDemand). The
// calls below take a member of the set or of its rare block (M), as the C calls name them.
template <class Slot>
[[gnu::hot]] void SetTree(Item& item, AttributeField<Slot> m, const char* text, const char* routine) {
  AttributeSet& a = EnsureAttributes(item);
  // The slot type settles this at compile time. Heuristics are first offered as a text, and when
  // SetKeptHeuristics takes it the parse and the error object below are skipped altogether.
  if constexpr (std::is_same_v<Slot, SharedOnDemand<OptionTree>>) {
    // The text set last cannot fail: no error to prepare.
    if (a.SetKeptHeuristics(text)) return;
  }
  OptionError err;
  bool ok;
  if constexpr (std::is_same_v<Slot, SharedOnDemand<OptionTree>>) {
    ok = a.SetHeuristics(text, &err);
  } else if (m == &AttributeSet::rendering) {
    ok = a.SetRenderingOptions(text, &err);
  } else {
    // The generic way, for the classes without a setter of their own: copy the old tree or start
    // an empty one, merge the text into the copy, and move it back only on success. A text that
    // fails halfway therefore leaves the stored options as they were. Of() reads the slot; Edit()
    // is asked for only once there is something to store.
    const Slot& old = m.Of(a);
    OptionTree t = old ? *old : OptionTree();
    ok = t.MergeText(text, &err);
    if (ok) m.Edit(a) = std::move(t);
  }
  if (!ok) ReportText(err, routine);
}

template <class M>
[[gnu::hot]] void SetTreeOpen(M m, const char* text, const char* routine) {
  // The text is tested before the item, so a null text with nothing open yields one report, about
  // the text. AttributeField(m) deduces its slot type from the member pointer, which lets one
  // template serve members of AttributeSet and of RareAttributes.
  if (!CheckText(text, routine)) return;
  if (Item* it = OpenItem(routine)) SetTree(*it, AttributeField(m), text, routine);
}

template <class M>
void SetTreeQ(M m, const char* path, const char* text, const char* routine) {
  // This test must stay ahead of the path lookup on the next line, which creates the segment when
  // it is missing.
  if (!CheckText(text, routine)) return;
  if (Segment* s = SegmentByPath(path, true, routine)) SetTree(*s, AttributeField(m), text, routine);
}

template <class M>
void UnsetTree(Item* item, M m) {
  // A null item comes from an OpenItem or SegmentByPath call in the caller's argument list, which
  // has made its report. An item without attributes has nothing to clear and gets no change note.
  if (!item || !item->attrs) return;
  // Find() can return null, for instance for a member of a rare block the item does not have,
  // hence the test before the reset. The change is noted below in either case.
  if (auto* slot = AttributeField(m).Find(*item->attrs)) slot->reset();
  NoteAttributeChange(*item);
}

template <class M>
void UnsetOneTree(M m, const char* name, const char* routine) {
  if (!CheckText(name, routine)) return;
  Item* it = OpenItem(routine);
  // Null here covers three cases: nothing open, no attributes, no slot. The next line adds the
  // fourth, a slot that holds no tree. In all of them there is no option to remove and nothing is
  // changed or noted.
  auto* slot = it && it->attrs ? AttributeField(m).Find(*it->attrs) : nullptr;
  if (!slot || !*slot) return;
  // Heuristics trees are shared between items, so the tree is taken through Edit() instead of
  // being changed through the slot's pointer. Changing it directly could reach the other items
  // that share it.
  slot->Edit().UnsetOne(name);
  NoteAttributeChange(*it);
  // A tree left without options is dropped, so that an item whose last option was removed looks
  // the same as one that never had any. Readers test only whether the slot holds a tree, not
  // whether that tree is empty.
  if ((*slot)->Empty()) slot->reset();
}

template <class M>
void ShowTree(M m, char* out, const char* routine) {
  const AttributeSet* a = LocalAttrs(routine);
  // Of() gives a slot that can be read straight away, unlike Find(), whose result must be tested.
  // The two tests on the next line are thus for "no attributes" and "slot holds no tree"; both
  // write an empty text.
  const auto* tree = a ? &AttributeField(m).Of(*a) : nullptr;
  Out(out, tree && *tree ? (*tree)->ShowWhole() : std::string(), routine);
}

template <class M>
void ShowOneTree(M m, const char* name, char* out, const char* routine) {
  // The output is cleared on a null name as well, so a caller that ignores the report does not
  // read an old value as the answer.
  if (!CheckText(name, routine)) return Clear(out);
  const AttributeSet* a = LocalAttrs(routine);
  const auto* tree = a ? &AttributeField(m).Of(*a) : nullptr;
  Out(out, tree && *tree ? (*tree)->ShowOne(name) : std::string(), routine);
}

template <class Slot>
OptionTree NetTreeOf(const Net& net, AttributeField<Slot> m) {
  // Picks the Net query that belongs to the member. The last branch takes whatever was not matched
  // before it, so a class newly passed to NetTreeWhole or NetTreeOne needs its own branch here;
  // without one it would silently be answered with the text font.
  if constexpr (std::is_same_v<Slot, SharedOnDemand<OptionTree>>) return net.Heuristics();
  else if (m == &AttributeSet::rendering) return net.RenderingOptions();
  else if (m == &RareAttributes::driverOptions) return net.DriverOptions();
  else return net.TextFont();
}

template <class M>
void NetTreeWhole(M m, int count, const ZC_KEY* keys, char* out, const char* routine) {
  std::vector<const Item*> chain;
  // The chain is a local that outlives the Net built on it in the next statement. Net queries look
  // at the whole chain, whereas the plain show calls above read the open item alone.
  if (!NetFor(count, keys, routine, chain)) return Clear(out);
  Out(out, NetTreeOf(Net(chain), AttributeField(m)).ShowWhole(), routine);
}

template <class M>
void NetTreeOne(M m, int count, const ZC_KEY* keys, const char* name, char* out, const char* routine) {
  if (!CheckText(name, routine)) return Clear(out);
  std::vector<const Item*> chain;
  if (!NetFor(count, keys, routine, chain)) return Clear(out);
  Out(out, NetTreeOf(Net(chain), AttributeField(m)).ShowOne(name), routine);
}

// ---- switch sets (visibility, selectability) -------------------------------------------------------

using SwitchMember = AttributeField<OnDemand<VisibilitySpec>>;

OnDemand<VisibilitySpec>* SwitchSlot(Item& item, SwitchMember m, bool create) {
  // Visibility can belong to a single open face, vertex, edge or region, selectability cannot. For
  // selectability sub stays null and the slot is the item's own, even while a face is open.
  const OpenFrame* sub = m == &AttributeSet::visibility ? SubFrame() : nullptr;
  // The open frame counts only if it belongs to the item being changed. With a face of a shell
  // open, ZC_QSet_Visibility on some other segment reaches this line with a different item and
  // must set that segment's visibility, not the face's.
  if (sub && sub->item == &item) {
    if (!create && !item.attrs) return nullptr;
    AttributeSet& a = EnsureAttributes(item);
    // Looked up first when create is false, so that a show or an unset of an element without an
    // entry ends here and does not go on to Sub(). Entries are found by frame kind plus the two
    // numbers of the frame.
    if (!create && !a.FindSub(static_cast<int>(sub->kind), sub->a, sub->b)) return nullptr;
    return &a.Sub(static_cast<int>(sub->kind), sub->a, sub->b).visibility;
  }
  if (!create && !item.attrs) return nullptr;
  AttributeSet& a = EnsureAttributes(item);
  // Setters get a slot they can write, so their result needs no null test. The others get Find(),
  // which may return null, and must test it.
  return create ? &m.Edit(a) : m.Find(a);
}

void SetSwitch(Item& item, SwitchMember m, const char* text, const char* routine) {
  auto* slot = SwitchSlot(item, m, true);
  // The text is read into a copy and stored only when all of it was good, so a bad text leaves the
  // old switches standing. Starting from the current value keeps the items which the text does not
  // mention.
  VisibilitySpec spec = *slot ? **slot : VisibilitySpec();
  OptionError err;
  if (!spec.SetText(text, &err)) return ReportText(err, routine);
  *slot = std::move(spec);
}

void SetSwitchOpen(SwitchMember m, const char* text, const char* routine) {
  if (!CheckText(text, routine)) return;
  if (Item* it = OpenItem(routine)) SetSwitch(*it, m, text, routine);
}

void SetSwitchQ(SwitchMember m, const char* path, const char* text, const char* routine) {
  if (!CheckText(text, routine)) return;
  // The item here is the named segment, which need not be the open one; SwitchSlot compares it
  // with the open frame for that reason.
  if (Segment* s = SegmentByPath(path, true, routine)) SetSwitch(*s, m, text, routine);
}

void UnsetSwitch(Item* item, SwitchMember m) {
  if (!item) return;
  // The slot pointer is confined to this statement on purpose. DropEmptySubs on the next line may
  // remove the very entry the slot lives in, so it has to come after the reset and the pointer
  // must not be used again.
  if (auto* slot = SwitchSlot(*item, m, false)) slot->reset();
  if (item->attrs) item->attrs->DropEmptySubs();
  NoteAttributeChange(*item);
}

void UnsetOneSwitch(SwitchMember m, const char* name, const char* routine) {
  if (!CheckText(name, routine)) return;
  Item* it = OpenItem(routine);
  if (!it) return;
  // With create = false an unset makes no entry just to remove something from it. As with the
  // option trees, the slot is emptied below once its last switch is gone, so that readers see it
  // as unset.
  auto* slot = SwitchSlot(*it, m, false);
  if (!slot || !*slot) return;
  (*slot)->UnsetOne(name);
  NoteAttributeChange(*it);
  if ((*slot)->Empty()) slot->reset();
}

void ShowSwitch(SwitchMember m, char* out, const char* routine) {
  Item* it = OpenItem(routine);
  // Shows what is set right here and nothing inherited. For visibility with a face open that means
  // the face's own entry; the item's switches are not mixed in.
  auto* slot = it ? SwitchSlot(*it, m, false) : nullptr;
  Out(out, slot && *slot ? (*slot)->Show() : std::string(), routine);
}

// Lookup has three answers: below 0 means not set and gives an empty text, 0 gives "off", anything
// above gives "on". Keeping the empty text apart from "off" lets a caller see that nothing was
// said about the item.
std::string OnOff(int v) { return v < 0 ? std::string() : v ? "on" : "off"; }

void ShowOneSwitch(SwitchMember m, const char* name, char* out, const char* routine) {
  if (!CheckText(name, routine)) return Clear(out);
  // An unknown name is told apart from an unset one here. Both end in an empty output, but only
  // the unknown name gets a warning. The check needs no item, so it comes before the open stack is
  // looked at.
  if (VisibilitySpec::CanonicalItem(name).empty()) {
    Report(category::kOptionText, specific::kUnknownName, kWarning, std::string("unknown item \"") + name + "\"", routine);
    return Clear(out);
  }
  Item* it = OpenItem(routine);
  auto* slot = it ? SwitchSlot(*it, m, false) : nullptr;
  Out(out, slot && *slot ? OnOff((*slot)->Lookup(name)) : std::string(), routine);
}

VisibilitySpec NetSwitch(const Net& net, SwitchMember m) {
  // Both switch sets share the VisibilitySpec type, so the compiler would not notice the two
  // queries being exchanged. The member pointer alone decides which one is asked.
  return m == &AttributeSet::visibility ? net.Visibility() : net.Selectability();
}

void NetSwitchWhole(SwitchMember m, int count, const ZC_KEY* keys, char* out, const char* routine) {
  std::vector<const Item*> chain;
  if (!NetFor(count, keys, routine, chain)) return Clear(out);
  Out(out, NetSwitch(Net(chain), m).Show(), routine);
}

void NetSwitchOne(SwitchMember m, int count, const ZC_KEY* keys, const char* name, char* out, const char* routine) {
  if (!CheckText(name, routine)) return Clear(out);
  // Names are checked before the key path, so with both wrong the caller hears about the name
  // first.
  if (VisibilitySpec::CanonicalItem(name).empty()) {
    Report(category::kOptionText, specific::kUnknownName, kWarning, std::string("unknown item \"") + name + "\"", routine);
    return Clear(out);
  }
  std::vector<const Item*> chain;
  if (!NetFor(count, keys, routine, chain)) return Clear(out);
  Out(out, OnOff(NetSwitch(Net(chain), m).Lookup(name)), routine);
}

// ---- plain values ----------------------------------------------------------------------------------

// Every plain value is in the rare block.
using StringMember = OnDemand<std::string> RareAttributes::*;
using FloatMember = OnDemand<float> RareAttributes::*;

void SetString(StringMember m, const char* text, const char* routine) {
  if (!CheckText(text, routine)) return;
  // The text replaces the old value whole and is stored as given apart from the blanks around it;
  // for example " left " is kept as "left". Its meaning is not checked here. Calls with a fixed
  // set of words, such as ZC_Set_Handedness, check first and store on their own.
  if (Item* it = OpenItem(routine)) EnsureAttributes(*it).EditRare().*m = Trim(text);
}

template <class M>
void UnsetMember(M m, const char* routine) {
  Item* it = OpenItem(routine);
  if (!it || !it->attrs) return;
  // Serves members of the rare block and of AttributeSet alike; the colour map is one of the
  // latter. An item without the block that would hold the member gives a null slot and nothing to
  // reset.
  if (auto* slot = AttributeField(m).Find(*it->attrs)) slot->reset();
  NoteAttributeChange(*it);
}

void ShowString(StringMember m, char* out, const char* routine) {
  const AttributeSet* a = LocalAttrs(routine);
  const auto* value = a ? &(a->Rare().*m) : nullptr;
  Out(out, value && *value ? **value : std::string(), routine);
}

void NetString(StringMember m, const char* lockKey, int count, const ZC_KEY* keys, char* out, const char* routine) {
  std::vector<const Item*> chain;
  if (!NetFor(count, keys, routine, chain)) return Clear(out);
  // lockKey is the attribute's name in words, as in "text alignment", and goes to Net along with
  // the member. Both must speak of the same attribute. If the net yields no value the output is an
  // empty text.
  Out(out, Net(chain).StringValue(m, lockKey).value_or(""), routine);
}

void SetFloat(FloatMember m, StringMember variable, float v, const char* routine) {
  // Zero is allowed; negative numbers, infinities and NaN are not. NaN is caught by isfinite: v <
  // 0 is false for it and would let it through.
  if (!std::isfinite(v) || v < 0) {
    Report(category::kAttributes, specific::kBadArgument, kError, "the value must be a finite number >= 0", routine);
    return;
  }
  if (Item* it = OpenItem(routine)) {
    RareAttributes& a = EnsureAttributes(*it).EditRare();
    a.*m = v;
    // A size can be held as a number and as a text, and the text wins when both are there. After
    // "3 px" a plain 2 must therefore remove the text, or ShowVariable would go on answering "3
    // px". Attributes that have no text form pass a null variable.
    if (variable) (a.*variable).reset();
  }
}

bool ShowFloat(FloatMember m, float* out, const char* routine) {
  const AttributeSet* a = LocalAttrs(routine);
  // False means no plain number is stored here, and then *out keeps its old content. A caller may
  // pass a null out just to ask whether there is one.
  if (!a || !(a->Rare().*m)) return false;
  if (out) *out = *(a->Rare().*m);
  return true;
}

void SetVariable(StringMember m, FloatMember plain, const char* text, const char* routine) {
  if (!CheckText(text, routine)) return;
  double v = 0;
  std::string_view rest;
  // Kept in a named string because rest is a view into it and is read further down. Parsing
  // Trim(text) directly would leave rest pointing into a temporary that is already gone.
  std::string t = Trim(text);
  // The number has to lead and must not be negative; what follows it is kept without a check. "2.5
  // px" gives v = 2.5 and a rest of " px", while "px 2.5" is refused with a warning and changes
  // nothing.
  if (!ParseLeadingNumber(t, v, &rest) || v < 0) {
    Report(category::kOptionText, specific::kBadOptionText, kWarning, "a size starts with a number: \"" + t + "\"",
           routine);
    return;
  }
  if (Item* it = OpenItem(routine)) {
    RareAttributes& a = EnsureAttributes(*it).EditRare();
    // Copied, not moved, since rest still looks into t on the next step. With "2.5 px" the rest is
    // not blank, so the plain value is cleared and only the text remains; with "3" the rest is
    // empty and both forms hold 3.
    a.*m = t;
    // a plain number is also the plain value, so both shows agree
    if (Trim(rest).empty()) a.*plain = static_cast<float>(v);
    else (a.*plain).reset();
  }
}

void UnsetSize(FloatMember plain, StringMember variable, const char* routine) {
  Item* it = OpenItem(routine);
  if (!it || !it->attrs) return;
  // Both forms go together. Clearing just one would leave the size in force through the other,
  // since ShowVariable falls back from the text to the number.
  if (RareAttributes* r = it->attrs->FindRare()) {
    (r->*plain).reset();
    (r->*variable).reset();
  }
  NoteAttributeChange(*it);
}

void ShowVariable(StringMember m, FloatMember plain, char* out, const char* routine) {
  const AttributeSet* a = LocalAttrs(routine);
  const RareAttributes* r = a ? &a->Rare() : nullptr;
  std::string v;
  // The text is preferred because it may carry more than a number can, such as a unit. A size set
  // as a plain number has no text and is formatted here, so this show answers for either way of
  // setting it.
  if (r && (r->*m)) v = *(r->*m);
  else if (r && (r->*plain)) v = FormatNumber(*(r->*plain));
  Out(out, v, routine);
}

void NetVariable(StringMember m, FloatMember plain, const char* lockKey, int count, const ZC_KEY* keys, char* out,
                 const char* routine) {
  std::vector<const Item*> chain;
  if (!NetFor(count, keys, routine, chain)) return Clear(out);
  // SizeText gets both members so that Net can weigh the two forms of the size, as ShowVariable
  // does for the open item.
  Out(out, Net(chain).SizeText(m, plain, lockKey).value_or(""), routine);
}

// ---- colours ---------------------------------------------------------------------------------------

// The colour slot of the item, or of its open face, vertex or edge (SUB, when the innermost frame is one).
[[gnu::hot]] inline std::optional<ColorSpec>* ColorSlot(Item& item, const OpenFrame* sub, bool create) {
  // For a reader, no attributes means no slot, and EnsureAttributes below is not allowed to make
  // any. After this line a call with create = false works on attributes that already exist.
  if (!create && !item.attrs) return nullptr;
  AttributeSet& a = EnsureAttributes(item);
  if (sub && sub->item == &item) {
    // An element without an entry gives null to a reader; the item's own colour is not offered in
    // its place. An unset on an open face therefore cannot wipe the colour of the whole item by
    // mistake.
    if (!create && !a.FindSub(static_cast<int>(sub->kind), sub->a, sub->b)) return nullptr;
    return &a.Sub(static_cast<int>(sub->kind), sub->a, sub->b).color;
  }
  return &a.color;
}

std::optional<ColorSpec>* ColorSlot(Item& item, bool create) {
  // For callers that have not looked at the open stack themselves. SetColorValue has, and passes
  // its frame to the other overload to save the second look.
  return ColorSlot(item, SubFrame(), create);
}

const ColorSpec* LocalColor(const char* routine) {
  Item* it = OpenItem(routine);
  if (!it || !it->attrs) return nullptr;
  auto* slot = ColorSlot(*it, false);
  // Points into the item's own slot and is not a copy, so it is good only until that colour is
  // changed or unset. Null covers nothing open, no attributes and no colour set.
  return slot && *slot ? &**slot : nullptr;
}

void SetColorOn(Item& item, const char* text, const char* routine) {
  auto* slot = ColorSlot(item, true);
  OptionError err;
  // SetText changes nothing when the text is bad, so the colour is merged in place.
  if (!*slot) {
    // The first colour is built on the side. Read straight into the slot, a bad text would leave
    // an empty ColorSpec there, and the item would count as having a colour.
    ColorSpec spec;
    if (!spec.SetText(text, &err)) return ReportText(err, routine);
    *slot = std::move(spec);
  } else if (!(*slot)->SetText(text, &err)) {
    ReportText(err, routine);
  }
}

// "faces, edges", "windows, window contrast", "faces=transmission": the (target, channel) pairs in
// order, each once, those of one channel in a row together.
using TargetList = std::vector<std::pair<ColorTargets, ColorWord>>;

// Turns a target text into runs of targets per channel, appended to out. If each name stands for
// itself, "faces, edges=transmission, markers" gives three runs: faces on diffuse, edges on
// transmission, markers on diffuse. A true result guarantees at least one run, and TargetChannel
// relies on that when it takes element 0. After false, out may be partly filled and is not to be
// used.
bool ParseTargetText(const char* text, TargetList& out, const char* routine) {
  OptionList list;
  OptionError err;
  if (!text || !ParseOptionList(text, list, &err)) {
    if (text) ReportText(err, routine);
    else CheckText(text, routine);
    return false;
  }
  for (const auto& it : list) {
    std::vector<std::string> targets;
    // The channel starts afresh for every item of the list, so a channel named in one item does
    // not carry over to the next.
    std::string channel = "diffuse";
    const OptionItem* cur = &it;
    for (;;) {
      // Target and channel may come in either order, since each name is tried as both. In
      // "faces=transmission" the name gives the target and the scalar gives the channel;
      // "transmission=faces" comes to the same pair.
      std::string t = ColorTarget(cur->name), c = ColorChannel(cur->name);
      if (!t.empty())
        for (auto& x : ExpandTarget(t)) targets.push_back(x);
      else if (!c.empty()) channel = c;
      else {
        Report(category::kOptionText, specific::kUnknownName, kWarning,
               "\"" + cur->text + "\" is not a colour target", routine);
        return false;
      }
      // A value that is a list of one item is followed inwards, and its name is read by the same
      // rules. cur then points into list, which must not be altered during the walk. A longer list
      // or a missing value ends the walk with what was collected.
      if (cur->value == OptionItem::Value::List && cur->list.size() == 1) cur = &cur->list[0];
      else if (cur->value == OptionItem::Value::Scalar) {
        std::string c2 = ColorChannel(cur->scalar), t2 = ColorTarget(cur->scalar);
        if (!c2.empty()) channel = c2;
        else if (!t2.empty())
          for (auto& x : ExpandTarget(t2)) targets.push_back(x);
        break;
      } else break;
    }
    // An item naming only a channel, such as "transmission", applies to everything that "geometry"
    // expands to.
    if (targets.empty()) targets = ExpandTarget("geometry");
    // Each pair once: a repeat would only set the same value again.
    const ColorWord c(channel);
    for (auto& t : targets) {
      const ColorWord w(t);
      // The search covers all the runs so far, not just the last one, because the same channel may
      // return later as a run of its own. "faces, edges, faces" ends as a single run with two
      // targets.
      if (std::any_of(out.begin(), out.end(), [&](const auto& p) { return p.second == c && p.first.Has(w); }))
        continue;
      // A new run starts only when the channel differs from that of the last run. Neighbours on
      // one channel thus share an entry, which is what the one-step path in SetColorValue looks
      // for.
      if (out.empty() || out.back().second != c) out.emplace_back(ColorTargets(), c);
      out.back().first.Add(w);
    }
  }
  if (out.empty()) {
    Report(category::kOptionText, specific::kBadOptionText, kWarning, "no colour target given", routine);
    return false;
  }
  return true;
}

// Target texts by text: readers name the same few for every node; failures are parsed (and
// reported) afresh.
using KeptTargets = KeptByText<TargetList>;

[[gnu::hot]] const TargetList* ParseTargets(const char* text, const char* routine, KeptTargets& kept) {
  if (!CheckText(text, routine)) return nullptr;
  // The list belongs to kept and is not a copy, so callers use it within their own call and do not
  // store the pointer. Null means the text was null or bad and has been reported. The parser takes
  // a C string, so the lambda captures text and leaves its string_view argument alone.
  return kept.Get(text, [text, routine](std::string_view, TargetList& list) {
    return ParseTargetText(text, list, routine);
  });
}

// Setters change the scene, which only the thread that owns it does: their texts need no lock and
// no per-thread lookup. Queries may come from other threads and keep theirs per thread.
[[gnu::hot]] KeptTargets& SetterTargets() {
  static KeptTargets kept(256, 256);
  return kept;
}

KeptTargets& QueryTargets() {
  thread_local KeptTargets kept(256, 256);
  return kept;
}

// The shell draws the colours of its single faces and vertices from its per-element arrays: a
// diffuse colour set on an open face or vertex goes there too, by value or through the colour map.
void SetElementColor(Item& item, const OpenFrame& sub, const TargetList& list, const ColorValue& v) {
  // Edges and regions have no colour of this kind in the shell's arrays; for them the attribute
  // entry made by SetColorValue is all there is.
  if (sub.kind != FrameKind::Vertex && sub.kind != FrameKind::Face) return;
  // Only a plain colour or a colour map index fits the arrays. Other kinds of value, textures
  // among them, stay in the attribute entry.
  if (v.type != ColorValue::Type::Rgb && v.type != ColorValue::Type::Index && v.type != ColorValue::Type::FIndex)
    return;
  ShellData* s = shellDataOf(&item);
  if (!s) return;
  static const ColorWord kDiffuse("diffuse"), kFace("face"), kEdge("edge"), kMarker("marker"), kVertex("vertex");
  int mask = 0;
  for (const auto& [targets, channel] : list) {
    // The arrays carry the diffuse colour alone, so runs on other channels add nothing to the
    // mask. Vertex and marker both map to the marker bit.
    if (channel != kDiffuse) continue;
    if (targets.Has(kFace)) mask |= 1 << kTargetFaces;
    if (targets.Has(kEdge)) mask |= 1 << kTargetEdges;
    if (targets.Has(kMarker) || targets.Has(kVertex)) mask |= 1 << kTargetMarkers;
  }
  const float rgb[3] = {v.rgb.r, v.rgb.g, v.rgb.b};
  const bool byValue = v.type == ColorValue::Type::Rgb;
  bool set = false;
  // A face takes a colour only if faces are among the targets, whereas a vertex passes on the
  // whole mask. "faces, edges" on an open vertex sends the bits for faces and edges; on an open
  // face the edge bit is ignored.
  if (sub.kind == FrameKind::Face) {
    if (mask & (1 << kTargetFaces))
      set = byValue ? geom::setFaceColor(*s, sub.a, rgb) : geom::setFaceColorIndex(*s, sub.a, v.index);
  } else if (mask) {
    set = byValue ? geom::setVertexColor(*s, sub.a, rgb, mask) : geom::setVertexColorIndex(*s, sub.a, v.index, mask);
  }
  // The item is marked as changed only when the store reports that it took the colour.
  if (set) geom::touched(item);
}

[[gnu::hot]] void SetColorValue(const char* targets, const ColorValue& v, const char* routine) {
  // Targets come first, so a bad target text is reported and changes nothing, whatever is open.
  const TargetList* list = ParseTargets(targets, routine, SetterTargets());
  if (!list) return;
  // One look at the open stack for the item and its open sub-element.
  const OpenStack& open = Database::get().open();
  Item* it = open.currentItem();
  if (!it) return ReportNothingOpen(routine);
  const OpenFrame* sub = SubFrame(open);
  // Done in addition to the attribute entry below, not instead of it. UnsetElementColor and the
  // slot reset in ZC_UnSet_Color undo the two parts again.
  if (sub && sub->item == it) SetElementColor(*it, *sub, *list, v);
  auto* slot = ColorSlot(*it, sub, true);
  // Into an empty colour the usual single run of targets is one entry in place.
  if (!*slot && list->size() == 1 && !list->front().first.empty()) {
    slot->emplace(list->front().first, list->front().second, v);
    return;
  }
  // The general case: each run is merged into the colour that is there, so targets and channels
  // not named keep their values. An empty slot needs a ColorSpec first.
  if (!*slot) slot->emplace();
  for (const auto& [targets, channel] : *list) (*slot)->Set(targets, channel, v);
}

void WriteRgb(const Rgb& c, char* space, float* a, float* b, float* cc, const char* routine) {
  // Colours go out as RGB even if they came in as HSV, because the setters convert before they
  // store. Any of the four outputs may be null when the caller does not want it.
  if (space) Out(space, "RGB", routine);
  if (a) *a = c.r;
  if (b) *b = c.g;
  if (cc) *cc = c.b;
}

// "faces" or "faces=diffuse" → canonical target and channel.
bool TargetChannel(const char* text, std::string& target, std::string& channel, const char* routine) {
  // A query asks about one target, so only the first target of the first run counts; the rest of a
  // longer text is ignored. The per-thread cache is used because queries may come from several
  // threads.
  const TargetList* list = ParseTargets(text, routine, QueryTargets());
  if (!list) return false;
  target = (*list)[0].first[0];
  channel = (*list)[0].second;
  return true;
}

// A vertex or face may also hold a colour from its shell's per-element arrays (the multiple
// by-value setters); an unset on it as the open element clears that too, so the element follows the
// shell's colour again.
void UnsetElementColor(Item& item, const OpenFrame* sub) {
  // Clears the per-element colour only when the open face or vertex belongs to this very item.
  // With the item itself open and no sub-element, the colours of its faces and vertices are left
  // alone.
  if (!sub || sub->item != &item || (sub->kind != FrameKind::Vertex && sub->kind != FrameKind::Face)) return;
  ShellData* s = shellDataOf(&item);
  if (!s) return;
  if (sub->kind == FrameKind::Vertex ? geom::unsetVertexColor(*s, sub->a) : geom::unsetFaceColor(*s, sub->a))
    geom::touched(item);
}

void NetColorByValue(const std::vector<const Item*>& chain, const char* target, char* space, float* a, float* b,
                     float* c, const char* routine) {
  std::string t, ch;
  if (!TargetChannel(target, t, ch, routine)) return;
  ColorValue v;
  // With no colour found, space becomes an empty text and the three numbers keep what they held.
  // The caller should look at space before it trusts them.
  if (!Net(chain).ColorOf(t, ch, v)) return Clear(space);
  WriteRgb(v.rgb, space, a, b, c, routine);
}

}  // namespace

extern "C" {

// ---- colour ----

void ZC_Set_Color(const char* text) ZC_GUARDED {
  // The call's public name, handed down through the helpers so that each report names the function
  // the caller actually used.
  static const char* const R = "ZC_Set_Color";
  if (!CheckText(text, R)) return;
  if (Item* it = OpenItem(R)) SetColorOn(*it, text, R);
} ZC_FAILS()

void ZC_UnSet_Color(void) ZC_GUARDED {
  Item* it = OpenItem("ZC_UnSet_Color");
  if (!it) return;
  // Comes before the test for attributes because an element can have a colour in the shell's
  // arrays while the item has no attributes at all. The other way round, such a colour could not
  // be unset.
  UnsetElementColor(*it, SubFrame());
  if (!it->attrs) return;
  // First the slot is emptied, then DropEmptySubs may remove the element's entry if nothing else
  // is left in it. The slot pointer ends with this statement and must not be used after that.
  if (auto* slot = ColorSlot(*it, false)) slot->reset();
  it->attrs->DropEmptySubs();
  NoteAttributeChange(*it);
} ZC_FAILS()

void ZC_UnSet_One_Color(const char* name) ZC_GUARDED {
  static const char* const R = "ZC_UnSet_One_Color";
  if (!CheckText(name, R)) return;
  Item* it = OpenItem(R);
  if (!it || !it->attrs) return;
  auto* slot = ColorSlot(*it, false);
  if (!slot || !*slot) return;
  (*slot)->UnsetOne(name);
  NoteAttributeChange(*it);
  // A colour with its last part removed is dropped, so LocalColor returns null for it just as for
  // an item that never had one.
  if ((*slot)->Empty()) slot->reset();
} ZC_FAILS()

void ZC_Show_Color(char* text) ZC_GUARDED {
  const ColorSpec* c = LocalColor("ZC_Show_Color");
  Out(text, c ? c->Show() : std::string(), "ZC_Show_Color");
} ZC_FAILS()

void ZC_Show_One_Color(const char* target, char* text) ZC_GUARDED {
  static const char* const R = "ZC_Show_One_Color";
  std::string t, ch;
  // The target text is read in the same way as for the setters, so a misspelt target is reported
  // even when no colour is set. The channel found with it is not used: ShowOne is given the target
  // alone.
  if (!TargetChannel(target, t, ch, R)) return Clear(text);
  const ColorSpec* c = LocalColor(R);
  Out(text, c ? c->ShowOne(t) : std::string(), R);
} ZC_FAILS()

[[gnu::hot]] void ZC_Set_Color_By_Value(const char* targets, const char* space, float a, float b,
                                        float c) ZC_GUARDED {
  static const char* const R = "ZC_Set_Color_By_Value";
  if (!CheckText(space, R)) return;
  // Tested before the colour space, so that HsvToRgb never receives an infinity or NaN. The range
  // is not limited here.
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) {
    Report(category::kAttributes, specific::kBadArgument, kError, "colour values must be finite", R);
    return;
  }
  // "RGB" in any case, matched before the general comparison.
  auto isRgb = [](const char* s) {
    // Setting bit 0x20 turns an ASCII capital into its small letter. The && chain stops at the
    // first mismatch, so a shorter string is not read past its end: for "R" the second byte is 0,
    // which becomes 0x20, differs from 'g' and ends the test.
    return (s[0] | 0x20) == 'r' && (s[1] | 0x20) == 'g' && (s[2] | 0x20) == 'b' && s[3] == '\0';
  };
  Rgb rgb;
  if (isRgb(space)) rgb = Rgb{a, b, c};
  else if (EqualsIgnoreCase(space, "HSV")) rgb = HsvToRgb(a, b, c);
  else {
    Report(category::kAttributes, specific::kBadArgument, kError, std::string("unknown colour space \"") + space + "\"", R);
    return;
  }
  SetColorValue(targets, ColorValue::FromRgb(rgb), R);
} ZC_FAILS()

void ZC_Set_Color_By_Index(const char* targets, int index) ZC_GUARDED {
  // The flag tells a whole index from a fractional one: false here, true in
  // ZC_Set_Color_By_FIndex. Both are carried as a float from here on.
  SetColorValue(targets, ColorValue::FromIndex(static_cast<float>(index), false), "ZC_Set_Color_By_Index");
} ZC_FAILS()

void ZC_Set_Color_By_FIndex(const char* targets, float findex) ZC_GUARDED {
  static const char* const R = "ZC_Set_Color_By_FIndex";
  if (!std::isfinite(findex)) {
    Report(category::kAttributes, specific::kBadArgument, kError, "the index must be finite", R);
    return;
  }
  SetColorValue(targets, ColorValue::FromIndex(findex, true), R);
} ZC_FAILS()

void ZC_Show_Color_By_Index(char* targets, int* index) ZC_GUARDED {
  static const char* const R = "ZC_Show_Color_By_Index";
  const ColorSpec* c = LocalColor(R);
  std::string names;
  float found = 0;
  if (c)
    c->ForEach([&](ColorWord target, ColorWord channel, const ColorValue& v) {
      if (channel != "diffuse" || (v.type != ColorValue::Type::Index && v.type != ColorValue::Type::FIndex)) return;
      // The first index met decides, and only targets that share it are listed. If faces = 3,
      // edges = 5 and markers = 3 are visited in that order, the answer is "faces,markers" with
      // index 3. The empty name list doubles as the sign that nothing has been found yet.
      if (!names.empty() && v.index != found) return;
      found = v.index;
      names += (names.empty() ? "" : ",") + target.str();
    });
  Out(targets, names, R);
  // Without an indexed colour *index keeps its old value, and the empty target text is the sign of
  // it. A fractional index is cut towards zero, so 2.7 is returned as 2.
  if (index && !names.empty()) *index = static_cast<int>(found);
} ZC_FAILS()

void ZC_Show_Color_By_Value(char* targets, char* space, float* a, float* b, float* cc) ZC_GUARDED {
  static const char* const R = "ZC_Show_Color_By_Value";
  const ColorSpec* c = LocalColor(R);
  const ColorValue* first = nullptr;
  std::string names;
  if (c)
    c->ForEach([&](ColorWord target, ColorWord channel, const ColorValue& v) {
      if (channel != "diffuse" || v.type == ColorValue::Type::Scalar) return;
      // first points at the value inside the open item's colour and is read again after the loop,
      // so the colour must not change in between. SameText is tried before the two texts are built
      // and compared.
      if (!first) first = &v;
      else if (!first->SameText(v) && v.Text() != first->Text()) return;
      names += (names.empty() ? "" : ",") + target.str();
    });
  Out(targets, names, R);
  if (!first) return Clear(space);
  WriteRgb(first->rgb, space, a, b, cc, R);
} ZC_FAILS()

void ZC_Show_One_Color_By_Value(const char* target, char* space, float* a, float* b, float* c) ZC_GUARDED {
  static const char* const R = "ZC_Show_One_Color_By_Value";
  std::string t, ch;
  if (!TargetChannel(target, t, ch, R)) return Clear(space);
  const ColorSpec* spec = LocalColor(R);
  // Unlike ZC_Show_One_Color, this call uses the channel too: "faces=specular" asks for that pair
  // and not for the diffuse colour.
  const ColorValue* v = spec ? spec->Find(t, ch) : nullptr;
  if (!v) return Clear(space);
  WriteRgb(v->rgb, space, a, b, c, R);
} ZC_FAILS()

void ZC_PShow_Net_Color(int count, const ZC_KEY* keys, char* text) ZC_GUARDED {
  static const char* const R = "ZC_PShow_Net_Color";
  std::vector<const Item*> chain;
  if (!NetFor(count, keys, R, chain)) return Clear(text);
  Out(text, Net(chain).Color().Show(), R);
} ZC_FAILS()

void ZC_PShow_One_Net_Color(int count, const ZC_KEY* keys, const char* target, char* text) ZC_GUARDED {
  static const char* const R = "ZC_PShow_One_Net_Color";
  std::string t, ch;
  if (!TargetChannel(target, t, ch, R)) return Clear(text);
  std::vector<const Item*> chain;
  if (!NetFor(count, keys, R, chain)) return Clear(text);
  // Color() merges the colours along the chain into one ColorSpec, and only then is the single
  // target picked out of it.
  Out(text, Net(chain).Color().ShowOne(t), R);
} ZC_FAILS()

void ZC_PShow_One_Net_Color_By_Value(int count, const ZC_KEY* keys, const char* target, char* space, float* a,
                                     float* b, float* c) ZC_GUARDED {
  static const char* const R = "ZC_PShow_One_Net_Color_By_Value";
  std::vector<const Item*> chain;
  if (!NetFor(count, keys, R, chain)) return Clear(space);
  NetColorByValue(chain, target, space, a, b, c, R);
} ZC_FAILS()

void ZC_QShow_One_Net_Color_By_Value(const char* segment, const char* target, char* space, float* a, float* b,
                                     float* c) ZC_GUARDED {
  static const char* const R = "ZC_QShow_One_Net_Color_By_Value";
  // The path form of the call above. Its chain comes from OwnerChain of the named segment instead
  // of a list of keys, and create = false keeps a query from making the segment.
  Segment* s = SegmentByPath(segment, false, R);
  if (!s) return Clear(space);
  NetColorByValue(OwnerChain(*s), target, space, a, b, c, R);
} ZC_FAILS()

bool ZC_PShow_Net_Explicit_Color(int count, const ZC_KEY* keys, const char* target, const char* channel, float* rgb,
                                 char* texture, char* type) ZC_GUARDED {
  static const char* const R = "ZC_PShow_Net_Explicit_Color";
  // Both texts are emptied at the start, so every return of false further down leaves them empty
  // without having to see to it.
  Clear(texture);
  Clear(type);
  if (!CheckText(channel, R)) return false;
  std::string t, unused;
  if (!TargetChannel(target, t, unused, R)) return false;
  // "diffuse texture = n" asks for the n-th texture layer of the diffuse channel
  OptionList list;
  // The channel is parsed as an option list because it may carry a value, as in "diffuse texture =
  // 2", but it must be exactly one item. No error object is passed: the report below quotes the
  // caller's text instead.
  if (!ParseOptionList(channel, list) || list.size() != 1) {
    Report(category::kOptionText, specific::kBadOptionText, kWarning, std::string("bad channel \"") + channel + "\"", R);
    return false;
  }
  int layer = -1;
  std::string ch = ColorChannel(list[0].name);
  if (list[0].name == "diffuse texture") {
    double n = 0;
    ch = "diffuse";
    // layer stays -1 unless a texture layer was asked for. "diffuse texture = 2" asks for layer 2,
    // counted from 0; without a number, or with a negative one, it is layer 0.
    layer = list[0].value == OptionItem::Value::Scalar && ParseNumber(list[0].scalar, n) && n >= 0 ? static_cast<int>(n) : 0;
  }
  if (ch.empty()) {
    Report(category::kOptionText, specific::kUnknownName, kWarning, std::string("unknown channel \"") + channel + "\"", R);
    return false;
  }
  std::vector<const Item*> chain;
  if (!NetFor(count, keys, R, chain)) return false;
  ColorValue v;
  if (!Net(chain).ColorOf(t, ch, v)) return false;
  if (layer >= 0) {
    // Asking beyond the last layer is no error, just false without a report. A caller can count up
    // from 0 until the call fails to learn how many layers there are.
    if (static_cast<size_t>(layer) >= v.textures().size()) return false;
    Out(texture, v.textures()[static_cast<size_t>(layer)], R);
    Out(type, "texture", R);
    // A texture layer has no colour of its own to give, so white is returned.
    if (rgb) rgb[0] = rgb[1] = rgb[2] = 1;
    return true;
  }
  const char* kind = "rgb";
  if (v.type == ColorValue::Type::Index || v.type == ColorValue::Type::FIndex) kind = "findex";
  else if (v.type == ColorValue::Type::Texture) kind = "texture";
  if (rgb) {
    // An index has one number where the caller's array has three places, so it is written to all
    // three. The type text, "findex", tells the caller to read it as an index and not as a colour.
    if (std::strcmp(kind, "findex") == 0) rgb[0] = rgb[1] = rgb[2] = v.index;
    else rgb[0] = v.rgb.r, rgb[1] = v.rgb.g, rgb[2] = v.rgb.b;
  }
  if (!v.textures().empty()) Out(texture, v.textures()[0], R);
  Out(type, kind, R);
  return true;
} ZC_FAILS(false)

bool ZC_Compute_Color(const char* text, const char* space, float* out) ZC_GUARDED {
  static const char* const R = "ZC_Compute_Color";
  // A null text is reported; a null out gives a silent false.
  if (!CheckText(text, R) || !out) return false;
  // A null space means RGB, and RGB is the only space this call can answer in. HSV, which
  // ZC_Set_Color_By_Value accepts as input, is refused here.
  if (space && !EqualsIgnoreCase(space, "RGB")) {
    Report(category::kAttributes, specific::kBadArgument, kError, std::string("unknown colour space \"") + space + "\"", R);
    return false;
  }
  Rgb c;
  if (!ComputeColor(text, c)) {
    Report(category::kOptionText, specific::kBadOptionText, kWarning, std::string("not a colour: \"") + text + "\"", R);
    return false;
  }
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  return true;
} ZC_FAILS(false)

// ---- colour maps ----

static void SetMapOn(Item& item, const char* text, const char* routine) {
  // A colour map text replaces the whole map and is not merged with the old one. It is read into a
  // local first, and the item's attributes are asked for only after that has worked, so a bad text
  // leaves the item untouched.
  ColorMap map;
  OptionError err;
  if (!map.SetText(text, &err)) return ReportText(err, routine);
  EnsureAttributes(item).colorMap = std::move(map);
}

void ZC_Set_Color_Map(const char* text) ZC_GUARDED {
  static const char* const R = "ZC_Set_Color_Map";
  if (!CheckText(text, R)) return;
  if (Item* it = OpenItem(R)) SetMapOn(*it, text, R);
} ZC_FAILS()

void ZC_QSet_Color_Map(const char* segment, const char* text) ZC_GUARDED {
  static const char* const R = "ZC_QSet_Color_Map";
  if (!CheckText(text, R)) return;
  if (Segment* s = SegmentByPath(segment, true, R)) SetMapOn(*s, text, R);
} ZC_FAILS()

void ZC_Set_Color_Map_By_Value(const char* space, int count, const float* values) ZC_GUARDED {
  static const char* const R = "ZC_Set_Color_Map_By_Value";
  if (!CheckText(space, R)) return;
  // A count of 0 may come with null values, since nothing is read then. A negative count has to be
  // stopped here, before it is converted to size_t and becomes a huge length.
  if (count < 0 || (count > 0 && !values)) {
    Report(category::kAttributes, specific::kBadArgument, kError, "bad colour count or values", R);
    return;
  }
  bool hsv = EqualsIgnoreCase(space, "HSV");
  if (!hsv && !EqualsIgnoreCase(space, "RGB")) {
    Report(category::kAttributes, specific::kBadArgument, kError, std::string("unknown colour space \"") + space + "\"", R);
    return;
  }
  // Three floats per colour, copied so that the conversion below does not write into the caller's
  // array. The count is widened before the multiplication, which keeps the length from overflowing
  // an int.
  std::vector<float> rgb(values, values + 3 * static_cast<size_t>(count));
  for (float v : rgb)
    if (!std::isfinite(v)) {
      Report(category::kAttributes, specific::kBadArgument, kError, "colour values must be finite", R);
      return;
    }
  if (hsv)
    for (int i = 0; i < count; ++i) {
      // The converted colour is complete in c before the three places are overwritten, which makes
      // working in place sound. The check for finite values has run over the whole array by now.
      Rgb c = HsvToRgb(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
      rgb[3 * i] = c.r, rgb[3 * i + 1] = c.g, rgb[3 * i + 2] = c.b;
    }
  Item* it = OpenItem(R);
  if (!it) return;
  ColorMap map;
  map.SetValues(rgb.data(), count);
  EnsureAttributes(*it).colorMap = std::move(map);
} ZC_FAILS()

void ZC_UnSet_Color_Map(void) ZC_GUARDED {
  // The colour map sits in AttributeSet itself and not in the rare block; UnsetMember finds it
  // either way.
  UnsetMember(&AttributeSet::colorMap, "ZC_UnSet_Color_Map");
} ZC_FAILS()

void ZC_Show_Color_Map(char* text) ZC_GUARDED {
  const AttributeSet* a = LocalAttrs("ZC_Show_Color_Map");
  Out(text, a && a->colorMap ? a->colorMap->Show() : std::string(), "ZC_Show_Color_Map");
} ZC_FAILS()

void ZC_Show_Color_Map_Count(int* count) ZC_GUARDED {
  const AttributeSet* a = LocalAttrs("ZC_Show_Color_Map_Count");
  if (count) *count = a && a->colorMap ? static_cast<int>(a->colorMap->entries.size()) : 0;
} ZC_FAILS()

void ZC_PShow_Net_Color_Map_Count(int count, const ZC_KEY* keys, int* entries) ZC_GUARDED {
  std::vector<const Item*> chain;
  // On a bad key path the report is the only answer, and *entries is left as it was. A caller
  // should set it to 0 beforehand.
  if (!NetFor(count, keys, "ZC_PShow_Net_Color_Map_Count", chain)) return;
  if (entries) *entries = static_cast<int>(Net(chain).ColorMapValue().entries.size());
} ZC_FAILS()

void ZC_PShow_Net_Color_Map_By_Value(int count, const ZC_KEY* keys, char* space, int* entries,
                                     float* values) ZC_GUARDED {
  static const char* const R = "ZC_PShow_Net_Color_Map_By_Value";
  std::vector<const Item*> chain;
  if (!NetFor(count, keys, R, chain)) return Clear(space);
  // Fetched once and kept, since the count and the values must come from the same map.
  ColorMap map = Net(chain).ColorMapValue();
  Out(space, "RGB", R);
  if (entries) *entries = static_cast<int>(map.entries.size());
  // values needs room for three floats per entry: 4 entries write 12 floats. The call cannot check
  // that, so the caller gets the number first, from ZC_PShow_Net_Color_Map_Count or from this call
  // with null values.
  if (values)
    for (size_t i = 0; i < map.entries.size(); ++i) {
      values[3 * i] = map.entries[i].rgb.r;
      values[3 * i + 1] = map.entries[i].rgb.g;
      values[3 * i + 2] = map.entries[i].rgb.b;
    }
} ZC_FAILS()

void ZC_PShow_Net_Color_Map_Length(int count, const ZC_KEY* keys, int* length) ZC_GUARDED {
  std::vector<const Item*> chain;
  if (!NetFor(count, keys, "ZC_PShow_Net_Color_Map_Length", chain)) return;
  // The length does not include the closing zero, so a buffer for ZC_PShow_Net_Color_Map needs one
  // byte more: a length of 20 needs 21. It is measured on the same Show() text which that call
  // writes.
  if (length) *length = static_cast<int>(Net(chain).ColorMapValue().Show().size());
} ZC_FAILS()

void ZC_PShow_Net_Color_Map(int count, const ZC_KEY* keys, char* text) ZC_GUARDED {
  static const char* const R = "ZC_PShow_Net_Color_Map";
  std::vector<const Item*> chain;
  if (!NetFor(count, keys, R, chain)) return Clear(text);
  std::string s = Net(chain).ColorMapValue().Show();
  // callers size the buffer with the length call, so the text goes out whole
  writeText(text, s, R, s.size() + 1);
} ZC_FAILS()

// ---- visibility and selectability ----

void ZC_Set_Visibility(const char* text) ZC_GUARDED {
  // The member pointer passed here is also what makes SwitchSlot look for an open face, vertex,
  // edge or region. The same call then sets the visibility of that element alone.
  SetSwitchOpen(&AttributeSet::visibility, text, "ZC_Set_Visibility");
} ZC_FAILS()
void ZC_QSet_Visibility(const char* segment, const char* text) ZC_GUARDED {
  SetSwitchQ(&AttributeSet::visibility, segment, text, "ZC_QSet_Visibility");
} ZC_FAILS()
void ZC_UnSet_Visibility(void) ZC_GUARDED {
  UnsetSwitch(OpenItem("ZC_UnSet_Visibility"), &AttributeSet::visibility);
} ZC_FAILS()
void ZC_UnSet_One_Visibility(const char* name) ZC_GUARDED {
  UnsetOneSwitch(&AttributeSet::visibility, name, "ZC_UnSet_One_Visibility");
} ZC_FAILS()
void ZC_Show_Visibility(char* text) ZC_GUARDED {
  ShowSwitch(&AttributeSet::visibility, text, "ZC_Show_Visibility");
} ZC_FAILS()
void ZC_Show_One_Visibility(const char* name, char* value) ZC_GUARDED {
  ShowOneSwitch(&AttributeSet::visibility, name, value, "ZC_Show_One_Visibility");
} ZC_FAILS()
void ZC_PShow_Net_Visibility(int count, const ZC_KEY* keys, char* text) ZC_GUARDED {
  NetSwitchWhole(&AttributeSet::visibility, count, keys, text, "ZC_PShow_Net_Visibility");
} ZC_FAILS()
void ZC_PShow_One_Net_Visibility(int count, const ZC_KEY* keys, const char* name, char* value) ZC_GUARDED {
  NetSwitchOne(&AttributeSet::visibility, count, keys, name, value, "ZC_PShow_One_Net_Visibility");
} ZC_FAILS()
void ZC_Set_Selectability(const char* text) ZC_GUARDED {
  // Selectability is a property of the item as a whole, so this sets it on the item even while one
  // of its faces is open.
  SetSwitchOpen(&RareAttributes::selectability, text, "ZC_Set_Selectability");
} ZC_FAILS()
void ZC_QSet_Selectability(const char* segment, const char* text) ZC_GUARDED {
  SetSwitchQ(&RareAttributes::selectability, segment, text, "ZC_QSet_Selectability");
} ZC_FAILS()
void ZC_UnSet_Selectability(void) ZC_GUARDED {
  UnsetSwitch(OpenItem("ZC_UnSet_Selectability"), &RareAttributes::selectability);
} ZC_FAILS()
void ZC_QUnSet_Selectability(const char* segment) ZC_GUARDED {
  UnsetSwitch(SegmentByPath(segment, false, "ZC_QUnSet_Selectability"), &RareAttributes::selectability);
} ZC_FAILS()
void ZC_UnSet_One_Selectability(const char* name) ZC_GUARDED {
  UnsetOneSwitch(&RareAttributes::selectability, name, "ZC_UnSet_One_Selectability");
} ZC_FAILS()
void ZC_Show_Selectability(char* text) ZC_GUARDED {
  ShowSwitch(&RareAttributes::selectability, text, "ZC_Show_Selectability");
} ZC_FAILS()
void ZC_Show_One_Selectability(const char* name, char* value) ZC_GUARDED {
  ShowOneSwitch(&RareAttributes::selectability, name, value, "ZC_Show_One_Selectability");
} ZC_FAILS()
void ZC_PShow_Net_Selectability(int count, const ZC_KEY* keys, char* text) ZC_GUARDED {
  NetSwitchWhole(&RareAttributes::selectability, count, keys, text, "ZC_PShow_Net_Selectability");
} ZC_FAILS()
void ZC_PShow_One_Net_Selectability(int count, const ZC_KEY* keys, const char* name, char* value) ZC_GUARDED {
  NetSwitchOne(&RareAttributes::selectability, count, keys, name, value, "ZC_PShow_One_Net_Selectability");
} ZC_FAILS()

// ---- heuristics ----

[[gnu::hot]] void ZC_Set_Heuristics(const char* text) ZC_GUARDED {
  // This can be called once per node. SetTree first tries the text set last, so a run of nodes
  // given the same heuristics does not parse it again each time.
  SetTreeOpen(&AttributeSet::heuristics, text, "ZC_Set_Heuristics");
} ZC_FAILS()
void ZC_QSet_Heuristics(const char* segment, const char* text) ZC_GUARDED {
  SetTreeQ(&AttributeSet::heuristics, segment, text, "ZC_QSet_Heuristics");
} ZC_FAILS()
void ZC_UnSet_Heuristics(void) ZC_GUARDED {
  UnsetTree(OpenItem("ZC_UnSet_Heuristics"), &AttributeSet::heuristics);
} ZC_FAILS()
void ZC_QUnSet_Heuristics(const char* segment) ZC_GUARDED {
  UnsetTree(SegmentByPath(segment, false, "ZC_QUnSet_Heuristics"), &AttributeSet::heuristics);
} ZC_FAILS()
void ZC_UnSet_One_Heuristic(const char* name) ZC_GUARDED {
  UnsetOneTree(&AttributeSet::heuristics, name, "ZC_UnSet_One_Heuristic");
} ZC_FAILS()
void ZC_Show_Heuristics(char* text) ZC_GUARDED {
  ShowTree(&AttributeSet::heuristics, text, "ZC_Show_Heuristics");
} ZC_FAILS()
void ZC_Show_One_Heuristic(const char* name, char* value) ZC_GUARDED {
  ShowOneTree(&AttributeSet::heuristics, name, value, "ZC_Show_One_Heuristic");
} ZC_FAILS()
void ZC_PShow_Net_Heuristics(int count, const ZC_KEY* keys, char* text) ZC_GUARDED {
  NetTreeWhole(&AttributeSet::heuristics, count, keys, text, "ZC_PShow_Net_Heuristics");
} ZC_FAILS()
void ZC_PShow_One_Net_Heuristic(int count, const ZC_KEY* keys, const char* name, char* value) ZC_GUARDED {
  NetTreeOne(&AttributeSet::heuristics, count, keys, name, value, "ZC_PShow_One_Net_Heuristic");
} ZC_FAILS()
void ZC_QShow_One_Net_Heuristic(const char* segment, const char* name, char* value) ZC_GUARDED {
  static const char* const R = "ZC_QShow_One_Net_Heuristic";
  if (!CheckText(name, R)) return Clear(value);
  Segment* s = SegmentByPath(segment, false, R);
  if (!s) return Clear(value);
  // Gives the value in force at the segment, with what its owners set taken into account, and does
  // not need the segment to be open.
  Out(value, Net(OwnerChain(*s)).Heuristics().ShowOne(name), R);
} ZC_FAILS()

// ---- rendering options ----

void ZC_Set_Rendering_Options(const char* text) ZC_GUARDED {
  // SetTree sends this member to SetRenderingOptions and not through the generic merge that the
  // text font and the geometry options use.
  SetTreeOpen(&AttributeSet::rendering, text, "ZC_Set_Rendering_Options");
} ZC_FAILS()
void ZC_QSet_Rendering_Options(const char* segment, const char* text) ZC_GUARDED {
  SetTreeQ(&AttributeSet::rendering, segment, text, "ZC_QSet_Rendering_Options");
} ZC_FAILS()
void ZC_UnSet_Rendering_Options(void) ZC_GUARDED {
  UnsetTree(OpenItem("ZC_UnSet_Rendering_Options"), &AttributeSet::rendering);
} ZC_FAILS()
void ZC_UnSet_One_Rendering_Option(const char* name) ZC_GUARDED {
  UnsetOneTree(&AttributeSet::rendering, name, "ZC_UnSet_One_Rendering_Option");
} ZC_FAILS()
void ZC_Show_Rendering_Options(char* text) ZC_GUARDED {
  ShowTree(&AttributeSet::rendering, text, "ZC_Show_Rendering_Options");
} ZC_FAILS()
void ZC_Show_One_Rendering_Option(const char* name, char* value) ZC_GUARDED {
  ShowOneTree(&AttributeSet::rendering, name, value, "ZC_Show_One_Rendering_Option");
} ZC_FAILS()
void ZC_PShow_Net_Rendering_Options(int count, const ZC_KEY* keys, char* text) ZC_GUARDED {
  NetTreeWhole(&AttributeSet::rendering, count, keys, text, "ZC_PShow_Net_Rendering_Options");
} ZC_FAILS()
void ZC_PShow_One_Net_Rendering_Opti(int count, const ZC_KEY* keys, const char* name,
                                     char* value) ZC_GUARDED {
  NetTreeOne(&AttributeSet::rendering, count, keys, name, value, "ZC_PShow_One_Net_Rendering_Opti");
} ZC_FAILS()

// ---- text ----

namespace {

// Texts sized in world units take room in the bounding of their segments, laid out by these.
void NoteTextLayout() {
  // Called after each change to an attribute that affects how text is laid out. It runs even when
  // the setter before it failed, which is why it looks for the open item without reporting.
  if (Item* it = OpenItem("", false)) textLayoutChanged(*it);
}

}  // namespace

// A size given as a number must be one a text can be drawn at: finite and above 0. Words are left
// to the font's reading, as before.
[[gnu::noinline]] bool TextSizeUsable(const char* text, const char* routine) {
  // A quick search for the word, in any case, spares font texts that mention no size the trial
  // parse below. A null text counts as empty and passes, so that SetTreeOpen makes the one report
  // about it.
  const std::string_view all = text ? text : "";
  const auto named = std::search(all.begin(), all.end(), std::begin("size"), std::end("size") - 1,
                                 [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  if (named == all.end()) return true;
  OptionTree font;
  // The text is merged into a scratch tree purely to find its size. If it cannot be parsed the
  // answer is still true: the real setter parses it again and reports the exact error.
  const OptNode* size = font.MergeText(text) ? font.Find("size") : nullptr;
  if (!size || !size->hasScalar) return true;
  const std::string value = Trim(size->scalar);
  // from_chars does not accept a leading plus sign, so one is stepped over. For an empty value,
  // value[0] is the closing zero and nothing is skipped.
  const char* first = value.c_str() + (value[0] == '+');
  double v = 0;
  const auto read = std::from_chars(first, value.c_str() + value.size(), v);
  // A number too large or too small for a double still counts as a number, and is then refused
  // because v holds no usable result. "12 px" reads 12 and passes; "0", "-3 px", "inf" and "1e999"
  // are refused; a word such as "small" is no number and passes.
  const bool number = read.ec == std::errc() || read.ec == std::errc::result_out_of_range;
  if (!number || (read.ec == std::errc() && std::isfinite(v) && v > 0)) return true;
  Report(category::kAttributes, specific::kBadArgument, kError, "the text size must be a finite number > 0", routine);
  return false;
}

void ZC_Set_Text_Font(const char* text) ZC_GUARDED {
  // Checked before anything is stored, so a refused size also keeps the rest of the text from
  // being applied.
  if (!TextSizeUsable(text, "ZC_Set_Text_Font")) return;
  SetTreeOpen(&RareAttributes::textFont, text, "ZC_Set_Text_Font");
  // Has to follow the setter: the layout is to be worked out from the new font, not the old one.
  NoteTextLayout();
} ZC_FAILS()
void ZC_UnSet_Text_Font(void) ZC_GUARDED {
  UnsetTree(OpenItem("ZC_UnSet_Text_Font"), &RareAttributes::textFont);
  NoteTextLayout();
} ZC_FAILS()
void ZC_UnSet_One_Text_Font(const char* name) ZC_GUARDED {
  UnsetOneTree(&RareAttributes::textFont, name, "ZC_UnSet_One_Text_Font");
  NoteTextLayout();
} ZC_FAILS()
void ZC_Show_Text_Font(char* text) ZC_GUARDED {
  ShowTree(&RareAttributes::textFont, text, "ZC_Show_Text_Font");
} ZC_FAILS()
void ZC_Show_One_Text_Font(const char* name, char* value) ZC_GUARDED {
  ShowOneTree(&RareAttributes::textFont, name, value, "ZC_Show_One_Text_Font");
} ZC_FAILS()
void ZC_PShow_Net_Text_Font(int count, const ZC_KEY* keys, char* text) ZC_GUARDED {
  NetTreeWhole(&RareAttributes::textFont, count, keys, text, "ZC_PShow_Net_Text_Font");
} ZC_FAILS()
void ZC_PShow_One_Net_Text_Font(int count, const ZC_KEY* keys, const char* name, char* value) ZC_GUARDED {
  NetTreeOne(&RareAttributes::textFont, count, keys, name, value, "ZC_PShow_One_Net_Text_Font");
} ZC_FAILS()

void ZC_Set_Text_Path(float x, float y, float z) ZC_GUARDED {
  static const char* const R = "ZC_Set_Text_Path";
  // A zero vector is refused because it has no direction for the text to follow. The length is not
  // normalised; the three numbers are stored as given.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || (x == 0 && y == 0 && z == 0)) {
    Report(category::kAttributes, specific::kBadArgument, kError, "the text path must be a finite non-zero vector", R);
    return;
  }
  if (Item* it = OpenItem(R)) EnsureAttributes(*it).EditRare().textPath = std::array<float, 3>{x, y, z};
  NoteTextLayout();
} ZC_FAILS()
void ZC_UnSet_Text_Path(void) ZC_GUARDED {
  UnsetMember(&RareAttributes::textPath, "ZC_UnSet_Text_Path");
  NoteTextLayout();
} ZC_FAILS()
bool ZC_Show_Text_Path(float* x, float* y, float* z) ZC_GUARDED {
  const AttributeSet* a = LocalAttrs("ZC_Show_Text_Path");
  // False covers nothing open, no attributes and no path set, and the outputs are then left alone.
  // Rare() can be read without first testing for a rare block.
  if (!a || !a->Rare().textPath) return false;
  const auto& path = *a->Rare().textPath;
  if (x) *x = path[0];
  if (y) *y = path[1];
  if (z) *z = path[2];
  return true;
} ZC_FAILS(false)
void ZC_Set_Text_Spacing(float factor) ZC_GUARDED {
  // Spacing has no text form, hence the null for the second member. A factor of 0 is accepted, as
  // SetFloat refuses only negative and non-finite numbers.
  SetFloat(&RareAttributes::textSpacing, nullptr, factor, "ZC_Set_Text_Spacing");
  NoteTextLayout();
} ZC_FAILS()
void ZC_UnSet_Text_Spacing(void) ZC_GUARDED {
  UnsetMember(&RareAttributes::textSpacing, "ZC_UnSet_Text_Spacing");
  NoteTextLayout();
} ZC_FAILS()
bool ZC_Show_Text_Spacing(float* factor) ZC_GUARDED {
  return ShowFloat(&RareAttributes::textSpacing, factor, "ZC_Show_Text_Spacing");
} ZC_FAILS(false)
void ZC_Set_Text_Alignment(const char* text) ZC_GUARDED {
  SetString(&RareAttributes::textAlignment, text, "ZC_Set_Text_Alignment");
  NoteTextLayout();
} ZC_FAILS()
void ZC_UnSet_Text_Alignment(void) ZC_GUARDED {
  UnsetMember(&RareAttributes::textAlignment, "ZC_UnSet_Text_Alignment");
  NoteTextLayout();
} ZC_FAILS()
void ZC_Show_Text_Alignment(char* text) ZC_GUARDED {
  ShowString(&RareAttributes::textAlignment, text, "ZC_Show_Text_Alignment");
} ZC_FAILS()
void ZC_PShow_Net_Text_Alignment(int count, const ZC_KEY* keys, char* text) ZC_GUARDED {
  NetString(&RareAttributes::textAlignment, "text alignment", count, keys, text, "ZC_PShow_Net_Text_Alignment");
} ZC_FAILS()

// ---- lines, edges, markers ----

void ZC_Set_Line_Weight(float w) ZC_GUARDED {
  // Weights and marker size each come as a pair of members, one number and one text, and each
  // setter keeps the pair in step. A new size of this kind needs the same pair in its set, unset,
  // show and net calls.
  SetFloat(&RareAttributes::lineWeight, &RareAttributes::variableLineWeight, w, "ZC_Set_Line_Weight");
} ZC_FAILS()
void ZC_Set_Edge_Weight(float w) ZC_GUARDED {
  SetFloat(&RareAttributes::edgeWeight, &RareAttributes::variableEdgeWeight, w, "ZC_Set_Edge_Weight");
} ZC_FAILS()
void ZC_Set_Marker_Size(float s) ZC_GUARDED {
  SetFloat(&RareAttributes::markerSize, &RareAttributes::variableMarkerSize, s, "ZC_Set_Marker_Size");
} ZC_FAILS()
void ZC_Set_Variable_Line_Weight(const char* text) ZC_GUARDED {
  // Here the text member comes first and the number second, the reverse of SetFloat. The two have
  // different types, so a mix-up does not compile, but a line weight paired with an edge weight
  // would.
  SetVariable(&RareAttributes::variableLineWeight, &RareAttributes::lineWeight, text, "ZC_Set_Variable_Line_Weight");
} ZC_FAILS()
void ZC_Set_Variable_Edge_Weight(const char* text) ZC_GUARDED {
  SetVariable(&RareAttributes::variableEdgeWeight, &RareAttributes::edgeWeight, text, "ZC_Set_Variable_Edge_Weight");
} ZC_FAILS()
void ZC_Set_Variable_Marker_Size(const char* text) ZC_GUARDED {
  SetVariable(&RareAttributes::variableMarkerSize, &RareAttributes::markerSize, text, "ZC_Set_Variable_Marker_Size");
} ZC_FAILS()
void ZC_UnSet_Line_Weight(void) ZC_GUARDED {
  // Undoes both ZC_Set_Line_Weight and ZC_Set_Variable_Line_Weight, whichever was used last.
  UnsetSize(&RareAttributes::lineWeight, &RareAttributes::variableLineWeight, "ZC_UnSet_Line_Weight");
} ZC_FAILS()
void ZC_UnSet_Edge_Weight(void) ZC_GUARDED {
  UnsetSize(&RareAttributes::edgeWeight, &RareAttributes::variableEdgeWeight, "ZC_UnSet_Edge_Weight");
} ZC_FAILS()
void ZC_UnSet_Marker_Size(void) ZC_GUARDED {
  UnsetSize(&RareAttributes::markerSize, &RareAttributes::variableMarkerSize, "ZC_UnSet_Marker_Size");
} ZC_FAILS()
bool ZC_Show_Line_Weight(float* w) ZC_GUARDED {
  // Answers only for a weight that is a plain number. After ZC_Set_Variable_Line_Weight("2 px")
  // the number has been cleared and this returns false; the variable show still gives the text.
  return ShowFloat(&RareAttributes::lineWeight, w, "ZC_Show_Line_Weight");
} ZC_FAILS(false)
bool ZC_Show_Edge_Weight(float* w) ZC_GUARDED {
  return ShowFloat(&RareAttributes::edgeWeight, w, "ZC_Show_Edge_Weight");
} ZC_FAILS(false)
bool ZC_Show_Marker_Size(float* s) ZC_GUARDED {
  return ShowFloat(&RareAttributes::markerSize, s, "ZC_Show_Marker_Size");
} ZC_FAILS(false)
void ZC_Show_Variable_Line_Weight(char* text) ZC_GUARDED {
  ShowVariable(&RareAttributes::variableLineWeight, &RareAttributes::lineWeight, text, "ZC_Show_Variable_Line_Weight");
} ZC_FAILS()
void ZC_Show_Variable_Edge_Weight(char* text) ZC_GUARDED {
  ShowVariable(&RareAttributes::variableEdgeWeight, &RareAttributes::edgeWeight, text, "ZC_Show_Variable_Edge_Weight");
} ZC_FAILS()
void ZC_Show_Variable_Marker_Size(char* text) ZC_GUARDED {
  ShowVariable(&RareAttributes::variableMarkerSize, &RareAttributes::markerSize, text, "ZC_Show_Variable_Marker_Size");
} ZC_FAILS()
void ZC_PShow_Net_Variable_Line_Weight(int count, const ZC_KEY* keys, char* text) ZC_GUARDED {
  NetVariable(&RareAttributes::variableLineWeight, &RareAttributes::lineWeight, "line weight", count, keys, text,
              "ZC_PShow_Net_Variable_Line_Weight");
} ZC_FAILS()
void ZC_PShow_Net_Variable_Edge_Weight(int count, const ZC_KEY* keys, char* text) ZC_GUARDED {
  NetVariable(&RareAttributes::variableEdgeWeight, &RareAttributes::edgeWeight, "edge weight", count, keys, text,
              "ZC_PShow_Net_Variable_Edge_Weight");
} ZC_FAILS()
void ZC_PShow_Net_Variable_Marker_Size(int count, const ZC_KEY* keys, char* text) ZC_GUARDED {
  NetVariable(&RareAttributes::variableMarkerSize, &RareAttributes::markerSize, "marker size", count, keys, text,
              "ZC_PShow_Net_Variable_Marker_Size");
} ZC_FAILS()
void ZC_Set_Marker_Symbol(const char* text) ZC_GUARDED {
  SetString(&RareAttributes::markerSymbol, text, "ZC_Set_Marker_Symbol");
} ZC_FAILS()
void ZC_UnSet_Marker_Symbol(void) ZC_GUARDED {
  UnsetMember(&RareAttributes::markerSymbol, "ZC_UnSet_Marker_Symbol");
} ZC_FAILS()
void ZC_Show_Marker_Symbol(char* text) ZC_GUARDED {
  ShowString(&RareAttributes::markerSymbol, text, "ZC_Show_Marker_Symbol");
} ZC_FAILS()
void ZC_PShow_Net_Marker_Symbol(int count, const ZC_KEY* keys, char* text) ZC_GUARDED {
  NetString(&RareAttributes::markerSymbol, "marker symbol", count, keys, text, "ZC_PShow_Net_Marker_Symbol");
} ZC_FAILS()
void ZC_Set_Line_Pattern(const char* text) ZC_GUARDED {
  SetString(&RareAttributes::linePattern, text, "ZC_Set_Line_Pattern");
} ZC_FAILS()
void ZC_UnSet_Line_Pattern(void) ZC_GUARDED {
  UnsetMember(&RareAttributes::linePattern, "ZC_UnSet_Line_Pattern");
} ZC_FAILS()
void ZC_Show_Line_Pattern(char* text) ZC_GUARDED {
  ShowString(&RareAttributes::linePattern, text, "ZC_Show_Line_Pattern");
} ZC_FAILS()
void ZC_PShow_Net_Line_Pattern(int count, const ZC_KEY* keys, char* text) ZC_GUARDED {
  NetString(&RareAttributes::linePattern, "line pattern", count, keys, text, "ZC_PShow_Net_Line_Pattern");
} ZC_FAILS()
void ZC_Set_Edge_Pattern(const char* text) ZC_GUARDED {
  SetString(&RareAttributes::edgePattern, text, "ZC_Set_Edge_Pattern");
} ZC_FAILS()
void ZC_UnSet_Edge_Pattern(void) ZC_GUARDED {
  UnsetMember(&RareAttributes::edgePattern, "ZC_UnSet_Edge_Pattern");
} ZC_FAILS()
void ZC_Show_Edge_Pattern(char* text) ZC_GUARDED {
  ShowString(&RareAttributes::edgePattern, text, "ZC_Show_Edge_Pattern");
} ZC_FAILS()
void ZC_PShow_Net_Edge_Pattern(int count, const ZC_KEY* keys, char* text) ZC_GUARDED {
  NetString(&RareAttributes::edgePattern, "edge pattern", count, keys, text, "ZC_PShow_Net_Edge_Pattern");
} ZC_FAILS()
void ZC_Set_Face_Pattern(const char* text) ZC_GUARDED {
  SetString(&RareAttributes::facePattern, text, "ZC_Set_Face_Pattern");
} ZC_FAILS()
void ZC_UnSet_Face_Pattern(void) ZC_GUARDED {
  UnsetMember(&RareAttributes::facePattern, "ZC_UnSet_Face_Pattern");
} ZC_FAILS()
void ZC_Show_Face_Pattern(char* text) ZC_GUARDED {
  ShowString(&RareAttributes::facePattern, text, "ZC_Show_Face_Pattern");
} ZC_FAILS()
void ZC_PShow_Net_Face_Pattern(int count, const ZC_KEY* keys, char* text) ZC_GUARDED {
  NetString(&RareAttributes::facePattern, "face pattern", count, keys, text, "ZC_PShow_Net_Face_Pattern");
} ZC_FAILS()

// ---- window, handedness, conditions, streaming mode, geometry options ----

void ZC_Set_Window(float l, float r, float b, float t) ZC_GUARDED {
  static const char* const R = "ZC_Set_Window";
  // Written as !(l < r), so that equal sides, a window without any extent, are refused along with
  // reversed ones. Infinite sides would pass that comparison and are caught by isfinite.
  if (!std::isfinite(l) || !std::isfinite(r) || !std::isfinite(b) || !std::isfinite(t) || !(l < r) || !(b < t)) {
    Report(category::kAttributes, specific::kBadArgument, kError, "a window needs left < right and bottom < top", R);
    return;
  }
  if (Item* it = OpenItem(R)) EnsureAttributes(*it).EditRare().window = std::array<float, 4>{l, r, b, t};
} ZC_FAILS()
void ZC_UnSet_Window(void) ZC_GUARDED { UnsetMember(&RareAttributes::window, "ZC_UnSet_Window"); } ZC_FAILS()
bool ZC_Show_Window(float* l, float* r, float* b, float* t) ZC_GUARDED {
  const AttributeSet* a = LocalAttrs("ZC_Show_Window");
  if (!a || !a->Rare().window) return false;
  const auto& w = *a->Rare().window;
  // The order left, right, bottom, top is the one ZC_Set_Window stores; the array carries no
  // names, so the two must be changed together.
  if (l) *l = w[0];
  if (r) *r = w[1];
  if (b) *b = w[2];
  if (t) *t = w[3];
  return true;
} ZC_FAILS(false)
void ZC_Set_Window_Frame(const char* text) ZC_GUARDED {
  SetString(&RareAttributes::windowFrame, text, "ZC_Set_Window_Frame");
} ZC_FAILS()
void ZC_UnSet_Window_Frame(void) ZC_GUARDED {
  UnsetMember(&RareAttributes::windowFrame, "ZC_UnSet_Window_Frame");
} ZC_FAILS()
void ZC_Show_Window_Frame(char* text) ZC_GUARDED {
  ShowString(&RareAttributes::windowFrame, text, "ZC_Show_Window_Frame");
} ZC_FAILS()
void ZC_Set_Window_Pattern(const char* text) ZC_GUARDED {
  SetString(&RareAttributes::windowPattern, text, "ZC_Set_Window_Pattern");
} ZC_FAILS()
void ZC_UnSet_Window_Pattern(void) ZC_GUARDED {
  UnsetMember(&RareAttributes::windowPattern, "ZC_UnSet_Window_Pattern");
} ZC_FAILS()
void ZC_Show_Window_Pattern(char* text) ZC_GUARDED {
  ShowString(&RareAttributes::windowPattern, text, "ZC_Show_Window_Pattern");
} ZC_FAILS()
void ZC_PShow_Net_Window_Pattern(int count, const ZC_KEY* keys, char* text) ZC_GUARDED {
  NetString(&RareAttributes::windowPattern, "window pattern", count, keys, text, "ZC_PShow_Net_Window_Pattern");
} ZC_FAILS()

void ZC_Set_Handedness(const char* text) ZC_GUARDED {
  static const char* const R = "ZC_Set_Handedness";
  if (!CheckText(text, R)) return;
  // The canonical form is both compared and stored, so later readers meet just "left" or "right".
  // The report quotes the text as the caller wrote it.
  std::string h = CanonicalName(text);
  if (h != "left" && h != "right") {
    Report(category::kOptionText, specific::kUnknownName, kWarning,
           std::string("handedness is \"left\" or \"right\", not \"") + text + "\"", R);
    return;
  }
  if (Item* it = OpenItem(R)) EnsureAttributes(*it).EditRare().handedness = h;
} ZC_FAILS()
void ZC_UnSet_Handedness(void) ZC_GUARDED {
  UnsetMember(&RareAttributes::handedness, "ZC_UnSet_Handedness");
} ZC_FAILS()
void ZC_Show_Handedness(char* text) ZC_GUARDED {
  ShowString(&RareAttributes::handedness, text, "ZC_Show_Handedness");
} ZC_FAILS()
void ZC_PShow_Net_Handedness(int count, const ZC_KEY* keys, char* text) ZC_GUARDED {
  NetString(&RareAttributes::handedness, "handedness", count, keys, text, "ZC_PShow_Net_Handedness");
} ZC_FAILS()

void ZC_Set_Conditions(const char* text) ZC_GUARDED {
  static const char* const R = "ZC_Set_Conditions";
  if (!CheckText(text, R)) return;
  Item* it = OpenItem(R);
  if (!it) return;
  OptionError err;
  if (!EnsureAttributes(*it).SetConditions(text, &err)) ReportText(err, R);
} ZC_FAILS()
void ZC_UnSet_Conditions(void) ZC_GUARDED {
  Item* it = OpenItem("ZC_UnSet_Conditions");
  if (!it || !it->attrs) return;
  // Conditions are a plain list and not an on-demand slot, so they are cleared where the others
  // are reset. An item without a rare block has none to clear.
  if (RareAttributes* r = it->attrs->FindRare()) r->conditions.clear();
  NoteAttributeChange(*it);
} ZC_FAILS()
void ZC_UnSet_One_Condition(const char* name) ZC_GUARDED {
  static const char* const R = "ZC_UnSet_One_Condition";
  if (!CheckText(name, R)) return;
  Item* it = OpenItem(R);
  if (!it || !it->attrs) return;
  it->attrs->UnsetOneCondition(name);
  NoteAttributeChange(*it);
} ZC_FAILS()
void ZC_Show_Conditions(char* text) ZC_GUARDED {
  const AttributeSet* a = LocalAttrs("ZC_Show_Conditions");
  // Joined with commas and no blanks, the comma going in front of each condition but the first:
  // "a" and "b" give "a,b". With nothing open or no conditions the text is empty.
  std::string out;
  if (a)
    for (const auto& c : a->Rare().conditions) out += (out.empty() ? "" : ",") + c;
  Out(text, out, "ZC_Show_Conditions");
} ZC_FAILS()
void ZC_PShow_Net_Conditions(int count, const ZC_KEY* keys, char* text) ZC_GUARDED {
  static const char* const R = "ZC_PShow_Net_Conditions";
  std::vector<const Item*> chain;
  if (!NetFor(count, keys, R, chain)) return Clear(text);
  std::string out;
  // A named object, so that it lives through the whole loop. Written as a temporary inside the
  // range expression it could be destroyed before the first pass, leaving the loop with a dangling
  // list if conditions() returns a reference.
  Net net(chain);
  for (const auto& c : net.conditions()) out += (out.empty() ? "" : ",") + c;
  Out(text, out, R);
} ZC_FAILS()
void ZC_Set_Conditional_Action(const char* action, const char* condition) ZC_GUARDED {
  static const char* const R = "ZC_Set_Conditional_Action";
  if (!CheckText(action, R) || !CheckText(condition, R)) return;
  OptionList list;
  OptionError err;
  // The parsed list is not used further; parsing only proves that the action is a well-formed
  // option text. Action and condition are both checked before the item is touched, so a bad one of
  // either changes nothing.
  if (!ParseOptionList(action, list, &err)) return ReportText(err, R);
  if (!IsValidCondition(condition)) {
    Report(category::kOptionText, specific::kBadOptionText, kWarning, std::string("bad condition \"") + condition + "\"", R);
    return;
  }
  Item* it = OpenItem(R);
  if (!it) return;
  auto& acts = EnsureAttributes(*it).EditRare().conditionalActions;
  // The canonical name serves as the key, so spellings with the same canonical form count as one
  // action. Setting it again replaces its condition in place and keeps its position; a new action
  // goes to the end of the list.
  std::string a = CanonicalName(action);
  for (auto& p : acts)
    if (p.first == a) {
      p.second = condition;
      return;
    }
  acts.emplace_back(a, condition);
} ZC_FAILS()
void ZC_UnSet_Conditional_Actions(void) ZC_GUARDED {
  Item* it = OpenItem("ZC_UnSet_Conditional_Actions");
  if (!it || !it->attrs) return;
  if (RareAttributes* r = it->attrs->FindRare()) r->conditionalActions.clear();
  NoteAttributeChange(*it);
} ZC_FAILS()

void ZC_Set_Streaming_Mode(const char* text) ZC_GUARDED {
  SetString(&RareAttributes::streamingMode, text, "ZC_Set_Streaming_Mode");
} ZC_FAILS()
void ZC_UnSet_Streaming_Mode(void) ZC_GUARDED {
  UnsetMember(&RareAttributes::streamingMode, "ZC_UnSet_Streaming_Mode");
} ZC_FAILS()
void ZC_Show_Streaming_Mode(char* text) ZC_GUARDED {
  ShowString(&RareAttributes::streamingMode, text, "ZC_Show_Streaming_Mode");
} ZC_FAILS()
void ZC_Set_Geometry_Options(const char* text) ZC_GUARDED {
  // Takes the generic way through SetTree: the options merge with those already set, and a bad
  // text leaves them unchanged.
  SetTreeOpen(&RareAttributes::geometryOptions, text, "ZC_Set_Geometry_Options");
} ZC_FAILS()
void ZC_UnSet_Geometry_Options(void) ZC_GUARDED {
  UnsetTree(OpenItem("ZC_UnSet_Geometry_Options"), &RareAttributes::geometryOptions);
} ZC_FAILS()
void ZC_Show_Geometry_Options(char* text) ZC_GUARDED {
  ShowTree(&RareAttributes::geometryOptions, text, "ZC_Show_Geometry_Options");
} ZC_FAILS()

}  // extern "C"
