// Colours: the name table, colour values (names, r/g/b and h/s/v texts, map indices, texture layers),
// the per-target, per-channel colour attribute and colour maps.
//
//   names         LookupColorName, ComputeColor (the text → RGB conversion callers use)
//   values        ColorValue: what one target/channel holds, kept with the text it was set with
//   attribute     ColorSpec: merge a colour text, unset one target or channel, show whole or one target
//   maps          ColorMap: a list of entries shown as names or "r=… g=… b=…"
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "attrs/on_demand.h"
#include "options/option_parser.h"

namespace zelvar {

struct Rgb {
  float r = 0, g = 0, b = 0;
};

// A colour name of the built-in table ("light grey", "green yellow"); case and blanks ignored.
bool LookupColorName(std::string_view name, Rgb& out);
// A name, or "r=… g=… b=…" / "(R = … G = … B = …)" / "h=… s=… v=…" in any case and order.
bool ComputeColor(std::string_view text, Rgb& out);
Rgb HsvToRgb(float h, float s, float v);  // hue in degrees
// "r=0.5 g=0.25 b=1" in the "C" locale.
std::string RgbText(const Rgb& c);

// An immutable text shared by its copies: one colour set on a "geometry" target fills six entries,
// and each segment of a model copies the same few values.
class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text) { *this = std::move(text); }
  explicit SharedText(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}
  SharedText& operator=(std::string text) {
    text_ = text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text));
    return *this;
  }
  const std::string& str() const { return text_ ? *text_ : Empty(); }
  operator const std::string&() const { return str(); }
  bool empty() const { return str().empty(); }
  size_t size() const { return str().size(); }
  size_t find(char c, size_t from = 0) const { return str().find(c, from); }
  // The same shared text (a copy of one value), known without comparing characters.
  bool SameAs(const SharedText& other) const { return text_ == other.text_; }
  friend bool operator==(const SharedText& a, const SharedText& b) { return a.text_ == b.text_ || a.str() == b.str(); }
  friend bool operator!=(const SharedText& a, const SharedText& b) { return !(a == b); }

 private:
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }
  std::shared_ptr<const std::string> text_;
};

class ColorValue {
 public:
  enum class Type : unsigned char { Rgb, Index, FIndex, Texture, Scalar };
  Rgb rgb{1, 1, 1};                   // white when the value is only a texture
  float index = 0;                    // Index, FIndex; also the number of a Scalar channel (gloss)
  Type type = Type::Rgb;

  // Reads a value text; false for texts that cannot be a colour ("r=x g=" …).
  static bool Parse(std::string_view text, bool scalarChannel, ColorValue& out);
  // Values set by number keep their numbers; their text is written only when shown.
  static ColorValue FromRgb(const Rgb& c) {
    ColorValue v;
    v.rgb = c;
    v.byNumber_ = true;
    return v;
  }
  static ColorValue FromIndex(float index, bool fractional);
  // The value as text: as set, enclosing parentheses removed, or "r=… g=… b=…" / "index=…" when set
  // by number.
  SharedText Text() const;
  // Text shown in colour texts: parentheses only where the value holds a ",".
  std::string Shown() const;
  // True when both values show the same text, known without writing it.
  bool SameText(const ColorValue& other) const;
  // True when the values are copies of one value (or alike in every field): the targets of one
  // setting share an entry.
  bool Same(const ColorValue& other) const;
  // Texture/shader layers in order ("white wood": wood).
  const std::vector<std::string>& textures() const;

 private:
  friend class ColorMap;
  // The text as set and its texture/shader layers, shared by copies; null when set by number. One
  // pointer: an entry is copied into each item, so it is kept small.
  struct Written {
    std::string text;
    std::vector<std::string> textures;
  };
  bool byNumber_ = false;
  std::shared_ptr<const Written> written_;
};

// Canonical singular target ("faces" → "face", "window contrast"), or "" when not a target word.
// "geometry" and "everything" are returned as such; ExpandTarget gives their six targets.
std::string ColorTarget(std::string_view word);
std::vector<std::string> ExpandTarget(const std::string& target);
// Canonical channel ("diffuse color" → "diffuse"), or "" when not a channel word.
std::string ColorChannel(std::string_view word);

// A target or channel word of a colour entry, each word kept once: entries are copied and compared
// once per segment when a model is read, so a copy or a comparison is a pointer's.
class ColorWord {
 public:
  ColorWord() : word_(Words()) {}
  ColorWord(std::string_view word) : word_(&Intern(word)) {}
  ColorWord(const std::string& word) : ColorWord(std::string_view(word)) {}
  ColorWord(const char* word) : ColorWord(std::string_view(word)) {}
  const std::string& str() const { return *word_; }
  operator const std::string&() const { return *word_; }
  friend bool operator==(ColorWord a, ColorWord b) { return a.word_ == b.word_; }
  friend bool operator!=(ColorWord a, ColorWord b) { return a.word_ != b.word_; }

 private:
  friend class ColorTargets;
  static const std::string* Words();  // the canonical words; targets first, after ""
  static const std::string& Intern(std::string_view word);
  explicit ColorWord(const std::string* word) : word_(word) {}
  const std::string* word_;
};

// The targets of one colour entry, each once, in first-set order. Four bits a target in one word:
// a colour set on "geometry" is one entry for its six targets, not six entries.
class ColorTargets {
 public:
  // Appends TARGET when absent; false for a word that is no target ("geometry" and "everything"
  // count as targets, so every word the parsers give is one).
  bool Add(ColorWord target);
  bool Remove(ColorWord target);
  bool Has(ColorWord target) const { return IndexOf(target) >= 0; }
  int IndexOf(ColorWord target) const;  // -1 when absent
  int size() const;
  bool empty() const { return ids_ == 0; }
  ColorWord operator[](int i) const;
  ColorTargets Slice(int from, int to) const;  // positions [from, to)

 private:
  static int Id(ColorWord target);  // 1.., 0 when no target
  uint64_t ids_ = 0;                // first target in the low four bits; 0 ends the list
};

struct ColorEntry {
  ColorTargets targets;  // canonical singular, in first-set order
  ColorWord channel;     // canonical
  ColorValue value;
};

class ColorSpec {
 public:
  ColorSpec() = default;
  // One setting of TARGETS (not empty) on CHANNEL.
  ColorSpec(ColorTargets targets, ColorWord channel, const ColorValue& v) : one_{targets, channel, v} {}
  // Merges a colour text ("lines=edges=white", "faces=(diffuse=red, transmission=grey)").
  bool SetText(std::string_view text, OptionError* err = nullptr);
  void Set(ColorWord target, ColorWord channel, const ColorValue& v);
  // The same value on each target in turn.
  void Set(ColorTargets targets, ColorWord channel, const ColorValue& v);
  // "faces", "geometry=transmission": removes that target (all channels) or that channel only.
  bool UnsetOne(std::string_view text);
  bool Has(const std::string& target, const std::string& channel = std::string()) const;
  const ColorValue* Find(ColorWord target, ColorWord channel) const;
  bool Empty() const { return !many_ && one_.targets.empty(); }

  // "face=red,face=transmission=grey,line=black".
  std::string Show() const;
  // The value alone for a diffuse-only target, else "diffuse=…,transmission=…"; "" when unset.
  std::string ShowOne(ColorWord target) const;

  // The entries in first-set order of their (target, channel) pairs: a pair set again keeps its place.
  const ColorEntry* begin() const { return many_ ? many_->data() : &one_; }
  const ColorEntry* end() const { return many_ ? many_->data() + many_->size() : &one_ + (Empty() ? 0 : 1); }
  // F(target, channel, value) for each pair in that order.
  template <class F>
  void ForEach(F&& f) const {
    for (const ColorEntry& e : *this)
      for (int i = 0, n = e.targets.size(); i < n; ++i) f(e.targets[i], e.channel, e.value);
  }

 private:
  std::vector<ColorEntry>& Many();  // every entry in the heap, to insert or remove
  void Settle();                    // back in place when one entry is left

  // An item's colour is mostly one setting: its entry is kept in place (no targets: none), the
  // entries of more in the heap.
  ColorEntry one_;
  OnDemand<std::vector<ColorEntry>> many_;  // two or more entries
};

class ColorMap {
 public:
  std::vector<ColorValue> entries;
  bool SetText(std::string_view text, OptionError* err = nullptr);  // "black, white, r=1 g=0 b=0"
  void SetValues(const float* rgb, int count);
  std::string Show() const;
};

// Parses a colour text into its settings without touching any attribute.
struct ColorSetting {
  std::vector<std::string> targets;
  std::string channel;
  ColorValue value;
};
bool ParseColorText(std::string_view text, std::vector<ColorSetting>& out, OptionError* err = nullptr);

}  // namespace zelvar
