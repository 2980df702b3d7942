/*
 * Exercises the single-classifier layer through its public calls: training, class output, margins,
 * freeing, confusion-matrix evaluation, k-fold validation, ROC and precision-recall areas, and the
 * report blocks that TestAllClassifiers writes. Each test sets fields of the shared parameter
 * record p from the DefaultParameters fixture. It then builds small sets whose nearest-neighbour
 * answers can be worked out by hand, and checks counts, scores or report lines read back from
 * p.out_file. A learner from training is passed by value to the output and margin calls, and must
 * be released with SingleClassifierFree under the kind it was trained as. Fatal paths are checked
 * through EXPECT_FATAL with their status and message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/memory.h"
#include "core/random.h"
#include "data/partition.h"
#include "learners/knn.h"
#include "learners/learner.h"
#include "learners/precision_recall_area.h"
#include "learners/roc_area.h"
#include "learners/test_report.h"
#include "single_label_sets.h"
#include "test_util.h"

namespace {

// Fixture whose Train helper sets p.k before training, since k-NN takes k from the parameter
// record and not from an argument. The learner starts zeroed and is returned by value, so the
// caller owns it and must free it with the same kind. Index lists and a selection mask pass
// straight through for the sparse and selected-instance tests.
class LearnerFramework : public DefaultParameters {
protected:
  t_Learner Train(t_ClassSet &set, int k, int kind = clkNN, int **index = nullptr,
                  const int *selection = nullptr)
  {
    p.k = k;
    t_Learner learner = {};
    SingleClassifierTraining(&p, kind, set.X(), set.n(), set.Labels(), set.d, set.classes, index,
                             nullptr, selection, true, &learner);
    return learner;
  }
};

TEST_F(LearnerFramework, UnknownKindIsNoLearner)
{
  t_ClassSet set = Line({{0, 0}, {1, 1}});
  t_kNN marker = {};
  // Kinds below zero, equal to LEARNER_KINDS and well past it are all unknown: no model is built,
  // and every query call answers -1 or -1.0.
  for (int kind : {-1, LEARNER_KINDS, 42}) {
    t_Learner learner;
    // The marker pointer shows that training and freeing under an unknown kind leave the learner
    // record untouched.
    learner.knn = &marker;
    p.k = 1;
    SingleClassifierTraining(&p, kind, set.X(), 2, set.Labels(), 1, 2, nullptr, nullptr, nullptr,
                             true, &learner);
    EXPECT_EQ(learner.knn, &marker);
    scalar q = 0, score = 7;
    EXPECT_EQ(SingleClassifierOutput(&p, kind, &q, 1, 2, nullptr, nullptr, set.X(), 2,
                                     set.Labels(), nullptr, learner, 0, nullptr, -1, nullptr),
              -1);
    EXPECT_EQ(SingleClassifierMargin(&p, kind, &q, 1, 2, nullptr, nullptr, 0, set.X(), 2,
                                     set.Labels(), nullptr, learner),
              -1.0);
    EXPECT_EQ(SingleClassifier2ClassOutput(&p, kind, &q, 1, 2, nullptr, nullptr, set.X(), 2,
                                           set.Labels(), nullptr, learner, 1, &score),
              -1);
    SingleClassifierFree(&p, &learner, kind, 2, 1);
    EXPECT_EQ(learner.knn, &marker);
  }
  // An evaluation would count class -1 in its confusion matrix.
  int **confusion;
  AllocateIntegerMatrix(&confusion, 2, 2);
  t_Measures m;
  // Evaluation stops with status 6 on the unknown kind, and the k-fold variant reports its own
  // kind, -1, the same way.
  EXPECT_FATAL(SingleClassifierEvaluation(&p, set.X(), 2, set.Labels(), set.X(), 2, set.Labels(),
                                          nullptr, 1, nullptr, false, 2, LEARNER_KINDS, nullptr,
                                          1, confusion, nullptr, &m, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr),
               6, "Unknown learner kind 10");
  EXPECT_FATAL(kFoldSingleClassifierEvaluation(&p, set.X(), 2, set.Labels(), nullptr, 1, nullptr,
                                               2, -1, 1, confusion, &m, nullptr, nullptr, 2),
               6, "Unknown learner kind -1");
  FreeIntegerMatrix(&confusion, 2);
}

TEST_F(LearnerFramework, KindsRefuseSparseRows)
{
  // Two one-feature instances in sparse form: each index list names feature 1 and ends at -1, and
  // b carries label 1.
  scalar a[] = {1}, b[] = {2};
  int ia[] = {1, -1}, ib[] = {1, -1};
  scalar *x[] = {a, b};
  int *index[] = {ia, ib};
  int labels[] = {0, 1};
  t_Learner learner = {};
  struct {
    int kind;
    const char *message;
  } refused[] = {{clC45, "Sparse data for C4.5"}, {clELM, "Sparse data for ELM"},
                 {clMLP, "Sparse data for MLP"},  {clNBC, "Sparse data for NBC"},
                 {clOVO, "Sparse data for OVO"}};
  // Each of these kinds stops at training with status 1 and its own message as soon as index lists
  // are given.
  for (auto &c : refused)
    EXPECT_FATAL(SingleClassifierTraining(&p, c.kind, x, 2, labels, 1, 2, index, nullptr, nullptr,
                                          true, &learner),
                 1, c.message);
  // The support vector machine takes sparse rows for training and classes.
  SingleClassifierTraining(&p, clSVM, x, 2, labels, 1, 2, index, nullptr, nullptr, true, &learner);
  // The SVM's class output for the sparse row b is b's own label, 1.
  EXPECT_EQ(SingleClassifierOutput(&p, clSVM, b, 1, 2, ib, nullptr, x, 2, labels, nullptr, learner,
                                   1, nullptr, -1, index),
            1);
  SingleClassifierFree(&p, &learner, clSVM, 2, 1);
  p.k = 1;
  SingleClassifierTraining(&p, clkNN, x, 2, labels, 1, 2, index, nullptr, nullptr, true, &learner);
  EXPECT_EQ(SingleClassifierOutput(&p, clkNN, b, 1, 2, ib, nullptr, x, 2, labels, nullptr, learner,
                                   1, nullptr, -1, index),
            1);
  scalar score;
  // k-NN classifies sparse rows, but its margin and its two-class score refuse them, with messages
  // that spell the kind differently.
  EXPECT_FATAL(SingleClassifierMargin(&p, clkNN, b, 1, 2, ib, nullptr, 1, x, 2, labels, nullptr,
                                      learner),
               1, "Sparse data for kNN");
  EXPECT_FATAL(SingleClassifier2ClassOutput(&p, clkNN, b, 1, 2, ib, nullptr, x, 2, labels,
                                            nullptr, learner, 1, &score),
               1, "Sparse data for k-NN");
  // OVO fails on dense rows too: the two-class score path ends with status 9 and its margin with
  // status 1.
  EXPECT_FATAL(SingleClassifier2ClassOutput(&p, clOVO, b, 1, 2, nullptr, nullptr, x, 2, labels,
                                            nullptr, learner, 1, &score),
               9, "Unexpected result: OVO should not be here");
  EXPECT_FATAL(SingleClassifierMargin(&p, clOVO, b, 1, 2, nullptr, nullptr, 1, x, 2, labels,
                                      nullptr, learner),
               1, "Margin for OVO method");
  SingleClassifierFree(&p, &learner, clkNN, 2, 1);
  // Freeing a k-NN learner resets its model pointer to null.
  EXPECT_EQ(learner.knn, nullptr);
  // Trees take sparse rows; an IBT tree classifies dense rows only.
  p.dt_min_samples_split = 2;
  for (int kind : {clDT, clIBT, clRF}) {
    SingleClassifierTraining(&p, kind, x, 2, labels, 1, 2, index, nullptr, nullptr, true,
                             &learner);
    // Only IBT fails at output here; DT and RF classify b as 1 and give a positive margin for a.
    if (kind == clIBT) {
      EXPECT_FATAL(SingleClassifierOutput(&p, kind, b, 1, 2, ib, nullptr, x, 2, labels, nullptr,
                                          learner, 1, nullptr, -1, index),
                   1, "Sparse data for IBT");
    } else {
      EXPECT_EQ(SingleClassifierOutput(&p, kind, b, 1, 2, ib, nullptr, x, 2, labels, nullptr,
                                       learner, 1, nullptr, -1, index),
                1);
      EXPECT_GT(SingleClassifierMargin(&p, kind, a, 1, 2, ia, nullptr, 0, x, 2, labels, nullptr,
                                       learner),
                0);
    }
    SingleClassifierFree(&p, &learner, kind, 2, 1);
  }
}

// Cross-validation has nothing to tune for MLP: the returned settings carry p.k unchanged, and the
// warning is printed only for a positive verbose level.
TEST_F(LearnerFramework, KindsWithoutTuningOnlyWarn)
{
  t_ClassSet set = Line({{0, 0}, {1, 1}});
  p.k = 5;
  for (int verbose : {1, -1}) {
    p.verbose = verbose;
    testing::internal::CaptureStdout();
    t_TunedSettings tuned = CrossValidatedSettings(&p, set.X(), 2, set.Labels(), nullptr, 1, 2,
                                                   clMLP, 1, nullptr, nullptr);
    EXPECT_EQ(tuned.k, 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              verbose > 0 ? "WARNING: No hyper-parameters CV available for "
                            "MLP/ELM/DT/NBC/IBT/OVO/RF\n"
                          : "");
  }
  // Neither run changes the parameter record itself.
  EXPECT_EQ(p.k, 5);
}

// k-NN with k below 1 chooses its k by cross-validation each time it is
// trained.
TEST_F(LearnerFramework, KNNBelowOneIsCrossValidatedAtTraining)
{
  t_ClassSet set;
  // Even indices sit at 0..18 as class 0 and odd ones at 101..119 as class 1, so the clusters
  // never mix; the k picked from 3..5 with four folds is the lowest, 3.
  for (int i = 0; i < 20; i++)
    set.Add({(i % 2) * 100.0 + i}, i % 2);
  p.min_k = 3;
  p.max_k = 5;
  p.cv_folds = 4;
  t_Learner learner = Train(set, 0);
  EXPECT_EQ(learner.knn->k, 3);
  EXPECT_EQ(p.k, 0);  // the model keeps its k, the record stays as loaded
  SingleClassifierFree(&p, &learner, clkNN, 2, 1);
}

// A sample for training is drawn from the selected instances, each with its
// own index list. Here the unselected instances sit inside the other class's
// cluster: any of them in the sample would spoil a cross-validated k.
TEST_F(LearnerFramework, TrainingSampleTakesSelectedInstancesWithTheirIndexLists)
{
  // The first twelve instances are selected and alternate labels 0 and 1, with class 1 centred at
  // 100; the 48 unselected ones all carry label 1 yet lie near 0.
  std::vector<std::vector<scalar>> values;
  std::vector<std::vector<int>> lists;
  std::vector<int> labels, selection;
  for (int i = 0; i < 60; i++) {
    bool kept = i < 12;
    int label = kept ? i % 2 : 1;
    scalar centre = kept && label == 1 ? 100 : 0;
    // Unequal list lengths: a row read with another instance's list overruns.
    if (i % 3 == 0) {
      values.push_back({centre + i * 0.01});
      lists.push_back({1, -1});
    } else {
      values.push_back({centre + i * 0.01, 1.0 + i % 2});
      lists.push_back({1, 2, -1});
    }
    labels.push_back(label);
    selection.push_back(kept);
  }
  // Row and index pointers refer into values and lists, which are complete before any data()
  // pointer is taken and stay alive until the end of the test.
  std::vector<scalar *> x;
  std::vector<int *> index;
  for (int i = 0; i < 60; i++) {
    x.push_back(values[i].data());
    index.push_back(lists[i].data());
  }
  // Ten of the twelve selected instances are drawn, and the seed below fixes which ten; the
  // captured output holds one accuracy line per k from 1 to 3.
  p.max_instances_for_training = 10;
  p.min_k = 1;
  p.max_k = 3;
  p.cv_folds = 5;
  p.cv_performance_measure = pfAccuracy;
  p.show_progress = 2;
  p.verbose = 1;
  p.k = 0;
  SeedRandomGenerator(3);
  t_Learner learner = {};
  testing::internal::CaptureStdout();
  SingleClassifierTraining(&p, clkNN, x.data(), 60, labels.data(), 2, 2, index.data(), nullptr,
                           selection.data(), true, &learner);
  // Accuracy 1 for every k means the sample held only selected instances, each read with its own
  // index list.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Accuracy: 1.000000\tk = 1\nAccuracy: 1.000000\tk = 2\nAccuracy: 1.000000\tk = 3\n");
  SingleClassifierFree(&p, &learner, clkNN, 2, 2);
}

TEST_F(LearnerFramework, DatasetMarginBorrowsTheLearner)
{
  // With k = 4 around query 0, the nearest four are 1, 2, 3 and 4 with labels 0, 0, 1, 0. That is
  // three votes for the true class 0 against one, so the margin is (3 - 1) / 4 = 0.5, which is
  // also the minimum over the single query.
  t_ClassSet set = Line({{1, 0}, {2, 0}, {3, 1}, {4, 0}, {9, 1}});
  t_Learner learner = Train(set, 4);
  scalar query[1] = {0};
  scalar *rows[1] = {query};
  int truth[1] = {0};
  scalar minimum, margins[1];
  // The call receives the learner by address; the check after it shows the learner still holds k =
  // 4.
  EXPECT_DOUBLE_EQ(SingleClassifierDatasetMargin(&p, clkNN, set.X(), 5, set.Labels(), rows, 1,
                                                 truth, 1, 2, nullptr, &minimum, &learner,
                                                 margins, nullptr),
                   0.5);
  EXPECT_DOUBLE_EQ(minimum, 0.5);
  EXPECT_DOUBLE_EQ(margins[0], 0.5);
  // Still alive: the sanitizer build would see a use after release.
  EXPECT_EQ(learner.knn->k, 4);
  SingleClassifierFree(&p, &learner, clkNN, 2, 1);
}

// Margins are taken against the training set the learner learnt from; the
// evaluation set is its own reference only when no training set is given,
// where every instance finds itself.
TEST_F(LearnerFramework, WeightedErrorOfNonPositiveMargins)
{
  t_ClassSet train = Line({{0, 0}, {10, 1}});
  t_ClassSet eval = Line({{-1, 0}, {5, 0}, {11, 1}, {1, 0}});
  p.k = 1;
  int hits[4];
  scalar margins[4];
  // Each margin is the distance to the nearest training point of another class minus the distance
  // to the nearest of the same class. So -1 gives 11 - 1 = 10, 5 gives 5 - 5 = 0, 11 gives 11 - 1
  // = 10 and 1 gives 9 - 1 = 8. Only 5 is non-positive, so the error is 1 / 4 and its hit flag is
  // 0.
  EXPECT_DOUBLE_EQ(SingleClassifierWeightedError(&p, clkNN, nullptr, eval.X(), 1, 4,
                                                 eval.Labels(), 2, hits, nullptr, nullptr,
                                                 margins, train.X(), 2, train.Labels()),
                   0.25);
  EXPECT_EQ(std::vector<int>(hits, hits + 4), (std::vector<int>{1, 0, 1, 1}));
  EXPECT_EQ(std::vector<scalar>(margins, margins + 4), (std::vector<scalar>{10, 0, 10, 8}));
  // With weights, the error is the weight of the one non-positive instance, 0.6.
  scalar weights[4] = {0.1, 0.6, 0.2, 0.1};
  EXPECT_DOUBLE_EQ(SingleClassifierWeightedError(&p, clkNN, nullptr, eval.X(), 1, 4,
                                                 eval.Labels(), 2, hits, weights, nullptr,
                                                 nullptr, train.X(), 2, train.Labels()),
                   0.6);
  EXPECT_DOUBLE_EQ(SingleClassifierWeightedError(&p, clkNN, nullptr, eval.X(), 1, 4,
                                                 eval.Labels(), 2, hits, nullptr, nullptr,
                                                 nullptr, nullptr, 0, nullptr),
                   0.0);
  // This call refuses weighted sampling with status 1.
  p.weighted_sampling_for_training = true;
  EXPECT_FATAL(SingleClassifierWeightedError(&p, clkNN, nullptr, eval.X(), 1, 4, eval.Labels(), 2,
                                             hits, nullptr, nullptr, nullptr, nullptr, 0,
                                             nullptr),
               1, "Weighted undersampling for boost FS method");
}

// Points 0..9 in three classes, k = 1, "CV folds" 3: blocks {0,1,2} {3,4,5}
// {6,7,8}; instance 9 (the only one of class 2) is never validated. Worked by
// hand with the search's tie rule: 4 meets 6 before 2 (both at distance 2)
// and 7 meets 9 before 5.
TEST_F(LearnerFramework, KFoldValidatesContiguousBlocks)
{
  t_ClassSet set;
  for (int i = 0; i < 10; i++)
    set.Add({(scalar)i}, i < 5 ? 0 : (i < 9 ? 1 : 2));
  set.X();
  p.k = 1;
  p.cv_folds = 3;
  int **confusion;
  AllocateIntegerMatrix(&confusion, 3, 3);
  t_Measures m;
  kFoldSingleClassifierEvaluation(&p, set.X(), 10, set.Labels(), nullptr, 1, nullptr, 3, clkNN, 1,
                                  confusion, &m, p.out_file, "CV", 3);
  // Rows are true classes and columns are predictions. Class 0 misses only 4, class 1 loses 7 and
  // 8 to class 2, and the class-2 row stays empty because 9 is never validated; 6 right of 9
  // validated gives the accuracy.
  int expected[3][3] = {{4, 1, 0}, {0, 2, 2}, {0, 0, 0}};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      EXPECT_EQ(confusion[i][j], expected[i][j]) << i << " " << j;
  EXPECT_DOUBLE_EQ(m.accuracy, 6.0 / 9);
  // The report line carries the title passed in, after an @.
  EXPECT_NE(ReadStream(p.out_file).find("@CV Accuracy: 0.666667\n"), std::string::npos);
  // A last argument of 1 fails even with p.cv_folds at 3, and p.cv_folds at 0 fails even with 3
  // passed.
  EXPECT_FATAL(kFoldSingleClassifierEvaluation(&p, set.X(), 10, set.Labels(), nullptr, 1, nullptr,
                                               3, clkNN, 1, confusion, &m, nullptr, nullptr, 1),
               6, "CV with just one fold");
  p.cv_folds = 0;
  EXPECT_FATAL(kFoldSingleClassifierEvaluation(&p, set.X(), 10, set.Labels(), nullptr, 1, nullptr,
                                               3, clkNN, 1, confusion, &m, nullptr, nullptr, 3),
               6, "CV folds must be at least 2");
  FreeIntegerMatrix(&confusion, 3);
}

// Fixture with one training point per class, at 0 and 10. With k = 1 every test point below 5 is
// called class 0 and every one above 5 class 1, so 8 is the only class-0 error and 4 and 4.5 the
// class-1 errors.
class TwoClassEvaluation : public LearnerFramework {
protected:
  // Nearest of 0 (class 0) and 10 (class 1): rows [3 1] and [2 4].
  t_ClassSet train = Line({{0, 0}, {10, 1}});
  t_ClassSet test = Line({{1, 0}, {2, 0}, {3, 0}, {8, 0}, {4, 1}, {4.5, 1}, {6, 1}, {7, 1},
                             {9, 1}, {9.5, 1}});
};

TEST_F(TwoClassEvaluation, ReportsCountTheGivenPositiveClass)
{
  p.k = 1;
  int **test_confusion, **training_confusion;
  AllocateIntegerMatrix(&test_confusion, 2, 2);
  AllocateIntegerMatrix(&training_confusion, 2, 2);
  t_Measures test_m, training_m;
  t_Learner learner = {};
  SingleClassifierEvaluation(&p, test.X(), 10, test.Labels(), train.X(), 2, train.Labels(),
                             nullptr, 1, nullptr, false, 2, clkNN, &learner, 0, test_confusion,
                             training_confusion, &test_m, &training_m, p.out_file, "T", "T tr",
                             nullptr, nullptr, nullptr);
  // Class 0 is the positive class here. TP counts 1, 2 and 3, FN counts 8, TN the four class-1
  // points called 1, and FP counts 4 and 4.5.
  EXPECT_EQ(test_confusion[0][0], 3);
  EXPECT_EQ(test_confusion[0][1], 1);
  EXPECT_EQ(test_confusion[1][0], 2);
  EXPECT_EQ(test_confusion[1][1], 4);
  std::string out = ReadStream(p.out_file);
  // The training block reports accuracy 1 and TP 1, which is the single class-0 training point.
  for (const char *line : {"@T TP: 3\n", "@T FN: 1\n", "@T TN: 4\n", "@T FP: 2\n",
                           "@T tr Accuracy: 1.000000\n", "@T tr TP: 1\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  EXPECT_EQ(learner.knn->k, 1);  // handed out
  SingleClassifierFree(&p, &learner, clkNN, 2, 1);

  int hits[10], predicted[10];
  // Classifying with no learner record gives 7 of 10 right; the hit flags mark 8, 4 and 4.5 as
  // misses.
  EXPECT_DOUBLE_EQ(SingleClassifierClassifyDataset(&p, clkNN, test.X(), 10, test.Labels(),
                                                   train.X(), 2, train.Labels(), 1, 2, nullptr,
                                                   nullptr, false, -1, nullptr, hits, predicted),
                   0.7);
  EXPECT_EQ(std::vector<int>(predicted, predicted + 10),
            (std::vector<int>{0, 0, 0, 1, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(std::vector<int>(hits, hits + 10), (std::vector<int>{1, 1, 1, 0, 0, 0, 1, 1, 1, 1}));
  // With two classes only 0 or 1 can be the positive class, so 2 stops with status 6.
  EXPECT_FATAL(SingleClassifierEvaluation(&p, test.X(), 10, test.Labels(), train.X(), 2,
                                          train.Labels(), nullptr, 1, nullptr, false, 2, clkNN,
                                          nullptr, 2, test_confusion, nullptr, &test_m, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
               6, "Positive class 2 is not 0 or 1");
  FreeIntegerMatrix(&test_confusion, 2);
  FreeIntegerMatrix(&training_confusion, 2);
}

// The ROC area from k-NN's two-class scores, (votes for 1 - votes for 0) / k,
// equals the probability that a positive outscores a negative (ties half):
// with k = 2 the scores are -1, 0 and 1, each one of the twenty thresholds.
TEST_F(TwoClassEvaluation, RocAreaOfKnnScoresIsTheRankProbability)
{
  // Point 5 (class 1) and point 6 (class 0) sit side by side, so with k = 2 test points such as 4
  // get one vote each and score 0.
  t_ClassSet wide = Line({{0, 0}, {1, 0}, {10, 1}, {11, 1}, {5, 1}, {6, 0}});
  p.k = 2;
  std::vector<scalar> positives, negatives;
  positives.resize(test.n());
  negatives.resize(test.n());
  GetPositiveAndNegativeInstancesOutputs(&p, clkNN, wide.X(), wide.n(), wide.Labels(), test.X(),
                                         test.n(), test.Labels(), positives.data(),
                                         negatives.data(), 1, 1, nullptr, 2, nullptr, nullptr,
                                         nullptr, nullptr);
  // The six class-1 test points are the positives and the four class-0 points the negatives; wins
  // counts each positive-negative pair, with a tie counting as half.
  int P = 6, N = 4;
  double wins = 0;
  for (int i = 0; i < P; i++)
    for (int j = 0; j < N; j++)
      wins += positives[i] > negatives[j] ? 1 : (positives[i] == negatives[j] ? 0.5 : 0);
  // The trapezoid area matches the pair count to rounding, while the other integration matches
  // only to 1e-5.
  for (bool trapezoid : {true, false}) {
    scalar area = SingleClassifierAUROC(&p, clkNN, wide.X(), wide.n(), wide.Labels(), test.X(),
                                        test.n(), test.Labels(), 1, 1, 2, false, nullptr,
                                        trapezoid, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    EXPECT_NEAR(area, wins / (P * N), trapezoid ? 1e-12 : 1e-5);
  }
  // The rank probability lies strictly between 0.5 and 1, so the scores neither separate the
  // classes perfectly nor fall to chance.
  EXPECT_GT(wins / (P * N), 0.5);
  EXPECT_LT(wins / (P * N), 1.0);
}

// Two classes: each block writes both areas before its margins and keeps
// them in the learner's measures record.
TEST_F(TwoClassEvaluation, ReportBlocksCarryBothAreas)
{
  p.k = 1;
  p.evaluate_with_knn = p.evaluate_with_nbc = true;
  p.nbc_discretization = nbEWD;
  p.nbc_intervals = 2;
  // Records are indexed by kind; zeroing them lets the areas written by TestAllClassifiers be read
  // back.
  t_Measures records[REPORT_SLOTS] = {};
  TestAllClassifiers(&p, train.X(), 2, train.Labels(), 2, test.X(), 10, test.Labels(), 1, nullptr,
                     nullptr, "files", 1, false, records, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
  std::string out = ReadStream(p.out_file);
  for (int kind : {clkNN, clNBC}) {
    // Each kind is retrained here to recompute its auPRC. That value must equal the one kept in
    // its record and appear in the report formatted with %lf.
    t_Learner learner = Train(train, 1, kind);
    scalar auprc = SingleClassifierAUPRC(&p, kind, test.X(), 10, test.Labels(), train.X(), 2,
                                         train.Labels(), 1, 1, false, &learner, nullptr, 2,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    SingleClassifierFree(&p, &learner, kind, 2, 1);
    EXPECT_EQ(records[kind].auprc, auprc);
    EXPECT_GT(records[kind].auroc, 0.5);
    std::string title = LearnerName(kind);
    char line[64];
    snprintf(line, sizeof line, "@%s auPRC: %lf\n", title.c_str(), auprc);
    size_t roc = out.find("@" + title + " auROC: "), prc = out.find(line),
           margin = out.find("@" + title + " Average margin: ");
    ASSERT_NE(prc, std::string::npos) << line;
    // Within each kind's block, auROC is written before auPRC, and auPRC before the average
    // margin.
    EXPECT_LT(roc, prc);
    EXPECT_LT(prc, margin);
  }
}

TEST_F(LearnerFramework, RocAreaOfGivenScores)
{
  // Three positives (label 1) and three negatives. Kind -1 with given score arrays takes the area
  // from those scores alone, with no learner.
  int labels[6] = {1, 1, 0, 0, 1, 0};
  struct {
    std::vector<scalar> positive, negative;
    scalar area;
  } cases[] = {
    {{0.9, 0.8, 0.7}, {0.1, 0.2, 0.3}, 1.0},
    // Scores far outside [-1, 1] are thresholded over their own range.
    {{40, 50, 45}, {5, 10, 7}, 1.0},
    {{-300, -200, -250}, {-100, -50, -75}, 0.0},
    {{1, 0, -1}, {0, -1, -1}, (3 + 2.5 + 1.0) / 9},
  };
  // In the last case, positive 1 beats all three negatives (3), 0 ties one and beats two (2.5),
  // and -1 ties two (1), giving 6.5 of 9 pairs.
  for (auto &c : cases) {
    scalar area = SingleClassifierAUROC(&p, -1, nullptr, 0, nullptr, nullptr, 6, labels, 1, 0, 2,
                                        false, nullptr, true, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, c.positive.data(), c.negative.data());
    EXPECT_NEAR(area, c.area, 1e-12) << c.positive[0];
  }
  // With no negative instance the area is 0.
  int no_negatives[3] = {1, 1, 1};
  scalar s[3] = {0.1, 0.2, 0.3};
  EXPECT_EQ(SingleClassifierAUROC(&p, -1, nullptr, 0, nullptr, nullptr, 3, no_negatives, 1, 0, 2,
                                  false, nullptr, true, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, s, s),
            0.0);
}

// The table of the thresholds: worked by hand for scores 1 and 0 (positive)
// against 0 (negative); thresholds 1, 0.95, ..., 0.05.
TEST_F(LearnerFramework, RocTableOfTheThresholds)
{
  int labels[3] = {1, 1, 0};
  scalar positive[2] = {1, 0}, negative[1] = {0};
  scalar area = SingleClassifierAUROC(&p, -1, nullptr, 0, nullptr, nullptr, 3, labels, 1, 0, 2,
                                      true, nullptr, false, p.out_file, nullptr, nullptr, nullptr,
                                      nullptr, positive, negative);
  std::string rule(62, '=');
  // Between 0 and 1 one positive is above the threshold and both zeros are below. Error is 1 / 3,
  // Sn 0.5, Prec 1, G = sqrt(0.5 × 1) = 0.7071 and F = 2 × 1 × 0.5 / 1.5 = 0.6667.
  std::string row = "0.3333\t0.0000\t0.5000\t0.7071\t0.6667\t1.0000\t0.0000\t0.5000\n";
  std::string expected = "Error\t1-Sp\tSn\tG\tF\tPrec\tFPrate\tFNrate\n" + rule + "\n" +
                         "0.0000\t0.0000\t0.0000\t0.0000\t0.0000\t0.0000\t0.0000\t0.0000\n";
  for (int i = 0; i < 20; i++)
    expected += row;
  expected += "1.0000\t1.0000\t1.0000\t1.0000\t1.0000\t1.0000\t1.0000\t1.0000\n" + rule + "\n";
  EXPECT_EQ(ReadStream(p.out_file), expected);
  // Curve (0,0), (0,0.5) twenty times, (1,1): 0.75, integrated.
  EXPECT_NEAR(area, 0.75, 1e-5);
}

// A title prefix names the test blocks, not the training ones; only the
// evaluated slot's record is written, with no areas for three classes.
TEST_F(LearnerFramework, ReportBlocksWithATitlePrefix)
{
  // Three classes of two points each. With k = 1, 0.5, 5.5 and 9 are classified right and 4 is
  // called class 1, hence accuracy 0.75.
  t_ClassSet train = Line({{0, 0}, {1, 0}, {5, 1}, {6, 1}, {10, 2}, {11, 2}});
  t_ClassSet test = Line({{0.5, 0}, {5.5, 1}, {9, 2}, {4, 0}});
  p.k = 1;
  p.evaluate_with_knn = true;
  p.cv_k_for_testing = true;
  p.cv_folds = 2;
  p.max_k = 1;
  t_Measures records[REPORT_SLOTS];
  // The value -7 marks every slot, so only the evaluated k-NN slot is seen to change.
  for (t_Measures &r : records)
    r.accuracy = -7;
  TestAllClassifiers(&p, train.X(), 6, train.Labels(), 3, test.X(), 4, test.Labels(), 1, nullptr,
                     nullptr, "files", 1, true, records, nullptr, nullptr, nullptr, nullptr,
                     "Fold 3");
  std::string out = ReadStream(p.out_file);
  // Test blocks carry the prefix, while the training block and the CV k line do not.
  for (const char *line : {"@Fold 3 k-NN Accuracy: 0.750000\n", "@k-NN Training Accuracy: 1.000000\n",
                           "@CV k: 1\n", "@Fold 3 k-NN Average margin: ",
                           "Fold 3 k-NN evaluation time: "})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  // With three classes there is no auROC line, and the areas in the record stay 0.
  EXPECT_EQ(out.find("auROC"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 4), "@ok\n");
  EXPECT_DOUBLE_EQ(records[clkNN].accuracy, 0.75);
  EXPECT_EQ(records[clkNN].auroc, 0);
  EXPECT_EQ(records[clkNN].auprc, 0);
  EXPECT_EQ(records[clSVM].accuracy, -7);
  // An output path that cannot be opened stops with status 3 and the system's error text.
  EXPECT_FATAL(TestAllClassifiers(&p, train.X(), 6, train.Labels(), 3, test.X(), 4,
                                  test.Labels(), 1, nullptr, nullptr, "files", 1, false, nullptr,
                                  "no/such/dir/predictions", nullptr, nullptr, nullptr, nullptr),
               3, "Cannot open output file no/such/dir/predictions: No such file or directory");
}

// "Maximum number of instances for training" limits k-NN as it limits the
// other kinds: the learner keeps its class-stratified sample and searches it,
// whatever training set the caller hands in again.
TEST_F(LearnerFramework, KnnTrainedOnASampleSearchesTheSample)
{
  t_ClassSet set;
  // Labels alternate in blocks of four (0 0 0 0 1 1 1 1 ...), so a ten-instance sample answers
  // some queries differently from the whole set.
  for (int i = 0; i < 40; i++)
    set.Add({(scalar)i}, (i / 4) % 2);
  set.X();
  t_ClassSet test;
  for (int i = 0; i < 40; i++)
    test.Add({i + 0.25}, 0);
  test.X();
  p.max_instances_for_training = 10;
  for (int k : {1, 3}) {
    // Reseeding to 6 before training and again before StratifiedRandomSample has both draw the
    // same ten instances, which the comparisons below rely on.
    SeedRandomGenerator(6);
    t_Learner learner = Train(set, k);
    SeedRandomGenerator(6);
    scalar **sample_x = nullptr;
    int *sample_labels = nullptr;
    StratifiedRandomSample(set.X(), set.n(), set.Labels(), &sample_x, &sample_labels, 10, 2,
                           nullptr, nullptr, nullptr);
    int differ_from_whole_set = 0;
    std::vector<int> slots(k);
    for (int i = 0; i < test.n(); i++) {
      const scalar *q = test.X()[i];
      // The expected class and margin come from searching that sample directly, while the learner
      // is handed the whole set.
      int expected = kNNCategory(q, sample_x, nullptr, 10, k, 1, sample_labels, 2, slots.data(),
                                 nullptr, nullptr, nullptr, -1, nullptr, nullptr);
      EXPECT_EQ(SingleClassifierOutput(&p, clkNN, q, 1, 2, nullptr, nullptr, set.X(), set.n(),
                                       set.Labels(), nullptr, learner, 0, nullptr, -1, nullptr),
                expected)
        << "k " << k << " at " << q[0];
      EXPECT_EQ(SingleClassifierMargin(&p, clkNN, q, 1, 2, nullptr, nullptr, 1, set.X(), set.n(),
                                       set.Labels(), nullptr, learner),
                kNearestNeighbourMargin(q, 1, nullptr, sample_x, 10, 1, k, sample_labels, 2,
                                        nullptr));
      differ_from_whole_set += expected != kNNCategory(q, set.X(), nullptr, set.n(), k, 1,
                                                       set.Labels(), 2, slots.data(), nullptr,
                                                       nullptr, nullptr, -1, nullptr, nullptr);
    }
    // At least one query must differ from the whole-set answer; otherwise the comparison could not
    // tell the sample from the set.
    EXPECT_GT(differ_from_whole_set, 0) << "k " << k;
    FreeMemory((void **)&sample_x);
    FreeIntegerVector(&sample_labels);
    SingleClassifierFree(&p, &learner, clkNN, 2, 1);
  }
}

// "k-NN k" below 1 has the learner choose k by cross-validation, and so has
// "Cross-validate k for testing"; the block reports the k chosen, and no k
// when none was chosen. The training blocks of the trees are titled like the
// others ("DT Training").
TEST_F(LearnerFramework, ReportNamesTheKChosenBelowOne)
{
  t_ClassSet train, test;
  for (int i = 0; i < 30; i++)
    train.Add({(scalar)i, (scalar)(i % 5)}, i % 3 == 0 || i > 20);
  for (int i = 0; i < 10; i++)
    test.Add({i * 3 + 0.5, 1}, i > 6);
  train.X();
  test.X();
  p.max_k = 7;
  p.cv_folds = 3;
  SeedRandomGenerator(8);
  // The k picked by cross-validation under seed 8 must differ from 1, so that the plain k = 1 case
  // is told apart.
  int chosen = CrossValidatedParameterskNN(&p, train.X(), train.n(), train.Labels(), nullptr,
                                           train.d, 2, 1, nullptr, nullptr);
  ASSERT_NE(chosen, 1);
  p.evaluate_with_knn = p.evaluate_with_dt = true;
  struct {
    int k;
    bool cv_k;
    std::string line;
  } cases[] = {{0, false, "@CV k: " + std::to_string(chosen) + "\n"},
               {1, true, "@CV k: " + std::to_string(chosen) + "\n"},
               {1, false, ""}};
  // k 0, and k 1 with cv_k_for_testing, both report the cross-validated k, while plain k 1 reports
  // none. Reseeding to 8 repeats the folds that produced chosen.
  for (auto &c : cases) {
    // A fresh temporary file per case keeps earlier reports out of the search.
    fclose(p.out_file);
    p.out_file = tmpfile();
    p.k = c.k;
    p.cv_k_for_testing = c.cv_k;
    SeedRandomGenerator(8);
    TestAllClassifiers(&p, train.X(), train.n(), train.Labels(), 2, test.X(), test.n(),
                       test.Labels(), train.d, nullptr, nullptr, "files", 1, true, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr);
    std::string out = ReadStream(p.out_file);
    if (c.line.empty())
      EXPECT_EQ(out.find("@CV k"), std::string::npos) << out;
    else
      EXPECT_NE(out.find(c.line), std::string::npos) << c.k << out;
    // Tree training blocks are titled with "Training", and no lower-case " training " title
    // appears.
    EXPECT_NE(out.find("@DT Training Accuracy: "), std::string::npos);
    EXPECT_EQ(out.find(" training "), std::string::npos);
  }
}

}  // namespace
