/*
 * Evolves LAML-kNN classifiers together with their instance selections: each individual holds one
 * gene per training instance (a 0/1 flag, or a copy count under multi-selection) plus its own k
 * and number of clusters. A population of P is built and scored; each generation pairs it at
 * random, makes children by crossing selections and both hyper-parameters, may mutate the
 * hyper-parameters of individuals outside the elite, and moves the P fittest to the first slots.
 * Random draws (seeds, crossover, folds) are made serially before each parallel clustering,
 * training or scoring loop, so those loops only read the shared training set and cache and write
 * their own individual. The best individual's k, clusters and selection go back to the record and
 * the caller's buffer.
 */
#include "selection/laml_knn_selection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/neighbours_cache.h"
#include "core/progress.h"
#include "core/random.h"
#include "multilabel/kmeans_sparse.h"
#include "multilabel/performance_evaluation.h"
#include "search/genetic_operators.h"

// The neighbour cache is built only when its estimated size stays below 256 GiB.
static const int64_t MAXIMUM_CACHE_BYTES = (int64_t)256 << 30;

// Fitness combines the classifier's performance with two reduction terms: r, the share of
// instances left out, and m, one minus the copies per instance. Example: n = 10 with four nonzero
// genes holding 6 copies gives r = 0.6 and m = 0.4.
scalar EvaluateLAMLkNNFitness(const t_Parameters *p, t_MLClassifier *c, const int *selection,
                              const int *partition, cachecell **cache,
                              const t_MLTrainingSet *train)
{
  scalar performance = EvaluateClassifierPerformance(p, c, selection, partition, cache, train,
                                                     NULL, true);
  scalar w_r = p->pop_fw_reduction, w_m = p->pop_fw_multi_selection_reduction;
  scalar r = 1, m = 1;
  int n = train->n;
  // When the counting is skipped, r and m stay 1, so under the product they are neutral factors.
  if (n > 0 && (w_r > 0 || (p->multi_selection && w_m > 0))) {
    int kept = 0;
    long copies = 0;
    for (int i = 0; i < n; i++)
      if (selection[i] > 0) {
        kept++;
        copies += selection[i];
      }
    r = 1 - (scalar)kept / n;
    m = 1 - (scalar)copies / n;
  }
  // A weight of 0 turns its factor into 1, leaving the performance alone.
  if (p->ml_combine_g_mean)
    return performance * pow(r, w_r) * pow(m, w_m);
  return performance + w_r * r + w_m * m;
}

// One individual: a whole classifier with its selection. seeds start its
// next clustering and folds partition its next scoring; both are drawn
// before the parallel steps, so the threads draw nothing.
struct t_LAMLIndividual {
  t_MLClassifier c;
  // seeds holds cmax entries and the classifier points into it; folds stays empty without
  // cross-validation.
  std::vector<int> selection, seeds, folds;
  scalar fitness;
};

struct t_LAMLSearch {
  t_Parameters *p;
  const t_MLTrainingSet *train;
  cachecell **cache;
  // These ranges bound k and clusters in the initial draws, crossover and mutation.
  int kmin, kmax, cmin, cmax;
  int P;
  std::vector<t_LAMLIndividual> ind;  // 2P: the population, then the children
};

// Exits before any allocation on a population under 1 or an empty k or cluster range.
static void Refuse(const t_Parameters *p)
{
  if (p->population_size < 1)
    OnErrorExit(INVALID_ARGUMENTS, "LAMLkNNInstanceSelection: \"Population size\" must be at least 1");
  if (p->ml_knn_min_k < 1 || p->ml_knn_max_k < p->ml_knn_min_k)
    OnErrorExit(INVALID_ARGUMENTS,
                "LAMLkNNInstanceSelection: \"ML-kNN minimum k\" must be at least 1 and at most "
                "\"ML-kNN maximum k\"");
  if (p->laml_knn_min_clusters < 1 || p->laml_knn_max_clusters < p->laml_knn_min_clusters)
    OnErrorExit(INVALID_ARGUMENTS,
                "LAMLkNNInstanceSelection: \"LAML-kNN minimum number of clusters\" must be at "
                "least 1 and at most \"LAML-kNN maximum number of clusters\"");
}

// Without the cache, evaluation must not use leave-one-out; that combination exits instead of
// returning NULL.
static cachecell **BuildCache(const t_Parameters *p, const t_MLTrainingSet *train)
{
  cachecell **cache = NULL;
  if (p->use_neighbors_cache && NeighboursCacheBytes(train->n) < MAXIMUM_CACHE_BYTES)
    ConstructAllNeighborsCache(train->x, train->n, train->d, NULL, &cache, train->index, NULL,
                               NULL, p->ml_evaluate_with_loo);
  else if (p->ml_evaluate_with_loo)
    OnErrorExit(NOT_IMPLEMENTED, "Evaluation with LOO without cache");
  return cache;
}

// Example: q = 0.5 and "ML-kNN maximum k" 10 give h = 6 and a divisor of 3.5, so about 0.1429.
static scalar InitialProbability(const t_Parameters *p)
{
  scalar q = p->ml_chc_init_prob;
  if (!p->multi_selection || !p->multi_selection_adjust_initial_percent)
    return q;
  // Divided by the mean multiplicity 1 .. h.
  int h = p->ml_knn_max_k / 2 + 1;
  scalar adjusted = q / ((h + 1) / 2.0);
  fprintf(p->out_file, "Initial percentage adjusted: %lf", q);
  fprintf(p->out_file, " => %lf\n", adjusted);
  return adjusted;
}

static int K(const t_LAMLIndividual *ind) { return ind->c.lamlknn.k; }
static int Clusters(const t_LAMLIndividual *ind) { return ind->c.lamlknn.n_clusters; }

// The individual's next clustering: its hyper-parameters and its seeds.
static void Reconfigure(const t_LAMLSearch *s, t_LAMLIndividual *ind, int k, int clusters)
{
  // Seeds are drawn here, serially, so the later parallel clustering only reads them.
  SetNeighboursAndClusters(&ind->c, k, clusters);
  DrawkMeansSeeds(s->train->n, clusters, ind->seeds.data());
  ind->c.lamlknn.seeds = ind->seeds.data();
}

static void DrawFolds(const t_LAMLSearch *s, t_LAMLIndividual *ind)
{
  const t_Parameters *p = s->p;
  // With no folds, the vector is left empty and Score passes a NULL partition.
  if (p->cv_folds <= 0)
    return;
  std::vector<int> sizes(p->cv_folds);
  ind->folds.resize(s->train->n);
  // The fold sizes are not kept; only each instance's fold matters.
  RandomPartition(ind->folds.data(), sizes.data(), s->train->n, p->cv_folds);
}

// Cross-validation retrains the record fold by fold: then only the
// clustering is needed before scoring.
static void ClusterAndTrain(const t_LAMLSearch *s, t_LAMLIndividual *ind)
{
  // The classifier is pointed at this individual's seed buffer again before the clustering reads
  // it.
  ind->c.lamlknn.seeds = ind->seeds.data();
  if (s->p->cv_folds > 0)
    ClusterLAMLkNN(s->p, &ind->c.lamlknn, s->train, ind->selection.data());
  else
    TrainMultiLabelClassifier(s->p, &ind->c, s->train, ind->selection.data(), s->cache, NULL);
}

static void Score(const t_LAMLSearch *s, t_LAMLIndividual *ind)
{
  time_t start = time(NULL);
  const int *folds = ind->folds.empty() ? NULL : ind->folds.data();
  ind->fitness = EvaluateLAMLkNNFitness(s->p, &ind->c, ind->selection.data(), folds, s->cache,
                                        s->train);
  if (s->p->time_all)
    printf("Evaluation of individual: %ld s\n", (long)(time(NULL) - start));
}

// Reclusters, retrains and rescores the listed individuals side by side;
// their draws were made before.
static void Rebuild(t_LAMLSearch *s, const std::vector<int> &slots)
{
  int count = (int)slots.size();
#pragma omp parallel for schedule(dynamic, 1)
  for (int t = 0; t < count; t++) {
    ClusterAndTrain(s, &s->ind[slots[t]]);
    Score(s, &s->ind[slots[t]]);
  }
}

static void CreateIndividuals(t_LAMLSearch *s)
{
  int n = s->train->n, L = s->train->L;
  // Every classifier is created for kmax neighbours and cmax clusters, so any later
  // reconfiguration within the ranges fits.
  s->ind.resize(2 * s->P);
  for (t_LAMLIndividual &ind : s->ind) {
    CreateMultiLabelClassifier(s->p, &ind.c, mlLAMLkNN, L, s->kmax, s->train, s->cmax);
    ind.selection.assign(n, 0);
    ind.seeds.assign(s->cmax, 0);
    ind.fitness = 0;
  }
}

static void InitialPopulation(t_LAMLSearch *s, scalar q)
{
  const t_Parameters *p = s->p;
  int n = s->train->n, h = p->ml_knn_max_k / 2;
  for (int i = 0; i < s->P; i++) {
    t_LAMLIndividual *ind = &s->ind[i];
    // Truncation makes each value of the range equally likely: kmin = 1, kmax = 5 gives 5U + 1 in
    // [1, 6), so 1 to 5.
    int k = (int)((s->kmax - s->kmin + 1) * UniformDraw() + s->kmin);
    int clusters = (int)((s->cmax - s->cmin + 1) * UniformDraw() + s->cmin);
    for (int j = 0; j < n; j++) {
      // A gene is selected with probability q; under multi-selection its count is 1 to h - 1, e.g.
      // 1 to 4 for "ML-kNN maximum k" 10.
      if (UniformDraw() >= q)
        ind->selection[j] = 0;
      else
        ind->selection[j] = p->multi_selection ? (int)((h - 1) * UniformDraw() + 1) : 1;
    }
    Reconfigure(s, ind, k, clusters);
  }
  // Folds are drawn in a loop of their own, after every seed draw.
  for (int i = 0; i < s->P; i++)
    DrawFolds(s, &s->ind[i]);
  std::vector<int> all(s->P);
  for (int i = 0; i < s->P; i++)
    all[i] = i;
  Rebuild(s, all);
}

// Pair m's parents list[2m], list[2m+1] give the children P+2m, P+2m+1.
static void MakeChildren(t_LAMLSearch *s, const std::vector<int> &list, int m)
{
  const t_Parameters *p = s->p;
  int n = s->train->n;
  t_LAMLIndividual *a = &s->ind[list[2 * m]], *b = &s->ind[list[2 * m + 1]];
  t_LAMLIndividual *c1 = &s->ind[s->P + 2 * m], *c2 = &s->ind[s->P + 2 * m + 1];
  // Multi-selection blends counts within 0 to "ML-kNN maximum k" / 2 + 1; otherwise HUX mixes the
  // 0/1 genes. BLX takes the children first, HUX the parents first.
  if (p->multi_selection)
    BLXAlphaCrossover(c1->selection.data(), c2->selection.data(), a->selection.data(),
                      b->selection.data(), n, 0, p->ml_knn_max_k / 2 + 1);
  else
    HuxCrossover(a->selection.data(), b->selection.data(), c1->selection.data(),
                 c2->selection.data(), n);
  int parents_k[2] = {K(a), K(b)}, parents_c[2] = {Clusters(a), Clusters(b)};
  int k[2], clusters[2];
  // Each child's k and clusters are blended from both parents and kept within the search ranges.
  BLXAlphaCrossover(&k[0], &k[1], &parents_k[0], &parents_k[1], 1, s->kmin, s->kmax);
  BLXAlphaCrossover(&clusters[0], &clusters[1], &parents_c[0], &parents_c[1], 1, s->cmin,
                    s->cmax);
  Reconfigure(s, c1, k[0], clusters[0]);
  Reconfigure(s, c2, k[1], clusters[1]);
}

static void Children(t_LAMLSearch *s, std::vector<int> *list, int g, int width)
{
  const t_Parameters *p = s->p;
  int P = s->P, pairs = P / 2;
  // list stays a permutation of 0..P-1; shuffling it forms new random pairs every generation.
  RandomizeVector(list->data(), P);
  // All crossovers and seed draws are made before the parallel training.
  for (int m = 0; m < pairs; m++)
    MakeChildren(s, *list, m);
#pragma omp parallel for schedule(dynamic, 1)
  for (int m = 0; m < pairs; m++) {
    ClusterAndTrain(s, &s->ind[P + 2 * m]);
    ClusterAndTrain(s, &s->ind[P + 2 * m + 1]);
    if (p->show_progress > 1) {
#pragma omp critical
      printf("Generation %*d added individuals %d, %d%s", width, g + 1, P + 2 * m + 1,
             P + 2 * m + 2, LoopLineEnd());
    }
  }
  if (p->show_progress > 1)
    printf("\n");
  // Fold draws wait until training is done and are also serial, before the parallel scoring.
  for (int i = P; i < P + 2 * pairs; i++)
    DrawFolds(s, &s->ind[i]);
#pragma omp parallel for schedule(dynamic, 1)
  for (int i = P; i < P + 2 * pairs; i++) {
    Score(s, &s->ind[i]);
    if (p->show_progress > 1) {
#pragma omp critical
      printf("Generation %*d evaluated individual %d%s", width, g + 1, i + 1, LoopLineEnd());
    }
  }
  if (p->show_progress > 1)
    printf("\n");
}

static void Mutate(t_LAMLSearch *s, int filled, int g)
{
  const t_Parameters *p = s->p;
  std::vector<int> mutated;
  // From the first generation's sort on, the slots below P * ml_elitism hold the best individuals,
  // which are never mutated; children are candidates too.
  for (int i = std::max((int)(s->P * p->ml_elitism), 0); i < filled; i++) {
    if (UniformDraw() >= p->ml_chc_random_mutation)
      continue;
    t_LAMLIndividual *ind = &s->ind[i];
    int k = K(ind), clusters = Clusters(ind);
    // Only k and clusters mutate; the selection is kept, but the individual is reseeded, refolded,
    // retrained and rescored.
    NonUniformMutation(&k, 1, g, p->generations, s->kmin, s->kmax, p->bit_mutation);
    NonUniformMutation(&clusters, 1, g, p->generations, s->cmin, s->cmax, p->bit_mutation);
    Reconfigure(s, ind, k, clusters);
    DrawFolds(s, ind);
    mutated.push_back(i);
  }
  Rebuild(s, mutated);
}

// The strict comparison keeps the first of equally fit individuals.
static int Best(const t_LAMLSearch *s, int first, int end)
{
  int best = first;
  for (int i = first + 1; i < end; i++)
    if (s->ind[i].fitness > s->ind[best].fitness)
      best = i;
  return best;
}

static scalar ZeroShare(const std::vector<int> &selection)
{
  if (selection.empty())
    return 0;
  long zeros = std::count(selection.begin(), selection.end(), 0);
  return (scalar)zeros / selection.size();
}

static void ShowGeneration(const t_LAMLSearch *s, int g, int width)
{
  const t_Parameters *p = s->p;
  // After a generation's sort this is slot 0.
  const t_LAMLIndividual *best = &s->ind[Best(s, 0, s->P)];
  if (p->show_progress > 0)
    printf("%*d g's best FITNESS, REDUCTION: %6.4lf, %6.4lf\n", width, g + 1, best->fitness,
           ZeroShare(best->selection));
  if (p->show_progress > 2) {
    scalar mean = 0;
    for (int i = 0; i < s->P; i++)
      mean += s->ind[i].fitness / s->P;
    fprintf(p->out_file, "%*d generation best individual FITNESS (MEAN): %6.4lf (%6.4lf)\n", width,
            g + 1, best->fitness, mean);
  }
}

// Returns the generations run.
static int Evolve(t_LAMLSearch *s, t_Progress *progress)
{
  const t_Parameters *p = s->p;
  // Example: P = 5 makes two pairs, so slots 5 to 8 hold children, filled is 9 and slot 9 stays
  // unused.
  int P = s->P, G = p->generations, width = WIDTH(G);
  // With an odd population the last child slot stays empty.
  int filled = P + 2 * (P / 2);
  std::vector<int> list(P);
  for (int i = 0; i < P; i++)
    list[i] = i;
  time_t start = time(NULL);
  for (int g = 0; g < G; g++) {
    if (p->show_progress > 0)
      printf("Generation: %*d/%d%s", width, g + 1, G, LoopLineEnd());
    if (p->show_progress > 1)
      printf("\n");
    Children(s, &list, g, width);
    if (p->ml_chc_random_mutation > 0)
      Mutate(s, filled, g);
    // A partial selection sort: slots 0..P-1 end up with the P fittest of parents and children,
    // best first; the rest are overwritten next generation.
    for (int i = 0; i < P; i++)
      std::swap(s->ind[i], s->ind[Best(s, i, filled)]);
    ShowGeneration(s, g, width);
    // The evaluation count is the initial P plus filled - P children per generation.
    UpdateProgress(progress, g + 1, s->ind[0].fitness, P + (long)(g + 1) * (filled - P));
    // Checked only after a whole generation, so a run may pass the limit by up to one generation.
    if (p->time_limit > 0 && time(NULL) - start > p->time_limit) {
      fprintf(p->out_file, "Time limit exceeded after %d generations\n", g + 1);
      return g + 1;
    }
  }
  return G;
}

// The test figures of the best individual, trained on its selection of the
// whole training set without the cache, as the test stage trains it.
static void ReportTestSet(t_LAMLSearch *s, t_LAMLIndividual *best, const t_MLInstances *test,
                          int **test_labels, const int *test_n_labels)
{
  // At least one column keeps the buffers non-empty when there are no labels.
  int m = test->m, L = s->train->L, columns = std::max(L, 1);
  // Retraining changes the best individual's classifier; it is freed afterwards, and its k,
  // clusters and selection are already taken.
  TrainMultiLabelClassifier(s->p, &best->c, s->train, best->selection.data(), NULL, NULL);
  std::vector<scalar> scores((size_t)m * columns);
  std::vector<int> predicted((size_t)m * columns), n_predicted(m);
  std::vector<scalar *> score_rows(m);
  std::vector<int *> predicted_rows(m);
  for (int i = 0; i < m; i++) {
    score_rows[i] = &scores[(size_t)i * columns];
    predicted_rows[i] = &predicted[(size_t)i * columns];
  }
  // Row pointers index the contiguous buffers, one row of columns per test instance.
  t_MLPrediction out = {score_rows.data(), predicted_rows.data(), n_predicted.data(), false, false};
  ClassifyDataset(s->p, &best->c, test, s->train, best->selection.data(), NULL, NULL, &out);
  ReportMLPrediction(s->p, "LAML-kNN IS", &out, m, L, test_labels, test_n_labels, NULL);
}

scalar LAMLkNNInstanceSelection(t_Parameters *p, const t_MLTrainingSet *train, int *selection,
                                const t_MLInstances *test, int **test_labels,
                                const int *test_n_labels, int *generations)
{
  Refuse(p);
  int n = train->n;
  *generations = 0;
  // An empty set selects nothing and reports zero reduction and zero generations.
  if (n == 0)
    return 0;
  t_LAMLSearch s;
  s.p = p;
  s.train = train;
  s.P = p->population_size;
  s.cache = BuildCache(p, train);
  scalar q = InitialProbability(p);
  // Cross-validation picks k once and narrows the record's k range to it, so the search evolves
  // only clusters and the selection.
  if (p->cv_hyperparameters) {
    StoreSearchChoice(p, CrossValidaHyperParametersForMultiLabel(p, mlMLkNN, train, NULL));
    p->ml_knn_min_k = p->ml_knn_max_k = p->ml_knn_k;
    printf("WARNING: k fixed to %d, not evolved\n", p->ml_knn_k);
  }
  s.kmin = p->ml_knn_min_k;
  s.kmax = p->ml_knn_max_k;
  // Every cluster is seeded by its own instance.
  s.cmax = std::min(p->laml_knn_max_clusters, n);
  // Keeps the cluster range non-empty after clamping, e.g. a minimum of 8 with n = 5 gives 5 to 5.
  s.cmin = std::min(p->laml_knn_min_clusters, s.cmax);
  CreateIndividuals(&s);
  InitialPopulation(&s, q);
  t_Progress progress;
  StartProgress(&progress, "LAML-kNN IS generation", p->generations);
  *generations = Evolve(&s, &progress);
  EndProgress(&progress);
  if (p->show_progress > 0)
    printf("\n");

  // Scans the first P, so it also finds the best when no generation ran and nothing was sorted.
  t_LAMLIndividual *best = &s.ind[Best(&s, 0, s.P)];
  fprintf(p->out_file, "@LAML-kNN best number of clusters: %d\n", Clusters(best));
  fprintf(p->out_file, "@LAML-ksNN best k: %d\n", K(best));
  // Stored in the run's record copy, where the caller reads them as the tuned values.
  p->ml_knn_k = K(best);
  p->laml_knn_clusters = Clusters(best);
  if (test != NULL)
    ReportTestSet(&s, best, test, test_labels, test_n_labels);
  std::copy(best->selection.begin(), best->selection.end(), selection);
  // The reduction is the share of genes below 1: e.g. 3 zeros among n = 12 gives 0.25.
  int left_out = 0;
  for (int i = 0; i < n; i++)
    left_out += selection[i] < 1;

  for (t_LAMLIndividual &ind : s.ind)
    FreeMLClassifier(&ind.c, train->L);
  if (s.cache != NULL)
    FreeCacheMatrix(&s.cache, n);
  return (scalar)left_out / n;
}
