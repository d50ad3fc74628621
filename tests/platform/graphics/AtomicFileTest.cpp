// A file is replaced whole or not at all: failed, abandoned and refused writes keep the old file.
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"
#include "zelvar/atomic_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using zvtest::slurp;

namespace fs = std::filesystem;

void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

size_t entries(const std::string& dir) {
  size_t n = 0;
  for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++n;
  return n;
}

class AtomicFileTest : public ::testing::Test {
 protected:
  zvtest::TempDir dir;
  const std::string target = dir.file("scene.bin");
  const std::string old = "the old file, whole\n";
};

TEST_F(AtomicFileTest, CommitReplacesTheFileAndKeepsItsMode) {
  put(target, old);
  chmod(target.c_str(), 0640);
  {
    zelvar::AtomicFile f(target.c_str());
    ASSERT_NE(nullptr, f.file());
    EXPECT_EQ(old, slurp(target));  // nothing visible before the commit
    EXPECT_TRUE(f.write("new", 3));
    std::fputs(" bytes", f.file());
    EXPECT_TRUE(f.commit());
  }
  EXPECT_EQ("new bytes", slurp(target));
  struct stat st;
  ASSERT_EQ(0, stat(target.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_EQ(1u, entries(dir.path()));

  const std::string fresh = dir.file("fresh.bin");
  zelvar::AtomicFile f(fresh.c_str());
  EXPECT_TRUE(f.write("x", 1) && f.commit());
  EXPECT_EQ("x", slurp(fresh));
}

TEST_F(AtomicFileTest, FailedOrAbandonedWritesKeepTheOldFileByteForByte) {
  put(target, old);
  {
    zelvar::AtomicFile abandoned(target.c_str());
    abandoned.write("half", 4);
  }
  EXPECT_EQ(old, slurp(target));
  EXPECT_EQ(1u, entries(dir.path()));

  const std::string big(64 * 1024, 'x');
  {
    zvtest::FileSizeLimit limit(1000);
    zelvar::AtomicFile f(target.c_str());
    ASSERT_NE(nullptr, f.file());
    f.write(big.data(), big.size());
    EXPECT_FALSE(f.commit());
    EXPECT_EQ(EFBIG, f.error());
  }
  EXPECT_EQ(old, slurp(target));
  EXPECT_EQ(1u, entries(dir.path()));

  // Failed writes through the stream itself count too.
  {
    zvtest::FileSizeLimit limit(1000);
    zelvar::AtomicFile f(target.c_str());
    std::fwrite(big.data(), 1, big.size(), f.file());
    EXPECT_FALSE(f.commit());
  }
  EXPECT_EQ(old, slurp(target));
  EXPECT_EQ(1u, entries(dir.path()));
}

// With SIGXFSZ at its default, as a host leaves it: a write past the limit, through write() or the
// stream, fails with EFBIG before the kernel would signal, and the process goes on.
TEST_F(AtomicFileTest, WritesPastTheFileSizeLimitFailBeforeTheSignal) {
  put(target, old);
  const std::string big(64 * 1024, 'x');
  for (bool throughStream : {false, true}) {
    SCOPED_TRACE(throughStream ? "through the stream" : "through write()");
    EXPECT_EQ("", zvtest::InChildUnderFileSizeLimit(1000, [&] {
      zelvar::AtomicFile f(target.c_str());
      if (!f.file()) return 2;
      // Up to the limit itself is allowed.
      if (!f.write(big.data(), 1000)) return 3;
      if (throughStream) {
        for (int i = 0; i < 100; ++i) std::fprintf(f.file(), "%s", "more bytes ");
      } else if (f.write(big.data(), big.size())) {
        return 4;
      }
      return !f.commit() && f.error() == EFBIG ? 0 : 5;
    }));
    EXPECT_EQ(old, slurp(target));
    EXPECT_EQ(1u, entries(dir.path()));
  }
}

TEST_F(AtomicFileTest, RefusedTargetsAndLinks) {
  zelvar::AtomicFile missingFolder(dir.file("no/such/folder.bin").c_str());
  EXPECT_EQ(nullptr, missingFolder.file());
  EXPECT_FALSE(missingFolder.write("x", 1));
  EXPECT_FALSE(missingFolder.commit());
  EXPECT_NE(0, missingFolder.error());
  zelvar::AtomicFile folder(dir.path().c_str());
  EXPECT_EQ(nullptr, folder.file());
  EXPECT_EQ(EISDIR, folder.error());

  // Through a link the linked file is replaced and the link stays.
  put(target, old);
  const std::string link = dir.file("link.bin");
  ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
  zelvar::AtomicFile f(link.c_str());
  EXPECT_TRUE(f.write("new", 3) && f.commit());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ("new", slurp(target));
}

}  // namespace
