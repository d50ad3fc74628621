// The info window's lines, their timeout on the test clock, and the notifications it leaves behind.
#include "markup/ZInfoWindowObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "operators/ViewFixture.h"
#include "zelvar/zc.h"

namespace {

class InfoWindowTest : public zvtest::OperatorTest {
 protected:
  // The texts drawn in the box, from the first line placed upwards.
  std::vector<std::string> shown(const ZInfoWindowObject& info) {
    std::vector<std::string> out;
    ZC_Open_Segment_By_Key(info.GetBoxKey());
    ZC_Begin_Contents_Search("...", "texts");
    char type[64];
    ZC_KEY key;
    std::vector<ZC_KEY> keys;
    while (ZC_Find_Contents(type, &key)) keys.push_back(key);
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    for (ZC_KEY k : keys) {
      float x, y, z;
      char text[256] = "";
      ZC_Show_Text(k, &x, &y, &z, text);
      out.push_back(text);
    }
    return out;
  }
};

TEST_F(InfoWindowTest, KeepsTheNewestLinesOfItsCount) {
  ZInfoWindowObject info(view.get(), -0.9f, -0.9f, 3, 5);
  for (const char* line : {"one", "two", "three", "four"}) info.AddLine(line);
  EXPECT_STREQ(info.GetLine(0), "four");
  EXPECT_STREQ(info.GetLine(2), "two");
  EXPECT_EQ(info.GetLine(3), nullptr);
  EXPECT_EQ(shown(info), (std::vector<std::string>{"four", "three", "two"}));
}

TEST_F(InfoWindowTest, LineCountIsKeptWithinOneToTwentyFive) {
  view->SetSuppressUpdate(true);  // the box, not the picture, is checked
  for (auto c : {std::pair<int, int>{30, 25}, {0, 1}, {-4, 1}, {25, 25}}) {
    ZInfoWindowObject info(view.get(), 0, 0, c.first, 5);
    EXPECT_EQ(info.GetLineCount(), c.second);
    for (int i = 0; i < 30; ++i) info.AddLine("x");
    EXPECT_EQ(shown(info).size(), static_cast<size_t>(c.second));
  }
}

TEST_F(InfoWindowTest, LinesVanishAfterTheTimeoutAndComeBackWithTheNextLine) {
  ZInfoWindowObject info(view.get(), 0, 0, 4, 2);
  info.AddLine("kept");
  tick(1.5);
  EXPECT_EQ(shown(info).size(), 1u);
  tick(1.0);
  EXPECT_TRUE(shown(info).empty());
  info.AddLine("next");
  EXPECT_EQ(shown(info), (std::vector<std::string>{"next", "kept"}));
  // A line with its own timeout, then a cleared one: the clear discards everything at the timeout.
  info.AddLine("short", nullptr, "red", true, 1);
  tick(1.5);
  EXPECT_TRUE(shown(info).empty());
  info.AddLine("after");
  EXPECT_EQ(shown(info), (std::vector<std::string>{"after"}));
}

TEST_F(InfoWindowTest, NoNotificationOrTimerOutlivesTheWindow) {
  auto info = std::make_unique<ZInfoWindowObject>(view.get(), 0, 0, 3, 1);
  info->AddLine("line");
  info.reset();
  // Under the sanitizers a call into the freed window fails here.
  view->Notify(9);
  tick(2);
  SUCCEED();
}

TEST_F(InfoWindowTest, WindowResizeRedrawsTheBox) {
  ZInfoWindowObject info(view.get(), 0, 0, 3, 5);
  info.AddLine("line");
  ZC_Open_Segment_By_Key(info.GetBoxKey());
  ZC_Flush_Contents(".", "segments");
  ZC_Close_Segment();
  view->Notify(9);
  EXPECT_EQ(shown(info), (std::vector<std::string>{"line"}));
}

}  // namespace
