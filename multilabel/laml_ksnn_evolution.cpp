/*
 * Searches whole LAML-k'sNN models with a generational genetic algorithm. Each individual holds a
 * k vector per cluster, a cluster count, seeds for its k-means and an instance selection. The
 * population fills the first P slots of a 2P array, and the children fill the rest. Each
 * generation shuffles the parents into pairs, crosses them and mutates. It then reclusters,
 * retrains and rescores the changed individuals in parallel, and keeps the P fittest sorted at the
 * front. Random draws happen in serial code before each parallel rebuild, which only reads the
 * stored seeds; the best individual is then copied into the caller's model with its selection.
 */
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/random.h"
#include "multilabel/kmeans_sparse.h"
#include "multilabel/laml_ksnn.h"
#include "multilabel/ml_classifier.h"
#include "multilabel/performance_evaluation.h"
#include "search/genetic_operators.h"
#include "core/progress.h"

// One individual: a whole LAML-k'sNN model with its selection. seeds start
// its next clustering; they are drawn before the parallel steps.
struct t_LAMLksIndividual {
  // CreateIndividuals creates every c as an mlLAMLksNN classifier, so Model can read its lamlksnn
  // member.
  t_MLClassifier c;
  // selection holds one 0/1 entry per training instance; seeds is sized cmax, so any cluster count
  // in range fits.
  std::vector<int> selection, seeds;
  int clusters;
  scalar fitness;
};

// During Rebuild each iteration writes only the individual it is given; the other fields are only
// read.
struct t_LAMLksSearch {
  const t_Parameters *p;
  const t_MLTrainingSet *train;
  cachecell **cache;
  // The k range for every label, the cluster-count range, and the population size P.
  int kmin, kmax, cmin, cmax, P;
  std::vector<t_LAMLksIndividual> ind;  // 2P: the population, then the children
};

// Stops the run on settings the search cannot use: cross-validation folds, an empty population, or
// inverted cluster or k ranges.
static void Refuse(const t_Parameters *p)
{
  if (p->cv_folds != 0)
    OnErrorExit(INVALID_ARGUMENTS, "Cannot evaluate LAML-k'sNN with n-fold cross-validation");
  if (p->population_size < 1)
    OnErrorExit(INVALID_ARGUMENTS, "EvolveAndTrainLAMLksNN: \"Population size\" must be at least 1");
  if (p->laml_knn_min_clusters < 1 || p->laml_knn_max_clusters < p->laml_knn_min_clusters)
    OnErrorExit(INVALID_ARGUMENTS,
                "EvolveAndTrainLAMLksNN: \"LAML-kNN minimum number of clusters\" must be at "
                "least 1 and at most \"LAML-kNN maximum number of clusters\"");
  if (p->ml_ksnn_min_k > p->ml_ksnn_max_k)
    OnErrorExit(INVALID_ARGUMENTS,
                "EvolveAndTrainLAMLksNN: \"ML-k'sNN minimum k\" above \"ML-k'sNN maximum k\"");
}

static t_LAMLksNN *Model(t_LAMLksIndividual *ind) { return &ind->c.lamlksnn; }

// The next clustering of the individual: its cluster count and its seeds.
static void Reconfigure(const t_LAMLksSearch *s, t_LAMLksIndividual *ind, int clusters)
{
  ind->clusters = clusters;
  // The seeds are drawn here, in serial code, so the parallel ClusterAndTrain makes no random draw
  // and its result does not depend on thread order.
  DrawkMeansSeeds(s->train->n, clusters, ind->seeds.data());
}

// Clusters the individual by its selection and trains every cluster with the
// cluster's k vector; no draw.
static void ClusterAndTrain(const t_LAMLksSearch *s, t_LAMLksIndividual *ind)
{
  t_LAMLkNN *inner = &Model(ind)->lamlknn;
  inner->n_clusters = ind->clusters;
  // The inner record clusters from the seeds Reconfigure drew; the vector must not be resized
  // while clustering runs.
  inner->seeds = ind->seeds.data();
  ClusterLAMLkNN(s->p, inner, s->train, ind->selection.data());
  // Every k vector row was filled by InitialPopulation, crossover or mutation before this point,
  // so training uses those k's as they stand.
  TrainLocallyAdaptiveMultiLabelkNearestsNeighbors(s->p, s->train, ind->selection.data(), s->cache,
                                                   NULL, Model(ind));
}

static void Score(const t_LAMLksSearch *s, t_LAMLksIndividual *ind)
{
  // Fitness is the classifier's performance over its own selection, read through the search's
  // neighbour cache.
  ind->fitness = EvaluateClassifierPerformance(s->p, &ind->c, ind->selection.data(), NULL,
                                               s->cache, s->train, NULL, true);
}

// Reclusters, retrains and rescores the listed individuals side by side.
static void Rebuild(t_LAMLksSearch *s, const std::vector<int> &which)
{
  int count = (int)which.size();
#pragma omp parallel for schedule(dynamic, 1)
  for (int t = 0; t < count; t++) {
    ClusterAndTrain(s, &s->ind[which[t]]);
    Score(s, &s->ind[which[t]]);
  }
}

// Returns the indices first..end-1, or an empty list when end <= first.
static std::vector<int> Range(int first, int end)
{
  std::vector<int> r;
  for (int i = first; i < end; i++)
    r.push_back(i);
  return r;
}

static void CreateIndividuals(t_LAMLksSearch *s)
{
  int n = s->train->n, L = s->train->L;
  // The first P slots hold the population and the last P hold the children.
  s->ind.resize(2 * s->P);
  for (t_LAMLksIndividual &ind : s->ind) {
    // Each classifier has room for cmax clusters, so a cluster count drawn later fits without
    // reallocation.
    CreateMultiLabelClassifier(s->p, &ind.c, mlLAMLksNN, L, 0, s->train, s->cmax);
    ind.selection.assign(n, 1);
    // The seeds are zeroed here, and Reconfigure overwrites them before any clustering.
    ind.seeds.assign(s->cmax, 0);
    ind.clusters = s->cmin;
    ind.fitness = 0;
  }
}

static void InitialPopulation(t_LAMLksSearch *s, const int *selection, bool instance_selection)
{
  const t_Parameters *p = s->p;
  int n = s->train->n, L = s->train->L;
  for (int i = 0; i < s->P; i++) {
    t_LAMLksIndividual *ind = &s->ind[i];
    // Each k is uniform in kmin..kmax. For example, kmin 1, kmax 10 and a draw of 0.95 give
    // (int)(10*0.95+1) = 10.
    for (int c = 0; c < s->cmax; c++)
      for (int l = 0; l < L; l++)
        Model(ind)->ks[c][l] = (int)((s->kmax - s->kmin + 1) * UniformDraw() + s->kmin);
    // The cluster count is drawn the same way from cmin..cmax.
    int clusters = (int)((s->cmax - s->cmin + 1) * UniformDraw() + s->cmin);
    for (int j = 0; j < n; j++) {
      // With instance selection, each instance starts chosen with probability ml_chc_init_prob.
      // Otherwise the caller's selection, or all instances, is copied into every individual. HUX
      // changes only bits where the parents differ, so that selection stays the same for the whole
      // search.
      if (instance_selection)
        ind->selection[j] = UniformDraw() < p->ml_chc_init_prob ? 1 : 0;
      else
        ind->selection[j] = selection != NULL ? selection[j] : 1;
    }
    Reconfigure(s, ind, clusters);
  }
  // Only the first P slots are built here; the child slots get their first scores in the first
  // generation.
  Rebuild(s, Range(0, s->P));
}

// Pair m's parents list[2m], list[2m+1] give the children P+2m, P+2m+1.
static void MakeChildren(t_LAMLksSearch *s, const std::vector<int> &list, int m)
{
  int n = s->train->n, L = s->train->L;
  t_LAMLksIndividual *a = &s->ind[list[2 * m]], *b = &s->ind[list[2 * m + 1]];
  t_LAMLksIndividual *c1 = &s->ind[s->P + 2 * m], *c2 = &s->ind[s->P + 2 * m + 1];
  // The selections are crossed with HUX; the k rows and the cluster count use BLX-alpha bounded by
  // their ranges.
  HuxCrossover(a->selection.data(), b->selection.data(), c1->selection.data(),
               c2->selection.data(), n);
  // All cmax rows are crossed, including rows past either parent's cluster count, so a child that
  // gains clusters already has k's for them.
  for (int c = 0; c < s->cmax; c++)
    BLXAlphaCrossover(Model(c1)->ks[c], Model(c2)->ks[c], Model(a)->ks[c], Model(b)->ks[c], L,
                      s->kmin, s->kmax);
  int parents[2] = {a->clusters, b->clusters}, children[2];
  // The cluster count is crossed as a one-gene vector.
  BLXAlphaCrossover(&children[0], &children[1], &parents[0], &parents[1], 1, s->cmin, s->cmax);
  // Both children get fresh seeds, so neither reuses a parent's clustering start.
  Reconfigure(s, c1, children[0]);
  Reconfigure(s, c2, children[1]);
}

static void Mutate(t_LAMLksSearch *s, int filled, int g)
{
  const t_Parameters *p = s->p;
  int L = s->train->L;
  std::vector<int> mutated;
  // Indices below P*ml_elitism are skipped, and after the previous generation's sort these hold
  // the best individuals. For example, P 20 and ml_elitism 0.1 leave slots 0 and 1 unmutated.
  // Children in P..filled-1 can also mutate.
  for (int i = std::max((int)(s->P * p->ml_elitism), 0); i < filled; i++) {
    // Each remaining individual mutates with probability ml_chc_random_mutation.
    if (UniformDraw() >= p->ml_chc_random_mutation)
      continue;
    t_LAMLksIndividual *ind = &s->ind[i];
    for (int c = 0; c < s->cmax; c++)
      NonUniformMutation(Model(ind)->ks[c], L, g, p->generations, s->kmin, s->kmax,
                         p->bit_mutation);
    int clusters = ind->clusters;
    NonUniformMutation(&clusters, 1, g, p->generations, s->cmin, s->cmax, p->bit_mutation);
    // Even an unchanged cluster count gets new seeds, so every mutated individual is reclustered.
    Reconfigure(s, ind, clusters);
    mutated.push_back(i);
  }
  // Mutated individuals are rescored before selection compares population and children.
  Rebuild(s, mutated);
}

static int Best(const t_LAMLksSearch *s, int first, int end)
{
  // On a tie, the lower index wins.
  int best = first;
  for (int i = first + 1; i < end; i++)
    if (s->ind[i].fitness > s->ind[best].fitness)
      best = i;
  return best;
}

static void ShowGeneration(const t_LAMLksSearch *s, int g, int width)
{
  const t_Parameters *p = s->p;
  // The best is taken over the population slots only.
  scalar best = s->ind[Best(s, 0, s->P)].fitness;
  if (p->show_progress > 0)
    printf("%*d g's best FITNESS: %6.4lf\n", width, g + 1, best);
  if (p->show_progress > 2) {
    scalar mean = 0;
    for (int i = 0; i < s->P; i++)
      mean += s->ind[i].fitness / s->P;
    fprintf(p->out_file, "%*d generation best individual FITNESS (MEAN): %6.4lf (%6.4lf)\n", width,
            g + 1, best, mean);
  }
}

static void Evolve(t_LAMLksSearch *s)
{
  const t_Parameters *p = s->p;
  // pairs = P/2, so an odd P leaves one parent unpaired and slot 2P-1 unused. For example, P 5
  // gives pairs 2 and filled 9.
  int P = s->P, G = p->generations, width = WIDTH(G), pairs = P / 2, filled = P + 2 * pairs;
  std::vector<int> list = Range(0, P);
  time_t start = time(NULL);
  for (int g = 0; g < G; g++) {
    if (p->show_progress > 0)
      printf("Generation: %*d/%d%s", width, g + 1, G, LoopLineEnd());
    // Shuffling the parent list makes the pairing random in each generation.
    RandomizeVector(list.data(), P);
    for (int m = 0; m < pairs; m++)
      MakeChildren(s, list, m);
    Rebuild(s, Range(P, filled));
    if (p->ml_chc_random_mutation > 0)
      Mutate(s, filled, g);
    if (p->show_progress > 2)
      printf("New individuals at generation %d: %d\n", g + 1, 2 * pairs);
    // This is a selection sort over parents and children: slot i takes the fittest of i..filled-1,
    // which leaves the P best in descending order at the front.
    for (int i = 0; i < P; i++)
      std::swap(s->ind[i], s->ind[Best(s, i, filled)]);
    ShowGeneration(s, g, width);
    // The limit is checked only after a whole generation, so a run can exceed it by up to one
    // generation.
    if (p->time_limit > 0 && time(NULL) - start > p->time_limit) {
      fprintf(p->out_file, "Time limit exceeded after %d generations\n", g + 1);
      return;
    }
  }
}

void EvolveAndTrainLAMLksNN(const t_Parameters *p, const t_MLTrainingSet *train,
                            cachecell **cache, t_LAMLksNN *model, const int *selection,
                            bool instance_selection)
{
  Refuse(p);
  int n = train->n, L = train->L;
  // Without a cache every instance would be its own nearest neighbour and
  // k = 1 would win everywhere: score over a cache of our own then.
  cachecell **own = cache == NULL ? NeighboursCacheWithinLimit(p, train, p->ml_evaluate_with_loo)
                                  : NULL;
  t_LAMLksSearch s;
  s.p = p;
  s.train = train;
  s.cache = cache != NULL ? cache : own;
  s.P = p->population_size;
  s.kmin = p->ml_ksnn_min_k;
  s.kmax = p->ml_ksnn_max_k;
  // Every cluster is seeded by its own instance.
  s.cmax = std::max(std::min(p->laml_knn_max_clusters, n), 1);
  // cmin is capped at cmax, so the range stays valid. For example, n 3 with a minimum of 5 and a
  // maximum of 8 gives cmax 3 and cmin 3.
  s.cmin = std::min(p->laml_knn_min_clusters, s.cmax);
  CreateIndividuals(&s);
  InitialPopulation(&s, selection, instance_selection);
  Evolve(&s);
  if (p->show_progress > 0)
    printf("\n");

  t_LAMLksIndividual *best = &s.ind[Best(&s, 0, s.P)];
  // The best individual's classifier is deep-copied, so freeing the individuals below leaves model
  // intact.
  ReallocateCopyLAMLksNNClassifier(p, model, Model(best), L);
  // The model classifies against the instances it was trained on, whatever
  // selection its user passes.
  model->selection = AllocateIntegerVector(n, "EvolveAndTrainLAMLksNN: selection");
  std::copy(best->selection.begin(), best->selection.end(), model->selection);
  if (p->show_progress > 0) {
    // The best individual is evaluated again only to print its performance.
    scalar performance = EvaluateClassifierPerformance(p, &best->c, best->selection.data(), NULL,
                                                       s.cache, train, NULL, true);
    printf("FINAL BEST performance: %6.4lf\n", performance);
    fprintf(p->out_file, "FINAL BEST performance: %6.4lf\n", performance);
  }
  ReportLAMLksNN(p, model, L, "Optimal evolutionary LAML-ksNN\n");
  if (instance_selection) {
    // Reduction is the fraction of instances left out; for example, 30 zeros over 200 instances
    // give 0.15.
    long zeros = std::count(best->selection.begin(), best->selection.end(), 0);
    fprintf(p->out_file, "@Reduction: %lf\n", n > 0 ? (scalar)zeros / n : 0.0);
  }
  // All 2P classifiers are freed, child slots included.
  for (t_LAMLksIndividual &ind : s.ind)
    FreeMLClassifier(&ind.c, L);
  if (own != NULL)
    FreeCacheMatrix(&own, n);
}
