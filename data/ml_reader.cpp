// Reader of the multi-label text format: a "[MULTILABEL, DENSE]" or
// "[MULTILABEL, SPARSE]" line, three "$ count" records (instances, features,
// labels), then one line per instance: values or f:v pairs, "[", label flags, "]".
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "data/dataset.h"


static inline bool IsSeparator(char c)
{
  return c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\n';
}

// Next token of the line, terminated in place; NULL at the end of the line.
static char *NextToken(char **cursor)
{
  char *start = *cursor;
  while (IsSeparator(*start))
    start++;
  if (*start == '\0') {
    *cursor = start;
    return NULL;
  }
  char *end = start;
  while (*end != '\0' && !IsSeparator(*end))
    end++;
  if (*end != '\0')
    *end++ = '\0';
  *cursor = end;
  return start;
}

// The file and line being read, named by every message of a fault in it;
// empty when a caller parses a line of its own.
static std::string reading_path;
static long reading_line = 0;

// "<what>: <path>:<line>: <details>", or "<what>: <details>" outside a file.
static std::string Located(const char *what, const std::string &details)
{
  std::string text = what;
  if (!reading_path.empty()) {
    text += ": " + reading_path;
    if (reading_line > 0)
      text += ":" + std::to_string(reading_line);
  }
  return details.empty() ? text : text + ": " + details;
}

[[noreturn]] static void WrongFormat(const char *reason, const char *token)
{
  std::string details = std::string(reason) + " " +
                        (token != NULL ? QuotedInput(token) : std::string("at the end of the line"));
  OnErrorExit(FILE_ERROR, Located("Input file wrong format", details).c_str());
}

[[noreturn]] static void ReadFailed(const std::string &details)
{
  OnErrorExit(READ_FAILED, Located("ReadMultiLabelData", details).c_str());
}

// Plain decimals ("-0.034741", "12", "3.5") of at most 15 significant digits
// are an integer below 2^53 divided by a power of ten up to 10^22, both exact
// in double precision, so one division gives the correctly rounded value,
// the same as strtod. Anything else returns false.
static bool ParsePlainDecimal(const char *token, scalar *value)
{
  static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char *c = token;
  bool negative = *c == '-';
  if (negative)
    c++;
  uint64_t mantissa = 0;
  int digits = 0, decimals = 0;
  bool point = false, any = false;
  for (;; c++) {
    if (*c >= '0' && *c <= '9') {
      any = true;
      if (mantissa == 0 && *c == '0') {
        decimals += point;  // leading zeros add no significant digit
        continue;
      }
      if (++digits > 15)
        return false;
      mantissa = mantissa * 10 + (uint64_t)(*c - '0');
      decimals += point;
    } else if (*c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (*c != '\0' || !any || decimals > 22)
    return false;
  scalar v = (scalar)mantissa / powers[decimals];
  *value = negative ? -v : v;
  return true;
}

// A whole token as a finite floating-point value; anything else (a "?", a
// truncated number, nan) is a missing value.
static scalar ParseValue(const char *token)
{
  if (token == NULL)
    WrongFormat("Missing value", token);
  scalar v;
  if (ParsePlainDecimal(token, &v))
    return v;
  // from_chars rounds exactly as strtod does and is several times faster;
  // strtod takes the forms it does not accept (a leading +, hexadecimal).
  const char *token_end = token + strlen(token);
  std::from_chars_result fast = std::from_chars(token, token_end, v);
  if (fast.ec == std::errc() && fast.ptr == token_end && std::isfinite(v))
    return v;
  char *end;
  errno = 0;
  v = strtod(token, &end);
  if (end == token || *end != '\0' || !std::isfinite(v))
    WrongFormat("Missing value", token);
  return v;
}

// A whole token as a C integer constant (decimal, 0 octal, 0x hexadecimal).
static long ParseInteger(const char *token, const char *reason)
{
  if (token == NULL)
    WrongFormat(reason, token);
  char *end;
  errno = 0;
  long v = strtol(token, &end, 0);
  if (end == token || *end != '\0' || errno == ERANGE)
    WrongFormat(reason, token);
  return v;
}

static void ExpectBracket(const char *token, char bracket)
{
  if (token == NULL || token[0] != bracket)
    WrongFormat(bracket == '[' ? "Expected [" : "Expected ]", token);
}

// The opening bracket (already taken from the line), the L flags and the
// closing bracket; a non-zero flag appends its label. The list grows with the
// flags that are set, so a huge announced L costs nothing before the line
// proves it.
static void ReadLabelFlags(const char *bracket, char **cursor, int **labels, int *n_labels, int L,
                           const char *message)
{
  ExpectBracket(bracket, '[');
  int *list = NULL;
  int count = 0, capacity = 0;
  for (int j = 0; j < L; j++) {
    if (ParseInteger(NextToken(cursor), "Missing label flag") == 0)
      continue;
    if (count == capacity) {
      capacity = capacity > L / 2 ? L : (capacity < 8 ? 8 : 2 * capacity);
      list = (int *)ResizeMemory(list, capacity, sizeof(int), message);
    }
    list[count++] = j;
  }
  ExpectBracket(NextToken(cursor), ']');
  if (count > 0 && count < capacity)
    list = (int *)ResizeMemory(list, count, sizeof(int), message);
  *labels = list;
  *n_labels = count;
}

void ReadNextInstanceDenseFormat(char *line, scalar **row, int **labels, int *n_labels, int d,
                                 int L)
{
  char *cursor = line;
  // A line of m characters holds at most (m + 1) / 2 tokens: a shorter line
  // than d values need fails before its row is allocated.
  if (d > 0 && (size_t)d > (strlen(line) + 1) / 2)
    WrongFormat("Missing value", NULL);
  scalar *values = d > 0 ? AllocateScalarVector(d, "ReadNextInstanceDenseFormat: *data") : NULL;
  for (int j = 0; j < d; j++)
    values[j] = ParseValue(NextToken(&cursor));
  *row = values;
  ReadLabelFlags(NextToken(&cursor), &cursor, labels, n_labels, L,
                 "ReadNextInstanceDenseFormat: *labels");
}

// Takes the pair in *token, if it is one ("f:v", 1 <= f <= d), and moves
// *token to the next token; false at the first token without a colon.
static bool NextPair(char **cursor, char **token, int *pairs, int d, int *feature, scalar *value)
{
  if (*token == NULL || strchr(*token, ':') == NULL)
    return false;
  if (*pairs == d)
    WrongFormat("More than the announced features", *token);
  char *colon = strchr(*token, ':');
  *colon = '\0';
  long f = ParseInteger(*token, "Bad feature number");
  if (f < 1 || f > d) {
    *colon = ':';
    WrongFormat("Feature number outside the announced features", *token);
  }
  *feature = (int)f;
  *value = ParseValue(colon + 1);
  (*pairs)++;
  *token = NextToken(cursor);
  return true;
}

void ReadNextInstanceSparseFormat(char *line, scalar **row, int **labels, int *n_labels, int d,
                                  int L)
{
  char *cursor = line;
  scalar *values = NULL;
  if (d > 0) {
    values = AllocateScalarVector(d, "ReadNextInstanceSparseFormat: *data");
    memset(values, 0, d * sizeof(scalar));
  }
  // Pairs run until the first token without a colon, which must be the bracket.
  char *token = NextToken(&cursor);
  int pairs = 0, f;
  scalar v;
  while (NextPair(&cursor, &token, &pairs, d, &f, &v))
    values[f - 1] = v;
  *row = values;
  ReadLabelFlags(token, &cursor, labels, n_labels, L, "ReadNextInstanceSparseFormat: *labels");
}

// A sparse line straight into sparse storage, without the zero-filled row of
// d values: what ReadNextInstanceSparseFormat and ConvertToSparseFormat give
// together (a feature given twice keeps its last value), in memory
// proportional to the line.
static void ReadSparseLineIntoSparseStorage(char *line, scalar **row, int **index, int **labels,
                                            int *n_labels, int d, int L,
                                            std::vector<std::pair<int, scalar>> *pairs)
{
  char *cursor = line;
  char *token = NextToken(&cursor);
  int count = 0, f;
  scalar v;
  pairs->clear();
  while (NextPair(&cursor, &token, &count, d, &f, &v))
    pairs->push_back({f, v});
  std::stable_sort(pairs->begin(), pairs->end(),
                   [](const std::pair<int, scalar> &a, const std::pair<int, scalar> &b) {
                     return a.first < b.first;
                   });
  size_t kept = 0;
  for (size_t k = 0; k < pairs->size(); k++) {
    if (k + 1 < pairs->size() && (*pairs)[k + 1].first == (*pairs)[k].first)
      continue;  // a later value of the same feature replaces this one
    if (fabs((*pairs)[k].second) >= SPARSE_ZERO)
      (*pairs)[kept++] = (*pairs)[k];
  }
  int *list = AllocateIntegerVector(kept + 1, "ConvertToSparseFormat: *index");
  scalar *values = kept > 0 ? AllocateScalarVector(kept, "ConvertToSparseFormat: *data") : NULL;
  for (size_t k = 0; k < kept; k++) {
    list[k] = (*pairs)[k].first;
    values[k] = (*pairs)[k].second;
  }
  list[kept] = -1;
  *row = values;
  *index = list;
  ReadLabelFlags(token, &cursor, labels, n_labels, L, "ReadNextInstanceSparseFormat: *labels");
}

void ConvertToSparseFormat(scalar **row, int **index, int d)
{
  scalar *values = *row;
  int kept = 0;
  for (int j = 0; j < d; j++)
    if (fabs(values[j]) >= SPARSE_ZERO)
      kept++;
  int *list = AllocateIntegerVector(kept + 1, "ConvertToSparseFormat: *index");
  int k = 0;
  for (int j = 0; j < d; j++)
    if (fabs(values[j]) >= SPARSE_ZERO) {
      values[k] = values[j];
      list[k++] = j + 1;
    }
  list[k] = -1;
  *index = list;
  if (values == NULL)
    return;
  if (kept == 0) {
    FreeScalarVector(row);
    return;
  }
  if (kept < d) {
    scalar *shrunk = (scalar *)realloc(values, AllocationSize(kept, sizeof(scalar)));
    if (shrunk == NULL)
      OnErrorExit(MEMORY_ERROR, "ConvertToSparseFormat: *data");
    *row = shrunk;
  }
}

// Resizes an array of n elements, or releases it when n is 0.
static void *ResizeArray(void *block, int n, size_t size, const char *message)
{
  if (n == 0) {
    FreeMemory(&block);
    return NULL;
  }
  void *resized = realloc(block, AllocationSize(n, size));
  if (resized == NULL)
    OnErrorExit(MEMORY_ERROR, message);
  return resized;
}

void RemoveInstancesWithNoLabels(scalar ***data, int ***labels, int **n_labels, int *n,
                                 int ***in_index)
{
  bool indexed = in_index != NULL && *in_index != NULL;
  // The instances kept close up in file order: later stages, and anyone
  // comparing with the file, meet them as the file lists them.
  int kept = 0;
  for (int i = 0; i < *n; i++) {
    if ((*n_labels)[i] == 0) {
      if ((*data)[i] != NULL)
        FreeScalarVector(&(*data)[i]);
      if ((*labels)[i] != NULL)
        FreeIntegerVector(&(*labels)[i]);
      if (indexed)
        FreeIntegerVector(&(*in_index)[i]);
      continue;
    }
    (*data)[kept] = (*data)[i];
    (*labels)[kept] = (*labels)[i];
    (*n_labels)[kept] = (*n_labels)[i];
    if (indexed)
      (*in_index)[kept] = (*in_index)[i];
    kept++;
  }
  int removed = *n - kept;
  *n = kept;
  if (removed == 0)
    return;
  *data = (scalar **)ResizeArray(*data, *n, sizeof(scalar *), "RemoveInstancesWithNoLabels: *data");
  *labels = (int **)ResizeArray(*labels, *n, sizeof(int *), "RemoveInstancesWithNoLabels: *labels");
  *n_labels =
    (int *)ResizeArray(*n_labels, *n, sizeof(int), "RemoveInstancesWithNoLabels: *n_labels");
  if (indexed)
    *in_index = (int **)ResizeArray(*in_index, *n, sizeof(int *),
                                    "RemoveInstancesWithNoLabels: *in_index");
  printf("Removed %d instances with no labels\n", removed);
}

void FreeMultiLabelData(scalar ***data, int ***labels, int **n_labels, int n, int ***in_index)
{
  for (int i = 0; i < n; i++) {
    if ((*data)[i] != NULL)
      FreeScalarVector(&(*data)[i]);
    if ((*labels)[i] != NULL)
      FreeIntegerVector(&(*labels)[i]);
    if (in_index != NULL && *in_index != NULL)
      FreeIntegerVector(&(*in_index)[i]);
  }
  if (*data != NULL)
    FreeMemory((void **)data);
  if (*labels != NULL)
    FreeMemory((void **)labels);
  if (*n_labels != NULL)
    FreeIntegerVector(n_labels);
  if (in_index != NULL && *in_index != NULL)
    FreeMemory((void **)in_index);
}

size_t SparseStorageBytes(int **in_index, int n)
{
  size_t bytes = 16 * (size_t)n;
  for (int i = 0; i < n; i++)
    for (const int *f = in_index[i]; *f != -1; f++)
      bytes += 12;
  return bytes;
}

size_t DenseStorageBytes(int n, int d)
{
  return 8 * (size_t)n * (size_t)d + 8 * (size_t)n;
}

bool KeepSparseStorage(t_Parameters *p, int **in_index, int n, int d)
{
  if (!p->sparse_format)
    return true;
  const double gibibyte = 1024.0 * 1024.0 * 1024.0;
  size_t sparse = SparseStorageBytes(in_index, n);
  size_t dense = DenseStorageBytes(n, d);
  if (p->show_progress >= 1)
    printf("Sparse size: %.5lf GB\nDense size:  %.5lf GB\n", sparse / gibibyte, dense / gibibyte);
  fflush(stdout);
  if (sparse < dense)
    return true;
  if (p->show_progress >= 1)
    printf("Switching to dense format%c", '\n');
  // Part of reading the training set: the storage chosen here is the one the
  // test set and every later stage read, so the record says which it is.
  p->sparse_format = false;
  return false;
}

// Skips blanks and line ends, counting the lines they end.
static int SkipBlanks(FILE *f)
{
  int c;
  while ((c = fgetc(f)) != EOF && isspace(c))
    if (c == '\n')
      reading_line++;
  return c;
}

// One "$ count" header record, read as the pattern "$ %ld\n" of scanf reads
// it (a "$", optional blanks, a decimal count, then any blanks and line ends),
// counting lines; a missing, malformed or negative count ends the run.
static int ReadHeaderCount(FILE *f, const char *what)
{
  std::string expected = std::string("expected \"$ ") + what + "\"";
  if (fgetc(f) != '$')
    ReadFailed(expected);
  int c = SkipBlanks(f);
  bool negative = c == '-';
  if (c == '+' || c == '-')
    c = fgetc(f);
  long value = 0;
  bool digits = false;
  for (; c != EOF && isdigit(c); c = fgetc(f)) {
    digits = true;
    if (value <= INT_MAX)
      value = value * 10 + (c - '0');
  }
  if (!digits || (negative && value != 0) || value > INT_MAX)
    ReadFailed(expected);
  if (isspace(c)) {
    if (c == '\n')
      reading_line++;
    c = SkipBlanks(f);
  }
  if (c != EOF)
    ungetc(c, f);
  return (int)value;
}

// Reads line 1 and tells whether the instance lines are sparse.
static bool ReadFormatLine(const t_Parameters *p, FILE *f, char **line, size_t *capacity)
{
  static const char prefix[] = "[MULTILABEL";
  static const char sparse[] = ", SPARSE]";
  static const char dense[] = ", DENSE]";
  reading_line = 1;
  if (getline(line, capacity, f) < 0)
    ReadFailed("empty file");
  if (strncasecmp(*line, prefix, strlen(prefix)) != 0) {
    fclose(f);
    OnErrorExit(FILE_ERROR, Located("File not in multi-label format", "").c_str());
  }
  const char *variant = *line + strlen(prefix);
  bool is_sparse;
  if (strncasecmp(variant, sparse, strlen(sparse)) == 0)
    is_sparse = true;
  else if (strncasecmp(variant, dense, strlen(dense)) == 0)
    is_sparse = false;
  else
    OnErrorExit(FILE_ERROR, Located("Unknown format", "").c_str());
  reading_line++;
  if (p->show_progress > 0)
    printf(is_sparse ? "Sparse file format%c" : "Dense file format%c", '\n');
  fflush(stdout);
  return is_sparse;
}

// The instance arrays grow with the lines read, so that a count announced in
// the header costs memory only once the lines are there.
static void GrowInstanceArrays(const t_Parameters *p, scalar ***data, int ***labels,
                               int **n_labels, int ***in_index, int n, int *capacity)
{
  *capacity = *capacity > n / 2 ? n : (*capacity < 1024 ? 1024 : 2 * *capacity);
  if (*capacity > n)
    *capacity = n;
  *data = (scalar **)ResizeMemory(*data, *capacity, sizeof(scalar *), "ReadMultiLabelData: *data");
  *labels = (int **)ResizeMemory(*labels, *capacity, sizeof(int *), "ReadMultiLabelData: *labels");
  *n_labels = (int *)ResizeMemory(*n_labels, *capacity, sizeof(int), "ReadMultiLabelData: *n_labels");
  if (p->sparse_format)
    *in_index = (int **)ResizeMemory(*in_index, *capacity, sizeof(int *),
                                     "ReadMultiLabelData: *in_index");
}

// A line after the instances that the header announces would be lost
// without a word: only blank lines may follow them.
static void CheckNoFurtherLines(FILE *f, char **line, size_t *capacity, int n)
{
  ssize_t length;
  while ((length = getline(line, capacity, f)) >= 0) {
    for (ssize_t k = 0; k < length; k++)
      if (!isspace((unsigned char)(*line)[k])) {
        std::string details = "a line beyond the " + std::to_string(n) +
                              " instances that the header announces";
        OnErrorExit(FILE_ERROR, Located("Input file wrong format", details).c_str());
      }
    reading_line++;
  }
}

void ReadMultiLabelInstances(const t_Parameters *p, scalar ***data, int ***labels,
                             int **n_labels, int *n, int *d, int *L, const char *path,
                             int ***in_index, long *first_line)
{
  reading_path = path;
  reading_line = 0;
  FILE *f = fopen(path, "r");
  if (f == NULL) {
    printf("Dataset %s not found\n", path);
    OnErrorExit(FILE_ERROR, Located("ReadMultiLabelData", "cannot open the file").c_str());
  }
  // Lines are read whole, however long, so that no line is split in two.
  char *line = NULL;
  size_t capacity = 0;
  bool sparse_lines = ReadFormatLine(p, f, &line, &capacity);
  *n = ReadHeaderCount(f, "number of instances");
  *d = ReadHeaderCount(f, "number of features");
  *L = ReadHeaderCount(f, "number of labels");
  // The blank lines after the header are counted already.
  if (first_line != NULL)
    *first_line = reading_line;

  *data = NULL;
  *labels = NULL;
  *n_labels = NULL;
  if (p->sparse_format) {
    *in_index = NULL;
    printf("File will be read into SPARSE data%c", '\n');
    fflush(stdout);
  }

  // A dense row costs what its line holds, but a sparse line read into dense
  // storage costs all d features: a small file announcing a billion features
  // would ask for gigabytes per line. Such rows are checked against the
  // memory available before the first is allocated.
  if (sparse_lines && !p->sparse_format) {
    std::string what = "ReadMultiLabelData: dense rows of " + std::to_string(*n) +
                       " instances x " + std::to_string(*d) + " features";
    CheckMemoryRequest((double)*n * ((double)*d * sizeof(scalar)), what.c_str());
  }
  int room = 0;
  std::vector<std::pair<int, scalar>> pairs;
  for (int i = 0; i < *n; i++) {
    if (i == room)
      GrowInstanceArrays(p, data, labels, n_labels, in_index, *n, &room);
    if (getline(&line, &capacity, f) < 0)
      ReadFailed("the file ends after " + std::to_string(i) + " of " + std::to_string(*n) +
                 " instances");
    if (sparse_lines && p->sparse_format) {
      ReadSparseLineIntoSparseStorage(line, &(*data)[i], &(*in_index)[i], &(*labels)[i],
                                      &(*n_labels)[i], *d, *L, &pairs);
    } else {
      if (sparse_lines)
        ReadNextInstanceSparseFormat(line, &(*data)[i], &(*labels)[i], &(*n_labels)[i], *d, *L);
      else
        ReadNextInstanceDenseFormat(line, &(*data)[i], &(*labels)[i], &(*n_labels)[i], *d, *L);
      if (p->sparse_format)
        ConvertToSparseFormat(&(*data)[i], &(*in_index)[i], *d);
    }
    reading_line++;
  }
  CheckNoFurtherLines(f, &line, &capacity, *n);
  fclose(f);
  free(line);
  reading_path.clear();
  reading_line = 0;
}

void ReadMultiLabelData(const t_Parameters *p, scalar ***data, int ***labels, int **n_labels,
                        int *n, int *d, int *L, const char *path, int ***in_index)
{
  ReadMultiLabelInstances(p, data, labels, n_labels, n, d, L, path, in_index);
  RemoveInstancesWithNoLabels(data, labels, n_labels, n, p->sparse_format ? in_index : NULL);
}
