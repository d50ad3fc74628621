// The material library: registration, the name tables and lists, applying materials and environments,
// cloning and renaming.
#include "rendering/ZMaterialLibrary.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <unordered_map>
#include <utility>

#include <sys/stat.h>

#include "core/detail/ZPlatform.h"
#include "foundation/Z_UTF8.h"
#include "foundation/detail/ZOpenSegment.h"
#include "rendering/detail/ZMaterialName.h"
#include "zelvar/input_file.h"
#include "zelvar/zc.h"
#include "rendering/detail/ZMaterialStopHandler.h"
#include "rendering/detail/ZMaterialTable.h"
#include "zelvar_stream/records.h"

namespace {

// Levels count from the depth handed to FindSubdirectories. A folder at level 64 is still listed,
// so its subfolders can register, but their own contents are not read.
constexpr int kMaxWalkDepth = 64;

// stat follows links, so a link to a regular file counts too. A missing path, a folder or a FIFO
// gives false.
bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "\" becomes "/"; the result is a name the library may use as a path and a segment name, or empty.
std::string CleanName(const char* name) {
  if (!name) return std::string();
  std::string n(name);
  // The slashes are turned before IsSafeName runs, so the check sees the very form that is
  // returned: "wood\oak" is tested as "wood/oak". Null and refused names both come back empty, so
  // callers need one test.
  for (char& c : n)
    if (c == '\\') c = '/';
  return zv_material::IsSafeName(n) ? n : std::string();
}

// The name is looked up relative to the open segment, which is why the container is opened first.
bool SegmentExists(long container, const std::string& name) {
  zv_detail::ZOpenKey open(container);
  return ZC_QShow_Existence(name.c_str(), "self") > 0;
}

}  // namespace

// The list keeps ownership. If it grows, only the smart pointers move, so buffer pointers handed
// out earlier stay good.
ZMaterialBuffer* ZMaterialBufferList::Append() {
  buffers.emplace_back(new ZMaterialBuffer);
  return buffers.back().get();
}

int ZMaterialBufferList::TotalUsed() const {
  int total = 0;
  for (const auto& b : buffers) total += b->used;
  return total;
}

ZMaterialLibrary::ZMaterialLibrary() : m_materials(new Table), m_environments(new Table) {}

ZMaterialLibrary::~ZMaterialLibrary() { delete m_readToolkit; }

// Calls the error handlers now in force directly, each with one message and one routine name. A
// null message is sent as an empty string.
void ZMaterialLibrary::Error(const char* message, int severity) {
  const char* messages[1] = {message ? message : ""};
  const char* routines[1] = {"ZMaterialLibrary::ReportError"};
  ZC_Begin_Error_Handler_Search();
  ZC_Error_Handler handler = nullptr;
  while (ZC_Find_Error_Handler(&handler))
    if (handler) handler(104, 419, severity, 1, messages, 1, routines);
  ZC_End_Error_Handler_Search();
}

// The second open is nested in the first, so current_environment lies below the container, and the
// visibility is set on current_environment alone. The two closes match the two opens. Callers
// guard the call with m_containerKey == -1.
void ZMaterialLibrary::Init() {
  m_containerKey = ZC_Open_Segment(GetContainerSegment());
  m_currentEnvironmentKey = ZC_Open_Segment("current_environment");
  ZC_Set_Visibility("images=off");
  ZC_Close_Segment();
  ZC_Close_Segment();
}

// Materials are looked up first, so a name present in both tables gives the material. The flag is
// also false when nothing is found.
ZMaterialRecord* ZMaterialLibrary::FindRecord(const char* name, bool* environment) {
  if (environment) *environment = false;
  if (!name) return nullptr;
  if (ZMaterialRecord* r = m_materials->find(name)) return r;
  ZMaterialRecord* r = m_environments->find(name);
  if (r && environment) *environment = true;
  return r;
}

std::string ZMaterialLibrary::MaterialPath(const std::string& name, const char* file) const {
  return m_root + "/" + name + "/" + file;
}

// ---- registration ----------------------------------------------------------------------------------

bool ZMaterialLibrary::RegisterMaterials(const char* directory) {
  if (!directory) return false;
  Z_UTF8 utf8(directory);
  m_root = utf8.text() ? utf8.text() : "";
  // The root is already stored, and a null argument tells the other overload to keep it. The cast
  // is needed because a bare nullptr would fit both overloads.
  return RegisterMaterials(static_cast<const wchar_t*>(nullptr));
}

bool ZMaterialLibrary::RegisterMaterials(const wchar_t* directory) {
  if (directory) {
    Z_UTF8 utf8(directory);
    m_root = utf8.text() ? utf8.text() : "";
  }
  // An empty root, which is also what a conversion without text leaves, is refused before Init can
  // create segments.
  if (m_root.empty()) return false;
  if (m_containerKey == -1) Init();
  // A relative root is taken from the executable's folder, not from the current directory.
  if (m_root[0] == '.') m_root = zv_platform::ExecutableDirectory() + "/" + m_root;
  // Runs after the executable's folder has been put in front, so backslashes in that part are
  // turned as well.
  for (char& c : m_root)
    if (c == '\\') c = '/';
  // Folders go first: a compiled file whose name a folder has already registered then adds its
  // path to that record but does not set a base.
  FindSubdirectories(std::string(), 0);
  FindZSFMaterials();
  char open[4096] = "";
  // The container's style goes on the open segment unless that is the root or the container
  // itself, which must not be styled by itself.
  ZC_Show_Pathname_Expansion(".", open);
  char container[4096] = "";
  ZC_Show_Segment(m_containerKey, container);
  if (std::strcmp(open, container) != 0 && std::strcmp(open, "/") != 0) ZC_Style_Segment_By_Key(m_containerKey);
  // The tables are not emptied here, so names from an earlier registration also make this true.
  return !m_materials->order.empty() || !m_environments->order.empty();
}

// Walks the tree below relative and registers folders by the index file they hold. A key is the
// path from m_root, such as "wood/oak", and serves as the registered name and as the way back to
// the folder.
void ZMaterialLibrary::FindSubdirectories(const std::string& relative, int depth) {
  // Each folder once, by device and inode: links to folders already walked ("a -> .") would
  // otherwise multiply the walk with every level.
  std::set<std::pair<unsigned long long, unsigned long long>> walked;
  struct stat st;
  const std::string start = relative.empty() ? m_root : m_root + "/" + relative;
  // The starting folder is entered too, or a link back to it would be walked as a new one.
  if (stat(start.c_str(), &st) == 0) walked.emplace(st.st_dev, st.st_ino);
  // A std::function is used because the lambda must call itself. It captures by reference, which
  // is fine as it does not outlive this call.
  std::function<void(const std::string&, int)> walk = [&](const std::string& rel, int level) {
    if (level > kMaxWalkDepth) return;
    const std::string here = rel.empty() ? m_root : m_root + "/" + rel;
    for (const zv_platform::DirEntry& e : zv_platform::ListDirectory(here)) {
      if (!e.directory || e.name == "CVS") continue;
      // A folder that can be reached by two paths is registered only under the path met first.
      if (!walked.emplace(e.device, e.inode).second) continue;
      const std::string key = rel.empty() ? e.name : rel + "/" + e.name;
      // A directory whose name could not be used as a segment name registers nothing (but is walked).
      if (zv_material::IsSafeName(key)) {
        const std::string dir = here + "/" + e.name + "/";
        // index.dat wins: a folder with both files becomes a material and not an environment.
        if (IsFile(dir + "index.dat"))
          m_materials->add(key);
        else if (IsFile(dir + "environment_index.dat"))
          m_environments->add(key);
      }
      // The walk goes on below a registered folder, so "wood" and "wood/oak" can both be
      // materials.
      walk(key, level + 1);
    }
  };
  walk(relative, depth);
}

void ZMaterialLibrary::FindZSFMaterials() {
  for (const zv_platform::DirEntry& e : zv_platform::ListDirectory(m_root)) {
    // The length test must come before the substr below, since size() - 4 is unsigned and would
    // wrap for shorter names. Only files directly in the root are looked at.
    if (e.directory || e.name.size() < 4) continue;
    const std::string ext = e.name.substr(e.name.size() - 4);
    if (ext == ".zsf" || ext == ".ZSF") RecordZSFMaterial(e.name);
  }
}

namespace {

// Reads only the comment that a compiled material file begins with; whatever else comes first ends the
// scan, so no record of an unknown file is ever executed.
class ZsfMaterialCommentReadHandler : public TK_Comment {
 public:
  // TK_Complete ends the parse after the first whole comment. Any other status of the base class
  // is passed on, and m_seen then stays false.
  TK_Status Read(BStreamFileToolkit& tk) override {
    TK_Status s = TK_Comment::Read(tk);
    if (s != TK_Normal) return s;
    m_seen = true;
    m_text = m_comment;  // Reset clears the comment when the parse ends
    return TK_Complete;
  }
  TK_Status Execute(BStreamFileToolkit&) override { return TK_Normal; }
  // Tells an empty comment from no comment at all, which m_text alone could not.
  bool m_seen = false;
  std::string m_text;
};

// The text after key up to the next ",", at most 4079 bytes.
bool Field(const std::string& text, const char* key, std::string& out) {
  // From "material name=oak,base=wood" the key "base=" gives "wood" and "material name=" gives
  // "oak". Without the key, out is left as it was.
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return false;
  const std::size_t from = at + std::strlen(key);
  const std::size_t to = text.find(',', from);
  out = text.substr(from, (to == std::string::npos ? text.size() : to) - from);
  if (out.size() > 4079) out.resize(4079);
  return true;
}

}  // namespace

// Parses a compiled material file's comment; true with the kind, name and base when it names one.
bool ZMaterialParseCompiledComment(const char* bytes, int size, bool& environment, std::string& name,
                                   std::string& base, bool& hasBase) {
  environment = false;
  hasBase = false;
  BStreamFileToolkit tk;
  ZsfMaterialCommentReadHandler* comment = new ZsfMaterialCommentReadHandler;
  // The header opcode keeps the toolkit's own handler so the start of the file can be read. The
  // comment handler must be set after this loop, which would otherwise replace it with a stop
  // handler.
  for (int op = 0; op < 256; ++op)
    if (op != TKE_Header) tk.SetOpcodeHandler(op, new ZMaterialStopHandler(op));
  tk.SetOpcodeHandler(TKE_Comment, comment);
  // The parse status is not used: the buffer may hold just the head of a file, and m_seen alone
  // decides.
  tk.ParseBuffer(bytes, size, 0);
  if (!comment->m_seen) return false;
  const std::string text = comment->m_text;
  std::string material, env;
  const bool isMaterial = Field(text, "material name=", material);
  const bool isEnvironment = Field(text, "environment name=", env);
  // When the comment carries both names, the environment wins.
  if (isEnvironment) {
    environment = true;
    name = env;
  } else if (isMaterial) {
    name = material;
  } else {
    return false;
  }
  hasBase = Field(text, "base=", base);
  return true;
}

// The registered name comes from the comment inside the file, not from the file name. Only the
// first 4096 bytes are read.
void ZMaterialLibrary::RecordZSFMaterial(const std::string& file) {
  const std::string path = m_root + "/" + file;
  // A regular file only: a FIFO named *.zsf would block the scan.
  zelvar::InputFile input(path.c_str());
  std::FILE* f = input.file();
  if (!f) return;
  std::vector<char> head(4096);
  const std::size_t n = std::fread(head.data(), 1, head.size(), f);
  bool environment = false, hasBase = false;
  std::string name, base;
  // A bad file reports through the toolkit; the scan stays quiet about it.
  ZC_Begin_Error_Handler_Search();
  // The handlers are gathered first and undefined after the search has ended, so the set is not
  // changed while it is being searched.
  std::vector<ZC_Error_Handler> handlers;
  ZC_Error_Handler h = nullptr;
  while (ZC_Find_Error_Handler(&h)) handlers.push_back(h);
  ZC_End_Error_Handler_Search();
  for (ZC_Error_Handler each : handlers) ZC_UnDefine_Error_Handler(each);
  const bool found = ZMaterialParseCompiledComment(head.data(), static_cast<int>(n), environment, name, base, hasBase);
  // Must stay ahead of the returns below, or a file without a usable comment would leave the
  // handlers switched off.
  for (ZC_Error_Handler each : handlers) ZC_Define_Error_Handler(each);
  if (!found) return;
  const std::string clean = CleanName(name.c_str());
  // A name that cleaning would change is refused, not corrected: "wood\oak" becomes "wood/oak",
  // differs, and is skipped.
  if (clean.empty() || clean != name) return;
  if (environment) {
    m_environments->add(name)->zsfPath = path;
    return;
  }
  const bool existed = m_materials->find(name) != nullptr;
  ZMaterialRecord* r = m_materials->add(name);
  // A record that was there before keeps the base it has; only a new one takes the base from the
  // file.
  if (!existed && hasBase && !CleanName(base.c_str()).empty()) {
    r->base = base;
    r->hasBase = true;
  }
  r->zsfPath = path;
}

// ---- lists -----------------------------------------------------------------------------------------

std::string ZMaterialLibrary::BuildList(Table& table, const std::vector<std::string>* only) {
  const std::vector<std::string>& names = only ? *only : table.order;
  // Clears the marks of the previous call. The marks also end the loop below when bases form a
  // circle.
  for (auto& r : table.records) r.second->visited = 0;
  std::string text;
  for (const std::string& start : names) {
    ZMaterialRecord* r = table.find(start);
    if (!r || r->visited) continue;
    std::vector<const std::string*> chain;
    std::string current = start;
    r->visited = 1;
    chain.push_back(&table.records.find(current)->first);
    while (r->hasBase) {
      ZMaterialRecord* b = table.find(r->base);
      // A base that is not registered ends the chain, and so does one already marked, which keeps
      // names from appearing twice.
      if (!b || b->visited) break;
      b->visited = 1;
      chain.push_back(&table.records.find(r->base)->first);
      r = b;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) text += **it + ";";
  }
  return text;
}

// Returns buffer when the whole text was copied and null when it was cut. A length below 1 means
// no limit, so the caller must then provide room for all of it.
const char* ZMaterialLibrary::CopyList(const std::string& text, char* buffer, int length) {
  if (length < 1) {
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
  }
  if (static_cast<int>(text.size()) < length) {
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
  }
  // Cut after the last whole name that fits; nothing at all when the first one does not.
  const std::size_t cut = text.rfind(';', static_cast<std::size_t>(length - 2));
  // With "wood;oak;" and length 8 the search starts at index 6 and finds the ";" at 4, so the 5
  // bytes "wood;" are kept.
  const std::size_t keep = cut == std::string::npos ? 0 : cut + 1;
  std::memcpy(buffer, text.data(), keep);
  buffer[keep] = '\0';
  return nullptr;
}

// The text is built on first use and kept until m_hasMaterialList is cleared, as cloning and
// renaming do. Without a buffer the result points into m_materialList and is good only until the
// next rebuild.
const char* ZMaterialLibrary::GetMaterialList(char* buffer, int length) {
  if (!m_hasMaterialList) {
    m_materialList = BuildList(*m_materials);
    m_hasMaterialList = true;
  }
  return buffer ? CopyList(m_materialList, buffer, length) : m_materialList.c_str();
}

const char* ZMaterialLibrary::GetEnvironmentList(char* buffer, int length) {
  if (!m_hasEnvironmentList) {
    m_environmentList = BuildList(*m_environments);
    m_hasEnvironmentList = true;
  }
  return buffer ? CopyList(m_environmentList, buffer, length) : m_environmentList.c_str();
}

// Tells only that the name is registered, not that its definition can be built.
bool ZMaterialLibrary::IsValidMaterial(const char* name) const { return name && m_materials->find(name); }
bool ZMaterialLibrary::IsValidEnvironment(const char* name) const { return name && m_environments->find(name); }

char* ZMaterialLibrary::GetCurrentEnvironment(char*, int) const { return nullptr; }

// Searches the cached text only, so it gives null until GetMaterialList has built it. The result
// points into that text and runs on to its end, not just to the end of the name.
const char* ZMaterialLibrary::FindValidMaterial(const char* name) {
  if (!m_hasMaterialList || !name || !*name) return nullptr;
  const std::string& list = m_materialList;
  const std::string entry = std::string(name) + ";";
  // The first entry has no ";" before it and needs its own test. Elsewhere the name must stand
  // between two: in "wood;oak;" the name "oak" matches at 4, and the result starts at 5.
  if (list.compare(0, entry.size(), entry) == 0) return list.c_str();
  const std::size_t at = list.find(";" + entry);
  return at == std::string::npos ? nullptr : list.c_str() + at + 1;
}

// ---- styles, materials, environments ---------------------------------------------------------------

bool ZMaterialLibrary::ApplyStyles() {
  if (m_containerKey == -1) Init();
  const long open = ZC_Show_Original_Key(ZC_Open_Segment("."));
  ZC_Close_Segment();
  if (open != ZC_Show_Original_Key(m_containerKey)) {
    bool styled = false;
    ZC_Begin_Contents_Search(".", "styles");
    char type[64];
    ZC_KEY found = -1;
    while (ZC_Find_Contents(type, &found)) {
      char path[4096] = "";
      if (ZC_Show_Style_Segment(found, path) != -1 &&
          ZC_Show_Original_Key(ZC_Show_Style_Segment(found, path)) == ZC_Show_Original_Key(m_containerKey))
        styled = true;
    }
    ZC_End_Contents_Search();
    // Added only when the search found no style pointing at the container, so repeated calls do
    // not pile up styles.
    if (!styled) ZC_Style_Segment_By_Key(m_containerKey);
  }
  ZC_Open_Segment("environment");
  ZC_Flush_Contents(".", "includes");
  // The include goes to the shared current_environment segment, not to one environment.
  // SetEnvironment refills that segment, and the segments that include it follow without another
  // call here. The flush before it keeps repeated calls at one include.
  ZC_Include_Segment_By_Key(m_currentEnvironmentKey);
  ZC_Close_Segment();
  return true;
}

bool ZMaterialLibrary::EnsureMaterialInitialized(const char* name) {
  const std::string n = CleanName(name);
  if (n.empty()) return false;
  if (m_containerKey == -1) Init();
  // A segment of that name in the container is the sign that the material has been built;
  // Initialize runs only when it is missing.
  if (SegmentExists(m_containerKey, n)) return true;
  return Initialize(n.c_str(), false);
}

bool ZMaterialLibrary::EnsureEnvironmentInitialized(const char* name) {
  const std::string n = CleanName(name);
  if (n.empty()) return false;
  if (m_containerKey == -1) Init();
  if (SegmentExists(m_containerKey, n)) return true;
  return Initialize(n.c_str(), true);
}

bool ZMaterialLibrary::ApplyOne(const std::string& name, bool environment) {
  if (!environment) {
    if (!EnsureMaterialInitialized(name.c_str())) return false;
    // Done only after the material is known to be built, so a failure leaves the open segment's
    // present look in place.
    ZC_Flush_Contents(".", "named style, color");
    ZC_Named_Style_Segment(name.c_str());
    return true;
  }
  if (!EnsureEnvironmentInitialized(name.c_str())) return false;
  // Set only after the build succeeded. From here on the work is in the library's own segments, so
  // the caller's open segment is not touched.
  m_currentEnvironment = name;
  zv_detail::ZOpenKey container(m_containerKey);
  // The segment exists by now; the call serves to get its key, and the name is relative to the
  // container just opened.
  const long env = ZC_Create_Segment(name.c_str());
  zv_detail::ZOpenKey current(m_currentEnvironmentKey);
  // The links to the previous environment must go first, or both would be in force together.
  ZC_Flush_Contents("./...", "styles, includes");
  ZC_Style_Segment_By_Key(env);
  ZC_Include_Segment_By_Key(env);
  return true;
}

// Tries the exact name, then, for a name that is not registered, an entry of the list that
// contains its last part. With an environment, m_currentEnvironment then holds the entry found,
// not the name asked for.
bool ZMaterialLibrary::ApplyOrFallback(const std::string& name, bool environment) {
  if (ApplyOne(name, environment)) return true;
  Table& table = environment ? *m_environments : *m_materials;
  if (table.find(name)) return false;  // registered, but its definition failed to build
  const std::string list = environment ? GetEnvironmentList(nullptr, 0) : GetMaterialList(nullptr, 0);
  const std::size_t slash = name.rfind('/');
  // The slash stays in the search text. For "old/oak" and the list "wood/oak;" the search for
  // "/oak" hits index 4, and widening to the ";" on either side gives "wood/oak".
  const std::string last = slash == std::string::npos ? name : name.substr(slash);
  const std::size_t at = list.find(last);
  bool done = false;
  if (at != std::string::npos) {
    const std::size_t from = at == 0 ? 0 : list.rfind(';', at - 1) == std::string::npos ? 0 : list.rfind(';', at - 1) + 1;
    const std::size_t to = list.find(';', at);
    const std::string entry = list.substr(from, (to == std::string::npos ? list.size() : to) - from);
    done = !entry.empty() && ApplyOne(entry, environment);
  }
  // Reports only when the list had a hit that could not be applied; with no hit the result is a
  // silent false.
  if (!done && at != std::string::npos) {
    char message[4200];
    std::snprintf(message, sizeof message, "Failed to locate valid data for requested %s: %s",
                  environment ? "environment" : "material", name.c_str());
    Error(message, 1);
  }
  return done;
}

bool ZMaterialLibrary::ApplyMaterial(const char* name) {
  const std::string n = CleanName(name);
  if (n.empty()) return false;
  return ApplyOrFallback(n, false);
}

bool ZMaterialLibrary::SetEnvironment(const char* name) {
  const std::string n = CleanName(name);
  if (n.empty()) return false;
  return ApplyOrFallback(n, true);
}

// This form assumes newName has room for 4096 bytes.
bool ZMaterialLibrary::CloneMaterial(const char* name, char* newName) { return CloneMaterial(name, newName, 4096); }

// Settles the new name, reads what the source holds, writes it to a new segment, then registers
// the clone. A source not yet built is built first.
bool ZMaterialLibrary::CloneMaterial(const char* name, char* newName, int capacity) {
  const std::string n = CleanName(name);
  if (n.empty() || !newName || capacity < 1 || !EnsureMaterialInitialized(n.c_str())) return false;
  std::string clone;
  // Takes the first number whose segment is free: "wood" gives "wood+1", or "wood+2" if that
  // exists.
  for (int i = 1;; ++i) {
    clone = n + "+" + std::to_string(i);
    if (!SegmentExists(m_containerKey, clone)) break;
  }
  // Using >= keeps a byte for the terminator: "wood+1" needs a capacity of 7. The test comes
  // before newName or the clone's segment is touched.
  if (static_cast<int>(clone.size()) >= capacity || !zv_material::IsSafeName(clone)) return false;
  std::memcpy(newName, clone.c_str(), clone.size() + 1);

  zv_detail::ZOpenKey container(m_containerKey);
  long source = ZC_Create_Segment(n.c_str());
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> shaders;
  std::vector<char> tweakables, tweaks;
  char color[4096] = "";
  bool hasColor = false;
  {
    zv_detail::ZOpenKey src(source);
    ZC_Begin_Definition_Search("shaders", "local");
    char shaderName[4096], definition[4096];
    ZC_KEY key = -1;
    // The names are collected first so that the search is closed before the shaders are queried
    // one by one.
    std::vector<std::string> names;
    while (ZC_Find_Definition(shaderName, definition, &key)) names.push_back(shaderName);
    ZC_End_Definition_Search();
    for (const std::string& s : names) {
      int optionsLength = 0, sourceLength = 0;
      if (!ZC_Show_Shader_Size(s.c_str(), &optionsLength, &sourceLength)) continue;
      std::vector<char> text(static_cast<std::size_t>(sourceLength) + 1);
      std::vector<char> options(static_cast<std::size_t>(optionsLength) + 4096);
      ZC_Show_Shader(s.c_str(), options.data(), nullptr);
      ZC_Show_Shader_Source(s.c_str(), text.data(), sourceLength + 1);
      shaders.push_back({s, {options.data(), text.data()}});
    }
    for (auto* v : {&tweakables, &tweaks}) {
      const long index = v == &tweakables ? 0x41240000 : 0x41240001;
      // The call without a buffer asks for the size. It may come back negative, so its magnitude
      // sets the buffer, and 0 means there is nothing to copy.
      const long size = ZC_Show_One_User_Data(index, nullptr, 0);
      if (size != 0) {
        v->resize(static_cast<std::size_t>(size < 0 ? -size : size));
        ZC_Show_One_User_Data(index, v->data(), static_cast<long>(v->size()));
      }
    }
    if (ZC_Show_Existence("color")) {
      hasColor = true;
      ZC_Show_Color(color);
    }
  }
  {
    zv_detail::ZOpenKey created(ZC_Create_Segment(clone.c_str()));
    // What is not copied below reaches the clone through this style, while the copied shaders,
    // data and color are its own and can change without altering the source.
    ZC_Style_Segment_By_Key(source);
    for (const auto& s : shaders) ZC_Define_Shader(s.first.c_str(), s.second.first.c_str(), s.second.second.c_str());
    if (!tweakables.empty()) ZC_Set_User_Data(0x41240000, tweakables.data(), static_cast<long>(tweakables.size()));
    if (!tweaks.empty()) ZC_Set_User_Data(0x41240001, tweaks.data(), static_cast<long>(tweaks.size()));
    if (hasColor) ZC_Set_Color(color);
  }
  // The style bears the name of the segment because ApplyOne applies a material by that name. It
  // is defined while the container is open.
  ZC_Define_Named_Style(clone.c_str(), clone.c_str());
  ZMaterialRecord* r = m_materials->add(clone);
  // With the source as base, BuildList can place it ahead of its clone.
  r->base = n;
  r->hasBase = true;
  m_hasMaterialList = false;
  return true;
}

// Returns true on each path, also when a name is refused, the old one is not registered or the new
// one is taken, so the result does not tell whether anything was renamed.
bool ZMaterialLibrary::RenameMaterial(const char* oldName, const char* newName) {
  const std::string from = CleanName(oldName), to = CleanName(newName);
  if (from.empty() || to.empty() || !m_materials->find(from) || m_materials->find(to)) return true;
  if (m_containerKey == -1) Init();
  if (SegmentExists(m_containerKey, to)) return true;
  zv_detail::ZOpenKey container(m_containerKey);
  // A material that has not been built has no segment yet; then only its record and named style
  // change.
  if (ZC_QShow_Existence(from.c_str(), "self") > 0) {
    // The segment keeps its place; a name with "/" moves it below the owner that name gives.
    const std::size_t slash = to.rfind('/');
    if (slash != std::string::npos) ZC_Create_Segment(to.substr(0, slash).c_str());
    ZC_Rename_Segment(from.c_str(), to.c_str());
  }
  m_hasMaterialList = false;
  m_materials->rename(from, to);
  // The named style must follow the record, since ApplyOne looks it up by the material's name.
  ZC_UnDefine_Named_Style(from.c_str());
  ZC_Define_Named_Style(to.c_str(), to.c_str());
  return true;
}

bool ZMaterialLibrary::ReloadMaterial(const char* name) {
  const std::string n = CleanName(name);
  if (n.empty()) return false;
  if (m_containerKey == -1) Init();
  {
    zv_detail::ZOpenKey container(m_containerKey);
    // The segment is emptied but not deleted, so its key and the styles that point at it stay
    // good. Subsegments are spared because "wood/oak" may be a material of its own below "wood".
    if (ZC_QShow_Existence(n.c_str(), "self") > 0) ZC_Flush_Contents(n.c_str(), "everything, no subsegments");
  }
  // Calls Initialize directly, since EnsureMaterialInitialized would find the segment still there
  // and build nothing. The container has been closed again by then, as for the other callers.
  return Initialize(n.c_str(), false);
}
