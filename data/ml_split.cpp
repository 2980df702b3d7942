// Stratified and random splits of a multi-label data set.
#include "data/ml_split.h"

#include <climits>
#include <cmath>
#include <numeric>

#include "core/random.h"

// One of the tied candidates; a draw only when there is a choice.
static int DrawAmong(const std::vector<int> &candidates)
{
  if (candidates.size() == 1)
    return candidates[0];
  return candidates[RandomIndex((int)candidates.size())];
}

// The label with the fewest instances left to place, or -1 when none is left.
static int RarestLabel(const std::vector<int> &remaining, std::vector<int> *tied)
{
  int fewest = INT_MAX;
  tied->clear();
  for (int l = 0; l < (int)remaining.size(); l++) {
    if (remaining[l] == 0 || remaining[l] > fewest)
      continue;
    if (remaining[l] < fewest)
      tied->clear();
    fewest = remaining[l];
    tied->push_back(l);
  }
  return tied->empty() ? -1 : DrawAmong(*tied);
}

// The part that most lacks label l, then instances.
static int NeediestPart(const std::vector<std::vector<double>> &wanted,
                        const std::vector<double> &size_wanted, int l, std::vector<int> *tied)
{
  tied->clear();
  for (int j = 0; j < (int)size_wanted.size(); j++) {
    if (!tied->empty()) {
      int best = tied->front();
      double a = wanted[j][l], b = wanted[best][l];
      if (a < b || (a == b && size_wanted[j] < size_wanted[best]))
        continue;
      if (a > b || size_wanted[j] > size_wanted[best])
        tied->clear();
    }
    tied->push_back(j);
  }
  return DrawAmong(*tied);
}

void IterativeStratification(const std::vector<std::vector<int>> &labels, int L,
                             const std::vector<double> &shares, std::vector<int> *part)
{
  int n = (int)labels.size(), k = (int)shares.size();
  // Instances without labels carry label L, so that every part gets its share.
  std::vector<std::vector<int>> carried(labels);
  for (std::vector<int> &list : carried)
    if (list.empty())
      list.push_back(L);
  L++;
  std::vector<std::vector<int>> holders(L);  // the instances of each label, in order
  for (int i = 0; i < n; i++)
    for (int l : carried[i])
      holders[l].push_back(i);
  std::vector<int> remaining(L);
  std::vector<std::vector<double>> wanted(k, std::vector<double>(L));
  std::vector<double> size_wanted(k);
  for (int j = 0; j < k; j++) {
    size_wanted[j] = n * shares[j];
    for (int l = 0; l < L; l++)
      wanted[j][l] = holders[l].size() * shares[j];
  }
  for (int l = 0; l < L; l++)
    remaining[l] = (int)holders[l].size();

  part->assign(n, -1);
  std::vector<int> tied;
  for (int l = RarestLabel(remaining, &tied); l >= 0; l = RarestLabel(remaining, &tied))
    for (int i : holders[l]) {
      if ((*part)[i] >= 0)
        continue;
      int j = NeediestPart(wanted, size_wanted, l, &tied);
      (*part)[i] = j;
      size_wanted[j] -= 1;
      for (int c : carried[i]) {
        wanted[j][c] -= 1;
        remaining[c]--;
      }
    }
}

void RandomSplit(int n, const std::vector<double> &shares, std::vector<int> *part)
{
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  for (int i = n - 1; i > 0; i--)
    std::swap(order[i], order[RandomIndex(i + 1)]);
  part->assign(n, 0);
  double cumulative = 0;
  int start = 0, k = (int)shares.size();
  for (int j = 0; j < k; j++) {
    cumulative += shares[j];
    int end = j == k - 1 ? n : (int)std::llround(n * cumulative);
    for (int p = start; p < end; p++)
      (*part)[order[p]] = j;
    start = end;
  }
}
