// Regions and subentities of shells, old-style items, the set's options and its positional access.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/ZVHashPShowCache.h"
#include "support/ViewScene.h"
#include "utility/ZShellObject.h"

namespace {

// Returns the user options set on the key itself, or "" when there are none, since the buffer
// starts empty and existence is asked first. Geometry and segments are opened by different calls,
// and the close has to match the open.
std::string userOptions(long key, bool geometry) {
  char text[4096] = "";
  if (geometry)
    ZC_Open_Geometry(key);
  else
    ZC_Open_Segment_By_Key(key);
  if (ZC_Show_Existence("user options")) ZC_Show_User_Options(text);
  geometry ? ZC_Close_Geometry() : ZC_Close_Segment();
  return text;
}

// Tells whether this one edge carries a colour of its own. The edge is opened inside its shell, so
// the two are closed in reverse order.
bool edgeColoured(long shell, int a, int b) {
  ZC_Open_Geometry(shell);
  ZC_Open_Edge(a, b);
  const bool coloured = ZC_Show_Existence("color") > 0;
  ZC_Close_Edge();
  ZC_Close_Geometry();
  return coloured;
}

struct Signals {
  std::vector<int> raised;
  // The last argument is the pointer given to SetSignalNotify, here the Signals object that
  // collects the numbers.
  static bool record(int signal, void*, void* self) {
    static_cast<Signals*>(self)->raised.push_back(signal);
    return true;
  }
};

// Two quads side by side sharing the edge (1, 4), in regions 1 and 2, in the model's "parts".
class SelectionPartsTest : public zvtest::ViewSceneTest {
 protected:
  void SetUp() override {
    ViewSceneTest::SetUp();
    // Points 0 to 2 run along y = 0 and points 3 to 5 above them along y = 1, so face 0 is 0, 1,
    // 4, 3 and face 1 is 1, 2, 5, 4.
    const float points[] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0};
    const int faces[] = {4, 0, 1, 4, 3, 4, 1, 2, 5, 4};
    parts = segment("parts");
    ZC_Open_Segment_By_Key(parts);
    shell = ZC_Insert_Shell(6, points, 10, faces);
    ZC_Close_Segment();
    // One region number per face, starting at face 0: face 0 is in region 1, face 1 in region 2.
    const int regions[] = {1, 2};
    ZC_MSet_Face_Regions(shell, 0, 2, regions);
    // The view's include of the model, which is the whole include path for things lying directly
    // in the model.
    link = view->GetIncludeLinkKey();
  }
  // Null unless exactly one item is selected, so a single check against null covers both the count
  // and the item.
  ZSelectionItem* only() { return set->GetSize() == 1 ? set->GetSelectionItemAt(0) : nullptr; }

  Signals signals;
  long parts = -1, shell = -1, link = -1;
};

// ---- regions ----

TEST_F(SelectionPartsTest, SharedEdgeStaysColouredUntilItsLastRegionGoes) {
  set->SetSelectionLevel(SelectLevelRegion);
  // A loaded scene may carry any value here; it is never read as an address.
  ZC_Open_Geometry(shell);
  ZC_Set_User_Options("edgelookup = 0x4141414141");
  ZC_Close_Geometry();

  const ZShellObject object(shell);
  set->SelectRegion(object, 1, &link, 1, false);
  set->SelectRegion(object, 1, &link, 2, false);
  ASSERT_EQ(2, set->GetSize());
  // The count is kept per edge whatever the order of its ends: (4, 1) borders both selected
  // regions and gives 2, while (0, 1) belongs to region 1 alone and gives 1.
  EXPECT_EQ(2, ZRegionSelItem::GetEdgeHighlightCount(shell, ZShellEdge(4, 1)));
  EXPECT_EQ(1, ZRegionSelItem::GetEdgeHighlightCount(shell, ZShellEdge(0, 1)));
  EXPECT_TRUE(set->IsRegionSelected(shell, 1, &link, 1));
  EXPECT_NE(std::string::npos, userOptions(shell, true).find("zregion2 highlighted"));

  // Dropping region 1 lowers (1, 4) from 2 to 1, so it keeps its colour, while (0, 1) falls to 0
  // and loses it.
  set->DeSelectRegion(object, 1, false);
  EXPECT_EQ(1, ZRegionSelItem::GetEdgeHighlightCount(shell, ZShellEdge(1, 4)));
  EXPECT_TRUE(edgeColoured(shell, 1, 4));
  EXPECT_FALSE(edgeColoured(shell, 0, 1));
  EXPECT_FALSE(set->IsRegionSelected(shell, 1, &link, 1));

  set->DeSelectRegion(object, 1, &link, 2, false);
  EXPECT_EQ(0, set->GetSize());
  EXPECT_EQ(0, ZRegionSelItem::GetEdgeHighlightCount(shell, ZShellEdge(1, 4)));
  EXPECT_FALSE(edgeColoured(shell, 1, 4));
  // Once the last region is gone the shell carries neither the lookup option, including the value
  // planted above, nor the region marks.
  EXPECT_EQ(std::string::npos, userOptions(shell, true).find("edgelookup"));
  EXPECT_EQ(std::string::npos, userOptions(shell, true).find("zregion"));
}

TEST_F(SelectionPartsTest, RegionOfAMeshIsNothingAndOtherLevelsSelectTheShell) {
  view->SetSignalNotify(3, &Signals::record, &signals);
  ZC_Open_Segment_By_Key(parts);
  const float grid[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  const long mesh = ZC_Insert_Mesh(2, 2, grid);
  ZC_Close_Segment();
  set->SetSelectionLevel(SelectLevelRegion);
  // A mesh has no regions to select, so the call adds no item and raises no signal either.
  set->SelectRegion(ZShellObject(mesh), 1, &link, 1, false);
  EXPECT_EQ(0, set->GetSize());
  EXPECT_TRUE(signals.raised.empty());

  // At entity level the region number plays no part: the same call yields an ordinary item for the
  // whole shell.
  set->SetAllowEntitySelection(true);
  set->SelectRegion(ZShellObject(shell), 1, &link, 1, false);
  ASSERT_NE(nullptr, only());
  EXPECT_STREQ("ZSmartSelItem", only()->GetName());
  EXPECT_EQ(shell, only()->GetKey());
}

TEST_F(SelectionPartsTest, RegionByReferenceIsAShellInTheSelectionSegment) {
  set->SetHighlightMode(HighlightReference);
  set->SetSelectionLevel(SelectLevelRegion);
  set->SelectRegion(ZShellObject(shell), 1, &link, 2, false);
  auto* item = dynamic_cast<ZRegionSelItem*>(only());
  ASSERT_NE(nullptr, item);
  ASSERT_EQ(1, item->GetHighlightedRefListCount());
  long ref = -1;
  // The list is written to the caller's array, so one long is enough here just because the count
  // was asserted to be 1.
  item->GetHighlightedRefList(&ref);
  const auto shells = contents(pathOf(ref).c_str(), "shell");
  ASSERT_EQ(1u, shells.size());
  // The copy holds the one face of region 2, not both faces of the shell.
  int faces = 0;
  ZC_Show_Shell_Face_Count(shells[0].second, &faces);
  EXPECT_EQ(1, faces);
  EXPECT_TRUE(set->IsRegionSelected(shell, 1, &link, 2));
  EXPECT_FALSE(set->IsRegionSelected(shell, 1, &link, 1));
  set->DeSelectAll();
  // Deselecting deletes what was made for the highlight, so the stored key no longer names
  // anything.
  EXPECT_EQ("invalid", statusOf(ref));
}

// ---- subentities ----

TEST_F(SelectionPartsTest, PartialDeselectionHidesWhatWentAndAnEmptiedItemIsDeleted) {
  set->SetAllowSubentitySelection(true);
  // Face 0 with its edge (0, 1), face 1 with the vertex 2 alone.
  const int faces[] = {0, 1}, first[] = {0, 2}, second[] = {1, -1};
  set->SelectSubentity(shell, 1, &link, 2, faces, first, second, false);
  auto* item = dynamic_cast<ZSubentitySelItem*>(only());
  ASSERT_NE(nullptr, item);
  ASSERT_EQ(1, item->GetHighlightedRefListCount());
  long ref = -1;
  item->GetHighlightedRefList(&ref);
  const long sub = contents(pathOf(ref).c_str(), "shell").at(0).second;
  // The maps are indexed by the shell's own faces and points, two and six of them, and give the
  // matching index in the highlight copy.
  int faceMap[2], pointMap[6];
  item->GetMaps(faceMap, pointMap);

  // Indices beyond the shell are passed over.
  const int farFace[] = {99}, farPoint[] = {50}, none[] = {-1};
  set->DeSelectSubentity(shell, 1, &link, 1, farFace, farPoint, none, false);
  EXPECT_EQ(2, item->GetFaceCount());

  // Taking away face 1 and vertex 2 leaves face 0 and the edge (0, 1), so the item survives with
  // one entry of each kind.
  const int face1[] = {1}, vertex2[] = {2};
  set->DeSelectSubentity(shell, 1, &link, 1, face1, vertex2, none, false);
  ASSERT_EQ(1, set->GetSize());
  EXPECT_EQ(1, item->GetFaceCount());
  EXPECT_EQ(1, item->GetVertexCount());
  // Both flags start at 1, so a 0 afterwards must have come from the copy: the parts taken away
  // are hidden there through the maps and the copy itself stays.
  char faceVis = 1, pointVis = 1;
  ZC_MShow_Face_Visibilities(sub, faceMap[1], 1, &faceVis);
  ZC_MShow_Vertex_Visibilities(sub, pointMap[2], 1, &pointVis);
  EXPECT_EQ(0, faceVis);
  EXPECT_EQ(0, pointVis);

  const int face0[] = {0}, from[] = {1}, to[] = {0};  // the edge in the other direction
  set->DeSelectSubentity(shell, 1, &link, 1, face0, from, to, false);
  // With its last face and edge gone the item leaves the set, and its reference goes with it.
  EXPECT_EQ(0, set->GetSize());
  EXPECT_EQ("invalid", statusOf(ref));
}

TEST_F(SelectionPartsTest, SubentityEqualityNeedsSecondVerticesOnBothOrNeither) {
  const int faces[] = {0}, first[] = {1}, second[] = {4};
  // The items are built directly, without SelectSubentity, so that they differ in nothing but the
  // second vertices.
  ZSubentitySelItem with(shell, set, 1, &link, 1, faces, 1, first, second, true, true, true, false);
  ZSubentitySelItem without(shell, set, 1, &link, 1, faces, 1, first, nullptr, true, true, true, false);
  ZSubentitySelItem again(shell, set, 1, &link, 1, faces, 1, first, second, true, true, true, false);
  EXPECT_TRUE(with.Similar(&without));
  // Equality is asked in both directions because the null array may be on either side of the
  // comparison.
  EXPECT_FALSE(with.Equals(&without));
  EXPECT_FALSE(without.Equals(&with));
  EXPECT_TRUE(with.Equals(&again));
}

TEST_F(SelectionPartsTest, OutOfRangeSubentitiesAreShownWithoutThem) {
  set->SetAllowSubentitySelection(true);
  // The shell has 2 faces and 6 points, so face 42 and the edge (1000, 7) fall outside it, while
  // face 0 and vertex 3 can still be shown.
  const int faces[] = {0, 42}, first[] = {3, 1000}, second[] = {-1, 7};
  set->SelectSubentity(shell, 1, &link, 2, faces, first, second, false);
  auto* item = dynamic_cast<ZSubentitySelItem*>(only());
  ASSERT_NE(nullptr, item);
  EXPECT_EQ(1, item->GetHighlightedRefListCount());
  int faceMaps = 0, pointMaps = 0;
  item->GetMapCounts(faceMaps, pointMaps);
  // The maps are sized by the shell, not by the number of things selected.
  EXPECT_EQ(2, faceMaps);
  EXPECT_EQ(6, pointMaps);
}

TEST_F(SelectionPartsTest, DeletingSubentitiesTakesTheirFacesAndLonePoints) {
  set->SetAllowSubentitySelection(true);
  // Face 1 uses points 1, 2, 5 and 4. Points 1 and 4 also belong to face 0 and must stay, so 6 - 2
  // = 4 points remain.
  const int faces[] = {1}, first[] = {2}, second[] = {-1};
  set->SelectSubentity(shell, 1, &link, 1, faces, first, second, false);
  set->DeleteSelection();
  int points = 0, flist = 0, count = 0;
  ZC_Show_Shell_Size(shell, &points, &flist);
  ZC_Show_Shell_Face_Count(shell, &count);
  EXPECT_EQ(1, count);
  EXPECT_EQ(4, points);  // 2 and 5 were used by face 1 alone
}

// ---- options ----

TEST_F(SelectionPartsTest, TransparentModeHighlightsByReferenceAndShowsTheRestThrough) {
  set->Select(shell, 1, &link, false);
  // The item is already selected when the mode changes, so the switch has to highlight it again,
  // now by reference.
  set->SetHighlightMode(HighlightTransparentModel);
  auto* item = dynamic_cast<ZSmartSelItem*>(only());
  ASSERT_NE(nullptr, item);
  EXPECT_EQ(1, item->GetHighlightedRefListCount());
  // The segment that holds the include of the model carries a style while something is selected,
  // which makes the rest of the model see-through; deselecting has to take it off again.
  const long includer = owner(link);
  EXPECT_TRUE(ZC_Show_Existence_By_Key(includer, "style"));
  char color[4096] = "";
  ZC_Open_Segment("?Style Library/quen_transparent_highlight_style");
  ZC_Show_Color(color);
  ZC_Close_Segment();
  EXPECT_NE(std::string::npos, std::string(color).find("0.9")) << color;
  set->DeSelectAll();
  EXPECT_FALSE(ZC_Show_Existence_By_Key(includer, "style"));
}

TEST_F(SelectionPartsTest, TransparencyIsClampedAndWeightsLockOrUnlock) {
  const struct {
    // Values are held between 0 and 1. NaN needs a case of its own because it compares false with
    // both limits, so a plain range test could let it pass; it is stored as 0.
    float given, stored;
  } cases[] = {{1.5f, 1.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}, {std::nanf(""), 0.0f}};
  for (const auto& c : cases) {
    set->SetHighlightTransparency(c.given);
    EXPECT_EQ(c.stored, set->GetHighlightTransparency());
  }
  const long style = set->GetHighlightStyle();
  // Reads the style's rendering options afresh on each call, since the checks below compare them
  // before and after a change of weight.
  auto options = [style] {
    char text[4096] = "";
    ZC_Open_Segment_By_Key(style);
    ZC_Show_Rendering_Options(text);
    ZC_Close_Segment();
    return std::string(text);
  };
  // Zero is a real weight: it is set on the style and listed in its rendering options. A negative
  // weight takes the entry out again.
  set->SetSelectionEdgeWeight(0.0f);
  // Starts at -1 so that the 0 read back is known to have been written by the call.
  float weight = -1;
  ZC_Open_Segment_By_Key(style);
  EXPECT_TRUE(ZC_Show_Edge_Weight(&weight));
  ZC_Close_Segment();
  EXPECT_EQ(0.0f, weight);
  EXPECT_NE(std::string::npos, options().find("edge weight")) << options();
  set->SetSelectionEdgeWeight(-0.5f);
  EXPECT_EQ(std::string::npos, options().find("edge weight")) << options();

  set->HighlightAnnotations(false);
  // The condition is looked for on the style after this update.
  set->UpdateHighlightStyle();
  EXPECT_NE(std::string::npos, conditionsOf(style).find("disable_annotation_highlighting"));
}

TEST_F(SelectionPartsTest, ACacheServesABurstAndIsFlushed) {
  set->SetHighlightMode(HighlightReference);
  // The cache is handed to the set and not deleted here; after the flush the set no longer holds
  // one.
  set->SetPShowCache(new ZVHashPShowCache);
  set->Select(shell, 1, &link, false);
  ASSERT_NE(nullptr, set->GetPShowCache());
  EXPECT_EQ(1, set->GetPShowCache()->GetEntryCount());
  // The same path again: the entry is found, not made.
  set->DeSelectAll();
  set->Select(shell, 1, &link, false);
  EXPECT_EQ(1, set->GetPShowCache()->GetEntryCount());
  set->FlushPShowCache();
  EXPECT_EQ(nullptr, set->GetPShowCache());
  // Flushing drops the cached entry but leaves the highlight of the selected item in place.
  EXPECT_EQ(1, dynamic_cast<ZSmartSelItem*>(only())->GetHighlightedRefListCount());
}

// ---- the set ----

TEST_F(SelectionPartsTest, PositionsFollowSelectionTimeWhenSorted) {
  // Static, because the time source is a lambda without captures and can still read a static
  // variable.
  static double now = 0;
  ZCX_Set_Time_Source([] { return now; });
  const long a = segment("a"), b = segment("b"), c = segment("c");
  // Keys are not in time order: c first, then a, then b.
  for (long key : {c, a, b}) {
    // Each selection gets its own tick: c at 1, a at 2, b at 3.
    now += 1;
    set->Select(key, 1, &link, false);
  }
  // Three items fill positions 0 to 2, so 3 is the first position past the end; it and a negative
  // one give -1.
  EXPECT_EQ(-1, set->GetAt(3));
  EXPECT_EQ(-1, set->GetAt(-1));
  set->SetSortSelectionList(true);
  EXPECT_EQ((std::vector<long>{c, a, b}), (std::vector<long>{set->GetAt(0), set->GetAt(1), set->GetAt(2)}));
  // Two changes within one tick still give a list of live items.
  set->DeSelect(a, false);
  set->Select(parts, 1, &link, false);
  EXPECT_EQ(parts, set->GetAt(2));
  // The source is shared by the whole program, so it is taken out before other tests run on a
  // clock that stands still.
  ZCX_Set_Time_Source(nullptr);
}

TEST_F(SelectionPartsTest, TurningRegionSelectionOffAtEntityLevelKeepsTheLevelButDeselects) {
  set->SetAllowEntitySelection(true);
  set->Select(shell, 1, &link, false);
  // The level is entity, not region, so it stays as it is, yet the call still clears the
  // selection.
  set->SetAllowRegionSelection(false);
  EXPECT_EQ(SelectLevelEntity, set->GetSelectionLevel());
  EXPECT_EQ(0, set->GetSize());
  set->SetAllowSubentitySelection(true);
  // The same holds one level on: with subentities chosen, switching entities off does not move the
  // level.
  set->SetAllowEntitySelection(false);
  EXPECT_EQ(SelectLevelSubentity, set->GetSelectionLevel());
}

TEST_F(SelectionPartsTest, DeletingAnInstancedItemBesideOthersDeletesEachThingOnce) {
  // "part" included twice; one instance, the other instance's shell and a plain segment selected.
  ZC_Open_Segment("/include library/part");
  // Opening "." opens the current segment a second time to get its key, which is why two closes
  // follow.
  const long part = ZC_Open_Segment(".");
  const float p[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int f[] = {3, 0, 1, 2};
  const long inner = ZC_Insert_Shell(3, p, 4, f);
  ZC_Close_Segment();
  ZC_Close_Segment();
  const long a = segment("a"), b = segment("b");
  const long viaA = include(a, part), viaB = include(b, part);
  // Paths run from the view inwards: first the link to the model, then the include that reaches
  // the part.
  const long pathA[] = {link, viaA}, pathB[] = {link, viaB};
  set->SetAllowEntitySelection(true);
  set->Select(part, 2, pathA, false);
  set->Select(inner, 2, pathB, false);
  set->Select(parts, 1, &link, false);
  ASSERT_EQ(3, set->GetSize());
  // The chosen instance of the part is deleted by removing its include in "a", while the plain
  // segment is deleted itself.
  set->DeleteSelection();
  EXPECT_EQ(0, set->GetSize());
  EXPECT_EQ("invalid", statusOf(parts));
  EXPECT_EQ("invalid", statusOf(viaA));
}

// ---- old-style items ----

TEST_F(SelectionPartsTest, OldStyleItemsRestoreSegmentsGeometryAndIncludes) {
  ZC_Open_Segment_By_Key(parts);
  // The red faces and the weight of 3.5 are the segment's own settings, which highlighting covers
  // and deselection must bring back.
  ZC_Set_Color("faces = red");
  ZC_Set_Edge_Weight(3.5f);
  ZC_Close_Segment();
  // The form that takes a path as text and two keys makes an old-style item; -1 for both keys
  // means that no include is involved.
  set->Select(parts, pathOf(parts).c_str(), -1, -1, false);
  ASSERT_NE(nullptr, only());
  EXPECT_STREQ("ZOldSelItem", only()->GetName());
  EXPECT_TRUE(only()->IsHighlighted());
  // While highlighted, the segment keeps its former edge weight in a user option; after
  // deselection no option may be left behind.
  EXPECT_NE(std::string::npos, userOptions(parts, false).find("origedgeweight"));
  set->DeSelectAll();
  char color[4096] = "";
  float weight = 0;
  ZC_Open_Segment_By_Key(parts);
  ZC_Show_Color(color);
  ZC_Show_Edge_Weight(&weight);
  ZC_Close_Segment();
  EXPECT_NE(std::string::npos, std::string(color).find("red")) << color;
  EXPECT_EQ(3.5f, weight);
  EXPECT_EQ("", userOptions(parts, false));

  // Geometry visits a "highlight" subsegment of its owner.
  set->SetAllowEntitySelection(true);
  set->Select(shell, "", -1, -1, false);
  // The shell is moved, not copied: its key stays the same while its owner becomes the subsegment,
  // and deselecting moves it back to "parts".
  EXPECT_EQ(pathOf(parts) + "/highlight", pathOf(owner(shell)));
  set->DeSelectAll();
  EXPECT_EQ(parts, owner(shell));

  // An included segment is recoloured as a "tmp" copy of its own, and included again afterwards.
  const long holder = segment("holder");
  ZC_Open_Segment("/include library/old");
  const long old = ZC_Open_Segment(".");
  ZC_Close_Segment();
  ZC_Close_Segment();
  const long via = include(holder, old);
  set->SetAllowEntitySelection(false);
  // The text joins the holder's path and the included segment's path with "<"; the include and the
  // segment that holds it are also given by key.
  set->Select(old, (pathOf(holder) + "<" + pathOf(old)).c_str(), via, holder, false);
  // While selected, the holder has one subsegment in place of its include; deselecting turns this
  // round, leaving one include and no subsegment.
  EXPECT_EQ(1u, contents(pathOf(holder).c_str(), "segment").size());
  EXPECT_TRUE(contents(pathOf(holder).c_str(), "include").empty());
  set->DeSelectAll();
  EXPECT_TRUE(contents(pathOf(holder).c_str(), "segment").empty());
  EXPECT_EQ(1u, contents(pathOf(holder).c_str(), "include").size());
}

TEST_F(SelectionPartsTest, ForgedHighlightLinkIsIgnored) {
  // A loaded segment claims to be a highlight copy of a segment that does not exist.
  ZC_Open_Segment_By_Key(parts);
  ZC_Set_User_Index(0x7A686C6B, 0x41414141);
  ZC_Close_Segment();
  set->Select(parts, pathOf(parts).c_str(), -1, -1, false);
  set->DeSelectAll();
  // The claim is not followed: the segment is still there, still owns its shell, and reads a user
  // value of 0.
  EXPECT_NE("invalid", statusOf(parts));
  EXPECT_EQ(parts, owner(shell));
  long value = 0;
  ZC_Open_Segment_By_Key(parts);
  ZC_Show_User_Value(&value);
  ZC_Close_Segment();
  EXPECT_EQ(0, value);
}

TEST_F(SelectionPartsTest, SharingCountThatIsNoNumberCountsAsZero) {
  // Two includes deep, so the style is conditional and shared through a counter option.
  const long a = segment("a");
  ZC_Open_Segment("/include library/deep");
  const long deep = ZC_Open_Segment(".");
  ZC_Close_Segment();
  ZC_Close_Segment();
  const long via = include(a, deep);
  const long path[] = {link, via};
  set->Select(deep, 2, path, false);
  ZSelectionItem* item = only();
  ASSERT_NE(nullptr, item);
  // A huge, non-numeric counter from a loaded scene.
  ZC_Open_Segment_By_Key(deep);
  char name[4096] = "";
  // The name of the style's condition is needed first, because the counter is a user option of
  // that same name on the segment.
  ZC_Begin_Contents_Search(".", "style");
  char type[64];
  ZC_KEY style = -1;
  ZC_Find_Contents(type, &style);
  ZC_End_Contents_Search();
  char segmentPath[4096] = "";
  ZC_Show_Conditional_Style(style, segmentPath, name);
  // The text of 6000 letters overwrites the counter with something that has no number in it and is
  // longer than the buffers used here.
  ZC_Set_User_Options((std::string(name) + "=" + std::string(6000, 'x')).c_str());
  ZC_Close_Segment();
  // Read as zero, the counter must not keep the deselection from finishing, so the item still
  // leaves the set.
  set->DeSelectAll();
  EXPECT_EQ(0, set->GetSize());
}

}  // namespace
