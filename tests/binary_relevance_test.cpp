/*
 * Tests binary relevance and classifier chains on small hand-built sets and on full runs over
 * emotions. t_LabelledRows holds rows and label lists in vectors and exposes them as a training
 * set, and Grid fills one with a separable 8 x 8 grid. The fixture's Classify creates, trains and
 * frees a classifier for each call, and classifies one row at a time so scores can be read per
 * row. The remaining tests call the training, undersampling, evaluation and reading functions
 * directly, or run the whole program as a command and count its report lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/errors.h"
#include "core/random.h"
#include "data/dataset.h"
#include "multilabel/binary_relevance.h"
#include "multilabel/ml_classifier.h"
#include "multilabel/performance_evaluation.h"
#include "selection/fitness.h"
#include "single_label_sets.h"
#include "test_util.h"

// A multi-label set of rows and label lists backed by vectors.
struct t_LabelledRows {
  // Owns each row and label list; x, labels and n_labels only point into these, so the object must
  // outlive any set returned by Finish.
  std::vector<std::vector<scalar>> rows;
  std::vector<std::vector<int>> lists;
  std::vector<scalar *> x;
  std::vector<int *> labels;
  std::vector<int> n_labels;
  // The view returned by Finish; a null index marks the rows as dense.
  t_MLTrainingSet set = {};

  // Copies the row and its label ids; call Finish after the last Add, since only Finish builds the
  // pointer arrays.
  void Add(std::vector<scalar> row, std::vector<int> list)
  {
    rows.push_back(row);
    lists.push_back(list);
  }
  t_MLTrainingSet *Finish(int L)
  {
    // Clearing first lets Finish be called again without duplicating pointers.
    x.clear(), labels.clear(), n_labels.clear();
    for (size_t i = 0; i < rows.size(); i++) {
      x.push_back(rows[i].data());
      labels.push_back(lists[i].data());
      n_labels.push_back((int)lists[i].size());
    }
    // The dimension is the first row's length.
    set = {x.data(), nullptr, labels.data(), n_labels.data(), (int)rows.size(),
           (int)rows[0].size(), L};
    return &set;
  }
};

// An 8 x 8 grid of the unit square: label 0 when a > 0.5, label 1 when
// b > 0.5, label 2 (when L is 3) on no instance.
static t_MLTrainingSet *Grid(t_LabelledRows *g, int L = 3)
{
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) {
      // Cell centres run from 0.0625 to 0.9375, so a > 0.5 exactly when i >= 4, which gives label
      // 0 to 32 of the 64 rows.
      scalar a = (i + 0.5) / 8, b = (j + 0.5) / 8;
      std::vector<int> list;
      if (a > 0.5)
        list.push_back(0);
      // With L of 1 label 1 is never added, leaving a one-label grid.
      if (b > 0.5 && L > 1)
        list.push_back(1);
      g->Add({a, b}, list);
    }
  return g->Finish(L);
}

// Each test gets a fresh grid and generator seed 5, so chain orders and random draws repeat from
// run to run.
class LabelLearnersTest : public DefaultParameters {
protected:
  t_LabelledRows grid;
  t_MLTrainingSet *train = nullptr;

  void SetUp() override
  {
    DefaultParameters::SetUp();
    train = Grid(&grid);
    // Seeded after the grid is built; the grid itself uses no randomness.
    SeedRandomGenerator(5);
  }
  // Trains the method with the kind on the set and classifies each row.
  std::vector<std::vector<int>> Classify(int method, int kind, const t_MLTrainingSet *set,
                                         const std::vector<std::vector<scalar>> &rows,
                                         std::vector<std::vector<scalar>> *scores = nullptr,
                                         const int *selection = nullptr,
                                         int **label_selection = nullptr)
  {
    // Setting both models lets the same call serve binary relevance and chains.
    p.br_model = p.cc_model = kind;
    t_MLClassifier c;
    CreateMultiLabelClassifier(&p, &c, method, set->L, 0, set);
    TrainMultiLabelClassifier(&p, &c, set, selection, nullptr, label_selection);
    std::vector<std::vector<int>> predicted;
    // One-row output buffers reused for every row; list is sized L and n holds the single count.
    std::vector<int> list(set->L), n(1);
    std::vector<scalar> row_scores(set->L);
    for (const auto &row : rows) {
      // The instance structure takes a non-const row pointer.
      scalar *x = const_cast<scalar *>(row.data());
      int *lists[1] = {list.data()};
      scalar *score_rows[1] = {row_scores.data()};
      t_MLInstances one = {&x, nullptr, 1};
      // Both ready flags start false, so the check below shows ClassifyDataset itself set them.
      t_MLPrediction out = {score_rows, lists, n.data(), false, false};
      // The selections go to classification as well as training, matching how the classifier was
      // trained.
      ClassifyDataset(&p, &c, &one, set, selection, nullptr, label_selection, &out);
      EXPECT_TRUE(out.label_set_ready && out.ranking_ready);
      // Only the first n[0] entries belong to this row; the rest of the buffer is left over from
      // earlier rows.
      predicted.emplace_back(list.begin(), list.begin() + n[0]);
      if (scores != nullptr)
        scores->push_back(row_scores);
    }
    FreeMLClassifier(&c, set->L);
    return predicted;
  }
};

typedef std::vector<std::vector<int>> t_Predictions;

// The decision tree separates the grid's labels exactly; the label that no
// instance carries is absent everywhere, with the margin of a pure leaf.
TEST_F(LabelLearnersTest, BothMethodsLearnEachLabelOfASeparableSet)
{
  // Each row lies in a different quadrant; (0.8, 0.7) carries both labels and (0.2, 0.3) neither.
  std::vector<std::vector<scalar>> rows = {{0.9, 0.1}, {0.1, 0.9}, {0.8, 0.7}, {0.2, 0.3}};
  t_Predictions expected = {{0}, {1}, {0, 1}, {}};
  for (int method : {mlBR, mlCC}) {
    std::vector<std::vector<scalar>> scores;
    EXPECT_EQ(Classify(method, clDT, train, rows, &scores), expected) << method;
    for (size_t i = 0; i < rows.size(); i++) {
      // Scores are exactly +1 or -1: every grid leaf is pure, so the tree's margin is whole.
      EXPECT_EQ(scores[i][0], rows[i][0] > 0.5 ? 1 : -1);
      EXPECT_EQ(scores[i][1], rows[i][1] > 0.5 ? 1 : -1);
      EXPECT_EQ(scores[i][2], -1);
    }
  }
}

// Row l of a per-label selection trains label l: label 0 sees only its
// positive instances and is then predicted everywhere, label 1 all of them.
TEST_F(LabelLearnersTest, PerLabelSelectionTrainsEachLabelOnItsRow)
{
  int n = train->n;
  // flat selects no row at all, so each label's training set comes only from its own row in
  // label_selection.
  std::vector<int> row0(n), all(n, 1), flat(n, 0);
  for (int i = 0; i < n; i++)
    row0[i] = grid.rows[i][0] > 0.5;
  int *label_selection[3] = {row0.data(), all.data(), all.data()};
  std::vector<std::vector<scalar>> rows = {{0.1, 0.1}, {0.1, 0.9}};
  for (int method : {mlBR, mlCC})
    EXPECT_EQ(Classify(method, clDT, train, rows, nullptr, flat.data(), label_selection),
              t_Predictions({{0}, {0, 1}}))
      << method;
}

// With one label the chain is that label, and a deterministic learner gives
// the same decisions and scores as binary relevance.
TEST_F(LabelLearnersTest, OneLabelChainEqualsBinaryRelevance)
{
  t_LabelledRows one;
  // Only label 0 exists, so the chain has a single link and sees no earlier decisions.
  t_MLTrainingSet *set = Grid(&one, 1);
  std::vector<std::vector<scalar>> rows;
  for (int i = 0; i < 11; i++)
    rows.push_back({i / 10.0, 1 - i / 13.0});
  for (int kind : {clDT, clC45}) {
    std::vector<std::vector<scalar>> br_scores, cc_scores;
    t_Predictions br = Classify(mlBR, kind, set, rows, &br_scores);
    EXPECT_EQ(Classify(mlCC, kind, set, rows, &cc_scores), br) << kind;
    EXPECT_EQ(cc_scores, br_scores) << kind;
  }
}

// The chain is a fresh permutation at every training; whatever its order the
// predicted lists ascend.
TEST_F(LabelLearnersTest, ChainIsAPermutationAndListsAscend)
{
  // One classifier retrained six times, to see whether the chain is drawn again at each training.
  t_MLClassifier c;
  p.cc_model = clDT;
  CreateMultiLabelClassifier(&p, &c, mlCC, train->L, 0, train);
  std::vector<std::vector<int>> chains;
  std::vector<int> list(3), n(1);
  std::vector<scalar> scores(3);
  for (int round = 0; round < 6; round++) {
    TrainMultiLabelClassifier(&p, &c, train, nullptr, nullptr, nullptr);
    // Copied before sorting so the unsorted order can be kept for the distinctness check.
    std::vector<int> chain(c.learners.chain, c.learners.chain + 3);
    chains.push_back(chain);
    std::sort(chain.begin(), chain.end());
    EXPECT_EQ(chain, std::vector<int>({0, 1, 2}));
    // (0.9, 0.9) carries labels 0 and 1, so {0, 1} is expected whatever order the chain visits
    // them in.
    scalar x[2] = {0.9, 0.9};
    scalar *rows[1] = {x};
    int *lists[1] = {list.data()};
    scalar *score_rows[1] = {scores.data()};
    t_MLInstances one = {rows, nullptr, 1};
    t_MLPrediction out = {score_rows, lists, n.data(), false, false};
    ClassifyDataset(&p, &c, &one, train, nullptr, nullptr, nullptr, &out);
    EXPECT_EQ(std::vector<int>(list.begin(), list.begin() + n[0]), std::vector<int>({0, 1}));
  }
  FreeMLClassifier(&c, train->L);
  // Six trainings with seed 5 must yield at least two different chains.
  std::sort(chains.begin(), chains.end());
  EXPECT_GT(std::unique(chains.begin(), chains.end()) - chains.begin(), 1);
}

TEST_F(LabelLearnersTest, RefusedBaseLearnersAndSparseChains)
{
  std::vector<t_Learner> models(3);
  std::vector<int> chain(3);
  // Each of these base learners is refused by both training functions with NOT_IMPLEMENTED and the
  // method's message.
  for (int kind : {clkNN, clNBC, clIBT, clOVO}) {
    EXPECT_FATAL(TrainBinaryRelevanceModels(&p, train, models.data(), nullptr, false, kind,
                                            nullptr, nullptr),
                 NOT_IMPLEMENTED, "Not yet implemented: BR classification method");
    EXPECT_FATAL(TrainClassifierChainModels(&p, train, models.data(), nullptr, false, kind,
                                            nullptr, nullptr, chain.data()),
                 NOT_IMPLEMENTED, "Not yet implemented: CC classification method");
  }
  // A sparse set stops the chain before any link is trained.
  std::vector<int> index_row = {1, 2, -1};
  // Every row shares the same index list, enough for the set to count as sparse.
  std::vector<int *> index(train->n, index_row.data());
  t_MLTrainingSet sparse = *train;
  sparse.index = index.data();
  // Progress and undersampling are on, yet the expected output is only the refusal, so nothing may
  // be printed before it.
  p.show_progress = 2;
  p.ml_undersample_binary_learners = true;
  // stdout is flushed and then pointed at stderr, so anything printed to either stream is matched
  // by the anchored pattern.
  EXPECT_EXIT({
    fflush(stdout);
    dup2(2, 1);
    TrainClassifierChainModels(&p, &sparse, models.data(), nullptr, false, clDT, nullptr, nullptr,
                               chain.data());
  }, ::testing::ExitedWithCode(NOT_IMPLEMENTED),
              "^Not yet implemented: Sparse format for CC method\n$");
}

// Binary relevance trained on packed rows with their index lists decides as
// on the same set stored densely.
TEST_F(LabelLearnersTest, SparseTrainingReadsTheIndexLists)
{
  std::string dir = MakeTempDirectory();
  // 48 rows, 6 features, 2 labels, each row holding two features.
  std::string text = "[MULTILABEL, SPARSE]\n$ 48\n$ 6\n$ 2\n";
  std::vector<std::string> lines;
  for (int i = 0; i < 48; i++) {
    // f cycles over 1 to 6 and g is bumped when it equals f; for i = 1, f = 2 and g starts at 2,
    // then becomes 3.
    int f = 1 + i % 6, g = 1 + (i * 5 + 2) % 6;
    if (g == f)
      g = 1 + g % 6;
    scalar v = 0.25 + (i % 7) / 8.0;
    // Entries are written in ascending feature order; for i = 0 this gives "1:0.250000 3:1".
    std::string line = f < g ? std::to_string(f) + ":" + std::to_string(v) + " " +
                                 std::to_string(g) + ":1"
                             : std::to_string(g) + ":1 " + std::to_string(f) + ":" +
                                 std::to_string(v);
    // For i = 0 (f 1, g 3, v 0.25) both rules fail, giving [ 0 0 ].
    bool first = f >= 4 || (f == 2 && v > 0.6);
    bool second = g <= 2 || f == 6;
    text += line + " [ " + (first ? "1" : "0") + " " + (second ? "1" : "0") + " ]\n";
  }
  WriteWholeFile(dir + "/set", text);
  struct t_Read {
    scalar **x = nullptr;
    int **labels = nullptr, *n_labels = nullptr, **index = nullptr;
    int n = 0, d = 0, L = 0;
  } dense, packed;
  ReadMultiLabelInstances(&p, &dense.x, &dense.labels, &dense.n_labels, &dense.n, &dense.d,
                          &dense.L, (dir + "/set").c_str(), &dense.index);
  // The same file is read again with the sparse flag on, so the two reads differ only in storage.
  p.sparse_format = true;
  ReadMultiLabelInstances(&p, &packed.x, &packed.labels, &packed.n_labels, &packed.n, &packed.d,
                          &packed.L, (dir + "/set").c_str(), &packed.index);
  // The sparse read must produce index lists, or the comparison would be between two dense sets.
  ASSERT_NE(packed.index, nullptr);
  std::vector<std::vector<int>> lists[2], actual;
  std::vector<std::vector<scalar>> scores[2];
  for (int i = 0; i < dense.n; i++)
    actual.emplace_back(dense.labels[i], dense.labels[i] + dense.n_labels[i]);
  int k = 0;
  // Both sets go through the same create, train, classify and free steps, with each set's own rows
  // and index.
  for (t_Read *r : {&dense, &packed}) {
    t_MLTrainingSet set = {r->x, r->index, r->labels, r->n_labels, r->n, r->d, r->L};
    p.br_model = clDT;
    t_MLClassifier c;
    CreateMultiLabelClassifier(&p, &c, mlBR, set.L, 0, &set);
    TrainMultiLabelClassifier(&p, &c, &set, nullptr, nullptr, nullptr);
    t_MLPrediction out = PredictionScratch(set.n, set.L);
    t_MLInstances all = {set.x, set.index, set.n};
    ClassifyDataset(&p, &c, &all, &set, nullptr, nullptr, nullptr, &out);
    for (int i = 0; i < set.n; i++) {
      lists[k].emplace_back(out.predicted[i], out.predicted[i] + out.n_predicted[i]);
      scores[k].emplace_back(out.scores[i], out.scores[i] + set.L);
    }
    FreeMLClassifier(&c, set.L);
    FreeMultiLabelData(&r->x, &r->labels, &r->n_labels, r->n, &r->index);
    k++;
  }
  // Decisions and scores must match exactly, not merely within a tolerance.
  EXPECT_EQ(lists[1], lists[0]);
  EXPECT_EQ(scores[1], scores[0]);
  // The trees learn the rules behind the labels: most training lists come back.
  int recovered = 0;
  for (int i = 0; i < 48; i++)
    recovered += lists[0][i] == actual[i];
  // At least 40 of the 48 predicted lists must equal the true ones.
  EXPECT_GE(recovered, 40);
  RunCommand("rm -rf '" + dir + "'");
}

TEST_F(LabelLearnersTest, UndersamplingKeepsTheMinorityAndSkipsAnAbsentOne)
{
  struct {
    std::vector<int> targets, selection;
  } unchanged[] = {
    {{1, 1, 0, 0, 1, 0}, {1, 2, 1, 3, 0, 0}},  // equal counts: the ratio 1 exceeds every draw
    {{0, 0, 0, 0}, {1, 1, 0, 1}},              // no positive instance
    {{0, 0, 1, 1, 1}, {0, 0, 1, 1, 1}},        // no selected negative instance
  };
  // Each case's selection must come back unchanged.
  for (auto &c : unchanged) {
    std::vector<int> s = c.selection;
    UndersampleDataWithLabel(&p, c.targets.data(), s.data(), (int)s.size());
    EXPECT_EQ(s, c.selection);
  }
  // 3 selected positives and 8 selected negatives: each selected negative,
  // in order, stays when its draw is below 3/8.
  std::vector<int> targets = {0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Index 3 has selection 2 and still counts as one selected negative; index 12 is a positive that
  // is not selected.
  std::vector<int> selection = {1, 1, 1, 2, 1, 1, 0, 1, 1, 1, 1, 1, 0};
  std::vector<int> expected = selection;
  // Replays the generator: one draw per selected negative, in index order, as the undersampler is
  // expected to draw them.
  SeedRandomGenerator(11);
  int kept = 0;
  for (size_t i = 0; i < targets.size(); i++) {
    if (selection[i] > 0 && targets[i] == 0 && !(3.0 / 8 > UniformDraw()))
      expected[i] = 0;
    kept += expected[i] > 0;
  }
  // Progress 1 stays silent and 2 prints; the 13 in the message is the length passed, not the 11
  // selected entries.
  for (int progress : {1, 2}) {
    p.show_progress = progress;
    SeedRandomGenerator(11);
    std::vector<int> s = selection;
    testing::internal::CaptureStdout();
    UndersampleDataWithLabel(&p, targets.data(), s.data(), (int)s.size());
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s, expected);
    EXPECT_EQ(printed, progress > 1 ? "Undersampling from 13 -> " + std::to_string(kept) + "\n"
                                    : "");
  }
  // At most 11 entries can stay, so fewer than 10 means at least two negatives were dropped.
  EXPECT_LT(kept, 10);  // the seed thins the majority
}

// With undersampling on, the label that no instance carries is trained on
// the whole set instead of an empty one.
TEST_F(LabelLearnersTest, UndersampledLabelsStillLearn)
{
  p.ml_undersample_binary_learners = true;
  // Label 2 has no positive, so undersampling leaves its selection whole and its trees still give
  // -1 everywhere.
  std::vector<std::vector<scalar>> rows = {{0.9, 0.1}, {0.1, 0.9}, {0.8, 0.7}};
  for (int method : {mlBR, mlCC}) {
    std::vector<std::vector<scalar>> scores;
    EXPECT_EQ(Classify(method, clDT, train, rows, &scores), t_Predictions({{0}, {1}, {0, 1}}));
    for (auto &s : scores)
      EXPECT_EQ(s[2], -1) << method;
  }
}

// Both methods are scored on their own training set like any method, by the
// performance evaluation and by the fitness of a selection: resubstitution
// of a separable set has no Hamming loss.
TEST_F(LabelLearnersTest, PerformanceEvaluationScoresBothMethods)
{
  p.cv_folds = 0;
  p.pop_fw_eb_hamming_loss = 1;
  p.br_model = p.cc_model = clDT;
  for (int method : {mlBR, mlCC}) {
    t_MLClassifier c;
    CreateMultiLabelClassifier(&p, &c, method, train->L, 0, train);
    EXPECT_EQ(EvaluateClassifierPerformance(&p, &c, nullptr, nullptr, nullptr, train, nullptr,
                                            false),
              1.0);
    // Every row is selected for the fitness.
    std::vector<int> all(train->n, 1);
    // Starts at -1 so a fitness call that never writes the output fails the check.
    scalar performance = -1;
    EvaluateIndividualFitness(&p, nullptr, train, all.data(), nullptr, nullptr, nullptr,
                              &performance, &c, nullptr);
    EXPECT_EQ(performance, 1.0);
    FreeMLClassifier(&c, train->L);
  }
}

// Whole runs on emotions: both methods with each accepted base learner
// finish and report every block.
class LabelLearnersRun : public ::testing::TestWithParam<const char *> {};

TEST_P(LabelLearnersRun, EmotionsReportsEveryBlock)
{
  std::string shared = std::string(SHARED_ROOT);
  if (!FileExists(shared + "/data/emotions/emotions.train"))
    GTEST_SKIP() << "shared data sets are absent";
  std::string kind = GetParam();
  std::string dir = MakeTempDirectory();
  // A parameter file turns on both methods and the training-error report, with the same base
  // learner for each.
  WriteWholeFile(dir + "/params", "#########multi-label\nData directory: \"data\"\nSeed: 7\n"
                                  "Evaluate ML with BR: true\nEvaluate ML with CC: true\n"
                                  "Evaluate training error: true\n"
                                  "Random forest trees: 4\nN epochs: 20\n"
                                  "BR classification model: " + kind +
                                  "\nCC classification model: " + kind + "\n");
  // HOME points at the shared root, leak detection is off, and stderr is merged into the captured
  // output.
  t_CommandResult r = RunCommand("cd '" + dir + "' && HOME='" + shared +
                                 "' ASAN_OPTIONS=detect_leaks=0 " MLSEL_BINARY
                                 " emotions params out 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string out = ReadWholeFile(dir + "/out");
  for (std::string name : {"BR", "CC", "Training BR", "Training CC"}) {
    int metric_lines = 0;
    // A prefix test: the trailing space keeps "@BR " from matching "@Training BR" lines.
    for (const std::string &line : SplitLines(out))
      metric_lines += line.rfind("@" + name + " ", 0) == 0;
    // Each block must print 2 + 7 + 8 + 9 = 26 metric lines.
    EXPECT_EQ(metric_lines, 2 + 7 + 8 + 9) << name;
  }
  // The report must end with the "@Ok" line.
  EXPECT_EQ(out.substr(out.size() - 4), "@Ok\n");
  RunCommand("rm -rf '" + dir + "'");
}

INSTANTIATE_TEST_SUITE_P(AcceptedLearners, LabelLearnersRun,
                         ::testing::Values("SVM", "DT", "RF", "ELM", "C4.5", "MLP"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           // Test names may not contain ".", so "C4.5" becomes "C45".
                           std::string name = info.param;
                           return name == "C4.5" ? std::string("C45") : name;
                         });
