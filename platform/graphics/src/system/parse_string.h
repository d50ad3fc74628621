#pragma once

#include <string>
#include <string_view>

namespace zelvar {

// The index-th field of text split at any of the delimiter characters (0 first, -1 last, -2 the
// one before). Text without a delimiter is one field. False and "" when there is no such field.
bool parseField(std::string_view text, std::string_view delimiters, int index, std::string& field);

}  // namespace zelvar
