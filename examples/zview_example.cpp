// The example host: the library's global object, a model (read from a file named on the command line,
// or built here), one view on an offscreen window, an update, and what the command line asks for: the
// picture (PNG, JPEG or PPM by extension), the view printed in two passes (PostScript, HP-GL/2, CGM or
// PDF by extension), the model saved. It is also a small tool: `zview_example --help`.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zview/core/ZBaseModel.h>
#include <zview/core/ZBaseView.h>
#include <zview/core/ZDB.h>
#include <zview/foundation/Z_UTF8.h>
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
    "Reads FILE (a ZSF scene or another format the library reads) or builds two cubes, draws it\n"
    "in an offscreen view fitted to what was read, and writes what the options ask for. With none\n"
    "of -o, --save, --print and --window it writes the picture to zview_example.png in $TMPDIR or /tmp.\n"
    "\n"
    "  -o, --output PICTURE  writes the picture: PNG, JPEG or PPM by the extension (.png, .jpg, .jpeg, .ppm)\n"
    "  -s, --size WxH        picture size in pixels (default: 800x600)\n"
    "      --save FILE       saves the model in the format of FILE's extension\n"
    "      --print FILE      prints the view to a letter page in the format of FILE's extension\n"
    "      --window          shows the view in an X window first: left drag orbits, middle drag pans, the\n"
    "                        wheel zooms, f fits, z/Z undo/redo the camera, q quits; the outputs asked\n"
    "                        for follow with the camera left there\n"
    "  -q, --quiet           no progress on standard error; of a failed write only its reason\n"
    "  -h, --help            this text\n"
    "      --version         the library's version\n";

struct Options {
  std::string file, picture, save, print;
  int width = 800, height = 600;
  bool quiet = false, window = false, help = false;
};

// 0: run, 1: done (version printed), 2: usage error. Help is printed by the caller, once the I/O
// manager can say which formats there are.
int parseArguments(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 < argc) return argv[++i];
      std::fprintf(stderr, "zview_example: %s needs %s\n", a.c_str(), what);
      return nullptr;
    };
    if (a == "-h" || a == "--help") {
      o.help = true;
      return 0;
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
  // A run that asks for nothing still shows something; a window run shows its picture on the screen.
  if (o.picture.empty() && o.save.empty() && o.print.empty() && !o.window) {
    const char* dir = std::getenv("TMPDIR");
    o.picture = std::string(dir && *dir ? dir : "/tmp") + "/zview_example.png";
  }
  return 0;
}

bool endsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() > n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// The graphics system writes these by the name's ending; any other name would get PNG bytes under a
// name that promises something else.
bool isPictureName(const std::string& name) {
  return endsWith(name, ".png") || endsWith(name, ".jpg") || endsWith(name, ".jpeg") || endsWith(name, ".ppm");
}

// The extensions of a types text (";a;b;") whose output handlers are of the style, blank-separated.
std::string outputTypes(ZOutputHandlerStyle style) {
  ZIOManager* io = ZDB::GetZIOManager();
  std::string list, types = io->GetOutputHandlerTypes();
  for (size_t at = 0; (at = types.find(';', at)) != std::string::npos && at + 1 < types.size();) {
    const size_t end = types.find(';', at + 1);
    const std::string type = types.substr(at + 1, end - at - 1);
    at = end;
    ZOutputHandler* handler = io->GetOutputHandler(type.c_str());
    if (handler && handler->GetOutputStyle() == style) list += (list.empty() ? "" : " ") + type;
  }
  return list;
}

std::string inputTypes() {
  std::string list = ZDB::GetZIOManager()->GetInputHandlerTypes();
  for (char& c : list)
    if (c == ';') c = ' ';
  const size_t first = list.find_first_not_of(' '), last = list.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : list.substr(first, last - first + 1);
}

void printUsage() {
  std::fputs(kUsage, stdout);
  std::printf("\nFormats by extension, as the library has them:\n  FILE     %s\n  --save   %s\n  --print  %s\n"
              "  -o       png jpg jpeg ppm\n",
              inputTypes().c_str(), outputTypes(ZOutputHandlerStyleModel).c_str(),
              outputTypes(ZOutputHandlerStyleHardcopy).c_str());
}

// The handler that writes the name as the option promises (a model for --save, a page for --print),
// or null after saying which extensions there are.
ZOutputHandler* writerFor(const std::string& name, ZOutputHandlerStyle style, const char* option, const char* verb) {
  ZOutputHandler* handler = ZDB::GetZIOManager()->GetOutputHandler(name.c_str());
  if (handler && handler->GetOutputStyle() == style) return handler;
  std::fprintf(stderr, "zview_example: cannot %s %s: %s writes %s\n", verb, name.c_str(), option,
               outputTypes(style).c_str());
  return nullptr;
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

const char* outputResultText(ZFileOutputResult r) {
  switch (r) {
    case OutputOK: return "written";
    case OutputVersionMismatch: return "refused: the format's version does not match";
    case OutputFail: return "the write failed";
    case OutputNotHandled: return "a format the library does not write";
    case OutputBadFileName: return "not a usable file name";
    case OutputBadOptions: return "refused with these options";
  }
  return "not written";
}

// Writes through the view and says in words why a write failed, with the writer's own account; quiet,
// only its last text, which says why it stopped (the others are notes such as what it was exporting).
// A writer that left part of the scene out still writes the file, and fails: said as such.
bool writeFile(ZBaseView& view, const std::string& name, ZOutputHandler* writer, ZOutputHandlerOptions& options,
               const char* done, bool quiet) {
  struct stat before;
  const bool existed = ::stat(name.c_str(), &before) == 0;
  const ZFileOutputResult result = view.FileOutput(name.c_str(), writer, &options);
  if (result == OutputOK) {
    if (!quiet) std::printf("%s: %s\n", done, name.c_str());
    return true;
  }
  struct stat after;
  const bool written = result == OutputFail && ::stat(name.c_str(), &after) == 0 && S_ISREG(after.st_mode) &&
                       (!existed || after.st_ino != before.st_ino || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
                        after.st_mtim.tv_nsec != before.st_mtim.tv_nsec);
  if (written)
    std::fprintf(stderr, "zview_example: could not %s all of the scene: %s holds part of it\n",
                 std::strcmp(done, "saved") == 0 ? "save" : "print", name.c_str());
  else
    std::fprintf(stderr, "zview_example: %s was not written: %s\n", name.c_str(), outputResultText(result));
  std::vector<std::string> account;
  while (const char* text = writer->GetOutputInformation()) account.emplace_back(text);
  for (size_t i = quiet && !account.empty() ? account.size() - 1 : 0; i < account.size(); ++i)
    std::fprintf(stderr, "  %s\n", account[i].c_str());
  return false;
}

// The folder an output goes to exists and may be written: says why not in the system's words, before
// anything is read or drawn, as checkReadable does for the input.
bool checkWritable(const std::string& file, const char* verb) {
  const size_t slash = file.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  struct stat st;
  int error = 0;
  if (::stat(folder.c_str(), &st) != 0)
    error = errno;
  else if (!S_ISDIR(st.st_mode))
    error = ENOTDIR;
  else if (::access(folder.c_str(), W_OK | X_OK) != 0)
    error = errno;
  if (!error) return true;
  std::fprintf(stderr, "zview_example: cannot %s %s: %s\n", verb, file.c_str(), std::strerror(error));
  return false;
}

// Errors reported so far: a step that adds one has failed, and says why in the report.
int g_errors = 0;
// Calls that ran out of memory: the graphics system ends the call and goes on, and a draw that ended
// so leaves no whole picture.
int g_outOfMemory = 0;
constexpr int kOutOfMemory = 14;  // the graphics system's "memory ran out"

void printReport(int category, int specific, int severity, int count, const char* const* msgs, int,
                 const char* const*) {
  static const char* const kSeverity[] = {"note", "warning", "error", "fatal error"};
  if (severity >= 2) ++g_errors;
  if (severity >= 2 && specific == kOutOfMemory) ++g_outOfMemory;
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

// The file exists, may be read and is no folder: says why not in the system's words, before the library
// tries (a folder passes access(), and not every reader says why it refuses one). Not opened here: a
// FIFO is opened once, by the reader, or a writer feeding it would lose its bytes.
bool checkReadable(const std::string& file) {
  struct stat st;
  if (::access(file.c_str(), R_OK) != 0 || ::stat(file.c_str(), &st) != 0) {
    std::fprintf(stderr, "zview_example: cannot open %s: %s\n", file.c_str(), std::strerror(errno));
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "zview_example: cannot read %s: %s\n", file.c_str(), std::strerror(EISDIR));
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
  // The reader's own account: what it met and left out, and why and where it stopped. As UTF-8:
  // "%ls" prints nothing of a line with a character the C locale cannot convert (a file name's "é").
  auto account = [handler] {
    if (handler)
      while (const wchar_t* text = handler->GetInputInformation()) std::fprintf(stderr, "  %s\n", Z_UTF8(text).text());
  };
  if (result == InputOK) {
    if (!options.quiet) account();
    return true;
  }
  std::fprintf(stderr, "zview_example: %s is %s\n", file.c_str(), inputResultText(result));
  account();
  if (result == InputNotHandled)
    std::fprintf(stderr, "the library reads: %s\n", ZDB::GetZIOManager()->GetInputHandlerTypes());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int parsed = parseArguments(argc, argv, options)) return parsed == 1 ? 0 : 2;
  if (!options.help && !options.picture.empty() && !isPictureName(options.picture)) {
    std::fprintf(stderr, "zview_example: cannot write the picture %s: its extension must be .png, .jpg, .jpeg or .ppm\n",
                 options.picture.c_str());
    return 2;
  }
  if (!options.help && !options.file.empty() && !checkReadable(options.file)) return 1;

  ZC_UnDefine_Error_Handler(&ZC_Report_Error);
  ZC_Define_Error_Handler(&printReport);

  auto db = std::make_unique<ZDB>();
  db->Init();
  if (options.help) {
    printUsage();
    return 0;
  }
  // Refused before anything is read or drawn.
  ZOutputHandler* saver = nullptr;
  ZOutputHandler* printer = nullptr;
  if (!options.save.empty() && !(saver = writerFor(options.save, ZOutputHandlerStyleModel, "--save", "save"))) return 2;
  if (!options.print.empty() && !(printer = writerFor(options.print, ZOutputHandlerStyleHardcopy, "--print", "print to")))
    return 2;
  if ((saver && !checkWritable(options.save, "save")) || (printer && !checkWritable(options.print, "print to")))
    return 1;
  auto model = std::make_unique<ZBaseModel>();
  model->Init();

  static unsigned char window;  // any address names the host window
  ZCX_Register_Window(&window, options.width, options.height);
  bool ok = true;
  {
    ZBaseView view(model.get(), nullptr, nullptr, nullptr, &window);
    view.Init();
    view.SetWindowColor(ZPoint(0.85f, 0.9f, 1.0f), false);

    if (options.file.empty()) {
      buildModel(model->GetModelKey());
      view.SetRenderMode(9, false);  // the cubes' edges drawn too
      ZC_Open_Segment_By_Key(view.GetSceneKey());
      ZC_Set_Camera_By_Volume("perspective", -0.75f, 3.75f, -1.5f, 2.5f);
      ZC_Orbit_Camera(25, 20);
      ZC_Close_Segment();
    } else {
      ok = readFile(options, *model, view);
      // A camera stored in the file is kept; otherwise the view shows all of what was read.
      if (ok && !view.HasInitialView()) {
        const int before = g_errors;
        view.FitWorld();
        // A scene the view cannot be fitted to would be drawn from wherever the camera was.
        if (g_errors != before) {
          std::fprintf(stderr, "zview_example: cannot fit the view to %s\n", options.file.c_str());
          ok = false;
        }
      }
    }
#ifdef ZV_EXAMPLE_WINDOW
    if (ok && options.window) ok = RunViewWindow(view, options.file, options.quiet);
#endif
    if (ok && !options.picture.empty()) {
      view.Update();
      // The window's pixels or the draw itself.
      if (g_outOfMemory) {
        const char* what = options.file.empty() ? "the cubes" : options.file.c_str();
        std::fprintf(stderr, "zview_example: cannot draw %s: memory ran out\n", what);
        ok = false;
      }
    }
    if (ok && !options.picture.empty()) {
      errno = 0;
      ok = ZCX_Write_Driver_Picture(view.GetDriverPath(), options.picture.c_str()) != 0;
      if (!ok)
        std::fprintf(stderr, "zview_example: cannot write the picture %s: %s\n", options.picture.c_str(),
                     errno ? std::strerror(errno) : "the graphics system refused it");
    }
    if (ok && printer) {
      // The shaded faces as a raster at the paper resolution, edges and text as vectors, on a letter
      // page; the window's size gives the printed view its aspect.
      ZOutputHandlerOptions print;
      print.SetView(&view);
      print.SetWindowWidth(static_cast<float>(options.width));
      print.SetWindowHeight(static_cast<float>(options.height));
      ok = writeFile(view, options.print, printer, print, "print", options.quiet);
    }
    if (ok && saver) {
      ZOutputHandlerOptions save;
      save.SetView(&view);
      ok = writeFile(view, options.save, saver, save, "saved", options.quiet);
    }
  }
  ZCX_Register_Window(&window, 0, 0);
  model.reset();
  db.reset();
  // Whatever ran out of memory has said so; the run did not do all it was asked.
  if (!ok || g_outOfMemory) return 1;
  if (!options.picture.empty())
    std::printf("picture: %s (%d x %d pixels)\n", options.picture.c_str(), options.width, options.height);
  return 0;
}
