// The printers (PostScript, HP-GL/2, CGM) through the view's output path, the names they are given,
// and the HTML page.
#include "io/ZIOUtilityHardcopy.h"
#include "io/ZIOUtilityHTML.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <fstream>
#include <string>

#include "core/ZDB.h"
#include "io/ZIOManager.h"
#include "support/BoxShadow.h"
#include "support/CgmElements.h"
#include "support/FileSizeLimit.h"
#include "support/ModelTest.h"
#include "support/PrintedPicture.h"
#include "support/TempDir.h"
#include "zelvar/zc.h"

namespace {

int childCount(const char* path) {
  int n = 0;
  char pattern[4096];
  std::snprintf(pattern, sizeof pattern, "%s/*", path);
  ZC_Begin_Segment_Search(pattern);
  char found[4096];
  while (ZC_Find_Segment(found)) ++n;
  ZC_End_Segment_Search();
  return n;
}

class Printers : public zvtest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    makeView("print", 200, 100);
    zvtest::InsertBox(model->GetModelKey(), -1, 1);
    view->FitWorld();
    options.SetView(view.get());
    options.SetWindowWidth(200);
    options.SetWindowHeight(100);
    options.SetPaperWidth(2);
    options.SetPaperHeight(1);
    options.SetPaperDpi(50);
  }
  ZFileOutputResult print(const std::string& name, const char* extension) {
    ZOutputHandler* h = ZDB::GetZIOManager()->GetOutputHandler(extension);
    if (!h) return OutputNotHandled;
    return view->FileOutput(name.c_str(), h, &options);
  }

  zvtest::TempDir dir;
  ZOutputHandlerOptions options;
};

TEST_F(Printers, EachFormatPrintsOneFileAndDeletesItsDriver) {
  const struct {
    const char* extension;
    const char* driver;
    const char* header;
  } formats[] = {{"ps", "/driver/postscript", "%!PS-Adobe-3.0"},
                 {"hp", "/driver/hpgl2", "\x1b%-1BBPINPS"},
                 {"cgm", "/driver/cgm3", "\x06zelvar"}};  // binary BEGIN METAFILE's name
  for (const auto& f : formats) {
    const std::string name = dir.file(std::string("a.") + f.extension);
    ASSERT_EQ(OutputOK, print(name, f.extension)) << f.extension;
    const std::string bytes = zvtest::slurp(name);
    EXPECT_NE(std::string::npos, bytes.substr(0, 64).find(f.header)) << f.extension << ": " << bytes.substr(0, 20);
    EXPECT_EQ(0, childCount(f.driver)) << f.extension;
  }
  // Where Ghostscript is installed, the PostScript page renders.
  if (access("/usr/bin/gs", X_OK) == 0) {
    const std::string png = dir.file("a.png");
    const std::string command = "/usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r20 -sOutputFile='" + png +
                                "' '" + dir.file("a.ps") + "' > /dev/null 2>&1";
    EXPECT_EQ(0, std::system(command.c_str()));
    EXPECT_EQ(0u, zvtest::slurp(png).find("\x89PNG"));
  }
}

TEST_F(Printers, OnlyPostScriptTurnsAnUnsetWindowIntoALetterPage) {
  options.SetWindowWidth(0);
  options.SetWindowHeight(5);
  ZIOUtilityHPGL2 hpgl;
  hpgl.FileOutputByKey(dir.file("a.hp").c_str(), view->GetSceneKey(), &options);
  EXPECT_EQ(0.f, options.GetWindowWidth());
  EXPECT_EQ(5.f, options.GetWindowHeight());
  ZIOUtilityPostscript ps;
  ps.FileOutputByKey(dir.file("a.ps").c_str(), view->GetSceneKey(), &options);
  EXPECT_EQ(8.5f, options.GetWindowWidth());
  EXPECT_EQ(11.f, options.GetWindowHeight());
}

// A name is one quoted component of its driver's path: it prints to exactly that file and deletes
// only its own driver.
TEST_F(Printers, NamesWithQuotesAddressOnlyTheirOwnDriverAndFile) {
  ZC_Open_Segment("?driver/postscript/x");
  ZC_Close_Segment();
  ASSERT_EQ(0, mkdir(dir.file("x'").c_str(), 0755));
  for (const std::string& name : {std::string("a'b.ps"), std::string("x'/../y.ps")}) {
    const std::string path = dir.file(name);
    EXPECT_EQ(OutputOK, print(path, "ps")) << name;
    EXPECT_EQ(0u, zvtest::slurp(path).find("%!PS-Adobe-3.0")) << name;
    EXPECT_EQ(1, childCount("/driver/postscript")) << name;
    EXPECT_EQ(1, ZC_QShow_Existence("?driver/postscript/x", "self")) << name;
  }
  EXPECT_EQ(OutputBadFileName, print(dir.file("a'b\"c`d.ps"), "ps"));
  EXPECT_EQ(OutputBadFileName, print(dir.file("a\nb.ps"), "ps"));
  EXPECT_EQ(1, childCount("/driver/postscript"));
}

TEST_F(Printers, AFailedPrintGivesThreeAndKeepsTheOldFile) {
  ZIOUtilityPostscript ps;
  EXPECT_EQ(OutputFail, ps.FileOutputByKey(dir.file("no/such/dir/a.ps").c_str(), view->GetSceneKey(), &options));
  const char* info = ps.GetOutputInformation();
  ASSERT_NE(nullptr, info);
  EXPECT_NE(std::string::npos, std::string(info).find("no/such/dir/a.ps"));

  const std::string name = dir.file("kept.ps");
  std::ofstream(name) << "old";
  {
    zvtest::FileSizeLimit limit(64);  // the write fails after some bytes
    EXPECT_EQ(OutputFail, ps.FileOutputByKey(name.c_str(), view->GetSceneKey(), &options));
  }
  EXPECT_EQ("old", zvtest::slurp(name));
  EXPECT_EQ(0, childCount("/driver/postscript"));
}

TEST_F(Printers, WithoutItsDriverAFormatIsNotRegistered) {
  ZC_Delete_Segment("/driver/hpgl2");
  ZIOManager m;
  ZIOManager* previous = ZDB::SetZIOManager(&m);
  m.RegisterHandlers();
  EXPECT_EQ(nullptr, m.GetOutputHandler("a.hp"));
  EXPECT_NE(nullptr, m.GetOutputHandler("a.ps"));
  EXPECT_NE(nullptr, m.GetOutputHandler("a.cgm"));
  ZDB::SetZIOManager(previous);
}

// A printed CGM page holds its faces' raster as run-length cells: a small page stays small (the
// clear-text cells took 12 bytes a pixel) and reads back whole, the box in the middle of paper.
TEST_F(Printers, ACgmPageIsSmallAndItsRasterReadsBack) {
  options.SetPaperDpi(200);  // a raster of 400 x 200 pixels
  view->SetRenderMode(9, false);  // the box's edges drawn too
  const std::string name = dir.file("small.cgm");
  ASSERT_EQ(OutputOK, print(name, "cgm"));
  const std::string bytes = zvtest::slurp(name);
  EXPECT_LT(bytes.size(), 400u * 200 / 8);
  std::vector<zvtest::CgmElement> elements;
  ASSERT_TRUE(zvtest::DecodeCgm(bytes, elements));
  std::string rgb;
  int width = 0, rows = 0;
  for (const zvtest::CgmElement& e : elements) {
    zvtest::CgmCells cells;
    if (e.cls != 4 || e.id != 9) continue;
    ASSERT_TRUE(zvtest::DecodeCells(e, cells));
    width = cells.width;
    rows += cells.height;
    rgb += cells.rgb;
  }
  ASSERT_EQ(400, width);
  ASSERT_EQ(200, rows);
  auto pixel = [&](int x, int y) { return rgb.substr((static_cast<size_t>(y) * width + x) * 3, 3); };
  const std::string paper("\xff\xff\xff", 3);
  EXPECT_NE(paper, pixel(200, 100));
  for (const auto& corner : {std::make_pair(0, 0), {399, 0}, {0, 199}, {399, 199}})
    EXPECT_EQ(paper, pixel(corner.first, corner.second));
  // Lines follow the raster: the box's edges.
  EXPECT_TRUE(std::any_of(elements.begin(), elements.end(), [](const zvtest::CgmElement& e) {
    return e.cls == 4 && e.id == 1;
  }));
}

// The view's progress bar, which the writer's own progress notices draw while it prints, is screen
// furniture: the printed page shows white paper in the window's lower right corner, where it stands.
TEST_F(Printers, TheViewsProgressBarStaysOffThePage) {
  if (!zvtest::HaveGhostscript()) GTEST_SKIP() << "no Ghostscript";
  options.SetPaperDpi(200);
  for (const char* extension : {"ps", "pdf"}) {
    SCOPED_TRACE(extension);
    const std::string name = dir.file(std::string("bar.") + extension);
    ASSERT_EQ(OutputOK, print(name, extension));
    const zvtest::Picture page = zvtest::RenderPage(name, name + ".ppm", 100);
    ASSERT_EQ(200, page.width) << zvtest::slurp(name + ".ppm.log");
    ASSERT_EQ(100, page.height);
    // The box is drawn in the middle; the bar's corner (x 0.745..0.985, y -0.974..-0.925 of the
    // window) is paper.
    EXPECT_LT(page.at(100, 50)[2], 250);
    int marked = 0;
    for (int y = 90; y < 100; ++y)
      for (int x = 170; x < 200; ++x) marked += page.at(x, y)[0] != 255 || page.at(x, y)[1] != 255;
    EXPECT_EQ(0, marked);
  }
}

// ---- the HTML page ----

std::string pageOf(const std::string& path, ZOutputHandlerOptions* options) {
  ZIOUtilityHTML html;
  EXPECT_EQ(OutputOK, html.FileOutputByKey(path.c_str(), -1, options));
  return zvtest::slurp(path);
}

TEST(HTMLPage, SizesAreTruncatedPercentagesLimitedToOneToHundred) {
  zvtest::TempDir dir;
  const struct {
    float w, h;
    bool options;
    const char* width;
    const char* height;
  } cases[] = {{250.7f, 0.4f, true, "100%", "50%"}, {-3, 20, true, "1%", "20%"}, {0, 0, false, "50%", "50%"}};
  for (const auto& c : cases) {
    ZOutputHandlerOptions options;
    options.SetWindowWidth(c.w);
    options.SetWindowHeight(c.h);
    const std::string page = pageOf(dir.file("p.html"), c.options ? &options : nullptr);
    EXPECT_NE(std::string::npos, page.find(std::string("width=\\\"") + c.width + "\\\"")) << c.w;
    EXPECT_NE(std::string::npos, page.find(std::string("height=\\\"") + c.height + "\\\"")) << c.h;
  }
}

TEST(HTMLPage, NamesTheModelAndItsCompanionFile) {
  zvtest::TempDir dir;
  ASSERT_EQ(0, mkdir(dir.file("dir").c_str(), 0755));
  EXPECT_EQ("car.model", ZIOUtilityHTML::ModelName("dir/car.model.html"));
  EXPECT_EQ("car", ZIOUtilityHTML::ModelName("c:\\x\\car.htm"));
  const std::string page = pageOf(dir.file("dir/car.model.html"), nullptr);
  EXPECT_NE(std::string::npos, page.find(">car.model<\\/font>"));
  EXPECT_NE(std::string::npos, page.find("value=\\\"car.model.zsf\\\""));
  EXPECT_NE(std::string::npos, page.find("href=\\\"car.model.zsf\\\""));
  EXPECT_NE(std::string::npos, page.find("Zelvar ActiveX Control requires 32-bit Internet Explorer."));
  for (const char* p : {"AllowMenu", "AxisMode", "HardwareAntialiasing", "AntialiasingLevel", "DriverType",
                        "FramerateType", "FrameRate", "CullingThreshold"})
    EXPECT_NE(std::string::npos, page.find(p)) << p;
}

// A model name reaches the page only escaped for each place it stands in.
TEST(HTMLPage, AHostileModelNameIsEscapedEverywhere) {
  const std::string name = "a\"b<c>&d'e\\f</script>";
  const std::string page = ZIOUtilityHTML::Page(name, 50, 50);
  EXPECT_EQ(std::string::npos, page.find(name));
  EXPECT_EQ(std::string::npos, page.find("</script>", page.find("</script>") + 1));
  // The script's texts (escaped for HTML, then for the string) and the URL.
  EXPECT_NE(std::string::npos, page.find(">a&quot;b&lt;c&gt;&amp;d&#39;e\\\\f&lt;/script&gt;<\\/font>"));
  EXPECT_NE(std::string::npos, page.find("href=\\\"a%22b%3Cc%3E%26d%27e%5Cf%3C%2Fscript%3E.zsf\\\""));
  // Outside the script, only well-formed markup: every element that opens is closed.
  const size_t s = page.find("<script"), e = page.find("</script>");
  const std::string outside = page.substr(0, s) + page.substr(e + 9);
  for (const char* tag : {"html", "head", "body"})
    EXPECT_NE(std::string::npos, outside.find(std::string("</") + tag + ">")) << tag;
}

}  // namespace
