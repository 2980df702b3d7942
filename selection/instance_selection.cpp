/*
 * Runs the configured multi-label instance selection, either once on the whole training set or
 * once per random stratum, and reports the result. InstanceSelectionWithRun picks the path:
 * without partitioning it hands the run a private parameter copy. Otherwise SelectOverStrata
 * splits the set, runs every stratum in parallel on its own parameter copy and neighbour-count
 * buffers, and merges the strata's selections back by each member's home position. The run is
 * normally InstanceSelectionAlgorithmML, which allocates the flat or per-label output and
 * dispatches to the chosen algorithm. The neighbour-count values a search narrows travel out
 * through t_MLTunedValues, and the Show functions print the reduction figures afterwards.
 */
#include "selection/instance_selection.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/random.h"
#include "selection/chc.h"
#include "selection/cooperative_coevolution.h"
#include "selection/differential_evolution.h"
#include "selection/laml_knn_selection.h"

// Reduction from a kept count: 30 of 100 instances gives 0.7. Per label, n 100, L 5 and 200 kept
// pairs give 1 - 200/500 = 0.6; no genes at all give 0.
scalar ReductionFromCount(int count, int n, int L, bool per_label)
{
  scalar genes = per_label ? (scalar)n * L : (scalar)n;
  return genes > 0 ? 1 - count / genes : 0;
}

// One output is allocated; the other keeps whatever the caller passed.
static void AllocateOutputs(bool per_label, int n, int L, int **selection,
                            int ***label_selection)
{
  if (per_label)
    AllocateIntegerMatrix(label_selection, L, n);
  else
    *selection = AllocateIntegerVector(n, "InstanceSelectionAlgorithmML: selection");
}

// Each algorithm joins the dispatch as one call; until it does, choosing it
// ends the run rather than silently selecting nothing.
static scalar RunAlgorithm(t_Parameters *p, const t_MLSelectionInput *in, int *selection,
                           int **label_selection, int *generations)
{
  // CHC reports a count of kept genes, which is turned into a reduction here; the other algorithms
  // return a reduction directly.
  if (p->ml_instance_selection == misCHCIS) {
    int count = CHCInstanceSelectionForML(p, &in->train, in->mean_ir, in->ir_lbl, selection,
                                          label_selection, NULL, in->ks, in->method, in->la_ks,
                                          generations);
    return ReductionFromCount(count, in->train.n, in->train.L, p->ml_is_per_label);
  }
  // This test must come before the general cooperative-coevolution test, which would otherwise
  // take every such run.
  if (p->ml_instance_selection == misCooperativeCoevolution && p->ml_cc_combine_best_subindividuals)
    return CooperativeCoevolutiveInstanceSelectionWithoutPopulation(p, &in->train, selection,
                                                                    label_selection, in->method);
  if (p->ml_instance_selection == misCooperativeCoevolution)
    return CooperativeCoevolutiveInstanceSelection(p, &in->train, selection, label_selection,
                                                   in->method);
  if (p->ml_instance_selection == misLAMLkNNIS)
    return LAMLkNNInstanceSelection(p, &in->train, selection, in->test, in->test_labels,
                                    in->test_n_labels, generations);
  if (p->ml_instance_selection == misDEIS)
    return DifferentialEvolutionInstanceSelection(p, &in->train, selection, in->method);
  std::string message = std::string("ML instance selection algorithm ") +
                        ml_instance_selection_table.names[p->ml_instance_selection] +
                        " is not available yet";
  OnErrorExit(NOT_IMPLEMENTED, message.c_str());
}

// misNone allocates nothing and returns 0 without running. LAML-kNN selection exits on a per-label
// request, and every algorithm except CHC and cooperative coevolution gets a flat output only.
scalar InstanceSelectionAlgorithmML(t_Parameters *p, const t_MLSelectionInput *in,
                                    int **selection, int ***label_selection, int *generations)
{
  int n = in->train.n, L = in->train.L;
  switch (p->ml_instance_selection) {
  case misNone:
    return 0;
  case misCooperativeCoevolution:
  case misCHCIS:
    AllocateOutputs(p->ml_is_per_label, n, L, selection, label_selection);
    break;
  case misLAMLkNNIS:
    if (p->ml_is_per_label)
      OnErrorExit(NOT_IMPLEMENTED, "Instance selection per label for LAML-kNN instance selection");
    AllocateOutputs(false, n, L, selection, label_selection);
    break;
  default:
    AllocateOutputs(false, n, L, selection, label_selection);
    break;
  }
  return RunAlgorithm(p, in, *selection, *label_selection, generations);
}

// Ceiling division: 10 instances in strata of room 4 give 3 strata.
int NumberOfStrata(int n, int S)
{
  return (n + S - 1) / S;
}

// Each stratum copies the training set's header and gets pointer arrays with room for S members,
// which will point at the training set's own rows. home maps a member back to its training
// position, and the selections stay NULL for the run to allocate.
t_MLStratum *AllocateStrata(const t_MLTrainingSet *train, int m, int S)
{
  t_MLStratum *strata =
      (t_MLStratum *)AllocateMemory(m, sizeof(t_MLStratum), "InstanceSelection: subset_data");
  for (int i = 0; i < m; i++) {
    t_MLStratum *s = &strata[i];
    s->set = *train;
    s->set.n = 0;
    s->set.x = (scalar **)AllocateMemory(S, sizeof(scalar *), "InstanceSelection: subset_data[i]");
    s->set.index = train->index == NULL ? NULL
                                        : (int **)AllocateMemory(S, sizeof(int *),
                                                                 "InstanceSelection: subset_index[i]");
    s->set.labels = (int **)AllocateMemory(S, sizeof(int *), "InstanceSelection: subset_labels[i]");
    s->set.n_labels = AllocateIntegerVector(S, "InstanceSelection: subset_n_labels[i]");
    s->home = AllocateIntegerVector(S, "InstanceSelection: subset_list");
    s->selection = NULL;
    s->label_selection = NULL;
  }
  return strata;
}

// Frees only the pointer arrays and the outputs; the rows they point at belong to the training
// set. The per-label output is released with set.L rows, as allocated.
void FreeStrata(t_MLStratum **strata, int m)
{
  for (int i = 0; i < m; i++) {
    t_MLStratum *s = &(*strata)[i];
    FreeMemory((void **)&s->set.x);
    if (s->set.index != NULL)
      FreeMemory((void **)&s->set.index);
    FreeMemory((void **)&s->set.labels);
    FreeIntegerVector(&s->set.n_labels);
    FreeIntegerVector(&s->home);
    if (s->selection != NULL)
      FreeIntegerVector(&s->selection);
    if (s->label_selection != NULL)
      FreeIntegerMatrix(&s->label_selection, s->set.L);
  }
  FreeMemory((void **)strata);
}

// Appends without a bounds check, so callers must keep set.n below S.
static void AddMember(t_MLStratum *s, const t_MLTrainingSet *train, int position)
{
  int j = s->set.n++;
  s->set.x[j] = train->x[position];
  if (train->index != NULL)
    s->set.index[j] = train->index[position];
  s->set.labels[j] = train->labels[position];
  s->set.n_labels[j] = train->n_labels[position];
  s->home[j] = position;
}

// With one stratum, every instance joins in order. Otherwise the positions are shuffled, each
// stratum takes b = n / m consecutive shuffled positions, and the rest go one by one to random
// strata with room. Example: n 10 and S 4 give m 3 and b 3, and the tenth instance joins a random
// stratum.
void DataPartitionML(const t_Parameters *p, const t_MLTrainingSet *train, int m,
                     t_MLStratum *strata, int S)
{
  (void)p;
  int n = train->n;
  if (m == 1) {
    for (int i = 0; i < n; i++)
      AddMember(&strata[0], train, i);
    return;
  }
  int *list = AllocateIntegerVector(n, "RandomPartition: list");
  for (int i = 0; i < n; i++)
    list[i] = i;
  RandomizeVector(list, n);
  int b = n / m;
  if (b > S)
    OnErrorExit(UNEXPECTED_RESULT, "Stratum size exceeded");
  for (int i = 0; i < m; i++)
    for (int j = 0; j < b; j++)
      AddMember(&strata[i], train, list[i * b + j]);
  // m strata of room S hold at least n instances, so a draw always finds room.
  for (int e = m * b; e < n; e++) {
    int i;
    do
      i = RandomIndex(m);
    while (strata[i].set.n >= S);
    AddMember(&strata[i], train, list[e]);
  }
  FreeIntegerVector(&list);
}

// Gathers the neighbour-count settings a search may narrow, so they outlive the record it ran on.
t_MLTunedValues TunedValuesOf(const t_Parameters *p)
{
  return t_MLTunedValues{p->ml_knn_k,          p->ml_knn_min_k, p->ml_knn_max_k,
                         p->laml_knn_clusters, p->k,            p->ml_ksnn_min_k,
                         p->ml_ksnn_max_k};
}

t_Parameters WithTunedValues(const t_Parameters *p, const t_MLTunedValues &tuned)
{
  // A fresh copy for the stages after the selection; the loaded record stays.
  t_Parameters after = *p;
  // Only these seven tuned fields differ from p.
  after.ml_knn_k = tuned.ml_knn_k;
  after.ml_knn_min_k = tuned.ml_knn_min_k;
  after.ml_knn_max_k = tuned.ml_knn_max_k;
  after.laml_knn_clusters = tuned.laml_knn_clusters;
  after.k = tuned.k;
  after.ml_ksnn_min_k = tuned.ml_ksnn_min_k;
  after.ml_ksnn_max_k = tuned.ml_ksnn_max_k;
  return after;
}

// Private neighbour-count buffers of one stratum, starting from the caller's
// values as they were before any stratum ran.
struct t_TunedCounts {
  // One neighbour count per label.
  std::vector<int> ks;
  // Each cluster's private copy of its per-label counts.
  std::vector<std::vector<int>> cluster_rows;
  // Pointers into cluster_rows, or NULL where the caller had no row; a copy of the struct still
  // points into the source's rows.
  std::vector<int *> la_ks;
};

// Copies L counts per buffer, and a NULL cluster row stays NULL.
static void CopyCounts(const int *ks, int **la_ks, int L, int clusters, t_TunedCounts *counts)
{
  if (ks != NULL)
    counts->ks.assign(ks, ks + L);
  if (la_ks == NULL)
    return;
  counts->cluster_rows.resize(clusters);
  counts->la_ks.resize(clusters);
  for (int c = 0; c < clusters; c++) {
    if (la_ks[c] != NULL)
      counts->cluster_rows[c].assign(la_ks[c], la_ks[c] + L);
    counts->la_ks[c] = la_ks[c] != NULL ? counts->cluster_rows[c].data() : NULL;
  }
}

// Writes the counts back into the caller's buffers, only for the cluster rows the caller has.
static void MergeCounts(const t_TunedCounts *from, int *ks, int **la_ks, int clusters)
{
  if (ks != NULL)
    std::copy(from->ks.begin(), from->ks.end(), ks);
  if (la_ks == NULL)
    return;
  for (int c = 0; c < clusters; c++)
    if (la_ks[c] != NULL)
      std::copy(from->cluster_rows[c].begin(), from->cluster_rows[c].end(), la_ks[c]);
}

// Copies the strata's selections to their home positions; a stratum without
// a flat selection kept its members once.
static void MergeSelections(const t_MLStratum *strata, int m, int n, int L, int **selection,
                            int ***label_selection)
{
  // An output is allocated only when some stratum produced that kind. Example: a member with home
  // 7 and gene 3 sets selection[7] to 3.
  bool any_flat = false, any_per_label = false;
  for (int i = 0; i < m; i++) {
    any_flat = any_flat || strata[i].selection != NULL;
    any_per_label = any_per_label || strata[i].label_selection != NULL;
  }
  if (any_flat)
    *selection = AllocateIntegerVector(n, "InstanceSelection");
  if (any_per_label)
    AllocateIntegerMatrix(label_selection, L, n);
  for (int i = 0; i < m; i++) {
    const t_MLStratum *s = &strata[i];
    for (int j = 0; j < s->set.n; j++) {
      if (any_flat)
        (*selection)[s->home[j]] = s->selection != NULL ? s->selection[j] : 1;
      for (int l = 0; any_per_label && l < L; l++)
        (*label_selection)[l][s->home[j]] =
            s->label_selection != NULL ? s->label_selection[l][j] : 1;
    }
  }
}

// Every stratum runs in parallel on its own copy of p and of the counts. Reductions and
// generations are summed across strata, and the tuned values and counts handed back come from one
// stratum.
static scalar SelectOverStrata(const t_Parameters *p, const t_MLSelectionInput *in,
                               int **selection, int ***label_selection, t_MLSelectionRun run,
                               t_MLTunedValues *tuned)
{
  int n = in->train.n, L = in->train.L, S = p->subset_size;
  int m = NumberOfStrata(n, S);
  if (p->show_progress > 0) {
    printf("Data partition into %d subsets of size %d\n", m, S);
    fprintf(p->out_file, "Data partition into %d subsets of size %d\n", m, S);
  }
  t_MLStratum *strata = AllocateStrata(&in->train, m, S);
  DataPartitionML(p, &in->train, m, strata, S);

  int clusters = p->laml_knn_max_clusters;
  t_TunedCounts initial, first_counts;
  CopyCounts(in->ks, in->la_ks, L, clusters, &initial);
  first_counts = initial;
  t_Parameters first = *p;
  scalar reductions = 0;
  long generations = 0;
#pragma omp parallel for schedule(dynamic, 1)
  for (int i = 0; i < m; i++) {
    // The shared record and buffers stay read-only while strata run.
    t_Parameters own_record = *p;
    t_TunedCounts own_counts = initial;
    // Stratum 0 works on first and first_counts, the only copies read after the loop, whichever
    // thread runs it.
    t_Parameters *record = i == 0 ? &first : &own_record;
    t_TunedCounts *counts = i == 0 ? &first_counts : &own_counts;
    // The copied pointers aim at the source's rows, so la_ks is rebuilt to point into this
    // stratum's own rows.
    counts->la_ks.clear();
    for (auto &row : counts->cluster_rows)
      counts->la_ks.push_back(row.empty() ? NULL : row.data());
    t_MLSelectionInput part = *in;
    part.train = strata[i].set;
    part.ks = in->ks != NULL ? counts->ks.data() : NULL;
    part.la_ks = in->la_ks != NULL ? counts->la_ks.data() : NULL;
    int g = 0;
    // The run allocates the stratum's outputs through these pointers, and FreeStrata releases them
    // after the merge.
    scalar r = run(record, &part, &strata[i].selection, &strata[i].label_selection, &g);
#pragma omp critical
    {
      // Summed under a lock, since every stratum adds into the same totals.
      reductions += r;
      generations += g;
    }
  }
  *tuned = TunedValuesOf(&first);
  // A per-label interval fitted to one stratum does not reach the whole set.
  tuned->ml_ksnn_min_k = p->ml_ksnn_min_k;
  tuned->ml_ksnn_max_k = p->ml_ksnn_max_k;
  MergeCounts(&first_counts, in->ks, in->la_ks, clusters);
  if (p->ml_instance_selection == misCHCIS)
    fprintf(p->out_file, "@Actual generations performed: %d\n", (int)(generations / m));
  // Must precede FreeStrata, which releases the strata's outputs.
  MergeSelections(strata, m, n, L, selection, label_selection);
  FreeStrata(&strata, m);
  // The mean of the strata's reductions, as published results report it.
  return reductions / m;
}

// False when no output exists at all, as with no selection algorithm; true only when every flat
// and per-label gene is at most 0.
static bool NothingSelected(const int *selection, int **label_selection, int n, int L)
{
  if (selection == NULL && label_selection == NULL)
    return false;
  for (int i = 0; i < n; i++) {
    if (selection != NULL && selection[i] > 0)
      return false;
    for (int l = 0; label_selection != NULL && l < L; l++)
      if (label_selection[l][i] > 0)
        return false;
  }
  return true;
}

// Classifiers cannot be trained on nothing: keep one instance drawn at random.
static scalar KeepOneInstance(int n, int L, int *selection, int **label_selection)
{
  // n is positive here, because an empty set takes the unpartitioned path; the returned reduction
  // is (n - 1) / n, which is 0.98 for 50 instances.
  int chosen = RandomIndex(n);
  if (selection != NULL)
    selection[chosen] = 1;
  for (int l = 0; label_selection != NULL && l < L; l++)
    label_selection[l][chosen] = 1;
  return (scalar)(n - 1) / n;
}

scalar InstanceSelectionWithRun(const t_Parameters *p, const t_MLSelectionInput *in,
                                int **selection, int ***label_selection, t_MLSelectionRun run,
                                t_MLTunedValues *tuned)
{
  // Both outputs must be NULL on entry. Partitioning is skipped when it is off, when the subset
  // size is not positive or when the set is empty.
  if (*selection != NULL || *label_selection != NULL)
    OnErrorExit(INVALID_ARGUMENTS, "InstanceSelection: the output selections must be absent");
  int n = in->train.n, L = in->train.L;
  scalar reduction;
  if (p->data_partition_method == dpNoDataPartition || p->subset_size <= 0 || n == 0) {
    int generations = 0;
    // The search narrows the k range and keeps what it chose in a record of
    // its own, whose tuned values are handed back.
    t_Parameters own = *p;
    reduction = run(&own, in, selection, label_selection, &generations);
    *tuned = TunedValuesOf(&own);
    // Only CHC and LAML-kNN selection report generations on this path.
    if (p->ml_instance_selection == misCHCIS || p->ml_instance_selection == misLAMLkNNIS)
      fprintf(p->out_file, "@Actual generations performed: %d\n", generations);
  } else {
    reduction = SelectOverStrata(p, in, selection, label_selection, run, tuned);
    // Only the stratified merge is checked, since each stratum searched alone and together they
    // may keep nothing.
    if (NothingSelected(*selection, *label_selection, n, L))
      reduction = KeepOneInstance(n, L, *selection, *label_selection);
  }
  return reduction;
}

scalar InstanceSelection(const t_Parameters *p, const t_MLSelectionInput *in, int **selection,
                         int ***label_selection, t_MLTunedValues *tuned)
{
  // The standard run is the algorithm dispatch; InstanceSelectionWithRun accepts any run with the
  // same signature.
  return InstanceSelectionWithRun(p, in, selection, label_selection, InstanceSelectionAlgorithmML,
                                  tuned);
}

// count[0] gathers every non-positive gene and count[t] the instances selected t times, and the
// average covers selected instances only. Example: {0,1,3,3} prints one unselected, one selected
// once, two selected three times, and an average of 7/3 ≈ 2.33.
static void ShowMultiSelectionHistogram(const t_Parameters *p, int n, const int *selection)
{
  // Multiplicities are bounded by the k range of the search, which may have
  // been narrowed since: size the table by what is actually there.
  int K = std::max(p->ml_knn_max_k, 0);
  for (int i = 0; i < n; i++)
    K = std::max(K, selection[i]);
  int *count = AllocateIntegerVector(K + 1, "main: count");
  std::fill(count, count + K + 1, 0);
  long copies = 0;
  int selected = 0;
  for (int i = 0; i < n; i++) {
    if (selection[i] <= 0) {
      count[0]++;
      continue;
    }
    count[selection[i]]++;
    copies += selection[i];
    selected++;
  }
  fprintf(p->out_file, "Results for multi-selection of instances:\n");
  fprintf(p->out_file, "[Unselected: %d]", count[0]);
  for (int t = 1; t <= K; t++)
    if (count[t] > 0)
      fprintf(p->out_file, " [%d time(s): %d]", t, count[t]);
  fprintf(p->out_file, "\n@Multi-selection average number of times each instance is selected: %lf\n",
          selected > 0 ? (scalar)copies / selected : 0.0);
  FreeIntegerVector(&count);
}

void ShowMLInstanceSelectionInfo(const t_Parameters *p, int n, int L, const int *selection,
                                 int **label_selection, scalar reduction)
{
  // A per-label selection has its reduction and per-label reduction recounted from the matrix,
  // ignoring the reduction argument, while a flat one prints the argument. The histogram follows
  // only for a flat selection under multi-selection.
  FILE *out = p->out_file;
  if (p->ml_instance_selection == misNone) {
    fprintf(out, "@Reduction: %lf\n", 0.0);
    return;
  }
  if (label_selection != NULL) {
    int unselected = 0;
    long pairs = 0;
    for (int i = 0; i < n; i++) {
      bool any = false;
      for (int l = 0; l < L; l++) {
        pairs += label_selection[l][i] != 0;
        any = any || label_selection[l][i] != 0;
      }
      unselected += !any;
    }
    // Example: n 4 and L 2, with one instance kept by no label and 5 non-zero pairs, print 0.25
    // and 1 - 5/8 = 0.375.
    fprintf(out, "@Reduction: %lf\n", n > 0 ? (scalar)unselected / n : 0.0);
    fprintf(out, "@Per label reduction: %lf\n",
            n > 0 && L > 0 ? 1 - (scalar)pairs / ((scalar)n * L) : 0.0);
  } else {
    fprintf(out, "@Reduction: %lf\n", reduction);
    // Counted, not derived from the reduction: n (1 - r) truncates to one too
    // few for many n.
    if (selection != NULL) {
      int selected = 0;
      for (int i = 0; i < n; i++)
        selected += selection[i] > 0;
      fprintf(out, "Selected instances: %d/%d\n", selected, n);
    }
  }
  if (p->multi_selection && selection != NULL)
    ShowMultiSelectionHistogram(p, n, selection);
}
