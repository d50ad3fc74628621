// Shader tweakables: the variables a material's shader lists as changeable, their default values read
// from the source, and Tweak, which rewrites a declaration and keeps the values as tweak records.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/detail/ZCNumber.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "foundation/detail/ZOpenSegment.h"
#include "rendering/detail/ZMaterialName.h"
#include "rendering/ZMaterialLibrary.h"
#include "rendering/detail/ZMaterialTweakRecords.h"
#include "zelvar/zc.h"

namespace {

constexpr long kTweakablesData = 0x41240000;
constexpr long kTweakRecords = 0x41240001;
// GetTweakablesString reports failure from this length on, but still hands out the text it read.
constexpr std::size_t kTweakablesLimit = 4080;

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The position of the type token that declares name, or npos.
std::size_t FindTweakableDeclaration(const std::string& source, const std::string& name) {
  if (name.empty()) return std::string::npos;
  // The search starts at 1 because the character before the name is examined and must be a blank.
  // A name at the very start of the source has no type before it and could not be a declaration.
  for (std::size_t at = source.find(name, 1); at != std::string::npos; at = source.find(name, at + 1)) {
    const std::size_t after = at + name.size();
    // Accepts the name as a whole word only: for "gain", "float gain = 1.0;" passes, while "float
    // gainMax" and "float again" do not.
    if (!Blank(source[at - 1]) || after >= source.size() || !(Blank(source[after]) || source[after] == '=')) continue;
    const std::size_t lineFeed = at == 0 ? std::string::npos : source.rfind('\n', at - 1);
    const std::size_t lineStart = lineFeed == std::string::npos ? 0 : lineFeed + 1;
    // An occurrence behind "//" on its own line is no declaration. If the first "//" found lies
    // after the name, on this line or a later one, the occurrence stands.
    const std::size_t comment = source.find("//", lineStart);
    if (comment != std::string::npos && comment + 1 < at) continue;
    // Walks back over the blanks to the end of the type and then up to seven characters to its
    // 'f'. In "float4 gain = ..." the name is at 7, the type ends at 5 and p stops at 0, which is
    // returned. A line feed stops the walk, so the type must be on the same line as the name.
    std::size_t p = at - 1;
    while (p > 0 && Blank(source[p])) --p;
    for (int k = 0; k < 7 && p > 0 && source[p] != 'f' && source[p] != '\n'; ++k) --p;
    if (source.compare(p, 5, "float") == 0) return p;
  }
  return std::string::npos;
}

std::string TypeAt(const std::string& source, std::size_t at) {
  std::string type = "float";
  // One digit is taken at most, so the result has six characters or fewer and fits the seven bytes
  // that callers give CopyOut.
  if (at + 5 < source.size() && source[at + 5] >= '0' && source[at + 5] <= '9') type += source[at + 5];
  return type;
}

void CopyOut(const std::string& text, char* out, std::size_t capacity) {
  if (!out || capacity == 0) return;
  // Text that is too long is cut to capacity - 1 characters, so the result ends in a zero either
  // way.
  const std::size_t n = text.size() < capacity ? text.size() : capacity - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

// The data is a count followed by the records, each an index, a number of values from 1 to 4 and
// that many floats. One record with three values takes 4 + 8 + 12 = 24 bytes. On failure out may
// hold the records read so far, and ReadTweakRecords clears them.
bool zv_material::ParseTweakRecords(const std::vector<char>& data, std::vector<TweakRecord>& out) {
  out.clear();
  auto word = [&](std::size_t at, std::int32_t& v) {
    if (at + 4 > data.size()) return false;
    std::memcpy(&v, data.data() + at, 4);
    return true;
  };
  std::int32_t count = 0;
  if (!word(0, count) || count < 0) return false;
  std::size_t at = 4;
  // The count is not used to reserve memory. Every record is checked against the end of the data,
  // so a count that is too high fails at the first missing record.
  for (std::int32_t i = 0; i < count; ++i) {
    TweakRecord r;
    std::int32_t n = 0;
    if (!word(at, r.index) || !word(at + 4, n) || n < 1 || n > 4) return false;
    at += 8;
    if (at + static_cast<std::size_t>(n) * 4 > data.size()) return false;
    r.values.resize(static_cast<std::size_t>(n));
    std::memcpy(r.values.data(), data.data() + at, static_cast<std::size_t>(n) * 4);
    at += static_cast<std::size_t>(n) * 4;
    out.push_back(r);
  }
  return true;
}

// Writes the layout that ParseTweakRecords reads, in the byte order of the machine. It does not
// check the number of values: a record with none or more than four would make the whole block
// unreadable.
std::vector<char> zv_material::WriteTweakRecords(const std::vector<TweakRecord>& records) {
  std::vector<char> out(4);
  const std::int32_t count = static_cast<std::int32_t>(records.size());
  std::memcpy(out.data(), &count, 4);
  for (const TweakRecord& r : records) {
    const std::int32_t n = static_cast<std::int32_t>(r.values.size());
    const std::size_t at = out.size();
    out.resize(at + 8 + r.values.size() * 4);
    std::memcpy(&out[at], &r.index, 4);
    std::memcpy(&out[at + 4], &n, 4);
    std::memcpy(&out[at + 8], r.values.data(), r.values.size() * 4);
  }
  return out;
}

bool zv_material::ReadTweakRecords(std::vector<TweakRecord>& out) {
  out.clear();
  const long size = ZC_Show_One_User_Data(kTweakRecords, nullptr, 0);
  if (size == 0) return false;
  // The reported size may be negative; its magnitude is the number of bytes.
  std::vector<char> data(static_cast<std::size_t>(size < 0 ? -size : size));
  ZC_Show_One_User_Data(kTweakRecords, data.data(), static_cast<long>(data.size()));
  if (ParseTweakRecords(data, out)) return true;
  out.clear();  // malformed records count as absent
  return false;
}

// Gives the number of components: "float" is 1, "float3" is 3, and a type that does not begin with
// "float" is -1. The digit test keeps a sign after the type from being read as part of a number.
int ZMaterialLibrary::CountFromType(const char* type) {
  if (!type || std::strncmp(type, "float", 5) != 0) return -1;
  int n = 0;
  if (zv_detail::c_scan_int(type + 5, type + std::strlen(type), &n) && type[5] >= '0' && type[5] <= '9') return n;
  return 1;
}

bool ZMaterialLibrary::GetTweakablesString(const char* material, std::string& text) {
  text.clear();
  if (m_containerKey == -1 || !material || !zv_material::IsSafeName(material)) return false;
  zv_detail::ZOpenKey container(m_containerKey);
  if (ZC_QShow_Existence(material, "self") <= 0) return false;
  zv_detail::ZOpenKey segment(ZC_Create_Segment(material));
  const long size = ZC_Show_One_User_Data(kTweakablesData, nullptr, 0);
  if (size != 0) {
    // One byte more than the stored size, preset to zero, ends the text even if the stored data
    // has no zero of its own.
    std::vector<char> data(static_cast<std::size_t>(size < 0 ? -size : size) + 1, '\0');
    ZC_Show_One_User_Data(kTweakablesData, data.data(), static_cast<long>(data.size() - 1));
    text = data.data();
  }
  return text.size() < kTweakablesLimit;
}

bool ZMaterialLibrary::GetShaderSource(const char* material, std::string& source, std::string& options) {
  source.clear();
  options.clear();
  if (m_containerKey == -1 || !material || !zv_material::IsSafeName(material)) return false;
  zv_detail::ZOpenKey container(m_containerKey);
  zv_detail::ZOpenKey segment(ZC_Create_Segment(material));
  int optionsLength = 0, sourceLength = 0;
  // A material without a shader is no failure: the result is true with an empty source, in which
  // no declaration will be found.
  if (!ZC_Show_Shader_Size("material", &optionsLength, &sourceLength)) return true;
  std::vector<char> text(static_cast<std::size_t>(sourceLength) + 1);
  ZC_Show_Shader_Source("material", text.data(), sourceLength + 1);
  source = text.data();
  std::vector<char> opts(4096 > optionsLength + 1 ? 4096 : static_cast<std::size_t>(optionsLength) + 1);
  ZC_Show_Shader("material", opts.data(), nullptr);
  options = opts.data();
  return true;
}

// Picks one name from the comma-separated list. In "gain, tint" index 1 skips the comma and the
// blank after it and gives "tint". Index 2 finds no further comma and gives false, which is also
// what ends the loop in GetTweakableByName.
bool ZMaterialLibrary::TweakablesItem(const std::string& text, int index, std::string& item) const {
  if (text.empty() || index < 0) return false;
  std::size_t from = 0;
  for (int i = 0; i < index; ++i) {
    const std::size_t comma = text.find(',', from);
    if (comma == std::string::npos) return false;
    from = comma + 1;
    while (from < text.size() && Blank(text[from])) ++from;
  }
  const std::size_t to = text.find(',', from);
  item = text.substr(from, (to == std::string::npos ? text.size() : to) - from);
  return true;
}

bool ZMaterialLibrary::GetTweakablesCount(const char* material, int* count) {
  std::string text;
  if (!EnsureMaterialInitialized(material) || !GetTweakablesString(material, text)) return false;
  int n = 0;
  if (!text.empty()) {
    // There is one name more than there are commas: "a,b,c" gives 1 + 2 = 3. An empty text has
    // none, hence the separate case.
    n = 1;
    for (char c : text) n += c == ',';
  }
  if (count) *count = n;
  return true;
}

bool ZMaterialLibrary::GetTweakableByIndex(const char* material, int index, char* name, char* type) {
  return GetTweakableByIndex(material, index, name, 4096, type);
}

// Shared first half of the lookups by index. False means an unusable material or index. True with
// at == npos means that the name is listed but has no declaration in the source, so callers must
// test at as well.
bool ZMaterialLibrary::TweakableDeclaration(const char* material, int index, std::string& item, std::string& source,
                                            std::size_t& at) {
  at = std::string::npos;
  std::string text;
  if (!EnsureMaterialInitialized(material)) return false;
  GetTweakablesString(material, text);
  if (!TweakablesItem(text, index, item)) {
    char message[4200];
    std::snprintf(message, sizeof message, "tweakable index %d is out of range for material %s", index, material);
    Error(message, 1);
    return false;
  }
  std::string options;
  GetShaderSource(material, source, options);
  if (!source.empty()) at = FindTweakableDeclaration(source, item);
  return true;
}

bool ZMaterialLibrary::GetTweakableByIndex(const char* material, int index, char* name, int nameCapacity, char* type) {
  std::string item, source;
  std::size_t at;
  if (!TweakableDeclaration(material, index, item, source, at)) return false;
  // The name is handed out before the declaration is tested, so it is filled in even when the
  // result is false. ZTK_One_Material::Interpret relies on that.
  CopyOut(item, name, nameCapacity > 0 ? static_cast<std::size_t>(nameCapacity) : 0);
  if (at == std::string::npos) return false;
  CopyOut(TypeAt(source, at), type, 7);
  return true;
}

bool ZMaterialLibrary::GetTweakableByName(const char* material, const char* name, int* index, char* type) {
  std::string text, item;
  if (!name || !EnsureMaterialInitialized(material)) return false;
  GetTweakablesString(material, text);
  int found = -1;
  for (int i = 0; TweakablesItem(text, i, item); ++i)
    if (item == name) {
      found = i;
      break;
    }
  if (found < 0) {
    char message[8400];
    std::snprintf(message, sizeof message, "could not find tweakable %s in material %s", name, material);
    Error(message, 1);
    return false;
  }
  if (index) *index = found;
  std::string source, options;
  GetShaderSource(material, source, options);
  const std::size_t at = FindTweakableDeclaration(source, item);
  if (at == std::string::npos) return false;
  CopyOut(TypeAt(source, at), type, 7);
  return true;
}

// Reads up to four default values from the text between '=' and the end of the declaration. For
// "float3 tint = float3(0.5, 1, 0.25);" the 'f' steps over "float3", the bracket and commas are
// passed one by one, and three values are stored before ')' ends the loop. Elements of values for
// which no number is found are left as they were.
bool ZMaterialLibrary::GetTweakableDefaults(const char* material, int index, float* values) {
  float scratch[4];
  if (!values) values = scratch;
  std::string item, source;
  std::size_t at;
  if (!TweakableDeclaration(material, index, item, source, at) || at == std::string::npos) return false;
  std::size_t p = source.find('=', at);
  if (p == std::string::npos || source.find(';', p) == std::string::npos) {
    char message[8400];
    std::snprintf(message, sizeof message, "default value for tweakable %s not found in shader source for material %s",
                  item.c_str(), material);
    Error(message, 1);
    if (p == std::string::npos) return true;
  }
  const char* s = source.c_str();
  const std::size_t end = source.size();
  int n = 0;
  ++p;
  while (p < end && n < 4) {
    const char c = s[p];
    if (c == ')' || c == '}' || c == ';') break;
    if (c == 'f') {
      // The type of a constructor ("float4(") is stepped over, but never past the end of the text nor
      // past what ends the declaration.
      std::size_t skip = 6;
      if (p + skip > end) skip = end - p;
      const std::size_t stop = source.find_first_of(";})", p);
      if (stop != std::string::npos && stop < p + skip) break;
      p += skip;
      continue;
    }
    if (c >= '0' && c <= '9') {
      float v = 0.0f;
      if (zv_detail::c_scan_float(s + p, s + end, &v)) values[n++] = v;
      while (p < end && ((s[p] >= '0' && s[p] <= '9') || s[p] == '.')) ++p;
      continue;
    }
    ++p;
  }
  return true;
}

bool ZMaterialLibrary::Tweak(const char* material, int index, float v0, float v1, float v2, float v3) {
  const float values[4] = {v0, v1, v2, v3};
  return Tweak(material, index, values);
}

// Rewrites the declaration in the shader source and notes the values in the tweak records, so that
// they can be saved and applied again. The checks come before ZC_Define_Shader, so a failure
// leaves shader and records unchanged. values must hold as many floats as the type has components;
// a float type needs just the first.
bool ZMaterialLibrary::Tweak(const char* material, int index, const float* values) {
  if (!values || !EnsureMaterialInitialized(material)) return false;
  char name[4096] = "", type[8] = "";
  if (!GetTweakableByIndex(material, index, name, sizeof name, type)) return false;
  std::string source, options;
  GetShaderSource(material, source, options);
  const std::size_t at = FindTweakableDeclaration(source, name);
  if (at == std::string::npos) return false;
  const std::size_t semi = source.find(';', at);
  if (semi == std::string::npos) return false;
  const int count = CountFromType(type);
  if (count < 1 || count > 4) return false;
  // Everything from the type to the semicolon is replaced. Setting tint to 1, 0, 0 gives "float3
  // tint = float3( 1.000000, 0.000000, 0.000000);". The new text has the form that
  // FindTweakableDeclaration and GetTweakableDefaults understand, so it can be tweaked again.
  std::string declaration = std::string(type) + " " + name + " = " + type + "( ";
  {
    // "%f" takes its decimal sign from the locale, and a comma there would split one number into
    // two arguments. The block limits the switch to the formatting.
    zv_detail::ZLocaleSwitch c;
    for (int i = 0; i < count; ++i) {
      char number[64];
      std::snprintf(number, sizeof number, "%f", static_cast<double>(values[i]));
      if (i) declaration += ", ";
      declaration += number;
    }
  }
  declaration += ");";
  const std::string rewritten = source.substr(0, at) + declaration + source.substr(semi + 1);

  zv_detail::ZOpenKey container(m_containerKey);
  zv_detail::ZOpenKey segment(ZC_Create_Segment(material));
  ZC_Define_Shader("material", options.c_str(), rewritten.c_str());

  std::vector<zv_material::TweakRecord> records;
  // Asked separately from reading, because malformed records read as absent and yet still occupy
  // the entry that has to be unset below.
  const bool had = ZC_Show_One_User_Data(kTweakRecords, nullptr, 0) != 0;
  zv_material::ReadTweakRecords(records);
  zv_material::TweakRecord r;
  r.index = index;
  r.values.assign(values, values + count);
  // Records are kept in ascending order of index with one record for each. With 0 and 3 present,
  // index 2 goes between them, while a second tweak of 3 replaces the old values.
  auto it = records.begin();
  while (it != records.end() && it->index < index) ++it;
  if (it != records.end() && it->index == index)
    *it = r;
  else
    records.insert(it, r);
  const std::vector<char> data = zv_material::WriteTweakRecords(records);
  if (had) ZC_UnSet_One_User_Data(kTweakRecords);
  ZC_Set_User_Data(kTweakRecords, data.data(), static_cast<long>(data.size()));
  return true;
}
