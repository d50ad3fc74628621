#include "zelvar/zc_system.h"

#include "core/database.h"
#include "system/errors.h"
#include "system/parse_string.h"
#include "system/system_options.h"
#include "system/text_out.h"

using namespace zelvar;

extern "C" {

void ZC_Define_System_Options(const char* options) {
  defineSystemOptions(options ? options : "", "ZC_Define_System_Options");
}

void ZC_Show_System_Options(char* options) {
  writeText(options, systemOptions().ShowWhole(), "ZC_Show_System_Options");
}

void ZC_Show_One_System_Option(const char* name, char* value) {
  writeText(value, name ? systemOptions().ShowOne(name) : std::string(), "ZC_Show_One_System_Option");
}

int ZC_Parse_String(const char* text, const char* delimiters, int index, char* field) {
  std::string out;
  bool found = parseField(text ? text : "", delimiters ? delimiters : "", index, out);
  writeText(field, out, "ZC_Parse_String");
  return found ? 1 : 0;
}

void ZC_Reset_System(void) { Database::get().reset(); }

}  // extern "C"
