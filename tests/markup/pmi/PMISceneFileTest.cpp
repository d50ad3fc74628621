// Entities are saved and loaded with the model: every kind written to ZSF and read into another model
// reads back equal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "io/ZIOHandler.h"
#include "markup/pmi/PMIEntities.h"
#include "markup/pmi/PMIViewEntity.h"
#include "support/ModelTest.h"
#include "support/TempDir.h"
#include "zelvar/zc.h"

namespace {

class PMISceneFile : public zvtest::ModelTest {
 protected:
  // Looks up a path below the model and returns its segment key, or -1 if there is none. The
  // existence test has to come first because opening a missing segment creates it, and a lost
  // entity would then show up as an empty one.
  static long child(long model, const char* path) {
    ZC_Open_Segment_By_Key(model);
    long key = ZC_QShow_Existence(path, "self") ? ZC_Open_Segment(path) : -1;
    if (key != -1) ZC_Close_Segment();
    ZC_Close_Segment();
    return key;
  }
  // x goes into both the insertion point and the orientation's origin, so styled(1) and styled(2)
  // differ in two places and swapped attributes are noticed.
  static PMI::TextAttributes styled(float x) {
    PMI::TextAttributes a;
    a.SetInsertionPoint(x, 1, 0);
    a.SetFontName("stroked");
    a.SetFontSize(0.75f);
    a.SetRGBColor(0.25f, 0.5f, 1);
    PMI::Orientation o;
    o.SetOriginComponent(x, 0, 2);
    a.SetOrientation(o);
    return a;
  }
  // Points and colours may differ by 1e-6, but the orientation matrices are compared byte for
  // byte, so even 0 against -0 would fail.
  static void expectSame(const PMI::TextAttributes& a, const PMI::TextAttributes& b) {
    ZPoint pa, pb, ca, cb;
    a.GetInsertionPoint(pa);
    b.GetInsertionPoint(pb);
    EXPECT_TRUE(pa.Equal(pb, 1e-6f));
    a.GetRGBColor(ca);
    b.GetRGBColor(cb);
    EXPECT_TRUE(ca.Equal(cb, 1e-6f));
    EXPECT_FLOAT_EQ(a.GetFontSize(), b.GetFontSize());
    char na[PMI::TextAttributes::FontNameSize], nb[PMI::TextAttributes::FontNameSize];
    a.GetFontName(na);
    b.GetFontName(nb);
    EXPECT_STREQ(na, nb);
    PMI::Orientation oa, ob;
    a.GetOrientation(oa);
    b.GetOrientation(ob);
    float ma[16], mb[16];
    oa.GetMatrix(ma);
    ob.GetMatrix(mb);
    EXPECT_EQ(0, std::memcmp(ma, mb, sizeof ma));
  }
  // The arrays hold four entries, so an entity passed here must not have more than four strings.
  // ASSERT_EQ leaves only this helper on a mismatch; the calling test goes on.
  template <class Kind>
  static void expectSameStrings(const Kind& a, const Kind& b) {
    unsigned int na = 0, nb = 0;
    PMI::String sa[4], sb[4];
    PMI::TextAttributes aa[4], ab[4];
    a.GetStrings(na, sa, aa);
    b.GetStrings(nb, sb, ab);
    ASSERT_EQ(na, nb);
    for (unsigned int i = 0; i < na; ++i) {
      EXPECT_EQ(sa[i], sb[i]);
      expectSame(aa[i], ab[i]);
    }
  }
};

TEST_F(PMISceneFile, EveryKindRoundTripsThroughZsf) {
  const long m = model->GetModelKey();
  ZC_Open_Segment_By_Key(m);
  // Paths are relative to the open model segment, which puts the entities in what is written to
  // the file. The order fixes the indices used below, from 0 for the datum to 6 for the view.
  const long keys[7] = {ZC_Create_Segment("pmi/datum"), ZC_Create_Segment("pmi/dimension"),
                        ZC_Create_Segment("pmi/fcf"),   ZC_Create_Segment("pmi/generic"),
                        ZC_Create_Segment("pmi/note"),  ZC_Create_Segment("pmi/roughness"),
                        ZC_Create_Segment("pmi/view")};
  ZC_Close_Segment();
  // The first text has characters outside ASCII, U+2300 and U+00B1, so the file has to keep more
  // than plain bytes; the second is plain ASCII.
  const PMI::String texts[2] = {PMI::String(L"\u2300 25 \u00B10.1"), PMI::String("H7")};
  const PMI::TextAttributes attrs[2] = {styled(1), styled(2)};

  PMI::DatumEntity datum(keys[0]);
  datum.SetDatumType(PMI::Datum::Identifier);
  // Passes the second text with the second attributes, which is why the loaded label is compared
  // with index 1 further down.
  datum.SetLabels(1, texts + 1, attrs + 1);
  PMI::Polyline leader;
  const float xyz[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
  leader.SetPoints(3, xyz);
  leader.SetRGBColor(1, 0, 0);
  leader.SetLinePattern("- -");
  datum.SetLeaderLines(1, &leader);
  PMI::DimensionEntity dimension(keys[1]);
  dimension.SetDimensionType(PMI::Dimension::WithTolerance);
  dimension.SetDimensionSubType(PMI::Dimension::Diameter);
  dimension.SetStrings(2, texts, attrs);
  PMI::FeatureControlFrameEntity fcf(keys[2]);
  fcf.SetToleranceType(PMI::Tolerance::Position, attrs[0]);
  fcf.SetFirstZoneModifierType(PMI::ZoneModifier::RegardlessOfFeatureSize, attrs[0]);
  const PMI::DatumModifier::Type modifiers[2] = {PMI::DatumModifier::LeastMaterial,
                                                 PMI::DatumModifier::RegardlessOfFeatureSize};
  fcf.SetDatumReferences(2, texts, attrs, modifiers, attrs);
  PMI::Frame frame;
  frame.SetPolylines(1, &leader);
  fcf.SetFrame(frame);
  // The temporary can go at once, since the strings are stored in the segment; the comparison
  // below makes a new entity from the same key.
  PMI::GenericEntity(keys[3]).SetStrings(1, texts, attrs);
  PMI::NoteEntity(keys[4]).SetStrings(2, texts, attrs);
  PMI::RoughnessEntity roughness(keys[5]);
  roughness.SetModeType(PMI::Roughness::Mode::Radial);
  // Without attributes the fields are stored with their texts alone, and only their count is
  // checked after loading.
  roughness.SetFields(2, texts, nullptr);
  PMI::ViewEntity view(keys[6]);
  view.SetCamera(ZPoint(0, 0, 9), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 3, 4, "orthographic");
  view.SetName(PMI::String(L"Vue de face \u00E9"));
  // Copying into Entity keeps just the base part of each object, which is enough to name its
  // segment. The order here is the order expected when the includes are read back.
  const PMI::Entity shown[2] = {datum, fcf};
  view.SetAssociatedEntities(2, shown);

  zvtest::TempDir dir;
  const std::string file = dir.file("pmi.zsf");
  ASSERT_EQ(OutputOK, model->Write(file.c_str()));
  // The first model stays alive beside the loaded one, so the helpers can compare original and
  // loaded entities directly.
  ZBaseModel other;
  other.Init();
  ASSERT_EQ(InputOK, other.Read(file.c_str()));
  const long o = other.GetModelKey();

  // The loaded model has segments and keys of its own, so its entities are found by path; keys[]
  // still refers to the original.
  PMI::DatumEntity datum2(child(o, "pmi/datum"));
  EXPECT_EQ(datum2.GetDatumType(), PMI::Datum::Identifier);
  unsigned int n = 0;
  PMI::String label;
  PMI::TextAttributes labelAttributes;
  // label and labelAttributes have room for one entry, which suffices because one label was set. n
  // is reused as the count of several getters from here on.
  datum2.GetLabels(n, &label, &labelAttributes);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(label, texts[1]);
  expectSame(labelAttributes, attrs[1]);
  PMI::Polyline leader2;
  datum2.GetLeaderLines(n, &leader2);
  ASSERT_EQ(n, 1u);
  char pattern[PMI::Polyline::LinePatternSize];
  leader2.GetLinePattern(pattern);
  EXPECT_STREQ(pattern, "- -");
  EXPECT_EQ(leader2.GetPointCount(), 3u);

  PMI::DimensionEntity dimension2(child(o, "pmi/dimension"));
  EXPECT_EQ(dimension2.GetDimensionType(), PMI::Dimension::WithTolerance);
  EXPECT_EQ(dimension2.GetDimensionSubType(), PMI::Dimension::Diameter);
  // Reads both sides through the same getter, so whatever the setter stored is the reference and
  // not the constants above.
  expectSameStrings(dimension, dimension2);
  expectSameStrings(PMI::GenericEntity(keys[3]), PMI::GenericEntity(child(o, "pmi/generic")));
  expectSameStrings(PMI::NoteEntity(keys[4]), PMI::NoteEntity(child(o, "pmi/note")));
  PMI::RoughnessEntity roughness2(child(o, "pmi/roughness"));
  EXPECT_EQ(roughness2.GetModeType(), PMI::Roughness::Mode::Radial);
  EXPECT_EQ(roughness2.GetFieldCount(), 2u);

  PMI::FeatureControlFrameEntity fcf2(child(o, "pmi/fcf"));
  PMI::Tolerance::Type t;
  PMI::TextAttributes a;
  fcf2.GetToleranceType(t, a);
  EXPECT_EQ(t, PMI::Tolerance::Position);
  expectSame(a, attrs[0]);
  PMI::ZoneModifier::Type z;
  fcf2.GetFirstZoneModifierType(z, a);
  EXPECT_EQ(z, PMI::ZoneModifier::RegardlessOfFeatureSize);
  PMI::String labels[2];
  PMI::DatumModifier::Type m2[2];
  // Null for the two attribute arrays leaves them out, while the labels and modifiers are still
  // filled.
  fcf2.GetDatumReferences(n, labels, nullptr, m2, nullptr);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(labels[1], texts[1]);
  EXPECT_EQ(m2[0], modifiers[0]);
  EXPECT_EQ(m2[1], modifiers[1]);
  PMI::Frame frame2;
  fcf2.GetFrame(frame2);
  EXPECT_EQ(frame2.GetPolylineCount(), 1u);

  PMI::ViewEntity view2(child(o, "pmi/view"));
  ZCamera c;
  ASSERT_TRUE(view2.GetCamera(c));
  EXPECT_STREQ(c.projection, "orthographic");
  // An exact comparison works because 4 has an exact float value. It differs from the width of 3,
  // so exchanged fields would be seen.
  EXPECT_EQ(c.field_height, 4.0f);
  PMI::String name;
  view2.GetName(name);
  EXPECT_EQ(name, PMI::String(L"Vue de face \u00E9"));
  PMI::Entity included[2];
  view2.GetAssociatedEntities(n, included);
  ASSERT_EQ(n, 2u);
  // The includes must lead to the datum and frame entities of the loaded model. An include still
  // tied to the original's segments would give other keys and fail here.
  EXPECT_EQ(included[0].GetSegmentKey(), datum2.GetSegmentKey());
  EXPECT_EQ(included[1].GetSegmentKey(), fcf2.GetSegmentKey());
}

}  // namespace
