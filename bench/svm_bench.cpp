// Support vector machine speed beside LIBSVM's own programs: training on one
// half of a set and predicting the other, the toolkit in process against
// svm-train + svm-predict on the same problem written in LIBSVM's format,
// and against LIBSVM's library called directly on nodes made once (what the
// wrapper adds), alternating, best of the repetitions for each.
//
//   svm_bench <train> <test> <gamma> <C> <repetitions> <work directory>
//
// The halves are in the form knn_bench writes: a line "n d", then each row
// with its class.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "learners/svm.h"

// Owns the rows; x points into each row's values and is what the toolkit's calls take, and d is
// the number of inputs in a row.
struct t_Half {
  std::vector<std::vector<scalar>> rows;
  std::vector<scalar *> x;
  std::vector<int> labels;
  int d = 0;
};

// Reads the header "n d", then n rows of d values, each followed by its class; the rows are sized
// before any pointer is taken, so the pointers in x stay valid.
static void ReadHalf(const char *path, t_Half *half)
{
  std::ifstream in(path);
  int n;
  in >> n >> half->d;
  half->rows.assign(n, std::vector<scalar>(half->d));
  half->labels.resize(n);
  for (int i = 0; i < n; i++) {
    for (scalar &v : half->rows[i])
      in >> v;
    in >> half->labels[i];
    half->x.push_back(half->rows[i].data());
  }
}

// Writes LIBSVM's sparse text form: the class, then 1-based index:value pairs, leaving out values
// whose square is at most 1e-12 (magnitude at most 1e-6), the same cut Nodes uses, so the programs
// and the library see the same problem.
static void WriteLibsvm(const std::string &path, const t_Half &half)
{
  FILE *f = fopen(path.c_str(), "w");
  for (size_t i = 0; i < half.rows.size(); i++) {
    fprintf(f, "%d", half.labels[i]);
    for (int j = 0; j < half.d; j++)
      if (half.rows[i][j] * half.rows[i][j] > 1e-12)
        fprintf(f, " %d:%.17g", j + 1, half.rows[i][j]);
    fprintf(f, "\n");
  }
  fclose(f);
}

// LIBSVM's nodes of every row, made once outside the timing.
static std::vector<std::vector<svm_node>> Nodes(const t_Half &half)
{
  std::vector<std::vector<svm_node>> nodes(half.rows.size());
  for (size_t i = 0; i < half.rows.size(); i++) {
    for (int j = 0; j < half.d; j++)
      if (half.rows[i][j] * half.rows[i][j] > 1e-12)
        nodes[i].push_back({j + 1, half.rows[i][j]});
    // Index -1 ends a row for LIBSVM; a row whose values are all cut still gets this node.
    nodes[i].push_back({-1, 0});
  }
  return nodes;
}

// Given to svm_set_print_string_function so the library's training messages stay out of the
// printed table.
static void Quiet(const char *) {}

static double Seconds(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int main(int argc, char **argv)
{
  if (argc != 7) {
    printf("svm_bench train test gamma C repetitions work-directory\n");
    return 1;
  }
  t_Half train, test;
  ReadHalf(argv[1], &train);
  ReadHalf(argv[2], &test);
  std::string work = argv[6];
  WriteLibsvm(work + "/train.svm", train);
  WriteLibsvm(work + "/test.svm", test);
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.kernel_type = 2;
  p.gamma = atof(argv[3]);
  p.svm_c = atof(argv[4]);
  p.cache_size = 100;  // svm-train's default
  int repetitions = atoi(argv[5]), n = (int)train.x.size(), m = (int)test.x.size();
  // svm-train runs with -t 2 (RBF) and gamma and C as typed, so both sides read the same text; &&
  // starts svm-predict only after training succeeds, so a failure of either gives system a nonzero
  // status.
  std::string programs = "svm-train -q -t 2 -g " + std::string(argv[3]) + " -c " + argv[4] +
                         " '" + work + "/train.svm' '" + work + "/model' && svm-predict -q '" +
                         work + "/test.svm' '" + work + "/model' '" + work + "/predicted'";
  std::vector<std::vector<svm_node>> train_nodes = Nodes(train), test_nodes = Nodes(test);
  std::vector<svm_node *> rows;
  // LIBSVM's problem takes the classes as doubles.
  std::vector<double> targets(train.labels.begin(), train.labels.end());
  for (auto &row : train_nodes)
    rows.push_back(row.data());
  svm_problem prob = {n, targets.data(), rows.data()};
  // In LIBSVM's field order: C-SVC with RBF, the same 100 MB cache, eps and C as the toolkit, no
  // class weights, nu and p at values C-SVC ignores, shrinking on and no probability estimates.
  svm_parameter param = {C_SVC, RBF, 3, p.gamma, 0, 100, p.eps, p.svm_c, 0, NULL, NULL, 0.5, 0.1, 1, 0};
  svm_set_print_string_function(Quiet);
  // Starting at 1e300 lets the first repetition's time become each best.
  double toolkit = 1e300, libsvm = 1e300, library = 1e300;
  int right = 0, library_right = 0;
  // Each repetition times the library, the toolkit and the programs in turn, so slow drift falls
  // on all three; the accuracies kept are those of the last repetition.
  for (int r = 0; r < repetitions; r++) {
    auto direct = std::chrono::steady_clock::now();
    svm_model *model = svm_train(&prob, &param);
    library_right = 0;
    for (int i = 0; i < m; i++)
      library_right += (int)svm_predict(model, test_nodes[i].data()) == test.labels[i];
    svm_free_and_destroy_model(&model);
    library = std::min(library, Seconds(direct));
    auto start = std::chrono::steady_clock::now();
    t_SVM *svm = TrainSupportVectorMachine(&p, train.x.data(), NULL, n, train.labels.data(),
                                           train.d, NULL, NULL);
    right = 0;
    for (int i = 0; i < m; i++)
      right += SupportVectorMachineOutput(svm, test.x[i], test.d, NULL, NULL) == test.labels[i];
    FreeSupportVectorMachine(&svm);
    toolkit = std::min(toolkit, Seconds(start));
    start = std::chrono::steady_clock::now();
    // This time includes starting both processes and reading and writing their files.
    if (system(programs.c_str()) != 0) {
      printf("svm-train or svm-predict failed\n");
      return 1;
    }
    libsvm = std::min(libsvm, Seconds(start));
  }
  std::ifstream predicted(work + "/predicted");
  int libsvm_right = 0, label;
  // The programs' predictions come from the last run; reading stops after m lines or at the end of
  // the file.
  for (int i = 0; i < m && predicted >> label; i++)
    libsvm_right += label == test.labels[i];
  printf("rbf gamma %s C %s, %d x %d inputs, %d test instances, best of %d:\n", argv[3], argv[4],
         n, train.d, m, repetitions);
  printf("  toolkit train + predict      %.6f s  accuracy %.6f\n", toolkit, (double)right / m);
  printf("  svm-train + svm-predict      %.6f s  accuracy %.6f\n", libsvm,
         (double)libsvm_right / m);
  printf("  LIBSVM library, nodes ready  %.6f s  accuracy %.6f\n", library,
         (double)library_right / m);
  // Above 1 the toolkit is slower: 0.30 s against 0.20 s prints 1.500.
  printf("  ratio toolkit / programs     %.3f\n", toolkit / libsvm);
  printf("  ratio toolkit / library      %.3f\n", toolkit / library);
  return 0;
}
