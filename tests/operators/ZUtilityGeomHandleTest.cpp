// Geometry handles: which handle a key belongs to, and removing every handle below the view or the
// open segment.
#include "operators/ZUtilityGeomHandle.h"

#include <gtest/gtest.h>

#include "support/ModelTest.h"
#include "zelvar/zc.h"

namespace {

bool Exists(long key) { return ZC_Show_Existence_By_Key(key, "self") > 0; }
bool Marked(long key) { return ZC_Show_Existence_By_Key(key, "user options = hashandles") > 0; }

class GeomHandleTest : public zvtest::ModelTest {
 protected:
  // An unnamed handle segment with one marker in the open segment, written as the handle code does.
  static long Handle() {
    const long key = ZC_Open_Segment("");
    ZC_Set_User_Options("GeomHandle = true, Z_HANDLE_C_TYPE = 0, Z_HANDLE_C_PARAM = 0, Z_HANDLE_C_MMLEVEL = 2");
    ZC_Insert_Marker(0, 0, 0);
    ZC_Close_Segment();
    return key;
  }
  static long Child(const char* name) {
    const long key = ZC_Open_Segment(name);
    ZC_Close_Segment();
    return key;
  }
};

TEST_F(GeomHandleTest, KeysInsideAHandleBelongToIt) {
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long handle = Handle();
  ZC_Open_Segment_By_Key(handle);
  const long inner = Child("zobjects");
  ZC_KEY marker = -1;
  char type[64];
  ZC_Begin_Contents_Search(".", "markers");
  ZC_Find_Contents(type, &marker);
  ZC_End_Contents_Search();
  const long text = ZC_Insert_Text(0, 0, 0, "DEL");
  ZC_Close_Segment();
  const long plain = Child("plain");
  ZC_Close_Segment();

  EXPECT_EQ(handle, ZUtilityGeomHandle::IsGeomHandle(handle));
  EXPECT_EQ(handle, ZUtilityGeomHandle::IsGeomHandle(marker));
  EXPECT_EQ(handle, ZUtilityGeomHandle::IsGeomHandle(inner));
  EXPECT_EQ(-1, ZUtilityGeomHandle::IsGeomHandle(text));
  EXPECT_EQ(-1, ZUtilityGeomHandle::IsGeomHandle(plain));
  EXPECT_EQ(-1, ZUtilityGeomHandle::IsGeomHandle(-1));
}

TEST_F(GeomHandleTest, ClearingWithAViewTakesHandlesFromSceneAndModel) {
  makeView("handles");
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  const long sceneHandle = Handle();
  const long moved = Child("moved");
  ZC_Open_Segment_By_Key(moved);
  ZC_Set_User_Options("hashandles");
  ZC_Close_Segment();
  ZC_Close_Segment();

  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long object = Child("object");
  ZC_Open_Segment_By_Key(object);
  ZC_Set_User_Options("hashandles");
  const long box = ZC_Open_Segment("cpbox");
  const long boxHandle = Handle();
  ZC_Close_Segment();
  const long kept = Child("kept");
  const long hostKeyed = Handle();
  ZC_Renumber_Key(hostKeyed, 77, "global");  // the host's own key: not ours to delete
  ZC_Close_Segment();
  ZC_Close_Segment();

  const long before = ZC_Create_Segment(".");
  ZUtilityGeomHandle::ClearAllHandles(view.get());
  EXPECT_EQ(before, ZC_Create_Segment("."));
  EXPECT_FALSE(Exists(sceneHandle));
  EXPECT_FALSE(Exists(box));
  EXPECT_FALSE(Exists(boxHandle));
  EXPECT_TRUE(Exists(kept));
  EXPECT_TRUE(Exists(77));
  EXPECT_TRUE(Exists(moved));
  EXPECT_FALSE(Marked(moved));
  EXPECT_TRUE(Marked(object));  // marks go only below the scene
}

TEST_F(GeomHandleTest, ClearingWithoutAViewWorksBelowTheOpenSegment) {
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long a = Child("a");
  const long b = Child("b");
  ZC_Open_Segment_By_Key(a);
  const long inA = Handle();
  const long boxA = Child("cpbox");
  const long nested = Child("x/y");
  ZC_Open_Segment_By_Key(nested);
  ZC_Set_User_Options("hashandles");
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(b);
  const long inB = Handle();
  ZC_Close_Segment();

  ZC_Open_Segment_By_Key(a);
  ZUtilityGeomHandle::ClearAllHandles(nullptr);
  ZC_Close_Segment();
  ZC_Close_Segment();
  EXPECT_FALSE(Exists(inA));
  EXPECT_FALSE(Exists(boxA));
  EXPECT_TRUE(Exists(nested));
  EXPECT_FALSE(Marked(nested));
  EXPECT_TRUE(Exists(inB));
}

}  // namespace
