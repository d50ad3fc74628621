#include "core/database.h"
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"
#include "zelvar/zcx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using zvtest::GraphicsTest;
using zvtest::RecordingErrorHandler;

using Segments = GraphicsTest;

const float kTriangle[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const int kFace[] = {3, 0, 1, 2};

std::string colorOf(const char* path) {
  char buf[4096] = "";
  ZC_Open_Segment(path);
  ZC_Show_Color(buf);
  ZC_Close_Segment();
  return buf;
}

TEST_F(Segments, OpenStackCountsSegmentsAndClosesInOrder) {
  ZC_KEY a = ZC_Open_Segment("/a");
  ZC_KEY b = ZC_Open_Segment("b");
  int count = 0;
  ZC_KEY top = -1;
  ZC_Show_Open_Segment_Count(&count);
  ZC_Show_Open_Segment(&top);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(top, b);
  ZC_KEY shell = ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_Open_Geometry(shell);
  ZC_Show_Open_Segment_Count(&count);
  EXPECT_EQ(count, 2);  // geometry frames do not count
  {
    // Closing the segment with the geometry still open: reported, both closed.
    RecordingErrorHandler errors;
    ZC_Close_Segment();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.errors()[0].category, 3);
  }
  ZC_Show_Open_Segment(&top);
  EXPECT_EQ(top, a);
  ZC_Show_Open_Segment_Count(&count);
  EXPECT_EQ(count, 1);  // the segment and the geometry above it went together
  ZC_Close_Segment();
  ZC_Show_Open_Segment_Count(&count);
  EXPECT_EQ(count, 0);
  RecordingErrorHandler errors;
  ZC_Close_Segment();
  EXPECT_EQ(errors.size(), 1u);
}

// "" takes a path of its own; a blank path the general one. Both make a new anonymous child of the
// open segment (of the root when none is open) and open it.
TEST_F(Segments, BlankPathsOpenANewAnonymousChildOfTheOpenSegment) {
  for (const char* blank : {"", " \t"}) {
    SCOPED_TRACE(std::string("path \"") + blank + "\"");
    ZC_KEY outer = ZC_Open_Segment(blank);
    ZC_KEY inner = ZC_Open_Segment(blank);
    ZC_KEY top = -1, owner = -1, root = ZC_Create_Segment("/");
    ZC_Show_Open_Segment(&top);
    EXPECT_EQ(top, inner);
    ZC_Show_Owner_By_Key(inner, &owner);
    EXPECT_EQ(owner, outer);
    ZC_Close_Segment();
    ZC_Show_Owner_By_Key(outer, &owner);
    EXPECT_EQ(owner, root);
    EXPECT_NE(ZC_Open_Segment(blank), inner);  // a new one each time
    ZC_Close_Segment();
    ZC_Close_Segment();
    int count = -1;
    ZC_Show_Open_Segment_Count(&count);
    EXPECT_EQ(count, 0);
  }
}

TEST_F(Segments, DeletingASegmentTakesItsSubtreeAndTheIncludesOfIt) {
  ZC_KEY lib = ZC_Open_Segment("?Include Library/part");
  ZC_KEY shell = ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_KEY sub = ZC_Create_Segment("sub");
  ZC_Close_Segment();
  ZC_Open_Segment("/scene");
  ZC_KEY inc = ZC_Include_Segment_By_Key(lib);
  ZC_KEY style = ZC_Style_Segment_By_Key(lib);
  ZC_KEY keep = ZC_Include_Segment("/other");
  ZC_Close_Segment();
  EXPECT_EQ(ZC_QShow_Existence("?Include Library/part", "includers"), 1);
  ZC_Delete_Segment("?Include Library/part");
  for (ZC_KEY k : {lib, shell, sub, inc, style}) EXPECT_EQ(statusOf(k), "invalid") << k;
  EXPECT_EQ(statusOf(keep), "original");
  EXPECT_EQ(contents("/scene", "everything").size(), 1u);
}

// A segment's includers and styles are kept apart from its children, in lists made on first use:
// once emptied they must still take new entries, and the target's deletion must reach only live ones.
TEST_F(Segments, IncludesAndStylesRemovedThenAddedAgainDieWithTheirTarget) {
  const ZC_KEY lib = ZC_Open_Segment("?Include Library/part");
  ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_Close_Segment();
  const ZC_KEY scene = ZC_Open_Segment("/scene");
  ZC_Delete_By_Key(ZC_Include_Segment_By_Key(lib));
  ZC_Delete_By_Key(ZC_Style_Segment_By_Key(lib));
  EXPECT_EQ(ZC_QShow_Existence("?Include Library/part", "includers"), 0);
  const ZC_KEY inc = ZC_Include_Segment_By_Key(lib);
  const ZC_KEY style = ZC_Style_Segment_By_Key(lib);
  const ZC_KEY sub = ZC_Create_Segment("sub");
  ZC_Close_Segment();
  EXPECT_EQ(ZC_QShow_Existence("?Include Library/part", "includers"), 1);
  EXPECT_EQ(contents("/scene", "everything").size(), 3u);

  ZC_Delete_By_Key(lib);
  for (ZC_KEY k : {inc, style}) EXPECT_EQ(statusOf(k), "invalid") << k;
  EXPECT_EQ(statusOf(scene), "original");
  EXPECT_EQ(contents("/scene", "everything"), (std::vector<std::pair<std::string, ZC_KEY>>{{"segment", sub}}));
}

// A reader's definitions: n segments of one library segment, each included and styled by a part of the
// scene and including and styling a nested one of its own; one also included elsewhere. Returns the
// segments the scene includes (newest last), the nested ones left out, as a model's cleanup finds them.
std::vector<ZC_KEY> DefinitionScene(const std::string& tag, int n) {
  std::vector<ZC_KEY> included;
  for (int i = 0; i < n; ++i) {
    const std::string def = "?Include Library/" + tag + "/D" + std::to_string(i);
    const std::string nested = "?Include Library/" + tag + "/E" + std::to_string(i);
    const ZC_KEY d = ZC_Open_Segment(def.c_str());
    ZC_Include_Segment(nested.c_str());
    ZC_Style_Segment(nested.c_str());
    ZC_Insert_Shell(3, kTriangle, 4, kFace);
    ZC_Close_Segment();
    ZC_Open_Segment(nested.c_str());
    ZC_Set_Color("faces = red");
    ZC_Close_Segment();
    ZC_Open_Segment(("/" + tag + "/part" + std::to_string(i % 3)).c_str());
    ZC_Include_Segment_By_Key(d);
    ZC_Style_Segment_By_Key(d);
    ZC_Close_Segment();
    included.push_back(d);
  }
  ZC_Open_Segment(("/" + tag + "/again").c_str());
  ZC_Include_Segment_By_Key(included[n / 2]);
  ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_Close_Segment();
  return included;
}

// The listing of a subtree without its keys and with the tag made neutral, to compare twins.
std::string Listing(const std::string& path, const std::string& tag) {
  const ZC_KEY key = ZC_Create_Segment(path.c_str());
  std::string text(static_cast<size_t>(ZCX_Dump_Tree(key, ZCX_DUMP_ATTRIBUTES, nullptr, 0)) + 1, '\0');
  ZCX_Dump_Tree(key, ZCX_DUMP_ATTRIBUTES, text.data(), static_cast<long>(text.size()));
  std::string out;
  for (size_t i = 0; i < text.size() && text[i]; ++i) {
    if (text.compare(i, tag.size(), tag) == 0) {
      out += "TAG";
      i += tag.size() - 1;
    } else if (text[i] == '[') {
      while (i < text.size() && text[i] != ']') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Many included segments deleted at once leave the library and the scene as deleting them one by one
// does (their includes and styles gone, the nested definitions and everything else kept, in order),
// with one change of each owner rather than one a deletion: the graphics system is told of a change
// (and stamps the scene's version) a few times, not once for each segment, include and style.
TEST_F(Segments, ManyItemsDeletedAtOnceLeaveWhatOneByOneLeaves) {
  const int n = 300;
  std::vector<ZC_KEY> single = DefinitionScene("single", n), many = DefinitionScene("many", n);
  // Each listed twice over: an item inside another listed before or after it, and a key given twice.
  const ZC_KEY inner = ZC_Create_Segment("?Include Library/many/D0/inner"),
               innerToo = ZC_Create_Segment("?Include Library/single/D0/inner");
  many.insert(many.begin(), inner);
  many.push_back(inner);
  many.push_back(many[5]);
  single.push_back(innerToo);
  for (auto it = single.rbegin(); it != single.rend(); ++it)
    if (statusOf(*it) != "invalid") ZC_Delete_By_Key(*it);
  const uint64_t before = zelvar::Database::sceneVersion();
  RecordingErrorHandler errors;
  ZCX_Delete_By_Keys(static_cast<long>(many.size()), many.data());
  EXPECT_LT(zelvar::Database::sceneVersion() - before, 16u);
  EXPECT_EQ(errors.count(0), 0u);
  for (ZC_KEY k : many) EXPECT_EQ(statusOf(k), "invalid");
  for (const char* root : {"?Include Library/", "/"}) {
    const std::string a = Listing(root + std::string("single"), "single");
    EXPECT_EQ(a, Listing(root + std::string("many"), "many"));
  }
  EXPECT_NE(Listing("?Include Library/many", "many").find("E299"), std::string::npos);
  EXPECT_EQ(contents("/many/part0", "everything").size(), 0u);
  EXPECT_EQ(contents("/many/again", "everything").size(), 1u);
  // The names of what stays are found in any case, and those of what went are free, one by one or at once.
  for (const std::string tag : {"single/", "many/"}) {
    for (const char* name : {"E0", "e150", "E299"})
      EXPECT_EQ(ZC_QShow_Existence(("?Include Library/" + tag + name).c_str(), "self"), 1) << tag << name;
    EXPECT_EQ(ZC_QShow_Existence(("?Include Library/" + tag + "d150").c_str(), "self"), 0) << tag;
  }

  // Keys that name nothing are told as one deletion tells them; the root is refused; the rest go.
  const ZC_KEY lone = ZC_Create_Segment("/lone");
  const ZC_KEY bad[] = {-12345678, lone, ZC_Create_Segment("/")};
  RecordingErrorHandler told;
  ZCX_Delete_By_Keys(3, bad);
  EXPECT_EQ(statusOf(lone), "invalid");
  EXPECT_EQ(told.count(0), 2u);
  EXPECT_EQ(ZC_QShow_Existence("/many", "self"), 1);
}

// A model's teardown takes what only it draws, definitions inside definitions too, and nothing that
// another tree still includes or styles, whether that lies in the library or inside the model.
TEST_F(Segments, DeletingIncludedSegmentsLeavesWhatAnotherTreeDraws) {
  for (const int withSegment : {1, 0}) {
    SCOPED_TRACE(withSegment);
    auto make = [](const char* path) { return ZC_Create_Segment(path); };
    const ZC_KEY own = make("?Include Library/defs/own"), shared = make("?Include Library/defs/shared"),
                 outer = make("?Include Library/defs/outer"), inner = make("?Include Library/defs/inner"),
                 keptOuter = make("?Include Library/defs/keptOuter"),
                 keptInner = make("?Include Library/defs/keptInner"),
                 styled = make("?Include Library/defs/styled"),
                 inFolder = make("?Include Library/folder/inFolder");
    const ZC_KEY model = ZC_Open_Segment("?Include Library/model");
    for (ZC_KEY k : {own, shared, outer, keptOuter, styled, inFolder}) ZC_Include_Segment_By_Key(k);
    const ZC_KEY used = ZC_Create_Segment("store/used"), spare = ZC_Create_Segment("store/spare");
    ZC_Include_Segment_By_Key(used);
    ZC_Include_Segment_By_Key(spare);
    ZC_Close_Segment();
    ZC_Open_Segment_By_Key(outer);
    ZC_Include_Segment_By_Key(inner);
    ZC_Close_Segment();
    ZC_Open_Segment_By_Key(keptOuter);
    ZC_Include_Segment_By_Key(keptInner);
    ZC_Close_Segment();
    ZC_Open_Segment("/other");
    for (ZC_KEY k : {shared, keptOuter, used}) ZC_Include_Segment_By_Key(k);
    ZC_Style_Segment_By_Key(styled);
    ZC_Include_Segment("?Include Library/folder");
    ZC_Close_Segment();

    RecordingErrorHandler errors;
    ZCX_Delete_Included_Segments(model, withSegment);
    EXPECT_EQ(errors.count(0), 0u);
    for (ZC_KEY k : {own, outer, inner, spare}) EXPECT_EQ(statusOf(k), "invalid") << k;
    for (ZC_KEY k : {shared, keptOuter, keptInner, styled, inFolder, used})
      EXPECT_NE(statusOf(k), "invalid") << k;
    EXPECT_EQ(statusOf(model), withSegment ? "invalid" : "original");
    // What the other tree included from inside the model went beside it, still included.
    EXPECT_EQ(ZC_QShow_Existence("?Include Library/used", "self"), withSegment);
    EXPECT_EQ(ZC_QShow_Existence("/other", "includes"), 4);
    ZC_Delete_Segment("/other");
    ZC_Delete_Segment("?Include Library");
  }
}

// A definition stays while something inside it is drawn from elsewhere, through teardown after
// teardown, and goes with the last model once nothing else draws it.
TEST_F(Segments, TeardownsInTurnKeepADefinitionWhosePartIsDrawnElsewhere) {
  const ZC_KEY outer = ZC_Create_Segment("?Include Library/defs/outer"),
               part = ZC_Create_Segment("?Include Library/defs/outer/part");
  ZC_Open_Segment("/other");
  ZC_Include_Segment_By_Key(part);
  ZC_Close_Segment();
  for (const char* name : {"a", "b", "c"}) {
    SCOPED_TRACE(name);
    const bool last = name[0] == 'c';
    if (last) ZC_Delete_Segment("/other");
    const ZC_KEY lone = ZC_Create_Segment(("?Include Library/defs/lone_" + std::string(name)).c_str());
    const ZC_KEY model = ZC_Open_Segment(("?Include Library/model_" + std::string(name)).c_str());
    ZC_Include_Segment_By_Key(outer);
    ZC_Include_Segment_By_Key(lone);
    ZC_Close_Segment();
    ZCX_Delete_Included_Segments(model, 1);
    for (ZC_KEY k : {model, lone}) EXPECT_EQ(statusOf(k), "invalid");
    for (ZC_KEY k : {outer, part}) EXPECT_EQ(statusOf(k) == "invalid", last);
  }
  ZC_Delete_Segment("?Include Library");
}

// A segment's names are found in any case however many come, go and are renamed in between.
TEST_F(Segments, NamesAreFoundInAnyCaseAsManyComeGoAndAreRenamed) {
  const int n = 3000;
  auto path = [](const std::string& name) { return "/names/" + name; };
  auto exists = [&](const std::string& name) { return ZC_QShow_Existence(path(name).c_str(), "self"); };
  std::vector<ZC_KEY> keys;
  for (int i = 0; i < n; ++i) keys.push_back(ZC_Create_Segment(path("Part" + std::to_string(i)).c_str()));
  for (int i = 0; i < n; i += 3) ZC_Delete_By_Key(keys[size_t(i)]);
  for (int i = 1; i < n; i += 3) {
    const std::string at = std::to_string(i);
    ZC_Rename_Segment(path("part" + at).c_str(), path("Moved" + at).c_str());
  }
  for (int i = 0; i < n; ++i) {
    const std::string at = std::to_string(i);
    EXPECT_EQ(exists("PART" + at), i % 3 == 2) << i;
    EXPECT_EQ(exists("moved" + at), i % 3 == 1) << i;
  }
  // A name that went is free again, and takes a segment of its own.
  const ZC_KEY again = ZC_Create_Segment("/names/pArt0");
  EXPECT_NE(again, keys[0]);
  EXPECT_EQ(ZC_Create_Segment("/names/PART0"), again);
  ZC_Delete_Segment("/names");
}

// What a read made goes again however it was keyed, and what stood before stays as it was.
TEST_F(Segments, ItemsMadeSinceAMarkGoInOnePass) {
  const ZC_KEY old = ZC_Open_Segment("/model");
  const ZC_KEY oldShell = ZC_Insert_Shell(3, kTriangle, 4, kFace);
  const ZC_KEY oldChild = ZC_Create_Segment("child");
  ZC_Close_Segment();
  const long mark = ZCX_Show_Creation_Mark();
  ZC_Open_Segment_By_Key(oldChild);
  const ZC_KEY newShell = ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_Renumber_Key(newShell, 77, "local");
  const ZC_KEY newSub = ZC_Open_Segment("new");
  ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_Close_Segment();
  ZC_Close_Segment();
  const ZC_KEY outside = ZC_Create_Segment("/outside");
  const ZC_KEY spared = ZC_Create_Segment("/model/spared"),
               sparedNew = ZC_Create_Segment("/model/spared/new");
  ZCX_Delete_Made_Since(old, mark, spared);
  for (ZC_KEY k : {old, oldShell, oldChild, outside, spared, sparedNew})
    EXPECT_NE(statusOf(k), "invalid") << k;
  ZCX_Delete_Made_Since(old, mark, -1);
  EXPECT_EQ(statusOf(spared), "invalid");
  EXPECT_EQ(statusOf(newSub), "invalid");
  EXPECT_EQ(contents("/model/child", "everything").size(), 0u);
  EXPECT_EQ(contents("/model", "geometry").size(), 1u);
}

// Children deleted one at a time, from the front, from the back, from the middle out and in a mixed
// order: the rest keep their order, and the style list keeps exactly the live styles in child order.
TEST_F(Segments, ChildrenDeletedOneByOneInAnyOrderLeaveTheRestInOrder) {
  const int n = 24;
  std::vector<int> front(n / 2), back, middle, mixed;
  for (int i = 0; i < n / 2; ++i) front[i] = 2 * i;  // every other child goes
  back.assign(front.rbegin(), front.rend());
  for (int i = 0; i < n / 4; ++i) {
    middle.push_back(front[n / 4 - 1 - i]);
    middle.push_back(front[n / 4 + i]);
  }
  for (int i = 0; i < n / 2; ++i) mixed.push_back(front[(i * 5) % (n / 2)]);
  const std::vector<int>* orders[] = {&front, &back, &middle, &mixed};
  for (const std::vector<int>* order : orders) {
    const ZC_KEY lib = ZC_Create_Segment("?Include Library/part");
    const ZC_KEY owner = ZC_Open_Segment("/set");
    std::vector<ZC_KEY> made;
    for (int i = 0; i < n; ++i) {
      switch (i % 4) {
        case 0: made.push_back(ZC_Create_Segment(("s" + std::to_string(i)).c_str())); break;
        case 1: made.push_back(ZC_Style_Segment_By_Key(lib)); break;
        case 2: made.push_back(ZC_Include_Segment_By_Key(lib)); break;
        default: made.push_back(ZC_Insert_Shell(3, kTriangle, 4, kFace)); break;
      }
    }
    ZC_Close_Segment();
    for (int i : *order) ZC_Delete_By_Key(made[i]);
    std::vector<ZC_KEY> expected, styles;
    for (int i = 1; i < n; i += 2) {
      expected.push_back(made[i]);
      if (i % 4 == 1) styles.push_back(made[i]);
    }
    std::vector<ZC_KEY> left;
    for (const auto& item : contents("/set", "everything")) left.push_back(item.second);
    EXPECT_EQ(left, expected);
    auto* set = static_cast<zelvar::Segment*>(zelvar::Database::get().resolve(static_cast<zelvar::Key>(owner)));
    ASSERT_NE(set, nullptr);
    std::vector<ZC_KEY> listed;
    if (const zelvar::SegmentExtras* x = set->existingExtras())
      for (const zelvar::Style* st : x->styles) listed.push_back(static_cast<ZC_KEY>(st->original));
    EXPECT_EQ(listed, styles);
    // The styles left still die with their target.
    ZC_Delete_By_Key(lib);
    for (ZC_KEY k : styles) EXPECT_EQ(statusOf(k), "invalid") << k;
    ZC_Delete_By_Key(owner);
  }
}

TEST_F(Segments, RenameAndMoveKeepContentsAndRefuseClashes) {
  ZC_KEY model = ZC_Open_Segment("/model");
  ZC_KEY part = ZC_Open_Segment("part");
  ZC_KEY shell = ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_Close_Segment();
  ZC_Create_Segment("other");
  ZC_Close_Segment();
  ZC_Open_Segment("/holder");
  ZC_Rename_Segment("/model/part", "./*");  // into the open segment under its own name
  ZC_Close_Segment();
  EXPECT_EQ(pathOf(part), "/holder/part");
  ZC_KEY owner = -1;
  ZC_Show_Owner_By_Key(shell, &owner);
  EXPECT_EQ(owner, part);

  ZC_Move_By_Key(shell, "/model");
  ZC_Show_Owner_By_Key(shell, &owner);
  EXPECT_EQ(owner, model);

  RecordingErrorHandler errors;
  ZC_Rename_Segment("/holder/part", "/model/other");  // taken
  ZC_Rename_Segment("/holder", "/holder/part/x");     // below itself
  ZC_Move_By_Key(ZC_Create_Segment("/model"), "/model/other");
  EXPECT_EQ(errors.size(), 3u);
  EXPECT_EQ(pathOf(part), "/holder/part");
  EXPECT_EQ(ZC_QShow_Existence("/holder/part/x", "self"), 0);
}

TEST_F(Segments, CopyIsDeepWithFreshKeysAndMapsThem) {
  ZC_Open_Segment("/src");
  ZC_Set_Color("faces = red");
  ZC_KEY shell = ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_Open_Segment("child");
  ZC_KEY marker = ZC_Insert_Marker(1, 2, 3);
  ZC_Close_Segment();
  ZC_Include_Segment("/lib");
  ZC_Close_Segment();

  const ZC_KEY in[] = {shell, marker, ZC_Create_Segment("/lib")};
  ZC_KEY out[3] = {0, 0, 0};
  ZC_Open_Segment("/dst");
  ZC_KEY copy = ZC_Copy_Segment_With_Mapping("/src", "*", 3, in, out);
  ZC_Close_Segment();
  EXPECT_EQ(pathOf(copy), "/dst/src");
  EXPECT_NE(out[0], shell);
  EXPECT_EQ(typeOf(out[0]), "shell");
  EXPECT_EQ(pathOf(out[1]), "/dst/src/child");
  EXPECT_EQ(out[2], -1);  // not inside the copied segment
  EXPECT_EQ(colorOf("/dst/src"), colorOf("/src"));
  EXPECT_EQ(contents("/dst/src/...", "everything").size(), contents("/src/...", "everything").size());

  // A copy into its own subtree copies what was there before.
  ZC_KEY inner = ZC_Copy_Segment("/src", "/src/child/again");
  EXPECT_EQ(pathOf(inner), "/src/child/again");
  EXPECT_EQ(contents("/src/child/again", "segments").size(), 1u);

  ZC_KEY gcopy = ZC_Copy_Geometry(shell, "/dst");
  EXPECT_EQ(typeOf(gcopy), "shell");
  EXPECT_EQ(pathOf(gcopy), "/dst");
}

TEST_F(Segments, IncludesStylesAndReferencesShowTheirTargets) {
  ZC_KEY lib = ZC_Create_Segment("?Style Library/red");
  ZC_Open_Segment("/scene");
  ZC_KEY shell = ZC_Insert_Shell(3, kTriangle, 4, kFace);
  char path[4096], cond[4096];
  ZC_KEY inc = ZC_Include_Segment("?Include Library/m");
  EXPECT_EQ(ZC_Show_Include_Segment(inc, path), ZC_Create_Segment("/include library/m"));
  EXPECT_STREQ(path, "/include library/m");
  ZC_KEY st = ZC_Style_Segment("?style library/red");
  EXPECT_EQ(ZC_Show_Style_Segment(st, path), lib);
  EXPECT_STREQ(path, "/style library/red");
  ZC_KEY cs = ZC_Conditional_Style_By_Key(lib, "A and B");
  EXPECT_EQ(ZC_Show_Conditional_Style(cs, path, cond), lib);
  EXPECT_STREQ(cond, "A and B");
  ZC_Show_Conditional_Style(st, path, cond);
  EXPECT_STREQ(cond, "");
  ZC_KEY ref = ZC_Reference_Geometry_By_Key(shell);
  EXPECT_EQ(ZC_Show_Reference_Geometry(ref), shell);
  int n = 0;
  ZC_Show_Reference_Keys_Count(ref, &n);
  EXPECT_EQ(n, 1);
  ZC_Close_Segment();
  // The reference outlives its target without pointing anywhere.
  ZC_Delete_By_Key(shell);
  RecordingErrorHandler errors;
  EXPECT_EQ(ZC_Show_Reference_Geometry(ref), -1);
  EXPECT_TRUE(errors.empty());
  // Asking an include for its style is a reported mistake.
  EXPECT_EQ(ZC_Show_Style_Segment(inc, path), -1);
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(Segments, FlushRemovesWhatTheFilterNames) {
  ZC_Open_Segment("/f");
  ZC_Set_Color("faces = red");
  ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_KEY text = ZC_Insert_Text(0, 0, 0, "label");
  ZC_Open_Segment("sub");
  ZC_Insert_Marker(0, 0, 0);
  ZC_Close_Segment();
  ZC_Close_Segment();

  ZC_Flush_Contents("/f", "geometry, no text");
  auto left = contents("/f", "everything");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].first, "text");
  EXPECT_EQ(left[0].second, text);
  EXPECT_EQ(left[1].first, "segment");
  EXPECT_EQ(contents("/f/sub", "markers").size(), 1u);  // "." scope: not below

  ZC_Flush_Contents("/f/...", "markers");
  EXPECT_EQ(contents("/f/sub", "markers").size(), 0u);

  ZC_Open_Segment("/f");
  ZC_Set_Conditions("night");
  ZC_Close_Segment();
  EXPECT_EQ(ZC_QShow_Existence("/f", "conditions"), 1);
  ZC_Flush_Contents("/f", "conditions");
  EXPECT_EQ(ZC_QShow_Existence("/f", "conditions"), 0);

  EXPECT_NE(colorOf("/f"), "");
  ZC_Flush_Contents("/f", "everything");
  EXPECT_EQ(colorOf("/f"), "");
  EXPECT_TRUE(contents("/f", "everything").empty());
  EXPECT_EQ(ZC_QShow_Existence("/f", "self"), 1);

  RecordingErrorHandler errors;
  ZC_Flush_Contents("/f", "geometry, (");
  ZC_Flush_Contents("/f", "wombats");
  EXPECT_EQ(errors.size(), 2u);
}

TEST_F(Segments, ItemsDeletedDuringATraversalStayUntilItEnds) {
  ZC_KEY seg = ZC_Open_Segment("/walk");
  ZC_KEY shell = ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_Close_Segment();
  zelvar::Database& db = zelvar::Database::get();
  zelvar::Item* item = db.resolve(static_cast<zelvar::Key>(shell));
  ASSERT_NE(item, nullptr);
  {
    zelvar::Database::TraversalGuard walk;
    ZC_Delete_By_Key(seg);
    EXPECT_TRUE(item->dead);  // still readable by the walk that holds it
    EXPECT_EQ(statusOf(shell), "invalid");
  }
  EXPECT_EQ(db.traversalDepth(), 0);
}

}  // namespace

namespace {

// A very deep chain (as a file could make) is deleted and reset without exhausting the stack. Built
// unlinked and hung in at once, so that building it costs nothing per level.
std::unique_ptr<zelvar::Segment> deepChain(int depth) {
  auto top = std::make_unique<zelvar::Segment>();
  top->name = "deep";
  zelvar::Segment* at = top.get();
  for (int i = 0; i < depth; ++i) {
    auto next = std::make_unique<zelvar::Segment>();
    next->owner = at;
    zelvar::Segment* raw = next.get();
    at->children.push_back(std::move(next));
    at = raw;
  }
  return top;
}

TEST_F(Segments, DeepTreesAreFreedWithoutRecursion) {
  constexpr int kDepth = 300000;
  zelvar::Database& db = zelvar::Database::get();
  zelvar::Segment* top = db.adopt(*db.root(), deepChain(kDepth));
  ZC_KEY key = top->key();
  ZC_Delete_By_Key(key);
  EXPECT_EQ(statusOf(key), "invalid");
  db.adopt(*db.root(), deepChain(kDepth));
  ZC_Reset_System();
  EXPECT_EQ(ZC_QShow_Existence("/deep", "self"), 0);
}

// A listing grows with the tree, not with its depth squared: deep lines carry their level rather
// than more indent, and an include of a deep segment names the end of its path and its key.
TEST_F(Segments, ADeepTreesListingGrowsWithTheTree) {
  constexpr int kDepth = 20000;
  std::string path = "/top";
  const ZC_KEY top = ZC_Open_Segment(path.c_str());
  for (int i = 0; i < kDepth; ++i) ZC_Open_Segment("level");
  const ZC_KEY deepest = ZC_Open_Segment("end");
  for (int i = 0; i < kDepth + 2; ++i) ZC_Close_Segment();
  ZC_Open_Segment("/user");
  ZC_Include_Segment_By_Key(deepest);
  ZC_Close_Segment();
  for (const ZC_KEY key : {top, ZC_Create_Segment("/user")}) {
    const long n = ZCX_Dump_Tree(key, ZCX_DUMP_ATTRIBUTES, nullptr, 0);
    EXPECT_LT(n, 200L * (kDepth + 2)) << key;
  }
  std::string text(size_t(ZCX_Dump_Tree(ZC_Create_Segment("/user"), 0, nullptr, 0)) + 1, '\0');
  ZCX_Dump_Tree(ZC_Create_Segment("/user"), 0, &text[0], long(text.size()));
  EXPECT_NE(text.find("/level/level/end [" + std::to_string(deepest) + "]"), std::string::npos) << text;
  std::string deep(size_t(ZCX_Dump_Tree(top, 0, nullptr, 0)) + 1, '\0');
  ZCX_Dump_Tree(top, 0, &deep[0], long(deep.size()));
  EXPECT_NE(deep.find("(20001) end ["), std::string::npos);
  EXPECT_NE(deep.find("\n    level ["), std::string::npos);  // shallow lines as before
}

}  // namespace

namespace {

// Includes, styles, references and copies never close a cycle: the link is refused with an error
// and nothing is linked, so every walk of the tree ends.
TEST_F(Segments, LinksThatWouldCloseACycleAreRefused) {
  const ZC_KEY a = ZC_Create_Segment("/a");
  const ZC_KEY b = ZC_Create_Segment("/a/b");
  const ZC_KEY c = ZC_Create_Segment("/c");
  const ZC_KEY empty = ZC_Create_Segment("/empty");
  ZC_Open_Segment_By_Key(c);
  ASSERT_NE(-1, ZC_Include_Segment_By_Key(a));  // c → a: fine
  ZC_Close_Segment();
  struct Case {
    const char* what;
    ZC_KEY into;
    ZC_KEY (*link)(ZC_KEY);
    ZC_KEY target;
  } cases[] = {
      {"include of an owner", b, ZC_Include_Segment_By_Key, a},
      {"include of itself", a, ZC_Include_Segment_By_Key, a},
      {"style of itself while it holds nothing", empty, ZC_Style_Segment_By_Key, empty},
      {"include through another include", b, ZC_Include_Segment_By_Key, c},
      {"style through an include", b, ZC_Style_Segment_By_Key, c},
      {"reference of an owner", b, ZC_Reference_Geometry_By_Key, a},
  };
  for (const Case& k : cases) {
    RecordingErrorHandler errors;
    ZC_Open_Segment_By_Key(k.into);
    EXPECT_EQ(-1, k.link(k.target)) << k.what;
    ZC_Close_Segment();
    EXPECT_EQ(1u, errors.size()) << k.what;
    EXPECT_EQ(0, ZC_Show_Existence_By_Key(k.into, "includes, styles, references")) << k.what;
  }
  {
    RecordingErrorHandler errors;
    ZC_Open_Segment_By_Key(b);
    EXPECT_EQ(-1, ZC_Conditional_Style_By_Key(a, "x"));
    ZC_Close_Segment();
    EXPECT_EQ(1u, errors.size());
  }
  // A copy of c (which includes a) placed below a would include its own owner: that include is
  // left out of the copy, the rest is copied.
  ZC_Open_Segment_By_Key(c);
  ZC_Insert_Shell(3, kTriangle, 4, kFace);
  ZC_Close_Segment();
  RecordingErrorHandler errors;
  const ZC_KEY copy = ZC_Copy_Segment("/c", "/a/b/copy");
  ASSERT_NE(-1, copy);
  EXPECT_EQ(1u, errors.size());
  EXPECT_EQ(0, ZC_Show_Existence_By_Key(copy, "includes"));
  EXPECT_EQ(1, ZC_Show_Existence_By_Key(copy, "shells"));
}

// The cycle test finds a path through owners, includes and styles however long it is, before and
// after a reference exists (references are not listed at their targets, so the search changes).
TEST_F(Segments, LinksAlongALongChainAreRefusedOnlyWhereTheyCloseIt) {
  std::vector<ZC_KEY> chain{ZC_Create_Segment("/lib/d0")};
  for (int i = 1; i < 300; ++i) {
    ZC_Open_Segment_By_Key(ZC_Create_Segment(("/lib/d" + std::to_string(i)).c_str()));
    ZC_KEY inner = ZC_Open_Segment("");
    i % 3 ? ZC_Include_Segment_By_Key(chain.back()) : ZC_Style_Segment_By_Key(chain.back());
    ZC_Close_Segment();
    ZC_Close_Segment();
    chain.push_back(inner);
  }
  const ZC_KEY other = ZC_Create_Segment("/other");
  for (const bool withReference : {false, true}) {
    if (withReference) {
      ZC_Open_Segment_By_Key(other);
      ASSERT_NE(-1, ZC_Reference_Geometry_By_Key(chain.front()));
      ZC_Close_Segment();
    }
    RecordingErrorHandler errors;
    ZC_Open_Segment_By_Key(chain.front());
    EXPECT_EQ(-1, ZC_Include_Segment_By_Key(chain.back())) << withReference;
    ZC_KEY middle = -1;  // a definition's own segment, owner of the link in it
    ZC_Show_Owner_By_Key(chain[150], &middle);
    EXPECT_EQ(-1, ZC_Style_Segment_By_Key(middle)) << withReference;
    ZC_Close_Segment();
    EXPECT_EQ(2u, errors.size());
    ZC_Open_Segment_By_Key(other);
    const ZC_KEY fine = ZC_Include_Segment_By_Key(chain.back());
    EXPECT_NE(-1, fine) << withReference;
    ZC_Close_Segment();
    ZC_Delete_By_Key(fine);
  }
}

}  // namespace
