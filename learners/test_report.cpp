// The single-label test report: one block of "@" lines per enabled learner.
#include "learners/test_report.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/output_files.h"
#include "learners/c45.h"
#include "learners/decision_tree.h"
#include "learners/exact_areas.h"
#include "learners/external_learners.h"
#include "learners/knn.h"
#include "learners/learner.h"
#include "learners/precision_recall_area.h"
#include "learners/roc_area.h"

// What a learner adds to its block: lines written after its measures (the
// tuned k of k-NN, a printed tree) and the size of its model. Either may be
// absent.
typedef void (*t_ReportLines)(const t_Parameters *p, t_Learner learner, const char *title);

struct t_ReportSlot {
  const char *title;
  bool t_Parameters::*enabled;
  const char *training_title;
  t_ReportLines after_measures;
  t_ReportLines model_size;
};

// The k the trained learner uses: the one a cross-validation chose (asked
// for by "Cross-validate hyper-parameters for testing" or "Cross-validate k
// for testing", or because "k-NN k" is below 1), or the k that MSS, RNN and
// IB3 set for every k-NN of the run (the echo shows the "k-NN k" of the file).
static void ReportCrossValidatedK(const t_Parameters *p, t_Learner learner, const char *title)
{
  if (p->cv_hyperparameters_for_testing || p->cv_k_for_testing || p->k < 1)
    fprintf(p->out_file, "@CV k: %d\n", learner.knn != NULL ? learner.knn->k : p->k);
  else if ((p->is_algorithm == iMSS || p->is_algorithm == iRNN || p->is_algorithm == iIB3) &&
           learner.knn != NULL)
    fprintf(p->out_file, "@%s k used: %d\n", title, learner.knn->k);
}

// The C4.5 tree between two rules, when trees are printed.
static void PrintC45Tree(const t_Parameters *p, t_Learner learner, const char *title)
{
  (void)title;
  if (!p->dt_print_tree)
    return;
  PrintRule(p->out_file, 23);
  fputs(" C4.5 DECISION TREE ", p->out_file);
  PrintRule(p->out_file, 21);
  fputs("\n", p->out_file);
  PrintTree(p->out_file, learner.tree);
  PrintRule(p->out_file, 64);
  fputs("\n", p->out_file);
}

static void ReportC45Size(const t_Parameters *p, t_Learner learner, const char *title)
{
  (void)title;
  fprintf(p->out_file, "@C4.5 Nodes: %d\n", TreeSize(learner.tree));
}

static void ReportTreeSize(const t_Parameters *p, t_Learner learner, const char *title)
{
  fprintf(p->out_file, "@%s Nodes: %d\n", title, CountDTNodes(learner.dt));
}

// Slots 0 to 9 are the learner kinds, 10 to 15 the external learners.
static const t_ReportSlot report_slots[REPORT_SLOTS] = {
  {"SVM", &t_Parameters::evaluate_with_svm, "SVM Training", NULL, NULL},
  {"k-NN", &t_Parameters::evaluate_with_knn, "k-NN Training", ReportCrossValidatedK, NULL},
  {"C4.5", &t_Parameters::evaluate_with_c45, "C4.5 Training", PrintC45Tree, ReportC45Size},
  {"ELM", &t_Parameters::evaluate_with_elm, "ELM Training", NULL, NULL},
  {"MLP", &t_Parameters::evaluate_with_mlp, "MLP Training", NULL, NULL},
  {"NBC", &t_Parameters::evaluate_with_nbc, "NBC Training", NULL, NULL},
  {"DT", &t_Parameters::evaluate_with_dt, "DT Training", NULL, ReportTreeSize},
  {"IBT", &t_Parameters::evaluate_with_ibt, "IBT Training", NULL, ReportTreeSize},
  {"OVO", &t_Parameters::evaluate_with_ovo, "OVO Training", NULL, NULL},
  {"RF", &t_Parameters::evaluate_with_rf, "RF Training", NULL, NULL},
  {"Random Forest", &t_Parameters::evaluate_with_random_forest, "Random Forest Training", NULL,
   NULL},
  {"XGBoost", &t_Parameters::evaluate_with_xgboost, "XGBoost Training", NULL, NULL},
  {"Naïve Bayes", &t_Parameters::evaluate_with_naive_bayes, "Naïve Bayes Training", NULL, NULL},
  {"Deep Learning", &t_Parameters::evaluate_with_deep_learning, "Deep Learning Training", NULL,
   NULL},
  {"Decision Tree", &t_Parameters::evaluate_with_decision_tree, "Decision Tree Training", NULL,
   NULL},
  {"PLS-DA", &t_Parameters::evaluate_with_pls_da, "PLS-DA Training", NULL, NULL},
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

static void WritePredictions(const t_ReportData *r, const std::vector<t_Outcome> &outcomes,
                             const char *path)
{
  FILE *f = CreateOutputFile(path);
  for (int i = 0; i < r->m; i++)
    fprintf(f, "%d\n", outcomes[i].predicted);
  CloseOutputFile(f, path);
}

// Whether a block carries areas and margins: a one-versus-one coder gives
// neither scores nor margins.
static bool ScoresAndMargins(const t_Parameters *p, const t_ReportData *r, int kind)
{
  return kind != clOVO && !p->minimum_information && r->index == NULL;
}

static bool WantsAreas(const t_Parameters *p, const t_ReportData *r, int kind)
{
  return ScoresAndMargins(p, r, kind) && r->classes == 2 && p->obtain_auc;
}

static bool WantsMargins(const t_Parameters *p, const t_ReportData *r, int kind)
{
  return ScoresAndMargins(p, r, kind) && p->evaluate_margin;
}

// The areas of the scores' lists: the toolkit's "auROC" and "auPRC" lines,
// then the exact area under the ROC curve and the average precision (left
// out when they are not defined: no positive, or no negative for the ROC).
static void WriteAreas(t_Parameters *p, const t_ReportData *r, scalar *positive_scores,
                       scalar *negative_scores, int kind, const std::string &title,
                       t_Measures *measures)
{
  int P = (int)std::count(r->tlabels, r->tlabels + r->m, r->positive), N = r->m - P;
  measures->auroc = SingleClassifierAUROC(p, kind, r->x, r->n, r->labels, r->tx, r->m, r->tlabels,
                                          r->positive, r->d, r->classes, false, NULL, true,
                                          p->out_file, r->test_index, r->index, r->selection,
                                          r->mask, positive_scores, negative_scores);
  fprintf(p->out_file, "@%s auROC: %lf\n", title.c_str(), measures->auroc);
  measures->auprc = SingleClassifierAUPRC(p, kind, r->tx, r->m, r->tlabels, r->x, r->n, r->labels,
                                          r->d, r->positive, false, NULL, p->out_file, r->classes,
                                          r->test_index, r->index, r->mask, r->selection,
                                          positive_scores, negative_scores);
  fprintf(p->out_file, "@%s auPRC: %lf\n", title.c_str(), measures->auprc);
  measures->exact_auroc = ExactAUROC(positive_scores, P, negative_scores, N);
  if (P > 0 && N > 0)
    fprintf(p->out_file, "@%s Exact auROC: %.15g\n", title.c_str(), measures->exact_auroc);
  measures->average_precision = AveragePrecision(positive_scores, P, negative_scores, N);
  if (P > 0)
    fprintf(p->out_file, "@%s Average precision: %.15g\n", title.c_str(),
            measures->average_precision);
}

// The areas of a learner's scores, kept by its classification of the test set.
static void ReportAreas(t_Parameters *p, const t_ReportData *r, int kind,
                        const std::vector<t_Outcome> &outcomes, const std::string &title,
                        t_Measures *measures)
{
  if (!WantsAreas(p, r, kind))
    return;
  std::vector<scalar> positive_scores, negative_scores;
  positive_scores.reserve(r->m + 1);  // an empty list still has an address
  negative_scores.reserve(r->m + 1);
  for (int i = 0; i < r->m; i++)
    (r->tlabels[i] == r->positive ? positive_scores : negative_scores).push_back(outcomes[i].score);
  WriteAreas(p, r, positive_scores.data(), negative_scores.data(), kind, title, measures);
}

// The average and the smallest margin, summed in test order.
static void ReportMargins(t_Parameters *p, const t_ReportData *r, int kind,
                          const std::vector<t_Outcome> &outcomes, const std::string &title)
{
  if (!WantsMargins(p, r, kind))
    return;
  scalar sum = 0, minimum = 1e21;
  for (int j = 0; j < r->m; j++) {
    if (outcomes[j].margin < minimum)
      minimum = outcomes[j].margin;
    sum += outcomes[j].margin;
  }
  scalar average = r->m > 0 ? sum / r->m : 0;
  fprintf(p->out_file, "@%s Average margin: %lf\n", title.c_str(), average);
  fprintf(p->out_file, "@%s Minimum margin: %lf\n", title.c_str(), minimum);
}

// One classification of the test set serves the measures, the areas, the
// margins and the predictions file.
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
  std::vector<t_Outcome> outcomes(r->m);
  t_KeptOutcomes keep = {outcomes.data(), WantsAreas(p, r, kind), WantsMargins(p, r, kind)};
  // "Cross-validate k for testing" searches the k of k-NN alone.
  bool search = p->cv_hyperparameters_for_testing || (kind == clkNN && p->cv_k_for_testing);
  SingleClassifierEvaluationKeeping(p, r->tx, r->m, r->tlabels, r->x, r->n, r->labels, r->mask,
                                    r->d, r->selection, search,
                                    r->classes, kind, &learner, r->positive, test_confusion,
                                    training_confusion, &test_measures, &training_measures,
                                    p->out_file, title.c_str(), slot.training_title, r->lists,
                                    r->test_index, r->index, &keep);
  if (slot.after_measures != NULL)
    slot.after_measures(p, learner, title.c_str());
  ReportAreas(p, r, kind, outcomes, title, &test_measures);
  if (slot.model_size != NULL)
    slot.model_size(p, learner, title.c_str());
  ReportMargins(p, r, kind, outcomes, title);
  fprintf(p->out_file, "%s evaluation time: %ld\n", title.c_str(), (long)(time(NULL) - start));
  EndBlock(p);
  if (record != NULL)
    *record = test_measures;
  if (predictions != NULL)
    WritePredictions(r, outcomes, predictions);
  SingleClassifierFree(p, &learner, kind, r->classes, r->d);
}

// The two-class measures of a [true][predicted] matrix.
static void ReportTwoClassMeasures(const t_Parameters *p, int **confusion, int positive,
                                   const char *title, t_Measures *measures)
{
  int other = (positive + 1) % 2;
  PrintTwoClassMeasures(p->out_file, title, measures, confusion[positive][positive],
                        confusion[other][other], confusion[other][positive],
                        confusion[positive][other]);
}

// An external learner's block: its measures from the confusion matrix, the
// areas from its scores, its margins; with training_evaluation the learner
// trained again and tested on the training set. The areas are left out when
// the learner's route gives no scores.
static void EvaluateExternalLearner(t_Parameters *p, const t_ReportData *r, int slot,
                                    const std::string &title, const char *files_prefix,
                                    int **confusion, bool training_evaluation,
                                    t_Measures *record, scalar *positive_scores,
                                    scalar *negative_scores)
{
  int type = slot - LEARNER_KINDS;
  time_t start = time(NULL);
  if (p->show_progress > 2)
    printf("Training and evaluating %s\n", title.c_str());
  fflush(stdout);
  if (!ExternalLearnerGivesScores(p, type))
    positive_scores = negative_scores = NULL;
  scalar average_margin = 0, minimum_margin = 0;
  GetExternalClassifierConfusionMatrix(p, type, r->tx, r->m, r->tlabels, r->selection, r->mask,
                                       r->classes, r->d, r->x, r->n, r->labels, r->test_index,
                                       r->index, confusion, files_prefix, &average_margin,
                                       &minimum_margin, NULL, r->positive, positive_scores,
                                       negative_scores);
  t_Measures measures = {};
  PrintMulticlassMeasures(confusion, r->classes, r->m, p->out_file, title.c_str(), &measures);
  if (r->classes == 2) {
    ReportTwoClassMeasures(p, confusion, r->positive, title.c_str(), &measures);
    if (p->obtain_auc && !p->minimum_information && positive_scores != NULL)
      WriteAreas(p, r, positive_scores, negative_scores, -1, title, &measures);
  }
  fprintf(p->out_file, "@%s Average margin: %lf\n", title.c_str(), average_margin);
  fprintf(p->out_file, "@%s Minimum margin: %lf\n", title.c_str(), minimum_margin);
  if (training_evaluation) {
    const char *training_title = report_slots[slot].training_title;
    t_Measures training_measures = {};
    GetExternalClassifierConfusionMatrix(p, type, r->x, r->n, r->labels, r->selection, r->mask,
                                         r->classes, r->d, r->x, r->n, r->labels, r->index,
                                         r->index, confusion, files_prefix, NULL, NULL, NULL,
                                         r->positive, NULL, NULL);
    PrintMulticlassMeasures(confusion, r->classes, r->n, p->out_file, training_title,
                            &training_measures);
    if (r->classes == 2)
      ReportTwoClassMeasures(p, confusion, r->positive, training_title, &training_measures);
  }
  fprintf(p->out_file, "%s evaluation time: %ld\n", title.c_str(), (long)(time(NULL) - start));
  EndBlock(p);
  if (record != NULL)
    *record = measures;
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
  t_ReportData r = {x, tx, labels, tlabels, n, m, d, classes, positive, mask, selection, lists,
                    index, test_index};
  int **test_confusion = NULL, **training_confusion = NULL;
  // The table is classes x classes: a header announcing many classes would
  // ask for gigabytes.
  std::string table = "TestAllClassifiers: contingency table of " + std::to_string(classes) +
                      " x " + std::to_string(classes) + " classes";
  CheckMemoryRequest((training_evaluation ? 2.0 : 1.0) * classes * (double)classes * sizeof(int),
                     table.c_str());
  AllocateIntegerMatrix(&test_confusion, classes, classes);
  if (training_evaluation)
    AllocateIntegerMatrix(&training_confusion, classes, classes);
  scalar *positive_scores = NULL, *negative_scores = NULL;
  for (int slot = 0; slot < REPORT_SLOTS; slot++) {
    std::string title = SlotTitle(title_prefix, slot);
    if (!(p->*report_slots[slot].enabled)) {
      if (p->show_progress > 2)
        printf("NOT evaluating %s\n", title.c_str());
      continue;
    }
    t_Measures *record = measures != NULL ? &measures[slot] : NULL;
    if (slot < LEARNER_KINDS) {
      EvaluateLearner(p, &r, slot, title, test_confusion, training_confusion, record,
                      predictions);
      continue;
    }
    // The external learners hand their scores back in two buffers.
    if (positive_scores == NULL && classes == 2 && m > 0 && p->obtain_auc) {
      positive_scores = AllocateScalarVector(m, "TestAllClassifiers: sc_pos");
      negative_scores = AllocateScalarVector(m, "TestAllClassifiers: sc_neg");
    }
    EvaluateExternalLearner(p, &r, slot, title, files_prefix, test_confusion,
                            training_evaluation, record, positive_scores, negative_scores);
  }
  if (positive_scores != NULL) {
    FreeScalarVector(&positive_scores);
    FreeScalarVector(&negative_scores);
  }
  if (test_confusion != NULL)
    FreeIntegerMatrix(&test_confusion, classes);
  if (training_confusion != NULL)
    FreeIntegerMatrix(&training_confusion, classes);
}
