/*
 * Keeps typed PMI markup as contents of the segment named by an entity's key and decodes it again
 * on each read, so nothing is cached here. Enumerated settings become user options holding a word,
 * while texts and symbols become items of named lists below "text". Enum values are one-based
 * positions in the tables below, with 0 for unknown or absent. Getters and setters pass
 * GetSegmentKey() to the detail helpers, which open the segment and close it again. With a key
 * that is no segment, setters change nothing and getters report zero or defaults.
 */
#include "markup/pmi/PMIEntities.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Z_UTF16.h"
#include "markup/pmi/detail/PMISegment.h"
#include "markup/pmi/detail/PMIText.h"
#include "utility/detail/ZFindKeys.h"
#include "zelvar/zc.h"

namespace PMI {

namespace {

// ---- classification options ----

struct Words {
  // Name of the user option that carries the word on the entity's own segment.
  const char* option;
  // Word i stands for enum value i + 1, so the order of a table is part of the stored format.
  const char* const* words;
  int count;
};

// "identifier" is value 1 and "target" value 2. New words belong at the end, because moving one
// changes what existing enum values write and read.
const char* const kDatumWords[] = {"identifier", "target"};
const char* const kDimensionWords[] = {"basic", "reference", "tolerance"};
const char* const kSubTypeWords[] = {"angle", "chamfer", "diameter", "distance", "length", "radius", "slope"};
const char* const kObtentionWords[] = {"not_defined", "machining_mandatory", "machining_forbidden"};
const char* const kApplicabilityWords[] = {"specified_surface", "surrounding_surfaces", "basic_surface",
                                           "all_surfaces"};
// "none" is a real word with value 1. It differs from 0, which means that the option is not set at
// all.
const char* const kModeWords[] = {"none",        "multidirectional", "circular", "radial",
                                  "particular",  "with_angles",      "parallel", "perpendicular"};

// The count comes from sizeof, so the table argument must be an array and not a pointer.
#define PMI_WORDS(option, table) Words{option, table, static_cast<int>(sizeof table / sizeof *table)}

// Gives the one-based position of the stored word, or 0 when the key is no segment, the option is
// missing or the word is not in the table. The match is exact, including case: "diameter" under
// "dimension_subtype" sits at index 2 and gives 3.
int GetWord(long key, const Words& w) {
  detail::OpenEntity entity(key);
  if (!entity.ok()) return 0;
  std::string value;
  // Asks the segment that is open now, so the guard above has to come first.
  if (!detail::LocalUserOption(w.option, value)) return 0;
  for (int i = 0; i < w.count; ++i)
    if (value == w.words[i]) return i + 1;
  return 0;
}

// The inverse of GetWord: 3 with the subtype table writes "dimension_subtype = diameter", and 0
// removes the option.
void SetWord(long key, const Words& w, int value) {
  // Values outside the table leave the stored word as it was and keep words[value - 1] within
  // bounds. Zero passes because it asks for removal.
  if (value != 0 && (value < 1 || value > w.count)) return;
  detail::OpenEntity entity(key);
  if (!entity.ok()) return;
  // Once the option is unset, GetWord finds nothing and reports 0 again.
  if (value == 0)
    ZC_UnSet_One_User_Option(w.option);
  else
    ZC_Set_User_Options((std::string(w.option) + " = " + w.words[value - 1]).c_str());
}

// ---- symbols ----

const unsigned short kTolerance[] = {0x2220, 0x25EF, 0x2197, 0x25CE, 0x232D, 0x23E5, 0x2312,
                                     0x2225, 0x27C2, 0x2316, 0x23E4, 0x2313, 0x232F, 0x2330};
// Index + 1 is the zone modifier value. The zero holds the place of value 3, which has no symbol,
// so that later entries keep their positions.
const unsigned short kZone[] = {0x24C2, 0x24C1, 0, 0x24C9, 0x24C5, 0x24BB, 0xE400};  // 3 is an option
const unsigned short kDiameter = 0x2300;
// Also the first entry of kZone; datum references use this constant both to write the mark and to
// recognise it.
const unsigned short kMaximumMaterial = 0x24C2;
const unsigned short kLeastMaterial = 0x24C1;

// Builds a String from UTF-16 units. The conversion gets only a pointer, so the terminator is
// added here, and a zero among the units would end the text early.
String Symbol(std::initializer_list<unsigned short> units) {
  std::vector<unsigned short> text(units);
  text.push_back(0);
  String s;
  StringAccess::Assign(s, Z_UTF16(text.data()));
  return s;
}

// Gives 0 for an empty text. A caller whose table contains a zero must therefore exclude that
// value before comparing.
unsigned short FirstUnit(const String& s) {
  const Z_UTF16& u = StringAccess::Units(s);
  return u.length() > 0 ? u.text()[0] : 0;
}

// A list of one string with its attributes, or an empty list when there is no text.
void WriteOne(long key, const char* list, const String* text, const TextAttributes& attributes) {
  // A null text still reaches WriteList, which empties the list before it writes. An empty String
  // is different: it is stored as one item, and its attributes with it.
  detail::WriteList(key, list, text ? 1 : 0, text, &attributes);
}

// The first string of a list and its attributes; false when the list holds none.
bool ReadFirst(long key, const char* list, String& text, TextAttributes& attributes) {
  // On false the outputs are left untouched, so callers set their defaults before calling.
  if (detail::CountList(key, list) == 0) return false;
  std::vector<String> s;
  std::vector<TextAttributes> a;
  detail::ReadList(key, list, &s, &a);
  // ReadList trims to the items it really read, which can be fewer than were counted, so the first
  // element needs its own check.
  if (s.empty()) return false;
  text = s[0];
  attributes = a[0];
  return true;
}

// Zone modifiers are numbered from 1: 2 gives "zone modifier 2".
std::string ZoneList(unsigned int which) {
  char name[32];
  std::snprintf(name, sizeof name, "zone modifier %u", which);
  return name;
}

// Numbered from 1 as well. The words "datum reference" must stay in the name, since
// DatumReferenceSegments finds the lists by them.
std::string DatumReferenceList(unsigned int i) {
  char name[40];
  std::snprintf(name, sizeof name, "datum reference %u", i);
  return name;
}

// Readers test only that the option exists and do not compare this value.
const char kRegardless[] = "regardless_of_feature_size";

// Subsegments of the open "text" whose name holds "datum reference".
std::vector<long> DatumReferenceSegments() {
  // The keys are gathered in a vector first, so the caller can delete the segments after the
  // search is over.
  std::vector<long> keys;
  ZC_KEY self = -1;
  ZC_Show_Open_Segment(&self);
  char path[4096] = "";
  ZC_Show_Segment(self, path);
  // Child paths start with the path of the open segment. Skipping this many characters leaves only
  // the part below it for the name test.
  const size_t prefix = std::strlen(path);
  for (long k : zutility::FindKeys(".", "segments")) {
    char child[4096] = "";
    ZC_Show_Segment(k, child);
    // Only the part below "text": the entity's own path must not decide.
    if (std::strlen(child) > prefix && std::strstr(child + prefix, "datum reference")) keys.push_back(k);
  }
  return keys;
}

}  // namespace

// ---- the six kinds ---------------------------------------------------------------------------------

#define PMI_ENTITY_KIND(Class, kind, type)                                          \
  Class::Class() : Entity() {}                                                      \
  Class::Class(long key) : Entity(key) { SetKindMark(kind); }                       \
  Class::Class(const Class& other) : Entity(other) {}                               \
  Class::~Class() {}                                                                \
  void Class::Set(const Class& other) { Entity::Set(other); }                       \
  Class& Class::operator=(const Class& other) {                                     \
    Entity::Set(other);                                                             \
    return *this;                                                                   \
  }                                                                                 \
  Type Class::GetType() const { return type; }

// The getter fills as many elements as the list holds and cannot know the size of the arrays, so
// callers ask for the count first and allocate by it. Either array may be null, and two nulls give
// the count alone. The setter replaces the whole list.
#define PMI_ENTITY_LIST(Class, Name, list)                                                               \
  unsigned int Class::Get##Name##Count() const { return detail::CountList(GetSegmentKey(), list); }      \
  void Class::Get##Name##s(unsigned int& count, String* strings, TextAttributes* attributes) const {     \
    detail::GetListInto(GetSegmentKey(), list, count, strings, attributes);                              \
  }                                                                                                      \
  void Class::Set##Name##s(unsigned int count, const String* strings, const TextAttributes* attributes) { \
    detail::WriteList(GetSegmentKey(), list, count, strings, attributes);                                \
  }

// Constructing from a key writes the kind mark to the segment at once, while default and copy
// construction write nothing. Copies and assignments take over only the key, so both objects then
// work on the same segment.
PMI_ENTITY_KIND(DatumEntity, "datum", Type::Datum)
PMI_ENTITY_KIND(DimensionEntity, "dimension", Type::Dimension)
PMI_ENTITY_KIND(FeatureControlFrameEntity, "fcf", Type::FeatureControlFrame)
PMI_ENTITY_KIND(GenericEntity, "generic", Type::Generic)
PMI_ENTITY_KIND(NoteEntity, "note", Type::Note)
PMI_ENTITY_KIND(RoughnessEntity, "roughness", Type::Roughness)

PMI_ENTITY_LIST(DatumEntity, Label, "labels")
PMI_ENTITY_LIST(DimensionEntity, String, "strings")
PMI_ENTITY_LIST(GenericEntity, String, "strings")
PMI_ENTITY_LIST(NoteEntity, String, "strings")
PMI_ENTITY_LIST(RoughnessEntity, Field, "fields")

#undef PMI_ENTITY_KIND
#undef PMI_ENTITY_LIST

Datum::Type DatumEntity::GetDatumType() const {
  // The cast relies on the enum using the table's one-based numbering, with 0 for a missing or
  // unrecognised word.
  return static_cast<Datum::Type>(GetWord(GetSegmentKey(), PMI_WORDS("datum_type", kDatumWords)));
}
void DatumEntity::SetDatumType(Datum::Type type) {
  // Type 0 deletes the option, so a later read gives 0 again.
  SetWord(GetSegmentKey(), PMI_WORDS("datum_type", kDatumWords), type);
}
Dimension::Type DimensionEntity::GetDimensionType() const {
  // "basic" reads as 1, "reference" as 2 and "tolerance" as 3.
  return static_cast<Dimension::Type>(GetWord(GetSegmentKey(), PMI_WORDS("dimension_type", kDimensionWords)));
}
void DimensionEntity::SetDimensionType(Dimension::Type type) {
  SetWord(GetSegmentKey(), PMI_WORDS("dimension_type", kDimensionWords), type);
}
Dimension::SubType DimensionEntity::GetDimensionSubType() const {
  // Kept in its own option, independent of the dimension type: setting one does not reset the
  // other.
  return static_cast<Dimension::SubType>(GetWord(GetSegmentKey(), PMI_WORDS("dimension_subtype", kSubTypeWords)));
}
void DimensionEntity::SetDimensionSubType(Dimension::SubType type) {
  SetWord(GetSegmentKey(), PMI_WORDS("dimension_subtype", kSubTypeWords), type);
}
Roughness::Obtention::Type RoughnessEntity::GetObtentionType() const {
  // A stored "machining_mandatory" is the second word and reads as 2.
  return static_cast<Roughness::Obtention::Type>(
      GetWord(GetSegmentKey(), PMI_WORDS("obtention_type", kObtentionWords)));
}
void RoughnessEntity::SetObtentionType(Roughness::Obtention::Type type) {
  SetWord(GetSegmentKey(), PMI_WORDS("obtention_type", kObtentionWords), type);
}
Roughness::Applicability::Type RoughnessEntity::GetApplicabilityType() const {
  // The four words map to 1 through 4; other text in the option reads as 0.
  return static_cast<Roughness::Applicability::Type>(
      GetWord(GetSegmentKey(), PMI_WORDS("applicability_type", kApplicabilityWords)));
}
void RoughnessEntity::SetApplicabilityType(Roughness::Applicability::Type type) {
  SetWord(GetSegmentKey(), PMI_WORDS("applicability_type", kApplicabilityWords), type);
}
Roughness::Mode::Type RoughnessEntity::GetModeType() const {
  return static_cast<Roughness::Mode::Type>(GetWord(GetSegmentKey(), PMI_WORDS("mode_type", kModeWords)));
}
void RoughnessEntity::SetModeType(Roughness::Mode::Type type) {
  // Passing 1 stores "mode_type = none", whereas passing 0 removes the option.
  SetWord(GetSegmentKey(), PMI_WORDS("mode_type", kModeWords), type);
}

// ---- feature control frames ------------------------------------------------------------------------

void FeatureControlFrameEntity::GetToleranceType(Tolerance::Type& type, TextAttributes& attributes) const {
  // Both outputs get defaults first, because ReadFirst leaves them alone when the list is empty.
  type = Tolerance::Unknown;
  attributes = TextAttributes();
  String s;
  if (!ReadFirst(GetSegmentKey(), "tolerance symbol", s, attributes)) return;
  const unsigned short c = FirstUnit(s);
  // The bound must match the length of kTolerance. Its entries differ, so at most one matches:
  // 0x2316 at index 9 gives type 10. With no match the type stays Unknown, but the attributes read
  // from the item are kept.
  for (int i = 0; i < 14; ++i)
    if (c == kTolerance[i]) type = static_cast<Tolerance::Type>(i + 1);
}

void FeatureControlFrameEntity::SetToleranceType(Tolerance::Type type, const TextAttributes& attributes) {
  // Unknown is stored as an empty list, which the getter turns back into Unknown.
  if (type == Tolerance::Unknown) return WriteOne(GetSegmentKey(), "tolerance symbol", nullptr, attributes);
  // The range test protects the table index. A type outside 1 to 14 stores a default String, so
  // the attributes are still written although no symbol is.
  const String s = type >= 1 && type <= 14 ? Symbol({kTolerance[type - 1]}) : String();
  WriteOne(GetSegmentKey(), "tolerance symbol", &s, attributes);
}

void FeatureControlFrameEntity::GetDiameterModifierType(DiameterModifier::Type& type,
                                                        TextAttributes& attributes) const {
  type = DiameterModifier::Unknown;
  attributes = TextAttributes();
  String s;
  if (!ReadFirst(GetSegmentKey(), "diameter modifier", s, attributes)) return;
  const unsigned short c = FirstUnit(s);
  // The first unit is enough to decide: the spherical form is stored as 'S' followed by the
  // diameter sign, the plain form as the sign alone.
  type = c == 'S' ? DiameterModifier::SphericalDiameter
                  : c == kDiameter ? DiameterModifier::Diameter : DiameterModifier::Unknown;
}

void FeatureControlFrameEntity::SetDiameterModifierType(DiameterModifier::Type type,
                                                        const TextAttributes& attributes) {
  if (type == DiameterModifier::Unknown) return WriteOne(GetSegmentKey(), "diameter modifier", nullptr, attributes);
  // The spherical case needs two units. Its leading 'S' is what the getter looks for, so the order
  // matters.
  const String s = type == DiameterModifier::Diameter            ? Symbol({kDiameter})
                   : type == DiameterModifier::SphericalDiameter ? Symbol({'S', kDiameter})
                                                                 : String();
  WriteOne(GetSegmentKey(), "diameter modifier", &s, attributes);
}

void FeatureControlFrameEntity::GetZoneToleranceMagnitude(String& magnitude, TextAttributes& attributes) const {
  // Cleared up front, so that an empty list does not leave the caller's old value in place.
  magnitude = String();
  attributes = TextAttributes();
  ReadFirst(GetSegmentKey(), "zone tolerance", magnitude, attributes);
}
void FeatureControlFrameEntity::SetZoneToleranceMagnitude(const String& magnitude, const TextAttributes& attributes) {
  // The pointer is never null, so one item is written even for an empty magnitude, and this setter
  // cannot empty the list.
  WriteOne(GetSegmentKey(), "zone tolerance", &magnitude, attributes);
}
void FeatureControlFrameEntity::GetProjectedMagnitude(String& magnitude, TextAttributes& attributes) const {
  magnitude = String();
  attributes = TextAttributes();
  ReadFirst(GetSegmentKey(), "projected magnitude", magnitude, attributes);
}
void FeatureControlFrameEntity::SetProjectedMagnitude(const String& magnitude, const TextAttributes& attributes) {
  // Stored in a list of its own, so the zone tolerance is not affected.
  WriteOne(GetSegmentKey(), "projected magnitude", &magnitude, attributes);
}

void FeatureControlFrameEntity::GetFirstZoneModifierType(ZoneModifier::Type& type, TextAttributes& attributes) const {
  // The number selects the list "zone modifier 1"; the second modifier uses list 2, and the two
  // are written and read independently.
  GetZoneModifier(1, type, attributes);
}
void FeatureControlFrameEntity::SetFirstZoneModifierType(ZoneModifier::Type type, const TextAttributes& attributes) {
  SetZoneModifier(1, type, attributes);
}
void FeatureControlFrameEntity::GetSecondZoneModifierType(ZoneModifier::Type& type,
                                                          TextAttributes& attributes) const {
  GetZoneModifier(2, type, attributes);
}
void FeatureControlFrameEntity::SetSecondZoneModifierType(ZoneModifier::Type type, const TextAttributes& attributes) {
  SetZoneModifier(2, type, attributes);
}

void FeatureControlFrameEntity::GetZoneModifier(unsigned int which, ZoneModifier::Type& type,
                                                TextAttributes& attributes) const {
  type = ZoneModifier::Unknown;
  attributes = TextAttributes();
  const std::string list = ZoneList(which);
  // The option alone says "regardless of feature size", whatever its value.
  if (detail::HasOptionAt(GetSegmentKey(), "text/" + list, "zone_modifier")) {
    // This form is stored without a text item, so there are no attributes to read and the defaults
    // set above are returned.
    type = ZoneModifier::RegardlessOfFeatureSize;
    return;
  }
  String s;
  if (!ReadFirst(GetSegmentKey(), list.c_str(), s, attributes)) return;
  const unsigned short c = FirstUnit(s);
  // Without the test for 0, an empty text would match the zero at index 2 and be reported as type
  // 3. A first unit of 0x24C1 matches index 1 and gives type 2.
  for (int i = 0; i < 7; ++i)
    if (c != 0 && c == kZone[i]) type = static_cast<ZoneModifier::Type>(i + 1);
}

// Stores one modifier either as an option or as a symbol, and each form replaces the other.
void FeatureControlFrameEntity::SetZoneModifier(unsigned int which, ZoneModifier::Type type,
                                                const TextAttributes& attributes) {
  const std::string list = ZoneList(which);
  // WriteList can store only text items, so the form kept as an option opens the segments itself.
  if (type == ZoneModifier::RegardlessOfFeatureSize) {
    detail::OpenEntity entity(GetSegmentKey());
    if (!entity.ok()) return;
    ZC_Open_Segment("text");
    ZC_Open_Segment(list.c_str());
    // Drops a symbol left by an earlier call. Going back to a symbol relies on the same flush
    // inside WriteList to drop the option, which the getter checks first.
    ZC_Flush_Contents(".", "everything");
    ZC_Set_User_Options((std::string("zone_modifier = ") + kRegardless).c_str());
    // Two closes match the two opens above and must come before the guard closes the entity.
    ZC_Close_Segment();
    ZC_Close_Segment();
    return;
  }
  if (type == ZoneModifier::Unknown) return WriteOne(GetSegmentKey(), list.c_str(), nullptr, attributes);
  // Types outside 1 to 7 store a default String. Value 3 was handled above, so the zero entry of
  // kZone is not used here.
  const String s = type >= 1 && type <= 7 ? Symbol({kZone[type - 1]}) : String();
  WriteOne(GetSegmentKey(), list.c_str(), &s, attributes);
}

unsigned int FeatureControlFrameEntity::GetDatumReferenceCount() const {
  detail::OpenEntity entity(GetSegmentKey());
  if (!entity.ok()) return 0;
  // Declared after the entity guard and so destroyed before it, which closes the segments in
  // reverse order of opening.
  detail::OpenExisting text("text");
  if (!text.ok()) return 0;
  return static_cast<unsigned int>(DatumReferenceSegments().size());
}

// Replaces the whole set of references. Each becomes a numbered list with the label first and, for
// a material modifier, its symbol second. Any of the four arrays may be null; those that are not
// need count elements. A count of 0 just deletes what was there.
void FeatureControlFrameEntity::SetDatumReferences(unsigned int count, const String* labels,
                                                   const TextAttributes* labelAttributes,
                                                   const DatumModifier::Type* modifiers,
                                                   const TextAttributes* modifierAttributes) {
  const long key = GetSegmentKey();
  {
    // The inner block closes the entity again before WriteList opens it by key for each reference.
    detail::OpenEntity entity(key);
    if (!entity.ok()) return;
    detail::OpenExisting text("text");
    // Without the deletion, going from three references to one would leave "datum reference 2" and
    // "datum reference 3" to be counted.
    if (text.ok())
      for (long k : DatumReferenceSegments()) ZC_Delete_By_Key(k);
  }
  for (unsigned int i = 1; i <= count; ++i) {
    const std::string list = DatumReferenceList(i);
    const DatumModifier::Type modifier = modifiers ? modifiers[i - 1] : DatumModifier::Unknown;
    String strings[2];
    TextAttributes attributes[2];
    if (labels) strings[0] = labels[i - 1];
    if (labelAttributes) attributes[0] = labelAttributes[i - 1];
    unsigned int n = 1;
    // Only modifiers with a symbol get a second string. Their attributes are stored with it, so
    // modifier attributes for the other two cases are not written.
    if (modifier != DatumModifier::Unknown && modifier != DatumModifier::RegardlessOfFeatureSize) {
      strings[1] = modifier == DatumModifier::MaximumMaterial ? Symbol({kMaximumMaterial})
                   : modifier == DatumModifier::LeastMaterial ? Symbol({kLeastMaterial})
                                                              : String();
      if (modifierAttributes) attributes[1] = modifierAttributes[i - 1];
      n = 2;
    }
    // Must run before the option is set below, because it flushes the list segment.
    detail::WriteList(key, list.c_str(), n, strings, attributes);
    if (modifier == DatumModifier::RegardlessOfFeatureSize) {
      // WriteList has closed the entity, so it is opened again to reach the list by its path.
      detail::OpenEntity entity(key);
      if (!entity.ok()) continue;
      ZC_Open_Segment(("text/" + list).c_str());
      ZC_Set_User_Options((std::string("datum_modifier = ") + kRegardless).c_str());
      ZC_Close_Segment();
    }
  }
}

// Reads back what SetDatumReferences stores. Passing four null arrays is a way to ask for the
// count only; otherwise each given array needs count elements.
void FeatureControlFrameEntity::GetDatumReferences(unsigned int& count, String* labels,
                                                   TextAttributes* labelAttributes, DatumModifier::Type* modifiers,
                                                   TextAttributes* modifierAttributes) const {
  count = GetDatumReferenceCount();
  if (count == 0 || (!labels && !labelAttributes && !modifiers && !modifierAttributes)) return;
  const long key = GetSegmentKey();
  std::vector<String> s;
  std::vector<TextAttributes> a;
  // Names are rebuilt from the numbers 1 to count, which relies on the references being numbered
  // without gaps, as the setter does.
  for (unsigned int i = 1; i <= count; ++i) {
    const std::string list = DatumReferenceList(i);
    detail::ReadList(key, list.c_str(), &s, &a);
    size_t label = 0, mark = 1;
    DatumModifier::Type modifier = DatumModifier::Unknown;
    TextAttributes markAttributes;
    // A lone string is the label. The modifier can then only be the option, and without it stays
    // Unknown.
    if (s.size() == 1) {
      if (detail::HasOptionAt(key, "text/" + list, "datum_modifier")) modifier = DatumModifier::RegardlessOfFeatureSize;
    } else if (s.size() == 2) {
      const unsigned short first = FirstUnit(s[0]);
      // Accepts the symbol before the label too: with a material symbol in s[0] and "A" in s[1],
      // label becomes 1 and mark 0.
      if (first == kLeastMaterial || first == kMaximumMaterial) label = 1, mark = 0;
      const unsigned short c = FirstUnit(s[mark]);
      modifier = c == kLeastMaterial     ? DatumModifier::LeastMaterial
                 : c == kMaximumMaterial ? DatumModifier::MaximumMaterial
                                         : DatumModifier::Unknown;
      markAttributes = a[mark];
    } else {
      // With neither one nor two strings, the caller's elements at this index keep their values
      // and later references keep their positions.
      continue;
    }
    if (labels) labels[i - 1] = s[label];
    if (labelAttributes) labelAttributes[i - 1] = a[label];
    if (modifiers) modifiers[i - 1] = modifier;
    // Without a symbol string these are default attributes, so the element is still overwritten.
    if (modifierAttributes) modifierAttributes[i - 1] = markAttributes;
  }
}

}  // namespace PMI
