// Corrections and refusals of combinations of settings, applied in this order
// once every key has been read. Notices go to standard output; the lines that
// document a correction go to the output file; refusals end the run.
#include <climits>
#include <cstdio>

#include "catalogue.h"
#include "errors.h"

static void Notice(const char *text)
{
  printf("%s\n", text);
}

// Negative indices are implied by any of four settings, the memetic mutation counting only above
// 1e-6; they end the run only for cooperative coevolution selecting per label.
static void RefuseNegativeIndicesWithPartialSelection(const t_Parameters *p)
{
  bool negative = p->ml_cc_allow_negative_index || p->ml_cc_memetic_mutation > 1e-6 ||
                  p->ml_cc_local_optimization_best ||
                  p->ml_cc_memetic_mutation_subpopulations != 0;
  if (negative && p->ml_instance_selection == misCooperativeCoevolution && p->ml_is_per_label)
    OnErrorExit(INVALID_ARGUMENTS,
                "Partial cooperative selection cannot evolve with negative subpopulations");
}

static void SetKForNeighbourhoodSelectors(t_Parameters *p)
{
  // MSS, RNN and IB3 always run with k = 1, whatever was read; PSA refuses k of 1 or -1, and every
  // other selector keeps its k.
  if (p->is_algorithm == iMSS || p->is_algorithm == iRNN || p->is_algorithm == iIB3) {
    fprintf(p->out_file, "k set to 1\n");
    p->k = 1;
  } else if (p->is_algorithm == iPSA && (p->k == 1 || p->k == -1)) {
    OnErrorExit(INVALID_ARGUMENTS, "Bad k for PSA");
  }
}

static void RequireStrataForHugeData(const t_Parameters *p)
{
  if (p->huge_dataset && !p->external_partitioning_approach)
    OnErrorExit(INVALID_ARGUMENTS, "Huge dataset must be stratified");
}

// The weight update is the one the boosting-based search itself reads,
// "Boosting-Based IS ensemble method" (its NoBoost leaves the weights as
// they are); "Ensemble method" belongs to the ensembles of the democratic
// selection.
static void CheckBoostBasedSelection(t_Parameters *p)
{
  if (p->is_algorithm != iBoostBased)
    return;
  int m = p->boost_is_ensemble_method;
  // Eight weight updates pass; FloatBoost then searches with SFFS and ReweightBoost with SFS,
  // while the other six keep the search heuristic that was read.
  if (m != emNoBoost && m != emAdaBoost && m != emWagging && m != emGentleBoost &&
      m != emMadaBoost && m != emReweightBoost && m != emMultiBoost && m != emFloatBoost)
    OnErrorExit(INVALID_ARGUMENTS,
                "Boost based instance selection only implemented for AdaBoost, FloatBoost or "
                "MultiBoost");
  if (m == emFloatBoost)
    p->search_heuristic = hsSFFS;
  else if (m == emReweightBoost)
    p->search_heuristic = hsSFS;
}

static void WarnMultiSelectionWithOneNeighbour(const t_Parameters *p)
{
  if (p->k == 1 && p->multi_selection && !p->evolutionary_local_k_is)
    Notice("WARNING: With k=1 multi-instance selection MIGHT make no sense");
}

static void WarnInputsFirstIgnored(const t_Parameters *p)
{
  if (p->rnn_isfs_mutation > 0 && p->isfs_inputs_first && p->isfs_mutation_random_order)
    Notice("Inputs first IGNORED if random order");
}

static void MultiSelectionForEvolvedK(t_Parameters *p)
{
  // This runs before the evolutionary local k setup, which clears multi-selection again when
  // evolutionary local k is also on.
  if (p->de_multi_is_and_k)
    p->multi_selection = true;
}

static void SetUpEvolutionaryLocalK(t_Parameters *p)
{
  if (!p->evolutionary_local_k)
    return;
  // With evolutionary local k, sampling, instance and feature selection, strata and
  // multi-selection are all switched off; bootstrap and .632 estimates get 2 folds, leave-one-out
  // and resubstitution skip re-evaluating individuals each generation, and memetic mutation is
  // refused under CHC and the steady-state algorithm.
  p->random_sampling = false;
  p->instance_selection = false;
  p->external_partitioning_approach = false;
  p->feature_selection = false;
  p->multi_selection = false;
  int method = p->local_k_error_estimation_method;
  if (method == eeBootstrap || method == eeE632)
    p->folds_for_training_error_estimation = 2;
  if (method == eeLeaveOneOut || method == eeResubstitution)
    p->reevaluate_individuals_each_generation = false;
  if (p->local_k_memetic_mutation_ratio > 0 &&
      (p->evolutionary_scheme == esCHCGA || p->evolutionary_scheme == esSSGA))
    OnErrorExit(INVALID_ARGUMENTS, "No memetic mutation with CHC or SS genetic algorithms");
}

static void SetUpEvolutionaryLocalKWithSelection(t_Parameters *p)
{
  // Running after the local k setup, this clears evolutionary local k only after that setup has
  // already acted on it, so when both flags are read its clearings stay; it also zeroes the six
  // mutation settings. The refusal of optimal with evolutionary local k is reached only when local
  // k with selection is off.
  if (p->evolutionary_local_k_is) {
    p->random_sampling = false;
    p->feature_selection = false;
    p->evolutionary_local_k = false;
    p->add_is_mutation = 0;
    p->rnn_standard_mutation = 0;
    p->mss_mutation = 0;
    p->ib3_mutation = 0;
    p->icf_mutation = 0;
    p->drop3_mutation = 0;
  } else if (p->optimal_local_k && p->evolutionary_local_k) {
    OnErrorExit(INVALID_ARGUMENTS, "Evolutionary and optimal local k incompatible");
  }
}

static void SetUpOptimalLocalK(t_Parameters *p)
{
  if (!p->optimal_local_k)
    return;
  // A zero or negative minimum is refused before any stage is turned off.
  if (p->min_local_k <= 0)
    OnErrorExit(INVALID_ARGUMENTS, "Optimal local k minimum must be at least 1");
  p->populate_for_optimal_k = false;
  p->random_sampling = false;
  p->instance_selection = false;
  p->feature_selection = false;
  p->multi_selection = false;
}

static void RefuseStrataWithDemocracy(const t_Parameters *p)
{
  if (p->external_partitioning_approach && p->democratic_approach)
    OnErrorExit(INVALID_ARGUMENTS, "Stratified and democratic approaches incompatible, choose one");
}

static void NoMarginWeightForAuROC(t_Parameters *p)
{
  if (p->performance_measure == pfauROC && p->local_k_alpha_margin > 0) {
    Notice("For auROC estimation margin weight is set to 0");
    p->local_k_alpha_margin = 0;
  }
}

static void RefuseWeightedSymmetricKNN(const t_Parameters *p)
{
  if (p->symmetric_knn && p->knn_weighted_votes)
    OnErrorExit(INVALID_ARGUMENTS, "Weighted votes and symmetric k-NN are incompatible");
}

static void NoSelectionWithAllData(t_Parameters *p)
{
  if (p->use_all_data) {
    p->feature_selection = false;
    p->instance_selection = false;
  }
}

// Cross-validated evaluation of the democratic approach is kept only when CHC's wrapper is k-NN.
static void ThresholdCVOnlyWithKNNWrapper(t_Parameters *p)
{
  if (p->chc_wrapper != clkNN)
    p->democratic_evaluation_with_cv = false;
}

static void WarnWrapperAndEvaluatorDiffer(const t_Parameters *p)
{
  if (p->chc_wrapper != p->votes_evaluator && p->is_algorithm == iCHC)
    Notice("WARNING: CHC wrapper and votes evaluator differ");
}

static void RandomPartitionsForHugeData(t_Parameters *p)
{
  // RequireStrataForHugeData has already ended the run unless strata are on, so here both
  // partitionings of a huge set become random.
  if (p->huge_dataset) {
    p->internal_partitioning_method = pRANDOM;
    p->external_partitioning_method = pRANDOM;
  }
}

static void SetResamplingForSelector(t_Parameters *p)
{
  // Multi-selection with CHC skips every change below; for MSS and IB3, k is forced to 1 a second
  // time, with its own record line.
  bool multi_chc = p->multi_selection && p->is_algorithm == iCHC;
  if (p->multi_selection && p->is_algorithm != iCHC)
    Notice("WARNING: Democratic multiple-instance selection MIGHT not be implemented for this "
           "selector");
  if (multi_chc)
    return;
  int m = p->ensemble_method;
  if (p->is_algorithm == iMSS || p->is_algorithm == iIB3) {
    p->resampling = true;
    p->k = 1;
    fprintf(p->out_file, "Resampling => TRUE\nk => 1\n");
  } else if (p->is_algorithm == iRNN) {
    p->resampling = true;
    fprintf(p->out_file, "Resampling => TRUE\n");
  } else if (p->is_algorithm == iRANDOM &&
             (m == emWagging || m == emBagging || m == emRandomSubsampling)) {
    OnErrorExit(INVALID_ARGUMENTS, "Random algorithm only make sense with boosting");
  }
}

static void SetResamplingForEnsemble(t_Parameters *p)
{
  // Running after the selector rule, the ensemble method has the last word: MSS under wagging
  // first gets resampling on, then off here.
  if (p->ensemble_method == emBagging) {
    p->resampling = true;
    fprintf(p->out_file, "Resampling => TRUE (bagging method)\n");
  } else if (p->ensemble_method == emWagging) {
    p->resampling = false;
    fprintf(p->out_file, "Resampling => FALSE\n");
    // Wagging passes only with DROP3 or CHC as the selector.
    if (p->is_algorithm != iDROP3 && p->is_algorithm != iCHC)
      OnErrorExit(INVALID_ARGUMENTS, "Wagging not valid without weights");
  } else if (p->ensemble_method == emRandomSubsampling) {
    p->resampling = true;
    fprintf(p->out_file, "Resampling => TRUE (random subsampling)\n");
  }
}

static void CheckConsiderList(t_Parameters *p)
{
  if (!p->use_consider_list)
    return;
  // Only CNN, DROP3, CHC and ICF take a consider list. Coming after both resampling rules, it wins
  // over them: CNN with bagging gets resampling on from the ensemble rule and off again here, with
  // a notice.
  int a = p->is_algorithm;
  if (a != iDROP3 && a != iICF && a != iCHC && a != iCNN)
    OnErrorExit(INVALID_ARGUMENTS, "Consider list only implemented for CNN, Drop3, CHC and ICF");
  if (p->ensemble_method == emWagging)
    OnErrorExit(INVALID_ARGUMENTS, "Wagging not compatible with consider list");
  if (p->resampling) {
    p->resampling = false;
    Notice("Resampling => FALSE (consider list is true)");
  }
  if (p->external_partitioning_approach || p->internal_partitioning_approach)
    OnErrorExit(INVALID_ARGUMENTS, "Consider list and partitioning approach are incompatibles");
}

// ICF always edits first; the record line says so when the echo shows the
// filter off.
static void FilterNoiseForICF(t_Parameters *p)
{
  if (p->is_algorithm != iICF)
    return;
  if (!p->filter_noise)
    fprintf(p->out_file, "Filter noise => TRUE (ICF)\n");
  p->filter_noise = true;
}

// The genetic operators pair individuals. The largest int is odd and cannot
// be raised, so it is lowered instead.
static void EvenIndividuals(t_Parameters *p)
{
  // For example, 25 becomes 26, -3 becomes -2, and INT_MAX becomes INT_MAX - 1.
  if (p->individuals % 2 != 0)
    p->individuals += p->individuals < INT_MAX ? 1 : -1;
}

static void WarnFloatBoostInternalPartitions(const t_Parameters *p)
{
  if (p->internal_partitioning_approach && p->ensemble_method == emFloatBoost)
    Notice("WARNING: FloatBoost does not use internal partitioning for weight updating");
}

static void SingleIterationsForStrata(t_Parameters *p)
{
  // With strata, weight updating and threshold evaluation each run a single iteration.
  if (p->external_partitioning_approach) {
    p->update_w_iterations = 1;
    p->threshold_evaluation_iterations = 1;
  }
}

static void RefuseAddKWithReplacement(const t_Parameters *p)
{
  if (p->add_k_neighbors != 0 && p->boosting_resampling_method == rsWithReplacement)
    OnErrorExit(INVALID_ARGUMENTS, "Add k and sampling with replacement are incompatible");
}

static void RefuseUnimplementedEnsembleOptions(const t_Parameters *p)
{
  if (p->ensemble_implementation == eiReweighting)
    OnErrorExit(INVALID_ARGUMENTS, "Reweighting not yet implemented");
  if (p->use_validation_data_for_votes)
    OnErrorExit(INVALID_ARGUMENTS, "Use of validation data not yet implemented");
}

static void CheckUndersamplingAndEvaluator(t_Parameters *p)
{
  int m = p->ensemble_method;
  // Undersampling is switched off first for these three methods, so the next test leaves
  // undersampling for training as read for them.
  if ((m == emBalanceCascade || m == emEasyEnsemble || m == emAsymmetricAdaBoost) &&
      p->random_undersampling) {
    p->random_undersampling = false;
    Notice("Random undersampling deactivated for BalanceCascade, EasyEnsemble or "
           "AsymmetricAdaBoost");
  }
  if (p->random_undersampling)
    p->random_undersampling_for_training = false;
  // With GA feature selection, an SVM or k-NN evaluator must match the GA classifier; other
  // evaluators pass.
  if (p->feature_selection_algorithm == fsGA && p->evaluator != p->ga_classifier &&
      (p->evaluator == clSVM || p->evaluator == clkNN))
    OnErrorExit(INVALID_ARGUMENTS,
                "LoadGlobalParameters: Inconsistency between classifier and evaluator\n");
}

// Returns whether the boosting classifier is to be left as read.
static bool DropEnsembleOfOneRound(t_Parameters *p)
{
  // Returns false, so the boosting classifier check runs, when the rule does not apply or the
  // method was dropped to NoBoost; it returns true only for one round with partitions, where the
  // method is kept. After a drop the check changes nothing, as it needs more than one round.
  if (p->ensemble_method == emNoBoost || p->feature_selection_algorithm == fsMABUSE ||
      p->is_algorithm == iBoostBased || p->ensemble_rounds != 1)
    return false;
  if (p->external_partitioning_approach || p->internal_partitioning_approach)
    return true;
  Notice("WARNING: Ensemble method makes no sense with T = 1 and no partitions, IGNORED");
  p->ensemble_method = emNoBoost;
  return false;
}

static void BoostingClassifierFromVotesEvaluator(t_Parameters *p)
{
  // The boosting classifier follows the votes evaluator only with more than one round; the notice
  // shows only when verbose is above 0.
  if (p->boosting_classifier != p->votes_evaluator_classifier && p->ensemble_rounds > 1) {
    p->boosting_classifier = p->votes_evaluator_classifier;
    if (p->verbose > 0)
      Notice("Votes evaluator and boosting classifier must be the same, CORRECTED");
  }
}

static void WarnTwoMeans(const t_Parameters *p)
{
  // Both flags stay as read; only a notice is printed.
  if (p->coeff_as_geom_mean && p->coeff_as_harm_mean)
    Notice("WARNING: Geometric mean and harmonic mean cannot be both true");
}

static void RefuseTrainingLimitWithFeatureSelection(const t_Parameters *p)
{
  // A nonzero training set limit with feature selection ends the run as not implemented.
  if (p->max_training_set_size != 0 && p->feature_selection)
    OnErrorExit(NOT_IMPLEMENTED, "More than one training set for feature selection");
}

static void RequirePositiveMLkNNk(const t_Parameters *p)
{
  if (p->ml_knn_k <= 0)
    OnErrorExit(INVALID_ARGUMENTS, "ML-kNN k <= 0");
}

// The factor divides the number of instances into the subpopulations' incest
// threshold; its default is 0 when the initialization probability gives none.
static void RequireUsableDistanceFactor(const t_Parameters *p)
{
  if (p->subpopulation_chc_min_distance_factor < 1)
    OnErrorExit(INVALID_ARGUMENTS, "Subpopulation CHC minimum distance factor must be at least 1");
}

// A forest without trees would predict one class for every instance.
static void RequireTrees(const t_Parameters *p)
{
  if (p->rf_trees < 1)
    OnErrorExit(INVALID_ARGUMENTS, "Random forest trees must be at least 1");
}

void ApplyConsistencyRules(t_Parameters *p)
{
  // The order matters, because later rules see and may undo what earlier ones set. Resampling is
  // set in turn by the selector rule, the ensemble rule and the consider list, and the strata
  // check for huge data comes before its partitions are made random.
  RefuseNegativeIndicesWithPartialSelection(p);
  SetKForNeighbourhoodSelectors(p);
  RequireStrataForHugeData(p);
  CheckBoostBasedSelection(p);
  WarnMultiSelectionWithOneNeighbour(p);
  WarnInputsFirstIgnored(p);
  MultiSelectionForEvolvedK(p);
  SetUpEvolutionaryLocalK(p);
  SetUpEvolutionaryLocalKWithSelection(p);
  SetUpOptimalLocalK(p);
  RefuseStrataWithDemocracy(p);
  NoMarginWeightForAuROC(p);
  RefuseWeightedSymmetricKNN(p);
  NoSelectionWithAllData(p);
  ThresholdCVOnlyWithKNNWrapper(p);
  WarnWrapperAndEvaluatorDiffer(p);
  RandomPartitionsForHugeData(p);
  SetResamplingForSelector(p);
  SetResamplingForEnsemble(p);
  CheckConsiderList(p);
  FilterNoiseForICF(p);
  EvenIndividuals(p);
  WarnFloatBoostInternalPartitions(p);
  SingleIterationsForStrata(p);
  RefuseAddKWithReplacement(p);
  RefuseUnimplementedEnsembleOptions(p);
  CheckUndersamplingAndEvaluator(p);
  if (!DropEnsembleOfOneRound(p))
    BoostingClassifierFromVotesEvaluator(p);
  WarnTwoMeans(p);
  RefuseTrainingLimitWithFeatureSelection(p);
  RequirePositiveMLkNNk(p);
  RequireUsableDistanceFactor(p);
  RequireTrees(p);
}

void ApplyTrainingSetRules(t_Parameters *p, int n)
{
  // The maximum is clamped before the comparison below, so k'sNN is raised to the clamped value:
  // with n = 50, an ML-kNN maximum of 100 becomes 50 and a k'sNN maximum of 30 is raised to 50,
  // while one of 80 stays.
  if (p->ml_knn_max_k > n) {
    p->ml_knn_max_k = n;
    fprintf(p->out_file, "ML-kNN maximum k => %d (the training instances)\n", n);
  }
  if (p->ml_ksnn_max_k < p->ml_knn_max_k) {
    p->ml_ksnn_max_k = p->ml_knn_max_k;
    fprintf(p->out_file, "ML-k'sNN maximum k => %d (raised to ML-kNN maximum k)\n",
            p->ml_ksnn_max_k);
  }
  // The hash table remembers scores of one k only.
  if (p->ml_use_hash_table && p->ml_knn_min_k != p->ml_knn_max_k) {
    p->ml_use_hash_table = false;
    fprintf(p->out_file, "ML Use hash table => FALSE (more than one k)\n");
  }
}
