#pragma once
// A fixture with a model and an initialised view drawing into a host window of 400 x 200 pixels, on a
// fresh graphics system.

#include <gtest/gtest.h>

#include <memory>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace zvtest {

class WindowViewTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 400, kHeight = 200;
  void SetUp() override {
    ZC_Reset_System();
    ZCX_Register_Window(&window, kWidth, kHeight);
    db = std::make_unique<ZDB>();
    db->Init();
    model = std::make_unique<ZBaseModel>();
    model->Init();
    view = std::make_unique<ZBaseView>(model.get(), nullptr, "image", "window", &window);
    view->Init();
  }
  void TearDown() override {
    view.reset();
    model.reset();
    db.reset();
    ZCX_Register_Window(&window, 0, 0);
    ZC_Reset_System();
  }
  unsigned char window = 0;
  std::unique_ptr<ZDB> db;
  std::unique_ptr<ZBaseModel> model;
  std::unique_ptr<ZBaseView> view;
};

}  // namespace zvtest
