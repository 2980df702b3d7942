/*
 * Tests for the results collector and the grid runner, which run as external programs: each test
 * builds files in a temporary directory, runs a command and checks what it prints, its exit status
 * and the tables it writes. Every table is read back through a Python script into one map per row,
 * keyed by the header, so the cells are the ones a csv reader sees. GridTest links the project's
 * example set and the shared emotions set into one data directory under a fake home, runs
 * tools/grid.sh there, and compares each cell against the output files the runs wrote.
 * CollectorTest hand-writes output files in the layout Write gives (settings echo, seed line,
 * body, "@Ok") and checks the table, the per-fold table, the plot and the error messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

// The results collector (mlsel-collect) and the grid runner (tools/grid.sh).

static const std::string project_root = PROJECT_ROOT;
static const std::string shared_root = std::string(SHARED_ROOT);
// The collector is run straight from the build directory, never through the grid script, in every
// CollectorTest and in the test on incomplete files.
static const std::string collector = std::string(BUILD_ROOT) + "/mlsel-collect";
// A line of 27 horizontal box-drawing characters, the separator line of output files: Echo stops
// reading settings at it, and Write frames the settings with it.
static const std::string rule = [] {
  std::string r;
  for (int i = 0; i < 27; i++)
    r += "\u2500";
  return r;
}();

// Ordered pairs rather than a map, so that the settings keep the order in which the file echoed
// them.
typedef std::vector<std::pair<std::string, std::string>> t_Pairs;

// Splits at every separator and keeps empty cells, so "a,,b" gives three cells; empty text gives
// no cells at all.
static std::vector<std::string> Split(const std::string &text, char separator)
{
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(text);
  while (std::getline(in, cell, separator))
    cells.push_back(cell);
  // getline yields no cell after a final separator, so "a,b," would give two cells; the empty
  // third cell is added here to match the header's column count.
  if (!text.empty() && text.back() == separator)
    cells.push_back("");
  return cells;
}

// The table as Python's csv module reads it, one map per row.
static std::vector<std::map<std::string, std::string>> ReadCsv(const std::string &path,
                                                               std::vector<std::string> *header)
{
  // The script prints one line per row with cells joined by '\x1f'. A failing script is recorded
  // as a failure but does not stop the test; the rows it did print are still parsed.
  t_CommandResult r = RunCommand("/usr/bin/python3 '" + project_root +
                                 "/tests/oracles/csv_cells.py' '" + path + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<std::string> lines = SplitLines(r.output);
  std::vector<std::map<std::string, std::string>> rows;
  // With no output the header is left as the caller passed it.
  if (lines.empty())
    return rows;
  *header = Split(lines[0], '\x1f');
  for (size_t i = 1; i < lines.size(); i++) {
    std::vector<std::string> cells = Split(lines[i], '\x1f');
    // A short or long row is reported; cells past the header's width are dropped, and missing
    // cells are absent from the map, so at() on them throws.
    EXPECT_EQ(cells.size(), header->size()) << "row " << i;
    std::map<std::string, std::string> row;
    for (size_t c = 0; c < cells.size() && c < header->size(); c++)
      row[(*header)[c]] = cells[c];
    rows.push_back(row);
  }
  return rows;
}

// The echo ("Key = value", first line of a key) and the seed of an output file.
static t_Pairs Echo(const std::vector<std::string> &lines)
{
  // seen keeps only the first value of a key that is echoed twice.
  t_Pairs echo;
  std::set<std::string> seen;
  size_t i = 0;
  // If the title line is absent, i ends at lines.size() and the loop below never runs, so the echo
  // is empty.
  while (i < lines.size() && lines[i] != "Parameters (* = default)")
    i++;
  // Skips the title and the rule under it, then reads up to the next rule. Lines without " = " are
  // skipped: substr(0, npos) would make the whole line the key, but the npos check keeps it out.
  for (i += 2; i < lines.size() && lines[i] != rule; i++) {
    size_t at = lines[i].find(" = ");
    std::string key = lines[i].substr(0, at);
    if (at != std::string::npos && seen.insert(key).second)
      echo.push_back({key, lines[i].substr(at + 3)});
  }
  return echo;
}

// Drops the default marker so that "1000 (*)" and "1000" compare equal; a value shorter than the
// marker is returned as it is.
static std::string Bare(const std::string &value)
{
  const std::string mark = " (*)";
  bool marked = value.size() >= mark.size() &&
                value.compare(value.size() - mark.size(), mark.size(), mark) == 0;
  return marked ? value.substr(0, value.size() - mark.size()) : value;
}

// True when the interpreter can import the module; the import's own output is merged and discarded
// with the result.
static bool Python(const char *module)
{
  return RunCommand(std::string("/usr/bin/python3 -c 'import ") + module + "' 2>&1").status == 0;
}

// ---------------------------------------------------------------------------
// A grid on the project's example set and emotions, run by tools/grid.sh.

class GridTest : public ::testing::Test {
protected:
  std::string dir;
  void SetUp() override
  {
    // Both skips happen before dir is set, so TearDown sees an empty dir and removes nothing.
    if (!FileExists(shared_root + "/data/emotions/emotions.train"))
      GTEST_SKIP() << "shared data absent";
    if (!Python("csv"))
      GTEST_SKIP() << "/usr/bin/python3 absent";
    dir = MakeTempDirectory();
    // One data directory holding both sets.
    RunCommand("mkdir -p '" + dir + "/home/data' && ln -s '" + shared_root +
               "/data/emotions' '" + project_root + "/examples/data/example' '" + dir +
               "/home/data/'");
  }
  void TearDown() override
  {
    if (!dir.empty())
      RunCommand("rm -rf '" + dir + "'");
  }
  // Two parallel jobs, the fake home for the data directory, and all output under dir/grid. The
  // three lists go in single-quoted, so any blanks separate items inside the script. Standard
  // error is merged into the result.
  t_CommandResult Grid(const std::string &sets, const std::string &params,
                       const std::string &seeds)
  {
    // The driver keeps its arrays until the process ends: no leak report.
    return RunCommand("ASAN_OPTIONS=detect_leaks=0 bash '" +
                      project_root + "/tools/grid.sh' -j 2 -b '" BUILD_ROOT "' -H '" + dir +
                      "/home' -o '" + dir + "/grid' -d '" + sets + "' -p '" + params +
                      "' -s '" + seeds + "' 2>&1");
  }
};

// Every cell of the collected table against the output files: fixed columns
// against the grid's coordinates, setting columns against the echo, figures
// against the "@" lines they came from, and no "@" line left out.
TEST_F(GridTest, TableReadsBackIntoTheFiguresOfTheOutputFiles)
{
  std::string mlknn = project_root + "/examples/mlknn.params";
  std::string chc = project_root + "/examples/chc.params";
  // Two sets by two parameter files by two seeds make the eight runs, and so the eight rows,
  // checked below.
  t_CommandResult grid = Grid("example emotions", mlknn + " " + chc, "1 2");
  ASSERT_EQ(grid.status, 0) << grid.output;

  std::vector<std::string> header;
  std::vector<std::map<std::string, std::string>> rows = ReadCsv(dir + "/grid/results.csv",
                                                                 &header);
  ASSERT_EQ(rows.size(), 8u);
  // Every table starts with these five columns in this order; setting columns come next, then
  // figures.
  std::vector<std::string> fixed = {"file", "data set", "parameters", "method", "seed"};
  ASSERT_GE(header.size(), fixed.size());
  EXPECT_EQ(std::vector<std::string>(header.begin(), header.begin() + 5), fixed);

  // The settings whose values differ between the eight files, in echo order.
  std::map<std::string, std::map<std::string, std::string>> echoes;
  std::map<std::string, std::vector<std::string>> file_lines;
  std::vector<std::string> echo_order;
  for (const auto &row : rows) {
    std::string path = row.at("file");
    // Each file is read once and kept; its lines serve both the echo and the figure lookups below.
    file_lines[path] = SplitLines(ReadWholeFile(path));
    for (auto &[key, value] : Echo(file_lines[path])) {
      // The column order is taken from the first row's file only; keys echoed by other files alone
      // are not in echo_order.
      if (path == rows[0].at("file"))
        echo_order.push_back(key);
      echoes[path][key] = value;
    }
  }
  std::vector<std::string> differing;
  for (const std::string &key : echo_order) {
    std::set<std::string> values;
    for (auto &[path, echo] : echoes)
      values.insert(Bare(echo[key]));
    // Seed differs between files but has its own fixed column, so it is not a setting column.
    if (values.size() > 1 && key != "Seed")
      differing.push_back(key);
  }
  EXPECT_GE(differing.size(), 3u);  // the selection algorithm and the search's own keys
  // The setting columns must follow the fixed ones directly, in the first file's echo order.
  std::vector<std::string> setting_columns(header.begin() + 5,
                                           header.begin() + 5 + differing.size());
  EXPECT_EQ(setting_columns, differing);

  std::map<std::string, std::set<std::string>> matched;  // lines of each file found in cells
  std::set<std::string> files;
  for (const auto &row : rows) {
    std::string path = row.at("file");
    files.insert(path);
    std::string name = path.substr(path.rfind('/') + 1);
    // Output names have four dotted parts, for example "example.mlknn.s1.out": data set, parameter
    // file, "s" plus seed, and the extension.
    std::vector<std::string> coordinates = Split(name, '.');
    ASSERT_EQ(coordinates.size(), 4u) << name;
    EXPECT_EQ(row.at("data set"), coordinates[0]);
    EXPECT_EQ(row.at("parameters"), coordinates[1]);
    EXPECT_EQ("s" + row.at("seed"), coordinates[2]);
    EXPECT_EQ(row.at("method"), "ML-kNN");
    const std::vector<std::string> &lines = file_lines[path];
    // The seed column must agree with the seed line the run itself printed.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Random seed: " + row.at("seed") + " (fixed)"),
              lines.end());
    for (const std::string &key : differing)
      EXPECT_EQ(row.at(key), echoes[path][key]) << name << ": " << key;

    // All remaining columns are figures. An empty cell means this row has no such figure and is
    // not looked up.
    for (size_t c = 5 + differing.size(); c < header.size(); c++) {
      const std::string &column = header[c], &cell = row.at(column);
      if (cell.empty())
        continue;
      // A figure is printed either bare or behind the method's name, such as "@ML-kNN Hamming Loss
      // (-): 0.2" for the column "Hamming Loss (-)"; either form counts as a match.
      std::vector<std::string> printed = {"@" + column + ": " + cell,
                                          "@" + row.at("method") + " " + column + ": " + cell};
      // Evaluation time is printed without "@" and always behind the method name.
      if (column == "evaluation time")
        printed = {row.at("method") + " evaluation time: " + cell};
      bool found = false;
      for (const std::string &line : printed)
        if (std::find(lines.begin(), lines.end(), line) != lines.end()) {
          // Matched lines are recorded so the final loop can tell which "@" lines no cell took.
          matched[path].insert(line);
          found = true;
        }
      EXPECT_TRUE(found) << name << ": " << column << " = " << cell;
    }
  }
  EXPECT_EQ(files.size(), 8u);
  for (auto &[path, lines] : file_lines)
    for (const std::string &line : lines) {
      // "@Ok" is the end marker of a complete run, not a figure, so it needs no cell.
      bool figure = !line.empty() && line[0] == '@' && line != "@Ok";
      EXPECT_TRUE(!figure || matched[path].count(line)) << path << ": no cell holds " << line;
    }
}

// Files without "@Ok" (a run stopped half way, a run that failed) are named
// on standard error and have no row; the complete ones are collected.
TEST_F(GridTest, IncompleteFilesAreReportedAndLeftOut)
{
  t_CommandResult grid = Grid("example", project_root + "/examples/mlknn.params", "1 2");
  ASSERT_EQ(grid.status, 0) << grid.output;
  std::string complete = dir + "/grid/example.mlknn.s1.out";
  std::string text = ReadWholeFile(complete);
  std::string cut = dir + "/grid/cut.out";
  // Cut just before the One-error figure, this copy lacks the later lines, including "@Ok", like a
  // run stopped half way.
  WriteWholeFile(cut, text.substr(0, text.find("@ML-kNN One-error")));
  std::string failed = dir + "/grid/failed.out";
  // A minimal parameter file; running the binary on a set named "absent" is expected to fail, yet
  // it must still leave an output file without "@Ok".
  WriteWholeFile(dir + "/params", "#########multi-label\nSeed: 1\nData directory: \"data\"\n");
  RunCommand("cd '" + dir + "' && HOME='" + dir + "/home' ASAN_OPTIONS=detect_leaks=0 " +
             MLSEL_BINARY " absent params '" + failed + "' 2>&1");
  ASSERT_TRUE(FileExists(failed));

  // Standard error goes to its own file so its text can be compared exactly. The files are given
  // complete, cut, failed, complete.
  t_CommandResult r = RunCommand("'" + collector + "' --csv '" + dir + "/table.csv' '" +
                                 complete + "' '" + cut + "' '" + failed + "' '" + dir +
                                 "/grid/example.mlknn.s2.out' 2>'" + dir + "/stderr'");
  EXPECT_EQ(r.status, 0);
  // One line per left-out file, in the order the files were given.
  EXPECT_EQ(ReadWholeFile(dir + "/stderr"), "mlsel-collect: incomplete, left out: " + cut +
                                                "\nmlsel-collect: incomplete, left out: " +
                                                failed + "\n");
  std::vector<std::string> header;
  std::vector<std::map<std::string, std::string>> rows = ReadCsv(dir + "/table.csv", &header);
  // Only the two complete files give rows, and they keep their argument order.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("file"), complete);
  EXPECT_EQ(rows[1].at("seed"), "2");
}

// A grid stopped part way resumes: complete runs are skipped untouched, the
// missing and the half-written ones run again.
TEST_F(GridTest, RestartedGridRunsOnlyWhatIsMissing)
{
  std::string params = project_root + "/examples/mlknn.params";
  t_CommandResult first = Grid("example", params, "1 2 3 4");
  ASSERT_EQ(first.status, 0) << first.output;
  std::string base = dir + "/grid/example.mlknn.s";
  std::string kept1 = ReadWholeFile(base + "1.out"), kept4 = ReadWholeFile(base + "4.out");
  // Seed 2 loses its file and seed 3 keeps only the first half of its file, so neither ends in
  // "@Ok"; seeds 1 and 4 stay complete.
  RunCommand("rm '" + base + "2.out'");
  std::string third = ReadWholeFile(base + "3.out");
  WriteWholeFile(base + "3.out", third.substr(0, third.size() / 2));

  t_CommandResult again = Grid("example", params, "1 2 3 4");
  ASSERT_EQ(again.status, 0) << again.output;
  std::vector<std::string> started;
  // The runner announces each run it starts as a line beginning "run " whose last word is the
  // run's name.
  for (const std::string &line : SplitLines(again.output))
    if (line.rfind("run ", 0) == 0)
      started.push_back(line.substr(line.rfind(' ') + 1));
  EXPECT_EQ(started, (std::vector<std::string>{"example.mlknn.s2", "example.mlknn.s3"}))
      << again.output;
  // Complete runs are skipped, so their files stay byte for byte as they were.
  EXPECT_EQ(ReadWholeFile(base + "1.out"), kept1);
  EXPECT_EQ(ReadWholeFile(base + "4.out"), kept4);
  for (int seed = 2; seed <= 3; seed++) {
    std::vector<std::string> lines = SplitLines(ReadWholeFile(base + std::to_string(seed) + ".out"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "@Ok");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Random seed: " + std::to_string(seed) + " (fixed)"),
              lines.end());
  }
  std::vector<std::string> header;
  EXPECT_EQ(ReadCsv(dir + "/grid/results.csv", &header).size(), 4u);
}

// A cross-validation over the folds mlsplit writes: one run per fold, named
// by its fold, a fold column in the table, and in the table over the folds
// the mean and sample standard deviation of each figure's per-fold values.
TEST_F(GridTest, FoldsRunOnceEachAndAverageOverFolds)
{
  std::string example = project_root + "/examples/data/example/example";
  // mlsplit is asked for three folds with seed 2 and writes them into the data directory as set
  // "cv"; the fold's test files are read below as cv-1.gen to cv-3.gen.
  t_CommandResult split = RunCommand(std::string(BUILD_ROOT) + "/mlsplit -seed 2 -folds 3 '" +
                                     example + ".train' '" + example + ".gen' '" + dir +
                                     "/home/data/cv' 2>&1");
  ASSERT_EQ(split.status, 0) << split.output;
  // -k 3 runs each fold once, so one parameter file and one seed give three runs whose names end
  // in .f1 to .f3.
  t_CommandResult grid = RunCommand("ASAN_OPTIONS=detect_leaks=0 bash '" + project_root +
                                    "/tools/grid.sh' -j 2 -b '" BUILD_ROOT "' -H '" + dir +
                                    "/home' -o '" + dir + "/grid' -d cv -k 3 -p '" +
                                    project_root + "/examples/mlknn.params' -s 4 2>&1");
  ASSERT_EQ(grid.status, 0) << grid.output;

  std::vector<std::string> header;
  std::vector<std::map<std::string, std::string>> rows = ReadCsv(dir + "/grid/results.csv",
                                                                 &header);
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_GE(header.size(), 6u);
  // The fold column comes straight after the five fixed columns.
  EXPECT_EQ(header[5], "fold");
  for (int f = 1; f <= 3; f++) {
    const auto &row = rows[f - 1];
    EXPECT_EQ(row.at("file"), dir + "/grid/cv.mlknn.s4.f" + std::to_string(f) + ".out");
    EXPECT_EQ(row.at("data set"), "cv");
    EXPECT_EQ(row.at("fold"), std::to_string(f));
    // Each run tested on its own fold: the mean number of labels of its test file.
    std::vector<std::string> gen =
      SplitLines(ReadWholeFile(dir + "/home/data/cv-" + std::to_string(f) + ".gen"));
    int flags = 0;
    // The first four lines of the test file are skipped. In each later line the '1's from the
    // first '[' on are counted as relevant labels, and the total is divided by the number of
    // counted lines.
    for (size_t i = 4; i < gen.size(); i++)
      flags += (int)std::count(gen[i].begin() + gen[i].find('['), gen[i].end(), '1');
    char actual[32];
    // Printed with two decimals, which is the form the cell is expected to hold.
    snprintf(actual, sizeof actual, "%.2f", (double)flags / (gen.size() - 4));
    EXPECT_EQ(row.at("average number of ACTUAL relevant labels"), actual) << f;
  }

  std::vector<std::string> fold_header;
  std::vector<std::map<std::string, std::string>> folds = ReadCsv(dir + "/grid/folds.csv",
                                                                  &fold_header);
  ASSERT_EQ(folds.size(), 1u);
  EXPECT_EQ(folds[0].at("data set"), "cv");
  EXPECT_EQ(folds[0].at("seed"), "4");
  EXPECT_EQ(folds[0].at("folds"), "3");
  int checked = 0;
  // Columns past the fold column are figures. Each is averaged over the three folds, and its
  // sample deviation divides the squared distances by n - 1 = 2.
  for (size_t c = 6; c < header.size(); c++) {
    double x[3], mean = 0, squares = 0;
    for (int f = 0; f < 3; f++)
      mean += (x[f] = atof(rows[f].at(header[c]).c_str())) / 3;
    for (int f = 0; f < 3; f++)
      squares += (x[f] - mean) * (x[f] - mean);
    const std::string &m = folds[0].at(header[c] + " mean"), &sd = folds[0].at(header[c] + " sd");
    // The mean's tolerance scales with its size, so large figures such as times are compared
    // relatively.
    EXPECT_NEAR(atof(m.c_str()), mean, 1e-12 * (1 + std::fabs(mean))) << header[c];
    EXPECT_NEAR(atof(sd.c_str()), std::sqrt(squares / 2), 1e-12) << header[c];
    checked++;
  }
  // More than twenty figure columns must have had their mean and deviation checked, so a table
  // with few columns cannot pass.
  EXPECT_GT(checked, 20);
}

// ---------------------------------------------------------------------------
// Hand-written output files.

class CollectorTest : public ::testing::Test {
protected:
  std::string dir;
  void SetUp() override
  {
    if (!Python("csv"))
      GTEST_SKIP() << "/usr/bin/python3 absent";
    dir = MakeTempDirectory();
  }
  void TearDown() override
  {
    if (!dir.empty())
      RunCommand("rm -rf '" + dir + "'");
  }
  // An output file: the echo of the given settings, the seed line, the body
  // and the end marker.
  std::string Write(const std::string &name, const std::string &settings, int seed,
                    const std::string &body)
  {
    std::string path = dir + "/" + name;
    // Title, rule, the settings, then two rules, the seed line, the body and the end marker. Echo
    // reads exactly the settings lines, and the seed line has the same form as a real run's.
    WriteWholeFile(path, "Parameters (* = default)\n" + rule + "\n" + settings + rule + "\n" +
                             rule + "\nRandom seed: " + std::to_string(seed) + " (fixed)\n" +
                             body + "@Ok\n");
    return path;
  }
  t_CommandResult Collect(const std::string &arguments)
  {
    // Runs inside dir so that relative file and table names in the arguments resolve there; the
    // program's errors are merged into the output.
    return RunCommand("cd '" + dir + "' && '" + collector + "' " +
                      arguments + " 2>&1");
  }
};

// Method blocks of both formats: the methods of an mlsel run, whose figures
// carry the method's title (and "Training" before it for the training set),
// and the "@ok" blocks of the single-label report, named by their evaluation
// time line, whose training-set and cross-validation figures carry other
// titles or none. Figures outside the blocks repeat on each row.
TEST_F(CollectorTest, MethodBlocksOfBothFormatsBecomeRows)
{
  // An mlsel-style file with two methods, ML-kNN and BR, each starting at its evaluation-time
  // line. Instances, Reduction and Total time lie outside the method blocks and are expected on
  // both rows; the second "CV best ML-kNN k" is expected only on the BR row.
  Write("yeast.ml.out",
        "Data directory = \"data\"\nTypify = false (*)\nGenerations = 1000 (*)\n"
        "Evaluate ML with ML-kNN = true\n",
        4,
        "@Instances: 2417\n@Reduction: 0.000000\nSelected instances: 10/10\n"
        "@CV best ML-kNN k: 7\n@Training ML-kNN Hamming Loss (-): 0.100000\n"
        "ML-kNN evaluation time: 1\n@ML-kNN Hamming Loss (-): 0.200000\n"
        "@CV best ML-kNN k: 9\nBR evaluation time: 3\n@BR Hamming Loss (-): 0.300000\n"
        "@Total time: 4\n");
  // A single-label report whose blocks end at "@ok". The method comes from the evaluation-time
  // line, so the second block is "wine XGBoost". Its figures appear with the method name stripped,
  // the training figure under "Training Accuracy", and "Exact auROC" keeps all its digits.
  Write("wine.sl.out",
        "Data directory = \"data\"\nTypify = false\nGenerations = 50\n"
        "Evaluate with k-NN = true\n",
        3,
        "@Instances: 178\n@k-NN Training Accuracy: 0.990000\nk-NN Training contingency table\n"
        "@k-NN Accuracy: 0.950000\n@k-NN Kappa: 0.920000\n@CV k: 5\n@k-NN auROC: 0.970000\n"
        "@k-NN Exact auROC: 0.975123456789012\n"
        "k-NN evaluation time: 2\n@ok\n@XGBoost Training Accuracy: 1.000000\n"
        "@wine XGBoost Accuracy: 0.930000\n@wine XGBoost Average margin: 0.300000\n"
        "wine XGBoost evaluation time: 7\n@ok\n@Total time: 9\n");
  // Two methods per file give four rows: yeast ML-kNN, yeast BR, wine k-NN, wine XGBoost.
  t_CommandResult r = Collect("--csv table.csv yeast.ml.out wine.sl.out");
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::string> header;
  std::vector<std::map<std::string, std::string>> rows = ReadCsv(dir + "/table.csv", &header);
  ASSERT_EQ(rows.size(), 4u);

  // Settings: only those whose values differ, defaults marked as echoed.
  std::vector<std::string> settings(header.begin() + 5, header.begin() + 8);
  EXPECT_EQ(settings, (std::vector<std::string>{"Generations", "Evaluate ML with ML-kNN",
                                                "Evaluate with k-NN"}));
  struct t_Cell {
    int row;
    const char *column, *value;
  } cells[] = {
      {0, "data set", "yeast"}, {0, "parameters", "ml"}, {0, "method", "ML-kNN"},
      {0, "seed", "4"}, {0, "Generations", "1000 (*)"}, {0, "Evaluate with k-NN", ""},
      {0, "Instances", "2417"}, {0, "Reduction", "0.000000"}, {0, "CV best ML-kNN k", "7"},
      {0, "Training Hamming Loss (-)", "0.100000"}, {0, "evaluation time", "1"},
      {0, "Hamming Loss (-)", "0.200000"}, {0, "Total time", "4"},
      {1, "method", "BR"}, {1, "Instances", "2417"}, {1, "CV best ML-kNN k", "9"},
      {1, "Training Hamming Loss (-)", ""}, {1, "evaluation time", "3"},
      {1, "Hamming Loss (-)", "0.300000"}, {1, "Total time", "4"},
      {2, "data set", "wine"}, {2, "method", "k-NN"}, {2, "seed", "3"},
      {2, "Generations", "50"}, {2, "Evaluate with k-NN", "true"},
      {2, "Evaluate ML with ML-kNN", ""}, {2, "Instances", "178"},
      {2, "Training Accuracy", "0.990000"}, {2, "Accuracy", "0.950000"},
      {2, "Kappa", "0.920000"}, {2, "CV k", "5"}, {2, "auROC", "0.970000"},
      {2, "Exact auROC", "0.975123456789012"},
      {2, "evaluation time", "2"}, {2, "Total time", "9"}, {2, "Hamming Loss (-)", ""},
      {3, "method", "wine XGBoost"}, {3, "Instances", "178"},
      {3, "Training Accuracy", "1.000000"}, {3, "Accuracy", "0.930000"},
      {3, "Average margin", "0.300000"}, {3, "Kappa", ""}, {3, "CV k", ""},
      {3, "evaluation time", "7"}, {3, "Total time", "9"},
  };
  for (const t_Cell &cell : cells) {
    ASSERT_TRUE(rows[cell.row].count(cell.column)) << "no column " << cell.column;
    EXPECT_EQ(rows[cell.row].at(cell.column), cell.value)
        << "row " << cell.row << ", " << cell.column;
  }
}

static void ExpectPng(const std::string &path, const std::string &project)
{
  std::string png = ReadWholeFile(path);
  ASSERT_GE(png.size(), 24u) << path;
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Reads four bytes at the offset as a big-endian unsigned number, the way PNG stores chunk
  // fields.
  auto big_endian = [&](size_t at) {
    return (unsigned char)png[at] << 24 | (unsigned char)png[at + 1] << 16 |
           (unsigned char)png[at + 2] << 8 | (unsigned char)png[at + 3];
  };
  // After the 8-byte signature and the 4-byte chunk length, the first chunk's type sits at offset
  // 12 and is followed by its width and height.
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(big_endian(16), 800);
  EXPECT_EQ(big_endian(20), 500);
  // The Python script decodes the image and prints its width, height and the number of distinct
  // colours.
  t_CommandResult decoded = RunCommand("/usr/bin/python3 '" + project +
                                       "/tests/oracles/png_check.py' '" + path + "' 2>&1");
  ASSERT_EQ(decoded.status, 0) << decoded.output;
  std::istringstream figures(decoded.output);
  int width, height, colours;
  figures >> width >> height >> colours;
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 500);
  EXPECT_GT(colours, 10);  // bars or lines, axes and text on the background
}

// The plotted points: the mean and sample standard deviation of the figure
// over the seeds, per data set and method with the parameters (bars) or per
// data set, method and value of the x column (lines).
TEST_F(CollectorTest, PlotDrawsMeansOverSeedsIntoAPng)
{
  if (!Python("matplotlib"))
    GTEST_SKIP() << "matplotlib absent";
  // Seeds 1 and 2 of e.a, one run of e.b with other generations, and one run of set y, so groups
  // of one and of two runs are both plotted.
  struct t_Run {
    const char *name;
    int generations, seed;
    const char *loss;
  } runs[] = {{"e.a.s1.out", 10, 1, "0.200000"}, {"e.a.s2.out", 10, 2, "0.400000"},
              {"e.b.s1.out", 20, 1, "0.500000"}, {"y.a.s1.out", 10, 1, "0.250000"}};
  std::string files;
  for (const t_Run &run : runs) {
    Write(run.name, "Generations = " + std::to_string(run.generations) + "\n", run.seed,
          std::string("ML-kNN evaluation time: 0\n@ML-kNN Hamming Loss (-): ") + run.loss +
              "\n@Total time: 0\n");
    files += std::string(" ") + run.name;
  }
  // Sample deviation of 0.2 and 0.4.
  std::string deviation = std::to_string(std::sqrt(0.02)).substr(0, 8);
  struct t_Case {
    const char *x;
    std::vector<std::vector<std::string>> points;
  } cases[] = {
      {nullptr,
       {{"e", "ML-kNN a", "", "0.3", deviation, "2"}, {"e", "ML-kNN b", "", "0.5", "0.0", "1"},
        {"y", "ML-kNN a", "", "0.25", "0.0", "1"}}},
      {"Generations",
       {{"e", "ML-kNN", "10", "0.3", deviation, "2"}, {"e", "ML-kNN", "20", "0.5", "0.0", "1"},
        {"y", "ML-kNN", "10", "0.25", "0.0", "1"}}},
  };
  for (const t_Case &c : cases) {
    SCOPED_TRACE(c.x != nullptr ? c.x : "bars");
    // Outputs from the previous case are removed so that each case checks files written by its own
    // run.
    RunCommand("rm -f '" + dir + "/loss.png' '" + dir + "/loss.plot.csv'");
    std::string x = c.x != nullptr ? std::string(" --x '") + c.x + "'" : "";
    t_CommandResult r = Collect("--csv table.csv --plot loss.png --y 'Hamming Loss (-)'" + x +
                                files);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectPng(dir + "/loss.png", project_root);
    std::vector<std::string> header;
    // The point table is written next to the image, named after it with ".plot.csv".
    std::vector<std::map<std::string, std::string>> points =
        ReadCsv(dir + "/loss.plot.csv", &header);
    EXPECT_EQ(header, (std::vector<std::string>{"data set", "series", "x", "mean",
                                                "standard deviation", "count"}));
    ASSERT_EQ(points.size(), c.points.size());
    for (size_t i = 0; i < points.size(); i++)
      for (size_t k = 0; k < header.size(); k++) {
        const std::string &got = points[i].at(header[k]), &want = c.points[i][k];
        // Mean and deviation are printed numbers and are compared within 1e-6; the other columns
        // must match as text.
        if (header[k] == "mean" || header[k] == "standard deviation")
          EXPECT_NEAR(atof(got.c_str()), atof(want.c_str()), 1e-6) << i << " " << header[k];
        else
          EXPECT_EQ(got, want) << i << " " << header[k];
      }
  }
}

// Fold fields are read only behind a seed field; figures that are not numbers
// have no mean, and groups count their folds.
TEST_F(CollectorTest, TableOverFoldsGroupsTheFoldsOfARun)
{
  // Runs of one setting: three folds of seed 1, one fold of seed 2, and "e.f2.out", which has no
  // seed field, so its "f2" is read as the parameter-file part and not as a fold.
  struct t_Run {
    const char *name;
    int seed;
    const char *loss, *best;
  } runs[] = {{"e.a.s1.f1.out", 1, "0.1", "x"}, {"e.a.s1.f2.out", 1, "0.2", "7"},
              {"e.a.s1.f3.out", 1, "0.4", "9"}, {"e.a.s2.f1.out", 2, "0.3", "5"},
              {"e.f2.out", 3, "0.5", "5"}};
  std::string files;
  for (const t_Run &run : runs) {
    Write(run.name, "Generations = 10\n", run.seed,
          std::string("ML-kNN evaluation time: 0\n@ML-kNN Hamming Loss (-): ") + run.loss +
            "\n@CV best: " + run.best + "\n@Total time: 0\n");
    files += std::string(" ") + run.name;
  }
  // --folds writes the table grouped by data set, parameters, method and seed, with one mean and
  // sd column per figure.
  t_CommandResult r = Collect("--csv table.csv --folds folds.csv" + files);
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::string> header;
  std::vector<std::map<std::string, std::string>> rows = ReadCsv(dir + "/table.csv", &header);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[2].at("fold"), "3");
  EXPECT_EQ(rows[4].at("parameters"), "f2");
  EXPECT_EQ(rows[4].at("fold"), "");
  // The header vector is reused; ReadCsv overwrites it with the per-fold table's header.
  std::vector<std::map<std::string, std::string>> folds = ReadCsv(dir + "/folds.csv", &header);
  EXPECT_EQ(std::vector<std::string>(header.begin(), header.begin() + 5),
            (std::vector<std::string>{"data set", "parameters", "method", "seed", "folds"}));
  ASSERT_EQ(folds.size(), 3u);
  // 0.1, 0.2, 0.4: mean 7/30, sample deviation sqrt(7/300).
  struct t_Cell {
    int row;
    const char *column;
    double value;
  } cells[] = {{0, "folds", 3}, {0, "Hamming Loss (-) mean", 7.0 / 30},
               {0, "Hamming Loss (-) sd", std::sqrt(7.0 / 300)}, {1, "folds", 1},
               {1, "Hamming Loss (-) mean", 0.3}, {1, "Hamming Loss (-) sd", 0},
               {1, "CV best mean", 5}, {2, "folds", 1}, {2, "Hamming Loss (-) mean", 0.5}};
  for (const t_Cell &cell : cells)
    EXPECT_NEAR(atof(folds[cell.row].at(cell.column).c_str()), cell.value, 1e-15)
      << cell.row << " " << cell.column;
  EXPECT_EQ(folds[0].at("CV best mean"), "");
  EXPECT_EQ(folds[2].at("parameters"), "f2");
}

TEST_F(CollectorTest, RefusesWhatItCannotDo)
{
  // A complete file for the cases below, and cut.out, which holds only the title and no "@Ok".
  std::string body = "ML-kNN evaluation time: 0\n@ML-kNN Hamming Loss (-): 0.1\n@Total time: 0\n";
  Write("a.out", "Generations = 10\n", 1, body);
  WriteWholeFile(dir + "/cut.out", "Parameters (* = default)\n");
  struct t_Case {
    const char *arguments;
    int status;
    const char *message;
  } cases[] = {
      {"--plot p.png a.out", 2, "--plot needs --y"},
      {"--plot p.png --y 'Hamming Loss (-)' --x Generations a.out", 1,
       "no column \"Generations\" in the table"},
      {"--plot p.png --y Nope a.out", 1, "no column \"Nope\""},
      {"cut.out", 1, "no complete output file"},
      {"a.out absent.out", 1, "cannot read absent.out"},
      // A failed write ends with one line, not a traceback.
      {"--csv no/such/folder/t.csv a.out", 1,
       "mlsel-collect: cannot write no/such/folder/t.csv: No such file or directory\n"},
      {"--csv /dev/full a.out", 1, "mlsel-collect: cannot write /dev/full: No space left on device\n"},
      {"--csv t.csv --folds /dev/full a.out", 1, "mlsel-collect: cannot write /dev/full: "},
  };
  // Whatever the failure, the output has no Python traceback and no image is left behind.
  for (const t_Case &c : cases) {
    t_CommandResult r = Collect(c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << ": " << r.output;
    EXPECT_EQ(r.output.find("Traceback"), std::string::npos) << r.output;
    EXPECT_FALSE(FileExists(dir + "/p.png")) << c.arguments;
  }
  // Standard error is sent to the captured output first, then standard output to /dev/full, so the
  // table's write fails with a full device while the message stays readable.
  t_CommandResult r = RunCommand("cd '" + dir + "' && '" + collector + "' a.out 2>&1 >/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "mlsel-collect: cannot write standard output: No space left on device\n");
}

// The lists of the grid are split at blanks and never expanded as patterns
// of file names: a "*" reaches the checks as written (the folder holds a
// file "a.b" that an expanded "*" would bring in).
TEST_F(CollectorTest, GridTakesItsListsLiterally)
{
  // The file "a.b" exists so that an expanded "*" would match it and change the messages below.
  WriteWholeFile(dir + "/a.b", "");
  WriteWholeFile(dir + "/p.params", "#########multi-label\n");
  struct { const char *sets, *params, *seeds, *message; } cases[] = {
    {"*", "absent", "1", "grid: cannot read absent\n"},
    {"x", "*", "1", "grid: cannot read *\n"},
    {"x", "p.params", "1 *", "grid: seeds are positive numbers: *\n"},
  };
  for (auto &c : cases) {
    // Each case has one list that cannot be used; the script must exit with status 2 and print
    // exactly one line naming the item as written, "*" included.
    t_CommandResult r = RunCommand("cd '" + dir + "' && bash '" + project_root +
                                   "/tools/grid.sh' -b '" BUILD_ROOT "' -o grid -d '" + c.sets +
                                   "' -p '" + c.params + "' -s '" + c.seeds + "' 2>&1");
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_EQ(r.output, c.message);
  }
}
