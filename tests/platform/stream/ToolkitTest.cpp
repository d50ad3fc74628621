// The toolkit without a scene: framing, staged reads and writes in pieces, statuses, ownership,
// indices, versions and bad input.
#include "StreamTestSupport.h"
#include "support/RecordingErrorHandler.h"
#include "zelvar/zc.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zsftest;

namespace {

// Records the texts of every comment and XML record executed.
struct Log {
  // Filled in execution order by the logging handlers of one toolkit, so a single vector shows
  // which records ran, in what sequence and with what content.
  std::vector<std::string> texts;
};

// The four logging handlers keep the library's Read and replace only Execute, so the text they log
// is what the real reader assembled from the pieces.
class LoggingComment : public TK_Comment {
 public:
  explicit LoggingComment(Log& log) : m_log(log) {}
  TK_Status Execute(BStreamFileToolkit&) override {
    m_log.texts.push_back("comment:" + m_comment);
    return TK_Normal;
  }
  Log& m_log;
};

class LoggingXML : public TK_XML {
 public:
  explicit LoggingXML(Log& log) : m_log(log) {}
  TK_Status Execute(BStreamFileToolkit&) override {
    m_log.texts.push_back("xml:" + m_xml);
    return TK_Normal;
  }
  Log& m_log;
};

// Logs every user data block with the status GetBlock gave for it, then probes once more behind
// the end.
class LoggingMaterial : public TK_Material {
 public:
  explicit LoggingMaterial(Log& log) : m_log(log) {}
  TK_Status Execute(BStreamFileToolkit&) override {
    const char* data = nullptr;
    int size = 0;
    TK_Status s;
    // The last block arrives together with a status other than TK_Normal, so each block is logged
    // before the status is tested. For the sample, "first" comes with 0 and the loop goes on, then
    // "second" comes with 6 and ends it.
    do {
      s = GetBlock(data, size);
      m_log.texts.push_back("block:" + std::string(data ? data : "", static_cast<std::size_t>(size)) + ":" +
                            std::to_string(s));
    } while (s == TK_Normal);
    // The status is ignored here; what counts is that size is set back to 0, which gives
    // "after:0".
    GetBlock(data, size);  // past the last
    m_log.texts.push_back("after:" + std::to_string(size));
    return TK_Normal;
  }
  Log& m_log;
};

// The colons keep an empty name visible: name "" with values 1, 2, 3 logs as "skip::1:2:3".
class LoggingSkip : public TK_Skip_Record {
 public:
  explicit LoggingSkip(Log& log) : m_log(log) {}
  TK_Status Execute(BStreamFileToolkit&) override {
    m_log.texts.push_back("skip:" + m_name + ":" + std::to_string(m_value1) + ":" + std::to_string(m_value2) +
                          ":" + std::to_string(m_value3));
    return TK_Normal;
  }
  Log& m_log;
};

// The toolkit takes ownership of the handlers, but they hold a plain reference to log. The tests
// therefore declare the Log before the toolkit, so that it is destroyed after it.
void install_loggers(BStreamFileToolkit& tk, Log& log) {
  tk.SetOpcodeHandler(TKE_Comment, new LoggingComment(log));
  tk.SetOpcodeHandler(TKE_XML, new LoggingXML(log));
  tk.SetOpcodeHandler(TKE_Material, new LoggingMaterial(log));
  tk.SetOpcodeHandler(TKE_Skip_Record, new LoggingSkip(log));
}

// A stream of the records that need no scene: header, comment, XML with a zero byte, two material
// blocks, a skip record with an empty name and one with a name, and the terminator.
std::string sample_stream(int version = 0) {
  BStreamFileToolkit tk;
  // Version 0 leaves the toolkit's default target version in place; other values are set before
  // the header is written.
  if (version) tk.SetTargetVersion(version);
  std::string bytes;
  TK_Header header;
  append_record(tk, header, bytes);
  TK_Comment comment("material name=steel, base=metal");
  append_record(tk, comment, bytes);
  TK_XML xml;
  // The length is passed explicitly because the text contains a zero byte, which would end it
  // early if it were measured as a C string.
  xml.SetXML(7, "<a>\0</a>");
  append_record(tk, xml, bytes);
  TK_Material material;
  material.PushUserData("first", 5, true);
  material.PushUserData("second", 6, false);
  append_record(tk, material, bytes);
  TK_Skip_Record empty;
  empty.m_value1 = 1;
  empty.m_value2 = 2;
  empty.m_value3 = 3;
  append_record(tk, empty, bytes);
  TK_Skip_Record named;
  named.m_name = "abc";
  named.m_value1 = 0xFFFFFFFFu;
  append_record(tk, named, bytes);
  TK_Terminator end;
  append_record(tk, end, bytes);
  return bytes;
}

// Must be kept in step with sample_stream, as several tests compare against it. The XML entry
// needs its explicit length too: 4 characters of "xml:" plus the 7 bytes given to SetXML make 11.
// The second skip record sets only its name and first value, so its other two are expected as 0.
const std::vector<std::string> kSampleLog = {
    "comment:material name=steel, base=metal", std::string("xml:<a>\0</a>", 11), "block:first:0",
    "block:second:6", "after:0", "skip::1:2:3", "skip:abc:4294967295:0:0"};

}  // namespace

TEST(BStreamFileToolkit, ParsesRecordsSplitAnywhere) {
  const std::string bytes = sample_stream();
  // A limit of 1 feeds single bytes, so every field is split at every possible place; larger
  // limits mix whole and split fields. The seed is derived from the limit, which makes a failure
  // repeatable.
  for (int maxPiece : {1, 3, 16, 1000}) {
    SCOPED_TRACE(maxPiece);
    Log log;
    BStreamFileToolkit tk;
    install_loggers(tk, log);
    std::vector<int> statuses = parse_in_pieces(tk, bytes, 1234u + static_cast<unsigned>(maxPiece), maxPiece);
    EXPECT_TRUE(all_then(statuses, TK_Normal, TK_Complete));
    EXPECT_EQ(log.texts, kSampleLog);
  }
}

// Two streams back to back, the first read in place in pieces, from one block or alternately from two
// copies (no piece then follows the last in memory); after EndInPlace the block is overwritten, and
// what the first stream left unread must have been kept for the second.
TEST(BStreamFileToolkit, ParsesInPlaceAndKeepsTheRestOnceTheBytesGo) {
  const std::string one = sample_stream(), bytes = one + one;
  for (bool alternate : {false, true})
    for (int maxPiece : {1, 3, 16, 1000}) {
      SCOPED_TRACE(std::to_string(maxPiece) + (alternate ? " alternating" : " one block"));
      std::vector<char> a(bytes.begin(), bytes.end()), b = a;
      Log log;
      BStreamFileToolkit tk;
      install_loggers(tk, log);
      std::mt19937 rng(99u + static_cast<unsigned>(maxPiece));
      std::uniform_int_distribution<int> size(1, maxPiece);
      std::size_t at = 0;
      TK_Status s = TK_Normal;
      // The loop ends at the first stream's TK_Complete, but the last piece may reach beyond it
      // into the second stream. at then already counts those bytes, and the toolkit has to hold on
      // to them.
      for (int piece = 0; s == TK_Normal && at < bytes.size(); ++piece) {
        const std::size_t n = std::min(bytes.size() - at, static_cast<std::size_t>(size(rng)));
        // Both copies are read at the same offset, so the content stays continuous while the
        // addresses jump between a and b.
        const char* from = (alternate && piece % 2 ? b : a).data() + at;
        s = tk.ParseBufferInPlace(from, static_cast<int>(n));
        at += n;
      }
      ASSERT_EQ(TK_Complete, s);
      EXPECT_EQ(log.texts, kSampleLog);
      // This must come before the fill. If the toolkit still pointed into a or b afterwards, it
      // would read 0xEE bytes and the second half of the log would differ.
      tk.EndInPlace();
      std::fill(a.begin(), a.end(), '\xEE');
      std::fill(b.begin(), b.end(), '\xEE');
      // Only the bytes not yet handed over are passed, which may be none if the last piece reached
      // the end. No Restart is needed between two streams after TK_Complete.
      EXPECT_EQ(TK_Complete, tk.ParseBuffer(bytes.data() + at, static_cast<int>(bytes.size() - at)));
      std::vector<std::string> twice = kSampleLog;
      twice.insert(twice.end(), kSampleLog.begin(), kSampleLog.end());
      EXPECT_EQ(log.texts, twice);
    }
}

TEST(BStreamFileToolkit, SkipRecordWithEmptyNameIsLengthThenValues) {
  BStreamFileToolkit tk;
  std::string bytes;
  TK_Skip_Record empty;
  // Four different bytes make the byte order visible: 0x04030201 must come out as 01 02 03 04,
  // lowest byte first.
  empty.m_value1 = 0x04030201u;
  append_record(tk, empty, bytes);
  EXPECT_EQ(bytes, std::string("\xE0\x00\x01\x02\x03\x04\x00\x00\x00\x00\x00", 11));
}

// append_record also ends here, because Write answers something other than TK_Pending with the
// buffer still empty.
TEST(BStreamFileToolkit, MaterialWithoutBlocksWritesNothing) {
  BStreamFileToolkit tk;
  std::string bytes;
  TK_Material material;
  append_record(tk, material, bytes);
  EXPECT_TRUE(bytes.empty());
}

TEST(BStreamFileToolkit, ReadAnsweringCompleteStopsTheParse) {
  struct StopAtComment : TK_Comment {
    // Only a finished read is turned into TK_Complete. Other statuses pass through, so a comment
    // split over two buffers would still be read to its end.
    TK_Status Read(BStreamFileToolkit& tk) override {
      TK_Status s = TK_Comment::Read(tk);
      return s == TK_Normal ? TK_Complete : s;
    }
  };
  const std::string bytes = sample_stream();
  Log log;
  BStreamFileToolkit tk;
  install_loggers(tk, log);
  // This deletes the LoggingComment installed just before, so the comment itself cannot log and an
  // empty log speaks for the records after it.
  tk.SetOpcodeHandler(TKE_Comment, new StopAtComment);
  EXPECT_EQ(tk.ParseBuffer(bytes.data(), static_cast<int>(bytes.size())), TK_Complete);
  EXPECT_TRUE(log.texts.empty());  // nothing behind the comment was executed
}

TEST(BStreamFileToolkit, NewerVersionAnswersVersionStatus) {
  zvtest::RecordingErrorHandler errors;
  const std::string bytes = sample_stream(TK_File_Format_Version + 1);
  BStreamFileToolkit tk;
  EXPECT_EQ(tk.ParseBuffer(bytes.data(), static_cast<int>(bytes.size())), TK_Version);
  // One byte is enough, since the refusal is remembered and does not depend on the new input.
  EXPECT_EQ(tk.ParseBuffer(bytes.data(), 1), TK_Version);  // stays until Restart
  tk.Restart();
  const std::string good = sample_stream(1500);
  EXPECT_EQ(tk.ParseBuffer(good.data(), static_cast<int>(good.size())), TK_Complete);
  EXPECT_EQ(tk.GetReadVersion(), 1500);
}

TEST(BStreamFileToolkit, BadStreamsAnswerError) {
  const std::string good = sample_stream();
  std::string unknown = good;
  // The unknown opcode goes in front of the last byte, so all the records before it are still
  // valid.
  unknown.insert(unknown.size() - 1, 1, '\xF3');  // no handler for 0xF3
  // Cut at the comment's opcode 0x3B, so the stream starts with a valid record but no header.
  std::string headless = good.substr(good.find('\x3B'));
  std::string notZsf = good;
  // Index 5 is the first byte after the header's opcode and its four length bytes.
  notZsf[5] = 'Q';
  std::string hugeLength = good.substr(0, 18) + std::string("\x3B\xFF\xFF\xFF\x7F", 5);
  for (const std::string* bytes : {&unknown, &headless, &notZsf, &hugeLength}) {
    // Created anew for each stream, so the count of exactly one report belongs to that stream
    // alone.
    zvtest::RecordingErrorHandler errors;
    BStreamFileToolkit tk;
    EXPECT_EQ(tk.ParseBuffer(bytes->data(), static_cast<int>(bytes->size())), TK_Error);
    EXPECT_FALSE(tk.GetLastError().empty());
    EXPECT_EQ(errors.count(2), 1u);
  }
}

TEST(BStreamFileToolkit, EveryPrefixEndsPendingWithoutExecutingPartialRecords) {
  const std::string bytes = sample_stream();
  // Runs from the empty input up to one byte short of the whole stream. TK_Normal here means that
  // the bytes were taken and more are expected.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    Log log;
    BStreamFileToolkit tk;
    install_loggers(tk, log);
    EXPECT_EQ(tk.ParseBuffer(bytes.data(), static_cast<int>(n)), TK_Normal) << n;
    EXPECT_LE(log.texts.size(), kSampleLog.size());
    // What was logged must be a beginning of kSampleLog; a record cut off by the prefix must not
    // show up as a shortened text.
    for (std::size_t i = 0; i < log.texts.size(); ++i) EXPECT_EQ(log.texts[i], kSampleLog[i]) << n;
  }
}

TEST(BStreamFileToolkit, OwnsInstalledHandlersAndDeletesReplacedOnes) {
  // Static because the member functions of a local struct cannot use the automatic variables of
  // the function around it.
  static int alive = 0;
  struct Counted : TK_Comment {
    Counted() { ++alive; }
    ~Counted() override { --alive; }
  };
  zvtest::RecordingErrorHandler errors;
  {
    BStreamFileToolkit tk;
    tk.SetOpcodeHandler(TKE_Comment, new Counted);
    // Replacing deletes the first object at once, hence 1 and not 2.
    tk.SetOpcodeHandler(TKE_Comment, new Counted);
    EXPECT_EQ(alive, 1);
    Counted* shared = new Counted;
    tk.SetOpcodeHandler(0x90, shared);
    tk.SetOpcodeHandler(0x91, shared);  // one object in two places is deleted once
    tk.SetPrewalkHandler(new Counted);
    tk.SetPostwalkHandler(new Counted);
    // One comment handler, the shared one, the prewalk and the postwalk handler make 4.
    EXPECT_EQ(alive, 4);
    // Clearing one place must not delete the object, because 0x91 still refers to it.
    tk.SetOpcodeHandler(0x90, nullptr);
    EXPECT_EQ(alive, 4);
    // Ownership passes even when the opcode is refused: the new object is deleted, so the count
    // stays at 4 and the caller has nothing to free.
    EXPECT_EQ(tk.SetOpcodeHandler(300, new Counted), TK_Error);
    EXPECT_EQ(alive, 4);
  }
  EXPECT_EQ(alive, 0);
}

TEST(BStreamFileToolkit, IndexToKeyOfUnknownIndexIsMinusOne) {
  BStreamFileToolkit tk;
  // Starts at a value other than -1 to show that a failed lookup overwrites it.
  long key = 5;
  EXPECT_EQ(tk.IndexToKey(0, key), TK_Error);
  EXPECT_EQ(key, -1);
  // Indices count up from 0 in the order keys are first seen, and a known key gets its old index
  // back: -7 gives 0, -9 gives 1, -7 gives 0 again. Restart forgets them all.
  EXPECT_EQ(tk.AssignIndex(-7), 0);
  EXPECT_EQ(tk.AssignIndex(-9), 1);
  EXPECT_EQ(tk.AssignIndex(-7), 0);
  EXPECT_EQ(tk.IndexToKey(1, key), TK_Normal);
  EXPECT_EQ(key, -9);
  tk.Restart();
  EXPECT_EQ(tk.IndexToKey(0, key), TK_Error);
}

TEST(BStreamFileToolkit, PrepareBufferTakesStagedWritesUntilFull) {
  BStreamFileToolkit tk;
  TK_Comment comment(std::string(100, 'x').c_str());
  char buf[64];
  ASSERT_EQ(tk.PrepareBuffer(buf, sizeof buf), TK_Normal);
  // The record has 9 bytes in front of its text, so the first buffer takes 55 characters and the
  // remaining 45 go into the second. The comment object keeps its position between the two Write
  // calls.
  EXPECT_EQ(comment.Write(tk), TK_Pending);
  EXPECT_EQ(tk.CurrentBufferLength(), 64);
  ASSERT_EQ(tk.PrepareBuffer(buf, sizeof buf), TK_Normal);
  EXPECT_EQ(comment.Write(tk), TK_Normal);
  EXPECT_EQ(tk.CurrentBufferLength(), 1 + 4 + 4 + 100 - 64);
  zvtest::RecordingErrorHandler errors;
  EXPECT_EQ(tk.PrepareBuffer(nullptr, 10), TK_Error);
  EXPECT_EQ(errors.count(2), 1u);
}

TEST(BStreamFileToolkit, SubstreamWithoutHeaderReadsAfterSetReadVersion) {
  BStreamFileToolkit writer;
  std::string bytes;
  TK_Comment comment("list;");
  append_record(writer, comment, bytes);
  TK_Terminator end;
  append_record(writer, end, bytes);
  Log log;
  BStreamFileToolkit tk;
  install_loggers(tk, log);
  // Without this the missing header would be an error, as for the headless stream in
  // BadStreamsAnswerError.
  tk.SetReadVersion(1500, true);
  EXPECT_EQ(tk.ParseBuffer(bytes.data(), static_cast<int>(bytes.size())), TK_Complete);
  EXPECT_EQ(log.texts, std::vector<std::string>{"comment:list;"});
}

TEST(BStreamFileToolkit, GenerateBufferPendsUntilTheLastPiece) {
  // The two texts come to 14000 bytes, more than the largest size, so each size has to answer
  // TK_Pending at least once.
  for (int size : {16, 37, 4080, 8192}) {
    SCOPED_TRACE(size);
    BStreamFileToolkit writer;
    writer.SetPrewalkHandler(new TK_Comment(std::string(5000, 'c').c_str()));
    TK_XML* xml = new TK_XML;
    xml->SetXML(9000, std::string(9000, 'x').c_str());
    writer.SetPostwalkHandler(xml);
    std::string bytes;
    // The segment stays open until generation is finished, since it takes many calls. Being empty,
    // it adds no comment or XML of its own, so exactly the prewalk and postwalk texts are logged.
    ZC_Open_Segment("/empty");  // the walk writes the open segment
    std::vector<int> statuses = generate_all(writer, size, bytes);
    ZC_Close_Segment();
    EXPECT_TRUE(all_then(statuses, TK_Pending, TK_Complete));
    Log log;
    BStreamFileToolkit reader;
    install_loggers(reader, log);
    EXPECT_TRUE(all_then(parse_in_pieces(reader, bytes, 99u, 5000), TK_Normal, TK_Complete));
    ASSERT_EQ(log.texts.size(), 2u);
    EXPECT_EQ(log.texts[0], "comment:" + std::string(5000, 'c'));
    EXPECT_EQ(log.texts[1], "xml:" + std::string(9000, 'x'));
  }
}
