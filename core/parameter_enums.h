#ifndef CORE_PARAMETER_ENUMS_H
#define CORE_PARAMETER_ENUMS_H

// Enumerated settings of the parameter record. Each enumeration lists its
// values in the order of its name table (core/catalogue.h), so the index that
// the loader stores is the enumerator.

// Multi-label methods, in the order of multi_label_methods_table.
enum t_MultiLabelMethod {
  mlMLkNN, mlBR, mlCC, mlLAMLkNN, mlMLksNN, mlLAMLksNN
};

// Multi-label instance selection, in the order of ml_instance_selection_table.
enum t_MLInstanceSelection {
  misNone, misCooperativeCoevolution, misCHCIS, misLAMLkNNIS, misDEIS
};

// Multi-label data partition, in the order of ml_data_partition_table.
enum t_MLDataPartitionMethod {
  dpNoDataPartition, dpRandomDataPartition
};

// Multi-label ensembles, in the order of ml_ensemble_methods_table.
enum t_MLEnsembleMethod {
  mleNone, mleBagging, mleAdaBoostMH
};

// Multi-label class imbalance, in the order of ml_class_imbalance_table.
enum t_MLClassImbalance {
  mciNone, mciRandomOS
};

// K per label methods, in the order of k_per_label_methods_table.
enum t_KPerLabelMethod {
  kplEvolutionary, kplSingleLabel, kplGreedyPerLabel, kplPerpendicularSearch,
  kplDifferentialEvolution, kplLAMLksNNEvolutionary
};

// Merge methods, in the order of merge_methods_table.
enum t_MergeMethod {
  mgAnd, mgOr, mgMajorityVoting, mgQuorumSensing
};

// Evolutionary schemes, in the order of evolutionary_schemes_table.
enum t_EvolutionaryScheme {
  esCHCGA, esSSGA, esSSMA, esGGA
};

// Learners, in the order of learners_table.
enum t_Classifier {
  clSVM, clkNN, clC45, clELM, clMLP, clNBC, clDT, clIBT, clOVO, clRF
};

// Performance measures, in the order of performance_measures_table.
enum t_PerformanceMeasure {
  pfAccuracy, pfGMean, pfKappa, pfauROC, pfauPRC, pfRecallMacro, pfRecallMacroGMean, pfMargin,
  pfAverageAccuracy, pfPrecisionMacro, pfF1Macro, pfCC
};

// Ensemble methods, in the order of ensemble_methods_table.
enum t_EnsembleMethod {
  emNoBoost, emAdaBoost, emRealAdaBoost, emDiscreteAdaBoost, emWagging, emBagging,
  emRandomSubsampling, emGentleBoost, emMadaBoost, emReweightBoost, emMultiBoost, emFloatBoost,
  emBalanceCascade, emEasyEnsemble, emAsymmetricAdaBoost, emAdaCost, emAdaC1, emAdaC2, emAdaC3,
  emCSB0, emCSB1, emCSB2, emArcing, emBoostingProj, emRandomProj, emAdaBoostMH, emFeatureBoost,
  emFreundNN, emRotationForest, emLearningFromBites, emFilterBoost
};

// Instance selection algorithms, in the order of instance_selection_algorithms_table.
enum t_InstanceSelection {
  iNoIS, iDROP2, iDROP3, iICF, iCHC, iMSS, iRNN, iIB3, iRANDOM, iPSRCG, iRC45, iCFilter, iPSA,
  iCNN, iCNNTL, iOSS, iSMOTE, iEntropy, iUndersampling, iGCNN, iBoostBased, iRMHC, iHMNEI, iRNGE,
  iLVQPRU, iSimulatedAnnealing, ikNNCHC, iMCS
};

// Feature selection algorithms, in the order of feature_selection_algorithms_table.
enum t_FeatureSelection {
  fsNONE, fsGA, fsLVF, fsFOCUS, fsRELIEFF, fsRFE, fsCLASSIFIER, fsRANDOM, fsABB, fsBB, fsFCBF,
  fsFOCUS_SF, fsFAST, fsCFS_SF, fsSetCover, fsQBB, fsSFFS, fsSBFS, fsMICIBM, fsCHC, fsRANKING,
  fsUFS, fsKSCBF, fsMABUSE, fsGFlip, fsBMIFS, fswMI, fsiSimba, fsmRMR
};

// Joint instance and feature selection, in the order of is_fs_algorithms_table.
enum t_ISFSAlgorithm {
  isfsNoISFS, isfsCHCGA, isfsIMOEA, isfsISplusFS, isfsFSplusIS, isfsSIFS2, isfsRMHC_PF1
};

// Feature ranking, in the order of feature_ranking_table.
enum t_FeatureRanking {
  frCUB, frFisher, frInformationGain, frRFE, frMutualInformation, frChiSquare, frShannonEntropy,
  frDifferentialShannonEntropy, frReliefF, frSVDEi, frEDSE, frGainRatio, frFScore, frtTest,
  frWilcoxon, frSOMIFS, frSimba, friSimba
};

// Threshold methods, in the order of threshold_methods_table.
enum t_ThresholdMethod {
  tmThresholding, tmMFDR, tmVOOR, tmMFE, tmCF, tmLOOR, tmRIIC, tmUnion, tmIntersection, tmMajority,
  tmGraph_mT, tmGraph_MmT, tmGraph_mCS, tmGraph_MmCS, tmGraph_mTC, tmGraph_MmTC, tmGraph_mT_IF,
  tmGraph_MmT_IF, tmGraph_mCS_IF, tmGraph_MmCS_IF, tmGraph_mTC_IF, tmGraph_MmTC_IF
};

// Graph subset evaluation, in the order of graph_subset_evaluation_table.
enum t_GraphSubsetEvaluation {
  gsClassModel, gsMfdr, gsVoor, gsMfe, gsCf, gsLoor, gsRiic
};

// Vote graph selection methods, in the order of graph_selection_table. The
// last one, AllGraphs, asks the threshold evaluation to try every other one.
enum t_GraphSelection {
  MajorMinorThreshold, MinorThreshold, MinorConnectedSubgraph, MajorMinorConnectedSubgraph,
  MinorThresholdChain, MajorMinorThresholdChain, AllGraphs
};

// Partitions, in the order of partitions_table.
enum t_Partition {
  pRANDOM, pBOARD, pEQUAL, pRPROTOS, pOneInput, pGrandTour, p2DGrandTour, pkMeans, pkClustering,
  pDecoupled, pBagging
};

// Heuristic searches, in the order of heuristic_searches_table.
enum t_HeuristicSearch {
  hsSFS, hsSBS, hsLRS, hsSFFS, hsSFBS
};

// Resampling of boosting, in the order of boosting_resampling_table.
enum t_BoostingResampling {
  rsWithReplacement, rsWithoutReplacement, rsSubsample, rsCISubsample
};

// Ensemble implementations, in the order of ensemble_implementations_table.
enum t_EnsembleImplementation {
  eiResampling, eiReweighting, eiResamplingWithoutReplacement
};

// Votes recording, in the order of votes_recording_table.
enum t_VotesRecording {
  vrICPOS, vrICPOSNEG, vrCCMAJ, vrCCONCE
};

// Discretizers, in the order of discretizers_table.
enum t_Discretizer {
  dFAYYAD, dWPKID, dNONE
};

// Naive Bayes intervals, in the order of nbc_intervals_table.
enum t_NBCInterval {
  nbEWD, nbEFD, nbPKID, nbWPKID, nbFANDI
};

// Sampling for cross-validation, in the order of cv_sampling_table.
enum t_CVSampling {
  cvsNone, cvsKMeans, cvsStratified
};

// Transfer functions, in the order of transfer_functions_table.
enum t_Transfer {
  tfLog, tfHypTan, tfSin, tfLinear
};

// Proximity graphs, in the order of proximity_graphs_table.
enum t_ProximityGraph {
  pgGabriel, pgRelativeNeighborhood
};

// Class imbalance, in the order of class_imbalance_table.
enum t_ClassImbalance {
  ciNone, ciOversampling, ciUndersampling, ciSMOTE
};

// Split measures, in the order of split_measures_table.
enum t_DTSplitMeasure {
  imAccuracy, imGini, imGainRatio, imInformationGain
};

// Error estimation, in the order of error_estimation_table.
enum t_ErrorEstimation {
  eeLeaveOneOut, eekFOLDCV, eeResubstitution, eeBootstrap, eeE632, eeHoldOut, eeArtificialData
};

// Margins, in the order of margins_table.
enum t_MarginMethod {
  mrVotesDifference, mrAverageNeighborhoodMargin, mrNormalizedVotesDifference,
  mrSmoothedVotesDifference, mrNormalizedAverageNeighborhoodMargin, mrOrderedVotesDifference,
  mrNormalizedOrderedVotesDifference, mrNearestNeighborEnemyDistance
};

// Undersampling, in the order of undersampling_table.
enum t_UndersamplingMethod {
  usRandom, usClusterBased
};

#endif
