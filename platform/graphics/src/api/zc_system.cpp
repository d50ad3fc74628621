/*
 * Forwards C calls to the system options, the field parser and the database reset. Null input text
 * is not passed on: it becomes an empty string or, for an option name, an empty result.
 */
#include "zelvar/zc_system.h"

#include "api/call_guard.h"
#include "core/database.h"
#include "system/errors.h"
#include "system/parse_string.h"
#include "system/system_options.h"
#include "system/text_out.h"

using namespace zelvar;

extern "C" {

void ZC_Define_System_Options(const char* options) ZC_GUARDED {
  defineSystemOptions(options ? options : "", "ZC_Define_System_Options");
} ZC_FAILS()

void ZC_Show_System_Options(char* options) ZC_GUARDED {
  writeText(options, systemOptions().ShowWhole(), "ZC_Show_System_Options");
} ZC_FAILS()

void ZC_Show_One_System_Option(const char* name, char* value) ZC_GUARDED {
  writeText(value, name ? systemOptions().ShowOne(name) : std::string(), "ZC_Show_One_System_Option");
} ZC_FAILS()

int ZC_Parse_String(const char* text, const char* delimiters, int index, char* field) ZC_GUARDED {
  std::string out;
  bool found = parseField(text ? text : "", delimiters ? delimiters : "", index, out);
  // Runs whether or not the field was found, so the return value is what tells the two cases
  // apart.
  writeText(field, out, "ZC_Parse_String");
  return found ? 1 : 0;
} ZC_FAILS(0)

void ZC_Reset_System(void) ZC_GUARDED { Database::get().reset(); } ZC_FAILS()

}  // extern "C"
