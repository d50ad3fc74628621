// The view's updates show every change that reaches the picture, however many updates run in a row.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/ViewScene.h"

namespace {

class ViewUpdateTest : public zvtest::ViewSceneTest {
 protected:
  std::vector<unsigned char> shown() {
    const unsigned char* px = ZCX_Window_Pixels(&window);
    return px ? std::vector<unsigned char>(px, px + static_cast<size_t>(width) * height * 4)
              : std::vector<unsigned char>();
  }
  // The picture a whole new frame of the view gives.
  std::vector<unsigned char> redrawn() {
    ZC_Control_Update_By_Key(view->GetViewKey(), "redraw everything");
    view->Update();
    return shown();
  }
  int width = 64, height = 64;
};

TEST_F(ViewUpdateTest, AnUpdateAfterAnUpdateShowsWhatChangedBetweenThem) {
  const long shell = square("part");
  long link = view->GetIncludeLinkKey();
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"highlight", [&] { set->Select(shell, 1, &link, false); }},
      {"attribute",
       [&] {
         ZC_Open_Segment_By_Key(segment("part"));
         ZC_Set_Color("faces = blue");
         ZC_Close_Segment();
       }},
      {"camera",
       [&] {
         ZC_Open_Segment_By_Key(view->GetSceneKey());
         ZC_Orbit_Camera(30, 10);
         ZC_Close_Segment();
       }},
      {"window size",
       [&] {
         width = 80;
         height = 48;
         ZCX_Register_Window(&window, width, height);
       }},
      {"geometry", [&] { square("more", 0.2f); }},
  };
  view->Update();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<unsigned char> before = shown();
    view->Update();
    EXPECT_EQ(shown(), before);
    c.change();
    view->Update();
    const std::vector<unsigned char> after = shown();
    EXPECT_NE(after, before);
    view->Update();
    EXPECT_EQ(shown(), after);
    EXPECT_EQ(redrawn(), after);
  }
}

}  // namespace
