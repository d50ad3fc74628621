/*
 * Keeps named definitions in plain vectors searched from the front: one global set, plus a Scope
 * stored in a segment's extras once it has definitions of its own. Lookups of textures, shaders
 * and named styles share one template that goes from the nearest scope out to the global one, and
 * the first match wins. Static initialisation registers the named-style resolver and a database
 * reset hook that empties the global set.
 */
#include "defs/definitions.h"

#include "attrs/net.h"
#include "core/database.h"
#include "options/option_parser.h"

namespace zelvar {
namespace defs {

namespace {

struct Globals {
  Scope scope;
  std::vector<Definition> glyphs, lineStyles;
};
Globals& globals() {
  static Globals g;
  return g;
}

const Segment* resolveNamedStyle(const std::string& name, const Segment* scope) {
  const Definition* d = findNamedStyle(name, scope);
  if (!d) return nullptr;
  // The definition holds a key rather than a pointer, so a target that is gone, dead or not a
  // segment gives null.
  const Item* it = Database::get().byOriginal(d->target);
  return it && it->kind == Kind::Segment && !it->dead ? static_cast<const Segment*>(it) : nullptr;
}

void clearAll() { globals() = Globals(); }

struct Registration {
  Registration() {
    SetNamedStyleResolver(&resolveNamedStyle);
    Database::addResetHook(&clearAll);
  }
} g_registration;

}  // namespace

Scope& globalScope() { return globals().scope; }
std::vector<Definition>& glyphs() { return globals().glyphs; }
std::vector<Definition>& lineStyles() { return globals().lineStyles; }

Scope* scopeOf(Segment& seg, bool create) {
  if (auto* s = dynamic_cast<Scope*>(seg.extras().definitions.get())) return s;
  if (!create) return nullptr;
  auto s = std::make_unique<Scope>();
  Scope* raw = s.get();
  seg.editExtras().definitions = std::move(s);
  return raw;
}

void define(std::vector<Definition>& list, Definition d) {
  // A match is overwritten whole, spelling included, and keeps its index: "Red" defined over "red"
  // leaves one entry, "Red".
  for (Definition& e : list)
    if (EqualsIgnoreCase(e.name, d.name)) {
      e = std::move(d);
      return;
    }
  list.push_back(std::move(d));
}

bool undefine(std::vector<Definition>& list, const std::string& name) {
  for (auto it = list.begin(); it != list.end(); ++it)
    if (EqualsIgnoreCase(it->name, name)) {
      list.erase(it);
      return true;
    }
  return false;
}

// The result points into the list, so a later define or undefine on that list can invalidate it.
const Definition* find(const std::vector<Definition>& list, const std::string& name) {
  for (const Definition& e : list)
    if (EqualsIgnoreCase(e.name, Trim(name))) return &e;
  return nullptr;
}

namespace {
template <class M>
const Definition* findLocal(M member, const std::string& name, const Segment& s) {
  if (auto* sc = dynamic_cast<const Scope*>(s.extras().definitions.get())) return find(sc->*member, name);
  return nullptr;
}

template <class M>
const Definition* findScoped(M member, const std::string& name, const Segment* scope, DrawPath path = {}) {
  for (const Segment* s = scope; s; s = s->owner)
    if (const Definition* d = findLocal(member, name, *s)) return d;
  // Runs backwards, so the innermost drawer is asked first: with a count of 3, items 2, 1, 0.
  // Includes and references are passed over.
  for (size_t i = path.count; i-- > 0;)
    if (const Item* it = path.items[i]; it && it->kind == Kind::Segment)
      if (const Definition* d = findLocal(member, name, static_cast<const Segment&>(*it))) return d;
  return find(globalScope().*member, name);
}
}  // namespace

const Definition* findTexture(const std::string& name, const Segment* scope, DrawPath path) {
  return findScoped(&Scope::textures, name, scope, path);
}
const Definition* findShader(const std::string& name, const Segment* scope) {
  return findScoped(&Scope::shaders, name, scope);
}
const Definition* findNamedStyle(const std::string& name, const Segment* scope) {
  return findScoped(&Scope::namedStyles, name, scope);
}

}  // namespace defs
}  // namespace zelvar
