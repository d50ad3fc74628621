// The view's updates show every change that reaches the picture, however many updates run in a row.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/ZErrorManager.h"
#include "io/ZIOHandler.h"
#include "support/TempDir.h"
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

// A file of 10 KB whose face set of 1,000 large triangles is used a thousand times: the view draws
// the faces that cover its picture 256 times over, leaves the rest out, and tells the host so.
TEST_F(ViewUpdateTest, AFileOfManyLargeFacesDrawsWhatFitsAndTellsTheHost) {
  zvtest::TempDir dir;
  const std::string path = dir.file("large faces.iv");
  std::string text = "#Inventor V2.1 ascii\nSeparator { Material { diffuseColor 1 0 0 }\n"
                     "Coordinate3 { point [ -1 -1 0, 1 -1 0, -1 1 0 ] }\nDEF F IndexedFaceSet { coordIndex [\n";
  for (int i = 0; i < 1000; ++i) text += i % 16 == 15 ? "0,1,2,-1,\n" : "0,1,2,-1,";
  text += "] }\nDEF G1 Group { USE F USE F USE F USE F USE F USE F USE F USE F USE F USE F }\n"
          "DEF G2 Group { USE G1 USE G1 USE G1 USE G1 USE G1 USE G1 USE G1 USE G1 USE G1 USE G1 }\n"
          "DEF G3 Group { USE G2 USE G2 USE G2 USE G2 USE G2 USE G2 USE G2 USE G2 USE G2 USE G2 }\n}\n";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  db->EnableErrorManager();
  ASSERT_EQ(InputOK, model->Read(path.c_str(), view.get()));
  view->FitWorld();
  view->Update();
  int notes = 0;
  ZErrorManager::BeginErrorIteration();
  while (ZErrorNode* e = ZErrorManager::GetNextError())
    notes += e->GetSeverity() == 0 && e->GetMessage(0) && std::strstr(e->GetMessage(0), "256 times over");
  EXPECT_EQ(notes, 1);
  // The triangle's corner beside the window's lower left shows the face, lit.
  const std::vector<unsigned char> px = shown();
  ASSERT_FALSE(px.empty());
  const unsigned char* inside = &px[(static_cast<size_t>(height) * 3 / 4 * width + width / 4) * 4];
  EXPECT_GT(inside[0], 100);
  EXPECT_LT(inside[1], 60);
  db->DisableErrorManager();
}

}  // namespace
