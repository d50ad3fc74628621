/*
 * Splits text at any of a set of delimiter characters and gives back one field, counted from
 * either end. Neighbouring delimiters make empty fields: "a,,b" split at "," has three, and index
 * -1 becomes 3 - 1 = 2, which is "b".
 */
#include "system/parse_string.h"

#include <vector>

namespace zelvar {

bool parseField(std::string_view text, std::string_view delimiters, int index, std::string& field) {
  field.clear();
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (delimiters.find(text[i]) != std::string_view::npos) {
      fields.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  fields.push_back(text.substr(start));
  const long n = static_cast<long>(fields.size());
  const long at = index < 0 ? n + index : index;
  if (at < 0 || at >= n) return false;
  field = std::string(fields[static_cast<size_t>(at)]);
  return true;
}

}  // namespace zelvar
