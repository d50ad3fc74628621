// A text drawn through many uses: what the drawing holds does not grow with their number, and uses
// that would cover the picture past the fill bound are left out with a note, as faces are.
#include "render/renderer.h"
#include "support/GraphicsTest.h"
#include "support/ImagePicture.h"
#include "support/RecordingErrorHandler.h"
#include "support/Sanitizers.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"
#include "zelvar/zic.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Heap bytes in use, and the most seen while a draw text callback sampled it.
size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}
size_t g_peak = 0;
void drawAndSample(const zic_rendition_s* r, const ZIC_Text_Info_s* info) {
  ZIC_Draw_Text(r, info);
  g_peak = std::max(g_peak, heapInUse());
}

// The raster font for one test, the default put back after.
struct FontChoice {
  explicit FontChoice(const char* file) { ZCX_Set_Text_Font(file); }
  ~FontChoice() { ZCX_Set_Text_Font(nullptr); }
};

// The bounds on what a draw holds, set lower for a test and put back however it ends.
struct HeldBytes {
  HeldBytes(size_t opaque, size_t transparent) { zelvar::render::setDefaultHeldBytes(opaque, transparent); }
  ~HeldBytes() { zelvar::render::setDefaultHeldBytes(0, 0); }
};

// The raster font ("" the default outline font, "off" the stroke font) and the text's own font.
struct FontCase {
  const char* font;
  const char* textFont;
};

class TextUses : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    image = zvtest::DrawIntoImage(driver);
    ZC_Open_Segment(driver);
    ZC_Set_Color("windows = white, text = black");
    ZC_Close_Segment();
  }
  // The part: one text in `font`, used `uses` times by segments of the scene under `driver`, each use
  // moved a little from the one before.
  void scene(const char* font, const std::string& text, int uses) {
    ZC_Open_Segment("/parts");
    ZC_Flush_Contents(".", "everything");
    ZC_Close_Segment();
    ZC_Open_Segment("/parts/text");
    ZC_Set_Text_Font(font);
    ZC_Insert_Text(0, 0, 0, text.c_str());
    ZC_Close_Segment();
    ZC_Open_Segment(driver);
    ZC_Open_Segment("uses");
    ZC_Flush_Contents(".", "everything");
    for (int i = 0; i < uses; ++i) {
      ZC_Open_Segment(("use " + std::to_string(i)).c_str());
      ZC_Translate_Object(0.001f * float(i % 50), 0.001f * float(i / 50), 0);
      ZC_Include_Segment("/parts/text");
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  void update() { ZC_Update_One_Display(driver); }

  const char* driver = "/driver/image/picture";
  ZC_KEY image = -1;
};

// The uses of a text laid in 3-D or facing the screen, with the outline and the stroke font: 2,000
// hold what 500 do, as the drawing lays the text out once and draws what it holds past its bound.
TEST_F(TextUses, MemoryHeldDoesNotGrowWithTheUsesOfAText) {
#if ZV_ADDRESS_SANITIZER
  GTEST_SKIP() << "the sanitizer's allocator keeps the heap out of mallinfo";
#endif
  std::string line;
  for (int i = 0; i < 100; ++i) line += char('A' + i % 26 + (i % 3 == 0 ? 32 : 0));
  ZC_Define_Callback_Name("sample", reinterpret_cast<ZC_Void_Routine>(&drawAndSample));
  ZC_Open_Segment(driver);
  ZC_Set_Callback("draw text = sample");
  ZC_Close_Segment();
  const HeldBytes held(size_t(256) << 10, 0);
  const FontCase cases[] = {{"", "transforms = on, size = 0.02 oru"},
                            {"off", "transforms = on, size = 0.02 oru"},
                            {"", "size = 4 pixels"},
                            {"off", "size = 4 pixels"}};
  for (const FontCase& c : cases) {
    SCOPED_TRACE(std::string(c.font) + " / " + c.textFont);
    const FontChoice font(c.font);
    size_t grown[2] = {};
    int k = 0;
    for (int uses : {500, 2000}) {
      scene(c.textFont, line, uses);
      update();  // the tessellations and glyphs every later draw shares
      const size_t before = heapInUse();
      g_peak = before;
      update();
      grown[k++] = g_peak - before;
    }
    // Before, each use held its own: 30 MB and more against 120 MB for the text laid in 3-D.
    EXPECT_LT(grown[1], grown[0] + grown[0] / 2 + (size_t(512) << 10)) << grown[0] << " then " << grown[1];
  }
}

// What is drawn before the bound on held memory is passed is the picture it would be at the end.
TEST_F(TextUses, TextDrawnPastTheHeldBoundGivesTheSamePicture) {
  scene("transforms = on, size = 0.3 oru", "Text in front, gjpqy", 300);
  update();
  const std::vector<unsigned char> whole = zvtest::ImagePixels(image);
  EXPECT_LT(zvtest::CountColor(whole, 255, 255, 255), whole.size() / 4);  // the text shows
  const HeldBytes held(1, 0);
  update();
  EXPECT_EQ(zvtest::ImagePixels(image), whole);
}

// Large text used 10,000 times through four levels of ten uses covers the picture past 256 times
// over, as large faces would: the uses past that are left out with the fill bound's note, with the
// outline or the stroke font, laid in 3-D or facing the screen. Used ten times it is whole.
TEST_F(TextUses, UsesOfLargeTextPastTheFillBoundAreLeftOutWithItsNote) {
  const std::string big = "MMMM\nMMMM";
  auto nested = [&](const char* textFont, int levels) {
    scene(textFont, big, 0);
    std::string used = "/parts/text";
    for (int level = 0; level < levels; ++level) {
      const std::string part = "/parts/level " + std::to_string(level);
      ZC_Open_Segment(part.c_str());
      for (int i = 0; i < 10; ++i) ZC_Include_Segment(used.c_str());
      ZC_Close_Segment();
      used = part;
    }
    ZC_Open_Segment(driver);
    ZC_Open_Segment("uses");
    ZC_Include_Segment(used.c_str());
    ZC_Close_Segment();
    ZC_Close_Segment();
  };
  const FontCase cases[] = {{"", "transforms = on, size = 0.6 oru"},
                            {"off", "transforms = on, size = 0.6 oru"},
                            {"", "size = 0.4 sru"},
                            {"off", "size = 0.4 sru"}};
  auto notes = [](const zvtest::RecordingErrorHandler& errors) {
    const char* note = "the text would cover the picture more than 256 times over";
    int n = 0;
    for (const auto& e : errors.errors())
      n += e.severity == 0 && e.messages.at(0).find(note) != std::string::npos;
    return n;
  };
  for (const FontCase& c : cases) {
    SCOPED_TRACE(std::string(c.font) + " / " + c.textFont);
    const FontChoice font(c.font);
    nested(c.textFont, 4);
    {
      zvtest::RecordingErrorHandler errors;
      update();
      EXPECT_EQ(notes(errors), 1);
      EXPECT_EQ(errors.size(), 1u);
    }
    nested(c.textFont, 1);
    zvtest::RecordingErrorHandler errors;
    update();
    EXPECT_TRUE(errors.empty());
  }
}

}  // namespace
