// Dependencies point down: platform, then foundation, then core, then the rest. A header includes
// only its own level and those below; a .cpp may reach up only to the subsystems listed for it in
// ZV_UPWARD_<subsystem> of zview_lib/CMakeLists.txt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kSubsystems = {"foundation", "core",      "utility", "operators", "io",
                                              "animation",  "rendering", "markup",  "graphs"};

int level(const std::string& sub) {
  if (sub == "foundation") return 0;
  if (sub == "core") return 1;
  return 2;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// ZV_UPWARD_<sub> lists as written in the library's CMake file.
std::map<std::string, std::set<std::string>> upwardLists() {
  std::map<std::string, std::set<std::string>> out;
  const std::string text = readFile(fs::path(ZV_SOURCE_DIR) / "zview_lib" / "CMakeLists.txt");
  const std::regex set(R"(set\(ZV_UPWARD_(\w+)([^)]*)\))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), set); it != std::sregex_iterator(); ++it) {
    std::stringstream items((*it)[2].str());
    std::string item;
    while (items >> item) out[(*it)[1].str()].insert(item);
  }
  return out;
}

// The subsystems a file names in its #include lines (exported headers reach each other by relative
// paths, "../core/ZDB.h").
std::vector<std::string> includedSubsystems(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  std::string line;
  const std::regex inc(R"(^\s*#\s*include\s*["<](?:\.\./)?(\w+)/)");
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_search(line, m, inc)) out.push_back(m[1].str());
  return out;
}

std::string lines(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& item : items) s += item + "\n";
  return s;
}

bool isSubsystem(const std::string& s) {
  for (const std::string& k : kSubsystems)
    if (k == s) return true;
  return false;
}

TEST(IncludeRules, EveryIncludePointsDownOrIsListed) {
  const fs::path root(ZV_SOURCE_DIR);
  const auto upward = upwardLists();
  std::vector<std::string> faults;
  for (const std::string& sub : kSubsystems) {
    std::vector<std::pair<fs::path, bool>> files;  // (file, is header)
    for (const fs::path& dir : {root / "include" / sub, root / sub}) {
      if (!fs::exists(dir)) continue;
      for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string ext = e.path().extension().string();
        if (ext == ".h" || ext == ".cpp") files.emplace_back(e.path(), ext == ".h");
      }
    }
    for (const auto& f : files) {
      for (const std::string& target : includedSubsystems(f.first)) {
        if (!isSubsystem(target) || level(target) <= level(sub)) continue;
        const auto listed = upward.find(sub);
        const bool allowed = !f.second && listed != upward.end() && listed->second.count(target);
        if (!allowed) faults.push_back(fs::relative(f.first, root).string() + " -> " + target);
      }
    }
  }
  EXPECT_TRUE(faults.empty()) << lines(faults);
}

// Installed, the headers live under zview/ with one include folder above it: a header that names a
// subsystem folder from the include path would not be found there.
TEST(IncludeRules, ExportedHeadersIncludeEachOtherRelatively) {
  const fs::path root = fs::path(ZV_SOURCE_DIR) / "include";
  const std::regex fromPath(R"(^\s*#\s*include\s*["<](\w+)/)");
  std::vector<std::string> faults;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.path().extension() != ".h") continue;
    std::ifstream in(e.path());
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
      if (std::regex_search(line, m, fromPath) && isSubsystem(m[1].str()))
        faults.push_back(fs::relative(e.path(), root).string() + ": " + line);
  }
  EXPECT_TRUE(faults.empty()) << lines(faults);
}

TEST(IncludeRules, UpwardListsNameRealSubsystems) {
  for (const auto& entry : upwardLists()) {
    EXPECT_TRUE(isSubsystem(entry.first)) << entry.first;
    for (const std::string& target : entry.second) EXPECT_TRUE(isSubsystem(target)) << target;
  }
}

}  // namespace
