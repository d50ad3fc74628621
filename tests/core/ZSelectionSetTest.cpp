// Selecting and deselecting in a view's selection set, and the conditional highlighting of its items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/ZObjectManager.h"
#include "support/IncludeChain.h"
#include "support/RecordingErrorHandler.h"
#include "support/ViewScene.h"
#include "support/WindowPixels.h"

namespace {

// Signals raised by the view, with the set as data.
struct Signals {
  std::vector<int> raised;
  static bool record(int signal, void* data, void* self) {
    auto* s = static_cast<Signals*>(self);
    s->raised.push_back(signal);
    EXPECT_NE(nullptr, data);
    return true;
  }
};

// Two instances of /include library/part (holding one shell) in the model's segments "a" and "b".
class SelectionSetTest : public zvtest::ViewSceneTest {
 protected:
  void SetUp() override {
    ViewSceneTest::SetUp();
    ZC_Open_Segment("/include library/part");
    part = ZC_Open_Segment(".");
    ZC_Close_Segment();
    ZC_Close_Segment();
    const float points[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
    const int faces[] = {4, 0, 1, 2, 3};
    ZC_Open_Segment_By_Key(part);
    shell = ZC_Insert_Shell(4, points, 5, faces);
    ZC_Close_Segment();
    a = segment("a");
    b = segment("b");
    viaA = include(a, part);
    viaB = include(b, part);
    link = view->GetIncludeLinkKey();
    pathA = {link, viaA};
    pathB = {link, viaB};
  }
  static int styleCount(long segment) {
    ZC_Open_Segment_By_Key(segment);
    ZC_Begin_Contents_Search(".", "style");
    int n = 0;
    ZC_Show_Contents_Count(&n);
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    return n;
  }
  Signals s;  // outlives the view, which still signals while it goes
  long part = -1, shell = -1, a = -1, b = -1, viaA = -1, viaB = -1, link = -1;
  std::vector<long> pathA, pathB;
};

TEST_F(SelectionSetTest, SelectingRaisesSignalThreeDeselectingFourResettingFive) {
  for (int signal : {3, 4, 5}) view->SetSignalNotify(signal, &Signals::record, &s);

  set->Select(part, 2, pathA.data(), true);
  EXPECT_EQ(std::vector<int>{3}, s.raised);
  set->SetSelectWillNotify(false);
  set->Select(part, 2, pathB.data(), true);
  EXPECT_EQ(std::vector<int>{3}, s.raised);
  EXPECT_EQ(2, set->GetSize());

  s.raised.clear();
  set->DeSelect(part, 2, pathB.data(), false);
  set->DeSelect(shell, false);  // raised to "part": the first item under it goes
  set->DeSelect(shell, false);  // nothing left: still signal 4
  EXPECT_EQ((std::vector<int>{4, 4, 4}), s.raised);
  EXPECT_EQ(0, set->GetSize());

  s.raised.clear();
  set->DeSelectAll();
  EXPECT_EQ((std::vector<int>{5, 5}), s.raised);
}

TEST_F(SelectionSetTest, ConditionalModeKeepsOneItemPerKeyAndPath) {
  set->Select(part, 2, pathA.data(), false);
  set->Select(part, 2, pathA.data(), false);
  EXPECT_EQ(1, set->GetSize());
  set->Select(part, 2, pathB.data(), false);
  EXPECT_EQ(2, set->GetSize());
  EXPECT_EQ(2, styleCount(part));
  // Without the link in front the path is the same: it is put in front for a key outside the view.
  EXPECT_TRUE(set->IsSelected(part, 1, &viaA));
  set->DeSelect(part, 1, &viaA, false);
  EXPECT_EQ(1, set->GetSize());
  EXPECT_FALSE(set->IsSelected(part, 2, pathA.data()));
  EXPECT_TRUE(set->IsSelected(part, 2, pathB.data()));
  EXPECT_EQ(1, styleCount(part));
}

TEST_F(SelectionSetTest, ConditionsAreNamedByTheKeyAndItsIncludes) {
  set->Select(part, 2, pathA.data(), false);
  // "quen_select", then for the key and each include "_" and eight hexadecimal digits, lowest first.
  std::string tag = "quen_select";
  for (long key : {part, link, viaA}) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(key));
    const std::string forward = digits;
    tag += '_' + std::string(forward.rbegin(), forward.rend());
  }
  EXPECT_EQ(tag + "_1", conditionsOf(a));
  EXPECT_EQ("", conditionsOf(b));
  EXPECT_EQ(highlight(), faceColor({shell, viaA, link}));
  EXPECT_NE(highlight(), faceColor({shell, viaB, link}));
}

TEST_F(SelectionSetTest, InstancesOfOneShellShareATemporarySegmentNamedWithItsKey) {
  set->SetSelectionLevel(SelectLevelEntity);
  set->Select(shell, 2, pathA.data(), false);
  set->Select(shell, 2, pathB.data(), false);
  const long temp = owner(shell);
  ASSERT_NE(part, temp);
  EXPECT_EQ(part, owner(temp));
  EXPECT_TRUE(set->IsHighlightSegment(temp));
  char name[64];
  std::snprintf(name, sizeof name, "quen_temp_highlight_segment_%p", reinterpret_cast<void*>(shell));
  EXPECT_NE(std::string::npos, pathOf(temp).find(name));
  EXPECT_EQ(2, styleCount(temp));
  EXPECT_EQ(highlight(), faceColor({shell, viaA, link}));
  EXPECT_EQ(highlight(), faceColor({shell, viaB, link}));

  // The first deselection takes only its style; the last puts the shell back.
  set->DeSelect(shell, 2, pathA.data(), false);
  EXPECT_EQ(temp, owner(shell));
  EXPECT_EQ(1, styleCount(temp));
  EXPECT_NE(highlight(), faceColor({shell, viaA, link}));
  set->DeSelect(shell, 2, pathB.data(), false);
  EXPECT_EQ(part, owner(shell));
  EXPECT_EQ("invalid", statusOf(temp));
  EXPECT_FALSE(set->IsHighlightSegment(temp));
}

TEST_F(SelectionSetTest, DeletingASelectedInstanceKeepsTheOtherInstance) {
  set->Select(part, 2, pathA.data(), false);
  set->Select(part, 2, pathB.data(), false);
  set->DeSelect(part, 2, pathB.data(), false);
  ASSERT_EQ(1, set->GetSize());
  EXPECT_TRUE(set->DeleteSelection(false));
  EXPECT_EQ(0, set->GetSize());
  // "a" lost its instance, "b" and the shared part keep theirs, without highlight or conditions.
  EXPECT_EQ(0, ZC_Show_Existence_By_Key(a, "includes, segments"));
  EXPECT_EQ("", conditionsOf(a));
  EXPECT_EQ("include", typeOf(viaB));
  EXPECT_EQ("shell", typeOf(shell));
  EXPECT_EQ(0, styleCount(part));
  EXPECT_NE(highlight(), faceColor({shell, viaB, link}));
}

TEST_F(SelectionSetTest, TheFullPathRunsFromTheThingOutToTheView) {
  ZC_Open_Segment_By_Key(a);
  ZC_Translate_Object(0.25f, 0, 0);
  ZC_Close_Segment();
  set->SetSelectionLevel(SelectLevelEntity);
  set->Select(shell, 2, pathA.data(), false);
  ZSelectionItem* item = set->GetSelectionItem(shell);
  ASSERT_NE(nullptr, item);
  ASSERT_EQ(4, item->GetFullPathCount(view.get()));
  std::vector<long> path(4);
  item->GetFullPathKeys(view.get(), path.data());
  EXPECT_EQ((std::vector<long>{shell, viaA, link, view->GetViewKey()}), path);
  float matrix[16];
  ZC_PShow_Net_Modelling_Matrix(4, path.data(), matrix);
  EXPECT_FLOAT_EQ(0.25f, matrix[12]);
}

TEST_F(SelectionSetTest, SelectingNothingChangesNothing) {
  view->SetSignalNotify(3, &Signals::record, &s);
  set->Select(-1, 0, nullptr, true);
  ZC_Delete_By_Key(b);
  set->Select(b, 0, nullptr, true);
  EXPECT_EQ(0, set->GetSize());
  EXPECT_TRUE(s.raised.empty());
}

TEST_F(SelectionSetTest, TheDefaultStyleIsOpaqueYellowWithoutWeights) {
  ZC_Open_Segment_By_Key(set->GetHighlightStyle());
  char space[64] = "";
  float c[3] = {0, 0, 0};
  ZC_Show_One_Color_By_Value("faces", space, &c[0], &c[1], &c[2]);
  EXPECT_EQ(highlight(), std::vector<float>(c, c + 3));
  EXPECT_EQ(0, ZC_Show_Existence("color=geometry=transmission"));
  EXPECT_EQ(0, ZC_Show_Existence("edge weight"));
  EXPECT_EQ(0, ZC_Show_Existence("marker size"));
  ZC_Close_Segment();
  // The selection segment holds the style, below the scene's overwrite segment.
  const long selection = set->GetSelectionSegment();
  ASSERT_NE(-1, selection);
  EXPECT_EQ(view->GetOverwriteKey(), owner(owner(selection)));
  EXPECT_EQ(1, ZC_Show_Existence_By_Key(selection, "style"));
}

}  // namespace

namespace {

// A set in a reference mode, beside the view's user set.
class ReferenceModeTest : public SelectionSetTest {
 protected:
  void SetUp() override {
    SelectionSetTest::SetUp();
    reference = std::make_unique<ZSelectionSet>(view.get(), true);
    reference->Init();
  }
  void TearDown() override {
    reference.reset();
    SelectionSetTest::TearDown();
  }
  std::vector<long> references(long key) const {
    auto* item = static_cast<ZSmartSelItem*>(reference->GetSelectionItem(key));
    std::vector<long> out(item ? static_cast<size_t>(item->GetHighlightedRefListCount()) : 0);
    if (item) item->GetHighlightedRefList(out.data());
    return out;
  }
  std::unique_ptr<ZSelectionSet> reference;
};

TEST_F(ReferenceModeTest, EachSelectedInstanceIsIncludedWithWhatItInherits) {
  for (auto [segment, x] : {std::pair<long, float>{a, 0.25f}, {b, -0.25f}}) {
    ZC_Open_Segment_By_Key(segment);
    ZC_Translate_Object(x, 0, 0);
    ZC_Close_Segment();
  }
  reference->Select(part, 2, pathA.data(), false);
  reference->Select(part, 2, pathB.data(), false);
  ASSERT_EQ(2, reference->GetSize());
  // The path begins with the view's segment in these modes.
  std::vector<long> keys(3);
  ASSERT_EQ(3, reference->GetSelectionItem(part)->GetIncludeCount());
  reference->GetSelectionItem(part)->GetIncludeKeys(keys.data());
  EXPECT_EQ((std::vector<long>{view->GetViewKey(), link, viaA}), keys);

  const std::string selection = pathOf(reference->GetSelectionSegment());
  std::vector<float> offsets;
  for (const auto& holder : contents(selection.c_str(), "segments")) {
    const auto includes = contents(pathOf(holder.second).c_str(), "includes");
    ASSERT_EQ(1u, includes.size());
    EXPECT_EQ(highlight(), faceColor({shell, includes[0].second}));
    float matrix[16];
    const ZC_KEY along[] = {shell, includes[0].second};
    ZC_PShow_Net_Modelling_Matrix(2, along, matrix);
    offsets.push_back(matrix[12]);
  }
  std::sort(offsets.begin(), offsets.end());
  EXPECT_EQ((std::vector<float>{-0.25f, 0.25f}), offsets);
  EXPECT_TRUE(reference->IsSelected(part, 2, pathA.data()));
  EXPECT_NE(highlight(), faceColor({shell, viaA, link}));  // the model keeps its colours

  reference->DeSelect(part, 2, pathA.data(), false);
  EXPECT_FALSE(reference->IsSelected(part, 2, pathA.data()));
  EXPECT_EQ(1u, contents(selection.c_str(), "segments").size());
  reference->DeSelect(part, 2, pathB.data(), false);
  EXPECT_EQ(0, reference->GetSize());
  EXPECT_TRUE(contents(selection.c_str(), "segments").empty());
}

TEST_F(ReferenceModeTest, AGeometryIsReferencedAndAnAnnotationIsNot) {
  reference->SetSelectionLevel(SelectLevelEntity);
  reference->Select(shell, 2, pathA.data(), false);
  const std::vector<long> refs = references(shell);
  ASSERT_EQ(1u, refs.size());
  EXPECT_EQ("reference", typeOf(refs[0]));
  // Default rendering options need no subsegment of their own.
  EXPECT_EQ(reference->GetSelectionSegment(), owner(refs[0]));
  EXPECT_TRUE(reference->GetSelectionItem(shell)->IsHighlighted());

  ++ZObjectManager::object_segment_count;
  const long noteShell = square("note");
  ZC_Open_Segment_By_Key(segment("note"));
  ZC_Set_User_Options("zobject = Annotation, zobject_type = ZUtilityAnnotation");
  ZC_Close_Segment();
  reference->Select(noteShell, 1, &link, false);
  EXPECT_TRUE(references(noteShell).empty());
  EXPECT_FALSE(reference->GetSelectionItem(noteShell)->IsHighlighted());
  --ZObjectManager::object_segment_count;
}

TEST_F(ReferenceModeTest, EqualTransmissionsShareOneIntensitySegment) {
  const struct {
    long segment;
    const char* color;
  } cases[] = {{a, "faces = (transmission = (r=0.499 g=0.499 b=0.499))"},
               {b, "faces = (transmission = (r=0.501 g=0.501 b=0.501))"}};
  for (const auto& c : cases) {
    ZC_Open_Segment_By_Key(c.segment);
    ZC_Set_Color(c.color);
    ZC_Close_Segment();
  }
  reference->Select(part, 2, pathA.data(), false);
  reference->Select(part, 2, pathB.data(), false);
  const auto shared = contents(pathOf(reference->GetSelectionSegment()).c_str(), "segments");
  ASSERT_EQ(1u, shared.size());
  EXPECT_NE(std::string::npos, pathOf(shared[0].second).find("intensity_0.500000"));
  EXPECT_EQ(2u, contents(pathOf(shared[0].second).c_str(), "segments").size());
}

TEST_F(ReferenceModeTest, DeletingASelectedInstanceKeepsTheOtherInstance) {
  reference->Select(part, 2, pathA.data(), false);
  EXPECT_TRUE(reference->DeleteSelection(false));
  EXPECT_EQ(0, ZC_Show_Existence_By_Key(a, "includes, segments"));
  EXPECT_EQ("include", typeOf(viaB));
  EXPECT_EQ("shell", typeOf(shell));
  EXPECT_TRUE(contents(pathOf(reference->GetSelectionSegment()).c_str(), "segments").empty());
}

// A cube shared through a chain of 24 segments that each include the next twice (2^23 uses): one use
// of it highlighted and drawn within the bound of what a walk may visit (or of the faces drawn, which
// comes first), the highlight colour at the window's centre, with the note that says the rest is left
// out; the same for a cube used once, with no note.
class SharedChainHighlightTest : public zvtest::ViewSceneTest {};

TEST_F(SharedChainHighlightTest, AUseOfAChainOfSharedIncludesIsHighlightedWithinTheWalksBound) {
  for (const int levels : {1, 24}) {
    ZC_Flush_Contents(zvtest::GraphicsTest::pathOf(model->GetModelKey()).c_str(), "everything");
    const std::string under = "/include library/chain" + std::to_string(levels);
    long segment = zvtest::BuildIncludeChain(levels, model->GetModelKey(), under.c_str());
    // The include path down the chain: the view's link, the model's include, the first include of each level.
    std::vector<long> path{view->GetIncludeLinkKey()};
    for (long into = model->GetModelKey();;) {
      const auto found = contents(zvtest::GraphicsTest::pathOf(into).c_str(), "includes");
      if (found.empty()) break;
      path.push_back(found[0].second);
      char target[4096];
      into = ZC_Show_Include_Segment(found[0].second, target);
      segment = into;
    }
    ASSERT_EQ(size_t(levels) + 1, path.size());
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    const float position[3] = {0.5f, 0.5f, 5}, target[3] = {0.5f, 0.5f, 0.5f}, up[3] = {0, 1, 0};
    ZC_Set_Camera(position, target, up, 2, 2, "orthographic");
    ZC_Close_Segment();
    zvtest::RecordingErrorHandler errors;
    set->Select(segment, static_cast<int>(path.size()), path.data(), false);
    view->Update();
    const zvtest::Rgb centre = zvtest::WindowPixels(&window, 64, 64).at(32, 32);
    EXPECT_GT(centre[0], 200) << levels;
    EXPECT_GT(centre[1], 200) << levels;
    EXPECT_LT(centre[2], 80) << levels;
    bool note = false;
    for (const auto& e : errors.errors())
      for (const auto& m : e.messages) note = note || (e.specific == 13 && m.find("left out") != std::string::npos);
    EXPECT_EQ(levels > 1, note) << levels;
    set->DeSelectAll();
  }
}

}  // namespace
