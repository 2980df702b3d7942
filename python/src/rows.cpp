// Conversion of numpy arrays and CSR matrices into the toolkit's rows, and
// the parameter record of a call.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>

#include "binding.h"
#include "core/param_loader.h"
#include "data/dataset.h"

static void FillDenseRows(const t_DoubleArray &X, t_PyRows *rows)
{
  rows->n = (int)X.shape(0);
  rows->d = (int)X.shape(1);
  rows->sparse = false;
  rows->values.assign(X.data(), X.data() + X.size());
  rows->x.resize(rows->n);
  for (int i = 0; i < rows->n; i++)
    rows->x[i] = rows->values.data() + (size_t)i * rows->d;
}

// Column numbers must be ascending within a row (the caller sorts them).
static void FillSparseRows(const t_PyInputs &in, t_PyRows *rows)
{
  t_DoubleArray data = in.data.cast<t_DoubleArray>();
  t_IndexArray indices = in.indices.cast<t_IndexArray>();
  t_OffsetArray indptr = in.indptr.cast<t_OffsetArray>();
  rows->n = (int)indptr.size() - 1;
  rows->d = in.columns;
  rows->sparse = true;
  // One spare cell: a row without stored values still points into the array.
  rows->values.assign(data.data(), data.data() + data.size());
  rows->values.push_back(0);
  rows->features.resize(indices.size() + rows->n);
  rows->x.resize(rows->n);
  rows->index.resize(rows->n);
  const int64_t *offsets = indptr.data();
  const int32_t *columns = indices.data();
  size_t cell = 0;
  for (int i = 0; i < rows->n; i++) {
    rows->x[i] = rows->values.data() + offsets[i];
    rows->index[i] = rows->features.data() + cell;
    for (int64_t k = offsets[i]; k < offsets[i + 1]; k++)
      rows->features[cell++] = columns[k] + 1;
    rows->features[cell++] = -1;
  }
}

void FillRows(const t_PyInputs &in, t_PyRows *rows)
{
  if (!in.dense.is_none())
    FillDenseRows(in.dense.cast<t_DoubleArray>(), rows);
  else
    FillSparseRows(in, rows);
}

void FillLabels(const t_FlagArray &Y, t_PyRows *rows)
{
  int n = (int)Y.shape(0);
  rows->L = (int)Y.shape(1);
  const uint8_t *flags = Y.data();
  rows->label_cells.clear();
  rows->n_labels.assign(n, 0);
  std::vector<size_t> start(n);
  for (int i = 0; i < n; i++) {
    start[i] = rows->label_cells.size();
    for (int l = 0; l < rows->L; l++)
      if (flags[(size_t)i * rows->L + l] != 0)
        rows->label_cells.push_back(l);
    rows->n_labels[i] = (int)(rows->label_cells.size() - start[i]);
  }
  rows->label_cells.push_back(-1);
  rows->labels.resize(n);
  for (int i = 0; i < n; i++)
    rows->labels[i] = rows->label_cells.data() + start[i];
}

t_MLTrainingSet TrainingSet(t_PyRows *rows)
{
  return {rows->x.data(), rows->sparse ? rows->index.data() : NULL, rows->labels.data(),
          rows->n_labels.data(), rows->n, rows->d, rows->L};
}

t_MLInstances Instances(t_PyRows *rows)
{
  return {rows->x.data(), rows->sparse ? rows->index.data() : NULL, rows->n};
}

void StandardisationStatistics(t_PyRows *rows, std::vector<scalar> *mean,
                               std::vector<scalar> *sigma)
{
  int n = rows->n, d = rows->d;
  mean->assign(d, 0);
  sigma->assign(d, 0);
  if (n == 0 || d == 0)
    return;
  if (!rows->sparse) {
    TypifyStatistics(rows->x.data(), n, d, mean->data(), sigma->data());
    return;
  }
  std::vector<int> stored(d, 0);
  for (int i = 0; i < n; i++)
    for (int k = 0; rows->index[i][k] != -1; k++)
      (*mean)[rows->index[i][k] - 1] += rows->x[i][k];
  for (int j = 0; j < d; j++)
    (*mean)[j] /= n;
  for (int i = 0; i < n; i++)
    for (int k = 0; rows->index[i][k] != -1; k++) {
      int j = rows->index[i][k] - 1;
      stored[j]++;
      (*sigma)[j] += (rows->x[i][k] - (*mean)[j]) * (rows->x[i][k] - (*mean)[j]);
    }
  for (int j = 0; j < d; j++)
    (*sigma)[j] = sqrt(((*sigma)[j] + (n - stored[j]) * (*mean)[j] * (*mean)[j]) / n);
}

void Standardise(t_PyRows *rows, const std::vector<scalar> &mean, const std::vector<scalar> &sigma)
{
  if (rows->d == 0)
    return;
  if (!rows->sparse) {
    TypifyRows(rows->x.data(), rows->n, rows->d, mean.data(), sigma.data());
    return;
  }
  for (int i = 0; i < rows->n; i++)
    for (int k = 0; rows->index[i][k] != -1; k++) {
      scalar s = sigma[rows->index[i][k] - 1];
      if (s > CONSTANT_DEVIATION)
        rows->x[i][k] /= s;
    }
}

// Every record writes its reports here.
static FILE *NullStream()
{
  static FILE *stream = fopen("/dev/null", "w");
  return stream;
}

// Records already read, by their text: reading one writes and parses a file,
// which costs more than training on a small set. Everything the loader sets
// lives in the record, so a copy serves as well. The store stays small.
#define REMEMBERED_PARAMETER_TEXTS 64

static bool RememberedParameters(const std::string &text, t_Parameters *p, bool store)
{
  static std::mutex lock;
  static std::map<std::string, t_Parameters> remembered;
  std::lock_guard<std::mutex> hold(lock);
  if (store) {
    if (remembered.size() < REMEMBERED_PARAMETER_TEXTS)
      remembered.emplace(text, *p);
    return true;
  }
  auto found = remembered.find(text);
  if (found == remembered.end())
    return false;
  *p = found->second;
  return true;
}

void ParametersFromText(const std::string &text, t_Parameters *p)
{
  if (RememberedParameters(text, p, false))
    return;
  char path[] = "/tmp/mlsel_parametersXXXXXX";
  int fd = mkstemp(path);
  if (fd < 0)
    throw t_ToolkitError(3, "File error: cannot write a parameter file");
  FILE *f = fdopen(fd, "w");
  // The estimators stay silent: a line read before the caller's settings, as
  // the loader keeps the first line of a key.
  size_t header = text.find('\n');
  if (header == std::string::npos)
    header = text.size();
  fputs(text.substr(0, header).c_str(), f);
  fputs("\nShow progress: 0", f);
  fputs(text.substr(header).c_str(), f);
  fclose(f);
  *p = t_Parameters{};
  p->out_file = NullStream();
  t_SettingWarnings warnings;
  try {
    LoadGlobalParameters(p, path, "multi-label");
  } catch (...) {
    unlink(path);
    throw;
  }
  unlink(path);
  // A setting read otherwise than given would give results the caller did
  // not ask for: Python has no stored files to keep working, so it is refused.
  if (!warnings.texts.empty())
    throw py::value_error("settings: " + warnings.texts[0]);
  RememberedParameters(text, p, true);
}
