// strata_farm_run against a running PVM daemon (tools/pvm.sh starts it for
// ctest): the votes of the farm on any number of workers are those of the
// strata selected in one process; faulty workers are replaced, or stop the
// run with a message that says what went wrong. Every run is bounded by
// timeout, and the dead-worker wait is 1 second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/modules/pvm_daemon.h"
#include "tests/test_util.h"

namespace {

struct t_Votes {
  std::vector<int> votes, stratum;
};

class FarmOverPvm : public ::testing::Test {
protected:
  std::string home;
  void SetUp() override
  {
    LeadToTheDaemon();
    home = MakeTempDirectory();
    RunCommand("mkdir -p '" + home + "/data'");
  }
  void TearDown() override { RunCommand("rm -rf '" + home + "'"); }

  void Generate(const std::string &name, int seed, int n, int d, int classes)
  {
    RunCommand("mkdir -p '" + home + "/data/" + name + "'");
    t_CommandResult r = RunCommand(std::string(MLGEN_BINARY) + " -single " + std::to_string(seed) +
                                   " " + std::to_string(n) + " 10 " + std::to_string(d) + " " +
                                   std::to_string(classes) + " '" + home + "/data/" + name + "/" +
                                   name + "' 2>&1");
    ASSERT_EQ(r.status, 0) << r.output;
  }
  // scikit-learn's digits (1797 images of 64 pixels, 10 classes) as a
  // training file.
  bool WriteDigits()
  {
    t_CommandResult csv = RunCommand(
      "zcat /usr/lib/python3/dist-packages/sklearn/datasets/data/digits.csv.gz 2>/dev/null");
    std::vector<std::string> lines = SplitLines(csv.output);
    if (csv.status != 0 || lines.size() != 1797)
      return false;
    std::string text = "[MULTILABEL, DENSE]\n$ 1797\n$ 64\n$ 10\n";
    for (const std::string &line : lines) {
      std::string row = line;
      std::replace(row.begin(), row.end(), ',', ' ');
      size_t last = row.rfind(' ');
      int digit = std::stoi(row.substr(last + 1));
      row = row.substr(0, last) + " [";
      for (int c = 0; c < 10; c++)
        row += c == digit ? " 1" : " 0";
      text += row + " ]\n";
    }
    RunCommand("mkdir -p '" + home + "/data/digits'");
    WriteWholeFile(home + "/data/digits/digits.train", text);
    return true;
  }
  std::string Params(const std::string &name, const std::string &lines)
  {
    std::string path = home + "/" + name;
    WriteWholeFile(path, "#########multi-label\nData directory: \"data\"\n"
                         "Seconds before looking for dead workers: 1\n" +
                           lines);
    return path;
  }
  t_CommandResult Run(const std::string &set, const std::string &params, const std::string &out,
                      const std::string &environment = "")
  {
    return RunCommand("cd '" + home + "' && HOME='" + home + "' " + environment +
                      " timeout 120 " STRATA_FARM_RUN_BINARY " " + set + " '" + params + "' " +
                      out + " 2>&1");
  }
  std::string Out(const std::string &out) { return ReadWholeFile(home + "/" + out); }
  t_Votes Votes(const std::string &out)
  {
    t_Votes v;
    std::istringstream in(Out(out + ".votes"));
    int votes, stratum;
    while (in >> votes >> stratum) {
      v.votes.push_back(votes);
      v.stratum.push_back(stratum);
    }
    return v;
  }
  // The classes of a training file, in file order.
  std::vector<int> Classes(const std::string &path)
  {
    std::vector<int> classes;
    std::vector<std::string> lines = SplitLines(ReadWholeFile(path));
    for (size_t i = 4; i < lines.size(); i++) {
      std::istringstream flags(lines[i].substr(lines[i].find('[') + 1));
      int flag, c = 0;
      while (flags >> flag && flag == 0)
        c++;
      classes.push_back(c);
    }
    return classes;
  }
};

std::string ReportLine(const std::string &out, const std::string &key)
{
  for (const std::string &line : SplitLines(out))
    if (line.rfind("@" + key + ": ", 0) == 0)
      return line.substr(key.size() + 3);
  return "(none)";
}

}  // namespace

// One vote file for every number of workers, and for the strata selected in
// this process (0 workers). The strata hold at most "Internal subset size"
// instances (all in one stratum when it is 0), each class dealt evenly among
// them (counts differ by at most one), and the majority share agrees with
// the votes.
TEST_F(FarmOverPvm, VotesAreTheSameOnAnyNumberOfWorkersAndInOneProcess)
{
  Generate("gen", 21, 900, 10, 3);
  bool digits = WriteDigits();
  struct {
    const char *set, *settings;
    int subset, subspaces, strata;
    std::vector<int> workers;
  } cases[] = {
    {"gen", "Internal subspace size: 4\n", 200, 3, 5, {0, 1, 2, 4}},
    {"gen", "Internal subspace size: 4\n", 0, 3, 1, {0, 8}},
    {"digits", "", 600, 1, 3, {0, 1, 2, 4}},
    {"digits", "Force sparse format: true\nInternal subspace size: 32\n", 900, 2, 2, {0, 2}},
    {"gen", "Feature selection: true\nInternal subspace size: 4\n", 300, 3, 3, {0, 2}},
  };
  for (const auto &c : cases) {
    if (std::string(c.set) == "digits" && !digits) {
      ADD_FAILURE() << "scikit-learn's digits.csv.gz cannot be read";
      continue;
    }
    SCOPED_TRACE(std::string(c.set) + " " + c.settings);
    std::vector<int> classes = Classes(home + "/data/" + c.set + "/" + c.set + ".train");
    std::string reference, feature_reference;
    for (int workers : c.workers) {
      std::string params = Params("params", std::string(c.settings) + "Seed: 5\n" +
                                              "Internal subset size: " +
                                              std::to_string(c.subset) + "\nNumber of workers: " +
                                              std::to_string(workers) + "\nShow progress: 3\n" +
                                              "Worker program: \"" DORVANT_BINARY "\"\n");
      t_CommandResult r = Run(c.set, params, "out");
      ASSERT_EQ(r.status, 0) << r.output;
      std::string out = Out("out");
      int jobs = c.strata * c.subspaces;
      EXPECT_EQ(ReportLine(out, "Strata"), std::to_string(c.strata));
      EXPECT_EQ(ReportLine(out, "Jobs"), std::to_string(jobs));
      EXPECT_EQ(ReportLine(out, "Workers"), std::to_string(std::min(workers, jobs)));
      if (workers > jobs) {
        EXPECT_NE(r.output.find("Number of slaves adjusted to " + std::to_string(jobs)),
                  std::string::npos);
      }
      std::string votes_file = Out("out.votes");
      if (reference.empty())
        reference = votes_file;
      EXPECT_TRUE(votes_file == reference) << workers << " workers";
      if (std::string(c.settings).find("Feature selection: true") != std::string::npos) {
        std::string features = Out("out.features");
        if (feature_reference.empty())
          feature_reference = features;
        EXPECT_EQ(features, feature_reference) << workers << " workers";
        EXPECT_EQ(SplitLines(features).size(), (size_t)c.strata);
        EXPECT_NE(features.find('0'), std::string::npos) << "every feature kept:\n" << features;
      }

      t_Votes v = Votes("out");
      ASSERT_EQ(v.votes.size(), classes.size());
      std::map<int, std::map<int, int>> per_class;  // class -> stratum -> count
      std::vector<int> sizes(c.strata, 0);
      int majority = 0, kept_somewhere = 0;
      for (size_t i = 0; i < v.votes.size(); i++) {
        ASSERT_GE(v.votes[i], 0);
        ASSERT_LE(v.votes[i], c.subspaces);
        ASSERT_LT(v.stratum[i], c.strata);
        sizes[v.stratum[i]]++;
        per_class[classes[i]][v.stratum[i]]++;
        majority += 2 * v.votes[i] > c.subspaces;
        kept_somewhere += v.votes[i] > 0;
      }
      for (int size : sizes)
        EXPECT_LE(size, c.subset > 0 ? c.subset : (int)classes.size());
      for (auto &entry : per_class) {
        int least = 1 << 30, most = 0;
        for (int s = 0; s < c.strata; s++) {
          least = std::min(least, entry.second[s]);
          most = std::max(most, entry.second[s]);
        }
        EXPECT_LE(most - least, 1) << "class " << entry.first;
      }
      char share[32];
      snprintf(share, sizeof share, "%lf", (double)majority / classes.size());
      EXPECT_EQ(ReportLine(out, "Selected share at a majority of votes"), share);
      EXPECT_GT(kept_somewhere, 0);
      EXPECT_LT(majority, (int)classes.size());
    }
  }
}

namespace {

// A small set of 4 strata (2 with "Internal subset size: 200") and the votes
// of its strata selected in one process.
class FarmOverPvmFaults : public FarmOverPvm {
protected:
  void SetUp() override
  {
    FarmOverPvm::SetUp();
    Generate("small", 8, 400, 6, 2);
  }
  std::string Settings(int subset, const std::string &lines)
  {
    return "Seed: 3\nInternal subset size: " + std::to_string(subset) + "\n" + lines;
  }
  // The votes of the strata selected in this process; a second run repeats
  // the output file but for its time lines.
  std::string InProcessVotes(int subset)
  {
    std::string params =
      Params("reference.params", Settings(subset, "Number of workers: 0\n"));
    std::string outputs[2];
    for (std::string &output : outputs) {
      t_CommandResult r = Run("small", params, "reference");
      EXPECT_EQ(r.status, 0) << r.output;
      for (const std::string &line : SplitLines(Out("reference")))
        if (line.find("time") == std::string::npos)
          output += line + "\n";
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    return Out("reference.votes");
  }
  t_CommandResult RunFaulty(int subset, const std::string &fault, const std::string &lines = "")
  {
    return Run("small",
               Params("params", Settings(subset, "Number of workers: 2\nWorker program: \"" +
                                                   std::string(FAULT_WORKER_BINARY) +
                                                   "\"\nFault: \"" + fault + "\"\n" + lines)),
               "out");
  }
};

}  // namespace

// A worker killed during its job is replaced and the job done again; an idle
// worker that dies costs nothing and its old job is not counted twice while
// another is outstanding (the slow worker of stratum 0 outlives three
// waits); a result that ends early is dropped and the job sent again.
TEST_F(FarmOverPvmFaults, JobsOfFaultyWorkersEndWithTheVotesOfOneProcess)
{
  struct {
    const char *fault;
    int subset, restarted;
  } cases[] = {{"die-once", 100, 1}, {"idle-death", 200, 0}, {"truncated-once", 100, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fault);
    std::string expected = InProcessVotes(c.subset);
    t_CommandResult r = RunFaulty(c.subset, c.fault, "Verbose: 2\n");
    ASSERT_EQ(r.status, 0) << r.output;
    std::string out = Out("out");
    EXPECT_NE(out.find("\nRestarted slaves: " + std::to_string(c.restarted) + "\n"),
              std::string::npos);
    EXPECT_EQ(ReportLine(out, "Restarted workers"), std::to_string(c.restarted));
    EXPECT_TRUE(Out("out.votes") == expected);
    EXPECT_NE(out.find("\n@Ok\n"), std::string::npos);
  }
}

// Faults that stop the run, each with its code and a message that says what
// happened or what to do.
TEST_F(FarmOverPvmFaults, FaultsThatStopTheRunSayWhy)
{
  std::string empty_folder = home + "/no-daemon";
  RunCommand("mkdir -p '" + empty_folder + "'");
  struct {
    const char *fault, *lines, *environment;
    int code;
    const char *message;
  } cases[] = {
    {"wrong-instances", "", "", 9, "Unexpected result: Instances count does not match"},
    {"wrong-features", "", "", 9, "Unexpected result: Features count does not match"},
    {"bad-stratum", "", "", 9, "names stratum 1000 subspace 0, outside the 4 strata"},
    {"stranger", "", "", 9, "which is not a worker of this farm"},
    {"die-always", "", "", 7, "3 workers died or could not be started for stratum"},
    {"none", "Worker program: \"/nonexistent/dorvant\"\n", "", 7,
     "no worker could be started: No such file (\"Worker program\" is \"/nonexistent/dorvant\""},
    {"none", "", "PVM_TMP=NO_DAEMON", 7, "no PVM daemon answers"},
    {"none", "Number of workers: -1\n", "", 6, "\"Number of workers\" must be 0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " " + c.lines + c.environment);
    std::string environment = c.environment;
    if (environment == "PVM_TMP=NO_DAEMON")
      environment = "PVM_TMP='" + empty_folder + "'";
    std::string worker = std::string(c.lines).find("Worker program") == 0
                           ? ""
                           : "Worker program: \"" + std::string(FAULT_WORKER_BINARY) + "\"\n";
    std::string params =
      Params("params", Settings(100, c.lines + std::string("Number of workers: 2\n") + worker +
                                       "Fault: \"" + c.fault + "\"\n"));
    t_CommandResult r = Run("small", params, "out", environment);
    EXPECT_EQ(r.status, c.code) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
}

// With a drawn seed the workers are given it: the farm's votes are those of
// one process run with the seed the output file shows.
TEST_F(FarmOverPvmFaults, DrawnSeedReachesTheWorkers)
{
  t_CommandResult r = Run("small",
                          Params("params", "Internal subset size: 100\nNumber of workers: 2\n"
                                           "Worker program: \"" DORVANT_BINARY "\"\n"),
                          "out");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string out = Out("out");
  size_t at = out.find("Random seed: ");
  ASSERT_NE(at, std::string::npos);
  std::string seed = out.substr(at + 13, out.find('\n', at) - at - 13);
  EXPECT_EQ(seed.find("fixed"), std::string::npos);
  EXPECT_FALSE(FileExists(home + "/out.worker.params"));
  r = Run("small",
          Params("reference.params", "Internal subset size: 100\nNumber of workers: 0\nSeed: " + seed +
                                "\n"),
          "reference");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(Out("out.votes") == Out("reference.votes"));
}
