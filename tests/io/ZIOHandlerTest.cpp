// What every reader promises through its handler: an input that is not a regular file (a folder, a
// FIFO, a device behind a link) is refused at once with the reason, and progress runs once from 0 to
// 1 by the bytes read, ending also when the read fails. And what the writers promise: a file that
// cannot be written is named with the system's reason.
#include "io/ZIOHandler.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/ZBaseView.h"
#include "io/ZIOManager.h"
#include "support/ModelTest.h"
#include "support/TempDir.h"
#include "zelvar/zc.h"

namespace {

class RecordedPercent : public ZIOPercentNoticeCallback {
 public:
  void Notice(float percent) override { seen.push_back(percent); }
  std::vector<float> seen;
};

// Opens the FIFO's other end if the read is still waiting after a while, so that a reader that
// blocks in open fails the test instead of hanging it.
class FifoWatch {
 public:
  explicit FifoWatch(std::string fifo) : m_Fifo(std::move(fifo)), m_Thread([this] { Watch(); }) {}
  ~FifoWatch() {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Done = true;
    }
    m_Wake.notify_all();
    m_Thread.join();
  }
  bool Blocked() const { return m_Blocked; }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_Wake.wait_for(lock, std::chrono::seconds(10), [this] { return m_Done; })) return;
    const int fd = ::open(m_Fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      m_Blocked = true;
      ::close(fd);
    }
  }
  std::string m_Fifo;
  std::mutex m_Mutex;
  std::condition_variable m_Wake;
  bool m_Done = false;
  std::atomic<bool> m_Blocked{false};
  std::thread m_Thread;
};

std::string AllInformation(ZInputHandler* handler) {
  std::string all;
  while (const wchar_t* text = handler->GetInputInformation())
    for (const wchar_t* p = text; *p; ++p) all += char(*p < 128 ? *p : '?');
  return all;
}

class ReaderContract : public zvtest::ModelTest {};

TEST_F(ReaderContract, FoldersFifosAndDevicesAreRefusedAtOnceWithTheReason) {
  zvtest::TempDir dir;
  struct Format {
    const char* extension;
    bool streams;    // reads a FIFO as a stream
    bool explains;   // puts the reason in its information text
  };
  const Format formats[] = {{"stl", false, true}, {"ply", false, true}, {"obj", false, true}, {"pts", false, true},
                            {"ptx", false, true}, {"xyz", false, true}, {"iv", false, true},  {"wrl", false, true},
                            {"gif", false, true}, {"png", false, true}, {"zmf", false, false}, {"zsf", true, false}};
  struct Kind {
    const char* name;
    const char* reason;
  };
  const Kind kinds[] = {{"folder", "is a folder"}, {"fifo", "is a FIFO"}, {"zero", "is a device"}};
  for (const Format& f : formats) {
    ZInputHandler* handler = ZDB::GetZIOManager()->GetInputHandler(f.extension);
    ASSERT_NE(handler, nullptr) << f.extension;
    for (const Kind& k : kinds) {
      if (f.streams && std::string(k.name) == "fifo") continue;
      const std::string path = dir.file(std::string(k.name) + "." + f.extension);
      const int made = std::string(k.name) == "folder" ? ::mkdir(path.c_str(), 0700)
                       : std::string(k.name) == "fifo" ? ::mkfifo(path.c_str(), 0600)
                                                       : ::symlink("/dev/zero", path.c_str());
      ASSERT_EQ(0, made) << path;
      ZFileInputResult result;
      {
        FifoWatch watch(path);
        result = model->Read(path.c_str());
        EXPECT_FALSE(watch.Blocked()) << path << " waited for a writer";
      }
      EXPECT_NE(result, InputOK) << path;
      const std::string information = AllInformation(handler);
      if (f.explains) {
        EXPECT_NE(information.find(k.reason), std::string::npos) << path << ": " << information;
      }
    }
  }
}

// ---- progress ------------------------------------------------------------------------------------

void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string BinaryStl(int triangles) {
  std::string b(80, '\0');
  const uint32_t n = uint32_t(triangles);
  b.append(reinterpret_cast<const char*>(&n), 4);
  for (int i = 0; i < triangles; ++i) {
    const float x = float(i % 300) * 3.f, y = float(i / 300) * 3.f;
    const float v[12] = {0, 0, 1, x, y, 0, x + 1, y, 0, x, y + 1, 0};
    b.append(reinterpret_cast<const char*>(v), sizeof v);
    b.append(2, '\0');
  }
  return b;
}

std::string Lines(int count, const char* format) {
  std::string text;
  char line[128];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, format, i % 100, (i / 100) % 100, i / 10000);
    text += line;
  }
  return text;
}

TEST_F(ReaderContract, ProgressRunsOnceFromZeroToOneByTheBytesRead) {
  zvtest::TempDir dir;
  // Files of a few megabytes for the readers that take a file in pieces, small ones for the rest.
  Put(dir.file("big.stl"), BinaryStl(60000));
  Put(dir.file("small.stl"), "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                             "endloop\nendfacet\nendsolid s\n");
  Put(dir.file("big.xyz"), Lines(120000, "%d.5 %d.25 %d.125\n"));
  Put(dir.file("big.obj"), Lines(60000, "v %d %d %d\n") + "f 1 2 3\nf 4 5 6\n");
  Put(dir.file("small.ply"), "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                             "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                             "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
  Put(dir.file("big.iv"), "#Inventor V2.1 ascii\nSeparator {\nCoordinate3 { point [\n" +
                              Lines(60000, "%d %d %d,\n") + "] }\nIndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }\n}\n");
  Put(dir.file("big.wrl"), "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [\n" +
                               Lines(60000, "%d %d %d,\n") + "] } coordIndex [ 0, 1, 2, -1 ] } }\n");
  Put(dir.file("empty.stl"), "");
  Put(dir.file("cut.ply"), "ply\nformat ascii 1.0\nelement vertex 3\n");
  // A ZSF and a ZMF of a square, by the library's own writers.
  insertSquare();
  ASSERT_EQ(OutputOK, model->Write(dir.file("square.zsf").c_str()));
  ASSERT_EQ(OutputOK, model->Write(dir.file("square.zmf").c_str()));

  // Notices between 0 and 1: a step per piece the reader takes (a binary STL takes a batch of
  // triangles at once).
  struct Case {
    const char* file;
    size_t minimumSteps;
  };
  const Case cases[] = {{"big.stl", 2},   {"small.stl", 0}, {"big.xyz", 20}, {"big.obj", 4},
                        {"small.ply", 0}, {"big.iv", 4},    {"big.wrl", 4},  {"square.zsf", 1},
                        {"square.zmf", 0}, {"empty.stl", 0}, {"cut.ply", 0},  {"missing.obj", 0}};
  for (const Case& c : cases) {
    const std::string path = dir.file(c.file);
    const std::string extension = path.substr(path.rfind('.') + 1);
    ZInputHandler* handler = ZDB::GetZIOManager()->GetInputHandler(extension.c_str());
    ASSERT_NE(handler, nullptr) << c.file;
    RecordedPercent recorded;
    handler->SetInputPercentProgressNoticeCallback(&recorded);
    model->Read(path.c_str());
    handler->SetInputPercentProgressNoticeCallback(nullptr);
    const std::vector<float>& seen = recorded.seen;
    ASSERT_GE(seen.size(), 2u) << c.file;
    EXPECT_EQ(seen.front(), 0.0f) << c.file;
    EXPECT_EQ(seen.back(), 1.0f) << c.file;
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << c.file;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0.0f), 1) << c.file;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1.0f), 1) << c.file;
    EXPECT_GE(seen.size() - 2, c.minimumSteps) << c.file;
  }
}

// ---- writing -------------------------------------------------------------------------------------

class WriterContract : public zvtest::ModelTest {};

// Every writer, of models, prints and images, names the file and the system's reason; a model writer
// given no segment says so.
TEST_F(WriterContract, AFileThatCannotBeWrittenIsNamedWithTheSystemsReason) {
  zvtest::TempDir dir;
  insertSquare();
  ZBaseView* view = makeView("writers");
  ZC_Open_Segment("/images");
  const unsigned char pixels[12] = {};
  const long image = ZC_Insert_Image(0, 0, 0, "rgb", 2, 2, pixels);
  ZC_Close_Segment();
  Put(dir.file("plain"), "x");
  struct Case {
    const char* name;
    const char* reason;
  };
  const Case cases[] = {{"missing/a", "No such file or directory"},
                        {"plain/a", "Not a directory"},
                        {"folder", "Is a directory"}};
  for (const char* format : {"stl", "obj", "ply", "zsf", "zmf", "ps", "png", "tiff"}) {
    const bool picture = !std::strcmp(format, "png") || !std::strcmp(format, "tiff");
    const bool print = !std::strcmp(format, "ps");
    ZOutputHandler* writer = ZDB::GetZIOManager()->GetOutputHandler(format);
    ASSERT_NE(writer, nullptr) << format;
    ASSERT_EQ(0, ::mkdir(dir.file(std::string("folder.") + format).c_str(), 0700));
    for (const Case& c : cases) {
      const std::string path = dir.file(std::string(c.name) + "." + format);
      ZOutputHandlerOptions options;
      options.SetView(view);
      const ZFileOutputResult result =
          picture ? writer->FileOutputFromImageKey(path.c_str(), image, &options)
          : print ? writer->FileOutputByKey(path.c_str(), view->GetSceneKey(), &options)
                  : writer->FileOutputByKey(path.c_str(), model->GetModelKey(), &options);
      EXPECT_NE(OutputOK, result) << path;
      std::string information;
      while (const char* text = writer->GetOutputInformation()) information += std::string(text) + "\n";
      EXPECT_NE(information.find(path + ": " + c.reason), std::string::npos) << path << ": " << information;
    }
  }
  const std::pair<const char*, const char*> named[] = {
      {"stl", "STL"}, {"obj", "OBJ"}, {"zsf", "ZSF"}, {"zmf", "ZMF"}};
  for (const auto& format : named) {
    ZOutputHandler* writer = ZDB::GetZIOManager()->GetOutputHandler(format.first);
    const std::string path = dir.file(std::string("a.") + format.first);
    ZOutputHandlerOptions options;
    EXPECT_EQ(OutputFail, writer->FileOutputByKey(path.c_str(), -1L, &options)) << format.first;
    const char* text = writer->GetOutputInformation();
    EXPECT_EQ(std::string("Cannot write ") + format.second + " file " + path + ": the key names no segment",
              text ? text : "");
  }
}

// A reader and a writer that build part of what they read or write and then run out of memory.
class Exhausted : public ZInputHandler {
 public:
  const char* GetInputName() override { return "Exhausted"; }
  void RegisterInputHandlerTypes() override {}
  ZInputHandlerStyle GetInputStyle() override { return ZInputHandlerStyleModel; }
  const char* GetInputTypesString() override { return "oom"; }
  ZFileInputResult FileInputByKey(const wchar_t*, long key, ZInputHandlerOptions*) override {
    ZC_Open_Segment_By_Key(key);
    ZC_Open_Segment("read part");
    ZC_Insert_Line(0, 0, 0, 1, 1, 1);
    ZC_Include_Segment("?Include Library/oom definition");
    ZC_Open_Segment("deeper");
    throw std::bad_alloc();
  }
};
class ExhaustedWriter : public ZOutputHandler {
 public:
  const char* GetOutputName() override { return "ExhaustedWriter"; }
  void RegisterOutputHandlerTypes() override {}
  const char* GetOutputTypesString() override { return "oom"; }
  ZOutputHandlerStyle GetOutputStyle() override { return ZOutputHandlerStyleModel; }
  ZFileOutputResult FileOutputByKey(const wchar_t*, long, ZOutputHandlerOptions*) override { throw std::bad_alloc(); }
};

// An allocation that fails ends the read or the write with the handler's failure and a note, never
// the process; the read takes back what it added, so the model, the include library and the open
// segments are as they were.
TEST_F(ReaderContract, AReadOrWriteThatRunsOutOfMemoryFailsAndLeavesTheModelAsItWas) {
  const long key = model->GetModelKey();
  ZC_Open_Segment_By_Key(key);
  ZC_Insert_Line(0, 0, 0, 2, 2, 2);
  ZC_Close_Segment();
  auto below = [key] {
    ZC_Open_Segment_By_Key(key);
    ZC_Begin_Contents_Search("...", "everything");
    int n = 0;
    char type[64];
    long found = -1;
    while (ZC_Find_Contents(type, &found)) ++n;
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    return n;
  };
  const int before = below();
  int open = 0, now = 0;
  ZC_Show_Open_Segment_Count(&open);
  Exhausted reader;
  ZInputHandler& in = reader;
  EXPECT_EQ(InputFail, in.FileInputByKey("a.oom", key, nullptr));
  EXPECT_NE(AllInformation(&reader).find("ran out of memory"), std::string::npos);
  EXPECT_EQ(before, below());
  EXPECT_EQ(0, ZC_QShow_Existence("?Include Library/oom definition", "self"));
  ZC_Show_Open_Segment_Count(&now);
  EXPECT_EQ(open, now);
  ExhaustedWriter writer;
  ZOutputHandler& out = writer;
  EXPECT_EQ(OutputFail, out.FileOutputByKey("a.oom", key, nullptr));
  std::string information;
  while (const char* text = writer.GetOutputInformation()) information += text;
  EXPECT_NE(information.find("ran out of memory"), std::string::npos);
}

}  // namespace
