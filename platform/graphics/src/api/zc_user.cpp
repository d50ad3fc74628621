// C calls for user options, indices, values and data: argument checks, reports, one call into src/attrs.
#include "zelvar/zc_user.h"

#include <cstring>

#include "api/call_guard.h"
#include "attrs/net.h"
#include "attrs/user_data.h"
#include "core/database.h"
#include "system/errors.h"
#include "system/text_out.h"

using namespace zelvar;

namespace {

// This is 1073741824 bytes, which still fits a 32-bit long. ZC_Set_User_Data tests a size against
// it before it copies anything.
constexpr long kMaxUserData = 1L << 30;  // one item's data; more is a caller's mistake

void Report(int cat, int spec, int sev, const std::string& msg, const char* routine) {
  reportError(cat, spec, sev, msg, routine);
}

bool CheckText(const void* text, const char* routine) {
  if (text) return true;
  Report(category::kAttributes, specific::kBadArgument, kError, "null text", routine);
  return false;
}

// Reports an error when nothing is open, so a caller that gets null just returns and adds no
// report of its own.
Item* OpenItem(const char* routine) {
  Item* it = Database::get().open().currentItem();
  if (!it) Report(category::kOpenClose, specific::kNothingOpen, kError, "nothing is open", routine);
  return it;
}

// Null has two meanings: nothing is open, which OpenItem has reported, or the open item carries no
// user data, which is normal and silent. The show calls answer both alike, with an empty text, 0
// or false.
const UserData* LocalUser(const char* routine) {
  Item* it = OpenItem(routine);
  return it ? it->user.get() : nullptr;
}

// Fills chain with the items of a key path. A count of 0 needs no keys, and its failure is
// reported as nothing being open; with a positive count the keys must be there, and a failure is
// reported as an invalid key. On false the report has been made, so callers just return.
bool NetFor(int count, const ZC_KEY* keys, const char* routine, std::vector<const Item*>& chain) {
  if (count < 0 || (count > 0 && !keys)) {
    Report(category::kKeys, specific::kBadArgument, kError, "bad key path", routine);
    return false;
  }
  if (!ExpandKeyPath(count, keys, chain)) {
    Report(category::kKeys, count == 0 ? specific::kNothingOpen : specific::kInvalidKey, kError,
           count == 0 ? "nothing is open" : "a key of the path names nothing", routine);
    return false;
  }
  return true;
}

// Callers size their buffers with the length calls, so these texts are written whole.
void OutWhole(char* out, const std::string& text, const char* routine) {
  // The limit is the text's own size plus one for the terminator, so a text of 5 bytes needs 6 in
  // the caller's buffer.
  writeText(out, text, routine, text.size() + 1);
}

// Writes UTF-16 units and a closing 0, so the buffer needs one unit more than Len16 gives for the
// same text. A null buffer is skipped.
void Out16(unsigned short* out, const std::string& text) {
  if (!out) return;
  std::u16string w = Utf8ToUtf16(text);
  for (size_t i = 0; i < w.size(); ++i) out[i] = static_cast<unsigned short>(w[i]);
  out[w.size()] = 0;
}

// Callers pass s through CheckText first, as there is no null test here. The units are copied one
// by one because unsigned short and char16_t are distinct types, whose pointers do not convert.
std::string From16(const unsigned short* s) {
  size_t n = Utf16Length(s);
  std::u16string w(n, u'\0');
  for (size_t i = 0; i < n; ++i) w[i] = static_cast<char16_t>(s[i]);
  return Utf16ToUtf8(w);
}

// Counts 16-bit units without the terminator, not bytes: an e with an acute accent is 2 bytes in
// UTF-8 but 1 unit here, and a character beyond U+FFFF is 4 bytes and 2 units.
int Len16(const std::string& text) { return static_cast<int>(Utf8ToUtf16(text).size()); }

void SetOptionsText(const std::string& text, const char* routine) {
  Item* it = OpenItem(routine);
  if (!it) return;
  UserData& u = EnsureUserData(*it);
  OptionError err;
  // The parser's own category and severity go into the report; the specific code is the same for
  // every refused text.
  if (!u.SetOptions(text, &err))
    Report(err.category, specific::kBadOptionText, err.severity, err.message, routine);
}

// Gives an empty text when nothing is open, when the option is not set and when its value is
// empty, so callers cannot tell these apart by the result. The value is copied out, so it outlives
// a later change of the user data.
std::string LocalOption(const std::string& name, const char* routine) {
  const UserData* u = LocalUser(routine);
  const std::string* v = u ? u->FindOption(name) : nullptr;
  return v ? *v : std::string();
}

// Leaves out as it was when the path fails, after NetFor has reported why. On success it holds
// name and value pairs, which NetOne searches or ShowOptionList turns into one text.
bool NetOptions(int count, const ZC_KEY* keys, const char* routine, std::vector<std::pair<std::string, std::string>>& out) {
  std::vector<const Item*> chain;
  if (!NetFor(count, keys, routine, chain)) return false;
  out = Net(chain).UserOptions();
  return true;
}

// Trims the asked name and compares without regard to case, so " Color " finds color. The first
// match wins, and a name not in the list gives an empty text.
std::string NetOne(const std::vector<std::pair<std::string, std::string>>& opts, const std::string& name) {
  std::string n = Trim(name);
  for (const auto& [k, v] : opts)
    if (EqualsIgnoreCase(k, n)) return v;
  return std::string();
}

}  // namespace

extern "C" {

// ---- user options ----

void ZC_Set_User_Options(const char* text) ZC_GUARDED {
  if (CheckText(text, "ZC_Set_User_Options")) SetOptionsText(text, "ZC_Set_User_Options");
} ZC_FAILS()

void ZC_UnSet_User_Options(void) ZC_GUARDED {
  Item* it = OpenItem("ZC_UnSet_User_Options");
  // An item without user data has no options to drop, so none is made for it here.
  if (it && it->user) it->user->UnsetOptions();
} ZC_FAILS()

void ZC_UnSet_One_User_Option(const char* name) ZC_GUARDED {
  if (!CheckText(name, "ZC_UnSet_One_User_Option")) return;
  Item* it = OpenItem("ZC_UnSet_One_User_Option");
  if (it && it->user) it->user->UnsetOneOption(name);
} ZC_FAILS()

void ZC_Show_User_Options(char* text) ZC_GUARDED {
  const UserData* u = LocalUser("ZC_Show_User_Options");
  // The buffer gets an empty text even when nothing is open, so the caller can read it after a
  // failed call.
  OutWhole(text, u ? u->ShowOptions() : std::string(), "ZC_Show_User_Options");
} ZC_FAILS()

void ZC_Show_User_Options_Length(int* length) ZC_GUARDED {
  const UserData* u = LocalUser("ZC_Show_User_Options_Length");
  // The terminator is not counted: a length of 5 calls for a buffer of 6 bytes.
  if (length) *length = u ? static_cast<int>(u->ShowOptions().size()) : 0;
} ZC_FAILS()

void ZC_Show_One_User_Option(const char* name, char* value) ZC_GUARDED {
  static const char* const R = "ZC_Show_One_User_Option";
  // A null name is reported and still leaves an empty text in value.
  if (!CheckText(name, R)) return OutWhole(value, "", R);
  OutWhole(value, LocalOption(name, R), R);
} ZC_FAILS()

void ZC_Show_One_User_Option_Length(const char* name, int* length) ZC_GUARDED {
  static const char* const R = "ZC_Show_One_User_Option_Length";
  if (!CheckText(name, R)) return;
  if (length) *length = static_cast<int>(LocalOption(name, R).size());
} ZC_FAILS()

void ZC_PShow_Net_User_Options(int count, const ZC_KEY* keys, char* text) ZC_GUARDED {
  static const char* const R = "ZC_PShow_Net_User_Options";
  std::vector<std::pair<std::string, std::string>> opts;
  OutWhole(text, NetOptions(count, keys, R, opts) ? UserData::ShowOptionList(opts) : std::string(), R);
} ZC_FAILS()

void ZC_PShow_Net_User_Opt_Length(int count, const ZC_KEY* keys, int* length) ZC_GUARDED {
  std::vector<std::pair<std::string, std::string>> opts;
  // NetOptions stands first so that a bad path is reported even when length is null. On failure
  // length keeps its old value.
  if (NetOptions(count, keys, "ZC_PShow_Net_User_Opt_Length", opts) && length)
    *length = static_cast<int>(UserData::ShowOptionList(opts).size());
} ZC_FAILS()

void ZC_PShow_One_Net_User_Option(int count, const ZC_KEY* keys, const char* name, char* value) ZC_GUARDED {
  static const char* const R = "ZC_PShow_One_Net_User_Option";
  std::vector<std::pair<std::string, std::string>> opts;
  // The name is tested first, and a null one stops the path from being expanded, so these two
  // checks give one report at most.
  if (!CheckText(name, R) || !NetOptions(count, keys, R, opts)) return OutWhole(value, "", R);
  OutWhole(value, NetOne(opts, name), R);
} ZC_FAILS()

void ZC_PShow_One_Net_User_Opt_Len(int count, const ZC_KEY* keys, const char* name, int* length) ZC_GUARDED {
  static const char* const R = "ZC_PShow_One_Net_User_Opt_Len";
  std::vector<std::pair<std::string, std::string>> opts;
  if (!CheckText(name, R) || !NetOptions(count, keys, R, opts)) return;
  if (length) *length = static_cast<int>(NetOne(opts, name).size());
} ZC_FAILS()

// ---- 16-bit forms ----

void ZC_Set_Unicode_Options(const unsigned short* text) ZC_GUARDED {
  // The pointer is checked before From16 reads it; from there on the text goes the same way as the
  // 8-bit form.
  if (CheckText(text, "ZC_Set_Unicode_Options")) SetOptionsText(From16(text), "ZC_Set_Unicode_Options");
} ZC_FAILS()

void ZC_Show_Unicode_Options(unsigned short* text) ZC_GUARDED {
  const UserData* u = LocalUser("ZC_Show_Unicode_Options");
  Out16(text, u ? u->ShowOptions() : std::string());
} ZC_FAILS()

void ZC_Show_Unicode_Options_Length(int* length) ZC_GUARDED {
  const UserData* u = LocalUser("ZC_Show_Unicode_Options_Length");
  if (length) *length = u ? Len16(u->ShowOptions()) : 0;
} ZC_FAILS()

void ZC_Show_One_Unicode_Option(const unsigned short* name, unsigned short* value) ZC_GUARDED {
  static const char* const R = "ZC_Show_One_Unicode_Option";
  if (!CheckText(name, R)) return Out16(value, "");
  Out16(value, LocalOption(From16(name), R));
} ZC_FAILS()

void ZC_Show_One_Uni_Option_Length(const unsigned short* name, int* length) ZC_GUARDED {
  static const char* const R = "ZC_Show_One_Uni_Option_Length";
  if (!CheckText(name, R)) return;
  if (length) *length = Len16(LocalOption(From16(name), R));
} ZC_FAILS()

void ZC_PShow_Net_Unicode_Options(int count, const ZC_KEY* keys, unsigned short* text) ZC_GUARDED {
  std::vector<std::pair<std::string, std::string>> opts;
  Out16(text, NetOptions(count, keys, "ZC_PShow_Net_Unicode_Options", opts) ? UserData::ShowOptionList(opts)
                                                                           : std::string());
} ZC_FAILS()

void ZC_PShow_Net_Unicode_Opt_Length(int count, const ZC_KEY* keys, int* length) ZC_GUARDED {
  std::vector<std::pair<std::string, std::string>> opts;
  if (NetOptions(count, keys, "ZC_PShow_Net_Unicode_Opt_Length", opts) && length)
    *length = Len16(UserData::ShowOptionList(opts));
} ZC_FAILS()

void ZC_PShow_One_Net_Unicode_Opt(int count, const ZC_KEY* keys, const unsigned short* name,
                                  unsigned short* value) ZC_GUARDED {
  static const char* const R = "ZC_PShow_One_Net_Unicode_Opt";
  std::vector<std::pair<std::string, std::string>> opts;
  if (!CheckText(name, R) || !NetOptions(count, keys, R, opts)) return Out16(value, "");
  // The name becomes UTF-8 to be compared with the stored pairs, and the value found is turned
  // back into 16-bit units on its way out.
  Out16(value, NetOne(opts, From16(name)));
} ZC_FAILS()

void ZC_PShow_One_Net_Uni_Opt_Len(int count, const ZC_KEY* keys, const unsigned short* name,
                                  int* length) ZC_GUARDED {
  static const char* const R = "ZC_PShow_One_Net_Uni_Opt_Len";
  std::vector<std::pair<std::string, std::string>> opts;
  if (!CheckText(name, R) || !NetOptions(count, keys, R, opts)) return;
  if (length) *length = Len16(NetOne(opts, From16(name)));
} ZC_FAILS()

// ---- user indices ----

void ZC_Set_User_Index(long index, long value) ZC_GUARDED {
  // A second call with the same index replaces the value.
  if (Item* it = OpenItem("ZC_Set_User_Index")) EnsureUserData(*it).indices[index] = value;
} ZC_FAILS()

void ZC_UnSet_One_User_Index(long index) ZC_GUARDED {
  Item* it = OpenItem("ZC_UnSet_One_User_Index");
  if (it && it->user) it->user->indices.erase(index);
} ZC_FAILS()

bool ZC_Show_One_User_Index(long index, long* value) ZC_GUARDED {
  const UserData* u = LocalUser("ZC_Show_One_User_Index");
  // False covers nothing open, no user data and an index that is not set, and value is left alone
  // in these cases. A caller that just wants to know whether the index exists may pass null for
  // value.
  if (!u) return false;
  auto it = u->indices.find(index);
  if (it == u->indices.end()) return false;
  if (value) *value = it->second;
  return true;
} ZC_FAILS(false)

bool ZC_PShow_One_Net_User_Index(int count, const ZC_KEY* keys, long index, long* value) ZC_GUARDED {
  std::vector<const Item*> chain;
  if (!NetFor(count, keys, "ZC_PShow_One_Net_User_Index", chain)) return false;
  // The lookup writes to a local, so value is untouched when the index is not found.
  long v = 0;
  if (!Net(chain).UserIndex(index, v)) return false;
  if (value) *value = v;
  return true;
} ZC_FAILS(false)

// ---- user value ----

void ZC_Set_User_Value(long value) ZC_GUARDED {
  if (Item* it = OpenItem("ZC_Set_User_Value")) {
    UserData& u = EnsureUserData(*it);
    u.hasValue = true;
    u.value = value;
  }
} ZC_FAILS()

void ZC_UnSet_User_Value(void) ZC_GUARDED {
  Item* it = OpenItem("ZC_UnSet_User_Value");
  if (it && it->user) {
    it->user->hasValue = false;
    it->user->value = 0;
  }
} ZC_FAILS()

void ZC_Show_User_Value(long* value) ZC_GUARDED {
  const UserData* u = LocalUser("ZC_Show_User_Value");
  // An unset value and a stored 0 both come out as 0.
  if (value) *value = u && u->hasValue ? u->value : 0;
} ZC_FAILS()

// ---- user data ----

void ZC_Set_User_Data(long index, const void* data, long size) ZC_GUARDED {
  static const char* const R = "ZC_Set_User_Data";
  // A size of 0 with null data is allowed and stores an empty block under the index. The check
  // stands before OpenItem, so bad arguments are reported whether or not something is open.
  if (size < 0 || size > kMaxUserData || (size > 0 && !data)) {
    Report(category::kAttributes, specific::kBadArgument, kError, "bad user data size or pointer", R);
    return;
  }
  Item* it = OpenItem(R);
  if (!it) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The bytes are copied, so the caller may free its own at once; data already under this index is
  // replaced whole.
  EnsureUserData(*it).data[index] = std::vector<uint8_t>(bytes, bytes + size);
} ZC_FAILS()

long ZC_Show_One_User_Data(long index, void* data, long capacity) ZC_GUARDED {
  static const char* const R = "ZC_Show_One_User_Data";
  // A capacity of 0 with a null buffer passes, which lets a caller ask for the size first.
  if (capacity < 0 || (capacity > 0 && !data)) {
    Report(category::kAttributes, specific::kBadArgument, kError, "bad capacity or buffer", R);
    return 0;
  }
  const UserData* u = LocalUser(R);
  if (!u) return 0;
  auto it = u->data.find(index);
  if (it == u->data.end()) return 0;
  long size = static_cast<long>(it->second.size());
  long n = size < capacity ? size : capacity;
  if (n > 0) std::memcpy(data, it->second.data(), static_cast<size_t>(n));
  // A negative result says the data was cut and gives its full size: 10 stored bytes with capacity
  // 4 copy 4 and return -10, while capacity 10 returns 10. An empty block returns 0, as an index
  // with no data does.
  return size <= capacity ? size : -size;
} ZC_FAILS(0)

void ZC_Show_User_Data_Indices(int* count, long* indices) ZC_GUARDED {
  const UserData* u = LocalUser("ZC_Show_User_Data_Indices");
  int n = 0;
  if (u)
    for (const auto& [k, v] : u->data) {
      // With null indices the loop just counts, so a caller can ask for the count, size its array
      // and call again.
      if (indices) indices[n] = k;
      ++n;
    }
  if (count) *count = n;
} ZC_FAILS()

void ZC_UnSet_One_User_Data(long index) ZC_GUARDED {
  Item* it = OpenItem("ZC_UnSet_One_User_Data");
  if (it && it->user) it->user->data.erase(index);
} ZC_FAILS()

// ---- listing user indices ----

void ZC_Show_User_Index_Count(int* count) ZC_GUARDED {
  const UserData* u = LocalUser("ZC_Show_User_Index_Count");
  if (count) *count = u ? static_cast<int>(u->indices.size()) : 0;
} ZC_FAILS()

void ZC_Show_User_Indices(int* count, long* indices, long* values) ZC_GUARDED {
  const UserData* u = LocalUser("ZC_Show_User_Indices");
  int n = 0;
  if (u)
    for (const auto& [index, value] : u->indices) {
      // Either array may be null on its own; entry n of one belongs to entry n of the other.
      if (indices) indices[n] = index;
      if (values) values[n] = value;
      ++n;
    }
  if (count) *count = n;
} ZC_FAILS()

}  // extern "C"
