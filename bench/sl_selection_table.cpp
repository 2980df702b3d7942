// Kept share and 1-NN test accuracy of every single-label instance selection
// algorithm on scikit-learn's CSV sets: even instances train, odd ones test,
// both standardised with the training statistics. Prints one row per
// algorithm and set, with the seconds the selection took.
// Usage: sl_selection_table <csv file>... (scikit-learn's layout: a header
// line, then the inputs and the class on every line)
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/memory.h"
#include "core/random.h"
#include "data/dataset.h"
#include "selection/single_label/sl_selection.h"

struct t_Half {
  std::vector<std::vector<scalar>> rows;
  std::vector<int> labels;
  std::vector<scalar *> x;
};

static int ReadHalves(const char *path, t_Half *train, t_Half *test)
{
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  int classes = 0;
  for (int i = 0; std::getline(in, line); i++) {
    if (line.empty())
      continue;
    std::vector<scalar> row;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ','))
      row.push_back(std::stod(field));
    int label = (int)row.back();
    row.pop_back();
    t_Half *half = i % 2 == 0 ? train : test;
    half->rows.push_back(row);
    half->labels.push_back(label);
    classes = std::max(classes, label + 1);
  }
  for (t_Half *half : {train, test})
    for (auto &row : half->rows)
      half->x.push_back(row.data());
  TypifyInputData(train->x.data(), test->x.data(), (int)train->rows.size(),
                  (int)test->rows.size(), (int)train->rows[0].size());
  return classes;
}

static double Accuracy(const t_Half &train, const std::vector<int> &S, const t_Half &test)
{
  int right = 0;
  for (size_t t = 0; t < test.rows.size(); t++) {
    int best = -1;
    double nearest = 0;
    for (size_t i = 0; i < train.rows.size(); i++) {
      if (S[i] == 0)
        continue;
      double d = 0;
      for (size_t f = 0; f < train.rows[i].size(); f++)
        d += (train.rows[i][f] - test.rows[t][f]) * (train.rows[i][f] - test.rows[t][f]);
      if (best < 0 || d < nearest) {
        best = (int)i;
        nearest = d;
      }
    }
    right += train.labels[best] == test.labels[t];
  }
  return (double)right / test.rows.size();
}

int main(int argc, char **argv)
{
  const struct {
    int algorithm;
    int k;
    bool filter_noise;
  } members[] = {{iNoIS, 1, false},   {iDROP2, 1, false},   {iDROP3, 1, false},
                 {iDROP3, 3, true},   {iICF, 1, false},     {iICF, 3, true},
                 {iMSS, 1, false},    {iRNN, 1, false},     {iIB3, 1, false},
                 {iPSRCG, 3, false},  {iRC45, 1, false},    {iCFilter, 1, false},
                 {iPSA, 5, false},    {iCNN, 1, false},     {iCNNTL, 1, false},
                 {iOSS, 1, false},    {iEntropy, 1, false}, {iUndersampling, 1, false},
                 {iGCNN, 1, false},   {iRNGE, 1, false},    {iMCS, 1, false},
                 {iCHC, 1, false},    {iRMHC, 1, false},    {iHMNEI, 1, false},
                 {iBoostBased, 1, false}, {iBoostBased, 3, false}};
  printf("%-16s %-14s %2s %5s %7s %8s %8s\n", "set", "algorithm", "k", "noise", "kept", "1-NN acc",
         "seconds");
  for (int a = 1; a < argc; a++) {
    t_Half train, test;
    int classes = ReadHalves(argv[a], &train, &test);
    int n = (int)train.rows.size(), d = (int)train.rows[0].size();
    std::string name = argv[a];
    name = name.substr(name.find_last_of('/') + 1);
    for (const auto &m : members) {
      if (m.algorithm == iOSS && classes != 2)
        continue;
      t_Parameters p = {};
      SetDefaultsParameterValues(&p);
      p.out_file = fopen("/dev/null", "w");
      p.k = m.k;
      p.filter_noise = m.filter_noise;
      SeedRandomGenerator(1);
      std::vector<int> counts(classes, 0);
      for (int c : train.labels)
        counts[c]++;
      int minority = 0;
      for (int c = 1; c < classes; c++)
        if (counts[c] < counts[minority])
          minority = c;
      int *S = AllocateIntegerVector(n, "S");
      scalar **x = train.x.data();
      int count = n, *labels = train.labels.data();
      auto start = std::chrono::steady_clock::now();
      int kept = InstanceSelectionAlgorithm(&p, m.algorithm, &S, &x, &count, d, 0.1, &labels,
                                            classes, NULL, NULL, NULL, minority, 1, NULL);
      double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::vector<int> selection(S, S + n);
      FreeIntegerVector(&S);
      printf("%-16s %-14s %2d %5s %6.1f%% %8.4f %8.3f\n", name.c_str(),
             instance_selection_algorithms_table.names[m.algorithm], m.k,
             m.filter_noise ? "yes" : "no", 100.0 * kept / n, Accuracy(train, selection, test),
             seconds);
      fclose(p.out_file);
    }
  }
  return 0;
}
