// The model's XML dispatcher: every handler sees each block, the first that claims it ends the walk,
// and a reader's copy shares the handlers without owning them.
#include "io/TK_Dispatch_XML.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "io/ZIOHandler.h"
#include "io/ZIOUtilityZsf.h"
#include "support/TempDir.h"
#include "zelvar/zc.h"
#include "zelvar_stream/toolkit.h"

namespace {

// Outlives the handlers that point to it: each test declares its Log before the model, so a
// handler destroyed with the model still has a counter to raise.
struct Log {
  std::vector<std::string> executed;
  int deleted = 0;
};

// Claims blocks that contain its tag by stopping the model's dispatcher.
class TagHandler : public TK_XML {
 public:
  TagHandler(const char* tag, ZBaseModel* model, Log* log) : tag_(tag), model_(model), log_(log) {}
  ~TagHandler() override { ++log_->deleted; }
  TK_Status Execute(BStreamFileToolkit&) override {
    // Recorded before the tag is checked, so a block that is seen but not claimed shows up too, as
    // in "<Animdef:<Other/>".
    log_->executed.push_back(tag_ + ":" + GetXML());
    // The stop goes to the model's dispatcher although Parse runs a copy of it, so it has to take
    // effect on the copy's walk as well.
    if (std::string(GetXML()).find(tag_) != std::string::npos) model_->GetDispatchXML()->StopIteration();
    return TK_Normal;
  }

 private:
  std::string tag_;
  ZBaseModel* model_;
  Log* log_;
};

// The bytes of one XML record, as the toolkit writes it.
std::vector<char> XmlRecord(const char* text) {
  ZStreamFileToolkit tk;
  std::vector<char> buffer(4096);
  // The whole record must fit in these 4096 bytes: Write is called once and gets no second buffer,
  // so any result but TK_Normal fails the test.
  tk.PrepareBuffer(buffer.data(), static_cast<int>(buffer.size()));
  TK_XML record;
  record.SetXML(-1, text);
  EXPECT_EQ(TK_Normal, record.Write(tk));
  // Cut to the bytes written, or the parser would be fed the unused rest of the buffer as further
  // records.
  buffer.resize(static_cast<size_t>(tk.CurrentBufferLength()));
  return buffer;
}

// Parses records with a copy of the model's dispatcher installed, as the ZSF reader does.
TK_Status Parse(ZBaseModel& model, const std::vector<const char*>& texts) {
  ZStreamFileToolkit tk;
  // The buffer starts with the record itself, with no file header to take a version from, so the
  // version is set by hand.
  tk.SetReadVersion(TK_File_Format_Version, true);
  tk.SetOpcodeHandler(TKE_XML, model.GetDispatchXML()->MakeCopy());
  ZC_Open_Segment("/parse");
  TK_Status status = TK_Normal;
  // One toolkit and one dispatcher copy read all the texts in turn, so a stop that outlasted its
  // block would show in the next one. An error leaves the loop rather than the function, so that
  // the segment is still closed and the error is not overwritten by a later status.
  for (const char* text : texts) {
    const std::vector<char> bytes = XmlRecord(text);
    status = tk.ParseBuffer(bytes.data(), static_cast<int>(bytes.size()));
    if (status == TK_Error) break;
  }
  ZC_Close_Segment();
  return status;
}

class DispatchXML : public ::testing::Test {
 protected:
  void SetUp() override { ZC_Reset_System(); }
  void TearDown() override { ZC_Reset_System(); }
};

TEST_F(DispatchXML, WithoutHandlersBlocksAreReadAndDropped) {
  ZBaseModel model;
  EXPECT_EQ(0, model.GetDispatchXML()->GetHandlerCount());
  EXPECT_NE(TK_Error, Parse(model, {"<Animdef/>"}));
  // Repeated calls must give the same dispatcher, or handlers added through one call would be
  // missing from the next.
  EXPECT_EQ(model.GetDispatchXML(), model.GetDispatchXML());
}

TEST_F(DispatchXML, FirstClaimingHandlerEndsTheWalkForThatBlockOnly) {
  Log log;
  ZBaseModel model;
  // The model's dispatcher deletes the handlers, so these pointers hold only while the model
  // lives. The order of adding is the order of the walk.
  auto* anim = new TagHandler("<Animdef", &model, &log);
  auto* other = new TagHandler("<Other", &model, &log);
  model.GetDispatchXML()->AddHandler(anim);
  model.GetDispatchXML()->AddHandler(other);
  ASSERT_NE(TK_Error, Parse(model, {"<Animdef/>", "<Other/>"}));
  // Both handlers received the second block; the first block reached only its claimant.
  const std::vector<std::string> expected = {"<Animdef:<Animdef/>", "<Animdef:<Other/>", "<Other:<Other/>"};
  EXPECT_EQ(expected, log.executed);
  // Each handler keeps the last block it was given, claimed or not.
  EXPECT_STREQ("<Other/>", anim->GetXML());
  EXPECT_STREQ("<Other/>", other->GetXML());
}

TEST_F(DispatchXML, CopiesShareHandlersAndOnlyTheOriginalDeletesThem) {
  Log log;
  {
    ZBaseModel model;
    model.GetDispatchXML()->AddHandler(new TagHandler("<A", &model, &log));
    // A null handler is ignored: the count below stays 1.
    model.GetDispatchXML()->AddHandler(nullptr);
    TK_Dispatch_XML* copy = model.GetDispatchXML()->MakeCopy();
    EXPECT_TRUE(copy->IsCopy());
    EXPECT_EQ(1, copy->GetHandlerCount());
    delete copy;
    EXPECT_EQ(0, log.deleted);
    ASSERT_NE(TK_Error, Parse(model, {"<A/>"}));
    EXPECT_EQ(1u, log.executed.size());
    EXPECT_EQ(0, log.deleted);
  }
  // Exactly one deletion, at the end of the model; a copy that owned the handler too would have
  // raised the count earlier.
  EXPECT_EQ(1, log.deleted);
}

TEST_F(DispatchXML, ZsfReadWithViewHandsXmlBlocksToTheModelsHandlers) {
  ZDB db;
  db.Init();
  zvtest::TempDir dir;
  const std::string file = dir.file("xml.zsf");
  {
    ZBaseModel source;
    ZC_Open_Segment_By_Key(source.GetModelKey());
    ZC_Insert_Line(0, 0, 0, 1, 1, 1);
    ZC_Close_Segment();
    ZStreamFileToolkit tk;
    auto* xml = new TK_XML;
    xml->SetXML(-1, "<Animdef name='spin'/>");
    // The record reaches the file because the writer is handed this toolkit through the options'
    // extended data.
    tk.SetPrewalkHandler(xml);
    ZOutputHandlerOptions out;
    out.SetExtendedData(&tk);
    ZIOUtilityZsf zsf;
    ASSERT_EQ(OutputOK, zsf.FileOutputByKey(file.c_str(), source.GetModelKey(), &out));
  }
  Log log;
  ZBaseModel model;
  model.Init();
  model.GetDispatchXML()->AddHandler(new TagHandler("<Animdef", &model, &log));
  ZIOUtilityZsf zsf;
  // Without a view no library handler is installed: the block is dropped.
  EXPECT_EQ(InputOK, zsf.FileInputByKey(file.c_str(), model.GetModelKey(), nullptr));
  EXPECT_TRUE(log.executed.empty());
  {
    ZBaseView view(&model, nullptr, "image", "xml");
    view.Init();
    ZInputHandlerOptions in;
    in.m_pView = &view;
    EXPECT_EQ(InputOK, zsf.FileInputByKey(file.c_str(), model.GetModelKey(), &in));
  }
  // The handler was in place for both reads, so a single entry means that only the read with a
  // view reached it.
  ASSERT_EQ(1u, log.executed.size());
  EXPECT_EQ("<Animdef:<Animdef name='spin'/>", log.executed[0]);
}

}  // namespace
