#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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

// A set in LIBSVM's text format, with every digit of its values.
void WriteLibsvmSet(const std::string &path, const t_ClassSet &set)
{
  FILE *f = fopen(path.c_str(), "w");
  for (int i = 0; i < set.n(); i++) {
    fprintf(f, "%d", set.labels[i]);
    for (int j = 0; j < set.d; j++)
      if (set.rows[i][j] * set.rows[i][j] > 1e-12)
        fprintf(f, " %d:%.17g", j + 1, set.rows[i][j]);
    fprintf(f, "\n");
  }
  fclose(f);
}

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
            nodes.push_back({j, row[j]});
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
// one length (the weighted degree's prefix rule needs one length).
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
    if (job.kernel.type != kSPECTRUM || job.kernel.offset == 0) {  // the variants add a term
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
