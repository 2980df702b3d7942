/*
 * Computes the area under a two-class ROC curve. SingleClassifierAUROC takes the test scores,
 * either given or produced by the learner, and sweeps twenty falling thresholds over their range.
 * Each threshold gives one point between a fixed (0,0) and (1,1), and with print set PrintRocRow
 * writes its table row. The 22 points are then summed as trapezoids or passed to IntegrateCurve,
 * which samples the piecewise-linear curve through Interpolate.
 */
#include "learners/roc_area.h"

#include <algorithm>
#include <cmath>
#include <vector>

// ROC_POINTS adds the fixed start (0,0) and end (1,1) to the points from the thresholds.
#define ROC_THRESHOLDS 20
#define ROC_POINTS (ROC_THRESHOLDS + 2)

// The curve's value at x: the segment that holds x, taking the upper end of a
// vertical step.
static scalar Interpolate(const scalar *xs, const scalar *ys, int points, scalar x)
{
  // A zero-width segment (a vertical step) is never chosen, because x is at least xs[i] once the
  // loop reaches it, so its division by zero never happens; x at or past the last point gives the
  // last y.
  for (int i = 0; i + 1 < points; i++)
    if (x < xs[i + 1])
      return ys[i] + (ys[i + 1] - ys[i]) * (x - xs[i]) / (xs[i + 1] - xs[i]);
  return ys[points - 1];
}

scalar IntegrateCurve(const scalar *xs, const scalar *ys, int points)
{
  scalar a = xs[0], b = xs[points - 1];
  scalar s = 0, previous = 0;
  // Estimate 1 uses only the two ends; estimate j adds 2^(j-2) midpoints and averages with the
  // previous one, so j=2 adds 1 point and j=3 adds 2.
  for (int j = 1; j <= 24; j++) {
    if (j == 1) {
      s = 0.5 * (b - a) * (Interpolate(xs, ys, points, a) + Interpolate(xs, ys, points, b));
    } else {
      int added = 1 << (j - 2);
      scalar width = (b - a) / added, sum = 0;
      for (int t = 0; t < added; t++)
        sum += Interpolate(xs, ys, points, a + (t + 0.5) * width);
      s = 0.5 * (s + (b - a) * sum / added);
    }
    // At least six estimates are required before stopping, so a curve whose early coarse estimates
    // happen to agree cannot end the loop too soon.
    if (j > 5 && (fabs(s - previous) < 1e-5 * fabs(previous) || (s == 0 && previous == 0)))
      return s;
    previous = s;
  }
  return s;
}

static scalar Ratio(scalar a, scalar b)
{
  // A denominator at or below 1e-6 gives 0, so precision and F print 0 when nothing is predicted
  // positive.
  return b > 1e-6 ? a / b : 0;
}

static void PrintRocRow(FILE *out, scalar P, scalar N, scalar tp, scalar tn)
{
  // Example: with P=10, N=20, tp=8 and tn=15, fn=2 and fp=5, so error is 7/30=0.2333, sensitivity
  // 0.8, specificity 0.75 and precision 8/13=0.6154.
  scalar fn = P - tp, fp = N - tn;
  scalar specificity = tn / N, sensitivity = tp / P, precision = Ratio(tp, tp + fp);
  fprintf(out, "%6.4lf\t%6.4lf\t%6.4lf\t%6.4lf\t%6.4lf\t%6.4lf\t%6.4lf\t%6.4lf\n", (fn + fp) / (P + N),
          1 - specificity, sensitivity, sqrt(specificity * sensitivity),
          Ratio(2 * sensitivity * precision, sensitivity + precision), precision, fp / N, fn / P);
}

static const char roc_rule[] = "==============================================================\n";

scalar SingleClassifierAUROC(t_Parameters *p, int kind, scalar **x, int n, const int *labels,
                             scalar **tx, int m, const int *tlabels, int positive, int d,
                             int classes, bool print, const t_Learner *learner, bool trapezoid,
                             FILE *out, int **test_index, int **index, const int *selection,
                             const int *mask, const scalar *positive_scores,
                             const scalar *negative_scores)
{
  // Instances whose label equals positive count as positives; every other label counts as
  // negative.
  int P = (int)std::count(tlabels, tlabels + m, positive), N = m - P;
  if (P == 0 || N == 0)
    return 0;
  std::vector<scalar> own_positive, own_negative;
  // Local buffers are used only when either list is missing, and then both lists are replaced by
  // the learner's outputs.
  if (positive_scores == NULL || negative_scores == NULL) {
    own_positive.resize(P);
    own_negative.resize(N);
    GetPositiveAndNegativeInstancesOutputs(p, kind, x, n, labels, tx, m, tlabels,
                                           own_positive.data(), own_negative.data(), positive, d,
                                           learner, classes, test_index, index, selection, mask);
    positive_scores = own_positive.data();
    negative_scores = own_negative.data();
  }
  // Thresholds over the range the scores take, whatever the learner's scale.
  scalar highest = std::max(*std::max_element(positive_scores, positive_scores + P),
                            *std::max_element(negative_scores, negative_scores + N));
  scalar lowest = std::min(*std::min_element(positive_scores, positive_scores + P),
                           *std::min_element(negative_scores, negative_scores + N));
  // Thresholds run from highest down to lowest + step, never reaching lowest itself. For scores
  // from 0 to 1, step is 0.05 and the thresholds are 1.00, 0.95, ..., 0.05.
  scalar step = (highest - lowest) / ROC_THRESHOLDS;
  if (print)
    fprintf(out, "Error\t1-Sp\tSn\tG\tF\tPrec\tFPrate\tFNrate\n%s"
                 "0.0000\t0.0000\t0.0000\t0.0000\t0.0000\t0.0000\t0.0000\t0.0000\n",
            roc_rule);
  scalar xs[ROC_POINTS] = {0}, ys[ROC_POINTS] = {0};
  for (int i = 0; i < ROC_THRESHOLDS; i++) {
    // Scores at or above t count as positive predictions. As t falls, tp and 1 - tn/N can only
    // grow, so xs stays ascending, which IntegrateCurve needs.
    scalar t = highest - i * step;
    int tp = (int)std::count_if(positive_scores, positive_scores + P,
                                [t](scalar s) { return s >= t; });
    int tn = (int)std::count_if(negative_scores, negative_scores + N,
                                [t](scalar s) { return s < t; });
    xs[i + 1] = 1 - (scalar)tn / N;
    ys[i + 1] = (scalar)tp / P;
    if (print)
      PrintRocRow(out, P, N, tp, tn);
  }
  xs[ROC_POINTS - 1] = ys[ROC_POINTS - 1] = 1;
  if (print)
    fprintf(out, "1.0000\t1.0000\t1.0000\t1.0000\t1.0000\t1.0000\t1.0000\t1.0000\n%s", roc_rule);
  // If the first threshold, the maximum score, already catches every positive and no negative, the
  // classes are perfectly separated and the area is 1.
  if (fabs(xs[1]) <= 1e-6 && fabs(ys[1] - 1) <= 1e-6)
    return 1;
  if (!trapezoid)
    return IntegrateCurve(xs, ys, ROC_POINTS);
  scalar area = 0;
  // Each pair of neighbouring points adds a trapezoid, so a vertical step adds nothing.
  for (int i = 0; i + 1 < ROC_POINTS; i++)
    area += (xs[i + 1] - xs[i]) * (ys[i] + ys[i + 1]) / 2;
  return area;
}
