/*
 * Stores cameras, names and included entities through a view entity and checks them against the
 * raw user data and includes of its segment. The fixture's two helpers go round the entity: one
 * fetches the stored bytes, so the layout itself is tested, and the other plants records that the
 * setters would not write. Both open the segment by key and close it again, so they must be given
 * an existing one. Views bound to no segment are tried as well.
 */
#include "markup/pmi/PMIViewEntity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "markup/pmi/PMIEntities.h"
#include "support/GraphicsTest.h"
#include "zelvar/zc.h"

namespace {

class PMIViewEntityTest : public zvtest::GraphicsTest {
 protected:
  static std::vector<unsigned char> data(ZC_KEY key, long index) {
    ZC_Open_Segment_By_Key(key);
    // With no buffer the call returns the negated size, which is turned round here; the second
    // call then fetches the bytes. A result that is not positive gives an empty vector, so a
    // missing record and an empty one look alike.
    const long size = -ZC_Show_One_User_Data(index, nullptr, 0);
    std::vector<unsigned char> bytes(size > 0 ? size : 0);
    if (size > 0) ZC_Show_One_User_Data(index, bytes.data(), size);
    ZC_Close_Segment();
    return bytes;
  }
  static void setData(ZC_KEY key, long index, const std::vector<unsigned char>& bytes) {
    ZC_Open_Segment_By_Key(key);
    ZC_Set_User_Data(index, bytes.data(), long(bytes.size()));
    ZC_Close_Segment();
  }
};

TEST_F(PMIViewEntityTest, CameraRecordBytesFollowTheTable) {
  const ZC_KEY key = ZC_Create_Segment("/view");
  PMI::ViewEntity view(key);
  view.SetCamera(ZPoint(1, 2, 3), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2.5f, -1.0f, "perspective");
  const std::vector<unsigned char> bytes = data(key, PMI::ViewEntity::CameraDataIndex);
  ASSERT_EQ(bytes.size(), 176u);
  // The floats are little-endian: 1.0 is 0x3F800000 and so stored as 00 00 80 3F. After the 4
  // leading bytes come position at 4, target at 16, up vector at 28, width at 40 and height at 44;
  // the projection text starts at 48.
  const unsigned char head[48] = {1,    0,    0, 0,                      // valid, reserved
                                  0,    0,    0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40,  // 1 2 3
                                  0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                 // target
                                  0,    0,    0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0,           // up
                                  0,    0,    0x20, 0x40,                                    // 2.5
                                  0,    0,    0x80, 0xBF};                                   // -1
  EXPECT_EQ(0, std::memcmp(bytes.data(), head, sizeof head));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[48])), "perspective");
  // The last byte of the 176: a short projection leaves the rest of its field zero up to the end.
  EXPECT_EQ(bytes[175], 0);

  ZCamera camera;
  ASSERT_TRUE(view.GetCamera(camera));
  EXPECT_TRUE(camera.position.Equal(ZPoint(1, 2, 3), 1e-6f));
  EXPECT_TRUE(camera.up_vector.Equal(ZPoint(0, 1, 0), 1e-6f));
  EXPECT_EQ(camera.field_width, 2.5f);
  EXPECT_EQ(camera.field_height, -1.0f);
  EXPECT_STREQ(camera.projection, "perspective");

  // An invalid camera stores nothing: the earlier one stays.
  ZCamera invalid;
  invalid.projection[0] = 'x';
  view.SetCamera(invalid);
  ASSERT_TRUE(view.GetCamera(camera));
  EXPECT_STREQ(camera.projection, "perspective");
  // This camera came from a successful read, so unlike the one before it is accepted, and the
  // record is replaced with the new position.
  camera.position = ZPoint(7, 8, 9);
  view.SetCamera(camera);
  ZPoint p, t, u;
  float w, h;
  char projection[PMI::ViewEntity::ProjectionFieldSize];
  ASSERT_TRUE(view.GetCamera(p, t, u, w, h, projection));
  EXPECT_TRUE(p.Equal(ZPoint(7, 8, 9), 1e-6f));
}

TEST_F(PMIViewEntityTest, LongProjectionsFillTheFieldAndReadBackTerminated) {
  const ZC_KEY key = ZC_Create_Segment("/view");
  PMI::ViewEntity view(key);
  // Longer than the 128 byte field. The record takes 128 characters and no terminator, bytes 48 to
  // 175, and reading returns 127 of them followed by a zero.
  const std::string projection(200, 'o');
  const float p[3] = {0, 0, 5}, t[3] = {0, 0, 0}, u[3] = {0, 1, 0};
  view.SetCamera(p, t, u, 1, 1, projection.c_str());
  const std::vector<unsigned char> bytes = data(key, PMI::ViewEntity::CameraDataIndex);
  ASSERT_EQ(bytes.size(), 176u);
  EXPECT_EQ(bytes[175], 'o') << "the record keeps 128 characters";

  ZCamera camera;
  // Filled with '#' so that the terminator found below must have been written by the getter.
  std::memset(&camera.projection, '#', sizeof camera.projection);
  ASSERT_TRUE(view.GetCamera(camera));
  EXPECT_EQ(std::strlen(camera.projection), 127u);
  // Eight bytes more than the field, to show that nothing is written from index 128 on.
  char out[PMI::ViewEntity::ProjectionFieldSize + 8];
  std::memset(out, '#', sizeof out);
  float pos[3], tgt[3], up[3], w, h;
  ASSERT_TRUE(view.GetCamera(pos, tgt, up, w, h, out));
  EXPECT_EQ(std::strlen(out), 127u);
  EXPECT_EQ(out[128], '#');
  EXPECT_EQ(pos[2], 5.0f);
}

TEST_F(PMIViewEntityTest, ShortOrMissingCameraRecordsGiveNoCamera) {
  const ZC_KEY key = ZC_Create_Segment("/view");
  PMI::ViewEntity view(key);
  // 175 is one byte short of a full record. The bytes are 1, so the valid flag is set wherever
  // there is one, and only the size can be the reason for refusing.
  for (size_t size : {0u, 1u, 10u, 175u}) {
    setData(key, PMI::ViewEntity::CameraDataIndex, std::vector<unsigned char>(size, 1));
    ZCamera camera;
    camera.valid = true;
    // A failed read has to clear what the caller passed in; otherwise the old camera could be
    // mistaken for the stored one.
    std::strcpy(camera.projection, "stale");
    EXPECT_FALSE(view.GetCamera(camera)) << size;
    EXPECT_FALSE(camera.valid);
    EXPECT_STREQ(camera.projection, "");
  }
  // A longer record reads its first 176 bytes.
  setData(key, PMI::ViewEntity::CameraDataIndex, std::vector<unsigned char>(300, 'a'));
  ZCamera camera;
  EXPECT_TRUE(view.GetCamera(camera));
  EXPECT_EQ(std::strlen(camera.projection), 127u);
  // Without a segment the getter returns false but still resets its outputs, here the position to
  // the origin and the text to empty.
  PMI::ViewEntity unbound;
  float w = 1, h = 1;
  ZPoint p(1, 1, 1), t, u;
  char projection[PMI::ViewEntity::ProjectionFieldSize] = "x";
  EXPECT_FALSE(unbound.GetCamera(p, t, u, w, h, projection));
  EXPECT_TRUE(p.Equal(ZPoint(), 1e-6f));
  EXPECT_STREQ(projection, "");
  EXPECT_EQ(unbound.GetAssociatedEntityCount(), 0u);
}

TEST_F(PMIViewEntityTest, NamesRoundTripAndUnterminatedNamesEnd) {
  const ZC_KEY key = ZC_Create_Segment("/view");
  PMI::ViewEntity view(key);
  // Mixes characters from Latin-1, the basic plane and beyond it (U+1F4D0, a surrogate pair in
  // UTF-16), so a conversion that handles only one width would change the name.
  const PMI::String name(L"Schnitt \u00C4-\u00C4 \u5B9A\U0001F4D0");
  view.SetName(name);
  PMI::String back("old");
  view.GetName(back);
  EXPECT_EQ(back, name);
  const std::vector<unsigned char> bytes = data(key, PMI::ViewEntity::NameDataIndex);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), 0);
  // No zero byte is stored, so the name has to end with the record's size of three.
  setData(key, PMI::ViewEntity::NameDataIndex, {'a', 'b', 'c'});
  view.GetName(back);
  EXPECT_EQ(back, PMI::String("abc"));
  // An empty record must empty the string; the "abc" from the read before may not remain.
  setData(key, PMI::ViewEntity::NameDataIndex, {});
  view.GetName(back);
  EXPECT_EQ(back, PMI::String());
}

TEST_F(PMIViewEntityTest, AssociatedEntitiesAreTheIncludes) {
  const ZC_KEY viewKey = ZC_Create_Segment("/views/front");
  PMI::ViewEntity view(viewKey);
  PMI::NoteEntity note(ZC_Create_Segment("/pmi/note"));
  PMI::DatumEntity datum(ZC_Create_Segment("/pmi/datum"));
  PMI::ViewEntity other(ZC_Create_Segment("/views/other"));
  // The entity with key -1 sits in the middle, so skipping it must also close the gap: the datum
  // comes out at index 1.
  const PMI::Entity entities[3] = {note, PMI::Entity(-1), datum};
  view.SetAssociatedEntities(3, entities);
  EXPECT_EQ(view.GetAssociatedEntityCount(), 2u) << "the unbound one is skipped";
  // Another view included as well: counted, its element untouched.
  ZC_Open_Segment_By_Key(viewKey);
  ZC_Include_Segment_By_Key(other.GetSegmentKey());
  ZC_Close_Segment();
  const ZC_KEY marker = ZC_Create_Segment("/marker");
  // The third element starts with a recognisable key. The count is 3 because the included view is
  // counted, so the caller's array needs room for it although its element is not written.
  PMI::Entity out[3] = {PMI::Entity(), PMI::Entity(), PMI::Entity(marker)};
  unsigned int count = 0;
  view.GetAssociatedEntities(count, out);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(out[0].GetSegmentKey(), note.GetSegmentKey());
  EXPECT_EQ(out[1].GetSegmentKey(), datum.GetSegmentKey());
  EXPECT_EQ(out[2].GetSegmentKey(), marker);
  // Setting again replaces every include.
  view.SetAssociatedEntities(1, entities);
  EXPECT_EQ(view.GetAssociatedEntityCount(), 1u);
  PMI::ViewEntity unbound;
  // For an unbound view this getter leaves the count as it was, so 42 remains, whereas
  // GetAssociatedEntityCount returns 0. Callers should set the count before the call.
  count = 42;
  unbound.GetAssociatedEntities(count, out);
  EXPECT_EQ(count, 42u);

  PMI::Frame frame;
  PMI::Polyline line;
  const float xyz[6] = {0, 0, 0, 1, 1, 0};
  line.SetPoints(2, xyz);
  frame.SetPolylines(1, &line);
  // The frame goes into the same segment that already holds the include, and is read back through
  // a fresh Frame object.
  view.SetFrame(frame);
  PMI::Frame back;
  view.GetFrame(back);
  EXPECT_EQ(back.GetPolylineCount(), 1u);
}

}  // namespace
