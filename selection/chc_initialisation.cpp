#include <vector>

#include "core/memory.h"
#include "core/random.h"
#include "core/vectors.h"
#include "selection/chc.h"

// Every mention of a draw below is a fresh UniformDraw: the multiplicity of a
// kept gene does not reuse the draw that kept it, which would confine it to
// the low end of its range.

static int DrawMultiplicity(int h)
{
  return (int)(UniformDraw() * (h - 1) + 1);
}

void MultiSelectionIndividulaWithRandomUndersampling(int *genes, int l, scalar prob,
                                                     bool multiplicities,
                                                     const t_MLTrainingSet *train, int K)
{
  int n = train->n, h = K / 2;
  std::vector<int> with, without;
  for (int i = 0; i < n; i++)
    (LabelInList(l, train->labels[i], train->n_labels[i]) ? with : without).push_back(i);
  // Equal sizes make the group without the label the minority group.
  bool with_is_minority = with.size() < without.size();
  std::vector<int> &minority = with_is_minority ? with : without;
  std::vector<int> &majority = with_is_minority ? without : with;
  if (!majority.empty())
    RandomizeVector(majority.data(), (int)majority.size());
  for (int i = 0; i < n; i++)
    genes[i] = 0;
  for (size_t i = 0; i < minority.size(); i++) {
    bool kept = UniformDraw() < prob;
    if (multiplicities)
      genes[minority[i]] = kept ? DrawMultiplicity(h) : 0;
    else
      genes[minority[i]] = kept ? 1 : 0;
    genes[majority[i]] = UniformDraw() < prob ? 1 : 0;
  }
}

void MultiSelectionIndividulaWithCardinality(int *genes, scalar prob,
                                             const t_MLTrainingSet *train, int K)
{
  int h = K / 2;
  for (int i = 0; i < train->n; i++) {
    scalar chance = (scalar)train->n_labels[i] / train->L * prob;
    genes[i] = UniformDraw() < chance ? DrawMultiplicity(h) : 0;
  }
}

void MultiSelectionWithRoulette(int *genes, int n, scalar prob, int K)
{
  int h = K / 2;
  scalar *weights = AllocateScalarVector(h + 1, "MultiSelectionWithRoulette: probs");
  weights[0] = 0;
  for (int m = 1; m <= h; m++)
    weights[m] = weights[m - 1] + (scalar)(h + 1) / m;
  for (int i = 0; i < n; i++)
    genes[i] = UniformDraw() < prob ? RouletteSelection(weights, h + 1) : 0;
  FreeScalarVector(&weights);
}
