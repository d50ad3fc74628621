/*
 * Moves PMI values into and out of the graphics system's segment tree. Scope guards open a segment
 * and close it when destroyed, so they must nest, and the calls between them act on the segment
 * opened last. Writers flush their target and give each item an unnamed subsegment holding its
 * attributes. Readers search the subtree for the items and open each item's owner to get those
 * attributes back. A key that is no segment, or a missing path, leads to no write and an empty
 * result.
 */
#include "markup/pmi/detail/PMISegment.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "foundation/Z_UTF16.h"
#include "foundation/Z_UTF8.h"
#include "foundation/detail/ZCNumber.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "markup/pmi/detail/PMIText.h"
#include "zelvar/zc.h"

namespace PMI {
namespace detail {

namespace {

// Attribute shows write at most this much (the graphics system cuts longer texts).
const int kShowSize = 4096;

// One contents search over the open segment's subtree, ended by every return path.
class Search {
 public:
  // Searches relative to the open segment, so a Search is declared after the guards and ends
  // before they close.
  Search(const char* path, const char* filter) { ZC_Begin_Contents_Search(path, filter); }
  ~Search() { ZC_End_Contents_Search(); }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  // The key is changed only when an item was found.
  bool next(long& key) {
    char type[256];
    ZC_KEY k = -1;
    if (!ZC_Find_Contents(type, &k)) return false;
    key = k;
    return true;
  }
  unsigned int count() const {
    // A count that is zero or negative is reported as 0, so it cannot wrap to a huge unsigned
    // value.
    int n = 0;
    ZC_Show_Contents_Count(&n);
    return n > 0 ? static_cast<unsigned int>(n) : 0;
  }
};

// The owner segment of a geometry item, open for the guard's scope.
class OpenOwner {
 public:
  // Opens the owner on top of whatever is open. Callers test ok() before they query attributes, or
  // they would read those of the outer segment.
  explicit OpenOwner(long item) {
    ZC_KEY owner = -1;
    ZC_Show_Owner_By_Key(item, &owner);
    m_key = owner;
    m_open = IsSegmentKey(owner);
    if (m_open) ZC_Open_Segment_By_Key(owner);
  }
  long key() const { return m_key; }
  ~OpenOwner() {
    if (m_open) ZC_Close_Segment();
  }
  OpenOwner(const OpenOwner&) = delete;
  OpenOwner& operator=(const OpenOwner&) = delete;
  bool ok() const { return m_open; }

 private:
  long m_key;
  bool m_open;
};

// A negative component means that no colour was set. {0, 0, 0} is black and counts as a colour.
bool HasColor(const float rgb[3]) { return rgb[0] >= 0 && rgb[1] >= 0 && rgb[2] >= 0; }

// The colour of one target of the open segment by value, when it has one.
bool ShowColor(const char* target, const char* existence, float rgb[3]) {
  // Without the colour, rgb stays unwritten, so callers use it only after true.
  if (ZC_Show_Existence(existence) <= 0) return false;
  char space[64] = "";
  ZC_Show_One_Color_By_Value(target, space, &rgb[0], &rgb[1], &rgb[2]);
  return true;
}

unsigned int CountBelow(long key, const std::string& path, const char* filter) {
  OpenEntity entity(key);
  if (!entity.ok()) return 0;
  OpenExisting sub(path.c_str());
  if (!sub.ok()) return 0;
  // "..." takes in the subsegments, where the writers put the items.
  Search search("...", filter);
  return search.count();
}

void WriteFont(const TextAttributes& a) {
  char name[TextAttributes::FontNameSize];
  a.GetFontName(name);
  // Without a name no font is written, whatever the size.
  if (!name[0]) return;
  // No size (0, the default) or one no text can take sets the name alone: the graphics system
  // refuses such a size.
  const float size = a.GetFontSize();
  // 96 bytes cover everything but the name: 20 fixed characters, at most 46 for the largest float
  // under %f (39 digits, the point and 6 decimals) and the terminator, 67 in all.
  std::vector<char> text(std::strlen(name) + 96);
  {
    // %f takes its decimal mark from the locale, so the switch must cover the formatting.
    zv_detail::ZLocaleSwitch c;
    if (size > 0 && std::isfinite(size)) std::snprintf(text.data(), text.size(), "name = %s, size = %f oru", name, size);
    else std::snprintf(text.data(), text.size(), "name = %s", name);
  }
  ZC_Set_Text_Font(text.data());
}

// The segments below the open one that hold a colour, a text font or a modelling matrix, sorted:
// one search per list instead of existence queries per string, which is what keeps reading a long
// list near the cost of writing it.
class AttributeHolders {
 public:
  AttributeHolders() {
    ZC_Begin_Contents_Search("...", "color, text font, modelling matrix");
    char type[256];
    ZC_KEY key = -1;
    while (ZC_Find_Contents(type, &key)) {
      if (std::strcmp(type, "color") == 0) m_color.push_back(key);
      else if (std::strcmp(type, "text font") == 0) m_font.push_back(key);
      else if (std::strcmp(type, "modelling matrix") == 0) m_matrix.push_back(key);
    }
    ZC_End_Contents_Search();
    // The lookups use binary_search, which needs sorted keys.
    for (std::vector<long>* keys : {&m_color, &m_font, &m_matrix}) std::sort(keys->begin(), keys->end());
  }
  bool color(long key) const { return has(m_color, key); }
  bool font(long key) const { return has(m_font, key); }
  bool matrix(long key) const { return has(m_matrix, key); }

 private:
  static bool has(const std::vector<long>& keys, long key) {
    return std::binary_search(keys.begin(), keys.end(), key);
  }
  std::vector<long> m_color, m_font, m_matrix;
};

// The attributes of the text item whose owner segment is open.
void ReadAttributes(long owner, const AttributeHolders& holders, TextAttributes& a) {
  // Attributes that the owner does not hold are skipped, and the caller's defaults stay in place.
  if (holders.color(owner)) {
    // The colour our writer sets is the segment's only one: asked for without a target to parse.
    char targets[kShowSize] = "", space[64] = "";
    float rgb[3];
    ZC_Show_Color_By_Value(targets, space, &rgb[0], &rgb[1], &rgb[2]);
    if (std::strcmp(targets, "text") != 0) {
      // Cleared so that the answer of the first query cannot pass for a text colour below.
      space[0] = '\0';
      ZC_Show_One_Color_By_Value("text", space, &rgb[0], &rgb[1], &rgb[2]);
    }
    if (space[0]) a.SetRGBColor(rgb[0], rgb[1], rgb[2]);
  }
  if (holders.font(owner)) {
    char value[kShowSize] = "";
    ZC_Show_One_Text_Font("size", value);
    char* end = nullptr;
    const double size = zv_detail::c_strtod(value, &end);
    // Three tests guard the cast: some number was parsed, it is finite, and it fits a float. If
    // one fails, the default size stays.
    if (end != value && std::isfinite(size) && std::fabs(size) <= 3.4e38) a.SetFontSize(static_cast<float>(size));
    value[0] = '\0';
    ZC_Show_One_Text_Font("name", value);
    if (value[0]) a.SetFontName(value);
  }
  if (holders.matrix(owner)) {
    float m[16];
    if (ZC_Show_Modelling_Matrix(m)) {
      Orientation o;
      o.SetMatrix(m);
      a.SetOrientation(o);
    }
  }
}

struct Arrays {
  String* strings;
  TextAttributes* attributes;
};

// Reads the text items of a list in the order written. arrays(n) is told how many the list holds
// and gives the arrays (either may be null) that take them, n elements each. Gives the number read.
template <class ArraysFor>
unsigned int ReadItems(long key, const char* list, ArraysFor arrays) {
  OpenEntity entity(key);
  // The callback runs on failure too, with 0, so that callers can reset their counts or vectors.
  if (!entity.ok()) return arrays(0u), 0;
  OpenExisting segment((std::string("text/") + list).c_str());
  if (!segment.ok()) return arrays(0u), 0;
  Search search("...", "text");
  const unsigned int capacity = search.count();
  const Arrays out = arrays(capacity);
  String* strings = out.strings;
  TextAttributes* attributes = out.attributes;
  // With both arrays null only the count was wanted, and the callback has already received it.
  if (!strings && !attributes) return 0;
  std::unique_ptr<AttributeHolders> holders;
  // Built once, while the list segment is open, and only when attributes are wanted.
  if (attributes) holders.reset(new AttributeHolders);
  const TextAttributes defaults;
  // 16-bit storage: a text item stored as UTF-16 comes back as its units with a 16-bit terminator.
  std::vector<unsigned short> buffer;
  unsigned int i = 0;
  long item = -1;
  // The capacity bound keeps writes inside arrays that were sized from the count.
  for (; i < capacity && search.next(item); ++i) {
    int length = 0;
    ZC_Show_Text_Length(item, &length);
    if (length < 0) length = 0;
    // Takes the length as bytes and allots 16-bit units with room for a terminator: length 5 gives
    // 2 + 2 = 4 units, or 8 bytes. The zero fill ends the text whatever is written.
    buffer.assign(static_cast<size_t>(length) / 2 + 2, 0);
    char encoding[64] = "";
    float x = 0, y = 0, z = 0;
    ZC_Show_Text_With_Encoding(item, &x, &y, &z, encoding, buffer.data());
    if (strings) {
      // Text in any other encoding is taken as UTF-8 bytes, the form WriteList inserts.
      if (std::strcmp(encoding, "unicode") == 0)
        StringAccess::Assign(strings[i], Z_UTF16(buffer.data()));
      else
        StringAccess::Assign(strings[i], Utf16FromUtf8Bytes(reinterpret_cast<const char*>(buffer.data())));
    }
    if (attributes) {
      TextAttributes& a = attributes[i];
      // The element may belong to the caller and hold old values, so it is reset before the stored
      // attributes are applied.
      a = defaults;
      a.SetInsertionPoint(x, y, z);
      // Closed at the end of each pass, so the list segment is the open one again when the search
      // moves on.
      OpenOwner owner(item);
      if (owner.ok()) ReadAttributes(owner.key(), *holders, a);
    }
  }
  return i;
}

}  // namespace

// Where long is wider than int, a key such as 3000000000 becomes -1 and is then refused like an
// unbound one.
long BindableKey(long key) { return key >= INT_MIN && key <= INT_MAX ? key : -1; }

// Tells only whether the option is present; its value is not read.
bool HasOptionAt(long key, const std::string& path, const char* option) {
  OpenEntity entity(key);
  if (!entity.ok()) return false;
  OpenExisting segment(path.c_str());
  return segment.ok() && ZC_Show_Existence((std::string("user options = ") + option).c_str()) > 0;
}

bool IsSegmentKey(long key) {
  if (key == -1) return false;
  // Starts empty, so a query that writes nothing compares as "not a segment".
  char type[256] = "";
  ZC_Show_Key_Type(key, type);
  return std::strcmp(type, "segment") == 0;
}

// The key type is checked before opening, and the destructor closes only what was opened here.
// Code that goes on without testing ok() would act on the segment that was open before.
OpenEntity::OpenEntity(long key) : m_open(IsSegmentKey(key)) {
  if (m_open) ZC_Open_Segment_By_Key(key);
}
OpenEntity::~OpenEntity() {
  if (m_open) ZC_Close_Segment();
}

// The path is relative to the open segment. Readers use this guard so that they never open a path
// that is not there.
OpenExisting::OpenExisting(const char* path) : m_open(ZC_QShow_Existence(path, "self") > 0) {
  if (m_open) ZC_Open_Segment(path);
}
OpenExisting::~OpenExisting() {
  if (m_open) ZC_Close_Segment();
}

// Works on the open segment. On false the value is empty; on true it may still be empty.
bool LocalUserOption(const char* name, std::string& value) {
  value.clear();
  if (ZC_Show_Existence((std::string("user options = ") + name).c_str()) <= 0) return false;
  int length = 0;
  ZC_Show_One_User_Option_Length(name, &length);
  if (length < 0) length = 0;
  // One byte more than the reported length, for the terminator, which is also forced after the
  // query.
  std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
  ZC_Show_One_User_Option(name, text.data());
  text.back() = '\0';
  value = text.data();
  return true;
}

// ---- polylines -------------------------------------------------------------------------------------

unsigned int CountPolylines(long key, const char* sub) { return CountBelow(key, sub, "polylines"); }

// Replaces the polylines below sub. A null array counts as zero lines, so it clears them.
void WritePolylines(long key, const char* sub, unsigned int count, const Polyline* lines) {
  OpenEntity entity(key);
  if (!entity.ok()) return;
  if (!lines) count = 0;
  ZC_Open_Segment(sub);
  ZC_Flush_Contents(".", "everything");
  std::vector<float> points;
  for (unsigned int i = 0; i < count; ++i) {
    const Polyline& line = lines[i];
    // A subsegment per line keeps its colour and pattern from applying to the others and lets
    // ReadPolylines find them through the owner.
    ZC_Open_Segment("");
    unsigned int n = line.GetPointCount();
    points.resize(3 * static_cast<size_t>(n));
    line.GetPoints(n, points.data());
    // A line without points leaves a subsegment but no polyline, so it is not counted or read
    // back.
    if (n > 0) ZC_Insert_Polyline(static_cast<int>(n), points.data());
    float rgb[3];
    line.GetRGBColor(rgb[0], rgb[1], rgb[2]);
    if (HasColor(rgb)) ZC_Set_Color_By_Value("lines", "RGB", rgb[0], rgb[1], rgb[2]);
    char pattern[Polyline::LinePatternSize];
    line.GetLinePattern(pattern);
    if (pattern[0]) ZC_Set_Line_Pattern(pattern);
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
}

void ReadPolylines(long key, const char* sub, std::vector<Polyline>& lines) {
  lines.clear();
  OpenEntity entity(key);
  if (!entity.ok()) return;
  OpenExisting segment(sub);
  if (!segment.ok()) return;
  Search search("...", "polylines");
  std::vector<float> points;
  long item = -1;
  while (search.next(item)) {
    Polyline line;
    int n = 0;
    ZC_Show_Polyline_Count(item, &n);
    if (n > 0) {
      points.assign(3 * static_cast<size_t>(n), 0.0f);
      // Passed in as the room available and read back as the number of points shown; a result
      // outside 0 to n is treated as no points.
      int shown = n;
      ZC_Show_Polyline(item, &shown, points.data());
      if (shown < 0 || shown > n) shown = 0;
      line.SetPoints(static_cast<unsigned int>(shown), points.data());
    }
    OpenOwner owner(item);
    if (owner.ok()) {
      float rgb[3];
      if (ShowColor("lines", "color = lines", rgb)) line.SetRGBColor(rgb[0], rgb[1], rgb[2]);
      if (ZC_Show_Existence("line pattern") > 0) {
        char pattern[kShowSize] = "";
        ZC_Show_Line_Pattern(pattern);
        line.SetLinePattern(pattern);
      }
    }
    // Added even when no points could be read, so the result has one entry for each polyline
    // found.
    lines.push_back(line);
  }
}

void WriteFrame(long key, const Frame& frame) {
  unsigned int count = frame.GetPolylineCount();
  std::vector<Polyline> lines(count);
  frame.GetPolylines(count, lines.data());
  WritePolylines(key, "frame", count, lines.data());
}

// A missing frame segment gives no lines, and the frame is then set to zero polylines.
void ReadFrame(long key, Frame& frame) {
  std::vector<Polyline> lines;
  ReadPolylines(key, "frame", lines);
  frame.SetPolylines(static_cast<unsigned int>(lines.size()), lines.data());
}

// ---- text lists ------------------------------------------------------------------------------------

unsigned int CountList(long key, const char* list) { return CountBelow(key, std::string("text/") + list, "text"); }

// Replaces one list below "text" and leaves the other lists alone. Null strings clear it, and null
// attributes give each item the defaults.
void WriteList(long key, const char* list, unsigned int count, const String* strings,
               const TextAttributes* attributes) {
  OpenEntity entity(key);
  if (!entity.ok()) return;
  if (!strings) count = 0;
  ZC_Open_Segment("text");
  // These three settings go on "text" itself, which is the parent of all the lists.
  ZC_Set_Text_Alignment("<v");
  ZC_Set_Text_Font("transforms = on");
  ZC_Set_Heuristics("no culling");
  ZC_Open_Segment(list);
  ZC_Flush_Contents(".", "everything");
  const TextAttributes defaults;
  for (unsigned int i = 0; i < count; ++i) {
    const TextAttributes& a = attributes ? attributes[i] : defaults;
    ZC_Open_Segment("");
    const Z_UTF16& units = StringAccess::Units(strings[i]);
    const Z_UTF8 utf8(units.text());
    float x, y, z;
    a.GetInsertionPoint(x, y, z);
    // An empty string is still inserted as an item, so strings and attributes keep their positions
    // when read back.
    ZC_Insert_Text(x, y, z, utf8.text() ? utf8.text() : "");
    WriteFont(a);
    float rgb[3];
    a.GetRGBColor(rgb[0], rgb[1], rgb[2]);
    if (HasColor(rgb)) ZC_Set_Color_By_Value("text", "RGB", rgb[0], rgb[1], rgb[2]);
    Orientation o;
    a.GetOrientation(o);
    float m[16];
    o.GetMatrix(m);
    // Set for default orientations too, so each item has its own matrix.
    ZC_Set_Modelling_Matrix(m);
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  ZC_Close_Segment();
}

void ReadList(long key, const char* list, std::vector<String>* strings, std::vector<TextAttributes>* attributes) {
  // The callback runs once on each path through ReadItems, so old vector contents are replaced
  // even when nothing is found.
  const unsigned int read = ReadItems(key, list, [&](unsigned int found) {
    if (strings) strings->assign(found, String());
    if (attributes) attributes->assign(found, TextAttributes());
    // Pointers are taken after the assignments, which may move the storage.
    return Arrays{strings ? strings->data() : nullptr, attributes ? attributes->data() : nullptr};
  });
  // Drops elements prepared for items that were counted but not read.
  if (strings) strings->resize(read);
  if (attributes) attributes->resize(read);
}

void GetListInto(long key, const char* list, unsigned int& count, String* strings, TextAttributes* attributes) {
  count = 0;
  ReadItems(key, list, [&](unsigned int found) {
    // Reports the number found and hands over the caller's arrays as they are, so these must have
    // room for that many elements.
    count = found;
    return Arrays{strings, attributes};
  });
}

}  // namespace detail
}  // namespace PMI
