// Balanced subsamples of a two-class set, as instance lists or flags.
#include <algorithm>
#include <climits>
#include <vector>

#include "core/random.h"
#include "data/resampling.h"

// trunc(n * ratio) within 0..limit.
static int SampleSize(int n, scalar ratio, int limit)
{
  scalar s = n * ratio;
  return s <= 0 ? 0 : (s >= limit ? limit : (int)s);
}

static void SplitByClass(int n, const int *labels, int c, std::vector<int> *own,
                         std::vector<int> *other)
{
  for (int i = 0; i < n; i++)
    (labels[i] == c ? own : other)->push_back(i);
}

int ClassImbalanceRandomSubsampling(int n, const int *labels, int c, const int *counts, int *list,
                                    scalar ratio)
{
  (void)counts;
  int s = SampleSize(n, ratio, n);
  std::vector<int> own, other;
  SplitByClass(n, labels, c, &own, &other);
  RandomizeVector(own.data(), (int)own.size());
  RandomizeVector(other.data(), (int)other.size());
  size_t a = 0, b = 0;
  int listed = 0;
  if (2 * own.size() >= (size_t)s) {
    // Pairs of an other-class instance and a class-c one; when the other
    // class runs out, class c fills the rest.
    while (listed < s && (a < other.size() || b < own.size())) {
      bool take_other = a < other.size() && (listed % 2 == 0 || b >= own.size());
      list[listed++] = take_other ? other[a++] : own[b++];
    }
    return listed;
  }
  for (; b < own.size(); b++)
    list[listed++] = own[b];
  for (; listed < s && a < other.size(); a++)
    list[listed++] = other[a];
  RandomizeVector(list, listed);
  return listed;
}

// Flags up to draws instances of a class, drawn with replacement in
// proportion to their weights; returns how many were newly flagged.
static int FlagDraws(const std::vector<int> &members, const scalar *weights, int draws, int *flags)
{
  if (members.empty())
    return 0;
  std::vector<scalar> sums(members.size());
  scalar sum = 0;
  for (size_t i = 0; i < members.size(); i++)
    sums[i] = sum += weights[members[i]];
  int flagged = 0;
  for (int t = 0; t < draws; t++) {
    int i = members[RouletteSelection(sums.data(), (int)sums.size())];
    flagged += flags[i] == 0;
    flags[i] = 1;
  }
  return flagged;
}

int ClassImbalanceSubsampling(int n, const int *labels, int c, const int *counts, int *flags,
                              const scalar *weights, scalar ratio)
{
  (void)counts;
  std::fill(flags, flags + n, 0);
  std::vector<int> own, other;
  SplitByClass(n, labels, c, &own, &other);
  // Draws are with replacement: the sample size may exceed n.
  int s = SampleSize(n, ratio, INT_MAX);
  int flagged = FlagDraws(own, weights, s / 2, flags);
  return flagged + FlagDraws(other, weights, s - s / 2, flags);
}
