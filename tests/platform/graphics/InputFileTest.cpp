// A reader's input is a regular file or nothing: folders, FIFOs, devices (also behind a link) and files
// over the limit are refused at once, with the reason in words.
#include "support/TempDir.h"
#include "zelvar/input_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <fstream>
#include <string>

namespace {

TEST(InputFile, OpensRegularFilesAndRefusesEveryOtherKindAtOnce) {
  zvtest::TempDir dir;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file, so all twelve bytes are on disk before any case opens it.
  std::ofstream(dir.file("plain.txt"), std::ios::binary) << "twelve bytes";
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(0, ::mkfifo(dir.file("fifo").c_str(), 0600));
  ASSERT_EQ(0, ::mkdir(dir.file("x.ply").c_str(), 0700));
  ASSERT_EQ(0, ::symlink("/dev/zero", dir.file("zero.obj").c_str()));
  // The relative target resolves against the link's own directory, so the link works wherever the
  // temporary directory is.
  ASSERT_EQ(0, ::symlink("plain.txt", dir.file("link.txt").c_str()));
  struct Case {
    std::string path;
    std::uint64_t limit;
    int code;
    const char* words;
  };
  // The limit is inclusive: the 12-byte file opens with a limit of 12, here through a link, and is
  // refused with 11.
  const Case cases[] = {
      {dir.file("plain.txt"), zelvar::InputFile::kAnySize, 0, ""},
      {dir.file("link.txt"), 12, 0, ""},
      {dir.file("plain.txt"), 11, EFBIG, "is larger than 11 bytes"},
      {dir.file("x.ply"), zelvar::InputFile::kAnySize, EISDIR, "is a folder, not a file"},
      {dir.file("fifo"), zelvar::InputFile::kAnySize, ENODEV, "is a FIFO, not a regular file"},
      {dir.file("zero.obj"), zelvar::InputFile::kAnySize, ENODEV, "is a device, not a regular file"},
      {dir.file("missing"), zelvar::InputFile::kAnySize, ENOENT, "No such file or directory"},
      {"", zelvar::InputFile::kAnySize, ENOENT, "No such file or directory"},
  };
  for (const Case& c : cases) {
    zelvar::InputFile in(c.path.c_str(), c.limit);
    EXPECT_EQ(in.code(), c.code) << c.path;
    EXPECT_EQ(in.error(), c.words) << c.path;
    EXPECT_EQ(in.isOpen(), c.code == 0) << c.path;
    if (c.code) {
      EXPECT_EQ(in.file(), nullptr);
      continue;
    }
    EXPECT_EQ(in.size(), 12u);
    // The thirteenth byte stays zero and ends the string for the comparison below.
    char bytes[13] = {};
    ASSERT_NE(in.file(), nullptr);
    EXPECT_EQ(std::fread(bytes, 1, 12, in.file()), 12u);
    EXPECT_STREQ(bytes, "twelve bytes");
  }
}

TEST(InputFile, ReleasedStreamBelongsToTheCaller) {
  zvtest::TempDir dir;
  std::ofstream(dir.file("a"), std::ios::binary) << "abc";
  std::FILE* f = nullptr;
  {
    zelvar::InputFile in(dir.file("a").c_str());
    // The reader is destroyed at the closing brace, so the read further down works only if its
    // destructor leaves a released stream open.
    f = in.releaseFile();
  }
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 'a');
  std::fclose(f);
}

}  // namespace
