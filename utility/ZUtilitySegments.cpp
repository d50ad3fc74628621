/*
 * Reads and changes the scene tree through keys, paths and the open segment. Attribute calls act
 * on whatever segment the caller has open, and a function that opens segments closes them again,
 * except the one that hands back a new child left open. Saving an attribute stores its value as a
 * user option on that segment; restoring reads the option, removes it and sets the value again.
 * The include functions turn a chain of keys into one segment or a full path. Listing contents
 * walks the tree recursively under a single budget and fills a list of records for the caller.
 */
#include "utility/ZUtility.h"

#include "utility/ZUserOptions.h"
#include "core/ZBaseView.h"
#include "foundation/vlist.h"
#include "core/ZObjectManager.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "foundation/detail/ZSceneWalk.h"
#include "zelvar/zc.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kText = 4096;  // the graphics system's text size

// The buffer starts empty, so if the call writes nothing the result is an empty string, which
// matches none of the type names compared against here.
std::string TypeOf(long key) {
  char type[kText] = "";
  ZC_Show_Key_Type(key, type);
  return type;
}

std::string PathOf(long key) {
  char path[kText] = "";
  ZC_Show_Segment(key, path);
  return path;
}

// Starts from -1, so a key whose owner is not filled in yields -1. The loops that climb from owner
// to owner end on that value.
long OwnerOf(long key) {
  ZC_KEY owner = -1;
  ZC_Show_Owner_Original_Key(key, &owner);
  return owner;
}

// Cuts the text to size - 1 characters and always terminates it. A null buffer or a size below 1
// means the caller wants no text, and nothing is written.
void CopyOut(const std::string& text, char* out, int size) {
  if (!out || size <= 0) return;
  std::snprintf(out, size_t(size), "%s", text.c_str());
}

bool HasSpecial(const std::string& s) { return s.find_first_of("\"'\\/") != std::string::npos; }

}  // namespace

// ---- segment tree ----

bool ZUtility::SegmentExists(const char* path) { return ZC_QShow_Existence(path, "self") != 0; }

// Asked quietly first: a deleted key (one a host or an undo record kept) is no error here.
bool ZUtility::IsSegmentKey(long key) {
  char status[kText] = "";
  ZC_Show_Key_Status(key, status);
  return std::strcmp(status, "invalid") != 0 && TypeOf(key) == "segment";
}

// Returns the key itself when it is a segment, otherwise the segment that owns it. The test for an
// original key is made for keys from 0 up; negative keys go straight to the type test.
long ZUtility::GrabSegment(long key) {
  if (key >= 0 && ZC_Show_Original_Key(key) == -1) return -1;
  if (IsSegmentKey(key)) return key;
  return OwnerOf(key);
}

// Compares paths: the path of the key's owner has to begin with the model's path. The empty test
// is needed because an empty prefix matches every string, so an unresolved model key would
// otherwise claim everything.
bool ZUtility::IsModelKey(long modelKey, long key) {
  std::string model = PathOf(modelKey);
  std::string owner = PathOf(OwnerOf(key));
  return !model.empty() && owner.compare(0, model.size(), model) == 0;
}

// Returns how many owners lie between key and parent, parent included, or 0 when key is the parent
// itself or does not lie below it. For a shell in segment B under A, with parent A, the chain
// becomes B, A and the result is 2; for B itself the chain is A and the result 1.
int ZUtility::IsChildOf(long parent, long key, long* chain, int chainSize) {
  int steps = 0;
  auto record = [&](long k) {
    // Writing stops at chainSize but counting goes on, so the result can exceed the number of
    // entries stored.
    if (chain && steps < chainSize) chain[steps] = k;
    ++steps;
  };
  if (!IsSegmentKey(key)) {
    key = OwnerOf(key);
    record(key);
    if (key == parent) return steps;
  } else if (key == parent) {
    return 0;
  }
  while (key != -1) {
    key = OwnerOf(key);
    // The top was reached without meeting parent. The chain may already hold keys by now, so it
    // has meaning only with a result above 0.
    if (key == -1) return 0;
    record(key);
    if (key == parent) return steps;
  }
  return 0;
}

// Leaves the new child open, so the caller has to close it. The outer segment is closed first,
// which makes one close enough.
long ZUtility::OpenSegmentFromKey(long key, const char* name) {
  ZC_Open_Segment_By_Key(key);
  long child = ZC_Create_Segment(name);
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(child);
  return child;
}

// Takes a new last path part, not a full path: "/a/b" with the name "c" is renamed to "/a/c".
void ZUtility::RenameSegment(long key, const char* name) {
  std::string path = PathOf(key);
  std::string target;
  if (name && *name) {
    size_t slash = path.rfind('/');
    target = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
  }
  ZC_Rename_Segment(path.c_str(), target.c_str());
}

// Closes from the innermost open segment outwards, up to and including key. The count taken
// beforehand bounds the loop: if key is not among the open segments, all that were open get
// closed.
void ZUtility::CloseAllSegments(long key) {
  int count = 0;
  ZC_Show_Open_Segment_Count(&count);
  for (int i = 0; i < count; ++i) {
    ZC_KEY open = -1;
    ZC_Show_Open_Segment(&open);
    ZC_Close_Segment();
    if (open == key) break;
  }
}

// Takes one step of a search that the caller has begun and must end. At the end of the results key
// keeps its former value.
bool ZUtility::FindContents(long& key) {
  char type[kText];
  ZC_KEY k = -1;
  if (!ZC_Find_Contents(type, &k)) return false;
  key = k;
  return true;
}

// Searches from the open segment, either in it alone (".") or through its subtree ("..."), and
// returns the first match or -1.
long ZUtility::FindOneObject(const char* type, bool thisSegmentOnly) {
  long key = -1;
  ZC_Begin_Contents_Search(thisSegmentOnly ? "." : "...", type);
  if (!FindContents(key)) key = -1;
  ZC_End_Contents_Search();
  return key;
}

// Builds the path that leads from one segment to another. From "/a/b/c" to "/a/d" the texts part
// at index 3, the cut falls on the slash at index 2, the remainders are "b/c" and "d", and the
// result is "../../d".
void ZUtility::Find_Relative_Path(long from, long to, char* out, int size) {
  std::string a = PathOf(to), b = PathOf(from);
  size_t i = 1;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  // Identical paths (or one a prefix of the other) meet at the end of the shorter one.
  size_t cut = a.rfind('/', i == 0 ? 0 : i - 1);
  // One path may end exactly where the other goes on with a slash; the shared part is then the
  // whole shorter path. From "/a/b" to "/a" gives "../", and from "/a" to "/a/b" gives "b". For
  // "/a/b" and "/a/bc" neither test holds, the cut stays at the slash before "b", and the result
  // is "../bc".
  if (i >= a.size() && i < b.size() && b[i] == '/') cut = i;
  if (i >= b.size() && i < a.size() && a[i] == '/') cut = i;
  if (i >= a.size() && i >= b.size()) cut = a.size();
  if (cut == std::string::npos) cut = 0;
  std::string ra = cut < a.size() ? a.substr(cut + 1) : std::string();
  std::string rb = cut < b.size() ? b.substr(cut + 1) : std::string();
  std::string result;
  // One step up for each level left below the shared part: the slashes in the remainder plus one
  // for its last name.
  for (char c : rb)
    if (c == '/') result += "../";
  if (!rb.empty()) result += "../";
  result += ra;
  CopyOut(result, out, size);
}

// ---- attributes ----

void ZUtility::ReplaceCharacter(char* text, char from, char to) {
  for (; text && *text; ++text)
    if (*text == from) *text = to;
}

// Sets an attribute on the open segment by name. The old value is unset first, so the new one
// replaces it instead of being layered on it. Names outside the four handled here give false and
// change nothing.
bool ZUtility::SetAttribute(const char* name, const char* value) {
  std::string n = name ? name : "";
  if (n == "color") {
    ZC_UnSet_Color();
    ZC_Set_Color(value);
  } else if (n == "visibility") {
    ZC_UnSet_Visibility();
    ZC_Set_Visibility(value);
  } else if (n == "rendering options") {
    ZC_UnSet_Rendering_Options();
    ZC_Set_Rendering_Options(value);
  } else if (n == "edge weight") {
    ZC_UnSet_Edge_Weight();
    // The decimal separator atof accepts depends on the C locale, so the switch has to live until
    // the number has been read.
    zv_detail::ZLocaleSwitch c;
    ZC_Set_Edge_Weight(static_cast<float>(std::atof(value)));
  } else {
    return false;
  }
  return true;
}

// The counterpart of SetAttribute: it knows the same four names and gives text that SetAttribute
// can read back. An unknown name gives false and leaves out untouched.
bool ZUtility::ShowAttribute(const char* name, char* out, int size) {
  std::string n = name ? name : "";
  char text[kText] = "";
  if (n == "color") {
    ZC_Show_Color(text);
  } else if (n == "visibility") {
    ZC_Show_Visibility(text);
  } else if (n == "rendering options") {
    ZC_Show_Rendering_Options(text);
  } else if (n == "edge weight") {
    float w = 0;
    ZC_Show_Edge_Weight(&w);
    zv_detail::ZLocaleSwitch c;
    std::snprintf(text, sizeof text, "%f", w);
  } else {
    return false;
  }
  CopyOut(text, out, size);
  return true;
}

// Saves the value set on the open segment itself. If the attribute is not set there, nothing is
// stored and a later restore finds no option.
bool ZUtility::PushAttribute(const char* name) {
  if (!name || !ZC_Show_Existence(name)) return false;
  char value[kText];
  if (!ShowAttribute(name, value, sizeof value)) return false;
  return PushAttribute(name, value);
}

// Stores the value as a user option named "att " plus the attribute name. A comma separates
// options in that list, so commas inside the value become '$': color "faces=red,edges=blue" is
// stored as "att color = faces=red$edges=blue". RestoreAttributeFromOption turns them back.
bool ZUtility::PushAttribute(const char* name, const char* value) {
  std::string v = value ? value : "";
  for (char& c : v)
    if (c == ',') c = '$';
  std::string option = std::string("att ") + name + " = " + v;
  ZC_Set_User_Options(option.c_str());
  return true;
}

// Takes a saved value out of the user options: the option is removed once read, so a second call
// for the same name finds nothing. On false, value keeps its former content.
bool ZUtility::RestoreAttributeFromOption(const char* name, std::string& value) {
  if (!ZC_Show_Existence("user options")) return false;
  std::string key = std::string("att ") + name;
  ZUserOptions holder;
  const char* all = holder.Show_User_Options();
  // The whole option list is searched for the name first, so that the single option is requested
  // just when the list mentions it.
  if (!holder.IsValid() || !std::strstr(all, key.c_str())) return false;
  const char* one = holder.Show_One_User_Option(key.c_str());
  if (!holder.IsValid()) return false;
  // The text is copied into value before the option it came from is unset.
  value = one;
  ZC_UnSet_One_User_Option(key.c_str());
  for (char& c : value)
    if (c == '$') c = ',';
  return true;
}

bool ZUtility::PopAttribute(const char* name) {
  std::string value;
  if (!RestoreAttributeFromOption(name, value)) return false;
  return SetAttribute(name, value.c_str());
}

bool ZUtility::ShowPushedAttribute(const char* name, char* out, int size) {
  std::string value;
  if (!RestoreAttributeFromOption(name, value)) return false;
  CopyOut(value, out, size);
  return true;
}

// Combines a saved value with a new one without touching the open segment's attributes. The saved
// value is taken out, applied in a scratch segment, overlaid with the new one, read back as a
// single text and pushed again.
bool ZUtility::ModifyPushedAttribute(const char* name, const char* value) {
  std::string saved;
  if (!RestoreAttributeFromOption(name, saved)) return false;
  char combined[kText] = "";
  ZC_Open_Segment("/att_temp");
  bool ok = SetAttribute(name, saved.c_str());
  if (ok) {
    // Layered on the saved value, not replacing it: that is what combines them.
    std::string n = name;
    if (n == "color")
      ZC_Set_Color(value);
    else if (n == "visibility")
      ZC_Set_Visibility(value);
    else if (n == "rendering options")
      ZC_Set_Rendering_Options(value);
    else
      SetAttribute(name, value);
    ShowAttribute(name, combined, sizeof combined);
  }
  // The scratch segment has to be closed before the push below, because the push writes to the
  // open segment, which must be the caller's again. Deleting it keeps its attributes out of the
  // next call.
  ZC_Close_Segment();
  ZC_Delete_Segment("/att_temp");
  if (!ok) return false;
  return PushAttribute(name, combined);
}

// Clears the display settings of the open segment. Of the heuristics just the two searched for
// here are removed; the others on the segment stay.
void ZUtility::UnsetAttributes() {
  if (ZC_Show_Existence("visibility")) ZC_UnSet_Visibility();
  if (ZC_Show_Existence("rendering options")) ZC_UnSet_Rendering_Options();
  if (ZC_Show_Existence("heuristics")) {
    char text[kText] = "";
    ZC_Show_Heuristics(text);
    if (std::strstr(text, "hidden")) ZC_UnSet_One_Heuristic("hidden surfaces");
    if (std::strstr(text, "culling")) ZC_UnSet_One_Heuristic("culling");
  }
  // Callbacks are looked up directly: the draw-time manager only forwards to these calls.
  ZC_UnSet_One_Callback("draw segment");
  ZC_UnSet_One_Callback("draw 3d geometry");
  ZC_UnSet_One_Callback("draw segment tree");
}

// Tells whether the open segment's heuristics text mentions name and, if out is given, copies its
// value. With a null out it is a plain test. On false, out is left untouched.
bool ZUtility::ShowOneHeuristic(const char* name, char* out, int size) {
  if (!ZC_Show_Existence("heuristics")) return false;
  char text[kText] = "";
  ZC_Show_Heuristics(text);
  if (!std::strstr(text, name)) return false;
  if (out) {
    char value[kText] = "";
    ZC_Show_One_Heuristic(name, value);
    CopyOut(value, out, size);
  }
  return true;
}

// Follows the same steps as ShowOneHeuristic, but on the rendering options.
bool ZUtility::ShowOneRenderingOption(const char* name, char* out, int size) {
  if (!ZC_Show_Existence("rendering options")) return false;
  char text[kText] = "";
  ZC_Show_Rendering_Options(text);
  if (!std::strstr(text, name)) return false;
  if (out) {
    char value[kText] = "";
    ZC_Show_One_Rendering_Option(name, value);
    CopyOut(value, out, size);
  }
  return true;
}

// Unlike the two lookups above, this clears out first, so a missing option leaves an empty string.
// The existence filter names the single option, so the list need not be searched.
bool ZUtility::ShowOneUserOption(const char* name, char* out, int size) {
  if (out && size > 0) out[0] = '\0';
  std::string filter = std::string("user options = ") + name;
  if (!ZC_Show_Existence(filter.c_str())) return false;
  if (out) {
    ZUserOptions holder;
    CopyOut(holder.Show_One_User_Option(name), out, size);
  }
  return true;
}

void ZUtility::ShowModellingMatrix(float* m) {
  if (ZC_Show_Existence("modelling matrix") <= 0 || !ZC_Show_Modelling_Matrix(m)) {
    // Falls back to the identity: i % 5 is 0 at 0, 5, 10 and 15, the diagonal of a 4 by 4 matrix.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  }
}

// Climbs from key while the net options, which include inherited ones, still mention name. The
// last segment that has it is the topmost of that unbroken chain, where the option enters the
// branch. The buffer out receives that segment's whole net list, not the single value. If key
// itself lacks the option, the result is -1 and out is untouched.
long ZUtility::UserOptionExists(long key, const char* name, char* out, int size) {
  long found = -1;
  ZUserOptions holder;
  while (key != -1) {
    ZC_Open_Segment_By_Key(key);
    // Copied into a string so that the text outlives the close and the next round's request to the
    // same holder.
    std::string net = holder.Show_Net_User_Options();
    ZC_Close_Segment();
    if (net.find(name) == std::string::npos) break;
    CopyOut(net, out, size);
    found = key;
    key = OwnerOf(key);
  }
  return found;
}

// Splits the text into name=value items and puts backquotes around a name or value holding a
// quote, a backslash or a slash. For example, a=(1,2),b=x/y becomes a=(1,2),b=`x/y`. The options
// are set after the loop, so one malformed item means none of them is set.
bool ZUtility::SafeSetUserOption(const char* text) {
  if (!text || !*text) return false;
  std::string in = text, outText;
  size_t pos = 0;
  while (pos < in.size()) {
    size_t eq = in.find('=', pos);
    size_t comma = in.find(',', pos);
    // An item without its own '=' is refused, as in "flag,b=1", where the comma comes before the
    // first '='.
    if (eq == std::string::npos || (comma != std::string::npos && comma < eq)) return false;
    std::string name = in.substr(pos, eq - pos);
    size_t end = eq + 1;
    int depth = 0;
    // A comma ends the value only outside brackets. An unclosed bracket therefore draws the rest
    // of the text into this value.
    while (end < in.size() && !(in[end] == ',' && depth == 0)) {
      if (in[end] == '(') ++depth;
      if (in[end] == ')') --depth;
      ++end;
    }
    std::string value = in.substr(eq + 1, end - eq - 1);
    if (!outText.empty()) outText += ',';
    outText += HasSpecial(name) ? "`" + name + "`" : name;
    outText += '=';
    outText += HasSpecial(value) ? "`" + value + "`" : value;
    pos = end + 1;
  }
  ZC_Set_User_Options(outText.c_str());
  return true;
}

// Gives the open segment's options without the backquotes that SafeSetUserOption adds. A text that
// does not fit gives false and an empty out, because half an option list would be misleading.
bool ZUtility::SafeShowUserOption(char* out, int size) {
  if (!out || size <= 0) return false;
  out[0] = '\0';
  if (!ZC_Show_Existence("user option")) return false;
  int length = 0;
  ZC_Show_User_Options_Length(&length);
  if (length < 0) return false;
  // Room for the reported length plus a terminator, and at least the usual text size. The last
  // byte is then forced to zero so that the loop below must end.
  std::vector<char> text(size_t(length) + 1 > size_t(kText) ? size_t(length) + 1 : size_t(kText));
  ZC_Show_User_Options(text.data());
  text.back() = '\0';
  std::string clean;
  for (const char* p = text.data(); *p; ++p)
    if (*p != '`') clean += *p;
  // The size includes the terminator: 10 characters need a size of 11.
  if (clean.size() >= size_t(size)) return false;
  std::memcpy(out, clean.c_str(), clean.size() + 1);
  return true;
}

// ---- include paths ----

long ZUtility::UnwindIncludes(long& key, const long* keys, int n) {
  // The keys run from the selected item at index 0 outwards. The result is the innermost segment
  // that can be reached through the outermost include. For {shell, B, include, A} the holder
  // starts as A, moves to B and stops at the shell, so key becomes B's original key.
  if (n <= 0) return key;
  int inc = -1;
  // Searching from the far end finds the outermost include. Index 0, the selected item itself, is
  // not examined.
  for (int i = n - 1; i > 0; --i)
    if (TypeOf(keys[i]) == "include") {
      inc = i;
      break;
    }
  if (inc < 0) {
    key = keys[0];
    return key;
  }
  // The segment holding the include is the next key outwards; if the list ends with the include,
  // its owner is looked up instead.
  long holder = inc + 1 < n ? keys[inc + 1] : GrabSegment(keys[inc]);
  for (int i = inc - 1; i >= 0; --i) {
    ZC_Open_Segment_By_Key(holder);
    bool segment = TypeOf(keys[i]) == "segment";
    // Read while the holder is open, and replaced by the original key so that the key still holds
    // after the close. The first key that is no segment, such as geometry or a nested include,
    // ends the descent.
    long own = segment ? ZC_Show_Original_Key(keys[i]) : -1;
    ZC_Close_Segment();
    if (!segment) break;
    holder = own;
    if (i == 0) {
      key = own;
      return key;
    }
  }
  key = holder;
  return key;
}

// Uses the keys of the current selection. With nothing selected, key stays as it was and is
// returned.
long ZUtility::UnwindIncludes(long& key) {
  int count = 0;
  ZC_Show_Selection_Keys_Count(&count);
  if (count <= 0) return key;
  std::vector<ZC_KEY> raw(size_t(count) + 1);
  ZC_Show_Selection_Keys(&count, raw.data());
  std::vector<long> keys(raw.begin(), raw.begin() + count);
  return UnwindIncludes(key, keys.data(), count);
}

bool ZUtility::BuildIncludePath(long key, const long* includes, int n, long* path, int* pathCount, long stop,
                                int pathSize) {
  int count = 0;
  // Counts even with a null path, so a caller can ask for the length alone; pathSize still limits
  // the count.
  auto append = [&](long k) {
    if (count >= pathSize) return false;
    if (path) path[count] = k;
    ++count;
    return true;
  };
  // Gives the segment at which the climb must jump: the one an include refers to, or the entry
  // itself if it is already a segment. Past the last entry it is -1.
  auto target = [&](int i) -> long {
    if (i >= n) return -1;
    if (TypeOf(includes[i]).find("include") != std::string::npos) {
      char p[kText];
      return ZC_Show_Include_Segment(includes[i], p);
    }
    return includes[i];
  };
  int i = 0;
  long c = target(0);
  bool ok = append(key);
  while (ok && key != stop) {
    if (key == c) {
      // An included segment's own owner is where it is stored, not where it is used, so the climb
      // goes on at the owner of the include. The include key itself is not listed.
      key = ZC_Show_Original_Key(OwnerOf(includes[i]));
      ++i;
      c = target(i);
    } else {
      if (key == -1 || key == 0 || ZC_Show_Original_Key(key) == -1) {
        ok = false;
        break;
      }
      key = OwnerOf(key);
    }
    if (key == -1 || key == 0) {
      ok = false;
      break;
    }
    ok = append(key);
  }
  if (pathCount) *pathCount = count;
  return ok;
}

// ---- texts ----

bool ZUtility::ExtractRGB(char* text, float& r, float& g, float& b) {
  // Changes the caller's text to upper case, which lets "r=" and "R=" both match. The cast to
  // unsigned char is needed because toupper is undefined for negative values other than EOF.
  for (char* p = text; p && *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  const char* pr = text ? std::strstr(text, "R=") : nullptr;
  // Red is required, while a missing green or blue counts as 0: "r=0.5 b=1" gives 0.5, 0 and 1.
  if (!pr) return false;
  zv_detail::ZLocaleSwitch c;
  const char* pg = std::strstr(text, "G=");
  const char* pb = std::strstr(text, "B=");
  r = static_cast<float>(std::atof(pr + 2));
  g = pg ? static_cast<float>(std::atof(pg + 2)) : 0.0f;
  b = pb ? static_cast<float>(std::atof(pb + 2)) : 0.0f;
  return true;
}

// ---- ZQualifiedKey ----

ZQualifiedKey::ZQualifiedKey(long key, int count, const long* includes)
    : m_Key(key), m_pIncludes(nullptr), m_Count(count > 0 && includes ? count : 0) {
  // A null array or a count below 1 was stored as count 0, so the pointer is null exactly when the
  // count is 0. Copying and destruction rely on that.
  if (m_Count) {
    m_pIncludes = new long[size_t(m_Count)];
    std::memcpy(m_pIncludes, includes, sizeof(long) * size_t(m_Count));
  }
}

ZQualifiedKey::ZQualifiedKey(const ZQualifiedKey& o) : ZQualifiedKey(o.m_Key, o.m_Count, o.m_pIncludes) {}

ZQualifiedKey& ZQualifiedKey::operator=(const ZQualifiedKey& o) {
  // A deep copy: sharing the array would free it twice.
  if (this != &o) {
    // The copy is made before anything changes, so a failed allocation leaves this object as it
    // was. After the swaps, copy's destructor frees the old array.
    ZQualifiedKey copy(o);
    std::swap(m_Key, copy.m_Key);
    std::swap(m_pIncludes, copy.m_pIncludes);
    std::swap(m_Count, copy.m_Count);
  }
  return *this;
}

ZQualifiedKey::~ZQualifiedKey() { delete[] m_pIncludes; }

// Adds the keys as unsigned numbers, where overflow wraps around instead of being undefined. Key
// 10 with includes {3, 5} gives 18, and so does {5, 3}: equal hashes do not prove equal keys, so a
// lookup must still compare them.
long ZQualifiedKey::MakeHashKey(long key, int count, const long* includes) {
  uint32_t sum = static_cast<uint32_t>(key);
  for (int i = 0; i < count; ++i) sum += static_cast<uint32_t>(includes[i]);
  return static_cast<int32_t>(sum);
}

// ---- entity collection and renumbering ----

namespace {

// The deepest index into the walk's path, which has one entry more than this. It also bounds the
// recursion.
const int kMaxDepth = 4094;

// Through includes a shared segment is listed once per use, within the one bound of a walk: shared
// includes nest (2^depth uses from a small file), and past the bound the rest is left out with the
// graphics system's note.
struct ContentsWalk {
  const char* type;
  vlist_s* list;
  bool withPath, throughIncludes, skipIncludeKeys;
  zv_detail::ZWalkBudget& budget;
  // Entries 0 to d hold the keys from the start down to the segment being visited. Siblings
  // overwrite each other's entries, so each record takes its own copy.
  std::vector<long> path = std::vector<long>(kMaxDepth + 1);

  // Allocates the record and its key array separately with malloc and hands both to the list, so
  // releasing the list's contents means freeing both. If either allocation fails, the entity is
  // left out.
  void add(long entity, int d) {
    ZContentPath* rec = static_cast<ZContentPath*>(std::malloc(sizeof(ZContentPath)));
    if (!rec) return;
    // There are d + 1 segments from index 0 to d, plus the entity. Geometry in the start segment,
    // with d = 0, has a path of 2 keys.
    rec->count = withPath ? d + 2 : 1;
    rec->keys = static_cast<long*>(std::malloc(sizeof(long) * size_t(rec->count)));
    if (!rec->keys) {
      std::free(rec);
      return;
    }
    if (withPath)
      for (int i = 0; i <= d; ++i) rec->keys[i] = path[size_t(i)];
    rec->keys[rec->count - 1] = entity;
    vlist_add_last(list, rec);
  }

  // `keys`: the length of the key path to `key` with its include keys, listed or not.
  void visit(long key, int d, int keys) {
    if (d > kMaxDepth) return;
    if (TypeOf(key) == "include") {
      ++keys;
      if (!skipIncludeKeys) {
        path[size_t(d)] = key;
        // A listed include takes a slot of its own, so the depth is tested again before the
        // segment's slot is written.
        if (++d > kMaxDepth) return;
      }
      char p[kText];
      key = ZC_Show_Include_Segment(key, p);
      if (key == -1) return;
    }
    // Each record holds the path: a segment deep in a chain of shared includes costs by it.
    if (!budget.Segment(keys)) return;
    path[size_t(d)] = key;
    ZC_Open_Segment_By_Key(key);
    // Both searches are completed and ended before any child is visited, since each visit begins
    // searches of its own in another open segment.
    std::vector<long> entities, children;
    char t[kText];
    ZC_KEY k = -1;
    ZC_Begin_Contents_Search(".", type);
    while (ZC_Find_Contents(t, &k)) entities.push_back(k);
    ZC_End_Contents_Search();
    ZC_Begin_Contents_Search(".", throughIncludes ? "segments, includes" : "segments");
    while (ZC_Find_Contents(t, &k)) children.push_back(k);
    ZC_End_Contents_Search();
    for (long e : entities) {
      if (!budget.Geometry(e)) break;
      // A chain of references is bounded by the keys that exist; cap it all the same.
      for (int guard = 0; guard < 1024 && TypeOf(e) == "reference"; ++guard) e = ZC_Show_Reference_Geometry(e);
      // What is listed is the geometry at the end of the references, under the path of the segment
      // that holds the reference.
      add(e, d);
    }
    for (long c : children) {
      if (budget.Exhausted()) break;
      visit(c, d + 1, keys + 1);
    }
    ZC_Close_Segment();
  }
};

}  // namespace

void ZUtility::ShowContentsWithPath(const char* type, vlist_s** list, bool withPath, bool throughIncludes,
                                    bool skipIncludeKeys) {
  if (!list) return;
  *list = vlist_create(std::malloc, std::free);
  if (!*list) return;
  // Yields the key of the open segment, from which the walk starts at depth 0 with a path length
  // of 1.
  const long start = ZC_Create_Segment(".");
  zv_detail::ZWalkBudget budget(start, "listing contents");
  ContentsWalk walk{type, *list, withPath, throughIncludes, skipIncludeKeys, budget};
  walk.visit(start, 0, 1);
}

// Returns one more than the highest global key among the segments below the view's model, and at
// least 1. Global keys 4 and 9 give 10; segments whose keys are not global do not count.
long ZUtility::GetNextRenumberedKey(ZBaseView* view) {
  long next = 1;
  ZC_Open_Segment_By_Key(view->GetModelKey());
  std::vector<long> keys;
  char t[kText];
  ZC_KEY k = -1;
  ZC_Begin_Contents_Search("...", "segments");
  while (ZC_Find_Contents(t, &k)) keys.push_back(k);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  for (long key : keys) {
    char status[kText] = "";
    ZC_Show_Key_Status(key, status);
    if (std::strcmp(status, "global") == 0 && key + 1 > next) next = key + 1;
  }
  return next;
}

// Gives the unnamed segments from key up to the root global keys. Segments that have a name or are
// already global are passed over. The caller's key is replaced when its own segment is renumbered.
void ZUtility::NameSegments(long& key, ZBaseView* view) {
  long k = key;
  bool first = true;
  while (k != -1) {
    // Fetched before the renumbering, after which k may no longer name this segment.
    long owner = OwnerOf(k);
    char status[kText] = "";
    ZC_Show_Key_Status(k, status);
    std::string path = PathOf(k);
    size_t slash = path.rfind('/');
    // The last part of an unnamed segment's path starts with '@', as in "/m/@5".
    bool anonymous = slash != std::string::npos && slash + 1 < path.size() && path[slash + 1] == '@';
    if (std::strcmp(status, "global") != 0 && anonymous) {
      // The next number is worked out afresh each time, because the previous round may have used
      // one up.
      long renumbered = ZC_Renumber_Key(k, GetNextRenumberedKey(view), "global");
      if (first) key = renumbered;
    }
    first = false;
    k = owner;
  }
}

// Moves a segment below target but keeps its look and position by copying its old owner's net
// color and net matrix to a segment above it.
void ZUtility::MoveToTemp(long key, long target) {
  const long ztsm = ('z' << 24) | ('t' << 16) | ('s' << 8) | 'm';
  ZC_Open_Segment_By_Key(key);
  ZObjectManager::SetZObjectSegment("entity");
  ZC_Close_Segment();
  // Owner and path are read first, because the move changes both.
  long owner = OwnerOf(key);
  std::string path = PathOf(key);
  char color[kText] = "";
  float matrix[16];
  ZC_KEY k = owner;
  ZC_PShow_Net_Color(1, &k, color);
  ZC_PShow_Net_Modelling_Matrix(1, &k, matrix);
  ZC_Open_Segment_By_Key(target);
  ZObjectManager::SetZObjectSegment("combined");
  // With its own matrix set to the identity, target adds nothing to the owner's net matrix that is
  // set further down.
  const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ZC_Set_Modelling_Matrix(id);
  ZC_Open_Segment("tempdata");
  ZC_Open_Segment("");
  // Stores the former owner beside the moved segment, under an index packed from four characters,
  // so that its old place can be looked up.
  ZC_Set_User_Index(ztsm, owner);
  if (color[0]) ZC_Set_Color(color);
  ZC_Set_Modelling_Matrix(matrix);
  ZC_Open_Segment("temp");
  ZC_Move_Segment(path.c_str(), "./*");
  // Four closes match the four opens: target, "tempdata", the segment holding color and matrix,
  // and "temp".
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
}
