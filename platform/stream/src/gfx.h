#ifndef ZELVAR_STREAM_GFX_H
#define ZELVAR_STREAM_GFX_H
// What the records share when they talk to the graphics system: the reading context, renumbering,
// safe target paths, and the few queries every kind needs.
#include "zelvar/zc.h"
#include "zelvar_stream/records.h"

#include <string>
#include <vector>

namespace zsf {

constexpr int kTextSize = 4096;  // the graphics system's text outputs fit 4095 bytes

std::string key_type(long key);

// Opens the toolkit's reading context (the segment records of this nesting level go into) for the
// duration of an Execute; with none, the caller's open segment is used and nothing is opened.
class ContextScope {
 public:
  explicit ContextScope(BStreamFileToolkit& tk);
  ~ContextScope();
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;
  bool ok() const { return m_ok; }

 private:
  bool m_opened = false;
  bool m_ok = true;
};

// Opens a geometry item or segment whose attributes are set, closes it again.
class ItemScope {
 public:
  explicit ItemScope(long key);
  ~ItemScope();
  ItemScope(const ItemScope&) = delete;
  ItemScope& operator=(const ItemScope&) = delete;
  bool ok() const { return m_kind != None; }

 private:
  enum { None, Segment, Geometry } m_kind = None;
};

// Applies the record's renumbering to a created key (a refused renumbering is reported by the graphics
// system and the item keeps its new key), records the key and answers TK_Normal; a failed creation
// (key -1) answers the toolkit's error.
TK_Status created(BStreamFileToolkit& tk, TK_Keyed_Record& r, long key, const char* what);

// Renumbers a created item; a key already taken is reported but does not fail the read (the item
// keeps its new key), so the report is not counted as a refused record.
void renumber(long original, long key, char scope);

// Within its life the graphics system's errors are not counted against the running record.
class RefusalsIgnored {
 public:
  RefusalsIgnored();
  ~RefusalsIgnored();
  RefusalsIgnored(const RefusalsIgnored&) = delete;
  RefusalsIgnored& operator=(const RefusalsIgnored&) = delete;
};

// Fills a record's key and renumbering on writing.
void interpreted(BStreamFileToolkit& tk, TK_Keyed_Record& r, long key);

// A single segment name from a stream as a path component: quoted when it holds "/" or would read as
// something else; false for names that cannot be one.
bool name_component(const std::string& name, std::string& component);

// Splits a path into components (quotes removed, marked); false on a malformed path.
struct Component {
  std::string text;
  bool quoted;
};
bool split_path(const std::string& path, std::vector<Component>& components, bool& absolute);
// A name as a quoted component; false when no quote character is free.
bool quote(const std::string& name, std::string& out);
// Anonymous "@hex" component: its key.
bool anonymous_key(const Component& c, long& key);

// Resolves (creating when absent) the target segment of an include or style from its stream path:
// "#n/a/b" (below the object of stream index n), "/a/b" (absolute, never under /driver) or "a/b"
// (below the read root). -1 after reporting.
// reference: an include, style, texture image or named-style target (or such a target's own segment,
// written by absolute path), which a confined read may also take outside its segment where the
// toolkit's target filter allows.
long resolve_target(BStreamFileToolkit& tk, const std::string& path, bool reference = false);

// How a stream names the segment targetKey (full path fullPath) that an include, style or definition
// refers to: inside the written tree relative to where the write started (an anonymous step as
// "#index"), outside by its absolute path. False after reporting when it cannot be named.
bool target_path(BStreamFileToolkit& tk, long targetKey, const std::string& fullPath, std::string& result);

}  // namespace zsf

#endif
