/*
 * Tests the multi-label parameter loader against its catalogue of readings. Each test writes a
 * parameter file into a fresh temporary directory and calls LoadGlobalParameters with standard
 * output redirected to a file. It then inspects three things: the filled t_Parameters record, the
 * output file, and the captured notices. t_LoadRun splits the output file into a header, one echo
 * line per reading, two closing separator lines, and whatever the consistency rules wrote after
 * them. The default-echo tests rebuild the expected echo from catalogue.tsv, the rule tests
 * compare exact notices and record lines, the death tests expect fatal exits with exact messages,
 * and the last tests check the generated template file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/catalogue.h"
#include "core/errors.h"
#include "core/param_loader.h"
#include "core/param_template.h"
#include "test_util.h"


// Helper types of this file only: other test files have records of the same names.
namespace {

// Header written before the given lines of every parameter file. Nine '#' come before the program
// name, which is why the template test reads "multi-label" at offset 9 of its own first line.
static const char *const FIRST_LINE = "#########multi-label parameters\n";

// Builds the separator line that Echo and Record look for: 27 copies of one three-byte UTF-8
// sequence, with no newline. The tests depend on it being byte-for-byte the line the loader
// writes.
static std::string Separator()
{
  std::string rule;
  for (int i = 0; i < 27; i++)
    rule += "\xe2\x94\x80";
  return rule;
}

// What one loading run left behind: the record, the output file (echo,
// separators and record lines) and what went to standard output.
struct t_LoadRun {
  // Owns the record the loader filled. Load closes its out_file and sets it to NULL before
  // returning, so the record never keeps an open stream.
  std::unique_ptr<t_Parameters> p;
  // The whole output file, read after it was closed so that its buffer had been flushed.
  std::string output;
  // Exactly what went to standard output during the load; it is empty when no notice was printed.
  std::string notices;

  // The echo lines between the opening separator and the closing pair.
  std::vector<std::string> Echo() const
  {
    // Reading starts at index 2, which skips the header line and the opening separator. It stops
    // at the first separator line, or at the end of the text if there is none.
    std::vector<std::string> lines = SplitLines(output);
    std::vector<std::string> echo;
    size_t i = 2;
    while (i < lines.size() && lines[i] != Separator())
      echo.push_back(lines[i++]);
    return echo;
  }
  // What the consistency rules wrote to the output file after the echo.
  std::string Record() const
  {
    // Two separator lines, each with its newline. Only text after the first such pair counts as
    // rule output.
    std::string closing = Separator() + "\n" + Separator() + "\n";
    size_t at = output.find(closing);
    // A missing pair gives a marker text instead of "", so a test that expects no rule output
    // fails visibly rather than passing on an empty string.
    return at == std::string::npos ? "<no closing separators>" : output.substr(at + closing.size());
  }
};

// Each test gets its own temporary directory, removed with rm -rf in TearDown. Every load writes
// to the fixed names params, out and notices there, so successive loads in one test overwrite each
// other's files.
class CatalogueTest : public ::testing::Test {
protected:
  std::string dir;
  void SetUp() override { dir = MakeTempDirectory(); }
  void TearDown() override { RunCommand("rm -rf '" + dir + "'"); }

  // Overwrites dir/params with FIRST_LINE followed by each line plus a newline. An empty vector
  // gives a file holding only the header.
  std::string WriteParameters(const std::vector<std::string> &lines)
  {
    std::string text = FIRST_LINE;
    for (const std::string &line : lines)
      text += line + "\n";
    std::string path = dir + "/params";
    WriteWholeFile(path, text);
    return path;
  }

  // Loads a parameter file of the given lines; standard output is captured.
  t_LoadRun Load(const std::vector<std::string> &lines)
  {
    // The parameter file, the output file and the notices file all sit in the fixture directory,
    // and each call replaces them.
    std::string path = WriteParameters(lines);
    std::string out_path = dir + "/out", notices_path = dir + "/notices";
    t_LoadRun loaded;
    loaded.p.reset(new t_Parameters());
    loaded.p->out_file = fopen(out_path.c_str(), "w");
    // Flushing before the swap keeps text that the test process had already buffered out of the
    // notices file.
    fflush(stdout);
    // Saves the real standard output so it can be put back after the load.
    int saved = dup(1);
    int capture = open(notices_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File descriptor 1 now points at the notices file. The descriptor from open is closed at
    // once, because descriptor 1 keeps the file open.
    dup2(capture, 1);
    close(capture);
    LoadGlobalParameters(loaded.p.get(), path.c_str(), "multi-label");
    // The loader's printf output may still sit in stdio's buffer. It must be flushed while
    // descriptor 1 still points at the notices file, or it would leak to the terminal after the
    // restore.
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    // Closing flushes the output file before ReadWholeFile reads it back.
    fclose(loaded.p->out_file);
    loaded.p->out_file = NULL;
    // Both files are read only after the load and the restores have finished, so the captured text
    // is complete.
    loaded.output = ReadWholeFile(out_path);
    loaded.notices = ReadWholeFile(notices_path);
    return loaded;
  }

  // For death tests: loading that is expected to end the process.
  void LoadAndDie(const std::vector<std::string> &lines)
  {
    // No capture and no cleanup here: the death-test macro runs this expecting the process to end
    // inside LoadGlobalParameters. The output file stays at dir/out, where
    // FatalRuleLeavesTheWholeEchoInTheOutputFile reads it back.
    std::string path = WriteParameters(lines);
    std::string out_path = dir + "/out";
    std::unique_ptr<t_Parameters> p(new t_Parameters());
    p->out_file = fopen(out_path.c_str(), "w");
    LoadGlobalParameters(p.get(), path.c_str(), "multi-label");
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// The echo of a file that sets nothing, against catalogue.tsv read here.

namespace {
// One catalogue.tsv row. ReadTsv drops column 0 and keeps columns 1 to 4.
struct t_TsvRow {
  std::string key, type, value, table;
};
}  // namespace

// Skips the header row (i starts at 1) and splits each line on tabs. Rows with fewer than four
// cells are dropped, and a missing fifth cell leaves table empty. getline yields no trailing empty
// cell, so "a\tb\t" splits into two cells.
static std::vector<t_TsvRow> ReadTsv(const std::string &path)
{
  std::vector<t_TsvRow> rows;
  std::vector<std::string> lines = SplitLines(ReadWholeFile(path));
  for (size_t i = 1; i < lines.size(); i++) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(lines[i]);
    while (std::getline(in, cell, '\t'))
      cells.push_back(cell);
    if (cells.size() >= 4)
      rows.push_back({cells[1], cells[2], cells[3], cells.size() > 4 ? cells[4] : ""});
  }
  return rows;
}

// Strips one pair of surrounding double quotes. For example, "\"MultiBoost\"" becomes MultiBoost,
// and text shorter than two characters is returned unchanged.
static std::string Unquote(const std::string &text)
{
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return text.substr(1, text.size() - 2);
  return text;
}

// Returns the text between the first and second double quote. For example, =value of "Alpha" gives
// Alpha.
static std::string QuotedKeyIn(const std::string &text)
{
  size_t open = text.find('"'), close = text.find('"', open + 1);
  return text.substr(open + 1, close - open - 1);
}

// Mirrors the echo's number format. Reals use %lf, so 0.5 becomes "0.500000". Booleans become
// "true" for any nonzero value. Every other type is cast to int, so 12.0 becomes "12" and the
// fraction of 6.67 would be dropped.
static std::string Formatted(const std::string &type, double number)
{
  char text[64];
  if (type == "real")
    snprintf(text, sizeof text, "%lf", number);
  else if (type == "boolean")
    return number != 0 ? "true" : "false";
  else
    snprintf(text, sizeof text, "%d", (int)number);
  return text;
}

// The echoed value of every reading of an empty file, worked out from the
// catalogue's own words: literal defaults, "=value of", the cost defaults by
// ensemble method, "=trunc(2 / ...)" and "=built-in default ... (n)".
static std::vector<std::string> ExpectedDefaultEcho(const std::vector<t_TsvRow> &rows)
{
  // The map holds the latest echoed text for each key, because a key may be read several times
  // (Alpha is read three times). A "=value of" default takes whichever reading came last before
  // it. at() throws if a row refers to a key not yet read, which fails the test.
  std::map<std::string, std::string> echoed;  // key -> value text of its latest reading
  std::vector<std::string> lines;
  for (const t_TsvRow &row : rows) {
    std::string value, d = row.value;
    // rfind with position 0 tests for a prefix.
    if (d.rfind("=value of ", 0) == 0) {
      value = echoed.at(QuotedKeyIn(d));
    } else if (d.find("by \"Ensemble method\"") != std::string::npos) {
      std::string method = echoed.at("Ensemble method");
      // C+ defaults to 1 under AdaCost, AdaC1 and AdaC3; the other cost row defaults to 1 under
      // AdaC2, CSB0, CSB1 and CSB2. Every other method gives 0, matched against the echoed method
      // name.
      std::set<std::string> one = row.key == "C+"
                                    ? std::set<std::string>{"AdaCost", "AdaC1", "AdaC3"}
                                    : std::set<std::string>{"AdaC2", "CSB0", "CSB1", "CSB2"};
      value = Formatted(row.type, one.count(method) ? 1 : 0);
    } else if (d.rfind("=trunc(2 / ", 0) == 0) {
      // Example: if the referenced key echoed "0.3", then 2 / 0.3 = 6.67, truncated to 6. This
      // matches the "Subpopulation CHC minimum distance factor = 6 (*)" case tested below.
      value = Formatted(row.type, std::trunc(2 / std::stod(echoed.at(QuotedKeyIn(d)))));
    } else if (d.rfind("=built-in default", 0) == 0) {
      // Takes the number after the last '('; stod stops at the closing ')'.
      value = Formatted(row.type, std::stod(d.substr(d.rfind('(') + 1)));
    } else if (row.type == "string") {
      // Strings are echoed inside double quotes. Enumerations are stored quoted in the table but
      // echoed bare, and booleans are echoed as written.
      value = "\"" + d + "\"";
    } else if (row.type == "enumeration") {
      value = Unquote(d);
    } else if (row.type == "boolean") {
      value = d;
    } else {
      value = Formatted(row.type, std::stod(d));
    }
    echoed[row.key] = value;
    // With nothing set, every reading is echoed with the " (*)" mark.
    lines.push_back(row.key + " = " + value + " (*)");
  }
  return lines;
}

// Readings the project appended after the table, with their echo at default.
const char *const appended_readings[] = {
  "Tomek links mutual = false (*)",
  "CNN repeat passes = false (*)",
  "IB3 random order = false (*)",
  "Number of workers = 0 (*)",
  "Seconds before looking for dead workers = 60 (*)",
  "Worker program = \"dorvant\" (*)",
  "MABUSE FS sort by weighted MI = false (*)",
  "MABUSE FS textbook floating search = false (*)",
  "Graph selection method = MajorMinorThreshold (*)",
  "Show all progress = false (*)",
  "Democratic co-selection edges = true (*)",
  "ML-kNN exclude self in training = false (*)",
  "CC feed margins = false (*)",
};

// The echo is compared line by line, so both the order of the table rows and the order of
// appended_readings matter.
TEST_F(CatalogueTest, EmptyFileEchoesEveryReadingOfTheCatalogueAsDefault)
{
  std::string tsv = std::string(SHARED_ROOT) + "/catalogue.tsv";
  // The check is skipped, not failed, when the shared catalogue.tsv is absent.
  if (!FileExists(tsv))
    GTEST_SKIP() << "catalogue.tsv not found at " << tsv;
  std::vector<t_TsvRow> rows = ReadTsv(tsv);
  // Stopping on a wrong row count avoids a long run of misaligned line-by-line failures.
  ASSERT_EQ(rows.size(), 599u);
  std::vector<std::string> expected = ExpectedDefaultEcho(rows);
  for (const char *reading : appended_readings)
    expected.push_back(reading);
  t_LoadRun loaded = Load({});
  std::vector<std::string> echo = loaded.Echo();
  ASSERT_EQ(echo.size(), expected.size());
  for (size_t i = 0; i < echo.size(); i++)
    EXPECT_EQ(echo[i], expected[i]) << "reading " << i + 1;
  // An empty file triggers no consistency rule, so there are no record lines and no notices.
  EXPECT_EQ(loaded.Record(), "");
  EXPECT_EQ(loaded.notices, "");
  // The loader's catalogue_size must equal the 599 table rows plus the appended readings.
  EXPECT_EQ(catalogue_size, 599 + (int)(sizeof appended_readings / sizeof *appended_readings));
}

// Defaults taken from earlier readings follow what the file sets, and the
// weighted-degree kernels read their own keys in the slots of "Gamma" and
// "Polynomial degree".
TEST_F(CatalogueTest, DefaultsTakenFromEarlierReadingsFollowTheFile)
{
  // Each case gives the file lines, one echo line that must appear exactly, and a check on the
  // record. An echo without " (*)" means the file set that reading.
  struct {
    std::vector<std::string> lines;
    const char *echo;
    // The Kernel 5 case shows "Sigma (WDS)" filling the gamma field with 0.5, and its degree
    // default of 12 filling degree. Under Kernel 6 the "Gamma: 9" line does not reach gamma, while
    // under Kernel 7 it does and degree keeps the Polynomial degree default of 3.
    std::function<void(const t_Parameters &)> check;
  } cases[] = {
    {{"Force sparse format: true"}, "Sparse format = true (*)",
     [](const t_Parameters &p) { EXPECT_TRUE(p.sparse_format); }},
    {{"Force sparse format: true", "Sparse format: false"}, "Sparse format = false",
     [](const t_Parameters &p) { EXPECT_FALSE(p.sparse_format); }},
    {{"Electors: 7"}, "Votes = 7 (*)", [](const t_Parameters &p) { EXPECT_EQ(p.votes, 7); }},
    {{"IBT ensemble method: multiboost"}, "IBT alpha method = MultiBoost (*)",
     [](const t_Parameters &p) { EXPECT_EQ(p.ibt_alpha_method, emMultiBoost); }},
    {{"ML evaluate with leave-one-out: false"}, "Evaluate ML-k'sNN with leave one out = false (*)",
     [](const t_Parameters &p) { EXPECT_FALSE(p.ml_ksnn_evaluate_with_loo); }},
    {{"Subpopulations CHC initialization probability: 0.3"},
     "Subpopulation CHC minimum distance factor = 6 (*)",
     [](const t_Parameters &p) { EXPECT_EQ(p.subpopulation_chc_min_distance_factor, 6); }},
    // "Sampling size" is read later: its built-in default counts, not the file's value.
    {{"Sampling size: 50"}, "Evaluation subset size = 0 (*)",
     [](const t_Parameters &p) { EXPECT_EQ(p.evaluation_subset_size, 0); }},
    {{"Kernel: 5"}, "Sigma (WDS) = 0.500000 (*)",
     [](const t_Parameters &p) { EXPECT_EQ(p.gamma, 0.5); EXPECT_EQ(p.degree, 12); }},
    {{"Kernel: 6", "Sigma (WDS): 0.25", "Degree (WD): 4", "Gamma: 9"}, "Degree (WD) = 4",
     [](const t_Parameters &p) { EXPECT_EQ(p.gamma, 0.25); EXPECT_EQ(p.degree, 4); }},
    {{"Kernel: 7", "Sigma (WDS): 0.25", "Gamma: 9"}, "Gamma = 9.000000",
     [](const t_Parameters &p) { EXPECT_EQ(p.gamma, 9); EXPECT_EQ(p.degree, 3); }},
  };
  // Every case starts from a freshly written file; nothing carries over between cases except the
  // overwritten files.
  for (auto &c : cases) {
    t_LoadRun loaded = Load(c.lines);
    std::vector<std::string> echo = loaded.Echo();
    // find on the whole echo, so only the presence of the line is checked, not its position.
    EXPECT_NE(std::find(echo.begin(), echo.end(), c.echo), echo.end()) << c.echo;
    c.check(*loaded.p);
  }
}

TEST_F(CatalogueTest, CostDefaultsDependOnTheEnsembleMethod)
{
  std::set<std::string> positive = {"AdaCost", "AdaC1", "AdaC3"};
  std::set<std::string> negative = {"AdaC2", "CSB0", "CSB1", "CSB2"};
  // Runs once for every enumeration name, reloading each time. "T: 5" is needed because with T = 1
  // and no partitions rule 28 drops the ensemble method.
  for (int m = 0; m < ensemble_methods_table.count; m++) {
    std::string name = ensemble_methods_table.names[m];
    t_LoadRun loaded = Load({"Ensemble method: " + name, "T: 5"});
    EXPECT_EQ(loaded.p->cost_positive, positive.count(name) ? 1 : 0) << name;
    EXPECT_EQ(loaded.p->cost_negative, negative.count(name) ? 1 : 0) << name;
  }
  // Setting C- does not touch C+. C+ still echoes its AdaC2 default of 0 with the mark, while C-
  // echoes 0.25 without it.
  t_LoadRun loaded = Load({"Ensemble method: AdaC2", "T: 5", "C-: 0.25"});
  std::vector<std::string> echo = loaded.Echo();
  EXPECT_NE(std::find(echo.begin(), echo.end(), "C+ = 0.000000 (*)"), echo.end());
  EXPECT_NE(std::find(echo.begin(), echo.end(), "C- = 0.250000"), echo.end());
}

TEST_F(CatalogueTest, WeightedDegreeKernelEchoesItsKeysInTheSlotsOfGammaAndDegree)
{
  // Kernel is the only setting that differs between the two loads, so their echoes have the same
  // length.
  std::vector<std::string> plain = Load({}).Echo();
  std::vector<std::string> wd = Load({"Kernel: 5"}).Echo();
  ASSERT_EQ(plain.size(), wd.size());
  // If the Gamma line is missing, gamma equals plain.size() and the ASSERT_LT below stops the
  // test.
  size_t gamma = std::find(plain.begin(), plain.end(), "Gamma = 1.000000 (*)") - plain.begin();
  ASSERT_LT(gamma + 1, plain.size());
  EXPECT_EQ(plain[gamma + 1], "Polynomial degree = 3 (*)");
  EXPECT_EQ(wd[gamma], "Sigma (WDS) = 0.500000 (*)");
  EXPECT_EQ(wd[gamma + 1], "Degree (WD) = 12 (*)");
  for (size_t i = 0; i < plain.size(); i++) {
    // Every line other than the two swapped slots and the Kernel line itself must be identical in
    // both echoes.
    if (i != gamma && i != gamma + 1 && plain[i] != "Kernel = 2 (*)") {
      EXPECT_EQ(wd[i], plain[i]);
    }
  }
}

// Keys read more than once, keys that share a setting (the later reading
// decides, its default included), couplings and process-wide settings.
TEST_F(CatalogueTest, RepeatedAndSharedReadingsEndAsTheLastReadingDecides)
{
  // Each case pairs the file lines with checks on fields that several keys write, or that one key
  // writes twice.
  struct {
    std::vector<std::string> lines;
    std::function<void(const t_Parameters &)> check;
  } cases[] = {
    {{}, [](const t_Parameters &p) {
       // The empty file shows the Alpha defaults: alpha ends at 0.5 and alpha_2 at 0.1, the first
       // and third of the three Alpha echoes checked at the end of this test.
       EXPECT_EQ(p.alpha, 0.5);
       EXPECT_EQ(p.alpha_2, 0.1);
       // A later reading's default overwrites an earlier file value. For example, "Second chances:
       // 5" still ends at 2, because "MABUSE FS second chances" (default 2) is read later, while
       // setting the later key decides. The same holds for sampling with replacement and s_i.
       EXPECT_TRUE(p.sampling_with_replacement);
       EXPECT_EQ(p.second_chances, 2);
       EXPECT_EQ(p.s_i, 5);
       // One key, "Threshold evaluation", fills both threshold fields: union sets both, while the
       // defaults differ (Majority and VOOR).
       EXPECT_EQ(p.threshold_method, tmMajority);
       EXPECT_EQ(p.threshold_method_2, tmVOOR);
       EXPECT_EQ(p.c45_trials, 1);
       // time_limit defaults to 0 and "Time limit: 3600" sets it exactly.
       EXPECT_EQ(p.time_limit, 0);
     }},
    {{"Alpha: 0.3"},
     [](const t_Parameters &p) { EXPECT_EQ(p.alpha, 0.3); EXPECT_EQ(p.alpha_2, 0.3); }},
    {{"Sampling with replacement: false"},
     [](const t_Parameters &p) { EXPECT_TRUE(p.sampling_with_replacement); }},
    {{"ML-k'sNN sampling with replacement: false"},
     [](const t_Parameters &p) { EXPECT_FALSE(p.sampling_with_replacement); }},
    {{"Second chances: 5"}, [](const t_Parameters &p) { EXPECT_EQ(p.second_chances, 2); }},
    {{"MABUSE FS second chances: 4"},
     [](const t_Parameters &p) { EXPECT_EQ(p.second_chances, 4); }},
    {{"BalanceCascade s_i: 9"}, [](const t_Parameters &p) { EXPECT_EQ(p.s_i, 5); }},
    {{"EasyEnsemble s_i: 9"}, [](const t_Parameters &p) { EXPECT_EQ(p.s_i, 9); }},
    {{"GGA mutation: 0.3"},
     [](const t_Parameters &p) {
       // One key fills both mutation fields.
       EXPECT_EQ(p.gga_mutation, 0.3);
       EXPECT_EQ(p.fs_gga_mutation, 0.3);
     }},
    {{"Threshold evaluation: union"}, [](const t_Parameters &p) {
       EXPECT_EQ(p.threshold_method, tmUnion);
       EXPECT_EQ(p.threshold_method_2, tmUnion);
     }},
    {{"k-NN k: 3"}, [](const t_Parameters &p) { EXPECT_EQ(p.k, 3); }},
    {{"Classifier: SVM"}, [](const t_Parameters &p) {
       // With one round, rule 29 leaves the boosting classifier equal to the classifier.
       EXPECT_EQ(p.classifier, clSVM);
       EXPECT_EQ(p.boosting_classifier, clSVM);
     }},
    {{"Random selection ratio: 0.4", "Random IS algorithm: true",
      "Maximum number of thresholds: 6"}, [](const t_Parameters &p) {
       // Each of these keys fills a pair of fields with the same value.
       EXPECT_EQ(p.random_selection_ratio, 0.4);
       EXPECT_EQ(p.random_selection_ratio_2, 0.4);
       EXPECT_TRUE(p.random_is_algorithm && p.random_is_algorithm_2);
       EXPECT_EQ(p.max_n_thresholds, 6);
       EXPECT_EQ(p.max_n_thresholds_2, 6);
     }},
    {{"Duplicate instances with noise: true"},
     [](const t_Parameters &p) { EXPECT_TRUE(p.duplicate_instances); }},
    {{"Duplicate instances: false", "Duplicate instances with noise: false"},
     [](const t_Parameters &p) { EXPECT_FALSE(p.duplicate_instances); }},
    {{"Time limit: 3600"}, [](const t_Parameters &p) { EXPECT_EQ(p.time_limit, 3600); }},
    {{"Trials: 4"}, [](const t_Parameters &p) { EXPECT_EQ(p.c45_trials, 4); }},
    // An unknown name keeps the default; the echo has the catalogue's spelling.
    {{"ml instance selection algorithm: deis", "Merge method: Quorum"}, [](const t_Parameters &p) {
       // Both the key and the value are matched regardless of case. "Quorum" ends as
       // QuorumSensing.
       EXPECT_EQ(p.ml_instance_selection, misDEIS);
       EXPECT_EQ(p.merge_method, mgQuorumSensing);
     }},
  };
  for (auto &c : cases) {
    t_LoadRun loaded = Load(c.lines);
    // Failures are labelled with the case's first line.
    SCOPED_TRACE(c.lines.empty() ? "(empty file)" : c.lines[0]);
    c.check(*loaded.p);
  }
  t_LoadRun loaded = Load({"ml instance selection algorithm: deis", "Merge method: Quorum"});
  std::vector<std::string> echo = loaded.Echo();
  // The echo uses the catalogue's spelling of the key and the enumeration name, with no " (*)"
  // mark because the file set them.
  EXPECT_NE(std::find(echo.begin(), echo.end(), "ML instance selection algorithm = DEIS"),
            echo.end());
  EXPECT_NE(std::find(echo.begin(), echo.end(), "Merge method = QuorumSensing"), echo.end());
  // Collects every echo line for Alpha; the key is read three times, with defaults 0.5, 0.75 and
  // 0.1 in that order.
  std::vector<std::string> alpha;
  for (const std::string &line : Load({}).Echo())
    if (line.rfind("Alpha = ", 0) == 0)
      alpha.push_back(line);
  EXPECT_EQ(alpha, (std::vector<std::string>{"Alpha = 0.500000 (*)", "Alpha = 0.750000 (*)",
                                             "Alpha = 0.100000 (*)"}));
}

TEST_F(CatalogueTest, SetDefaultsMatchesLoadingAnEmptyFile)
{
  std::unique_ptr<t_Parameters> defaults(new t_Parameters());
  // Builds the record without any file, for comparison with a loaded empty file.
  SetDefaultsParameterValues(defaults.get());
  EXPECT_EQ(defaults->gamma, 1);
  EXPECT_EQ(defaults->subpopulation_chc_min_distance_factor, 8);
  EXPECT_EQ(defaults->ga_classifier, clC45);
  t_LoadRun loaded = Load({});
  // memcmp compares every byte, padding included. Any field left different, out_file among them,
  // would make the records unequal.
  loaded.p->out_file = NULL;
  EXPECT_EQ(memcmp(defaults.get(), loaded.p.get(), sizeof(t_Parameters)), 0);
}

// ---------------------------------------------------------------------------
// Consistency rules.

namespace {
// notices and record are compared exactly. check inspects the corrected record, and NoCheck is
// used where only the printed text matters.
struct t_RuleCase {
  const char *rule;
  std::vector<std::string> lines;
  const char *notices;  // standard output, exactly
  const char *record;   // output file after the echo, exactly
  std::function<void(const t_Parameters &)> check;
};
}  // namespace

static void NoCheck(const t_Parameters &) {}

TEST_F(CatalogueTest, RulesCorrectTheRecordWithTheirNoticesAndRecordLines)
{
  t_RuleCase cases[] = {
    {"1: whole selections may use negative indices",
     {"ML instance selection algorithm: CooperativeCoevolution",
      "ML CC allow negative subpopulation individual index: true"},
     "", "", [](const t_Parameters &p) { EXPECT_TRUE(p.ml_cc_allow_negative_index); }},
    {"2: RNN sets k", {"Instance selection algorithm: RNN", "k-NN k: 5"}, "",
     "k set to 1\nResampling => TRUE\n",
     [](const t_Parameters &p) { EXPECT_EQ(p.k, 1); EXPECT_TRUE(p.resampling); }},
    {"2, 18: IB3", {"Instance selection algorithm: IB3", "k-NN k: 5", "Resampling: false"}, "",
     "k set to 1\nResampling => TRUE\nk => 1\n",
     [](const t_Parameters &p) { EXPECT_EQ(p.k, 1); EXPECT_TRUE(p.resampling); }},
    {"2: PSA with k 3", {"Instance selection algorithm: PSA", "k-NN k: 3"}, "", "",
     [](const t_Parameters &p) { EXPECT_EQ(p.k, 3); }},
    {"4: FloatBoost",
     {"Instance selection algorithm: BoostBased", "Boosting-Based IS ensemble method: FloatBoost"},
     "", "", [](const t_Parameters &p) { EXPECT_EQ(p.search_heuristic, hsSFFS); }},
    {"4: ReweightBoost",
     {"Instance selection algorithm: BoostBased",
      "Boosting-Based IS ensemble method: ReweightBoost", "Heuristic search: SBS"},
     "", "", [](const t_Parameters &p) { EXPECT_EQ(p.search_heuristic, hsSFS); }},
    // The search's own key decides; its default, MultiBoost, passes, and
    // "Ensemble method" (default NoBoost) is not read.
    {"4: the search's defaults", {"Instance selection algorithm: BoostBased"}, "", "",
     [](const t_Parameters &p) {
       // With no ensemble key given, the search ends as SFS. FloatBoost gives SFFS, ReweightBoost
       // replaces SBS with SFS, and NoBoost keeps the SBS that was set.
       EXPECT_EQ(p.boost_is_ensemble_method, emMultiBoost);
       EXPECT_EQ(p.search_heuristic, hsSFS);
     }},
    {"4: NoBoost leaves the weights",
     {"Instance selection algorithm: BoostBased", "Boosting-Based IS ensemble method: NoBoost",
      "Heuristic search: SBS"},
     "", "", [](const t_Parameters &p) { EXPECT_EQ(p.search_heuristic, hsSBS); }},
    {"4: ensemble of the democratic selection not read",
     {"Instance selection algorithm: BoostBased", "Ensemble method: FloatBoost",
      "Heuristic search: SBS"},
     "", "", [](const t_Parameters &p) { EXPECT_EQ(p.search_heuristic, hsSBS); }},
    {"5", {"Multi-selection of instances: true", "Instance selection algorithm: CHC"},
     "WARNING: With k=1 multi-instance selection MIGHT make no sense\n", "", NoCheck},
    {"5: not with local k+IS",
     {"Multi-selection of instances: true", "Instance selection algorithm: CHC",
      "Evolutionary local k+IS: true"},
     "", "", NoCheck},
    {"6",
     {"RNN IS+FS mutation: 0.1", "IS+FS inputs first: true", "IS+FS mutation random order: true"},
     "Inputs first IGNORED if random order\n", "", NoCheck},
    // Rule 5 runs before rule 7 sets multi-selection, rule 18 after.
    {"7", {"DE Multi-IS and k: true"},
     "WARNING: Democratic multiple-instance selection MIGHT not be implemented for this selector\n",
     "", [](const t_Parameters &p) { EXPECT_TRUE(p.multi_selection); }},
    {"8: bootstrap",
     {"Evolutionary local k: true", "Random sampling: true", "Instance selection: true",
      "External partitioning approach: true", "Feature selection: true",
      "Multi-selection of instances: true", "Local k error estimation method: bootstrap",
      "Reevaluate individuals each generation: true"},
     "WARNING: With k=1 multi-instance selection MIGHT make no sense\n", "",
     [](const t_Parameters &p) {
       // Under bootstrap the rule clears these five switches and sets two folds, while
       // reevaluation stays on. The multi-selection warning still appears in the notices for this
       // case.
       EXPECT_FALSE(p.random_sampling || p.instance_selection || p.external_partitioning_approach ||
                    p.feature_selection || p.multi_selection);
       EXPECT_EQ(p.folds_for_training_error_estimation, 2);
       EXPECT_TRUE(p.reevaluate_individuals_each_generation);
     }},
    {"8: leave one out",
     {"Evolutionary local k: true", "Local k error estimation method: Leave One Out",
      "Reevaluate individuals each generation: true", "Local k memetic mutation ratio: 0.5",
      "Evolutionary scheme: GGA"},
     "", "", [](const t_Parameters &p) {
       // Under leave-one-out, reevaluation is turned off and ten folds are used. A memetic ratio
       // with the GGA scheme is accepted, while SSGA is fatal.
       EXPECT_FALSE(p.reevaluate_individuals_each_generation);
       EXPECT_EQ(p.folds_for_training_error_estimation, 10);
     }},
    {"9", {"Evolutionary local k+IS: true", "Evolutionary local k: true", "Optimal local k: true",
           "Random sampling: true", "Feature selection: true", "Add IS mutation: 0.2",
           "RNN standard mutation: 0.2", "MSS mutation: 0.2", "IB3 mutation: 0.2",
           "ICF mutation: 0.2", "DROP3 mutation: 0.2", "RNN IS mutation: 0.2"},
     "", "", [](const t_Parameters &p) {
       // Local k+IS clears the other local-k mode, sampling and feature selection, and zeroes six
       // IS mutation rates. The RNN IS mutation keeps its 0.2.
       EXPECT_FALSE(p.evolutionary_local_k || p.random_sampling || p.feature_selection);
       EXPECT_EQ(p.add_is_mutation + p.rnn_standard_mutation + p.mss_mutation + p.ib3_mutation +
                   p.icf_mutation + p.drop3_mutation, 0);
       EXPECT_EQ(p.rnn_is_mutation, 0.2);
     }},
    {"10", {"Optimal local k: true", "Populate for optimal k: true", "Instance selection: true",
            "Multi-selection of instances: true", "Instance selection algorithm: CHC"},
     "WARNING: With k=1 multi-instance selection MIGHT make no sense\n", "",
     [](const t_Parameters &p) {
       // Optimal local k clears populating, instance selection and multi-selection. The
       // multi-selection warning is still printed.
       EXPECT_FALSE(p.populate_for_optimal_k || p.instance_selection || p.multi_selection);
     }},
    {"12", {"Performance measure: auROC", "Local k alpha margin: 0.4"},
     "For auROC estimation margin weight is set to 0\n", "",
     [](const t_Parameters &p) { EXPECT_EQ(p.local_k_alpha_margin, 0); }},
    {"12: other measure", {"Local k alpha margin: 0.4"}, "", "",
     [](const t_Parameters &p) { EXPECT_EQ(p.local_k_alpha_margin, 0.4); }},
    {"14", {"Use all data: true", "Feature selection: true", "Instance selection: true"}, "", "",
     [](const t_Parameters &p) { EXPECT_FALSE(p.feature_selection || p.instance_selection); }},
    {"15", {"CHC wrapper: SVM", "Democratic evaluation of threshold with CV: true"}, "", "",
     [](const t_Parameters &p) { EXPECT_FALSE(p.democratic_evaluation_with_cv); }},
    {"15: k-NN wrapper", {"Democratic evaluation of threshold with CV: true"}, "", "",
     [](const t_Parameters &p) { EXPECT_TRUE(p.democratic_evaluation_with_cv); }},
    {"16", {"CHC wrapper: SVM", "Instance selection algorithm: CHC"},
     "WARNING: CHC wrapper and votes evaluator differ\n", "", NoCheck},
    {"17", {"Huge dataset: true", "External partitioning approach: true",
            "Internal partitioning method: Board", "External partitioning method: kMeans"},
     "", "", [](const t_Parameters &p) {
       // A huge dataset forces both partitioning methods to random, whatever the file chose.
       EXPECT_EQ(p.internal_partitioning_method, pRANDOM);
       EXPECT_EQ(p.external_partitioning_method, pRANDOM);
     }},
    {"18: multi-selection with CHC leaves resampling",
     {"Multi-selection of instances: true", "Instance selection algorithm: CHC",
      "Resampling: false", "k-NN k: 3"},
     "", "", [](const t_Parameters &p) { EXPECT_FALSE(p.resampling); }},
    {"18: MSS under multi-selection",
     {"Multi-selection of instances: true", "Instance selection algorithm: MSS", "k-NN k: 4"},
     "WARNING: With k=1 multi-instance selection MIGHT make no sense\n"
     "WARNING: Democratic multiple-instance selection MIGHT not be implemented for this selector\n",
     "k set to 1\nResampling => TRUE\nk => 1\n", NoCheck},
    {"19: Bagging", {"Ensemble method: Bagging", "T: 5", "Resampling: false"}, "",
     "Resampling => TRUE (bagging method)\n",
     [](const t_Parameters &p) { EXPECT_TRUE(p.resampling); }},
    {"19: Wagging", {"Ensemble method: Wagging", "T: 5", "Instance selection algorithm: CHC"}, "",
     "Resampling => FALSE\n", [](const t_Parameters &p) { EXPECT_FALSE(p.resampling); }},
    {"19: RandomSubsampling", {"Ensemble method: RandomSubsampling", "T: 5", "Resampling: false"},
     "", "Resampling => TRUE (random subsampling)\n",
     [](const t_Parameters &p) { EXPECT_TRUE(p.resampling); }},
    {"20", {"Use consider list: true"}, "Resampling => FALSE (consider list is true)\n", "",
     [](const t_Parameters &p) { EXPECT_FALSE(p.resampling); }},
    {"21", {"Instance selection algorithm: ICF"}, "", "Filter noise => TRUE (ICF)\n",
     [](const t_Parameters &p) { EXPECT_TRUE(p.filter_noise); }},
    {"21: filter already on", {"Instance selection algorithm: ICF", "Filter noise: true"}, "", "",
     [](const t_Parameters &p) { EXPECT_TRUE(p.filter_noise); }},
    {"22: odd", {"Individuals: 7"}, "", "",
     [](const t_Parameters &p) { EXPECT_EQ(p.individuals, 8); }},
    {"22: even", {"Individuals: 8"}, "", "",
     [](const t_Parameters &p) { EXPECT_EQ(p.individuals, 8); }},
    {"22: largest", {"Individuals: 99999999999"}, "", "",
     [](const t_Parameters &p) { EXPECT_EQ(p.individuals, INT_MAX - 1); }},
    // With a partition on, rule 28 keeps the ensemble and prints nothing.
    {"23", {"Internal partitioning approach: true", "Ensemble method: FloatBoost"},
     "WARNING: FloatBoost does not use internal partitioning for weight updating\n", "",
     [](const t_Parameters &p) { EXPECT_EQ(p.ensemble_method, emFloatBoost); }},
    {"24", {"External partitioning approach: true", "Update w iterations: 5",
            "Threshold evaluation iterations: 4"},
     "", "", [](const t_Parameters &p) {
       // External partitioning caps both iteration counts at 1.
       EXPECT_EQ(p.update_w_iterations, 1);
       EXPECT_EQ(p.threshold_evaluation_iterations, 1);
     }},
    {"27: undersampling off for cascades",
     {"Ensemble method: EasyEnsemble", "T: 5", "Random undersampling: true",
      "Random undersampling for training: true"},
     "Random undersampling deactivated for BalanceCascade, EasyEnsemble or AsymmetricAdaBoost\n",
     "", [](const t_Parameters &p) {
       // Cascade ensembles turn plain random undersampling off with a notice, but keep the
       // training variant.
       EXPECT_FALSE(p.random_undersampling);
       EXPECT_TRUE(p.random_undersampling_for_training);
     }},
    {"27: undersampling for training off",
     {"Random undersampling: true", "Random undersampling for training: true"}, "", "",
     [](const t_Parameters &p) {
       // Without such an ensemble, the training variant is cleared instead, and silently.
       EXPECT_TRUE(p.random_undersampling);
       EXPECT_FALSE(p.random_undersampling_for_training);
     }},
    {"27: GA with a C4.5 evaluator", {"Feature selection algorithm: GA", "Evaluator: ELM"}, "", "",
     NoCheck},
    {"28", {"Ensemble method: AdaBoost"},
     "WARNING: Ensemble method makes no sense with T = 1 and no partitions, IGNORED\n", "",
     [](const t_Parameters &p) { EXPECT_EQ(p.ensemble_method, emNoBoost); }},
    {"28: MABUSE keeps the ensemble",
     {"Ensemble method: AdaBoost", "Feature selection algorithm: MABUSE"},
     "", "", [](const t_Parameters &p) { EXPECT_EQ(p.ensemble_method, emAdaBoost); }},
    {"29: quiet", {"Classifier: SVM", "T: 5", "Ensemble method: AdaBoost", "Verbose: 0"}, "", "",
     [](const t_Parameters &p) {
       // With no votes evaluator key, the boosting classifier is corrected to k-NN while the
       // classifier stays SVM. At Verbose 0 no notice is printed.
       EXPECT_EQ(p.boosting_classifier, clkNN);
       EXPECT_EQ(p.classifier, clSVM);
     }},
    {"29: verbose", {"Classifier: SVM", "T: 5", "Verbose: 1", "Votes evaluator classifier: DT"},
     "Votes evaluator and boosting classifier must be the same, CORRECTED\n", "",
     [](const t_Parameters &p) { EXPECT_EQ(p.boosting_classifier, clDT); }},
    {"29: one round", {"Classifier: SVM", "Verbose: 1"}, "", "",
     [](const t_Parameters &p) { EXPECT_EQ(p.boosting_classifier, clSVM); }},
    {"30", {"Coefficient as geometric mean: true", "Coefficient as harmonic mean: true"},
     "WARNING: Geometric mean and harmonic mean cannot be both true\n", "", NoCheck},
    {"32, 33: factor set by hand",
     {"Subpopulations CHC initialization probability: 0",
      "Subpopulation CHC minimum distance factor: 5", "ML-kNN k: 1"},
     "", "", [](const t_Parameters &p) { EXPECT_EQ(p.subpopulation_chc_min_distance_factor, 5); }},
    {"33: tiny probability", {"Subpopulations CHC initialization probability: 1e-300"}, "", "",
     [](const t_Parameters &p) { EXPECT_EQ(p.subpopulation_chc_min_distance_factor, INT_MAX); }},
  };
  // Each case is checked for exact notices, exact record lines and the record. The rule 22 cases
  // show odd counts rounded up (7 to 8) and 99999999999 ending at INT_MAX - 1. The rule 33 case
  // shows a tiny probability giving a factor of INT_MAX.
  for (auto &c : cases) {
    SCOPED_TRACE(std::string("rule ") + c.rule);
    t_LoadRun loaded = Load(c.lines);
    EXPECT_EQ(loaded.notices, c.notices);
    EXPECT_EQ(loaded.Record(), c.record);
    c.check(*loaded.p);
  }
}

// A regular expression that matches the text literally.
static std::string Literal(const std::string &text)
{
  // Puts a backslash before each regular-expression metacharacter. For example, "(ICF)" becomes
  // "\(ICF\)"; newlines are not escaped.
  std::string pattern;
  for (char c : text) {
    if (strchr("\\^$.|?*+()[]{}", c) != NULL)
      pattern += '\\';
    pattern += c;
  }
  return pattern;
}

namespace {
// code is the expected exit code, and message is the text expected after the error-code name and
// ": ".
struct t_FatalCase {
  const char *rule;
  std::vector<std::string> lines;
  int code;
  const char *message;
};
}  // namespace

TEST_F(CatalogueTest, RulesRefuseInconsistentSettings)
{
  const char *negative_indices = "Partial cooperative selection cannot evolve with negative "
                                 "subpopulations";
  // Partial cooperative selection, which every rule 1 case builds on.
  std::vector<std::string> partial = {"ML instance selection algorithm: CooperativeCoevolution",
                                      "ML instance selection per label: true"};
  // Takes the base lines by value, so each case gets its own copy with one line appended.
  auto with = [&](std::vector<std::string> lines, const std::string &line) {
    lines.push_back(line);
    return lines;
  };
  t_FatalCase cases[] = {
    {"1", with(partial, "ML CC allow negative subpopulation individual index: true"), 6,
     negative_indices},
    {"1", with(partial, "ML CC memetic mutation: 0.01"), 6, negative_indices},
    {"1", with(partial, "ML CC local optimization of best individual: true"), 6, negative_indices},
    {"1", with(partial, "ML CC memetic mutation for subpopulations: 0.5"), 6, negative_indices},
    {"2", {"Instance selection algorithm: PSA"}, 6, "Bad k for PSA"},
    {"2", {"Instance selection algorithm: PSA", "k-NN k: -1"}, 6, "Bad k for PSA"},
    {"3", {"Huge dataset: true"}, 6, "Huge dataset must be stratified"},
    {"4",
     {"Instance selection algorithm: BoostBased", "Boosting-Based IS ensemble method: Bagging"},
     6,
     "Boost based instance selection only implemented for AdaBoost, FloatBoost or MultiBoost"},
    {"8", {"Evolutionary local k: true", "Local k memetic mutation ratio: 0.5",
           "Evolutionary scheme: SSGA"},
     6, "No memetic mutation with CHC or SS genetic algorithms"},
    {"9", {"Evolutionary local k: true", "Optimal local k: true"}, 6,
     "Evolutionary and optimal local k incompatible"},
    {"10", {"Optimal local k: true", "Minimum local k: 0"}, 6,
     "Optimal local k minimum must be at least 1"},
    {"11", {"External partitioning approach: true", "Democratic approach: true"}, 6,
     "Stratified and democratic approaches incompatible, choose one"},
    {"13", {"Symmetric k-NN: true", "k-NN with weighted votes: true"}, 6,
     "Weighted votes and symmetric k-NN are incompatible"},
    {"18", {"Instance selection algorithm: RANDOM", "Ensemble method: Bagging", "T: 5"}, 6,
     "Random algorithm only make sense with boosting"},
    {"19", {"Ensemble method: Wagging", "T: 5", "Instance selection algorithm: DROP2"}, 6,
     "Wagging not valid without weights"},
    {"20", {"Use consider list: true", "Instance selection algorithm: MSS"}, 6,
     "Consider list only implemented for CNN, Drop3, CHC and ICF"},
    {"20", {"Use consider list: true", "Ensemble method: Wagging", "T: 5",
            "Instance selection algorithm: CHC"},
     6, "Wagging not compatible with consider list"},
    {"20", {"Use consider list: true", "Internal partitioning approach: true"}, 6,
     "Consider list and partitioning approach are incompatibles"},
    {"25", {"Add k neighbors: 2", "Boosting resampling method: WithReplacement"}, 6,
     "Add k and sampling with replacement are incompatible"},
    {"26", {"Ensemble implementation: Reweighting"}, 6, "Reweighting not yet implemented"},
    {"26", {"Use validation data for votes threshold: true"}, 6,
     "Use of validation data not yet implemented"},
    {"27", {"Feature selection algorithm: GA", "Evaluator: k-NN"}, 6,
     "LoadGlobalParameters: Inconsistency between classifier and evaluator\n"},
    {"27", {"Feature selection algorithm: GA", "Evaluator: SVM"}, 6,
     "LoadGlobalParameters: Inconsistency between classifier and evaluator\n"},
    {"31", {"Maximum training set size: 100", "Feature selection: true"}, 1,
     "More than one training set for feature selection"},
    {"32", {"ML-kNN k: -3"}, 6, "ML-kNN k <= 0"},
    {"33", {"Subpopulations CHC initialization probability: 0"}, 6,
     "Subpopulation CHC minimum distance factor must be at least 1"},
    {"33", {"Subpopulations CHC initialization probability: 2.5"}, 6,
     "Subpopulation CHC minimum distance factor must be at least 1"},
    {"33", {"Subpopulation CHC minimum distance factor: 0"}, 6,
     "Subpopulation CHC minimum distance factor must be at least 1"},
  };
  // Each case runs in its own expected death, so the fixture's files are rewritten per case.
  for (auto &c : cases) {
    // The last line is usually the one that makes the case fatal, so it labels the failure.
    SCOPED_TRACE(std::string("rule ") + c.rule + ": " + c.lines.back());
    std::string name = ErrorCodeName(c.code);
    // The pattern ends in "\n$", so the message must end the output. The two rule 27 messages
    // already end in a newline, so they expect one empty line at the end.
    EXPECT_FATAL(LoadAndDie(c.lines), c.code, Literal(name + ": " + c.message) + "\n$");
  }
}

// The refusal comes after the whole echo and its closing separators.
TEST_F(CatalogueTest, FatalRuleLeavesTheWholeEchoInTheOutputFile)
{
  // The child must write into this fixture's directory: fork it rather than
  // re-run the test (nothing here has started threads).
  std::string style = ::testing::GTEST_FLAG(death_test_style);
  ::testing::GTEST_FLAG(death_test_style) = "fast";
  // Fails rule 32 with code 6, whose message begins "Invalid arguments". The fast style forks the
  // child so that it writes dir/out in this fixture's directory.
  EXPECT_FATAL(LoadAndDie({"ML-kNN k: 0"}), 6, "^Invalid arguments: ML-kNN k <= 0\n$");
  // Reads the output file the dead child left behind; only output and its parsers are used.
  t_LoadRun loaded;
  loaded.output = ReadWholeFile(dir + "/out");
  std::vector<std::string> echo = loaded.Echo();
  // The echo is complete: one line per catalogue reading, written before the refusal.
  EXPECT_EQ(echo.size(), (size_t)catalogue_size);
  // The set value is echoed as given, and nothing follows the closing separators.
  EXPECT_NE(std::find(echo.begin(), echo.end(), "ML-kNN k = 0"), echo.end());
  EXPECT_EQ(loaded.Record(), "");

  // A probability of 0 also ends the load; the factor's echoed default in that run is 0.
  EXPECT_FATAL(LoadAndDie({"Subpopulations CHC initialization probability: 0"}), 6,
               "Subpopulation CHC minimum distance factor must be at least 1");
  loaded.output = ReadWholeFile(dir + "/out");
  echo = loaded.Echo();
  const char *factor = "Subpopulation CHC minimum distance factor = 0 (*)";
  EXPECT_NE(std::find(echo.begin(), echo.end(), factor), echo.end());
  ::testing::GTEST_FLAG(death_test_style) = style;
}

// ---------------------------------------------------------------------------
// The template parameter file.

static std::string GeneratedTemplate()
{
  // Generates the template into an anonymous temporary stream; closing it removes the file.
  FILE *f = tmpfile();
  WriteParameterTemplate(f);
  std::string text = ReadStream(f);
  fclose(f);
  return text;
}

TEST_F(CatalogueTest, CommittedTemplateIsWhatTheCatalogueGenerates)
{
  // An empty read is reported as a missing file, before any comparison.
  std::string committed = ReadWholeFile(std::string(PROJECT_ROOT) + "/examples/template.params");
  ASSERT_FALSE(committed.empty()) << "examples/template.params is missing";
  // Exact text comparison; any difference means the committed file must be regenerated.
  EXPECT_TRUE(committed == GeneratedTemplate())
    << "examples/template.params is out of date: regenerate it with make_template";
}

// Every value equals its built-in default, field by field; the keys written
// after a '#' are exactly those echoed as defaults.
TEST_F(CatalogueTest, TemplateLoadsWithEveryValueAtItsDefault)
{
  std::string text = GeneratedTemplate();
  std::vector<std::string> lines = SplitLines(text);
  // At least one line per reading plus the header.
  ASSERT_GE(lines.size(), 600u);
  // The eleven characters after nine leading characters name the program.
  EXPECT_EQ(lines[0].substr(9, 11), "multi-label");
  std::set<std::string> unset;
  for (const std::string &line : lines) {
    // Every template line is limited to 99 characters.
    EXPECT_LE(line.size(), 99u) << line;
    size_t colon = line.find(": ");
    // A '#' followed directly by text containing ": " marks a reading left at its default; "# "
    // lines are plain comments. For example, "#Alpha: 0.5" adds Alpha.
    if (line.size() > 1 && line[0] == '#' && line[1] != ' ' && colon != std::string::npos)
      unset.insert(line.substr(1, colon - 1));
  }
  // These twelve keys are exactly the ones left commented out, so loading the template leaves them
  // at their defaults.
  EXPECT_EQ(unset, (std::set<std::string>{
                     "Sparse format", "Alpha", "Threshold evaluation", "Evaluation subset size",
                     "Votes", "C+", "C-", "GGA mutation", "GGA Mutation", "IBT alpha method",
                     "Subpopulation CHC minimum distance factor",
                     "Evaluate ML-k'sNN with leave one out"}));

  std::string path = dir + "/template.params";
  WriteWholeFile(path, text);
  // Plain new and delete pair up at the end of the test; the records themselves are not checked
  // here.
  t_Parameters *loaded = new t_Parameters(), *defaults = new t_Parameters();
  // The echo goes to an anonymous stream and is read back after loading.
  loaded->out_file = tmpfile();
  LoadGlobalParameters(loaded, path.c_str(), "multi-label");
  SetDefaultsParameterValues(defaults);
  for (int i = 0; i < catalogue_size; i++) {
    const t_CatalogueRow &row = catalogue[i];
    // Readings with no field have nothing to compare.
    if (row.field == NO_FIELD)
      continue;
    // row.field is a byte offset into t_Parameters, applied to both records.
    const char *a = (const char *)loaded + row.field, *b = (const char *)defaults + row.field;
    // Reals compare sizeof(scalar) bytes and booleans one bool. Every other non-string type
    // compares as an int.
    size_t size = row.type == ptReal ? sizeof(scalar) : row.type == ptBoolean ? sizeof(bool)
                                                                              : sizeof(int);
    // String fields are compared as C strings at the offset; their bytes after the terminator may
    // differ.
    if (row.type == ptString)
      EXPECT_STREQ(a, b) << row.key;
    else
      EXPECT_EQ(memcmp(a, b, size), 0) << row.key;
  }
  // time_limit is compared here directly as well as through the catalogue walk.
  EXPECT_EQ(loaded->time_limit, defaults->time_limit);

  std::string echo = ReadStream(loaded->out_file);
  fclose(loaded->out_file);
  // A t_LoadRun with only output filled, used just for its Echo parsing.
  t_LoadRun view;
  view.output = echo;
  std::set<std::string> echoed_default;
  for (const std::string &line : view.Echo())
    if (line.size() > 4 && line.compare(line.size() - 4, 4, " (*)") == 0)
      echoed_default.insert(line.substr(0, line.find(" = ")));
  // The keys echoed as defaults must be exactly the keys commented out in the template; every
  // other reading takes its value from the file.
  EXPECT_EQ(echoed_default, unset);
  delete loaded;
  delete defaults;
}
