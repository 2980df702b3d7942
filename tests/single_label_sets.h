#ifndef TESTS_SINGLE_LABEL_SETS_H
#define TESTS_SINGLE_LABEL_SETS_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/memory.h"
#include "core/random.h"
#include "core/types.h"
#include "data/dataset.h"
#include "learners/cross_validation_sets.h"
#include "numeric_sets.h"
#include "test_util.h"

// A test with the parameter record at its defaults, writing to a temporary file.
class DefaultParameters : public ::testing::Test {
protected:
  t_Parameters p;
  void SetUp() override
  {
    p = {};
    SetDefaultsParameterValues(&p);
    p.out_file = tmpfile();
  }
  void TearDown() override { fclose(p.out_file); }
};

// A single-label set backed by vectors: rows, one class each.
struct t_ClassSet {
  std::vector<std::vector<scalar>> rows;
  std::vector<int> labels;
  std::vector<scalar *> x;
  int d = 0;
  int classes = 0;

  int n() const { return (int)rows.size(); }
  void Add(std::vector<scalar> row, int label)
  {
    rows.push_back(std::move(row));
    labels.push_back(label);
    if (label + 1 > classes)
      classes = label + 1;
    d = (int)rows.back().size();
  }
  // Row pointers; call again after adding rows.
  scalar **X()
  {
    x.clear();
    for (auto &row : rows)
      x.push_back(row.data());
    return x.data();
  }
  const int *Labels() const { return labels.data(); }
};

// Points on a line: a value and a class each.
inline t_ClassSet Line(const std::vector<std::pair<scalar, int>> &points)
{
  t_ClassSet set;
  for (const auto &point : points)
    set.Add({point.first}, point.second);
  set.X();
  return set;
}

// The rows of a set in sparse storage, released with the copy.
struct t_SparseCopy {
  std::vector<scalar *> x;
  std::vector<int *> index;
  explicit t_SparseCopy(const t_ClassSet &set)
  {
    for (const auto &row : set.rows) {
      scalar *copy = AllocateScalarVector(row.size(), "t_SparseCopy");
      std::copy(row.begin(), row.end(), copy);
      int *list = NULL;
      ConvertToSparseFormat(&copy, &list, (int)row.size());
      x.push_back(copy);
      index.push_back(list);
    }
  }
  ~t_SparseCopy()
  {
    for (size_t i = 0; i < x.size(); i++) {
      if (x[i] != NULL)
        FreeScalarVector(&x[i]);
      FreeIntegerVector(&index[i]);
    }
  }
  t_SparseCopy(const t_SparseCopy &) = delete;
  t_SparseCopy &operator=(const t_SparseCopy &) = delete;
};

const std::string sklearn_data = "/usr/lib/python3/dist-packages/sklearn/datasets/data/";

inline bool HaveScikitLearn()
{
  return RunCommand("/usr/bin/python3 -c 'import sklearn' 2>/dev/null").status == 0 &&
         FileExists(sklearn_data + "iris.csv");
}

// One of scikit-learn's CSV sets.
inline t_ClassSet LoadSklearnCsv(const std::string &file)
{
  t_LabelledSet loaded;
  LoadSklearnSet(file, &loaded);
  t_ClassSet set;
  for (int i = 0; i < loaded.x.n(); i++)
    set.Add(loaded.x.values[i], loaded.labels[i]);
  set.classes = loaded.classes;
  return set;
}

// Even-numbered instances train, odd-numbered ones test; both standardised
// with the training statistics, as the programs do.
inline void SplitAndStandardise(const t_ClassSet &all, t_ClassSet *train,
                                t_ClassSet *test)
{
  for (int i = 0; i < all.n(); i++)
    (i % 2 == 0 ? train : test)->Add(all.rows[i], all.labels[i]);
  train->classes = test->classes = all.classes;
  TypifyInputData(train->X(), test->X(), train->n(), test->n(), all.d);
}

// The set in the oracle's form: "n d", then each row with its class.
inline void WriteOracleSet(const std::string &path, const t_ClassSet &set)
{
  FILE *f = fopen(path.c_str(), "w");
  fprintf(f, "%d %d\n", set.n(), set.d);
  for (int i = 0; i < set.n(); i++) {
    for (scalar v : set.rows[i])
      fprintf(f, "%.17g ", v);
    fprintf(f, "%d\n", set.labels[i]);
  }
  fclose(f);
}

// The set in LIBSVM's text format, with every digit of its values.
inline void WriteLibsvmSet(const std::string &path, const t_ClassSet &set)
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

// The folds a learner's search draws from the generator seeded with seed,
// written to path for an oracle to replay: per instance a line "fold rank",
// its fold and its place in the order training sets are gathered in. The
// generator is seeded again, so that the search run next draws the same folds.
inline t_Folds WriteSearchFolds(const std::string &path, const t_Parameters *p, t_ClassSet &set,
                                unsigned seed)
{
  SeedRandomGenerator(seed);
  t_Folds folds = CrossValidationFolds(p, set.X(), nullptr, set.Labels(), set.n(), set.d,
                                       set.classes, p->cv_folds);
  SeedRandomGenerator(seed);
  std::vector<int> rank(set.n());
  for (int j = 0; j < set.n(); j++)
    rank[folds.order[j]] = j;
  FILE *f = fopen(path.c_str(), "w");
  for (int i = 0; i < set.n(); i++)
    fprintf(f, "%d %d\n", folds.fold[i], rank[i]);
  fclose(f);
  return folds;
}

inline std::string OracleScript()
{
  return std::string(PROJECT_ROOT) + "/tests/oracles/single_label_oracle.py";
}

#endif
