#pragma once
// The guard for outside names (file names, directories) that go into a segment path or an option
// text: the name becomes one quoted item, in the first of ', " and ` it does not hold, so nothing it
// holds can end the item early, add a path component or another option. A name holding all three
// quote characters, or a control character (the path and option parsers refuse those), cannot be
// quoted: false, and the caller refuses the name.
#include <string>

namespace zv_detail {

inline bool QuoteName(const std::string& name, std::string& out) {
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return false;
  for (char q : {'\'', '"', '`'}) {
    if (name.find(q) != std::string::npos) continue;
    out.assign(1, q);
    out += name;
    out += q;
    return true;
  }
  return false;
}

}  // namespace zv_detail
