// The PDF handler: 2D pages through the printers' path, 3D PDFs around stand-in 3D-data handlers, the
// sampled animation data, the page layout, portfolios and the model video.
#include "io/ZIOUtilityPDF.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvBehaviorManager.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZBhvTimeline.h"
#include "core/ZDB.h"
#include "foundation/vlist.h"
#include "io/ZIOManager.h"
#include "io/pdf/ZPDFObject.h"
#include "io/pdf/ZPDFPage.h"
#include "io/pdf/ZPDFScripts.h"
#include "support/BoxShadow.h"
#include "support/DecimalCommaLocale.h"
#include "support/FileSizeLimit.h"
#include "support/ModelTest.h"
#include "support/PDFCheck.h"
#include "support/TempDir.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

// Keeps the low byte of each wide character, so a name survives unchanged if its characters fit in
// one byte. A null pointer gives an empty string.
std::string narrow(const wchar_t* w) {
  std::string s;
  for (; w && *w; ++w) s += static_cast<char>(*w);
  return s;
}
// Widens byte by byte without decoding UTF-8, so it suits ASCII paths. The test with an é in a
// member's name spells that part as a wide literal instead.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The 3D-data stand-in: writes known bytes to the name it is given and remembers what it was handed.
class StandIn3D : public ZOutputHandler {
 public:
  explicit StandIn3D(const char* key) : m_Key(key) {}
  const char* GetOutputName() override { return "StandIn3D"; }
  void RegisterOutputHandlerTypes() override { ZDB::GetZIOManager()->RegisterOutputHandler(m_Key, this); }
  const char* GetOutputTypesString() override { return m_Key; }
  ZOutputHandlerStyle GetOutputStyle() override { return ZOutputHandlerStyleModel; }
  using ZOutputHandler::FileOutputByKey;
  // Records the call first, then leaves one of two results: no file at all when remove is set, or
  // bytes followed by "node " and the name of the key it was handed. That tail lets a test read
  // back from the finished PDF which segment the 3D data was asked for.
  ZFileOutputResult FileOutputByKey(const wchar_t* name, long key, ZOutputHandlerOptions* options) override {
    names.push_back(narrow(name));
    // The type name is compared before the cast below, since the pointer may be null or point to
    // options of another class. exportLines keeps its earlier value in that case.
    sawPdfOptions = options && std::string(options->GetType()) == "ZPDFOptions";
    if (sawPdfOptions) exportLines = static_cast<ZPDFOptions*>(options)->GetU3dOptions().GetExportLines();
    // Reports success although the file is gone, so the caller can learn of the loss just by
    // looking for the file.
    if (remove) {
      std::remove(narrow(name).c_str());
      return OutputOK;
    }
    std::ofstream out(narrow(name), std::ios::binary);
    out << bytes << "node " << zv_pdf::KeyName(key);
    return OutputOK;
  }
  // Holds the pointer, not a copy: the text must outlive the handler, as the string literals in
  // the fixture do.
  const char* m_Key;
  std::string bytes = "stand-in 3D data ";
  bool remove = false;
  std::vector<std::string> names;
  bool sawPdfOptions = false, exportLines = false;
};

// The video stand-in: records the range, the window and the first animation's keyframe ticks.
class StandInVideo : public ZOutputHandler {
 public:
  const char* GetOutputName() override { return "StandInVideo"; }
  void RegisterOutputHandlerTypes() override { ZDB::GetZIOManager()->RegisterOutputHandler("avi", this); }
  const char* GetOutputTypesString() override { return "avi"; }
  ZOutputHandlerStyle GetOutputStyle() override { return ZOutputHandlerStyleModel; }
  using ZOutputHandler::FileOutputByKey;
  ZFileOutputResult FileOutputByKey(const wchar_t* name, long, ZOutputHandlerOptions* options) override {
    // The caller passes the range as a bare pointer, which must lead to at least three ints: first
    // tick, last tick and a third number that the video test expects to be 33.
    const int* r = static_cast<const int*>(options->GetExtendedData());
    range = {r[0], r[1], r[2]};
    width = options->GetWindowWidth();
    height = options->GetWindowHeight();
    ZBhvBehaviorManager* m = options->GetView()->GetModel()->GetBhvBehaviorManager();
    auto* a = static_cast<ZBhvAnimation*>(vlist_peek_first(m->GetAnimationList()));
    // The ticks are copied during the call because a camera tour made for the video is deleted
    // again before the write returns. With no animation, a is null and the list stays empty.
    ticks.clear();
    for (int i = 0; a && i < a->GetTimeline()->GetTimelineArrayLength(); ++i)
      ticks.push_back(a->GetTimeline()->GetTimelineArray()[i]);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // caller opens it.
    std::ofstream(narrow(name), std::ios::binary) << "video";
    return OutputOK;
  }
  std::vector<int> range, ticks;
  float width = 0, height = 0;
};

// The native-PDF reader stand-in: leaves "<native>_prc.pdf" and remembers the settings for it.
class StandInReader : public ZInputHandler {
 public:
  const char* GetInputName() override { return "StandInReader"; }
  void RegisterInputHandlerTypes() override { ZDB::GetZIOManager()->RegisterInputHandler("prc", this); }
  ZInputHandlerStyle GetInputStyle() override { return ZInputHandlerStyleModel; }
  const char* GetInputTypesString() override { return "prc"; }
  using ZInputHandler::FileInputByKey;
  // Copies the two settings under test, then mimics a conversion: "part.native" leaves
  // "part_prc.pdf" beside it. A name without a dot still reports success but leaves no file.
  ZFileInputResult FileInputByKey(const wchar_t* name, long, ZInputHandlerOptions* options) override {
    value = options->m_iPlugin5;
    flag = options->m_bPlugin10;
    std::string n = narrow(name);
    called = n;
    const size_t dot = n.rfind('.');
    if (dot != std::string::npos) std::ofstream(n.substr(0, dot) + "_prc.pdf") << "%PDF-1.7 converted";
    return InputOK;
  }
  std::string called;
  int value = 0;
  bool flag = false;
};

// Options a host derives to choose the kind and the settings.
class HostOptions : public ZPDFOptions {
 public:
  // Reset comes first so that it cannot wipe what follows, and setUp last so that a test can
  // override anything, the type included. Returning populate lets a test play a host that declines
  // the export.
  bool PopulateOptions() override {
    Reset();
    SetOutputType(type);
    setUp(this);
    return populate;
  }
  int type = Z_OUTPUT_3D;
  bool populate = true;
  // Does nothing by default, because calling an empty std::function would throw.
  std::function<void(ZPDFOptions*)> setUp = [](ZPDFOptions*) {};
};

class PDFExport : public zvtest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    makeView("pdf", 200, 150);
    zvtest::InsertBox(model->GetModelKey(), -1, 1);
    // Fits the camera after the box is inserted, so that the box is what it frames.
    view->FitWorld();
    options.SetView(view.get());
    // At 20 dots an inch a letter page of 8.5 by 11 inches is 170 by 220 dots, which keeps the
    // tests quick.
    options.SetPaperDpi(20);
  }
  void TearDown() override {
    // Undone here rather than in the test that sets it, so that a failed assertion there cannot
    // leave a fixed date to the tests that follow.
    zv_pdf::SetDateClock(nullptr);
    ModelTest::TearDown();
  }
  ZOutputHandler* handler() { return ZDB::GetZIOManager()->GetOutputHandler("pdf"); }
  // Hands over the view's scene key, not the model's. The 3D tests rely on the difference: the
  // 3D-data handler is expected to receive the model key.
  ZFileOutputResult write(const std::string& name, ZOutputHandlerOptions* o) {
    return handler()->FileOutputByKey(name.c_str(), view->GetSceneKey(), o);
  }
  void registerStandIn(StandIn3D& h) { h.RegisterOutputHandlerTypes(); }
  // The file checked and read back.
  std::string checked(const std::string& name) {
    // Uses EXPECT throughout, since an ASSERT returns no value and cannot stand in a function that
    // returns a string.
    const std::string bytes = zvtest::slurp(name);
    EXPECT_EQ("", zvtest::CheckPDF(bytes).error) << name;
    EXPECT_TRUE(zvtest::QpdfAccepts(name)) << name;
    return bytes;
  }
  // The inflated stream of the first object holding key.
  static std::string streamAfter(const std::string& bytes, const std::string& key, size_t expected) {
    // The key must occur in bytes, and the search runs on to the next "stream" after it, so the
    // key has to belong to the dictionary directly in front of the wanted data.
    const size_t at = bytes.find(key);
    const size_t begin = bytes.find("stream\n", at) + 7;
    const size_t end = bytes.find("\nendstream", begin);
    // expected is an upper estimate, with 64 bytes to spare. The test with parallel processes
    // passes 400000 for a stream of a little over 300000 bytes.
    std::string out(expected + 64, '\0');
    int length = static_cast<int>(out.size());
    if (!ZUtility::ZlibDecompress(static_cast<int>(end - begin), reinterpret_cast<const unsigned char*>(&bytes[begin]),
                                  length, reinterpret_cast<unsigned char*>(&out[0])))
      return "<inflate failed>";
    // length goes in as the room available and is used here as the inflated size, so comparisons
    // see the data without the padding zeros.
    out.resize(length);
    return out;
  }
  static int count(const std::string& bytes, const std::string& what) {
    int n = 0;
    for (size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1)) ++n;
    return n;
  }
  // Counts names that begin with prefix. A folder that cannot be opened counts as 0, so a result
  // of 0 means something just for a folder known to exist.
  static int entries(const std::string& folder, const std::string& prefix) {
    int n = 0;
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d)) n += std::string(e->d_name).rfind(prefix, 0) == 0;
      closedir(d);
    }
    return n;
  }

  zvtest::TempDir dir;
  ZPDFOptions options;
  StandIn3D prc{"prc"}, u3d{"u3d"};
  StandInVideo video;
  StandInReader reader;
};

// ---- dispatch and the 2D page ----

TEST_F(PDFExport, RegisteredOnlyWithItsDriver) {
  ASSERT_NE(nullptr, handler());
  EXPECT_STREQ("ZIOUtilityPDF", handler()->GetOutputName());
  EXPECT_STREQ("painters", handler()->GetOutputDefaultHSRA());
  EXPECT_EQ(2u, handler()->GetOutputOps());
  // Without this driver segment the registration below has nothing to print PDF pages with, and
  // the "pdf" handler must stay out.
  ZC_Delete_Segment("/driver/pdf");
  ZIOManager m;
  ZIOManager* previous = ZDB::SetZIOManager(&m);
  m.RegisterHandlers();
  EXPECT_EQ(nullptr, m.GetOutputHandler("pdf"));
  // Puts the old manager back before m goes out of scope. The check above is an EXPECT so that
  // this line runs even when it fails.
  ZDB::SetZIOManager(previous);
}

TEST_F(PDFExport, PlainOptionsPrintA2DPageAndGetALetterWindow) {
  ZOutputHandlerOptions plain;
  plain.SetView(view.get());
  plain.SetOutputType(Z_OUTPUT_3D);  // PopulateOptions of the local defaults makes it 2D
  plain.SetPaperDpi(20);
  const std::string name = dir.file("flat.pdf");
  ASSERT_EQ(OutputOK, write(name, &plain));
  EXPECT_EQ(0u, zvtest::slurp(name).find("%PDF-"));
  EXPECT_TRUE(zvtest::QpdfAccepts(name));
  // The caller's own options object is changed by the write: it comes back with a letter page as
  // its window.
  EXPECT_EQ(8.5f, plain.GetWindowWidth());
  EXPECT_EQ(11.f, plain.GetWindowHeight());
  EXPECT_TRUE(prc.names.empty());
  char found[4096];
  // The print opens a driver instance below "/driver/pdf"; finding no segment there shows that it
  // was closed again.
  ZC_Begin_Segment_Search("/driver/pdf/*");
  EXPECT_FALSE(ZC_Find_Segment(found)) << found;
  ZC_End_Segment_Search();
}

TEST_F(PDFExport, OptionsAndNamesThatCannotBeServed) {
  HostOptions refused;
  refused.populate = false;
  refused.SetView(view.get());
  // A host that declines in PopulateOptions has cancelled, which counts as success, but no file
  // may appear.
  EXPECT_EQ(OutputOK, write(dir.file("refused.pdf"), &refused));
  EXPECT_EQ("", zvtest::slurp(dir.file("refused.pdf")));
  EXPECT_EQ(OutputFail, write(dir.file("null.pdf"), nullptr));
  // The cast picks the wide overload, as a bare nullptr would fit the narrow one equally well.
  EXPECT_EQ(OutputBadFileName, handler()->FileOutputByKey(static_cast<const wchar_t*>(nullptr), 1, &options));
  // A name is one quoted driver component: it prints that file and deletes only its own driver.
  ZC_Open_Segment("?driver/pdf/x");
  ZC_Close_Segment();
  const std::string quoted = dir.file("a'b.pdf");
  EXPECT_EQ(OutputOK, write(quoted, &options));
  EXPECT_EQ(0u, zvtest::slurp(quoted).find("%PDF-"));
  EXPECT_EQ(1, ZC_QShow_Existence("?driver/pdf/x", "self"));
  // 3D without any 3D-data handler writes nothing.
  HostOptions threeD;
  threeD.SetView(view.get());
  EXPECT_EQ(OutputFail, write(dir.file("none.pdf"), &threeD));
  EXPECT_EQ("", zvtest::slurp(dir.file("none.pdf")));
}

TEST_F(PDFExport, AFailed3DWriteKeepsTheOldFile) {
  registerStandIn(prc);
  HostOptions threeD;
  threeD.SetView(view.get());
  EXPECT_EQ(OutputFail, write(dir.file("no/such/dir/a.pdf"), &threeD));
  const std::string name = dir.file("kept.pdf");
  std::ofstream(name) << "old";
  {
    // The limit covers the write alone and ends with this block. It depends on the finished PDF
    // being larger than 4096 bytes, so that the write breaks off partway.
    zvtest::FileSizeLimit limit(4096);
    EXPECT_EQ(OutputFail, write(name, &threeD));
  }
  EXPECT_EQ("old", zvtest::slurp(name));
  // A poster of no size, or of an absurd one, fails before anything is drawn.
  for (float top : {-9.5f, 500.f}) {
    // setUp runs after Reset on every PopulateOptions, so one options object can carry a different
    // value in each turn. top is captured by value.
    threeD.setUp = [top](ZPDFOptions* o) { o->SetAnnotTop(top); };
    EXPECT_EQ(OutputFail, write(name, &threeD)) << top;
    EXPECT_EQ("old", zvtest::slurp(name));
  }
}

// ---- 3D PDF ----

TEST_F(PDFExport, A3DPdfCarriesTheStandInsDataAnnotationAndView) {
  // Camera 10 units from its target, field height 10.
  view->SetCamera(ZPoint(0, 0, 10), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 10, 10, "perspective");
  HostOptions threeD;
  threeD.SetView(view.get());
  threeD.setUp = [](ZPDFOptions* o) { o->GetU3dOptions().SetExportLines(true); };
  const std::string name = dir.file("model.pdf");
  // Only a "u3d" handler: the stream says U3D.
  registerStandIn(u3d);
  ASSERT_EQ(OutputOK, write(name, &threeD));
  EXPECT_NE(std::string::npos, checked(name).find("/Subtype /U3D"));
  // The "u3d" handler stays registered, so this second write also shows that PRC is preferred when
  // both are available.
  registerStandIn(prc);
  ASSERT_EQ(OutputOK, write(name, &threeD));
  const std::string bytes = checked(name);
  const zvtest::PDFCheck check = zvtest::CheckPDF(bytes);
  // The 32 objects in use and the free object 0 that heads a cross-reference table make the 33
  // entries checked next.
  EXPECT_EQ(32, check.inUse);
  EXPECT_NE(std::string::npos, bytes.find("xref\n0 33\n"));
  EXPECT_NE(std::string::npos,
            bytes.find("<<\n/3DA 25 0 R\n/3DD 15 0 R\n/3DV (Zelvar Default View)\n/AP 20 0 R\n/P 12 0 R\n/Rect [36.000000 "
                       "144.000000 576.000000 756.000000]\n/Subtype /3D\n/Type /Annot\n>>"));
  EXPECT_NE(std::string::npos, bytes.find("/Subtype /PRC"));
  EXPECT_EQ(std::string::npos, bytes.find("/U3D"));
  // The write was given the scene key, yet the data must name the model's key.
  const std::string expected = prc.bytes + "node " + zv_pdf::KeyName(model->GetModelKey());
  EXPECT_EQ(expected, streamAfter(bytes, "/Subtype /PRC", expected.size()));
  // Half the field height over the distance to the target is 5 / 10, and 2 atan(0.5) is about
  // 53.13 degrees.
  EXPECT_NE(std::string::npos, bytes.find("/FOV 53.130147"));
  // The poster shows the model: one pixel a point, not a blank.
  EXPECT_NE(std::string::npos, bytes.find("/Height 612\n"));
  // The annotation's rectangle runs from 36 to 576 and from 144 to 756, which is 540 by 612
  // points.
  EXPECT_NE(std::string::npos, bytes.find("/Width 540\n"));
  // Three bytes a pixel: 540 * 612 * 3 = 991440.
  const std::string poster = streamAfter(bytes, "/Subtype /Image", 540 * 612 * 3);
  ASSERT_EQ(540u * 612 * 3, poster.size());
  // A plain white, black or grey poster would repeat its first byte to the end; one differing byte
  // shows that something was drawn.
  EXPECT_NE(std::string::npos, poster.find_first_not_of(poster[0]));
  // The distance from the camera to its centre of orbit, here the 10 units between position and
  // target.
  EXPECT_NE(std::string::npos, bytes.find("/CO 10.000000"));
  EXPECT_NE(std::string::npos, bytes.find("/Producer (\xFE\xFF\x00Z"));
  EXPECT_TRUE(prc.sawPdfOptions);
  EXPECT_TRUE(prc.exportLines);
  // The hand-over file was a fresh name in the temporary folder, and is gone.
  ASSERT_EQ(1u, prc.names.size());
  EXPECT_EQ(std::string::npos, prc.names[0].find("ZIOUtilityPDFtmp"));
  EXPECT_NE(0, access(prc.names[0].c_str(), F_OK));
  EXPECT_NE(0, access("ZIOUtilityPDFtmp", F_OK));
}

TEST_F(PDFExport, The3DDataHandlerMayLeaveNothingOrSomethingEmpty) {
  registerStandIn(prc);
  HostOptions threeD;
  threeD.SetView(view.get());
  prc.remove = true;
  EXPECT_EQ(OutputFail, write(dir.file("gone.pdf"), &threeD));
  EXPECT_EQ("", zvtest::slurp(dir.file("gone.pdf")));
  prc.remove = false;
  prc.bytes.clear();
  EXPECT_EQ(OutputOK, write(dir.file("small.pdf"), &threeD));
  checked(dir.file("small.pdf"));
}

TEST_F(PDFExport, ParallelProcessesShareNoHandOverFile) {
  registerStandIn(prc);
  // A large payload keeps both processes busy with their hand-over files for longer, so that a
  // shared name would show up as mixed or missing data.
  prc.bytes = std::string(300000, 'p');
  HostOptions threeD;
  threeD.SetView(view.get());
  std::vector<pid_t> children;
  for (int i = 0; i < 2; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      const std::string name = dir.file("p" + std::to_string(i) + ".pdf");
      // Failed expectations in a child would not reach the parent's report, so the outcome travels
      // as a bool and then as the exit status. The stream holds the 300000 bytes plus the "node "
      // tail, hence the comparison with "greater than".
      const bool ok = write(name, &threeD) == OutputOK &&
                      streamAfter(zvtest::slurp(name), "/Subtype /PRC", 400000).size() > 300000;
      // _exit skips destructors and exit handlers. A normal return would run the fixture's
      // clean-up in the child and remove the temporary folder while the parent still needs it.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_NE(0, access("ZIOUtilityPDFtmp", F_OK));
}

// ---- page layout ----

TEST_F(PDFExport, ThePageLaysOutHeaderButtonsAndTheDate) {
  registerStandIn(prc);
  // The moment is exactly midnight UTC, so a date taken from local time anywhere west of Greenwich
  // would read December 13.
  zv_pdf::SetDateClock([]() -> std::time_t { return 1797206400; });  // 14 December 2026, UTC
  HostOptions threeD;
  threeD.SetView(view.get());
  zvtest::DecimalCommaLocale comma;  // other month names and a decimal comma
  const std::string name = dir.file("page.pdf");
  ASSERT_EQ(OutputOK, write(name, &threeD));
  const std::string bytes = checked(name);
  EXPECT_NE(std::string::npos, bytes.find("/MediaBox [0.000000 0.000000 612.000000 792.000000]"));
  // The header shows the file name without its folder, although the write was given a full path.
  EXPECT_NE(std::string::npos, bytes.find("/Courier 18 Tf\nBT 36 122 Td 0 0 Td (Filename: page.pdf) Tj \n"));
  EXPECT_NE(std::string::npos, bytes.find("(Date: December 14, 2026)"));
  EXPECT_NE(std::string::npos, bytes.find("(Creator: Zelvar 3D Framework)"));
  EXPECT_NE(std::string::npos, bytes.find("/Rect [421.000000 122.000000 576.000000 140.000000]"));
  // The text starts at the corner of the button's rectangle and is moved in by 5.56231. PDF
  // numbers need a decimal point, which must hold under the comma locale as well.
  EXPECT_NE(std::string::npos, bytes.find("BT 421 122 Td 5.56231 0 Td (Animate Model) Tj"));
  // Parentheses inside a PDF literal string are escaped, so the script's "()" is found as "\(\)".
  EXPECT_NE(std::string::npos, bytes.find("context3D.toggleAnimation\\(\\);"));
  EXPECT_NE(std::string::npos, bytes.find("alignDefaultCamera\\( \"Iso\" \\);"));
  // Placed last so that the layout checks run in any case; without the locale they just say
  // nothing about month names or the comma.
  if (!comma.active()) GTEST_SKIP() << "no locale with other month names could be made";
}

TEST_F(PDFExport, ACAEModelLeavesRoomForTheLegendAndFlipCardsChangeTheButton) {
  registerStandIn(prc);
  ZC_Open_Segment_By_Key(model->GetModelKey());
  // Set on the model's own segment before the write, since the page layout depends on these
  // options.
  ZC_Set_User_Options("cae model, flip card animation");
  ZC_Close_Segment();
  HostOptions threeD;
  threeD.SetView(view.get());
  const std::string name = dir.file("cae.pdf");
  ASSERT_EQ(OutputOK, write(name, &threeD));
  const std::string bytes = checked(name);
  // The right edge moves from 576 to 468, which frees 108 points, or 1.5 inches, for the legend.
  EXPECT_NE(std::string::npos, bytes.find("/Rect [36.000000 144.000000 468.000000 756.000000]"));
  // One legend box, 36 points square: from 475 to 511 across and from 252 to 288 up.
  EXPECT_NE(std::string::npos, bytes.find("475 252 m\n475 288 l\n511 288 l\n511 252 l\nb*\n"));
  // 684 is 252 + 12 * 36, so the boxes continue up the column in equal steps.
  EXPECT_NE(std::string::npos, bytes.find("511 684 l\n"));
  EXPECT_NE(std::string::npos, bytes.find("BT 475 698.4 Td 0 0 Td (Sample Data) Tj"));
  EXPECT_NE(std::string::npos, bytes.find("(500) Tj"));
  EXPECT_NE(std::string::npos, bytes.find("toggleFlipCardAnimation\\(\\);"));
}

TEST(PDFPage, ButtonsHangBelowTheirAnchorAndNamesShowWhole) {
  ZPDFDocument document;
  ZPDFDictionary* page = document.NewObject();
  page->NewDictionary("Contents");
  ZPDFArray* annots = document.NewArray();
  zv_pdf::AddLinkButton("ab", "s(1)", page, annots, 100, 50, "^", 10);
  std::ostringstream out;
  document.Write(out);
  // The anchor's y of 50 is the top of the button with "^", and the size of 10 puts its bottom at
  // 40.
  EXPECT_NE(std::string::npos, out.str().find("/Rect [100.000000 40.000000 118.000000 50.000000]"));
  EXPECT_NE(std::string::npos, out.str().find("/JS (s\\(1\\))"));
  EXPECT_EQ(L"plain", zv_pdf::BaseName(L"plain"));
  EXPECT_EQ(L"b.pdf", zv_pdf::BaseName(L"c:\\a\\b.pdf"));
  // Either separator ends the folder part, and the last one of either kind wins.
  EXPECT_EQ(L"b.pdf", zv_pdf::BaseName(L"/x\\y/b.pdf"));
}

TEST_F(PDFExport, HostileOutputNamesAreEscapedInTheHeader) {
  registerStandIn(prc);
  HostOptions threeD;
  threeD.SetView(view.get());
  // Parentheses and the backslash gain a backslash, and the carriage return becomes "\r", because
  // a raw one in a PDF string is read as a line feed. The UTF-8 bytes and the quotes pass through
  // as they are.
  const std::string base = "we(ird)\\ \xC3\xA9'\"\r.pdf";
  const std::string name = dir.file(base);
  ASSERT_EQ(OutputOK, write(name, &threeD));
  const std::string bytes = checked(name);
  EXPECT_NE(std::string::npos, bytes.find("(Filename: we\\(ird\\)\\\\ \xC3\xA9'\"\\r.pdf) Tj"));
}

// ---- animation data ----

class PDFAnimation : public PDFExport {
 protected:
  ZBhvBehaviorManager* manager() { return model->GetBhvBehaviorManager(); }
  // Moves the target from x = 0 to x = 5 between tick 0 and lastTick. With lastTick 0 both
  // keyframes share one tick and the animation has no length.
  void moving(const char* name, const char* target, int lastTick) {
    manager()->AddAnimation(name, target, nullptr);
    manager()->AddPositionKeyframe(name, 0, ZPoint(0, 0, 0), true);
    manager()->AddPositionKeyframe(name, lastTick, ZPoint(5, 0, 0), true);
  }
  void colouring(const char* name, const char* target) {
    manager()->AddAnimation(name, target, nullptr);
    manager()->AddColorKeyframe(name, 0, ZPoint(1, 0, 0));
    manager()->AddColorKeyframe(name, 10, ZPoint(0, 0, 1));
  }
  // Calls the builder directly, so these tests need neither a 3D-data handler nor an output file.
  std::string data() { return zv_pdf::BuildAnimationData(&options, handler()); }
  // Splits what stands between the first and the last quote. The data ends in a comma, so whatever
  // is left in f after the loop is empty and can be dropped.
  static std::vector<std::string> fields(const std::string& text) {
    std::vector<std::string> out;
    const size_t begin = text.find('"') + 1, end = text.rfind('"');
    std::string f;
    for (size_t i = begin; i < end; ++i) {
      if (text[i] == ',') {
        out.push_back(f);
        f.clear();
      } else {
        f += text[i];
      }
    }
    return out;
  }
};

TEST_F(PDFAnimation, APositionAnimationIsSampledTwentyTimesASecond) {
  EXPECT_EQ("", data());
  // The rate turns ticks into seconds: 25 ticks at 10 a second are 2.5 s, and at 20 samples a
  // second that makes 50 samples.
  manager()->SetTicksPerSecond(10);
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long mover = ZC_Open_Segment("mover");
  ZC_Close_Segment();
  ZC_Close_Segment();
  moving("move", "SPATH:MODEL/mover", 25);
  const std::string text = data();
  ASSERT_EQ(0u, text.find("var animationData = \"1,0,0.0,2.500000,50,"));
  EXPECT_NE(std::string::npos, text.find("50," + zv_pdf::KeyName(mover) + ",0,"));
  EXPECT_EQ(zv_pdf::KeyName(mover).size(), 8u);
  // The closing text is four characters long: comma, quote, semicolon and line feed.
  EXPECT_EQ(text.size() - 4, text.rfind(",\";\n"));
  const std::vector<std::string> f = fields(text);
  // One field for the number of tracks, six that describe the track, then 50 samples of a
  // 16-number matrix: 807 in all. The fourth number from the end of a matrix is its x translation,
  // which the next check reads.
  ASSERT_EQ(1u + 6 + 50 * 16, f.size());
  // The last sample, 2.45 s into the move: x is 4.9.
  EXPECT_NEAR(4.9, std::atof(f[f.size() - 4].c_str()), 1e-4);
  // Too short to sample: listed without keyframes.
  manager()->DeleteAllAnimations();
  moving("blip", "SPATH:MODEL/mover", 0);
  EXPECT_NE(std::string::npos, data().find("1,0,0.0,0.000000,0,"));
}

TEST_F(PDFAnimation, ColourTracksAreOnePerSegmentAndCamerasEndInZeros) {
  colouring("c1", "SPATH:MODEL");
  colouring("c2", "SPATH:MODEL");
  std::vector<std::string> f = fields(data());
  EXPECT_EQ("1", f[0]);
  // The second field is the kind of track: 0 for the moving segment above, 2 for colours here and
  // 1 for the camera below.
  EXPECT_EQ("2", f[1]);
  // A movement of the same segment does not merge with its colour track, so the count rises to 2.
  moving("m", "SPATH:MODEL", 10);
  f = fields(data());
  EXPECT_EQ("2", f[0]);
  manager()->DeleteAllAnimations();
  manager()->AddAnimation("cam", "SPATH:SCENE/POSITION", nullptr);
  manager()->AddPositionKeyframe("cam", 0, ZPoint(0, 0, 5), true);
  manager()->AddPositionKeyframe("cam", 10, ZPoint(0, 0, 9), true);
  f = fields(data());
  ASSERT_GE(f.size(), 7u + 16);
  EXPECT_EQ("1", f[1]);
  // A camera sample also fills 16 places. After the 7 leading fields it uses 11, and the remaining
  // 5, at indexes 18 to 22, are zero.
  for (int i = 0; i < 5; ++i) EXPECT_EQ("0.000000", f[7 + 11 + i]) << i;
}

TEST_F(PDFAnimation, ThreeHundredAnimationsGiveTwoHundredFiftySixTracksAndANotice) {
  ZC_Open_Segment_By_Key(model->GetModelKey());
  for (int i = 0; i < 300; ++i) {
    ZC_Open_Segment(("s" + std::to_string(i)).c_str());
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  for (int i = 0; i < 300; ++i) {
    const std::string n = "a" + std::to_string(i);
    // Each animation has a segment of its own as target, so none can be merged and the limit of
    // 256 is what cuts the count.
    moving(n.c_str(), ("SPATH:MODEL/s" + std::to_string(i)).c_str(), 1);
  }
  EXPECT_EQ(0u, data().find("var animationData = \"256,"));
  const char* info = handler()->GetOutputInformation();
  ASSERT_NE(nullptr, info);
  EXPECT_NE(std::string::npos, std::string(info).find("256"));
}

TEST_F(PDFAnimation, TheInstantiationStreamIsDataThenScript) {
  registerStandIn(prc);
  moving("m", "SPATH:MODEL", 10);
  HostOptions threeD;
  threeD.SetView(view.get());
  const std::string name = dir.file("anim.pdf");
  ASSERT_EQ(OutputOK, write(name, &threeD));
  const std::string bytes = checked(name);
  // Filled in by the write, so it can be read just after it. The stream must hold this text
  // followed directly by the script.
  const std::string& text = threeD.GetAnimationData();
  ASSERT_FALSE(text.empty());
  const size_t length = text.size() + std::strlen(zv_pdf::InstantiationScript());
  // The dictionary holds a length and no filter, so the text stands in the file uncompressed and
  // can be searched for as it is.
  EXPECT_NE(std::string::npos, bytes.find("<<\n/Length " + std::to_string(length) + "\n>>\nstream\nvar animationData"));
  // Both scripts are valid JavaScript where node is installed.
  if (access("/usr/bin/node", X_OK) == 0) {
    // The data and the instantiation script are checked as one text, because that is how they
    // share the stream. "--check" parses a script without running it.
    for (const std::string& script : {text + zv_pdf::InstantiationScript(), std::string(zv_pdf::DocumentScript())}) {
      const std::string file = dir.file("script.js");
      std::ofstream(file) << script;
      EXPECT_EQ(0, std::system(("/usr/bin/node --check '" + file + "' 2>&1").c_str()));
    }
  }
}

// ---- portfolios ----

class PDFPortfolio : public PDFExport {
 protected:
  // Each call makes fresh options of the portfolio kind. The 2D member is switched off before the
  // test's own setUp runs, so a bundle holds what the test asks for and no more.
  ZFileOutputResult portfolio(const std::string& name, const std::function<void(ZPDFOptions*)>& setUp) {
    HostOptions o;
    o.type = Z_OUTPUT_PORTFOLIO;
    o.SetView(view.get());
    o.SetPaperDpi(20);  // the 2D member's raster stays small
    o.setUp = [setUp](ZPDFOptions* p) {
      p->SetOutput2d(false);
      setUp(p);
    };
    return write(name, &o);
  }
};

TEST_F(PDFPortfolio, EmbeddedFilesAreListedSortedAndEmbeddedOnce) {
  const std::string a = dir.file("one.txt"), b = dir.file("two.bin");
  std::ofstream(a) << "first file";
  std::ofstream(b) << std::string(5000, 'x');
  const std::string name = dir.file("bundle.pdf");
  ASSERT_EQ(OutputOK, portfolio(name, [&](ZPDFOptions* o) {
              // Added in the order 2, 1 to show that the list follows the numbers and not the
              // calls. The later use of number 1 does not replace the first.
              o->EmbeddedFile(2, wide(b).c_str());
              o->EmbeddedFile(1, wide(a).c_str());
              o->EmbeddedFile(1, L"ignored");
            }));
  std::string bytes = checked(name);
  // Object 0 is not in use but counts in the table, so 16 objects give a size of 17.
  EXPECT_EQ(16, zvtest::CheckPDF(bytes).inUse);
  EXPECT_NE(std::string::npos, bytes.find("/Size 17"));
  EXPECT_NE(std::string::npos, bytes.find("/D (" + a + ")"));
  EXPECT_NE(std::string::npos, bytes.find("/S [(" + a + ") (" + b + ")]"));
  EXPECT_NE(std::string::npos, bytes.find("/F (one.txt)"));
  EXPECT_NE(std::string::npos, bytes.find("/Producer (dez++)"));
  EXPECT_EQ("first file", streamAfter(bytes, "/Type /EmbeddedFile", 10));
  // One file named twice: embedded once, listed twice.
  ASSERT_EQ(OutputOK, portfolio(name, [&](ZPDFOptions* o) {
              o->EmbeddedFile(1, wide(a).c_str());
              o->EmbeddedFile(2, wide(a).c_str());
            }));
  bytes = checked(name);
  EXPECT_EQ(1, count(bytes, "/Type /EmbeddedFile"));
  EXPECT_NE(std::string::npos, bytes.find("/S [(" + a + ") (" + a + ")]"));
}

// Host file names reach the portfolio's strings only escaped; the Unicode name is UTF-16 after a mark.
TEST_F(PDFPortfolio, HostileMemberNamesAreEscaped) {
  // The same name in two spellings: UTF-8 bytes for creating the file here, and a single wide é
  // for the member handed to the options below.
  const std::string odd = dir.file("a(b)\\c\r\xC3\xA9.txt");
  std::ofstream(odd) << "odd";
  const std::string name = dir.file("odd.pdf");
  const std::wstring member = wide(dir.path()) + L"/a(b)\\c\r\u00e9.txt";
  ASSERT_EQ(OutputOK, portfolio(name, [&](ZPDFOptions* o) { o->EmbeddedFile(1, member.c_str()); }));
  const std::string bytes = checked(name);
  EXPECT_NE(std::string::npos, bytes.find("/S [(" + dir.path() + "/a\\(b\\)\\\\c\\r\xC3\xA9.txt)]"));
  // The explicit length keeps the zero bytes of UTF-16, at which a plain C string would end; 27
  // bytes reach up to and including the é. An escaping backslash stands as a single byte between
  // the zero and the character it escapes.
  EXPECT_NE(std::string::npos, bytes.find(std::string("/UF (\xFE\xFF\0a\0\\(\0b\0\\)\0\\\\\0c\0\\r\0\xE9\0.", 27)));
  EXPECT_EQ("odd", streamAfter(bytes, "/Type /EmbeddedFile", 3));
}

TEST_F(PDFPortfolio, MissingMembersAreLeftOutAndNamed) {
  const std::string a = dir.file("here.txt");
  std::ofstream(a) << "here";
  const std::string name = dir.file("bundle.pdf");
  ASSERT_EQ(OutputOK, portfolio(name, [&](ZPDFOptions* o) {
              o->EmbeddedFile(1, L"/no/such/file.txt");
              o->EmbeddedFile(2, wide(a).c_str());
            }));
  const std::string bytes = checked(name);
  EXPECT_EQ(1, count(bytes, "/Type /EmbeddedFile"));
  EXPECT_EQ(std::string::npos, bytes.find("/no/such/file.txt"));
  const char* info = handler()->GetOutputInformation();
  bool named = false;
  // Each call returns one note and null ends the list, so the loop looks through all of them for
  // the missing file.
  for (; info; info = handler()->GetOutputInformation())
    named = named || std::string(info) == "Wasn't able to open input pdf /no/such/file.txt";
  EXPECT_TRUE(named);
  // An output that cannot be written: 3.
  EXPECT_EQ(OutputFail, portfolio(dir.file("no/such/dir/b.pdf"), [&](ZPDFOptions* o) {
              o->EmbeddedFile(1, wide(a).c_str());
            }));
}

TEST_F(PDFPortfolio, GeneratedMembersTakeTheirRecordedNamesAndLeaveTheUsersFiles) {
  registerStandIn(prc);
  // The upper-case ending is cut off like ".pdf", so the members are named from the stem "a".
  const std::string name = dir.file("a.PDF");
  const std::string users = dir.file("a2d.pdf");
  std::ofstream(users) << "the user's own";
  ASSERT_EQ(OutputOK, portfolio(name, [](ZPDFOptions* o) {
              o->SetOutput2d(true);
              o->SetOutput3d(true);
            }));
  const std::string bytes = checked(name);
  const std::string a2d = dir.file("a2d.pdf"), a3d = dir.file("a3d.pdf");
  EXPECT_NE(std::string::npos, bytes.find("/S [(" + a2d + ") (" + a3d + ")]"));
  EXPECT_NE(std::string::npos, bytes.find("/F (a2d.pdf)"));
  EXPECT_NE(std::string::npos, bytes.find("/Desc (a3d.pdf)"));
  EXPECT_EQ(2, count(bytes, "/Type /EmbeddedFile"));
  // The generated 2D page has the same name as the user's file, so it must be built elsewhere and
  // just recorded under that name.
  EXPECT_EQ("the user's own", zvtest::slurp(users));
  EXPECT_NE(0, access(a3d.c_str(), F_OK));
  EXPECT_EQ(0, entries(dir.path(), ".zpdf-member"));
  // The 3D member's header shows its recorded name.
  EXPECT_NE(std::string::npos, streamAfter(bytes, "/Desc (a3d.pdf)", 4000000).find("(Filename: a3d.pdf)"));
  // Names under four characters keep the whole name.
  ASSERT_EQ(OutputOK, portfolio(dir.file("x"), [](ZPDFOptions* o) { o->SetOutput2d(true); }));
  EXPECT_NE(std::string::npos, checked(dir.file("x")).find("(" + dir.file("x2d.pdf") + ")"));
}

TEST_F(PDFPortfolio, ANativePdfGoesThroughTheReader) {
  reader.RegisterInputHandlerTypes();
  const std::string native = dir.file("part.native");
  std::ofstream(native) << "native";
  ASSERT_EQ(OutputOK, portfolio(dir.file("n.pdf"), [&](ZPDFOptions* o) {
              o->SetOutput3d(true);
              o->Setcame_from_adobe(true);
              o->m_PrcInputValue = 7;
              o->SetNativeFileName(wide(native).c_str());
              o->SetOutputNative(true);
            }));
  EXPECT_EQ(native, reader.called);
  EXPECT_EQ(7, reader.value);
  EXPECT_TRUE(reader.flag);
  const std::string bytes = checked(dir.file("n.pdf"));
  // The converted file takes the place of the 3D member and comes before the native one.
  EXPECT_NE(std::string::npos, bytes.find("(" + dir.file("part_prc.pdf") + ") (" + native + ")"));
  // The converted file stays on disk after the export, unlike the generated members.
  EXPECT_EQ(0, access(dir.file("part_prc.pdf").c_str(), F_OK));
  // Without a "." no converted file is looked for.
  const std::string bare = dir.file("bare");
  std::ofstream(bare) << "native";
  // Sits where a converted file would be expected for this name, so embedding it would reveal that
  // the handler looked for one.
  std::ofstream(dir.file("bare_prc.pdf")) << "stale";
  ASSERT_EQ(OutputOK, portfolio(dir.file("m.pdf"), [&](ZPDFOptions* o) {
              o->SetOutput3d(true);
              o->Setcame_from_adobe(true);
              o->SetNativeFileName(wide(bare).c_str());
            }));
  EXPECT_EQ(std::string::npos, checked(dir.file("m.pdf")).find("bare_prc.pdf"));
}

TEST_F(PDFPortfolio, TheVideoIsRecordedFromTheAnimationOrACameraTour) {
  video.RegisterOutputHandlerTypes();
  ZBhvBehaviorManager* m = model->GetBhvBehaviorManager();
  // Without animations: a tour at ticks 0, 100, 200, deleted afterwards.
  ASSERT_EQ(OutputOK, portfolio(dir.file("v.pdf"), [](ZPDFOptions* o) { o->SetOutputAVI(true); }));
  EXPECT_EQ((std::vector<int>{0, 100, 200}), video.ticks);
  EXPECT_EQ(0, vlist_count(m->GetAnimationList()));
  EXPECT_EQ(640.f, video.width);
  EXPECT_EQ(480.f, video.height);
  std::string bytes = checked(dir.file("v.pdf"));
  EXPECT_NE(std::string::npos, bytes.find("(" + dir.file("v.avi") + ")"));
  // The recording is removed from the folder once it is embedded.
  EXPECT_NE(0, access(dir.file("v.avi").c_str(), F_OK));
  // With one: its range and 33.
  m->AddAnimation("m", "SPATH:MODEL", nullptr);
  m->AddPositionKeyframe("m", 5, ZPoint(0, 0, 0), true);
  m->AddPositionKeyframe("m", 40, ZPoint(1, 0, 0), true);
  ASSERT_EQ(OutputOK, portfolio(dir.file("v.pdf"), [](ZPDFOptions* o) { o->SetOutputAVI(true); }));
  EXPECT_EQ((std::vector<int>{5, 40, 33}), video.range);
}

// Every combination of kinds and portfolio members gives a file the checker accepts.
TEST_F(PDFPortfolio, OptionCombinationsAllPassTheChecker) {
  registerStandIn(prc);
  video.RegisterOutputHandlerTypes();
  const std::string extra = dir.file("extra.txt");
  std::ofstream(extra) << "extra";
  // Bit 1 is the 2D page, 2 the 3D page, 4 the video and 8 an embedded file; 5, for example, asks
  // for page and video. Mask 0 asks for no member at all and must still give a valid file.
  for (int mask = 0; mask < 16; ++mask) {
    const std::string name = dir.file("combo" + std::to_string(mask) + ".pdf");
    ASSERT_EQ(OutputOK, portfolio(name, [&](ZPDFOptions* o) {
                o->SetOutput2d(mask & 1);
                o->SetOutput3d(mask & 2);
                o->SetOutputAVI(mask & 4);
                if (mask & 8) o->EmbeddedFile(0, wide(extra).c_str());
              }))
        << mask;
    checked(name);
  }
  EXPECT_EQ(0, entries(dir.path(), ".zpdf-member"));
}

}  // namespace
