// Memory running out in any call, on any of its threads, ends that call with its error and leaves the
// model as it was: draws, selection, writes and reads (the STL reader's parse threads, the metafile
// reader's tree) each run in a child process under an address-space limit a little above what the
// process holds, so that their allocations, and the threads they start, fail.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ZDB.h"
#include "io/ZIOManager.h"
#include "support/AddressSpace.h"
#include "support/RecordingErrorHandler.h"
#include "support/Sanitizers.h"
#include "support/TempDir.h"
#include "support/ViewScene.h"
#include "zelvar/zc.h"
#include "zelvar/zc_errors.h"
#include "zelvar/zc_select.h"

namespace {

// What a call did: succeeded, or failed and said that memory ran out.
struct Result {
  bool ok = false;
  bool said = false;
};
using Call = std::function<Result(zvtest::RecordingErrorHandler&)>;

// Whether the graphics system reported memory running out.
bool ranOut(const zvtest::RecordingErrorHandler& errors) {
  for (const auto& e : errors.errors())
    if (e.severity == 2 && e.specific == 14) return true;
  return false;
}

// Whether a reader's or writer's account of its failure says that memory ran out.
bool saysRanOut(ZInputHandler* in) {
  bool said = false;
  while (const wchar_t* text = in->GetInputInformation()) said |= std::wcsstr(text, L"memory") != nullptr;
  return said;
}
bool saysRanOut(ZOutputHandler* out) {
  bool said = false;
  while (const char* text = out->GetOutputInformation()) said |= std::strstr(text, "memory") != nullptr;
  return said;
}

// Reports counted with nothing allocated: a handler that kept their text could itself run out.
int g_errors = 0;
int g_outOfMemory = 0;
void countReport(int, int specific, int severity, int, const char* const*, int, const char* const*) {
  if (severity < 2) return;
  ++g_errors;
  if (specific == 14) ++g_outOfMemory;
}
void countReportsOnly() {
  ZC_UnDefine_Error_Handler(&ZC_Report_Error);
  ZC_Define_Error_Handler(&countReport);
}

// How a child ended.
enum Outcome {
  kFailedCleanly = 0,  // its error, the model as it was, and the same call whole once the limit is lifted
  kSucceeded = 10,     // the call had room enough
  kNoError = 1,        // it failed without saying so
  kModelChanged = 2,   // it failed and left the model changed
  kRedoFailed = 3,     // without the limit the same call failed
  kThrew = 4,          // an exception left the call
};

class OutOfMemory : public zvtest::ViewSceneTest {
 protected:
  // A grid of n x n points as one shell in the model: its draw, selection and writes need tens of MB.
  void grid(int n) {
    std::vector<float> points;
    points.reserve(size_t(n) * n * 3);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) points.insert(points.end(), {float(x) / n, float(y) / n, 0.0f});
    std::vector<int> faces;
    faces.reserve(size_t(n - 1) * (n - 1) * 5);
    for (int y = 0; y + 1 < n; ++y)
      for (int x = 0; x + 1 < n; ++x) {
        const int a = y * n + x;
        faces.insert(faces.end(), {4, a, a + 1, a + n + 1, a + n});
      }
    ZC_Open_Segment_By_Key(model->GetModelKey());
    ZC_Open_Segment("grid");
    ZC_Insert_Shell(n * n, points.data(), int(faces.size()), faces.data());
    ZC_Close_Segment();
    ZC_Close_Segment();
  }

  // What the model holds: every segment and item below it, with each shell's size.
  std::string modelState() const {
    std::string out;
    for (const auto& [type, key] : contents((pathOf(model->GetModelKey()) + "/...").c_str(), "everything")) {
      out += type + " " + std::to_string(key);
      if (type == "shell") {
        int points = 0, list = 0;
        ZC_Show_Shell_Size(key, &points, &list);
        out += " " + std::to_string(points) + "/" + std::to_string(list);
      }
      out += "\n";
    }
    return out;
  }

  // Runs call in a child under a limit of `room` bytes above what the child holds: a failure must say
  // that memory ran out and leave the model as it was, and the call then succeeds without the limit.
  int runCapped(uint64_t room, const Call& call) {
    std::string before;
    std::unique_ptr<zvtest::RecordingErrorHandler> recorder;
    return inChild(room, [&] {
      before = modelState();
      recorder = std::make_unique<zvtest::RecordingErrorHandler>();
    }, [&] {
      zvtest::RecordingErrorHandler& errors = *recorder;
      Result capped;
      try {
        capped = call(errors);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "the call threw %s\n", e.what());
        return int(kThrew);
      } catch (...) {
        return int(kThrew);
      }
      liftLimit();
      if (capped.ok) return int(kSucceeded);
      if (!capped.said) return int(kNoError);
      if (modelState() != before) return int(kModelChanged);
      errors.clear();
      return int(call(errors).ok ? kFailedCleanly : kRedoFailed);
    });
  }

  // Runs body in a child, once prepare has run, under a limit of `room` bytes above what the child
  // then holds; what body returns is the child's exit code.
  static int inChild(uint64_t room, const std::function<void()>& prepare, const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == -1) return -1;
    if (child == 0) {
      alarm(120);  // a hang ends the child and fails the test
      // Threads of small stacks start within the limit, so that allocations also fail inside them.
      pthread_attr_t small;
      pthread_attr_init(&small);
      pthread_attr_setstacksize(&small, size_t(1) << 20);
      pthread_setattr_default_np(&small);
      prepare();
      rlimit limit{};
      getrlimit(RLIMIT_AS, &limit);
      lifted() = limit.rlim_cur;
      limit.rlim_cur = rlim_t(zvtest::AddressSpace() + room);
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(5);
      _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    // A signal (std::terminate's abort, a fault) reads as its number plus 128, as a shell has it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  static rlim_t& lifted() {
    static rlim_t limit = RLIM_INFINITY;
    return limit;
  }
  static void liftLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = lifted();
    setrlimit(RLIMIT_AS, &limit);
  }

  zvtest::TempDir dir;
};

TEST_F(OutOfMemory, EachCallEndsWithItsErrorAndTheModelAsItWas) {
#if defined(ZV_ADDRESS_SANITIZER)
  GTEST_SKIP() << "the instrumented build reserves more address space than the limit";
#endif
  // A picture of 512 x 512 needs 2 MB for its pixels and depth; the grid's draw needs more.
  ZCX_Register_Window(&window, 1024, 1024);
  grid(300);
  view->FitWorld();
  // An ASCII STL file of 120,000 facets, read in pieces on threads of its own.
  {
    std::string text = "solid many\n";
    char facet[256];
    for (int i = 0; i < 40000; ++i) {
      const float x = float(i % 200), y = float(i / 200);
      std::snprintf(facet, sizeof facet,
                    "facet normal 0 0 1\n outer loop\n  vertex %g %g 0\n  vertex %g %g 0\n  vertex %g %g 0\n"
                    " endloop\nendfacet\n",
                    x, y, x + 1, y, x, y + 1);
      text += facet;
    }
    text += "endsolid many\n";
    std::FILE* f = std::fopen(dir.file("many.stl").c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
    std::fclose(f);
  }
  // A metafile of a tree of segments, two below each of eleven levels, a triangle at each leaf, and
  // the grid: its reader builds a tree of lists as wide and deep.
  {
    const long source = ZC_Open_Segment("/metafile source");
    const float corners[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int face[] = {3, 0, 1, 2};
    std::function<void(int)> level = [&](int depth) {
      if (depth == 11) {
        ZC_Insert_Shell(3, corners, 4, face);
        return;
      }
      for (const char* side : {"a", "b"}) {
        ZC_Open_Segment(side);
        level(depth + 1);
        ZC_Close_Segment();
      }
    };
    level(0);
    ZC_Include_Segment_By_Key(model->GetModelKey());
    ZC_Close_Segment();
    ZOutputHandler* out = ZDB::GetZIOManager()->GetOutputHandler("zmf");
    ASSERT_TRUE(out);
    ASSERT_EQ(out->FileOutputByKey(dir.file("tree.zmf").c_str(), source, nullptr), OutputOK);
    ZC_Delete_By_Key(source);
  }
  const std::string driver = view->GetDriverPath();
  ZInputHandler* stl = ZDB::GetZIOManager()->GetInputHandler("stl");
  ZInputHandler* zmf = ZDB::GetZIOManager()->GetInputHandler("zmf");
  ZOutputHandler* stlOut = ZDB::GetZIOManager()->GetOutputHandler("stl");
  ZOutputHandler* plyOut = ZDB::GetZIOManager()->GetOutputHandler("ply");
  ASSERT_TRUE(stl && zmf && stlOut && plyOut);
  auto read = [&](ZInputHandler* handler, const char* name) {
    const bool ok = model->Read(dir.file(name).c_str()) == InputOK;
    return Result{ok, saysRanOut(handler)};
  };
  // Through the model alone, or through the view as a host saves.
  auto write = [&](ZOutputHandler* handler, const char* name, ZBaseView* through) {
    const bool ok = model->Write(dir.file(name).c_str(), through) == OutputOK;
    return Result{ok, saysRanOut(handler)};
  };
  struct Case {
    const char* name;
    Call call;
  };
  const std::vector<Case> cases = {
      {"draw",
       [&](zvtest::RecordingErrorHandler& errors) {
         ZC_Control_Update_By_Key(view->GetViewKey(), "redraw everything");
         ZC_Update_One_Display(driver.c_str());
         if (ranOut(errors)) return Result{false, true};
         // The grid is shown: a draw after one that ran out finds nothing of that one kept half made.
         const unsigned char* px = ZCX_Window_Pixels(&window);
         bool shown = false;
         for (size_t i = 0; px && i < size_t(1024) * 1024 && !shown; ++i) shown = px[i * 4] != px[0];
         return Result{shown, false};
       }},
      {"selection",
       [&](zvtest::RecordingErrorHandler& errors) {
         const int found = ZC_Compute_Selection_By_Area(driver.c_str(), ".", "v", -1, 1, -1, 1);
         return Result{found > 0 && !ranOut(errors), ranOut(errors)};
       }},
      {"STL write", [&](zvtest::RecordingErrorHandler&) { return write(stlOut, "out.stl", nullptr); }},
      {"PLY write", [&](zvtest::RecordingErrorHandler&) { return write(plyOut, "out.ply", view.get()); }},
      {"STL read", [&](zvtest::RecordingErrorHandler&) { return read(stl, "many.stl"); }},
      {"metafile read", [&](zvtest::RecordingErrorHandler&) { return read(zmf, "tree.zmf"); }},
  };
  // From a room where nothing fits up in small steps to one where the call succeeds: the failures
  // land at many points of each call, on the calling thread and on the threads it starts.
  const uint64_t kMB = uint64_t(1) << 20;
  for (const Case& c : cases) {
    int outcome = -1;
    for (uint64_t room = kMB; room <= 300 * kMB && outcome != kSucceeded; room += 2 * kMB) {
      SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(room / kMB) + " MB of room");
      outcome = runCapped(room, c.call);
      if (room == kMB)
        EXPECT_EQ(outcome, kFailedCleanly);
      else
        EXPECT_TRUE(outcome == kFailedCleanly || outcome == kSucceeded) << outcome;
    }
    EXPECT_EQ(outcome, kSucceeded) << c.name;
  }
}

// Teardown, the undo of a read and the report that memory ran out need no memory they might not
// get: 100,000 definitions, each a translated cube, read, drawn and torn down under limits from
// where the read fails early to where it succeeds. Nothing ends the child; a failed read leaves the
// model and the include library as they were.
TEST_F(OutOfMemory, ManyDefinitionsAreReadDrawnAndTornDownUnderAnyLimit) {
#if defined(ZV_ADDRESS_SANITIZER)
  GTEST_SKIP() << "the instrumented build reserves more address space than the limit";
#endif
  constexpr int kDefinitions = 100000;
  struct Format {
    const char* name;
    const char* head;
    const char* definition;  // with the index and the translation's three numbers
    const char* tail;
  };
  const Format formats[] = {
      {"defs.iv", "#Inventor V2.1 ascii\n\nSeparator {\n",
       "DEF D%d Separator { Translation { translation %d %d %d } Cube { } }\n", "}\n"},
      {"defs.wrl", "#VRML V2.0 utf8\n\n",
       "DEF D%d Transform { translation %d %d %d children [ Shape { geometry Box { } } ] }\n", ""},
  };
  const uint64_t kMB = uint64_t(1) << 20;
  for (const Format& f : formats) {
    std::string text = f.head;
    char line[160];
    for (int i = 0; i < kDefinitions; ++i) {
      std::snprintf(line, sizeof line, f.definition, i, i % 100 * 3, i / 100 % 100 * 3, i / 10000 * 3);
      text += line;
    }
    text += f.tail;
    const std::string file = dir.file(f.name);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(out);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), out), text.size());
    std::fclose(out);
    bool failed = false, read = false;
    for (uint64_t room : {32 * kMB, 100 * kMB, 400 * kMB}) {
      SCOPED_TRACE(std::string(f.name) + " with " + std::to_string(room / kMB) + " MB of room");
      int librarySegments = 0, modelItems = 0;
      const int outcome = inChild(room, [&] {
        countReportsOnly();
        librarySegments = ZC_QShow_Existence("?Include Library", "segments");
        modelItems = ZC_Show_Existence_By_Key(model->GetModelKey(), "everything");
      }, [&] {
        const bool whole = model->Read(file.c_str()) == InputOK;
        if (!whole && (ZC_QShow_Existence("?Include Library", "segments") != librarySegments ||
                       ZC_Show_Existence_By_Key(model->GetModelKey(), "everything") != modelItems))
          return 2;
        if (whole) view->FitWorld();
        view->Update();
        view.reset();
        model.reset();
        return whole ? 10 : 0;
      });
      EXPECT_TRUE(outcome == 0 || outcome == 10) << outcome;
      failed |= outcome == 0;
      read |= outcome == 10;
    }
    EXPECT_TRUE(failed && read) << f.name << ": the limits no longer span the read";
  }
}

// A call that finds no memory returns its failure and says why, with no exception thrown at a host
// that catches none; once memory is there again, the next call succeeds.
TEST_F(OutOfMemory, ACallThatRunsOutReturnsItsFailureThroughTheErrors) {
#if defined(ZV_ADDRESS_SANITIZER)
  GTEST_SKIP() << "the instrumented build reserves more address space than the limit";
#endif
  const int outcome = inChild(uint64_t(16) << 20, countReportsOnly, [] {
    char name[64];
    for (long i = 0;; ++i) {
      std::snprintf(name, sizeof name, "/named/segment %ld", i);
      if (ZC_Create_Segment(name) != -1) continue;
      if (g_outOfMemory == 0) return 1;
      liftLimit();
      return ZC_Create_Segment("/named/after") != -1 ? 0 : 2;
    }
  });
  EXPECT_EQ(outcome, 0);
}

}  // namespace

