// Light objects: their segments, the shared "light" scene object, bulbs on and off, and the handles
// each kind of light gets.
#include "markup/ZLightsObject.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "operators/ViewFixture.h"
#include "operators/ZUtilityGeomHandle.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

// Lights are inserted below the model, and each gets a segment of its own whose key the insert
// function returns. The first insertion also registers one scene object named "light" with the
// view, and this object serves all later lights. Handle requests go through the view's event
// dispatcher to that object, so a light must be inserted before handles are set up. The tests then
// read visibility, position and handle types back from the segments.
class LightsTest : public zvtest::OperatorTest {
 protected:
  template <class Insert>
  long insert(Insert fn, ZPoint at = ZPoint(1, 2, 3)) {
    ZC_Open_Segment_By_Key(model->GetModelKey());
    const long key = fn(view.get(), at);
    ZC_Close_Segment();
    return key;
  }
  // Through the view's dispatcher, which reaches the registered light object.
  void setupHandles(long key) {
    // The ASSERT below only leaves this helper, not the test that called it, so a missing
    // dispatcher shows up there as missing handles too.
    auto* dispatcher = static_cast<ZObjectManipulationListener*>(
        view->GetEventManager()->GetEventListenerManager(ZObjectManipulationListener::GetType()));
    ASSERT_NE(dispatcher, nullptr);
    dispatcher->SetupHandlesEvent(view.get(), key, false);
  }
  // Constraint type -> number of handles below the segment.
  static std::map<int, int> handles(long segment) {
    // The keys are gathered first and opened only after the search has ended. A type that does not
    // occur gets no entry in the map, so comparing whole maps also catches handles of an
    // unexpected type.
    std::vector<long> keys;
    ZC_Open_Segment_By_Key(segment);
    ZC_Begin_Contents_Search("...", "segments");
    char type[64];
    ZC_KEY k;
    while (ZC_Find_Contents(type, &k)) keys.push_back(k);
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    std::map<int, int> out;
    ZUtilityGeomHandle h;
    for (long key : keys) {
      ZC_Open_Segment_By_Key(key);
      const bool handle = ZUtility::ShowOneUserOption("Z_HANDLE_C_TYPE");
      ZC_Close_Segment();
      if (handle) ++out[h.GetConstraintType(key)];
    }
    return out;
  }
  static std::string visibility(long key, const char* name) {
    char value[256] = "";
    ZC_Open_Segment_By_Key(key);
    // An empty result means the segment has no visibility setting of its own, which is different
    // from "on".
    if (ZC_Show_Existence("visibility")) ZC_Show_One_Visibility(name, value);
    ZC_Close_Segment();
    return value;
  }
};

TEST_F(LightsTest, TheFirstLightRegistersTheSceneObjectAndLaterOnesReuseIt) {
  EXPECT_EQ(view->GetZObjectManager()->GetZObject("light"), nullptr);
  const long first = insert(&ZLightsObject::InsertLocalLight);
  ZObject* object = view->GetZObjectManager()->GetZObject("light");
  ASSERT_NE(object, nullptr);
  insert(&ZLightsObject::InsertDistantLight);
  // The same pointer shows that the second light, though of another kind, did not replace or
  // repeat the registration.
  EXPECT_EQ(view->GetZObjectManager()->GetZObject("light"), object);
  char name[256] = "";
  EXPECT_EQ(ZObjectManager::FindZObjectSegment(first, name), first);
  EXPECT_STREQ(name, "light");
  float m[16];
  ZC_Open_Segment_By_Key(first);
  ZUtility::ShowModellingMatrix(m);
  ZC_Close_Segment();
  // The position is stored as the translation in the segment's matrix, at elements 12 to 14.
  EXPECT_EQ(m[12], 1);
  EXPECT_EQ(m[13], 2);
  EXPECT_EQ(m[14], 3);
}

TEST_F(LightsTest, TurningLightsOffHidesOnlyTheBulbsOfLightObjects) {
  const long distant = insert(&ZLightsObject::InsertDistantLight);
  const long spot = insert(&ZLightsObject::InsertSpotLight);
  ZC_Open_Segment_By_Key(model->GetModelKey());
  // This segment holds a light but is not marked as a "light" scene object, so switching must pass
  // it by.
  const long plain = ZC_Open_Segment("plain");
  ZC_Insert_Local_Light(0, 0, 0);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZLightsObject::TurnLightsOnOff(view.get(), false);
  EXPECT_EQ(visibility(distant, "faces"), "off");
  EXPECT_EQ(visibility(spot, "faces"), "off");
  // The plain segment has not been given any visibility, not even "on".
  EXPECT_EQ(visibility(plain, "faces"), "");
  ZLightsObject::TurnLightsOnOff(view.get(), true);
  EXPECT_EQ(visibility(spot, "faces"), "on");
}

TEST_F(LightsTest, EachKindOfLightGetsItsHandles) {
  struct Case {
    long (*insert)(ZBaseView*, ZPoint);
    std::map<int, int> expected;
  };
  const int ray = ZUtilityGeomHandle::Ray, turn = ZUtilityGeomHandle::RotationVector,
            plane = ZUtilityGeomHandle::Viewplane;
  // A distant light is turned but has no rays to slide along, a local light slides but does not
  // turn, and a spot light does both. Each kind has one handle in the view plane.
  const Case cases[] = {{&ZLightsObject::InsertDistantLight, {{turn, 3}, {plane, 1}}},
                        {&ZLightsObject::InsertLocalLight, {{ray, 3}, {plane, 1}}},
                        {&ZLightsObject::InsertSpotLight, {{ray, 3}, {turn, 3}, {plane, 1}}}};
  for (const Case& c : cases) {
    const long light = insert(c.insert);
    setupHandles(light);
    // The lights of earlier rounds are still in the model, but only this light's own segment is
    // searched, so the counts do not add up.
    EXPECT_EQ(handles(light), c.expected);
  }
}

TEST_F(LightsTest, ALightObjectWithoutALightGetsNoHandlesAndOtherKeysAreNotOurs) {
  const long light = insert(&ZLightsObject::InsertLocalLight);
  ZC_Open_Segment_By_Key(light);
  // Only the light goes. The segment and its mark as a "light" object remain, so the key is still
  // taken with 999 although no handles are made.
  ZC_Flush_Contents(".", "lights");
  ZC_Close_Segment();
  ZLightsObject* lights = static_cast<ZLightsObject*>(view->GetZObjectManager()->GetZObject("light"));
  EXPECT_EQ(lights->SetupHandlesEvent(view.get(), light, false), 999);
  EXPECT_TRUE(handles(light).empty());
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long other = ZC_Open_Segment("other");
  // A scene object of another kind must be left to its own listener, so the answer is 0, as it is
  // for -1, which names no segment.
  ZObjectManager::SetZObjectSegment("dragger");
  ZC_Close_Segment();
  ZC_Close_Segment();
  EXPECT_EQ(lights->SetupHandlesEvent(view.get(), other, false), 0);
  EXPECT_EQ(lights->SetupHandlesEvent(view.get(), -1, false), 0);
}

}  // namespace
