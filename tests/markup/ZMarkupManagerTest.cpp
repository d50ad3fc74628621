// The view's markup segments and hiding the current layer.
#include "markup/ZMarkupManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "foundation/ZCamera.h"
#include "zelvar/zc.h"

namespace {

std::vector<std::string> g_messages;
void Record(const char* message, unsigned int, void*) { g_messages.emplace_back(message); }

std::string Visibility(long key) {
  char value[4096] = "";
  ZC_Open_Segment_By_Key(key);
  if (ZC_Show_Existence("visibility")) ZC_Show_Visibility(value);
  ZC_Close_Segment();
  return value;
}

class MarkupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZC_Reset_System();
    g_messages.clear();
    db = std::make_unique<ZDB>();
    db->Init();
    model = std::make_unique<ZBaseModel>();
    model->Init();
    view = std::make_unique<ZBaseView>(model.get(), nullptr, "image", "markup");
    view->Init();
  }
  void TearDown() override {
    view.reset();
    model.reset();
    db.reset();
    ZC_Reset_System();
  }
  std::unique_ptr<ZDB> db;
  std::unique_ptr<ZBaseModel> model;
  std::unique_ptr<ZBaseView> view;
};

TEST_F(MarkupTest, ManagerBuildsTheMarkupSegmentsBelowTheOverwrite) {
  ZMarkupManager* markup = view->GetMarkupManager();
  char path[1024] = "", overwrite[1024] = "";
  ZC_Show_Segment(markup->GetMarkupLayerKey(), path);
  ZC_Show_Segment(view->GetOverwriteKey(), overwrite);
  EXPECT_EQ(std::string(overwrite) + "/markup/layers", path);
  char value[256] = "";
  ZC_Open_Segment_By_Key(markup->GetMarkupKey());
  EXPECT_NE(0, ZC_Show_Existence("heuristics=exclude bounding"));
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(markup->GetMarkupLayerKey());
  ZC_Show_One_Rendering_Option("depth range", value);
  ZC_Close_Segment();
  EXPECT_STREQ("0.0,0.001", value);
  EXPECT_EQ(-1, markup->GetCurrentLayerKey());
  EXPECT_FLOAT_EQ(4.0f, markup->GetMarkupWeight());
  EXPECT_FLOAT_EQ(1.0f, markup->GetMarkupColor().x);
}

TEST_F(MarkupTest, DisablingHidesTheCurrentLayerAndTellsPeersWhenAsked) {
  ZMarkupManager* markup = view->GetMarkupManager();
  view->SetEmitMessageFunction(&Record, nullptr);
  markup->DisableCurrentLayer(true);  // none current: nothing
  EXPECT_TRUE(g_messages.empty());

  ZC_Open_Segment_By_Key(markup->GetMarkupLayerKey());
  const long layer = ZC_Create_Segment("l1");
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(layer);
  ZC_Set_Visibility("everything = off");
  ZC_Close_Segment();
  EXPECT_EQ(layer, markup->OpenLayer(layer, false));
  EXPECT_EQ("", Visibility(layer));

  markup->DisableCurrentLayer(false);
  EXPECT_EQ(-1, markup->GetCurrentLayerKey());
  EXPECT_NE("", Visibility(layer));
  EXPECT_TRUE(g_messages.empty());

  markup->OpenLayer(layer, false);
  markup->DisableCurrentLayer(true);
  ASSERT_EQ(1u, g_messages.size());
  EXPECT_EQ("Z_DISABLE_CURRENT_MARKUP_LAYER", g_messages[0]);
  markup->DisableCurrentMarkupLayerFromMessage("", 0);
  EXPECT_EQ(1u, g_messages.size());
}

TEST_F(MarkupTest, OpeningWithRestoreMovesTheViewToTheLayersCamera) {
  ZMarkupManager* markup = view->GetMarkupManager();
  ZC_Open_Segment_By_Key(markup->GetMarkupLayerKey());
  const long saved = ZC_Open_Segment("saved");
  ZC_Set_User_Options("Z_SET_CAMERA = 1.5 2 3 0 0 0 0 1 0 4 4 perspective");
  ZC_Close_Segment();
  const long broken = ZC_Open_Segment("broken");
  ZC_Set_User_Options("Z_SET_CAMERA = 1 2");
  ZC_Close_Segment();
  ZC_Close_Segment();

  ZCamera camera;
  EXPECT_FALSE(markup->GetCamera(broken, camera));
  EXPECT_FLOAT_EQ(0, camera.position.x);
  ASSERT_TRUE(markup->GetCamera(saved, camera));
  EXPECT_FLOAT_EQ(1.5f, camera.position.x);
  EXPECT_STREQ("perspective", camera.projection);

  markup->OpenLayer(saved, true);
  EXPECT_EQ(saved, markup->GetCurrentLayerKey());
  ZCamera now;
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  now.Show();
  ZC_Close_Segment();
  EXPECT_FLOAT_EQ(1.5f, now.position.x);
  EXPECT_FLOAT_EQ(4.0f, now.field_width);
}

}  // namespace
