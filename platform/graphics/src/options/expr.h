// Condition expressions of conditional styles and actions: names joined by "and", "or", "not" and
// parentheses, compared ignoring case. The empty expression always holds.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace zelvar {

// Evaluates EXPR; HAS answers whether a (lower-case) condition name is set. A malformed expression
// sets *OK to false (when given) and evaluates to false.
bool EvaluateCondition(std::string_view expr, const std::function<bool(const std::string&)>& has,
                       bool* ok = nullptr);
bool IsValidCondition(std::string_view expr);

// An expression read once, where it is set, and evaluated as often as a walk asks.
class Condition {
 public:
  explicit Condition(std::string_view expr);
  ~Condition();
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;

  bool Valid() const { return valid_; }
  // False for a malformed expression, as EvaluateCondition.
  bool Holds(const std::function<bool(const std::string&)>& has) const;

 private:
  struct Tokens;
  std::pair<bool, bool> Evaluate(const std::function<bool(const std::string&)>& has) const;  // value, well formed
  std::unique_ptr<Tokens> tokens_;
  bool valid_ = true;
};

}  // namespace zelvar
