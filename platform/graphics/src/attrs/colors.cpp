/*
 * Turns colour texts such as "face=red" or "mirror=(r=1 g=0 b=0)" into stored values and back into
 * text. ParseColorText splits a text into settings, ColorValue::Parse reads each value, and
 * ColorSpec::SetText files them as entries, each a packed list of targets that share one channel
 * and value. ColorSpec::Set keeps every target and channel pair in at most one entry, which the
 * lookups, unsets and Show depend on. Canonical words are compared through one shared word table,
 * whose order also gives the targets their ids. Parsed texts and number texts are remembered per
 * thread.
 */
#include "attrs/colors.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>

namespace zelvar {

namespace {

struct NamedColor {
  const char* name;
  float r, g, b;
};

// Names are compared whole after CanonicalName, so each spelling needs its own row, as "gray" and
// "grey" have.
constexpr NamedColor kColors[] = {
    {"black", 0, 0, 0},           {"white", 1, 1, 1},          {"red", 1, 0, 0},
    {"green", 0, 1, 0},           {"blue", 0, 0, 1},           {"cyan", 0, 1, 1},
    {"magenta", 1, 0, 1},         {"yellow", 1, 1, 0},         {"green yellow", 0.5f, 1, 0},
    {"gray", 0.5f, 0.5f, 0.5f},   {"grey", 0.5f, 0.5f, 0.5f},  {"light gray", 0.75f, 0.75f, 0.75f},
    {"light grey", 0.75f, 0.75f, 0.75f}, {"dark gray", 0.25f, 0.25f, 0.25f},
    {"dark grey", 0.25f, 0.25f, 0.25f},  {"light blue", 0.5f, 0.5f, 1},
    {"light green", 0.5f, 1, 0.5f},      {"light red", 1, 0.5f, 0.5f},
    {"dark blue", 0, 0, 0.5f},    {"dark green", 0, 0.5f, 0},  {"dark red", 0.5f, 0, 0},
    {"orange", 1, 0.5f, 0},       {"pink", 1, 0.75f, 0.8f},    {"purple", 0.5f, 0, 0.5f},
    {"violet", 0.56f, 0, 1},      {"brown", 0.6f, 0.4f, 0.2f}, {"navy", 0, 0, 0.5f},
    {"light cyan", 0.5f, 1, 1},   {"light magenta", 1, 0.5f, 1}, {"light yellow", 1, 1, 0.5f},
    {"dark cyan", 0, 0.5f, 0.5f}, {"dark magenta", 0.5f, 0, 0.5f}, {"dark yellow", 0.5f, 0.5f, 0},
    {"blue green", 0, 0.5f, 0.5f}, {"yellow green", 0.5f, 1, 0},  {"blue magenta", 0.5f, 0, 1},
};

struct Word {
  const char* from;
  const char* to;
};

// Every word on the right must be among the first 14 words of ColorWord::Words();
// ColorTargets::Add refuses any other, and the colour would not be stored.
constexpr Word kTargets[] = {
    {"face", "face"},       {"faces", "face"},         {"edge", "edge"},          {"edges", "edge"},
    {"line", "line"},       {"lines", "line"},         {"marker", "marker"},      {"markers", "marker"},
    {"text", "text"},       {"vertex", "vertex"},      {"vertices", "vertex"},    {"window", "window"},
    {"windows", "window"},  {"window contrast", "window contrast"}, {"window contrasts", "window contrast"},
    {"cut face", "cut face"}, {"cut faces", "cut face"}, {"cut edge", "cut edge"}, {"cut edges", "cut edge"},
    {"ambient", "ambient"}, {"light", "light"},        {"lights", "light"},       {"geometry", "geometry"},
    {"everything", "everything"}, {"all", "everything"},
};

// The words on the right also stand in ColorWord::Words(), after the targets, so that interning
// them takes no lock.
constexpr Word kChannels[] = {
    {"diffuse", "diffuse"},   {"diffuse color", "diffuse"}, {"diffuse colour", "diffuse"},
    {"specular", "specular"}, {"transmission", "transmission"}, {"mirror", "mirror"},
    {"gloss", "gloss"},       {"emission", "emission"},     {"environment", "environment"},
    {"ambient light", "ambient light"}, {"bump", "bump"},
};

std::string StripParens(std::string_view s) {
  std::string t = Trim(s);
  while (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
    // only when the outer pair matches
    int d = 0;
    bool whole = true;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '(') ++d;
      else if (t[i] == ')') {
        --d;
        // Depth back at zero before the last character means the first bracket closed early.
        // "((red))" is stripped to "red", while "(a),(b)" stays whole, as its first pair ends at
        // the third character.
        if (d == 0 && i + 1 < t.size()) {
          whole = false;
          break;
        }
      }
    }
    if (!whole) break;
    t = Trim(std::string_view(t).substr(1, t.size() - 2));
  }
  return t;
}

// "r=1 g=0 b=0", "R = 1 G = 0 B = 0", "h=… s=… v=…": false when not such a text.
bool ParseComponents(std::string_view text, Rgb& out) {
  std::string t = ToLower(StripParens(text));
  double v[3] = {0, 0, 0};
  bool have[3] = {false, false, false};
  bool hsv = false, rgb = false;
  size_t i = 0;
  int found = 0;
  while (i < t.size()) {
    while (i < t.size() && (std::isspace(static_cast<unsigned char>(t[i])) || t[i] == ',')) ++i;
    if (i >= t.size()) break;
    char c = t[i++];
    int slot = -1;
    if (c == 'r') slot = 0, rgb = true;
    else if (c == 'g') slot = 1, rgb = true;
    else if (c == 'b') slot = 2, rgb = true;
    else if (c == 'h') slot = 0, hsv = true;
    else if (c == 's') slot = 1, hsv = true;
    else if (c == 'v') slot = 2, hsv = true;
    else return false;
    while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
    if (i >= t.size() || t[i] != '=') return false;
    ++i;
    double num = 0;
    std::string_view rest;
    if (!ParseLeadingNumber(std::string_view(t).substr(i), num, &rest)) return false;
    // rest is the unread tail of t, so the difference in length is the position just after the
    // number.
    i = t.size() - rest.size();
    // A component may be given once. r shares its slot with h, g with s and b with v, so "r=1 h=2"
    // already fails here.
    if (have[slot]) return false;
    have[slot] = true;
    v[slot] = num;
    ++found;
  }
  // Three different slots must be filled from one system: "r=1 g=0" is too short, and "r=1 s=0
  // v=0" mixes two.
  if (found != 3 || (hsv && rgb)) return false;
  if (hsv) out = HsvToRgb(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
  else out = Rgb{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
  return true;
}

std::vector<std::string> SplitTopLevel(std::string_view s) {
  std::vector<std::string> parts;
  int d = 0;
  size_t b = 0;
  // The loop runs one step past the last character, so the final part is cut by the same branch as
  // the others. Empty parts are dropped: "a,,b" gives two.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || (s[i] == ',' && d == 0)) {
      std::string p = Trim(s.substr(b, i - b));
      if (!p.empty()) parts.push_back(p);
      b = i + 1;
    } else if (s[i] == '(') ++d;
    else if (s[i] == ')') --d;
  }
  return parts;
}

// An empty result means the word is not in the table; callers test for that to tell targets,
// channels and other words apart.
std::string Lookup(const Word* table, size_t n, std::string_view word) {
  std::string w = CanonicalName(word);
  for (size_t i = 0; i < n; ++i)
    if (w == table[i].from) return table[i].to;
  return std::string();
}

}  // namespace

// On a miss out is left as it was, so a caller can go on to try another reading of the same text.
bool LookupColorName(std::string_view name, Rgb& out) {
  std::string n = CanonicalName(name);
  for (const auto& c : kColors)
    if (n == c.name) {
      out = Rgb{c.r, c.g, c.b};
      return true;
    }
  return false;
}

// h is in degrees and wraps, s and v run from 0 to 1. For h=-60, s=1, v=1 the hue becomes 300, c
// and x are both 1 and m is 0, which gives magenta (1, 0, 1).
Rgb HsvToRgb(float h, float s, float v) {
  h = std::fmod(h, 360.0f);
  if (h < 0) h += 360.0f;
  float c = v * s;
  float x = c * (1 - std::fabs(std::fmod(h / 60.0f, 2.0f) - 1));
  // The amount added to all three components at the end, so that the largest equals v; with s=0 it
  // is v itself and the result is a grey.
  float m = v - c;
  float r = 0, g = 0, b = 0;
  if (h < 60) r = c, g = x;
  else if (h < 120) r = x, g = c;
  else if (h < 180) g = c, b = x;
  else if (h < 240) g = x, b = c;
  else if (h < 300) r = x, b = c;
  else r = c, b = x;
  return Rgb{r + m, g + m, b + m};
}

// Names are tried before components. Textures and map indices are not accepted here, which keeps a
// colour map to plain colours.
bool ComputeColor(std::string_view text, Rgb& out) {
  std::string t = StripParens(text);
  if (LookupColorName(t, out)) return true;
  return ParseComponents(t, out);
}

std::string RgbText(const Rgb& c) {
  std::string out;
  out.reserve(48);  // three nine-digit numbers: one allocation
  out += "r=";
  out += FormatNumber(c.r);
  out += " g=";
  out += FormatNumber(c.g);
  out += " b=";
  out += FormatNumber(c.b);
  return out;
}

// The readings are tried in a fixed order: a number for a scalar channel, a map index, components,
// then layers of names. out is assigned only on success, so a bad text leaves the caller's value
// alone.
bool ColorValue::Parse(std::string_view text, bool scalarChannel, ColorValue& out) {
  std::string t = StripParens(text);
  if (t.empty()) return false;
  ColorValue v;
  // Moves t and v away, so it must be the last step on each path. The text is kept as written,
  // less its outer brackets, for showing it again.
  auto done = [&](std::vector<std::string> textures = {}) {
    v.written_ = std::make_shared<const Written>(Written{std::move(t), std::move(textures)});
    out = std::move(v);
    return true;
  };
  if (scalarChannel) {
    double d = 0;
    if (!ParseNumber(t, d)) return false;
    v.type = Type::Scalar;
    v.index = static_cast<float>(d);
    return done();
  }
  std::string lower = CanonicalName(t);
  // Spaces are removed before the comparison, so "index = 3" and "index=3" both match. Once the
  // prefix matches, a bad number fails the whole text rather than being tried as a texture name.
  for (const char* word : {"findex", "index"}) {
    std::string prefix = std::string(word) + "=";
    std::string compact;
    for (char c : lower)
      if (c != ' ') compact += c;
    if (compact.compare(0, prefix.size(), prefix) == 0) {
      double d = 0;
      if (!ParseNumber(compact.substr(prefix.size()), d)) return false;
      v.type = word[0] == 'f' ? Type::FIndex : Type::Index;
      v.index = static_cast<float>(d);
      return done();
    }
  }
  // Any other text with "=" must be a full set of components; it never reaches the layers below.
  if (t.find('=') != std::string::npos) {
    if (!ParseComponents(t, v.rgb)) return false;
    v.type = Type::Rgb;
    return done();
  }
  bool haveColor = false;
  std::vector<std::string> textures;
  for (const std::string& layer : SplitTopLevel(t)) {
    Rgb c;
    // Only the first colour name found becomes the colour. In "red, blue" the second layer is
    // therefore kept as a texture named "blue".
    if (!haveColor && LookupColorName(layer, c)) {
      v.rgb = c;
      haveColor = true;
      continue;
    }
    // "white wood": a colour name followed by a texture that modulates it
    std::string canon = CanonicalName(layer);
    bool split = false;
    if (!haveColor) {
      // Goes from the last space to the left, so the longest colour name wins: "green yellow wood"
      // is the colour "green yellow" with the texture "wood", not "green" with "yellow wood".
      for (size_t sp = canon.rfind(' '); sp != std::string::npos && sp > 0; sp = canon.rfind(' ', sp - 1)) {
        if (LookupColorName(canon.substr(0, sp), c)) {
          v.rgb = c;
          haveColor = true;
          // keep the texture name's own spelling
          std::string trimmed = Trim(layer);
          // sp is an offset in canon, not in the original layer, so the name is skipped by words.
          // For "green yellow wood" one space lies before sp, which makes two words to skip.
          size_t words = std::count(canon.begin(), canon.begin() + static_cast<long>(sp), ' ') + 1;
          size_t pos = 0;
          for (size_t w = 0; w < words; ++w) {
            while (pos < trimmed.size() && trimmed[pos] == ' ') ++pos;
            while (pos < trimmed.size() && trimmed[pos] != ' ') ++pos;
          }
          textures.push_back(Trim(std::string_view(trimmed).substr(pos)));
          split = true;
          break;
        }
        if (sp == 0) break;
      }
    }
    if (!split) textures.push_back(StripParens(layer));
  }
  // A colour with textures stays Rgb and carries the textures beside it; the type is Texture only
  // when no layer gave a colour, and the colour is then white.
  v.type = (haveColor || textures.empty()) ? Type::Rgb : Type::Texture;
  if (v.type == Type::Texture) v.rgb = Rgb{1, 1, 1};
  return done(std::move(textures));
}

// No text is stored: byNumber_ makes Text() write it from the number when asked.
ColorValue ColorValue::FromIndex(float index, bool fractional) {
  ColorValue v;
  v.type = fractional ? Type::FIndex : Type::Index;
  v.index = index;
  v.byNumber_ = true;
  return v;
}

namespace {

// Texts of values set by number, by their numbers: a model sets the same few colours on many
// segments, and writing "%.9g" numbers costs far more than a lookup. Per thread, so no lock.
SharedText NumberText(ColorValue::Type type, const Rgb& c, float index) {
  struct Slot {
    uint32_t key[4] = {0, 0, 0, 0};
    ColorValue::Type type = ColorValue::Type::Scalar;  // never a number type: the slot is free
    SharedText text;
  };
  constexpr size_t kSlots = 256;
  thread_local Slot slots[kSlots];
  const float numbers[4] = {c.r, c.g, c.b, index};
  uint32_t key[4];
  std::memcpy(key, numbers, sizeof key);  // by bits: 0 and -0 are written apart
  uint64_t h = static_cast<uint64_t>(type) + 1;
  for (uint32_t k : key) h = (h ^ k) * 0x9e3779b97f4a7c15ull;
  // The top eight bits select one of 256 slots, so this shift and kSlots must change together.
  Slot& slot = slots[h >> 56];
  // The full key is compared because different numbers can share a slot; the newcomer then
  // replaces the slot's key and text.
  if (slot.type == type && std::memcmp(slot.key, key, sizeof key) == 0) return slot.text;
  slot.type = type;
  std::memcpy(slot.key, key, sizeof key);
  if (type == ColorValue::Type::Rgb) slot.text = RgbText(c);
  else slot.text = std::string(type == ColorValue::Type::FIndex ? "findex=" : "index=") + FormatNumber(index);
  return slot.text;
}

}  // namespace

SharedText ColorValue::Text() const {
  // The returned pointer refers to the text inside written_ but shares ownership of the whole
  // block, so the text is not copied and outlives this value if need be.
  if (!byNumber_) return written_ ? SharedText(std::shared_ptr<const std::string>(written_, &written_->text)) : SharedText();
  // The part the type does not use is passed as a fixed default, so that leftover numbers there
  // cannot split one text over several slots.
  return NumberText(type, type == Type::Rgb ? rgb : Rgb{}, type == Type::Rgb ? 0.0f : index);
}

const std::vector<std::string>& ColorValue::textures() const {
  // Static, because the function returns a reference even for a value that has no written text.
  static const std::vector<std::string> kNone;
  return written_ ? written_->textures : kNone;
}

// written_ is compared by address, so two separate parses of "red" are not the same here.
// ColorSpec::Set then merely keeps two entries where one would do.
bool ColorValue::Same(const ColorValue& other) const {
  return type == other.type && byNumber_ == other.byNumber_ && std::memcmp(&rgb, &other.rgb, sizeof rgb) == 0 &&
         std::memcmp(&index, &other.index, sizeof index) == 0 && written_ == other.written_;
}

// A cheap test for Show. False may be returned for equal texts that were parsed apart, which only
// costs fetching the text again.
bool ColorValue::SameText(const ColorValue& other) const {
  if (byNumber_ != other.byNumber_) return false;
  if (!byNumber_) return written_ == other.written_;
  if (type != other.type) return false;
  if (type != Type::Rgb) return std::memcmp(&index, &other.index, sizeof index) == 0;
  return std::memcmp(&rgb, &other.rgb, sizeof rgb) == 0;  // by bits, as the text memo
}

std::string ColorValue::Shown() const {
  const SharedText text = Text();
  // Brackets keep a layered value together where commas separate settings: "red, wood" is shown as
  // "(red, wood)".
  if (text.find(',') != std::string::npos) return "(" + text.str() + ")";
  return text;
}

std::string ColorTarget(std::string_view word) {
  return Lookup(kTargets, sizeof kTargets / sizeof kTargets[0], word);
}

std::string ColorChannel(std::string_view word) {
  return Lookup(kChannels, sizeof kChannels / sizeof kChannels[0], word);
}

namespace {
// A target's id is its place in Words() and must fit four bits, with 0 kept to end a list. So ids
// can go no higher than 15, and the targets must stay at the front of the table.
constexpr int kTargetWords = 14;  // Words()[1..14]
}

// There is a single table for the process, so the address of a word identifies it, and
// ColorTargets::Id gets the id from its distance to the start.
const std::string* ColorWord::Words() {
  // Every canonical target and channel word; other words (never stored by the parsers) are kept apart.
  static const std::string kWords[] = {
      "", "face", "edge", "line", "marker", "text", "vertex", "window", "window contrast", "cut face", "cut edge",
      "ambient", "light", "geometry", "everything", "diffuse", "specular", "transmission", "mirror", "gloss",
      "emission", "environment", "ambient light", "bump", ""};  // "" ends the list
  return kWords;
}

// Equal words always give the same string object. The canonical words are found without locking;
// only others take the lock below.
const std::string& ColorWord::Intern(std::string_view word) {
  const std::string* words = Words();
  if (word.empty()) return words[0];
  for (const std::string* w = words + 1; !w->empty(); ++w)
    if (w->size() == word.size() && word == *w) return *w;
  static std::mutex lock;
  // Nodes of a std::set do not move when more are added, and nothing is erased, so returned
  // references stay valid after the lock is released.
  static std::set<std::string, std::less<>> others;
  std::lock_guard<std::mutex> guard(lock);
  auto it = others.find(word);
  if (it == others.end()) it = others.emplace(word).first;
  return *it;
}

namespace {
// A mask for the lowest count ids, four bits each: 2 gives 0xff. Shifting by 64 bits is undefined,
// hence the separate case from 16 on.
uint64_t LowIds(int count) { return count >= 16 ? ~uint64_t(0) : (uint64_t(1) << (4 * count)) - 1; }
}  // namespace

// Gives 0 for the empty word and for channel words, such as "diffuse" at place 15.
int ColorTargets::Id(ColorWord target) {
  const long id = target.word_ - ColorWord::Words();
  return id >= 1 && id <= kTargetWords ? static_cast<int>(id) : 0;
}

// Ids are packed in set order with the first in the lowest four bits: face, edge, line is 0x321.
// The scan ends when only zero bits remain, so no gap may be left inside the list. A target
// already held is a success and changes nothing.
bool ColorTargets::Add(ColorWord target) {
  const int id = Id(target);
  if (!id) return false;
  int n = 0;
  for (uint64_t b = ids_; b; b >>= 4, ++n)
    if (static_cast<int>(b & 15) == id) return true;
  ids_ |= static_cast<uint64_t>(id) << (4 * n);
  return true;
}

bool ColorTargets::Remove(ColorWord target) {
  const int i = IndexOf(target);
  if (i < 0) return false;
  // Keeps the ids below i and moves those above down by one place, closing the gap. Removing edge
  // from 0x321 joins 0x1 and 0x30 to 0x31.
  ids_ = (ids_ & LowIds(i)) | ((ids_ >> (4 * (i + 1))) << (4 * i));
  return true;
}

int ColorTargets::IndexOf(ColorWord target) const {
  const int id = Id(target);
  if (!id) return -1;
  int i = 0;
  for (uint64_t b = ids_; b; b >>= 4, ++i)
    if (static_cast<int>(b & 15) == id) return i;
  return -1;
}

int ColorTargets::size() const {
  int n = 0;
  for (uint64_t b = ids_; b; b >>= 4) ++n;
  return n;
}

// Past the end of the list, for i below 16, the bits are 0 and the result is the empty word.
ColorWord ColorTargets::operator[](int i) const {
  return ColorWord(ColorWord::Words() + ((ids_ >> (4 * i)) & 15));
}

// Takes the targets from "from" up to but not including "to", in order: places 1 to 3 of 0x321
// give 0x32. An empty range gives an empty list and never reaches the mask with a negative count.
ColorTargets ColorTargets::Slice(int from, int to) const {
  ColorTargets out;
  if (from < to) out.ids_ = (ids_ >> (4 * from)) & LowIds(to - from);
  return out;
}

// The two group words are replaced by the six targets they cover before anything is stored or
// looked up. Windows, lights, cut faces and the like are not part of "everything" here.
std::vector<std::string> ExpandTarget(const std::string& target) {
  if (target == "geometry" || target == "everything")
    return {"face", "edge", "line", "marker", "text", "vertex"};
  return {target};
}

namespace {

// Returns false so that callers can report and leave in one statement; err may be null.
bool Fail(OptionError* err, std::string_view text, const std::string& why) {
  if (err) {
    err->category = kCategoryOptionText;
    err->severity = kSeverityWarning;
    err->message = why + " in colour \"" + std::string(text) + "\"";
  }
  return false;
}

// Walks "target = target = channel = value" chains and "(channel = value, …)" lists.
bool Walk(const OptionItem& it, std::vector<std::string> targets, std::string channel,
          std::vector<ColorSetting>& out, std::string_view text, OptionError* err) {
  // targets and channel are this call's own copies, so what one list member adds does not reach
  // its neighbours. Along a chain targets add up, while a later channel replaces an earlier one.
  std::string t = ColorTarget(it.name);
  std::string c = t.empty() ? ColorChannel(it.name) : std::string();
  if (!t.empty()) {
    for (auto& x : ExpandTarget(t))
      if (std::find(targets.begin(), targets.end(), x) == targets.end()) targets.push_back(x);
  } else if (!c.empty()) {
    channel = c;
  } else {
    return Fail(err, text, "\"" + it.text + "\" is not a colour target");
  }
  // Fills in what the chain left out: "specular = red" applies to the six geometry targets, and
  // "face = red" to the diffuse channel. Gloss alone is read as a plain number.
  auto emit = [&](std::string_view valueText) {
    std::vector<std::string> tg = targets.empty() ? ExpandTarget("geometry") : targets;
    ColorSetting s;
    s.targets = tg;
    s.channel = channel.empty() ? "diffuse" : channel;
    if (!ColorValue::Parse(valueText, s.channel == "gloss", s.value))
      return Fail(err, text, "bad colour value \"" + std::string(valueText) + "\"");
    out.push_back(std::move(s));
    return true;
  };
  switch (it.value) {
    case OptionItem::Value::None:
      return Fail(err, text, "no colour given for \"" + it.text + "\"");
    case OptionItem::Value::Scalar:
    case OptionItem::Value::Tuple:
      return emit(it.raw);
    case OptionItem::Value::List: {
      // "(diffuse = white, transmission = grey)"; bare words beside channels are the diffuse colour
      // ("(white, mirror = black)"); a list of bare words alone is one layered value
      bool channels = false, ok = !it.list.empty();
      std::string bare;
      for (const auto& sub : it.list) {
        bool word = !ColorTarget(sub.name).empty() || !ColorChannel(sub.name).empty();
        if (!sub.no && word && sub.value != OptionItem::Value::None) channels = true;
        else if (!sub.no && sub.value == OptionItem::Value::None) bare += (bare.empty() ? "" : ", ") + sub.text;
        else ok = false;
      }
      // Without a channel or target word, or with a member that fits neither form, the whole raw
      // list goes to ColorValue::Parse, as "(red, wood)" does.
      if (!channels || !ok) return emit(it.raw);
      // Bare words belong to the channel around the list, or to diffuse if there is none.
      // "face=(white, mirror=black)" thus sets face diffuse to white, then face mirror to black.
      // The channel is restored so the members below start from the outer one.
      if (!bare.empty()) {
        std::string saved = channel;
        if (channel.empty()) channel = "diffuse";
        bool good = emit(bare);
        channel = saved;
        if (!good) return false;
      }
      for (const auto& sub : it.list)
        if (sub.value != OptionItem::Value::None && !Walk(sub, targets, channel, out, text, err)) return false;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ParseColorText(std::string_view text, std::vector<ColorSetting>& out, OptionError* err) {
  OptionList list;
  if (!ParseOptionList(text, list, err)) return false;
  std::vector<ColorSetting> settings;
  for (const auto& it : list) {
    // Since the first word is no target or channel, the item's text and raw value are joined again
    // with "=" and read as one colour.
    if (ColorTarget(it.name).empty() && ColorChannel(it.name).empty()) {
      // a bare colour ("red", "r=1 g=0 b=0") colours every geometry target
      std::string whole = it.value == OptionItem::Value::None ? it.text : it.text + "=" + it.raw;
      ColorSetting s;
      s.targets = ExpandTarget("geometry");
      s.channel = "diffuse";
      if (!ColorValue::Parse(whole, false, s.value)) return Fail(err, text, "bad colour \"" + whole + "\"");
      if (s.value.type == ColorValue::Type::Texture && it.value != OptionItem::Value::None)
        return Fail(err, text, "\"" + it.text + "\" is not a colour target");
      settings.push_back(std::move(s));
      continue;
    }
    if (!Walk(it, {}, std::string(), settings, text, err)) return false;
  }
  // Assigned only after every item was read, so a failure part way leaves out untouched.
  out = std::move(settings);
  return true;
}

// Adds to the colours already set: "edge=blue" after "face=red" keeps both. A text that fails to
// parse returns before any entry is changed.
bool ColorSpec::SetText(std::string_view text, OptionError* err) {
  // Parsed colour texts by text, as the entries they set: a model repeats a few texts over many items.
  // Parsing reads names and numbers only (indices are resolved through the colour map when drawn), so
  // a kept result is what a fresh parse would give. Per thread, so no lock.
  thread_local KeptByText<ColorSpec> parsed(1024, std::string_view::npos);
  const ColorSpec* set = parsed.Get(text, [err](std::string_view t, ColorSpec& out) {
    std::vector<ColorSetting> settings;
    if (!ParseColorText(t, settings, err)) return false;
    for (const auto& s : settings)
      for (const auto& target : s.targets) out.Set(target, s.channel, s.value);
    return true;
  });
  if (!set) return false;
  // Later settings of one text already replaced earlier ones, so merging its entries in order is
  // the same as setting each in turn.
  if (Empty()) {
    *this = *set;
    return true;
  }
  for (const auto& e : *set) Set(e.targets, e.channel, e.value);
  return true;
}

// A set with one entry holds it in one_, without a list; this switches to the list form. It moves
// one_ into place 0, so references to one_ taken earlier no longer show the entry.
std::vector<ColorEntry>& ColorSpec::Many() {
  if (!many_) {
    many_.emplace();
    many_->reserve(4);
    if (!one_.targets.empty()) many_->push_back(std::move(one_));
    one_ = ColorEntry();
  }
  return *many_;
}

// Undoes Many() once at most one entry is left. The entry is moved out before the list that owns
// it is destroyed.
void ColorSpec::Settle() {
  if (!many_ || many_->size() > 1) return;
  one_ = many_->empty() ? ColorEntry() : std::move(many_->front());
  many_.reset();
}

// Replaces the pair's value where it stands, or adds the pair at the end. With face, edge and line
// red in one entry, setting edge to blue leaves three entries: face red, edge blue, line red.
void ColorSpec::Set(ColorWord target, ColorWord channel, const ColorValue& v) {
  ColorTargets single;
  if (!single.Add(target)) return;  // no target word: the parsers give none
  if (Empty()) {
    many_.reset();
    one_ = ColorEntry{single, channel, v};
    return;
  }
  ColorEntry* entries = many_ ? many_->data() : &one_;
  const size_t count = static_cast<size_t>(end() - begin());
  for (size_t i = 0; i < count; ++i) {
    ColorEntry& e = entries[i];
    const int k = e.channel == channel ? e.targets.IndexOf(target) : -1;
    if (k < 0) continue;
    const int n = e.targets.size();
    if (n == 1) {
      e.value = v;
      return;
    }
    // The pair keeps its place: its entry is split around it.
    ColorEntry before{e.targets.Slice(0, k), channel, e.value};
    ColorEntry after{e.targets.Slice(k + 1, n), channel, e.value};
    // before and after were copied first because Many() may move the entry that e refers to. Index
    // i still fits, since a single entry becomes element 0.
    std::vector<ColorEntry>& list = Many();
    list[i] = ColorEntry{single, channel, v};
    // The later part goes in first: inserting it at i + 1 leaves the pair at i, so before can then
    // be placed at i.
    if (!after.targets.empty()) list.insert(list.begin() + static_cast<long>(i) + 1, std::move(after));
    if (!before.targets.empty()) list.insert(list.begin() + static_cast<long>(i), std::move(before));
    return;
  }
  // A new pair comes last: it joins the last entry when that holds the same value.
  ColorEntry& last = entries[count - 1];
  // Joining keeps a colour set target by target in one entry. Only the last entry may take it, or
  // the pair would be shown out of set order.
  if (last.channel == channel && last.value.Same(v)) {
    last.targets.Add(target);
    return;
  }
  Many().push_back(ColorEntry{single, channel, v});
}

[[gnu::hot]] void ColorSpec::Set(ColorTargets targets, ColorWord channel, const ColorValue& v) {
  // An empty set has no pairs to replace, so the whole target list is stored at once.
  if (Empty() && !targets.empty()) {
    many_.reset();
    one_.targets = targets;
    one_.channel = channel;
    one_.value = v;
    return;
  }
  for (int i = 0, n = targets.size(); i < n; ++i) Set(targets[i], channel, v);
}

// A target alone drops all its channels, a channel alone drops it from the six geometry targets,
// and both together drop just that pair. False means the text was bad or nothing matched.
bool ColorSpec::UnsetOne(std::string_view text) {
  OptionList list;
  if (!ParseOptionList(text, list)) return false;
  bool removed = false;
  for (const auto& it : list) {
    std::vector<std::string> targets;
    std::string channel;
    const OptionItem* cur = &it;
    // Follows a chain through lists of one member; its last word comes as a scalar. "face =
    // specular" gives target face from the name and channel specular from the scalar.
    for (;;) {
      std::string t = ColorTarget(cur->name);
      std::string c = ColorChannel(cur->name);
      if (!t.empty())
        for (auto& x : ExpandTarget(t)) targets.push_back(x);
      else if (!c.empty()) channel = c;
      else break;
      if (cur->value == OptionItem::Value::List && cur->list.size() == 1) cur = &cur->list[0];
      else if (cur->value == OptionItem::Value::Scalar) {
        std::string t2 = ColorTarget(cur->scalar), c2 = ColorChannel(cur->scalar);
        if (!t2.empty())
          for (auto& x : ExpandTarget(t2)) targets.push_back(x);
        else if (!c2.empty()) channel = c2;
        break;
      } else break;
    }
    if (targets.empty() && !channel.empty()) targets = ExpandTarget("geometry");
    if (Empty()) continue;
    const ColorWord c(channel);
    std::vector<ColorEntry>& entries = Many();
    // Remove stands before "|| removed" so that it runs for every target, even after one was
    // already removed.
    for (auto& e : entries)
      if (channel.empty() || e.channel == c)
        for (const auto& t : targets) removed = e.targets.Remove(t) || removed;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const ColorEntry& e) { return e.targets.empty(); }),
                  entries.end());
    // Needed even when nothing was removed, as Many() above has switched a single entry to the
    // list form.
    Settle();
  }
  return removed;
}

// A group word is true when any one of its six targets is set; an empty channel accepts all
// channels.
bool ColorSpec::Has(const std::string& target, const std::string& channel) const {
  const ColorWord c(channel);
  for (const auto& t : ExpandTarget(target)) {
    const ColorWord w(t);
    for (const auto& e : *this)
      if (e.targets.Has(w) && (channel.empty() || e.channel == c)) return true;
  }
  return false;
}

// Group words are not expanded here. The first match is the only one, as a pair is in one entry at
// most. The pointer leads into the set, so a later change can invalidate it.
const ColorValue* ColorSpec::Find(ColorWord target, ColorWord channel) const {
  for (const auto& e : *this)
    if (e.channel == channel && e.targets.Has(target)) return &e.value;
  return nullptr;
}

// Writes one setting per pair and leaves out the diffuse channel: face and edge with specular
// "red, wood" give "face=specular=(red, wood),edge=specular=(red, wood)".
std::string ColorSpec::Show() const {
  static const ColorWord kDiffuse("diffuse");
  size_t pairs = 0;
  for (const auto& e : *this) pairs += static_cast<size_t>(e.targets.size());
  std::string out;
  out.reserve(64 * pairs);  // one buffer: a "geometry" colour shows six pairs
  SharedText text;
  bool wrap = false;                 // as Shown()
  const ColorValue* last = nullptr;  // the targets of an entry share a value: its text is fetched once
  for (const auto& e : *this) {
    if (!last || !last->SameText(e.value)) {
      text = e.value.Text();
      wrap = text.find(',') != std::string::npos;
    }
    last = &e.value;
    for (int i = 0, n = e.targets.size(); i < n; ++i) {
      if (!out.empty()) out += ',';
      out += e.targets[i].str();
      out += '=';
      if (e.channel != kDiffuse) {
        out += e.channel.str();
        out += '=';
      }
      if (wrap) out += '(';
      out += text.str();
      if (wrap) out += ')';
    }
  }
  return out;
}

std::string ColorSpec::ShowOne(ColorWord target) const {
  std::vector<const ColorEntry*> mine;
  for (const auto& e : *this)
    if (e.targets.Has(target)) mine.push_back(&e);
  if (mine.empty()) return std::string();
  // A lone diffuse colour is shown bare, as "red"; otherwise each channel is named, as in
  // "diffuse=red,specular=white".
  if (mine.size() == 1 && mine[0]->channel == ColorWord("diffuse")) return mine[0]->value.Shown();
  std::string out;
  for (const auto* e : mine) {
    if (!out.empty()) out += ',';
    out += e->channel.str() + "=" + e->value.Shown();
  }
  return out;
}

// Either all colours are read or the map stays as it was. A text without any colour gives an empty
// map.
bool ColorMap::SetText(std::string_view text, OptionError* err) {
  std::vector<ColorValue> values;
  for (const std::string& part : SplitTopLevel(text)) {
    ColorValue v;
    Rgb c;
    if (!ComputeColor(part, c)) {
      if (err) {
        err->category = kCategoryOptionText;
        err->severity = kSeverityWarning;
        err->message = "bad colour \"" + part + "\" in colour map \"" + std::string(text) + "\"";
      }
      return false;
    }
    v.rgb = c;
    // Keeps the colour's own text, so that Show gives back "red" and not its components.
    v.written_ = std::make_shared<const ColorValue::Written>(ColorValue::Written{StripParens(part), {}});
    values.push_back(std::move(v));
  }
  entries = std::move(values);
  return true;
}

// rgb must hold three floats for each of count colours; a count of zero leaves the map empty.
void ColorMap::SetValues(const float* rgb, int count) {
  entries.clear();
  for (int i = 0; i < count; ++i) entries.push_back(ColorValue::FromRgb(Rgb{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}));
}

std::string ColorMap::Show() const {
  std::string out;
  for (const auto& e : entries) {
    if (!out.empty()) out += ',';
    const SharedText text = e.Text();
    // A comma separates the colours of a map, so "r=1, g=0, b=0" is rewritten from its numbers as
    // "r=1 g=0 b=0".
    out += text.find(',') != std::string::npos ? RgbText(e.rgb) : text.str();
  }
  return out;
}

}  // namespace zelvar
