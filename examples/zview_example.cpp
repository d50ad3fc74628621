// The example host: the library's global object, a model (read from a file named on the command line,
// or built here), one view on an offscreen window, an update, the picture written as a PNG file, and
// the view printed in two passes (PostScript, HP-GL/2 or CGM by extension), and the model saved.
// It is also a small tool: `zview_example --help`.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

#include <zview/core/ZBaseModel.h>
#include <zview/core/ZBaseView.h>
#include <zview/core/ZDB.h>
#include <zview/core/ZUndoManager.h>
#include <zview/io/ZIOHandler.h>
#include <zview/io/ZIOManager.h>
#include <zview/ZVersion.h>
#include <zelvar/zc.h>
#include <zelvar/zcx.h>
#ifdef ZV_EXAMPLE_WINDOW
#include "zview_window.h"
#endif

namespace {

const char kUsage[] =
    "usage: zview_example [options] [FILE]\n"
    "Reads FILE (a ZSF scene or another format the library reads) or builds two cubes,\n"
    "draws it in an offscreen view fitted to what was read, and writes the picture as PNG.\n"
    "\n"
    "  -o, --output PICTURE  where the picture goes (default: zview_example.png in $TMPDIR or /tmp)\n"
    "  -s, --size WxH        picture size in pixels (default: 800x600)\n"
    "      --save FILE       saves the model in the format of FILE's extension (.zmf, .zsf, .stl, ...)\n"
    "      --print FILE      prints the view to FILE: .ps, .hp, .cgm or .pdf (default: PICTURE's name with .ps)\n"
    "      --window          shows the view in an X window first: left drag orbits, middle drag pans, the\n"
    "                        wheel zooms, f fits, z/Z undo/redo the camera, q quits; the rest follows\n"
    "                        with the camera left there\n"
    "  -q, --quiet           no progress on standard error\n"
    "  -h, --help            this text\n"
    "      --version         the library's version\n";

struct Options {
  std::string file, picture, save, print;
  int width = 800, height = 600;
  bool quiet = false, window = false;
};

// 0: run, 1: done (help or version printed), 2: usage error.
int parseArguments(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 < argc) return argv[++i];
      std::fprintf(stderr, "zview_example: %s needs %s\n", a.c_str(), what);
      return nullptr;
    };
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 1;
    } else if (a == "--version") {
      std::printf("zview %s\n", ZVIEW_VERSION_STRING);
      return 1;
    } else if (a == "-q" || a == "--quiet") {
      o.quiet = true;
    } else if (a == "--window") {
#ifndef ZV_EXAMPLE_WINDOW
      std::fprintf(stderr, "zview_example: built without X11, so without --window\n");
      return 2;
#endif
      o.window = true;
    } else if (a == "-o" || a == "--output") {
      const char* v = value("a file name");
      if (!v) return 2;
      o.picture = v;
    } else if (a == "--save" || a == "--print") {
      const char* v = value("a file name");
      if (!v) return 2;
      (a == "--save" ? o.save : o.print) = v;
    } else if (a == "-s" || a == "--size") {
      const char* v = value("a size such as 1024x768");
      if (!v) return 2;
      char tail = 0;
      if (std::sscanf(v, "%dx%d%c", &o.width, &o.height, &tail) != 2 || o.width < 16 || o.height < 16 ||
          o.width > 16384 || o.height > 16384) {
        std::fprintf(stderr, "zview_example: size %s is not WxH between 16 and 16384\n", v);
        return 2;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "zview_example: unknown option %s (try --help)\n", a.c_str());
      return 2;
    } else if (o.file.empty()) {
      o.file = a;
    } else {
      std::fprintf(stderr, "zview_example: one file at a time (%s and %s)\n", o.file.c_str(), a.c_str());
      return 2;
    }
  }
  if (o.picture.empty()) {
    const char* dir = std::getenv("TMPDIR");
    o.picture = std::string(dir && *dir ? dir : "/tmp") + "/zview_example.png";
  }
  return 0;
}

const char* inputResultText(ZFileInputResult r) {
  switch (r) {
    case InputOK: return "read";
    case InputVersionMismatch: return "written by a newer version of the format";
    case InputFail: return "not readable";
    case InputNotHandled: return "of a format the library does not read";
    case InputBadFileName: return "not a usable file name";
    case InputBadOptions: return "refused with these options";
  }
  return "not read";
}

void printReport(int category, int specific, int severity, int count, const char* const* msgs, int,
                 const char* const*) {
  static const char* const kSeverity[] = {"note", "warning", "error", "fatal error"};
  const char* level = severity >= 0 && severity <= 3 ? kSeverity[severity] : "message";
  for (int i = 0; i < count; ++i)
    std::fprintf(stderr, "graphics system %s (%d/%d): %s\n", level, category, specific, msgs[i]);
}

// Reading progress on the terminal, on one line that is rewritten.
class TerminalProgress : public ZIOPercentNoticeCallback {
 public:
  void Notice(float fraction) override {
    const int percent = static_cast<int>(fraction * 100.0f + 0.5f);
    if (percent == m_Last) return;
    m_Last = percent;
    std::fprintf(stderr, "\rreading: %3d %%%s", percent, percent >= 100 ? "\n" : "");
    std::fflush(stderr);
  }

 private:
  int m_Last = -1;
};

// A unit cube as a shell: eight points, six quadrilateral faces.
void insertCube() {
  const float points[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
  const int faces[] = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 2, 3, 7, 6, 4, 1, 2, 6, 5, 4, 0, 4, 7, 3};
  ZC_Insert_Shell(8, points, static_cast<int>(sizeof faces / sizeof faces[0]), faces);
}

// Two cubes side by side in the model segment, with a label.
void buildModel(long modelKey) {
  ZC_Open_Segment_By_Key(modelKey);
  ZC_Set_Color("faces = (diffuse = light blue), edges = black");
  ZC_Open_Segment("left");
  insertCube();
  ZC_Close_Segment();
  ZC_Open_Segment("right");
  const float shift[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1};
  ZC_Append_Modelling_Matrix(shift);
  ZC_Set_Color("faces = orange");
  insertCube();
  ZC_Close_Segment();
  ZC_Open_Segment("label");
  ZC_Insert_Text(1.5f, 1.4f, 0.5f, "two cubes");
  ZC_Close_Segment();
  ZC_Close_Segment();
}

// The file exists and may be read: says why not in the system's words, before the library tries. Not
// opened here: a FIFO is opened once, by the reader, or a writer feeding it would lose its bytes.
bool checkReadable(const std::string& file) {
  if (::access(file.c_str(), R_OK) != 0) {
    std::fprintf(stderr, "zview_example: cannot open %s: %s\n", file.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

// Reads through the view, so that a camera stored in the file becomes the view's camera and the view's
// progress bar follows the reading.
bool readFile(const Options& options, ZBaseModel& model, ZBaseView& view) {
  TerminalProgress progress;
  const std::string& file = options.file;
  const std::string extension = file.substr(file.find_last_of('.') + 1);
  ZInputHandler* handler = ZDB::GetZIOManager()->GetInputHandler(extension.c_str());
  if (handler && !options.quiet) handler->SetInputPercentProgressNoticeCallback(&progress);
  const ZFileInputResult result = model.Read(file.c_str(), &view);
  if (handler) handler->SetInputPercentProgressNoticeCallback(nullptr);
  if (result == InputOK) return true;
  std::fprintf(stderr, "zview_example: %s is %s\n", file.c_str(), inputResultText(result));
  // The reader's own account: what it met, and why and where it stopped.
  if (handler)
    while (const wchar_t* text = handler->GetInputInformation()) std::fprintf(stderr, "  %ls\n", text);
  if (result == InputNotHandled)
    std::fprintf(stderr, "the library reads: %s\n", ZDB::GetZIOManager()->GetInputHandlerTypes());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int parsed = parseArguments(argc, argv, options)) return parsed == 1 ? 0 : 2;
  if (!options.file.empty() && !checkReadable(options.file)) return 1;

  ZC_UnDefine_Error_Handler(&ZC_Report_Error);
  ZC_Define_Error_Handler(&printReport);

  auto db = std::make_unique<ZDB>();
  db->Init();
  auto model = std::make_unique<ZBaseModel>();
  model->Init();

  static unsigned char window;  // any address names the host window
  ZCX_Register_Window(&window, options.width, options.height);
  bool read = true, written = false;
  {
    ZBaseView view(model.get(), nullptr, nullptr, nullptr, &window);
    view.Init();
    ZC_Open_Segment_By_Key(view.GetLightsKey());
    ZC_Insert_Distant_Light(1, 1, -1);
    ZC_Close_Segment();
    view.SetWindowColor(ZPoint(0.85f, 0.9f, 1.0f), false);

    if (options.file.empty()) {
      buildModel(model->GetModelKey());
      ZC_Open_Segment_By_Key(view.GetSceneKey());
      ZC_Set_Camera_By_Volume("perspective", -0.75f, 3.75f, -1.5f, 2.5f);
      ZC_Orbit_Camera(25, 20);
      ZC_Close_Segment();
    } else {
      read = readFile(options, *model, view);
      // A camera stored in the file is kept; otherwise the view shows all of what was read.
      if (read && !view.HasInitialView()) view.FitWorld();
    }
#ifdef ZV_EXAMPLE_WINDOW
    if (read && options.window) read = RunViewWindow(view, options.file, options.quiet);
#endif
    if (read) {
      view.Update();
      errno = 0;
      written = ZCX_Write_Driver_Picture(view.GetDriverPath(), options.picture.c_str()) != 0;
      if (!written)
        std::fprintf(stderr, "zview_example: cannot write the picture %s: %s\n", options.picture.c_str(),
                     errno ? std::strerror(errno) : "the graphics system refused it");
    }
    if (written) {
      // A user's first moves: fit the model, turn to the iso view (eased), undo the turn; a picture
      // after each, beside the main one.
      const std::string& shot = options.picture;
      const bool png = shot.size() > 4 && shot.compare(shot.size() - 4, 4, ".png") == 0;
      const std::string base = png ? shot.substr(0, shot.size() - 4) : shot;
      auto step = [&](const char* name) {
        const std::string path = base + "_" + name + ".png";
        if (!ZCX_Write_Driver_Picture(view.GetDriverPath(), path.c_str())) return false;
        if (!options.quiet) std::printf("picture after %s: %s\n", name, path.c_str());
        return true;
      };
      view.ZoomToExtents();
      view.SetSmoothTransition(true);
      view.SetSmoothTransitionDuration(0.3f);
      bool steps = step("fit");
      view.SetViewMode(7);
      steps = step("iso") && steps;
      view.GetUndoManager()->Undo(1);
      view.Update();
      written = step("undo") && steps;

      // A letter page: the shaded faces as a raster at the paper resolution, edges and text as vectors;
      // the printer is the one the file's extension names.
      const std::string page = options.print.empty() ? base + ".ps" : options.print;
      ZOutputHandlerOptions print;
      print.SetView(&view);
      print.SetWindowWidth(800);
      print.SetWindowHeight(600);
      ZOutputHandler* printer = ZDB::GetZIOManager()->GetOutputHandler(page.c_str());
      const ZFileOutputResult printed = printer ? view.FileOutput(page.c_str(), printer, &print) : OutputNotHandled;
      if (printed == OutputOK) {
        if (!options.quiet) std::printf("print: %s\n", page.c_str());
      } else {
        std::fprintf(stderr, "zview_example: could not print to %s (result %d)\n", page.c_str(),
                     static_cast<int>(printed));
        if (!options.print.empty()) written = false;
      }
    }
    if (written && !options.save.empty()) {
      ZOutputHandler* writer = ZDB::GetZIOManager()->GetOutputHandler(options.save.c_str());
      ZOutputHandlerOptions save;
      save.SetView(&view);
      const ZFileOutputResult saved =
          writer ? view.FileOutput(options.save.c_str(), writer, &save) : OutputNotHandled;
      if (saved == OutputOK) {
        if (!options.quiet) std::printf("saved: %s\n", options.save.c_str());
      } else {
        std::fprintf(stderr, "zview_example: could not save %s (result %d)\n", options.save.c_str(),
                     static_cast<int>(saved));
        written = false;
      }
    }
  }
  ZCX_Register_Window(&window, 0, 0);
  model.reset();
  db.reset();
  if (!written) return 1;
  std::printf("picture: %s (%d x %d pixels)\n", options.picture.c_str(), options.width, options.height);
  return 0;
}
