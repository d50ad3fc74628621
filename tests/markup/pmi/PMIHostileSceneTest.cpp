// Entity segments as a file may leave them: missing or odd subsegments, user data of any size, texts
// and options of any length. Every getter must stay within what is stored (the sanitizer build runs
// this) and give bounded results.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "markup/pmi/PMIEntities.h"
#include "markup/pmi/PMIViewEntity.h"
#include "support/GraphicsTest.h"
#include "support/PMIGetters.h"
#include "support/RecordingErrorHandler.h"
#include "zelvar/zc.h"

namespace {

// An empty vector stores a record of size 0, and its data pointer may then be null, so the 0 byte
// case relies on the size alone.
void data(long index, std::vector<unsigned char> bytes) {
  ZC_Set_User_Data(index, bytes.data(), long(bytes.size()));
}

// Runs fill two levels down, inside a subsegment of the named list, so what it inserts belongs to
// one entry of that list. The two closes match the two opens; fill has to close whatever it opens
// itself.
void stringIn(const char* list, const std::function<void()>& fill) {
  ZC_Open_Segment(list);
  ZC_Open_Segment("");
  fill();
  ZC_Close_Segment();
  ZC_Close_Segment();
}

// One row of the table: build writes the odd content, then the getters run over it, then check
// looks at their results. The lambdas may capture the test's locals by reference because they are
// called before the test function returns.
struct Hostile {
  const char* name;
  std::function<void()> build;  // runs with the entity segment open
  // Null when there is no particular result to expect; the row then still has to run through the
  // getters and leave no segment open.
  std::function<void(const zvtest::PMIGetterResults&, long key)> check;
};

class PMIHostileSceneTest : public zvtest::GraphicsTest {};

TEST_F(PMIHostileSceneTest, GettersStayWithinWhatIsStored) {
  const std::string huge(6000, 'w');
  // 176 bytes is the full camera record, 48 bytes of header and 128 of projection text. Filled
  // with 'p' it has no zero byte anywhere, so a reader that trusts the text to end would run past
  // the record.
  std::vector<unsigned char> unterminated(176, 'p');
  // The first byte is the valid flag. 0xFF rather than 1 shows that a nonzero value other than 1
  // still counts as a camera.
  unterminated[0] = 0xFF;
  const Hostile cases[] = {
      {"empty segment", [] {}, nullptr},
      {"camera of 0 bytes", [] { data(PMI::ViewEntity::CameraDataIndex, {}); },
       [](const zvtest::PMIGetterResults& r, long) { EXPECT_FALSE(r.camera); }},
      {"camera of 10 bytes", [] { data(PMI::ViewEntity::CameraDataIndex, std::vector<unsigned char>(10, 1)); },
       [](const zvtest::PMIGetterResults& r, long) { EXPECT_FALSE(r.camera); }},
      {"camera of 175 bytes", [] { data(PMI::ViewEntity::CameraDataIndex, std::vector<unsigned char>(175, 1)); },
       [](const zvtest::PMIGetterResults& r, long) { EXPECT_FALSE(r.camera); }},
      {"projection without terminator", [&] { data(PMI::ViewEntity::CameraDataIndex, unterminated); },
       [](const zvtest::PMIGetterResults& r, long) {
         EXPECT_TRUE(r.camera);
         // The field holds 128 characters and no terminator, so the getter has to give up the last
         // one for its own zero: 127 remain.
         EXPECT_EQ(r.longestProjection, 127u);
       }},
      {"name without terminator or valid UTF-8", [] { data(PMI::ViewEntity::NameDataIndex, {0xF4, 0x90, 0xC0}); },
       nullptr},
      {"unknown type words",
       [] {
         // Near misses of real option words: parentheses, other case, an empty value, a trailing
         // digit and quotes. The check expects them to read as Unknown and not as the closest
         // known word.
         ZC_Set_User_Options(
             "pmi_type = spaceship, datum_type = (identifier), dimension_type = BASIC, dimension_subtype = ,"
             "mode_type = none2, obtention_type = 'not_defined'");
       },
       [](const zvtest::PMIGetterResults&, long key) {
         PMI::DatumEntity d;
         // Assigns only the Entity part, so the object is bound to the key without calling the
         // DatumEntity constructor that takes a key. The same is done for the roughness below.
         static_cast<PMI::Entity&>(d) = PMI::Entity(key);
         EXPECT_EQ(d.GetDatumType(), PMI::Datum::Unknown);
         PMI::RoughnessEntity rough;
         static_cast<PMI::Entity&>(rough) = PMI::Entity(key);
         EXPECT_EQ(rough.GetModeType(), PMI::Roughness::Mode::Unknown);
         EXPECT_EQ(rough.GetObtentionType(), PMI::Roughness::Obtention::Unknown);
       }},
      {"option values far beyond any buffer",
       [&] { ZC_Set_User_Options(("datum_type = " + huge + ", pmi_type = " + huge).c_str()); }, nullptr},
      {"lists without \"text\" and subsegments without lists",
       [] {
         ZC_Open_Segment("leader");
         ZC_Close_Segment();
         ZC_Open_Segment("frame/deeper/still");
         ZC_Close_Segment();
       },
       nullptr},
      {"texts of any length and width",
       [&] {
         ZC_Open_Segment("text");
         stringIn("strings", [&] {
           // 7000 units of U+5B9A, three bytes each in UTF-8, make 21000 bytes, so a buffer sized
           // by the character count would be too small.
           const std::vector<unsigned short> units(7000, 0x5B9A);
           std::vector<unsigned short> z(units);
           z.push_back(0);
           ZC_Insert_Unicode_Text(0, 0, 0, z.data());
           // A high surrogate followed directly by the terminator: a decoder that takes the next
           // unit as its partner would swallow the zero and read on.
           const unsigned short lone[] = {0xD800, 0};
           ZC_Insert_Unicode_Text(0, 0, 0, lone);
           ZC_Insert_Text(0, 0, 0, huge.c_str());
           // The first two bytes of a four byte UTF-8 sequence; the string ends where the other
           // two should follow.
           ZC_Insert_Text(0, 0, 0, "\xF0\x9F");
         });
         // Lies directly in "text" and not in an entry of "strings", so it must not be counted:
         // the check expects three times the four texts above, 12, with nothing added for this
         // one.
         ZC_Insert_Text(1, 1, 1, "loose in text");
         ZC_Close_Segment();
       },
       [](const zvtest::PMIGetterResults& r, long) { EXPECT_EQ(r.strings, 3u * 4u); }},
      {"fonts and patterns longer than their fields",
       [&] {
         ZC_Open_Segment("text");
         stringIn("labels", [&] {
           ZC_Insert_Text(0, 0, 0, "A");
           ZC_Set_Text_Font(("name = " + std::string(3000, 'f') + ", size = lots oru").c_str());
           ZC_Set_Color("text = red");
         });
         ZC_Close_Segment();
         stringIn("leader", [&] {
           const float xyz[6] = {0, 0, 0, 1, 1, 1};
           ZC_Insert_Polyline(2, xyz);
           // 3000 dashes have to come back as exactly 1023, the field less its terminator. The
           // font name above is only given an upper limit.
           ZC_Set_Line_Pattern(std::string(3000, '-').c_str());
         });
       },
       [](const zvtest::PMIGetterResults& r, long) {
         EXPECT_EQ(r.leaders, 1u);
         EXPECT_LE(r.longestFontName, 1023u);
         EXPECT_EQ(r.longestPattern, 1023u);
       }},
      {"datum references of no, three and scattered strings",
       [] {
         ZC_Open_Segment("text");
         // Left empty on purpose: a reference with no strings still counts, which makes three
         // together with numbers 2 and 9. The gap in the numbering must not end the search.
         ZC_Open_Segment("datum reference 1");
         ZC_Close_Segment();
         ZC_Open_Segment("datum reference 2");
         for (const char* t : {"\xE2\x93\x81", "\xE2\x93\x82", "X"}) ZC_Insert_Text(0, 0, 0, t);
         ZC_Set_User_Options("datum_modifier = maybe");
         ZC_Close_Segment();
         ZC_Open_Segment("datum reference 9");
         ZC_Insert_Text(0, 0, 0, "\xE2\x93\x81");
         ZC_Insert_Text(0, 0, 0, "\xE2\x93\x82");
         ZC_Close_Segment();
         ZC_Close_Segment();
       },
       [](const zvtest::PMIGetterResults& r, long) { EXPECT_EQ(r.references, 3u); }},
      {"includes of anything",
       [] {
         // Nothing in this test creates "/elsewhere" beforehand. Both includes are expected in the
         // count, also the one that is marked as a view only after it was included.
         ZC_Include_Segment("/elsewhere");
         ZC_KEY view = ZC_Create_Segment("/views/v");
         ZC_Include_Segment_By_Key(view);
         ZC_Open_Segment_By_Key(view);
         ZC_Set_User_Options("pmi_type = view");
         ZC_Close_Segment();
       },
       [](const zvtest::PMIGetterResults& r, long) { EXPECT_EQ(r.includes, 2u); }},
  };
  zvtest::RecordingErrorHandler errors;
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the entity of the row before, so that its user data, options and subsegments cannot
    // leak into this one.
    ZC_Delete_Segment("/scene");
    const ZC_KEY key = ZC_Open_Segment("/scene/entity");
    c.build();
    ZC_Close_Segment();
    const zvtest::PMIGetterResults r = zvtest::RunPMIGetters(key);
    if (c.check) c.check(r, key);
    // Starts at -1 so that a call which wrote nothing would fail the comparison with 0 as well.
    int open = -1;
    ZC_Show_Open_Segment_Count(&open);
    EXPECT_EQ(open, 0) << "a getter left a segment open";
  }
}

}  // namespace
