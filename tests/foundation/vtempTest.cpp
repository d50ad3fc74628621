/*
 * Exercises the temporary-file functions of vtemp.h against a private directory. The fixture makes
 * a fresh directory, points TMPDIR at it, and afterwards deletes what is left and restores the
 * variable. A listing of that directory therefore shows what a call created or left behind, and
 * most checks rest on it. The tests cover the unnamed scratch stream, names reserved in narrow and
 * wide form, refused requests, and writes that run into a file-size limit.
 */
#include "foundation/vtemp.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cwchar>
#include <string>
#include <vector>

#include "support/FileSizeLimit.h"

namespace {

// Points TMPDIR at a fresh directory for the test and removes it afterwards.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/zv_vtemp_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // An unset TMPDIR and an empty one are different states. The flag lets TearDown unset the
        // variable where it did not exist before.
        const char* old = getenv("TMPDIR");
        had_old_ = old != nullptr;
        if (old) old_ = old;
        setenv("TMPDIR", (dir_ + "/").c_str(), 1);  // a trailing slash is not doubled
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so the entries are unlinked first.
        for (const std::string& f : Files()) unlink((dir_ + "/" + f).c_str());
        rmdir(dir_.c_str());
        if (had_old_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> out;
        if (DIR* d = opendir(dir_.c_str())) {
            // readdir also reports "." and "..", which must be skipped or Files() could never be
            // empty.
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
            closedir(d);
        }
        return out;
    }
    std::string dir_, old_;
    bool had_old_ = false;
};

// The size check comes first because the subtraction is unsigned and would wrap for a tail longer
// than s.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST_F(TempDir, OpenTempFileLeavesNothingBehind) {
    FILE* f = open_temp_file();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(Files().empty());  // no name even while open
    ASSERT_GE(fputs("hello", f), 0);
    // A stream needs a flush or a repositioning between writing and reading; rewind does that and
    // returns to the first byte.
    rewind(f);
    char buf[8] = {};
    ASSERT_NE(fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "hello");
    fclose(f);
    EXPECT_TRUE(Files().empty());
}

// A scratch file past the file-size limit fails as a full disk does.
TEST_F(TempDir, ScratchWritesStopBeforeTheFileSizeLimit) {
    // Each step in the child returns its own code, so a failure tells which one broke: 2 opening,
    // 3 the first write, 4 the refusal, 5 reading back.
    EXPECT_EQ("", zvtest::InChildUnderFileSizeLimit(4096, [] {
        FILE* f = open_temp_file();
        if (!f) return 2;
        // 3000 bytes fit under the limit of 4096, but 3000 + 2000 = 5000 do not, so the second
        // write has to cross it.
        const std::string fits(3000, 'a'), more(2000, 'b');
        if (fwrite(fits.data(), 1, fits.size(), f) != fits.size() || fflush(f) != 0) return 3;
        errno = 0;
        // Output is buffered: fwrite may accept all bytes and the error may show only at fflush,
        // so a failure of either counts as the refusal.
        const bool refused = fwrite(more.data(), 1, more.size(), f) != more.size() || fflush(f) != 0;
        if (!refused || errno != EFBIG) return 4;
        // The refused write leaves the stream's error flag set. It is cleared before the first
        // 3000 bytes are read back, which must be unharmed.
        clearerr(f);
        std::string back(fits.size(), '\0');
        if (fseek(f, 0, SEEK_SET) != 0 || fread(&back[0], 1, back.size(), f) != back.size() || back != fits) return 5;
        fclose(f);
        return 0;
    }));
    EXPECT_TRUE(Files().empty());
}

TEST_F(TempDir, NamesAreReservedWithTheCallersExtension) {
    char a[VTEMP_NAME_MAX], b[VTEMP_NAME_MAX], c[VTEMP_NAME_MAX];
    ASSERT_EQ(make_temp_file_name(a, "zsf"), 1);
    ASSERT_EQ(make_temp_file_name(b, ".zsf"), 1);
    ASSERT_EQ(make_temp_file_name(c, nullptr), 1);
    std::string sa = a, sb = b;
    EXPECT_NE(sa, sb);
    EXPECT_EQ(sa.size(), sb.size());
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(sa.rfind(dir_ + "/ZEL", 0), 0u) << sa;
    EXPECT_TRUE(EndsWith(sa, ".zsf"));
    EXPECT_TRUE(EndsWith(sb, ".zsf"));
    EXPECT_TRUE(EndsWith(c, ".tmp"));
    // Exactly the three reserved names exist: no stray file beside them.
    std::vector<std::string> files = Files();
    EXPECT_EQ(files.size(), 3u);
    for (const char* name : {a, b, c}) EXPECT_EQ(access(name, F_OK), 0) << name;
}

TEST_F(TempDir, RefusesWhatCannotBeMadeCleanly) {
    // Only the length of this string matters; the X characters hold the place of the six that
    // vary. exact has room for the name and its terminator, small is one character short.
    std::string longest = dir_ + "/ZELXXXXXX.zsf";
    std::vector<char> exact(longest.size() + 1), small(longest.size());
    EXPECT_EQ(make_temp_file_name(small.data(), "zsf", small.size()), 0);
    EXPECT_EQ(small[0], '\0');
    // An extension with slashes would lead out of the directory. The call returns 0, and the
    // listing shows that neither refusal left a file.
    EXPECT_EQ(make_temp_file_name(exact.data(), "/../escape", exact.size()), 0);
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(make_temp_file_name(exact.data(), "zsf", exact.size()), 1);
    EXPECT_EQ(Files().size(), 1u);

    // With a directory that does not exist, both functions report failure instead of falling back
    // to another place.
    setenv("TMPDIR", (dir_ + "/missing").c_str(), 1);
    char name[VTEMP_NAME_MAX];
    EXPECT_EQ(make_temp_file_name(name, "zsf"), 0);
    EXPECT_EQ(open_temp_file(), nullptr);
}

TEST_F(TempDir, WideNamesHaveTheSameForm) {
    wchar_t a[VTEMP_NAME_MAX], b[VTEMP_NAME_MAX];
    ASSERT_EQ(make_temp_file_name_w(a, L"zsf"), 1);
    ASSERT_EQ(make_temp_file_name_w(b, L".zsf"), 1);
    std::wstring wa = a, wb = b;
    EXPECT_EQ(wa.size(), wb.size());
    EXPECT_EQ(wa.rfind(std::wstring(dir_.begin(), dir_.end()) + L"/ZEL", 0), 0u);
    EXPECT_EQ(wa.substr(wa.size() - 4), L".zsf");
    EXPECT_EQ(wb.substr(wb.size() - 4), L".zsf");
    EXPECT_EQ(Files().size(), 2u);
    // The size counts wide characters. Eight cannot hold the path, and the file count stays at 2,
    // so the failed call reserved nothing.
    wchar_t tiny[8];
    EXPECT_EQ(make_temp_file_name_w(tiny, L"zsf", 8), 0);
    EXPECT_EQ(Files().size(), 2u);
}
