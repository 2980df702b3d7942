// The module as its callers see it: their own parameter record, C linkage.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "core/parameters.h"
#include "modules/kcv/k_ensemble_cv.h"
#include "tests/test_util.h"

namespace {

// Five instances on a line: 0 and 1 of class 0, 5, 9 and 10 of class 1.
struct t_Line {
  std::vector<std::vector<scalar>> rows = {{0}, {1}, {5}, {9}, {10}};
  std::vector<scalar *> x;
  std::vector<int> y = {0, 0, 1, 1, 1};
  t_ClassModel model = {};
  t_Line()
  {
    for (auto &r : rows)
      x.push_back(r.data());
    model = {1, nullptr, nullptr, 0, 5, x.data(), y.data(), false};
  }
};

}  // namespace

// Leave-one-out (five folds) worked by hand. k = 1: instance 2 has 1 and 9 at
// distance 4 and keeps the first (class 0): 4 of 5 right. k = 2: instance 2
// has 9 then 1 and a tied vote, class 0: 4 of 5. k = 3: instances 0 and 1
// reach two of class 1, instance 2 keeps 9, 1 and 0 (10 at distance 5 does
// not enter): 2 of 5. Leaving instance 0 out of the prototypes makes every k
// score 3 of 5, and the tie goes to k = 1.
TEST(KcvModule, LeaveOneOutOnALineByHand)
{
  struct { std::vector<int> selection; std::vector<scalar> score; } cases[] = {
    {{}, {0.8, 0.8, 0.4}},
    {{0, 1, 1, 1, 1}, {0.6, 0.6, 0.6}},
  };
  for (auto &c : cases) {
    t_Line line;
    t_kCVParameters p = {tmpfile(), 1, 3, 5, false};
    const int *selection = c.selection.empty() ? nullptr : c.selection.data();
    std::vector<scalar> score(4, -1);
    kCrossValidationEnsembleScores(&p, &line.model, selection, 5, line.x.data(), line.y.data(),
                                   2, 1, score.data());
    for (int k = 1; k <= 3; k++)
      EXPECT_DOUBLE_EQ(score[k], c.score[k - 1]) << "k " << k;
    EXPECT_EQ(ObtainkCrossValidationEnsemble(&p, &line.model, selection, nullptr, 0, 5,
                                             line.x.data(), nullptr, line.y.data(), 2, 1),
              1);
    EXPECT_EQ(line.model.k, 3);
    EXPECT_EQ(ReadStream(p.out_file), "@Best CV k: 1\n");
    fclose(p.out_file);
  }
}

// One fold, scored by the G-mean of class 1: every instance is its own
// nearest prototype. k = 2 and k = 4 miss instance 2 (tied votes); k = 5
// calls everything class 1 (TNR 0).
TEST(KcvModule, ResubstitutionGMeanByHand)
{
  t_Line line;
  t_kCVParameters p = {tmpfile(), 1, 5, 1, true};
  std::vector<scalar> score(6, -1);
  kCrossValidationEnsembleScores(&p, &line.model, nullptr, 5, line.x.data(), line.y.data(), 2, 1,
                                 score.data());
  std::vector<scalar> expected = {1, std::sqrt(2.0 / 3), 1, std::sqrt(2.0 / 3), 0};
  for (int k = 1; k <= 5; k++)
    EXPECT_DOUBLE_EQ(score[k], expected[k - 1]) << "k " << k;
  fclose(p.out_file);
}

TEST(KcvModule, RefusesAFoldCountOfZero)
{
  t_Line line;
  t_kCVParameters p = {stdout, 1, 3, 0, false};
  EXPECT_FATAL(ObtainkCrossValidationEnsemble(&p, &line.model, nullptr, nullptr, 0, 5,
                                              line.x.data(), nullptr, line.y.data(), 2, 1),
               6, "fold count below 1");
}

// The core's copy of the search, built against the core's record; declared
// here because the module's header names the module's own copy.
int ReportBestCVk(const t_Parameters *p, const scalar *score);

// A program holds the module and the core, each with its own record type: the
// module's copy reads t_kCVParameters, the core's copy t_Parameters, and the
// two choose alike from the same scores.
TEST(KcvModule, ModuleAndCoreRecordsAreDistinctTypesInOneProgram)
{
  static_assert(!std::is_same<t_kCVSettings, t_Parameters>::value,
                "the module reads a record of its own");
  std::vector<scalar> score = {0, 0.5, 0.75, 0.75, 0.25};
  t_kCVParameters module = {tmpfile(), 1, 4, 1, false};
  t_Parameters core = {};
  core.out_file = tmpfile();
  core.min_k = 1;
  core.max_k = 4;
  EXPECT_EQ(ReportBestCVk(&module, score.data()), 2);
  EXPECT_EQ(ReportBestCVk(&core, score.data()), 2);
  EXPECT_EQ(ReadStream(module.out_file), "@Best CV k: 2\n");
  EXPECT_EQ(ReadStream(core.out_file), "@Best CV k: 2\n");
  fclose(module.out_file);
  fclose(core.out_file);
}
