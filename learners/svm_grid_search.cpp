// Choice of the support vector machine's kernel, C and gamma by k-fold
// cross-validation over a fixed grid.
#include <cstdio>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "data/resampling.h"
#include "learners/cross_validation_sets.h"
#include "learners/learner_helpers.h"
#include "learners/svm.h"
#include "learners/tuned_settings.h"

// One candidate the search trains and judges. A linear point carries the caller's gamma unchanged,
// since only its kernel code and C are meant to differ between linear points.
struct t_GridPoint {
  int kernel;
  scalar gamma, C;
};

// Three values of C and six of gamma. A numeric kernel gets 6 × 3 = 18 RBF points plus 3 linear
// ones, 21 in all. A sequence kernel gets 3.
static const scalar grid_C[] = {0.1, 1, 10};
static const scalar grid_gamma[] = {0.0001, 0.001, 0.01, 0.1, 1, 10};

// RBF over gamma (outer) and C (inner), then linear over C. A sequence
// kernel keeps its settings and only C is searched.
static std::vector<t_GridPoint> Grid(const t_Parameters *p)
{
  std::vector<t_GridPoint> grid;
  // Codes from kWD up are the sequence kernels. Each point keeps the caller's gamma and kernel
  // code, so only C varies.
  if (p->kernel_type >= kWD) {
    for (scalar C : grid_C)
      grid.push_back({p->kernel_type, p->gamma, C});
    return grid;
  }
  for (scalar gamma : grid_gamma)
    for (scalar C : grid_C)
      grid.push_back({RBF, gamma, C});
  for (scalar C : grid_C)
    grid.push_back({LINEAR, p->gamma, C});
  return grid;
}

static const char *GridKernelName(int kernel)
{
  // Progress lines name the two numeric grid kernels in capitals. Any other code prints as the
  // model file writes it, e.g. "wd".
  return kernel == RBF ? "RBF" : kernel == LINEAR ? "Linear" : KernelName(kernel);
}

// Validates fold f of the working set against a machine trained on the
// other folds, into the confusion cells.
static void ValidateFold(const t_Parameters *p, t_InstanceSubset *w, const t_Folds &folds,
                         int f, const int *mask, int d, int classes, int minority,
                         std::vector<int> *cells)
{
  // training holds the working set outside fold f. x and labels point into it until undersampling
  // swaps in kept copies.
  t_InstanceSubset training;
  GatherTrainingFold(w, folds, f, &training);
  scalar **x = training.x.data();
  int *labels = training.labels.data(), m = training.n();
  scalar **kept_x = NULL;
  int *kept_labels = NULL;
  // The undersampled copies are allocated here and released at the end of this call.
  // training.Index() still comes from the gathered fold, and CheckSearch has already stopped
  // sparse data combined with undersampling.
  if (UndersampledFolds(p, classes)) {
    TemporalUndersampleDataForTraining(x, m, classes, labels, (int)p->random_undersampling_ratio,
                                       &kept_x, &kept_labels, &m, minority);
    x = kept_x;
    labels = kept_labels;
  }
  // selection is NULL, so every kept instance trains. If m were 0, svm would be NULL, and the
  // first SupportVectorMachineOutput would stop the run.
  t_SVM *svm = TrainSupportVectorMachine(p, x, mask, m, labels, d, NULL, training.Index());
  for (int v : FoldMembers(folds, f)) {
    int predicted = SupportVectorMachineOutput(svm, w->x[v], d, mask, w->sparse ? w->index[v] : NULL);
    // Predictions outside 0..classes-1 are not counted. cells is row-major by true label, e.g.
    // with 3 classes, true 2 and predicted 1 land in cell 2·3+1 = 7.
    if (predicted >= 0 && predicted < classes)
      (*cells)[w->labels[v] * classes + predicted]++;
  }
  FreeSupportVectorMachine(&svm);
  if (kept_x != NULL) {
    FreeMemory((void **)&kept_x);
    FreeIntegerVector(&kept_labels);
  }
}

static void CheckSearch(const t_Parameters *p, int classes, const t_InstanceSubset *w,
                        const int *mask, int d)
{
  // Every check runs before any fold is drawn or machine trained.
  CheckMeasure(p, classes);
  CheckFoldCount(p->cv_folds, w->n());
  if (UndersampledFolds(p, classes) && w->sparse)
    OnErrorExit(NOT_IMPLEMENTED, "Temporal undersampling for training with sparse data");
  bool any = false;
  for (int j = 0; j < d && !any; j++)
    any = mask == NULL || mask[j] != 0;
  if (!any)
    OnErrorExit(INVALID_ARGUMENTS, "CrossValidatedParametersSupportVectorMachine: no input used");
}

static void CheckSampling(const t_Parameters *p, int **index)
{
  if (index == NULL || p->cv_sampling_size <= 0)
    return;
  if (p->cv_sampling == cvsKMeans)
    OnErrorExit(INVALID_ARGUMENTS, "K-Means sampling for sparse data is not adequate");
  if (p->cv_sampling == cvsStratified)
    OnErrorExit(NOT_IMPLEMENTED, "Stratified sampling for sparse data");
}

static void SearchGrid(const t_Parameters *p, t_InstanceSubset *w, const int *mask, int d,
                       int classes, int minority, t_TunedSettings *chosen_settings)
{
  CheckSearch(p, classes, w, mask, d);
  int n = w->n(), F = p->cv_folds;
  // Every point of the grid is judged on the same folds.
  t_Folds folds =
    CrossValidationFolds(p, w->x.data(), w->Index(), w->labels.data(), n, d, classes, F);
  // With undersampled folds the minority given to each fold comes from FoldMinority over the
  // working set. The measure below still receives the caller's minority.
  int fold_minority = UndersampledFolds(p, classes) ? FoldMinority(w, minority) : minority;
  std::vector<t_GridPoint> grid = Grid(p);
  // The first point whose measure exceeds -1 is taken. If none does, chosen stays grid[0].
  scalar best = -1;
  t_GridPoint chosen = grid[0];
  for (const t_GridPoint &point : grid) {
    // Each trial starts from the caller's settings and overrides only kernel, gamma and C, so
    // other tuned values reach training unchanged.
    t_TunedSettings at_point = *chosen_settings;
    at_point.kernel_type = point.kernel;
    at_point.gamma = point.gamma;
    at_point.svm_c = point.C;
    const t_Parameters trial = WithTunedSettings(p, at_point);
    if (p->verbose > 2)
      fprintf(p->out_file, "Kernel = %d\tC = %lf\tgamma = %lf\t", point.kernel, point.C,
              point.gamma);
    // Folds train apart; undersampled ones draw in fold order, one at a time.
    std::vector<std::vector<int>> fold_cells(F, std::vector<int>((size_t)classes * classes, 0));
#pragma omp parallel for schedule(dynamic, 1) if (!UndersampledFolds(p, classes))
    // Each fold writes only its own cells vector, so parallel folds share no counter.
    for (int f = 0; f < F; f++)
      ValidateFold(&trial, w, folds, f, mask, d, classes, fold_minority, &fold_cells[f]);
    // The per-fold matrices add up to one confusion matrix over every validated instance. It is
    // measured once per point, not averaged per fold.
    std::vector<int> cells((size_t)classes * classes, 0);
    for (const std::vector<int> &fold : fold_cells)
      for (size_t c = 0; c < cells.size(); c++)
        cells[c] += fold[c];
    scalar value = MeasureOf(p, cells, classes, n, minority);
    // Because the comparison is strict, a tie keeps the earlier point: smaller gamma first, then
    // smaller C, and any RBF point before a linear one.
    if (value > best) {
      best = value;
      chosen = point;
    }
    if (p->show_progress > 0)
      printf("%s: %lf\tKernel: %s\tC: %4.1lf\tGamma: %7.4lf\n", MeasureName(p), value,
             GridKernelName(point.kernel), point.C, point.gamma);
  }
  // Only these three fields change. A linear winner leaves gamma at the caller's value.
  chosen_settings->kernel_type = chosen.kernel;
  chosen_settings->gamma = chosen.gamma;
  chosen_settings->svm_c = chosen.C;
  if (p->verbose > 2)
    fprintf(p->out_file, "Best parameters (%s: %lf): Kernel = %d\tC = %lf\tGamma = %lf\n",
            MeasureName(p), best, chosen.kernel, chosen.C, chosen.gamma);
  if (p->show_progress > 0) {
    // The line names the measure that judged the grid ("Kappa" by default).
    const char *format = "Best parameters. %s %lf\tKernel: %s\tC: %4.1lf\tGamma: %7.4lf\n";
    printf(format, MeasureName(p), best, GridKernelName(chosen.kernel), chosen.C, chosen.gamma);
    fprintf(p->out_file, format, MeasureName(p), best, GridKernelName(chosen.kernel), chosen.C,
            chosen.gamma);
  }
}

void CrossValidatedParametersSupportVectorMachine(const t_Parameters *p, scalar **x, int n,
                                                  const int *labels, const int *mask, int d,
                                                  int classes, int minority,
                                                  const int *selection, int **index,
                                                  t_TunedSettings *chosen)
{
  // A sequence kernel's settings stand unless its C is to be searched.
  if (p->kernel_type >= kWD && !p->cv_with_string_kernel)
    return;
  // CheckSampling acts only on sparse rows with a positive sampling size.
  CheckSampling(p, index);
  t_InstanceSubset w;
  scalar **copies;
  int copies_n;
  // DrawWorkingSet fills w and may allocate copies_n rows in copies. These outlive the search and
  // are freed here when present.
  DrawWorkingSet(p, x, n, labels, index, selection, classes, d, &w, &copies, &copies_n);
  SearchGrid(p, &w, mask, d, classes, minority, chosen);
  if (copies != NULL)
    FreeScalarMatrix(&copies, copies_n);
}
