#include "render/system_link.h"

#include "options/option_parser.h"

#include <vector>

// Declared weak so that the drivers build before the system options do; a missing call reads as unset.
extern "C" void ZC_Show_One_System_Option(const char* name, char* value) __attribute__((weak));

namespace zelvar {
namespace render {

std::string systemOption(const char* name) {
  if (!ZC_Show_One_System_Option) return {};
  std::vector<char> buf(4096, '\0');
  ZC_Show_One_System_Option(name, buf.data());
  buf.back() = '\0';
  return Trim(buf.data());
}

bool systemOptionNumber(const char* name, double& out) {
  const std::string v = systemOption(name);
  return !v.empty() && ParseLeadingNumber(v, out);
}

bool systemOptionPair(const char* name, double& a, double& b) {
  std::string v = systemOption(name);
  for (char& c : v)
    if (c == '(' || c == ')' || c == ',') c = ' ';
  std::string_view rest;
  if (!ParseLeadingNumber(Trim(v), a, &rest)) return false;
  return ParseLeadingNumber(Trim(rest), b);
}

}  // namespace render
}  // namespace zelvar
