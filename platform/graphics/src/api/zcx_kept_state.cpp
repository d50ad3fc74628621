// A segment's own state kept across a change that may fail (a file read into it) and put back after.
#include "zelvar/zcx.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "api/call_guard.h"
#include "attrs/attribute_set.h"
#include "attrs/user_data.h"
#include "core/database.h"
#include "defs/definitions.h"
#include "render/drivers.h"

using namespace zelvar;

namespace {

struct Kept {
  Key segment = kNoKey;  // original key: a renumbering in between does not lose it
  AttributeSetPtr attrs;
  UserDataPtr user;
  std::unique_ptr<defs::Scope> definitions;
};

struct Table {
  std::mutex lock;
  long next = 1;
  std::map<long, Kept> kept;
};
Table& table() {
  static Table t;
  return t;
}

}  // namespace

extern "C" {

long ZCX_Keep_Segment_State(ZC_KEY key) ZC_GUARDED {
  // Silent: a read checks its key itself, and says so in its own words.
  Item* item =
      key >= INT32_MIN && key <= INT32_MAX ? Database::get().resolve(static_cast<Key>(key)) : nullptr;
  if (!item || item->dead || item->kind != Kind::Segment) return 0;
  auto* s = static_cast<Segment*>(item);
  Kept k;
  k.segment = s->original;
  if (s->attrs) k.attrs = cloneAttributes(*s->attrs);
  if (s->user) k.user = cloneUserData(*s->user);
  if (const defs::Scope* scope = defs::scopeOf(*s, false))
    k.definitions = std::make_unique<defs::Scope>(*scope);
  Table& t = table();
  const std::lock_guard<std::mutex> hold(t.lock);
  const long handle = t.next++;
  t.kept.emplace(handle, std::move(k));
  return handle;
} ZC_FAILS(0)

void ZCX_End_Kept_Segment_State(long handle, int restore) ZC_GUARDED {
  Kept k;
  {
    Table& t = table();
    const std::lock_guard<std::mutex> hold(t.lock);
    const auto found = t.kept.find(handle);
    if (found == t.kept.end()) return;
    k = std::move(found->second);
    t.kept.erase(found);
  }
  if (!restore) return;
  Item* item = Database::get().byOriginal(k.segment);
  if (!item || item->dead || item->kind != Kind::Segment) return;
  auto* s = static_cast<Segment*>(item);
  // Moved in whole: the segment never holds half of either state.
  s->attrs = std::move(k.attrs);
  s->user = std::move(k.user);
  if (k.definitions || defs::scopeOf(*s, false)) s->editExtras().definitions = std::move(k.definitions);
  Database::get().changed(*s);
  render::noteSceneChange();
} ZC_FAILS()

}  // extern "C"
