/*
 * Decides whether segment names and paths stay below a given root, and quotes names for use as one
 * path component. Paths are split at slashes and each component is judged after trimming, so
 * blanks cannot hide a special name. The containment tests ask the graphics system for the root's
 * own path and compare text.
 */
#include "utility/ZSegmentPathGuard.h"

#include <cctype>
#include <cstring>
#include <string>

#include "zelvar/zc.h"

namespace {

// The graphics system takes the blanks off each component before it reads one, so " .. " is "..".
std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool safeComponent(const std::string& raw) {
  const std::string c = trimmed(raw);
  if (c.empty() || c == "." || c == ".." || c == "..." || c == "...." || c == "*") return false;
  for (unsigned char ch : c)
    if (ch < 0x20 || ch == 0x7f || ch == '"' || ch == '\'' || ch == '`') return false;
  return true;
}

bool safeComponents(const std::string& s) {
  size_t start = 0;
  while (true) {
    const size_t slash = s.find('/', start);
    // An empty component fails, so "a//b" and a trailing slash are both refused.
    if (!safeComponent(s.substr(start, slash == std::string::npos ? std::string::npos : slash - start))) return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

bool ZSegmentPathGuard::IsSafeRelativeName(const char* name) {
  if (!name) return false;
  const std::string head = trimmed(name);
  if (head.empty() || head[0] == '/' || head[0] == '\\' || head[0] == '?') return false;
  return safeComponents(name);
}

bool ZSegmentPathGuard::IsBelow(const char* path, long root, bool strictly) {
  if (!path || path[0] != '/' || root == -1 || !ZC_Show_Existence_By_Key(root, "self")) return false;
  if (!safeComponents(path + 1)) return false;
  char rootPath[4096] = "";
  ZC_Show_Segment(root, rootPath);
  if (!rootPath[0]) return false;
  // Both sides are lowered, so the comparison ignores case.
  const std::string p = lower(path), r = lower(rootPath);
  if (p == r) return !strictly;
  // The character after the prefix must be a slash: below "/a/b", "/a/b/c" passes and "/a/bc" does
  // not. The root "/" already ends in one, so it is exempt.
  return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && (r == "/" || p[r.size()] == '/');
}

bool ZSegmentPathGuard::IsBelowAny(const char* path, const long* roots, int count, bool strictly) {
  for (int i = 0; i < count; ++i)
    if (roots[i] != -1 && IsBelow(path, roots[i], strictly)) return true;
  return false;
}

bool ZSegmentPathGuard::QuoteName(const std::string& name, std::string& out) {
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return false;
  // Takes the first quote mark the name does not contain. A name holding all three cannot be
  // quoted, and out is then left unchanged.
  for (char q : {'\'', '"', '`'}) {
    if (name.find(q) != std::string::npos) continue;
    out.assign(1, q);
    out += name;
    out += q;
    return true;
  }
  return false;
}

bool ZSegmentPathGuard::NameComponent(const std::string& name, std::string& out) {
  bool plain = !name.empty() && name[0] != '?' && name[0] != '@' && name != "." && name != ".." &&
               name != "..." && name != "...." && name != "*";
  // Blanks and bytes outside printable ASCII force quotes, whether char is signed or not. "my
  // part" becomes 'my part', and an empty name becomes a pair of quotes.
  for (const char c : name)
    if (c <= ' ' || c > '~' || c == '/' || c == '\'' || c == '"' || c == '`') plain = false;
  if (!plain) return QuoteName(name, out);
  out = name;
  return true;
}
