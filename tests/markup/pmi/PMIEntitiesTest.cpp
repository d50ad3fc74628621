/*
 * Drives the typed PMI entities against real segments: setters write user options or lists of
 * texts below the entity's key, and getters turn them back into enum values, strings and
 * attributes. The tests look at both ends, through the getters and straight at the stored options
 * and characters. Insertion points carry a different x for each entry, which shows whose
 * attributes came back. Some content is written by hand, so that the getters also meet input that
 * did not come from a setter.
 */
#include "markup/pmi/PMIEntities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/GraphicsTest.h"
#include "zelvar/zc.h"

namespace {

class PMIEntitiesTest : public zvtest::GraphicsTest {
 protected:
  // Reads the word from the segment itself, past the entity's getters, so a setter and getter that
  // are wrong in the same way do not pass unnoticed.
  static std::string option(ZC_KEY key, const char* name) {
    ZC_Open_Segment_By_Key(key);
    char value[4096] = "";
    ZC_Show_One_User_Option(name, value);
    ZC_Close_Segment();
    return value;
  }
  // Makes attributes that are told apart by x alone; xOf reads that tag back.
  static PMI::TextAttributes at(float x) {
    PMI::TextAttributes a;
    a.SetInsertionPoint(x, 0, 0);
    return a;
  }
  static float xOf(const PMI::TextAttributes& a) {
    ZPoint p;
    a.GetInsertionPoint(p);
    return p.x;
  }
};

// The six kinds are numbered from 1 in the order of the table, so the feature control frame at
// index 2 must have the value 3.
TEST_F(PMIEntitiesTest, ConstructorsMarkTheKindAndCopiesDoNot) {
  struct Case {
    const char* word;
    PMI::Type type;
  };
  const ZC_KEY key = ZC_Create_Segment("/e");
  // A braced list is evaluated in order and all six constructors use one key, so the roughness
  // constructor is the last to write and its word is the one left in pmi_type.
  const Case cases[] = {{"datum", PMI::DatumEntity(key).GetType()},
                        {"dimension", PMI::DimensionEntity(key).GetType()},
                        {"fcf", PMI::FeatureControlFrameEntity(key).GetType()},
                        {"generic", PMI::GenericEntity(key).GetType()},
                        {"note", PMI::NoteEntity(key).GetType()},
                        {"roughness", PMI::RoughnessEntity(key).GetType()}};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(int(cases[i].type), int(i) + 1) << cases[i].word;
  EXPECT_EQ(option(key, "pmi_type"), "roughness");
  const ZC_KEY other = ZC_Create_Segment("/other");
  PMI::DatumEntity datum(other);
  PMI::NoteEntity note(ZC_Create_Segment("/note"));
  PMI::NoteEntity copy(note);
  copy = PMI::NoteEntity(note);
  // The datum's mark must still stand after a note on another segment has been made, copied and
  // assigned.
  EXPECT_EQ(option(other, "pmi_type"), "datum");
}

TEST_F(PMIEntitiesTest, ClassificationOptions) {
  const ZC_KEY key = ZC_Create_Segment("/e");
  PMI::DimensionEntity dim(key);
  dim.SetDimensionSubType(PMI::Dimension::Slope);
  EXPECT_EQ(option(key, "dimension_subtype"), "slope");
  EXPECT_EQ(dim.GetDimensionSubType(), PMI::Dimension::Slope);
  dim.SetDimensionSubType(static_cast<PMI::Dimension::SubType>(8));  // not listed: left as it was
  EXPECT_EQ(dim.GetDimensionSubType(), PMI::Dimension::Slope);
  ZC_Open_Segment_By_Key(key);
  // One letter more than the known word "slope": the getter must compare the whole word, and take
  // an unknown one as UnknownSubType instead of failing.
  ZC_Set_User_Options("dimension_subtype = sloped");
  ZC_Close_Segment();
  EXPECT_EQ(dim.GetDimensionSubType(), PMI::Dimension::UnknownSubType);

  // The entities here share one segment. Their options have different names, so a datum type and a
  // dimension subtype can stand there together.
  PMI::DatumEntity datum(key);
  datum.SetDatumType(PMI::Datum::Target);
  EXPECT_EQ(datum.GetDatumType(), PMI::Datum::Target);
  // Unknown is stored as the absence of the option, not as a word of its own, which the existence
  // check below confirms.
  datum.SetDatumType(PMI::Datum::Unknown);
  EXPECT_EQ(ZC_Show_Existence_By_Key(key, "user options = datum_type"), 0);
  EXPECT_EQ(datum.GetDatumType(), PMI::Datum::Unknown);

  PMI::RoughnessEntity rough(key);
  rough.SetModeType(PMI::Roughness::Mode::WithAngles);
  rough.SetApplicabilityType(PMI::Roughness::Applicability::AllSurfaces);
  rough.SetObtentionType(PMI::Roughness::Obtention::NotDefined);
  EXPECT_EQ(option(key, "mode_type"), "with_angles");
  EXPECT_EQ(rough.GetModeType(), PMI::Roughness::Mode::WithAngles);
  EXPECT_EQ(rough.GetApplicabilityType(), PMI::Roughness::Applicability::AllSurfaces);
  EXPECT_EQ(rough.GetObtentionType(), PMI::Roughness::Obtention::NotDefined);
}

// The feature control frame of the table: every list it has, read back equal.
TEST_F(PMIEntitiesTest, FeatureControlFrameRoundTrips) {
  PMI::FeatureControlFrameEntity fcf(ZC_Create_Segment("/fcf"));
  fcf.SetToleranceType(PMI::Tolerance::TotalRunout, at(1));
  fcf.SetDiameterModifierType(PMI::DiameterModifier::SphericalDiameter, at(2));
  fcf.SetZoneToleranceMagnitude(PMI::String("0.05"), at(3));
  fcf.SetFirstZoneModifierType(PMI::ZoneModifier::RegardlessOfFeatureSize, at(4));
  fcf.SetSecondZoneModifierType(PMI::ZoneModifier::MaximumMaterial, at(5));
  fcf.SetProjectedMagnitude(PMI::String("12"), at(6));
  const PMI::String labels[3] = {PMI::String("A"), PMI::String("B"), PMI::String("C")};
  const PMI::TextAttributes labelAt[3] = {at(10), at(11), at(12)};
  // One modifier of each sort: none at all, one that is kept without attributes, and one written
  // as a symbol with its attributes.
  const PMI::DatumModifier::Type modifiers[3] = {PMI::DatumModifier::Unknown,
                                                 PMI::DatumModifier::RegardlessOfFeatureSize,
                                                 PMI::DatumModifier::MaximumMaterial};
  const PMI::TextAttributes modifierAt[3] = {at(20), at(21), at(22)};
  fcf.SetDatumReferences(3, labels, labelAt, modifiers, modifierAt);

  PMI::TextAttributes a;
  PMI::Tolerance::Type tolerance;
  fcf.GetToleranceType(tolerance, a);
  EXPECT_EQ(tolerance, PMI::Tolerance::TotalRunout);
  EXPECT_EQ(xOf(a), 1);
  PMI::DiameterModifier::Type diameter;
  fcf.GetDiameterModifierType(diameter, a);
  EXPECT_EQ(diameter, PMI::DiameterModifier::SphericalDiameter);
  PMI::String s;
  fcf.GetZoneToleranceMagnitude(s, a);
  EXPECT_EQ(s, PMI::String("0.05"));
  EXPECT_EQ(xOf(a), 3);
  PMI::ZoneModifier::Type zone;
  fcf.GetFirstZoneModifierType(zone, a);
  EXPECT_EQ(zone, PMI::ZoneModifier::RegardlessOfFeatureSize);
  // The setter was given x 4, but this value keeps no attributes, so the getter has to reset the
  // object, which still held 3 from the magnitude read before.
  EXPECT_EQ(xOf(a), 0) << "no attributes for regardless of feature size";
  fcf.GetSecondZoneModifierType(zone, a);
  EXPECT_EQ(zone, PMI::ZoneModifier::MaximumMaterial);
  EXPECT_EQ(xOf(a), 5);
  fcf.GetProjectedMagnitude(s, a);
  EXPECT_EQ(s, PMI::String("12"));

  // The stored symbols are the characters of the table.
  ZC_Open_Segment_By_Key(fcf.GetSegmentKey());
  // Collects the texts in the order of the lists, tolerance before diameter. The spherical
  // diameter is one text of two characters, so two entries are expected and not three.
  std::vector<std::u16string> stored;
  for (const char* list : {"text/tolerance symbol", "text/diameter modifier"}) {
    ZC_Begin_Contents_Search((std::string(list) + "/...").c_str(), "text");
    char type[64];
    ZC_KEY k;
    while (ZC_Find_Contents(type, &k)) {
      // The zeroed buffer of 16 units is ample for the one or two characters of a symbol and keeps
      // the string terminated.
      unsigned short units[16] = {0};
      ZC_Show_Unicode_Text(k, nullptr, nullptr, nullptr, units);
      stored.emplace_back(reinterpret_cast<const char16_t*>(units));
    }
    ZC_End_Contents_Search();
  }
  ZC_Close_Segment();
  EXPECT_EQ(stored, (std::vector<std::u16string>{u"\u2330", u"S\u2300"}));

  ASSERT_EQ(fcf.GetDatumReferenceCount(), 3u);
  unsigned int count = 0;
  PMI::String l[3];
  PMI::TextAttributes la[3], ma[3];
  PMI::DatumModifier::Type m[3];
  // The count goes in as 0 and comes out as 3, so it is a result and not the capacity. The caller
  // must size the arrays beforehand, for instance from GetDatumReferenceCount.
  fcf.GetDatumReferences(count, l, la, m, ma);
  ASSERT_EQ(count, 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(l[i], labels[i]);
    EXPECT_EQ(m[i], modifiers[i]);
    EXPECT_EQ(xOf(la[i]), 10 + i);
  }
  EXPECT_EQ(xOf(ma[2]), 22);
  // Reference 0 has the modifier Unknown, so the x of 20 passed for it is not kept and the
  // attributes read as 0.
  EXPECT_EQ(xOf(ma[0]), 0);

  // Fewer references replace all of them; a symbol replaces the option of its list.
  fcf.SetDatumReferences(1, labels, labelAt, modifiers, modifierAt);
  EXPECT_EQ(fcf.GetDatumReferenceCount(), 1u);
  fcf.SetFirstZoneModifierType(PMI::ZoneModifier::LeastMaterial, at(7));
  fcf.GetFirstZoneModifierType(zone, a);
  EXPECT_EQ(zone, PMI::ZoneModifier::LeastMaterial);
}

// The values are written one after another to the same list, so a symbol left behind by the
// previous value would show up as a wrong read.
TEST_F(PMIEntitiesTest, SymbolsOfEveryValue) {
  PMI::FeatureControlFrameEntity fcf(ZC_Create_Segment("/fcf"));
  PMI::TextAttributes a;
  for (int t = 0; t <= 14; ++t) {
    fcf.SetToleranceType(static_cast<PMI::Tolerance::Type>(t), at(float(t)));
    PMI::Tolerance::Type back;
    fcf.GetToleranceType(back, a);
    EXPECT_EQ(int(back), t);
  }
  // 0 leaves the list present and empty.
  fcf.SetToleranceType(PMI::Tolerance::Unknown, at(1));
  ZC_Open_Segment_By_Key(fcf.GetSegmentKey());
  // The list segment itself must exist while having no segments below it, which tells an emptied
  // list from one that was never written.
  EXPECT_EQ(ZC_QShow_Existence("text/tolerance symbol", "self"), 1);
  EXPECT_EQ(ZC_QShow_Existence("text/tolerance symbol", "segments"), 0);
  ZC_Close_Segment();
  // Covers values kept as an option as well as those written as symbols, so going through them in
  // turn also checks the change from one form to the other.
  for (int z : {0, 1, 2, 3, 4, 5, 6, 7}) {
    fcf.SetSecondZoneModifierType(static_cast<PMI::ZoneModifier::Type>(z), at(1));
    PMI::ZoneModifier::Type back;
    fcf.GetSecondZoneModifierType(back, a);
    EXPECT_EQ(int(back), z);
  }
  fcf.SetDiameterModifierType(PMI::DiameterModifier::Diameter, at(1));
  PMI::DiameterModifier::Type d;
  fcf.GetDiameterModifierType(d, a);
  EXPECT_EQ(d, PMI::DiameterModifier::Diameter);
  // A value outside the table writes one empty string, which reads as none.
  fcf.SetToleranceType(static_cast<PMI::Tolerance::Type>(99), at(3));
  PMI::Tolerance::Type t;
  fcf.GetToleranceType(t, a);
  EXPECT_EQ(t, PMI::Tolerance::Unknown);
  // The empty text still carries its attributes, so x comes back as 3 although the type reads as
  // Unknown.
  EXPECT_EQ(xOf(a), 3);
}

// The getter must tell label from modifier by the character, not by the position in the list. The
// attributes must follow their own text: x 2 belongs to the label and x 1 to the modifier.
TEST_F(PMIEntitiesTest, DatumReferenceWithTheModifierFirstKeepsItsLabel) {
  const ZC_KEY key = ZC_Create_Segment("/fcf");
  PMI::FeatureControlFrameEntity fcf(key);
  // Written by hand, modifier character first.
  ZC_Open_Segment_By_Key(key);
  ZC_Open_Segment("text/datum reference 1");
  // U+24C1 is the circled capital L, the symbol for LeastMaterial; the 0 ends the string.
  const unsigned short circledL[] = {0x24C1, 0};
  // Each text sits in an unnamed segment of its own, which lets it have attributes apart from its
  // neighbour's.
  ZC_Open_Segment("");
  ZC_Insert_Unicode_Text(1, 0, 0, circledL);
  ZC_Close_Segment();
  ZC_Open_Segment("");
  ZC_Insert_Text(2, 0, 0, "D");
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
  unsigned int count = 0;
  PMI::String label;
  PMI::TextAttributes la, ma;
  PMI::DatumModifier::Type m;
  // Addresses of single variables stand in for arrays of length 1, which is enough because exactly
  // one reference was written above.
  fcf.GetDatumReferences(count, &label, &la, &m, &ma);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(label, PMI::String("D"));
  EXPECT_EQ(m, PMI::DatumModifier::LeastMaterial);
  EXPECT_EQ(xOf(la), 2);
  EXPECT_EQ(xOf(ma), 1);
}

}  // namespace
