#include "learners/precision_recall_area.h"

#include <algorithm>
#include <vector>

#include "learners/roc_area.h"

// Scores of a sorted list strictly above t.
static int Above(const std::vector<scalar> &sorted, scalar t)
{
  return (int)(sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), t));
}

// Precision where the curve starts: 1 when a positive scores highest, 0 when
// a negative does, and the precision of the top group when positives and
// negatives share the highest score (top positives of them positive).
static scalar StartPrecision(const std::vector<scalar> &pos, const std::vector<scalar> &neg,
                             int top)
{
  if (neg.empty() || pos.back() > neg.back())
    return 1;
  if (pos.back() < neg.back())
    return 0;
  int tied = (int)(neg.end() - std::lower_bound(neg.begin(), neg.end(), neg.back()));
  return (scalar)top / (top + tied);
}

static scalar CurveArea(std::vector<scalar> &pos, std::vector<scalar> &neg, bool print, FILE *out)
{
  std::sort(pos.begin(), pos.end());
  std::sort(neg.begin(), neg.end());
  int P = (int)pos.size();
  std::vector<scalar> th;
  for (int i = P - 1; i >= 0; i--)
    if (th.empty() || pos[i] < th.back())
      th.push_back(pos[i]);
  int j = (int)th.size();
  if (j < 2 || P < 2)
    return 0;
  th.push_back(pos[0] - 0.001);
  std::vector<int> TP(j + 1), FP(j + 1);
  for (int k = 0; k <= j; k++) {
    TP[k] = Above(pos, th[k]);
    FP[k] = Above(neg, th[k]);
  }
  // Each recall count 0 .. P - 1 gives at most one point, then recall 1.
  std::vector<scalar> recall, precision;
  recall.push_back(0);
  precision.push_back(StartPrecision(pos, neg, TP[1]));
  for (int l = 1; l < j; l++) {
    if (l > 1) {
      recall.push_back((scalar)TP[l] / P);
      precision.push_back((scalar)TP[l] / (TP[l] + FP[l]));
    }
    scalar slope = (scalar)(FP[l + 1] - FP[l]) / (TP[l + 1] - TP[l]);
    for (int x = TP[l] + 1; x < TP[l + 1]; x++) {
      recall.push_back((scalar)x / P);
      precision.push_back(x / (x + FP[l] + slope * (x - TP[l])));
    }
  }
  // The curve reaches recall 1 at the last threshold, below every positive score.
  recall.push_back(1);
  precision.push_back((scalar)P / (P + FP[j]));
  if (print) {
    fprintf(out, "Prec\tRecall\n==============\n");
    for (size_t i = 0; i < recall.size(); i++)
      fprintf(out, "%6.4lf\t%6.4lf\n", recall[i], precision[i]);
    fprintf(out, "==============\n");
  }
  return IntegrateCurve(recall.data(), precision.data(), (int)recall.size());
}

scalar SingleClassifierAUPRC(t_Parameters *p, int kind, scalar **tx, int m, const int *tlabels,
                             scalar **x, int n, const int *labels, int d, int positive, bool print,
                             const t_Learner *learner, FILE *out, int classes, int **test_index,
                             int **index, const int *mask, const int *selection,
                             const scalar *positive_scores, const scalar *negative_scores)
{
  int P = (int)std::count(tlabels, tlabels + m, positive), N = m - P;
  if (P < 2)
    return 0;
  std::vector<scalar> pos(P), neg(N);
  // A test set without negatives needs no negative list.
  if (positive_scores != NULL && (negative_scores != NULL || N == 0)) {
    std::copy(positive_scores, positive_scores + P, pos.begin());
    std::copy(negative_scores, negative_scores + N, neg.begin());
  } else {
    GetPositiveAndNegativeInstancesOutputs(p, kind, x, n, labels, tx, m, tlabels, pos.data(),
                                           neg.data(), positive, d, learner, classes, test_index,
                                           index, selection, mask);
  }
  return CurveArea(pos, neg, print, out);
}
