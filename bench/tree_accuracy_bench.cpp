// Test accuracy and training-and-testing time of one learner kind on a
// training and a test set file ("n d", then each row's values and class),
// once per seed, the run seeded as the programs seed it.
//
//   tree_accuracy_bench <kind> <train> <test> <seed>...
//
// kind: RF, C4.5 (pruned), C4.5-unpruned, DT, MLP. Prints per seed
// "seed accuracy seconds nodes" (nodes: C4.5 and DT tree size, else 0).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/random.h"
#include "learners/c45.h"
#include "learners/decision_tree.h"
#include "learners/learner.h"

struct t_Set {
  std::vector<std::vector<scalar>> rows;
  std::vector<scalar *> x;
  std::vector<int> labels;
  int d = 0, classes = 0;
};

static bool ReadSet(const char *path, t_Set *set)
{
  std::ifstream in(path);
  int n;
  if (!(in >> n >> set->d))
    return false;
  set->rows.assign(n, std::vector<scalar>(set->d));
  set->labels.resize(n);
  for (int i = 0; i < n; i++) {
    for (scalar &v : set->rows[i])
      in >> v;
    in >> set->labels[i];
    set->classes = std::max(set->classes, set->labels[i] + 1);
  }
  for (auto &row : set->rows)
    set->x.push_back(row.data());
  return (bool)in;
}

static int NodesOf(int kind, const t_Learner &learner)
{
  if (kind == clC45)
    return TreeSize(learner.tree);
  if (kind == clDT)
    return CountDTNodes(learner.dt);
  return 0;
}

int main(int argc, char **argv)
{
  t_Set train, test;
  if (argc < 5 || !ReadSet(argv[2], &train) || !ReadSet(argv[3], &test)) {
    fprintf(stderr, "tree_accuracy_bench kind train test seed...\n");
    return 1;
  }
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  std::string name = argv[1];
  int kind = name == "RF" ? clRF : name == "DT" ? clDT : name == "MLP" ? clMLP : clC45;
  p.prune_tree = name != "C4.5-unpruned";
  int classes = std::max(train.classes, test.classes);
  for (int a = 4; a < argc; a++) {
    int seed = atoi(argv[a]);
    SeedRandomGenerator(seed);
    auto start = std::chrono::steady_clock::now();
    t_Learner learner = {};
    scalar accuracy = SingleClassifierClassifyDataset(
      &p, kind, test.x.data(), (int)test.x.size(), test.labels.data(), train.x.data(),
      (int)train.x.size(), train.labels.data(), train.d, classes, NULL, NULL, false, -1, &learner,
      NULL, NULL);
    double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("%d %.6f %.4f %d\n", seed, accuracy, seconds, NodesOf(kind, learner));
    SingleClassifierFree(&p, &learner, kind, classes, train.d);
  }
  return 0;
}
