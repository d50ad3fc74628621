#pragma once
// A view on an offscreen window over a fresh model, with a user selection set, for tests that pick
// and select. Header-only: it uses the library, which the support library does not link.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZSelectionItem.h"
#include "core/ZSelectionSet.h"
#include "support/GraphicsTest.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace zvtest {

class ViewSceneTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    db = std::make_unique<ZDB>();
    db->Init();
    model = std::make_unique<ZBaseModel>();
    model->Init();
    ZCX_Register_Window(&window, 64, 64);
    view = std::make_unique<ZBaseView>(model.get(), nullptr, "image", "pick", &window);
    view->Init();
    set = new ZSelectionSet(view.get());
    set->Init();
    view->SetSelection(set);  // the view deletes it
  }
  void TearDown() override {
    view.reset();
    model.reset();
    db.reset();
    ZCX_Register_Window(&window, 0, 0);
    GraphicsTest::TearDown();
  }

  // A unit square shell (-0.5 … 0.5 in x and y) at depth z in the segment at path (relative to the
  // model segment, created when missing); the scene camera shows it around the window centre.
  long square(const char* path, float z = 0) {
    const float points[] = {-0.5f, -0.5f, z, 0.5f, -0.5f, z, 0.5f, 0.5f, z, -0.5f, 0.5f, z};
    const int faces[] = {4, 0, 1, 2, 3};
    ZC_Open_Segment_By_Key(model->GetModelKey());
    ZC_Open_Segment(path);
    const long key = ZC_Insert_Shell(4, points, 5, faces);
    ZC_Close_Segment();
    ZC_Close_Segment();
    return key;
  }
  long segment(const char* path) {
    ZC_Open_Segment_By_Key(model->GetModelKey());
    const long key = ZC_Open_Segment(path);
    ZC_Close_Segment();
    ZC_Close_Segment();
    return key;
  }
  // Includes target into the segment at key.
  static long include(long into, long target) {
    ZC_Open_Segment_By_Key(into);
    const long key = ZC_Include_Segment_By_Key(target);
    ZC_Close_Segment();
    return key;
  }
  // Net face colour (r, g, b) along a key path (item first, then includes out to the view).
  static std::vector<float> faceColor(std::vector<long> path) {
    char space[64] = "";
    float c[3] = {-1, -1, -1};
    ZC_PShow_One_Net_Color_By_Value(static_cast<int>(path.size()), path.data(), "faces", space, &c[0], &c[1],
                                    &c[2]);
    return {c[0], c[1], c[2]};
  }
  static std::vector<float> highlight() { return {1.0f, 249 / 255.0f, 0.0f}; }
  static long owner(long key) {
    ZC_KEY o = -1;
    ZC_Show_Owner_Original_Key(key, &o);
    return o;
  }
  static std::string conditionsOf(long key) {
    char text[4096] = "";
    ZC_Open_Segment_By_Key(key);
    ZC_Show_Conditions(text);
    ZC_Close_Segment();
    return text;
  }
  std::vector<long> includesOf(long key) const {
    ZSelectionItem* item = set->GetSelectionItem(key);
    std::vector<long> out(item ? static_cast<size_t>(item->GetIncludeCount()) : 0);
    if (item) item->GetIncludeKeys(out.data());
    return out;
  }

  unsigned char window = 0;
  std::unique_ptr<ZDB> db;
  std::unique_ptr<ZBaseModel> model;
  std::unique_ptr<ZBaseView> view;
  ZSelectionSet* set = nullptr;
};

}  // namespace zvtest
