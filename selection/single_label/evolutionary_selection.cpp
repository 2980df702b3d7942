// Genetic search over the instance selections of a single-label training
// set: CHC, steady-state GA, steady-state memetic algorithm and generational
// GA over one population, one fitness and the memetic operators.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/parameter_enums.h"
#include "core/random.h"
#include "multilabel/ml_classifier.h"
#include "search/genetic_operators.h"
#include "selection/single_label/evolutionary_selection.h"
#include "selection/single_label/sl_selection.h"
#include "core/progress.h"

// Probabilities at or below this value count as switched off.
#define USED 1e-6

namespace {

// Shared state of one run. Each slot holds len genes: n selection genes, followed by n local-k
// genes when local_k is set. fitness, ok and reduction run parallel to slots.
struct t_Evolution {
  t_Parameters *p;
  t_MemeticSet set;
  const scalar *instance_weights;
  bool local_k;
  int n, len, N;
  int lo, hi;  // local-k range
  std::vector<std::vector<int>> slots;  // 2N: population, then children
  std::vector<scalar> fitness, ok, reduction;
  // Instances left selected by the noise filter in PrepareSet. Only these may be selected in the
  // initial population.
  std::vector<char> eligible;
  // Counts whole fitness evaluations plus the fractional counts RNNMutationCHC adds.
  scalar evaluations = 0;
  bool parallel;
  // The local-k mutation: calls, tries on a copy, and their gains.
  int local_k_calls = 0, local_k_tries = 0, local_k_improvements = 0;
  scalar local_k_increment = 0;
};

}  // namespace

// The mutations that run a member of the selection family, in the order
// they draw.
struct t_SelectionMutation {
  scalar probability;
  int algorithm;
};

// ApplyMemeticOperators runs these mutations, and draws their random numbers, in this list order.
static std::vector<t_SelectionMutation> SelectionMutations(const t_Parameters *p)
{
  return {{p->drop3_mutation, iDROP3}, {p->icf_mutation, iICF}, {p->mss_mutation, iMSS},
          {p->ib3_mutation, iIB3},     {p->rnn_standard_mutation, iRNN}};
}

void CheckEvolutionarySettings(const t_Parameters *p, int classes, bool use_cache, int scheme,
                               bool local_k)
{
  bool knn = p->chc_wrapper == clkNN;
  // Multi-selection is accepted with a k-NN wrapper and k≠1, or when evolutionary_local_k_is is
  // set.
  if (p->multi_selection && !(p->k != 1 && knn) && !p->evolutionary_local_k_is)
    OnErrorExit(NOT_IMPLEMENTED,
                "Multi-selection of instances not valid for k=1 or wrapper not k-NN");
  if (local_k && !knn)
    OnErrorExit(NOT_IMPLEMENTED, "Local k not valid for other method than k-NN");
  if (p->performance_measure == pfGMean && classes != 2)
    OnErrorExit(NOT_IMPLEMENTED, "Cannot use G measure with more than 2 classes");
  if (scheme == esSSMA && !use_cache)
    OnErrorExit(INVALID_ARGUMENTS, "Steady state memetic algorithm needs a neighbors cache");
  // The check assumes the scheme values lie between esCHCGA and esGGA.
  if (scheme < esCHCGA || scheme > esGGA)
    OnErrorExit(NOT_IMPLEMENTED, "Bad evolutionary scheme");
  // The add mutation's incremental accuracy knows one k for every query.
  if (p->add_is_mutation > USED && (local_k || p->evolutionary_local_k_is))
    OnErrorExit(NOT_IMPLEMENTED, "Add instance mutation for evolutionary local k");
  for (const t_SelectionMutation &m : SelectionMutations(p))
    if (m.probability > USED)
      CheckInstanceSelectionSettings(p, m.algorithm, classes, false, false);
}

// Writes only slot s's entries, so concurrent calls on distinct slots do not overlap.
static void Evaluate(t_Evolution *ev, int s)
{
  const t_MemeticSet &set = ev->set;
  ev->fitness[s] = EvaluateCHCIndividual(
    ev->p, ev->slots[s].data(), &ev->ok[s], &ev->reduction[s], set.x, ev->n, ev->p->ok_w,
    ev->p->reduction_w, set.labels, ev->instance_weights, set.minority, set.lists, set.d,
    set.classes, ev->local_k, set.scales, set.index, set.weights);
}

// The slots are scored side by side; nothing inside draws a random number.
static void EvaluateSlots(t_Evolution *ev, const std::vector<int> &which)
{
  int count = (int)which.size();
#pragma omp parallel for schedule(dynamic) if (ev->parallel)
  for (int t = 0; t < count; t++)
    Evaluate(ev, which[t]);
  ev->evaluations += count;
}

// Returns the half-open range first .. end-1.
static std::vector<int> Range(int first, int end)
{
  std::vector<int> v;
  for (int s = first; s < end; s++)
    v.push_back(s);
  return v;
}

// Caps every non-minority gene above 1 at 1, so a multiplicity of 3 on a majority instance becomes
// 1. Zeros are untouched.
static void MinorityOnly(const t_Evolution *ev, int *genes)
{
  if (!ev->p->multi_select_only_minority)
    return;
  for (int i = 0; i < ev->n; i++)
    if (genes[i] > 1 && ev->set.labels[i] != ev->set.minority)
      genes[i] = 1;
}

static int DrawLocalK(const t_Evolution *ev)
{
  // With a draw u in [0,1) this gives an integer from lo to hi inclusive; for example, lo=1 and
  // hi=5 gives floor(5u+1).
  return (int)(UniformDraw() * (ev->hi - ev->lo + 1) + ev->lo);
}

static void CopySlot(t_Evolution *ev, int from, int to)
{
  ev->slots[to] = ev->slots[from];
  ev->fitness[to] = ev->fitness[from];
  ev->ok[to] = ev->ok[from];
  ev->reduction[to] = ev->reduction[from];
}

static void SwapSlots(t_Evolution *ev, int a, int b)
{
  // Swapping the vectors moves the genes without copying them.
  std::swap(ev->slots[a], ev->slots[b]);
  std::swap(ev->fitness[a], ev->fitness[b]);
  std::swap(ev->ok[a], ev->ok[b]);
  std::swap(ev->reduction[a], ev->reduction[b]);
}

// Both halves of the chromosome crossed: selections by HUX, local-k genes
// uniformly. The children may be the parents.
static void Cross(t_Evolution *ev, int a, int b, int c1, int c2)
{
  int n = ev->n;
  int *x = ev->slots[a].data(), *y = ev->slots[b].data();
  int *u = ev->slots[c1].data(), *v = ev->slots[c2].data();
  // HUX mixes only the first n genes.
  HuxCrossover(x, y, u, v, n);
  if (ev->local_k)
    UniformCrossover(x + n, y + n, u + n, v + n, n);
  MinorityOnly(ev, u);
  MinorityOnly(ev, v);
}

static void Mutate(t_Evolution *ev, int s, scalar probability, int g)
{
  const t_Parameters *p = ev->p;
  RandomMutation(p, ev->slots[s].data(), ev->n, ev->set.labels, ev->set.minority, ev->local_k,
                 probability, ev->lo, ev->hi, g, p->generations);
}

// ----------------------------------------------------------------------------
// Start.

static scalar InitialProbabilities(const t_Parameters *p, bool local_k, scalar *p_min)
{
  // The default p_max is 1/(k/2+2): k=1 gives 0.5, and k=5 gives 0.25.
  scalar p_max = p->initial_percent > USED ? p->initial_percent : 1.0 / (p->k / 2 + 2);
  *p_min = p_max;
  if (p->multi_selection && p->multi_selection_adjust_initial_percent) {
    int K = local_k ? p->max_local_k : p->k;
    *p_min = p_max / ((K / 2 + 2) / 2.0);
    fprintf(p->out_file, "Initial percentage adjusted: %lf", p_max);
    fprintf(p->out_file, " => %lf\n", *p_min);
  }
  return p_max;
}

static void InitialPopulation(t_Evolution *ev, scalar p_max, scalar p_min)
{
  const t_Parameters *p = ev->p;
  int K = ev->local_k ? p->max_local_k : p->k;
  for (int s = 0; s < ev->N; s++) {
    int *genes = ev->slots[s].data();
    for (int i = 0; i < ev->n; i++) {
      genes[i] = 0;
      if (ev->local_k)
        genes[ev->n + i] = 0;
      if (!ev->eligible[i])
        continue;
      // Each eligible instance draws its own selection probability between p_min and p_max.
      scalar probability = p_min + UniformDraw() * (p_max - p_min);
      if (probability > UniformDraw())
        genes[i] = p->multi_selection ? (int)(UniformDraw() * (K / 2 + 1) + 1) : 1;
      if (ev->local_k)
        genes[ev->n + i] = DrawLocalK(ev);
    }
    MinorityOnly(ev, genes);
  }
}

static void ReportPopulation(const t_Evolution *ev, const char *heading, const char *format)
{
  FILE *out = ev->p->out_file;
  std::string dashes(55, '-');
  fprintf(out, "%s", heading);
  fprintf(out, "%s\n", dashes.c_str());
  for (int s = 0; s < ev->N; s++)
    fprintf(out, format, s, ev->ok[s], ev->reduction[s], ev->fitness[s]);
  fprintf(out, "%s\n", dashes.c_str());
}

// Slots 0 .. N-1 take the N fittest of slots 0 .. m-1, fittest first, ties
// by slot.
static void Elitist(t_Evolution *ev, int m)
{
  std::vector<int> order(ev->N);
  NBestOrderedSelection(ev->fitness.data(), m, ev->N, order.data());
  std::vector<std::vector<int>> slots(ev->N);
  std::vector<scalar> f(ev->N), o(ev->N), r(ev->N);
  for (int i = 0; i < ev->N; i++) {
    slots[i] = ev->slots[order[i]];
    f[i] = ev->fitness[order[i]];
    o[i] = ev->ok[order[i]];
    r[i] = ev->reduction[order[i]];
  }
  for (int i = 0; i < ev->N; i++) {
    ev->slots[i].swap(slots[i]);
    ev->fitness[i] = f[i];
    ev->ok[i] = o[i];
    ev->reduction[i] = r[i];
  }
}

// ----------------------------------------------------------------------------
// One generation of each scheme. Each returns the number of slots the
// memetic operators visit, 0 when the generation ends at once.

static int CHCGeneration(t_Evolution *ev, int *threshold)
{
  int N = ev->N;
  // The order is a random permutation of 0 .. N-1, built by drawing without replacement.
  std::vector<int> unused = Range(0, N), order;
  while (!unused.empty()) {
    int r = RandomIndex((int)unused.size());
    order.push_back(unused[r]);
    unused.erase(unused.begin() + r);
  }
  int children = 0;
  for (int i = 0; i + 1 < N; i += 2) {
    int a = order[i], b = order[i + 1];
    // Pairs whose Hamming distance over all len genes is below the threshold are not mated. With
    // an odd N, the last slot is left unpaired.
    if (HammingDistance(ev->slots[a].data(), ev->slots[b].data(), ev->len) < *threshold)
      continue;
    Cross(ev, a, b, N + children, N + children + 1);
    children += 2;
  }
  // A generation with no children lowers the threshold. Returning 0 then skips the operators and
  // the elitist step.
  if (children == 0) {
    (*threshold)--;
    return 0;
  }
  EvaluateSlots(ev, Range(N, N + children));
  // Returning N + children lets Elitist choose among both parents and children.
  return N + children;
}

// Relies on slots 0 .. N-1 being ordered fittest first, which Elitist ensures, so N-2 and N-1 are
// the two worst. With N=1 both names refer to slot 0, and only the else branch can act.
static void SteadyStateReplacement(t_Evolution *ev)
{
  int N = ev->N;
  int c1 = ev->fitness[N + 1] > ev->fitness[N] ? N + 1 : N;
  int c2 = c1 == N ? N + 1 : N;
  int second_worst = std::max(N - 2, 0), worst = N - 1;
  if (N >= 2 && ev->fitness[c1] > ev->fitness[second_worst]) {
    bool both = ev->fitness[c2] > ev->fitness[worst];
    SwapSlots(ev, c1, second_worst);
    if (both)
      SwapSlots(ev, c2, worst);
  } else if (ev->fitness[c1] > ev->fitness[worst]) {
    SwapSlots(ev, c1, worst);
  }
}

static int SteadyStateGeneration(t_Evolution *ev, int g, bool memetic)
{
  const t_Parameters *p = ev->p;
  int N = ev->N;
  int a = BinaryTournament(ev->fitness.data(), N);
  int b = BinaryTournament(ev->fitness.data(), N);
  Cross(ev, a, b, N, N + 1);
  Mutate(ev, N, p->bit_mutation, g);
  Mutate(ev, N + 1, p->bit_mutation, g);
  EvaluateSlots(ev, {N, N + 1});
  if (memetic)
    for (int c = N; c < N + 2; c++) {
      // A child fitter than the current worst always gets the local search. Any other child gets
      // it with probability 0.0625.
      scalar probability = ev->fitness[c] > ev->fitness[N - 1] ? 1 : 0.0625;
      if (UniformDraw() >= probability)
        continue;
      MemeOptimization(ev->slots[c].data(), ev->set.lists, ev->n, ev->set.labels);
      EvaluateSlots(ev, {c});
    }
  SteadyStateReplacement(ev);
  // The children already sit inside 0 .. N-1 after replacement, so the operators and Elitist see
  // only the population.
  return N;
}

static int GenerationalGeneration(t_Evolution *ev, int g)
{
  const t_Parameters *p = ev->p;
  int N = ev->N;
  // For example, N=10 and gga_elitism=0.2 give 2 elites, the two fittest, copied to N and N+1.
  int elite = std::min((int)(N * p->gga_elitism), N);
  for (int r = 0; r < elite; r++)
    CopySlot(ev, OrderedSelection(ev->fitness.data(), r, N), N + r);
  for (int s = elite; s < N; s++)
    CopySlot(ev, TournamentSelection(ev->fitness.data(), 2, N), N + s);
  std::vector<int> mates = Range(N + elite, 2 * N);
  // Only non-elite copies are shuffled and paired. Each pair is crossed in place with probability
  // gga_crossover_prob.
  RandomizeVector(mates.data(), (int)mates.size());
  for (size_t i = 0; i + 1 < mates.size(); i += 2)
    if (UniformDraw() < p->gga_crossover_prob)
      Cross(ev, mates[i], mates[i + 1], mates[i], mates[i + 1]);
  for (int s = N + 1; s < 2 * N; s++) {
    Mutate(ev, s, p->gga_mutation, g);
    MinorityOnly(ev, ev->slots[s].data());
  }
  EvaluateSlots(ev, Range(N, 2 * N));
  // The new generation replaces the old one. No elitist reordering follows for this scheme.
  for (int s = 0; s < N; s++)
    SwapSlots(ev, s, N + s);
  return N;
}

// ----------------------------------------------------------------------------
// Memetic operators over slots 0 .. m-1.

static void ChangedSlot(t_Evolution *ev, int s)
{
  // The minority cap is applied again before rescoring, because mutations can raise majority genes
  // above 1.
  MinorityOnly(ev, ev->slots[s].data());
  EvaluateSlots(ev, {s});
}

// The fitness of slot s's chromosome with its selection genes replaced by
// those given (the local-k genes stay the slot's), or of all its genes.
static t_ChromosomeEvaluation SlotEvaluation(t_Evolution *ev, int s, bool selection_only)
{
  // Each call copies the slot, overwrites its first n or len genes and evaluates the copy, so the
  // slot itself is never changed. The closure keeps ev as a pointer.
  return [ev, s, selection_only](const int *genes, scalar *ok, scalar *reduction) {
    std::vector<int> full = ev->slots[s];
    std::copy(genes, genes + (selection_only ? ev->n : ev->len), full.begin());
    const t_MemeticSet &set = ev->set;
    return EvaluateCHCIndividual(ev->p, full.data(), ok, reduction, set.x, ev->n, ev->p->ok_w,
                                 ev->p->reduction_w, set.labels, ev->instance_weights,
                                 set.minority, set.lists, set.d, set.classes, ev->local_k,
                                 set.scales, set.index, set.weights);
  };
}

// Boosting-based selection from the chromosome, forward or backward by the
// draw u that is also its ratio; kept when not less fit.
static void BoostBasedStep(t_Evolution *ev, int s)
{
  scalar u = UniformDraw();
  std::vector<int> &genes = ev->slots[s];
  bool replaced = BoostBasedMutation(ev->p, &ev->set, u, genes.data(), &ev->fitness[s], &ev->ok[s],
                                     &ev->reduction[s], SlotEvaluation(ev, s, true));
  ev->evaluations += 1;
  if (!replaced)
    return;
  // The slot is rescored only when the minority cap actually changed its genes.
  std::vector<int> before = genes;
  MinorityOnly(ev, genes.data());
  if (before != genes)
    EvaluateSlots(ev, {s});
}

// New local-k genes for the chromosome: recomputed outright with the second
// draw below "Local k mutation with no selection", else kept when not less fit.
static void LocalKStep(t_Evolution *ev, int s)
{
  t_Parameters *p = ev->p;
  scalar u = UniformDraw(), increment = 0;
  LocalKMutation(p, &ev->set, u, ev->local_k_calls == 0, ev->slots[s].data(), &ev->fitness[s],
                 &ev->ok[s], &ev->reduction[s], SlotEvaluation(ev, s, false), &increment);
  ev->local_k_calls++;
  ev->evaluations += 1;
  // When u is below local_k_mutation_no_selection, the increment is left out of the statistics.
  if (u < p->local_k_mutation_no_selection)
    return;
  ev->local_k_increment += increment;
  ev->local_k_tries++;
  ev->local_k_improvements += increment > 0;
  if (p->verbose > 1)
    fprintf(p->out_file, "@Local k mutation fitness increment: %lf\n", increment);
}

static void ApplyMemeticOperators(t_Evolution *ev, int m)
{
  t_Parameters *p = ev->p;
  const t_MemeticSet &set = ev->set;
  // Each operator draws independently for each slot, and a slot is rescored only when it changed.
  if (p->rnn_is_mutation > USED)
    for (int s = 0; s < m; s++)
      if (UniformDraw() < p->rnn_is_mutation &&
          RNNMutationCHC(p, ev->slots[s].data(), s, &set, ev->instance_weights,
                         &ev->evaluations, ev->local_k) > 0)
        ChangedSlot(ev, s);
  for (const t_SelectionMutation &mutation : SelectionMutations(p)) {
    if (mutation.probability <= USED)
      continue;
    for (int s = 0; s < m; s++) {
      if (UniformDraw() >= mutation.probability)
        continue;
      std::vector<int> before = ev->slots[s];
      InstanceSelectionMutation(p, ev->slots[s].data(), ev->n, set.labels, set.x, set.d,
                                mutation.algorithm, set.classes, set.index, set.weights);
      if (before != ev->slots[s])
        ChangedSlot(ev, s);
    }
  }
  if (p->boost_based_is_mutation > USED)
    for (int s = 0; s < m; s++)
      if (UniformDraw() < p->boost_based_is_mutation)
        BoostBasedStep(ev, s);
  if (p->add_is_mutation > USED)
    for (int s = 0; s < m; s++)
      if (UniformDraw() < p->add_is_mutation &&
          AddIorFMutation(p, ev->slots[s].data(), &set) > 0)
        ChangedSlot(ev, s);
  if (ev->local_k && p->local_k_mutation_rate > USED)
    for (int s = 0; s < m; s++)
      if (UniformDraw() < p->local_k_mutation_rate)
        LocalKStep(ev, s);
}

// ----------------------------------------------------------------------------
// End of a generation.

// Every slot but the fittest becomes a copy of it with genes flipped (and
// local-k genes drawn afresh) with probability 0.35, and is evaluated.
static void Restart(t_Evolution *ev)
{
  if (ev->p->verbose > 2)
    fprintf(ev->p->out_file, "Staled population reinitialized\n");
  for (int s = 1; s < ev->N; s++) {
    std::vector<int> &genes = ev->slots[s];
    // Slot 0 is the fittest because Elitist runs before the threshold check in each CHC
    // generation.
    genes = ev->slots[0];
    for (int i = 0; i < ev->n; i++)
      if (UniformDraw() < 0.35)
        genes[i] = (genes[i] + 1) % 2;
    if (ev->local_k)
      for (int i = ev->n; i < ev->len; i++)
        if (UniformDraw() < 0.35)
          genes[i] = DrawLocalK(ev);
  }
  EvaluateSlots(ev, Range(1, ev->N));
}

static void ReportGeneration(const t_Evolution *ev, int g)
{
  const t_Parameters *p = ev->p;
  if (p->verbose > 3)
    ReportPopulation(ev, "Indiv\tOk\tReduc\tFitness\n", "%02d\t%6.4lf\t%6.4lf\t%6.4lf\n");
  if (p->verbose > 1) {
    int best = OrderedSelection(ev->fitness.data(), 0, ev->N);
    fprintf(p->out_file, "Best[%3d]\tAccuracy: %6.4lf\tReduction: %6.4lf\tFitness: %6.4lf\n", g,
            ev->ok[best], ev->reduction[best], ev->fitness[best]);
  }
}

static void ShowGenerations(int total, int done, bool carriage)
{
  // The width pads the done and remaining counts to the digit count of total.
  int width = WIDTH(total);
  // Off a terminal each count is a line of its own.
  bool terminal = LoopLineEnd()[0] == '\r';
  printf("%sGenerations: %d/%0*d/%0*d%s", carriage && terminal ? "\r" : "", total, width, done,
         width, total - done, terminal ? "" : "\n");
  fflush(stdout);
}

// ----------------------------------------------------------------------------

// Neighbour lists for the k-NN learner (or the memetic scheme) and the
// instances the search may select.
static void PrepareSet(t_Evolution *ev, int scheme, bool filter_noise, bool use_cache,
                       t_BuiltLists *holder)
{
  t_Parameters *p = ev->p;
  t_MemeticSet &set = ev->set;
  t_SLSet sl = SLSetOfMemetic(&set);
  // The memetic scheme's local search reads the lists whatever the learner.
  bool lists_needed = use_cache && (p->chc_wrapper == clkNN || scheme == esSSMA);
  // Lists are built only when needed and not already given. holder owns them and must outlive the
  // run.
  if (lists_needed && set.lists == NULL)
    sl = WithNeighbourLists(&sl, false, holder);
  set.lists = sl.lists;
  std::vector<int> S(ev->n, 1);
  // Wilson editing starts from a full selection, and whatever it leaves selected becomes the
  // eligible set.
  if (filter_noise) {
    std::vector<int> counts = ClassCounts(&sl, S.data());
    WilsonEditing(p, &sl, S.data(), counts.data(), 1);
  }
  ev->eligible.assign(ev->n, 0);
  for (int i = 0; i < ev->n; i++)
    ev->eligible[i] = S[i] != 0;
}

static void Run(t_Evolution *ev, int scheme, int *generations)
{
  t_Parameters *p = ev->p;
  int N = ev->N, eligible = (int)std::count(ev->eligible.begin(), ev->eligible.end(), 1);
  scalar p_min, p_max = InitialProbabilities(p, ev->local_k, &p_min);
  InitialPopulation(ev, p_max, p_min);
  EvaluateSlots(ev, Range(0, N));
  if (p->verbose > 3)
    ReportPopulation(ev, "Indiv\tOk\tReduc\tFitness\nInitial Population\n",
                     "%d\t%6.4lf\t%6.4lf\t%6.4lf\n");
  // Steady-state replacement needs the population sorted fittest first from the start.
  if (scheme == esSSGA || scheme == esSSMA)
    Elitist(ev, N);
  // For example, p_max = p_min = 0.5 with 100 eligible instances gives 0.25·1.0·100 = 25.
  int first_threshold = (int)((p_max + p_min) * 0.25 * eligible);
  int threshold = first_threshold;
  int G = p->generations;
  if (p->show_progress > 1)
    ShowGenerations(G, 0, false);
  time_t start = time(NULL);
  int g = 0;
  for (; g < G; g++) {
    int m = 0;
    if (scheme == esCHCGA)
      m = CHCGeneration(ev, &threshold);
    else if (scheme == esGGA)
      m = GenerationalGeneration(ev, g);
    else
      m = SteadyStateGeneration(ev, g, scheme == esSSMA);
    // A CHC generation without children skips the stop check and the progress display.
    if (m == 0)
      continue;
    ApplyMemeticOperators(ev, m);
    if (scheme != esGGA)
      Elitist(ev, m);
    ReportGeneration(ev, g);
    if (StopCriterionMet(p, difftime(time(NULL), start), g, ev->evaluations)) {
      fprintf(p->out_file, "Reached limit at generation %d and %d evaluations\n", g + 1,
              (int)ev->evaluations);
      // The counter is advanced so that *generations includes the generation just finished.
      g++;
      break;
    }
    if (scheme == esCHCGA && threshold <= 0) {
      if (!p->reinitialize_at_distance_0) {
        fprintf(p->out_file, "Staled population finishing\n");
        g++;
        break;
      }
      Restart(ev);
      // As in classic CHC the threshold starts again, or every later
      // generation would restart.
      threshold = first_threshold;
    }
    if (p->show_progress > 1)
      ShowGenerations(G, g + 1, true);
  }
  if (p->show_progress > 1)
    printf("\n");
  if (ev->local_k_improvements > 0)
    fprintf(p->out_file, "Local k mutation average fitness increment: %lf\n",
            ev->local_k_increment / ev->local_k_tries);
  if (generations != NULL)
    *generations = g;
}

// selection receives all len genes of the fittest slot, so it must hold 2n ints when local k is
// on. Returns the reduction relative to the eligible instances.
scalar EvolutionaryInstanceSelection(t_Parameters *p, int *selection, scalar **x, int n,
                                     const int *labels, const scalar *instance_weights,
                                     bool resampling, bool filter_noise, bool use_cache, int d,
                                     int *generations, scalar *evaluations, int classes,
                                     int minority, int scheme, bool local_k, int min_local_k,
                                     int max_local_k, const scalar *scales, int **index,
                                     cachecell **lists, const int *weights)
{
  (void)resampling;  // the selection carries multiplicities instead
  CheckEvolutionarySettings(p, classes, use_cache, scheme, local_k);
  if (p->individuals < 1)
    OnErrorExit(INVALID_ARGUMENTS, "EvolutionaryInstanceSelection: Individuals below 1");
  t_Evolution ev;
  ev.p = p;
  ev.set = {x, n, d, labels, classes, minority, scales, index, NULL, lists, weights};
  ev.instance_weights = instance_weights;
  ev.local_k = local_k;
  ev.n = n;
  ev.len = local_k ? 2 * n : n;
  ev.N = p->individuals;
  ev.lo = min_local_k;
  ev.hi = max_local_k;
  // The two extra slots cover the steady-state children when N is 1: slots 1 and 2 are needed,
  // while 2N gives only 2.
  ev.slots.assign(2 * ev.N + 2, std::vector<int>(ev.len, 0));
  ev.fitness.assign(2 * ev.N + 2, 0);
  ev.ok.assign(2 * ev.N + 2, 0);
  ev.reduction.assign(2 * ev.N + 2, 0);
  // Other learners may share state or draw random numbers while they train.
  ev.parallel = p->chc_wrapper == clkNN;
  t_BuiltLists holder;
  PrepareSet(&ev, scheme, filter_noise, use_cache, &holder);
  Run(&ev, scheme, generations);
  if (evaluations != NULL)
    *evaluations = ev.evaluations;
  int best = OrderedSelection(ev.fitness.data(), 0, ev.N);
  std::copy(ev.slots[best].begin(), ev.slots[best].end(), selection);
  int eligible = (int)std::count(ev.eligible.begin(), ev.eligible.end(), 1);
  // For example, 80 eligible instances with CountSelection 20 give 1 - 20/80 = 0.75.
  return eligible > 0 ? 1 - (scalar)CountSelection(selection, n) / eligible : 0;
}
