// The model's own objects and its clean-up: behaviour manager, included segments, shadow textures,
// and the steps that end a load with a view.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "animation/ZBhvBehaviorManager.h"
#include "animation/ZBhvUtility.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZObjectManager.h"
#include "foundation/vlist.h"
#include "io/ZIOHandler.h"
#include "support/TempDir.h"
#include "io/TK_Dispatch_XML.h"
#include "support/RecordingErrorHandler.h"
#include "zelvar/zc.h"

namespace {

// Adds one to the caller's counter on destruction, which shows when the model frees a manager it
// was given. The counter is only pointed to, so it must outlive the model.
class CountedManager : public ZBhvBehaviorManager {
 public:
  CountedManager(ZBaseModel* model, int* deleted) : ZBhvBehaviorManager(model), deleted_(deleted) {}
  ~CountedManager() override { ++*deleted_; }

 private:
  int* deleted_;
};

// Exact name match over the defined textures. The loop runs on after a match instead of returning,
// so the search that was begun is also ended.
bool TextureDefined(const char* wanted) {
  bool found = false;
  char name[4096];
  ZC_Begin_Texture_Search();
  while (ZC_Find_Texture(name))
    if (std::strcmp(name, wanted) == 0) found = true;
  ZC_End_Texture_Search();
  return found;
}

// Any status other than "invalid" counts as valid, including an empty one.
bool Valid(long key) {
  char status[64] = "";
  ZC_Show_Key_Status(key, status);
  return std::strcmp(status, "invalid") != 0;
}

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Segments, textures and keys are process-wide, so leftovers from an earlier test are cleared
    // before the database is set up.
    ZC_Reset_System();
    db = std::make_unique<ZDB>();
    db->Init();
  }
  void TearDown() override {
    // The database goes while the graphics system still holds its contents; resetting first would
    // pull them from under it.
    db.reset();
    ZC_Reset_System();
  }
  std::unique_ptr<ZDB> db;
};

TEST_F(ModelTest, SettingABehaviourManagerDeletesTheFormerOne) {
  // Declared outside the block because the model's destructor still writes to it: one deletion on
  // replacement plus one at the closing brace makes 2.
  int deleted = 0;
  {
    ZBaseModel model;
    model.SetBhvBehaviorManager(new CountedManager(&model, &deleted));
    auto* second = new CountedManager(&model, &deleted);
    model.SetBhvBehaviorManager(second);
    EXPECT_EQ(1, deleted);
    // Setting the same manager again must not free it under the model.
    model.SetBhvBehaviorManager(second);
    EXPECT_EQ(1, deleted);
    EXPECT_EQ(second, model.GetBhvBehaviorManager());
  }
  EXPECT_EQ(2, deleted);
}

TEST_F(ModelTest, DeletingTheModelRemovesWhatItIncludesAndItsShadowTextures) {
  auto model = std::make_unique<ZBaseModel>();
  const long modelKey = model->GetModelKey();
  // Three library segments: one included directly by the model, one included from a subsegment,
  // and one nobody includes, which must therefore survive.
  const long plain = ZC_Create_Segment("?Include Library/plain");
  const long numbered = ZC_Create_Segment("?Include Library/numbered");
  const long kept = ZC_Create_Segment("?Include Library/kept");
  ZC_Open_Segment_By_Key(modelKey);
  ZC_Include_Segment("?Include Library/plain");
  ZC_Open_Segment("sub");
  const long include = ZC_Include_Segment("?Include Library/numbered");
  // The include gets the number 7 and, below, the library segment gets 8, so the clean-up has to
  // cope with keys the host has renumbered at both ends.
  ZC_Renumber_Key(include, 7, "local");
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Open_Segment("?Include Library");
  ZC_Renumber_Key(numbered, 8, "local");
  ZC_Close_Segment();

  char own[64], other[64], inside[64];
  // Only names that begin with this model's key may go. With a key of 500 the three would be
  // 500shadow1, 490shadow2 and x500shadow3: the second belongs to another key, and the third has
  // the right text but not at its start.
  std::snprintf(own, sizeof own, "%ldshadow1", modelKey);
  std::snprintf(other, sizeof other, "%ldshadow2", modelKey - 10);
  std::snprintf(inside, sizeof inside, "x%ldshadow3", modelKey);
  for (const char* name : {own, other, inside}) ZC_Define_Texture(name, "source = none");
  model->GetDispatchXML();

  model.reset();
  EXPECT_FALSE(Valid(modelKey));
  EXPECT_FALSE(Valid(plain));
  EXPECT_FALSE(Valid(numbered));
  // The key from creation was replaced by 8, so its being invalid does not prove a deletion;
  // looking the segment up by path does.
  EXPECT_EQ(0, ZC_QShow_Existence("?Include Library/numbered", "self"));
  EXPECT_TRUE(Valid(kept));
  EXPECT_FALSE(TextureDefined(own));
  EXPECT_TRUE(TextureDefined(other));
  EXPECT_TRUE(TextureDefined(inside));
}

TEST_F(ModelTest, AModelWhoseSegmentTheHostDeletedGoesQuietly) {
  auto* model = new ZBaseModel();
  model->Init();
  ZC_Open_Segment("/elsewhere");
  // An include from outside the model ties another segment to the one about to be deleted; that
  // segment must still exist at the end.
  ZC_Include_Segment_By_Key(model->GetModelKey());
  ZC_Close_Segment();
  ZC_Delete_By_Key(model->GetModelKey());
  // Installed after the host's own deletion, so it records only what the model's destructor
  // reports.
  zvtest::RecordingErrorHandler errors;
  delete model;
  EXPECT_EQ(errors.count(2), 0u);
  EXPECT_EQ(ZC_QShow_Existence("/elsewhere", "self"), 1);
}

TEST_F(ModelTest, IncludedSegmentsKeepTheirNumbersUntilDeleted) {
  ZBaseModel model;
  const long shared = ZC_Create_Segment("?Include Library/shared");
  ZC_Open_Segment_By_Key(model.GetModelKey());
  const long include = ZC_Include_Segment("?Include Library/shared");
  // The number is global because the check at the end looks up 42 with no segment open.
  ZC_Renumber_Key(include, 42, "global");
  ZC_Close_Segment();
  model.DeleteIncludedSegments();
  EXPECT_FALSE(Valid(shared));
  // The include went with its segment; the number was not left on another key.
  EXPECT_FALSE(Valid(42));
}

TEST_F(ModelTest, LoadCompleteWithViewTurnsOnNoteResizingOnlyWithObjectCheck) {
  ZBaseModel model;
  model.Init();
  ZBaseView view(&model, nullptr, "image", "load");
  view.Init();
  // A finished load alone leaves note resizing off; the object check has to be on as well.
  model.SetFileLoadComplete(true, &view);
  EXPECT_FALSE(view.GetAnnotationResize());
  model.SetFileLoadComplete(false, &view);
  EXPECT_FALSE(model.GetFileLoadComplete());
  model.SetObjectCheck(true);
  // Object check is on but no view is passed: the call must accept null and leave the existing
  // view untouched.
  model.SetFileLoadComplete(true, nullptr);
  EXPECT_FALSE(view.GetAnnotationResize());
  model.SetFileLoadComplete(true, &view);
  EXPECT_TRUE(view.GetAnnotationResize());
  EXPECT_TRUE(model.GetFileLoadComplete());
}

TEST_F(ModelTest, CubemapImagesStyleAnUnstyledDriver) {
  ZBaseModel model;
  model.Init();
  ZBaseView view(&model, nullptr, "image", "cube");
  view.Init();
  model.SetFileLoadComplete(true, &view);
  // Baseline: without a cubemap_images segment in the model, finishing a load leaves the view
  // unstyled.
  EXPECT_EQ(0, ZC_Show_Existence_By_Key(view.GetViewKey(), "style"));
  ZC_Open_Segment_By_Key(model.GetModelKey());
  // This segment's presence in the model is what makes the next finished load style the view;
  // nothing else but the texture changes between the two calls.
  ZC_Create_Segment("cubemap_images");
  ZC_Close_Segment();
  ZC_Define_Texture("cubemap", "source = none");
  model.SetFileLoadComplete(true, &view);
  EXPECT_EQ(2, ZC_Show_Existence_By_Key(view.GetViewKey(), "style"));
  char windows[256] = "";
  ZC_Open_Segment_By_Key(view.GetViewKey());
  // The view's window colour has to name the texture, which shows that the styles reach the view
  // and not merely that two exist.
  ZC_Show_One_Color("windows", windows);
  ZC_Close_Segment();
  EXPECT_STREQ("cubemap", windows);
  // Styled once: a second load adds nothing.
  model.SetFileLoadComplete(true, &view);
  EXPECT_EQ(2, ZC_Show_Existence_By_Key(view.GetViewKey(), "style"));
}

TEST_F(ModelTest, AnimationsTravelInZsfOnlyWhenWrittenWithThem) {
  zvtest::TempDir dir;
  const std::string with = dir.file("with.zsf"), without = dir.file("without.zsf");
  {
    // The source model is destroyed before any reading starts, so animations counted later can
    // only have come from the file.
    ZBaseModel source;
    source.Init();
    ZC_Open_Segment_By_Key(source.GetModelKey());
    ZC_Insert_Line(0, 0, 0, 1, 1, 1);
    ZC_Close_Segment();
    ZBhvUtility::AddAnimation(&source, "spin", "SPATH:MODEL/part", nullptr);
    ASSERT_EQ(OutputOK, source.WriteWithAnimation(with.c_str()));
    // Same model, still holding its animation: the plain write has to leave it out, not fail
    // because of it.
    ASSERT_EQ(OutputOK, source.Write(without.c_str()));
  }
  // Points at the two path strings above, which live until the test ends.
  const struct {
    const std::string* file;
    int animations;
  } cases[] = {{&with, 1}, {&without, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.file);
    ZBaseModel model;
    model.Init();
    ZBaseView view(&model, nullptr, "image", "anim");
    view.Init();
    // A failed read ends the whole test here, since a count taken from a half-loaded model would
    // mean nothing.
    ASSERT_EQ(InputOK, model.Read(c.file->c_str(), &view));
    EXPECT_EQ(c.animations, vlist_count(model.GetBhvBehaviorManager()->GetAnimationList()));
  }
}

}  // namespace
