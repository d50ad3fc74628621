/*
 * Gives segments, includes and geometry small running numbers, so that the two ends of a stream
 * can name the same object although their own keys differ. Two hash maps, key to ident and ident
 * to key, are changed together. Handlers placed in a toolkit call TakeIdent as records are written
 * or executed, while the segment walks number or release what a scene already holds. No ident
 * travels with a record here: the ends agree only if they start from the same count and take
 * idents in the same order.
 */
#include "core/ZSharedKey.h"

#include <cstdlib>
#include <new>
#include <type_traits>
#include <vector>

#include "foundation/vhash.h"
#include "zelvar/zc.h"
#include "zelvar_stream/records.h"

namespace {

// Small to start with: the tables grow as keys are numbered, and every view and every reset makes two
// (clearing two large tables cost more than a small peer message's whole replay).
const int kBuckets = 64;

vhash_t* makeMap() { return vhash_create(kBuckets, std::malloc, std::free); }

// The stored pointer is really a number, and 0 means no entry. That is why idents start at 1 and
// key 0 is refused.
long lookup(vhash_t* map, long k) {
  return map ? static_cast<long>(reinterpret_cast<intptr_t>(vhash_lookup(map, static_cast<vhash_key_t>(k)))) : 0;
}

void* asItem(long v) { return reinterpret_cast<void*>(static_cast<intptr_t>(v)); }

// What every numbering handler shares: the table it numbers for, so that a table can take its
// handlers back out of a toolkit before it goes.
struct ZsfSharedKeyBinding {
  // The virtual destructor also makes the type polymorphic, which the dynamic_cast in uninstall
  // needs.
  virtual ~ZsfSharedKeyBinding() = default;
  // Not owned. Null makes the handler work like a plain one that takes no idents.
  ZSharedKey* m_Table = nullptr;
};

// A toolkit handler that numbers what it writes or creates. The sender takes the ident when a record is
// fully written (Write may answer pending and be called again for the same object), the receiver when
// it is executed: both then see the same records in the same order.
template <class Base>
class ZsfSharedKeyHandler : public Base, public ZsfSharedKeyBinding {
 public:
  using Base::Base;
  using ZsfSharedKeyBinding::m_Table;

  // Some handler classes are built from an opcode and others from nothing, so the choice is made
  // at compile time. Null means out of memory.
  static ZsfSharedKeyHandler* Make(int opcode, ZSharedKey* table) {
    ZsfSharedKeyHandler* h = nullptr;
    try {
      if constexpr (std::is_constructible_v<Base, int>)
        h = new ZsfSharedKeyHandler(opcode);
      else
        h = new ZsfSharedKeyHandler();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    h->m_Table = table;
    return h;
  }

  // Write() is not given the key, so it is remembered here; the overload below does the same for
  // the other way in.
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant) override {
    TK_Status s = Base::Interpret(tk, key, variant);
    m_InterpretedKey = key;
    return s;
  }
  TK_Status Interpret(BStreamFileToolkit& tk, long key, const char* special) override {
    TK_Status s = Base::Interpret(tk, key, special);
    m_InterpretedKey = key;
    return s;
  }

  TK_Status Write(BStreamFileToolkit& tk) override {
    TK_Status s = Base::Write(tk);
    if (s == TK_Normal && m_Table) m_Table->TakeIdent(m_InterpretedKey);
    return s;
  }

  TK_Status Execute(BStreamFileToolkit& tk) override {
    TK_Status s = Base::Execute(tk);
    // Only a record that made exactly one key can be mapped. With none or several, -1 uses up an
    // ident without an entry, which keeps the count in step with the sender.
    if (s == TK_Normal && m_Table) m_Table->TakeIdent(tk.GetLastKeyCount() == 1 ? tk.GetLastKey(0) : -1);
    return s;
  }

  // The copy numbers for the same table, so cloned handlers go on with the same count.
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** out) const override {
    ZsfSharedKeyHandler* h = Make(this->Opcode(), m_Table);
    if (out) *out = h;
    return h ? TK_Normal : tk.Error("out of memory cloning a handler");
  }

 private:
  long m_InterpretedKey = -1;
};

// Each primitive of the record is an object of its own and takes its own ident.
template <>
class ZsfSharedKeyHandler<ZTK_PolyPolypoint> : public ZTK_PolyPolypoint, public ZsfSharedKeyBinding {
 public:
  static ZsfSharedKeyHandler* Make(int, ZSharedKey* table) {
    ZsfSharedKeyHandler* h = nullptr;
    try {
      h = new ZsfSharedKeyHandler();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    h->m_Table = table;
    return h;
  }
  TK_Status Write(BStreamFileToolkit& tk) override { return number(ZTK_PolyPolypoint::Write(tk)); }
  TK_Status Execute(BStreamFileToolkit& tk) override { return number(ZTK_PolyPolypoint::Execute(tk)); }
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** out) const override {
    ZsfSharedKeyHandler* h = Make(0, m_Table);
    if (out) *out = h;
    return h ? TK_Normal : tk.Error("out of memory cloning a handler");
  }

 private:
  // Takes one ident per primitive, and only when the whole record is done. Three primitives with
  // two known keys take three idents, the last without a key.
  TK_Status number(TK_Status s) {
    if (s != TK_Normal || !m_Table) return s;
    const std::size_t n = m_primitive_count > 0 ? static_cast<std::size_t>(m_primitive_count) : 0;
    for (std::size_t i = 0; i < n; ++i) m_Table->TakeIdent(i < m_keys.size() ? m_keys[i] : -1);
    return s;
  }
};

template <class Base>
bool install(ZStreamFileToolkit* tk, int opcode, ZSharedKey* table) {
  auto* h = ZsfSharedKeyHandler<Base>::Make(opcode, table);
  return h && tk->SetOpcodeHandler(opcode, h) == TK_Normal;
}

// A plain handler in place of a numbering one bound to table.
template <class Base>
bool uninstall(ZStreamFileToolkit* tk, int opcode, ZSharedKey* table) {
  // Asking for the binding finds a numbering handler whatever its base class is. Plain handlers
  // and those of another table stay in place.
  auto* bound = dynamic_cast<ZsfSharedKeyBinding*>(tk->GetOpcodeHandler(opcode));
  if (!bound || bound->m_Table != table) return false;
  try {
    if constexpr (std::is_constructible_v<Base, int>)
      tk->SetOpcodeHandler(opcode, new Base(opcode));
    else
      tk->SetOpcodeHandler(opcode, new Base());
  } catch (const std::bad_alloc&) {
    bound->m_Table = nullptr;  // numbers nothing from now on
  }
  return true;
}

// The record kinds that give idents, in installation order, with their opcodes.
template <class Visit>
void eachRecordKind(Visit&& visit) {
  // The null pointers are never followed; they only carry the type to the visitor. Setup and
  // removal share this list, so a kind added here is covered by both.
  visit(static_cast<ZTK_Shell*>(nullptr), TKE_Shell);
  visit(static_cast<ZTK_Open_Segment*>(nullptr), TKE_Open_Segment);
  visit(static_cast<ZTK_Referenced_Segment*>(nullptr), TKE_Include_Segment);
  visit(static_cast<ZTK_Referenced_Segment*>(nullptr), TKE_Style_Segment);
  visit(static_cast<ZTK_Circle*>(nullptr), TKE_Circle);
  visit(static_cast<ZTK_Circle*>(nullptr), TKE_Circular_Arc);
  visit(static_cast<ZTK_Circle*>(nullptr), TKE_Circular_Chord);
  visit(static_cast<ZTK_Circle*>(nullptr), TKE_Circular_Wedge);
  visit(static_cast<ZTK_Ellipse*>(nullptr), TKE_Ellipse);
  visit(static_cast<ZTK_Ellipse*>(nullptr), TKE_Elliptical_Arc);
  visit(static_cast<ZTK_Grid*>(nullptr), TKE_Grid);
  visit(static_cast<ZTK_Image*>(nullptr), TKE_Image);
  visit(static_cast<ZTK_Line*>(nullptr), TKE_Line);
  visit(static_cast<ZTK_Polypoint*>(nullptr), TKE_Polyline);
  visit(static_cast<ZTK_PolyPolypoint*>(nullptr), TKE_PolyPolypoint);
  visit(static_cast<ZTK_Polypoint*>(nullptr), TKE_Polygon);
  visit(static_cast<ZTK_Point*>(nullptr), TKE_Marker);
  visit(static_cast<ZTK_Point*>(nullptr), TKE_Distant_Light);
  visit(static_cast<ZTK_Point*>(nullptr), TKE_Local_Light);
  visit(static_cast<ZTK_Spot_Light*>(nullptr), TKE_Spot_Light);
  visit(static_cast<ZTK_Area_Light*>(nullptr), TKE_Area_Light);
  visit(static_cast<ZTK_Mesh*>(nullptr), TKE_Mesh);
  visit(static_cast<ZTK_NURBS_Curve*>(nullptr), TKE_NURBS_Curve);
  visit(static_cast<ZTK_Cutting_Plane*>(nullptr), TKE_Cutting_Plane);
  visit(static_cast<ZTK_Text*>(nullptr), TKE_Text);
  visit(static_cast<ZTK_Text*>(nullptr), TKE_Text_With_Encoding);
}

}  // namespace

ZSharedKey::ZSharedKey() : m_NextIdent(1), m_KeyToIdent(makeMap()), m_IdentToKey(makeMap()) {}

// Frees only the maps. Handlers still installed keep a raw pointer to this table, so
// RemoveFromStreamToolkit has to be called first.
ZSharedKey::~ZSharedKey() {
  if (m_KeyToIdent) vhash_delete(m_KeyToIdent);
  if (m_IdentToKey) vhash_delete(m_IdentToKey);
}

// Idents start again at 1 and may soon name other objects, so both ends have to reset at the same
// point of the stream.
void ZSharedKey::Reset() {
  m_NextIdent = 1;
  if (m_KeyToIdent) vhash_delete(m_KeyToIdent);
  if (m_IdentToKey) vhash_delete(m_IdentToKey);
  m_KeyToIdent = makeMap();
  m_IdentToKey = makeMap();
}

// Returns 0, and uses up no number, for key 0 or -1, for missing maps and for a key that already
// has an ident.
long ZSharedKey::AssociateKey(long key) {
  if (key == -1 || key == 0 || !m_KeyToIdent || !m_IdentToKey || lookup(m_KeyToIdent, key) != 0) return 0;
  const long ident = m_NextIdent++;
  vhash_insert(m_KeyToIdent, static_cast<vhash_key_t>(key), asItem(ident));
  vhash_insert(m_IdentToKey, static_cast<vhash_key_t>(ident), asItem(key));
  return ident;
}

// The freed ident is not given out again before a Reset, since m_NextIdent stays where it is.
bool ZSharedKey::DisAssociateKey(long key) {
  const long ident = lookup(m_KeyToIdent, key);
  if (ident == 0) return false;
  vhash_remove(m_KeyToIdent, static_cast<vhash_key_t>(key));
  vhash_remove(m_IdentToKey, static_cast<vhash_key_t>(ident));
  return true;
}

// A key that is already numbered gets a fresh ident, because AssociateKey alone would refuse it
// and the count would fall behind. With key 70 at ident 3 and 8 next, the entry for 3 goes, 70
// gets 8 and 9 is next.
long ZSharedKey::TakeIdent(long key) {
  if (key != -1 && key != 0) {
    DisAssociateKey(key);
    return AssociateKey(key);
  }
  return m_NextIdent++;
}

long ZSharedKey::GetKeyFromIdent(long ident) const { return ident == 0 ? 0 : lookup(m_IdentToKey, ident); }

long ZSharedKey::GetIdentFromKey(long key) const { return key == 0 || key == -1 ? 0 : lookup(m_KeyToIdent, key); }

// Gathers the keys first and calls f only after the search has ended. A null path stands for the
// open segment, which comes first, followed by everything below it; with a path, only what the
// search finds is visited. The order of the visits decides the idents.
template <class F>
void ZSharedKey::walkSegment(const char* path, F&& f) {
  std::vector<long> keys;
  const char* search = path;
  if (!path) {
    keys.push_back(ZC_Open_Segment("."));
    ZC_Close_Segment();
    search = "./...";
  }
  ZC_Begin_Contents_Search(search, "segment, include, geometry");
  char type[64];
  ZC_KEY key = -1;
  while (ZC_Find_Contents(type, &key)) keys.push_back(key);
  ZC_End_Contents_Search();
  for (long k : keys) f(k);
}

// Keys that already have an ident keep it, so a second walk numbers only what is new.
void ZSharedKey::AssociateKeysInSegment(const char* path) {
  walkSegment(path, [this](long k) { AssociateKey(k); });
}

void ZSharedKey::DisAssociateKeysInSegment(const char* path) {
  walkSegment(path, [this](long k) { DisAssociateKey(k); });
}

void ZSharedKey::SetupStreamToolkit(ZStreamFileToolkit* tk) {
  if (!tk) return;
  eachRecordKind([&](auto* kind, int opcode) { install<std::remove_pointer_t<decltype(kind)>>(tk, opcode, this); });
}

void ZSharedKey::RemoveFromStreamToolkit(ZStreamFileToolkit* tk) {
  if (!tk) return;
  eachRecordKind([&](auto* kind, int opcode) { uninstall<std::remove_pointer_t<decltype(kind)>>(tk, opcode, this); });
}
