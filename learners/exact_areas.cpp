#include "learners/exact_areas.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Scores with their class (true for a positive), highest score first; false
// when a score is NaN, which has no place in the order.
static bool SortedDescending(const scalar *positive_scores, int P, const scalar *negative_scores,
                             int N, std::vector<std::pair<scalar, bool>> *scored)
{
  scored->clear();
  for (int i = 0; i < P; i++)
    scored->push_back({positive_scores[i], true});
  for (int i = 0; i < N; i++)
    scored->push_back({negative_scores[i], false});
  for (const auto &s : *scored)
    if (std::isnan(s.first))
      return false;
  std::sort(scored->begin(), scored->end(),
            [](const std::pair<scalar, bool> &a, const std::pair<scalar, bool> &b) {
              return a.first > b.first;
            });
  return true;
}

scalar ExactAUROC(const scalar *positive_scores, int P, const scalar *negative_scores, int N)
{
  std::vector<std::pair<scalar, bool>> scored;
  if (P == 0 || N == 0 || !SortedDescending(positive_scores, P, negative_scores, N, &scored))
    return NAN;
  // Twice the Mann-Whitney statistic, counted exactly: each group of equal
  // scores adds 2 per (positive, lower negative) pair and 1 per tied pair.
  long long twice = 0, negatives_below = N;
  for (size_t g = 0; g < scored.size();) {
    size_t end = g;
    long long pos = 0, neg = 0;
    for (; end < scored.size() && scored[end].first == scored[g].first; end++)
      (scored[end].second ? pos : neg)++;
    negatives_below -= neg;
    twice += pos * (2 * negatives_below + neg);
    g = end;
  }
  return (scalar)twice / (2.0 * P * (scalar)N);
}

scalar AveragePrecision(const scalar *positive_scores, int P, const scalar *negative_scores,
                        int N)
{
  std::vector<std::pair<scalar, bool>> scored;
  if (P == 0 || !SortedDescending(positive_scores, P, negative_scores, N, &scored))
    return NAN;
  scalar area = 0;
  long long tp = 0, fp = 0, previous_tp = 0;
  for (size_t g = 0; g < scored.size();) {
    size_t end = g;
    for (; end < scored.size() && scored[end].first == scored[g].first; end++)
      (scored[end].second ? tp : fp)++;
    if (tp > previous_tp)
      area += (scalar)(tp - previous_tp) / P * ((scalar)tp / (tp + fp));
    previous_tp = tp;
    g = end;
  }
  return area;
}
