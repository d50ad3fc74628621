// Condition expressions of conditional styles and actions: names joined by "and", "or", "not" and
// parentheses, compared ignoring case. The empty expression always holds.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zelvar {

// Evaluates EXPR; HAS answers whether a (lower-case) condition name is set. A malformed expression
// sets *OK to false (when given) and evaluates to false.
bool EvaluateCondition(std::string_view expr, const std::function<bool(const std::string&)>& has,
                       bool* ok = nullptr);
bool IsValidCondition(std::string_view expr);

}  // namespace zelvar
