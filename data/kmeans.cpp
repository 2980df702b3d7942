/*
 * Clusters dense or sparse rows with k-means and builds two samplers and a size-bounded division
 * on top of it. kMeans seeds each centroid with a randomly chosen instance. It then alternates
 * nearest-centroid assignment and centroid recomputation, compacting centroids for sparse rows,
 * until no instance moves or the iteration limit is reached. The samplers keep the row nearest
 * each cluster's centroid and grow the caller's output arrays through t_Sample, which must reserve
 * slots before each batch of appends. The division keeps cluster numbers contiguous by moving the
 * last cluster into any slot it empties.
 */
#include "kmeans.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/digit_width.h"
#include "core/distances.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/random.h"

// Centroid values of magnitude up to this are left out of a sparse centroid.
#define CENTROID_ZERO 1e-6

// Centroids are dense d-vectors even for sparse rows, whose t-th stored value belongs to 1-based
// feature index[i][t]. Every belong value must lie in 0..K-1, and a cluster with no instances
// keeps the zero vector. Rows (1, 2) and (3, 4) in cluster 0 give the centroid (2, 3).
void CalculateCentroids(scalar **data, int n, scalar **centroids, int K, int d, int *count,
                        const int *belong, int **index)
{
  ZeroVector(NULL, count, K);
  ZeroMatrix(centroids, NULL, K, d);
  for (int i = 0; i < n; i++) {
    scalar *c = centroids[belong[i]];
    count[belong[i]]++;
    if (index == NULL)
      for (int j = 0; j < d; j++)
        c[j] += data[i][j];
    else
      for (int t = 0; index[i][t] != -1; t++)
        c[index[i][t] - 1] += data[i][t];
  }
  for (int k = 0; k < K; k++)
    if (count[k] > 0)
      for (int j = 0; j < d; j++)
        centroids[k][j] /= count[k];
}

// Moves a dense centroid's values above CENTROID_ZERO to its front and lists
// their feature numbers, so that it compares with sparse rows.
static void CompactCentroid(scalar *values, int *index, int d)
{
  // Compacting in place never overwrites an unread value, since kept never passes j; index needs d
  // + 1 entries to hold the -1. Values (0, 0.5, 0) become 0.5 at the front with index {2, -1}.
  int kept = 0;
  for (int j = 0; j < d; j++)
    if (fabs(values[j]) > CENTROID_ZERO) {
      values[kept] = values[j];
      index[kept++] = j + 1;
    }
  index[kept] = -1;
}

// The cluster of the nearest centroid; ties go to the lower cluster number.
static int NearestCentroid(const scalar *x, const int *x_index, scalar **centroids,
                           int **centroids_index, int K, int d)
{
  int best = 0;
  scalar best_distance = HUGE_VAL;
  for (int k = 0; k < K; k++) {
    scalar distance = EuclideanDistanceSparseData(
        x, centroids[k], d, x_index, centroids_index != NULL ? centroids_index[k] : NULL);
    if (distance < best_distance) {
      best_distance = distance;
      best = k;
    }
  }
  return best;
}

void kMeans(const t_Parameters *p, int *belong, int *count, scalar **data, int n, int K, int d,
            int max_iterations, int **index)
{
  (void)p;
  // count is cleared for the caller's K before K is clamped, so the entries past n stay 0: n = 3
  // with K = 5 clusters into 3 and leaves count[3] and count[4] at 0.
  if (count != NULL)
    ZeroVector(NULL, count, K);
  if (n < 1)
    return;
  // One distinct seed instance per centroid.
  K = std::min(std::max(K, 1), n);
  scalar **centroids;
  AllocateNamedScalarMatrix(&centroids, K, d, "kMeans: centroids", "kMeans: centroids[i]");
  int **centroids_index = NULL;
  if (index != NULL) {
    centroids_index = (int **)AllocateMemory(K, sizeof(int *), "kMeans: centroids_index");
    for (int k = 0; k < K; k++)
      centroids_index[k] = AllocateIntegerVector(d + 1, "kMeans: centroids_index[i]");
  }
  int *old_belong = AllocateIntegerVector(n, "kMeans: old_belong");
  int *sizes = AllocateIntegerVector(K, "kMeans: count");

  // belong serves first as a scratch list of instance numbers; after RandomizeVector its first K
  // entries name the seed instances.
  for (int i = 0; i < n; i++)
    belong[i] = i;
  RandomizeVector(belong, n);
  for (int k = 0; k < K; k++) {
    int seed = belong[k];
    if (index == NULL) {
      CopyScalarVector(data[seed], centroids[k], d);
    } else {
      // A sparse seed copies only its stored values and their feature numbers, the same compact
      // form that CompactCentroid produces.
      int t = 0;
      for (; index[seed][t] != -1; t++) {
        centroids[k][t] = data[seed][t];
        centroids_index[k][t] = index[seed][t];
      }
      centroids_index[k][t] = -1;
    }
  }
  // Starting every instance at -1 marks each first assignment as a change, so a second pass runs
  // whenever max_iterations allows it.
  for (int i = 0; i < n; i++)
    belong[i] = -1;

  int iterations = 0;
  bool changed;
  do {
    changed = false;
    for (int i = 0; i < n; i++) {
      old_belong[i] = belong[i];
      belong[i] = NearestCentroid(data[i], index != NULL ? index[i] : NULL, centroids,
                                  centroids_index, K, d);
      changed |= belong[i] != old_belong[i];
    }
    // Recomputation uses the assignments just made. An emptied cluster's centroid becomes zero,
    // with an index holding only -1 when sparse, and it still competes in the next pass.
    CalculateCentroids(data, n, centroids, K, d, sizes, belong, index);
    if (index != NULL)
      for (int k = 0; k < K; k++)
        CompactCentroid(centroids[k], centroids_index[k], d);
    iterations++;
  } while (changed && iterations < max_iterations);

  if (count != NULL)
    CopyIntegerVector(sizes, count, K);
  FreeScalarMatrix(&centroids, K);
  if (centroids_index != NULL)
    FreeIntegerMatrix(&centroids_index, K);
  FreeIntegerVector(&old_belong);
  FreeIntegerVector(&sizes);
}

// The 1-NN rule of the k-NN learner: the first instance strictly nearer than
// every earlier one; a distance of 0 ends the search.
static int NearestInstance(const scalar *x, scalar **data, int n, int d)
{
  int best = 0;
  scalar best_distance = HUGE_VAL;
  for (int i = 0; i < n && best_distance > 0; i++) {
    scalar distance = EuclideanDistanceSparseData(x, data[i], d, NULL, NULL);
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return best;
}

// A growing sample of copied rows with their labels.
struct t_Sample {
  // data and labels point at the caller's output variables, so each resize reaches the caller at
  // once; count is the caller's counter of filled slots and capacity the number of slots reserved.
  scalar ***data;
  int **labels;
  int *count;
  int capacity;
  const char *data_message, *labels_message, *row_message;
};

// Resizes both arrays to exactly capacity, which can shrink them; the row pointers past count are
// left unset.
static void ReserveSample(t_Sample *s, int capacity)
{
  *s->data = (scalar **)ResizeMemory(*s->data, capacity, sizeof(scalar *), s->data_message);
  *s->labels = (int *)ResizeMemory(*s->labels, capacity, sizeof(int), s->labels_message);
  s->capacity = capacity;
}

// Appends a copy of row within the reserved capacity.
static void AppendCopy(t_Sample *s, const scalar *row, int label, int d)
{
  // There is no check against capacity, so the caller must reserve a slot for each append first.
  scalar *copy = AllocateScalarVector(d, s->row_message);
  CopyScalarVector(row, copy, d);
  (*s->data)[*s->count] = copy;
  (*s->labels)[*s->count] = label;
  (*s->count)++;
}

// Shrinks the sample to what it holds; an empty sample becomes absent.
static void FinishSample(t_Sample *s)
{
  if (*s->count == 0) {
    FreeMemory((void **)s->data);
    FreeIntegerVector(s->labels);
  } else {
    ReserveSample(s, *s->count);
  }
}

// Clusters rows into K clusters and appends, for each non-empty cluster in
// order, a copy of the row nearest to its centroid with the given label (or
// the row's own label when labels is given). Returns how many were appended.
static int SampleNearestToCentroids(const t_Parameters *p, scalar **rows, const int *labels,
                                    int label, int n, int K, int d, t_Sample *s,
                                    const char *partition_message, const char *count_message)
{
  // kMeans may clamp K to n. The clusters above that keep count 0 through CalculateCentroids and
  // are skipped, so at most min(K, n) rows are appended, and K slots must be reserved beforehand.
  int *partition = AllocateIntegerVector(n, partition_message);
  int *count = AllocateIntegerVector(K, count_message);
  kMeans(p, partition, count, rows, n, K, d, p->kmeans_max_iterations, NULL);
  scalar **centroids;
  AllocateNamedScalarMatrix(&centroids, K, d, "kMeansSample: centroids",
                            "kMeansSample: centroids[i]");
  CalculateCentroids(rows, n, centroids, K, d, count, partition, NULL);
  int appended = 0;
  for (int k = 0; k < K; k++)
    if (count[k] > 0) {
      // The nearest row is searched among all n rows, not only among the cluster's members, so two
      // centroids can pick the same row.
      int nearest = NearestInstance(centroids[k], rows, n, d);
      AppendCopy(s, rows[nearest], labels != NULL ? labels[nearest] : label, d);
      appended++;
    }
  FreeScalarMatrix(&centroids, K);
  FreeIntegerVector(&partition);
  FreeIntegerVector(&count);
  return appended;
}

static void CheckSampleRequest(const char *function, int **index, int S)
{
  // Only dense rows are sampled; a sample size below 1 ends the run with the calling function's
  // name in the message.
  if (index != NULL)
    OnErrorExit(NOT_IMPLEMENTED, "Sparse data for k-Means sampling");
  if (S < 1) {
    char message[128];
    snprintf(message, sizeof message, "%s: sample size %d below 1", function, S);
    OnErrorExit(INVALID_ARGUMENTS, message);
  }
}

static void EndSampling(const t_Parameters *p, scalar ***data, int n, int **labels, int sampled,
                        bool release)
{
  if (p->show_progress > 0) {
    printf("Sampled using k-Means to %d instances\n", sampled);
    fflush(stdout);
  }
  // With release set, the input rows and labels are freed after sampling, which is why n is passed
  // along.
  if (release) {
    FreeScalarMatrix(data, n);
    FreeIntegerVector(labels);
  }
}

void kMeansSample(const t_Parameters *p, scalar ***data, int n, int **labels,
                  scalar ***sampled_data, int **sampled_labels, int *sampled_instances, int classes,
                  int d, int S, int **index, bool release)
{
  CheckSampleRequest("kMeansSample", index, S);
  *sampled_data = NULL;
  *sampled_labels = NULL;
  *sampled_instances = 0;
  t_Sample s = {sampled_data, sampled_labels, sampled_instances, 0, "kMeansSample: *sampled_data",
                "kMeansSample: *sampled_labels",
                "kMeansSample: (*sampled_data)[*sampled_instances]"};
  ReserveSample(&s, S);
  if (n > 0)
    SampleNearestToCentroids(p, *data, *labels, 0, n, S, d, &s, "kMeansSample: partition",
                             "kMeansSample: count");
  // Every class of the data keeps at least its first instance.
  for (int c = 0; c < classes; c++) {
    // A class already in the sample is skipped; otherwise its first instance in data order takes
    // one newly reserved slot. S = 3 rows covering classes 0 and 2 out of 4 thus grow to 5 when
    // classes 1 and 3 occur.
    if (std::find(*sampled_labels, *sampled_labels + *sampled_instances, c) !=
        *sampled_labels + *sampled_instances)
      continue;
    const int *first = std::find(*labels, *labels + n, c);
    if (first != *labels + n) {
      ReserveSample(&s, *sampled_instances + 1);
      AppendCopy(&s, (*data)[first - *labels], c, d);
    }
  }
  FinishSample(&s);
  EndSampling(p, data, n, labels, *sampled_instances, release);
}

void kMeansStratifiedSample(const t_Parameters *p, scalar ***data, int n, int **labels,
                            scalar ***sampled_data, int **sampled_labels, int *sampled_instances,
                            int classes, int d, int S, int **index, bool release)
{
  CheckSampleRequest("kMeansStratifiedSample", index, S);
  *sampled_data = NULL;
  *sampled_labels = NULL;
  *sampled_instances = 0;
  t_Sample s = {sampled_data, sampled_labels, sampled_instances, 0,
                "kMeansStratifiedSample: *sampled_data", "kMeansStratifiedSample: *sampled_labels",
                "kMeansStratifiedSample: (*sampled_data)[*sampled_instances]"};
  // cdata holds pointers to the class's rows, not copies, and is reused for every class.
  scalar **cdata = (scalar **)AllocateMemory(n, sizeof(scalar *), "kMeansStratifiedSample: cdata");
  for (int c = 0; c < classes; c++) {
    int n_c = 0;
    for (int i = 0; i < n; i++)
      if ((*labels)[i] == c)
        cdata[n_c++] = (*data)[i];
    if (n_c == 0)
      continue;
    // Each class gets clusters in proportion to its share, truncated and at least 1. With n = 100
    // and S = 10, a class of 25 instances gets 2 clusters and a class of 3 gets 1, so the total
    // can exceed S.
    int K = std::max(1, (int)((scalar)n_c / n * S));
    ReserveSample(&s, s.capacity + K);
    int sampled = SampleNearestToCentroids(p, cdata, NULL, c, n_c, K, d, &s,
                                           "kMeansStratifiedSample: partition",
                                           "kMeansStratifiedSample: count");
    if (p->show_progress > 1)
      printf("Sampled using k-Means to %*d instances for class %*d\n", WIDTH(S), sampled,
             WIDTH(classes), c + 1);
  }
  FreeMemory((void **)&cdata);
  FinishSample(&s);
  EndSampling(p, data, n, labels, *sampled_instances, release);
}

// Cluster `from` takes the number `to`: its instances move and its count is
// copied (the caller drops the last slot when `from` was the last).
static void RenumberCluster(int *belong, int n, int *count, int from, int to)
{
  // The count of cluster from is copied but not cleared, and any earlier members of cluster to
  // stay in it.
  if (from == to)
    return;
  for (int i = 0; i < n; i++)
    if (belong[i] == from)
      belong[i] = to;
  count[to] = count[from];
}

// Appends an empty cluster slot to *count and returns its number.
static int NewCluster(int **count, int *K)
{
  *count = (int *)ResizeMemory(*count, *K + 1, sizeof(int), "DataDivisionkMeans: (*count)");
  (*count)[*K] = 0;
  return (*K)++;
}

// Divides cluster j (gathered in list) into sub-clusters appended at the end;
// cluster j's slot takes the last cluster.
static void DivideCluster(const t_Parameters *p, int *belong, int **count, scalar **data, int n,
                          int *K, int d, int max_iterations, int **index, int B, int j)
{
  // size is read before RenumberCluster overwrites slot j. There are e = ceil(size / B)
  // sub-clusters, so 25 instances with B = 10 make 3.
  int size = (*count)[j];
  int e = (size + B - 1) / B;
  int *list = AllocateIntegerVector(size, "DataDivisionkMeans: list");
  scalar **cl_data = (scalar **)AllocateMemory(size, sizeof(scalar *), "DataDivisionkMeans: cl_data");
  int **cl_index = NULL;
  if (index != NULL)
    cl_index = (int **)AllocateMemory(size, sizeof(int *), "DataDivisionkMeans: cl_index");
  int gathered = 0;
  for (int i = 0; i < n && gathered < size; i++)
    if (belong[i] == j) {
      list[gathered] = i;
      cl_data[gathered] = data[i];
      if (cl_index != NULL)
        cl_index[gathered] = index[i];
      gathered++;
    }
  if (gathered != size)
    OnErrorExit(UNEXPECTED_RESULT, "Count and set size do not match");
  int *cl_partition = AllocateIntegerVector(size, "DataDivisionkMeans: cl_partition");
  int *cl_count = AllocateIntegerVector(e, "DataDivisionkMeans: cl_count");
  kMeans(p, cl_partition, cl_count, cl_data, size, e, d, max_iterations, cl_index);

  // The last cluster moves into slot j and K drops; when j is the last cluster, the move does
  // nothing. Members of j that still read j are all reassigned below, since each one falls in a
  // non-empty sub-cluster.
  RenumberCluster(belong, n, *count, *K - 1, j);
  (*K)--;
  int first_new = *K;
  for (int sub = 0; sub < e; sub++) {
    if (cl_count[sub] == 0)
      continue;
    int cluster = NewCluster(count, K);
    for (int t = 0; t < size; t++)
      if (cl_partition[t] == sub)
        belong[list[t]] = cluster;
    (*count)[cluster] = cl_count[sub];
  }
  // Identical instances that k-means cannot separate are split at random.
  if (*K - first_new == 1) {
    int kept = *K - 1, moved = NewCluster(count, K);
    for (int t = 0; t < size; t++)
      if (UniformDraw() >= 0.5) {
        belong[list[t]] = moved;
        (*count)[kept]--;
        (*count)[moved]++;
      }
    // A draw that kept or moved every instance leaves one half empty: drop it,
    // the other is divided again when the scan reaches it.
    if ((*count)[moved] == 0) {
      (*K)--;
    } else if ((*count)[kept] == 0) {
      RenumberCluster(belong, n, *count, moved, kept);
      (*K)--;
    }
  }
  FreeIntegerVector(&list);
  FreeMemory((void **)&cl_data);
  if (cl_index != NULL)
    FreeMemory((void **)&cl_index);
  FreeIntegerVector(&cl_partition);
  FreeIntegerVector(&cl_count);
}

void DataDivisionkMeans(const t_Parameters *p, int *belong, int **count, scalar **data, int n,
                        int *K, int d, int max_iterations, int **index, int B)
{
  // A B below 1 ends the run; a K below 1 becomes one cluster with a one-entry count.
  if (B < 1)
    OnErrorExit(INVALID_ARGUMENTS, "DataDivisionkMeans: maximum cluster size below 1");
  if (*K < 1) {
    *count = (int *)ResizeMemory(*count, 1, sizeof(int), "DataDivisionkMeans: (*count)");
    *K = 1;
  }
  kMeans(p, belong, *count, data, n, *K, d, max_iterations, index);
  // An empty slot takes the last cluster and i stays, so the moved cluster is checked too: counts
  // {3, 0, 0, 5} become {3, 5, 0} and then {3, 5}, with K = 2.
  for (int i = 0; i < *K;)
    if ((*count)[i] == 0) {
      RenumberCluster(belong, n, *count, *K - 1, i);
      (*K)--;
    } else {
      i++;
    }
  // After a division, slot j holds the former last cluster, so j is checked again; the new
  // sub-clusters sit at the end and are checked when the scan reaches them.
  for (int j = 0; j < *K;)
    if ((*count)[j] > B)
      DivideCluster(p, belong, count, data, n, K, d, max_iterations, index, B, j);
    else
      j++;
  *count = (int *)ResizeMemory(*count, *K, sizeof(int), "DataDivisionkMeans: (*count)");
  // The counts sum to n. With n = 0, every cluster is dropped and K = 0 reports 0.0.
  if (p->out_file != NULL) {
    long sum = 0;
    for (int k = 0; k < *K; k++)
      sum += (*count)[k];
    fprintf(p->out_file, "@kMeans average subset size: %.1lf\n",
            *K > 0 ? (scalar)sum / *K : 0.0);
  }
}
