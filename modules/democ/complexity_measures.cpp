// Data complexity measures of a feature subset: Fisher's ratio, the volume
// of the overlap region, the feature efficiency and the 1-NN error.
#include "modules/democ/complexity_measures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/distances.h"

static bool Uses(const int *S, int f)
{
  return S == NULL || S[f] != 0;
}

// Ratio of a between-class spread to a within-class one.
static scalar Ratio(scalar between, scalar within)
{
  if (within > 0)
    return between / within;
  return between > 0 ? HUGE_VAL : 0;
}

// Each class's count, mean and population variance for the current input are gathered in one pass
// over the instances. Only the classes that have instances enter the ratio, so every label must
// lie in 0 .. classes-1.
scalar MaximumFishersDiscriminantRatio(scalar **data, const int *labels, int instances, int inputs,
                                       int classes, const int *S)
{
  std::vector<int> count(classes, 0);
  for (int i = 0; i < instances; i++)
    count[labels[i]]++;
  std::vector<int> present;
  for (int c = 0; c < classes; c++)
    if (count[c] > 0)
      present.push_back(c);
  if (present.size() < 2)
    return 0;
  scalar best = 0;
  std::vector<scalar> mean(classes), variance(classes);
  for (int f = 0; f < inputs; f++) {
    if (!Uses(S, f))
      continue;
    // The per-class sums are reused across inputs, so they are reset here. Otherwise each input
    // would add to the previous one's totals.
    std::fill(mean.begin(), mean.end(), 0);
    std::fill(variance.begin(), variance.end(), 0);
    for (int i = 0; i < instances; i++)
      mean[labels[i]] += data[i][f];
    // Only present classes are divided, so an empty class never divides by a zero count. Its zero
    // mean is never read.
    for (int c : present)
      mean[c] /= count[c];
    for (int i = 0; i < instances; i++) {
      scalar d = data[i][f] - mean[labels[i]];
      variance[labels[i]] += d * d;
    }
    for (int c : present)
      variance[c] /= count[c];
    scalar ratio;
    // With exactly two classes and at least two present, both classes 0 and 1 have instances, so
    // both means and variances are filled.
    if (classes == 2) {
      scalar d = mean[0] - mean[1];
      ratio = Ratio(d * d, variance[0] + variance[1]);
    } else {
      scalar between = 0, within = 0;
      for (size_t a = 0; a < present.size(); a++) {
        // Shares are taken over all instances. Example: counts 2 and 2 of 4 give pa = pb = 0.5, so
        // between = 0.25·d² and within = 0.5·(var_a + var_b).
        scalar pa = (scalar)count[present[a]] / instances;
        within += pa * variance[present[a]];
        for (size_t b = a + 1; b < present.size(); b++) {
          scalar pb = (scalar)count[present[b]] / instances;
          scalar d = mean[present[a]] - mean[present[b]];
          between += pa * pb * d * d;
        }
      }
      ratio = Ratio(between, within);
    }
    if (ratio > best)
      best = ratio;
  }
  return best;
}

// Smallest and largest value of input f in each of the two classes.
struct t_ClassRanges {
  scalar low[2], high[2];
  int count[2];
};

static t_ClassRanges RangesOf(scalar **data, int instances, const int *labels, int class_i,
                              int class_j, int f)
{
  // The bounds start at +infinity and -infinity, so the first value of each side replaces them.
  // Instances of any third class get side -1 and are skipped.
  t_ClassRanges r = {{HUGE_VAL, HUGE_VAL}, {-HUGE_VAL, -HUGE_VAL}, {0, 0}};
  for (int n = 0; n < instances; n++) {
    int side = labels[n] == class_i ? 0 : (labels[n] == class_j ? 1 : -1);
    if (side < 0)
      continue;
    scalar v = data[n][f];
    r.low[side] = std::fmin(r.low[side], v);
    r.high[side] = std::fmax(r.high[side], v);
    r.count[side]++;
  }
  return r;
}

static int ClassSize(const int *labels, int instances, int c)
{
  int count = 0;
  for (int n = 0; n < instances; n++)
    count += labels[n] == c;
  return count;
}

scalar VolumeOfOverlapRegion(scalar **data, int instances, const int *labels, int class_i,
                             int class_j, int inputs, const int *S)
{
  if (ClassSize(labels, instances, class_i) == 0 || ClassSize(labels, instances, class_j) == 0)
    return 0;
  scalar volume = 1;
  for (int f = 0; f < inputs; f++) {
    if (!Uses(S, f))
      continue;
    t_ClassRanges r = RangesOf(data, instances, labels, class_i, class_j, f);
    // When the two classes' ranges are disjoint, overlap is negative and is clamped to 0 below.
    // Example: i in [0,2] and j in [1,4] give overlap 1 and range 4, a factor of 0.25.
    scalar overlap = std::fmin(r.high[0], r.high[1]) - std::fmax(r.low[0], r.low[1]);
    scalar range = std::fmax(r.high[0], r.high[1]) - std::fmin(r.low[0], r.low[1]);
    // A zero range means both classes hold one equal value on this input. The factor is then
    // skipped, which counts it as 1.
    if (range > 0)
      volume *= std::fmax(0.0, overlap) / range;
  }
  return volume;
}

scalar MaximumFeatureEfficiency(scalar **data, int instances, const int *labels, int class_i,
                                int class_j, const int *S, int inputs)
{
  int size_i = ClassSize(labels, instances, class_i), size_j = ClassSize(labels, instances, class_j);
  if (size_i + size_j == 0)
    return 0;
  if (size_i == 0 || size_j == 0)
    return 1;
  scalar best = 0;
  for (int f = 0; f < inputs; f++) {
    if (!Uses(S, f))
      continue;
    t_ClassRanges r = RangesOf(data, instances, labels, class_i, class_j, f);
    // For disjoint ranges, low exceeds high, so no value passes both comparisons. Then inside is 0
    // and the efficiency is 1.
    scalar low = std::fmax(r.low[0], r.low[1]), high = std::fmin(r.high[0], r.high[1]);
    int inside = 0;
    for (int n = 0; n < instances; n++)
      if ((labels[n] == class_i || labels[n] == class_j) && data[n][f] >= low && data[n][f] <= high)
        inside++;
    scalar efficiency = 1 - (scalar)inside / (size_i + size_j);
    if (efficiency > best)
      best = efficiency;
  }
  return best;
}

scalar RIICComplexityMeasure(scalar **data, int instances, const int *labels, int inputs,
                             int **index, const int *S)
{
  if (instances <= 0)
    return 0;
  int errors = 0;
#pragma omp parallel for schedule(dynamic, 16) reduction(+ : errors)
  for (int i = 0; i < instances; i++) {
    int nearest = -1;
    scalar best = HUGE_VAL;
    for (int j = 0; j < instances; j++) {
      if (j == i)
        continue;
      scalar d = SquaredEuclideanDistanceSparseDataSubspace(
        data[i], data[j], inputs, index != NULL ? index[i] : NULL,
        index != NULL ? index[j] : NULL, S);
      // The strict comparison keeps the first of equal distances.
      if (d < best) {
        best = d;
        nearest = j;
      }
    }
    // nearest stays -1 only when the set holds a single instance.
    errors += nearest < 0 || labels[nearest] != labels[i];
  }
  return (scalar)errors / instances;
}
