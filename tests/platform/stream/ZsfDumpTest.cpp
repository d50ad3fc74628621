// zsfdump on whole, cut, deeply nested and endless input: bounded output and memory, and a stream
// without its terminator is an error.
#include "StreamTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <fstream>
#include <string>

using namespace zsftest;

#ifdef ZV_ZSFDUMP  // built beside the tests unless the build leaves the tools out

namespace {

struct Listing {
  int status = -1;
  std::string out;
};

Listing zsfdump(const std::string& file) {
  Listing r;
  std::FILE* p = popen((std::string("'") + ZV_ZSFDUMP + "' '" + file + "' 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string record(BBaseOpcodeHandler& h) {
  BStreamFileToolkit w;
  std::string bytes;
  append_record(w, h, bytes);
  return bytes;
}

class ZsfDump : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = dir.file(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  zvtest::TempDir dir;
};

TEST_F(ZsfDump, AStreamIsWholeOnlyWithItsTerminator) {
  TK_Header header;
  ZTK_Open_Segment open;
  open.m_name = "part";
  TK_Close_Segment close;
  TK_Terminator end;
  const std::string body = record(header) + record(open) + record(close);
  const Listing whole = zsfdump(file("whole.zsf", body + record(end)));
  EXPECT_EQ(0, whole.status) << whole.out;
  EXPECT_NE(std::string::npos, whole.out.find("open segment (13 bytes) \"part\"")) << whole.out;
  EXPECT_NE(std::string::npos, whole.out.find("4 records")) << whole.out;

  for (const std::string& cut : {body, body.substr(0, body.size() - 2)}) {
    const Listing r = zsfdump(file("cut.zsf", cut));
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("cut short")) << r.out;
  }
  const Listing empty = zsfdump(file("empty.zsf", std::string()));
  EXPECT_EQ(1, empty.status) << empty.out;
  EXPECT_NE(std::string::npos, empty.out.find("no header record")) << empty.out;
  const Listing trailing = zsfdump(file("trailing.zsf", body + record(end) + "xyz"));
  EXPECT_EQ(1, trailing.status) << trailing.out;
}

// A segment reopened by stream index is named, and what it holds up to its close is indented.
TEST_F(ZsfDump, AReopenedSegmentIsListedLikeAnOpenedOne) {
  TK_Header header;
  TK_Close_Segment close;
  TK_Terminator end;
  const std::string reopen("\x2A\x04\0\0\0\0\0\0\0", 9);  // the segment of stream index 0
  const Listing r = zsfdump(file("reopen.zsf", record(header) + reopen + record(close) + record(end)));
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("2A  reopen segment (4 bytes)")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("29    close segment")) << r.out;
}

// Names from the file are listed escaped: a terminal shows them and obeys none of them.
TEST_F(ZsfDump, NamesAreListedEscaped) {
  const std::string hostile = "a\x1b[2J\x07\x7f\x9b\xe2\x80\xae" "b";
  const std::string shown = "a\\x1b[2J\\x07\\x7f\\x9b\\u202eb";
  TK_Header header;
  ZTK_Open_Segment open;
  open.m_name = hostile;
  TK_Close_Segment close;
  TK_Terminator end;
  const std::string skip = std::string(1, '\xE0') + char(hostile.size()) + hostile + std::string(9, '\0');
  const Listing r = zsfdump(file("names.zsf", record(header) + skip + record(open) + record(close) + record(end)));
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("skip \"" + shown + "\"")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("bytes) \"" + shown + "\"")) << r.out;  // the segment's
  for (unsigned char c : r.out) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << int(c);
}

TEST_F(ZsfDump, DeepNestingAndEndlessInputStayBounded) {
  TK_Header header;
  ZTK_Open_Segment open;
  open.m_name = "n";
  TK_Terminator end;
  const std::string one = record(open);
  std::string deep = record(header);
  for (int i = 0; i < 100000; ++i) deep += one;
  deep += record(end);
  const Listing nested = zsfdump(file("deep.zsf", deep));
  EXPECT_EQ(0, nested.status);
  EXPECT_LT(nested.out.size(), 100000u * 120);  // the indentation stops growing
  EXPECT_NE(std::string::npos, nested.out.find("[depth 99999]"));

  // An endless source that is no stream: refused at its first byte, not read to its end.
  const Listing zero = zsfdump("/dev/zero");
  EXPECT_EQ(1, zero.status) << zero.out;
  EXPECT_NE(std::string::npos, zero.out.find("no header record")) << zero.out;
}

}  // namespace

#endif
