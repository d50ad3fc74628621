// The ZSF handler's own records: the view's named camera and the skipped record, read with and
// without a view.
#include "io/ZIOUtilityZsf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "animation/ZBhvBehaviorManager.h"
#include "animation/ZBhvUtility.h"
#include "core/ZModelInfo.h"
#include "foundation/vlist.h"
#include "rendering/ZMaterialLibrary.h"
#include "support/ReferenceChain.h"
#include "support/ScenePicture.h"
#include "support/TempDir.h"
#include "support/WindowViewTest.h"
#include "zelvar_stream/records.h"
#include "zelvar_stream/toolkit.h"

namespace {

// A named camera record ahead of the tree, as a writer of another view would leave it.
class NamedCamera : public TK_Camera {
 public:
  explicit NamedCamera(const char* name) { m_name = name; }
  using TK_Camera::Interpret;
  TK_Status Interpret(BStreamFileToolkit&, long, int) override {
    const float settings[11] = {7, 8, 9, 0, 0, 0, 0, 1, 0, 3, 3};
    std::copy(settings, settings + 11, m_settings);
    m_projection = 1;
    return TK_Normal;
  }
};

class SkipRecord : public TK_Skip_Record {
 public:
  explicit SkipRecord(const char* name) { m_name = name; }
  using TK_Skip_Record::Interpret;
  TK_Status Interpret(BStreamFileToolkit&, long, int) override { return TK_Normal; }
};

class ZsfHandler : public zvtest::WindowViewTest {
 protected:
  // A model of one line, written with the given record ahead of it.
  std::string write(const char* name, BBaseOpcodeHandler* prewalk) {
    const std::string file = dir.file(name);
    ZBaseModel source;
    ZC_Open_Segment_By_Key(source.GetModelKey());
    ZC_Insert_Line(0, 0, 0, 1, 1, 1);
    ZC_Close_Segment();
    ZStreamFileToolkit tk;
    tk.SetPrewalkHandler(prewalk);
    ZOutputHandlerOptions out;
    out.SetExtendedData(&tk);
    EXPECT_EQ(OutputOK, zsf.FileOutputByKey(file.c_str(), source.GetModelKey(), &out));
    return file;
  }
  ZFileInputResult readWithView(const std::string& file) {
    ZInputHandlerOptions in;
    in.m_pView = view.get();
    return zsf.FileInputByKey(file.c_str(), model->GetModelKey(), &in);
  }
  ZCamera sceneCamera() {
    ZCamera camera;
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    camera.Show();
    ZC_Close_Segment();
    return camera;
  }
  ZIOUtilityZsf zsf;
  zvtest::TempDir dir;
};

TEST_F(ZsfHandler, OnlyTheDefaultCameraRecordMovesTheView) {
  const float pos[] = {0, 0, 5}, tgt[] = {0, 0, 0}, up[] = {0, 1, 0};
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZC_Set_Camera(pos, tgt, up, 2, 2, "orthographic");
  ZC_Close_Segment();
  const ZCamera before = sceneCamera();
  ASSERT_EQ(InputOK, readWithView(write("other.zsf", new NamedCamera("other"))));
  EXPECT_FALSE(view->HasInitialView());
  EXPECT_FALSE(before.CameraDifferent(sceneCamera()));

  ASSERT_EQ(InputOK, readWithView(write("default.zsf", new NamedCamera("default"))));
  EXPECT_TRUE(view->HasInitialView());
  const ZCamera after = sceneCamera();
  EXPECT_FLOAT_EQ(7, after.position.x);
  EXPECT_FLOAT_EQ(3, after.field_width);
  EXPECT_EQ('p', after.projection[0]);
  EXPECT_EQ(2, model->GetZModelInfo()->GetTotalLine());
}

TEST_F(ZsfHandler, SkippedRecordsAreReadPastWithOrWithoutAView) {
  for (const char* name : {"", "library data"}) {
    SCOPED_TRACE(name);
    const std::string file = write("skip.zsf", new SkipRecord(name));
    ZBaseModel plain;
    EXPECT_EQ(InputOK, zsf.FileInputByKey(file.c_str(), plain.GetModelKey(), nullptr));
    EXPECT_EQ(1, plain.GetZModelInfo()->GetTotalLine());
    EXPECT_EQ(InputOK, readWithView(file));
  }
  EXPECT_EQ(2, model->GetZModelInfo()->GetTotalLine());
}

TEST_F(ZsfHandler, WritingWithTheViewKeepsTheModelsToolkitClean) {
  const std::string file = dir.file("view.zsf");
  const float pos[] = {0, 0, 5}, tgt[] = {0, 0, 0}, up[] = {0, 1, 0};
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZC_Set_Camera(pos, tgt, up, 2, 2, "orthographic");
  ZC_Close_Segment();
  ZBhvUtility::AddAnimation(model.get(), "spin", "SPATH:MODEL/part", nullptr);
  ZOutputHandlerOptions out;
  out.SetView(view.get());
  out.SetModel(model.get());
  out.SetWriteAnimations(true);
  ASSERT_EQ(OutputOK, zsf.FileOutputByKey(file.c_str(), model->GetModelKey(), &out));
  // A later plain write through the same toolkit carries neither camera nor animations.
  ZStreamFileToolkit* tk = model->GetStreamFileTK();
  ASSERT_NE(nullptr, tk);
  ZOutputHandlerOptions plain;
  plain.SetExtendedData(tk);
  ASSERT_EQ(OutputOK, zsf.FileOutputByKey(dir.file("plain.zsf").c_str(), model->GetModelKey(), &plain));
  ZBaseModel other;
  other.Init();
  ZBaseView otherView(&other, nullptr, "image", "other");
  otherView.Init();
  ZInputHandlerOptions in;
  in.m_pView = &otherView;
  ASSERT_EQ(InputOK, zsf.FileInputByKey(dir.file("plain.zsf").c_str(), other.GetModelKey(), &in));
  EXPECT_FALSE(otherView.HasInitialView());
  EXPECT_EQ(0, vlist_count(other.GetBhvBehaviorManager()->GetAnimationList()));
  ASSERT_EQ(InputOK, zsf.FileInputByKey(file.c_str(), other.GetModelKey(), &in));
  EXPECT_TRUE(otherView.HasInitialView());
  EXPECT_EQ(1, vlist_count(other.GetBhvBehaviorManager()->GetAnimationList()));
}

TEST_F(ZsfHandler, WritingTakesStreamingModeOutOfTheWholeTree) {
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Set_Streaming_Mode("on");
  ZC_Open_Segment("a/b");
  ZC_Set_Streaming_Mode("on");
  ZC_Insert_Line(0, 0, 0, 1, 0, 0);
  ZC_Close_Segment();
  ASSERT_NE(0, ZC_QShow_Existence("a/b", "streaming mode"));
  ZC_Close_Segment();
  ASSERT_EQ(OutputOK, zsf.FileOutputByKey(dir.file("s.zsf").c_str(), model->GetModelKey(), nullptr));
  ZC_Open_Segment_By_Key(model->GetModelKey());
  EXPECT_EQ(0, ZC_Show_Existence("streaming mode"));
  EXPECT_EQ(0, ZC_QShow_Existence("a/b", "streaming mode"));
  ZC_Close_Segment();
  ZBaseModel other;
  ASSERT_EQ(InputOK, zsf.FileInputByKey(dir.file("s.zsf").c_str(), other.GetModelKey(), nullptr));
  EXPECT_EQ(1, other.GetZModelInfo()->GetTotalLine());
}

// A FIFO is opened once and read once: a second open would find no writer (or wait for one).
TEST_F(ZsfHandler, AFifoIsReadOnce) {
  std::string bytes;
  {
    std::ifstream in(write("source.zsf", nullptr), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string fifo = dir.file("scene.zsf");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  std::atomic<bool> stop{false}, opening{false};
  int opens = 0;
  // Serves every open of the FIFO: the stream to the first, held open until the reader lets go;
  // nothing (an early end) to any later one.
  std::thread writer([&] {
    for (;;) {
      opening = true;
      const int fd = open(fifo.c_str(), O_WRONLY);
      opening = false;
      if (fd < 0 || stop) {
        if (fd >= 0) close(fd);
        return;
      }
      if (++opens == 1) {
        EXPECT_EQ(ssize_t(bytes.size()), ::write(fd, bytes.data(), bytes.size()));
        pollfd readerGone{fd, 0, 0};
        poll(&readerGone, 1, -1);
      }
      close(fd);
    }
  });
  ZBaseModel other;
  EXPECT_EQ(InputOK, zsf.FileInputByKey(fifo.c_str(), other.GetModelKey(), nullptr));
  // Once the writer has seen the reader go and waits in its next open, a reader of our own lets it return.
  while (!opening) std::this_thread::yield();
  stop = true;
  const int release = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  close(release);
  EXPECT_EQ(1, opens);
  EXPECT_EQ(1, other.GetZModelInfo()->GetTotalLine());
}

}  // namespace

TEST_F(ZsfHandler, LibraryMaterialsTravelWithTheModelBesideItsAnimations) {
  const std::string root = dir.file("mats");
  mkdir(root.c_str(), 0700);
  mkdir((root + "/wood").c_str(), 0700);
  std::ofstream(root + "/wood/index.dat") << "CHANNEL: SHADER\nSOURCE: s.txt\nTWEAKABLES: k\n";
  std::ofstream(root + "/wood/s.txt") << "float k = 0.5;\n";
  ZMaterialLibrary* lib = new ZMaterialLibrary;
  lib->RegisterMaterials(root.c_str());
  ZDB::SetMaterialLibrary(lib);
  char clone[64];
  ASSERT_TRUE(lib->CloneMaterial("wood", clone, sizeof clone));
  ASSERT_TRUE(lib->Tweak(clone, 0, 0.25f, 0, 0, 0));
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Open_Segment("part");
  ASSERT_TRUE(lib->ApplyMaterial(clone));
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZBhvUtility::AddAnimation(model.get(), "spin", "SPATH:MODEL/part", nullptr);
  const std::string file = dir.file("materials.zsf");
  ZOutputHandlerOptions out;
  out.SetView(view.get());
  out.SetModel(model.get());
  out.SetWriteAnimations(true);
  ASSERT_EQ(OutputOK, zsf.FileOutputByKey(file.c_str(), model->GetModelKey(), &out));

  // A fresh library over the same directory rebuilds the clone with its tweak.
  ZC_Delete_Segment(lib->GetContainerSegment());
  ZMaterialLibrary* fresh = new ZMaterialLibrary;
  fresh->RegisterMaterials(root.c_str());
  ZDB::SetMaterialLibrary(fresh);
  delete lib;
  ZBaseModel other;
  other.Init();
  ZBaseView otherView(&other, nullptr, "image", "other");
  otherView.Init();
  ZInputHandlerOptions in;
  in.m_pView = &otherView;
  ASSERT_EQ(InputOK, zsf.FileInputByKey(file.c_str(), other.GetModelKey(), &in));
  EXPECT_TRUE(fresh->IsValidMaterial("wood+1"));
  float v = 0;
  ASSERT_TRUE(fresh->GetTweakableDefaults("wood+1", 0, &v));
  EXPECT_FLOAT_EQ(v, 0.25f);
  EXPECT_EQ(1, vlist_count(other.GetBhvBehaviorManager()->GetAnimationList()));
}

// A save keeps references whose target it writes later, and those whose target lies outside the model
// (written with it): the file read back into a fresh model draws the same picture, pixel for pixel.
TEST_F(ZsfHandler, SavedReferencesToLaterOrOutsideGeometryDrawTheSamePicture) {
  for (zvtest::ReferenceTarget target : {zvtest::ReferenceTarget::LastLevel, zvtest::ReferenceTarget::Library}) {
    const bool library = target == zvtest::ReferenceTarget::Library;
    SCOPED_TRACE(library ? "library" : "last level");
    ZBaseModel source;
    source.Init();
    ZC_Open_Segment_By_Key(source.GetModelKey());
    zvtest::BuildReferenceChain(target);
    ZC_Close_Segment();
    char path[1024] = "";
    ZC_Show_Segment(source.GetModelKey(), path);
    const zvtest::ScenePicture before(path, 64, 3.5f);
    const zvtest::WindowPixels shown = before.Pixels();
    const auto lit = [](const zvtest::Rgb& c) { return c[0] + c[1] + c[2] > 0; };
    // Five squares of about 58 pixels each, the one in L0 red.
    ASSERT_GT(shown.count(lit), 250);
    ASSERT_GT(before.Red().count, 40);

    const std::string file = dir.file(library ? "library.zsf" : "later.zsf");
    ZOutputHandlerOptions out;
    out.SetView(view.get());
    ASSERT_EQ(OutputOK, zsf.FileOutputByKey(file.c_str(), source.GetModelKey(), &out));
    if (library) ZC_Delete_Segment("?Include Library/a_shell");  // as in a fresh session

    ZBaseModel other;
    other.Init();
    ASSERT_EQ(InputOK, zsf.FileInputByKey(file.c_str(), other.GetModelKey(), nullptr));
    ZC_Show_Segment(other.GetModelKey(), path);
    const zvtest::ScenePicture after(path, 64, 3.5f);
    int differ = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) differ += after.Pixels().at(x, y) != shown.at(x, y);
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(after.Pixels().count(lit), shown.count(lit));
  }
}

namespace {

// A unit square whose faces show the texture "wood": two texels, left and right, of an image named
// wood in the VRML reader's texture library, as every reader names its first texture alike; the
// texture is defined by its own call, or by the image's format as a reader's pixel texture is. With
// part, the square lies in a library segment of that name which the model includes, as a DEF does.
void BuildWoodSquare(long model, const unsigned char* texels, bool byImage, const char* part) {
  ZC_Open_Segment("?Include Library/VRML/Textures");
  ZC_Insert_Image(
      0, 0, 0, byImage ? "rgb, name = wood, texture options = (no interpolation filter)" : "rgb, name = wood",
      2, 1, texels);
  ZC_Close_Segment();
  if (!byImage) ZC_Define_Texture("wood", "source = wood, no interpolation filter");
  const std::string library = std::string("?Include Library/") + (part ? part : "");
  ZC_Open_Segment_By_Key(part ? ZC_Create_Segment(library.c_str()) : model);
  const float points[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  const int faces[] = {4, 0, 1, 2, 3};
  const long shell = ZC_Insert_Shell(4, points, 5, faces);
  const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
  ZC_MSet_Vertex_Parameters(shell, 0, 4, 2, uv);
  ZC_Set_Color("faces = wood");
  ZC_Set_Rendering_Options("no lighting");
  ZC_Close_Segment();
  if (part) {
    ZC_Open_Segment_By_Key(model);
    ZC_Include_Segment(library.c_str());
    ZC_Close_Segment();
  }
}

// What a session that wrote a file leaves for the next: no texture, image or part of it.
void ForgetWood() {
  ZC_UnDefine_Texture("wood");
  for (const char* path : {"?Include Library/VRML/Textures", "?Include Library/wood part 0",
                           "?Include Library/wood part 1", "?Include Library/wood part 2"})
    if (ZC_QShow_Existence(path, "self") > 0) ZC_Delete_Segment(path);
}

std::vector<unsigned char> PictureOf(long model) {
  char path[1024] = "";
  ZC_Show_Segment(model, path);
  return zvtest::ScenePicture(path, 32, 1.5f).Bytes();
}

}  // namespace

// Two files whose textures have one name, each read into a model of its own in a session where a
// third model draws a texture of that name too, made before the reads or after them: each draws its
// own picture, pixel for pixel as its scene was drawn alone, whichever file is read first.
TEST_F(ZsfHandler, ModelsWithOneTextureNameDrawTheirOwnImages) {
  const unsigned char redWhite[6] = {255, 0, 0, 255, 255, 255}, blueYellow[6] = {0, 0, 255, 255, 255, 0},
                      greenBlack[6] = {0, 255, 0, 0, 0, 0};
  const unsigned char* const texels[3] = {redWhite, blueYellow, greenBlack};
  for (const bool byImage : {false, true})
    for (const bool inLibrary : {false, true}) {
      SCOPED_TRACE(std::string(byImage ? "defined by the image" : "defined") + ", " +
                   (inLibrary ? "in a library part" : "in the model"));
      // Each scene drawn alone, the first two saved, as by sessions of their own.
      std::vector<unsigned char> drawn[3];
      std::string files[2];
      for (int i = 0; i < 3; ++i) {
        const std::string part = "wood part " + std::to_string(i);
        ZBaseModel source;
        source.Init();
        BuildWoodSquare(source.GetModelKey(), texels[i], byImage, inLibrary ? part.c_str() : nullptr);
        drawn[i] = PictureOf(source.GetModelKey());
        if (i < 2) {
          files[i] = dir.file("wood" + std::to_string(i) + ".zsf");
          ASSERT_EQ(OutputOK, zsf.FileOutputByKey(files[i].c_str(), source.GetModelKey(), nullptr));
        }
        ForgetWood();
      }
      for (const bool liveFirst : {true, false})
        for (const int first : {0, 1}) {
          SCOPED_TRACE(std::string(liveFirst ? "live before" : "live after") + ", first read " +
                       std::to_string(first));
          ZBaseModel live, models[2];
          live.Init();
          auto build = [&] {
            BuildWoodSquare(live.GetModelKey(), greenBlack, byImage, inLibrary ? "wood part 2" : nullptr);
          };
          if (liveFirst) build();
          for (const int i : {first, 1 - first}) {
            models[i].Init();
            ASSERT_EQ(InputOK, zsf.FileInputByKey(files[i].c_str(), models[i].GetModelKey(), nullptr));
          }
          if (!liveFirst) build();
          for (int i = 0; i < 2; ++i) EXPECT_TRUE(PictureOf(models[i].GetModelKey()) == drawn[i]) << i;
          EXPECT_TRUE(PictureOf(live.GetModelKey()) == drawn[2]);
          ForgetWood();
        }
    }
}
