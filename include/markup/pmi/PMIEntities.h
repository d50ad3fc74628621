#pragma once
// The six kinds of PMI entity. Each marks its segment with its kind when constructed on a key (copies
// write no mark), keeps its classification in user options of the segment (value 0: the option is
// absent) and its texts in text lists. Tolerancing symbols are single Unicode characters in lists of
// their own, so the text font draws them like any other text.
//
// Classification setters: 0 removes the option, a listed value writes its word, any other value
// leaves the option as it was. Getters: 0 when unbound, absent or not one of the words.
#include "../../foundation/ZExport.h"
#include "PMIEntity.h"

namespace PMI {

namespace Datum {
enum Type : int { Unknown = 0, Identifier = 1, Target = 2 };
}

namespace Dimension {
enum Type : int { Unknown = 0, Basic = 1, Reference = 2, WithTolerance = 3 };
enum SubType : int {
  UnknownSubType = 0,
  Angle = 1,
  Chamfer = 2,
  Diameter = 3,
  Distance = 4,
  Length = 5,
  Radius = 6,
  Slope = 7,
};
}  // namespace Dimension

namespace Roughness {
namespace Obtention {
enum Type : int { Unknown = 0, NotDefined = 1, MachiningMandatory = 2, MachiningForbidden = 3 };
}
namespace Applicability {
enum Type : int { Unknown = 0, SpecifiedSurface = 1, SurroundingSurfaces = 2, BasicSurface = 3, AllSurfaces = 4 };
}
namespace Mode {
enum Type : int {
  Unknown = 0,
  NoMode = 1,
  Multidirectional = 2,
  Circular = 3,
  Radial = 4,
  Particular = 5,
  WithAngles = 6,
  Parallel = 7,
  Perpendicular = 8,
};
}
}  // namespace Roughness

// The geometric characteristic of a feature control frame, stored as one character.
namespace Tolerance {
enum Type : int {
  Unknown = 0,              // no symbol
  Angularity = 1,           // U+2220
  Circularity = 2,          // U+25EF
  CircularRunout = 3,       // U+2197
  Concentricity = 4,        // U+25CE
  Cylindricity = 5,         // U+232D
  Flatness = 6,             // U+23E5
  ProfileOfALine = 7,       // U+2312
  Parallelism = 8,          // U+2225
  Perpendicularity = 9,     // U+27C2
  Position = 10,            // U+2316
  Straightness = 11,        // U+23E4
  ProfileOfASurface = 12,   // U+2313
  Symmetry = 13,            // U+232F
  TotalRunout = 14,         // U+2330
};
}

namespace DiameterModifier {
enum Type : int { Unknown = 0, Diameter = 1 /* U+2300 */, SphericalDiameter = 2 /* "S" U+2300 */ };
}

namespace ZoneModifier {
enum Type : int {
  Unknown = 0,
  MaximumMaterial = 1,          // U+24C2
  LeastMaterial = 2,            // U+24C1
  RegardlessOfFeatureSize = 3,  // a user option of the list, no text
  Tangent = 4,                  // U+24C9
  Projected = 5,                // U+24C5
  FreeState = 6,                // U+24BB
  PrivateSymbol = 7,            // U+E400, drawn by whatever the font puts there
};
}

namespace DatumModifier {
enum Type : int {
  Unknown = 0,
  MaximumMaterial = 1,          // U+24C2
  LeastMaterial = 2,            // U+24C1
  RegardlessOfFeatureSize = 3,  // a user option of the reference's list
};
}

// A datum feature symbol: its datum type and its labels.
class Z_API DatumEntity : public Entity {
 public:
  DatumEntity();
  explicit DatumEntity(long key);
  DatumEntity(const DatumEntity& other);
  ~DatumEntity() override;
  void Set(const DatumEntity& other);
  DatumEntity& operator=(const DatumEntity& other);
  Type GetType() const override;

  Datum::Type GetDatumType() const;
  void SetDatumType(Datum::Type type);

  // List "labels". The getter sets count and fills at most that many elements of each array given.
  unsigned int GetLabelCount() const;
  void GetLabels(unsigned int& count, String* labels, TextAttributes* attributes) const;
  void SetLabels(unsigned int count, const String* labels, const TextAttributes* attributes);
};

// A dimension: its type and subtype and its strings.
class Z_API DimensionEntity : public Entity {
 public:
  DimensionEntity();
  explicit DimensionEntity(long key);
  DimensionEntity(const DimensionEntity& other);
  ~DimensionEntity() override;
  void Set(const DimensionEntity& other);
  DimensionEntity& operator=(const DimensionEntity& other);
  Type GetType() const override;

  Dimension::Type GetDimensionType() const;
  void SetDimensionType(Dimension::Type type);
  Dimension::SubType GetDimensionSubType() const;
  void SetDimensionSubType(Dimension::SubType type);

  // List "strings".
  unsigned int GetStringCount() const;
  void GetStrings(unsigned int& count, String* strings, TextAttributes* attributes) const;
  void SetStrings(unsigned int count, const String* strings, const TextAttributes* attributes);
};

// A feature control frame: its tolerance symbol, diameter and zone modifiers, tolerance magnitudes and
// datum references.
class Z_API FeatureControlFrameEntity : public Entity {
 public:
  FeatureControlFrameEntity();
  explicit FeatureControlFrameEntity(long key);
  FeatureControlFrameEntity(const FeatureControlFrameEntity& other);
  ~FeatureControlFrameEntity() override;
  void Set(const FeatureControlFrameEntity& other);
  FeatureControlFrameEntity& operator=(const FeatureControlFrameEntity& other);
  Type GetType() const override;

  // Single symbols: the getters give 0 and default attributes when nothing is stored; only the first
  // character is examined. Setting 0 empties the list.
  void GetToleranceType(Tolerance::Type& type, TextAttributes& attributes) const;
  void SetToleranceType(Tolerance::Type type, const TextAttributes& attributes);
  void GetDiameterModifierType(DiameterModifier::Type& type, TextAttributes& attributes) const;
  void SetDiameterModifierType(DiameterModifier::Type type, const TextAttributes& attributes);

  // One string each: "zone tolerance" and "projected magnitude".
  void GetZoneToleranceMagnitude(String& magnitude, TextAttributes& attributes) const;
  void SetZoneToleranceMagnitude(const String& magnitude, const TextAttributes& attributes);
  void GetProjectedMagnitude(String& magnitude, TextAttributes& attributes) const;
  void SetProjectedMagnitude(const String& magnitude, const TextAttributes& attributes);

  // "zone modifier 1" and "zone modifier 2", independent of each other.
  void GetFirstZoneModifierType(ZoneModifier::Type& type, TextAttributes& attributes) const;
  void SetFirstZoneModifierType(ZoneModifier::Type type, const TextAttributes& attributes);
  void GetSecondZoneModifierType(ZoneModifier::Type& type, TextAttributes& attributes) const;
  void SetSecondZoneModifierType(ZoneModifier::Type type, const TextAttributes& attributes);

  // Datum references, lists "datum reference 1" to "datum reference n": the label and, for modifiers
  // 1 and 2, the modifier's character with its own attributes. The getter fills at most count
  // elements of each array given; a reference stored with no string or more than two leaves its
  // elements as they were. The setter reads count elements of labels, label attributes and
  // modifiers, and modifier attributes only for modifiers 1 and 2.
  unsigned int GetDatumReferenceCount() const;
  void GetDatumReferences(unsigned int& count, String* labels, TextAttributes* labelAttributes,
                          DatumModifier::Type* modifiers, TextAttributes* modifierAttributes) const;
  void SetDatumReferences(unsigned int count, const String* labels, const TextAttributes* labelAttributes,
                          const DatumModifier::Type* modifiers, const TextAttributes* modifierAttributes);

 private:
  void GetZoneModifier(unsigned int which, ZoneModifier::Type& type, TextAttributes& attributes) const;
  void SetZoneModifier(unsigned int which, ZoneModifier::Type type, const TextAttributes& attributes);
};

// An entity of no particular kind: its strings only.
class Z_API GenericEntity : public Entity {
 public:
  GenericEntity();
  explicit GenericEntity(long key);
  GenericEntity(const GenericEntity& other);
  ~GenericEntity() override;
  void Set(const GenericEntity& other);
  GenericEntity& operator=(const GenericEntity& other);
  Type GetType() const override;

  unsigned int GetStringCount() const;
  void GetStrings(unsigned int& count, String* strings, TextAttributes* attributes) const;
  void SetStrings(unsigned int count, const String* strings, const TextAttributes* attributes);
};

// A note: its strings.
class Z_API NoteEntity : public Entity {
 public:
  NoteEntity();
  explicit NoteEntity(long key);
  NoteEntity(const NoteEntity& other);
  ~NoteEntity() override;
  void Set(const NoteEntity& other);
  NoteEntity& operator=(const NoteEntity& other);
  Type GetType() const override;

  unsigned int GetStringCount() const;
  void GetStrings(unsigned int& count, String* strings, TextAttributes* attributes) const;
  void SetStrings(unsigned int count, const String* strings, const TextAttributes* attributes);
};

// A surface roughness symbol: how the surface is obtained, where the symbol applies, the lay mode and
// its fields.
class Z_API RoughnessEntity : public Entity {
 public:
  RoughnessEntity();
  explicit RoughnessEntity(long key);
  RoughnessEntity(const RoughnessEntity& other);
  ~RoughnessEntity() override;
  void Set(const RoughnessEntity& other);
  RoughnessEntity& operator=(const RoughnessEntity& other);
  Type GetType() const override;

  Roughness::Obtention::Type GetObtentionType() const;
  void SetObtentionType(Roughness::Obtention::Type type);
  Roughness::Applicability::Type GetApplicabilityType() const;
  void SetApplicabilityType(Roughness::Applicability::Type type);
  Roughness::Mode::Type GetModeType() const;
  void SetModeType(Roughness::Mode::Type type);

  // List "fields".
  unsigned int GetFieldCount() const;
  void GetFields(unsigned int& count, String* fields, TextAttributes* attributes) const;
  void SetFields(unsigned int count, const String* fields, const TextAttributes* attributes);
};

}  // namespace PMI
