/*
 * Turns path text into segments of the tree, and segments back into path text. A path first has
 * its leading alias replaced, is then split into components, and these are walked one by one from
 * the root or the open segment, with missing segments made when the options allow. A single plain
 * name skips the first two stages and goes straight to the name step, so both ways must agree on
 * what such a name means. The writing side quotes names to suit what the parser accepts.
 */
#include "core/path.h"

#include "core/database.h"

#include <cctype>
#include <cstdio>

namespace zelvar {

namespace {

// An alias may stand for text that itself begins with an alias. Eight replacements in a row are
// accepted; a text that still starts with "?" after them is taken for a cycle.
constexpr int kMaxAliasDepth = 8;

bool isQuote(char c) { return c == '\'' || c == '"' || c == '`'; }

std::string trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// "?Include  Library" → "?include library".
std::string aliasKey(std::string_view name) {
  std::string out;
  bool blank = false;
  for (char c : trimmed(name)) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank = true;
      continue;
    }
    // A run of whitespace is only remembered until the next character comes, so it ends up as one
    // blank however long it was.
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

bool expandAliases(std::string_view path, std::string& out, std::string* error) {
  std::string text = trimmed(path);
  // Only a "?" at the very start marks an alias. The test is repeated on the replaced text, which
  // is how one alias can lead to another.
  for (int depth = 0; !text.empty() && text[0] == '?'; ++depth) {
    if (depth >= kMaxAliasDepth) {
      if (error) *error = "alias definitions refer to each other";
      return false;
    }
    size_t slash = text.find('/');
    std::string name = text.substr(0, slash);
    auto& aliases = Database::get().aliases();
    auto it = aliases.find(aliasKey(name));
    if (it == aliases.end()) {
      if (error) *error = "unknown alias \"" + name + "\"";
      return false;
    }
    // The rest keeps its "/", so with "?lib" defined as "/shared", the path "?lib/bolt" becomes
    // "/shared/bolt".
    std::string rest = slash == std::string::npos ? std::string() : text.substr(slash);
    text = it->second + rest;
  }
  out = std::move(text);
  return true;
}

// "@" followed by one to eight hex digits.
bool anonymousHex(std::string_view name, uint32_t& hex) {
  // Nine characters are the "@" and eight digits, which just fill the 32 bits of the value, so the
  // shifts below lose nothing. "@1f" gives 31.
  if (name.size() < 2 || name.size() > 9 || name[0] != '@') return false;
  uint32_t value = 0;
  for (size_t i = 1; i < name.size(); ++i) {
    const char c = name[i];
    uint32_t digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    else
      return false;
    value = value << 4 | digit;
  }
  hex = value;
  return true;
}

// A path that is one plain name below the open segment, the blanks around it taken off: printable
// ASCII without "/", quotes or a leading alias mark, and not ".", "..", "...", "...." or "*".
// Empty when the path needs the full parse. Readers name nodes this way, one call each.
std::string_view plainName(std::string_view path) {
  const size_t b = path.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  const size_t e = path.find_last_not_of(' ');
  const std::string_view name = path.substr(b, e + 1 - b);
  if (name[0] == '?') return {};
  // Where char is signed, bytes above 0x7f are negative and fail the first test; where it is
  // unsigned they fail the second. Quotes are refused even inside a name, which leaves them to the
  // full parse.
  for (char c : name)
    if (c < 0x20 || c > 0x7e || c == '/' || isQuote(c)) return {};
  if (name == "." || name == ".." || name == "..." || name == "...." || name == "*") return {};
  return name;
}

// One name step of a path from seg: the anonymous segment an unquoted "@hex" names, else the child
// of that name; made when absent and options allow.
Segment* nameStep(Segment& seg, std::string_view name, bool quoted, const PathOptions& options,
                  std::string* error) {
  Database& db = Database::get();
  uint32_t hex = 0;
  if (!quoted && anonymousHex(name, hex)) {
    if (Segment* anon = findAnonymous(seg, hex)) return anon;
    // Only a key that is not negative and that nothing resolves to yet is given out again.
    // Otherwise "@hex" is treated below like an ordinary name.
    if (options.create && static_cast<Key>(hex) >= 0 && !db.resolve(static_cast<Key>(hex))) {
      // Recreate the anonymous segment under the key its name was made from, so that the same
      // path finds it again.
      Segment* made = db.adopt(seg, std::make_unique<Segment>());
      db.renumber(*made, static_cast<Key>(hex), 'g');
      return made;
    }
  }
  if (Segment* child = findChild(seg, name)) return child;
  if (!options.create) {
    if (error) *error = "no segment \"" + std::string(name) + "\" in \"" + segmentPath(seg) + "\"";
    return nullptr;
  }
  auto made = std::make_unique<Segment>();
  made->name = std::string(name);
  return db.adopt(seg, std::move(made));
}

}  // namespace

// Folds a name to the form in which names are compared: "Wheel" and "WHEEL" give the same key,
// while bytes outside A to Z stay as they are.
std::string nameKey(std::string_view name) {
  std::string out(name);
  // ASCII by hand: the process locale must not change which names are one.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Writes to out only on success, so a failed parse leaves the caller's value as it was. An empty
// path gives no components and is relative, "/" gives none and is absolute; they resolve to the
// starting segment and the root.
bool parsePath(std::string_view path, ParsedPath& out, std::string* error) {
  std::string text;
  if (!expandAliases(path, text, error)) return false;
  ParsedPath parsed;
  size_t i = 0;
  if (!text.empty() && text[0] == '/') {
    parsed.absolute = true;
    i = 1;
  }
  while (i < text.size()) {
    // One component, up to the next "/" outside quotes.
    size_t start = i;
    char quote = 0;
    for (; i < text.size(); ++i) {
      char c = text[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '/') {
        // A quote opens only where nothing but blanks precede it in the component. In "it's/x" the
        // quote is part of the name and the "/" still splits; in "'a/b'" the "/" belongs to the
        // name.
        break;
      } else if (isQuote(c) && trimmed(std::string_view(text).substr(start, i - start)).empty()) {
        quote = c;
      }
    }
    if (quote) {
      if (error) *error = "unbalanced quote in path \"" + std::string(path) + "\"";
      return false;
    }
    std::string raw = trimmed(std::string_view(text).substr(start, i - start));
    bool last = i >= text.size() || i + 1 >= text.size();
    if (i < text.size()) ++i;  // the "/"
    PathComponent comp;
    if (raw.empty()) {
      if (last && !parsed.components.empty()) break;  // one trailing "/"
      if (error) *error = "empty component in path \"" + std::string(path) + "\"";
      return false;
    }
    if (isQuote(raw[0])) {
      // The next quote of the same kind must be the last character, so 'a'b and 'a'b' are both
      // refused, while other kinds of quote may stand inside.
      if (raw.size() < 2 || raw.back() != raw[0] || raw.find(raw[0], 1) != raw.size() - 1) {
        if (error) *error = "text after a quoted name in path \"" + std::string(path) + "\"";
        return false;
      }
      comp.name = raw.substr(1, raw.size() - 2);
      comp.quoted = true;
      if (comp.name.empty()) {
        if (error) *error = "empty quoted name in path \"" + std::string(path) + "\"";
        return false;
      }
    } else if (const std::string_view r = raw; r == ".") {
      comp.type = PathComponent::Dot;
    } else if (r == "..") {
      comp.type = PathComponent::DotDot;
    } else if (r == "..." || r == "....") {
      comp.type = PathComponent::Ellipsis;
    } else if (r == "*") {
      comp.type = PathComponent::Star;
    } else {
      comp.name = std::move(raw);
    }
    // Outer whitespace is already gone from an unquoted name, so a tab is refused there only
    // between other characters; inside quotes it is refused anywhere.
    for (char c : comp.name) {
      if (static_cast<unsigned char>(c) < 0x20) {
        if (error) *error = "control character in path \"" + std::string(path) + "\"";
        return false;
      }
    }
    // Tested when a further component arrives, so "a/.../" passes and "a/.../b" fails.
    if (!parsed.components.empty() && parsed.components.back().type == PathComponent::Ellipsis) {
      if (error) *error = "\"...\" must end the path \"" + std::string(path) + "\"";
      return false;
    }
    parsed.components.push_back(std::move(comp));
  }
  out = std::move(parsed);
  return true;
}

Segment* findChild(const Segment& parent, std::string_view name) {
  return parent.extras().byName.find(name);
}

// Finds what componentText wrote. Keys given by global renumbering are tried over all children
// first, so such a segment wins over a sibling whose original key has the same bits, whatever
// their order.
Segment* findAnonymous(const Segment& parent, uint32_t hex) {
  const Key asKey = static_cast<Key>(hex);
  for (const auto& child : parent.children) {
    if (child->kind != Kind::Segment || child->dead) continue;
    const Segment& s = static_cast<const Segment&>(*child);
    if (!s.anonymous()) continue;
    if (s.renumScope == 'g' && s.renumbered == asKey) return const_cast<Segment*>(&s);
  }
  for (const auto& child : parent.children) {
    if (child->kind != Kind::Segment || child->dead) continue;
    const Segment& s = static_cast<const Segment&>(*child);
    if (s.anonymous() && s.original == asKey) return const_cast<Segment*>(&s);
  }
  return nullptr;
}

// Steps take effect as they are walked: with create set, segments made for earlier components stay
// in the tree when a later component fails.
Segment* resolveParsed(const ParsedPath& path, const PathOptions& options, std::string* error) {
  Database& db = Database::get();
  Segment* seg = db.root();
  // A relative path starts at the innermost open segment, or at the root when there is none.
  if (!path.absolute)
    if (Segment* open = db.open().currentSegment()) seg = open;
  for (const PathComponent& comp : path.components) {
    switch (comp.type) {
      case PathComponent::Dot:
        break;
      case PathComponent::DotDot:
        if (!seg->owner) {
          if (error) *error = "\"..\" above the root";
          return nullptr;
        }
        seg = seg->owner;
        break;
      case PathComponent::Ellipsis:
        if (!options.allowSubtree) {
          if (error) *error = "\"...\" is not accepted here";
          return nullptr;
        }
        // The segment stays the same; that the whole subtree is meant reaches the caller through
        // the subtree flag of resolvePath.
        break;
      case PathComponent::Star:
        if (error) *error = "\"*\" is not accepted here";
        return nullptr;
      case PathComponent::Name:
        seg = nameStep(*seg, comp.name, comp.quoted, options, error);
        if (!seg) return nullptr;
        break;
    }
  }
  return seg;
}

Segment* resolvePath(std::string_view path, const PathOptions& options, std::string* error,
                     bool* subtree) {
  // The short way for a lone name. It can't be "..." here, so subtree is false, and it is passed
  // as unquoted so that "@hex" still finds an anonymous segment.
  if (const std::string_view name = plainName(path); !name.empty()) {
    if (subtree) *subtree = false;
    Database& db = Database::get();
    Segment* open = db.open().currentSegment();
    return nameStep(open ? *open : *db.root(), name, false, options, error);
  }
  ParsedPath parsed;
  if (!parsePath(path, parsed, error)) return nullptr;
  // Set before the walk, so it holds the parsed value even when resolving then fails; a failed
  // parse leaves it untouched.
  if (subtree) *subtree = parsed.subtree();
  return resolveParsed(parsed, options, error);
}

std::string componentText(const Segment& seg) {
  if (seg.anonymous()) {
    char buf[16];
    // A segment renumbered only locally is written by its original key, which the second pass of
    // findAnonymous looks for. Key 31 is written "@0000001f", and -2 "@fffffffe".
    Key k = seg.renumScope == 'g' ? seg.renumbered : seg.original;
    std::snprintf(buf, sizeof buf, "@%08x", static_cast<uint32_t>(k));
    return buf;
  }
  return pathComponentFor(seg.name);
}

std::string pathComponentFor(std::string_view name) {
  std::string clean(name);
  // parsePath refuses control characters even inside quotes, so they become blanks here.
  for (char& c : clean)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  std::string t = trimmed(clean);
  // Quotes are needed wherever the parser would read the bare text differently: outer blanks would
  // be trimmed, "?" would start an alias, "@" could name an anonymous segment, and "/" would split
  // the name.
  bool special = t != clean || t.empty() || t == "." || t == ".." || t == "..." || t == "...." ||
                 t == "*" || t[0] == '?' || t[0] == '@' || isQuote(t[0]) ||
                 clean.find('/') != std::string::npos;
  if (!special) return clean;
  // The first kind of quote not found in the name is used: a/b becomes 'a/b', and it's/x is put in
  // double quotes.
  for (char q : {'\'', '"', '`'})
    if (clean.find(q) == std::string::npos) return q + clean + q;
  // All three quote characters inside: no quoting can hold it; drop the backquotes.
  std::string out;
  for (char c : clean)
    if (c != '`') out += c;
  return '`' + out + '`';
}

std::string segmentPath(const Segment& seg) {
  if (!seg.owner) return "/";
  std::vector<const Segment*> chain;
  // Collected from the segment upwards and written in reverse. The root, which has no owner, is
  // left out, so "wheel" in "car" below the root gives "/car/wheel".
  for (const Segment* s = &seg; s && s->owner; s = s->owner) chain.push_back(s);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    out += '/';
    out += componentText(**it);
  }
  return out;
}

}  // namespace zelvar
