#ifndef CORE_PARAMETERS_H
#define CORE_PARAMETERS_H

#include <cstddef>
#include <cstdio>
#include <ctime>

#include "parameter_enums.h"
#include "types.h"

#define DIRECTORY_LENGTH 4096
#define K_VALUES_LENGTH 31268

// The one parameter record of a run. Filled by LoadGlobalParameters from the
// catalogue of settings (core/catalogue_rows.cpp, in reading order) and
// corrected by the consistency rules (with ApplyTrainingSetRules once the
// training set is read); every stage reads it and none writes it. A search
// returns what it chose, and a stage that needs other values works on a copy
// made for it (WithTunedSettings, WithKPerLabelInterval, WithTunedValues).
// Enumerated settings hold the index of a name in their table.
struct t_Parameters {
  FILE *out_file;
  FILE *comp_file1;
  FILE *comp_file2;

  // General: data, output, storage, progress
  char datad[DIRECTORY_LENGTH];
  bool evaluate_standard_knn;
  bool fasta_file;
  bool huge_dataset;
  bool obtain_auc;
  bool only_save_selection;
  bool output_2_class_measures;
  bool verbose_stderr;
  bool save_outputs;
  int seed;
  bool bias;
  int show_progress;
  bool force_sparse_format;
  bool sparse_format;
  bool typify;
  bool use_all_data;
  int verbose;
  bool remove_features_after_selection;
  bool remove_constant_features;
  bool evaluate_margin;
  bool time_all;
  bool minimum_information;
  scalar precision_for_zero;

  // Single-label learners of the single-label test
  bool evaluate_with_svm;
  bool evaluate_with_c45;
  bool evaluate_with_knn;
  bool evaluate_with_mlp;
  bool evaluate_with_elm;
  bool evaluate_with_nbc;
  bool evaluate_with_dt;
  bool evaluate_with_ibt;
  bool evaluate_with_ovo;
  bool evaluate_with_rf;
  bool evaluate_with_random_forest;
  bool evaluate_with_xgboost;
  bool evaluate_with_naive_bayes;
  bool evaluate_with_deep_learning;
  bool evaluate_with_decision_tree;
  bool evaluate_with_pls_da;

  // Training set limits, sampling and selection switches
  int max_instances_for_training;
  int max_instances_for_learning;
  bool evaluate_training_error;
  bool sample_using_kmeans;
  bool stratified_sampling;
  int sample_using_kmeans_subset_size;
  bool test_1nn_slaves;
  bool feature_selection;
  bool instance_selection;
  bool randomize_inputs_for_fs;
  bool duplicate_instances;
  bool duplicate_instances_with_noise;
  bool duplicate_features;
  scalar duplicate_features_ratio;
  bool save_selection;
  int max_training_set_size;
  int noise_filtering_k;
  int second_chances;  // "Second chances", then "MABUSE FS second chances", which decides
  bool use_averaged_accuracy_for_stop;
  bool evaluate_with_loo;

  // Feature selection search, boosting-based selection, MABUSE, SIFS2
  int search_heuristic;  // t_HeuristicSearch
  int plus_l;
  int minus_r;
  int multiboost_reinit_iterations;
  int boost_is_ensemble_method;  // t_EnsembleMethod
  bool boost_is_best_instance_per_class;
  int boost_is_max_instances_per_iteration;
  int mabuse_classifier;  // t_Classifier
  int mabuse_max_instances;
  int mabuse_feat_per_iteration;  // read twice
  int mabuse_ensemble_method;  // t_EnsembleMethod
  int mabuse_performance_measure;  // t_PerformanceMeasure
  int mabuse_max_losing_streak;  // read twice
  int mabuse_feature_life;
  scalar mabuse_filter_weighted_sampling_ratio;
  bool mabuse_condit_excl_with_margin;
  int mabuse_folds;
  scalar mabuse_ranking_initial_selection_percentage;
  int mabuse_sort_by_weighted_mi_limit;  // read twice
  scalar mabuse_min_selected_percent;
  bool mabuse_use_rankings_for_performance;
  scalar mabuse_average_ranking_weight;
  bool mabuse_roulette_selection;
  bool sifs2_convergence_using_only_accuracy;
  bool sifs2_best_using_only_accuracy;
  int sifs2_fitness_evaluator;  // t_Classifier
  int sifs2_stratified_sampling_size;
  int sifs2_stratum_size;
  bool sifs2_stratified_evaluate_whole_training;
  bool sifs2_stratified_additive_selection;
  bool sifs2_stratified_incremental_selection;
  int sifs2_stratified_performance_sampling_size;
  int sifs2_features_added_group_size;
  bool sifs2_random_is_algorithm;
  scalar instance_reduction_weight;
  scalar feature_reduction_weight;
  bool exponential_reduction_feature;
  bool exponential_reduction_instance;
  bool exponential_reduction;
  bool fitness_as_ratio;

  // Joint selection, random algorithms, multi-selection, sampling, boosting
  int is_fs_algorithm;  // t_ISFSAlgorithm
  bool random_fs_algorithm;
  bool random_fs_low_redundancy_methods;
  bool random_fs_fast_methods;
  bool random_is_algorithm;
  bool random_is_algorithm_2;  // second setting of "Random IS algorithm"
  bool multi_selection;
  bool multi_selection_as_local_k;
  bool multi_select_only_minority;
  bool multi_selection_adjust_initial_percent;
  bool pre_sample;
  scalar pre_sample_ratio;
  int pre_sample_subset_size;
  bool pre_sample_stratified;
  bool class_imbalanced;
  scalar oversampling_ratio;
  int s_i;  // "BalanceCascade s_i", then "EasyEnsemble s_i", which decides
  bool random_selection_with_replacement;
  bool adapt_ratio;
  scalar random_selection_min_ratio;
  scalar random_selection_max_ratio;
  scalar random_selection_ratio;
  scalar random_selection_ratio_2;  // second setting of "Random selection ratio"
  int ensemble_rounds;
  bool resampling;

  // Democratic selection: thresholds, votes, ensembles, graph evaluation
  scalar alpha;
  scalar alpha_2;  // second and third readings of "Alpha" (0.75, then 0.1)
  bool dynamic_threshold;
  int max_n_thresholds;
  int max_n_thresholds_2;  // second setting of "Maximum number of thresholds"
  int classifier;  // t_Classifier
  int boosting_classifier;  // t_Classifier; second reading of "Classifier"
  int votes_evaluation_measure;  // t_PerformanceMeasure
  int ensemble_method;  // t_EnsembleMethod
  int votes_recording;  // t_VotesRecording
  bool use_consider_list;
  int add_k_neighbors;
  int boosting_resampling_method;  // t_BoostingResampling
  int update_w_iterations;
  int threshold_evaluation_iterations;
  bool alpha_set_to_1;
  scalar subsampling_ratio;
  bool weighted_sampling_for_training;
  int boostfs_classifier;  // t_Classifier
  int evaluator;  // t_Classifier
  int ensemble_implementation;  // t_EnsembleImplementation
  bool select_fs_algorithm_randomly;
  int max_isel_thresholds;
  int max_fsel_thresholds;
  int max_isfs_thresholds;
  int votes_evaluator_classifier;  // t_Classifier
  scalar threshold_instance_reduction_weight;
  scalar threshold_feature_reduction_weight;
  bool eval_exp_redfeature;
  bool eval_exp_redinstance;
  int eval_folds;
  int isfs_n_bites;
  int threshold_method;  // t_ThresholdMethod
  int threshold_method_2;  // t_ThresholdMethod; second reading of "Threshold evaluation"
  int graph_feature_subset_evaluation;  // t_GraphSubsetEvaluation
  scalar max_adjacency_matrix_size_gb;
  bool use_edge_list_for_vote_graph;
  bool class_perf_as_percentage;
  bool select_with_sorted_graph;
  bool save_graph;
  bool eval_tm_thresholding;
  bool eval_tm_mfdr;
  bool eval_tm_voor;
  bool eval_tm_mfe;
  bool eval_tm_cf;
  bool eval_tm_loor;
  bool eval_tm_riic;
  bool eval_tm_union;
  bool eval_tm_intersection;
  bool eval_tm_majority;
  bool eval_tm_graph_mt;
  bool eval_tm_graph_mmt;
  bool eval_tm_graph_mt_if;
  bool eval_tm_graph_mmt_if;
  bool eval_tm_graph_mcs;
  bool eval_tm_graph_mmcs;
  bool eval_tm_graph_mtc;
  bool eval_tm_graph_mmtc;
  bool eval_tm_graph_mcs_if;
  bool eval_tm_graph_mmcs_if;
  bool eval_tm_graph_mtc_if;
  bool eval_tm_graph_mmtc_if;
  scalar sampling_ratio;
  scalar accuracy_weight_for_threshold;
  scalar g_mean_weight_for_threshold;
  scalar kappa_weight_for_threshold;
  scalar auroc_weight_for_threshold;
  scalar auprc_weight_for_threshold;
  scalar reduction_weight_for_threshold;
  int evaluation_subset_size;
  bool boostfs_ci_weight_initialization;
  bool fixed_n_thresholds;
  char performance_file[DIRECTORY_LENGTH];
  bool save_performance;

  // Wrapper FS, partitioning approaches, instance selection algorithm
  int wrapper_fs_classifier;  // t_Classifier
  int reweightboost_r;
  bool external_partitioning_approach;
  int external_subset_size;
  bool internal_partitioning_approach;
  int internal_subset_size;
  int internal_partitioning_method;  // t_Partition
  int external_partitioning_method;  // t_Partition
  bool external_stratified_partition;
  bool internal_stratified_partition;
  bool use_pcs;
  int internal_subspace_size;
  int external_subspace_size;
  int is_algorithm;  // t_InstanceSelection
  int sampling_size;
  int discretizer;  // t_Discretizer

  // Hyper-parameter cross-validation, k-NN, local k, naive Bayes, forests
  bool cv_hyperparameters;
  bool cv_hyperparameters_for_testing;
  bool cv_external_hyperparameters_for_testing;
  bool cv_k_for_testing;
  int cv_performance_measure;  // t_PerformanceMeasure
  int cv_sampling;  // t_CVSampling
  int cv_sampling_size;
  int k;  // "k-NN k", read again in the multi-label block
  int min_k;
  int max_k;
  bool adaptive_distance_measure;
  bool knn_weighted_votes;
  bool symmetric_knn;
  int kmeans_max_iterations;
  bool evolutionary_local_k;
  bool optimal_local_k;
  bool edited_knn;
  bool show_average_nn_margin;
  int nbc_discretization;  // t_NBCInterval
  int nbc_intervals;
  int rf_trees;
  scalar rf_features_percent;
  bool external_classifiers_keep_files;
  bool use_ranger;

  // Evolutionary search and differential evolution
  scalar bit_mutation;
  int chc_wrapper;  // t_Classifier
  bool ebus_gs_gm;
  bool loo_for_knn_performance;
  int evolutionary_scheme;  // t_EvolutionaryScheme
  int generations;
  int individuals;
  scalar initial_feature_percent;
  scalar initial_percent;
  int max_evaluations;
  scalar ok_w;
  int performance_measure;  // t_PerformanceMeasure
  scalar reduction_w;
  bool reinitialize_at_distance_0;
  time_t time_limit;  // seconds, 0 = none
  int de_np;
  scalar de_f;
  scalar de_cr;
  bool de_multi_is_and_k;
  bool de_evolve_threshold;
  bool de_separate_thresholds;
  scalar de_local_search_is_prob;
  scalar de_local_search_k_prob;
  scalar de_undersampling_mutation_prob;

  // Democratic approach
  bool democratic_approach;
  int democratic_rounds;
  int subset_size;
  int min_subset_size;
  int electors;
  bool weight_votes;
  int votes_evaluator;  // t_Classifier
  bool get_best_round;
  scalar angle_step;
  bool fusion_subsets;
  bool fusion_from_first;
  scalar percent_for_error_estimation;
  bool get_threshold_with_all;
  bool feature_sampling;
  int votes;
  int partition;  // t_Partition
  int n_thresholds;
  bool keep_class_distribution;
  int subspace_size;
  bool subsampling_for_evaluation;
  bool democratic_evaluation_of_threshold;
  int democratic_evaluation_rounds;
  bool democratic_evaluation_with_cv;

  // Selection mutations, cost-sensitive boosting, threshold sampling
  scalar rnn_is_mutation;
  scalar drop3_mutation;
  scalar icf_mutation;
  scalar ib3_mutation;
  scalar mss_mutation;
  scalar rnn_standard_mutation;
  scalar add_is_mutation;
  scalar boost_based_is_mutation;
  scalar rfe_mutation;
  scalar rnn_fs_mutation;
  scalar focus_mutation;
  scalar add_fs_mutation;
  scalar rnn_isfs_mutation;
  scalar imoea_mutation;
  scalar add_isfs_mutation;
  scalar isfs_max_cache_size_gb;
  int rmhc_pf1_iterations;
  scalar asymmetric_adaboost_k;
  scalar cost_positive;
  scalar cost_negative;
  bool compare_votes;
  bool compare_class;
  bool feature_partition;
  bool individual_filter;
  bool random_undersampling_te;
  scalar random_undersampling_te_ratio;
  int random_undersampling_te_min_size;
  int random_undersampling_te_max_size;

  // ELM, validation, caches, GGA, early stopping, prototype selectors, SMOTE
  int elm_hidden_nodes;
  int elm_transfer_function;  // t_Transfer
  scalar elm_a;
  scalar elm_b;
  scalar validation_percent;
  bool use_validation_data_for_votes;
  bool only_accept_mutation_if_better;
  bool isfs_use_cache;
  bool isfs_stepwise_cache;
  bool is_use_cache;
  bool fs_use_cache;
  bool isfs_mutation_random_order;
  bool isfs_inputs_first;
  bool isfs_use_fitness;
  int max_features_focus;
  int imoea_seconds;
  scalar gga_elitism;
  scalar gga_crossover_prob;
  scalar gga_mutation;
  bool early_stopping;
  scalar percent_for_early_stopping;
  bool filter_noise;
  int lvq_npc;
  scalar gcnn_rho;
  bool cnn_class_imbalanced_dataset;
  int rmhc_m;
  int rmhc_iterations;
  scalar hmnei_epsilon;
  int proximity_graph;  // t_ProximityGraph
  bool validate_parameters;
  scalar cv_percent;
  int smote_undersampling_ratio;
  int smote_k;
  int smote_n;
  int class_imbalance_method;  // t_ClassImbalance
  // "Sampling with replacement", then "ML-k'sNN sampling with replacement", which decides
  bool sampling_with_replacement;

  // Feature selection parameters, undersampling, ranking, threshold weights
  int lvf_iterations;
  int floating_algorithms_attempts;
  int ks_cbf_k;
  scalar ks_cbf_alpha;
  int gflip_max_iterations;
  int simba_t;
  scalar isimba_lambda;
  int isimba_t;
  scalar isimba_delta;
  scalar elitism_percent;
  scalar initial_set_prob;
  scalar fs_gga_mutation;  // "GGA Mutation": matches the same file line as "GGA mutation"
  scalar ga_alpha;
  bool random_undersampling;
  scalar random_undersampling_ratio;
  int positive_class;
  int feature_ranking_algorithm;  // t_FeatureRanking
  scalar unbalanced_correlation_score_lambda;
  scalar alpha_red;
  scalar alpha_ok;
  bool coeff_as_geom_mean;
  bool coeff_as_harm_mean;

  // Support vector machine and C4.5
  int kernel_type;
  int svm_type;
  scalar gamma;  // "Gamma", or "Sigma (WDS)" with the weighted-degree kernels
  int degree;  // "Polynomial degree", or "Degree (WD)" with the weighted-degree kernels
  scalar svm_c;
  scalar coef0;
  scalar eps;
  int cache_size;
  bool cv_with_string_kernel;
  bool soften_thresholds;
  bool prune_tree;
  int c45_trials;  // "Trials": windowed trees grown, the one with the fewest errors kept

  // Multilayer perceptron
  int mlp_nodes;
  scalar mlp_init_weight;
  int mlp_transfer_output;  // t_Transfer
  int mlp_transfer_hidden;  // t_Transfer
  int mlp_epochs;
  int mlp_epoch_size;
  scalar mlp_eta;
  scalar mlp_lambda;
  scalar mlp_flat_spot;
  scalar mlp_a_output;
  scalar mlp_b_output;
  scalar mlp_a;
  scalar mlp_b;
  scalar mlp_asymptote;
  int mlp_max_nodes;

  // Decision tree, one-vs-one, IBT
  int dt_attribute_split_measure;  // t_DTSplitMeasure
  int dt_min_samples_split;
  int dt_max_depth;
  bool dt_grow_full_tree;
  bool dt_print_tree;
  int ovo_base_learner;  // t_Classifier
  int ibt_ensemble_method;  // t_EnsembleMethod
  int ibt_alpha_method;  // t_EnsembleMethod
  bool ibt_do_not_stop_until_complete;
  bool ibt_do_not_use_internal_nodes;
  int ibt_multiboost_i;
  bool ibt_fixed_node_weight;
  bool ibt_predict_with_probabilities;

  // Feature selection algorithm, ReliefF, local k, margins, filters, sampling
  int feature_selection_algorithm;  // t_FeatureSelection
  bool random_undersampling_for_training;
  bool use_g_measure;
  int cv_folds;
  int relieff_m;
  int relieff_k;
  scalar relieff_threshold;
  scalar relieff_alpha;
  bool evolutionary_local_k_is;
  scalar local_k_mutation_rate;
  scalar local_k_mutation_no_selection;
  int local_k_repetitions;
  int local_k_lambda;
  scalar local_k_alpha_accuracy;
  scalar local_k_alpha_regularization;
  scalar local_k_alpha_margin;
  int local_k_error_estimation_method;  // t_ErrorEstimation
  int folds_for_training_error_estimation;
  scalar local_k_memetic_mutation_ratio;
  scalar local_k_memetic_bit_mutation_ratio;
  int min_local_k;
  int max_local_k;
  int n_bootstrapping_samples;
  scalar hold_out_percent;
  bool reevaluate_individuals_each_generation;
  int margin_method;  // t_MarginMethod
  int artificial_data_n_neighbors;
  int artificial_data_copies_per_instance;
  bool populate_for_optimal_k;
  bool local_k_nearest_value_for_no_neighbors;
  char k_values_for_local_k[K_VALUES_LENGTH];
  bool leave_no_neighbors_unchanged;
  scalar fcbf_delta;
  int mrmr_n;
  int mrmr_evaluator;  // t_Classifier
  int mrmr_search_heuristic;  // t_HeuristicSearch
  scalar wmi_epsilon;
  scalar random_fs_selection_prob;
  scalar fast_theta;
  int micibm_k;
  scalar ufs_epsilon;
  scalar ufs_r2max;
  bool pre_undersampling;
  int undersampling_method;  // t_UndersamplingMethod
  bool random_sampling;
  scalar random_sampling_ratio;
  scalar ls_factor_old_individuals;
  bool ls_only_use_selected;

  // Multi-label methods, instance selection, ML-kNN family, OpenMP
  int multi_label_method;  // t_MultiLabelMethod
  int data_partition_method;  // t_MLDataPartitionMethod
  bool ml_undersample_binary_learners;
  int br_model;  // t_Classifier
  int cc_model;  // t_Classifier
  int ml_ensemble_method;  // t_MLEnsembleMethod
  bool evaluate_ml_knn;
  bool evaluate_br;
  bool evaluate_cc;
  bool evaluate_laml_knn;
  bool evaluate_ml_ksnn;
  bool evaluate_laml_ksnn;
  int ml_knn_k;
  scalar ml_knn_s;
  bool use_neighbors_cache;
  int laml_knn_clusters;
  int laml_knn_min_clusters;
  int laml_knn_max_clusters;
  bool laml_ksnn_is;
  scalar ml_chc_init_prob;
  scalar ml_chc_min_distance_factor;
  scalar ml_chc_random_mutation;
  bool ml_is_return_overall_best_performing;
  scalar k_ml_memetic_mutation_ratio;
  scalar ml_multi_selection_mutation_ratio;
  int ml_class_imbalance_method;  // t_MLClassImbalance
  scalar ml_random_oversampling_ratio;
  bool ml_mutate_elite;
  bool ml_cc_local_optimization_best;
  int ml_instance_selection;  // t_MLInstanceSelection
  bool ml_relative_multi_selection;
  scalar sbc_nc;
  bool initialize_all_minority_class;
  int binary_classifier;  // t_Classifier
  scalar subpop_fw_fitness;
  scalar subpop_fw_isolated;
  scalar subpop_fw_difference;
  scalar subpop_fw_substitution;
  scalar subpop_fw_reduction;
  scalar subpop_fw_one_label;
  bool subpopulation_random_fitness;
  int subpopulation_performance_measure;  // t_PerformanceMeasure
  int subpopulation_binary_classifier;  // t_Classifier
  bool init_ml_is_undersampling;
  bool init_ml_is_roulette;
  bool init_ml_is_cardinality;
  bool evolve_undersampled_subpopulations;
  bool ml_use_hash_table;
  scalar subpop_memetic_drop3_mutation;
  scalar subpop_memetic_oss_mutation;
  scalar partial_selection_mutation;
  scalar partial_selection_mutation_bit_ratio;
  scalar partial_selection_is_mutation;
  scalar pop_fw_reduction;
  scalar pop_fw_multi_selection_reduction;
  scalar pop_fw_per_label_reduction;
  scalar pop_fw_eb_subset_accuracy;
  scalar pop_fw_eb_hamming_loss;
  scalar pop_fw_eb_accuracy;
  scalar pop_fw_eb_precision;
  scalar pop_fw_eb_recall;
  scalar pop_fw_eb_f1;
  scalar pop_fw_lb_accuracy_macro;
  scalar pop_fw_lb_precision_macro;
  scalar pop_fw_lb_recall_macro;
  scalar pop_fw_lb_f1_macro;
  scalar pop_fw_lb_accuracy_micro;
  scalar pop_fw_lb_precision_micro;
  scalar pop_fw_lb_recall_micro;
  scalar pop_fw_lb_f1_micro;
  scalar pop_fw_eb_one_error;
  scalar pop_fw_eb_coverage;
  scalar pop_fw_eb_ranking_loss;
  scalar pop_fw_eb_average_precision;
  scalar pop_fw_lb_auc_macro;
  scalar pop_fw_lb_auc_micro;
  scalar pop_fw_lb_auc_instance;
  scalar pop_fw_lb_f1_instance;
  scalar pop_fw_n_predicted_labels;
  bool ml_combine_g_mean;
  bool ml_cc_combine_best_subindividuals;
  int ml_cc_evolutionary_scheme;  // t_EvolutionaryScheme
  bool ml_cc_return_overall_best;
  int population_size;
  scalar population_chc_init_prob;
  int subpopulations_size;
  scalar subpopulations_chc_init_prob;
  int subpopulation_chc_min_distance_factor;
  int np;
  scalar ssga_mutation;
  int nsp;
  bool reevaluate_individuals_each_nsp_generation;
  int merge_method;  // t_MergeMethod
  scalar min_quorum_sensing_threshold;
  scalar max_quorum_sensing_threshold;
  bool ml_cc_weighted_quorum;
  bool evolve_one_subpopulation_per_cycle;
  bool select_subpopulation_by_relevance;
  bool ml_cc_allow_negative_index;
  int ml_knn_min_k;
  int ml_knn_max_k;
  int ml_ksnn_min_k;
  int ml_ksnn_max_k;
  bool regularize_ml_ksnn;
  scalar ml_elitism;
  bool ml_is_k_fixed_for_cv;
  bool multi_selection_symmetric_evolution;
  bool ml_multi_selection_use_hux;
  scalar ml_ksnn_memetic_mutation;
  scalar ml_ksnn_local_search_mutation;
  int ml_ksnn_local_search_mutation_steps;
  bool ml_evaluate_with_loo;
  bool ml_ksnn_evaluate_with_loo;
  scalar ml_cc_memetic_mutation;
  scalar ml_cc_memetic_mutation_subpopulations;
  scalar ml_cc_memetic_mutation_subpopulations_bit_ratio;
  scalar pop_fw_negative_subpopulations;
  bool ml_is_per_label;
  int ml_ksnn_method;  // t_KPerLabelMethod
  scalar ml_ksnn_local_optimization_ratio;
  scalar ml_ksnn_rubber_band_penalty;
  scalar ml_ksnn_different_ks_penalty;
  int ml_ksnn_rounds;
  bool ml_ksnn_ties_closer_to_cv_k;
  bool ml_ksnn_use_window_for_best_k;
  int ml_ksnn_window_size;
  bool ml_ksnn_per_label_sampling;
  bool ml_ksnn_update_adaboostmh_with_best;
  bool ml_is_per_label_same_neighbors;
  int ml_ksnn_stepwise_attempts;
  scalar ml_ksnn_penalty_from_global_cv;
  bool openmp_nested_loops;
  bool tomek_links_mutual;  // a Tomek link joins mutual nearest neighbours
  bool cnn_repeat_passes;   // condensing repeats seeded passes until one adds nothing
  bool ib3_random_order;    // IB3 visits the instances in a seeded order

  // Strata farm over PVM
  int number_of_workers;        // 0: the strata are selected in the calling process
  int dead_worker_wait;         // seconds without a result before looking for dead workers
  char worker_program[DIRECTORY_LENGTH];  // name on the daemons' search path, or a path

  // Margin-based feature selection module
  bool mabuse_sort_by_weighted_mi;
  bool mabuse_textbook_floating;

  // Democratic threshold evaluation modules
  int graph_selection;     // t_GraphSelection: how a pair of thresholds selects from the vote graph
  bool show_all_progress;  // detailed progress lines of the modules
  // Multi-label classifiers: the textbook ML-kNN training, the chain's links
  bool ml_knn_exclude_self;  // a training instance is not among its own neighbours
  bool cc_feed_margins;      // a chain's links read the earlier links' margins, not decisions

  // Democratic runs
  bool democratic_coselection_edges;  // what a stratum keeps together gains an edge

  // Settings that no key reads: their built-in defaults, or what the program
  // that links a module sets.
  int ga_classifier;     // t_Classifier compared with "Evaluator" under GA feature selection
  int knn_folds;         // folds of the k-ensemble cross-validation; 1 is resubstitution
  bool use_g_mean;       // k-ensemble cross-validation scores by G-mean
  scalar c45_confidence; // confidence of C4.5's pruning; its cross-validation returns another
};

#endif
