#pragma once
// A fresh graphics system with the global object and one initialised model, for the library's tests;
// makeView adds a view, on a host window when given a size. Header-only: it uses the library, which
// the support library does not link.
#include <gtest/gtest.h>

#include <memory>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace zvtest {

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZC_Reset_System();
    db = std::make_unique<ZDB>();
    db->Init();
    model = std::make_unique<ZBaseModel>();
    model->Init();
  }
  void TearDown() override {
    view.reset();
    model.reset();
    db.reset();
    if (windowRegistered) ZCX_Register_Window(&window, 0, 0);
    ZC_Reset_System();
  }
  // The view of the model called instance, initialised; with a size, on a host window of that many
  // pixels.
  ZBaseView* makeView(const char* instance, int width = 0, int height = 0) {
    void* handle = nullptr;
    if (width > 0 && height > 0) {
      ZCX_Register_Window(&window, width, height);
      windowRegistered = true;
      handle = &window;
    }
    view = std::make_unique<ZBaseView>(model.get(), nullptr, "image", instance, handle);
    view->Init();
    return view.get();
  }

  // A square of side 4 in the plane z = 0 in the model.
  void insertSquare() {
    const float points[] = {-2, -2, 0, 2, -2, 0, 2, 2, 0, -2, 2, 0};
    const int faces[] = {4, 0, 1, 2, 3};
    ZC_Open_Segment_By_Key(model->GetModelKey());
    ZC_Insert_Shell(4, points, 5, faces);
    ZC_Close_Segment();
  }

  unsigned char window = 0;
  bool windowRegistered = false;
  std::unique_ptr<ZDB> db;
  std::unique_ptr<ZBaseModel> model;
  std::unique_ptr<ZBaseView> view;
};

}  // namespace zvtest
