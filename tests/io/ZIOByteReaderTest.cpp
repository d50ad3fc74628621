// The byte reader over files of every size against its buffer: what Peek hands out is the file's
// bytes, whether the buffer is smaller than the file, grows for a long peek, or the end was reached
// and a seek goes back.
#include "io/detail/ZIOByteReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "io/detail/ZIOWordReader.h"
#include "support/TempDir.h"

namespace {

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char('a' + (i * 7 + i / 13) % 26);
  return bytes;
}

void Write(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

TEST(ZIOByteReader, PeeksGiveTheFileWhateverTheBuffer) {
  zvtest::TempDir dir;
  const size_t sizes[] = {0, 1, 700, 8192, 20000, 300000};
  for (size_t size : sizes) {
    const std::string bytes = Pattern(size), path = dir.file("f" + std::to_string(size));
    Write(path, bytes);
    zv_io::ZIOByteReader in;
    ASSERT_TRUE(in.Open(path)) << size;
    EXPECT_EQ(in.Size(), size);
    // Steps of several lengths, one longer than any buffer the reader starts with.
    const size_t steps[] = {1, 4097, 333, 200000, 65536};
    std::string read;
    for (size_t i = 0; !in.AtEnd(); ++i) {
      const size_t want = steps[i % 5];
      size_t got = 0;
      const unsigned char* p = in.Peek(want, &got);
      ASSERT_EQ(got, std::min(want, size_t(in.Left()))) << size;
      read.append(reinterpret_cast<const char*>(p), got);
      in.Advance(got);
    }
    EXPECT_EQ(read, bytes) << size;
    // Past the end nothing more comes; a seek back reads the file again.
    size_t got = 1;
    in.Peek(10, &got);
    EXPECT_EQ(got, 0u);
    if (size < 10) continue;
    ASSERT_TRUE(in.Seek(size - 10));
    in.Peek(10, &got);
    EXPECT_EQ(got, 10u);
    ASSERT_TRUE(in.Seek(0));
    const unsigned char* p = in.Peek(10, &got);
    ASSERT_EQ(got, 10u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 10), bytes.substr(0, 10)) << size;
  }
}

TEST(ZIOByteReader, LinesOfASmallFile) {
  zvtest::TempDir dir;
  const std::string path = dir.file("lines.txt");
  Write(path, "first\r\n\nthird without end");
  for (bool regular : {false, true}) {
    zv_io::ZIOByteReader in;
    ASSERT_TRUE(regular ? in.OpenRegular(path, 1000) : in.Open(path));
    std::string scratch, lines;
    const char* line;
    size_t length;
    while (zv_io::PeekLine(in, &line, &length, &scratch)) lines += "[" + std::string(line, length) + "]";
    EXPECT_EQ(lines, "[first][][third without end]");
  }
}

// A file cut short after it was opened ends where it now ends: the size it had is not waited for,
// and line reading stops instead of giving empty lines for ever.
TEST(ZIOByteReader, AFileCutShortWhileReadEndsWhereItEnds) {
  zvtest::TempDir dir;
  const std::string path = dir.file("shrinks.txt");
  std::string text;
  for (int i = 0; i < 30000; ++i) text += "line " + std::to_string(i) + "\n";
  Write(path, text);
  zv_io::ZIOByteReader in;
  ASSERT_TRUE(in.Open(path));
  ASSERT_EQ(0, ::truncate(path.c_str(), 1000));
  std::string line;
  size_t lines = 0;
  while (zv_io::ReadLine(in, &line) && lines < 100000) ++lines;
  EXPECT_TRUE(in.AtEnd());
  EXPECT_LE(lines, 200u);
}

}  // namespace
