/*
 * Finds segments by path pattern. Beginning a search expands the pattern one component at a time,
 * turning the set of segments reached so far into the next set, and stores the full paths of the
 * last set. Finding hands these out in turn and ending pops the search. The stack is separate from
 * that of the contents searches, so the two kinds nest independently.
 */
#include "core/database.h"
#include "core/path.h"
#include "search/search.h"
#include "system/errors.h"

#include <cstdint>
#include <cstdlib>
#include <unordered_set>
#include <vector>

namespace zelvar {

namespace {

struct SegmentSearch {
  std::vector<std::string> paths;
  size_t next = 0;
};

std::vector<SegmentSearch>& stack() {
  static std::vector<SegmentSearch> s;
  static const bool hooked = [] {
    Database::addResetHook([] { stack().clear(); });
    return true;
  }();
  (void)hooked;
  return s;
}

// "*" in a pattern matches any run of characters; both sides already lower case.
bool glob(const char* p, const char* s) {
  // The last "*" seen, and where in s the text after it was last tried; a mismatch falls back to
  // these.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*s) {
    if (*p == '*') {
      star = p++;
      resume = s;
    } else if (*p == *s) {
      ++p;
      ++s;
    } else if (star) {
      // Lets the star take one more character and tries again. For "a*c" on "abcc", the star first
      // takes "b", the "c" matches too early with text left over, then the star takes "bc" and the
      // match reaches the end.
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

void descendants(const Segment& seg, std::vector<const Segment*>& out) {
  std::vector<std::pair<const Segment*, size_t>> frames{{&seg, 0}};
  while (!frames.empty()) {
    auto& [s, next] = frames.back();
    if (next >= s->children.size()) {
      frames.pop_back();
      continue;
    }
    const Item& child = *s->children[next++];
    if (child.kind != Kind::Segment || child.dead) continue;
    out.push_back(static_cast<const Segment*>(&child));
    frames.push_back({static_cast<const Segment*>(&child), 0});
  }
}

}  // namespace

bool beginSegmentSearch(std::string_view pattern, const char* routine) {
  // Pushed before the pattern is parsed, so a failed begin still needs its end call and finds no
  // results.
  stack().push_back({});
  SegmentSearch& search = stack().back();
  ParsedPath parsed;
  std::string error;
  if (!parsePath(pattern, parsed, &error)) {
    reportError(category::kSearch, specific::kBadPath, kError, error, routine);
    return false;
  }
  Database& db = Database::get();
  // A relative pattern starts at the open segment, or at the root when none is open.
  const Segment* start = db.root();
  if (!parsed.absolute)
    if (const Segment* open = db.open().currentSegment()) start = open;
  std::vector<const Segment*> current{start};
  for (const PathComponent& comp : parsed.components) {
    std::vector<const Segment*> next;
    for (const Segment* seg : current) {
      switch (comp.type) {
        case PathComponent::Dot:
          next.push_back(seg);
          break;
        case PathComponent::DotDot:
          // A segment without an owner drops out of the set instead of standing for itself.
          if (seg->owner) next.push_back(seg->owner);
          break;
        case PathComponent::Ellipsis:
          // Adds what lies below but not the segment itself.
          descendants(*seg, next);
          break;
        case PathComponent::Star:
        case PathComponent::Name: {
          const std::string want = comp.type == PathComponent::Star ? "*" : nameKey(comp.name);
          // A name without "*" is looked up directly, which spares a pass over the children.
          if (comp.type == PathComponent::Name && want.find('*') == std::string::npos) {
            if (const Segment* s = findChild(*seg, comp.name)) {
              next.push_back(s);
            } else if (want.size() > 1 && want[0] == '@') {
              // An anonymous segment is named by "@" and hexadecimal digits: "@1f" looks up 31.
              uint32_t hex = static_cast<uint32_t>(std::strtoul(want.c_str() + 1, nullptr, 16));
              if (const Segment* a = findAnonymous(*seg, hex)) next.push_back(a);
            }
            break;
          }
          for (const auto& child : seg->children) {
            if (child->kind != Kind::Segment || child->dead) continue;
            const Segment& s = static_cast<const Segment&>(*child);
            // Anonymous segments are matched by their component text, so "*" reaches them as well.
            const std::string have = s.anonymous() ? componentText(s) : nameKey(s.name);
            if (glob(want.c_str(), have.c_str())) next.push_back(&s);
          }
          break;
        }
      }
    }
    // Each step goes on from a set: "*/.." leads many segments to one owner, and expanding it once per
    // child would make k such steps cost n^(k+1). The first arrival keeps its place.
    std::unordered_set<const Segment*> seen;
    current.clear();
    for (const Segment* s : next)
      if (seen.insert(s).second) current.push_back(s);
  }
  for (const Segment* s : current) search.paths.push_back(segmentPath(*s));
  return true;
}

bool findSegment(std::string& path) {
  if (stack().empty()) return false;
  SegmentSearch& s = stack().back();
  // At the end, path is left as it was.
  if (s.next >= s.paths.size()) return false;
  path = s.paths[s.next++];
  return true;
}

void endSegmentSearch() {
  if (!stack().empty()) stack().pop_back();
}

}  // namespace zelvar
