/*
 * Checks the arguments of the C callback calls, then hands them on to the defined callback names
 * or to the attributes of the open item. Defining and undefining a name needs nothing open.
 * Setting, unsetting and showing callbacks work on the current item, which openItem fetches,
 * reporting an error when there is none. Only setting may create an attribute set; unsetting
 * leaves an item without one alone, and showing gives empty text for it.
 */
#include "zelvar/zc_callbacks.h"

#include "api/call_guard.h"
#include "attrs/attribute_set.h"
#include "callbacks/registry.h"
#include "core/database.h"
#include "options/option_parser.h"
#include "system/errors.h"
#include "system/text_out.h"

using namespace zelvar;

namespace {

// Null means the error is already reported under the caller's routine name, so callers just stop
// or fall back to empty output.
Item* openItem(const char* routine) {
  Item* item = Database::get().open().currentItem();
  if (!item)
    reportError(category::kOpenClose, specific::kNothingOpen, kError, "nothing is open", routine);
  return item;
}

}  // namespace

extern "C" {

void ZC_Define_Callback_Name(const char* name, ZC_Void_Routine routine) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Define_Callback_Name";
  // A text that isn't null can still reduce to an empty canonical name, so both are tested.
  if (!name || CanonicalName(name).empty() || !routine) {
    reportError(category::kCallbacks, specific::kBadArgument, kError,
                "a callback name needs a name and a function", kRoutine);
    return;
  }
  defineCallbackName(name, routine);
} ZC_FAILS()

void ZC_Define_Callback_Name_For_Point(const char* name, ZC_Void_Routine routine,
                                       const char* point) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Define_Callback_Name_For_Point";
  // A negative family marks an unknown point; the null test comes first because the lookup needs a
  // text.
  if (!name || CanonicalName(name).empty() || !routine || !point || callbackPointFamily(point) < 0) {
    reportError(category::kCallbacks, specific::kBadArgument, kError,
                "a callback name needs a name, a function and a known callback point", kRoutine);
    return;
  }
  defineCallbackName(name, routine, point);
} ZC_FAILS()

void ZC_UnDefine_Callback_Name(const char* name) ZC_GUARDED {
  if (name) undefineCallbackName(name);
} ZC_FAILS()

void ZC_Set_Callback(const char* callbacks) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Set_Callback";
  Item* item = openItem(kRoutine);
  if (!item) return;
  // Parse first so that a bad text leaves no empty attribute set behind.
  AttributeSet probe;
  OptionError err;
  if (!probe.SetCallbacks(callbacks ? callbacks : "", &err)) {
    reportError(category::kOptionText, specific::kBadOptionText, kError, err.message, kRoutine);
    return;
  }
  // The same text has just parsed into probe, so no error is collected here.
  EnsureAttributes(*item).SetCallbacks(callbacks ? callbacks : "", nullptr);
} ZC_FAILS()

void ZC_UnSet_One_Callback(const char* point) ZC_GUARDED {
  Item* item = openItem("ZC_UnSet_One_Callback");
  if (item && item->attrs && point) item->attrs->UnsetOneCallback(point);
} ZC_FAILS()

void ZC_Show_Callback(char* callbacks) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Show_Callback";
  Item* item = openItem(kRoutine);
  writeText(callbacks, item && item->attrs ? item->attrs->ShowCallbacks() : std::string(), kRoutine);
} ZC_FAILS()

void ZC_Show_One_Callback(const char* point, char* name) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Show_One_Callback";
  Item* item = openItem(kRoutine);
  writeText(name, item && item->attrs && point ? item->attrs->ShowOneCallback(point) : std::string(),
            kRoutine);
} ZC_FAILS()

}  // extern "C"
