#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/random.h"
#include "core/vectors.h"
#include "data/dataset.h"
#include "multilabel/ml_classifier.h"
#include "single_label_sets.h"
#include "test_util.h"

// Binary relevance and classifier chains over the SVM on emotions
// (standardised), against scikit-learn's SVC, the same LIBSVM solver, per
// label: MultiOutputClassifier for binary relevance, ClassifierChain over the
// toolkit's chain order for chains (links fed the earlier links' decisions),
// and a transcription of the chain that feeds margins forward for "CC feed
// margins".
class LabelLearnersSvmTest : public DefaultParameters {
protected:
  std::string dir;
  scalar **x = nullptr, **t = nullptr;
  int **labels = nullptr, *n_labels = nullptr, **test_labels = nullptr, *test_n_labels = nullptr;
  int **index = nullptr, **test_index = nullptr;
  int n = 0, m = 0, d = 0, L = 0;

  void SetUp() override
  {
    DefaultParameters::SetUp();
    std::string path = std::string(SHARED_ROOT) + "/data/emotions/emotions";
    if (!FileExists(path + ".train"))
      GTEST_SKIP() << "shared data sets are absent";
    if (!HaveScikitLearn())
      GTEST_SKIP() << "scikit-learn is absent";
    ReadMultiLabelData(&p, &x, &labels, &n_labels, &n, &d, &L, (path + ".train").c_str(), &index);
    ReadMultiLabelData(&p, &t, &test_labels, &test_n_labels, &m, &d, &L, (path + ".gen").c_str(),
                       &test_index);
    TypifyInputData(x, t, n, m, d);
    dir = MakeTempDirectory();
    Write(dir + "/train", x, labels, n_labels, n);
    Write(dir + "/test", t, test_labels, test_n_labels, m);
  }
  void TearDown() override
  {
    if (x != nullptr) {
      FreeMultiLabelData(&x, &labels, &n_labels, n, &index);
      FreeMultiLabelData(&t, &test_labels, &test_n_labels, m, &test_index);
      RunCommand("rm -rf '" + dir + "'");
    }
    DefaultParameters::TearDown();
  }
  // The rows as a dense multi-label file, every digit kept.
  void Write(const std::string &file, scalar **rows, int **lists, int *counts, int k)
  {
    FILE *f = fopen(file.c_str(), "w");
    fprintf(f, "[MULTILABEL, DENSE]\n$ %d\n$ %d\n$ %d\n", k, d, L);
    for (int i = 0; i < k; i++) {
      for (int j = 0; j < d; j++)
        fprintf(f, "%.17g ", rows[i][j]);
      fprintf(f, "[");
      for (int l = 0; l < L; l++)
        fprintf(f, " %d", LabelInList(l, lists[i], counts[i]));
      fprintf(f, " ]\n");
    }
    fclose(f);
  }

  // Trains the method on the training file, classifies the test file and
  // compares decisions and scores with the oracle's.
  void Compare(int method, int kernel, scalar C, scalar gamma, bool margins = false)
  {
    SCOPED_TRACE(std::string(ml_method[method]) + " kernel " + std::to_string(kernel) +
                 (margins ? " margins fed" : ""));
    const scalar tolerance = 1e-5;
    p.cc_feed_margins = margins;
    p.br_model = p.cc_model = clSVM;
    p.kernel_type = kernel;
    p.svm_c = C;
    p.gamma = gamma;
    p.eps = tolerance;
    SeedRandomGenerator(4);
    t_MLTrainingSet train = {x, nullptr, labels, n_labels, n, d, L};
    t_MLClassifier c;
    CreateMultiLabelClassifier(&p, &c, method, L, 0, &train);
    TrainMultiLabelClassifier(&p, &c, &train, nullptr, nullptr, nullptr);
    t_MLPrediction out = PredictionScratch(m, L);
    t_MLInstances test = {t, nullptr, m};
    ClassifyDataset(&p, &c, &test, &train, nullptr, nullptr, nullptr, &out);
    std::ostringstream command;
    command.precision(17);
    command << "/usr/bin/python3 " PROJECT_ROOT "/tests/oracles/br_cc_svm_oracle.py '" << dir
            << "/train' '" << dir << "/test' " << (kernel == 0 ? "linear " : "rbf ") << C << " "
            << gamma << " " << tolerance;
    std::vector<int> order(L);
    for (int link = 0; link < L; link++)
      order[link] = method == mlCC ? c.learners.chain[link] : link;
    for (int link = 0; method == mlCC && link < L; link++)
      command << (link > 0 ? "," : " ") << order[link];
    if (margins)
      command << " margins";
    FreeMLClassifier(&c, L);

    t_CommandResult r = RunCommand(command.str());
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> lines = SplitLines(r.output);
    ASSERT_EQ((int)lines.size(), m);
    int decided = 0;
    for (int i = 0; i < m; i++) {
      std::istringstream line(lines[i]);
      std::vector<int> flags(L);
      std::vector<double> values(L);
      for (int &f : flags)
        line >> f;
      for (double &v : values)
        line >> v;
      // Along the chain: a link fed decisions reads another input once an
      // earlier decision lies within the solvers' tolerance of either side.
      bool comparable = true;
      for (int l : order) {
        if (!comparable)
          break;
        // Both solvers stop within the tolerance of the same optimum.
        EXPECT_NEAR(out.scores[i][l], values[l], 1e-3) << i << " " << l;
        if (std::fabs(values[l]) > 1e-3) {
          EXPECT_EQ(LabelInList(l, out.predicted[i], out.n_predicted[i]), flags[l]) << i << " " << l;
          decided++;
        } else {
          comparable = method != mlCC || margins;
        }
      }
    }
    EXPECT_GT(decided, m * L * 99 / 100);
  }
};

TEST_F(LabelLearnersSvmTest, BinaryRelevanceEqualsPerLabelSvc)
{
  Compare(mlBR, 0, 0.1, 1.0);
  Compare(mlBR, 2, 1.0, 0.05);
}

TEST_F(LabelLearnersSvmTest, ChainEqualsScikitLearnsClassifierChain)
{
  Compare(mlCC, 0, 0.1, 1.0);
  Compare(mlCC, 2, 1.0, 0.05);
}

TEST_F(LabelLearnersSvmTest, ChainFedMarginsEqualsTheTranscribedChain)
{
  Compare(mlCC, 0, 0.1, 1.0, true);
  Compare(mlCC, 2, 1.0, 0.05, true);
}
