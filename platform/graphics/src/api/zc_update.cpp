// C calls for updates, drivers, driver options and device information: argument checks, reports,
// one call into src/render.
#include "zelvar/zc_update.h"

#include "api/call_guard.h"
#include "attrs/attribute_set.h"
#include "attrs/net.h"
#include "core/database.h"
#include "core/segments.h"
#include "options/option_tree.h"
#include "render/drivers.h"
#include "render/update.h"
#include "system/errors.h"
#include "system/text_out.h"

#include <climits>
#include <cmath>

using namespace zelvar;

namespace {

// Defaults to an error in the drivers category. Key, nothing-open and option-text failures call
// reportError directly, because they are filed under other categories.
void report(int spec, const std::string& msg, const char* routine, int sev = kError) {
  reportError(category::kDrivers, spec, sev, msg, routine);
}

bool textOk(const char* text, const char* routine) {
  if (text) return true;
  report(specific::kBadArgument, "null text", routine);
  return false;
}

// The driver segment a path names, or the driver it lies in.
Segment* driverAt(const char* path, const char* routine) {
  if (!textOk(path, routine)) return nullptr;
  Segment* seg = findSegmentAt(path, routine);
  if (!seg) return nullptr;
  Segment* d = render::driverSegmentOf(*seg);
  if (!d) report(specific::kWrongKind, std::string("\"") + path + "\" is not a driver", routine);
  return d;
}

// Refuses infinity as well as NaN. Zero and negative budgets pass, and the timed calls adjust
// them.
bool budgetOk(double seconds, const char* routine) {
  if (std::isfinite(seconds)) return true;
  report(specific::kBadArgument, "the time budget is not a number", routine);
  return false;
}

// A segment is marked itself, another item through its owner. The scene change is noted even if
// there is no owner to mark.
void markChanged(Item& item) {
  Segment* s = item.kind == Kind::Segment ? static_cast<Segment*>(&item) : item.owner;
  if (s) Database::get().changed(*s);
  render::noteSceneChange();
}

// Merges the text into a copy of the stored options and puts the copy back only when it parsed, so
// bad text leaves the options as they were and marks no change.
void setOptions(Item& item, const char* text, const char* routine) {
  AttributeSet& a = EnsureAttributes(item);
  const auto& old = a.Rare().driverOptions;
  OptionTree t = old ? *old : OptionTree();
  OptionError err;
  if (!t.MergeText(text, &err)) {
    reportError(category::kOptionText, specific::kBadOptionText, kError, err.message, routine);
    return;
  }
  a.EditRare().driverOptions = std::move(t);
  markChanged(item);
}

// Reports when nothing is open and returns null; the setter and the show calls test for that,
// while unsetAll and unsetOne accept null.
Item* openItem(const char* routine) {
  Item* it = Database::get().open().currentItem();
  if (!it) reportError(category::kOpenClose, specific::kNothingOpen, kError, "nothing is open", routine);
  return it;
}

// Does nothing for a null item or one without options, so a needless unset neither calls EditRare
// nor marks the scene changed.
void unsetAll(Item* it) {
  if (!it || !it->attrs || !it->attrs->Rare().driverOptions) return;
  it->attrs->EditRare().driverOptions.reset();
  markChanged(*it);
}

void unsetOne(Item* it, const char* name) {
  if (!it || !it->attrs || !it->attrs->Rare().driverOptions) return;
  auto& options = it->attrs->EditRare().driverOptions;
  options->UnsetOne(name);
  // Drops a tree whose last option is gone, so the item again counts as having none in the tests
  // made here and in the show calls.
  if (options->Empty()) options.reset();
  markChanged(*it);
}

void clearOut(char* out) {
  if (out) out[0] = '\0';
}

}  // namespace

extern "C" {

void ZC_Update_Display(void) ZC_GUARDED { render::updateAll(0); } ZC_FAILS()

void ZC_Update_One_Display(const char* driver) ZC_GUARDED {
  if (Segment* d = driverAt(driver, "ZC_Update_One_Display")) render::updateDriver(*d, 0, true);
} ZC_FAILS()

bool ZC_Update_Display_Timed(double seconds) ZC_GUARDED {
  if (!budgetOk(seconds, "ZC_Update_Display_Timed")) return false;
  // 0 is what the untimed calls pass, so a budget of zero or less becomes 1e-9 to remain a timed
  // update: 0.5 stays 0.5, -2 turns into 1e-9.
  return render::updateAll(seconds > 0 ? seconds : 1e-9);
} ZC_FAILS(false)

bool ZC_Update_One_Display_Timed(const char* driver, double seconds) ZC_GUARDED {
  if (!budgetOk(seconds, "ZC_Update_One_Display_Timed")) return false;
  Segment* d = driverAt(driver, "ZC_Update_One_Display_Timed");
  return d ? render::updateDriver(*d, seconds > 0 ? seconds : 1e-9, true) : true;
} ZC_FAILS(false)

void ZC_Control_Update(const char* segment, const char* text) ZC_GUARDED {
  const char* routine = "ZC_Control_Update";
  if (!textOk(segment, routine) || !textOk(text, routine)) return;
  if (Segment* s = findSegmentAt(segment, routine)) render::controlUpdate(*s, text, routine);
} ZC_FAILS()

void ZC_Control_Update_By_Key(ZC_KEY key, const char* text) ZC_GUARDED {
  const char* routine = "ZC_Control_Update_By_Key";
  if (!textOk(text, routine)) return;
  // Keys beyond 32 bits are refused before the lookup; 2147483647 is the largest that goes on.
  if (key < INT32_MIN || key > INT32_MAX) {
    reportError(category::kKeys, specific::kInvalidKey, kError, "key out of range", routine);
    return;
  }
  Item* it = itemForKey(key, routine);
  // The key may name something other than a segment; segmentOf then supplies the segment to
  // control.
  Segment* s = it ? segmentOf(*it) : nullptr;
  if (s) render::controlUpdate(*s, text, routine);
} ZC_FAILS()

void ZC_Set_Driver_Options(const char* options) ZC_GUARDED {
  const char* routine = "ZC_Set_Driver_Options";
  if (!textOk(options, routine)) return;
  if (Item* it = openItem(routine)) setOptions(*it, options, routine);
} ZC_FAILS()

void ZC_QSet_Driver_Options(const char* segment, const char* options) ZC_GUARDED {
  const char* routine = "ZC_QSet_Driver_Options";
  if (!textOk(segment, routine) || !textOk(options, routine)) return;
  // Setting goes through createSegmentAt, while the unset calls use findSegmentAt and do nothing
  // when it returns null.
  if (Segment* s = createSegmentAt(segment, routine)) setOptions(*s, options, routine);
} ZC_FAILS()

void ZC_UnSet_Driver_Options(void) ZC_GUARDED { unsetAll(openItem("ZC_UnSet_Driver_Options")); } ZC_FAILS()

void ZC_QUnSet_Driver_Options(const char* segment) ZC_GUARDED {
  const char* routine = "ZC_QUnSet_Driver_Options";
  if (!textOk(segment, routine)) return;
  unsetAll(findSegmentAt(segment, routine));
} ZC_FAILS()

void ZC_UnSet_One_Driver_Option(const char* name) ZC_GUARDED {
  const char* routine = "ZC_UnSet_One_Driver_Option";
  if (!textOk(name, routine)) return;
  unsetOne(openItem(routine), name);
} ZC_FAILS()

void ZC_QUnSet_One_Driver_Option(const char* segment, const char* name) ZC_GUARDED {
  const char* routine = "ZC_QUnSet_One_Driver_Option";
  if (!textOk(segment, routine) || !textOk(name, routine)) return;
  unsetOne(findSegmentAt(segment, routine), name);
} ZC_FAILS()

void ZC_Show_Driver_Options(char* options) ZC_GUARDED {
  const char* routine = "ZC_Show_Driver_Options";
  Item* it = openItem(routine);
  // Shows only what is set on the open item itself; an item without options gives an empty string.
  // ZC_PShow_One_Net_Driver_Option is the call that looks along a key path.
  writeText(options, it && it->attrs && it->attrs->Rare().driverOptions ? it->attrs->Rare().driverOptions->ShowWhole() : "", routine);
} ZC_FAILS()

void ZC_Show_One_Driver_Option(const char* name, char* value) ZC_GUARDED {
  const char* routine = "ZC_Show_One_Driver_Option";
  if (!textOk(name, routine)) return clearOut(value);
  Item* it = openItem(routine);
  writeText(value, it && it->attrs && it->attrs->Rare().driverOptions ? it->attrs->Rare().driverOptions->ShowOne(name) : "", routine);
} ZC_FAILS()

bool ZC_PShow_One_Net_Driver_Option(int count, const ZC_KEY* keys, const char* name, char* value) ZC_GUARDED {
  const char* routine = "ZC_PShow_One_Net_Driver_Option";
  // Cleared before the checks, so the early returns of false below leave an empty string.
  clearOut(value);
  if (!textOk(name, routine)) return false;
  // Null keys are let through when count is 0.
  if (count < 0 || (count > 0 && !keys)) {
    report(specific::kBadArgument, "bad key path", routine);
    return false;
  }
  std::vector<const Item*> chain;
  if (!ExpandKeyPath(count, keys, chain)) {
    reportError(category::kKeys, specific::kInvalidKey, kError, "the key path names nothing", routine);
    return false;
  }
  const OptionTree t = Net(chain).DriverOptions();
  // Tested before writing, so the return value tells an unset option from one whose value is
  // empty.
  if (!t.Find(name)) return false;
  writeText(value, t.ShowOne(name), routine);
  return true;
} ZC_FAILS(false)

void ZC_Show_Device_Info(const char* driver, const char* item, char* info) ZC_GUARDED {
  const char* routine = "ZC_Show_Device_Info";
  clearOut(info);
  if (!textOk(item, routine)) return;
  Segment* d = driverAt(driver, routine);
  std::string out;
  // info keeps the empty string set above when there is no driver or deviceInfo returns false.
  if (d && render::deviceInfo(*d, item, out)) writeText(info, out, routine);
} ZC_FAILS()

void ZC_Show_Device_Info_By_Key(ZC_KEY key, const char* item, char* info) ZC_GUARDED {
  const char* routine = "ZC_Show_Device_Info_By_Key";
  clearOut(info);
  if (!textOk(item, routine)) return;
  if (key < INT32_MIN || key > INT32_MAX) return;
  Item* it = itemForKey(key, routine);
  Segment* s = it ? segmentOf(*it) : nullptr;
  // Goes from the key's item to its segment and on to the driver that segment belongs to; a null
  // at one step skips the rest, and info stays empty.
  Segment* d = s ? render::driverSegmentOf(*s) : nullptr;
  std::string out;
  if (d && render::deviceInfo(*d, item, out)) writeText(info, out, routine);
} ZC_FAILS()

}  // extern "C"
