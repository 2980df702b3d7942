#ifndef SEARCH_GENETIC_OPERATORS_H
#define SEARCH_GENETIC_OPERATORS_H

#include "core/parameters.h"
#include "core/types.h"

// Operators on integer chromosomes shared by the evolutionary searches. Every
// random choice goes through UniformDraw, in the order documented below, so a
// seeded run repeats. Children may be the parents' own arrays (in-place crossover).

// Number of positions whose genes differ as integers.
int HammingDistance(const int *a, const int *b, int n);

// Deterministic: of the genes where the parents differ, the second, fourth, ...
// are exchanged; no draw.
void HuxCrossover(const int *a, const int *b, int *child1, int *child2, int n);
// One draw per gene: below 0.5 child 1 takes a's gene, else b's.
void UniformCrossover(const int *a, const int *b, int *child1, int *child2, int n);
// Draws the cut c, then the end d in c .. n-1; genes c .. d-1 are exchanged.
void TwoPointCrossover(int *child1, int *child2, const int *a, const int *b, int n);
// Blend crossover with alpha 0.5: per gene one draw for child 1 then one for
// child 2, each clamped to [lo, hi] and truncated.
void BLXAlphaCrossover(int *child1, int *child2, const int *a, const int *b, int n, int lo,
                       int hi);

// Per gene a draw against p; a mutating gene draws its direction, then the
// step of DeltaNUM; the result is truncated and clamped to [lo, hi].
void NonUniformMutation(int *chromosome, int n, int t, int T, int lo, int hi, scalar p);
// y * (1 - u^((1 - t/T)^5)): the whole span early, nothing at t = T. One draw.
scalar DeltaNUM(int t, int T, scalar y);
// Multi-selection: NonUniformMutation within the multiplicity bounds of
// "ML-kNN maximum k"; otherwise each gene flips 0 <-> 1 with probability p.
void RandomMLMutation(const t_Parameters *parameters, int *chromosome, int n, int t, int T,
                      bool multi_selection, scalar p);
// Single-label selection mutation; with tail the n genes after the chromosome
// (local k) follow by NonUniformMutation. True when any gene changed value.
bool RandomMutation(const t_Parameters *parameters, int *chromosome, int n, const int *classes,
                    int minority_class, bool tail, scalar p, int lo, int hi, int t, int T);

// r = 0: first index of the largest value; r > 0: index at place r of the
// descending order, ties by index.
int OrderedSelection(const scalar *fitness, int r, int n);
// Indices of the m largest values, largest first, ties by index.
void NBestOrderedSelection(const scalar *fitness, int n, int m, int *indices);
// All n indices by value, descending or ascending, ties by index.
void OrderedList(const scalar *values, int *indices, int n, bool descending);
// First of a indices drawn with replacement that has the largest fitness.
int TournamentSelection(const scalar *fitness, int a, int n);
// Draws i then j; i when strictly fitter, else j.
int BinaryTournament(const scalar *fitness, int n);

// True, after a line into out_file, when "Time limit" or "Maximum evaluations"
// is set and exceeded; g is the 0-based generation.
bool StopCriterionMet(const t_Parameters *parameters, scalar elapsed, int g, scalar evaluations);

int AssignWithinBoundsInteger(int lo, int value, int hi);
scalar AssignWithinBoundsScalar(scalar lo, scalar value, scalar hi);

#endif
