// Two-pass printing of a view into a PostScript file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/ZDB.h"
#include "io/ZIOHandler.h"
#include "support/BoxShadow.h"
#include "support/ModelTest.h"
#include "support/TempDir.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

namespace fs = std::filesystem;

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// TMPDIR pointed elsewhere for the scope, then put back.
class TmpDirSetting {
 public:
  explicit TmpDirSetting(const std::string& dir) {
    const char* old = std::getenv("TMPDIR");
    // Keeps a variable that was not set apart from one set to an empty string, since the
    // destructor must unset the first and restore the second.
    had_ = old != nullptr;
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    if (had_) old_ = old;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TmpDirSetting() {
    if (had_)
      setenv("TMPDIR", old_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  bool had_ = false;
  std::string old_;
};

class TwoPassPrint : public zvtest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    makeView("print", 400, 200);
    options.SetView(view.get());
    options.SetWindowWidth(400);
    options.SetWindowHeight(200);
    // Paper of 2 by 1 at 100 dpi makes 200 by 100 dots, the same 2:1 shape as the window.
    options.SetPaperWidth(2);
    options.SetPaperHeight(1);
    options.SetPaperDpi(100);
  }
  // The quotes keep the slashes of the file path within a single segment name.
  std::string driverPath() const { return "?driver/postscript/'" + ps + "'"; }
  // Reads the file anew at each call; a file that cannot be opened gives an empty string.
  std::string printed() const {
    std::ifstream in(ps, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void addBox() {
    zvtest::InsertBox(model->GetModelKey(), -1, 1);
    view->FitWorld();
  }
  void addLinesAndText() {
    ZC_Open_Segment_By_Key(model->GetModelKey());
    const float line[] = {-1, -1, 0, 1, 1, 0};
    ZC_Insert_Polyline(2, line);
    ZC_Insert_Text(0, 0, 0, "label");
    ZC_Close_Segment();
    view->FitWorld();
  }
  // Reads one setting from the driver's segment through the given show function. The settings of
  // the last pass stay there after printing, so a test can see how that pass was drawn.
  std::string driverLocal(void (*show)(const char*, char*), const char* name) {
    char value[4096] = "";
    ZC_Open_Segment(driverPath().c_str());
    show(name, value);
    ZC_Close_Segment();
    return value;
  }
  static std::vector<std::string> textures() {
    std::vector<std::string> names;
    ZC_Begin_Texture_Search();
    char name[4096];
    while (ZC_Find_Texture(name)) names.push_back(name);
    ZC_End_Texture_Search();
    return names;
  }
  // Asks only if the segment has rendering options of its own; an empty string stands for none.
  std::string sceneRenderingOptions(long key) {
    char text[4096] = "";
    ZC_Open_Segment_By_Key(key);
    if (ZC_Show_Existence("rendering options") > 0) ZC_Show_Rendering_Options(text);
    ZC_Close_Segment();
    return text;
  }

  // Must stay declared before ps, whose initializer calls it: members are initialized in order of
  // declaration.
  zvtest::TempDir dir;
  std::string ps = dir.file("a.ps");
  ZOutputHandlerOptions options;
};

TEST_F(TwoPassPrint, LinesAndTextOnlyPrintWithoutARaster) {
  addLinesAndText();
  // Numbers are handed out from a shared counter, so the tests compare differences and not
  // absolute values.
  const int uid = ZDB::m_nextUID;
  ASSERT_EQ(OutputOK, ZUtility::TwoPassPrint(driverPath().c_str(), &options));
  // One store was made (three numbers: its image, texture and driver), and dropped: it showed no face.
  EXPECT_EQ(uid + 3, ZDB::m_nextUID);
  const std::string text = printed();
  EXPECT_EQ(0u, text.find("%!PS-Adobe-3.0"));
  EXPECT_EQ(0, count(text, ">> image\n"));
  EXPECT_NE(std::string::npos, text.find("%%EOF"));
  EXPECT_EQ(std::string::npos, driverLocal(ZC_Show_One_Color, "windows").find("TwoPassPrintTexture"));
}

TEST_F(TwoPassPrint, AShadedViewPrintsItsFacesAsOneImageUnderTheLines) {
  addBox();
  const int uid = ZDB::m_nextUID;
  ASSERT_EQ(OutputOK, ZUtility::TwoPassPrint(driverPath().c_str(), &options));
  // One store, the raster's: the faces are drawn for it alone, not for a probe first.
  EXPECT_EQ(uid + 3, ZDB::m_nextUID);
  // The image of the first pass serves as the window's background. The pass over it hides lines
  // behind faces but does not draw the faces, which would cover the image.
  EXPECT_EQ(0u, driverLocal(ZC_Show_One_Color, "windows").find("TwoPassPrintTexture "));
  EXPECT_EQ("hidden line", driverLocal(ZC_Show_One_Rendering_Option, "hsra"));
  EXPECT_EQ("off", driverLocal(ZC_Show_One_Rendering_Option, "hlro = visibility"));
  const std::string text = printed();
  EXPECT_EQ(0u, text.find("%!PS-Adobe-3.0"));
  EXPECT_EQ(1, count(text, "%%Page: "));
  EXPECT_EQ(1, count(text, "showpage"));
  EXPECT_EQ(1, count(text, ">> image\n"));
  EXPECT_NE(std::string::npos, text.find("%%EOF"));
}

TEST_F(TwoPassPrint, OutputTypesFourAndFiveMakeNoStore) {
  addBox();
  // Type 5 has no rendering option to compare; its setting is a heuristic, read after the loop
  // while the driver still holds the state of that last run.
  const struct {
    int type;
    const char* option;
    const char* value;
  } cases[] = {{4, "hsra", "z-sort only"}, {5, nullptr, nullptr}};
  for (const auto& c : cases) {
    options.SetOutputType(c.type);
    const int uid = ZDB::m_nextUID;
    ASSERT_EQ(OutputOK, ZUtility::TwoPassPrint(driverPath().c_str(), &options));
    // An unchanged counter shows that no image, texture or driver was made for a raster.
    EXPECT_EQ(uid, ZDB::m_nextUID) << c.type;
    if (c.option) {
      EXPECT_EQ(c.value, driverLocal(ZC_Show_One_Rendering_Option, c.option));
    }
    EXPECT_EQ(0, count(printed(), ">> image\n"));
  }
  EXPECT_EQ("off", driverLocal(ZC_Show_One_Heuristic, "hidden surfaces"));
}

TEST_F(TwoPassPrint, AWindowHeightOfZeroTakesTheDeviceSize) {
  addLinesAndText();
  options.SetWindowWidth(0);
  options.SetWindowHeight(0);
  options.SetPaperWidth(0);
  options.SetPaperHeight(0);
  ASSERT_EQ(OutputOK, ZUtility::TwoPassPrint(driverPath().c_str(), &options));
  char size[256] = "";
  // The call writes the size it used back into the options, so they must now match what the device
  // reports as "width,height".
  ZC_Show_Device_Info_By_Key(view->GetViewKey(), "size", size);
  float w = 0, h = 0;
  ASSERT_EQ(2, std::sscanf(size, "%f,%f", &w, &h)) << size;
  EXPECT_FLOAT_EQ(w, options.GetWindowWidth());
  EXPECT_FLOAT_EQ(h, options.GetWindowHeight());
  EXPECT_GT(options.GetWindowHeight(), 0);
  EXPECT_EQ(0u, printed().find("%!PS-Adobe-3.0"));
}

TEST_F(TwoPassPrint, TheViewIsRestoredAfterSuccessAndAfterAFailedRasterPass) {
  addBox();
  // The shadow mode, the grayscale option and the scene's shadow resolution give the printing
  // something to disturb, so that a missing restore shows up.
  view->SetShadowMode(3);
  // A tall strip at a high resolution takes two tiles, so the raster pass needs temporary files.
  options.SetWindowWidth(20);
  options.SetWindowHeight(500);
  options.SetPaperWidth(0.2f);
  options.SetPaperHeight(5);
  // At 0.2 by 5 this makes 200 by 5000 dots.
  options.SetPaperDpi(1000);
  options.SetForceGrayscale(true);
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZC_Set_Rendering_Options("simple shadow = (resolution = 64)");
  ZC_Close_Segment();

  ZCamera camera;
  view->GetCamera(&camera);
  const std::string sceneOptions = sceneRenderingOptions(view->GetSceneKey());
  // Compares against the state saved just before printing, and serves both the successful and the
  // failed run; the argument tells the two apart in a failure message.
  auto expectRestored = [&](const char* when) {
    ZCamera after;
    view->GetCamera(&after);
    EXPECT_FALSE(camera.CameraDifferent(after)) << when;
    EXPECT_EQ(3, view->GetShadowMode()) << when;
    EXPECT_EQ(sceneOptions, sceneRenderingOptions(view->GetSceneKey())) << when;
    // The axis triad keeps its own options and gets "hlro = render faces" back.
    std::string axis = sceneRenderingOptions(view->GetAxisTriadKey());
    EXPECT_NE(std::string::npos, axis.find("render faces")) << when << ": " << axis;
    EXPECT_EQ(std::string::npos, axis.find("force grayscale")) << when << ": " << axis;
    // The texture that carries the raster must not stay defined once printing is over.
    for (const std::string& t : textures()) EXPECT_EQ(std::string::npos, t.find("TwoPassPrint")) << when;
  };

  zvtest::TempDir scratch;
  {
    // The inner scope puts TMPDIR back before the checks. The empty directory afterwards shows
    // that the temporary files were removed.
    TmpDirSetting tmp(scratch.path());
    ASSERT_EQ(OutputOK, ZUtility::TwoPassPrint(driverPath().c_str(), &options));
  }
  expectRestored("after printing");
  EXPECT_EQ(1, count(printed(), ">> image\n"));
  EXPECT_TRUE(fs::is_empty(scratch.path()));

  // The output of the first run has to go, or the check that a failed run leaves no file would
  // find the old one.
  fs::remove(ps);
  {
    // This subdirectory is never created, so no temporary file can be opened in it and the raster
    // pass fails.
    TmpDirSetting tmp(scratch.file("missing"));
    EXPECT_EQ(OutputFail, ZUtility::TwoPassPrint(driverPath().c_str(), &options));
  }
  expectRestored("after the failed raster pass");
  EXPECT_FALSE(fs::exists(ps));
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

TEST_F(TwoPassPrint, MissingViewOrPathIsRefused) {
  ZOutputHandlerOptions none;
  EXPECT_EQ(OutputBadOptions, ZUtility::TwoPassPrint(driverPath().c_str(), &none));
  EXPECT_EQ(OutputBadOptions, ZUtility::TwoPassPrint(nullptr, &options));
  EXPECT_EQ(OutputBadOptions, ZUtility::TwoPassPrint(driverPath().c_str(), nullptr));
  // This view is constructed but Init is not called on it, so setting a view in the options is not
  // enough by itself.
  ZBaseView bare(model.get(), nullptr, "image", "bare");
  none.SetView(&bare);
  EXPECT_EQ(OutputBadOptions, ZUtility::TwoPassPrint(driverPath().c_str(), &none));
}

}  // namespace
