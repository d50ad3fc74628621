// Reading context, renumbering and target paths shared by the records.
#include "gfx.h"
#include "walker.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace zsf {

// The buffer starts empty, so a query that writes nothing yields "". Callers treat that as no such
// item, as ItemScope does next to "invalid".
std::string key_type(long key) {
  char type[kTextSize] = "";
  ZC_Show_Key_Type(key, type);
  return type;
}

ContextScope::ContextScope(BStreamFileToolkit& tk) {
  long key = tk.ContextSegment();
  // Without a context key ok() stays true and m_opened false, so the destructor closes nothing and
  // leaves the caller's segment open.
  if (key == -1) return;
  // The caller may have deleted what an earlier piece of the stream created.
  if (key_type(key) != "segment") {
    m_ok = false;
    return;
  }
  ZC_Open_Segment_By_Key(key);
  m_opened = true;
}

ContextScope::~ContextScope() {
  if (m_opened) ZC_Close_Segment();
}

ItemScope::ItemScope(long key) {
  std::string type = key_type(key);
  // For a dead key, an include or a style nothing is opened: m_kind stays None and ok() answers
  // false. Other non-segment types are opened as geometry.
  if (type.empty() || type == "invalid") return;
  if (type == "segment") {
    ZC_Open_Segment_By_Key(key);
    m_kind = Segment;
  } else if (type != "include" && type != "style") {
    ZC_Open_Geometry(key);
    m_kind = Geometry;
  }
}

// Neither close call takes a key, so scopes have to end in the reverse order of their opening.
// m_kind picks the call that matches the constructor's.
ItemScope::~ItemScope() {
  if (m_kind == Segment) ZC_Close_Segment();
  if (m_kind == Geometry) ZC_Close_Geometry();
}

TK_Status created(BStreamFileToolkit& tk, TK_Keyed_Record& r, long key, const char* what) {
  if (key == -1) {
    std::string msg = std::string(what) + " could not be created from the stream";
    return tk.Error(msg.c_str());
  }
  // The original key is fetched before renumbering, and it is what the record and the toolkit
  // keep, not the new number. Where the query gives -1, the key passed in stands as the original.
  long original = ZC_Show_Original_Key(key);
  if (original == -1) original = key;
  if (r.m_renumbered_key >= 0) renumber(original, r.m_renumbered_key, r.m_renumber_scope);
  r.m_key = original;
  tk.RecordKey(original);
  return TK_Normal;
}

void renumber(long original, long key, char scope) {
  // Has to be alive across the call below, so that a clash is not counted against the running
  // record.
  RefusalsIgnored clashes;
  // Scope 'l' means local; any other character falls to global.
  ZC_Renumber_Key(original, key, scope == 'l' ? "local" : "global");
}

void interpreted(BStreamFileToolkit& tk, TK_Keyed_Record& r, long key) {
  r.m_key = key;
  r.m_renumbered_key = tk.WriteRenumberedKey();
  r.m_renumber_scope = tk.WriteRenumberScope();
}

// Quoted text has no escape, so the delimiter must be a character the name lacks: it's becomes
// "it's" in double quotes. A name holding all three quote characters fails and leaves out
// untouched.
bool quote(const std::string& name, std::string& out) {
  for (char q : {'\'', '"', '`'}) {
    if (name.find(q) == std::string::npos) {
      out.assign(1, q);
      out += name;
      out += q;
      return true;
    }
  }
  return false;
}

bool name_component(const std::string& name, std::string& component) {
  if (name.empty() || name.size() > 1024) return false;
  // Read as unsigned, so bytes from 0x80 up, as in UTF-8 names, pass. As signed chars they would
  // be negative and fall under the 0x20 test.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return false;
  return quote(name, component);
}

// Example: /'a/b'/@0000002a sets absolute and gives a/b (quoted) and @0000002a (unquoted). An
// empty path or a lone "/" succeeds with no components, so callers test for that themselves. After
// a false return, components may hold the steps read so far.
bool split_path(const std::string& path, std::vector<Component>& components, bool& absolute) {
  components.clear();
  std::size_t i = 0, n = path.size();
  absolute = n > 0 && path[0] == '/';
  if (absolute) i = 1;
  while (i < n) {
    Component c{std::string(), false};
    char q = path[i];
    if (q == '\'' || q == '"' || q == '`') {
      std::size_t end = path.find(q, i + 1);
      if (end == std::string::npos) return false;
      c.text = path.substr(i + 1, end - i - 1);
      c.quoted = true;
      i = end + 1;
      // A closing quote must be followed by "/" or the end: 'a'b is malformed.
      if (i < n && path[i] != '/') return false;
    } else {
      std::size_t end = path.find('/', i);
      if (end == std::string::npos) end = n;
      c.text = path.substr(i, end - i);
      i = end;
    }
    // Refuses the empty step in a//b. A quoted empty name passes here and is turned down later by
    // name_component.
    if (!c.quoted && c.text.empty()) return false;
    components.push_back(std::move(c));
    if (i < n) {
      ++i;  // the "/"
      // A trailing "/" promises a step that does not come.
      if (i == n) return false;
    }
  }
  return true;
}

// Quotes decide the meaning: '@0000002a' in quotes is an ordinary name, unquoted it is key 42.
bool anonymous_key(const Component& c, long& key) {
  if (c.quoted || c.text.size() != 9 || c.text[0] != '@') return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(c.text.c_str() + 1, &end, 16);
  if (*end) return false;
  // Going through 32 bits restores the sign: @fffffffe becomes -2, where a 64-bit long would
  // otherwise hold 4294967294.
  key = static_cast<long>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
  return true;
}

namespace {
bool iequal(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Quoted names joined by "/": every component of a stream path must be a plain name.
bool join_names(const std::vector<Component>& c, std::size_t from, std::string& out) {
  // Unquoted steps are refused, so "#n" or "@hex" cannot slip in after the start. Each name is
  // checked and quoted afresh. With no steps left from "from" on, the result is true with an empty
  // out.
  out.clear();
  for (std::size_t i = from; i < c.size(); ++i) {
    std::string q;
    if (!c[i].quoted || !name_component(c[i].text, q)) return false;
    if (!out.empty()) out += '/';
    out += q;
  }
  return true;
}

class OpenByKey {
 public:
  explicit OpenByKey(long key) : m_open(key != -1 && key_type(key) == "segment") {
    if (m_open) ZC_Open_Segment_By_Key(key);
  }
  ~OpenByKey() {
    if (m_open) ZC_Close_Segment();
  }
  bool ok() const { return m_open; }

 private:
  bool m_open;
};
}  // namespace

namespace {
// Climbs the owners by original keys, so root must be an original key too; root itself counts as
// below. owner is preset to -1, which ends the climb if the query sets nothing.
bool below_root(long key, long root) {
  for (long k = key == -1 ? -1 : ZC_Show_Original_Key(key); k != -1;) {
    if (k == root) return true;
    ZC_KEY owner = -1;
    ZC_Show_Owner_Original_Key(k, &owner);
    k = owner;
  }
  return false;
}

long resolve_unconfined(BStreamFileToolkit& tk, const std::string& path);
}  // namespace

// In a confined read, an absolute path is judged before resolving, while a relative one is
// resolved first and its key then checked against the root's subtree. A path the filter allowed
// skips that second check.
long resolve_target(BStreamFileToolkit& tk, const std::string& path, bool reference) {
  const long root = tk.ConfinedRoot();
  bool outsideAllowed = false;
  if (root != -1 && !path.empty() && path[0] == '/') {
    // The filter judges the path as the graphics system would name it, before anything is created.
    std::vector<Component> c;
    bool absolute = false;
    std::string plain, quoted;
    outsideAllowed = reference && tk.GetConfinedTargetFilter() && split_path(path, c, absolute) && !c.empty() &&
                     !iequal(c[0].text, "driver") && join_names(c, 0, quoted);
    for (std::size_t i = 0; outsideAllowed && i < c.size(); ++i) {
      // The filter sees names without quotes, so a single name 'a/b' would look to it like two
      // steps.
      outsideAllowed = c[i].text.find('/') == std::string::npos;
      plain += "/" + c[i].text;
    }
    outsideAllowed = outsideAllowed && tk.GetConfinedTargetFilter()(plain.c_str(), tk.ConfinedTargetFilterData());
    if (!outsideAllowed) {
      tk.Error("absolute segment path in confined stream refused");
      return -1;
    }
  }
  long key = resolve_unconfined(tk, path);
  if (key != -1 && root != -1 && !outsideAllowed && !below_root(key, ZC_Show_Original_Key(root))) {
    tk.Error("segment path in confined stream leaves its segment");
    return -1;
  }
  return key;
}

namespace {
long resolve_unconfined(BStreamFileToolkit& tk, const std::string& path) {
  std::vector<Component> c;
  bool absolute = false;
  std::string rest;
  if (!split_path(path, c, absolute) || c.empty()) {
    tk.Error("bad segment path in stream");
    return -1;
  }
  if (absolute) {
    // A loaded scene must not make drivers: they open windows and write files.
    if (iequal(c[0].text, "driver") || !join_names(c, 0, rest)) {
      tk.Error("segment path in stream refused");
      return -1;
    }
    return ZC_Create_Segment(("/" + rest).c_str());
  }
  long base = tk.ReadRoot();
  std::size_t from = 0;
  // For #5/'a', base becomes the key of stream index 5, from becomes 1 and rest is 'a'. A bare "#"
  // skips this branch and is refused by join_names as unquoted.
  if (!c[0].quoted && c[0].text.size() > 1 && c[0].text[0] == '#') {
    char* end = nullptr;
    long index = std::strtol(c[0].text.c_str() + 1, &end, 10);
    if (*end || index < 0 || index > 0x7FFFFFFF || tk.IndexToKey(static_cast<int>(index), base) != TK_Normal ||
        key_type(base) != "segment") {
      tk.Error("segment index in stream names no segment read so far");
      return -1;
    }
    from = 1;
  }
  if (!join_names(c, from, rest)) {
    tk.Error("segment path in stream refused");
    return -1;
  }
  // An empty rest, as after "#5" alone, means the base itself, asked for as ".". Without a read
  // root the path is relative to whatever segment is open.
  if (base == -1) return ZC_Create_Segment(rest.empty() ? "." : rest.c_str());
  // Stays open until the function returns, so the creation below happens inside base.
  OpenByKey open(base);
  if (!open.ok()) {
    tk.Error("segment of the stream was deleted");
    return -1;
  }
  return rest.empty() ? ZC_Create_Segment(".") : ZC_Create_Segment(rest.c_str());
}
}  // namespace

// Splits the target's path and the write root's path, drops the shared start when the target lies
// inside, and quotes the remaining names. result is set on success alone.
bool target_path(BStreamFileToolkit& tk, long targetKey, const std::string& fullPath, std::string& result) {
  std::vector<Component> target, base;
  bool absolute = false, baseAbsolute = false;
  char basePath[kTextSize] = "";
  ZC_Show_Segment(tk.WriteRoot(), basePath);
  if (!split_path(fullPath, target, absolute) || !split_path(basePath, base, baseAbsolute)) {
    tk.Error("include or style target has no path");
    return false;
  }
  std::size_t common = 0;
  while (common < base.size() && common < target.size() && base[common].quoted == target[common].quoted &&
         base[common].text.size() == target[common].text.size() &&
         strncasecmp(base[common].text.c_str(), target[common].text.c_str(), base[common].text.size()) == 0)
    ++common;
  // Inside: below the written subtree (not merely below where the write started).
  char subtreePath[kTextSize] = "";
  ZC_Show_Segment(tk.WriteSubtree(), subtreePath);
  std::vector<Component> subtree;
  bool subtreeAbsolute = false;
  split_path(subtreePath, subtree, subtreeAbsolute);
  // Inside takes three things: the whole root path matches, the target has an index planned in
  // this stream, and the subtree's path is a prefix of the target's.
  bool inside = common == base.size() && subtree.size() <= target.size() &&
                tk.PlannedIndex(ZC_Show_Original_Key(targetKey)) >= 0;
  for (std::size_t i = 0; inside && i < subtree.size(); ++i)
    inside = subtree[i].quoted == target[i].quoted && strcasecmp(subtree[i].text.c_str(), target[i].text.c_str()) == 0;
  std::size_t from = inside ? common : 0;
  std::string out = inside ? "" : "/";
  for (std::size_t i = from; i < target.size(); ++i) {
    long anon = 0;
    if (anonymous_key(target[i], anon)) {
      int index = tk.PlannedIndex(ZC_Show_Original_Key(anon));
      if (index < 0) {
        tk.Error("include or style of an anonymous segment outside the written tree");
        return false;
      }
      // Replaces what was gathered so far, since the index alone locates the segment and the
      // reader accepts "#n" as a first step only. With index 7, @0000002a/'b' comes out as #7/'b'.
      out = "#" + std::to_string(index);
      continue;
    }
    std::string q;
    if (!quote(target[i].text, q)) {
      tk.Error("include or style target name cannot be written");
      return false;
    }
    if (!out.empty() && out != "/") out += '/';
    out += q;
  }
  result = out;
  return true;
}

}  // namespace zsf
