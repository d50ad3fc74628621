/*
 * Exercises the reader and writer of option files: lines are split into keys and values, gathered
 * in sets, and read back through lookups or from a rewritten file. The fixture gives each test a
 * temporary directory and one option record, and removes both afterwards. In mode 0 the options
 * form a single set; in mode 1 empty lines divide the file into numbered sets, and lookups see the
 * current one. Mode and delimiter therefore have to be set before a file is read.
 */
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "foundation/vconf.h"
#include "support/FileSizeLimit.h"

namespace {

class VConf : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/zv_vconf_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    m_dir = dir;
    m_vconf = vconf_create(malloc, free);
  }
  void TearDown() override {
    vconf_delete(m_vconf);
    std::string command = "rm -rf " + m_dir;
    (void)system(command.c_str());
  }
  // Writes in binary mode so that line endings reach the disk exactly as given. A second call with
  // the default name overwrites the first file; a test that needs both passes a name.
  std::string File(const std::string& content, const char* name = "options.txt") {
    std::string path = m_dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
    return path;
  }
  std::string Get(const char* key) {
    const char* v = vconf_get_option(m_vconf, key);
    return v ? v : "<none>";
  }
  // Every option of the current set.
  std::map<std::string, std::string> Options() {
    std::map<std::string, std::string> out;
    // The callback is a plain function pointer, so the lambda captures nothing and receives the
    // map through the user argument.
    vhash_string_key_map_function(
        vconf_get_option_table(m_vconf),
        [](void* item, const char* key, void* user) {
          (*static_cast<std::map<std::string, std::string>*>(user))[key] = static_cast<char*>(item);
        },
        &out);
    return out;
  }

  std::string m_dir;
  vconf_t* m_vconf = nullptr;
};

TEST_F(VConf, QuotingAndCommentRules) {
  // Quotes protect a comment sign inside a value, and text after the closing quote is dropped.
  // Without quotes the value ends at the comment sign and loses its trailing blanks. A tab can
  // divide key and value, a repeated key keeps its last value, and a quote left open runs to the
  // end of the line.
  ASSERT_EQ(vconf_read_file(m_vconf, File("name = 'a b'  # comment\n"
                                          "  bare = value  ; note\n"
                                          "alone\n"
                                          "# whole line\n"
                                          "; another\n"
                                          "   \n"
                                          "dq=\"x ; y\" trailing\n"
                                          "hash= #gone\n"
                                          "tab\tv\n"
                                          "dup=1\n"
                                          "dup=2\n"
                                          "open='no end\n")
                                         .c_str()),
            1);
  EXPECT_EQ(Options(), (std::map<std::string, std::string>{{"name", "a b"},
                                                           {"bare", "value"},
                                                           {"alone", ""},
                                                           {"dq", "x ; y"},
                                                           {"hash", ""},
                                                           {"tab", "v"},
                                                           {"dup", "2"},
                                                           {"open", "no end"}}));
  EXPECT_EQ(vconf_option_count(m_vconf), 8);
}

TEST_F(VConf, EveryLineEndingGivesTheSameOptions) {
  // No byte of a line ending may stick to the next key, or the lookup of c would miss it.
  for (const char* end : {"\n", "\r\n", "\n\r", "\r"}) {
    vconf_t* v = vconf_create(malloc, free);
    std::string text = std::string("a=1") + end + "b=2" + end + "c=3";  // no break after the last line
    ASSERT_EQ(vconf_read_file(v, File(text).c_str()), 1);
    EXPECT_EQ(vconf_option_count(v), 3);
    EXPECT_STREQ(vconf_get_option(v, "c"), "3");
    vconf_delete(v);
  }
}

TEST_F(VConf, EmptyLinesSeparateSetsInModeOne) {
  ASSERT_EQ(vconf_set_mode(m_vconf, 1), 1);
  // Several empty lines in a row make one boundary, and a line of blanks makes none, so b and c
  // stay together: {a}, {b, c}, {d}.
  ASSERT_EQ(vconf_read_file(m_vconf, File("a=1\n\n\n\nb=2\n   \nc=3\r\n\r\nd=4\n").c_str()), 1);
  ASSERT_EQ(vconf_option_set_count(m_vconf), 3);
  EXPECT_EQ(Get("a"), "1");
  EXPECT_EQ(vconf_choose_option_set(m_vconf, 1), 1);
  EXPECT_EQ(Options(), (std::map<std::string, std::string>{{"b", "2"}, {"c", "3"}}));
  // An index out of range is clamped: 10 to the last set, 2, and -4 to the first, 0.
  EXPECT_EQ(vconf_choose_option_set(m_vconf, 10), 1);
  EXPECT_EQ(Get("d"), "4");
  EXPECT_EQ(m_vconf->current_set, 2);
  EXPECT_EQ(vconf_choose_option_set(m_vconf, -4), 1);
  EXPECT_EQ(Get("a"), "1");
  EXPECT_EQ(m_vconf->current_set, 0);
}

TEST_F(VConf, ModeRulesAndChoosingWithoutSets) {
  EXPECT_EQ(vconf_choose_option_set(m_vconf, 0), 0);  // mode 0
  vconf_set_mode(m_vconf, 1);
  EXPECT_EQ(vconf_choose_option_set(m_vconf, 0), 0);  // nothing read yet
  vconf_set_option(m_vconf, "k", "v");
  EXPECT_EQ(vconf_option_count(m_vconf), 1);
  // The call returns the mode in force and not a success flag: 7 ends up as 1, and setting 0
  // returns 0.
  EXPECT_EQ(vconf_set_mode(m_vconf, 7), 1);
  EXPECT_EQ(vconf_set_mode(m_vconf, 0), 0);
}

TEST_F(VConf, WriteThenReadRoundTrips) {
  vconf_set_mode(m_vconf, 1);
  // One value holds double quotes and another holds both kinds, so no single choice of outer
  // quotes suits every value the writer meets.
  ASSERT_EQ(vconf_read_file(m_vconf, File("a=1\nquote='say \"hi\"'\n\nb = two words\nboth=x\"y'z\n").c_str()),
            1);
  std::string out = m_dir + "/out.txt";
  ASSERT_EQ(vconf_write_file(m_vconf, out.c_str()), 1);
  vconf_t* back = vconf_create(malloc, free);
  vconf_set_mode(back, 1);
  ASSERT_EQ(vconf_read_file(back, out.c_str()), 1);
  ASSERT_EQ(vconf_option_set_count(back), 2);
  EXPECT_STREQ(vconf_get_option(back, "a"), "1");
  EXPECT_STREQ(vconf_get_option(back, "quote"), "say \"hi\"");
  vconf_choose_option_set(back, 1);
  EXPECT_STREQ(vconf_get_option(back, "b"), "two words");
  EXPECT_STREQ(vconf_get_option(back, "both"), "x\"y'z");
  EXPECT_STREQ(vconf_get_filename(back), out.c_str());
  vconf_delete(back);

  vconf_t* single = vconf_create(malloc, free);
  // Backslashes have to come back as they went in, neither doubled nor taken for the start of an
  // escape.
  vconf_set_option(single, "path", "C:\\dir\\f.zsf");
  ASSERT_EQ(vconf_write_file(single, out.c_str()), 1);
  vconf_clear_options(single);
  EXPECT_EQ(vconf_option_count(single), 0);
  ASSERT_EQ(vconf_read_file(single, out.c_str()), 1);
  EXPECT_STREQ(vconf_get_option(single, "path"), "C:\\dir\\f.zsf");
  vconf_delete(single);
}

// An option file that cannot be written whole (full disk) is reported and left as it was: a cut one
// would read back without a word.
TEST_F(VConf, AWriteThatFailsMidwayKeepsTheOldFile) {
  const std::string old = "a=1\nb=2\n";
  const std::string path = File(old);
  for (int i = 0; i < 200; ++i)
    vconf_set_option(m_vconf, ("key" + std::to_string(i)).c_str(), "a value long enough to fill the file");
  {
    // The 200 values alone come to 7200 characters, far beyond this limit. The block ends the
    // limit before the second write, which must then succeed with the same record.
    zvtest::FileSizeLimit limit(256);
    EXPECT_EQ(vconf_write_file(m_vconf, path.c_str()), 0);
  }
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Larger than the 8 bytes of the old content, so a file that grew would also fail the
  // comparison.
  char bytes[64] = "";
  const size_t n = fread(bytes, 1, sizeof bytes, f);
  fclose(f);
  EXPECT_EQ(std::string(bytes, n), old);
  ASSERT_EQ(vconf_write_file(m_vconf, path.c_str()), 1);
  vconf_clear_options(m_vconf);
  ASSERT_EQ(vconf_read_file(m_vconf, path.c_str()), 1);
  EXPECT_EQ(vconf_option_count(m_vconf), 200);
}

// Reading twice into one record lists no set twice, so deleting frees each once (sanitizers).
TEST_F(VConf, SecondReadIntoModeOneRecord) {
  vconf_set_mode(m_vconf, 1);
  std::string path = File("a=1\n\nb=2\n");
  ASSERT_EQ(vconf_read_file(m_vconf, path.c_str()), 1);
  // The first set of a file joins the current set, and later ones are appended: c goes in beside
  // a, and d becomes the third set. The empty line at the end opens no further set.
  ASSERT_EQ(vconf_read_file(m_vconf, File("c=3\n\nd=4\n\n", "more.txt").c_str()), 1);
  EXPECT_EQ(vconf_option_set_count(m_vconf), 3);
  EXPECT_EQ(Options(), (std::map<std::string, std::string>{{"a", "1"}, {"c", "3"}}));
  vconf_choose_option_set(m_vconf, 2);
  EXPECT_EQ(Get("d"), "4");
  vconf_choose_option_set(m_vconf, 0);
  vconf_clear_options(m_vconf);
  // Clearing emptied set 0 but kept the list of three sets, so c returns to set 0 and d is
  // appended as a fourth. The name passed in comes from the record itself and must stay valid
  // while the read replaces it.
  ASSERT_EQ(vconf_read_file(m_vconf, vconf_get_filename(m_vconf)), 1);  // reads more.txt again
  EXPECT_EQ(Options(), (std::map<std::string, std::string>{{"c", "3"}}));
  EXPECT_EQ(vconf_option_set_count(m_vconf), 4);
  vconf_clear_options(m_vconf);
  ASSERT_EQ(vconf_read_file(m_vconf, File("", "empty.txt").c_str()), 1);
  EXPECT_EQ(vconf_option_set_count(m_vconf), 4);
}

TEST_F(VConf, MissingFileKeepsTheOptions) {
  vconf_set_option(m_vconf, "k", "v");
  EXPECT_EQ(vconf_read_file(m_vconf, (m_dir + "/missing").c_str()), 0);
  EXPECT_EQ(Get("k"), "v");
  EXPECT_EQ(vconf_read_file(m_vconf, ""), 1);
  EXPECT_EQ(vconf_write_file(m_vconf, (m_dir + "/no/such/dir").c_str()), 0);
  // Once the delimiter is a colon, the equals sign is an ordinary character, and "y=2" is a whole
  // key with no value.
  vconf_set_delimiter(m_vconf, ':');
  ASSERT_EQ(vconf_read_file(m_vconf, File("x:1\ny=2\n").c_str()), 1);
  EXPECT_EQ(Get("x"), "1");
  EXPECT_EQ(Get("y=2"), "");
}

}  // namespace

namespace {

// A FIFO would wait for a writer and a device (here behind a link) never ends: neither is read.
TEST_F(VConf, OnlyRegularFilesAreRead) {
  // The names all end in .txt like a normal option file, so a refusal has to come from the file's
  // type.
  const std::string fifo = m_dir + "/fifo.txt", zero = m_dir + "/zero.txt", folder = m_dir + "/folder.txt";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  ASSERT_EQ(0, symlink("/dev/zero", zero.c_str()));
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  for (const std::string& path : {fifo, zero, folder}) EXPECT_EQ(vconf_read_file(m_vconf, path.c_str()), 0) << path;
}

}  // namespace
