// RNN: condensing until every instance is classified right, then reducing:
// each kept instance is dropped when no instance becomes misclassified.
// Queries include the instance itself when it is selected.
#include <cstdio>
#include <vector>

#include "learners/knn.h"
#include "selection/single_label/sl_selection.h"

// Each instance's k nearest selected instances and whether they classify it
// right; an addition or removal changes only the instances it touches.
struct t_RnnState {
  int k;
  std::vector<int> slots;
  std::vector<scalar> distances;
  std::vector<char> wrong;
  int n_wrong = 0;
};

static void Query(const t_Parameters *p, const t_SLSet *set, const int *S, int i, int k,
                  int *slots, scalar *distances, char *wrong)
{
  SLNeighbours(set, S, i, k, true, slots, distances);
  *wrong = VoteOfSlots(p, set, slots, distances, k) != set->labels[i];
}

static void Refresh(const t_Parameters *p, const t_SLSet *set, const int *S, t_RnnState *st,
                    int i)
{
  int k = st->k;
  st->n_wrong -= st->wrong[i];
  Query(p, set, S, i, k, &st->slots[i * k], &st->distances[i * k], &st->wrong[i]);
  st->n_wrong += st->wrong[i];
}

// After j is added: instances with a free slot or a k-th neighbour not nearer than j.
static void AfterAddition(const t_Parameters *p, const t_SLSet *set, const int *S,
                          t_RnnState *st, int j)
{
  int k = st->k;
  for (int i = 0; i < set->n; i++)
    if (i == j || st->slots[i * k + k - 1] < 0 ||
        SLDistance(set, i, j) <= st->distances[i * k + k - 1])
      Refresh(p, set, S, st, i);
}

static bool InSlots(const t_RnnState *st, int i, int j)
{
  for (int s = 0; s < st->k; s++)
    if (st->slots[i * st->k + s] == j)
      return true;
  return false;
}

// Tries to remove j: kept removed when nothing is misclassified afterwards.
static void TryRemoval(const t_Parameters *p, const t_SLSet *set, int *S, t_RnnState *st, int j)
{
  int k = st->k;
  S[j] = 0;
  std::vector<int> touched;
  for (int i = 0; i < set->n; i++)
    if (InSlots(st, i, j))
      touched.push_back(i);
  std::vector<int> slots(touched.size() * k);
  std::vector<scalar> distances(touched.size() * k);
  std::vector<char> wrong(touched.size());
  int n_wrong = st->n_wrong;
  for (size_t t = 0; t < touched.size(); t++) {
    Query(p, set, S, touched[t], k, &slots[t * k], &distances[t * k], &wrong[t]);
    n_wrong += wrong[t] - st->wrong[touched[t]];
  }
  if (n_wrong > 0) {
    S[j] = 1;
    return;
  }
  for (size_t t = 0; t < touched.size(); t++) {
    int i = touched[t];
    for (int s = 0; s < k; s++) {
      st->slots[i * k + s] = slots[t * k + s];
      st->distances[i * k + s] = distances[t * k + s];
    }
    st->wrong[i] = wrong[t];
  }
  st->n_wrong = n_wrong;
}

int ReducedNearestNeighbor(t_Parameters *p, const t_SLSet *set, int *S)
{
  int n = set->n;
  if (n == 0)
    return 0;
  t_RnnState st;
  st.k = p->k < 1 ? 1 : p->k;
  st.slots.assign((size_t)n * st.k, -1);
  st.distances.assign((size_t)n * st.k, EMPTY_SLOT_DISTANCE);
  st.wrong.assign(n, 0);
  for (int i = 0; i < n; i++)
    S[i] = i == 0;
  for (int i = 0; i < n; i++)
    Refresh(p, set, S, &st, i);
  // Condensing: the first misclassified unselected instance joins, and the
  // scan starts again.
  for (;;) {
    int j = 0;
    while (j < n && !(S[j] == 0 && st.wrong[j]))
      j++;
    if (j == n)
      break;
    S[j] = 1;
    AfterAddition(p, set, S, &st, j);
  }
  int selected = CountSelection(S, n);
  if (p->verbose > 1) {
    fprintf(p->out_file, "CNN removed %4d instances out of %4d\n", n - selected, n);
    fprintf(p->out_file, "Multiple selected instances by CNN: %d of %d selected\n", 0, selected);
    fprintf(p->out_file, "Accuracy after CNN: %lf\n", (scalar)(n - st.n_wrong) / n);
  }
  for (int j = 0; j < n; j++)
    if (S[j] != 0)
      TryRemoval(p, set, S, &st, j);
  if (p->verbose > 1)
    fprintf(p->out_file, "Accuracy after RNN: %lf\n", (scalar)(n - st.n_wrong) / n);
  return CountSelection(S, n);
}
