/*
 * Turns a condition text into a token list once and evaluates that list by recursive descent, with
 * "not" binding tighter than "and", and "and" tighter than "or". The Condition constructor
 * tokenizes and makes one trial evaluation to settle validity; Holds then walks the same tokens
 * with the caller's predicate. The free functions build a temporary Condition for a single use.
 */
#include "options/expr.h"

#include <cctype>
#include <vector>

#include "options/option_parser.h"

namespace zelvar {

namespace {

constexpr int kMaxDepth = 64;

struct Tok {
  enum Type { Name, And, Or, Not, LParen, RParen, End } type;
  std::string text;
};

// The words "and", "or" and "not" become operators in whatever case they are written, so they
// cannot serve as condition names.
bool Tokenize(std::string_view s, std::vector<Tok>& out) {
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '(') { out.push_back({Tok::LParen, {}}); ++i; continue; }
    if (c == ')') { out.push_back({Tok::RParen, {}}); ++i; continue; }
    if (c == '!') { out.push_back({Tok::Not, {}}); ++i; continue; }
    if (c == '&' || c == '|') {
      // A doubled sign is one operator: "a && b" and "a & b" give the same tokens, while "a &| b"
      // gives And then Or, which Unary rejects.
      size_t n = (i + 1 < s.size() && s[i + 1] == c) ? 2 : 1;
      out.push_back({c == '&' ? Tok::And : Tok::Or, {}});
      i += n;
      continue;
    }
    size_t b = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != '(' && s[i] != ')' &&
           s[i] != '!' && s[i] != '&' && s[i] != '|')
      ++i;
    std::string w = ToLower(s.substr(b, i - b));
    if (w == "and") out.push_back({Tok::And, {}});
    else if (w == "or") out.push_back({Tok::Or, {}});
    else if (w == "not") out.push_back({Tok::Not, {}});
    else out.push_back({Tok::Name, w});
  }
  out.push_back({Tok::End, {}});
  return true;
}

class Eval {
 public:
  Eval(const std::vector<Tok>& t, const std::function<bool(const std::string&)>& has) : t_(t), has_(has) {}
  bool ok = true;
  size_t pos = 0;

  bool Or(int d) {
    bool v = And(d);
    while (ok && t_[pos].type == Tok::Or) {
      ++pos;
      // Read the right side before combining: v || And(d) would skip the call when v is true and
      // leave pos on unread tokens.
      bool r = And(d);
      v = v || r;
    }
    return v;
  }

 private:
  const std::vector<Tok>& t_;
  const std::function<bool(const std::string&)>& has_;

  bool And(int d) {
    bool v = Unary(d);
    while (ok && t_[pos].type == Tok::And) {
      ++pos;
      bool r = Unary(d);
      v = v && r;
    }
    return v;
  }
  bool Unary(int d) {
    // Both "not" and "(" add a level, so a long run of either fails here instead of exhausting the
    // stack.
    if (d > kMaxDepth) return ok = false;
    if (t_[pos].type == Tok::Not) {
      ++pos;
      return !Unary(d + 1);
    }
    if (t_[pos].type == Tok::LParen) {
      ++pos;
      bool v = Or(d + 1);
      if (t_[pos].type != Tok::RParen) return ok = false;
      ++pos;
      return v;
    }
    if (t_[pos].type == Tok::Name) return has_(t_[pos++].text);
    // Reached on End or a misplaced operator. End is not consumed, which keeps pos inside the
    // list.
    return ok = false;
  }
};

}  // namespace

struct Condition::Tokens {
  std::vector<Tok> list;
};

// A blank text yields just the End token, which Evaluate would reject; hence the size test here
// and in Holds.
Condition::Condition(std::string_view expr) : tokens_(std::make_unique<Tokens>()) {
  Tokenize(expr, tokens_->list);
  // Whether it is well formed does not depend on which names are set.
  valid_ = tokens_->list.size() == 1 || Evaluate([](const std::string&) { return false; }).second;
}

Condition::~Condition() = default;

std::pair<bool, bool> Condition::Evaluate(const std::function<bool(const std::string&)>& has) const {
  const std::vector<Tok>& toks = tokens_->list;
  Eval e(toks, has);
  const bool v = e.Or(0);
  // Leftover tokens make the text malformed: "a b" stops after a, with b unread.
  if (e.ok && toks[e.pos].type != Tok::End) e.ok = false;
  return {e.ok && v, e.ok};
}

bool Condition::Holds(const std::function<bool(const std::string&)>& has) const {
  if (tokens_->list.size() == 1) return true;  // empty: always holds
  return valid_ && Evaluate(has).first;
}

bool EvaluateCondition(std::string_view expr, const std::function<bool(const std::string&)>& has, bool* ok) {
  Condition c(expr);
  const bool v = c.Holds(has);
  if (ok) *ok = c.Valid();
  return v;
}

bool IsValidCondition(std::string_view expr) { return Condition(expr).Valid(); }

}  // namespace zelvar
