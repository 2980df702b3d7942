#ifndef SELECTION_CC_POPULATION_H
#define SELECTION_CC_POPULATION_H

#include <vector>

#include "core/parameters.h"
#include "core/types.h"
#include "selection/subpopulations.h"

// The population of combinations: P slots in use, and under CHCGA P more
// for the children. rows[s] is slot s's combination; exchanges move rows.
struct t_CCPopulation {
  int P = 0, L = 0;
  std::vector<std::vector<int>> storage;
  std::vector<int *> rows;
  std::vector<scalar> fitness, performance, qs;
  std::vector<int> ks;
  std::vector<char> elite;  // P flags
};

// Allocates slots combinations and draws the first P: entries, quorum
// thresholds within the quorum range and k's within the k range.
void InitialisePopulation(const t_Parameters *p, t_CCPopulation *pop, int P, int slots, int L,
                          int S);
// Slots 0 .. P-1 as the subpopulations see them.
t_CombinationView PopulationView(const t_CCPopulation *pop);
void EvaluatePopulationSlots(const t_CCContext *x, t_CCPopulation *pop,
                             const std::vector<int> &slots);
std::vector<int> SlotRange(int first, int end);
// Flags the floor(P "ML elitism") best combinations and the subindividuals
// they name.
void MarkElites(const t_Parameters *p, t_CCPopulation *pop, t_Subpopulations *sub);
// One population generation: recombination and survival (CHCGA or SSGA),
// elites, mutation (t of G generations finished) and local searches.
void PopulationGeneration(t_CCContext *x, t_CCPopulation *pop, int t, int G);
// One generation of the subpopulations (all, or one drawn).
void SubpopulationGeneration(t_CCContext *x);

#endif
