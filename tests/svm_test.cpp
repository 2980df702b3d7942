#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gsl/gsl_eigen.h>

#include "core/memory.h"
#include "learners/learner.h"
#include "learners/svm.h"
#include "single_label_sets.h"
#include "test_util.h"

// The support vector machine learner against LIBSVM's own programs and
// Python interface on the same problems.

namespace {

const std::string svm_oracle = "/usr/bin/python3 " PROJECT_ROOT "/tests/oracles/svm_oracle.py ";

std::vector<std::vector<double>> ParseNumbers(const std::string &text)
{
  std::vector<std::vector<double>> rows;
  for (const std::string &line : SplitLines(text)) {
    std::istringstream in(line);
    std::vector<double> row;
    double v;
    while (in >> v)
      row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

class SupportVectorMachine : public DefaultParameters {
protected:
  std::string dir;
  void SetUp() override
  {
    DefaultParameters::SetUp();
    dir = MakeTempDirectory();
  }
  void TearDown() override
  {
    RunCommand("rm -rf '" + dir + "'");
    DefaultParameters::TearDown();
  }
  t_CommandResult Run(const std::string &command)
  {
    return RunCommand("cd '" + dir + "' && " + command + " 2>&1");
  }
};

struct t_Case {
  int kernel, degree;
  double gamma, C, coef0;
};

std::string Options(const t_Case &c)
{
  char options[160];
  snprintf(options, sizeof options, "-t %d -d %d -g %.17g -c %.17g -r %.17g", c.kernel, c.degree,
           c.gamma, c.C, c.coef0);
  return options;
}

bool HaveLibsvmTools()
{
  return RunCommand("command -v svm-train >/dev/null && /usr/bin/python3 -c "
                    "'import sys; sys.path.insert(0, \"/usr/lib/python3/dist-packages\"); "
                    "import svmutil' 2>/dev/null")
           .status == 0;
}

// Labels agree with svm-train + svm-predict, and every one-versus-one
// decision value with LIBSVM's Python interface, on iris, wine and
// breast_cancer with linear, polynomial and rbf kernels. The framework's
// class, two-class score and margin follow from the same values.
TEST_F(SupportVectorMachine, AgreesWithLibsvmOnScikitLearnSets)
{
  if (!HaveScikitLearn() || !HaveLibsvmTools())
    GTEST_SKIP() << "scikit-learn or LIBSVM's tools absent";
  const t_Case cases[] = {{LINEAR, 3, 0.5, 1, 0}, {POLY, 3, 0.1, 10, 1}, {RBF, 3, 0.05, 2, 0}};
  const char *names[] = {"iris.csv", "wine_data.csv", "breast_cancer.csv"};
  t_ClassSet train[3], test[3];
  std::string jobs;
  for (int s = 0; s < 3; s++) {
    SplitAndStandardise(LoadSklearnCsv(names[s]), &train[s], &test[s]);
    WriteLibsvmSet(dir + "/train" + std::to_string(s), train[s]);
    WriteLibsvmSet(dir + "/test" + std::to_string(s), test[s]);
    for (const t_Case &c : cases)
      jobs += " train" + std::to_string(s) + " test" + std::to_string(s) + " '" + Options(c) + "'";
  }
  // One call of the Python interface for every job: its start takes a second.
  t_CommandResult oracle = Run(svm_oracle + "predict" + jobs);
  ASSERT_EQ(oracle.status, 0) << oracle.output;
  std::istringstream lines(oracle.output);
  std::string line;
  for (int s = 0; s < 3; s++)
    for (const t_Case &c : cases) {
      SCOPED_TRACE(std::string(names[s]) + " " + Options(c));
      std::string file = " model" + std::to_string(s);
      ASSERT_EQ(Run("svm-train -q " + Options(c) + " train" + std::to_string(s) + file).status, 0);
      t_CommandResult predicted = Run("svm-predict -q test" + std::to_string(s) + file + " labels");
      ASSERT_EQ(predicted.status, 0) << predicted.output;
      std::vector<std::vector<double>> labels = ParseNumbers(ReadWholeFile(dir + "/labels"));
      std::string block;
      while (std::getline(lines, line) && line != "end")
        block += line + "\n";
      std::vector<std::vector<double>> values = ParseNumbers(block);
      t_ClassSet &tr = train[s], &te = test[s];
      ASSERT_EQ((int)values.size(), te.n());
      ASSERT_EQ((int)labels.size(), te.n());

      p.kernel_type = c.kernel;
      p.degree = c.degree;
      p.gamma = c.gamma;
      p.svm_c = c.C;
      p.coef0 = c.coef0;
      t_Learner learner;
      SingleClassifierTraining(&p, clSVM, tr.X(), tr.n(), tr.Labels(), tr.d, tr.classes, NULL,
                               NULL, NULL, true, &learner);
      const svm_model *model = learner.svm->model;
      int pairs = model->nr_class * (model->nr_class - 1) / 2;
      std::vector<double> dec(pairs);
      int disagreements = 0;
      for (int i = 0; i < te.n(); i++) {
        const scalar *row = te.X()[i];
        int label = SingleClassifierOutput(&p, clSVM, row, te.d, te.classes, NULL, NULL,
                                           NULL, 0, NULL, NULL, learner, -1, NULL, -1, NULL);
        disagreements += label != (int)labels[i][0] || label != (int)values[i][0];
        // LIBSVM's values on the learner's own nodes (all inputs used).
        std::vector<svm_node> nodes;
        for (int j = 0; j < te.d; j++)
          if (row[j] * row[j] > 1e-12)
            nodes.push_back({j + 1, row[j]});
        nodes.push_back({-1, 0});
        svm_predict_values(model, nodes.data(), dec.data());
        ASSERT_EQ((int)values[i].size(), pairs + 1);
        for (int q = 0; q < pairs; q++)
          EXPECT_NEAR(dec[q], values[i][q + 1], 1e-7) << "instance " << i << " pair " << q;
        // The score of class 0 over class 1 is the first pair's value,
        // oriented by the model's first label.
        scalar score;
        SingleClassifier2ClassOutput(&p, clSVM, row, te.d, te.classes, NULL, NULL, NULL, 0,
                                     NULL, NULL, learner, 0, &score);
        EXPECT_NEAR(score, model->label[0] == 0 ? values[i][1] : -values[i][1], 1e-7);
        // The margin: votes of the true class against the best other class.
        std::vector<int> votes(te.classes, 0);
        for (int a = 0, q = 0; a < model->nr_class; a++)
          for (int b = a + 1; b < model->nr_class; b++, q++)
            votes[model->label[values[i][q + 1] > 0 ? a : b]]++;
        int t = te.labels[i], best_other = 0;
        for (int k = 0; k < te.classes; k++)
          if (k != t)
            best_other = std::max(best_other, votes[k]);
        EXPECT_EQ(SingleClassifierMargin(&p, clSVM, row, te.d, te.classes, NULL, NULL, t,
                                         NULL, 0, NULL, NULL, learner),
                  votes[t] - best_other);
      }
      EXPECT_EQ(disagreements, 0);
      SingleClassifierFree(&p, &learner, clSVM, tr.classes, tr.d);
    }
}

}  // namespace

namespace {

// Sequences as the kernels read them: symbol codes ended by index -1.
struct t_Sequences {
  std::vector<std::vector<svm_node>> nodes;
  void Add(const std::vector<int> &symbols)
  {
    std::vector<svm_node> v;
    for (size_t i = 0; i < symbols.size(); i++)
      v.push_back({(int)i, (double)symbols[i]});
    v.push_back({-1, 0});
    nodes.push_back(v);
  }
  int n() const { return (int)nodes.size(); }
  const svm_node *operator[](int i) const { return nodes[i].data(); }
  std::string Text() const
  {
    std::string text;
    for (const auto &v : nodes) {
      for (size_t i = 0; i + 1 < v.size(); i++)
        text += (i > 0 ? " " : "") + std::to_string((int)v[i].value);
      text += "\n";
    }
    return text;
  }
};

// Random sequences over 4 symbols: 10 of length 9, then shorter ones, an
// empty one and a copy of the first.
t_Sequences RandomSequences()
{
  t_Sequences seqs;
  unsigned state = 12345;
  auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
  for (int length : {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 1, 2, 3, 5, 0}) {
    std::vector<int> symbols;
    for (int i = 0; i < length; i++)
      symbols.push_back(next() % 4);
    seqs.Add(symbols);
  }
  seqs.nodes.push_back(seqs.nodes[0]);
  return seqs;
}

// Smallest eigenvalue of the leading m x m block of a symmetric matrix.
double SmallestEigenvalue(const std::vector<std::vector<double>> &K, int m)
{
  gsl_matrix *a = gsl_matrix_alloc(m, m);
  for (int i = 0; i < m; i++)
    for (int j = 0; j < m; j++)
      gsl_matrix_set(a, i, j, K[i][j]);
  gsl_vector *eval = gsl_vector_alloc(m);
  gsl_eigen_symm_workspace *w = gsl_eigen_symm_alloc(m);
  gsl_eigen_symm(a, eval, w);
  double smallest = gsl_vector_min(eval);
  gsl_eigen_symm_free(w);
  gsl_vector_free(eval);
  gsl_matrix_free(a);
  return smallest;
}

// Every kernel's matrix over random sequences equals a brute-force
// computation from its definition; the matrices are symmetric with 1 on the
// diagonal, a copy of a sequence is as similar to it as the sequence itself,
// and the normalised kernels are positive semi-definite on the sequences of
// one length (the weighted degree's prefix rule needs one length). The
// hybrid kernel reads the positions from its offset on as numbers.
TEST(StringKernels, MatricesEqualBruteForceDefinitions)
{
  struct t_Job {
    const char *oracle;
    t_StringKernel kernel;
    bool psd;
  } jobs[] = {
    {"wd:3", {kWD, 3, 0, 0, 0, 0}, true},
    {"wd:12", {kWD, 12, 0, 0, 0, 0}, true},  // degree above every length
    {"wds:3,0.5", {kWDS, 3, 0.5, 0, 0, 0}, false},
    {"li:2,1", {kLI, 2, 1, 0, 0, 0}, true},
    {"spectrum:2,4,0,0", {kSPECTRUM, 2, 4, 0, 0, 0}, true},
    {"spectrum:3,4,1,0", {kSPECTRUM, 3, 4, 0, 0, 1}, false},
    {"spectrum:2,4,2,0", {kSPECTRUM, 2, 4, 0, 0, 2}, false},
    {"spectrum:2,4,3,0.5", {kSPECTRUM, 2, 4, 0.5, 0, 3}, false},
    {"spectrum:2,4,4,2", {kSPECTRUM, 2, 4, 2, 0, 4}, false},
    {"mismatch:3,4,1", {kMISMATCH, 3, 4, 0, 0, 1}, true},
    {"smithwaterman:0,1,1", {kSMITHWATERMAN, 0, 1, 1, 0, 0}, false},
    {"smithwaterman:1,0.5,2", {kSMITHWATERMAN, 1, 0.5, 2, 0, 0}, false},
    {"wildcard:3,4,1,0.5", {kWILDCARD, 3, 4, 0.5, 0, 1}, true},
    {"hybrid:0,4,2,0.1", {kHYBRID, 2, 0.1, 0, 0, 4}, false},
    {"hybrid:1,4,2,0.1", {kHYBRID, 2, 0.1, 0, 1, 4}, false},
    {"hybrid:2,4,2,0.1", {kHYBRID, 2, 0.1, 0, 2, 4}, false},
  };
  t_Sequences seqs = RandomSequences();
  std::string dir = MakeTempDirectory();
  WriteWholeFile(dir + "/seqs", seqs.Text());
  std::string arguments;
  for (const t_Job &job : jobs)
    arguments += std::string(" ") + job.oracle;
  t_CommandResult oracle = RunCommand(svm_oracle + "kernels " + dir + "/seqs" + arguments);
  RunCommand("rm -rf '" + dir + "'");
  ASSERT_EQ(oracle.status, 0) << oracle.output;
  std::istringstream lines(oracle.output);
  int n = seqs.n();
  for (const t_Job &job : jobs) {
    SCOPED_TRACE(job.oracle);
    std::string line, block;
    while (std::getline(lines, line) && line.rfind("eig", 0) != 0)
      block += line + "\n";
    std::getline(lines, line);  // end
    std::vector<std::vector<double>> expected = ParseNumbers(block);
    ASSERT_EQ((int)expected.size(), n);
    std::vector<t_Spectrum> spectra(n);
    std::vector<std::vector<double>> K(n, std::vector<double>(n));
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        K[i][j] = StringKernelValue(&job.kernel, seqs[i], seqs[j], &spectra[i], &spectra[j]);
        EXPECT_NEAR(K[i][j], expected[i][j], 1e-12) << i << " " << j;
      }
    for (int i = 0; i < n; i++) {
      EXPECT_EQ(K[i][i], 1);
      for (int j = 0; j < i; j++)
        EXPECT_NEAR(K[i][j], K[j][i], 1e-14);
    }
    // K-mer profile variants add a term; the hybrid kernel is not normalised.
    if (job.kernel.type != kHYBRID && (job.kernel.type != kSPECTRUM || job.kernel.offset == 0)) {
      EXPECT_NEAR(K[0][n - 1], 1, 1e-14) << "a copy of the first sequence";
    }
    if (job.psd) {
      EXPECT_GT(SmallestEigenvalue(K, 10), -1e-12);
    }
  }
}

}  // namespace

namespace {

t_Sequences Of(const std::vector<std::vector<int>> &list)
{
  t_Sequences seqs;
  for (const auto &symbols : list)
    seqs.Add(symbols);
  return seqs;
}

TEST(StringKernels, HandWorkedValues)
{
  struct t_Case {
    const char *what;
    t_StringKernel kernel;
    std::vector<int> x, y;
    double expected;
  } cases[] = {
    {"wd of equal sequences", {kWD, 3, 0, 0, 0, 0}, {0, 1, 2, 3}, {0, 1, 2, 3}, 1},
    {"wd without an equal position", {kWD, 3, 0, 0, 0, 0}, {0, 1, 2, 3}, {1, 2, 3, 0}, 0},
    // m1 = 2, m2 = 1: (2 * 2 + 1 * 1) / (2 * 3 + 1 * 2)
    {"wd of 0 1 2 and 0 1 3", {kWD, 2, 0, 0, 0, 0}, {0, 1, 2}, {0, 1, 3}, 5.0 / 8},
    // Shorter than the degree: only k = 1, 2 fit, 12 * 1 / (12 * 2 + 11 * 1).
    {"wd shorter than its degree", {kWD, 12, 0, 0, 0, 0}, {0, 1}, {0, 2}, 12.0 / 35},
    {"spectrum with k above both lengths", {kSPECTRUM, 5, 4, 0, 0, 0}, {0, 1, 2}, {0, 1, 2, 3}, 0},
    {"smith-waterman of a copy", {kSMITHWATERMAN, 0, 1, 1, 0, 0}, {0, 1, 2}, {0, 1, 2}, 1},
    {"smith-waterman sharing 0 1", {kSMITHWATERMAN, 0, 1, 1, 0, 0}, {0, 1, 2}, {0, 1, 3}, 2.0 / 3},
    {"smith-waterman of an empty sequence", {kSMITHWATERMAN, 0, 1, 1, 0, 0}, {}, {0, 1}, 0},
    // Gap and mismatch: 0 1 2 3 against 0 1 3 aligns 0 1 (2 gapped) 3: 3 - 1 = 2 over min 3.
    {"smith-waterman across a gap", {kSMITHWATERMAN, 1, 2, 1, 0, 0}, {0, 1, 2, 3}, {0, 1, 3}, 2.0 / 3},
  };
  for (const t_Case &c : cases) {
    t_Sequences seqs = Of({c.x, c.y});
    EXPECT_NEAR(StringKernelValue(&c.kernel, seqs[0], seqs[1], NULL, NULL), c.expected, 1e-15)
      << c.what;
  }
}

// The composition terms of the k-mer profile variants depend only on the
// symbols that occur: an alphabet of two billion symbols gives the values of
// an alphabet of four, without memory in proportion to the alphabet.
TEST(StringKernels, VariantsDoNotDependOnTheAlphabetSize)
{
  t_Sequences seqs = Of({{0, 1, 2, 1, 3}, {1, 2, 2, 0}});
  for (int variant = 1; variant <= 4; variant++) {
    t_StringKernel small = {kSPECTRUM, 2, 4, 0.5, 0, variant};
    t_StringKernel large = {kSPECTRUM, 2, 2e9, 0.5, 0, variant};
    double expected = StringKernelValue(&small, seqs[0], seqs[1], NULL, NULL);
    EXPECT_GT(expected, 0) << variant;
    EXPECT_EQ(StringKernelValue(&large, seqs[0], seqs[1], NULL, NULL), expected) << variant;
  }
}

// Two classes of sequences of length 8 over 4 symbols: class 1 when the
// motif 0 1 occurs, with a few labels flipped.
void MotifSet(unsigned seed, int n, t_ClassSet *set, std::string *text)
{
  unsigned state = seed;
  auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
  for (int i = 0; i < n; i++) {
    std::vector<scalar> row;
    int label = 0;
    for (int p = 0; p < 8; p++) {
      row.push_back(next() % 4);
      label |= p > 0 && row[p - 1] == 0 && row[p] == 1;
    }
    if (next() % 10 == 0)
      label = 1 - label;
    *text += std::to_string(label);
    for (scalar v : row)
      *text += " " + std::to_string((int)v);
    *text += "\n";
    set->Add(row, label);
  }
  set->classes = 2;
}

// Through the framework, a sequence kernel trains LIBSVM on its kernel
// matrix: labels and decision values equal those of LIBSVM trained with
// "-t 4" on the brute-force matrix of the same sequences.
TEST_F(SupportVectorMachine, SequenceKernelsTrainAsLibsvmOnTheirMatrix)
{
  if (!HaveLibsvmTools())
    GTEST_SKIP() << "LIBSVM's Python interface absent";
  t_ClassSet train, test;
  std::string train_text, test_text;
  MotifSet(7, 60, &train, &train_text);
  MotifSet(99, 30, &test, &test_text);
  WriteWholeFile(dir + "/train", train_text);
  WriteWholeFile(dir + "/test", test_text);
  struct t_Job {
    const char *oracle;
    int kernel, degree;
    double gamma, coef0;
  } jobs[] = {{"wd:3", kWD, 3, 0.5, 0}, {"spectrum:2,4,0,0", kSPECTRUM, 2, 4, 0},
              {"smithwaterman:0,1,1", kSMITHWATERMAN, 0, 1, 1}};
  for (const t_Job &job : jobs) {
    SCOPED_TRACE(job.oracle);
    t_CommandResult oracle =
      Run(svm_oracle + "precomputed train test " + job.oracle + " '-c 2'");
    ASSERT_EQ(oracle.status, 0) << oracle.output;
    std::vector<std::vector<double>> expected = ParseNumbers(oracle.output);
    ASSERT_EQ((int)expected.size(), test.n());
    p.kernel_type = job.kernel;
    p.degree = job.degree;
    p.gamma = job.gamma;
    p.coef0 = job.coef0;
    p.svm_c = 2;
    t_Learner learner;
    SingleClassifierTraining(&p, clSVM, train.X(), train.n(), train.Labels(), train.d, 2, NULL,
                             NULL, NULL, true, &learner);
    int first = learner.svm->model->label[0];
    for (int i = 0; i < test.n(); i++) {
      scalar score;
      int label = SingleClassifier2ClassOutput(&p, clSVM, test.X()[i], test.d, 2, NULL, NULL, NULL,
                                               0, NULL, NULL, learner, first, &score);
      EXPECT_EQ(label, (int)expected[i][0]) << i;
      EXPECT_NEAR(score, expected[i][1], 1e-7) << i;
    }
    SingleClassifierFree(&p, &learner, clSVM, 2, train.d);
  }
}

}  // namespace

namespace {

// Decision values of class 0 over class 1 for every test instance.
std::vector<scalar> Scores(t_Parameters *p, t_Learner learner, t_ClassSet &test,
                           const int *mask = NULL)
{
  std::vector<scalar> scores;
  for (int i = 0; i < test.n(); i++) {
    scalar score;
    SingleClassifier2ClassOutput(p, clSVM, test.X()[i], test.d, 2, NULL, mask, NULL, 0, NULL, NULL,
                                 learner, 0, &score);
    scores.push_back(score);
  }
  return scores;
}

// Two-class breast_cancer halves, only their first five inputs.
void SmallCancer(t_ClassSet *train, t_ClassSet *test)
{
  t_ClassSet all = LoadSklearnCsv("breast_cancer.csv"), few;
  for (int i = 0; i < 120; i++)
    few.Add(std::vector<scalar>(all.rows[i].begin(), all.rows[i].begin() + 5), all.labels[i]);
  few.classes = 2;
  SplitAndStandardise(few, train, test);
}

// Settings the learner derives: gamma 0 is 1 / inputs; the mask and the
// selection give the machine trained on the reduced set; sparse rows give
// the machine of the dense rows; no used input gives no machine.
TEST_F(SupportVectorMachine, MaskSelectionSparseRowsAndGammaZero)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn data absent";
  t_ClassSet train, test;
  SmallCancer(&train, &test);
  t_Learner a, b;
  auto Train = [&](t_ClassSet &set, const int *mask, const int *selection, int **index,
                   t_Learner *learner) {
    SingleClassifierTraining(&p, clSVM, set.X(), set.n(), set.Labels(), set.d, 2, index, mask,
                             selection, true, learner);
  };
  p.gamma = 0;
  Train(train, NULL, NULL, NULL, &a);
  p.gamma = 1.0 / train.d;
  Train(train, NULL, NULL, NULL, &b);
  EXPECT_EQ(Scores(&p, a, test), Scores(&p, b, test));
  EXPECT_DOUBLE_EQ(a.svm->model->param.gamma, 0.2);
  SingleClassifierFree(&p, &a, clSVM, 2, train.d);
  SingleClassifierFree(&p, &b, clSVM, 2, train.d);

  // Inputs 1 and 3 left out, every third instance unselected.
  int mask[] = {1, 0, 1, 0, 1};
  std::vector<int> selection(train.n());
  t_ClassSet reduced, reduced_test;
  for (int i = 0; i < train.n(); i++) {
    selection[i] = i % 3 != 0;
    if (selection[i])
      reduced.Add({train.rows[i][0], train.rows[i][2], train.rows[i][4]}, train.labels[i]);
  }
  for (int i = 0; i < test.n(); i++)
    reduced_test.Add({test.rows[i][0], test.rows[i][2], test.rows[i][4]}, test.labels[i]);
  Train(train, mask, selection.data(), NULL, &a);
  Train(reduced, NULL, NULL, NULL, &b);
  std::vector<scalar> masked = Scores(&p, a, test, mask), expected = Scores(&p, b, reduced_test);
  for (int i = 0; i < test.n(); i++)
    EXPECT_NEAR(masked[i], expected[i], 1e-12);
  SingleClassifierFree(&p, &a, clSVM, 2, train.d);
  SingleClassifierFree(&p, &b, clSVM, 2, train.d);

  t_SparseCopy sparse(train);
  Train(train, NULL, NULL, NULL, &a);
  Train(train, NULL, NULL, sparse.index.data(), &b);
  t_SparseCopy sparse_test(test);
  for (int i = 0; i < test.n(); i++)
    EXPECT_EQ(SupportVectorMachineOutput(a.svm, test.X()[i], test.d, NULL, NULL),
              SupportVectorMachineOutput(b.svm, sparse_test.x[i], test.d, NULL,
                                         sparse_test.index[i]));
  EXPECT_EQ(a.svm->model->l, b.svm->model->l);
  for (int j = 0; j < a.svm->model->l; j++)
    EXPECT_NEAR(a.svm->model->sv_coef[0][j], b.svm->model->sv_coef[0][j], 1e-12);
  SingleClassifierFree(&p, &a, clSVM, 2, train.d);
  SingleClassifierFree(&p, &b, clSVM, 2, train.d);

  int none[] = {0, 0, 0, 0, 0};
  Train(train, none, NULL, NULL, &a);
  EXPECT_EQ(a.svm, nullptr);
  SingleClassifierFree(&p, &a, clSVM, 2, train.d);
}

// A training set of one class: the machine names that class, with a score
// of +1 for it and -1 against it, and margins of +1 and -1.
TEST_F(SupportVectorMachine, OneClassTrainingSet)
{
  t_ClassSet one = Line({{0.5, 1}, {1.5, 1}, {2.0, 1}});
  one.classes = 2;
  t_Learner learner;
  SingleClassifierTraining(&p, clSVM, one.X(), one.n(), one.Labels(), 1, 2, NULL, NULL, NULL, true,
                           &learner);
  scalar x[] = {7}, score;
  EXPECT_EQ(SingleClassifier2ClassOutput(&p, clSVM, x, 1, 2, NULL, NULL, NULL, 0, NULL, NULL,
                                         learner, 1, &score),
            1);
  EXPECT_EQ(score, 1);
  SingleClassifier2ClassOutput(&p, clSVM, x, 1, 2, NULL, NULL, NULL, 0, NULL, NULL, learner, 0,
                               &score);
  EXPECT_EQ(score, -1);
  EXPECT_EQ(SingleClassifierMargin(&p, clSVM, x, 1, 2, NULL, NULL, 1, NULL, 0, NULL, NULL, learner), 1);
  EXPECT_EQ(SingleClassifierMargin(&p, clSVM, x, 1, 2, NULL, NULL, 0, NULL, 0, NULL, NULL, learner), -1);
  SingleClassifierFree(&p, &learner, clSVM, 2, 1);

  // A one-class machine (SVM type 2) has no class labels: its score is its
  // decision value, positive inside, with label 1 there and -1 outside.
  p.svm_type = 2;
  p.kernel_type = LINEAR;
  SingleClassifierTraining(&p, clSVM, one.X(), one.n(), one.Labels(), 1, 2, NULL, NULL, NULL, true,
                           &learner);
  for (scalar v : {-5.0, 1.0, 9.0}) {
    scalar y[] = {v};
    int label = SingleClassifier2ClassOutput(&p, clSVM, y, 1, 2, NULL, NULL, NULL, 0, NULL, NULL,
                                             learner, 1, &score);
    EXPECT_EQ(label, score > 0 ? 1 : -1) << v;
  }
  SingleClassifierFree(&p, &learner, clSVM, 2, 1);
}

}  // namespace

namespace {

// The grid search, replayed with LIBSVM's Python interface on the same
// folds (drawn from the seed), chooses the same setting with the same value:
// iris by accuracy, wine by kappa, five folds. Every setting is written out
// in order, and the best one under the measure's name.
TEST_F(SupportVectorMachine, GridSearchChoosesAsLibsvmReplayed)
{
  if (!HaveScikitLearn() || !HaveLibsvmTools())
    GTEST_SKIP() << "scikit-learn or LIBSVM's tools absent";
  struct t_Case {
    const char *set, *measure;
    int code;
  } cases[] = {{"iris.csv", "accuracy", pfAccuracy}, {"wine_data.csv", "kappa", pfKappa}};
  for (const t_Case &c : cases) {
    SCOPED_TRACE(c.set);
    t_ClassSet train, test;
    SplitAndStandardise(LoadSklearnCsv(c.set), &train, &test);
    WriteLibsvmSet(dir + "/train", train);
    p.cv_folds = 5;
    WriteSearchFolds(dir + "/folds", &p, train, 12);
    t_CommandResult oracle = Run(svm_oracle + "grid train folds " + c.measure);
    ASSERT_EQ(oracle.status, 0) << oracle.output;
    std::vector<std::string> lines = SplitLines(oracle.output);
    ASSERT_EQ(lines.size(), 22u);
    std::istringstream best(lines[21].substr(5));
    int kernel;
    double gamma, C, value;
    best >> kernel >> gamma >> C >> value;

    fclose(p.out_file);
    p.out_file = tmpfile();
    p.cv_performance_measure = c.code;
    p.verbose = 3;
    p.gamma = 0.5;
    t_TunedSettings tuned = CrossValidatedSettings(&p, train.X(), train.n(), train.Labels(), NULL,
                                                   train.d, train.classes, clSVM, -1, NULL, NULL);
    EXPECT_EQ(tuned.kernel_type, kernel);
    EXPECT_EQ(tuned.svm_c, C);
    EXPECT_EQ(tuned.gamma, kernel == RBF ? gamma : 0.5);  // linear leaves gamma as it was
    EXPECT_EQ(p.gamma, 0.5);  // the record stays as loaded
    std::string out = ReadStream(p.out_file);
    char line[160];
    snprintf(line, sizeof line,
             "Best parameters (%s: %lf): Kernel = %d\tC = %lf\tGamma = %lf\n",
             c.code == pfAccuracy ? "Accuracy" : "Kappa", value, kernel, C, tuned.gamma);
    EXPECT_NE(out.find(line), std::string::npos) << out;
    std::string settings;
    for (int q = 0; q < 21; q++) {
      std::istringstream fields(lines[q]);
      fields >> kernel >> gamma >> C;
      snprintf(line, sizeof line, "Kernel = %d\tC = %lf\tgamma = %lf\t", kernel, C,
               kernel == RBF ? gamma : 0.5);
      settings += line;
    }
    EXPECT_EQ(out.substr(0, settings.size()), settings);
  }
}

// A sequence kernel stays through the search, which then tries C alone, and
// only when asked to.
TEST_F(SupportVectorMachine, GridSearchKeepsASequenceKernel)
{
  t_ClassSet train;
  std::string text;
  MotifSet(3, 40, &train, &text);
  p.kernel_type = kSPECTRUM;
  p.degree = 2;
  p.gamma = 4;
  p.svm_c = 7;
  p.cv_folds = 4;
  p.verbose = 3;
  t_TunedSettings tuned = CrossValidatedSettings(&p, train.X(), train.n(), train.Labels(), NULL,
                                                 train.d, 2, clSVM, -1, NULL, NULL);
  EXPECT_EQ(tuned.svm_c, 7);
  EXPECT_EQ(ReadStream(p.out_file), "");
  p.cv_with_string_kernel = true;
  tuned = CrossValidatedSettings(&p, train.X(), train.n(), train.Labels(), NULL, train.d, 2, clSVM,
                                 -1, NULL, NULL);
  EXPECT_EQ(tuned.kernel_type, kSPECTRUM);
  EXPECT_EQ(tuned.gamma, 4);
  EXPECT_TRUE(tuned.svm_c == 0.1 || tuned.svm_c == 1 || tuned.svm_c == 10) << tuned.svm_c;
  EXPECT_EQ(p.svm_c, 7);
  std::string out = ReadStream(p.out_file);
  for (const char *line : {"Kernel = 8\tC = 0.100000\tgamma = 4.000000\t",
                           "Kernel = 8\tC = 1.000000\tgamma = 4.000000\t",
                           "Kernel = 8\tC = 10.000000\tgamma = 4.000000\t", "Best parameters"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
}

}  // namespace

namespace {

std::vector<std::vector<double>> DecisionValues(const t_SVM *svm, t_ClassSet &set)
{
  std::vector<std::vector<double>> values;
  for (int i = 0; i < set.n(); i++) {
    scalar score;
    int label = SupportVectorMachine2ClassOutput(svm, set.X()[i], set.d, &score, NULL, 0);
    values.push_back({(double)label, score});
  }
  return values;
}

// A machine read back from its file predicts exactly as the one saved: an
// rbf machine, whose file LIBSVM's svm-predict also reads, to the same
// labels, and (next test) a k-mer profile machine of variant 2, which keeps its
// variant and width. A damaged file stops the run naming what is wrong.
TEST_F(SupportVectorMachine, ModelFilesReadBackExactly)
{
  if (!HaveScikitLearn() || !HaveLibsvmTools())
    GTEST_SKIP() << "scikit-learn or LIBSVM's tools absent";
  t_ClassSet train, test;
  SmallCancer(&train, &test);
  p.gamma = 0.3;
  t_SVM *saved = TrainSupportVectorMachine(&p, train.X(), NULL, train.n(), train.Labels(),
                                           train.d, NULL, NULL);
  std::string file = dir + "/rbf.model";
  ASSERT_TRUE(SaveSupportVectorMachine(file.c_str(), saved));
  t_SVM *loaded = LoadSupportVectorMachine(file.c_str());
  EXPECT_EQ(DecisionValues(saved, test), DecisionValues(loaded, test));
  WriteLibsvmSet(dir + "/test.svm", test);
  ASSERT_EQ(Run("svm-predict test.svm rbf.model labels").status, 0);
  std::vector<std::vector<double>> labels = ParseNumbers(ReadWholeFile(dir + "/labels"));
  std::vector<std::vector<double>> values = DecisionValues(saved, test);
  for (int i = 0; i < test.n(); i++)
    EXPECT_EQ(labels[i][0], values[i][0]);
  FreeSupportVectorMachine(&saved);
  FreeSupportVectorMachine(&loaded);
}

TEST_F(SupportVectorMachine, SequenceModelFilesKeepTheKernelsSettings)
{
  t_ClassSet sequences, others;
  std::string text;
  MotifSet(5, 40, &sequences, &text);
  MotifSet(6, 20, &others, &text);
  p.kernel_type = kSPECTRUM;
  p.degree = 2;
  p.gamma = 4;
  t_SVM *saved = TrainSupportVectorMachine(&p, sequences.X(), NULL, sequences.n(), sequences.Labels(),
                                    sequences.d, NULL, NULL);
  saved->kernel.offset = 2;  // variant: k-mer profile plus composition cosine
  saved->kernel.coef0 = 0.7;
  std::string file = dir + "/spectrum.model";
  ASSERT_TRUE(SaveSupportVectorMachine(file.c_str(), saved));
  t_SVM *loaded = LoadSupportVectorMachine(file.c_str());
  EXPECT_EQ(loaded->kernel.type, kSPECTRUM);
  EXPECT_EQ(loaded->kernel.offset, 2);
  EXPECT_EQ(loaded->kernel.coef0, 0.7);
  EXPECT_EQ(DecisionValues(saved, others), DecisionValues(loaded, others));
  std::string model = ReadWholeFile(file);
  EXPECT_EQ(model.rfind("svm_type c_svc\nkernel_type spectrum\ndegree 2\ngamma 4\n"
                        "coef0 0.69999999999999996\noffset 2\nnr_class 2\n", 0),
            0u)
    << model;
  FreeSupportVectorMachine(&saved);
  FreeSupportVectorMachine(&loaded);

  struct t_Damage {
    const char *from, *to, *message;
  } damages[] = {{"kernel_type spectrum", "kernel_type spectra", "unknown kernel \"spectra\""},
                 {"nr_class 2", "nr_class 0", "nr_class 0"},
                 {"gamma 4", "gamma four", "\"four\" is not a number"},
                 // Counts and indices must be whole ints; a huge support
                 // vector count fails on the missing lines, allocating nothing.
                 {"degree 2", "degree 1e300", "\"1e300\" is not an integer"},
                 {"offset 2", "offset 2.5", "\"2.5\" is not an integer"},
                 {"total_sv ", "total_sv 2147483647 ", "support vectors of 2147483647"},
                 // The lists after nr_class have its length: a second one
                 // would leave them short.
                 {"rho", "nr_class 3\nrho", "nr_class given twice"}};
  for (const t_Damage &d : damages) {
    std::string damaged = model;
    damaged.replace(damaged.find(d.from), strlen(d.from), d.to);
    WriteWholeFile(file, damaged);
    EXPECT_FATAL(LoadSupportVectorMachine(file.c_str()), 3, d.message);
  }
  std::string cut = model.substr(0, model.size() - 40);
  WriteWholeFile(file, cut.substr(0, cut.rfind('\n') + 1));
  EXPECT_FATAL(LoadSupportVectorMachine(file.c_str()), 3, "support vectors of");
}

}  // namespace
