// What every reader promises through its handler: an input that is not a regular file (a folder, a
// FIFO, a device behind a link) is refused at once with the reason.
#include "io/ZIOHandler.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "io/ZIOManager.h"
#include "support/ModelTest.h"
#include "support/TempDir.h"

namespace {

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

}  // namespace
