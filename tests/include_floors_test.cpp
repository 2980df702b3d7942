// The library folders form floors: a source includes only headers of its own
// folder and of the folders below it, so no include climbs and no circle of
// includes spans two folders. The programs, modules and tests stand above all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each library folder and the folders its sources may include.
const std::map<std::string, std::set<std::string>> allowed = {
  {"core", {"core"}},
  {"data", {"core", "data"}},
  {"metrics", {"core", "metrics"}},
  {"search", {"core", "search"}},
  {"learners", {"core", "data", "metrics", "search", "learners"}},
  {"multilabel", {"core", "data", "metrics", "search", "learners", "multilabel"}},
  {"selection", {"core", "data", "metrics", "search", "learners", "multilabel", "selection"}},
  {"modules",
   {"core", "data", "metrics", "search", "learners", "multilabel", "selection", "modules"}},
};

// Folder a quoted include names: its first path component when that is a
// library folder, the including file's own folder for a bare name that lives
// there, "" for anything else (a header of an outside library).
std::string IncludedFolder(const std::string &folder, const fs::path &dir, const std::string &name)
{
  auto slash = name.find('/');
  if (slash != std::string::npos) {
    std::string first = name.substr(0, slash);
    return allowed.count(first) ? first : "";
  }
  return fs::exists(dir / name) ? folder : "";
}

// The file named by a line #include "file" (blanks allowed around '#'), or
// "" for any other line.
std::string QuotedInclude(const std::string &line)
{
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#')
    return "";
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0)
    return "";
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || line[at] != '"')
    return "";
  size_t end = line.find('"', at + 1);
  return end == std::string::npos || end == at + 1 ? "" : line.substr(at + 1, end - at - 1);
}

// The quoted includes of one source of folder (its directory dir) that leave
// its floor, as "name: include".
std::vector<std::string> ClimbingIncludes(const std::string &folder, const fs::path &dir,
                                          const std::string &name, std::istream &in)
{
  std::vector<std::string> climbing;
  std::string line;
  while (std::getline(in, line)) {
    std::string included = QuotedInclude(line);
    if (included.empty())
      continue;
    std::string target = IncludedFolder(folder, dir, included);
    if (!target.empty() && allowed.at(folder).count(target) == 0)
      climbing.push_back(name + ": " + included);
  }
  return climbing;
}

}  // namespace

TEST(IncludeFloors, NoLibrarySourceIncludesAHigherFloor)
{
  fs::path root = PROJECT_ROOT;
  int sources = 0;
  std::vector<std::string> climbing;
  for (const auto &entry : allowed) {
    ASSERT_TRUE(fs::is_directory(root / entry.first)) << entry.first;
    for (const auto &f : fs::recursive_directory_iterator(root / entry.first)) {
      std::string ext = f.path().extension().string();
      if (ext != ".cpp" && ext != ".h")
        continue;
      std::ifstream in(f.path());
      ASSERT_TRUE(in) << f.path();
      auto found = ClimbingIncludes(entry.first, f.path().parent_path(),
                                    fs::relative(f.path(), root).string(), in);
      climbing.insert(climbing.end(), found.begin(), found.end());
      sources++;
    }
  }
  EXPECT_GT(sources, 100);
  std::string listed;
  for (const auto &c : climbing)
    listed += c + "\n";
  EXPECT_TRUE(climbing.empty()) << listed;
}

// The check itself catches what it is for: an include of a higher floor, of
// a sibling folder on the same floor, and a bare name resolved in the folder.
TEST(IncludeFloors, TheCheckFlagsClimbingIncludes)
{
  struct Case {
    const char *folder;
    const char *text;
    size_t climbing;
  } cases[] = {
    {"data", "#include \"multilabel/ml_classifier.h\"\n", 1},
    {"data", "#include \"metrics/ml_metrics.h\"\n", 1},
    {"learners", "  #  include \"selection/fitness.h\" // note\n", 1},
    {"multilabel", "#include \"selection/fitness.h\"\n#include \"learners/svm.h\"\n", 1},
    {"core", "#include \"data/dataset.h\"\n#include \"types.h\"\n", 1},
    {"selection", "#include \"multilabel/mlknn.h\"\n#include <vector>\n#include \"svm.h\"\n", 0},
    {"learners", "// #include \"selection/fitness.h\" is not a directive\n", 0},
  };
  fs::path root = PROJECT_ROOT;
  for (const auto &c : cases) {
    std::istringstream in(c.text);
    auto found = ClimbingIncludes(c.folder, root / c.folder, "probe.cpp", in);
    EXPECT_EQ(found.size(), c.climbing) << c.folder << " " << c.text;
  }
}
