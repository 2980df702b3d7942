/*
 * Derives a classifier's evaluation measures, either from a [true][predicted] confusion matrix or
 * from four two-class counts, and stores them in a t_Measures. When both a file and a title are
 * given, each measure is also printed as an "@title name: value" line. PrintMulticlassMeasures
 * makes one pass over the matrix, collecting each class's row, column and diagonal sums. From
 * these it builds accuracy, the micro and macro rates, kappa and MCC, then calls ConfusionEntropy,
 * and prints only after everything is filled. Ratio turns ratios over an empty set into 0 rather
 * than NaN.
 */
#include "learners/measures.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/digit_width.h"

// a / b, or 0 when b is not above 1e-6 (no instance behind the ratio).
static scalar Ratio(scalar a, scalar b)
{
  // Counts are whole numbers, so any non-empty denominator passes the threshold; only an empty set
  // yields 0.
  return b > 1e-6 ? a / b : 0;
}

// Harmonic mean of two ratios; 0 when both are 0.
static scalar F1(scalar precision, scalar recall)
{
  // Example: precision 0.5 and recall 1 give 1 / 1.5 = 0.667.
  return Ratio(2 * precision * recall, precision + recall);
}

static void PrintRule(FILE *out, int width, int classes)
{
  // Each class column prints three spaces plus width digits; the extra 8 covers the "Actual |"
  // label. Example: width 2 and 3 classes give 5 * 3 + 8 = 23 dashes.
  std::string rule((size_t)(width + 3) * classes + 8, '-');
  fprintf(out, "%s\n", rule.c_str());
}

static void PrintContingencyTable(int **confusion, int classes, int n, FILE *out,
                                  const char *title)
{
  int width = WIDTH(n);
  fprintf(out, "%s contingency table\n", title);
  PrintRule(out, width, classes);
  fprintf(out, "       | Predicted\n");
  fprintf(out, "Actual |");
  for (int j = 0; j < classes; j++)
    fprintf(out, "   %*d", width, j + 1);
  fprintf(out, "\n");
  PrintRule(out, width, classes);
  for (int i = 0; i < classes; i++) {
    // Rows and columns are shown numbered from 1, while the matrix is indexed from 0.
    fprintf(out, "%3d    |", i + 1);
    for (int j = 0; j < classes; j++)
      fprintf(out, "   %*d", width, confusion[i][j]);
    fprintf(out, "\n");
  }
  PrintRule(out, width, classes);
  fflush(out);
}

static void PrintMulticlassLines(FILE *out, const char *title, const t_Measures *m)
{
  fprintf(out, "@%s Accuracy: %lf\n", title, m->accuracy);
  fprintf(out, "@%s Average accuracy: %lf\n", title, m->average_accuracy);
  fprintf(out, "@%s Error rate (-): %lf\n", title, m->error_rate);
  fprintf(out, "@%s Precision_μ: %lf\n", title, m->precision_micro);
  fprintf(out, "@%s Recall_μ: %lf\n", title, m->recall_micro);
  fprintf(out, "@%s F1-score_μ: %lf\n", title, m->f1_micro);
  fprintf(out, "@%s Precision_M: %lf\n", title, m->precision_macro);
  fprintf(out, "@%s Recall_M: %lf\n", title, m->recall_macro);
  fprintf(out, "@%s Recall_M G-mean: %lf\n", title, m->recall_macro_gmean);
  fprintf(out, "@%s F1-score_M: %lf\n", title, m->f1_macro);
  fprintf(out, "@%s Kappa: %lf\n", title, m->kappa);
  fprintf(out, "@%s MCC: %lf\n", title, m->mcc);
  fprintf(out, "@%s CEN (-): %lf\n", title, m->cen);
}

// Counts are integers, so every sum below is exact in double precision.
void PrintMulticlassMeasures(int **confusion, int classes, int n, FILE *out, const char *title,
                             t_Measures *m)
{
  scalar hits = 0, cells = 0, row_col = 0, rows_squared = 0, cols_squared = 0;
  scalar accuracy_sum = 0, error_sum = 0, precision_sum = 0, recall_sum = 0;
  scalar recall_product = 1;
  for (int i = 0; i < classes; i++) {
    scalar row = 0, col = 0;
    for (int j = 0; j < classes; j++) {
      row += confusion[i][j];
      col += confusion[j][i];
    }
    // tn is every instance outside row i and column i. Example: [[5,1],[2,4]] with n 12 gives, for
    // class 0, row 6, col 7, tp 5, fn 1, fp 2 and tn 4.
    scalar tp = confusion[i][i], fn = row - tp, fp = col - tp, tn = n - tp - fp - fn;
    hits += tp;
    cells += row;
    row_col += row * col;
    rows_squared += row * row;
    cols_squared += col * col;
    accuracy_sum += Ratio(tp + tn, n);
    error_sum += Ratio(fp + fn, n);
    precision_sum += Ratio(tp, tp + fp);
    recall_sum += Ratio(tp, tp + fn);
    // A class with no true instance is left out of the product; a class that has instances but no
    // hits makes the G-mean 0.
    if (row > 0)
      recall_product *= tp / row;
  }
  scalar total = n;
  m->accuracy = Ratio(hits, total);
  m->average_accuracy = accuracy_sum / classes;
  m->error_rate = error_sum / classes;
  // Each cell is one true and one predicted entry: both micro sums are the cell total.
  m->precision_micro = Ratio(hits, cells);
  m->recall_micro = Ratio(hits, cells);
  m->f1_micro = F1(m->precision_micro, m->recall_micro);
  m->precision_macro = precision_sum / classes;
  m->recall_macro = recall_sum / classes;
  // Example: recalls 5/6 and 4/6 give sqrt(0.833 * 0.667) = 0.745.
  m->recall_macro_gmean = n > 0 ? pow(recall_product, 1.0 / classes) : 0;
  m->f1_macro = F1(m->precision_macro, m->recall_macro);
  // A perfect matrix returns 1 directly; with a single occurring class, the formula's denominator
  // would otherwise be 0. Example: [[5,1],[2,4]] has row_col 6*7 + 6*5 = 72, so kappa is (12*9 -
  // 72) / (144 - 72) = 0.5.
  m->kappa = hits == total ? 1 : (total * hits - row_col) / (total * total - row_col);
  // The triple sum of the multi-class MCC is cells * hits - sum of row * col.
  // A constant predictor (or a test set of one class) empties the denominator:
  // such a prediction tells nothing, so its correlation is 0, as in the
  // two-class lines.
  scalar denominator = sqrt(cells * cells - cols_squared) * sqrt(cells * cells - rows_squared);
  // Example: [[5,1],[2,4]] gives (12*9 - 72) / (sqrt(144 - 74) * sqrt(144 - 72)) = 36 / 70.99 =
  // 0.507.
  m->mcc = denominator <= 1e-6 ? 0 : (cells * hits - row_col) / denominator;
  m->cen = ConfusionEntropy(confusion, classes);
  // m is filled before this check, so callers that pass no file still get every measure.
  if (out == NULL || title == NULL)
    return;
  PrintMulticlassLines(out, title, m);
  PrintContingencyTable(confusion, classes, n, out, title);
}

static void PrintTwoClassLines(FILE *out, const char *title, const t_Measures *m)
{
  const struct {
    const char *name;
    scalar value;
  } lines[] = {
    {"Specificity", m->specificity}, {"TN-rate", m->tn_rate}, {"Sensitivity", m->sensitivity},
    {"Recall", m->recall}, {"TP-rate", m->tp_rate}, {"POC", m->poc}, {"G-mean", m->g_mean},
    {"F-measure", m->f_measure}, {"F1-score", m->f1_score}, {"Precision", m->precision},
    {"PPV", m->ppv}, {"NPV", m->npv}, {"FP-rate (-)", m->fp_rate}, {"Fall-out", m->fall_out},
    {"FN-rate (-)", m->fn_rate}, {"FDR", m->fdr}, {"BAC", m->bac}, {"CCR", m->ccr},
    {"MCC", m->mcc_2class}, {"CC", m->cc}, {"Informedness", m->informedness},
    {"Markedness", m->markedness}, {"ACP", m->acp}, {"AC", m->ac}};
  // The counts are printed without decimals, since they are whole numbers held as scalars.
  fprintf(out, "@%s TP: %.0lf\n", title, m->tp);
  fprintf(out, "@%s FN: %.0lf\n", title, m->fn);
  fprintf(out, "@%s TN: %.0lf\n", title, m->tn);
  fprintf(out, "@%s FP: %.0lf\n", title, m->fp);
  for (const auto &line : lines)
    fprintf(out, "@%s %s: %lf\n", title, line.name, line.value);
  fflush(out);
}

void PrintTwoClassMeasures(FILE *out, const char *title, t_Measures *m, scalar tp, scalar tn,
                           scalar fp, scalar fn)
{
  m->tp = tp;
  m->tn = tn;
  m->fp = fp;
  m->fn = fn;
  // A chained assignment stores one value under each of its names, so synonyms such as specificity
  // and TN-rate always agree.
  m->specificity = m->tn_rate = Ratio(tn, tn + fp);
  m->sensitivity = m->recall = m->tp_rate = m->poc = Ratio(tp, tp + fn);
  m->precision = m->ppv = Ratio(tp, tp + fp);
  m->npv = Ratio(tn, tn + fn);
  m->fp_rate = m->fall_out = Ratio(fp, tn + fp);
  m->fn_rate = Ratio(fn, tp + fn);
  // With no predicted positives, precision is 0, so fdr becomes 1.
  m->fdr = 1 - m->precision;
  m->ccr = m->bac = (m->specificity + m->sensitivity) / 2;
  m->g_mean = sqrt(m->specificity * m->sensitivity);
  m->f_measure = m->f1_score = F1(m->sensitivity, m->precision);
  scalar product = (tp + fn) * (tp + fp) * (tn + fp) * (tn + fn);
  // An empty row or column of the two-class table makes the product 0, and then the MCC is 0.
  // Example: tp 5, fn 1, fp 2, tn 4 give (20 - 2) / sqrt(6*7*6*5) = 18 / 35.5 = 0.507.
  m->mcc_2class = m->cc = product > 0 ? (tn * tp - fp * fn) / sqrt(product) : 0;
  m->informedness = m->specificity + m->sensitivity - 1;
  m->markedness = m->npv + m->precision - 1;
  scalar sum = m->sensitivity + m->precision + m->specificity + m->npv;
  m->acp = sum > 0 ? sum / 4 : 0;
  // ac rescales the mean of the four rates from [0, 1] to [-1, 1]; a zero sum gives -1, which
  // matches the formula's value at acp 0.
  m->ac = sum > 0 ? (m->acp - 0.5) * 2 : -1;
  if (out != NULL && title != NULL)
    PrintTwoClassLines(out, title, m);
}

scalar ConfusionEntropy(int **confusion, int classes)
{
  if (classes < 2)
    return 0;
  std::vector<scalar> S(classes, 0);
  scalar total = 0;
  for (int k = 0; k < classes; k++)
    for (int j = 0; j < classes; j++) {
      // S[k] adds row k and column k, so the diagonal cell is counted twice, once as a true and
      // once as a predicted entry.
      S[k] += confusion[k][j] + confusion[j][k];
      total += confusion[k][j];
    }
  if (total <= 0)
    return 0;
  // Normalising by log(2(classes - 1)) keeps each class's entropy term within [0, 1]; the classes
  // < 2 exit above keeps this log positive.
  scalar log_base = log(2.0 * (classes - 1));
  // q[j][k] = [j][k] / S_k; a class with S_k = 0 has only empty cells.
  auto h = [&](int j, int k) {
    if (S[k] <= 0)
      return 0.0;
    scalar q = confusion[j][k] / S[k];
    // Values of q near 0 are dropped, because q log q tends to 0.
    return q <= 1e-6 ? 0.0 : -q * log(q) / log_base;
  };
  scalar cen = 0;
  for (int k = 0; k < classes; k++) {
    if (S[k] <= 0)
      continue;
    scalar cen_k = 0;
    for (int l = 0; l < classes; l++)
      if (l != k)
        cen_k += h(k, l) + h(l, k);
    // Each cell lies in one row and one column, so the weights S_k / (2 total) sum to 1 across
    // classes.
    cen += S[k] / (2 * total) * cen_k;
  }
  return cen;
}
