// Kernels over sequences of symbol codes: weighted degree (plain, with
// shifts, hybrid), locality improved, k-mer profile, mismatch, wildcard and
// Smith-Waterman. They keep no state of their own: a k-mer profile is cached in
// the t_Spectrum its caller hands in, so machines on other threads never meet.
#include "learners/string_kernels.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/errors.h"

static int Length(const svm_node *x)
{
  int length = 0;
  while (x[length].index != -1)
    length++;
  return length;
}

// Σ_{k=1..m} (d - k + 1): the weight of a match run of m symbols (m ≤ d).
static double RunWeight(int m, int d)
{
  return m * (2.0 * d - m + 1) / 2;
}

// Number of equal symbols from x[a] and y[b] on, at most d.
static int MatchRun(const svm_node *x, int a, int Lx, const svm_node *y, int b, int Ly, int d)
{
  int r = 0;
  while (r < d && a + r < Lx && b + r < Ly && x[a + r].value == y[b + r].value)
    r++;
  return r;
}

// Weighted degree over the first L positions of both sequences. The
// normaliser counts the k-mers that fit, k = 1..min(d, L): a longer k would
// add negative terms. No common position: the sequences agree on all of them.
static double WeightedDegree(const svm_node *x, const svm_node *y, int L, int d)
{
  if (L == 0)
    return 1;
  double matches = 0, normaliser = 0;
  int run = 0;  // equal symbols from p on, at most d
  for (int p = L - 1; p >= 0; p--) {
    run = x[p].value == y[p].value ? std::min(run + 1, d) : 0;
    matches += RunWeight(run, d);
  }
  for (int k = 1; k <= std::min(d, L); k++)
    normaliser += (double)(d - k + 1) * (L - k + 1);
  return matches / normaliser;
}

double WeightedDegreeKernel(const svm_node *x, const svm_node *y, int degree)
{
  if (x == y)
    return 1;
  return WeightedDegree(x, y, std::min(Length(x), Length(y)), degree);
}

// Unnormalised weighted degree with shifts: at position p, shifts s up to
// floor(sigma p) of either sequence, each k-mer kept inside its sequence.
static double ShiftedSum(const svm_node *x, int Lx, const svm_node *y, int Ly, int d, double sigma)
{
  double sum = 0;
  for (int p = 0; p < std::max(Lx, Ly); p++) {
    int shifts = (int)std::floor(sigma * p);
    for (int s = 0; s <= shifts; s++) {
      double both = RunWeight(MatchRun(x, p + s, Lx, y, p, Ly, d), d) +
                    RunWeight(MatchRun(x, p, Lx, y, p + s, Ly, d), d);
      sum += both / (2.0 * (s + 1));
    }
  }
  return sum;
}

// S(x, y) / sqrt(S(x, x) S(y, y)), 0 when a norm is 0.
static double Normalised(double xy, double xx, double yy)
{
  return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

double WeightedDegreeKernelWithShifts(const svm_node *x, const svm_node *y, int degree,
                                      double sigma)
{
  if (x == y)
    return 1;
  int Lx = Length(x), Ly = Length(y);
  return Normalised(ShiftedSum(x, Lx, y, Ly, degree, sigma),
                    ShiftedSum(x, Lx, x, Lx, degree, sigma),
                    ShiftedSum(y, Ly, y, Ly, degree, sigma));
}

// Unnormalised locality improved sum over the full windows of the common
// length, weighted 1, 2, ... up to the middle and down again.
static double LocalitySum(const svm_node *x, const svm_node *y, int L, int d, int l)
{
  int N = L - 2 * l;
  double sum = 0;
  for (int q = 0; q < N; q++) {
    int p = q + l, matches = 0;
    for (int i = p - l; i <= p + l; i++)
      matches += x[i].value == y[i].value;
    sum += std::min(q + 1, N - q) * std::pow((double)matches / (2 * l + 1), d);
  }
  return sum;
}

// Normalised like the other kernels, so that a copy of a sequence is as
// similar to it as the sequence itself.
double LocalityImprovedKernel(const svm_node *x, const svm_node *y, int degree, int half_window)
{
  if (x == y)
    return 1;
  int Lx = Length(x), Ly = Length(y);
  return Normalised(LocalitySum(x, y, std::min(Lx, Ly), degree, half_window),
                    LocalitySum(x, x, Lx, degree, half_window),
                    LocalitySum(y, y, Ly, degree, half_window));
}

static uint64_t Symbol(const svm_node *x, int p, int alphabet)
{
  double v = x[p].value;
  if (!(v >= 0 && v < alphabet) || v != std::floor(v)) {
    char message[128];
    snprintf(message, sizeof message, "Symbol %g outside the alphabet 0..%d", v, alphabet - 1);
    OnErrorExit(INVALID_ARGUMENTS, message);
  }
  return (uint64_t)v;
}

// Sorts (code, weight) pairs and merges equal codes into the k-mer profile.
static void Collect(std::vector<std::pair<uint64_t, double>> &items, t_Spectrum *s)
{
  std::sort(items.begin(), items.end());
  s->codes.clear();
  s->counts.clear();
  for (const auto &item : items)
    if (!s->codes.empty() && s->codes.back() == item.first)
      s->counts.back() += item.second;
    else {
      s->codes.push_back(item.first);
      s->counts.push_back(item.second);
    }
}

static void SetNorm(t_Spectrum *s)
{
  double sum = 0;
  for (double c : s->counts)
    sum += c * c;
  s->norm = std::sqrt(sum);
  s->computed = true;
}

// k-mer codes Σ s[p + i] b^i with their counts.
static void KmerSpectrum(const svm_node *x, int k, int alphabet, t_Spectrum *s)
{
  int L = Length(x);
  std::vector<std::pair<uint64_t, double>> items;
  for (int p = 0; p + k <= L; p++) {
    uint64_t code = 0, power = 1;
    for (int i = 0; i < k; i++, power *= alphabet)
      code += Symbol(x, p + i, alphabet) * power;
    items.push_back({code, 1.0});
  }
  Collect(items, s);
}

// Each pair of distinct codes within m differing symbols adds to each one's
// count the other's count from before any addition.
static void AddMismatches(t_Spectrum *s, int k, int alphabet, int m)
{
  std::vector<double> before = s->counts;
  size_t n = s->codes.size();
  for (size_t a = 0; a < n; a++)
    for (size_t b = a + 1; b < n; b++) {
      uint64_t u = s->codes[a], v = s->codes[b];
      int differ = 0;
      for (int i = 0; i < k && differ <= m; i++, u /= alphabet, v /= alphabet)
        differ += u % alphabet != v % alphabet;
      if (differ <= m) {
        s->counts[a] += before[b];
        s->counts[b] += before[a];
      }
    }
}

// Patterns over alphabet + 1 symbols (the last the wildcard): every k-mer
// with up to m of its positions replaced by the wildcard, weight λ^j.
static void WildcardSpectrum(const svm_node *x, int k, int alphabet, int m, double lambda,
                             t_Spectrum *s)
{
  int L = Length(x), base = alphabet + 1;
  std::vector<uint64_t> powers(k);
  for (int i = 0; i < k; i++)
    powers[i] = i == 0 ? 1 : powers[i - 1] * base;
  std::vector<std::pair<uint64_t, double>> items;
  std::vector<uint64_t> symbols(k);
  for (int p = 0; p + k <= L; p++) {
    for (int i = 0; i < k; i++)
      symbols[i] = Symbol(x, p + i, alphabet);
    for (uint32_t subset = 0; subset < (1u << k); subset++) {
      int j = __builtin_popcount(subset);
      if (j > m)
        continue;
      uint64_t code = 0;
      for (int i = 0; i < k; i++)
        code += (subset >> i & 1 ? (uint64_t)alphabet : symbols[i]) * powers[i];
      items.push_back({code, std::pow(lambda, j)});
    }
  }
  Collect(items, s);
}

// Σ over common codes of the product of counts, over the product of norms.
static double SpectrumProduct(const t_Spectrum *a, const t_Spectrum *b)
{
  if (a->norm == 0 || b->norm == 0)
    return 0;
  double sum = 0;
  size_t i = 0, j = 0;
  while (i < a->codes.size() && j < b->codes.size())
    if (a->codes[i] < b->codes[j])
      i++;
    else if (a->codes[i] > b->codes[j])
      j++;
    else
      sum += a->counts[i++] * b->counts[j++];
  return sum / (a->norm * b->norm);
}

// Symbol occurrences over the number of distinct k-mer codes, for the symbols
// that occur only, in ascending order: the alphabet may be far larger than a
// sequence, and absent symbols add nothing to the sums taken over it.
static std::vector<std::pair<uint64_t, double>> Composition(const svm_node *x, int alphabet,
                                                            const t_Spectrum *s)
{
  std::vector<std::pair<uint64_t, double>> c;
  if (s->codes.empty())
    return c;
  std::vector<uint64_t> symbols;
  for (int p = 0, L = Length(x); p < L; p++)
    symbols.push_back(Symbol(x, p, alphabet));
  std::sort(symbols.begin(), symbols.end());
  for (uint64_t symbol : symbols)
    if (!c.empty() && c.back().first == symbol)
      c.back().second += 1;
    else
      c.push_back({symbol, 1.0});
  for (auto &v : c)
    v.second /= s->codes.size();
  return c;
}

// Runs fill when the cache is absent or empty, with a local cache in place of
// an absent one.
template <typename Fill>
static double WithSpectra(t_Spectrum *sx, t_Spectrum *sy, Fill fill,
                          double (*value)(t_Spectrum *, t_Spectrum *, void *), void *extra)
{
  t_Spectrum local_x, local_y;
  if (sx == NULL)
    sx = &local_x;
  if (sy == NULL)
    sy = &local_y;
  if (!sx->computed)
    fill(0, sx);
  if (!sy->computed)
    fill(1, sy);
  return value(sx, sy, extra);
}

static double ProductOfSpectra(t_Spectrum *a, t_Spectrum *b, void *)
{
  return SpectrumProduct(a, b);
}

struct t_Variant {
  const svm_node *x, *y;
  int alphabet, variant;
  double width;
};

static double SpectrumVariant(t_Spectrum *sx, t_Spectrum *sy, void *extra)
{
  const t_Variant *v = (const t_Variant *)extra;
  double ks = SpectrumProduct(sx, sy);
  if (v->variant == 0)
    return ks;
  std::vector<std::pair<uint64_t, double>> cx = Composition(v->x, v->alphabet, sx);
  std::vector<std::pair<uint64_t, double>> cy = Composition(v->y, v->alphabet, sy);
  double dot = 0, xx = 0, yy = 0, distance = 0;
  for (size_t i = 0, j = 0; i < cx.size() || j < cy.size();) {
    bool in_x = i < cx.size() && (j == cy.size() || cx[i].first <= cy[j].first);
    bool in_y = j < cy.size() && (i == cx.size() || cy[j].first <= cx[i].first);
    double a = in_x ? cx[i++].second : 0, b = in_y ? cy[j++].second : 0;
    dot += a * b;
    xx += a * a;
    yy += b * b;
    distance += (a - b) * (a - b);
  }
  double cosine = Normalised(dot, xx, yy);
  double gaussian = std::exp(-v->width * distance);
  switch (v->variant) {
  case 1: return ks * cosine;
  case 2: return ks + cosine;
  case 3: return ks * gaussian;
  default: return ks + gaussian;
  }
}

double SpectrumKernel(const svm_node *x, const svm_node *y, int k, int alphabet, int variant,
                      double width, t_Spectrum *sx, t_Spectrum *sy)
{
  if (x == y)
    return 1;
  t_Variant v = {x, y, alphabet, variant, width};
  auto fill = [&](int which, t_Spectrum *s) {
    KmerSpectrum(which == 0 ? x : y, k, alphabet, s);
    SetNorm(s);
  };
  return WithSpectra(sx, sy, fill, SpectrumVariant, &v);
}

double MismatchKernel(const svm_node *x, const svm_node *y, int k, int alphabet, int mismatches,
                      t_Spectrum *sx, t_Spectrum *sy)
{
  if (x == y)
    return 1;
  auto fill = [&](int which, t_Spectrum *s) {
    KmerSpectrum(which == 0 ? x : y, k, alphabet, s);
    AddMismatches(s, k, alphabet, mismatches);
    SetNorm(s);
  };
  return WithSpectra(sx, sy, fill, ProductOfSpectra, NULL);
}

double WildcardKernel(const svm_node *x, const svm_node *y, int k, int alphabet, int wildcards,
                      double weight, t_Spectrum *sx, t_Spectrum *sy)
{
  if (x == y)
    return 1;
  auto fill = [&](int which, t_Spectrum *s) {
    WildcardSpectrum(which == 0 ? x : y, k, alphabet, wildcards, weight, s);
    SetNorm(s);
  };
  return WithSpectra(sx, sy, fill, ProductOfSpectra, NULL);
}

// Best local alignment score, two rows of the table at a time.
double SmithWatermanKernel(const svm_node *x, const svm_node *y, int normalisation,
                           double mismatch_penalty, double gap_penalty)
{
  if (x == y)
    return 1;
  int Lx = Length(x), Ly = Length(y);
  if (Lx == 0 || Ly == 0)
    return 0;
  std::vector<double> previous(Ly + 1, 0.0), current(Ly + 1, 0.0);
  double best = 0;
  for (int i = 1; i <= Lx; i++) {
    current[0] = 0;
    for (int j = 1; j <= Ly; j++) {
      double diagonal = previous[j - 1] + (x[i - 1].value == y[j - 1].value ? 1 : -mismatch_penalty);
      double h = std::max({0.0, diagonal, previous[j] - gap_penalty, current[j - 1] - gap_penalty});
      current[j] = h;
      best = std::max(best, h);
    }
    std::swap(previous, current);
  }
  if (normalisation == 0)
    return best / std::sqrt((double)Lx * Ly);
  return best / std::min(Lx, Ly);
}

// Sparse numeric part: nodes from position `from` on, merged by index.
static void NumericPart(const svm_node *x, const svm_node *y, double *dot, double *distance)
{
  *dot = *distance = 0;
  while (x->index != -1 && y->index != -1)
    if (x->index == y->index) {
      *dot += x->value * y->value;
      *distance += (x->value - y->value) * (x->value - y->value);
      x++;
      y++;
    } else if (x->index < y->index) {
      *distance += x->value * x->value;
      x++;
    } else {
      *distance += y->value * y->value;
      y++;
    }
  for (; x->index != -1; x++)
    *distance += x->value * x->value;
  for (; y->index != -1; y++)
    *distance += y->value * y->value;
}

double HybridKernel(const svm_node *x, const svm_node *y, int hktype, int offset, int degree,
                    double gamma)
{
  if (x == y)
    return 1;
  int Lx = Length(x), Ly = Length(y);
  int ox = std::min(offset, Lx), oy = std::min(offset, Ly);
  double wd = WeightedDegree(x, y, std::min(ox, oy), degree);
  double dot, distance;
  NumericPart(x + ox, y + oy, &dot, &distance);
  switch (hktype) {
  case 0: return wd * dot;
  case 1: return Lx > ox ? wd + dot / (Lx - ox) : wd;
  default: return wd * std::exp(-gamma * distance);
  }
}

double StringKernelValue(const t_StringKernel *kernel, const svm_node *x, const svm_node *y,
                         t_Spectrum *sx, t_Spectrum *sy)
{
  int alphabet = (int)kernel->gamma;
  switch (kernel->type) {
  case 5: return WeightedDegreeKernel(x, y, kernel->degree);
  case 6: return WeightedDegreeKernelWithShifts(x, y, kernel->degree, kernel->gamma);
  case 7: return LocalityImprovedKernel(x, y, kernel->degree, (int)kernel->gamma);
  case 8:
    return SpectrumKernel(x, y, kernel->degree, alphabet, kernel->offset, kernel->coef0, sx, sy);
  case 9: return MismatchKernel(x, y, kernel->degree, alphabet, kernel->offset, sx, sy);
  case 10: return SmithWatermanKernel(x, y, kernel->degree, kernel->gamma, kernel->coef0);
  case 11:
    return WildcardKernel(x, y, kernel->degree, alphabet, kernel->offset, kernel->coef0, sx, sy);
  default:
    return HybridKernel(x, y, kernel->hktype, kernel->offset, kernel->degree, kernel->gamma);
  }
}

void PrepareSpectrum(const t_StringKernel *kernel, const svm_node *x, t_Spectrum *s)
{
  if (s->computed || kernel->type < 8 || kernel->type == 10 || kernel->type > 11)
    return;
  static const svm_node end = {-1, 0};
  // A kernel value against another vector fills x's cache on the way.
  StringKernelValue(kernel, x, &end, s, NULL);
}

// Whether alphabet^k distinct codes fit in 64 bits.
static bool CodesFit(int alphabet, int k)
{
  long double codes = 1;
  for (int i = 0; i < k; i++)
    codes *= alphabet;
  return codes < 1.8e19L;
}

void CheckStringKernel(const t_StringKernel *kernel)
{
  char message[160];
  message[0] = 0;
  // The alphabet size travels in gamma; a value beyond int is refused, not converted.
  int t = kernel->type;
  double symbols = kernel->gamma;
  int alphabet = symbols >= 1 && symbols <= INT_MAX ? (int)symbols : 0;
  bool spectra = t == 8 || t == 9 || t == 11;
  if (t < 5 || t > 12)
    snprintf(message, sizeof message, "Kernel %d is not a sequence kernel", t);
  else if (t != 10 && kernel->degree < 1)
    snprintf(message, sizeof message, "Kernel %d needs a degree of at least 1 (%d given)", t,
             kernel->degree);
  else if (spectra && symbols > INT_MAX)
    snprintf(message, sizeof message, "Kernel %d takes at most %d symbols (%g given)", t, INT_MAX,
             symbols);
  else if (spectra && alphabet < 1)
    snprintf(message, sizeof message, "Kernel %d needs an alphabet of at least 1 symbol (%g given)",
             t, kernel->gamma);
  else if (spectra && !CodesFit(t == 11 ? alphabet + 1 : alphabet, kernel->degree))
    snprintf(message, sizeof message, "Kernel %d: %d-mers over %d symbols exceed 64-bit codes", t,
             kernel->degree, alphabet);
  else if (t == 11 && kernel->degree > 30)
    snprintf(message, sizeof message, "Kernel 11: k %d above 30", kernel->degree);
  else if ((t == 7 && kernel->gamma < 0) || ((t == 9 || t == 11 || t == 12) && kernel->offset < 0))
    snprintf(message, sizeof message, "Kernel %d: negative setting", t);
  else if (t == 12 && (kernel->hktype < 0 || kernel->hktype > 2))
    snprintf(message, sizeof message, "Hybrid kernel type %d (0 to 2)", kernel->hktype);
  if (message[0] != 0)
    OnErrorExit(INVALID_ARGUMENTS, message);
}
