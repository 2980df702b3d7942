// Impurity measures of the tree learners.
#include "learners/split_measures.h"

#include <cmath>

scalar DTClassEntropy(const scalar *counts, int classes, scalar n)
{
  scalar entropy = 0;
  for (int c = 0; c < classes; c++)
    if (counts[c] > 1e-6) {
      scalar share = counts[c] / n;
      entropy -= share * log2(share);
    }
  return entropy;
}

scalar InformationGain(scalar n, int classes, const scalar *left, const scalar *right, int L,
                       scalar H)
{
  // An empty side weighs 0; its entropy over a count of 0 is not defined.
  scalar gain = H;
  // Each side's entropy uses its own count as the total, so left is expected to sum to L and right
  // to n - L.
  if (L > 0)
    gain -= (L / n) * DTClassEntropy(left, classes, L);
  if (n - L > 0)
    gain -= ((n - L) / n) * DTClassEntropy(right, classes, n - L);
  return gain;
}

scalar SplitInformation(scalar L, scalar n)
{
  if (L <= 0 || L >= n)
    return 0;
  // Example: L=1 and n=4 give 0.25*2 + 0.75*0.415 = 0.811.
  scalar a = L / n, b = (n - L) / n;
  return -a * log2(a) - b * log2(b);
}

scalar Gini(scalar n, int classes, const scalar *counts)
{
  scalar sum = 0;
  for (int c = 0; c < classes; c++)
    sum += (counts[c] / n) * (counts[c] / n);
  return 1 - sum;
}

scalar GiniSplit(scalar n, int classes, const scalar *left, const scalar *right)
{
  scalar total = 0;
  for (int c = 0; c < classes; c++)
    total += left[c];
  // Weights are truncated here, so a left total of 2.7 counts as L = 2 in both the weights and the
  // left Gini.
  scalar L = floor(total);
  if (L <= 0 || L >= n)
    return 1e21;
  return (L / n) * Gini(L, classes, left) + ((n - L) / n) * Gini(n - L, classes, right);
}
