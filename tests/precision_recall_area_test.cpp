#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "learners/learner.h"
#include "learners/precision_recall_area.h"
#include "single_label_sets.h"
#include "test_util.h"

namespace {

class PrecisionRecallArea : public DefaultParameters {
protected:
  // The area of given scores: the labels list the positives (class 1) first.
  scalar Area(const std::vector<scalar> &positive, const std::vector<scalar> &negative,
              bool print = false)
  {
    std::vector<int> labels(positive.size(), 1);
    labels.resize(positive.size() + negative.size(), 0);
    return SingleClassifierAUPRC(&p, -1, nullptr, (int)labels.size(), labels.data(), nullptr, 0,
                                 nullptr, 0, 1, print, nullptr, p.out_file, 2, nullptr, nullptr,
                                 nullptr, nullptr, positive.data(), negative.data());
  }
};

// Positive scores 0.9, 0.8, 0.8, 0.3 give the thresholds 0.9, 0.8, 0.3 and
// 0.299; with negatives 0.85 and 0.1 the curve is (0, 1), (0.5, 2/3)
// interpolated, (0.75, 0.75) and, at the last threshold, (1, 0.8).
TEST_F(PrecisionRecallArea, HandWorkedCurve)
{
  scalar area = Area({0.8, 0.3, 0.9, 0.8}, {0.85, 0.1}, true);
  EXPECT_EQ(ReadStream(p.out_file), "Prec\tRecall\n==============\n"
                                    "0.0000\t1.0000\n0.5000\t0.6667\n0.7500\t0.7500\n"
                                    "1.0000\t0.8000\n==============\n");
  scalar exact = 0.5 * (1 + 2.0 / 3) / 2 + 0.25 * (2.0 / 3 + 0.75) / 2 + 0.25 * (0.75 + 0.8) / 2;
  EXPECT_NEAR(area, exact, 1e-5);
}

TEST_F(PrecisionRecallArea, EdgeCases)
{
  struct {
    std::vector<scalar> positive, negative;
    scalar area;
  } cases[] = {
    {{0.9, 0.8, 0.7, 0.6}, {0.5, 0.1}, 1},  // a perfect scorer reaches recall 1
    {{0.9, 0.9, 0.5}, {0.1}, 1},            // tied positives: start and end points
    {{0.9, 0.5}, {}, 1},                    // no negatives
    {{0.7, 0.7, 0.7}, {0.1, 0.9}, 0},       // one distinct positive score
    {{0.9}, {0.1}, 0},                      // one positive
    {{0.2, 0.1}, {0.9, 0.8}, 0.25},         // every negative first: (0, 0) to (1, 0.5)
    // Three positives share the highest score with a negative: the curve
    // starts at that group's precision 3/4, ends at (1, 4/5).
    {{0.9, 0.9, 0.9, 0.5}, {0.9, 0.1}, 0.775},
  };
  for (auto &c : cases)
    EXPECT_NEAR(Area(c.positive, c.negative), c.area, 1e-5) << c.positive[0];
  EXPECT_EQ(ReadStream(p.out_file), "");
}

// The area of a learner's scores on breast_cancer equals a numpy
// transcription of the curve and lies near scikit-learn's average precision.
TEST_F(PrecisionRecallArea, AgreesWithNumpyAndAveragePrecision)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn absent";
  t_ClassSet train, test;
  SplitAndStandardise(LoadSklearnCsv("breast_cancer.csv"), &train, &test);
  p.k = 7;
  std::string scores;
  std::vector<scalar> areas;
  for (int kind : {clkNN, clNBC})
    for (int positive : {0, 1}) {
      int P = (int)std::count(test.labels.begin(), test.labels.end(), positive);
      std::vector<scalar> pos(P), neg(test.n() - P);
      GetPositiveAndNegativeInstancesOutputs(&p, kind, train.X(), train.n(), train.Labels(),
                                             test.X(), test.n(), test.Labels(), pos.data(),
                                             neg.data(), positive, test.d, nullptr, 2, nullptr,
                                             nullptr, nullptr, nullptr);
      char value[32];
      for (auto *list : {&pos, &neg}) {
        for (scalar s : *list) {
          snprintf(value, sizeof value, "%.17g ", s);
          scores += value;
        }
        scores += "\n";
      }
      areas.push_back(SingleClassifierAUPRC(&p, kind, test.X(), test.n(), test.Labels(),
                                            train.X(), train.n(), train.Labels(), test.d,
                                            positive, false, nullptr, p.out_file, 2, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr));
    }
  std::string dir = MakeTempDirectory();
  WriteWholeFile(dir + "/scores", scores);
  t_CommandResult r = RunCommand("/usr/bin/python3 " + OracleScript() + " auprc " + dir + "/scores");
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::vector<scalar>> expected = ParseRows(r.output);
  ASSERT_EQ(expected.size(), areas.size());
  for (size_t c = 0; c < areas.size(); c++) {
    EXPECT_NEAR(areas[c], expected[c][0], 1e-12) << c;  // the transcription
    EXPECT_NEAR(areas[c], expected[c][1], 0.05) << c;   // average precision
  }
  RunCommand("rm -rf '" + dir + "'");
}

}  // namespace
