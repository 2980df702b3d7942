// Single-label instance selection against imbalanced-learn (Wilson editing,
// Tomek pairs, condensing) and against the published share and accuracy of
// DROP3 and ICF.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "selection/single_label/sl_selection.h"
#include "sl_selection_util.h"

namespace {

std::string ImblearnScript()
{
  return std::string(PROJECT_ROOT) + "/tests/oracles/imblearn_oracle.py";
}

bool HaveImblearn()
{
  return HaveScikitLearn() &&
         RunCommand("/usr/bin/python3 -c 'import imblearn' 2>/dev/null").status == 0;
}

std::vector<int> Indices(const std::string &line)
{
  std::vector<int> v;
  std::istringstream in(line);
  int i;
  while (in >> i)
    v.push_back(i);
  return v;
}

// One run of the oracle for many commands: one line of indices each.
std::vector<std::vector<int>> Oracle(const std::string &directory,
                                     const std::vector<std::string> &commands)
{
  std::string list;
  for (const std::string &c : commands)
    list += c + "\n";
  std::string path = directory + "/commands";
  WriteWholeFile(path, list);
  t_CommandResult r = RunCommand("/usr/bin/python3 " + ImblearnScript() + " < " + path);
  remove(path.c_str());
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<std::vector<int>> results;
  for (const std::string &line : SplitLines(r.output))
    results.push_back(Indices(line));
  results.resize(commands.size());
  return results;
}

std::vector<int> Kept(const std::vector<int> &S)
{
  std::vector<int> kept;
  for (int i = 0; i < (int)S.size(); i++)
    if (S[i] != 0)
      kept.push_back(i);
  return kept;
}

class SLSelectionOracle : public DefaultParameters {
protected:
  std::string directory;
  void SetUp() override
  {
    DefaultParameters::SetUp();
    if (!HaveImblearn())
      GTEST_SKIP() << "imbalanced-learn is not installed";
    directory = MakeTempDirectory();
  }
  void TearDown() override
  {
    if (!directory.empty())
      RunCommand("rm -rf '" + directory + "'");
    DefaultParameters::TearDown();
  }
  // Writes the set for the oracle; returns its path.
  std::string Write(const std::string &name, const t_ClassSet &set)
  {
    std::string path = directory + "/" + name;
    WriteOracleSet(path, set);
    return path;
  }
};

// Wilson editing with odd k on sets without distance ties.
TEST_F(SLSelectionOracle, WilsonEditingEqualsEditedNearestNeighbours)
{
  const std::vector<std::string> names = {"wine", "breast_cancer"};
  const std::vector<int> ks = {1, 3, 5};
  std::vector<t_NamedSet> sets;
  std::vector<std::string> commands;
  for (const std::string &name : names) {
    sets.push_back(LoadNamedSet(name));
    std::string path = Write(name, sets.back().train);
    for (int k : ks)
      commands.push_back("enn " + path + " " + std::to_string(k));
  }
  std::vector<std::vector<int>> expected = Oracle(directory, commands);
  size_t c = 0;
  for (t_NamedSet &s : sets) {
    t_SLSet sl = SLSetOf(s.train);
    for (int k : ks) {
      SCOPED_TRACE(s.name + " k=" + std::to_string(k));
      p.k = k;
      std::vector<int> S(s.train.n(), 1);
      std::vector<int> counts = ClassCounts(&sl, NULL);
      WilsonEditing(&p, &sl, S.data(), counts.data(), 1);
      EXPECT_LT(expected[c].size(), S.size());
      EXPECT_EQ(Kept(S), expected[c]);
      c++;
    }
  }
}

// A Tomek link is a pair of mutual nearest neighbours of different classes;
// the toolkit lists one-sided pairs, so each link appears once from each side.
TEST_F(SLSelectionOracle, TomekPairsContainTheLinksOfTomekLinks)
{
  std::vector<t_NamedSet> sets;
  std::vector<std::string> commands;
  for (const std::string name : {"iris", "wine", "breast_cancer"}) {
    sets.push_back(LoadNamedSet(name));
    commands.push_back("tomek " + Write(name, sets.back().train));
  }
  std::vector<std::vector<int>> linked = Oracle(directory, commands);
  for (size_t c = 0; c < sets.size(); c++) {
    t_NamedSet &s = sets[c];
    SCOPED_TRACE(s.name);
    t_SLSet sl = SLSetOf(s.train);
    std::vector<int> all(s.train.n(), 1);
    auto pairs = GetTomekLinks(&sl, all.data(), false);
    std::set<std::pair<int, int>> listed(pairs.begin(), pairs.end());
    std::set<int> mutual;
    for (const auto &pair : pairs)
      if (listed.count({pair.second, pair.first}))
        mutual.insert(pair.first);
    EXPECT_FALSE(linked[c].empty());
    EXPECT_EQ(std::vector<int>(mutual.begin(), mutual.end()), linked[c]);
    EXPECT_GE(pairs.size(), linked[c].size());
  }
}

// With "Tomek links mutual" the pairs are TomekLinks' links, each once, and
// the Tomek step of CNNTL and OSS keeps what TomekLinks keeps by default
// (the member of a link not of the minority class goes).
TEST_F(SLSelectionOracle, MutualTomekLinksEqualTomekLinks)
{
  p.tomek_links_mutual = true;
  std::vector<t_NamedSet> sets;
  std::vector<std::string> commands;
  for (const std::string name : {"wine", "breast_cancer"}) {
    sets.push_back(LoadNamedSet(name));
    std::string path = Write(name, sets.back().train);
    commands.push_back("tomek " + path);
    commands.push_back("tomek_kept " + path);
  }
  std::vector<std::vector<int>> expected = Oracle(directory, commands);
  for (size_t c = 0; c < sets.size(); c++) {
    t_NamedSet &s = sets[c];
    SCOPED_TRACE(s.name);
    t_SLSet sl = SLSetOf(s.train);
    int n = s.train.n();
    std::vector<int> S(n, 1);
    std::set<int> members;
    for (const auto &pair : GetTomekLinks(&sl, S.data(), true)) {
      EXPECT_LT(pair.first, pair.second);
      members.insert(pair.first);
      members.insert(pair.second);
    }
    EXPECT_FALSE(expected[2 * c].empty());
    EXPECT_EQ(std::vector<int>(members.begin(), members.end()), expected[2 * c]);
    int kept = RemoveTomekLinkMembers(&p, &sl, S.data(), SmallestClass(s.train));
    EXPECT_LT(kept, n);
    EXPECT_EQ(Kept(S), expected[2 * c + 1]);
  }
}

// With the majority class first (imbalanced-learn's positions in the class
// then equal the instance numbers) and the same drawn starting instance, the
// single condensing pass keeps what CondensedNearestNeighbour keeps; neither
// is guaranteed consistent, both misclassify few training instances.
TEST_F(SLSelectionOracle, CondensingKeepsWhatCondensedNearestNeighbourKeeps)
{
  t_NamedSet s = LoadNamedSet("breast_cancer");
  int minority = SmallestClass(s.train);
  t_ClassSet ordered;
  for (int pass = 0; pass < 2; pass++)
    for (int i = 0; i < s.train.n(); i++)
      if ((s.train.labels[i] == minority) == (pass == 1))
        ordered.Add(s.train.rows[i], s.train.labels[i]);
  ordered.classes = 2;
  std::string path = Write("ordered", ordered);
  int n = ordered.n();
  // The start draws instances until one of the majority class comes up.
  SeedRandomGenerator(21);
  int start;
  do
    start = RandomIndex(n);
  while (ordered.labels[start] == minority);
  SeedRandomGenerator(21);
  t_SLSet sl = SLSetOf(ordered);
  std::vector<int> S(n, 0);
  CondensedNearestNeighborRule(&p, &sl, S.data(), true, minority, NULL, 1);
  std::vector<int> expected = Oracle(directory, {"cnn " + path + " " + std::to_string(start)})[0];
  EXPECT_EQ(Kept(S), expected);
  int wrong = 0;
  for (int i = 0; i < n; i++)
    wrong += NearestSelectedClass(ordered, S, ordered.rows[i]) != ordered.labels[i];
  EXPECT_LT(wrong, n / 20);
}

// DROP3 with noise filtering (k = 3) keeps roughly a tenth to a quarter of
// the instances within about 3 points of the accuracy of the whole set; ICF
// keeps a share of the same order, a little less accurately.
TEST_F(SLSelectionOracle, DropThreeAndICFKeepThePublishedShareAtTheFullAccuracy)
{
  p.filter_noise = true;
  p.k = 3;
  p.verbose = -1;
  for (const std::string name : {"iris", "wine", "breast_cancer"}) {
    t_NamedSet s = LoadNamedSet(name);
    t_SLSet sl = SLSetOf(s.train);
    int n = s.train.n();
    std::vector<int> all(n, 1);
    double full = OneNNAccuracy(s.train, all, s.test);
    for (bool icf : {false, true}) {
      SCOPED_TRACE(name + (icf ? " ICF" : " DROP3"));
      std::vector<int> S(n, 1);
      int kept = icf ? ICFAlgorithm(&p, &sl, S.data()) : Drop3(&p, &sl, S.data(), false);
      double share = (double)kept / n;
      EXPECT_GE(share, icf ? 0.05 : 0.10);
      EXPECT_LE(share, icf ? 0.45 : 0.25);
      EXPECT_GE(OneNNAccuracy(s.train, S, s.test), full - (icf ? 0.06 : 0.03));
    }
  }
}

}  // namespace
