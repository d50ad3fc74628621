/*
 * Checks the registry that maps file types to input and output handlers, the loading and release
 * of plug-ins, connector factories, and the notices a handler sends its host. The stub handlers do
 * no file work: they only bracket their reports between a start and a finish call, so the notices
 * recorded by the callback structs come from the base classes. Plug-in tests make their own
 * manager current for a block, and what must be gone afterwards is checked once that block has
 * closed. The connector test that optimises a tree works on the global graphics database and
 * resets it before and after.
 */
#include "io/ZIOManager.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/ZDB.h"
#include "foundation/vlist.h"
#include "support/TempDir.h"
#include "zelvar/zc.h"

namespace {

int g_freed = 0;

// A manager made current for its lifetime: built-in handlers register with the current manager.
struct CurrentManager {
  // m is declared before previous, so it is fully built when its address is handed over. The
  // destructor puts the old manager back before m itself is destroyed, so the current manager is
  // not left dangling.
  CurrentManager() : previous(ZDB::SetZIOManager(&m)) {}
  ~CurrentManager() { ZDB::SetZIOManager(previous); }
  ZIOManager m;
  ZIOManager* previous;
};

// The using declaration keeps the base's other FileInputByKey overloads visible; the wide override
// below would otherwise hide the narrow-string form that the tests call.
class Stub : public ZInputHandler {
 public:
  using ZInputHandler::FileInputByKey;
  const char* GetInputName() override { return "Stub"; }
  void RegisterInputHandlerTypes() override {}
  ZInputHandlerStyle GetInputStyle() override { return ZInputHandlerStyleModel; }
  const char* GetInputTypesString() override { return "abc"; }
  ZFileInputResult FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions*) override {
    // Both refusals return before SetStartingInput, so a refused call starts no progress run that
    // would then need finishing.
    if (!name) return InputBadFileName;
    if (key == -1) return InputFail;
    SetStartingInput();
    lastName = name;
    ReportInputInformation("note");
    ReportInputPercentProgress(0.5f);
    SetFinishedInput();
    return InputOK;
  }
  std::wstring lastName;
};

class Writer : public ZOutputHandler {
 public:
  const char* GetOutputName() override { return "Writer"; }
  void RegisterOutputHandlerTypes() override {}
  const char* GetOutputTypesString() override { return "w"; }
  ZOutputHandlerStyle GetOutputStyle() override { return ZOutputHandlerStyleModel; }
  // Sends the given steps between start and finish, so a test sees both what the base class
  // filters out and what it adds at the two ends.
  void run(const std::vector<float>& steps) {
    SetStartingOutput();
    for (float p : steps) ReportOutputPercentProgress(p);
    SetFinishedOutput();
  }
};

TEST(ZIOManager, LookupIgnoresCaseAndLastRegistrationWins) {
  ZIOManager m;
  Stub a, b;
  // Registering returns the handler that was replaced: null for a new type, and &a below when
  // "ABC" takes over "abc".
  EXPECT_EQ(m.RegisterInputHandler("abc", &a), nullptr);
  EXPECT_EQ(m.GetInputHandler("x.ABC"), &a);
  // The dot in the directory name must not be taken for the start of the type.
  EXPECT_EQ(m.GetInputHandler(L"dir.v2/x.Abc"), &a);
  EXPECT_EQ(m.RegisterInputHandler("ABC", &b), &a);
  EXPECT_EQ(m.GetInputHandler("abc"), &b);
  EXPECT_EQ(m.GetInputHandler("x.abd"), nullptr);
  EXPECT_EQ(m.GetInputHandler(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(m.RegisterInputHandler(nullptr, &a), nullptr);
  m.RegisterInputHandler("stl", &a);
  // The list has one entry for abc although it was registered twice, and the null type left none.
  // Semicolons stand at both ends as well as between types.
  EXPECT_STREQ(m.GetInputHandlerTypes(), ";abc;stl;");
  Writer w;
  m.RegisterOutputHandler("Zsf", &w);
  EXPECT_EQ(m.GetOutputHandler(L"model.zsf"), &w);
}

TEST(ZIOManager, PluginBesideExecutableIsLoadedOneInCurrentDirectoryIsNot) {
  // The current directory holds a copy of the plug-in under another name (and so another key).
  zvtest::TempDir dir;
  {
    // The braces close both streams before the scan, so the copy is completely written when the
    // manager could find it.
    std::ifstream in(ZV_TEST_PLUGIN, std::ios::binary);
    ASSERT_TRUE(in.good());
    std::ofstream out(dir.file("cwdplug1904.zio"), std::ios::binary);
    out << in.rdbuf();
  }
  // The current directory belongs to the whole process, so it is saved here and restored at the
  // end for the tests that follow.
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  {
    CurrentManager current;
    ZIOManager& m = current.m;
    m.RegisterHandlers();
    ZInputHandler* h = m.GetInputHandler("scene.testplug");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->GetInputName(), "PluginInput");
    EXPECT_NE(h->GetModuleDirectory(), nullptr);
    EXPECT_EQ(h->FileInputByKey("scene.testplug", 1, nullptr), InputOK);
    EXPECT_EQ(m.GetInputHandler("scene.cwdplug"), nullptr);
  }
  ASSERT_EQ(chdir(previous), 0);
}

bool loaded(const char* path) {
  // RTLD_NOLOAD loads nothing and gives a handle only if the library is already resident. That
  // handle counts as one more reference, so it is closed again or the probe itself would keep the
  // library loaded.
  void* h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

TEST(ZIOManager, PluginsStayLoadedWhileUsedAndOthersAreReleased) {
  {
    CurrentManager current;
    ZIOManager& m = current.m;
    m.RegisterHandlers();
    m.RegisterHandlers();  // a second scan loads again; each load is undone at the end
    EXPECT_NE(m.GetInputHandler("a.testplug"), nullptr);
    EXPECT_TRUE(loaded(ZV_TEST_PLUGIN));
    // Found in the sub-directory, loaded, and released for want of entry points.
    EXPECT_FALSE(loaded(ZV_EMPTY_PLUGIN));
  }
  // Two scans took two references, so the library is gone only if the manager's destruction gave
  // back both.
  EXPECT_FALSE(loaded(ZV_TEST_PLUGIN));
}

// Connectors pass through the manager as void pointers, so the release function casts back to
// exactly the type created here. g_freed counts its calls.
void* makeConnector(void*) { return new ZIOConnector; }
void freeConnector(void* c) {
  ++g_freed;
  delete static_cast<ZIOConnector*>(c);
}

TEST(ZIOManager, ConnectorsComeFromRegisteredFactories) {
  ZIOManager m;
  EXPECT_EQ(m.CreateConnector("kernel"), nullptr);
  m.RegisterConnector("kernel", &makeConnector, &freeConnector);
  ZIOConnector* c = m.CreateConnector("kernel");
  ASSERT_NE(c, nullptr);
  int entity = 0;
  // One entity gets two keys. The single lookup may return either, so the test accepts 3 or 4; the
  // list lookup must return both.
  c->AddConnection(3, &entity);
  c->AddConnection(4, &entity);
  const long first = c->GetZelvarEntity(&entity);
  EXPECT_TRUE(first == 3 || first == 4);
  vlist_s* keys = vlist_create(malloc, free);
  EXPECT_TRUE(c->GetZelvarEntities(&entity, keys));
  EXPECT_EQ(vlist_count(keys), 2);
  vlist_delete(keys);
  g_freed = 0;
  m.FreeConnector(c);
  // c is already freed here, so the manager has to recognise that it no longer owns it. A count of
  // 1 shows that the release function ran once.
  m.FreeConnector(c);
  EXPECT_EQ(g_freed, 1);
}

// After an optimisation every stored key names what its item became, seen from either side.
TEST(ZIOManager, OptimizingTheTreeCarriesConnectionsOver) {
  ZC_Reset_System();
  const float triangle[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  // A face list gives the number of corners and then the point indices: 3, then 0, 1, 2, hence the
  // length 4.
  const int face[] = {3, 0, 1, 2};
  ZC_Open_Segment("/lib");
  ZC_Insert_Shell(3, triangle, 4, face);
  ZC_Close_Segment();
  ZC_Open_Segment("/model");
  const ZC_KEY include = ZC_Include_Segment("/lib");
  const ZC_KEY first = ZC_Insert_Shell(3, triangle, 4, face);
  const ZC_KEY second = ZC_Insert_Shell(3, triangle, 4, face);
  ZC_Close_Segment();
  int a = 0, b = 0, c = 0;
  ZIOConnector connector;
  connector.AddConnection(include, &a);
  connector.AddConnection(first, &b);
  connector.AddConnection(second, &c);

  // Expanding turns the include into a segment, and merging joins the two identical shells into
  // one, so two of the three stored keys no longer name what they did.
  connector.OptimizeTree("/model", "expand includes, merge shells = on");

  char type[64] = "";
  const long expanded = connector.GetZelvarEntity(&a);
  ZC_Show_Key_Type(expanded, type);
  EXPECT_STREQ(type, "segment");
  EXPECT_EQ(connector.GetKernelEntity(expanded), &a);
  EXPECT_EQ(connector.GetZelvarEntity(&b), first);
  EXPECT_EQ(connector.GetZelvarEntity(&c), first);  // merged into the first shell
  // Seen from the surviving shell there are two entities, &b and &c. The merged key must have lost
  // its reverse entry, as checked below.
  vlist_s* entities = vlist_create(malloc, free);
  EXPECT_TRUE(connector.GetKernelEntities(first, entities));
  EXPECT_EQ(vlist_count(entities), 2);
  vlist_delete(entities);
  EXPECT_EQ(connector.GetKernelEntity(second), nullptr);
  ZC_Reset_System();
}

struct Percents : ZIOPercentNoticeCallback {
  void Notice(float p) override { seen.push_back(p); }
  std::vector<float> seen;
};
struct Texts : ZIONoticeCallback {
  void Notice(const char* t) override { seen.push_back(t); }
  void Notice(const wchar_t* t) override {
    std::string s;
    for (; *t; ++t) s.push_back(static_cast<char>(*t));
    seen.push_back(s);
  }
  std::vector<std::string> seen;
};

TEST(ZIOHandler, ProgressAndInformationReachHostCallbacks) {
  Stub s;
  Percents percents;
  Texts progress, info;
  EXPECT_EQ(s.SetInputPercentProgressNoticeCallback(&percents), nullptr);
  s.SetInputProgressNoticeCallback(&progress);
  s.SetInputInformationNoticeCallback(&info);
  // The name holds the UTF-8 bytes of an accented letter and goes in through the narrow overload,
  // which has to reach the wide override.
  EXPECT_EQ(s.FileInputByKey("caf\xc3\xa9.abc", 3, nullptr), InputOK);
  EXPECT_EQ(percents.seen, (std::vector<float>{0.0f, 0.5f, 1.0f}));
  EXPECT_EQ(progress.seen, (std::vector<std::string>{"starting", "finished"}));
  EXPECT_EQ(info.seen, (std::vector<std::string>{"note"}));
  // Information is read like a queue: the first call takes the only note and the next returns
  // null. The callback having received the note does not remove it.
  ASSERT_NE(s.GetInputInformation(), nullptr);
  EXPECT_EQ(s.GetInputInformation(), nullptr);
  EXPECT_EQ(s.FileInputByKey(static_cast<const char*>(nullptr), 3, nullptr), InputBadFileName);

  Writer w;
  Percents out;
  w.SetOutputPercentProgressNoticeCallback(&out);
  // Steps under 0.01 and steps back are not notified; the end is, once.
  w.run({0.005f, 0.012f, 0.5f, 0.2f, 7.0f});
  // 0.005 is less than 0.01 above 0 and is dropped, 0.012 and 0.5 pass, and 0.2 goes back. 7.0 and
  // the finish together give a single 1.0.
  EXPECT_EQ(out.seen, (std::vector<float>{0.0f, 0.012f, 0.5f, 1.0f}));
}

TEST(ZIOHandler, OptionsCopyAndInit) {
  ZOutputHandlerOptions o;
  o.SetKey(7);
  o.SetAscii(true);
  o.SetImageDpi(55);
  // Construction from a pointer takes over settings such as the resolution but leaves key and
  // ASCII flag at their defaults, whereas assignment copies these too.
  ZOutputHandlerOptions viaInit(&o);
  EXPECT_EQ(viaInit.GetKey(), -1);
  EXPECT_FALSE(viaInit.GetAscii());
  EXPECT_EQ(viaInit.GetImageDpi(), 55);
  ZOutputHandlerOptions assigned;
  assigned = o;
  EXPECT_EQ(assigned.GetKey(), 7);
  EXPECT_TRUE(assigned.GetAscii());
  o.GetExportNameMap().tag(5, "a");
  // The first name given to a key stays; a second tag does not replace it. An untagged key yields
  // the text "not found", not a null pointer.
  o.GetExportNameMap().tag(5, "b");
  EXPECT_STREQ(o.GetExportNameMap().lookup(5).text(), "a");
  EXPECT_STREQ(o.GetExportNameMap().lookup(6).text(), "not found");
}

}  // namespace
