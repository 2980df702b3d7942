// The single-label test report: one block of "@" lines per enabled learner.
#include "learners/test_report.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "core/errors.h"
#include "core/memory.h"
#include "learners/knn.h"
#include "learners/learner.h"
#include "learners/roc_area.h"

struct t_ReportSlot {
  const char *title;
  bool t_Parameters::*enabled;
  const char *training_title;
};

// Slots 0 to 9 are the learner kinds, 10 to 15 the external learners.
static const t_ReportSlot report_slots[REPORT_SLOTS] = {
  {"SVM", &t_Parameters::evaluate_with_svm, "SVM Training"},
  {"k-NN", &t_Parameters::evaluate_with_knn, "k-NN Training"},
  {"C4.5", &t_Parameters::evaluate_with_c45, "C4.5 Training"},
  {"ELM", &t_Parameters::evaluate_with_elm, "ELM Training"},
  {"MLP", &t_Parameters::evaluate_with_mlp, "MLP Training"},
  {"NBC", &t_Parameters::evaluate_with_nbc, "NBC Training"},
  {"DT", &t_Parameters::evaluate_with_dt, "DT training"},
  {"IBT", &t_Parameters::evaluate_with_ibt, "IBT training"},
  {"OVO", &t_Parameters::evaluate_with_ovo, "OVO training"},
  {"RF", &t_Parameters::evaluate_with_rf, "RF training"},
  {"Random Forest", &t_Parameters::evaluate_with_random_forest, "Random Forest Training"},
  {"XGBoost", &t_Parameters::evaluate_with_xgboost, "XGboost Training"},
  {"Naïve Bayes", &t_Parameters::evaluate_with_naive_bayes, "Naïve Bayes Training"},
  {"Deep Learning", &t_Parameters::evaluate_with_deep_learning, "Deep Learning Training"},
  {"Decision Tree", &t_Parameters::evaluate_with_decision_tree, "Decision Tree Training"},
  {"PLS-DA", &t_Parameters::evaluate_with_pls_da, "PLS-DA Training"},
};

// The sets and settings of one report.
struct t_ReportData {
  scalar **x, **tx;
  const int *labels, *tlabels;
  int n, m, d, classes, positive;
  const int *mask, *selection;
  cachecell **lists;
  int **index, **test_index;
};

static void EndBlock(const t_Parameters *p)
{
  if (p->show_progress > 0)
    printf("@ok\n");
  if (p->time_all)
    fprintf(stderr, "@ok\n");
  fprintf(p->out_file, "@ok\n");
  fflush(stdout);
  fflush(stderr);
  fflush(p->out_file);
}

static void WritePredictions(const t_Parameters *p, const t_ReportData *r, int kind,
                             t_Learner learner, const char *path)
{
  FILE *f = fopen(path, "w");
  if (f == NULL)
    OnErrorExit(FILE_ERROR, "Cannot open file for testing instances output");
  for (int i = 0; i < r->m; i++)
    fprintf(f, "%d\n",
            SingleClassifierOutput(p, kind, r->tx[i], r->d, r->classes,
                                   r->test_index != NULL ? r->test_index[i] : NULL, r->mask, r->x,
                                   r->n, r->labels, r->selection, learner, r->tlabels[i],
                                   r->lists, i, r->index));
  fclose(f);
}

// The two-class areas and the margins, for learners that give scores and margins.
static void ReportScoresAndMargins(t_Parameters *p, const t_ReportData *r, int kind,
                                   const t_Learner *learner, const std::string &title,
                                   t_Measures *measures)
{
  // A one-versus-one coder gives neither.
  if (kind == clOVO || p->minimum_information || r->index != NULL)
    return;
  if (r->classes == 2 && p->obtain_auc) {
    measures->auroc = SingleClassifierAUROC(p, kind, r->x, r->n, r->labels, r->tx, r->m,
                                            r->tlabels, r->positive, r->d, r->classes, false,
                                            learner, true, p->out_file, r->test_index, r->index,
                                            r->selection, r->mask, NULL, NULL);
    fprintf(p->out_file, "@%s auROC: %lf\n", title.c_str(), measures->auroc);
  }
  if (p->evaluate_margin) {
    scalar minimum;
    scalar average = SingleClassifierDatasetMargin(p, kind, r->x, r->n, r->labels, r->tx, r->m,
                                                   r->tlabels, r->d, r->classes, r->mask,
                                                   &minimum, learner, NULL, r->selection);
    fprintf(p->out_file, "@%s Average margin: %lf\n", title.c_str(), average);
    fprintf(p->out_file, "@%s Minimum margin: %lf\n", title.c_str(), minimum);
  }
}

static void EvaluateLearner(t_Parameters *p, const t_ReportData *r, int kind,
                            const std::string &title, int **test_confusion,
                            int **training_confusion, t_Measures *record,
                            const char *predictions)
{
  const t_ReportSlot &slot = report_slots[kind];
  time_t start = time(NULL);
  if (p->show_progress > 2)
    printf("Training and evaluating %s\n", title.c_str());
  fflush(stdout);
  t_Learner learner = {};
  t_Measures test_measures = {}, training_measures = {};
  SingleClassifierEvaluation(p, r->tx, r->m, r->tlabels, r->x, r->n, r->labels, r->mask, r->d,
                             r->selection, p->cv_hyperparameters_for_testing, r->classes, kind,
                             &learner, r->positive, test_confusion, training_confusion,
                             &test_measures, &training_measures, p->out_file, title.c_str(),
                             slot.training_title, r->lists, r->test_index, r->index);
  if (kind == clkNN && (p->cv_hyperparameters_for_testing || p->cv_k_for_testing))
    fprintf(p->out_file, "@CV k: %d\n", p->k);
  ReportScoresAndMargins(p, r, kind, &learner, title, &test_measures);
  fprintf(p->out_file, "%s evaluation time: %ld\n", title.c_str(), (long)(time(NULL) - start));
  EndBlock(p);
  if (record != NULL)
    *record = test_measures;
  if (predictions != NULL)
    WritePredictions(p, r, kind, learner, predictions);
  SingleClassifierFree(p, &learner, kind, r->classes, r->d);
}

static std::string SlotTitle(const char *prefix, int slot)
{
  if (prefix == NULL)
    return report_slots[slot].title;
  return std::string(prefix) + " " + report_slots[slot].title;
}

void TestAllClassifiers(t_Parameters *p, scalar **x, int n, const int *labels, int classes,
                        scalar **tx, int m, const int *tlabels, int d, const int *mask,
                        const int *selection, const char *files_prefix, int positive,
                        bool training_evaluation, t_Measures *measures, const char *predictions,
                        cachecell **lists, int **index, int **test_index,
                        const char *title_prefix)
{
  (void)files_prefix;  // names the files of the external learners
  t_ReportData r = {x, tx, labels, tlabels, n, m, d, classes, positive, mask, selection, lists,
                    index, test_index};
  int **test_confusion = NULL, **training_confusion = NULL;
  AllocateIntegerMatrix(&test_confusion, classes, classes);
  if (training_evaluation)
    AllocateIntegerMatrix(&training_confusion, classes, classes);
  for (int slot = 0; slot < REPORT_SLOTS; slot++) {
    std::string title = SlotTitle(title_prefix, slot);
    if (!(p->*report_slots[slot].enabled)) {
      if (p->show_progress > 2)
        printf("NOT evaluating %s\n", title.c_str());
      continue;
    }
    if (slot >= LEARNER_KINDS) {
      std::string message = "External learner " + title + " is not available yet";
      OnErrorExit(NOT_IMPLEMENTED, message.c_str());
    }
    EvaluateLearner(p, &r, slot, title, test_confusion, training_confusion,
                    measures != NULL ? &measures[slot] : NULL, predictions);
  }
  if (test_confusion != NULL)
    FreeIntegerMatrix(&test_confusion, classes);
  if (training_confusion != NULL)
    FreeIntegerMatrix(&training_confusion, classes);
}
