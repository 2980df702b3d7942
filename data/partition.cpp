#include "partition.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/distances.h"
#include "core/errors.h"
#include "core/linear_algebra.h"
#include "core/memory.h"
#include "core/random.h"
#include "data/kmeans.h"

// Values up to this magnitude are left out of a sparse prototype.
#define PROTOTYPE_ZERO 1e-6
// Angle by which each grand-tour axis turns between two partitions.
#define TOUR_STEP (M_PI / 8)

// The data set being partitioned and the strata it fills.
struct t_Strata {
  scalar **data;
  const int *labels;
  const int *numbering;
  int **index;
  int n, d, classes;
  int S, max_size;
  scalar ***rows;
  int *size;
  int **labels_out;
  int **list;
  int ***index_out;
  int **selection;
  // Instances of each class, in instance order (stratified methods only).
  std::vector<std::vector<int>> by_class;
};

// Puts instance i into stratum s, or into randomly drawn strata until one has
// room; the caller has checked that the strata hold every instance.
static void Place(t_Strata *t, int i, int s)
{
  while (t->size[s] >= t->max_size)
    s = RandomIndex(t->S);
  int j = t->size[s]++;
  t->rows[s][j] = t->data[i];
  t->labels_out[s][j] = t->labels[i];
  t->list[s][j] = t->numbering != NULL ? t->numbering[i] : i;
  if (t->index_out != NULL)
    t->index_out[s][j] = t->index[i];
  if (t->selection != NULL)
    t->selection[s][j] = 1;
}

static void PlaceAll(t_Strata *t, const int *partition)
{
  for (int i = 0; i < t->n; i++)
    Place(t, i, partition[i]);
}

// Value of input f (0-based) of instance i, sparse or dense.
static scalar InputValue(const t_Strata *t, int i, int f)
{
  if (t->index == NULL)
    return t->data[i][f];
  for (int k = 0; t->index[i][k] != -1 && t->index[i][k] <= f + 1; k++)
    if (t->index[i][k] == f + 1)
      return t->data[i][k];
  return 0;
}

// Instance numbers ordered by key, ties by instance number.
static void SortByKey(int *instances, int count, const scalar *key)
{
  std::sort(instances, instances + count, [key](int a, int b) {
    return key[a] < key[b] || (key[a] == key[b] && a < b);
  });
}

// Instances of each class in instance order; labels outside 0..classes-1
// end the run, since those instances would be left out.
static std::vector<std::vector<int>> ClassLists(const int *labels, int n, int classes,
                                                const char *function)
{
  std::vector<std::vector<int>> lists(classes > 0 ? classes : 0);
  for (int i = 0; i < n; i++) {
    if (labels[i] < 0 || labels[i] >= classes)
      OnErrorExitFormat(INVALID_ARGUMENTS, "%s: label %d of instance %d outside 0..%d", function, labels[i],
            i, classes - 1);
    lists[labels[i]].push_back(i);
  }
  return lists;
}

// A dense copy of the data, so that standardisation leaves the caller's rows alone.
static scalar **DenseCopy(const t_Strata *t)
{
  scalar **copy;
  AllocateScalarMatrix(&copy, t->n, t->d);
  for (int i = 0; i < t->n; i++)
    for (int f = 0; f < t->d; f++)
      copy[i][f] = InputValue(t, i, f);
  return copy;
}

// Projections of the standardised copy of the data on its first m principal
// components (an n x m matrix the caller releases).
static scalar **PrincipalProjections(const t_Strata *t, int m)
{
  scalar **copy = DenseCopy(t), **projected;
  PrincipalComponentsAnalysis(copy, t->n, t->d, m, &projected, NULL);
  FreeScalarMatrix(&copy, t->n);
  return projected;
}

// Median splits over L levels: at each level every cell sorts its instances
// (each class apart when stratified) by the level's input and moves one half
// to cell + 2^level: the upper half for "Equal", the lower for "Board".
static void PartitionateEqual(const t_Parameters *p, t_Strata *t, int *partition, bool lower,
                              bool stratified)
{
  int L = 0;
  while ((2 << L) <= t->S)
    L++;
  int inputs = t->d;
  scalar **pcs = NULL;
  if (p->use_pcs && t->n >= 2 && t->d > 0) {
    inputs = std::min(L, t->d);
    pcs = PrincipalProjections(t, inputs);
  }
  std::vector<int> order(inputs > 0 ? inputs : 1);
  for (int f = 0; f < inputs; f++)
    order[f] = f;
  RandomizeVector(order.data(), inputs);

  std::vector<std::vector<int>> cells(1);
  for (int i = 0; i < t->n; i++)
    cells[0].push_back(i);
  std::vector<scalar> key(t->n);
  for (int level = 0; level < L && inputs > 0; level++) {
    // With more levels than inputs the inputs are used again.
    int f = order[level % inputs];
    for (int i = 0; i < t->n; i++)
      key[i] = pcs != NULL ? pcs[i][f] : InputValue(t, i, f);
    int current = (int)cells.size();
    cells.resize(2 * current);
    for (int c = 0; c < current; c++) {
      std::vector<std::vector<int>> groups;
      if (stratified) {
        groups.resize(t->classes);
        for (int i : cells[c])
          groups[t->labels[i]].push_back(i);
      } else {
        groups.push_back(cells[c]);
      }
      std::vector<int> stay;
      for (auto &group : groups) {
        SortByKey(group.data(), (int)group.size(), key.data());
        int half = (int)group.size() / 2;
        for (int k = 0; k < (int)group.size(); k++)
          (((k < half) == lower) ? cells[c + current] : stay).push_back(group[k]);
      }
      cells[c] = stay;
    }
  }
  for (int c = 0; c < (int)cells.size(); c++)
    for (int i : cells[c])
      partition[i] = c;
  if (pcs != NULL)
    FreeScalarMatrix(&pcs, t->n);
}

// The grand tour: each axis turns by a fixed angle along the great circle
// towards a random target direction, which is replaced once reached. It
// starts from random unit vectors and moves on at every later partition.
struct t_GrandTour {
  int d = 0;
  std::vector<scalar> axis[2], target[2];
};

static void RandomUnitVector(std::vector<scalar> &v)
{
  scalar norm = 0;
  for (scalar &x : v) {
    x = 2 * UniformDraw() - 1;
    norm += x * x;
  }
  norm = sqrt(norm);
  if (norm == 0)
    v[0] = norm = 1;
  for (scalar &x : v)
    x /= norm;
}

static scalar Dot(const std::vector<scalar> &a, const std::vector<scalar> &b)
{
  scalar sum = 0;
  for (size_t i = 0; i < a.size(); i++)
    sum += a[i] * b[i];
  return sum;
}

// Removes from v its component along u (a unit vector) and normalises it;
// false when nothing is left.
static bool OrthonormaliseAgainst(std::vector<scalar> &v, const std::vector<scalar> &u)
{
  scalar along = Dot(v, u);
  for (size_t i = 0; i < v.size(); i++)
    v[i] -= along * u[i];
  scalar norm = sqrt(Dot(v, v));
  if (norm < 1e-12)
    return false;
  for (scalar &x : v)
    x /= norm;
  return true;
}

static void TurnTowardsTarget(std::vector<scalar> &v, std::vector<scalar> &target)
{
  scalar cosine = std::max(-1.0, std::min(1.0, Dot(v, target)));
  std::vector<scalar> w = target;
  if (acos(cosine) <= TOUR_STEP || !OrthonormaliseAgainst(w, v)) {
    v = target;
    RandomUnitVector(target);
    return;
  }
  for (size_t i = 0; i < v.size(); i++)
    v[i] = cos(TOUR_STEP) * v[i] + sin(TOUR_STEP) * w[i];
}

// Copies the tour's current axes (one, or two orthonormal ones) into coeffs.
static void GrandTourDirections(int d, int axes, scalar **coeffs)
{
  static t_GrandTour tour;
#pragma omp critical(grand_tour)
  {
    if (tour.d != d) {
      tour.d = d;
      for (int a = 0; a < 2; a++) {
        tour.axis[a].assign(d, 0);
        tour.target[a].assign(d, 0);
        RandomUnitVector(tour.axis[a]);
        RandomUnitVector(tour.target[a]);
      }
    } else {
      TurnTowardsTarget(tour.axis[0], tour.target[0]);
      TurnTowardsTarget(tour.axis[1], tour.target[1]);
    }
    while (d > 1 && !OrthonormaliseAgainst(tour.axis[1], tour.axis[0]))
      RandomUnitVector(tour.axis[1]);
    for (int a = 0; a < axes; a++)
      std::copy(tour.axis[a].begin(), tour.axis[a].end(), coeffs[a]);
  }
}

// Projections of every instance on each of the given directions.
static void Project(const t_Strata *t, scalar **coeffs, int axes, std::vector<scalar> *key)
{
  for (int a = 0; a < axes; a++) {
    key[a].assign(t->n, 0);
    for (int i = 0; i < t->n; i++) {
      scalar sum = 0;
      if (t->index == NULL)
        for (int f = 0; f < t->d; f++)
          sum += coeffs[a][f] * t->data[i][f];
      else
        for (int k = 0; t->index[i][k] != -1; k++)
          sum += coeffs[a][t->index[i][k] - 1] * t->data[i][k];
      key[a][i] = sum;
    }
  }
}

// Sort keys for the one-input methods: a randomly drawn input, the first
// principal component ("GrandTour" with "Use PCs") or the grand tour's
// projections (axes of them).
static void OneInputKeys(const t_Parameters *p, const t_Strata *t, bool tour, int axes,
                         std::vector<scalar> *key)
{
  if (t->d < 1) {
    for (int a = 0; a < axes; a++)
      key[a].assign(t->n, 0);
  } else if (!tour) {
    int f = RandomIndex(t->d);
    key[0].resize(t->n);
    for (int i = 0; i < t->n; i++)
      key[0][i] = InputValue(t, i, f);
  } else if (p->use_pcs && axes == 1 && t->n >= 2) {
    scalar **pc = PrincipalProjections(t, 1);
    key[0].resize(t->n);
    for (int i = 0; i < t->n; i++)
      key[0][i] = pc[i][0];
    FreeScalarMatrix(&pc, t->n);
  } else {
    scalar **coeffs;
    AllocateNamedScalarMatrix(&coeffs, axes, t->d, "PartitionateOneInput: coeffs",
                              "PartitionateOneInput: coeffs");
    GrandTourDirections(t->d, axes, coeffs);
    Project(t, coeffs, axes, key);
    FreeScalarMatrix(&coeffs, axes);
  }
}

// Sorts the instances by key and gives the first blocks·⌊count/blocks⌋ of
// them the cells first_cell + position / block size; the rest go to cells
// drawn among 0..spread-1.
static void CutSortedIntoBlocks(int *instances, int count, const scalar *key, int blocks,
                                int first_cell, int spread, int *partition)
{
  SortByKey(instances, count, key);
  int b = count / blocks;
  for (int k = 0; k < count; k++)
    partition[instances[k]] = k < blocks * b ? first_cell + k / b : RandomIndex(spread);
}

static int *SortList(int n)
{
  int *to_sort = AllocateIntegerVector(n, "PartitionateOneInput: to_sort");
  for (int i = 0; i < n; i++)
    to_sort[i] = i;
  return to_sort;
}

// "OneInput" and "GrandTour": S blocks of equal size along one sort key.
static void PartitionateOneInput(const t_Parameters *p, t_Strata *t, int *partition, bool tour)
{
  std::vector<scalar> key[1];
  OneInputKeys(p, t, tour, 1, key);
  int *to_sort = SortList(t->n);
  CutSortedIntoBlocks(to_sort, t->n, key[0].data(), t->S, 0, t->S, partition);
  FreeIntegerVector(&to_sort);
}

// "2DGrandTour": ⌊√S⌋ blocks along the first projection, each cut into ⌊√S⌋
// cells along the second.
static void PartitionateTwoDimensional(const t_Parameters *p, t_Strata *t, int *partition)
{
  int g = (int)sqrt((scalar)t->S);
  while ((g + 1) * (g + 1) <= t->S)
    g++;
  std::vector<scalar> key[2];
  OneInputKeys(p, t, true, 2, key);
  int *to_sort = SortList(t->n);
  CutSortedIntoBlocks(to_sort, t->n, key[0].data(), g, 0, g * g, partition);
  std::vector<std::vector<int>> blocks(g);
  int leftovers = 0;
  for (int k = 0; k < t->n; k++)
    if (k < g * (t->n / g))
      blocks[partition[to_sort[k]]].push_back(to_sort[k]);
    else
      leftovers++;
  for (int b = 0; b < g; b++)
    CutSortedIntoBlocks(blocks[b].data(), (int)blocks[b].size(), key[1].data(), g, b * g, g * g,
                        partition);
  if (p->show_progress > 1)
    printf("2D grand tour: %d x %d cells, %d instances to random cells\n", g, g, leftovers);
  FreeIntegerVector(&to_sort);
}

// The stratified one-input form: each class apart is sorted by the key and
// cut into S blocks.
static void PartitionateOneInputKCD(const t_Parameters *p, t_Strata *t, int *partition, bool tour)
{
  std::vector<scalar> key[1];
  OneInputKeys(p, t, tour, 1, key);
  for (auto &members : t->by_class)
    CutSortedIntoBlocks(members.data(), (int)members.size(), key[0].data(), t->S, 0, t->S,
                        partition);
}

// "RProtos": S random prototypes within the range of every input; prototype
// j in turn takes the ⌈n/S⌉ nearest instances not yet taken.
static void PartitionateRandomPrototypes(t_Strata *t, int *partition)
{
  int n = t->n, d = t->d, S = t->S;
  std::vector<scalar> low(d, HUGE_VAL), high(d, -HUGE_VAL);
  std::vector<int> stored(d, 0);
  for (int i = 0; i < n; i++)
    if (t->index == NULL) {
      for (int f = 0; f < d; f++) {
        low[f] = std::min(low[f], t->data[i][f]);
        high[f] = std::max(high[f], t->data[i][f]);
      }
    } else {
      for (int k = 0; t->index[i][k] != -1; k++) {
        int f = t->index[i][k] - 1;
        low[f] = std::min(low[f], t->data[i][k]);
        high[f] = std::max(high[f], t->data[i][k]);
        stored[f]++;
      }
    }
  for (int f = 0; f < d; f++)
    if (t->index != NULL && stored[f] < n) {  // some instance holds a zero
      low[f] = std::min(low[f], 0.0);
      high[f] = std::max(high[f], 0.0);
    }

  scalar **prototypes;
  AllocateNamedScalarMatrix(&prototypes, S, d, "PartitionateRandomPrototypes: prototypes",
                            "PartitionateRandomPrototypes: prototypes[i]");
  int **protos_index = NULL;
  if (t->index != NULL)
    protos_index = (int **)AllocateMemory(S, sizeof(int *),
                                          "PartitionateRandomPrototypes: protos_index");
  for (int j = 0; j < S; j++) {
    for (int f = 0; f < d; f++)
      prototypes[j][f] = low[f] + UniformDraw() * (high[f] - low[f]);
    if (protos_index != NULL) {
      protos_index[j] =
          AllocateIntegerVector(d + 1, "PartitionateRandomPrototypes: protos_index[i]");
      int kept = 0;
      for (int f = 0; f < d; f++)
        if (fabs(prototypes[j][f]) > PROTOTYPE_ZERO) {
          prototypes[j][kept] = prototypes[j][f];
          protos_index[j][kept++] = f + 1;
        }
      protos_index[j][kept] = -1;
    }
  }

  int capacity = (n + S - 1) / S;
  std::vector<int> unassigned(n);
  for (int i = 0; i < n; i++)
    unassigned[i] = i;
  t_IndexValue *to_sort = (t_IndexValue *)AllocateMemory(
      n, sizeof(t_IndexValue), "PartitionateRandomPrototypes: to_sort");
  for (int j = 0; j < S && !unassigned.empty(); j++) {
    int remaining = (int)unassigned.size();
    for (int k = 0; k < remaining; k++) {
      int i = unassigned[k];
      to_sort[k].index = i;
      to_sort[k].value =
          EuclideanDistanceSparseData(t->data[i], prototypes[j], d,
                                      t->index != NULL ? t->index[i] : NULL,
                                      protos_index != NULL ? protos_index[j] : NULL);
    }
    std::sort(to_sort, to_sort + remaining, [](const t_IndexValue &a, const t_IndexValue &b) {
      return a.value < b.value || (a.value == b.value && a.index < b.index);
    });
    int taken = std::min(capacity, remaining);
    for (int k = 0; k < remaining; k++)
      if (k < taken)
        partition[to_sort[k].index] = j;
      else
        unassigned[k - taken] = to_sort[k].index;
    unassigned.resize(remaining - taken);
  }
  FreeMemory((void **)&to_sort);
  FreeScalarMatrix(&prototypes, S);
  if (protos_index != NULL)
    FreeIntegerMatrix(&protos_index, S);
}

// "Random": ⌊n/S⌋ consecutive entries of a shuffled list to each stratum,
// the rest to randomly drawn strata with room.
static void PartitionateRandom(t_Strata *t)
{
  int *list = AllocateIntegerVector(t->n, "RandomPartition: list");
  for (int i = 0; i < t->n; i++)
    list[i] = i;
  RandomizeVector(list, t->n);
  int b = t->n / t->S;
  for (int k = 0; k < t->n; k++)
    Place(t, list[k], k < t->S * b ? k / b : RandomIndex(t->S));
  FreeIntegerVector(&list);
}

// Stratified "Random": every class, shuffled, is dealt round-robin to the
// strata, the rotation going on from class to class.
static void PartitionateRandomStratified(t_Strata *t)
{
  int s = RandomIndex(t->S);
  int *class_list = AllocateIntegerVector(t->n, "DataPartition: class_list");
  for (auto &members : t->by_class) {
    int count = (int)members.size();
    std::copy(members.begin(), members.end(), class_list);
    RandomizeVector(class_list, count);
    for (int k = 0; k < count; k++) {
      Place(t, class_list[k], s);
      s = (s + 1) % t->S;
    }
  }
  FreeIntegerVector(&class_list);
}

// Resizes the strata arrays from old_S to S strata; new strata get room for
// max_size instances, dropped ones are released.
static void ResizeStrata(int old_S, int S, int max_size, scalar ****stratum_data,
                         int **stratum_instances, int ***stratum_labels, int ***stratum_list,
                         int ****stratum_index, int ***stratum_selection)
{
  for (int s = S; s < old_S; s++) {
    FreeMemory((void **)&(*stratum_data)[s]);
    FreeIntegerVector(&(*stratum_labels)[s]);
    FreeIntegerVector(&(*stratum_list)[s]);
    if (stratum_index != NULL)
      FreeMemory((void **)&(*stratum_index)[s]);
    if (stratum_selection != NULL)
      FreeIntegerVector(&(*stratum_selection)[s]);
  }
  *stratum_instances = (int *)ResizeMemory(*stratum_instances, S, sizeof(int),
                                           "DataPartition: *stratum_instances");
  *stratum_labels = (int **)ResizeMemory(*stratum_labels, S, sizeof(int *),
                                         "DataPartition: *stratum_labels");
  *stratum_list = (int **)ResizeMemory(*stratum_list, S, sizeof(int *),
                                       "DataPartition: *stratum_list");
  *stratum_data = (scalar ***)ResizeMemory(*stratum_data, S, sizeof(scalar **),
                                           "DataPartition: *stratum_data");
  if (stratum_index != NULL)
    *stratum_index = (int ***)ResizeMemory(*stratum_index, S, sizeof(int **),
                                           "DataPartition: *stratum_index");
  if (stratum_selection != NULL)
    *stratum_selection = (int **)ResizeMemory(*stratum_selection, S, sizeof(int *),
                                              "DataPartition: *stratum_S");
  for (int s = old_S; s < S; s++) {
    (*stratum_labels)[s] = AllocateIntegerVector(max_size, "DataPartition: (*stratum_labels)[i]");
    (*stratum_list)[s] = AllocateIntegerVector(max_size, "DataPartition: (*stratum_list)[i]");
    (*stratum_data)[s] = (scalar **)AllocateMemory(max_size, sizeof(scalar *),
                                                   "DataPartition: (*stratum_data)[i]");
    if (stratum_index != NULL)
      (*stratum_index)[s] = (int **)AllocateMemory(max_size, sizeof(int *),
                                                   "DataPartition: (*stratum_index)[i]");
    if (stratum_selection != NULL)
      (*stratum_selection)[s] = AllocateIntegerVector(max_size, "DataPartition: (*stratum_S)[i]");
  }
}

void DataPartition(const t_Parameters *p, scalar **data, int n, const int *labels,
                   const int *numbering, int *S, scalar ****stratum_data, int **stratum_instances,
                   int ***stratum_labels, int classes, int ***stratum_list, int **index,
                   int ****stratum_index, int d, int max_size, int method, bool stratified,
                   int ***stratum_selection)
{
  if (method == pkClustering || method == pDecoupled || method == pBagging)
    OnErrorExit(NOT_IMPLEMENTED, "Bagging/k Clustering/Decoupled partitions");
  if (method < pRANDOM || method > pBagging)
    OnErrorExitFormat(INVALID_ARGUMENTS, "DataPartition: unknown partition method %d", method);
  if (*S < 1)
    OnErrorExitFormat(INVALID_ARGUMENTS, "DataPartition: %d strata", *S);

  int *partition = AllocateIntegerVector(n, "DataPartition: partition");
  if (method == pkMeans && *S > 1) {
    if (stratified && p->show_progress > 0)
      printf("WARNING: k-Means partition has no stratified version\n");
    int K = *S;
    int *count = AllocateIntegerVector(K, "DataPartition: count");
    DataDivisionkMeans(p, partition, &count, data, n, &K, d, p->kmeans_max_iterations, index,
                       max_size);
    FreeIntegerVector(&count);
    if (K < 1)  // no instances: one empty stratum
      K = 1;
    ResizeStrata(*S, K, max_size, stratum_data, stratum_instances, stratum_labels, stratum_list,
                 stratum_index, stratum_selection);
    *S = K;
  } else if ((long)*S * max_size < n) {
    if (max_size < n / *S)
      OnErrorExit(UNEXPECTED_RESULT, "Stratum size exceeded");
    OnErrorExitFormat(UNEXPECTED_RESULT, "DataPartition: %d instances do not fit in %d strata of at most %d",
          n, *S, max_size);
  }

  t_Strata t = {data, labels, numbering, index, n, d, classes, *S, max_size,
                *stratum_data, *stratum_instances, *stratum_labels, *stratum_list,
                index != NULL && stratum_index != NULL ? *stratum_index : NULL,
                stratum_selection != NULL ? *stratum_selection : NULL, {}};
  if (stratified && method != pkMeans)
    t.by_class = ClassLists(labels, n, classes, "DataPartition");
  ZeroVector(NULL, t.size, t.S);
  if (t.S == 1 || method == pkMeans) {
    if (t.S == 1)
      ZeroVector(NULL, partition, n);
    PlaceAll(&t, partition);
  } else if (method == pRANDOM) {
    if (stratified)
      PartitionateRandomStratified(&t);
    else
      PartitionateRandom(&t);
  } else {
    if (stratified && (method == pBOARD || method == pRPROTOS || method == p2DGrandTour) &&
        p->show_progress > 0)
      printf("Board/Random prototypes/2D Grand tour partitions have no stratified version\n");
    if (stratified && method != pEQUAL && method != pBOARD)
      PartitionateOneInputKCD(p, &t, partition, method == pGrandTour);
    else if (method == pEQUAL || method == pBOARD)
      PartitionateEqual(p, &t, partition, method == pBOARD, stratified);
    else if (method == pRPROTOS)
      PartitionateRandomPrototypes(&t, partition);
    else if (method == p2DGrandTour)
      PartitionateTwoDimensional(p, &t, partition);
    else
      PartitionateOneInput(p, &t, partition, method == pGrandTour);
    PlaceAll(&t, partition);
  }
  FreeIntegerVector(&partition);
}

// The m instance numbers of a class-stratified random sample, class by class.
static std::vector<int> DrawStratifiedSample(const int *labels, int n, int m, int classes,
                                             const char *function)
{
  if (m < 0 || m > n)
    OnErrorExitFormat(UNEXPECTED_RESULT, "%s: a sample of %d from %d instances", function, m, n);
  auto lists = ClassLists(labels, n, classes, function);
  std::vector<int> quota(lists.size());
  int total = 0;
  for (size_t c = 0; c < lists.size(); c++) {
    quota[c] = n > 0 ? (int)((long)lists[c].size() * m / n) : 0;
    total += quota[c];
  }
  while (total < m) {
    int c = RandomIndex(classes);
    if (quota[c] < (int)lists[c].size()) {
      quota[c]++;
      total++;
    }
  }
  std::vector<int> chosen;
  int *class_list = AllocateIntegerVector(n, "DataPartition: class_list");
  for (size_t c = 0; c < lists.size(); c++) {
    std::copy(lists[c].begin(), lists[c].end(), class_list);
    RandomizeVector(class_list, (int)lists[c].size());
    chosen.insert(chosen.end(), class_list, class_list + quota[c]);
  }
  FreeIntegerVector(&class_list);
  return chosen;
}

void StratifiedRandomSample(scalar **data, int n, const int *labels, scalar ***s_data,
                            int **s_labels, int m, int classes, int **list, int **index,
                            int ***s_index)
{
  std::vector<int> chosen = DrawStratifiedSample(labels, n, m, classes, "StratifiedRandomSample");
  *s_data = (scalar **)AllocateMemory(m, sizeof(scalar *), "StratifiedRandomSample: *s_data");
  *s_labels = AllocateIntegerVector(m, "StratifiedRandomSample: *s_labels");
  if (list != NULL)
    *list = AllocateIntegerVector(m, "StratifiedRandomSample: *list");
  if (index != NULL && s_index != NULL)
    *s_index = (int **)AllocateMemory(m, sizeof(int *), "StratifiedRandomSample: *s_index");
  for (int k = 0; k < m; k++) {
    (*s_data)[k] = data[chosen[k]];
    (*s_labels)[k] = labels[chosen[k]];
    if (list != NULL)
      (*list)[k] = chosen[k];
    if (index != NULL && s_index != NULL)
      (*s_index)[k] = index[chosen[k]];
  }
}

void StratifiedSample(scalar **data, int n, const int *labels, scalar **s_data, int *s_labels,
                      int m, int classes)
{
  std::vector<int> chosen = DrawStratifiedSample(labels, n, m, classes, "StratifiedSample");
  for (int k = 0; k < m; k++) {
    s_data[k] = data[chosen[k]];
    s_labels[k] = labels[chosen[k]];
  }
}
