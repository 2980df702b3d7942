#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "core/memory.h"
#include "core/parameter_enums.h"
#include "core/parameters.h"
#include "core/random.h"
#include "data/dataset.h"
#include "selection/class_imbalance.h"
#include "test_util.h"


namespace {

const std::string shared_data = SHARED_ROOT "/data";

// A training set in the reader's encodings.
struct t_Set {
  scalar **data = nullptr;
  int **labels = nullptr;
  int *n_labels = nullptr;
  int **in_index = nullptr;
  int n = 0, d = 0, L = 0;
  bool sparse = false;
};

// One instance as plain values: the stored values (d of them in dense
// storage), the index list with its -1 in sparse storage, the label list.
typedef std::tuple<std::vector<double>, std::vector<int>, std::vector<int>> t_Instance;

// Per-label figures counted here from the label lists alone.
struct t_Figures {
  std::vector<int> counts;
  std::vector<double> ir;
  double mean = 0;
};

// Varied rows whose third column is always 0, so that sparse index lists
// differ in length; the zero row stores nothing in sparse storage.
std::vector<double> MakeRow(int i, bool zero)
{
  if (zero)
    return {0, 0, 0};
  return {i + 1.0, i % 2 ? 0.0 : -0.25 * (i + 1), 0};
}

t_Set MakeSet(const std::vector<std::vector<int>> &label_lists, int L, int zero_row, bool sparse)
{
  t_Set s;
  s.n = (int)label_lists.size();
  s.d = 3;
  s.L = L;
  s.sparse = sparse;
  s.data = (scalar **)AllocateMemory(s.n, sizeof(scalar *), "test");
  s.labels = (int **)AllocateMemory(s.n, sizeof(int *), "test");
  s.n_labels = AllocateIntegerVector(s.n, "test");
  if (sparse)
    s.in_index = (int **)AllocateMemory(s.n, sizeof(int *), "test");
  for (int i = 0; i < s.n; i++) {
    std::vector<double> row = MakeRow(i, i == zero_row);
    s.data[i] = AllocateScalarVector(s.d, "test");
    std::copy(row.begin(), row.end(), s.data[i]);
    if (sparse)
      ConvertToSparseFormat(&s.data[i], &s.in_index[i], s.d);
    s.n_labels[i] = (int)label_lists[i].size();
    s.labels[i] = AllocateIntegerVector(label_lists[i].size(), "test");
    std::copy(label_lists[i].begin(), label_lists[i].end(), s.labels[i]);
  }
  return s;
}

void ReleaseSet(t_Set *s)
{
  FreeMultiLabelData(&s->data, &s->labels, &s->n_labels, s->n, s->sparse ? &s->in_index : NULL);
}

t_Instance Snapshot(const t_Set &s, int i)
{
  std::vector<int> index;
  int values = s.d;
  if (s.sparse) {
    for (int k = 0;; k++) {
      index.push_back(s.in_index[i][k]);
      if (s.in_index[i][k] == -1)
        break;
    }
    values = (int)index.size() - 1;
    if (values == 0) {
      EXPECT_EQ(s.data[i], nullptr) << "a row storing nothing must be absent, instance " << i;
    }
  }
  std::vector<double> row(s.data[i], s.data[i] + (s.data[i] != nullptr ? values : 0));
  std::vector<int> labels(s.labels[i], s.labels[i] + s.n_labels[i]);
  return t_Instance(row, index, labels);
}

std::vector<t_Instance> SnapshotAll(const t_Set &s)
{
  std::vector<t_Instance> all;
  for (int i = 0; i < s.n; i++)
    all.push_back(Snapshot(s, i));
  return all;
}

t_Figures CountFigures(const t_Set &s)
{
  t_Figures f;
  f.counts.assign(s.L, 0);
  for (int i = 0; i < s.n; i++)
    for (int j = 0; j < s.n_labels[i]; j++)
      f.counts[s.labels[i][j]]++;
  int largest = *std::max_element(f.counts.begin(), f.counts.end());
  for (int c : f.counts) {
    f.ir.push_back(c > 0 ? (double)largest / c : 0.0);
    f.mean += f.ir.back() / s.L;
  }
  return f;
}

// What one call handed back: the grown set, its figures and what it printed.
struct t_Run {
  t_Set set;
  t_Figures figures;
  std::string output;
};

// Runs the method on s with the figures the driver would pass (counted over
// the training set), after seeding the generator.
t_Run Rebalance(t_Set s, int method, double ratio, unsigned seed)
{
  t_Run run;
  run.set = s;
  run.figures = CountFigures(s);
  t_Parameters p = {};
  p.ml_class_imbalance_method = method;
  p.ml_random_oversampling_ratio = ratio;
  p.out_file = tmpfile();
  SeedRandomGenerator(seed);
  ClassImbalanceMethodMultiLabel(&p, &run.set.n, &run.set.data, &run.set.labels,
                                 &run.set.n_labels, s.L, s.d,
                                 s.sparse ? &run.set.in_index : NULL, run.figures.ir.data(),
                                 &run.figures.mean, run.figures.counts.data());
  run.output = ReadStream(p.out_file);
  fclose(p.out_file);
  return run;
}

// The instance each clone copies: clone k is drawn from bags[k] with the k-th
// draw after seeding.
std::vector<int> ExpectedSources(const std::vector<std::vector<int>> &bags, unsigned seed)
{
  SeedRandomGenerator(seed);
  std::vector<int> sources;
  for (const std::vector<int> &bag : bags)
    sources.push_back(bag[(int)(UniformDraw() * bag.size())]);
  return sources;
}

struct t_OversamplingCase {
  const char *name;
  std::vector<std::vector<int>> labels;
  int L;
  int zero_row;  // the instance whose row is all zeros
  int method;
  double ratio;
  // Worked by hand from the rules: the bag of the minority label served by
  // each clone, in the order the clones are made.
  std::vector<std::vector<int>> clone_bags;
  std::string output;
  std::vector<int> final_counts;  // when the draws cannot change them
};

// Six instances: label 0 on five, labels 1 and 2 on one each: IRLbl 1, 5, 5,
// MeanIR 11/3; labels 1 and 2 are minority labels.
const std::vector<std::vector<int>> six = {{0}, {0, 1}, {0}, {0}, {2}, {0}};

// Ten instances, L = 4: counts 8, 2, 1, 0; IRLbl 1, 4, 8, 0; MeanIR 3.25. One
// clone brings label 1 to 8/3 (it leaves after the first pass); label 2 needs
// two (4, then 8/3); label 3, carried by none, is never served.
const std::vector<std::vector<int>> ten = {{0}, {0}, {0}, {0},    {0},
                                           {0}, {0, 1}, {1}, {2}, {0}};
const std::vector<int> ten_label1 = {6, 7}, ten_label2 = {8};

// Thirteen instances, L = 5: counts 11, 11, 10, 3, 2; IRLbl 1, 1, 1.1, 11/3,
// 5.5; MeanIR 2.4533. Label 3 leaves after two clones (2.75, 2.2), label 4
// after three (11/3, 2.75, 2.2), so the passes serve 3, 4 | 3, 4 | 4.
const std::vector<std::vector<int>> thirteen = {
  {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2},   {0, 1, 2},
  {0, 1, 2}, {0, 1, 2}, {0, 1, 2, 4}, {3}, {0, 3}, {1, 3, 4}};
const std::vector<int> thirteen_label3 = {10, 11, 12}, thirteen_label4 = {9, 12};

const std::vector<t_OversamplingCase> oversampling_cases = {
  {"both minority labels reach the mean with one clone; the clone of {0, 1} raises label 0 too",
   six, 3, 4, mciRandomOS, 1.0, {{1}, {4}},
   "@Minority samples: 2\n@Minority samples ratio: 0.333333\n"
   "CI RandomOS method: 6 -> 8 instances\n@CI Reduction: -0.333333\n",
   {6, 2, 2}},
  {"trunc(6 x 0.1) = 0 passes: no clone, the minority lines are still written",
   six, 3, 4, mciRandomOS, 0.1, {},
   "@Minority samples: 2\n@Minority samples ratio: 0.333333\n"
   "CI RandomOS method: 6 -> 6 instances\n@CI Reduction: 0.000000\n",
   {5, 1, 1}},
  {"None leaves the set as it is and reports no change",
   six, 3, 4, mciNone, 1.0, {},
   "CI None method: 6 -> 6 instances\n@CI Reduction: 0.000000\n",
   {5, 1, 1}},
  {"equal counts: no minority label, no minority lines",
   {{0}, {1}, {0, 1}, {1}, {0}}, 2, -1, mciRandomOS, 1.0, {},
   "CI RandomOS method: 5 -> 5 instances\n@CI Reduction: 0.000000\n",
   {3, 3}},
  {"label 1 leaves in the first pass, label 2 in the second, label 3 is never served",
   ten, 4, 8, mciRandomOS, 1.0, {ten_label1, ten_label2, ten_label2},
   "@Minority samples: 3\n@Minority samples ratio: 0.300000\n"
   "CI RandomOS method: 10 -> 13 instances\n@CI Reduction: -0.300000\n",
   {}},
  {"trunc(10 x 0.15) = 1 pass stops label 2 while it is still above the mean",
   ten, 4, 8, mciRandomOS, 0.15, {ten_label1, ten_label2},
   "@Minority samples: 3\n@Minority samples ratio: 0.300000\n"
   "CI RandomOS method: 10 -> 12 instances\n@CI Reduction: -0.200000\n",
   {}},
  {"two labels served in label order within each pass, drawing from bags of several instances",
   thirteen, 5, 10, mciRandomOS, 1.0,
   {thirteen_label3, thirteen_label4, thirteen_label3, thirteen_label4, thirteen_label4},
   "@Minority samples: 4\n@Minority samples ratio: 0.307692\n"
   "CI RandomOS method: 13 -> 18 instances\n@CI Reduction: -0.384615\n",
   {}},
  {"trunc(13 x 0.2) = 2 passes",
   thirteen, 5, 10, mciRandomOS, 0.2,
   {thirteen_label3, thirteen_label4, thirteen_label3, thirteen_label4},
   "@Minority samples: 4\n@Minority samples ratio: 0.307692\n"
   "CI RandomOS method: 13 -> 17 instances\n@CI Reduction: -0.307692\n",
   {}},
};

void ExpectFiguresEqual(const t_Figures &actual, const t_Figures &expected, const char *what)
{
  EXPECT_EQ(actual.counts, expected.counts) << what;
  ASSERT_EQ(actual.ir.size(), expected.ir.size()) << what;
  for (size_t l = 0; l < expected.ir.size(); l++)
    EXPECT_DOUBLE_EQ(actual.ir[l], expected.ir[l]) << what << ", label " << l;
  EXPECT_DOUBLE_EQ(actual.mean, expected.mean) << what;
}

// Clones copy their source into storage of their own.
void ExpectOwnStorage(const t_Set &s, int clone, int source)
{
  if (s.data[clone] != nullptr) {
    EXPECT_NE(s.data[clone], s.data[source]);
  }
  EXPECT_NE(s.labels[clone], s.labels[source]);
  if (s.sparse) {
    EXPECT_NE(s.in_index[clone], s.in_index[source]);
  }
}

TEST(ClassImbalance, RandomOversamplingCasesInBothStorages)
{
  for (const t_OversamplingCase &c : oversampling_cases)
    for (bool sparse : {false, true})
      for (unsigned seed : {1u, 7u, 2024u}) {
        SCOPED_TRACE(std::string(c.name) + (sparse ? ", sparse" : ", dense") + ", seed " +
                     std::to_string(seed));
        t_Set original = MakeSet(c.labels, c.L, c.zero_row, sparse);
        std::vector<t_Instance> before = SnapshotAll(original);
        t_Figures figures_before = CountFigures(original);
        std::vector<int> sources = ExpectedSources(c.clone_bags, seed);

        t_Run run = Rebalance(original, c.method, c.ratio, seed);
        EXPECT_EQ(run.output, c.output);
        ASSERT_EQ(run.set.n, (int)(before.size() + sources.size()));
        std::vector<t_Instance> after = SnapshotAll(run.set);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()))
          << "the instances read must stay as they were";
        t_Figures expected = figures_before;
        for (size_t k = 0; k < sources.size(); k++) {
          int clone = (int)before.size() + (int)k;
          EXPECT_EQ(after[clone], before[sources[k]]) << "clone " << k;
          ExpectOwnStorage(run.set, clone, sources[k]);
          for (int l : std::get<2>(before[sources[k]]))
            expected.counts[l]++;
        }
        if (!c.final_counts.empty()) {
          EXPECT_EQ(run.figures.counts, c.final_counts);
        }
        EXPECT_EQ(run.figures.counts, expected.counts);
        ExpectFiguresEqual(run.figures, CountFigures(run.set), "figures handed back");

        // The same seed makes the same set.
        t_Run again = Rebalance(MakeSet(c.labels, c.L, c.zero_row, sparse), c.method, c.ratio,
                                seed);
        EXPECT_EQ(SnapshotAll(again.set), after);
        EXPECT_EQ(again.output, run.output);
        ReleaseSet(&again.set);
        ReleaseSet(&run.set);
      }
}

TEST(ClassImbalance, UnknownMethodEndsTheRun)
{
  t_Set s = MakeSet(six, 3, -1, false);
  EXPECT_FATAL(Rebalance(s, mciRandomOS + 1, 1.0, 1), 1, "ClassImbalanceMethodMultiLabel");
  ReleaseSet(&s);
}

// Clones a label is served: one per pass until M / (c + s) falls to the mean
// at entry, at most one per pass.
int ServedClones(int count, int largest, double mean, int passes)
{
  int served = 0;
  while (served < passes) {
    served++;
    if ((double)largest / (count + served) <= mean)
      break;
  }
  return served;
}

t_Set ReadSet(const std::string &path, bool sparse)
{
  t_Parameters p = {};
  p.sparse_format = sparse;
  t_Set s;
  s.sparse = sparse;
  testing::internal::CaptureStdout();
  ReadMultiLabelData(&p, &s.data, &s.labels, &s.n_labels, &s.n, &s.d, &s.L, path.c_str(),
                     &s.in_index);
  testing::internal::GetCapturedStdout();
  return s;
}

// On real sets the number of clones follows from the counts alone; every clone
// copies an instance read from the file that carries a minority label.
TEST(ClassImbalance, BenchmarkSetsGainTheClonesTheirRatiosCallFor)
{
  const struct { const char *name; bool sparse; } sets[] = {{"yeast", false}, {"medical", true}};
  int checked = 0;
  for (const auto &b : sets) {
    std::string path = shared_data + "/" + b.name + "/" + b.name + ".train";
    if (!FileExists(path))
      continue;
    SCOPED_TRACE(b.name);
    t_Set original = ReadSet(path, b.sparse);
    std::vector<t_Instance> before = SnapshotAll(original);
    t_Figures entry = CountFigures(original);
    const double ratio = 0.1;
    int passes = (int)(original.n * ratio);
    int largest = *std::max_element(entry.counts.begin(), entry.counts.end());
    std::vector<int> served(original.L, 0);
    int expected_clones = 0;
    for (int l = 0; l < original.L; l++)
      if (entry.ir[l] > entry.mean) {
        served[l] = ServedClones(entry.counts[l], largest, entry.mean, passes);
        expected_clones += served[l];
      }

    t_Run run = Rebalance(original, mciRandomOS, ratio, 3);
    EXPECT_GT(expected_clones, 0);
    ASSERT_EQ(run.set.n, original.n + expected_clones);
    std::set<t_Instance> read(before.begin(), before.end());
    for (int i = original.n; i < run.set.n; i++) {
      t_Instance clone = Snapshot(run.set, i);
      EXPECT_TRUE(read.count(clone) == 1) << "clone " << i << " copies no instance read";
      const std::vector<int> &labels = std::get<2>(clone);
      EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                              [&](int l) { return entry.ir[l] > entry.mean; }))
        << "clone " << i << " carries no minority label";
    }
    t_Figures recount = CountFigures(run.set);
    ExpectFiguresEqual(run.figures, recount, "figures handed back");
    for (int l = 0; l < original.L; l++)
      EXPECT_GE(recount.counts[l], entry.counts[l] + served[l]) << "label " << l;
    ReleaseSet(&run.set);
    checked++;
  }
  if (checked == 0)
    GTEST_SKIP() << "benchmark data sets not found under " << shared_data;
}

}  // namespace
