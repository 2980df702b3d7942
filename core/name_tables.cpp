/*
 * Defines one table per enumeration, pairing a constant array of names with its count, so that an
 * enumerator's value indexes its name. Each array is followed by a static_assert that its count
 * equals its last enumerator plus one, so adding a value to an enumeration without adding a name
 * here, or the reverse, stops the build. The check covers counts only: the order of names must
 * follow the enumerators by hand. A name may recur in different tables, such as "Bagging" in
 * three, standing for a different value in each.
 */
#include "catalogue.h"

// Names as matched in parameter files and echoed, in enumerator order.

#define NAME_TABLE(names) {names, (int)(sizeof(names) / sizeof(names[0]))}
// Dividing by the element size counts elements only for a true array, and both macros are applied
// to the static arrays directly, with NAME_TABLE narrowing the count to int.
#define TABLE_SIZE(names) (sizeof(names) / sizeof(names[0]))

static const char *const multi_label_methods_names[] = {
  "ML-kNN", "BR", "CC", "LAML-kNN", "ML-ksNN", "LAML-ksNN"};
// Six names, so this compiles only while mlLAMLksNN is 5, with "ML-kNN" as value 0.
static_assert(TABLE_SIZE(multi_label_methods_names) == mlLAMLksNN + 1, "t_MultiLabelMethod");
const t_NameTable multi_label_methods_table = NAME_TABLE(multi_label_methods_names);

static const char *const ml_instance_selection_names[] = {
  "None", "CooperativeCoevolution", "CHCIS", "LAML-kNNIS", "DEIS"};
// Five names: misDEIS must be 4, with "None" at 0.
static_assert(TABLE_SIZE(ml_instance_selection_names) == misDEIS + 1, "t_MLInstanceSelection");
const t_NameTable ml_instance_selection_table = NAME_TABLE(ml_instance_selection_names);

static const char *const ml_data_partition_names[] = {
  "NoDataPartition", "RandomPartition"};
// Two names, so dpRandomDataPartition must be 1.
static_assert(TABLE_SIZE(ml_data_partition_names) == dpRandomDataPartition + 1,
              "t_MLDataPartitionMethod");
const t_NameTable ml_data_partition_table = NAME_TABLE(ml_data_partition_names);

static const char *const ml_ensemble_methods_names[] = {
  "None", "Bagging", "AdaBoostMH"};
// Three names: mleAdaBoostMH must be 2, and "Bagging" here is value 1, unlike its 5 in the larger
// ensemble table.
static_assert(TABLE_SIZE(ml_ensemble_methods_names) == mleAdaBoostMH + 1, "t_MLEnsembleMethod");
const t_NameTable ml_ensemble_methods_table = NAME_TABLE(ml_ensemble_methods_names);

static const char *const ml_class_imbalance_names[] = {
  "None", "RandomOS"};
// Two names, so mciRandomOS must be 1.
static_assert(TABLE_SIZE(ml_class_imbalance_names) == mciRandomOS + 1, "t_MLClassImbalance");
const t_NameTable ml_class_imbalance_table = NAME_TABLE(ml_class_imbalance_names);

static const char *const k_per_label_methods_names[] = {
  "Evolutionary", "SingleLabel", "GreedyPerLabel", "PerpendicularSearch", "DifferentialEvolution",
  "LAMLksNNEvolutionary"};
// Six names: kplLAMLksNNEvolutionary must be 5.
static_assert(TABLE_SIZE(k_per_label_methods_names) == kplLAMLksNNEvolutionary + 1,
              "t_KPerLabelMethod");
const t_NameTable k_per_label_methods_table = NAME_TABLE(k_per_label_methods_names);

static const char *const merge_methods_names[] = {
  "And", "Or", "MajorityVoting", "QuorumSensing"};
// Four names: mgQuorumSensing must be 3, with "MajorityVoting" at 2.
static_assert(TABLE_SIZE(merge_methods_names) == mgQuorumSensing + 1, "t_MergeMethod");
const t_NameTable merge_methods_table = NAME_TABLE(merge_methods_names);

static const char *const evolutionary_schemes_names[] = {
  "CHCGA", "SSGA", "SSMA", "GGA"};
// Four names: esGGA must be 3, with "CHCGA" at 0.
static_assert(TABLE_SIZE(evolutionary_schemes_names) == esGGA + 1, "t_EvolutionaryScheme");
const t_NameTable evolutionary_schemes_table = NAME_TABLE(evolutionary_schemes_names);

static const char *const learners_names[] = {
  "SVM", "k-NN", "C4.5", "ELM", "MLP", "NBC", "DT", "IBT", "OVO", "RF"};
// Ten names, so clRF must be 9, and "k-NN" is value 1.
static_assert(TABLE_SIZE(learners_names) == clRF + 1, "t_Classifier");
const t_NameTable learners_table = NAME_TABLE(learners_names);

static const char *const performance_measures_names[] = {
  "Accuracy", "GMean", "Kappa", "auROC", "auPRC", "RecallMacro", "RecallMacroGMean", "Margin",
  "AverageAccuracy", "PrecisionMacro", "F1Macro", "CC"};
// Twelve names: pfCC must be 11, and "CC" here and in the multi-label table (value 2) stand for
// different values.
static_assert(TABLE_SIZE(performance_measures_names) == pfCC + 1, "t_PerformanceMeasure");
const t_NameTable performance_measures_table = NAME_TABLE(performance_measures_names);

static const char *const ensemble_methods_names[] = {
  "NoBoost", "AdaBoost", "RealAdaBoost", "DiscreteAdaBoost", "Wagging", "Bagging",
  "RandomSubsampling", "GentleBoost", "MadaBoost", "ReweightBoost", "MultiBoost", "FloatBoost",
  "BalanceCascade", "EasyEnsemble", "AsymmetricAdaBoost", "AdaCost", "AdaC1", "AdaC2", "AdaC3",
  "CSB0", "CSB1", "CSB2", "Arcing", "BoostingProj", "RandomProj", "AdaBoostMH", "FeatureBoost",
  "FreundNN", "RotationForest", "LearningFromBites", "FilterBoost"};
// Thirty-one names, so emFilterBoost must be 30, with "Bagging" at 5 and "AdaBoostMH" at 25.
static_assert(TABLE_SIZE(ensemble_methods_names) == emFilterBoost + 1, "t_EnsembleMethod");
const t_NameTable ensemble_methods_table = NAME_TABLE(ensemble_methods_names);

static const char *const instance_selection_algorithms_names[] = {
  "NoIS", "DROP2", "DROP3", "ICF", "CHC", "MSS", "RNN", "IB3", "RANDOM", "PSRCG", "RC45",
  "CFilter", "PSA", "CNN", "CNNTL", "OSS", "SMOTE", "Entropy", "Undersampling", "GCNN",
  "BoostBased", "RMHC", "HMNEI", "RNGE", "LVQPRU", "SimulatedAnnealing", "kNNCHC", "MCS"};
// Twenty-eight names: iMCS must be 27, and "CHC" is value 4 here.
static_assert(TABLE_SIZE(instance_selection_algorithms_names) == iMCS + 1, "t_InstanceSelection");
const t_NameTable instance_selection_algorithms_table =
  NAME_TABLE(instance_selection_algorithms_names);

static const char *const feature_selection_algorithms_names[] = {
  "NoFS", "GA", "LVF", "FOCUS", "RELIEFF", "RFE", "CLASSIFIER", "RANDOM", "ABB", "BB", "FCBF",
  "FOCUS-SF", "FAST", "CFS-SF", "SetCover", "QBB", "SFFS", "SBFS", "MICIBM", "CHC", "RANKING",
  "UFS", "K-SCBF", "MABUSE", "GFlip", "BMIFS", "wMI", "iSimba", "mRMR"};
// Twenty-nine names, so fsmRMR must be 28, "CHC" is value 19 here, and "SFFS" is 16 here but 3
// among heuristic searches.
static_assert(TABLE_SIZE(feature_selection_algorithms_names) == fsmRMR + 1, "t_FeatureSelection");
const t_NameTable feature_selection_algorithms_table =
  NAME_TABLE(feature_selection_algorithms_names);

static const char *const is_fs_algorithms_names[] = {
  "NoISFS", "CHCGA", "IMOEA", "ISplusFS", "FSplusIS", "SIFS2", "RMHC-PF1"};
// Seven names: isfsRMHC_PF1 must be 6 for "RMHC-PF1".
static_assert(TABLE_SIZE(is_fs_algorithms_names) == isfsRMHC_PF1 + 1, "t_ISFSAlgorithm");
const t_NameTable is_fs_algorithms_table = NAME_TABLE(is_fs_algorithms_names);

static const char *const feature_ranking_names[] = {
  "CUB", "Fisher", "InformationGain", "RFE", "MutualInformation", "ChiSquare", "ShannonEntropy",
  "DifferentialShannonEntropy", "ReliefF", "SVDEi", "EDSE", "GainRatio", "F-Score", "t-Test",
  "Wilcoxon", "SOMIFS", "Simba", "iSimba"};
// Eighteen names, so friSimba must be 17, and "RFE" is value 3 here but 5 among feature
// selections.
static_assert(TABLE_SIZE(feature_ranking_names) == friSimba + 1, "t_FeatureRanking");
const t_NameTable feature_ranking_table = NAME_TABLE(feature_ranking_names);

static const char *const threshold_methods_names[] = {
  "Thresholding", "MFDR", "VOOR", "MFE", "CF", "LOOR", "RIIC", "Union", "Intersection", "Majority",
  "Graph-mT", "Graph-MmT", "Graph-mCS", "Graph-MmCS", "Graph-mTC", "Graph-MmTC", "Graph-mT-IF",
  "Graph-MmT-IF", "Graph-mCS-IF", "Graph-MmCS-IF", "Graph-mTC-IF", "Graph-MmTC-IF"};
// Twenty-two names: tmGraph_MmTC_IF must be 21, with the six "-IF" names at 16 to 21.
static_assert(TABLE_SIZE(threshold_methods_names) == tmGraph_MmTC_IF + 1, "t_ThresholdMethod");
const t_NameTable threshold_methods_table = NAME_TABLE(threshold_methods_names);

static const char *const graph_subset_evaluation_names[] = {
  "Classifier", "MFDR", "VOOR", "MFE", "CF", "LOOR", "RIIC"};
// Seven names: gsRiic must be 6, and "MFDR" to "RIIC" hold values 1 to 6 both here and in the
// threshold table.
static_assert(TABLE_SIZE(graph_subset_evaluation_names) == gsRiic + 1, "t_GraphSubsetEvaluation");
const t_NameTable graph_subset_evaluation_table = NAME_TABLE(graph_subset_evaluation_names);

static const char *const graph_selection_names[] = {
  "MajorMinorThreshold", "MinorThreshold", "MinorConnectedSubgraph", "MajorMinorConnectedSubgraph",
  "MinorThresholdChain", "MajorMinorThresholdChain", "AllGraphs"};
// Seven names, so AllGraphs must be 6.
static_assert(TABLE_SIZE(graph_selection_names) == AllGraphs + 1, "t_GraphSelection");
const t_NameTable graph_selection_table = NAME_TABLE(graph_selection_names);

static const char *const partitions_names[] = {
  "Random", "Board", "Equal", "RProtos", "OneInput", "GrandTour", "2DGrandTour", "kMeans",
  "kClustering", "Decoupled", "Bagging"};
// Eleven names: pBagging must be 10, with "2DGrandTour" at 6.
static_assert(TABLE_SIZE(partitions_names) == pBagging + 1, "t_Partition");
const t_NameTable partitions_table = NAME_TABLE(partitions_names);

static const char *const heuristic_searches_names[] = {
  "SFS", "SBS", "LRS", "SFFS", "SFBS"};
// Five names: hsSFBS must be 4, with "SFFS" at 3.
static_assert(TABLE_SIZE(heuristic_searches_names) == hsSFBS + 1, "t_HeuristicSearch");
const t_NameTable heuristic_searches_table = NAME_TABLE(heuristic_searches_names);

static const char *const boosting_resampling_names[] = {
  "WithReplacement", "WithoutReplacement", "Subsample", "CISubsample"};
// Four names, so rsCISubsample must be 3.
static_assert(TABLE_SIZE(boosting_resampling_names) == rsCISubsample + 1, "t_BoostingResampling");
const t_NameTable boosting_resampling_table = NAME_TABLE(boosting_resampling_names);

static const char *const ensemble_implementations_names[] = {
  "Resampling", "Reweighting", "ResamplingWithoutReplacement"};
// Three names: eiResamplingWithoutReplacement must be 2.
static_assert(TABLE_SIZE(ensemble_implementations_names) == eiResamplingWithoutReplacement + 1,
              "t_EnsembleImplementation");
const t_NameTable ensemble_implementations_table = NAME_TABLE(ensemble_implementations_names);

static const char *const votes_recording_names[] = {
  "ICPOS", "ICPOSNEG", "CCMAJ", "CCONCE"};
// Four names: vrCCONCE must be 3.
static_assert(TABLE_SIZE(votes_recording_names) == vrCCONCE + 1, "t_VotesRecording");
const t_NameTable votes_recording_table = NAME_TABLE(votes_recording_names);

static const char *const discretizers_names[] = {
  "FAYYAD", "WPKID", "NONE"};
// Three names: dNONE must be 2, so "NONE" comes last here rather than first, and "WPKID" is 1 here
// but 3 among the intervals.
static_assert(TABLE_SIZE(discretizers_names) == dNONE + 1, "t_Discretizer");
const t_NameTable discretizers_table = NAME_TABLE(discretizers_names);

static const char *const nbc_intervals_names[] = {
  "EWD", "EFD", "PKID", "WPKID", "FANDI"};
// Five names, so nbFANDI must be 4.
static_assert(TABLE_SIZE(nbc_intervals_names) == nbFANDI + 1, "t_NBCInterval");
const t_NameTable nbc_intervals_table = NAME_TABLE(nbc_intervals_names);

static const char *const cv_sampling_names[] = {
  "None", "KMeans", "Stratified"};
// Three names: cvsStratified must be 2, with "None" at 0.
static_assert(TABLE_SIZE(cv_sampling_names) == cvsStratified + 1, "t_CVSampling");
const t_NameTable cv_sampling_table = NAME_TABLE(cv_sampling_names);

static const char *const transfer_functions_names[] = {
  "Log", "HypTan", "Sin", "Linear"};
// Four names, so tfLinear must be 3.
static_assert(TABLE_SIZE(transfer_functions_names) == tfLinear + 1, "t_Transfer");
const t_NameTable transfer_functions_table = NAME_TABLE(transfer_functions_names);

static const char *const proximity_graphs_names[] = {
  "Gabriel", "RelativeNeighborhood"};
// Two names: pgRelativeNeighborhood must be 1.
static_assert(TABLE_SIZE(proximity_graphs_names) == pgRelativeNeighborhood + 1, "t_ProximityGraph");
const t_NameTable proximity_graphs_table = NAME_TABLE(proximity_graphs_names);

static const char *const class_imbalance_names[] = {
  "None", "Oversampling", "Undersampling", "SMOTE"};
// Four names: ciSMOTE must be 3, and "SMOTE" is 16 and "Undersampling" 18 among instance
// selections, against 3 and 2 here.
static_assert(TABLE_SIZE(class_imbalance_names) == ciSMOTE + 1, "t_ClassImbalance");
const t_NameTable class_imbalance_table = NAME_TABLE(class_imbalance_names);

static const char *const split_measures_names[] = {
  "ClassificationError", "Gini", "GainRatio", "InformationGain"};
// Four names, so imInformationGain must be 3.
static_assert(TABLE_SIZE(split_measures_names) == imInformationGain + 1, "t_DTSplitMeasure");
const t_NameTable split_measures_table = NAME_TABLE(split_measures_names);

static const char *const error_estimation_names[] = {
  "Leave One Out", "k-FOLDCV", "Resubstitution", "Bootstrap", "E632", "Hold Out",
  "Artificial Data"};
// Seven names: eeArtificialData must be 6.
static_assert(TABLE_SIZE(error_estimation_names) == eeArtificialData + 1, "t_ErrorEstimation");
const t_NameTable error_estimation_table = NAME_TABLE(error_estimation_names);

static const char *const margins_names[] = {
  "Votes difference", "Average neighborhood margin", "Normalized Votes Difference",
  "Smoothed Votes Difference", "Normalized Average Neighborhood Margin",
  "Ordered Votes Difference", "Normalized Ordered Votes Difference",
  "Nearest Neighbor Enemy Distance"};
// Eight names, so mrNearestNeighborEnemyDistance must be 7.
static_assert(TABLE_SIZE(margins_names) == mrNearestNeighborEnemyDistance + 1, "t_MarginMethod");
const t_NameTable margins_table = NAME_TABLE(margins_names);

static const char *const undersampling_names[] = {
  "Random", "Cluster based"};
// Two names: usClusterBased must be 1, and "Random" is value 0 both here and in the partitions
// table.
static_assert(TABLE_SIZE(undersampling_names) == usClusterBased + 1, "t_UndersamplingMethod");
const t_NameTable undersampling_table = NAME_TABLE(undersampling_names);
