// Kept share and 1-NN test accuracy of every single-label instance selection
// algorithm on scikit-learn's CSV sets: even instances train, odd ones test,
// both standardised with the training statistics. Prints one row per
// algorithm and set, with the seconds the selection took. Each runs with
// the settings sltest would use: the loader's consistency rules apply.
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
  // textbook: "Tomek links mutual", "CNN repeat passes" and "IB3 random order".
  const struct {
    int algorithm;
    int k;
    bool filter_noise;
    bool textbook;
  } members[] = {{iNoIS, 1, false, false},     {iDROP2, 1, false, false},
                 {iDROP3, 1, false, false},    {iDROP3, 3, true, false},
                 {iICF, 1, false, false},      {iICF, 3, true, false},
                 {iMSS, 1, false, false},      {iRNN, 1, false, false},
                 {iIB3, 1, false, false},      {iIB3, 1, false, true},
                 {iPSRCG, 3, false, false},    {iRC45, 1, false, false},
                 {iCFilter, 1, false, false},  {iPSA, 5, false, false},
                 {iCNN, 1, false, false},      {iCNN, 1, false, true},
                 {iCNNTL, 1, false, false},    {iCNNTL, 1, false, true},
                 {iOSS, 1, false, false},      {iOSS, 1, false, true},
                 {iEntropy, 1, false, false},  {iUndersampling, 1, false, false},
                 {iGCNN, 1, false, false},     {iRNGE, 1, false, false},
                 {iMCS, 1, false, false},      {iCHC, 1, false, false},
                 {iRMHC, 1, false, false},     {iHMNEI, 1, false, false},
                 {iBoostBased, 1, false, false}, {iBoostBased, 3, false, false}};
  printf("%-17s %-14s %-8s %2s %5s %7s %8s %8s\n", "set", "algorithm", "variant", "k", "noise",
         "kept", "1-NN acc", "seconds");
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
      p.is_algorithm = m.algorithm;
      p.tomek_links_mutual = p.cnn_repeat_passes = p.ib3_random_order = m.textbook;
      // What sltest's loader does with these settings: MSS, RNN and IB3 set
      // k to 1, ICF filters noise, BoostBased checks its weight update.
      ApplyConsistencyRules(&p);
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
                                            classes, NULL, NULL, NULL, minority, 0, NULL);
      double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::vector<int> selection(S, S + n);
      FreeIntegerVector(&S);
      printf("%-17s %-14s %-8s %2d %5s %6.1f%% %8.4f %8.3f\n", name.c_str(),
             instance_selection_algorithms_table.names[m.algorithm],
             m.textbook ? "textbook" : "", p.k,
             p.filter_noise ? "yes" : "no", 100.0 * kept / n, Accuracy(train, selection, test),
             seconds);
      fclose(p.out_file);
    }
  }
  return 0;
}
