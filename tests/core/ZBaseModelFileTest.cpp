// The model's file reading and writing, its statistics, and the view's file input and output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZModelInfo.h"
#include "core/ZObjectManager.h"
#include "io/ZIOHandler.h"
#include "io/ZIOManager.h"
#include "io/ZIOUtilityZsf.h"
#include "support/ModelTest.h"
#include "support/RecordingErrorHandler.h"
#include "support/ScenePicture.h"
#include "support/SharedChain.h"
#include "support/TempDir.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"
#include "zelvar_stream/records.h"
#include "zelvar_stream/toolkit.h"

namespace {

// Records each call; can stamp a user value on the segment it reads into.
class RecordingReader : public ZInputHandler {
 public:
  const char* GetInputName() override { return "RecordingReader"; }
  void RegisterInputHandlerTypes() override {}
  ZInputHandlerStyle GetInputStyle() override { return ZInputHandlerStyleModel; }
  const char* GetInputTypesString() override { return "rec"; }
  using ZInputHandler::FileInputByKey;
  // Stands in for a real reader: it notes the call and answers InputOK whatever the name, so a
  // test can count how many reads were sent to it. The segment with the given key is opened and
  // closed again inside the call, which leaves the open segment as the caller had it.
  ZFileInputResult FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions*) override {
    names.push_back(name);
    // Sampled while the model's read is still running, so the flag's value during the call can be
    // set against its value afterwards. `model` is dereferenced without a check, so a test has to
    // set it before the first read.
    completeDuringCall = model->GetFileLoadComplete();
    // Zero means leave the segment alone. A user value from an earlier read then stays on it, so a
    // test that wants none must unset it itself.
    if (userValue) {
      ZC_Open_Segment_By_Key(key);
      ZC_Set_User_Value(userValue);
      ZC_Close_Segment();
    }
    return InputOK;
  }
  ZBaseModel* model = nullptr;
  long userValue = 0;
  // Starts true, so an expectation of false holds only if the handler was really called during an
  // unfinished load.
  bool completeDuringCall = true;
  std::vector<std::wstring> names;
};

// Notes the names it is given and answers each output with the one result set at construction,
// writing no file. The style passed in is what the model or view sees of it, so one class can play
// a model, image, hardcopy or HTML writer.
class RecordingWriter : public ZOutputHandler {
 public:
  explicit RecordingWriter(ZOutputHandlerStyle style, ZFileOutputResult result = OutputOK)
      : style_(style), result_(result) {}
  const char* GetOutputName() override { return "RecordingWriter"; }
  void RegisterOutputHandlerTypes() override {}
  const char* GetOutputTypesString() override { return "rec"; }
  ZOutputHandlerStyle GetOutputStyle() override { return style_; }
  using ZOutputHandler::FileOutputByKey;
  ZFileOutputResult FileOutputByKey(const wchar_t* name, long, ZOutputHandlerOptions*) override {
    names.push_back(name);
    return result_;
  }
  // Shares `names` with the output by key, so an empty list shows that the writer was reached by
  // neither way.
  ZFileOutputResult FileOutputFromImageKey(const wchar_t* name, long, ZOutputHandlerOptions*) override {
    names.push_back(name);
    return result_;
  }
  std::vector<std::wstring> names;

 private:
  ZOutputHandlerStyle style_;
  ZFileOutputResult result_;
};

// The fixture outlives the locals of a test body, so a view that a test makes on `model` is gone
// before the model is.
class ModelFileTest : public zvtest::ModelTest {
 protected:
  // The net face colour of the model's "part" on its own.
  std::string partFaceColor() const {
    // The segments are opened just to learn the part's key and are closed before the query, which
    // takes a path of keys and not the open segment. A path of one key leaves out what the part
    // would inherit from the model above it.
    ZC_Open_Segment_By_Key(model->GetModelKey());
    const long part = ZC_Open_Segment("part");
    ZC_Close_Segment();
    ZC_Close_Segment();
    char color[256] = "";
    ZC_PShow_One_Net_Color(1, &part, "faces", color);
    return color;
  }
  // A small tree: a line at the top, a shell and a polygon in a subsegment.
  static void buildTree(long key) {
    ZC_Open_Segment_By_Key(key);
    ZC_Insert_Line(0, 0, 0, 1, 1, 1);
    ZC_Open_Segment("part");
    const float pts[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    // Each face is its corner count followed by that many point indices, so these eight entries
    // are two triangles, 0 1 2 and 0 2 3, sharing an edge. The length handed to the shell is the
    // number of entries, 8, and not the number of faces.
    const int faces[] = {3, 0, 1, 2, 3, 0, 2, 3};
    ZC_Insert_Shell(4, pts, 8, faces);
    const float poly[] = {0, 0, 0, 2, 0, 0, 3, 1, 0, 1, 2, 0, -1, 1, 0};
    ZC_Insert_Polygon(5, poly);
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  // A view of model `m` whose scene has the given camera.
  static std::unique_ptr<ZBaseView> viewWithCamera(ZBaseModel* m, const char* name, const float* pos,
                                                   const float* tgt, const float* up, float w, float h,
                                                   const char* projection) {
    // The view gets the model as a bare pointer and goes to the caller, who must let it go before
    // the model. Init comes ahead of the camera because the scene key is asked for after it.
    auto view = std::make_unique<ZBaseView>(m, nullptr, "image", name);
    view->Init();
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    ZC_Set_Camera(pos, tgt, up, w, h, projection);
    ZC_Close_Segment();
    return view;
  }
  struct Camera {
    float position[3], target[3], up[3], width = 0, height = 0;
    char projection[256] = "";
  };
  // The camera of a view's scene.
  static Camera cameraOf(const ZBaseView& view) {
    Camera c;
    ZC_Open_Segment_By_Key(view.GetSceneKey());
    ZC_Show_Camera(c.position, c.target, c.up, &c.width, &c.height, c.projection);
    ZC_Close_Segment();
    return c;
  }
};

TEST_F(ModelFileTest, ReadChoosesHandlerByExtensionAndTracksLoadState) {
  RecordingReader reader;
  reader.model = model.get();
  ZIOManager* io = ZDB::GetZIOManager();
  // The manager is shared by the whole program, and registering hands back the handler that was
  // there. It is kept so that the real reader can be put back at the end.
  ZInputHandler* oldZsf = io->RegisterInputHandler("zsf", &reader);
  io->RegisterInputHandler("zmf", &reader);

  // A name with no extension still reaches the recorder. The flag is false inside the call and
  // true after it, so the model lowers it before the handler runs and raises it again on return.
  EXPECT_EQ(InputOK, model->Read("x"));
  EXPECT_FALSE(reader.completeDuringCall);
  EXPECT_TRUE(model->GetFileLoadComplete());
  // Nothing is registered here under qsf, yet the count of two below shows that the recorder got
  // this read too, and that the capitals did not matter.
  EXPECT_EQ(InputOK, model->Read("a.QSF"));
  ASSERT_EQ(2u, reader.names.size());

  // These two pin the longest name accepted: 4097 characters pass and 4098 are refused. The long
  // name has no extension either, so it goes the same way as "x" above.
  EXPECT_EQ(InputBadFileName, model->Read(std::string(4098, 'a').c_str()));
  EXPECT_EQ(InputOK, model->Read(std::string(4097, 'a').c_str()));
  EXPECT_EQ(InputNotHandled, model->Read("file.nosuchext"));
  EXPECT_EQ(InputBadFileName, model->Read(static_cast<const char*>(nullptr)));

  // User value 2 adds the FEA kind to what the model had; none clears all kinds.
  model->SetBRepGeometry(true);
  reader.userValue = 2;
  EXPECT_EQ(InputOK, model->Read("x.zmf"));
  EXPECT_TRUE(model->IsBRepGeometry());
  EXPECT_TRUE(model->IsFEAGeometry());
  reader.userValue = 0;
  // The recorder writes nothing when its value is 0, so the 2 from the read before would still be
  // on the segment. It has to be removed by hand to show what a read without a user value does to
  // the kinds.
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_UnSet_User_Value();
  ZC_Close_Segment();
  EXPECT_EQ(InputOK, model->Read("x.zmf"));
  EXPECT_FALSE(model->IsBRepGeometry());
  EXPECT_FALSE(model->IsFEAGeometry());

  // The recorder is a local object and the manager keeps a pointer to it, so both entries must be
  // replaced before the test returns.
  io->RegisterInputHandler("zmf", nullptr);
  io->RegisterInputHandler("zsf", oldZsf);
}

TEST_F(ModelFileTest, WriteStoresGeometryKindAndLooksUpRawExtension) {
  RecordingWriter writer(ZOutputHandlerStyleModel);
  ZIOManager* io = ZDB::GetZIOManager();
  // The read test reached a handler for qsf without registering one. Writing looks the extension
  // up as it stands, so the writer has to be registered under qsf itself.
  io->RegisterOutputHandler("qsf", &writer);
  // Both kinds are set although the segment has room for one user value. The expected 1 shows that
  // the B-rep kind wins, since 2 is the value that a read takes for FEA.
  model->SetBRepGeometry(true);
  model->SetFEAGeometry(true);
  EXPECT_EQ(OutputOK, model->Write("out.qsf"));
  long value = 0;
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Show_User_Value(&value);
  ZC_Close_Segment();
  EXPECT_EQ(1, value);
  EXPECT_EQ(OutputNotHandled, model->Write("out.nosuchext"));
  EXPECT_EQ(OutputBadFileName, model->Write(std::string(4098, 'a').c_str()));
  io->RegisterOutputHandler("qsf", nullptr);
}

TEST_F(ModelFileTest, ModelInfoCountsShellAndPolygon) {
  buildTree(model->GetModelKey());
  ZModelInfo* info = model->GetZModelInfo();
  EXPECT_EQ(1, info->GetTotalShell());
  EXPECT_EQ(1, info->GetTotalPolygon());
  EXPECT_EQ(1, info->GetTotalLine());
  // The one segment counted is "part"; the model's own segment, which holds the line, is not
  // included in the total.
  EXPECT_EQ(1, info->GetTotalSegments());
  // The shell: two triangles over four points; the polygon: one face, five points, three triangles.
  EXPECT_EQ(1 + 2, info->GetTotalFaces());
  // Points shared by faces count once: the shell's two triangles have six corners but add four
  // vertices.
  EXPECT_EQ(4 + 5, info->GetTotalVertices());
  // A polygon of n points makes n - 2 triangles, so the five points give 3, and the shell adds its
  // 2.
  EXPECT_EQ(3 + 2, info->GetTotalTriangles());
  // The shell's two triangles make one strip.
  EXPECT_EQ(1, info->GetTotalTristrips());
  // Counts are fresh on every call.
  EXPECT_EQ(1, model->GetZModelInfo()->GetTotalShell());
}

TEST_F(ModelFileTest, ZsfRoundTripKeepsTreeAndViewCamera) {
  zvtest::TempDir dir;
  const std::string file = dir.file("scene.zsf");
  buildTree(model->GetModelKey());
  const float pos[] = {3, 4, 5}, tgt[] = {0, 1, 0}, up[] = {0, 0, 1};
  auto view = viewWithCamera(model.get(), "bhv", pos, tgt, up, 2.5f, 1.5f, "perspective");
  model->CreateIncludeSegment();  // a read model has one, made by the include cleaning
  ASSERT_EQ(OutputOK, model->WriteWithOptions(file.c_str(), view.get(), nullptr));

  // The file is read into a separate model through a separate view, so nothing left in the first
  // pair can pass for something that was read.
  auto second = std::make_unique<ZBaseModel>();
  second->Init();
  auto secondView = std::make_unique<ZBaseView>(second.get(), nullptr, "image", "bhv2");
  secondView->Init();
  ASSERT_EQ(InputOK, second->Read(file.c_str(), secondView.get()));
  ZModelInfo* a = model->GetZModelInfo();
  ZModelInfo* b = second->GetZModelInfo();
  EXPECT_EQ(a->GetTotalShell(), b->GetTotalShell());
  EXPECT_EQ(a->GetTotalPolygon(), b->GetTotalPolygon());
  EXPECT_EQ(a->GetTotalLine(), b->GetTotalLine());
  EXPECT_EQ(a->GetTotalSegments(), b->GetTotalSegments());
  EXPECT_EQ(a->GetTotalTriangles(), b->GetTotalTriangles());

  const Camera camera = cameraOf(*secondView);
  EXPECT_FLOAT_EQ(3, camera.position[0]);
  EXPECT_FLOAT_EQ(5, camera.position[2]);
  EXPECT_FLOAT_EQ(1, camera.target[1]);
  EXPECT_FLOAT_EQ(2.5f, camera.width);
  // The first letter is enough to tell the projections used here apart: p for perspective, o for
  // orthographic.
  EXPECT_EQ('p', camera.projection[0]);
  // Each view goes before the model it was made on.
  secondView.reset();
  second.reset();
  view.reset();
}

TEST_F(ModelFileTest, Utf8NamesReadBackWhateverTheLocale) {
  zvtest::TempDir dir;
  // The name mixes a space with UTF-8 sequences of two and of three bytes. A hex escape takes in
  // every hex digit that follows it, so a letter from a to f placed straight after one would
  // change the byte; here a space, another escape or a dot ends each.
  const std::string file = dir.file("caf\xc3\xa9 \xe6\xa8\xa1\xe5\x9e\x8b.zsf");
  buildTree(model->GetModelKey());
  ASSERT_EQ(OutputOK, model->Write(file.c_str()));
  // Opens the file with the same bytes, independently of the library. Without this, a writer and a
  // reader that both altered the name in the same way would still agree with each other.
  ASSERT_TRUE(std::ifstream(file).good());
  ZBaseModel second;
  second.Init();
  EXPECT_EQ(InputOK, second.Read(file.c_str()));
  EXPECT_EQ(1, second.GetZModelInfo()->GetTotalShell());
}

TEST_F(ModelFileTest, BadZsfFilesLeaveModelAsItWas) {
  zvtest::TempDir dir;
  const std::string good = dir.file("good.zsf");
  buildTree(model->GetModelKey());
  // With definitions of the model's own, written ahead of the tree.
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Define_Local_Texture("grain", "tiling = repeat");
  ZC_Define_Named_Style("look", "part");
  ZC_Close_Segment();
  // Written with its view's camera ahead of the tree: a file cut in the tree has a whole camera record.
  ZBaseView* source = makeView("source");
  const float eye[] = {3, 4, 5}, centre[] = {0, 1, 0}, upward[] = {0, 0, 1};
  ZC_Open_Segment_By_Key(source->GetSceneKey());
  ZC_Set_Camera(eye, centre, upward, 2.5f, 1.5f, "perspective");
  ZC_Close_Segment();
  ASSERT_EQ(OutputOK, model->WriteWithOptions(good.c_str(), source, nullptr));
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 16u);
  std::string corrupt = bytes;
  // The first third stays intact, so the read starts well and breaks after some records. The rest
  // is overwritten with a pattern that depends on the position alone, which keeps the file the
  // same for the same length. At i = 300, 0xE7 ^ 0x12C is 0x1CB, and the cast keeps 0xCB.
  for (size_t i = bytes.size() / 3; i < bytes.size(); ++i) corrupt[i] = static_cast<char>(0xE7 ^ i);
  // A well-formed stream whose segment camera the graphics system refuses ("not a finite number").
  std::string nanCamera;
  {
    BStreamFileToolkit w;
    TK_Header header;
    TK_Camera camera(TKE_Segment_Camera);
    // Eleven numbers: position (0, 0, 5), target (0, 0, 0), up vector (0, 1, 0), width 2 and
    // height 2. The line after the copy replaces the y of the position with a NaN and leaves the
    // rest usable, so that one number is the whole reason for refusal.
    const float settings[11] = {0, 0, 5, 0, 0, 0, 0, 1, 0, 2, 2};
    std::copy(settings, settings + 11, camera.m_settings);
    camera.m_settings[1] = std::nanf("");
    TK_Terminator end;
    // The order matters for a well-formed stream: the header comes first and the terminator last.
    // Each record is written into a new buffer and the bytes used are appended, so the parts join
    // without gaps.
    for (BBaseOpcodeHandler* h : std::vector<BBaseOpcodeHandler*>{&header, &camera, &end}) {
      std::vector<char> buf(1024);
      w.PrepareBuffer(buf.data(), static_cast<int>(buf.size()));
      // A pending result would mean that the record did not fit in its 1024 bytes. The loop does
      // not resume a record, so that has to stop the test.
      ASSERT_NE(TK_Pending, h->Write(w));
      nanCamera.append(buf.data(), static_cast<size_t>(w.CurrentBufferLength()));
    }
  }
  const struct {
    const char* name;
    std::string content;
  } cases[] = {{"truncated.zsf", bytes.substr(0, bytes.size() / 2)},
               {"corrupt.zsf", corrupt},
               {"empty.zsf", ""},
               {"nan-camera.zsf", nanCamera}};

  // A model with geometry, one with nothing but an attribute, and an empty one (read into once and
  // emptied again on failure), each read through a view whose camera must not move either.
  const struct {
    const char* name;
    // Called with the model's segment open, so whatever it inserts or sets lands there. The
    // entries below are lambdas without captures, which is what lets them convert to a plain
    // function pointer.
    void (*fill)();
  } targets[] = {{"a line", [] { ZC_Insert_Line(0, 0, 0, 1, 0, 0); }},
                 {"an attribute only", [] { ZC_Set_User_Value(7); }},
                 {"nothing", [] {}}};
  for (const auto& t : targets) {
    SCOPED_TRACE(t.name);
    auto target = std::make_unique<ZBaseModel>();
    target->Init();
    const float pos[] = {0, 0, 5}, tgt[] = {0, 0, 0}, up[] = {0, 1, 0};
    auto view = viewWithCamera(target.get(), "bad", pos, tgt, up, 2, 2, "orthographic");
    ZC_Open_Segment_By_Key(target->GetModelKey());
    t.fill();
    ZC_Close_Segment();
    // Puts into one string what a failed read could change in the model: its tree with attributes,
    // its user value and the names of its own textures and styles. Comparing two such strings then
    // compares all of these together.
    auto dump = [&] {
      // The first call has no buffer and gives the length of the text. One more character is made
      // for the terminating null, the second call fills the buffer, and pop_back takes the null
      // off again so that more text can be added.
      std::string text(size_t(ZCX_Dump_Tree(target->GetModelKey(), ZCX_DUMP_ATTRIBUTES, nullptr, 0)) + 1, '\0');
      ZCX_Dump_Tree(target->GetModelKey(), ZCX_DUMP_ATTRIBUTES, &text[0], long(text.size()));
      text.pop_back();
      long value = 0;
      // Of the targets here only one is given a user value, so its existence is asked before it is
      // read. Without one, the dump says 0.
      if (ZC_Show_Existence_By_Key(target->GetModelKey(), "user value")) {
        ZC_Open_Segment_By_Key(target->GetModelKey());
        ZC_Show_User_Value(&value);
        ZC_Close_Segment();
      }
      std::string definitions;
      ZC_Open_Segment_By_Key(target->GetModelKey());
      // Textures are searched before named styles and each name is added with a space ahead of it.
      // The good file's definitions therefore come out as " grain look", the text looked for at
      // the end of the test.
      for (const char* type : {"textures", "named styles"}) {
        ZC_Begin_Definition_Search(type, "local");
        char name[4096], definition[4096];
        ZC_KEY key = -1;
        while (ZC_Find_Definition(name, definition, &key)) definitions += std::string(" ") + name;
        ZC_End_Definition_Search();
      }
      ZC_Close_Segment();
      return text + "user value " + std::to_string(value) + definitions;
    };
    // Taken once for the target and not again between the cases, so anything one failed read
    // leaves behind also shows in the cases after it.
    const std::string before = dump();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string path = dir.file(c.name);
      // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
      // the file before the read opens it.
      std::ofstream(path, std::ios::binary) << c.content;
      // A new recorder for each case, so the check that an error was reported cannot be met by the
      // error of an earlier one.
      zvtest::RecordingErrorHandler errors;
      EXPECT_EQ(InputFail, target->Read(path.c_str(), view.get()));
      EXPECT_FALSE(errors.empty());
      // The flag means that the read is over, not that it worked, so a failed read has to raise it
      // too.
      EXPECT_TRUE(target->GetFileLoadComplete());
      EXPECT_EQ(before, dump());
      // The camera in the file is meant for the view's scene. A read that gives up must not leave
      // it on the model's segment either.
      EXPECT_FALSE(ZC_Show_Existence_By_Key(target->GetModelKey(), "camera"));
      const Camera camera = cameraOf(*view);
      EXPECT_FLOAT_EQ(5, camera.position[2]);
      // The cameras in the files also stand at z = 5, but they are not orthographic, or not stated
      // to be, so this letter carries more of the check than the position does.
      EXPECT_EQ('o', camera.projection[0]);
      EXPECT_FALSE(view->HasInitialView());
    }
    zvtest::RecordingErrorHandler errors;
    EXPECT_EQ(InputFail, target->Read(dir.file("missing.zsf").c_str(), view.get()));
    EXPECT_EQ(before, dump());
    // The same view takes the good file's camera with its tree.
    ASSERT_EQ(InputOK, target->Read(good.c_str(), view.get()));
    // The flag stayed false through all the failures above, so it is the successful read that
    // raises it.
    EXPECT_TRUE(view->HasInitialView());
    EXPECT_EQ(1, target->GetZModelInfo()->GetTotalShell());
    EXPECT_NE(dump().find(" grain look"), std::string::npos);
    view.reset();
  }
}

TEST_F(ModelFileTest, ZsfHandlerArgumentsAndIdentity) {
  ZIOUtilityZsf zsf;
  EXPECT_STREQ("ZIOUtilityZsf", zsf.GetInputName());
  EXPECT_STREQ("zsf", zsf.GetOutputTypesString());
  // The handler takes both narrow and wide names, so a bare nullptr would not say which overload
  // is meant. The four checks also tell two refusals apart: a null name gives the bad-name result,
  // a key of -1 the general failure.
  EXPECT_EQ(InputBadFileName, zsf.FileInputByKey(static_cast<const wchar_t*>(nullptr), 1, nullptr));
  EXPECT_EQ(InputFail, zsf.FileInputByKey(L"x.zsf", -1, nullptr));
  EXPECT_EQ(OutputBadFileName, zsf.FileOutputByKey(static_cast<const wchar_t*>(nullptr), 1, nullptr));
  EXPECT_EQ(OutputFail, zsf.FileOutputByKey(L"x.zsf", -1, nullptr));
}

TEST_F(ModelFileTest, ZsfHandlerUsesCallerToolkitAsGiven) {
  zvtest::TempDir dir;
  const std::string file = dir.file("tk.zsf");
  buildTree(model->GetModelKey());
  ZIOUtilityZsf zsf;
  ZStreamFileToolkit tk;
  ZOutputHandlerOptions out;
  // A caller's toolkit goes in as extended data for writing and as m_pToolkit for reading. It is
  // declared ahead of the options that point to it, so it outlives them.
  out.SetExtendedData(static_cast<void*>(&tk));
  out.SetVersion(1500);
  EXPECT_EQ(OutputOK, zsf.FileOutputByKey(file.c_str(), model->GetModelKey(), &out));
  EXPECT_EQ(1500, tk.GetTargetVersion());
  // Version 0 asks for no particular version: the toolkit keeps the 1500 set by the write before.
  out.SetVersion(0);
  EXPECT_EQ(OutputOK, zsf.FileOutputByKey(file.c_str(), model->GetModelKey(), &out));
  EXPECT_EQ(1500, tk.GetTargetVersion());

  ZStreamFileToolkit readTk;
  ZInputHandlerOptions in;
  in.m_pToolkit = &readTk;
  // Init is not called on this model. The handler is used directly and needs no more than the key
  // of a segment to read into.
  ZBaseModel second;
  EXPECT_EQ(InputOK, zsf.FileInputByKey(file.c_str(), second.GetModelKey(), &in));
  // Shows that the read ran on the caller's toolkit, since the progress callback is found on that
  // object afterwards.
  EXPECT_NE(nullptr, readTk.GetReadProgressCallback());
  EXPECT_EQ(1, second.GetZModelInfo()->GetTotalShell());
}

TEST_F(ModelFileTest, HtmlCompanionNamedFromPageName) {
  auto view = std::make_unique<ZBaseView>(model.get(), nullptr, "image", "bhv");
  view->Init();
  RecordingWriter html(ZOutputHandlerStyleHTML);
  RecordingWriter zsf(ZOutputHandlerStyleModel);
  ZIOManager* io = ZDB::GetZIOManager();
  ZOutputHandler* oldZsf = io->RegisterOutputHandler("zsf", &zsf);
  // The page's extension is replaced by zsf, and a dot counts only after the last slash. In the
  // second case the one dot is in the directory a.b; cutting there would give /tmp/a.zsf in place
  // of /tmp/a.b/page.zsf.
  const struct {
    const wchar_t* page;
    const wchar_t* companion;
  } cases[] = {{L"/tmp/a.b/page.html", L"/tmp/a.b/page.zsf"},
               {L"/tmp/a.b/page", L"/tmp/a.b/page.zsf"},
               {L"page", L"page.zsf"}};
  for (const auto& c : cases) {
    // One recorder serves all the cases, so its list is emptied to make the count of one below
    // speak for this export alone.
    zsf.names.clear();
    EXPECT_EQ(OutputOK, view->FileOutput(c.page, &html, nullptr));
    ASSERT_EQ(1u, zsf.names.size());
    EXPECT_EQ(std::wstring(c.companion), zsf.names[0]);
  }
  // The companion is written only if the page succeeded: when the HTML writer fails, its result is
  // returned and the model writer is not called.
  RecordingWriter failing(ZOutputHandlerStyleHTML, OutputFail);
  zsf.names.clear();
  EXPECT_EQ(OutputFail, view->FileOutput(L"p.html", &failing, nullptr));
  EXPECT_TRUE(zsf.names.empty());
  // The recorder registered for zsf is a local object, so the old handler goes back before the
  // test ends.
  io->RegisterOutputHandler("zsf", oldZsf);
  view.reset();
}

TEST_F(ModelFileTest, ImageExportRestoresFramerateSettings) {
  auto view = std::make_unique<ZBaseView>(model.get(), nullptr, "image", "bhv");
  view->Init();
  RecordingWriter image(ZOutputHandlerStyleImage);
  // A picture of no width has no pixels and is refused. That makes the export return early, which
  // is the path on which the settings changed for the picture could be left unrestored.
  ZOutputHandlerOptions zeroWidth;
  zeroWidth.SetWindowWidth(0);
  zeroWidth.SetWindowHeight(4);
  zeroWidth.SetImageDpi(100);

  // A host-set update-time limit with the frame-rate mode off.
  view->SetMaximumUpdateTime(0.3f);
  EXPECT_EQ(OutputBadOptions, view->FileOutput(L"p.png", &image, &zeroWidth));
  EXPECT_EQ(FramerateOff, view->GetFramerateMode());
  EXPECT_FLOAT_EQ(0.3f, view->GetMaximumUpdateTime());

  // In the fixed mode the second argument is read back as the update time and the third as the
  // culling threshold, so 0.5 and 40 are the values to find again after the export.
  view->SetFramerateMode(FramerateFixed, 0.5f, 40, false, 20, 1);
  EXPECT_EQ(OutputBadOptions, view->FileOutput(L"p.png", &image, &zeroWidth));
  EXPECT_EQ(FramerateFixed, view->GetFramerateMode());
  EXPECT_FLOAT_EQ(0.5f, view->GetMaximumUpdateTime());
  EXPECT_EQ(40, view->GetCullingThreshold());

  view->SetFramerateMode(FramerateTarget, 20.0f, 100, true, 10, 1);
  EXPECT_EQ(OutputBadOptions, view->FileOutput(L"p.png", &image, &zeroWidth));
  EXPECT_EQ(FramerateTarget, view->GetFramerateMode());
  // Covers all three exports: the bad options were refused before the writer was called.
  EXPECT_TRUE(image.names.empty());
  view->SetFramerateMode(FramerateOff, 0, 0, false, 0, 0);
  view.reset();
}

TEST_F(ModelFileTest, CleanIncludesMovesForeignLibrarySegments) {
  // The three names test the rule for what may stay. A plain model_ with a number is taken for
  // another model and left in place. "model_78 include" begins the same way but has more after the
  // number, so it moves, as does "parts".
  const long numbered = ZC_Create_Segment("?Include Library/model_77");
  ZC_Create_Segment("?Include Library/model_78 include");
  ZC_Create_Segment("?Include Library/parts");
  zvtest::RecordingErrorHandler errors;
  model->CleanIncludes();
  EXPECT_TRUE(errors.empty());
  char path[4096] = "";
  // Asked through the key taken before the cleaning, so it is the same segment that is found at
  // its old place and not a new one of that name.
  ZC_Show_Segment(numbered, path);
  EXPECT_STREQ("/include library/model_77", path) << "a numbered model stays";
  ZC_Open_Segment_By_Key(model->GetModelIncludeKey());
  EXPECT_TRUE(ZC_QShow_Existence("parts", "self"));
  EXPECT_TRUE(ZC_QShow_Existence("model_78 include", "self"));
  ZC_Close_Segment();
  // Together with the check in the include segment this shows a move: the segment is there and no
  // longer here.
  EXPECT_FALSE(ZC_QShow_Existence("?Include Library/parts", "self"));
}

TEST_F(ModelFileTest, FlushEmptiesModelKeepingCubemapAndHeuristicsToggle) {
  buildTree(model->GetModelKey());
  ZC_Open_Segment_By_Key(model->GetModelKey());
  // Made directly under the model, next to the tree that the flush must remove, so keeping it is a
  // choice by name and not by place.
  ZC_Create_Segment("cubemap_images");
  ZC_Close_Segment();
  model->SetFirstFitComplete(true);
  model->Flush();
  EXPECT_EQ(0, model->GetZModelInfo()->GetTotalLine());
  EXPECT_EQ(0, model->GetZModelInfo()->GetTotalShell());
  ZC_Open_Segment_By_Key(model->GetModelKey());
  EXPECT_TRUE(ZC_QShow_Existence("cubemap_images", "self"));
  EXPECT_TRUE(ZC_QShow_Existence("model_include", "self"));
  ZC_Close_Segment();
  // The flush also resets this flag, which was raised just before it: a new model's contents have
  // not been fitted yet.
  EXPECT_FALSE(model->GetFirstFitComplete());

  model->SetStaticModel(true);
  EXPECT_TRUE(model->GetStaticModel());
  model->SetStaticModel(false);
  EXPECT_FALSE(model->GetStaticModel());
  model->SetLMVModel(true);
  EXPECT_TRUE(model->GetLMVModel());
  model->SetLMVModel(false);
  EXPECT_FALSE(model->GetLMVModel());
}

}  // namespace

namespace {

// Records what a writer sees during its call: the options' key and window colour.
class PeekingWriter : public RecordingWriter {
 public:
  explicit PeekingWriter(ZOutputHandlerStyle style) : RecordingWriter(style) {}
  ZFileOutputResult FileOutputByKey(const wchar_t* name, long key, ZOutputHandlerOptions* o) override {
    keySeen = key;
    // Copies the colour and not the pointer, because the options hold the window colour only
    // during the call and give null again afterwards.
    if (o->GetWindowColor()) colorSeen = *o->GetWindowColor();
    return RecordingWriter::FileOutputByKey(name, key, o);
  }
  // Tells whether grey scale is set on the scene, or on the named child of it when one is given.
  // Every segment it opens is closed before it returns.
  static bool greyOf(long scene, const char* child) {
    char value[256] = "";
    ZC_Open_Segment_By_Key(scene);
    if (child) ZC_Open_Segment(child);
    // The option is asked for by existence first, and && skips the rest when it is not set. The
    // comma operator then reads it into `value` before the comparison, so an option that is
    // present but off also gives false.
    const bool on = ZC_Show_Existence("rendering options = force grayscale") &&
                    (ZC_Show_One_Rendering_Option("force grayscale", value), std::string(value) == "on");
    if (child) ZC_Close_Segment();
    ZC_Close_Segment();
    return on;
  }
  // Starts at -2 because the handlers take -1 for a bad key; a writer that was not called can then
  // be told from one that was given -1.
  long keySeen = -2;
  // Colour components run from 0 to 1, so -1 means that no colour was seen.
  ZPoint colorSeen{-1, -1, -1};
};

TEST_F(ModelFileTest, ExportsHandTheWriterKeyAndWindowColourAndUndoGreyScale) {
  auto view = std::make_unique<ZBaseView>(model.get(), nullptr, "image", "exports");
  view->Init();
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  // A rendering option of the scene's own, set before the export. If grey scale were undone by
  // dropping all the rendering options, this one would go too, and the check for 0.5 below would
  // fail.
  ZC_Set_Rendering_Options("depth range = (0, 0.5)");
  ZC_Close_Segment();

  PeekingWriter image(ZOutputHandlerStyleImage);
  ZOutputHandlerOptions grey;
  grey.SetWindowWidth(0.4f);
  grey.SetWindowHeight(0.3f);
  grey.SetImageDpi(50);
  grey.SetForceGrayscale(true);
  grey.SetView(view.get());
  EXPECT_EQ(OutputOK, view->FileOutput(L"g.png", &image, &grey));
  // Grey scale lasts for the picture only: the scene has its own options back, the axis none.
  EXPECT_FALSE(PeekingWriter::greyOf(view->GetSceneKey(), nullptr));
  EXPECT_FALSE(PeekingWriter::greyOf(view->GetSceneKey(), "axis"));
  char depth[256] = "";
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZC_Show_One_Rendering_Option("depth range", depth);
  ZC_Close_Segment();
  EXPECT_NE(std::string(depth).find("0.5"), std::string::npos);

  view->SetWindowColor(ZPoint(0, 0.5f, 1), false);
  PeekingWriter paper(ZOutputHandlerStyleHardcopy);
  ZOutputHandlerOptions plain;
  EXPECT_EQ(OutputOK, view->FileOutput(L"p.ps", &paper, &plain));
  // The middle component is enough: 0.5 differs both from the -1 of a colour not seen and from
  // black or white.
  EXPECT_NEAR(0.5f, paper.colorSeen.y, 1e-3);
  // The view lends its colour to the caller's options for the length of the call and takes it out
  // afterwards. The key is treated differently: it is still in the options after the model export
  // below.
  EXPECT_EQ(nullptr, plain.GetWindowColor());

  PeekingWriter modelWriter(ZOutputHandlerStyleModel);
  EXPECT_EQ(OutputOK, view->FileOutput(L"m.rec", &modelWriter, &plain));
  EXPECT_EQ(model->GetModelKey(), modelWriter.keySeen);
  EXPECT_EQ(model->GetModelKey(), plain.GetKey());
  view.reset();
}

}  // namespace

namespace {

// Percent notices as they come, and whether the view's progress bar showed at each.
class PercentLog : public ZIOPercentNoticeCallback {
 public:
  // The view is optional and is not owned. Without one the percentages are logged and the bar is
  // not looked at.
  explicit PercentLog(ZBaseView* view = nullptr) : view_(view) {}
  void Notice(float percent) override {
    steps.push_back(percent);
    if (view_) {
      ZC_Open_Segment_By_Key(view_->GetProgressBarKey());
      barShown.push_back(ZC_QShow_Existence("progress", "self") != 0);
      ZC_Close_Segment();
    }
  }
  // The largest step between two notices, from 0 to 1.
  float largestGap() const {
    // The stretch from 0 to the first notice and from the last one to 1 count as gaps too. For
    // 0.1, 0.4 and 0.9 the gap starts at 0.1, grows to 0.3 and then 0.5, and the last stretch of
    // 0.1 leaves it at 0.5. With no notices the answer is 1, the worst there is. Steps backwards
    // come out negative and are not seen here, so order needs its own check.
    float gap = steps.empty() ? 1.0f : steps.front();
    for (size_t i = 1; i < steps.size(); ++i) gap = std::max(gap, steps[i] - steps[i - 1]);
    return steps.empty() ? 1.0f : std::max(gap, 1.0f - steps.back());
  }
  std::vector<float> steps;
  std::vector<bool> barShown;

 private:
  ZBaseView* view_;
};

TEST_F(ModelFileTest, ZsfReadAndWriteReportProgressThroughoutAndMoveTheViewsBar) {
  zvtest::TempDir dir;
  const std::string file = dir.file("large.zsf");
  // A few megabytes in many segments: many pieces to read, many records to write.
  ZC_Open_Segment_By_Key(model->GetModelKey());
  std::vector<float> pts;
  std::vector<int> faces;
  for (int i = 0; i < 2000; ++i) {
    // Each turn adds a triangle with three points of its own, so nothing is shared: 2000 triangles
    // use 6000 points. For i = 1 the face is 3, 3, 4, 5, a count followed by three indices.
    pts.insert(pts.end(), {float(i), 0, 0, float(i) + 1, 0, 0, float(i), 1, 0});
    faces.insert(faces.end(), {3, 3 * i, 3 * i + 1, 3 * i + 2});
  }
  for (int s = 0; s < 100; ++s) {
    ZC_Open_Segment(("part" + std::to_string(s)).c_str());
    // As plain floats and ints this is 72,000 bytes of points and 32,000 of faces for each
    // segment, before any packing by the writer.
    ZC_Insert_Shell(6000, pts.data(), static_cast<int>(faces.size()), faces.data());
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  ZBaseView* v = makeView("progress");
  ZOutputHandler* writer = ZDB::GetZIOManager()->GetOutputHandler("zsf");
  ZInputHandler* reader = ZDB::GetZIOManager()->GetInputHandler("zsf");
  ASSERT_TRUE(writer && reader);

  zvtest::RecordingErrorHandler quiet;  // the view has no camera of its own to write
  PercentLog written(v);
  writer->SetOutputPercentProgressNoticeCallback(&written);
  ASSERT_EQ(OutputOK, model->Write(file.c_str(), v));
  // The handler belongs to the shared manager and outlives the log, which is a local object, so
  // the pointer to it must be taken out again. The reader below needs the same after each pass.
  writer->SetOutputPercentProgressNoticeCallback(nullptr);
  // At most a fiftieth of the work may go by without a notice, counting both ends.
  EXPECT_LE(written.largestGap(), 0.02f);

  // Into the flushed model (its include segment kept) in two passes, the check of the file as the first
  // half and the read the second; into the emptied model in one.
  for (const char* flush : {"", "everything"}) {
    SCOPED_TRACE(*flush ? "one pass" : "two passes");
    model->Flush();
    // The empty string stands for the first case, where Flush alone has run and the include
    // segment is still there. In the second case everything inside the model's segment goes as
    // well.
    if (*flush) {
      ZC_Open_Segment_By_Key(model->GetModelKey());
      ZC_Flush_Contents(".", flush);
      ZC_Close_Segment();
    }
    PercentLog read(v);
    reader->SetInputPercentProgressNoticeCallback(&read);
    ASSERT_EQ(InputOK, model->Read(file.c_str(), v));
    reader->SetInputPercentProgressNoticeCallback(nullptr);
    EXPECT_LE(read.largestGap(), 0.02f);
    // With two passes the second must carry on from the half where the first stopped; starting
    // again from 0 would break the order.
    EXPECT_TRUE(std::is_sorted(read.steps.begin(), read.steps.end()));
    // Ensures that the notice picked on the next line lies inside the read and is not its first or
    // last.
    ASSERT_GT(read.steps.size(), 3u);
    EXPECT_TRUE(read.barShown[read.steps.size() / 2]);
    ZC_Open_Segment_By_Key(v->GetProgressBarKey());
    EXPECT_FALSE(ZC_QShow_Existence("progress", "self"));  // gone when the read is done
    ZC_Close_Segment();
    EXPECT_EQ(100, model->GetZModelInfo()->GetTotalShell());
  }
}

TEST_F(ModelFileTest, ZsfReadFailuresNameTheFileTheReasonAndWhereTheStreamBreaks) {
  zvtest::TempDir dir;
  const std::string good = dir.file("good.zsf");
  buildTree(model->GetModelKey());
  ASSERT_EQ(OutputOK, model->Write(good.c_str()));
  std::ifstream in(good, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 32u);
  // Messages count records from 0, so the second is "record 1", and the bytes 0 to 15 before it
  // belong to the header. The header stays whole, so the read gets past it and fails at a known
  // place.
  bytes[16] = static_cast<char>(0xFE);  // the second record's opcode: no such record
  std::ofstream(dir.file("broken.zsf"), std::ios::binary) << bytes;
  // The first two messages end in the system's own wording for the error, and the third must give
  // the record, the opcode and the byte offset at which the stream stops making sense.
  const struct {
    std::string file, message;
  } cases[] = {
      {dir.file("missing.zsf"), "missing.zsf: No such file or directory"},
      {dir.path(), ": Is a directory"},
      {dir.file("broken.zsf"), "unknown opcode 0xFE (record 1, opcode 0xFE, at byte 16)"},
  };
  for (const auto& c : cases) {
    zvtest::RecordingErrorHandler errors;
    ZBaseModel other;
    other.Init();
    // The path is widened below one byte to one wchar_t, which is right as long as it is plain
    // ASCII.
    const std::string name = c.file;
    EXPECT_EQ(InputFail, ZDB::GetZIOManager()->GetInputHandler("zsf")->FileInputByKey(
                             std::wstring(name.begin(), name.end()).c_str(), other.GetModelKey(), nullptr));
    // All messages of all the errors are joined, so the text may stand in any of them.
    std::string reported;
    for (const zvtest::ReportedError& e : errors.errors())
      for (const std::string& m : e.messages) reported += m + "\n";
    EXPECT_NE(reported.find(c.message), std::string::npos) << c.file << ": " << reported;
  }
}

// A file of a few KB that the library's own writer makes from a chain of shared includes, each level
// holding a scene object: the object check after the read walks each segment once, and still counts
// an object once for each include that reaches it.
TEST_F(ModelFileTest, ObjectCheckOfASharedIncludeChainCountsEachUseWalkingEachSegmentOnce) {
  zvtest::TempDir dir;
  const std::string file = dir.file("chain.zsf");
  const int levels = 30;
  {
    ZBaseModel writer;
    writer.Init();
    // Each level includes the next one twice and holds an object in a "part" of its own. The
    // number of ways down doubles at each level while the number of segments grows by a fixed
    // amount.
    const std::vector<ZC_KEY> chain = zvtest::SharedChain(levels, 2, "?Include Library/chain", [](int) {
      ZC_Open_Segment("part");
      ZC_Set_User_Options("zobject = part");
      ZC_Close_Segment();
    });
    ZC_Open_Segment_By_Key(writer.GetModelKey());
    ZC_Include_Segment_By_Key(chain[0]);
    ZC_Close_Segment();
    ASSERT_EQ(OutputOK, writer.Write(file.c_str()));
    // The chain lies in the library, outside the model, and would outlive it. Removing it makes
    // sure that the read below gets its levels from the file.
    ZC_Delete_Segment("?Include Library/chain");
  }
  // The size stays small because a shared level is stored once, not once for each way that leads
  // to it.
  EXPECT_LT(zvtest::slurp(file).size(), 8192u);
  model->SetObjectCheck(true);
  // The counter is static and other tests may have raised it, so the difference is what counts.
  const long before = ZObjectManager::object_segment_count;
  // Left where the file puts them, the levels are reached through includes only: level i through 2^i.
  ASSERT_EQ(InputOK, model->Read(file.c_str(), nullptr, false));
  // The sum of 2^i for i from 0 to 30 is 2^31 - 1, or 2,147,483,647 uses from 31 levels. Walking
  // every way down would mean that many visits. The shift needs 1L because 2^31 does not fit in a
  // 32-bit int.
  EXPECT_EQ(ZObjectManager::object_segment_count - before, (1L << (levels + 1)) - 1);
}

// A conditional style whose condition does not parse never applies: a read with the object check says
// so, once, and the net that passes it over says nothing more.
TEST_F(ModelFileTest, TheObjectCheckSaysOnceThatAConditionDoesNotParse) {
  zvtest::TempDir dir;
  const std::string file = dir.file("condition.zsf");
  {
    ZBaseModel writer;
    writer.Init();
    const long red = ZC_Open_Segment("?Include Library/red");
    ZC_Set_Color("faces = red");
    ZC_Close_Segment();
    ZC_Open_Segment_By_Key(writer.GetModelKey());
    ZC_Open_Segment("part");
    // The opening parenthesis has no partner and nothing follows it, so the condition cannot be
    // parsed. It is stored as it stands and the write still succeeds.
    ZC_Conditional_Style_By_Key(red, "shown and (");
    ZC_Close_Segment();
    ZC_Close_Segment();
    ASSERT_EQ(OutputOK, writer.Write(file.c_str()));
    // The style's segment would stay in the library after its model is gone; without it there, the
    // read has to bring the style from the file.
    ZC_Delete_Segment("?Include Library/red");
  }
  // Counts the messages that quote this condition and passes over others, so unrelated reports do
  // not upset the count.
  auto said = [](const zvtest::RecordingErrorHandler& errors) {
    size_t n = 0;
    for (const auto& e : errors.errors())
      for (const std::string& m : e.messages) n += m.find("\"shown and (\"") != std::string::npos;
    return n;
  };
  zvtest::RecordingErrorHandler errors;
  model->SetObjectCheck(true);
  ASSERT_EQ(InputOK, model->Read(file.c_str(), nullptr, false));
  EXPECT_EQ(1u, said(errors));
  // Asking for the net colour makes the style be considered again. The same recorder is still in
  // place, so a second report would raise the count checked on the next line.
  EXPECT_NE(partFaceColor(), "red");
  EXPECT_EQ(1u, said(errors));
}

// Files of a few KB that the library's own writer makes from chains of styles: S0 … S27 each holding
// two styles of the next (2^27 ways down), and a chain of shared includes whose levels hold a
// conditional style of the next. Each reads with the object check and gives its net colour at once:
// a style is worked out once for its depth and conditions, however many ways lead to it.
TEST_F(ModelFileTest, ChainsOfStylesReadAndResolveAtTheCostOfWhatTheyStore) {
  zvtest::TempDir dir;
  struct Case {
    const char* name;
    bool conditional;
  };
  for (const Case& c : {Case{"styles.zsf", false}, Case{"conditional.zsf", true}}) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file(c.name);
    {
      ZBaseModel writer;
      writer.Init();
      const int levels = c.conditional ? 100 : 28;
      long next = 0;
      // Built from the last level up, because a level needs the key of the one after it. The last
      // level finds `next` at 0 and links to nothing; after the loop `next` is the key of L0, the
      // top of the chain.
      for (int i = levels - 1; i >= 0; --i) {
        const long level = ZC_Open_Segment(("?Include Library/chain/L" + std::to_string(i)).c_str());
        if (i == 20) ZC_Set_Color("faces = red");  // within the depth styles are followed to
        // Without conditions both turns add a style of the next level, giving two ways down at
        // each of the 27 steps, or 134,217,728 in all. With conditions the first turn adds a
        // conditional style and an include, and the second just another include.
        for (int u = 0; u < 2 && next; ++u) {
          if (!c.conditional) ZC_Style_Segment_By_Key(next);
          else if (u == 0) ZC_Conditional_Style_By_Key(next, "shown");
          if (c.conditional) ZC_Include_Segment_By_Key(next);
        }
        ZC_Close_Segment();
        next = level;
      }
      ZC_Open_Segment_By_Key(writer.GetModelKey());
      ZC_Open_Segment("part");
      // The condition the styles ask for has to hold on the part, or none of the chain would apply
      // and the colour would not arrive.
      if (c.conditional) ZC_Set_Conditions("shown");
      ZC_Style_Segment_By_Key(next);
      ZC_Close_Segment();
      ZC_Close_Segment();
      ASSERT_EQ(OutputOK, writer.Write(file.c_str()));
      // Takes the chain out of the library, so the read below depends on the file.
      ZC_Delete_Segment("?Include Library/chain");
    }
    EXPECT_LT(zvtest::slurp(file).size(), 32768u);
    model->SetObjectCheck(true);
    ASSERT_EQ(InputOK, model->Read(file.c_str(), nullptr, false));
    EXPECT_EQ(partFaceColor(), "red");
    // The fixture's one model serves both cases, so its tree is emptied before the next file is
    // read into it.
    char modelPath[4096] = "";
    ZC_Show_Segment(model->GetModelKey(), modelPath);
    ZC_Flush_Contents(modelPath, "everything");
  }
}

}  // namespace

namespace {

// A model's picture, every pixel of it, and the listing of the include library's tree.
std::vector<unsigned char> PictureOf(long model) {
  char path[4096] = "";
  ZC_Show_Segment(model, path);
  const zvtest::ScenePicture picture(path);
  const zvtest::WindowPixels pixels = picture.Pixels();
  std::vector<unsigned char> rgb;
  // Goes row by row over 32 by 32 pixels and adds the channels in turn, so two equal results mean
  // the same colour at the same place everywhere.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      for (int v : pixels.at(x, y)) rgb.push_back(static_cast<unsigned char>(v));
  return rgb;
}

// What the library holds, models included: its includes and its geometry.
int LibraryItems() {
  // The pattern takes in the segments at every depth, and the two counts are added into one
  // number. Models live in the library too, so the result depends on which of them exist at the
  // time.
  return ZC_QShow_Existence("?Include Library/...", "includes") +
         ZC_QShow_Existence("?Include Library/...", "geometry");
}

std::string LibraryListing() {
  const long library = ZC_Create_Segment("?Include Library");
  // The terminating null stays in the string. That does no harm, as a listing is only compared
  // with another listing made the same way.
  std::string out(size_t(ZCX_Dump_Tree(library, 0, nullptr, 0)) + 1, '\0');
  ZCX_Dump_Tree(library, 0, out.data(), long(out.size()));
  return out;
}

void WriteText(const std::string& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Inner is defined inside Part, so the file gives one name at the top and one nested in it, and a
// reader has to keep track of both.
const char kVrmlDefines[] =
    "#VRML V2.0 utf8\n"
    "DEF Part Transform { children [ DEF Inner Shape { appearance Appearance { material Material {\n"
    "  diffuseColor 1 0 0 } } geometry Box { size 1 1 1 } } ] }\n";
// Uses Part and Inner without defining them, so what is drawn for them depends on what earlier
// reads left in the library. They are moved to x = 0.8 and x = -0.8 so that each would show apart,
// and the green sphere gives the picture something to show when neither is found.
const char kVrmlUses[] =
    "#VRML V2.0 utf8\n"
    "Transform { translation 0.8 0 0 children [ USE Part ] }\n"
    "Transform { translation -0.8 0 0 children [ USE Inner ] }\n"
    "Shape { appearance Appearance { material Material { diffuseColor 0 1 0 } } geometry Sphere { radius 0.3 "
    "} }\n";
const char kIvDefines[] =
    "#Inventor V2.1 ascii\n"
    "DEF Part Separator { Material { diffuseColor 1 0 0 } DEF Inner Separator { Cube { } } }\n";
// The same scene as for VRML: two names used but not defined, at either side of a sphere that the
// file has itself.
const char kIvUses[] =
    "#Inventor V2.1 ascii\n"
    "Separator { Translation { translation 0.8 0 0 } USE Part }\n"
    "Separator { Translation { translation -0.8 0 0 } USE Inner }\n"
    "Separator { Material { diffuseColor 0 1 0 } Sphere { radius 0.3 } }\n";

}  // namespace

// A read that fails leaves the library and its model as they were, so that a later read, of names
// it never defines or of a whole scene, draws what it draws alone.
TEST_F(ModelFileTest, AFailedReadLeavesNothingForTheReadsAfterIt) {
  zvtest::TempDir dir;
  // A ZSF scene whose part lies in the include library.
  const std::string zsf = dir.file("scene.zsf");
  {
    ZBaseModel source;
    source.Init();
    ZC_Open_Segment("?Include Library/zsf part");
    const float pts[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
    const int faces[] = {4, 0, 1, 2, 3};
    ZC_Insert_Shell(4, pts, 5, faces);
    ZC_Set_Color("faces = red");
    ZC_Close_Segment();
    ZC_Open_Segment_By_Key(source.GetModelKey());
    ZC_Include_Segment("?Include Library/zsf part");
    ZC_Close_Segment();
    ASSERT_EQ(OutputOK, source.Write(zsf.c_str()));
    // Taken out so that the include has to be filled from the file by each read that follows.
    ZC_Delete_Segment("?Include Library/zsf part");
  }
  std::string zsfBytes;
  {
    std::ifstream in(zsf, std::ios::binary);
    zsfBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Each failing file breaks late. The two text files define their names completely and then stop
  // inside an open block, and the ZSF file lacks its last 8 bytes, so much has been read into the
  // library by the time of the failure.
  const struct {
    const char* ext;
    std::string failing, after;
  } cases[] = {
      {"wrl", std::string(kVrmlDefines) + "DEF Open Transform { children [ Shape { geometry Box {",
       kVrmlUses},
      {"iv", std::string(kIvDefines) + "DEF Open Separator { Cube {", kIvUses},
      {"zsf", zsfBytes.substr(0, zsfBytes.size() - 8), zsfBytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    const std::string failing = dir.file(std::string("failing.") + c.ext),
                      after = dir.file(std::string("after.") + c.ext);
    WriteText(failing, c.failing);
    WriteText(after, c.after);
    std::vector<unsigned char> alone;
    int items = 0;
    {
      ZBaseModel m;
      m.Init();
      ASSERT_EQ(InputOK, m.Read(after.c_str()));
      alone = PictureOf(m.GetModelKey());
      items = LibraryItems();
    }
    // Into an empty model and into one that holds something already.
    for (const bool filled : {false, true}) {
      SCOPED_TRACE(filled);
      auto failed = std::make_unique<ZBaseModel>();
      failed->Init();
      if (filled) buildTree(failed->GetModelKey());
      // Counts what the library holds with the model about to fail already in it. This amount has
      // to be added to the reference for as long as that model lives.
      const int filling = LibraryItems();
      const std::string before = LibraryListing();
      // The formats need not fail with the same result, so any answer but success will do.
      EXPECT_NE(InputOK, failed->Read(failing.c_str()));
      EXPECT_EQ(before, LibraryListing());
      {
        ZBaseModel m;
        m.Init();
        ASSERT_EQ(InputOK, m.Read(after.c_str()));
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the bytes of both pictures.
        EXPECT_TRUE(PictureOf(m.GetModelKey()) == alone);
        EXPECT_EQ(items + filling, LibraryItems());
      }
      // Deleting the model that failed must take its own filling with it and nothing else, so the
      // count below is the reference alone.
      failed.reset();
      ZBaseModel m;
      m.Init();
      ASSERT_EQ(InputOK, m.Read(after.c_str()));
      EXPECT_TRUE(PictureOf(m.GetModelKey()) == alone);
      EXPECT_EQ(items, LibraryItems());
    }
  }
}

// Two models, the second using names the first defined: deleting either leaves the other's picture,
// whether each moved the library's segments into itself or not; and once both are gone, none of
// their definitions, nested ones included, stays behind.
TEST_F(ModelFileTest, DeletingOneModelLeavesTheOthersPicture) {
  zvtest::TempDir dir;
  const struct {
    const char* ext;
    const char *defines, *uses, *library;
  } formats[] = {{"wrl", kVrmlDefines, kVrmlUses, "?Include Library/VRML/Def"},
                 {"iv", kIvDefines, kIvUses, "?Include Library/IV/Def"}};
  for (const auto& f : formats) {
    const std::string defines = dir.file(std::string("defines.") + f.ext),
                      uses = dir.file(std::string("uses.") + f.ext);
    WriteText(defines, f.defines);
    WriteText(uses, f.uses);
    // Three choices of two values make eight rounds for each format. Every round needs a library
    // without definitions at its start, which the last check of the round before ensures.
    for (const bool cleanFirst : {false, true})
      for (const bool cleanSecond : {false, true})
        for (const bool firstGoes : {false, true}) {
          SCOPED_TRACE(std::string(f.ext) + (cleanFirst ? " clean" : " kept") +
                       (cleanSecond ? " clean" : " kept") +
                       (firstGoes ? ", the first goes" : ", the second goes"));
          auto first = std::make_unique<ZBaseModel>(), second = std::make_unique<ZBaseModel>();
          first->Init();
          second->Init();
          // The defining file must be read first, since the second finds its names through what
          // this read put in place. The third argument says whether the model moves the library's
          // segments into itself.
          ASSERT_EQ(InputOK, first->Read(defines.c_str(), nullptr, cleanFirst));
          ASSERT_EQ(InputOK, second->Read(uses.c_str(), nullptr, cleanSecond));
          // References and not copies, so resetting `goes` destroys the chosen model while `stays`
          // still names the other.
          std::unique_ptr<ZBaseModel>& goes = firstGoes ? first : second;
          std::unique_ptr<ZBaseModel>& stays = firstGoes ? second : first;
          // Taken with both models alive, so it shows what the remaining model drew while the
          // other's definitions were certainly there.
          const std::vector<unsigned char> picture = PictureOf(stays->GetModelKey());
          goes.reset();
          EXPECT_TRUE(PictureOf(stays->GetModelKey()) == picture);
          stays.reset();
          // With both models gone nothing can use the definitions any more, so a segment left
          // under this path, nested or not, would be a leftover.
          EXPECT_EQ(0, ZC_QShow_Existence(f.library, "segments"));
        }
  }
}
