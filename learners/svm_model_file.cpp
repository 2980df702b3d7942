// Model files of the support vector machine: LIBSVM's grammar, every number
// with all its digits (a machine read back predicts as the one saved), the
// sequence kernels under their own names with every setting they use, and a
// sequence machine's support vectors as their sequences.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "learners/svm.h"

// Indexed by LIBSVM's svm_type code 0 to 4. Reading maps a name back to its index through Lookup.
static const char *const svm_type_names[] = {"c_svc", "nu_svc", "one_class", "epsilon_svr",
                                              "nu_svr"};

// Which kernels record which setting, by kernel code.
static bool Uses(const char *setting, int kernel)
{
  // Bit c of a row's mask is set when kernel code c writes that setting. For example, gamma with
  // RBF (code 2) gives (mask >> 2) & 1 = 1. Reading accepts any of these keys whatever the kernel.
  static const struct {
    const char *setting;
    unsigned kernels;
  } table[] = {
    {"degree", 1u << POLY | 1u << kWD | 1u << kWDS | 1u << kLI | 1u << kSPECTRUM |
                 1u << kMISMATCH | 1u << kSMITHWATERMAN | 1u << kWILDCARD | 1u << kHYBRID},
    {"gamma", 1u << POLY | 1u << RBF | 1u << SIGMOID | 1u << kWDS | 1u << kLI | 1u << kSPECTRUM |
                1u << kMISMATCH | 1u << kSMITHWATERMAN | 1u << kWILDCARD | 1u << kHYBRID},
    {"coef0", 1u << POLY | 1u << SIGMOID | 1u << kSPECTRUM | 1u << kSMITHWATERMAN |
                1u << kWILDCARD | 1u << kHYBRID},
    {"hktype", 1u << kHYBRID},
    {"offset", 1u << kSPECTRUM | 1u << kMISMATCH | 1u << kWILDCARD | 1u << kHYBRID},
  };
  for (const auto &row : table)
    if (strcmp(row.setting, setting) == 0)
      return (row.kernels >> kernel & 1) != 0;
  // A setting named in no row is written for no kernel.
  return false;
}

static void WriteList(FILE *f, const char *key, const double *v, int n)
{
  // A NULL list writes no line, so a model without probA or probB omits those keys. Loading then
  // leaves them NULL.
  if (v == NULL)
    return;
  fprintf(f, "%s", key);
  for (int i = 0; i < n; i++)
    fprintf(f, " %.17g", v[i]);
  fprintf(f, "\n");
}

static void WriteIntegers(FILE *f, const char *key, const int *v, int n)
{
  if (v == NULL)
    return;
  fprintf(f, "%s", key);
  for (int i = 0; i < n; i++)
    fprintf(f, " %d", v[i]);
  fprintf(f, "\n");
}

bool SaveSupportVectorMachine(const char *file_name, const t_SVM *svm)
{
  // Saving never stops the run; every failure returns false instead.
  FILE *f = fopen(file_name, "w");
  if (f == NULL)
    return false;
  const svm_model *m = svm->model;
  bool sequences = svm->sequences != NULL;
  // A sequence machine's LIBSVM model holds kernel PRECOMPUTED, so its real code and settings come
  // from svm->kernel. A numeric machine builds them from the model, with the last two fields 0.
  int kernel = sequences ? svm->kernel.type : m->param.kernel_type;
  t_StringKernel s = sequences ? svm->kernel
                               : t_StringKernel{kernel, m->param.degree, m->param.gamma,
                                                m->param.coef0, 0, 0};
  fprintf(f, "svm_type %s\nkernel_type %s\n", svm_type_names[m->param.svm_type],
          KernelName(kernel));
  if (Uses("degree", kernel))
    fprintf(f, "degree %d\n", s.degree);
  if (Uses("gamma", kernel))
    fprintf(f, "gamma %.17g\n", s.gamma);
  if (Uses("coef0", kernel))
    fprintf(f, "coef0 %.17g\n", s.coef0);
  if (Uses("hktype", kernel))
    fprintf(f, "hktype %d\n", s.hktype);
  if (Uses("offset", kernel))
    fprintf(f, "offset %d\n", s.offset);
  // Computed in long. For example, 4 classes give 6 rho values.
  int k = m->nr_class, pairs = (int)((long)k * (k - 1) / 2);
  fprintf(f, "nr_class %d\ntotal_sv %d\n", k, m->l);
  WriteList(f, "rho", m->rho, pairs);
  WriteIntegers(f, "label", m->label, k);
  WriteList(f, "probA", m->probA, pairs);
  WriteList(f, "probB", m->probB, pairs);
  WriteIntegers(f, "nr_sv", m->nSV, k);
  fprintf(f, "SV\n");
  // One line per support vector: nr_class - 1 coefficients, then index:value nodes up to the -1
  // terminator. A sequence machine writes its sequences, not the serial-number nodes LIBSVM holds.
  for (int j = 0; j < m->l; j++) {
    for (int c = 0; c < k - 1; c++)
      fprintf(f, "%.17g ", m->sv_coef[c][j]);
    for (const svm_node *node = sequences ? svm->sequences[j] : m->SV[j]; node->index != -1; node++)
      fprintf(f, "%d:%.17g ", node->index, node->value);
    fprintf(f, "\n");
  }
  // ferror is read before fclose, and a failing fclose also yields false.
  bool written = !ferror(f);
  return fclose(f) == 0 && written;
}

// A word of the file as a message shows it: cut after 40 characters.
static std::string Cut(const std::string &word)
{
  return word.size() <= 40 ? word : word.substr(0, 40) + "...";
}

// Declared noreturn so that callers such as Lookup may end without a return statement.
[[noreturn]] static void ReadFailure(const char *file_name, const std::string &what)
{
  std::string message = "Error loading SVM model " + std::string(file_name) + ": " + what;
  OnErrorExit(FILE_ERROR, message.c_str());
}

// The words of a header line after its key.
static std::vector<std::string> Words(const char *rest)
{
  // Splits on space, tab, CR and LF only, and runs of separators give no empty words. For example,
  // " 1  2\n" gives "1" and "2".
  std::vector<std::string> words;
  std::string text(rest), word;
  for (char c : text)
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      if (!word.empty())
        words.push_back(word);
      word.clear();
    } else
      word += c;
  if (!word.empty())
    words.push_back(word);
  return words;
}

static double Number(const char *file_name, const std::string &word)
{
  char *end;
  errno = 0;
  double v = strtod(word.c_str(), &end);
  // The whole word must parse: "1.5x" leaves end at 'x' and fails. A value out of double's range
  // (ERANGE) also fails.
  if (word.empty() || *end != 0 || errno == ERANGE)
    ReadFailure(file_name, QuotedInput(word) + " is not a number");
  return v;
}

// A number that must be a whole int (a count, a label, an index).
static int Integer(const char *file_name, const std::string &word)
{
  double v = Number(file_name, word);
  // NaN fails the range test because every comparison with it is false. 2.5 fails because the cast
  // to long drops .5, while "1e3" passes as 1000.
  if (!(v >= INT_MIN && v <= INT_MAX) || v != (double)(long)v)
    ReadFailure(file_name, QuotedInput(word) + " is not an integer");
  return (int)v;
}

static double Real(const char *file_name, const std::string &word)
{
  return Number(file_name, word);
}

template <typename T>
static T *ReadArray(const char *file_name, const std::vector<std::string> &words, int n,
                    T (*convert)(const char *, const std::string &))
{
  if ((int)words.size() != n)
    ReadFailure(file_name, "a list of " + std::to_string(words.size()) + " values where " +
                             std::to_string(n) + " were expected");
  // At least one element is allocated, so a list of length 0 still yields a non-NULL array.
  T *v = (T *)malloc(sizeof(T) * (n > 0 ? n : 1));
  if (v == NULL)
    OnErrorExit(MEMORY_ERROR, "LoadSupportVectorMachine: list");
  for (int i = 0; i < n; i++)
    v[i] = convert(file_name, words[i]);
  return v;
}

template <typename T>
static void Replace(T **field, T *value)
{
  // The first occurrence of a key frees a NULL pointer, since the model starts zeroed.
  free(*field);
  *field = value;
}

static int Lookup(const char *file_name, const std::string &name, const char *const *names,
                  int count, const char *what)
{
  // NULL entries are skipped, and an unmatched name stops the run.
  for (int i = 0; i < count; i++)
    if (names[i] != NULL && name == names[i])
      return i;
  ReadFailure(file_name, std::string("unknown ") + what + " " + QuotedInput(name));
}

// The header into the model and the kernel settings; returns at "SV".
static void ReadHeader(FILE *f, const char *file_name, svm_model *m, t_StringKernel *s)
{
  // Keys longer than 63 characters are read in 63-character pieces. fgets takes the rest of a line
  // up to 65535 characters.
  char key[64];
  std::vector<char> line(1 << 16);
  int k = 0, pairs = 0;
  // Each pass reads a key, then the rest of its line. nr_class must come before the list keys,
  // because it fixes their lengths.
  while (fscanf(f, "%63s", key) == 1) {
    if (strcmp(key, "SV") == 0) {
      // Consumes the rest of the SV line, so the first support vector starts on the next line.
      fgets(line.data(), (int)line.size(), f);
      return;
    }
    if (fgets(line.data(), (int)line.size(), f) == NULL)
      line[0] = 0;
    std::vector<std::string> words = Words(line.data());
    std::string first = words.empty() ? "" : words[0];
    if (strcmp(key, "svm_type") == 0)
      m->param.svm_type = Lookup(file_name, first, svm_type_names, 5, "svm type");
    else if (strcmp(key, "kernel_type") == 0) {
      const char *names[KERNEL_CODES];
      for (int c = 0; c < KERNEL_CODES; c++)
        names[c] = KernelName(c);
      s->type = Lookup(file_name, first, names, KERNEL_CODES, "kernel");
    } else if (strcmp(key, "degree") == 0)
      s->degree = Integer(file_name, first);
    else if (strcmp(key, "gamma") == 0)
      s->gamma = Number(file_name, first);
    else if (strcmp(key, "coef0") == 0)
      s->coef0 = Number(file_name, first);
    else if (strcmp(key, "hktype") == 0)
      s->hktype = Integer(file_name, first);
    else if (strcmp(key, "offset") == 0)
      s->offset = Integer(file_name, first);
    else if (strcmp(key, "nr_class") == 0) {
      // The lists read after the first nr_class have its length.
      if (k != 0)
        ReadFailure(file_name, "nr_class given twice");
      // The limit keeps pairs within int: 65536 gives 2147450880.
      k = m->nr_class = Integer(file_name, first);
      if (k < 1 || k > 65536)
        ReadFailure(file_name, "nr_class " + Cut(first));
      pairs = (int)((long)k * (k - 1) / 2);
    } else if (strcmp(key, "total_sv") == 0) {
      m->l = Integer(file_name, first);
      if (m->l < 0)
        ReadFailure(file_name, "total_sv " + Cut(first));
    } else if (k == 0)
      ReadFailure(file_name, QuotedInput(key) + " before nr_class");
    // A key given twice keeps its last line; the earlier array is released.
    else if (strcmp(key, "rho") == 0)
      Replace(&m->rho, ReadArray<double>(file_name, words, pairs, Real));
    else if (strcmp(key, "label") == 0)
      Replace(&m->label, ReadArray<int>(file_name, words, k, Integer));
    else if (strcmp(key, "probA") == 0)
      Replace(&m->probA, ReadArray<double>(file_name, words, pairs, Real));
    else if (strcmp(key, "probB") == 0)
      Replace(&m->probB, ReadArray<double>(file_name, words, pairs, Real));
    else if (strcmp(key, "nr_sv") == 0)
      Replace(&m->nSV, ReadArray<int>(file_name, words, k, Integer));
    else
      ReadFailure(file_name, "unknown key " + QuotedInput(key));
  }
  // Reached when the file ends before any SV key.
  ReadFailure(file_name, "no SV line");
}

// One support vector line: nr_class - 1 coefficients, then index:value pairs.
static void ReadSupportVector(const char *file_name, char *line, svm_model *m, int j,
                              std::vector<double> *coefficients, std::vector<svm_node> *nodes,
                              std::vector<size_t> *starts)
{
  // Coefficients are appended flat, k - 1 per vector, so coefficient c of vector j sits at
  // j(k-1)+c. starts records where vector j's nodes begin, and each vector closes with index -1.
  std::vector<std::string> words = Words(line);
  int k = m->nr_class;
  if ((int)words.size() < k - 1)
    ReadFailure(file_name, "support vector " + std::to_string(j + 1) + " lacks coefficients");
  for (int c = 0; c < k - 1; c++)
    coefficients->push_back(Number(file_name, words[c]));
  starts->push_back(nodes->size());
  // Every word after the coefficients must be index:value. With nr_class 1 there are no
  // coefficients, so every word is a node.
  for (size_t w = k - 1; w < words.size(); w++) {
    size_t colon = words[w].find(':');
    if (colon == std::string::npos)
      ReadFailure(file_name, QuotedInput(words[w]) + " is not index:value");
    nodes->push_back({Integer(file_name, words[w].substr(0, colon)),
                      Number(file_name, words[w].substr(colon + 1))});
  }
  nodes->push_back({-1, 0});
}

// The nodes of every support vector in one block, vectors[j] at the start of each.
static svm_node *Block(const std::vector<svm_node> &nodes, const std::vector<size_t> &starts,
                       svm_node **vectors)
{
  // One spare element lets an empty list still allocate. vectors[0] is the block's start, which
  // LIBSVM frees through SV[0] when free_sv is 1.
  svm_node *block = (svm_node *)malloc(sizeof(svm_node) * (nodes.size() + 1));
  if (block == NULL)
    OnErrorExit(MEMORY_ERROR, "LoadSupportVectorMachine: SV");
  memcpy(block, nodes.data(), sizeof(svm_node) * nodes.size());
  for (size_t j = 0; j < starts.size(); j++)
    vectors[j] = block + starts[j];
  return block;
}

// A sequence machine's LIBSVM model refers to support vector j by j + 1.
static void SequenceMachine(t_SVM *svm, const std::vector<svm_node> &nodes,
                            const std::vector<size_t> &starts)
{
  svm_model *m = svm->model;
  int l = m->l;
  // At least one slot is allocated, so sequences[0] exists even without support vectors.
  svm->sequences = (svm_node **)AllocateMemory(l > 0 ? l : 1, sizeof(svm_node *),
                                               "LoadSupportVectorMachine: sequences");
  svm_node *block = (svm_node *)AllocateMemory(nodes.size() + 1, sizeof(svm_node),
                                               "LoadSupportVectorMachine: block");
  if (!nodes.empty())  // a model without support vectors has no nodes
    memcpy(block, nodes.data(), sizeof(svm_node) * nodes.size());
  // Set even when l is 0, because freeing the machine releases sequences[0] as the block. With l >
  // 0, starts[0] is 0 and this is the same address.
  svm->sequences[0] = block;
  for (int j = 0; j < l; j++)
    svm->sequences[j] = block + starts[j];
  // Vector j becomes the two nodes {0, j+1} and {-1}, LIBSVM's precomputed form, where the first
  // value is the serial number. For example, the third support vector is {0, 3}.
  std::vector<svm_node> serials(2 * (size_t)l + 1);
  std::vector<size_t> serial_starts;
  for (int j = 0; j < l; j++) {
    serials[2 * j] = {0, (double)(j + 1)};
    serials[2 * j + 1] = {-1, 0};
    serial_starts.push_back(2 * j);
  }
  if (l > 0)
    Block(serials, serial_starts, m->SV);
  // Held until every sequence is checked: a handler that takes over a fatal
  // stop (a binding, a fuzzer) gets no leak from a bad symbol.
  std::unique_ptr<t_Spectrum[]> spectra(new t_Spectrum[l > 0 ? l : 1]);
  for (int j = 0; j < l; j++)
    PrepareSpectrum(&svm->kernel, svm->sequences[j], &spectra[j]);
  svm->spectra = spectra.release();
  // LIBSVM now sees a precomputed-kernel model, while the sequence kernel's code stays in
  // svm->kernel.
  m->param.kernel_type = PRECOMPUTED;
}

t_SVM *LoadSupportVectorMachine(const char *file_name)
{
  FILE *f = fopen(file_name, "r");
  if (f == NULL)
    ReadFailure(file_name, "cannot open the file");
  // calloc zeroes the model, so keys absent from the file leave their arrays NULL.
  svm_model *m = (svm_model *)calloc(1, sizeof(svm_model));
  if (m == NULL)
    OnErrorExit(MEMORY_ERROR, "LoadSupportVectorMachine: model");
  // Defaults for keys the file omits: RBF, degree 3, and the rest 0.
  t_StringKernel s = {RBF, 3, 0, 0, 0, 0};
  ReadHeader(f, file_name, m, &s);
  int k = m->nr_class, l = m->l;
  // A model needs its class count, rho and label before support vectors can be read.
  if (k < 1 || m->rho == NULL || m->label == NULL)
    ReadFailure(file_name, "nr_class, rho or label missing");
  m->param.kernel_type = s.type;
  m->param.degree = s.degree;
  m->param.gamma = s.gamma;
  m->param.coef0 = s.coef0;
  // The support vectors are read before their arrays are allocated, so that
  // a huge total_sv costs memory only once its lines are there.
  std::vector<double> coefficients;
  std::vector<svm_node> nodes;
  std::vector<size_t> starts;
  std::string line;
  // Lines are read with no length limit. A last line without a newline still counts; only EOF with
  // nothing read fails, reporting how many of l were found.
  for (int j = 0; j < l; j++) {
    line.clear();
    int c;
    while ((c = fgetc(f)) != EOF && c != '\n')
      line += (char)c;
    if (c == EOF && line.empty())
      ReadFailure(file_name, std::to_string(j) + " support vectors of " + std::to_string(l));
    ReadSupportVector(file_name, &line[0], m, j, &coefficients, &nodes, &starts);
  }
  fclose(f);
  // At least one slot each, so nr_class 1 or total_sv 0 still gives non-NULL arrays.
  m->sv_coef = (double **)malloc(sizeof(double *) * (k > 1 ? k - 1 : 1));
  m->SV = (svm_node **)malloc(sizeof(svm_node *) * (l > 0 ? l : 1));
  if (m->sv_coef == NULL || m->SV == NULL)
    OnErrorExit(MEMORY_ERROR, "LoadSupportVectorMachine: SV");
  for (int c = 0; c < k - 1; c++) {
    if ((m->sv_coef[c] = (double *)malloc(sizeof(double) * (l > 0 ? l : 1))) == NULL)
      OnErrorExit(MEMORY_ERROR, "LoadSupportVectorMachine: sv_coef");
    for (int j = 0; j < l; j++)
      m->sv_coef[c][j] = coefficients[(size_t)j * (k - 1) + c];
  }
  m->free_sv = 1;
  t_SVM *svm = (t_SVM *)AllocateMemory(1, sizeof(t_SVM), "LoadSupportVectorMachine: svm");
  memset(svm, 0, sizeof *svm);
  svm->model = m;
  // Codes from kWD up are the sequence kernels, whose lines hold sequences rather than feature
  // vectors.
  if (s.type >= kWD) {
    svm->kernel = s;
    CheckStringKernel(&svm->kernel);
    SequenceMachine(svm, nodes, starts);
  } else if (l > 0)
    Block(nodes, starts, m->SV);
  return svm;
}
