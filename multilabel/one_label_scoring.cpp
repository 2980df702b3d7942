/*
 * Measures how well a weighted selection of training instances serves a k-nearest-neighbour vote
 * on one label. Each evaluated instance, either all of them or a given subset, gathers votes from
 * its k nearest selected instances. It does so by walking its cache row or by a distance search,
 * and is predicted to carry the label on a strict majority. The confusion counts and summed vote
 * margins then go to OneLabelPerformance, which turns them into the requested measure.
 */
#include "multilabel/one_label_scoring.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/distances.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/neighbour_slots.h"
#include "core/vectors.h"

// Below this sum of precision and recall F1 counts as 0.
static const scalar NO_SCORE_SUM = 1e-6;

scalar OneLabelPerformance(int measure, const t_OneLabelCounts *c)
{
  // Ranking measures need scores, which these counts do not hold, so asking for them ends the run.
  if (measure == pfauROC || measure == pfauPRC)
    OnErrorExit(NOT_IMPLEMENTED, "Performance measure for subpopulation evaluation");
  scalar H = c->tp + c->tn + c->fp + c->fn;
  // Each rate below whose denominator is zero counts as 0, and an empty count returns 0 here.
  if (H <= 0)
    return 0;
  scalar accuracy = (c->tp + c->tn) / H;
  scalar recall = c->tp + c->fn > 0 ? c->tp / (c->tp + c->fn) : 0;
  scalar precision = c->tp + c->fp > 0 ? c->tp / (c->tp + c->fp) : 0;
  scalar tnr = c->tn + c->fp > 0 ? c->tn / (c->tn + c->fp) : 0;
  switch (measure) {
  case pfAccuracy:
  case pfAverageAccuracy:
    return accuracy;
  case pfGMean:
    return sqrt(tnr * recall);
  case pfKappa: {
    // Perfect agreement can make pe equal 1, so it returns before the division. Example: tp 3, tn
    // 1, fp 1, fn 0 gives accuracy 0.8, pe 0.56 and kappa 0.24 / 0.44 = 0.545.
    if (accuracy == 1)
      return 1;
    scalar pe = ((c->tp + c->fp) / H) * ((c->tp + c->fn) / H) +
                ((c->tn + c->fp) / H) * ((c->tn + c->fn) / H);
    return (accuracy - pe) / (1 - pe);
  }
  case pfRecallMacro:
  case pfRecallMacroGMean:
    return recall;
  case pfPrecisionMacro:
    return precision;
  case pfF1Macro:
    return precision + recall <= NO_SCORE_SUM ? 0 : 2 * precision * recall / (precision + recall);
  case pfCC: {
    // Any empty row or column of the confusion table makes the product 0, and the result is then
    // 0.
    scalar root = sqrt((c->tp + c->fn) * (c->tn + c->fp) * (c->tp + c->fp) * (c->tn + c->fn));
    return root == 0 ? 0 : (c->tp * c->tn - c->fp * c->fn) / root;
  }
  case pfMargin:
    return c->evaluated > 0 ? c->margin_sum / c->evaluated : 0;
  default:
    return 0;
  }
}

// Mean evolved k of the combinations naming this subindividual for label l,
// counting one more neighbour and one more combination.
static int PopulationK(const t_Parameters *p, const int *population_ks, int l, int **population,
                       int subindividual)
{
  // Without a population the vote uses a single neighbour.
  if (population == NULL)
    return 1;
  int count = 0;
  long sum = 0;
  for (int j = 0; j < p->population_size; j++)
    if (population[j][l] == subindividual) {
      count++;
      sum += population_ks[j];
    }
  // Example: combinations with ks 3 and 4 give ceil(8 / 3) = 3, and no matching combination gives
  // 1.
  return (int)ceil((1.0 + sum) / (1.0 + count));
}

// Votes of the k slots filled walking a cache row; an instance of
// multiplicity m fills up to m slots.
static void CachedVotes(const cachecell *row, int n, const int *selection, const int *targets,
                        int k, int votes[2])
{
  int filled = 0;
  for (int c = 0; c < n && filled < k; c++) {
    int j = row[c];
    if (j < 0)
      continue;
    // A multiplicity at or below 0 fills no slot, and the last instance is cut to the slots left.
    // For k = 3 with multiplicities 2 and 2, this adds 2 and then 1.
    int m = selection != NULL ? selection[j] : 1;
    int add = std::min(std::max(m, 0), k - filled);
    filled += add;
    votes[targets[j]] += add;
  }
}

// Votes of the k nearest selected instances by a search: an instance enters
// before the first slot not nearer than it, so of equal distances the later
// instance stands first; k instances at distance 0 end the search.
static void SearchedVotes(const t_MLTrainingSet *train, int r, const int *selection,
                          const int *targets, int k, int votes[2])
{
  // 1e21 marks an empty slot's distance. Slots never filled stay -1 and cast no vote.
  std::vector<scalar> distance(k, 1e21);
  std::vector<int> slot(k, -1);
  const int *index_r = train->index != NULL ? train->index[r] : NULL;
  // Here each selected instance takes one slot, whatever its multiplicity.
  for (int i = 0; i < train->n && distance[k - 1] != 0; i++) {
    if (selection != NULL && selection[i] <= 0)
      continue;
    const int *index_i = train->index != NULL ? train->index[i] : NULL;
    scalar d = EuclideanDistanceSparseDataSubspace(train->x[r], train->x[i], train->d, index_r,
                                                   index_i, NULL);
    if (d < distance[k - 1])
      InsertNeighbour(slot.data(), distance.data(), k, i, d);
  }
  for (int s = 0; s < k; s++)
    if (slot[s] >= 0)
      votes[targets[slot[s]]]++;
}

scalar EvaluateSelectionOneLabel(const t_Parameters *p, const t_MLTrainingSet *train,
                                 int classifier, const int *selection, cachecell **cache, int k,
                                 const int *population_ks, int l, int **population,
                                 int subindividual, int measure, const int *subset,
                                 int subset_size)
{
  if (classifier != clkNN)
    OnErrorExit(NOT_IMPLEMENTED, "Selected classifier");
  int n = train->n;
  int *targets = AllocateIntegerVector(n, "EvaluateSelectionOneLabel: one_labels");
  for (int i = 0; i < n; i++)
    targets[i] = LabelInList(l, train->labels[i], train->n_labels[i]) ? 1 : 0;
  // A positive k from the caller takes precedence over the population's.
  if (k <= 0)
    k = PopulationK(p, population_ks, l, population, subindividual);
  t_OneLabelCounts counts = {};
  int evaluated = subset != NULL ? subset_size : n;
  for (int e = 0; e < evaluated; e++) {
    int r = subset != NULL ? subset[e] : e;
    int votes[2] = {0, 0};
    if (cache != NULL)
      CachedVotes(cache[r], n, selection, targets, k, votes);
    else
      SearchedVotes(train, r, selection, targets, k, votes);
    // Ties go to 0, so votes of 2 to 2 predict no label.
    int predicted = votes[1] > votes[0] ? 1 : 0;
    if (targets[r] == 1)
      (predicted == 1 ? counts.tp : counts.fn) += 1;
    else
      (predicted == 1 ? counts.fp : counts.tn) += 1;
    // Example: 3 votes against 1 with k = 4 add 0.5. counts.evaluated below turns the sum into a
    // mean for pfMargin.
    counts.margin_sum += (scalar)std::abs(votes[1] - votes[0]) / k;
  }
  counts.evaluated = evaluated;
  FreeIntegerVector(&targets);
  return OneLabelPerformance(measure, &counts);
}
