// Scores of every pair of an instance and a feature threshold.
#include <cstdio>
#include <string>
#include <vector>

#include "core/digit_width.h"
#include "core/errors.h"
#include "core/hash_table.h"
#include "modules/democ/democ_joint.h"

// Fills ok[i][f] with the fold score of learners trained on the instances passing instance
// threshold i and the features passing feature threshold f. It is -1 when either subset is empty.
void ISFSDemocraticThresholdEvaluation(const t_Parameters *parm, scalar **data, const int *labels,
                                       int instances, int inputs, const int *partition,
                                       int n_subsets, const scalar *votes_is,
                                       const scalar *votes_fs, scalar **ok, int minority,
                                       int classes, const scalar *thresholds_is,
                                       const scalar *threshold_fs, int n_thresholds_is,
                                       int n_thresholds_fs, int **index)
{
  int kind = parm->votes_evaluator_classifier;
  if (index != NULL && (kind == clSVM || kind == clC45))
    OnErrorExit(NOT_IMPLEMENTED, "Sparse format for C4.5/SVM");
  if (kind == clkNN && parm->k <= 0)
    OnErrorExit(INVALID_ARGUMENTS, "k value <= 0");
  // Margin is allowed here. Sparse data stops the run with the given message, but only once a fold
  // has training instances.
  t_FoldScoring folds = {parm, data, labels, instances, inputs, index, partition, n_subsets,
                         classes, minority, parm->eval_folds, true,
                         "Sparse format for IS/FS boosting"};
  CheckFoldScoring(folds, "ISFSDemocraticThresholdEvaluation");
  for (int i = 0; i < n_thresholds_is; i++)
    for (int f = 0; f < n_thresholds_fs; f++)
      ok[i][f] = 0;

  t_HashTable table;
  CreateHashTable(&table);
  std::vector<int> S(inputs), kept(instances);
  // The first instances characters hold the instance mask and the last inputs characters the
  // feature mask. Different threshold pairs that give the same two masks are therefore scored only
  // once.
  std::string key((size_t)instances + inputs, '0');
  int hits = 0;
  // The score of pair (0,0) is the base of the percentage. The base stays 1 when that score is at
  // most 1e-6 or when the pair was not scored because it was empty.
  scalar reference = 1;
  int fs_width = WIDTH(n_thresholds_fs), is_width = WIDTH(n_thresholds_is);
  for (int f = 0; f < n_thresholds_fs; f++) {
    int features = 0;
    for (int j = 0; j < inputs; j++) {
      S[j] = votes_fs[j] >= threshold_fs[f];
      features += S[j];
      key[(size_t)instances + j] = S[j] ? '1' : '0';
    }
    if (parm->show_progress) {
      printf("Evaluating thresholds FS: %*d/%d\n", fs_width, f + 1, n_thresholds_fs);
      fflush(stdout);
    }
    for (int i = 0; i < n_thresholds_is; i++) {
      if (parm->show_progress) {
        printf("Evaluating thresholds IS: %*d/%d\r", is_width, i + 1, n_thresholds_is);
        fflush(stdout);
      }
      int kept_count = 0;
      for (int n = 0; n < instances; n++) {
        kept[n] = votes_is[n] >= thresholds_is[i];
        kept_count += kept[n];
        key[n] = kept[n] ? '1' : '0';
      }
      t_HashEntry *found = HashSearchEntry(&table, key.c_str());
      // The cache is searched before the emptiness test, but empty pairs are never stored, so a
      // hit is always a real score.
      if (found != NULL) {
        ok[i][f] = found->ok;
        hits++;
        continue;
      }
      if (features == 0 || kept_count == 0) {
        ok[i][f] = -1;
        continue;
      }
      scalar performance = ScoreWithFolds(folds, S.data(), kept.data());
      // For example, a first score of 0.8 and a later one of 0.6 give (1 + 0.6) / (1 + 0.8) =
      // 0.889 as a percentage.
      if (i == 0 && f == 0)
        reference = performance > 1e-6 ? performance : 1;
      if (parm->class_perf_as_percentage)
        performance = PerformanceAsPercentage(performance, reference);
      ok[i][f] = performance;
      t_HashEntry entry = {&key[0], performance};
      HashAddEntry(&table, &entry);
    }
    if (parm->show_progress) {
      printf("\n");
      fflush(stdout);
    }
  }
  DestroyHashTable(&table);
  if (parm->verbose > 0 && parm->out_file != NULL)
    fprintf(parm->out_file, "%d out of %d found in hash table\n", hits,
            n_thresholds_is * n_thresholds_fs);
}
