// In-place resampling of single-label sets for class imbalance: random
// under- and oversampling, SMOTE, multi-class undersampling, the temporary
// undersampled view and the "Class-imbalance method" dispatcher.
#include "data/resampling.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/distances.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/neighbour_slots.h"
#include "core/random.h"

// Every argument check in this file ends the run here with INVALID_ARGUMENTS and the given
// message.
static void Refuse(const std::string &message)
{
  OnErrorExit(INVALID_ARGUMENTS, message.c_str());
}

static void CheckRatio(const char *function, int ratio)
{
  // A ratio of 0 would pass the size test in UndersampleData (0 times m never exceeds M) and keep
  // the minority alone.
  if (ratio < 1)
    Refuse(std::string(function) + ": ratio " + std::to_string(ratio) +
           " below 1 would remove every majority instance");
}

// Counts of labels 0 and 1.
static void CountTwoClasses(const char *function, const int *labels, int n, int *count)
{
  count[0] = count[1] = 0;
  for (int i = 0; i < n; i++) {
    // The check comes before the count is raised, so a label such as 2 or -1 never indexes outside
    // count.
    if (labels[i] != 0 && labels[i] != 1)
      Refuse(std::string(function) + ": label " + std::to_string(labels[i]) + " is not 0 or 1");
    count[labels[i]]++;
  }
}

// Instance numbers of class c in instance order.
static std::vector<int> ClassList(const int *labels, int n, int c)
{
  std::vector<int> list;
  for (int i = 0; i < n; i++)
    if (labels[i] == c)
      list.push_back(i);
  return list;
}

static scalar *CopyRow(const scalar *row, int d, const char *message)
{
  // A set without features holds NULL rows, which is why the release loops test each row before
  // freeing it.
  if (d < 1)
    return NULL;
  scalar *copy = AllocateScalarVector(d, message);
  CopyScalarVector(row, copy, d);
  return copy;
}

// A new set of n rows and labels, filled by the caller.
struct t_NewSet {
  // Room for as many rows as AllocateSet was given; AddCopy does no bounds check, so callers size
  // it to the exact number they add.
  scalar **x;
  int *labels;
  // Rows filled so far, which is also the slot AddCopy writes next.
  int n;
};

static t_NewSet AllocateSet(int n, const char *rows_message, const char *labels_message)
{
  t_NewSet s = {(scalar **)AllocateMemory(n, sizeof(scalar *), rows_message),
                AllocateIntegerVector(n, labels_message), 0};
  return s;
}

static void AddCopy(t_NewSet *s, const scalar *row, int label, int d, const char *message)
{
  s->x[s->n] = CopyRow(row, d, message);
  s->labels[s->n++] = label;
}

// Releases the old rows and arrays and puts the new set in their place.
static void InstallSet(scalar ***x, int *n, int **labels, const t_NewSet &s)
{
  // The new set holds copies, so every old row can be released.
  for (int i = 0; i < *n; i++)
    if ((*x)[i] != NULL)
      FreeScalarVector(&(*x)[i]);
  FreeMemory((void **)x);
  FreeIntegerVector(labels);
  *x = s.x;
  *labels = s.labels;
  *n = s.n;
}

// Room for total instances in the rows and labels arrays.
static void GrowSet(const char *function, scalar ***x, int **labels, long long total,
                    const char *rows_message, const char *labels_message)
{
  // Counts are int, so a total above INT_MAX is refused before any memory is resized.
  if (total > INT_MAX)
    Refuse(std::string(function) + ": " + std::to_string(total) + " instances are too many");
  *x = (scalar **)ResizeMemory(*x, total, sizeof(scalar *), rows_message);
  *labels = (int *)ResizeMemory(*labels, total, sizeof(int), labels_message);
}

void UndersampleData(scalar ***x, int *n, int d, int classes, int **labels, int ratio)
{
  if (classes > 2)
    OnErrorExit(READ_FAILED, "Undersampling not valid for more than two classes");
  CheckRatio("UndersampleData", ratio);
  int count[2];
  CountTwoClasses("UndersampleData", *labels, *n, count);
  // Equal counts make class 1 the minority, e.g. 5 and 5.
  int minority = count[1] <= count[0] ? 1 : 0, majority = 1 - minority;
  int m = count[minority], M = count[majority];
  // Unchanged when the majority cannot give ratio instances per minority one: m 3, ratio 4, M 10
  // gives 12 > 10. The long long product cannot overflow.
  if (m == 0 || (long long)ratio * m > M)
    return;
  std::vector<int> list_M = ClassList(*labels, *n, majority);
  std::vector<int> list_m = ClassList(*labels, *n, minority);
  // After shuffling, the first ratio*m entries are a draw without repetition, and next never
  // passes ratio*m <= M.
  RandomizeVector(list_M.data(), M);
  // Exactly the size filled below: m 3 and ratio 2 give 9 entries, each minority instance followed
  // by two majority ones.
  t_NewSet s = AllocateSet(m * (ratio + 1), "UndersampleData: new_data",
                           "UndersampleData: new_labels");
  int next = 0;
  for (int i : list_m) {
    AddCopy(&s, (*x)[i], minority, d, "UndersampleData: new_data[*instances]");
    for (int r = 0; r < ratio; r++)
      AddCopy(&s, (*x)[list_M[next++]], majority, d, "UndersampleData: new_data[*instances+1]");
  }
  InstallSet(x, n, labels, s);
}

void TemporalUndersampleDataForTraining(scalar **x, int n, int classes, const int *labels,
                                        int ratio, scalar ***new_x, int **new_labels, int *new_n,
                                        int kept)
{
  if (classes > 2)
    OnErrorExit(INVALID_ARGUMENTS, "Undersampling not valid for more than two classes");
  CheckRatio("TemporalUndersampleDataForTraining", ratio);
  if (kept != 0 && kept != 1)
    Refuse("TemporalUndersampleDataForTraining: kept class " + std::to_string(kept) +
           " is not 0 or 1");
  *new_x = NULL;
  *new_labels = NULL;
  *new_n = 0;
  // An empty set leaves NULL arrays and count 0, which the caller must accept.
  if (n == 0)
    return;
  int count[2];
  CountTwoClasses("TemporalUndersampleDataForTraining", labels, n, count);
  int other = 1 - kept, m = count[kept], M = count[other];
  // The kept class is the caller's choice, not the smaller one. When M equals ratio*m the view is
  // the whole set, since it would keep everything anyway.
  bool undersample = m > 0 && M > (long long)ratio * m;
  *new_n = undersample ? m * (ratio + 1) : n;
  *new_x = (scalar **)AllocateMemory(*new_n, sizeof(scalar *),
                                     "TemporalUndersampleDataForTraining: new_data");
  *new_labels = AllocateIntegerVector(*new_n, "TemporalUndersampleDataForTraining: new_labels");
  if (!undersample) {
    // Only pointers are copied; the view shares the caller's rows, so it must not outlive them.
    std::copy(x, x + n, *new_x);
    std::copy(labels, labels + n, *new_labels);
    return;
  }
  std::vector<int> list_M = ClassList(labels, n, other), list_m = ClassList(labels, n, kept);
  RandomizeVector(list_M.data(), M);
  int t = 0, next = 0;
  for (int i : list_m) {
    (*new_x)[t] = x[i];
    (*new_labels)[t++] = kept;
    for (int r = 0; r < ratio; r++) {
      (*new_x)[t] = x[list_M[next++]];
      (*new_labels)[t++] = other;
    }
  }
}

void OversampleData(scalar ***x, int *n, int d, int classes, int **labels, scalar ratio)
{
  if (classes > 2)
    OnErrorExit(READ_FAILED, "Oversampling not valid for more than two classes");
  int count[2];
  CountTwoClasses("OversampleData", *labels, *n, count);
  // Unlike UndersampleData, equal counts make class 0 the minority.
  int minority = count[1] < count[0] ? 1 : 0;
  int m = count[minority], M = count[1 - minority];
  std::vector<int> list = ClassList(*labels, *n, minority);
  // The minority grows to ratio times the majority; a target at or below
  // the current count, or no minority to copy, leaves the set as it is.
  scalar target = ratio * M - m + *n;
  // Target is the final size, with the minority at ratio*M: M 10, m 4, n 14 and ratio 1 give 20,
  // so 6 copies are added. Ratio 0.3 gives 13, below 15, so nothing changes. The negated test also
  // catches NaN.
  if (m == 0 || !(target >= *n + 1))
    return;
  // The clamp keeps the cast to long long defined for a huge ratio; GrowSet then refuses anything
  // above INT_MAX. A fractional target is truncated, 20.7 giving 20.
  long long T = target > (scalar)LLONG_MAX / 2 ? LLONG_MAX / 2 : (long long)target;
  GrowSet("OversampleData", x, labels, T, "OversampleData: *data", "OversampleData: *labels");
  while (*n < T) {
    // The minority list was built before growing, so only original instances are drawn, with
    // replacement.
    int i = list[RandomIndex(m)];
    (*x)[*n] = CopyRow((*x)[i], d, "OversampleData: (*data)[*instances]");
    (*labels)[*n] = minority;
    (*n)++;
  }
}

int GetkNearestNeighbours(const scalar *instance, const int *candidates, scalar **x, int count,
                          int d, int k, int *neighbours)
{
  t_Scratch<scalar> distances(k);
  for (int s = 0; s < k; s++) {
    neighbours[s] = -1;
    distances.data[s] = EMPTY_SLOT_DISTANCE;
  }
  int found = 0;
  // The k > 0 test keeps distances.data[k - 1] from being read when k is 0.
  for (int c = 0; c < count && k > 0; c++) {
    int i = candidates != NULL ? candidates[c] : c;
    scalar distance = EuclideanDistance(instance, x[i], d);
    // A zero distance leaves out the instance itself and any exact duplicate of it.
    if (distance > 0 && distance < distances.data[k - 1]) {
      // While the last slot is still empty, an insertion fills one more slot, so found counts
      // filled slots up to k.
      found += neighbours[k - 1] == -1;
      InsertNeighbour(neighbours, distances.data, k, i, distance);
    }
  }
  return found;
}

void SMOTEOverSampling(scalar ***x, int *n, int d, int classes, int **labels, int N, int k)
{
  if (classes > 2)
    OnErrorExit(READ_FAILED, "SMOTE not valid for more than two classes");
  if (k < 1 || N < 0)
    Refuse("SMOTEOverSampling: k " + std::to_string(k) + " and N " + std::to_string(N) +
           " must be at least 1 and 0");
  int count[2];
  CountTwoClasses("SMOTEOverSampling", *labels, *n, count);
  int minority = count[1] < count[0] ? 1 : 0, m = count[minority];
  std::vector<int> list = ClassList(*labels, *n, minority);
  // An instance cannot be its own neighbour, so k must stay below the minority count; an absent
  // minority (m 0) also ends here.
  if (k >= m)
    OnErrorExit(NOT_IMPLEMENTED, "Cannot apply SMOTE with k greater than minority samples");
  // Grown to exactly N new rows per minority instance, the count the loop below adds.
  GrowSet("SMOTEOverSampling", x, labels, *n + (long long)N * m, "SMOTEOverSampling: *data",
          "SMOTEOverSampling: *labels");
  std::vector<int> neighbours(k);
  // The list predates the new rows, so synthetic instances never become inputs or neighbours.
  for (int i : list) {
    const scalar *xi = (*x)[i];
    // Neighbours are drawn among those found: duplicates of the instance
    // never enter, so fewer than k may exist.
    int found = GetkNearestNeighbours(xi, list.data(), *x, m, d, k, neighbours.data());
    for (int t = 0; t < N; t++) {
      // With no neighbour at a positive distance, z is the instance itself and the new row is a
      // copy.
      const scalar *z = found > 0 ? (*x)[neighbours[RandomIndex(found)]] : xi;
      scalar *row = d > 0 ? AllocateScalarVector(d, "SMOTEOverSampling: (*data)[*instances]")
                          : NULL;
      for (int j = 0; j < d; j++)
        row[j] = xi[j] + (z[j] - xi[j]) * UniformDraw();
      (*x)[*n] = row;
      (*labels)[*n] = minority;
      (*n)++;
    }
  }
}

void MulticlassUndersampleData(scalar ***x, int *n, int d, int classes, int **labels, int ratio)
{
  CheckRatio("MulticlassUndersampleData", ratio);
  // Labels outside 0..classes-1 are never listed, so such instances leave the set.
  std::vector<std::vector<int>> lists(classes);
  for (int c = 0; c < classes; c++)
    lists[c] = ClassList(*labels, *n, c);
  // The smallest class present sets the size: an empty class would empty the set.
  int m = 0;
  for (const auto &list : lists)
    if (!list.empty() && (m == 0 || (int)list.size() < m))
      m = (int)list.size();
  if (m == 0)
    return;
  // Sizes 10, 3, 0 and 7 with ratio 2 give m 3 and take 6, keeping 6, 3, 0 and 6 instances: 15 in
  // all.
  long long take = (long long)ratio * m;
  std::vector<int> chosen;
  for (auto &list : lists) {
    RandomizeVector(list.data(), (int)list.size());
    chosen.insert(chosen.end(), list.begin(),
                  list.begin() + (long long)std::min<long long>(take, (long long)list.size()));
  }
  // Without this shuffle the new set would be grouped by class.
  RandomizeVector(chosen.data(), (int)chosen.size());
  // Never empty here, since m > 0 means some class has instances.
  t_NewSet s = AllocateSet((int)chosen.size(), "MulticlassUndersampleData: new_data",
                           "MulticlassUndersampleData: new_labels");
  for (int i : chosen)
    AddCopy(&s, (*x)[i], (*labels)[i], d, "MulticlassUndersampleData: new_data[i]");
  InstallSet(x, n, labels, s);
}

void ClassImbalanceMethodFor2Class(const t_Parameters *p, scalar ***x, int *n, int d, int classes,
                                   int **labels)
{
  if (classes != 2)
    OnErrorExit(INVALID_ARGUMENTS, "Class-imbalance method not suitable for more than 2 classes");
  int before = *n;
  switch (p->class_imbalance_method) {
  case ciUndersampling:
    // Tested on the real value, before the cast truncates: 0.5 would become 0, and 2.7 is used as
    // 2.
    if (p->random_undersampling_ratio < 1) {
      char message[160];
      snprintf(message, sizeof message,
               "Random undersampling ratio %g below 1 would remove every majority instance",
               p->random_undersampling_ratio);
      Refuse(message);
    }
    UndersampleData(x, n, d, classes, labels, (int)p->random_undersampling_ratio);
    break;
  case ciOversampling:
    OversampleData(x, n, d, classes, labels, p->oversampling_ratio);
    break;
  case ciSMOTE:
    SMOTEOverSampling(x, n, d, classes, labels, p->smote_n, p->smote_k);
    break;
  // Any other method leaves the set as it is, and the size line below is still written.
  default:
    break;
  }
  fprintf(p->out_file, "CI %s method: %d -> %d instances\n",
          class_imbalance_table.names[p->class_imbalance_method], before, *n);
}
