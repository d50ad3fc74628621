// The settings-file reader on hives built here: names, value kinds, and damaged files.
#include "utility/ZRQXOptions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/RecordingErrorHandler.h"
#include "support/RqxHive.h"
#include "support/TempDir.h"

namespace {

using zvtest::RqxHive;

// Turns a missing option into "(null)", because a std::string must not be built from a null
// pointer. A failed comparison then prints something readable.
std::string option(const ZRQXOptions& o, const char* name) {
  const char* v = o.getOption(name);
  return v ? v : "(null)";
}

TEST(ZRQXOptions, ReadsNamesAndValueKinds) {
  const auto hive = zvtest::sampleHive();
  zvtest::TempDir dir;
  const std::string path = dir.path() + "/settings.rqx";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(hive.data(), 1, hive.size(), f);
  std::fclose(f);
  // This test goes through a real file; most of the others hand the bytes to the reader directly.
  ZRQXOptions o(path.c_str());
  EXPECT_EQ(option(o, "/a/b/v"), "on");
  EXPECT_EQ(option(o, "/a/b/n"), "-1");
  EXPECT_EQ(option(o, "/a/b/m"), "xy");
  EXPECT_EQ(option(o, "/a/v"), "root");
  EXPECT_EQ(option(o, "/a "), "blank");
  EXPECT_EQ(o.getOption("/a/b/absent"), nullptr);
  // A file that does not exist gives an empty set of options.
  EXPECT_TRUE(ZRQXOptions((dir.path() + "/missing.rqx").c_str()).GetOptions().empty());
}

// Cuts the hive at every length from 0 to full. A shorter hive may yield fewer options, but each
// one found must have the same value as in the whole hive, so a half-read name or text would fail
// here.
TEST(ZRQXOptions, EveryTruncationKeepsWhatWasReadAndNoMore) {
  const auto hive = zvtest::sampleHive();
  const ZRQXOptions whole(hive.data(), hive.size());
  for (std::size_t n = 0; n <= hive.size(); ++n) {
    ZRQXOptions cut(hive.data(), n);
    for (const auto& kv : cut.GetOptions()) EXPECT_EQ(option(whole, kv.first.c_str()), kv.second) << n;
  }
}

TEST(ZRQXOptions, DamagedCellsAreSkipped) {
  struct Case {
    const char* name;
    // Patches one 32-bit field of a cell. In a value cell the size is at 0, the tag at 4, the data
    // length at 8 and the data offset at 0xC. Inline data sits in the four bytes of that last
    // field, so an inline length of 9 cannot be right.
    void (*damage)(RqxHive&, uint32_t root, uint32_t good, uint32_t bad);
    // True where the damage leaves the second value readable.
    bool badRead = false;
  };
  const Case cases[] = {
      {"offset past the end", [](RqxHive& h, uint32_t, uint32_t, uint32_t bad) { h.patch32(bad, 0xC, 0x7FFFFFF0u); }},
      {"inline length above 4",
       [](RqxHive& h, uint32_t, uint32_t, uint32_t bad) { h.patch32(bad, 8, 0x80000000u | 9); }},
      {"data length beyond its cell", [](RqxHive& h, uint32_t, uint32_t, uint32_t bad) { h.patch32(bad, 8, 4000); }},
      {"wrong cell tag", [](RqxHive& h, uint32_t, uint32_t, uint32_t bad) { h.patch32(bad, 4, 0x6b6b); }},
      {"cell size past the end", [](RqxHive& h, uint32_t, uint32_t, uint32_t bad) { h.patch32(bad, 0, 0x7FFFFFF0u); }},
      // Only what the list cell holds is read.
      {"huge value count", [](RqxHive& h, uint32_t root, uint32_t, uint32_t) { h.patch32(root, 0x28, 0xFFFFFFFFu); },
       true},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so the damage does not add up.
    RqxHive h;
    const uint32_t root = h.key("a");
    const uint32_t good = h.value("g", 1, "good");
    const uint32_t bad = h.value("x", 1, "bad");
    h.setValues(root, {good, bad});
    c.damage(h, root, good, bad);
    ZRQXOptions o(h.bytes.data(), h.bytes.size());
    EXPECT_EQ(option(o, "/a/g"), "good") << c.name;
    EXPECT_EQ(o.getOption("/a/x") != nullptr, c.badRead) << c.name;
  }
}

TEST(ZRQXOptions, CyclesAndOverlongPathsEnd) {
  RqxHive h;
  const uint32_t root = h.key("a");
  const uint32_t child = h.key("c");
  h.setValues(child, {h.value("v", 1, "c")});
  const uint32_t inner = h.list("li", {child});
  // An "ri" list naming itself and the list of the child: walked once.
  const uint32_t ri = h.list("ri", {0, inner});
  // The list can name itself only now that its own offset is known; the 0 above kept the first
  // slot free.
  h.patch32(ri, 8, ri);
  h.setSubkeys(root, ri);
  h.setSubkeys(child, h.list("lh", {root}));  // a key that contains its own parent
  // The name of 5000 characters makes the path too long, so the value below this key must not
  // appear.
  const uint32_t deep = h.key(std::string(5000, 'k'));
  h.setValues(deep, {h.value("v", 1, "deep")});
  const uint32_t list = h.list("li", {child, deep});
  // Replaces the second slot, at 12, with a list that names both the child and the overlong key.
  h.patch32(ri, 12, list);
  ZRQXOptions o(h.bytes.data(), h.bytes.size());
  EXPECT_EQ(option(o, "/a/c/v"), "c");
  // Exactly one option: the child's value is not repeated through the loops, and the overlong key
  // adds none.
  EXPECT_EQ(o.GetOptions().size(), 1u);
}

// Many values sharing one large data cell: the texts stop at 16 times the file's size, with an error,
// and what was read before stays whole.
TEST(ZRQXOptions, SharedDataCellIsBoundedByTheFileSize) {
  RqxHive h;
  const uint32_t root = h.key("a");
  const std::string big(64 * 1024, 'x');
  const uint32_t first = h.value("v0", 1, big);
  uint32_t dataCell = 0;
  // Cell offsets count from byte 4096 of the file. The offset of the first value's data is copied
  // out with memcpy, which needs no alignment.
  std::memcpy(&dataCell, h.bytes.data() + 4096 + first + 0xC, 4);
  std::vector<uint32_t> values{first};
  for (int i = 1; i < 3000; ++i) {
    const uint32_t v = h.value("v" + std::to_string(i), 1, "", true);
    // Each further value claims the full length and points at the first value's data. Together
    // 3000 values claim 3000 * 65536 = 196608000 bytes, though the data is stored once.
    h.patch32(v, 8, static_cast<uint32_t>(big.size()));
    h.patch32(v, 0xC, dataCell);
    values.push_back(v);
  }
  h.setValues(root, values);
  // Created before the reader, which does its work in the constructor and reports from there.
  zvtest::RecordingErrorHandler errors;
  ZRQXOptions o(h.bytes.data(), h.bytes.size());
  std::size_t total = 0;
  for (const auto& kv : o.GetOptions()) total += kv.first.size() + kv.second.size();
  EXPECT_LE(total, 16 * h.bytes.size());
  EXPECT_GT(o.GetOptions().size(), 1u);
  // More than one value but not all: reading stops partway instead of refusing the whole hive.
  EXPECT_LT(o.GetOptions().size(), values.size());
  EXPECT_EQ(option(o, "/a/v0"), big);
  // One error for the whole stop, not one per value left out. ASSERT ends the test here if there
  // is none, so errors()[0] below exists.
  ASSERT_EQ(errors.count(2), 1u);
  EXPECT_NE(errors.errors()[0].messages[0].find("16 times the file's size"), std::string::npos);
}

TEST(ZRQXOptions, NotAHiveReadsNothing) {
  auto hive = zvtest::sampleHive();
  // One wrong byte at the very start is enough to refuse a hive that is otherwise intact.
  hive[0] = 'x';
  EXPECT_TRUE(ZRQXOptions(hive.data(), hive.size()).GetOptions().empty());
}

}  // namespace

namespace {

// A FIFO would wait for a writer and a device behind a link would be read to the size limit.
TEST(ZRQXOptions, OnlyRegularFilesAreRead) {
  zvtest::TempDir dir;
  // Setup steps are asserted because a missing path also reads as empty, and the loop below would
  // then pass without testing anything.
  ASSERT_EQ(0, ::mkfifo(dir.file("fifo.rqx").c_str(), 0600));
  ASSERT_EQ(0, ::symlink("/dev/zero", dir.file("zero.rqx").c_str()));
  ASSERT_EQ(0, ::mkdir(dir.file("folder.rqx").c_str(), 0700));
  for (const char* name : {"fifo.rqx", "zero.rqx", "folder.rqx"})
    EXPECT_TRUE(ZRQXOptions(dir.file(name).c_str()).GetOptions().empty()) << name;
}

}  // namespace
